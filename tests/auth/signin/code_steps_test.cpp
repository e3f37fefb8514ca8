/*
 * Tests the steps between a correct login and a running session: the six-digit field, the page
 * header, the choice of the next page from the server's answer, the new-device code and the cloud
 * password. Most page tests submit LoginScreen, wait for the step page that the answer opens, act
 * on it with keys and taps, and compare the page on top with the requests the server received. A
 * finished sign-in shows as homeShell alone in the navigation, while a step page lies above the
 * login page, which waits for it. The session lives in the shared AppState, so each test starts by
 * making that fresh, through freshInstall() or freshAppState().
 */
#include "auth/auth_flow.h"
#include "auth/auth_header.h"
#include "auth/code_field.h"
#include "auth/two_factor_screen.h"
#include "auth/verify_code_screen.h"
#include "core/errors.h"
#include "core/io/secret_store.h"
#include "signin_fixtures.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/halo.h"
#include "ui/loop_gate.h"
#include "ui/text_label.h"
#include "ui_fixtures.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QJsonArray>
#include <QMimeData>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>

using namespace signin;

namespace {

// Calls `seen` for every event of a type the object receives.
class EventWatch : public QObject {
public:
    // Event filters run ahead of the object's own handler, so `seen` is called before the event
    // has had its effect. Qt drops the filter by itself when the watch is destroyed.
    EventWatch(QObject* object, QEvent::Type type, std::function<void()> seen)
        : m_type(type)
        , m_seen(std::move(seen)) {
        object->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type) m_seen();
        // Passes the event on. Returning true would swallow it, and a watched widget would never
        // paint.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// Each digit arrives as a key press of its own, so the field filters and counts after every one,
// as it does for a person.
void typeCode(CodeField* field, const QString& digits) {
    QTest::keyClicks(field->input(), digits);
    QApplication::processEvents();
}

// Signs in with a login and password on the login page of the window.
void submitLogin(Window& window, const QString& name, const QString& password) {
    auto* login = window.topAs<LoginScreen>();
    QVERIFY(login);
    typeInto(login->loginField(), name);
    typeInto(login->passwordField(), password);
    // Returns without waiting for the answer; callers poll for the page they expect.
    tap(login->submitButton());
}

// A protected store that takes its time with every write, so that a page can close meanwhile.
class SlowSecretStore final : public SecretStore {
public:
    // Called inside the first write, before its wait starts, so what it queues runs while nothing
    // is stored yet.
    std::function<void()> onFirstWrite;
    // Counts writes that have begun, not those that are stored: it grows before the wait.
    int writes = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        // A missing key gives nullopt, which stays distinct from a stored empty text.
        if (!m_entries.contains(key)) co_return std::nullopt;
        co_return m_entries.value(key);
    }
    // The key and the value are taken by value, so they live in the coroutine and are still there
    // after the wait.
    QCoro::Task<> write(QString key, QString value) override {
        // The old count is compared, so the callback runs for the first write alone.
        if (writes++ == 0 && onFirstWrite) onFirstWrite();
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(150);
        // The event loop goes on during these 150 ms, so pages can close. The entry is added only
        // afterwards, and a read in between still finds the old state.
        co_await timer;
        m_entries.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override {
        m_entries.remove(key);
        // Makes this a coroutine; without it the function would have to return a task itself.
        co_return;
    }

private:
    QHash<QString, QString> m_entries;
};

} // namespace

// ------------------------------------------------------------------ the code field

class CodeFieldTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Animations off and energy saving off; the field is tested without a server.
    void init() { freshAppState(false, false); }

