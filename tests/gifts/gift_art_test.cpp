/*
 * Checks how gift artwork is drawn, animated and given its picture. Most tests build a gift as
 * JSON, draw it at a chosen phase of its cycle into an image, and compare images exactly or within
 * a small channel tolerance. Others put views on a page to check the glow, which is a sibling
 * widget beside the view and not part of it. The animation clock is global and is switched to
 * manual where time matters, and each test begins with a fresh user. Counters of blurs, sprites
 * and frames show that costly work is not repeated.
 */
#include "../shop/shop_blocks_fixture.h"
#include "gifts/gift_art.h"
#include "gifts/gift_art_painters.h"
#include "gifts/gift_backdrop.h"
#include "gifts/gift_custom_art.h"
#include "gifts/gift_image.h"
#include "gifts/gift_style.h"
#include "gifts/gift_swept_ring.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/aside_frames.h"
#include "ui/halo.h"
#include "ui/painting.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QTest>
#include <algorithm>
#include <functional>

using namespace shoptest;

namespace {

// Device pixels per logical unit in the images of render(): a view of 140 gives 280 by 280 pixels.
constexpr qreal kRatio = 2;

QJsonObject giftOf(const char* rarity, const char* id = "mystery", const char* emoji = "🦄") {
    return QJsonObject{{"id", id}, {"emoji", emoji}, {"rarity", rarity}};
}

// The number is a JSON value so that tests can also pass a text or an object. A null one leaves
// the key out altogether, which stands for a gift without a number.
QJsonObject uniqueLook(const QJsonValue& no = 17, const char* symbol = "♥") {
    QJsonObject look{
        {"backdrop", QJsonObject{{"name", "Ночь"}, {"colors", QJsonArray{"#3B82F6", "#111827"}}}},
        {"pattern", QJsonObject{{"name", "Сердца"}, {"symbol", symbol}}}};
    if (!no.isNull()) look.insert("no", no);
    return look;
}

// The look at phase t, drawn by a fresh view into an image of a fixed pixel ratio.
QImage render(const QJsonObject& gift, const std::optional<QJsonObject>& unique, double size, double t) {
    // Animation is off, so the result depends on the phase passed in and not on the clock.
    GiftArt art(gift, size, false, unique);
    QImage image(QSize(int(std::ceil(size * kRatio)), int(std::ceil(size * kRatio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kRatio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    art.paintAt(p, t);
    p.end();
    return image;
}

// The "bg" key is what turns a gift to the custom look; any rarity can carry it.
QJsonObject styled(QJsonObject gift, const char* bg = "starry") {
    gift.insert("bg", bg);
    return gift;
}

// A page of the given colour holding one view per gift in rows of `columns`, `gap` apart: 60 gives the
// glows room, a small gap lets them reach into the neighbours' squares.
struct GlowPage {
    // The page owns the views as child widgets; the list below holds plain pointers that are valid
    // as long as the page lives.
    QWidget page;
    QList<GiftArt*> arts;
    GlowPage(const QList<QPair<QJsonObject, std::optional<QJsonObject>>>& gifts, double size,
             const QColor& fill, bool animate = false, int gap = 60, int columns = 0) {
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, fill);
        page.setPalette(palette);
        const int step = int(size) + gap;
        if (columns <= 0) columns = int(gifts.size());
        // Rounds up so that a part-filled row gets its space: 6 gifts in 3 columns give (6 + 2) /
        // 3 = 2 rows.
        const int rows = (int(gifts.size()) + columns - 1) / columns;
        // Leaves margins of 60 at the sides and 40 above and below, with no gap after the last
        // view. With size 120, gap 10 and 3 columns the step is 130 and the width 120 + 390 - 10 =
        // 500; the last square ends at 440.
        page.resize(120 + step * columns - gap, 80 + step * rows - gap);
        for (const auto& [gift, unique] : gifts) {
            auto* art = new GiftArt(gift, size, animate, unique, &page);
            const int at = int(arts.size());
            art->move(60 + step * (at % columns), 40 + step * (at / columns));
            arts.append(art);
        }
    }
    // The colour seen just below the square of view `n` (where the glow falls), and far from any view.
    QColor below(const QImage& seen, int n) const {
        // Page coordinates are used directly as picture pixels, so the grab has to be at pixel
        // ratio 1.
        const QRect r = arts.at(n)->geometry();
        return seen.pixelColor(r.center().x(), r.bottom() + 6);
    }
};

// How many pixels of two pictures of one size differ by more than `tolerance` in some channel.
int pixelsApart(const QImage& a, const QImage& b, int tolerance) {
    // Both are brought to the same unpremultiplied format, so that equal numbers mean equal
    // colours. The loops take their bounds from the first picture, so the second must not be
    // smaller.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int apart = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            const int gap = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            // The comparison adds 0 or 1: with a tolerance of 3, a gap of 3 is not counted and a
            // gap of 4 is.
            apart += gap > tolerance;
        }
    return apart;
}

// Sums the three channel differences and ignores alpha: 2 + 2 + 2 still counts as near, 3 + 2 + 2
// does not.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 6;
}

// One blurred sprite at `at` on a clear canvas of the ratio; `enlarged` draws it replacing the canvas (the
// same on a clear one), which takes the way that enlarges the blurred picture each time instead of copying it
// at the device's size.
QImage spriteOnCanvas(const QString& shape, const QPointF& at, qreal ratio, bool enlarged) {
    // The canvas is 120 logical units wide whatever the ratio, so the same `at` names the same
    // place at ratio 1 and 2.
    QImage image(QSize(120, 120) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (enlarged) p.setCompositionMode(QPainter::CompositionMode_Source);
    const QColor colour = QColor::fromRgba(0xB3F59E0B);
    if (shape == QLatin1String("disc"))
        giftDrawBlurredDisc(p, at, 14, 3, colour, true);
    else if (shape == QLatin1String("ring"))
        giftDrawBlurredRing(p, at, 20, 4, 2, colour, false);
    else
        giftDrawBlurredRoundedSquare(p, at, 56, 15.7, 7, colour);
    return image;
}

// While one of these lives, time moves only through advanceForTests(). The destructor also runs
// when a failed check returns early, so later tests get the real clock back. Declared before the
// views, it is destroyed after them.
struct ClockOff {
    ClockOff() { AnimClock::instance().setManualForTests(true); }
    ~ClockOff() { AnimClock::instance().setManualForTests(false); }
};

} // namespace

// Review pictures show the drawn gift pictures, which are decoded aside after the view is made.
static void waitForGiftPictures(QWidget& host) {
    // The search goes through all levels, so views placed by a layout or nested deeper are found
    // too.
    for (GiftArt* art : host.findChildren<GiftArt*>()) {
        // The look is checked first, so the picture of a custom view is not asked for here. A gift
        // shown as an emoji has no picture to wait for, and waiting would run into the time limit.
        if (art->look() == GiftArt::Look::Custom || art->picture()->source() != GiftPictureSource::Asset)
            continue;
        // On failure this returns from the helper alone: the failure is recorded, but the calling
        // test goes on.
        QTRY_VERIFY(art->picture()->hasPicture());
    }
}

// The gift artwork: its looks drawn the same every time, when it moves, and where its picture comes from.
class GiftArtTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshUser(); }
    // Restores the running clock after every test, including one that stopped at a failed check.
    void cleanup() { AnimClock::instance().setManualForTests(false); }

