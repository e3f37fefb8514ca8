/*
 * Drives the wallet screen against a test server and checks what a purchase sends, shows and
 * leaves behind. A tap on a package posts the order, the page in the reply goes to the link
 * launcher, and the payment stays pending until activate(), a return to the window, starts
 * polling. Premium goes through a confirmation dialog, and a gift has a person picked first.
 * Server data and faults are set before the screen opens, and logs are created before the action
 * they record. The last two tests load the gift sheet's state without a screen.
 */
#include "chats/user_picker.h"
#include "shop/gift_sheets.h"
#include "shop/shop_timer.h"
#include "test_registry.h"
#include "wallet_fixture.h"

#include <QClipboard>
#include <QElapsedTimer>

using namespace wallettest;

namespace {

// The seller sheet's heading, once it is open.
QString sellerHeading(QWidget* anywhere) {
    // Assigned inside the wait's condition, so the widget that ended the wait is the one read
    // below.
    QWidget* heading = nullptr;
    // Not found in time: the empty heading fails the caller's comparison.
    (void)testsupport::waitUntil([&] { return (heading = overlayNamed(anywhere, "buyHeading")) != nullptr; },
                                 3000);
    // qobject_cast gives null for a null pointer as well as for a widget of another type, so both
    // cases end in the empty string.
    auto* label = qobject_cast<TextLabel*>(heading);
    return label ? label->text() : QString();
}

// When each request to the path arrived, in ms since the log began.
struct ArrivalLog {
    QElapsedTimer clock;
    QList<qint64> at;
    QMetaObject::Connection connection;
    ArrivalLog(TestServer* server, const QString& prefix) {
        clock.start();
        // The lambda holds this, so a log has to stay where it was built and must not be copied.
        connection = QObject::connect(server, &TestServer::requestReceived,
                                      [this, prefix](const TestServer::Request& r) {
                                          // A prefix match also logs longer paths that begin the
                                          // same way, so pass a specific one, such as a path
                                          // ending in a payment id.
                                          if (r.path.startsWith(prefix)) at << clock.elapsed();
                                      });
    }
    // The server can outlive the log. Without this, a later request would run a lambda whose this
    // is gone.
    ~ArrivalLog() { QObject::disconnect(connection); }
};

// Looks only in the topmost overlay and gives null when there is none or it holds no card. The
// tests first wait for one of the dialog's buttons and then use the result unchecked.
DialogCard* dialogCard(QWidget* anywhere) {
    OverlayEntry* top = OverlayHost::of(anywhere)->topmost();
    return top ? top->findChild<DialogCard*>() : nullptr;
}

// The ids run x0, x1 and so on. Zero gives an empty array, which the gift sheet test uses as a
// reply without plans.
QJsonArray plans(int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", QStringLiteral("x%1").arg(i)}, {"title", "1 месяц"}, {"coins", 300}});
    return out;
}

} // namespace

// Buying crystals and premium from the wallet, and checking a payment made outside.
class WalletPurchaseTest : public QObject {
    Q_OBJECT
    WalletSession ss;

