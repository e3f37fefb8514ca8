// The energy-saving page: its switch, the three settings it freezes without moving them, and the hub's
// tile that follows it.
#include "core/app_state.h"
#include "settings/device_screen.h"
#include "settings/settings_screen.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui_fixtures.h"

#include <QTest>

namespace {

// Puts the energy-saving page in a bare host widget, clicks its switches and compares the widgets
// with AppState. Page, hub and tests share that one state object, which is how a click on the page
// reaches a hub in another window. The theme is shared as well, so init sets both back before a
// test starts.
struct DevicePage {
    QWidget host;
    DeviceScreen* screen;
    explicit DevicePage(int width = 420) {
        host.resize(width, 760);
        // The host is the parent and deletes the screen, so the raw pointer is valid as long as
        // the host. No layout is involved, hence the geometry set by hand.
        screen = new DeviceScreen(&host);
        screen->setGeometry(host.rect());
        host.show();
        (void)testsupport::waitExposed(&host);
    }
    ToggleSwitch* energySwitch() const { return screen->findChild<ToggleSwitch*>("energySwitch"); }
    // The order is animations, autoplay, photo download; the expected lists below rely on it.
    QList<bool> positions() const {
        return {screen->animationsSwitch()->value(), screen->autoplaySwitch()->value(),
                screen->autoDownloadSwitch()->value()};
    }
};

// Reads the accent from AppState, so init calls it after the reset. Pages already open are
// expected to take the new theme.
void setDeviceBrightness(Brightness brightness) {
    Theme::setCurrent(buildTheme(AppState::instance().accent(), brightness));
}

} // namespace

class DeviceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        freshAppState(false);
        setDeviceBrightness(Brightness::Light);
    }

    void energySavingFreezesTheSwitchesWhereTheyStand() {
        AppState& s = AppState::instance();
        s.setChatSettings({.animations = false});
        // A mix of off, on, off would expose a page that moves all three switches to one side when
        // energy saving starts.
        s.setDeviceSettings({.autoDownloadPhotos = false, .autoplayVideo = true});
        DevicePage page;
        const QList<bool> before{false, true, false};
        QCOMPARE(page.positions(), before);
        QVERIFY(page.screen->savingsCard()->isEnabled());

        QTest::mouseClick(page.energySwitch(), Qt::LeftButton);
        QVERIFY(s.energySaving());
        QVERIFY(page.energySwitch()->value());
        QCOMPARE(page.positions(), before);
        QVERIFY(!page.screen->savingsCard()->isEnabled());
        // The card is disabled at once, but its opacity may take time to reach 0.5, so this check
        // waits.
        QTRY_COMPARE(page.screen->savingsOpacity(), 0.5);
        // Frozen: a tap on a switch changes nothing.
        QTest::mouseClick(page.screen->autoplaySwitch()->toggle(), Qt::LeftButton);
        QVERIFY(s.autoplayVideo());
        QCOMPARE(page.positions(), before);
        testsupport::saveScreen(&page.host, "energy_saving_on");
        setDeviceBrightness(Brightness::Dark);
        testsupport::saveScreen(&page.host, "energy_saving_on_dark");

        QTest::mouseClick(page.energySwitch(), Qt::LeftButton);
        QVERIFY(!s.energySaving());
        QCOMPARE(page.positions(), before);
        QVERIFY(page.screen->savingsCard()->isEnabled());
        QTRY_COMPARE(page.screen->savingsOpacity(), 1.0);
        // The same tap that did nothing while frozen now turns autoplay off.
        QTest::mouseClick(page.screen->autoplaySwitch()->toggle(), Qt::LeftButton);
        QVERIFY(!s.autoplayVideo());
        QTest::mouseClick(page.screen->animationsSwitch()->toggle(), Qt::LeftButton);
        QVERIFY(s.animations());
        QCOMPARE(page.positions(), QList<bool>({true, false, false}));
    }

    // Hub and page are separate windows. The subtitle is compared without waiting, so the hub must
    // update before the click returns.
    void theHubReadsOnAtOnce() {
        QWidget hubHost;
        hubHost.resize(420, 900);
        auto* hub = new SettingsScreen(&hubHost);
        hub->setGeometry(hubHost.rect());
        hubHost.show();
        QCOMPARE(hub->tile("energy")->subtitle(), QStringLiteral("Анимации и фон"));
        DevicePage page;
        QTest::mouseClick(page.energySwitch(), Qt::LeftButton);
        QCOMPARE(hub->tile("energy")->subtitle(), QStringLiteral("Включено"));
        QTest::mouseClick(page.energySwitch(), Qt::LeftButton);
        QCOMPARE(hub->tile("energy")->subtitle(), QStringLiteral("Анимации и фон"));
    }

    void pictures() {
        DevicePage narrow;
        testsupport::saveScreen(&narrow.host, "energy_saving");
        DevicePage wide(820);
        testsupport::saveScreen(&wide.host, "energy_saving_wide");
        // Both pages stay open through the change of theme, so the dark pictures also show that an
        // open page is restyled.
        setDeviceBrightness(Brightness::Dark);
        testsupport::saveScreen(&narrow.host, "energy_saving_dark");
        testsupport::saveScreen(&wide.host, "energy_saving_wide_dark");
    }
};

QUORVANE_TEST(DeviceTest)
#include "device_test.moc"
