// Shared pieces of the session tests: the in-process server, restarts and sign-in through the server.
#pragma once

#include "core/api.h"
#include "core/app_state.h"
#include "core/cache.h"
#include "core/io/cache_store.h"
#include "core/io/prefs_store.h"
#include "core/io/secret_store.h"
#include "core/realtime.h"
#include "test_server.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTest>
#include <memory>

namespace sessiontest {

using testsupport::await;

// A fresh installation (empty stores, no client state, a closed channel) started against a new demo
// server, with its preferences loaded: where every session test begins.
using testsupport::freshInstall;

// A server address where nothing listens any more.
inline QString deadServerUrl() {
    TestServer gone;
    gone.start();
    return gone.baseUrlText();
}

using testsupport::restartApp;
inline AppState& restart() {
    return restartApp();
}

using testsupport::signIn;

inline QJsonObject entryOf(const QString& id) {
    for (const QJsonValue& item : AppState::instance().accounts()) {
        if (item.toObject().value("id").toString() == id) return item.toObject();
    }
    return {};
}

inline std::optional<QString> storedSecret(const QString& key) {
    const auto& entries = testsupport::secrets().entries();
    if (!entries.contains(key)) return std::nullopt;
    return entries.value(key);
}

inline QJsonArray storedAccounts() {
    return QJsonDocument::fromJson(storedSecret("accounts").value_or(QString()).toUtf8()).array();
}

inline QJsonObject storedEntryOf(const QString& id) {
    for (const QJsonValue& item : storedAccounts()) {
        if (item.toObject().value("id").toString() == id) return item.toObject();
    }
    return {};
}

// Whether a saved entry's pair still works on the server for its own user.
inline bool tokensWorkFor(const TestServer& server, const QJsonObject& entry) {
    const QString id = entry.value("id").toString();
    const DemoData& data = server.data();
    const QString access = entry.value("token").toString();
    // An access token may have run out; one that still works must be this user's.
    const bool accessFits = !data.accessTokens.contains(access) || data.accessTokens.value(access) == id;
    return !id.isEmpty() && accessFits && data.refreshTokens.value(entry.value("refresh").toString()) == id;
}

} // namespace sessiontest
