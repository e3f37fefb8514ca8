// A call engine that no server drives, whose state a test sets field by field, and the helpers the call
// view tests share.
#pragma once

#include "calls/call_layer.h"
#include "calls/call_manager.h"
#include "calls/call_screen.h"
#include "test_support.h"
#include "ui/theme.h"
#include "ui_fixtures.h"

#include <QPainter>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// The engine's record a test writes field by field.
struct CallManagerTestAccess {
    static CallPhase& phase(CallManager& e) { return e.stateForTests().phase; }
    static QString& peerName(CallManager& e) { return e.stateForTests().peerName; }
    static bool& video(CallManager& e) { return e.stateForTests().video; }
    static bool& isCaller(CallManager& e) { return e.stateForTests().isCaller; }
    static bool& peerRinging(CallManager& e) { return e.stateForTests().peerRinging; }
    static bool& peerOffline(CallManager& e) { return e.stateForTests().peerOffline; }
    static bool& reconnecting(CallManager& e) { return e.stateForTests().reconnecting; }
    static std::optional<QString>& endReason(CallManager& e) { return e.stateForTests().endReason; }
    static std::optional<QString>& endMessage(CallManager& e) { return e.stateForTests().endMessage; }
    static qint64& endedAfterMs(CallManager& e) { return e.stateForTests().endedAfterMs; }
    static bool& micOn(CallManager& e) { return e.stateForTests().micOn; }
    static bool& camOn(CallManager& e) { return e.stateForTests().camOn; }
    static bool& screenOn(CallManager& e) { return e.stateForTests().screenOn; }
    static bool& canVideo(CallManager& e) { return e.stateForTests().canVideo; }
    static std::optional<QString>& micId(CallManager& e) { return e.stateForTests().micId; }
    static std::optional<QString>& camId(CallManager& e) { return e.stateForTests().camId; }
    static bool& peerMic(CallManager& e) { return e.stateForTests().peerMic; }
    static bool& peerCam(CallManager& e) { return e.stateForTests().peerCam; }
    static bool& peerScreen(CallManager& e) { return e.stateForTests().peerScreen; }
    static bool& remoteReady(CallManager& e) { return e.stateForTests().remoteReady; }
    static bool& minimized(CallManager& e) { return e.stateForTests().minimized; }
    static bool& inPip(CallManager& e) { return e.stateForTests().inPip; }
    static QStringList& keyEmoji(CallManager& e) { return e.stateForTests().keyEmoji; }
    static int& quality(CallManager& e) { return e.stateForTests().quality; }
    static bool& relayUsed(CallManager& e) { return e.stateForTests().relayUsed; }
    static QPointer<VideoRenderer>& localRenderer(CallManager& e) { return e.stateForTests().localRenderer; }
    static QPointer<VideoRenderer>& remoteRenderer(CallManager& e) {
        return e.stateForTests().remoteRenderer;
    }
    static void notify(CallManager& e) { e.notifyForTests(); }
    static void setHint(CallManager& e, const QString& text) {
        e.stateForTests().hint = text;
        Q_EMIT e.hintChanged();
    }
    static void setElapsed(CallManager& e, qint64 ms) {
        e.stateForTests().elapsedMs = ms;
        Q_EMIT e.elapsedChanged(ms);
    }
};

struct CallScreenTestAccess {
    static bool& devicesOpen(CallScreen& s) { return s.m_devicesOpen; }
    static QTimer& hideTimer(CallScreen& s) { return *s.m_hideTimer; }
    static QTimer& noticeTimer(CallScreen& s) { return *s.m_hintTimer; }
};

namespace overlay {

using A = CallManagerTestAccess;

// An engine with no channel, sounds or media; `adjust` may give it what a test needs.
inline std::unique_ptr<CallManager> bareEngine(const std::function<void(CallEnv&)>& adjust = {}) {
    CallEnv env;
    env.makePlayer = [](const QString&) { return std::unique_ptr<SoundPlayer>(); };
    env.pref = [](const QString&) { return true; };
    env.deviceId = [] { return QStringLiteral("dev_test"); };
    env.host = std::make_shared<CallHost>();
    env.monotonicMs = [] { return qint64(0); };
    if (adjust) adjust(env);
    return std::make_unique<CallManager>(env);
}

// A test picture: a left half and a right half of different colours, so mirroring shows.
inline QImage testFrame(int w = 640, int h = 480, QColor left = QColor(40, 120, 220),
                        QColor right = QColor(240, 170, 40)) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, left);
    p.fillRect(w / 2, 0, w - w / 2, h, right);
    p.setPen(QPen(Qt::white, 6));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), h / 4.0, h / 4.0);
    return image;
}

// A call in a phase, with the peer's name.
inline void setCall(CallManager& e, CallPhase phase, const QString& name = QStringLiteral("Анна Петрова")) {
    A::phase(e) = phase;
    A::peerName(e) = name;
}

// Both renderers of a video call, fed with test frames.
struct Videos {
    VideoRenderer local;
    VideoRenderer remote;
    Videos() {
        local.setFrame(testFrame(480, 640, QColor(60, 160, 90), QColor(200, 60, 120)));
        remote.setFrame(testFrame());
    }
    void attach(CallManager& e, bool own, bool peer) {
        A::localRenderer(e) = &local;
        A::remoteRenderer(e) = &remote;
        A::camOn(e) = own;
        A::peerCam(e) = peer;
        A::remoteReady(e) = peer;
    }
};

// A window with a page under the call layer.
struct Window {
    QWidget host;
    ColourPage* page;
    CallLayer* layer;
    explicit Window(CallManager& engine, QSize size = {420, 800})
        : page(new ColourPage(QColor(0xE8, 0xEC, 0xF2), &host)) {
        host.resize(size);
        page->setGeometry(host.rect());
        layer = new CallLayer(engine, &host);
        host.show();
        (void)testsupport::waitExposed(&host);
    }
};

// A mouse over the window: each press lands on the widget a person would hit (masks and click-through
// honoured), and the moves and release of that press follow it there.
struct Pointer {
    QWidget* host;
    QPointer<QWidget> target = nullptr;
    QPoint local(QPoint at) const { return target->mapFrom(host, at); }
    void press(QPoint at) {
        QWidget* hit = host->childAt(at);
        target = hit ? hit : host;
        QTest::mousePress(target, Qt::LeftButton, {}, local(at));
    }
    void move(QPoint at) {
        if (target) QTest::mouseMove(target, local(at));
    }
    void release(QPoint at) {
        if (target) QTest::mouseRelease(target, Qt::LeftButton, {}, local(at));
    }
    void click(QPoint at) {
        press(at);
        release(at);
    }
    void drag(QPoint from, QPoint to, int steps = 6) {
        press(from);
        for (int i = 1; i <= steps; ++i)
            move(from + (to - from) * i / steps);
        release(to);
    }
};

inline void setTheme(Brightness brightness) {
    Theme::setCurrent(buildTheme(AppState::instance().accent(), brightness));
}

} // namespace overlay
