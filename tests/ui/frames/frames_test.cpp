/*
 * Checks how frame styles become looks, how those looks are painted, and how framed widgets follow
 * one shared animation clock. The first class asks for looks by style id and paints them straight
 * into images at a phase given by hand; the second shows real widgets in a host and watches them
 * attach to and leave the clock; the third lays the styles out in still sheets, checks their
 * placing and saves pictures. The tests share the application state, the current theme and the
 * clock, so each test begins from a fresh state, and the clock tests must leave no follower
 * behind.
 */
#include "frames_fixtures.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/effects.h"
#include "ui/frames.h"
#include "ui/halo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace framestest;

namespace {

// A framed box of a look around a plain child, in a host with room for its halo.
struct Host {
    // Owns the layout and the boxes added to it. A Host is a local of its test, so the boxes go
    // with it when the test returns, even early on a failed check, and their hold on the frame
    // clock ends there.
    QWidget widget;
    QVBoxLayout* layout;
    explicit Host(const QColor& background = QColor(0x0A0B0F)) {
        layout = new QVBoxLayout(&widget);
        layout->setContentsMargins(30, 30, 30, 30);
        layout->setSpacing(24);
        QPalette pal = widget.palette();
        pal.setColor(QPalette::Window, background);
        widget.setPalette(pal);
        widget.setAutoFillBackground(true);
    }
    // The box belongs to the host once it is in the layout; a test may still delete it earlier.
    // The radius is read before the look is moved into the box, and a missing look gives square
    // corners.
    FramedBox* add(std::optional<FrameLook> look, bool clip = true) {
        auto* child = new QWidget;
        child->setFixedSize(260, 64);
        const double radius = look ? look->radius : 0;
        auto* box = new FramedBox(std::move(look), Corners::all(radius), child, clip);
        layout->addWidget(box);
        return box;
    }
};

// The whole ARGB value is compared, so alpha counts: 0xFF7C6CFF matches the opaque accent but not
// a translucent one.
bool sameColour(const QColor& a, QRgb b) {
    return a.rgba() == b;
}

} // namespace

