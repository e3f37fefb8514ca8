/*
 * Opens the sheet that gives premium to another person and checks what it shows, what it sends and
 * how it ends, against the test server. openSheet() starts the call and returns its pending
 * outcome, which stays unfinished while the sheet is open and becomes true after a purchase or
 * false after a dismissal. Server faults and balances have to be set before openSheet(), because
 * the sheet reads the shop as it opens. The tests then reach the sheet's parts by name through
 * sheet() and part(), which search again on each call, so they hold no pointer to a sheet that may
 * have closed.
 */
#include "shop/gift_sheets.h"
#include "task_outcome.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui_fixtures.h"
#include "wallet_fixture.h"

using namespace wallettest;

namespace {

// Covers the three forms of a discount: 20 gives the badge "−20%", while 0 and a missing key both
// give an empty one. The ids end up in the tiles' names, as in "giftPlan-c".
QJsonArray plansWithSavings() {
    return QJsonArray{
        QJsonObject{{"id", "a"}, {"title", "1 месяц"}, {"coins", 500}, {"discount", 20}},
        QJsonObject{{"id", "b"}, {"title", "3 месяца"}, {"coins", 1200}, {"discount", 0}},
        QJsonObject{{"id", "c"}, {"title", "Год"}, {"coins", 4000}},
    };
}

} // namespace

// Giving premium to another person from their profile: the plans, the balance and the purchase.
class PremiumGiftSheetTest : public QObject {
    Q_OBJECT
    WalletSession ss;
    // Guarded, so it reads as null once the page is destroyed instead of dangling into the next
    // test.
    QPointer<QWidget> m_page;

