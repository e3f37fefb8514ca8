// The header, the search and the archive of the chats tab.
#include "chat_list_fixtures.h"
#include "chats/archived_chats_screen.h"
#include "chats/chat_list_widgets.h"
#include "conversation/chat_screen.h"
#include "conversation/conversation_controller.h"
#include "test_registry.h"
#include "ui/text_field.h"

#include <QLineEdit>

using namespace listtest;

namespace {

// Sends one key click per character with the text attached and no real key code, so Cyrillic
// letters work as well as Latin ones. The text passes through the editor as typing does, while
// tests that call onQuery() skip the field.
void typeInto(QWidget* editor, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

// The search tests share one path: open the search, give it a query, let the "searchDelay" pause
// end or run it out by hand, then wait until searching() is false. Where requests are counted, the
// network must be quiet too, so that one too many would be seen. Screens opened on top are closed
// with pop() and finishTransition(), which ends the animation without waiting for it.
class ChatsScreenSearchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headerShowsTheConnection() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        QTRY_VERIFY(Realtime::instance().connected());
        QTRY_COMPARE(w.screen->headerTitle(), QString("Quorvane"));
        // Dropping the connection from the client's side is enough to change the title; the server
        // keeps running.
        Realtime::instance().disconnect();
        QTRY_COMPARE(w.screen->headerTitle(), QString("Соединение…"));
        w.save("chats_header_connecting");
    }

    void queriesAskTheServerByLength_data() {
        // The numbers are requests expected, not results. A leading @ doesn't count towards the
        // length: "@a" is one letter and asks for people only, "@ab" is two and asks for public
        // chats too. An invite asks neither.
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("people");
        QTest::addColumn<int>("publicChats");
        QTest::newRow("one letter") << "a" << 1 << 0;
        QTest::newRow("at and a letter") << "@a" << 1 << 0;
        QTest::newRow("two letters") << "ab" << 1 << 1;
        QTest::newRow("at and two letters") << "@ab" << 1 << 1;
        QTest::newRow("invite") << "/j/abcdef" << 0 << 0;
    }
    void queriesAskTheServerByLength() {
        QFETCH(QString, query);
        QFETCH(int, people);
        QFETCH(int, publicChats);
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        w.screen->openSearch();
        QVERIFY(w.screen->searchField());
        server->clearRequests();
        typeInto(w.screen->searchField()->editor(), query);
        QCOMPARE(w.screen->query(), query);
        // Nothing is asked before the typing pause is over.
        auto* delay = w.screen->findChild<QTimer*>("searchDelay");
        QVERIFY(delay);
        // The pause is run out by hand below, so its real length is checked here instead.
        QCOMPARE(delay->interval(), ChatsScreen::kSearchDelayMs);
        QCOMPARE(countRequests(*server, "GET", "/users/search"), 0);
        QCOMPARE(countRequests(*server, "GET", "/chats/public/search"), 0);
        QVERIFY(runOut(delay));
        QTRY_VERIFY(!w.screen->searching());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(countRequests(*server, "GET", "/users/search"), people);
        QCOMPARE(countRequests(*server, "GET", "/chats/public/search"), publicChats);
        // The query goes out as typed, with the @ kept: "@ab" arrives as "@ab". Full decoding
        // undoes the percent-encoding of the URL before the comparison.
        if (publicChats)
            QCOMPARE(server->requestsTo("GET", "/chats/public/search")
                         .first()
                         .query.queryItemValue("q", QUrl::FullyDecoded),
                     query);
        // The invite row comes from the text alone, as neither search was asked.
        if (query.contains("/j/")) QVERIFY(w.screen->list()->widgetFor("invite"));
    }

