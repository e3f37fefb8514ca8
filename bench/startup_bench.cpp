// Cold start on a fresh profile: milliseconds from the process start to the window's first frame, then
// what the protected store costs on this desktop (the two reads the start-up used to wait for before
// showing the window). Run it with and without a keyring or session bus, e.g.:
//   DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent build/bench/startup_bench
//   dbus-run-session -- build/bench/startup_bench
#include "app/quorvane_app.h"
#include "core/io/secret_store.h"
#include "core/platform.h"
#include "ui/app_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

QElapsedTimer& sinceStart() {
    static QElapsedTimer clock;
    return clock;
}

// Notes the first paint of any widget of the window: the first frame a person sees.
class FirstFrameWatch : public QObject {
public:
    qint64 firstFrameMs = -1;
    std::function<void()> onFirstFrame;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && firstFrameMs < 0) {
            firstFrameMs = sinceStart().elapsed();
            QTimer::singleShot(0, this, [this] { onFirstFrame(); });
        }
        return QObject::eventFilter(watched, event);
    }
};

QCoro::Task<> timeStoreReads(qint64* elapsedMs, QString* outcome) {
    QElapsedTimer clock;
    clock.start();
    try {
        co_await SecretStore::instance().read(QStringLiteral("accounts"));
        co_await SecretStore::instance().read(QStringLiteral("token"));
        *outcome = QStringLiteral("answered");
    } catch (...) {
        *outcome = QStringLiteral("failed");
    }
    *elapsedMs = clock.elapsed();
}

} // namespace

int main(int argc, char* argv[]) {
    sinceStart().start();
    // A fresh profile: settings and caches in folders of their own.
    QTemporaryDir profile;
    qputenv("XDG_CONFIG_HOME", (profile.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (profile.path() + QStringLiteral("/cache")).toLocal8Bit());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    limitImageCaches();

    QWidget window;
    initDesktopWindow(&window);
    setAppWindow(&window);
    window.resize(1100, 720);
    FirstFrameWatch watch;
    app.installEventFilter(&watch);

    qint64 storeMs = -1;
    QString storeOutcome;
    watch.onFirstFrame = [&] { timeStoreReads(&storeMs, &storeOutcome).then([&] { app.quit(); }); };
    QTimer::singleShot(60000, &app, [&] { app.exit(1); });
    launchApp(&window, startApp(&window));
    const int code = app.exec();

    std::printf("first frame: %lld ms after the process started\n",
                static_cast<long long>(watch.firstFrameMs));
    std::printf("protected store, two reads after it: %lld ms (%s)\n", static_cast<long long>(storeMs),
                qPrintable(storeOutcome.isEmpty() ? QStringLiteral("no answer") : storeOutcome));
    return code;
}
