// The privacy page against the test server: the block list count, the audience rows with their sheet,
// the read-receipts switch and its way back, invisible typing, and the security tiles.
#include "../shell/shell_fixtures.h"
#include "privacy_pictures.h"
#include "settings/blocklist_screen.h"
#include "settings/privacy_screen.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"
#include "ui/tiles.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Works the privacy page through its rows, switches and audience sheet, and checks what each step
// leaves in the tiles, in the app state and in the requests the server received. A test first
// prepares the server's data and any faults, then opens the page, which reads the account's record
// and the block list count by itself. Those replies arrive later, so checks that depend on them
// retry, while checks without a retry show what happens at once. The window is a local of each
// test and is gone before cleanup() drops the server.
struct PrivacyWindow {
    ShellWindow w;
    PrivacyScreen* screen = nullptr;

    // Opens the page at once, so server data, faults and local settings meant for its first
    // reading have to be in place before this object is declared.
    explicit PrivacyWindow(QSize size = {440, 1400}) {
        screen = new PrivacyScreen;
        w.open(screen, size);
    }
    SettingsTile* security(const QString& name) const {
        return screen->findChild<SettingsTile*>("security_" + name);
    }
    SettingsTile* audience(const QString& key) const {
        return screen->findChild<SettingsTile*>("privacy_" + key);
    }
    SwitchTile* toggle(const QString& name) const { return screen->findChild<SwitchTile*>(name); }
    // Searched from the window, because the sheet is shown over the page and is not part of it.
    // The result is null while no sheet is open, which the tests use to wait for it to open and to
    // close.
    QWidget* sheetChoice(const QString& value) const {
        return w.window->findChild<QWidget*>("privacyChoice_" + value);
    }
    // Empty when no toast is shown, so an empty text stands for "no message".
    QString toastText() const {
        OverlayEntry* bar = w.app->overlays()->messageBar();
        auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        return content ? content->text() : QString();
    }
};

