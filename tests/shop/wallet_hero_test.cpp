/*
 * Drives the wallet screen against the demo server and checks the promotion code dialog, the
 * balance figure and the turning coin. The tests share one WalletSession, which init() begins and
 * cleanup() ends, so server data and faults are set between init() and the load that should see
 * them. Tests of the code go through redeem() and then wait for its outcome in the window, in the
 * application state and in the server's list of requests. Tests of motion hold the shared
 * animation clock and move it by hand.
 */
#include "test_registry.h"
#include "ui/anim_clock.h"
#include "ui/text_field.h"
#include "ui_fixtures.h"
#include "wallet_fixture.h"

#include <QLineEdit>

using namespace wallettest;

namespace {

// Types into the open code dialog and presses "Активировать".
bool redeem(WalletScreen* screen, const QString& typed) {
    tap(named(screen, "promoButton"));
    // The dialog is not there at once after the tap, so its button is awaited before the topmost
    // overlay is taken to be the dialog.
    if (!testsupport::waitUntil([screen] { return dialogAction(screen, QStringLiteral("Активировать")); }))
        return false;
    OverlayEntry* top = OverlayHost::of(screen)->topmost();
    auto* field = top ? top->findChild<AppTextField*>() : nullptr;
    if (!field || !field->lineEdit()) return false;
    field->lineEdit()->setText(typed);
    // True means only that the button was tapped. Callers wait for the request and its result
    // themselves.
    tap(dialogAction(screen, QStringLiteral("Активировать")));
    return true;
}

qint64 figure(WalletScreen* screen) {
    // A missing figure gives -1, which no test expects, so it cannot pass for a balance of 0.
    auto* shown = screen->findChild<WalletFigure*>(QStringLiteral("heroBalance"));
    return shown ? shown->amount() : -1;
}

// Moves the shared clock by hand for one test.
struct HandClock {
    // The clock is shared by the whole process. The destructor gives it back even when a failed
    // QVERIFY leaves the test early, so later tests do not run on a stopped clock.
    HandClock() { AnimClock::instance().setManualForTests(true); }
    ~HandClock() { AnimClock::instance().setManualForTests(false); }
    void advance(int ms) { AnimClock::instance().advanceForTests(ms); }
};

} // namespace

// The balance card and the promotion code: what a person sees and what goes to the server.
class WalletHeroTest : public QObject {
    Q_OBJECT
    WalletSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() {
        // The window goes before the server inside end(). Motion is then switched off again, since
        // some tests turn it on and the next one should not inherit that.
        ss.end();
        setMotion(false, false);
    }

