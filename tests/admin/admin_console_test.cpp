// The console's shell: the tabs and their order, tabs kept while switching, the failed first load, a
// load that ends after the console closed, and who may reach the console at all.
#include "admin/stats_tab.h"
#include "admin_fixture.h"
#include "settings/settings_screen.h"
#include "shell/home_shell.h"
#include "test_support.h"

#include <functional>

using namespace admintest;

namespace {

using AdminCall = std::function<QCoro::Task<>()>;

// Fits calls with different result types into one AdminCall: the result is awaited and dropped,
// while an exception still reaches whoever awaits the task. Building a row sends nothing, because
// `make` runs only when the returned function is called. That function is a coroutine reading
// `make` from its own closure, so the AdminCall has to outlive the task; refusalOf ensures this by
// waiting before it returns.
template <typename T> AdminCall call(std::function<QCoro::Task<T>()> make) {
    return [make]() -> QCoro::Task<> { co_await make(); };
}

// The status the call was refused with and its text; 0 when it went through.
std::pair<int, QString> refusalOf(const AdminCall& run) {
    // Only ApiException becomes a pair. Any other exception leaves this function, so a failure of
    // another kind is not mistaken for a refusal by the server.
    try {
        testsupport::await(run());
    } catch (const ApiException& failure) {
        return {failure.statusCode, failure.message};
    }
    return {0, QString()};
}

// What the administrative calls could change.
QByteArray snapshot(TestServer& server) {
    // Users are copied whole, so a change to any of their fields makes two snapshots differ, and
    // bans are listed by id. Gifts, chats and stories enter as counts, which show an added or
    // removed one. QJsonObject sorts its keys, so the order in which users are walked has no
    // effect on the bytes compared.
    const DemoData& data = server.data();
    QJsonObject all;
    QJsonObject users;
    for (auto it = data.users.begin(); it != data.users.end(); ++it)
        users.insert(it.key(), *it);
    all.insert("users", users);
    QJsonArray banned;
    for (const QString& id : data.banned)
        banned.append(id);
    all.insert("banned", banned);
    all.insert("gifts", int(data.ownedGifts.size()));
    all.insert("chats", int(data.chats.size()));
    all.insert("stories", int(data.stories.size()));
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

} // namespace

// Each test makes its own ConsoleSession, and with it a fresh server, sign-in and window, so
// request counts start at zero and edits to the server's data do not reach the next test.
class AdminConsoleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensOnOverviewWithTwelveTabs() {
        ConsoleSession s;
        AdminScreen* console = s.open();
        QVERIFY(console);
        QCOMPARE(console->tabBar()->labels(),
                 QStringList({"Обзор", "Люди", "Premium", "Чаты", "Поддержка", "Жалобы", "Промокоды",
                              "Экономика", "Подарки", "Магазин", "Обновления", "Истории"}));
        QCOMPARE(console->currentIndex(), 0);
        // The pager has a place for all twelve tabs from the start, while tab(i) stays null until
        // a tab is shown. Code that walks the tabs has to expect null.
        QCOMPARE(console->pager()->count(), 12);
        QVERIFY(console->tab(0));
        // Only what was shown is built: nothing asked the server yet.
        for (int i = 1; i < 12; ++i)
            QVERIFY(!console->tab(i));
        QCOMPARE(s.gets("/admin/users"), 0);
        // A tap on a label moves there.
        AdminTabBar* bar = console->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->labelRect(1).center().toPoint());
        QCOMPARE(console->currentIndex(), 1);
        // The cast checks two things at once: that the tap built the tab at index 1, and that it
        // is the People tab and not just some widget.
        QVERIFY(qobject_cast<AdminUsersTab*>(console->tab(1)));
    }

    void switchingAwayAndBackKeepsTheTab() {
        ConsoleSession s;
        // 300 people make the list far taller than the window. The test waits for more than 2000
        // of scroll range before it sets 1500, so the offset lies well inside the range and the
        // later comparison is exact.
        s.server->data().addManyPeople(300);
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        QTRY_VERIFY(people->list()->maxOffset() > 2000);
        people->list()->setOffset(1500);
        people->searchField()->setText("участник");
        s.console->selectTab(7); // Экономика
        // Waits until the pager has really arrived at the other tab. Going back before that would
        // not show that a tab survives being left.
        QTRY_COMPARE(s.console->pager()->currentIndex(), 7);
        s.console->selectTab(AdminScreen::kPeopleTab);
        QTRY_COMPARE(s.console->pager()->currentIndex(), 1);
        // The same pointer means the tab was kept and not rebuilt, and the single GET means coming
        // back did not load it again. The offset and the search text then show that its state was
        // left alone as well.
        QCOMPARE(s.console->tab(1), people);
        QCOMPARE(s.gets("/admin/users"), 1);
        QCOMPARE(people->list()->offset(), 1500);
        QCOMPARE(people->searchField()->text(), QString("участник"));
    }

    void aFailedFirstLoadShowsTheReasonAndRetries() {
        ConsoleSession s;
        // This refusal has to be used up by the first load, since the retry further down expects
        // real rows from the same path.
        s.server->addFault(refusal("GET", "^/admin/users$", "Сервер на обслуживании", 503, 1));
        QVERIFY(s.open());
        // loadedPeople waits for the load to end, however it ends, so it returns the tab after a
        // failure too; the view then tells which way it went.
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        QCOMPARE(people->view(), AdminView::Error);
        auto* state = people->findChild<EmptyState*>("adminError");
        QVERIFY(state);
        QCOMPARE(state->title(), QString("Не удалось загрузить"));
        // The title is the console's own wording, and the subtitle is the message the server sent
        // with the 503, passed on unchanged.
        QCOMPARE(state->subtitle(), QString("Сервер на обслуживании"));
        s.w.setLight(true);
        s.w.save("admin_error_narrow");
        s.w.setLight(false);
        s.w.save("admin_error_narrow_dark");
        s.w.resize(1100, 760);
        s.w.save("admin_error_wide_dark");
        s.w.setLight(true);
        s.w.save("admin_error_wide");
        // The retry shows the placeholder rows (nothing was loaded yet), then the rows.
        s.server->addFault(delay("GET", "^/admin/users$", 150));
        people->findChild<DialogAction*>("adminRetry")->trigger();
        // A plain QCOMPARE, not a QTRY one: the placeholder has to be up by the time trigger
        // returns. The 150 ms delay keeps the answer from replacing it first.
        QCOMPARE(people->view(), AdminView::Loading);
        QTRY_COMPARE(people->view(), AdminView::Content);
        // A load that succeeds must also clear the text left by the failed one, or the old reason
        // would outlive the error view.
        QVERIFY(!people->errorText());
        QVERIFY(people->rows().size() >= 5);
    }

    void closingDuringALoadAppliesNothing() {
        ConsoleSession s;
        s.server->addFault(delay("GET", "^/admin/users$", 200));
        QVERIFY(s.open());
        // people() is used here because loadedPeople() would wait the delayed load out. The
        // QPointer turns null when the tab is destroyed, which makes the check after closing
        // possible without touching a dead widget.
        QPointer<AdminUsersTab> people = s.people();
        QVERIFY(people);
        QVERIFY(people->loading());
        const ToastLog toasts(s.w.app);
        s.w.nav()->pop();
        QTRY_VERIFY(!s.console);
        QVERIFY(!people);
        // The request has to have reached the server; otherwise there would be no late answer, and
        // the quiet network below would prove nothing.
        QTRY_COMPARE(s.server->requestsTo("GET", "/admin/users").size(), 1);
        QVERIFY(testsupport::networkQuiet()); // the delayed answer arrives and finds nothing to apply
        QCOMPARE(s.w.nav()->depth(), 1);
    }

    // Bans, grants and deletions made elsewhere show on the overview after F5.
    void f5ReloadsTheShownTab_data() {
        QTest::addColumn<QString>("label");
        // The word is matched in the test body to an edit of the server's data. A word with no
        // match there would change nothing, and the row would fail because it expects the counter
        // to move by one.
        QTest::addColumn<QString>("change");
        QTest::newRow("a ban") << "Забанены"
                               << "ban";
        QTest::newRow("a Premium grant") << "Premium"
                                         << "premium";
        QTest::newRow("a story deletion") << "Историй"
                                          << "story";
    }
    void f5ReloadsTheShownTab() {
        QFETCH(QString, label);
        QFETCH(QString, change);
        ConsoleSession s;
        QVERIFY(s.open());
        auto* stats = qobject_cast<StatsTab*>(s.console->tab(AdminScreen::kOverviewTab));
        QVERIFY(stats);
        QTRY_COMPARE(stats->loadsFinished(), 1);
        AdminCounterCard* card = nullptr;
        for (AdminCounterCard* each : stats->cards())
            if (each->label() == label) card = each;
        // The card must exist and already hold a figure: value() can be empty, and the next line
        // reads through it.
        QVERIFY(card && card->value());
        const int before = card->value()->toInt();
        DemoData& data = s.server->data();
        // The edits go straight into the server's data, past the client, as if made elsewhere.
        // They count only if u2 is not yet banned, u4 has no Premium yet and at least one story
        // exists.
        if (change == "ban") data.banned.insert("u2");
        if (change == "premium") data.users["u4"]["is_premium"] = true;
        if (change == "story") data.stories.removeFirst();
        // Nothing may move before F5; otherwise the change seen later could not be credited to the
        // reload.
        QCOMPARE(card->value()->toInt(), before);
        QTest::keyClick(s.console, Qt::Key_F5);
        QTRY_COMPARE(stats->loadsFinished(), 2);
        // A ban or a grant adds one and a deleted story takes one away: a card at 4 must read 5
        // after the ban row, or 3 after the story row.
        QCOMPARE(card->value()->toInt(), before + (change == "story" ? -1 : 1));
    }

    // A bar wider than the window shows where its labels go on, and its caret takes them there.
    void theTabBarShowsThatItScrolls() {
        ConsoleSession s;
        QVERIFY(s.open(QSize(420, 820)));
        AdminTabBar* bar = s.console->tabBar();
        // Guards the rest of the test: at 420 wide the labels must overflow, or there would be
        // neither a cue nor a caret to press.
        QVERIFY(bar->maxScrollOffset() > 0);
        QVERIFY(bar->showsMore(true));
        // At offset 0 there is more towards the far end (true) and nothing before the start
        // (false), which fixes what the argument means.
        QVERIFY(!bar->showsMore(false));
        // Six pixels in from the right edge, at mid height, falls on the caret. The click at x = 6
        // further down does the same for the left one.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 6, bar->height() / 2));
        QVERIFY(bar->scrollOffset() > 0);
        QCOMPARE(s.console->currentIndex(), 0); // the caret scrolls; it chooses no tab
        QVERIFY(bar->showsMore(false));
        // Choosing the last tab must bring its label into view, which puts the bar at its greatest
        // offset and switches off the cue at the far end.
        s.console->selectTab(AdminScreen::kStoriesTab);
        QCOMPARE(bar->scrollOffset(), bar->maxScrollOffset());
        QVERIFY(!bar->showsMore(true));
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(6, bar->height() / 2));
        QVERIFY(bar->scrollOffset() < bar->maxScrollOffset());
        // Wide enough for every label: no cue at either end.
        s.w.resize(1400, 820);
        QTRY_COMPARE(bar->maxScrollOffset(), 0.0);
        QVERIFY(!bar->showsMore(true) && !bar->showsMore(false));
    }

    void pictures() {
        ConsoleSession s;
        QVERIFY(s.open(QSize(420, 820)));
        s.console->tabBar()->setCurrentIndex(11);
        s.w.setLight(true);
        s.w.save("admin_tab_bar_narrow");
        s.w.setLight(false);
        s.w.save("admin_tab_bar_narrow_dark");
        // Confirms that the pictures show a bar scrolled to a late label; at offset 0 they would
        // show only its beginning.
        QVERIFY(s.console->tabBar()->scrollOffset() > 0);
    }
};

