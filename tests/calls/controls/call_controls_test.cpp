// The call screen's control rows, panels, key card, reactions row and shortcuts against an engine whose
// state the test sets: what shows, what is enabled, and what a press does.
#include "controls_support.h"
#include "core/io/prefs_store.h"
#include "test_registry.h"
#include "ui/icons.h"

#include <QKeyEvent>

using namespace controls;

namespace {

// Returns null when the row has no such button now. Tests use that to check that a button is
// absent, so look it up again after a change of phase or lock.
RoundBtn* buttonOf(const overlay::Window& w, const char* name) {
    return controlsOf(w)->button(QLatin1String(name));
}

// Builds a key press without sending it. The scan code is the physical key, which can differ from
// the key value under another layout. The repeat flag marks the presses a held key produces.
QKeyEvent keyDown(int key, quint32 scanCode, bool repeat = false, const QString& text = {}) {
    return QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, scanCode, 0, 0, text, repeat);
}

} // namespace

class CallControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        freshAppState(false);
        overlay::setTheme(Brightness::Light);
        setCallViewTimeScaleForTests(0.05);
    }
    // The lock flag and the time scale outlive a single test. A check that fails while the lock is
    // closed leaves its test at once, so the lock is opened here and not just at the end of that
    // test.
    void cleanup() {
        AppState::instance().lockForTests().lockedForTests() = false;
        setCallViewTimeScaleForTests(1.0);
    }

    // The columns screen and camera say whether the button can be pressed; ring and besideEnd say
    // whether the parts exist at all. The rows show the rules: the camera needs a video sender,
    // the screen button also needs an active call, the ring needs an active call, and the buttons
    // beside the end button need an active call with the camera on.
    void activeRowFollowsThePhase_data() {
        QTest::addColumn<CallPhase>("phase");
        QTest::addColumn<bool>("canVideo");
        QTest::addColumn<bool>("camOn");
        QTest::addColumn<bool>("screen");
        QTest::addColumn<bool>("camera");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<bool>("besideEnd");
        QTest::newRow("outgoing") << CallPhase::outgoing << true << false << false << true << false << false;
        QTest::newRow("outgoing, camera on")
            << CallPhase::outgoing << true << true << false << true << false << false;
        QTest::newRow("connecting") << CallPhase::connecting << true << false << false << true << false
                                    << false;
        QTest::newRow("active") << CallPhase::active << true << false << true << true << true << false;
        QTest::newRow("active, camera on")
            << CallPhase::active << true << true << true << true << true << true;
        QTest::newRow("active, no video sender")
            << CallPhase::active << false << false << false << false << true << false;
        QTest::newRow("outgoing, no video sender")
            << CallPhase::outgoing << false << false << false << false << false << false;
    }
    void activeRowFollowsThePhase() {
        QFETCH(CallPhase, phase);
        QFETCH(bool, canVideo);
        QFETCH(bool, camOn);
        QFETCH(bool, screen);
        QFETCH(bool, camera);
        QFETCH(bool, ring);
        QFETCH(bool, besideEnd);
        PanelRig rig;
        overlay::Window w(rig.e());
        // The camera flag is written before the phase is set, so the row that the phase change
        // brings up already has it.
        A::camOn(rig.e()) = camOn;
        rig.set(phase, canVideo);
        CallControls* c = controlsOf(w);
        QVERIFY(buttonOf(w, "devicesButton")->tappable());
        QVERIFY(buttonOf(w, "micButton")->tappable());
        QCOMPARE(buttonOf(w, "cameraButton")->tappable(), camera);
        QCOMPARE(buttonOf(w, "screenButton")->tappable(), screen);
        QCOMPARE(buttonOf(w, "reactionButton")->tappable(), phase == CallPhase::active);
        // The microphone is on in every row, so here the ring depends on the phase alone. Muting
        // is tested separately below.
        QCOMPARE(c->micRing() != nullptr, ring);
        QCOMPARE(buttonOf(w, "switchCameraButton") != nullptr, besideEnd);
        QCOMPARE(buttonOf(w, "minimizeButton") != nullptr, besideEnd);
        QVERIFY(c->endButton());
        QCOMPARE(buttonOf(w, "cameraButton")->icon().code,
                 char32_t(camOn ? icons::videoCamera : icons::videoCameraSlash));
        // Inert buttons do nothing when pressed.
        if (phase != CallPhase::active) {
            // The buttons are still in the row outside an active call, so pressing them is
            // possible. The press must neither open the reactions nor ask the system for its
            // sources.
            tap(buttonOf(w, "reactionButton"));
            tap(buttonOf(w, "screenButton"));
            QVERIFY(!screenOf(w)->reactionsOpen());
            QCOMPARE(rig.sourceQueries, 0);
        }
        // The row's tag becomes part of the picture's name, with spaces turned into underscores
        // and commas dropped: "active, camera on" is saved as call_controls_active_camera_on.
        testsupport::saveScreen(&w.host, QStringLiteral("call_controls_%1")
                                             .arg(QTest::currentDataTag())
                                             .replace(' ', '_')
                                             .replace(',', ""));
    }

    void mutingShowsTheOffLookAndDropsTheRing() {
        PanelRig rig;
        overlay::Window w(rig.e());
        rig.set(CallPhase::active);
        // The pointer is taken once and read again after the tap, so the test also requires the
        // button to change in place and not be replaced by a new one.
        RoundBtn* mic = buttonOf(w, "micButton");
        QCOMPARE(mic->label(), QStringLiteral("Микрофон"));
        QCOMPARE(mic->icon().code, icons::microphone);
        QVERIFY(!mic->active());
        QVERIFY(controlsOf(w)->micRing());
        tap(mic);
        QVERIFY(!rig.e().micOn());
        QCOMPARE(mic->icon().code, icons::microphoneSlash);
        QCOMPARE(mic->label(), QStringLiteral("Без звука"));
        QVERIFY(mic->active());
        QCOMPARE(mic->circleFill(), QColor(Qt::white));
        QCOMPARE(mic->iconColour(), QColor::fromRgba(0xFF111318));
        QVERIFY(!controlsOf(w)->micRing());
    }

    // The expected radius is 32 plus 7 times the level multiplied by 1.3, with that product held
    // at 1. A level of 0.5 gives 32 + 7 × 0.65 = 36.55, and 2.0 would give 2.6 but stops at 39.
    // The 0.015 row has a radius above 32 and still draws nothing, because visibility has a
    // threshold of its own.
    void ringPainterFollowsTheLevel_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<double>("radius");
        QTest::newRow("silence") << 0.0 << false << 32.0;
        QTest::newRow("below the threshold") << 0.015 << false << 32 + 7 * 0.015 * 1.3;
        QTest::newRow("half") << 0.5 << true << 32 + 7 * 0.65;
        QTest::newRow("loud, clamped") << 2.0 << true << 39.0;
    }
    void ringPainterFollowsTheLevel() {
        QFETCH(double, level);
        QFETCH(bool, drawn);
        QFETCH(double, radius);
        QCOMPARE(RingPainter::visible(level), drawn);
        QVERIFY(qFuzzyCompare(RingPainter::radius(level), radius));
        QImage image(80, 80, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        RingPainter::paint(painter, QRectF(0, 0, 80, 80), level);
        painter.end();
        // Looks at the top of the ring, straight above the centre at (40, 40). For half level the
        // radius is 36.55, so row 40 − 36.55 = 3.45 rounds to 3. That pixel must have some paint
        // when the ring is drawn and stay transparent when it is not.
        QCOMPARE(qAlpha(image.pixel(40, int(std::round(40 - radius)))) > 0, drawn);
    }

    // The caller can close and call back after the five reasons in the loop. After "privacy" only
    // closing is offered, and after "cancelled" or "ended" neither. The callee rows repeat two
    // reasons from the loop to show that the side matters as much as the reason.
    void endedRowByReasonAndSide_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("caller");
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("callBack");
        for (const char* reason : {"busy", "missed", "declined", "failed", "error"})
            QTest::newRow(reason) << reason << true << true << true;
        QTest::newRow("privacy") << "privacy" << true << true << false;
        QTest::newRow("cancelled") << "cancelled" << true << false << false;
        QTest::newRow("ended") << "ended" << true << false << false;
        QTest::newRow("callee, missed") << "missed" << false << false << false;
        QTest::newRow("callee, declined") << "declined" << false << false << false;
    }
    void endedRowByReasonAndSide() {
        QFETCH(QString, reason);
        QFETCH(bool, caller);
        QFETCH(bool, close);
        QFETCH(bool, callBack);
        PanelRig rig;
        overlay::Window w(rig.e());
        // Side and reason are set before the phase, because the ended row is chosen from both of
        // them.
        A::isCaller(rig.e()) = caller;
        A::endReason(rig.e()) = reason;
        rig.set(CallPhase::ended);
        QCOMPARE(buttonOf(w, "closeButton") != nullptr, close);
        QCOMPARE(buttonOf(w, "callBackButton") != nullptr, callBack);
        if (callBack) {
            QCOMPARE(buttonOf(w, "callBackButton")->label(), QStringLiteral("Перезвонить"));
            QCOMPARE(buttonOf(w, "callBackButton")->circleFill(), QColor::fromRgba(0xFF22C55E));
        }
        // A row without buttons still has a height of 96.
        if (!close) QCOMPARE(controlsOf(w)->height(), 96);
        QVERIFY(!controlsOf(w)->endButton());
    }

    // Behind a closed passcode lock nobody may write into the chat or place a call from the call screen.
    void aClosedLockTakesRepliesAndCallBackAway() {
        PanelRig rig;
        overlay::Window w(rig.e());
        AppState& app = AppState::instance();
        // The call is a video call so that the saved pictures show the incoming row with its video
        // link as well.
        A::video(rig.e()) = true;
        rig.set(CallPhase::incoming);
        QVERIFY(buttonOf(w, "replyButton"));
        tap(buttonOf(w, "replyButton"));
        QVERIFY(controlsOf(w)->repliesPanel()->isVisible());
        testsupport::saveScreen(&w.host, "call_incoming_quick_replies");
        overlay::setTheme(Brightness::Dark);
        testsupport::saveScreen(&w.host, "call_incoming_quick_replies_dark");
        overlay::setTheme(Brightness::Light);

        // The flag is changed through a reference, which sends no signal. lockChanged has to be
        // emitted by hand, or the screen would not know that the lock has closed.
        app.lockForTests().lockedForTests() = true;
        Q_EMIT app.lockChanged();
        // The quick replies were open when the lock closed, so the panel must go along with its
        // button. Declining and answering stay possible behind the lock.
        QVERIFY(!buttonOf(w, "replyButton"));
        QVERIFY(!controlsOf(w)->repliesPanel()->isVisible());
        QVERIFY(buttonOf(w, "declineButton"));
        QVERIFY(controlsOf(w)->findChild<QWidget*>("acceptButton")->isVisible());

        // For the caller a missed call normally offers both buttons. With the lock still closed
        // just the close button is left, and opening the lock below must bring the other back
        // without a new phase.
        A::isCaller(rig.e()) = true;
        A::endReason(rig.e()) = QStringLiteral("missed");
        rig.set(CallPhase::ended);
        QVERIFY(buttonOf(w, "closeButton"));
        QVERIFY(!buttonOf(w, "callBackButton"));

        app.lockForTests().lockedForTests() = false;
        Q_EMIT app.lockChanged();
        QVERIFY(buttonOf(w, "callBackButton"));
        testsupport::saveScreen(&w.host, "call_ended_caller_row");
        overlay::setTheme(Brightness::Dark);
        testsupport::saveScreen(&w.host, "call_ended_caller_row_dark");
        overlay::setTheme(Brightness::Light);
    }

    void withoutVideoOnlyOnVideoCalls() {
        PanelRig rig;
        overlay::Window w(rig.e());
        rig.set(CallPhase::incoming);
        QVERIFY(!controlsOf(w)->withoutVideoLink()->isVisible());
        A::video(rig.e()) = true;
        // The field was written directly into the engine, so the screen learns of it through this
        // call. The link must then appear during the same incoming phase.
        A::notify(rig.e());
        QVERIFY(controlsOf(w)->withoutVideoLink()->isVisible());
    }

    void keyCardAndReactionsRowNeverShowTogether() {
        PanelRig rig;
        overlay::Window w(rig.e());
        // The card shows these four in the given order with two spaces between them, as the
        // comparison below spells out.
        A::keyEmoji(rig.e()) = {"🐶", "🍎", "🚗", "🌙"};
        A::peerName(rig.e()) = QStringLiteral("Анна Петрова");
        rig.set(CallPhase::active);
        CallScreen* s = screenOf(w);
        QWidget* keyLabel = s->findChild<QWidget*>("keyLabel");
        tap(keyLabel);
        QVERIFY(s->keyCard()->isVisible());
        QCOMPARE(s->keyCard()->emojiLine(), QStringLiteral("🐶  🍎  🚗  🌙"));
        // Only the beginning of the explanation is compared, up to the place where the peer's name
        // has been filled in.
        QVERIFY(s->keyCard()->explanation().startsWith(QStringLiteral("Если у Анна Петрова на экране")));
        testsupport::saveScreen(&w.host, "call_key_card");
        overlay::setTheme(Brightness::Dark);
        testsupport::saveScreen(&w.host, "call_key_card_dark");
        overlay::setTheme(Brightness::Light);

        // The exclusion is tried in both directions: the reaction button must close the card, and
        // then the key label must close the reactions.
        tap(buttonOf(w, "reactionButton"));
        QVERIFY(!s->keyCard()->isVisible());
        QVERIFY(controlsOf(w)->reactionsRow()->isVisible());
        tap(keyLabel);
        QVERIFY(s->keyCard()->isVisible());
        QVERIFY(!controlsOf(w)->reactionsRow()->isVisible());
        // A tap on the card closes it.
        tap(s->keyCard());
        QVERIFY(!s->keyCard()->isVisible());

        // Opened while active, the card stays after the call ends.
        tap(keyLabel);
        // The card was opened again just above. The end of the call must not close it, although
        // the control row under it changes.
        A::endReason(rig.e()) = QStringLiteral("ended");
        rig.set(CallPhase::ended);
        QVERIFY(s->keyCard()->isVisible());
    }

    void aReactionStaysOpenAndKeepsTheControlsUp() {
        PanelRig rig;
        overlay::Window w(rig.e());
        overlay::Videos v;
        v.attach(rig.e(), true, true);
        rig.set(CallPhase::active);
        // The spy is connected before anything is pressed. Opening the row must send nothing, so
        // the one tap on a key has to account for the single recorded signal.
        QSignalSpy sent(&rig.e(), &CallManager::reaction);
        tap(buttonOf(w, "reactionButton"));
        ReactionsRow* row = controlsOf(w)->reactionsRow();
        QVERIFY(row->isVisible());
        QCOMPARE(row->keys().size(), 8);
        // The heart is written as escapes because its second character, U+FE0F, cannot be seen. It
        // asks for the coloured emoji form, and a heart without it would be a different string.
        QCOMPARE(row->keys().first()->emoji(), QString::fromUtf8("\u2764\uFE0F"));
        testsupport::saveScreen(&w.host, "call_reactions_row");
        overlay::setTheme(Brightness::Dark);
        testsupport::saveScreen(&w.host, "call_reactions_row_dark");
        overlay::setTheme(Brightness::Light);
        // Index 2 is 👍. The signal must carry that emoji and mark it as this side's own.
        tap(row->keys().at(2));
        QCOMPARE(sent.size(), 1);
        const auto reaction = sent.first().first().value<CallReaction>();
        QCOMPARE(reaction.emoji, QStringLiteral("👍"));
        QVERIFY(reaction.mine);
        // Flying on this side's right.
        const auto flying = s(w)->findChild<FlyingReactions*>()->entries();
        QVERIFY(!flying.isEmpty());
        for (const auto& f : flying)
            QVERIFY(f.x > 0.5);
        // The controls' hiding time is over: the open row keeps them.
        QTimer& hide = CallScreenTestAccess::hideTimer(*screenOf(w));
        // The timer is stopped and its timeout is called by name, so the test need not wait for
        // the real delay and a late real timeout cannot come on top. By-name invocation is used
        // because QTimer's timeout is a private signal that other code cannot emit.
        hide.stop();
        QMetaObject::invokeMethod(&hide, "timeout");
        testsupport::settle();
        QVERIFY(row->isVisible());
        QVERIFY(screenOf(w)->controlsShown());
    }

    // The columns micOn and minimized hold the state expected after the press. The microphone
    // starts on, so micOn is false just in the three rows where M is accepted: outgoing,
    // connecting and active. A held M is refused, since each repeat would otherwise switch the
    // microphone again.
    void shortcuts_data() {
        QTest::addColumn<CallPhase>("phase");
        QTest::addColumn<bool>("canVideo");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<bool>("minimized");
        QTest::newRow("M outgoing") << CallPhase::outgoing << true << int(Qt::Key_M) << false << true << false
                                    << false;
        QTest::newRow("M connecting")
            << CallPhase::connecting << true << int(Qt::Key_M) << false << true << false << false;
        QTest::newRow("M active") << CallPhase::active << true << int(Qt::Key_M) << false << true << false
                                  << false;
        QTest::newRow("M incoming") << CallPhase::incoming << true << int(Qt::Key_M) << false << false << true
                                    << false;
        QTest::newRow("M ended") << CallPhase::ended << true << int(Qt::Key_M) << false << false << true
                                 << false;
        QTest::newRow("M held") << CallPhase::active << true << int(Qt::Key_M) << true << false << true
                                << false;
        QTest::newRow("V without a video sender")
            << CallPhase::active << false << int(Qt::Key_V) << false << false << true << false;
        // For V the test checks just that the press is accepted when a video sender exists and
        // refused in the row above without one. The camera state itself is not compared.
        QTest::newRow("V with one") << CallPhase::active << true << int(Qt::Key_V) << false << true << true
                                    << false;
        QTest::newRow("Esc, nothing open")
            << CallPhase::active << true << int(Qt::Key_Escape) << false << true << true << true;
        QTest::newRow("Esc incoming")
            << CallPhase::incoming << true << int(Qt::Key_Escape) << false << false << true << false;
        QTest::newRow("other key") << CallPhase::active << true << int(Qt::Key_A) << false << false << true
                                   << false;
    }
    void shortcuts() {
        QFETCH(CallPhase, phase);
        QFETCH(bool, canVideo);
        QFETCH(int, key);
        QFETCH(bool, repeat);
        QFETCH(bool, handled);
        QFETCH(bool, micOn);
        QFETCH(bool, minimized);
        PanelRig rig;
        overlay::Window w(rig.e());
        // Set for every row, though it matters only for the one that goes to the ended phase,
        // which needs a reason to show.
        A::endReason(rig.e()) = QStringLiteral("ended");
        rig.set(phase, canVideo);
        // Key-up never counts.
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QVERIFY(!screenOf(w)->_onKey(&up));
        QKeyEvent event = keyDown(key, 0, repeat);
        // The result says whether the key was taken as a shortcut. The engine state is compared as
        // well, so a refused key that still changed something would be noticed.
        QCOMPARE(screenOf(w)->_onKey(&event), handled);
        QCOMPARE(rig.e().micOn(), micOn);
        QCOMPARE(rig.e().minimized(), minimized);
    }

    void escClosesAPanelThenMinimises() {
        PanelRig rig;
        rig.media->list = {device("audioinput", "mic1")};
        overlay::Window w(rig.e());
        rig.set(CallPhase::active);
        tap(buttonOf(w, "devicesButton"));
        QVERIFY(controlsOf(w)->devicesPanel());
        // The presses go to the widget that holds the keyboard focus, so this test covers the way
        // a real key takes to the handler. The table test above calls the handler directly.
        QWidget* keys = screenOf(w)->keysFocus();
        QTest::keyClick(keys, Qt::Key_Escape);
        QVERIFY(!screenOf(w)->devicesOpen());
        QVERIFY(!rig.e().minimized());
        // The second press finds no panel open any more, so it minimises the call. The check
        // between the two presses makes sure that one press does not do both.
        QTest::keyClick(keys, Qt::Key_Escape);
        QVERIFY(rig.e().minimized());
    }

    // Key 58 is where M sits and 55 is where V sits. The second row is the trap: on a Russian
    // layout the V key gives a Cyrillic М that looks like the Latin letter, yet it must mean the
    // camera. The last row turns it round: a Latin M typed on key 47 means nothing.
    void x11KeyCodesIgnoreTheLayout_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<int>("expected");
        // A Russian layout: the M key gives Ь, the V key gives М.
        QTest::newRow("Ь on the M key") << int(0x42C) << quint32(58) << int(CallScreen::CallKey::mic);
        QTest::newRow("М on the V key") << int(0x41C) << quint32(55) << int(CallScreen::CallKey::camera);
        QTest::newRow("Esc") << int(Qt::Key_Escape) << quint32(9) << int(CallScreen::CallKey::escape);
        // A letter M somewhere else (another layout) is not the M key.
        QTest::newRow("M on another key") << int(Qt::Key_M) << quint32(47) << int(CallScreen::CallKey::none);
    }
    void x11KeyCodesIgnoreTheLayout() {
        QFETCH(int, key);
        QFETCH(quint32, scanCode);
        QFETCH(int, expected);
        const QKeyEvent event = keyDown(key, scanCode);
        // Both sides are compared as plain numbers, so the key enum needs no registration with the
        // test data system.
        QCOMPARE(int(CallScreen::callKeyOf(event, true)), expected);
    }

    // ---- devices panel ----

    void devicesPanelListsAndMarks() {
        PanelRig rig;
        // Three of the devices come without a name and get a number in its place. The number is
        // the position within the kind, named devices counted too: the nameless camera is second
        // after "Веб-камера" and becomes "Камера 2".
        rig.media->list = {device("audioinput", "mic1"), device("audioinput", "mic2"),
                           device("audiooutput", "out1", "Встроенные динамики"),
                           device("videoinput", "/dev/video0", "Веб-камера"),
                           device("videoinput", "/dev/video2")};
        overlay::Window w(rig.e());
        // The saved camera is not in the list, so no camera row may carry the mark. In the other
        // two groups nothing is saved and the first row is marked.
        A::camId(rig.e()) = QStringLiteral("/dev/video9"); // unplugged since
        rig.set(CallPhase::active);
        // Listing waits on this semaphore, which keeps the panel in its searching state long
        // enough to be looked at.
        QSemaphore listing;
        rig.media->hold = &listing;
        tap(buttonOf(w, "devicesButton"));
        // The panel opens at once; the lists come when they are read.
        DevicesPanel* searching = controlsOf(w)->devicesPanel();
        // The findings are kept in two flags and checked after the release. A failing QVERIFY
        // leaves the function at once, and doing so here would leave the listing waiting on a
        // semaphore that is about to be destroyed.
        const bool searchingShown = searching && searching->isVisible() && searching->listing();
        const bool noRows = searchingShown && searching->rows("audioinput").isEmpty();
        // Far more permits than one listing needs, because the panel is opened again further down
        // and that listing must not be held up.
        listing.release(1000);
        QVERIFY(searchingShown);
        QVERIFY(noRows);
        DevicesPanel* panel = listedDevicesPanel(w);
        QVERIFY(panel && panel->isVisible() && !panel->listing());
        QCOMPARE(texts(panel->rows("audioinput")), QStringList({"Микрофон 1 ✓", "Микрофон 2"}));
        QCOMPARE(texts(panel->rows("audiooutput")), QStringList({"Встроенные динамики ✓"}));
        QCOMPARE(texts(panel->rows("videoinput")), QStringList({"Веб-камера", "Камера 2"}));
        QCOMPARE(panel->headings(), QStringList({"МИКРОФОН", "ЗВУК", "КАМЕРА"}));
        QVERIFY(buttonOf(w, "devicesButton")->active());
        testsupport::saveScreen(&w.host, "call_devices_panel");
        overlay::setTheme(Brightness::Dark);
        testsupport::saveScreen(&w.host, "call_devices_panel_dark");
        overlay::setTheme(Brightness::Light);

        // A tap selects and saves; the mark moves.
        tap(panel->rows("audioinput").at(1));
        // The engine's choice is waited for first, then the stored value is compared. The choice
        // has to be saved under its key and not just used for this call.
        QTRY_COMPARE(rig.e().micId(), std::optional<QString>("mic2"));
        QCOMPARE(PrefsStore::instance().getText("call_dev_mic"), std::optional<QString>("mic2"));
        // The panel is asked for again instead of using the earlier pointer, so the check holds
        // even if a selection builds a new one.
        QTRY_COMPARE(texts(controlsOf(w)->devicesPanel()->rows("audioinput")),
                     QStringList({"Микрофон 1", "Микрофон 2 ✓"}));
        tap(controlsOf(w)->devicesPanel()->rows("videoinput").at(1));
        QTRY_COMPARE(rig.e().camId(), std::optional<QString>("/dev/video2"));
        QCOMPARE(PrefsStore::instance().getText("call_dev_cam"), std::optional<QString>("/dev/video2"));

        // The lists are those of the opening: a device plugged in shows after closing and opening.
        rig.media->list << device("audioinput", "mic3", "USB");
        // The third microphone is already in the backend's list, but the open panel must keep
        // showing two rows. After closing and opening there are three.
        QCOMPARE(controlsOf(w)->devicesPanel()->rows("audioinput").size(), 2);
        tap(buttonOf(w, "devicesButton"));
        QVERIFY(!controlsOf(w)->devicesPanel());
        tap(buttonOf(w, "devicesButton"));
        QCOMPARE(listedDevicesPanel(w)->rows("audioinput").size(), 3);
    }

    void emptyDeviceListsShowTheirNotFoundRows() {
        PanelRig rig;
        overlay::Window w(rig.e());
        rig.set(CallPhase::active);
        tap(buttonOf(w, "devicesButton"));
        DevicesPanel* panel = listedDevicesPanel(w);
        // A missing microphone or camera gets one row saying so, worded to agree with the noun.
        // Missing sound outputs get no row at all. The rows are notes, so they must not react to a
        // press.
        QCOMPARE(texts(panel->rows("audioinput")), QStringList({"Не найден"}));
        QCOMPARE(texts(panel->rows("videoinput")), QStringList({"Не найдена"}));
        QVERIFY(panel->rows("audiooutput").isEmpty());
        QVERIFY(!panel->rows("audioinput").first()->tappable());
        QVERIFY(!panel->rows("videoinput").first()->tappable());
    }

    void levelBarOnlyWhileActiveAndItsCaptionFollowsMute_data() {
        QTest::addColumn<CallPhase>("phase");
        QTest::addColumn<bool>("bar");
        QTest::newRow("outgoing") << CallPhase::outgoing << false;
        QTest::newRow("connecting") << CallPhase::connecting << false;
        QTest::newRow("active") << CallPhase::active << true;
    }
    void levelBarOnlyWhileActiveAndItsCaptionFollowsMute() {
        QFETCH(CallPhase, phase);
        QFETCH(bool, bar);
        PanelRig rig;
        rig.media->list = {device("audioinput", "mic1")};
        overlay::Window w(rig.e());
        rig.set(phase);
        tap(buttonOf(w, "devicesButton"));
        DevicesPanel* panel = listedDevicesPanel(w);
        QCOMPARE(panel->levelBar() != nullptr, bar);
        // Without a bar there is no caption to follow, so the other phases are done here.
        if (!bar) return;
        QCOMPARE(panel->levelCaption(), QStringLiteral("Скажи что-нибудь — полоска должна двигаться"));
        // The panel stays open while the microphone is switched off in the row, and its caption
        // must change along with it.
        tap(buttonOf(w, "micButton"));
        QCOMPARE(controlsOf(w)->devicesPanel()->levelCaption(), QStringLiteral("Микрофон выключен"));
    }

    void barPainterFillsByLevel() {
        QImage image(200, 6, QImage::Format_ARGB32);
        // Each pair is a level and the column that must be filled. Level 0.5 fills about 100 of
        // the 200 pixels, so column 90 is inside; 3.0 is far over the top and must fill column 195
        // near the end. A column of −1 means nothing may be filled, and column 100 is looked at
        // instead.
        for (const auto& [level, filledAt] : {std::pair{0.0, -1}, std::pair{0.5, 90}, std::pair{3.0, 195}}) {
            // The image is blackened before each level, so paint left from the one before cannot
            // pass for a fill.
            image.fill(Qt::black);
            QPainter painter(&image);
            BarPainter::paint(painter, QRectF(0, 0, 200, 6), level);
            painter.end();
            const QColor probe = image.pixelColor(filledAt < 0 ? 100 : filledAt, 3);
            // The fill is known by its colour, strong in green and weak in red. The black ground
            // fails the green part.
            QCOMPARE(probe.green() > 150 && probe.red() < 100, filledAt >= 0);
        }
        QCOMPARE(BarPainter::fillWidth(200, 0.002), 0.4); // too thin to draw
    }

    // ---- source picker ----

    void sourceLabelsAndPlaceholders() {
        const QList<ScreenSource> one{source("screen", "screen:0", "HDMI"),
                                      source("window", "window:1", "Терминал"),
                                      source("window", "window:2", "Браузер", false)};
        QStringList got;
        for (int i = 0; i < one.size(); ++i)
            got << SourcePicker::labelOf(one, i);
        // A single screen gets no number, and the system's own name for it, "HDMI", is not shown.
        // Windows keep their titles.
        QCOMPARE(got, QStringList({"Весь экран", "Терминал", "Браузер"}));
        // With two screens each is numbered from 1 in list order. The count covers screens alone,
        // so the window after them is still called by its title.
        const QList<ScreenSource> two{source("screen", "screen:0", "A"), source("screen", "screen:1", "B"),
                                      source("window", "window:1", "Почта")};
        QCOMPARE(SourcePicker::labelOf(two, 0), QStringLiteral("Весь экран 1"));
        QCOMPARE(SourcePicker::labelOf(two, 1), QStringLiteral("Весь экран 2"));
        QCOMPARE(SourcePicker::labelOf(two, 2), QStringLiteral("Почта"));
    }

    void pickerOpensClosesAndKeepsOnePanel() {
        PanelRig rig;
        rig.media->list = {device("audioinput", "mic1")};
        rig.sources = {source("screen", "screen:0", "HDMI"), source("window", "window:1", "Терминал"),
                       source("window", "window:2", "Браузер", false)};
        overlay::Window w(rig.e());
        rig.set(CallPhase::active);
        tap(buttonOf(w, "reactionButton"));
        tap(buttonOf(w, "devicesButton"));
        // The reactions were open when the devices button was pressed. The press must close them
        // and open the panel.
        QVERIFY(controlsOf(w)->devicesPanel());
        QVERIFY(!screenOf(w)->reactionsOpen());
        tap(buttonOf(w, "screenButton"));
        QTRY_VERIFY(controlsOf(w)->sourcePicker() && !controlsOf(w)->sourcePicker()->listing());
        QVERIFY(!controlsOf(w)->devicesPanel());
        QVERIFY(buttonOf(w, "screenButton")->active());
        SourcePicker* picker = controlsOf(w)->sourcePicker();
        // The helper adds "(none)" to a tile without a thumbnail. The browser was given without
        // one and must still be offered.
        QCOMPARE(labels(picker->tiles()), QStringList({"Весь экран", "Терминал", "Браузер (none)"}));
        testsupport::saveScreen(&w.host, "call_source_picker");
        overlay::setTheme(Brightness::Dark);
        testsupport::saveScreen(&w.host, "call_source_picker_dark");
        overlay::setTheme(Brightness::Light);
        // Each panel closes the other.
        tap(buttonOf(w, "devicesButton"));
        QVERIFY(!controlsOf(w)->sourcePicker());
        tap(buttonOf(w, "screenButton"));
        QTRY_VERIFY(controlsOf(w)->sourcePicker() && !controlsOf(w)->sourcePicker()->listing());
        // A tile closes the picker (this engine has no connection, so nothing is shared).
        tap(controlsOf(w)->sourcePicker()->tiles().at(1));
        // The open flag must drop at once, while the picker itself may take a moment to go away
        // and is waited for.
        QVERIFY(!screenOf(w)->sourcesOpen());
        QTRY_VERIFY(!controlsOf(w)->sourcePicker());
        // A background tap closes an open panel.
        tap(buttonOf(w, "screenButton"));
        QTRY_VERIFY(controlsOf(w)->sourcePicker());
        // The click goes to the call screen itself, near its left edge and away from the panel, as
        // a tap on the background would.
        QTest::mouseClick(screenOf(w), Qt::LeftButton, {}, QPoint(20, 300));
        QVERIFY(!screenOf(w)->sourcesOpen());
    }

    void pickerOpensAtOnceAndFillsInWhenTheListComes() {
        PanelRig rig;
        rig.sources = {source("screen", "screen:0", "HDMI"), source("window", "window:1", "Терминал")};
        // While this gate is not finished the source list is held back, so the picker can be
        // examined before it has anything to show.
        rig.sourcesGate.emplace();
        rig.sourcesGate->start();
        overlay::Window w(rig.e());
        rig.set(CallPhase::active);
        tap(buttonOf(w, "screenButton"));
        // Open before anything is listed, saying that it looks.
        SourcePicker* picker = controlsOf(w)->sourcePicker();
        QVERIFY(picker && picker->isVisible() && picker->listing());
        QVERIFY(picker->tiles().isEmpty());
        QVERIFY(buttonOf(w, "screenButton")->active());
        // Kept for later: once the tiles arrive, the picker has to grow beyond this height.
        const int searchingHeight = picker->height();
        QVERIFY(searchingHeight > 0);
        testsupport::saveScreen(&w.host, "call_source_picker_searching");

        rig.sourcesGate->finish();
        QTRY_VERIFY(!picker->listing());
        // The list must be filled into the picker that is already open. A second one would show
        // the person a panel closing and opening again.
        QCOMPARE(controlsOf(w)->sourcePicker(), picker);
        QCOMPARE(labels(picker->tiles()), QStringList({"Весь экран", "Терминал"}));
        QTRY_VERIFY(picker->height() > searchingHeight);
        QCOMPARE(rig.sourceQueries, 1);
    }

    void pickerShowsTheWindowsAsTheyCome() {
        PanelRig rig;
        // The same three sources come in three stages: names alone, then one thumbnail, then all
        // of them. The ids stay the same throughout, so each stage can be matched to the tiles of
        // the one before.
        const QList<ScreenSource> named{source("screen", "screen:0", "HDMI", false),
                                        source("window", "window:1", "Терминал", false),
                                        source("window", "window:2", "Браузер", false)};
        QList<ScreenSource> oneThumbnail = named;
        oneThumbnail[1].thumbnailPng = pngOf(QColor(200, 120, 40));
        rig.stepThrough({named, oneThumbnail});
        rig.sources = {source("screen", "screen:0", "HDMI"), source("window", "window:1", "Терминал"),
                       source("window", "window:2", "Браузер")};
        // The gate holds back the final list, and openStep lets the partial ones through one at a
        // time. This makes the order of arrival the same in every run.
        rig.sourcesGate.emplace();
        rig.sourcesGate->start();
        overlay::Window w(rig.e());
        rig.set(CallPhase::active);
        tap(buttonOf(w, "screenButton"));
        SourcePicker* picker = controlsOf(w)->sourcePicker();
        QVERIFY(picker && picker->isVisible() && picker->listing());
        QVERIFY(picker->tiles().isEmpty());

        // The names first, while the picker still says it looks.
        rig.openStep(0);
        QTRY_COMPARE(labels(picker->tiles()),
                     QStringList({"Весь экран (none)", "Терминал (none)", "Браузер (none)"}));
        QCOMPARE(controlsOf(w)->sourcePicker(), picker);
        QVERIFY(picker->listing());
        // These pointers are compared after each later stage. Equal lists mean that the tiles were
        // filled in and not made anew, so a tile does not vanish under the finger.
        const QList<SourceTile*> tiles = picker->tiles();
        for (SourceTile* tile : tiles)
            QVERIFY(tile->isVisible());
        testsupport::saveScreen(&w.host, "call_source_picker_names");

        // Each thumbnail fills its own tile in.
        rig.openStep(1);
        // The thumbnail belongs to the second source, so only the middle tile loses its "(none)".
        // The picker goes on saying that it looks, because the final list has not come.
        QTRY_COMPARE(labels(picker->tiles()),
                     QStringList({"Весь экран (none)", "Терминал", "Браузер (none)"}));
        QVERIFY(picker->tiles() == tiles);
        QVERIFY(picker->listing());

        rig.sourcesGate->finish();
        QTRY_VERIFY(!picker->listing());
        QCOMPARE(controlsOf(w)->sourcePicker(), picker);
        QVERIFY(picker->tiles() == tiles);
        QCOMPARE(labels(picker->tiles()), QStringList({"Весь экран", "Терминал", "Браузер"}));
        // Each partial list gets an answer saying whether more is wanted. The picker stayed open,
        // so both answers are true, and all the stages belong to one query.
        QCOMPARE(rig.stepAnswers, QList<bool>({true, true}));
        QCOMPARE(rig.sourceQueries, 1);
    }

    void aPickerClosedWhileListingStopsTheListing() {
        PanelRig rig;
        const QList<ScreenSource> named{source("screen", "screen:0", "HDMI", false),
                                        source("window", "window:1", "Терминал", false)};
        rig.stepThrough({named, named});
        rig.sources = {source("screen", "screen:0", "HDMI"), source("window", "window:1", "Терминал")};
        overlay::Window w(rig.e());
        rig.set(CallPhase::active);
        tap(buttonOf(w, "screenButton"));
        rig.openStep(0);
        QTRY_COMPARE(controlsOf(w)->sourcePicker()->tiles().size(), 2);
        // A second press of the same button closes the picker, here between the first and the
        // second partial list.
        tap(buttonOf(w, "screenButton"));
        QVERIFY(!screenOf(w)->sourcesOpen());
        QTRY_VERIFY(!controlsOf(w)->sourcePicker());

        // The next step is refused and shows nowhere; no notice either.
        rig.openStep(1);
        // The first answer was given while the picker was open, the second after it closed. False
        // tells the listing to stop, so no more thumbnails are made for a panel that nobody sees.
        QTRY_COMPARE(rig.stepAnswers, QList<bool>({true, false}));
        QVERIFY(!screenOf(w)->sourcesOpen());
        QVERIFY(!controlsOf(w)->sourcePicker());
        // A listing that was given up is different from one that found nothing: the notice about
        // missing screens belongs to the second case.
        QVERIFY(!rig.e().hint());

        // Opened again, the picker lists afresh.
        tap(buttonOf(w, "screenButton"));
        QTRY_VERIFY(controlsOf(w)->sourcePicker() && !controlsOf(w)->sourcePicker()->listing());
        QCOMPARE(labels(controlsOf(w)->sourcePicker()->tiles()), QStringList({"Весь экран", "Терминал"}));
        // The given-up listing and the fresh one make two queries, so the new picker does not live
        // on what the first had gathered.
        QCOMPARE(rig.sourceQueries, 2);
    }

    void pickerKeepsItsTilesWhileThumbnailsCome() {
        QList<ScreenSource> picked;
        // The picker is tested alone here, without a call screen or an engine. What it hands over
        // on a tap is collected in the list.
        SourcePicker picker([&picked](const ScreenSource& chosen) { picked << chosen; });
        picker.resize(440, 300);
        // The second argument says whether the listing is still going on. An empty list with true
        // is the searching state, which has no tiles.
        picker.setSources({}, true);
        QVERIFY(picker.tiles().isEmpty());
        QList<ScreenSource> listed{source("screen", "screen:0", "HDMI", false),
                                   source("window", "window:7", "Почта", false)};
        picker.setSources(listed, true);
        const QList<SourceTile*> tiles = picker.tiles();
        QCOMPARE(labels(tiles), QStringList({"Весь экран (none)", "Почта (none)"}));
        // A thumbnail fills its own tile in; no tile is made again.
        listed[1].thumbnailPng = pngOf(QColor(200, 120, 40));
        // The list holds the same ids in the same order with one thumbnail added. The tiles must
        // stay the same objects, and just the second one changes its look.
        picker.setSources(listed, true);
        QVERIFY(picker.tiles() == tiles);
        QCOMPARE(labels(picker.tiles()), QStringList({"Весь экран (none)", "Почта"}));
        picker.setSources(listed, false);
        QVERIFY(!picker.listing());
        // A tap picks the source as it is now, thumbnail and all.
        tap(picker.tiles().at(1));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().id, QStringLiteral("window:7"));
        // The tile was made before its thumbnail existed, so a source remembered from that moment
        // would come without one. The picked source must be the latest.
        QCOMPARE(picked.first().thumbnailPng, listed[1].thumbnailPng);
    }

    void anEmptySourceListShowsANotice() {
        PanelRig rig;
        overlay::Window w(rig.e());
        rig.set(CallPhase::active);
        tap(buttonOf(w, "screenButton"));
        // The rig has no sources, so the listing ends empty. The picker opened by the tap must
        // then close, and the notice takes its place.
        QTRY_COMPARE(rig.e().hint(), std::optional<QString>("Не удалось получить список экранов"));
        QVERIFY(!screenOf(w)->sourcesOpen());
        QVERIFY(screenOf(w)->findChild<QWidget*>("noticeChip")->isVisible());
    }

    void screenWhileSharingStopsIt() {
        PanelRig rig;
        rig.sources = {source("screen", "screen:0", "HDMI")};
        overlay::Window w(rig.e());
        A::screenOn(rig.e()) = true;
        rig.set(CallPhase::active);
        QCOMPARE(buttonOf(w, "screenButton")->icon().weight, GlyphWeight::Fill);
        // While the screen is shared the same button means stop. It must not open the picker or
        // ask for sources, which the query count of zero confirms.
        tap(buttonOf(w, "screenButton"));
        QTRY_VERIFY(!rig.e().screenOn());
        QCOMPARE(rig.sourceQueries, 0);
        QVERIFY(!screenOf(w)->sourcesOpen());
    }

    void theBannersStopButtonStopsSharing_data() {
        QTest::addColumn<bool>("peerVideo");
        QTest::newRow("banner under the name") << false;
        QTest::newRow("banner over the peer's video") << true;
    }
    void theBannersStopButtonStopsSharing() {
        QFETCH(bool, peerVideo);
        PanelRig rig;
        overlay::Videos videos;
        overlay::Window w(rig.e());
        // The peer's video decides which of the two banners is in use, so it is attached for the
        // second row alone and before the call becomes active.
        if (peerVideo) videos.attach(rig.e(), false, true);
        A::screenOn(rig.e()) = true;
        rig.set(CallPhase::active);
        QWidget* banner = nullptr;
        // The search by name also returns hidden widgets, so the visible banner is picked out.
        // Clicking a hidden one would prove nothing.
        for (QWidget* candidate : screenOf(w)->findChildren<QWidget*>("screenShareBanner"))
            if (candidate->isVisible()) banner = candidate;
        QVERIFY(banner);
        // The text is no button; the red "Остановить" at the right end is.
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(20, banner->height() / 2));
        QVERIFY(rig.e().screenOn());
        // The click lands 24 pixels from the right edge, on the stop text. The click before it, 20
        // pixels from the left, had to leave the sharing on, so the banner as a whole is not the
        // button.
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(banner->width() - 24, banner->height() / 2));
        QTRY_VERIFY(!rig.e().screenOn());
        // The banner has to disappear once the sharing is off, and stopping this way must not
        // start a search for sources either.
        QTRY_VERIFY(!banner->isVisible());
        QCOMPARE(rig.sourceQueries, 0);
    }

private:
    static CallScreen* s(const overlay::Window& w) { return screenOf(w); }
};

QUORVANE_TEST(CallControlsTest)
#include "call_controls_test.moc"
