/*
 * Builds chat and message records and stores them in DemoData's two maps, chats and messages,
 * under the same chat id. DemoData::demo() calls addChatListVariants after adding its own chats;
 * addGeneratedChats is separate and can be given any user and count. Times are relative to the
 * moment of the call.
 */
#include "demo_chat_list.h"
#include "routes.h"

#include <QDateTime>

namespace {

// The member list must not be empty, because its first entry becomes the owner. The invite code
// comes from the id: c9 gives invc9code.
QJsonObject chatRecord(const QString& id, const QString& type, const QString& title,
                       const QStringList& members) {
    return QJsonObject{{"id", id},
                       {"type", type},
                       {"title", title},
                       {"avatar_url", QJsonValue::Null},
                       {"member_ids", QJsonArray::fromStringList(members)},
                       {"owner_id", members.first()},
                       {"description", ""},
                       {"handle", ""},
                       {"created_at", isoAgo(86400 * 60)},
                       {"ttl_seconds", 0},
                       {"is_verified", false},
                       {"members_can_send", true},
                       {"members_can_add", false},
                       {"e2e", false},
                       {"invite_code", QStringLiteral("inv%1code").arg(id)}};
}

// Defaults describe an ordinary text that has been read, so callers name only what differs.
QJsonObject messageRecord(const QString& id, const QString& chatId, const QString& senderId,
                          const QString& senderName, const QString& text, qint64 secondsAgo,
                          const QString& kind = QStringLiteral("text"), bool read = true) {
    return QJsonObject{{"id", id},
                       {"chat_id", chatId},
                       {"kind", kind},
                       {"text", text},
                       {"sender_id", senderId},
                       {"sender_name", senderName},
                       {"created_at", isoAgo(secondsAgo)},
                       {"reactions", QJsonArray{}},
                       {"read", read},
                       {"edited", false},
                       {"pinned", false}};
}

} // namespace

void addChatListVariants(DemoData& d) {
    // Alice is the sole member, while the message comes from u5.
    d.chats.insert("c8", chatRecord("c8", "direct", "Quorvane", {"u1"}));
    d.chats["c8"]["is_system"] = true;
    d.messages["c8"] = QJsonArray{
        messageRecord("m801", "c8", "u5", "Quorvane", "Вход с нового устройства: Linux, Москва", 86400 * 3)};

    d.chats.insert("c9", chatRecord("c9", "group", "Семья", {"u1", "u2", "u3"}));
    // Unread counts and muting are maps by user id, so these values apply to Alice and leave the
    // other members without an entry.
    d.chats["c9"]["unread"] = QJsonObject{{"u1", 4}};
    d.chats["c9"]["muted"] = QJsonObject{{"u1", -1}};
    d.messages["c9"] = QJsonArray{
        messageRecord("m901", "c9", "u2", "Борис", "Кто заберёт бабушку с вокзала?\nПоезд в семь", 20000),
        messageRecord("m902", "c9", "u3", "Вера", "Вера закрепила сообщение", 19000,
                      QStringLiteral("service")),
    };

    d.chats.insert("c10", chatRecord("c10", "group", "Книжный клуб", {"u1", "u3", "u4"}));
    d.messages["c10"] = QJsonArray{
        messageRecord("m1001", "c10", "u1", "Алиса", "Дочитала, обсудим в четверг", 86400 * 8),
    };
}

// Ids are g0, g1 and so on for each call, so a second call replaces the chats of the first. Every
// third chat, beginning with g0, is a group.
void addGeneratedChats(DemoData& d, const QString& userId, int count) {
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("g%1").arg(i);
        const bool group = i % 3 == 0;
        d.chats.insert(id, chatRecord(id, group ? "group" : "direct", QStringLiteral("Чат номер %1").arg(i),
                                      group ? QStringList{userId, "u2", "u3"} : QStringList{userId, "u2"}));
        // Every seventh chat gets an unread entry of i % 50: g7 has 7, g49 has 49, g56 has 6, and
        // g0 has an entry of 0.
        if (i % 7 == 0) d.chats[id]["unread"] = QJsonObject{{userId, i % 50}};
        // Each message is 37 seconds older than the one before: 60 seconds for g0, 430 for g10.
        d.messages[id] = QJsonArray{messageRecord(
            QStringLiteral("gm%1").arg(i), id, "u2", "Борис",
            QStringLiteral("Сообщение %1: проверка длинного списка чатов").arg(i), 60 + i * 37)};
    }
}
