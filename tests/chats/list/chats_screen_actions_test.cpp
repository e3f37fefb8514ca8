// Swipes, pins, the mute sheet, selection and the bulk actions of the chats tab.
#include "chat_list_fixtures.h"
#include "chats/archived_chats_screen.h"
#include "demo_chat_list.h"
#include "test_registry.h"

using namespace listtest;

namespace {

// Waits for the PUT of a chat's mute and gives its "until".
qint64 muteUntil(TestServer& server, const QString& chatId) {
    // Reads the requests recorded up to this moment, so a caller that has just triggered a mute
    // polls it through a QTRY macro until the PUT shows up.
    const QList<TestServer::Request> sent = server.requestsTo("PUT", "/chats/" + chatId + "/mute");
    // The smallest qint64 stands for "no PUT yet". It can't be confused with the values the tests
    // look for: a positive end time, -1 for no end, or 0 for sound back on.
    if (sent.isEmpty()) return std::numeric_limits<qint64>::min();
    // The last request counts because one test mutes and unmutes the same chat several times. JSON
    // numbers are doubles, which hold millisecond timestamps exactly.
    return qint64(sent.last().jsonObject().value("until").toDouble());
}

} // namespace

// Each test builds its own server first and its window second, so the window is destroyed before
// the server it talks to. State changes are checked at once where the call makes them directly;
// what depends on the network, an overlay or a rebuilt list is polled with QTRY.
class ChatsScreenActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void swipesRevealActionsThatWork() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        ChatTile* row = w.tile("c1");
        QVERIFY(row);
        // The drag goes well past the pane: a 420 px wide row has a pane of 420 × 0.4 = 168 px, so
        // the offset must come to rest at the pane's width, not at 300. The helper returns only
        // once the row's transitions are done, so the offset can be read right away.
        drag(row, 300);
        QCOMPARE(row->openSide(), SwipeRow::Side::Start);
        QCOMPARE(row->offset(), row->paneWidth());
        QVERIFY(qAbs(row->paneWidth() - row->width() * 0.4) < 1);
        w.save("chats_list_open_swipe");
        // Opening another row closes this one.
        ChatTile* other = w.tile("c2");
        drag(other, -300);
        QCOMPARE(other->openSide(), SwipeRow::Side::End);
        QVERIFY(!row->isOpen());
        // A click on an open row only closes it.
        click(other, QPoint(20, other->height() / 2));
        QVERIFY(!other->isOpen());
        // Depth 1 means the click did not open the chat as well.
        QCOMPARE(w.nav()->depth(), 1);

        // Start side: archive.
        drag(row, 300);
        // The action rects are indexed in order: on the start side 0 is archive and 1 is mute, on
        // the end side 0 is pin and 1 is delete.
        click(row, row->actionRects(SwipeRow::Side::Start)[0].center().toPoint());
        QVERIFY(AppState::instance().isArchived("c1"));
        QTRY_VERIFY(!w.tile("c1"));

        // End side: pin, then delete asks.
        ChatTile* second = w.tile("c2");
        drag(second, -300);
        click(second, second->actionRects(SwipeRow::Side::End)[0].center().toPoint());
        QVERIFY(AppState::instance().isPinned("c2"));
        // The tile is looked up again because pinning can reorder the list, and the old pointer
        // need not be the row now shown for c2.
        second = w.tile("c2");
        drag(second, -300);
        click(second, second->actionRects(SwipeRow::Side::End)[1].center().toPoint());
        QTRY_VERIFY(w.dialog());
        QCOMPARE(w.dialog()->title(), QString("Удалить чат?"));
        QVERIFY(w.dialogAction("У себя"));
        QVERIFY(w.dialogAction("У обоих"));
        // Cancelling keeps c2 and takes the dialog away, which would otherwise cover the row
        // dragged next.
        w.dialogAction("Отмена")->trigger();
        QTRY_VERIFY(!w.dialog());

        // Mute opens the sheet.
        ChatTile* third = w.tile("c3");
        drag(third, 300);
        click(third, third->actionRects(SwipeRow::Side::Start)[1].center().toPoint());
        QTRY_VERIFY(w.overlayRow("На 3 часа"));
        QVERIFY(!w.overlayRow("Включить звук"));
    }

    void selectionDisablesSwipingAndTapsToggle() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        w.screen->toggleSel("c1");
        QCOMPARE(w.screen->headerTitle(), QString("Выбрано: 1"));
        ChatTile* row = w.tile("c2");
        // The same 300 px drag opens a row outside selection mode, so a row that stays shut here
        // shows that the selection blocks it.
        drag(row, 300);
        QVERIFY(!row->isOpen());
        click(row, QPoint(40, row->height() / 2));
        QVERIFY(w.screen->selected().contains("c2"));
        QCOMPARE(w.screen->headerTitle(), QString("Выбрано: 2"));
        QVERIFY(!w.screen->composeButton()->isVisible());
        QCOMPARE(w.nav()->depth(), 1);
        w.save("chats_list_selection");
        QTest::keyClick(w.screen, Qt::Key_Escape);
        QVERIFY(w.screen->selected().isEmpty());
    }

    void pinLimitFollowsPremium() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        // Five pins use up the limit without Premium, so the sixth is refused and only the message
        // appears.
        for (const QString& id : {"c1", "c2", "c3", "c4", "c5"})
            w.screen->togglePin(id);
        w.screen->togglePin("c6");
        QVERIFY(!AppState::instance().isPinned("c6"));
        QTRY_COMPARE(w.toastText(), QString("Можно закрепить до 5 чатов. С Premium — до 10"));
        testsupport::applyPremium(true);
        // c6 was refused earlier and is not pinned, so toggling it now pins it: 5 + 5 = 10,
        // exactly the Premium limit.
        for (const QString& id : {"c6", "c7", "c8", "c9", "c10"})
            w.screen->togglePin(id);
        QCOMPARE(AppState::instance().pinned().size(), 10);
        w.save("chats_list_pinned");
    }

    void bulkArchiveAndMuteToggle() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        AppState& state = AppState::instance();
        // A mixed selection, c2 archived and c1 not, must end with both archived instead of each
        // being flipped. The message counts both chats, including the one that was archived
        // already.
        state.setArchived("c2", true);
        w.screen->toggleSel("c1");
        w.screen->toggleSel("c2");
        w.screen->bulkArchive();
        QVERIFY(state.isArchived("c1") && state.isArchived("c2"));
        QCOMPARE(w.toastText(), QString("В архиве: 2"));
        QVERIFY(w.screen->selected().isEmpty());
        // The bulk action emptied the selection, so both are picked again. With both archived, the
        // same call now brings them back.
        w.screen->toggleSel("c1");
        w.screen->toggleSel("c2");
        w.screen->bulkArchive();
        QVERIFY(!state.isArchived("c1") && !state.isArchived("c2"));
        QCOMPARE(w.toastText(), QString("Вернули из архива"));

        // Mute follows the same rule: c3 goes in already muted, so the first call mutes the rest
        // and the second, with all three muted, turns the sound on.
        state.muteFor("c3", std::nullopt);
        for (const QString& id : {"c1", "c2", "c3"})
            w.screen->toggleSel(id);
        w.screen->bulkMute();
        QVERIFY(state.isMuted("c1") && state.isMuted("c2") && state.isMuted("c3"));
        QCOMPARE(w.toastText(), QString("Без звука: 3"));
        for (const QString& id : {"c1", "c2", "c3"})
            w.screen->toggleSel(id);
        w.screen->bulkMute();
        QVERIFY(!state.isMuted("c1") && !state.isMuted("c2") && !state.isMuted("c3"));
        QCOMPARE(w.toastText(), QString("Звук включён"));
    }

    void bulkDeleteAsksAndCountsAccepted_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        // The three counts cover the Russian plural forms: 3 takes "чата", 5 takes "чатов", and 21
        // takes the singular "чат" because it ends in 1 and is not 11.
        QTest::newRow("3") << 3 << "Удалить 3 чата?";
        QTest::newRow("5") << 5 << "Удалить 5 чатов?";
        QTest::newRow("21") << 21 << "Удалить 21 чат?";
    }
    void bulkDeleteAsksAndCountsAccepted() {
        QFETCH(int, count);
        QFETCH(QString, title);
        auto server = aliceSignedIn([](DemoData& d) { addGeneratedChats(d, "u1", 20); });
        ListWindow w;
        QVERIFY(w.waitLoaded());
        // A copy of the list, so the ids picked here can still be compared after the deletion
        // changes the screen's own list.
        const QList<ChatRecord> chats = w.screen->chats();
        QVERIFY(chats.size() >= count);
        for (int i = 0; i < count; ++i)
            w.screen->toggleSel(chats[i].id());
        // The task stays pending while the dialog is open. It is kept in a variable so the test
        // can press a button first and await the result afterwards.
        auto run = w.screen->bulkDelete();
        QTRY_VERIFY(w.dialog());
        QCOMPARE(w.dialog()->title(), title);
        // The larger counts only check the title and that cancelling leaves the selection as it
        // was; the deletion itself runs for 3.
        if (count != 3) {
            w.dialogAction("Отмена")->trigger();
            await(std::move(run));
            QCOMPARE(w.screen->selected().size(), count);
            return;
        }
        // One of the three is refused by the server: it is not counted and comes back.
        const QString refused = chats[1].id();
        // The fault has to be in place before the dialog is confirmed. The pattern is anchored at
        // both ends, so an id such as c1 would not also match c10.
        server->addFault(
            {.method = "DELETE", .path = QRegularExpression("^/chats/" + refused + "$"), .status = 500});
        w.dialogAction("Удалить")->trigger();
        await(std::move(run));
        QCOMPARE(w.toastText(), QString("Удалено: 2"));
        QStringList ids;
        for (const ChatRecord& chat : w.screen->chats())
            ids.append(chat.id());
        QVERIFY(ids.contains(refused));
        QVERIFY(!ids.contains(chats[0].id()));
        QVERIFY(!ids.contains(chats[2].id()));
    }

    void muteSheetSendsTheChosenEnd() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        AppState& state = AppState::instance();

        auto sheet = w.screen->toggleMuteFromList("c1");
        QTRY_VERIFY(w.overlayRow("На 3 часа"));
        QVERIFY(!w.overlayRow("Включить звук"));
        w.save("chats_mute_sheet");
        // Taken before the click to give the lower bound. Three hours are 3 × 60 × 60 × 1000 =
        // 10800000 ms, so the end sent must lie between this moment and the time of the check,
        // each plus that amount.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        click(w.overlayRow("На 3 часа"));
        await(std::move(sheet));
        QTRY_VERIFY(muteUntil(*server, "c1") > 0);
        const qint64 until = muteUntil(*server, "c1");
        QVERIFY(until >= before + 10800000 && until <= QDateTime::currentMSecsSinceEpoch() + 10800000);
        QVERIFY(state.isMuted("c1"));
        QTRY_COMPARE(w.toastText(), QString("Уведомления отключены: На 3 часа"));

        // A muted chat's sheet offers sound again; "Навсегда" sends -1.
        auto again = showMuteSheet(w.screen, "c1");
        // The sheet is opened directly here because toggleMuteFromList on a muted chat turns the
        // sound on without showing one.
        QTRY_VERIFY(w.overlayRow("Включить звук"));
        click(w.overlayRow("Навсегда"));
        await(std::move(again));
        // Polling is needed since the earlier PUT with its positive end time is still the last one
        // until the new request arrives.
        QTRY_COMPARE(muteUntil(*server, "c1"), qint64(-1));
        QTRY_COMPARE(w.toastText(), QString("Уведомления отключены: Навсегда"));

        // The swipe on a muted chat unmutes without a sheet.
        await(w.screen->toggleMuteFromList("c1"));
        QVERIFY(!state.isMuted("c1"));
        QTRY_COMPARE(muteUntil(*server, "c1"), qint64(0));
    }

    void rightClickOffersTheSameActions() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        ChatTile* row = w.tile("c2");
        QTest::mouseClick(row, Qt::RightButton, Qt::NoModifier, QPoint(60, 30));
        QTRY_VERIFY(w.overlayRow("Закрепить"));
        QVERIFY(w.overlayRow("Архив"));
        QVERIFY(w.overlayRow("Тихо"));
        QVERIFY(w.overlayRow("Удалить"));
        click(w.overlayRow("Закрепить"));
        QTRY_VERIFY(AppState::instance().isPinned("c2"));
    }

    // In the archive a right click opens the row's menu too; nothing leaves the archive until chosen.
    void rightClickInTheArchiveOpensTheMenu() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        AppState& state = AppState::instance();
        state.setArchived("c2", true);
        // The task is held and awaited only after the archive page has been popped at the end of
        // the test.
        auto open = w.screen->openArchive();
        QTRY_COMPARE(w.nav()->depth(), 2);
        w.nav()->finishTransition();
        auto* archive = qobject_cast<ArchivedChatsScreen*>(w.nav()->top());
        QVERIFY(archive);
        // The archive's list keys its rows as "chat:" plus the chat id.
        auto* row = qobject_cast<ChatTile*>(archive->listView()->widgetFor("chat:c2"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::RightButton, Qt::NoModifier, QPoint(60, 30));
        QTRY_VERIFY(w.overlayRow("Вернуть"));
        QVERIFY(w.overlayRow("Открыть"));
        QVERIFY(w.overlays()->topmost()->findChild<QWidget*>("chatContextMenu"));
        QVERIFY(state.isArchived("c2"));
        // The menu being open has changed nothing yet: c2 is still the one chat in the archive.
        QCOMPARE(archive->list().size(), 1);
        click(w.overlayRow("Вернуть"));
        QTRY_VERIFY(!state.isArchived("c2"));
        QVERIFY(archive->list().isEmpty());
        w.nav()->pop();
        w.nav()->finishTransition();
        await(std::move(open));
    }
};

QUORVANE_TEST(ChatsScreenActionsTest)
#include "chats_screen_actions_test.moc"
