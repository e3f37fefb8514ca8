/*
 * Keeps the process-wide lists of event and ready listeners; addListener hands out rising ids from
 * 1, and removeListener with an unknown id changes nothing.
 */
#include "realtime.h"

Realtime& Realtime::instance() {
    static Realtime channel;
    return channel;
}

void Realtime::kick() {}

int Realtime::addListener(Listener listener) {
    const int id = m_nextId++;
    m_listeners.append({id, std::move(listener)});
    return id;
}

void Realtime::removeListener(int id) {
    m_listeners.removeIf([id](const auto& entry) { return entry.first == id; });
}

void Realtime::addReadyListener(ReadyListener listener) {
    m_ready.append(std::move(listener));
}