    // The sheet for Боб over a plain page, once its plans (or failure) are in.
    std::shared_ptr<testsupport::Outcome<bool>> openSheet(QSize size = QSize(440, 900)) {
        m_page = new QWidget;
        if (!ss.w.open(m_page, size)) return nullptr;
        // Started, not awaited: the outcome arrives only when the sheet ends, so waiting for it
        // here would block before a test could press anything.
        auto outcome =
            testsupport::start(showPremiumGift(m_page, QStringLiteral("Боб"), QStringLiteral("u2")));
        // The sheet can exist before the shop has answered. Tiles and button mean something only
        // once plans or an error are in; if neither comes in time, the caller gets null.
        if (!testsupport::waitUntil([this] {
                PremiumGiftSheet* s = sheet();
                return s && (s->state().plans() || s->state().error());
            }))
            return nullptr;
        return outcome;
    }
    // Null when no such overlay is open, which the tests use as the sign that the sheet has closed
    // or has stepped aside for the wallet.
    PremiumGiftSheet* sheet() const {
        return qobject_cast<PremiumGiftSheet*>(overlayNamed(ss.w.window.get(), "premiumGiftSheet"));
    }
    template <typename W = QWidget> W* part(const QString& name) const {
        PremiumGiftSheet* s = sheet();
        return s ? s->findChild<W*>(name) : nullptr;
    }
    // Sets the server's record and the app's own copy together. With only one of them changed, the
    // next answer from the server would bring back the other amount.
    void setBalance(qint64 coins) {
        ss.server->data().users["u1"]["coins"] = coins;
        AppState::instance().setCoinsQuietly(AppState::instance().userId().value_or(QString()), coins);
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    // Some tests turn animations on. Switching them off again here, even after a failed test,
    // keeps that setting from reaching the next one.
    void cleanup() {
        ss.end();
        setMotion(false, false);
    }

    void plansShowTheirSelectionAndSavings_data() {
        QTest::addColumn<QJsonValue>("plans");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("badges");
        QTest::addColumn<QString>("button");
        QTest::newRow("three: the second")
            << QJsonValue(plansWithSavings()) << 1 << QStringList{"−20%", "", ""} << "Подарить за 1 200";
        QTest::newRow("one: the first") << QJsonValue(QJsonArray{plansWithSavings().first()}) << 0
                                        << QStringList{"−20%"} << "Подарить за 500";
        // An empty list and a missing key must look the same: no tiles, nothing selected and a
        // button that says there are no plans.
        QTest::newRow("none") << QJsonValue(QJsonArray{}) << -1 << QStringList{} << "Нет тарифов";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << -1 << QStringList{} << "Нет тарифов";
    }
    void plansShowTheirSelectionAndSavings() {
        QFETCH(QJsonValue, plans);
        QFETCH(int, selected);
        QFETCH(QStringList, badges);
        QFETCH(QString, button);
        QJsonObject shop{{"packages", QJsonArray{}}};
        // The undefined value stands for "absent": the key is then left out of the reply
        // altogether.
        if (!plans.isUndefined()) shop["premium_plans"] = plans;
        ss.server->addFault(reply("GET", "^/coins/shop$", shop));
        QVERIFY(openSheet());
        const QList<PremiumPlanTile*> tiles = sheet()->findChildren<PremiumPlanTile*>();
        QCOMPARE(int(tiles.size()), int(badges.size()));
        for (int i = 0; i < tiles.size(); ++i) {
            QCOMPARE(tiles[i]->isSelected(), i == selected);
            // Compared without waiting: a sheet that has just opened shows its selection at full
            // tint at once.
            QCOMPARE(tiles[i]->tint(), i == selected ? 1.0 : 0.0);
            QCOMPARE(tiles[i]->badge(), badges[i]);
        }
        auto* buy = part<PrimaryButton>("premiumGiftBuy");
        QVERIFY(buy);
        QCOMPARE(buy->label(), button);
        // There is one badge entry per tile, so an empty list means no plans, and the button must
        // then be inactive.
        QCOMPARE(buy->isActive(), !badges.isEmpty());
        QVERIFY(part("premiumGiftBalance"));
        // The name is declined for the line: "Боб" becomes "для Боба".
        QVERIFY(sheet()->findChild<TextLabel*>("premiumGiftRecipient")->text() == QStringLiteral("для Боба"));
    }

    void tappingAPlanSelectsIt() {
        ss.server->addFault(
            reply("GET", "^/coins/shop$", QJsonObject{{"premium_plans", plansWithSavings()}}));
        QVERIFY(openSheet());
        QVERIFY(part<PremiumPlanTile>("giftPlan-c"));
        tap(part("giftPlan-c"));
        QVERIFY2(sheet(), "sheet gone");
        QVERIFY(part<PremiumPlanTile>("giftPlan-c"));
        // Of three plans the second, b, starts selected, so tapping c has to move the selection.
        // The tints are waited for as well, since they may take time to reach 1 and 0.
        QTRY_VERIFY(part<PremiumPlanTile>("giftPlan-c")->isSelected());
        QVERIFY(!part<PremiumPlanTile>("giftPlan-b")->isSelected());
        QTRY_COMPARE(part<PremiumPlanTile>("giftPlan-c")->tint(), 1.0);
        QTRY_COMPARE(part<PremiumPlanTile>("giftPlan-b")->tint(), 0.0);
        QCOMPARE(part<PrimaryButton>("premiumGiftBuy")->label(), QStringLiteral("Подарить за 4 000"));
    }

    void shortBalanceSendsNothing() {
        ss.server->addFault(reply("GET", "^/coins/shop$",
                                  QJsonObject{{"premium_plans", QJsonArray{plansWithSavings().first()}}}));
        // One crystal short of the only plan's price of 500, the closest balance that must still
        // be refused.
        setBalance(499);
        auto outcome = openSheet();
        QVERIFY(outcome);
        ToastLog toasts(sheet());
        tap(part("premiumGiftBuy"));
        QTRY_COMPARE(toasts.texts(), QStringList{QStringLiteral("Не хватает кристаллов — пополни кошелёк")});
        QCOMPARE(ss.requests("POST", "/coins/premium"), 0);
        QVERIFY(sheet());
        // A refusal does not end the call: the sheet stays and the outcome is still pending.
        QVERIFY(!outcome->done);
    }

    void givingClosesTheSheetAndCelebrates() {
        setMotion(true, false); // the fireworks play only with animations on
        setBalance(5000);
        auto outcome = openSheet();
        QVERIFY(outcome);
        // Listens from the page and not from the sheet, because the sheet is closing when the
        // toast appears.
        ToastLog toasts(m_page);
        tap(part("premiumGiftBuy"));
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->value);
        const QJsonObject sent = ss.server->requestsTo("POST", "/coins/premium").first().jsonObject();
        // No plans are substituted here, so this is the plan the sheet selects by itself from the
        // server's own list; its price of 800 takes the balance from 5000 to 4200.
        QCOMPARE(sent.value("plan_id").toString(), QStringLiteral("m3"));
        QCOMPARE(sent.value("to_user_id").toString(), QStringLiteral("u2"));
        QTRY_COMPARE(effectsShown(ss.w, "fireworks"), 1);
        QTRY_COMPARE(toasts.texts(), QStringList{QStringLiteral("Premium подарен: Боб ⭐")});
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 1);
        // The giver's record came back: the price is off the balance.
        QCOMPARE(AppState::instance().coins(), 5000 - 800);
    }

    void failedPurchaseKeepsTheSheet() {
        setBalance(5000);
        ss.server->addFault(refusal("POST", "^/coins/premium$", "Тариф не найден", 404));
        auto outcome = openSheet();
        QVERIFY(outcome);
        ToastLog toasts(sheet());
        tap(part("premiumGiftBuy"));
        QTRY_COMPARE(toasts.texts(), QStringList{QStringLiteral("Тариф не найден")});
        QVERIFY(sheet());
        // The purchase must be fully unwound: no plan marked busy and the button active without
        // its spinner, so another try is possible.
        QVERIFY(!sheet()->busyPlanId());
        QVERIFY(part<PrimaryButton>("premiumGiftBuy")->isActive());
        QVERIFY(!part<PrimaryButton>("premiumGiftBuy")->isLoading());
        QCOMPARE(AppState::instance().coins(), 5000);
        QVERIFY(!outcome->done);
    }

    void draggedAwayGivesNothing() {
        // With animations off the fireworks would not play in any case, and their absence at the
        // end would prove nothing.
        setMotion(true, false);
        auto outcome = openSheet();
        QVERIFY(outcome);
        OverlayHost::of(m_page)->dismissTopmost();
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->value);
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(effectsShown(ss.w, "fireworks"), 0);
    }

    void topUpShowsTheNewBalance() {
        setBalance(100);
        QVERIFY(openSheet());
        QCOMPARE(part<CoinAmount>("premiumGiftCoins")->amount(), 100);
        tap(part("premiumGiftTopUp"));
        QTRY_VERIFY(qobject_cast<WalletScreen*>(ss.w.nav()->top()));
        auto* wallet = qobject_cast<WalletScreen*>(ss.w.nav()->top());
        // Out of the wallet's way meanwhile.
        QVERIFY(!sheet());
        // Crystals arrived: the wallet reads them.
        ss.server->data().users["u1"]["coins"] = 2100;
        // The wallet is made to read the server's 2100 before it is popped, so the returning sheet
        // has a new balance to show in place of 100.
        testsupport::await(wallet->_load());
        ss.w.nav()->pop();
        QTRY_VERIFY(sheet());
        QTRY_COMPARE(part<CoinAmount>("premiumGiftCoins")->amount(), 2100);
    }

    void pictures_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("width");
        QTest::newRow("light narrow") << true << 380;
        QTest::newRow("dark narrow") << false << 380;
        QTest::newRow("light wide") << true << 900;
        QTest::newRow("dark wide") << false << 900;
    }
    void pictures() {
        QFETCH(bool, light);
        QFETCH(int, width);
        setBalance(2400);
        QVERIFY(openSheet(QSize(width, 760)));
        ss.w.setLight(light);
        testsupport::stillFrame(m_page);
        const QString name = QStringLiteral("premium_gift_sheet_%1_%2")
                                 .arg(light ? QStringLiteral("light") : QStringLiteral("dark"))
                                 .arg(width < 500 ? QStringLiteral("narrow") : QStringLiteral("wide"));
        // save() gives back an empty value when no picture was written, which fails the row.
        QVERIFY(!ss.w.save(name).isEmpty());
    }
};

QUORVANE_TEST(PremiumGiftSheetTest)

#include "premium_gift_sheet_test.moc"
