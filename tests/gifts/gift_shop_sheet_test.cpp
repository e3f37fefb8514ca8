// The gift catalogue and its confirmation as a person uses them: opening, picking, paying, sending once,
// a refusal, a sold-out tile and coming back from the wallet.
#include "gift_sheets_fixture.h"
#include "gifts/gift_loaders.h"
#include "gifts/gift_sheet_column.h"
#include "gifts/gift_shop_sheet.h"
#include "gifts/gift_tiles.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/lazy_list.h"
#include "ui/motion.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

using namespace gifttest;

namespace {

// The exchange value is a whole-number seven tenths of the price: 10 * 7 / 10 gives the 7 that
// giftForOneself() expects in the confirmation. Fields in extra are written last, so they replace
// a basic field of the same name.
QJsonObject type(const QString& id, const QString& title, qint64 price, QJsonObject extra = {}) {
    QJsonObject t{
        {"id", id}, {"title", title}, {"emoji", "🎁"}, {"price", price}, {"convert_value", price * 7 / 10}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        t[it.key()] = it.value();
    return t;
}

// A catalogue of three: the rose the demo server sells, a sold-out limited crown, a cake on sale for
// another half hour.
QJsonObject catalogue(qint64 balance, qint64 rosePrice = 10) {
    // Counted from the present moment, so the sale is still open whenever the test runs. The time
    // is in UTC and its ISO text says so, which keeps the local time zone out of the remaining
    // time.
    const QString soon = QDateTime::currentDateTimeUtc().addSecs(30 * 60).toString(Qt::ISODate);
    return QJsonObject{
        {"gifts",
         QJsonArray{type("rose", "Роза", rosePrice),
                    type("crown", "Корона", 500, {{"rarity", "legendary"}, {"supply", 100}, {"left", 0}}),
                    type("cake", "Торт", 1600, {{"rarity", "rare"}, {"sale_until", soon}})}},
        {"balance", balance}};
}

} // namespace

// Tests go through openShop() and mostly on through pick(), the way a person would: catalogue,
// tile, confirmation. Both helpers return null when a step does not come in time, so callers check
// the pointer with QVERIFY before using it. The result of the whole visit lands in done, which is
// replaced at every opening.
class GiftShopSheetTest : public QObject {
    Q_OBJECT
    SheetSession ss;
    std::shared_ptr<std::optional<bool>> done;

    // The catalogue answer is planted before the sheet opens, because the sheet asks for it by
    // itself. The call does not wait for the visit to end: it returns with the sheet still open,
    // and done fills later when the sheet's task completes.
    GiftShop* openShop(const QString& userId, const QString& name, const QJsonObject& body) {
        ss.server->addFault(reply("GET", "^/gifts/catalog$", body));
        done = std::make_shared<std::optional<bool>>();
        into(showGiftShop(ss.page, name, userId), done);
        GiftShop* shop = nullptr;
        if (!testsupport::waitUntil([&] { return (shop = ss.overlay<GiftShop>("giftShop")); }))
            return nullptr;
        // Waits for three tiles at most, since a long catalogue need not build all its rows at
        // once: for 30 gifts three tiles are enough, while for two gifts it would wait for two.
        const int shown = std::min<int>(3, body.value("gifts").toArray().size());
        if (!testsupport::waitUntil([&] { return shop->grid() && shop->grid()->tiles().size() >= shown; },
                                    5000))
            return nullptr;
        return shop;
    }
    // Counts over all chats held by the demo server, so a gift message would be noticed in
    // whichever chat it landed. The comparison adds 1 or 0 for a message.
    int giftMessages() const {
        int count = 0;
        for (const QJsonArray& chat : ss.server->data().messages)
            for (const QJsonValue& message : chat)
                count += message.toObject().value("kind").toString() == QLatin1String("gift");
        return count;
    }
    // Searches the tiles the grid has built at this moment, so null can also mean that the gift's
    // row does not exist yet.
    GiftTile* tile(GiftShop* shop, const QString& id) {
        for (GiftTile* t : shop->grid()->tiles())
            if (t->gift().value("id").toString() == id) return t;
        return nullptr;
    }
    GiftConfirm* pick(GiftShop* shop, const QString& id) {
        GiftTile* t = tile(shop, id);
        if (!t) return nullptr;
        // The tap is a mouse action on the widget, so it has to wait until the tile is really
        // visible.
        if (!testsupport::waitUntil([t] { return t->isVisible(); })) return nullptr;
        tap(t);
        // Looks the sheet up by its overlay name. An earlier confirmation must be gone before the
        // next pick, or the lookup could return the old one.
        GiftConfirm* confirm = nullptr;
        if (!testsupport::waitUntil([&] { return (confirm = ss.overlay<GiftConfirm>("giftConfirm")); }))
            return nullptr;
        return confirm;
    }

private Q_SLOTS:
    void init() { QVERIFY(ss.begin()); }
    void cleanup() { ss.end(); }

