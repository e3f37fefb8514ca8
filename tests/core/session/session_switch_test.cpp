/*
 * Drives AppState through account changes against an in-process server and checks that the live
 * session, the protected store and the static tokens of Api agree afterwards. Each test begins
 * from a fresh installation; most then sign in bob (u2) and alice (u1), which leaves alice in
 * force and bob saved. Server trouble is staged by changing server->data(), by delaying a reply,
 * or by pointing Api at an address where nothing listens. uiCalls counts runs of the session-ended
 * handler, which has to stay silent when a switch or a sign-out deals with a dead session itself.
 */
#include "session_test_support.h"
#include "test_registry.h"

#include <QFile>

using namespace sessiontest;

namespace {

// Compared literally with what switchAccount() returns for a target whose session the server has
// ended, so a new wording in the client has to be repeated here.
const QString kDeadAccount = QStringLiteral("Сеанс этого аккаунта завершён — войди в него заново");

// Runs the task to its end and hands back the ApiException it threw. A normal finish and any other
// exception both give nullopt, so a caller checks for a value before reading statusCode.
std::optional<ApiException> apiErrorOf(QCoro::Task<QJsonObject>&& task) {
    try {
        await(std::move(task));
    } catch (const ApiException& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// Saved accounts: switching, signing out, removing, the limit, and whose tokens go where.
class SessionSwitchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Moves only after twoAccounts() has installed the handler, so a zero means nothing in a test
    // that doesn't call it.
    int uiCalls = 0;

    // Looks the instance up on each call, because a restart replaces it and a kept reference would
    // dangle.
    AppState& state() { return AppState::instance(); }

    // Bob saved, alice in force.
    AppState& twoAccounts() {
        // The order matters: the later sign-in is the one in force and stands first in accounts().
        signIn("bob");
        signIn("alice");
        state().setOnSessionEndedUi([this] { ++uiCalls; });
        return state();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so rows share neither server
    // nor stores.
    void init() {
        server = freshInstall();
        uiCalls = 0;
    }
    void cleanup() { server.reset(); }

    void signInSavesTheAccountNewestFirst() {
        AppState& s = twoAccounts();
        QCOMPARE(s.accounts().size(), 2);
        QCOMPARE(AccountEntry(s.accounts().at(0).toObject()).id(), QStringLiteral("u1"));
        QCOMPARE(AccountEntry(s.accounts().at(1).toObject()).id(), QStringLiteral("u2"));
        // Taken from the protected store and not from accounts(), so the checks below cover what
        // was really written.
        const QJsonObject entry = storedEntryOf("u1");
        const QStringList entryKeys = entry.keys();
        // Compared as a set: the order of keys is free, but a field added to or dropped from a
        // saved account fails here.
        QCOMPARE(QSet<QString>(entryKeys.begin(), entryKeys.end()),
                 QSet<QString>({"id", "token", "refresh", "username", "display_name", "avatar_url", "email",
                                "is_premium"}));
        QCOMPARE(entry.value("token").toString(), *s.accessToken());
        QCOMPARE(entry.value("refresh").toString(), *s.refreshToken());
        QCOMPARE(entry.value("username").toString(), QStringLiteral("alice"));
        QCOMPARE(entry.value("display_name").toString(), QStringLiteral("Алиса"));
        QCOMPARE(entry.value("email").toString(), QStringLiteral("alice@example.com"));
        // Compared as a QJsonValue because toBool() would also turn an absent key or a null into
        // false.
        QCOMPARE(entry.value("is_premium"), QJsonValue(false));
        QVERIFY(Realtime::instance().wanted());

        // Tokens and accounts live in the protected store only.
        s.setAccent(0xFF3B82F6);
        // The file is searched on disk, so the accent change has to be written out before it is
        // read.
        QVERIFY(PrefsStore::instance().flush());
        QFile file(PrefsStore::instance().filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        for (const QJsonValue& item : s.accounts()) {
            QVERIFY(!text.contains(item.toObject().value("token").toString().toUtf8()));
            QVERIFY(!text.contains(item.toObject().value("refresh").toString().toUtf8()));
        }
        QVERIFY(!text.contains("\"accounts\""));
    }

    void signInWithoutRefreshTokenStoresNone() {
        // Only the access half of the pair goes into the reply, which gives a valid sign-in
        // without a refresh token.
        const auto pair = server->data().issueTokens("u1");
        const QJsonObject reply{{"access_token", pair.first}, {"user", server->data().users.value("u1")}};
        await(state().saveAuthResponse(reply));
        QVERIFY(!state().refreshToken());
        QVERIFY(!storedSecret("refresh"));
        // A missing key would read as Undefined, which differs from Null, so the entry must hold
        // the key with an explicit null.
        QCOMPARE(storedEntryOf("u1").value("refresh"), QJsonValue(QJsonValue::Null));
    }

    void badSignInReplyLeavesTheSessionAlone() {
        AppState& s = twoAccounts();
        const QString token = *s.accessToken();
        // The token is well formed but the user id is a number where text is expected. The reply
        // must be refused as a whole, before its token reaches the session or Api.
        const QJsonObject reply{{"access_token", "at_other"}, {"user", QJsonObject{{"id", 42}}}};
        bool failed = false;
        try {
            await(s.saveAuthResponse(reply));
        } catch (const FormatError&) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(s.accessToken(), token);
        QCOMPARE(Api::accessToken, token);
        QCOMPARE(s.userId(), QStringLiteral("u1"));
    }

    void switchingBackAndForthKeepsEveryAccountsOwnTokens() {
        AppState& s = twoAccounts();
        // Alice is in force at the start, so each of the four steps is a real change and the last
        // one ends on her.
        for (const QString target : {"u2", "u1", "u2", "u1"}) {
            // With the access tokens expired, a switch can only end with a working one by using
            // the target's refresh token.
            server->data().expireAccessTokens();
            QCOMPARE(await(s.switchAccount(entryOf(target))), std::nullopt);
            QCOMPARE(s.userId(), target);
            QCOMPARE(server->data().accessTokens.value(*s.accessToken()), target);
            QCOMPARE(storedSecret("token"), s.accessToken());
            QCOMPARE(storedSecret("refresh"), s.refreshToken());
            // Both entries are checked after each step, since a refreshed pair written under the
            // wrong id would harm the account that isn't in force. tokensWorkFor() accepts an
            // expired access token but insists on a refresh token of the same user.
            for (const QString id : {"u1", "u2"}) {
                QVERIFY2(tokensWorkFor(*server, storedEntryOf(id)), qPrintable(target + " -> " + id));
                QCOMPARE(entryOf(id), storedEntryOf(id));
            }
        }
        QCOMPARE(s.displayName(), QStringLiteral("Алиса"));
        QVERIFY(Realtime::instance().wanted());
        QCOMPARE(uiCalls, 0);
    }

    void refreshEndingAfterASwitchGoesToItsOwnAccount() {
        AppState& s = twoAccounts();
        server->data().expireAccessTokens();
        // Holds back one refresh reply for 300 ms. Alice's refresh uses it up, so bob's own
        // refresh during the switch isn't delayed.
        server->addFault(
            {.method = "POST", .path = QRegularExpression("^/auth/refresh$"), .delayMs = 300, .times = 1});
        auto aliceCall = Api::me(); // meets a 401 and refreshes alice's pair slowly
        // Waits until her refresh has reached the server; a switch begun earlier could take the
        // delayed reply for bob instead.
        QTRY_COMPARE(server->requestsTo("POST", "/auth/refresh").size(), 1);

        QCOMPARE(await(s.switchAccount(entryOf("u2"))), std::nullopt);
        QCOMPARE(s.userId(), QStringLiteral("u2"));
        QCOMPARE(server->data().accessTokens.value(*s.accessToken()), QStringLiteral("u2"));
        QCOMPARE(Api::accessToken, s.accessToken());
        QCOMPARE(storedSecret("token"), s.accessToken());

        // Alice's call ends with her retired token and does not end bob's session.
        const auto error = apiErrorOf(std::move(aliceCall));
        QVERIFY(error);
        QCOMPARE(error->statusCode, 401);
        // The checks below come once the network is quiet, so that a late reaction to alice's 401
        // would still be noticed.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!s.sessionEnding());
        QCOMPARE(uiCalls, 0);
        QVERIFY(s.hasSession());

        // Her refreshed pair reached her saved entry, so she can come back.
        QVERIFY(tokensWorkFor(*server, storedEntryOf("u1")));
        QVERIFY(tokensWorkFor(*server, storedEntryOf("u2")));
        // Expiring once more makes her return depend on the refresh token in her saved entry.
        server->data().expireAccessTokens();
        QCOMPARE(await(s.switchAccount(entryOf("u1"))), std::nullopt);
        QCOMPARE(s.userId(), QStringLiteral("u1"));
    }

    void switchToADeadSessionKeepsThePreviousAccount() {
        AppState& s = twoAccounts();
        // Gives alice a list of her own, so that the failed switch can be seen to leave her lists
        // in place along with her tokens.
        s.togglePin("c_alice");
        const QString token = *s.accessToken();
        const QString refresh = *s.refreshToken();
        server->data().endSessionsOf("u2");

        QCOMPARE(await(s.switchAccount(entryOf("u2"))), std::optional<QString>(kDeadAccount));
        QCOMPARE(s.userId(), QStringLiteral("u1"));
        QCOMPARE(s.accessToken(), token);
        QCOMPARE(s.refreshToken(), refresh);
        QCOMPARE(Api::accessToken, token);
        QCOMPARE(Api::refreshToken, refresh);
        QCOMPARE(storedSecret("token"), token);
        QCOMPARE(s.displayName(), QStringLiteral("Алиса"));
        QCOMPARE(s.pinned(), QStringList{"c_alice"});
        QCOMPARE(Cache::accountKey(), QStringLiteral("u1"));
        // The dead account is dropped from memory and from the store, while the one in force stays
        // whole.
        QVERIFY(entryOf("u2").isEmpty());
        QVERIFY(storedEntryOf("u2").isEmpty());
        QVERIFY(tokensWorkFor(*server, storedEntryOf("u1")));
        QVERIFY(Realtime::instance().wanted());
        // The switch handles its own 401: no session end.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(uiCalls, 0);
        QVERIFY(!s.sessionEnding());
    }

    void offlineSwitchFollowsTheTargetAccount_data() {
        QTest::addColumn<bool>("cachedProfile");
        QTest::newRow("target profile cached") << true;
        QTest::newRow("nothing cached for the target") << false;
    }
    // Without a server the switch still succeeds, on the saved tokens and whatever the device
    // holds for the target. Each data source gets a value of its own, so a field taken from the
    // wrong account or the wrong place shows up.
    void offlineSwitchFollowsTheTargetAccount() {
        QFETCH(bool, cachedProfile);
        AppState& s = twoAccounts();
        s.togglePin("c_alice");
        await(Cache::saveChats(QJsonArray{QJsonObject{{"id", "c_alice"}}}));
        // Seeded in the preferences but read back from the cache database below, so the switch
        // also has to carry such a list over.
        PrefsStore::instance().setTextList("acc_u2_pinned", {"c_bob"});
        if (cachedProfile) {
            // The profile is already there from bob's sign-in. Only the bio is changed, to a text
            // found nowhere else, which proves that the cache was its source.
            QJsonObject cached =
                QJsonDocument::fromJson(CacheStore::instance().text("acc_u2_profile")->toUtf8()).object();
            cached["bio"] = QStringLiteral("Из кэша");
            CacheStore::instance().setText("acc_u2_profile",
                                           QString::fromUtf8(QJsonDocument(cached).toJson()));
        } else {
            // Name, username and email must now come from the saved entry, which has no bio field;
            // hence the empty bio expected below.
            CacheStore::instance().remove("acc_u2_profile");
        }
        QJsonObject alice = server->data().users.value("u1");
        alice["bio"] = QStringLiteral("Био Алисы");
        // Gives alice a bio that would turn up under bob if her profile were left in memory.
        s.applyServerUser(alice);
        const QString bobToken = entryOf("u2").value("token").toString();
        // Cut off only now, because the sign-ins above need the server.
        Api::setBaseUrl(deadServerUrl());

        QCOMPARE(await(s.switchAccount(entryOf("u2"))), std::nullopt);
        QCOMPARE(s.userId(), QStringLiteral("u2"));
        QCOMPARE(s.accessToken(), bobToken);
        QCOMPARE(storedSecret("token"), bobToken);
        QCOMPARE(Cache::accountKey(), QStringLiteral("u2"));
        QCOMPARE(s.displayName(), QStringLiteral("Борис"));
        QCOMPARE(s.username(), QStringLiteral("bob"));
        QCOMPARE(s.email(), QStringLiteral("bob@example.com"));
        QCOMPARE(s.bio(), cachedProfile ? QStringLiteral("Из кэша") : QString());
        QCOMPARE(s.pinned(), QStringList{"c_bob"});
        QVERIFY(Realtime::instance().wanted());

        // Bob's later saves land under his keys; alice's stay as they were.
        QVERIFY(s.togglePin("c_new"));
        const auto pinsOf = [](const QString& account) {
            QStringList ids;
            for (const CacheStore::ListEntry& entry : CacheStore::instance().lists(account).value("pinned"))
                ids.append(entry.item);
            return ids;
        };
        // The order counts: a new pin goes in front of the older one.
        QCOMPARE(pinsOf("u2"), QStringList({"c_new", "c_bob"}));
        QCOMPARE(pinsOf("u1"), QStringList{"c_alice"});
        // Alice's chats are cached by now, so nullopt shows that bob is not given her list.
        QCOMPARE(await(Cache::loadChats()), std::nullopt);
        await(Cache::saveChats(QJsonArray{QJsonObject{{"id", "c_bob"}}}));
        QVERIFY(CacheStore::instance().text("c_u2_chats")->contains("c_bob"));
        QVERIFY(CacheStore::instance().text("c_u1_chats")->contains("c_alice"));
        // Nothing of alice's profile reached bob's saved entry.
        QCOMPARE(entryOf("u2").value("display_name").toString(), QStringLiteral("Борис"));
        QCOMPARE(entryOf("u2").value("email").toString(), QStringLiteral("bob@example.com"));
    }

    void switchingToTheAccountInForceDoesNothing() {
        AppState& s = twoAccounts();
        server->clearRequests();
        const QString token = *s.accessToken();
        // Both calls return nullopt, just like a successful switch, so the unchanged token and the
        // empty request log are what prove that nothing happened.
        QCOMPARE(await(s.switchAccount(entryOf("u1"))), std::nullopt);
        QJsonObject noToken = entryOf("u2");
        noToken.remove("token");
        QCOMPARE(await(s.switchAccount(noToken)), std::nullopt);
        QCOMPARE(s.accessToken(), token);
        QVERIFY(server->requests().isEmpty());
    }

    void signingOutHandsOverToTheNewestSavedAccount() {
        AppState& s = twoAccounts();
        const QString aliceToken = *s.accessToken();
        // True means that another saved account took over, false that none could.
        QCOMPARE(await(s.logout()), true);
        const auto logouts = server->requestsTo("POST", "/auth/logout");
        QCOMPARE(logouts.size(), 1);
        // The request must carry alice's token, although bob takes over within the same call.
        QCOMPARE(logouts.first().bearer(), aliceToken);
        QVERIFY(!server->data().accessTokens.contains(aliceToken));
        QCOMPARE(s.userId(), QStringLiteral("u2"));
        QVERIFY(s.hasSession());
        QCOMPARE(s.accounts().size(), 1);
        QVERIFY(storedEntryOf("u1").isEmpty());
        QCOMPARE(storedSecret("token"), s.accessToken());

        // The last account: nobody takes over.
        QCOMPARE(await(s.logout()), false);
        QVERIFY(!s.hasSession());
        QVERIFY(!Api::accessToken);
        QVERIFY(s.accounts().isEmpty());
        QCOMPARE(storedAccounts().size(), 0);
        QVERIFY(!storedSecret("token"));
        QVERIFY(!storedSecret("refresh"));
        QVERIFY(!Realtime::instance().wanted());
        QCOMPARE(uiCalls, 0);
    }

    void signingOutOfAnEndedSessionIsQuiet() {
        AppState& s = twoAccounts();
        server->data().endSessionsOf("u1");
        server->data().endSessionsOf("u2");
        QCOMPARE(await(s.logout()), false); // bob's session is dead too: nobody takes over
        QVERIFY(!s.hasSession());
        QVERIFY(s.accounts().isEmpty());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!s.sessionEnding());
        QCOMPARE(uiCalls, 0);
    }

    void signingOutWithoutConnectionGoesOnLocally() {
        AppState& s = twoAccounts();
        Api::setBaseUrl(deadServerUrl());
        // The server can't be told, yet alice's entry is still removed.
        QCOMPARE(await(s.logout()), true); // bob takes over offline
        QCOMPARE(s.userId(), QStringLiteral("u2"));
        QVERIFY(entryOf("u1").isEmpty());
    }

    void removingAnAccountMakesNoServerCall() {
        AppState& s = twoAccounts();
        server->clearRequests();
        // Created after the sign-ins, so it counts only signals of the removal.
        QSignalSpy changed(&s, &AppState::changed);
        await(s.removeAccount("u2"));
        QVERIFY(entryOf("u2").isEmpty());
        QVERIFY(storedEntryOf("u2").isEmpty());
        QCOMPARE(s.userId(), QStringLiteral("u1"));
        QVERIFY(s.hasSession());
        QVERIFY(server->requests().isEmpty());
        QVERIFY(changed.count() >= 1);
    }

    // The rows sit on both sides of each limit: without premium 2 < 3 may add and 3 may not; with
    // premium 5 < 6 may and 6 may not.
    void accountLimit_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<int>("saved");
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("2 saved") << false << 2 << true;
        QTest::newRow("3 saved") << false << 3 << false;
        QTest::newRow("premium, 5 saved") << true << 5 << true;
        QTest::newRow("premium, 6 saved") << true << 6 << false;
    }
    void accountLimit() {
        QFETCH(bool, premium);
        QFETCH(int, saved);
        QFETCH(bool, canAdd);
        QJsonArray accounts;
        for (int i = 0; i < saved; ++i)
            accounts.append(
                AccountEntry::make(QString::number(i), "t", std::nullopt, "", "", std::nullopt, "", false));
        // Written straight into the store before the restart, which spares a sign-in for each
        // account.
        await(testsupport::secrets().write("accounts", QString::fromUtf8(QJsonDocument(accounts).toJson())));
        AppState& s = testsupport::restartApp();
        await(s.tryAutoLogin()); // the saved accounts are read with the session
        testsupport::applyPremium(premium);
        QCOMPARE(s.accounts().size(), saved);
        QCOMPARE(s.canAddAccount(), canAdd);
    }
};

QUORVANE_TEST(SessionSwitchTest)
#include "session_switch_test.moc"
