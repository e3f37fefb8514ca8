/*
 * Checks the chat header's menu in two layers. The entry tests build a ConversationController
 * straight from chat JSON and compare what chatMenuEntries and reportKindOf return, with no screen
 * involved. The action tests open a ChatScreen over a test server, tap a menu entry by its title,
 * answer the dialog or sheet that follows, and then compare the recorded requests, the toast, the
 * screen and appState. Server data and refusals are put in place before the step that reads them,
 * since the screen loads its chat from that server. Anything that depends on an answer is polled
 * with the QTRY macros.
 */
#include "header_fixture.h"
#include "test_registry.h"

using namespace headertest;

namespace {

// Keeps the entries' order, so comparing the result checks the position of each title as well as
// its presence.
QStringList titlesOf(const QList<ChatMenuEntry>& entries) {
    QStringList out;
    for (const ChatMenuEntry& e : entries)
        out << e.title;
    return out;
}

// The extra keys are inserted last, so one that repeats a default key would replace it. With
// {"my_role", "admin"} the result is the three default keys plus the role.
QJsonObject menuChatOf(const QString& type, QJsonObject menuExtra = {}) {
    QJsonObject chat{{"id", "cx"}, {"type", type}, {"title", "Марина Петрова"}};
    for (auto it = menuExtra.begin(); it != menuExtra.end(); ++it)
        chat.insert(it.key(), it.value());
    return chat;
}

// Hands the outcome back as a bool because QVERIFY only returns from the function it stands in;
// callers wrap the call in QVERIFY so that a missing sheet ends the test itself.
bool openMenu(ChatScreen* screen) {
    tap(screen->header()->menuButton());
    return waitSheet(screen, "chatMenu");
}

} // namespace

