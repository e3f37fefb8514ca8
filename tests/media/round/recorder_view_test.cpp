/*
 * Drives the round recorder's view with fake cameras, a fake recorder and a clock moved by hand,
 * and checks it through its state, its geometry and pixels grabbed from the window. open() has to
 * come first, as it fills the screen and camera pointers that the other helpers use.
 * startRolling() then starts the recording, unless a test holds the camera back to look at the
 * time before. After moving the clock, a test calls _clockTick() to bring the elapsed time up to
 * date. The shade test works on a RoundShade alone, without a screen.
 */
#include "../../conversation/screen/screen_fixture.h"
#include "conversation/composer.h"
#include "conversation/round_recorder.h"
#include "pool_hold.h"
#include "round_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>
#include <QThreadPool>

using namespace roundtest;

namespace {

// Each channel has to be 246 or more, so a slightly tinted near-white still passes.
bool isWhite(QRgb px) {
    return qRed(px) > 245 && qGreen(px) > 245 && qBlue(px) > 245;
}

// At 320 by 200, the pixel (160, 100) read by the shade test is the middle, away from the edges.
QImage filled(QColor color) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

// The round recorder over a real chat screen: its geometry, the dimmed controls before the start, the
// light that turns the window white, the paused ring, the zoom chip, and review pictures.
class RoundRecorderViewTest : public QObject {
    Q_OBJECT
    screentest::ScreenSession ss;
    // Borrowed pointers, set by open() and cleared by cleanup(); both are null in a test that
    // opens no screen.
    ChatScreen* screen = nullptr;
    FakeCameras* cameras = nullptr;
    qint64 clock = 1'000'000;

    RecordingController* rec() const { return screen->controller()->recording(); }
    const RecordingState& state() const { return rec()->state(); }

    bool open(QSize size, bool light = false) {
        // The theme is set before the screen opens, so the screen is built in it.
        appState().setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
        screen = ss.open(screentest::chatRef("c1", "direct", "Боб"), size);
        if (!screen) return false;
        // The fakes go in before round mode is switched on and before any recording starts, so no
        // real device is used. The clock is read through this, so a later change to the member is
        // seen.
        rec()->useRecorder(std::make_unique<rectest::FakeRecorder>(), [this] { return clock; });
        auto fake = std::make_unique<FakeCameras>();
        // The pointer is taken before the move hands the cameras over to the controller.
        cameras = fake.get();
        rec()->useCameras(std::move(fake));
        AppState::instance().setRoundMode(true);
        return true;
    }

    bool startRolling() {
        rec()->startRecording();
        return testsupport::waitUntil([this] { return state().roundRolling; }, 3000);
    }

    QImage shot() const { return screen->window()->grab().toImage(); }
    QPoint inWindow(QWidget* w, QPoint p) const { return w->mapTo(screen->window(), p); }

private Q_SLOTS:
    void init() {
        clock = 1'000'000;
        ss.begin();
    }
    void cleanup() {
        // The cameras finish while the screen and its controller still exist; ss.end() comes after
        // that. The test for null covers a test that never opened a screen.
        if (cameras) letCamerasFinish(cameras, screen ? rec() : nullptr);
        cameras = nullptr;
        // Round mode is kept by the application-wide state, so it would otherwise carry over into
        // the next test.
        AppState::instance().setRoundMode(false);
        ss.end();
        screen = nullptr;
    }

