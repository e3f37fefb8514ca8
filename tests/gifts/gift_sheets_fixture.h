// The gift sheets against the demo server: Alice signed in, a plain first page of the window's navigator
// to open them from, taps as a person makes them.
#pragma once

#include "../shell/shell_fixtures.h"
#include "../shop/wallet_fixture.h"
#include "gifts/gift_reveal_page.h"
#include "test_server.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <memory>
#include <optional>

namespace gifttest {

using wallettest::refusal;
using wallettest::reply;
using wallettest::tap;
using wallettest::ToastLog;

// The slot is shared, so the coroutine keeps it alive after the caller returns. It stays empty
// until the task finishes, which lets a test tell "not finished yet" from a result of false.
template <typename T> QCoro::Task<> into(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await std::move(task);
}

// The content itself counts as the first candidate, so the nearest sheet wins. Null comes back for
// a null widget or one that stands in no sheet.
inline AppSheet* sheetOf(QWidget* content) {
    for (QWidget* w = content; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<AppSheet*>(w)) return sheet;
    return nullptr;
}

// One signed-in window per test. begin() must run before the helpers, which use the server and the
// window without checking them, and end() closes both.
struct SheetSession {
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    QPointer<QWidget> page;

    // The server has to stand before the sign-in, and the animations go off before the window
    // opens, so sheets built in it start out without motion.
    bool begin(QSize size = QSize(420, 820)) {
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("alice"));
        appState().setChatSettings({.animations = false});
        page = new QWidget;
        return w.open(page, size) != nullptr;
    }
    // The window goes first, so its widgets are torn down while the server still exists.
    void end() {
        w.window.reset();
        server.reset();
    }

    template <typename W = QWidget> W* overlay(const QString& name) const {
        return qobject_cast<W*>(overlayNamed(w.window.get(), name));
    }
    GiftReveal* reveal() const { return overlay<GiftReveal>(QStringLiteral("giftReveal")); }
    QList<TestServer::Request> sent(const QString& method, const QString& path) const {
        return server->requestsTo(method, path);
    }
    // A body that is not a JSON object reads as an empty one, so missing fields fall back to the
    // defaults of the caller's toString() or toBool().
    QJsonObject bodyOf(const TestServer::Request& request) const {
        return QJsonDocument::fromJson(request.body).object();
    }
    // Review pictures of the window, light and dark, narrow and wide.
    void saveAll(const QString& name) {
        for (const bool light : {true, false}) {
            w.setLight(light);
            for (const int width : {360, 720}) {
                w.resize(width, 820);
                testsupport::stillFrame(w.window.get());
                w.save(QStringLiteral("gift_%1_%2_%3").arg(name, light ? "light" : "dark").arg(width));
            }
        }
        // Puts back the dark theme and the default size of begin(), because a test goes on using
        // the same window after its pictures.
        w.setLight(false);
        w.resize(420, 820);
    }
    QString topPage() const {
        QWidget* top = w.nav()->top();
        return top ? QString::fromLatin1(top->metaObject()->className()) : QString();
    }
};

} // namespace gifttest
