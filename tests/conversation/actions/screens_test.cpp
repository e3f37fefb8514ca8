/*
 * Brings chats, sheets and the block list into chosen states and saves a picture of each, once for
 * every row of lookData. The tests seed the server first, open the screen in the wanted theme and
 * size, and wait for a sheet or for loaded content before saving. A picture is checked only for
 * its file being there; how it looks is left to the eye. Overlays are closed between pictures, so
 * that one sheet does not cover the next state.
 */
#include "actions_fixture.h"
#include "chats/report_sheet.h"
#include "conversation/translate_sheet.h"
#include "settings/blocklist_screen.h"
#include "test_registry.h"

using namespace actionstest;

// Review pictures of the header forms, the menu and the sheets, light and dark, narrow and wide.
class HeaderScreensTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // The row's tag keeps the four looks from overwriting each other: "menu" in the first row
    // becomes header_menu_dark_narrow.
    QString name(const QString& what) const {
        return QStringLiteral("header_%1_%2").arg(what, QTest::currentDataTag());
    }
    // A failed QVERIFY returns from this helper and not from the calling test, which goes on to
    // its next step with the failure recorded.
    void save(const QString& what) {
        testsupport::stillFrame(ss.w.window.get());
        QVERIFY(QFile::exists(ss.w.save(name(what))));
    }
    static void lookData() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<QSize>("size");
        QTest::newRow("dark_narrow") << false << QSize(420, 780);
        QTest::newRow("light_narrow") << true << QSize(420, 780);
        QTest::newRow("dark_wide") << false << QSize(900, 700);
        QTest::newRow("light_wide") << true << QSize(900, 700);
    }
    // The theme is set before the chat is opened, so the screen is built in it.
    ChatScreen* open(bool light, QSize size, const QJsonObject& chat, Pushed& p) {
        ss.w.setLight(light);
        if (!openPushed(ss, p, chat, size)) return nullptr;
        return p.screen;
    }
    void closeOverlays(QWidget* anywhere) {
        OverlayHost::of(anywhere)->closeAll();
        QTRY_COMPARE(openOverlays(anywhere), 0);
        testsupport::settle(); // the closed ones go
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void conversation_data() { lookData(); }
    void conversation() {
        QFETCH(bool, light);
        QFETCH(QSize, size);
        DemoData& data = ss.s.server->data();
        data.chats["c3"]["ttl_seconds"] = 86400;
        QJsonObject pinned = data.messages["c3"][0].toObject();
        pinned["pinned"] = true;
        data.messages["c3"][0] = pinned;
        appState().muteFor("c3", std::nullopt);
        Pushed p;
        ChatScreen* screen = open(light, size, chatRef("c3", "group", "Походы по выходным"), p);
        QVERIFY(screen);
        QTRY_VERIFY(screen->bannerSlot()->isVisible());
        save("group_banner");
        tap(screen->header()->menuButton());
        QVERIFY(waitSheet(screen, "chatMenu"));
        save("menu");
        closeOverlays(screen);
        QVERIFY(openActions(screen, "m6"));
        save("action_sheet");
        closeOverlays(screen);
        screen->setSearch(true, "термос");
        save("search");
        screen->setSearch(false);
        screen->enterSelect("m5");
        screen->toggleSelect("m6");
        screen->toggleSelect("m7");
        save("selection");
        tap(screen->header()->selectionBar()->deleteButton());
        QVERIFY(waitSheet(screen, "deleteSheet"));
        save("delete_sheet");
        closeOverlays(screen);
        // Closing the delete sheet without a choice has to leave the selection standing, since
        // this button sits on the same selection bar.
        tap(screen->header()->selectionBar()->forwardButton());
        // The picker is a page on the navigation stack and not an overlay, so waitSheet would not
        // do. The cast gives null while another page is on top, and the picture waits until the
        // chats are loaded.
        QTRY_VERIFY(qobject_cast<ForwardPicker*>(ss.w.nav()->top()) &&
                    !qobject_cast<ForwardPicker*>(ss.w.nav()->top())->loading());
        save("forward_picker");
    }

    void direct_data() { lookData(); }
    void direct() {
        QFETCH(bool, light);
        QFETCH(QSize, size);
        ss.s.server->data().users["u2"]["online"] = true;
        Pushed p;
        ChatScreen* screen = open(light, size, chatRef("c1", "direct", "Борис"), p);
        QVERIFY(screen);
        QTRY_COMPARE(subtitleOf(screen), QStringLiteral("в сети"));
        save("direct");
        showReportSheet(screen, QStringLiteral("c1"), "person", QStringLiteral("u2"));
        QVERIFY(waitSheet(screen, "reportSheet"));
        save("report_sheet");
        closeOverlays(screen);
        showTranslateSheet(screen, QStringLiteral("Возьми тёплую куртку, там холодно"));
        QVERIFY(waitSheet(screen, "translateSheet"));
        // Waits for the translation to finish, otherwise the picture could catch the loading
        // state. The cast relies on waitSheet having found the sheet just before.
        QTRY_VERIFY(!static_cast<TranslateSheet*>(overlayNamed(screen, "translateSheet"))->loading());
        save("translation");
    }

    void blocklist_data() { lookData(); }
    void blocklist() {
        QFETCH(bool, light);
        QFETCH(QSize, size);
        ss.s.server->data().blocks["u1"] = QStringList{"u2", "u3", "u6"};
        ss.w.setLight(light);
        // The empty widget is just the bottom page of the stack; the block list is pushed over it.
        QVERIFY(ss.w.open(new QWidget, size));
        auto* page = new BlocklistScreen;
        ss.w.nav()->push(page);
        QTRY_COMPARE(page->view(), BlocklistScreen::View::List);
        save("blocklist");
    }
};

QUORVANE_TEST(HeaderScreensTest)
#include "screens_test.moc"
