/*
 * Sums the counts of requested pulses and schedules delayed ones, with the clock itself as
 * context, not a view.
 */
#include "ui/haptics.h"
#include "ui/anim_clock.h"

#include <numeric>

Haptics& Haptics::instance() {
    static Haptics haptics;
    return haptics;
}

int Haptics::total() const {
    return std::accumulate(m_counts.begin(), m_counts.end(), 0);
}

void Haptics::later(Kind kind, int ms) {
    AnimClock& clock = AnimClock::instance();
    clock.after(ms, &clock, [kind] { instance().request(kind); });
}
