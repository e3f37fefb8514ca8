/*
 * Feeds user records into the application state and checks what the profile, its cached form and
 * the saved account entries hold afterwards. The first cases call applyUser directly without
 * signing in, so what they read comes from the record alone. Later ones sign in to a local server,
 * then change its user data or add delays and errors to see which replies reach the profile. The
 * state is one shared instance, so a case that must prove a read from the cache first replaces it
 * through resetForTests.
 */
#include "session_test_support.h"
#include "test_registry.h"

using namespace sessiontest;

// The own profile as read from user records, its cached form, and fresh records from the server.
class OwnProfileTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

    // Several values come in a form that has to be converted: coins has a fraction, privacy.avatar
    // is a number, notify.groups is a text and premium_until names no time zone. Cases apply this
    // record first, so that leftovers from it show when a thinner one follows.
    static QJsonObject fullRecord() {
        return QJsonObject{
            {"id", "u9"},
            {"username", "zoya"},
            {"handle", "zoya_h"},
            {"email", "zoya@example.com"},
            {"display_name", "Зоя"},
            {"last_name", "Иванова"},
            {"phone", "+7 900"},
            {"bio", "Привет"},
            {"avatar_url", "/media/a.png"},
            {"lastseen_privacy", "contacts"},
            {"is_admin", true},
            {"is_premium", true},
            {"premium_until", "2031-02-03T04:05:06"},
            {"has_cloud_password", true},
            {"cloud_password_hint", "кот"},
            {"read_receipts", false},
            {"privacy", QJsonObject{{"calls", "none"}, {"avatar", 3}}},
            {"notify", QJsonObject{{"private", false}, {"groups", "yes"}}},
            {"birthday", "1990-05-17"},
            {"is_verified", true},
            {"emoji_status", "🌸"},
            {"cover_url", "/media/c.png"},
            {"cover_kind", "image"},
            {"coins", 120.9},
            {"frame", QJsonObject{{"id", "gold"}}},
            {"profile_fx", QJsonObject{{"id", "snow"}}},
            {"cover_item", "item7"},
            {"avatar_ring", "fire"},
        };
    }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() { server.reset(); }

    void recordFillsEveryProfileField() {
        AppState& s = AppState::instance();
        s.applyUser(fullRecord());
        QCOMPARE(s.userId(), QStringLiteral("u9"));
        QCOMPARE(s.idLabel(), QStringLiteral("u9"));
        QCOMPARE(Cache::accountKey(), QStringLiteral("u9"));
        QCOMPARE(s.handle(), QStringLiteral("zoya_h"));
        QCOMPARE(s.displayName(), QStringLiteral("Зоя"));
        QCOMPARE(s.lastName(), QStringLiteral("Иванова"));
        QCOMPARE(s.lastseenPrivacy(), QStringLiteral("contacts"));
        QVERIFY(s.isAdmin() && s.isPremium() && s.hasCloudPassword() && s.isVerified());
        // The text carries no zone and is read as UTC: 04:05:06 stays 04:05:06 whatever the zone
        // of the machine.
        QCOMPARE(s.premiumUntil()->toUTC(), QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6), Qt::UTC));
        QCOMPARE(s.cloudPasswordHint(), QStringLiteral("кот"));
        QVERIFY(!s.readReceipts());
        QCOMPARE(s.privacy().value("calls"), QStringLiteral("none"));
        // A number inside privacy is kept as its text, 3 becoming "3", rather than dropped.
        QCOMPARE(s.privacy().value("avatar"), QStringLiteral("3"));
        QCOMPARE(s.notifySwitches(), (QMap<QString, bool>{{"private", false}, {"groups", true}}));
        QCOMPARE(s.birthday()->date(), QDate(1990, 5, 17));
        // The fraction is cut off, not rounded: 120.9 gives 120, where rounding would give 121.
        QCOMPARE(s.coins(), 120);
        QCOMPARE(s.frame()->value("id").toString(), QStringLiteral("gold"));
        QCOMPARE(s.coverItem(), QStringLiteral("item7"));
        QCOMPARE(s.avatarRing(), QStringLiteral("fire"));
    }

    // A key that is missing or of the wrong kind takes its start value even when the record before
    // had a good one; the ring is the exception. The thinner record goes on top of fullRecord, for
    // otherwise a reset field and an untouched one would look the same.
    void missingAndOddValuesTakeStartValues() {
        AppState& s = AppState::instance();
        s.applyUser(fullRecord());
        s.applyUser(QJsonObject{{"id", "u9"},
                                {"display_name", ""},
                                {"read_receipts", QJsonValue::Null},
                                {"privacy", "none"},
                                {"notify", QJsonArray{}},
                                {"coins", "many"},
                                {"frame", "gold"},
                                {"avatar_ring", ""},
                                {"birthday", "не дата"},
                                {"is_premium", "true"}});
        QCOMPARE(s.username(), QString()); // never the previous record's
        QCOMPARE(s.email(), QString());
        QCOMPARE(s.displayName(), QString());
        QCOMPARE(s.lastName(), QString());
        QVERIFY(!s.handle());
        QCOMPARE(s.lastseenPrivacy(), QStringLiteral("all"));
        QVERIFY(s.readReceipts()); // null turns them on
        QVERIFY(s.privacy().isEmpty());
        QCOMPARE(s.notifySwitches(), AppState::defaultNotifySwitches());
        QCOMPARE(s.coins(), 0);
        QVERIFY(!s.frame());
        // This value outlives its record: an empty ring in the new one leaves the "fire" of
        // fullRecord in place.
        QCOMPARE(s.avatarRing(), QStringLiteral("fire"));
        QVERIFY(!s.birthday());
        QVERIFY(!s.isPremium()); // only the boolean true counts

        // Applying the full record again turns read receipts off. Without that they would still be
        // on from the null above, and the check for an absent key would prove nothing.
        s.applyUser(fullRecord());
        s.applyUser(QJsonObject{{"id", "u9"}, {"birthday", "1990-05-17T10:30:00"}});
        QVERIFY(s.readReceipts()); // absent: on, as at the start
        QCOMPARE(s.birthday()->time(), QTime(10, 30));

        // An unset name stays empty, so name rules can tell it from one the person chose; others see
        // the user name. Only a false switch is off.
        s.applyUser(QJsonObject{{"id", "u9"},
                                {"username", "alice"},
                                {"display_name", ""},
                                {"notify", QJsonObject{{"groups", QJsonValue::Null}, {"private", false}}}});
        QCOMPARE(s.displayName(), QString());
        QCOMPARE(s.nameOrUsername(), QStringLiteral("alice"));
        QCOMPARE(s.notifySwitches(), (QMap<QString, bool>{{"groups", true}, {"private", false}}));
    }

    // A throw has to leave the earlier profile whole. The bad record changes the name too: had
    // fields been assigned on the way to the failing id, "Другая" would show in place of "Зоя".
    void wrongTypeFailsBeforeAnythingChanges() {
        AppState& s = AppState::instance();
        s.applyUser(fullRecord());
        QJsonObject bad = fullRecord();
        bad["display_name"] = "Другая";
        bad["id"] = 42; // only the id is required to be a text
        QVERIFY_THROWS_EXCEPTION(FormatError, s.applyUser(bad));
        QCOMPARE(s.displayName(), QStringLiteral("Зоя"));
        QCOMPARE(s.userId(), QStringLiteral("u9"));
    }

    // Takes the profile through snapshot, cache and a new state, and expects an equal snapshot at
    // the far end. A key added to the snapshot has to be added to the list here as well.
    void cachedProfileHasItsOwnShapeAndReadsBack() {
        AppState& s = AppState::instance();
        s.applyUser(fullRecord());
        s.setCustom({.ring = QStringLiteral("rainbow")});
        const QJsonObject snapshot = s.userSnapshot();
        // avatar_ring is left out: the record has 28 keys and the snapshot 27, although a ring is
        // set just above.
        const QStringList keys{"id",
                               "username",
                               "handle",
                               "email",
                               "display_name",
                               "last_name",
                               "phone",
                               "bio",
                               "avatar_url",
                               "lastseen_privacy",
                               "is_admin",
                               "is_premium",
                               "premium_until",
                               "has_cloud_password",
                               "cloud_password_hint",
                               "read_receipts",
                               "privacy",
                               "notify",
                               "birthday",
                               "is_verified",
                               "emoji_status",
                               "cover_url",
                               "cover_kind",
                               "coins",
                               "frame",
                               "profile_fx",
                               "cover_item"};
        const QStringList snapshotKeys = snapshot.keys();
        QCOMPARE(QSet<QString>(snapshotKeys.begin(), snapshotKeys.end()),
                 QSet<QString>(keys.begin(), keys.end()));
        // The premium end is a moment, written in UTC with milliseconds and a Z. The birthday has
        // no zone mark, so reading it in another zone does not shift the day.
        QCOMPARE(snapshot.value("premium_until").toString(), QStringLiteral("2031-02-03T04:05:06.000Z"));
        QCOMPARE(snapshot.value("birthday").toString(), QStringLiteral("1990-05-17T00:00:00.000"));

        s.cacheProfile();
        QVERIFY(CacheStore::instance().text("acc_u9_profile"));
        AppState& again = AppState::resetForTests();
        QVERIFY(again.loadCachedProfile(QStringLiteral("u9")));
        QCOMPARE(again.userSnapshot(), snapshot);
        // A cached profile of another account is not taken for this one.
        CacheStore::instance().setText("cache_user", QString::fromUtf8(QJsonDocument(snapshot).toJson()));
        QVERIFY(!AppState::resetForTests().loadCachedProfile(QStringLiteral("u1")));
        QVERIFY(AppState::resetForTests().loadCachedProfile(QStringLiteral("u9")));
        // Broken JSON makes the load return false without throwing. The load runs on a new state,
        // so a profile from the call before cannot stand in for it.
        CacheStore::instance().setText("acc_u9_profile", QStringLiteral("{broken"));
        QVERIFY(!AppState::resetForTests().loadCachedProfile(QStringLiteral("u9")));
    }

    // The ring is sent for one combination: the server gives an explicit null and the local ring
    // is not "accent". A missing key says nothing about the server's ring, so it must not count as
    // null.
    void ringChosenHereIsSentWhenTheServerHasNone_data() {
        QTest::addColumn<QString>("localRing");
        QTest::addColumn<QJsonValue>("serverRing");
        QTest::addColumn<bool>("sent");
        QTest::newRow("null, local rainbow") << "rainbow" << QJsonValue(QJsonValue::Null) << true;
        QTest::newRow("null, local accent") << "accent" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("key absent") << "rainbow" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("server has one") << "rainbow" << QJsonValue("fire") << false;
    }
    void ringChosenHereIsSentWhenTheServerHasNone() {
        QFETCH(QString, localRing);
        QFETCH(QJsonValue, serverRing);
        QFETCH(bool, sent);
        signIn("alice");
        AppState& s = AppState::instance();
        s.setCustom({.ring = localRing});
        // The choice must have arrived before the list is cleared, or its PATCH could be counted
        // as the one under test.
        QTRY_COMPARE(server->requestsTo("PATCH", "/me").size(), 1); // the choice itself, sent at once
        server->clearRequests();
        QJsonObject record = server->data().users.value("u1");
        record.remove("avatar_ring");
        if (!serverRing.isUndefined()) record.insert("avatar_ring", serverRing);
        s.applyServerUser(record);
        // Waiting for a quiet network lets a wrongly sent PATCH turn up; counting at once could
        // pass the rows that expect none too early.
        QVERIFY(testsupport::networkQuiet());
        const auto patches = server->requestsTo("PATCH", "/me");
        QCOMPARE(patches.size(), sent ? 1 : 0);
        if (sent) QCOMPARE(patches.first().jsonObject(), QJsonObject({{"avatar_ring", localRing}}));
    }

    void refreshMeUpdatesProfileCacheAndSavedEntry() {
        signIn("alice");
        AppState& s = AppState::instance();
        QSignalSpy changed(&s, &AppState::changed);
        server->data().users["u1"]["display_name"] = QStringLiteral("Алиса П.");
        await(s.refreshMe());
        QCOMPARE(s.displayName(), QStringLiteral("Алиса П."));
        QVERIFY(changed.count() >= 1);
        QTRY_COMPARE(storedEntryOf("u1").value("display_name").toString(), QStringLiteral("Алиса П."));
        QVERIFY(CacheStore::instance().text("acc_u1_profile")->contains(QStringLiteral("Алиса П.")));

        server->addFault({.path = QRegularExpression("^/me$"), .status = 500});
        server->data().users["u1"]["display_name"] = QStringLiteral("Не дойдёт");
        // The failed reply does not throw out of refreshMe, and the profile stays as the last good
        // reply left it.
        await(s.refreshMe());
        QCOMPARE(s.displayName(), QStringLiteral("Алиса П."));
    }

    // Alice's reply is still on its way when Bob's account takes over, and its record must be
    // dropped. Applied anyway, it would put u1 and "Алиса" over Bob's profile.
    void lateProfileReplyDoesNotReachTheNextAccount() {
        signIn("bob");
        signIn("alice");
        AppState& s = AppState::instance();
        // With times = 1 the delay is spent on Alice's request, so a GET of /me made by the switch
        // is answered without it.
        server->addFault({.method = "GET", .path = QRegularExpression("^/me$"), .delayMs = 300, .times = 1});
        auto late = s.refreshMe();
        // The request must be at the server before the switch starts, so that it was sent for
        // Alice's session.
        QTRY_COMPARE(server->requestsTo("GET", "/me").size(), 1);
        QCOMPARE(await(s.switchAccount(entryOf("u2"))), std::nullopt);
        await(std::move(late));
        QCOMPARE(s.userId(), QStringLiteral("u2"));
        QCOMPARE(s.displayName(), QStringLiteral("Борис"));
        QCOMPARE(storedEntryOf("u1").value("display_name").toString(), QStringLiteral("Алиса"));
        QCOMPARE(storedEntryOf("u2").value("display_name").toString(), QStringLiteral("Борис"));
        QVERIFY(tokensWorkFor(*server, storedEntryOf("u1")));
    }
};

QUORVANE_TEST(OwnProfileTest)
#include "own_profile_test.moc"
