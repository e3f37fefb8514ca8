// Two engines in a loopback call through the test server, capturing the test provider's microphones and
// cameras: mute, camera toggles, device switches and the failures a person sees.
#include "../overlay/overlay_support.h"
#include "capture_rig.h"
#include "core/io/prefs_store.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <gst/gst.h>

using namespace callrig;
using namespace fakedevices;
using namespace capturerig;

namespace {

// Reads the stored preference back directly, so a test can tell a choice that was written from one
// the engine merely reports as current.
std::optional<QString> saved(const QString& key) {
    return PrefsStore::instance().getText(key);
}

// Elements freed since the test began watching them; GStreamer may free them on one of its threads.
std::atomic<int> g_freed{0};

// A weak reference does not keep the element alive, so watching cannot delay the release being
// tested. The callback touches nothing but the atomic counter because it may run outside the
// test's thread. The counter is shared by the whole file, so a test has to reset it before its
// first watch and then expect one count for each element it watched.
void watchFreed(GstElement* element) {
    g_object_weak_ref(
        G_OBJECT(element), [](gpointer, GObject*) { g_freed.fetch_add(1); }, nullptr);
}

} // namespace

// Each test starts with the standard device set, so one that needs other devices replaces the set
// before it builds its call. The call is local to the test and is gone when cleanup runs. That
// lets cleanup demand that no capture is left at all, whatever the test did.
class CaptureCallTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install(); }
    void init() { set(standardSet()); }
    // Waits because a capture may wind down a little after its call is destroyed. A leaked capture
    // fails the test that left it behind, before it can upset a later count of running captures.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(GstCaptureTrack::running(), 0, 10000); }

    // Follows one capture object through mute and unmute, watching it from both ends: the local
    // level and buffer count on Alice's side, the received level and the microphone flag on
    // Boris's.
    void mutingKeepsTheMicrophoneRunningAndSilencesTheFarSide() {
        CapturePair call(false);
        CallManager& alice = call.alice->e();
        CallManager& boris = call.boris->e();
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);
        // Sound has to be flowing first. Without this the silence checks below would also pass on
        // a call that never carried any audio.
        QTRY_VERIFY_WITH_TIMEOUT(boris.remoteLevel() > 0.2 && alice.micLevel() > 0.1, 10000);
        auto* microphone = dynamic_cast<GstCaptureTrack*>(alice.localMediaForTests()->microphone().get());
        QVERIFY(microphone);

        alice.toggleMic();
        QVERIFY(!alice.micOn());
        // Read before the event loop runs again: the toggle itself must zero the local level, not
        // leave it to the next measurement.
        QCOMPARE(alice.micLevel(), 0.0);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(boris.remoteLevel() < 0.05, 1000);
        // Bounds the real time as well: the far side must be silent within a second of the toggle,
        // however the wait above spent its steps.
        QVERIFY(clock.elapsed() <= 1000);
        // The flag is checked apart from the level, since silence in the audio alone does not tell
        // Boris that the microphone was switched off.
        QTRY_VERIFY_WITH_TIMEOUT(!boris.peerMic(), 5000);
        // The same capture goes on (silence), so unmuting is immediate.
        const int buffers = microphone->buffersOut();
        // One buffer beyond the count taken after muting shows that the capture still runs. The
        // unchanged pointer on the next line shows that it is the same capture and not a restarted
        // one.
        QTRY_VERIFY_WITH_TIMEOUT(microphone->buffersOut() > buffers, testsupport::patientMs(5000));
        QCOMPARE(alice.localMediaForTests()->microphone().get(), microphone);
        QCOMPARE(alice.micLevel(), 0.0);

        alice.toggleMic();
        // Sound and flag have to return together here: a flag alone would not prove that the
        // capture's real sound replaced the silence.
        QTRY_VERIFY_WITH_TIMEOUT(boris.remoteLevel() > 0.2 && boris.peerMic(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(alice.micLevel() > 0.1, 3000);
        alice.hangup();
    }

    // Turning the camera off drops the local track and preview, and turning it on opens a new
    // capture. The far side must follow both changes through its peer flag and its frames, with no
    // new session description sent by either engine.
    void cameraOffAndOnReplacesTheTrackWithoutRenegotiation() {
        CapturePair call(true);
        CallManager& alice = call.alice->e();
        CallManager& boris = call.boris->e();
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);
        QVERIFY(alice.camOn());
        QVERIFY(alice.localRenderer());
        QTRY_VERIFY_WITH_TIMEOUT(!alice.localRenderer()->frame().isNull(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(boris.remoteReady() && boris.peerCam(), 10000);
        // CapturePair turns the saver on by default, and the saver's camera request is 480x360, so
        // the received picture must have exactly that size.
        QCOMPARE(boris.remoteFrame().size(), QSize(480, 360));

        // finish returns once the toggle's task has ended, so the local state can be checked at
        // once. What Boris sees still has to travel and gets a wait of its own.
        finish(alice.toggleCamera());
        QVERIFY(!alice.camOn());
        QVERIFY(!alice.cameraTrackForTests());
        QVERIFY(!alice.localRenderer());
        QTRY_VERIFY_WITH_TIMEOUT(!boris.peerCam(), 5000);

        finish(alice.toggleCamera());
        QVERIFY(alice.camOn());
        QVERIFY(alice.cameraTrackForTests());
        QTRY_VERIFY_WITH_TIMEOUT(boris.peerCam(), 5000);
        // The spy is created after the flag came back, so it counts new frames alone. A last frame
        // kept from before the camera went off cannot satisfy it.
        QSignalSpy frames(&boris, &CallManager::remoteFrameChanged);
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() > 5, 5000);
        QVERIFY(noRenegotiation(call));
        alice.hangup();
    }

    // Hangs up while the camera toggle is suspended halfway. The toggle must still finish, and
    // must not attach its late result to a call that is already over.
    void aCameraThatOpensAfterTheCallEndedIsReleased() {
        CapturePair call(false);
        CallManager& alice = call.alice->e();
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);
        bool done = false;
        // The coroutine reaches its captures through this lambda object, so the lambda and the
        // flag have to stay in scope until the wait below has seen the task finish. The task
        // starts running as soon as it is called, so the toggle has been entered when the next
        // statement is reached.
        auto opening = [&]() -> QCoro::Task<> {
            co_await alice.toggleCamera();
            done = true;
        };
        auto running = opening();
        QVERIFY(!done); // the camera is still opening
        alice.hangup();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(!alice.camOn());
        QVERIFY(!alice.cameraTrackForTests());
        // Checked while the call object still exists: the engine has to release the captures
        // itself, without help from the destruction of the rig.
        QTRY_COMPARE_WITH_TIMEOUT(GstCaptureTrack::running(), 0, 10000);
    }

    void aFailingCameraLeavesTheCallAsItWasWithAHint() {
        set({mic("Микрофон", "mic-a", 440, true), output("Динамики", "out-a"),
             brokenCamera("Сломанная камера", "/dev/video9")});
        // An audio call does not open the camera at the start, so the broken one is first touched
        // by the toggle, in a call that is already active.
        CapturePair call(false);
        CallManager& alice = call.alice->e();
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);
        finish(alice.toggleCamera());
        QCOMPARE(alice.hint(), std::optional<QString>("Нет доступа к камере"));
        QVERIFY(!alice.camOn());
        QCOMPARE(alice.phase(), CallPhase::active);
        alice.hangup();
    }

    // No working microphone fails the start with the media error text, before anybody rings.
    void aFailingMicrophoneEndsTheStartWithAnError_data() {
        // Three ways to have no usable microphone: one that is broken, no input device in the
        // list, and one whose source is an appsrc that this test never feeds with data.
        QTest::addColumn<QString>("microphone");
        QTest::newRow("broken") << "broken";
        QTest::newRow("none") << "none";
        QTest::newRow("gives no sound") << "silent";
    }
    void aFailingMicrophoneEndsTheStartWithAnError() {
        QFETCH(QString, microphone);
        if (microphone == QLatin1String("broken"))
            set({brokenMic("Сломанный микрофон", "mic-broken"), output("Динамики", "out-a")});
        else if (microphone == QLatin1String("none"))
            set({output("Динамики", "out-a", true)});
        else
            set({Spec{"audioinput", QStringLiteral("Виртуальный микрофон"), "mic-silent",
                      "appsrc is-live=true", true},
                 output("Динамики", "out-a", true)});
        // The rig is built by hand because CapturePair's constructor waits for Boris to ring,
        // which must not happen here.
        Rig rig(1.0);
        Side& alice = rig.add("u1", "dev_alice", capturing());
        Side& boris = rig.add("u2", "dev_boris", capturing());
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), testsupport::patientMs(5000));
        // The task is held but not awaited. The outcome is read from the phase, so the wait also
        // covers the time the engine needs to give up on a microphone that stays silent.
        auto placing =
            alice.e().start(CallTarget{std::nullopt, "c1", QStringLiteral("Борис"), boris.userId, false});
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::ended, testsupport::patientMs(10000));
        QCOMPARE(alice.e().endReason(), std::optional<QString>("error"));
        QCOMPARE(alice.e().endMessage(), std::optional<QString>("Не удалось начать звонок"));
        // The microphone has to be tried before the invitation goes out. With the opposite order
        // Boris's phone would ring for a call that cannot start.
        QVERIFY(rig.sent(alice, "call.invite").isEmpty());
        QCOMPARE(boris.e().phase(), CallPhase::idle);
    }

    // Microphone, output and camera go through the same pattern. A working device must become the
    // engine's choice, be stored and carry media. A broken one must leave the choice and the
    // stored value alone and set a hint.
    void selectionsSwitchLiveAndAFailedSwitchKeepsTheOldDevice() {
        CapturePair call(true);
        CallManager& alice = call.alice->e();
        CallManager& boris = call.boris->e();
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);
        QCOMPARE(alice.micId(), std::optional<QString>("mic-a")); // the system default
        QCOMPARE(alice.outId(), std::optional<QString>("out-a"));
        QCOMPARE(alice.camId(), std::optional<QString>("/dev/video0"));
        // The peer connection's own output is compared too, since the engine's id by itself would
        // not show where the sound is really played.
        QTRY_COMPARE_WITH_TIMEOUT(pcOf(*call.alice)->outputId(), QStringLiteral("out-a"), 5000);

        // Microphone: a new capture feeds the sender; the far side goes on hearing it.
        CaptureTrack* firstMic = alice.localMediaForTests()->microphone().get();
        finish(alice.selectMic("mic-b"));
        QCOMPARE(alice.micId(), std::optional<QString>("mic-b"));
        QCOMPARE(saved("call_dev_mic"), std::optional<QString>("mic-b"));
        QVERIFY(alice.localMediaForTests()->microphone().get() != firstMic);
        QVERIFY(!alice.hint());
        // What the far side measures from here on is the new capture's sound: it runs, and levels taken
        // after that still show the tone.
        auto* secondMic = dynamic_cast<GstCaptureTrack*>(alice.localMediaForTests()->microphone().get());
        QVERIFY(secondMic);
        QTRY_VERIFY_WITH_TIMEOUT(secondMic->buffersOut() > 0, testsupport::patientMs(5000));
        // Created after the new capture has delivered a buffer, so the three level changes awaited
        // next are all measured after that moment. A level left over from the old microphone is
        // not enough.
        QSignalSpy levels(&boris, &CallManager::levelsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(levels.size() >= 3 && boris.remoteLevel() > 0.2,
                                 testsupport::patientMs(5000));
        finish(alice.selectMic("mic-broken"));
        QCOMPARE(alice.micId(), std::optional<QString>("mic-b"));
        QCOMPARE(saved("call_dev_mic"), std::optional<QString>("mic-b"));
        QCOMPARE(alice.hint(), std::optional<QString>("Не удалось переключить микрофон"));
        // Cleared so that the next hint check cannot be met by this message.
        alice.clearHint();

        // Output.
        finish(alice.selectSpeakerDevice("out-b"));
        QCOMPARE(alice.outId(), std::optional<QString>("out-b"));
        QCOMPARE(saved("call_dev_out"), std::optional<QString>("out-b"));
        // No wait this time: when the switch's task has ended, the peer connection must already be
        // on the new output.
        QCOMPARE(pcOf(*call.alice)->outputId(), QStringLiteral("out-b"));
        finish(alice.selectSpeakerDevice("out-broken"));
        QCOMPARE(alice.outId(), std::optional<QString>("out-b"));
        QCOMPARE(saved("call_dev_out"), std::optional<QString>("out-b"));
        QCOMPARE(alice.hint(), std::optional<QString>("Не удалось переключить звук"));
        alice.clearHint();
        // Sound still flows into the exchanged sink: Boris's mute and unmute reach Alice's level.
        boris.toggleMic();
        QTRY_VERIFY_WITH_TIMEOUT(alice.remoteLevel() < 0.05, 3000);
        boris.toggleMic();
        QTRY_VERIFY_WITH_TIMEOUT(alice.remoteLevel() > 0.2, 3000);

        // Camera: the new capture replaces the sent track.
        CaptureTrack* firstCamera = alice.cameraTrackForTests();
        finish(alice.selectCamera("/dev/video2"));
        QCOMPARE(alice.camId(), std::optional<QString>("/dev/video2"));
        QCOMPARE(saved("call_dev_cam"), std::optional<QString>("/dev/video2"));
        QVERIFY(alice.cameraTrackForTests() && alice.cameraTrackForTests() != firstCamera);
        QSignalSpy frames(&boris, &CallManager::remoteFrameChanged);
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() > 5, 5000);
        finish(alice.selectCamera("/dev/video9"));
        QCOMPARE(alice.camId(), std::optional<QString>("/dev/video2"));
        QCOMPARE(saved("call_dev_cam"), std::optional<QString>("/dev/video2"));
        QCOMPARE(alice.hint(), std::optional<QString>("Эта камера недоступна"));
        // A failed switch must not turn the camera off either: the capture that was being sent
        // stays in use.
        QVERIFY(alice.camOn());
        // One check covers all the switches above, the failed ones included: neither side sent a
        // new session description.
        QVERIFY(noRenegotiation(call));
        alice.hangup();
        // The next selection is meant to run without a call, so the hangup has to be complete
        // first.
        QTRY_COMPARE_WITH_TIMEOUT(alice.phase(), CallPhase::ended, 5000);

        // The next call starts on the saved devices.
        finish(alice.selectMic("mic-a")); // nothing runs: chosen and saved at once
        QCOMPARE(saved("call_dev_mic"), std::optional<QString>("mic-a"));
    }

    // Walks through the choice of the next camera by changing the list under a running call. With
    // three cameras, the one after position 2 is position 0. If the current id is no longer
    // listed, the first entry is taken. If the current camera is the sole entry, the engine keeps
    // it and sets a hint.
    void switchCameraGoesToTheNextCameraOrSaysThereIsNone() {
        set({mic("Микрофон", "mic-a", 440, true), output("Динамики", "out-a"),
             camera("Первая", "/dev/video0"), camera("Вторая", "/dev/video1", 18),
             camera("Третья", "/dev/video2", 1)});
        CapturePair call(true);
        CallManager& alice = call.alice->e();
        QTRY_VERIFY_WITH_TIMEOUT(call.active() && alice.camOn(), 20000);

        // The third in use: wraps to the first.
        finish(alice.selectCamera("/dev/video2"));
        QCOMPARE(alice.camId(), std::optional<QString>("/dev/video2"));
        finish(alice.switchCamera());
        QCOMPARE(alice.camId(), std::optional<QString>("/dev/video0"));

        // The chosen camera is gone from the list: the first.
        set({mic("Микрофон", "mic-a", 440, true), camera("Вторая", "/dev/video1", 18),
             camera("Третья", "/dev/video2", 1)});
        // /dev/video0 is in use but missing from the new list, so it has no position to step from.
        // The first camera left is /dev/video1.
        finish(alice.switchCamera());
        QCOMPARE(alice.camId(), std::optional<QString>("/dev/video1"));
        // Still empty after the wrap and after the fallback, so the hint checked below comes from
        // the last switch.
        QVERIFY(!alice.hint());

        // One camera: nothing to switch to.
        set({mic("Микрофон", "mic-a", 440, true), camera("Вторая", "/dev/video1", 18)});
        finish(alice.switchCamera());
        QCOMPARE(alice.hint(), std::optional<QString>("Другой камеры не найдено"));
        QCOMPARE(alice.camId(), std::optional<QString>("/dev/video1"));
        alice.hangup();
    }

    // A machine without devices calls with the test sources, as the voice and round notes record.
    void aMachineWithoutDevicesCallsWithTheTestSources() {
        // Set before the engines are built and open their media, so that both of them find it.
        qputenv("QUORVANE_TEST_SOURCES", "1");
        // A failed check returns from the test early. The guard still unsets the variable then,
        // which would otherwise stay set for the tests that follow in this process.
        auto restore = qScopeGuard([] { qunsetenv("QUORVANE_TEST_SOURCES"); });
        set({output("Динамики", "out-a", true)});
        CapturePair call(true);
        CallManager& alice = call.alice->e();
        CallManager& boris = call.boris->e();
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), testsupport::patientMs(20000));
        // The chosen ids name the test sources themselves, so the call did not quietly start
        // without a microphone or camera.
        QCOMPARE(alice.micId(), std::optional<QString>("test:tone"));
        QCOMPARE(alice.camId(), std::optional<QString>("test:0"));
        QVERIFY(alice.micOn());
        QVERIFY(!alice.hint());
        // The tone and the test picture arrive.
        QTRY_VERIFY_WITH_TIMEOUT(boris.remoteLevel() > 0.1 && boris.remoteReady(),
                                 testsupport::patientMs(10000));
        QCOMPARE(boris.remoteFrame().size(), QSize(480, 360));
        alice.hangup();
        // Looks at the far side: Boris must see an ordinary end of the call, not an error.
        QTRY_COMPARE_WITH_TIMEOUT(boris.phase(), CallPhase::ended, testsupport::patientMs(5000));
        QCOMPARE(boris.endReason(), std::optional<QString>("ended"));
    }

    // After a live switch the received sound plays through the new microphone's echo probe at once; once
    // the call is gone both probes are freed.
    void aLiveMicrophoneSwitchMovesEchoCancellationAtOnce() {
        // The counter is global, so anything counted earlier would spoil the exact total expected
        // at the end.
        g_freed.store(0);
        // Held by pointer so the call can be destroyed in the middle of the test and the release
        // of its elements observed afterwards.
        auto call = std::make_unique<CapturePair>(false);
        CallManager& alice = call->alice->e();
        QTRY_VERIFY_WITH_TIMEOUT(call->active(), testsupport::patientMs(20000));
        // Looks the microphone up anew at each use, because the switch replaces the capture and a
        // stored pointer would go on naming the old one.
        const auto microphone = [&alice] {
            return dynamic_cast<GstCaptureTrack*>(alice.localMediaForTests()->microphone().get());
        };
        // Names are kept instead of element pointers, so they can still be compared when the first
        // probe may already be freed.
        const QString first = microphone() ? microphone()->echoProbeName() : QString();
        QVERIFY(!first.isEmpty());
        watchFreed(microphone()->echoProbe());
        QTRY_COMPARE_WITH_TIMEOUT(pcOf(*call->alice)->playingEchoProbe(), first,
                                  testsupport::patientMs(10000));
        finish(alice.selectMic("mic-b"));
        QCOMPARE(alice.micId(), std::optional<QString>("mic-b"));
        const QString second = microphone() ? microphone()->echoProbeName() : QString();
        // The names have to differ, or the wait below would be met by the old probe and prove
        // nothing about the move.
        QVERIFY(!second.isEmpty() && second != first);
        watchFreed(microphone()->echoProbe());
        QTRY_COMPARE_WITH_TIMEOUT(pcOf(*call->alice)->playingEchoProbe(), second,
                                  testsupport::patientMs(3000));
        // The sound goes on through the exchanged probe.
        call->boris->e().toggleMic();
        QTRY_VERIFY_WITH_TIMEOUT(alice.remoteLevel() < 0.05, testsupport::patientMs(3000));
        call->boris->e().toggleMic();
        QTRY_VERIFY_WITH_TIMEOUT(alice.remoteLevel() > 0.2, testsupport::patientMs(3000));
        alice.hangup();
        // The call is gone after this line, and the reference to Alice's engine with it, so the
        // remaining checks use process-wide counters.
        call.reset();
        QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, testsupport::patientMs(10000));
        // Exactly two: the first microphone's probe and the second's, one watch each. A lower
        // count means that something still holds a reference to one of them.
        QTRY_COMPARE_WITH_TIMEOUT(g_freed.load(), 2, testsupport::patientMs(10000));
    }

    // Clicks the real button in the overlay and goes there and back: with two cameras the
    // positions run 0, 1, 0.
    void theTopBarsSwitchButtonTurnsToTheOtherCamera() {
        set({mic("Микрофон", "mic-a", 440, true), output("Динамики", "out-a"),
             camera("Первая", "/dev/video0"), camera("Вторая", "/dev/video1", 18)});
        // The last argument leaves the call unanswered, so the switch is tried while it is still
        // ringing. That is why the wait below looks at Alice's camera and not at active().
        CapturePair call(true, true, false);
        CallManager& alice = call.alice->e();
        QTRY_VERIFY_WITH_TIMEOUT(alice.camOn() && alice.cameraTrackForTests(), testsupport::patientMs(20000));
        QCOMPARE(alice.camId(), std::optional<QString>("/dev/video0"));
        overlay::Window w(alice);
        auto* button = w.layer->screen()->findChild<QWidget*>("switchCameraButton");
        QVERIFY(button);
        QVERIFY(button->isVisible());
        CaptureTrack* first = alice.cameraTrackForTests();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // The click gives the test no task to wait for, so the change is seen by polling the
        // camera id.
        QTRY_COMPARE_WITH_TIMEOUT(alice.camId(), std::optional<QString>("/dev/video1"),
                                  testsupport::patientMs(10000));
        QVERIFY(alice.cameraTrackForTests() != first);
        QVERIFY(!alice.hint());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(alice.camId(), std::optional<QString>("/dev/video0"),
                                  testsupport::patientMs(10000));
        alice.hangup();
    }
};

QUORVANE_TEST(CaptureCallTest)
#include "capture_call_test.moc"
