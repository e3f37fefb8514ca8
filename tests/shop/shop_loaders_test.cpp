#include "core/record_readers.h"
#include "demo_chat_list.h"
#include "shop_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace shoptest;

namespace {

template <typename Model> bool settled(Model& model) {
    return testsupport::waitUntil([&model] { return model.inFlight() == 0; }, 5000);
}

// The model said it changed more than `before` times.
bool changedPast(QSignalSpy& spy, int before) {
    return testsupport::waitUntil([&spy, before] { return spy.count() > before; }, 5000);
}

} // namespace

// The home page, inventory, item sheet, recipient picker and banner carousel: loads, failures, timers.
class ShopLoadersTest : public QObject {
    Q_OBJECT
    ShopSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // The balance of the reply reaches the app's state without making every view redraw; a reply without
    // one leaves it as it was.
    void homeBalanceIsWrittenQuietly_data() {
        QTest::addColumn<bool>("withBalance");
        QTest::newRow("with a balance") << true;
        QTest::newRow("without one") << false;
    }
    void homeBalanceIsWrittenQuietly() {
        QFETCH(bool, withBalance);
        const qint64 before = appState().coins();
        ss.server->data().addCoins("u1", 880, "daily", "Бонус");
        if (!withBalance) ss.server->addFault(answer("^/shop$", 200, QJsonObject{{"banners", QJsonArray{}}}));
        StoreHomeModel home;
        QCOMPARE(home.balance(), before);
        QVERIFY(home.showsSkeleton());
        QSignalSpy changes(&home, &StoreHomeModel::changed);
        QSignalSpy appChanges(&appState(), &AppState::changed);
        home.load();
        QVERIFY(changedPast(changes, 0));
        QVERIFY(home.reply());
        const qint64 expected = withBalance ? before + 880 : before;
        QCOMPARE(home.balance(), expected);
        QCOMPARE(appState().coins(), expected);
        QCOMPARE(appChanges.count(), 0);
    }

    // A failed first load shows the failure view; a failed refresh keeps the earlier reply on screen.
    void homeFailureKeepsAnEarlierReply() {
        ss.server->addFault(answer("^/shop$", 500, QJsonObject{{"detail", "Сбой"}}));
        StoreHomeModel home;
        QSignalSpy changes(&home, &StoreHomeModel::changed);
        home.load();
        QVERIFY(changedPast(changes, 0));
        QVERIFY(home.showsFailure());
        QCOMPARE(home.error(), std::optional<QString>(QStringLiteral("Сбой")));
        home.load();
        QVERIFY(changedPast(changes, 1));
        QVERIFY(!home.error());
        const QJsonObject first = *home.reply();
        ss.server->addFault(answer("^/shop$", 500, QJsonObject{{"detail", "Сбой"}}));
        home.load();
        QVERIFY(changedPast(changes, 2));
        QCOMPARE(*home.reply(), first);
        QVERIFY(home.error());
        QVERIFY(!home.showsFailure());
        QVERIFY(!home.showsSkeleton());
    }

