/*
 * Reports an ended session to the application state, directly or through calls the server answers
 * with 401, and watches when the end takes effect. At first the end is just marked; a later turn
 * of the event loop removes the session and the saved entry and then calls the UI callback. The
 * callback records what it finds, which is how the cases check that order.
 */
#include "session_test_support.h"
#include "test_registry.h"

using namespace sessiontest;

// A session the server ended: handled once, on a later turn, and only for the session in force.
class SessionEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    int uiCalls = 0;
    // Both flags start as true, so a callback that did not run cannot pass the checks for false.
    bool sessionAtUi = true;
    bool entryAtUi = true;

    // Alice signs in last and is in force; Bob's entry is there to show that the end leaves other
    // accounts alone.
    AppState& signedIn() {
        signIn("bob");
        signIn("alice");
        AppState& s = AppState::instance();
        s.setOnSessionEndedUi([this, &s] {
            ++uiCalls;
            sessionAtUi = s.hasSession();
            entryAtUi = !entryOf("u1").isEmpty();
        });
        return s;
    }

private Q_SLOTS:
    void init() {
        server = freshInstall();
        uiCalls = 0;
        sessionAtUi = entryAtUi = true;
    }
    void cleanup() { server.reset(); }

    void endRunsOnceOnALaterTurn() {
        AppState& s = signedIn();
        s.onSessionEnded();
        // Nothing happens inside the caller's turn.
        QVERIFY(s.sessionEnding());
        QVERIFY(s.hasSession());
        QVERIFY(!entryOf("u1").isEmpty());
        QCOMPARE(uiCalls, 0);
        s.onSessionEnded(); // a second report while ending is ignored

        QTRY_COMPARE(uiCalls, 1);
        QVERIFY(!sessionAtUi);
        QVERIFY(!entryAtUi);
        QVERIFY(!s.sessionEnding());
        QVERIFY(!Api::accessToken);
        QVERIFY(!storedSecret("token"));
        QVERIFY(storedEntryOf("u1").isEmpty());
        QVERIFY(!storedEntryOf("u2").isEmpty());
        QVERIFY(!Realtime::instance().wanted());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!s.sessionEnding()); // no second end under way
        QCOMPARE(uiCalls, 1);

        // Without a session there is nothing to end.
        s.onSessionEnded();
        QVERIFY(!s.sessionEnding());
        testsupport::settle();
        QCOMPARE(uiCalls, 1);
    }

    void serverEndedSessionReachesTheUiOnce() {
        AppState& s = signedIn();
        server->data().endSessionsOf("u1");
        // All three calls start before the first is awaited, so several 401 replies meet the same
        // ended session and must lead to one UI call.
        auto first = Api::me();
        auto second = Api::chats();
        auto third = Api::sessions();
        for (int i = 0; i < 3; ++i) {
            try {
                if (i == 0) await(std::move(first));
                if (i == 1) await(std::move(second));
                if (i == 2) await(std::move(third));
                QFAIL("a call with an ended session succeeded");
            } catch (const ApiException& error) {
                QCOMPARE(error.statusCode, 401);
            }
        }
        QTRY_COMPARE(uiCalls, 1);
        QVERIFY(!sessionAtUi);
        QVERIFY(!entryAtUi);
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!s.sessionEnding()); // no second end under way
        QCOMPARE(uiCalls, 1);
        QCOMPARE(s.accounts().size(), 1);
    }

    void expiredAccessTokenIsRefreshedWithoutEnding() {
        AppState& s = signedIn();
        // The refresh token still works here, so the call gets a new access token and succeeds.
        // That token must reach both the store and the saved entry, or the two would disagree at
        // the next start.
        server->data().expireAccessTokens();
        QCOMPARE(await(Api::me()).value("id").toString(), QStringLiteral("u1"));
        QCOMPARE(storedSecret("token"), s.accessToken());
        QCOMPARE(storedEntryOf("u1").value("token").toString(), *s.accessToken());
        QVERIFY(tokensWorkFor(*server, storedEntryOf("u1")));
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!s.sessionEnding());
        QCOMPARE(uiCalls, 0);
    }
};

QUORVANE_TEST(SessionEndTest)
#include "session_end_test.moc"
