/*
 * Sends real mouse events to the record button and checks what comes of them: controller state,
 * haptic counts, the recorded file and the posts that reach the test server. Every test starts
 * with a chat already open on a fake recorder and with haptic counts at zero. A press held past
 * the button's delay starts the recording, moves steer it, and the release sends, discards or
 * leaves it locked. The length of a note comes from the hand-moved clock, while the press delay
 * runs in real time unless a test fires the timer itself.
 */
#include "media/audio_player.h"
#include "media/voice_hub.h"
#include "recording_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/icons.h"

#include <QTemporaryDir>
#include <QTimer>

using namespace rectest;
using namespace composertest;

// The record button driven by mouse events as a person would, on the conversation screen.
class MicButtonGestureTest : public QObject {
    Q_OBJECT
    ScreenSession ss;
    ChatScreen* screen = nullptr;
    FakeRecorder* recorder = nullptr;
    // Stands still during a press, so a test must add at least 700 ms itself for the note to be
    // sent.
    qint64 clock = 1'000'000;

    RecordingController* rec() const { return screen->controller()->recording(); }
    MicButton* button() const { return screen->composer()->inputBar()->micButton(); }
    QPoint centre() const { return button()->rect().center(); }
    // Counts run from the reset in openChat, so they cover the current test alone.
    int haptics(Haptics::Kind kind) const { return Haptics::instance().count(kind); }

    void openChat() {
        screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        auto fake = std::make_unique<FakeRecorder>();
        recorder = fake.get();
        rec()->useRecorder(std::move(fake), [this] { return clock; });
        // The Haptics instance is shared by the whole process; without the reset, pulses from an
        // earlier test would be counted here.
        Haptics::instance().resetCounts();
    }

    // Pressed and held past 160 ms until the recording runs.
    bool pressAndHold() {
        // Leaves the button pressed on return. The caller moves and releases it, or ends the hold
        // some other way.
        QTest::mousePress(button(), Qt::LeftButton, Qt::NoModifier, centre());
        return testsupport::waitUntil([this] { return rec()->state().recording; }, 3000);
    }

    // Offsets are measured from the press point, not from the previous move, so {-90, 0} then
    // {-70, 0} is a slide back by 20 px.
    void moveBy(QPoint offset) { QTest::mouseMove(button(), centre() + offset); }

    // The button's own hold delay, read by its name.
    QTimer* holdTimer() const { return button()->findChild<QTimer*>(QStringLiteral("micPressTimer")); }

    // Held past the delay without waiting it out: the running timer fires once, by hand.
    void holdPastTheDelay() {
        QTimer* timer = holdTimer();
        QVERIFY(timer && timer->isActive());
        // Stopped first, so the real timeout cannot follow and fire a second time.
        timer->stop();
        // QTimer::timeout is a private signal that outside code cannot emit directly, so it is
        // called by name through the meta-object.
        QMetaObject::invokeMethod(timer, "timeout");
    }

    QList<QJsonObject> voicePosts() const {
        QList<QJsonObject> out;
        for (const QJsonObject& post : posts(ss.s.server.get(), "c1"))
            if (post.value("kind").toString() == "voice") out << post;
        return out;
    }

private Q_SLOTS:
    void init() {
        ss.begin();
        openChat();
    }
    void cleanup() {
        screen = nullptr;
        ss.end();
    }

