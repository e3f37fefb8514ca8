/*
 * Reads the fields of one chat's JSON that need more than a plain lookup. The constructor bounds
 * the texts once, and the getters then read from that stored object, each with its own fallback.
 */
#include "core/chat_record.h"

#include "core/api.h"
#include "core/text_bounds.h"

#include <algorithm>

ChatRecord::ChatRecord(QJsonObject json)
    : m_json(textbounds::boundedChat(std::move(json))) {}

QString ChatRecord::text(QLatin1StringView key) const {
    return records::textOf(m_json, key);
}

qint64 ChatRecord::number(QLatin1StringView key) const {
    return records::wholeNumberOf(m_json.value(key));
}

QString ChatRecord::type() const {
    const QString t = text(QLatin1StringView("type"));
    if (t == QLatin1StringView("group") || t == QLatin1StringView("channel")) return t;
    return QStringLiteral("direct");
}

QString ChatRecord::displayTitle() const {
    const QString t = title();
    return t.isEmpty() ? QStringLiteral("Чат") : t;
}

// peerId() is empty both for a missing key and for null; this tells the two apart.
bool ChatRecord::peerDeleted() const {
    return m_json.contains(QLatin1StringView("peer_id")) &&
           m_json.value(QLatin1StringView("peer_id")).isNull();
}

std::optional<QDateTime> ChatRecord::peerLastSeen() const {
    return parseServerTime(m_json.value(QLatin1StringView("peer_last_seen")));
}

qint64 ChatRecord::unreadCount() const {
    // A negative count from the server reads as 0.
    return std::max<qint64>(0, number(QLatin1StringView("unread_count")));
}

QString ChatRecord::lastMessagePreview() const {
    // The test is on the type, not the length: an empty string from the server is returned as it
    // is, and only a missing or non-string value gets the fallback.
    if (hasLastMessage()) return lastMessage();
    return isChannel() ? QStringLiteral("Канал создан") : QStringLiteral("Нет сообщений");
}

std::optional<QDateTime> ChatRecord::lastTime() const {
    if (auto t = parseServerTime(m_json.value(QLatin1StringView("last_time")))) return t;
    return createdAt();
}

std::optional<QDateTime> ChatRecord::createdAt() const {
    return parseServerTime(m_json.value(QLatin1StringView("created_at")));
}
