/*
 * Runs two call engines, joined only through the in-process test server, and checks a voice call
 * from first ring to idle, the talk clock and the form of call ids. The long test walks the phases
 * in order, and each stage waits for the one before it, so its blocks can't be reordered. What
 * happened is read partly from the engines and partly from what the fake players, media and the
 * server's relay recorded. The call tests use the unhurried scale because they follow a call
 * through to its end.
 */
#include "call_rig.h"
#include "calls/call_signalling.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace callrig;

class CallFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCallRingsConnectsTicksAndEndsOnBothSides() {
        Rig rig(kUnhurriedScale, 1.0);
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QVERIFY(testsupport::waitUntil([&rig] { return rig.ready(); }));

        // The task is held and not awaited: a QCoro task runs at once up to its first suspension,
        // so the next line can expect the outgoing phase without waiting.
        auto call = alice.e().start(CallTarget{std::nullopt, "c1", "Борис", "u2", false});
        QCOMPARE(alice.e().phase(), CallPhase::outgoing);
        QVERIFY(testsupport::waitUntil([&boris] { return boris.e().phase() == CallPhase::incoming; }));
        QCOMPARE(boris.e().peerName(), QStringLiteral("Алиса"));
        QCOMPARE(boris.e().callId(), alice.e().callId());
        QVERIFY(idPattern().match(*alice.e().callId()).hasMatch());
        QVERIFY(testsupport::waitUntil([&alice] { return alice.e().peerRinging(); }));
        QVERIFY(boris.players.steps.contains("ring play ring.wav loop"));

        // However often the callee's ringing arrives, the ringback starts once.
        const QJsonObject ringing{{"type", "call.ringing"}, {"call_id", *alice.e().callId()}};
        // Listening after the engine: a frame seen here has been handled by it.
        QObject listening;
        // Boris's own ringing frame came before this listener existed, as peerRinging was awaited
        // above, so the count covers the two copies sent below.
        int ringingSeen = 0;
        alice.channel->addListener(&listening, [&ringingSeen](const QJsonObject& frame) {
            if (frame.value("type").toString() == QLatin1String("call.ringing")) ++ringingSeen;
        });
        rig.server->sendToUser("u1", ringing);
        rig.server->sendToUser("u1", ringing);
        QVERIFY(testsupport::waitUntil([&ringingSeen] { return ringingSeen == 2; }));
        // tones() keeps only the tone player's steps and cuts the leading "tone ", so "tone play
        // ringback.wav loop" is counted here without its first word.
        QCOMPARE(alice.players.tones().count("play ringback.wav loop"), 1);

        auto answer = boris.e().accept();
        QCOMPARE(boris.e().phase(), CallPhase::connecting);
        QVERIFY(testsupport::waitUntil([&alice] { return alice.e().phase() == CallPhase::active; }));
        QVERIFY(testsupport::waitUntil([&boris] { return boris.e().phase() == CallPhase::active; }));
        // Connecting can be over before a poll looks at the phase, so the recorded history is
        // searched instead.
        QVERIFY(alice.phases.contains(CallPhase::connecting));
        QVERIFY(alice.players.tones().contains("play connect.wav once"));

        QSignalSpy ticks(&alice.e(), &CallManager::elapsedChanged);
        QVERIFY(testsupport::waitUntil([&ticks] { return ticks.size() >= 2; }));
        QVERIFY(ticks.last().at(0).toLongLong() > ticks.first().at(0).toLongLong());

        alice.e().hangup();
        QCOMPARE(alice.e().phase(), CallPhase::ended);
        QCOMPARE(alice.e().endReason(), QStringLiteral("ended"));
        // The ended screen is held for its full time from the hang-up on.
        QCOMPARE(alice.e().phaseTimerMsForTests(), CallTimings{kUnhurriedScale}.ms(CallTimings::kEndedMs));
        // The history is asked here too, since Boris may already have gone on to idle; endedWith
        // was stored at the moment he entered the ended phase.
        QVERIFY(testsupport::waitUntil([&boris] { return boris.phases.contains(CallPhase::ended); }));
        QCOMPARE(boris.endedWith, QStringLiteral("ended"));

        QVERIFY(testsupport::waitUntil([&alice] { return alice.e().phase() == CallPhase::idle; }));
        QVERIFY(testsupport::waitUntil([&boris] { return boris.e().phase() == CallPhase::idle; }));

        // Media were closed before release and nothing is left open.
        QVERIFY(testsupport::waitUntil([&alice] { return alice.media->livePeerConnections() == 0; }));
        QCOMPARE(alice.media->liveMedia(), 0);
        QVERIFY(!alice.media->events->join(',').contains("unclosed"));

        for (Side* side : {&alice, &boris})
            for (const QJsonObject& frame : rig.relay().receivedFrom(side->userId))
                QCOMPARE(frame.value("device").toString(), side->device);
        // sentTypes leaves out the sync that opens a connection, which is why the invite counts as
        // the first frame.
        QCOMPARE(rig.sentTypes(alice).first(), QStringLiteral("call.invite"));
        QVERIFY(rig.sentTypes(boris).contains("call.accept"));
    }

    void talkTimeFollowsTheMonotonicClockNotTheWallClock() {
        Rig rig(kUnhurriedScale, 1.0);
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QVERIFY(testsupport::waitUntil([&rig] { return rig.ready(); }));
        rig.ring(alice, boris, "c1");
        auto answer = boris.e().accept();
        QVERIFY(testsupport::waitUntil([&alice] { return alice.e().phase() == CallPhase::active; }));
        // The rig adds clockMs to a real elapsed timer, so stepping it moves this engine's clock
        // without any waiting.
        alice.clockMs += 65000; // 65 s of talk pass on the monotonic clock
        alice.e().hangup();
        // The real timer runs on as well: the result is 65000 plus the milliseconds the call was
        // really active, and the upper bound leaves just under 5 s for that.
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
        // A set drops duplicates, so one repeated id among the 200 would leave 199 or fewer.
        QCOMPARE(seen.size(), 200);
    }
};

QUORVANE_TEST(CallFlowTest)
#include "call_flow_test.moc"
