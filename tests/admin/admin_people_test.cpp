// The People tab: the search text sent, what a row shows, the sheet's entries per account, the actions
// and how their answers reach the row even after a reload, and a list of ten thousand people.
#include "admin_fixture.h"
#include "ui/avatar.h"
#include "ui/pull_to_refresh.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace admintest;

namespace {

// Types the text into the search field and submits it with Enter.
void search(AdminUsersTab* tab, const QString& text) {
    // Setting the text sends nothing by itself; the Return key goes to the inner QLineEdit, and
    // that is what submits the search.
    tab->searchField()->setText(text);
    QLineEdit* line = tab->searchField()->lineEdit();
    QTest::keyClick(line, Qt::Key_Return);
}

QString lastQuery(TestServer& server) {
    const QList<TestServer::Request> asked = server.requestsTo("GET", "/admin/users");
    return asked.isEmpty() ? QStringLiteral("<none>") : asked.last().query.queryItemValue("q");
}

// Taps the account's row and waits for the sheet, so callers can look up its entries straight
// away. The row must be in the list as currently loaded, which after a search means it has to
// match that search.
void openSheet(AdminUsersTab* tab, const QString& id) {
    QWidget* line = lineOf(tab, id);
    QVERIFY2(line, qPrintable(id));
    tap(line);
    QTRY_VERIFY(overlayNamed(tab, "adminUserSheet"));
}

} // namespace

