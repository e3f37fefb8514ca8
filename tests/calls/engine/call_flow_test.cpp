#include "call_rig.h"
#include "calls/call_signalling.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace callrig;

class CallFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCallRingsConnectsTicksAndEndsOnBothSides() {
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);

        auto call = alice.e().start(CallTarget{std::nullopt, "c1", "Борис", "u2", false});
        QCOMPARE(alice.e().phase(), CallPhase::outgoing);
        QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::incoming, 5000);
        QCOMPARE(boris.e().peerName(), QStringLiteral("Алиса"));
        QCOMPARE(boris.e().callId(), alice.e().callId());
        QVERIFY(idPattern().match(*alice.e().callId()).hasMatch());
        QTRY_VERIFY_WITH_TIMEOUT(alice.e().peerRinging(), 5000);
        QVERIFY(boris.players.steps.contains("ring play ring.wav loop"));

        // However often the callee's ringing arrives, the ringback starts once.
        const QJsonObject ringing{{"type", "call.ringing"}, {"call_id", *alice.e().callId()}};
        rig.server->sendToUser("u1", ringing);
        rig.server->sendToUser("u1", ringing);
        QTest::qWait(50);
        QCOMPARE(alice.players.tones().count("play ringback.wav loop"), 1);

        auto answer = boris.e().accept();
        QCOMPARE(boris.e().phase(), CallPhase::connecting);
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::active, 5000);
        QVERIFY(alice.phases.contains(CallPhase::connecting));
        QVERIFY(alice.players.tones().contains("play connect.wav once"));

        QSignalSpy ticks(&alice.e(), &CallManager::elapsedChanged);
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 2, 5000);
        QVERIFY(ticks.last().at(0).toLongLong() > ticks.first().at(0).toLongLong());

        QElapsedTimer shown; // from the hang-up: the ended screen starts there
        shown.start();
        alice.e().hangup();
        QCOMPARE(alice.e().phase(), CallPhase::ended);
        QCOMPARE(alice.e().endReason(), QStringLiteral("ended"));
        // The callee's ended screen lasts a few scaled milliseconds: read it from the recorded phases.
        QTRY_VERIFY_WITH_TIMEOUT(boris.phases.contains(CallPhase::ended), 5000);
        QCOMPARE(boris.endedWith, QStringLiteral("ended"));

        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::idle, 5000);
        QVERIFY(shown.elapsed() >= CallTimings{kScale}.ms(CallTimings::kEndedMs) - 5);
        QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::idle, 5000);

        // Media were closed before release and nothing is left open.
        QTRY_COMPARE(alice.media->livePeerConnections(), 0);
        QCOMPARE(alice.media->liveMedia(), 0);
        QVERIFY(!alice.media->events->join(',').contains("unclosed"));

        for (Side* side : {&alice, &boris})
            for (const QJsonObject& frame : rig.relay().receivedFrom(side->userId))
                QCOMPARE(frame.value("device").toString(), side->device);
        QCOMPARE(rig.sentTypes(alice).first(), QStringLiteral("call.invite"));
        QVERIFY(rig.sentTypes(boris).contains("call.accept"));
    }

    void talkTimeFollowsTheMonotonicClockNotTheWallClock() {
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, "c1");
        auto answer = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 5000);
        alice.clockMs += 65000; // 65 s of talk pass on the monotonic clock
        alice.e().hangup();
        QVERIFY(alice.e().endedAfterMs() >= 65000);
        QVERIFY(alice.e().endedAfterMs() < 70000);
    }

    void callIdsAreDistinctLettersAndDigits() {
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = CallSignalling::newCallId();
            QVERIFY2(idPattern().match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        QCOMPARE(seen.size(), 200);
    }
};

QUORVANE_TEST(CallFlowTest)
#include "call_flow_test.moc"
