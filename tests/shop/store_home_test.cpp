/*
 * Drives the shop home in a real window against the demo server and checks what it shows and how
 * often it asks for GET /shop. A test first queues made-to-order replies or changes the demo data,
 * then opens the screen, whose first load takes them. From there it taps, scrolls or moves the
 * manual clock, and compares the sections, the model and the count of home loads. That order
 * matters: a reply queued after opening would go to the next load instead. Since taps, replies and
 * page changes finish through the event loop, most results are awaited.
 */
#include "../shell/shell_fixtures.h"
#include "core/api.h"
#include "shell/home_shell.h"
#include "shop/shop_card.h"
#include "shop/shop_controls.h"
#include "shop/shop_timer.h"
#include "shop/store_screen.h"
#include "shop/wallet_screen.h"
#include "shop_demo.h"
#include "store_home_fixture.h"
#include "test_registry.h"
#include "test_server.h"
#include "ui/coins.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/pull_to_refresh.h"
#include "ui/section_page.h"
#include "ui/states.h"
#include "ui/tiles.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTest>

using namespace hometest;
using shop::HomeBanners;

// The shop home against the demo server: what a reply shows, failures, reloads after the pages it opens,
// overlapping loads and the banner carousel.
class StoreHomeTest : public QObject {
    Q_OBJECT
    StoreHomeSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // Which sections a reply gives, in order: banners only when there are any, dots from two on, the
    // coming-soon notice above the rows that have items, no heading for an empty row, collections from two.
    void sectionsFollowTheReply_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<int>("dots"); // -1: no carousel

