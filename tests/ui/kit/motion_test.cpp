/*
 * Checks the moving parts of the interface: fading entrances, shrinking pressables, pulsing
 * placeholders and the bobbing mascot, and also the drawn logo. The tests of moving parts call
 * setMotion() before they build their widgets; movement is expected when animations are on and
 * energy saving is off, except for the placeholders, which pulse regardless. States due at once
 * are checked right after show() or a mouse event, running animations are polled, and
 * testsupport::settle() gives unwanted movement time to appear before a test says there was none.
 */
#include "core/app_state.h"
#include "kit_fixtures.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/loop_gate.h"
#include "ui/mascot.h"
#include "ui/motion.h"
#include "ui/states.h"
#include "ui_fixtures.h"

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace kit;

namespace {

// Counts the paints a widget receives.
struct PaintCount : QObject {
    // Counting starts here, so a test builds it after the paints caused by showing are done.
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        // Lets the event through, so the widget still paints as usual.
        return false;
    }
    int count = 0;
};

// A bright block that shows clearly on the page.
QWidget* content() {
    // Has no parent yet; whoever calls this must hand it to an owner.
    auto* block = new QWidget;
    block->setFixedSize(120, 50);
    // A plain child widget paints no background by itself, so without this the palette colour
    // would not appear.
    block->setAutoFillBackground(true);
    QPalette palette = block->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0x9E, 0x0B));
    block->setPalette(palette);
    return block;
}

// The timer an entrance waits on before it starts; none before its first show.
QTimer* delayTimer(FadeSlideIn* entrance) {
    // Looks at direct children only, so a timer somewhere inside the wrapped content is not taken
    // for the entrance's own.
    return entrance->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

// The bright block as a pressable on the page, shown.
Pressable* showPressable(Page& page, std::function<void()> onTap, double pressScale) {
    // The page is the parent and outlives the returned pointer's use. No layout is involved, so
    // the geometry is set by hand to the size of the block.
    auto* pressable = new Pressable(content(), std::move(onTap), pressScale, &page);
    pressable->setGeometry(10, 10, 120, 50);
    page.show();
    return pressable;
}

} // namespace

class MotionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every case, data rows included, so that no setting carries over. The dark theme
    // fixes the colours the pixel checks compare with.
    void init() {
        testsupport::resetStores();
        AppState::resetForTests();
        useTheme(Brightness::Dark);
    }

    void fadeSlideInRunsOnceFromBelow() {
        setMotion(true, false);
        Page page;
        auto* box = new QVBoxLayout(&page);
        auto* entrance = new FadeSlideIn(content(), 0, 12);
        box->addWidget(entrance);
        // Invisible even before the first show, so the content cannot flash up before it fades in.
        QCOMPARE(entrance->opacity(), 0.0);
        page.show();
        // With a delay of 0 it starts within show() itself, without a turn of the event loop.
        QVERIFY(entrance->started());
        // Catches the entrance on its way, where a value strictly between 0 and 1 shows that it
        // moves gradually and does not jump to the end.
        QTRY_VERIFY(entrance->value() > 0 && entrance->value() < 1);
        QVERIFY(entrance->shift() > 0); // still below its place
        QTRY_VERIFY(entrance->finished());
        QCOMPARE(entrance->opacity(), 1.0);
        QCOMPARE(entrance->shift(), 0.0);
    }

    void fadeSlideInWaitsHalfItsDelay() {
        setMotion(true, false);
        Page page;
        auto* box = new QVBoxLayout(&page);
        auto* one = new FadeSlideIn(content(), 1, 12);
        // A long wait: a short one can pass within one slow turn of a busy machine.
        auto* thousand = new FadeSlideIn(content(), 1000, -8);
        box->addWidget(one);
        box->addWidget(thousand);
        page.show();
        // A delay of 1 halves to a 0 ms timer: not at once, but on the next turn of the loop.
        QVERIFY(!one->started());
        QVERIFY(!thousand->started());
        // Looked up before the event loop runs again, so the wait cannot have passed yet.
        QTimer* wait = delayTimer(thousand);
        QVERIFY(wait && wait->isActive());
        // Half of the 1000 asked for.
        QCOMPARE(wait->interval(), 500);
        QTRY_VERIFY(one->started());
        QTRY_VERIFY(thousand->started());
    }

    void fadeSlideInTakenAwayDuringItsWaitNeverStarts() {
        setMotion(true, false);
        Page page;
        auto* box = new QVBoxLayout(&page);
        auto* entrance = new FadeSlideIn(content(), 120, 12);
        box->addWidget(entrance);
        page.show();
        entrance->hide();
        // Showing created the timer, and hiding stops it without removing it, so it can still be
        // found.
        QTimer* wait = delayTimer(entrance);
        QVERIFY(wait);
        QVERIFY(!wait->isActive());
        // Even a tick that was already on its way finds it hidden.
        QMetaObject::invokeMethod(wait, "timeout");
        // Time for a start that was queued and not made directly; none may follow.
        testsupport::settle();
        QVERIFY(!entrance->started());
    }

    void fadeSlideInStandsStillWithoutMotion_data() {
        // Either setting is enough by itself to keep the entrance still.
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::newRow("animations off") << false << false;
        QTest::newRow("energy saving") << true << true;
    }
    void fadeSlideInStandsStillWithoutMotion() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        setMotion(animations, energySaving);
        Page page;
        auto* box = new QVBoxLayout(&page);
        auto* entrance = new FadeSlideIn(content(), 60, 12);
        box->addWidget(entrance);
        page.show();
        // Full opacity and in place from the first frame.
        QCOMPARE(entrance->opacity(), 1.0);
        QCOMPARE(entrance->shift(), 0.0);
        // A disabled effect is bypassed when painting, so the content is drawn directly.
        QVERIFY(!entrance->graphicsEffect()->isEnabled());
        const QImage frame = page.grab().toImage();
        // The block covers 120 x 50 = 6000 pixels, so 50 is a low bar that a transparent block
        // would still miss.
        QVERIFY(pixelsUnlike(frame, Theme::current().background) > 50);
    }

    // Settled before it shows, while it waits or while it moves: in place and opaque at once, and showing
    // again starts nothing.
    void fadeSlideInSettles_data() {
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("afterStart");
        QTest::newRow("before it shows") << 0 << false;
        QTest::newRow("while it waits") << 1000 << true;
        QTest::newRow("while it moves") << 0 << true;
    }
    void fadeSlideInSettles() {
        QFETCH(int, delay);
        QFETCH(bool, afterStart);
        setMotion(true, false);
        Page page;
        auto* box = new QVBoxLayout(&page);
        auto* entrance = new FadeSlideIn(content(), delay, 12);
        box->addWidget(entrance);
        // Without this the entrance is settled before it was ever shown, and the show() further
        // down is its first. In the other cases that show() changes nothing.
        if (afterStart) page.show();
        entrance->settle();
        page.show();
        QVERIFY(entrance->finished());
        QCOMPARE(entrance->opacity(), 1.0);
        QCOMPARE(entrance->shift(), 0.0);
        QVERIFY(!entrance->graphicsEffect()->isEnabled());
        // Hiding and showing would trigger a fresh entrance if the settled state were not
        // remembered.
        entrance->hide();
        entrance->show();
        // Shown again, it neither waits nor runs again.
        QVERIFY(testsupport::noTimerRuns(entrance));
        QVERIFY(testsupport::noAnimationRuns(entrance));
        testsupport::settle();
        QVERIFY(entrance->finished());
    }

    void pressableShrinksWhilePressed() {
        setMotion(true, false);
        // Declared before the page, so the reference held by the tap action stays valid until the
        // pressable is gone.
        int taps = 0;
        Page page;
        auto* pressable = showPressable(
            page, [&taps] { ++taps; }, 0.96);
        QTest::mousePress(pressable, Qt::LeftButton);
        QVERIFY(pressable->isPressed());
        // The scale is animated, so it is polled until it arrives at the pressed value.
        QTRY_COMPARE(pressable->visualScale(), 0.96);
        QTest::mouseRelease(pressable, Qt::LeftButton);
        // The tap counts as soon as the button is released, without waiting for the pressable to
        // grow back.
        QCOMPARE(taps, 1);
        QTRY_COMPARE(pressable->visualScale(), 1.0);
    }

    void pressableThatDoesNotShrinkStaysStill() {
        setMotion(true, false);
        int taps = 0;
        Page page;
        auto* pressable = showPressable(
            page, [&taps] { ++taps; }, 1.0);
        // Connected before the press, so even a single change of scale would be recorded.
        QSignalSpy scale(pressable, &Pressable::visualScaleChanged);
        QTest::mousePress(pressable, Qt::LeftButton);
        QVERIFY(pressable->isPressed());
        QVERIFY(testsupport::noAnimationRuns(pressable));
        // The button stays down meanwhile, which gives a late animation the chance to start.
        testsupport::settle();
        QTest::mouseRelease(pressable, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QCOMPARE(scale.count(), 0); // no frames of a scale that stays 1
        QVERIFY(!pressable->graphicsEffect());
    }

    // Animations are on here, so it is energy saving alone that stops the shrinking; the tap must
    // work all the same.
    void pressableWithEnergySavingTapsWithoutShrinking() {
        setMotion(true, true);
        int taps = 0;
        Page page;
        auto* pressable = showPressable(
            page, [&taps] { ++taps; }, 0.9);
        QTest::mousePress(pressable, Qt::LeftButton);
        QVERIFY(pressable->isPressed());
        QVERIFY(testsupport::noAnimationRuns(pressable));
        testsupport::settle();
        QCOMPARE(pressable->visualScale(), 1.0);
        QTest::mouseRelease(pressable, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QCOMPARE(pressable->visualScale(), 1.0);
        // An effect may exist here as long as it is off, while a pressable with a scale of 1 must
        // not have one at all.
        QVERIFY(!pressable->graphicsEffect() || !pressable->graphicsEffect()->isEnabled());
    }

    void pressableWithoutTapStillLongPresses() {
        setMotion(true, false);
        int longPresses = 0;
        Page page;
        // The empty function means there is no tap action; such a pressable does not go into its
        // pressed state or shrink.
        auto* pressable = showPressable(page, {}, 0.96);
        pressable->setLongPressAction([&longPresses] { ++longPresses; });
        QTest::mousePress(pressable, Qt::LeftButton);
        QVERIFY(!pressable->isPressed());
        // The polling runs the event loop with the button still down, which is what lets the long
        // press come due.
        QTRY_COMPARE(longPresses, 1);
        QTest::mouseRelease(pressable, Qt::LeftButton);
        QCOMPARE(pressable->visualScale(), 1.0);
    }

    void pressableLeftBeforeReleaseDoesNotTap() {
        setMotion(true, false);
        int taps = 0;
        Page page;
        auto* pressable = showPressable(
            page, [&taps] { ++taps; }, 0.96);
        QTest::mousePress(pressable, Qt::LeftButton, {}, QPoint(20, 20));
        // The pressable is 120 px wide, so x = 300 is well outside. Leaving ends the pressed state
        // at once, and the release out there must not count as a tap.
        QTest::mouseMove(pressable, QPoint(300, 20));
        QVERIFY(!pressable->isPressed());
        QTest::mouseRelease(pressable, Qt::LeftButton, {}, QPoint(300, 20));
        QCOMPARE(taps, 0);
    }

    void placeholdersPulseWhateverTheMotionSettings() {
        // Animations off and energy saving on, the setting that keeps entrances still.
        setMotion(false, true);
        Page page;
        auto* block = new Shimmer(120, 14, 8, &page);
        auto* rows = new ListSkeleton(2, &page);
        page.show();
        QVERIFY(block->running());
        QVERIFY(rows->running());
        const double first = block->value();
        // Waits for a clear change from the first reading, since running() alone would not prove
        // that the value moves.
        QTRY_VERIFY(std::abs(block->value() - first) > 0.05);
        // The pulse goes between 10 and 20 percent opacity: 0.10 * 255 = 25.5 rounds to 26, and
        // 0.20 * 255 is 51.
        QCOMPARE(Shimmer::colorAt(0).alpha(), qRound(0.10 * 255));
        QCOMPARE(Shimmer::colorAt(1).alpha(), qRound(0.20 * 255));
        // rgb() leaves the alpha out, so this compares the base colour alone.
        QCOMPARE(Shimmer::colorAt(0).rgb(), subtleText().rgb());
        page.hide();
        QVERIFY(!block->running());
        QVERIFY(!rows->running());
    }

    void mascotDecodeWidth_data() {
        // The width is size times ratio, held between 64 and 560: 176 * 4 = 704 comes down to 560,
        // 40 goes up to 64, and 150 * 1.5 = 225 passes unchanged.
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("width");
        QTest::newRow("176 at 1") << 176.0 << 1.0 << 176;
        QTest::newRow("176 at 4") << 176.0 << 4.0 << 560;
        QTest::newRow("40 at 1") << 40.0 << 1.0 << 64;
        QTest::newRow("150 at 1.5") << 150.0 << 1.5 << 225;
    }
    void mascotDecodeWidth() {
        QFETCH(double, size);
        QFETCH(double, ratio);
        QFETCH(int, width);
        QCOMPARE(MascotArt::decodeWidth(size, ratio), width);
    }

    void mascotBobsOnlyWithMotion() {
        setMotion(true, false);
        Page page;
        auto* art = new MascotArt("empty_chat", 176, &page);
        page.resize(200, 200);
        page.show();
        // The bob runs only in an active window, so being shown is not enough.
        QVERIFY(testsupport::waitActive(&page));
        QVERIFY(art->hasPicture());
        // 176 * 1, which expects a screen with a pixel ratio of 1.
        QCOMPARE(art->decodedWidth(), 176);
        QVERIFY(art->animating());
        QTRY_VERIFY(art->value() > 0.01);
        page.hide(); // rests while hidden, goes on when shown again
        QVERIFY(!art->animating());
        page.show();
        page.activateWindow();
        QTRY_VERIFY(art->animating());

        setMotion(true, true);
        // Created after the switch to energy saving, so it starts out under the new setting.
        auto* still = new MascotArt("empty_chat", 176, &page);
        // The page is already visible, and a child added to a visible parent stays hidden until it
        // is shown.
        still->show();
        QVERIFY(!still->animating());
        QCOMPARE(still->value(), 0.0);
        // At rest the shadow is 0.55 of the size; over a cycle it narrows to 0.50 and widens to 0.60.
        QCOMPARE(MascotArt::shadowWidthAt(176, 0), 0.55 * 176);
        QCOMPARE(MascotArt::shadowWidthAt(176, 0.25), 0.50 * 176);
        QCOMPARE(MascotArt::shadowWidthAt(176, 0.75), 0.60 * 176);
        // A quarter of the cycle is the far point of the bob, 5 px from rest, where the shadow is
        // also at its narrowest.
        QCOMPARE(MascotArt::shiftAt(0.25), 5.0);
    }

    void mascotRepaintsOnlyWhenItHasMoved() {
        setMotion(true, false);
        Page page;
        auto* art = new MascotArt("empty_chat", 176, &page);
        page.resize(200, 200);
        page.show();
        QVERIFY(testsupport::waitActive(&page));
        // The bob is a child of the mascot and its gate a child of the bob; the test depends on
        // this nesting to reach both.
        auto* bobbing = art->findChild<QVariantAnimation*>();
        QVERIFY(bobbing);
        LoopGate* gate = bobbing->findChild<LoopGate*>();
        QVERIFY(gate && gate->isOpen());
        gate->setWanted(false); // stepped by hand below, a frame at a time
        // Works off the paints still pending from the show, so that the counter begins at zero.
        QCoreApplication::processEvents();
        PaintCount paints(art);
        constexpr int kFrameMs = 16;
        // Repaint requests within one turn of the event loop merge into one paint, so the events
        // are processed after every step. Over a cycle the mascot goes 5 px one way, back, 5 px
        // the other way and back: 20 px, and so about 20 paints.
        for (int ms = 0; ms <= MascotArt::kPeriodMs; ms += kFrameMs) {
            bobbing->setCurrentTime(ms);
            QCoreApplication::processEvents();
        }
        // 200 frames of a bob 5 px up and down: one paint per pixel moved, about 20.
        QVERIFY2(paints.count >= 15 && paints.count <= 23, qPrintable(QString::number(paints.count)));
    }

    void unknownMascotLeavesAnEmptyBox() {
        Page page;
        auto* art = new MascotArt("no_such_picture", 120, &page);
        page.show();
        QVERIFY(!art->hasPicture());
        // The box keeps its size without a picture: as wide as asked for and 10 px taller.
        QCOMPARE(art->size(), QSize(120, 130));
    }

    void logoIsAnOpenRingFacingRight() {
        Page page;
        auto* logo = new AppLogo(116, QColor(0x3B, 0x82, 0xF6), false, &page);
        page.resize(140, 140);
        page.show();
        const QImage image = logo->grab().toImage();
        // The centre is 116 / 2 = 58 and the radius qRound(23.2) = 23, so the points tested lie at
        // 35 and 81. They are read as image pixels, which match widget pixels at a pixel ratio of
        // 1.
        const int c = 58, r = qRound(0.2 * 116);
        auto isWhite = [&image](int x, int y) {
            // The limit of 240 accepts slightly tinted pixels from smoothed edges, while the blue
            // of the logo fails on red.
            const QColor px = image.pixelColor(x, y);
            return px.red() > 240 && px.green() > 240 && px.blue() > 240;
        };
        QVERIFY(isWhite(c - r, c));  // left
        QVERIFY(isWhite(c, c - r));  // top
        QVERIFY(isWhite(c, c + r));  // bottom
        QVERIFY(!isWhite(c + r, c)); // the gap on the right
        QVERIFY(!isWhite(c, c));     // an open ring, not a disc
    }
};

QUORVANE_TEST(MotionTest)
#include "motion_test.moc"
