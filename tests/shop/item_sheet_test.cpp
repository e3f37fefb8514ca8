// The item sheet against the demo server: the main button by the item's state, buying with its question
// and the wear that follows, too few crystals, failures, a double press, wallpapers kept on the device,
// gifts, and a late balance after a switch of accounts.
#include "core/app_state.h"
#include "core/io/prefs_store.h"
#include "item_sheet_fixture.h"
#include "shop/premium_screen.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/lazy_list.h"

#include <QTest>

namespace sheettest {

// A missing card or label gives an empty string, so a comparison with the expected text fails as a
// test instead of crashing.
QString bodyOf(DialogCard* card) {
    return card && card->bodyLabel() ? card->bodyLabel()->text() : QString();
}

// A plain frame on sale for 50, with the keys given on top.
QJsonObject saleItem(const QJsonObject& extra) {
    // All three prices start at 50 and there are no "left" or "supply" keys, so a row names only
    // what makes it differ.
    QJsonObject item{{"id", "t1"},     {"kind", "frame"},      {"title", "Рамка"}, {"rarity", "rare"},
                     {"price", 50},    {"final_price", 50},    {"my_price", 50},   {"status", "on_sale"},
                     {"owned", false}, {"premium_free", false}};
    // A null in extra means "leave this key out": {"my_price": null, "final_price": 40} gives an
    // item with price 50, final_price 40 and no my_price at all. The void casts give both branches
    // of the conditional one type.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        it.value().isNull() ? void(item.remove(it.key())) : void(item.insert(it.key(), it.value()));
    return item;
}

} // namespace sheettest

using namespace sheettest;

// Qt Test runs init() and cleanup() around each data row as well as each plain test, so coins,
// purchases and server faults from one row never reach the next.
class ItemSheetTest : public QObject {
    Q_OBJECT
    SheetSession ss;

private Q_SLOTS:
    void init() { QVERIFY(ss.begin()); }
    // The session object outlives the rows, so it is emptied by hand: the window goes first, while
    // the clock and the server its widgets may use still exist.
    void cleanup() { ss.end(); }

    // Several rows meet more than one condition on purpose, to pin down which one wins the label.
    void mainButton_data() {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<bool>("worn");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("gift");
        // Nothing in the item says it is worn; the true in the second column makes mainButton()
        // store t1 as the device's wallpaper.
        QTest::newRow("worn") << saleItem({{"kind", "wallpaper"}, {"owned", true}}) << true << "Снять" << true
                              << true;
        // Nothing is left of the supply, yet owning the item decides the label.
        QTest::newRow("owned") << saleItem({{"owned", true}, {"left", 0}, {"supply", 5}}) << false << "Надеть"
                               << true << true;
        QTest::newRow("premium only")
            << saleItem({{"premium_only", true}}) << false << "Только для Premium" << true << true;
        // The status is still on_sale here; 0 left out of 5 is enough to switch the button off.
        QTest::newRow("sold out") << saleItem({{"left", 0}, {"supply", 5}}) << false << "Нет в продаже"
                                  << false << false;
        QTest::newRow("on sale") << saleItem({}) << false << "Купить за 50" << true << true;
        // The main button follows my_price 0, while the untouched final_price 50 keeps the gift on
        // offer.
        QTest::newRow("free for me") << saleItem({{"my_price", 0}, {"premium_free", true}}) << false
                                     << "Забрать бесплатно" << true << true;
        QTest::newRow("not on sale") << saleItem({{"status", "unavailable"}}) << false << "Нет в продаже"
                                     << false << false;
        // With my_price gone the label takes final_price 40, not the plain price 50.
        QTest::newRow("no own price") << saleItem({{"my_price", QJsonValue::Null}, {"final_price", 40}})
                                      << false << "Купить за 40" << true << true;
        // The label can fall back to price, here 1500 with its thousands set apart, but the gift
        // can't: without final_price its button is hidden.
        QTest::newRow("no prices at all")
            << saleItem({{"my_price", QJsonValue::Null}, {"final_price", QJsonValue::Null}, {"price", 1500}})
            << false << "Купить за 1 500" << true << false;
        // A final price of 0 counts as free for the buyer and leaves nothing to give, so the gift
        // button is hidden although the key is present.
        QTest::newRow("nothing to pay") << saleItem({{"my_price", 0}, {"final_price", 0}, {"price", 0}})
                                        << false << "Забрать бесплатно" << true << false;
    }
    // The first state that holds names the button; a gift needs a final price and an item still for sale.
    void mainButton() {
        QFETCH(QJsonObject, item);
        QFETCH(bool, worn);
        // Set before the sheet opens, so that its first state already finds the stored id equal to
        // the item's.
        if (worn)
            appState().setShopWallpaper(QStringLiteral("t1"), QStringLiteral("/media/x.png"),
                                        QStringLiteral("image"));
        // Must come before open(), which hands the sheet only the id; the other keys arrive with
        // this answer.
        ss.serve(item);
        ItemSheet* sheet = ss.open(QStringLiteral("t1"));
        QVERIFY(sheet);
        QTEST(sheet->mainButton()->label(), "label");
        QTEST(sheet->mainButton()->isActive(), "active");
        // isVisibleTo() asks whether the button itself is hidden within the sheet, whatever the
        // state of the window around it.
        QTEST(sheet->giftButton()->isVisibleTo(sheet), "gift");
        // Checks both directions: an owned item shows no price, and an item not owned must show
        // one.
        QCOMPARE(sheet->priceTexts().isEmpty(), item.value("owned").toBool());
        if (item.value("premium_only").toBool()) {
            tap(sheet->mainButton());
            QTRY_COMPARE(ss.topPage(), QStringLiteral("PremiumScreen"));
        }
    }

