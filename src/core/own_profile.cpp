/*
 * Moves the signed-in user's profile between server records, the fields in memory and the cache.
 * apply has readProfile parse a whole record into ProfileFields, then copies it over; snapshot
 * writes the fields back under the same keys, and cache stores that as JSON per account.
 * cachedRecord returns a stored record that can be given to apply again. A new profile field
 * therefore has to be added to ProfileFields, readProfile, apply, reset and snapshot together.
 */
#include "core/own_profile.h"
#include "core/api_net.h"
#include "core/cache.h"
#include "core/io/cache_store.h"
#include "core/record_readers.h"
#include "core/user_record.h"

#include <QJsonDocument>

using apinet::orNull;

namespace {

const QString kLegacyProfileKey = QStringLiteral("cache_user");

// Id "42" gives "acc_42_profile", and no id gives "acc_none_profile", so a profile without a user
// still has a key of its own.
QString profileKey(const std::optional<QString>& id) {
    return QStringLiteral("acc_") + id.value_or(QStringLiteral("none")) + QStringLiteral("_profile");
}

// A birthday is a date or a date-time; kept as a date-time without zone.
std::optional<QDateTime> parseBirthday(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // The date-time form is tried first; text it rejects is read once more as a plain date and
    // placed at the start of that day. Blank text, or text that is neither, means no birthday.
    QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (!date.isValid()) return std::nullopt;
        parsed = date.startOfDay();
    }
    return parsed;
}

// Everything of the own profile that a user record sets, read in full before any field changes.
struct ProfileFields {
    std::optional<QString> id;
    QString username;
    std::optional<QString> handle;
    QString email;
    QString displayName;
    QString lastName, phone, bio;
    std::optional<QString> avatarUrl;
    QString lastseenPrivacy;
    bool isAdmin = false, isPremium = false, hasCloudPassword = false, isVerified = false;
    std::optional<QDateTime> premiumUntil;
    std::optional<QString> cloudPasswordHint, emojiStatus, coverUrl, coverKind, coverItem;
    bool readReceipts = true;
    QMap<QString, QString> privacy;
    QMap<QString, bool> notify;
    qint64 coins = 0;
    std::optional<QJsonObject> frame, profileFx;
    std::optional<QString> avatarRing;
    std::optional<QDateTime> birthday;
};

// A key the record leaves out, or sends with another type, takes its start value: never the value of
// the account that was in force before. Only the id is required (FormatError).
ProfileFields readProfile(const UserRecord& r) {
    using L = QLatin1StringView;
    // Filled locally and returned whole, so an error raised halfway leaves the live profile as it
    // was.
    ProfileFields f;
    f.id = r.id();
    f.username = r.text(L("username")).value_or(QString());
    f.handle = r.text(L("handle"));
    f.email = r.text(L("email")).value_or(QString());
    f.displayName = r.text(L("display_name")).value_or(QString());
    f.lastName = r.text(L("last_name")).value_or(QString());
    f.phone = r.text(L("phone")).value_or(QString());
    f.bio = r.text(L("bio")).value_or(QString());
    f.avatarUrl = r.text(L("avatar_url"));
    f.lastseenPrivacy = r.text(L("lastseen_privacy")).value_or(QStringLiteral("all"));
    f.isAdmin = r.flag(L("is_admin"));
    f.isPremium = r.flag(L("is_premium"));
    f.hasCloudPassword = r.flag(L("has_cloud_password"));
    f.isVerified = r.flag(L("is_verified"));
    if (const auto until = r.text(L("premium_until"))) f.premiumUntil = parseServerTime(*until);
    f.cloudPasswordHint = r.text(L("cloud_password_hint"));
    f.emojiStatus = r.text(L("emoji_status"));
    f.coverUrl = r.text(L("cover_url"));
    f.coverKind = r.text(L("cover_kind"));
    f.coverItem = r.text(L("cover_item"));

    // Only a present false turns read receipts off.
    const QJsonValue receipts = r.value(L("read_receipts"));
    f.readReceipts = !(receipts.isBool() && !receipts.toBool());
    // Without a privacy map this stays empty, and privacyOf then answers "all" for the keys it
    // looks up here.
    if (const auto map = r.map(L("privacy"))) {
        for (auto it = map->begin(); it != map->end(); ++it)
            f.privacy.insert(it.key(), apinet::valueText(it.value()));
    }
    // The defaults hold only when the record has no notify map at all.
    f.notify = OwnProfile::defaultNotifySwitches();
    if (const auto map = r.map(L("notify"))) {
        // A map that is present replaces the defaults instead of being merged with them:
        // {"groups": false, "private": 1} leaves exactly two entries, groups off and private on,
        // and an empty map leaves none.
        f.notify.clear();
        for (auto it = map->begin(); it != map->end(); ++it)
            f.notify.insert(it.key(), !(it.value().isBool() && !it.value().toBool())); // only false is off
    }
    f.coins = records::wholeNumberOf(r.value(L("coins")));
    f.frame = r.map(L("frame"));
    f.profileFx = r.map(L("profile_fx"));
    // An empty ring name counts as no ring.
    if (const auto ring = r.text(L("avatar_ring")); ring && !ring->isEmpty()) f.avatarRing = ring;
    if (const auto birthday = r.text(L("birthday"))) f.birthday = parseBirthday(*birthday);
    return f;
}

} // namespace

