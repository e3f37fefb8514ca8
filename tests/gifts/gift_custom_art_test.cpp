/*
 * Checks how a gift's JSON record becomes a look, how that look is painted at a given phase of its
 * loop, and when the widget showing it moves. The painting tests build a record with gift(), turn
 * it into a scene with sceneOf(), draw it into a transparent image with frame() or layer(), and
 * measure the pixels. The widget tests hand the record to GiftCustomArt itself and read its phase,
 * frame count and shadow. App settings, the theme, the glyph stores and the animation clock are
 * shared by the whole process, so tests that depend on settings or theme call freshLook() before
 * building a scene or widget.
 */
#include "core/app_state.h"
#include "gifts/gift_backdrop.h"
#include "gifts/gift_custom_art.h"
#include "gifts/gift_image.h"
#include "gifts/gift_particles.h"
#include "gifts/gift_style.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/aside_frames.h"
#include "ui/theme.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QJsonArray>
#include <QPainter>
#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Passed to resolve() explicitly, so expected colours do not depend on the accent held by
// AppState. The "common: accent" row of colours_data expects exactly this value back.
const QColor kAccent = QColor::fromRgba(0xFF6366F1);

// Stores are reset before AppState, and the settings go in after both resets, as an earlier
// setting would belong to the state being replaced. The theme comes last because it is built from
// the new state's accent. The returned reference lets a test change settings later, as
// resumesFromTheStillPhase does.
AppState& freshLook(bool animations = true, bool energySaving = false,
                    Brightness brightness = Brightness::Dark) {
    testsupport::resetStores();
    AppState& s = AppState::resetForTests();
    // Only the named member is given here and in the next call. The remaining members take the
    // defaults of their struct, so nothing carries over from an earlier test.
    s.setChatSettings({.animations = animations});
    s.setDeviceSettings({.energySaving = energySaving});
    Theme::setCurrent(buildTheme(s.accent(), brightness));
    return s;
}

// Builds a record whose id is "dragon" unless the keys say otherwise, since inserting an existing
// key replaces its value. Keys go through QLatin1String and must be plain Latin-1; values may be
// any JSON type, which lets tests pass a number where text is expected.
QJsonObject gift(std::initializer_list<std::pair<const char*, QJsonValue>> keys) {
    QJsonObject out{{QStringLiteral("id"), QStringLiteral("dragon")}};
    for (const auto& [key, value] : keys)
        out.insert(QLatin1String(key), value);
    return out;
}

GiftCustomScene sceneOf(const QJsonObject& record, bool dark = true) {
    return GiftCustomScene::resolve(record, kAccent, dark, Qt::white);
}

// Makes a square image for a logical size, rounding the pixel edge up so that a fractional product
// loses no part of the last row or column. A size of 140 at ratio 2 gives 280 by 280 pixels.
QImage blank(double size, double dpr) {
    const int edge = int(std::ceil(size * dpr));
    QImage image(edge, edge, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, a painter on this image works in logical units, so the same paint call
    // for 140 fills 140 pixels at ratio 1 and 280 at ratio 2.
    image.setDevicePixelRatio(dpr);
    // A QImage made from a size and format starts with undefined memory. Without this fill, the
    // exact comparisons and the counts of painted pixels would depend on leftovers.
    image.fill(Qt::transparent);
    return image;
}

// Paints the whole scene at phase t, where 0 is the start of the loop and 1 its end. The picture
// is optional, and the backdrop tests leave it out.
QImage frame(const GiftCustomScene& scene, double t, double dpr = 1, double size = 140,
             const GiftPicture* picture = nullptr) {
    QImage image = blank(size, dpr);
    QPainter p(&image);
    GiftCustomArt::paintFrame(p, scene, size, t, picture);
    return image;
}

// Paints one particle pass on its own, with no backdrop or gift, so the pixels found can only come
// from the particles. Whether it is the back or the front pass is set in the particles object.
QImage layer(const GiftParticles& particles, double dpr = 1, double size = 140) {
    QImage image = blank(size, dpr);
    QPainter p(&image);
    particles.paint(p, size);
    return image;
}

// The largest difference of one channel between two pictures of the same size.
int maxDifference(const QImage& a, const QImage& b) {
    // Walks the bounds of the first image and reads the second at the same positions, so the
    // second must be at least as large. Rows are read as 32-bit pixels, which fits the format
    // blank() makes. Pixels of (10, 20, 30) and (14, 20, 25) with equal alpha give 5, the largest
    // single gap and not the sum.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst =
                std::max({worst, std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                          std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
        }
    }
    return worst;
}

// Counts pixels with any alpha above zero, so even the faintest antialiased edge counts as
// painted. A result of 0 therefore means that nothing visible was drawn.
int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(line[x]) > 0;
    }
    return count;
}

// The colour of the most opaque pixel, unpremultiplied.
QColor strongest(const QImage& image) {
    // Starting from zero alpha, the strict comparison below keeps the first of equally opaque
    // pixels, and an empty image gives transparent black. The most opaque pixel is used because
    // premultiplied colour loses precision as alpha falls: at alpha 10 a channel has only 11
    // possible values, too coarse to compare with an ink.
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > qAlpha(best)) best = line[x];
    }
    return QColor::fromRgba(qUnpremultiply(best));
}

