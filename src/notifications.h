// Desktop notifications. For now only what the start-up and the call engine use.
#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

class Notif {
public:
    // Prepares the notification service; the start-up does not wait for it.
    static QCoro::Task<> init();
    // Set by the call engine: a button of an incoming-call notification (action, call id).
    static std::function<void(const QString& action, const QString& callId)> onCallAction;
};
