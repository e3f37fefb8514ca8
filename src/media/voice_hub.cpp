#include "media/voice_hub.h"

VoiceHub& VoiceHub::instance() {
    static VoiceHub hub;
    return hub;
}

void VoiceHub::stop() {
    ++m_stops;
    if (!m_now) return;
    m_now.reset();
    Q_EMIT changed();
}

void VoiceHub::setQueueSource(QObject* owner, QueueSource source) {
    m_queueOwner = owner;
    m_queueSource = std::move(source);
}

void VoiceHub::clearQueueSource(QObject* owner) {
    if (m_queueOwner != owner) return;
    m_queueOwner = nullptr;
    m_queueSource = nullptr;
}

RoundHub& RoundHub::instance() {
    static RoundHub hub;
    return hub;
}