// A frame just before the loop ends may differ from the first only by a hair of motion.
constexpr double kJustBefore = 1.0 - 1e-6;
// The limit for one channel out of 255, used with maxDifference(). Some difference has to be
// allowed because the phase just before the end is not exactly the starting phase.
constexpr int kSeamTolerance = 12;

} // namespace

// The seeded numbers every particle is placed by, against values worked out by hand in wrapping 64-bit
// arithmetic, overflowing seeds included.
class GiftRndTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The streamed values must match the columns in order and type, which is why the small numbers
    // are wrapped in qint64. The largest and smallest 64-bit seeds are there to make the
    // arithmetic wrap.
    void values_data() {
        QTest::addColumn<qint64>("seed");
        QTest::addColumn<qint64>("i");
        QTest::addColumn<qint64>("k");
        QTest::addColumn<double>("expected");
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        const qint64 dragon = 8143796350680117598LL;
        QTest::newRow("0 0 1") << qint64(0) << qint64(0) << qint64(1) << 0.6740177675496202;
        QTest::newRow("0 25 9") << qint64(0) << qint64(25) << qint64(9) << 0.4736870809606958;
        QTest::newRow("1 3 2") << qint64(1) << qint64(3) << qint64(2) << 0.9841983308910328;
        QTest::newRow("1 7 4") << qint64(1) << qint64(7) << qint64(4) << 0.06540507468015401;
        QTest::newRow("max 0 1") << max << qint64(0) << qint64(1) << 0.05584282015817286;
        QTest::newRow("max 25 9") << max << qint64(25) << qint64(9) << 0.9644902327352901;
        QTest::newRow("min 3 2") << min << qint64(3) << qint64(2) << 0.23746044859054377;
        QTest::newRow("min 7 4") << min << qint64(7) << qint64(4) << 0.9017679036717358;
        QTest::newRow("dragon 0 1") << dragon << qint64(0) << qint64(1) << 0.994802415061141;
        QTest::newRow("dragon 3 2") << dragon << qint64(3) << qint64(2) << 0.9698478561549101;
        QTest::newRow("dragon 25 9") << dragon << qint64(25) << qint64(9) << 0.37085189645599703;
        QTest::newRow("-1 7 4") << qint64(-1) << qint64(7) << qint64(4) << 0.13527203412485325;
    }
    void values() {
        QFETCH(qint64, seed);
        QFETCH(qint64, i);
        QFETCH(qint64, k);
        QFETCH(double, expected);
        // QCOMPARE on doubles allows a relative difference of about one part in 10^12, so the last
        // printed digit of an expected value need not match bit for bit. A different mixing step
        // would still miss by far more.
        QCOMPARE(giftRnd(seed, i, k), expected);
    }

    // The first value is the seed that the "dragon" rows above use, and "dragon" is also the id
    // gift() writes. Changing the hash would move the particles of existing gifts, because their
    // places are drawn from this seed.
    void seedOfId() {
        QCOMPARE(giftSeed(QStringLiteral("dragon")), qint64(8143796350680117598LL));
        QCOMPARE(giftSeed(QString()), qint64(-3750763034362895579LL));
    }
};

