/*
 * Reads the time from a replaceable function when one is set, otherwise from the system; a
 * function-local static holds that function.
 */
#include "media/media_clock.h"

#include <QDateTime>

namespace {
std::function<qint64()>& override() {
    static std::function<qint64()> clock;
    return clock;
}
} // namespace

qint64 MediaClock::nowMs() {
    const std::function<qint64()>& clock = override();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

void MediaClock::setForTests(std::function<qint64()> clock) {
    override() = std::move(clock);
}
