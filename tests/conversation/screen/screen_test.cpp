/*
 * Drives the conversation screen in a signed-in window against the demo server: where a chat
 * opens, what Escape leaves, when the list follows its end, jumps and highlights, row building in
 * long chats, and empty-chat hints. Records put into the server before the screen opens come with
 * its load; later ones are handed to the controller through merge or onIncoming. Loads, layout and
 * delayed jumps need the event loop, so a test lets them finish, with QTRY checks, networkQuiet or
 * jumpsDone, before it asserts that something stayed unchanged.
 */
#include "conversation_showcase.h"
#include "screen_fixture.h"
#include "test_registry.h"
#include "ui/desktop_pane.h"
#include "ui/motion.h"
#include "ui/states.h"

#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <climits>

using namespace screentest;

class ConversationScreenTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // Looks at the pages of one navigator, so the desktop pane and the window's own stack can be
    // checked apart.
    QList<ChatScreen*> chatScreens(Navigator* nav) const {
        QList<ChatScreen*> out;
        for (QWidget* p : nav->pages())
            if (auto* c = qobject_cast<ChatScreen*>(p)) out << c;
        return out;
    }

    // The row widget shown at `y` in the viewport.
    static QWidget* rowShownAt(LazyList* column, int y) {
        // childAt returns the deepest widget at the point, perhaps a label inside a bubble, so the
        // loop climbs to the direct child of the viewport, which is the row. The result is null if
        // the point hits no row.
        QWidget* shown = column->viewport()->childAt(QPoint(40, y));
        while (shown && shown->parentWidget() != column->viewport())
            shown = shown->parentWidget();
        return shown;
    }

    // The built rows all stand within the cache extent of the viewport.
    static bool builtOnlyNearView(LazyList* column) {
        // One extra pixel on each side keeps a row that just touches the edge of the cache extent
        // from failing.
        const QRect near =
            column->viewport()->rect().adjusted(0, -LazyList::kAhead - 1, 0, LazyList::kAhead + 1);
        for (QWidget* w : column->builtWidgets())
            if (!w->geometry().intersects(near)) return false;
        // With nothing built the loop passes trivially, so an empty list is reported as a failure
        // here.
        return column->builtCount() > 0;
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    // Qt Test calls this even when a failed check has left the test early. The window is dropped
    // before the server its screen talks to.
    void cleanup() { ss.end(); }

    void wideOpensOnceInThePaneNarrowPushes() {
        auto* shell = new HomeShell;
        QVERIFY(ss.w.open(shell, QSize(1300, 800)));
        QTRY_VERIFY(DesktopPane::ready());
        const QJsonObject chat = chatRef("c1", "direct", "Борис");
        openChatScreen(shell, chat);
        QTRY_COMPARE(chatScreens(DesktopPane::navigator()).size(), 1);
        ChatScreen* first = chatScreens(DesktopPane::navigator()).first();
        QCOMPARE(first->objectName(), QStringLiteral("chat-c1"));
        QTRY_COMPARE(appState().openChatId(), std::optional<QString>("c1"));
        // Opening the chat that is already shown must keep the same screen object, which the
        // pointer comparison below proves. Both waits come first so that a second page arriving
        // late would still be caught.
        openChatScreen(shell, chat);
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(testsupport::transitionsDone(shell));
        QCOMPARE(chatScreens(DesktopPane::navigator()), QList<ChatScreen*>{first});
        QCOMPARE(appState().openChatId(), std::optional<QString>("c1"));

        // Narrow: no pane, the chat is pushed on the window's navigator.
        ss.w.resize(600, 800);
        QTRY_VERIFY(!DesktopPane::ready());
        openChatScreen(shell, chatRef("c2", "direct", "Вера"));
        QTRY_VERIFY(qobject_cast<ChatScreen*>(ss.w.nav()->top()));
        QTRY_COMPARE(appState().openChatId(), std::optional<QString>("c2"));
        ss.w.nav()->pop();
        // Leaving the chat must also clear the open chat id, or the app state would go on naming a
        // chat nobody sees.
        QTRY_COMPARE(appState().openChatId(), std::nullopt);
    }

    void directChatOpensTheExistingOneOrToastsTheFailure() {
        auto* shell = new HomeShell;
        QVERIFY(ss.w.open(shell, QSize(600, 800)));
        // The count is taken before the call, so that an equal count afterwards shows that c1 was
        // reused and no new chat was created for u2.
        const int chatsBefore = int(ss.s.server->data().chats.size());
        openDirectChat(shell, "u2");
        QTRY_VERIFY(qobject_cast<ChatScreen*>(ss.w.nav()->top()));
        QCOMPARE(qobject_cast<ChatScreen*>(ss.w.nav()->top())->chatId(), QStringLiteral("c1"));
        QCOMPARE(int(ss.s.server->data().chats.size()), chatsBefore);
        ss.w.nav()->pop();
        QTRY_VERIFY(!qobject_cast<ChatScreen*>(ss.w.nav()->top()));

        openDirectChat(shell, "nobody");
        QTRY_COMPARE(toastText(shell), QStringLiteral("Пользователь не найден"));
        QVERIFY(!qobject_cast<ChatScreen*>(ss.w.nav()->top()));
    }

    void escLeavesSelectionThenSearch() {
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        screen->setSearch(true, "горы");
        QCOMPARE(screen->column()->rowCount(), 2); // a day label and the one hit
        screen->toggleSelect("m2");
        screen->setFocus();
        // One Escape leaves one layer: the first ends the selection and keeps the search, the
        // second ends the search and brings back the full list of 4 rows.
        QTest::keyClick(screen, Qt::Key_Escape);
        QVERIFY(!screen->selecting());
        QVERIFY(screen->searching());
        QTest::keyClick(screen, Qt::Key_Escape);
        QVERIFY(!screen->searching());
        QCOMPARE(screen->column()->rowCount(), 4);
        screen->setSearch(true, "нет такого текста");
        QCOMPARE(screen->base(), ChatScreen::Base::NotFound);
    }

    void peerMessagesFollowTheEndOrRaiseTheBadge() {
        // Set before the screen opens so the load brings it. Eighty rows overflow the window, and
        // without overflow there would be no distance from the end to test.
        ss.s.server->data().messages["c1"] = manyRecords(80);
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        LazyList* column = screen->column();
        QTRY_COMPARE(column->distanceToEnd(), 0);
        QVERIFY(screen->atBottom());
        QVERIFY(!screen->scrollDownButton()->isVisible());

        auto peerSays = [&](const QString& id) {
            QJsonObject frame = enginetest::record(id, "u2", "Новое от Бориса");
            frame["type"] = "message";
            screen->controller()->onIncoming(frame);
        };
        // Being at the bottom is a zone, not a point: 150 and 159 pixels from the end still count,
        // 200 does not. Inside it a new message pulls the view down and the badge count stays 0.
        column->setOffset(column->maxOffset() - 150);
        QVERIFY(screen->atBottom());
        peerSays("n1");
        QTRY_COMPARE(column->distanceToEnd(), 0);
        QCOMPARE(screen->newBelow(), 0);
        // The glide to the end, or the second jump 120 ms after the first, must be over before the reader
        // scrolls away.
        QTRY_VERIFY(!column->isAnimating());
        QVERIFY(jumpsDone());
        QTRY_VERIFY(!column->isAnimating());

        column->setOffset(column->maxOffset() - 200);
        QVERIFY(!screen->atBottom());
        QTRY_VERIFY(screen->scrollDownButton()->isVisible());
        // The rows in view stay where they are (rows measured above them shift the offset, not them).
        const QPointer<QWidget> shown = rowShownAt(column, 40);
        QVERIFY(shown);
        const int shownTop = shown->geometry().top();
        peerSays("n2");
        peerSays("n3");
        QVERIFY(jumpsDone()); // a jump to the end would have run by now
        QCOMPARE(screen->newBelow(), 2);
        // The QPointer turns null if the row's widget was destroyed, so this catches a rebuilt row
        // before its position is compared.
        QVERIFY(shown);
        QCOMPARE(shown->geometry().top(), shownTop);

        // Coming back into the zone is enough to clear the count and hide the button; the very end
        // need not be reached.
        column->setOffset(column->maxOffset() - 159);
        QVERIFY(screen->atBottom());
        QCOMPARE(screen->newBelow(), 0);
        QVERIFY(!screen->scrollDownButton()->isVisible());
    }

    void jumpsLandHighlightAndToast() {
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        ConversationController* c = screen->controller();
        c->merge(manyRecords(3000), false, {});
        Q_EMIT c->changed(); // as the load that brought them would
        LazyList* column = screen->column();
        QVERIFY(column->rowCount() > int(c->messages().size())); // and a few day labels
        column->scrollTo(column->maxOffset());
        // The oldest message is far above the view and has no widget yet, so the jump below has to
        // build its row as well as scroll to it.
        QVERIFY(!column->widgetFor("bulk0"));

        // The highlight's time is the shared clock's, moved by hand.
        AnimClock& clock = AnimClock::instance();
        // Created before the clock turns manual, so real time returns even if a check below leaves
        // the test early; the clock is shared, and later tests wait on it.
        const auto realTime = qScopeGuard([&clock] { clock.setManualForTests(false); });
        clock.setManualForTests(true);
        screen->jumpTo(QStringLiteral("bulk0"));
        QTRY_VERIFY(column->widgetFor("bulk0"));
        QTRY_COMPARE(screen->highlightId(), std::optional<QString>("bulk0"));
        QWidget* row = column->widgetFor("bulk0");
        QTRY_VERIFY(column->viewport()->rect().intersects(row->geometry()));
        QVERIFY(screen->bubbleFor("bulk0")->inputs().highlighted);
        // One millisecond short of the limit the highlight must still be there, and the next one
        // ends it.
        clock.advanceForTests(ChatScreen::kHighlightMs - 1);
        QCOMPARE(screen->highlightId(), std::optional<QString>("bulk0"));
        QVERIFY(screen->bubbleFor("bulk0")->inputs().highlighted);
        clock.advanceForTests(1);
        QCOMPARE(screen->highlightId(), std::nullopt);
        // The id clears at once with the clock, but the bubble's inputs may follow on a later pass
        // of the event loop, hence the wait.
        QTRY_VERIFY(!screen->bubbleFor("bulk0")->inputs().highlighted);

        screen->jumpTo(QStringLiteral("nope"));
        QTRY_COMPARE(toastText(screen), QStringLiteral("Сообщение удалено или слишком старое"));

        // The search hides the target: bulk5 reads "Сообщение 5" and does not match. The jump
        // therefore has to leave the search before it can show the row.
        screen->setSearch(true, "Сообщение 2999");
        screen->jumpTo(QStringLiteral("bulk5"));
        QVERIFY(!screen->searching());
        QTRY_COMPARE(screen->highlightId(), std::optional<QString>("bulk5"));
    }

    void tenThousandMessagesBuildRowsOnlyNearTheView() {
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        const QJsonArray every = manyRecords(10000);
        for (int from = 0; from < 10000; from += 400) {
            // As loads bring them: pages of 400.
            QJsonArray page;
            for (int i = from; i < from + 400; ++i)
                page.append(every.at(i));
            screen->controller()->merge(page, false, {});
            Q_EMIT screen->controller()->changed();
        }
        LazyList* column = screen->column();
        QVERIFY(column->rowCount() >= 10000);
        column->scrollTo(column->maxOffset());
        QVERIFY(builtOnlyNearView(column));
        QVERIFY(column->builtCount() < 80);
        // Moves up 100,000 pixels in 20 steps and checks after each without running the event
        // loop, so rows left behind must be dropped within setOffset itself or when the built rows
        // are next asked for.
        for (int step = 0; step < 20; ++step) {
            column->setOffset(column->offset() - 5000);
            QVERIFY(builtOnlyNearView(column));
        }
        // What is in view is built at once; the rows around it follow while the event loop is idle.
        auto reach = [column](bool above) {
            // Starting from the opposite extreme means an empty list fails the coverage checks
            // below: INT_MAX is never at or above the top margin, INT_MIN never below the view's
            // bottom.
            int edge = above ? INT_MAX : INT_MIN;
            for (QWidget* w : column->builtWidgets())
                edge = above ? std::min(edge, w->geometry().top()) : std::max(edge, w->geometry().bottom());
            return edge;
        };
        QVERIFY(jumpsDone()); // the loads' own scrolls to the end have run
        column->setOffset(column->maxOffset() / 2);
        // Rows measured above the view must not move what is shown.
        const QPointer<QWidget> shown = rowShownAt(column, 40);
        QVERIFY(shown);
        const int shownTop = shown->geometry().top();
        QVERIFY(builtOnlyNearView(column));
        QVERIFY(column->builtCount() < 80);
        // Checked before the event loop runs again: the built rows must already cover the view
        // from margin to margin, or the reader would see a gap.
        QVERIFY(reach(true) <= column->options().margins.top());
        QVERIFY(reach(false) >= column->viewport()->height() - column->options().margins.bottom());
        // Half the cache extent on either side is enough to prove that idle building went beyond
        // the view without tying the test to exact row heights.
        QTRY_VERIFY(reach(true) < -LazyList::kAhead / 2);
        QTRY_VERIFY(reach(false) > column->viewport()->height() + LazyList::kAhead / 2);
        QCOMPARE(shown->geometry().top(), shownTop);
        QVERIFY(builtOnlyNearView(column));
    }

    void rowsKeepTheirWidgetsWhileTheListChanges() {
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        QWidget* before = screen->column()->widgetFor("m3");
        QVERIFY(before);
        QJsonObject frame = enginetest::record("n9", "u2", "Ещё одно");
        frame["type"] = "message";
        screen->controller()->onIncoming(frame);
        // Same pointer, so the row was kept and not rebuilt when the list changed; a rebuilt one
        // would lose whatever state its widget holds.
        QCOMPARE(screen->column()->widgetFor("m3"), before);
        QTRY_VERIFY(screen->column()->widgetFor("n9"));
    }

    // The action column holds the object name of the buttons to look for, empty when none are
    // expected, and sent lists the texts that clicking them in turn must request.
    void emptyHintsByChatKind_data() {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("system") << showcase::kSystem << "Служебные уведомления"
                                << "" << QStringList{};
        QTest::newRow("bot") << showcase::kBot << "Эхо-бот"
                             << "startButton" << QStringList{"/start"};
        QTest::newRow("blocked bot: no start") << showcase::kBlockedBot << "Тихий бот"
                                               << "" << QStringList{};
        QTest::newRow("group") << showcase::kGroup << "Сообщений пока нет"
                               << "" << QStringList{};
        QTest::newRow("direct greetings") << showcase::kDirect << "Сообщений пока нет"
                                          << "greeting" << QStringList{"👋", "😊", "🔥"};
        QTest::newRow("own channel") << showcase::kChannel << "Пока нет публикаций"
                                     << "" << QStringList{};
    }
    void emptyHintsByChatKind() {
        QFETCH(QString, chatId);
        QFETCH(QString, title);
        QFETCH(QString, action);
        QFETCH(QStringList, sent);
        // Must come before the screen opens, since both the chat's record and the load are taken
        // from this data.
        showcase::addConversationShowcase(ss.s.server->data());
        const QJsonObject chat = ss.s.server->data().chats.value(chatId);
        ChatScreen* screen =
            ss.open(chatRef(chatId, chat.value("type").toString(), chat.value("title").toString()));
        QVERIFY(screen);
        QCOMPARE(screen->base(), ChatScreen::Base::Empty);
        // The chat's record arrives after the first build; the hint follows it.
        auto shownTitle = [screen] {
            auto* empty = qobject_cast<EmptyState*>(screen->baseWidget());
            return empty ? empty->title() : QString();
        };
        QTRY_COMPARE(shownTitle(), title);
        QVERIFY(testsupport::networkQuiet()); // the blocked flag and the bio come with the peer's record
        QSignalSpy spy(screen, &ChatScreen::sendTextRequested);
        QList<Pressable*> actions;
        // Looked up after the peer's record has landed, because that record can change which
        // buttons the hint offers.
        if (!action.isEmpty()) actions = screen->baseWidget()->findChildren<Pressable*>(action);
        QCOMPARE(actions.size(), sent.size());
        // A blocked bot loses its start button once the peer's record lands, however loaded the machine.
        QTRY_VERIFY(!screen->baseWidget()->findChild<Pressable*>("startButton") || action == "startButton");
        for (Pressable* chip : actions)
            QTest::mouseClick(chip, Qt::LeftButton);
        QStringList got;
        for (const QList<QVariant>& call : spy)
            got << call.first().toString();
        // Compares order as well as content: the greetings have to be found, clicked and sent in
        // the sequence listed.
        QCOMPARE(got, sent);
    }

    void deletedAccountChatHasNoCalls() {
        showcase::addConversationShowcase(ss.s.server->data());
        ChatScreen* screen = ss.open(chatRef(showcase::kDeleted, "direct", "Удалённый аккаунт"));
        QVERIFY(screen);
        // The chat is opened as an ordinary direct one, and the deletion becomes known a little
        // later, so the call check has to wait for it.
        QTRY_VERIFY(screen->controller()->peerDeleted());
        QVERIFY(!screen->controller()->canCall());
    }
};

QUORVANE_TEST(ConversationScreenTest)
#include "screen_test.moc"