// The switches in force before a server map is known. The field's initial value, reset and
// readProfile all take them from here, so the three cannot drift apart.
QMap<QString, bool> OwnProfile::defaultNotifySwitches() {
    return {{QStringLiteral("private"), true},
            {QStringLiteral("groups"), true},
            {QStringLiteral("channels"), true},
            {QStringLiteral("preview"), true},
            {QStringLiteral("reactions"), true}};
}

std::optional<QString> OwnProfile::apply(const QJsonObject& record) {
    // Everything that can fail on a malformed record happens in this call, ahead of the first
    // assignment. Moving an assignment above it could leave a mix of two accounts.
    ProfileFields f = readProfile(UserRecord(record));
    // Also moves the cache to this account's key, which is why the id is not simply assigned like
    // the fields below.
    setUserId(f.id);
    username = f.username;
    handle = f.handle;
    email = f.email;
    displayName = f.displayName;
    lastName = f.lastName;
    phone = f.phone;
    bio = f.bio;
    avatarUrl = f.avatarUrl;
    lastseenPrivacy = f.lastseenPrivacy;
    isAdmin = f.isAdmin;
    isPremium = f.isPremium;
    premiumUntil = f.premiumUntil;
    hasCloudPassword = f.hasCloudPassword;
    cloudPasswordHint = f.cloudPasswordHint;
    readReceipts = f.readReceipts;
    privacy = f.privacy;
    notifySwitches = f.notify;
    birthday = f.birthday;
    isVerified = f.isVerified;
    emojiStatus = f.emojiStatus;
    coverUrl = f.coverUrl;
    coverKind = f.coverKind;
    coins = f.coins;
    frame = f.frame;
    profileFx = f.profileFx;
    coverItem = f.coverItem;
    // The ring is not a field of the profile, so it is handed to the caller, which has to keep it
    // if it is wanted.
    return f.avatarRing;
}

// Puts the fields back to their initial values, with the label at a dash. userId and the cache's
// account key are not touched here; setUserId changes those.
void OwnProfile::reset() {
    idLabel = QStringLiteral("—");
    username.clear();
    handle.reset();
    email.clear();
    displayName.clear();
    lastName.clear();
    phone.clear();
    bio.clear();
    avatarUrl.reset();
    lastseenPrivacy = QStringLiteral("all");
    isAdmin = false;
    isPremium = false;
    premiumUntil.reset();
    hasCloudPassword = false;
    cloudPasswordHint.reset();
    readReceipts = true;
    privacy.clear();
    notifySwitches = defaultNotifySwitches();
    birthday.reset();
    isVerified = false;
    emojiStatus.reset();
    coverUrl.reset();
    coverKind.reset();
    coins = 0;
    frame.reset();
    profileFx.reset();
    coverItem.reset();
}

// Keeps three things in step: the id, its label and the account key of the cache. Assigning userId
// directly would leave the other two on the previous account. Without an id the label is a dash
// and the key is an empty string.
void OwnProfile::setUserId(const std::optional<QString>& id) {
    userId = id;
    idLabel = id.value_or(QStringLiteral("—"));
    Cache::setAccountKey(id.value_or(QString()));
}

