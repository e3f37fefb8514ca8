/*
 * Exercises the profile page against the demo server in three QtTest classes: what it displays,
 * what its buttons and menu do, and what blocking with chat deletion does to the conversation
 * beneath it. A test edits the server's data or adds a fault first and pushes the page afterwards,
 * because the page reads the server as it opens. It then taps widgets found by object name and
 * compares the widgets, the server's request log and data, and the AppState singleton. QtTest runs
 * init and cleanup around each test function and each data row, so a session is begun and ended
 * for every one of them.
 */
#include "profile_fixture.h"
#include "test_registry.h"
#include "test_support.h"

using namespace profiletest;

namespace {

// A missing badge gives a null QString, which Qt compares equal to an empty one. The names
// expected in these tests are non-empty, so an absent widget can't pass as a match.
QString nameShown(UserInfoScreen* page) {
    auto* name = named<NameBadges>(page, "profileName");
    return name ? name->name() : QString();
}

// The label is looked up afresh on each call, so a retrying macro such as QTRY_COMPARE follows a
// redraw that replaces the widget instead of holding a stale pointer.
QString statusShown(UserInfoScreen* page) {
    auto* status = named<TextLabel>(page, "profileStatus");
    return status ? status->text() : QString();
}

// Fails when the menu button is absent or hidden, as it is hidden after a failed load. The same
// entry, "menu-block", serves both directions: blocking needs confirmBlock afterwards, unblocking
// goes through without it.
bool openMenuAndPick(UserInfoScreen* page, const QString& entry) {
    auto* menu = named<QWidget>(page, "profileMenu");
    if (!menu || !menu->isVisible()) return false;
    tap(menu);
    return tapNamed(page, entry);
}

// Ticks "Удалить чат у себя" when asked and answers the block dialog with yes.
bool confirmBlock(UserInfoScreen* page, bool deleteChat) {
    if (!testsupport::waitUntil([page] { return dialogOpen(page); }, 3000)) return false;
    // Waits for the opening transition to end, so the taps below land on a dialog that has stopped
    // moving.
    if (!testsupport::transitionsDone(page)) return false;
    if (deleteChat) {
        // The checkbox is looked up only when deletion is wanted; a plain block doesn't depend on
        // it being there.
        QWidget* box = overlayNamed(page, "deleteChatCheck");
        if (!box) return false;
        tap(box);
    }
    // The button is found by its visible text, so rewording it in the dialog makes this helper
    // return false.
    DialogAction* yes = dialogAction(page, QStringLiteral("Заблокировать"));
    if (!yes) return false;
    tap(yes);
    return true;
}

// Waits for a profile to reach the top of the navigator that holds the given screen, which makes
// it work for the window and for the detail pane alike. The lambda stores the cast result in page,
// so a timeout leaves it null and the ignored return value loses nothing.
UserInfoScreen* profileOver(ChatScreen* screen) {
    UserInfoScreen* page = nullptr;
    testsupport::waitUntil(
        [&] { return (page = qobject_cast<UserInfoScreen*>(Navigator::of(screen)->top())) != nullptr; },
        3000);
    return page && profileLoaded(page) ? page : nullptr;
}

} // namespace

