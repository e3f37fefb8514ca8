// The colour picker sheet: what it reads from the initial colour, what each slider sets, and what each
// way of closing it gives back.
#include "look_pickers_fixture.h"
#include "settings/color_picker_sheet.h"
#include "test_registry.h"
#include "ui/gradient_slider.h"
#include "ui/overlay_host.h"

#include <QApplication>

namespace {

// Drags the slider's thumb to a horizontal position (beyond the ends too).
void dragTo(GradientSlider* slider, double x) {
    // The drag must start on the thumb wherever the initial colour has put it.
    const QPoint from = slider->thumbCenter().toPoint();
    const QPoint to(int(x), slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // A move to the halfway point comes first, so the final position arrives in a drag that is
    // already under way.
    QTest::mouseMove(slider, (from + to) / 2);
    QTest::mouseMove(slider, to);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, to);
}

} // namespace

// Each test opens the picker over a page, works its widgets by object name and then reads the
// outcome of pickColour. The picker is open while `result` is pending, so the sheet's working
// colour can be checked before it is closed.
class ColorPickerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    QWidget* page = nullptr;
    // Two levels of answer: `done` says that the picker has closed, and the optional inside says
    // whether a colour was given. An empty optional before `done` means nothing yet.
    std::shared_ptr<lookpickers::Outcome<std::optional<QRgb>>> result;

    // Starts the pick without waiting for it and returns the open sheet. Null means that the page
    // did not open or the overlay was not found, so callers check it before going on.
    ColorPickerSheet* open(QRgb initial, QSize size = {420, 760}) {
        page = lookpickers::openOnPage(w, nullptr, size);
        if (!page) return nullptr;
        result = lookpickers::start(pickColour(page, initial, QStringLiteral("Свой цвет")));
        return qobject_cast<ColorPickerSheet*>(overlayNamed(page, QStringLiteral("colorPicker")));
    }
    GradientSlider* slider(const QString& name) const { return w.window->findChild<GradientSlider*>(name); }

