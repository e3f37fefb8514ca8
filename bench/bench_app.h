// What the benchmarks that run the client's own windows share: a home of their own and a wait on the
// event loop.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>

namespace bench {

// Points the data, cache and settings folders at `home`, so a run never reads or writes the user's own.
inline void useHome(const QTemporaryDir& home) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(name, home.path().toUtf8());
}

// Runs the event loop until `done` holds or `limitMs` has passed; says whether it holds.
inline bool waitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace bench