    // For oneself: no anonymity, "Купить за", a note of blanks goes as nothing, and the reveal says so.
    void giftForOneself() {
        // Taken before anything is sent, because the demo data may already hold gift messages.
        // What matters is that the number is the same at the end.
        const int announced = giftMessages();
        GiftShop* shop = openShop("u1", QStringLiteral("себя"), catalogue(5000));
        QVERIFY(shop);
        QCOMPARE(shop->findChild<TextLabel*>("giftShopTitle")->text(), QStringLiteral("Подарок себе"));
        QCOMPARE(shop->findChild<TextLabel*>("giftShopSubtitle")->text(),
                 QStringLiteral("с Quorvane Premium"));
        QCOMPARE(shop->balance()->amount(), 5000);
        GiftConfirm* confirm = pick(shop, "rose");
        QVERIFY(confirm);
        // Nobody can be anonymous to oneself, so the switch is not built at all; the pointer is
        // null and not merely hidden.
        QVERIFY(!confirm->anonymity());
        QVERIFY(confirm->button()->label().startsWith(QStringLiteral("Купить за ")));
        QCOMPARE(confirm->findChild<TextLabel*>("giftConfirmExplain")->text(),
                 QStringLiteral("Можно обменять на 7 кристаллов или сделать уникальным"));
        confirm->note()->setText(QStringLiteral("   "));
        tap(confirm->button());
        GiftReveal* reveal = nullptr;
        QTRY_VERIFY((reveal = ss.reveal()) != nullptr);
        QCOMPARE(reveal->title(), QStringLiteral("Подарок себе!"));
        QCOMPARE(reveal->subtitle(), QStringLiteral("Он уже в твоём профиле"));
        // Both sheets must be gone as soon as the reveal is found, with no further waiting.
        QVERIFY(!ss.overlay("giftShop") && !ss.overlay("giftConfirm"));
        const auto sends = ss.sent("POST", "/gifts/send");
        QCOMPARE(sends.size(), 1);
        const QJsonObject body = ss.bodyOf(sends.first());
        QCOMPARE(body.value("text").toString(), QString());
        // The default of true makes a missing field fail here, so the request has to say false
        // outright.
        QCOMPARE(body.value("anonymous").toBool(true), false);
        QCOMPARE(body.value("to_user_id").toString(), QStringLiteral("u1"));
        // Nobody else is told: no chat gets a gift message.
        QCOMPARE(giftMessages(), announced);
        // The reveal does not complete the visit by itself. Its button does, and then the caller
        // of the shop gets true.
        QVERIFY(!done->has_value());
        tap(reveal->button());
        QTRY_VERIFY(done->has_value());
        QCOMPARE(**done, true);
    }

    // The button pays when the balance covers the price, else names the shortage in groups of three.
    void payOrTopUp_data() {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        // The first two rows stand on either side of the limit: 10 against a price of 10 pays, 9
        // leaves 1 missing. The third gives 1600 - 100 = 1500, the shortest way to see the digits
        // grouped.
        QTest::newRow("exactly the price") << qint64(10) << "rose"
                                           << "Подарить за 10";
        QTest::newRow("one short") << qint64(9) << "rose"
                                   << "Не хватает 1 · пополнить";
        QTest::newRow("1500 short") << qint64(100) << "cake"
                                    << "Не хватает 1 500 · пополнить";
    }
    void payOrTopUp() {
        QFETCH(qint64, balance);
        QFETCH(QString, id);
        QFETCH(QString, label);
        GiftShop* shop = openShop("u2", QStringLiteral("Борис"), catalogue(balance));
        QVERIFY(shop);
        // The name is declined for the subtitle: Борис becomes "для Бориса".
        QCOMPARE(shop->findChild<TextLabel*>("giftShopSubtitle")->text(), QStringLiteral("для Бориса"));
        GiftConfirm* confirm = pick(shop, id);
        QVERIFY(confirm);
        QVERIFY(confirm->anonymity());
        QCOMPARE(confirm->button()->label(), label);
    }