    void looks_data() {
        QTest::addColumn<QJsonObject>("gift");
        QTest::addColumn<std::optional<QJsonObject>>("unique");
        QTest::addColumn<int>("look");
        const std::optional<QJsonObject> none;
        QTest::newRow("common") << giftOf("common") << none << int(GiftArt::Look::Plain);
        QTest::newRow("rare") << giftOf("rare", "cake") << none << int(GiftArt::Look::Colour);
        QTest::newRow("epic") << giftOf("epic", "rocket") << none << int(GiftArt::Look::Colour);
        QTest::newRow("legendary") << giftOf("legendary", "crown") << none << int(GiftArt::Look::Colour);
        // A rarity the code does not know gets the colour look, not the plain one.
        QTest::newRow("unknown rarity") << giftOf("mythic") << none << int(GiftArt::Look::Colour);
        QTest::newRow("unique") << giftOf("common") << std::optional(uniqueLook())
                                << int(GiftArt::Look::Unique);
        // An empty look still makes the gift unique: what counts is that the object is there, not
        // what it holds.
        QTest::newRow("unique, bare")
            << giftOf("rare") << std::optional(QJsonObject{}) << int(GiftArt::Look::Unique);
    }
    // Every frame is a pure function of the gift and the phase, and the cycle closes without a seam.
    void looks() {
        QFETCH(QJsonObject, gift);
        QFETCH(std::optional<QJsonObject>, unique);
        QFETCH(int, look);
        GiftArt art(gift, 140, false, unique);
        QCOMPARE(int(art.look()), look);
        // Blurred pieces are made once; later frames only draw them.
        render(gift, unique, 140, 0.6);
        const int blurs = blurPicturesMade();
        for (double t : {0.0, 0.37}) {
            const QImage first = render(gift, unique, 140, t);
            QCOMPARE(render(gift, unique, 140, t), first);
        }
        const QImage start = render(gift, unique, 140, 0);
        // Guards the equality checks around it, which a picture that does not move would pass too.
        QVERIFY2(render(gift, unique, 140, 0.125) != start, "nothing moves over an eighth of the cycle");
        if (look != int(GiftArt::Look::Unique)) QCOMPARE(render(gift, unique, 140, 1), start);
        QCOMPARE(blurPicturesMade(), blurs);
        // The coloured looks fill their square but its rounded corners: a moving picture paints what lies
        // under it (its glow, its neighbours') only there.
        if (look == int(GiftArt::Look::Plain)) return;
        // The corner radius is 0.28 of the side: 39.2 for 140, rounded up to 40, plus 1 for the
        // soft edge, times the ratio of 2, gives 82 device pixels. The loop thus skips an 82 by 82
        // block at each corner of the 280 by 280 image.
        const int corner = int((std::ceil(0.28 * 140) + 1) * kRatio);
        for (int y = 0; y < start.height(); ++y)
            for (int x = 0; x < start.width(); ++x) {
                // A pixel is in a corner only when it is near an edge both across and down; the
                // middle of each side must be opaque right to the border.
                const bool inCorner = (x < corner || x >= start.width() - corner) &&
                                      (y < corner || y >= start.height() - corner);
                if (!inCorner && qAlpha(start.pixel(x, y)) != 255)
                    QFAIL(qPrintable(QStringLiteral("see-through at %1,%2").arg(x).arg(y)));
            }
    }

    void customStyleHandsOver() {
        QJsonObject gift = giftOf("rare");
        gift.insert("bg", "starry");
        GiftArt art(gift, 120);
        QCOMPARE(art.look(), GiftArt::Look::Custom);
        QVERIFY(art.customArt());
        // The custom child covers the whole view, so nothing of the outer one is left uncovered.
        QCOMPARE(art.customArt()->geometry(), art.rect());
        // Rebuilt without the style, the child goes.
        art.setGift(giftOf("rare"));
        QCOMPARE(art.look(), GiftArt::Look::Colour);
        QVERIFY(!art.customArt());
    }

