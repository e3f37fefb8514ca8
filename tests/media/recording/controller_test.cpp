/*
 * Checks the recording controller without any widgets: when a note is sent, discarded, refused or
 * abandoned, and what the server and the toasts then show. A rig shared by the tests holds the
 * conversation, the fake recorder, the clock and the collected toasts, and is rebuilt around each
 * test. Tests push level readings into the recorder, move the clock and call the controller as the
 * button would. Where nothing should be sent, they let the network go quiet before looking.
 */
#include "calls/call_manager.h"
#include "recording_fixture.h"
#include "test_registry.h"
#include "ui/icons.h"

#include <QFileInfo>

using namespace rectest;

// The recording state table on a fake recorder and a hand-moved clock, sending to the test server.
class RecordingControllerTest : public QObject {
    Q_OBJECT
    Rig r;

private Q_SLOTS:
    void init() { r.begin(); }
    void cleanup() { r.end(); }

    void shortNoteIsDiscarded_data() {
        QTest::addColumn<qint64>("heldMs");
        QTest::addColumn<bool>("sent");
        QTest::newRow("699 ms") << qint64(699) << false;
        // The minimum is inclusive: 700 ms is sent and 699 ms is not.
        QTest::newRow("700 ms") << qint64(700) << true;
    }
    void shortNoteIsDiscarded() {
        QFETCH(qint64, heldMs);
        QFETCH(bool, sent);
        QVERIFY(r.hold());
        // Eight equal readings, so the posted text can be compared with the encoding of eight
        // equal samples.
        for (int i = 0; i < 8; ++i)
            r.recorder->level(-20);
        r.clock += heldMs;
        r.rec()->voiceRelease();
        QTRY_VERIFY(!r.state().recording);
        const QString path = r.recorder->path;
        if (!sent) {
            QCOMPARE(r.toastTexts(), QStringList{"Удерживай кнопку, чтобы записать голосовое"});
            QCOMPARE(std::get<2>(r.toasts.first()), uint(icons::microphone));
            QVERIFY(!QFile::exists(path));
            QVERIFY(testsupport::networkQuiet());
            // The post alone would not show it: a discarded note must not even be uploaded.
            QVERIFY(r.s.server->requestsTo("POST", "/upload").isEmpty());
            QVERIFY(r.voicePosts().isEmpty());
            return;
        }
        QTRY_COMPARE(r.voicePosts().size(), 1);
        QCOMPARE(r.s.server->requestsTo("POST", "/upload").size(), 1);
        const QJsonObject post = r.voicePosts().first();
        // The wave and the length travel in the post's text, with the length taken from the clock:
        // 700 ms here.
        QCOMPARE(post.value("text").toString(),
                 media::encodeWave(QList<double>(8, RecordingController::sampleOf(-20)), 700));
        QVERIFY(post.value("media_url").toString().startsWith("/media/"));
        QVERIFY(r.toasts.isEmpty());
        QVERIFY(QFile::exists(path)); // the sender keeps its local copy for playback
    }