    // Each row gives the drag offsets, the state expected before the release, whether a note is
    // sent, and how many Heavy and Selection pulses are felt. The offsets sit just beside the
    // marks, so a shifted threshold fails a row.
    void slides_data() {
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("runningBeforeRelease");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<int>("heavy");
        QTest::addColumn<int>("selection");
        // Locking needs the finger both high enough and not too far left: 101 px up with 59 px
        // left locks, while the next row's 61 px left does not, even at 150 px up.
        QTest::newRow("up and a little left locks")
            << QList<QPoint>{{-59, -101}} << true << false << true << false << 1 << 0;
        QTest::newRow("too far left to lock")
            << QList<QPoint>{{-61, -150}} << false << false << true << true << 0 << 0;
        // Arming gives one Selection pulse and the recording runs on; only the release throws it
        // away.
        QTest::newRow("past the mark arms, release discards")
            << QList<QPoint>{{-81, -20}} << false << true << true << false << 0 << 1;
        // The one row that ends before the finger lifts. It gives a Heavy pulse and no Selection,
        // though the jump also passes the arming mark.
        QTest::newRow("past 150 discards at once")
            << QList<QPoint>{{-151, 0}} << false << false << false << false << 1 << 0;
        // One Selection pulse in all: arming gives it and disarming adds none.
        QTest::newRow("back from -90 to -70 disarms")
            << QList<QPoint>{{-90, 0}, {-70, 0}} << false << false << true << true << 0 << 1;
        // After the lock the -200 would discard and the -90 would arm if moves still counted.
        QTest::newRow("moves after the lock change nothing")
            << QList<QPoint>{{0, -120}, {-200, 0}, {-90, 40}} << true << false << true << false << 1 << 0;
    }
    void slides() {
        QFETCH(QList<QPoint>, moves);
        QFETCH(bool, locked);
        QFETCH(bool, armed);
        QFETCH(bool, runningBeforeRelease);
        QFETCH(bool, sent);
        QFETCH(int, heavy);
        QFETCH(int, selection);
        QVERIFY(pressAndHold());
        QCOMPARE(haptics(Haptics::Kind::Medium), 1);
        // Above the 700 ms minimum, so a row that sends nothing does so because of its slide and
        // not because the note is short.
        clock += 1500;
        for (const QPoint& move : moves)
            moveBy(move);
        QCOMPARE(rec()->state().locked, locked);
        QCOMPARE(rec()->state().cancelArmed, armed);
        // Locking sets the drag back to zero, even when further moves follow.
        if (locked) QCOMPARE(rec()->state().drag, QPointF());
        // Waits, because a discard during the slide finishes asynchronously.
        QTRY_COMPARE(rec()->state().recording, runningBeforeRelease);
        QCOMPARE(haptics(Haptics::Kind::Heavy), heavy);
        QCOMPARE(haptics(Haptics::Kind::Selection), selection);
        // Released where the last move ended, so the release brings no new position with it.
        QTest::mouseRelease(button(), Qt::LeftButton, Qt::NoModifier, centre() + moves.last());
        // A locked recording goes on after the finger lifts.
        testsupport::settle();
        QTRY_COMPARE(rec()->state().recording, locked);
        if (sent) {
            QTRY_COMPARE(voicePosts().size(), 1);
        } else {
            // An absent post proves something only once the network has gone quiet; checked
            // earlier, the list would be empty even if a note were on its way.
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(voicePosts().isEmpty());
            QCOMPARE(rec()->state().recording, locked);
        }
        // A locked recording is still writing its file and a sent one keeps its copy, so only the
        // discarded rows expect it gone.
        if (!locked && !sent) QVERIFY(!QFile::exists(recorder->path));
    }

    void shortTapTogglesTheMode() {
        QVERIFY(!appState().roundMode());
        QCOMPARE(button()->icon(), bold(icons::microphone));
        // Press and release come back to back, well inside the hold delay, so this counts as a
        // tap.
        QTest::mouseClick(button(), Qt::LeftButton, Qt::NoModifier, centre());
        QVERIFY(appState().roundMode());
        QCOMPARE(button()->icon(), bold(icons::videoCamera));
        QCOMPARE(haptics(Haptics::Kind::Selection), 1);
        // The hold that would have started a recording was called off by the release.
        QVERIFY(holdTimer() && !holdTimer()->isActive());
        testsupport::settle();
        QCOMPARE(recorder->starts, 0);
        QVERIFY(!rec()->state().recording && !rec()->state().voiceStarting);
        // The session is closed before the restart, so the mode read next must come from what was
        // stored. The cleanup step calls end() once more after this.
        ss.end();
        QVERIFY(testsupport::restartApp().roundMode());
    }

