/*
 * Tests the realtime WebSocket channel against an in-process server: reconnection, time-outs,
 * pings, the outbox, delivery to listeners and shutdown. The channel is one object for the whole
 * process, so each case resets it and the application state, then gets a new server with u1 signed
 * in. Cases set faults, clock and time scale before connect, wait in waitReady, and compare the
 * channel's signals and listener logs with the attempts and frames the server saw. The scale
 * changes real waiting times but not the delays reconnectScheduled reports. Many checks that
 * nothing happened follow a settle or a marker frame.
 */
#include "../api/api_test_support.h"
#include "calls/call_manager.h"
#include "core/app_state.h"
#include "core/notifications.h"
#include "core/realtime.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

namespace {

Realtime& channel() {
    return Realtime::instance();
}

// The signal's first argument is the nominal delay in milliseconds, before the time scale is
// applied, so the expected lists read the same at every scale.
QList<int> delaysOf(const QSignalSpy& spy) {
    QList<int> delays;
    for (const QList<QVariant>& args : spy)
        delays << args.at(0).toInt();
    return delays;
}

// The call id serves as a label: loss, order and duplicates can be read from Received::callIds.
QJsonObject callFrame(const QString& n) {
    return QJsonObject{{"type", "call.sync"}, {"call_id", n}, {"device", "dev-1"}};
}

// What the server received on its realtime side, in order.
struct Received {
    // Recording starts with construction, so a case creates this before the frames it wants to
    // compare are sent.
    explicit Received(TestServer& server) {
        QObject::connect(&server, &TestServer::webSocketFrame, &server,
                         [this](QWebSocket*, const QString& user, const QJsonObject& frame) {
                             frames << frame;
                             users << user;
                         });
    }
    // A frame without a call id yields an empty string, so the result has as many entries as there
    // are frames.
    QStringList callIds() const {
        QStringList ids;
        for (const QJsonObject& frame : frames)
            ids << frame.value("call_id").toString();
        return ids;
    }
    // Grows in step with users: entry i of one belongs to entry i of the other.
    QList<QJsonObject> frames;
    QStringList users;
};

// Every frame the channel hands to its listeners, marked with the listener that got it.
struct Recorder {
    QStringList log;
    // The listener holds a pointer to this recorder and a copy of the name, so the recorder has to
    // stay in place while frames can still arrive. Entries have the form "first:read".
    Realtime::Listener as(const QString& name) {
        return [this, name](const QJsonObject& frame) {
            log << name + QLatin1Char(':') + frame.value("type").toString();
        };
    }
};

} // namespace

class RealtimeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

    // Takes real tokens from the test server and sets them before the user. It does not call the
    // channel, so cases follow it with connect or kick where they need a connection.
    void signIn(const QString& userId) {
        const auto [access, refresh] = server->data().issueTokens(userId);
        Api::accessToken = access;
        Api::refreshToken = refresh;
        AppState::instance().applyUser(QJsonObject{{"id", userId}});
    }

    // Looks at both ends because they become ready separately. Cases take webSockets().first()
    // right afterwards, which needs a list that is not empty.
    void waitReady() {
        QTRY_VERIFY_WITH_TIMEOUT(channel().connected() && !server->webSockets().isEmpty(),
                                 testsupport::patientMs(5000));
    }

