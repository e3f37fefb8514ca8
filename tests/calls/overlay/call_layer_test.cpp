/*
 * Checks which form of a call lies over a page (full screen, mini window, picture-in-picture or
 * none) and who gets the clicks, keys and focus meanwhile. The first test lets two engines call
 * each other and follows that call from ring to hang-up. The others write the phase and flags
 * straight into a bare engine, announce the change, and compare formKey with the form widgets that
 * exist. Animations start switched off, so a form change is complete when the call that caused it
 * returns; only the cross-fade test turns them on for some of its rows.
 */
#include "../engine/call_rig.h"
#include "calls/mini_call.h"
#include "overlay_support.h"
#include "test_registry.h"
#include "test_support.h"

#include <QLineEdit>
#include <QShortcut>
#include <QVariantAnimation>

using namespace overlay;

namespace {

// A page that counts the presses that reach it.
class CountingPage : public ColourPage {
public:
    using ColourPage::ColourPage;
    int presses = 0;

protected:
    // The event arrives accepted and no base handler is called to ignore it, so a press is counted
    // once and does not travel on to the host.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

} // namespace

class CallLayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row. The mini window's offset
    // and the time scale live outside the test object, so without the reset one test's values
    // would reach the next.
    void init() {
        freshAppState(false);
        MiniCall::rememberedOffset().reset();
        setCallViewTimeScaleForTests(1.0);
    }

