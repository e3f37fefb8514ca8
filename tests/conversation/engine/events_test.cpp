#include "core/api.h"
#include "engine_fixture.h"
#include "media/message_media.h"
#include "test_registry.h"

using namespace enginetest;

namespace {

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

QJsonObject frame(const QString& type, QJsonObject fields = {}, const QString& chatId = "c1") {
    fields["type"] = type;
    fields["chat_id"] = chatId;
    return fields;
}

QJsonObject messageFrame(const QString& id, const QString& sender, const QString& text) {
    QJsonObject f = record(id, sender, text);
    f["type"] = "message";
    return f;
}

} // namespace

Q_DECLARE_METATYPE(Event)

class ConversationEventsTest : public QObject {
    Q_OBJECT
    SignedInSession s;

    // A conversation of c1 holding a1 (Борис), a2 (own, pinned) and a provisional own text, not started,
    // so that only the frames of the test reach it.
    std::unique_ptr<ConversationController> held(const QString& type, QString& temp) {
        auto c = s.open(chatRef("c1", type));
        const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-60);
        c->addFromMap(record("a1", "u2", "Привет", t));
        QJsonObject own = record("a2", "u1", "Как дела?", t.addSecs(1));
        own["pinned"] = true;
        c->addFromMap(own);
        Message draft;
        draft.kind = "text";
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
        QSignalSpy toasts(c.get(), &ConversationController::toastRequested);
        QSignalSpy closes(c.get(), &ConversationController::closeRequested);
        const QJsonObject reply = record("m500", "u1", "Уже пишу");

        switch (event) {
        case Event::EchoBeforeReply: {
            c->onIncoming(messageFrame("m500", "u1", "Уже пишу"));
            c->resolveTemp(temp, reply);
            QCOMPARE(idsOf(*c), (QStringList{"a1", "a2", "m500"}));
            break;
        }
        case Event::EchoAfterReply: {
            c->resolveTemp(temp, reply);
            c->onIncoming(messageFrame("m500", "u1", "Уже пишу"));
            QCOMPARE(idsOf(*c), (QStringList{"a1", "a2", "m500"}));
            break;
        }
        case Event::SealedEchoDuringUpload: {
            QJsonObject sealed = messageFrame("m501", "u1", "");
            sealed["enc"] = R"({"v":1,"sp":"k","c":"x","k":{}})";
            c->onIncoming(sealed);
            QCOMPARE(idsOf(*c), (QStringList{"a1", "a2", temp}));
            break;
        }
        case Event::PinnedReopensBanner: {
            c->setPinHidden(true);
            c->onIncoming(frame("pinned", {{"id", "a1"}, {"pinned", true}}));
            QVERIFY(c->find("a1")->pinned);
            QVERIFY(!c->find("a2")->pinned);
            QCOMPARE(c->pinnedMessage()->id, QString("a1"));
            QVERIFY(!c->pinHidden());
            break;
        }
        case Event::ReactionsDeriveMine: {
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
            c->onIncoming(frame("read"));
            QVERIFY(c->find("a2")->read);
            QVERIFY(!c->find(temp)->read);
            QVERIFY(!c->find("a1")->read); // not own
            break;
        }
        case Event::ClearedSparesProvisional: {
            c->onIncoming(frame("cleared"));
            QCOMPARE(idsOf(*c), QStringList{temp});
            break;
        }
        case Event::DeletedDirect:
        case Event::DeletedGroup: {
            c->onIncoming(frame("chat_deleted"));
            QCOMPARE(closes.size(), 1);
            QCOMPARE(toasts.size(), 1);
            QCOMPARE(toasts.first().at(0).toString(), event == Event::DeletedDirect
                                                          ? QString("Чат удалён собеседником")
                                                          : QString("Вы больше не участник этого чата"));
            break;
        }
        case Event::OtherChat: {
            QSignalSpy changes(c.get(), &ConversationController::changed);
            for (const char* type : {"pinned", "reactions", "read", "cleared", "chat_deleted", "msg_deleted",
                                     "edited", "typing"}) {
                c->onIncoming(frame(
                    type, {{"id", "a1"}, {"pinned", true}, {"text", "чужое"}, {"user_id", "u2"}}, "c3"));
            }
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
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        Message draft;
        draft.kind = "text";
        draft.text = "Эхо";
        const QString temp = c->addProvisional(draft);
        const QJsonObject reply = testsupport::await(Api::sendMessage("c3", "Эхо"));
        c->resolveTemp(temp, reply);
        QTest::qWait(200);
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
        QTRY_COMPARE(s.requestCount("POST", "/chats/c1/read"), 1);
    }

    void editedFrames() {
        QString temp;
        auto c = held("direct", temp);
        c->onIncoming(frame("edited", {{"id", "a1"}, {"text", "Исправлено"}}));
        QCOMPARE(c->find("a1")->text, QString("Исправлено"));
        QVERIFY(c->find("a1")->edited);
        c->onIncoming(frame("edited", {{"id", "a1"}, {"enc", R"({"v":1})"}}));
        QCOMPARE(c->find("a1")->enc, std::optional<QString>(R"({"v":1})"));
        // This device holds no key for it: it ends as unavailable.
        QTRY_COMPARE(c->find("a1")->text, kSealedUnavailable);
        QVERIFY(!c->find("a1")->decrypting);
        c->onIncoming(frame("msg_deleted", {{"id", "a1"}}));
        QVERIFY(!c->find("a1"));
    }
};

QUORVANE_TEST(ConversationEventsTest)
#include "events_test.moc"
