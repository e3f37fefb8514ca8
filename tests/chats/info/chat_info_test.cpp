/*
 * Tests a chat's information page, its members, its bans and its edit page against a test server
 * that holds the chats, records requests and can be told to fail. A test prepares server data or a
 * fault, opens a page through the session, acts on widgets found by name, and then compares the
 * page with the recorded requests or the server's data. What depends on a reply or an animation is
 * awaited with the QTRY macros; a plain check right after an action states what must already hold.
 */
#include "info_fixture.h"
#include "test_registry.h"

using namespace infotest;
using chatinfodemo::kForeignChannel;
using chatinfodemo::kGroup;
using chatinfodemo::kOwnChannel;

namespace {

// A chat the server does not know: its reload fails and the page keeps the map it was given.
QJsonObject givenChat(QJsonObject keys) {
    // The same id is passed to openInfo. Inserting replaces an id already in the keys, so the map
    // and the opened chat agree.
    keys.insert("id", "gone");
    return keys;
}

} // namespace

// The information page: what each viewer sees, the switches, the links, the realtime frames, leaving.
class ChatInfoScreenTest : public QObject {
    Q_OBJECT
    InfoSession is;

private Q_SLOTS:
    void init() { is.begin(); }
    void cleanup() { is.end(); }

    // The rights come from the map alone; a missing role is an ordinary member.
    void sectionsFollowTheRights_data() {
        QTest::addColumn<QJsonObject>("chat");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        const QStringList everyAdminPart{"editButton", "manageSection", "deleteTile"};
        // Neither my_role nor members_can_add is in this map, so the viewer can leave and report
        // but gets no way to edit, manage, delete or add.
        QTest::newRow("member without a role")
            << givenChat({{"type", "group"}, {"title", "Без роли"}, {"is_member", true}})
            << QStringList{"actionRow", "reportTile", "leaveTile", "membersSection", "sharedMediaCard"}
            << QStringList{"editButton", "manageSection", "deleteTile", "joinButton", "action-add"};
        // Membership is read from is_member, not from the role: my_role says "member", yet the
        // page offers joining and leaves out the parts meant for members.
        QTest::newRow("channel, not a member")
            << givenChat(
                   {{"type", "channel"}, {"title", "Чужой"}, {"handle", "foreign"}, {"my_role", "member"}})
            << QStringList{"joinButton", "reportTile"}
            << QStringList{"actionRow", "membersSection", "sharedMediaCard", "leaveTile", "editButton"};
        // An owner can both leave and delete, but is not offered to report the group.
        QTest::newRow("group owner")
            << givenChat({{"type", "group"}, {"title", "Моя"}, {"is_member", true}, {"my_role", "owner"}})
            << QStringList{"editButton", "manageSection",           "deleteTile", "leaveTile",
                           "action-add", "switch-members_can_send", "bansTile"}
            << QStringList{"reportTile", "joinButton"};
        // An administrator edits and manages like the owner, but deleting stays with the owner,
        // and reporting is offered.
        QTest::newRow("group administrator")
            << givenChat({{"type", "group"}, {"title", "Чужая"}, {"is_member", true}, {"my_role", "admin"}})
            << QStringList{"editButton", "manageSection", "reportTile"} << QStringList{"deleteTile"};
        // A subscriber does not see who else is in the channel, while the ordinary group member in
        // the first row does see the member section.
        QTest::newRow("channel subscriber")
            << givenChat(
                   {{"type", "channel"}, {"title", "Канал"}, {"is_member", true}, {"my_role", "member"}})
            << QStringList{"actionRow", "sharedMediaCard", "reportTile"}
            << QStringList{"membersSection", "action-add", "manageSection"};
        // Running a channel opens its member section and bans, but the two switches about what
        // members may do belong to groups.
        QTest::newRow("channel administrator has no group switches")
            << givenChat({{"type", "channel"}, {"title", "Канал"}, {"is_member", true}, {"my_role", "admin"}})
            << QStringList{"manageSection", "bansTile", "membersSection"}
            << QStringList{"switch-members_can_send", "switch-members_can_add"};
    }
    void sectionsFollowTheRights() {
        QFETCH(QJsonObject, chat);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        ChatInfoScreen* page = is.openInfo("gone", chat);
        QVERIFY(page);
        // The name is given as the failure message, since one row checks several parts and the
        // line alone would not tell which is wrong.
        for (const QString& name : present)
            QVERIFY2(shown(page, name), qPrintable(name));
        for (const QString& name : absent)
            QVERIFY2(!shown(page, name), qPrintable(name));
    }

