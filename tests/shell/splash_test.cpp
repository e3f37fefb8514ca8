/*
 * Runs the start-up page in a real window and checks what it leads to: the home shell, an offline
 * choice, the sign-in screen or an endless wait. Each test first arranges the session and the
 * server address, then opens the window and polls the page's status and the navigator's stack.
 * Where the length of the pause matters, SplashTimes records the answer and the next page on one
 * clock. The address and the time scale are shared by the whole process, so cleanup() puts them
 * back after each test.
 */
#include "auth/login_screen.h"
#include "chats/chats_screen.h"
#include "core/cache.h"
#include "settings/profile_screen.h"
#include "shell/glass_nav_bar.h"
#include "shell/splash_screen.h"
#include "shell_fixtures.h"
#include "test_registry.h"
#include "test_server.h"
#include "ui/buttons.h"
#include "ui/overlay_host.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>

using testsupport::await;

namespace {

// Null as soon as another page is on top, so comparing it with an earlier result shows whether the
// splash is still in place.
SplashScreen* splashOf(ShellWindow& w) {
    return qobject_cast<SplashScreen*>(w.nav()->top());
}

// When the ping's answer showed and when the next page came, on one clock.
struct SplashTimes {
    // Call this before the window opens: it starts the clock that the other overload reads, and an
    // answer that comes while the window is being shown would otherwise be missed. Only the first
    // status other than Connecting is kept.
    void watch(SplashScreen* splash) {
        clock.start();
        QObject::connect(splash, &SplashScreen::statusChanged, splash, [this](SplashScreen::Status s) {
            if (s != SplashScreen::Status::Connecting && answered < 0) answered = clock.elapsed();
        });
    }
    // The navigator exists only once open() has built the app, so this comes after it and changes
    // during opening are not counted.
    void watch(Navigator* nav) {
        QObject::connect(nav, &Navigator::stackChanged, nav, [this] {
            if (nextPage < 0) nextPage = clock.elapsed();
        });
    }
    // With an answer at 120 and the next page at 1400 this gives 1280. While no page has followed
    // an answer, nextPage is still -1 and the result is negative.
    qint64 pause() const { return nextPage - answered; }
    QElapsedTimer clock;
    qint64 answered = -1;
    qint64 nextPage = -1;
};

QLabel* label(QWidget* page, const char* name) {
    return page->findChild<QLabel*>(QString::fromLatin1(name));
}

} // namespace

class SplashScreenTest : public QObject {
    Q_OBJECT

    ShellWindow w;
    std::unique_ptr<TestServer> server;

    // A session saved on an earlier run, with the app started afresh over it.
    void storedSession(const QJsonArray& cachedChats = {}) {
        server = testsupport::startDemoServer();
        testsupport::signIn(QStringLiteral("alice"));
        // Saved before restartApp(), so the restarted app meets these chats as something left by
        // an earlier run.
        if (!cachedChats.isEmpty()) await(Cache::saveChats(cachedChats));
        testsupport::restartApp();
        appState().setChatSettings({.animations = false});
        // Comes last, after the restart; a test that wants the server down replaces the address
        // once this method has returned.
        Api::setBaseUrl(server->baseUrlText());
    }

private Q_SLOTS:
    void init() { freshAppState(false); }
    // The window goes first, so that no page is left to ask a server that is being taken down. The
    // time scale must return to 1, or a 0 from one test would spoil the pause measured in another.
    void cleanup() {
        w.window.reset();
        server.reset();
        Api::resetForTests();
        SplashScreen::setTimeScaleForTests(1);
    }

    void serverUpWithSessionOpensTheShellAfterThePause() {
        storedSession();
        auto* splash = new SplashScreen;
        SplashTimes times;
        times.watch(splash);
        QVERIFY(w.open(splash, QSize(480, 760)));
        times.watch(w.nav());
        QTRY_COMPARE(splash->statusText(), QString::fromUtf8("Подключено"));
        // Read during the pause, while the splash is still the page in front.
        QVERIFY(!splash->offlineOffered());
        QTRY_VERIFY_WITH_TIMEOUT(w.shell(), 5000);
        QVERIFY2(times.pause() >= SplashScreen::kDecisionPauseMs, qPrintable(QString::number(times.pause())));
        // The splash is gone from the stack: nothing to go back to.
        QTRY_COMPARE(w.nav()->depth(), 1);
        QVERIFY(appState().hasSession());
    }

