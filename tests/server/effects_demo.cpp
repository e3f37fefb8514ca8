/*
 * Fills one direct chat with messages that carry an effect or a sealed capsule, and lets a caller
 * send further ones while a server is running. The seeding half writes straight into DemoData, so
 * it runs after the users are there and before the data is handed to the server. The other half
 * leaves DemoData alone and goes through the route code of a TestServer.
 */
#include "effects_demo.h"

#include "message_seed.h"
#include "routes.h"
#include "test_server.h"

#include <QJsonArray>

namespace effectsdemo {

namespace {

// The extras are laid over the finished record key by key, so an extra named like a standard key
// replaces it.
void add(DemoData& d, const QString& id, const QString& sender, const QString& text, qint64 secondsAgo,
         const QJsonObject& effectsExtra = {}) {
    QJsonObject message = seed::message(d, id, kChat, sender, text, secondsAgo);
    for (auto it = effectsExtra.begin(); it != effectsExtra.end(); ++it)
        message[it.key()] = it.value();
    d.messages[kChat].append(message);
}

} // namespace

void addEffectsChat(DemoData& d) {
    // The title is read from u2's record at this moment; without that user the value is undefined
    // and QJsonObject leaves the key out.
    d.chats.insert(kChat, QJsonObject{{"id", kChat},
                                      {"type", "direct"},
                                      {"title", d.users.value("u2").value("display_name")},
                                      {"avatar_url", QJsonValue::Null},
                                      {"unread_count", 0},
                                      {"member_ids", QJsonArray{"u1", "u2"}},
                                      {"owner_id", "u1"},
                                      {"description", ""},
                                      {"handle", ""},
                                      {"created_at", isoIn(-3 * 86400)},
                                      {"ttl_seconds", 0},
                                      {"is_verified", false},
                                      {"members_can_send", true},
                                      {"members_can_add", false},
                                      {"e2e", false},
                                      {"invite_code", QStringLiteral("invfxcode")}});
    // Starts from an empty list, so a second run does not double the messages.
    d.messages.insert(kChat, QJsonArray{});
    qint64 ago = 4000;
    for (const QString& effect : kEffects) {
        // The length of the effect's name picks the side: "fire" (4) comes from u1, "money" (5)
        // from u2.
        add(d, "fx_" + effect, effect.size() % 2 ? "u2" : "u1", QStringLiteral("Эффект: ") + effect, ago,
            QJsonObject{{"effect", effect}});
        ago -= 120;
    }
    add(d, "fx_cap_past", "u2", "Капсула из прошлого", 3000,
        QJsonObject{{"sealed", true}, {"open_at", isoIn(-60)}});
    add(d, "fx_cap_soon", "u2", "Капсула на секунды", 600,
        QJsonObject{{"sealed", true}, {"open_at", isoIn(kSoonSeconds)}, {"effect", "confetti"}});
    // The spare 30 seconds keep the remaining time above 2 days 3 hours for the first half minute.
    add(d, "fx_cap_days", "u1", "Капсула на потом", 300,
        QJsonObject{{"sealed", true}, {"open_at", isoIn(2 * 86400 + 3 * 3600 + 30)}});
}

QJsonObject pushPeerMessage(TestServer& server, const QString& chatId, const QString& senderId,
                            const QString& text, const QJsonObject& effectsExtra) {
    QJsonObject fields = effectsExtra;
    // The text argument wins over a "text" among the extras, while a "kind" given there is kept.
    fields["text"] = text;
    if (!fields.contains("kind")) fields["kind"] = QStringLiteral("text");
    return routes::postMessage(server, chatId, senderId, fields);
}

} // namespace effectsdemo