// Painting is a pure function of its inputs: two renders match, and the loop joins without a seam.
class GiftCustomPaintTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each data row, not just once per test, so no row sees settings left
    // by the one before.
    void init() { freshLook(); }

    // Each of the 14 kinds runs at ratios 1 and 2, which makes 28 rows with names such as
    // "soft@2". "lava" stands for a kind with no drawing of its own: the last check of
    // backgrounds() expects it to be filled with the scene's first colour.
    void backgrounds_data() {
        QTest::addColumn<QString>("bg");
        QTest::addColumn<double>("dpr");
        const char* kinds[] = {"soft", "glow", "gradient", "aurora", "rays",   "starry", "gold",
                               "neon", "holo", "pattern",  "velvet", "sunset", "none",   "lava"};
        for (const char* kind : kinds)
            for (const double dpr : {1.0, 2.0})
                QTest::addRow("%s@%g", kind, dpr) << QString::fromLatin1(kind) << dpr;
    }
    void backgrounds() {
        QFETCH(QString, bg);
        QFETCH(double, dpr);
        // The effect and the gift are switched off, so the backdrop alone decides the pixels. Two
        // colours are given to keep the scene independent of rarity and accent.
        const GiftCustomScene scene = sceneOf(gift({{"bg", bg},
                                                    {"fx", QStringLiteral("none")},
                                                    {"object", false},
                                                    {"colors", QJsonArray{"#E0457B", "#3B1F6B"}}}));
        const QImage first = frame(scene, 0.37, dpr);
        QCOMPARE(frame(scene, 0.37, dpr), first);
        // Equality at exactly 1 is not enough by itself, because a phase that is wrapped to its
        // fraction turns 1 into 0 and matches trivially. The check just before 1 catches motion
        // that has not come back round by then.
        QCOMPARE(frame(scene, 1.0, dpr), frame(scene, 0.0, dpr));
        QVERIFY2(maxDifference(frame(scene, kJustBefore, dpr), frame(scene, 0.0, dpr)) <= kSeamTolerance,
                 "the loop jumps where it starts over");
        if (bg == QLatin1String("none")) {
            // No backdrop, no clip, no frame: nothing at all.
            QCOMPARE(paintedPixels(first), 0);
            return;
        }
        // The rounded clip leaves the corners empty and fills the middle.
        QCOMPARE(qAlpha(first.pixel(0, 0)), 0);
        // Every backdrop but the translucent "soft" one is opaque, all but its rounded corners: what lies
        // under the square shows only there.
        const int middle = qAlpha(first.pixel(first.width() / 2, first.height() / 2));
        QCOMPARE(giftBackdropOpaque(bg), bg != QLatin1String("soft"));
        if (bg == QLatin1String("soft"))
            QVERIFY(middle > 0 && middle < 255);
        else
            QCOMPARE(middle, 255);
        // Side of the corner squares left out of the opacity check, in pixels. For 140 the product
        // is 39.2, rounded up to 40 with one more for the soft edge, so 41 at ratio 1 and 82 at
        // ratio 2.
        const int corner = int((std::ceil(0.28 * 140) + 1) * dpr);
        // The opacity test sits in the loop condition, so the translucent "soft" skips the scan
        // altogether. For the others the scan covers a cross: a pixel is exempt only when it is
        // near both a side edge and the top or bottom edge. The middle of each edge must therefore
        // be fully opaque.
        for (int y = 0; giftBackdropOpaque(bg) && y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x) {
                const bool inCorner = (x < corner || x >= first.width() - corner) &&
                                      (y < corner || y >= first.height() - corner);
                if (!inCorner && qAlpha(first.pixel(x, y)) != 255)
                    QFAIL(qPrintable(QStringLiteral("see-through at %1,%2").arg(x).arg(y)));
            }
        if (bg == QLatin1String("lava"))
            QCOMPARE(first.pixelColor(first.width() / 2, first.height() / 2), scene.a);
    }

    void effects_data() {
        QTest::addColumn<QString>("fx");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("front");
        QTest::addColumn<double>("dpr");
        // The two flags say in which pass a kind draws: behind the gift, in front of it, or both,
        // as for "orbit". "fog" expects neither, which pins down that a kind without a drawing
        // paints nothing instead of falling back to another effect.
        const struct {
            const char* kind;
            bool back, front;
        } kinds[] = {{"sparkles", false, true}, {"stars", true, false},    {"bubbles", true, false},
                     {"snow", false, true},     {"embers", true, false},   {"fireflies", true, false},
                     {"hearts", true, false},   {"confetti", false, true}, {"orbit", true, true},
                     {"shine", false, true},    {"float", true, false},    {"fog", false, false}};
        for (const auto& kind : kinds)
            for (const double dpr : {1.0, 2.0})
                QTest::addRow("%s@%g", kind.kind, dpr)
                    << QString::fromLatin1(kind.kind) << kind.back << kind.front << dpr;
    }
    void effects() {
        QFETCH(QString, fx);
        QFETCH(bool, back);
        QFETCH(bool, front);
        QFETCH(double, dpr);
        // Both passes are checked in each row, so an effect that draws in the wrong pass fails as
        // surely as one that does not draw. For a pass that should be empty, the loop checks below
        // compare empty layers.
        for (const bool inFront : {false, true}) {
            GiftParticles particles{
                fx,        0.37, QColor(0xE0457B), giftSeed(QStringLiteral("dragon")), inFront,
                QString(), true, Qt::white};
            const QImage first = layer(particles, dpr);
            QCOMPARE(paintedPixels(first) > 0, inFront ? front : back);
            QCOMPARE(layer(particles, dpr), first);
            particles.t = 0;
            // The picture at phase 0 is kept as the reference for both ends of the loop. The
            // object is reused with only t changed, so any difference must come from the phase.
            const QImage start = layer(particles, dpr);
            particles.t = 1;
            QCOMPARE(layer(particles, dpr), start);
            particles.t = kJustBefore;
            QVERIFY2(maxDifference(layer(particles, dpr), start) <= kSeamTolerance, "the loop jumps");
        }
    }

    void motions_data() {
        QTest::addColumn<QString>("anim");
        for (const char* kind : {"float", "bounce", "pulse", "swing", "wobble", "spin", "none"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    void motions() {
        QFETCH(QString, anim);
        GiftPicture picture;
        // The same source as in objectFalseLeavesOutTheGift, which shows that it paints pixels by
        // itself. The frames here therefore really contain a gift to move.
        picture.setSource(QStringLiteral("no_such_gift"), QStringLiteral("🐉"), 112, std::nullopt, 1);
        const GiftCustomScene scene = sceneOf(gift({{"anim", anim}, {"bg", QStringLiteral("soft")}}));
        for (const double t : {0.15, 0.4, 0.8}) {
            const QImage first = frame(scene, t, 1, 140, &picture);
            QCOMPARE(frame(scene, t, 1, 140, &picture), first);
        }
        QCOMPARE(frame(scene, 1.0, 1, 140, &picture), frame(scene, 0.0, 1, 140, &picture));
        // Moving motions move the picture; "none" stands still.
        const bool moved = frame(scene, 0.15, 1, 140, &picture) != frame(scene, 0.4, 1, 140, &picture);
        // Poses are compared apart from the frames because the record names no effect and so gets
        // the default one, whose particles are in the frames as well. Turn, scale, lift and
        // squeeze isolate the gift's own motion: at least one must differ between 0.15 and 0.4,
        // and for "none" all four must be equal.
        GiftMotion a = GiftMotion::at(anim, 0.15), b = GiftMotion::at(anim, 0.4);
        const bool poseChanged =
            a.turn != b.turn || a.scale != b.scale || a.lift != b.lift || a.squeeze != b.squeeze;
        QCOMPARE(poseChanged, anim != QLatin1String("none"));
        QVERIFY(moved || anim == QLatin1String("none"));
    }
};

// What the record decides: style, colours, frame, object, and the bounded glyph stores.
class GiftCustomSceneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { freshLook(); }

    // Shows how gaps in a record are filled. A missing key, "auto", empty text or a value that is
    // not text takes the default of the rarity, and an unknown rarity counts as common. In the
    // epic row, bg 3 becomes "aurora" and the empty anim becomes "swing", while the explicit
    // "none" for fx is kept.
    void styles_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("bg");
        QTest::addColumn<QString>("fx");
        QTest::addColumn<QString>("anim");
        QTest::newRow("anim none alone, rare")
            << gift({{"anim", QStringLiteral("none")}, {"rarity", QStringLiteral("rare")}}) << "gradient"
            << "sparkles"
            << "none";
        QTest::newRow("rare snow") << gift({{"fx", QStringLiteral("snow")},
                                            {"rarity", QStringLiteral("rare")}})
                                   << "gradient"
                                   << "snow"
                                   << "float";
        QTest::newRow("common spin") << gift({{"anim", QStringLiteral("spin")}}) << "glow"
                                     << "sparkles"
                                     << "spin";
        QTest::newRow("unknown rarity auto") << gift({{"bg", QStringLiteral("auto")},
                                                      {"fx", QStringLiteral("hearts")},
                                                      {"rarity", QStringLiteral("mythic")}})
                                             << "glow"
                                             << "hearts"
                                             << "float";
        QTest::newRow("epic not text") << gift({{"bg", 3},
                                                {"anim", QStringLiteral("")},
                                                {"fx", QStringLiteral("none")},
                                                {"rarity", QStringLiteral("epic")}})
                                       << "aurora"
                                       << "none"
                                       << "swing";
    }
    void styles() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, bg);
        QFETCH(QString, fx);
        QFETCH(QString, anim);
        // One style key is enough to count as a custom look, even "anim" set to "none" with
        // nothing else but a rarity.
        QVERIFY(giftHasCustomStyle(record));
        const GiftCustomScene scene = sceneOf(record);
        QCOMPARE(scene.style.bg, bg);
        QCOMPARE(scene.style.fx, fx);
        QCOMPARE(scene.style.anim, anim);
        QVERIFY(scene.framed);
    }

    void stillMotionIsTheRestingPose() {
        const GiftMotion none = GiftMotion::at(QStringLiteral("none"), 0.63);
        // With an expected value of 0, QCOMPARE's tolerance shrinks to nothing, so turn and lift
        // must be exactly zero and not merely tiny.
        QCOMPARE(none.turn, 0.0);
        QCOMPARE(none.scale, 1.0);
        QCOMPARE(none.lift, 0.0);
        QCOMPARE(none.squeeze, 1.0);
        // At 0.15 the sine of 0.6 pi is about 0.951, which gives a lift of about 0.0341. Adding 1
        // and halving keeps the formula between 0 and 0.035, so the gift rises from its resting
        // place and never sinks below it.
        QCOMPARE(GiftMotion::at(QStringLiteral("float"), 0.15).lift, 0.035 * (std::sin(0.6 * M_PI) + 1) / 2);
        // Edge-on, the spinning gift keeps a sliver of width.
        QCOMPARE(GiftMotion::at(QStringLiteral("spin"), 0.25).squeeze, 0.08);
    }

    // Covers the order in which colours are chosen: usable text entries of the array first, then
    // the rarity's colour, or the accent for a common gift. When the second colour is missing, it
    // is the first one darkened by 0.28.
    void colours_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        const QColor one = QColor::fromRgba(0xFFE0457B);
        QTest::newRow("one colour") << gift({{"fx", QStringLiteral("snow")},
                                             {"colors", QJsonArray{"#E0457B"}}})
                                    << one << giftDarken(one, 0.28);
        // The second entry has no hash sign and eight digits, so this row also covers that
        // spelling, with the alpha in front.
        QTest::newRow("two colours") << gift({{"fx", QStringLiteral("snow")},
                                              {"colors", QJsonArray{"#E0457B", "FF102030"}}})
                                     << one << QColor::fromRgba(0xFF102030);
        QTest::newRow("entries not text skipped")
            << gift({{"fx", QStringLiteral("snow")}, {"colors", QJsonArray{1, "#E0457B"}}}) << one
            << giftDarken(one, 0.28);
        QTest::newRow("common: accent")
            << gift({{"fx", QStringLiteral("snow")}}) << kAccent << giftDarken(kAccent, 0.28);
        // The epic row gives "colors" as text instead of an array. It must be treated like a
        // missing key, so the rarity colour lightened by 0.12 becomes the first colour, and the
        // second is darkened from that lighter one.
        const QColor epic = giftLighten(rarityColor(QStringLiteral("epic")), 0.12);
        QTest::newRow("epic: its colour lighter") << gift({{"fx", QStringLiteral("snow")},
                                                           {"rarity", QStringLiteral("epic")},
                                                           {"colors", QStringLiteral("x")}})
                                                  << epic << giftDarken(epic, 0.28);
    }
    void colours() {
        QFETCH(QJsonObject, record);
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        const GiftCustomScene scene = sceneOf(record);
        QCOMPARE(scene.a, a);
        QCOMPARE(scene.b, b);
    }

    // Without a backdrop the ring and dots of "orbit" take the first colour, lightened; on one they are
    // white.
    void orbitInkFollowsBackdrop_data() {
        QTest::addColumn<QString>("bg");
        QTest::addColumn<QColor>("ink");
        const QColor red(0xC0, 0x20, 0x30);
        QTest::newRow("none") << "none" << giftLighten(red, 0.1);
        QTest::newRow("soft") << "soft" << QColor(Qt::white);
    }
    void orbitInkFollowsBackdrop() {
        QFETCH(QString, bg);
        QFETCH(QColor, ink);
        const GiftCustomScene scene =
            sceneOf(gift({{"bg", bg}, {"fx", QStringLiteral("orbit")}, {"colors", QJsonArray{"#C02030"}}}));
        QCOMPARE(scene.framed, bg != QLatin1String("none"));
        // The front pass is used, one of the two in which "orbit" draws. The seventh value carries
        // the scene's framed flag, and that flag is what makes the ink switch between the
        // lightened colour and white.
        GiftParticles dots{scene.style.fx, 0.1,          scene.a,      scene.seed,
                           true,           scene.symbol, scene.framed, Qt::white};
        QCOMPARE(dots.ink(), ink);
        // The ink is checked twice, as the value reported and as the colour really painted. Ratio
        // 2 gives the small dots more fully covered pixels, and the tolerance of 2 per channel
        // absorbs rounding from premultiplied storage.
        const QColor drawn = strongest(layer(dots, 2));
        QVERIFY2(std::abs(drawn.red() - ink.red()) <= 2 && std::abs(drawn.green() - ink.green()) <= 2 &&
                     std::abs(drawn.blue() - ink.blue()) <= 2,
                 qPrintable(drawn.name()));
    }

    void borders_data() {
        QTest::addColumn<QString>("rarity");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("border");
        QTest::newRow("legendary 50") << "legendary" << 50.0 << true;
        QTest::newRow("legendary 150") << "legendary" << 150.0 << true;
        QTest::newRow("epic 150") << "epic" << 150.0 << true;
        QTest::newRow("rare 150") << "rare" << 150.0 << false;
        QTest::newRow("common 150") << "common" << 150.0 << false;
    }
    void borders() {
        QFETCH(QString, rarity);
        QFETCH(double, size);
        QFETCH(bool, border);
        // The width does not grow in proportion to the size: three times the size, from 50 to 150,
        // gives only 2.25 times the width.
        QCOMPARE(GiftCustomArt::legendaryBorderWidth(50), 1.2);
        QCOMPARE(GiftCustomArt::legendaryBorderWidth(150), 2.7);
        // On a black backdrop, the top edge's middle shows the border or stays black.
        const GiftCustomScene scene = sceneOf(gift({{"bg", QStringLiteral("plain")},
                                                    {"fx", QStringLiteral("none")},
                                                    {"object", false},
                                                    {"rarity", rarity},
                                                    {"colors", QJsonArray{"#000000"}}}));
        const QImage image = frame(scene, 0.15, 1, size);
        // The middle of the top row lies clear of the rounded corners, so a dark result there
        // means that no border was drawn, not that the corner was clipped away.
        const QColor edge = image.pixelColor(int(size / 2), 0);
        QCOMPARE(edge.lightness() > 20, border);
    }

    // The frame's coloured shadow falls past the square, beside the view: none for common gifts or
    // below 44. The frame itself keeps its corners clean.
    void shadows_data() {
        QTest::addColumn<QString>("rarity");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("shadow");
        QTest::newRow("rare 44") << "rare" << 44.0 << true;
        QTest::newRow("rare 43") << "rare" << 43.0 << false;
        QTest::newRow("legendary 140") << "legendary" << 140.0 << true;
        QTest::newRow("common 140") << "common" << 140.0 << false;
    }
    void shadows() {
        QFETCH(QString, rarity);
        QFETCH(double, size);
        QFETCH(bool, shadow);
        const QJsonObject record = gift({{"bg", QStringLiteral("soft")},
                                         {"fx", QStringLiteral("none")},
                                         {"object", false},
                                         {"rarity", rarity},
                                         {"colors", QJsonArray{"#FF0000"}}});
        // Asks for a red excess over blue and not for red alone, so neutral greys and white do not
        // count as tinted however bright they are.
        const auto reddish = [](const QColor& c) { return c.red() > c.blue() + 40; };
        // Near the bottom corner, outside the glow circle of the backdrop: no tint inside the square.
        const QImage image = frame(sceneOf(record), 0.15, 1, size);
        QVERIFY(!reddish(QColor::fromRgba(qUnpremultiply(image.pixel(int(size * 0.2), int(size * 0.9))))));
        QCOMPARE(qAlpha(image.pixel(0, int(size) - 1)), 0);

        // The page is 200 larger than the art, which sits at 100,100, so the shadow has 100 free
        // on each side. A black page makes a red tint easy to tell from the background.
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, Qt::black);
        page.setPalette(palette);
        page.resize(int(size) + 200, int(size) + 200);
        auto* art = new GiftCustomArt(record, size, false, &page);
        art->move(100, 100);
        page.show();
        QCOMPARE(art->shadow() != nullptr, shadow);
        const QImage seen = page.grab().toImage();
        // For size 140 this reads the point 170,243, three below the bottom edge of the art. The
        // next check reads 128,226, inside the square: there the translucent "soft" backdrop lets
        // the shadow beneath show through, though the frame painted alone had no tint at that
        // spot.
        QCOMPARE(reddish(seen.pixelColor(100 + int(size / 2), 100 + int(size) + 3)), shadow);
        QCOMPARE(reddish(seen.pixelColor(100 + int(size * 0.2), 100 + int(size * 0.9))), shadow);
        QCOMPARE(seen.pixelColor(2, 2), QColor(Qt::black));
    }

    void objectFalseLeavesOutTheGift() {
        GiftPicture picture;
        picture.setSource(QStringLiteral("no_such_gift"), QStringLiteral("🐉"), 112, std::nullopt, 1);
        const auto record = [](bool object) {
            return gift({{"bg", QStringLiteral("none")}, {"fx", QStringLiteral("none")}, {"object", object}});
        };
        // With backdrop and effect both "none", the gift is the only thing that could paint. The
        // first check proves that the picture is drawable, and without it the zero in the second
        // would prove nothing.
        QVERIFY(paintedPixels(frame(sceneOf(record(true)), 0.15, 1, 140, &picture)) > 0);
        QCOMPARE(paintedPixels(frame(sceneOf(record(false)), 0.15, 1, 140, &picture)), 0);
    }

    // Symbols come from the server: the glyph stores are emptied past 64 entries, so they never hold
    // more than 65, and a lookup that finds them full makes its glyph again.
    void glyphStoresAreBounded() {
        // 200 distinct symbols push each store past its limit several times. A store that starts
        // empty climbs to 65, drops to 1 with the next new symbol, and ends the loop at 5 (200
        // less three rounds of 65).
        for (int n = 0; n < 200; ++n) {
            const QString symbol = QString::number(n);
            GiftBackdrop::glyph(symbol, Qt::white, 15.4);
            GiftParticles::glyph(symbol, 15.4);
            QVERIFY(GiftBackdrop::glyphCount() <= GiftBackdrop::kGlyphLimit + 1);
            QVERIFY(GiftParticles::glyphCount() <= GiftParticles::kGlyphLimit + 1);
        }
        // Fills the store to exactly one past the limit from whatever count it holds, as earlier
        // tests share it. Naming symbols by the current count makes each one new: from 5 it adds
        // x5 up to x64 and stops at 65.
        while (GiftBackdrop::glyphCount() != GiftBackdrop::kGlyphLimit + 1)
            GiftBackdrop::glyph(QStringLiteral("x%1").arg(GiftBackdrop::glyphCount()), Qt::white, 10);
        // The store is found full, so it is emptied before the lookup, and the count falls to 1
        // even if x10 was in it. The result is kept as a copy, which stays valid when later calls
        // change the store.
        const GiftGlyph again = GiftBackdrop::glyph(QStringLiteral("x10"), Qt::white, 10);
        QCOMPARE(GiftBackdrop::glyphCount(), 1);
        QCOMPARE(again.symbol, QStringLiteral("x10"));
        // The key rounds the size and tells colours apart.
        GiftBackdrop::glyph(QStringLiteral("x10"), Qt::white, 10.3);
        QCOMPARE(GiftBackdrop::glyphCount(), 1);
        GiftBackdrop::glyph(QStringLiteral("x10"), Qt::red, 10);
        QCOMPARE(GiftBackdrop::glyphCount(), 2);
    }

    void blanksSymbolFallsBack() {
        // The scene trims a symbol of spaces to an empty one and leaves the fallback to the
        // painting, so the two scenes hold different symbols yet must give identical frames.
        const GiftCustomScene blank = sceneOf(gift({{"bg", QStringLiteral("pattern")},
                                                    {"symbol", QStringLiteral("   ")},
                                                    {"fx", QStringLiteral("none")},
                                                    {"object", false}}));
        const GiftCustomScene star = sceneOf(gift({{"bg", QStringLiteral("pattern")},
                                                   {"symbol", QStringLiteral("✦")},
                                                   {"fx", QStringLiteral("none")},
                                                   {"object", false}}));
        QCOMPARE(blank.symbol, QString());
        QCOMPARE(frame(blank, 0.3), frame(star, 0.3));
    }
};

