/*
 * Adds ready-made chats for Alice to an existing DemoData: several with no messages and one group
 * filled with varied messages. Chats go in through addChat, which also creates the empty history
 * that add() then extends. The base users must be loaded first, because the bots are copies of u6
 * and the chats refer to u1 to u5.
 */
#include "conversation_showcase.h"
#include "routes.h"
#include "message_seed.h"

#include <QJsonArray>

namespace showcase {

namespace {

// No owner is passed to makeChat, so the first member owns the chat.
void addChat(DemoData& d, const QString& id, const QString& type, const QString& title,
             const QStringList& members) {
    d.chats.insert(id, DemoData::makeChat(id, type, title, members, 3 * 86400));
    d.messages.insert(id, QJsonArray{});
}

void addBot(DemoData& d, const QString& id, const QString& handle, const QString& name, const QString& bio) {
    // Copying u6 brings along its bot flag and command list; only the identity fields below
    // change. Without u6 the copy would start from an empty object.
    QJsonObject bot = d.users.value("u6");
    bot["id"] = id;
    bot["username"] = handle;
    bot["handle"] = handle;
    bot["display_name"] = name;
    bot["bio"] = bio;
    bot["email"] = QString(handle + "@example.com");
    d.users.insert(id, bot);
}

void add(DemoData& d, const QString& chatId, const QString& id, const QString& sender, const QString& text,
         qint64 ago, const QJsonObject& extra = {}) {
    QJsonObject r = seed::message(d, id, chatId, sender, text, ago);
    // Extra keys win over those of the basic record, which lets a caller replace even the text.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r[it.key()] = it.value();
    // The array is copied out, extended and stored back; appending to the copy alone would be
    // lost.
    QJsonArray list = d.messages.value(chatId);
    list.append(r);
    d.messages[chatId] = list;
}

} // namespace

void addConversationShowcase(DemoData& d) {
    addChat(d, kSystem, "direct", "Quorvane", {"u1", "u5"});
    d.chats[kSystem]["is_system"] = true;

    addBot(d, "u_echo", "echo_bot", "Эхо-бот", "");
    addChat(d, kBot, "direct", "Эхо-бот", {"u1", "u_echo"});
    addBot(d, "u_quiet", "quiet_bot", "Тихий бот", "Присылаю цитаты по утрам");
    addChat(d, kBlockedBot, "direct", "Тихий бот", {"u1", "u_quiet"});
    // The block is kept on Alice's side, apart from the chat record.
    d.blocks["u1"].append("u_quiet");

    addChat(d, kGroup, "group", "Новая группа", {"u1", "u2", "u3"});
    addChat(d, kDirect, "direct", "Григорий", {"u1", "u4"});
    addChat(d, kChannel, "channel", "Мой канал", {"u1", "u2"});
    // No user record is added for u_gone, which is what makes the account missing.
    addChat(d, kDeleted, "direct", "Удалённый аккаунт", {"u1", "u_gone"});

    addChat(d, kRich, "group", "Всё и сразу", {"u1", "u2", "u3", "u4"});
    // Ages fall from 3000 seconds to 100, so the list runs from oldest to newest.
    add(d, kRich, "r1", "u2", "Маршрут тут: https://example.org/trail. Кто со мной?", 3000);
    add(d, kRich, "r2", "u3", "Я! Ссылка на карту (www.example.org/map)", 2900,
        QJsonObject{
            {"reactions", QJsonArray{QJsonObject{{"emoji", "🔥"}, {"user_ids", QJsonArray{"u1", "u2"}}}}}});
    add(d, kRich, "r3", "u1", "Беру термос", 2800, QJsonObject{{"reply_to_id", "r1"}});
    add(d, kRich, "r4", "u4", "Пересылаю из кофейного чата", 2000,
        QJsonObject{{"forwarded_from", "c7"}, {"forwarded_name", "Любители кофе"}});
    add(d, kRich, "r5", "u2", "Погода: /weather", 1900);
    add(d, kRich, "r6", "u3", "55.7558, 37.6173", 1500, QJsonObject{{"kind", "location"}});
    add(d, kRich, "r7", "u1", R"({"name":"Вера","handle":"vera","id":"u3"})", 1400,
        QJsonObject{{"kind", "contact"}});
    // The "text" in the extra keys overwrites the sentence passed before it, so the stored record
    // shows the lock and not the sealed words.
    add(d, kRich, "r8", "u2", "Откроется позже", 1000,
        QJsonObject{{"sealed", true}, {"open_at", isoIn(2 * 86400)}, {"text", "🔒"}});
    add(d, kRich, "r9", "u1", "Это исчезнет через час", 500, QJsonObject{{"expires_at", isoIn(3600)}});
    add(d, kRich, "r10", "u4", "👍", 100);
}

} // namespace showcase
