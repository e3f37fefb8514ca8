// A message in its two forms: MessageRecord, the map the server sends (lists, send replies, realtime
// frames, the cache), read tolerantly; and Message, the conversation's mutable copy of it.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <array>
#include <optional>

class MessageRecord {
public:
    // The keys a message reads.
    enum Key : quint8 {
        Id,
        ChatId,
        Kind,
        Text,
        MediaUrl,
        FileName,
        SenderId,
        SenderName,
        SenderAvatar,
        SenderIsBot,
        SenderVerified,
        SenderPremium,
        ForwardedName,
        ForwardedFrom,
        ReplyToId,
        Effect,
        Enc,
        Reactions,
        Extra,
        CreatedAt,
        Read,
        Edited,
        Pinned,
        Sealed,
        OpenAt,
        ExpiresAt,
        Silent,
        KeyCount
    };

    MessageRecord() = default;
    explicit MessageRecord(QJsonObject json)
        : m_json(std::move(json)) {}

    const QJsonObject& json() const { return m_json; }
    // Undefined when absent.
    QJsonValue value(Key key) const { return m_json.value(keyName(key)); }
    static QLatin1StringView keyName(Key key);

    // Empty when absent or not a text; such a record is ignored.
    QString id() const { return text(Id); }
    bool hasId() const { return value(Id).isString() && !id().isEmpty(); }
    QString chatId() const { return text(ChatId); }
    QString kind() const;
    // The body as sent; nothing when the key is absent (a merge then keeps the held text).
    std::optional<QString> bodyText() const { return optionalText(Text); }
    std::optional<QString> mediaUrl() const { return optionalText(MediaUrl); }
    std::optional<QString> fileName() const { return optionalText(FileName); }
    QString senderId() const { return text(SenderId); }
    QString senderName() const { return text(SenderName); }
    std::optional<QString> senderAvatar() const { return optionalText(SenderAvatar); }
    std::optional<QString> forwardedName() const { return optionalText(ForwardedName); }
    std::optional<QString> forwardedFrom() const { return optionalText(ForwardedFrom); }
    std::optional<QString> replyToId() const { return optionalText(ReplyToId); }
    std::optional<QString> effect() const { return optionalText(Effect); }
    std::optional<QString> enc() const { return optionalText(Enc); }
    QJsonValue reactions() const { return value(Reactions); }
    std::optional<QJsonObject> extra() const;
    QString createdAtText() const { return text(CreatedAt); }

    bool flag(Key key) const {
        const QJsonValue v = value(key);
        return v.isBool() && v.toBool();
    }
    QString text(Key key) const {
        const QJsonValue v = value(key);
        return v.isString() ? v.toString() : QString();
    }
    std::optional<QString> optionalText(Key key) const {
        const QJsonValue v = value(key);
        if (!v.isString()) return std::nullopt;
        return v.toString();
    }
    // Any other key, by name.
    bool flag(QLatin1StringView key) const {
        const QJsonValue v = m_json.value(key);
        return v.isBool() && v.toBool();
    }
    QString text(QLatin1StringView key) const {
        const QJsonValue v = m_json.value(key);
        return v.isString() ? v.toString() : QString();
    }

private:
    QJsonObject m_json;
};

struct Message {
    QString id;
    QString kind;
    QString text;
    std::optional<QString> mediaUrl;
    std::optional<QString> fileName;
    bool mine = false;
    QString time; // "HH:mm" of the local creation time
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;
    bool senderBot = false;
    bool senderVerified = false;
    bool senderPremium = false;
    std::optional<QString> forwardedName;
    QJsonArray reactions;
    bool read = false;
    bool uploading = false;
    bool failed = false;
    std::optional<QString> localPath;
    std::optional<QString> replyToId;
    std::optional<QString> forwardedFrom;
    bool edited = false;
    bool pinned = false;
    std::optional<QString> effect;
    // Sent without a notification; a retry sends it the same way.
    bool silent = false;
    bool sealed = false;
    std::optional<QDateTime> openAt;
    std::optional<QDateTime> expiresAt;
    std::optional<QJsonObject> extra;
    std::optional<QString> enc;
    bool decrypting = false;
    QDateTime dt;
    // The server's creation time text dt was read from, so that a reload reuses dt without parsing.
    QString createdAtText;

    static constexpr QStringView kTempPrefix = u"tmp_";
    static bool isTempId(QStringView id) { return id.startsWith(kTempPrefix); }
    // "tmp_" and the current microseconds.
    static QString newTempId();

    bool isTemp() const { return isTempId(id); }
    // A sealed text this device could not open (still opening, or shown as unavailable): its text is
    // only a placeholder.
    bool unopened() const;
    bool isGift() const { return kind == QLatin1StringView("gift"); }
    bool isService() const { return kind == QLatin1StringView("service"); }
    std::optional<QJsonObject> gift() const { return extraMap(QLatin1StringView("gift")); }
    std::optional<QJsonObject> story() const { return extraMap(QLatin1StringView("story")); }

    // The message of a record; `mine` is the caller's to decide (it depends on the chat).
    static Message fromRecord(const MessageRecord& record, bool mine,
                              std::optional<QString> localPath = std::nullopt);
    // The same with the creation time already read (none: it did not parse, the current time is used).
    static Message fromRecord(const MessageRecord& record, bool mine, std::optional<QString> localPath,
                              std::optional<QDateTime> created);

private:
    std::optional<QJsonObject> extraMap(QLatin1StringView key) const;
};

inline const QString kSealedPlaceholder = QStringLiteral("🔒 …");
inline const QString kSealedUnavailable = QStringLiteral("🔒 Сообщение недоступно на этом устройстве");

// Reaction items of a record or frame: every element that is a map, in order; anything else: none.
QJsonArray reactionsOf(const QJsonValue& value);
// Same items position by position (emoji, count, mine); order matters.
bool sameReactions(const QJsonArray& a, const QJsonArray& b);
// Creation times of a batch of records (one load): the same instant and local wall time as
// parseServerTime gives, but the local offset is looked up once per quarter hour of the batch
// instead of once per message (each look-up checks the system zone file). Texts of an unusual
// shape go through parseServerTime itself.
class MessageTimes {
public:
    std::optional<QDateTime> read(const QString& text);

private:
    // None when the offset changes inside that quarter hour.
    static std::optional<int> offsetOf(qint64 quarter);
    QHash<qint64, std::optional<int>> m_offsetByQuarter;
};
// One time outside a batch.
std::optional<QDateTime> readMessageTime(const QString& text);
// "HH:mm" of a time, without QDateTime::toString's format parsing (one call per message of a load).
QString clockText(QTime time);
// Local "HH:mm" of a server time text; the current time when it does not parse.
QString fmtMessageTime(const QString& serverTime);