    void anEngineWithFakeMediaDrivesTheLayer() {
        callrig::Rig rig(callrig::kUnhurriedScale, 1.0);
        callrig::Side& alice = rig.add("u1", "dev_alice");
        callrig::Side& boris = rig.add("u2", "dev_boris");
        QVERIFY(testsupport::waitUntil([&rig] { return rig.ready(); }));
        AppState::instance().setChatSettings({.animations = false});

        QWidget host;
        host.resize(420, 800);
        // The page must be created before the layer: of two siblings the later one is stacked on
        // top, and the click counts below rely on the layer lying above the page.
        auto* page = new CountingPage(Qt::white, &host);
        page->setGeometry(host.rect());
        auto* layer = new CallLayer(boris.e(), &host);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));

        // No call: nothing shows and a click lands on the page.
        QCOMPARE(layer->formKey(), QStringLiteral("none"));
        QVERIFY(!layer->form());
        Pointer{&host}.click(QPoint(200, 400));
        QCOMPARE(page->presses, 1);

        // The layer belongs to the called side, so the ring alone has to bring up the full form.
        // It covers the page, which is why the same click as before leaves the count at 1.
        rig.ring(alice, boris, "c1");
        QCOMPARE(layer->formKey(), QStringLiteral("full"));
        QVERIFY(layer->screen());
        Pointer{&host}.click(QPoint(200, 400));
        QCOMPARE(page->presses, 1);

        auto answer = boris.e().accept();
        QVERIFY(testsupport::waitUntil([&boris] { return boris.e().phase() == CallPhase::active; }));
        QCOMPARE(layer->formKey(), QStringLiteral("full"));
        boris.e().minimize();
        QCOMPARE(layer->formKey(), QStringLiteral("mini"));
        QVERIFY(layer->mini());
        // Around the mini window the page takes clicks again.
        Pointer{&host}.click(QPoint(40, 600));
        QCOMPARE(page->presses, 2);

        // The ended screen is short: note the form at every change as it happens.
        QStringList endedForms;
        // The lambda connects after the layer was built, and Qt calls slots in the order of
        // connection. It needs the layer to have dealt with the change already; otherwise the
        // first entry would still be "mini", the form shown before the hang-up.
        QObject::connect(&boris.e(), &CallManager::changed, layer, [&] {
            if (boris.e().phase() == CallPhase::ended) endedForms << layer->formKey();
        });
        alice.e().hangup();
        QVERIFY(testsupport::waitUntil([&boris] { return boris.e().phase() == CallPhase::idle; }));
        // Comes before first(), which must not be called on an empty list. The count comparison
        // after it then demands that every recorded form was "full", not just the first one.
        QVERIFY(!endedForms.isEmpty());
        QCOMPARE(endedForms.first(), QStringLiteral("full"));
        QCOMPARE(endedForms.count(QStringLiteral("full")), endedForms.size());
        QCOMPARE(layer->formKey(), QStringLiteral("none"));
        Pointer{&host}.click(QPoint(200, 400));
        QCOMPARE(page->presses, 3);
    }

    // The rows fix the order of precedence: an idle phase beats both flags, then inPip beats
    // minimized, then minimized beats the full form. An active call with both flags set is
    // therefore "pip", and an idle one with the same flags is "none".
    void theFormFollowsTheEngineFlags_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("inPip");
        QTest::addColumn<QString>("form");
        QTest::newRow("idle, whatever the flags") << int(CallPhase::idle) << true << true << "none";
        QTest::newRow("pip wins over mini") << int(CallPhase::active) << true << true << "pip";
        QTest::newRow("pip") << int(CallPhase::connecting) << false << true << "pip";
        QTest::newRow("mini") << int(CallPhase::active) << true << false << "mini";
        QTest::newRow("full") << int(CallPhase::outgoing) << false << false << "full";
        QTest::newRow("ended shows full") << int(CallPhase::ended) << false << false << "full";
    }
    // The window is built while the engine has no call, and the state is written afterwards, so
    // the layer learns of it only through the notify. The three last checks make the forms
    // exclusive: for "none" all three pointers are null, otherwise exactly one is set.
    void theFormFollowsTheEngineFlags() {
        QFETCH(int, phase);
        QFETCH(bool, minimized);
        QFETCH(bool, inPip);
        QFETCH(QString, form);
        auto engine = bareEngine();
        Window w(*engine);
        setCall(*engine, CallPhase(phase));
        A::minimized(*engine) = minimized;
        A::inPip(*engine) = inPip;
        A::notify(*engine);
        QCOMPARE(w.layer->formKey(), form);
        QCOMPARE(bool(w.layer->screen()), form == "full");
        QCOMPARE(bool(w.layer->mini()), form == "mini");
        QCOMPARE(bool(w.layer->pip()), form == "pip");
    }

    // Being minimized is remembered underneath picture-in-picture: switching it off returns to
    // "mini" and not to "full", without a second minimize().
    void pictureInPictureComesFromTheHost() {
        auto engine = bareEngine();
        Window w(*engine);
        setCall(*engine, CallPhase::active);
        A::notify(*engine);
        engine->minimize();
        QCOMPARE(w.layer->formKey(), QStringLiteral("mini"));
        engine->onHostMethod("pip", {{"on", true}});
        QCOMPARE(w.layer->formKey(), QStringLiteral("pip"));
        engine->onHostMethod("pip", {{"on", false}});
        QCOMPARE(w.layer->formKey(), QStringLiteral("mini"));
    }

    void aCallArrivingTakesTheFocusFromATextField() {
        auto engine = bareEngine();
        Window w(*engine);
        auto* field = new QLineEdit(w.page);
        field->setGeometry(10, 700, 300, 40);
        field->show();
        w.host.activateWindow();
        field->setFocus();
        // Window activation and focus arrive through the event loop, so this waits. Without a
        // field that really had the focus, the check that it lost it would prove nothing.
        QTRY_VERIFY(field->hasFocus());
        setCall(*engine, CallPhase::incoming);
        A::notify(*engine);
        QVERIFY(!field->hasFocus());
        // The key goes to whatever holds the focus at this moment, or to the host if nothing does.
        // It is sent before the event loop runs again, so it covers the gap before the call screen
        // takes the keyboard.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.host, Qt::Key_A);
        QCOMPARE(field->text(), QString());
        // After the first frame the call screen holds the keyboard.
        QTRY_VERIFY(w.layer->screen()->keysFocus()->hasFocus());
    }

    void formsCrossFadeIn320msOrAtOnceWithoutAnimations_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<bool>("fades");
        QTest::newRow("animations on") << true << false << true;
        QTest::newRow("animations off") << false << false << false;
        QTest::newRow("energy saving") << true << true << false;
    }
    void formsCrossFadeIn320msOrAtOnceWithoutAnimations() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(bool, fades);
        freshAppState(animations, energySaving);
        auto engine = bareEngine();
        Window w(*engine);
        setCall(*engine, CallPhase::active);
        A::notify(*engine);
        // Showing the first form may itself be a transition. It has to be over, or the one
        // measured below could not be told apart from it.
        QTRY_VERIFY(!w.layer->transitioning());
        // A QPointer turns null once its widget is destroyed. Without a fade it must be null right
        // after minimize() returns, so the old form has to be deleted directly; a deleteLater()
        // would still be pending there.
        QPointer<QWidget> full = w.layer->form();

        engine->minimize();
        QCOMPARE(w.layer->transitioning(), fades);
        QCOMPARE(full.isNull(), !fades);
        if (!fades) return;
        // Both forms are stacked, the new one on top, while the old one fades out and shrinks.
        QVERIFY(full && full->isVisible());
        QVERIFY(w.layer->mini()->graphicsEffect());
        // The fade's own time line is moved by hand: a moment before its end both forms are still there.
        auto* fade = w.layer->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(fade && fade->state() == QAbstractAnimation::Running);
        QCOMPARE(fade->duration(), CallLayer::kFadeMs);
        // No event loop runs between these steps, so the real clock cannot finish the fade early.
        // Setting the time to the full duration stops the animation, and its end must remove both
        // the old form and the effect on the new one within that call.
        fade->setCurrentTime(CallLayer::kFadeMs - 10);
        QVERIFY(w.layer->transitioning());
        QVERIFY(full && w.layer->mini()->graphicsEffect());
        fade->setCurrentTime(CallLayer::kFadeMs);
        QVERIFY(!w.layer->transitioning());
        QVERIFY(full.isNull());
        QVERIFY(!w.layer->mini()->graphicsEffect());
    }

    void theFullScreenTakesEscBeforeTheWidgetsBeneath() {
        auto engine = bareEngine();
        Window w(*engine);
        auto* field = new QLineEdit(w.page);
        field->show();
        setCall(*engine, CallPhase::active);
        A::notify(*engine);
        int escapes = 0;
        // A QShortcut listens in its whole window by default, so it would fire although the line
        // edit has the focus. Both keys are aimed at the field itself: Esc must not reach the
        // shortcut, and the letter must not reach the text.
        QShortcut shortcut(QKeySequence(Qt::Key_Escape), w.page);
        QObject::connect(&shortcut, &QShortcut::activated, [&] { ++escapes; });
        w.host.activateWindow();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::keyClick(field, Qt::Key_B);
        QCOMPARE(escapes, 0);
        QCOMPARE(field->text(), QString());
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the class
// definition, as done below; without it the meta-object code is missing at link time.
QUORVANE_TEST(CallLayerTest)
#include "call_layer_test.moc"
