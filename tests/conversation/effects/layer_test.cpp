/*
 * Checks the overlay that plays a message's effect: when one is made, where it sits, how long it
 * lives and which chat messages start it. playEffect puts a layer on the navigator around the
 * given widget, the tests find it by searching the window, and the haptics count is a second sign
 * that a play began. Timed tests create AnimationTime once the window is open, wait for ready() in
 * real time, then move the animation clock by hand until the layer is gone. Session, motion
 * settings and haptics count are set afresh before each test.
 */
#include "../screen/screen_fixture.h"
#include "effects_demo.h"
#include "media/effect_layer.h"
#include "media/effect_painter.h"
#include "media/message_media.h"
#include "test_registry.h"
#include "ui/desktop_pane.h"
#include "ui/haptics.h"
#include "ui_fixtures.h"

#include <QAbstractAnimation>
#include <QPushButton>

using namespace screentest;

namespace {

QList<media::EffectLayer*> layersIn(QWidget* root) {
    return root ? root->findChildren<media::EffectLayer*>() : QList<media::EffectLayer*>{};
}

// The time line of Qt's animations (an effect's clock among them), moved only by the test while it lives.
class AnimationTime : public QAnimationDriver {
public:
    AnimationTime() {
        install();
        // Real time that passed before this point is spent now, before anything the test watches runs.
        if (isRunning()) advanceAnimation();
    }
    ~AnimationTime() override { uninstall(); }
    AnimationTime(const AnimationTime&) = delete;
    AnimationTime& operator=(const AnimationTime&) = delete;

    // Qt reads the time line from here on each advance, so running animations stand still until
    // moveBy raises the value, however long a test waits.
    qint64 elapsed() const override { return m_now; }

    // Moves the time on by `ms` in frames of at most `frameMs`, letting each frame run and paint.
    void moveBy(int ms, int frameMs = 16) {
        testsupport::settle(); // animations started meanwhile join the time line first
        for (int left = ms; left > 0;) {
            // The last frame is cut short so that the sum is exact: 300 ms runs as 18 frames of 16
            // ms and one of 12.
            const int step = std::min(frameMs, left);
            // The time must go up before advanceAnimation, which passes the current elapsed() on
            // to the animations.
            m_now += step;
            left -= step;
            if (isRunning()) advanceAnimation();
            testsupport::settle();
        }
    }

protected:
    // Each start of the driver is a new time line: the animation system keeps its own offset.
    void start() override {
        m_now = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_now = 0;
};

int mediumHaptics() {
    return Haptics::instance().count(Haptics::Kind::Medium);
}

// A plain page with a button, on the window's navigator.
struct ButtonPage {
    QWidget* page = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;

    QWidget* make() {
        page = new QWidget;
        button = new QPushButton(QStringLiteral("Нажми"), page);
        button->setGeometry(40, 120, 200, 60);
        // The slot writes into this struct, so the struct has to stay in place and outlive the
        // last click on the page. The connection ends with the page.
        QObject::connect(button, &QPushButton::clicked, page, [this] { ++clicks; });
        return page;
    }
};

} // namespace

class EffectLayerTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() {
        ss.begin();
        setMotion(true, false);
        // Comes last, so that haptics from starting the session would not be counted.
        Haptics::instance().resetCounts();
    }
    void cleanup() { ss.end(); }