    // The colour and unique looks glow past their square beside the view, below it; the custom look's
    // shadow is cast once, beside the outer view; plain and common custom gifts cast nothing.
    void glowPastTheSquare_data() {
        QTest::addColumn<QJsonObject>("gift");
        QTest::addColumn<bool>("unique");
        QTest::addColumn<bool>("glows");
        QTest::newRow("legendary") << giftOf("legendary", "crown") << false << true;
        QTest::newRow("rare") << giftOf("rare", "cake") << false << true;
        QTest::newRow("unique") << giftOf("common") << true << true;
        QTest::newRow("common") << giftOf("common") << false << false;
        QTest::newRow("custom legendary") << styled(giftOf("legendary", "crown")) << false << true;
        QTest::newRow("custom common") << styled(giftOf("common")) << false << false;
        QTest::newRow("custom without backdrop") << styled(giftOf("epic"), "none") << false << false;
    }
    void glowPastTheSquare() {
        QFETCH(QJsonObject, gift);
        QFETCH(bool, unique);
        QFETCH(bool, glows);
        const QColor fill = Theme::current().surface;
        GlowPage page({{gift, unique ? std::optional(uniqueLook()) : std::nullopt}}, 120, fill);
        // The view belongs to the page, and so does its halo; the test looks at both from the
        // page's side.
        GiftArt* art = page.arts.first();
        page.page.show();
        // Direct children only, so a halo wrongly placed inside a view, or inside its custom
        // child, would not be counted here.
        const QList<Halo*> halos = page.page.findChildren<Halo*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(halos.size(), glows ? 1 : 0);
        // Never inside the view, where its square would cut it off.
        QVERIFY(art->findChildren<Halo*>().isEmpty());
        const QImage seen = page.page.grab().toImage();
        // Tested both ways: a gift that glows must tint the page below its square, and one that
        // does not must leave the fill as it was.
        QCOMPARE(!near(page.below(seen, 0), fill), glows);
        // This point is 58 to the left of the square and 38 above it, and must keep the page's
        // colour: the glow has to fade out before it.
        QVERIFY(near(seen.pixelColor(2, 2), fill));
        if (!glows) return;
        Halo* halo = halos.first();
        QVERIFY(halo->isPlaced() && halo->isVisible());
        // The halo reaches at least 20 past the square on each side, which leaves room for the
        // fade.
        QVERIFY(halo->geometry().contains(art->geometry().adjusted(-20, -20, 20, 20)));
        const QObjectList& siblings = page.page.children();
        // Child order is stacking order, so the halo sits directly under its view. Another widget
        // between them would be painted over the glow.
        QCOMPARE(siblings.indexOf(halo) + 1, siblings.indexOf(art));
        // Hiding the view has to hide the halo as well, since a sibling does not follow by itself
        // as a child would.
        art->hide();
        QVERIFY(!halo->isVisible());
        // Rebuilt as a plain gift, the glow goes.
        art->setGift(giftOf("common"));
        QVERIFY(page.page.findChildren<Halo*>(Qt::FindDirectChildrenOnly).isEmpty());
    }

    // Drawn alone (no parent to paint beside), a view draws only its square; put on a page later, its
    // glow (or its custom child's shadow) takes its place beside it.
    void aloneNothingPastTheSquare_data() {
        QTest::addColumn<QJsonObject>("gift");
        QTest::newRow("legendary") << giftOf("legendary", "crown");
        QTest::newRow("custom legendary") << styled(giftOf("legendary", "crown"));
    }
    void aloneNothingPastTheSquare() {
        QFETCH(QJsonObject, gift);
        // Starts without a parent or an owner; the page takes ownership at setParent() below and
        // deletes the view at the end of the test.
        auto* art = new GiftArt(gift, 120);
        art->show();
        // For a custom gift the halo belongs to the inner child, otherwise to the view. It is
        // looked up again at each use instead of being kept in a pointer.
        const auto cast = [art]() -> Halo* {
            return art->customArt() ? art->customArt()->shadow() : art->glow();
        };
        QVERIFY(cast());
        // The halo object already exists but waits unplaced until there is a parent to hold it.
        QVERIFY(!cast()->isPlaced() && !cast()->isVisible());
        // The view's own size does not grow to make room for the glow.
        QCOMPARE(art->grab().size(), QSize(120, 120));
        QWidget page;
        page.resize(400, 400);
        art->setParent(&page);
        art->move(140, 140);
        page.show();
        // Polled, because the halo may be placed by a later event than the one that shows the
        // page.
        QTRY_VERIFY(cast()->isVisible());
        QCOMPARE(cast()->parentWidget(), &page);
        QVERIFY(cast()->geometry().contains(art->geometry().adjusted(-20, -20, 20, 20)));
    }

    // Moving views draw their frames aside, with the glow's part under the square and, packed close, the
    // parts of the neighbours' glows that reach into it; what shows is what the same views standing still
    // show at the same phase, glows around the squares included.
    void movingLooksLikeStillAtThePhase_data() {
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("columns");
        // Zero columns puts all the views in one row; three columns with a gap of 10 give two rows
        // of three, close enough for the glows to overlap.
        QTest::newRow("apart") << 60 << 0;
        QTest::newRow("packed") << 10 << 3;
    }
    void movingLooksLikeStillAtThePhase() {
        QFETCH(int, gap);
        QFETCH(int, columns);
        // With the clock held, the phases change only through setPhase() below, so both pages can
        // be compared at exactly the same moment.
        ClockOff manual;
        const QColor fill = Theme::current().surface;
        const QList<QPair<QJsonObject, std::optional<QJsonObject>>> gifts = {
            {giftOf("legendary", "crown"), std::nullopt},
            {giftOf("common"), std::optional(uniqueLook())},
            {styled(giftOf("legendary", "crown"), "aurora"), std::nullopt},
            {styled(giftOf("epic", "rocket"), "rays"), std::nullopt},
            {giftOf("rare", "cake"), std::nullopt},
            {styled(giftOf("rare", "rocket"), "soft"), std::nullopt}};
        // The two pages differ in the animate flag alone: same gifts, places and fill. Any
        // difference in the pictures then comes from the way moving views are drawn.
        GlowPage moving(gifts, 120, fill, true, gap, columns);
        GlowPage still(gifts, 120, fill, false, gap, columns);
        moving.page.show();
        still.page.show();
        QVERIFY(testsupport::waitExposed(&moving.page));
        QVERIFY(testsupport::waitExposed(&still.page));
        // A picture that arrived on one page but not yet on the other would look like a drawing
        // difference. For a custom gift the picture sits inside the custom child.
        for (GiftArt* art : moving.arts + still.arts) {
            const GiftPicture* picture =
                art->customArt() ? art->customArt()->findChild<GiftPicture*>() : art->picture();
            if (picture->source() == GiftPictureSource::Asset) QTRY_VERIFY(picture->hasPicture());
        }
        for (double t : {0.2, 0.61}) {
            for (GiftArt* art : moving.arts)
                art->setPhase(t);
            for (GiftArt* art : still.arts)
                art->setPhase(t);
            // Setting a phase by hand must not stop the animation; otherwise the moving page would
            // be drawn the still way and the comparison would prove nothing.
            QVERIFY(std::all_of(moving.arts.begin(), moving.arts.end(),
                                [](GiftArt* a) { return a->isMoving(); }));
            // Packed, every view holds some of its neighbours' glows, below its square and over it.
            if (gap < 60)
                for (GiftArt* art : moving.arts.mid(0, 3)) {
                    // The first three views each have neighbours made after them, which are
                    // stacked higher, so some glow has to be lent from above.
                    const QList<Halo::Lent> lent = Halo::lentTo(art);
                    QVERIFY(
                        std::any_of(lent.begin(), lent.end(), [](const Halo::Lent& l) { return l.above; }));
                }
            const int frames = AsideFrame::framesDrawn();
            const QImage seen = moving.page.grab().toImage();
            // Shows that the grab really used frames drawn aside, and not the path of the still
            // views.
            QVERIFY(AsideFrame::framesDrawn() > frames);
            // Only the rounded corners' soft edges may differ, where the glow under the edge is held in
            // the frame's few bits of low alpha.
            const QImage standing = still.page.grab().toImage();
            // Two limits work together: no channel may be off by more than 16, and at most 60
            // pixels on the whole page by more than 3. A few edge pixels pass, a shifted or
            // missing glow does not.
            QVERIFY(testsupport::largestChannelGap(seen, standing) <= 16);
            QVERIFY(pixelsApart(seen, standing, 3) <= 60);
        }
    }

