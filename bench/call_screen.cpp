// The full call screen over its animated backdrop with a 640 × 480 remote video at 24 frames per second:
// prints the UI-thread time per painted frame (median and 95th percentile) and the process CPU over 10 s,
// once with animations on and once with them off. It states no goals: the figures are for reading.
#include "calls/call_screen.h"
#include "bench_report.h"
#include "calls/call_layer.h"
#include "calls/call_manager.h"
#include "core/app_state.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/resource.h>

// The engine's fields a benchmark sets by hand.
struct CallManagerTestAccess {
    // Puts the engine straight into an active call with a remote picture, with no signalling or
    // media behind it. The notification comes last so that whoever reacts to it reads all five
    // fields already set.
    static void videoCall(CallManager& e, VideoRenderer* remote) {
        e.stateForTests().phase = CallPhase::active;
        e.stateForTests().peerName = QStringLiteral("Анна Петрова");
        e.stateForTests().peerCam = true;
        e.stateForTests().remoteReady = true;
        e.stateForTests().remoteRenderer = remote;
        e.notifyForTests();
    }
};

namespace {

// Times every paint of the window: the UI thread's work for one frame.
class TimingApp : public QApplication {
public:
    using QApplication::QApplication;
    // Qt merges pending widget updates into one UpdateRequest, so timing its delivery gives one
    // sample, in milliseconds, for a whole repaint pass. Other events pass through untimed.
    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest) return QApplication::notify(receiver, event);
        QElapsedTimer clock;
        clock.start();
        const bool done = QApplication::notify(receiver, event);
        frames.push_back(clock.nsecsElapsed() / 1e6);
        return done;
    }
    std::vector<double> frames;
};

// User plus system time of the whole process, summed over its threads, so a share worked out from
// it can pass 100 %.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// Draws the frames up front, so their cost stays out of the measurement. The hue steps from 0 to
// 345 and the circle's centre moves from x = 100 to 514, which keeps it inside the 640 px width.
std::vector<QImage> makeFrames() {
    std::vector<QImage> frames;
    for (int i = 0; i < 24; ++i) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 15, 120, 200));
        QPainter p(&image);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(100 + i * 18, 240), 60, 60);
        frames.push_back(image);
    }
    return frames;
}

// Builds a fresh engine and window for one animation setting, which is applied before either
// exists. The samples gather in the application object that both runs share.
void run(TimingApp& app, bench::Report& report, bool animations) {
    AppState::instance().setChatSettings({.animations = animations});
    CallEnv env;
    env.makePlayer = [](const QString&) { return std::unique_ptr<SoundPlayer>(); };
    env.pref = [](const QString&) { return true; };
    env.host = std::make_shared<CallHost>();
    env.monotonicMs = [] { return qint64(0); };
    CallManager engine(env);
    VideoRenderer remote;
    const std::vector<QImage> frames = makeFrames();
    remote.setFrame(frames.front());

    QWidget window;
    window.resize(1000, 700);
    auto* layer = new CallLayer(engine, &window);
    window.show();
    CallManagerTestAccess::videoCall(engine, &remote);
    Q_UNUSED(layer);

    int next = 0;
    QTimer video;
    video.setTimerType(Qt::PreciseTimer);
    // The modulus has to match the number of images makeFrames returns. The captured variables are
    // declared before the timer and so outlive it.
    QObject::connect(&video, &QTimer::timeout, [&] { remote.setFrame(frames[size_t(next++ % 24)]); });
    // Integer division gives 41 ms, a little over 24 frames per second.
    video.start(1000 / 24);

    // Warm up, then measure 10 s.
    QEventLoop warm;
    QTimer::singleShot(1000, &warm, &QEventLoop::quit);
    warm.exec();
    // Drops the samples of the first show and the warm-up, and those left by an earlier run.
    app.frames.clear();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = cpuSeconds() - cpu0;
    // The loop may quit later than asked, so the CPU share is divided by the time that really
    // passed.
    const double seconds = wall.elapsed() / 1000.0;

    std::vector<double> f = app.frames;
    std::sort(f.begin(), f.end());
    // With no frames there is nothing to index, so 0 stands in. For 240 sorted samples the median
    // is element 120 and the 95th percentile element 228.
    const double median = f.empty() ? 0 : f[f.size() / 2];
    const double p95 = f.empty() ? 0 : f[std::min(f.size() - 1, size_t(f.size() * 0.95))];
    std::printf("animations %s: %zu frames in %.1f s, UI-thread time per frame median %.2f ms, p95 %.2f ms, "
                "process CPU %.0f %%\n",
                animations ? "on " : "off", f.size(), seconds, median, p95, 100 * cpu / seconds);
    const std::string state = animations ? "animations on" : "animations off";
    report.samples(state + ": UI-thread time per frame", f);
    report.value(state + ": process CPU", 100 * cpu / seconds, bench::Goal::none().worst, "%");
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    // The application object itself must be the timing one, because Qt delivers events through its
    // virtual notify.
    TimingApp app(argc, argv);
    AppState::instance();
    Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Dark));
    bench::Report report("call_screen");
    run(app, report, true);
    run(app, report, false);
    return report.exitCode();
}
