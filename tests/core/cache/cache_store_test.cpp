/*
 * Exercises the SQLite-backed cache through both its own interface and the Cache functions above
 * it, looking at memory, at commit and row counters, and at the files on disk. Writes are visible
 * to readers at once and reach the file when the event loop's turn ends, so tests call nextTurn or
 * flush before they inspect the disk. A restart or closeInstance makes the next access open the
 * file again, which is how persistence, takeover of old preferences and recovery from damage are
 * tested. The stores, the account key and the realtime channel are shared by the whole process, so
 * init resets them before each test.
 */
#include "core/api.h"
#include "core/app_state.h"
#include "core/cache.h"
#include "core/io/cache_store.h"
#include "core/io/prefs_store.h"
#include "core/realtime.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <sys/stat.h>

using testsupport::await;

namespace {

// Tests that restart call this again afterwards instead of going on with the reference they took
// before.
CacheStore& store() {
    return CacheStore::instance();
}

QString dbPath() {
    return CacheStore::defaultFilePath();
}

void removeDatabase() {
    // Closed first so that no open connection still holds the files. The log and shared-memory
    // files must go as well: a leftover -wal can hold committed rows that are not in the main file
    // yet.
    CacheStore::closeInstance();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(dbPath() + QLatin1String(suffix));
}

// Lets the event loop finish its turn, so the stores commit what the turn wrote.
void nextTurn() {
    testsupport::settle();
}

// Ids are the tag plus an index, so messages(2, "n") gives n0 and n1, which can be told apart from
// the m0 and m1 of the default tag. The text is Cyrillic to take non-ASCII characters through the
// whole round trip.
QJsonArray messages(int count, const QString& tag = QStringLiteral("m")) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", QString(tag + QString::number(i))},
                                {"text", QStringLiteral("Привет %1").arg(i)}});
    return list;
}

QJsonArray storeChats(const QStringList& ids) {
    QJsonArray list;
    for (const QString& id : ids)
        list.append(QJsonObject{{"id", id}, {"title", QStringLiteral("Чат")}});
    return list;
}

// The same compact form the cache stores, so its raw text can be compared with the result
// directly.
QString compact(const QJsonArray& list) {
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// A missing list and a stored empty one both come out as no ids. Tests that must tell them apart
// check the optional itself.
QStringList storeIdsOf(const std::optional<QJsonArray>& list) {
    QStringList ids;
    for (const QJsonValue& item : list.value_or(QJsonArray()))
        ids << item.toObject().value("id").toString();
    return ids;
}

// What a write would change: the file's identity (a replaced file is a new one), its time and its bytes.
QByteArray fingerprint(const QString& path) {
    struct stat info {};
    // A missing file gets a fixed value of its own, so two looks at a file that stays absent
    // compare equal, and its appearing counts as a change.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return "absent";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "unreadable";
    return QByteArray::number(quint64(info.st_ino)) + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) +
           '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec)) + ':' +
           QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
}

// Both files are needed: with a write-ahead log a commit goes to the -wal file first and leaves
// the main file as it was until a checkpoint.
QByteArray databaseFingerprint() {
    return fingerprint(dbPath()) + '|' + fingerprint(dbPath() + "-wal");
}

// Keeps only the permission bits, so 0600 means read and write for the owner and nothing for
// others. A missing file gives -1, which equals no real mode and so fails a comparison.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 0777);
}

// The keys of the preferences document as it lies on the disk.
QStringList prefsFileKeys() {
    QFile file(PrefsStore::instance().filePath());
    // An unreadable file looks like one without keys, so callers that expect the absence of cache
    // keys also check that some known key is present.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().keys();
}

// Uses the store's own rule for which keys are cache entries, so the tests cannot drift away from
// it.
QStringList cacheKeysIn(const QStringList& keys) {
    QStringList found;
    for (const QString& key : keys) {
        if (CacheStore::belongsHere(key)) found << key;
    }
    return found;
}

