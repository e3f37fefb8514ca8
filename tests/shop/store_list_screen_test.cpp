/*
 * Puts the shop's item list and the inventory into a real window against the demo server, then
 * checks what they show and what they request. ListSession is shared by the tests of a class and
 * started anew for each test; its open helpers push a screen and wait for its first answer. After
 * that a test taps, types or scrolls and compares widgets, grid items and the queries the server
 * received. Opening a screen sends its first request, so server faults, catalogue changes and the
 * worn wallpaper must be in place before it. Searches go out only when a test moves the clock.
 */
#include "shop/shop_card.h"
#include "shop/shop_controls.h"
#include "shop/store_list_screen.h"
#include "shop_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/lazy_list.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "wallet_fixture.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

using namespace wallettest;

namespace {

// The item list or the inventory pushed over a plain first page of the window, Alice signed in, the
// shop's timers on a hand-moved clock.
struct ListSession {
    // Declared before the window, so the window is destroyed first when the session itself goes
    // away.
    shoptest::ShopSession shop;
    ShellWindow w;

    // Animations are switched off before any window exists, because push() opens it later; the
    // screens are thus built with that setting.
    void begin() {
        shop.begin();
        appState().setChatSettings({.animations = false});
    }
    // The window goes first, so no screen in it is left to use the server or the clock while the
    // shop session ends.
    void end() {
        w.window.reset();
        shop.end();
    }
    TestServer& server() { return *shop.server; }