// The clock runs only while the picture is shown, wanted, and motion is allowed; otherwise it holds 0.15.
class GiftCustomArtClockTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In manual mode time moves only when a test advances it, so phases can be predicted however
    // slow the machine is. The switch belongs to a shared clock, so cleanup() must undo it; Qt
    // Test runs that after a failed test too.
    void init() { AnimClock::instance().setManualForTests(true); }
    void cleanup() { AnimClock::instance().setManualForTests(false); }

    void motion_data() {
        QTest::addColumn<bool>("animate");
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<bool>("moves");
        QTest::newRow("moving") << true << true << false << true;
        QTest::newRow("animate false") << false << true << false << false;
        QTest::newRow("animations off") << true << false << false << false;
        QTest::newRow("energy saving") << true << true << true << false;
    }
    void motion() {
        QFETCH(bool, animate);
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(bool, moves);
        freshLook(animations, energySaving);
        QWidget host;
        auto* art = new GiftCustomArt(gift({{"fx", QStringLiteral("snow")}}), 80, animate, &host);
        host.show();
        // Motion depends on the widget being shown, so the test waits for the window to be exposed
        // before asking whether it moves.
        QVERIFY(testsupport::waitExposed(&host));
        QCOMPARE(art->isMoving(), moves);
        QCOMPARE(AnimClock::instance().running(), moves ? 1 : 0);
        AnimClock::instance().advanceForTests(600);
        // Starting from 0, 600 ms move the phase by 0.1, so a whole loop takes 6000 ms. The
        // tolerance of 0.01 equals 60 ms. A still widget must ignore the advance and keep its
        // fixed phase.
        if (moves)
            QVERIFY(std::abs(art->phase() - 0.1) < 0.01);
        else
            QCOMPARE(art->phase(), GiftCustomArt::kStillPhase);
    }

    // A still picture is painted once however often it is shown again; a moving one paints once per frame
    // of the clock, however often it is shown within it.
    void stillPaintsOnce() {
        freshLook(false);
        QWidget host;
        auto* art = new GiftCustomArt(gift({{"fx", QStringLiteral("snow")}}), 80, true, &host);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        art->grab();
        art->grab();
        art->repaint();
        QCOMPARE(art->paintedFrames(), 1);
        // Setting another phase makes the kept picture out of date, so the next grab has to paint
        // once more.
        art->setPhase(0.5);
        art->grab();
        QCOMPARE(art->paintedFrames(), 2);
        AppState::instance().setChatSettings({.animations = true});
        QVERIFY(art->isMoving());
        // Read after motion is switched on, so a repaint caused by the switch itself is not
        // counted among the frames of the clock.
        const int before = art->paintedFrames();
        AnimClock::instance().advanceForTests(16, 16);
        art->grab();
        art->grab();
        QCOMPARE(art->paintedFrames(), before + 1);
        AnimClock::instance().advanceForTests(16, 16);
        art->grab();
        QCOMPARE(art->paintedFrames(), before + 2);
    }

    // Made ahead, once, for a view about to scroll in: the still picture of one that will stand still, so
    // its first paint is a copy; a first frame of one that will move, so what its frames are drawn from is
    // made then.
    void madeAheadOnce_data() {
        QTest::addColumn<bool>("animate");
        QTest::addColumn<bool>("animations");
        QTest::newRow("not animated") << false << true;
        QTest::newRow("motion off") << true << false;
        QTest::newRow("will move") << true << true;
    }
    void madeAheadOnce() {
        QFETCH(bool, animate);
        QFETCH(bool, animations);
        freshLook(animations);
        QWidget host;
        auto* art = new GiftCustomArt(gift({{"fx", QStringLiteral("snow")}}), 80, animate, &host);
        // This counter is shared by the whole process and has counted earlier drawing, so only the
        // difference from here on is meaningful.
        const int frames = AsideFrame::framesDrawn();
        art->prepareStill();
        art->prepareStill();
        QCOMPARE(art->paintedFrames(), 1);
        const bool moves = animate && animations;
        QCOMPARE(AsideFrame::framesDrawn() - frames, moves ? 1 : 0);
        // The moving case ends here, because showing it would start the clock and add frames. For
        // a still one, the count must stay at 1 after a real repaint, which shows that the
        // prepared picture was used.
        if (moves) return;
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        art->repaint();
        QCOMPARE(art->paintedFrames(), 1);
    }

    // Creating the widget must not start the clock: it runs from show to hide and again from the
    // next show. The count of running users has to return to 0, or a hidden gift would keep the
    // clock ticking.
    void hiddenRunsNone() {
        freshLook();
        QWidget host;
        auto* art = new GiftCustomArt(gift({{"fx", QStringLiteral("snow")}}), 80, true, &host);
        QVERIFY(!art->isMoving());
        QCOMPARE(AnimClock::instance().running(), 0);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        QVERIFY(art->isMoving());
        host.hide();
        QVERIFY(!art->isMoving());
        QCOMPARE(AnimClock::instance().running(), 0);
        host.show();
        QVERIFY(art->isMoving());
    }

    // Motion turned off holds 0.15; turned back on, the clock goes on from there.
    void resumesFromTheStillPhase() {
        AppState& s = freshLook();
        QWidget host;
        auto* art = new GiftCustomArt(gift({{"anim", QStringLiteral("spin")}}), 80, true, &host);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        AnimClock::instance().advanceForTests(1200);
        s.setChatSettings({.animations = false});
        QVERIFY(!art->isMoving());
        QCOMPARE(art->phase(), GiftCustomArt::kStillPhase);
        QCOMPARE(AnimClock::instance().running(), 0);
        s.setChatSettings({.animations = true});
        QVERIFY(art->isMoving());
        AnimClock::instance().advanceForTests(600);
        // The 1200 ms before the pause had brought the phase to 0.2. Going on from the held 0.15,
        // another 600 ms give 0.25; carrying on from the old phase would give 0.3, and starting
        // over 0.1.
        QVERIFY(std::abs(art->phase() - 0.25) < 0.01);
    }
};

