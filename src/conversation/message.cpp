/*
 * Turns the server's message JSON into records with one slot per known key, and records into the
 * Message values that are shown. The record constructor fills the slots in one walk, readAnswer
 * pairs each usable record with its parsed time, and Message::fromRecord copies both into a
 * Message. Times in the server's usual shape are parsed by hand and turned local with an offset
 * cached per quarter hour in MessageTimes; other shapes go to parseServerTime.
 */
#include "conversation/message.h"

#include "core/api.h"
#include "core/e2e.h"
#include "core/text_bounds.h"

QLatin1StringView MessageRecord::keyName(Key key) {
    using namespace Qt::StringLiterals;
    // Sized at compile time: a merge looks keys up tens of thousands of times.
    static constexpr QLatin1StringView names[] = {"id"_L1,
                                                  "chat_id"_L1,
                                                  "kind"_L1,
                                                  "text"_L1,
                                                  "media_url"_L1,
                                                  "file_name"_L1,
                                                  "sender_id"_L1,
                                                  "sender_name"_L1,
                                                  "sender_avatar"_L1,
                                                  "sender_is_bot"_L1,
                                                  "sender_verified"_L1,
                                                  "sender_premium"_L1,
                                                  "forwarded_name"_L1,
                                                  "forwarded_from"_L1,
                                                  "reply_to_id"_L1,
                                                  "effect"_L1,
                                                  "enc"_L1,
                                                  "reactions"_L1,
                                                  "extra"_L1,
                                                  "created_at"_L1,
                                                  "read"_L1,
                                                  "edited"_L1,
                                                  "pinned"_L1,
                                                  "sealed"_L1,
                                                  "open_at"_L1,
                                                  "expires_at"_L1,
                                                  "silent"_L1};
    // The assert checks the count only. The key is the index into the table, so a new key must
    // take the same position here as in the enum.
    static_assert(std::size(names) == KeyCount, "one name per key");
    return names[key];
}

namespace {

// The reverse of keyName, built from the same table on first use, so the two directions cannot
// drift apart. Unknown names give nullopt.
std::optional<MessageRecord::Key> keyOf(const QString& name) {
    static const QHash<QString, MessageRecord::Key> byName = [] {
        QHash<QString, MessageRecord::Key> keys;
        for (int k = 0; k < MessageRecord::KeyCount; ++k) {
            const auto key = MessageRecord::Key(k);
            keys.insert(MessageRecord::keyName(key), key);
        }
        return keys;
    }();
    const auto it = byName.constFind(name);
    if (it == byName.cend()) return std::nullopt;
    return *it;
}

// The bound of a key's text; the body is whole here (it is copied whole) and bounded where it is shown.
qsizetype boundOf(MessageRecord::Key key) {
    // -1 means unbounded. The constructor recognises addresses by comparing the bound with kLink,
    // so kName and kLink must stay different or long names would be dropped instead of shortened.
    switch (key) {
    case MessageRecord::SenderName:
    case MessageRecord::ForwardedName:
    case MessageRecord::FileName:
        return textbounds::kName;
    case MessageRecord::MediaUrl:
    case MessageRecord::SenderAvatar:
        return textbounds::kLink;
    default:
        return -1;
    }
}

} // namespace

// One walk over the map: looking each known key up would search the map once per key.
MessageRecord::MessageRecord(QJsonObject json)
    : m_json(std::move(json)) {
    for (auto it = m_json.constBegin(), end = m_json.constEnd(); it != end; ++it) {
        const std::optional<Key> key = keyOf(it.key());
        if (!key) continue;
        Field& field = m_fields[*key];
        const QJsonValue v = it.value();
        // The type decides which member holds the value: text, flag or other. value() switches on
        // the same type, so both must change together. A null stores nothing but its type, which
        // keeps it apart from an absent key.
        field.type = v.type();
        if (field.type == QJsonValue::String) {
            field.text = v.toString();
            const qsizetype bound = boundOf(*key);
            if (bound >= 0 && field.text.size() > bound) {
                // A cut address loads nothing: it reads as absent.
                if (bound == textbounds::kLink)
                    field = Field{};
                else
                    field.text = textbounds::bounded(field.text, bound);
            }
        } else if (field.type == QJsonValue::Bool)
            field.flag = v.toBool();
        else if (field.type != QJsonValue::Null && field.type != QJsonValue::Undefined)
            field.other = v;
    }
}

// Rebuilds the JSON value from the slot, so a name that was shortened on reading comes back
// shortened, not as the server sent it.
QJsonValue MessageRecord::value(Key key) const {
    const Field& field = m_fields[key];
    switch (field.type) {
    case QJsonValue::Undefined:
        return QJsonValue(QJsonValue::Undefined);
    case QJsonValue::Null:
        return QJsonValue();
    case QJsonValue::String:
        return QJsonValue(field.text);
    case QJsonValue::Bool:
        return QJsonValue(field.flag);
    default:
        return field.other;
    }
}

ReadAnswer readAnswer(const QJsonArray& answer) {
    ReadAnswer read;
    // Counts every entry, including those skipped below: 50 entries of which 2 have no id give
    // listed 50 and 48 records.
    read.listed = answer.size();
    read.records.reserve(size_t(answer.size()));
    // Shared by the whole answer, so messages of the same quarter hour cost one offset look-up
    // between them.
    MessageTimes times;
    for (const QJsonValue& value : answer) {
        if (!value.isObject()) continue;
        MessageRecord record(value.toObject());
        if (!record.hasId()) continue;
        // The time must be read before the record is moved from in the next statement.
        std::optional<QDateTime> created = times.read(record.createdAtText());
        read.records.push_back({std::move(record), std::move(created)});
    }
    return read;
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
    // The clock gives whole milliseconds, so two sends in one millisecond get the same micros; the
    // second then takes last + 1, for example 5001 after 5000. Ids also keep growing if the clock
    // steps back.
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
    // Parses the time for a single record. Callers that already hold a parsed time, such as the
    // one readAnswer stores, can use the other overload and skip this.
    return fromRecord(record, mine, std::move(localPath), readMessageTime(record.createdAtText()));
}

