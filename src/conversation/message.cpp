#include "conversation/message.h"

#include "core/api.h"
#include "core/e2e.h"

QString MessageRecord::kind() const {
    const QString value = text(QLatin1StringView("kind"));
    return value.isEmpty() ? QStringLiteral("text") : value;
}

std::optional<QJsonObject> MessageRecord::extra() const {
    const QJsonValue v = m_json.value(QLatin1StringView("extra"));
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

QString Message::newTempId() {
    const qint64 micros = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
    // Two sends inside one millisecond still get two ids.
    static qint64 last = 0;
    last = std::max(last + 1, micros);
    return kTempPrefix.toString() + QString::number(last);
}

std::optional<QJsonObject> Message::extraMap(QLatin1StringView key) const {
    if (!extra) return std::nullopt;
    const QJsonValue v = extra->value(key);
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

Message Message::fromRecord(const MessageRecord& record, bool mine, std::optional<QString> localPath) {
    return fromRecord(record, mine, std::move(localPath), parseServerTime(record.createdAtText()));
}

Message Message::fromRecord(const MessageRecord& record, bool mine, std::optional<QString> localPath,
                            std::optional<QDateTime> created) {
    Message m;
    m.id = record.id();
    m.kind = record.kind();
    m.enc = record.enc();
    if (m.enc) {
        const std::optional<QString> plain = E2E::cachedEnv(*m.enc);
        m.text = plain.value_or(kSealedPlaceholder);
        m.decrypting = !plain.has_value();
    } else {
        m.text = record.bodyText().value_or(QString());
    }
    m.mediaUrl = record.mediaUrl();
    m.fileName = record.fileName();
    m.mine = mine;
    m.createdAtText = record.createdAtText();
    m.dt = created.value_or(QDateTime::currentDateTime());
    m.time = m.dt.toString(QStringLiteral("HH:mm"));
    m.senderId = record.senderId();
    m.senderName = record.senderName();
    m.senderAvatar = record.senderAvatar();
    m.senderBot = record.flag(QLatin1StringView("sender_is_bot"));
    m.senderVerified = record.flag(QLatin1StringView("sender_verified"));
    m.senderPremium = record.flag(QLatin1StringView("sender_premium"));
    m.forwardedName = record.forwardedName();
    m.reactions = reactionsOf(record.reactions());
    m.read = record.flag(QLatin1StringView("read"));
    m.localPath = std::move(localPath);
    m.replyToId = record.replyToId();
    m.forwardedFrom = record.forwardedFrom();
    m.edited = record.flag(QLatin1StringView("edited"));
    m.pinned = record.flag(QLatin1StringView("pinned"));
    m.effect = record.effect();
    m.sealed = record.flag(QLatin1StringView("sealed"));
    m.openAt = parseServerTime(record.json().value(QLatin1StringView("open_at")));
    m.expiresAt = parseServerTime(record.json().value(QLatin1StringView("expires_at")));
    m.extra = record.extra();
    return m;
}

QJsonArray reactionsOf(const QJsonValue& value) {
    QJsonArray items;
    if (!value.isArray()) return items;
    for (const QJsonValue& item : value.toArray()) {
        if (item.isObject()) items.append(item);
    }
    return items;
}

bool sameReactions(const QJsonArray& a, const QJsonArray& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QJsonObject x = a.at(i).toObject();
        const QJsonObject y = b.at(i).toObject();
        for (const char* key : {"emoji", "count", "mine"}) {
            if (x.value(QLatin1StringView(key)) != y.value(QLatin1StringView(key))) return false;
        }
    }
    return true;
}

QString fmtMessageTime(const QString& serverTime) {
    return parseServerTime(serverTime)
        .value_or(QDateTime::currentDateTime())
        .toString(QStringLiteral("HH:mm"));
}