    // Returns the same pointer with its own type, so callers reach model() and grid() without a
    // cast, or null when the window does not open. It does not wait for data, which suits tests
    // that need to act before the first reply.
    template <typename Screen> Screen* push(Screen* screen, QSize size) {
        if (!w.open(new QWidget, size)) return nullptr;
        w.nav()->push(screen);
        return screen;
    }
    // Waits up to 5 seconds for the first page. An empty page counts as loaded, since only the
    // presence of items() is checked, but a failed one leaves items() unset and ends in null after
    // the full wait. Tests of a failing first page therefore use push().
    StoreListScreen* openList(StoreListModel::Options options, QSize size = QSize(440, 900)) {
        StoreListScreen* screen = push(new StoreListScreen(std::move(options)), size);
        if (!screen ||
            !testsupport::waitUntil([screen] { return screen->model()->items().has_value(); }, 5000))
            return nullptr;
        // Runs the events already queued, so that work posted in answer to the reply is done
        // before the test reads the widgets.
        QCoreApplication::processEvents();
        return screen;
    }
    // Unlike openList(), an error ends the wait as well, so a test gets the screen back in its
    // failed state and can look at the notice.
    InventoryScreen* openInventory(QSize size = QSize(440, 900)) {
        InventoryScreen* screen = push(new InventoryScreen, size);
        if (!screen || !testsupport::waitUntil(
                           [screen] { return screen->model()->items() || screen->model()->error(); }, 5000))
            return nullptr;
        QCoreApplication::processEvents();
        return screen;
    }
    QStringList queries() const { return shop.itemQueries(); }
};

QString listCountLine(QWidget* screen) {
    return named<TextLabel>(screen, "countLine")->text();
}

shop::Chip* listChip(QWidget* screen, const QString& name) {
    return named<shop::Chip>(screen, name);
}

// Every open sheet closes as the person would close it (the item sheet above a page).
void listCloseSheets(QWidget* anywhere) {
    // Closes one sheet per pass, from the top down, until a call returns false. Without an overlay
    // host there is nothing to close.
    if (OverlayHost* host = OverlayHost::of(anywhere))
        while (host->dismissTopmost()) {
        }
}

// Joins each card's title and pill text in grid order, with a dash for a card without a pill, as
// in "Мятные волны=Есть". One comparison then checks titles, order and marks together.
QStringList listOwnedPills(shop::ItemGrid* grid) {
    QStringList pills;
    for (shop::ItemCard* card : grid->cards())
        pills.append(card->values().title + QLatin1Char('=') +
                     (card->ownedPill() ? card->ownedPill()->text : QStringLiteral("-")));
    return pills;
}

// Sends real key events, so the line edit reports an edit by the user, which setText() would not
// do. The letter travels as the event's text and the key code stays unknown; this lets Cyrillic
// through, which QTest::keyClicks() would lose by converting to Latin-1.
void listTypeInto(shop::SearchField* field, const QString& text) {
    QLineEdit* line = field->field()->lineEdit();
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

// The item list against the demo server: what its bar, chips, count line and body show, and what it asks.
class StoreListScreenTest : public QObject {
    Q_OBJECT
    ListSession ss;

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every data row, not just once per function, so
    // faults and queries of one row do not mix with the next.
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // The first row passes a title and a collection at once, so the shown text tells which of them
    // wins. Only that row expects a banner, as only it names a collection.
    void titleAndSearchFocus_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("collection");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("banner");
        QTest::newRow("the collection's own title over the given one")
            << "Баннер"
            << "winter" << false << "Зимняя коллекция" << true;
        QTest::newRow("the given title") << "Рамки"
                                         << "" << false << "Рамки" << false;
        QTest::newRow("the search entry") << ""
                                          << "" << true << "Поиск" << false;
    }
    void titleAndSearchFocus() {
        QFETCH(QString, title);
        QFETCH(QString, collection);
        QFETCH(bool, search);
        QFETCH(QString, shown);
        QFETCH(bool, banner);
        StoreListScreen* screen = ss.openList({.title = title, .collection = collection, .search = search});
        QVERIFY(screen);
        QCOMPARE(screen->title(), shown);
        QCOMPARE(bool(named<shop::BannerCard>(screen, {})), banner);
        QLineEdit* line = screen->searchField()->field()->lineEdit();
        // Focus may arrive only after the window becomes active, so the positive case keeps
        // trying. The negative case is read once.
        if (search)
            QTRY_VERIFY(line->hasFocus());
        else
            QVERIFY(!line->hasFocus());
    }

    // The count follows the server's total, not the cards loaded.
    void countWords_data() {
        // Covers the Russian plural forms. A last digit of 1 takes "товар" and 2 takes "товара",
        // except when the last two digits are 11 or 12: 21 and 101 read "товар", but 11 and 111
        // read "товаров". Zero has a word of its own instead of a number.
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("line");
        QTest::newRow("1") << 1 << "1 товар · Популярные";
        QTest::newRow("21") << 21 << "21 товар · Популярные";
        QTest::newRow("101") << 101 << "101 товар · Популярные";
        QTest::newRow("2") << 2 << "2 товара · Популярные";
        QTest::newRow("22") << 22 << "22 товара · Популярные";
        QTest::newRow("5") << 5 << "5 товаров · Популярные";
        QTest::newRow("11") << 11 << "11 товаров · Популярные";
        QTest::newRow("12") << 12 << "12 товаров · Популярные";
        QTest::newRow("111") << 111 << "111 товаров · Популярные";
        QTest::newRow("none") << 0 << "Ничего · Популярные";
    }
    void countWords() {
        QFETCH(int, total);
        QFETCH(QString, line);
        // One item is sent for any total above zero, so with 111 the line must say 111 while a
        // single card is loaded. Zero sends an empty array, which still counts as a loaded page,
        // and the notice then stands in place of the grid.
        const QJsonArray items =
            total > 0 ? QJsonArray{QJsonObject{{"id", "x1"}, {"title", "Одна"}, {"kind", "frame"}}}
                      : QJsonArray{};
        ss.server().addFault(reply("GET", "^/shop/items$", QJsonObject{{"items", items}, {"total", total}}));
        StoreListScreen* screen = ss.openList({.title = "Рамки"});
        QVERIFY(screen);
        QCOMPARE(listCountLine(screen), line);
        QCOMPARE(screen->grid()->isVisible(), total > 0);
        QCOMPARE(bool(named<EmptyState>(screen, "listEmpty")), total == 0);
    }

    // A failed first page keeps the placeholder and says why.
    void failedFirstPageKeepsThePlaceholder() {
        ss.server().addFault(refusal("GET", "^/shop/items$", "Витрина на ремонте", 503, 1));
        // openList() would wait for items that never come. push() returns before the reply is
        // handled, so the toast log is listening by the time the message appears.
        StoreListScreen* screen = ss.push(new StoreListScreen({.title = "Рамки"}), QSize(440, 900));
        QVERIFY(screen);
        ToastLog toasts(screen);
        QTRY_COMPARE(toasts.texts(), QStringList{"Витрина на ремонте"});
        QVERIFY(named<QWidget>(screen, "gridSkeleton")->isVisible());
        QCOMPARE(listCountLine(screen), QStringLiteral(" "));
    }

    // A kind chip works as a switch here: tapping the chosen one again selects the "all" chip and
    // drops the kind from the query. The inventory's chips behave differently, see
    // selectedChipStaysSelected().
    void selectedKindChipClearsOnSecondTap() {
        StoreListScreen* screen = ss.openList({.title = "Магазин"});
        QVERIFY(screen);
        QVERIFY(listChip(screen, "kindChip_all")->isSelected());
        tap(listChip(screen, "kindChip_frame"));
        // Relies on the tap having sent its request already. If sending were put off, inFlight()
        // would be 0 at once and the checks below would read the old items.
        QTRY_COMPARE(screen->model()->inFlight(), 0);
        QVERIFY(listChip(screen, "kindChip_frame")->isSelected());
        QVERIFY(!listChip(screen, "kindChip_all")->isSelected());
        QCOMPARE(shoptest::kindsOf(screen->grid()->items()), QStringList{"frame"});
        tap(listChip(screen, "kindChip_frame"));
        QTRY_COMPARE(screen->model()->inFlight(), 0);
        QVERIFY(!listChip(screen, "kindChip_frame")->isSelected());
        QVERIFY(listChip(screen, "kindChip_all")->isSelected());
        QCOMPARE(ss.queries(),
                 (QStringList{"sort=popular&offset=0&limit=60", "kind=frame&sort=popular&offset=0&limit=60",
                              "sort=popular&offset=0&limit=60"}));
    }

    // Nothing found for a search alone offers no reset; with a filter it does, and the reset keeps the
    // search text and the order.
    void resetFiltersKeepsSearchAndSort() {
        StoreListScreen* screen = ss.openList({.title = "Магазин"});
        QVERIFY(screen);
        listTypeInto(screen->searchField(), QStringLiteral("ёж"));
        // The search waits on the hand-moved clock, so without this step no request would leave,
        // however long the test waited.
        ss.shop.clock->advance(StoreListModel::kSearchPauseMs);
        QTRY_VERIFY(named<EmptyState>(screen, "listEmpty"));
        QVERIFY(!named<DialogAction>(screen, "resetFilters"));

        tap(named<QWidget>(screen, "sortButton"));
        // The sheet appears some time after the tap. The assignment sits inside the retried
        // condition, so the pointer is looked up again on every try and is set once the check
        // passes.
        QWidget* order = nullptr;
        QTRY_VERIFY((order = overlayNamed(screen, "sortOrder_price_desc")));
        tap(order);
        // Only the new order is awaited, not its reply. The filter tap that follows replaces that
        // query, and the wait for inFlight() to reach 0 covers both requests.
        QTRY_COMPARE(screen->model()->sort(), QStringLiteral("price_desc"));
        QVERIFY(named<QWidget>(screen, "sortButton")->property("marked").toBool());
        tap(listChip(screen, "filterChip_sale"));
        QTRY_COMPARE(screen->model()->inFlight(), 0);
        DialogAction* reset = nullptr;
        QTRY_VERIFY((reset = named<DialogAction>(screen, "resetFilters")));
        QCOMPARE(listCountLine(screen), QStringLiteral("Ничего · Сначала дорогие"));

        reset->trigger();
        QTRY_COMPARE(screen->model()->inFlight(), 0);
        // The filter is gone from the query while the text and the order remain, which shows that
        // the reset touches neither of them.
        QCOMPARE(ss.queries().last(), QStringLiteral("q=ёж&sort=price_desc&offset=0&limit=60"));
        QVERIFY(!listChip(screen, "filterChip_sale")->isSelected());
        QCOMPARE(screen->searchField()->field()->text(), QStringLiteral("ёж"));
        // With the filter gone there is nothing left to reset, so the button disappears, while the
        // notice stays because the search text still finds nothing.
        QTRY_VERIFY(!named<DialogAction>(screen, "resetFilters"));
        QVERIFY(named<EmptyState>(screen, "listEmpty"));

        // The clear button asks again without the text.
        tap(screen->searchField()->clearButton());
        // Clearing the text passes through the same pause as typing, so the clock has to move
        // again before the request goes out.
        ss.shop.clock->advance(StoreListModel::kSearchPauseMs);
        QTRY_COMPARE(ss.queries().last(), QStringLiteral("sort=price_desc&offset=0&limit=60"));
        QTRY_VERIFY(screen->grid()->isVisible());
        QTRY_VERIFY(!named<EmptyState>(screen, "listEmpty"));
    }

    // Opening a sheet and closing it untouched is enough to ask again. The second query starts at
    // offset 0 and keeps the kind.
    void closingAnItemSheetReloadsTheFirstPage() {
        StoreListScreen* screen = ss.openList({.title = "Рамки", .kind = "frame"});
        QVERIFY(screen);
        QList<shop::ItemCard*> cards = screen->grid()->cards();
        QVERIFY(!cards.isEmpty());
        tap(cards.first());
        listCloseSheets(screen);
        // The order of these waits matters: inFlight() may still be 0 just after the sheet closes,
        // so the test first waits for the second query to reach the server and only then for its
        // reply.
        QTRY_COMPARE(ss.queries().size(), 2);
        QTRY_COMPARE(screen->model()->inFlight(), 0);
        QCOMPARE(ss.queries().at(1), QStringLiteral("kind=frame&sort=popular&offset=0&limit=60"));
    }

    // 130 items: the next page goes out once the view comes near the end, one at a time, and nothing once
    // all are held; only the rows near the view exist.
    void pagesFollowTheScroll() {
        useShopCatalogue(ss.server().data(), 130);
        StoreListScreen* screen = ss.openList({.title = "Всё"});
        QVERIFY(screen);
        QCOMPARE(screen->grid()->items().size(), 60);
        QCOMPARE(listCountLine(screen), QStringLiteral("130 товаров · Популярные"));
        QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
        // Holds the next page back for 300 ms, long enough to catch the loading flag and the
        // spinner while it is on its way.
        ss.server().addFault(shoptest::lateItems(300));
        // Stops kAheadPx - 10 pixels short of the end, just inside the distance at which the next
        // page is requested, so the request is seen to go out before the very end is reached.
        bar->setValue(bar->maximum() - StoreListScreen::kAheadPx + 10);
        QTRY_VERIFY(screen->model()->loadingMore());
        QVERIFY(named<Spinner>(screen, "loadingMore")->isVisible());
        // Reaching the end while the page is still on its way must not ask a second time; the list
        // of three queries at the bottom would show a duplicate.
        bar->setValue(bar->maximum());
        QTRY_COMPARE(screen->grid()->items().size(), 120);
        QVERIFY(!named<Spinner>(screen, "loadingMore")->isVisible());
        const LazyList* rows = screen->grid()->rowList();
        QVERIFY(rows->builtCount() < rows->rowCount());
        // The range has grown with the 60 new items, so the old position is no longer the end and
        // the bar has to be moved again to request the last page.
        bar->setValue(bar->maximum());
        QTRY_COMPARE(screen->grid()->items().size(), 130);
        bar->setValue(bar->maximum());
        // Waits for the network to settle, so that an unwanted fourth request would have arrived
        // before the queries are compared.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(ss.queries(),
                 (QStringList{"sort=popular&offset=0&limit=60", "sort=popular&offset=60&limit=60",
                              "sort=popular&offset=120&limit=60"}));
    }

