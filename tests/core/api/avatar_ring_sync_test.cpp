/*
 * Drives ring changes through AppState against a test server and checks which PATCH requests to
 * /me come out. The path runs from setCustom or resetCustom through AppState's own tokens to the
 * server, whose recorded requests and stored user are then compared. Each test starts from reset
 * stores and state, so neither tokens nor a ring leak from one to the next.
 */
#include "api_test_support.h"
#include "core/app_state.h"
#include "test_registry.h"

using namespace apitest;

// The ring chosen on this device reaches the server; without a session nothing is sent.
class AvatarRingSyncTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        testsupport::resetStores();
        AppState::resetForTests();
    }

    void ringChoiceIsSentWhenSignedIn() {
        auto server = signedInServer();
        AppState& state = AppState::instance();
        // AppState needs the tokens handed over itself; the other test shows that a ring chosen
        // before this call sends nothing.
        state.setTokensForTests(Api::accessToken, Api::refreshToken);

        state.setCustom({.ring = QStringLiteral("rainbow")});
        QTRY_COMPARE(server->requestsTo("PATCH", "/me").size(), 1);
        QCOMPARE(server->requestsTo("PATCH", "/me").first().jsonObject(),
                 QJsonObject({{"avatar_ring", "rainbow"}}));
        QCOMPARE(server->data().users.value("u1").value("avatar_ring").toString(), QStringLiteral("rainbow"));

        // Other choices leave the server alone.
        state.setCustom({.theme = QStringLiteral("default")});
        // Resetting puts the ring back to accent, which is the second PATCH. Had the theme change
        // sent one too, the count or the last body would not match.
        state.resetCustom();
        QTRY_COMPARE(server->requestsTo("PATCH", "/me").size(), 2);
        QCOMPARE(server->requestsTo("PATCH", "/me").last().jsonObject(),
                 QJsonObject({{"avatar_ring", "accent"}}));
    }

    void failuresAndMissingSessionsAreQuiet() {
        auto server = signedInServer();
        AppState& state = AppState::instance();
        state.setCustom({.ring = QStringLiteral("rainbow")});
        state.resetCustom();
        // Waits until traffic has died down, so a late request would still be caught by the check
        // for none.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(server->requestsTo("PATCH", "/me").isEmpty());

        state.setTokensForTests(Api::accessToken, Api::refreshToken);
        server->addFault({.method = "PATCH", .path = QRegularExpression("^/me$"), .status = 500});
        state.setCustom({.ring = QStringLiteral("fire")});
        QTRY_COMPARE(server->requestsTo("PATCH", "/me").size(), 1);
        // The 500 does not roll the choice back: the local ring stays what the user picked.
        QCOMPARE(state.avatarRing(), QStringLiteral("fire"));
    }
};

QUORVANE_TEST(AvatarRingSyncTest)
#include "avatar_ring_sync_test.moc"