// What the page shows of a person or a bot.
class UserInfoViewTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { beginWithProfiles(ss); }
    void cleanup() { ss.end(); }

    // Dates come out as day without a leading zero, Russian month name and year; text that doesn't
    // parse as a date is shown as stored.
    void birthday_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("5 March") << "2001-03-05"
                                 << "5 марта 2001";
        // Midnight UTC must stay on the 31st: converting it to local time would give 30 December
        // in zones west of UTC.
        QTest::newRow("with a time") << "1999-12-31T00:00:00Z"
                                     << "31 декабря 1999";
        QTest::newRow("not a date") << "весной"
                                    << "весной";
        // February 2001 has 28 days, so the 30th must come back unchanged and not roll over to 2
        // March.
        QTest::newRow("impossible day") << "2001-02-30"
                                        << "2001-02-30";
    }
    void birthday() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(UserInfoScreen::_fmtBday(stored), shown);
    }

    // The rows walk down the order of preference: the stored display and last names joined by a
    // space, then whichever of them is filled, then the name given to the constructor, then a
    // fixed word.
    void namesFallBackToUser_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("both parts") << "Борис"
                                    << "Петров"
                                    << ""
                                    << "Борис Петров";
        // A stored last name alone wins over the given name, and the empty first part leaves no
        // leading space.
        QTest::newRow("only the last") << ""
                                       << "Петров"
                                       << "Боря"
                                       << "Петров";
        QTest::newRow("the given name") << ""
                                        << ""
                                        << "Боря"
                                        << "Боря";
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << ""
                                        << "Пользователь";
    }
    void namesFallBackToUser() {
        QFETCH(QString, display);
        QFETCH(QString, last);
        QFETCH(QString, given);
        QFETCH(QString, shown);
        // These edits reach the server's own record and must come before the push, since the page
        // fetches the user when it opens.
        ss.s.server->data().users["u2"]["display_name"] = display;
        ss.s.server->data().users["u2"]["last_name"] = last;
        auto* page = pushPage(ss, new UserInfoScreen("u2", std::nullopt, given, std::nullopt));
        QVERIFY(page && profileLoaded(page));
        QTRY_COMPARE(nameShown(page), shown);
    }

    // Marina's details, in order, and the media of her chat.
    void personWithCoverShowsDetails() {
        auto* page = pushPage(ss, new UserInfoScreen(profiledemo::kPerson, std::nullopt, "", std::nullopt));
        QVERIFY(page && profileLoaded(page));
        // The cover is retried because it may appear after loading ends. Once it is there,
        // checking that the plain header is absent shows that the two don't coexist.
        QTRY_VERIFY(named(page, "coverHeader"));
        QVERIFY(!named(page, "plainHeader"));
        QCOMPARE(nameShown(page), QStringLiteral("Марина Соколова"));
        QCOMPARE(statusShown(page), QStringLiteral("в сети"));
        QStringList rows;
        // In these rows the title holds the value and the subtitle its label. findChildren follows
        // the order of the children, so comparing the lists checks the order of the rows as well
        // as their text.
        for (ListRow* row : named(page, "profileDetails")->findChildren<ListRow*>())
            rows << qobject_cast<TextLabel*>(row->titleWidget())->text() + " | " + row->subtitle();
        QCOMPARE(rows, (QStringList{"Фотографирую горы и варю кофе | О себе", "@marina | Имя пользователя",
                                    "+7 900 123-45-67 | Телефон", "5 марта 2001 | День рождения"}));
        QVERIFY(named(page, "storyRing"));
        // The page was given no chat id, yet the card must appear, so the page has to find the
        // person's chat itself.
        QTRY_VERIFY(named<SharedMediaCard>(page, "sharedMediaCard"));
        QVERIFY(named(page, "actionCall"));
    }

    void botShowsCommandsAndNoCall() {
        auto* page = pushPage(ss, new UserInfoScreen("u6", std::nullopt, "", std::nullopt));
        QVERIFY(page && profileLoaded(page));
        // Waiting for the commands first proves that the bot's content is drawn; the checks for
        // absent widgets below would otherwise pass on a page still empty.
        QTRY_VERIFY(named(page, "botCommands"));
        QStringList commands;
        for (ListRow* row : named(page, "botCommands")->findChildren<ListRow*>())
            commands << row->title() + " | " + row->subtitle();
        QCOMPARE(commands, QStringList{"/weather | Погода сейчас"});
        QVERIFY(!named(page, "actionCall"));
        QVERIFY(!named(page, "profileShowcase"));
        QCOMPARE(statusShown(page), QStringLiteral("бот"));
    }

    void emptyHandleAndNoDetailsGiveNoCard() {
        // A reference into the server's data, so the changes take effect there. Two fields become
        // empty strings and two become null, which covers both ways a detail can be missing.
        QJsonObject& grisha = ss.s.server->data().users["u4"];
        grisha["handle"] = "";
        grisha["bio"] = QJsonValue::Null;
        grisha["phone"] = "";
        grisha["birthday"] = QJsonValue::Null;
        auto* page = pushPage(ss, new UserInfoScreen("u4", std::nullopt, "", std::nullopt));
        QVERIFY(page && profileLoaded(page));
        // The name shows that the page was drawn, so the missing details card isn't just a page
        // with nothing on it yet.
        QVERIFY(named(page, "profileName"));
        QVERIFY(!named(page, "profileDetails"));
        QVERIFY(!named(page, "detailsLoading"));
    }

    void failedLoadShowsTheErrorAndRetries() {
        // The pattern is anchored at both ends, so it hits the profile request itself and leaves
        // longer paths such as /users/u2/posts alone.
        ss.s.server->addFault(refusal("GET", "^/users/u2$", "Профиль закрыт", 500));
        auto* page = pushPage(ss, new UserInfoScreen("u2", std::nullopt, "Боря", std::nullopt));
        // loading() turns false after a failed load too, so profileLoaded means that the attempt
        // has ended, not that a profile arrived.
        QVERIFY(page && profileLoaded(page));
        auto* unavailable = named<EmptyState>(page, "profileUnavailable");
        QVERIFY(unavailable);
        QCOMPARE(unavailable->subtitle(), QStringLiteral("Профиль закрыт"));
        // The menu button exists but is hidden, which is the state openMenuAndPick tests for
        // before it taps.
        QVERIFY(!named(page, "profileMenu")->isVisible());
        ss.s.server->clearFaults();
        tap(named(page, "retry"));
        QTRY_VERIFY(named(page, "profileDetails"));
        QVERIFY(!named(page, "profileUnavailable"));
    }

    // The id can come from someone else's text: it stays one path segment in every request.
    void foreignIdStaysOneEncodedSegment() {
        // Pasted in unencoded, this id would make "/users/x/../../chats/c3/leave?/block". The two
        // ".." steps remove "x" and "users", and the question mark turns "/block" into a query,
        // leaving a POST to /chats/c3/leave.
        const QString id = QStringLiteral("x/../../chats/c3/leave?");
        // value() returns a copy, so changing the id here leaves the record of u4 as it was.
        QJsonObject odd = ss.s.server->data().users.value("u4");
        odd["id"] = id;
        ss.s.server->data().users.insert(id, odd);
        // Clearing the log just before the push means that the paths read below come from this
        // page and not from the session's start.
        ss.s.server->clearRequests();
        auto* page = pushPage(ss, new UserInfoScreen(id, std::nullopt, "", std::nullopt));
        QVERIFY(page && profileLoaded(page));
        // A filled user shows that the server decoded the segment back to the odd id and found the
        // record.
        QVERIFY(!page->user().isEmpty());
        QVERIFY(openMenuAndPick(page, "menu-block"));
        QVERIFY(confirmBlock(page, false));
        // Waiting for the blocked status ensures that the block request has been sent before the
        // log is read.
        QTRY_COMPARE(statusShown(page), QStringLiteral("заблокирован(а)"));
        // Slashes become %2F and the question mark %3F, while dots stay as they are; without real
        // slashes around them they are no longer path steps.
        const QString encoded = QStringLiteral("/users/x%2F..%2F..%2Fchats%2Fc3%2Fleave%3F");
        QStringList toUsers;
        for (const QString& line : rawPaths(ss.s.server.get())) {
            QVERIFY2(!line.contains("/chats/c3"), qPrintable(line));
            if (!line.contains("/users/")) continue;
            // section() from field 1 drops the method, so "GET /users/x%2F…" is compared from its
            // path onwards.
            QVERIFY2(line.section(QLatin1Char(' '), 1).startsWith(encoded), qPrintable(line));
            // The showcase's loads of posts and gifts come and go with redraws.
            if (!line.endsWith("/posts") && !line.endsWith("/gifts")) toUsers << line;
        }
        QCOMPARE(toUsers, (QStringList{"GET " + encoded, "POST " + encoded + "/block"}));
        // Alice's id is still among the members of c3, so no leave request took effect on the
        // server either.
        QVERIFY(ss.s.server->data().chats.value("c3").value("member_ids").toArray().contains("u1"));
    }
};

