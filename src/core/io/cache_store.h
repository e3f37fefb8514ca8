// The local cache database: texts by key, one row per key, in SQLite (WAL) in the application's cache
// folder, readable by the owner only. Writes are gathered in memory and committed together, in one
// transaction per event-loop turn, so a save never rewrites more than its own rows.
#pragma once

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

class PrefsStore;
class QSqlError;

class CacheStore : public QObject {
    Q_OBJECT
public:
    // The process-wide store, opened on first use; cache entries an older version kept in the
    // preferences are moved into it then.
    static CacheStore& instance();
    // Flushes and closes the process-wide store; the next instance() opens it again (a restart).
    static void closeInstance();
    static QString defaultFilePath();

    // Keys that belong here rather than in the preferences: "c_…", "cache_…" and the cached own
    // profiles "acc_<id>_profile".
    static bool belongsHere(const QString& key);

    explicit CacheStore(QString filePath, QObject* parent = nullptr);
    ~CacheStore() override;

    QString filePath() const { return m_path; }
    // False when the database could neither be opened nor made again: the cache then stays empty.
    bool isOpen() const { return m_db.isOpen(); }

    std::optional<QString> text(const QString& key);
    void setText(const QString& key, const QString& value);
    void remove(const QString& key);
    // Every entry whose key begins with one of the prefixes.
    void removeWithPrefixes(const QStringList& prefixes);
    // The summed length in UTF-16 code units of the texts whose key begins with one of the prefixes.
    qint64 textLength(const QStringList& prefixes);

    // Commits pending writes now; false when they could not be stored (they are dropped then).
    bool flush();
    // Moves every key that belongs here out of the preferences; they leave the preferences only once
    // the database holds them.
    void adoptFrom(PrefsStore& prefs);

    // Committed transactions and rows written since this store was opened.
    int commits() const { return m_commits; }
    qint64 rowsWritten() const { return m_rowsWritten; }

private:
    void open();
    bool tryOpen();
    void close();
    void recreate();
    void scheduleFlush();
    bool commitPending();
    bool noteFailure(const QSqlError& error);
    bool failOpen(const QSqlError& error);
    bool removedByPendingPrefix(const QString& key) const;

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    // A pending write: the new text, or nothing for a removal.
    QHash<QString, std::optional<QString>> m_pending;
    QStringList m_pendingPrefixRemovals;
    bool m_flushScheduled = false;
    bool m_damaged = false;
    bool m_lockedElsewhere = false;
    int m_commits = 0;
    qint64 m_rowsWritten = 0;
};
