// The name colour page: the preview, the ten choices, what a tap stores on this device (and that
// nothing goes to the server), open to accounts without premium.
#include "core/io/prefs_store.h"
#include "core/look_options.h"
#include "look_pickers_fixture.h"
#include "settings/name_color_screen.h"
#include "test_registry.h"

namespace {

// Drives the name colour page with mouse clicks and reads the result back from the circles, the
// preview, the app state and the stored preference. Each test gets a fresh server from init(),
// puts the account data and the stored colour in place, and then calls open(), which signs in and
// shows the page. Circles are looked up by object names built from their colour, so one name
// serves both for tapping a circle and for checking which is selected.
QString dotName(std::optional<QRgb> colour) {
    // The mask drops the alpha byte and the padding keeps six lower-case digits: 0xFF14B8A6 gives
    // nameColor_14b8a6.
    return colour ? QStringLiteral("nameColor_%1").arg(*colour & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                  : QStringLiteral("nameColor_none");
}

} // namespace

class NameColorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    // Set by open(); dot() and selected() dereference it, so a test opens the page before using
    // them.
    NameColorScreen* screen = nullptr;

    bool open(QSize size = {440, 760}) {
        // The sign-in happens here, so a test writes its changes to the account's server data
        // before calling open().
        testsupport::signIn("alice");
        appState().setChatSettings({.animations = false});
        screen = new NameColorScreen;
        return w.open(screen, size) != nullptr;
    }
    QWidget* dot(std::optional<QRgb> colour) const { return screen->findChild<QWidget*>(dotName(colour)); }
    // The names of the circles drawn as selected.
    QStringList selected() const {
        QStringList names;
        for (NameColorDot* d : screen->findChildren<NameColorDot*>())
            if (d->isSelected()) names << d->objectName();
        return names;
    }

private Q_SLOTS:
    void init() { server = testsupport::freshInstall(); }
    void cleanup() {
        // The window goes first, so the page does not outlive the server it talks to.
        w.window.reset();
        server.reset();
    }

    void offersNoneAndThePalette() {
        QVERIFY(open());
        QStringList names;
        for (NameColorDot* d : screen->findChildren<NameColorDot*>())
            names << d->objectName();
        // The lists are compared in order, so this fixes the position of each circle as well as
        // the set, with "none" first.
        QCOMPARE(names,
                 (QStringList{"nameColor_none", "nameColor_7c6cff", "nameColor_3b82f6", "nameColor_10b981",
                              "nameColor_ec4899", "nameColor_f59e0b", "nameColor_ef4444", "nameColor_14b8a6",
                              "nameColor_a855f7", "nameColor_64748b"}));
        QCOMPARE(selected(), QStringList{"nameColor_none"});
        QCOMPARE(screen->previewColour(), Theme::current().onSurface);
    }

    void aTapStoresTheChoice_data() {
        QTest::addColumn<std::optional<QRgb>>("stored");
        QTest::addColumn<std::optional<QRgb>>("tapped");
        QTest::addColumn<bool>("premium");
        QTest::newRow("none to pink, free account")
            << std::optional<QRgb>() << std::optional<QRgb>(0xFFEC4899) << false;
        QTest::newRow("blue to none") << std::optional<QRgb>(0xFF3B82F6) << std::optional<QRgb>() << true;
        // A second tap on the selected circle keeps its colour; it does not switch back to none.
        QTest::newRow("the selected one again")
            << std::optional<QRgb>(0xFF64748B) << std::optional<QRgb>(0xFF64748B) << false;
        // 0xFF123456 matches no circle, so nothing is drawn as selected until the tap.
        QTest::newRow("from a colour not in the palette")
            << std::optional<QRgb>(0xFF123456) << std::optional<QRgb>(0xFF14B8A6) << false;
    }
    void aTapStoresTheChoice() {
        QFETCH(std::optional<QRgb>, stored);
        QFETCH(std::optional<QRgb>, tapped);
        QFETCH(bool, premium);
        server->data().users["u1"]["is_premium"] = premium;
        appState().setNameColor(stored);
        QVERIFY(open());
        QCOMPARE(selected(),
                 stored && !nameColors.contains(*stored) ? QStringList() : QStringList{dotName(stored)});
        QCOMPARE(screen->previewColour(), stored ? QColor::fromRgba(*stored) : Theme::current().onSurface);
        // Forgets the requests made while the page opened, so the check at the end sees what came
        // after the tap.
        server->clearRequests();
        lookpickers::click(dot(tapped));
        QCOMPARE(appState().nameColor(), tapped);
        QCOMPARE(selected(), QStringList{dotName(tapped)});
        QCOMPARE(screen->previewColour(), tapped ? QColor::fromRgba(*tapped) : Theme::current().onSurface);
        // No colour is stored as -1. A colour is widened from unsigned, so it stays positive and
        // cannot be mistaken for it: 0xFFEC4899 is stored as 4293675161.
        QCOMPARE(PrefsStore::instance().getInt("nameColor"),
                 std::optional<qint64>(tapped ? qint64(*tapped) : -1));
        // A local setting: no gate, nothing sent.
        QVERIFY(!overlayNamed(screen, "premiumGate"));
        // The network has to be quiet before the list is read, or a late request would be missed.
        // Reads are allowed; a write of any kind fails the test.
        QVERIFY(testsupport::networkQuiet());
        for (const TestServer::Request& r : server->requests())
            QCOMPARE(r.method, QStringLiteral("GET"));
    }

    void thePreviewShowsTheOwnName_data() {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with a name") << QStringLiteral("Алиса") << QStringLiteral("Алиса");
        QTest::newRow("without one") << QString() << QStringLiteral("Ты");
    }
    void thePreviewShowsTheOwnName() {
        QFETCH(QString, displayName);
        QFETCH(QString, shown);
        server->data().users["u1"]["display_name"] = displayName;
        QVERIFY(open());
        QCOMPARE(screen->previewName(), shown);
    }

    void pictures_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << QSize(380, 760);
        QTest::newRow("wide") << QSize(1000, 760);
    }
    void pictures() {
        QFETCH(QSize, size);
        appState().setNameColor(0xFF10B981);
        QVERIFY(open(size));
        testsupport::stillFrame(w.window.get());
        // The last circle of the palette has to be shown at both widths.
        QVERIFY(dot(0xFF64748B)->isVisible());
        lookpickers::savePictures(w, QStringLiteral("name_color_%1").arg(QTest::currentDataTag()));
    }
};

QUORVANE_TEST(NameColorTest)
#include "name_color_test.moc"