    void circleFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("diameter");
        // The rows fit a circle of 80 % of the width, at most 320: 300 gives 240, 400 gives
        // exactly 320, and 700 would give 560 but stays at 320.
        QTest::newRow("300") << 300 << 240.0;
        QTest::newRow("400") << 400 << 320.0;
        QTest::newRow("700") << 700 << 320.0;
    }
    void circleFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(double, diameter);
        QVERIFY(open(QSize(width, 760)));
        // Without this the window's minimum width could keep it from shrinking to the 300 of the
        // first row.
        screen->window()->setMinimumWidth(0);
        screen->window()->resize(width, 760);
        QTRY_COMPARE(screen->window()->width(), width);
        QVERIFY(startRolling());
        RoundRecorderView* view = screen->roundRecorder();
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->circleRect().width(), diameter);
        QCOMPARE(view->geometry(), screen->findChild<QWidget*>("roundRecorder")->geometry());
        // Centred, with 32.5 % of the free height above the column.
        QCOMPARE(view->circleRect().center().x(), view->width() / 2.0);
        QVERIFY(view->circleRect().top() > 8);
        QVERIFY(view->circleRect().top() < view->height() / 2.0);
    }

    void controlsWaitForTheCamera() {
        QVERIFY(open(QSize(420, 760)));
        // Set before the start, so the recording stops at the camera's initialization and the view
        // can be seen waiting.
        cameras->holdInit = true;
        rec()->startRecording();
        QTRY_VERIFY(screen->roundRecorder());
        RoundRecorderView* view = screen->roundRecorder();
        QCOMPARE(view->controlsOpacity(), 0.4);
        // The click and the double click below must do nothing while the controls are dimmed: the
        // light stays off and no flip is counted.
        QTest::mouseClick(view->lightButton(), Qt::LeftButton);
        QVERIFY(!state().torchOn);
        const QPoint centre = view->circleRect().center().toPoint();
        QTest::mouseDClick(view, Qt::LeftButton, {}, centre);
        QCOMPARE(state().camFlips, 0);
        cameras->holdInit = false;
        cameras->proceed();
        QTRY_VERIFY(state().roundRolling);
        QCOMPARE(view->controlsOpacity(), 1.0);
        // The same gesture at the same point as before the start, now with an effect. The flip
        // takes time, so its count is waited for.
        QTest::mouseDClick(view, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(state().camFlips, 1);
        QTest::mouseClick(view->lightButton(), Qt::LeftButton);
        QVERIFY(state().torchOn);
    }

    void lightTurnsTheWindowWhite() {
        QVERIFY(open(QSize(420, 760)));
        QVERIFY(startRolling());
        RoundRecorderView* view = screen->roundRecorder();
        QVERIFY(screen->roundTopShade());
        QWidget* composer = screen->bottomSlot();
        // Three spots outside the circle: the top of the screen, the corner of the view and the
        // left edge of the bottom slot. open() used the dark theme, so white there comes from the
        // light and not from the theme.
        const QPoint header = inWindow(screen, QPoint(screen->width() / 2, 10));
        const QPoint area = inWindow(view, QPoint(6, 6));
        const QPoint bottom = inWindow(composer, QPoint(4, composer->height() / 2));
        QImage before = shot();
        QVERIFY(!isWhite(before.pixel(header)));
        QVERIFY(!isWhite(before.pixel(area)));
        QTest::mouseClick(view->lightButton(), Qt::LeftButton);
        QVERIFY(state().torchOn);
        QVERIFY(whitePaint(composer));
        // A grab in the middle of the transition would catch colours between dark and white, so it
        // has to end first.
        QVERIFY(testsupport::transitionsDone(view));
        const QImage lit = shot();
        QVERIFY(isWhite(lit.pixel(header)));
        QVERIFY(isWhite(lit.pixel(area)));
        QVERIFY(isWhite(lit.pixel(bottom)));
        // The camera circle stays dark (the fake camera's red picture), the hint turns dark.
        const QPoint circle = inWindow(view, view->circleRect().center().toPoint());
        QVERIFY(!isWhite(lit.pixel(circle)));
        // The second click has to undo everything, the bottom slot's paint as well as the header.
        QTest::mouseClick(view->lightButton(), Qt::LeftButton);
        QVERIFY(!whitePaint(composer));
        QVERIFY(testsupport::transitionsDone(view));
        QVERIFY(!isWhite(shot().pixel(header)));
    }

    void pausedRingIsWhiteAndStill() {
        QVERIFY(open(QSize(420, 760)));
        QVERIFY(startRolling());
        // The upward drag locks the recording, and the hint then tells of the gestures for the
        // camera and the zoom.
        rec()->voiceDrag({0, -120});
        RoundRecorderView* view = screen->roundRecorder();
        QCOMPARE(view->hint(), QStringLiteral("Двойное нажатие — сменить камеру, щипок — зум"));
        clock += 15'000; // a quarter of the ring
        rec()->_clockTick();
        const QRectF c = view->circleRect();
        // The ring lies just outside the circle, and this aims at its stroke: at this width the
        // circle is 320 across, so the radius is 160 + 8 - 2.5 = 165.5.
        const double radius = c.width() / 2 + 8 - 2.5;
        // 45 degrees clockwise from the top, the middle of the quarter drawn after 15 seconds:
        // about 117 to the right of the centre and 117 above it.
        const QPoint onArc = inWindow(view, QPointF(c.center().x() + radius * std::sin(M_PI / 4),
                                                    c.center().y() - radius * std::cos(M_PI / 4))
                                                .toPoint());
        // The leftmost point of the ring, three quarters of the way round, which the arc has not
        // reached.
        const QPoint pastArc = inWindow(view, QPointF(c.center().x() - radius, c.center().y()).toPoint());
        QVERIFY(testsupport::transitionsDone(view));
        QColor recording = shot().pixelColor(onArc);
        QVERIFY2(recording.red() > 200 && recording.green() < 120, qPrintable(recording.name()));
        testsupport::await(rec()->_togglePause());
        QVERIFY(state().paused);
        // The clock goes on during the pause, yet the elapsed time must stay at 15,000 and not
        // become 30,000.
        clock += 15'000;
        rec()->_clockTick();
        QCOMPARE(state().elapsedMs, 15'000);
        QVERIFY(testsupport::transitionsDone(view));
        const QImage paused = shot();
        const QColor arc = paused.pixelColor(onArc);
        // White or grey has nearly equal red and blue, so a small difference between the two tells
        // the paused arc from a coloured one.
        QVERIFY2(arc.red() > 150 && qAbs(arc.red() - arc.blue()) < 40, qPrintable(arc.name()));
        // The arc has not grown to the left half.
        QVERIFY(paused.pixelColor(pastArc).red() < 150);
    }

    void zoomChip_data() {
        QTest::addColumn<double>("maxZoom");
        QTest::addColumn<bool>("shown");
        // A camera whose largest zoom is 1 has nothing to zoom, so no chip is shown.
        QTest::newRow("largest 1") << 1.0 << false;
        QTest::newRow("largest 8") << 8.0 << true;
    }
    // The shade's blur is made aside: the plain dark shade until it is there, and only the newest
    // backdrop's blur ever shows, also when the pool finishes the older ones later.
    void shadeBlursTheNewestBackdropAside() {
        RoundShade shade;
        const QImage red = filled(Qt::red);
        const QImage blue = filled(Qt::blue);
        QList<QImage> shown;
        // Keeps the picture at every change, so a red one that showed only for a moment is still
        // found by the loop below.
        connect(&shade, &RoundShade::looksChanged, this, [&] { shown << shade.blurred(); });
        {
            // Both backdrops are set while the pool is held, so neither blur can be ready when
            // blurred() is checked. Leaving the block lets them run.
            PoolHold hold;
            shade.setBackdrop(red);
            shade.setBackdrop(blue);
            QVERIFY(shade.blurred().isNull());
        }
        QTRY_VERIFY(!shade.blurred().isNull());
        // The newest blur may come back first. Waiting for the pool and then handling events gives
        // the older one its chance to show up wrongly before the checks.
        asidePool().waitForDone();
        QCoreApplication::processEvents();
        const QRgb middle = shade.blurred().pixel(160, 100);
        // Pure blue has no red in it, so any red in the middle would come from the older backdrop.
        // The bound of 100 leaves room for the shade's darkening.
        QVERIFY(qBlue(middle) > 100);
        QCOMPARE(qRed(middle), 0);
        QCOMPARE(shade.blurred().size(), blue.size());
        for (const QImage& image : std::as_const(shown))
            QVERIFY(image.isNull() || qRed(image.pixel(160, 100)) == 0);

        // No backdrop while a blur is on its way: the blur that comes back is dropped.
        {
            PoolHold hold;
            shade.setBackdrop(red);
            shade.setBackdrop(QImage());
        }
        // An empty result means something only after the red blur has finished and its answer has
        // been handled.
        asidePool().waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(shade.blurred().isNull());
    }

    void zoomChip() {
        QFETCH(double, maxZoom);
        QFETCH(bool, shown);
        QVERIFY(open(QSize(420, 760)));
        // Set before the start, so the camera already has this limit when the recording begins.
        cameras->zoomMax = maxZoom;
        QVERIFY(startRolling());
        RoundRecorderView* view = screen->roundRecorder();
        QCOMPARE(view->zoomChip()->isVisible(), shown);
        if (!shown) return;
        QTest::mouseClick(view->zoomChip(), Qt::LeftButton);
        QCOMPARE(state().zoom, 2.0);
        QCOMPARE(RoundRecorderView::zoomText(state().zoom), QStringLiteral("2.0×"));
        // Two gives one decimal and ten gives none.
        QCOMPARE(RoundRecorderView::zoomText(10), QStringLiteral("10×"));
        // Ctrl and the wheel pinch.
        QWheelEvent wheel(QPointF(view->circleRect().center()),
                          view->mapToGlobal(view->circleRect().center()), QPoint(), QPoint(0, 240),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
        // A wheel delta of 240 is two notches of 120, each a factor of 1.25: 2.0 becomes 3.125,
        // well below the largest zoom of 8.
        QCOMPARE(state().zoom, 2.0 * 1.25 * 1.25);
    }

    void overlayClosesWithTheRecording() {
        QVERIFY(open(QSize(420, 760)));
        QVERIFY(startRolling());
        // The guarded pointer turns null when the view is destroyed, so the wait below is for its
        // deletion and not just for its hiding.
        QPointer<RoundRecorderView> view = screen->roundRecorder();
        clock += 2000;
        // There was no drag to lock the recording, so the release ends it.
        rec()->voiceRelease();
        QTRY_VERIFY(!view);
        QVERIFY(!screen->roundTopShade());
    }

    void pictures_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void pictures() {
        QFETCH(bool, light);
        const QString tag = light ? QStringLiteral("light") : QStringLiteral("dark");
        QVERIFY(open(QSize(420, 760), light));
        // Holding the camera back gives time to save the picture of the starting state.
        cameras->holdInit = true;
        rec()->startRecording();
        QTRY_VERIFY(screen->roundRecorder());
        testsupport::stillFrame(screen);
        // Only the existence of each file is checked; what the picture shows is left to a person's
        // eye.
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("round_recorder_starting_") + tag)));
        cameras->holdInit = false;
        cameras->proceed();
        QTRY_VERIFY(state().roundRolling);
        clock += 21'000;
        rec()->_clockTick();
        testsupport::stillFrame(screen);
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("round_recorder_recording_") + tag)));
        // Locks the recording first, so the paused picture shows the locked controls.
        rec()->voiceDrag({0, -120});
        testsupport::await(rec()->_togglePause());
        testsupport::stillFrame(screen);
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("round_recorder_paused_") + tag)));
        // Resumed before the light goes on, so the last picture shows a running recording in
        // white.
        testsupport::await(rec()->_togglePause());
        rec()->_toggleTorch();
        testsupport::stillFrame(screen);
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("round_recorder_lit_") + tag)));
    }
};

QUORVANE_TEST(RoundRecorderViewTest)
#include "recorder_view_test.moc"
