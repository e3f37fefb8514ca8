// What the call-panel benchmarks share: a desktop of plain windows to list, a click as the window system
// delivers it, and a call engine with headless media.
#pragma once

#include "bench_report.h"
#include "calls/call_manager.h"
#include "calls/webrtc_media.h"
#include "core/app_state.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <vector>

// The engine's fields the benchmarks set by hand: a call with video under way.
struct CallManagerTestAccess {
    static void activeCall(CallManager& e) {
        e.stateForTests().phase = CallPhase::active;
        e.stateForTests().peerName = QStringLiteral("Анна Петрова");
        e.stateForTests().canVideo = true;
        e.notifyForTests();
    }
};

namespace callbench {

// The panels are measured on an X server (its window list is what the picker shows), with motion off and
// the dark theme. False, with the reason in the report, elsewhere.
inline bool readyOnX(bench::Report& report) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        report.failed("(run)", "needs an X server: run it under xvfb-run");
        return false;
    }
    AppState::instance().setChatSettings({.animations = false});
    Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Dark));
    return true;
}

// A left click in the middle of a control.
inline void click(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

inline void waitExposed(QWidget* w) {
    QElapsedTimer clock;
    clock.start();
    while (!w->windowHandle() || !w->windowHandle()->isExposed()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (clock.elapsed() > 5000) return;
    }
}

// One window of the desktop, in a colour of its own so its thumbnail is not blank.
class DesktopWindow : public QWidget {
public:
    explicit DesktopWindow(int i)
        : m_colour(QColor::fromHsv(i * 17 % 360, 140, 210)) {
        setWindowTitle(QStringLiteral("Окно %1").arg(i + 1));
        resize(320 + i * 7, 240 + i * 5);
        move(20 * i, 15 * i);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// `count` windows, shown and exposed.
inline std::vector<std::unique_ptr<DesktopWindow>> showDesktop(int count) {
    std::vector<std::unique_ptr<DesktopWindow>> windows;
    for (int i = 0; i < count; ++i) {
        windows.push_back(std::make_unique<DesktopWindow>(i));
        windows.back()->show();
    }
    for (auto& w : windows)
        waitExposed(w.get());
    return windows;
}

// An engine's surroundings without sounds, with media that opens no device window.
inline CallEnv headlessCallEnv() {
    CallEnv env;
    env.makePlayer = [](const QString&) { return std::unique_ptr<SoundPlayer>(); };
    env.pref = [](const QString&) { return true; };
    env.host = std::make_shared<CallHost>();
    env.monotonicMs = [] { return qint64(0); };
    WebRtcOptions options;
    options.headless = true;
    env.media = std::make_shared<WebRtcBackend>(options);
    return env;
}

} // namespace callbench
