// The help page against the test server: which chat the support card opens, what it says when it
// cannot, the questions unfolding independently, and the hub's ways into help and about.
#include "../shell/shell_fixtures.h"
#include "conversation/chat_screen.h"
#include "core/api.h"
#include "settings/about_screen.h"
#include "settings/help_screen.h"
#include "settings/settings_screen.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/desktop_pane.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// A signed-in window with the help page open in it. The two readers below turn "nothing there"
// into an empty string, so a test can compare the result directly.
struct HelpWindow {
    ShellWindow w;
    HelpScreen* screen = nullptr;

    explicit HelpWindow(QSize size = {420, 900}) {
        screen = new HelpScreen;
        w.open(screen, size);
    }
    // Empty when there is no message bar, when it is already closed, or when it holds something
    // other than a toast.
    QString toastText() const {
        OverlayEntry* bar = w.app->overlays()->messageBar();
        auto* content = bar && !bar->isClosed() ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        return content ? content->text() : QString();
    }
    // Empty whenever the top page is not a chat, for example while the help page is still there.
    QString openChatId() const {
        auto* chat = qobject_cast<ChatScreen*>(w.nav()->top());
        return chat ? chat->chatId() : QString();
    }
};

// QVERIFY returns from this helper alone. With a null widget the test is marked as failed, but the
// calling test still runs on to its next line.
void tapHelpWidget(QWidget* widget) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

class HelpScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    // The order is fixed: the fresh install brings up the server that signing in then talks to.
    void init() {
        server = testsupport::freshInstall();
        testsupport::signIn("alice");
        appState().setChatSettings({.animations = false});
    }
    // The time-out row lowers a static value that other tests share. Qt calls cleanup after a
    // failed check too, so the value is put back in any case.
    void cleanup() {
        Api::defaultTimeoutMs = 20000;
        server.reset();
    }

    void theSupportCardOpensTheSupportChat_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("chatId"); // empty: the help page stays
        QTest::addColumn<QString>("toast");
        QTest::newRow("system chat") << "system"
                                     << "c8"
                                     << "";
        // c9's last message is newer, so the server lists it before c8.
        QTest::newRow("two system chats: the first listed") << "two"
                                                            << "c9"
                                                            << "";
        QTest::newRow("none") << "none"
                              << ""
                              << "Чат поддержки пока недоступен, попробуй позже";
        QTest::newRow("server down") << "down"
                                     << ""
                                     << "Нет соединения с сервером";
        QTest::newRow("time-out") << "slow"
                                  << ""
                                  << "Сервер долго не отвечает, попробуй ещё раз";
    }
    void theSupportCardOpensTheSupportChat() {
        QFETCH(QString, situation);
        QFETCH(QString, chatId);
        QFETCH(QString, toast);
        // The demo data is changed in place before the page opens, so the chat list asked for by
        // the tap already has the new flags.
        DemoData& data = server->data();
        // c8 keeps its flag, so two chats are marked and the order of the list decides.
        if (situation == "two") data.chats["c9"]["is_system"] = true;
        // Only the flag goes. The chat itself stays listed, so the app gets a normal answer in
        // which no chat qualifies.
        if (situation == "none") data.chats["c8"].remove("is_system");
        if (situation == "slow") {
            // The client gives up after 300 ms while the answer is held back for 3000 ms, so the
            // time-out comes first by a wide margin.
            Api::defaultTimeoutMs = 300;
            TestServer::Fault late;
            late.method = "GET";
            // The anchors keep the delay to the chat list itself and off paths below it.
            late.path = QRegularExpression("^/chats$");
            late.delayMs = 3000;
            server->addFault(late);
        }
        HelpWindow page;
        // The address is swapped after the page is open, so the tap is what meets the dead server.
        if (situation == "down") Api::setBaseUrl(kDeadServer);
        // Drops what signing in and opening the page have asked for, so the count at the end
        // covers the tap alone.
        server->clearRequests();
        tapHelpWidget(page.screen->supportCard());
        if (chatId.isEmpty()) {
            QTRY_COMPARE(page.toastText(), toast);
            QCOMPARE(page.w.nav()->top(), page.screen);
        } else {
            QTRY_COMPARE(page.openChatId(), chatId);
            QCOMPARE(page.toastText(), QString());
        }
        // One tap asks once, even when the answer is late or holds no support chat. With the
        // server down the request never gets here, so there is nothing to count.
        if (situation != "down") QCOMPARE(server->requestsTo("GET", "/chats").size(), 1);
    }

    // The asking page went while the chats were on their way: nothing opens and nothing is said.
    void anAskerThatWentHearsNothing() {
        HelpWindow page;
        // The asker is a child of its own and not the page, so it can go while the help page stays
        // to be checked.
        auto* asker = new QWidget(page.screen);
        // The asker is also the context of the connection, so Qt drops the connection with it.
        // deleteLater puts the deletion off until control is back in the event loop, after this
        // handler has returned.
        connect(server.get(), &TestServer::requestReceived, asker, [asker](const TestServer::Request& r) {
            if (r.path == "/chats") asker->deleteLater();
        });
        // openSupportChat is called directly because the card would pass its own asker. Once the
        // await returns the whole flow is over, so the checks for silence need no waiting.
        testsupport::await(openSupportChat(asker));
        // Proves that the request did go out, so the silence below is not due to a call that gave
        // up early.
        QCOMPARE(server->requestsTo("GET", "/chats").size(), 1);
        QCOMPARE(page.w.nav()->top(), page.screen);
        QCOMPARE(page.toastText(), QString());
    }

    void unfoldingOneQuestionLeavesTheOthers() {
        HelpWindow page;
        const QList<HelpQuestionRow*> rows = page.screen->questionRows();
        QCOMPARE(rows.size(), 8);
        // A row counts as open only if its state and its visible answer agree. That is why the
        // hidden answer of the folded row is checked on its own at the end.
        const auto openRows = [&rows] {
            QList<int> open;
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i]->isOpen() && rows[i]->answer()->isVisible()) open << i;
            return open;
        };
        QCOMPARE(openRows(), QList<int>());
        tapHelpWidget(rows[1]->header());
        QCOMPARE(openRows(), QList<int>({1}));
        tapHelpWidget(rows[7]->header());
        QCOMPARE(openRows(), QList<int>({1, 7}));
        QVERIFY(rows[7]->answer()->text().endsWith("бот работает через открытый API ботов."));
        tapHelpWidget(rows[1]->header());
        QCOMPARE(openRows(), QList<int>({7}));
        QVERIFY(!rows[1]->answer()->isVisible());
    }

    void theHubOpensHelpAndAbout_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QSize>("size");
        QTest::newRow("help, narrow") << "help" << QSize(420, 860);
        QTest::newRow("about, narrow") << "about" << QSize(420, 860);
        QTest::newRow("help, wide") << "help" << QSize(1400, 860);
        QTest::newRow("about, wide") << "about" << QSize(1400, 860);
    }
    void theHubOpensHelpAndAbout() {
        QFETCH(QString, tile);
        QFETCH(QSize, size);
        ShellWindow w;
        HomeShell* shell = openShell(w, size);
        QVERIFY(shell);
        const bool wide = size.width() > 1000;
        // In the wide layout the page opens in the desktop pane, so the pane has to be ready
        // before the tab is tapped.
        if (wide) QTRY_VERIFY(DesktopPane::ready());
        wide ? shell->onRailTap(2) : shell->onBarTap(2);
        auto* hub = qobject_cast<SettingsScreen*>(shell->tabPage(2));
        QVERIFY(hub);
        // The tile is clicked with a real mouse event, so the hub must be on screen first.
        QTRY_VERIFY(hub->isVisible());
        tapHelpWidget(hub->tile(tile));
        // A wide window keeps the shell and opens the page in the navigator of its pane. A narrow
        // one puts it on the window's own navigator.
        Navigator* where = wide ? shell->paneNavigator() : w.nav();
        if (tile == "help")
            QTRY_VERIFY(qobject_cast<HelpScreen*>(where->top()));
        else
            QTRY_VERIFY(qobject_cast<AboutScreen*>(where->top()));
        // The window goes before the Api is reset, so no page is left that could still use it.
        w.window.reset();
        Api::resetForTests();
    }

    void pictures() {
        HelpWindow page({420, 1000});
        page.w.setLight(true);
        page.w.save("help_light");
        page.w.setLight(false);
        page.w.save("help_dark");
        // Two rows are unfolded by code, and pending events are handled so that the new layout is
        // in place before the picture is taken.
        page.screen->questionRows().at(3)->setOpen(true);
        page.screen->questionRows().at(7)->setOpen(true);
        QCoreApplication::processEvents();
        page.w.setLight(true);
        page.w.save("help_unfolded_light");
        page.w.setLight(false);
        page.w.save("help_unfolded_dark");
    }
};

QUORVANE_TEST(HelpScreenTest)
#include "help_screen_test.moc"