        // The sections that stand at the top when there are no banners. With banners the carousel
        // comes between the search field and the chips, so those rows write out the whole list.
        const QStringList head{"storeSearch", "storeChips", "storeTiles"};
        // A reply without "total" counts as nothing for sale and brings the coming-soon notice.
        QTest::newRow("no banners, nothing for sale")
            << QJsonObject{{"balance", 5}} << (head + QStringList{"storeComingSoon"}) << -1;
        // A total of 0 brings the notice even though "new" has two items, and that row still
        // follows it. The empty "featured" list leaves no heading. One banner gives a carousel
        // with 0 dots.
        QTest::newRow("one banner, total 0, one row")
            << QJsonObject{{"banners", QJsonArray{QJsonObject{{"id", "c1"}, {"title", "Зима"}}}},
                           {"total", 0},
                           {"featured", QJsonArray{}},
                           {"new", homeItems(2, "n")}}
            << QStringList{"storeSearch",     "homeBanners",    "storeChips",   "storeTiles",
                           "storeComingSoon", "header-Новинки", "strip-Новинки"}
            << 0;
        // A single collection is not shown, so "popular" comes right after the tiles.
        QTest::newRow("two banners, one collection")
            << QJsonObject{{"banners", homeCollections(2)},
                           {"total", 4},
                           {"collections", homeCollections(1)},
                           {"popular", homeItems(1, "p")}}
            << QStringList{"storeSearch", "homeBanners",       "storeChips",
                           "storeTiles",  "header-Популярное", "strip-Популярное"}
            << 2;
        // QJsonObject sorts its keys, so the order expected here is the home's own and not that of
        // the reply. The collections stand between the free items and the popular ones.
        QTest::newRow("every row and two collections")
            << QJsonObject{{"total", 30},
                           {"featured", homeItems(1, "f")},
                           {"limited", homeItems(1, "l")},
                           {"new", homeItems(1, "n")},
                           {"sale", homeItems(1, "s")},
                           {"free", homeItems(1, "z")},
                           {"collections", homeCollections(2)},
                           {"popular", homeItems(1, "p")}}
            << (head + QStringList{"header-Хиты", "strip-Хиты", "header-Только сейчас", "strip-Только сейчас",
                                   "header-Новинки", "strip-Новинки", "header-Скидки", "strip-Скидки",
                                   "header-Бесплатно", "strip-Бесплатно", "header-collections",
                                   "strip-collections", "header-Популярное", "strip-Популярное"})
            << -1;
    }
    void sectionsFollowTheReply() {
        QFETCH(QJsonObject, reply);
        QFETCH(QStringList, sections);
        QFETCH(int, dots);
        // The reply is used once, by the load that open() waits for.
        ss.server->addFault(homeReply(reply));
        StoreScreen* screen = ss.open();
        QVERIFY(screen);
        QCOMPARE(homeSections(screen), sections);
        auto* banners = screen->findChild<HomeBanners*>();
        // -1 means no carousel, 0 a carousel without dots, and anything higher one with dots.
        QCOMPARE(banners != nullptr, dots >= 0);
        if (banners) {
            QCOMPARE(banners->showsDots(), dots > 0);
            // The carousel is 16 pixels taller with dots: 26 below the page instead of 10.
            QCOMPARE(banners->height(),
                     dots > 0 ? HomeBanners::kPageHeight + 26 : HomeBanners::kPageHeight + 10);
        }
        if (auto* soon = screen->findChild<EmptyState*>("storeComingSoon"))
            QCOMPARE(soon->title(), QStringLiteral("Скоро здесь будет много всего"));
        // A row's "Все" only where the row has a filter.
        if (auto* hits = screen->findChild<shop::SectionHeader*>("header-Хиты")) QVERIFY(!hits->allButton());
        // The sale row has a list it can open in full; the hits row above has no filter for one
        // and so no button.
        if (auto* sale = screen->findChild<shop::SectionHeader*>("header-Скидки")) QVERIFY(sale->allButton());
    }

    // The kind tiles count what `kinds` says (none for 0 or a missing kind) and the inventory tile
    // `owned_count`; a list of the wrong shape fails its own section, not the home.
    void tilesCountAndOddSectionsFail() {
        ss.server->addFault(
            homeReply(QJsonObject{{"total", 3},
                                  {"owned_count", 4},
                                  {"kinds", QJsonArray{QJsonObject{{"id", "frame"}, {"count", 7.9}},
                                                       QJsonObject{{"id", "cover"}, {"count", 0}},
                                                       QJsonObject{{"id", "sticker"}, {"count", 3}}}}}));
        StoreScreen* screen = ss.open();
        QVERIFY(screen);
        // The count of 7.9 is cut to 7, not rounded to 8.
        QCOMPARE(screen->findChild<shop::KindTile*>("tile-frame")->countText(), QStringLiteral("7"));
        // A count of 0 and a kind missing from the reply look alike: the tile has no number.
        QCOMPARE(screen->findChild<shop::KindTile*>("tile-cover")->countText(), QString());
        QCOMPARE(screen->findChild<shop::KindTile*>("tile-wallpaper")->countText(), QString());
        QCOMPARE(screen->findChild<shop::KindTile*>("tile-mine")->countText(), QStringLiteral("4"));
        // The gifts tile has no number although the reply counts owned items.
        QCOMPARE(screen->findChild<shop::KindTile*>("tile-gifts")->countText(), QString());

        // The first window is closed so that the second reply meets a new screen making its first
        // load.
        ss.w.window.reset();
        ss.server->addFault(
            homeReply(QJsonObject{{"featured", "много"}, {"total", 1}, {"new", homeItems(1, "n")}}));
        screen = ss.open();
        QVERIFY(screen);
        QVERIFY(!screen->model()->showsFailure());
        QVERIFY(!screen->findChild<EmptyState*>("storeFailed"));
        // The hits row keeps its heading and shows a failure in place of the strip, because its
        // list is a string. The row after it is built as usual.
        QCOMPARE(homeSections(screen),
                 (QStringList{"storeSearch", "storeChips", "storeTiles", "header-Хиты",
                              "sectionFailed-featured", "header-Новинки", "strip-Новинки"}));
    }

    // A failed first load offers a retry that loads; a failed reload leaves the content as it was, quietly.
    void failuresShowOnlyWithoutContent() {
        ss.server->addFault(homeReply(QJsonObject{{"detail", "Сбой"}}, 500));
        StoreScreen* screen = ss.open();
        QVERIFY(screen);
        auto* failed = screen->findChild<EmptyState*>("storeFailed");
        QVERIFY(failed);
        QCOMPARE(failed->title(), QStringLiteral("Магазин не загрузился"));
        QCOMPARE(failed->subtitle(), QStringLiteral("Проверь интернет и попробуй ещё раз"));
        auto* retry = screen->findChild<DialogAction*>("storeRetry");
        QVERIFY(retry);
        QCOMPARE(retry->label(), QStringLiteral("Повторить"));
        // The queued failure covered one request, so the retry gets the demo server's regular
        // home.
        homeTap(retry);
        QTRY_VERIFY(screen->model()->reply());
        // The rows are awaited separately from the reply, since the screen may build them after
        // the model has it.
        QTRY_VERIFY(screen->findChild<QWidget*>("strip-Популярное"));
        QVERIFY(!screen->findChild<EmptyState*>("storeFailed"));

        // Both counters are read after the retry has succeeded, so that the checks below see only
        // the reload.
        const int builds = screen->builds();
        const int loads = ss.homeLoads();
        ss.server->addFault(homeReply(QJsonObject{{"detail", "Сбой"}}, 500));
        QTest::keyClick(screen->window(), Qt::Key_F5);
        QTRY_COMPARE(ss.homeLoads(), loads + 1);
        // The load counter rises when the request reaches the server; the end of the refresh shows
        // that the answer has been handled too.
        QTRY_VERIFY(!screen->pull()->isRefreshing());
        QVERIFY(screen->model()->error());
        // An unchanged build count proves that the old content stayed in place and was not rebuilt
        // into the same look.
        QCOMPARE(screen->builds(), builds);
        QVERIFY(screen->findChild<QWidget*>("strip-Популярное"));
        // The failed reload is kept in the model's error and puts no message over the page.
        QVERIFY(!OverlayHost::of(screen)->messageBar());
    }

    // Closing the item sheet, a list or the inventory fetches the home again; closing the wallet only
    // repaints it with the balance the app holds then.
    void closingWhatItOpenedReloads_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("pageTitle"); // empty: nothing stays pushed (the sheet)
        QTest::addColumn<int>("reloads");
        // The QString columns need real QString values, so the plain literals are converted here.
        const auto row = [](const char* name, const char* opener, const char* title, int reloads) {
            QTest::newRow(name) << QString(opener) << QString(title) << reloads;
        };
        // Three rows have an empty title: this one, the gifts tile and the wallet. The test tells
        // them apart by `opener`.
        row("item card", "card", "", 1);
        row("filter chip", "chip-sale", "Скидки", 1);
        row("kind tile", "tile-wallpaper", "Обои", 1);
        row("search field", "storeSearch", "Поиск", 1);
        row("row's all button", "header-Скидки", "Скидки", 1);
        row("inventory tile", "tile-mine", "Мои предметы", 1);
        row("inventory button", "storeInventory", "Мои предметы", 1);
        // The gifts tile is tapped and nothing is closed afterwards; the home must simply not load
        // again.
        row("gifts tile", "tile-gifts", "", 0);
        row("wallet", "balanceChip", "", 0);
    }
    void closingWhatItOpenedReloads() {
        QFETCH(QString, opener);
        QFETCH(QString, pageTitle);
        QFETCH(int, reloads);
        StoreScreen* screen = ss.open();
        QVERIFY(screen);
        const int loads = ss.homeLoads();
        // A card is found by its type, the other targets by their object names.
        QWidget* target =
            opener == "card" ? screen->findChild<shop::ItemCard*>() : screen->findChild<QWidget*>(opener);
        QVERIFY(target);
        // A tap on the heading itself is not what is tested, so the target becomes its button.
        // That can be null for a row without a filter, hence the second check of `target`.
        if (opener.startsWith("header-")) target = static_cast<shop::SectionHeader*>(target)->allButton();
        QVERIFY(target);
        if (opener == "storeSearch")
            target = static_cast<QWidget*>(static_cast<shop::SearchField*>(target)->field());
        homeTap(target);
        Navigator* nav = ss.w.nav();
        if (opener == "balanceChip") {
            QTRY_COMPARE(nav->depth(), 2);
            // The page change has to finish before pop(), or the pop would fall into the running
            // transition.
            QTRY_VERIFY(!nav->isAnimating());
            QVERIFY(testsupport::networkQuiet()); // the wallet's own load
            // Set after the wallet's own load, which could otherwise overwrite it. The quiet
            // setter does not announce the change, so 4242 on the chip can only come from the
            // repaint after the wallet closes.
            appState().setCoinsQuietly(QStringLiteral("u1"), 4242);
            nav->pop();
            QTRY_COMPARE(nav->depth(), 1);
            QTRY_COMPARE(screen->findChild<shop::BalanceChip*>()->shownBalance(), qint64(4242));
        } else if (!pageTitle.isEmpty()) {
            QTRY_COMPARE(nav->depth(), 2);
            auto* page = qobject_cast<SectionPage*>(nav->top());
            QVERIFY(page);
            QCOMPARE(page->title(), pageTitle);
            // Opening the page loads nothing for the home; the reload belongs to closing it.
            QCOMPARE(ss.homeLoads(), loads);
            QTRY_VERIFY(!nav->isAnimating());
            nav->pop();
        } else if (opener == "card") {
            // The item sheet: closed as a person closes it.
            OverlayHost* host = OverlayHost::of(screen);
            QTRY_COMPARE(host->entries().size(), 1);
            host->entries().last()->dismiss();
            // No events have run since dismiss(), so the server has not yet seen a new request.
            QCOMPARE(ss.homeLoads(), loads);
        }
        // Waiting for the expected count alone would miss a second reload that comes late, and
        // with 0 reloads it passes at once. The count is therefore compared again when the network
        // is quiet.
        QTRY_COMPARE(ss.homeLoads(), loads + reloads);
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(ss.homeLoads(), loads + reloads);
    }

    // In the wide layout the shop stands in the narrow list column: the wallet opens beside it, in the
    // pane, and the shop's column keeps the home.
    void walletFromTheWideShopOpensInThePane() {
        // The whole shell is opened here instead of the bare home, at a width of 1400 that gives
        // the wide layout.
        auto* shell = new HomeShell;
        QVERIFY(ss.w.open(shell, QSize(1400, 900)));
        QVERIFY(shell->isWide());
        shell->onRailTap(1);
        auto* store = qobject_cast<StoreScreen*>(shell->tabPage(1));
        QVERIFY(store);
        // The chip may not be there yet, since this test does not go through open(), which waits
        // for the first load.
        QTRY_VERIFY(store->findChild<shop::BalanceChip*>());
        homeTap(store->findChild<shop::BalanceChip*>());
        QTRY_VERIFY(qobject_cast<WalletScreen*>(shell->paneNavigator()->top()));
        // The wallet must not be pushed in the shop's own column, where it would cover the home.
        QCOMPARE(shell->tabNavigator(1)->top(), static_cast<QWidget*>(store));
        // A page wider than the list column's maximum cannot be standing in that column.
        QVERIFY(shell->paneNavigator()->top()->width() > HomeShell::kListMax);
        // Lets the loads still running end before cleanup() closes the window and the server.
        QVERIFY(testsupport::networkQuiet());
    }

    // Two loads answered out of order: the newer answer stays, its balance included.
    void newerLoadWinsOverALateOlderOne() {
        StoreScreen* screen = ss.open();
        QVERIFY(screen);
        // The first of the two loads below takes this reply, which is held back for 400 ms. The
        // second takes the one without a delay and is answered first, so 222 arrives before 111.
        ss.server->addFault(homeReply(
            QJsonObject{{"balance", 111}, {"total", 1}, {"featured", homeItems(1, "old")}}, 200, 1, 400));
        ss.server->addFault(
            homeReply(QJsonObject{{"balance", 222}, {"total", 1}, {"new", homeItems(1, "new")}}));
        // The second request leaves only once the first reached the server, which answers them in turn.
        const int loads = ss.homeLoads();
        screen->_load();
        QTRY_COMPARE(ss.homeLoads(), loads + 1);
        screen->_load();
        QTRY_COMPARE(ss.homeLoads(), loads + 2);
        // Only when both answers are in can the late one have done any harm, so nothing is
        // compared earlier.
        QTRY_COMPARE(screen->model()->inFlight(), 0);
        QCOMPARE(screen->model()->balance(), qint64(222));
        // The stale balance must not slip into the app's state either, even if the home itself
        // ignores the reply.
        QCOMPARE(appState().coins(), qint64(222));
        QCOMPARE(screen->findChild<shop::BalanceChip*>()->shownBalance(), qint64(222));
        // The two replies fill different rows, so the row on screen tells which one was used.
        QVERIFY(screen->findChild<QWidget*>("strip-Новинки"));
        QVERIFY(!screen->findChild<QWidget*>("strip-Хиты"));
    }

    // The minute tick repaints and fetches nothing; the menu's "Обновить" fetches.
    void tickRepaintsAndTheMenuRefreshes() {
        StoreScreen* screen = ss.open();
        QVERIFY(screen);
        const int builds = screen->builds();
        const int loads = ss.homeLoads();
        // Three ticks pass at once on the manual clock, with no real waiting.
        ss.clock->advance(3 * StoreHomeModel::kTickMs);
        // Gives a request started by mistake the chance to leave before the loads are counted.
        QCoreApplication::processEvents();
        QCOMPARE(screen->builds(), builds);
        QCOMPARE(ss.homeLoads(), loads);

        // The menu event is sent straight to the screen, in place of a right click at (50, 50).
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(50, 50));
        QCoreApplication::sendEvent(screen, &menu);
        ::SheetItem* refresh = nullptr;
        // The menu is looked up from the window, because it opens above the screen and not inside
        // it, and the search repeats until it is there.
        QTRY_VERIFY((refresh = screen->window()->findChild<::SheetItem*>("storeRefresh")));
        homeTap(refresh);
        QTRY_COMPARE(ss.homeLoads(), loads + 1);
        QTRY_VERIFY(!screen->pull()->isRefreshing());
    }

    // A large generated catalogue fills every row and the collections.
    void generatedCatalogueFillsEveryRow() {
        setShopBanners(ss.server->data(), 3);
        // 400 items are far more than the rows can show, so each strip must stop at its limit.
        addGeneratedShopItems(ss.server->data(), 400);
        StoreScreen* screen = ss.open();
        QVERIFY(screen);
        for (const QString title :
             {"Хиты", "Только сейчас", "Новинки", "Скидки", "Бесплатно", "Популярное"}) {
            auto* strip = screen->findChild<shop::LazyStrip*>("strip-" + title);
            QVERIFY2(strip, qPrintable(title));
            // The six item rows hold 12 items each, however many the catalogue has.
            QCOMPARE(strip->count(), 12);
        }
        QCOMPARE(screen->findChild<shop::LazyStrip*>("strip-collections")->count(), 3);
        QCOMPARE(screen->findChild<HomeBanners*>()->count(), 3);
    }

    // Item cards are built only near the view: a long row builds the first few, more as it scrolls.
    void stripsBuildCardsNearTheView() {
        // Sixty cards in one row are many times what fits into a width of 430.
        ss.server->addFault(homeReply(QJsonObject{{"total", 60}, {"featured", homeItems(60, "f")}}));
        StoreScreen* screen = ss.open(QSize(430, 900));
        QVERIFY(screen);
        auto* strip = screen->findChild<shop::LazyStrip*>("strip-Хиты");
        QVERIFY(strip);
        QCOMPARE(strip->count(), 60);
        // A range and not an exact number: more than 2 cards are needed to fill the view, and
        // fewer than 15 of the 60 show that the rest were put off.
        QVERIFY(strip->builtCount() > 2);
        QVERIFY(strip->builtCount() < 15);
        strip->setOffset(strip->maxOffset());
        // Index 59 is the last card. It must exist right after the offset changes, without waiting
        // for events.
        QVERIFY(strip->itemAt(59));
        // At the largest offset the last card ends inside the strip and is not cut off.
        QVERIFY(strip->itemAt(59)->geometry().right() <= strip->width());
    }

    // Three banners turn 0 → 1 → 2 → 0 every 6 s with a 500 ms slide and the dots follow; a drag turns a
    // page by a sideways swipe without opening it; a tap opens the banner's list.
    void bannersTurnSlideAndOpen() {
        setShopBanners(ss.server->data(), 3);
        // The fixture turns animations off; the slide and the change of the dots need them on.
        appState().setChatSettings({.animations = true});
        StoreScreen* screen = ss.open();
        QVERIFY(screen);
        auto* banners = screen->findChild<HomeBanners*>();
        QVERIFY(banners);
        QCOMPARE(banners->count(), 3);
        // The dot of the current page is 20 wide, the others 6.
        QCOMPARE(banners->dotWidth(0), 20.0);
        QCOMPARE(banners->dotWidth(1), 6.0);
        for (int expected : {1, 2, 0}) {
            ss.clock->advance(BannerCarouselModel::kTurnMs);
            // The page number changes together with the clock, while the position and the dot's
            // width get there through the slide and are awaited. The final step, from 2 to 0, is
            // the wrap-around.
            QCOMPARE(banners->current(), expected);
            QTRY_COMPARE(banners->position(), double(expected));
            QTRY_COMPARE(banners->dotWidth(expected), 20.0);
        }

        // A sideways swipe on the touchpad turns to the next page and opens nothing.
        QWidget* page = banners->page(0);
        const QPointF at = page->rect().center();
        // The scroll is purely horizontal, -60 in pixels and -120 in angle units. The negative
        // direction leads to the next page, from 0 to 1.
        QWheelEvent swipe(at, page->mapToGlobal(at), QPoint(-60, 0), QPoint(-120, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page, &swipe);
        QCOMPARE(banners->current(), 1);
        QTRY_COMPARE(banners->position(), 1.0);
        testsupport::settle();
        // Checked after everything has settled, so that a page opened late by the swipe would be
        // seen.
        QCOMPARE(ss.w.nav()->depth(), 1);

        // Taps page 1 because the swipe has just brought it into view.
        homeTap(banners->page(1));
        QTRY_COMPARE(ss.w.nav()->depth(), 2);
        auto* list = qobject_cast<SectionPage*>(ss.w.nav()->top());
        QVERIFY(list);
        // The title is awaited, as it may be filled in after the page has been pushed.
        QTRY_COMPARE(list->title(), QStringLiteral("Весеннее цветение"));
        appState().setChatSettings({.animations = false});
    }

    // Hidden, neither the carousel nor the minute tick runs.
    void nothingRunsWhileHidden() {
        // Two is the smallest number of banners that turns; with one, the first check below would
        // fail.
        setShopBanners(ss.server->data(), 2);
        StoreScreen* screen = ss.open();
        QVERIFY(screen);
        auto* banners = screen->findChild<HomeBanners*>();
        QVERIFY(banners);
        // Both timers are seen running first, otherwise their silence after hide() would prove
        // nothing.
        QVERIFY(banners->model()->turning());
        QVERIFY(screen->model()->ticking());
        screen->hide();
        QVERIFY(!banners->model()->turning());
        QVERIFY(!screen->model()->ticking());
        // No timer of any kind is left on the shop's clock, not just the two asked about above.
        QCOMPARE(ss.clock->running(), 0);
    }

    // Pictures for review: banners, coming soon and the failure, light and dark, narrow and wide.
    void pictures_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("width");
        // Three forms, two themes and two widths make twelve pictures.
        for (const QString form : {"banners", "soon", "failed"})
            for (bool light : {true, false})
                for (int width : {390, 1000})
                    QTest::addRow("%s %s %d", qPrintable(form), light ? "light" : "dark", width)
                        << form << light << width;
    }
    void pictures() {
        QFETCH(QString, form);
        QFETCH(bool, light);
        QFETCH(int, width);
        // Each form prepares its own server state before the screen opens; "soon" has a total of 0
        // but three free items, so the notice is pictured with a row below it.
        if (form == "banners") setShopBanners(ss.server->data(), 3);
        if (form == "soon")
            ss.server->addFault(
                homeReply(QJsonObject{{"balance", 0}, {"total", 0}, {"free", homeItems(3, "z")}}));
        if (form == "failed") ss.server->addFault(homeReply(QJsonObject{{"detail", "Сбой"}}, 500));
        ss.w.setLight(light);
        StoreScreen* screen = ss.open(QSize(width, 900));
        QVERIFY(screen);
        testsupport::stillFrame(screen); // pictures arrive
        // The file name carries the form, the theme and the layout: 390 gives
        // store_home_soon_dark_narrow, 1000 the same name ending in wide.
        const QString path =
            ss.w.save(QStringLiteral("store_home_%1_%2_%3")
                          .arg(form, light ? "light" : "dark", width > 600 ? "wide" : "narrow"));
        QVERIFY(!path.isEmpty());
    }
};

// The class uses Q_OBJECT inside a source file, so its generated moc code is included below, after
// the full class definition.
QUORVANE_TEST(StoreHomeTest)
#include "store_home_test.moc"
