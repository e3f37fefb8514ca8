// The wallpaper page: which tiles are marked and locked, what a tap stores (and that a locked tile
// stores nothing and leads to the premium page), the bought wallpaper every choice drops, thumbnails
// decoded at tile size, and its pictures.
#include "core/app_state.h"
#include "look_pages_fixture.h"
#include "settings/wallpaper_screen.h"
#include "shop/premium_screen.h"
#include "test_registry.h"
#include "ui/icons.h"
#include "ui/image_cache.h"

#include <QTest>

namespace wallpapertest {

// Gives the state a bought wallpaper with its id, address and kind set together. The tests call it
// before opening the page, so they can tell whether a tap dropped it.
void buyWallpaper() {
    AppState::instance().setShopWallpaper(QStringLiteral("item_7"), QStringLiteral("/media/wp_7.jpg"),
                                          QStringLiteral("image"));
}

// Kept means that the three values are still there and cleared means that none is. A wallpaper
// dropped by halves therefore fails both checks.
bool boughtWallpaperKept() {
    const AppState& s = AppState::instance();
    return s.shopWallpaperUrl() && s.shopWallpaperKind() && s.shopWallpaperId();
}

bool boughtWallpaperCleared() {
    const AppState& s = AppState::instance();
    return !s.shopWallpaperUrl() && !s.shopWallpaperKind() && !s.shopWallpaperId();
}

// Returns a list, not a single number, so that two marked tiles, or none, fail the comparison too.
// The numbers come in tile order.
QList<int> selectedNumbers(const WallpaperScreen* screen) {
    QList<int> out;
    for (const WallpaperTile* t : screen->tiles())
        if (t->isSelected()) out.append(t->number());
    return out;
}

} // namespace wallpapertest

using namespace wallpapertest;

