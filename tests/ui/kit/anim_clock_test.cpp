/*
 * Checks the shared animation clock through its controllers, delayed calls and haptic pulses.
 * Manual mode is set before each case, so a case moves time on by a chosen number of milliseconds
 * and compares values and counts at once. The last case goes back to real time and waits for the
 * event loop to bring a tick.
 */
#include "test_registry.h"
#include "ui/anim_clock.h"
#include "ui/haptics.h"

#include <QSignalSpy>
#include <QTest>

// The shared animation clock, driven by hand.
class AnimClockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { AnimClock::instance().setManualForTests(true); }
    // The clock is one shared instance, so manual mode left on would carry over into whatever uses
    // it next.
    void cleanup() { AnimClock::instance().setManualForTests(false); }

    void repeatingWrapsAndHoldsWhenStopped() {
        AnimController c(1000);
        c.repeat();
        QCOMPARE(AnimClock::instance().running(), 1);
        // One full round of 1000 ms and a quarter of the next: 1.25 wraps to 0.25.
        AnimClock::instance().advanceForTests(1250);
        QCOMPARE(c.value(), 0.25);
        c.stop();
        QCOMPARE(AnimClock::instance().running(), 0);
        AnimClock::instance().advanceForTests(500);
        QCOMPARE(c.value(), 0.25);
        // Started again, it goes on from where it stood.
        c.repeat();
        AnimClock::instance().advanceForTests(500);
        QCOMPARE(c.value(), 0.75);
    }

    void forwardStopsAtOneOnce() {
        AnimController c(2400);
        QSignalSpy completed(&c, &AnimController::completed);
        c.forward();
        AnimClock::instance().advanceForTests(576);
        QCOMPARE(c.value(), 0.24);
        // Runs far past the 2400 ms length, so the value must clamp at 1 and the signal must not
        // repeat.
        AnimClock::instance().advanceForTests(5000);
        QCOMPARE(c.value(), 1.0);
        QCOMPARE(completed.count(), 1);
        QVERIFY(!c.isRunning());
        QCOMPARE(AnimClock::instance().running(), 0);
    }

    void aDestroyedControllerLetsTheTickerRest() {
        {
            AnimController c(6000);
            c.repeat();
            QCOMPARE(AnimClock::instance().running(), 1);
        }
        // No stop() was called: the destructor alone has to take the controller off the clock.
        QCOMPARE(AnimClock::instance().running(), 0);
    }

    void delayedCallsComeOnTimeUnlessTheirContextIsGone() {
        int calls = 0;
        auto* context = new QObject;
        AnimClock::instance().after(160, context, [&] { ++calls; });
        AnimClock::instance().after(160, &AnimClock::instance(), [&] { calls += 10; });
        AnimClock::instance().advanceForTests(150);
        QCOMPARE(calls, 0);
        delete context;
        AnimClock::instance().advanceForTests(20);
        // At 170 ms both calls are due. Exactly 10 means the second ran once and the first, whose
        // context was deleted, did not; 11 would mean both ran.
        QCOMPARE(calls, 10);
        QCOMPARE(AnimClock::instance().pendingCalls(), 0);
    }

    void aLaterPulseComesAfterItsDelay() {
        Haptics::instance().resetCounts();
        Haptics::later(Haptics::Kind::Heavy, 160);
        AnimClock::instance().advanceForTests(159, 1);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 0);
        AnimClock::instance().advanceForTests(1, 1);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 1);
    }

    void realTimeTicksOnlyWhileSomethingRuns() {
        AnimClock::instance().setManualForTests(false);
        QVERIFY(!AnimClock::instance().isTicking());
        AnimController c(1000);
        QSignalSpy changed(&c, &AnimController::changed);
        c.repeat();
        QTRY_VERIFY(changed.count() > 0);
        c.stop();
        QVERIFY(!AnimClock::instance().isTicking());
    }
};

QUORVANE_TEST(AnimClockTest)
#include "anim_clock_test.moc"