    // A package bought through the server: the page handed outside, the payment pending.
    WalletScreen* boughtPackage(LaunchLog& launches) {
        // Common start of the payment tests. It gives null if the screen does not open, the
        // purchase does not finish in time, or the launcher saw any number of pages but one. The
        // log belongs to the caller, so it goes on recording after the return.
        WalletScreen* screen = ss.open();
        if (!screen) return nullptr;
        tap(named(screen, "package-p500"));
        // Both conditions are needed: the id shows that a payment was created, and purchasing()
        // turning false shows that the purchase has finished.
        if (!testsupport::waitUntil([&] { return screen->pendingPaymentId() && !screen->purchasing(); },
                                    5000))
            return nullptr;
        if (launches.urls->size() != 1) return nullptr;
        return screen;
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void buyingHandsThePageOutside() {
        LaunchLog launches;
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        tap(named(screen, "package-p500"));
        QTRY_VERIFY(screen->pendingPaymentId());
        // The id awaited above comes with the server's reply, so the POST is already logged and
        // first() has an element to give.
        QCOMPARE(
            ss.server->requestsTo("POST", "/coins/buy").first().jsonObject().value("package_id").toString(),
            QStringLiteral("p500"));
        QCOMPARE(launches.urls->size(), 1);
        // The page address ends in the payment's id, which ties the opened page to the payment the
        // screen is waiting for.
        QCOMPARE(launches.urls->first().toString(),
                 ss.server->baseUrlText() + QStringLiteral("/pay/") + *screen->pendingPaymentId());
        QTRY_COMPARE(toasts.texts(), QStringList{"После оплаты кристаллы придут автоматически"});
        // Nothing is asked before the person comes back.
        QVERIFY(testsupport::networkQuiet());
        // Counted after the quiet wait, so that a poll already on its way would show up.
        QCOMPARE(ss.requests("GET", "/coins/payments/" + *screen->pendingPaymentId()), 0);
    }

    // No browser takes the page: the link is offered to copy, and the payment stays pending.
    void pageNoBrowserTookIsOfferedToCopy() {
        // A launcher answering false stands for a system with no browser. Being a local object, it
        // is undone by its destructor even when a failed QVERIFY returns early.
        struct NoBrowser {
            NoBrowser() {
                setLinkLauncher([](const QUrl&) { return false; });
            }
            ~NoBrowser() { setLinkLauncher({}); }
        } noBrowser;
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        tap(named(screen, "package-p500"));
        DialogAction* copy = nullptr;
        // The assignment sits in the retried condition, so copy holds the button found by the last
        // try.
        QTRY_VERIFY((copy = dialogAction(screen, QStringLiteral("Скопировать ссылку"))) != nullptr);
        QVERIFY(screen->pendingPaymentId());
        // The id is set although no page was opened. The address built from it is compared with
        // both the dialog text and the clipboard.
        const QString page = ss.server->baseUrlText() + QStringLiteral("/pay/") + *screen->pendingPaymentId();
        QVERIFY(dialogCard(screen)->bodyLabel()->text().endsWith(page));
        tap(copy);
        QTRY_COMPARE(toasts.texts(), QStringList{"Ссылка скопирована"});
        QCOMPARE(QGuiApplication::clipboard()->text(), page);
    }

    // One purchase at a time holds for the whole screen: while the first order waits for its slow
    // reply, another package and a premium plan are turned away as well.
    void doubleClickCreatesOnePayment() {
        LaunchLog launches;
        // Keeps the first order unanswered during the attempts below. After a quick reply they
        // could rightly count as new purchases.
        ss.server->addFault(delay("POST", "^/coins/buy$", 400));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        QWidget* card = named(screen, "package-p100");
        // A double click delivers two presses and two releases, so this line alone gives the card
        // two chances to order.
        QTest::mouseDClick(card, Qt::LeftButton, Qt::NoModifier, card->rect().center());
        tap(card);
        tap(named(screen, "package-p500"));
        // Called directly, past any button, so the refusal has to come from _premium itself.
        screen->_premium(QJsonObject{{"id", "m1"}, {"title", "1 месяц"}, {"coins", 300}}, false);
        QTRY_VERIFY_WITH_TIMEOUT(screen->pendingPaymentId() && !screen->purchasing(),
                                 testsupport::patientMs(5000));
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(ss.requests("POST", "/coins/buy"), 1);
        QCOMPARE(launches.urls->size(), 1);
        QCOMPARE(ss.requests("POST", "/coins/premium"), 0);
        QVERIFY(!dialogAction(screen, QStringLiteral("Купить")));
        // Once it has ended, the next tap buys again.
        tap(named(screen, "package-p100"));
        // Nothing has called activate(), so the first payment is still pending: a pending payment
        // does not block a new order, a running purchase does.
        QTRY_COMPARE(ss.requests("POST", "/coins/buy"), 2);
    }

    void sellerWhenPaymentsAreUnavailable_data() {
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<int>("posts");
        QTest::newRow("payments off") << true << 0;
        QTest::newRow("503") << false << 1;
    }
    // Two ways to the same seller sheet. With payments switched off nothing is posted; with them
    // on, one order is posted and its 503 leads to the seller.
    void sellerWhenPaymentsAreUnavailable() {
        QFETCH(bool, switchedOff);
        QFETCH(int, posts);
        LaunchLog launches;
        ss.server->data().paymentsEnabled = !switchedOff;
        if (!switchedOff) ss.server->addFault(refusal("POST", "^/coins/buy$", "Оплата недоступна", 503));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        tap(named(screen, "package-p1500"));
        // Reading the heading waits for the sheet, so the checks below see the purchase after it
        // has taken its final turn.
        QCOMPARE(sellerHeading(screen), QStringLiteral("Покупка: 1 500 кристаллов"));
        QCOMPARE(ss.requests("POST", "/coins/buy"), posts);
        QVERIFY(!screen->pendingPaymentId());
        QVERIFY(launches.urls->isEmpty());
        QCOMPARE(toasts.texts(), QStringList());
    }

    void pageThatIsNotOnTheWebIsNoPage_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "";
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("custom scheme") << "quorvane-pay://confirm";
        QTest::newRow("no host") << "https://";
    }
    void pageThatIsNotOnTheWebIsNoPage() {
        QFETCH(QString, url);
        LaunchLog launches;
        ss.server->data().confirmationUrl = url;
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        tap(named(screen, "package-p100"));
        QTRY_COMPARE(toasts.texts(), QStringList{"Платёж не создан, попробуй ещё раз"});
        QTRY_VERIFY(!screen->purchasing());
        QVERIFY(!screen->pendingPaymentId());
        QVERIFY(launches.urls->isEmpty());
        // A return to the window would start polling here if an id had been kept.
        activate();
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(ss.requests("GET", "/coins/payments/pay1000"), 0);
    }

