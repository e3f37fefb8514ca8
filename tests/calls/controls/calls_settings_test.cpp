// The calls settings page against the test server: the switches, the two privacy rows with their sheet,
// and what the saver switch does to the next camera start.
#include "calls/capture_requests.h"
#include "controls_support.h"
#include "settings/calls_settings_screen.h"
#include "settings/settings_screen.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui_fixtures.h"

#include <QTest>

namespace {

// Everything hangs off host: the screen and the overlay layer are its Qt children, so the two raw
// pointers need no delete and die with it. Each test builds its own page on the stack, after init
// has signed in.
struct CallsPage {
    QWidget host;
    OverlayHost* overlays;
    CallsSettingsScreen* screen;
    explicit CallsPage(int width = 420) {
        host.resize(width, 900);
        screen = new CallsSettingsScreen(&host);
        screen->setGeometry(host.rect());
        // Created after the screen, because later siblings stack on top in Qt; sheets and toasts
        // would otherwise be covered by the page.
        overlays = new OverlayHost(&host);
        overlays->setGeometry(host.rect());
        host.show();
        (void)testsupport::waitExposed(&host);
    }
    SwitchTile* sw(const QString& name) const { return screen->findChild<SwitchTile*>("pref_" + name); }
    SettingsTile* privacy(const QString& key) const {
        return screen->findChild<SettingsTile*>("privacy_" + key);
    }
    // Searches from host, not screen, since the sheet is not part of the settings screen. The
    // result is null until the sheet exists, so callers poll for it before tapping.
    QWidget* sheetChoice(const QString& value) const {
        return host.findChild<QWidget*>("privacyChoice_" + value);
    }
};

// Gives an empty string when there is no bar or its content is not a toast, which lets
// QTRY_COMPARE poll it before the toast appears.
QString toastText(const CallsPage& page) {
    OverlayEntry* bar = page.overlays->messageBar();
    auto* content = bar ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
    return content ? content->text() : QString();
}

// The theme is global and outlives a page, so a test that switches to dark for a screenshot
// switches back afterwards. The accent is kept.
void setBrightness(Brightness brightness) {
    Theme::setCurrent(buildTheme(AppState::instance().accent(), brightness));
}

} // namespace

// QtTest finds the private slots through the meta-object, which is why the moc output is included
// at the end of this source file.
class CallsSettingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;