    // The worn mark is decided on this device for the items of every page, the later ones included, and
    // follows a change of what is worn for all of them.
    void wornMarkReachesEveryPage() {
        useShopCatalogue(ss.server().data(), 130);
        // The server's flags are the reverse of what the device wears: it marks b2 as worn and
        // b100 as not. A screen that trusted the reply would fail both checks.
        ss.server().data().inventory["u1"] = QJsonObject{{"b2", true}, {"b100", false}};
        appState().setShopWallpaper(QStringLiteral("b100"), QStringLiteral("/media/shop_b100.png"),
                                    QStringLiteral("image"));
        StoreListScreen* screen = ss.openList({.title = "Всё"});
        QVERIFY(screen);
        // Reads the item data of the grid, not the cards, so rows outside the view count too. It
        // also answers false for an item not loaded yet, which is why b100, the hundredth item and
        // so part of the second page (61 to 120), is asked about only once 120 items are held.
        const auto worn = [screen](const QString& id) {
            for (const QJsonObject& item : screen->grid()->items())
                if (item.value("id").toString() == id) return item.value("equipped").toBool();
            return false;
        };
        QVERIFY(!worn("b2"));
        QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_COMPARE(screen->grid()->items().size(), 120);
        QVERIFY(worn("b100"));
        QVERIFY(!worn("b2"));
        appState().setShopWallpaper(QStringLiteral("b2"), QStringLiteral("/media/shop_b2.png"),
                                    QStringLiteral("image"));
        QTRY_VERIFY(worn("b2"));
        QVERIFY(!worn("b100"));
        // The mark moved from an item of the second page to one of the first with all 120 items
        // still in place, so the change did not throw the list back to its first page.
        QCOMPARE(screen->grid()->items().size(), 120);
    }