// Treats looks as plain values: settings and a theme go in, a FrameLook comes out. No widget is
// shown here and painting gets its phase as an argument, so the results do not depend on time.
class FrameLookTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The values in a row must stand in the order of the columns above them. Glass has two rows
    // because its shadow depends on the brightness: none in the dark, one in the light.
    void chatLooks_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("colours");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("glow");
        QTest::addColumn<bool>("sweep");
        QTest::addColumn<bool>("shine");
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<double>("radius");
        QTest::newRow("card") << "card" << true << 1 << 1.0 << 0.0 << false << false << true << 20.0;
        QTest::newRow("outline") << "outline" << true << 1 << 1.3 << 0.0 << false << false << false << 18.0;
        QTest::newRow("pill") << "pill" << true << 1 << 1.0 << 0.0 << false << false << true << 32.0;
        QTest::newRow("gradient") << "gradient" << true << 2 << 1.8 << 0.0 << false << false << false << 20.0;
        QTest::newRow("neon") << "neon" << true << 1 << 1.5 << 0.8 << false << false << false << 18.0;
        QTest::newRow("aurora") << "aurora" << true << 4 << 2.0 << 0.3 << true << false << false << 22.0;
        QTest::newRow("glass dark") << "glass" << true << 3 << 1.2 << 0.0 << false << true << false << 22.0;
        QTest::newRow("glass light") << "glass" << false << 3 << 1.2 << 0.0 << false << true << true << 22.0;
        QTest::newRow("gold") << "gold" << true << 4 << 1.8 << 0.25 << false << true << false << 20.0;
        QTest::newRow("custom") << "custom" << true << 2 << 2.0 << 0.35 << true << false << false << 20.0;
    }
    void chatLooks() {
        QFETCH(QString, id);
        QFETCH(bool, dark);
        QFETCH(int, colours);
        QFETCH(double, width);
        QFETCH(double, glow);
        QFETCH(bool, sweep);
        QFETCH(bool, shine);
        QFETCH(bool, shadow);
        QFETCH(double, radius);
        freshState(true, false, true, dark ? Brightness::Dark : Brightness::Light);
        const std::optional<FrameLook> look = chatFrameLook(id);
        // A style without a look stops the test here, before the optional is dereferenced below.
        QVERIFY(look);
        QCOMPARE(look->colors.size(), colours);
        QCOMPARE(look->width, width);
        QCOMPARE(look->glow, glow);
        QCOMPARE(look->sweep, sweep);
        QCOMPARE(look->shine, shine);
        QCOMPARE(look->shadow, shadow);
        QCOMPARE(look->radius, radius);
        QVERIFY(look->fill);
        // With motion allowed, a look counts as animated when it sweeps or shines. A glow alone
        // does not make it so: neon has a glow of 0.8 and stays still.
        QCOMPARE(look->animated(), sweep || shine);
    }

    void chatLookColours() {
        freshState(true, false, true, Brightness::Dark);
        const QColor card = cardColor();
        // The card stroke is the main text colour at 7 % in the dark.
        QCOMPARE(chatFrameLook(QStringLiteral("card"))->colors.first().rgba(), 0x12F5F6F8u);
        // The stroke alpha checked above is 0.07 * 255 = 17.85, rounded to 18, which is 0x12.
        QCOMPARE(chatFrameLook(QStringLiteral("card"))->fill->rgba(), card.rgba());
        QCOMPARE(chatFrameLook(QStringLiteral("outline"))->colors.first().rgba(), 0x807C6CFFu);
        QCOMPARE(chatFrameLook(QStringLiteral("outline"))->fill->alpha(), 9);
        // The aurora ring closes on the accent and glows in it (no glow colour of its own).
        const FrameLook aurora = *chatFrameLook(QStringLiteral("aurora"));
        QVERIFY(sameColour(aurora.colors.first(), 0xFF7C6CFF));
        // The first and last colours are equal, so the ring has no visible seam where the sweep
        // meets itself.
        QVERIFY(sameColour(aurora.colors.last(), 0xFF7C6CFF));
        QVERIFY(sameColour(aurora.colors[1], 0xFF22D3EE));
        QVERIFY(!aurora.glowColor);
        // With glowColor empty, haloColor() still has to give a colour, here the accent that opens
        // and closes the ring.
        QVERIFY(sameColour(aurora.haloColor(), 0xFF7C6CFF));
        // Neon: the accent made fully saturated at lightness 0.66, glowing in the accent itself.
        const FrameLook neon = *chatFrameLook(QStringLiteral("neon"));
        const Hsl stroke = toHsl(neon.colors.first());
        // Lightness and saturation are compared with a margin because turning the colour into
        // channels and back rounds them.
        QVERIFY(qAbs(stroke.l - 0.66) < 0.01);
        QVERIFY(qAbs(stroke.s - 1.0) < 0.01);
        QVERIFY(sameColour(*neon.glowColor, 0xFF7C6CFF));
        // Gold keeps its own colours whatever the accent.
        QVERIFY(sameColour(chatFrameLook(QStringLiteral("gold"))->colors.first(), 0xFFFFE9A8));
        QVERIFY(sameColour(*chatFrameLook(QStringLiteral("gold"))->glowColor, 0xFFFFC53D));
        // Glass in the light: an opaque-looking white fill at 72 %.
        setBrightness(Brightness::Light);
        // 72 % of 255 is 183.6, which rounds to 184.
        QCOMPARE(chatFrameLook(QStringLiteral("glass"))->fill->alpha(), 184);
        QCOMPARE(chatFrameLook(QStringLiteral("card"))->colors.first().alpha(), 15);
    }

    void noneAndUnknownGiveNoLook() {
        freshState();
        QVERIFY(!chatFrameLook(QStringLiteral("none")));
        // An id that no style has is treated like "none" and gives no look, instead of falling
        // back to some default style.
        QVERIFY(!chatFrameLook(QStringLiteral("sparkles")));
        QVERIFY(!bubbleFrameLook(true, QStringLiteral("none")));
        // The two lists of styles are separate: "card" is a chat style, so it gives a bubble
        // nothing.
        QVERIFY(!bubbleFrameLook(false, QStringLiteral("card")));
        // The default follows the effective setting: premium-only styles fall back without premium.
        AppState& s = freshState(true, false, false);
        // Each call names one field and leaves the other alone. The gold chosen here outlives the
        // bubble call below, as the last check of this test shows.
        s.setFrames({.chat = QStringLiteral("gold")});
        s.setFrames({.bubble = QStringLiteral("thin")});
        QVERIFY(!chatFrameLook());
        // Without premium the gold choice yields no look, while the thin outline still works. The
        // stored choice itself is kept, so gold comes back as soon as premium is applied, with no
        // second setFrames().
        QCOMPARE(bubbleFrameLook(true)->width, 1.0);
        testsupport::applyPremium(true);
        QCOMPARE(chatFrameLook()->colors.first().rgba(), 0xFFFFE9A8u);
    }

    // The four rows are all the combinations of two flags. An animated record with two colours
    // sweeps, one with a single colour shines, and a still record does neither.
    void customRecords_data() {
        QTest::addColumn<bool>("two");
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("sweep");
        QTest::addColumn<bool>("shine");
        QTest::newRow("two colours turn") << true << true << true << false;
        QTest::newRow("one colour shines") << false << true << false << true;
        QTest::newRow("still, two") << true << false << false << false;
        QTest::newRow("still, one") << false << false << false << false;
    }
    void customRecords() {
        QFETCH(bool, two);
        QFETCH(bool, animated);
        QFETCH(bool, sweep);
        QFETCH(bool, shine);
        AppState& s = freshState();
        FrameCustom record;
        record.c1 = 0xFFFF0000;
        record.c2 = 0xFF00FF00;
        record.twoColors = two;
        record.animated = animated;
        record.width = 3;
        record.radius = 12;
        record.glow = 0.5;
        record.fill = 0.4;
        // Chat and bubble keep separate custom records. Both get the same one here, so a
        // difference between the two looks comes from the kind of frame and not from the data.
        s.setFrames({.chatCustom = record});
        s.setFrames({.bubbleCustom = record});
        const FrameLook chat = *chatFrameLook(QStringLiteral("custom"));
        QCOMPARE(chat.colors.size(), two ? 2 : 1);
        QCOMPARE(chat.sweep, sweep);
        QCOMPARE(chat.shine, shine);
        QCOMPARE(chat.width, 3.0);
        QCOMPARE(chat.radius, 12.0);
        QCOMPARE(chat.glow, 0.5);
        QVERIFY(sameColour(*chat.glowColor, 0xFFFF0000));
        QCOMPARE(chat.fill->rgb(), cardColor().rgb());
        // The record's fill of 0.4 becomes the alpha of the card colour: 0.4 * 255 = 102.
        QCOMPARE(chat.fill->alpha(), 102);
        // The bubble look ignores the record's radius and fill.
        const FrameLook bubble = *bubbleFrameLook(true, QStringLiteral("custom"));
        QCOMPARE(bubble.colors, chat.colors);
        QCOMPARE(bubble.sweep, sweep);
        QCOMPARE(bubble.shine, shine);
        // The record asks for a radius of 12, yet the bubble look stays at 20.
        QCOMPARE(bubble.radius, 20.0);
        QVERIFY(!bubble.fill);
        QVERIFY(!bubble.shadow);
        // A record handed in wins over the stored one.
        FrameCustom other = record;
        other.width = 0.5;
        // The stored record still has a width of 3, so 0.5 can come from the argument alone.
        QCOMPARE(chatFrameLook(QStringLiteral("custom"), other)->width, 0.5);
    }

    void bubbleLooks() {
        freshState(true, false, true, Brightness::Dark);
        const QStringList ids = {"thin", "accent", "gradient", "neon", "aurora", "gold", "custom"};
        for (const QString& id : ids) {
            for (bool mine : {true, false}) {
                const std::optional<FrameLook> look = bubbleFrameLook(mine, id);
                // The ids run in a loop and not as data rows, so the message has to name the style
                // that failed.
                QVERIFY2(look, qPrintable(id));
                QCOMPARE(look->radius, 20.0);
                QVERIFY(!look->fill);
                QVERIFY(!look->shadow);
            }
        }
        // Own bubbles take light colours that show on the accent.
        QCOMPARE(bubbleFrameLook(true, QStringLiteral("thin"))->colors.first().rgba(), 0x61FFFFFFu);
        // The alphas here are shares of 255: 0x61 is 97, about 38 % for the user's own bubble, and
        // 0x29 is 41, about 16 % for another's.
        QCOMPARE(bubbleFrameLook(false, QStringLiteral("thin"))->colors.first().rgba(), 0x29F5F6F8u);
        QCOMPARE(bubbleFrameLook(false, QStringLiteral("accent"))->colors.first().rgba(), 0xBF7C6CFFu);
        QVERIFY(qAbs(toHsl(bubbleFrameLook(true, QStringLiteral("accent"))->colors.first()).l - 0.8) < 0.01);
        QCOMPARE(bubbleFrameLook(true, QStringLiteral("gradient"))->colors.first().rgba(), 0xE6FFFFFFu);
        QVERIFY(qAbs(toHsl(bubbleFrameLook(true, QStringLiteral("neon"))->colors.first()).l - 0.82) < 0.01);
        // The same style is lighter on the user's own bubble: neon has a lightness of 0.82 there
        // and 0.66 on another's.
        QVERIFY(qAbs(toHsl(bubbleFrameLook(false, QStringLiteral("neon"))->colors.first()).l - 0.66) < 0.01);
        QCOMPARE(bubbleFrameLook(true, QStringLiteral("neon"))->glow, 0.85);
        QVERIFY(bubbleFrameLook(true, QStringLiteral("aurora"))->sweep);
        QVERIFY(bubbleFrameLook(true, QStringLiteral("gold"))->shine);
        setBrightness(Brightness::Light);
        QCOMPARE(bubbleFrameLook(false, QStringLiteral("thin"))->colors.first().rgba(), 0x1F14161Bu);
    }

    // Either setting is enough to stop motion: animations switched off, or energy saving on while
    // animations are allowed. The look is asked for anew after each change.
    void motionSettingsStillTheLooks() {
        AppState& s = freshState(false);
        QVERIFY(!chatFrameLook(QStringLiteral("aurora"))->animated());
        s.setChatSettings({.animations = true});
        s.setDeviceSettings({.energySaving = true});
        QVERIFY(!chatFrameLook(QStringLiteral("gold"))->animated());
        s.setDeviceSettings({.energySaving = false});
        QVERIFY(chatFrameLook(QStringLiteral("gold"))->animated());
        // Motion is allowed again at this point, but neon neither sweeps nor shines, so it has
        // nothing to move.
        QVERIFY(!chatFrameLook(QStringLiteral("neon"))->animated());
    }

    // The sweep turns clockwise with the phase; the shine band crosses from left to right.
    void movingPartsTravelTheRightWay() {
        freshState();
        // Paints the front of a frame alone on a transparent image, at a phase chosen by the
        // caller. The painter is ended before the return because the image must not be handed on
        // while a painter is still active on it.
        auto paintFront = [](const FrameLook& look, QSize size, double t) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            paintFrameFront(p, QRectF(image.rect()), Corners::all(0), look, t);
            p.end();
            return image;
        };
        // Colours are judged by ratio, not by exact value, since the gradient blends its
        // neighbours at the sampled points.
        auto reddish = [](QRgb c) { return qRed(c) > 2 * qBlue(c); };
        auto bluish = [](QRgb c) { return qBlue(c) > 2 * qRed(c); };
        FrameLook sweep;
        sweep.colors = {Qt::red, Qt::blue};
        sweep.width = 6;
        sweep.sweep = true;
        const QImage start = paintFront(sweep, QSize(120, 120), 0);
        // The stroke is 6 wide, so in a 120 by 120 image x = 117 and x = 2 lie inside its right
        // and left sides. At phase 0 the first colour stands at the right and the second opposite
        // it.
        QVERIFY(reddish(start.pixel(117, 60)));
        QVERIFY(bluish(start.pixel(2, 60)));
        // A quarter turn later the first colour stands at the bottom.
        const QImage quarter = paintFront(sweep, QSize(120, 120), 0.25);
        QVERIFY(reddish(quarter.pixel(60, 117)));
        QVERIFY(bluish(quarter.pixel(60, 2)));

        FrameLook shine;
        shine.colors = {QColor(40, 40, 40)};
        shine.width = 4;
        shine.shine = true;
        // Without the band the stroke keeps its own colour.
        QCOMPARE(QColor(paintFront(shine, QSize(300, 60), 0).pixel(150, 2)).rgb(), QColor(40, 40, 40).rgb());
        int previous = -1;
        // The expected centre of the band on a 300 wide frame is 54 at 0.3, 150 at 0.5 and 246 at
        // 0.7. At phase 0 the same formula gives -90, left of the frame, which is why the stroke
        // above shows its plain colour.
        for (double t : {0.3, 0.5, 0.7}) {
            const QImage image = paintFront(shine, QSize(300, 60), t);
            int brightest = 0, best = 0;
            // Row 2 lies inside the top stroke, which is 4 wide, and the scan leaves out 10 pixels
            // at each end to stay off the corners.
            for (int x = 10; x < 290; ++x) {
                const int level = qRed(image.pixel(x, 2));
                if (level > best) best = level, brightest = x;
            }
            const double centre = 150 + (3.2 * t - 1.6) * 150;
            QVERIFY2(qAbs(brightest - centre) < 25,
                     qPrintable(QStringLiteral("%1 at %2").arg(brightest).arg(t)));
            // Guards against a missing band: on a flat stroke of level 40 the scan would stop at x
            // = 10 with a best of 40 and still name a brightest pixel.
            QVERIFY(best > 150);
            QVERIFY(brightest > previous);
            previous = brightest;
        }
    }

    void zeroWidthPaintsOnlyShadowGlowAndFill() {
        freshState();
        FrameLook look = *chatFrameLook(QStringLiteral("gold"));
        // Gold has a shine, so an empty front also proves that the moving band is not painted
        // without a stroke to carry it.
        look.width = 0;
        // Gold has no shadow of its own in the dark, so one is switched on to have all three back
        // layers painted.
        look.shadow = true;
        QImage front(200, 100, QImage::Format_ARGB32_Premultiplied);
        front.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // comparison reads it.
            QPainter p(&front);
            paintFrameFront(p, QRectF(20, 20, 160, 60), Corners::all(20), look, kStillFramePhase);
        }
        QCOMPARE(front, [] {
            QImage empty(200, 100, QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            return empty;
        }());
        QImage behind(200, 100, QImage::Format_ARGB32_Premultiplied);
        behind.fill(Qt::transparent);
        {
            QPainter p(&behind);
            // The layers go from back to front. The fill is painted last and so shows at the
            // centre of the box, over the shadow and the glow.
            paintFrameShadow(p, QRectF(20, 20, 160, 60), Corners::all(20), look);
            paintFrameGlow(p, QRectF(20, 20, 160, 60), Corners::all(20), look, 1);
            paintFrameFill(p, QRectF(20, 20, 160, 60), Corners::all(20), look);
        }
        // The glow breathes between 0.7 and 1 only while the look moves.
        QCOMPARE(glowPulse(0.75, true), 0.7);
        // The pulse peaks a quarter of the way through the cycle and is weakest at three quarters.
        // Without motion it stays at full strength whatever the phase.
        QCOMPARE(glowPulse(0.25, true), 1.0);
        QCOMPARE(glowPulse(0.75, false), 1.0);
        // The fill covers the box; the glow and the shadow reach past it.
        QCOMPARE(QColor(behind.pixel(100, 50)).rgb(), cardColor().rgb());
        // The box spans 20 to 80 from top to bottom, so rows 12 and 88 lie 8 pixels outside it,
        // where the fill does not reach.
        QVERIFY(qAlpha(behind.pixel(100, 12)) > 0);
        QVERIFY(qAlpha(behind.pixel(100, 88)) > 0);
    }
};