    // Moving glows pulse by opacity alone: no frame blurs anything new, and the glow does change.
    void glowFramesBlurNothing() {
        ClockOff manual;
        const QColor fill = Theme::current().surface;
        // One gift of each glowing kind: two rarities, a unique one and a custom one.
        GlowPage page({{giftOf("legendary", "crown"), std::nullopt},
                       {giftOf("epic", "rocket"), std::nullopt},
                       {giftOf("common"), std::optional(uniqueLook())},
                       {styled(giftOf("legendary", "crown")), std::nullopt}},
                      120, fill, true);
        page.page.show();
        QVERIFY(testsupport::waitExposed(&page.page));
        // The first grab makes all sprites and blurs. The counters are read after it, so they
        // measure what the later frames add.
        const QImage first = page.page.grab().toImage();
        const int sprites = giftSpritesMade();
        const int blurs = blurPicturesMade();
        QImage seen;
        for (int frame = 0; frame < 12; ++frame) {
            // Twelve steps of 83 ms make 996 ms, about a sixth of the six-second cycle that
            // clock() measures, which is enough for the glow to change visibly.
            AnimClock::instance().advanceForTests(83);
            seen = page.page.grab().toImage();
        }
        QCOMPARE(giftSpritesMade(), sprites);
        QCOMPARE(blurPicturesMade(), blurs);
        for (int n = 0; n < page.arts.size(); ++n) {
            QVERIFY(page.arts.at(n)->isMoving());
            // Compares the first frame with the last, just below each square. Without this, a glow
            // that stood still would also pass the counter checks.
            QVERIFY2(page.below(seen, n) != page.below(first, n), "the glow does not pulse");
        }
    }