    void keepsAsciiDigitsOnly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("six") << QStringLiteral("123456") << QStringLiteral("123456");
        // Eight characters with six digits: the limit has to count what is left after filtering.
        // Cutting to six first would leave "12 34-", which is just 1234.
        QTest::newRow("separators") << QStringLiteral("12 34-56") << QStringLiteral("123456");
        // The surplus digit is dropped at the end, so the first six stay as they are.
        QTest::newRow("seventh refused") << QStringLiteral("1234567") << QStringLiteral("123456");
        QTest::newRow("letters") << QStringLiteral("a1b2c3") << QStringLiteral("123");
        // QChar::isDigit() is true for all of these, so a filter built on it would let them
        // through. The field must compare with 0 to 9.
        QTest::newRow("other scripts' digits") << QString::fromUtf8("١٢٣٤٥٦１２") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void keepsAsciiDigitsOnly() {
        QFETCH(QString, text);
        QFETCH(QString, code);
        QStringList completed;
        CodeField field([&](const QString& c) { completed << c; });
        // Set from code and not typed, which shows that the filter does not depend on key presses.
        field.input()->setText(text);
        QCOMPARE(field.code(), code);
        // The visible text must match the code, so no refused character stays on screen.
        QCOMPARE(field.input()->text(), code);
        // Six digits are reported exactly once, even where the filter had to rewrite the text; a
        // shorter code is not reported at all.
        QCOMPARE(completed, code.size() == 6 ? QStringList{code} : QStringList{});
    }

    // Typing, pasting and dropping all go through the same filter; each sixth digit completes again.
    void completesEachTimeItFillsUp() {
        QWidget host;
        QStringList completed;
        auto* field = new CodeField([&](const QString& c) { completed << c; }, 6, &host);
        host.resize(400, 100);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        // Nothing was clicked: the field takes the focus by itself once it is shown.
        QTRY_VERIFY(field->input()->hasFocus());

        typeCode(field, QStringLiteral("12345"));
        QVERIFY(completed.isEmpty());
        // The 6 fills the field and reports; the 7 is refused and must not report the same code
        // again.
        typeCode(field, QStringLiteral("67"));
        QCOMPARE(completed, QStringList{"123456"});
        QCOMPARE(field->code(), QStringLiteral("123456"));

        // Backspace leaves 12345, and the 9 makes 123459, a new full code and so a second report.
        QTest::keyClick(field->input(), Qt::Key_Backspace);
        typeCode(field, QStringLiteral("9"));
        QCOMPARE(completed, (QStringList{"123456", "123459"}));

        field->clear();
        QCOMPARE(field->code(), QString());
        QApplication::clipboard()->setText(QStringLiteral("98 76-54"));
        QTest::keyClick(field->input(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->code(), QStringLiteral("987654"));
        // Two typed codes and the pasted one; clear() added none.
        QCOMPARE(completed.size(), 3);

        field->clear();
        QMimeData mime;
        mime.setText(QStringLiteral("x1 2y"));
        const QPoint at = field->input()->rect().center();
        // The enter event goes first, as a drop only follows a drag that has entered the widget.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field->input(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field->input(), &drop);
        // Two digits remain of "x1 2y", too few to complete the code.
        QCOMPARE(field->code(), QStringLiteral("12"));
    }
};

// ------------------------------------------------------------------ the header

class AuthHeaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Floating needs both conditions: animations on and energy saving off. Either one alone keeps
    // the tile still.
    void floatsOnlyWithMotion_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<bool>("floating");
        QTest::newRow("motion") << true << false << true;
        QTest::newRow("animations off") << false << false << false;
        QTest::newRow("energy saving") << true << true << false;
    }
    void floatsOnlyWithMotion() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(bool, floating);
        // Set before the header is built, so that it starts under the settings of the row.
        freshAppState(animations, energySaving);
        AuthHeader header(QStringLiteral("Заголовок"), QStringLiteral("Подзаголовок"));
        header.resize(360, 260);
        header.show();
        QVERIFY(testsupport::waitExposed(&header));
        // The float rests in a window that is not active, so without this wait the first row could
        // fail for the wrong reason.
        QVERIFY(testsupport::waitActive(&header));
        QCOMPARE(header.isFloating(), floating);
        if (floating) {
            QTRY_VERIFY(header.floatValue() > 0);
        } else {
            // Nothing runs that could move it.
            testsupport::settle();
            for (const QAbstractAnimation* animation : header.findChildren<QAbstractAnimation*>())
                QVERIFY(animation->state() != QAbstractAnimation::Running);
            QCOMPARE(header.floatValue(), 0.0);
            // The shadow at rest, when the float value is 0: 30 percent opaque, blurred by 30 and
            // 14 below the tile. The opacity is rounded because QColor does not keep 0.3 exactly.
            const BoxShadow still = AuthHeader::tileShadow(QColor(Qt::blue), header.floatValue());
            QCOMPARE(qRound(still.color.alphaF() * 100), 30);
            QCOMPARE(still.blur, 30.0);
            QCOMPARE(still.offset, QPointF(0, 14));
        }
    }

    // Works in three parts: the float is seen to run, then its clock is stopped and one whole
    // cycle is stepped by hand to count the paints, and last another window takes the activation
    // to show that the float rests and later resumes.
    void theTileRepaintsOnlyWhenItMovesAndRestsInTheBackground() {
        freshAppState(true, false);
        AuthHeader header(QStringLiteral("Заголовок"), QStringLiteral("Подзаголовок"));
        header.resize(360, 300);
        header.show();
        QVERIFY(testsupport::waitActive(&header));
        // Direct children only, so that animations inside the header's child widgets are not taken
        // for the float.
        const auto animations = header.findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(animations.size(), 1);
        QVariantAnimation* floating = animations.first();
        LoopGate* gate = floating->findChild<LoopGate*>();
        QVERIFY(gate);
        QTRY_VERIFY(gate->isOpen());
        const int startedAt = floating->currentTime();
        QTRY_VERIFY(floating->currentTime() != startedAt); // it moves

        // Stepped by hand a frame at a time over one whole float up and down.
        gate->setWanted(false);
        QCoreApplication::processEvents();
        Halo* halo = header.findChild<Halo*>();
        QVERIFY(halo && halo->isVisible());
        int haloPaints = 0;
        EventWatch watch(halo, QEvent::Paint, [&haloPaints] { ++haloPaints; });
        for (int ms = 0; ms <= 2 * AuthHeader::kFloatMs; ms += 16) {
            floating->setCurrentTime(ms);
            // Lets the paint asked for by this step happen now. Without it Qt would merge the
            // updates of many steps into one paint, and the count would say nothing.
            QCoreApplication::processEvents();
        }
        // 300 frames; the tile moves 6 px up and back: a paint per half pixel, about 24.
        QVERIFY2(haloPaints >= 16 && haloPaints <= 30, qPrintable(QString::number(haloPaints)));

        gate->setWanted(true);
        QVERIFY(gate->isOpen());
        QWidget other;
        other.resize(100, 100);
        other.show();
        other.activateWindow();
        // Activating the other window is enough to close the gate, though the header itself is
        // still shown.
        QTRY_VERIFY(!gate->isOpen());
        const int restedAt = floating->currentTime();
        testsupport::settle();
        QVERIFY(floating->state() != QAbstractAnimation::Running); // at rest: no clock moves it on
        QCOMPARE(floating->currentTime(), restedAt);
        other.hide();
        header.activateWindow();
        QTRY_VERIFY(gate->isOpen());
        // The time moves on from where it rested once the header is active again.
        QTRY_VERIFY(floating->currentTime() != restedAt);
    }
};

