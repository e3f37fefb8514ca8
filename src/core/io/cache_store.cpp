/*
 * Keeps cached texts and per-account lists in one SQLite file that may be thrown away at any time.
 * Writes queue up in memory and are committed together in one transaction, by a zero timer or by
 * flush(). text() looks at the queue before the file, while textLength() and lists() flush first
 * and then ask the file. An error that shows damage sets m_damaged, and the running operation then
 * ends by deleting the file and making it anew. The write-ahead log is copied back over a second
 * connection once enough text has been committed.
 */
#include "core/io/cache_store.h"
#include "core/async.h"
#include "core/io/prefs_store.h"
#include "core/process_wide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>

namespace {

constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

CacheStore* g_instance = nullptr;

// Qt registers connections by name for the whole process, and adding one under a name in use
// replaces the earlier one. The counter has no lock; checkpointWhenDue takes its name before the
// work goes aside.
QString nextConnectionName() {
    static int counter = 0;
    return QStringLiteral("quorvane_cache_%1").arg(++counter);
}

// "key begins with one of the prefixes" as SQL; the prefixes are bound, never spliced in.
QString prefixCondition(const QStringList& prefixes) {
    // Each prefix needs two bound values, so two prefixes give two terms and four placeholders,
    // filled in the same order by bindPrefixes. Unlike LIKE, substr takes the underscore in "c_"
    // literally. An empty list gives an empty condition, which is not valid after WHERE, so
    // callers test for that first.
    QStringList terms;
    for (qsizetype i = 0; i < prefixes.size(); ++i)
        terms << QStringLiteral("substr(key, 1, length(?)) = ?");
    return terms.join(QStringLiteral(" OR "));
}

void bindPrefixes(QSqlQuery& query, const QStringList& prefixes) {
    for (const QString& prefix : prefixes) {
        query.addBindValue(prefix);
        query.addBindValue(prefix);
    }
}

// Judges queued keys as prefixCondition judges stored ones: case-sensitive, with an empty prefix
// matching every key. The two must keep agreeing.
bool startsWithAny(const QString& key, const QStringList& prefixes) {
    for (const QString& prefix : prefixes) {
        if (key.startsWith(prefix)) return true;
    }
    return false;
}

// Pure: copies the write-ahead log into the database over a connection of its own, made and dropped on
// the calling thread. Passive: it never waits for, nor holds up, the UI thread's writes.
bool checkpointDatabase(const QString& path, const QString& connection) {
    // True means that the statement ran; a passive checkpoint may still leave part of the log for
    // a later one.
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            done = query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        }
        db.close();
    }
    // The block above has ended, so the query and the handle are gone; Qt requires that before a
    // connection is removed.
    QSqlDatabase::removeDatabase(connection);
    return done;
}

// The side files belong to the database they were written for and must not outlive it. Connections
// of this process have to be closed first.
void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace

// ---------------------------------------------------------------- the process-wide store

QString CacheStore::defaultFilePath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.cache/Quorvane");
    return dir + QStringLiteral("/cache.sqlite");
}

CacheStore& CacheStore::instance() {
    // There is no lock here, so the first use must not happen on two threads at once.
    if (!g_instance) {
        g_instance = new CacheStore(defaultFilePath());
        // Pending writes must reach the disk before the process ends.
        if (auto* app = QCoreApplication::instance()) {
            CacheStore* store = g_instance;
            // The store is also the context object, so the connection ends with it and the lambda
            // cannot reach a deleted store.
            QObject::connect(app, &QCoreApplication::aboutToQuit, store, [store] { store->flush(); });
        }
        g_instance->adoptFrom(PrefsStore::instance());
        // The static makes the registration happen once, even when closeInstance() is followed by
        // another instance().
        static const bool endsWithProcess = (processwide::atEnd([] { closeInstance(); }), true);
        Q_UNUSED(endsWithProcess);
    }
    return *g_instance;
}

// The destructor flushes, so queued writes are still stored here. A later instance() makes a new
// store.
void CacheStore::closeInstance() {
    delete g_instance;
    g_instance = nullptr;
}

// "acc_7_profile" belongs here, "acc_7_token" does not. adoptFrom deletes from the preferences
// what this accepts, so a wider rule moves more keys out of them.
bool CacheStore::belongsHere(const QString& key) {
    if (key.startsWith(QLatin1String("c_")) || key.startsWith(QLatin1String("cache_"))) return true;
    return key.startsWith(QLatin1String("acc_")) && key.endsWith(QLatin1String("_profile"));
}

// ---------------------------------------------------------------- opening

CacheStore::CacheStore(QString filePath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(filePath)) {
    open();
}

CacheStore::~CacheStore() {
    // Flushing needs the open connection, so it comes before close().
    flush();
    close();
}

