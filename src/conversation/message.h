// A message in its two forms: MessageRecord, the map the server sends (lists, send replies, realtime
// frames, the cache), read tolerantly; and Message, the conversation's mutable copy of it.
#pragma once

#include "core/record_readers.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <array>
#include <optional>
#include <vector>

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
    // Every known key is read here, once: a long answer is read this way away from the UI thread, and a
    // merge then only compares.
    explicit MessageRecord(QJsonObject json);

    const QJsonObject& json() const { return m_json; }
    // Undefined when absent.
    QJsonValue value(Key key) const;
    static QLatin1StringView keyName(Key key);

    // Empty when absent or not a text; such a record is ignored.
    const QString& id() const { return text(Id); }
    bool hasId() const { return !id().isEmpty(); }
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
    const QString& createdAtText() const { return text(CreatedAt); }

    QJsonValue::Type type(Key key) const { return m_fields[key].type; }
    bool isText(Key key) const { return type(key) == QJsonValue::String; }
    bool flag(Key key) const { return m_fields[key].flag; }
    // Empty when absent or not a text.
    const QString& text(Key key) const { return m_fields[key].text; }
    std::optional<QString> optionalText(Key key) const {
        if (!isText(key)) return std::nullopt;
        return text(key);
    }
    // Any other key, by name.
    bool flag(QLatin1StringView key) const { return records::flagOf(m_json, key); }
    QString text(QLatin1StringView key) const { return records::textOf(m_json, key); }

private:
    struct Field {
        QString text;
        QJsonValue other; // arrays, maps and numbers
        QJsonValue::Type type = QJsonValue::Undefined;
        bool flag = false;
    };
    QJsonObject m_json;
    std::array<Field, KeyCount> m_fields;
};

// A record of a list answer with its creation time, both read before the merge.
struct ReadMessage {
    MessageRecord record;
    std::optional<QDateTime> created;
};
struct ReadAnswer {
    // The records that are maps with a non-empty text id, in order.
    std::vector<ReadMessage> records;
    // How many items the server listed, readable or not.
    qsizetype listed = 0;
};
// Touches nothing shared, so a long answer can be read on a worker thread.
ReadAnswer readAnswer(const QJsonArray& answer);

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

// Moving a message is moving its pointers: a long history grows by memory copy, not by element.
Q_DECLARE_TYPEINFO(Message, Q_RELOCATABLE_TYPE);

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