    // Two pages, two themes and two widths make eight rows, named like "sort light 380".
    void pictures_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("width");
        for (const char* page : {"sort", "empty"})
            for (bool light : {true, false})
                for (int width : {380, 900})
                    QTest::addRow("%s %s %d", page, light ? "light" : "dark", width)
                        << page << light << width;
    }
    void pictures() {
        QFETCH(QString, page);
        QFETCH(bool, light);
        QFETCH(int, width);
        ss.w.setLight(light);
        if (page == "empty")
            ss.server().addFault(
                reply("GET", "^/shop/items$", QJsonObject{{"items", QJsonArray{}}, {"total", 0}}));
        StoreListScreen* screen =
            ss.openList({.title = "Рамки", .kind = page == "empty" ? "frame" : ""}, QSize(width, 820));
        QVERIFY(screen);
        if (page == "sort") {
            tap(named<QWidget>(screen, "sortButton"));
            QTRY_VERIFY(overlayNamed(screen, "shopSortSheet"));
        }
        testsupport::stillFrame(screen);
        const QString name =
            QStringLiteral("store_list_%1_%2_%3").arg(page, light ? "light" : "dark").arg(width);
        // Checks only that a picture was saved, under a name like store_list_sort_light_380; how
        // it looks is not compared here.
        QVERIFY(!ss.w.save(name).isEmpty());
    }
};

