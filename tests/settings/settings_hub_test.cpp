// The settings tab: the profile card's texts, the premium banner, the administration card that follows
// the refreshed profile, the tiles' subtitles, and where sections open in the wide and narrow layouts.
#include "../shell/shell_fixtures.h"
#include "core/app_state.h"
#include "settings/data_storage_screen.h"
#include "settings/device_screen.h"
#include "settings/language_screen.h"
#include "settings/settings_screen.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/coins.h"
#include "ui/desktop_pane.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <QTest>

namespace {

// Hosts one settings tab in a bare window, without the shell around it. The screen is a child of
// the host, so it goes when the page does, and it is given the host's size once, with no layout to
// resize it later. The tests change the shared AppState while the page is open and then read the
// texts straight from the screen, so they also check that an open page follows the profile.
struct HubPage {
    QWidget host;
    SettingsScreen* screen;
    explicit HubPage(int width = 420) {
        host.resize(width, 1100);
        screen = new SettingsScreen(&host);
        screen->setGeometry(host.rect());
        host.show();
        (void)testsupport::waitExposed(&host);
    }
};

// Applies a record as the signed-in user's own. The id is overwritten with the current user's, or
// with "u_test" when nobody is signed in, so a test can leave it out. The record is taken by
// value, so the caller's object stays as it was.
void applyOwn(QJsonObject record) {
    AppState& s = AppState::instance();
    record.insert("id", s.userId().value_or(QStringLiteral("u_test")));
    s.applyServerUser(record);
}

// Finds the tile by name and clicks its middle. A missing tile is reported under its name and the
// click is skipped, so no null widget is clicked.
void tapTile(SettingsScreen* hub, const QString& name) {
    SettingsTile* tile = hub->tile(name);
    QVERIFY2(tile, qPrintable(name));
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
}

// The GET /me reply once: the signed-in user's record with `is_admin` as given.
void answerMeOnce(TestServer& server, const QJsonValue& isAdmin) {
    // The fault mechanism is used here to supply a successful reply rather than an error. It
    // matches a GET whose path is exactly /me, so a longer path beginning the same way does not
    // use it up, and it serves a single request: every refresh needs its own call first.
    TestServer::Fault fault;
    fault.method = "GET";
    fault.path = QRegularExpression("^/me$");
    fault.status = 200;
    fault.times = 1;
    // The id is read from AppState when this runs, so sign in first; with no user it would be an
    // empty string. `is_admin` is a QJsonValue so that a test can send a boolean, a text or a
    // number.
    fault.body = QJsonDocument(QJsonObject{{"id", AppState::instance().userId().value_or(QString())},
                                           {"username", "alice"},
                                           {"display_name", "Алиса"},
                                           {"is_admin", isAdmin}})
                     .toJson(QJsonDocument::Compact);
    server.addFault(fault);
}

} // namespace

