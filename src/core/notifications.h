// Desktop notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus): message notifications while the window is not in front, and the incoming-call
// notification with its decline and answer buttons. Any tap brings the window to the front; the call
// buttons reach the call engine through onCallAction.
#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

class Notif {
public:
    Notif() = delete;

    static inline const QString kAppName = QStringLiteral("Quorvane");
    static inline const QString kAppUserModelId = QStringLiteral("Quorvane.Messenger.Desktop");
    static inline const QString kActivatorGuid = QStringLiteral("{6B1F3C2A-9D4E-4F7B-A8C5-2E0D91B47F36}");
    // The incoming-call notification always has this id, so a new call replaces the last one.
    static constexpr int kCallNotificationId = 77;
    // Message notifications count up from here, far from the call's id.
    static constexpr int kFirstMessageId = 1000;

    // Connects to the notification service once; never fails (a failed attempt is tried again later).
    static QCoro::Task<> init();
    // A message notification, unless the window is in front; never fails.
    static QCoro::Task<> show(QString title, QString body);
    // A notification whatever the window's state (a sample the user asked for while looking at the
    // window); true when the service took it, false when there is none or it refused.
    static QCoro::Task<bool> showNow(QString title, QString body);
    // The incoming-call notification, whatever the window's state; never fails.
    static QCoro::Task<> showIncomingCall(QString callId, QString title, bool video);
    // Removes the incoming-call notification; never fails.
    static void cancelCall();

    // Set once by the call engine: a button of an incoming-call notification (action, call id).
    static std::function<void(const QString& action, const QString& callId)> onCallAction;

    // A tap on a notification (payload and action id as the service reports them): call buttons go to
    // onCallAction, and the window comes to the front in every case.
    static void handleResponse(const QString& payload, const QString& actionId);

    static bool ready();
    // The id the next message notification takes.
    static int nextMessageId();

    // ---- tests ----
    // Whether the window counts as in front; the platform's answer unless replaced.
    static std::function<bool()> windowFocused;
    static void resetForTests();
};
