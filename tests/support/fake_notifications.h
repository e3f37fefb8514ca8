// A notification service on the session bus that records what it is asked, as a desktop's would, and
// the helpers that put it on the bus and take it off again.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class FakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

    struct Shown {
        uint id;
        uint replaces;
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int expire;
    };

    explicit FakeNotifications(QString client)
        : m_client(std::move(client)) {}

    QList<Shown> shown;
    QList<uint> closed;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    // Answers Notify with an error, as a service does that is set not to disturb.
    bool refuse = false;

    void press(uint id, const QString& actionKey) { Q_EMIT ActionInvoked(id, actionKey); }

    // The fake on its own connection, answering the client of this process; null when the bus refused it.
    static std::unique_ptr<FakeNotifications> start() {
        QDBusConnection bus = serviceBus();
        auto fake = std::make_unique<FakeNotifications>(QDBusConnection::sessionBus().baseService());
        const bool registered =
            bus.registerObject(kPath, fake.get(),
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
            bus.registerService(kService);
        if (registered) return fake;
        bus.unregisterObject(kPath);
        return nullptr;
    }
    // Takes the service off the bus (whether or not it was started) and drops the fake.
    static void stop(std::unique_ptr<FakeNotifications>& fake) {
        QDBusConnection bus = serviceBus();
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
        fake.reset();
    }

public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire) {
        // Only the client of this test counts, not another process on the same bus.
        if (calledFromDBus() && message().service() != m_client) return 0;
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("notifications are off"));
            return 0;
        }
        const uint id = replaces ? replaces : m_next++;
        shown.append({id, replaces, app, icon, summary, body, actions, hints, expire});
        return id;
    }
    void CloseNotification(uint id) {
        if (calledFromDBus() && message().service() != m_client) return;
        closed.append(id);
        Q_EMIT NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return capabilities; }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    static QDBusConnection serviceBus() {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("fake-notifications"));
    }

    QString m_client;
    uint m_next = 500;
};