// Uses real windows, because a box follows the clock while it is visible and its look may move.
// count() is the number of followers; the clock runs while there is at least one, and rests when
// the window is minimised.
class FrameClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, once its locals are gone, and after a failed
    // one too. A follower left behind is reported here instead of upsetting the counts of the next
    // test.
    void cleanup() { QCOMPARE(FrameClock::instance().count(), 0); }

    void runsWhileAnimatedFramesShow() {
        freshState();
        FrameClock& clock = FrameClock::instance();
        QVERIFY(!clock.isRunning());
        Host host;
        FramedBox* first = host.add(chatFrameLook(QStringLiteral("aurora")));
        FramedBox* second = host.add(chatFrameLook(QStringLiteral("gold")));
        host.add(chatFrameLook(QStringLiteral("card")));
        // Not on screen yet: nothing follows the clock.
        QCOMPARE(clock.count(), 0);
        host.widget.show();
        QVERIFY(testsupport::waitExposed(&host.widget));
        // Three boxes are on screen but two follow the clock: aurora sweeps and gold shines, while
        // card has no moving part.
        QCOMPARE(clock.count(), 2);
        QVERIFY(clock.isRunning());
        QVERIFY(first->isAttached());
        const double before = clock.phase();
        // The phase moves when the event loop handles the clock's ticks, so the check polls while
        // events are processed instead of comparing at once.
        QTRY_VERIFY(clock.phase() != before);

        delete first;
        QCOMPARE(clock.count(), 1);
        QVERIFY(clock.isRunning());
        delete second;
        QCOMPARE(clock.count(), 0);
        QVERIFY(!clock.isRunning());
        // The ticker is gone together with the last follower, not merely paused.
        QVERIFY(!clock.hasTicker());
        // An extra detach never takes the count below zero, and the next attach starts from phase 0.
        clock.detach();
        QCOMPARE(clock.count(), 0);
        // Attaches by hand, without a box, so the test has to pair it with the detach() below or
        // cleanup() would find a follower.
        clock.attach();
        QCOMPARE(clock.phase(), 0.0);
        QVERIFY(clock.isRunning());
        clock.detach();
        QVERIFY(!clock.hasTicker());
    }

    void coveredFramesLetGo() {
        freshState();
        Host host;
        FramedBox* box = host.add(chatFrameLook(QStringLiteral("aurora")));
        host.widget.show();
        QVERIFY(testsupport::waitExposed(&host.widget));
        QVERIFY(box->isAttached());
        // A page covered by another one is hidden: its frames stop following the clock.
        host.widget.hide();
        // Checked without waiting: the box lets go of the clock within the hide() call itself.
        QVERIFY(!box->isAttached());
        QVERIFY(!FrameClock::instance().isRunning());
        host.widget.show();
        QVERIFY(box->isAttached());
        // Hiding the box alone, with its window still shown, releases the clock just as hiding the
        // window does.
        box->hide();
        QVERIFY(!FrameClock::instance().isRunning());
    }

    // The second row leaves animations on, so energy saving has to stop the motion by itself.
    void motionOffStandsStill_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::newRow("animations off") << false << false;
        QTest::newRow("energy saving") << true << true;
    }
    void motionOffStandsStill() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        AppState& s = freshState();
        Host host;
        FramedBox* aurora = host.add(chatFrameLook(QStringLiteral("aurora")));
        FramedBox* gold = host.add(chatFrameLook(QStringLiteral("gold")));
        host.widget.show();
        QVERIFY(testsupport::waitExposed(&host.widget));
        QVERIFY(FrameClock::instance().isRunning());
        // While moving, two pictures some time apart differ.
        const QImage moving = host.widget.grab().toImage();
        // A single second grab could come before the next tick and look the same, so the page is
        // grabbed again until a pixel differs.
        QVERIFY(testsupport::waitUntil(
            [&] { return differingPixels(moving, host.widget.grab().toImage()) > 0; }));

        s.setChatSettings({.animations = animations});
        s.setDeviceSettings({.energySaving = energySaving});
        QVERIFY(!FrameClock::instance().hasTicker());
        QVERIFY(!aurora->isAttached());
        QVERIFY(!gold->isAttached());
        // A box that follows no clock reports the fixed still phase, whatever phase the clock had
        // reached when it let go.
        QCOMPARE(aurora->phase(), kStillFramePhase);
        // A moving look shown while motion is off never starts one, and no timer of the page runs.
        FramedBox* late = host.add(chatFrameLook(QStringLiteral("aurora")));
        // A widget added to the layout of a visible parent is shown through a queued call, so the
        // check waits for it.
        QTRY_VERIFY(late->isVisible());
        QVERIFY(!late->isAttached());
        QVERIFY(!FrameClock::instance().hasTicker());
        for (const QTimer* timer : host.widget.findChildren<QTimer*>())
            QVERIFY(!timer->isActive());
        const QImage still = host.widget.grab().toImage();
        // Even a tick of the shared clock moves nothing: no frame follows it.
        Q_EMIT FrameClock::instance().ticked();
        // Lets the event loop run after the tick, so that a repaint it might have caused would be
        // in the next grab.
        testsupport::settle();
        QCOMPARE(differingPixels(still, host.widget.grab().toImage()), 0);

        // The still picture is the look at phase 0.12 with its glow at full strength.
        QImage expected(aurora->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            paintFrameFront(p, QRectF(aurora->rect()), aurora->corners(), *aurora->look(), kStillFramePhase);
        }
        QImage front(aurora->size(), QImage::Format_ARGB32_Premultiplied);
        front.fill(Qt::transparent);
        // The last widget below the box is the layer that paints its front. It is rendered without
        // the window background, so untouched pixels stay transparent as they are in the expected
        // picture.
        aurora->findChildren<QWidget*>().last()->render(&front, QPoint(), QRegion(),
                                                        QWidget::RenderFlags(QWidget::DrawChildren));
        QCOMPARE(differingPixels(front, expected), 0);

        // Motion back on: the frames follow the clock again.
        s.setChatSettings({.animations = true});
        s.setDeviceSettings({.energySaving = false});
        QVERIFY(aurora->isAttached());
        // Counts aurora, gold and the late box. The late look was made while motion was off, yet
        // its box attaches now, so a box goes by the current settings and not by those its look
        // was made under.
        QCOMPARE(FrameClock::instance().count(), 3);
    }

    // Nothing is on screen while the window is down in the task bar: the frame clock and the tickers of
    // rings and live gradients hold still, and go on when the window comes back.
    void minimisedWindowHoldsTheTickers() {
        freshState();
        Host host;
        host.add(chatFrameLook(QStringLiteral("aurora")));
        auto* avatar = new QWidget;
        avatar->setFixedSize(48, 48);
        auto* ring = new AvatarRing(avatar, QStringLiteral("rainbow"), 3);
        host.layout->addWidget(ring);
        auto* live = new LiveGradient({Qt::black, Qt::blue, Qt::black}, 1000);
        live->setFixedSize(60, 60);
        host.layout->addWidget(live);
        host.widget.show();
        QVERIFY(testsupport::waitExposed(&host.widget));
        FrameClock& clock = FrameClock::instance();
        QVERIFY(clock.isRunning());
        QVERIFY(live->isTicking());
        // Waits for a first movement, so that the turn compared later is a real position and not
        // the starting value.
        QTRY_VERIFY(ring->turn() > 0);

        host.widget.showMinimized();
        // The window system reports the minimised state through events, so the stop is waited for
        // and not expected at once.
        QTRY_VERIFY(!clock.isRunning());
        QTRY_VERIFY(!live->isTicking());
        // The frame stays attached and the ring keeps its turn; only the timers rest.
        QCOMPARE(clock.count(), 1);
        QVERIFY(ring->isAnimating());
        // Taken after both tickers have stopped, so these are resting positions that must still
        // hold after the events below.
        const double phase = clock.phase(), turn = ring->turn();
        // No timer is left to move them: what the events already posted do keeps them where they are.
        QVERIFY(noTimerRuns(&host.widget));
        testsupport::settle();
        QVERIFY(!clock.isRunning());
        QCOMPARE(clock.phase(), phase);
        QCOMPARE(ring->turn(), turn);

        host.widget.showNormal();
        QTRY_VERIFY(clock.isRunning());
        QVERIFY(live->isTicking());
        // The ring and the clock have to leave the very positions they rested at, which shows that
        // their timers run again.
        QTRY_VERIFY(ring->turn() != turn);
        QTRY_VERIFY(clock.phase() != phase);
    }

    void lookSourceFollowsTheSettings() {
        AppState& s = freshState();
        // The tile gets its look from the settings and not as an argument, so the style is set to
        // "none" before the box is built.
        s.setFrames({.chat = QStringLiteral("none")});
        auto* tile =
            FramedBox::forChatTile(new TileContent(QStringLiteral("Вера"), QStringLiteral("Привет")));
        Host host;
        host.layout->addWidget(tile);
        host.widget.show();
        QVERIFY(testsupport::waitExposed(&host.widget));
        QVERIFY(!tile->look());
        // Without a look the child carries no mask and keeps its square corners.
        QVERIFY(tile->child()->mask().isEmpty());
        s.setFrames({.chat = QStringLiteral("aurora")});
        QVERIFY(tile->look());
        QCOMPARE(tile->corners(), Corners::all(22));
        QVERIFY(tile->isAttached());
        // The child is cut to the rounded box.
        QVERIFY(!tile->child()->mask().contains(QPoint(0, 0)));
        // The mask drops the corner pixel but keeps the middle, so the child is trimmed and not
        // hidden.
        QVERIFY(tile->child()->mask().contains(QPoint(tile->width() / 2, tile->height() / 2)));
        s.setFrames({.chat = QStringLiteral("none")});
        QVERIFY(!tile->look());
        QVERIFY(!tile->isAttached());
    }

    void haloFollowsItsFrame() {
        freshState();
        Host host;
        FramedBox* box = host.add(chatFrameLook(QStringLiteral("neon")));
        host.widget.show();
        QVERIFY(testsupport::waitExposed(&host.widget));
        // The halo is found under the host and placed in the same coordinates as the box, because
        // it has to paint beyond the edges of the box.
        Halo* halo = host.widget.findChild<Halo*>();
        QVERIFY(halo);
        QVERIFY(halo->isVisible());
        const int bleed = halo->bleed();
        QVERIFY(bleed > 0);
        // The halo grows by the bleed on all four sides: with a bleed of 10, a box of 260 by 64 at
        // (30, 30) would have a halo of 280 by 84 at (20, 20).
        QCOMPARE(halo->geometry(), box->geometry().adjusted(-bleed, -bleed, bleed, bleed));
        box->hide();
        QVERIFY(!halo->isVisible());
        box->show();
        QVERIFY(halo->isVisible());
        // A look without shadow or glow needs no halo.
        box->setLook(chatFrameLook(QStringLiteral("outline")));
        // The halo is no longer among the host's children once setLook() returns; it is not just
        // hidden as it was with the box.
        QVERIFY(!host.widget.findChild<Halo*>());
    }
};