// Muting, calling and blocking from the page.
class UserInfoActionsTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { beginWithProfiles(ss); }
    void cleanup() { ss.end(); }

    void muteWithoutChatCreatesItOnce() {
        auto* page = pushPage(ss, new UserInfoScreen("u4", std::nullopt, "", std::nullopt));
        QVERIFY(page && profileLoaded(page));
        QVERIFY(!page->_chatId());
        // Counted as a baseline, so that requests made before the tap don't matter.
        const int before = int(ss.s.server->requestsTo("POST", "/chats").size());
        tap(named(page, "actionMute"));
        QVERIFY(waitSheet(page, "muteSheet"));
        QCOMPARE(int(ss.s.server->requestsTo("POST", "/chats").size()), before + 1);
        const std::optional<QString> chat = page->_chatId();
        QVERIFY(chat);
        // The new chat's id is also written into the page's user record, and the two must agree.
        QCOMPARE(page->user().value("chat_id").toString(), *chat);
        // The first sheet has to be gone before the second tap, or waitSheet could find the old
        // one and the test would prove nothing about reuse.
        OverlayHost::of(page)->topmost()->close(QVariant());
        QTRY_COMPARE(openOverlays(page), 0);
        tap(named(page, "actionMute"));
        QVERIFY(waitSheet(page, "muteSheet"));
        QCOMPARE(int(ss.s.server->requestsTo("POST", "/chats").size()), before + 1);
    }

    void unmuteToastsAtOnce() {
        AppState::instance().muteFor("c1", std::nullopt);
        auto* page = pushPage(ss, new UserInfoScreen("u2", std::nullopt, "", std::nullopt));
        QVERIFY(page && profileLoaded(page));
        QCOMPARE(named<ProfileAction>(page, "actionMute")->label(), QStringLiteral("Включить звук"));
        // The card's load must finish before the mute change redraws the page; only then does the
        // count of one below tell whether the redraw loaded again.
        QTRY_VERIFY(named<SharedMediaCard>(page, "sharedMediaCard")->loaded());
        tap(named(page, "actionMute"));
        QTRY_COMPARE(toastText(page), QStringLiteral("Звук включён"));
        QVERIFY(!AppState::instance().isMuted("c1"));
        QTRY_COMPARE(named<ProfileAction>(page, "actionMute")->label(), QStringLiteral("Выключить звук"));
        // The redraw keeps the media card and its one load.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(named<SharedMediaCard>(page, "sharedMediaCard")->loaded());
        // A card rebuilt by the redraw would have sent a second GET. The wait for a quiet network
        // gives a late one time to show up in this count.
        QCOMPARE(int(ss.s.server->requestsTo("GET", "/chats/c1/messages").size()), 1);
    }

    void callingABlockedPersonIsRefused() {
        // blocks maps the id of the person who blocks to the list of ids they have blocked.
        ss.s.server->data().blocks["u1"] = QStringList{"u2"};
        auto* page = pushPage(ss, new UserInfoScreen("u2", std::nullopt, "", std::nullopt));
        QVERIFY(page && profileLoaded(page));
        QCOMPARE(statusShown(page), QStringLiteral("заблокирован(а)"));
        tap(named(page, "actionCall"));
        QVERIFY(tapNamed(page, "callVideo"));
        QTRY_COMPARE(toastText(page), QStringLiteral("Сначала разблокируй пользователя"));
        // Read after the toast, when the refusal has already happened: it must come without asking
        // the server for a chat.
        QVERIFY(ss.s.server->requestsTo("POST", "/chats").isEmpty());
    }

    void unblockFromTheMenu() {
        ss.s.server->data().blocks["u1"] = QStringList{"u2"};
        auto* page = pushPage(ss, new UserInfoScreen("u2", std::nullopt, "", std::nullopt));
        QVERIFY(page && profileLoaded(page));
        QVERIFY(openMenuAndPick(page, "menu-block"));
        QTRY_COMPARE(toastText(page), QStringLiteral("Разблокировано"));
        QVERIFY(!ss.s.server->data().blocks.value("u1").contains("u2"));
        QTRY_VERIFY(statusShown(page) != QStringLiteral("заблокирован(а)"));
    }

    void failedBlockKeepsThePage() {
        ss.s.server->addFault(refusal("POST", "^/users/u2/block$", "Блокировка недоступна", 500));
        auto* page = pushPage(ss, new UserInfoScreen("u2", std::nullopt, "", std::nullopt));
        QVERIFY(page && profileLoaded(page));
        // Taken before the attempt, so the page can be compared with its own earlier state once
        // the error toast shows that the failure was handled.
        const QString before = statusShown(page);
        QVERIFY(openMenuAndPick(page, "menu-block"));
        QVERIFY(confirmBlock(page, false));
        QTRY_COMPARE(toastText(page), QStringLiteral("Блокировка недоступна"));
        QCOMPARE(statusShown(page), before);
        QVERIFY(!page->_blocked());
    }
};

