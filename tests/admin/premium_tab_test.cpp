/*
 * Drives the console's Premium tab inside a real window against the demo server and checks what an
 * administrator would see there. A test opens a TabSession, which starts the server, lets the test
 * plant prepared answers, and then pushes a page holding the tab. From there the tests tap widgets
 * found by object name and compare both the screen and the server's log of requests. Answers must
 * be planted before the load or search that is to meet them. The tests that run to their end close
 * the session with ss.end().
 */
#include "account_fixture.h"
#include "admin/admin_pages.h"
#include "admin/premium_tab.h"
#include "question_probe.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/lazy_list.h"

#include <QVBoxLayout>
#include <functional>

using namespace accounttest;

namespace {

// The id decides the widget names the tests look for: person(4) has id "p4", so its row is
// "subscriber-p4" in the list and "found-p4" among search results.
QJsonObject person(int i, bool premium = false, bool bot = false) {
    return QJsonObject{{"id", QStringLiteral("p%1").arg(i)},
                       {"display_name", QStringLiteral("Человек %1").arg(i)},
                       {"email", QStringLiteral("p%1@example.com").arg(i)},
                       {"is_premium", premium},
                       {"is_bot", bot}};
}

// One window with the tab in it. The tab pointer does not own the widget, which belongs to the
// page it was laid out on, so it must not be used once the session has ended.
struct TabSession {
    AdminSession ss;
    PremiumTab* tab = nullptr;

    // The tab on a page of the window, `before` run on the server first; once its first load has ended
    // unless `waitLoad` is off.
    bool open(QSize size = QSize(440, 860), const std::function<void(TestServer&)>& before = {},
              bool waitLoad = true) {
        if (!ss.begin(size)) return false;
        // The server is prepared before the tab exists, so even its very first request meets the
        // planted answers.
        if (before) before(*ss.server);
        auto* host = new Page;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        // The factory's result is narrowed to the concrete type because the tests need its own
        // accessors; a widget of another type gives null and open() reports failure.
        tab = qobject_cast<PremiumTab*>(makeAdminPremiumTab());
        if (!tab) return false;
        layout->addWidget(tab);
        ss.w.nav()->push(host);
        // Returning here leaves the first load under way, which the tests about placeholders and a
        // hidden tab depend on.
        if (!waitLoad) return true;
        // A failed load counts as finished too: the "failed" row of states() passes through here
        // with a 500.
        return testsupport::waitUntil([this] { return tab->loadsFinished() >= 1; }, 5000);
    }
    // The shown widget of that name (rows that left the list may linger hidden a moment).
    template <typename W = QWidget> W* find(const QString& name) const {
        for (W* w : tab->findChildren<W*>(name))
            if (w->isVisible()) return w;
        // Null covers both a widget that was never built and one that is merely hidden, so a check
        // such as !find(name) means "not in sight", not "does not exist".
        return nullptr;
    }
    // isVisible() also needs every parent to be visible, so this is false while the whole tab is
    // hidden.
    bool buttonShown() const { return tab->grantButton()->isVisible(); }
    // Takes the same way a person would, through the grant button and its name prompt, so the
    // button has to be showing. An answer for /admin/users must be planted before the call.
    bool search(const QString& text) {
        tap(tab->grantButton());
        return answerPrompt(tab, text, QStringLiteral("Найти"));
    }
    // Counts requests that reached the server, while loadsFinished() counts loads that ended in
    // the tab. Tests compare it with an earlier reading, so a reload shows as loads + 1.
    int premiumLoads() const { return int(ss.server->requestsTo("GET", "/admin/premium").size()); }
};

} // namespace

