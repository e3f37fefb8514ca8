/*
 * Keeps one shared sound owner and a count of taken autoplay places, and sends a signal whenever
 * either changes.
 */
#include "media/round_hub.h"
#include "core/process_wide.h"

RoundHub& RoundHub::instance() {
    static const auto hub = processwide::keep(new RoundHub);
    return *hub;
}

void RoundHub::setPlaying(std::optional<QString> id) {
    if (m_playing == id) return;
    m_playing = std::move(id);
    Q_EMIT playingChanged();
}

void RoundHub::stop() {
    // Raised even when nothing was playing, in which case setPlaying returns early and sends no
    // signal.
    ++m_stops;
    setPlaying(std::nullopt);
}

bool RoundHub::takeAutoplay() {
    if (m_autoplay >= kAutoplayLimit) return false;
    ++m_autoplay;
    Q_EMIT autoplayChanged();
    return true;
}

void RoundHub::releaseAutoplay() {
    if (m_autoplay <= 0) return;
    --m_autoplay;
    Q_EMIT autoplayChanged();
}

void RoundHub::resetForTests() {
    m_playing.reset();
    m_autoplay = 0;
    Q_EMIT playingChanged();
    Q_EMIT autoplayChanged();
}