    void burstOfChangesMakesOneSearch() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        w.screen->openSearch();
        server->clearRequests();
        // Keys in one go: with events run between them, a busy machine could stretch the burst past the
        // delay.
        w.screen->onQuery("в");
        w.screen->onQuery("ве");
        w.screen->onQuery("вер");
        QCOMPARE(countRequests(*server, "GET", "/users/search"), 0);
        // One timer serves all three changes, so running it out once must send a single request,
        // and that one carries the last text, "вер", not the first.
        QVERIFY(runOut(w.screen->findChild<QTimer*>("searchDelay")));
        QTRY_VERIFY(!w.screen->searching());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(countRequests(*server, "GET", "/users/search"), 1);
        QCOMPARE(
            server->requestsTo("GET", "/users/search").first().query.queryItemValue("q", QUrl::FullyDecoded),
            QString("вер"));
    }

    void knownPeopleAndChatsAreLeftOut() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        w.screen->openSearch();
        // These letters match Boris, whom Alice already has a direct chat with, so the people
        // found must not include him.
        typeInto(w.screen->searchField()->editor(), "Бо");
        QTRY_VERIFY(!w.screen->searching());
        for (const QJsonObject& person : w.screen->shownPeople())
            QVERIFY(person.value("id").toString() != "u2"); // Boris: a direct chat exists
        w.screen->onQuery("кофе");
        QTRY_VERIFY(!w.screen->searching());
        // The results must not be empty before the loop runs, or it would pass without checking a
        // single chat.
        QTRY_VERIFY(!w.screen->shownPublicChats().isEmpty());
        for (const ChatRecord& chat : w.screen->shownPublicChats())
            QVERIFY(chat.id() != "c4"); // already a subscriber
        w.save("chats_search");
    }

    void publicChannelFromSearchOpensAsNonMember() {
        auto server = aliceSignedIn([](DemoData& d) {
            // The new channel is a copy of c4 with its own id, title, handle and owner. Its
            // members are u3 and u2, so Alice, who is u1, can find it without belonging to it.
            QJsonObject channel = d.chats.value("c4");
            channel["id"] = "c77";
            channel["title"] = "Горные маршруты";
            channel["handle"] = "mountain_routes";
            channel["member_ids"] = QJsonArray{"u3", "u2"};
            channel["owner_id"] = "u3";
            d.chats.insert("c77", channel);
        });
        ListWindow w;
        QVERIFY(w.waitLoaded());
        w.screen->openSearch();
        // The title is in Russian, so this query can only match the handle.
        w.screen->onQuery("mountain");
        QTRY_VERIFY(!w.screen->searching());
        QTRY_VERIFY(w.screen->list()->widgetFor("public:c77"));
        // Cleared just before the click, so the requests looked at below are those made by opening
        // the chat.
        server->clearRequests();
        click(w.screen->list()->widgetFor("public:c77"));
        QTRY_COMPARE(w.nav()->depth(), 2);
        auto* chat = qobject_cast<ChatScreen*>(w.nav()->top());
        QVERIFY(chat);
        QCOMPARE(chat->chatId(), QString("c77"));
        QCOMPARE(chat->controller()->chat().value("type").toString(), QString("channel"));
        QVERIFY(!chat->controller()->isMember());
        QCOMPARE(AppState::instance().openChatId(), std::optional<QString>("c77"));
        // The chat has to finish loading and the network go quiet before the count, or a request
        // to mark it read could still come later. Someone who is not a member must not send one.
        QTRY_VERIFY(!chat->controller()->loading());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(countRequests(*server, "POST", "/chats/c77/read"), 0);
        w.nav()->pop();
        w.nav()->finishTransition();
        // Opening the chat set this id, and leaving the screen must clear it again.
        QTRY_COMPARE(AppState::instance().openChatId(), std::nullopt);
    }

    void archiveRowHidesAndTheTitleOpensTheArchive() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        QTRY_VERIFY(Realtime::instance().connected());
        AppState& state = AppState::instance();
        state.setArchived("c2", true);
        auto* row = qobject_cast<ArchiveRow*>(w.screen->list()->widgetFor("archive"));
        QVERIFY(row);
        QCOMPARE(row->count(), 1);
        QCOMPARE(row->subtitle(), QString("Вера"));
        // The menu's result is kept and awaited only after the click, since it ends with the
        // choice made. Awaiting it here would hold up the test before it could choose.
        auto menu = w.screen->archiveMenu();
        QTRY_VERIFY(w.overlayRow("Скрыть архив"));
        click(w.overlayRow("Скрыть архив"));
        await(std::move(menu));
        QVERIFY(state.archiveHidden());
        // Hiding removes the row but not the archive: c2 stays archived and is found there below.
        QVERIFY(!w.screen->list()->widgetFor("archive"));
        QCOMPARE(w.toastText(), QString("Архив скрыт. Чтобы открыть — удерживай «Quorvane» сверху"));

        // A long press on the product name opens the archive.
        QWidget* title = w.screen->header()->findChild<QWidget*>("productTitle");
        QVERIFY(title);
        QTest::mousePress(title, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // The press starts this timer, and running it out stands for holding long enough. The
        // release comes only afterwards, since an earlier one would make it a short press.
        auto* hold = title->findChild<QTimer*>("longPress", Qt::FindDirectChildrenOnly);
        QVERIFY(hold);
        QCOMPARE(hold->interval(), Pressable::kLongPressMs);
        QCOMPARE(w.nav()->depth(), 1); // not before the hold is long enough
        QVERIFY(runOut(hold));
        QTest::mouseRelease(title, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTRY_COMPARE(w.nav()->depth(), 2);
        w.nav()->finishTransition();
        auto* archive = qobject_cast<ArchivedChatsScreen*>(w.nav()->top());
        QVERIFY(archive);
        QCOMPARE(archive->list().size(), 1);
        w.save("chats_archive");
        // The archive changes the shared AppState, so the chat returns to the main list behind it
        // without a load being asked for here.
        archive->unarchive("c2");
        QVERIFY(archive->list().isEmpty());
        QVERIFY(!state.isArchived("c2"));
        w.nav()->pop();
        w.nav()->finishTransition();
        QTRY_VERIFY(w.tile("c2"));
    }

    // Vera's last message is a voice note: the row shows its kind's text in the list, among the search
    // results and in the archive, never the waveform the server keeps as its text.
    void mediaPreviewInListSearchAndArchive() {
        auto server = aliceSignedIn([](DemoData& d) {
            // QJsonArray and QJsonObject are values, so this edits copies. The message has to be
            // put back into the array and the array back into the data, or the server would still
            // send the old text.
            QJsonArray messages = d.messages["c2"];
            QJsonObject last = messages.last().toObject();
            last["kind"] = "voice";
            last["text"] = "wave:1000:6666666666";
            messages[messages.size() - 1] = last;
            d.messages["c2"] = messages;
        });
        const QString voice = QStringLiteral("🎤 Голосовое");
        ListWindow w;
        QVERIFY(w.waitLoaded());
        QTRY_VERIFY(w.tile("c2"));
        QCOMPARE(w.tile("c2")->face()->look().preview, voice);

        w.screen->openSearch();
        typeInto(w.screen->searchField()->editor(), "Вер");
        QTRY_VERIFY(!w.screen->searching());
        // c1 going away shows that the list really is filtered, so c2's tile is the one among the
        // search results.
        QTRY_VERIFY(w.tile("c2") && !w.tile("c1"));
        QCOMPARE(w.tile("c2")->face()->look().preview, voice);
        w.screen->closeSearch();

        AppState::instance().setArchived("c2", true);
        // Kept and awaited after the pop at the end of the test, because the screen must be looked
        // at while it is open.
        auto open = w.screen->openArchive();
        QTRY_COMPARE(w.nav()->depth(), 2);
        w.nav()->finishTransition();
        auto* archive = qobject_cast<ArchivedChatsScreen*>(w.nav()->top());
        QVERIFY(archive);
        // The archive builds its own tile for the chat, so the preview has to be checked there
        // separately.
        auto* tile = qobject_cast<ChatTile*>(archive->listView()->widgetFor("chat:c2"));
        QVERIFY(tile);
        QCOMPARE(tile->face()->look().preview, voice);
        w.nav()->pop();
        w.nav()->finishTransition();
        await(std::move(open));
    }

    void reviewPictures() {
        auto server = aliceSignedIn();
        AppState& state = AppState::instance();
        // Two themes and two widths give four rounds of four pictures each, sixteen in all. The
        // suffix keeps the names apart: the first round, dark at 380 wide, ends in "_dark_narrow".
        for (const bool light : {false, true}) {
            for (const QSize size : {QSize(380, 760), QSize(760, 760)}) {
                state.setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
                Theme::setCurrent(buildTheme(state.accent(), light ? Brightness::Light : Brightness::Dark));
                ListWindow w(size);
                QVERIFY(w.waitLoaded());
                // The pin outlives the window of each round, and togglePin() would take it off
                // again in the second one. setArchived() is given the wanted value, so it can
                // simply be repeated.
                if (!state.isPinned("c3")) state.togglePin("c3");
                state.setArchived("c5", true);
                QTRY_VERIFY(w.tile("c3"));
                const QString suffix = QString("_%1_%2")
                                           .arg(light ? "light" : "dark")
                                           .arg(size.width() < 500 ? "narrow" : "wide");
                w.save("chats_list" + suffix);
                w.screen->toggleSel("c1");
                w.screen->toggleSel("c3");
                w.save("chats_selection" + suffix);
                // Each picture undoes its state before the next: the selection is cleared before
                // the swipe, and the swiped row is closed before the search opens.
                w.screen->clearSel();
                drag(w.tile("c2"), -400);
                w.save("chats_swipe" + suffix);
                w.screen->swipeGroup()->closeAll();
                w.screen->openSearch();
                typeInto(w.screen->searchField()->editor(), "ве");
                QTRY_VERIFY(!w.screen->searching());
                w.save("chats_search" + suffix);
            }
        }
    }
};

QUORVANE_TEST(ChatsScreenSearchTest)
#include "chats_screen_search_test.moc"