// Access is tested at three depths: the calls themselves against the server, the tile on a
// settings screen standing alone, and the console opened from that tile inside the whole shell,
// narrow and wide.
class AdminAccessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyConsoleCallIsRefusedToOthers_data() {
        // A new administrative call needs a row here, since the test knows only the calls listed.
        // The lambdas run later, once the test has set up its own server, so no row depends on the
        // state at the time the table is built.
        QTest::addColumn<AdminCall>("run");
        QTest::newRow("stats") << call<QJsonObject>([] { return Api::adminStats(); });
        QTest::newRow("mail check") << call<QJsonObject>([] { return Api::adminMailCheck(); });
        QTest::newRow("broadcast") << call<qint64>([] { return Api::adminBroadcast("Привет", "all"); });
        QTest::newRow("users") << call<QJsonArray>([] { return Api::adminUsers(""); });
        QTest::newRow("user detail") << call<QJsonObject>([] { return Api::adminUserDetail("u2"); });
        QTest::newRow("premium") << call<QJsonObject>([] { return Api::adminSetPremium("u2", 30); });
        QTest::newRow("coins") << call<QJsonObject>([] { return Api::adminGiveCoins("u2", 100); });
        QTest::newRow("coin history") << call<QJsonArray>([] { return Api::adminUserCoins("u2"); });
        QTest::newRow("ban") << call<void>([] { return Api::adminSetBan("u2", true); });
        QTest::newRow("unban") << call<void>([] { return Api::adminSetBan("u2", false); });
        QTest::newRow("delete user") << call<void>([] { return Api::adminDeleteUser("u2"); });
        QTest::newRow("message") << call<void>([] { return Api::adminMessageUser("u2", "Привет"); });
        QTest::newRow("verify") << call<QJsonObject>([] { return Api::adminVerify("u2", true); });
        QTest::newRow("gift") << call<QJsonObject>([] { return Api::adminGift("u2", "rose", ""); });
        QTest::newRow("sessions") << call<qint64>([] { return Api::adminLogoutUser("u2"); });
        QTest::newRow("premium list") << call<QJsonArray>([] { return Api::adminPremiumUsers(); });
        QTest::newRow("chats") << call<QJsonArray>([] { return Api::adminChats(""); });
        QTest::newRow("delete chat") << call<void>([] { return Api::adminDeleteChat("c1"); });
        QTest::newRow("verify chat") << call<QJsonObject>([] { return Api::adminVerifyChat("c1", true); });
        QTest::newRow("support") << call<QJsonArray>([] { return Api::adminSupport(); });
        QTest::newRow("support chat") << call<QJsonArray>([] { return Api::adminSupportMessages("c1"); });
        QTest::newRow("support reply") << call<void>([] { return Api::adminSupportReply("c1", "Ответ"); });
        QTest::newRow("reports") << call<QJsonArray>([] { return Api::adminReports(); });
        QTest::newRow("promos") << call<QJsonArray>([] { return Api::adminPromos(); });
        QTest::newRow("create promo")
            << call<QJsonObject>([] { return Api::adminCreatePromo(7, 1, std::nullopt, 0); });
        QTest::newRow("delete promo") << call<void>([] { return Api::adminDeletePromo("WELCOME"); });
        QTest::newRow("economy") << call<QJsonObject>([] { return Api::adminEconomy(); });
        QTest::newRow("stories") << call<QJsonArray>([] { return Api::adminStories(); });
        QTest::newRow("delete story") << call<void>([] { return Api::adminDeleteStory("s1"); });
        QTest::newRow("gift catalogue") << call<QJsonArray>([] { return Api::adminGifts(); });
        QTest::newRow("save gift") << call<QJsonObject>([] {
            const QJsonObject gift{{"id", "star"}, {"title", "Звезда"}, {"price", 30}};
            return Api::adminSaveGift(gift);
        });
        // The other form of adminSaveGift: the id goes in the second argument and not in the
        // object, so both ways of saving are checked for refusal.
        QTest::newRow("replace gift") << call<QJsonObject>([] {
            return Api::adminSaveGift(QJsonObject{{"title", "Роза"}, {"price", 12}}, QStringLiteral("rose"));
        });
        QTest::newRow("delete gift") << call<QJsonObject>([] { return Api::adminDeleteGift("rose"); });
        QTest::newRow("gift image") << call<QJsonObject>(
            [] { return Api::adminGiftImage({.src = "https://img.example.org/g.png"}); });
        QTest::newRow("release") << call<QJsonObject>([] { return Api::adminRelease(); });
        QTest::newRow("publish release") << call<QJsonObject>([] {
            Api::Release release;
            release.version = "2.0.0";
            release.build = 40;
            return Api::adminPublishRelease(release);
        });
        QTest::newRow("shop items") << call<QJsonArray>([] { return Api::adminShopItems(); });
        QTest::newRow("save shop item") << call<QJsonObject>([] {
            const QJsonObject item{{"id", "i9"}, {"kind", "frame"}, {"title", "Рамка"}, {"price", 10}};
            return Api::adminSaveShopItem(item);
        });
        QTest::newRow("delete shop item") << call<QJsonObject>([] { return Api::adminDeleteShopItem("i1"); });
        QTest::newRow("collections") << call<QJsonArray>([] { return Api::adminShopCollections(); });
        QTest::newRow("save collection") << call<QJsonObject>([] {
            const QJsonObject collection{{"id", "spring"}, {"title", "Весна"}};
            return Api::adminSaveCollection(collection);
        });
        QTest::newRow("delete collection")
            << call<QJsonObject>([] { return Api::adminDeleteCollection("spring"); });
        // Any existing file: a refused upload sends none of it.
        QTest::newRow("shop media") << call<QJsonObject>([] {
            // The test's own executable serves as the file because it certainly exists while the
            // test runs. The name beside it is a free choice and does not describe the contents.
            return Api::adminShopMedia(
                {QCoreApplication::applicationFilePath(), QStringLiteral("a.png"), {}});
        });
        QTest::newRow("shop import") << call<QJsonObject>([] {
            return Api::adminShopImport(
                {QCoreApplication::applicationFilePath(), QStringLiteral("pack.zip"), {}});
        });
    }
    void everyConsoleCallIsRefusedToOthers() {
        QFETCH(AdminCall, run);
        freshAppState(false);
        std::unique_ptr<TestServer> server = testsupport::freshInstall();
        // Taken before either attempt and compared after both, so a change made by the signed-out
        // call or by alice's would show.
        const QByteArray before = snapshot(*server);
        // Nobody is signed in yet, so the refusal is 401. The same call is then repeated as alice,
        // who is known to the server but lacks the right, and must get 403 with the server's text.
        // Each use of `run` starts a new request.
        QCOMPARE(refusalOf(run).first, 401);
        testsupport::signIn("alice");
        QCOMPARE(refusalOf(run), std::make_pair(403, QString("Недостаточно прав")));
        QCOMPARE(snapshot(*server), before);
        Api::resetForTests();
    }

    void theTileShowsOnlyForTheBooleanTrue_data() {
        QTest::addColumn<QJsonValue>("flag");
        QTest::addColumn<bool>("shown");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("the text true") << QJsonValue("true") << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void theTileShowsOnlyForTheBooleanTrue() {
        QFETCH(QJsonValue, flag);
        QFETCH(bool, shown);
        freshAppState(false);
        QWidget host;
        host.resize(420, 1100);
        auto* hub = new SettingsScreen(&host);
        hub->setGeometry(host.rect());
        host.show();
        QJsonObject me{{"id", "u_test"}, {"username", "alice"}, {"is_admin", true}};
        appState().applyServerUser(me);
        if (flag.isUndefined())
            me.remove("is_admin");
        else
            me.insert("is_admin", flag);
        // The user is first applied without the flag, so the tile has to follow the last update
        // and cannot stay visible from the earlier boolean true.
        appState().applyServerUser(QJsonObject{{"id", "u_test"}, {"username", "alice"}});
        appState().applyServerUser(me);
        // isVisibleTo(hub) looks at hiding only up to the hub, so the answer does not depend on
        // whether the host window is really on screen.
        QCOMPARE(hub->adminCard()->isVisibleTo(hub), shown);
    }

    void theTileOpensTheConsole_data() {
        QTest::addColumn<bool>("wide");
        QTest::newRow("narrow: a page") << false;
        QTest::newRow("wide: the detail pane") << true;
    }
    void theTileOpensTheConsole() {
        QFETCH(bool, wide);
        ConsoleSession s;
        HomeShell* shell = openHub(s, wide);
        QVERIFY(shell);
        auto* hub = qobject_cast<SettingsScreen*>(shell->tabPage(2));
        QTRY_VERIFY(hub->adminCard()->isVisibleTo(hub));
        SettingsTile* tile = hub->tile("admin");
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        // The wide layout opens the console in the detail pane, which has its own navigator; the
        // narrow one pushes it on the window's. Looking in the other navigator would not find it.
        Navigator* nav = wide ? shell->paneNavigator() : s.w.nav();
        QTRY_VERIFY(qobject_cast<AdminScreen*>(nav->top()));
        auto* console = qobject_cast<AdminScreen*>(nav->top());
        QCOMPARE(console->currentIndex(), 0);
        console->selectTab(AdminScreen::kPeopleTab);
        auto* people = qobject_cast<AdminUsersTab*>(console->tab(AdminScreen::kPeopleTab));
        QTRY_COMPARE(people->view(), AdminView::Content);
        const QString name = wide ? "admin_console_wide" : "admin_console_narrow";
        s.w.setLight(true);
        s.w.save(name);
        s.w.setLight(false);
        s.w.save(name + "_dark");
    }

    void losingAccessClosesTheConsole_data() {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("how");
        // Two layouts times three ways of losing access give six rows, each named after its layout
        // and its cause.
        for (const bool wide : {false, true}) {
            const QString layout = wide ? "wide: " : "narrow: ";
            QTest::newRow(qPrintable(layout + "the flag lost on a refresh")) << wide << "flag";
            QTest::newRow(qPrintable(layout + "switched to another account")) << wide << "switch";
            QTest::newRow(qPrintable(layout + "signed out")) << wide << "logout";
        }
    }
    void losingAccessClosesTheConsole() {
        QFETCH(bool, wide);
        QFETCH(QString, how);
        ConsoleSession s;
        HomeShell* shell = openHub(s, wide);
        QVERIFY(shell);
        auto* hub = qobject_cast<SettingsScreen*>(shell->tabPage(2));
        QTRY_VERIFY(hub->adminCard()->isVisibleTo(hub));
        SettingsTile* tile = hub->tile("admin");
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        Navigator* nav = wide ? shell->paneNavigator() : s.w.nav();
        QTRY_VERIFY(qobject_cast<AdminScreen*>(nav->top()));
        QPointer<AdminScreen> console = qobject_cast<AdminScreen*>(nav->top());
        console->selectTab(AdminScreen::kPeopleTab);
        QPointer<QWidget> people = console->tab(AdminScreen::kPeopleTab);
        QVERIFY(people);
        // A refresh that keeps the flag changes nothing.
        appState().applyServerUser(QJsonObject{{"id", "u5"}, {"username", "admin"}, {"is_admin", true}});
        // An update that repeats the boolean true must leave the console open; without this check,
        // a console that closed on every user update would pass the rest.
        QVERIFY(console && !console->isClosed());
        if (how == "flag") {
            // The flag comes back as the text "true", which does not count as the boolean, so this
            // must close the console just as a missing flag would.
            appState().applyServerUser(
                QJsonObject{{"id", "u5"}, {"username", "admin"}, {"is_admin", "true"}});
        } else if (how == "switch") {
            testsupport::signIn("alice");
        } else {
            testsupport::await(appState().logout());
        }
        QTRY_VERIFY(!people);
        // Either outcome is accepted: the console is already destroyed, or it still exists but is
        // no longer among the navigator's pages. The null test comes first because QPointer may
        // have been cleared.
        QTRY_VERIFY(!console || !nav->pages().contains(console.data()));
    }

private:
    // Returns null on failure because QVERIFY is meant for void test functions; callers check the
    // result themselves. Index 2 is the settings page, the same number the tests pass to tabPage.
    HomeShell* openHub(ConsoleSession& s, bool wide) {
        auto* shell = new HomeShell;
        if (!s.w.open(shell, wide ? QSize(1400, 860) : QSize(420, 860))) return nullptr;
        // In the wide layout the detail pane may become ready after the window opens, so the tap
        // on the rail waits for it, up to 3 seconds.
        if (wide && !testsupport::waitUntil([] { return DesktopPane::ready(); }, 3000)) return nullptr;
        if (wide)
            shell->onRailTap(2);
        else
            shell->onBarTap(2);
        return shell;
    }
};

QUORVANE_TEST(AdminConsoleTest)
QUORVANE_TEST(AdminAccessTest)

#include "admin_console_test.moc"