void CacheStore::open() {
    // Without the driver the file cannot be judged: leave it for a run that has one.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) return;
    if (tryOpen()) return;
    // A failed attempt can leave its connection registered, and it has to be gone before the files
    // are removed.
    close();
    // Another running copy holds it: this run goes without a cache rather than pull the file from under it.
    if (m_lockedElsewhere) return;
    // Damaged or unreadable: the cache is only a copy of the server's data, so start it afresh.
    removeDatabaseFiles(m_path);
    if (!tryOpen()) close();
}

// Returns false in each case, so tryOpen can return the call itself. The low byte holds SQLite's
// primary code: 261, busy during recovery, & 0xff gives 5. What is set here decides in open()
// whether the file may be deleted.
bool CacheStore::failOpen(const QSqlError& error) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    m_lockedElsewhere = code == kSqliteBusy || code == kSqliteLocked;
    return false;
}

bool CacheStore::tryOpen() {
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile()) return false;
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Created owner-only before SQLite opens it; its journal files take the same permissions.
    QFile file(m_path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner)) return false;
        file.close();
    }
    // Also narrows a file that already existed with wider permissions.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    m_connection = nextConnectionName();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    // Another process holding the lock must not stall the window for seconds.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!m_db.open()) return failOpen(m_db.lastError());

    QSqlQuery query(m_db);
    // SQLite opens lazily, so a locked or damaged file often shows only when statements run; each
    // one is therefore checked like the opening itself. The synchronous and checkpoint settings
    // last only as long as the connection and are set at each opening.
    for (const char* statement :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL",
          // The log is copied into the database aside (checkpointWhenDue), never inside a commit.
          "PRAGMA wal_autocheckpoint=0",
          "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, "
          "units INTEGER NOT NULL)",
          // Reading the table proves the schema pages are sound.
          "CREATE TABLE IF NOT EXISTS list_entries (account TEXT NOT NULL, list TEXT NOT NULL, "
          "item TEXT NOT NULL, seq INTEGER NOT NULL, value INTEGER NOT NULL, "
          "PRIMARY KEY (account, list, item)) WITHOUT ROWID",
          "SELECT key FROM entries LIMIT 1", "SELECT item FROM list_entries LIMIT 1"}) {
        if (!query.exec(QString::fromLatin1(statement))) return failOpen(query.lastError());
    }
    return true;
}

void CacheStore::close() {
    // An empty name marks a store that is already closed, which makes a second call harmless.
    if (m_connection.isEmpty()) return;
    m_db.close();
    // Drops the store's own handle, since removeDatabase must not find the connection still in
    // use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

// Callers must have let go of their QSqlQuery objects, which is why the reading methods keep them
// in an inner block. Whatever is still queued is dropped together with the file.
void CacheStore::recreate() {
    m_damaged = false;
    m_pending.clear();
    m_pendingPrefixRemovals.clear();
    m_pendingListOps.clear();
    close();
    removeDatabaseFiles(m_path);
    if (!tryOpen()) close();
}

// True when the error means the file is damaged; the store is then made afresh after the operation.
bool CacheStore::noteFailure(const QSqlError& error) {
    // A query that merely found no row carries no native code, which converts to 0 and does not
    // count as damage. Once set, m_damaged stays set until recreate(), whatever errors follow.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    if (code == kSqliteCorrupt || code == kSqliteNotADatabase) m_damaged = true;
    return m_damaged;
}

// ---------------------------------------------------------------- reading

bool CacheStore::removedByPendingPrefix(const QString& key) const {
    return startsWithAny(key, m_pendingPrefixRemovals);
}

std::optional<QString> CacheStore::text(const QString& key) {
    // The queue comes first because an entry in it is newer than any queued prefix removal. A
    // queued removal is held as nullopt, so it hides the stored row as well.
    auto pending = m_pending.constFind(key);
    if (pending != m_pending.constEnd()) return *pending;
    if (removedByPendingPrefix(key) || !isOpen()) return std::nullopt;

    std::optional<QString> result;
    {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("SELECT value FROM entries WHERE key = ?"));
        query.addBindValue(key);
        if (query.exec() && query.next())
            result = query.value(0).toString();
        else
            noteFailure(query.lastError());
    }
    if (m_damaged) {
        recreate();
        return std::nullopt;
    }
    return result;
}

// Counts UTF-16 units, not bytes: a Cyrillic word of six letters adds 6, an emoji outside the
// basic plane 2. A key that matches two prefixes is counted once.
qint64 CacheStore::textLength(const QStringList& prefixes) {
    flush();
    if (!isOpen() || prefixes.isEmpty()) return 0;
    qint64 total = 0;
    {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("SELECT coalesce(sum(units), 0) FROM entries WHERE ") +
                      prefixCondition(prefixes));
        bindPrefixes(query, prefixes);
        if (query.exec() && query.next())
            total = query.value(0).toLongLong();
        else
            noteFailure(query.lastError());
    }
    if (m_damaged) {
        recreate();
        return 0;
    }
    return total;
}

