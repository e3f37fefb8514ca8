/*
 * Wraps user and account JSON in readers that check a value's type before giving it out. Both
 * constructors, and AccountEntry::make, pass the object through boundedUser, so over-long names
 * are cut and over-long avatar links become null before m_json is read. The optional readers then
 * answer nothing for an absent or mistyped value, while UserRecord::id throws.
 */
#include "core/user_record.h"
#include "core/errors.h"
#include "core/text_bounds.h"

UserRecord::UserRecord(QJsonObject json)
    : m_json(textbounds::boundedUser(std::move(json))) {}

AccountEntry::AccountEntry(QJsonObject json)
    : m_json(textbounds::boundedUser(std::move(json))) {}

std::optional<QString> UserRecord::text(QLatin1StringView key) const {
    const QJsonValue v = m_json.value(key);
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

// The type alone is checked: an empty id passes and is returned.
QString UserRecord::id() const {
    const QJsonValue v = m_json.value(QLatin1StringView("id"));
    if (!v.isString()) throw FormatError(QStringLiteral("user record without a text id"));
    return v.toString();
}

std::optional<QJsonObject> UserRecord::map(QLatin1StringView key) const {
    const QJsonValue v = m_json.value(key);
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

QJsonObject AccountEntry::make(const QString& id, const QString& token, const std::optional<QString>& refresh,
                               const QString& username, const QString& displayName,
                               const std::optional<QString>& avatarUrl, const QString& email,
                               bool isPremium) {
    // A missing refresh or avatar is stored as null, which optionalText later reads as nothing, so
    // the set of keys is the same for every account made here.
    return textbounds::boundedUser(QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("token"), token},
        {QStringLiteral("refresh"), refresh ? QJsonValue(*refresh) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("username"), username},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("avatar_url"), avatarUrl ? QJsonValue(*avatarUrl) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("email"), email},
        {QStringLiteral("is_premium"), isPremium},
    });
}

std::optional<QString> AccountEntry::optionalText(const char* key) const {
    const QJsonValue v = m_json.value(QLatin1StringView(key));
    if (!v.isString()) return std::nullopt;
    return v.toString();
}
