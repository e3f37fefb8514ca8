#include "core/text_bounds.h"
#include "session_test_support.h"
#include "test_registry.h"

using namespace sessiontest;

namespace {

// Well above what bounded names, a bounded bio and the tokens take; far below a hostile name.
constexpr qsizetype kSmallEntry = 8 * 1024;

QString huge(qsizetype length, QChar ch = QChar(u'Я')) {
    return QString(length, ch);
}

} // namespace

// A server that sends names of hostile sizes: what reaches the protected store and the cache is bounded.
class HostileSizesSessionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() { server.reset(); }

    void sizes_data() {
        QTest::addColumn<qsizetype>("length");
        QTest::newRow("20 000") << qsizetype(20'000);
        QTest::newRow("200 000") << qsizetype(200'000);
        QTest::newRow("5 MiB") << qsizetype(5 * 1024 * 1024);
    }

    // The own name, bio and avatar address at a hostile size: the profile, the saved account and the
    // cached profile hold them bounded; a restart restores the same bounded profile.
    void ownProfileStaysSmall_data() { sizes_data(); }
    void ownProfileStaysSmall() {
        QFETCH(qsizetype, length);
        QJsonObject& alice = server->data().users["u1"];
        alice["display_name"] = huge(length);
        // Latin in the other fields keeps the whole reply under the client's reply cap.
        alice["last_name"] = huge(length, QChar(u'z'));
        alice["bio"] = huge(length, QChar(u'z'));
        alice["avatar_url"] = QString(QStringLiteral("/media/") + huge(length, QChar(u'a')));
        signIn("alice");

        AppState& state = AppState::instance();
        QCOMPARE(state.displayName().size(), textbounds::kName);
        QVERIFY(state.displayName().startsWith(QStringLiteral("ЯЯЯ")));
        QVERIFY(state.displayName().endsWith(QChar(0x2026)));
        QVERIFY(state.lastName().size() <= textbounds::kName);
        QVERIFY(state.bio().size() <= textbounds::kPreview);

        const QString accounts = storedSecret("accounts").value_or(QString());
        QVERIFY2(accounts.size() < kSmallEntry, qPrintable(QString::number(accounts.size())));
        QCOMPARE(storedEntryOf("u1").value("display_name").toString().size(), textbounds::kName);
        QVERIFY(storedEntryOf("u1").value("avatar_url").isNull());

        state.cacheProfile();
        const QString cached = CacheStore::instance().text("acc_u1_profile").value_or(QString());
        QVERIFY(!cached.isEmpty());
        QVERIFY2(cached.size() < kSmallEntry, qPrintable(QString::number(cached.size())));

        AppState& again = restart();
        QCoro::Task<bool> restoring = again.tryAutoLogin();
        QTRY_COMPARE(again.userId(), QStringLiteral("u1"));
        QCOMPARE(again.displayName().size(), textbounds::kName);
        QCOMPARE(await(std::move(restoring)), true);
        QVERIFY(storedSecret("accounts").value_or(QString()).size() < kSmallEntry);
    }

    // An entry an older version wrote with a hostile name is written back bounded by the next save,
    // also when it is not the account in force.
    void storedHugeEntryIsWrittenBackSmall() {
        signIn("bob");
        signIn("alice");
        QJsonArray accounts = storedAccounts();
        QCOMPARE(accounts.size(), 2);
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            QJsonObject entry = accounts.at(i).toObject();
            if (entry.value("id").toString() != QLatin1String("u1"))
                entry["display_name"] = huge(5 * 1024 * 1024);
            accounts.replace(i, entry);
        }
        await(testsupport::secrets().write("accounts", QString::fromUtf8(QJsonDocument(accounts).toJson())));
        QVERIFY(storedSecret("accounts")->size() > 5 * 1024 * 1024);

        AppState& state = restart();
        QCOMPARE(await(state.tryAutoLogin()), true);
        QCOMPARE(state.accounts().size(), 2);
        for (const QJsonValue& item : state.accounts())
            QVERIFY(item.toObject().value("display_name").toString().size() <= textbounds::kName);
        const QString stored = storedSecret("accounts").value_or(QString());
        QVERIFY2(stored.size() < kSmallEntry, qPrintable(QString::number(stored.size())));
        QCOMPARE(storedAccounts().size(), 2);
    }
};

QUORVANE_TEST(HostileSizesSessionTest)
#include "hostile_sizes_test.moc"
