/*
 * Exercises the full call screen: which video is shown where, dragging and swapping the preview,
 * hiding controls, notices, chips and the top bar. Each widget test puts a bare engine into a
 * phase, opens a window on it and reads back geometry, visibility or timers. State written before
 * the window exists is picked up when the screen is built; state written directly later needs a
 * notify. Timer tests stretch the time scale so that nothing expires unasked, then run the timer
 * out themselves, which makes them independent of the machine's speed.
 */
#include "calls/call_decorations.h"
#include "calls/call_native.h"
#include "core/realtime.h"
#include "overlay_support.h"
#include "test_registry.h"
#include "ui/haptics.h"

#include <QTimer>

using namespace overlay;

namespace {

constexpr double kScale = 0.05;  // the screen's 5 s and 2.6 s run as 250 ms and 130 ms
constexpr double kHeld = 1000.0; // the screen's timers never run out by themselves within a test

// Found by object name, because the screen also holds a second VideoView, the preview. The names
// used in this file must match those set on the widgets, as findChild returns null otherwise and
// the tests use the result directly.
VideoView* mainVideo(CallScreen* s) {
    return s->findChild<VideoView*>("mainVideo");
}
CallChip* chip(CallScreen* s, const char* name) {
    return s->findChild<CallChip*>(name);
}

// Does nothing on purpose, so that the hang-up test can run a real hang-up without showing or
// cancelling anything on the desktop.
struct QuietNotifier : CallNotifier {
    void showIncoming(const QString&, const QString&, bool) override {}
    void cancel() override {}
    void bringToFront() override {}
};

} // namespace

class CallScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        freshAppState(false);
        setCallViewTimeScaleForTests(kScale);
    }
    // The scale is not tied to this class. CallScreenshotsTest sets none in its own init, so a
    // value left behind here would carry over when both run in one process.
    void cleanup() { setCallViewTimeScaleForTests(1.0); }

    void thePeersVideoCoversOrIsLetterboxedWhileSharingTheScreen() {
        auto engine = bareEngine();
        Videos v;
        Window w(*engine);
        setCall(*engine, CallPhase::active);
        // The second argument stands for the own video and the third for the peer's; the checks on
        // renderer() in the tests below show which is which.
        v.attach(*engine, false, true);
        A::notify(*engine);
        CallScreen* s = w.layer->screen();
        VideoView* main = mainVideo(s);
        QVERIFY(main->isVisible());
        QCOMPARE(main->renderer(), &v.remote);
        QVERIFY(!main->mirrored());
        // 640 × 480 in 420 × 800: cropped to the full height.
        QCOMPARE(main->frameRect().height(), 800.0);
        QVERIFY(main->frameRect().width() > 420);

        // Only the flags change; the remote renderer stays attached. The switch from covering to
        // letterboxing must therefore follow from peerScreen, so that no part of a shared screen
        // is cropped.
        A::peerCam(*engine) = false;
        A::peerScreen(*engine) = true;
        A::notify(*engine);
        QCOMPARE(main->fit(), VideoFit::contain);
        QCOMPARE(main->frameRect().width(), 420.0);
        // Contained, the width decides: 420 / 640 is 0.65625, and 480 times that is 315.
        QCOMPARE(main->frameRect().height(), 315.0);
        // The avatar gives way to the video; the small caller block shows over it.
        QVERIFY(!s->findChild<PulseAvatar*>()->isVisible());
    }

    void ownVideoIsMirroredWithTheMirrorPreference_data() {
        QTest::addColumn<bool>("mirror");
        QTest::newRow("mirror on") << true;
        QTest::newRow("mirror off") << false;
    }
    void ownVideoIsMirroredWithTheMirrorPreference() {
        QFETCH(bool, mirror);
        AppState::instance().setCallPref("mirror", mirror);
        auto engine = bareEngine();
        Videos v;
        Window w(*engine);
        setCall(*engine, CallPhase::outgoing);
        v.attach(*engine, true, false);
        A::notify(*engine);
        // With no peer video attached the own video fills the main view, so the mirror preference
        // can be checked on the large picture.
        VideoView* main = mainVideo(w.layer->screen());
        QCOMPARE(main->renderer(), &v.local);
        QCOMPARE(main->mirrored(), mirror);
        // What a person sees: the frame's left colour on the right when mirrored.
        const QImage shot = main->grab().toImage();
        // The point is left of the middle at 210 and at half the height, so it lies inside the
        // frame whether the frame is cropped or letterboxed. Unmirrored it must show the green
        // half; the wide thresholds leave room for colour conversion.
        const QColor atLeft = shot.pixelColor(40, 400);
        QCOMPARE(atLeft.green() > 120 && atLeft.red() < 120, !mirror); // the frame's green half
    }

    // The steps build on each other: each drag starts where the last one came to rest. previewRect
    // is where the card is now, while previewTarget is the corner it settles in after the release.
    void thePreviewSitsTopRightIsClampedSnapsAndSwaps() {
        auto engine = bareEngine();
        Videos v;
        Window w(*engine, {420, 800});
        setCall(*engine, CallPhase::active);
        v.attach(*engine, true, true);
        A::notify(*engine);
        CallScreen* s = w.layer->screen();
        QVERIFY(s->previewShown());
        // The card is 112 wide and rests 14 from the right edge, so its left edge is at 294.
        QCOMPARE(s->previewRect().topLeft(), QPointF(420 - 112 - 14, 64));
        QCOMPARE(mainVideo(s)->renderer(), &v.remote);

        auto* preview = s->findChild<VideoView*>("videoPreview");
        const QPoint grip = preview->mapTo(&w.host, preview->cardRect().center().toPoint());
        // Dragged far past the corner it stays inside the window.
        Pointer mouse{&w.host};
        mouse.press(grip);
        mouse.move(grip + QPoint(20, 20));
        mouse.move(grip + QPoint(900, 2000));
        // While dragged, the card may come within 6 px of the edges: 420 - 112 - 6 is 302, and
        // with a height of 168, 800 - 168 - 6 is 626.
        QCOMPARE(s->previewRect().topLeft(), QPointF(420 - 118, 800 - 174));
        mouse.move(grip + QPoint(-2000, -2000));
        QCOMPARE(s->previewRect().topLeft(), QPointF(6, 6));
        mouse.release(grip + QPoint(-2000, -2000));
        // Released at left 6, the centre is at 6 + 56 = 62, left of the middle at 210. The card
        // goes to the left, where the resting margin is 14 and not the 6 allowed during a drag.
        QCOMPARE(s->previewTarget(), QPointF(14, 64));

        // Dropped with its centre just right of the middle (211 of 420): the right edge, at the top.
        const QPoint from = preview->mapTo(&w.host, preview->cardRect().center().toPoint());
        mouse.press(from);
        mouse.move(from + QPoint(100, 30));
        mouse.move(from + QPoint(155 - 14, 30));
        QCOMPARE(s->previewRect().left() + 56, 211.0);
        mouse.release(from + QPoint(155 - 14, 30));
        QCOMPARE(s->previewTarget(), QPointF(420 - 126, 64));

        // A tap swaps the videos, with a selection pulse.
        Haptics::instance().resetCounts();
        const QPoint tapAt = preview->mapTo(&w.host, preview->cardRect().center().toPoint());
        Pointer{&w.host}.click(tapAt);
        QVERIFY(s->swapped());
        QCOMPARE(mainVideo(s)->renderer(), &v.local);
        QCOMPARE(preview->renderer(), &v.remote);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Selection), 1);
        w.host.resize(420, 800);
        testsupport::saveScreen(&w.host, "call_preview_swapped");
    }

    void thePreviewSnapsToTheNearerCornerBelow() {
        auto engine = bareEngine();
        Videos v;
        Window w(*engine, {420, 800});
        setCall(*engine, CallPhase::active);
        v.attach(*engine, true, true);
        A::notify(*engine);
        CallScreen* s = w.layer->screen();
        auto* preview = s->findChild<VideoView*>("videoPreview");
        const QPoint grip = preview->mapTo(&w.host, preview->cardRect().center().toPoint());
        Pointer{&w.host}.drag(grip, QPoint(60, 700));
        // Dropped at (60, 700), left of the middle and in the lower half. The lower resting place
        // has its top at 402, so with a height of 168 the card ends at 570 and leaves 230 px free
        // beneath it.
        QCOMPARE(s->previewTarget(), QPointF(14, 800 - 398));
    }

    void controlsHideOnlyWithVideoAndNoPanel_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("panel");
        QTest::addColumn<bool>("hides");
        QTest::newRow("voice call never hides") << false << false << false;
        QTest::newRow("video call hides") << true << false << true;
        QTest::newRow("an open panel keeps them") << true << true << false;
    }
    // Call and video are set before the window opens, so the screen starts out with them. The
    // panel flag is set directly, without opening the panel by a click. When the timer runs out,
    // the controls may go only if there is video and no panel is open.
    void controlsHideOnlyWithVideoAndNoPanel() {
        QFETCH(bool, video);
        QFETCH(bool, panel);
        QFETCH(bool, hides);
        setCallViewTimeScaleForTests(kHeld);
        auto engine = bareEngine();
        Videos v;
        setCall(*engine, CallPhase::active);
        if (video) v.attach(*engine, false, true);
        Window w(*engine);
        CallScreen* s = w.layer->screen();
        CallScreenTestAccess::devicesOpen(*s) = panel;
        QTimer& hide = CallScreenTestAccess::hideTimer(*s);
        QVERIFY(testsupport::runOut(&hide));
        QCOMPARE(s->controlsShown(), !hides);
        if (!hides) return;
        // A background tap brings them back for another full period.
        Pointer{&w.host}.click(QPoint(200, 450));
        QVERIFY(s->controlsShown());
        QVERIFY(hide.isActive());
        // Compares the whole interval, not the time left, which shows that the tap started a new
        // full period.
        QCOMPARE(hide.interval(), callViewMs(CallScreen::kHideMs));
        QVERIFY(testsupport::runOut(&hide));
        QVERIFY(!s->controlsShown());
    }

    // A mouse moving over the screen brings the hidden controls back, so the red button hangs up with
    // one click; a still mouse lets them hide again.
    void movingTheMouseBringsTheControlsBackForAOneClickHangUp() {
        setCallViewTimeScaleForTests(kHeld);
        // Declared before the engine, which is given a pointer to it. Locals are destroyed in
        // reverse order, so the channel outlives the engine.
        Realtime channel; // the hang-up's frame goes nowhere
        auto engine = bareEngine([&channel](CallEnv& env) {
            env.channel = &channel;
            env.notifier = std::make_shared<QuietNotifier>();
        });
        Videos v;
        setCall(*engine, CallPhase::active);
        engine->stateForTests().callId = QStringLiteral("call-1");
        v.attach(*engine, false, true);
        Window w(*engine);
        CallScreen* s = w.layer->screen();
        QTimer& hide = CallScreenTestAccess::hideTimer(*s);
        QVERIFY(testsupport::runOut(&hide));
        QVERIFY(!s->controlsShown());
        // Sent to the window and not to a widget, so Qt itself picks the widget under the pointer,
        // as it does with a real mouse.
        QTest::mouseMove(w.host.windowHandle(), QPoint(200, 450));
        QVERIFY(s->controlsShown());
        // The click that ends this approach is no second tap that would hide them again.
        Pointer{&w.host}.click(QPoint(200, 450));
        QVERIFY(s->controlsShown());
        QVERIFY(testsupport::runOut(&hide));
        QVERIFY(!s->controlsShown());

        auto* end = s->findChild<QWidget*>("endButton");
        // Worked out anew at each use, so it follows the button should its position change.
        const auto onEnd = [&] { return end->mapTo(&w.host, end->rect().center()); };
        QTest::mouseMove(w.host.windowHandle(), onEnd() - QPoint(0, 60));
        QVERIFY(s->controlsShown());
        QTest::mouseMove(w.host.windowHandle(), onEnd());
        // The button must be the topmost widget at that point. If something lay over it, the click
        // would go there and the call would not end.
        QCOMPARE(w.host.childAt(onEnd()), end);
        Pointer{&w.host}.click(onEnd());
        QCOMPARE(engine->phase(), CallPhase::ended);
        QCOMPARE(engine->endReason(), std::optional<QString>("ended"));
    }

    // With a panel open a tap has one effect only: it closes the panel and leaves the controls
    // alone. Without this order the same tap would also hide the controls that the user was just
    // working with.
    void aBackgroundTapWithAPanelOpenOnlyClosesIt() {
        auto engine = bareEngine();
        Videos v;
        setCall(*engine, CallPhase::active);
        v.attach(*engine, false, true);
        Window w(*engine);
        CallScreen* s = w.layer->screen();
        CallScreenTestAccess::devicesOpen(*s) = true;
        Pointer{&w.host}.click(QPoint(200, 450));
        QVERIFY(!s->panelOpen());
        QVERIFY(s->controlsShown());
    }

    void swipeDownMinimisesExceptIncomingOrEnded_data() {
        QTest::addColumn<CallPhase>("phase");
        QTest::addColumn<bool>("minimises");
        QTest::newRow("outgoing") << CallPhase::outgoing << true;
        QTest::newRow("incoming") << CallPhase::incoming << false;
        QTest::newRow("connecting") << CallPhase::connecting << true;
        QTest::newRow("active") << CallPhase::active << true;
        QTest::newRow("ended") << CallPhase::ended << false;
    }
    // The drag is 300 px straight down from the background. Both the engine's flag and the layer's
    // form are checked, since the form has to follow the flag. An incoming call stays full so that
    // it still has to be answered or declined there.
    void swipeDownMinimisesExceptIncomingOrEnded() {
        QFETCH(CallPhase, phase);
        QFETCH(bool, minimises);
        auto engine = bareEngine();
        setCall(*engine, phase);
        Window w(*engine);
        Pointer{&w.host}.drag(QPoint(200, 300), QPoint(200, 600));
        QCOMPARE(engine->minimized(), minimises);
        QCOMPARE(w.layer->formKey(), minimises ? QStringLiteral("mini") : QStringLiteral("full"));
    }

    void aNewNoticeStaysItsOwnFullTime() {
        setCallViewTimeScaleForTests(kHeld);
        auto engine = bareEngine();
        setCall(*engine, CallPhase::active);
        Window w(*engine);
        CallScreen* s = w.layer->screen();
        const int life = callViewMs(CallScreen::kHintMs);
        A::setHint(*engine, "Нет доступа к камере");
        QVERIFY(chip(s, "noticeChip")->isVisible());
        QTimer& notice = CallScreenTestAccess::noticeTimer(*s);
        QVERIFY(notice.isActive());
        // Starting a QTimer with a number also replaces its interval. With the scale at 1000 the
        // 2.6 s are 2,600,000 ms, and 16/26 of that is 1,600,000. The later check for the full
        // interval thus fails if the second notice merely runs on with the first one's time.
        notice.start(life * 16 / 26); // "1 s" has gone: the first notice has 1.6 s left
        A::setHint(*engine, "Эта камера недоступна");
        QCOMPARE(chip(s, "noticeChip")->text(), QStringLiteral("Эта камера недоступна"));
        QVERIFY(notice.isActive());
        QCOMPARE(notice.interval(), life);
        QVERIFY(testsupport::runOut(&notice));
        // Running out clears the hint in the engine too, not just the chip; otherwise the next
        // screen built on this engine would show the old notice again.
        QVERIFY(!engine->hint());
        QVERIFY(!chip(s, "noticeChip")->isVisible());
    }

    void aNoticeSetBeforeMinimisingIsGoneAfterExpand() {
        setCallViewTimeScaleForTests(kHeld);
        auto engine = bareEngine();
        setCall(*engine, CallPhase::active);
        Window w(*engine);
        A::setHint(*engine, "Не удалось переключить звук");
        engine->minimize();
        // Afterwards the old screen may be gone or may still be a child of the host. The loop
        // accepts both and asks only that no remaining screen is counting the notice down.
        testsupport::settle();
        // Nobody shows it meanwhile, so nothing counts its time down.
        for (CallScreen* gone : w.host.findChildren<CallScreen*>())
            QVERIFY(!gone->noticeRunning());
        QVERIFY(engine->hint());
        // Its full time starts with the screen that shows it.
        engine->expand();
        CallScreen* s = w.layer->screen();
        QVERIFY(s && s->noticeRunning());
        QTimer& notice = CallScreenTestAccess::noticeTimer(*s);
        QCOMPARE(notice.interval(), callViewMs(CallScreen::kHintMs));
        QVERIFY(testsupport::runOut(&notice));
        QVERIFY(!engine->hint());
    }

    void thePeersMicrophoneChip() {
        auto engine = bareEngine();
        setCall(*engine, CallPhase::active, "Анна Петрова");
        // Set before the window is built, so no notify is needed here; the change back further
        // down does need one. The chip uses only the first word of the peer's name.
        A::peerMic(*engine) = false;
        Window w(*engine);
        CallChip* mic = chip(w.layer->screen(), "micOffChip");
        QVERIFY(mic->isVisible());
        QCOMPARE(mic->text(), QStringLiteral("Анна выключил(а) микрофон"));
        QCOMPARE(mic->y(), 70);
        A::peerMic(*engine) = true;
        A::notify(*engine);
        QVERIFY(!mic->isVisible());
    }

    void qualityBarsColourByLevel_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<int>("lit");
        QTest::newRow("good") << 3 << QRgb(0xFF4ADE80) << 3;
        QTest::newRow("fair") << 2 << QRgb(0xFFF59E0B) << 2;
        QTest::newRow("poor") << 1 << QRgb(0xFFF43F5E) << 1;
        // With nothing lit the colour is never compared: all three bars must have the dim colour.
        QTest::newRow("below one") << 0 << QRgb(0xFFF43F5E) << 0;
    }
    void qualityBarsColourByLevel() {
        QFETCH(int, level);
        QFETCH(QRgb, colour);
        QFETCH(int, lit);
        QualityBars bars;
        bars.setState(level, true);
        // Bars are numbered from 1, and bar i is lit when i is not above the level. At level 2,
        // bars 1 and 2 are amber and bar 3 is white with alpha 61 of 255.
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(bars.barColour(i), i <= lit ? QColor::fromRgba(colour) : QColor(255, 255, 255, 61));
        QVERIFY(bars.width() > QualityBars().width()); // the relay icon takes room
    }

    void theTopBarFollowsThePhase_data() {
        QTest::addColumn<CallPhase>("phase");
        QTest::addColumn<bool>("minimise");
        QTest::addColumn<bool>("quality");
        QTest::newRow("outgoing") << CallPhase::outgoing << true << false;
        QTest::newRow("incoming") << CallPhase::incoming << false << false;
        QTest::newRow("active") << CallPhase::active << true << true;
        QTest::newRow("ended") << CallPhase::ended << false << false;
    }
    // The quality bars belong to an active call alone, while the minimise button is also there for
    // an outgoing one. Where the button is shown it is clicked as well, to prove that it really
    // leads to the mini form.
    void theTopBarFollowsThePhase() {
        QFETCH(CallPhase, phase);
        QFETCH(bool, minimise);
        QFETCH(bool, quality);
        auto engine = bareEngine();
        setCall(*engine, phase);
        Window w(*engine);
        CallScreen* s = w.layer->screen();
        QCOMPARE(s->findChild<QWidget*>("minimizeButton")->isVisible(), minimise);
        QCOMPARE(s->findChild<QWidget*>("qualityBars")->isVisible(), quality);
        if (minimise) {
            QTest::mouseClick(s->findChild<QWidget*>("minimizeButton"), Qt::LeftButton);
            QCOMPARE(w.layer->formKey(), QStringLiteral("mini"));
        }
    }
};

QUORVANE_TEST(CallScreenTest)
#include "call_screen_test.moc"
