// Two engines on real webrtcbin pipelines, loopback only, through the in-process test server.
#include "../engine/call_rig.h"
#include "calls/call_media.h"
#include "calls/call_screen.h"
#include "calls/webrtc_media.h"
#include "test_registry.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace callrig;

namespace {

std::shared_ptr<WebRtcBackend> loopback(double toneHz, std::shared_ptr<WebRtcOptions::Passed> passed = {}) {
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    options.testToneHz = toneHz;
    options.passed = std::move(passed);
    return std::make_shared<WebRtcBackend>(options);
}

WebRtcPeerConnection* pcOf(Side& side) {
    return qobject_cast<WebRtcPeerConnection*>(side.e().peerConnectionForTests());
}

QString withFingerprint(QString sdp, const QString& value) {
    static const QRegularExpression line(QStringLiteral("a=fingerprint:sha-256 \\S+"));
    return sdp.replace(line, QStringLiteral("a=fingerprint:sha-256 ") + value);
}

// Every fingerprint line named anew ("sha-1 AB:…"), or dropped when empty.
QString withPrintLines(QString sdp, const QString& print) {
    static const QRegularExpression line(QStringLiteral("a=fingerprint:[^\\r\\n]*(\\r\\n|\\n)"));
    return sdp.replace(line, print.isEmpty() ? QString() : QStringLiteral("a=fingerprint:") + print + "\\1");
}

// The reason of the last call.end the server got from a side ("-" when none).
QString lastEndReason(Rig& rig, const Side& side) {
    const QList<QJsonObject> ends = rig.sent(side, "call.end");
    return ends.isEmpty() ? QStringLiteral("-") : ends.last().value("reason").toString();
}

const QString kOtherPrint = QStringLiteral(
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");

// Alice (440 Hz) calls Boris (660 Hz); both active.
struct Pair {
    explicit Pair(double scale = 1.0, bool video = false)
        : rig(scale) {
        alice = &rig.add("u1", "dev_alice", loopback(440));
        boris = &rig.add("u2", "dev_boris", loopback(660));
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(*alice, *boris, "c1", video);
        answering = std::make_unique<QCoro::Task<>>(boris->e().accept());
    }
    bool active() const {
        return alice->e().phase() == CallPhase::active && boris->e().phase() == CallPhase::active;
    }
    Rig rig;
    Side* alice = nullptr;
    Side* boris = nullptr;
    std::unique_ptr<QCoro::Task<>> answering;
};

} // namespace

class CallMediaTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void voiceCallConnectsWithControlLevelsKeyAndLateCamera() {
        Pair call;
        Side& alice = *call.alice;
        Side& boris = *call.boris;
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);

        // The offer of a voice call still carries a send-receive video section, VP8 first, no H.265.
        const QString offer = call.rig.sent(alice, "call.invite").first().value("sdp").toString();
        const qsizetype video = offer.indexOf("m=video");
        QVERIFY(video > 0);
        const QString videoSection = offer.mid(video);
        QVERIFY(videoSection.contains("a=sendrecv"));
        QVERIFY(videoSection.contains(QRegularExpression("a=rtpmap:\\d+ VP8/90000")));
        const QRegularExpression firstCodec("a=rtpmap:\\d+ (\\w+)/");
        QCOMPARE(firstCodec.match(videoSection).captured(1), QStringLiteral("VP8"));
        QVERIFY(!offer.contains("H265") && !offer.contains("HEVC"));

        // Each side's control channel opened and carried its state across.
        QTRY_VERIFY_WITH_TIMEOUT(pcOf(alice)->controlOpen() && pcOf(boris)->controlOpen(), 10000);

        // The same four symbols on both sides.
        QCOMPARE(alice.e().keyEmoji().size(), 4);
        QCOMPARE(alice.e().keyEmoji(), boris.e().keyEmoji());

        // The test tones arrive and are measured on both sides; the round trip becomes known.
        QTRY_VERIFY_WITH_TIMEOUT(alice.e().remoteLevel() > 0.3 && boris.e().remoteLevel() > 0.3, 10000);
        QVERIFY(alice.e().micLevel() > 0.3);
        QTRY_VERIFY_WITH_TIMEOUT(alice.e().rttMs() > 0 && boris.e().rttMs() > 0, 12000);