    void joinLabelAndSubtitleForANonMember() {
        ChatInfoScreen* page = is.openInfo(kForeignChannel);
        QVERIFY(page);
        QVERIFY(!page->_isMember());
        QCOMPARE(qobject_cast<PrimaryButton*>(shown(page, "joinButton"))->label(), QString("Подписаться"));
        QCOMPARE(qobject_cast<TextLabel*>(shown(page, "infoSubtitle"))->text(),
                 QString("4 подписчика · публичный канал"));
        // The member list is not asked for on behalf of somebody outside the channel, so the 4 in
        // the subtitle comes from the chat itself.
        QCOMPARE(is.ss.s.requestCount("GET", "/chats/" + kForeignChannel + "/members"), 0);
        // Joining makes the page a member's page.
        tap(shown(page, "joinButton"));
        // The member's parts appear after the server has answered, hence the wait; the join button
        // must be gone by then.
        QTRY_VERIFY(shown(page, "actionRow"));
        QVERIFY(!shown(page, "joinButton"));
    }

    // Switches default on for sending and off for adding; counts fall back to the loaded members.
    void defaultsOfMissingKeys() {
        ChatInfoScreen* page =
            is.openInfo("gone", givenChat({{"type", "group"}, {"is_member", true}, {"my_role", "owner"}}));
        QVERIFY(page);
        QVERIFY(qobject_cast<SwitchTile*>(shown(page, "switch-members_can_send"))->value());
        QVERIFY(!qobject_cast<SwitchTile*>(shown(page, "switch-members_can_add"))->value());
        // The map carries no count and the server does not know this chat, so no members are
        // loaded either and the count ends at 0.
        QCOMPARE(page->_count(), 0);
        QCOMPARE(qobject_cast<TextLabel*>(shown(page, "infoSubtitle"))->text(),
                 QString("0 участников · частная группа"));
        // An ordinary member without the adding right cannot add.
        ChatInfoScreen* member = is.openInfo(
            "gone", givenChat({{"type", "group"}, {"is_member", true}, {"members_can_add", "yes"}}));
        // The key is there but holds the text "yes". That is not the boolean true, so it does not
        // grant the right.
        QVERIFY(!member->_canAdd());
    }

    // The online number shows in a group only, never in a channel, even to its owner.
    void onlineCountOnlyInGroups_data() {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("subtitle");
        // The chat has ten members, three of them online; the channel row below has its count and
        // its kind but no online part.
        QTest::newRow("group") << kGroup << QString("10 участников, 3 в сети");
        QTest::newRow("channel") << kOwnChannel << QString("3 подписчика · публичный канал");
    }
    void onlineCountOnlyInGroups() {
        QFETCH(QString, chatId);
        QFETCH(QString, subtitle);
        ChatInfoScreen* page = is.openInfo(chatId);
        QVERIFY(page);
        // The members must be loaded in both rows. Otherwise the channel could lack the online
        // number merely because nobody was there to count.
        QVERIFY(!page->members().isEmpty());
        QCOMPARE(qobject_cast<TextLabel*>(shown(page, "infoSubtitle"))->text(), subtitle);
    }

