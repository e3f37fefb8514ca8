/*
 * Keeps one replaceable set of window hooks behind free functions, which fall back to "focused"
 * and to doing nothing while a hook is empty.
 */
#include "core/platform.h"

#include <chrono>

namespace {
// Built on first call, so it is ready even during static initialisation.
AppWindowHooks& hooks() {
    static AppWindowHooks h;
    return h;
}
} // namespace

void setAppWindowHooks(AppWindowHooks h) {
    hooks() = std::move(h);
}

bool diagFlag(const QString& name) {
    const QByteArray value = qgetenv(("QUORVANE_" + name).toLocal8Bit().constData());
    return !value.isEmpty() && value != "0";
}

qint64 microsSinceEpoch() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

bool appWindowFocused() {
    return hooks().focused ? hooks().focused() : true;
}

void bringAppToFront() {
    if (hooks().bringToFront) hooks().bringToFront();
}