// Rows another connection sees in the database file: what has been committed.
int committedRows() {
    // Stays -1 when the file cannot be opened or has no entries table; 0 means the table is there
    // and nothing has been committed to it.
    int count = -1;
    {
        // The connection and its query live in this inner block because Qt wants every handle to a
        // named connection gone before removeDatabase is called with that name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
        db.setDatabaseName(dbPath());
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM entries")) && query.next())
                count = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return count;
}

// Starting a server yields an address with a real port; the server is destroyed on return, so
// nothing listens there any more and requests to it fail.
QString deadServerUrl() {
    TestServer gone;
    gone.start();
    return gone.baseUrlText();
}

} // namespace

// The cache database: where it keeps what, how it writes, and what it does with damaged or old data.
class CacheStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

    void signedInAsAlice() {
        server = testsupport::startDemoServer();
        // The preferences are loaded before signing in, and the sign-in leaves alice's profile in
        // the cache as acc_u1_profile.
        await(AppState::instance().loadPrefs());
        testsupport::signIn(QStringLiteral("alice"));
        // Let the sign-in's own follow-ups (channel, keys) settle first.
        if (Realtime::instance().wanted()) QTRY_VERIFY(Realtime::instance().connected());
        QVERIFY(testsupport::networkQuiet());
    }

