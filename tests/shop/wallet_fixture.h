// The wallet against the demo server: Alice signed in, the wallet pushed over a plain first page of the
// window's navigator, taps as a person makes them and the messages the window showed.
#pragma once

#include "../shell/shell_fixtures.h"
#include "media/effect_layer.h"
#include "overlay_probe.h"
#include "shop/wallet_screen.h"
#include "test_server.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/dialogs.h"
#include "ui/haptics.h"
#include "ui/open_link.h"
#include "ui/overlay_host.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include "test_support.h"
#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

namespace wallettest {

using testsupport::tap;

// Every message the window's bar showed while it lives, in order (each showing once); one already
// showing when it starts is not counted.
class ToastLog {
public:
    explicit ToastLog(QWidget* anywhere)
        : m_host(OverlayHost::of(anywhere)) {
        OverlayEntry* bar = m_host ? m_host->messageBar() : nullptr;
        if (auto* showing = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr)
            m_seen.append(showing);
        m_poll.setInterval(2);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { look(); });
        m_poll.start();
    }
    QStringList texts() {
        look();
        return m_texts;
    }
    int count(const QString& text) { return int(texts().count(text)); }

private:
    void look() {
        OverlayEntry* bar = m_host ? m_host->messageBar() : nullptr;
        auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        if (!content || m_seen.contains(content)) return;
        m_seen.append(content);
        m_texts.append(content->text());
    }
    QPointer<OverlayHost> m_host;
    QTimer m_poll;
    QList<QPointer<ToastContent>> m_seen;
    QStringList m_texts;
};

// Answers every request of this method to matching paths with the status and body, `times` times.
inline TestServer::Fault reply(const QString& method, const QString& pattern, const QJsonValue& body,
                               int status = 200, int times = -1) {
    TestServer::Fault fault;
    fault.method = method;
    fault.path = QRegularExpression(pattern);
    fault.status = status;
    fault.body = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    fault.times = times;
    return fault;
}

inline TestServer::Fault refusal(const QString& method, const QString& pattern, const QString& detail,
                                 int status = 500, int times = -1) {
    return reply(method, pattern, QJsonObject{{"detail", detail}}, status, times);
}

inline TestServer::Fault delay(const QString& method, const QString& pattern, int ms) {
    TestServer::Fault fault;
    fault.method = method;
    fault.path = QRegularExpression(pattern);
    fault.delayMs = ms;
    return fault;
}

// A wallet reply with every key, the daily map given.
inline QJsonObject walletWith(const QJsonObject& daily, bool payments = true) {
    return QJsonObject{
        {"balance", 1200},
        {"daily", daily},
        {"packages", QJsonArray{QJsonObject{{"id", "p100"}, {"coins", 100}, {"rub", 99}}}},
        {"premium_plans", QJsonArray{}},
        {"payments_enabled", payments},
    };
}

struct WalletSession {
    std::unique_ptr<TestServer> server;
    ShellWindow w;

    void begin(bool animations = false) {
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("alice"));
        appState().setChatSettings({.animations = animations});
        Haptics::instance().resetCounts();
    }

    // The wallet over a plain first page, once its first load has ended.
    WalletScreen* open(QSize size = QSize(440, 900)) {
        if (!w.open(new QWidget, size)) return nullptr;
        auto* screen = new WalletScreen;
        screen->setPaymentPauseMs(60);
        w.nav()->push(screen);
        if (!testsupport::waitUntil([screen] { return screen->loadsFinished() >= 1; }, 5000)) return nullptr;
        testsupport::settle();
        return screen;
    }

    int requests(const QString& method, const QString& path) const {
        return int(server->requestsTo(method, path).size());
    }

    void end() {
        w.window.reset();
        server.reset();
    }
};

template <typename W = QWidget> W* named(QWidget* root, const QString& name) {
    return root->findChild<W*>(name);
}

// The window came back to the front.
inline void activate() {
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

inline int effectsShown(ShellWindow& w, const QString& effect) {
    int n = 0;
    for (media::EffectLayer* layer : w.window->findChildren<media::EffectLayer*>())
        n += layer->effect() == effect ? 1 : 0;
    return n;
}

} // namespace wallettest
