/*
 * Drives AppState against a test server and checks where each change to an account's lists and
 * switches ends up: in memory, in the rows of the cache database, in the preferences document or
 * in a request to the server. Each test starts from a fresh install, and most sign in through
 * alice(). Lists are loaded at sign-in, so tests of older stored forms write their preferences
 * before that call. Requests that are not awaited are waited for with QTRY_COMPARE, which keeps
 * the event loop running.
 */
#include "session_test_support.h"
#include "test_registry.h"

#include <QFile>
#include <QFileInfo>

using namespace sessiontest;

namespace {

PrefsStore& prefs() {
    return PrefsStore::instance();
}

// Reads the preferences document, where storedList reads the cache database; comparing the two
// shows which store a change reached.
std::optional<QStringList> stored(const QString& key) {
    return prefs().getTextList(key);
}

// A list of the account as the cache database holds it, in its order; a mute as "chat:end".
QStringList storedList(const QString& name, const QString& account = QStringLiteral("u1")) {
    // A list without rows comes back empty, which is how the tests show that nothing is stored
    // under a name.
    QStringList ids;
    // Only mutes carry a value worth showing: a mute of c1 without end reads as "c1:0", while a
    // pin is just its id.
    for (const CacheStore::ListEntry& entry : CacheStore::instance().lists(account).value(name))
        ids.append(name == "muted" ? entry.item + ':' + QString::number(entry.value) : entry.item);
    return ids;
}

// Flushes first, so that changes still held in memory are in the file before it is read. A file
// that cannot be opened gives empty bytes.
QByteArray prefsFileBytes() {
    prefs().flush();
    QFile file(prefs().filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Pins, archive, mutes, hidden messages, played voices and revealed gifts per account, and the
// account's privacy and notification switches.
class AccountListsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

    // Alice in force, with her lists loaded.
    AppState& alice() {
        // Requests made while signing in are cleared, so counts and first() in a test see only
        // what the test itself caused.
        signIn("alice");
        server->clearRequests();
        return AppState::instance();
    }

    // The ends sent to the server for one chat, oldest first: -1 for a mute without end, 0 for an
    // unmute, otherwise a time in milliseconds. JSON numbers are doubles, which hold such times
    // exactly. A body without "until" would also read as 0.
    QList<qint64> mutesSent(const QString& chatId) {
        QList<qint64> sent;
        for (const auto& request : server->requestsTo("PUT", "/chats/" + chatId + "/mute"))
            sent.append(qint64(request.jsonObject().value("until").toDouble()));
        return sent;
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around every test function and every data row, so no row sees
    // the pins or requests of another.
    void init() { server = freshInstall(); }
    void cleanup() { server.reset(); }

    void pinLimit_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<int>("limit");
        QTest::newRow("without premium") << false << 5;
        QTest::newRow("premium") << true << 10;
    }
    void pinLimit() {
        QFETCH(bool, premium);
        QFETCH(int, limit);
        AppState& s = alice();
        testsupport::applyPremium(premium);
        // Fills the list to its limit with the chats "0", "1" and so on; each of these pins must
        // be accepted.
        for (int i = 0; i < limit; ++i)
            QVERIFY(s.togglePin(QString::number(i)));
        // The spy starts after the filling, so it counts only what the refused pin raises, which
        // must be nothing.
        QSignalSpy changed(&s, &AppState::changed);
        QVERIFY(!s.togglePin("extra"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(s.pinned().size(), limit);
        // New pins go to the front: with a limit of 5 the chats 0 to 4 were pinned, and 4 comes
        // first.
        QCOMPARE(s.pinned().first(), QString::number(limit - 1)); // most recent first
        QCOMPARE(storedList("pinned").size(), limit);
        // Chat "3" is pinned under both limits. Taking it out frees one place, which is why
        // "extra" is accepted afterwards.
        QVERIFY(s.togglePin("3")); // unpinning always works
        QVERIFY(!s.isPinned("3"));
        QVERIFY(s.togglePin("extra"));
    }

    // A chat is never both pinned and archived here: each action undoes the other, in memory and
    // in the stored rows.
    void pinningAndArchivingExcludeEachOther() {
        AppState& s = alice();
        s.setArchived("c1", true);
        QVERIFY(s.isArchived("c1"));
        QVERIFY(s.togglePin("c1"));
        QVERIFY(s.isPinned("c1"));
        QVERIFY(!s.isArchived("c1"));
        s.setArchived("c1", true);
        QVERIFY(!s.isPinned("c1"));
        QCOMPARE(storedList("archived"), QStringList{"c1"});
        QCOMPARE(storedList("pinned"), QStringList());
        s.setArchived("c1", false);
        QVERIFY(!s.isArchived("c1"));
    }

    void mutesAreSentAndKept() {
        AppState& s = alice();
        // muteFor takes a length but sends an end time. Reading the clock on both sides of the
        // call gives the range in which that end must lie.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        s.muteFor("c1", 3600000);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QTRY_COMPARE(mutesSent("c1").size(), 1);
        const qint64 until = mutesSent("c1").first();
        QVERIFY(until >= before + 3600000 && until <= after + 3600000);
        QCOMPARE(s.mutes().value("c1"), until);
        QVERIFY(s.isMuted("c1"));
        QCOMPARE(storedList("muted"), QStringList{"c1:" + QString::number(until)});

        // A mute without end has two forms: -1 in the request and 0 in memory and in the rows.
        // They must not be mixed up, since 0 in a request means unmute.
        s.muteFor("c2", std::nullopt);
        QTRY_COMPARE(mutesSent("c2"), QList<qint64>{-1});
        QCOMPARE(s.mutes().value("c2"), 0);
        QVERIFY(s.isMuted("c2"));

        s.unmute("c2");
        QTRY_COMPARE(mutesSent("c2"), (QList<qint64>{-1, 0}));
        QVERIFY(!s.isMuted("c2"));
        // Toggling a chat that is not muted mutes it without end, so the two toggles add -1 and
        // then 0 to the requests.
        s.toggleMute("c2");
        QVERIFY(s.isMuted("c2"));
        s.toggleMute("c2");
        QVERIFY(!s.isMuted("c2"));
        QTRY_COMPARE(mutesSent("c2"), (QList<qint64>{-1, 0, -1, 0}));

        // A mute that ran out is dropped when asked.
        s.muteFor("c3", -1000); // ended a second ago
        QVERIFY(!s.isMuted("c3"));
        QVERIFY(!s.mutes().contains("c3"));
        QVERIFY(!storedList("muted").join(',').contains("c3"));
    }

    void serverMutesAreTakenIn() {
        AppState& s = alice();
        const qint64 future = QDateTime::currentMSecsSinceEpoch() + 600000;
        // These four are muted beforehand, so that a mute cleared by the server's list can be told
        // from one that was never there.
        for (const QString chatId : {"past", "zero", "absent", "untouched"})
            s.muteFor(chatId, std::nullopt);
        QSignalSpy changed(&s, &AppState::changed);
        const QJsonArray chats{
            QJsonObject{{"id", "ever"}, {"muted_until", -1}},
            QJsonObject{{"id", "later"}, {"muted_until", double(future)}},
            QJsonObject{{"id", "past"}, {"muted_until", 1000}},
            QJsonObject{{"id", "zero"}, {"muted_until", 0}},
            QJsonObject{{"id", "absent"}},
            QJsonObject{{"id", 5}, {"muted_until", -1}},
        };
        // The whole list raises one signal. An end that has passed, a 0 or a missing muted_until
        // clears the mute, while a chat not in the list keeps its own.
        s.syncMutes(chats);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s.mutes().value("ever"), 0);
        QCOMPARE(s.mutes().value("later"), future);
        QVERIFY(!s.mutes().contains("past"));
        QVERIFY(!s.mutes().contains("zero"));
        QVERIFY(!s.mutes().contains("absent"));
        QVERIFY(s.mutes().contains("untouched"));
        // What remains is "ever", "later" and "untouched"; the record whose id is the number 5
        // adds nothing.
        QCOMPARE(s.mutes().size(), 3);
        s.syncMutes(chats);
        QCOMPARE(changed.count(), 1); // nothing new
        // A mute that came from the server is not sent back to it.
        QVERIFY(server->requestsTo("PUT", "/chats/ever/mute").isEmpty());
    }

    // Two of the six mutes are readable. The id ends at the last colon, so "room:with:colons"
    // survives whole; an entry without a colon, without an id or without a clean number after the
    // colon is dropped.
    void storedFormsReadBack() {
        prefs().setTextList("acc_u1_muted",
                            {"a:0", "nocolon", ":5", "b:12x", "room:with:colons:99999999999999", "c:"});
        prefs().setTextList("acc_u1_pinned", {"p2", "p1"});
        prefs().setTextList("acc_u1_hidden", {"m1"});
        AppState& s = alice();
        QCOMPARE(s.mutes().size(), 2);
        QCOMPARE(s.mutes().value("a"), 0);
        QCOMPARE(s.mutes().value("room:with:colons"), 99999999999999);
        QCOMPARE(s.pinned(), QStringList({"p2", "p1"}));
        QVERIFY(s.isMsgHidden("m1"));
        s.hideMessage("m2");
        // The first change after loading stores the list with the id read from the preferences as
        // well as the new one.
        QCOMPARE(storedList("hidden"), QStringList({"m1", "m2"}));
    }

    // These keys carry no account prefix. Their entries become part of the signed-in account's
    // lists, and later changes go to the account's own rows while the global lists keep their old
    // content.
    void olderGlobalListsAreReadButNotWritten() {
        prefs().setTextList("archivedChats", {"old1"});
        prefs().setTextList("hiddenMessages", {"oldm"});
        prefs().setTextList("mutedUntil", {"oldc:0"});
        AppState& s = alice();
        QVERIFY(s.isArchived("old1"));
        QVERIFY(s.isMsgHidden("oldm"));
        QVERIFY(s.isMuted("oldc"));
        s.setArchived("new1", true);
        QCOMPARE(storedList("archived"), QStringList({"old1", "new1"}));
        QCOMPARE(stored("archivedChats"), QStringList{"old1"});
        QCOMPARE(stored("mutedUntil"), QStringList{"oldc:0"});
    }

    // An older global list that cannot be read stays as it is, and the account's own list still saves.
    void unreadableOlderListDoesNotStopSaving() {
        // A plain text stands where a list is expected, so it reads as no list at all.
        prefs().setText("archivedChats", QStringLiteral("old1"));
        AppState& s = alice();
        QVERIFY(s.archived().isEmpty());
        s.setArchived("a1", true);
        QCOMPARE(storedList("archived"), QStringList{"a1"});
        QCOMPARE(prefs().getText("archivedChats"), QStringLiteral("old1"));
    }

    void unreadableStoredListIsLeftAsStored() {
        // Both values have the wrong type for their list. The lists start empty and accept changes
        // in memory, yet the stored values must survive those changes.
        prefs().setText("acc_u1_pinned", QStringLiteral("p1,p2"));
        prefs().setInt("acc_u1_muted", 7);
        AppState& s = alice();
        QVERIFY(s.pinned().isEmpty());
        QVERIFY(s.togglePin("p3"));
        s.muteFor("c1", std::nullopt);
        s.setArchived("a1", true);
        QCOMPARE(prefs().getText("acc_u1_pinned"), QStringLiteral("p1,p2"));
        QCOMPARE(prefs().getInt("acc_u1_muted"), 7);
        QCOMPARE(storedList("archived"), QStringList{"a1"}); // the readable ones still save
    }

    void longListsKeepTheirNewestEntries() {
        AppState& s = alice();
        // The loops run up to and including the cap, one entry too many: v0 to v3000 is 3001 ids
        // for 3000 places, so v0 loses its row.
        for (int i = 0; i <= AppState::kKeptVoices; ++i)
            s.markVoicePlayed("v" + QString::number(i));
        for (int i = 0; i <= AppState::kKeptGifts; ++i)
            s.markGiftRevealed("g" + QString::number(i));
        const QStringList voices = storedList("voices");
        QCOMPARE(voices.size(), AppState::kKeptVoices);
        QCOMPARE(voices.first(), QStringLiteral("v1"));
        QCOMPARE(voices.last(), QStringLiteral("v3000"));
        QCOMPARE(storedList("gifts_seen").size(), AppState::kKeptGifts);
        QCOMPARE(storedList("gifts_seen").first(), QStringLiteral("g1"));
        QVERIFY(s.isVoicePlayed("v0")); // memory is not trimmed

        // A restart replaces memory with what was stored, so v0, still known as played a moment
        // ago, is now forgotten.
        AppState& after = restart();
        QVERIFY(await(after.tryAutoLogin()));
        QVERIFY(!after.isVoicePlayed("v0"));
        QVERIFY(after.isVoicePlayed("v1"));
        QVERIFY(after.isGiftRevealed("g500"));
        QVERIFY(!after.isGiftRevealed("g0"));
    }

    void withoutUserNothingIsSaved() {
        prefs().setTextList("acc_none_pinned", {"n1"});
        AppState& s = AppState::instance();
        // No one is signed in, so the lists are loaded by hand and come from the keys of the
        // account "none". Changes then work in memory but reach neither the preferences nor the
        // cache database.
        s.loadAccountPrefs();
        QCOMPARE(s.pinned(), QStringList{"n1"});
        QVERIFY(s.togglePin("n2"));
        s.hideMessage("m1");
        QCOMPARE(stored("acc_none_pinned"), QStringList{"n1"});
        QVERIFY(!prefs().contains("acc_none_hidden"));
        QVERIFY(CacheStore::instance().lists("none").isEmpty());
    }

    void eachAccountHasItsOwnLists() {
        AppState& s = alice();
        s.togglePin("a_chat");
        signIn("bob");
        QVERIFY(s.pinned().isEmpty());
        s.togglePin("b_chat");
        // switchAccount gives nullopt when the switch went through. The reference s stays valid
        // across both accounts, since there is one AppState.
        QCOMPARE(await(s.switchAccount(entryOf("u1"))), std::nullopt);
        QCOMPARE(s.pinned(), QStringList{"a_chat"});
        QCOMPARE(storedList("pinned", "u2"), QStringList{"b_chat"});
    }

    // A user upgrading keeps every list: each account's lists leave the preferences document for the
    // cache database once, and are read from there after a restart.
    void listsOfAnOlderDocumentMoveOnce() {
        QStringList hidden;
        // Three ids over the cap: h0, h1 and h2 are the oldest and must go, which makes h3 the
        // first one kept.
        for (int i = 0; i < AppState::kKeptHidden + 3; ++i)
            hidden << "h" + QString::number(i);
        const qint64 later = QDateTime::currentMSecsSinceEpoch() + 3600000;
        const QHash<QString, QStringList> older{
            {"acc_u1_archived", {"a1", "a2"}}, {"acc_u1_pinned", {"p2", "p1"}},
            {"acc_u1_voices", {"v1", "v2"}},   {"acc_u1_hidden", hidden},
            {"acc_u1_gifts_seen", {"g1"}},     {"acc_u1_muted", {"m1:0", "m2:" + QString::number(later)}},
            {"acc_u2_pinned", {"bob_pin"}},
        };
        for (auto it = older.constBegin(); it != older.constEnd(); ++it)
            prefs().setTextList(it.key(), it.value());
        // Puts the lists into the file on disk, so that their absence from it later proves a
        // removal.
        prefs().flush();

        // The first run signs in and moves the lists. The second starts again with the document
        // already emptied of them, so the same results can only come from the cache database.
        for (int run = 0; run < 2; ++run) {
            AppState& s = run == 0 ? alice() : restart();
            if (run == 1) QVERIFY(await(s.tryAutoLogin()));
            QCOMPARE(s.archived().ids(), QStringList({"a1", "a2"}));
            QCOMPARE(s.pinned(), QStringList({"p2", "p1"}));
            QVERIFY(s.isVoicePlayed("v1") && s.isVoicePlayed("v2"));
            QVERIFY(s.isGiftRevealed("g1"));
            QCOMPARE(s.mutes().value("m1"), 0);
            QCOMPARE(s.mutes().value("m2"), later);
            // The hidden ids keep the newest of the cap.
            QCOMPARE(s.hiddenMessages().size(), AppState::kKeptHidden);
            QVERIFY(!s.isMsgHidden("h2"));
            QVERIFY(s.isMsgHidden("h3") && s.isMsgHidden(hidden.last()));
            const QByteArray document = prefsFileBytes();
            for (const QString& key : older.keys()) {
                // The key must be gone both from the preferences in memory and from the bytes of
                // the file.
                QVERIFY2(!prefs().contains(key), qPrintable(key));
                QVERIFY2(!document.contains(key.toUtf8()), qPrintable(key));
            }
            // Bob does not sign in during this test, yet his list has moved along with Alice's.
            QCOMPARE(storedList("pinned", "u2"), QStringList{"bob_pin"});
            QCOMPARE(storedList("hidden").size(), AppState::kKeptHidden);
        }
    }

    void hiddenMessagesKeepTheNewest() {
        AppState& s = alice();
        // Two over the cap, so m0 and m1 fall out. Unlike played voices, hidden ids are trimmed in
        // memory too, not only in the rows.
        const int total = AppState::kKeptHidden + 2;
        for (int i = 0; i < total; ++i)
            s.hideMessage("m" + QString::number(i));
        QCOMPARE(s.hiddenMessages().size(), AppState::kKeptHidden);
        QVERIFY(!s.isMsgHidden("m0") && !s.isMsgHidden("m1"));
        QVERIFY(s.isMsgHidden("m2") && s.isMsgHidden("m" + QString::number(total - 1)));
        const QStringList rows = storedList("hidden");
        QCOMPARE(rows.size(), AppState::kKeptHidden);
        QCOMPARE(rows.first(), QStringLiteral("m2"));
        QCOMPARE(rows.last(), "m" + QString::number(total - 1));
    }

    // Marking a voice note played with long lists behind it writes its own row, and the preferences
    // document is not written at all.
    void aMarkWritesOneSmallRowNotTheDocument() {
        AppState& s = alice();
        // The 2000 voices stay below their cap of 3000, so the later mark has no old row to push
        // out.
        for (int i = 0; i < 2000; ++i) {
            s.markVoicePlayed("v" + QString::number(i));
            s.hideMessage("h" + QString::number(i));
        }
        CacheStore& cache = CacheStore::instance();
        // Rows still waiting from the setup are written now; otherwise they would be counted with
        // the single mark below.
        QVERIFY(cache.flush());
        const QByteArray document = prefsFileBytes();
        const QDateTime written = QFileInfo(prefs().filePath()).lastModified();
        const qint64 rowsBefore = cache.rowsWritten();

        s.markVoicePlayed("fresh");
        QVERIFY(cache.flush()); // what the end of the turn does
        QVERIFY(prefs().flush());
        QCOMPARE(cache.rowsWritten() - rowsBefore, 1);
        // Equal bytes alone would also pass if the same content were written again, so the time of
        // the last change is compared too.
        QCOMPARE(prefsFileBytes(), document);
        QCOMPARE(QFileInfo(prefs().filePath()).lastModified(), written);
        QCOMPARE(storedList("voices").last(), QStringLiteral("fresh"));
    }

    void privacyValues() {
        AppState& s = alice();
        // The record is a copy: the server's own user stays as it was, and the new value reaches
        // AppState only through applyServerUser.
        QJsonObject record = server->data().users.value("u1");
        record["lastseen_privacy"] = QStringLiteral("contacts");
        s.applyServerUser(record);
        QCOMPARE(s.privacyOf("lastseen"), QStringLiteral("contacts"));
        QCOMPARE(s.privacyOf("calls"), QStringLiteral("all"));

        await(s.setPrivacyValue("calls", "none"));
        QCOMPARE(s.privacyOf("calls"), QStringLiteral("none"));
        // Only the value that changed is sent, not the whole set of privacy values.
        QCOMPARE(server->requestsTo("PUT", "/me/privacy").first().jsonObject().value("values").toObject(),
                 QJsonObject({{"calls", "none"}}));
        await(s.setPrivacyValue("lastseen", "none"));
        QCOMPARE(s.privacyOf("lastseen"), QStringLiteral("none"));

        // The server refuses "everyone" with 422 and the error reaches the caller. The flag makes
        // the test fail if nothing is thrown, and the value in force must still be "none".
        bool failed = false;
        try {
            await(s.setPrivacyValue("calls", "everyone"));
        } catch (const ApiException& error) {
            failed = error.statusCode == 422;
        }
        QVERIFY(failed);
        QCOMPARE(s.privacyOf("calls"), QStringLiteral("none"));
    }

    void readReceiptsSwitch() {
        AppState& s = alice();
        await(s.setReadReceipts(false));
        QVERIFY(!s.readReceipts());
        QCOMPARE(server->requestsTo("PUT", "/me/privacy").last().jsonObject().value("read_receipts"),
                 QJsonValue(false));
        QCOMPARE(server->data().users.value("u1").value("read_receipts"), QJsonValue(false));

        // Added after the first call, so that one succeeds and only the next change of the switch
        // meets the error.
        server->addFault({.path = QRegularExpression("^/me/privacy$"), .status = 500});
        bool failed = false;
        try {
            await(s.setReadReceipts(true));
        } catch (const ApiException&) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(s.readReceipts()); // stays as set until the server's next record
    }

    void notificationSwitches() {
        AppState& s = alice();
        QSignalSpy changed(&s, &AppState::changed);
        await(s.setNotifyServer("groups", false));
        // The default of true matters: if the key were missing, the comparison with false would
        // fail.
        QCOMPARE(s.notifySwitches().value("groups", true), false);
        // One successful switch raises the signal twice.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(server->requestsTo("PUT", "/me/notify").first().jsonObject(),
                 QJsonObject({{"groups", false}}));

        server->addFault({.path = QRegularExpression("^/me/notify$"), .status = 500});
        await(s.setNotifyServer("channels", false)); // a failure is not raised
        // The switch stays off in memory although the server answered with an error.
        QCOMPARE(s.notifySwitches().value("channels", true), false);
    }

    void lateSwitchesReplyStaysWithItsAccount() {
        // Bob signs in first so that a saved entry for u2 exists to switch to; Alice is then the
        // account in force.
        signIn("bob");
        AppState& s = alice();
        // The delay keeps the reply on its way long enough for the account to change in between.
        server->addFault({.method = "PUT", .path = QRegularExpression("^/me/notify$"), .delayMs = 300});
        auto late = s.setNotifyServer("private", false);
        // Waits until the request has reached the server, so the switch of account happens between
        // request and reply.
        QTRY_COMPARE(server->requestsTo("PUT", "/me/notify").size(), 1);
        QCOMPARE(await(s.switchAccount(entryOf("u2"))), std::nullopt);
        const QMap<QString, bool> bobSwitches = s.notifySwitches();
        // Bob's "private" is on, so Alice's late false would show if it were applied to him.
        QVERIFY(bobSwitches.value("private"));
        await(std::move(late));
        QCOMPARE(s.userId(), QStringLiteral("u2"));
        QCOMPARE(s.notifySwitches(), bobSwitches);
    }
};

QUORVANE_TEST(AccountListsTest)
#include "account_lists_test.moc"