// The tests open the page in a window, tap tiles and read the choice back from AppState. Tile
// numbers carry the meaning: -1 is no wallpaper, 100 to 113 are pictures and 0 to 11 are
// gradients.
class WallpaperScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshAppState(false); }

    void theTilesAreOfferedInOrderWithTheirLocks() {
        looktest::LookWindow w;
        auto* screen = w.open(new WallpaperScreen);
        QVERIFY(screen);
        QCOMPARE(screen->title(), QStringLiteral("Обои"));
        QList<int> numbers;
        for (const WallpaperTile* t : screen->tiles())
            numbers.append(t->number());
        // The order on the page is none, then 14 pictures, then 12 gradients, 27 tiles in all. The
        // comparison is of whole lists, so a missing, doubled or moved tile fails.
        QList<int> expected{-1};
        for (int n = 100; n <= 113; ++n)
            expected.append(n);
        for (int n = 0; n <= 11; ++n)
            expected.append(n);
        QCOMPARE(numbers, expected);
        // A fresh state has no wallpaper chosen, and the tile for none is the one marked.
        QCOMPARE(selectedNumbers(screen), QList<int>{-1});
        QCOMPARE(screen->tile(100)->title(), QStringLiteral("Каракули"));
        QCOMPARE(screen->tile(113)->title(), QStringLiteral("Лава"));
        QList<int> locked;
        for (const WallpaperTile* t : screen->tiles())
            if (t->isLocked()) locked.append(t->number());
        // The last eight pictures and the last four gradients, listed in tile order and not by
        // number.
        QCOMPARE(locked, QList<int>({106, 107, 108, 109, 110, 111, 112, 113, 8, 9, 10, 11}));
        // With premium the same tiles carry the crown instead of the lock.
        testsupport::applyPremium(true);
        for (const WallpaperTile* t : screen->tiles())
            QVERIFY2(!t->isLocked(), qPrintable(QString::number(t->number())));
        QVERIFY(screen->tile(106)->isPremiumOnly());
    }

    void aLockedTileLeadsToPremiumAndStoresNothing_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("picture") << 108;
        QTest::newRow("gradient") << 8;
    }
    void aLockedTileLeadsToPremiumAndStoresNothing() {
        QFETCH(int, number);
        AppState& s = AppState::instance();
        // Both a plain choice and a bought wallpaper are in place beforehand, so either being
        // changed by the locked tap would show.
        s.setWallpaper(2);
        buyWallpaper();
        looktest::LookWindow w;
        auto* screen = w.open(new WallpaperScreen);
        QVERIFY(screen);
        looktest::tap(screen->tile(number));
        QTRY_COMPARE(w.toastText(), QStringLiteral("Эти обои доступны с Premium"));
        QCOMPARE(w.toastIcon(), fill(icons::crown));
        QTRY_VERIFY(qobject_cast<PremiumScreen*>(w.top()));
        // The wallpaper page opens at depth 2, and the premium page is pushed above it without
        // replacing it.
        QCOMPARE(w.nav()->depth(), 3);
        QCOMPARE(s.wallpaper(), 2);
        QVERIFY(boughtWallpaperKept());
        QCOMPARE(selectedNumbers(screen), QList<int>{2});
    }

    void everyChoiceDropsTheBoughtWallpaper_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("premium");
        QTest::newRow("none") << 3 << -1 << false;
        QTest::newRow("gradient") << -1 << 5 << false;
        QTest::newRow("picture") << -1 << 102 << false;
        QTest::newRow("premium picture with premium") << -1 << 111 << true;
        // Tapping the tile that is already marked still counts as a choice. An early return on an
        // unchanged number would keep the bought wallpaper.
        QTest::newRow("the selected tile again") << 104 << 104 << false;
    }
    void everyChoiceDropsTheBoughtWallpaper() {
        QFETCH(int, before);
        QFETCH(int, number);
        QFETCH(bool, premium);
        AppState& s = AppState::instance();
        testsupport::applyPremium(premium);
        s.setWallpaper(before);
        buyWallpaper();
        {
            // The inner block closes the window and its page before the restart below, so no open
            // page is left from the state before it.
            looktest::LookWindow w;
            auto* screen = w.open(new WallpaperScreen);
            QVERIFY(screen);
            looktest::tap(screen->tile(number));
            // Read straight after the tap: the choice is stored at once, with no confirmation.
            QCOMPARE(s.wallpaper(), number);
            QVERIFY(boughtWallpaperCleared());
            QCOMPARE(selectedNumbers(screen), QList<int>{number});
            QCOMPARE(w.nav()->depth(), 2);
        }
        // The choice survives a restart.
        QCOMPARE(testsupport::restartApp().wallpaper(), number);
    }

    void aPremiumWallpaperKeptAfterPremiumEndedStaysMarkedAndLocked() {
        AppState& s = AppState::instance();
        testsupport::applyPremium(true);
        s.setWallpaper(107);
        looktest::LookWindow w;
        auto* screen = w.open(new WallpaperScreen);
        QVERIFY(screen);
        WallpaperTile* tile = screen->tile(107);
        QVERIFY(tile->isSelected());
        QVERIFY(!tile->isLocked());

        // The tile pointer from before is used again, so the change must reach the existing tile.
        // The stored number stays 107, which is why the tile remains marked while it locks.
        testsupport::applyPremium(false);
        QVERIFY(tile->isSelected());
        QVERIFY(tile->isLocked());
        QCOMPARE(s.chatWallpaperEff(), -1); // conversations show none
        w.saveBoth(QStringLiteral("wallpapers_premium_ended"));
        // The lock takes precedence over the mark: tapping the selected tile leads to the premium
        // page instead of choosing it again.
        looktest::tap(tile);
        QTRY_VERIFY(qobject_cast<PremiumScreen*>(w.top()));
        QCOMPARE(w.toastText(), QStringLiteral("Эти обои доступны с Premium"));
        QCOMPARE(s.wallpaper(), 107);
    }

    void thumbnailsAreDecodedAtTileSize() {
        // A picture kept from an earlier test could answer in place of a fresh decode, so the
        // cache is emptied first.
        ImageCache::instance().clear();
        looktest::LookWindow w;
        auto* screen = w.open(new WallpaperScreen);
        QVERIFY(screen);
        WallpaperTile* tile = screen->tile(100);
        QTRY_VERIFY(!tile->thumbnail().isNull());
        // The tile's box is the widget less the room its glow takes on either side.
        const int boxPixels = int(std::lround((tile->width() - 24) * tile->devicePixelRatioF()));
        QVERIFY2(std::abs(tile->thumbnail().width() - boxPixels) <= 1,
                 qPrintable(QStringLiteral("%1 vs %2").arg(tile->thumbnail().width()).arg(boxPixels)));
        // The packaged thumbnail is larger than the tile: it was scaled down while decoding.
        QVERIFY(tile->thumbnail().width() < 216);
        // Gradients have no picture to decode, so their thumbnail stays null.
        QVERIFY(screen->tile(5)->thumbnail().isNull());
    }

    void pictures() {
        AppState::instance().setWallpaper(103);
        for (const int width : {440, 900}) {
            looktest::LookWindow w;
            auto* screen = w.open(new WallpaperScreen, QSize(width, 900));
            QVERIFY(screen);
            // Only the pictures are waited for; a gradient's thumbnail stays null, and waiting for
            // it would run into the timeout.
            for (WallpaperTile* t : screen->tiles())
                if (t->number() >= 100) QTRY_VERIFY(!t->thumbnail().isNull());
            const QString name =
                width > 600 ? QStringLiteral("wallpapers_wide") : QStringLiteral("wallpapers");
            w.saveBoth(name);
            // Tile 11 is the last on the page, so scrolling to it brings the gradients into the
            // second pair of pictures.
            screen->scrollArea()->ensureWidgetVisible(screen->tile(11), 0, 0);
            w.saveBoth(name + QStringLiteral("_gradients"));
        }
    }
};

QUORVANE_TEST(WallpaperScreenTest)
#include "wallpaper_screen_test.moc"
