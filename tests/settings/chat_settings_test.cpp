// The chat settings page: the two sliders' positions and labels, stored values outside their range, the
// preview's corners in the "round" style, the wallpaper tile's subtitle beside a bought wallpaper, the
// switches and tiles, the hub's way in, and its pictures.
#include "core/app_state.h"
#include "look_pages_fixture.h"
#include "settings/chat_settings_screen.h"
#include "settings/name_color_screen.h"
#include "settings/settings_screen.h"
#include "settings/wallpaper_screen.h"
#include "test_registry.h"
#include "ui/chat_background.h"
#include "ui/tiles.h"

#include <QTest>

namespace chatsettingstest {

// Drives the chat settings page with simulated mouse and key input and compares what the widgets
// show, what AppState holds and what the preview draws. The slider tests are table-driven: a row
// names a slider, and sliderCase turns that name into a widget getter with its matching state
// getter, so one test body serves both sliders. AppState is a single shared object, so init resets
// it before a test runs. Tests change it directly or through the widgets, and expect the open page
// to follow without being reopened.
struct SliderCase {
    ValueSlider* (ChatSettingsScreen::*slider)() const;
    double (AppState::*stored)() const;
};

// Row names must be spelled exactly: whatever is not "scale" selects the radius here and in
// storeChatSetting.
SliderCase sliderCase(const QString& which) {
    if (which == QLatin1String("scale")) return {&ChatSettingsScreen::textScaleSlider, &AppState::textScale};
    return {&ChatSettingsScreen::radiusSlider, &AppState::bubbleRadius};
}

// Goes round the slider on purpose, so a test can store a value that dragging could not reach,
// such as a scale of 2.0 when the slider ends at 1.4.
void storeChatSetting(const QString& which, double value) {
    if (which == QLatin1String("scale"))
        AppState::instance().setChatSettings({.textScale = value});
    else
        AppState::instance().setChatSettings({.bubbleRadius = value});
}

} // namespace chatsettingstest

using namespace chatsettingstest;

class ChatSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a value
    // stored by one row does not leak into the next. The switch test below also counts on
    // animations being off after the reset, because a single tap there has to turn them on.
    void init() { freshAppState(false); }

    // The two lists run in parallel: labels[i] is the text shown while values[i] is stored. The
    // scale has seven positions 0.1 apart, the radius eleven positions 2 apart.
    void everyPositionOfTheSliders_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("text size") << "scale"
                                   << QStringList{"80%", "90%", "100%", "110%", "120%", "130%", "140%"}
                                   << QList<double>{0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4};
        QTest::newRow("bubble radius")
            << "radius" << QStringList{"6", "8", "10", "12", "14", "16", "18", "20", "22", "24", "26"}
            << QList<double>{6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26};
    }
    void everyPositionOfTheSliders() {
        QFETCH(QString, which);
        QFETCH(QStringList, labels);
        QFETCH(QList<double>, values);
        const SliderCase c = sliderCase(which);
        looktest::LookWindow w;
        auto* screen = w.open(new ChatSettingsScreen);
        QVERIFY(screen);
        // The parentheses are required: a call binds tighter than ->*, so the member pointer has
        // to be applied to the screen first.
        ValueSlider* slider = (screen->*c.slider)();
        // Divisions count the gaps between positions: 6 gaps for the scale make 7 labels, 10 for
        // the radius make 11.
        QCOMPARE(slider->divisions() + 1, labels.size());
        // Dragging from the far left to the far right passes every position once, each one stored.
        const int y = slider->height() / 2;
        // The press alone must already move the slider to its first position and store it, since
        // both lists below begin with what is read right after it. Otherwise they would begin with
        // the default value.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(0, y));
        QStringList seen{slider->label()};
        QList<double> stored{(AppState::instance().*c.stored)()};
        // Moving one pixel at a time keeps a position from being jumped over, as long as a
        // position is wider than a pixel.
        for (int x = 1; x <= slider->width(); ++x) {
            // A drag is a move event with no button as its cause and the left button held.
            // sendEvent delivers it before returning, so the label and the stored value can be
            // read on the next lines.
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), slider->mapToGlobal(QPointF(x, y)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
            // Many pixels share a position, so a reading is kept just when the label changes. A
            // jump backwards would add an extra entry and fail the comparison below. The state is
            // read at the same moment, which demands that the value is stored during the drag and
            // not at the release.
            if (slider->label() != seen.last()) {
                seen.append(slider->label());
                stored.append((AppState::instance().*c.stored)());
            }
            // The value bubble has to be up in the middle of the drag; after the release the
            // slider must have none, so the pointer is null.
            if (x == slider->width() / 2) QCOMPARE(slider->labelBubble()->isVisible(), true);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width(), y));
        QCOMPARE(seen, labels);
        QCOMPARE(stored.size(), values.size());
        // Fuzzy comparison allows for rounding in computed steps such as 1.1. It is relative and
        // would be useless around zero, but no expected value here is zero.
        for (int i = 0; i < values.size(); ++i)
            QVERIFY2(qFuzzyCompare(stored[i], values[i]), qPrintable(QString::number(stored[i])));
        QVERIFY(!slider->labelBubble());
        // The keys step through the same positions.
        slider->setFocus();
        // The drag ended at the right end, so Home brings the slider back to a known start. One
        // Right from there must give the second position, for example 90% and 0.9.
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(slider->label(), labels.first());
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(slider->label(), labels[1]);
        QVERIFY(qFuzzyCompare((AppState::instance().*c.stored)(), values[1]));
    }

    // A step counts from the end that is shown, not from the stored number: 2.0 shows as 140% and
    // one step left gives 1.3, not 1.9.
    void aStoredValueOutsideTheRangeShowsAtTheNearestEnd_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("afterOneStep"); // towards the middle
        QTest::newRow("scale 2.0") << "scale" << 2.0 << "140%" << 1.3;
        QTest::newRow("scale 0.5") << "scale" << 0.5 << "80%" << 0.9;
        QTest::newRow("radius 40") << "radius" << 40.0 << "26" << 24.0;
        QTest::newRow("radius 2") << "radius" << 2.0 << "6" << 8.0;
    }
    void aStoredValueOutsideTheRangeShowsAtTheNearestEnd() {
        QFETCH(QString, which);
        QFETCH(double, stored);
        QFETCH(QString, label);
        QFETCH(double, afterOneStep);
        const SliderCase c = sliderCase(which);
        // Stored before the page is built, so the page meets the odd value while it sets itself
        // up.
        storeChatSetting(which, stored);
        looktest::LookWindow w;
        auto* screen = w.open(new ChatSettingsScreen);
        QVERIFY(screen);
        ValueSlider* slider = (screen->*c.slider)();
        QCOMPARE(slider->label(), label);
        // Comparing thumb positions leaves open whether value() reports the stored number or the
        // limited one; either way the thumb must sit at the end of the track.
        QCOMPARE(slider->xOf(slider->value()),
                 slider->xOf(stored < slider->minimum() ? slider->minimum() : slider->maximum()));
        QCOMPARE((AppState::instance().*c.stored)(), stored); // showing it stores nothing
        // The first move replaces the stored value.
        slider->setFocus();
        // The key points inwards: 40 is above 26, so Left gives 24; 2 is below 6, so Right gives
        // 8.
        QTest::keyClick(slider, stored > slider->maximum() ? Qt::Key_Left : Qt::Key_Right);
        QVERIFY2(qFuzzyCompare((AppState::instance().*c.stored)(), afterOneStep),
                 qPrintable(QString::number((AppState::instance().*c.stored)())));
    }

    void theRoundStyleKeepsTheRadiusOf24() {
        AppState& s = AppState::instance();
        looktest::LookWindow w;
        auto* screen = w.open(new ChatSettingsScreen);
        QVERIFY(screen);
        // Both pointers are kept for the whole test, so a change of style, radius or scale has to
        // update these same bubbles in place.
        PreviewBubble* other = screen->preview()->bubble(false);
        PreviewBubble* mine = screen->preview()->bubble(true);
        // The tail corner is on the sender's side.
        QCOMPARE(other->corners(), (Corners{18, 18, 18, 5}));
        QCOMPARE(mine->corners(), (Corners{18, 18, 5, 18}));

        // This style overrides the stored radius and drops the tail corner as well, so all four
        // corners become 24.
        s.setCustom({.bubble = QStringLiteral("round")});
        QCOMPARE(other->corners(), Corners::all(24));
        QCOMPARE(mine->corners(), Corners::all(24));
        // The slider still stores its value; the preview keeps 24.
        looktest::slideTo(screen->radiusSlider(), 8);
        QCOMPARE(s.bubbleRadius(), 8.0);
        QCOMPARE(mine->corners(), Corners::all(24));

        // Leaving the round style brings out the 8 that was stored while the preview stood at 24,
        // and the tail corner returns to 5.
        s.setCustom({.bubble = QStringLiteral("flat")});
        QCOMPARE(mine->corners(), (Corners{8, 8, 5, 8}));
        // The text follows the scale: 15.5 px at 1.0.
        QCOMPARE(mine->textSize(), 15.5);
        // At 1.2 the text is 15.5 * 1.2 = 18.6 px in both bubbles.
        looktest::slideTo(screen->textScaleSlider(), 1.2);
        QVERIFY(qFuzzyCompare(mine->textSize(), 15.5 * 1.2));
        QVERIFY(qFuzzyCompare(other->textSize(), 15.5 * 1.2));
    }

    void theWallpaperTileSpeaksOfTheStoredNumberOnly() {
        AppState& s = AppState::instance();
        looktest::LookWindow w;
        auto* screen = w.open(new ChatSettingsScreen);
        QVERIFY(screen);
        QCOMPARE(screen->wallpaperTile()->subtitle(), QStringLiteral("Без обоев"));
        QCOMPARE(screen->preview()->background()->kind(), ChatBackground::Kind::None);

        // A bought wallpaper changes the preview but not the numbered choice, so the subtitle goes
        // on saying that there is no wallpaper.
        s.setShopWallpaper(QStringLiteral("item_7"), QStringLiteral("/media/wp_7.jpg"),
                           QStringLiteral("image"));
        QCOMPARE(screen->wallpaperTile()->subtitle(), QStringLiteral("Без обоев"));
        QCOMPARE(screen->preview()->background()->kind(), ChatBackground::Kind::Bought);
        w.saveBoth(QStringLiteral("chat_settings_bought_wallpaper"));

        // The numbered choice takes over the preview from the bought wallpaper set just before.
        s.setWallpaper(4);
        QCOMPARE(screen->wallpaperTile()->subtitle(), QStringLiteral("Выбраны"));
        QCOMPARE(screen->preview()->background()->kind(), ChatBackground::Kind::Gradient);
    }

    void theSwitchesAndTilesStoreAndOpen() {
        AppState& s = AppState::instance();
        looktest::LookWindow w;
        auto* screen = w.open(new ChatSettingsScreen);
        QVERIFY(screen);
        // Until a name colour is stored, the dot shows the accent colour.
        QCOMPARE(screen->nameDotColor(), QColor::fromRgba(s.accent()));
        s.setNameColor(0xFFEC4899);
        QCOMPARE(screen->nameDotColor(), QColor::fromRgba(0xFFEC4899));

        QVERIFY(screen->browserSwitch()->value());
        looktest::tap(screen->browserSwitch()->toggle());
        QVERIFY(!s.inAppBrowser());
        QVERIFY(!screen->browserSwitch()->value());
        looktest::tap(screen->animationsSwitch()->toggle());
        QVERIFY(s.animations());
        // The change comes from outside the page this time, so the switch must follow the state
        // and not just its own taps.
        s.setChatSettings({.animations = false});
        QVERIFY(!screen->animationsSwitch()->value());

        looktest::tap(screen->wallpaperTile());
        QTRY_VERIFY(qobject_cast<WallpaperScreen*>(w.top()));
        // The transition is finished by hand so that the settings page is on top again before the
        // next tile is tapped.
        w.nav()->pop();
        w.nav()->finishTransition();
        QTRY_COMPARE(w.top(), screen);
        looktest::tap(screen->nameColorTile());
        QTRY_VERIFY(qobject_cast<NameColorScreen*>(w.top()));
    }

    void theHubOpensThePage() {
        looktest::LookWindow w;
        auto* hub = w.open(new SettingsScreen);
        QVERIFY(hub);
        looktest::tap(hub->tile(QStringLiteral("chatSettings")));
        QTRY_VERIFY(qobject_cast<ChatSettingsScreen*>(w.top()));
    }

    void pictures() {
        AppState& s = AppState::instance();
        s.setWallpaper(3);
        // Designated initialisers must follow the order in which the struct declares its fields,
        // so bubbleRadius stays ahead of textScale.
        s.setChatSettings({.bubbleRadius = 12, .textScale = 1.1});
        for (const int width : {440, 900}) {
            looktest::LookWindow w;
            QVERIFY(w.open(new ChatSettingsScreen, QSize(width, 900)));
            w.saveBoth(width > 600 ? QStringLiteral("chat_settings_wide") : QStringLiteral("chat_settings"));
        }
    }
};

// The class has Q_OBJECT inside a .cpp file, so the generated .moc has to be included after it.
QUORVANE_TEST(ChatSettingsTest)
#include "chat_settings_test.moc"
