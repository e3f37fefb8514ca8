/*
 * Drives the small window of a minimised call inside a real host widget: its first place, dragging
 * and snapping, the tap that opens the full view, resizing, and the change to video. Engine state
 * is written before Window builds the call layer; a later change made through A is followed by
 * A::notify so that the layer takes it up. The remembered offset is reached through the class and
 * is shared by the tests.
 */
#include "calls/mini_call.h"
#include "overlay_support.h"
#include "test_registry.h"

using namespace overlay;

class MiniCallTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        freshAppState(false);
        // Without this the place where one test dropped the window would be the starting place of
        // the next.
        MiniCall::rememberedOffset().reset();
    }

    void startsTopRightAndSnapsRightFromTheExactMiddle() {
        auto engine = bareEngine();
        setCall(*engine, CallPhase::active);
        A::minimized(*engine) = true;
        Window w(*engine, {420, 800});
        MiniCall* mini = w.layer->mini();
        QVERIFY(mini);
        QVERIFY(!mini->videoMode());
        QCOMPARE(mini->boxRect(), QRect(420 - 82 - 12, 70, 82, 104));

        // Dropped with its centre exactly on the middle (210): the right side wins.
        const QPoint grip = mini->boxRect().center();
        // Half of the 82 px width is 41, so the left edge has to reach 210 - 41 = 169. From the
        // start at 326 that is a move of -157.
        const int dx = (210 - 41) - mini->boxRect().left();
        Pointer mouse{&w.host};
        mouse.press(grip);
        mouse.move(grip + QPoint(dx / 2, 150));
        mouse.move(grip + QPoint(dx, 300));
        QVERIFY(mini->dragging());
        QCOMPARE(mini->boxRect().left() + 41, 210);
        mouse.release(grip + QPoint(dx, 300));
        // The side snap changes the horizontal place only: the top stays where it was dropped, 70
        // + 300 = 370.
        QCOMPARE(mini->boxRect().topLeft(), QPoint(420 - 82 - 12, 370));
        // A press that became a drag must not count as the tap that expands the call.
        QVERIFY(engine->minimized());

        // The next call's mini window appears where this one was left.
        A::phase(*engine) = CallPhase::idle;
        A::notify(*engine);
        QVERIFY(!w.layer->mini());
        setCall(*engine, CallPhase::connecting);
        A::minimized(*engine) = true;
        A::notify(*engine);
        QCOMPARE(w.layer->mini()->boxRect().topLeft(), QPoint(420 - 82 - 12, 370));
        QCOMPARE(w.layer->mini()->statusShown(), QStringLiteral("…"));
    }

    void droppedLeftOfTheMiddleItSnapsLeftAndATapExpands() {
        auto engine = bareEngine();
        setCall(*engine, CallPhase::outgoing);
        A::minimized(*engine) = true;
        Window w(*engine, {420, 800});
        MiniCall* mini = w.layer->mini();
        const QPoint grip = mini->boxRect().center();
        Pointer mouse{&w.host};
        mouse.press(grip);
        mouse.move(grip + QPoint(-100, 0));
        mouse.move(grip + QPoint(-200, 10));
        mouse.release(grip + QPoint(-200, 10));
        // The left edge went from 326 to 126, so the centre is at 167, left of the middle at 210.
        QCOMPARE(mini->boxRect().left(), 12);
        Pointer{&w.host}.click(mini->boxRect().center());
        QVERIFY(!engine->minimized());
        QCOMPARE(w.layer->formKey(), QStringLiteral("full"));
    }

    void aSmallerWindowDrawsItClampedAndKeepsTheOffset() {
        auto engine = bareEngine();
        setCall(*engine, CallPhase::active);
        A::minimized(*engine) = true;
        MiniCall::rememberedOffset() = QPointF(300, 650);
        Window w(*engine, {420, 800});
        QCOMPARE(w.layer->mini()->boxRect().topLeft(), QPoint(300, 650));
        w.host.resize(360, 600);
        // The limit leaves 6 px at the edges, not the 12 px of a snap: 300 becomes 272 and 650
        // becomes 490.
        QCOMPARE(w.layer->mini()->boxRect().topLeft(), QPoint(360 - 82 - 6, 600 - 104 - 6));
        QCOMPARE(*MiniCall::rememberedOffset(), QPointF(300, 650));
        w.host.resize(420, 800);
        QCOMPARE(w.layer->mini()->boxRect().topLeft(), QPoint(300, 650));
    }

    void theCameraTurningOnSwitchesToTheVideoBox() {
        auto engine = bareEngine();
        // Declared before the window, so the renderers are destroyed after the view that shows
        // them.
        Videos v;
        setCall(*engine, CallPhase::active);
        A::minimized(*engine) = true;
        Window w(*engine, {420, 800});
        MiniCall* mini = w.layer->mini();
        QCOMPARE(mini->boxRect().size(), QSize(82, 104));
        v.attach(*engine, true, false);
        A::notify(*engine);
        QVERIFY(mini->videoMode());
        // The wider box keeps the 12 px right margin, so its left edge moves from 326 to 296 while
        // the top stays at 70.
        QCOMPARE(mini->boxRect(), QRect(420 - 112 - 12, 70, 112, 168));
    }
};

QUORVANE_TEST(MiniCallTest)
#include "mini_call_test.moc"
