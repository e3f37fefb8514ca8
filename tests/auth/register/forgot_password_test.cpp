// The password reset from the login page: the address check, the code kept without a request, the
// password checks in order, a refused code, the new password signing in, and the way back to the address.
#include "auth/auth_header.h"
#include "auth/forgot_password_screen.h"
#include "register_fixtures.h"
#include "test_registry.h"

using namespace reg;

class ForgotPasswordTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Made by open() and destroyed before the server in cleanup(), so the pages go while the
    // server still exists.
    std::unique_ptr<Window> window;
    // Both pointers are set by open(), which each test has to call before the helpers below. They
    // point to pages shown in the window and must not be used once their page is gone.
    LoginScreen* login = nullptr;
    ForgotPasswordScreen* screen = nullptr;

    // Goes through the link on the login page, so that page lies underneath and the tests can
    // check the return to that very object.
    void open() {
        login = new LoginScreen;
        window = std::make_unique<Window>(login);
        tap(login->findChild<QWidget*>(QStringLiteral("forgotLink")));
        screen = window->topAs<ForgotPasswordScreen>();
        QVERIFY(screen);
    }

    // Doesn't wait for an answer; the caller does. Typing replaces what the field held, which
    // changeEmailKeepsTheAddress needs for its second address.
    void sendAddress(const QString& address) {
        typeText(screen->emailField(), address);
        tap(screen->sendButton());
    }

    void setPasswords(const QString& password, const QString& repeat) {
        typeText(screen->newPasswordField(), password);
        typeText(screen->repeatField(), repeat);
    }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() {
        window.reset();
        server.reset();
    }

    // The page itself asks only for an "@". Whether the address is otherwise sensible is left to
    // the server, so "alice@example" is sent.
    void addressChecks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent"); // "" when refused here
        QTest::newRow("no at sign") << QStringLiteral("alice.example.com") << QString();
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
        QTest::newRow("no dot") << QStringLiteral("alice@example") << QStringLiteral("alice@example");
        // Blanks around the address are cut off and capitals lowered before it is sent.
        QTest::newRow("capitals and blanks")
            << QStringLiteral(" Alice@Example.COM ") << QStringLiteral("alice@example.com");
    }
    void addressChecks() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        open();
        QCOMPARE(screen->header()->title(), QStringLiteral("Сброс пароля"));
        sendAddress(typed);
        if (sent.isEmpty()) {
            QCOMPARE(window->toastText(), QStringLiteral("Введи почту аккаунта"));
            // Lets the network settle first; otherwise the empty list below could only mean that a
            // request was still on its way.
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(bodiesOf(*server, "/auth/password/forgot").isEmpty());
            QCOMPARE(screen->step(), int(ForgotPasswordScreen::EmailStep));
            return;
        }
        QTRY_COMPARE(screen->step(), int(ForgotPasswordScreen::CodeStep));
        // value(0) gives an empty object if nothing was sent, so the comparison fails instead of
        // reading past the end.
        QCOMPARE(bodiesOf(*server, "/auth/password/forgot").value(0).value("email").toString(), sent);
        QCOMPARE(screen->header()->title(), QStringLiteral("Код из письма"));
    }

    void wholeRoadToTheNewPassword() {
        open();
        saveBoth(*window, QStringLiteral("reset_step_email"));
        sendAddress(QStringLiteral("Alice@Example.com"));
        QTRY_COMPARE(screen->step(), int(ForgotPasswordScreen::CodeStep));
        saveBoth(*window, QStringLiteral("reset_step_code"));

        // Six digits lead on without a request.
        typeCode(screen->codeField(), QStringLiteral("111111"));
        // Checked without waiting: the sixth digit alone changes the step. The code 111111 is
        // wrong, but only the server can tell, and it isn't asked until the password is saved.
        QCOMPARE(screen->step(), int(ForgotPasswordScreen::PasswordStep));
        QCOMPARE(screen->header()->title(), QStringLiteral("Новый пароль"));
        QVERIFY(bodiesOf(*server, "/auth/password/reset").isEmpty());
        // Waited for, unlike the step, as the focus may arrive a moment later.
        QTRY_VERIFY(screen->newPasswordField()->editorHasFocus());

        // Seven characters: the length text comes before the mismatch text.
        setPasswords(QStringLiteral("short77"), QStringLiteral("different"));
        tap(screen->saveButton());
        QCOMPARE(window->toastText(), QStringLiteral("Пароль — минимум 8 символов"));
        // Both have nine characters, so the length check passes and the mismatch is the only
        // reason left to refuse.
        setPasswords(QStringLiteral("newpass99"), QStringLiteral("newpass98"));
        tap(screen->saveButton());
        QCOMPARE(window->toastText(), QStringLiteral("Пароли не совпадают"));
        QVERIFY(bodiesOf(*server, "/auth/password/reset").isEmpty());
        setPasswords(QStringLiteral("newpass99"), QStringLiteral("newpass99"));
        // The toast about the mismatch would otherwise be in the saved pictures.
        window->dismissToast();
        saveBoth(*window, QStringLiteral("reset_step_password"));

        // The wrong code is found out on saving: back to the code step, the field empty.
        tap(screen->saveButton());
        QTRY_COMPARE(screen->step(), int(ForgotPasswordScreen::CodeStep));
        QCOMPARE(window->toastText(), QStringLiteral("Неверный код"));
        QCOMPARE(screen->codeField()->code(), QString());
        // The failed request must release the page, or the second attempt to save below would be
        // ignored.
        QVERIFY(!screen->isBusy());

        typeCode(screen->codeField(), QStringLiteral("123456"));
        QCOMPARE(screen->step(), int(ForgotPasswordScreen::PasswordStep));
        // The passwords aren't typed again: they have to survive the way back to the code step, as
        // the new_password checked below shows.
        tap(screen->saveButton());
        QTRY_COMPARE(window->top(), login);
        QCOMPARE(window->toastText(), QStringLiteral("Пароль изменён. Войди с новым паролем"));
        // The last of two requests; the first one carried the wrong code. The address was typed
        // with capitals and must arrive in lower case here too.
        const QJsonObject reset = bodiesOf(*server, "/auth/password/reset").last();
        QCOMPARE(reset.value("email").toString(), QStringLiteral("alice@example.com"));
        QCOMPARE(reset.value("code").toString(), QStringLiteral("123456"));
        QCOMPARE(reset.value("new_password").toString(), QStringLiteral("newpass99"));

        // Signing in with the new password shows that the server really changed it, not just that
        // the page said so.
        typeInto(login->loginField(), QStringLiteral("alice"));
        typeInto(login->passwordField(), QStringLiteral("newpass99"));
        tap(login->submitButton());
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
    }

    void changeEmailKeepsTheAddress() {
        open();
        // One letter away from the address sent later, so the two requests can be told apart.
        sendAddress(QStringLiteral("alise@example.com"));
        QTRY_COMPARE(screen->step(), int(ForgotPasswordScreen::CodeStep));
        // Two digits don't complete the code, so the page stays on this step and leaves something
        // behind that must be cleared before the next code.
        typeCode(screen->codeField(), QStringLiteral("12"));
        tap(screen->changeEmailButton());
        QCOMPARE(screen->step(), int(ForgotPasswordScreen::EmailStep));
        QCOMPARE(screen->header()->title(), QStringLiteral("Сброс пароля"));
        QCOMPARE(screen->emailField()->text(), QStringLiteral("alise@example.com"));

        sendAddress(QStringLiteral("alice@example.com"));
        QTRY_COMPARE(screen->step(), int(ForgotPasswordScreen::CodeStep));
        QCOMPARE(screen->codeField()->code(), QString());
        QCOMPARE(bodiesOf(*server, "/auth/password/forgot").last().value("email").toString(),
                 QStringLiteral("alice@example.com"));
    }

    void enterFiveTimesSendsOneRequestOnEachStep() {
        // The delays keep each request unanswered for 700 ms, so the busy state can be seen and
        // the repeated Enter presses fall into it.
        server->addFault(delayOn("/auth/password/forgot", 700));
        server->addFault(delayOn("/auth/password/reset", 700));
        open();
        typeText(screen->emailField(), QStringLiteral("alice@example.com"));
        for (int i = 0; i < 5; ++i)
            pressEnter(screen->emailField());
        // After five presses the page is busy with the first one; the others must be dropped, not
        // queued.
        QVERIFY(screen->isBusy() && screen->sendButton()->isLoading());
        QTRY_COMPARE(screen->step(), int(ForgotPasswordScreen::CodeStep));
        QCOMPARE(bodiesOf(*server, "/auth/password/forgot").size(), 1);

        typeCode(screen->codeField(), QStringLiteral("123456"));
        setPasswords(QStringLiteral("newpass99"), QStringLiteral("newpass99"));
        for (int i = 0; i < 5; ++i)
            pressEnter(screen->repeatField());
        QVERIFY(screen->isBusy() && screen->saveButton()->isLoading());
        QTRY_COMPARE(window->top(), login);
        // The login page appears after the first answer. Waiting for a quiet network lets a second
        // request turn up before the count.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(bodiesOf(*server, "/auth/password/reset").size(), 1);
    }
};

QUORVANE_TEST(ForgotPasswordTest)
#include "forgot_password_test.moc"
