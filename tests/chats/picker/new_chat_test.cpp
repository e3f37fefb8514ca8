/*
 * Drives the new-chat page against the demo server: the picker that opens over it at once, its
 * rows and bot list, and the POST /chats that follows when a person or a bot is chosen. init and
 * cleanup give each case a fresh PickerSession. A pushed page reports through a shared Outcome, so
 * a case can tell a page that is still waiting from one that has closed with a chat. The last case
 * ends that session and walks the same path from the chat list, in a window and with a server of
 * its own.
 */
#include "../list/chat_list_fixtures.h"
#include "conversation/chat_screen.h"
#include "picker_fixture.h"
#include "test_registry.h"
#include "ui/tiles.h"

using namespace pickertest;

namespace {

// Gives the body of each POST /chats whatever its type, so the caller checks the type itself.
// Calling last() on the result needs at least one request, which is why botRowOpensTheBotsChat
// first waits for the page's outcome.
QList<QJsonObject> directPosts(TestServer* server) {
    QList<QJsonObject> out;
    for (const TestServer::Request& r : server->requestsTo("POST", "/chats"))
        out << r.jsonObject();
    return out;
}

} // namespace

class NewChatTest : public QObject {
    Q_OBJECT
    PickerSession ps;

    // The new-chat page, with the picker it opens at once closed again.
    NewChatScreen* openAndCancelPicker(std::shared_ptr<Outcome<QVariant>>* out = nullptr) {
        // The outcome is handed out before the first wait, so the caller holds it even when this
        // returns nullptr.
        auto outcome = ps.push(new NewChatScreen);
        if (out) *out = outcome;
        UserPickerScreen* picker = ps.waitTop<UserPickerScreen>();
        if (!picker) return nullptr;
        // Going back ends the picker alone; the page beneath keeps its own outcome pending, which
        // the cases rely on later.
        tap(picker->findChild<QWidget*>("backButton"));
        return ps.waitTop<NewChatScreen>();
    }

private Q_SLOTS:
    void init() { ps.begin(); }
    void cleanup() { ps.end(); }

    void opensThePickerAtOnceAndCancelLeavesTheRows() {
        auto out = ps.push(new NewChatScreen);
        UserPickerScreen* picker = ps.waitTop<UserPickerScreen>();
        QVERIFY(picker);
        QCOMPARE(picker->findChild<TextLabel*>("pageTitle")->text(), QString("Новый чат"));
        // Single choice with bots: no action button, the bot among the recent people.
        QVERIFY(!picker->actionButton());
        // The recent people come with a load, so the list is read after loading has ended.
        QTRY_VERIFY(!picker->loading());
        QVERIFY(idsOf(picker->recent()).contains("u6"));
        tap(picker->findChild<QWidget*>("backButton"));
        NewChatScreen* screen = ps.waitTop<NewChatScreen>();
        QVERIFY(screen);
        // Cancelling the picker must not finish the page that opened it: its outcome is still open
        // and its rows can be used.
        QVERIFY(!out->done);
        for (const char* name : {"findPerson", "createGroup", "createChannel"})
            QVERIFY2(screen->findChild<QWidget*>(name) && screen->findChild<QWidget*>(name)->isVisible(),
                     name);
        // The bots arrive by a request of their own, hence the polling here and for the row below.
        QTRY_COMPARE(screen->bots().size(), 1);
        QTRY_VERIFY(screen->findChild<QWidget*>("botRow-u6"));
        // "Найти человека" opens the picker again.
        tap(screen->findChild<QWidget*>("findPerson"));
        QVERIFY(ps.waitTop<UserPickerScreen>());
    }

    void failedBotListHidesTheSection() {
        // The fault goes in before the page is pushed, so that the page's request for the bot list
        // meets it.
        ps.server()->addFault({.method = "GET", .path = QRegularExpression("^/ext/bots$"), .status = 500});
        NewChatScreen* screen = openAndCancelPicker();
        QVERIFY(screen);
        QVERIFY(testsupport::networkQuiet()); // the refused bot list has come
        // An empty bot list would also be seen if nothing had been asked; the count proves that
        // the request was made.
        QVERIFY(ps.server()->requestsTo("GET", "/ext/bots").size() >= 1);
        QVERIFY(screen->bots().isEmpty());
        QVERIFY(!screen->findChild<QWidget*>("botsCard"));
    }