    // A double press sends once; the anonymity switch and the trimmed note go with it.
    void doublePressSendsOnce() {
        GiftShop* shop = openShop("u2", QStringLiteral("Борис"), catalogue(5000));
        QVERIFY(shop);
        GiftConfirm* confirm = pick(shop, "rose");
        QVERIFY(confirm);
        // Holding the answer back for 300 ms keeps the first request under way while the second
        // press arrives. With an instant answer the second press could miss the busy state
        // altogether.
        ss.server->addFault(wallettest::delay("POST", "^/gifts/send$", 300));
        confirm->note()->setText(QStringLiteral("  С праздником!  "));
        tap(confirm->anonymity()->toggle());
        QVERIFY(confirm->anonymity()->value());
        tap(confirm->button());
        QVERIFY(confirm->isBusy());
        QVERIFY(confirm->button()->isLoading());
        // Calls the sheet directly and so goes round the loading button. This checks that send()
        // itself refuses a second run while busy, whatever the button does with presses.
        confirm->send();
        testsupport::settle();
        // The sheet stays open while the request is under way; it is not closed ahead of the
        // answer.
        QVERIFY(ss.overlay("giftConfirm"));
        GiftReveal* reveal = nullptr;
        // Collected for the failure message below: if the reveal does not come, the toasts, the
        // number of sends and the sheets still open tell where the sending stopped.
        ToastLog toasts(confirm);
        QTRY_VERIFY2_WITH_TIMEOUT(
            (reveal = ss.reveal()) != nullptr,
            qPrintable(toasts.texts().join("|") + QString(" sends %1 shop %2 confirm %3 busy")
                                                      .arg(ss.sent("POST", "/gifts/send").size())
                                                      .arg(bool(ss.overlay("giftShop")))
                                                      .arg(bool(ss.overlay("giftConfirm")))),
            testsupport::patientMs(5000));
        QCOMPARE(reveal->title(), QStringLiteral("Подарок отправлен!"));
        QCOMPARE(reveal->subtitle(), QStringLiteral("для Бориса"));
        const auto sends = ss.sent("POST", "/gifts/send");
        QCOMPARE(sends.size(), 1);
        const QJsonObject body = ss.bodyOf(sends.first());
        // The spaces around the note are gone and the one between the words is kept.
        QCOMPARE(body.value("text").toString(), QStringLiteral("С праздником!"));
        QCOMPARE(body.value("anonymous").toBool(), true);
        QCOMPARE(body.value("gift_id").toString(), QStringLiteral("rose"));
    }

    // A refusal shows the server's words; the note, the switch and the sheet stay for another try.
    void refusalKeepsTheSheet() {
        GiftShop* shop = openShop("u2", QStringLiteral("Борис"), catalogue(5000));
        QVERIFY(shop);
        GiftConfirm* confirm = pick(shop, "rose");
        QVERIFY(confirm);
        ToastLog toasts(confirm);
        // Planted before the tap, so the first sending already meets the refusal.
        ss.server->addFault(
            refusal("POST", "^/gifts/send$", QStringLiteral("Недостаточно кристаллов"), 402, 1));
        confirm->note()->setText(QStringLiteral("Привет"));
        tap(confirm->anonymity()->toggle());
        tap(confirm->button());
        QTRY_COMPARE(toasts.texts(), QStringList{QStringLiteral("Недостаточно кристаллов")});
        // Waited for separately, because the toast may show before the sheet has left its busy
        // state. The checks below need that state to be over.
        QTRY_VERIFY(!confirm->isBusy());
        QVERIFY(ss.overlay("giftConfirm"));
        QCOMPARE(confirm->note()->text(), QStringLiteral("Привет"));
        QVERIFY(confirm->anonymity()->value());
        QVERIFY(!confirm->button()->isLoading());
        QVERIFY(!ss.reveal());
    }