// ---------------------------------------------------------------- writing

void CacheStore::setText(const QString& key, const QString& value) {
    m_pending.insert(key, value);
    scheduleFlush();
}

void CacheStore::remove(const QString& key) {
    // The empty value is a mark for deletion. Taking the key out of the queue instead would let
    // the stored row show through again.
    m_pending.insert(key, std::nullopt);
    scheduleFlush();
}

void CacheStore::removeWithPrefixes(const QStringList& prefixes) {
    // Earlier writes of this turn under these prefixes are void; later ones are applied after the removal.
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = startsWithAny(it.key(), prefixes) ? m_pending.erase(it) : std::next(it);
    m_pendingPrefixRemovals << prefixes;
    scheduleFlush();
}

void CacheStore::scheduleFlush() {
    if (m_flushScheduled) return;
    // Lets one timer serve all writes until it fires. If flush() is called directly before that,
    // the timer finds empty queues and does nothing.
    m_flushScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_flushScheduled = false;
        flush();
    });
}

bool CacheStore::flush() {
    if (m_pending.isEmpty() && m_pendingPrefixRemovals.isEmpty() && m_pendingListOps.isEmpty()) return true;
    const bool stored = isOpen() && commitPending();
    // The queues are emptied even when the commit failed: the writes are not tried again, and the
    // cache simply lacks them.
    m_pending.clear();
    m_pendingPrefixRemovals.clear();
    m_pendingListOps.clear();
    if (m_damaged) recreate();
    return stored;
}

bool CacheStore::commitPending() {
    if (!m_db.transaction()) {
        noteFailure(m_db.lastError());
        return false;
    }
    qint64 rows = 0;
    bool ok = true;
    {
        QSqlQuery query(m_db);
        // Prefix removals go first because removeWithPrefixes has already taken older matching
        // writes out of m_pending; a matching key still in it was written later and must survive.
        if (!m_pendingPrefixRemovals.isEmpty()) {
            query.prepare(QStringLiteral("DELETE FROM entries WHERE ") +
                          prefixCondition(m_pendingPrefixRemovals));
            bindPrefixes(query, m_pendingPrefixRemovals);
            ok = query.exec();
            // The driver answers -1 when it does not know the count, which must not lower the sum.
            rows += std::max(0, query.numRowsAffected());
        }
        QSqlQuery upsert(m_db);
        QSqlQuery erase(m_db);
        ok = ok &&
             upsert.prepare(
                 QStringLiteral("INSERT OR REPLACE INTO entries (key, value, units) VALUES (?, ?, ?)")) &&
             erase.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?"));
        for (auto it = m_pending.constBegin(); ok && it != m_pending.constEnd(); ++it) {
            if (it.value()) {
                upsert.addBindValue(it.key());
                upsert.addBindValue(*it.value());
                // The length is stored beside the text so that textLength can add up numbers
                // without loading the values.
                upsert.addBindValue(qint64(it.value()->size()));
                ok = upsert.exec();
                rows += 1;
                // Estimates the log's growth at two bytes per UTF-16 unit, so 1000 units add 2000.
                // Keys, list rows and deletions are not counted.
                m_bytesSinceCheckpoint += it.value()->size() * qint64(sizeof(QChar));
            } else {
                erase.addBindValue(it.key());
                ok = erase.exec();
                rows += std::max(0, erase.numRowsAffected());
            }
        }
        if (!ok) {
            // Which of the three failed is not known here, so each is asked; one without an error
            // changes nothing.
            noteFailure(query.lastError());
            noteFailure(upsert.lastError());
            noteFailure(erase.lastError());
        }
    }
    // List changes share the transaction, so the texts and list entries of one flush are stored
    // together or not at all.
    ok = ok && commitListOps(rows);
    if (!ok || !m_db.commit()) {
        noteFailure(m_db.lastError());
        m_db.rollback();
        return false;
    }
    ++m_commits;
    m_rowsWritten += rows;
    checkpointWhenDue();
    return true;
}

void CacheStore::checkpointWhenDue() {
    // Only one checkpoint runs at a time. Text committed meanwhile keeps adding to the count, so
    // the first commit after it ends can start the next.
    if (m_checkpointing || m_bytesSinceCheckpoint < kCheckpointBytes) return;
    m_checkpointing = true;
    m_bytesSinceCheckpoint = 0;
    // The store may be deleted while the copying runs. The work holds its own path and connection
    // name, and `self` turns null, so nothing touches the dead object afterwards.
    QPointer<CacheStore> self(this);
    auto checkpoint = [path = m_path, connection = nextConnectionName()] {
        return checkpointDatabase(path, connection);
    };
    fireAndForget([self, checkpoint]() -> QCoro::Task<> {
        const bool done = co_await runAside(checkpoint);
        if (!self) co_return;
        self->m_checkpointing = false;
        if (done) ++self->m_checkpoints;
    });
}