// Each test builds its own ConsoleSession, so server data, faults and request counts never carry
// over. Data changed before open() is already part of the first load. That load is itself one GET
// of /admin/users, so the counts in these tests start at 1 and the first search or reload makes 2.
class AdminPeopleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the typed text, the q the server must receive and the way of submitting. "
    // alice  " has to arrive as "alice", and the arrow button must trim just as Enter does.
    void theSearchSendsTheTrimmedText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("spaces around") << "  alice  "
                                       << "alice" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
        QTest::newRow("by the arrow button") << " вера"
                                             << "вера" << true;
    }
    void theSearchSendsTheTrimmedText() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(bool, byButton);
        ConsoleSession s;
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        // The first load already asks with an empty q, so the "empty" row can't be told from it by
        // text alone; the request count has to show that a second request went out.
        QCOMPARE(lastQuery(*s.server), QString(""));
        // The text is put in here for both ways of submitting, since the button path never goes
        // through search() and depends on it.
        people->searchField()->setText(typed);
        QCOMPARE(s.gets("/admin/users"), 1); // typing alone does not search
        if (byButton)
            tap(people->findChild<QWidget*>("adminSearchGo"));
        else
            search(people, typed);
        // Waiting for the second request comes first; read earlier, lastQuery() would still give
        // the q of the initial load.
        QTRY_COMPARE(s.gets("/admin/users"), 2);
        QCOMPARE(lastQuery(*s.server), sent);
    }

    // Two searches are sent back to back and the older answer arrives last. The list must keep the
    // result of the newer search, whatever order the answers come in.
    void theLaterSearchWinsWhenAnswersCrossAnswers() {
        ConsoleSession s;
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        // The first search is answered late, after the second.
        TestServer::Fault late = delay("GET", "^/admin/users$", 800);
        // The delay is spent on one request, so "alice" waits 800 ms while "vera" is answered at
        // once. If both were delayed, the answers would not cross.
        late.times = 1;
        s.server->addFault(late);
        search(people, "alice");
        search(people, "vera");
        // One initial load plus two searches make three requests, which shows that the second
        // search was not held back until the first was answered.
        QTRY_COMPARE(s.gets("/admin/users"), 3);
        QTRY_VERIFY(!people->loading());
        QVERIFY(testsupport::networkQuiet()); // the late answer has come and gone
        QCOMPARE(people->rows().size(), 1);
        // The row count can't settle this, because a search for "alice" also finds one account.
        // The id tells whose answer is on show.
        QCOMPARE(people->rows().first().value("id").toString(), QString("u3"));
    }

    // Puts accounts into unusual states before the first load, then compares each drawn row with a
    // table of expected values.
    void rowsShowTheAccountsState() {
        ConsoleSession s;
        DemoData& data = s.server->data();
        data.banned.insert("u4");
        data.users["u5"]["handle"] = "boss";
        // Marks u3 as verified so that the check for a hidden mark in the loop below has an
        // account that could show one.
        data.users["u3"]["is_verified"] = true;
        // u9 has an empty name and e-mail and, after the next line, a null handle, so its row must
        // cope with having nothing to print.
        data.users.insert("u9", DemoData::makeUser("u9", "", "", ""));
        data.users["u9"]["handle"] = QJsonValue::Null;
        data.banned.insert("u8");
        QJsonObject bannedAdmin = DemoData::makeUser("u8", "chief", "Шеф", "chief@example.com");
        // u8 is an administrator and banned at once. The table expects the "banned" marker and a
        // struck name for it, so the ban takes precedence over "admin".
        bannedAdmin["is_admin"] = true;
        data.users.insert("u8", bannedAdmin);
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);

        struct Expect {
            QString id, name, line, marker;
            bool struck, premium, bot, online;
        };
        // The second line joins handle and e-mail with " · " only where there are both: u6 has no
        // e-mail and shows just "@weather_bot", while u9 shows an empty line.
        const QList<Expect> expected{
            {"u2", "Борис", "@bob · bob@example.com", "", false, false, false, true},
            {"u3", "Вера", "@vera · vera@example.com", "", false, true, false, false},
            {"u4", "Григорий", "@grisha · grisha@example.com", "banned", true, false, false, false},
            {"u5", "Администратор", "@boss · admin@example.com", "admin", false, true, false, false},
            {"u6", "Погодный бот", "@weather_bot", "", false, false, true, false},
            {"u8", "Шеф", "@chief · chief@example.com", "banned", true, false, false, false},
            {"u9", "", "", "", false, false, false, false},
        };
        for (const Expect& e : expected) {
            QWidget* line = lineOf(people, e.id);
            QVERIFY2(line, qPrintable(e.id));
            auto* name = line->findChild<NameBadges*>("adminUserName");
            QCOMPARE(name->name(), e.name);
            QCOMPARE(name->showsStar(), e.premium);
            QCOMPARE(name->showsBot(), e.bot);
            QVERIFY(!name->showsVerified()); // the list never shows the mark
            QCOMPARE(name->property("struck").toBool(), e.struck);
            QCOMPARE(line->findChild<TextLabel*>("adminUserLine")->text(), e.line);
            QCOMPARE(line->findChild<QWidget*>("adminUserMarker")->property("marker").toString(), e.marker);
            auto* avatar = line->findChild<Avatar*>();
            // An empty name stays empty in the name label, but the avatar gets "?" in its place.
            // For u9 the two therefore differ.
            QCOMPARE(avatar->name(), e.name.isEmpty() ? QString("?") : e.name);
        }

        for (const bool light : {true, false}) {
            s.w.setLight(light);
            people->list()->setOffset(0);
            s.w.save(light ? "admin_people_narrow" : "admin_people_narrow_dark");
        }
        // The loop ends with the dark theme, so the wide dark picture is saved before switching
        // back to light. Reordering these lines would put the wrong theme under a file name.
        s.w.resize(1100, 760);
        s.w.save("admin_people_wide_dark");
        s.w.setLight(true);
        s.w.save("admin_people_wide");
    }

    void theSheetOffersWhatFitsTheAccount_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("entries");
        const QString profile = "Профиль", copy = "Скопировать ID", card = "Карточка пользователя",
                      premium = "Premium", gift = "Подарить подарок от Quorvane", history = "История коинов",
                      coins = "Коины", write = "Написать от Quorvane", remove = "Удалить аккаунт";
        // An ordinary account gets the full set, with the grant form of the check mark entry and
        // "Забанить" just before the delete entry.
        QTest::newRow("a person") << "u2" << QStringList{profile, copy,       card,  premium,
                                                         gift,    history,    coins, "Выдать галочку ✓",
                                                         write,   "Забанить", remove};
        // An administrator can be neither banned nor deleted from the sheet, so the list ends with
        // the write entry. u5 is already verified and is therefore offered removal of the mark.
        QTest::newRow("an administrator")
            << "u5"
            << QStringList{profile, copy, card, premium, gift, history, coins, "Снять галочку", write};
        // A bot has no gift, coin history, coins or write entries, but it can still be verified,
        // banned and deleted.
        QTest::newRow("a bot") << "u6" << QStringList{profile,    copy,  card, premium, "Выдать галочку ✓",
                                                      "Забанить", remove};
        // A ban changes a single entry: "Разбанить" takes the place of "Забанить", and all others
        // stay as for an ordinary person.
        QTest::newRow("a banned person")
            << "u4"
            << QStringList{profile, copy,        card,  premium, gift, history, coins, "Выдать галочку ✓",
                           write,   "Разбанить", remove};
    }
    void theSheetOffersWhatFitsTheAccount() {
        QFETCH(QString, id);
        QFETCH(QStringList, entries);
        ConsoleSession s;
        s.server->data().banned.insert("u4");
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        openSheet(people, id);
        // Compares the whole list in order, so an extra, missing or moved entry fails as well as a
        // renamed one.
        QCOMPARE(sheetEntries(people), entries);
        // Header details, pictures and copying are checked for one account only, which also keeps
        // the saved pictures from being overwritten by later data rows.
        if (id == "u2") {
            QWidget* sheet = overlayNamed(people, "adminUserSheet");
            QCOMPARE(sheet->findChild<TextLabel*>("adminSheetEmail")->text(), QString("bob@example.com"));
            QVERIFY(sheet->findChild<TextLabel*>("adminSheetSince")->text().startsWith("с "));
            QCOMPARE(sheetEntry(people, "Коины")->subtitle(), QString("Сейчас: 120"));
            for (const bool light : {true, false}) {
                s.w.setLight(light);
                s.w.save(light ? "admin_user_sheet_narrow" : "admin_user_sheet_narrow_dark");
            }
            s.w.resize(1100, 760);
            s.w.save("admin_user_sheet_wide_dark");
            s.w.setLight(true);
            s.w.save("admin_user_sheet_wide");
            // Copying also closes the sheet, so this has to come after everything that reads the
            // sheet or takes its picture.
            tap(sheetEntry(people, "Скопировать ID"));
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("u2"));
            QTRY_VERIFY(!overlayNamed(people, "adminUserSheet"));
        }
    }

    // Follows one account through a cancelled ban, a confirmed ban and an unban. The sheet entry
    // and the dialog's confirm button share the label "Забанить", so sheetEntry() and
    // dialogAction() are used to say which one is meant.
    void banningAsksAndUnbanningDoesNot() {
        ConsoleSession s;
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        ToastLog toasts(s.w.app);
        openSheet(people, "u4");
        tap(sheetEntry(people, "Забанить"));
        QTRY_VERIFY(dialogAction(people, "Забанить"));
        // Cancelling changes nothing.
        tap(dialogAction(people, "Отмена"));
        // Waits until the dialog is gone before opening the sheet again; otherwise the next wait
        // for "Забанить" could be met by the old dialog.
        QTRY_VERIFY(!dialogAction(people, "Забанить"));
        QVERIFY(!s.server->data().banned.contains("u4"));
        openSheet(people, "u4");
        tap(sheetEntry(people, "Забанить"));
        QTRY_VERIFY(dialogAction(people, "Забанить"));
        tap(dialogAction(people, "Забанить"));
        // The toast signals that the answer has been handled, so the server's state and the row
        // can be checked right after it without further waiting.
        QTRY_VERIFY(toasts.texts().contains("Забанен"));
        QVERIFY(s.server->data().banned.contains("u4"));
        QWidget* line = lineOf(people, "u4");
        QCOMPARE(line->findChild<QWidget*>("adminUserMarker")->property("marker").toString(),
                 QString("banned"));
        QVERIFY(line->findChild<NameBadges*>("adminUserName")->property("struck").toBool());
        // The count is still that of the initial load, so the marker and the struck name above
        // came from changing the row in place.
        QCOMPARE(s.gets("/admin/users"), 1); // no reload

        openSheet(people, "u4");
        tap(sheetEntry(people, "Разбанить"));
        QTRY_VERIFY(toasts.texts().contains("Разбанен"));
        QVERIFY(!dialogAction(people, "Забанить"));
        QVERIFY(!s.server->data().banned.contains("u4"));
        QCOMPARE(lineOf(people, "u4")->findChild<QWidget*>("adminUserMarker")->property("marker").toString(),
                 QString());
    }

    // The ban is started with a row taken before the reload, and its answer comes after the list
    // has been replaced. The result must land on the account's current row, not on the old copy.
    void anAnswerReachesTheRowAfterAReload() {
        ConsoleSession s;
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        ToastLog toasts(s.w.app);
        // The 300 ms hold lets the reload overtake the ban. Were the ban handled first, the
        // reloaded row would already say "banned" and the test would no longer show that the
        // answer itself updates it.
        s.server->addFault(delay("POST", "^/admin/users/u4/ban$", 300));
        const QJsonObject row = rowOf(people, "u4");
        people->_ban(row);
        QTRY_VERIFY(dialogAction(people, "Забанить"));
        tap(dialogAction(people, "Забанить"));
        // A reload answered before the ban brings fresh rows.
        people->_load();
        QTRY_COMPARE(s.gets("/admin/users"), 2);
        QTRY_VERIFY(toasts.texts().contains("Забанен"));
        // Checks the stored row as well as the drawn marker below, since either could be left
        // stale on its own.
        QVERIFY(admin::flag(rowOf(people, "u4"), "banned"));
        QCOMPARE(lineOf(people, "u4")->findChild<QWidget*>("adminUserMarker")->property("marker").toString(),
                 QString("banned"));
    }

    void deletingAsksWithTheNameAndEmail_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("body");
        QTest::newRow("with e-mail") << "grisha@example.com"
                                     << "Григорий (grisha@example.com) и все его данные будут удалены.";
        // An empty e-mail leaves empty parentheses in the sentence; the wording does not change
        // with the missing value.
        QTest::newRow("without e-mail") << ""
                                        << "Григорий () и все его данные будут удалены.";
    }
    void deletingAsksWithTheNameAndEmail() {
        QFETCH(QString, email);
        QFETCH(QString, body);
        ConsoleSession s;
        s.server->data().users["u4"]["email"] = email;
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        ToastLog toasts(s.w.app);
        openSheet(people, "u4");
        tap(sheetEntry(people, "Удалить аккаунт"));
        QTRY_VERIFY(dialogAction(people, "Удалить"));
        // Labels are gathered from the topmost overlay only, so text on the page underneath can't
        // satisfy the checks. All of them are joined into the failure message to show what the
        // dialog really said.
        OverlayEntry* dialog = OverlayHost::of(people)->topmost();
        QStringList texts;
        for (TextLabel* label : dialog->findChildren<TextLabel*>())
            texts.append(label->text());
        QVERIFY2(texts.contains("Удалить аккаунт навсегда?"), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains(body), qPrintable(texts.join(" | ")));
        tap(dialogAction(people, "Удалить"));
        QTRY_VERIFY(toasts.texts().contains("Аккаунт удалён"));
        // rowOf() gives an empty object for an id that is not in the list, so this shows the row
        // is gone; the next line checks the account on the server.
        QVERIFY(rowOf(people, "u4").isEmpty());
        QVERIFY(!s.server->data().users.contains("u4"));
    }

    // Covers two kinds of refusal: a server error on an action started from the tab, and the
    // server's own rule protecting administrators. The second is asked through Api directly,
    // because the sheet offers no ban or delete for them.
    void aRefusedActionLeavesTheRow() {
        ConsoleSession s;
        QJsonObject other = DemoData::makeUser("u8", "chief", "Шеф", "chief@example.com");
        other["is_admin"] = true;
        s.server->data().users.insert("u8", other);
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        ToastLog toasts(s.w.app);
        s.server->addFault(refusal("POST", "^/admin/users/u2/verify$", "Сервер занят", 500, 1));
        people->_verify(rowOf(people, "u2"));
        QTRY_VERIFY(toasts.texts().contains("Сервер занят"));
        // The flag must still be unset after the error, so the tab may not show the new state as
        // if the request had succeeded.
        QVERIFY(!admin::flag(rowOf(people, "u2"), "is_verified"));
        // The server refuses to ban or delete an administrator and says why.
        for (const bool ban : {true, false}) {
            // Stays empty if the call does not throw, so the comparison below also fails when the
            // server wrongly accepts the request.
            QString said;
            try {
                if (ban)
                    testsupport::await(Api::adminSetBan("u8", true));
                else
                    testsupport::await(Api::adminDeleteUser("u8"));
            } catch (const ApiException& failure) {
                said = failure.message;
            }
            QCOMPARE(said, ban ? QString("Нельзя заблокировать администратора")
                               : QString("Нельзя удалить администратора"));
        }
        QVERIFY(s.server->data().users.contains("u8"));
        QVERIFY(!s.server->data().banned.contains("u8"));
    }

    // u5 is the signed-in account. Changing its own mark must also fetch /me again, while changing
    // another account's mark must not.
    void verifyingPatchesTheRowAndOneselfRefreshesTheProfile_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("refreshes");
        QTest::newRow("another account") << "u2" << false;
        QTest::newRow("oneself") << "u5" << true;
    }
    void verifyingPatchesTheRowAndOneselfRefreshesTheProfile() {
        QFETCH(QString, id);
        QFETCH(bool, refreshes);
        ConsoleSession s;
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        // The direction depends on the account: u2 starts unverified and is granted the mark, u5
        // starts verified and loses it. Everything below is stated relative to this value.
        const bool before = admin::flag(rowOf(people, id), "is_verified");
        // Counted before the action, since opening the session may already have asked for /me;
        // only the difference matters.
        const int mes = int(s.server->requestsTo("GET", "/me").size());
        openSheet(people, id);
        tap(sheetEntry(people, before ? "Снять галочку" : "Выдать галочку ✓"));
        QTRY_COMPARE(admin::flag(rowOf(people, id), "is_verified"), !before);
        QCOMPARE(s.server->data().users[id].value("is_verified").toBool(), !before);
        if (refreshes) {
            QTRY_COMPARE(int(s.server->requestsTo("GET", "/me").size()), mes + 1);
            QTRY_COMPARE(appState().isVerified(), !before);
        } else {
            // Absence can't be waited for directly. The network has to fall quiet first, or a late
            // /me request would slip past the count.
            QVERIFY(testsupport::networkQuiet());
            QCOMPARE(int(s.server->requestsTo("GET", "/me").size()), mes);
        }
        // Opens the sheet anew to see that it is built from the changed row and now offers the
        // opposite action.
        openSheet(people, id);
        QVERIFY(sheetEntry(people, before ? "Выдать галочку ✓" : "Снять галочку"));
    }

    void closingTheDetailPageReloadsWithTheCurrentText() {
        ConsoleSession s;
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        search(people, " вер ");
        QTRY_COMPARE(s.gets("/admin/users"), 2);
        QTRY_VERIFY(!people->loading());
        // Changes the field without submitting it. The list still shows the result for "вер",
        // which is why u3 can be opened, yet the later reload must use "бор".
        people->searchField()->setText("бор");
        openSheet(people, "u3");
        tap(sheetEntry(people, "Карточка пользователя"));
        // The card is pushed over the console; the list reloads once it is closed.
        QTRY_VERIFY(s.w.nav()->top() != s.console);
        // Opening the card sends no list request; the third one has to come from closing it.
        QCOMPARE(s.gets("/admin/users"), 2);
        s.w.nav()->pop();
        QTRY_COMPARE(s.gets("/admin/users"), 3);
        QCOMPARE(lastQuery(*s.server), QString("бор"));
    }

    void pullingDownReloadsWithTheFieldsText() {
        ConsoleSession s;
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        // The text is typed but never submitted, so the pull itself must read the field and trim
        // it to "alice".
        people->searchField()->setText(" alice ");
        auto* pull = people->list()->findChild<PullToRefresh*>();
        QVERIFY(pull);
        pull->trigger();
        QTRY_COMPARE(s.gets("/admin/users"), 2);
        // Waits for the pull indicator to finish, so that the rows checked below belong to the new
        // answer.
        QTRY_VERIFY(!pull->isRefreshing());
        QCOMPARE(lastQuery(*s.server), QString("alice"));
        QCOMPARE(people->rows().size(), 1);
    }

    void aFailedReloadReplacesTheRowsByTheErrorView() {
        ConsoleSession s;
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        const qsizetype count = people->rows().size();
        s.server->addFault(refusal("GET", "^/admin/users$", "Нет доступа к базе", 500, 1));
        // Delays the answers by 150 ms so that the view can be observed while a request is still
        // running, both for the search and for the retry.
        s.server->addFault(delay("GET", "^/admin/users$", 150));
        search(people, "");
        // The old rows stay while the search runs.
        QCOMPARE(people->view(), AdminView::Content);
        QTRY_COMPARE(people->view(), AdminView::Error);
        QCOMPARE(people->findChild<EmptyState*>("adminError")->subtitle(), QString("Нет доступа к базе"));
        // Only the view switches to the error; the earlier rows are kept in the tab.
        QCOMPARE(people->rows().size(), count);
        // A retry over earlier rows keeps the error view until its answer.
        people->findChild<DialogAction*>("adminRetry")->trigger();
        QCOMPARE(people->view(), AdminView::Error);
        QTRY_COMPARE(people->view(), AdminView::Content);
    }

    // The list holds every account as data but may build row widgets only for the part on screen.
    // The limit of 60 is checked at the top and again at the very end.
    void tenThousandPeopleBuildOnlyWhatShows() {
        ConsoleSession s;
        s.server->data().addManyPeople(10000);
        QVERIFY(s.open());
        AdminUsersTab* people = s.loadedPeople();
        QVERIFY(people);
        QVERIFY(people->rows().size() > 10000);
        // Waits for the first widgets, because a list that had built nothing yet would also pass
        // the upper limit below.
        QTRY_VERIFY(people->list()->builtCount() > 0);
        QVERIFY(people->list()->builtCount() < 60);
        people->list()->setOffset(people->list()->maxOffset());
        // Lets pending events run after the jump, so the count includes rows built for the new
        // position. Building the rows skipped on the way, or piling them up, would break the
        // limit.
        QCoreApplication::processEvents();
        QVERIFY(people->list()->builtCount() < 60);
    }
};

QUORVANE_TEST(AdminPeopleTest)

#include "admin_people_test.moc"
