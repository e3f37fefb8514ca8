#include "session_test_support.h"
#include "test_registry.h"

#include <QCoroTimer>
#include <chrono>

using namespace sessiontest;

namespace {

// A keyring that answers on a later turn, as the desktop one does.
class SlowSecretStore final : public SecretStore {
public:
    QHash<QString, QString> entries;
    QStringList writesBegun; // keys, in the order their writes began
    int unfinished = 0;      // reads, writes and removals still under way

    QCoro::Task<std::optional<QString>> read(QString key) override {
        ++unfinished;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        --unfinished;
        if (!entries.contains(key)) co_return std::nullopt;
        co_return entries.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        writesBegun << key;
        ++unfinished;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        --unfinished;
        entries.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        ++unfinished;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        --unfinished;
        entries.remove(key);
    }
};

} // namespace

// Restoring the stored session at start: online, refused by the server, and without a server.
class SessionRestoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

    // Signs alice in, then starts a new process over the same stores.
    AppState& signedInThenRestarted() {
        signIn("alice");
        return restart();
    }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() { server.reset(); }

    void nothingStoredMeansNoSession() {
        AppState& state = restart();
        QCOMPARE(await(state.tryAutoLogin()), false);
        QVERIFY(!state.hasSession());
        QVERIFY(server->requests().isEmpty());
    }

    void storedSessionRestoresOnlineWithTheProfile() {
        signIn("alice");
        const QString firstRefresh = *storedSecret("refresh");
        // The server renamed her meanwhile; the restore shows the cached name until it answers.
        server->data().users["u1"]["display_name"] = QStringLiteral("Алиса Петрова");
        server->addFault({.path = QRegularExpression("^/auth/refresh$"), .delayMs = 300});
        AppState& state = restart();
        // Nothing of the protected store is read before the restore.
        QCOMPARE(state.userId(), std::nullopt);
        QVERIFY(state.accounts().isEmpty());

        QCoro::Task<bool> restoring = state.tryAutoLogin();
        QTRY_COMPARE(state.userId(), QStringLiteral("u1"));
        QCOMPARE(state.displayName(), QStringLiteral("Алиса"));
        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(await(std::move(restoring)), true);
        QVERIFY(state.hasSession());
        QCOMPARE(state.displayName(), QStringLiteral("Алиса Петрова"));
        QCOMPARE(state.email(), QStringLiteral("alice@example.com"));
        QCOMPARE(Cache::accountKey(), QStringLiteral("u1"));
        QVERIFY(Realtime::instance().wanted());
        QCOMPARE(server->requestsTo("POST", "/auth/refresh").size(), 1);

        // The refreshed pair is the session, stored and written into the saved account.
        QCOMPARE(Api::accessToken, state.accessToken());
        QVERIFY(*storedSecret("refresh") != firstRefresh);
        QCOMPARE(storedSecret("token"), state.accessToken());
        QCOMPARE(storedSecret("refresh"), state.refreshToken());
        QCOMPARE(storedAccounts().size(), 1);
        QCOMPARE(storedEntryOf("u1").value("token").toString(), *state.accessToken());
        QCOMPARE(storedEntryOf("u1").value("display_name").toString(), QStringLiteral("Алиса Петрова"));
        QVERIFY(tokensWorkFor(*server, storedEntryOf("u1")));
        const QJsonObject cached =
            QJsonDocument::fromJson(CacheStore::instance().text("acc_u1_profile")->toUtf8()).object();
        QCOMPARE(cached.value("display_name").toString(), QStringLiteral("Алиса Петрова"));
    }

    void refusedRestoreDropsTheAccount_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("endedMessage");
        QTest::newRow("session ended on the server: 401") << 401 << true;
        QTest::newRow("account blocked: 403") << 403 << false;
    }
    void refusedRestoreDropsTheAccount() {
        QFETCH(int, status);
        QFETCH(bool, endedMessage);
        signIn("bob");
        signIn("alice");
        if (status == 401)
            server->data().endSessionsOf("u1");
        else
            server->data().banned.insert("u1");
        AppState& state = restart();
        int uiCalls = 0;
        state.setOnSessionEndedUi([&] { ++uiCalls; });

        QCOMPARE(await(state.tryAutoLogin()), false);
        QVERIFY(!state.hasSession());
        QVERIFY(!Api::accessToken);
        QVERIFY(!storedSecret("token"));
        QVERIFY(!storedSecret("refresh"));
        QVERIFY(entryOf("u1").isEmpty());
        QVERIFY(storedEntryOf("u1").isEmpty());
        QVERIFY(!storedEntryOf("u2").isEmpty()); // the other saved account stays
        QVERIFY(!Realtime::instance().wanted());

        // A 401 also ends the session, which shows the sign-in screen with its message.
        if (endedMessage) QTRY_COMPARE(uiCalls, 1);
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(uiCalls, endedMessage ? 1 : 0);
        QVERIFY(!state.sessionEnding());
        QVERIFY(!state.hasSession());
    }

    void unreachableServerStartsOfflineFromTheCachedProfile() {
        signIn("alice");
        const QString token = *storedSecret("token");
        Api::setBaseUrl(deadServerUrl());
        AppState& state = restart();
        QCOMPARE(await(state.tryAutoLogin()), true);
        QVERIFY(state.hasSession());
        QCOMPARE(state.accessToken(), token);
        QCOMPARE(state.userId(), QStringLiteral("u1"));
        QCOMPARE(state.displayName(), QStringLiteral("Алиса"));
        QCOMPARE(Cache::accountKey(), QStringLiteral("u1"));
        QVERIFY(Realtime::instance().wanted());
        QCOMPARE(storedEntryOf("u1").value("token").toString(), token);
    }

    void unreachableServerWithoutCachedProfileKnowsOnlyTheId() {
        signIn("alice");
        CacheStore::instance().remove("acc_u1_profile");
        server->addFault({.path = QRegularExpression("."), .status = 502});
        AppState& state = restart();
        QCOMPARE(await(state.tryAutoLogin()), true);
        QCOMPARE(state.userId(), QStringLiteral("u1"));
        QCOMPARE(Cache::accountKey(), QStringLiteral("u1"));
        QCOMPARE(state.displayName(), QString());
        QCOMPARE(state.idLabel(), QStringLiteral("u1"));
        QVERIFY(Realtime::instance().wanted());
    }

    void sessionWithoutRefreshTokenIsUpgraded() {
        signIn("alice");
        const auto [access, refresh] = server->data().issueTokens("u1");
        Q_UNUSED(refresh);
        await(SecretStore::instance().write("token", access));
        await(SecretStore::instance().remove("refresh"));
        AppState& state = restart();
        QCOMPARE(await(state.tryAutoLogin()), true);
        const auto upgrades = server->requestsTo("POST", "/auth/session");
        QCOMPARE(upgrades.size(), 1);
        QCOMPARE(upgrades.first().bearer(), access);
        QCOMPARE(upgrades.first().jsonObject().value("device_id").toString(), state.deviceId());
        QCOMPARE(upgrades.first().jsonObject().value("platform").toString(), QStringLiteral("Windows"));
        QVERIFY(state.refreshToken());
        QCOMPARE(storedSecret("refresh"), state.refreshToken());
        QCOMPARE(state.userId(), QStringLiteral("u1"));
        // The entry is the same account, found by its id, with the new pair.
        QCOMPARE(state.accounts().size(), 1);
        QCOMPARE(entryOf("u1").value("token").toString(), *state.accessToken());
        QVERIFY(server->requestsTo("POST", "/auth/refresh").isEmpty());
    }

    void tokenOfNoSavedAccountRestoresAndIsSavedFirst() {
        signIn("bob");
        const auto [access, refresh] = server->data().issueTokens("u1");
        await(SecretStore::instance().write("token", access));
        await(SecretStore::instance().write("refresh", refresh));
        AppState& state = restart();
        QCOMPARE(state.userId(), std::nullopt); // no saved account carries the token: nothing cached is shown
        QCOMPARE(await(state.tryAutoLogin()), true);
        QCOMPARE(state.userId(), QStringLiteral("u1"));
        QCOMPARE(state.accounts().size(), 2);
        QCOMPARE(state.accounts().first().toObject().value("id").toString(), QStringLiteral("u1"));
        QVERIFY(tokensWorkFor(*server, storedEntryOf("u1")));
        QVERIFY(tokensWorkFor(*server, storedEntryOf("u2")));
    }

    void endedPremiumCountsAsEndedAtStart_data() {
        QTest::addColumn<int>("daysLeft");
        QTest::addColumn<bool>("premium");
        QTest::newRow("ended long ago") << -9000 << false;
        QTest::newRow("three days left") << 3 << true;
    }
    void endedPremiumCountsAsEndedAtStart() {
        QFETCH(int, daysLeft);
        QFETCH(bool, premium);
        signIn("alice");
        QJsonObject cached =
            QJsonDocument::fromJson(CacheStore::instance().text("acc_u1_profile")->toUtf8()).object();
        cached["is_premium"] = true;
        cached["premium_until"] =
            QDateTime::currentDateTimeUtc().addDays(daysLeft).toString(Qt::ISODateWithMs);
        CacheStore::instance().setText("acc_u1_profile", QString::fromUtf8(QJsonDocument(cached).toJson()));
        // Seen while the server has not answered yet: the cached profile as the restore read it.
        server->addFault({.path = QRegularExpression("^/auth/refresh$"), .delayMs = 300});
        AppState& state = restart();
        QCoro::Task<bool> restoring = state.tryAutoLogin();
        QTRY_COMPARE(state.userId(), QStringLiteral("u1"));
        QCOMPARE(state.isPremium(), premium);
        QCOMPARE(await(std::move(restoring)), true);
    }

    // A refreshed pair still being written when the state is made anew: the write ends without reading
    // from the state that is gone (nor from the new one that may sit in its memory).
    void tokenWriteOutlivingTheStateStops() {
        auto owned = std::make_unique<SlowSecretStore>();
        SlowSecretStore* store = owned.get();
        SecretStore::setInstance(std::move(owned));
        AppState::instance().onTokensRefreshed(QStringLiteral("access-2"), QStringLiteral("refresh-2"));
        AppState& fresh = AppState::resetForTests();
        fresh.setTokensForTests(std::nullopt, QStringLiteral("refresh-of-the-new-state"));
        QTRY_COMPARE(store->entries.value("token"), QStringLiteral("access-2"));
        // Until the store is idle: a write that follows another begins as the one before ends.
        QVERIFY(testsupport::waitUntil([store] { return store->unfinished == 0; }));
        QVERIFY(!store->writesBegun.contains("refresh"));
        QVERIFY(!store->entries.contains("refresh"));
    }

    // A sign-in before the saved accounts were read keeps them: before the restore ran at all, or after
    // a restore that found the keyring locked.
    void unreadSavedAccountsAreNotWrittenOver_data() {
        QTest::addColumn<bool>("lockedAtRestore");
        QTest::newRow("no restore yet") << false;
        QTest::newRow("keyring locked at the restore") << true;
    }
    void unreadSavedAccountsAreNotWrittenOver() {
        QFETCH(bool, lockedAtRestore);
        signIn("bob");
        signIn("alice");
        const QJsonArray before = storedAccounts();
        QCOMPARE(before.size(), 2);
        AppState& state = restart();
        if (lockedAtRestore) {
            // The keyring is locked at start, and opens later.
            testsupport::secrets().setFailing(true);
            QCOMPARE(await(state.tryAutoLogin()), false);
            testsupport::secrets().setFailing(false);
        }
        QVERIFY(state.accounts().isEmpty());
        signIn("admin");
        QCOMPARE(storedAccounts().size(), 3);
        QCOMPARE(storedAccounts().first().toObject().value("id").toString(), QStringLiteral("u5"));
        QVERIFY(!storedEntryOf("u1").isEmpty());
        QVERIFY(!storedEntryOf("u2").isEmpty());
        // What is in memory follows: the screen lists all three.
        QCOMPARE(state.accounts().size(), 3);
    }
};

QUORVANE_TEST(SessionRestoreTest)
#include "session_restore_test.moc"
