/*
 * Calls the recording controller's entry points directly and then checks three sides: the
 * controller's state, what the fake cameras counted, and the toasts, typing states and posts that
 * came out. Fault and hold flags on the cameras are read when the matching camera step runs, so a
 * test sets them before the call that reaches that step. Recording length comes from r.clock, so a
 * test adds the milliseconds it wants and reads the same number back in the post's text. Results
 * that arrive later are polled with QTRY macros, and a check that nothing was sent comes after a
 * wait for the network.
 */
#include "media/round_hub.h"
#include "round_fixture.h"
#include "test_registry.h"
#include "ui/icons.h"

#include <QDir>
#include <QFileInfo>

using namespace roundtest;

// The round recording state table on fake cameras and a hand-moved clock, sending to the test server.
class RoundControllerTest : public QObject {
    Q_OBJECT
    RoundRig r;

    // The fakes only append to their list of paths, so a discarded recording stays listed; the
    // disk check tells it apart. An empty result means nothing was recorded or the file has been
    // removed.
    QStringList roundFiles() const {
        QStringList out;
        for (const QString& path : r.cameras->files)
            if (QFile::exists(path)) out << path;
        return out;
    }

private Q_SLOTS:
    // Qt Test runs this pair around each data row too, so every row gets a fresh rig and counters
    // that start at zero.
    void init() { r.beginRound(); }
    void cleanup() { r.endRound(); }

    // The two rows sit on either side of the shortest note: 899 ms is dropped with a hint, 900 ms
    // is already long enough.
    void lengthLimits_data() {
        QTest::addColumn<qint64>("heldMs");
        QTest::addColumn<bool>("sent");
        QTest::newRow("899 ms") << qint64(899) << false;
        QTest::newRow("900 ms") << qint64(900) << true;
    }
    void lengthLimits() {
        QFETCH(qint64, heldMs);
        QFETCH(bool, sent);
        QVERIFY(r.holdRound());
        QTRY_COMPARE(r.typingStates(), QStringList{"video"});
        r.clock += heldMs;
        r.rec()->voiceRelease();
        QTRY_VERIFY(!r.state().roundOn);
        // The camera must be let go on both outcomes, so this stands before the branch.
        QTRY_COMPARE(r.cameras->releases, 1);
        // A sent note adds the upload's own notices after these.
        QTRY_COMPARE(r.typingStates().mid(0, 2), (QStringList{"video", "stop"}));
        if (!sent) {
            QTRY_COMPARE(r.toastTexts(), QStringList{"Удерживай кнопку, чтобы записать видеосообщение"});
            QCOMPARE(std::get<2>(r.toasts.first()), uint(icons::videoCamera));
            QVERIFY(roundFiles().isEmpty());
            // An empty list of posts proves nothing while a request could still be under way, so
            // the network has to go quiet first.
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(r.roundPosts().isEmpty());
            return;
        }
        QTRY_COMPARE(r.roundPosts().size(), 1);
        // The text carries the length in milliseconds, here exactly what the clock was moved by.
        QCOMPARE(r.roundPosts().first().value("text").toString(), QStringLiteral("round:900"));
        QVERIFY(r.toasts.isEmpty());
    }

    void aMinuteSendsByItself() {
        QVERIFY(r.holdRound());
        // The upward drag locks the recording, so it goes on without the button being held and
        // only the time limit can end it here.
        r.rec()->voiceDrag({0, -120});
        QVERIFY(r.state().locked);
        r.clock += 59'999;
        // Ticking by hand makes the controller judge the limit at exactly 59,999 ms, where it must
        // go on; one more millisecond makes 60,000 and the next tick ends and sends the note.
        r.rec()->_clockTick();
        QVERIFY(r.state().roundOn);
        r.clock += 1;
        r.rec()->_clockTick();
        QVERIFY(!r.state().roundOn);
        QTRY_COMPARE(r.roundPosts().size(), 1);
        QCOMPARE(r.roundPosts().first().value("text").toString(), QStringLiteral("round:60000"));
    }

    // The clock moves 7000 ms in all, 1000 before the pause, 5000 during it and 1000 after, and
    // the note must say 2000.
    void pausedTimeIsLeftOut() {
        QVERIFY(r.holdRound());
        r.rec()->voiceDrag({0, -120});
        r.clock += 1000;
        testsupport::await(r.rec()->_togglePause());
        QVERIFY(r.state().paused);
        r.clock += 5000;
        testsupport::await(r.rec()->_togglePause());
        QVERIFY(!r.state().paused);
        r.clock += 1000;
        r.rec()->finishRecording(false);
        QTRY_COMPARE(r.roundPosts().size(), 1);
        QCOMPARE(r.roundPosts().first().value("text").toString(), QStringLiteral("round:2000"));
    }

