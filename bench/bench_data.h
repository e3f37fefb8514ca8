// The data the list benchmarks scroll through: many chats for the chats tab, many messages for a
// conversation, each with the mix of shapes a real account has (groups, unread counts, long texts, links,
// reactions, an emoji-only message, and a photo every tenth message).
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace benchdata {

inline QJsonArray manyChats(int count) {
    QJsonArray list;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        QJsonObject chat{
            {"id", QStringLiteral("g%1").arg(i)},
            {"type", i % 3 == 0 ? "group" : "direct"},
            {"title", QStringLiteral("Чат номер %1").arg(i)},
            {"last_message", QStringLiteral("Сообщение %1: проверка длинного списка чатов").arg(i)},
            {"last_time", now.addSecs(-60 - i * 37).toString(Qt::ISODate)},
            {"unread_count", i % 7 == 0 ? i % 50 : 0},
            {"last_mine", i % 5 == 0},
            {"last_read", i % 10 == 0}};
        if (i % 3 == 0) chat.insert("last_sender", QStringLiteral("Борис"));
        list.append(chat);
    }
    return list;
}

// Message `n` of chat "c1", sent 97 s after the one before it.
inline QJsonObject message(int n, const QDateTime& base) {
    const bool mine = n % 3 == 0;
    QJsonObject r{{"id", QStringLiteral("m%1").arg(n)},
                  {"chat_id", "c1"},
                  {"sender_id", mine ? "u1" : "u2"},
                  {"sender_name", mine ? "Алиса" : "Борис"},
                  {"kind", "text"},
                  {"text", n % 5 == 0
                               ? QStringLiteral("Длинное сообщение %1: ссылка https://example.org/p/%1 и "
                                                "ещё немного текста, чтобы строк было несколько")
                                     .arg(n)
                               : QStringLiteral("Сообщение %1").arg(n)},
                  {"created_at", base.addSecs(n * 97LL).toString(Qt::ISODateWithMs)}};
    if (n % 11 == 0) r["reactions"] = QJsonArray{QJsonObject{{"emoji", "🔥"}, {"count", 2}}};
    if (n % 13 == 0) r["text"] = QStringLiteral("👍");
    if (n % 10 == 0) {
        // A photo: decoded once into the image cache, then painted from it.
        r["kind"] = "image";
        r["text"] = "";
        r["media_url"] = QStringLiteral("https://pictures.example/p%1.png").arg(n % 40);
    }
    return r;
}

} // namespace benchdata
