/*
 * Keeps chat and message lists as compact JSON text in CacheStore, under keys that carry the
 * account in force. A save bounds the records, serialises them and writes the text; a load checks
 * the text's length and shape, then keeps only the objects in it. The account key is state shared
 * by the whole process, so it must be set before a save or load for that account. Nothing here
 * awaits, so a call does its database work before it returns to the caller.
 */
#include "core/cache.h"
#include "core/errors.h"
#include "core/io/cache_store.h"
#include "core/text_bounds.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString& currentAccount() {
    static QString account;
    return account;
}

// Only records are kept: anything else in a stored list is left out; at most the last `limit`.
QJsonArray lastRecords(const QJsonArray& list, qsizetype limit) {
    QJsonArray records;
    // The window is cut before non-objects are dropped: 120 items with a limit of 100 start at
    // index 20, and a stray item among the last 100 leaves 99 records. A negative limit takes the
    // whole list.
    const qsizetype start = limit < 0 ? 0 : std::max<qsizetype>(0, list.size() - limit);
    for (qsizetype i = start; i < list.size(); ++i) {
        const QJsonValue item = list.at(i);
        if (item.isObject()) records.append(item);
    }
    return records;
}

// Kept with their texts bounded as they are read, so that a hostile size is not written to disk.
QJsonArray boundedRecords(const QJsonArray& list, QJsonObject (*bound)(QJsonObject)) {
    QJsonArray records;
    for (const QJsonValue& item : list)
        records.append(item.isObject() ? QJsonValue(bound(item.toObject())) : item);
    return records;
}

QJsonObject boundedMessage(QJsonObject message) {
    return textbounds::boundedMessage(std::move(message));
}

void storeList(const QString& key, const QJsonArray& list) {
    // An empty list becomes "[]", which is stored and later loads as an empty list, not as a
    // missing one.
    const QString text = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    CacheStore& cache = CacheStore::instance();
    if (text.isEmpty() || text.size() > Cache::kMaxTextLength) {
        // A stale entry would be worse than none.
        cache.remove(key);
        return;
    }
    cache.setText(key, text);
}

// isCacheKey spells out the same two prefixes; change them together, or sizeBytes and clearAll
// would cover other keys than it recognises.
const QStringList& cachePrefixes() {
    static const QStringList prefixes{QStringLiteral("c_"), QStringLiteral("cache_")};
    return prefixes;
}

std::optional<QJsonArray> read(const QString& key, qsizetype limit) {
    const std::optional<QString> text = CacheStore::instance().text(key);
    if (!text || text->isEmpty() || text->size() > Cache::kMaxTextLength) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    return lastRecords(doc.array(), limit);
}

} // namespace

QString Cache::accountKey() {
    return currentAccount();
}

void Cache::setAccountKey(const QString& accountId) {
    currentAccount() = accountId;
}

// Account "7" and name "chats" give "c_7_chats"; while no account is set the middle part is empty,
// "c__chats".
QString Cache::key(const QString& name) {
    return QStringLiteral("c_") + currentAccount() + QLatin1Char('_') + name;
}

QString Cache::chatsKey() {
    return key(QStringLiteral("chats"));
}

QString Cache::messagesKey(const QString& chatId) {
    return key(QStringLiteral("msg_") + chatId);
}

bool Cache::isCacheKey(const QString& key) {
    return key.startsWith(QLatin1String("c_")) || key.startsWith(QLatin1String("cache_"));
}

QCoro::Task<> Cache::saveChats(QJsonArray chats) {
    try {
        storeList(chatsKey(), boundedRecords(chats, textbounds::boundedChat));
    } catch (const QuorvaneError&) {
    }
    co_return;
}

QCoro::Task<std::optional<QJsonArray>> Cache::loadChats() {
    try {
        co_return read(chatsKey(), -1);
    } catch (const QuorvaneError&) {
    }
    co_return std::nullopt;
}

QCoro::Task<> Cache::saveMessages(QString chatId, QJsonArray messages) {
    try {
        // Cut first and bounded second, so that at most kMaxMessages records are worked through
        // however long the list is.
        storeList(messagesKey(chatId), boundedRecords(lastRecords(messages, kMaxMessages), boundedMessage));
    } catch (const QuorvaneError&) {
    }
    co_return;
}

QCoro::Task<std::optional<QJsonArray>> Cache::loadMessages(QString chatId) {
    try {
        co_return read(messagesKey(chatId), kMaxMessages);
    } catch (const QuorvaneError&) {
    }
    co_return std::nullopt;
}

QCoro::Task<qint64> Cache::sizeBytes() {
    qint64 total = 0;
    try {
        total = CacheStore::instance().textLength(cachePrefixes());
    } catch (const QuorvaneError&) {
        total = 0;
    }
    co_return total;
}

QCoro::Task<> Cache::clearAll() {
    try {
        CacheStore& cache = CacheStore::instance();
        cache.removeWithPrefixes(cachePrefixes());
        // Gone from the disk by the time the caller hears back.
        cache.flush();
    } catch (const QuorvaneError&) {
    }
    co_return;
}