void clickCentre(QWidget* widget) {
    // Most widgets passed in come from a lookup by name; a wrong name or a closed sheet fails here
    // instead of crashing in the click.
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QJsonObject bodyOf(const TestServer::Request& request) {
    // A body that is not a JSON object gives an empty object, so comparing it with the expected
    // fields fails cleanly.
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

class PrivacyScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;

    void signInAs(const QString& login) {
        testsupport::signIn(login);
        appState().setChatSettings({.animations = false});
    }

private Q_SLOTS:
    void init() {
        server = testsupport::freshInstall();
        // Removes whatever blocks the account starts with, so each expected count comes from the
        // people a test adds itself.
        server->data().blocks.remove("u1");
        signInAs("alice");
    }
    void cleanup() { server.reset(); }

    void blockedCountReadsAsWords_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // Zero is a word, and the other rows cover the Russian plural forms: 1 and 21 take the
        // singular, 3 takes the second form, 5 and 11 the third. Eleven is there because it ends
        // in 1 and still does not take the singular.
        QTest::newRow("none") << 0 << "Никого";
        QTest::newRow("one") << 1 << "1 пользователь";
        QTest::newRow("three") << 3 << "3 пользователя";
        QTest::newRow("five") << 5 << "5 пользователей";
        QTest::newRow("eleven") << 11 << "11 пользователей";
        QTest::newRow("twenty-one") << 21 << "21 пользователь";
    }
    void blockedCountReadsAsWords() {
        QFETCH(int, count);
        QFETCH(QString, text);
        server->data().blockNewPeople("u1", count);
        PrivacyWindow page;
        QTRY_COMPARE(page.security("blocklist")->subtitle(), text);
        // The count is optional, so for the "none" row this tells a count of 0 that was read from
        // one that has not arrived.
        QCOMPARE(page.screen->blockedCount(), std::optional<int>(count));
    }

    // No subtitle until the first count arrives; a failed reading later keeps the last one.
    void aFailedCountKeepsTheLastSubtitle() {
        server->data().blockNewPeople("u1", 3);
        TestServer::Fault slow;
        slow.method = "GET";
        slow.path = QRegularExpression("^/users/blocks$");
        // The delay leaves time to see the tile before the first count is there. It is used up
        // after one request, so the reading further down is not held back.
        slow.delayMs = 400;
        slow.times = 1;
        server->addFault(slow);
        PrivacyWindow page;
        QCOMPARE(page.security("blocklist")->subtitle(), QString());
        QTRY_COMPARE(page.security("blocklist")->subtitle(), QStringLiteral("3 пользователя"));

        TestServer::Fault down;
        down.method = "GET";
        down.path = QRegularExpression("^/users/blocks$");
        down.status = 500;
        server->addFault(down);
        // Taken before the second reading, so the check after it proves that a request was really
        // made and failed. Without that, an unchanged subtitle could simply mean that nothing was
        // asked.
        const qsizetype asked = server->requestsTo("GET", "/users/blocks").size();
        testsupport::await(page.screen->_loadBlocked());
        QCOMPARE(server->requestsTo("GET", "/users/blocks").size(), asked + 1);
        QCOMPARE(page.security("blocklist")->subtitle(), QStringLiteral("3 пользователя"));
    }

    void aMissingOrUnknownAudienceShowsAll() {
        // Three cases in one record: "contacts" is known, "friends" is not, and the other keys are
        // missing.
        server->data().users["u1"]["privacy"] = QJsonObject{{"bio", "contacts"}, {"gifts", "friends"}};
        PrivacyWindow page;
        // Only this row has to wait. Its text differs from the default, so once it shows, the
        // record has arrived and the rows below can be compared directly.
        QTRY_COMPARE(page.audience("bio")->subtitle(), QStringLiteral("Мои контакты"));
        QCOMPARE(page.audience("gifts")->subtitle(), QStringLiteral("Все"));
        QCOMPARE(page.audience("avatar")->subtitle(), QStringLiteral("Все"));
        QCOMPARE(page.audience("lastseen")->subtitle(), QStringLiteral("Все"));
        // The key is passed as the message, so a failure names the missing row.
        for (const char* key : {"lastseen", "avatar", "bio", "phone", "birthday", "stories", "gifts",
                                "invites", "calls", "voice", "forwards"})
            QVERIFY2(page.audience(key), key);
        QCOMPARE(page.audience("voice")->title(), QStringLiteral("Отправлять голосовые и кружочки"));
    }

    // The current audience sends nothing, also when the stored value is one the client does not know and
    // shows as "Все": the next real change is the only request.
    void theCurrentAudienceSendsNothing_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("known") << "all";
        QTest::newRow("unknown") << "friends";
    }
    void theCurrentAudienceSendsNothing() {
        QFETCH(QString, stored);
        server->data().users["u1"]["privacy"] = QJsonObject{{"avatar", stored}};
        // Brings the stored value into the app state before the page is built, so the row is right
        // from the start.
        testsupport::await(appState().refreshMe());
        PrivacyWindow page;
        QCOMPARE(page.audience("avatar")->subtitle(), QStringLiteral("Все"));
        // The count has arrived by now, so the page's first reading of the block list is over
        // before the clicks begin.
        QTRY_COMPARE(page.security("blocklist")->subtitle(), QStringLiteral("Никого"));
        clickCentre(page.audience("avatar"));
        QTRY_VERIFY(page.sheetChoice("all"));
        // Picks the audience the row already shows. In the "unknown" case the server holds
        // "friends", yet picking "Все" must not overwrite it.
        clickCentre(page.sheetChoice("all"));
        QTRY_VERIFY(!page.sheetChoice("all"));

        clickCentre(page.audience("avatar"));
        QTRY_VERIFY(page.sheetChoice("contacts"));
        clickCentre(page.sheetChoice("contacts"));
        QTRY_COMPARE(page.toastText(), QStringLiteral("Сохранено"));
        const auto puts = server->requestsTo("PUT", "/me/privacy");
        // Both choices have been made by now; had the first one sent anything, there would be two
        // requests.
        QCOMPARE(puts.size(), 1);
        // Only the changed key is sent, and read_receipts is left out.
        QCOMPARE(bodyOf(puts.first()), QJsonObject({{"values", QJsonObject{{"avatar", "contacts"}}}}));
        QCOMPARE(page.audience("avatar")->subtitle(), QStringLiteral("Мои контакты"));
        QCOMPARE(appState().privacyOf("avatar"), QStringLiteral("contacts"));
    }

    void aRefusedChangeKeepsTheRowAndShowsTheText() {
        PrivacyWindow page;
        QTRY_COMPARE(page.security("blocklist")->subtitle(), QStringLiteral("Никого"));
        TestServer::Fault fault;
        fault.method = "PUT";
        fault.path = QRegularExpression("^/me/privacy$");
        fault.status = 500;
        // The toast has to show this text from the reply, not a message of the app's own.
        fault.body = R"({"detail": "Сервер недоступен"})";
        server->addFault(fault);
        clickCentre(page.audience("lastseen"));
        QTRY_VERIFY(page.sheetChoice("none"));
        clickCentre(page.sheetChoice("none"));
        QTRY_COMPARE(page.toastText(), QStringLiteral("Сервер недоступен"));
        // Read after the toast, when the failure has been handled: neither the row nor the app
        // state took the refused value.
        QCOMPARE(page.audience("lastseen")->subtitle(), QStringLiteral("Все"));
        QCOMPARE(appState().privacyOf("lastseen"), QStringLiteral("all"));
    }

    void readReceiptsAreSavedOnTheServer() {
        PrivacyWindow page;
        SwitchTile* receipts = page.toggle("readReceipts");
        // The page's own fetch is answered before this one.
        QTRY_VERIFY(!server->requestsTo("GET", "/me").isEmpty());
        // Waits out an earlier reply that still carries the old value, which could otherwise turn
        // the switch back on after the click.
        testsupport::await(appState().refreshMe());
        QVERIFY(receipts->value());
        clickCentre(receipts->toggle());
        QVERIFY(!receipts->value()); // moves at once
        QTRY_COMPARE(server->requestsTo("PUT", "/me/privacy").size(), 1);
        // The switch shares its address with the audiences, so "values" is sent too, but empty,
        // and no audience changes along with it.
        QCOMPARE(bodyOf(server->requestsTo("PUT", "/me/privacy").first()),
                 QJsonObject({{"values", QJsonObject{}}, {"read_receipts", false}}));
        QTRY_VERIFY(!server->data().users["u1"]["read_receipts"].toBool());
        QTRY_VERIFY(!appState().readReceipts());
        QVERIFY(!receipts->value());
        // Success is silent here, unlike an audience change, which shows "Сохранено".
        QVERIFY(page.toastText().isEmpty());
    }

    void aRefusedReadReceiptsChangeReturnsTheSwitch() {
        PrivacyWindow page;
        SwitchTile* receipts = page.toggle("readReceipts");
        QTRY_VERIFY(!server->requestsTo("GET", "/me").isEmpty());
        testsupport::await(appState().refreshMe());
        QVERIFY(receipts->value());
        TestServer::Fault fault;
        fault.method = "PUT";
        fault.path = QRegularExpression("^/me/privacy$");
        fault.status = 500;
        fault.body = R"({"detail": "Не удалось сохранить"})";
        // Holds the refusal back for 200 ms, so the checks right after the click see the switch
        // and the app state already changed.
        fault.delayMs = 200;
        server->addFault(fault);
        // Counted before the click, so the last check can ask for one fetch more than this.
        const qsizetype fetched = server->requestsTo("GET", "/me").size();
        clickCentre(receipts->toggle());
        QVERIFY(!receipts->value());
        QVERIFY(!appState().readReceipts());
        QTRY_COMPARE(page.toastText(), QStringLiteral("Не удалось сохранить"));
        // By the time the toast shows, the switch and the app state are both back on.
        QVERIFY(receipts->value());
        QVERIFY(appState().readReceipts());
        // The record is read again.
        QTRY_COMPARE(server->requestsTo("GET", "/me").size(), fetched + 1);
    }

    void invisibleTypingNeedsPremium() {
        appState().setGhostTyping(true); // stored while premium lasted
        PrivacyWindow page;
        SwitchTile* ghost = page.toggle("ghostTyping");
        QTRY_VERIFY(!server->requestsTo("GET", "/me").isEmpty());
        QCOMPARE(ghost->title(), QStringLiteral("Невидимка ⭐"));
        // Off although the stored value is true: without premium the tile does not show the stored
        // choice.
        QVERIFY(!ghost->value());
        // Cleared so that the check after the click means something; with true still stored it
        // could not show that the click left the setting alone.
        appState().setGhostTyping(false);
        clickCentre(ghost->toggle());
        QTRY_VERIFY(page.w.window->findChild<QWidget*>("premiumGate"));
        QVERIFY(!appState().ghostTyping());
        QVERIFY(!ghost->value());
    }

    void invisibleTypingIsLocalForPremium() {
        // Premium is set in both places: on the server, so the page's own fetch does not take it
        // away again, and in the app, so the page is built with it.
        server->data().users["u1"]["is_premium"] = true;
        testsupport::applyPremium(true);
        PrivacyWindow page;
        SwitchTile* ghost = page.toggle("ghostTyping");
        QCOMPARE(ghost->title(), QStringLiteral("Невидимка"));
        QVERIFY(!ghost->value());
        clickCentre(ghost->toggle());
        QVERIFY(appState().ghostTyping());
        QVERIFY(ghost->value());
        QVERIFY(!page.w.window->findChild<QWidget*>("premiumGate"));
        // The choice is kept on the device; nothing goes to the address the other privacy settings
        // are saved at.
        QVERIFY(server->requestsTo("PUT", "/me/privacy").isEmpty());
    }

    void securityTilesShowTheirState() {
        PrivacyWindow page;
        QCOMPARE(page.security("passcode")->subtitle(), QStringLiteral("Выключен"));
        QCOMPARE(page.security("cloudPassword")->subtitle(), QStringLiteral("Выключен"));
        QCOMPARE(page.security("devices")->subtitle(), QStringLiteral("Где выполнен вход"));
        QCOMPARE(page.security("email")->subtitle(), QStringLiteral("a***e@example.com · видишь только ты"));
        // The passcode belongs to the device, so its tile changes at once, with no fetch.
        appState().setPasscode("1234");
        QCOMPARE(page.security("passcode")->subtitle(), QStringLiteral("Включён"));
        server->data().users["u1"]["has_cloud_password"] = true;
        server->data().users["u1"]["email"] = "";
        // The cloud password and the email come from the account's record, so their tiles change
        // after it is read again.
        testsupport::await(appState().refreshMe());
        QCOMPARE(page.security("cloudPassword")->subtitle(), QStringLiteral("Включён"));
        QCOMPARE(page.security("email")->subtitle(), QStringLiteral(" · видишь только ты"));
    }

    // A page opened from a tile is pushed; when it closes the count is read again.
    void comingBackReadsTheCountAgain() {
        server->data().blockNewPeople("u1", 1);
        PrivacyWindow page;
        QTRY_COMPARE(page.security("blocklist")->subtitle(), QStringLiteral("1 пользователь"));
        clickCentre(page.security("blocklist"));
        QTRY_VERIFY(qobject_cast<BlocklistScreen*>(page.w.nav()->top()));
        // Adds two people to the one already blocked while the list covers the page, so "3
        // пользователя" can come only from a new reading after the pop.
        server->data().blockNewPeople("u1", 2);
        page.w.nav()->pop();
        QTRY_COMPARE(page.security("blocklist")->subtitle(), QStringLiteral("3 пользователя"));

        clickCentre(page.security("passcode"));
        QTRY_COMPARE(QString(page.w.nav()->top()->metaObject()->className()),
                     QStringLiteral("PasscodeSettingsScreen"));
        page.w.nav()->pop();
        // Closing the second page leads back to the same privacy page, not to a new one.
        QTRY_COMPARE(page.w.nav()->top(), page.screen);
    }

    void pictures() {
        server->data().blockNewPeople("u1", 3);
        // Set after the sign-in, so the pages below get these audiences from a later fetch.
        server->data().users["u1"]["privacy"] = QJsonObject{{"avatar", "contacts"}, {"calls", "none"}};
        for (const QSize size : {QSize(420, 1500), QSize(1280, 1500)}) {
            ShellWindow w;
            auto* screen = openSectionInShell<PrivacyScreen>(w, size, routes::Screen::Privacy);
            QVERIFY(screen);
            auto* blocked = screen->findChild<SettingsTile*>("security_blocklist");
            // The pictures wait for the count and for the "calls" row, so they show loaded values
            // and not the defaults of a page that is still reading.
            QTRY_COMPARE(blocked->subtitle(), QStringLiteral("3 пользователя"));
            QTRY_COMPARE(screen->findChild<SettingsTile*>("privacy_calls")->subtitle(),
                         QStringLiteral("Никто"));
            savePicturesBothThemes(w, QStringLiteral("privacy_") + (size.width() < 860 ? "narrow" : "wide"));
        }
    }
};

QUORVANE_TEST(PrivacyScreenTest)
#include "privacy_screen_test.moc"