    void linkActionCopiesTheInviteLinkFirst() {
        ChatInfoScreen* page = is.openInfo("gone", givenChat({{"type", "group"},
                                                              {"is_member", true},
                                                              {"handle", "open_group"},
                                                              {"invite_link", "http://127.0.0.1/join/abc"}}));
        QVERIFY(page);
        // The chat has both a public name and an invite link, and this action takes the link. The
        // public name has its own row, which copies it with an @ in front.
        tap(shown(page, "action-link"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("http://127.0.0.1/join/abc"));
        QCOMPARE(toastText(page), QString("Ссылка скопирована"));
        tap(shown(page, "copyPublicLink"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("@open_group"));
    }

    void refusedSwitchMovesBackWithTheServersText() {
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        // From here on the server refuses edits of the chat with 403 and this text; the page has
        // been loaded already.
        chatinfodemo::failChatEdits(*is.server(), 403, "Недостаточно прав");
        auto* tile = qobject_cast<SwitchTile*>(shown(page, "switch-members_can_add"));
        QVERIFY(!tile->value());
        // The tap goes to the toggle inside the tile, not to the tile.
        tap(tile->toggle());
        // At once the switch moves; the refusal puts it back.
        QVERIFY(page->chat().value("members_can_add").toBool());
        QTRY_COMPARE(toastText(page), QString("Недостаточно прав"));
        QVERIFY(!page->chat().value("members_can_add").toBool());
        // The tile is looked up again by name, so the check reads the one on the page now and not
        // the pointer taken before the refusal.
        QVERIFY(!qobject_cast<SwitchTile*>(shown(page, "switch-members_can_add"))->value());
        // The request carries just the changed switch, so other settings of the chat are not
        // overwritten by saving this one.
        QCOMPARE(is.server()->requestsTo("PATCH", "/chats/" + kGroup).last().jsonObject(),
                 QJsonObject({{"members_can_add", true}}));
    }

    void resetLinkAsksAndShowsTheNewOne() {
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        // A copy of the text is kept, because the page's own link is replaced by the reset.
        const QString before = *page->_inviteLink();
        tap(shown(page, "resetInviteLink"));
        // The link changes after the question is confirmed, since a reset must not follow from a
        // single tap.
        QTRY_VERIFY(dialogOpen(page));
        dialogAction(page, "Сбросить")->trigger();
        QTRY_COMPARE(toastText(page), QString("Создана новая ссылка"));
        QVERIFY(*page->_inviteLink() != before);
    }

    void realtimeFramesOfThisChatOnly() {
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        TestServer* server = is.server();
        // Opening the page has already asked for the chat and its members; without clearing, those
        // requests would be counted below.
        server->clearRequests();
        bool otherChatsFrame = false;
        // This listener is a marker: once it has seen the frame for c3, the test knows the frame
        // has arrived and can check that the page did nothing.
        Realtime::instance().addListener(page, [&otherChatsFrame](const QJsonObject& frame) {
            if (frame.value("chat_id").toString() == "c3") otherChatsFrame = true;
        });
        server->sendToUser("u1", QJsonObject{{"type", "chat_updated"}, {"chat_id", "c3"}});
        QTRY_VERIFY(otherChatsFrame); // the page has had it too: its listener comes first
        // A count of 0 means something only when no request is still on its way.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(is.ss.s.requestCount("GET", "/chats/" + kGroup), 0);
        // A service message in the chat reloads the members but not the chat itself: the member
        // path reaches 1 while the chat's own path stays at 0.
        server->sendToUser("u1", QJsonObject{{"type", "message"}, {"chat_id", kGroup}, {"kind", "service"}});
        QTRY_COMPARE(is.ss.s.requestCount("GET", "/chats/" + kGroup + "/members"), 1);
        QCOMPARE(is.ss.s.requestCount("GET", "/chats/" + kGroup), 0);
        // A changed chat is fetched again, which is the one request to the chat's own path since
        // the clearing.
        server->sendToUser("u1", QJsonObject{{"type", "chat_updated"}, {"chat_id", kGroup}});
        QTRY_COMPARE(is.ss.s.requestCount("GET", "/chats/" + kGroup), 1);
        // A chat deleted elsewhere closes the page with the result "left", the same one the viewer
        // gets by leaving.
        server->sendToUser("u1", QJsonObject{{"type", "chat_deleted"}, {"chat_id", kGroup}});
        QTRY_VERIFY(is.closing->closed);
        QCOMPARE(is.closing->result.toString(), QString("left"));
    }

    // Leaving from the information page closes it and the conversation under it, and frees the pin.
    void leavingClosesBothAndDropsThePin() {
        AppState& state = appState();
        // The pin is set before the pages open, so that its removal at the end can be seen.
        state.togglePin(kGroup);
        QVERIFY(state.isPinned(kGroup));
        Pushed p;
        QVERIFY(openPushed(is.ss, p, chatRef(kGroup, "group", "Клуб путешественников")));
        // The page is reached by tapping the conversation's header, so that the conversation
        // really lies under it.
        tap(p.screen->header()->titleArea());
        QTRY_VERIFY(qobject_cast<ChatInfoScreen*>(is.nav()->top()));
        auto* page = qobject_cast<ChatInfoScreen*>(is.nav()->top());
        // The leave tile is tapped once the members are loaded and the transition is over, when
        // the layout no longer moves under the pointer.
        QTRY_VERIFY(!page->membersLoading() && !is.nav()->isAnimating());
        tap(shown(page, "leaveTile"));
        QTRY_VERIFY(dialogOpen(page));
        dialogAction(page, "Покинуть")->trigger();
        // The conversation itself must close with the result "left"; checking the information page
        // alone would miss a chat left open below.
        QTRY_VERIFY(p.closed());
        QCOMPARE(p.result().toString(), QString("left"));
        QVERIFY(!qobject_cast<ChatInfoScreen*>(is.nav()->top()));
        QVERIFY(!state.isPinned(kGroup));
        QCOMPARE(is.ss.s.requestCount("POST", "/chats/" + kGroup + "/leave"), 1);
    }

    void deletingForAllDropsArchiveAndFailureKeepsThePage() {
        AppState& state = appState();
        // The chat is archived first: the refused deletion has to keep this mark and the
        // successful one has to remove it.
        state.setArchived(kGroup, true);
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        // The first attempt meets a server error. The page shows the server's text, stays open and
        // changes nothing in the local state.
        chatinfodemo::failChatDeletes(*is.server(), 500, "Сервер не смог удалить чат");
        tap(shown(page, "deleteTile"));
        QTRY_VERIFY(dialogOpen(page));
        dialogAction(page, "Удалить навсегда")->trigger();
        QTRY_COMPARE(toastText(page), QString("Сервер не смог удалить чат"));
        QVERIFY(!is.closing->closed);
        QVERIFY(state.isArchived(kGroup));
        // With the fault gone, the second attempt from the same page goes through, which shows
        // that the failure did not block it.
        is.server()->clearFaults();
        tap(shown(page, "deleteTile"));
        QTRY_VERIFY(dialogOpen(page));
        dialogAction(page, "Удалить навсегда")->trigger();
        QTRY_VERIFY(is.closing->closed);
        QCOMPARE(is.closing->result.toString(), QString("left"));
        QVERIFY(!state.isArchived(kGroup));
        // The scope travels in the query of the DELETE request, and "both" is what deletes the
        // chat for the other members too.
        QCOMPARE(is.server()->requestsTo("DELETE", "/chats/" + kGroup).last().query.queryItemValue("scope"),
                 QString("both"));
    }
};

// The member section, the member sheet's role table, removing, adding and the bans page.
class ChatMembersTest : public QObject {
    Q_OBJECT
    InfoSession is;

    // Shortens the member list on the server before the page is opened, so the page loads exactly
    // this many. Ids are dropped from the end. The list is only shortened: with ten members in the
    // group, a number above ten changes nothing.
    ChatInfoScreen* openGroupWith(int members) {
        QJsonObject& group = is.server()->data().chats[kGroup];
        QJsonArray ids = group.value("member_ids").toArray();
        while (ids.size() > members)
            ids.removeLast();
        // The array read above is a copy, so it has to be written back into the server's chat.
        group["member_ids"] = ids;
        return is.openInfo(kGroup);
    }

private Q_SLOTS:
    void init() { is.begin(); }
    void cleanup() { is.end(); }

    void searchFromNineMembers_data() {
        QTest::addColumn<int>("members");
        QTest::addColumn<bool>("search");
        // Eight and nine lie on the two sides of the limit: the search field appears from the
        // ninth member.
        QTest::newRow("8") << 8 << false;
        QTest::newRow("9") << 9 << true;
    }
    void searchFromNineMembers() {
        QFETCH(int, members);
        QFETCH(bool, search);
        ChatInfoScreen* page = openGroupWith(members);
        QVERIFY(page);
        QCOMPARE(int(page->members().size()), members);
        QCOMPARE(bool(shown(page, "memberSearch")), search);
        QCOMPARE(page->membersSection()->labelText(), QStringLiteral("Участники · %1").arg(members));
    }

    void searchFindsByPartOfAHandle_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        // The query is looked for anywhere in a handle, not just at its start.
        QTest::newRow("part of a handle") << "travel" << QStringList{"ci_u4"};
        // Spaces around the query are dropped and letter case does not matter, so this finds the
        // same person as "kira" would.
        QTest::newRow("case and spaces") << "  KIRA " << QStringList{"ci_u1"};
        // Case is ignored for Cyrillic letters as well: the small letters typed here find the
        // member shown as Ольга.
        QTest::newRow("part of a name") << "ольг" << QStringList{"ci_u5"};
        QTest::newRow("nobody") << "zzz" << QStringList{};
    }
    void searchFindsByPartOfAHandle() {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        auto* field = qobject_cast<AppTextField*>(shown(page, "memberSearch"));
        QVERIFY(field);
        type(field->editor(), query);
        // The ids are compared as a whole list, so a row too many fails as well as a missing one.
        QTRY_COMPARE(page->membersSection()->shownIds(), ids);
        // The label keeps the chat's count, not the filtered one.
        QCOMPARE(page->membersSection()->labelText(), QString("Участники · 10"));
    }

    void sheetFollowsTheRoleTable_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QJsonObject>("member");
        // The member is given as the plain map a server would send, so the rows can leave the role
        // out or hold one the table does not know.
        QTest::addColumn<bool>("own");
        QTest::addColumn<QStringList>("titles");
        const QString profile = "Профиль", write = "Написать", promote = "Назначить администратором",
                      demote = "Снять права администратора", transfer = "Передать права владельца",
                      kick = "Удалить из группы";
        const QJsonObject member{{"id", "x"}, {"role", "member"}};
        const QJsonObject noRole{{"id", "x"}};
        const QJsonObject admin{{"id", "x"}, {"role", "admin"}};
        const QJsonObject owner{{"id", "x"}, {"role", "owner"}};
        const QJsonObject odd{{"id", "x"}, {"role", "moderator"}};
        const QJsonObject bot{{"id", "x"}, {"role", "member"}, {"is_bot", true}};
        // The owner gets the full set on an ordinary member. The rows below take entries away or
        // swap them as the member's role changes.
        QTest::newRow("owner on a member")
            << "owner" << member << false << QStringList{profile, write, promote, transfer, kick};
        // A missing role counts as "member", so the entries match those of the row above.
        QTest::newRow("owner on a member without a role")
            << "owner" << noRole << false << QStringList{profile, write, promote, transfer, kick};
        QTest::newRow("owner on an admin")
            << "owner" << admin << false << QStringList{profile, write, demote, transfer, kick};
        // An unknown role offers neither promoting nor demoting, because it is neither "member"
        // nor "admin". Transfer and removal stay, since they do not depend on that choice.
        QTest::newRow("owner on an unknown role")
            << "owner" << odd << false << QStringList{profile, write, transfer, kick};
        // A bot may be made an administrator but cannot be handed the ownership, so the transfer
        // entry is missing.
        QTest::newRow("owner on a bot")
            << "owner" << bot << false << QStringList{profile, write, promote, kick};
        // On the viewer's own row just the profile is left: there is nobody to write to, promote
        // or remove.
        QTest::newRow("owner's own row") << "owner" << owner << true << QStringList{profile};
        // An administrator's one extra power is to remove ordinary members; the following rows
        // show that it does not reach other administrators, the owner or an unknown role.
        QTest::newRow("admin on a member") << "admin" << member << false << QStringList{profile, write, kick};
        QTest::newRow("admin on an admin") << "admin" << admin << false << QStringList{profile, write};
        QTest::newRow("admin on the owner") << "admin" << owner << false << QStringList{profile, write};
        QTest::newRow("admin on an unknown role") << "admin" << odd << false << QStringList{profile, write};
        QTest::newRow("member on a member") << "member" << member << false << QStringList{profile, write};
        // A viewer with an empty role is treated like an ordinary member.
        QTest::newRow("no role on a bot") << "" << bot << false << QStringList{profile, write};
    }
    void sheetFollowsTheRoleTable() {
        QFETCH(QString, viewer);
        QFETCH(QJsonObject, member);
        QFETCH(bool, own);
        QFETCH(QStringList, titles);
        QStringList got;
        for (const MemberEntry& entry : memberSheetEntries(viewer, member, own, false))
            got << entry.title;
        // The order counts too, because the lists are compared item by item.
        QCOMPARE(got, titles);
    }