    // A sold-out tile is dimmed and does nothing; its corner says so.
    void soldOutTileDoesNothing() {
        GiftShop* shop = openShop("u2", QStringLiteral("Борис"), catalogue(5000));
        QVERIFY(shop);
        GiftTile* crown = tile(shop, "crown");
        QVERIFY(crown);
        QVERIFY(crown->unavailable());
        QVERIFY(crown->badge());
        QCOMPARE(crown->badge()->text(), QStringLiteral("нет"));
        QCOMPARE(tile(shop, "cake")->badge()->text(), QStringLiteral("ещё 1 ч"));
        // The tap must land on a visible tile. Otherwise nothing would happen for the wrong reason
        // and the test would prove nothing.
        QTRY_VERIFY(crown->isVisible());
        tap(crown);
        // The two absences below mean something only once any request the tap might have caused
        // has had its time.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!ss.overlay("giftConfirm"));
        QVERIFY(ss.sent("POST", "/gifts/send").isEmpty());
    }

    // Rows of a long catalogue made ahead of the scroll, out of sight, stand still; rows that come in
    // straight into sight make their entrance.
    void rowsMadeOutOfSightStandStill() {
        // begin() switched the animations off for the other tests. They have to be on before the
        // grid is made, or no entrance would have anything to play.
        appState().setChatSettings({.animations = true});
        QList<QJsonObject> types;
        for (int i = 0; i < 90; ++i)
            types.append(type(QStringLiteral("g%1").arg(i), QStringLiteral("Подарок %1").arg(i), 10));
        QScrollArea area;
        area.setWidgetResizable(true);
        // The grid stands alone in a scroll area here, without the sheet or the catalogue request,
        // so the test alone decides when rows come into sight. The area owns the grid and deletes
        // it.
        auto* grid = new GiftShopGrid(types, [](const QJsonObject&) {});
        area.setWidget(grid);
        area.resize(400, 500);
        area.show();
        QVERIFY(testsupport::waitExposed(&area));
        // Sorts the built tiles by whether at least one pixel row lies in the viewport. A tile 150
        // high with its top at -150 is out of sight, at -149 it is in sight. A tile whose parent
        // is no entrance goes in as null, so the checks below fail on it and do not pass it over.
        const auto entrances = [&](bool inSight) {
            QList<FadeSlideIn*> found;
            for (GiftTile* tile : grid->tiles()) {
                const int top = tile->mapTo(area.viewport(), QPoint()).y();
                const bool seen = top + tile->height() > 0 && top < area.viewport()->height();
                if (seen == inSight) found.append(qobject_cast<FadeSlideIn*>(tile->parentWidget()));
            }
            return found;
        };
        QTRY_VERIFY(!entrances(false).isEmpty());
        for (FadeSlideIn* entrance : entrances(false))
            QVERIFY(entrance && entrance->finished());
        // One jump to the end, so the last rows are made straight in the viewport and had no
        // chance to be made ahead of it.
        area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
        // The rows are placed by posted events; no timer runs, so no entrance can move meanwhile.
        QCoreApplication::sendPostedEvents();
        const QList<FadeSlideIn*> last = entrances(true);
        QVERIFY(!last.isEmpty());
        // The same entrances are looked at twice: unfinished now, finished later. The first look
        // is needed because a row that never moved would pass the second one just as well.
        QVERIFY(std::all_of(last.begin(), last.end(), [](FadeSlideIn* e) { return e && !e->finished(); }));
        QTRY_VERIFY(std::all_of(last.begin(), last.end(), [](FadeSlideIn* e) { return e && e->finished(); }));
    }

