/*
 * Feeds realtime frames to a conversation and checks the message list, flags and signals that
 * result. Most tests call onIncoming directly on a conversation that was never started, which
 * fixes the order of frames, replies and failures exactly. Two others go through the demo server
 * with its echo on, where that order is left to the network. The thread through the file is the
 * life of an own message: a provisional entry, then a reply or a failure, and an echo that may
 * come before or after, with one entry left for each send.
 */
#include "core/api.h"
#include "engine_fixture.h"
#include "media/message_media.h"
#include "test_registry.h"

using namespace enginetest;

namespace {

// Each value is one data row and one branch of frames(); the two deletions share a branch and
// differ only in the chat's type.
enum class Event {
    EchoBeforeReply,
    EchoAfterReply,
    SealedEchoDuringUpload,
    PinnedReopensBanner,
    ReactionsDeriveMine,
    ReadSparesProvisional,
    ClearedSparesProvisional,
    DeletedDirect,
    DeletedGroup,
    OtherChat,
};

// The type and chat id are written last, so they win over the same keys in fields.
QJsonObject frame(const QString& type, QJsonObject fields = {}, const QString& chatId = "c1") {
    fields["type"] = type;
    fields["chat_id"] = chatId;
    return fields;
}

// The record is stamped with the current time and chat c1, so it sorts after the minute-old
// messages that held() adds.
QJsonObject messageFrame(const QString& id, const QString& sender, const QString& text) {
    QJsonObject f = record(id, sender, text);
    f["type"] = "message";
    return f;
}

} // namespace

// The macro specialises a Qt template, so it stands outside any namespace and after the enum is
// complete; the data column needs it to carry the value.
Q_DECLARE_METATYPE(Event)

class ConversationEventsTest : public QObject {
    Q_OBJECT
    SignedInSession s;

    // A conversation of c1 holding a1 (Борис), a2 (own, pinned) and a provisional own text, not started,
    // so that only the frames of the test reach it.
    std::unique_ptr<ConversationController> held(const QString& type, QString& temp) {
        auto c = s.open(chatRef("c1", type));
        // A minute back keeps a1 and a2 ahead of the draft and of whatever the frames add, which
        // the id lists below rely on.
        const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-60);
        c->addFromMap(record("a1", "u2", "Привет", t));
        QJsonObject own = record("a2", "u1", "Как дела?", t.addSecs(1));
        own["pinned"] = true;
        c->addFromMap(own);
        Message draft;
        draft.kind = "text";
        // The same text as the reply and echo in frames(), so the draft can be taken for the
        // message they bring.
        draft.text = "Уже пишу";
        temp = c->addProvisional(draft);
        return c;
    }