// The user's own items: the worn mark of this device, the kind chips and a failed load.
class InventoryScreenTest : public QObject {
    Q_OBJECT
    ListSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // Alice owns the starry night (not worn, says the server) and the mint waves (worn, says the server);
    // the list of wallpapers and the inventory both show what this device wears.
    void wornMarkFollowsThisDevice_data() {
        QTest::addColumn<bool>("inventory");
        QTest::newRow("inventory") << true;
        QTest::newRow("list") << false;
    }
    void wornMarkFollowsThisDevice() {
        QFETCH(bool, inventory);
        appState().setShopWallpaper(QStringLiteral("i2"), QStringLiteral("/media/shop_i2.png"),
                                    QStringLiteral("image"));
        shop::ItemGrid* grid = nullptr;
        if (inventory) {
            InventoryScreen* screen = ss.openInventory();
            QVERIFY(screen);
            grid = screen->grid();
        } else {
            // With the owned filter the list holds the same two wallpapers as Alice's inventory,
            // so both rows can share the expected pills below.
            StoreListScreen* screen = ss.openList({.title = "Обои", .kind = "wallpaper", .filter = "owned"});
            QVERIFY(screen);
            grid = screen->grid();
        }
        QCOMPARE(listOwnedPills(grid), (QStringList{"Звёздная ночь=Надето", "Мятные волны=Есть"}));
        appState().setShopWallpaper(QStringLiteral("i19"), QStringLiteral("/media/shop_i19.png"),
                                    QStringLiteral("image"));
        // Nothing is tapped or reopened in between: the change of the device's wallpaper alone
        // must move the mark from one card to the other.
        QTRY_COMPARE(listOwnedPills(grid), (QStringList{"Звёздная ночь=Есть", "Мятные волны=Надето"}));
    }