    // The sheet a person opens on a row shows the same entries, and the chips name the roles.
    void rowsAndTheirSheet() {
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        auto* own = qobject_cast<MemberTile*>(shown(page, "member-u1"));
        QVERIFY(own);
        // The chip is optional: the owner and the administrators have one, while an ordinary
        // member such as ci_u5 has none, not even an empty one.
        QCOMPARE(own->chipText(), std::optional<QString>("владелец"));
        QCOMPARE(qobject_cast<MemberTile*>(shown(page, "member-ci_u1"))->chipText(),
                 std::optional<QString>("администратор"));
        // A bot has this word in the status line, where it takes the place of a presence text.
        QCOMPARE(qobject_cast<MemberTile*>(shown(page, "member-u6"))->statusText(), QString("бот"));
        QVERIFY(!memberRow(page, "ci_u5")->chipText());
        tap(shown(page, "member-u2"));
        QVERIFY(waitSheet(page, "memberSheet"));
        QCOMPARE(sheetTitles(page), (QStringList{"Профиль", "Написать", "Снять права администратора",
                                                 "Передать права владельца", "Удалить из группы"}));
        // The page's viewer owns the group and u2 is an administrator, so the sheet holds the
        // demoting entry, and using it must also take the chip off the row.
        QVERIFY(tapNamed(page, "memberAction-Снять права администратора"));
        QTRY_COMPARE(toastText(page), QString("Борис больше не администратор"));
        // Rows built again show on the next turn of the event loop: wait for the new one.
        QTRY_VERIFY([page] {
            auto* tile = qobject_cast<MemberTile*>(shown(page, "member-u2"));
            return tile && !tile->chipText();
        }());
    }