// Builds the sheets with motion off, so that the frames stand at their still phase and the saved
// pictures do not depend on when they are taken.
class FramesGalleryTest : public QObject {
    Q_OBJECT
private:
    // Reads the current theme, so freshState() has to come first. The caller takes ownership of
    // the widget.
    static QWidget* page() {
        auto* page = new QWidget;
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, Theme::current().background);
        page->setPalette(pal);
        page->setAutoFillBackground(true);
        return page;
    }

    // Every style of the appearance list in one tile each, and a one-colour custom frame.
    static std::unique_ptr<QWidget> chatLooks(Brightness brightness) {
        AppState& s = freshState(false, false, true, brightness);
        // Starts from the state's own custom record and changes some fields in this copy; the
        // stored record stays as it was and is used for the plain "custom" tile.
        FrameCustom one = s.chatFrameCustom();
        one.twoColors = false;
        one.c1 = 0xFFF59E0B;
        one.glow = 0.6;
        one.radius = 14;
        one.fill = 0.6;
        QList<std::pair<QString, std::optional<FrameCustom>>> ids;
        for (const Opt& option : chatFrameOptions)
            ids.append({option.id, std::nullopt});
        // A second entry with the id "custom", so the sheet holds one box more than there are
        // styles and two boxes share that object name.
        ids.append({QStringLiteral("custom"), one});
        std::unique_ptr<QWidget> sheet(page());
        auto* grid = new QGridLayout(sheet.get());
        grid->setContentsMargins(28, 28, 28, 28);
        grid->setHorizontalSpacing(36);
        grid->setVerticalSpacing(22);
        int i = 0;
        for (const auto& [id, custom] : ids) {
            const std::optional<FrameLook> look = chatFrameLook(id, custom);
            auto* tile = new TileContent(custom ? QStringLiteral("custom · one") : id,
                                         QStringLiteral("Как тебе новая рамка?"));
            tile->setFixedWidth(320);
            auto* box = new FramedBox(look, Corners::all(look ? look->radius : 0), tile, true);
            // The object name ties a box to its style, and checkSheet() finds the boxes of a style
            // by it.
            box->setObjectName(id);
            // Two tiles to a row: index 5 goes to row 2, column 1.
            grid->addWidget(box, i / 2, i % 2);
            ++i;
        }
        // The sheet is never shown, so nothing else gives it a size that fits its layout.
        sheet->resize(sheet->sizeHint());
        return sheet;
    }

    // Every bubble outline of the appearance list around another's bubble and the user's own.
    static std::unique_ptr<QWidget> bubbleLooks(Brightness brightness) {
        freshState(false, false, true, brightness);
        std::unique_ptr<QWidget> sheet(page());
        auto* grid = new QGridLayout(sheet.get());
        grid->setContentsMargins(28, 28, 28, 28);
        grid->setHorizontalSpacing(40);
        grid->setVerticalSpacing(22);
        // Read after freshState(), so the radius belongs to the fresh state and not to what an
        // earlier test left.
        const double r = bubbleRadiusEff();
        int row = 0;
        for (const Opt& option : bubbleFrameOptions) {
            for (bool mine : {false, true}) {
                // The small radius of 6 sits in a different corner for the user's own bubble and
                // for another's. Bubble and frame get the same corners, so the outline follows the
                // edge that the bubble paints.
                const Corners corners = mine ? Corners{r, r, 6, r} : Corners{r, r, r, 6};
                auto* bubble = new BubbleContent(
                    mine, mine ? option.id : QStringLiteral("Привет! Это %1").arg(option.id), corners);
                // Clipping is off because the bubble paints its own rounded shape and needs no
                // mask, unlike the chat tiles.
                auto* box = new FramedBox(bubbleFrameLook(mine, option.id), corners, bubble, false);
                box->setObjectName(option.id);
                grid->addWidget(box, row, mine ? 1 : 0, mine ? Qt::AlignRight : Qt::AlignLeft);
            }
            ++row;
        }
        sheet->resize(sheet->sizeHint());
        return sheet;
    }

    // Every box of the sheet lies whole inside it, clear of the others, and has a look unless it is "none".
    static void checkSheet(QWidget* sheet, const OptList& options, qsizetype boxCount) {
        // The boxes are direct children of the sheet, so their geometries share one coordinate
        // system and can be compared. The layout must have been activated before. A failed check
        // leaves just this helper: the test is marked as failed, but its caller goes on and still
        // saves the picture.
        const QList<FramedBox*> boxes = sheet->findChildren<FramedBox*>();
        QCOMPARE(boxes.size(), boxCount);
        for (const Opt& option : options) {
            const QList<FramedBox*> shown = sheet->findChildren<FramedBox*>(option.id);
            QVERIFY2(!shown.isEmpty(), qPrintable(option.id));
            for (const FramedBox* box : shown)
                QVERIFY2(box->look().has_value() == (option.id != QLatin1String("none")),
                         qPrintable(option.id));
        }
        for (const FramedBox* box : boxes) {
            QVERIFY(sheet->rect().contains(box->geometry()));
            for (const FramedBox* other : boxes)
                QVERIFY(box == other || !box->geometry().intersects(other->geometry()));
        }
    }