// The Premium tab: its list and states, a row's grant, and the grant by name.
class PremiumTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Nothing is planted here, so the rows come from the demo server's own data, where u3 and u5
    // are the two subscribers.
    void listsSubscribers() {
        TabSession t;
        QVERIFY(t.open());
        // Polled instead of checked once, since the end of the load need not mean that the rows
        // are already built.
        QTRY_VERIFY(t.find("subscriber-u3") && t.find("subscriber-u5"));
        QCOMPARE(t.find<SectionLabel>("premiumLabel")->text(), QStringLiteral("Активных подписок · 2"));
        auto* row = t.find("subscriber-u3");
        auto* badges = row->findChild<NameBadges*>();
        QVERIFY(badges->showsStar() || badges->showsEmojiStatus()); // the premium badge is always on
        QVERIFY(!badges->showsVerified()); // the administrator's mark is not shown here
        QVERIFY(row->findChild<TextLabel*>("personCaption")->text().startsWith("до "));
        QVERIFY(t.buttonShown());
        t.ss.end();
    }

    // What stands in place of the list, and whether the grant button shows.
    void states_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("button");
        QTest::newRow("empty") << 200 << QJsonValue(QJsonArray()) << "premiumEmpty" << true;
        QTest::newRow("failed") << 500 << QJsonValue(QJsonObject{{"detail", "Сбой"}}) << "adminErrorView"
                                << false;
    }
    void states() {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(QString, shown);
        QFETCH(bool, button);
        TabSession t;
        // Capturing the row's values by reference is fine because open() runs the callback before
        // it returns.
        QVERIFY(t.open(QSize(440, 860), [&](TestServer& server) {
            server.addFault(reply("GET", "^/admin/premium$", body, status, 1));
        }));
        QTRY_VERIFY(t.find(shown));
        QCOMPARE(t.buttonShown(), button);
        QVERIFY(!t.find("adminLoadingView"));
        if (shown == "premiumEmpty") {
            // The two rows part here: an empty list is an ordinary answer and keeps the grant
            // button, while a failure hides it and offers a retry.
            QCOMPARE(t.find<EmptyState>(shown)->title(), QStringLiteral("Пока ни у кого нет Premium"));
        } else {
            // The subtitle is the "detail" text of the server's reply, not a general message.
            QCOMPARE(t.find<EmptyState>("adminError")->subtitle(), QStringLiteral("Сбой"));
            // The retry gets the demo server's own list, so the planted 500 must be used up by the
            // first load; otherwise the label would never appear.
            t.find<DialogAction>("adminRetry")->trigger();
            QTRY_VERIFY(t.find("premiumLabel"));
            QVERIFY(t.buttonShown());
        }
        t.ss.end();
    }

    // The grant button is what a press at its place reaches, over the list and over the empty state, and
    // it opens the name search.
    void grantButtonTakesThePress_data() {
        QTest::addColumn<QJsonValue>("body");
        QTest::newRow("list") << QJsonValue(QJsonArray{person(1, true)});
        QTest::newRow("empty") << QJsonValue(QJsonArray());
    }
    void grantButtonTakesThePress() {
        QFETCH(QJsonValue, body);
        TabSession t;
        QVERIFY(t.open(QSize(440, 860), [&](TestServer& server) {
            server.addFault(reply("GET", "^/admin/premium$", body, 200, 1));
        }));
        QTRY_VERIFY(t.find(body.toArray().isEmpty() ? "premiumEmpty" : "premiumLabel"));
        PrimaryButton* button = t.tab->grantButton();
        QVERIFY(button->isVisible());
        QWidget* window = button->window();
        // childAt() expects window coordinates, so the button's centre is mapped from its own
        // system to the window's.
        const QPoint at = button->mapTo(window, button->rect().center());
        QWidget* hit = window->childAt(at);
        // childAt() gives the deepest visible widget at the point, which may be a child of the
        // button. Anything else means that something lies over the button, and the failure message
        // then names its class and object name.
        QVERIFY2(hit == button || button->isAncestorOf(hit),
                 qPrintable(hit ? QString::fromLatin1(hit->metaObject()->className()) + QStringLiteral(" ") +
                                      hit->objectName()
                                : QStringLiteral("nothing")));
        // The press goes to the widget found at that place rather than to the button directly, so
        // the test also proves that the press is passed on to it.
        tap(hit);
        // The first line of the question is its title; section() cuts off whatever follows the
        // first line break.
        QCOMPARE(askedQuestion(t.tab).section('\n', 0, 0), QStringLiteral("Кому выдать Premium?"));
        QVERIFY(promptField(t.tab));
        OverlayHost::of(t.tab)->dismissTopmost();
        t.ss.end();
    }

    void longListBuildsOnlyRowsNearTheView() {
        QJsonArray many;
        for (int i = 0; i < 3000; ++i)
            many.append(person(i, true));
        TabSession t;
        QVERIFY(t.open(QSize(440, 860), [&](TestServer& server) {
            server.addFault(reply("GET", "^/admin/premium$", many, 200, 1));
        }));
        QTRY_VERIFY(t.find("subscriber-p0"));
        QCOMPARE(t.tab->rows().size(), 3000);
        QCOMPARE(t.find<SectionLabel>("premiumLabel")->text(), QStringLiteral("Активных подписок · 3000"));
        // All 3000 people are held as data, yet widgets exist just for those near the view. The
        // bound of 60 leaves room for some rows beyond the visible ones.
        QVERIFY(t.tab->list()->builtCount() < 60);
        t.tab->list()->scrollToEnd(false);
        QTRY_VERIFY(t.find("subscriber-p2999"));
        // Checked again at the far end, because a list that kept what it built along the way could
        // pass the first check and still grow with scrolling.
        QVERIFY(t.tab->list()->builtCount() < 60);
        t.ss.end();
    }

    // The first answer reaches a tab the administrator has switched away from: it is kept, so coming back
    // shows the list instead of placeholders for ever.
    void answerWhileHiddenIsKept() {
        TabSession t;
        // The answer is held back and open() does not wait, so the load is still running when the
        // tab is hidden below.
        QVERIFY(t.open(
            QSize(440, 860),
            [](TestServer& server) { server.addFault(delay("GET", "^/admin/premium$", 300)); }, false));
        QTRY_VERIFY(t.tab->isVisible());
        t.tab->hide();
        // The load has to end while the tab is hidden; showing the tab earlier would test the
        // ordinary path instead.
        QTRY_COMPARE(t.tab->loadsFinished(), 1);
        t.tab->show();
        QTRY_VERIFY(t.find("premiumLabel"));
        QVERIFY(!t.find("adminLoadingView"));
        t.ss.end();
    }

    void placeholdersOnlyBeforeTheFirstAnswer() {
        TabSession t;
        QVERIFY(t.open(
            QSize(440, 860),
            [](TestServer& server) { server.addFault(delay("GET", "^/admin/premium$", 200)); }, false));
        QVERIFY(t.tab->loading());
        QVERIFY(t.find("adminLoadingView"));
        QVERIFY(!t.buttonShown());
        QTRY_VERIFY(t.find("premiumLabel"));
        // A reload with the list already on screen. The checks right after it run while it may
        // still be under way, and the old list has to stay in place without placeholders.
        auto reload = startPlain(t.tab->_load());
        QVERIFY(!t.find("adminLoadingView"));
        QVERIFY(t.find("premiumLabel"));
        // The reload is waited for before the session closes, so it does not outlive the tab it
        // works on.
        QTRY_VERIFY(*reload);
        t.ss.end();
    }

    void revokingFromARowReloadsTheList() {
        TabSession t;
        QVERIFY(t.open());
        const int loads = t.premiumLoads();
        QTRY_VERIFY(t.find("subscriber-u3"));
        tap(t.find("subscriber-u3"));
        // value(0) gives an empty string when there are no titles, so a missing sheet fails the
        // check instead of reading past the end of the list.
        QVERIFY(sheetTitles(t.tab, "premiumSheet").value(0).startsWith("Продлить"));
        tap(sheetRow(t.tab, "premiumSheet", "premium-revoke"));
        QVERIFY(askedQuestion(t.tab).contains("Вера останется без Premium"));
        // Waiting for the network to settle gives a wrongly sent request time to arrive before the
        // count is compared.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(t.premiumLoads(), loads); // the first tap only asks
        QVERIFY(answerQuestion(t.tab, "Снять"));
        QTRY_COMPARE(t.premiumLoads(), loads + 1);
        QTRY_VERIFY(!t.find("subscriber-u3"));
        // The request count above rises before its answer is drawn, so the row and the label are
        // polled separately. Two subscribers less u3 leaves 1.
        QTRY_COMPARE(t.find<SectionLabel>("premiumLabel")->text(), QStringLiteral("Активных подписок · 1"));
        t.ss.end();
    }

    // One person among bots goes straight to the premium sheet, worded by that person's premium.
    void onePersonAndABotOpensTheSheet_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QString>("first");
        QTest::newRow("without premium") << false << "Выдать на 7 дней";
        QTest::newRow("with premium") << true << "Продлить на 7 дней";
    }
    void onePersonAndABotOpensTheSheet() {
        QFETCH(bool, premium);
        QFETCH(QString, first);
        QJsonObject found = person(2, premium);
        found["id"] = "u2"; // a real account, so the grant goes through
        TabSession t;
        QVERIFY(t.open());
        // The bot is dropped from the matches, which leaves one candidate, so there is nothing to
        // choose between and the list of found people is skipped.
        t.ss.server->addFault(reply("GET", "^/admin/users$", QJsonArray{person(1, false, true), found}));
        QVERIFY(t.search("человек"));
        QVERIFY(sheetRow(t.tab, "premiumSheet", "premium-7"));
        QVERIFY(!overlayNamed(t.tab, "foundPeopleSheet"));
        QCOMPARE(sheetTitles(t.tab, "premiumSheet").first(), first);
        // The entry for taking Premium away must be there exactly when the person has it;
        // comparing with the flag covers both rows.
        QCOMPARE(sheetTitles(t.tab, "premiumSheet").contains("Снять Premium"), premium);
        QCOMPARE(t.ss.server->requestsTo("GET", "/admin/users").first().query.queryItemValue("q"),
                 QStringLiteral("человек"));
        const int loads = t.premiumLoads();
        tap(sheetRow(t.tab, "premiumSheet", "premium-30"));
        QTRY_COMPARE(t.ss.server->requestsTo("POST", "/admin/users/u2/premium").size(), 1);
        // A grant has to be followed by a fresh read of the subscribers, as it may add a row or
        // move an end date.
        QTRY_COMPARE(t.premiumLoads(), loads + 1);
        t.ss.end();
    }

    // With 31 matches the sheet stops at 30: p30 is the last one shown and p31 is left out.
    void manyMatchesListThirty() {
        TabSession t;
        QVERIFY(t.open());
        QJsonArray found;
        for (int i = 1; i <= 31; ++i)
            found.append(person(i));
        t.ss.server->addFault(reply("GET", "^/admin/users$", found));
        QVERIFY(t.search("человек"));
        QVERIFY(sheetRow(t.tab, "foundPeopleSheet", "found-p30"));
        QWidget* sheet = overlayNamed(t.tab, "foundPeopleSheet");
        QVERIFY(!sheet->findChild<QWidget*>("found-p31"));
        int rows = 0;
        // Adds 1 for a matching name and 0 otherwise. Counting by prefix also catches a surplus
        // row under an unexpected number.
        for (QWidget* w : sheet->findChildren<QWidget*>())
            rows += w->objectName().startsWith("found-p");
        QCOMPARE(rows, 30);
        tap(sheet->findChild<QWidget*>("found-p4"));
        QVERIFY(sheetRow(t.tab, "premiumSheet", "premium-7"));
        // person(4) has no Premium, so the wording is "Выдать" and not "Продлить".
        QCOMPARE(sheetTitles(t.tab, "premiumSheet").first(), QStringLiteral("Выдать на 7 дней"));
        OverlayHost::of(t.tab)->dismissTopmost();
        t.ss.end();
    }

    // A search that finds nobody to grant to, or fails: the bar says so and nothing opens.
    void searchWithoutAPerson_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing") << 200 << QJsonValue(QJsonArray()) << "Никого не нашли";
        QTest::newRow("only bots") << 200 << QJsonValue(QJsonArray{person(1, false, true)})
                                   << "Никого не нашли";
        QTest::newRow("failed") << 502 << QJsonValue(QJsonObject{{"detail", "Поиск недоступен"}})
                                << "Поиск недоступен";
    }
    void searchWithoutAPerson() {
        QFETCH(int, status);
        QFETCH(QJsonValue, body);
        QFETCH(QString, message);
        TabSession t;
        QVERIFY(t.open());
        t.ss.server->addFault(reply("GET", "^/admin/users$", body, status));
        // The log is set up before the search so that it is already there when the message
        // appears.
        ToastLog toasts(t.tab);
        QVERIFY(t.search("нет такого"));
        // Comparing the whole list also rules out a second message beside the expected one.
        QTRY_COMPARE(toasts.texts(), QStringList{message});
        QVERIFY(noOverlay(t.tab));
        t.ss.end();
    }

    void pictures() {
        for (const bool light : {false, true}) {
            const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
            for (const QSize size : {QSize(400, 820), QSize(1000, 760)}) {
                const QString width = size.width() < 600 ? QStringLiteral("narrow") : QStringLiteral("wide");
                // A fresh session for each of the four pictures, so no size or theme carries over
                // from the one before. The first is named admin_premium_tab_narrow_dark.
                TabSession t;
                QVERIFY(t.open(size));
                t.ss.w.setLight(light);
                testsupport::stillFrame(t.ss.w.window.get());
                // save() gives back an empty value when nothing was written, and that fails the
                // test.
                QVERIFY(!t.ss.w.save(QStringLiteral("admin_premium_tab_%1_%2").arg(width, theme)).isEmpty());
                t.ss.end();
            }
        }
    }
};

QUORVANE_TEST(PremiumTabTest)

#include "premium_tab_test.moc"
