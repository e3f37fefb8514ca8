/*
 * Runs the hub with its real player on generated media, checking reported length, seeking, double
 * speed, streaming and failed starts. Playback moves in real time, so the checks wait with a
 * timeout and accept ranges instead of exact positions.
 */
#include "core/async.h"
#include "media/media_clock.h"
#include "media/test_media.h"
#include "test_registry.h"
#include "voice_fixture.h"

#include <QElapsedTimer>
#include <QTest>

using namespace voicedemo;

// The real player, headless: a generated note from the test server.
class RealPlayerTest : public QObject {
    Q_OBJECT
    voicetest::HubSession s;

private Q_SLOTS:
    void init() { QVERIFY(s.begin(false)); }
    void cleanup() { s.end(); }

    void playsReportsLengthSeeksAndRunsAtDoubleSpeed() {
        VoiceHub& hub = VoiceHub::instance();
        // The item carries no length, so the 3000 ms expected below can only come from the player.
        testsupport::await(hub.play(s.item(kBorisA, 0)));
        QVERIFY(hub.now());
        QTRY_VERIFY_WITH_TIMEOUT(hub.now() && qAbs(hub.now()->durMs - 3000) <= 100, 5000);
        hub.seekFrac(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(hub.player()->position() >= 1400, 3000);
        // The seek goes to 1500; the upper bound rules out a position that has run on towards the
        // end.
        QVERIFY(hub.player()->position() < 2600);

        hub.seekFrac(0);
        hub.setSpeed(2);
        // Back at the start and moving on from there.
        QTRY_VERIFY_WITH_TIMEOUT(hub.player()->position() < 1000, 3000);
        // Waits for movement before measuring, so the time the seek and the speed change take does
        // not lower the ratio.
        const qint64 landed = hub.player()->position();
        QTRY_VERIFY_WITH_TIMEOUT(hub.player()->position() > landed, 3000);
        const qint64 from = hub.player()->position();
        QElapsedTimer clock;
        clock.start();
        // Real time: the pipeline plays on the wall clock; how far it gets in a measured span is its rate.
        QVERIFY(testsupport::waitUntil([&] { return hub.player()->position() - from >= 1600; }, 3000));
        const double advanced = double(hub.player()->position() - from);
        // At double speed 1600 ms of sound take about 800 ms, a ratio of 2. The bounds exclude
        // normal speed, which would give 1.
        const double ratio = advanced / double(clock.elapsed());
        QVERIFY2(ratio > 1.6 && ratio < 2.4, qPrintable(QString::number(ratio)));
        hub.stop();
        // The speed lives in the app state, which outlasts this test.
        AppState::instance().setVoiceSpeed(1);
    }

    void streamedNoteSeeksWithRanges() {
        AudioPlayer* player = VoiceHub::instance().player();
        player->setSource(QUrl(s.url(kBorisA)));
        testsupport::await(player->play());
        player->seek(2000);
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 1900, 3000);
        // The hub was bypassed and has no record of this note, so the player is stopped directly.
        testsupport::await(player->stop());
    }

    void failedStartLeavesNothing() {
        VoiceHub& hub = VoiceHub::instance();
        VoiceItem broken = s.item(kBorisA);
        // Neither the download nor streaming the same address can succeed, so the fallback fails
        // too and the record must be cleared.
        broken.url = s.server->baseUrlText() + QStringLiteral("/media/missing.m4a");
        testsupport::await(hub.play(broken));
        QVERIFY(!hub.now());
    }

    void makesVideo() {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/clip.mp4");
        QVERIFY(testmedia::makeVideo(path, 500, QSize(64, 48)));
        QVERIFY(QFileInfo(path).size() > 0);
    }
};

QUORVANE_TEST(RealPlayerTest)
#include "player_test.moc"
