// The account page against the test server: saved accounts with the limit, switching, removing,
// signing out and deleting, and the rows of the profile card.
#include "account_fixtures.h"
#include "auth/account_screen.h"
#include "test_registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>

using namespace accounttest;

namespace {

// Joins the captions into one string, so a test can look for a single caption without knowing how
// many sections the page has or where they stand.
QString sectionLabels(QWidget* root) {
    QStringList texts;
    for (SectionLabel* label : root->findChildren<SectionLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char('|'));
}

// Rows are found by object name. The result is null once the row is gone, which is how the tests
// wait for a removal.
QWidget* accountRow(QWidget* root, const QString& id) {
    return find(root, QStringLiteral("account:") + id);
}

// The wide layout's detail pane as the shell builds it: a list on the left, a nested navigator of at
// most 820 on the right.
struct Pane : Page {
    // The layout makes this navigator a child of the pane, so it and its pages go when the pane is
    // destroyed.
    Navigator* inner;
    Pane() {
        setObjectName(QStringLiteral("pane"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* list = new Page;
        // In a width of 1200 the list's minimum of 320 leaves up to 880, so the cap of 820 on the
        // navigator takes effect.
        list->setMinimumWidth(320);
        row->addWidget(list);
        inner = new Navigator;
        inner->setMaximumWidth(820);
        // A plain page at the bottom, so the page under test is pushed on top of something, as in
        // the root stack.
        inner->push(new Page);
        row->addWidget(inner, 1);
    }
};

} // namespace

// Each test starts from a fresh installation with its own server and builds its window as a local,
// so the window is gone before cleanup drops the server. Actions that talk to the server finish
// later, hence the waiting checks: a test first waits for the state to change, then for the stack,
// and settles the transition before it reads the page on top.
class AccountScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

    // alice current, bob and the administrator saved as well.
    void threeAccounts() {
        // The order matters: the last login becomes the current account. In the checks alice is
        // u1, bob u2 and the administrator u5.
        signInAll({QStringLiteral("admin"), QStringLiteral("bob"), QStringLiteral("alice")});
    }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    // Events still queued are handled while the server exists; only then is it destroyed.
    void cleanup() {
        QApplication::processEvents();
        server.reset();
    }

    // Three saved accounts fill the limit without premium, so adding a fourth must lead to the
    // dialog and not to the sign-in page.
    void captionLimitDialogAndPremium() {
        threeAccounts();
        Window w;
        auto* page = w.push(new AccountScreen);
        QVERIFY(sectionLabels(page).contains(QString::fromUtf8("Аккаунты · 3/3")));
        QVERIFY(accountRow(page, "u1") && accountRow(page, "u2") && accountRow(page, "u5"));
        // The current account has the mark and no remove button; the other rows have the button.
        // Leaving the current account goes through signing out instead.
        QVERIFY(find(accountRow(page, "u1"), "currentMark"));
        QVERIFY(!find(accountRow(page, "u1"), "removeAccount"));
        QCOMPARE(find(accountRow(page, "u2"), "removeAccount")->toolTip(),
                 QString::fromUtf8("Убрать из списка"));
        saveBoth(w.window.get(), QStringLiteral("account_narrow"));

        tap(find(page, QString::fromUtf8("Добавить аккаунт")));
        DialogCard* card = w.dialog();
        QVERIFY(card);
        QCOMPARE(card->title(), QString::fromUtf8("Достигнут лимит аккаунтов"));
        QCOMPARE(card->bodyLabel()->text(),
                 QString::fromUtf8("Без Premium можно добавить до 3 аккаунтов, с Premium — до 6."));
        QVERIFY(actionOf(card, QString::fromUtf8("Понятно")));
        saveBoth(w.window.get(), QStringLiteral("account_limit_dialog"));
        // The page opens beneath a closing dialog, so the test waits for the overlays to empty and
        // then ends the transition before it reads the name on top.
        QTest::mouseClick(actionOf(card, QString::fromUtf8("Подробнее о Premium")), Qt::LeftButton);
        QTRY_VERIFY(w.overlays()->entries().isEmpty());
        w.settle();
        QCOMPARE(w.topName(), QStringLiteral("premiumScreen"));
    }

    // A premium account may hold six: with five saved, adding opens the sign-in page in add mode.
    void premiumMayAddASixth() {
        threeAccounts();
        AppState& s = AppState::instance();
        // Set before the page is built, so the page reads it at once and no notification is
        // needed.
        s.profileForTests().isPremium = true;
        // These two only raise the count from three to five. They hold an id and a name, and the
        // test never switches to them.
        for (const char* id : {"x1", "x2"})
            s.sessionForTests().accountsForTests().append(QJsonObject{{"id", id}, {"display_name", id}});
        Window w;
        auto* page = w.push(new AccountScreen);
        QVERIFY(sectionLabels(page).contains(QString::fromUtf8("Аккаунты · 5/6")));
        tap(find(page, QString::fromUtf8("Добавить аккаунт")));
        w.settle();
        QVERIFY(w.overlays()->entries().isEmpty());
        QCOMPARE(w.topName(), QStringLiteral("login"));
    }

