#include "conversation/message.h"

#include "core/api.h"
#include "core/e2e.h"

QLatin1StringView MessageRecord::keyName(Key key) {
    static constexpr const char* names[] = {"id",
                                                    "chat_id",
                                                    "kind",
                                                    "text",
                                                    "media_url",
                                                    "file_name",
                                                    "sender_id",
                                                    "sender_name",
                                                    "sender_avatar",
                                                    "sender_is_bot",
                                                    "sender_verified",
                                                    "sender_premium",
                                                    "forwarded_name",
                                                    "forwarded_from",
                                                    "reply_to_id",
                                                    "effect",
                                                    "enc",
                                                    "reactions",
                                                    "extra",
                                                    "created_at",
                                                    "read",
                                                    "edited",
                                                    "pinned",
                                                    "sealed",
                                                    "open_at",
                                                    "expires_at",
                                                    "silent"};
    static_assert(std::size(names) == KeyCount, "one name per key");
    return QLatin1StringView(names[key]);
}

QString MessageRecord::kind() const {
    const QString value = text(Kind);
    return value.isEmpty() ? QStringLiteral("text") : value;
}

std::optional<QJsonObject> MessageRecord::extra() const {
    const QJsonValue v = value(Extra);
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
    return fromRecord(record, mine, std::move(localPath), readMessageTime(record.createdAtText()));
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
    // Not value_or: reading the clock costs a zone look-up, and most records carry their time.
    m.dt = created ? *created : QDateTime::currentDateTime();
    m.time = clockText(m.dt.time());
    m.senderId = record.senderId();
    m.senderName = record.senderName();
    m.senderAvatar = record.senderAvatar();
    m.senderBot = record.flag(MessageRecord::SenderIsBot);
    m.senderVerified = record.flag(MessageRecord::SenderVerified);
    m.senderPremium = record.flag(MessageRecord::SenderPremium);
    m.forwardedName = record.forwardedName();
    m.reactions = reactionsOf(record.reactions());
    m.read = record.flag(MessageRecord::Read);
    m.localPath = std::move(localPath);
    m.replyToId = record.replyToId();
    m.forwardedFrom = record.forwardedFrom();
    m.edited = record.flag(MessageRecord::Edited);
    m.pinned = record.flag(MessageRecord::Pinned);
    m.effect = record.effect();
    m.silent = record.flag(MessageRecord::Silent);
    m.sealed = record.flag(MessageRecord::Sealed);
    m.openAt = parseServerTime(record.value(MessageRecord::OpenAt));
    m.expiresAt = parseServerTime(record.value(MessageRecord::ExpiresAt));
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

QString clockText(QTime time) {
    if (!time.isValid()) return QString();
    const int h = time.hour(), m = time.minute();
    const char16_t text[5] = {char16_t(u'0' + h / 10), char16_t(u'0' + h % 10), u':', char16_t(u'0' + m / 10),
                              char16_t(u'0' + m % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 5);
}

QString fmtMessageTime(const QString& serverTime) {
    return parseServerTime(serverTime)
        .value_or(QDateTime::currentDateTime())
        .toString(QStringLiteral("HH:mm"));
}

namespace {

constexpr qint64 kQuarterHourMs = 15 * 60 * 1000;

int digits(QStringView s, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The server's usual shape, "2024-05-01T10:20:30[.123][Z|+03:00]" (no zone is UTC), as UTC
// milliseconds; none for anything else.
std::optional<qint64> usualServerTimeMs(QStringView s) {
    if (s.size() < 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':')
        return std::nullopt;
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    if (day > QDate(year, month, 1).daysInMonth()) return std::nullopt;
    qsizetype at = 19;
    int ms = 0;
    if (at < s.size() && s[at] == u'.') {
        if (s.size() < at + 4) return std::nullopt;
        ms = digits(s, at + 1, 3);
        if (ms < 0) return std::nullopt;
        at += 4;
    }
    int offsetS = 0;
    if (at < s.size()) {
        if (s[at] == u'Z') {
            at += 1;
        } else if (s[at] == u'+' || s[at] == u'-') {
            if (s.size() != at + 6 || s[at + 3] != u':') return std::nullopt;
            const int oh = digits(s, at + 1, 2), om = digits(s, at + 4, 2);
            if (oh < 0 || om < 0 || om > 59 || oh * 60 + om > 14 * 60) return std::nullopt;
            offsetS = (oh * 3600 + om * 60) * (s[at] == u'-' ? -1 : 1);
            at += 6;
        } else {
            return std::nullopt;
        }
    }
    if (at != s.size()) return std::nullopt;
    const qint64 seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return (seconds - offsetS) * 1000 + ms;
}

} // namespace

std::optional<QDateTime> MessageTimes::read(const QString& text) {
    const std::optional<qint64> utcMs = usualServerTimeMs(text);
    if (!utcMs) return parseServerTime(text);
    const qint64 quarter = *utcMs >= 0 ? *utcMs / kQuarterHourMs : (*utcMs + 1) / kQuarterHourMs - 1;
    auto it = m_offsetByQuarter.constFind(quarter);
    if (it == m_offsetByQuarter.cend()) it = m_offsetByQuarter.insert(quarter, offsetOf(quarter));
    if (!it->has_value()) return QDateTime::fromMSecsSinceEpoch(*utcMs, Qt::LocalTime);
    return QDateTime::fromMSecsSinceEpoch(*utcMs, Qt::OffsetFromUTC, **it);
}

// Zones change on quarter hours, so one look-up serves every message of that quarter; a quarter
// that holds a change is converted message by message.
std::optional<int> MessageTimes::offsetOf(qint64 quarter) {
    const qint64 start = quarter * kQuarterHourMs;
    const int first = QDateTime::fromMSecsSinceEpoch(start, Qt::LocalTime).offsetFromUtc();
    const int last =
        QDateTime::fromMSecsSinceEpoch(start + kQuarterHourMs - 1, Qt::LocalTime).offsetFromUtc();
    if (first != last) return std::nullopt;
    return first;
}

std::optional<QDateTime> readMessageTime(const QString& text) {
    return MessageTimes().read(text);
}

bool Message::unopened() const {
    return enc.has_value() && (decrypting || text == kSealedUnavailable || text == kSealedPlaceholder);
}
