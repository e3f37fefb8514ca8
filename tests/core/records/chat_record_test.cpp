/*
 * Checks how ChatRecord reads chat JSON: a table pins the getters for absent, wrongly typed and
 * extreme fields, and a second test covers the peer flags and the fallback between times. Each
 * case builds its own record through parse(), so no state passes between them. Qt Test pairs a
 * slot with the one named the same plus _data and runs it once per row.
 */
#include "core/chat_record.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Malformed JSON gives a null document whose object is empty, so a typo in a literal acts like the
// "empty" row instead of failing here.
ChatRecord parse(const char* json) {
    return ChatRecord(QJsonDocument::fromJson(QByteArray(json)).object());
}

} // namespace

class ChatRecordTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsDefaultsAndWrongTypes_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<bool>("memberInConversation");
        QTest::addColumn<bool>("memberInInfo");
        QTest::addColumn<bool>("canSend");
        QTest::addColumn<qint64>("unread");

        // With is_member absent the membership getters differ: true for the conversation, false
        // for the info. The LL suffix is needed because Qt Test checks each streamed type against
        // its column, here qint64.
        QTest::newRow("empty") << "{}"
                               << "direct"
                               << "Чат"
                               << "Нет сообщений" << true << false << true << 0LL;
        QTest::newRow("channel without messages") << R"({"type":"channel","title":"Новости"})"
                                                  << "channel"
                                                  << "Новости"
                                                  << "Канал создан" << true << false << true << 0LL;
        // Wrong types count as absent: title 5 gives the default, "3" gives 0 unread, and can_send
        // 0 does not mean false.
        QTest::newRow("unknown type and wrong types")
            << R"({"type":"secret","title":5,"is_member":"no","can_send":0,"unread_count":"3"})"
            << "direct"
            << "Чат"
            << "Нет сообщений" << true << false << true << 0LL;
        // An explicitly empty last_message stays empty; the placeholder is not substituted.
        QTest::newRow("explicit false")
            << R"({"type":"group","is_member":false,"can_send":false,"unread_count":7,"last_message":""})"
            << "group"
            << "Чат"
            << "" << false << false << false << 7LL;
        // A count of -4 is clamped to 0.
        QTest::newRow("member true, negative and huge counts")
            << R"({"is_member":true,"unread_count":-4,"member_count":1e300})"
            << "direct"
            << "Чат"
            << "Нет сообщений" << true << true << true << 0LL;
    }
    void readsDefaultsAndWrongTypes() {
        QFETCH(QString, json);
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QString, preview);
        QFETCH(bool, memberInConversation);
        QFETCH(bool, memberInInfo);
        QFETCH(bool, canSend);
        QFETCH(qint64, unread);
        const ChatRecord chat = parse(json.toUtf8().constData());
        QCOMPARE(chat.type(), type);
        QCOMPARE(chat.displayTitle(), title);
        QCOMPARE(chat.lastMessagePreview(), preview);
        QCOMPARE(chat.isMemberInConversation(), memberInConversation);
        QCOMPARE(chat.isMemberInInfo(), memberInInfo);
        QCOMPARE(chat.canSend(), canSend);
        QCOMPARE(chat.unreadCount(), unread);
    }

    void peerAndTimes() {
        const ChatRecord deleted =
            parse(R"({"type":"direct","peer_id":null,"created_at":"2026-03-07T09:05:00"})");
        QVERIFY(deleted.peerDeleted());
        QVERIFY(!deleted.hasPeer());
        // Two empty optionals compare equal, so this check must back up the next one.
        QVERIFY(deleted.lastTime().has_value());
        QCOMPARE(deleted.lastTime(), deleted.createdAt());

        // The system flag wins over a present peer_id.
        const ChatRecord system = parse(R"({"peer_id":"u1","is_system":true})");
        QVERIFY(!system.peerDeleted());
        QVERIFY(!system.hasPeer());

        const ChatRecord timed =
            parse(R"({"peer_id":"u2","last_time":"2026-03-08T10:00:00","created_at":"2026-01-01T00:00:00"})");
        QVERIFY(timed.hasPeer());
        QCOMPARE(timed.lastTime()->toUTC().date(), QDate(2026, 3, 8));
        QVERIFY(!parse(R"({"last_time":"soon"})").lastTime().has_value());
    }
};

QUORVANE_TEST(ChatRecordTest)
#include "chat_record_test.moc"