private Q_SLOTS:
    // The install with its server has to exist before the sign-in.
    void init() {
        server = testsupport::freshInstall();
        testsupport::signIn("alice");
        appState().setChatSettings({.animations = false});
    }
    // The window goes first, so that no widget in it outlives the server.
    void cleanup() {
        w.window.reset();
        result.reset();
        server.reset();
    }

    // The last column is where the lightness thumb stands, limited to 0.2 to 0.75. Grey has
    // 128/255, about 0.502, and is left alone; white has 1 and shows at 0.75; black has 0 and
    // shows at 0.2. Colours without a hue must read as hue 0.
    void readsTheInitialColour_data() {
        QTest::addColumn<QRgb>("initial");
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("lightnessThumb");
        QTest::newRow("grey") << QRgb(0xFF808080) << 0.0 << 0.0 << 128 / 255.0;
        QTest::newRow("white") << QRgb(0xFFFFFFFF) << 0.0 << 0.0 << 0.75;
        QTest::newRow("black, half transparent") << QRgb(0x80000000) << 0.0 << 0.0 << 0.2;
        QTest::newRow("pure blue") << QRgb(0xFF0000FF) << 240.0 << 1.0 << 0.5;
    }
    void readsTheInitialColour() {
        QFETCH(QRgb, initial);
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(double, lightnessThumb);
        ColorPickerSheet* sheet = open(initial);
        QVERIFY(sheet);
        QCOMPARE(sheet->working().h, hue);
        QCOMPARE(sheet->working().s, saturation);
        QCOMPARE(slider("hueSlider")->value(), hue);
        QCOMPARE(slider("saturationSlider")->value(), saturation);
        // The thumb stays in the usable band; the colour keeps its own lightness until that slider moves.
        QVERIFY(qAbs(slider("lightnessSlider")->value() - lightnessThumb) < 1e-9);
        // Covers alpha too: the half transparent black must come back with its 0x80.
        QCOMPARE(sheet->colour(), initial);
    }

    void closings_data() {
        QTest::addColumn<QRgb>("initial");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("given");
        QTest::newRow("done at once") << QRgb(0xFF7C6CFF) << "done" << true;
        QTest::newRow("done at once, alpha kept") << QRgb(0x4010B981) << "done" << true;
        QTest::newRow("done at once, grey") << QRgb(0x80808080) << "done" << true;
        // Lightness here is (240 + 255) / 2 / 255, about 0.97, above the 0.75 where the thumb
        // stops. Done without a move must still give back the exact colour.
        QTest::newRow("done at once, lighter than the band") << QRgb(0xFFF0F0FF) << "done" << true;
        QTest::newRow("esc") << QRgb(0xFF7C6CFF) << "esc" << false;
        QTest::newRow("tap outside") << QRgb(0xFF7C6CFF) << "outside" << false;
        QTest::newRow("dragged down") << QRgb(0xFF7C6CFF) << "drag" << false;
        // Takes two branches of the test: the prefix moves the hue slider, the ending presses
        // Escape. The changed colour must be dropped.
        QTest::newRow("moved, then esc") << QRgb(0xFF7C6CFF) << "moved esc" << false;
    }
    void closings() {
        QFETCH(QRgb, initial);
        QFETCH(QString, way);
        QFETCH(bool, given);
        ColorPickerSheet* sheet = open(initial);
        QVERIFY(sheet);
        auto* appSheet = qobject_cast<AppSheet*>(w.app->overlays()->topmost()->content());
        QVERIFY(appSheet);
        if (way.startsWith("moved")) dragTo(slider("hueSlider"), 30);
        if (way == "done") {
            lookpickers::click(w.window->findChild<QWidget*>("colorPickerDone"));
        } else if (way.endsWith("esc")) {
            // Escape goes to the widget that has the focus, as from a real keyboard, or to the
            // window when nothing has it.
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : w.window.get(), Qt::Key_Escape);
        } else if (way == "outside") {
            // The point lies near the top of the 760 px high window, above the sheet. A sheet tall
            // enough to reach it would turn this into a tap inside.
            QTest::mouseClick(w.app->overlays()->topmost(), Qt::LeftButton, {}, QPoint(200, 30));
        } else {
            const QPoint grip(appSheet->width() / 2, 12); // on the handle
            QTest::mousePress(appSheet, Qt::LeftButton, {}, grip);
            QTest::mouseMove(appSheet, grip + QPoint(0, 60));
            QTest::mouseMove(appSheet, grip + QPoint(0, appSheet->height() / 2));
            QTest::mouseRelease(appSheet, Qt::LeftButton, {}, grip + QPoint(0, appSheet->height() / 2));
        }
        // The outcome may arrive after the input has been handled, so the test waits for it before
        // reading the value.
        QTRY_VERIFY(result->done);
        QCOMPARE(result->value.has_value(), given);
        if (given) QCOMPARE(*result->value, initial);
    }

    void slidersSetTheColour_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("x"); // a share of the slider's width; beyond the ends too
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("lightness");
        // From 0x807C6CFF: hue 246.25, saturation 1, lightness about 0.712.
        const double l0 = toHsl(QColor::fromRgba(0x807C6CFF)).l;
        const double h0 = toHsl(QColor::fromRgba(0x807C6CFF)).h;
        // The hue stops at 359.9, because 360 would be the same red as 0.
        QTest::newRow("hue past the right end") << "hueSlider" << 1.2 << 359.9 << 1.0 << l0;
        QTest::newRow("hue at the left end") << "hueSlider" << 0.0 << 0.0 << 1.0 << l0;
        // Without saturation the colour is grey and its RGB no longer carries a hue. The expected
        // h0 therefore demands that the sheet keeps its own hue instead of reading it back from
        // the colour.
        QTest::newRow("saturation at the left end") << "saturationSlider" << -0.1 << h0 << 0.0 << l0;
        // The track covers the whole lightness range while the thumb is held in the band: a tenth
        // of the width means 0.1 and is raised to 0.2. A track running from 0.2 to 0.75 would give
        // 0.255 here.
        QTest::newRow("lightness in the left part") << "lightnessSlider" << 0.1 << h0 << 1.0 << 0.2;
        QTest::newRow("lightness at the left end") << "lightnessSlider" << -0.5 << h0 << 1.0 << 0.2;
        QTest::newRow("lightness past the right end") << "lightnessSlider" << 1.5 << h0 << 1.0 << 0.75;
    }
    void slidersSetTheColour() {
        QFETCH(QString, name);
        QFETCH(double, x);
        QFETCH(double, hue);
        QFETCH(double, saturation);
        QFETCH(double, lightness);
        ColorPickerSheet* sheet = open(0x807C6CFF);
        QVERIFY(sheet);
        GradientSlider* moved = slider(name);
        // Taken before the drag, as the colours of these two tracks depend on the hue and must
        // differ once it has moved.
        const QList<QColor> otherTracks =
            slider("saturationSlider")->stops() + slider("lightnessSlider")->stops();
        dragTo(moved, x * moved->width());
        // All three parts are checked whichever slider moved, so a slider that disturbs its
        // neighbours fails here.
        QVERIFY(qAbs(sheet->working().h - hue) < 1e-9);
        QVERIFY(qAbs(sheet->working().s - saturation) < 1e-9);
        QVERIFY(qAbs(sheet->working().l - lightness) < 1e-9);
        if (name == "lightnessSlider") QVERIFY(qAbs(moved->value() - lightness) < 1e-9);
        if (name == "hueSlider")
            QVERIFY(slider("saturationSlider")->stops() + slider("lightnessSlider")->stops() != otherTracks);
        lookpickers::click(w.window->findChild<QWidget*>("colorPickerDone"));
        QTRY_VERIFY(result->done);
        QVERIFY(result->value);
        QCOMPARE(qAlpha(*result->value), 0x80);
        // The expected colour is built opaque from the three parts, then given the initial alpha
        // of 0x80, which no slider touches.
        QCOMPARE(*result->value, qRgba(fromHsl({hue, saturation, lightness, 1}).red(),
                                       fromHsl({hue, saturation, lightness, 1}).green(),
                                       fromHsl({hue, saturation, lightness, 1}).blue(), 0x80));
    }

    // Seven stops 60 degrees apart run from 0 to 360, so the third is 120 and the last equals the
    // first. Their saturation of 0.8 and lightness of 0.55 are fixed: the initial colour has about
    // 0.84 and 0.39.
    void theHueTrackGoesRoundToRed() {
        QVERIFY(open(0xFF10B981));
        const QList<QColor> stops = slider("hueSlider")->stops();
        QCOMPARE(stops.size(), 7);
        QCOMPARE(stops.first(), stops.last());
        QCOMPARE(stops.first(), fromHsl({0, 0.8, 0.55, 1}));
        QCOMPARE(stops[2], fromHsl({120, 0.8, 0.55, 1}));
    }

    void pictures_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << QSize(400, 760);
        QTest::newRow("wide") << QSize(1100, 760);
    }
    void pictures() {
        QFETCH(QSize, size);
        QVERIFY(open(0xFF7C6CFF, size));
        testsupport::stillFrame(w.window.get());
        QVERIFY(w.window->findChild<QWidget*>("colorPickerDone")->isVisible());
        // The row's name ends up in the picture's name, for example color_picker_narrow.
        lookpickers::savePictures(w, QStringLiteral("color_picker_%1").arg(QTest::currentDataTag()));
    }
};

QUORVANE_TEST(ColorPickerTest)
#include "color_picker_test.moc"
