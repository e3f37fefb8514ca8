// The local cache database: texts by key, one row per key, in SQLite (WAL) in the application's cache
// folder, readable by the owner only. It also keeps the per-account lists (pins, archive, mutes, hidden
// messages, played voice notes, revealed gifts), one row per entry, so adding an entry writes that row
// alone. Writes are gathered in memory and committed together, in one transaction per event-loop turn,
// so a save never rewrites more than its own rows.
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

    // ---- per-account lists: entries in the order given by `seq`, each with a number (a mute's end) ----
    struct ListEntry {
        QString item;
        qint64 seq = 0;
        qint64 value = 0;
    };
    // The account's lists by name, each in `seq` order (pending writes included).
    QHash<QString, QList<ListEntry>> lists(const QString& account);
    // Adds the entry or replaces its value; an entry already there keeps its place.
    void putListEntry(const QString& account, const QString& list, const ListEntry& entry);
    void removeListEntry(const QString& account, const QString& list, const QString& item);
    // Every entry of the list (with an empty name: of every list of the account).
    void clearList(const QString& account, const QString& list);

    // Commits pending writes now; false when they could not be stored (they are dropped then).
    bool flush();
    // Moves every key that belongs here out of the preferences; they leave the preferences only once
    // the database holds them.
    void adoptFrom(PrefsStore& prefs);

    // Committed transactions and rows written since this store was opened.
    int commits() const { return m_commits; }
    qint64 rowsWritten() const { return m_rowsWritten; }

    // About this many bytes committed start a checkpoint of the write-ahead log, aside: SQLite's own
    // would copy the log into the database inside a commit, on the UI thread.
    static constexpr qint64 kCheckpointBytes = 4 * 1024 * 1024;
    // Checkpoints finished since this store was opened.
    int checkpoints() const { return m_checkpoints; }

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
    bool commitListOps(qint64& rows);
    void checkpointWhenDue();

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    // A pending write: the new text, or nothing for a removal.
    QHash<QString, std::optional<QString>> m_pending;
    QStringList m_pendingPrefixRemovals;
    // List writes in the order they were made: a put, a removal (no entry) or a clear (no item).
    struct ListOp {
        QString account;
        QString list;
        std::optional<QString> item;
        std::optional<ListEntry> entry;
    };
    QList<ListOp> m_pendingListOps;
    bool m_flushScheduled = false;
    bool m_damaged = false;
    bool m_lockedElsewhere = false;
    int m_commits = 0;
    qint64 m_rowsWritten = 0;
    qint64 m_bytesSinceCheckpoint = 0;
    bool m_checkpointing = false;
    int m_checkpoints = 0;
};