    void kickRemovesTheRowAtOnce() {
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        // The reload after the removal never answers: the row goes without it.
        TestServer::Fault held;
        // The fault is added after the page has loaded; earlier, it would have kept the page
        // itself from opening.
        held.method = "GET";
        // Matches the chat and its member list but no longer path. With the method GET the removal
        // request is let through and just the reload hangs.
        held.path = QRegularExpression("^/chats/" + kGroup + "(/members)?$");
        held.stall = true;
        is.server()->addFault(held);
        tap(memberRow(page, "ci_u5"));
        QVERIFY(tapNamed(page, "memberAction-Удалить из группы"));
        QTRY_VERIFY(dialogOpen(page));
        dialogAction(page, "Удалить")->trigger();
        QTRY_VERIFY(!page->membersSection()->shownIds().contains("ci_u5"));
        // Ten members less one: the other rows must stay although no new list has come.
        QCOMPARE(page->membersSection()->shownIds().size(), 9);
        QCOMPARE(toastText(page), QString("Ольга удалён(а)"));
        // Removing somebody also puts them on the server's list of banned people.
        QVERIFY(is.server()->data().chats[kGroup].value("banned_ids").toArray().contains("ci_u5"));
    }

    void refusedKickKeepsTheRow() {
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        // The server answers the removal with 403, so the row must outlive the confirmed dialog
        // and the toast must carry the server's own text.
        chatinfodemo::failKicks(*is.server(), 403, "Нельзя удалить этого участника");
        tap(memberRow(page, "ci_u5"));
        QVERIFY(tapNamed(page, "memberAction-Удалить из группы"));
        QTRY_VERIFY(dialogOpen(page));
        dialogAction(page, "Удалить")->trigger();
        QTRY_COMPARE(toastText(page), QString("Нельзя удалить этого участника"));
        QVERIFY(memberRow(page, "ci_u5"));
    }