    // Sprites are copied at the device's size once enlarged: the copy stands where the enlarged one would,
    // at whole and fractional places, at either ratio.
    void deviceSpritesLookEnlarged_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("solid disc, whole place") << "disc" << QPointF(60, 60) << qreal(1);
        // At ratio 2 the place 60.25 falls on device pixel 120.5, half way between two, while 59.5
        // falls on 119, a whole one.
        QTest::newRow("solid disc, ratio 2, quarter") << "disc" << QPointF(60.25, 59.5) << qreal(2);
        QTest::newRow("ring, half pixel") << "ring" << QPointF(60.5, 61.5) << qreal(1);
        QTest::newRow("glow square, ratio 2") << "square" << QPointF(32.5, 30) << qreal(2);
    }
    void deviceSpritesLookEnlarged() {
        QFETCH(QString, shape);
        QFETCH(QPointF, at);
        QFETCH(qreal, ratio);
        const QImage enlarged = spriteOnCanvas(shape, at, ratio, true);
        const QImage copied = spriteOnCanvas(shape, at, ratio, false);
        // Moving the sprite by 2 has to change the picture. Otherwise two blank canvases would
        // pass the comparison below.
        QVERIFY(copied != spriteOnCanvas(shape, at + QPointF(2, 0), ratio, false));
        const int gap = testsupport::largestChannelGap(enlarged, copied);
        // The two ways round differently, so a gap of up to 4 of 255 in a channel is accepted.
        QVERIFY2(gap <= 4, qPrintable(QString::number(gap)));
    }

    // The square's border and the ground shadow are copied from pictures made once: they stand where the
    // shapes drawn directly would, at whole and fractional places (drawn directly there), at either ratio.
    void copiedShapesLookDrawn_data() {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("ratio 1") << QPointF(10, 10) << qreal(1);
        QTest::newRow("ratio 2") << QPointF(10, 10) << qreal(2);
        // At ratio 1.5 the place (10, 12) becomes device pixel (15, 18), so it is still a whole
        // place; 10.3 at ratio 1 in the next row is not.
        QTest::newRow("ratio 1.5") << QPointF(10, 12) << qreal(1.5);
        QTest::newRow("fractional place") << QPointF(10.3, 10) << qreal(1);
    }
    void copiedShapesLookDrawn() {
        QFETCH(QPointF, at);
        QFETCH(qreal, ratio);
        // The corner radius comes to 39.2, the same share of the side that looks() uses.
        const double side = 140, corner = 0.28 * side, width = 2.5;
        const QColor colour = QColor::fromRgba(0xC0FFE9A6);
        // Each drawing gets its own clear canvas with the same settings, so two canvases differ
        // only in what the passed function draws.
        const auto canvas = [ratio](const std::function<void(QPainter&)>& draw) {
            QImage image(QSize(160, 160) * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p);
            return image;
        };
        const QImage border = canvas([&](QPainter& p) {
            // The border is drawn from the painter's origin, so its place on the device comes from
            // this translation.
            p.translate(at);
            giftDrawSquareBorder(p, side, corner, width, colour);
        });
        const QImage stroked = canvas([&](QPainter& p) {
            p.translate(at);
            p.setPen(QPen(colour, width));
            // A pen is centred on its path, so the path is moved in by half the width: 1.25 in,
            // 137.5 long, radius 37.95. The stroke's outer edge then matches the square of 140
            // with radius 39.2.
            p.drawRoundedRect(QRectF(width / 2, width / 2, side - width, side - width), corner - width / 2,
                              corner - width / 2);
        });
        QVERIFY2(testsupport::largestChannelGap(border, stroked) <= 2,
                 qPrintable(QString::number(testsupport::largestChannelGap(border, stroked))));
        // At place (10, 10) this is an ellipse box from (40, 130) to (120, 140), which lies inside
        // the canvas of 160.
        const QRectF ground(at + QPointF(30, 120), QSizeF(80, 10));
        const QImage shade = canvas([&](QPainter& p) { giftDrawGroundShade(p, ground, 0.3); });
        const QImage filled = canvas([&](QPainter& p) {
            QRadialGradient fade(QPointF(0.5, 0.5), 0.5);
            // The gradient is given in units of the shape, so its circle is stretched to the flat
            // ellipse and fades to nothing at the ellipse's edge.
            fade.setCoordinateMode(QGradient::ObjectBoundingMode);
            fade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.3));
            fade.setColorAt(1, Qt::transparent);
            p.setPen(Qt::NoPen);
            p.setBrush(fade);
            p.drawEllipse(ground);
        });
        // Black at 0.3 has an alpha of about 76 at the centre, so a peak of at least 60 shows that
        // a shadow was drawn at all. Without this, two empty canvases would match.
        QVERIFY(testsupport::largestChannelGap(shade, canvas([](QPainter&) {})) >= 60);
        QVERIFY2(testsupport::largestChannelGap(shade, filled) <= 6,
                 qPrintable(QString::number(testsupport::largestChannelGap(shade, filled))));
        // A still part of a backdrop: made once, then copied; the copy looks like the fill it keeps.
        const auto backdrop = [side](QPainter& p) {
            // The fill depends on the side alone, not on the place or the time, which is what
            // allows a kept picture of it to be reused.
            QRadialGradient fill(QPointF(0.5 * side, 0.3 * side), 0.9 * side);
            fill.setColorAt(0, QColor::fromRgba(0x30FFFFFF));
            fill.setColorAt(1, QColor::fromRgba(0xC0203040));
            p.fillRect(QRectF(0, 0, side, side), fill);
        };
        const QImage fresh = canvas([&](QPainter& p) {
            p.translate(at);
            backdrop(p);
        });
        // The second pass can use the picture kept by the first, so both the making and the
        // copying are compared. All data rows use the same name, at different ratios, so a picture
        // kept for one ratio must not turn up at another.
        for (int use = 0; use < 2; ++use) {
            const QImage still = canvas([&](QPainter& p) {
                p.translate(at);
                giftDrawStill(p, QStringLiteral("test backdrop"), QSizeF(side, side), backdrop);
            });
            QVERIFY2(testsupport::largestChannelGap(still, fresh) <= 1,
                     qPrintable(QString::number(testsupport::largestChannelGap(still, fresh))));
        }
        // A thin ring under a turning conical fill, its colours looked up per pixel: as the fill draws it.
        const QRectF box(0, 0, 150, 60);
        // The inner path is 3 further in and its radius is 24 - 3 = 21, so the ring is equally
        // thick on the straight sides and round the corners.
        const QPainterPath ring = roundedPath(box, Corners::all(24))
                                      .subtracted(roundedPath(box.adjusted(3, 3, -3, -3), Corners::all(21)));
        for (const double turn : {0.0, -97.5, 212.0}) {
            QConicalGradient sweep(box.center(), turn);
            // The first and last colours are equal, so the sweep has no hard line where the turn
            // begins. The five stops lie at 0, 0.25, 0.5, 0.75 and 1.
            const QRgb stops[] = {0xFFFFF4C2, 0xFFFFB020, 0xFF8A5A00, 0xFFFFE08A, 0xFFFFF4C2};
            for (int i = 0; i < 5; ++i)
                sweep.setColorAt(i / 4.0, QColor::fromRgba(stops[i]));
            const auto withRing = [&](bool looked) {
                return canvas([&](QPainter& p) {
                    // An opaque ground lets the ring's soft edge pixels be compared as they look
                    // after blending.
                    p.fillRect(QRectF(0, 0, 160, 160), QColor::fromRgba(0xFF203040));
                    p.translate(at);
                    // The name and the ring stay the same while the turn changes, so nothing kept
                    // under that name may depend on the angle. A negative turn and one past half a
                    // circle are covered too.
                    if (looked)
                        giftFillSweptRing(p, QStringLiteral("test ring"), box, ring, sweep);
                    else
                        p.fillPath(ring, sweep);
                });
            };
            const int gap = testsupport::largestChannelGap(withRing(true), withRing(false));
            QVERIFY2(gap <= 3, qPrintable(QStringLiteral("turn %1: %2").arg(turn).arg(gap)));
        }
    }

    void colours_data() {
        QTest::addColumn<QJsonObject>("gift");
        QTest::addColumn<QList<QRgb>>("expected");
        const QRgb accent = 0xFF3B82F6;
        // The second expected colour is the accent with its hue and saturation kept and its
        // lightness set to 0.35.
        QColor dark = QColor(accent).toHsl();
        dark.setHslF(dark.hslHueF(), dark.hslSaturationF(), 0.35);
        // The number 5 is dropped, which leaves two texts, enough for the gift's own list to be
        // used. The unreadable text still counts and is replaced by a fixed colour. With a single
        // colour, as in the next rows, the list is ignored.
        QTest::newRow("own colours, non-texts skipped, a bad text")
            << QJsonObject{{"id", "cake"}, {"colors", QJsonArray{"#FF0000", 5, "nope"}}}
            << QList<QRgb>{0xFFFF0000, 0xFF6366F1};
        QTest::newRow("one colour: the table")
            << QJsonObject{{"id", "cake"}, {"rarity", "rare"}, {"colors", QJsonArray{"#FF0000"}}}
            << QList<QRgb>{0xFFFFC37D, 0xFFFF7A59};
        QTest::newRow("one colour, unlisted: the accent")
            << QJsonObject{{"id", "x"}, {"rarity", "rare"}, {"colors", QJsonArray{"#FF0000"}}}
            << QList<QRgb>{accent, dark.toRgb().rgba()};
        QTest::newRow("legendary, unlisted: gold") << QJsonObject{{"id", "x"}, {"rarity", "legendary"}}
                                                   << QList<QRgb>{0xFFFFF0B3, 0xFFFFC928, 0xFFB8860B};
        // A text in place of the list is ignored like a missing list, and the gift's entry in the
        // table is used.
        QTest::newRow("colours not a list") << QJsonObject{{"id", "dragon"}, {"colors", "#FFFFFF"}}
                                            << QList<QRgb>{0xFFFFD38A, 0xFFFF6B3D, 0xFF9E1B1B};
    }
    void colours() {
        QFETCH(QJsonObject, gift);
        QFETCH(QList<QRgb>, expected);
        QList<QRgb> got;
        // The colours are compared as plain RGBA numbers, because two QColor values made in
        // different colour models are unequal even when they look the same.
        for (const QColor& c : giftArtColours(gift, QColor::fromRgba(0xFF3B82F6)))
            got.append(c.rgba());
        QCOMPARE(got, expected);
    }

    void uniqueColours() {
        const QColor accent = QColor::fromRgba(0xFF3B82F6);
        // Without a backdrop the pair is the accent and a fixed dark colour, so there are still
        // two colours to blend.
        QCOMPARE(giftUniqueColours({}, accent), (QList<QColor>{accent, QColor::fromRgba(0xFF111827)}));
        QCOMPARE(giftUniqueColours(uniqueLook(), accent).size(), 2);
    }

    // What a unique gift draws: the number only from 90 up and only when it has one; "✦" without a symbol.
    void uniqueDetails_data() {
        QTest::addColumn<QJsonObject>("other");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("differs");
        // The null value leaves the number out, so this gift is compared with one that shows 17.
        QTest::newRow("no number, 140") << uniqueLook(QJsonValue()) << 140.0 << true;
        QTest::newRow("another number, 140") << uniqueLook(18) << 140.0 << true;
        // At 80 the number is not drawn, so 17 and 18 give the same picture.
        QTest::newRow("another number, 80") << uniqueLook(18) << 80.0 << false;
        // The text "17" is drawn just as the number 17 is.
        QTest::newRow("number as text") << uniqueLook("17") << 140.0 << false;
        QTest::newRow("number of another type") << uniqueLook(QJsonObject{}) << 140.0 << true;
    }
    void uniqueDetails() {
        QFETCH(QJsonObject, other);
        QFETCH(double, size);
        QFETCH(bool, differs);
        const QJsonObject gift = giftOf("common");
        // Both pictures use the same gift, size and phase, so the unique look is the one thing
        // that can make them differ.
        QCOMPARE(render(gift, other, size, 0.2) != render(gift, uniqueLook(), size, 0.2), differs);
        // A blank symbol is the star itself.
        QJsonObject blank = uniqueLook();
        // Replaces the whole pattern, name included. Both gifts below lose the name, so they
        // differ in the symbol alone.
        blank.insert("pattern", QJsonObject{{"symbol", "  "}});
        QJsonObject star = uniqueLook();
        star.insert("pattern", QJsonObject{{"symbol", "✦"}});
        QCOMPARE(render(gift, blank, size, 0.2), render(gift, star, size, 0.2));
    }

    // The twinkles are placed from a seed made out of the symbol: an equal seed must repeat them
    // exactly, and another symbol must move them.
    void sameSymbolSameTwinkles() {
        // Two unique gifts of different types with the same symbol, drawn over a picture-free square.
        QImage a(200, 200, QImage::Format_ARGB32_Premultiplied);
        QImage b(200, 200, QImage::Format_ARGB32_Premultiplied);
        for (QImage* image : {&a, &b}) {
            image->fill(Qt::black);
            // This painter ends with each pass of the loop, so both images are finished before
            // they are compared.
            QPainter p(image);
            GiftFront{0.3, "legendary", giftSeed("♥")}.paint(p, QSizeF(200, 200));
        }
        QCOMPARE(a, b);
        QImage c(200, 200, QImage::Format_ARGB32_Premultiplied);
        c.fill(Qt::black);
        QPainter p(&c);
        GiftFront{0.3, "legendary", giftSeed("★")}.paint(p, QSizeF(200, 200));
        p.end();
        QVERIFY(c != a);
    }

    // The laid-out symbols are shared but bounded.
    void patternCacheStaysBounded() {
        // Empties the cache shared by the whole process, so entries left by earlier tests do not
        // count.
        PatternRings::clearCache();
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        // Each pass uses a different character, so each one asks for a new layout. The limit is
        // checked after every paint, so even a brief overshoot would show.
        for (int i = 0; i < 40; ++i) {
            PatternRings{0.1, QString(QChar(0x2600 + i)), 200}.paint(p);
            QVERIFY(PatternRings::cacheSize() <= PatternRings::kCacheLimit);
        }
        // A cache that stored nothing would also stay under the limit; this rules it out.
        QVERIFY(PatternRings::cacheSize() > 0);
        // Drawing one symbol again lays nothing out again.
        PatternRings::clearCache();
        PatternRings{0.1, "♥", 200}.paint(p);
        const int once = PatternRings::cacheSize();
        PatternRings{0.1, "♥", 200}.paint(p);
        QCOMPARE(PatternRings::cacheSize(), once);
    }

    void clock_data() {
        QTest::addColumn<QJsonObject>("gift");
        QTest::addColumn<bool>("unique");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("animate");
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("moves");
        const QJsonObject common = giftOf("common");
        const QJsonObject rare = giftOf("rare");
        // A common gift stands still at 76 and moves at 100, while a rare one moves at 76 and a
        // unique one even at 40. The later rows each change one condition that stops the motion.
        QTest::newRow("common at 76") << common << false << 76.0 << true << true << false << true << false;
        QTest::newRow("common at 100") << common << false << 100.0 << true << true << false << true << true;
        QTest::newRow("unique at 40") << common << true << 40.0 << true << true << false << true << true;
        QTest::newRow("rare at 76") << rare << false << 76.0 << true << true << false << true << true;
        QTest::newRow("animate false") << rare << false << 120.0 << false << true << false << true << false;
        QTest::newRow("animations off") << rare << false << 120.0 << true << false << false << true << false;
        QTest::newRow("energy saving") << rare << false << 120.0 << true << true << true << true << false;
        QTest::newRow("hidden") << rare << false << 120.0 << true << true << false << false << false;
    }
    void clock() {
        QFETCH(QJsonObject, gift);
        QFETCH(bool, unique);
        QFETCH(double, size);
        QFETCH(bool, animate);
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(bool, shown);
        QFETCH(bool, moves);
        freshUser(animations, energySaving);
        ClockOff manual;
        // The count is compared before and after, so other users of the clock do not disturb the
        // result.
        const int before = AnimClock::instance().running();
        GiftArt art(gift, size, animate, unique ? std::optional(uniqueLook()) : std::nullopt);
        if (shown) art.show();
        // 1500 ms of a six-second cycle is a phase of 0.25. The tolerance of 0.02 below stands for
        // 120 ms.
        AnimClock::instance().advanceForTests(1500);
        QCOMPARE(art.isMoving(), moves);
        // A view that does not move must not stay registered with the clock, or it would keep the
        // clock busy for nothing.
        QCOMPARE(AnimClock::instance().running() - before, moves ? 1 : 0);
        if (moves)
            QVERIFY(qAbs(art.phase() - 0.25) < 0.02);
        else
            QCOMPARE(art.phase(), 0.0);
    }

    // Hidden, or with motion turned off, it stops where it was and is drawn there; it goes on from there.
    void stopsWhereItWas() {
        ClockOff manual;
        GiftArt art(giftOf("epic"), 120);
        art.show();
        // 1200 ms gives a phase of about 0.2, well clear of the 0.1 asked for below.
        AnimClock::instance().advanceForTests(1200);
        const double stopped = art.phase();
        QVERIFY(stopped > 0.1);
        art.hide();
        QVERIFY(!art.isMoving());
        // The time spent hidden must not be made up later: the phase stays the same to the last
        // digit.
        AnimClock::instance().advanceForTests(1200);
        QCOMPARE(art.phase(), stopped);
        art.show();
        QVERIFY(art.isMoving());
        // The setting takes effect within the call; no event loop runs before the next check.
        AppState::instance().setDeviceSettings({.energySaving = true});
        QVERIFY(!art.isMoving());
        // Drawn still where it stopped, like a view that never moved.
        GiftArt still(giftOf("epic"), 120, false);
        // The second view does not animate and is put at the same phase by hand, so the stopped
        // view has to match it pixel for pixel.
        still.setPhase(stopped);
        still.show();
        QCOMPARE(art.grab().toImage(), still.grab().toImage());
        AppState::instance().setDeviceSettings({.energySaving = false});
        QVERIFY(art.isMoving());
        AnimClock::instance().advanceForTests(600);
        // Another 600 ms adds about 0.1 to the phase where it stopped, and does not start the
        // cycle over.
        QVERIFY(art.phase() > stopped);
    }

    // A still view keeps a picture of itself; a new theme or a phase set by hand draws it again.
    void stillPictureFollowsChanges() {
        // A common gift of this size does not move, so it takes the path that keeps a picture.
        GiftArt art(giftOf("common"), 76);
        art.show();
        QVERIFY(!art.isMoving());
        const QImage dark = art.grab().toImage();
        // The theme is global. It is set back to dark below, which also shows that the old picture
        // returns exactly.
        Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Light));
        QVERIFY(art.grab().toImage() != dark);
        Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Dark));
        QCOMPARE(art.grab().toImage(), dark);
        // An eighth of the cycle is far enough from 0 to change the drawing, as looks() checks
        // too.
        art.setPhase(0.125);
        QVERIFY(art.grab().toImage() != dark);
    }

    void picture_data() {
        QTest::addColumn<QJsonObject>("gift");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("emoji");
        // An address wins over the drawn picture that the same id has in the next row. A gift
        // without an emoji of its own falls back to "🎁".
        QTest::newRow("server path") << QJsonObject{{"id", "rose"}, {"image_url", "/media/cover.png"}}
                                     << int(GiftPictureSource::Network) << "🎁";
        QTest::newRow("rose: the drawn picture")
            << QJsonObject{{"id", "rose"}, {"emoji", "🌹"}} << int(GiftPictureSource::Asset) << "🌹";
        QTest::newRow("empty address: the drawn picture")
            << QJsonObject{{"id", "cake"}, {"image_url", ""}} << int(GiftPictureSource::Asset) << "🎁";
        QTest::newRow("unknown id: its emoji")
            << QJsonObject{{"id", "zebra"}, {"emoji", "🦓"}} << int(GiftPictureSource::Emoji) << "🦓";
        QTest::newRow("nothing") << QJsonObject{} << int(GiftPictureSource::Emoji) << "🎁";
        // A number is no address, so the gift is treated as if it had none.
        QTest::newRow("address not a text")
            << QJsonObject{{"id", "zebra"}, {"image_url", 5}} << int(GiftPictureSource::Emoji) << "🎁";
    }
    void picture() {
        QFETCH(QJsonObject, gift);
        QFETCH(int, source);
        QFETCH(QString, emoji);
        MediaServer media;
        const QJsonValue url = gift.value("image_url");
        GiftImage image(gift.value("id").toString(), gift.value("emoji").toString(), 100,
                        url.isString() ? std::optional(url.toString()) : std::nullopt);
        GiftPicture* picture = image.picture();
        QCOMPARE(int(picture->source()), source);
        QCOMPARE(picture->emoji(), emoji);
        // The picture is decoded for the screen's pixel ratio, not just for its logical size.
        QCOMPARE(picture->decodeWidth(), giftDecodeWidth(100, image.devicePixelRatioF()));
        if (source == int(GiftPictureSource::Network)) {
            QCOMPARE(picture->address(), media.server->baseUrlText() + "/media/cover.png");
            QTRY_VERIFY(picture->hasPicture());
            // One view costs one request, although the check above polls it many times.
            QCOMPARE(media.gets("cover.png"), 1);
        } else {
            QVERIFY(picture->address().isEmpty());
        }
        // An emoji is drawn as text, so hasPicture() stays false for it; waiting code has to leave
        // such gifts out.
        if (source == int(GiftPictureSource::Emoji)) QVERIFY(!picture->hasPicture());
    }

    void addresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << "/media/a.webp"
                                  << "http://127.0.0.1:9/media/a.webp";
        QTest::newRow("absolute") << "https://cdn.example/a.webp"
                                  << "https://cdn.example/a.webp";
    }
    void addresses() {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        // A relative path gets this base put in front of it; an absolute address passes through
        // unchanged.
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(giftImageAddress(url), expected);
    }

    void decodeWidths_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("width");
        // The width is size times ratio: 100 at 1 gives 100, 100 at the assumed ratio of 3 gives
        // 300, and 300 at 3 would be 900 but is cut to 640.
        QTest::newRow("1x") << 100.0 << 1.0 << 100;
        QTest::newRow("no ratio counts as 3") << 100.0 << 0.0 << 300;
        QTest::newRow("capped") << 300.0 << 3.0 << 640;
    }
    void decodeWidths() {
        QFETCH(double, size);
        QFETCH(double, ratio);
        QFETCH(int, width);
        QCOMPARE(giftDecodeWidth(size, ratio), width);
    }

    // A new address keeps the old picture until it is ready; a failed one shows the emoji.
    void networkPictureKeepsTheOldThenFallsBack() {
        MediaServer media;
        GiftPicture picture;
        picture.setSource("x", "🦓", 100, QStringLiteral("/media/cover.png"), 1);
        // Nothing has been loaded yet, as the answer needs the event loop.
        QVERIFY(!picture.hasPicture());
        QTRY_VERIFY(picture.hasPicture());
        // The key identifies the pixmap's content, so an equal key later means the very same
        // picture is still shown.
        const qint64 first = picture.pixmap().cacheKey();
        picture.setSource("x", "🦓", 100, QStringLiteral("/media/preview.png"), 1);
        QCOMPARE(picture.pixmap().cacheKey(), first);
        // Both parts are needed: the old picture alone would satisfy the first.
        QTRY_VERIFY(picture.hasPicture() && picture.pixmap().cacheKey() != first);
        picture.setSource("x", "🦓", 100, QStringLiteral("/media/missing.png"), 1);
        QTRY_VERIFY(!picture.hasPicture());
        // At least one request, not exactly one, so a repeated attempt after a failure is allowed.
        QVERIFY(media.gets("missing.png") >= 1);
        QCOMPARE(picture.emoji(), QStringLiteral("🦓"));
    }

    void pictures() {
        const QList<QPair<QString, QJsonObject>> gifts = {{"common", giftOf("common", "rose", "🌹")},
                                                          {"rare", giftOf("rare", "cake", "🎂")},
                                                          {"epic", giftOf("epic", "rocket", "🚀")},
                                                          {"legendary", giftOf("legendary", "crown", "👑")},
                                                          {"unknown", giftOf("mythic", "comet", "☄️")},
                                                          {"unique", giftOf("common", "teddy", "🧸")}};
        for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
            // With animations off, the phase set below stays put although the views are made with
            // animate on. This must come before the palette, which reads the current theme.
            freshUser(false, false, brightness);
            QWidget host;
            host.setAutoFillBackground(true);
            QPalette palette = host.palette();
            palette.setColor(QPalette::Window, Theme::current().background);
            host.setPalette(palette);
            auto* grid = new QGridLayout(&host);
            grid->setSpacing(24);
            grid->setContentsMargins(24, 24, 24, 24);
            int column = 0;
            for (const auto& [name, gift] : gifts) {
                const std::optional<QJsonObject> unique =
                    name == QLatin1String("unique") ? std::optional(uniqueLook(1024, "✿")) : std::nullopt;
                int row = 0;
                // The unique number is drawn from 90 up, so the two sizes show the look once
                // without it and once with it.
                for (double size : {76.0, 140.0}) {
                    auto* art = new GiftArt(gift, size, true, unique);
                    art->setPhase(0.3);
                    grid->addWidget(art, row++, column, Qt::AlignCenter);
                }
                ++column;
            }
            host.show();
            // Called after show() and before the screen is saved, or the picture could show the
            // gifts without their artwork.
            waitForGiftPictures(host);
            const QString path = testsupport::saveScreen(
                &host, brightness == Brightness::Light ? "gift_art_light" : "gift_art_dark");
            QVERIFY(QFileInfo::exists(path));
        }
    }

    // Glowing gifts on a card, as gift screens show them: the glow falls past each square.
    void glowingOnCard() {
        for (Brightness brightness : {Brightness::Light, Brightness::Dark}) {
            freshUser(false, false, brightness);
            QJsonObject customEpic = styled(giftOf("epic", "moon", "🌙"), "aurora");
            customEpic.insert("colors", QJsonArray{"#2EC4B6", "#1B3A6B"});
            GlowPage page({{giftOf("rare", "cake", "🎂"), std::nullopt},
                           {giftOf("epic", "rocket", "🚀"), std::nullopt},
                           {giftOf("legendary", "crown", "👑"), std::nullopt},
                           {giftOf("common", "teddy", "🧸"), std::optional(uniqueLook(1024, "✿"))},
                           {styled(giftOf("legendary", "dragon", "🐉"), "gold"), std::nullopt},
                           {customEpic, std::nullopt}},
                          110, Theme::current().surface);
            // The page is built without animation, so this phase holds until the picture is saved.
            for (GiftArt* art : std::as_const(page.arts))
                art->setPhase(0.3);
            page.page.show();
            waitForGiftPictures(page.page);
            const QString path = testsupport::saveScreen(
                &page.page, brightness == Brightness::Light ? "gift_glow_light" : "gift_glow_dark");
            QVERIFY(QFileInfo::exists(path));
            // View 2 is the legendary crown. Its glow has to be told apart from the card's colour
            // in both themes.
            QVERIFY(!near(page.below(page.page.grab().toImage(), 2), Theme::current().surface));
        }
    }
};

QUORVANE_TEST(GiftArtTest)

#include "gift_art_test.moc"
