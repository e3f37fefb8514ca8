/*
 * Checks how the client reacts to 401 answers: when it asks for new tokens, which calls it sends
 * again, and when it reports the session as ended. A test signs in against the in-process server,
 * makes tokens invalid on the server while the client still holds them, starts calls, and compares
 * the server's request log with the counts in HookLog. Tokens and hooks are process-wide state in
 * Api, and signedInServer clears them, so hooks are installed after it.
 */
#include "api_test_support.h"
#include "test_registry.h"

using namespace apitest;

namespace {

struct HookLog {
    int refreshed = 0;
    int ended = 0;
    QString access;
    std::optional<QString> refresh;

    // The lambdas keep a pointer to this object, so it must stay at the same address and outlive
    // every call that can fire them.
    void install() {
        Api::onTokensRefreshed = [this](QString a, std::optional<QString> r) {
            ++refreshed;
            access = a;
            refresh = r;
        };
        Api::onSessionEnded = [this] { ++ended; };
    }
};

int refreshRequests(const TestServer& server) {
    return int(server.requestsTo("POST", "/auth/refresh").size());
}

} // namespace

// Qt Test runs the private slots as tests and calls init before each, so no tokens or hooks carry
// over from the previous one.
class ApiRefreshTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { resetApi(); }

    void concurrent401sShareOneRefresh() {
        auto server = signedInServer();
        HookLog hooks;
        hooks.install();
        const QString deadToken = *Api::accessToken;
        server->data().expireAccessTokens();

        // QCoro tasks start running when called, so all three are under way before the first
        // await. Awaiting them one by one would let the first refresh finish before the second
        // call starts, and nothing would be shared.
        auto first = Api::me();
        auto second = Api::chats();
        auto third = Api::sessions();
        QCOMPARE(testsupport::await(std::move(first)).value("id").toString(), QStringLiteral("u1"));
        QVERIFY(!testsupport::await(std::move(second)).isEmpty());
        QVERIFY(!testsupport::await(std::move(third)).isEmpty());

        QCOMPARE(refreshRequests(*server), 1);
        QVERIFY(*Api::accessToken != deadToken);
        // Each call was sent twice: once with the dead token, once with the new one.
        for (const char* path : {"/me", "/chats", "/sessions"}) {
            const QList<TestServer::Request> sent = server->requestsTo("GET", path);
            QCOMPARE(sent.size(), 2);
            QCOMPARE(sent.first().bearer(), deadToken);
            QCOMPARE(sent.last().bearer(), *Api::accessToken);
        }
        QCOMPARE(hooks.refreshed, 1);
        QCOMPARE(hooks.access, *Api::accessToken);
        QCOMPARE(hooks.refresh, Api::refreshToken);
        QVERIFY(server->data().refreshTokens.contains(*Api::refreshToken));
        QCOMPARE(hooks.ended, 0);
        // The refresh went without a bearer.
        QVERIFY(server->requestsTo("POST", "/auth/refresh").first().bearer().isEmpty());
    }

    void failedRefreshEndsTheSessionOnce() {
        auto server = signedInServer();
        HookLog hooks;
        hooks.install();
        server->data().expireAccessTokens();
        // With the refresh tokens gone too, the server turns the refresh down; the three calls
        // then get a 401 each while the hook fires once.
        server->data().refreshTokens.clear();

        auto first = Api::me();
        auto second = Api::chats();
        auto third = Api::sessions();
        for (auto error :
             {apiErrorOf(std::move(first)), apiErrorOf(std::move(second)), apiErrorOf(std::move(third))}) {
            QVERIFY(error);
            QCOMPARE(error->statusCode, 401);
        }
        QCOMPARE(refreshRequests(*server), 1);
        QCOMPARE(hooks.ended, 1);
        QCOMPARE(hooks.refreshed, 0);
        // A failed refresh leaves no new token to try, so the call is not sent a second time.
        QCOMPARE(server->requestsTo("GET", "/me").size(), 1);

        // A later 401 starts a fresh refresh, and its failure is reported again.
        QVERIFY(apiErrorOf(Api::me()));
        QCOMPARE(refreshRequests(*server), 2);
        QCOMPARE(hooks.ended, 2);
    }

    void resendThat401sAgainEndsTheSession() {
        auto server = signedInServer();
        HookLog hooks;
        hooks.install();
        // The route answers 401 whatever the token, so the refresh succeeds and the resend still
        // fails: GET, refresh, GET, then the end of the session.
        server->route("GET", "/me", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::error(401, QStringLiteral("Нет"));
        });
        const auto error = apiErrorOf(Api::me());
        QVERIFY(error);
        QCOMPARE(error->message, QStringLiteral("Нет"));
        QCOMPARE(refreshRequests(*server), 1);
        QCOMPARE(server->requestsTo("GET", "/me").size(), 2); // never a third attempt
        QCOMPARE(hooks.refreshed, 1);
        QCOMPARE(hooks.ended, 1);
    }

    void refreshReplyShapes() {
        auto server = signedInServer();
        HookLog hooks;
        hooks.install();
        const QString oldRefresh = *Api::refreshToken;
        // Without refresh_token the old one is kept.
        server->route("POST", "/auth/refresh", [&server](const TestServer::Request&, const QStringList&) {
            const QString access = server->data().issueTokens("u1").first;
            return TestServer::Reply::json(QJsonObject{{"access_token", access}});
        });
        server->data().accessTokens.remove(*Api::accessToken);
        QCOMPARE(testsupport::await(Api::me()).value("id").toString(), QStringLiteral("u1"));
        QCOMPARE(Api::refreshToken, oldRefresh);
        QCOMPARE(hooks.refresh, oldRefresh);

        // Without access_token the refresh failed.
        server->route("POST", "/auth/refresh", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{{"refresh_token", "rt_new"}});
        });
        server->data().expireAccessTokens();
        QCOMPARE(apiErrorOf(Api::me())->statusCode, 401);
        // A refresh_token in a reply that lacks access_token is not taken over, so rt_new must not
        // show up here.
        QCOMPARE(Api::refreshToken, oldRefresh);
        // The count covers both halves: the first one refreshed successfully and added nothing.
        QCOMPARE(hooks.ended, 1);
    }

    void withoutRefreshTokenThe401EndsTheSessionAtOnce() {
        auto server = signedInServer();
        HookLog hooks;
        hooks.install();
        Api::refreshToken.reset();
        server->data().expireAccessTokens();
        QCOMPARE(apiErrorOf(Api::me())->statusCode, 401);
        QCOMPARE(refreshRequests(*server), 0);
        QCOMPARE(hooks.ended, 1);
    }

    void signInAndTokenless401sAreOrdinaryFailures() {
        auto server = signedInServer();
        HookLog hooks;
        hooks.install();
        const auto wrong = apiErrorOf(Api::login("alice", "wrong-password", "d1", "Windows"));
        QVERIFY(wrong);
        QCOMPARE(wrong->statusCode, 401);
        QCOMPARE(wrong->message, QStringLiteral("Неверный логин или пароль"));
        QVERIFY(server->requestsTo("POST", "/auth/login").first().bearer().isEmpty());

        // The refresh token is still held, so the zero refresh requests below show that a call
        // without an access token does not try to renew the session.
        Api::accessToken.reset();
        QCOMPARE(apiErrorOf(Api::me())->statusCode, 401);
        QCOMPARE(refreshRequests(*server), 0);
        QCOMPARE(hooks.ended, 0);
    }

    // A refresh that finishes after the session changed (account switch) must not overwrite the new
    // tokens, and its waiting calls must not end the new session.
    void refreshOfAnEarlierSessionIsDropped() {
        auto server = signedInServer();
        HookLog hooks;
        hooks.install();
        server->data().expireAccessTokens();
        // Holds the refresh answer back for 400 ms, which leaves time to switch accounts while it
        // is pending.
        server->addFault(
            {.method = "POST", .path = QRegularExpression("^/auth/refresh$"), .delayMs = 400, .times = 1});
        const QString aliceRefresh = *Api::refreshToken;
        QStringList replaced; // used refresh token, new access, new refresh
        Api::onReplacedTokensRefreshed = [&replaced](QString used, QString access,
                                                     std::optional<QString> refresh) {
            replaced = {used, access, refresh.value_or(QString())};
        };
        auto call = Api::me();
        // Spins the event loop until the server has the refresh request; switching earlier would
        // test a different order of events.
        QTRY_COMPARE(refreshRequests(*server), 1);
        const auto [bobAccess, bobRefresh] = server->data().issueTokens("u2");
        // sessionGeneration stays as it is here, unlike in the next test, so the changed tokens
        // alone must be enough for the client to drop the late result.
        Api::accessToken = bobAccess;
        Api::refreshToken = bobRefresh;

        QCOMPARE(apiErrorOf(std::move(call))->statusCode, 401);
        QCOMPARE(Api::accessToken, bobAccess);
        QCOMPARE(Api::refreshToken, bobRefresh);
        QCOMPARE(hooks.refreshed, 0);
        QCOMPARE(hooks.ended, 0);
        // The earlier session's new pair is reported for whoever keeps that session.
        QCOMPARE(replaced.size(), 3);
        QCOMPARE(replaced[0], aliceRefresh);
        // accessTokens maps a token to its user id, so this shows that the reported pair belongs
        // to u1 and not to u2.
        QCOMPARE(server->data().accessTokens.value(replaced[1]), QStringLiteral("u1"));
        QCOMPARE(server->data().refreshTokens.value(replaced[2]), QStringLiteral("u1"));
        QCOMPARE(testsupport::await(Api::me()).value("id").toString(), QStringLiteral("u2"));
    }

    void a401OfAnEarlierSessionIsNotResentWithTheNewOne() {
        auto server = signedInServer();
        HookLog hooks;
        hooks.install();
        server->data().expireAccessTokens();
        server->addFault({.method = "GET", .path = QRegularExpression("^/me$"), .delayMs = 300, .times = 1});
        auto call = Api::me();
        QTRY_COMPARE(server->requestsTo("GET", "/me").size(), 1);
        // Another account takes over while the first account's call is under way.
        const auto [bobAccess, bobRefresh] = server->data().issueTokens("u2");
        Api::accessToken = bobAccess;
        Api::refreshToken = bobRefresh;
        ++Api::sessionGeneration;

        QCOMPARE(apiErrorOf(std::move(call))->statusCode, 401);
        // The client now holds a valid pair of u2. The late 401 must neither spend that refresh
        // token nor send the first user's call under the second account.
        QCOMPARE(refreshRequests(*server), 0);
        QCOMPARE(server->requestsTo("GET", "/me").size(), 1);
        QCOMPARE(hooks.ended, 0);
    }
};

QUORVANE_TEST(ApiRefreshTest)
#include "api_refresh_test.moc"
