// The console's promotion codes: the rows, copying, creating through the dialog and deleting.
#include "admin/promo_tab.h"
#include "core/async.h"
#include "lists_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/buttons.h"
#include "ui/text_field.h"
#include "ui/tiles.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace liststest;

namespace {

// Null when no row with that code is in sight, which is how the deletion test sees that a row has
// gone. The code goes into the name unencoded, as in "promoRow-A/B".
ListRow* promoRowOf(QWidget* tab, const QString& code) {
    return shownChild<ListRow>(tab, QStringLiteral("promoRow-") + code);
}

// Null while the dialog is closed, as the cast passes null through, so the same call serves to
// wait for the dialog to open and to close.
AppTextField* promoField(QWidget* tab, const char* name) {
    return qobject_cast<AppTextField*>(overlayNamed(tab, QLatin1String(name)));
}

// The tap does not promise that the dialog is there at once, so this waits up to three seconds for
// its uses field. Other fields may be read only after it returned true.
bool openPromoDialog(PromoTab* tab) {
    tap(tab->createButton());
    return testsupport::waitUntil([tab] { return promoField(tab, "promoFieldUses") != nullptr; }, 3000);
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each starts
// with a fresh server. cleanup() also runs after a failed check, so the tests need no closing step
// of their own.
class PromoTabTest : public QObject {
    Q_OBJECT
    ListsSession s;

private Q_SLOTS:
    void init() {
        s.begin();
        // The clipboard outlives the window and the server, so a code left by an earlier test
        // could otherwise satisfy a check here.
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { s.end(); }

    void subtitles_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << QJsonObject{{"days", 30}, {"coins", 50}, {"uses_left", 3}}
                              << "Premium 30 дней + 50 коинов · осталось 3";
        // Zero coins drop out of the line altogether, and 1 takes the singular "день".
        QTest::newRow("one day") << QJsonObject{{"days", 1}, {"coins", 0}, {"uses_left", 1}}
                                 << "Premium 1 день · осталось 1";
        // 3.7 is cut to 3, not rounded to 4, and 3 takes the form "дня". The row has no "coins"
        // key, which reads the same as zero.
        QTest::newRow("few days, fraction cut")
            << QJsonObject{{"days", 3.7}, {"uses_left", 2}} << "Premium 3 дня · осталось 2";
        QTest::newRow("coins only") << QJsonObject{{"days", 0}, {"coins", 100}, {"uses_left", 10}}
                                    << "100 коинов · осталось 10";
        // With neither days nor coins the first part is empty, so the line begins with the
        // separator.
        QTest::newRow("nothing") << QJsonObject{{"days", 0}, {"uses_left", 5}} << " · осталось 5";
    }
    void subtitles() {
        QFETCH(QJsonObject, row);
        QFETCH(QString, expected);
        // Called on the class, without a tab: the text depends on nothing but the JSON row.
        QCOMPARE(PromoTab::subtitleOf(row), expected);
    }

    void termsMakeTheRequest_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("coins");
        QTest::addColumn<QString>("uses");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("sent"); // days/coins/uses/code
        QTest::newRow("defaults") << ""
                                  << "30"
                                  << "0"
                                  << "1" << true << "30/0/1/null";
        // Text that is not a number counts as 0 days. The request is still valid because the 100
        // coins give the code something to grant.
        QTest::newRow("days not a number, coins") << ""
                                                  << "много"
                                                  << "100"
                                                  << "1" << true << "0/100/1/null";
        // Spaces around the code and around the number are both dropped: "  SPRING " becomes
        // SPRING and " 7 " becomes 7.
        QTest::newRow("code trimmed") << "  SPRING "
                                      << " 7 "
                                      << "0"
                                      << "2" << true << "7/0/2/SPRING";
        // Read in base 10, "010" is 10; a reading that took the leading zero for octal would give
        // 8.
        QTest::newRow("leading zero is decimal") << ""
                                                 << "010"
                                                 << "0"
                                                 << "1" << true << "10/0/1/null";
        QTest::newRow("nothing granted") << ""
                                         << "0"
                                         << "0"
                                         << "1" << false << "";
        QTest::newRow("no use") << ""
                                << "30"
                                << "0"
                                << "0" << false << "";
        // The 50 coins would be enough for a valid code, so it is the negative days alone that
        // refuse this one.
        QTest::newRow("negative days") << ""
                                       << "-1"
                                       << "50"
                                       << "1" << false << "";
        QTest::newRow("negative coins") << ""
                                        << "30"
                                        << "-5"
                                        << "1" << false << "";
        QTest::newRow("negative uses") << ""
                                       << "30"
                                       << "0"
                                       << "-2" << false << "";
        // 99999999999 does not fit a 32-bit integer, whose largest value is 2147483647.
        QTest::newRow("days beyond a request") << ""
                                               << "99999999999"
                                               << "0"
                                               << "1" << false << "";
    }
    void termsMakeTheRequest() {
        QFETCH(QString, code);
        QFETCH(QString, days);
        QFETCH(QString, coins);
        QFETCH(QString, uses);
        QFETCH(bool, valid);
        QFETCH(QString, sent);
        const std::optional<PromoRequest> request = promoRequestOf({code, days, coins, uses});
        QCOMPARE(request.has_value(), valid);
        // A refused set of terms leaves nothing to compare, and reading the empty optional would
        // be undefined. The check above has already confirmed that the refusal was expected.
        if (!request) return;
        QCOMPARE(QStringLiteral("%1/%2/%3/%4")
                     .arg(request->days)
                     .arg(request->coins)
                     .arg(request->uses)
                     .arg(request->code.value_or("null")),
                 sent);
    }

    // The whole path with the dialog's own values: send, copy, announce, reload.
    void theUnchangedDialogCreatesAndCopies() {
        auto* tab = s.open<PromoTab>();
        QVERIFY(tab);
        QVERIFY(openPromoDialog(tab));
        QCOMPARE(promoField(tab, "promoFieldDays")->text(), QStringLiteral("30"));
        dialogAction(tab, "Создать")->trigger();
        QTRY_COMPARE(s.requests("POST", "/admin/promo"), 1);
        // The missing code is sent as an explicit null, not left out and not as an empty string.
        QCOMPARE(s.server->requestsTo("POST", "/admin/promo").first().jsonObject(),
                 (QJsonObject{{"days", 30}, {"uses", 1}, {"code", QJsonValue::Null}, {"coins", 0}}));
        // The dialog named no code, so the server made one up; the test takes it from the end of
        // the server's own records.
        const QString made = s.server->data().promos.last().value("code").toString();
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), made);
        QTRY_COMPARE(toastShown(tab), "Код " + made + " создан и скопирован");
        // The list is read again and shows the new code.
        QTRY_VERIFY(promoRowOf(tab, made));
        // One read when the tab opened and one after the code was made.
        QCOMPARE(s.requests("GET", "/admin/promo"), 2);
    }

    void wrongTermsAskAgainWithWhatWasTyped_data() {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("coins");
        QTest::addColumn<QString>("uses");
        QTest::newRow("nothing granted") << "0"
                                         << "0"
                                         << "1";
        QTest::newRow("no use") << "30"
                                << "0"
                                << "0";
        QTest::newRow("negative") << "30"
                                  << "-10"
                                  << "1";
    }
    void wrongTermsAskAgainWithWhatWasTyped() {
        QFETCH(QString, days);
        QFETCH(QString, coins);
        QFETCH(QString, uses);
        auto* tab = s.open<PromoTab>();
        QVERIFY(tab);
        QVERIFY(openPromoDialog(tab));
        promoField(tab, "promoFieldCode")->setText("SUMMER");
        promoField(tab, "promoFieldDays")->setText(days);
        promoField(tab, "promoFieldCoins")->setText(coins);
        promoField(tab, "promoFieldUses")->setText(uses);
        // A QPointer turns null when its widget is destroyed. Should the new dialog's field land
        // at the old one's address, a plain pointer would compare equal to it and the wait below
        // would never end.
        QPointer<AppTextField> first = promoField(tab, "promoFieldDays");
        dialogAction(tab, "Создать")->trigger();
        QTRY_COMPARE(toastShown(tab), QStringLiteral("Укажи дни Premium и/или коины, количество — больше 0"));
        // The dialog is opened anew after the refusal, so a field different from the first shows
        // that the second dialog is up and the texts below are read from it.
        QTRY_VERIFY(promoField(tab, "promoFieldDays") && promoField(tab, "promoFieldDays") != first);
        QCOMPARE(promoField(tab, "promoFieldCode")->text(), QStringLiteral("SUMMER"));
        QCOMPARE(promoField(tab, "promoFieldDays")->text(), days);
        QCOMPARE(promoField(tab, "promoFieldCoins")->text(), coins);
        QCOMPARE(promoField(tab, "promoFieldUses")->text(), uses);
        // The terms are checked before anything is sent, so the server hears nothing of a refused
        // set.
        QCOMPARE(s.requests("POST", "/admin/promo"), 0);
        dialogAction(tab, "Отмена")->trigger();
        QTRY_VERIFY(!promoField(tab, "promoFieldDays"));
        // Counted again after cancelling, since closing the second dialog must not send the kept
        // values either.
        QCOMPARE(s.requests("POST", "/admin/promo"), 0);
    }

    // A reply that does not name the code cannot be copied nor announced: a failure, and the list is read
    // again to show what the server holds.
    void aReplyWithoutItsCodeIsAFailure_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("no code") << QJsonObject{{"days", 30}, {"uses_left", 1}};
        // A number is not turned into the text "42"; the code has to arrive as a string.
        QTest::newRow("code a number") << QJsonObject{{"code", 42}};
        QTest::newRow("empty code") << QJsonObject{{"code", ""}};
    }
    void aReplyWithoutItsCodeIsAFailure() {
        QFETCH(QJsonObject, reply);
        auto* tab = s.open<PromoTab>();
        QVERIFY(tab);
        // init() left the clipboard empty, so a known text is put there to show that the failure
        // did not touch it.
        QGuiApplication::clipboard()->setText(QStringLiteral("прежнее"));
        s.server->addFault(answer("POST", "^/admin/promo$", reply, 200));
        QVERIFY(openPromoDialog(tab));
        dialogAction(tab, "Создать")->trigger();
        QTRY_COMPARE(toastShown(tab), QStringLiteral("Что-то пошло не так"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("прежнее"));
        // The server may have made the code even though its reply was unusable, hence the second
        // read.
        QTRY_COMPARE(s.requests("GET", "/admin/promo"), 2);
    }

    void aRefusedCodeShowsTheServersText() {
        auto* tab = s.open<PromoTab>();
        QVERIFY(tab);
        QVERIFY(openPromoDialog(tab));
        // WELCOME is already among the demo server's codes, so the server itself refuses it.
        promoField(tab, "promoFieldCode")->setText("WELCOME");
        dialogAction(tab, "Создать")->trigger();
        QTRY_COMPARE(toastShown(tab), QStringLiteral("Такой промокод уже есть"));
        // Still the one read from opening: a refused code changed nothing, unlike a reply that
        // came without its code.
        QCOMPARE(s.requests("GET", "/admin/promo"), 1);
    }

    void deletingEncodesTheCodeAsOneSegment() {
        auto* tab = s.open<PromoTab>();
        QVERIFY(tab);
        ListRow* row = promoRowOf(tab, "A/B");
        QVERIFY(row);
        // The trailing widget deletes; a tap on the row itself copies the code instead.
        tap(row->trailing());
        QTRY_VERIFY(topDialog(tab));
        QCOMPARE(topDialog(tab)->title(), QStringLiteral("Удалить код A/B?"));
        dialogAction(tab, "Удалить")->trigger();
        QTRY_VERIFY(!promoRowOf(tab, "A/B"));
        const QList<TestServer::Request> sent = s.server->requestsTo("DELETE", "/admin/promo/A/B");
        QCOMPARE(sent.size(), 1);
        // The log finds the request by its decoded path, which looks the same either way, so only
        // the raw path shows that the slash went out as %2F. Unencoded, "A/B" would be two path
        // segments.
        QCOMPARE(sent.first().rawPath, QStringLiteral("/admin/promo/A%2FB"));
        QVERIFY(promoRowOf(tab, "WELCOME"));
        // The row left without another read of the list, and the other code above stayed in place.
        QCOMPARE(s.requests("GET", "/admin/promo"), 1);
    }

    void tappingARowCopiesItsCode() {
        auto* tab = s.open<PromoTab>();
        QVERIFY(tab);
        tap(promoRowOf(tab, "WELCOME"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("WELCOME"));
        QCOMPARE(toastShown(tab), QStringLiteral("Скопировано"));
    }

    void noCodesShowTheEmptyViewAndTheButton() {
        // Emptied before the tab opens, because the first load is what has to find no codes.
        s.server->data().promos.clear();
        auto* tab = s.open<PromoTab>();
        QVERIFY(tab);
        QCOMPARE(emptyTitle(tab), QStringLiteral("Промокодов нет"));
        QCOMPARE(tab->findChild<EmptyState*>("adminEmpty")->subtitle(),
                 QStringLiteral("Создай код — его можно ввести в разделе Premium"));
        QVERIFY(tab->createButton()->isVisible());
        // The error view shows no floating button.
        s.server->addFault(refusal("GET", "^/admin/promo$", "Нет доступа", 403, 1));
        // load() is a coroutine and a test slot cannot await it, so it is started on its own and
        // its outcome is polled through view().
        fireAndForget([tab]() -> QCoro::Task<> { co_await tab->load(); });
        QTRY_COMPARE(tab->view(), AdminView::Error);
        QVERIFY(!tab->createButton()->isVisible());
    }

    void pictures() {
        auto* tab = s.open<PromoTab>();
        QVERIFY(tab);
        // Saves four pictures, from admin_promo_light_380 to admin_promo_dark_960, then puts the
        // window back to dark and 440 by 820, which is the state the dialog opens in.
        s.pictures("admin_promo");
        QVERIFY(openPromoDialog(tab));
        testsupport::stillFrame(tab);
        // The dialog stays open while the theme and the width change, so this set also shows how
        // it follows both.
        s.pictures("admin_promo_dialog");
    }
};

QUORVANE_TEST(PromoTabTest)
#include "promo_tab_test.moc"
