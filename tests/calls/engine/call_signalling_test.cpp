/*
 * Checks the signalling frames of the call engines against what the test server's relay received
 * and what the fake media were given. Covered are the order of frames after a reconnect, the sync
 * of a client without a call, frames that must be ignored, and the ICE settings passed on to the
 * callee. Relay switches are set before ringing, so that they apply to the call's first frames. A
 * check that nothing was sent needs the server to have caught up with earlier frames first.
 */
#include "call_rig.h"
#include "test_registry.h"

using namespace callrig;

class CallSignallingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aReconnectingCallerSendsInviteAndCandidatesBeforeSync() {
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.relay().dropSenderAfter.insert("call.invite");
        rig.ring(alice, boris, "c1");
        // The first sync belongs to the original connection, so a second one shows that Alice's
        // channel has opened again.
        QTRY_VERIFY_WITH_TIMEOUT(rig.sent(alice, "call.sync").size() >= 2, 5000);

        const QStringList types = rig.sentTypes(alice, true);
        const qsizetype sync = types.lastIndexOf("call.sync");
        // The slice ends with the last sync: if that is at index 5, mid(2, 4) takes entries 2 to
        // 5. This ties the order to the reconnect, whatever was sent before it.
        QCOMPARE(types.mid(sync - 3, 4), (QStringList{"call.invite", "call.ice", "call.ice", "call.sync"}));
        // One invite is the original and one the repeat; a third would mean that the caller sent
        // it again more often than it reconnected.
        QCOMPARE(types.count("call.invite"), 2);
        const auto syncs = rig.sent(alice, "call.sync");
        QCOMPARE(syncs.last().value("call_id").toString(), *alice.e().callId());
        // The repeated invitation reaches the ringing callee as candidates only.
        QCOMPARE(boris.e().phase(), CallPhase::incoming);
    }

    void anIdleClientSyncsWithNoCall() {
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        QTRY_VERIFY_WITH_TIMEOUT(!rig.sent(alice, "call.sync").isEmpty(), 5000);
        const QJsonObject sync = rig.sent(alice, "call.sync").first();
        // isNull() holds only for an explicit JSON null. A missing call_id would be undefined and
        // fail, so the key itself has to be in the frame.
        QVERIFY(sync.value("call_id").isNull());
        QCOMPARE(sync.value("device").toString(), QStringLiteral("dev_alice"));
    }

    // "%1" stands for the id of the ringing call, so those rows reach the engine with a matching
    // id. The other rows name a foreign call and must neither replace the ringing one nor end it.
    void malformedFramesChangeNothingAndReachLaterListeners_data() {
        QTest::addColumn<QString>("frame");
        QTest::newRow("type not text") << R"({"type":5,"call_id":"cX"})";
        QTest::newRow("from not a map") << R"({"type":"call.incoming","call_id":"cNew","from":"Борис"})";
        QTest::newRow("ice item not a map") << R"({"type":"call.incoming","call_id":"cNew","ice":["x"]})";
        QTest::newRow("ring_left a text") << R"({"type":"call.incoming","call_id":"cNew","ring_left":"45"})";
        QTest::newRow("candidate not a map") << R"({"type":"call.ice","call_id":"%1","candidate":"x"})";
        QTest::newRow("other call") << R"({"type":"call.ended","call_id":"cSomeOtherCall0000000000"})";
        QTest::newRow("not a call frame") << R"({"type":"message","call_id":"%1"})";
    }
    void malformedFramesChangeNothingAndReachLaterListeners() {
        QFETCH(QString, frame);
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, "c1");
        // What both sent so far has reached the server, Boris's answer to the ring among it.
        QVERIFY(rig.caughtUp(alice));
        QVERIFY(rig.caughtUp(boris));
        QVERIFY(!rig.sent(boris, "call.ringing").isEmpty());
        testsupport::settle();
        QStringList later;
        // Added after the engine attached its own listener, so a frame that shows up here has
        // already passed the engine. That makes it the signal that the state can be compared.
        boris.channel->addListener(boris.engine.get(), [&later](const QJsonObject& f) {
            // Going through a variant turns the numeric type 5 into "5", where toString() on the
            // JSON value would give an empty text.
            later << f.value("type").toVariant().toString();
        });
        const QJsonObject before{{"phase", int(boris.e().phase())}, {"peer", boris.e().peerName()}};
        // Taken after both marks have arrived; a late ringing frame from Boris would otherwise
        // raise the count and look like a reply to the malformed frame.
        const int sentBefore = int(rig.relay().receivedFrom("u2").size());
        const QJsonObject parsed = QJsonDocument::fromJson(frame.arg(*boris.e().callId()).toUtf8()).object();
        rig.server->sendToUser("u2", parsed);
        QTRY_COMPARE(later.size(), 1);
        QCOMPARE(boris.e().phase(), CallPhase(before.value("phase").toInt()));
        QCOMPARE(boris.e().peerName(), before.value("peer").toString());
        QCOMPARE(int(rig.relay().receivedFrom("u2").size()), sentBefore); // no busy reply, nothing
    }

    void theRelayFlagAndIceServersReachTheCalleesConnection() {
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        const QJsonArray servers{QJsonObject{{"urls", "turn:127.0.0.1:3478"}, {"username", "u"}}};
        // Both settings must be in place before the call starts, since the callee's connection is
        // expected to be built with them.
        rig.relay().iceServers = servers;
        rig.relay().relay = true;
        rig.ring(alice, boris, "c1");
        auto answer = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::active, 5000);
        QCOMPARE(boris.media->lastConfig.value("iceServers").toArray(), servers);
        QCOMPARE(boris.media->lastConfig.value("iceTransportPolicy").toString(), QStringLiteral("relay"));
        // The caller's candidates sent before the answer were applied after the offer was set.
        QVERIFY(!boris.media->connections.isEmpty() && boris.media->connections.last());
        // Two matches the pair of call.ice frames that the reconnect test sees following the
        // caller's invite; fewer would mean that early candidates were lost while Boris was still
        // ringing.
        QCOMPARE(boris.media->connections.last()->added.size(), 2);
    }
};

QUORVANE_TEST(CallSignallingTest)
#include "call_signalling_test.moc"
