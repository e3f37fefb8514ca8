// The test server's in-memory world: people, chats with their messages, stories, gifts, shop items.
// Records are kept in the shape the server sends them.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

struct DemoData {
    QMap<QString, QJsonObject> users;    // id -> user record
    QHash<QString, QString> passwords;   // user id -> password
    QMap<QString, QJsonObject> chats;    // id -> chat record (members under "member_ids")
    QMap<QString, QJsonArray> messages;  // chat id -> messages, oldest first
    QList<QJsonObject> stories;
    QList<QJsonObject> giftCatalogue;
    QList<QJsonObject> shopItems;

    QHash<QString, QString> accessTokens;  // token -> user id
    QHash<QString, QString> refreshTokens; // token -> user id
    int nextId = 1000;

    // A fresh id with a readable prefix ("u", "c", "m", ...).
    QString newId(const QString& prefix) { return prefix + QString::number(nextId++); }

    // The user whose e-mail, user name or handle matches (case-insensitive), or an empty text.
    QString findLogin(const QString& login) const;

    // A new token pair for the user, remembered as valid.
    QPair<QString, QString> issueTokens(const QString& userId);

    // Russian demo content: people, an administrator, private chats, a group, a channel, a bot,
    // stories, gifts and shop items.
    static DemoData demo();
    // Just two people who can sign in (alice / bob, password "password1"); nothing else.
    static DemoData minimal();
};