    // Released while the camera was still opening: the hint, and the late camera goes quietly.
    void releaseBeforeTheCameraIsUp() {
        // The fake counts an open before its initialize() waits, so opens reaches 1 while the
        // camera is not yet held.
        r.cameras->holdInit = true;
        r.rec()->startRecording();
        QTRY_COMPARE(r.cameras->opens, 1);
        QVERIFY(r.state().roundOn && !r.state().roundRolling);
        r.rec()->voiceRelease();
        QTRY_COMPARE(r.toastTexts(), QStringList{"Удерживай кнопку, чтобы записать видеосообщение"});
        QVERIFY(!r.state().roundOn && !r.state().recording);
        // Only now does the abandoned camera finish opening. It becomes held and must be released
        // at once, bringing held back to 0, with no file ever started.
        r.cameras->proceed();
        QTRY_COMPARE(r.cameras->releases, 1);
        QCOMPARE(r.cameras->held, 0);
        QVERIFY(r.cameras->files.isEmpty());
        QVERIFY(!r.rec()->roundCamera());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(r.framesArrived());
        // The "video" state belongs to a camera that records, so a hold that never got that far
        // leaves only "stop".
        QCOMPARE(r.typingStates(), QStringList{"stop"});
        QVERIFY(r.roundPosts().isEmpty());
        QCOMPARE(r.toasts.size(), 1);
    }

    // The fault mended: a quick second hold waits for the first camera to be let go.
    void quickSecondHoldWaitsForTheRelease() {
        // With this set, opening the second camera too early would throw "busy" and show a toast,
        // which is why the empty toast list further down matters.
        r.cameras->exclusive = true;
        r.cameras->holdRelease = true;
        r.cameras->holdInit = true;
        r.rec()->startRecording();
        QTRY_COMPARE(r.cameras->opens, 1);
        r.rec()->voiceRelease();
        r.toasts.clear();
        // The first camera has already read the flag and still waits for proceed(); clearing it
        // lets only the second one open without waiting.
        r.cameras->holdInit = false;
        r.rec()->startRecording();
        QVERIFY(r.rec()->cameraReleasing());
        r.cameras->proceed();
        // The first camera is up and letting go, slowly: the second hold opens nothing meanwhile.
        testsupport::settle();
        QCOMPARE(r.cameras->opens, 1);
        QCOMPARE(r.cameras->releases, 0);
        QVERIFY(r.rec()->cameraReleasing());
        QVERIFY(!r.state().roundRolling);
        // Cleared before letGo(), so the first release wakes up and the second camera's own
        // release at the end of the test does not wait for another signal.
        r.cameras->holdRelease = false;
        r.cameras->letGo();
        QTRY_VERIFY(r.state().roundRolling);
        QCOMPARE(r.cameras->opens, 2);
        QCOMPARE(r.cameras->releases, 1);
        QCOMPARE(r.cameras->held, 1);
        QVERIFY(r.toasts.isEmpty());
        // The clock has not moved before this, so 1500 ms is the second hold's length alone.
        r.clock += 1500;
        r.rec()->voiceRelease();
        QTRY_COMPARE(r.roundPosts().size(), 1);
        QCOMPARE(r.roundPosts().first().value("text").toString(), QStringLiteral("round:1500"));
        QTRY_COMPARE(r.cameras->held, 0);
    }

    // A new note right after one was sent opens its camera only once the previous one is let go.
    void nextNoteWaitsForThePreviousCamera() {
        r.cameras->exclusive = true;
        r.cameras->holdRelease = true;
        QVERIFY(r.holdRound());
        r.clock += 1000;
        r.rec()->voiceRelease();
        QVERIFY(!r.state().roundOn);
        r.rec()->startRecording();
        // The sent note's camera is letting go, slowly: the next one is not opened meanwhile.
        QTRY_VERIFY(r.rec()->cameraReleasing());
        testsupport::settle();
        QCOMPARE(r.cameras->opens, 1);
        QCOMPARE(r.cameras->releases, 0);
        QVERIFY(!r.state().roundRolling);
        r.cameras->holdRelease = false;
        r.cameras->letGo();
        QTRY_VERIFY(r.state().roundRolling);
        QCOMPARE(r.cameras->releases, 1);
        QVERIFY(r.toasts.isEmpty());
        // One post only: the first note was sent although its camera was slow to let go, and the
        // second is still recording.
        QTRY_COMPARE(r.roundPosts().size(), 1);
    }

