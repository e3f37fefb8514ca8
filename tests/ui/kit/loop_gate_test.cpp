/*
 * Checks that a looping animation tied to a widget moves only while that widget is visible in the
 * active window, rests otherwise and then goes on from where it stopped. Each test builds a Scene,
 * ties a loop or a bare LoopGate to its decoration before showing it, then takes the sight or the
 * activation away and gives it back. Changes of active window arrive through the event loop, so
 * most of their effects are awaited with the QTRY macros.
 */
#include "kit_fixtures.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/loop_gate.h"

#include <QTest>
#include <QVariantAnimation>
#include <memory>

using namespace kit;

namespace {

// Returned unstarted and owned by the given object. With a loop count of -1 it never ends by
// itself, so if it stands still, something stopped it.
QVariantAnimation* endlessLoop(QObject* owner) {
    auto* loop = new QVariantAnimation(owner);
    loop->setStartValue(0.0);
    loop->setEndValue(1.0);
    loop->setDuration(1000);
    loop->setLoopCount(-1);
    return loop;
}

// False for a paused loop as well as a stopped one; tests that need to tell them apart compare the
// state itself.
bool running(const QAbstractAnimation* animation) {
    return animation->state() == QAbstractAnimation::Running;
}

// A window with a decoration inside, shown and active.
struct Scene {
    // Must stay declared before decoration, whose initialiser uses it as parent. The window
    // deletes the decoration, so that one is a plain pointer.
    std::unique_ptr<Page> window = std::make_unique<Page>();
    QWidget* decoration = new QWidget(window.get());
    std::unique_ptr<Page> other; // another window of the desktop

    bool show() {
        window->resize(200, 200);
        decoration->setGeometry(10, 10, 50, 50);
        window->show();
        window->activateWindow();
        return testsupport::waitActive(window.get());
    }
    // Does not wait for the activation, so callers have to poll for its effect. The member keeps
    // the new window alive after this function returns.
    void activateOther() {
        other = std::make_unique<Page>();
        other->resize(100, 100);
        other->show();
        other->activateWindow();
    }
};

} // namespace

class LoopGateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pausesOutOfSightAndGoesOnWhereItWas_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("decoration hidden") << QStringLiteral("hide");
        QTest::newRow("window hidden") << QStringLiteral("hideWindow");
        QTest::newRow("window minimised") << QStringLiteral("minimise");
        QTest::newRow("another window active") << QStringLiteral("other");
    }
    // The string picks both the way out of sight and the way back.
    void pausesOutOfSightAndGoesOnWhereItWas() {
        QFETCH(QString, how);
        Scene scene;
        QAbstractAnimation* loop = endlessLoop(scene.decoration);
        runWhileSeen(scene.decoration, loop);
        QVERIFY(!running(loop)); // nothing runs before it can be seen
        QVERIFY(scene.show());
        QVERIFY(running(loop));

        if (how == "hide")
            scene.decoration->hide();
        else if (how == "hideWindow")
            scene.window->hide();
        else if (how == "minimise")
            scene.window->showMinimized();
        else
            scene.activateOther();
        QTRY_COMPARE(loop->state(), QAbstractAnimation::Paused);
        // currentTime() adds up over all loops and does not drop to 0 every 1000 ms, so the
        // comparison after resuming holds across a loop's end.
        const int stoppedAt = loop->currentTime();

        // Here the window stayed active and showing the decoration is enough. In the other cases
        // the window itself must come back and be active again, with the other window, if there is
        // one, out of the way first.
        if (how == "hide") {
            scene.decoration->show();
        } else {
            if (scene.other) scene.other->hide();
            scene.window->showNormal();
            scene.window->activateWindow();
            QVERIFY(testsupport::waitActive(scene.window.get()));
        }
        QTRY_VERIFY(running(loop));
        QVERIFY(loop->currentTime() >= stoppedAt); // resumed, not started over
    }

    void pacedLoopStepsByHandOnlyWhileSeen() {
        Scene scene;
        QAbstractAnimation* loop = endlessLoop(scene.decoration);
        // With an interval the gate moves the loop's time itself: the time advances although the
        // state is never Running.
        LoopGate* gate = runWhileSeen(scene.decoration, loop, 40);
        QVERIFY(scene.show());
        QVERIFY(gate->isOpen());
        QTRY_VERIFY(loop->currentTime() > 0);
        QVERIFY(!running(loop)); // no screen-rate ticks: the gate steps it
        scene.activateOther();
        QTRY_VERIFY(!gate->isOpen());
        const int restedAt = loop->currentTime();
        // Neither the pacer nor the animation's own ticks run: nothing is left to move it.
        QVERIFY(testsupport::noTimerRuns(gate));
        QVERIFY(!running(loop));
        // Gives a leftover step the chance to happen before the time is compared.
        testsupport::settle();
        QCOMPARE(loop->currentTime(), restedAt);
        scene.window->activateWindow();
        QVERIFY(testsupport::waitActive(scene.window.get()));
        QTRY_VERIFY(loop->currentTime() != restedAt);
    }

    void runsOnlyWhileWantedAndTellsItsOwner() {
        QList<bool> changes; // outlives the gate, which goes with the scene
        Scene scene;
        auto* gate = new LoopGate(scene.decoration, [&changes](bool seen) { changes << seen; });
        // Taken back before the window shows, so being seen alone must neither open the gate nor
        // call the owner.
        gate->setWanted(false);
        QVERIFY(scene.show());
        QVERIFY(!gate->isOpen());
        QVERIFY(changes.isEmpty());
        gate->setWanted(true);
        QVERIFY(gate->isOpen());
        scene.activateOther();
        QTRY_VERIFY(!gate->isOpen());
        // One call for the opening and one for the closing: the closed state at the start is not
        // reported, and nothing is reported twice.
        QCOMPARE(changes, (QList<bool>{true, false}));
    }

    void followsItsWidgetIntoAnotherWindow() {
        Scene scene;
        QAbstractAnimation* loop = endlessLoop(scene.decoration);
        runWhileSeen(scene.decoration, loop);
        QVERIFY(scene.show());
        QVERIFY(running(loop));
        // Declared after scene and so destroyed first. It takes the decoration with it, which is
        // its child by then and no longer the first window's.
        Page second;
        second.resize(120, 120);
        scene.decoration->setParent(&second);
        // setParent() hides a widget, so it has to be shown again explicitly.
        scene.decoration->show();
        QVERIFY(!running(loop)); // its new window is not shown yet
        second.show();
        second.activateWindow();
        QVERIFY(testsupport::waitActive(&second));
        QTRY_VERIFY(running(loop));
        // Activates the window the decoration came from. A gate still watching that one would keep
        // the loop running; it must pause, as the decoration now lives in the second.
        scene.window->activateWindow();
        QVERIFY(testsupport::waitActive(scene.window.get()));
        QTRY_COMPARE(loop->state(), QAbstractAnimation::Paused);
    }
};

QUORVANE_TEST(LoopGateTest)
#include "loop_gate_test.moc"