private Q_SLOTS:
    void init() {
        testsupport::resetStores();
        Api::resetForTests();
        Realtime::instance().disconnect();
        AppState::resetForTests();
        // Set last, after the resets, so that each test begins with u1 as the account whose keys
        // are read and written.
        Cache::setAccountKey(QStringLiteral("u1"));
    }
    void cleanup() {
        Realtime::instance().disconnect();
        server.reset();
        QDir(dbPath()).removeRecursively(); // left by the unopenable case
    }

    void entriesSurviveARestart() {
        await(Cache::saveChats(storeChats({"a", "b"})));
        await(Cache::saveMessages(QStringLiteral("c1"), messages(3)));
        Cache::setAccountKey(QStringLiteral("u2"));
        await(Cache::saveChats(storeChats({"z"})));
        // Written in this very turn: closing at quit must not lose it.
        store().setText(QStringLiteral("acc_u2_profile"), QStringLiteral("{\"id\":\"u2\"}"));

        testsupport::restartApp();
        // After the restart no account is chosen, so the lists on disk stay out of reach until the
        // key is set again.
        QCOMPARE(storeIdsOf(await(Cache::loadChats())), QStringList());
        Cache::setAccountKey(QStringLiteral("u2"));
        QCOMPARE(storeIdsOf(await(Cache::loadChats())), QStringList{"z"});
        // Read by its full key, so it does not depend on the account chosen.
        QCOMPARE(store().text(QStringLiteral("acc_u2_profile")), QStringLiteral("{\"id\":\"u2\"}"));
        Cache::setAccountKey(QStringLiteral("u1"));
        QCOMPARE(storeIdsOf(await(Cache::loadChats())), (QStringList{"a", "b"}));
        QCOMPARE(storeIdsOf(await(Cache::loadMessages(QStringLiteral("c1")))),
                 (QStringList{"m0", "m1", "m2"}));
    }

    void writesOfOneTurnAreOneTransaction() {
        CacheStore& cache = store();
        // Anything still pending from the setup is committed first, so the counters taken next
        // start from a quiet store.
        nextTurn();
        const int commits = cache.commits();
        const qint64 rows = cache.rowsWritten();

        // Called without waiting, as screens do; all within one turn of the event loop.
        auto savingChats = Cache::saveChats(storeChats({"c1", "c2", "c3"}));
        auto savingFirst = Cache::saveMessages(QStringLiteral("c1"), messages(5));
        auto savingSecond = Cache::saveMessages(QStringLiteral("c2"), messages(5));
        // Replaces the five pending messages of c1 with n0 and n1 before they reach the disk, so
        // c1 costs one written row and not two.
        auto savingAgain = Cache::saveMessages(QStringLiteral("c1"), messages(2, QStringLiteral("n")));
        cache.remove(QStringLiteral("c_u1_msg_c3"));
        // Readers see the turn's writes at once; the disk sees them only at the end of the turn.
        QCOMPARE(cache.text(Cache::messagesKey(QStringLiteral("c1"))),
                 compact(messages(2, QStringLiteral("n"))));
        QCOMPARE(cache.commits(), commits);
        // Zero, not -1: the table already exists for the second connection, but none of this
        // turn's rows is in it.
        QCOMPARE(committedRows(), 0);

        QTRY_COMPARE(cache.commits(), commits + 1);
        QCOMPARE(cache.rowsWritten() - rows, qint64(3)); // c1 once, c2, the list; removing c3 found nothing
        // The rows are the chat list, c1 and c2.
        QCOMPARE(committedRows(), 3);

        auto savingLater = Cache::saveMessages(QStringLiteral("c2"), messages(1));
        QTRY_COMPARE(cache.commits(), commits + 2);
        // Overwriting c2 in a later turn is a new commit with one more row: 3 before, 4 now.
        QCOMPARE(cache.rowsWritten() - rows, qint64(4));
    }

    void aLargeLogIsCopiedIntoTheDatabaseAside() {
        CacheStore& cache = store();
        nextTurn();
        const QString big(300 * 1024, QChar(u'ж'));
        // Each of these Cyrillic letters takes two bytes in UTF-8, so one text weighs 307,200 × 2
        // = 614,400 bytes. The division rounds down and the added one carries the total past the
        // threshold: a limit of 2,000,000 would give 3 + 1 = 4 texts, 2,457,600 bytes.
        const int parts = int(CacheStore::kCheckpointBytes / (big.size() * 2)) + 1;
        for (int i = 0; i < parts; ++i)
            cache.setText(QStringLiteral("c_u1_big_%1").arg(i), big);
        QVERIFY(cache.flush());
        // The flush commits but does not copy the log itself; that follows once the event loop
        // runs, which is why the next line waits for it.
        QCOMPARE(cache.checkpoints(), 0);
        QTRY_COMPARE(cache.checkpoints(), 1);
        // The database file holds the texts now, not only the log.
        QVERIFY(QFileInfo(dbPath()).size() >= qint64(parts) * big.size() * 2);
        // A small write after the copy must not set off another one, since the log is counted anew
        // from there.
        cache.setText(QStringLiteral("c_u1_small"), QStringLiteral("x"));
        QVERIFY(cache.flush());
        nextTurn();
        QCOMPARE(cache.checkpoints(), 1);

        testsupport::restartApp();
        // The last of the large texts and the small one written after the copy are both read back,
        // so neither the copied part nor the fresh log got lost.
        QCOMPARE(store().text(QStringLiteral("c_u1_big_%1").arg(parts - 1)), big);
        QCOMPARE(store().text(QStringLiteral("c_u1_small")), QStringLiteral("x"));
    }

    void preferencesHoldNoCacheEntry() {
        signedInAsAlice(); // caches the own profile
        await(Cache::saveChats(storeChats({"c1"})));
        await(Cache::saveMessages(QStringLiteral("c1"), messages(3)));
        // Gives the preferences a known key to write. Finding it in the file shows that the
        // document was really read, and that the empty result of the search for cache keys means
        // something.
        AppState::instance().setMuteAll(true);
        nextTurn();
        QVERIFY(PrefsStore::instance().flush());

        const QStringList keys = prefsFileKeys();
        QVERIFY(keys.contains(QStringLiteral("muteAll")));
        QCOMPARE(cacheKeysIn(keys), QStringList());
        // The entries do exist, in the database; they were not merely dropped from the
        // preferences.
        QVERIFY(store().text(QStringLiteral("acc_u1_profile")));
        QVERIFY(store().text(QStringLiteral("c_u1_chats")));
    }

    void settingsAndCacheWriteOnlyTheirOwnFiles() {
        signedInAsAlice();
        // Fills the database well beyond a single entry, so a settings change that rewrote the
        // cache would show up in its files and counters.
        for (int chat = 0; chat < 20; ++chat)
            await(Cache::saveMessages(QStringLiteral("c%1").arg(chat), messages(100)));
        nextTurn();
        CacheStore& cache = store();

        const QByteArray database = databaseFingerprint();
        const QByteArray prefsBefore = fingerprint(PrefsStore::instance().filePath());
        const int commits = cache.commits();
        // Flipped rather than set to a fixed value, so the setting changes whatever it was before.
        AppState::instance().setMuteAll(!AppState::instance().muteAll());
        nextTurn();
        QVERIFY(fingerprint(PrefsStore::instance().filePath()) != prefsBefore); // the toggle was saved
        QCOMPARE(databaseFingerprint(), database);
        QCOMPARE(cache.commits(), commits);

        const QByteArray prefs = fingerprint(PrefsStore::instance().filePath());
        const qint64 rows = cache.rowsWritten();
        await(Cache::saveMessages(QStringLiteral("c7"), messages(100, QStringLiteral("x"))));
        nextTurn();
        QCOMPARE(cache.commits(), commits + 1);
        // A chat's messages are one entry: replacing a hundred of them writes one row and leaves
        // the other 19 chats alone.
        QCOMPARE(cache.rowsWritten() - rows, qint64(1));
        QCOMPARE(fingerprint(PrefsStore::instance().filePath()), prefs);
        QVERIFY(databaseFingerprint() != database);
    }

    void filesAreOwnerOnly() {
        await(Cache::saveChats(storeChats({"c1"})));
        nextTurn();
        QCOMPARE(modeOf(dbPath()), 0600);
        // The -wal and -shm files exist only while the database is in use, so they are checked
        // before the store is closed.
        QCOMPARE(modeOf(dbPath() + "-wal"), 0600);
        QCOMPARE(modeOf(dbPath() + "-shm"), 0600);
        const QString folder = QFileInfo(dbPath()).absolutePath();
        QCOMPARE(modeOf(folder), 0700);

        // Left readable by someone else: tightened when opened.
        CacheStore::closeInstance();
        QVERIFY(::chmod(QFile::encodeName(dbPath()).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        // Loading opens the closed store again, and that opening is what restores the modes
        // checked next.
        QCOMPARE(storeIdsOf(await(Cache::loadChats())), QStringList{"c1"});
        QCOMPARE(modeOf(dbPath()), 0600);
        QCOMPARE(modeOf(folder), 0700);
    }

    void olderPreferencesEntriesMoveIntoTheDatabase() {
        signedInAsAlice();
        // Copied out before the database is deleted, as it is needed to build the older layout.
        const QString profile = *store().text(QStringLiteral("acc_u1_profile"));
        // What an older version left: every cache entry inside the preferences document, no database.
        PrefsStore& prefs = PrefsStore::instance();
        prefs.setText(QStringLiteral("acc_u1_profile"), profile);
        prefs.setText(QStringLiteral("cache_user"), profile);
        prefs.setText(QStringLiteral("c_u1_chats"), compact(storeChats({"c1", "c2"})));
        prefs.setText(QStringLiteral("c_u1_msg_c1"), compact(messages(4)));
        prefs.setInt(QStringLiteral("c_u1_odd"), 3); // never readable as cache
        QVERIFY(prefs.flush());
        // With the database gone, the next start can get these entries only from the preferences
        // just written to disk.
        removeDatabase();

        // An offline start finds the profile where the older version left it.
        Api::setBaseUrl(deadServerUrl());
        AppState& state = testsupport::restartApp();
        QCOMPARE(await(state.tryAutoLogin()), true);
        QCOMPARE(state.displayName(), QStringLiteral("Алиса"));
        QCOMPARE(storeIdsOf(await(Cache::loadChats())), (QStringList{"c1", "c2"}));
        QCOMPARE(await(Cache::loadMessages(QStringLiteral("c1")))->size(), 4);
        QCOMPARE(store().text(QStringLiteral("cache_user")), profile);

        // The move takes the entries out of the preferences file; the next check shows that a key
        // which is not a cache entry stays.
        QCOMPARE(cacheKeysIn(prefsFileKeys()), QStringList());
        QVERIFY(prefsFileKeys().contains(QStringLiteral("device_id")));

        // Moved once: a later start has nothing to move and keeps what the database holds.
        await(testsupport::restartApp().tryAutoLogin());
        QCOMPARE(storeIdsOf(await(Cache::loadChats())), (QStringList{"c1", "c2"}));
        // Moving entries again would need a commit, so zero commits since this restart shows that
        // nothing was moved a second time.
        QCOMPARE(store().commits(), 0);
    }

    void damagedDatabaseStartsEmpty_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("schema page wiped") << "schema";
        QTest::newRow("cut after the first page") << "truncated";
    }
    void damagedDatabaseStartsEmpty() {
        QFETCH(QString, damage);
        for (int chat = 0; chat < 30; ++chat)
            await(Cache::saveMessages(QStringLiteral("c%1").arg(chat), messages(100)));
        await(Cache::saveChats(storeChats({"old"})));
        // Closing the last connection makes SQLite fold its log into the main file, so the damage
        // below hits all the data and no log is left to repair it.
        CacheStore::closeInstance();

        QFile file(dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Ensures more than two pages of 4096 bytes, so that cutting after the first page really
        // loses content.
        QVERIFY(bytes.size() > 8192);
        // The garbage has no SQLite header at all. The schema case keeps the 100-byte header and
        // overwrites the rest of the first page, so the file still looks like a database at its
        // start. The cut keeps the first page whole, but the pages it refers to are gone.
        if (damage == "garbage")
            bytes = QStringLiteral("это не база данных\n").repeated(500).toUtf8();
        else if (damage == "schema")
            bytes.replace(100, 4096 - 100, QByteArray(4096 - 100, '\xA5'));
        else
            bytes.truncate(4096);
        // Empties the file and brings the write position back to its start, so no old bytes remain
        // behind shorter damaged content.
        file.resize(0);
        file.write(bytes);
        file.close();

        // Nothing at all, not an empty list: to the caller the chats look as if they had never
        // been cached.
        QVERIFY(!await(Cache::loadChats()));
        QVERIFY(!await(Cache::loadMessages(QStringLiteral("c3"))));
        QVERIFY(store().isOpen());
        QCOMPARE(await(Cache::sizeBytes()), qint64(0));

        // Made afresh: it works as before.
        await(Cache::saveChats(storeChats({"new"})));
        // Read back after a restart, so the new list must have come from the fresh file and not
        // from memory.
        testsupport::restartApp();
        Cache::setAccountKey(QStringLiteral("u1"));
        QCOMPARE(storeIdsOf(await(Cache::loadChats())), QStringList{"new"});
    }

    void unopenableDatabaseLeavesTheCacheEmpty() {
        PrefsStore& prefs = PrefsStore::instance();
        // An entry in the older place, which the store would take over if it could open its
        // database.
        prefs.setText(QStringLiteral("c_u1_chats"), compact(storeChats({"kept"})));
        QVERIFY(prefs.flush());
        removeDatabase();
        QVERIFY(QDir().mkpath(dbPath())); // a folder where the file should be

        QVERIFY(!store().isOpen());
        QVERIFY(!await(Cache::loadChats()));
        // Saving without a database must neither fail nor hang; the data is simply not kept.
        await(Cache::saveMessages(QStringLiteral("c1"), messages(3)));
        nextTurn();
        QVERIFY(!await(Cache::loadMessages(QStringLiteral("c1"))));
        QCOMPARE(await(Cache::sizeBytes()), qint64(0));
        await(Cache::clearAll());
        // Not moved, so not lost: a later start that can open the database takes it over.
        QVERIFY(prefs.contains(QStringLiteral("c_u1_chats")));

        // The failed store has to be closed first, so that the next access tries to open the
        // database again.
        CacheStore::closeInstance();
        QVERIFY(QDir(dbPath()).removeRecursively());
        QCOMPARE(storeIdsOf(await(Cache::loadChats())), QStringList{"kept"});
        // The entry leaves the preferences only now that the database has it.
        QVERIFY(!prefs.contains(QStringLiteral("c_u1_chats")));
    }
};

QUORVANE_TEST(CacheStoreTest)
#include "cache_store_test.moc"
