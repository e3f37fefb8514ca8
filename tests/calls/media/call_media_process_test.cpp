// A call between two processes: each has its own DTLS certificate (one process shares one), and a peer
// can die under a running call.
#include "../engine/call_rig.h"
#include "calls/webrtc_media.h"
#include "test_registry.h"

#include <QProcess>

using namespace callrig;

namespace {

std::shared_ptr<WebRtcBackend> loopbackBackend(double toneHz) {
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    options.testToneHz = toneHz;
    return std::make_shared<WebRtcBackend>(options);
}

} // namespace

// Run by CallMediaProcessTest in a child process (not a ctest entry): answers one call as Boris and
// prints its four symbols.
class CallMediaPeerSide : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answerOneCall() {
        QVERIFY(!qEnvironmentVariableIsEmpty("QUORVANE_PEER_BASE") &&
                !qEnvironmentVariableIsEmpty("QUORVANE_PEER_TOKEN"));
        Realtime channel;
        Players players;
        CallEnv env = peerProcessEnv(channel, players, loopbackBackend(660));
        env.timings.scale = 0.2;
        CallManager engine(env);
        engine.attach();
        channel.connect();
        QTRY_VERIFY_WITH_TIMEOUT(channel.connected(), testsupport::patientMs(10000));
        std::printf("READY\n");
        std::fflush(stdout);
        QTRY_COMPARE_WITH_TIMEOUT(engine.phase(), CallPhase::incoming, testsupport::patientMs(30000));
        auto answer = engine.accept();
        QTRY_COMPARE_WITH_TIMEOUT(engine.phase(), CallPhase::active, testsupport::patientMs(20000));
        std::printf("KEY %s\n", qPrintable(engine.keyEmoji().join(',')));
        std::fflush(stdout);
        QTRY_VERIFY_WITH_TIMEOUT(engine.phase() != CallPhase::active, testsupport::patientMs(60000));
    }
};
static const bool peerSideRegistered =
    testsupport::registerTestClass("CallMediaPeerSide", [] { return new CallMediaPeerSide; });

class CallMediaProcessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoProcessesShowTheSameKeyThenAKilledPeerEndsTheCallFailed() {
        Rig rig(0.2);
        // Connecting two processes keeps the machine's pace; the rest of the timeline runs 5 times faster.
        Side& alice = rig.add("u1", "dev_alice", loopbackBackend(440), [](Side&, CallEnv& env) {
            env.timings.mediaScale = testsupport::timeFactor();
        });
        QTRY_VERIFY_WITH_TIMEOUT(alice.channel->connected(), testsupport::patientMs(5000));

        PeerProcess boris;
        boris.start(*rig.server, "CallMediaPeerSide");
        QVERIFY(boris.process.waitForStarted(testsupport::patientMs(10000)));
        QString& out = boris.out;
        const auto readOut = [&boris] { return boris.read(); };
        QTRY_VERIFY_WITH_TIMEOUT(readOut().contains("READY"), testsupport::patientMs(30000));
        auto call = alice.e().start(CallTarget{std::nullopt, "c1", "Борис", "u2", false});
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, testsupport::patientMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(readOut().contains("KEY "), testsupport::patientMs(10000));
        const QString line = out.mid(out.indexOf("KEY ") + 4).section('\n', 0, 0).trimmed();
        QCOMPARE(alice.e().keyEmoji().size(), 4);
        QCOMPARE(line, alice.e().keyEmoji().join(','));

        // Two processes, two certificates: the pair of fingerprints really differs.
        const QString offer = rig.sent(alice, "call.invite").first().value("sdp").toString();
        QList<QJsonObject> accepts;
        for (const auto& [user, frame] : rig.relay().received)
            if (user == "u2" && frame.value("type").toString() == "call.accept") accepts << frame;
        QCOMPARE(accepts.size(), 1);
        QVERIFY(CallManager::sdpFingerprint(offer) !=
                CallManager::sdpFingerprint(accepts.first().value("sdp").toString()));

        // The peer dies: reconnecting within 5 s (on an idle machine), kicks within the limits, "failed" at
        // the scaled limit.
        QElapsedTimer lost;
        lost.start();
        boris.process.kill();
        boris.process.waitForFinished(testsupport::patientMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(alice.e().reconnecting(), testsupport::patientMs(5000));
        QVERIFY(lost.elapsed() < testsupport::patientMs(5000));
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::ended, testsupport::patientMs(20000));
        QCOMPARE(alice.e().endReason(), QStringLiteral("failed"));
        QVERIFY(lost.elapsed() >= CallTimings{0.2}.ms(CallTimings::kReconnectLimitMs) * 0.94);
        const int restarts = rig.sent(alice, "call.sdp").size();
        QVERIFY2(restarts >= 1 && restarts <= 10, qPrintable(QString::number(restarts)));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.sent(alice, "call.end").isEmpty(), testsupport::patientMs(5000));
        QCOMPARE(rig.sent(alice, "call.end").last().value("reason").toString(), QStringLiteral("failed"));
    }
};

QUORVANE_TEST(CallMediaProcessTest)
#include "call_media_process_test.moc"
