/*
 * Checks how PrefsStore keeps typed values in a JSON file, where each entry wraps its value in an
 * object named after the type, such as {"int": 1}. Setters do not touch the file; it is written on
 * a later turn of the event loop, or at once by flush. The tests write with one store and read
 * with another on the same path, or prepare and inspect the file by hand. They share that path, so
 * cleanup removes the file after each test.
 */
#include "core/io/prefs_store.h"
#include "test_registry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class PrefsStoreTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("prefs.json")); }

private Q_SLOTS:
    void cleanup() { QFile::remove(path()); }

    void valuesKeepTheirTypesAcrossReload() {
        {
            // The inner scope ends this store before the next one opens, so what is read below can
            // come only from the file.
            PrefsStore store(path());
            store.setInt("int", 1);
            store.setReal("real", 1.0);
            store.setBool("bool", true);
            store.setText("text", QStringLiteral("Привет"));
            store.setTextList("list", {"a", "", "в"});
            store.setTextList("one", {"a"}); // not to be read back as a text
            store.setTextList("none", {});
            store.setInt("big", 0xFF7C6CFFLL);
            QVERIFY(store.flush());
        }
        PrefsStore store(path());
        QCOMPARE(store.getInt("int"), std::optional<qint64>(1));
        QCOMPARE(store.getReal("real"), std::optional<double>(1.0));
        // JSON has a single number type, so only the stored type name tells 1 from 1.0. A getter
        // of another type answers empty and does not convert.
        QVERIFY(!store.getInt("real"));
        QVERIFY(!store.getReal("int"));
        QCOMPARE(store.getBool("bool"), std::optional<bool>(true));
        QCOMPARE(store.getText("text"), std::optional<QString>(QStringLiteral("Привет")));
        QCOMPARE(store.getTextList("list"), std::optional<QStringList>(QStringList{"a", "", "в"}));
        QCOMPARE(store.getTextList("one"), std::optional<QStringList>(QStringList{"a"}));
        QVERIFY(!store.getText("one"));
        // A stored empty list is not the same as a missing key, which gives an empty optional.
        QCOMPARE(store.getTextList("none"), std::optional<QStringList>(QStringList{}));
        // 0xFF7C6CFF is 4286344447, above the signed 32-bit limit of 2147483647, so colours need
        // the 64-bit integer.
        QCOMPARE(store.getInt("big"), std::optional<qint64>(0xFF7C6CFFLL));
        QVERIFY(!store.getText("missing"));
    }

    void writesAreCoalescedIntoOneTurn() {
        PrefsStore store(path());
        for (int i = 0; i < 50; ++i)
            store.setInt(QStringLiteral("k%1").arg(i), i);
        QVERIFY(!QFile::exists(path())); // nothing written synchronously
        // QTRY_VERIFY runs the event loop while it waits, which gives the delayed write its turn.
        QTRY_VERIFY(QFile::exists(path()));
        PrefsStore again(path());
        QCOMPARE(again.keys().size(), 50);
    }

    void unreadableEntriesAreKeptAsTheyWere() {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four ways to be unreadable: text under int, an unknown type name, a number too large for
        // 64 bits and one with a fraction. themeMode is the valid entry among them.
        file.write(R"({"passcode": {"int": "oops"}, "future": {"colour": 5}, "themeMode": {"int": 1},)"
                   R"( "huge": {"int": 1e300}, "half": {"int": 2.5}})");
        file.close();
        {
            PrefsStore store(path());
            QVERIFY(store.contains("passcode"));
            QCOMPARE(store.typeOf("passcode"), std::optional(PrefsStore::Type::Unreadable));
            QVERIFY(!store.getText("passcode"));
            // An integer entry that is no 64-bit whole number is not one.
            QCOMPARE(store.typeOf("huge"), std::optional(PrefsStore::Type::Unreadable));
            QCOMPARE(store.typeOf("half"), std::optional(PrefsStore::Type::Unreadable));
            QCOMPARE(store.getInt("themeMode"), std::optional<qint64>(1));
            // Changing a valid entry makes the store write the whole file again, which is where
            // the entries it cannot read could get lost.
            store.setInt("themeMode", 2);
            QVERIFY(store.flush());
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        // Read as plain JSON, because the store reports such an entry only as unreadable. If it
        // were dropped on saving, a damaged passcode would vanish and the next start would find no
        // lock.
        QCOMPARE(saved.value("passcode").toObject().value("int").toString(), QStringLiteral("oops"));
        QCOMPARE(saved.value("future").toObject().value("colour").toInt(), 5);
    }

    void damagedFileIsSetAside() {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        file.close();
        PrefsStore store(path());
        // Broken JSON does not stop the store from being built: it starts empty, and the old
        // content stays under another name, out of reach of the next write.
        QVERIFY(store.loadFailed());
        QVERIFY(store.keys().isEmpty());
        QVERIFY(QFile::exists(path() + QStringLiteral(".damaged")));
    }

    void fileIsPrivate() {
        PrefsStore store(path());
        store.setBool("x", true);
        QVERIFY(store.flush());
        // The passcode entry is kept in this kind of file, so neither the group nor others may
        // read it.
        QCOMPARE(QFile::permissions(path()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }
};

QUORVANE_TEST(PrefsStoreTest)
#include "prefs_store_test.moc"
