#include "shop_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/media_url.h"
#include "ui/shop_media.h"

#include <QSignalSpy>

using namespace shoptest;

namespace {

// The list settled: every request answered.
bool settle(StoreListModel& list) {
    return testsupport::waitUntil([&list] { return list.inFlight() == 0; });
}

} // namespace

// The item list against the demo server: the query it sends, paging, stale replies and failures.
class StoreListModelTest : public QObject {
    Q_OBJECT
    ShopSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void firstPageSendsOnlyWhatIsSet_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("collection");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("query");
        QTest::newRow("a kind") << "frame"
                                << ""
                                << ""
                                << "kind=frame&sort=popular&offset=0&limit=60";
        QTest::newRow("a collection on sale")
            << ""
            << "winter"
            << "sale"
            << "collection=winter&filter=sale&sort=popular&offset=0&limit=60";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "sort=popular&offset=0&limit=60";
    }
    void firstPageSendsOnlyWhatIsSet() {
        QFETCH(QString, kind);
        QFETCH(QString, collection);
        QFETCH(QString, filter);
        QFETCH(QString, query);
        StoreListModel list({.kind = kind, .collection = collection, .filter = filter});
        QVERIFY(!list.items());
        list.load();
        QVERIFY(settle(list));
        QCOMPARE(ss.itemQueries(), QStringList{query});
        QVERIFY(list.items());
        QVERIFY(!list.items()->isEmpty());
        QCOMPARE(list.total(), qint64(list.items()->size()));
        if (!kind.isEmpty()) QCOMPARE(kindsOf(*list.items()), QStringList{kind});
        // The collection record of the reply comes along only for a collection.
        QCOMPARE(list.collection().has_value(), !collection.isEmpty());
    }

    // 130 items: 60, then 60 more, then the last 10; a scroll while a page is on its way asks nothing.
    void pagesFollowOneAnother() {
        useShopCatalogue(ss.server->data(), 130);
        StoreListModel list({});
        list.load();
        QVERIFY(settle(list));
        QCOMPARE(list.items()->size(), 60);
        QCOMPARE(list.total(), qint64(130));
        list.load(true);
        QVERIFY(list.loadingMore());
        list.load(true);
        QCOMPARE(list.requestCount(), 2);
        QVERIFY(settle(list));
        QCOMPARE(list.items()->size(), 120);
        QVERIFY(!list.loadingMore());
        list.load(true);
        QVERIFY(settle(list));
        list.load(true);
        QCOMPARE(list.requestCount(), 3);
        QStringList expected;
        for (int i = 1; i <= 130; ++i)
            expected.append(QStringLiteral("b%1").arg(i));
        QCOMPARE(idsOf(*list.items()), expected);
        QCOMPARE(ss.itemQueries(),
                 (QStringList{"sort=popular&offset=0&limit=60", "sort=popular&offset=60&limit=60",
                              "sort=popular&offset=120&limit=60"}));
    }

    // Typing restarts the pause; only after 300 ms without a key does the first page go out.
    void searchWaitsForAPauseInTyping() {
        StoreListModel list({});
        list.setSearchText(QStringLiteral("  Рамка"));
        ss.clock->advance(200);
        list.setSearchText(QStringLiteral("  Рамка "));
        ss.clock->advance(299);
        QCOMPARE(list.requestCount(), 0);
        ss.clock->advance(1);
        QCOMPARE(list.requestCount(), 1);
        QVERIFY(settle(list));
        QCOMPARE(ss.itemQueries(), QStringList{"q=Рамка&sort=popular&offset=0&limit=60"});
        QCOMPARE(kindsOf(*list.items()), QStringList{"frame"});
    }

    // A search held back by the server, then a kind chip: the late reply of the search never shows.
    void onlyTheNewestReplyShows() {
        ss.server->addFault(lateItems(400, "kind", ""));
        StoreListModel list({});
        list.setSearchText(QStringLiteral("а"));
        ss.clock->advance(StoreListModel::kSearchPauseMs);
        list.set({.kind = QStringLiteral("wallpaper")});
        QSignalSpy changes(&list, &StoreListModel::changed);
        QVERIFY(settle(list));
        QCOMPARE(ss.itemQueries().size(), 2);
        QVERIFY(!list.items()->isEmpty());
        QCOMPARE(kindsOf(*list.items()), QStringList{"wallpaper"});
        QCOMPARE(changes.count(), 1);
    }

    // After a chip change the old items stay until the new first page comes; a scroll to the end meanwhile
    // asks for no page, so the list never holds items of two queries.
    void noFurtherPageWhileAFirstPageIsOnItsWay() {
        useShopCatalogue(ss.server->data(), 130);
        StoreListModel list({});
        list.load();
        QVERIFY(settle(list));
        ss.server->addFault(lateItems(300, "kind", "frame"));
        list.set({.kind = QStringLiteral("frame")});
        QCOMPARE(list.items()->size(), 60); // the old page until the new one replaces it
        QVERIFY(list.firstPagePending());
        list.load(true);
        QVERIFY(!list.loadingMore());
        QVERIFY(settle(list));
        QCOMPARE(kindsOf(*list.items()), QStringList{"frame"});
        QCOMPARE(list.items()->size(), 60);
        QCOMPARE(list.total(), qint64(65));
        list.load(true);
        QVERIFY(settle(list));
        QCOMPARE(list.items()->size(), 65);
        QCOMPARE(kindsOf(*list.items()), QStringList{"frame"});
        QCOMPARE(ss.itemQueries().mid(1), (QStringList{"kind=frame&sort=popular&offset=0&limit=60",
                                                       "kind=frame&sort=popular&offset=60&limit=60"}));
    }

    // A further page fails late, after a chip change sent a new first page: no message, no flag cleared.
    void aStaleFailureSaysNothing() {
        useShopCatalogue(ss.server->data(), 130);
        StoreListModel list({});
        list.load();
        QVERIFY(settle(list));
        TestServer::Fault failing = answer("^/shop/items$", 500, QJsonObject{{"detail", "Сбой"}});
        failing.delayMs = 100;
        failing.queryItem = qMakePair(QStringLiteral("offset"), QStringLiteral("60"));
        ss.server->addFault(failing);
        ss.server->addFault(lateItems(1000, "kind", "frame"));
        QSignalSpy failures(&list, &StoreListModel::failed);
        list.load(true);
        list.set({.kind = QStringLiteral("frame")});
        QVERIFY(testsupport::waitUntil([&list] { return list.inFlight() == 1; }));
        QCOMPARE(failures.count(), 0);
        QVERIFY(list.firstPagePending());
        QVERIFY(settle(list));
        QCOMPARE(failures.count(), 0);
        QCOMPARE(kindsOf(*list.items()), QStringList{"frame"});
        QVERIFY(!list.loadingMore());
    }

    void aFailedFirstPageKeepsTheSkeleton_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("dropped connection") << true << 0 << QJsonObject() << "Не загрузилось";
        QTest::newRow("refused") << false << 503 << QJsonObject{{"detail", "Магазин на обслуживании"}}
                                 << "Магазин на обслуживании";
        QTest::newRow("not a list of maps")
            << false << 200 << QJsonObject{{"items", QJsonArray{1, 2}}, {"total", 2}} << "Не загрузилось";
    }
    void aFailedFirstPageKeepsTheSkeleton() {
        QFETCH(bool, drop);
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, text);
        if (drop) {
            TestServer::Fault fault;
            fault.path = QRegularExpression("^/shop/items$");
            fault.drop = true; // every time: the network layer sends a dropped GET once more
            ss.server->addFault(fault);
        } else {
            ss.server->addFault(answer("^/shop/items$", status, body));
        }
        StoreListModel list({});
        QSignalSpy failures(&list, &StoreListModel::failed);
        list.load();
        QVERIFY(settle(list));
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).toString(), text);
        QVERIFY(!list.items());
        QVERIFY(!list.firstPagePending());
        // Any later change tries again.
        ss.server->clearFaults();
        list.set({.filter = QStringLiteral("sale")});
        QVERIFY(settle(list));
        QVERIFY(list.items());
    }

    void aReplyWithoutTotalAsksForNoMore() {
        ss.server->addFault(
            answer("^/shop/items$", 200,
                   QJsonObject{{"items", QJsonArray{QJsonObject{{"id", "x1"}, {"kind", "frame"}}}}}));
        StoreListModel list({});
        list.load();
        QVERIFY(settle(list));
        QCOMPARE(idsOf(*list.items()), QStringList{"x1"});
        QCOMPARE(list.total(), qint64(0));
        list.load(true);
        QCOMPARE(list.requestCount(), 1);
        QVERIFY(!list.loadingMore());
    }

    // Each page's previews go to the media cache: the preview, else the media address, else nothing.
    void previewsArePrefetched() {
        useShopCatalogue(ss.server->data(), 3);
        ss.server->data().shopItems[1]["preview_url"] = "";
        ss.server->data().shopItems[2].remove("preview_url");
        ss.server->data().shopItems[2].remove("media_url");
        auto fetched = std::make_shared<QStringList>();
        setMediaFileFetcher([fetched](QString url) -> QCoro::Task<std::optional<QString>> {
            fetched->append(url);
            co_return std::nullopt;
        });
        StoreListModel list({});
        list.load();
        QVERIFY(settle(list));
        setMediaFileFetcher({});
        QCOMPARE(*fetched, (QStringList{shopUrl("/media/shop_b1.png"), shopUrl("/media/shop_b2.png")}));
    }
};

QUORVANE_TEST(StoreListModelTest)
#include "store_list_model_test.moc"
