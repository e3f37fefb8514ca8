// The password pages against the test server: the checks in order, what is sent, the server's refusals,
// and the cloud password switched on, changed and off (with exactly what was typed).
#include "account_fixtures.h"
#include "auth/password_screens.h"
#include "test_registry.h"

using namespace accounttest;

namespace {

// Hidden fields are included, and the order is that of the widget tree: current, new, repeat. The
// indexes therefore stay the same when the current field is not shown.
QList<PwField*> pwFields(QWidget* page) {
    return page->findChildren<PwField*>();
}

// Sends the text key by key after emptying the field, so blanks at either end arrive just as a
// user would type them.
void fillByKeys(AppTextField* field, const QString& text) {
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), text);
}

// Gives an empty object when nothing was sent. A missing key then reads as undefined, not null, so
// an isNull() check cannot pass merely because the request or the key is absent.
QJsonObject lastBody(TestServer& server, const QString& method, const QString& path) {
    const QList<TestServer::Request> sent = server.requestsTo(method, path);
    return sent.isEmpty() ? QJsonObject() : sent.last().jsonObject();
}

} // namespace

class PasswordScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

    // Sets the password through the API, not the page, so a test can start with it on. No current
    // password is given because none exists yet. This is a recorded PUT like any other, which
    // matters to tests that look for later ones.
    void setCloudPassword(const QString& password, const QString& hint = QString()) {
        AppState::instance().applyServerUser(await(Api::setCloudPassword(std::nullopt, password, hint)));
        QVERIFY(AppState::instance().hasCloudPassword());
    }

