// A notification service on the session bus that records what it is asked, as a desktop's would.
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
    struct Shown {
        QString summary, body;
    };

    explicit FakeNotifications(QString client)
        : m_client(std::move(client)) {}

    QList<Shown> shown;

    // Puts a fresh service on the bus for this process's client; null when the bus refuses.
    static std::unique_ptr<FakeNotifications> start() {
        auto fake = std::make_unique<FakeNotifications>(QDBusConnection::sessionBus().baseService());
        QDBusConnection bus = serviceBus();
        if (!bus.registerObject(path(), fake.get(),
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
            !bus.registerService(service()))
            return nullptr;
        return fake;
    }
    ~FakeNotifications() override {
        QDBusConnection bus = serviceBus();
        bus.unregisterService(service());
        bus.unregisterObject(path());
    }

    static QString service() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString path() { return QStringLiteral("/org/freedesktop/Notifications"); }

public Q_SLOTS:
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        // Only the client of this test counts, not another process on the same bus.
        if (calledFromDBus() && message().service() != m_client) return 0;
        shown.append({summary, body});
        return replaces ? replaces : m_next++;
    }
    void CloseNotification(uint) {}
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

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
