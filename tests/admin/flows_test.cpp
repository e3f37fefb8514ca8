/*
 * Runs the console's flows for premium, coins, messages, coin history and gifts against a demo
 * server, and checks what is asked on screen, what JSON is posted and what the toast says. A test
 * begins an AdminSession, starts a flow on a page, taps rows of the sheet it opens and answers its
 * prompts or questions. It then waits for the flow to finish before it reads the returned value
 * and the requests the server recorded. Faults and the ToastLog are set up before the flow starts,
 * so that they cover it from its first step. Tests share no session: each begins its own and ends
 * it last.
 */
#include "account_fixture.h"
#include "admin/admin_flows.h"
#include "question_probe.h"
#include "test_registry.h"

using namespace accounttest;
using testsupport::start;

namespace {

// Both paths name the account u1, so they fit only the flows started on that id. The tests on u2,
// u3 and u5 spell out their own paths.
const QString kPremiumPath = QStringLiteral("/admin/users/u1/premium");
const QString kCoinsPath = QStringLiteral("/admin/users/u1/coins");

// The titles of the sheet's rows, top to bottom.

} // namespace

// The console's actions on one account: what they ask, send and tell.
class AdminFlowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The 7-day row is worded by the flag: it extends a running premium and grants one otherwise.
    // The row that takes premium away exists only with the flag, so the last title changes with it
    // too.
    void premiumChoicesFollowTheFlag_data() {
        QTest::addColumn<bool>("hasPremium");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("with premium") << true << "Продлить на 7 дней"
                                      << "Снять Premium";
        QTest::newRow("without") << false << "Выдать на 7 дней"
                                 << "Своё количество дней";
    }
    void premiumChoicesFollowTheFlag() {
        QFETCH(bool, hasPremium);
        QFETCH(QString, first);
        QFETCH(QString, last);
        AdminSession ss;
        QVERIFY(ss.begin());
        // start() hands back an outcome while the flow is still waiting on its sheet. The outcome
        // is polled later: done turns true when the flow ends, and value stays empty when nothing
        // came of it.
        auto outcome =
            start(grantPremiumFlow(ss.page, QStringLiteral("u1"), QStringLiteral("Алиса"), hasPremium));
        // Looking for one known row first makes sure the sheet is up before its titles are read.
        QVERIFY(sheetRow(ss.page, "premiumSheet", "premium-3650"));
        const QStringList titles = sheetTitles(ss.page, "premiumSheet");
        QCOMPARE(titles.first(), first);
        QCOMPARE(titles.last(), last);
        QVERIFY(titles.contains("Навсегда (10 лет)"));
        QCOMPARE(titles.contains("Снять Premium"), hasPremium);
        // Six rows are there in both cases; the seventh is "Снять Premium".
        QCOMPARE(titles.size(), hasPremium ? 7 : 6);
        // Closing the sheet without a choice has to end the flow as well, with no value and no
        // request. A flow that kept waiting here would fail on the done check below.
        OverlayHost::of(ss.page)->dismissTopmost();
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->value);
        QVERIFY(ss.server->requestsTo("POST", kPremiumPath).isEmpty());
        ss.end();
    }

    // A typed day count: what is sent (−1: nothing) and what the bar says.
    void typedDays_data() {
        // The limits are tried from both sides: 3650 is the largest count taken and 3651 the first
        // one refused. A refused text ends the flow silently, which is why those rows have an
        // empty message.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("message");
        // Zero is a valid count and means taking premium away, even though the test starts the
        // flow with the flag false.
        QTest::newRow("zero revokes without premium") << "0" << 0 << "Premium снят";
        QTest::newRow("ten years") << "3650" << 3650 << "Premium выдан ⭐";
        QTest::newRow("above ten years") << "3651" << -1 << "";
        QTest::newRow("ascii minus") << "-5" << -1 << "";
        // This sign is the longer typographic minus, a different character from the hyphen in the
        // row above. Both have to be refused.
        QTest::newRow("typographic minus") << "−5" << -1 << "";
        // The whole text has to be a number. Taking the leading digits would send 12 here.
        QTest::newRow("letters") << "12д" << -1 << "";
        QTest::newRow("word") << "abc" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }
    void typedDays() {
        QFETCH(QString, typed);
        QFETCH(int, sent);
        QFETCH(QString, message);
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        auto outcome = start(grantPremiumFlow(ss.page, QStringLiteral("u1"), QStringLiteral("Алиса"), false));
        // The custom row opens a prompt in place of sending a preset, so the typed text is given
        // in a second step.
        tap(sheetRow(ss.page, "premiumSheet", "premium-custom"));
        QVERIFY(answerPrompt(ss.page, typed));
        // Only a typed 0 brings up the question, and the flow does not go on until it is answered.
        // Without this branch the wait for done would run out.
        if (sent == 0) {
            QCOMPARE(askedQuestion(ss.page),
                     QStringLiteral("Снять Premium?\nАлиса останется без Premium сразу, "
                                    "оставшиеся дни пропадут."));
            QVERIFY(answerQuestion(ss.page, "Снять"));
        }
        QTRY_VERIFY(outcome->done);
        // The overlays may still be closing when the flow reports that it is done, so their
        // absence is polled and not checked once.
        QTRY_VERIFY(noOverlay(ss.page));
        const QList<QJsonObject> bodies = ss.bodies("POST", kPremiumPath);
        // A refused count must leave no trace: no body, no value and no toast. The network is
        // checked before the toasts are read, so that an answer still under way cannot add one
        // afterwards.
        if (sent < 0) {
            QVERIFY(bodies.isEmpty());
            QVERIFY(!outcome->value);
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(toasts.texts().isEmpty());
        } else {
            QCOMPARE(bodies.size(), 1);
            // The whole object is compared, so an extra key in the body fails the test as much as
            // a wrong count does.
            QCOMPARE(bodies.first(), QJsonObject({{"days", sent}}));
            QVERIFY(outcome->value);
            QTRY_COMPARE(toasts.texts(), QStringList{message});
        }
        ss.end();
    }

    void presetGrantsAndEmptyIdAsksNothing() {
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        // With an empty id the flow has to finish inside start() itself: done is checked at once,
        // with no waiting, and no sheet may have opened.
        auto none = start(grantPremiumFlow(ss.page, QString(), QString(), false));
        QVERIFY(none->done);
        QVERIFY(!none->value);
        QVERIFY(noOverlay(ss.page));
        auto outcome = start(grantPremiumFlow(ss.page, QStringLiteral("u1"), QStringLiteral("Алиса"), false));
        tap(sheetRow(ss.page, "premiumSheet", "premium-30"));
        QTRY_VERIFY(outcome->done);
        // The full list of bodies is compared, which also shows that the flow with the empty id
        // sent nothing.
        QCOMPARE(ss.bodies("POST", kPremiumPath), QList<QJsonObject>{QJsonObject({{"days", 30}})});
        // The value handed back is a JSON object that carries the account's new premium state, so
        // a caller can use it without asking the server again.
        QVERIFY(outcome->value && outcome->value->value("is_premium").toBool());
        QTRY_COMPARE(toasts.texts(), QStringList{"Premium выдан ⭐"});
        ss.end();
    }

    // The administrator's own premium: the own profile is read again before the bar speaks.
    void ownPremiumIsReloadedBeforeTheToast() {
        AdminSession ss;
        QVERIFY(ss.begin());
        // The signed-in administrator has to hold premium at the start. Otherwise the check for
        // its absence further down would pass without any reload.
        QVERIFY(AppState::instance().isPremium());
        // The reload is held back for 300 ms. A toast shown before it ended would appear while
        // AppState still reports premium, and the check after the wait would catch that.
        ss.server->addFault(delay("GET", "^/me$", 300));
        ToastLog toasts(ss.page);
        auto outcome =
            start(grantPremiumFlow(ss.page, QStringLiteral("u5"), QStringLiteral("Администратор"), true));
        tap(sheetRow(ss.page, "premiumSheet", "premium-revoke"));
        // For the own account the question speaks to the reader as "Ты", where another account is
        // called by its name.
        QCOMPARE(askedQuestion(ss.page),
                 QStringLiteral("Снять Premium?\nТы останешься без Premium сразу, оставшиеся дни пропадут."));
        QVERIFY(answerQuestion(ss.page, "Снять"));
        // The wait is on the toast and not on the outcome. AppState is then read once, without
        // retrying, because the order of reload and toast is what is being tested.
        QTRY_VERIFY(!toasts.texts().isEmpty());
        QVERIFY(!AppState::instance().isPremium());
        QCOMPARE(toasts.texts(), QStringList{"Premium снят"});
        QCOMPARE(ss.bodies("POST", "/admin/users/u5/premium").first(), QJsonObject({{"days", 0}}));
        QTRY_VERIFY(outcome->done);
        ss.end();
    }

    void failureToastsAndGivesNothing() {
        AdminSession ss;
        QVERIFY(ss.begin());
        // One pattern refuses both posts with 403 and a text of its own. That text, and no general
        // message, is what both toasts have to show.
        ss.server->addFault(refusal("POST", "^/admin/users/u1/(premium|coins)$", "Доступ запрещён", 403));
        ToastLog toasts(ss.page);
        auto premium = start(grantPremiumFlow(ss.page, QStringLiteral("u1"), QStringLiteral("Алиса"), false));
        tap(sheetRow(ss.page, "premiumSheet", "premium-7"));
        QTRY_VERIFY(premium->done);
        QVERIFY(!premium->value);
        auto coins = start(giveCoinsFlow(ss.page, QStringLiteral("u1"), QStringLiteral("Алиса"), 120));
        tap(sheetRow(ss.page, "coinsSheet", "coins-50"));
        QTRY_VERIFY(coins->done);
        QVERIFY(!coins->value);
        // The list holds the same text twice because the two flows failed one after the other. A
        // single entry would mean that one of them stayed silent.
        QTRY_COMPARE(toasts.texts(), QStringList({"Доступ запрещён", "Доступ запрещён"}));
        ss.end();
    }

    // A page closed while the server answers: nothing more shows.
    void closedCallerShowsNothing() {
        AdminSession ss;
        QVERIFY(ss.begin());
        // The flow runs on a page of its own, pushed over the session's page. Popping it closes
        // the caller while ss.page lives on, so the toasts can still be watched.
        auto* caller = new ColourPage(Qt::gray);
        ss.w.nav()->push(caller);
        QTRY_VERIFY(caller->isVisible());
        // The 300 ms delay leaves time to pop the page after the request has arrived and before
        // its answer returns.
        ss.server->addFault(delay("POST", "^/admin/users/u1/coins$", 300));
        ToastLog toasts(ss.page);
        auto outcome = start(giveCoinsFlow(caller, QStringLiteral("u1"), QStringLiteral("Алиса"), 120));
        tap(sheetRow(caller, "coinsSheet", "coins-100"));
        // The pop has to wait until the server has seen the request. Popped earlier, the page
        // might close before anything was sent, and the test would not cover a late answer.
        QTRY_COMPARE(ss.server->requestsTo("POST", kCoinsPath).size(), 1);
        ss.w.nav()->pop();
        // The flow must still run to its end after its page is gone, only without a toast.
        QTRY_VERIFY(outcome->done);
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(toasts.texts().isEmpty());
        ss.end();
    }

    // A coin amount: a preset or typed, what is sent (0: nothing) and what the bar says.
    void coins_data() {
        // The row column names the tapped row; typed matters only for "coins-custom", since a
        // preset opens no prompt. The sign of sent decides whether the test expects a question
        // first.
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("preset") << "coins-100"
                                << "" << qint64(100) << "+100 коинов начислено";
        // A debit is sent as a negative amount but told without its sign: −50 goes into the body
        // and the toast says 50. Credits are told with a plus.
        QTest::newRow("debit") << "coins-custom"
                               << "-50" << qint64(-50) << "Списано 50";
        // Far above the presets, to show that a typed credit of this size is neither cut down nor
        // refused, and that the toast prints all its digits.
        QTest::newRow("large typed") << "coins-custom"
                                     << "99999999" << qint64(99999999) << "+99999999 коинов начислено";
        QTest::newRow("zero") << "coins-custom"
                              << "0" << qint64(0) << "";
        // The second character is the letter o, not a zero, so the text is no number and the
        // leading 5 must not be sent.
        QTest::newRow("letters") << "coins-custom"
                                 << "5o" << qint64(0) << "";
        QTest::newRow("sign only") << "coins-custom"
                                   << "-" << qint64(0) << "";
    }
    void coins() {
        QFETCH(QString, row);
        QFETCH(QString, typed);
        QFETCH(qint64, sent);
        QFETCH(QString, message);
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        auto outcome = start(giveCoinsFlow(ss.page, QStringLiteral("u1"), QStringLiteral("Алиса"), 120));
        tap(sheetRow(ss.page, "coinsSheet", row));
        if (row == "coins-custom") QVERIFY(answerPrompt(ss.page, typed));
        // Taking coins away asks first, giving them does not. The flow would wait forever on an
        // unanswered question, so this has to come before the wait for done. The exact wording is
        // checked in debits().
        if (sent < 0) {
            QVERIFY(!askedQuestion(ss.page).isEmpty());
            QVERIFY(answerQuestion(ss.page, "Списать"));
        }
        QTRY_VERIFY(outcome->done);
        const QList<QJsonObject> bodies = ss.bodies("POST", kCoinsPath);
        if (sent == 0) {
            QVERIFY(bodies.isEmpty());
            QVERIFY(!outcome->value);
            if (message.isEmpty()) {
                QVERIFY(testsupport::networkQuiet());
                QVERIFY(toasts.texts().isEmpty());
            } else {
                QTRY_COMPARE(toasts.texts(), QStringList{message});
            }
        } else {
            QCOMPARE(bodies.size(), 1);
            // JSON numbers are read as doubles. The largest amount here, 99999999, is far below
            // 2^53, so the comparison is exact.
            QCOMPARE(bodies.first().value("amount").toDouble(), double(sent));
            QVERIFY(outcome->value);
            QTRY_COMPARE(toasts.texts(), QStringList{message});
        }
        ss.end();
    }

    // Revoking premium, from its row or as a typed 0: the first tap only asks; only "Снять" sends.
    void revokingAsksFirst_data() {
        QTest::addColumn<QString>("typed"); // empty: the row "Снять Premium"
        QTest::addColumn<QString>("answer");
        // An empty typed text stands for a tap on the row itself, and "0" for the way through the
        // custom prompt. Both have to end at the same question.
        QTest::newRow("row, agreed") << ""
                                     << "Снять";
        QTest::newRow("row, cancelled") << ""
                                        << "Отмена";
        QTest::newRow("typed zero, cancelled") << "0"
                                               << "Отмена";
    }
    void revokingAsksFirst() {
        QFETCH(QString, typed);
        QFETCH(QString, answer);
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        // u3 holds premium in the demo data, so there is something to take away, and the server's
        // own record can be read before and after the answer.
        const QString path = QStringLiteral("/admin/users/u3/premium");
        auto outcome = start(grantPremiumFlow(ss.page, QStringLiteral("u3"), QStringLiteral("Вера"), true));
        if (typed.isEmpty()) {
            tap(sheetRow(ss.page, "premiumSheet", "premium-revoke"));
        } else {
            tap(sheetRow(ss.page, "premiumSheet", "premium-custom"));
            QVERIFY(answerPrompt(ss.page, typed));
        }
        QCOMPARE(
            askedQuestion(ss.page),
            QStringLiteral("Снять Premium?\nВера останется без Premium сразу, оставшиеся дни пропадут."));
        // Checked while the question is still open: nothing has been posted and the server still
        // counts the account as premium. A flow that sent first and asked later would fail here.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(ss.server->requestsTo("POST", path).isEmpty());
        QVERIFY(ss.server->data().users["u3"]["is_premium"].toBool());
        QVERIFY(answerQuestion(ss.page, answer));
        QTRY_VERIFY(outcome->done);
        if (answer == "Снять") {
            QCOMPARE(ss.bodies("POST", path), QList<QJsonObject>{QJsonObject({{"days", 0}})});
            QVERIFY(!ss.server->data().users["u3"]["is_premium"].toBool());
            QTRY_COMPARE(toasts.texts(), QStringList{"Premium снят"});
        } else {
            // Cancelling has to look as if the flow had never been started: no value, no request,
            // premium untouched and no toast.
            QVERIFY(!outcome->value);
            QVERIFY(ss.server->requestsTo("POST", path).isEmpty());
            QVERIFY(ss.server->data().users["u3"]["is_premium"].toBool());
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(toasts.texts().isEmpty());
        }
        ss.end();
    }

    // A debit: asked about first with who and what is left; one beyond the balance the console knows is
    // refused before asking, and the server refuses one beyond the balance it holds.
    void debits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("known"); // -1: the caller does not know the balance
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("balance"); // on the server afterwards
        QTest::addColumn<QString>("message");
        // The question works out the rest from the balance the caller passed in: 120 − 50 = 70.
        // The server must then hold the same 70.
        QTest::newRow("agreed") << "-50" << qint64(120)
                                << "Списать 50 кристаллов?\nАлиса: на балансе 120, останется 70."
                                << "Списать" << qint64(70) << "Списано 50";
        // Taking the exact balance is allowed: 120 − 120 leaves 0. Only an amount above the
        // balance is refused.
        QTest::newRow("all of it") << "-120" << qint64(120)
                                   << "Списать 120 кристаллов?\nАлиса: на балансе 120, останется 0."
                                   << "Списать" << qint64(0) << "Списано 120";
        // The noun follows the number: "кристалл" for 1, "кристаллов" for 50, 120 and 300.
        QTest::newRow("cancelled") << "-1" << qint64(120)
                                   << "Списать 1 кристалл?\nАлиса: на балансе 120, останется 119."
                                   << "Отмена" << qint64(120) << "";
        // An empty question means that none may appear. The flow compares 300 with the known 120
        // and ends with a toast alone, so no request goes out.
        QTest::newRow("beyond the known balance")
            << "-300" << qint64(120) << ""
            << "" << qint64(120) << "Нельзя списать 300: на балансе 120";
        // Without a known balance the question cannot say what will be left, and it uses another
        // sentence. The request is sent, the server refuses it, and the toast reads the same as
        // for the refusal in the console.
        QTest::newRow("beyond the server's balance")
            << "-300" << qint64(-1) << "Списать 300 кристаллов?\nАлиса: кристаллы спишутся с баланса сразу."
            << "Списать" << qint64(120) << "Нельзя списать 300: на балансе 120";
    }
    void debits() {
        QFETCH(QString, typed);
        QFETCH(qint64, known);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(qint64, balance);
        QFETCH(QString, message);
        AdminSession ss;
        QVERIFY(ss.begin());
        // The figures in the rows rest on this starting balance of 120. If the demo data changed,
        // this would fail first and show why.
        QCOMPARE(ss.server->data().balance("u1"), qint64(120));
        ToastLog toasts(ss.page);
        // −1 is only the table's way to say "unknown"; the flow itself is given an empty optional.
        const std::optional<qint64> shown = known < 0 ? std::nullopt : std::optional<qint64>(known);
        auto outcome = start(giveCoinsFlow(ss.page, QStringLiteral("u1"), QStringLiteral("Алиса"), shown));
        tap(sheetRow(ss.page, "coinsSheet", "coins-custom"));
        QVERIFY(answerPrompt(ss.page, typed));
        if (!question.isEmpty()) {
            QCOMPARE(askedQuestion(ss.page), question);
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(ss.server->requestsTo("POST", kCoinsPath).isEmpty());
            QVERIFY(answerQuestion(ss.page, answer));
        }
        QTRY_VERIFY(outcome->done);
        QVERIFY(!shownQuestion(ss.page));
        QCOMPARE(ss.server->data().balance("u1"), balance);
        // A value comes back exactly when coins moved. No agreed row ends at 120, so a balance
        // other than 120 is enough to tell that the debit went through.
        QCOMPARE(outcome->value.has_value(), balance != 120);
        if (message.isEmpty()) {
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(toasts.texts().isEmpty());
        } else {
            QTRY_COMPARE(toasts.texts(), QStringList{message});
        }
        // Agreeing sends one request even when the server then refuses it. A cancelled question,
        // or none at all, sends nothing.
        const bool asked = answer == "Списать";
        QCOMPARE(ss.server->requestsTo("POST", kCoinsPath).size(), asked ? 1 : 0);
        ss.end();
    }

    // Extending a running subscription adds the days to its end; granting one counts from now.
    void extendingAddsToTheDaysLeft_data() {
        QTest::addColumn<int>("daysLeft"); // 0: no premium
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("days");
        // 30 days left plus 7 must end 37 days from now. Counting from today would give 7, and the
        // check on the date would fail.
        QTest::newRow("extend by 7") << 30 << "premium-7" << 7;
        QTest::newRow("extend by 365") << 200 << "premium-365" << 365;
        QTest::newRow("grant 30") << 0 << "premium-30" << 30;
    }
    void extendingAddsToTheDaysLeft() {
        QFETCH(int, daysLeft);
        QFETCH(QString, row);
        QFETCH(int, days);
        AdminSession ss;
        QVERIFY(ss.begin());
        // This is a reference into the server's own data, so the changes below take effect at
        // once. They have to be made before the flow posts.
        QJsonObject& user = ss.server->data().users["u1"];
        const QDateTime now = QDateTime::currentDateTimeUtc();
        user["is_premium"] = daysLeft > 0;
        // Without premium the end date is a JSON null. The server then has no end to add to, and
        // 30 days count from now.
        user["premium_until"] = daysLeft > 0 ? QJsonValue(now.addDays(daysLeft).toString(Qt::ISODate))
                                             : QJsonValue(QJsonValue::Null);
        auto outcome =
            start(grantPremiumFlow(ss.page, QStringLiteral("u1"), QStringLiteral("Алиса"), daysLeft > 0));
        tap(sheetRow(ss.page, "premiumSheet", row));
        QTRY_VERIFY(outcome->done);
        QCOMPARE(ss.bodies("POST", kPremiumPath), QList<QJsonObject>{QJsonObject({{"days", days}})});
        QVERIFY(outcome->value);
        const QDateTime until =
            QDateTime::fromString(outcome->value->value("premium_until").toString(), Qt::ISODate);
        QVERIFY(until.isValid());
        // With 200 days left and 365 added, the end lies 565 days after now. The 60 seconds
        // allowed below cover the time between this test's clock and the server's, and the
        // fractions of a second that the text format drops.
        const qint64 expected = now.addDays(daysLeft + days).toSecsSinceEpoch();
        QVERIFY2(qAbs(until.toSecsSinceEpoch() - expected) < 60, qPrintable(until.toString(Qt::ISODate)));
        QVERIFY(outcome->value->value("is_premium").toBool());
        ss.end();
    }

    void messageIsSentTrimmedAndEmptySendsNothing() {
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        // This flow gives no value, so the outcome is a plain flag for "finished". Three blanks
        // are trimmed to nothing, and the flow ends without a request.
        auto empty = startPlain(adminMessageFlow(ss.page, QStringLiteral("u1")));
        QVERIFY(answerPrompt(ss.page, "   ", "Отправить"));
        QTRY_VERIFY(*empty);
        auto sent = startPlain(adminMessageFlow(ss.page, QStringLiteral("u1")));
        QVERIFY(answerPrompt(ss.page, "  Привет от команды  ", "Отправить"));
        QTRY_VERIFY(*sent);
        // The list covers both runs. One body in it shows that the blank message was not sent, and
        // its text shows that the outer blanks were removed.
        QCOMPARE(ss.bodies("POST", "/admin/users/u1/message"),
                 QList<QJsonObject>{QJsonObject({{"text", "Привет от команды"}})});
        QTRY_COMPARE(toasts.texts(), QStringList{"Отправлено"});
        ss.end();
    }

    // The history: each line's amount as shown and whether it is green.
    void coinHistory_data() {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QList<bool>>("green");
        QTest::newRow("empty") << QJsonArray() << QStringList() << QList<bool>();
        // Four cases of the amount: only one above zero gets a plus and the green colour. An entry
        // without an amount is shown as 0, just like a real zero.
        QTest::newRow("mixed") << QJsonArray{QJsonObject{{"amount", 25}, {"title", "Бонус"}},
                                             QJsonObject{{"amount", 0}, {"title", "Ноль"}},
                                             QJsonObject{{"amount", -10}, {"title", "Покупка"}},
                                             QJsonObject{{"title", "Без суммы"}}}
                               << QStringList{"+25", "0", "-10", "0"}
                               << QList<bool>{true, false, false, false};
    }
    void coinHistory() {
        QFETCH(QJsonArray, items);
        QFETCH(QStringList, amounts);
        QFETCH(QList<bool>, green);
        AdminSession ss;
        QVERIFY(ss.begin());
        // The history has to be on the server before the flow starts, since the flow reads it from
        // there to fill the sheet.
        ss.server->data().coinHistory["u2"] = items;
        auto outcome = startPlain(adminCoinHistory(ss.page, QStringLiteral("u2"), QStringLiteral("Борис")));
        QWidget* sheet = nullptr;
        // The assignment inside the condition is intended: it looks again on each try until the
        // sheet exists and keeps the pointer for the checks that follow.
        QTRY_VERIFY((sheet = overlayNamed(ss.page, "coinHistorySheet")));
        QCOMPARE(sheet->findChild<TextLabel*>("sheetTitle")->text(), QStringLiteral("Коины · Борис"));
        auto* none = sheet->findChild<TextLabel*>("coinHistoryEmpty");
        // The note for an empty history and the lines exclude each other: the label exists exactly
        // when there are no items.
        QCOMPARE(none != nullptr, items.isEmpty());
        if (none) QCOMPARE(none->text(), QStringLiteral("Операций пока нет"));
        const QList<TextLabel*> shown = sheet->findChildren<TextLabel*>("coinAmount");
        QStringList texts;
        for (TextLabel* label : shown)
            texts.append(label->text());
        QCOMPARE(texts, amounts);
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[i]->look().color == QColor(0xFF22C55E), green[i]);
        // The flow lasts as long as its sheet, so it must still be running here and end only after
        // the dismissal below.
        QVERIFY(!*outcome);
        if (!items.isEmpty()) {
            testsupport::stillFrame(ss.page);
            QVERIFY(!ss.w.save(QStringLiteral("admin_coin_history_sheet")).isEmpty());
        }
        OverlayHost::of(ss.page)->dismissTopmost();
        QTRY_VERIFY(*outcome);
        ss.end();
    }

    // The caption prompt: an empty caption is sent as it is, a cancelled one sends nothing.
    void giftCaption_data() {
        // An empty caption and a cancelled prompt both leave no text, yet they mean different
        // things: the first still sends the gift. The cancel column keeps them apart.
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty caption") << false << "";
        QTest::newRow("with caption") << false << "С праздником";
        QTest::newRow("cancelled") << true << "";
    }
    void giftCaption() {
        QFETCH(bool, cancel);
        QFETCH(QString, caption);
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        auto outcome = startPlain(adminGiftFlow(ss.page, QStringLiteral("u2")));
        GiftTile* tile = sheetRow<GiftTile>(ss.page, "adminGiftSheet", "gift-cake");
        QVERIFY(tile);
        // The picture is taken for one row only, because the sheet looks the same in all three.
        if (QTest::currentDataTag() == QLatin1String("empty caption")) {
            testsupport::stillFrame(ss.page);
            QVERIFY(!ss.w.save(QStringLiteral("admin_gift_sheet")).isEmpty());
        }
        tap(tile);
        if (cancel) {
            QTRY_VERIFY(dialogAction(ss.page, "Отмена"));
            dialogAction(ss.page, "Отмена")->trigger();
        } else {
            QVERIFY(answerPrompt(ss.page, caption));
        }
        QTRY_VERIFY(*outcome);
        const QList<QJsonObject> bodies = ss.bodies("POST", "/admin/users/u2/gift");
        if (cancel) {
            QVERIFY(bodies.isEmpty());
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(toasts.texts().isEmpty());
        } else {
            // The text key is compared even when the caption is empty, so the body must carry it
            // as "" and not leave it out.
            QCOMPARE(bodies, QList<QJsonObject>{QJsonObject({{"gift_id", "cake"}, {"text", caption}})});
            QTRY_COMPARE(toasts.texts(), QStringList{"Подарок «Торт» отправлен"});
        }
        ss.end();
    }

    void historyFailureOpensNoSheet() {
        AdminSession ss;
        QVERIFY(ss.begin());
        // The history is loaded before its sheet opens, so a refusal must show only the server's
        // text as a toast and leave no overlay behind.
        ss.server->addFault(refusal("GET", "^/admin/users/u2/coins$", "Нет доступа", 403));
        ToastLog toasts(ss.page);
        auto outcome = startPlain(adminCoinHistory(ss.page, QStringLiteral("u2"), QString()));
        QTRY_VERIFY(*outcome);
        QTRY_COMPARE(toasts.texts(), QStringList{"Нет доступа"});
        QVERIFY(noOverlay(ss.page));
        ss.end();
    }

    // Saves both sheets in two themes and at two widths, eight pictures in all. Each combination
    // begins a new session, since the window's size is given to begin().
    void sheetPictures() {
        for (const bool light : {false, true}) {
            const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
            for (const QSize size : {QSize(400, 820), QSize(1000, 760)}) {
                const QString width = size.width() < 600 ? QStringLiteral("narrow") : QStringLiteral("wide");
                AdminSession ss;
                QVERIFY(ss.begin(size));
                ss.w.setLight(light);
                auto premium =
                    start(grantPremiumFlow(ss.page, QStringLiteral("u3"), QStringLiteral("Вера"), true));
                // The sheet has to be up, and the frame still, before the picture is saved.
                QVERIFY(sheetRow(ss.page, "premiumSheet", "premium-revoke"));
                testsupport::stillFrame(ss.page);
                QVERIFY(!ss.w.save(QStringLiteral("admin_premium_sheet_%1_%2").arg(width, theme)).isEmpty());
                // The premium sheet is closed and its flow ended before the coin sheet opens, so
                // the second picture shows one sheet only.
                OverlayHost::of(ss.page)->dismissTopmost();
                QTRY_VERIFY(premium->done);
                auto coins =
                    start(giveCoinsFlow(ss.page, QStringLiteral("u1"), QStringLiteral("Алиса"), 120));
                QVERIFY(sheetRow(ss.page, "coinsSheet", "coins-custom"));
                testsupport::stillFrame(ss.page);
                QVERIFY(!ss.w.save(QStringLiteral("admin_coins_sheet_%1_%2").arg(width, theme)).isEmpty());
                OverlayHost::of(ss.page)->dismissTopmost();
                QTRY_VERIFY(coins->done);
                ss.end();
            }
        }
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc output is included right below.
// Without that include the metadata through which Qt Test finds the slots would be missing at link
// time.
QUORVANE_TEST(AdminFlowsTest)

#include "flows_test.moc"