    void holdWithTextOpensSpecialSend() {
        type(inputOf(screen), "Привет");
        // The press has to wait until the button knows about the text, since that decides between
        // recording and sending.
        QTRY_VERIFY(button()->hasText());
        QTest::mousePress(button(), Qt::LeftButton, Qt::NoModifier, centre());
        testsupport::settle();
        QVERIFY(!overlayNamed(screen, "specialSendSheet"));
        // The sheet waits for a 380 ms hold.
        QVERIFY(holdTimer());
        // With text the delay is the long-press one, not the 160 ms that start a recording.
        QCOMPARE(holdTimer()->interval(), MicButton::kLongPressMs);
        holdPastTheDelay();
        QTRY_VERIFY(overlayNamed(screen, "specialSendSheet"));
        QCOMPARE(haptics(Haptics::Kind::Medium), 1);
        // The sheet has taken over the gesture, so this release must not also send the text as a
        // tap would.
        QTest::mouseRelease(button(), Qt::LeftButton, Qt::NoModifier, centre());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(posts(ss.s.server.get(), "c1").isEmpty());
        QCOMPARE(recorder->starts, 0);
    }

    void tapWithTextSendsOnRelease() {
        type(inputOf(screen), "Привет");
        QTRY_VERIFY(button()->hasText());
        QTest::mousePress(button(), Qt::LeftButton, Qt::NoModifier, centre());
        // Gives a message wrongly sent on the press time to show up before the check.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(posts(ss.s.server.get(), "c1").isEmpty());
        QTest::mouseRelease(button(), Qt::LeftButton, Qt::NoModifier, centre());
        QTRY_COMPARE(posts(ss.s.server.get(), "c1").size(), 1);
        QVERIFY(!appState().roundMode());
    }

    void lostPointerIsARelease() {
        QVERIFY(pressAndHold());
        clock += 1200;
        // Armed on purpose: the lost pointer must then discard just as lifting the finger would.
        // At 1200 ms the note is long enough, so its length is not what drops it.
        moveBy({-85, 0});
        QVERIFY(rec()->state().cancelArmed);
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(button(), &deactivate);
        QTRY_VERIFY(!rec()->state().recording);
        QVERIFY(!button()->holding());
        QVERIFY(!QFile::exists(recorder->path));
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(voicePosts().isEmpty());
    }

    void buttonHidesWhileRecording() {
        QCOMPARE(button()->shownOpacity(), 1.0);
        QVERIFY(pressAndHold());
        QTRY_COMPARE(button()->shownOpacity(), 0.0);
        // The button only turns transparent. A widget that was really hidden would stop getting
        // the moves and the release of the press it is holding.
        QVERIFY(button()->isVisible());
        QTest::mouseRelease(button(), Qt::LeftButton, Qt::NoModifier, centre());
        QTRY_COMPARE(button()->shownOpacity(), 1.0);
    }

    void startClosesTheEmojiPanel() {
        screen->composer()->_toggleEmoji();
        QVERIFY(screen->composer()->emojiOpen());
        QVERIFY(pressAndHold());
        QVERIFY(!screen->composer()->emojiOpen());
        // Both the flag and the panel must be gone by the time the recording runs, without further
        // waiting.
        QVERIFY(!screen->composer()->emojiPanel());
        QTest::mouseRelease(button(), Qt::LeftButton, Qt::NoModifier, centre());
    }

    void recordingStopsVoicePlayback() {
        VoiceHub& hub = VoiceHub::instance();
        // The hub is a single shared instance, so it is reset here and again at the end to keep
        // the fake player and the temporary cache folder out of other tests.
        hub.resetForTests();
        hub.setPlayerFactoryForTests([](QObject* parent) { return new FakeAudioPlayer(parent); });
        QTemporaryDir cache;
        hub.setCacheFolderForTests(cache.path());
        QTemporaryDir files;
        const QString local = files.filePath("note.m4a");
        QFile note(local);
        // The four bytes are no real audio; the file only has to exist, since the fake player
        // stands in for decoding.
        QVERIFY(note.open(QIODevice::WriteOnly) && note.write("note") == 4);
        note.close();
        testsupport::await(hub.play(VoiceItem{"n1", "c1", QString(), local, "Борис", 1500, false}));
        QTRY_VERIFY(hub.now() && hub.now()->playing);
        QVERIFY(pressAndHold());
        // The hub holds no current item at all, so playback was ended, not paused.
        QVERIFY(!hub.now());
        QTest::mouseRelease(button(), Qt::LeftButton, Qt::NoModifier, centre());
        hub.resetForTests();
    }
};

QUORVANE_TEST(MicButtonGestureTest)
#include "button_test.moc"