    void botRowOpensTheBotsChat() {
        std::shared_ptr<Outcome<QVariant>> out;
        NewChatScreen* screen = openAndCancelPicker(&out);
        QVERIFY(screen);
        QWidget* bot = nullptr;
        // The assignment runs again on each poll, so bot points at the row as soon as the list has
        // brought it.
        QTRY_VERIFY((bot = screen->findChild<QWidget*>("botRow-u6")));
        tap(bot);
        QTRY_VERIFY(out->done);
        // The page gives back a whole chat object, here c5, the chat with u6. A POST is sent to
        // get it, as the checks below show.
        QCOMPARE(out->value.toJsonObject().value("id").toString(), QString("c5"));
        const QJsonObject sent = directPosts(ps.server()).last();
        QCOMPARE(sent.value("type").toString(), QString("direct"));
        // The peer alone is named; the signed-in user is not part of member_ids.
        QCOMPARE(sent.value("member_ids").toArray(), QJsonArray{"u6"});
    }

    void failureToastsAndStays() {
        std::shared_ptr<Outcome<QVariant>> out;
        NewChatScreen* screen = openAndCancelPicker(&out);
        QVERIFY(screen);
        // Limited to POST, so the picker's GET of the same path still fills its recent people, and
        // u3 can be tapped.
        ps.server()->addFault({.method = "POST",
                               .path = QRegularExpression("^/chats$"),
                               .status = 404,
                               .body = R"({"detail":"Пользователь не найден"})"});
        tap(screen->findChild<QWidget*>("findPerson"));
        UserPickerScreen* picker = ps.waitTop<UserPickerScreen>();
        QVERIFY(picker);
        tap(pickerRow(picker, "u3"));
        // The toast shows the detail text of the refused answer, not a general message.
        QTRY_COMPARE(toastText(screen), QString("Пользователь не найден"));
        // After a refusal the page can be used again: no longer busy, its outcome still open, and
        // the same instance back on top.
        QVERIFY(!screen->busy());
        QVERIFY(!out->done);
        QCOMPARE(ps.top<NewChatScreen>(), screen);
    }

    // From the chat list: the person chosen in the picker gets a direct chat, which the list opens;
    // an existing one is reused.
    void chatListOpensTheChosenPersonsChat_data() {
        QTest::addColumn<QString>("person");
        QTest::addColumn<bool>("existing");
        // u2 already shares chat c1 with the signed-in user, while u4 has no direct chat yet, so
        // only the second row may add a chat on the server.
        QTest::newRow("existing chat") << "u2" << true;
        QTest::newRow("new chat") << "u4" << false;
    }
    void chatListOpensTheChosenPersonsChat() {
        QFETCH(QString, person);
        QFETCH(bool, existing);
        // Takes down the window and server that init() made before the list test sets up its own.
        // cleanup() calls end() once more, which then resets pointers that are already empty.
        ps.end();
        auto server = listtest::aliceSignedIn();
        listtest::ListWindow lw;
        QVERIFY(lw.waitLoaded());
        const int chatsBefore = server->data().chats.size();
        tap(lw.screen->composeButton());
        QWidget* entry = nullptr;
        QTRY_VERIFY((entry = lw.overlays()->findChild<QWidget*>("composeSheet")));
        // The item is taken by position, so this depends on the new-chat entry being first in the
        // compose sheet.
        tap(entry->findChildren<SheetItem*>().first());
        UserPickerScreen* picker = nullptr;
        // The picker lies on top of the new-chat page; a tap before the animation ends could miss
        // its row.
        QTRY_VERIFY((picker = qobject_cast<UserPickerScreen*>(lw.nav()->top())) && !lw.nav()->isAnimating());
        QTRY_VERIFY(!picker->loading());
        // Recent people are drawn from direct chats, so u4 is not among them and has to be
        // searched for.
        if (!existing) {
            type(picker->searchField(), "grisha");
            QTRY_VERIFY(!picker->results().isEmpty());
        }
        tap(pickerRow(picker, person));
        ChatScreen* chat = nullptr;
        // The wait is long because the picker's closing, the POST and the chat page's opening all
        // fall into it.
        QTRY_VERIFY_WITH_TIMEOUT((chat = qobject_cast<ChatScreen*>(lw.nav()->top())), 5000);
        if (existing) {
            QCOMPARE(chat->chatId(), QString("c1"));
            QCOMPARE(server->data().chats.size(), chatsBefore);
        } else {
            // Looking the record up by the open page's chatId() ties the added chat to the one on
            // screen.
            QCOMPARE(server->data().chats.size(), chatsBefore + 1);
            QCOMPARE(server->data().chats.value(chat->chatId()).value("type").toString(), QString("direct"));
        }
        // The request is sent in both rows; reusing an existing chat is left to the server's
        // answer.
        const QJsonObject sent = server->requestsTo("POST", "/chats").last().jsonObject();
        QCOMPARE(sent.value("type").toString(), QString("direct"));
        QCOMPARE(sent.value("member_ids").toArray(), QJsonArray{person});
        // The new-chat page is gone from under the chat.
        for (QWidget* page : lw.nav()->pages())
            QVERIFY(!qobject_cast<NewChatScreen*>(page));
    }
};

QUORVANE_TEST(NewChatTest)
#include "new_chat_test.moc"
