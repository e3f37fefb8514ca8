// A chat as the server sends it (GET /chats, GET /chats/<id>, create and join replies, the public search),
// read tolerantly: a key that is absent or of another type reads as its default.
#pragma once

#include "core/record_readers.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

class ChatRecord {
public:
    ChatRecord() = default;
    // Its texts bounded (core/text_bounds.h): a row, a header or the cache never sees a hostile size.
    explicit ChatRecord(QJsonObject json);

    const QJsonObject& json() const { return m_json; }
    QJsonValue value(QLatin1StringView key) const { return m_json.value(key); }

    // Empty when the server left it out or sent another type; such a record is skipped by its readers.
    QString id() const { return text(QLatin1StringView("id")); }
    // "direct", "group" or "channel"; anything else reads as "direct".
    QString type() const;
    bool isDirect() const { return type() == QLatin1StringView("direct"); }
    bool isGroup() const { return type() == QLatin1StringView("group"); }
    bool isChannel() const { return type() == QLatin1StringView("channel"); }

    // The raw title, empty when absent; `displayTitle` falls back to "Чат" for rows, menus and the
    // conversation.
    QString title() const { return text(QLatin1StringView("title")); }
    QString displayTitle() const;
    QString handle() const { return text(QLatin1StringView("handle")); }
    bool isPublic() const { return !handle().isEmpty(); }
    QString description() const { return text(QLatin1StringView("description")); }
    QString avatarUrl() const { return text(QLatin1StringView("avatar_url")); }

    bool isSystem() const { return flag(QLatin1StringView("is_system")); }
    bool isSupport() const { return flag(QLatin1StringView("support")); }
    QString supportBotId() const { return text(QLatin1StringView("support_bot_id")); }

    QString myRole() const { return text(QLatin1StringView("my_role")); }
    bool isOwner() const { return myRole() == QLatin1StringView("owner"); }
    bool isAdmin() const { return myRole() == QLatin1StringView("admin"); }
    bool isOwnerOrAdmin() const { return isOwner() || isAdmin(); }

    // The conversation counts every value but false as member; the chat information only true.
    bool isMemberInConversation() const { return !isFalse(QLatin1StringView("is_member")); }
    bool isMemberInInfo() const { return flag(QLatin1StringView("is_member")); }
    bool canSend() const { return !isFalse(QLatin1StringView("can_send")); }
    qint64 memberCount() const { return number(QLatin1StringView("member_count")); }
    bool membersCanSend() const { return !isFalse(QLatin1StringView("members_can_send")); }
    bool membersCanAdd() const { return flag(QLatin1StringView("members_can_add")); }
    QString inviteLink() const { return text(QLatin1StringView("invite_link")); }
    qint64 ttlSeconds() const { return number(QLatin1StringView("ttl_seconds")); }
    bool isVerified() const { return flag(QLatin1StringView("is_verified")); }

    // Direct chats: the other person. `peerDeleted` is the key present with null.
    QString peerId() const { return text(QLatin1StringView("peer_id")); }
    bool peerDeleted() const;
    bool hasPeer() const { return isDirect() && !isSystem() && !peerId().isEmpty(); }
    bool peerIsBot() const { return flag(QLatin1StringView("peer_is_bot")); }
    bool peerPremium() const { return flag(QLatin1StringView("peer_premium")); }
    bool peerOnline() const { return flag(QLatin1StringView("peer_online")); }
    std::optional<QDateTime> peerLastSeen() const;
    QString peerEmojiStatus() const { return text(QLatin1StringView("peer_emoji_status")); }

    qint64 unreadCount() const;
    // The preview as the server gives it; `lastMessagePreview` falls back to "Канал создан" / "Нет
    // сообщений".
    QString lastMessage() const { return text(QLatin1StringView("last_message")); }
    bool hasLastMessage() const { return m_json.value(QLatin1StringView("last_message")).isString(); }
    QString lastMessagePreview() const;
    QString lastEnc() const { return text(QLatin1StringView("last_enc")); }
    bool lastIsSealed() const { return !lastEnc().isEmpty(); }
    QString lastKind() const { return text(QLatin1StringView("last_kind")); }
    bool lastIsService() const { return lastKind() == QLatin1StringView("service"); }
    QString lastSender() const { return text(QLatin1StringView("last_sender")); }
    bool lastMine() const { return flag(QLatin1StringView("last_mine")); }
    bool lastRead() const { return flag(QLatin1StringView("last_read")); }
    // `last_time`, else `created_at`; nothing when neither parses.
    std::optional<QDateTime> lastTime() const;
    std::optional<QDateTime> createdAt() const;
    // Epoch ms; -1 for ever; 0 when absent or not a number.
    qint64 mutedUntil() const { return number(QLatin1StringView("muted_until")); }

    // Shared readers for the keys above and for any other key a screen needs.
    QString text(QLatin1StringView key) const;
    bool flag(QLatin1StringView key) const { return records::flagOf(m_json, key); }
    bool isFalse(QLatin1StringView key) const {
        const QJsonValue v = m_json.value(key);
        return v.isBool() && !v.toBool();
    }
    // Whole numbers only; a fraction is cut, anything not a number reads 0.
    qint64 number(QLatin1StringView key) const;

private:
    QJsonObject m_json;
};
