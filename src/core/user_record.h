// Thin readers over the JSON the server sends for a user and the JSON of one saved account.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// A user as the server sends it (GET and PATCH /me, PUT /me/privacy, the user of a sign-in reply).
// Only the id is required; an optional key that is absent, null or of another type reads as absent.
class UserRecord {
public:
    // Its names and texts bounded (core/text_bounds.h).
    explicit UserRecord(QJsonObject json);

    const QJsonObject& json() const { return m_json; }
    bool has(QLatin1StringView key) const { return m_json.contains(key); }
    QJsonValue value(QLatin1StringView key) const { return m_json.value(key); }

    // Nothing when absent, null or of another type.
    std::optional<QString> text(QLatin1StringView key) const;
    // Only the boolean true counts.
    bool flag(QLatin1StringView key) const {
        return m_json.value(key).isBool() && m_json.value(key).toBool();
    }
    // The value when it is a map, else nothing.
    std::optional<QJsonObject> map(QLatin1StringView key) const;

    // FormatError when absent or not a text: a record without its user's id is refused.
    QString id() const;

private:
    QJsonObject m_json;
};

// One saved account: {id, token, refresh, username, display_name, avatar_url, email, is_premium}.
// Read from the protected store, so every reader tolerates a damaged entry.
class AccountEntry {
public:
    // Bounded like a user record: an entry written by an older version may hold a hostile size.
    explicit AccountEntry(QJsonObject json);

    static QJsonObject make(const QString& id, const QString& token, const std::optional<QString>& refresh,
                            const QString& username, const QString& displayName,
                            const std::optional<QString>& avatarUrl, const QString& email, bool isPremium);

    const QJsonObject& json() const { return m_json; }
    QString id() const { return m_json.value(QLatin1StringView("id")).toString(); }
    std::optional<QString> token() const { return optionalText("token"); }
    std::optional<QString> refresh() const { return optionalText("refresh"); }
    QString username() const { return m_json.value(QLatin1StringView("username")).toString(); }
    QString displayName() const { return m_json.value(QLatin1StringView("display_name")).toString(); }
    std::optional<QString> avatarUrl() const { return optionalText("avatar_url"); }
    QString email() const { return m_json.value(QLatin1StringView("email")).toString(); }
    bool isPremium() const { return m_json.value(QLatin1StringView("is_premium")).toBool(false); }

private:
    std::optional<QString> optionalText(const char* key) const;
    QJsonObject m_json;
};
