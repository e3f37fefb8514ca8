/*
 * Signs in with user records that have one field changed or removed, then checks that the session
 * holds and the field has its start value. signInWith builds the reply itself around tokens the
 * server issued, so the same session can be restored later. Expected values come from startValue,
 * which asks a separate state instead of a list kept here. Edits go into the server's own user
 * data, so the restart and the account switch meet the altered record over the network.
 */
#include "session_test_support.h"
#include "test_registry.h"

using namespace sessiontest;

// Own records as the server may send them: odd or missing optional fields take their start values
// and never cost the sign-in; only the id is required. Nothing of the previous account carries over.
class ProfileReplyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

    // The start value of a snapshot key, as a record that carries only the id leaves it.
    static QJsonValue startValue(const QString& key) {
        // A local state, apart from the shared instance, so that working out the expected value
        // leaves the signed-in profile alone.
        AppState plain;
        plain.applyUser(QJsonObject{{"id", "u1"}});
        return plain.userSnapshot().value(key);
    }

    // The record goes straight to saveAuthResponse without a sign-in request. A FormatError thrown
    // there comes out through await, which the refused rows rely on.
    void signInWith(const QJsonObject& user) {
        const auto [access, refresh] = server->data().issueTokens("u1");
        const QJsonObject reply{{"access_token", access}, {"refresh_token", refresh}, {"user", user}};
        await(AppState::instance().saveAuthResponse(reply));
    }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() { server.reset(); }

    void oddRepliesSignInWithStartValues_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is left out
        QTest::addColumn<bool>("accepted");
        const QJsonValue absent(QJsonValue::Undefined);
        QTest::newRow("phone as a number") << "phone" << QJsonValue(42) << true;
        QTest::newRow("bio as an object") << "bio" << QJsonValue(QJsonObject{{"text", "x"}}) << true;
        QTest::newRow("username as a list") << "username" << QJsonValue(QJsonArray{"alice"}) << true;
        QTest::newRow("email as a flag") << "email" << QJsonValue(true) << true;
        QTest::newRow("handle as a number") << "handle" << QJsonValue(7) << true;
        QTest::newRow("avatar as an object") << "avatar_url" << QJsonValue(QJsonObject{}) << true;
        QTest::newRow("last seen as a number") << "lastseen_privacy" << QJsonValue(1) << true;
        QTest::newRow("premium end as a number") << "premium_until" << QJsonValue(1700000000) << true;
        QTest::newRow("birthday as a number") << "birthday" << QJsonValue(19900517) << true;
        QTest::newRow("hint as a flag") << "cloud_password_hint" << QJsonValue(false) << true;
        QTest::newRow("coins as text") << "coins" << QJsonValue("many") << true;
        QTest::newRow("privacy as a list") << "privacy" << QJsonValue(QJsonArray{"calls"}) << true;
        QTest::newRow("notify as text") << "notify" << QJsonValue("on") << true;
        QTest::newRow("read receipts as text") << "read_receipts" << QJsonValue("no") << true;
        QTest::newRow("premium as text") << "is_premium" << QJsonValue("true") << true;
        QTest::newRow("username absent") << "username" << absent << true;
        QTest::newRow("email absent") << "email" << absent << true;
        QTest::newRow("bio absent") << "bio" << absent << true;
        QTest::newRow("coins absent") << "coins" << absent << true;
        QTest::newRow("privacy absent") << "privacy" << absent << true;
        QTest::newRow("notify absent") << "notify" << absent << true;
        // The saved account is found by its id, so a record without a text here is refused,
        // whether the key is missing, null or a number.
        QTest::newRow("id absent") << "id" << absent << false;
        QTest::newRow("id null") << "id" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("id as a number") << "id" << QJsonValue(1) << false;
    }
    void oddRepliesSignInWithStartValues() {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        // A reference into the server's data, not a copy: the changes also shape what the server
        // answers after the restart.
        QJsonObject& stored = server->data().users["u1"];
        stored["bio"] = QStringLiteral("Люблю горы");
        stored["privacy"] = QJsonObject{{"calls", "none"}};
        if (value.isUndefined())
            stored.remove(key);
        else
            stored[key] = value;
        AppState& s = AppState::instance();

        if (!accepted) {
            // A refused record must leave nothing half done: no session and no saved account.
            QVERIFY_THROWS_EXCEPTION(FormatError, signInWith(stored));
            QVERIFY(!s.hasSession());
            QVERIFY(s.accounts().isEmpty());
            return;
        }
        signInWith(stored);
        QVERIFY(s.hasSession());
        QCOMPARE(s.userId(), QStringLiteral("u1"));
        // Coins sent as "many" come out as 0, for example, the same as for a record with no coins
        // at all.
        QCOMPARE(s.userSnapshot().value(key), startValue(key));
        QCOMPARE(s.displayName(), QStringLiteral("Алиса"));

        // The same record at the next start: the start stays online, it is not an offline one.
        stored["display_name"] = QStringLiteral("Алиса Новая");
        // The new name exists just on the server, so it tells the two kinds of start apart: an
        // offline one would show the cached "Алиса".
        AppState& restarted = restart();
        QCOMPARE(await(restarted.tryAutoLogin()), true);
        QCOMPARE(restarted.displayName(), QStringLiteral("Алиса Новая")); // the server's, not the cached one
        QCOMPARE(restarted.userSnapshot().value(key), startValue(key));
    }

    // Bob's record arrives without three keys that Alice's had. They must fall back to their start
    // values: coins go from 120 to 0 and calls from "none" to "all".
    void onlineSwitchTakesStartValuesForWhatTheServerLeftOut() {
        server->data().users["u1"]["privacy"] = QJsonObject{{"calls", "none"}};
        signIn("bob");
        signIn("alice");
        AppState& s = AppState::instance();
        QCOMPARE(s.coins(), 120);
        QCOMPARE(s.privacyOf("calls"), QStringLiteral("none"));
        const QJsonObject aliceBefore = entryOf("u1");
        QCOMPARE(aliceBefore.value("email").toString(), QStringLiteral("alice@example.com"));

        // Removed after both sign-ins, so it is the switch that first meets the shorter record.
        QJsonObject& bob = server->data().users["u2"];
        bob.remove("email");
        bob.remove("coins");
        bob.remove("privacy");
        QCOMPARE(await(s.switchAccount(entryOf("u2"))), std::nullopt);
        QCOMPARE(s.userId(), QStringLiteral("u2"));
        QCOMPARE(s.username(), QStringLiteral("bob"));
        QCOMPARE(s.email(), QString());
        QCOMPARE(s.coins(), 0);
        QCOMPARE(s.privacyOf("calls"), QStringLiteral("all"));
        QCOMPARE(entryOf("u2").value("email").toString(), QString());
        // The whole entry is compared, token included, first in memory and then as stored:
        // switching away must not rewrite it.
        QCOMPARE(entryOf("u1"), aliceBefore);
        for (const QJsonValue& item : storedAccounts()) {
            if (item.toObject().value("id") == QStringLiteral("u1")) QCOMPARE(item.toObject(), aliceBefore);
        }
    }
};

QUORVANE_TEST(ProfileReplyTest)
#include "profile_reply_test.moc"
