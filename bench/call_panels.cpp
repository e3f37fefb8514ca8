// The call screen's panels on an X server (run under xvfb-run): the time from pressing "Экран" until the
// source picker is painted with one screen and twenty windows to choose from, and the time from pressing
// "Устройства" until the devices panel is painted, the first opening and the later ones.
#include "calls/call_controls.h"
#include "calls/call_layer.h"
#include "calls/call_manager.h"
#include "calls/call_screen.h"
#include "calls/device_panel.h"
#include "calls/source_picker.h"
#include "calls/webrtc_media.h"
#include "core/app_state.h"
#include "ui/theme.h"

#include "bench_report.h"
#include "call_panels_scene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace callbench;

namespace {

// Presses a control and waits until the panel exists, then paints the window once.
double pressUntil(QWidget* button, QWidget* window, const std::function<bool()>& shown) {
    QElapsedTimer clock;
    clock.start();
    click(button);
    while (!shown()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > 20000) return -1;
    }
    window->repaint();
    return clock.nsecsElapsed() / 1e6;
}

void closeAgain(QWidget* button, const std::function<bool()>& shown) {
    click(button);
    while (shown())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
}

// The first opening on its own, the later ones as samples.
void report(bench::Report& out, const std::string& what, const std::vector<double>& times) {
    if (std::any_of(times.begin(), times.end(), [](double t) { return t < 0; }))
        out.failed(what, "the panel did not fill in within 20 s");
    out.value(what + ", first", times.front());
    out.samples(what + ", later", std::vector<double>(times.begin() + 1, times.end()));
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    bench::Report out("call_panels");
    if (!readyOnX(out)) return out.exitCode();

    const auto desktop = showDesktop(20);

    CallManager engine(headlessCallEnv());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorvane"));
    window.resize(900, 800);
    auto* layer = new CallLayer(engine, &window);
    window.show();
    waitExposed(&window);
    CallManagerTestAccess::activeCall(engine);
    CallControls* controls = layer->screen()->controls();
    QWidget* screenButton = controls->button(QStringLiteral("screenButton"));
    QWidget* devicesButton = controls->button(QStringLiteral("devicesButton"));

    constexpr int kRuns = 11;
    std::vector<double> picker, devices;
    int tiles = 0;
    // Both panels open at once and fill in as their lists come: shown means filled in.
    const auto pickerShown = [controls] {
        return controls->sourcePicker() != nullptr && !controls->sourcePicker()->listing();
    };
    const auto devicesShown = [controls] {
        return controls->devicesPanel() != nullptr && !controls->devicesPanel()->listing();
    };
    const auto pickerOpen = [controls] { return controls->sourcePicker() != nullptr; };
    const auto devicesOpen = [controls] { return controls->devicesPanel() != nullptr; };
    for (int i = 0; i < kRuns; ++i) {
        picker.push_back(pressUntil(screenButton, &window, pickerShown));
        tiles = int(controls->sourcePicker() ? controls->sourcePicker()->tiles().size() : 0);
        closeAgain(screenButton, pickerOpen);
    }
    for (int i = 0; i < kRuns; ++i) {
        devices.push_back(pressUntil(devicesButton, &window, devicesShown));
        closeAgain(devicesButton, devicesOpen);
    }
    std::printf("source picker with %d sources (one screen, twenty windows expected)\n", tiles);
    if (tiles < 21) out.failed("source picker sources", "fewer than one screen and twenty windows");
    report(out, "press Экран to picker painted", picker);
    report(out, "press Устройства to devices panel painted", devices);
    return out.exitCode();
}
