#include "realtime.h"

// Stand-in until the channel itself lands: it records what is wanted and keeps the listener lists.

Realtime& Realtime::instance() {
    static Realtime channel;
    return channel;
}

void Realtime::connect() { m_wanted = true; }

void Realtime::disconnect() {
    m_wanted = false;
    if (m_connected) {
        m_connected = false;
        Q_EMIT connectedChanged(false);
    }
}

void Realtime::kick() {}

bool Realtime::send(const QJsonObject&, bool) { return false; }

void Realtime::typing(const QString&, const QString&) {}

int Realtime::addListener(Listener listener) {
    const int id = m_nextId++;
    m_listeners.append({id, std::move(listener)});
    return id;
}

void Realtime::removeListener(int id) {
    for (qsizetype i = 0; i < m_listeners.size(); ++i) {
        if (m_listeners[i].first == id) {
            m_listeners.removeAt(i);
            return;
        }
    }
}

void Realtime::addReadyListener(ReadyListener listener) { m_ready.append(std::move(listener)); }
