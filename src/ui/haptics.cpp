#include "ui/haptics.h"

#include <numeric>

Haptics& Haptics::instance() {
    static Haptics haptics;
    return haptics;
}

int Haptics::total() const {
    return std::accumulate(m_counts.begin(), m_counts.end(), 0);
}
