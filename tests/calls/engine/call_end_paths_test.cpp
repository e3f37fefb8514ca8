/*
 * Plays the ways a call can end or be refused through fake-media engines that talk over a test
 * server, and checks what each side reports, plays, sends and releases. A test first builds a
 * fresh rig with two sides, then scripts media, relay or server faults, and only then rings, so
 * that the call meets the script. The end is read partly from live engine state and partly from
 * what each side recorded, while frames are read as the relay received them. Timers run scaled, so
 * expected times pass through the same scaling.
 */
#include "call_rig.h"
#include "test_registry.h"

using namespace callrig;

namespace {

// Turns a real duration into the scaled one the rig's engines run with, so a table can name the
// engine's own constants and still compare exactly with the armed timer.
int shown(int ms) {
    return CallTimings{kScale}.ms(ms);
}

} // namespace

// Each test calls twoSides() itself instead of an init() slot, so the state below is valid only
// from that call until cleanup(). A slot named with the _data suffix supplies the rows of the test
// that shares its name.
class CallEndPathsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Rig> rig;
    // Both point into the rig, which owns the sides. They dangle once cleanup() has run, until
    // twoSides() sets them again, and they must outlive later add() calls: one test adds a third
    // side and goes on using them.
    Side* alice = nullptr;
    Side* boris = nullptr;

    // Waits until the rig reports ready, because a call started earlier could find a side that is
    // not yet reachable. A test that adds another side has to wait for ready() again.
    void twoSides() {
        rig = std::make_unique<Rig>();
        alice = &rig->add("u1", "dev_alice");
        boris = &rig->add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig->ready(), 5000);
    }

    // Each side reaches active on its own, so both are awaited. Waiting for the caller alone would
    // let a test act while the callee is still connecting.
    void connected() {
        rig->ring(*alice, *boris, "c1");
        auto answer = boris->e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(alice->e().phase(), CallPhase::active, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(boris->e().phase(), CallPhase::active, 5000);
    }

    // The last tone step of a side ("stop" when the tone was stopped).
    static QString lastTone(const Side& side) {
        // An empty string means no tone step was recorded at all, which differs from "stop", where
        // a tone was playing and was cut off.
        const QStringList tones = side.players.tones();
        return tones.isEmpty() ? QString() : tones.last();
    }

private Q_SLOTS:
    // Qt Test runs this after every test function and every data row, so no call, fault or script
    // reaches the next row.
    void cleanup() { rig.reset(); }

    // One row for each way to end, with what both sides must report. Alice always calls and Boris
    // is always called. The path string picks the action in endPaths() and also decides which
    // frames are expected there.
    void endPaths_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("callerReason");
        QTest::addColumn<QString>("callerTone");
        QTest::addColumn<int>("callerShownMs");
        QTest::addColumn<QString>("calleeReason");
        QTest::addColumn<QString>("calleeTone");
        QTest::addColumn<int>("calleeShownMs");
        // In this table Alice's end is shown for the caller's time when the other side or a limit
        // ended the call, and for the plain time when she ended it herself by cancelling or
        // hanging up. Boris gets the plain time in every row except the one taken on another
        // device.
        const int caller = shown(CallTimings::kEndedCallerMs), plain = shown(CallTimings::kEndedMs);
        QTest::newRow("decline with a reply") << "decline reply"
                                              << "declined"
                                              << "play busy.wav once" << caller << "declined_me"
                                              << "stop" << plain;
        QTest::newRow("decline without reply") << "decline"
                                               << "declined"
                                               << "play busy.wav once" << caller << "declined_me"
                                               << "stop" << plain;
        QTest::newRow("no answer") << "no answer"
                                   << "missed"
                                   << "play end.wav once" << caller << "missed"
                                   << "play end.wav once" << plain;
        QTest::newRow("caller cancels") << "cancel"
                                        << "cancelled"
                                        << "play end.wav once" << plain << "cancelled"
                                        << "play end.wav once" << plain;
        QTest::newRow("hang-up in a call") << "hangup"
                                           << "ended"
                                           << "play end.wav once" << plain << "ended"
                                           << "play end.wav once" << plain;
        QTest::newRow("connect limit") << "connect limit"
                                       << "failed"
                                       << "play end.wav once" << caller << "failed"
                                       << "play end.wav once" << plain;
        // Only the callee ends here. The empty caller reason makes endPaths() skip all caller
        // checks, so the empty tone and the -1 are fillers that are never compared.
        QTest::newRow("taken on another device") << "taken elsewhere"
                                                 << ""
                                                 << "" << -1 << "taken"
                                                 << "stop" << shown(CallTimings::kEndedTakenMs);
        // The host's endCall on a ringing incoming call counts as a decline, so this row expects
        // the same as the two declines above, and so does the notification row below.
        QTest::newRow("host ends a ringing call") << "endCall"
                                                  << "declined"
                                                  << "play busy.wav once" << caller << "declined_me"
                                                  << "stop" << plain;
        QTest::newRow("notification decline") << "notif decline"
                                              << "declined"
                                              << "play busy.wav once" << caller << "declined_me"
                                              << "stop" << plain;
    }

    void endPaths() {
        QFETCH(QString, path);
        twoSides();
        // Without automatic connecting the accepted call never becomes active, which leaves the
        // connect limit as the only thing that ends it. Both sides are scripted before the ring,
        // ahead of any peer connection for this call.
        if (path == "connect limit") {
            alice->media->script.autoConnect = false;
            boris->media->script.autoConnect = false;
        }
        // Has to be set before the ring. The call then runs out unanswered without the test
        // waiting for a full ring time.
        if (path == "no answer") rig->relay().ringSeconds = 0;
        if (path == "cancel") {
            rig->ring(*alice, *boris, "c1");
            alice->e().hangup();
        } else if (path == "hangup") {
            connected();
            alice->e().hangup();
        } else if (path.startsWith("decline")) {
            // The prefix matches both decline rows, with and without a reply. "notif decline" does
            // not begin with it and reaches its own branch below.
            rig->ring(*alice, *boris, "c1");
            boris->e().decline(path == "decline reply" ? QStringLiteral("Перезвоню позже") : QString());
        } else if (path == "no answer") {
            rig->ring(*alice, *boris, "c1");
            QTRY_COMPARE_WITH_TIMEOUT(alice->e().phase(), CallPhase::ended, 5000);
        } else if (path == "connect limit") {
            rig->ring(*alice, *boris, "c1");
            auto answer = boris->e().accept();
            QTRY_VERIFY_WITH_TIMEOUT(boris->phases.contains(CallPhase::ended), 5000);
        } else if (path == "taken elsewhere") {
            // The frame goes to Boris's user alone and names a device that is not his, so it gives
            // Alice no reason to end.
            rig->ring(*alice, *boris, "c1");
            rig->server->sendToUser(
                "u2", {{"type", "call.taken"}, {"call_id", *boris->e().callId()}, {"device", "dev_other"}});
        } else if (path == "endCall") {
            rig->ring(*alice, *boris, "c1");
            boris->e().onHostMethod("endCall");
        } else if (path == "notif decline") {
            rig->ring(*alice, *boris, "c1");
            boris->e().onNotificationAction("decline", *boris->e().callId());
        }

        QFETCH(QString, calleeReason);
        QFETCH(QString, calleeTone);
        QFETCH(int, calleeShownMs);
        // Looks in the recorded phases, since the engine may already be back at idle when the poll
        // runs. The reason and the shown time are likewise the recorded ones, not the engine's
        // current values.
        QTRY_VERIFY_WITH_TIMEOUT(boris->phases.contains(CallPhase::ended), 5000);
        QCOMPARE(boris->endedWith, calleeReason);
        QCOMPARE(boris->endedShownMs, calleeShownMs);
        // The tone is polled because its step may be recorded a little after the phase has
        // changed.
        QTRY_COMPARE(lastTone(*boris), calleeTone);

        QFETCH(QString, callerReason);
        QFETCH(QString, callerTone);
        QFETCH(int, callerShownMs);
        if (!callerReason.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(alice->phases.contains(CallPhase::ended), 5000);
            QCOMPARE(alice->endedWith, callerReason);
            QCOMPARE(alice->endedShownMs, callerShownMs);
            QTRY_COMPARE(lastTone(*alice), callerTone);
        }

        const int posts = boris->posts.size();
        // Only the decline with a text posts a message. An empty reply must not leave an empty
        // message in the chat.
        QCOMPARE(posts, path == "decline reply" ? 1 : 0);
        // All four ways of refusing must reach the server as exactly one call.decline, whether
        // they came from the call itself, the host or the notification.
        if (path.startsWith("decline") || path == "endCall" || path == "notif decline")
            QTRY_COMPARE(rig->sent(*boris, "call.decline").size(), 1);
        if (path == "no answer" || path == "cancel" || path == "hangup") {
            // The relay may not have read the frame yet.
            QTRY_COMPARE(rig->sent(*alice, "call.end").size(), 1);
            const auto ends = rig->sent(*alice, "call.end");
            // An ordinary end by the caller carries no reason field at all. A reason is sent only
            // for special cases, such as "busy" and "failed" elsewhere in these tests.
            QVERIFY(!ends.first().contains("reason"));
        }
        if (path == "connect limit") {
            // Boris's own limit makes him tell the server that the call failed. Only the first end
            // frame is examined, and their number is left open.
            QTRY_VERIFY(!rig->sent(*boris, "call.end").isEmpty());
            QCOMPARE(rig->sent(*boris, "call.end").first().value("reason").toString(),
                     QStringLiteral("failed"));
        }
        // The call now belongs to the other device, so this one must drop it silently: an end sent
        // from here would speak for a call it no longer holds.
        if (path == "taken elsewhere") QVERIFY(!rig->sentTypes(*boris).contains("call.end"));
        // Whatever the path, the callee must come back to idle and hold neither media nor peer
        // connections, or the next call would start on top of leftovers.
        QTRY_COMPARE_WITH_TIMEOUT(boris->e().phase(), CallPhase::idle, 5000);
        QTRY_COMPARE(boris->media->liveMedia(), 0);
        QCOMPARE(boris->media->livePeerConnections(), 0);
    }

    void aThirdCallerGetsBusyAndTheCallGoesOn() {
        twoSides();
        Side& vera = rig->add("u3", "dev_vera");
        QTRY_VERIFY_WITH_TIMEOUT(rig->ready(), 5000);
        connected();
        // Kept so the last check can tell that Alice is still in the same call, not merely in some
        // active call.
        const QString running = *alice->e().callId();
        auto call = vera.e().start(CallTarget{std::nullopt, "c2", "Алиса", "u1", false});
        QTRY_COMPARE_WITH_TIMEOUT(vera.e().phase(), CallPhase::ended, 5000);
        QCOMPARE(vera.e().endReason(), QStringLiteral("busy"));
        QCOMPARE(vera.e().phaseTimerMsForTests(), shown(CallTimings::kEndedCallerMs));
        QTRY_COMPARE(vera.players.tones().last(), QStringLiteral("play busy.wav once"));
        // Alice's engine turns the second call down by itself: no test line declines it. Her
        // single call.end carries "busy" and belongs to Vera's call, while her own stays active.
        QTRY_COMPARE(rig->sent(*alice, "call.end").size(), 1);
        const auto busy = rig->sent(*alice, "call.end");
        QCOMPARE(busy.first().value("reason").toString(), QStringLiteral("busy"));
        QCOMPARE(alice->e().phase(), CallPhase::active);
        QCOMPARE(alice->e().callId(), running);
    }

    void hangingUpWhileTheSetUpIsPendingSendsNoInvite() {
        twoSides();
        // Holds back the reply to the set-up request for 300 ms, which opens the window in which
        // the hang-up has to land.
        rig->server->addFault(
            {.method = "GET", .path = QRegularExpression("^/calls/prepare$"), .delayMs = 300});
        auto call = alice->e().start(CallTarget{std::nullopt, "c1", "Борис", "u2", false});
        // Local media being there shows that the set-up is under way, so the hang-up has something
        // to release. Hanging up earlier would test a different case.
        QTRY_VERIFY(alice->e().hasLocalMediaForTests());
        alice->e().hangup();
        // Read without waiting: the hang-up ends the call at once, although the set-up reply is
        // still on its way.
        QCOMPARE(alice->e().endReason(), QStringLiteral("cancelled"));
        // The media set up meanwhile is released as the late reply comes: later on a busy machine. That
        // reply is the step that would have sent the invitation.
        QTRY_COMPARE_WITH_TIMEOUT(alice->media->liveMedia(), 0, testsupport::patientMs(2000));
        QTRY_COMPARE_WITH_TIMEOUT(alice->media->livePeerConnections(), 0, testsupport::patientMs(2000));
        // A missing frame proves nothing until the relay has read all that Alice sent, so this
        // comes before the check that no invitation went out. Her hang-up itself still sends one
        // call.end.
        QVERIFY(rig->caughtUp(*alice));
        QVERIFY(rig->sent(*alice, "call.invite").isEmpty());
        QCOMPARE(rig->sent(*alice, "call.end").size(), 1);
        QCOMPARE(boris->e().phase(), CallPhase::idle);
    }

    // A 403 ends with "privacy" and a 500 with "error". In both rows the detail text from the body
    // becomes the message shown.
    void aRefusedSetUpEndsWithTheServersTextAndSendsNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::newRow("403") << 403 << "privacy";
        QTest::newRow("500") << 500 << "error";
    }
    void aRefusedSetUpEndsWithTheServersTextAndSendsNothing() {
        QFETCH(int, status);
        QFETCH(QString, reason);
        twoSides();
        rig->server->addFault({.method = "GET",
                               .path = QRegularExpression("^/calls/prepare$"),
                               .status = status,
                               .body = R"({"detail":"Пользователь ограничил звонки"})"});
        auto call = alice->e().start(CallTarget{std::nullopt, "c1", "Борис", "u2", false});
        QTRY_COMPARE_WITH_TIMEOUT(alice->e().phase(), CallPhase::ended, 5000);
        QCOMPARE(alice->e().endReason(), reason);
        QCOMPARE(alice->e().endMessage(), QStringLiteral("Пользователь ограничил звонки"));
        // The refusal's whole answer has run: its media is released and nothing is left to send.
        QTRY_COMPARE(alice->media->liveMedia(), 0);
        QVERIFY(rig->caughtUp(*alice));
        // Not even a call.end goes out, unlike a hang-up during a pending set-up, which sends one.
        QVERIFY(rig->sentTypes(*alice).isEmpty());
    }

    // The same "gone" reads as "failed" before the call was answered and as "ended" once it was
    // active. An error without a reason falls back to "error" and still shows its message.
    void serverErrorsEndTheCall_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("message");
        QTest::newRow("gone while outgoing") << false << "gone"
                                             << "failed"
                                             << "";
        QTest::newRow("gone while active") << true << "gone"
                                           << "ended"
                                           << "";
        QTest::newRow("privacy") << false << "privacy"
                                 << "privacy"
                                 << "Пользователь ограничил звонки";
        QTest::newRow("no reason") << false << ""
                                   << "error"
                                   << "Ошибка";
    }
    void serverErrorsEndTheCall() {
        QFETCH(bool, active);
        QFETCH(QString, reason);
        QFETCH(QString, expected);
        QFETCH(QString, message);
        twoSides();
        if (active)
            connected();
        else
            rig->ring(*alice, *boris, "c1");
        QJsonObject error{{"type", "call.error"}, {"call_id", *alice->e().callId()}};
        // An empty column leaves the field out of the frame instead of sending an empty string, so
        // the "no reason" row tests a truly absent field.
        if (!reason.isEmpty()) error.insert("reason", reason);
        if (!message.isEmpty()) error.insert("message", message);
        rig->server->sendToUser("u1", error);
        // An active call's ended screen lasts a few scaled milliseconds: read it from the recorded end.
        QTRY_VERIFY_WITH_TIMEOUT(alice->phases.contains(CallPhase::ended), 5000);
        QCOMPARE(alice->endedWith, expected);
        QCOMPARE(alice->endedMessage, reason == "gone" ? QString() : message);
    }

    void takenFromThisDeviceWhileConnectingIsIgnored() {
        twoSides();
        // Keeps Boris in connecting after he accepts, so that both call.taken frames meet him in
        // that phase.
        boris->media->script.autoConnect = false;
        rig->ring(*alice, *boris, "c1");
        int takenSeen = 0;
        // Counts the frames on the channel itself. Otherwise an unchanged phase could simply mean
        // that the server's frame had not arrived yet.
        boris->channel->addListener(boris->engine.get(), [&takenSeen](const QJsonObject& f) {
            if (f.value("type") == QStringLiteral("call.taken")) ++takenSeen;
        });
        auto answer = boris->e().accept();
        QTRY_VERIFY_WITH_TIMEOUT(!rig->sent(*boris, "call.accept").isEmpty(), 5000);
        // The server's own call.taken names this device.
        QTRY_COMPARE(takenSeen, 1);
        // Gives the engine time to act on the frame, so that still being in connecting means it
        // was ignored.
        testsupport::settle();
        QCOMPARE(boris->e().phase(), CallPhase::connecting);
        // The same frame with another device of the same user does end the call, even while
        // connecting. The name "dev_boris2" begins with this device's own name, so comparing only
        // the beginning would not pass.
        rig->server->sendToUser(
            "u2", {{"type", "call.taken"}, {"call_id", *boris->e().callId()}, {"device", "dev_boris2"}});
        QTRY_COMPARE(boris->endedWith, QStringLiteral("taken"));
    }

    void notificationButtonsActOnlyForTheHeldCall() {
        twoSides();
        rig->ring(*alice, *boris, "c1");
        // A notification can outlive its call. Neither another call's id nor an empty one may
        // answer the call that is ringing now; only the held id does, and it moves the phase to
        // connecting before the method returns.
        boris->e().onNotificationAction("answer", "cOlderCall000000000000000");
        boris->e().onNotificationAction("answer", QString());
        QCOMPARE(boris->e().phase(), CallPhase::incoming);
        boris->e().onNotificationAction("answer", *boris->e().callId());
        QCOMPARE(boris->e().phase(), CallPhase::connecting);
        QTRY_COMPARE_WITH_TIMEOUT(boris->e().phase(), CallPhase::active, 5000);
    }

    void endCallWithoutACallOnlyTurnsTheServiceOff() {
        twoSides();
        // Drops what the host recorded during the set-up, so the list compared below holds only
        // what endCall caused.
        alice->host->calls.clear();
        alice->e().onHostMethod("endCall");
        QCOMPARE(alice->host->calls, QStringList{"service off"});
        QCOMPARE(alice->e().phase(), CallPhase::idle);
    }

    // The expected timer is the server's ring time in whole seconds, held between 0 and 120, plus
    // 6. So 30.9 gives 30 + 6 = 36, -5 gives 0 + 6 = 6, 1e12 gives 120 + 6 = 126, and an absent
    // value counts as 45 and gives 51.
    void ringTimeComesFromTheServerWithinBounds_data() {
        QTest::addColumn<QJsonValue>("ringLeft");
        QTest::addColumn<int>("seconds");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 45 + 6;
        QTest::newRow("0") << QJsonValue(0) << 6;
        QTest::newRow("-5") << QJsonValue(-5) << 6;
        QTest::newRow("30.9") << QJsonValue(30.9) << 36;
        QTest::newRow("huge") << QJsonValue(1e12) << 120 + 6;
    }
    void ringTimeComesFromTheServerWithinBounds() {
        QFETCH(QJsonValue, ringLeft);
        QFETCH(int, seconds);
        twoSides();
        rig->relay().ringLeft = ringLeft;
        rig->ring(*alice, *boris, "c1");
        QCOMPARE(boris->e().phaseTimerMsForTests(), CallTimings{kScale}.ms(seconds * 1000));
        // Only the shortest rows are run to their end. The callee then stops as missed and sends
        // nothing beyond its first call.ringing, so running out of time sends no call.end from
        // this side.
        if (seconds == 6) {
            QTRY_COMPARE_WITH_TIMEOUT(boris->endedWith, QStringLiteral("missed"), 5000);
            QCOMPARE(rig->sentTypes(*boris), QStringList{"call.ringing"});
        }
    }

    void anIncomingCallWithoutNameOrOfferRingsAndFailsToAnswer() {
        twoSides();
        // Strips the offer and the caller's details from the frame on its way to Boris. Ringing
        // needs neither: the name falls back to a general word, and the missing offer matters only
        // when he answers.
        rig->relay().outgoing = [](const QString&, QJsonObject& frame) {
            if (frame.value("type").toString() == "call.incoming") {
                frame.remove("sdp");
                frame.insert("from", QJsonObject{});
            }
            return true;
        };
        rig->ring(*alice, *boris, "c1");
        QCOMPARE(boris->e().peerName(), QStringLiteral("Звонок"));
        auto answer = boris->e().accept();
        // Accepting fails before the call returns, so this needs no wait. The person sees the
        // reason "error", while the frame sent to the server says "failed".
        QCOMPARE(boris->e().endReason(), QStringLiteral("error"));
        QCOMPARE(boris->e().endMessage(), QStringLiteral("Не удалось начать звонок"));
        QTRY_COMPARE(rig->sent(*boris, "call.end").size(), 1);
        QCOMPARE(rig->sent(*boris, "call.end").first().value("reason").toString(), QStringLiteral("failed"));
    }

    void aDeniedMicrophoneNamesTheSystemSettings() {
        twoSides();
        // The error must be in place before start(), which opens the microphone. A refusal of this
        // kind is shown as advice to change the system settings, not as the raw error text.
        alice->media->script.openError = "NotAllowedError: Permission denied";
        auto call = alice->e().start(CallTarget{std::nullopt, "c1", "Борис", "u2", false});
        QTRY_COMPARE(alice->e().phase(), CallPhase::ended);
        QCOMPARE(alice->e().endReason(), QStringLiteral("error"));
        QCOMPARE(alice->e().endMessage(),
                 QStringLiteral("Нет доступа к микрофону. Разреши его в настройках системы"));
    }
};

QUORVANE_TEST(CallEndPathsTest)
#include "call_end_paths_test.moc"