// Review pictures: every background and every effect, still at 140, light and dark.
class GiftCustomArtPicturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grids_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("dark");
        for (const char* group : {"bg", "fx"})
            for (const bool dark : {false, true})
                QTest::addRow("%s %s", group, dark ? "dark" : "light") << QString::fromLatin1(group) << dark;
    }
    void grids() {
        QFETCH(QString, group);
        QFETCH(bool, dark);
        // The theme must be set before the host is built, as the palette below copies the theme's
        // background colour at that moment.
        freshLook(true, false, dark ? Brightness::Dark : Brightness::Light);
        const QStringList kinds =
            group == QLatin1String("bg")
                ? QStringList{"soft", "glow", "gradient", "aurora", "rays",   "starry", "gold",
                              "neon", "holo", "pattern",  "velvet", "sunset", "none"}
                : QStringList{"sparkles", "stars",    "bubbles", "snow",  "embers", "fireflies",
                              "hearts",   "confetti", "orbit",   "shine", "float"};
        const QStringList rarities{"common", "rare", "epic", "legendary"};
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Theme::current().background);
        host.setPalette(palette);
        auto* grid = new QGridLayout(&host);
        grid->setSpacing(12);
        for (int n = 0; n < kinds.size(); ++n) {
            // The index spreads the variations: rarity repeats after four gifts, explicit colours
            // come with each third one, and rows hold five. Background 7, "neon", is thus
            // legendary, has no colours of its own and sits in row 1, column 2, counting from 0.
            QJsonObject record = gift({{"rarity", rarities.at(n % 4)}, {"symbol", QStringLiteral("🌙")}});
            record.insert(QStringLiteral("id"), QStringLiteral("gift_%1").arg(n));
            // The group name doubles as the record key, "bg" or "fx". In the "fx" group the
            // backdrop is left to the rarity, while the "bg" group turns effects off so that
            // particles do not cover the backdrop.
            record.insert(group, kinds.at(n));
            if (group == QLatin1String("bg")) record.insert(QStringLiteral("fx"), QStringLiteral("none"));
            if (n % 3 == 0) record.insert(QStringLiteral("colors"), QJsonArray{"#2EC4B6", "#1B3A6B"});
            grid->addWidget(new GiftCustomArt(record, 140, false, &host), n / 5, n % 5);
        }
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        const QString path = testsupport::saveScreen(
            &host, QStringLiteral("gift_custom_%1_%2")
                       .arg(group, dark ? QLatin1String("dark") : QLatin1String("light")));
        // Only the writing of a non-empty file is checked. How the gifts look is for a person to
        // judge from the saved picture.
        QVERIFY(QFileInfo(path).size() > 0);
    }
};

// The test classes are declared with Q_OBJECT in a .cpp, so Qt needs the .moc include that ends
// the file, and it must stay below the last of them.
QUORVANE_TEST(GiftRndTest)
QUORVANE_TEST(GiftCustomPaintTest)
QUORVANE_TEST(GiftCustomSceneTest)
QUORVANE_TEST(GiftCustomArtClockTest)
QUORVANE_TEST(GiftCustomArtPicturesTest)

#include "gift_custom_art_test.moc"