// ------------------------------------------------------------------ the answers of the server

class AuthFlowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() { server.reset(); }

    // The outcome is either the object name of the page on top or the text of the error. Rows with
    // withSession are joined with a real login answer, so that they can be finished.
    void answerForms_data() {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("withSession"); // the keys of a real finished sign-in added
        QTest::addColumn<QString>("outcome");  // the page on top, or the error text
        QTest::addColumn<QString>("subtitle");
        const QString both =
            QStringLiteral("Вход с нового устройства. Мы отправили код на\nm***@x.ru\nи в чат "
                           "«Quorvane» на твоём другом устройстве");
        const QString mailed = QStringLiteral("Вход с нового устройства. Мы отправили код на\nm***@x.ru");
        const QString chat = QStringLiteral("Вход с нового устройства. Код отправлен в чат «Quorvane» на "
                                            "устройстве, где ты уже вошёл.");
        const QString failed = QStringLiteral("Что-то пошло не так");
        // With both flags set the code comes first, although the ticket for the password step is
        // there too.
        QTest::newRow("both flags: code first") << QJsonObject{{"needs_code", true},
                                                               {"needs_password", true},
                                                               {"ticket", "t"},
                                                               {"email_masked", "m***@x.ru"}}
                                                << false << QStringLiteral("verifyCode") << mailed;
        QTest::newRow("code: chat and mail") << QJsonObject{{"needs_code", true},
                                                            {"email_masked", "m***@x.ru"},
                                                            {"sent_to_chat", true},
                                                            {"sent_to_email", true}}
                                             << false << QStringLiteral("verifyCode") << both;
        // An explicit false switches the mail off, so the subtitle names the chat alone and no
        // address is needed.
        QTest::newRow("code: chat only")
            << QJsonObject{{"needs_code", true}, {"sent_to_chat", true}, {"sent_to_email", false}} << false
            << QStringLiteral("verifyCode") << chat;
        // A missing sent_to_email counts as mailed, and a missing sent_to_chat as not sent to the
        // chat.
        QTest::newRow("code: no sent keys, mailed")
            << QJsonObject{{"needs_code", true}, {"email_masked", "m***@x.ru"}} << false
            << QStringLiteral("verifyCode") << mailed;
        // The text "false" is not a JSON boolean, so it is treated like a missing key: the code
        // counts as mailed.
        QTest::newRow("code: sent_to_email as text still mailed")
            << QJsonObject{{"needs_code", true}, {"email_masked", "m***@x.ru"}, {"sent_to_email", "false"}}
            << false << QStringLiteral("verifyCode") << mailed;
        QTest::newRow("password") << QJsonObject{{"needs_password", true}, {"ticket", "t"}, {"hint", "h"}}
                                  << false << QStringLiteral("twoFactor") << QString();
        // Only a real boolean asks for a code. The text "true" does not, so the answer is taken as
        // a finished sign-in.
        QTest::newRow("needs_code as text: finished")
            << QJsonObject{{"needs_code", "true"}} << true << QStringLiteral("homeShell") << QString();
        QTest::newRow("needs_code as 1: finished")
            << QJsonObject{{"needs_code", 1}} << true << QStringLiteral("homeShell") << QString();
        // Read as finished in the same way, but with no token to finish with, so it fails instead
        // of asking for a code.
        QTest::newRow("needs_code as text, no token")
            << QJsonObject{{"needs_code", "true"}, {"user", QJsonObject{{"id", "u1"}}}} << false << failed
            << QString();
        QTest::newRow("no user") << QJsonObject{{"access_token", "a"}} << false << failed << QString();
        QTest::newRow("password without ticket")
            << QJsonObject{{"needs_password", true}} << false << failed << QString();
        QTest::newRow("ticket not a text")
            << QJsonObject{{"needs_password", true}, {"ticket", 5}} << false << failed << QString();
        // A hint of the wrong type fails the whole answer; unlike sent_to_email, it does not fall
        // back to a default.
        QTest::newRow("hint not a text")
            << QJsonObject{{"needs_password", true}, {"ticket", "t"}, {"hint", QJsonArray{}}} << false
            << failed << QString();
        // A wrong type fails here too, while the chat-only row above shows that the key may be
        // missing.
        QTest::newRow("email_masked not a text")
            << QJsonObject{{"needs_code", true}, {"email_masked", 7}} << false << failed << QString();
    }
    void answerForms() {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, withSession);
        QFETCH(QString, outcome);
        QFETCH(QString, subtitle);
        if (withSession) {
            const QJsonObject real =
                await(Api::login("alice", "password1", AppState::instance().deviceId(), "Windows"));
            // Adds the real session keys to those of the row; insert() replaces a value where both
            // have the same key.
            for (auto it = real.begin(); it != real.end(); ++it)
                answer.insert(it.key(), it.value());
        }
        auto* login = new LoginScreen(false);
        Window window(login);
        std::exception_ptr failure;
        bool done = false;
        // The lambda is kept in a named variable because its captures live in the lambda object
        // and not in the coroutine. Called as a temporary, it would leave the coroutine with
        // dangling references after the first suspension.
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await continueLogin(login, answer, QStringLiteral("l"), QStringLiteral("p"));
            } catch (...) {
                // Kept for later, since the task is not awaited and the error would otherwise be
                // lost to the test.
                failure = std::current_exception();
            }
            done = true;
        };
        // Not awaited: for a step page the task stays suspended until that page closes, and the
        // test has to look at the page meanwhile.
        run();
        // Tells the two kinds of outcome apart: the error text starts with this Cyrillic letter,
        // the page names are Latin.
        if (outcome.startsWith(QChar(u'Ч'))) {
            QTRY_VERIFY(done);
            QCOMPARE(userErrorText(failure), outcome);
            // A failed answer must leave nothing behind: no session, no account and no new page.
            QVERIFY(!AppState::instance().hasSession());
            QVERIFY(AppState::instance().accounts().isEmpty());
            QCOMPARE(window.top(), login);
            return;
        }
        QTRY_COMPARE(window.topName(), outcome);
        QVERIFY(!failure);
        if (outcome == QLatin1String("homeShell")) {
            // The shell replaces the login page, while a step page is pushed above it, hence one
            // here and two below.
            QCOMPARE(window.nav()->depth(), 1);
            QVERIFY(AppState::instance().hasSession());
        } else {
            QCOMPARE(window.nav()->depth(), 2);
            QVERIFY(!done); // waits for the step page
        }
        // Only rows that end on the code page have a subtitle, so the cast fits wherever it is
        // reached.
        if (!subtitle.isEmpty()) QCOMPARE(window.topAs<VerifyCodeScreen>()->header()->subtitle(), subtitle);
        // Closing the step page ends the wait inside continueLogin(). The task has to finish
        // before the test returns, because it writes to local variables here.
        window.nav()->pop();
        QTRY_VERIFY(done);
    }

    void registrationLeavesTheOnboardingFlag() {
        const QJsonObject real =
            await(Api::login("alice", "password1", AppState::instance().deviceId(), "Windows"));
        auto* login = new LoginScreen(false);
        Window window(login);
        QVERIFY(!AppState::instance().onboardingDone());
        // A plain login answer serves for both cases; with true as the last argument the flag
        // stays false, so the onboarding is still due after a registration.
        await(finishLogin(login, real, true));
        QCOMPARE(window.topName(), QStringLiteral("homeShell"));
        QVERIFY(!AppState::instance().onboardingDone());
    }
};