    void returningChecksEveryPause() {
        // Pins the real pause between polls, because the rest of the test runs with a shorter one.
        QCOMPARE(WalletScreen::kPaymentPauseMs, 3000);
        LaunchLog launches;
        WalletScreen* screen = boughtPackage(launches);
        QVERIFY(screen);
        screen->setPaymentPauseMs(150);
        // Copied while the id exists: once the payment settles, pendingPaymentId() is empty and
        // must not be dereferenced.
        const QString path = "/coins/payments/" + *screen->pendingPaymentId();
        ArrivalLog arrivals(ss.server.get(), path);
        ToastLog toasts(screen);
        // Opening the wallet has already requested /coins, so the single reload after the payment
        // is counted from this number.
        const int reloadsBefore = ss.requests("GET", "/coins");
        activate();
        QTRY_VERIFY(!screen->pendingPaymentId());
        QCOMPARE(arrivals.at.size(), 2); // the demo payment settles at its second poll
        // Only a lower bound is checked: a slow machine may stretch the gap, while a gap under 150
        // ms would mean that the pause was cut short.
        QVERIFY2(arrivals.at[1] - arrivals.at[0] >= 150,
                 qPrintable(QString::number(arrivals.at[1] - arrivals.at[0])));
        QTRY_COMPARE(ss.requests("GET", "/coins"), reloadsBefore + 1);
        QCOMPARE(toasts.texts(), QStringList{"+500 кристаллов! Спасибо 💎"});
        // The starting 120 plus the package's 500.
        QTRY_COMPARE(named<WalletFigure>(screen, "heroBalance")->amount(), 620);
    }