    // The catalogue grows to its gifts once they come: a short one shows every tile without scrolling, a
    // long one stands at 82 % of the window and scrolls.
    void sheetTakesTheCatalogueHeight_data() {
        QTest::addColumn<int>("count");
        // Three gifts fill a single row of the grid. Thirty ask for more height than the sheet may
        // take.
        QTest::newRow("one row") << 3;
        QTest::newRow("many rows") << 30;
    }
    void sheetTakesTheCatalogueHeight() {
        QFETCH(int, count);
        QJsonArray gifts;
        for (int i = 0; i < count; ++i)
            gifts.append(type(QStringLiteral("g%1").arg(i), QStringLiteral("Подарок %1").arg(i), 10));
        GiftShop* shop =
            openShop("u2", QStringLiteral("Борис"), QJsonObject{{"gifts", gifts}, {"balance", 100}});
        QVERIFY(shop);
        auto* column = shop->findChild<GiftSheetColumn*>();
        QVERIFY(column);
        QScrollBar* bar = column->scrollArea()->verticalScrollBar();
        // The short catalogue must fit whole. The long one is judged by the height limit and by
        // having something left to scroll.
        if (count <= 3) {
            const QWidget* viewport = column->scrollArea()->viewport();
            const auto allInSight = [&] {
                const QList<GiftTile*> tiles = shop->grid()->tiles();
                // The count is compared first, because all_of over an empty list is true and would
                // pass before any tile exists. Then the bottom edge of every tile must lie within
                // the viewport.
                return tiles.size() == count && std::all_of(tiles.begin(), tiles.end(), [&](GiftTile* t) {
                           return t->mapTo(viewport, QPoint(0, t->height())).y() <= viewport->height();
                       });
            };
            // Polled, since the sheet grows after the gifts have come and openShop() waits for the
            // tiles, not for the final height.
            QTRY_VERIFY(allInSight());
            QCOMPARE(bar->maximum(), 0);
        } else {
            // The fraction is cut off, not rounded: a window 820 high gives 672.4, so the column
            // stands at 672.
            QTRY_COMPARE(column->height(), int(column->window()->height() * 0.82));
            QVERIFY(bar->maximum() > 0);
        }
    }

    // Dragging the catalogue away completes with false.
    void dismissedCatalogueGivesFalse() {
        GiftShop* shop = openShop("u2", QStringLiteral("Борис"), catalogue(5000));
        QVERIFY(shop);
        AppSheet* sheet = sheetOf(shop);
        QVERIFY(sheet);
        // Dismissing the sheet directly takes the place of the drag gesture. The result must
        // become an actual false; an empty slot would mean that the caller is still waiting.
        sheet->dismiss();
        QTRY_VERIFY(done->has_value());
        QCOMPARE(**done, false);
    }

    // Back from the wallet, the confirmation pays from what the app now holds.
    void toppedUpConfirmationTakesTheNewBalance() {
        // A balance of 5 against a price of 10 leaves 5 missing, so the button leads to the wallet
        // and sends nothing.
        GiftShop* shop = openShop("u2", QStringLiteral("Борис"), catalogue(5, 10));
        QVERIFY(shop);
        GiftConfirm* confirm = pick(shop, "rose");
        QVERIFY(confirm);
        QCOMPARE(confirm->button()->label(), QStringLiteral("Не хватает 5 · пополнить"));
        tap(confirm->button());
        QTRY_COMPARE(ss.topPage(), QStringLiteral("WalletScreen"));
        QVERIFY(ss.sent("POST", "/gifts/send").isEmpty());
        // Stands for a top-up made in the wallet. It is set for the signed-in user before the page
        // is popped, so the confirmation finds the new amount when it comes back into view.
        appState().setCoinsQuietly(QStringLiteral("u1"), 300);
        ss.w.nav()->pop();
        // The sheet is the same one as before, not picked again. With 300 held, the price of 10 is
        // covered and the label turns from topping up to giving.
        QTRY_COMPARE(confirm->button()->label(), QStringLiteral("Подарить за 10"));
        QCOMPARE(confirm->balance(), 300);
    }

    // A balance of 100 serves both confirmations from one catalogue: the cake at 1600 is out of
    // reach, the rose at 10 is not.
    void pictures() {
        GiftShop* shop = openShop("u2", QStringLiteral("Борис"), catalogue(100));
        QVERIFY(shop);
        ss.saveAll(QStringLiteral("catalogue"));
        GiftConfirm* shortOne = pick(shop, "cake");
        QVERIFY(shortOne);
        ss.saveAll(QStringLiteral("confirm_short"));
        sheetOf(shortOne)->dismiss();
        // The first confirmation has to be gone before the next pick(), which finds the sheet by
        // name and could otherwise return the one being closed.
        QTRY_VERIFY(!ss.overlay("giftConfirm"));
        QVERIFY(ss.overlay("giftShop"));
        GiftConfirm* enough = pick(shop, "rose");
        QVERIFY(enough);
        ss.saveAll(QStringLiteral("confirm_enough"));
        QCOMPARE(enough->button()->label(), QStringLiteral("Подарить за 10"));
    }
};

QUORVANE_TEST(GiftShopSheetTest)
#include "gift_shop_sheet_test.moc"