// Inside the open transaction; adds the rows it touched to `rows`.
bool CacheStore::commitListOps(qint64& rows) {
    if (m_pendingListOps.isEmpty()) return true;
    QSqlQuery put(m_db);
    QSqlQuery erase(m_db);
    QSqlQuery clear(m_db);
    QSqlQuery clearAccount(m_db);
    // On a conflict only the value changes: an item stored with seq 1 and put again with seq 9
    // keeps seq 1, and so its place in the list.
    bool ok = put.prepare(QStringLiteral(
                  "INSERT INTO list_entries (account, list, item, seq, value) VALUES (?, ?, ?, ?, ?) "
                  "ON CONFLICT (account, list, item) DO UPDATE SET value = excluded.value")) &&
              erase.prepare(
                  QStringLiteral("DELETE FROM list_entries WHERE account = ? AND list = ? AND item = ?")) &&
              clear.prepare(QStringLiteral("DELETE FROM list_entries WHERE account = ? AND list = ?")) &&
              clearAccount.prepare(QStringLiteral("DELETE FROM list_entries WHERE account = ?"));
    // Replayed in the order queued, so a clear followed by a put leaves the new entry. What an
    // operation carries picks its statement: an entry stores, an item alone deletes that row, a
    // list name alone clears the list, and the account alone clears all its lists.
    for (const ListOp& op : std::as_const(m_pendingListOps)) {
        if (!ok) break;
        QSqlQuery* query = nullptr;
        if (op.entry) {
            query = &put;
            put.addBindValue(op.account);
            put.addBindValue(op.list);
            put.addBindValue(op.entry->item);
            put.addBindValue(op.entry->seq);
            put.addBindValue(op.entry->value);
        } else if (op.item) {
            query = &erase;
            erase.addBindValue(op.account);
            erase.addBindValue(op.list);
            erase.addBindValue(*op.item);
        } else if (!op.list.isEmpty()) {
            query = &clear;
            clear.addBindValue(op.account);
            clear.addBindValue(op.list);
        } else {
            query = &clearAccount;
            clearAccount.addBindValue(op.account);
        }
        ok = query->exec();
        if (!ok) noteFailure(query->lastError());
        rows += std::max(0, query->numRowsAffected());
    }
    return ok;
}

// ---------------------------------------------------------------- per-account lists

QHash<QString, QList<CacheStore::ListEntry>> CacheStore::lists(const QString& account) {
    flush();
    QHash<QString, QList<ListEntry>> result;
    if (!isOpen()) return result;
    {
        QSqlQuery query(m_db);
        // The order by seq lets append build each list in its final order. A list without rows is
        // missing from the result, not present and empty.
        query.prepare(QStringLiteral(
            "SELECT list, item, seq, value FROM list_entries WHERE account = ? ORDER BY list, seq"));
        query.addBindValue(account);
        if (query.exec()) {
            while (query.next())
                result[query.value(0).toString()].append(
                    {query.value(1).toString(), query.value(2).toLongLong(), query.value(3).toLongLong()});
        } else {
            noteFailure(query.lastError());
        }
    }
    if (m_damaged) {
        recreate();
        return {};
    }
    return result;
}

void CacheStore::putListEntry(const QString& account, const QString& list, const ListEntry& entry) {
    m_pendingListOps.append({account, list, entry.item, entry});
    scheduleFlush();
}

void CacheStore::removeListEntry(const QString& account, const QString& list, const QString& item) {
    m_pendingListOps.append({account, list, item, std::nullopt});
    scheduleFlush();
}

// An empty list name reaches the account-wide branch of commitListOps and clears every list of the
// account.
void CacheStore::clearList(const QString& account, const QString& list) {
    m_pendingListOps.append({account, list, std::nullopt, std::nullopt});
    scheduleFlush();
}

// ---------------------------------------------------------------- entries of older versions

void CacheStore::adoptFrom(PrefsStore& prefs) {
    QStringList moved;
    for (const QString& key : prefs.keys()) {
        if (!belongsHere(key)) continue;
        // Only texts were ever cache values; anything else there is unreadable and simply dropped.
        if (const std::optional<QString> value = prefs.getText(key)) setText(key, *value);
        moved << key;
    }
    // The old entries are deleted only after their copies are committed. If that fails they stay
    // in the preferences, and the next call of adoptFrom finds them again.
    if (moved.isEmpty() || !flush()) return;
    for (const QString& key : std::as_const(moved))
        prefs.remove(key);
    prefs.flush();
}
