// The signed-in user's own profile, as the server last reported it, and its copy in the cache.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <optional>

struct OwnProfile {
    std::optional<QString> userId;
    QString idLabel = QStringLiteral("—");
    QString username;
    std::optional<QString> handle;
    QString email;
    QString displayName;
    QString lastName;
    QString phone;
    QString bio;
    std::optional<QString> avatarUrl;
    QString lastseenPrivacy = QStringLiteral("all");
    bool isAdmin = false;
    bool isPremium = false;
    std::optional<QDateTime> premiumUntil;
    bool hasCloudPassword = false;
    std::optional<QString> cloudPasswordHint;
    bool readReceipts = true;
    QMap<QString, QString> privacy;
    // The server's notification switches (the record's "notify" map).
    QMap<QString, bool> notifySwitches = defaultNotifySwitches();
    std::optional<QDateTime> birthday;
    bool isVerified = false;
    std::optional<QString> emojiStatus;
    std::optional<QString> coverUrl;
    std::optional<QString> coverKind;
    qint64 coins = 0;
    std::optional<QJsonObject> frame;
    std::optional<QJsonObject> profileFx;
    std::optional<QString> coverItem;

    static QMap<QString, bool> defaultNotifySwitches();

    // The id of a user record, read in full first: FormatError on a value of the wrong type.
    static QString checkedId(const QJsonObject& record);

    // Copies a user record into the fields and points the cache at the user. FormatError on a value of the
    // wrong type, before anything changed. Answers the avatar ring the record names, if any.
    std::optional<QString> apply(const QJsonObject& record);
    void reset();
    void setUserId(const std::optional<QString>& id);
    QJsonObject snapshot() const;

    QString privacyOf(const QString& key) const;

    // The profile kept in the cache for its user.
    void cache() const;
    // The record cached for `id`: nothing when none is, or when it is another account's.
    static std::optional<QJsonObject> cachedRecord(const std::optional<QString>& id);
};