Message Message::fromRecord(const MessageRecord& record, bool mine, std::optional<QString> localPath,
                            std::optional<QDateTime> created) {
    Message m;
    m.id = record.id();
    m.kind = record.kind();
    m.enc = record.enc();
    if (m.enc) {
        // On a cache miss the placeholder becomes the text and decrypting is set; unopened() looks
        // at both.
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
    // Follows whichever offset dt carries, which is the local one for times from MessageTimes. A
    // record without a readable time shows the moment it was converted.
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
        // Other items are dropped, so each element of the result can be read with toObject().
        if (item.isObject()) items.append(item);
    }
    return items;
}

// Compares by position, so the same reactions in another order count as different. Only the three
// listed keys matter, and a key absent on both sides counts as equal.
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
    // An invalid time has hour and minute -1, which would give characters that are not digits.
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

// Gives -1 at the first character that is not an ASCII digit, signs included. There is no bounds
// check: the caller must make sure that from + count fits in s.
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
    // Years are counted from March, so a leap day comes last and January and February belong to
    // the year before. For 2024-05-01: era 5, yoe 24, doy 61, doe 8827, and 730485 + 8827 - 719468
    // = 19844 days.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
    return era * 146097 + doe - 719468;
}

// The server's usual shape, "2024-05-01T10:20:30[.123][Z|+03:00]" (no zone is UTC), as UTC
// milliseconds; none for anything else.
std::optional<qint64> usualServerTimeMs(QStringView s) {
    // The size test must come first: it covers the fixed positions read here and below, up to
    // index 18.
    if (s.size() < 19 || s[4] != u'-' || s[7] != u'-' || s[10] != u'T' || s[13] != u':' || s[16] != u':')
        return std::nullopt;
    const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
    const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
    // The lower limits also catch the -1 that digits() gives for a bad character.
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    // The month is already known to be valid here, so the QDate is too; this turns away
    // 2023-02-29.
    if (day > QDate(year, month, 1).daysInMonth()) return std::nullopt;
    qsizetype at = 19;
    int ms = 0;
    if (at < s.size() && s[at] == u'.') {
        // Exactly three decimals are taken. With six, the fourth digit stands where a zone is
        // expected, so the text is refused and read() hands it to parseServerTime.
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
            // The zone must end the text, which also makes the four digit positions below it
            // valid.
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
    // A zone ahead of UTC is subtracted: 2024-05-01T10:20:30.123+03:00 is 1714558830 - 10800 =
    // 1714548030 seconds, so 1714548030123 ms, or 07:20:30 UTC.
    return (seconds - offsetS) * 1000 + ms;
}

} // namespace

std::optional<QDateTime> MessageTimes::read(const QString& text) {
    const std::optional<qint64> utcMs = usualServerTimeMs(text);
    if (!utcMs) return parseServerTime(text);
    // Rounds down for times before 1970 as well, where plain division would round towards zero: -1
    // and -900000 both give quarter -1, and -900001 gives -2.
    const qint64 quarter = *utcMs >= 0 ? *utcMs / kQuarterHourMs : (*utcMs + 1) / kQuarterHourMs - 1;
    auto it = m_offsetByQuarter.constFind(quarter);
    // An empty result is cached too, so a quarter with a zone change is probed once, though each
    // of its messages still takes the full local conversion.
    if (it == m_offsetByQuarter.cend()) it = m_offsetByQuarter.insert(quarter, offsetOf(quarter));
    if (!it->has_value()) return QDateTime::fromMSecsSinceEpoch(*utcMs, Qt::LocalTime);
    // The fixed offset shows the same clock time as the local zone without another look-up. Date
    // arithmetic on the result keeps this offset and does not follow later zone changes.
    return QDateTime::fromMSecsSinceEpoch(*utcMs, Qt::OffsetFromUTC, **it);
}

// Zones change on quarter hours, so one look-up serves every message of that quarter; a quarter
// that holds a change is converted message by message.
std::optional<int> MessageTimes::offsetOf(qint64 quarter) {
    const qint64 start = quarter * kQuarterHourMs;
    const int first = QDateTime::fromMSecsSinceEpoch(start, Qt::LocalTime).offsetFromUtc();
    // The last millisecond still inside the quarter; one more would belong to the next quarter and
    // could report a change that happens only there.
    const int last =
        QDateTime::fromMSecsSinceEpoch(start + kQuarterHourMs - 1, Qt::LocalTime).offsetFromUtc();
    if (first != last) return std::nullopt;
    return first;
}

std::optional<QDateTime> readMessageTime(const QString& text) {
    // The cache lives for this one call, so a loop over many messages should keep its own
    // MessageTimes, as readAnswer does.
    return MessageTimes().read(text);
}

bool Message::unopened() const {
    // Code that fills in the opened text must also clear decrypting, or the message still counts
    // as unopened. Without enc the answer is false whatever the text says.
    return enc.has_value() && (decrypting || text == kSealedUnavailable || text == kSealedPlaceholder);
}