private Q_SLOTS:
    void init() {
        server = freshInstall();
        signInAll({"alice"});
    }
    void cleanup() {
        QApplication::processEvents();
        server.reset();
    }

    // The sent and closed columns are separate because a form can reach the server and still stay
    // open, as with a wrong current password.
    void changePassword_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<bool>("closed");
        // The repeat differs as well, so the toast proves that the length is checked before the
        // match.
        QTest::newRow("7 characters, length first")
            << "password1"
            << "1234567"
            << "other" << QString::fromUtf8("Новый пароль — минимум 8 символов") << false << false;
        // Exactly eight characters pass the length check, which leaves the last digit of the
        // repeat as the only mistake.
        QTest::newRow("repeat differs")
            << "password1"
            << "12345678"
            << "12345679" << QString::fromUtf8("Пароли не совпадают") << false << false;
        // Blanks count towards the length and are not trimmed, so eight of them make a valid
        // password.
        QTest::newRow("8 blanks are sent")
            << "password1"
            << "        "
            << "        " << QString::fromUtf8("Пароль изменён. Другие устройства вышли из аккаунта") << true
            << true;
        // The page cannot judge the current password itself: the request goes out, and the
        // server's text is shown.
        QTest::newRow("wrong current: the server's text")
            << "nope"
            << "12345678"
            << "12345678" << QString::fromUtf8("Неверный текущий пароль") << true << false;
    }
    void changePassword() {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, repeat);
        QFETCH(QString, toast);
        QFETCH(bool, sent);
        QFETCH(bool, closed);
        Window w;
        auto* page = w.push(new ChangePasswordScreen);
        const QList<PwField*> fields = pwFields(page);
        QCOMPARE(fields.size(), 3);
        // The first field takes the focus without a click, possibly a little after the page opens.
        QTRY_VERIFY(fields.at(0)->editorHasFocus());
        QVERIFY(fields.at(0)->isObscure());
        fillByKeys(fields.at(0), current);
        fillByKeys(fields.at(1), fresh);
        fillByKeys(fields.at(2), repeat);
        if (QTest::currentDataTag() == QByteArray("7 characters, length first"))
            saveBoth(w.window.get(), "password_change");
        QTest::keyClick(fields.at(2)->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(w.toastText(), toast);
        QCOMPARE(server->requestsTo("POST", "/me/password").size(), sent ? 1 : 0);
        if (sent) {
            const QJsonObject body = lastBody(*server, "POST", "/me/password");
            QCOMPARE(body.value("old_password").toString(), current);
            QCOMPARE(body.value("new_password").toString(), fresh);
        }
        w.settle();
        // One comparison covers both outcomes: the page has left the top exactly when the row says
        // it closes.
        QCOMPARE(w.nav()->top() != page, closed);
        if (!closed) {
            QVERIFY(!page->isBusy());
            QCOMPARE(fields.at(1)->text(), fresh); // the typed texts stay
        }
    }

    // Enter twice while the first save is on its way sends once.
    void busyPageSendsOnce() {
        // Without the delay the reply could close the page before the second Enter, and the busy
        // state would not be tested.
        server->addFault(
            {.method = "POST", .path = QRegularExpression("^/me/password$"), .delayMs = 300, .times = 1});
        Window w;
        auto* page = w.push(new ChangePasswordScreen);
        const QList<PwField*> fields = pwFields(page);
        fillByKeys(fields.at(0), "password1");
        fillByKeys(fields.at(1), "new-password");
        fillByKeys(fields.at(2), "new-password");
        QTest::keyClick(fields.at(2)->lineEdit(), Qt::Key_Return);
        // Checked with no wait: the page must be busy by the time the key press returns.
        QVERIFY(page->isBusy());
        // Comes from another field than the first Enter, so the busy state has to hold for the
        // page, not for one field.
        QTest::keyClick(fields.at(1)->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(w.nav()->top() != page);
        QCOMPARE(server->requestsTo("POST", "/me/password").size(), 1);
    }

    void cloudPasswordOn() {
        Window w;
        auto* page = w.push(new CloudPasswordScreen);
        QVERIFY(page->formShown());
        QCOMPARE(find<SecurityHeader>(page, QString())->titleText(), QString::fromUtf8("Облачный пароль"));
        QList<PwField*> fields = pwFields(page);
        // The field is hidden but still in the list, so the new password and its repeat remain at
        // 1 and 2.
        QVERIFY(!fields.at(0)->isVisible()); // no current one while it is off
        QCOMPARE(page->findChild<PrimaryButton*>()->label(), QString::fromUtf8("Включить"));
        QVERIFY(labelTextsContain(
            page,
            QString::fromUtf8(
                "Если забудешь облачный пароль, его можно сбросить кодом из письма на alice@example.com.")));
        saveBoth(w.window.get(), "cloud_password_off");

        // Three characters, one too few. The toast is compared without polling, as the page
        // refuses by itself and waits for no reply.
        fillByKeys(fields.at(1), "abc");
        fillByKeys(fields.at(2), "abc");
        QTest::keyClick(fields.at(2)->lineEdit(), Qt::Key_Return);
        QCOMPARE(w.toastText(), QString::fromUtf8("Облачный пароль — минимум 4 символа"));
        // Four characters is the shortest length accepted.
        fillByKeys(fields.at(1), "abcd");
        fillByKeys(fields.at(2), "abcd");
        QTest::mouseClick(page->findChild<PrimaryButton*>(), Qt::LeftButton);
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Облачный пароль сохранён"));
        const QJsonObject body = lastBody(*server, "PUT", "/me/cloud_password");
        // The key has to be present with a null value; if it were left out, this would fail.
        QVERIFY(body.value("current").isNull());
        QCOMPARE(body.value("new").toString(), QStringLiteral("abcd"));
        // toString() also gives an empty string for null or a missing key, so the type is checked
        // first: no hint is sent as an empty string.
        QVERIFY(body.value("hint").isString());
        QCOMPARE(body.value("hint").toString(), QString());
        QVERIFY(AppState::instance().hasCloudPassword());
        QTRY_VERIFY(w.nav()->top() != page);
    }

    void cloudPasswordOnPageAndEditing() {
        setCloudPassword("oblako", QString::fromUtf8("небо"));
        Window w;
        auto* page = w.push(new CloudPasswordScreen);
        // With the password on, the page opens on its summary, and the form stays hidden until a
        // change is asked for.
        QVERIFY(!page->formShown());
        QCOMPARE(find<SecurityHeader>(page, QString())->titleText(),
                 QString::fromUtf8("Облачный пароль включён"));
        QVERIFY(find(page, "hintCard"));
        QVERIFY(!find(page, "cloudForm")->isVisible());
        saveBoth(w.window.get(), "cloud_password_on");

        // This brings up the same form, now with the current password field visible and another
        // label on the button.
        tap(find(page, "changeCloud"));
        QVERIFY(page->formShown());
        QList<PwField*> fields = pwFields(page);
        QVERIFY(fields.at(0)->isVisible());
        QCOMPARE(page->findChild<PrimaryButton*>()->label(), QString::fromUtf8("Сохранить новый пароль"));
        saveBoth(w.window.get(), "cloud_password_editing");
        // The new password and its repeat are fine, so the refusal can only be about the current
        // one.
        fillByKeys(fields.at(0), "wrong");
        fillByKeys(fields.at(1), "newcloud");
        fillByKeys(fields.at(2), "newcloud");
        QTest::keyClick(fields.at(2)->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Неверный текущий облачный пароль"));
        QVERIFY(!page->isBusy());
        QCOMPARE(w.nav()->top(), page);
        // The wrong password did go out, so the message came from the server's answer and not from
        // a check on the page.
        QCOMPARE(lastBody(*server, "PUT", "/me/cloud_password").value("current").toString(),
                 QStringLiteral("wrong"));
    }

    void noHintNoHintCard() {
        setCloudPassword("oblako");
        Window w;
        auto* page = w.push(new CloudPasswordScreen);
        // Without a hint the card is not there at all, unlike the form above, which exists but is
        // hidden.
        QVERIFY(!find(page, "hintCard"));
        QVERIFY(find(page, "disableCloud"));
    }

    // Switched off with exactly what was typed: blanks around it or blanks only.
    void cloudPasswordOff_data() {
        QTest::addColumn<QString>("password");
        // Trimming would turn this into "pass", and the row below into nothing; either would no
        // longer match the stored password.
        QTest::newRow("blanks around") << " pass ";
        QTest::newRow("blanks only") << "    ";
    }
    void cloudPasswordOff() {
        QFETCH(QString, password);
        setCloudPassword(password);
        Window w;
        auto* page = w.push(new CloudPasswordScreen);
        // Setting the password above has already sent a PUT, which would spoil the check that the
        // empty answer sends none.
        server->clearRequests();

        // An empty answer sends nothing.
        tap(find(page, "disableCloud"));
        DialogCard* card = w.dialog();
        QCOMPARE(card->title(), QString::fromUtf8("Отключить облачный пароль"));
        // The dialog's field is still empty: the action closes the dialog but must not start a
        // request.
        QTest::mouseClick(actionOf(card, QString::fromUtf8("Отключить")), Qt::LeftButton);
        QTRY_VERIFY(w.overlays()->entries().isEmpty());
        // One more round of events gives a request started by the closing dialog a chance to show
        // up.
        QApplication::processEvents();
        QVERIFY(server->requestsTo("PUT", "/me/cloud_password").isEmpty());

        tap(find(page, "disableCloud"));
        auto* field = qobject_cast<AppTextField*>(w.dialog()->content());
        QVERIFY(field->isObscure());
        QTest::keyClicks(field->lineEdit(), password);
        QTest::mouseClick(actionOf(w.dialog(), QString::fromUtf8("Отключить")), Qt::LeftButton);
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Облачный пароль отключён"));
        const QJsonObject body = lastBody(*server, "PUT", "/me/cloud_password");
        QCOMPARE(body.value("current").toString(), password);
        // A null new password is what switches it off. Both nulls are sent explicitly, not left
        // out.
        QVERIFY(body.value("new").isNull());
        QVERIFY(body.value("hint").isNull());
        QVERIFY(!AppState::instance().hasCloudPassword());
        QCOMPARE(w.nav()->top(), page);
        // The page stays open and returns to the form for switching the password on.
        QTRY_VERIFY(page->formShown() && find(page, "cloudForm")->isVisible());
    }

    // A reply without the own record never replaces the profile: it is fetched again instead.
    void replyWithoutOwnRecordRefetches() {
        const QString before = AppState::instance().email();
        // Counted beforehand because signing in may already have fetched the profile; only the
        // increase matters.
        const qsizetype fetched = server->requestsTo("GET", "/me").size();
        applyOwnRecord(QJsonObject{{"ok", true}});
        applyOwnRecord(QJsonObject{{"id", "u2"}, {"email", "bob@example.com"}});
        QCOMPARE(AppState::instance().userId(), std::optional<QString>("u1"));
        QCOMPARE(AppState::instance().email(), before);
        // Each of the two refused replies causes its own fetch, hence two more requests.
        QTRY_COMPARE(server->requestsTo("GET", "/me").size(), fetched + 2);
    }

private:
    // Compares whole texts, so a label that merely contains the sentence does not count. It is not
    // a slot, so QTest does not run it as a test.
    static bool labelTextsContain(QWidget* root, const QString& text) {
        for (TextLabel* label : root->findChildren<TextLabel*>())
            if (label->text() == text) return true;
        return false;
    }
};

QUORVANE_TEST(PasswordScreensTest)
#include "password_screens_test.moc"