        // Reactions: one arrives as the other's, an over-long one is dropped, a burst is cut at ten.
        QSignalSpy borisReactions(&boris.e(), &CallManager::reaction);
        QSignalSpy aliceReactions(&alice.e(), &CallManager::reaction);
        alice.e().sendReaction(QStringLiteral("🔥"));
        QCOMPARE(aliceReactions.size(), 1);
        QVERIFY(aliceReactions.first().at(0).value<CallReaction>().mine);
        QTRY_COMPARE_WITH_TIMEOUT(borisReactions.size(), 1, 5000);
        QCOMPARE(borisReactions.first().at(0).value<CallReaction>().emoji, QStringLiteral("🔥"));
        QVERIFY(!borisReactions.first().at(0).value<CallReaction>().mine);
        boris.clockMs += 1100; // a second later on Boris's clock: his limit counts afresh
        borisReactions.clear();
        alice.e().sendReaction(QString(17, QLatin1Char('a')));
        alice.e().sendReaction(QString(16, QLatin1Char('b')));
        QTRY_COMPARE_WITH_TIMEOUT(borisReactions.size(), 1, 5000);
        QCOMPARE(borisReactions.first().at(0).value<CallReaction>().emoji, QString(16, QLatin1Char('b')));
        boris.clockMs += 1100;
        borisReactions.clear();
        for (int i = 0; i < 100; ++i)
            alice.e().sendReaction(QStringLiteral("👍"));
        QTRY_VERIFY_WITH_TIMEOUT(borisReactions.size() >= 10, 5000);
        // The mic's state follows the burst on the same ordered channel: once Boris has it, he has had
        // every reaction of the burst.
        QVERIFY(boris.e().peerMic());
        alice.e().toggleMic();
        QTRY_VERIFY_WITH_TIMEOUT(!boris.e().peerMic(), 5000);
        QCOMPARE(borisReactions.size(), 10);
        alice.e().toggleMic();
        QTRY_VERIFY_WITH_TIMEOUT(boris.e().peerMic(), 5000);

        // The camera starts later on the existing sender: frames arrive, nothing is renegotiated.
        QVERIFY(!boris.e().remoteReady());
        pcOf(alice)->setCameraOn(true);
        QTRY_VERIFY_WITH_TIMEOUT(boris.e().remoteReady(), 10000);
        QCOMPARE(boris.e().remoteFrame().size(), QSize(640, 480));
        QVERIFY(call.rig.sent(alice, "call.sdp").isEmpty());
        QVERIFY(call.rig.sent(boris, "call.sdp").isEmpty());

