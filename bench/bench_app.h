// What the benchmarks that run the client's own windows share: a home of their own and a wait on the
// event loop.
#pragma once

#include "core/app_state.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace bench {

// Points the data, cache and settings folders at `home`, so a run never reads or writes the user's own.
inline void useHome(const QTemporaryDir& home) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(name, home.path().toUtf8());
}

// Before the application is made: a test run's folders, and no screen unless a platform is asked for.
inline void prepareProcess() {
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Once it is made: the client's fonts, its motion setting when one is given, and its dark theme.
inline void paintLikeTheClient(std::optional<bool> animations) {
    loadAppFonts();
    if (animations) AppState::instance().setChatSettings({.animations = *animations});
    Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Dark));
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