    // Every minute the shown page redraws and asks the server nothing; hidden, it does not tick at all.
    void homeTickOnlyRedraws() {
        ss.server->clearRequests();
        StoreHomeModel home;
        QSignalSpy changes(&home, &StoreHomeModel::changed);
        QVERIFY(!home.ticking());
        home.setShown(true);
        ss.clock->advance(StoreHomeModel::kTickMs - 1);
        QCOMPARE(changes.count(), 0);
        ss.clock->advance(1);
        QCOMPARE(changes.count(), 1);
        ss.clock->advance(2 * StoreHomeModel::kTickMs);
        QCOMPARE(changes.count(), 3);
        home.setShown(false);
        QCOMPARE(ss.clock->running(), 0);
        ss.clock->advance(5 * StoreHomeModel::kTickMs);
        QCOMPARE(changes.count(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(ss.server->requests().size(), 0);
    }

    // Three banners turn 0, 1, 2, 0 and go on from a page swiped to by hand; one never turns; a hidden
    // carousel does not turn at all. The banner count comes from the home page.
    void carouselTurns_data() {
        QTest::addColumn<int>("banners");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("three") << 3 << true << QList<int>{1, 2, 0, 1};
        QTest::newRow("one") << 1 << true << QList<int>{0, 0, 0, 0};
        QTest::newRow("three hidden") << 3 << false << QList<int>{0, 0, 0, 0};
    }
    void carouselTurns() {
        QFETCH(int, banners);
        QFETCH(bool, shown);
        QFETCH(QList<int>, pages);
        setShopBanners(ss.server->data(), banners);
        StoreHomeModel home;
        QSignalSpy loaded(&home, &StoreHomeModel::changed);
        home.load();
        QVERIFY(changedPast(loaded, 0));
        BannerCarouselModel carousel;
        carousel.setCount(int(home.reply()->value("banners").toArray().size()));
        QCOMPARE(carousel.count(), banners);
        carousel.setShown(shown);
        QCOMPARE(carousel.turning(), shown && banners > 1);
        QSignalSpy turns(&carousel, &BannerCarouselModel::turnTo);
        QList<int> seen;
        for (int i = 0; i < pages.size(); ++i) {
            ss.clock->advance(BannerCarouselModel::kTurnMs);
            seen.append(carousel.current());
        }
        QCOMPARE(seen, pages);
        QCOMPARE(turns.count(), shown && banners > 1 ? pages.size() : 0);
        if (carousel.turning()) {
            carousel.setCurrent(0);
            ss.clock->advance(BannerCarouselModel::kTurnMs);
            QCOMPARE(carousel.current(), 1);
        }
    }

    // A failed load is not an empty inventory: the items held stay, the failure is there to show with a
    // retry, and a load that succeeds clears it.
    void inventoryKeepsAFailureApart() {
        ss.server->data().inventory["u1"]["i21"] = false; // an item without a kind: a cover
        ss.server->addFault(answer("^/shop/inventory$", 500, QJsonObject{{"detail", "Сбой"}}));
        InventoryModel inventory;
        QSignalSpy changes(&inventory, &InventoryModel::changed);
        inventory.load();
        QVERIFY(changedPast(changes, 0));
        QVERIFY(!inventory.items());
        QCOMPARE(inventory.error(), std::optional<QString>(QStringLiteral("Сбой")));
        inventory.load();
        QVERIFY(changedPast(changes, 1));
        QVERIFY(!inventory.error());
        QCOMPARE(idsOf(*inventory.items()), (QStringList{"i2", "i19", "i21"}));
        inventory.setKind("cover");
        QCOMPARE(idsOf(inventory.shown()), QStringList{"i21"});
        inventory.setKind("wallpaper");
        QCOMPARE(idsOf(inventory.shown()), (QStringList{"i2", "i19"}));
        TestServer::Fault drop;
        drop.path = QRegularExpression("^/shop/inventory$");
        drop.drop = true;
        ss.server->addFault(drop);
        const int before = int(changes.count());
        inventory.load();
        QVERIFY(changedPast(changes, before));
        QVERIFY(inventory.error());
        QCOMPARE(*inventory.error(), QStringLiteral("Нет соединения с сервером"));
        QCOMPARE(inventory.items()->size(), 3);
    }

    // The sheet takes the full item and its similar ones; a failed refresh keeps the item it was opened
    // with; a tapped similar item shows at once and a late reply for the earlier item is dropped.
    void itemSheetRefreshes() {
        const QJsonObject opened{{"id", "i1"}, {"title", "Золотая рамка"}};
        ss.server->addFault(answer("^/shop/items/i1$", 500, QJsonObject{{"detail", "Сбой"}}));
        ItemSheetModel failed(opened);
        failed.refresh();
        QVERIFY(settled(failed));
        QCOMPARE(failed.it(), opened);
        QVERIFY(failed.similar().isEmpty());

        ItemSheetModel sheet(opened);
        sheet.refresh();
        QVERIFY(settled(sheet));
        QCOMPARE(sheet.it().value("rarity").toString(), QStringLiteral("rare"));
        QVERIFY(!sheet.similar().isEmpty());
        QCOMPARE(kindsOf(sheet.similar()), QStringList{"frame"});
        QVERIFY(!idsOf(sheet.similar()).contains("i1"));

        TestServer::Fault late;
        late.path = QRegularExpression("^/shop/items/i1$");
        late.delayMs = 300;
        late.times = 1;
        ss.server->addFault(late);
        sheet.refresh();
        const QJsonObject dragon = sheet.similar().value(idsOf(sheet.similar()).indexOf("i5"));
        sheet.open(dragon);
        QCOMPARE(sheet.it(), dragon);
        QVERIFY(sheet.similar().isEmpty());
        QVERIFY(settled(sheet));
        QCOMPARE(records::idOf(sheet.it()), QStringLiteral("i5"));
        QVERIFY(!idsOf(sheet.similar()).contains("i5"));
    }

    void sheetBusyFlag() {
        ItemSheetModel sheet(QJsonObject{{"id", "i1"}});
        QSignalSpy changes(&sheet, &ItemSheetModel::changed);
        sheet.setBusy(true);
        sheet.setBusy(true);
        QVERIFY(sheet.busy());
        sheet.setBusy(false);
        QCOMPARE(changes.count(), 2);
    }

    // Only direct chats with a person who is not a bot, no system chats; searching after a pause shows
    // the people found, and an emptied field the recent ones again.
    void recipients() {
        addChatListVariants(ss.server->data());
        RecipientModel picker;
        QSignalSpy changes(&picker, &RecipientModel::changed);
        picker.loadRecent();
        QVERIFY(changedPast(changes, 0));
        QStringList ids = idsOf(picker.recent());
        ids.sort();
        // The support chat names no person to its user: the service is no gift recipient.
        QCOMPARE(ids, (QStringList{"u2", "u3"}));
        for (const QJsonObject& person : picker.recent())
            QCOMPARE(person.keys(), (QStringList{"avatar_url", "display_name", "handle", "id"}));
        QCOMPARE(picker.shown(), picker.recent());

        picker.setSearchText(QStringLiteral(" grisha "));
        ss.clock->advance(RecipientModel::kSearchPauseMs - 1);
        QCOMPARE(ss.requests("/users/search"), 0);
        ss.clock->advance(1);
        QVERIFY(changedPast(changes, 1));
        QCOMPARE(ss.server->requestsTo("GET", "/users/search").value(0).query.queryItemValue("q"),
                 QStringLiteral("grisha"));
        QCOMPARE(idsOf(picker.shown()), QStringList{"u4"});
        picker.setSearchText(QStringLiteral("  "));
        QVERIFY(!picker.results());
        QCOMPARE(picker.shown(), picker.recent());
    }

    void recipientsOfAChatList() {
        const QJsonArray chats{
            QJsonObject{{"type", "direct"},
                        {"peer_id", "p1"},
                        {"title", "Оля"},
                        {"avatar_url", "/a.png"},
                        {"handle", "olya"}},
            QJsonObject{{"type", "direct"}, {"peer_id", "p2"}, {"title", "Бот"}, {"peer_is_bot", true}},
            QJsonObject{{"type", "direct"}, {"peer_id", "p3"}, {"title", "Система"}, {"is_system", true}},
            QJsonObject{{"type", "direct"}, {"peer_id", QJsonValue::Null}, {"title", "Удалён"}},
            QJsonObject{{"type", "group"}, {"peer_id", "p4"}, {"title", "Группа"}},
            QJsonObject{{"type", "channel"}, {"title", "Канал"}},
            QJsonValue("не чат"),
            QJsonObject{{"type", "direct"}, {"peer_id", "p5"}, {"title", "Петя"}, {"peer_is_bot", "true"}},
        };
        const QList<QJsonObject> people = RecipientModel::recentOf(chats);
        QCOMPARE(idsOf(people), (QStringList{"p1", "p5"}));
        QCOMPARE(people.first(),
                 (QJsonObject{
                     {"id", "p1"}, {"display_name", "Оля"}, {"avatar_url", "/a.png"}, {"handle", "olya"}}));
    }
};

QUORVANE_TEST(ShopLoadersTest)
#include "shop_loaders_test.moc"