    void unknownIdsPlayNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("other case") << "Confetti";
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "boom";
    }
    void unknownIdsPlayNothing() {
        QFETCH(QString, id);
        ButtonPage bp;
        QVERIFY(ss.w.open(bp.make(), QSize(500, 700)));
        media::playEffect(bp.page, id);
        media::playEffect(bp.page, std::nullopt);
        QCOMPARE(layersIn(ss.w.window.get()).size(), 0);
        QCOMPARE(Haptics::instance().total(), 0);
    }

    void noLayerWithoutMotionOrNavigator_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::newRow("animations off") << false << false;
        // Animations are allowed here but energy saving overrules them: either setting alone is
        // enough to stop a play, its haptic included.
        QTest::newRow("energy saving") << true << true;
    }
    void noLayerWithoutMotionOrNavigator() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        ButtonPage bp;
        QVERIFY(ss.w.open(bp.make(), QSize(500, 700)));
        setMotion(animations, energySaving);
        media::playEffect(bp.page, "confetti");
        QCOMPARE(layersIn(ss.w.window.get()).size(), 0);
        QCOMPARE(Haptics::instance().total(), 0);
        // A widget outside any navigator has nowhere to play.
        setMotion(true, false);
        QWidget loose;
        media::playEffect(&loose, "confetti");
        QCOMPARE(layersIn(&loose).size(), 0);
        QCOMPARE(Haptics::instance().total(), 0);
    }

    void layerLetsClicksThroughAndEndsOnTime() {
        ButtonPage bp;
        QVERIFY(ss.w.open(bp.make(), QSize(500, 700)));
        AnimationTime time;
        media::playEffect(bp.page, "lightning");
        const QList<media::EffectLayer*> layers = layersIn(ss.w.window.get());
        QCOMPARE(layers.size(), 1);
        // Turns null when the layer is deleted, which is how the tests see the end of an effect; a
        // plain pointer would dangle.
        QPointer<media::EffectLayer> layer = layers.first();
        QCOMPARE(mediumHaptics(), 1);
        QVERIFY(layer->isVisible());
        QVERIFY(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(layer->parentWidget(), ss.w.nav());
        QCOMPARE(layer->size(), ss.w.window->size());
        QCOMPARE(layer->durationMs(), 2600);
        // Its frames start once their pictures are made, and then make none themselves.
        const int madeInFrames = media::picturesMadeInFrames();
        // Waits in real time for the pictures while the animation clock stands still, so slow
        // drawing uses up none of the 2600 ms.
        QTRY_VERIFY(layer->ready());
        QVERIFY(layer->pictures().fits(QSizeF(layer->size()), layer->devicePixelRatioF()));

        const QPoint onButton = bp.button->mapTo(ss.w.window.get(), bp.button->rect().center());
        // The click goes to the native window, not to the button, so Qt itself has to pick the
        // widget under the point. Sent straight to the button, it would arrive even if the layer
        // swallowed clicks.
        QTest::mouseClick(ss.w.window->windowHandle(), Qt::LeftButton, {}, onButton);
        QTRY_COMPARE(bp.clicks, 1);

        // Its clock runs from its first frame: there until the last millisecond, gone after it.
        time.moveBy(layer->durationMs() - 16);
        QVERIFY(layer);
        // 2584 ms have run so far; these 32 make 2616, just past the end at 2600.
        time.moveBy(32);
        QTRY_VERIFY(!layer);
        QCOMPARE(media::picturesMadeInFrames(), madeInFrames);
    }

    void twoPlaysOverlapAndBothEnd() {
        ButtonPage bp;
        QVERIFY(ss.w.open(bp.make(), QSize(500, 700)));
        AnimationTime time;
        media::playEffect(bp.page, "lightning");
        QPointer<media::EffectLayer> earlier = layersIn(ss.w.window.get()).value(0);
        QVERIFY(earlier);
        QTRY_VERIFY(earlier->ready());
        time.moveBy(300);
        media::playEffect(bp.page, "lightning");
        const QList<media::EffectLayer*> layers = layersIn(ss.w.window.get());
        QCOMPARE(layers.size(), 2);
        QCOMPARE(mediumHaptics(), 2);
        QPointer<media::EffectLayer> later = layers.at(0) == earlier ? layers.at(1) : layers.at(0);
        // Children are stacked in list order: the later one is drawn above the earlier.
        const QObjectList order = ss.w.nav()->children();
        QVERIFY(order.indexOf(later) > order.indexOf(earlier));
        QCOMPARE(order.last(), later.data());
        QTRY_VERIFY(later->ready());
        // Brings the earlier layer to 2600 ms and the later one, begun 300 ms after it, to 2300.
        // The last 300 below finish that one too.
        time.moveBy(earlier->durationMs() - 300);
        QTRY_VERIFY(!earlier);
        QVERIFY(later);
        time.moveBy(300);
        QTRY_VERIFY(!later);
    }

    void resizeMakesNewParticlesAndStillEnds() {
        ButtonPage bp;
        QVERIFY(ss.w.open(bp.make(), QSize(500, 700)));
        AnimationTime time;
        media::playEffect(bp.page, "lightning");
        QPointer<media::EffectLayer> layer = layersIn(ss.w.window.get()).first();
        const QList<media::Particle> before = layer->particles();
        QCOMPARE(layer->builds(), 1);
        QTRY_VERIFY(layer->ready());
        time.moveBy(500);
        ss.w.resize(900, 640);
        // Waits because the resize reaches the layer through events. Two builds mean the one at
        // the start and a single one for the new size.
        QTRY_COMPARE(layer->builds(), 2);
        QCOMPARE(layer->size(), QSize(900, 640));
        QVERIFY(layer->particles().first().x != before.first().x);
        // The new particles come with pictures made for the new size.
        QVERIFY(layer->pictures().fits(QSizeF(900, 640), layer->devicePixelRatioF()));
        // The clock ran on through the resize: the effect still ends 2.6 s after it began.
        time.moveBy(layer->durationMs() - 500 - 16);
        QVERIFY(layer);
        // 500 and 2084 ms make 2584, so these 32 go past 2600. Had the resize restarted the clock,
        // the layer would still be there.
        time.moveBy(32);
        QTRY_VERIFY(!layer);
    }

    void closingThePageDoesNotStopIt() {
        ButtonPage bp;
        QVERIFY(ss.w.open(bp.make(), QSize(500, 700)));
        auto* second = new QWidget;
        ss.w.nav()->push(second, {}, RouteOptions{.transition = QStringLiteral("none")});
        QTRY_COMPARE(ss.w.nav()->top(), second);
        AnimationTime time;
        // Plays from a page that is about to be closed. The layer hangs on the navigator, not on
        // the page, so it isn't deleted along with it.
        media::playEffect(second, "lightning");
        QPointer<media::EffectLayer> layer = layersIn(ss.w.window.get()).first();
        QTRY_VERIFY(layer->ready());
        time.moveBy(300);
        const QPointer<QWidget> page = second;
        ss.w.nav()->pop();
        // Makes sure the page is really deleted, not just hidden, before the layer is checked.
        QTRY_VERIFY(!page);
        time.moveBy(300);
        QVERIFY(layer);
        time.moveBy(layer->durationMs() - 600);
        QTRY_VERIFY(!layer);
    }

    void widePaneCoversOnlyThePane() {
        auto* shell = new HomeShell;
        QVERIFY(ss.w.open(shell, QSize(1300, 800)));
        QTRY_VERIFY(DesktopPane::ready());
        openChatScreen(shell, chatRef("c1", "direct", "Борис"));
        ChatScreen* screen = nullptr;
        // The assignment sits inside the condition so that each retry searches again; the extra
        // parentheses mark it as intended.
        QTRY_VERIFY((screen = DesktopPane::navigator()->findChild<ChatScreen*>()));
        media::playEffect(screen, "confetti");
        const QList<media::EffectLayer*> layers = layersIn(ss.w.window.get());
        QCOMPARE(layers.size(), 1);
        Navigator* pane = DesktopPane::navigator();
        QCOMPARE(layers.first()->parentWidget(), pane);
        // Laid out at the window's size from the pane's corner: what shows is the pane.
        QCOMPARE(layers.first()->pos(), QPoint(0, 0));
        QCOMPARE(layers.first()->size(), ss.w.window->size());
        const QRect paneInWindow(pane->mapTo(ss.w.window.get(), QPoint(0, 0)), pane->size());
        // The pane has to start right of x = 200, or the point at x = 40 used below might not lie
        // outside it.
        QVERIFY(paneInWindow.left() > 200);
        // A child widget is clipped to its parent, so the overhang beyond the pane isn't drawn.
        // Equality with the pane's rectangle also shows that no part of the pane is left
        // uncovered.
        const QRect shown =
            QRect(layers.first()->mapTo(ss.w.window.get(), QPoint(0, 0)), layers.first()->size())
                .intersected(paneInWindow);
        QCOMPARE(shown, paneInWindow);
        QVERIFY(!layers.first()->isAncestorOf(ss.w.window->childAt(40, 400)));
    }

    void peerEffectPlaysOnceSealedDoesNot() {
        ss.s.server->data().messages["c1"] = QJsonArray{};
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        setMotion(true, false);
        // Reset again, since the chat was opened after init and may have caused haptics of its
        // own.
        Haptics::instance().resetCounts();
        AnimationTime time;
        const QJsonObject sent = effectsdemo::pushPeerMessage(*ss.s.server, "c1", "u2", "Салют!",
                                                              QJsonObject{{"effect", "lightning"}});
        QTRY_VERIFY(screen->controller()->find(sent.value("id").toString()));
        QTRY_COMPARE(layersIn(ss.w.window.get()).size(), 1);
        QCOMPARE(mediumHaptics(), 1);
        // The same frame again is already in the list: no second play. Frames come in order, so once a
        // later message is on the list the repeated one has been handled.
        ss.s.server->sendToUser(
            "u1",
            QJsonObject{{"type", "message"}, {"chat_id", "c1"}, {"id", sent.value("id")}, {"message", sent}});
        const QJsonObject after = effectsdemo::pushPeerMessage(*ss.s.server, "c1", "u2", "Красиво");
        QTRY_VERIFY(screen->controller()->find(after.value("id").toString()));
        // Gives a wrongly started second layer the chance to appear; without it the checks below
        // could pass too early.
        testsupport::settle();
        QCOMPARE(layersIn(ss.w.window.get()).size(), 1);
        QCOMPARE(mediumHaptics(), 1);
        QPointer<media::EffectLayer> layer = layersIn(ss.w.window.get()).first();
        QTRY_VERIFY(layer->ready());
        // Plays the first effect out, so that after the sealed message a layer in the window could
        // only be a new one.
        time.moveBy(layer->durationMs());
        QTRY_COMPARE(layersIn(ss.w.window.get()).size(), 0);

        const QJsonObject sealed = effectsdemo::pushPeerMessage(
            *ss.s.server, "c1", "u2", "🔒",
            QJsonObject{{"effect", "confetti"},
                        {"sealed", true},
                        {"open_at", QDateTime::currentDateTimeUtc().addDays(2).toString(Qt::ISODateWithMs)}});
        // A play would have started as the message came in.
        QTRY_VERIFY(screen->controller()->find(sealed.value("id").toString()));
        testsupport::settle();
        QCOMPARE(layersIn(ss.w.window.get()).size(), 0);
        // Still the one haptic from the first message: the sealed one gives its effect away
        // neither on screen nor by touch.
        QCOMPARE(mediumHaptics(), 1);
    }

    void chipStaysWithoutMotion() {
        ss.s.server->data().messages["c1"] = QJsonArray{};
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        setMotion(true, true);
        const QJsonObject sent =
            effectsdemo::pushPeerMessage(*ss.s.server, "c1", "u2", "Ура!", QJsonObject{{"effect", "hearts"}});
        const QString id = sent.value("id").toString();
        // A play would have started as the message came in.
        QTRY_VERIFY(screen->bubbleFor(id));
        testsupport::settle();
        QCOMPARE(layersIn(ss.w.window.get()).size(), 0);
        QCOMPARE(Haptics::instance().total(), 0);
        MessageBubble* bubble = screen->bubbleFor(id);
        QCOMPARE(bubble->metaParts().effect, QString::fromUtf8("\u2764\uFE0F"));
        // The chip may have no rectangle until the bubble has been laid out, and the tap below
        // needs its centre.
        QTRY_VERIFY(!bubble->effectChipRect().isEmpty());
        // Tapping the chip with motion allowed replays the effect.
        setMotion(true, false);
        // The chip's rectangle is in the bubble's coordinates while the click is sent to its body,
        // so the point is converted first.
        QTest::mouseClick(bubble->body(), Qt::LeftButton, {},
                          bubble->body()->mapFrom(bubble, bubble->effectChipRect().center().toPoint()));
        QTRY_COMPARE(layersIn(ss.w.window.get()).size(), 1);
        QCOMPARE(layersIn(ss.w.window.get()).first()->effect(), QStringLiteral("hearts"));
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Medium), 1);
    }

    void sendingWithAnEffectPlaysIt() {
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        setMotion(true, false);
        screen->controller()->sendText(QStringLiteral("Праздник!"), {.effect = QStringLiteral("balloons")});
        // There is no AnimationTime here: the layer runs on real time, so the wait has to catch it
        // while it plays.
        QTRY_COMPARE(layersIn(ss.w.window.get()).size(), 1);
        QCOMPARE(layersIn(ss.w.window.get()).first()->effect(), QStringLiteral("balloons"));
    }
};
QUORVANE_TEST(EffectLayerTest)

#include "layer_test.moc"