    // Refusals bring the dialog (never the "added" toast); copying is offered only with an invite link.
    void refusalsShowTheDialog_data() {
        QTest::addColumn<bool>("owner");
        QTest::newRow("owner with an invite link") << true;
        QTest::newRow("member without one") << false;
    }
    void refusalsShowTheDialog() {
        QFETCH(bool, owner);
        QJsonObject& group = is.server()->data().chats[kGroup];
        // Turns the viewer into an ordinary member: u2 takes the group and the list of
        // administrators is replaced. Adding is opened to members, as otherwise the add action
        // would be missing and the test could not start.
        if (!owner) {
            group["owner_id"] = "u2";
            group["admin_ids"] = QJsonArray{"ci_u1"};
            group["members_can_add"] = true;
        }
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        // The invite link reaches the owner and not the ordinary member, which is what decides
        // about the copy button later on.
        QCOMPARE(bool(page->_inviteLink()), owner);
        tap(shown(page, "action-add"));
        QTRY_VERIFY(qobject_cast<UserPickerScreen*>(is.nav()->top()));
        auto* picker = qobject_cast<UserPickerScreen*>(is.nav()->top());
        QTRY_VERIFY(!is.nav()->isAnimating());
        type(picker->searchField()->editor(), "sha");
        tap(pickerRow(picker, chatinfodemo::kShy));
        // The field is emptied so that the second query does not continue the first. The person
        // picked before stays chosen, as the dialog further down names them.
        picker->searchField()->setText(QString());
        type(picker->searchField()->editor(), "admin");
        tap(pickerRow(picker, "u5"));
        tap(picker->actionButton());
        QTRY_VERIFY(dialogOpen(page));
        // The dialog lies over the information page, not the picker, so it is taken from that
        // page's overlay host.
        OverlayEntry* dialog = OverlayHost::of(page)->topmost();
        auto* card = dialog->findChild<DialogCard*>("refusedDialog");
        QVERIFY(card);
        QCOMPARE(card->title(), QString("Не всех удалось добавить"));
        // One of the two people picked refuses invitations, and the dialog names just that one.
        QCOMPARE(card->bodyLabel()->text(),
                 QString("Саша запретил(и) приглашать себя в группы. Отправь им ссылку-приглашение."));
        // Without a link there is nothing to copy, so the member gets a dialog that can only be
        // acknowledged.
        QCOMPARE(bool(dialogAction(page, "Скопировать ссылку")), owner);
        QVERIFY(!toastText(page).startsWith("Добавлено"));
        if (owner) {
            dialogAction(page, "Скопировать ссылку")->trigger();
            QTRY_COMPARE(QGuiApplication::clipboard()->text(), *page->_inviteLink());
        } else {
            dialogAction(page, "Понятно")->trigger();
        }
        // One refusal does not undo the rest: the second person picked has been added and shows up
        // in the list.
        QTRY_VERIFY(memberRow(page, "u5"));
    }

    void addedPeopleAreCounted() {
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        // This is the other way to the picker, the tile among the members instead of the action at
        // the top of the page.
        tap(shown(page, "addMembersTile"));
        QTRY_VERIFY(qobject_cast<UserPickerScreen*>(is.nav()->top()));
        auto* picker = qobject_cast<UserPickerScreen*>(is.nav()->top());
        QTRY_VERIFY(!is.nav()->isAnimating());
        type(picker->searchField()->editor(), "admin");
        tap(pickerRow(picker, "u5"));
        tap(picker->actionButton());
        // The number takes the Russian singular form for one person.
        QTRY_COMPARE(toastText(page), QString("Добавлено: 1 человек"));
        QTRY_VERIFY(memberRow(page, "u5"));
    }

    void bansListAndUnban() {
        ChatInfoScreen* page = is.openInfo(kGroup);
        QVERIFY(page);
        tap(shown(page, "bansTile"));
        QTRY_VERIFY(qobject_cast<_BansScreen*>(is.nav()->top()));
        auto* bans = qobject_cast<_BansScreen*>(is.nav()->top());
        // The list comes from the server, so its size is read once loading has ended.
        QTRY_VERIFY(!bans->loading());
        QCOMPARE(bans->bans().size(), 2);
        QWidget* row = shown(bans, "ban-ci_b1");
        QVERIFY(row);
        // The button is searched for inside this person's row, since another banned person is
        // listed with a button of the same kind.
        tap(row->findChild<QWidget*>("unban"));
        QTRY_COMPARE(toastText(bans), QString("Павел может вернуться по ссылке"));
        // There is no wait here: by the time the toast is shown, the row must be gone.
        QVERIFY(!shown(bans, "ban-ci_b1"));
        QVERIFY(!is.server()->data().chats[kGroup].value("banned_ids").toArray().contains("ci_b1"));
    }

    void failedBansLoadToastsAndShowsTheEmptyState() {
        // The fault has to be in place before the page is made, because the page loads its list
        // when it opens.
        chatinfodemo::failBans(*is.server(), 500, "Список недоступен");
        auto* bans = new _BansScreen(kGroup);
        QVERIFY(is.push(bans));
        QTRY_VERIFY(!bans->loading());
        QCOMPARE(toastText(bans), QString("Список недоступен"));
        // After a failed load the page looks the same as with an empty list, so the toast is what
        // tells the viewer of the error.
        auto* empty = qobject_cast<EmptyState*>(shown(bans, "bansEmpty"));
        QVERIFY(empty);
        QCOMPARE(empty->title(), QString("Никого нет"));
    }
};