    void redeemAnnouncesWhatTheCodeGave_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("effect");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("coinsGained");
        // The effect depends on the coins: a code that gives 50 plays "money", one that gives only
        // days or nothing plays "confetti".
        QTest::newRow("crystals and days") << "WELCOME"
                                           << "WELCOME"
                                           << "money"
                                           << "+50 коинов и Premium на 7 дн." << 50;
        QTest::newRow("crystals only") << "CRYSTALS50"
                                       << "CRYSTALS50"
                                       << "money"
                                       << "+50 коинов" << 50;
        QTest::newRow("days only") << "DAYS30"
                                   << "DAYS30"
                                   << "confetti"
                                   << "Premium на 30 дн." << 0;
        QTest::newRow("nothing: no empty bar") << "NOTHING"
                                               << "NOTHING"
                                               << "confetti"
                                               << "" << 0;
        // Spaces and the tab are cut from the ends, but the letters go out in the case they were
        // typed.
        QTest::newRow("sent as typed, trimmed") << "  welcome \t"
                                                << "welcome"
                                                << "money"
                                                << "+50 коинов и Premium на 7 дн." << 50;
    }
    void redeemAnnouncesWhatTheCodeGave() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, effect);
        QFETCH(QString, message);
        QFETCH(int, coinsGained);
        setMotion(true, false); // effects play only with animations on
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        const qint64 before = appState().coins();
        const int loads = screen->loadsFinished();
        // The log must exist before the code is sent, because it records only bars that appear
        // while it lives.
        ToastLog toasts(screen);
        QVERIFY(redeem(screen, typed));
        // The effect is the sign that the answer has been handled. The checks up to the reload
        // therefore compare at once, and the coins must already be in the state by then.
        QTRY_COMPARE(effectsShown(ss.w, effect), 1);
        QCOMPARE(
            ss.server->requestsTo("POST", "/premium/redeem").first().jsonObject().value("code").toString(),
            sent);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 1);
        QCOMPARE(appState().coins(), before + coinsGained);
        // The wallet reloads after the announcement.
        QTRY_COMPARE(screen->loadsFinished(), loads + 1);
        // A bar without text would be logged as one empty string, so an empty list means that no
        // bar was seen.
        if (message.isEmpty())
            QVERIFY(toasts.texts().isEmpty());
        else
            QCOMPARE(toasts.texts(), QStringList{message});
    }

    void nothingGoesOutForAnEmptyCode_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("spaces only") << "   " << false;
        QTest::newRow("cancelled") << "WELCOME" << true;
    }
    void nothingGoesOutForAnEmptyCode() {
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        if (cancel) {
            tap(named(screen, "promoButton"));
            QTRY_VERIFY(dialogAction(screen, QStringLiteral("Отмена")));
            tap(dialogAction(screen, QStringLiteral("Отмена")));
        } else {
            QVERIFY(redeem(screen, typed));
        }
        // A count of zero proves something only once the dialog is closed and the network is
        // quiet; taken earlier, it would pass while a request was still on its way.
        QTRY_VERIFY(!OverlayHost::of(screen)->topmost());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(ss.requests("POST", "/premium/redeem"), 0);
        QVERIFY(toasts.texts().isEmpty());
    }

    void failedRedeemAppliesNothing() {
        // Motion is on, so the missing effects below come from the refusal and not from the
        // animation setting.
        setMotion(true, false);
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        const qint64 before = appState().coins();
        const int loads = screen->loadsFinished();
        ToastLog toasts(screen);
        QVERIFY(redeem(screen, QStringLiteral("NO-SUCH-CODE")));
        QTRY_COMPARE(toasts.texts(), QStringList{QStringLiteral("Промокод не найден")});
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(effectsShown(ss.w, "money") + effectsShown(ss.w, "confetti"), 0);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 0);
        // The count has not moved, so a refused code does not reload the wallet either.
        QCOMPARE(screen->loadsFinished(), loads);
        QCOMPARE(appState().coins(), before);
    }

    void redeemIsAppliedWhenTheWalletClosedFirst() {
        // The 300 ms delay leaves time to close the wallet while the answer is still pending.
        ss.server->addFault(delay("POST", "^/premium/redeem$", 300));
        setMotion(true, false);
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        const qint64 before = appState().coins();
        QVERIFY(redeem(screen, QStringLiteral("WELCOME")));
        // The page is popped only after the server has counted the request, so the answer arrives
        // with the wallet already gone.
        QTRY_COMPARE(ss.requests("POST", "/premium/redeem"), 1);
        ss.w.nav()->pop();
        // The 50 coins still reach the application state, while the effect and the heavy haptic
        // are left out.
        QTRY_COMPARE(appState().coins(), before + 50);
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(effectsShown(ss.w, "money"), 0);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 0);
    }

    void cardShowsRateAndBalance_data() {
        QTest::addColumn<QJsonValue>("rate");
        QTest::addColumn<QJsonValue>("balance");
        QTest::addColumn<QString>("shownRate");
        QTest::addColumn<qint64>("shownBalance");
        const qint64 kept = 777; // the application state's balance
        QTest::newRow("both given") << QJsonValue("1 кристалл = 1 ₽") << QJsonValue(2500)
                                    << "1 кристалл = 1 ₽" << qint64(2500);
        // An undefined value marks a key to leave out of the reply. A missing rate, or one that is
        // not a string, gives the default text.
        QTest::newRow("no rate") << QJsonValue(QJsonValue::Undefined) << QJsonValue(10)
                                 << "100 кристаллов = 49 ₽" << qint64(10);
        QTest::newRow("rate not a text")
            << QJsonValue(5) << QJsonValue(10) << "100 кристаллов = 49 ₽" << qint64(10);
        QTest::newRow("no balance: the kept one")
            << QJsonValue("x") << QJsonValue(QJsonValue::Undefined) << "x" << kept;
    }
    void cardShowsRateAndBalance() {
        QFETCH(QJsonValue, rate);
        QFETCH(QJsonValue, balance);
        QFETCH(QString, shownRate);
        QFETCH(qint64, shownBalance);
        setMotion(false, false);
        QJsonObject wallet = walletWith(QJsonObject{});
        // walletWith() puts in a balance of 1200, which would hide the row that has none.
        wallet.remove("balance");
        if (!balance.isUndefined()) wallet["balance"] = balance;
        if (!rate.isUndefined()) wallet["rate"] = rate;
        ss.server->addFault(reply("GET", "^/coins$", wallet));
        ss.server->data().users["u1"]["coins"] = 777;
        // The kept balance comes from the user record, not from the wallet reply. It has to be 777
        // before the wallet opens, or the last row would have nothing known to fall back on.
        appState().refreshMe();
        QTRY_COMPARE(appState().coins(), qint64(777));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        QCOMPARE(named(screen, "walletRate")->property("text").toString(), shownRate);
        QTRY_COMPARE(figure(screen), shownBalance);
    }

    void balanceCountsFromTheShownFigure() {
        setMotion(true, false);
        // The clock is held before the wallet opens, so the first count stands at its start until
        // the test moves it.
        HandClock clock;
        ss.server->data().users["u1"]["coins"] = 1000;
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        // First shown, it counts up from 0.
        QCOMPARE(figure(screen), 0);
        clock.advance(900);
        QCOMPARE(figure(screen), 1000);
        ss.server->data().users["u1"]["coins"] = 1900;
        // The new balance has arrived, but the clock has not moved, so the figure still shows 1000
        // and starts from there instead of from 0.
        testsupport::await(screen->_load());
        QCOMPARE(figure(screen), 1000);
        // Half of the 900 ms: an even count would show 1000 + 900 / 2 = 1450 here.
        clock.advance(450);
        // Past the straight half way (it eases out) and not there yet.
        QVERIFY2(figure(screen) > 1450 && figure(screen) < 1900, qPrintable(QString::number(figure(screen))));
        clock.advance(450);
        QCOMPARE(figure(screen), 1900);
    }

    void crystalStandsStillWithoutMotion_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<double>("phase");
        QTest::newRow("motion") << true << false << 0.25;
        QTest::newRow("animations off") << false << false << 0.0;
        // Energy saving wins over animations that are switched on.
        QTest::newRow("energy saving") << true << true << 0.0;
    }
    void crystalStandsStillWithoutMotion() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(double, phase);
        setMotion(animations, energySaving);
        HandClock clock;
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        auto* coin = screen->findChild<WalletSpinningCoin*>();
        QVERIFY(coin);
        // The phase is a share of one turn. A quarter in 800 ms makes a full turn 3200 ms, and the
        // tolerance of 0.02 equals 64 ms.
        const double start = coin->phase();
        clock.advance(800); // a quarter turn
        QVERIFY(qAbs(coin->phase() - start - phase) < 0.02);
        // Without motion the coin must rest at exactly 0, face on, and not merely stop at some
        // angle.
        if (phase == 0) QCOMPARE(coin->phase(), 0.0);
    }

    void crystalTurnsInPerspective() {
        const double size = WalletSpinningCoin::kSize;
        const QPointF centre(size / 2, size / 2);
        // Face on: untouched.
        QCOMPARE(WalletSpinningCoin::turnAt(0, size).map(QPointF(10, 20)), QPointF(10, 20));
        // A quarter turn: edge on and bobbed down by 3.
        const QTransform quarter = WalletSpinningCoin::turnAt(0.25, size);
        // Edge on, the width collapses, so a point from the left edge lands on the centre line.
        QVERIFY(qAbs(quarter.map(QPointF(0, centre.y())).x() - centre.x()) < 1e-6);
        QVERIFY(qAbs(quarter.map(centre).y() - (centre.y() + 3)) < 1e-6);
        // An eighth: one side comes nearer and looks wider than the other.
        const QTransform eighth = WalletSpinningCoin::turnAt(0.125, size);
        // Both distances are measured from the centre. A flat turn by 45 degrees would shrink the
        // two halves equally, so the difference comes from perspective.
        const double left = centre.x() - eighth.map(QPointF(0, centre.y())).x();
        const double right = eighth.map(QPointF(size, centre.y())).x() - centre.x();
        QVERIFY(left > 0 && right > 0);
        QVERIFY(qAbs(left - right) > 0.5);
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
        setMotion(false, false);
        ss.server->data().users["u1"]["coins"] = 12500;
        WalletScreen* screen = ss.open(QSize(width, 700));
        QVERIFY(screen);
        // The theme is set on the open window, so the picture shows a wallet that has been
        // switched to it.
        ss.w.setLight(light);
        // The picture waits for the final figure, so it does not catch the balance before it is
        // filled in.
        QTRY_COMPARE(figure(screen), 12500);
        // The width only picks the name here, for example wallet_hero_dark_narrow for 380.
        const QString name = QStringLiteral("wallet_hero_%1_%2")
                                 .arg(light ? QStringLiteral("light") : QStringLiteral("dark"))
                                 .arg(width < 500 ? QStringLiteral("narrow") : QStringLiteral("wide"));
        QVERIFY(!ss.w.save(name).isEmpty());
    }
};

QUORVANE_TEST(WalletHeroTest)

#include "test_support.h"
#include "wallet_hero_test.moc"
