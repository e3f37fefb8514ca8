/*
 * Checks both directions of the typing indicator: the line shown when a peer's frame comes in, and
 * the frames sent while the user writes. Incoming frames are handed straight to the controller, so
 * their effect is checked without waiting. Outgoing ones are watched on the test server's socket
 * and need a wait. Composer text leads to one "typing" state and starts an idle timer; the end of
 * that timer, or the end of the controller, leads to one "stop".
 */
#include "engine_fixture.h"
#include "test_registry.h"

using namespace enginetest;

class ConversationTypingTest : public QObject {
    Q_OBJECT
    SignedInSession s;

private Q_SLOTS:
    void init() { s.begin(); }
    void cleanup() { s.server.reset(); }

    // Group lines begin with the name from the frame and direct chats leave it out, since only one
    // person can be writing there. An empty expected line means that nothing may be shown.
    void activityLine_data() {
        QTest::addColumn<QString>("chatType");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("line");
        QTest::newRow("group typing") << "group"
                                      << "u2"
                                      << "typing"
                                      << "Борис печатает…";
        QTest::newRow("group upload") << "group"
                                      << "u2"
                                      << "upload"
                                      << "Борис отправляет файл…";
        QTest::newRow("group voice") << "group"
                                     << "u2"
                                     << "voice"
                                     << "Борис записывает голосовое…";
        // An empty state stands for a frame without that key, which reads as plain typing.
        QTest::newRow("no state") << "group"
                                  << "u2"
                                  << ""
                                  << "Борис печатает…";
        QTest::newRow("direct has no name") << "direct"
                                            << "u2"
                                            << "typing"
                                            << "печатает…";
        QTest::newRow("direct video") << "direct"
                                      << "u2"
                                      << "video"
                                      << "записывает видео…";
        // The user's own typing, for instance from another device, must not appear as a peer's
        // activity.
        QTest::newRow("own user id") << "group"
                                     << "u1"
                                     << "typing"
                                     << "";
    }
    void activityLine() {
        QFETCH(QString, chatType);
        QFETCH(QString, userId);
        QFETCH(QString, state);
        QFETCH(QString, line);
        auto periods = quietPeriods();
        // Short enough for the line to run out by itself within the one second waited at the end;
        // the other periods stay quiet.
        periods.activityMs = 150;
        auto c = s.open(chatRef("c3", chatType), periods);
        QJsonObject f{{"type", "typing"}, {"chat_id", "c3"}, {"user_id", userId}, {"name", "Борис"}};
        if (!state.isEmpty()) f["state"] = state;
        c->onIncoming(f);
        if (line.isEmpty()) {
            // No wait is needed: the frame is handled inside onIncoming, so a line would already
            // be there.
            QVERIFY(!c->peerActivity());
            return;
        }
        QCOMPARE(c->peerActivity().value_or(QString()), line);
        QTRY_VERIFY_WITH_TIMEOUT(!c->peerActivity(), 1000);
    }

    void peerMessageClearsLineAtOnce() {
        auto c = s.open(chatRef("c1"));
        c->onIncoming({{"type", "typing"}, {"chat_id", "c1"}, {"user_id", "u2"}});
        QVERIFY(c->peerActivity());
        // The message comes from the same user who was typing. Its arrival ends the activity at
        // once, without waiting for the line's own timeout.
        QJsonObject m = record("m700", "u2", "Вот");
        m["type"] = "message";
        c->onIncoming(m);
        QVERIFY(!c->peerActivity());
    }

    // Only a chat the user may write to sends typing frames. The channel row and the group with
    // can_send false must stay silent, however much text is entered.
    void burstSendsOneTypingAndOneStop_data() {
        QTest::addColumn<QJsonObject>("chat");
        QTest::addColumn<bool>("sends");
        QTest::newRow("group") << QJsonObject{{"id", "c3"}, {"type", "group"}} << true;
        QTest::newRow("channel") << QJsonObject{{"id", "c3"}, {"type", "channel"}} << false;
        QTest::newRow("read-only") << QJsonObject{{"id", "c3"}, {"type", "group"}, {"can_send", false}}
                                   << false;
    }
    void burstSendsOneTypingAndOneStop() {
        QFETCH(QJsonObject, chat);
        QFETCH(bool, sends);
        QStringList states;
        bool marked = false;
        // Context object of the connection. It is declared after the variables the handler
        // captures, so it goes first and the handler is disconnected before they disappear, even
        // when a check returns early.
        QObject listening;
        connect(s.server.get(), &TestServer::webSocketFrame, &listening,
                [&](QWebSocket*, const QString&, const QJsonObject& frame) {
                    // Frames for c3 are the ones under test. A typing frame for any other chat is
                    // the marker sent after the burst.
                    if (frame.value("type").toString() != "typing") return;
                    if (frame.value("chat_id").toString() == "c3")
                        states << frame.value("state").toString();
                    else
                        marked = true;
                });
        auto c = s.open(chat);
        QString text;
        for (int i = 0; i < 10; ++i) {
            // The text grows by one letter a step, from "а" to "й", so every call is a real change
            // as in live typing.
            text += QChar(u'а' + i);
            c->onComposerText(text);
            QTimer* idle = timerOf(*c, "typingIdle");
            // The timer may not exist at all in a chat that sends nothing, so null counts as
            // inactive and the interval is checked only when there is a timer.
            QCOMPARE(idle && idle->isActive(), sends);
            if (idle) QCOMPARE(idle->interval(), quietPeriods().typingIdleMs);
            // The flag is set by the first letter and stays set through the other nine, which is
            // what keeps them from sending again.
            QCOMPARE(c->typingSent(), sends);
        }
        QVERIFY(c->hasText());
        // A frame sent after the burst: once it is in, whatever the burst sent is in too.
        Realtime::instance().typing("c1", "stop");
        QTRY_VERIFY(marked);
        // Ten changes of text give a single "typing", or nothing where sending is not allowed.
        QCOMPARE(states, (sends ? QStringList{"typing"} : QStringList{}));
        if (!sends) return;
        // The quiet time is over: one stop.
        QVERIFY(runOut(timerOf(*c, "typingIdle")));
        // The flag falls together with the timer, before the server has seen the stop, so the next
        // letter would count as a new start.
        QVERIFY(!c->typingSent());
        QTRY_COMPARE(states, (QStringList{"typing", "stop"}));
    }

    void closingSendsStopWhenTyping() {
        QStringList states;
        connect(s.server.get(), &TestServer::webSocketFrame, this,
                [&](QWebSocket*, const QString&, const QJsonObject& frame) {
                    if (frame.value("type").toString() == "typing") states << frame.value("state").toString();
                });
        auto c = s.open(chatRef("c3", "group"));
        c->start();
        c->onComposerText("Привет");
        // Destroying the controller while typing is on must send the stop itself, as its idle
        // timer goes with it and could no longer do so.
        c.reset();
        QTRY_COMPARE(states, (QStringList{"typing", "stop"}));
        // The application state must also forget the open chat, or it would go on naming a
        // conversation that no longer exists.
        QVERIFY(!AppState::instance().openChatId());
    }
};

QUORVANE_TEST(ConversationTypingTest)
#include "typing_test.moc"
