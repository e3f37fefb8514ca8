// The realtime channel: one WebSocket for the whole process. Listeners get every received event in the
// order they were added; the channel keeps itself open while a session wants it.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

class Realtime : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const QJsonObject&)>;
    using ReadyListener = std::function<void()>;

    static Realtime& instance();

    // Wants the connection and opens it when none exists.
    void connect();
    // No longer wants it and closes it; listeners and the outbox stay.
    void disconnect();
    // Reconnects at once when the channel is wanted but closed.
    void kick();
    // True when the frame went out on a ready connection; with queue, a frame that could not go out
    // waits in the outbox.
    bool send(const QJsonObject& frame, bool queue = false);
    void typing(const QString& chatId, const QString& state);

    // Every received event goes to every listener, in the order they were added.
    int addListener(Listener listener);
    void removeListener(int id);
    void addReadyListener(ReadyListener listener);

    bool connected() const { return m_connected; }
    bool wanted() const { return m_wanted; }
    int listenerCount() const { return int(m_listeners.size()); }
    int readyListenerCount() const { return int(m_ready.size()); }

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    QList<QPair<int, Listener>> m_listeners;
    QList<ReadyListener> m_ready;
    int m_nextId = 1;
    bool m_wanted = false;
    bool m_connected = false;
};