// ------------------------------------------------------------------ new device (grisha)

class VerifyCodeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    std::unique_ptr<Window> window;

    VerifyCodeScreen* openCodePage() {
        window = std::make_unique<Window>(new LoginScreen(false));
        submitLogin(*window, QStringLiteral("grisha"), QStringLiteral("password1"));
        // The wait sits in a lambda because QTRY_VERIFY contains a bare return, which does not
        // compile in a function that returns a pointer. After a timeout the function goes on, so
        // each caller checks the page it gets.
        [&] { QTRY_VERIFY(window->topAs<VerifyCodeScreen>()); }();
        return window->topAs<VerifyCodeScreen>();
    }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() {
        window.reset();
        server.reset();
    }

    void wrongCodeThenRightCode() {
        VerifyCodeScreen* page = openCodePage();
        QVERIFY(page);
        QCOMPARE(page->header()->title(), QStringLiteral("Это вы?"));
        QVERIFY(page->header()->subtitle().endsWith(QStringLiteral("g***@example.com")));
        QCOMPARE(page->hintCard()->text(),
                 QStringLiteral("Письмо не пришло? Проверь «Спам» и «Промоакции»."));
        QTRY_VERIFY(page->codeField()->input()->hasFocus());
        window->save(QStringLiteral("signin_code_page_dark"));
        window->useTheme(Brightness::Light);
        window->save(QStringLiteral("signin_code_page_light"));

        typeCode(page->codeField(), QStringLiteral("111111"));
        QTRY_COMPARE(window->toastText(), QStringLiteral("Неверный код"));
        QCOMPARE(page->codeField()->code(), QString());
        // The focus stays in the emptied field, so the next try can be typed without a click.
        QVERIFY(page->codeField()->input()->hasFocus());
        QVERIFY(!page->isBusy());

        typeCode(page->codeField(), QStringLiteral("123456"));
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
        QCOMPARE(window->nav()->depth(), 1);
        QCOMPARE(AppState::instance().userId(), std::optional<QString>(QStringLiteral("u4")));
        // The check sends the login and password again along with the code, so the page has to
        // hold on to both until it is done.
        const QJsonObject verify = bodiesOf(*server, "/auth/login/verify").last();
        QCOMPARE(verify.value("login").toString(), QStringLiteral("grisha"));
        QCOMPARE(verify.value("password").toString(), QStringLiteral("password1"));
        QCOMPARE(verify.value("code").toString(), QStringLiteral("123456"));
    }

    // The pasted text goes through the filter as one change, fills the field once and so sends one
    // check.
    void pastedCodeSendsOneVerify() {
        VerifyCodeScreen* page = openCodePage();
        QVERIFY(page);
        QTRY_VERIFY(page->codeField()->input()->hasFocus());
        QApplication::clipboard()->setText(QStringLiteral("12 34-56"));
        QTest::keyClick(page->codeField()->input(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
        QCOMPARE(bodiesOf(*server, "/auth/login/verify").size(), 1);
    }

    void resendIsOfferedAtZeroAndCountsAgain() {
        VerifyCodeScreen* page = openCodePage();
        QVERIFY(page);
        QCOMPARE(page->secondsLeft(), 60);
        QVERIFY(page->countdownLabel()->isVisible());
        QCOMPARE(page->countdownLabel()->text(), QStringLiteral("Отправить код ещё раз можно через 60 с"));
        // Speeds up the first 55 steps to less than a second in all.
        page->countdown()->setInterval(15);
        QTRY_VERIFY(page->secondsLeft() <= 5);
        // QTRY looks only now and then, and at 15 ms a step it could miss the value 1 between two
        // looks.
        page->countdown()->setInterval(300); // slow enough to see the last second
        QTRY_COMPARE(page->secondsLeft(), 1);
        QVERIFY(!page->resendButton()->isVisible());
        QTRY_COMPARE(page->secondsLeft(), 0);
        // Back to a full second before the resend, or the new count could drop below 60 before it
        // is compared.
        page->countdown()->setInterval(1000);
        QVERIFY(page->resendButton()->isVisible());
        QVERIFY(!page->countdown()->isActive());

        // Forgets the login that opened this page, so that only resends are counted below.
        server->clearRequests();
        server->addFault(delayOn("/auth/login", 500));
        // The delay keeps the first resend open, so the other four taps must be ignored.
        for (int i = 0; i < 5; ++i)
            tap(page->resendButton());
        QTRY_COMPARE(window->toastText(), QStringLiteral("Код отправлен ещё раз"));
        QCOMPARE(page->secondsLeft(), 60);
        QVERIFY(page->countdownLabel()->isVisible());
        QVERIFY(testsupport::networkQuiet());
        // Sending again is simply the same login request once more, with the name kept by the
        // page.
        QCOMPARE(bodiesOf(*server, "/auth/login").size(), 1);
        QCOMPARE(bodiesOf(*server, "/auth/login").first().value("login").toString(),
                 QStringLiteral("grisha"));
    }

    void sixthDigitAgainWhileCheckingSendsOneVerify() {
        VerifyCodeScreen* page = openCodePage();
        QVERIFY(page);
        server->addFault(delayOn("/auth/login/verify", 600));
        typeCode(page->codeField(), QStringLiteral("123456"));
        // Each round takes the last digit away and types it again, so the field fills up four more
        // times while the first check is held back. The page must drop those reports.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(page->codeField()->input(), Qt::Key_Backspace);
            typeCode(page->codeField(), QStringLiteral("6"));
        }
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(bodiesOf(*server, "/auth/login/verify").size(), 1);
    }

    void backReturnsToTheReadyLoginPage() {
        VerifyCodeScreen* page = openCodePage();
        QVERIFY(page);
        auto* login = qobject_cast<LoginScreen*>(window->nav()->pages().first());
        // The login page below is still busy, because its submit is waiting for this step page to
        // close.
        QVERIFY(login->isBusy());
        tap(page->appBar()->findChild<QWidget*>(QStringLiteral("backButton")));
        QTRY_COMPARE(window->top(), login);
        // Polled, since the login page becomes ready only when the waiting submit has run to its
        // end.
        QTRY_VERIFY(!login->isBusy());
        QVERIFY(!login->submitButton()->isLoading());
        QCOMPARE(login->loginField()->text(), QStringLiteral("grisha"));
        QCOMPARE(login->passwordField()->text(), QStringLiteral("password1"));
    }
};