// The menu's entries by chat kind and role.
class ChatMenuEntriesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row, so every row starts from its own fresh
    // install.
    void init() { server = testsupport::freshInstall(); }
    void cleanup() { server.reset(); }

    // Each row gives the full list of titles in menu order. The rows differ by chat type, role or
    // peer, and by the two states that are passed in separately: muted and blocked.
    void entries_data() {
        QTest::addColumn<QJsonObject>("chat");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QStringList>("expected");
        // Shared by both ordinary direct rows, so the blocked flag is the only difference between
        // their inputs.
        const QJsonObject peer{{"peer_id", "u2"}};
        QTest::newRow("plain group member")
            << menuChatOf("group", {{"my_role", "member"}}) << false << false
            << QStringList{"О группе",         "Поиск по сообщениям", "Отключить уведомления",
                           "Очистить историю", "Покинуть группу",     "Пожаловаться"};
        // Two inputs differ from the row above: the admin role adds the auto-delete entry between
        // the mute and clear entries, and muted turns "Отключить уведомления" into "Включить
        // уведомления".
        QTest::newRow("group admin, muted")
            << menuChatOf("group", {{"my_role", "admin"}}) << true << false
            << QStringList{"О группе",         "Поиск по сообщениям", "Включить уведомления", "Автоудаление",
                           "Очистить историю", "Покинуть группу",     "Пожаловаться"};
        // Someone who has not joined has no mute, clear or leave entry; only the info page, the
        // search and the report remain.
        QTest::newRow("channel, not joined")
            << menuChatOf("channel", {{"is_member", false}}) << false << false
            << QStringList{"О канале", "Поиск по сообщениям", "Пожаловаться"};
        QTest::newRow("direct") << menuChatOf("direct", peer) << false << false
                                << QStringList{"Профиль",
                                               "Позвонить",
                                               "Видеозвонок",
                                               "Поиск по сообщениям",
                                               "Отключить уведомления",
                                               "Автоудаление",
                                               "Очистить историю",
                                               "Заблокировать",
                                               "Удалить чат",
                                               "Пожаловаться"};
        // Blocking swaps one title in place. The other nine entries, both calls included, stay as
        // they are in the row above.
        QTest::newRow("direct, blocked")
            << menuChatOf("direct", peer) << false << true << QStringList{"Профиль",
                                                                          "Позвонить",
                                                                          "Видеозвонок",
                                                                          "Поиск по сообщениям",
                                                                          "Отключить уведомления",
                                                                          "Автоудаление",
                                                                          "Очистить историю",
                                                                          "Разблокировать",
                                                                          "Удалить чат",
                                                                          "Пожаловаться"};
        // A null peer leaves nobody to view, call or block, so those four entries go, while the
        // entries about the chat itself stay.
        QTest::newRow("deleted account")
            << menuChatOf("direct", {{"peer_id", QJsonValue::Null}}) << false << false
            << QStringList{"Поиск по сообщениям", "Отключить уведомления", "Автоудаление",
                           "Очистить историю",    "Удалить чат",           "Пожаловаться"};
        // Compared with a person, a bot has no call entries and no auto-delete, and its block
        // entry has a title of its own.
        QTest::newRow("bot without commands")
            << menuChatOf("direct", {{"peer_id", "u6"}, {"peer_is_bot", true}}) << false << false
            << QStringList{"Профиль",
                           "Поиск по сообщениям",
                           "Отключить уведомления",
                           "Очистить историю",
                           "Остановить и заблокировать бота",
                           "Удалить чат",
                           "Пожаловаться"};
        // A system chat can be neither blocked nor reported, and it also lacks calls and
        // auto-delete.
        QTest::newRow("system") << menuChatOf("direct", {{"peer_id", "u5"}, {"is_system", true}}) << false
                                << false
                                << QStringList{"Профиль", "Поиск по сообщениям", "Отключить уведомления",
                                               "Очистить историю", "Удалить чат"};
    }
    void entries() {
        QFETCH(QJsonObject, chat);
        QFETCH(bool, muted);
        QFETCH(bool, blocked);
        QFETCH(QStringList, expected);
        ConversationController c(chat);
        // The blocked state is not part of the chat JSON here, so it has to be set on the
        // controller before the entries are built from it.
        c.setBlockedByMe(blocked);
        const QList<ChatMenuEntry> entries = chatMenuEntries(c, muted);
        QCOMPARE(titlesOf(entries), expected);
        for (const ChatMenuEntry& e : entries) {
            // The block entry is expected to be marked as dangerous only while it would block.
            // With blocked true this is false for every entry, so the unblock entry must be
            // unmarked. Leaving, deleting and reporting are marked in either state, and clearing
            // the history is not marked at all.
            const bool blocking = e.action == ChatMenuEntry::Block && !blocked;
            const bool dangerous = blocking || e.action == ChatMenuEntry::Leave ||
                                   e.action == ChatMenuEntry::DeleteChat || e.action == ChatMenuEntry::Report;
            QCOMPARE(e.danger, dangerous);
        }
    }

    // The period is in seconds: 86400 is 24 × 3600, so one day. Zero means switched off and has
    // its own words, while a period without a known name, such as 120, leaves the subtitle empty.
    void autoDeleteSubtitle_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("a day") << 86400 << "1 день";
        QTest::newRow("off") << 0 << "Выключено";
        QTest::newRow("unlisted") << 120 << "";
    }
    void autoDeleteSubtitle() {
        QFETCH(int, seconds);
        QFETCH(QString, subtitle);
        ConversationController c(menuChatOf("direct", {{"peer_id", "u2"}, {"ttl_seconds", seconds}}));
        // Only the auto-delete entry has its subtitle compared. That a direct chat with a peer has
        // such an entry is pinned by the "direct" row of entries().
        for (const ChatMenuEntry& e : chatMenuEntries(c, false))
            if (e.action == ChatMenuEntry::AutoDelete) QCOMPARE(e.subtitle, subtitle);
    }

    // The kind chosen here decides the title and reasons of the report sheet. The bot flag alone
    // is enough for "bot", as that chat has no peer_id, and a group falls under "person".
    void reportKinds() {
        QCOMPARE(reportKindOf(ConversationController(menuChatOf("channel"))), QStringLiteral("channel"));
        QCOMPARE(reportKindOf(ConversationController(menuChatOf("direct", {{"peer_is_bot", true}}))),
                 QStringLiteral("bot"));
        QCOMPARE(reportKindOf(ConversationController(menuChatOf("group"))), QStringLiteral("person"));
    }
};