    // Tapping the chosen chip again changes nothing here, whereas in the item list it goes back to
    // "all".
    void selectedChipStaysSelected() {
        InventoryScreen* screen = ss.openInventory();
        QVERIFY(screen);
        tap(listChip(screen, "kindChip_wallpaper"));
        QVERIFY(listChip(screen, "kindChip_wallpaper")->isSelected());
        tap(listChip(screen, "kindChip_wallpaper"));
        QVERIFY(listChip(screen, "kindChip_wallpaper")->isSelected());
        QVERIFY(!listChip(screen, "kindChip_all")->isSelected());
        QCOMPARE(screen->grid()->items().size(), 2);
        // A kind she owns nothing of: the empty notice.
        tap(listChip(screen, "kindChip_cover"));
        QVERIFY(!listChip(screen, "kindChip_wallpaper")->isSelected());
        QVERIFY(!screen->grid()->isVisible());
        QVERIFY(named<EmptyState>(screen, "inventoryEmpty")->isVisible());
        // Still the one request from opening the screen after three chip taps: the kinds are
        // picked from the items already held, not asked of the server.
        QCOMPARE(ss.shop.requests("/shop/inventory"), 1);

        // Closing an item's sheet loads the inventory again; the kind stays.
        tap(listChip(screen, "kindChip_wallpaper"));
        tap(screen->grid()->cards().first());
        listCloseSheets(screen);
        QTRY_COMPARE(ss.shop.requests("/shop/inventory"), 2);
        QVERIFY(listChip(screen, "kindChip_wallpaper")->isSelected());
    }

    void failedLoadOffersRetry() {
        ss.server().addFault(refusal("GET", "^/shop/inventory$", "Склад закрыт", 500, 1));
        InventoryScreen* screen = ss.openInventory();
        QVERIFY(screen);
        auto* failed = named<EmptyState>(screen, "inventoryFailed");
        QVERIFY(failed);
        QCOMPARE(failed->subtitle(), QStringLiteral("Склад закрыт"));
        // A failed load must not look like an empty inventory, so only the notice with the retry
        // button may show.
        QVERIFY(!named<EmptyState>(screen, "inventoryEmpty")->isVisible());
        auto* retry = named<DialogAction>(failed, "retry");
        QCOMPARE(retry->label(), QStringLiteral("Повторить"));
        retry->trigger();
        QTRY_COMPARE(screen->grid()->items().size(), 2);
        QTRY_VERIFY(!named<EmptyState>(screen, "inventoryFailed"));
        // The refused request counts too, so one retry makes two.
        QCOMPARE(ss.shop.requests("/shop/inventory"), 2);

        // Once items are shown, a failed reload keeps them and says why.
        ss.server().addFault(refusal("GET", "^/shop/inventory$", "Склад закрыт", 500, 1));
        // The log starts before the sheet is closed, since closing it sends the reload whose
        // failure is to be caught.
        ToastLog toasts(screen);
        tap(screen->grid()->cards().first());
        listCloseSheets(screen);
        QTRY_COMPARE(toasts.texts(), QStringList{"Склад закрыт"});
        QCOMPARE(screen->grid()->items().size(), 2);
        QVERIFY(!named<EmptyState>(screen, "inventoryFailed"));
    }

    void pictures_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("width");
        for (bool light : {true, false})
            for (int width : {380, 900})
                QTest::addRow("%s %d", light ? "light" : "dark", width) << light << width;
    }
    void pictures() {
        QFETCH(bool, light);
        QFETCH(int, width);
        ss.w.setLight(light);
        // Replaces Alice's usual two items with six before the screen loads them. The server and
        // the device agree here that i19 is worn.
        ss.server().data().inventory["u1"] = QJsonObject{{"i1", true},  {"i2", false}, {"i3", false},
                                                         {"i4", false}, {"i19", true}, {"i22", false}};
        appState().setShopWallpaper(QStringLiteral("i19"), QStringLiteral("/media/shop_i19.png"),
                                    QStringLiteral("image"));
        InventoryScreen* screen = ss.openInventory(QSize(width, 820));
        QVERIFY(screen);
        testsupport::stillFrame(screen);
        const QString name = QStringLiteral("inventory_%1_%2").arg(light ? "light" : "dark").arg(width);
        QVERIFY(!ss.w.save(name).isEmpty());
    }
};

// Both test classes carry Q_OBJECT and are defined in a .cpp file, so the moc include that follows
// is needed; without it their meta-object code would be missing at link time.
QUORVANE_TEST(StoreListScreenTest)
QUORVANE_TEST(InventoryScreenTest)
#include "store_list_screen_test.moc"
