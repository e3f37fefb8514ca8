// The notifications page against the test server: the account's switches (a missing key is on, an
// offline change stays), the device's own switches, muting that dims and freezes the rest, and the sample
// notification, which shows while the window is in front and says so when the desktop refuses it.
#include "../shell/shell_fixtures.h"
#include "core/notifications.h"
#include "fake_notifications.h"
#include "privacy_pictures.h"
#include "settings/notifications_screen.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/tiles.h"

#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QTest>

namespace {

// Clicks through the notifications page and compares the tiles with the app state, the requests
// the server received and the notifications a fake desktop service was given. The account's
// switches go to the server, while the mute, sound and in-chat switches stay in the app state. The
// page fetches the account's record by itself when it opens, so tests that depend on a server
// value wait for that fetch first. Each test holds its window as a local, which is destroyed
// before cleanup() stops the fake service and the server.
struct NotifyWindow {
    ShellWindow w;
    NotificationsScreen* screen = nullptr;

    // The page is built and shown right here, so any state it should start with has to be set
    // before a NotifyWindow is declared.
    explicit NotifyWindow(QSize size = {440, 1100}) {
        screen = new NotificationsScreen;
        w.open(screen, size);
    }
    SwitchTile* toggle(const QString& name) const { return screen->findChild<SwitchTile*>(name); }
    SettingsTile* testTile() const { return screen->findChild<SettingsTile*>("notifyTest"); }
    QString toastText() const {
        // There may be no message bar, or its content may be something other than a toast; both
        // give an empty text, which the tests read as "no message".
        OverlayEntry* bar = w.app->overlays()->messageBar();
        auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        return content ? content->text() : QString();
    }
    // An error toast is told from a plain one by its icon colour. Without a toast this is false,
    // so the tests wait for the text first.
    bool toastIsError() const {
        OverlayEntry* bar = w.app->overlays()->messageBar();
        auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
        return content && content->iconColor() == QColor::fromRgba(kToastErrorIconColor);
    }
};

void click(QWidget* widget) {
    // A failed check returns from this helper and not from the test that called it; the test is
    // marked failed and runs on.
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The keys of the account's "notify" object. The tile of each is named "notify_" plus the key;
// sound and inChat have such tiles too but belong to the device, so they are not listed.
const QStringList kServerKeys{"private", "groups", "channels", "reactions", "preview"};

} // namespace

class NotificationsScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;
    // Stays null unless a test starts the fake service.
    std::unique_ptr<FakeNotifications> desktop;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // The fake needs this bus name for itself. Skipping here skips the whole class, so no test
        // runs against a real notification service.
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(FakeNotifications::kService))
            QSKIP("a notification service already runs on this bus");
    }
    void init() {
        server = testsupport::freshInstall();
        testsupport::signIn("alice");
        appState().setChatSettings({.animations = false});
        // Notification state is shared by the whole process, so it is reset both before and after
        // each test.
        Notif::resetForTests();
    }
    void cleanup() {
        FakeNotifications::stop(desktop);
        Notif::resetForTests();
        server.reset();
    }

    void aMissingKeyShowsOn_data() {
        QTest::addColumn<QString>("key");
        for (const QString& key : kServerKeys)
            QTest::newRow(qPrintable(key)) << key;
    }
    void aMissingKeyShowsOn() {
        QFETCH(QString, key);
        // The server says false for every key but this one, which it leaves out.
        QJsonObject notify;
        // For the key "groups" the record holds false for private, channels, reactions and
        // preview, and has no "groups" at all.
        for (const QString& other : kServerKeys)
            if (other != key) notify.insert(other, false);
        // Written after init() signed in, so the page learns of it from its own fetch; the
        // comparison below therefore retries.
        server->data().users["u1"]["notify"] = notify;
        NotifyWindow page;
        for (const QString& other : kServerKeys)
            QTRY_COMPARE(page.toggle("notify_" + other)->value(), other == key);
    }

    void aServerSwitchIsSentAndTakesTheReply() {
        NotifyWindow page;
        SwitchTile* groups = page.toggle("notify_groups");
        // The page's own fetch is answered first: its reply, asked before the change, would carry the
        // old value.
        QTRY_VERIFY(!server->requestsTo("GET", "/me").isEmpty());
        testsupport::await(appState().refreshMe());
        QVERIFY(groups->value());
        click(groups->toggle());
        // Checked with no wait in between: the switch moves on the click and not on the server's
        // reply.
        QVERIFY(!groups->value());
        QTRY_COMPARE(server->requestsTo("PUT", "/me/notify").size(), 1);
        // The body carries the changed key alone, not the whole set of switches.
        QCOMPARE(QJsonDocument::fromJson(server->requestsTo("PUT", "/me/notify").first().body).object(),
                 QJsonObject({{"groups", false}}));
        // A missing key counts as true here, so the wait ends only once the server has really
        // stored false.
        QTRY_VERIFY(!server->data().users["u1"]["notify"].toObject().value("groups").toBool(true));
        QVERIFY(!groups->value());
        QVERIFY(page.toastText().isEmpty());
    }

    // Offline the switch moves and stays, without a message; the next fetch shows the server's value.
    void anOfflineChangeStays() {
        NotifyWindow page;
        SwitchTile* reactions = page.toggle("notify_reactions");
        // The page's own fetch is answered before this one.
        QTRY_VERIFY(!server->requestsTo("GET", "/me").isEmpty());
        testsupport::await(appState().refreshMe());
        QVERIFY(reactions->value());
        TestServer::Fault offline;
        // The pattern is anchored at both ends, so GET /me still works. The drop has to hit both
        // the click's request and the direct call below: if either got through, the server would
        // store false and the last check would fail.
        offline.path = QRegularExpression("^/me/notify$");
        offline.drop = true;
        server->addFault(offline);
        click(reactions->toggle());
        QVERIFY(!reactions->value());
        QTRY_VERIFY(!server->requestsTo("PUT", "/me/notify").isEmpty());
        // A failed change ends without a word and leaves the local value.
        testsupport::await(appState().setNotifyServer("reactions", false));
        QVERIFY(!reactions->value());
        // The default is true, so this passes only if false is really held locally.
        QVERIFY(!appState().notifySwitches().value("reactions", true));
        QVERIFY(page.toastText().isEmpty());
        // The next fetch shows the server's value again.
        testsupport::await(appState().refreshMe());
        QVERIFY(reactions->value());
    }

    void deviceSwitchesAreLocal() {
        NotifyWindow page;
        SwitchTile* sound = page.toggle("notify_sound");
        SwitchTile* inChat = page.toggle("notify_inChat");
        // On a fresh install sound starts on and the in-chat switch starts off, so the two clicks
        // test both directions.
        QVERIFY(sound->value());
        QVERIFY(!inChat->value());
        click(sound->toggle());
        click(inChat->toggle());
        QVERIFY(!appState().notifySound());
        QVERIFY(appState().notifyInChat());
        QVERIFY(!sound->value());
        QVERIFY(inChat->value());
        QVERIFY(server->requestsTo("PUT", "/me/notify").isEmpty());
    }

    void mutingDimsAndFreezesTheRest() {
        NotifyWindow page;
        SwitchTile* master = page.toggle("notifyMaster");
        SwitchTile* sound = page.toggle("notify_sound");
        SwitchTile* channels = page.toggle("notify_channels");
        // The page's fetch has been sent before the first values are read.
        QTRY_VERIFY(!server->requestsTo("GET", "/me").isEmpty());
        QCOMPARE(page.screen->bodyOpacity(), 1.0);
        QCOMPARE(master->subtitle(), QStringLiteral("Включены"));

        click(master->toggle());
        QVERIFY(appState().muteAll());
        QVERIFY(!master->value());
        QCOMPARE(master->subtitle(), QStringLiteral("Выключены на этом устройстве"));
        QVERIFY(qFuzzyCompare(page.screen->bodyOpacity(), NotificationsScreen::kMutedOpacity));
        // Clicks on the rest do nothing, and the values stay.
        click(sound->toggle());
        // Clicks the middle of the row and not its switch, so the row itself has to be frozen too.
        click(channels);
        click(page.testTile());
        QVERIFY(appState().notifySound());
        QVERIFY(sound->value());
        QVERIFY(channels->value());
        QVERIFY(appState().notifySwitches().value("channels", true));

        click(master->toggle());
        QVERIFY(!appState().muteAll());
        QCOMPARE(page.screen->bodyOpacity(), 1.0);
        QVERIFY(sound->value());
        QVERIFY(channels->value());
        // The same click that did nothing while muted now takes effect, which shows that the
        // freeze is lifted along with the dimming.
        click(sound->toggle());
        QVERIFY(!appState().notifySound());
        QVERIFY(server->requestsTo("PUT", "/me/notify").isEmpty());
    }

    void theDimMovesOverTwoHundredMilliseconds() {
        // Overrides the setting from init() before the page exists. With animations off the
        // opacity is at its end value right after the click, as the test above relies on.
        appState().setChatSettings({.animations = true});
        NotifyWindow page;
        click(page.toggle("notifyMaster")->toggle());
        // Still above the muted value right after the click and reaching it later: this tells a
        // gradual change from a jump.
        QVERIFY(page.screen->bodyOpacity() > NotificationsScreen::kMutedOpacity);
        QTRY_VERIFY(qFuzzyCompare(page.screen->bodyOpacity(), NotificationsScreen::kMutedOpacity));
    }

    // The sample shows while the window is in front; the toast says what happened.
    void theSampleShowsWhileInFront() {
        // Makes the app believe its window is in front, whatever the focus is on the machine
        // running the tests.
        Notif::windowFocused = [] { return true; };
        desktop = FakeNotifications::start();
        QVERIFY(desktop);
        NotifyWindow page;
        click(page.testTile());
        QTRY_COMPARE(page.toastText(), QStringLiteral("Отправили тестовое уведомление"));
        QVERIFY(!page.toastIsError());
        // Read after the toast has appeared, when the sample must already have reached the
        // service, and exactly once.
        QCOMPARE(desktop->shown.size(), 1);
        QCOMPARE(desktop->shown.first().summary, QStringLiteral("Quorvane"));
        QCOMPARE(desktop->shown.first().body, QStringLiteral("Так будут выглядеть уведомления 👋"));
    }

    void aRefusedSampleSaysSo_data() {
        // Nobody answering on the bus and a service that refuses are different failures, but both
        // have to end in the same error toast.
        QTest::addColumn<bool>("serviceRuns");
        QTest::newRow("no service") << false;
        QTest::newRow("refused") << true;
    }
    void aRefusedSampleSaysSo() {
        QFETCH(bool, serviceRuns);
        Notif::windowFocused = [] { return true; };
        if (serviceRuns) {
            desktop = FakeNotifications::start();
            QVERIFY(desktop);
            desktop->refuse = true;
        }
        NotifyWindow page;
        click(page.testTile());
        QTRY_COMPARE(
            page.toastText(),
            QStringLiteral(
                "Система не показала уведомление — проверь, что уведомления на компьютере включены"));
        QVERIFY(page.toastIsError());
    }

    void pictures() {
        // Set before the page is built, so it has to open already dimmed, without a click on the
        // master switch.
        appState().setMuteAll(true);
        for (const QSize size : {QSize(420, 1000), QSize(1280, 1000)}) {
            ShellWindow w;
            auto* screen = openSectionInShell<NotificationsScreen>(w, size, routes::Screen::Notifications);
            QVERIFY(screen);
            QVERIFY(qFuzzyCompare(screen->bodyOpacity(), NotificationsScreen::kMutedOpacity));
            // The width picks the file name: 420 is below 860 and gives "narrow", 1280 gives
            // "wide".
            savePicturesBothThemes(w, QStringLiteral("notifications_muted_") +
                                          (size.width() < 860 ? "narrow" : "wide"));
        }
    }
};

QUORVANE_TEST(NotificationsScreenTest)
#include "notifications_screen_test.moc"