private Q_SLOTS:
    void initTestCase() {
        // Refused upgrades are what these tests are about; the server's warning about them is noise.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.httpserver.warning=false"));
    }

    void init() {
        // Comes before the server is replaced, so nothing of an earlier case's connection carries
        // over to the new one.
        channel().resetForTests();
        AppState::resetForTests(); // no token owner of an earlier case may refuse this case's records
        server = apitest::signedInServer(QString());
        signIn(QStringLiteral("u1"));
        // Premium and ghost typing together silence typing notices, so every case starts with both
        // off.
        testsupport::applyPremium(false);
        AppState::instance().setGhostTyping(false);
    }

    void cleanup() {
        // The channel lets go first; otherwise the server's destruction would look like a lost
        // connection and could start the back-off.
        channel().resetForTests();
        server.reset();
    }

    // The delay doubles from 1 s and is capped at 15 s where 16 s would be next. Six dropped
    // upgrades cover the growth and one repeat at the cap.
    void reconnectDelaysGrowAndStartOverAfterReadiness() {
        // Turns the 45 s of nominal waiting into about 0.9 s.
        channel().setTimeScaleForTests(0.02);
        server->addFault({.path = QRegularExpression("^/ws$"), .drop = true, .times = 6});
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        channel().connect();
        waitReady();
        QCOMPARE(delaysOf(scheduled), (QList<int>{1000, 2000, 4000, 8000, 15000, 15000}));
        const auto& attempts = server->webSocketAttempts();
        // Six dropped attempts and the one that got through.
        QCOMPARE(attempts.size(), 7);
        // Only a lower bound is checked: a busy machine may be late, but no attempt may come
        // early. After the first delay the gap must be at least 1000 * 0.02 * 0.9 = 18 ms, with
        // the last factor allowing for inexact timers.
        for (int i = 1; i < attempts.size(); ++i) {
            const qint64 gap = attempts[i - 1].at.msecsTo(attempts[i].at);
            QVERIFY2(gap >= qint64(scheduled[i - 1].at(0).toInt() * 0.02 * 0.9),
                     qPrintable(QStringLiteral("attempt %1 came after %2 ms").arg(i).arg(gap)));
        }
        // Readiness clears the count, which is why the loss below starts at 1000 again and not at
        // the cap.
        QCOMPARE(channel().attempt(), 0);

        scheduled.clear();
        server->webSockets().first()->close();
        QTRY_COMPARE(scheduled.size(), 1);
        QCOMPARE(scheduled.first().at(0).toInt(), 1000);
        waitReady();
    }

    void failedUpgradeLeadsToReconnect_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("stall");
        QTest::addColumn<int>("status");
        // Status 0 means that no status is set on the fault; this attempt fails without one.
        QTest::newRow("dropped") << true << false << 0;
        QTest::newRow("refused") << false << false << 503;
        QTest::newRow("refused with bad gateway") << false << false << 502;
        QTest::newRow("stalled") << false << true << 0;
    }
    void failedUpgradeLeadsToReconnect() {
        QFETCH(bool, drop);
        QFETCH(bool, stall);
        QFETCH(int, status);
        channel().setTimeScaleForTests(0.02);
        // One use of the fault spends it on the first attempt. The second goes through, which
        // gives the one delay and two attempts expected below.
        TestServer::Fault fault{
            .path = QRegularExpression("^/ws$"), .drop = drop, .stall = stall, .times = 1};
        if (status) fault.status = status;
        server->addFault(fault);
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        QSignalSpy changes(&channel(), &Realtime::connectedChanged);
        channel().connect();
        waitReady();
        QCOMPARE(delaysOf(scheduled), QList<int>{1000});
        QCOMPARE(server->webSocketAttempts().size(), 2);
        // The failed attempt never looked connected.
        QCOMPARE(changes.size(), 1);
        // The only change reported is to connected; a failed attempt that briefly counted as
        // connected would have added a change to false.
        QCOMPARE(changes.first().at(0).toBool(), true);
    }

    void handshakeThatNeverAnswersTimesOut() {
        // A peer that takes the TCP connection and then says nothing at all.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> accepted;
        // Takes every waiting connection without answering it. The sockets belong to the
        // QTcpServer, so the list holds plain pointers.
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = silent.nextPendingConnection())
                accepted << socket;
        });
        // Leads the channel to the silent peer instead of the test server, and has to happen
        // before connect opens the socket.
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        channel().setTimeScaleForTests(0.02);
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        channel().connect();
        // The TCP connection stands but the WebSocket handshake has no reply, which is the opening
        // state in which kick is tried next.
        QTRY_COMPARE(accepted.size(), 1);
        // Kicking an opening connection changes nothing; the time-out does.
        channel().kick();
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.size(), 1, 3000);
        // Still the first delay, so the kick did not add a failed attempt of its own.
        QCOMPARE(scheduled.first().at(0).toInt(), 1000);
        QVERIFY(!channel().connected());
        QTRY_COMPARE_WITH_TIMEOUT(accepted.size(), 2, 3000);
        // The timed-out attempt was closed, not left hanging.
        QTRY_COMPARE(accepted.first()->state(), QAbstractSocket::UnconnectedState);
        // Ends the retries while the silent peer still exists, since each further attempt would
        // only time out again.
        channel().disconnect();
    }

    void kickOpensAtOnceOnlyWhenWaiting() {
        channel().setTimeScaleForTests(1000); // the reconnection waits 1000 times its second
        server->addFault({.path = QRegularExpression("^/ws$"), .drop = true, .times = 1});
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        channel().connect();
        QTRY_COMPARE(scheduled.size(), 1);
        QCOMPARE(channel().attempt(), 1);
        QCOMPARE(scheduled.first().at(0).toInt(), 1000);
        // The reconnection is a full (scaled) second away; kick opens now with the count reset.
        QElapsedTimer clock;
        clock.start();
        // Nothing but this call can open the connection in time: the pending reconnection is 1000
        // * 1000 ms away, more than a quarter of an hour.
        channel().kick();
        // Read without returning to the event loop, so the count is cleared by kick itself and not
        // by the readiness that follows.
        QCOMPARE(channel().attempt(), 0);
        waitReady();
        // Half the scaled wait is a very loose bound for a slow machine, yet still rules out that
        // the timer opened the connection.
        QVERIFY(clock.elapsed() < 1000 * 1000 / 2);
        QCOMPARE(server->webSocketAttempts().size(), 2);

        // A kick opens at once or not at all: nothing of it can come later.
        testsupport::settle();
        // Kept to compare identity: finding the same single socket afterwards shows that a kick on
        // an open connection neither replaced nor doubled it.
        QWebSocket* open = channel().findChild<QWebSocket*>();
        channel().kick();
        testsupport::settle();
        QCOMPARE(server->webSocketAttempts().size(), 2);
        QVERIFY(channel().connected());
        QCOMPARE(channel().findChildren<QWebSocket*>(), QList<QWebSocket*>{open});
    }

    void noTokenOpensNothingUntilOneExists() {
        // Takes away the token that init has just set. Connecting then leaves only the wish for a
        // connection, with no socket and no retry timer.
        Api::accessToken.reset();
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        channel().connect();
        testsupport::settle();
        QVERIFY(channel().findChildren<QWebSocket*>().isEmpty()); // no socket to be opened later
        QVERIFY(server->webSocketAttempts().isEmpty());
        QVERIFY(scheduled.isEmpty());
        // The wish outlives the missing token, which is why kick is enough after signing in and
        // connect is not called again.
        QVERIFY(channel().wanted());

        signIn(QStringLiteral("u1"));
        channel().kick();
        waitReady();
        QCOMPARE(server->webSocketAttempts().size(), 1);
    }

    void badTokenIsRefusedAndRetried() {
        Api::accessToken = QStringLiteral("not-a-token");
        channel().setTimeScaleForTests(0.02);
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        channel().connect();
        // Three delays are needed to see the difference: a back-off that was not reset would
        // report 2000 on the second and 4000 on the third.
        QTRY_VERIFY(scheduled.size() >= 3);
        QVERIFY(server->webSockets().isEmpty());
        // The server completes the handshake before it refuses, so every try counts as the first.
        for (int delay : delaysOf(scheduled))
            QCOMPARE(delay, 1000);
    }

    void silentConnectionIsPingedThenGivenUp() {
        channel().setTimeScaleForTests(0.02); // ticks every 400 ms, silence limit 1 s
        // With no pongs and no other traffic nothing arrives at the channel, so its silence grows
        // from the moment it is ready.
        server->setAnswerPings(false);
        Received received(*server);
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        channel().connect();
        waitReady();
        // The 50 s limit falls between the ticks at 40 s and 60 s, so the loss is noticed at the
        // latter, about 1.2 s after readiness at this scale.
        QTRY_COMPARE_WITH_TIMEOUT(scheduled.size(), 1, 5000);
        // Pinged at the 20 s and 40 s ticks, given up at the 60 s one.
        QCOMPARE(received.frames.size(), 2);
        for (const QJsonObject& frame : received.frames)
            QCOMPARE(frame, (QJsonObject{{"type", "ping"}}));
        // The connection had been ready before it was given up, so the back-off starts with its
        // first delay.
        QCOMPARE(scheduled.first().at(0).toInt(), 1000);
        // The given-up connection was closed and a new one follows.
        QTRY_COMPARE(server->webSocketAttempts().size(), 2);
        waitReady();
        // Only the new connection is left; the old one has gone from the server's list as well.
        QCOMPARE(server->webSockets().size(), 1);
    }

    void answeredPingsKeepTheConnection() {
        // The channel's clock moves by hand; its ping timer never runs out by itself and ticks by hand.
        qint64 now = 0;
        channel().setClockForTests([&now] { return now; });
        // Stretches the 20 s ping interval to 20000 s, so every tick the case sees is one it fires
        // itself.
        channel().setTimeScaleForTests(1000);
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        Recorder recorder;
        channel().addListener(this, recorder.as("l"));
        channel().connect();
        waitReady();
        auto* socket = channel().findChild<QWebSocket*>();
        QVERIFY(socket);
        int pongs = 0;
        // Declared after pongs and therefore destroyed before it, which cuts the connection while
        // the counter still exists.
        QObject counting;
        // Listens on the socket itself, because the channel keeps pongs from its listeners.
        QObject::connect(socket, &QWebSocket::textMessageReceived, &counting, [&pongs](const QString& text) {
            if (QJsonDocument::fromJson(text.toUtf8()).object().value("type").toString() == "pong") ++pongs;
        });
        QTimer* ping = nullptr;
        // The ping timer has no public accessor here, so it is picked as the active repeating one
        // among the channel's direct child timers; single-shot timers are passed over.
        for (QTimer* t : channel().findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (t->isActive() && !t->isSingleShot()) ping = t;
        QVERIFY(ping);
        // Confirms that the timer picked above is the ping timer.
        QCOMPARE(ping->interval(), Realtime::kPingIntervalMs * 1000);
        // Five ticks: 100 s of the channel's time, twice the silence limit.
        for (int tick = 1; tick <= 5; ++tick) {
            // The clock moves before the tick, so each tick sees 20 s of silence. Waiting for the
            // pong starts the count afresh; unanswered, the third tick would already be past the
            // 50 s limit.
            now += Realtime::kPingIntervalMs;
            QMetaObject::invokeMethod(ping, "timeout");
            QTRY_COMPARE(pongs, tick);
        }
        QVERIFY(scheduled.isEmpty());
        QVERIFY(channel().connected());
        QCOMPARE(server->webSocketAttempts().size(), 1);
        // The pongs kept it alive without reaching anyone.
        QVERIFY(recorder.log.isEmpty());
    }

    void outboxKeepsTheNewestAndSendsOnlyYoungFrames() {
        qint64 now = 0;
        channel().setClockForTests([&now] { return now; });
        // Nothing is connected, so send reports false and only queues. These 48 frames, the two
        // aged ones and the 71 young ones make 121, one more than the outbox holds.
        for (int i = 0; i < 48; ++i)
            QVERIFY(!channel().send(callFrame(QString::number(i)), true));
        now = 4000;
        // At 25000 this frame is 21.0 s old and the next one 20.9 s. Only the latter is sent, so
        // the age limit lies between the two.
        channel().send(callFrame(QStringLiteral("aged-21.0")), true);
        now = 4100;
        channel().send(callFrame(QStringLiteral("aged-20.9")), true);
        now = 25000;
        QStringList young;
        for (int i = 0; i < 71; ++i) {
            young << QStringLiteral("y%1").arg(i);
            channel().send(callFrame(young.last()), true);
        }
        // The cap gives up an old frame and not the one being added: the last young frame, y70,
        // still arrives below.
        QCOMPARE(channel().outboxSize(), 120);
        // With the queue argument false, a frame that cannot be sent now is dropped and leaves the
        // outbox as it was.
        QVERIFY(!channel().send(callFrame(QStringLiteral("unqueued")), false));
        QCOMPARE(channel().outboxSize(), 120);
        QVERIFY(server->webSocketAttempts().isEmpty()); // not wanted: queued only

        Received received(*server);
        channel().connect();
        waitReady();
        QVERIFY(channel().send(callFrame(QStringLiteral("live")), true));
        // One aged frame, 71 young ones and the live one. The clock still stands at 25000, so a
        // slow connection cannot age any of them.
        QTRY_COMPARE(received.frames.size(), 73);
        // The outbox is sent oldest first and ahead of anything sent after readiness.
        QCOMPARE(received.callIds(), QStringList{"aged-20.9"} + young + QStringList{"live"});
        QCOMPARE(channel().outboxSize(), 0);
    }

    void queuedSendStartsAWantedConnection() {
        server->addFault({.path = QRegularExpression("^/ws$"), .drop = true, .times = 1});
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        channel().connect();
        QTRY_COMPARE(scheduled.size(), 1); // now waiting a second for the next attempt
        Received received(*server);
        // False because there is no connection yet, although the frame is kept and goes out with
        // the second attempt.
        QVERIFY(!channel().send(callFrame(QStringLiteral("queued")), true));
        waitReady();
        QTRY_COMPARE(received.callIds(), QStringList{"queued"});
        QCOMPARE(server->webSocketAttempts().size(), 2);
    }

    void queuedFramesNeverReachAnotherAccount_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("switch through disconnect") << "disconnect";
        QTest::newRow("switch without it") << "token only";
        QTest::newRow("switch by the application state") << "app state";
    }
    void queuedFramesNeverReachAnotherAccount() {
        QFETCH(QString, road);
        // Queued for u1 without a connection, so it is still waiting when the account changes.
        channel().send(callFrame(QStringLiteral("from-alice")), true);
        QCOMPARE(channel().outboxSize(), 1);
        Received received(*server);
        if (road == "app state") {
            const auto [access, refresh] = server->data().issueTokens(QStringLiteral("u2"));
            // On this road the case calls neither disconnect nor connect, so the application state
            // has to bring the channel over to the new account.
            QVERIFY(!testsupport::await(AppState::instance().switchAccount(
                QJsonObject{{"id", "u2"}, {"token", access}, {"refresh", refresh}})));
            QCOMPARE(AppState::instance().userId(), std::optional<QString>(QStringLiteral("u2")));
        } else {
            if (road == "disconnect") channel().disconnect();
            // On the "token only" road the channel is not told of the change beforehand and has to
            // notice at the next connect that the queued frame belongs to someone else.
            signIn(QStringLiteral("u2"));
            channel().connect();
        }
        // On the "token only" road the old frame may still be counted at this point, so only its
        // absence on the wire is checked.
        if (road != "token only") QCOMPARE(channel().outboxSize(), 0);
        waitReady();
        channel().send(callFrame(QStringLiteral("from-bob")), true);
        QTRY_COMPARE(received.frames.size(), 1);
        // The outbox goes out before live frames, so a leaked "from-alice" would have arrived
        // ahead of this one.
        QCOMPARE(received.callIds(), QStringList{"from-bob"});
        QCOMPARE(received.users, QStringList{"u2"});
    }

    void typingReachesTheChatsOtherMembers() {
        channel().connect();
        waitReady();
        // Boris shares chat c1 with Alice; Vera does not.
        QList<QJsonObject> boris, vera;
        // Opens a plain socket for another user beside the channel, which serves only the
        // signed-in one. The server is its parent and deletes it.
        auto listen = [this](const QString& userId, QList<QJsonObject>& into) {
            auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, server.get());
            connect(socket, &QWebSocket::textMessageReceived, this, [&into](const QString& text) {
                into << QJsonDocument::fromJson(text.toUtf8()).object();
            });
            const QString token = server->data().issueTokens(userId).first;
            socket->open(QUrl(Api::kWsUrl() + QStringLiteral("?token=") + token));
            return socket;
        };
        QWebSocket* borisSocket = listen(QStringLiteral("u2"), boris);
        QWebSocket* veraSocket = listen(QStringLiteral("u3"), vera);
        // The channel's own connection and the two plain ones. The line after waits for the client
        // ends, which can be ready later than the server's list.
        QTRY_COMPARE(server->webSockets().size(), 3);
        QTRY_VERIFY(borisSocket->isValid() && veraSocket->isValid());

        channel().typing(QStringLiteral("c1"), QStringLiteral("voice"));
        QTRY_COMPARE(boris.size(), 1);
        // The client sends only type, chat and state; the server adds the sender's id and name.
        QCOMPARE(boris.first(), (QJsonObject{{"type", "typing"},
                                             {"chat_id", "c1"},
                                             {"user_id", "u1"},
                                             {"name", "Алиса"},
                                             {"state", "voice"}}));
        // Anything for Vera went out with Boris's copy, before a frame sent to her now.
        server->sendToUser(QStringLiteral("u3"), QJsonObject{{"type", "marker"}});
        QTRY_COMPARE(vera.size(), 1);
        QCOMPARE(vera.first(), (QJsonObject{{"type", "marker"}}));
    }

    void callEngineIsWiredOnce() {
        // Attaching registers a frame listener and a ready listener and installs the notification
        // hook. The second call below must change nothing, or each frame would be handled twice.
        CallManager::instance().attach();
        QCOMPARE(channel().listenerCount(), 1);
        QCOMPARE(channel().readyListenerCount(), 1);
        QVERIFY(Notif::onCallAction);
        CallManager::instance().attach();
        QCOMPARE(channel().listenerCount(), 1);
        QCOMPARE(channel().readyListenerCount(), 1);
    }

    void listenersGetFramesInOrder() {
        Recorder recorder;
        int selfRemoving = 0;
        channel().addListener(this, recorder.as("first"));
        // The lambda captures the id by reference because it is known only once addListener has
        // returned. Removing itself in mid-delivery must not make the channel skip the third
        // listener.
        selfRemoving = channel().addListener(this, [&](const QJsonObject& frame) {
            recorder.log << "second:" + frame.value("type").toString();
            channel().removeListener(selfRemoving);
        });
        channel().addListener(this, recorder.as("third"));
        channel().connect();
        waitReady();
        server->sendToAll({{"type", "story_new"}});
        server->sendToAll({{"type", "pong"}});
        server->sendToAll({{"type", "read"}, {"chat_id", "c1"}});
        // Three entries for story_new, none for pong, which the channel keeps to itself, and two
        // for read after the second listener has gone.
        QTRY_COMPARE(recorder.log.size(), 5);
        QCOMPARE(recorder.log, (QStringList{"first:story_new", "second:story_new", "third:story_new",
                                            "first:read", "third:read"}));
    }

    void undecodableFramesReachNobody() {
        Recorder recorder;
        channel().addListener(this, recorder.as("l"));
        channel().connect();
        waitReady();
        // The server's socket is used directly so that texts which are not JSON objects can be
        // sent.
        QWebSocket* socket = server->webSockets().first();
        socket->sendTextMessage(QStringLiteral("not json"));
        // Valid JSON, but not an object, as is the quoted string after it.
        socket->sendTextMessage(QStringLiteral("[1,2]"));
        socket->sendTextMessage(QStringLiteral("\"text\""));
        // The content would be a valid frame; only its being a binary message keeps it from the
        // listeners.
        socket->sendBinaryMessage(QByteArray("{\"type\":\"message\"}"));
        // Frames keep their order on one connection, so once this one is logged the four before it
        // have been dropped, and the connection has survived them.
        socket->sendTextMessage(QStringLiteral("{\"type\":\"gift_received\"}"));
        QTRY_COMPARE(recorder.log, QStringList{"l:gift_received"});
    }

    void throwingListenerEndsOnlyThatFrame_data() {
        QTest::addColumn<bool>("family");
        QTest::newRow("the product's failure") << true;
        QTest::newRow("a fault") << false;
    }
    void throwingListenerEndsOnlyThatFrame() {
        QFETCH(bool, family);
        testsupport::LogCapture log;
        Recorder recorder;
        channel().addListener(this, recorder.as("first"));
        channel().addListener(this, [family](const QJsonObject& frame) {
            // Throws for the first frame only, so the second shows that the channel and its
            // listener list still work.
            if (frame.value("type") != "chat_added") return;
            if (family) throw FormatError(QStringLiteral("listener failed"));
            throw std::runtime_error("listener failed");
        });
        channel().addListener(this, recorder.as("third"));
        channel().connect();
        waitReady();
        server->sendToAll({{"type", "chat_added"}});
        server->sendToAll({{"type", "me_updated"}});
        // chat_added ends at the throwing listener, so "third" never sees it and it leaves one
        // entry; me_updated leaves two.
        QTRY_COMPARE(recorder.log.size(), 3);
        QCOMPARE(recorder.log, (QStringList{"first:chat_added", "first:me_updated", "third:me_updated"}));
        // A fault is logged once to the channel's category; the product's own failure goes quietly.
        QStringList logged;
        for (const testsupport::LogCapture::Line& line : log.lines())
            if (line.text.contains(QLatin1String("listener failed"))) logged << line.category;
        QCOMPARE(logged, family ? QStringList() : QStringList{QStringLiteral("quorvane.net")});
    }

    void listenersGoWithTheirContext() {
        Recorder recorder;
        QStringList ready;
        auto* page = new QObject;
        // Deleted by a listener in mid-delivery, unlike page, which goes while the channel is
        // idle.
        auto* closedMidFrame = new QObject;
        channel().addListener(page, recorder.as("page"));
        channel().addReadyListener(page, [&] { ready << QStringLiteral("page"); });
        // The first listener closes another page while a frame is being delivered.
        channel().addListener(this, [&](const QJsonObject& frame) {
            recorder.log << "closer:" + frame.value("type").toString();
            // Leaves a null pointer behind, so for the second frame the delete does nothing.
            delete std::exchange(closedMidFrame, nullptr);
        });
        // Registered after the closer, so its context is gone before its turn in the very frame
        // being delivered.
        channel().addListener(closedMidFrame, recorder.as("closed"));
        channel().addListener(this, recorder.as("last"));
        channel().addReadyListener(this, [&] { ready << QStringLiteral("engine"); });
        QCOMPARE(channel().listenerCount(), 4);
        delete page;
        QCOMPARE(channel().listenerCount(), 3);
        QCOMPARE(channel().readyListenerCount(), 1);

        channel().connect();
        waitReady();
        // The ready listener of the deleted page must not run, as its turn would have come before
        // "engine".
        QCOMPARE(ready, QStringList{"engine"});
        server->sendToAll({{"type", "story_new"}});
        server->sendToAll({{"type", "read"}});
        QTRY_COMPARE(recorder.log.size(), 4);
        QCOMPARE(recorder.log,
                 (QStringList{"closer:story_new", "last:story_new", "closer:read", "last:read"}));
        // Of the four listeners, one went with page and one with closedMidFrame.
        QCOMPARE(channel().listenerCount(), 2);
    }

    void listenerRemovedDuringDeliveryGetsNoMore() {
        Recorder recorder;
        // Captured by reference, because the listener that removes the victim has to be registered
        // before the victim's id exists.
        int victim = 0;
        bool removed = false;
        channel().addListener(this, [&](const QJsonObject& frame) {
            recorder.log << "first:" + frame.value("type").toString();
            // The victim is next in line, so it is removed after delivery of this frame has begun
            // and before its own turn.
            if (!removed) channel().removeListener(victim);
            removed = true;
        });
        victim = channel().addListener(this, recorder.as("victim"));
        channel().addListener(this, recorder.as("third"));
        channel().connect();
        waitReady();
        server->sendToAll({{"type", "story_new"}});
        server->sendToAll({{"type", "read"}});
        QTRY_COMPARE(recorder.log.size(), 4);
        QCOMPARE(recorder.log,
                 (QStringList{"first:story_new", "third:story_new", "first:read", "third:read"}));
    }

    // A message over the limit is never handed over. The socket itself refuses one over the limit in
    // bytes on the wire instead of buffering it (the connection closes) and the channel comes back with
    // its back-off; one the socket let through is dropped by the channel. A message under the
    // limit goes through on the same connection.
    void oversizedMessagesAreRefusedAndTheChannelComesBack_data() {
        QTest::addColumn<QString>("padding");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<int>("socketCloses"); // 1: it must, 0: it must not, -1: either
        const qsizetype limit = Realtime::kMaxFrameBytes;
        QTest::newRow("6 MiB") << QString(6 * 1024 * 1024, QLatin1Char('x')) << false << 1;
        // Under the limit in characters, over it in UTF-8 bytes. The leading "x" keeps the sending side's
        // 512 KiB fragments on letter boundaries: Qt 6.4 refuses a fragment that ends inside a letter.
        // Whether the socket counts it in bytes or in letters, it never reaches a listener.
        QTest::newRow("2.1 M Cyrillic letters")
            << QLatin1Char('x') + QString(limit / 2 + 1000, QChar(0x0436)) << false << -1;
        // The JSON around the padding adds 29 characters, so the whole message ends 71 bytes short
        // of the limit.
        QTest::newRow("just under the limit") << QString(limit - 100, QLatin1Char('x')) << true << 0;
    }
    void oversizedMessagesAreRefusedAndTheChannelComesBack() {
        QFETCH(QString, padding);
        QFETCH(bool, delivered);
        QFETCH(int, socketCloses);
        // Short enough for a quick reconnection, long enough that a busy machine moving 4 MiB never looks
        // like a silent connection (50 s of silence scaled to 10 s).
        channel().setTimeScaleForTests(0.2);
        Recorder recorder;
        channel().addListener(this, recorder.as("l"));
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        channel().connect();
        waitReady();
        // The server's socket may be deleted once the connection closes, and the guarded pointer
        // then turns null instead of dangling.
        QPointer<QWebSocket> serverSide = server->webSockets().first();
        bool closed = false;
        QObject::connect(serverSide.data(), &QWebSocket::disconnected, this, [&closed] { closed = true; });
        const QString big =
            QStringLiteral("{\"type\":\"story_new\",\"pad\":\"") + padding + QStringLiteral("\"}");
        serverSide->sendTextMessage(big);
        // Follows on the same connection, so it arrives only if the big message did not close it.
        serverSide->sendTextMessage(QStringLiteral("{\"type\":\"read\"}"));
        // Either outcome ends the wait; the long limit leaves time to move several megabytes on a
        // slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.log.contains("l:read") || closed, 30000);
        if (closed) {
            QCOMPARE(delaysOf(scheduled), QList<int>{1000});
            QTRY_COMPARE_WITH_TIMEOUT(server->webSocketAttempts().size(), 2, testsupport::patientMs(5000));
            QTRY_VERIFY_WITH_TIMEOUT(channel().connected(), testsupport::patientMs(5000));
            // The first "read" was lost with the closed connection, so another is sent over the
            // new one.
            server->sendToAll({{"type", "read"}});
            QTRY_VERIFY_WITH_TIMEOUT(recorder.log.contains("l:read"), testsupport::patientMs(5000));
        } else {
            // The same connection carried both: nothing was closed or reconnected.
            QVERIFY(channel().connected());
            QVERIFY(scheduled.isEmpty());
            QCOMPARE(server->webSocketAttempts().size(), 1);
        }
        // Rows with -1 accept both outcomes, and for them only the exact log below decides.
        if (socketCloses >= 0) QCOMPARE(closed, socketCloses == 1);
        // Comparing the whole log shows not just that "read" arrived but that a refused message
        // left no trace ahead of it.
        QCOMPARE(recorder.log, delivered ? (QStringList{"l:story_new", "l:read"}) : QStringList{"l:read"});
    }

    void readyListenersRunInOrderAfterTheOutbox() {
        QStringList log;
        Received received(*server);
        channel().addReadyListener(this, [&] {
            log << QStringLiteral("first");
            // The outbox went out before any ready listener ran.
            log << QString::number(channel().outboxSize());
            // A failing ready listener must not keep the next one from running, hence "second" in
            // the expected log.
            throw std::runtime_error("ready listener failed");
        });
        channel().addReadyListener(this, [&] { log << QStringLiteral("second"); });
        // Gives the outbox something to send; otherwise the size of 0 logged by the first listener
        // would prove nothing.
        channel().send(callFrame(QStringLiteral("queued")), true);
        channel().connect();
        waitReady();
        QCOMPARE(log, (QStringList{"first", "0", "second"}));
        QTRY_COMPARE(received.callIds(), QStringList{"queued"});

        server->webSockets().first()->close();
        // Each readiness adds "first", the outbox size and "second", so six entries mean that all
        // ready listeners ran again after the reconnection.
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), 6, 5000);
    }

    void typingNotices_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<bool>("ghost");
        QTest::addColumn<bool>("sent");
        QTest::newRow("plain") << false << false << true;
        QTest::newRow("invisible without premium") << false << true << true;
        QTest::newRow("premium, visible") << true << false << true;
        // Only both settings together silence the notice; either one alone still lets it through.
        QTest::newRow("premium and invisible") << true << true << false;
    }
    void typingNotices() {
        QFETCH(bool, premium);
        QFETCH(bool, ghost);
        QFETCH(bool, sent);
        channel().typing(QStringLiteral("c1"), QStringLiteral("typing")); // no connection: nothing
        channel().connect();
        waitReady();
        QStringList texts;
        // Records the raw text and not the parsed object, so the order of the keys in the notice
        // can be compared as well.
        connect(server->webSockets().first(), &QWebSocket::textMessageReceived, this,
                [&](const QString& text) { texts << text; });
        testsupport::applyPremium(premium);
        AppState::instance().setGhostTyping(ghost);
        channel().typing(QStringLiteral("c1"), QStringLiteral("voice"));
        // Sent behind the notice on the same connection: once it arrives, a missing notice was
        // suppressed and is not merely late.
        channel().send(callFrame(QStringLiteral("marker")));
        QTRY_VERIFY(!texts.isEmpty() && texts.last().contains("marker"));
        if (sent)
            QCOMPARE(texts.first(),
                     QStringLiteral("{\"type\":\"typing\",\"chat_id\":\"c1\",\"state\":\"voice\"}"));
        QCOMPARE(texts.size(), sent ? 2 : 1);
        QCOMPARE(channel().outboxSize(), 0);
    }

    void disconnectStopsEverything() {
        channel().connect();
        waitReady();
        QSignalSpy scheduled(&channel(), &Realtime::reconnectScheduled);
        // Guarded pointers turn null when the sockets are deleted, which is how the checks below
        // see that both ends are gone.
        QPointer<QWebSocket> serverSide = server->webSockets().first();
        QPointer<QWebSocket> clientSide = channel().findChild<QWebSocket*>();
        QVERIFY(clientSide);
        channel().disconnect();
        QVERIFY(!channel().connected());
        QVERIFY(!channel().wanted());
        QTRY_VERIFY(!serverSide); // the server saw the close
        QTRY_VERIFY(!clientSide); // and the channel's socket is gone: no late event of it can come
        testsupport::settle();
        QVERIFY(scheduled.isEmpty());
        QCOMPARE(server->webSocketAttempts().size(), 1);
        // After disconnect a send must fail and must not bring the connection back, unlike a
        // queued send on a channel that is still wanted.
        QVERIFY(!channel().send(callFrame(QStringLiteral("late"))));
        channel().kick(); // not wanted: nothing
        testsupport::settle();
        QVERIFY(channel().findChildren<QWebSocket*>().isEmpty());
        // Still the single attempt from the start: neither the late send nor the kick opened
        // anything.
        QCOMPARE(server->webSocketAttempts().size(), 1);
    }
};

QUORVANE_TEST(RealtimeTest)
#include "realtime_test.moc"