    // Two returns to the window while a check runs: one series of polls, one message, one effect.
    void twoActivationsMakeOneSeries() {
        ss.begin(true);
        LaunchLog launches;
        WalletScreen* screen = boughtPackage(launches);
        QVERIFY(screen);
        const QString path = "/coins/payments/" + *screen->pendingPaymentId();
        ToastLog toasts(screen);
        // Drops anything counted before this point, so the count below covers the settlement
        // alone.
        Haptics::instance().resetCounts();
        activate();
        activate();
        QTRY_VERIFY(!screen->pendingPaymentId());
        QTRY_COMPARE(effectsShown(ss.w, "money"), 1);
        QVERIFY(testsupport::networkQuiet());
        // The payment settles at its second poll, so one series makes two requests. Another series
        // beside it would add more.
        QCOMPARE(ss.requests("GET", path), 2);
        QCOMPARE(toasts.count(QStringLiteral("+500 кристаллов! Спасибо 💎")), 1);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 1);
        // Checked again after the network went quiet, to catch a second effect that came late.
        QCOMPARE(effectsShown(ss.w, "money"), 1);
        QVERIFY(!screen->checkingPayment());
        // Settled: a later return asks nothing.
        activate();
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(ss.requests("GET", path), 2);
    }

    void canceledPaymentSaysSo() {
        ss.server->data().paymentOutcome = QStringLiteral("canceled");
        LaunchLog launches;
        WalletScreen* screen = boughtPackage(launches);
        QVERIFY(screen);
        ToastLog toasts(screen);
        activate();
        QTRY_COMPARE(toasts.texts(), QStringList{"Оплата отменена"});
        // A canceled payment is a final outcome, so it clears the id just as a paid one does.
        QVERIFY(!screen->pendingPaymentId());
        QCOMPARE(appState().coins(), 120);
    }

    void unsettledPaymentStaysPendingSilently() {
        ss.server->data().paymentOutcome = QStringLiteral("never");
        LaunchLog launches;
        WalletScreen* screen = boughtPackage(launches);
        QVERIFY(screen);
        // Short enough for a whole series of kPaymentChecks polls to end within the waits below.
        screen->setPaymentPauseMs(20);
        const QString id = *screen->pendingPaymentId();
        ToastLog toasts(screen);
        activate();
        QVERIFY(screen->checkingPayment()); // set as the check starts
        // Waiting for false proves something only because the line above saw true; otherwise a
        // check that never began would pass.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->checkingPayment(), testsupport::patientMs(5000));
        QCOMPARE(ss.requests("GET", "/coins/payments/" + id), WalletScreen::kPaymentChecks);
        // Running out of polls is not an outcome: the id is kept and no message shown, so a later
        // return can still find the payment settled.
        QCOMPARE(screen->pendingPaymentId(), std::optional<QString>(id));
        QCOMPARE(toasts.texts(), QStringList());
        // The next return asks again, another series of its own.
        activate();
        QVERIFY(screen->checkingPayment()); // set as the check starts
        QTRY_VERIFY_WITH_TIMEOUT(!screen->checkingPayment(), testsupport::patientMs(5000));
        // The limit applies to a series, not to the payment, so the second return makes the full
        // number of polls again.
        QCOMPARE(ss.requests("GET", "/coins/payments/" + id), 2 * WalletScreen::kPaymentChecks);
        QCOMPARE(toasts.texts(), QStringList());
    }

    void closingDuringThePauseEndsTheCheck() {
        ss.server->data().paymentOutcome = QStringLiteral("never");
        LaunchLog launches;
        WalletScreen* screen = boughtPackage(launches);
        QVERIFY(screen);
        screen->setPaymentPauseMs(300);
        // Has to exist before activate(), so that the pause runs on it. Its time moves by
        // advance(), which lets the screen close in mid-pause however slow the machine is.
        ShopTimer::ManualClock clock;
        const QString path = "/coins/payments/" + *screen->pendingPaymentId();
        activate();
        QTRY_COMPARE(ss.requests("GET", path), 1);
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(clock.running(), 1); // the pause before the next check
        // Becomes null when the screen is destroyed, which shows that the pop really deleted it.
        QPointer<WalletScreen> wallet(screen);
        ss.w.nav()->pop();
        QTRY_VERIFY(!wallet);
        // The whole 300 ms pass after the screen is gone. A timer left behind would fire now and
        // poll a second time.
        clock.advance(300);
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(ss.requests("GET", path), 1);
    }

    void planMenuOffersRoublesOnlyWithAPrice_data() {
        QTest::addColumn<QJsonObject>("plan");
        QTest::addColumn<QStringList>("choices");
        QTest::newRow("with roubles")
            << QJsonObject{{"id", "a"}, {"title", "1 месяц"}, {"coins", 300}, {"rub", 299}}
            << QStringList{"me", "gift", "rub"};
        QTest::newRow("crystals only")
            << QJsonObject{{"id", "a"}, {"title", "1 месяц"}, {"coins", 300}} << QStringList{"me", "gift"};
    }
    void planMenuOffersRoublesOnlyWithAPrice() {
        QFETCH(QJsonObject, plan);
        QFETCH(QStringList, choices);
        QJsonObject wallet = walletWith({});
        wallet["premium_plans"] = QJsonArray{plan};
        // The anchored pattern replaces the wallet reply alone; /coins/history does not match it.
        ss.server->addFault(reply("GET", "^/coins$", wallet));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        tap(named(screen, "planMenu-a"));
        QTRY_VERIFY(overlayNamed(screen, "planMenu"));
        QStringList shown;
        // Asked in the order the expected lists use, so the comparison says nothing about the
        // order within the menu.
        for (const QString& value : QStringList{"me", "gift", "rub"})
            if (overlayNamed(screen, "planChoice-" + value)) shown << value;
        QCOMPARE(shown, choices);
        // The row without a rouble price has no seller sheet to open and ends here.
        if (!choices.contains("rub")) return;
        QVERIFY(testsupport::transitionsDone(screen));
        tap(overlayNamed(screen, "planChoice-rub"));
        QCOMPARE(sellerHeading(screen), QStringLiteral("Покупка: Premium на 1 месяц"));
    }

    void giftGoesToThePickedPerson() {
        ss.server->data().users["u1"]["coins"] = 5000;
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        // The true makes it a gift, so the picker opens before the confirmation.
        screen->_premium(QJsonObject{{"id", "m1"}, {"title", "1 месяц"}, {"coins", 300}}, true);
        UserPickerScreen* picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<UserPickerScreen*>(ss.w.nav()->top())) != nullptr);
        QTRY_VERIFY(!picker->loading());
        QWidget* row = nullptr;
        // Each retry runs the lambda afresh and takes the first visible row. The assignment in the
        // return both stores the row and yields true.
        QTRY_VERIFY([&] {
            for (QWidget* w : picker->findChildren<QWidget*>())
                if (w->objectName().startsWith("pickerRow-") && w->isVisible()) return (row = w) != nullptr;
            return false;
        }());
        const QString picked = row->objectName().mid(QStringLiteral("pickerRow-").size());
        // u1 is the account signed in, and a gift is for somebody else.
        QVERIFY(picked != "u1");
        tap(row);
        DialogAction* buy = nullptr;
        QTRY_VERIFY((buy = dialogAction(screen, QStringLiteral("Купить"))) != nullptr);
        const QString name = userNameOf(picked);
        QCOMPARE(dialogCard(screen)->title(), "Premium на 1 месяц " + name + "?");
        QVERIFY(testsupport::transitionsDone(screen));
        tap(buy);
        QTRY_COMPARE(ss.requests("POST", "/coins/premium"), 1);
        const QJsonObject sent = ss.server->requestsTo("POST", "/coins/premium").first().jsonObject();
        QCOMPARE(sent.value("plan_id").toString(), QStringLiteral("m1"));
        QCOMPARE(sent.value("to_user_id").toString(), picked);
        QTRY_COMPARE(toasts.texts(), QStringList{"Premium подарен: " + name + " ⭐"});
        // 5000 less the plan's 300.
        QTRY_COMPARE(appState().coins(), 4700);
    }

    void cancelledPickerSendsNothing() {
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        screen->_premium(QJsonObject{{"id", "m1"}, {"title", "1 месяц"}, {"coins", 300}}, true);
        QTRY_VERIFY(qobject_cast<UserPickerScreen*>(ss.w.nav()->top()));
        ss.w.nav()->pop();
        // A flag left set would turn away later purchases, so abandoning the picker has to leave
        // it clear.
        QTRY_VERIFY(!screen->purchasing());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!dialogAction(screen, QStringLiteral("Купить")));
        QCOMPARE(ss.requests("POST", "/coins/premium"), 0);
    }

    void forOneselfWithoutRecipient_data() {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<QString>("message");
        QTest::newRow("enough") << qint64(1000) << "Premium активирован ⭐";
        QTest::newRow("refused by the server") << qint64(120) << "Недостаточно кристаллов";
    }
    // The balance is not a bar to asking: with 120 crystals for a plan of 300 the dialog still
    // opens and the request is still sent, and the refusal ends in a message.
    void forOneselfWithoutRecipient() {
        QFETCH(qint64, balance);
        QFETCH(QString, message);
        ss.server->data().users["u1"]["coins"] = balance;
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        tap(named(screen, "plan-m1"));
        DialogAction* buy = nullptr;
        QTRY_VERIFY((buy = dialogAction(screen, QStringLiteral("Купить"))) != nullptr);
        QCOMPARE(dialogCard(screen)->title(), QStringLiteral("Premium на 1 месяц себе?"));
        QCOMPARE(dialogCard(screen)->bodyLabel()->text(), QStringLiteral("Спишется 300 коинов."));
        QVERIFY(testsupport::transitionsDone(screen));
        tap(buy);
        QTRY_COMPARE(toasts.texts(), QStringList{message});
        const QJsonObject sent = ss.server->requestsTo("POST", "/coins/premium").first().jsonObject();
        // For oneself the field is left out altogether, not sent empty.
        QVERIFY(!sent.contains("to_user_id"));
        QTRY_VERIFY(!screen->purchasing());
    }

    void giftSheetKeepsTheSecondPlanWhileThereIsOne_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::newRow("one plan") << 1 << 0;
        QTest::newRow("two plans") << 2 << 1;
        QTest::newRow("three plans") << 3 << 1;
        QTest::newRow("none") << 0 << 0;
    }
    // Index 1, the second plan, is selected from the start. Loading keeps it while it exists and
    // otherwise falls to 0: two or three plans give 1, one plan gives 0, and so does an empty
    // list.
    void giftSheetKeepsTheSecondPlanWhileThereIsOne() {
        QFETCH(int, count);
        QFETCH(int, selected);
        ss.server->addFault(reply("GET", "^/coins/shop$", QJsonObject{{"premium_plans", plans(count)}}));
        PremiumGiftSheetState state;
        QCOMPARE(state.selected(), 1);
        testsupport::await(state._load());
        // An empty list still counts as loaded: plans() has a value, of size 0.
        QVERIFY(state.plans());
        QCOMPARE(int(state.plans()->size()), count);
        QCOMPARE(state.selected(), selected);
        QVERIFY(!state.error());
        // It asks every time.
        testsupport::await(state._load());
        QCOMPARE(ss.requests("GET", "/coins/shop"), 2);
    }

    void giftSheetLoadFailureAndClosedSheet() {
        ss.server->addFault(refusal("GET", "^/coins/shop$", "Тарифы недоступны", 500, 1));
        PremiumGiftSheetState state;
        testsupport::await(state._load());
        QCOMPARE(state.error(), std::optional<QString>(QStringLiteral("Тарифы недоступны")));
        // A failure leaves plans() unset, which tells it apart from a loaded but empty list.
        QVERIFY(!state.plans());
        PremiumGiftSheetState closed;
        // The callback's false says that the sheet is gone, so the result is dropped: neither
        // plans nor an error is stored.
        testsupport::await(closed._load([] { return false; }));
        QVERIFY(!closed.plans());
        QVERIFY(!closed.error());
    }

private:
    // Read from the server's own data, so the expected texts follow whichever person the picker
    // listed first.
    QString userNameOf(const QString& id) { return userName(ss.server->data().users.value(id)); }
};

QUORVANE_TEST(WalletPurchaseTest)

#include "test_support.h"
#include "wallet_purchase_test.moc"
