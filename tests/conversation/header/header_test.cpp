/*
 * Checks the conversation header in two settings. The first class builds a chat screen from a chat
 * record alone and reads the subtitle, colours, marks and buttons at once, without showing the
 * window. The second pushes the screen over a root page with openPushed, so that presence, search,
 * the ways to other screens and the result passed back on closing go through the navigator and the
 * test server. Every test starts its own server or session, and data such as presence has to be
 * set before the screen is opened, because opening loads it.
 */
#include "chats/chat_info_screen.h"
#include "chats/user_info_screen.h"
#include "header_fixture.h"
#include "test_registry.h"
#include "ui/text_label.h"
#include "ui/ui_text.h"

using namespace headertest;

namespace {

// Extra keys are laid over the four base ones and win when they repeat: chatOf("channel",
// {{"member_count", 3}}) has id, type, title and member_count. The fixed id "cx" is the one the
// mute test uses.
QJsonObject chatOf(const QString& type, QJsonObject extra = {}) {
    QJsonObject chat{{"id", "cx"}, {"type", type}, {"title", "Марина Петрова"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        chat.insert(it.key(), it.value());
    return chat;
}

// Names a colour in the data rows; the table keeps it as an int and subtitle() casts it back to
// pick the real colour.
enum class Tone { Subtle, Accent, Green };

} // namespace

// What the header shows for each kind of chat, built from the chat record alone.
class ChatHeaderTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    // The fresh install comes first because signing in needs a running server and must not meet
    // state left by an earlier test.
    void init() {
        server = testsupport::freshInstall();
        testsupport::signIn("alice");
    }
    void cleanup() { server.reset(); }

    // The rows also fix the order of precedence: peer activity comes before the kind of chat, and
    // a system, support, bot or deleted peer comes before blocked and last seen. The last column
    // tells whether the two call buttons are offered, which is so only for a direct chat with an
    // ordinary person.
    void subtitle_data() {
        QTest::addColumn<QJsonObject>("chat");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("tone");
        QTest::addColumn<bool>("calls");
        const QJsonObject direct{{"peer_id", "u2"}};
        QTest::newRow("activity wins in a channel") << chatOf("channel", {{"member_count", 40}}) << false
                                                    << true << "печатает…" << int(Tone::Accent) << false;
        QTest::newRow("channel without a count")
            << chatOf("channel") << false << false << "канал" << int(Tone::Subtle) << false;
        // A channel with no subscribers looks the same as one whose count is unknown: just the
        // word for a channel. A group in the same position does show its zero.
        QTest::newRow("channel with 0") << chatOf("channel", {{"member_count", 0}}) << false << false
                                        << "канал" << int(Tone::Subtle) << false;
        // The fraction is cut off, not rounded: 21.7 gives 21. The Russian word then follows the
        // number: 21 takes the singular, 3 the form for two to four, and 12 the plural, since 11
        // to 14 are exceptions.
        QTest::newRow("channel with 21") << chatOf("channel", {{"member_count", 21.7}}) << false << false
                                         << "21 подписчик" << int(Tone::Subtle) << false;
        QTest::newRow("channel with 3") << chatOf("channel", {{"member_count", 3}}) << false << false
                                        << "3 подписчика" << int(Tone::Subtle) << false;
        QTest::newRow("channel with 12") << chatOf("channel", {{"member_count", 12}}) << false << false
                                         << "12 подписчиков" << int(Tone::Subtle) << false;
        QTest::newRow("group without a count")
            << chatOf("group") << false << false << "0 участников" << int(Tone::Subtle) << false;
        // A count that is not a number is read as 0 and does not hide the line.
        QTest::newRow("group with a wrong count") << chatOf("group", {{"member_count", "много"}}) << false
                                                  << false << "0 участников" << int(Tone::Subtle) << false;
        QTest::newRow("system") << chatOf("direct", {{"is_system", true}, {"peer_id", "u5"}}) << false
                                << false << "служебные уведомления" << int(Tone::Subtle) << false;
        // The expected text is built with the same function the header's wording depends on, for a
        // peer with no known time who is not online, so a change of that wording does not break
        // the row.
        QTest::newRow("support") << chatOf("direct", {{"support", true}, {"peer_id", "u5"}}) << false << false
                                 << QString("обращение в поддержку · " + lastSeenText(std::nullopt, false))
                                 << int(Tone::Subtle) << false;
        // Blocking a bot does not change its subtitle, although the same flag replaces the last
        // seen line of a person.
        QTest::newRow("bot, blocked") << chatOf("direct", {{"peer_is_bot", true}, {"peer_id", "u6"}}) << true
                                      << false << "бот" << int(Tone::Subtle) << false;
        // A peer_id that is present but null marks the deleted account. No calls are offered, as
        // there is nobody to call.
        QTest::newRow("deleted account") << chatOf("direct", {{"peer_id", QJsonValue::Null}}) << false
                                         << false << "аккаунт удалён" << int(Tone::Subtle) << false;
        // Blocking changes the text only; the call buttons stay.
        QTest::newRow("blocked") << chatOf("direct", direct) << true << false << "заблокирован(а)"
                                 << int(Tone::Subtle) << true;
        QTest::newRow("last seen") << chatOf("direct", direct) << false << false
                                   << lastSeenText(std::nullopt, false) << int(Tone::Subtle) << true;
    }
    void subtitle() {
        QFETCH(QJsonObject, chat);
        QFETCH(bool, blocked);
        QFETCH(bool, typing);
        QFETCH(QString, expected);
        QFETCH(int, tone);
        QFETCH(bool, calls);
        ChatScreen screen(chat, chat.value("title").toString());
        ConversationController* c = screen.controller();
        // Blocking and activity are set after the screen is built, so this also shows that the
        // header follows the controller and does not just read it once.
        c->setBlockedByMe(blocked);
        if (typing) c->showPeerActivity("typing");
        ChatHeader* header = screen.header();
        QCOMPARE(header->form(), ChatHeader::Form::Chat);
        QCOMPARE(subtitleOf(&screen), expected);
        const QColor colour = header->subtitleLabel()->color();
        if (Tone(tone) == Tone::Accent)
            QCOMPARE(colour, accentColor());
        else
            QCOMPARE(colour, subtleText());
        // The screen is never shown, so isVisible() would be false for every button.
        // isVisibleTo(header) asks whether the button would be seen if the header were.
        QCOMPARE(header->callButton()->isVisibleTo(header), calls);
        QCOMPARE(header->videoButton()->isVisibleTo(header), calls);
    }

    // A deleted account's title leads nowhere; any other direct chat's title opens the person.
    void deletedAccountTitleDoesNothing() {
        ChatScreen gone(chatOf("direct", {{"peer_id", QJsonValue::Null}}));
        QVERIFY(!gone.header()->titleArea()->hasTapAction());
        ChatScreen alive(chatOf("direct", {{"peer_id", "u2"}}));
        QVERIFY(alive.header()->titleArea()->hasTapAction());
    }

    void autoDeleteMark_data() {
        QTest::addColumn<QJsonValue>("ttl");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("absent") << QJsonValue() << false << QString();
        QTest::newRow("off") << QJsonValue(0) << false << QString();
        // 86400 seconds is a period with a label of its own. The next row has none: its mark still
        // appears, because the value is above zero, but nothing follows the colon in the tooltip.
        QTest::newRow("a day") << QJsonValue(86400) << true << "Автоудаление: 1 день";
        QTest::newRow("unlisted 120") << QJsonValue(120) << true << "Автоудаление: ";
    }
    void autoDeleteMark() {
        QFETCH(QJsonValue, ttl);
        QFETCH(bool, shown);
        QFETCH(QString, tooltip);
        QJsonObject chat = chatOf("group");
        if (!ttl.isUndefined()) chat.insert("ttl_seconds", ttl);
        ChatScreen screen(chat);
        IconButton* mark = screen.header()->ttlMark();
        QCOMPARE(mark->isVisibleTo(screen.header()), shown);
        // The tooltip matters only while the mark can be seen, so the hidden rows leave theirs
        // unchecked.
        if (shown) QCOMPARE(mark->toolTip(), tooltip);
    }

    // The chat is muted in every row. The mark still stays away in a direct chat, and in a channel
    // the user has not joined.
    void mutedMark_data() {
        QTest::addColumn<QJsonObject>("chat");
        QTest::addColumn<bool>("shown");
        QTest::newRow("muted group") << chatOf("group") << true;
        QTest::newRow("muted direct") << chatOf("direct", {{"peer_id", "u2"}}) << false;
        QTest::newRow("muted channel, not joined") << chatOf("channel", {{"is_member", false}}) << false;
    }
    void mutedMark() {
        QFETCH(QJsonObject, chat);
        QFETCH(bool, shown);
        // Muting goes by chat id and comes before the screen is built, so the mark has to be right
        // from the start.
        appState().muteFor("cx", std::nullopt);
        ChatScreen screen(chat);
        QCOMPARE(screen.header()->mutedMark()->isVisibleTo(screen.header()), shown);
        // The same screen is kept while the mute is lifted: the mark must go at once through the
        // change in the application state, without a rebuild.
        appState().unmute("cx");
        QVERIFY(!screen.header()->mutedMark()->isVisibleTo(screen.header()));
    }
};

// The header of a conversation against the server: presence, search and the ways to other screens.
class ChatHeaderScreenTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void onlinePeerIsGreen() {
        // Set on the server before opening, since the header learns of the peer's presence from
        // there. The subtitle is then waited for and the colour read after it, once both belong to
        // the online state.
        ss.s.server->data().users["u2"]["online"] = true;
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        QTRY_COMPARE(subtitleOf(p.screen), QStringLiteral("в сети"));
        QCOMPARE(p.screen->header()->subtitleLabel()->color(), QColor::fromRgba(ChatHeader::kOnlineGreen));
    }