    // A switch replaces the whole root stack: from the shell with the account page on it, depth 2,
    // to a single new shell, depth 1.
    void switchingEndsOnTheOtherShellAlone() {
        threeAccounts();
        Window w;
        auto* page = w.push(new AccountScreen);
        // Tapping the current account must neither open a spinner nor touch the stack.
        tap(accountRow(page, "u1")); // the current one: nothing
        QApplication::processEvents();
        QVERIFY(w.overlays()->entries().isEmpty());
        QCOMPARE(w.nav()->depth(), 2);

        tap(accountRow(page, "u2"));
        // The user changes before the stack is checked, so a failure shows which half of the
        // switch did not happen.
        QTRY_COMPARE(AppState::instance().userId(), std::optional<QString>("u2"));
        QTRY_COMPARE(w.nav()->depth(), 1);
        w.settle();
        QCOMPARE(w.topName(), QStringLiteral("homeShell"));
        QTRY_VERIFY(w.overlays()->entries().isEmpty());
    }

    // The session is ended on the server only, so the device still lists bob and learns of it when
    // it tries to switch.
    void deadSessionIsToldAndItsRowGoes() {
        threeAccounts();
        server->data().endSessionsOf("u2");
        Window w;
        auto* page = w.push(new AccountScreen);
        tap(accountRow(page, "u2"));
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Сеанс этого аккаунта завершён — войди в него заново"));
        QVERIFY(w.toastIsError());
        QTRY_VERIFY(!accountRow(page, "u2"));
        // The failed switch must leave alice signed in and the very same page on top; only bob's
        // row goes.
        QCOMPARE(AppState::instance().userId(), std::optional<QString>("u1"));
        QCOMPARE(w.nav()->top(), page);
        QTRY_VERIFY(w.overlays()->entries().isEmpty());
    }

    void removingCallsNoServer() {
        threeAccounts();
        Window w;
        auto* page = w.push(new AccountScreen);
        // Drops what signing in and building the page have sent, so that the list below starts
        // from the removal.
        server->clearRequests();
        tap(find(accountRow(page, "u2"), "removeAccount"));
        DialogCard* card = w.dialog();
        QVERIFY(card);
        QCOMPARE(card->title(), QString::fromUtf8("Убрать аккаунт из списка?"));
        QCOMPARE(card->bodyLabel()->text(), QString::fromUtf8("Вы выйдете из него на этом устройстве."));
        QTest::mouseClick(actionOf(card, QString::fromUtf8("Убрать")), Qt::LeftButton);
        QTRY_VERIFY(!accountRow(page, "u2"));
        QVERIFY(sectionLabels(page).contains(QString::fromUtf8("Аккаунты · 2/3")));
        // Pictures of the redrawn rows aside, nothing reached the server.
        QStringList calls;
        for (const TestServer::Request& r : server->requests())
            if (!r.path.startsWith("/media/")) calls << r.method + ' ' + r.path;
        // The home shell's own start-up steps (key registration, update check) may still be under way.
        calls.removeAll(QStringLiteral("PUT /keys"));
        calls.removeAll(QStringLiteral("GET /app_version"));
        calls.removeAll(QStringLiteral("GET /chats")); // the profile tab's first load of its own chats
        // Joined into one string, so a failure prints the unexpected calls and not just their
        // number.
        QCOMPARE(calls.join(QLatin1Char(',')), QString());
        // The call returns how many sessions it ended. One means that the removal took bob off
        // this device without ending his session on the server.
        QCOMPARE(server->data().endSessionsOf("u2"), 1); // bob's session was still alive
    }

