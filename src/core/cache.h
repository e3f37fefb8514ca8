// The last chat list and the last messages of each chat, per account, kept in the local cache database
// so that the chat list and a conversation can show something at once and while offline.
#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QString>
#include <optional>

class Cache {
public:
    Cache() = delete;

    // A chat keeps at most this many messages on the machine.
    static constexpr int kMaxMessages = 100;
    // A stored text longer than this is neither written nor parsed (parsing it would stall the UI).
    static constexpr qsizetype kMaxTextLength = 16 * 1024 * 1024;

    // The id of the account whose records are read and written; empty until a user is known.
    // The session sets it to the account in force, and to the target account of a switch.
    static QString accountKey();
    static void setAccountKey(const QString& accountId);

    // "c_<account>_<name>"
    static QString key(const QString& name);
    static QString chatsKey();
    static QString messagesKey(const QString& chatId);

    // None of these raises: a failure stores nothing, and a load answers nothing.
    static QCoro::Task<> saveChats(QJsonArray chats);
    static QCoro::Task<std::optional<QJsonArray>> loadChats();
    static QCoro::Task<> saveMessages(QString chatId, QJsonArray messages);
    static QCoro::Task<std::optional<QJsonArray>> loadMessages(QString chatId);

    // The cached texts' length in UTF-16 code units (every "c_" and "cache_" key holding a text).
    static QCoro::Task<qint64> sizeBytes();
    // Removes every "c_" and "cache_" key, of every account.
    static QCoro::Task<> clearAll();

    static bool isCacheKey(const QString& key);
};
