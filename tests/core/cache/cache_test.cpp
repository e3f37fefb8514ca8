/*
 * Checks what the Cache functions keep, refuse and count, by writing entries either through them
 * or straight into CacheStore and loading them back. Cache turns the current account key into
 * entry names such as c_u1_chats, and CacheStore holds the texts, while settings stay in
 * PrefsStore. Direct writes stand in for damaged or foreign data that saving would not produce.
 * Between saving and loading most tests drop the open store, so the results come from the file on
 * disk.
 */
#include "core/cache.h"
#include "core/io/cache_store.h"
#include "core/io/prefs_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using testsupport::await;

namespace {

// Numbering starts at first, so messagesFrom(100, 50) gives m50 to m149, the part expected to
// survive when 150 are saved.
QJsonArray messagesFrom(int count, int first = 0) {
    QJsonArray list;
    for (int i = first; i < first + count; ++i)
        list.append(
            QJsonObject{{"id", QStringLiteral("m%1").arg(i)}, {"text", QStringLiteral("Привет %1").arg(i)}});
    return list;
}

QJsonArray chats(std::initializer_list<const char*> ids) {
    QJsonArray list;
    for (const char* id : ids)
        list.append(QJsonObject{{"id", QString::fromLatin1(id)}, {"title", QStringLiteral("Чат")}});
    return list;
}

QStringList idsOf(const QJsonArray& list) {
    QStringList ids;
    for (const QJsonValue& item : list)
        ids << item.toObject().value("id").toString();
    return ids;
}

// Preferences are written before they are read again, otherwise pending changes would be lost.
// Closing the store makes the next access open its file anew. The account key is not touched, so
// tests can load right afterwards.
void restart() {
    PrefsStore::instance().flush();
    PrefsStore::instance().reload();
    CacheStore::closeInstance();
}

} // namespace

class CacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        testsupport::resetStores();
        // Loads and saves use this account until a test sets another.
        Cache::setAccountKey(QStringLiteral("u1"));
    }

    void messagesKeepTheLastHundred_data() {
        QTest::addColumn<int>("saved");
        QTest::addColumn<int>("kept");
        // An empty list is a valid entry: it must load as an empty list and not as nothing.
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("exactly the limit") << 100 << 100;
        // The first length at which something is dropped; here only m0 goes.
        QTest::newRow("one too many") << 101 << 100;
        QTest::newRow("hundred and fifty") << 150 << 100;
    }
    void messagesKeepTheLastHundred() {
        QFETCH(int, saved);
        QFETCH(int, kept);
        await(Cache::saveMessages(QStringLiteral("c1"), messagesFrom(saved)));
        restart();
        const std::optional<QJsonArray> loaded = await(Cache::loadMessages(QStringLiteral("c1")));
        QVERIFY(loaded);
        // With 150 saved and 100 kept the expected list is messagesFrom(100, 50), so m50 comes
        // first and m149 last.
        QCOMPARE(loaded->size(), kept);
        // The newest stay, in the order given.
        QCOMPARE(idsOf(*loaded), idsOf(messagesFrom(kept, saved - kept)));
        // An empty list has no last element to look at.
        if (kept > 0)
            QCOMPARE(loaded->last().toObject().value("text").toString(),
                     QStringLiteral("Привет %1").arg(saved - 1));
    }

    void chatListIsStoredWholeAndReplaced() {
        // Before the first save there is no entry, which is reported as nothing.
        QVERIFY(!await(Cache::loadChats()));
        await(Cache::saveChats(chats({"a", "b", "c"})));
        await(Cache::saveChats(chats({"b", "d"})));
        restart();
        const std::optional<QJsonArray> loaded = await(Cache::loadChats());
        QVERIFY(loaded);
        // The second save replaces the first and is not merged with it: a and c are gone.
        QCOMPARE(idsOf(*loaded), (QStringList{"b", "d"}));
        QVERIFY(CacheStore::instance().text(QStringLiteral("c_u1_chats")));
        QVERIFY(!PrefsStore::instance().contains(QStringLiteral("c_u1_chats")));
    }

    void damagedEntriesLoadAsNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("absent") << "absent";
        QTest::newRow("not JSON") << "garbage";
        QTest::newRow("cut short") << "truncated";
        // This row and the two after it are valid JSON, so parsing alone does not reject them; the
        // top level must be a list. The text row even holds the characters of an empty list inside
        // a string.
        QTest::newRow("an object, not a list") << "object";
        QTest::newRow("a number, not a list") << "number";
        QTest::newRow("a text, not a list") << "text";
        QTest::newRow("empty text") << "empty";
    }
    void damagedEntriesLoadAsNothing() {
        QFETCH(QString, kind);
        // Both kinds of entry get the same damage, since the chat list and the messages are loaded
        // by separate functions. The absent row matches no branch, so nothing is written for it.
        for (const QString& key : {QStringLiteral("c_u1_chats"), QStringLiteral("c_u1_msg_c1")}) {
            if (kind == "garbage")
                CacheStore::instance().setText(key, QStringLiteral("не JSON {"));
            else if (kind == "truncated")
                CacheStore::instance().setText(key, QStringLiteral("[{\"id\":\"m1\"},{\"id\":"));
            else if (kind == "object")
                CacheStore::instance().setText(key, QStringLiteral("{\"id\":\"m1\"}"));
            else if (kind == "number")
                CacheStore::instance().setText(key, QStringLiteral("7"));
            else if (kind == "text")
                CacheStore::instance().setText(key, QStringLiteral("\"[]\""));
            else if (kind == "empty")
                CacheStore::instance().setText(key, QString());
        }
        restart();
        QVERIFY(!await(Cache::loadChats()));
        QVERIFY(!await(Cache::loadMessages(QStringLiteral("c1"))));
    }

    void foreignEntriesAreReadDefensively() {
        // Written by something else than this version: items that are not records, far too many messages.
        QJsonArray list = messagesFrom(1000);
        // Both inserts go in at index 999, just before the last message, so the list ends m998,
        // "text", 42, m999, null. The odd items lie within the newest hundred and cannot vanish
        // merely because the list is cut to its end.
        list.insert(999, QJsonValue(42));
        list.insert(999, QJsonValue(QStringLiteral("text")));
        list.append(QJsonValue::Null);
        CacheStore::instance().setText(QStringLiteral("c_u1_msg_c1"),
                        QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        const std::optional<QJsonArray> loaded = await(Cache::loadMessages(QStringLiteral("c1")));
        QVERIFY(loaded);
        // An upper bound only: whether the odd items are dropped before or after the cut, the
        // result may be a little shorter than the limit.
        QVERIFY(loaded->size() <= Cache::kMaxMessages);
        QVERIFY(!loaded->isEmpty());
        for (const QJsonValue& item : *loaded)
            QVERIFY(item.isObject());
        // The null at the end must not cost the newest real message.
        QCOMPARE(loaded->last().toObject().value("id").toString(), QStringLiteral("m999"));

        // A text too long to parse without stalling is not parsed at all.
        QString huge(Cache::kMaxTextLength + 1, QLatin1Char(' '));
        // Brackets with only blanks between them are a valid empty list, so its length, one above
        // the limit, is the only reason to refuse it.
        huge[0] = QLatin1Char('[');
        huge[huge.size() - 1] = QLatin1Char(']');
        CacheStore::instance().setText(QStringLiteral("c_u1_chats"), huge);
        QVERIFY(!await(Cache::loadChats()));
    }

    void eachAccountSeesOnlyItsOwnEntries() {
        await(Cache::saveChats(chats({"a1"})));
        await(Cache::saveMessages(QStringLiteral("c1"), messagesFrom(3)));

        Cache::setAccountKey(QStringLiteral("u2"));
        QCOMPARE(Cache::chatsKey(), QStringLiteral("c_u2_chats"));
        // The same chat id under another account is another entry, so nothing saved for u1 shows
        // here.
        QVERIFY(!await(Cache::loadChats()));
        QVERIFY(!await(Cache::loadMessages(QStringLiteral("c1"))));
        await(Cache::saveChats(chats({"b1", "b2"})));

        Cache::setAccountKey(QStringLiteral("u1"));
        // Saving the chats of u2 left those of u1 as they were.
        QCOMPARE(idsOf(*await(Cache::loadChats())), (QStringList{"a1"}));
        QCOMPARE(await(Cache::loadMessages(QStringLiteral("c1")))->size(), 3);
        QCOMPARE(Cache::messagesKey(QStringLiteral("c1")), QStringLiteral("c_u1_msg_c1"));

        // Before any user is known the key has an empty account part.
        Cache::setAccountKey(QString());
        QCOMPARE(Cache::chatsKey(), QStringLiteral("c__chats"));
        // The empty account part makes a name of its own, which matches neither the entries of u1
        // nor those of u2.
        QVERIFY(!await(Cache::loadChats()));
    }

    void sizeCountsCachedTextsInCodeUnits() {
        QCOMPARE(await(Cache::sizeBytes()), qint64(0));
        CacheStore::instance().setText(QStringLiteral("c_u1_msg_x"),
                        QStringLiteral("ЙЦУКЕНГШЩЗ")); // 10 characters, 20 UTF-8 bytes
        QCOMPARE(await(Cache::sizeBytes()), qint64(10));
        CacheStore::instance().setText(QStringLiteral("cache_user"), QStringLiteral("{}"));
        CacheStore::instance().setText(QStringLiteral("c_u1_msg_y"), QStringLiteral("😀")); // one character, two code units
        // Not cache: the cached own profile, keys that only look alike, settings.
        CacheStore::instance().setText(QStringLiteral("acc_u1_profile"), QStringLiteral("{\"id\":\"u1\"}"));
        CacheStore::instance().setText(QStringLiteral("cX_u1"), QStringLiteral("[]"));
        CacheStore::instance().setText(QStringLiteral("C_u1_chats"), QStringLiteral("[]"));
        PrefsStore::instance().setText(QStringLiteral("theme"), QStringLiteral("dark"));
        // The sum is 10 for the Cyrillic text, 2 for the braces and 2 for the emoji, which UTF-16
        // stores as a surrogate pair. The profile, the two look-alike keys and the theme add
        // nothing.
        QCOMPARE(await(Cache::sizeBytes()), qint64(14));

        await(Cache::saveChats(chats({"a"})));
        // The length of a QString is already in UTF-16 code units, the unit in which the size is
        // counted.
        const qint64 chatsText = CacheStore::instance().text(QStringLiteral("c_u1_chats"))->size();
        restart();
        QCOMPARE(await(Cache::sizeBytes()), 14 + chatsText);
    }

    void clearAllRemovesEveryCacheKeyOnly() {
        PrefsStore& prefs = PrefsStore::instance();
        await(Cache::saveChats(chats({"a"})));
        await(Cache::saveMessages(QStringLiteral("c1"), messagesFrom(5)));
        Cache::setAccountKey(QStringLiteral("u2"));
        // Belongs to another account than the first entries: clearing must cover all accounts, not
        // just the current one.
        await(Cache::saveMessages(QStringLiteral("c9"), messagesFrom(2)));
        CacheStore::instance().setText(QStringLiteral("cache_user"), QStringLiteral("{\"id\":\"u0\"}"));
        CacheStore::instance().setText(QStringLiteral("acc_u1_profile"), QStringLiteral("{\"id\":\"u1\"}"));
        CacheStore::instance().setText(QStringLiteral("cX_u1"), QStringLiteral("[]"));
        prefs.setText(QStringLiteral("theme"), QStringLiteral("dark"));
        // Puts everything so far on disk, so the clearing has to deal with committed rows as well
        // as with the pending one added next.
        restart();

        CacheStore::instance().setText(QStringLiteral("c_u1_msg_c7"), QStringLiteral("[]")); // not committed yet
        await(Cache::clearAll());
        // A save in the same turn after the clearing survives it.
        CacheStore::instance().setText(QStringLiteral("c_u3_chats"), QStringLiteral("[]"));
        restart();

        QVERIFY(!CacheStore::instance().text(QStringLiteral("cache_user")));
        QVERIFY(!CacheStore::instance().text(QStringLiteral("c_u1_msg_c7")));
        QCOMPARE(CacheStore::instance().text(QStringLiteral("acc_u1_profile")), QStringLiteral("{\"id\":\"u1\"}"));
        QCOMPARE(CacheStore::instance().text(QStringLiteral("cX_u1")), QStringLiteral("[]"));
        QCOMPARE(prefs.getText(QStringLiteral("theme")), QStringLiteral("dark"));
        // Only the two characters of c_u3_chats count. The text under cX_u1 is just as long but is
        // not a cache entry.
        QCOMPARE(await(Cache::sizeBytes()), qint64(2));
        // The account is still u2 here, the one that saved c9.
        QVERIFY(!await(Cache::loadMessages(QStringLiteral("c9"))));
        Cache::setAccountKey(QStringLiteral("u1"));
        QVERIFY(!await(Cache::loadChats()));
        QVERIFY(!await(Cache::loadMessages(QStringLiteral("c1"))));
    }
};

QUORVANE_TEST(CacheTest)
#include "cache_test.moc"