private Q_SLOTS:
    void chatFrames() {
        for (Brightness b : {Brightness::Dark, Brightness::Light}) {
            const std::unique_ptr<QWidget> sheet = chatLooks(b);
            // The sheet stays off screen, so the layout is run by hand to give the boxes their
            // places before they are checked.
            sheet->layout()->activate();
            checkSheet(sheet.get(), chatFrameOptions, chatFrameOptions.size() + 1);
            savePicture(sheet->grab(), b == Brightness::Dark ? QStringLiteral("frames_chat_dark")
                                                             : QStringLiteral("frames_chat_light"));
        }
    }

    void bubbleFrames() {
        for (Brightness b : {Brightness::Dark, Brightness::Light}) {
            const std::unique_ptr<QWidget> sheet = bubbleLooks(b);
            sheet->layout()->activate();
            // Each style appears twice, around another's bubble and around the user's own.
            checkSheet(sheet.get(), bubbleFrameOptions, bubbleFrameOptions.size() * 2);
            savePicture(sheet->grab(), b == Brightness::Dark ? QStringLiteral("frames_bubble_dark")
                                                             : QStringLiteral("frames_bubble_light"));
        }
    }
};

// These classes use Q_OBJECT inside a source file, so the moc output is included here, after their
// full definitions, which it needs.
QUORVANE_TEST(FrameLookTest)
QUORVANE_TEST(FrameClockTest)
QUORVANE_TEST(FramesGalleryTest)
#include "frames_test.moc"