// The tests share the AppState singleton, which init() resets before every test function and every
// data row. Most open a bare HubPage; the two layout tests need the whole shell, because where a
// section opens is decided outside the hub.
class SettingsHubTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshAppState(false); }

    // The display and last names are joined by a space, a missing one leaves no stray space, and
    // the username appears only when both are empty.
    void nameRules_data() {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("shown");
        QTest::newRow("both") << "Алиса"
                              << "Смирнова"
                              << "alice"
                              << "Алиса Смирнова";
        QTest::newRow("display only") << "Алиса"
                                      << ""
                                      << "alice"
                                      << "Алиса";
        QTest::newRow("last only") << ""
                                   << "Смирнова"
                                   << "alice"
                                   << "Смирнова";
        QTest::newRow("neither") << ""
                                 << ""
                                 << "alice"
                                 << "alice";
    }
    void nameRules() {
        QFETCH(QString, display);
        QFETCH(QString, last);
        QFETCH(QString, username);
        QFETCH(QString, shown);
        QCOMPARE(SettingsScreen::profileName(display, last, username), shown);
        // The same rule through the profile record as the server sends it.
        HubPage page;
        // The page is already open when the record arrives, and the card is read at once, so the
        // update has to reach it without a turn of the event loop.
        applyOwn({{"username", username}, {"display_name", display}, {"last_name", last}});
        QCOMPARE(page.screen->profileCard()->name(), shown);
    }

    // A handle is shown with "@" before it. An empty handle and a null one count alike as no
    // handle, and the email takes the line instead.
    void secondLine_data() {
        QTest::addColumn<QJsonValue>("handle");
        QTest::addColumn<QString>("shown");
        QTest::newRow("handle") << QJsonValue("alice_2") << "@alice_2";
        QTest::newRow("empty handle") << QJsonValue("") << "alice@example.com";
        QTest::newRow("no handle") << QJsonValue(QJsonValue::Null) << "alice@example.com";
    }
    void secondLine() {
        QFETCH(QJsonValue, handle);
        QFETCH(QString, shown);
        HubPage page;
        applyOwn({{"username", "alice"},
                  {"display_name", "Алиса"},
                  {"last_name", "Смирнова"},
                  {"email", "alice@example.com"},
                  {"handle", handle}});
        QCOMPARE(page.screen->profileCard()->name(), QStringLiteral("Алиса Смирнова"));
        QCOMPARE(page.screen->profileCard()->secondLine(), shown);
    }

    void premiumBanner_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        // The line shown whenever there is no end date to give, for free and premium accounts
        // alike.
        const QString perks = QStringLiteral("3 реакции, 6 аккаунтов, файлы до 500 МБ и не только");
        QTest::newRow("free") << QJsonObject{{"is_premium", false}} << "Quorvane Premium" << perks;
        // Noon UTC falls on the same calendar day from UTC-12 up to just before UTC+12, so the
        // expected day does not hang on the time zone of most machines.
        QTest::newRow("premium with end")
            << QJsonObject{{"is_premium", true}, {"premium_until", "2026-03-05T12:00:00Z"}}
            << "Quorvane Premium активен"
            << "До 05.03.2026";
        QTest::newRow("premium without end")
            << QJsonObject{{"is_premium", true}} << "Quorvane Premium активен" << perks;
        // The text "true" is not the boolean true, so the account is treated as free.
        QTest::newRow("flag as text") << QJsonObject{{"is_premium", "true"}} << "Quorvane Premium" << perks;
    }
    void premiumBanner() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, title);
        QFETCH(QString, line);
        HubPage page;
        record.insert("username", "alice");
        applyOwn(record);
        QCOMPARE(page.screen->premiumBanner()->title(), title);
        QCOMPARE(page.screen->premiumBanner()->line(), line);
    }

    // The banner's glow shows under the card and fades out before its sides: no edge cut off square.
    void premiumGlowFadesBeforeTheSides() {
        HubPage page;
        QWidget* banner = page.screen->premiumBanner();
        // The image starts fully transparent, so a pixel the banner leaves alone keeps alpha 0.
        // Rendering only the children, without the window background, matters for the same reason:
        // a filled background would make every alpha check meaningless.
        QImage picture(banner->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        banner->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        const int cardBottom = 76;
        // Ten pixels under the card, in the middle, the glow must be there. Without this check a
        // banner with no glow at all would pass the loop below.
        QVERIFY(qAlpha(picture.pixel(banner->width() / 2, cardBottom + 10)) > 0);
        // From the first row under the card to the last row of the widget, the two outermost
        // columns on each side must be untouched. A failure names the pixel as x,y.
        for (int y = cardBottom + 1; y < banner->height(); ++y) {
            for (const int x : {0, 1, banner->width() - 2, banner->width() - 1})
                QVERIFY2(qAlpha(picture.pixel(x, y)) == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }

    void tilesReadTheirSubtitles() {
        HubPage page;
        applyOwn({{"username", "alice"}, {"coins", 250}});
        QCOMPARE(page.screen->tile("language")->subtitle(), QStringLiteral("Русский"));
        QCOMPARE(page.screen->tile("about")->subtitle(), QStringLiteral("Quorvane · сборка 11"));
        QCOMPARE(page.screen->tile("energy")->subtitle(), QStringLiteral("Анимации и фон"));
        QCOMPARE(page.screen->findChild<CoinAmount*>("coinsAmount")->text(), QStringLiteral("250"));
        QCOMPARE(page.screen->tile("callsRow")->title(), QStringLiteral("Звонки"));
        // The language tile stays Russian whatever the language page marked.
        LanguageScreen language;
        language.mark(QStringLiteral("English"));
        QCOMPARE(page.screen->tile("language")->subtitle(), QStringLiteral("Русский"));
    }

    void theAdminCardFollowsTheRefreshedProfile() {
        // The server is declared before the page, so the page is destroyed first and does not
        // outlive it.
        std::unique_ptr<TestServer> server = testsupport::freshInstall();
        testsupport::signIn("alice");
        HubPage page;
        // isVisibleTo asks whether the card would show within the screen, whatever the state of
        // the window itself.
        QVERIFY(!page.screen->adminCard()->isVisibleTo(page.screen));
        answerMeOnce(*server, true);
        testsupport::await(AppState::instance().refreshMe());
        QVERIFY(page.screen->adminCard()->isVisibleTo(page.screen));
        QCOMPARE(page.screen->tile("admin")->title(), QStringLiteral("Админ-панель"));
        // Only the boolean true counts.
        answerMeOnce(*server, QStringLiteral("true"));
        testsupport::await(AppState::instance().refreshMe());
        QVERIFY(!page.screen->adminCard()->isVisibleTo(page.screen));
        answerMeOnce(*server, 1);
        testsupport::await(AppState::instance().refreshMe());
        QVERIFY(!page.screen->adminCard()->isVisibleTo(page.screen));
    }

    void wideASecondSectionReplacesTheFirst() {
        ShellWindow w;
        HomeShell* shell = openShell(w, QSize(1400, 860));
        QVERIFY(shell);
        // The pane must be ready before a tile is tapped, since that is where the wide layout
        // opens sections.
        QTRY_VERIFY(DesktopPane::ready());
        shell->onRailTap(2);
        auto* hub = qobject_cast<SettingsScreen*>(shell->tabPage(2));
        QVERIFY(hub);
        QTRY_VERIFY(hub->isVisible());
        tapTile(hub, "dataStorage");
        QTRY_VERIFY(qobject_cast<DataStorageScreen*>(shell->paneNavigator()->top()));
        tapTile(hub, "energy");
        QTRY_VERIFY(qobject_cast<DeviceScreen*>(shell->paneNavigator()->top()));
        // Had the second section been stacked on the first, there would be three pages.
        QTRY_COMPARE(shell->paneNavigator()->pages().size(), 2); // the empty page and the section
        QVERIFY(DesktopPane::sectionMode());
        w.setLight(true);
        w.save("settings_hub_wide");
        w.setLight(false);
        w.save("settings_hub_wide_dark");
        // The window and its pages go before Api is reset, so no page is still alive when that
        // happens.
        w.window.reset();
        Api::resetForTests();
    }

    void narrowASectionIsPushedAboveTheHub() {
        ShellWindow w;
        HomeShell* shell = openShell(w, QSize(420, 860));
        QVERIFY(shell);
        shell->onBarTap(2);
        auto* hub = qobject_cast<SettingsScreen*>(shell->tabPage(2));
        QVERIFY(hub);
        QTRY_VERIFY(hub->isVisible());
        w.setLight(true);
        // The pictures are taken before any tap, while the hub is still the top page.
        w.save("settings_hub_narrow");
        w.setLight(false);
        w.save("settings_hub_narrow_dark");
        tapTile(hub, "dataStorage");
        QTRY_VERIFY(qobject_cast<DataStorageScreen*>(w.nav()->top()));
        // The hub now lies under the data page, but the click is sent straight to the tile, so the
        // page above does not catch it.
        tapTile(hub, "language");
        QTRY_VERIFY(qobject_cast<LanguageScreen*>(w.nav()->top()));
        // Unlike in the wide layout the sections stack: the shell, the data page and the language
        // page, with the shell at the bottom.
        QCOMPARE(w.nav()->pages().size(), 3);
        QCOMPARE(w.nav()->pages().first(), shell);
        w.window.reset();
        Api::resetForTests();
    }

    void pictures() {
        // Applied before a page exists, so each new page must read the state it finds. The record
        // turns on the badges, the premium end date and the administration card together.
        applyOwn({{"username", "alice"},
                  {"display_name", "Алиса"},
                  {"last_name", "Смирнова"},
                  {"handle", "alice"},
                  {"is_verified", true},
                  {"is_premium", true},
                  {"is_admin", true},
                  {"coins", 1250},
                  {"premium_until", "2026-03-05T12:00:00Z"}});
        // Two widths in two themes give four pictures. The theme is switched while the page is
        // open, so the dark picture also shows that a live page repaints.
        for (const int width : {420, 820}) {
            HubPage page(width);
            const QString name =
                width > 600 ? QStringLiteral("settings_hub_panel_wide") : QStringLiteral("settings_hub");
            Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Light));
            testsupport::saveScreen(&page.host, name);
            Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Dark));
            testsupport::saveScreen(&page.host, name + "_dark");
        }
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it, as the next
// line does.
QUORVANE_TEST(SettingsHubTest)
#include "settings_hub_test.moc"
