// The wall clock that media views interpolate playback position with; tests put a hand-moved one in.
#pragma once

#include <QtGlobal>
#include <functional>

class MediaClock {
public:
    MediaClock() = delete;

    // Milliseconds since the epoch.
    static qint64 nowMs();

    // Tests: a clock of their own; an empty function restores the system clock.
    static void setForTests(std::function<qint64()> clock);
};
