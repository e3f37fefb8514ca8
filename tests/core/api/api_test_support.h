// Shared pieces of the API tests: a signed-in in-process server and failure capture.
#pragma once

#include "core/api.h"
#include "core/api_net.h"
#include "test_server.h"
#include "test_support.h"

#include <QTest>
#include <exception>
#include <memory>

namespace apitest {

// Fresh process-wide client state: no tokens, no hooks, the usual time-out.
inline void resetApi() {
    Api::resetForTests();
    Api::onTokensRefreshed = {};
    Api::onReplacedTokensRefreshed = {};
    Api::onSessionEnded = {};
    Api::defaultTimeoutMs = 20000;
    apinet::uploadIdleTimeoutMs = 60000;
}

// The demo server on a free port with the client pointed at it and signed in as the given user.
inline std::unique_ptr<TestServer> signedInServer(const QString& userId = QStringLiteral("u1"),
                                                  DemoData data = DemoData::demo()) {
    resetApi();
    auto server = std::make_unique<TestServer>();
    server->setData(std::move(data));
    server->start();
    Api::setBaseUrl(server->baseUrlText());
    if (!userId.isEmpty()) {
        const auto [access, refresh] = server->data().issueTokens(userId);
        Api::accessToken = access;
        Api::refreshToken = refresh;
    }
    return server;
}

// The failure a task ends with, or null when it succeeds.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T>&& task) {
    try {
        testsupport::await(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The server's error a task ends with; a test failure when it ends otherwise.
template <typename T> std::optional<ApiException> apiErrorOf(QCoro::Task<T>&& task) {
    try {
        testsupport::await(std::move(task));
    } catch (const ApiException& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

template <typename Error, typename T> bool failsWith(QCoro::Task<T>&& task) {
    try {
        testsupport::await(std::move(task));
    } catch (const Error&) {
        return true;
    } catch (...) {
    }
    return false;
}

// JSON text written with single quotes for readability.
inline QString json(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

} // namespace apitest
