// The call engine's surroundings on the desktop: the host hooks (service, picture-in-picture,
// keep-screen-on; nothing on this desktop) and the incoming-call notification.
#pragma once

#include <QString>

// What the engine tells the host process. The product's host does nothing.
class CallHost {
public:
    struct Service {
        QString title;
        QString text;
        qint64 sinceMs = 0;
        bool camera = false;
        bool screen = false;
    };
    virtual ~CallHost() = default;
    virtual void service(bool on, const Service& details) {}
    virtual void allowPip(bool on) {}
    virtual void keepScreenOn(bool on) {}
};

// The incoming-call notification and the window.
class CallNotifier {
public:
    virtual ~CallNotifier() = default;
    virtual void showIncoming(const QString& callId, const QString& name, bool video) = 0;
    virtual void cancel() = 0;
    virtual void bringToFront() = 0;
};

// The desktop notification service and the main window.
class DesktopCallNotifier : public CallNotifier {
public:
    void showIncoming(const QString& callId, const QString& name, bool video) override;
    void cancel() override;
    void bringToFront() override;
};
