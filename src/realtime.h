// The realtime channel (one WebSocket for the whole process). For now only the surface the start-up
// and the call engine use: listeners and an immediate reconnection on returning to the window.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <functional>

class Realtime : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const QJsonObject&)>;
    using ReadyListener = std::function<void()>;

    static Realtime& instance();

    // Reconnects at once when the channel is wanted but closed.
    void kick();
    // Every received event goes to every listener, in the order they were added.
    int addListener(Listener listener);
    void removeListener(int id);
    void addReadyListener(ReadyListener listener);

    int listenerCount() const { return int(m_listeners.size()); }
    int readyListenerCount() const { return int(m_ready.size()); }

private:
    QList<QPair<int, Listener>> m_listeners;
    QList<ReadyListener> m_ready;
    int m_nextId = 1;
};
