/*
 * Drives the login screen by simulated typing, taps and Enter, then checks three sides: what the
 * window shows, which bodies reached the demo server, and what AppState keeps. Qt Test runs init()
 * and cleanup() around every test function and data row, so each starts from a new install and
 * server. Server faults and API settings are put in place before the submit they should affect.
 * Outcomes that need a reply are polled with the QTRY macros, while purely local ones are compared
 * at once.
 */
#include "auth/auth_header.h"
#include "shell/home_shell.h"
#include "signin_fixtures.h"
#include "test_registry.h"

#include <QSignalSpy>

using namespace signin;

class LoginScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    std::unique_ptr<Window> window;
    // Never deleted by this class. Once the home shell is the only page, the login page is off the
    // stack, so the tests stop using this pointer there.
    LoginScreen* login = nullptr;

    void open(bool addMode = false, QSize size = {480, 820}) {
        login = new LoginScreen(addMode);
        window = std::make_unique<Window>(login, size);
    }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() {
        // The window goes before the server: its destructor still moves the focus and processes
        // events, and pages may react to those.
        window.reset();
        // A static value that outlives the test. It is restored here because a failed check
        // returns from the test function early, yet cleanup() still runs.
        Api::defaultTimeoutMs = 20000;
        server.reset();
    }

    void aliceReachesTheShellAsTheOnlyPage() {
        open();
        typeInto(login->loginField(), QStringLiteral("alice"));
        typeInto(login->passwordField(), QStringLiteral("password1"));
        tap(login->submitButton());
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
        // A depth of 1 shows that the shell replaced the login page; pushed on top of it, the
        // depth would be 2.
        QCOMPARE(window->nav()->depth(), 1);
        QVERIFY(AppState::instance().onboardingDone());
        QCOMPARE(AppState::instance().userId(), std::optional<QString>(QStringLiteral("u1")));
    }

    void localChecksAndServerRefusals() {
        open();
        // Blank login: refused here, nothing sent.
        typeInto(login->loginField(), QStringLiteral("   "));
        typeInto(login->passwordField(), QStringLiteral("password1"));
        tap(login->submitButton());
        QCOMPARE(window->toastText(), QStringLiteral("Заполни почту/логин и пароль"));
        QVERIFY(bodiesOf(*server, "/auth/login").isEmpty());

        // Wrong password: the server's text, both fields kept, the button ready again.
        typeInto(login->loginField(), QStringLiteral("alice"));
        typeInto(login->passwordField(), QStringLiteral("wrong"));
        tap(login->submitButton());
        QTRY_COMPARE(window->toastText(), QStringLiteral("Неверный логин или пароль"));
        QCOMPARE(login->loginField()->text(), QStringLiteral("alice"));
        QCOMPARE(login->passwordField()->text(), QStringLiteral("wrong"));
        QVERIFY(!login->isBusy() && !login->submitButton()->isLoading());
        window->save(QStringLiteral("signin_login_error_toast_dark"));
        // The theme changes while the message bar is still up, so both pictures contain it.
        window->useTheme(Brightness::Light);
        window->save(QStringLiteral("signin_login_error_toast_light"));

        // Blanks around the password go as typed; blanks around the login do not.
        typeInto(login->loginField(), QStringLiteral("  alice "));
        typeInto(login->passwordField(), QStringLiteral(" password1 "));
        pressEnter(login->passwordField());
        // Two, not three: the blank login sent nothing, the wrong password was the first body, and
        // this attempt is the second.
        QTRY_COMPARE(bodiesOf(*server, "/auth/login").size(), 2);
        const QJsonObject sent = bodiesOf(*server, "/auth/login").last();
        QCOMPARE(sent.value("login").toString(), QStringLiteral("alice"));
        QCOMPARE(sent.value("password").toString(), QStringLiteral(" password1 "));
        QCOMPARE(sent.value("platform").toString(), QStringLiteral("Windows"));
        QCOMPARE(sent.value("device_id").toString(), AppState::instance().deviceId());
        // The body is recorded before its reply is handled. Without this wait, the session check
        // below could pass simply because the answer had not arrived yet.
        QTRY_VERIFY(!login->isBusy());
        QVERIFY(!AppState::instance().hasSession());
    }

    void enterWhileBusySendsOneSignIn() {
        // The delay holds the first sign-in open for 700 ms, so the other four Enters and the tap
        // all land while the screen is busy.
        server->addFault(delayOn("/auth/login", 700));
        open();
        typeInto(login->loginField(), QStringLiteral("alice"));
        typeInto(login->passwordField(), QStringLiteral("password1"));
        for (int i = 0; i < 5; ++i)
            pressEnter(login->passwordField());
        tap(login->submitButton());
        QVERIFY(login->submitButton()->isLoading());
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
        // Quiet comes before the count, since a second request still on its way would otherwise be
        // missed.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(bodiesOf(*server, "/auth/login").size(), 1);
        QCOMPARE(window->nav()->depth(), 1);
    }

    void connectionFailures_data() {
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << false << QStringLiteral("Нет соединения с сервером");
        QTest::newRow("stalled") << true << QStringLiteral("Сервер долго не отвечает, попробуй ещё раз");
    }
    void connectionFailures() {
        QFETCH(bool, stalled);
        QFETCH(QString, message);
        if (stalled) {
            TestServer::Fault fault = delayOn("/auth/login", 0);
            fault.stall = true;
            server->addFault(fault);
            // Shorter than the 8000 ms wait below; with the usual 20000 ms the message would come
            // long after that wait had given up.
            Api::defaultTimeoutMs = 400;
        } else {
            // This server lives only until the end of the block. Its address is taken while it
            // runs, and by the time the screen submits nothing is left there to answer.
            TestServer gone;
            gone.start();
            Api::setBaseUrl(gone.baseUrlText());
        }
        open();
        typeInto(login->loginField(), QStringLiteral("alice"));
        typeInto(login->passwordField(), QStringLiteral("password1"));
        tap(login->submitButton());
        QTRY_COMPARE_WITH_TIMEOUT(window->toastText(), message, 8000);
        QCOMPARE(window->top(), login);
        QCOMPARE(login->loginField()->text(), QStringLiteral("alice"));
        QCOMPARE(login->passwordField()->text(), QStringLiteral("password1"));
        QVERIFY(!login->isBusy() && !login->submitButton()->isLoading());
    }

    // The server says "finished" but gives no token: nothing of a session is kept.
    void answerWithoutTokenIsRefused() {
        TestServer::Fault fault = delayOn("/auth/login", 0);
        fault.status = 200;
        // Valid JSON with a user and a refresh token, so the absent "token" is what has to cause
        // the refusal.
        fault.body = R"({"user": {"id": "u1", "username": "alice"}, "refresh_token": "r"})";
        server->addFault(fault);
        open();
        typeInto(login->loginField(), QStringLiteral("alice"));
        typeInto(login->passwordField(), QStringLiteral("password1"));
        tap(login->submitButton());
        QTRY_COMPARE(window->toastText(), QStringLiteral("Что-то пошло не так"));
        QCOMPARE(window->top(), login);
        QVERIFY(!login->isBusy());
        AppState& app = AppState::instance();
        QVERIFY(!app.hasSession());
        QVERIFY(app.accounts().isEmpty());
        QVERIFY(!testsupport::secrets().entries().contains(QStringLiteral("token")));
    }

    void qrSlotStandsBesideOrAbove_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two rows sit on either side of the switch: 820 is the first wide width, 819 the last
        // narrow one.
        QTest::newRow("820") << 820 << true;
        QTest::newRow("819") << 819 << false;
    }
    void qrSlotStandsBesideOrAbove() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        open(false, {width, 760});
        QCOMPARE(login->isWide(), wide);
        const QRect qr = login->qrSlot()->geometry();
        const QRect form = login->formColumn();
        if (wide) {
            QCOMPARE(qr.width(), LoginScreen::kQrColumnWidth);
            // QRect::right() is left + width - 1, hence the extra 1. A slot at 0 with width 300
            // has right 299; a form starting at 340 gives 340 - 299 - 1 = 40.
            QCOMPARE(form.left() - qr.right() - 1, LoginScreen::kColumnGap);
            QCOMPARE(qr.top(), form.top());
            QCOMPARE(form.height(), LoginScreen::kWideFormHeight);
        } else {
            QVERIFY(qr.bottom() < form.top());
            QCOMPARE(qr.center().x(), form.center().x());
            QVERIFY(form.width() <= LoginScreen::kMaxNarrowWidth);
        }
    }

    void addModeRefusesSavedAccountsAndAddsBob() {
        testsupport::signIn(QStringLiteral("alice"));
        // Drops what signing alice in may have sent, so the counts below cover only this screen's
        // requests.
        server->clearRequests();
        // open() is not used: the add-mode page must be pushed over a running home shell, so the
        // window starts with a blank page.
        window = std::make_unique<Window>(new QWidget);
        enterHomeShellForTest();
        login = new LoginScreen(true);
        window->nav()->push(login);
        QApplication::processEvents();
        QVERIFY(login->appBar());
        QCOMPARE(login->header()->title(), QStringLiteral("Ещё один аккаунт"));

        typeInto(login->loginField(), QStringLiteral("ALICE@EXAMPLE.COM"));
        typeInto(login->passwordField(), QStringLiteral("password1"));
        tap(login->submitButton());
        QCOMPARE(window->toastText(), QStringLiteral("Этот аккаунт уже добавлен"));
        QVERIFY(bodiesOf(*server, "/auth/login").isEmpty());

        // A user name with its at sign matches no saved account: it is sent.
        typeInto(login->loginField(), QStringLiteral("@alice"));
        // Only the login was retyped; the password field still holds "password1" from the attempt
        // before, and bob's sign-in below relies on it too.
        tap(login->submitButton());
        QTRY_COMPARE(bodiesOf(*server, "/auth/login").size(), 1);
        QCOMPARE(bodiesOf(*server, "/auth/login").first().value("login").toString(),
                 QStringLiteral("@alice"));
        QTRY_VERIFY(!login->isBusy());
        window->dismissToast();
        window->save(QStringLiteral("signin_add_mode_dark"));
        window->useTheme(Brightness::Light);
        window->save(QStringLiteral("signin_add_mode_light"));

        typeInto(login->loginField(), QStringLiteral("bob"));
        tap(login->submitButton());
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
        QCOMPARE(window->nav()->depth(), 1);
        AppState& app = AppState::instance();
        // The new account becomes the current one, while alice stays in the list, which makes two.
        QCOMPARE(app.userId(), std::optional<QString>(QStringLiteral("u2")));
        QCOMPARE(app.accounts().size(), 2);
    }

    void pictures_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        QTest::newRow("wide") << 1100 << QStringLiteral("wide");
        QTest::newRow("narrow") << 480 << QStringLiteral("narrow");
    }
    void pictures() {
        QFETCH(int, width);
        QFETCH(QString, name);
        open(false, {width, 820});
        QVERIFY(!login->header()->icon()); // the logo
        window->save(QStringLiteral("signin_login_%1_dark").arg(name));
        window->useTheme(Brightness::Light);
        window->save(QStringLiteral("signin_login_%1_light").arg(name));
    }

private:
    // Kept out of the slots section, because Qt Test would run a private slot as a test of its
    // own.
    void enterHomeShellForTest();
};

// Needs `window` to exist already. It waits for the shell to be on top, so that a page pushed
// afterwards lands above it.
void LoginScreenTest::enterHomeShellForTest() {
    enterHomeShell();
    QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
}

QUORVANE_TEST(LoginScreenTest)
#include "login_screen_test.moc"
