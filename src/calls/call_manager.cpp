#include "calls/call_manager.h"
#include "core/notifications.h"
#include "core/realtime.h"

#include <QGuiApplication>

CallManager& CallManager::instance() {
    static CallManager engine;
    return engine;
}

void CallManager::attach() {
    if (m_attached) return;
    m_attached = true;
    // The engine's frame listener comes first in the channel's list.
    Realtime::instance().addListener(this, [this](const QJsonObject& frame) { onFrame(frame); });
    Realtime::instance().addReadyListener(this, [this] { onReady(); });
    Notif::onCallAction = [](const QString& action, const QString& callId) {
        CallManager::instance()._onNotifAction(action, callId);
    };
    m_foreground = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { m_foreground = state == Qt::ApplicationActive; });
}

void CallManager::_onNotifAction(const QString& action, const QString& callId) {
    if (callId.isEmpty() || callId != m_callId) return;
    Q_UNUSED(action);
}

void CallManager::onFrame(const QJsonObject& frame) {
    Q_UNUSED(frame);
}

void CallManager::onReady() {}

QCoro::Task<void> CallManager::start(CallStartArgs args) {
    // No media engine yet: the request is only noted.
    qInfo("call requested in chat %s (video %d)", qPrintable(args.chatId), int(args.video));
    co_return;
}