    void refusals_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("error");
        // The call is a plain notice, not an error; the camera faults below share one error text.
        QTest::newRow("during a call") << "call"
                                       << "Во время звонка записать кружочек нельзя" << false;
        QTest::newRow("no camera") << "none"
                                   << "Нет доступа к камере или микрофону" << true;
        QTest::newRow("camera fails") << "init"
                                      << "Нет доступа к камере или микрофону" << true;
        QTest::newRow("recording fails") << "start"
                                         << "Нет доступа к камере или микрофону" << true;
    }
    void refusals() {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        QFETCH(bool, error);
        if (fault == "call") r.conversation->setCallPhaseSource([] { return CallPhase::active; });
        if (fault == "none") r.cameras->list.clear();
        r.cameras->failInit = fault == "init";
        // The two faults strike at different depths: a failed init throws before the camera counts
        // as held, a failed start after it, so only the latter has to be released to bring held
        // back to 0.
        r.cameras->failStart = fault == "start";
        r.rec()->startRecording();
        QTRY_COMPARE(r.toastTexts(), QStringList{toast});
        QCOMPARE(std::get<1>(r.toasts.first()), error);
        // The overlay closes; nothing records or stays open.
        QVERIFY(!r.state().roundOn && !r.state().recording && !r.state().locked);
        QTRY_COMPARE(r.cameras->held, 0);
        // A call or an empty camera list is refused before anything is opened; the other faults
        // need one open to show themselves.
        QCOMPARE(r.cameras->opens, fault == "call" || fault == "none" ? 0 : 1);
        QVERIFY(roundFiles().isEmpty());
        QVERIFY(!r.typingStates().contains("video"));
    }

    void endedCallAllowsARecording() {
        r.conversation->setCallPhaseSource([] { return CallPhase::ended; });
        QVERIFY(r.holdRound());
    }

    void failedPauseChangesNothing() {
        QVERIFY(r.holdRound());
        r.rec()->voiceDrag({0, -120});
        r.cameras->failPause = true;
        testsupport::await(r.rec()->_togglePause());
        QVERIFY(!r.state().paused);
        QCOMPARE(r.toastTexts(), QStringList{"На этой камере пауза недоступна"});
        QCOMPARE(std::get<2>(r.toasts.first()), uint(icons::videoCamera));
    }

    // Each step doubles the zoom, stops at the maximum and then wraps to the minimum. For 1..3
    // that is 2, then 4 cut to 3, then 1; a camera reporting 10 is treated as 8.
    void zoomSteps_data() {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("reported");
        QTest::addColumn<QList<double>>("steps");
        QTest::newRow("1..8") << 1.0 << 8.0 << QList<double>{2, 4, 8, 1};
        QTest::newRow("1..3") << 1.0 << 3.0 << QList<double>{2, 3, 1};
        QTest::newRow("1..1.5") << 1.0 << 1.5 << QList<double>{1.5, 1};
        QTest::newRow("10 caps at 8") << 1.0 << 10.0 << QList<double>{2, 4, 8, 1};
    }
    void zoomSteps() {
        QFETCH(double, low);
        QFETCH(double, reported);
        QFETCH(QList<double>, steps);
        r.cameras->zoomMin = low;
        r.cameras->zoomMax = reported;
        QVERIFY(r.holdRound());
        QCOMPARE(r.state().zoom, low);
        QCOMPARE(r.state().zoomMax, std::min(reported, 8.0));
        for (double step : steps) {
            r.rec()->_zoomStep();
            QCOMPARE(r.state().zoom, step);
        }
        // The state alone could change without the camera being told, so the last level the fake
        // received is compared too.
        QCOMPARE(r.cameras->zoomSets.last(), steps.last());
    }

    void pinchFollowsTheBase() {
        r.cameras->zoomMax = 8;
        QVERIFY(r.holdRound());
        r.rec()->_zoomStep(); // 2
        // The pinch scale multiplies the zoom held at its start, here 2: 1.5 gives 3, and 10 gives
        // 20, cut to 8.
        r.rec()->pinchStart();
        r.rec()->pinchUpdate(1.5);
        QCOMPARE(r.state().zoom, 3.0);
        r.rec()->pinchUpdate(10);
        QCOMPARE(r.state().zoom, 8.0);
        // Within 0.02 of the zoom nothing changes.
        const int sets = int(r.cameras->zoomSets.size());
        // The new base is 8, so 0.999 asks for 7.992, only 0.008 away, and no call reaches the
        // camera.
        r.rec()->pinchStart();
        r.rec()->pinchUpdate(0.999);
        QCOMPARE(r.state().zoom, 8.0);
        QCOMPARE(int(r.cameras->zoomSets.size()), sets);
    }

    void failedZoomReadGivesNoRange() {
        // A maximum of 4 is set so that the 1 expected below can only come from the failed read,
        // not from the fake's default.
        r.cameras->zoomMax = 4;
        r.cameras->failZoomRead = true;
        QVERIFY(r.holdRound());
        QCOMPARE(r.state().zoomMin, 1.0);
        QCOMPARE(r.state().zoomMax, 1.0);
    }

    void flipSwitchesAndPutsTheLightOut() {
        QVERIFY(r.holdRound());
        r.rec()->_toggleTorch();
        QVERIFY(r.state().torchOn);
        QVERIFY(r.state().frontCam);
        testsupport::await(r.rec()->_flipRoundCam());
        QCOMPARE(r.cameras->switches, 1);
        QCOMPARE(r.state().camFlips, 1);
        QVERIFY(!r.state().frontCam);
        QVERIFY(!r.state().torchOn);
        // The fake's switch replaces info inside the same object, so the id shows which lens the
        // controller's camera now uses. The cast holds because the fake system opens nothing but
        // FakeCamera.
        QCOMPARE(static_cast<FakeCamera*>(r.rec()->roundCamera())->info.id, QStringLiteral("back"));
    }

    void flipWithOneCameraDoesNothing() {
        r.cameras->list.removeLast();
        QVERIFY(r.holdRound());
        r.rec()->_toggleTorch();
        testsupport::await(r.rec()->_flipRoundCam());
        QCOMPARE(r.cameras->switches, 0);
        QCOMPARE(r.state().camFlips, 0);
        // The light still being on shows that the flip did nothing at all, since a real flip puts
        // it out.
        QVERIFY(r.state().torchOn);
    }

    void failedFlipKeepsTheCamera() {
        QVERIFY(r.holdRound());
        r.cameras->failFlip = true;
        testsupport::await(r.rec()->_flipRoundCam());
        QCOMPARE(r.toastTexts(), QStringList{"Не удалось сменить камеру"});
        QVERIFY(std::get<1>(r.toasts.first()));
        QVERIFY(r.state().frontCam);
        QCOMPARE(static_cast<FakeCamera*>(r.rec()->roundCamera())->info.id, QStringLiteral("front"));
    }

    // With no lens marked as front, asking for the front one falls back to the first in the list,
    // and the state must not claim a front camera.
    void withoutFrontLensTheFirstIsPicked() {
        r.cameras->list = {{"a", "A", CameraInfo::Lens::Unknown}, {"b", "B", CameraInfo::Lens::Unknown}};
        QVERIFY(r.holdRound());
        QVERIFY(!r.state().frontCam);
        QCOMPARE(static_cast<FakeCamera*>(r.rec()->roundCamera())->info.id, QStringLiteral("a"));
        QCOMPARE(r.rec()->_pickCam(true).id, QStringLiteral("a"));
    }

    void cancelDiscards() {
        QVERIFY(r.holdRound());
        // Five seconds is well above the 900 ms minimum, so the note is dropped because of the
        // leftward drag and not for its length.
        r.clock += 5000;
        r.rec()->voiceDrag({-151, 0});
        QTRY_COMPARE(r.cameras->releases, 1);
        QVERIFY(roundFiles().isEmpty());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(r.toasts.isEmpty());
        QVERIFY(r.roundPosts().isEmpty());
    }

    void closingTheChatDropsTheCamera() {
        QVERIFY(r.holdRound());
        // The conversation's end destroys the fakes, and cleanup() skips its camera steps on null;
        // a kept pointer would dangle there.
        r.cameras = nullptr; // they end with the conversation
        r.conversation.reset();
        QTRY_COMPARE(r.typingStates(), (QStringList{"video", "stop"}));
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(r.roundPosts().isEmpty());
    }

    void roundSoundStopsWhenRecordingStarts() {
        // The hub is shared by the whole process and its count may not start at zero, so only the
        // difference is compared.
        const int stops = RoundHub::instance().stopCount();
        QVERIFY(r.holdRound());
        QCOMPARE(RoundHub::instance().stopCount(), stops + 1);
    }
};

QUORVANE_TEST(RoundControllerTest)
#include "round_controller_test.moc"