// Blocking with "Удалить чат у себя" from a conversation's profile, in both layouts.
class UserInfoBlockDeleteTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // The conversation with Boris, narrow (pushed on the window) or wide (in the detail pane).
    ChatScreen* openConversation(bool wide, std::shared_ptr<Pushed::Closing>& closing) {
        const QJsonObject chat = chatRef("c1", "direct", "Борис");
        if (!wide) {
            // Pushed is a local that ends with this block. Copying the shared pointer out keeps
            // the closing record readable for the test; in the wide layout closing stays null.
            Pushed pushed;
            if (!openPushed(ss, pushed, chat)) return nullptr;
            closing = pushed.closing;
            return pushed.screen;
        }
        auto* shell = new HomeShell;
        if (!ss.w.open(shell, QSize(1300, 820))) return nullptr;
        if (!testsupport::waitUntil([] { return DesktopPane::ready(); }, 3000)) return nullptr;
        openChatScreen(shell, chat);
        ChatScreen* screen = nullptr;
        // In the wide layout the conversation lives in the detail pane's own navigator, not the
        // window's, so that is where the screen is looked for.
        testsupport::waitUntil(
            [&] { return (screen = qobject_cast<ChatScreen*>(DesktopPane::navigator()->top())) != nullptr; },
            3000);
        if (!screen || !testsupport::waitUntil([screen] { return !screen->controller()->loading(); }, 5000))
            return nullptr;
        // Gives the chat time to receive peer_id before the caller taps the title. A timeout here
        // isn't reported; the screen is returned as it is.
        testsupport::waitUntil([screen] { return screen->controller()->chat().contains("peer_id"); }, 5000);
        return screen;
    }

    // Goes through the whole stack and not just its top, so a conversation left underneath another
    // page is counted too.
    static int chatScreensIn(Navigator* nav) {
        int n = 0;
        for (QWidget* page : nav->pages())
            n += qobject_cast<ChatScreen*>(page) ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void init() { beginWithProfiles(ss); }
    void cleanup() { ss.end(); }

    void deletesForMeAndClosesTheConversation_data() {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("archived");
        QTest::newRow("narrow, pinned") << false << false;
        QTest::newRow("wide, pinned") << true << false;
        QTest::newRow("narrow, archived") << false << true;
    }
    void deletesForMeAndClosesTheConversation() {
        QFETCH(bool, wide);
        QFETCH(bool, archived);
        if (archived)
            AppState::instance().setArchived("c1", true);
        else
            AppState::instance().togglePin("c1");
        // togglePin flips the state, so a chat already pinned would end up unpinned. Without this
        // check the assertions at the end could pass with nothing to clear.
        QVERIFY(AppState::instance().isPinned("c1") || AppState::instance().isArchived("c1"));
        std::shared_ptr<Pushed::Closing> closing;
        ChatScreen* screen = openConversation(wide, closing);
        QVERIFY(screen);
        Navigator* nav = Navigator::of(screen);
        // Becomes null when the screen is destroyed, which makes the later check possible without
        // touching a dangling pointer. The navigator is fetched now for the same reason.
        QPointer<ChatScreen> alive(screen);
        tap(screen->header()->titleArea());
        UserInfoScreen* page = profileOver(screen);
        QVERIFY(page);
        QCOMPARE(page->chatId(), std::optional<QString>("c1"));
        QVERIFY(openMenuAndPick(page, "menu-block"));
        QVERIFY(confirmBlock(page, true));

        QTRY_COMPARE(int(ss.s.server->requestsTo("DELETE", "/chats/c1").size()), 1);
        // The scope "me" asks for deletion on the user's own side, matching the wording of the
        // checkbox.
        QCOMPARE(ss.s.server->requestsTo("DELETE", "/chats/c1").first().query.queryItemValue("scope"),
                 QStringLiteral("me"));
        QTRY_VERIFY(!alive);
        QCOMPARE(chatScreensIn(nav), 0);
        QVERIFY(!qobject_cast<UserInfoScreen*>(nav->top()));
        // Only the narrow layout has a closing record; there the conversation must close with the
        // result "left".
        if (closing) QTRY_COMPARE(closing->result.toString(), QStringLiteral("left"));
        QVERIFY(!AppState::instance().isPinned("c1"));
        QVERIFY(!AppState::instance().isArchived("c1"));
        QVERIFY(ss.s.server->data().blocks.value("u1").contains("u2"));
    }

    // The block stands even when the deletion fails: the page says so, then reports the failure.
    void failedDeletionStillShowsTheBlock() {
        AppState::instance().togglePin("c1");
        // The fault matches DELETE on the chat alone, so the block request before it succeeds and
        // the two steps end differently.
        ss.s.server->addFault(refusal("DELETE", "^/chats/c1$", "Не удалось удалить чат", 500));
        std::shared_ptr<Pushed::Closing> closing;
        ChatScreen* screen = openConversation(false, closing);
        QVERIFY(screen);
        tap(screen->header()->titleArea());
        UserInfoScreen* page = profileOver(screen);
        QVERIFY(page);
        QVERIFY(openMenuAndPick(page, "menu-block"));
        QVERIFY(confirmBlock(page, true));
        QTRY_COMPARE(toastText(page), QStringLiteral("Не удалось удалить чат"));
        QCOMPARE(statusShown(page), QStringLiteral("заблокирован(а)"));
        QVERIFY(page->isVisible());
        QVERIFY(!closing->closed);
        // The pin must survive a refused deletion; it goes only when the chat really does, as the
        // successful case above checks.
        QVERIFY(AppState::instance().isPinned("c1"));
    }
};

// The classes declare Q_OBJECT in a .cpp, so the moc output has to be included at the end of this
// same file.
QUORVANE_TEST(UserInfoViewTest)
QUORVANE_TEST(UserInfoActionsTest)
QUORVANE_TEST(UserInfoBlockDeleteTest)

#include "profile_test.moc"
