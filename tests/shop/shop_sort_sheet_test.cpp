// The item list's sort sheet: each choice goes to the list and reloads its first page; a dismissed sheet
// changes nothing.
#include "../shell/shell_fixtures.h"
#include "overlay_probe.h"
#include "shop/shop_sort_sheet.h"
#include "shop_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/overlay_host.h"

namespace {

// Awaits the sheet's task and then raises the flag, so a test can poll for the end of a coroutine.
// Both parameters are taken by value and live in the coroutine's frame; the flag therefore stays
// valid even if the fixture has moved on to another one.
QCoro::Task<> runToEnd(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

} // namespace

// Each test opens the sheet over a loaded list through openSheet(), then taps a choice or
// dismisses the sheet, waits for `done` and looks at what the list asked the server.
class ShopSortSheetTest : public QObject {
    Q_OBJECT
    shoptest::ShopSession ss;
    ShellWindow w;
    // The list is a child of the page and dies with it; the guarded pointer then turns null.
    QPointer<StoreListModel> list;
    std::shared_ptr<bool> done;

    // The list on a plain page with the order and rarity set and loaded, its sheet open.
    QWidget* openSheet(const QString& sort, const QString& rarity) {
        auto* page = new QWidget;
        if (!w.open(page, QSize(420, 760))) return nullptr;
        list = new StoreListModel({}, page);
        list->set({.sort = sort, .rarity = rarity});
        // The first load has to end before the request log is cleared, or its query would be
        // counted with those of the choice.
        if (!testsupport::waitUntil([this] { return list->inFlight() == 0; }, 5000)) return nullptr;
        ss.server->clearRequests();
        // A new flag for each opening, so that an earlier sheet's end cannot be taken for this
        // one's.
        done = std::make_shared<bool>(false);
        runToEnd(shopSortSheet(page, list), done);
        QWidget* sheet = nullptr;
        // The sheet appears some time after the call. The lookup is repeated until it finds it,
        // and the assignment inside the condition keeps the widget found.
        if (!testsupport::waitUntil(
                [&] { return (sheet = overlayNamed(page, QStringLiteral("shopSortSheet"))); }))
            return nullptr;
        // Lets pending layout events run first, since callers click at the centre of a widget's
        // rectangle.
        QCoreApplication::processEvents();
        return sheet;
    }

private Q_SLOTS:
    void init() {
        ss.begin();
        appState().setChatSettings({.animations = false});
    }
    void cleanup() {
        // The window goes before the session, as its list loads from the session's server.
        w.window.reset();
        ss.end();
    }

    void choiceReloadsFromTheFirstPage_data() {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("rarity");
        QTest::addColumn<QString>("tap");
        QTest::addColumn<QString>("query");
        // An empty rarity is left out of the query altogether, not sent as an empty value.
        QTest::newRow("cheaper first") << "popular"
                                       << ""
                                       << "sortOrder_price_asc"
                                       << "sort=price_asc&offset=0&limit=60";
        QTest::newRow("a rarity") << "popular"
                                  << ""
                                  << "rarityChip_epic"
                                  << "rarity=epic&sort=popular&offset=0&limit=60";
        // The "any" chip drops the rarity from the query and keeps the order chosen before, here
        // "new".
        QTest::newRow("any rarity") << "new"
                                    << "epic"
                                    << "rarityChip_any"
                                    << "sort=new&offset=0&limit=60";
        // Choosing the rarity already chosen keeps it and loads again.
        QTest::newRow("the same rarity") << "popular"
                                         << "rare"
                                         << "rarityChip_rare"
                                         << "rarity=rare&sort=popular&offset=0&limit=60";
    }
    void choiceReloadsFromTheFirstPage() {
        QFETCH(QString, sort);
        QFETCH(QString, rarity);
        QFETCH(QString, tap);
        QFETCH(QString, query);
        QWidget* sheet = openSheet(sort, rarity);
        QVERIFY(sheet);
        auto* target = sheet->findChild<QWidget*>(tap);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        // The task's end comes first and the list's reload is waited for separately below.
        QTRY_VERIFY(*done);
        QVERIFY(testsupport::waitUntil([this] { return list->inFlight() == 0; }, 5000));
        // The log was cleared after the first load, so this also proves that the choice caused
        // exactly one request.
        QCOMPARE(ss.itemQueries(), QStringList{query});
        QVERIFY(!overlayNamed(w.window.get(), QStringLiteral("shopSortSheet")));
    }

    void dismissedSheetChangesNothing() {
        QVERIFY(openSheet("price_desc", "legendary"));
        // Taken with the sheet already open, so the count covers the first load and nothing of the
        // dismissal.
        const int requests = list->requestCount();
        auto* appSheet = qobject_cast<AppSheet*>(w.app->overlays()->topmost()->content());
        QVERIFY(appSheet);
        // Closes the sheet without a choice; the task must still run to its end, which the next
        // line waits for.
        appSheet->dismiss();
        QTRY_VERIFY(*done);
        QCOMPARE(list->requestCount(), requests);
        QCOMPARE(list->sort(), QStringLiteral("price_desc"));
        QCOMPARE(list->rarity(), QStringLiteral("legendary"));
        // With an order and a rarity set before the sheet opened, the mark has to survive the
        // dismissal.
        QVERIFY(list->sortMarked());
    }

    void picture_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void picture() {
        QFETCH(bool, light);
        // The theme is set before the page and the sheet are built.
        w.setLight(light);
        QWidget* sheet = openSheet("price_asc", "epic");
        QVERIFY(sheet);
        QVERIFY(sheet->findChild<QWidget*>("rarityChip_legendary")->isVisible());
        // Only checks that a picture was saved; it is not compared with an earlier one.
        QVERIFY(!w.save(light ? "shop_sort_sheet_light" : "shop_sort_sheet_dark").isEmpty());
    }
};

QUORVANE_TEST(ShopSortSheetTest)
#include "shop_sort_sheet_test.moc"
