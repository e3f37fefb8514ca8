// The longest stall of the UI thread while the call screen's panels open, on an X server (run under
// xvfb-run): a 1 ms timer notes the gaps between its ticks from the press of "Экран" until the source
// picker has every one of twenty windows with its thumbnail, and from the press of "Устройства" until the
// devices panel shows its lists. A frame is 16 ms: no gap may be longer.
#include "calls/call_controls.h"
#include "calls/call_layer.h"
#include "calls/call_manager.h"
#include "calls/call_screen.h"
#include "calls/device_panel.h"
#include "calls/source_picker.h"
#include "calls/webrtc_media.h"
#include "core/app_state.h"
#include "media/devices.h"
#include "ui/theme.h"

#include "bench_report.h"
#include "call_panels_scene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace callbench;

namespace {

constexpr int kWindows = 20;
constexpr int kRuns = 11;
constexpr double kFrameMs = 16;

bool waitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Ticks every millisecond and keeps the longest gap between two ticks: the longest time the event loop
// was held by one piece of work.
class StallWatch {
public:
    StallWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop() {
        tick();
        m_timer.stop();
        return m_longest;
    }

private:
    void tick() {
        const double now = m_clock.nsecsElapsed() / 1e6;
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

struct Opening {
    double stallMs = -1;
    double completeMs = -1;
};

// Presses the button and watches the event loop until the panel is complete and painted, then closes it.
Opening open(StallWatch& watch, QWidget* button, const std::function<bool()>& complete,
             const std::function<bool()>& shown) {
    Opening run;
    QElapsedTimer clock;
    watch.start();
    clock.start();
    click(button);
    if (!waitFor(complete, 20000)) {
        watch.stop();
        return run;
    }
    run.completeMs = clock.nsecsElapsed() / 1e6;
    // The last paints of the filled panel count too.
    settle(50);
    run.stallMs = watch.stop();
    click(button);
    waitFor([&shown] { return !shown(); }, 5000);
    settle(30);
    return run;
}

void print(const char* what, const std::vector<Opening>& runs) {
    std::vector<double> stalls, complete;
    for (const Opening& run : runs) {
        stalls.push_back(run.stallMs);
        complete.push_back(run.completeMs);
    }
    const bench::Stats stall = bench::statsOf(stalls);
    const bench::Stats full = bench::statsOf(complete);
    std::printf("%s: longest stall median %.1f ms, worst %.1f ms; complete after median %.0f ms (%zu runs)\n",
                what, stall.median, stall.worst, full.median, runs.size());
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    bench::Report report("ui_stall_bench");
    if (!readyOnX(report)) return report.exitCode();

    const auto desktop = showDesktop(kWindows);

    CallManager engine(headlessCallEnv());
    // A call in progress runs GStreamer already.
    MediaDevices::startGstreamer();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.resize(900, 800);
    auto* layer = new CallLayer(engine, &window);
    window.show();
    waitExposed(&window);
    CallManagerTestAccess::activeCall(engine);
    settle(100);
    CallControls* controls = layer->screen()->controls();
    QWidget* screenButton = controls->button(QStringLiteral("screenButton"));
    QWidget* devicesButton = controls->button(QStringLiteral("devicesButton"));

    int tiles = 0, thumbnails = 0;
    const auto pickerShown = [controls] { return controls->sourcePicker() != nullptr; };
    const auto pickerComplete = [controls, &tiles, &thumbnails] {
        SourcePicker* picker = controls->sourcePicker();
        if (!picker || picker->listing()) return false;
        tiles = int(picker->tiles().size());
        thumbnails = int(std::count_if(picker->tiles().cbegin(), picker->tiles().cend(),
                                       [](const SourceTile* tile) { return tile->hasThumbnail(); }));
        return true;
    };
    const auto devicesShown = [controls] { return controls->devicesPanel() != nullptr; };
    const auto devicesComplete = [controls] {
        return controls->devicesPanel() && !controls->devicesPanel()->listing();
    };

    StallWatch watch;
    std::vector<Opening> picker, devices;
    for (int i = 0; i < kRuns; ++i)
        picker.push_back(open(watch, screenButton, pickerComplete, pickerShown));
    for (int i = 0; i < kRuns; ++i)
        devices.push_back(open(watch, devicesButton, devicesComplete, devicesShown));

    std::printf("source picker: %d sources, %d with a thumbnail (one screen and %d windows expected)\n",
                tiles, thumbnails, kWindows);
    print("press \"Экран\" until twenty windows are shown", picker);
    print("press \"Устройства\" until the lists are shown", devices);

    const auto stalls = [](const std::vector<Opening>& runs) {
        std::vector<double> out;
        for (const Opening& run : runs)
            if (run.stallMs >= 0) out.push_back(run.stallMs);
        return out;
    };
    const auto completes = [](const std::vector<Opening>& runs) {
        std::vector<double> out;
        for (const Opening& run : runs)
            if (run.completeMs >= 0) out.push_back(run.completeMs);
        return out;
    };
    if (tiles < kWindows + 1) report.failed("source picker windows", "fewer sources than windows");
    if (stalls(picker).size() < picker.size()) report.failed("source picker", "a listing did not end");
    if (stalls(devices).size() < devices.size()) report.failed("devices panel", "a listing did not end");
    report.samples("longest stall, source picker (20 windows)", stalls(picker),
                   bench::Goal::worstUnder(kFrameMs));
    report.samples("longest stall, devices panel", stalls(devices), bench::Goal::worstUnder(kFrameMs));
    report.samples("source picker complete", completes(picker));
    report.samples("devices panel complete", completes(devices));
    return report.exitCode();
}
