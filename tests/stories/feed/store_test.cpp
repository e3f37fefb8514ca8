/*
 * Drives the shared story store through refresh(), server frames, resort() and markSeen(), and
 * checks its groups and how often it sends changed. A test signs in against a fresh test server,
 * may replace the feed route with groups of its own, and awaits a refresh before it looks at the
 * store. The first refresh after a sign-in sends changed twice, once when the old content is
 * cleared and once when the feed is in. A test that expects a single signal therefore refreshes
 * first and attaches its spy afterwards.
 */
#include "core/api.h"
#include "core/app_state.h"
#include "core/realtime.h"
#include "feed_fixture.h"
#include "shop/shop_timer.h"
#include "stories/stories_store.h"
#include "stories_demo.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using testsupport::await;

namespace {

// Story ids are the user id followed by the index: group("D", false, {true, false}) holds D0,
// seen, and D1, unseen. An empty list gives a group without stories.
QJsonObject group(const QString& userId, bool isMe, QList<bool> seen) {
    QJsonArray list;
    for (int i = 0; i < seen.size(); ++i)
        list.append(QJsonObject{{"id", QString(userId + QString::number(i))}, {"seen", seen[i]}});
    return QJsonObject{{"user", QJsonObject{{"id", userId}}}, {"is_me", isMe}, {"stories", list}};
}

// The store outlives a single test, so it is reset before the sign-in. Nothing is loaded until the
// test awaits refresh().
std::unique_ptr<TestServer> signedIn(const QString& login) {
    auto server = testsupport::freshInstall();
    storiesdemo::addStoriesDemo(server->data());
    stories().resetForTests();
    testsupport::signIn(login);
    return server;
}

// The feed route answers with these groups.
using feedtest::serveFeed;

// The author ids in the store's own order, so a whole ordering can be compared at once.
QStringList order() {
    QStringList ids;
    for (const StoryGroup& g : stories().groups())
        ids.append(g.id);
    return ids;
}

} // namespace

class StoriesStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsTheFeedOfTheSignedInAccount() {
        auto server = signedIn("alice");
        // The spy is attached before the first refresh on purpose, to count the clearing as well
        // as the loading.
        QSignalSpy changed(&stories(), &StoriesStore::changed);
        await(stories().refresh());
        QVERIFY(stories().loaded());
        QVERIFY(stories().mine() && stories().mine()->isMe);
        QVERIFY(stories().hasUnseen("u2"));
        // An author who is not in the feed has nothing unseen; asking about one is allowed.
        QVERIFY(!stories().hasUnseen("u_nobody"));
        QVERIFY(!stories().hasActive(storiesdemo::kHiddenUser));
        QVERIFY(stories().limits().contains("left"));
        QCOMPARE(changed.count(), 2); // cleared for the account, then the feed
    }

    // One author's bad record is left out; every other group, and the author's good stories, show.
    void malformedRecordsAreSkipped_data() {
        QTest::addColumn<QString>("bad");      // Vera's group as the server sends it
        QTest::addColumn<QStringList>("vera"); // her stories read from it; "-" when the group is left out
        // The good story stands beside the bad one in the same list, so a row shows that losing
        // one does not lose the other.
        const auto both = [](const char* badStory) {
            return QString(R"({"user":{"id":"u3"},"stories":[{"id":"ok"},%1]})").arg(badStory);
        };
        QTest::newRow("story without id") << both(R"({"caption":"нет id"})") << QStringList{"ok"};
        QTest::newRow("numeric id") << both(R"({"id":7})") << QStringList{"ok"};
        QTest::newRow("caption a number") << both(R"({"id":"x","caption":3})") << QStringList{"ok"};
        QTest::newRow("count a text") << both(R"({"id":"x","views_count":"many"})") << QStringList{"ok"};
        QTest::newRow("overlays a map") << both(R"({"id":"x","overlays":{}})") << QStringList{"ok"};
        // A number is refused here, whereas a text that is no date would have fallen back to the
        // current time.
        QTest::newRow("created_at a number") << both(R"({"id":"x","created_at":5})") << QStringList{"ok"};
        QTest::newRow("story a number") << both("42") << QStringList{"ok"};
        QTest::newRow("story a list") << both("[]") << QStringList{"ok"};
        // From here on the group itself has the wrong shape, so it is left out whole, even where
        // its story is good.
        QTest::newRow("user a text") << R"({"user":"u3","stories":[{"id":"ok"}]})" << QStringList{"-"};
        QTest::newRow("user id a number")
            << R"({"user":{"id":3},"stories":[{"id":"ok"}]})" << QStringList{"-"};
        QTest::newRow("stories a map") << R"({"user":{"id":"u3"},"stories":{"id":"ok"}})" << QStringList{"-"};
        QTest::newRow("group a text") << R"("u3")" << QStringList{"-"};
        QTest::newRow("group null") << "null" << QStringList{"-"};
    }
    void malformedRecordsAreSkipped() {
        QFETCH(QString, bad);
        QFETCH(QStringList, vera);
        auto server = signedIn("alice");
        // This first refresh uses up the signal for clearing the account, so the one counted below
        // belongs to the malformed feed alone.
        await(stories().refresh());
        // A Qt JSON document must have an array or an object at its root. The brackets let rows
        // such as null or a bare text be parsed, and first() takes the value out again.
        const QJsonValue badGroup =
            QJsonDocument::fromJson(QString("[%1]").arg(bad).toUtf8()).array().first();
        // The bad group sits between two good ones, which shows that reading goes on after it.
        serveFeed(*server, {group("u2", false, {false}), badGroup, group("u5", false, {true})});
        QSignalSpy changed(&stories(), &StoriesStore::changed);
        await(stories().refresh());
        QVERIFY(stories().loaded());
        QCOMPARE(changed.count(), 1);
        QStringList expected{"u2", "u5"};
        // When Vera's group survives it keeps its place in the feed, between u2 and u5.
        if (vera != QStringList{"-"}) expected.insert(1, "u3");
        QCOMPARE(order(), expected);
        QCOMPARE(stories().groupOf("u2")->stories->size(), 1);
        if (vera != QStringList{"-"}) {
            QStringList ids;
            for (const StoryItem& item : *stories().groupOf("u3")->stories)
                ids.append(item.id());
            QCOMPARE(ids, vera);
        }
    }

    // Limits of the wrong type read as none; the feed still shows.
    void malformedLimitsStillShowTheFeed() {
        auto server = signedIn("alice");
        server->route("GET", "/stories", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(
                QJsonObject{{"groups", QJsonArray{group("u2", false, {false})}}, {"limits", "many"}});
        });
        await(stories().refresh());
        QVERIFY(stories().loaded());
        QCOMPARE(order(), QStringList{"u2"});
        QVERIFY(stories().limits().isEmpty());
    }

    // Null groups count as an empty feed and not as a failure, so loaded() still turns true.
    void aNullFeedEmptiesAndStillLoads() {
        auto server = signedIn("alice");
        server->route("GET", "/stories", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{{"groups", QJsonValue::Null}});
        });
        await(stories().refresh());
        QVERIFY(stories().loaded());
        QVERIFY(stories().groups().isEmpty());
        QVERIFY(stories().limits().isEmpty());
    }

    // A frame does not fetch at once. It starts a pause of kRefreshDelayMs, and a further frame
    // within the pause starts it over, so a burst costs one request.
    void tenFramesGiveOneRefreshAfterTheLast() {
        auto server = signedIn("alice");
        await(stories().refresh());
        // The socket must be up on both sides before frames are sent, or the first ones would
        // reach nobody.
        QTRY_VERIFY_WITH_TIMEOUT(Realtime::instance().connected() && !server->webSockets().isEmpty(), 5000);
        // Drops the request of the first refresh, so that fetches() counts from zero.
        server->clearRequests();
        const auto fetches = [&server] { return server->requestsTo("GET", "/stories").size(); };
        ShopTimer::ManualClock clock; // the pause runs on hand-moved time
        int landed = 0;
        QObject listening;
        // The listener tells when a frame has arrived in the client. The clock may move only after
        // that, or the time would pass before the pause had been started afresh.
        Realtime::instance().addListener(&listening, [&landed](const QJsonObject& frame) {
            const QString type = frame.value("type").toString();
            if (type == "story_new" || type == "story_deleted") ++landed;
        });
        // A frame every 300 ms: each one starts the pause afresh.
        for (int i = 0; i < 10; ++i) {
            // Even turns announce a new story and odd turns a deleted one, so both kinds of frame
            // must restart the same pause.
            i % 2 ? storiesdemo::announceDeleted(*server, "s1") : storiesdemo::announceNew(*server, "s1");
            QTRY_COMPARE(landed, i + 1);
            // Stops 100 ms short of the end of the pause. Ten such steps add up to far more than
            // one pause, so a pause that was not restarted would have fetched by now.
            clock.advance(StoriesStore::kRefreshDelayMs - 100);
            QVERIFY(testsupport::networkQuiet());
            QCOMPARE(fetches(), 0);
        }
        // The last turn left 100 ms to go. After 99 of them there must still be no request, and
        // the next millisecond brings it.
        clock.advance(99);
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(fetches(), 0);
        clock.advance(1); // the pause after the last frame is over
        QTRY_COMPARE(fetches(), 1);
        // Waits for the network to settle once more, so that a second request would be noticed.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(fetches(), 1);
    }

    // B comes first as the user's own group although all of it is seen. C and D have something
    // unseen, A and E do not, and within both pairs the feed order stays.
    void resortPutsOwnThenUnseenThenSeen() {
        auto server = signedIn("alice");
        serveFeed(*server, {group("A", false, {true}), group("B", true, {true}), group("C", false, {false}),
                            group("D", false, {true, false}), group("E", false, {})});
        await(stories().refresh());
        // refresh() keeps the order the server sent; only resort() moves groups.
        QCOMPARE(order(), QStringList({"A", "B", "C", "D", "E"}));
        QSignalSpy changed(&stories(), &StoriesStore::changed);
        stories().resort();
        QCOMPARE(order(), QStringList({"B", "C", "D", "A", "E"}));
        QCOMPARE(changed.count(), 1);
        QVERIFY(stories().hasActive("E")); // a group without stories still counts as there
    }

    void markSeenNotifiesOnlyOnAChange() {
        auto server = signedIn("alice");
        serveFeed(*server, {group("A", false, {true}), group("B", false, {false})});
        await(stories().refresh());
        QSignalSpy changed(&stories(), &StoriesStore::changed);
        // An unknown id and a story that was seen already change nothing, so neither sends a
        // signal.
        stories().markSeen("nope");
        stories().markSeen("A0");
        QCOMPARE(changed.count(), 0);
        // B0 is the only story of B, so marking it leaves the group with nothing unseen.
        stories().markSeen("B0");
        QCOMPARE(changed.count(), 1);
        QVERIFY(!stories().hasUnseen("B"));
    }

    void switchingAccountsClearsThenLoads() {
        auto server = signedIn("alice");
        await(stories().refresh());
        testsupport::signIn("bob");
        QList<QPair<bool, int>> seen;
        QObject listener;
        // The lambda records the store's state at the moment of each signal; a spy would only
        // count them. It is connected after Bob's sign-in, so both signals come from the refresh
        // below: first an empty store that is not loaded, then Bob's feed.
        connect(&stories(), &StoriesStore::changed, &listener, [&] {
            seen.append({stories().loaded(), int(stories().groups().size())});
        });
        await(stories().refresh());
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0], qMakePair(false, 0));
        QVERIFY(seen[1].first && seen[1].second > 0);
        QCOMPARE(stories().mine()->id, QString("u2"));
    }

    // Alice's reply, held up on the server, arrives after Bob signed in: Bob never sees it.
    void aLateReplyForTheOldAccountIsDropped() {
        auto server = signedIn("alice");
        storiesdemo::slowFeed(*server, 800);
        bool done = false;
        // The lambda has a name because a coroutine reads its captures from the closure. The
        // closure must outlive the suspended call, which a temporary would not.
        auto late = [&]() -> QCoro::Task<> {
            co_await stories().refresh();
            done = true;
        };
        // Counted before the call, so the wait below sees exactly the new request. If Bob signed
        // in before it was sent, there would be no late reply to test.
        const qsizetype asked = server->requestsTo("GET", "/stories").size();
        auto task = late();
        QTRY_COMPARE(server->requestsTo("GET", "/stories").size(),
                     asked + 1); // Alice's request is on the server
        testsupport::signIn("bob");
        await(stories().refresh());
        QCOMPARE(stories().mine()->id, QString("u2"));
        // Alice's refresh has to finish before the last checks. Looking earlier would only show
        // that her reply had not come yet.
        QTRY_VERIFY_WITH_TIMEOUT(done, 3000);
        QVERIFY(stories().mine());
        QCOMPARE(stories().mine()->id, QString("u2"));
        // Alice's group never became Bob's own.
        QVERIFY(!stories().groupOf("u1") || !stories().groupOf("u1")->isMe);
    }
};

QUORVANE_TEST(StoriesStoreTest)
#include "store_test.moc"
