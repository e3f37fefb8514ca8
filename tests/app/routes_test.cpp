/*
 * Runs the navigation routes in a real window and checks which page class ends up on top of the
 * root navigator. Data rows carry a route as a callable next to the expected class name, so one
 * test body serves many routes. init prepares the server, the session and the settings before a
 * row; openWindow then shows a plain first page and the route is called with it. Results are
 * polled for, since a page may appear only after the route has returned. The remaining tests cover
 * routes that replace the stack, the story source sheet, and calls with no navigator to use.
 */
#include "../shell/shell_fixtures.h"
#include "test_registry.h"
#include "test_server.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"

#include <QJsonObject>
#include <QTest>
#include <functional>

namespace {

// A way out of the page it is given.
using Route = std::function<void(QWidget* from)>;

// Reads the runtime class from the meta-object, so a page class without Q_OBJECT would report its
// base's name. Null gives an empty string, which turns an empty navigator into a failed
// comparison, not a crash.
QString classOf(const QWidget* page) {
    return page ? QString::fromLatin1(page->metaObject()->className()) : QString();
}

QJsonObject hikingGroup() {
    return QJsonObject{{"id", "c3"}, {"type", "group"}, {"title", QString::fromUtf8("Походы по выходным")}};
}

} // namespace

// Lets QTest store a Route in a data column and QFETCH take it out again; the macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Route)

// Each route against the demo server, taken from a plain first page of a narrow window (no detail pane,
// so every page is pushed on the root navigator).
class RoutesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;
    ShellWindow w;

    // Null means the window did not open. Callers check it themselves, because a QVERIFY returns
    // only from the function it stands in.
    QWidget* openWindow() {
        auto* first = new QWidget;
        return w.open(first, QSize(440, 820)) ? first : nullptr;
    }

private Q_SLOTS:
    // QTest calls this before every data row too, so no row sees server data changed by another.
    void init() {
        server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("alice"));
        appState().setChatSettings({.animations = false});
    }

    // Runs after a failed row as well. The window goes before the server, so no page outlives the
    // server it was opened against.
    void cleanup() {
        w.window.reset();
        // w is a member and is reused by the next row, so nothing of the closed window may stay in
        // it.
        w.app = nullptr;
        server.reset();
    }

    void opensItsPage_data() {
        using routes::Screen;
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("page");
        // The explicit Route(...) matters: a bare lambda would be stored under its own closure
        // type and not match the column.
        QTest::newRow("chat") << Route([](QWidget* from) { routes::openChat(from, hikingGroup()); })
                              << "ChatScreen";
        QTest::newRow("direct chat") << Route([](QWidget* from) { routes::openDirectChat(from, "u2"); })
                                     << "ChatScreen";
        QTest::newRow("person") << Route([](QWidget* from) { routes::openPerson(from, "u2"); })
                                << "UserInfoScreen";
        QTest::newRow("chat info") << Route([](QWidget* from) {
            routes::openChatInfo(from, "c3", hikingGroup());
        }) << "ChatInfoScreen";
        QTest::newRow("stories") << Route([](QWidget* from) { routes::openStories(from, "u2"); })
                                 << "StoryViewerScreen";
        QTest::newRow("people picker") << Route([](QWidget* from) {
            routes::pickUsers(from, QStringLiteral("Кому подарить Premium"), false);
        }) << "UserPickerScreen";
        // Each entry yields two rows, one through open and one through openSection. The class name
        // also makes the row name, so it must be unique here.
        const QList<std::pair<Screen, QString>> screens = {
            {Screen::Account, "AccountScreen"},
            {Screen::Security, "SecurityScreen"},
            {Screen::Bots, "BotsScreen"},
            {Screen::EditProfile, "EditProfileScreen"},
            {Screen::Appearance, "AppearanceScreen"},
            {Screen::Premium, "PremiumScreen"},
            {Screen::TermsOfUse, "LegalScreen"},
            {Screen::CreateGroup, "CreateChatForm"},
            {Screen::Wallet, "WalletScreen"},
            {Screen::Privacy, "PrivacyScreen"},
            {Screen::Notifications, "NotificationsScreen"},
            {Screen::Passcode, "PasscodeSettingsScreen"},
            {Screen::CloudPassword, "CloudPasswordScreen"},
            {Screen::ChangeEmail, "ChangeEmailScreen"},
        };
        for (const auto& [screen, page] : screens) {
            // screen is captured by value because the route runs long after this loop has ended.
            QTest::newRow(qPrintable(page))
                << Route([screen](QWidget* from) { routes::open(from, screen); }) << page;
            QTest::newRow(qPrintable(page + " as a section"))
                << Route([screen](QWidget* from) { routes::openSection(from, screen); }) << page;
        }
    }

    void opensItsPage() {
        QFETCH(Route, route);
        QFETCH(QString, page);
        QWidget* first = openWindow();
        QVERIFY(first);
        route(first);
        QTRY_COMPARE(classOf(w.nav()->top()), page);
        // Pushed over the page it was taken from, not in its place.
        QCOMPARE(w.nav()->pages().size(), 2);
        QCOMPARE(w.nav()->pages().first(), first);
    }

    void startsOver_data() {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("page");
        QTest::newRow("home") << Route([](QWidget*) { routes::enterHome(); }) << "HomeShell";
        QTest::newRow("sign-in") << Route([](QWidget*) { routes::enterSignIn(); }) << "LoginScreen";
    }

    void startsOver() {
        QFETCH(Route, route);
        QFETCH(QString, page);
        QWidget* first = openWindow();
        QVERIFY(first);
        // Makes the stack two deep, so the final size of 1 shows that the whole stack was
        // replaced; swapping only the top page would leave 2.
        w.nav()->push(new QWidget);
        QCOMPARE(routes::rootNavigator(), w.nav());
        QCOMPARE(routes::rootOverlays(), w.app->overlays());
        route(first);
        QTRY_COMPARE(classOf(w.nav()->top()), page);
        QCOMPARE(w.nav()->pages().size(), 1);
    }

    void composeStoryOffersTheSources() {
        // One story left today: the way in is the choice of a source, not the limit sheet.
        server->data().storyLimits = QJsonObject{{"left", 1}, {"limit", 2}, {"premium", false}};
        QWidget* first = openWindow();
        QVERIFY(first);
        routes::composeStory(first);
        // Found by object name, so renaming the sheet's object breaks this test.
        QTRY_VERIFY(OverlayHost::of(first)->findChild<QWidget*>(QStringLiteral("storySourceSheet")));
    }

    // A widget on no navigator: nothing opens, and the awaited routes still complete.
    void nowhereToGo() {
        QWidget loose;
        QVERIFY(!testsupport::await(routes::open(&loose, routes::Screen::Premium)).isValid());
        QVERIFY(!testsupport::await(routes::openPerson(&loose, "u2")).isValid());
        QVERIFY(!testsupport::await(routes::openChatInfo(&loose, "c3", hikingGroup())).isValid());
        // A null starting widget must end the same way as one without a navigator.
        QVERIFY(!testsupport::await(routes::openPerson(nullptr, "u2")).isValid());
    }
};

QUORVANE_TEST(RoutesTest)
#include "routes_test.moc"