private Q_SLOTS:
    // Runs before each test slot, so recorded requests and injected faults never carry over from
    // one test to the next. The server has to exist before the sign-in.
    void init() {
        server = testsupport::freshInstall();
        testsupport::signIn("alice");
        AppState::instance().setChatSettings({.animations = false});
        setBrightness(Brightness::Light);
    }
    void cleanup() { server.reset(); }

    void aFreshInstallShowsTheDefaults() {
        CallsPage page;
        // The name doubles as the failure message, showing which switch in the loop was off.
        for (const char* name : {"noise", "echo", "agc", "hd", "mirror", "ring", "roundAutoplay"})
            QVERIFY2(page.sw(name)->value(), name);
        QVERIFY(!page.sw("saver")->value());
        QCOMPARE(page.privacy("calls")->subtitle(), QStringLiteral("Все"));
        QCOMPARE(page.privacy("p2p")->subtitle(), QStringLiteral("Все"));
        testsupport::saveScreen(&page.host, "calls_settings");
        setBrightness(Brightness::Dark);
        testsupport::saveScreen(&page.host, "calls_settings_dark");
        setBrightness(Brightness::Light);
    }

    void aSwitchSetsThePreferenceAtOnce() {
        CallsPage page;
        tap(page.sw("noise")->toggle());
        // Checked without polling: the preference must already be written when the tap returns,
        // while the tile may catch up later.
        QVERIFY(!AppState::instance().callPref("noise"));
        QTRY_VERIFY(!page.sw("noise")->value());
        QVERIFY(server->requestsTo("PUT", "/me/privacy").isEmpty());
    }

    void saverWinsOverHdAtTheNextCameraStart() {
        CallsPage page;
        tap(page.sw("saver")->toggle());
        QVERIFY(AppState::instance().callPref("saver"));
        // Both preferences are on here, hd by default and saver by the tap, so the 480x360 at 15
        // fps below shows that saver takes precedence without clearing hd.
        QVERIFY(AppState::instance().callPref("hd"));
        const auto pref = [](const QString& name) { return AppState::instance().callPref(name); };
        const CameraCaptureRequest camera = cameraRequest(pref, std::nullopt);
        QCOMPARE(camera.width, 480);
        QCOMPARE(camera.height, 360);
        QCOMPARE(camera.fps, 15);
    }

    // A fresh account already has "all" for calls, so picking it again is no change and must not
    // reach the server.
    void theCurrentValueSendsNothing() {
        CallsPage page;
        tap(page.privacy("calls"));
        QTRY_VERIFY(page.sheetChoice("all"));
        testsupport::saveScreen(&page.host, "calls_settings_privacy_sheet");
        setBrightness(Brightness::Dark);
        testsupport::saveScreen(&page.host, "calls_settings_privacy_sheet_dark");
        setBrightness(Brightness::Light);
        tap(page.sheetChoice("all"));
        QVERIFY(testsupport::networkQuiet()); // whatever the choice sent has had its answer
        QVERIFY(server->requestsTo("PUT", "/me/privacy").isEmpty());
        QCOMPARE(page.privacy("calls")->subtitle(), QStringLiteral("Все"));
    }

    void aNewValueIsSavedOnceAndToasted() {
        CallsPage page;
        tap(page.privacy("p2p"));
        QTRY_VERIFY(page.sheetChoice("contacts"));
        tap(page.sheetChoice("contacts"));
        // Waiting for the label comes first because the request list below is read once, without
        // polling.
        QTRY_COMPARE(page.privacy("p2p")->subtitle(), QStringLiteral("Мои контакты"));
        const auto puts = server->requestsTo("PUT", "/me/privacy");
        QCOMPARE(puts.size(), 1);
        // The body must be {"values": {"p2p": "contacts"}}: an exact match, so sending the
        // untouched calls row along would fail too.
        QCOMPARE(QJsonDocument::fromJson(puts.first().body).object().value("values").toObject(),
                 QJsonObject({{"p2p", "contacts"}}));
        QTRY_COMPARE(toastText(page), QStringLiteral("Сохранено"));
        // The sheet now marks the stored value.
        tap(page.privacy("p2p"));
        QTRY_VERIFY(page.sheetChoice("contacts"));
    }

    void aServerErrorKeepsTheOldLabel() {
        CallsPage page;
        TestServer::Fault fault;
        fault.method = "PUT";
        fault.path = QRegularExpression("^/me/privacy$");
        fault.status = 500;
        fault.body = R"({"detail": "Сервер недоступен"})";
        // Installed before the tap so that the save meets it. It matches only PUT on exactly this
        // path; other requests are answered as usual.
        server->addFault(fault);
        tap(page.privacy("calls"));
        QTRY_VERIFY(page.sheetChoice("none"));
        tap(page.sheetChoice("none"));
        // The toast carries the detail text from the error body. Waiting for it proves the failure
        // was handled; checking the label earlier would pass trivially, as it starts at the same
        // value.
        QTRY_COMPARE(toastText(page), QStringLiteral("Сервер недоступен"));
        QCOMPARE(page.privacy("calls")->subtitle(), QStringLiteral("Все"));
    }

    void theSettingsStandInOpensIt() {
        QWidget host;
        host.resize(420, 800);
        auto* settings = new SettingsScreen(&host);
        settings->setGeometry(host.rect());
        host.show();
        auto* row = settings->findChild<SettingsTile*>("callsRow");
        // A failed QVERIFY returns from the test, so a missing row is reported instead of being
        // dereferenced below.
        QVERIFY(row);
        QCOMPARE(row->title(), QStringLiteral("Звонки"));
        QCOMPARE(row->subtitle(), QStringLiteral("Кто звонит, звук, видео, видеосообщения"));
    }
};

QUORVANE_TEST(CallsSettingsTest)
#include "calls_settings_test.moc"