// ------------------------------------------------------------------ cloud password (vera)

class TwoFactorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    std::unique_ptr<Window> window;

    TwoFactorScreen* openCloudPage() {
        window = std::make_unique<Window>(new LoginScreen(false));
        submitLogin(*window, QStringLiteral("vera"), QStringLiteral("password1"));
        // Waits in a lambda for the same reason as openCodePage().
        [&] { QTRY_VERIFY(window->topAs<TwoFactorScreen>()); }();
        return window->topAs<TwoFactorScreen>();
    }

    // Confirms the dialog on screen with its action.
    void chooseInDialog(const QString& label) {
        // The dialog may take a moment to open, so it is waited for. A label that fits no action
        // triggers nothing, and the checks after the call then fail.
        QTRY_VERIFY(window->app->overlays()->topmost());
        auto* card = qobject_cast<DialogCard*>(window->app->overlays()->topmost()->content());
        QVERIFY(card);
        for (DialogAction* action : card->actions()) {
            if (action->label() == label) action->trigger();
        }
        QApplication::processEvents();
    }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() {
        window.reset();
        server.reset();
    }

    void cloudPasswordSignsIn() {
        TwoFactorScreen* page = openCloudPage();
        QVERIFY(page);
        QVERIFY(page->hintRow());
        auto* hint = page->hintRow()->findChild<TextLabel*>();
        QCOMPARE(hint->text(), QStringLiteral("Подсказка: любимое облако"));
        window->save(QStringLiteral("signin_cloud_password_dark"));
        window->useTheme(Brightness::Light);
        window->save(QStringLiteral("signin_cloud_password_light"));

        // An empty password is ignored, by button and by Enter alike: no request and no toast.
        tap(page->submitButton());
        pressEnter(page->passwordField());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(bodiesOf(*server, "/auth/login/2fa").isEmpty());
        QCOMPARE(window->toastText(), QString());

        typeInto(page->passwordField(), QStringLiteral("wrong"));
        pressEnter(page->passwordField());
        QTRY_COMPARE(window->toastText(), QStringLiteral("Неверный облачный пароль"));
        // The wrong password stays in the field to be corrected, while the code field is emptied
        // after a wrong code.
        QCOMPARE(page->passwordField()->text(), QStringLiteral("wrong"));
        QVERIFY(!page->isBusy());

        server->addFault(delayOn("/auth/login/2fa", 500));
        typeInto(page->passwordField(), QStringLiteral("oblako123"));
        // Five presses and a tap while the answer is held back; all but the first must be ignored.
        for (int i = 0; i < 5; ++i)
            pressEnter(page->passwordField());
        tap(page->submitButton());
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
        QCOMPARE(window->nav()->depth(), 1);
        // The wrong try and one right one.
        QCOMPARE(bodiesOf(*server, "/auth/login/2fa").size(), 2);
        QCOMPARE(AppState::instance().userId(), std::optional<QString>(QStringLiteral("u3")));
    }

    // The hint is not trimmed: only an empty one hides the row, and two spaces still show it.
    void emptyHintHidesTheRowSpacesShowIt() {
        freshAppState(false, false);
        TwoFactorScreen none(QStringLiteral("t"), QString());
        QVERIFY(!none.hintRow());
        TwoFactorScreen spaces(QStringLiteral("t"), QStringLiteral("  "));
        QVERIFY(spaces.hintRow());
    }

    void forgottenCloudPasswordIsResetByCode() {
        TwoFactorScreen* page = openCloudPage();
        QVERIFY(page);
        tap(page->forgotButton());
        // Cancelling asks for no code and stays on the same page.
        chooseInDialog(QStringLiteral("Отмена"));
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(bodiesOf(*server, "/auth/login/2fa/forgot").isEmpty());
        QCOMPARE(window->top(), page);

        tap(page->forgotButton());
        chooseInDialog(QStringLiteral("Прислать код"));
        QTRY_VERIFY(window->topAs<ResetTwoFactor>());
        auto* reset = window->topAs<ResetTwoFactor>();
        QCOMPARE(reset->header()->title(), QStringLiteral("Код из письма"));
        QCOMPARE(reset->header()->subtitle(), QStringLiteral("Отправили на v***@example.com"));
        window->save(QStringLiteral("signin_reset_code_dark"));
        window->useTheme(Brightness::Light);
        window->save(QStringLiteral("signin_reset_code_light"));

        typeCode(reset->codeField(), QStringLiteral("000000"));
        QTRY_COMPARE(window->toastText(), QStringLiteral("Неверный код"));
        QCOMPARE(reset->codeField()->code(), QString());
        QCOMPARE(window->top(), reset);

        server->addFault(delayOn("/auth/login/2fa/reset", 500));
        typeCode(reset->codeField(), QStringLiteral("123456"));
        // The field fills up again four times during the delayed reset, as in the code page test.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(reset->codeField()->input(), Qt::Key_Backspace);
            typeCode(reset->codeField(), QStringLiteral("6"));
        }
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
        QCOMPARE(window->nav()->depth(), 1);
        // One reset for 000000 and one for 123456, none for the repeated sixth digits.
        QCOMPARE(bodiesOf(*server, "/auth/login/2fa/reset").size(), 2);
        // The reset removes the cloud password from the account and signs in at once, without
        // asking for a new one.
        QVERIFY(!server->data().cloudPasswords.contains(QStringLiteral("u3")));
        QCOMPARE(AppState::instance().userId(), std::optional<QString>(QStringLiteral("u3")));
    }

    // Back pressed while the session is being stored: the session is in force, so the shell comes.
    void closingThePageWhileStoringStillLands() {
        auto store = std::make_unique<SlowSecretStore>();
        // Kept as a plain pointer because setInstance() takes the ownership; it is good only while
        // this store is installed.
        SlowSecretStore* slow = store.get();
        // Installed before the window opens, so that the sign-in below writes through the slow
        // store.
        SecretStore::setInstance(std::move(store));
        TwoFactorScreen* page = openCloudPage();
        QVERIFY(page);
        // Guarded, because the button can be gone with its page by the time the queued call runs.
        QPointer<QWidget> back = page->appBar()->findChild<QWidget*>(QStringLiteral("backButton"));
        slow->onFirstWrite = [back] {
            // Queued, so that the tap comes from the event loop during the 150 ms wait. Tapped
            // directly, it would close the page from inside the write that the page is waiting
            // for.
            QMetaObject::invokeMethod(
                qApp,
                [back] {
                    if (back) tap(back);
                },
                Qt::QueuedConnection);
        };
        typeInto(page->passwordField(), QStringLiteral("oblako123"));
        pressEnter(page->passwordField());
        QTRY_VERIFY(slow->writes > 0);
        QTRY_COMPARE(window->topName(), QStringLiteral("login")); // the person went back
        // The order matters: the login page comes first, as the person went back, and then the
        // shell, once the writes are done. The sign-in must therefore finish without the page that
        // started it.
        QTRY_COMPARE(window->topName(), QStringLiteral("homeShell"));
        QCOMPARE(window->nav()->depth(), 1);
        QCOMPARE(AppState::instance().userId(), std::optional<QString>(QStringLiteral("u3")));
    }
};

QUORVANE_TEST(CodeFieldTest)
QUORVANE_TEST(AuthHeaderTest)
QUORVANE_TEST(AuthFlowTest)
QUORVANE_TEST(VerifyCodeTest)
QUORVANE_TEST(TwoFactorTest)
#include "code_steps_test.moc"