    void searchFormFiltersAndBannerHides() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        ChatScreen* screen = p.screen;
        tap(screen->header()->menuButton());
        QVERIFY(tapNamed(screen, "menu-Поиск по сообщениям"));
        QTRY_COMPARE(screen->header()->form(), ChatHeader::Form::Search);
        // The field takes the focus by itself, so the user can type right after choosing search in
        // the menu.
        QVERIFY(screen->header()->searchField()->editorHasFocus());
        type(screen->header()->searchField()->editor(), "термос");
        QTRY_COMPARE(screen->query(), QStringLiteral("термос"));
        QTRY_COMPARE(screen->column()->rowCount(), 2); // the day and the one message
        // The key goes to the screen and not to the field. It must close the search form and also
        // clear the query, otherwise the chat form would come back over a list that is still
        // filtered.
        QTest::keyClick(screen, Qt::Key_Escape);
        QTRY_COMPARE(screen->header()->form(), ChatHeader::Form::Chat);
        QVERIFY(!screen->searching());
        QCOMPARE(screen->query(), QString());
    }

    // The information screen's "left" closes the conversation with "left"; any other return reloads.
    void infoLeftClosesTheConversation() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        tap(p.screen->header()->titleArea());
        QTRY_VERIFY(qobject_cast<ChatInfoScreen*>(ss.w.nav()->top()));
        // Opening the conversation and the information screen made requests too; clearing them
        // lets the count of one stand for the reload on return alone.
        ss.s.server->clearRequests();
        // A return without a result means the user only looked: the record is loaded again and the
        // conversation stays open.
        ss.w.nav()->pop();
        QTRY_COMPARE(ss.s.requestCount("GET", "/chats/c3"), 1);
        QVERIFY(!p.closed());
        tap(p.screen->header()->titleArea());
        QTRY_VERIFY(qobject_cast<ChatInfoScreen*>(ss.w.nav()->top()));
        // The result passes through two screens: the conversation receives "left", closes, and
        // hands the same word to the callback that openPushed registered, which p reads.
        ss.w.nav()->pop(QStringLiteral("left"));
        QTRY_VERIFY(p.closed());
        QCOMPARE(p.result().toString(), QStringLiteral("left"));
    }

    // A sender's name opens the person; an invite opens the chat the join preview gives.
    void userAndInviteOpenTheirScreens() {
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c3", "group", "Походы по выходным")));
        // The signal is emitted directly, so the test covers the way from the request to the new
        // screen without having to find a name to tap.
        Q_EMIT p.screen->userRequested("u2", "Борис");
        QTRY_VERIFY(qobject_cast<UserInfoScreen*>(ss.w.nav()->top()));
        auto* person = qobject_cast<UserInfoScreen*>(ss.w.nav()->top());
        QCOMPARE(person->userId(), QStringLiteral("u2"));
        // Opened from a sender's name, the person's screen is not tied to a chat.
        QVERIFY(!person->chatId());
        ss.w.nav()->pop();
        // The conversation has to be on top again before the invite is requested, or the next
        // check of the top screen could meet the one that is leaving.
        QTRY_COMPARE(ss.w.nav()->top(), static_cast<QWidget*>(p.screen));

        QStringList codes;
        // Takes the place of the join dialog: it notes the code and answers at once with a chat
        // record, as if the user had joined.
        const JoinPreview preview = [&codes](QWidget*,
                                             QString code) -> QCoro::Task<std::optional<QJsonObject>> {
            codes << code;
            co_return QJsonObject{{"id", "c7"}, {"type", "group"}, {"title", "Любители кофе"}};
        };
        setJoinPreview(preview);
        Q_EMIT p.screen->inviteRequested("invc7code");
        QTRY_VERIFY(qobject_cast<ChatScreen*>(ss.w.nav()->top()) != p.screen);
        // The preview is set for the whole program and holds a reference to the local list of
        // codes, so it must be taken out before the test ends.
        setJoinPreview({});
        QCOMPARE(codes, QStringList{"invc7code"});
        // The screen opens the chat from the preview's record, "c7", and the invite code serves
        // only to ask for it.
        QCOMPARE(qobject_cast<ChatScreen*>(ss.w.nav()->top())->chatId(), QStringLiteral("c7"));
    }
};

QUORVANE_TEST(ChatHeaderTest)
QUORVANE_TEST(ChatHeaderScreenTest)
#include "header_test.moc"