    void tenMinutesSendByThemselves() {
        QVERIFY(r.hold());
        // Locked, so the end of the recording cannot come from a release.
        r.rec()->voiceDrag({0, -120});
        QVERIFY(r.state().locked);
        // 7 500 readings of 80 ms, louder towards the end.
        for (int i = 0; i < 7500; ++i) {
            // Rises evenly from -40 to -10 dBFS. 7500 steps of 80 ms make exactly 600'000 ms.
            r.recorder->level(-40 + 30.0 * i / 7499);
            r.clock += 80;
        }
        // 5'000'000 is where the rig's clock stood when the recording began.
        QCOMPARE(r.clock - 5'000'000, 600'000);
        // Moving the clock ends nothing by itself; the limit is noticed on a tick.
        r.rec()->_clockTick();
        QCOMPARE(r.toastTexts(), QStringList{"Максимальная длина — 10 минут"});
        QCOMPARE(std::get<2>(r.toasts.first()), uint(icons::microphone));
        QTRY_COMPARE(r.voicePosts().size(), 1);
        const std::optional<media::VoiceMeta> wave =
            media::parseWave(r.voicePosts().first().value("text").toString());
        QVERIFY(wave);
        QCOMPARE(wave->ms, 600'000);
        // 7500 readings go into 48 bars, 156.25 for each, so the bucket borders do not fall on
        // whole readings.
        QCOMPARE(wave->bars.size(), 48);
        // Every bucket holds readings: the first is quiet, the last the loudest.
        QVERIFY(wave->bars.first() > 0.1);
        // The loudest reading is -10 dBFS, whose sample is below 1, so a bar of 1.0 shows that the
        // wave is scaled to its loudest part.
        QCOMPARE(wave->bars.last(), 1.0);
        QVERIFY(wave->bars.at(24) > wave->bars.first() && wave->bars.at(24) < 1.0);
    }

    void pauseCountsNeither() {
        QVERIFY(r.hold());
        r.rec()->voiceDrag({0, -120});
        auto record = [this](int seconds, double dbfs) {
            // Ten seconds give 10'000 / 80 = 125 readings, and the clock moves the full 10'000 ms.
            for (int i = 0; i < seconds * 1000 / 80; ++i) {
                r.recorder->level(dbfs);
                r.clock += 80;
            }
        };
        record(10, -20);
        testsupport::await(r.rec()->_togglePause());
        QVERIFY(r.state().paused);
        // The level falls to zero at once, so the views do not freeze at the last loudness.
        QCOMPARE(r.state().level, 0.0);
        record(10, 0); // loud, but paused
        testsupport::await(r.rec()->_togglePause());
        QVERIFY(!r.state().paused);
        record(10, -20);
        // Two spells of 125 readings; the 125 that came in during the pause were dropped.
        QCOMPARE(r.rec()->sampleCount(), 250);
        r.rec()->finishRecording(false);
        QTRY_COMPARE(r.voicePosts().size(), 1);
        const auto wave = media::parseWave(r.voicePosts().first().value("text").toString());
        // 30 seconds passed on the clock, and the 10 paused ones are taken off.
        QCOMPARE(wave->ms, 20'000);
        // The loud readings of the pause would stand out; every bar is the same.
        QCOMPARE(wave->bars, QList<double>(48, 1.0));
        QCOMPARE(r.recorder->pauses, 1);
        QCOMPARE(r.recorder->resumes, 1);
    }

    void failedPauseChangesNothing() {
        QVERIFY(r.hold());
        r.rec()->voiceDrag({0, -120});
        r.recorder->failPause = true;
        // Taken just before the attempt, so pulses from the start and the lock do not matter.
        const int selections = Haptics::instance().count(Haptics::Kind::Selection);
        testsupport::await(r.rec()->_togglePause());
        // A pause that fails leaves the recording running, with no pulse and no toast.
        QVERIFY(!r.state().paused);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Selection), selections);
        QVERIFY(r.toasts.isEmpty());
    }

    void cancelDiscards_data() {
        QTest::addColumn<bool>("bySlide");
        QTest::newRow("slide left") << true;
        QTest::newRow("delete button") << false;
    }
    void cancelDiscards() {
        QFETCH(bool, bySlide);
        QVERIFY(r.hold());
        // Five seconds is well over the minimum, so only the cancel can explain the missing post
        // and the silence of the toasts.
        r.clock += 5000;
        if (bySlide) {
            r.rec()->voiceDrag({-151, 0});
        } else {
            r.rec()->voiceDrag({0, -120});
            r.rec()->finishRecording(true);
        }
        QTRY_VERIFY(!r.state().recording);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Light), 1);
        QVERIFY(!QFile::exists(r.recorder->path));
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(r.toasts.isEmpty());
        QVERIFY(r.voicePosts().isEmpty());
        // A release after the slide finishes nothing twice.
        r.rec()->voiceRelease();
        // After a slide has discarded the note the finger still has to lift, so a late release is
        // normal. One stop in total shows it was ignored.
        QCOMPARE(r.recorder->stops, 1);
    }

    void releaseBeforePermissionAnswer() {
        // The fake keeps its permission answer back until proceed(), which lets the release fall
        // between the question and the answer.
        r.recorder->holdPermission = true;
        r.rec()->startRecording();
        QVERIFY(r.state().voiceStarting);
        r.rec()->voiceRelease();
        r.recorder->proceed();
        QTRY_VERIFY(!r.state().voiceStarting);
        // The release is remembered while the question is open, so even a granted permission
        // starts nothing.
        QCOMPARE(r.recorder->starts, 0);
        QVERIFY(!r.state().recording);
        QVERIFY(r.toasts.isEmpty());
    }

    void releaseWhileStarting() {
        r.recorder->holdStart = true;
        r.rec()->startRecording();
        // Waits until the recorder has really been asked to start, so the release lands inside the
        // start and not before it as in the previous test.
        QTRY_COMPARE(r.recorder->starts, 1);
        // A second press meanwhile starts nothing more.
        r.rec()->startRecording();
        r.rec()->voiceRelease();
        r.recorder->proceed();
        // The recorder was already starting, so it is cancelled once that completes, and its file
        // goes with it.
        QTRY_COMPARE(r.recorder->cancels, 1);
        QVERIFY(!r.state().recording && !r.state().voiceStarting && !r.state().voicePath);
        QCOMPARE(r.recorder->starts, 1);
        QVERIFY(!QFile::exists(r.recorder->path));
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(r.toasts.isEmpty());
        QVERIFY(r.voicePosts().isEmpty());
        // Frames reach the server with a delay; this wait makes the missing "voice" state below
        // meaningful.
        QVERIFY(r.framesArrived());
        QVERIFY(!r.typingStates().contains("voice"));
    }

    void startRefusals_data() {
        QTest::addColumn<bool>("permission");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no microphone") << false << "Нет доступа к микрофону";
        QTest::newRow("source fails") << true << "Не удалось начать запись";
    }
    void startRefusals() {
        QFETCH(bool, permission);
        QFETCH(QString, toast);
        r.recorder->permission = permission;
        // Set for both rows, but without permission the start is never reached, which is why the
        // first row expects 0 starts and its own toast.
        r.recorder->failStart = true;
        r.rec()->startRecording();
        QTRY_COMPARE(r.toastTexts(), QStringList{toast});
        QVERIFY(std::get<1>(r.toasts.first()));
        QVERIFY(!r.state().recording && !r.state().voiceStarting);
        QCOMPARE(r.recorder->starts, permission ? 1 : 0);
    }

    void failedUploadKeepsTheFile() {
        r.s.server->addFault({.method = "POST",
                              .path = QRegularExpression("^/upload$"),
                              .status = 500,
                              .body = R"({"detail": "Хранилище недоступно"})"});
        QVERIFY(r.hold());
        r.clock += 1500;
        r.rec()->voiceRelease();
        QTRY_COMPARE(r.toastTexts().size(), 1);
        // The toast carries the server's own detail text and not a general message.
        QCOMPARE(r.toastTexts().first(), QStringLiteral("Хранилище недоступно"));
        QVERIFY(std::get<1>(r.toasts.first()));
        const auto failed =
            std::find_if(r.conversation->messages().cbegin(), r.conversation->messages().cend(),
                         [](const Message& m) { return m.kind == "voice"; });
        QVERIFY(failed != r.conversation->messages().cend());
        QVERIFY(failed->failed);
        // The failed message stays in the conversation and points at the recorder's file, so the
        // recording is not lost with the upload.
        QCOMPARE(failed->localPath.value_or(QString()), r.recorder->path);
        QVERIFY(QFile::exists(r.recorder->path));
        QVERIFY(r.voicePosts().isEmpty());
    }

    void typingFramesFrameTheRecording() {
        QVERIFY(r.hold());
        // The voice notice goes out when the recording runs, before any release.
        QTRY_COMPARE(r.typingStates(), QStringList{"voice"});
        QVERIFY(r.s.server->webSocketLog("typing").first().value("chat_id").toString() == "c1");
        r.clock += 2000;
        r.rec()->voiceRelease();
        QTRY_COMPARE(r.voicePosts().size(), 1);
        // voice, stop at the finish, then the upload's own notices.
        QTRY_COMPARE(r.typingStates(), (QStringList{"voice", "stop", "upload", "stop"}));
    }

    void callPhaseDiscards_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("discarded");
        QTest::newRow("outgoing") << int(CallPhase::outgoing) << true;
        QTest::newRow("incoming") << int(CallPhase::incoming) << true;
        QTest::newRow("ended") << int(CallPhase::ended) << false;
    }
    void callPhaseDiscards() {
        QFETCH(int, phase);
        QFETCH(bool, discarded);
        // Idle at first, so the recording can start; the phase changes only once it is running.
        CallPhase now = CallPhase::idle;
        r.conversation->setCallPhaseSource([&now] { return now; });
        QVERIFY(r.hold());
        r.clock += 3000;
        now = CallPhase(phase);
        // The source is only asked when needed, so the conversation must be told that the phase
        // has changed.
        r.conversation->onCallState();
        // Gives a discard time to begin. For the ended phase the next check would otherwise pass
        // at once and prove nothing.
        testsupport::settle();
        QTRY_COMPARE(r.state().recording, !discarded);
        if (!discarded) {
            // Still running is not enough: a finish already under way would also be wrong here.
            QVERIFY(!r.rec()->finishing());
            return;
        }
        QVERIFY(!QFile::exists(r.recorder->path));
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(r.voicePosts().isEmpty());
        QVERIFY(r.toasts.isEmpty());
    }

    // Opening a chat gets its recorder ready: the devices are looked at before any press.
    void openingAChatLooksAtTheDevices() {
        // A separate conversation that keeps its own recorder, since the rig's has been replaced
        // by the fake.
        auto c = r.s.open(enginetest::chatRef("c3", "group"));
        c->start();
        auto* voice = qobject_cast<VoiceRecorder*>(c->recording()->audioRecorder());
        QVERIFY(voice);
        // Only asks that an answer exists, found or not, so the test also passes on a machine
        // without a microphone.
        QTRY_VERIFY_WITH_TIMEOUT(voice->microphoneFound().has_value(), 10000);
        QVERIFY(!c->recording()->state().recording);
    }

    void closingAbandons() {
        QVERIFY(r.hold());
        r.clock += 3000;
        FakeRecorder* recorder = r.recorder;
        // Set up before the conversation goes, because the recorder is destroyed along with it.
        QSignalSpy gone(recorder, &QObject::destroyed);
        int releases = 0;
        // The count is kept outside the recorder so it can still be read after the recorder is
        // gone.
        recorder->releasesOut = &releases;
        r.conversation.reset();
        // Checked without waiting: the recorder must be destroyed within reset() itself, not by a
        // later event.
        QCOMPARE(gone.size(), 1);
        QCOMPARE(releases, 1);
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(r.voicePosts().isEmpty());
    }

    void samplesFollowTheFormula_data() {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("sample");
        QTest::newRow("0 dBFS") << 0.0 << 1.0;
        // -6.0206 dB is half the full amplitude. A straight line over the 52 dB range would give
        // 0.884, so the lower 0.8111 shows that the scale is curved.
        QTest::newRow("-6 dBFS") << -6.0206 << 0.8111;
        QTest::newRow("-52 dBFS") << -52.0 << 0.0;
        QTest::newRow("below the floor") << -90.0 << 0.0;
        QTest::newRow("above 0") << 3.0 << 1.0;
        // Digital silence has a level of minus infinity, and a broken reading may be NaN; both
        // must become 0 so they cannot spread into the wave.
        QTest::newRow("-inf") << -qInf() << 0.0;
        QTest::newRow("nan") << qQNaN() << 0.0;
    }
    void samplesFollowTheFormula() {
        QFETCH(double, dbfs);
        QFETCH(double, sample);
        QVERIFY(qAbs(RecordingController::sampleOf(dbfs) - sample) < 0.001);
    }

    void levelIsSmoothed() {
        QVERIFY(r.hold());
        r.recorder->level(0);
        // Each reading moves the level 60% of the way to the new sample: 0 to 0.6, then 0.6 + 0.6
        // × 0.4 = 0.84. At -52 dBFS the sample is 0, which leaves 0.84 × 0.4 = 0.336.
        QCOMPARE(r.state().level, 0.6);
        r.recorder->level(0);
        QVERIFY(qAbs(r.state().level - 0.84) < 1e-9);
        r.recorder->level(-52);
        QVERIFY(qAbs(r.state().level - 0.336) < 1e-9);
    }
};

QUORVANE_TEST(RecordingControllerTest)
#include "controller_test.moc"