// The edit page: validation, the four keys it sends, the picture it uploads.
class EditChatScreenTest : public QObject {
    Q_OBJECT
    InfoSession is;

    // Opens the edit page on a map built here instead of one fetched from the server. Keys in
    // extra replace the basic ones, so a test can give a handle or a null picture. The result is
    // null when the page could not be pushed, which is why callers check it first.
    EditChatScreen* openEdit(QJsonObject extra = {}) {
        QJsonObject chat{{"id", kGroup},
                         {"type", "group"},
                         {"title", "Клуб путешественников"},
                         {"description", "Маршруты"},
                         {"handle", ""},
                         {"avatar_url", "/media/avatar_u1.png"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            chat.insert(it.key(), it.value());
        auto* page = new EditChatScreen(chat);
        return is.push(page) ? page : nullptr;
    }
    // Gives the body of the latest edit request, or an empty object when none was sent. The
    // refusal tests rely on the second case to show that nothing left the page.
    QJsonObject lastPatch() const {
        const QList<TestServer::Request> sent = is.server()->requestsTo("PATCH", "/chats/" + kGroup);
        return sent.isEmpty() ? QJsonObject() : sent.last().jsonObject();
    }

private Q_SLOTS:
    void init() { is.begin(); }
    void cleanup() {
        // The installed picker is not tied to a page or a session, so it is taken out here;
        // otherwise the next test would be given a picture from a temporary folder that is gone.
        FilePickers::install(nullptr);
        is.end();
    }

    void blankTitleIsRefused() {
        EditChatScreen* page = openEdit();
        QVERIFY(page);
        page->titleField()->setText(QString());
        // Three spaces are typed, not left out: the title is trimmed before the check, so it
        // counts as empty.
        type(page->titleField()->editor(), "   ");
        tap(page->saveButton());
        QCOMPARE(toastText(page), QString("Название не может быть пустым"));
        // The refusal happens in the page itself. Waiting for a quiet network makes sure a late
        // request would have been noticed.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(lastPatch().isEmpty());
    }

    void linkRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // empty: refused
        // A leading @ is accepted as typed and dropped before sending.
        QTest::newRow("leading @") << "@hiking"
                                   << "hiking";
        // One letter and 31 more make 32 characters, the longest name allowed.
        QTest::newRow("32 characters") << "a" + QString(31, 'b') << "a" + QString(31, 'b');
        QTest::newRow("starts with a digit") << "1club"
                                             << "";
        // One character short of the minimum of 4.
        QTest::newRow("3 characters") << "abc"
                                      << "";
        QTest::newRow("hyphen") << "hik-ing"
                                << "";
        // Outer spaces are trimmed, and the underscore and the digit are allowed after the first
        // letter.
        QTest::newRow("spaces around") << "  trail_2 "
                                       << "trail_2";
    }
    void linkRules() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        EditChatScreen* page = openEdit();
        QVERIFY(page);
        // The basic chat has an empty handle, and that is what makes it private at the start.
        QVERIFY(!page->isPublic());
        tap(page->typeTile(true));
        QVERIFY(page->isPublic());
        // The field for the public name belongs to the public type and comes into view after the
        // tap, so the test waits for it before filling it in.
        QTRY_VERIFY(page->handleField()->isVisibleTo(page));
        page->handleField()->setText(typed);
        tap(page->saveButton());
        if (sent.isEmpty()) {
            QCOMPARE(toastText(page),
                     QString("Ссылка: 4–32 символа, латиница, цифры и _, начинается с буквы"));
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(lastPatch().isEmpty());
            // A refused name leaves the page open, so the checks of a finished save below do not
            // apply.
            return;
        }
        QTRY_VERIFY(is.closing->closed);
        QCOMPARE(lastPatch().value("handle").toString(), sent);
        // The page closes with the saved chat as its result, so the page that opened it can take
        // the new values from there.
        QCOMPARE(is.closing->result.value<QJsonObject>().value("handle").toString(), sent);
    }