    // A premium-free item for someone without premium shows the way to premium beside the price.
    void premiumFreeOffer() {
        // The price stays 50 because the signed-in user has no premium, so the offer stands next
        // to an ordinary purchase.
        ss.serve(saleItem({{"premium_free", true}}));
        ItemSheet* sheet = ss.open(QStringLiteral("t1"));
        QVERIFY(sheet && sheet->premiumFreeButton());
        tap(sheet->premiumFreeButton());
        QTRY_COMPARE(ss.topPage(), QStringLiteral("PremiumScreen"));
    }

    // An empty body means that no question is expected. The balance is what remains of the
    // starting 120 crystals: 120 - 120 = 0 for i1, 120 - 60 = 60 for i41, and 120 untouched for
    // the free i6.
    void buy_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<bool>("putOn");
        QTest::newRow("own price") << "i1"
                                   << "Спишется 120 кристаллов. Сейчас у тебя 120."
                                   << "Куплено и надето" << qint64(0) << true;
        QTest::newRow("without own price") << "i41"
                                           << "Спишется 60 кристаллов. Сейчас у тебя 120."
                                           << "Куплено и надето" << qint64(60) << true;
        QTest::newRow("free wallpaper")
            << "i6" << QString() << "Добавлено в «Мои предметы» — обои уже стоят в чатах" << qint64(120)
            << true;
        // The same purchase as in the first row, but wearing fails: the crystals stay spent and
        // only the message and the button differ.
        QTest::newRow("put-on refused") << "i1"
                                        << "Спишется 120 кристаллов. Сейчас у тебя 120."
                                        << "Куплено! Теперь можно надеть" << qint64(0) << false;
    }
    // The question names what the server will charge; the item is bought, then worn at once, and the one
    // message says whether it went on.
    void buy() {
        QFETCH(QString, id);
        QFETCH(QString, body);
        QFETCH(QString, message);
        QFETCH(bool, putOn);
        // The fault matches the equip path alone, so the purchase before it still succeeds.
        if (!putOn)
            ss.server->addFault(
                wallettest::refusal("POST", "^/shop/items/" + id + "/equip$", "Не вышло", 500));
        ItemSheet* sheet = ss.open(id);
        QVERIFY(sheet);
        // Created before the press to catch every message; comparing the whole list later also
        // fails on a second one.
        ToastLog toasts(sheet);
        tap(sheet->mainButton());
        if (!body.isEmpty()) {
            QTRY_VERIFY(ss.question());
            QCOMPARE(ss.question()->title(),
                     QStringLiteral("Купить «%1»?").arg(sheet->item().value("title").toString()));
            QCOMPARE(bodyOf(ss.question()), body);
            // Showing the question must not send anything; the purchase waits for the answer.
            QCOMPARE(ss.sent("POST", "/shop/items/" + id + "/buy"), 0);
            QVERIFY(ss.answer(QStringLiteral("Купить")));
        }
        // Comparing the full list checks order and count together: one buy, then one equip, and no
        // other shop POST.
        QTRY_COMPARE(ss.posts(), (QStringList{"/shop/items/" + id + "/buy", "/shop/items/" + id + "/equip"}));
        QTRY_COMPARE(toasts.texts(), QStringList{message});
        // Read without waiting: once the message is out, the button must already show the result.
        QCOMPARE(sheet->mainButton()->label(), putOn ? QStringLiteral("Снять") : QStringLiteral("Надеть"));
        QTRY_VERIFY(!sheet->model()->busy());
        QVERIFY(sheet->priceTexts().isEmpty());
        QTEST(appState().coins(), "balance");
    }

    void tooFewCrystals_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("top up") << "Пополнить";
        QTest::newRow("cancel") << "Отмена";
    }
    // 402 offers the wallet; cancelling leaves the sheet as it was and idle.
    void tooFewCrystals() {
        QFETCH(QString, choice);
        // i3 costs 240 and the user has 120, so the server refuses after the first question is
        // accepted.
        ItemSheet* sheet = ss.open(QStringLiteral("i3"));
        QVERIFY(sheet);
        tap(sheet->mainButton());
        QVERIFY(ss.answer(QStringLiteral("Купить")));
        // Waits for the title and not just for a question, since the purchase question may still
        // be on top at first.
        QTRY_VERIFY(ss.question() && ss.question()->title() == QStringLiteral("Не хватает кристаллов"));
        QCOMPARE(bodyOf(ss.question()), QStringLiteral("Недостаточно кристаллов"));
        QVERIFY(ss.answer(choice));
        // The sheet stays busy for as long as the wallet is open, and only going back releases it.
        if (choice == QStringLiteral("Пополнить")) {
            QTRY_COMPARE(ss.topPage(), QStringLiteral("WalletScreen"));
            QVERIFY(sheet->model()->busy());
            ss.w.nav()->pop();
        }
        QTRY_VERIFY(!sheet->model()->busy());
        QVERIFY(ss.sheet() == sheet);
        QCOMPARE(sheet->mainButton()->label(), QStringLiteral("Купить за 240"));
        // A refused purchase must not go on to the wearing step or touch the balance.
        QCOMPARE(ss.sent("POST", "/shop/items/i3/equip"), 0);
        QCOMPARE(appState().coins(), qint64(120));
    }

    void failure_data() {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("message");
        QTest::newRow("connection") << true << "Не получилось, попробуй ещё раз";
        QTest::newRow("refusal") << false << "Товар больше не продаётся";
    }
    void failure() {
        QFETCH(bool, drop);
        QFETCH(QString, message);
        // Both rows share this fault: drop selects the lost connection, otherwise the 410 carries
        // the text that the sheet is expected to show. i6 is free, so the press leads to the
        // request with no question between.
        TestServer::Fault fault = wallettest::refusal("POST", "^/shop/items/i6/buy$", message, 410);
        fault.drop = drop;
        ss.server->addFault(fault);
        ItemSheet* sheet = ss.open(QStringLiteral("i6"));
        QVERIFY(sheet);
        ToastLog toasts(sheet);
        tap(sheet->mainButton());
        QTRY_COMPARE(toasts.texts(), QStringList{message});
        QTRY_VERIFY(!sheet->model()->busy());
        QCOMPARE(sheet->mainButton()->label(), QStringLiteral("Забрать бесплатно"));
        QCOMPARE(ss.sent("POST", "/shop/items/i6/equip"), 0);
    }

    // A second press while the purchase is on its way is ignored.
    void doublePressBuysOnce() {
        // The delay keeps the purchase in flight while the extra presses land. With a free item no
        // question would stand in the way of a second request.
        ss.server->addFault(wallettest::delay("POST", "^/shop/items/i6/buy$", 150));
        ItemSheet* sheet = ss.open(QStringLiteral("i6"));
        QVERIFY(sheet);
        tap(sheet->mainButton());
        QTRY_VERIFY(sheet->mainButton()->isLoading());
        tap(sheet->mainButton());
        QTest::mouseDClick(sheet->mainButton(), Qt::LeftButton);
        // This label appears only after the purchase and the wearing are done, so the counts below
        // are final.
        QTRY_COMPARE(sheet->mainButton()->label(), QStringLiteral("Снять"));
        QCOMPARE(ss.sent("POST", "/shop/items/i6/buy"), 1);
        QCOMPARE(ss.sent("POST", "/shop/items/i6/equip"), 1);
        QVERIFY(ss.sheet() == sheet);
    }

    // A wallpaper is worn on this device: putting it on stores what the server answers, taking it off
    // asks nobody.
    void wallpaperOnThisDevice() {
        ItemSheet* sheet = ss.open(QStringLiteral("i2"));
        QVERIFY(sheet);
        QVERIFY(sheet->pillTexts().contains(QStringLiteral("Ставится на этом устройстве")));
        // The item is already owned at this point, so the press goes straight to wearing it.
        QCOMPARE(sheet->mainButton()->label(), QStringLiteral("Надеть"));
        ToastLog toasts(sheet);
        tap(sheet->mainButton());
        QTRY_COMPARE(sheet->mainButton()->label(), QStringLiteral("Снять"));
        QTRY_COMPARE(toasts.texts(), QStringList{"Надето"});
        PrefsStore& prefs = PrefsStore::instance();
        // All three keys are stored together: the id tells which item is worn, the address and
        // kind come from the equip answer.
        QCOMPARE(prefs.getText("shopWallpaperId"), std::optional<QString>("i2"));
        QCOMPARE(prefs.getText("shopWallpaperUrl"), std::optional<QString>("/media/shop_i2.png"));
        QCOMPARE(prefs.getText("shopWallpaperKind"), std::optional<QString>("image"));
        QCOMPARE(ss.sent("POST", "/shop/items/i2/equip"), 1);

        tap(sheet->mainButton());
        QTRY_COMPARE(sheet->mainButton()->label(), QStringLiteral("Надеть"));
        QVERIFY(!appState().shopWallpaperId());
        // value_or() lets a removed key and an empty stored text both count as cleared.
        QVERIFY(!prefs.getText("shopWallpaperId").value_or(QString()).size());
        QCOMPARE(ss.sent("POST", "/shop/unequip"), 0);
    }

    // Someone else's frame comes off through the server, and the sheet follows the record it answers.
    void takeOffFrame() {
        // The server's record and the app's copy must agree before the sheet opens: the item is
        // owned and worn on the server, then applyServerUser() brings that record into the app.
        ss.server->data().inventory["u1"]["i1"] = true;
        ss.server->data().users["u1"]["frame"] = QJsonObject{{"id", "i1"}, {"url", "/media/shop_i1.png"}};
        appState().applyServerUser(ss.server->data().users["u1"]);
        ItemSheet* sheet = ss.open(QStringLiteral("i1"));
        QVERIFY(sheet);
        QCOMPARE(sheet->mainButton()->label(), QStringLiteral("Снять"));
        tap(sheet->mainButton());
        QTRY_COMPARE(sheet->mainButton()->label(), QStringLiteral("Надеть"));
        // The request names the kind only, not the item; comparing the whole object rules out
        // further keys.
        QCOMPARE(ss.lastBody("POST", "/shop/unequip"), (QJsonObject{{"kind", "frame"}}));
    }

    // For a premium user a premium-free item is taken without a question, while a gift names the full
    // final price; the giver does not come to own it.
    void giftNamesFinalPrice() {
        ss.server->data().users["u1"]["is_premium"] = true;
        ss.server->data().users["u1"]["coins"] = 500;
        appState().applyServerUser(ss.server->data().users["u1"]);
        ItemSheet* sheet = ss.open(QStringLiteral("i4"));
        QVERIFY(sheet);
        QCOMPARE(sheet->mainButton()->label(), QStringLiteral("Забрать бесплатно"));
        ToastLog toasts(sheet);
        tap(sheet->giftButton());
        // The rows are built from the recent list, so it has to arrive before one can be looked
        // up.
        QTRY_VERIFY(ss.picker() && !ss.picker()->model()->recent().isEmpty());
        // Found by the name shown, among the rows the list has built so far; each of them must
        // hold a recipientName label, as its text is read directly.
        QWidget* row = nullptr;
        for (QWidget* candidate : ss.picker()->list()->builtWidgets())
            if (candidate->findChild<TextLabel*>(QStringLiteral("recipientName"))->text() ==
                QStringLiteral("Борис"))
                row = candidate;
        QVERIFY(row);
        tap(row);
        QTRY_VERIFY(ss.question() && ss.question()->title() == QStringLiteral("Подарить «Снегопад»?"));
        QCOMPARE(bodyOf(ss.question()),
                 QStringLiteral("Борис получит его в «Мои предметы». Спишется 150 кристаллов."));
        QVERIFY(ss.answer(QStringLiteral("Подарить")));
        QTRY_COMPARE(toasts.texts(), QStringList{"Подарок отправлен"});
        // A gift uses the same buy path as a purchase; to_user_id is what marks the receiver.
        QCOMPARE(ss.lastBody("POST", "/shop/items/i4/buy").value("to_user_id").toString(),
                 QStringLiteral("u2"));
        // 500 - 150 = 350: the giver pays the full price for an item that is free for themselves.
        QCOMPARE(appState().coins(), qint64(350));
        QCOMPARE(sheet->mainButton()->label(), QStringLiteral("Забрать бесплатно"));
        QVERIFY(!sheet->model()->busy());
    }

    // A purchase answered after another account took over leaves that account's balance alone.
    void lateBalanceAfterSwitch() {
        // The delay leaves time to switch accounts between the request and its answer.
        ss.server->addFault(wallettest::delay("POST", "^/shop/items/i1/buy$", 200));
        ss.server->data().users["u1"]["coins"] = 500;
        ItemSheet* sheet = ss.open(QStringLiteral("i1"));
        QVERIFY(sheet);
        tap(sheet->mainButton());
        QVERIFY(ss.answer(QStringLiteral("Купить")));
        // The request must have reached the server before the switch, so that it is made and
        // charged as u1.
        QTRY_COMPARE(ss.sent("POST", "/shop/items/i1/buy"), 1);
        // Another account's record takes over while the purchase is on its way.
        appState().applyUser(QJsonObject{{"id", "u4"}, {"username", "grisha"}, {"coins", 77}});
        QCOMPARE(appState().userId(), std::optional<QString>("u4"));
        // Read back after the switch, so the later comparison shows only what the late answer
        // changed.
        const qint64 theirs = appState().coins();
        QTRY_VERIFY(!sheet->model()->busy());
        // Proves that the purchase really went through, 500 - 120 = 380, and was not simply
        // dropped by the switch.
        QCOMPARE(ss.server->data().balance("u1"), qint64(380));
        QCOMPARE(appState().coins(), theirs);
        // The late answer doesn't mark the item as owned for the new account either.
        QCOMPARE(sheet->mainButton()->label(), QStringLiteral("Купить за 120"));
    }

    // Review pictures of the sheet in its states.
    void pictures() {
        // The first of each pair goes into the picture's name, the second is the item opened.
        // saveAll() takes two themes at two widths, so each state gives four pictures, such as
        // shop_item_sheet_buy_light_360.
        const QList<QPair<QString, QString>> states{{"buy", "i3"},     {"owned", "i2"},    {"worn", "i19"},
                                                    {"premium", "i5"}, {"soldout", "i20"}, {"free", "i6"}};
        for (const auto& [name, id] : states) {
            ItemSheet* sheet = ss.open(id);
            QVERIFY(sheet);
            ss.saveAll(QStringLiteral("shop_item_sheet_") + name);
            // The old sheet must be gone before the next round, because open() accepts whichever
            // item sheet it finds and could return this one.
            sheetAround(sheet)->dismiss();
            QTRY_VERIFY(!ss.sheet());
        }
    }
};

QUORVANE_TEST(ItemSheetTest)
#include "item_sheet_test.moc"