    // The chat list is asked for during the pause: the shell arrives with its chats, asked for once.
    void storedSessionShellArrivesWithItsChats_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << QSize(480, 760);
        QTest::newRow("wide") << QSize(1100, 720);
    }
    void storedSessionShellArrivesWithItsChats() {
        QFETCH(QSize, size);
        storedSession();
        // Drops the requests made while signing in, so the count at the end covers this start
        // alone.
        server->clearRequests();
        QVERIFY(w.open(nullptr, size));
        // Three outcomes: empty if the shell was never seen arriving, false if its list was still
        // loading or had no chats, true if the chats were there.
        std::optional<bool> listedOnArrival;
        // The list is sampled inside the signal. A check after the wait below would come later,
        // when a load begun only on arrival might already have finished.
        const QMetaObject::Connection watch =
            QObject::connect(w.nav(), &Navigator::stackChanged, w.nav(), [&] {
                HomeShell* shell = w.shell();
                auto* chats = shell ? qobject_cast<ChatsScreen*>(shell->tabPage(0)) : nullptr;
                if (chats && !listedOnArrival)
                    listedOnArrival = !chats->isLoading() && !chats->chats().isEmpty();
            });
        QTRY_VERIFY_WITH_TIMEOUT(w.shell(), 5000);
        // The handler writes to a local variable, while the window lives on until cleanup().
        QObject::disconnect(watch);
        QCOMPARE(listedOnArrival, std::optional(true));
        QCOMPARE(w.shell()->isWide(), size.width() >= HomeShell::kWideFrom);
        // The profile tab asks for the list once too, for its own groups; the chat list never asks again.
        auto* profile = qobject_cast<ProfileScreen*>(w.shell()->tabPage(3));
        QVERIFY(profile);
        // The profile's own load must end first, or the count below could be read before its
        // request is in.
        QTRY_VERIFY(!profile->loading());
        QVERIFY(testsupport::networkQuiet()); // a further request would have gone out by now
        QCOMPARE(server->requestsTo("GET", "/chats").size(), 2);
    }

    void serverDownWithSessionOffersOfflineWithCachedBadge() {
        // The badge expected below is 3 + 4 + 0 + 0 = 7: a chat with a numeric id still counts,
        // and one without a counter adds nothing.
        QJsonArray chats{QJsonObject{{"id", "c1"}, {"unread_count", 3}},
                         QJsonObject{{"id", 7}, {"unread_count", 4}},
                         QJsonObject{{"id", "c3"}, {"unread_count", "many"}}, // not a number: 0
                         QJsonObject{{"id", "c4"}}};
        storedSession(chats);
        Api::setBaseUrl(kDeadServer);
        SplashScreen::setTimeScaleForTests(0); // any step after the pause comes on the next turn
        QVERIFY(w.open(nullptr, QSize(480, 760)));
        SplashScreen* splash = splashOf(w);
        QTRY_COMPARE(splash->statusText(), QString::fromUtf8("Не подключено"));
        QTRY_VERIFY(splash->offlineOffered());
        QVERIFY(label(splash, "offlineNote")->isVisible());
        QVERIFY(splash->offlineButton()->isVisible());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(splashOf(w), splash); // it stays and waits for the choice
        w.save("splash_offline_dark");
        w.setLight(true);
        w.save("splash_offline_light");

        QTest::mouseClick(splash->offlineButton(), Qt::LeftButton);
        QTRY_VERIFY(w.shell());
        QTRY_COMPARE(w.nav()->depth(), 1);
        HomeShell* shell = w.shell();
        // No request can succeed at this address, so the 7 can only come from the saved chats.
        QTRY_COMPARE(shell->navBar()->badge(), 7);
        QCOMPARE(appState().unread(), 7);
    }

    void serverDownWithoutSessionGoesToSignIn() {
        Api::setBaseUrl(kDeadServer);
        auto* splash = new SplashScreen;
        SplashTimes times;
        times.watch(splash);
        QVERIFY(w.open(splash, QSize(480, 760)));
        times.watch(w.nav());
        QTRY_COMPARE(splash->statusText(), QString::fromUtf8("Не подключено"));
        QVERIFY(!splash->offlineOffered()); // checked while the page is still there
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen*>(w.nav()->top()), 5000);
        QVERIFY2(times.pause() >= SplashScreen::kDecisionPauseMs, qPrintable(QString::number(times.pause())));
        QTRY_COMPARE(w.nav()->depth(), 1);
        QVERIFY(!qobject_cast<LoginScreen*>(w.nav()->top())->addMode());
    }

    void refusedSessionGoesToSignInWithTheMessage() {
        storedSession();
        // Both steps are needed: with a refresh token left, the expired access token could simply
        // be renewed and the session would go on.
        server->data().expireAccessTokens();
        server->data().refreshTokens.clear();
        SplashScreen::setTimeScaleForTests(0); // the step after the pause comes on the next turn
        QVERIFY(w.open(nullptr, QSize(480, 760)));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginScreen*>(w.nav()->top()), 5000);
        QTRY_VERIFY(rootOverlays()->messageBar());
        auto* text = rootOverlays()->messageBar()->findChild<QLabel*>();
        QCOMPARE(text->text(), QString::fromUtf8("Сеанс завершён. Войди снова."));
        // The splash's own step after the pause finds itself replaced and adds no second page.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(testsupport::transitionsDone(w.window.get()));
        QCOMPARE(w.nav()->depth(), 1);
        QVERIFY(qobject_cast<LoginScreen*>(w.nav()->top()));
        QVERIFY(!appState().hasSession());
    }

    void slowServerKeepsConnecting() {
        server = testsupport::startDemoServer();
        // The pattern matches the root path alone, so only the ping hangs and other requests are
        // still answered.
        server->addFault({.path = QRegularExpression("^/$"), .stall = true});
        QVERIFY(w.open(nullptr, QSize(480, 760)));
        SplashScreen* splash = splashOf(w);
        QTRY_COMPARE(server->requestsTo("GET", "/").size(), 1); // asked, and the answer never comes
        // Leaves time for a wrong change of status to show before the checks.
        testsupport::settle();
        QCOMPARE(splash->status(), SplashScreen::Status::Connecting);
        QCOMPARE(splash->statusText(), QString::fromUtf8("Подключение…"));
        w.save("splash_connecting_dark");
        w.setLight(true);
        w.save("splash_connecting_light");
    }
};

QUORVANE_TEST(SplashScreenTest)
#include "splash_test.moc"