    // Private sends an empty handle whatever the field holds; a removed picture an empty path; always four
    // keys.
    void privateAndRemovedPhotoSendEmptyTexts() {
        EditChatScreen* page = openEdit({{"handle", "travel_club"}});
        QVERIFY(page);
        QVERIFY(page->isPublic());
        QCOMPARE(page->handleField()->text(), QString("travel_club"));
        tap(page->typeTile(false));
        QTRY_VERIFY(!page->handleField()->isVisibleTo(page));
        QCOMPARE(page->explanationText(),
                 QString("В частный чат можно попасть только по ссылке-приглашению."));
        // Going private and back shows that the name is hidden and not erased: the field still
        // holds travel_club.
        tap(page->typeTile(true));
        QTRY_VERIFY(page->handleField()->isVisibleTo(page));
        QCOMPARE(page->handleField()->text(), QString("travel_club"));
        // Ends on the private type with the name still in the field, which is the case where the
        // field and the sent value must differ.
        tap(page->typeTile(false));
        QVERIFY(page->removePhotoButton()->isVisibleTo(page));
        tap(page->removePhotoButton());
        // With no picture left, there is nothing to remove, and the button goes at once, before
        // saving.
        QVERIFY(!page->removePhotoButton()->isVisibleTo(page));
        // The spaces around the title and the description are there to be trimmed in the request.
        page->titleField()->setText("  Клуб  ");
        page->descriptionField()->setText(" Новое описание ");
        tap(page->saveButton());
        QTRY_VERIFY(is.closing->closed);
        // The whole object is compared, so an extra key would fail as well as a missing one.
        QCOMPARE(
            lastPatch(),
            (QJsonObject{
                {"title", "Клуб"}, {"description", "Новое описание"}, {"avatar_url", ""}, {"handle", ""}}));
        // The edit page is closed by now, so the toast is looked for from the navigator.
        QCOMPARE(toastText(is.nav()), QString("Сохранено"));
    }

    void failedSaveKeepsThePage() {
        EditChatScreen* page = openEdit();
        QVERIFY(page);
        chatinfodemo::failChatEdits(*is.server(), 422, "Название занято");
        tap(page->saveButton());
        QTRY_COMPARE(toastText(page), QString("Название занято"));
        QVERIFY(!is.closing->closed);
        // The saving state must be over after a failure, and what the fields hold is kept, so that
        // the person can try again.
        QVERIFY(!page->saving());
        QCOMPARE(page->titleField()->text(), QString("Клуб путешественников"));
    }

    // The picture goes up scaled to 1024 px wide as JPEG at quality 85, and the save sends its path.
    void pickedPictureIsScaledAndSent() {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.png");
        // Wider than the limit on purpose: 2400 by 1200 has to shrink to 1024 by 512, keeping its
        // proportions.
        QImage big(2400, 1200, QImage::Format_RGB32);
        big.fill(QColor(30, 120, 200));
        QVERIFY(big.save(path));
        FilePickers::install(std::make_unique<OnePicture>(path));
        // A null picture counts as none, so there is no button for removing it.
        EditChatScreen* page = openEdit({{"avatar_url", QJsonValue::Null}});
        QVERIFY(page);
        QVERIFY(!page->removePhotoButton()->isVisibleTo(page));
        tap(page->avatarButton());
        // The upload is over when the page is no longer uploading and holds a path that is not
        // empty. The optional is checked before it is read.
        QTRY_VERIFY(!page->uploading() && page->avatarPath() && !page->avatarPath()->isEmpty());
        const QString url = *page->avatarPath();
        // The server keeps its media under the last part of the path, so that part is cut off and
        // used as the key.
        const QByteArray stored = is.server()->data().media.value(url.section('/', -1));
        QImage sent;
        QVERIFY(sent.loadFromData(stored));
        QCOMPARE(sent.width(), 1024);
        // The same picture is put through the same scaling function, and the bytes are compared.
        // This shows that the upload sends the scaled file as it is, without encoding it once
        // more.
        const std::optional<QString> expected = scaleImageForUpload(path, {85, 1024});
        QVERIFY(expected);
        QFile expectedFile(*expected);
        QVERIFY(expectedFile.open(QIODevice::ReadOnly));
        QCOMPARE(stored, expectedFile.readAll());
        tap(page->saveButton());
        QTRY_VERIFY(is.closing->closed);
        QCOMPARE(lastPatch().value("avatar_url").toString(), url);
    }

    // The information page takes the saved chat whole.
    void infoPageTakesTheSavedChat() {
        ChatInfoScreen* info = is.openInfo(kGroup);
        QVERIFY(info);
        tap(shown(info, "editButton"));
        QTRY_VERIFY(qobject_cast<EditChatScreen*>(is.nav()->top()));
        auto* edit = qobject_cast<EditChatScreen*>(is.nav()->top());
        QTRY_VERIFY(!is.nav()->isAnimating());
        // The title is changed in the edit page alone; the information page must learn of it
        // through the result.
        edit->titleField()->setText("Клуб странников");
        tap(edit->saveButton());
        // Compares the page itself and not its type: saving has to return to the very page the
        // edit was opened from.
        QTRY_COMPARE(is.nav()->top(), static_cast<QWidget*>(info));
        // The page is on top before its awaited result comes back, one turn of the event loop later.
        QTRY_COMPARE(info->_title(), QString("Клуб странников"));
    }
};

// The classes with Q_OBJECT are defined in this source file, so their generated moc code has to be
// included after them.
QUORVANE_TEST(ChatInfoScreenTest)
QUORVANE_TEST(ChatMembersTest)
QUORVANE_TEST(EditChatScreenTest)
#include "chat_info_test.moc"
