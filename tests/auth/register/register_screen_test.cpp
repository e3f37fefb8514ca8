// Registration as a person meets it: the local checks in their order, what goes to the server, the
// mailed code page and the way back from it, the road without a code, and the terms page.
#include "auth/auth_header.h"
#include "auth/register_screen.h"
#include "auth/verify_code_screen.h"
#include "register_fixtures.h"
#include "settings/legal_screen.h"
#include "shell/onboarding_screen.h"
#include "test_registry.h"
#include "ui/text_label.h"

using namespace reg;

// Each test gets its own TestServer from init(), builds the window with open(), types through
// fill(), and then reads the toast, the page stack and the request bodies kept by the server. The
// screen pointer is borrowed from the window, so it holds only from open() until cleanup() resets
// that window.
class RegisterScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Declared after the server, so that plain destruction also takes the pages down first, in the
    // same order as cleanup().
    std::unique_ptr<Window> window;
    RegisterScreen* screen = nullptr;

    // The login page with the registration opened from its link, as a person gets there.
    void open() {
        auto* login = new LoginScreen;
        window = std::make_unique<Window>(login);
        tap(login->findChild<QWidget*>(QStringLiteral("registerLink")));
        screen = window->topAs<RegisterScreen>();
        QVERIFY(screen);
    }

    // typeText() clears each field first, so a second call replaces the old text, and it sends the
    // Cyrillic and the spaces that these tests need as key events.
    void fill(const QString& name, const QString& email, const QString& login, const QString& password,
              const QString& repeat) {
        typeText(screen->nameField(), name);
        typeText(screen->emailField(), email);
        typeText(screen->loginField(), login);
        typeText(screen->passwordField(), password);
        typeText(screen->repeatField(), repeat);
    }

    // Asks for the top page anew on every call, so it can be polled with QTRY_VERIFY until the
    // server has answered, and after a second submit it gives the new page rather than the closed
    // one.
    CodeEntryPage* codePage() const { return window->topAs<CodeEntryPage>(); }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() {
        // The pages go before the server to which they send.
        window.reset();
        server.reset();
    }

    // Some rows break later fields too, so the text expected in the last column shows which check
    // comes first.
    void localChecks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("refusal");
        const QString ok = QStringLiteral("password1");
        const QString mail = QStringLiteral("new@example.com");
        // Every field is wrong here, yet only the name is complained about: its check comes first,
        // and three spaces count as no name.
        QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("a@b") << QStringLiteral("ab")
                                    << QStringLiteral("1") << QStringLiteral("2")
                                    << QStringLiteral("Как тебя зовут?");
        // There is text on both sides of the at sign, so only the missing dot can be the cause.
        QTest::newRow("no dot after the at sign")
            << QStringLiteral("Иван") << QStringLiteral("a@b") << QStringLiteral("ivan") << ok << ok
            << QStringLiteral("Введи корректную почту — на неё придёт код при входе");
        // Two characters, one below the lower limit of three.
        QTest::newRow("login of two") << QStringLiteral("Иван") << mail << QStringLiteral("ab") << ok << ok
                                      << QStringLiteral("Логин: 3–32 символа, латиница, цифры и _");
        // Four characters fit the length, so it is the hyphen that is refused.
        QTest::newRow("login with a hyphen")
            << QStringLiteral("Иван") << mail << QStringLiteral("ab-c") << ok << ok
            << QStringLiteral("Логин: 3–32 символа, латиница, цифры и _");
        // Five letters fit the length, so it is the alphabet that is refused.
        QTest::newRow("cyrillic login") << QStringLiteral("Иван") << mail << QStringLiteral("логин") << ok
                                        << ok << QStringLiteral("Логин: 3–32 символа, латиница, цифры и _");
        // "pass 67" has seven characters with its space, and the repeat differs as well: the
        // length is checked before the match. The login "abc" passes with exactly three.
        QTest::newRow("password of seven")
            << QStringLiteral("Иван") << mail << QStringLiteral("abc") << QStringLiteral("pass 67")
            << QStringLiteral("other") << QStringLiteral("Пароль — минимум 8 символов");
        // Both passwords have nine characters, which leaves their difference as the only fault.
        QTest::newRow("different repeat")
            << QStringLiteral("Иван") << mail << QStringLiteral("abc") << ok << QStringLiteral("password2")
            << QStringLiteral("Пароли не совпадают");
    }
    void localChecks() {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, refusal);
        open();
        fill(name, email, login, password, repeat);
        tap(screen->submitButton());
        // Compared at once, without QTRY: a local refusal has to be on screen by the time the tap
        // returns, as it waits for no answer.
        QCOMPARE(window->toastText(), refusal);
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(bodiesOf(*server, "/auth/register/code").isEmpty());
        QVERIFY(!screen->isBusy());
        // The picture name is fixed, so a save in every row would write over the same two files.
        if (QByteArray(QTest::currentDataTag()) == "different repeat")
            saveBoth(*window, QStringLiteral("register_form_error_toast"));
    }

    // Three Latin letters and eight characters with a space pass; the address goes trimmed and in lower
    // case, the password exactly as typed.
    void codeRoadEndsOnTheShellWithOnboarding() {
        open();
        // Eight characters with the leading space. Trimmed, it would have seven and be refused, so
        // passing the form already shows that the password is not trimmed.
        const QString password = QStringLiteral(" pass wd");
        fill(QStringLiteral("  Иван  "), QStringLiteral(" Ivan@Example.COM "), QStringLiteral("Iva"),
             password, password);
        pressEnter(screen->repeatField());
        QTRY_VERIFY(codePage());
        // value(0) gives an empty object if no request came, so the comparisons below fail instead
        // of reading past the end.
        const QJsonObject asked = bodiesOf(*server, "/auth/register/code").value(0);
        QCOMPARE(asked.value("email").toString(), QStringLiteral("ivan@example.com"));
        QCOMPARE(asked.value("username").toString(), QStringLiteral("Iva"));
        QCOMPARE(codePage()->header()->title(), QStringLiteral("Подтверди почту"));
        QVERIFY(
            codePage()->header()->subtitle().startsWith(QStringLiteral("Мы отправили код из 6 цифр на\n")));
        QVERIFY(codePage()->header()->subtitle().endsWith(QStringLiteral("@example.com")));
        // The end of the address is shown but the part before the at sign is not, so the page must
        // mask it.
        QVERIFY(!codePage()->header()->subtitle().contains(QStringLiteral("ivan@")));
        saveBoth(*window, QStringLiteral("register_code_page"));

        // A wrong code: the server's text, the field empty for another try.
        typeCode(codePage()->codeField(), QStringLiteral("111111"));
        QTRY_COMPARE(window->toastText(), QStringLiteral("Неверный код подтверждения"));
        QTRY_COMPARE(codePage()->codeField()->code(), QString());
        QVERIFY(!AppState::instance().hasSession());

        // Back: the filled form, ready; submitting again asks for a new code.
        tap(codePage()->findChild<QWidget*>(QStringLiteral("backButton")));
        // Compared with the old pointer: it must be the same form, not a new one that looks like
        // it.
        QTRY_COMPARE(window->top(), screen);
        QVERIFY(!screen->isBusy() && !screen->submitButton()->isLoading());
        // Still with its spaces and capitals, so the trimming and lowering touch only what is
        // sent, not the field.
        QCOMPARE(screen->emailField()->text(), QStringLiteral(" Ivan@Example.COM "));
        QCOMPARE(screen->repeatField()->text(), password);
        tap(screen->submitButton());
        QTRY_VERIFY(codePage());
        // One request for each submit; typing the wrong code in between asked for none.
        QCOMPARE(bodiesOf(*server, "/auth/register/code").size(), 2);

        typeCode(codePage()->codeField(), QStringLiteral("123456"));
        QTRY_VERIFY(qobject_cast<OnboardingScreen*>(window->top()));
        // The shell lies at the bottom of the stack with the onboarding above it, so closing the
        // onboarding leaves the person signed in at home.
        QCOMPARE(window->nav()->pages().first()->objectName(), QStringLiteral("homeShell"));
        QVERIFY(!AppState::instance().onboardingDone());
        // last() picks the request that carried the right code.
        const QJsonObject created = bodiesOf(*server, "/auth/register").last();
        QCOMPARE(created.value("display_name").toString(), QStringLiteral("Иван"));
        QCOMPARE(created.value("email").toString(), QStringLiteral("ivan@example.com"));
        QCOMPARE(created.value("username").toString(), QStringLiteral("Iva"));
        QCOMPARE(created.value("password").toString(), password);
        QCOMPARE(created.value("code").toString(), QStringLiteral("123456"));
        QCOMPARE(created.value("platform").toString(), QStringLiteral("Windows"));
        QCOMPARE(created.value("device_id").toString(), AppState::instance().deviceId());
        QCOMPARE(AppState::instance().username(), QStringLiteral("Iva"));
    }

    void takenLoginShowsTheServersText() {
        open();
        // "alice" passes the local checks, so the refusal has to come from the server, and the
        // toast is waited for.
        fill(QStringLiteral("Алиса"), QStringLiteral("other@example.com"), QStringLiteral("alice"),
             QStringLiteral("password1"), QStringLiteral("password1"));
        tap(screen->submitButton());
        QTRY_COMPARE(window->toastText(), QStringLiteral("Этот логин уже занят"));
        QTRY_VERIFY(!screen->isBusy());
        // A refusal opens no code page and keeps what was typed, so only the login needs changing.
        QCOMPARE(window->top(), screen);
        QCOMPARE(screen->loginField()->text(), QStringLiteral("alice"));
        QCOMPARE(screen->nameField()->text(), QStringLiteral("Алиса"));
        QCOMPARE(screen->passwordField()->text(), QStringLiteral("password1"));
    }

    void withoutRequiredCodeNoCodePageOpens() {
        server->data().registrationCodeRequired = false;
        open();
        fill(QStringLiteral("Иван"), QStringLiteral("ivan@example.com"), QStringLiteral("ivan_2"),
             QStringLiteral("password1"), QStringLiteral("password1"));
        tap(screen->submitButton());
        QTRY_VERIFY(qobject_cast<OnboardingScreen*>(window->top()));
        QCOMPARE(bodiesOf(*server, "/auth/register").size(), 1);
        // The key must be absent altogether, not present with an empty text.
        QVERIFY(!bodiesOf(*server, "/auth/register").first().contains("code"));
        QVERIFY(AppState::instance().hasSession());
    }

    void enterFiveTimesSendsOneRequest() {
        // Holds back the answer, so that all five presses fall while the first request is still
        // open.
        server->addFault(delayOn("/auth/register/code", 700));
        open();
        fill(QStringLiteral("Иван"), QStringLiteral("ivan@example.com"), QStringLiteral("ivan"),
             QStringLiteral("password1"), QStringLiteral("password1"));
        for (int i = 0; i < 5; ++i)
            pressEnter(screen->repeatField());
        QVERIFY(screen->isBusy() && screen->submitButton()->isLoading());
        QTRY_VERIFY(codePage());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(bodiesOf(*server, "/auth/register/code").size(), 1);
        // Login, registration and one code page. A second code page would make it four.
        QCOMPARE(window->nav()->depth(), 3);
    }

    void termsLinkOpensTheTerms() {
        open();
        tap(screen->termsLink());
        auto* legal = window->topAs<LegalScreen>();
        QVERIFY(legal);
        QCOMPARE(legal->title(), QStringLiteral("Условия использования"));
        QVERIFY(legal->text().startsWith(
            QStringLiteral("Условия использования Quorvane\n\nДата вступления в силу: 2026 год.")));
        // The line break before the number proves that each section starts a line of its own.
        for (int section = 1; section <= 7; ++section)
            QVERIFY(legal->text().contains(QStringLiteral("\n%1. ").arg(section)));
        QVERIFY(
            legal->text().endsWith(QStringLiteral("Используя Quorvane, вы подтверждаете, что ознакомились с "
                                                  "настоящими Условиями и принимаете их.")));
        // Paragraphs stand on lines of their own even where the page is wide enough for all of them.
        auto* body = legal->findChild<TextLabel*>(QStringLiteral("legalText"));
        // At this width no paragraph has to wrap, so the height comes from the line breaks alone.
        // Run together, the text would need about one line, far below 350.
        QVERIFY(body->heightForWidth(100000) > 25 * 14);
        saveBoth(*window, QStringLiteral("legal_terms"));
        tap(legal->findChild<QWidget*>(QStringLiteral("backButton")));
        QTRY_COMPARE(window->top(), screen);
    }
};

QUORVANE_TEST(RegisterScreenTest)
#include "register_screen_test.moc"