// The chat-level operations as a person runs them from the menu.
class ChatMenuActionsTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // Both halves run on one screen: the second depends on the blocked state that the first one
    // leaves behind.
    void blockingAsksUnblockingDoesNot() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        ChatScreen* screen = p.screen;
        QVERIFY(openMenu(screen));
        // Menu rows are found by "menu-" followed by the visible title, so changing a title in the
        // menu also changes the name to tap.
        QVERIFY(tapNamed(screen, "menu-Заблокировать"));
        QTRY_VERIFY(dialogOpen(screen));
        // The question puts the name into the accusative, so "Борис" becomes "Бориса". The delete
        // dialog, checked further down, inserts the name unchanged.
        QCOMPARE(OverlayHost::of(screen)->topmost()->findChild<DialogCard*>()->title(),
                 QStringLiteral("Заблокировать Бориса?"));
        dialogAction(screen, "Заблокировать")->trigger();
        // The request leaves asynchronously, so its count is polled until the server has recorded
        // it.
        QTRY_COMPARE(ss.s.requestCount("POST", "/users/u2/block"), 1);
        QTRY_COMPARE(subtitleOf(screen), QStringLiteral("заблокирован(а)"));
        // The subtitle has been waited for by now, so the bottom row must already have changed
        // along with it and needs no polling.
        QCOMPARE(screen->composer()->row(), BottomRow::Unblock);
        QCOMPARE(toastText(screen), QStringLiteral("Заблокировано"));

        QVERIFY(openMenu(screen));
        QVERIFY(tapNamed(screen, "menu-Разблокировать"));
        // No dialog action is triggered between the tap and this count, so the request going out
        // shows that unblocking needs no confirmation.
        QTRY_COMPARE(ss.s.requestCount("DELETE", "/users/u2/block"), 1);
        QVERIFY(!dialogOpen(screen));
        // The blocking toast may still be up at this point, so the text is polled until the new
        // one has replaced it.
        QTRY_COMPARE(toastText(screen), QStringLiteral("Пользователь разблокирован"));
        QVERIFY(subtitleOf(screen) != QStringLiteral("заблокирован(а)"));
        QCOMPARE(screen->composer()->row(), BottomRow::Composer);
    }

    // A refused block must leave the controller, the subtitle and the bottom row as they were; the
    // server's message in the toast is the only trace.
    void failedBlockChangesNothing() {
        // The pattern is anchored at both ends, so only the block request for u2 is refused and
        // the screen's own loading goes through.
        ss.s.server->addFault(refusal("POST", "^/users/u2/block$", "Блокировка временно недоступна"));
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        ChatScreen* screen = p.screen;
        // Read before the menu opens, because the later check compares against this text and not
        // against a fixed one.
        const QString before = subtitleOf(screen);
        QVERIFY(openMenu(screen));
        QVERIFY(tapNamed(screen, "menu-Заблокировать"));
        QTRY_VERIFY(dialogOpen(screen));
        dialogAction(screen, "Заблокировать")->trigger();
        QTRY_COMPARE(toastText(screen), QStringLiteral("Блокировка временно недоступна"));
        // The toast comes with the refusal, so by now a wrongly applied block would be visible in
        // all three places.
        QVERIFY(!screen->controller()->blockedByMe());
        QCOMPARE(subtitleOf(screen), before);
        QCOMPARE(screen->composer()->row(), BottomRow::Composer);
    }

    // Deleting for both closes with "left", and the chat's pin does not keep a slot.
    void deleteForBothClosesAndForgetsThePin() {
        // The pin is set and confirmed first; otherwise the check at the end would also pass for a
        // chat that had never been pinned.
        appState().togglePin("c1");
        QVERIFY(appState().isPinned("c1"));
        ss.s.server->data().users["u2"]["display_name"] = "Борис Орлов";
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис Орлов")));
        ChatScreen* screen = p.screen;
        QVERIFY(openMenu(screen));
        QVERIFY(tapNamed(screen, "menu-Удалить чат"));
        QTRY_VERIFY(dialogOpen(screen));
        QWidget* check = overlayNamed(screen, "deleteBothCheck");
        QVERIFY(check);
        // The box is ticked before the action is triggered, because the request sent by that
        // action carries the choice as its scope, here "both".
        tap(check);
        dialogAction(screen, "Удалить")->trigger();
        QTRY_VERIFY(p.closed());
        // The same "left" result is handed back after leaving a group, so the opener sees one
        // outcome for both ways of losing a chat.
        QCOMPARE(p.result().toString(), QStringLiteral("left"));
        const QList<TestServer::Request> sent = ss.s.server->requestsTo("DELETE", "/chats/c1");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().query.queryItemValue("scope"), QStringLiteral("both"));
        QVERIFY(!appState().isPinned("c1"));
        QVERIFY(!appState().isArchived("c1"));
    }

    // The body shows the whole name, while the tick box takes the first word only: "Борис Орлов"
    // gives "Борис".
    void deleteDialogNamesTheFirstWord() {
        ss.s.server->data().users["u2"]["display_name"] = "Борис Орлов";
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис Орлов")));
        QVERIFY(openMenu(p.screen));
        QVERIFY(tapNamed(p.screen, "menu-Удалить чат"));
        QTRY_VERIFY(dialogOpen(p.screen));
        QCOMPARE(OverlayHost::of(p.screen)->topmost()->findChild<DialogCard*>()->bodyLabel()->text(),
                 QStringLiteral("Переписка с Борис Орлов исчезнет из списка чатов."));
        QCOMPARE(overlayNamed(p.screen, "deleteBothCheck")->accessibleName(),
                 QStringLiteral("Удалить и у Борис"));
        // Cancelling closes the dialog alone: no DELETE reaches the server and the chat screen
        // stays open.
        dialogAction(p.screen, "Отмена")->trigger();
        QTRY_VERIFY(!dialogOpen(p.screen));
        QCOMPARE(ss.s.requestCount("DELETE", "/chats/c1"), 0);
        QVERIFY(!p.closed());
    }

    void leavingForgetsTheArchiveMark() {
        appState().setArchived("c3", true);
        // Makes u4 the owner, so the signed-in user leaves as an ordinary member.
        ss.s.server->data().chats["c3"]["owner_id"] = "u4";
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        QVERIFY(openMenu(p.screen));
        QVERIFY(tapNamed(p.screen, "menu-Покинуть группу"));
        QTRY_VERIFY(dialogOpen(p.screen));
        dialogAction(p.screen, "Покинуть")->trigger();
        QTRY_VERIFY(p.closed());
        QCOMPARE(p.result().toString(), QStringLiteral("left"));
        QCOMPARE(ss.s.requestCount("POST", "/chats/c3/leave"), 1);
        QVERIFY(!appState().isArchived("c3"));
        QVERIFY(!appState().isPinned("c3"));
    }

    // Clearing takes away what the server holds, but a message that is still on its way has no
    // server copy yet and must stay on the screen.
    void clearingKeepsASendingMessage() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        ChatScreen* screen = p.screen;
        Message sending;
        sending.kind = "text";
        sending.text = "Выезжаем в семь";
        // The provisional message gets a temporary id, which is how it is recognised after the
        // clearing.
        const QString tempId = screen->controller()->addProvisional(sending);
        QVERIFY(openMenu(screen));
        QVERIFY(tapNamed(screen, "menu-Очистить историю"));
        QVERIFY(waitSheet(screen, "clearSheet"));
        // The owner of c3 is left as seeded here, and both scopes are offered. With the owner
        // changed, plainMemberClearsOnlyForSelf sees just the second one.
        QCOMPARE(sheetTitles(screen), (QStringList{"Очистить у всех участников", "Очистить только у меня"}));
        QVERIFY(tapNamed(screen, "clear-me"));
        // The list must hold exactly this one id: every loaded message is gone and the one being
        // sent has survived.
        QTRY_COMPARE(idsOf(screen), QStringList{tempId});
        const QList<TestServer::Request> sent = ss.s.server->requestsTo("DELETE", "/chats/c3/messages");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().query.queryItemValue("scope"), QStringLiteral("me"));
        QCOMPARE(toastText(screen), QStringLiteral("История очищена"));
    }

    void plainMemberClearsOnlyForSelf() {
        ss.s.server->data().chats["c3"]["owner_id"] = "u4";
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        QVERIFY(openMenu(p.screen));
        // Read while the menu is still the open sheet, since sheetTitles is used on whatever sheet
        // is showing. The missing entry agrees with the "plain group member" row above.
        QVERIFY(!sheetTitles(p.screen).contains("Автоудаление"));
        QVERIFY(tapNamed(p.screen, "menu-Очистить историю"));
        QVERIFY(waitSheet(p.screen, "clearSheet"));
        QCOMPARE(sheetTitles(p.screen), QStringList{"Очистить только у меня"});
    }

    void choosingTheCurrentPeriodSendsNothing() {
        ss.s.server->data().chats["c3"]["ttl_seconds"] = 86400;
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        ChatScreen* screen = p.screen;
        // The reference passed to openPushed names no period, so the mark in the header shows that
        // the screen has learned the 86400 seconds from the server. Opening the menu earlier could
        // offer a sheet that does not know the current choice.
        QTRY_VERIFY(screen->header()->ttlMark()->isVisibleTo(screen->header()));
        QVERIFY(openMenu(screen));
        QVERIFY(tapNamed(screen, "menu-Автоудаление"));
        QVERIFY(waitSheet(screen, "ttlSheet"));
        QVERIFY(overlayNamed(screen, "ttlCurrent"));
        QVERIFY(tapNamed(screen, "ttl-86400"));
        QTRY_COMPARE(openOverlays(screen), 0);
        // A zero count proves something only once the traffic has settled; checked at once, it
        // could merely mean that the request had not gone out yet.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(ss.s.requestCount("PUT", "/chats/c3/ttl"), 0);

        // The counterpart: another period does send one PUT, and the 60 seconds appear in the
        // header as "1 минута".
        QVERIFY(openMenu(screen));
        QVERIFY(tapNamed(screen, "menu-Автоудаление"));
        QVERIFY(tapNamed(screen, "ttl-60"));
        QTRY_COMPARE(ss.s.requestCount("PUT", "/chats/c3/ttl"), 1);
        QTRY_COMPARE(screen->header()->ttlMark()->toolTip(), QStringLiteral("Автоудаление: 1 минута"));
    }
};

// Classes with Q_OBJECT that are declared in a .cpp file need their moc output included in that
// same file, which is why the include comes after them.
QUORVANE_TEST(ChatMenuEntriesTest)
QUORVANE_TEST(ChatMenuActionsTest)
#include "menu_test.moc"