    // The two rows differ in whether another account is saved, which decides the text of the
    // dialog, the page the user lands on and who is current afterwards. An empty next user stands
    // for nobody signed in.
    void signingOut_data() {
        QTest::addColumn<QStringList>("logins");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("landing");
        QTest::addColumn<QString>("nextUser");
        QTest::newRow("only account")
            << QStringList{"alice"} << QString::fromUtf8("Чтобы вернуться, понадобится войти заново.")
            << "login"
            << "";
        QTest::newRow("another saved")
            << QStringList{"bob", "alice"}
            << QString::fromUtf8("Вы переключитесь на другой сохранённый аккаунт.") << "homeShell"
            << "u2";
    }
    void signingOut() {
        QFETCH(QStringList, logins);
        QFETCH(QString, body);
        QFETCH(QString, landing);
        QFETCH(QString, nextUser);
        signInAll(logins);
        Window w;
        auto* page = w.push(new AccountScreen);
        tap(find(page, QString::fromUtf8("Выйти")));
        DialogCard* card = w.dialog();
        QVERIFY(card);
        QCOMPARE(card->title(), QString::fromUtf8("Выйти из аккаунта?"));
        QCOMPARE(card->bodyLabel()->text(), body);
        QTest::mouseClick(actionOf(card, QString::fromUtf8("Выйти")), Qt::LeftButton);
        // In both cases the landing page must be alone in the stack, so there is no way back to
        // the pages of the account that was left.
        QTRY_COMPARE(w.nav()->depth(), 1);
        w.settle();
        QCOMPARE(w.topName(), landing);
        // The user id is optional; turning a missing one into an empty string lets both rows share
        // one comparison.
        QCOMPARE(AppState::instance().userId().value_or(QString()), nextUser);
        QTRY_VERIFY(w.overlays()->entries().isEmpty());
    }

    // The word is compared without regard to case or outer blanks, so " удалить " is accepted,
    // while a word one letter short or an empty field is not.
    void deletionWord_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("lower case with blanks") << QString::fromUtf8(" удалить ") << true;
        QTest::newRow("last letter missing") << QString::fromUtf8("удалит") << false;
        QTest::newRow("nothing") << QString() << false;
    }
    void deletionWord() {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        signInAll({"alice"});
        Window w;
        auto* page = w.push(new AccountScreen);
        tap(find(page, QString::fromUtf8("Удалить аккаунт")));
        DialogCard* card = w.dialog();
        QVERIFY(card);
        QCOMPARE(card->title(), QString::fromUtf8("Удалить аккаунт навсегда?"));
        auto* field = qobject_cast<AppTextField*>(card->content());
        // The dialog moves the focus into the field by itself, which may take a few rounds of
        // events.
        QTRY_VERIFY(field->editorHasFocus());
        typeText(field->lineEdit(), typed);
        DialogAction* remove = actionOf(card, QString::fromUtf8("Удалить"));
        QCOMPARE(remove->isEnabled(), enabled);
        // Neither a click nor Enter gets past a disabled button.
        QTest::mouseClick(remove, Qt::LeftButton);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
        // The dialog must be gone exactly when the word was accepted, so one comparison serves
        // both kinds of row.
        QCOMPARE(w.overlays()->entries().isEmpty(), enabled);
        // For the rejected words the dialog is still open. Cancelling closes it, and the account
        // must still exist on the server.
        if (!enabled) {
            QTest::mouseClick(actionOf(card, QString::fromUtf8("Отмена")), Qt::LeftButton);
            QTRY_VERIFY(w.overlays()->entries().isEmpty());
            QVERIFY(server->data().users.contains("u1"));
        }
    }