private Q_SLOTS:
    void init() { s.begin(); }
    void cleanup() { s.server.reset(); }

    void frames_data() {
        QTest::addColumn<Event>("event");
        QTest::newRow("own echo before the send's reply") << Event::EchoBeforeReply;
        QTest::newRow("own echo after the send's reply") << Event::EchoAfterReply;
        QTest::newRow("own sealed echo during an upload") << Event::SealedEchoDuringUpload;
        QTest::newRow("pinned leaves one pinned, reopens banner") << Event::PinnedReopensBanner;
        QTest::newRow("reactions derive mine") << Event::ReactionsDeriveMine;
        QTest::newRow("read spares provisional") << Event::ReadSparesProvisional;
        QTest::newRow("cleared spares provisional") << Event::ClearedSparesProvisional;
        QTest::newRow("chat_deleted in a direct chat") << Event::DeletedDirect;
        QTest::newRow("chat_deleted in a group") << Event::DeletedGroup;
        QTest::newRow("other chats' frames") << Event::OtherChat;
    }

    void frames() {
        QFETCH(Event, event);
        QString temp;
        auto c = held(event == Event::DeletedGroup ? "group" : "direct", temp);
        // The spies are attached after the conversation is filled, so they count only what the
        // frame causes.
        QSignalSpy toasts(c.get(), &ConversationController::toastRequested);
        QSignalSpy closes(c.get(), &ConversationController::closeRequested);
        const QJsonObject reply = record("m500", "u1", "Уже пишу");

        switch (event) {
        case Event::EchoBeforeReply: {
            // The echo names m500 while the send is still open. The reply must then settle the
            // draft on that id without leaving a second copy.
            c->onIncoming(messageFrame("m500", "u1", "Уже пишу"));
            c->resolveTemp(temp, reply);
            QCOMPARE(idsOf(*c), (QStringList{"a1", "a2", "m500"}));
            break;
        }
        case Event::EchoAfterReply: {
            c->resolveTemp(temp, reply);
            // By now the draft has become m500, so an echo with a known id adds nothing.
            c->onIncoming(messageFrame("m500", "u1", "Уже пишу"));
            QCOMPARE(idsOf(*c), (QStringList{"a1", "a2", "m500"}));
            break;
        }
        case Event::SealedEchoDuringUpload: {
            // The echo has no readable text to match with the draft, so while an own send is open
            // it is kept out of the list.
            QJsonObject sealed = messageFrame("m501", "u1", "");
            sealed["enc"] = R"({"v":1,"sp":"k","c":"x","k":{}})";
            c->onIncoming(sealed);
            QCOMPARE(idsOf(*c), (QStringList{"a1", "a2", temp}));
            break;
        }
        case Event::PinnedReopensBanner: {
            // The banner is hidden first, so that its return can only come from the frame. The pin
            // moves from a2 to a1.
            c->setPinHidden(true);
            c->onIncoming(frame("pinned", {{"id", "a1"}, {"pinned", true}}));
            QVERIFY(c->find("a1")->pinned);
            QVERIFY(!c->find("a2")->pinned);
            QCOMPARE(c->pinnedMessage()->id, QString("a1"));
            QVERIFY(!c->pinHidden());
            break;
        }
        case Event::ReactionsDeriveMine: {
            // No item carries "mine": it is worked out by looking for u1 among the user ids, and
            // an item without that list counts as not mine.
            const QJsonArray items{
                QJsonObject{{"emoji", "👍"}, {"count", 2}, {"user_ids", QJsonArray{"u2", "u1"}}},
                QJsonObject{{"emoji", "🔥"}, {"count", 1}, {"user_ids", QJsonArray{"u2"}}},
                QJsonObject{{"emoji", "😂"}, {"count", 1}}};
            c->onIncoming(frame("reactions", {{"id", "a1"}, {"reactions", items}}));
            const QJsonArray got = c->find("a1")->reactions;
            QCOMPARE(got.size(), 3);
            QCOMPARE(got.at(0).toObject().value("mine").toBool(), true);
            QCOMPARE(got.at(1).toObject().value("mine").toBool(), false);
            QCOMPARE(got.at(2).toObject().value("mine").toBool(), false);
            QCOMPARE(got.at(1).toObject().value("emoji").toString(), QString("🔥"));
            break;
        }
        case Event::ReadSparesProvisional: {
            // The frame names no message: it marks the own ones the server holds. The draft has no
            // server id yet, so it can't have been read.
            c->onIncoming(frame("read"));
            QVERIFY(c->find("a2")->read);
            QVERIFY(!c->find(temp)->read);
            QVERIFY(!c->find("a1")->read); // not own
            break;
        }
        case Event::ClearedSparesProvisional: {
            c->onIncoming(frame("cleared"));
            // The draft survives because its send is still open, and a reply or failure needs an
            // entry to land on.
            QCOMPARE(idsOf(*c), QStringList{temp});
            break;
        }
        case Event::DeletedDirect:
        case Event::DeletedGroup: {
            c->onIncoming(frame("chat_deleted"));
            // Either type gives one close request and one toast; only the wording depends on the
            // type.
            QCOMPARE(closes.size(), 1);
            QCOMPARE(toasts.size(), 1);
            QCOMPARE(toasts.first().at(0).toString(), event == Event::DeletedDirect
                                                          ? QString("Чат удалён собеседником")
                                                          : QString("Вы больше не участник этого чата"));
            break;
        }
        case Event::OtherChat: {
            // Made after the set-up, so zero means that no foreign frame caused a change.
            QSignalSpy changes(c.get(), &ConversationController::changed);
            for (const char* type : {"pinned", "reactions", "read", "cleared", "chat_deleted", "msg_deleted",
                                     "edited", "typing"}) {
                // One set of fields serves all these types. It names a1, which exists here, so a
                // handler that skipped the chat id would show up as a changed list or signal.
                c->onIncoming(frame(
                    type, {{"id", "a1"}, {"pinned", true}, {"text", "чужое"}, {"user_id", "u2"}}, "c3"));
            }
            // The helper builds the frame for c1, so the chat id is replaced afterwards.
            QJsonObject foreign = messageFrame("m900", "u2", "Не сюда");
            foreign["chat_id"] = "c3";
            c->onIncoming(foreign);
            QCOMPARE(idsOf(*c), (QStringList{"a1", "a2", temp}));
            QCOMPARE(changes.size(), 0);
            QCOMPARE(closes.size(), 0);
            QVERIFY(!c->peerActivity());
            break;
        }
        }
    }

    // The demo server echoes the send to the sender too; whichever comes first, one copy stays.
    void serverEchoLeavesOneCopy() {
        s.server->data().echoOwnMessages = true;
        auto c = s.open(chatRef("c3", "group"));
        c->start();
        // The history must be in before the send, or its loading could change the list while
        // copies are counted.
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        EchoCount echoes("Эхо");
        Message draft;
        draft.kind = "text";
        draft.text = "Эхо";
        const QString temp = c->addProvisional(draft);
        // Events run while the reply is awaited, so the echo may arrive before resolveTemp or
        // after it.
        const QJsonObject reply = testsupport::await(Api::sendMessage("c3", "Эхо"));
        c->resolveTemp(temp, reply);
        QTRY_COMPARE(echoes.count, 1); // the conversation has taken the echo too
        int copies = 0;
        for (const Message& m : c->messages())
            copies += m.text == "Эхо" ? 1 : 0;
        QCOMPARE(copies, 1);
        QVERIFY(!c->find(temp));
        QVERIFY(c->find(reply.value("id").toString()));
    }

    void newMessageFromPeer() {
        QString temp;
        auto c = held("direct", temp);
        QSignalSpy below(c.get(), &ConversationController::newBelow);
        QSignalSpy effects(c.get(), &ConversationController::effectRequested);
        // Set first, so that the check below shows the message itself ending the typing sign.
        c->showPeerActivity("typing");
        QJsonObject incoming = messageFrame("m600", "u2", "Салют!");
        incoming["effect"] = "fireworks";
        c->onIncoming(incoming);
        QVERIFY(c->find("m600"));
        QVERIFY(c->appearIds().contains("m600"));
        QVERIFY(!c->peerActivity());
        QCOMPARE(below.size(), 1);
        QCOMPARE(effects.size(), 1);
        QCOMPARE(effects.first().first().toString(), QStringLiteral("fireworks"));
        // The read request leaves asynchronously, so the server's count is polled.
        QTRY_COMPARE(s.requestCount("POST", "/chats/c1/read"), 1);
    }

    void editedFrames() {
        QString temp;
        auto c = held("direct", temp);
        c->onIncoming(frame("edited", {{"id", "a1"}, {"text", "Исправлено"}}));
        QCOMPARE(c->find("a1")->text, QString("Исправлено"));
        QVERIFY(c->find("a1")->edited);
        // This edit carries only sealed text. It is stored at once, while opening it takes longer,
        // hence the polling for the text.
        c->onIncoming(frame("edited", {{"id", "a1"}, {"enc", R"({"v":1})"}}));
        QCOMPARE(c->find("a1")->enc, std::optional<QString>(R"({"v":1})"));
        // This device holds no key for it: it ends as unavailable.
        QTRY_COMPARE(c->find("a1")->text, kSealedUnavailable);
        QVERIFY(!c->find("a1")->decrypting);
        c->onIncoming(frame("msg_deleted", {{"id", "a1"}}));
        QVERIFY(!c->find("a1"));
    }

    // Two identical texts in flight: each send keeps its own message from the provisional one to its
    // reply and its echo, whatever order they come in. A script names the steps: "pN" adds send N's
    // provisional message, "eN" brings the echo of its message mN, "rN" its reply, "fN" its failure.
    // "e9" is an own message from another device.
    void identicalSends_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected"); // sorted "id state"
        const QStringList both{"m1 sent", "m2 sent"};
        // A failed send keeps its provisional entry, listed by its number because it has no server
        // id.
        const QStringList secondOnly{"m2 sent", "send1 failed"};
        // When e2 comes, both sends are open and either could own it. Only r2 settles that m2
        // belongs to the second, so f1 must leave the first entry failed and not use up the echo.
        QTest::newRow("first fails, second succeeds, echo first") << "p1 p2 e2 f1 r2" << secondOnly;
        QTest::newRow("first fails late, second succeeds") << "p1 p2 e2 r2 f1" << secondOnly;
        QTest::newRow("first fails, second succeeds, reply first") << "p1 p2 r2 e2 f1" << secondOnly;
        QTest::newRow("both succeed, echoes before replies") << "p1 p2 e1 e2 r1 r2" << both;
        QTest::newRow("both succeed, echoes crossed before replies") << "p1 p2 e2 e1 r1 r2" << both;
        QTest::newRow("both succeed, echo before reply each") << "p1 e1 p2 e2 r2 r1" << both;
        QTest::newRow("both succeed, replies before echoes") << "p1 p2 r1 r2 e1 e2" << both;
        QTest::newRow("both succeed, second reply, echoes, first reply") << "p1 p2 r2 e2 e1 r1" << both;
        // Both echoes came but r1 never does: m1 is not listed, because the first send's own entry
        // still stands for it.
        QTest::newRow("first still in flight") << "p1 p2 e1 e2 r2" << QStringList{"m2 sent", "send1 sending"};
        // The echo of m9 looks like the open send's until r1 names m1; then m9 has to appear as a
        // message of its own.
        QTest::newRow("another device's message while one is in flight")
            << "p1 e9 e1 r1" << QStringList{"m1 sent", "m9 sent"};
        // Once the send has failed, m9 can't be its result, so both entries are shown.
        QTest::newRow("another device's message while the send fails")
            << "p1 e9 f1" << QStringList{"m9 sent", "send1 failed"};
    }

    void identicalSends() {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        auto c = s.open(chatRef("c1"));
        const QString text = QStringLiteral("Одно и то же");
        // Message n is stamped n seconds after this base, so m1 is older than m2 whichever arrives
        // first, and an echo and its reply agree on the time.
        const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-30);
        const auto echo = [&](int n) {
            QJsonObject f = record(QStringLiteral("m%1").arg(n), "u1", text, base.addSecs(n));
            f["type"] = "message";
            return f;
        };
        // Maps a send's number to its provisional id, and is searched backwards when the result is
        // named.
        QHash<int, QString> temps;
        for (const QString& step : script.split(' ')) {
            // "e2" splits into the letter e and the number 2.
            const int n = step.mid(1).toInt();
            switch (step.at(0).toLatin1()) {
            case 'p': {
                Message draft;
                draft.kind = "text";
                draft.text = text;
                temps[n] = c->addProvisional(draft);
                break;
            }
            case 'e':
                c->onIncoming(echo(n));
                break;
            case 'r':
                // The reply is the same record as the echo, so both name one id.
                c->resolveTemp(temps.value(n), echo(n));
                break;
            case 'f':
                c->failProvisional(temps.value(n));
                break;
            }
        }
        QStringList got;
        for (const Message& m : c->messages()) {
            // Failure is tested first, so a failed entry reads "failed" whatever its uploading
            // flag says.
            const QString state = m.failed ? "failed" : m.uploading ? "sending" : "sent";
            const QString name = m.isTemp() ? QStringLiteral("send%1").arg(temps.key(m.id)) : m.id;
            got << name + ' ' + state;
        }
        // Sorting leaves which entries exist and in what state; their order in time is checked
        // separately below.
        got.sort();
        QCOMPARE(got, expected);
        QVERIFY(sortedByTime(*c));
    }

    // The same through the server: the first of two identical texts fails after the second was taken.
    void identicalSendsThroughServer() {
        s.server->data().echoOwnMessages = true;
        auto c = s.open(chatRef("c3", "group"));
        c->start();
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        TestServer::Fault fault;
        fault.method = "POST";
        fault.path = QRegularExpression("^/chats/c3/messages$");
        fault.status = 500;
        fault.body = R"({"detail":"Сбой"})";
        // The refusal is held back for 400 ms and applies once, so the second send can be accepted
        // while the first is still waiting.
        fault.delayMs = 400;
        fault.times = 1;
        s.server->addFault(fault);
        EchoCount echoes("Дважды"); // the refused send makes no message, so one echo comes
        int settled = 0;
        // Both start as the opposite of what is expected, so a send that never reported its result
        // would fail the checks.
        bool firstTaken = true, secondTaken = false;
        // The coroutine writes to locals of this function through references, so the test waits
        // for settled to reach 2 before it reads them.
        const auto send = [&](bool& taken) -> QCoro::Task<> {
            taken = co_await c->sendText("Дважды");
            ++settled;
        };
        // Neither call is awaited, so the second send starts while the first is open.
        send(firstTaken);
        send(secondTaken);
        QTRY_COMPARE_WITH_TIMEOUT(settled, 2, 5000);
        QVERIFY(!firstTaken);
        QVERIFY(secondTaken);
        QTRY_COMPARE(echoes.count, 1); // a late echo would show now
        QVERIFY(testsupport::networkQuiet());
        QStringList states;
        for (const Message& m : c->messages()) {
            // The chat's loaded history is in the list too, so only the entries with this text are
            // counted.
            if (m.text == "Дважды") states << (m.failed ? "failed" : m.uploading ? "sending" : "sent");
        }
        states.sort();
        QCOMPARE(states, (QStringList{"failed", "sent"}));
    }
};

QUORVANE_TEST(ConversationEventsTest)
#include "events_test.moc"