// Uses the key names that readProfile reads, so the result can go back through apply. Unset
// optional values are written as null. The avatar ring is left out, so applying a snapshot answers
// no ring. Coins pass through a double, which is exact for whole numbers up to 2^53.
QJsonObject OwnProfile::snapshot() const {
    QJsonObject privacyMap;
    for (auto it = privacy.begin(); it != privacy.end(); ++it)
        privacyMap.insert(it.key(), it.value());
    QJsonObject notifyMap;
    for (auto it = notifySwitches.begin(); it != notifySwitches.end(); ++it)
        notifyMap.insert(it.key(), it.value());
    // A moment in time, so it is converted to UTC and written with the trailing Z; it then means
    // the same instant if the computer's time zone changes.
    const QJsonValue until = premiumUntil ? QJsonValue(premiumUntil->toUTC().toString(Qt::ISODateWithMs))
                                          : QJsonValue(QJsonValue::Null);
    // A calendar date, so it is written without conversion or zone: 1 May 1990 becomes
    // "1990-05-01T00:00:00.000". Going through UTC could shift it to the day before.
    const QJsonValue born = birthday
                                ? QJsonValue(birthday->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
                                : QJsonValue(QJsonValue::Null);
    return QJsonObject{
        {QStringLiteral("id"), orNull(userId)},
        {QStringLiteral("username"), username},
        {QStringLiteral("handle"), orNull(handle)},
        {QStringLiteral("email"), email},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("last_name"), lastName},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("bio"), bio},
        {QStringLiteral("avatar_url"), orNull(avatarUrl)},
        {QStringLiteral("lastseen_privacy"), lastseenPrivacy},
        {QStringLiteral("is_admin"), isAdmin},
        {QStringLiteral("is_premium"), isPremium},
        {QStringLiteral("premium_until"), until},
        {QStringLiteral("has_cloud_password"), hasCloudPassword},
        {QStringLiteral("cloud_password_hint"), orNull(cloudPasswordHint)},
        {QStringLiteral("read_receipts"), readReceipts},
        {QStringLiteral("privacy"), privacyMap},
        {QStringLiteral("notify"), notifyMap},
        {QStringLiteral("birthday"), born},
        {QStringLiteral("is_verified"), isVerified},
        {QStringLiteral("emoji_status"), orNull(emojiStatus)},
        {QStringLiteral("cover_url"), orNull(coverUrl)},
        {QStringLiteral("cover_kind"), orNull(coverKind)},
        {QStringLiteral("coins"), double(coins)},
        {QStringLiteral("frame"), frame ? QJsonValue(*frame) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("profile_fx"), profileFx ? QJsonValue(*profileFx) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("cover_item"), orNull(coverItem)},
    };
}

// Stores under the key of the current userId, so the id must be set before this is called;
// otherwise the text lands under "acc_none_profile".
void OwnProfile::cache() const {
    CacheStore::instance().setText(
        profileKey(userId), QString::fromUtf8(QJsonDocument(snapshot()).toJson(QJsonDocument::Compact)));
}

std::optional<QJsonObject> OwnProfile::cachedRecord(const std::optional<QString>& id) {
    CacheStore& cache = CacheStore::instance();
    std::optional<QString> text = cache.text(profileKey(id));
    // The old key is one for all accounts and is consulted only when the account has no entry of
    // its own.
    if (!text) text = cache.text(kLegacyProfileKey);
    if (!text) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    // Text that is not valid JSON, or is JSON of another shape, counts as nothing cached.
    if (!doc.isObject()) return std::nullopt;
    // The profile kept by an older version may be another account's: never take it for this one.
    if (id && UserRecord(doc.object()).id() != *id) return std::nullopt;
    return doc.object();
}

// Runs the same full reading as apply and discards all but the id, so a record can be checked
// without changing a profile or the cache's account key.
QString OwnProfile::checkedId(const QJsonObject& record) {
    return readProfile(UserRecord(record)).id.value_or(QString());
}

QString OwnProfile::privacyOf(const QString& key) const {
    // Last-seen privacy lives in a field of its own, so a "lastseen" entry in the map is not
    // consulted. Other keys come from the map, and one that is missing there means "all".
    if (key == QLatin1String("lastseen")) return lastseenPrivacy;
    return privacy.value(key, QStringLiteral("all"));
}