    // bob is signed in first and stays saved, so deleting alice's account must end in a switch to
    // bob and not on the sign-in page.
    void deletingRemovesOnServerAndSignsOut() {
        signInAll({"bob", "alice"});
        Window w;
        auto* page = w.push(new AccountScreen);
        tap(find(page, QString::fromUtf8("Удалить аккаунт")));
        // A second tap while the road runs opens nothing more.
        tap(find(page, QString::fromUtf8("Удалить аккаунт")));
        // Both taps together leave one dialog; a second one would make this 2.
        QCOMPARE(w.overlays()->entries().size(), 1);
        auto* field = qobject_cast<AppTextField*>(w.dialog()->content());
        typeText(field->lineEdit(), QString::fromUtf8("УДАЛИТЬ"));
        // Enter in the field confirms like the button does, once the word is right.
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!server->data().users.contains("u1"));
        QTRY_COMPARE(AppState::instance().userId(), std::optional<QString>("u2"));
        QTRY_COMPARE(w.nav()->depth(), 1);
        w.settle();
        QCOMPARE(w.topName(), QStringLiteral("homeShell"));
        // Deletion cannot be undone, so exactly one request may go out.
        QCOMPARE(server->requestsTo("DELETE", "/me").size(), 1);
    }

    void failedDeletionStays() {
        signInAll({"alice"});
        // The pattern is closed at both ends, so only /me itself fails and paths below it work as
        // usual. The text in "detail" is what the message bar must show.
        server->addFault({.method = "DELETE",
                          .path = QRegularExpression("^/me$"),
                          .status = 500,
                          .body = R"({"detail":"Удаление недоступно"})"});
        Window w;
        auto* page = w.push(new AccountScreen);
        tap(find(page, QString::fromUtf8("Удалить аккаунт")));
        auto* field = qobject_cast<AppTextField*>(w.dialog()->content());
        typeText(field->lineEdit(), QString::fromUtf8("УДАЛИТЬ"));
        QTest::mouseClick(actionOf(w.dialog(), QString::fromUtf8("Удалить")), Qt::LeftButton);
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Удаление недоступно"));
        // A refused deletion must change nothing on the device: the same user, still on the same
        // page.
        QCOMPARE(AppState::instance().userId(), std::optional<QString>("u1"));
        QCOMPARE(w.nav()->top(), page);
    }

    // The pane's pages go when the window turns narrow; a switch under way still closes its spinner
    // and lands on the new account's shell.
    void narrowWindowDuringDelayedSwitch() {
        threeAccounts();
        Window w(QSize(1200, 820));
        auto* pane = w.push(new Pane);
        // The page goes into the pane's own navigator, so the root stack holds the pane and not
        // the account page.
        pane->inner->push(new AccountScreen);
        // settle() ends transitions of the root navigator only, so the nested one is finished
        // here.
        pane->inner->finishTransition();
        QApplication::processEvents();
        auto* page = qobject_cast<AccountScreen*>(pane->inner->top());
        QVERIFY(page);
        saveBoth(w.window.get(), QStringLiteral("account_wide_pane"));

        // Holds back one GET of /me for 600 ms, which keeps the switch under way while the window
        // is narrowed. Later requests are answered without delay.
        server->addFault({.method = "GET", .path = QRegularExpression("^/me$"), .delayMs = 600, .times = 1});
        tap(accountRow(page, "u2"));
        QTRY_VERIFY(find(w.overlays(), "progressSpinner"));
        QCOMPARE(w.overlays()->entries().size(), 1);
        // The spinner cannot be dismissed by the user, so the switch itself has to close it, even
        // after its page is gone.
        QVERIFY(!w.top()->isDismissible());
        w.window->resize(500, 820);
        // Takes away the pane with the page that started the switch. From here on the switch has
        // to finish without them, and the test no longer uses pane or page.
        w.nav()->remove(pane);
        QApplication::processEvents();
        QTRY_COMPARE(AppState::instance().userId(), std::optional<QString>("u2"));
        QTRY_VERIFY(w.overlays()->entries().isEmpty());
        w.settle();
        QCOMPARE(w.nav()->depth(), 1);
        QCOMPARE(w.topName(), QStringLiteral("homeShell"));
    }

    // One page stays open while the test changes the state under it. Fields set directly need
    // notifyForTests before the page redraws, and the rows are looked up by object names that
    // match their captions.
    void profileRows() {
        signInAll({"alice"});
        AppState& s = AppState::instance();
        Window w;
        auto* page = w.push(new AccountScreen);
        // No handle: the row asks for one and opens the editor.
        s.profileForTests().handle = QString();
        s.notifyForTests();
        QTRY_VERIFY(find(page, QString::fromUtf8("Юзернейм не задан")));
        tap(find(page, QString::fromUtf8("Юзернейм не задан")));
        w.settle();
        QCOMPARE(w.topName(), QStringLiteral("editProfileScreen"));
        // Returns from the editor to the same account page, which the steps below go on using.
        w.nav()->pop();
        w.settle();

        s.profileForTests().handle = QStringLiteral("alisa");
        s.notifyForTests();
        QTRY_VERIFY(find(page, QStringLiteral("@alisa")));
        // The copied text keeps the @, just as the row shows it.
        tap(find(page, QStringLiteral("@alisa")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("@alisa"));
        QCOMPARE(w.toastText(), QString::fromUtf8("Юзернейм скопирован"));

        // A short id shows whole, still with the ellipsis; the copy is the whole id.
        const QString shortRow = QString::fromUtf8("ID: u1…");
        QVERIFY(find(page, shortRow));
        tap(find(page, shortRow));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("u1"));
        QCOMPARE(w.toastText(), QString::fromUtf8("ID скопирован"));

        // Sixteen characters: the row shows the first eight, 01234567, and an ellipsis, while the
        // clipboard gets all sixteen.
        s.profileForTests().idLabel = QStringLiteral("0123456789abcdef");
        s.notifyForTests();
        QTRY_VERIFY(find(page, QString::fromUtf8("ID: 01234567…")));
        tap(find(page, QString::fromUtf8("ID: 01234567…")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0123456789abcdef"));

        // The security rows follow the state.
        auto* cloud = qobject_cast<ListRow*>(find(page, QString::fromUtf8("Облачный пароль")));
        QCOMPARE(cloud->subtitle(), QString::fromUtf8("Выключен"));
        // The passcode is set through the ordinary setter, with no notifyForTests. The row is
        // looked up again on each try, since a redraw may have replaced the widget.
        s.setPasscode(QStringLiteral("1234"));
        QTRY_COMPARE(qobject_cast<ListRow*>(find(page, QString::fromUtf8("Код-пароль")))->subtitle(),
                     QString::fromUtf8("Включён"));
    }
};

QUORVANE_TEST(AccountScreenTest)
#include "account_screen_test.moc"