        alice.e().hangup();
        QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::ended, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, 10000);
    }

    void videoCallShowsBothCamerasAtTheirSize() {
        Pair call(1.0, true);
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(call.alice->e().remoteReady() && call.boris->e().remoteReady(), 10000);
        QCOMPARE(call.alice->e().remoteFrame().size(), QSize(640, 480));
        QCOMPARE(call.boris->e().remoteFrame().size(), QSize(640, 480));
        QVERIFY(pcOf(*call.boris)->framesDecoded() > 0);
        call.boris->e().hangup();
        QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, 10000);
    }

    void statsLinesEveryThreeSecondsUnlessSwitchedOff_data() {
        QTest::addColumn<bool>("noStats");
        QTest::newRow("stats") << false;
        QTest::newRow("QUORVANE_NO_STATS=1") << true;
    }
    void statsLinesEveryThreeSecondsUnlessSwitchedOff() {
        QFETCH(bool, noStats);
        if (noStats) qputenv("QUORVANE_NO_STATS", "1");
        auto restore = qScopeGuard([] { qunsetenv("QUORVANE_NO_STATS"); });
        QTemporaryDir dir;
        Pair call;
        CallDiag::resetForTests(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);
        QElapsedTimer sinceActive;
        sinceActive.start();
        const auto readLog = [&dir] {
            QFile file(dir.filePath(CallDiag::kFileName));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // Both engines write to the one log: a line each as the call starts, then one each per 3 s.
        const auto statsLines = [&readLog] { return int(readLog().count(QStringLiteral("stats: "))); };
        if (noStats) {
            // No sampling runs on either side, so no line ever comes.
            QVERIFY(!call.alice->e().statsSamplingForTests());
            QVERIFY(!call.boris->e().statsSamplingForTests());
            // The log itself is written (its once-a-second line).
            QVERIFY(testsupport::waitUntil([&readLog] { return !readLog().isEmpty(); }));
            QCOMPARE(statsLines(), 0);
            QCOMPARE(call.alice->e().quality(), 3);
        } else {
            QVERIFY(call.alice->e().statsSamplingForTests() && call.boris->e().statsSamplingForTests());
            QVERIFY(testsupport::waitUntil([&statsLines] { return statsLines() >= 4; }, 10000));
            // The second line of each came a sampling period of 3 s after its first.
            QVERIFY2(sinceActive.elapsed() >= 2000, qPrintable(QString::number(sinceActive.elapsed())));
            const QString log = readLog();
            const int lines = int(log.count(QStringLiteral("stats: ")));
            QVERIFY2(lines <= 6, qPrintable(QString::number(lines)));
            QVERIFY(log.contains(
                QRegularExpression("stats: rss=\\d+MB \\| mic=true .* relay=false rtt=\\d+ms q=\\d")));
        }
        call.alice->e().hangup();
        QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, 10000);
    }

    // The relay rewrites the fingerprint of the description one side gets: that side ends the call with
    // the reason in words, and no sound or picture passes either way.
    void anUnverifiedPeerEndsTheCallWithItsReasonAndNoMedia_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("print");
        QTest::addColumn<QString>("message");
        const QString differs = CallMedia::kPrintDiffersText;
        const QString unknown = CallMedia::kPrintUnknownText;
        QTest::newRow("answer: another certificate")
            << "call.accepted" << QStringLiteral("sha-256 ") + kOtherPrint << differs;
        QTest::newRow("answer: no fingerprint") << "call.accepted" << QString() << unknown;
        QTest::newRow("answer: a hash not checked") << "call.accepted"
                                                    << "sha-1 " + kOtherPrint.left(59) << unknown;
        QTest::newRow("offer: another certificate")
            << "call.incoming" << QStringLiteral("sha-256 ") + kOtherPrint << differs;
        QTest::newRow("offer: no fingerprint") << "call.incoming" << QString() << unknown;
    }
    void anUnverifiedPeerEndsTheCallWithItsReasonAndNoMedia() {
        QFETCH(QString, frame);
        QFETCH(QString, print);
        QFETCH(QString, message);
        Rig rig(0.2);
        auto alicePassed = std::make_shared<WebRtcOptions::Passed>();
        auto borisPassed = std::make_shared<WebRtcOptions::Passed>();
        Side& alice = rig.add("u1", "dev_alice", loopback(440, alicePassed));
        Side& boris = rig.add("u2", "dev_boris", loopback(660, borisPassed));
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.relay().outgoing = [frame, print](const QString&, QJsonObject& sent) {
            if (sent.value("type").toString() == frame)
                sent.insert("sdp", withPrintLines(sent.value("sdp").toString(), print));
            return true;
        };
        const bool callerChecks = frame == QLatin1String("call.accepted");
        Side& checking = callerChecks ? alice : boris;
        Side& other = callerChecks ? boris : alice;
        const auto& checkingPassed = callerChecks ? alicePassed : borisPassed;
        const auto& otherPassed = callerChecks ? borisPassed : alicePassed;
        rig.ring(alice, boris, "c1");
        auto answer = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(checking.e().phase(), CallPhase::ended, 20000);
        QCOMPARE(checking.e().endReason(), QStringLiteral("failed"));
        QCOMPARE(checking.e().endMessage(), std::optional<QString>(message));
        QCOMPARE(CallScreen::endText(checking.e()), message);
        QVERIFY(!checking.phases.contains(CallPhase::active));
        QTRY_COMPARE_WITH_TIMEOUT(lastEndReason(rig, checking), QStringLiteral("failed"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(other.e().phase(), CallPhase::ended, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, 10000);
        // The side that could not verify sent nothing and took nothing in; so nothing reached the other.
        QCOMPARE(checkingPassed->sent.load(), 0);
        QCOMPARE(checkingPassed->received.load(), 0);
        QCOMPARE(otherPassed->received.load(), 0);
    }

    void aLaterDescriptionWithAnotherFingerprintEndsTheCall() {
        Pair call(0.2);
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);
        const QStringList symbols = call.boris->e().keyEmoji();
        const QString offer = call.rig.sent(*call.alice, "call.invite").first().value("sdp").toString();
        call.rig.server->sendToUser("u2", QJsonObject{{"type", "call.sdp"},
                                                      {"call_id", *call.boris->e().callId()},
                                                      {"sdp", withFingerprint(offer, kOtherPrint)},
                                                      {"sdp_type", "offer"}});
        QTRY_COMPARE_WITH_TIMEOUT(call.boris->e().phase(), CallPhase::ended, 5000);
        QCOMPARE(call.boris->e().endReason(), QStringLiteral("failed"));
        QTRY_COMPARE_WITH_TIMEOUT(lastEndReason(call.rig, *call.boris), QStringLiteral("failed"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(call.alice->e().phase(), CallPhase::ended, 5000);
        Q_UNUSED(symbols);
    }

    void relayOnlyWithoutTurnSignalsNothingAndFailsAtTheConnectLimit() {
        Rig rig(0.2);
        rig.relay().relay = true;
        Side& alice = rig.add("u1", "dev_alice", loopback(440));
        Side& boris = rig.add("u2", "dev_boris", loopback(660));
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, "c1");
        auto answer = boris.e().accept();
        QElapsedTimer connecting;
        connecting.start();
        QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::ended, 20000);
        QCOMPARE(boris.e().endReason(), QStringLiteral("failed"));
        // Qt's coarse timers may fire up to 5 % early.
        QVERIFY2(connecting.elapsed() >= CallTimings{0.2}.ms(CallTimings::kConnectLimitMs) * 0.94,
                 qPrintable(QString::number(connecting.elapsed())));
        QVERIFY(rig.sent(alice, "call.ice").isEmpty());
        QVERIFY(rig.sent(boris, "call.ice").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, 10000);
    }

    void aPeerWhoseMediaStopsIsKickedThenEndedFailed() {
        Pair call(0.2);
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), 20000);
        QElapsedTimer lost;
        lost.start();
        pcOf(*call.alice)->stopMediaForTests();
        QTRY_VERIFY_WITH_TIMEOUT(call.boris->e().reconnecting(), 5000);
        QVERIFY(lost.elapsed() < 5000);
        // Boris is the callee: his kicks ask the caller to restart.
        QTRY_VERIFY_WITH_TIMEOUT(!call.rig.sent(*call.boris, "call.restart").isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(call.boris->e().phase(), CallPhase::ended, 20000);
        QCOMPARE(call.boris->e().endReason(), QStringLiteral("failed"));
        QTRY_COMPARE_WITH_TIMEOUT(lastEndReason(call.rig, *call.boris), QStringLiteral("failed"), 5000);
        QVERIFY(lost.elapsed() >= CallTimings{0.2}.ms(CallTimings::kReconnectLimitMs) * 0.94);
        QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, 10000);
    }

    void thirtyCallsInARowLeaveNoPipeline() {
        Rig rig(0.2);
        Side& alice = rig.add("u1", "dev_alice", loopback(440));
        Side& boris = rig.add("u2", "dev_boris", loopback(660));
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        for (int i = 0; i < 30; ++i) {
            rig.ring(alice, boris, "c1");
            auto answer = boris.e().accept();
            if (i % 3 == 0) {
                QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 20000);
            } else if (i % 3 == 1) {
                // Real time: hung up somewhere in a real pipeline's set-up, a little later each time.
                QTest::qWait(5 * i);
            }
            alice.e().hangup();
            QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::ended, 5000);
            alice.e().dismissEnded();
            boris.e().dismissEnded();
            QTRY_VERIFY_WITH_TIMEOUT(!alice.e().tearingDownForTests() && !boris.e().tearingDownForTests(),
                                     5000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, 10000);
    }
};

QUORVANE_TEST(CallMediaTest)
#include "call_media_test.moc"
