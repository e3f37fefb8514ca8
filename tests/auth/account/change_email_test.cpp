// The login e-mail change against the test server: the checks in order, the two server roads (changed at
// once, or a mailed code), the code page's failures, and the display form of an address.
#include "account_fixtures.h"
#include "auth/auth_header.h"
#include "auth/change_email_screen.h"
#include "auth/code_field.h"
#include "auth/password_screens.h"
#include "auth/verify_code_screen.h"
#include "test_registry.h"

using namespace accounttest;

namespace {

// Clearing first makes the typed text replace what the field held; typing alone would add to it.
void fill(AppTextField* field, const QString& text) {
    field->lineEdit()->clear();
    typeText(field->lineEdit(), text);
}

// The digits go in as separate key clicks. No submit follows in the tests that use this, so the
// page has to send the code by itself once the last digit is in.
void typeCode(CodeField* field, const QString& digits) {
    QTest::keyClicks(field->input(), digits);
    QApplication::processEvents();
}

// Searches the whole stack, not just the top, so a page left lying under the visible one is found
// too.
template <typename T> bool onStack(Navigator* nav) {
    for (QWidget* page : nav->pages())
        if (qobject_cast<T*>(page)) return true;
    return false;
}

} // namespace

// QTest runs the private slots, feeding each row of a _data slot to the slot of the same name.
// init() and cleanup() run around every row, so each row gets its own server and request counts
// start at zero.
class ChangeEmailTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    void init() {
        server = freshInstall();
        signInAll({"alice"});
    }
    // Events still queued are delivered while the server exists; only then is it destroyed.
    void cleanup() {
        QApplication::processEvents();
        server.reset();
    }

    // The first and last characters of the local part stay, with one star for each character
    // between: 12 characters give 10 stars. With one or two characters only the first stays,
    // followed by a single star, so "i" becomes "i*". The split is at the first @, and text with
    // nothing before an @, or with no @, comes back unchanged.
    void maskEmail_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("masked");
        QTest::newRow("12-character local part") << "abcdefghijkl@mail.ru"
                                                 << "a**********l@mail.ru";
        QTest::newRow("3 characters") << "ivn@x.ru"
                                      << "i*n@x.ru";
        QTest::newRow("2 characters") << "iv@x.ru"
                                      << "i*@x.ru";
        QTest::newRow("1 character") << "i@x.ru"
                                     << "i*@x.ru";
        QTest::newRow("starts with @") << "@x.ru"
                                       << "@x.ru";
        QTest::newRow("no @") << "alice"
                              << "alice";
        QTest::newRow("rest kept whole") << "bob@a@b.c"
                                         << "b*b@a@b.c";
    }
    // The leading :: is needed because this slot has the same name as the free function and hides
    // it inside the class.
    void maskEmail() {
        QFETCH(QString, address);
        QFETCH(QString, masked);
        QCOMPARE(::maskEmail(address), masked);
    }

    // Some rows break two rules at once; the toast then shows which check runs first. The sent
    // column tells whether the form may reach the server at all.
    void checksInOrder_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("sent");
        QTest::newRow("no dot") << "new@mail"
                                << "password1" << QString::fromUtf8("Введи корректную почту") << false;
        // Both fields are wrong here, a blank inside the address and no password, and the address
        // message must win.
        QTest::newRow("bad address before empty password")
            << "new mail@x.ru"
            << "" << QString::fromUtf8("Введи корректную почту") << false;
        // The address matches only after trimming and ignoring case. The password is empty too, so
        // this check has to come before the password one.
        QTest::newRow("the current one in capitals")
            << " ALICE@Example.com "
            << "" << QString::fromUtf8("Это и так твоя почта") << false;
        QTest::newRow("empty password") << "new@mail.ru"
                                        << "" << QString::fromUtf8("Введи пароль от аккаунта") << false;
        // Three blanks are not empty and must not be trimmed: the request carries them as typed,
        // and the refusal is the server's.
        QTest::newRow("blanks are a password: the server refuses them")
            << "new@mail.ru"
            << "   " << QString::fromUtf8("Неверный пароль") << true;
    }
    void checksInOrder() {
        QFETCH(QString, address);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        QFETCH(bool, sent);
        Window w;
        auto* page = w.push(new ChangeEmailScreen);
        // "alice" has five letters, hence three stars. Only the start is compared, since more text
        // follows the line break.
        QVERIFY(page->header()->subtitle().startsWith(QString::fromUtf8("Сейчас: a***e@example.com\n")));
        fill(page->addressField(), address);
        fill(page->passwordField(), password);
        if (QTest::currentDataTag() == QByteArray("no dot")) saveBoth(w.window.get(), "email_change");
        QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_Return);
        // Polled because in the last row the toast appears only after the server's reply.
        QTRY_COMPARE(w.toastText(), toast);
        QVERIFY(w.toastIsError());
        const QList<TestServer::Request> requests = server->requestsTo("POST", "/me/email");
        QCOMPARE(requests.size(), sent ? 1 : 0);
        if (sent) QCOMPARE(requests.last().jsonObject().value("password").toString(), password);
        QTRY_VERIFY(!page->isBusy());
        QCOMPARE(w.nav()->top(), page);
        // Compared with the raw input, so trimming and lowercasing for the check must not be
        // written back into the field.
        QCOMPARE(page->addressField()->text(), address); // the fields keep their texts
    }

    // With this switch the server makes the change without a code, and the page has to tell from
    // the reply that no code page is needed.
    void changedAtOnce() {
        server->data().emailChangesAtOnce = true;
        Window w;
        auto* page = w.push(new ChangeEmailScreen);
        // The blanks and capitals must be gone from the request: it carries the trimmed, lowercase
        // form.
        fill(page->addressField(), " Alisa@Example.COM ");
        fill(page->passwordField(), "password1");
        tap(page->submitButton());
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Почта изменена"));
        // Lets the page change finish before the stack is read.
        w.settle();
        QVERIFY(w.nav()->top() != page);
        QVERIFY(!onStack<EmailCodeScreen>(w.nav()));
        QCOMPARE(server->requestsTo("POST", "/me/email").last().jsonObject().value("new_email").toString(),
                 QStringLiteral("alisa@example.com"));
        QCOMPARE(AppState::instance().email(), QStringLiteral("alisa@example.com"));
    }

    // A wrong code keeps the code page with the field emptied; the right one closes both pages.
    void withMailedCode() {
        Window w;
        auto* page = w.push(new ChangeEmailScreen);
        fill(page->addressField(), "alisa@example.com");
        fill(page->passwordField(), "password1");
        QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_Return);
        EmailCodeScreen* code = nullptr;
        // The assignment sits inside the polled condition, so the cast is repeated until the code
        // page is on top and the pointer is set.
        QTRY_VERIFY((code = qobject_cast<EmailCodeScreen*>(w.nav()->top())));
        w.settle();
        QCOMPARE(code->header()->title(), QString::fromUtf8("Код с новой почты"));
        QCOMPARE(code->header()->subtitle(), QString::fromUtf8("Мы отправили код на\na***@example.com"));
        saveBoth(w.window.get(), "email_change_code");

        typeCode(code->codeField(), "111111");
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Неверный код"));
        // The next code is typed only after this check has ended.
        QTRY_VERIFY(!code->isBusy());
        QCOMPARE(w.nav()->top(), code);
        // Neither asking for the code nor a wrong one may touch the stored address.
        QCOMPARE(AppState::instance().email(), QStringLiteral("alice@example.com"));

        // typeCode() does not clear the field, so these six digits make the right code only if the
        // wrong one was removed.
        typeCode(code->codeField(), "123456");
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Почта изменена на a***a@example.com"));
        w.settle();
        // The form lies under the code page, so closing just the top page would leave it on the
        // stack.
        QVERIFY(!onStack<ChangeEmailScreen>(w.nav()));
        QVERIFY(!onStack<EmailCodeScreen>(w.nav()));
        QCOMPARE(AppState::instance().email(), QStringLiteral("alisa@example.com"));
    }

    // Back from the code page: the form is filled and ready again.
    void backFromCodePage() {
        Window w;
        auto* page = w.push(new ChangeEmailScreen);
        fill(page->addressField(), "alisa@example.com");
        fill(page->passwordField(), "password1");
        tap(page->submitButton());
        QTRY_VERIFY(qobject_cast<EmailCodeScreen*>(w.nav()->top()));
        w.settle();
        w.nav()->pop();
        w.settle();
        // It is the same page object, not a new one, which is why the typed texts can still be
        // there.
        QCOMPARE(w.nav()->top(), page);
        QVERIFY(!page->isBusy());
        QCOMPARE(page->addressField()->text(), QStringLiteral("alisa@example.com"));
        QCOMPARE(page->passwordField()->text(), QStringLiteral("password1"));
    }

    // Enter five times on a slow server sends one request.
    void busySendsOnce() {
        // The delay holds the first reply back so that the later Enter presses arrive while the
        // page is busy. The anchored pattern leaves longer paths undelayed.
        server->addFault(
            {.method = "POST", .path = QRegularExpression("^/me/email$"), .delayMs = 300, .times = 1});
        Window w;
        auto* page = w.push(new ChangeEmailScreen);
        fill(page->addressField(), "alisa@example.com");
        fill(page->passwordField(), "password1");
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(qobject_cast<EmailCodeScreen*>(w.nav()->top()));
        QCOMPARE(server->requestsTo("POST", "/me/email").size(), 1);
    }

    // A confirmation reply without the user's record leaves the profile alone and asks the server again.
    void replyWithoutRecordKeepsProfile() {
        const QString before = *AppState::instance().userId();
        applyOwnRecord(QJsonObject{{"ok", true}});
        QCOMPARE(*AppState::instance().userId(), before);
        QTRY_VERIFY(!server->requestsTo("GET", "/me").isEmpty());
        // A record with another user's id is refused just like a reply with no record: the id and
        // the e-mail both stay alice's.
        applyOwnRecord(QJsonObject{{"id", "u2"}, {"email", "bob@example.com"}});
        QCOMPARE(*AppState::instance().userId(), before);
        QCOMPARE(AppState::instance().email(), QStringLiteral("alice@example.com"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc has to be included
// after it.
QUORVANE_TEST(ChangeEmailTest)
#include "change_email_test.moc"
