// A cosy room in the evening, in a flat illustration style: a window on the night, a lamp, books and
// plants, an armchair and a sleeping cat.
#include "art.h"
#include "scenes.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

using namespace art;

namespace {

// The room is built from fixed pixel positions, and this height ties its parts together: the
// shelf, lamp, armchair and plant are all placed from it, so their feet move along with the floor.
// The helpers below paint onto one picture, the farthest things first, while light sources also
// leave their shapes in separate layers that cozyRoom blurs and blends in at the end.
constexpr double kFloor = 1560; // where the wall meets the floor

QColor c(const char* hex, double alpha = 1.0) {
    return hexColor(hex, alpha);
}

void wallAndFloor(QPainter& p) {
    p.fillRect(QRectF(0, 0, kWidth, kFloor), c("#3b4666"));
    // Quiet vertical stripes on the wallpaper.
    for (double x = 0; x < kWidth; x += 72)
        p.fillRect(QRectF(x, 0, 30, kFloor), c("#404c6d"));
    // Floor boards.
    QLinearGradient floor(0, kFloor, 0, kHeight);
    // The gradient runs from the wall to the bottom edge, so the boards darken towards the viewer.
    floor.setColorAt(0, c("#6b4330"));
    floor.setColorAt(1, c("#553424"));
    p.fillRect(QRectF(0, kFloor, kWidth, kHeight - kFloor), floor);
    p.setPen(QPen(c("#472a1d", 0.7), 3));
    for (double y = kFloor + 56; y < kHeight; y += 64) {
        p.drawLine(QPointF(0, y), QPointF(kWidth, y));
    }
    Rng rng(0xF1004);
    // Short upright joints split each row into boards 260 to 420 long. A new random start left of
    // the canvas for each row keeps the joints from lining up, and y + 56 ends them on the board
    // line drawn above.
    for (double y = kFloor; y < kHeight; y += 64)
        for (double x = rng.range(-200, 0); x < kWidth; x += rng.range(260, 420))
            p.drawLine(QPointF(x, y + 2), QPointF(x, std::min<double>(y + 56, kHeight)));
    // Skirting board.
    p.setPen(Qt::NoPen);
    // Painted after the floor and reaching 4 pixels below the edge, so it covers the seam between
    // wall and boards.
    p.fillRect(QRectF(0, kFloor - 34, kWidth, 38), c("#cbbda6"));
    p.fillRect(QRectF(0, kFloor - 34, kWidth, 6), c("#ddd0ba"));
}

// A rectangle with a round top as wide as itself.
QPainterPath arched(const QRectF& r) {
    // The height must be at least half the width, or the straight sides would run upwards. The
    // window frame, 440 wide, gets an arch 220 high.
    const double arch = r.width() / 2;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + arch);
    // Starting at 180 degrees with a negative sweep takes the arc from the left side over the top
    // to the right one.
    path.arcTo(QRectF(r.left(), r.top(), r.width(), 2 * arch), 180, -180);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

void window(QPainter& p) {
    const QRectF frame(400, 300, 440, 720);
    p.setPen(Qt::NoPen);
    p.setBrush(c("#e9dcc6"));
    p.drawPath(arched(frame));

    // The night outside.
    const QRectF glass = frame.adjusted(22, 22, -22, 0);
    p.save();
    // Houses, stars and snow may run past the opening; the clip cuts them to the arch until the
    // matching restore.
    p.setClipPath(arched(glass));
    QLinearGradient sky(0, glass.top(), 0, glass.bottom());
    sky.setColorAt(0, c("#141a3d"));
    sky.setColorAt(0.7, c("#2c3270"));
    sky.setColorAt(1, c("#4a3f80"));
    p.fillRect(glass, sky);
    Rng rng(0x3100);
    p.setBrush(c("#ffffff", 0.8));
    // Stars stay out of the lowest 200 pixels, where the houses stand.
    for (int i = 0; i < 60; ++i) {
        const double r = rng.range(0.8, 2.2);
        p.drawEllipse(
            QPointF(rng.range(glass.left(), glass.right()), rng.range(glass.top(), glass.bottom() - 200)), r,
            r);
    }
    const QPointF moon(glass.right() - 110, glass.top() + 170);
    radialGlow(p, moon, 150, c("#fff2c6", 0.35));
    QPainterPath disc;
    disc.addEllipse(moon, 46, 46);
    QPainterPath bite;
    // The bite is nearly as large as the disc and sits about 25 pixels to its upper left. Its far
    // edge ends 17 pixels past the centre, which leaves a crescent 29 thick at the lower right.
    bite.addEllipse(moon + QPointF(-22, -12), 42, 42);
    p.setBrush(c("#fff3cf"));
    p.drawPath(disc.subtracted(bite));
    // Roofs across the street with lit windows.
    p.setBrush(c("#1a1c3c"));
    double x = glass.left() - 10;
    // Houses are set side by side until the opening is filled. Each moves x by at least 70, so the
    // loop ends, and the last one may stick out past the glass.
    while (x < glass.right()) {
        const double w = rng.range(70, 130), h = rng.range(120, 220);
        QPainterPath house;
        house.moveTo(x, glass.bottom());
        house.lineTo(x, glass.bottom() - h);
        // The roof's peak rises 0.35 of the width above the walls: 35 pixels for a house 100 wide.
        house.lineTo(x + w / 2, glass.bottom() - h - w * 0.35);
        house.lineTo(x + w, glass.bottom() - h);
        house.lineTo(x + w, glass.bottom());
        house.closeSubpath();
        p.drawPath(house);
        for (int k = 0; k < 3; ++k) {
            // Each of three columns has a window with a chance of 0.55, on one of three floors 40
            // pixels apart. In a house 100 wide the columns start 14, 38 and 62 pixels in; on a
            // low house the bottom floor is partly cut by the clip.
            if (rng.chance(0.55))
                p.fillRect(
                    QRectF(x + 14 + k * (w - 28) / 3, glass.bottom() - h + 30 + rng.below(3) * 40, 14, 18),
                    c("#ffcf73", 0.85));
        }
        p.setBrush(c("#1a1c3c"));
        x += w + rng.range(0, 10);
    }
    // Snow falling past the glass.
    p.setBrush(c("#ffffff", 0.75));
    for (int i = 0; i < 45; ++i) {
        const double r = rng.range(1.5, 4);
        p.drawEllipse(QPointF(rng.range(glass.left(), glass.right()), rng.range(glass.top(), glass.bottom())),
                      r, r);
    }
    p.restore();

    // Muntins.
    p.setBrush(c("#e9dcc6"));
    p.drawRect(QRectF(frame.center().x() - 8, glass.top(), 16, glass.height()));
    // The crossbar sits 40 pixels below the point where the arch begins: 322 + 198 + 40 = 560.
    p.drawRect(QRectF(glass.left(), glass.top() + glass.width() / 2 + 40, glass.width(), 16));
    // Sill.
    p.setBrush(c("#f1e6d2"));
    // Its top lies at y = 1014, the height that sillThings repeats as a number of its own. Move
    // the window and that number has to follow.
    p.drawRoundedRect(QRectF(frame.left() - 34, frame.bottom() - 6, frame.width() + 68, 30), 6, 6);
    p.setBrush(c("#2a3150", 0.35));
    p.drawRect(QRectF(frame.left() - 26, frame.bottom() + 24, frame.width() + 52, 12));
}

// Builds one curtain between rod and hem. The inner edge swings in to a waist at the tie-back, 60
// pixels from the outer edge, and flares to 130 at the bottom. Multiplying the offsets by side
// mirrors the shape.
QPainterPath curtainShape(double rodY, double outerX, double innerX, double tieY, double bottomY,
                          double side) {
    // side: +1 for the left curtain (gathers to the left), -1 for the right one.
    QPainterPath p;
    p.moveTo(outerX, rodY);
    p.lineTo(innerX, rodY);
    p.cubicTo(innerX, rodY + 260, outerX + side * 70, tieY - 120, outerX + side * 60, tieY);
    p.cubicTo(outerX + side * 110, tieY + 80, outerX + side * 120, bottomY - 40, outerX + side * 130,
              bottomY);
    p.lineTo(outerX - side * 10, bottomY);
    p.closeSubpath();
    return p;
}

void curtains(QPainter& p) {
    const double rodY = 268, tieY = 820, bottomY = 1130;
    // The numbers for the two sides mirror each other about x = 620, the middle of the window: 330
    // with 910 and 470 with 770.
    for (int side : {1, -1}) {
        const double outerX = side > 0 ? 330 : 910;
        const double innerX = side > 0 ? 470 : 770;
        const QPainterPath shape = curtainShape(rodY, outerX, innerX, tieY, bottomY, side);
        // Both ends share the same y, so the alternating tones become upright folds. Taking the
        // smaller and the larger x lets the same line serve both sides.
        QLinearGradient folds(std::min(outerX, innerX) - 20, 0, std::max(outerX, innerX) + 60, 0);
        for (int i = 0; i <= 10; ++i)
            folds.setColorAt(i / 10.0, i % 2 ? c("#c9852f") : c("#e0a447"));
        p.setPen(Qt::NoPen);
        p.setBrush(folds);
        p.drawPath(shape);
        // Tie-back.
        p.setBrush(c("#9c5a2a"));
        // Centred 27 pixels in from the outer edge, the band spans 315 to 399 on the left and so
        // covers the waist, which runs from 330 to 390.
        p.drawRoundedRect(QRectF(outerX + side * 27 - 42, tieY - 12, 84, 26), 12, 12);
    }
    // Rod with round ends.
    p.setBrush(c("#a77b4f"));
    // The rod comes last so that it hides the straight top edges of the curtains.
    p.drawRoundedRect(QRectF(300, rodY - 10, 640, 14), 7, 7);
    p.drawEllipse(QPointF(300, rodY - 3), 14, 14);
    p.drawEllipse(QPointF(940, rodY - 3), 14, 14);
}

void fairyLights(QPainter& p, QPainter& glow) {
    QPainterPath wire;
    wire.moveTo(320, 280);
    wire.quadTo(470, 400, 620, 300);
    wire.quadTo(770, 400, 920, 280);
    p.setPen(QPen(c("#2b2f45"), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wire);
    p.setPen(Qt::NoPen);
    const QColor bulbs[] = {c("#ffd36e"), c("#ffb36b"), c("#fff0a8")};
    // Seventeen bulbs are spaced evenly along the length of the wire, with both ends left bare.
    for (int i = 1; i < 18; ++i) {
        // A bulb is 8 pixels high from its centre, so the same drop makes it hang with its top on
        // the wire.
        const QPointF at = wire.pointAtPercent(i / 18.0) + QPointF(0, 8);
        p.setBrush(bulbs[i % 3]);
        p.drawEllipse(at, 6, 8);
        glow.setPen(Qt::NoPen);
        glow.setBrush(bulbs[i % 3]);
        // The glow layer gets a larger copy in the same colour, so the halo reaches beyond the
        // bulb once it is blurred.
        glow.drawEllipse(at, 10, 12);
    }
}

void bookshelf(QPainter& p) {
    const QRectF shelf(46, 600, 330, kFloor - 600 + 6);
    p.setPen(Qt::NoPen);
    p.setBrush(c("#7d5035"));
    p.drawRect(shelf);
    // The thicker bottom margin leaves a plinth. The space inside is 1560 - 600 + 6 - 58 = 908
    // high, which gives four rows of 227.
    const QRectF inside = shelf.adjusted(18, 18, -18, -40);
    p.setBrush(c("#4f3223"));
    p.drawRect(inside);
    const int rows = 4;
    const double rowH = inside.height() / rows;
    Rng rng(0xB00C5);
    const char* covers[] = {"#c8644a", "#e2b04a", "#4f8a7b", "#7f6aa8",
                            "#d98a6c", "#3f6f9a", "#e9dcc8", "#9bb35a"};
    for (int r = 0; r < rows; ++r) {
        const double bottom = inside.top() + rowH * (r + 1);
        // Board.
        p.setBrush(c("#8d5d3f"));
        p.drawRect(QRectF(shelf.left(), bottom - 14, shelf.width(), 16));
        double x = inside.left() + 8;
        // Rows count from the top. The second keeps 110 pixels free at the right for the vase and
        // the fourth 90 for the lying books; the others are filled almost to the side.
        const double limit = inside.right() - (r == 1 ? 110 : (r == 3 ? 90 : 8));
        while (x < limit - 20) {
            const double w = rng.range(20, 38), h = rowH * rng.range(0.62, 0.85);
            // A book that doesn't fit ends the row, even if a narrower one might have fitted.
            if (x + w > limit) break;
            const QColor cover = c(covers[rng.below(8)]);
            p.save();
            // The random draw comes before the test for room, so it is used up for every book and
            // the sequence doesn't depend on the space left.
            const bool lean = rng.chance(0.1) && x + w + 30 < limit;
            if (lean) {
                // Moving the origin to the book's lower left corner and back makes it turn about
                // that corner, so the foot stays in place while the top tips to the right.
                p.translate(x, bottom - 14);
                p.rotate(14);
                p.translate(-x, -(bottom - 14));
            }
            p.setBrush(cover);
            p.drawRoundedRect(QRectF(x, bottom - 14 - h, w, h), 3, 3);
            p.setBrush(cover.darker(125));
            p.drawRect(QRectF(x + 4, bottom - 14 - h + 16, w - 8, 5));
            p.drawRect(QRectF(x + 4, bottom - 14 - 22, w - 8, 5));
            p.restore();
            // A leaning book needs a wider gap, since its top reaches over the space beside it.
            x += w + (lean ? 26 : rng.range(1, 4));
        }
        if (r == 1) {
            // A small vase with a sprig.
            const QPointF foot(limit + 60, bottom - 14);
            p.setBrush(c("#d9c2a5"));
            p.drawRoundedRect(QRectF(foot.x() - 22, foot.y() - 70, 44, 70), 16, 16);
            p.setPen(QPen(c("#6f9a63"), 4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(foot + QPointF(0, -64), foot + QPointF(-16, -140));
            p.drawLine(foot + QPointF(0, -64), foot + QPointF(18, -130));
            p.setPen(Qt::NoPen);
            p.setBrush(c("#8fbf7a"));
            for (int i = 0; i < 6; ++i)
                p.drawEllipse(foot + QPointF(i % 2 ? 14 : -14, -86 - i * 9), 7, 4);
        }
        if (r == 3) {
            // A stack of books lying flat and a little globe.
            double y = bottom - 14;
            for (int i = 0; i < 3; ++i) {
                // With the offset of 4, the widest book, 86, ends exactly at the inner side of the
                // shelf, as 90 pixels were kept free.
                const double w = rng.range(70, 86);
                p.setBrush(c(covers[(i * 3 + 1) % 8]));
                p.drawRoundedRect(QRectF(limit + 4, y - 18, w, 18), 3, 3);
                y -= 18;
            }
        }
    }
    // Trailing ivy from a pot on top.
    const QPointF pot(shelf.left() + 90, shelf.top());
    p.setBrush(c("#c7714e"));
    QPainterPath potShape;
    potShape.moveTo(pot + QPointF(-40, -60));
    potShape.lineTo(pot + QPointF(40, -60));
    potShape.lineTo(pot + QPointF(30, 0));
    potShape.lineTo(pot + QPointF(-30, 0));
    potShape.closeSubpath();
    p.drawPath(potShape);
    p.setBrush(c("#b45f40"));
    p.drawRect(QRectF(pot.x() - 44, pot.y() - 64, 88, 14));
    const QColor leafTones[] = {c("#4f9468"), c("#3f7d5a"), c("#6aab78")};
    for (int vine = 0; vine < 3; ++vine) {
        QPainterPath stem;
        const QPointF start = pot + QPointF(-30 + vine * 30, -58);
        // The three vines hang 180, 270 and 360 pixels long. Their sideways reach is -20, 120 and
        // 30, so the middle one swings out and the others hang nearly straight.
        const double length = 180 + vine * 90;
        const double reach = vine == 1 ? 120.0 : -20.0 + vine * 25;
        stem.moveTo(start);
        stem.cubicTo(start + QPointF(reach * 0.6, 40), start + QPointF(reach, length * 0.5),
                     start + QPointF(reach * 0.8, length));
        p.setPen(QPen(c("#3d6e4c"), 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(stem);
        p.setPen(Qt::NoPen);
        for (int i = 1; i <= 10; ++i) {
            const QPointF at = stem.pointAtPercent(i / 10.0);
            p.setBrush(leafTones[(i + vine) % 3]);
            p.save();
            p.translate(at);
            p.rotate((i % 2 ? 40 : -40) + vine * 10);
            // Leaves alternate sides. Each is centred 10 pixels from the stem and is 13 long from
            // its centre, so its inner end overlaps the stem by 3 and doesn't float.
            p.drawEllipse(QPointF(i % 2 ? 10 : -10, 0), 13, 8);
            p.restore();
        }
    }
    for (int i = 0; i < 7; ++i) {
        p.setBrush(leafTones[i % 3]);
        p.drawEllipse(pot + QPointF(-36 + i * 12, -70 - (i % 3) * 10), 15, 10);
    }
}

void wallClock(QPainter& p) {
    // The middle of the bookshelf lies at 46 + 165 = 211, so the clock hangs centred above it.
    const QPointF at(211, 400);
    p.setPen(Qt::NoPen);
    p.setBrush(c("#2a3150", 0.35));
    p.drawEllipse(at + QPointF(6, 8), 76, 76);
    p.setBrush(c("#d9a441"));
    p.drawEllipse(at, 76, 76);
    p.setBrush(c("#f4ead9"));
    p.drawEllipse(at, 62, 62);
    p.setBrush(c("#5a4a3a"));
    for (int i = 0; i < 12; ++i) {
        const double a = i * kPi / 6;
        // Every third mark is larger, which picks out the quarters; step 0 points right, not up.
        p.drawEllipse(at + QPointF(50 * std::cos(a), 50 * std::sin(a)), i % 3 ? 2.5 : 4.5, i % 3 ? 2.5 : 4.5);
    }
    p.setPen(QPen(c("#3a2f28"), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at, at + QPointF(-22, -20));
    p.setPen(QPen(c("#3a2f28"), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(at, at + QPointF(36, -8));
    p.setPen(Qt::NoPen);
    p.setBrush(c("#c8644a"));
    p.drawEllipse(at, 6, 6);
}

void sillThings(QPainter& p, QPainter& glow) {
    // This must equal the top of the sill drawn in window, frame.bottom() - 6 = 1014, or the
    // things on it would float or sink.
    const double sill = 1014;
    // Cactus in a pot.
    p.setPen(Qt::NoPen);
    p.setBrush(c("#5f9a6a"));
    // The stem ends 30 pixels above the sill while the pot is 46 high, so the pot, painted
    // afterwards, hides its lower end.
    p.drawRoundedRect(QRectF(448, sill - 120, 36, 90), 18, 18);
    p.drawRoundedRect(QRectF(424, sill - 96, 22, 44), 11, 11);
    p.drawRoundedRect(QRectF(486, sill - 110, 20, 40), 10, 10);
    p.setBrush(c("#c7714e"));
    p.drawRoundedRect(QRectF(432, sill - 46, 68, 46), 6, 6);
    // Candle.
    p.setBrush(c("#f4ead9"));
    p.drawRoundedRect(QRectF(744, sill - 74, 30, 74), 4, 4);
    p.setBrush(c("#ffcf62"));
    QPainterPath flame;
    flame.moveTo(759, sill - 110);
    flame.cubicTo(772, sill - 92, 768, sill - 80, 759, sill - 78);
    flame.cubicTo(750, sill - 80, 746, sill - 92, 759, sill - 110);
    p.drawPath(flame);
    glow.setPen(Qt::NoPen);
    glow.setBrush(c("#ffb54a"));
    // A wider ellipse round the flame goes to the glow layer, not to the picture, and shows up
    // when that layer is blended in.
    glow.drawEllipse(QPointF(759, sill - 92), 26, 34);
    // Mug.
    p.setBrush(c("#7f6aa8"));
    p.drawRoundedRect(QRectF(790, sill - 52, 44, 52), 8, 8);
    p.setPen(QPen(c("#7f6aa8"), 6));
    p.setBrush(Qt::NoBrush);
    // The ring is centred 4 pixels outside the mug's right side. Its inner half merges with the
    // mug, which has the same colour, and the rest reads as a handle.
    p.drawEllipse(QPointF(838, sill - 28), 12, 12);
    p.setPen(Qt::NoPen);
}

void floorLamp(QPainter& p, QPainter& glow, QPainter& beam) {
    // The warm wall light in cozyRoom is centred on this same point, (965, 860); moving the lamp
    // means moving that glow too.
    const double x = 965, top = 860;
    p.setPen(Qt::NoPen);
    p.setBrush(c("#2b2d3d"));
    // The pole starts 10 pixels above the lower edge of the shade, which is painted later and
    // hides its top.
    p.drawRect(QRectF(x - 5, top + 60, 10, kFloor + 26 - top - 60));
    p.drawRoundedRect(QRectF(x - 60, kFloor + 14, 120, 16), 8, 8);
    QPainterPath shade;
    shade.moveTo(x - 62, top - 70);
    shade.lineTo(x + 62, top - 70);
    shade.lineTo(x + 104, top + 70);
    shade.lineTo(x - 104, top + 70);
    shade.closeSubpath();
    QLinearGradient light(0, top - 70, 0, top + 70);
    light.setColorAt(0, c("#f7d794"));
    light.setColorAt(1, c("#ffe9b8"));
    p.setBrush(light);
    p.drawPath(shade);
    glow.setPen(Qt::NoPen);
    glow.setBrush(c("#ffc46b"));
    glow.drawPath(shade);
    // The pool of light under the shade.
    QPainterPath cone;
    cone.moveTo(x - 104, top + 70);
    cone.lineTo(x + 104, top + 70);
    cone.lineTo(x + 330, kFloor + 120);
    cone.lineTo(x - 330, kFloor + 120);
    cone.closeSubpath();
    // The light fades to nothing at the lower edge of the cone, so no line shows on the floor. The
    // slanted sides stay hard here and are softened when cozyRoom blurs this layer.
    QLinearGradient fade(0, top + 70, 0, kFloor + 120);
    fade.setColorAt(0, c("#ffd58a", 0.30));
    fade.setColorAt(1, c("#ffd58a", 0.0));
    beam.setPen(Qt::NoPen);
    beam.setBrush(fade);
    beam.drawPath(cone);
}

void armchair(QPainter& p) {
    // Widths and sideways positions mostly follow from left and right, but the back, arms, cushion
    // and throw use fixed heights; changing seat alone moves only the two seat shapes.
    const double left = 540, right = 920, seat = 1420;
    p.setPen(Qt::NoPen);
    // Shadow on the floor.
    p.setBrush(c("#1f130c", 0.35));
    p.drawEllipse(QPointF((left + right) / 2, kFloor + 40), (right - left) * 0.58, 28);
    // Legs.
    p.setBrush(c("#4a2e20"));
    for (double lx : {left + 40, right - 52}) {
        QPainterPath leg;
        leg.moveTo(lx, kFloor - 10);
        leg.lineTo(lx + 12, kFloor - 10);
        // The legs start at x = 580 and 868, so the test against 700 tells left from right and
        // splays each foot outwards: to 568 to 576 on the left and 876 to 884 on the right.
        leg.lineTo(lx + (lx < 700 ? -4 : 16), kFloor + 40);
        leg.lineTo(lx + (lx < 700 ? -12 : 8), kFloor + 40);
        leg.closeSubpath();
        p.drawPath(leg);
    }
    // Back.
    p.setBrush(c("#a94b38"));
    p.drawRoundedRect(QRectF(left + 40, 1120, right - left - 80, 340), 70, 70);
    p.setBrush(c("#b9563f"));
    p.drawRoundedRect(QRectF(left + 62, 1140, right - left - 124, 290), 56, 56);
    // Seat.
    p.setBrush(c("#c2614a"));
    // The seat overlaps the lowest 40 pixels of the back, which hides the back's rounded bottom
    // corners. The arms then cover the ends of both.
    p.drawRoundedRect(QRectF(left + 40, seat, right - left - 80, 110), 34, 34);
    p.setBrush(c("#a94b38"));
    p.drawRoundedRect(QRectF(left + 30, seat + 70, right - left - 60, 90), 30, 30);
    // Arms.
    p.setBrush(c("#9c4431"));
    p.drawRoundedRect(QRectF(left, 1330, 90, 240), 44, 44);
    p.drawRoundedRect(QRectF(right - 90, 1330, 90, 240), 44, 44);
    p.setBrush(c("#b3523d"));
    p.drawRoundedRect(QRectF(left + 8, 1330, 74, 60), 36, 30);
    p.drawRoundedRect(QRectF(right - 82, 1330, 74, 60), 36, 30);
    // Cushion.
    p.setBrush(c("#e2b04a"));
    p.save();
    // The cushion is drawn round a local origin so that its buttons tilt with it.
    p.translate(690, 1350);
    p.rotate(-10);
    p.drawRoundedRect(QRectF(-80, -62, 160, 124), 40, 40);
    p.setBrush(c("#cf9a36"));
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(i * 40, 0), 8, 8);
    p.restore();
    // A knitted throw over the right arm.
    QPainterPath throwShape;
    // The cloth spans 800 to 924, wider than the arm beneath it at 830 to 920, so it seems to wrap
    // over both sides.
    throwShape.moveTo(right - 120, 1320);
    throwShape.cubicTo(right - 40, 1300, right + 10, 1320, right + 4, 1360);
    throwShape.lineTo(right - 6, 1560);
    throwShape.lineTo(right - 96, 1540);
    throwShape.cubicTo(right - 90, 1460, right - 110, 1380, right - 120, 1320);
    p.setBrush(c("#e9dcc6"));
    p.drawPath(throwShape);
    p.setPen(QPen(c("#c9b99f"), 5));
    for (int i = 0; i < 5; ++i) {
        const double y = 1390 + i * 34;
        p.drawLine(QPointF(right - 100 + i * 1.5, y), QPointF(right - 4, y + 6));
    }
    p.setPen(QPen(c("#e9dcc6"), 3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const double x = right - 94 + i * 12;
        // Each thread starts 2 pixels lower than the one before, which keeps the fringe close to
        // the sloping hem.
        p.drawLine(QPointF(x, 1544 + i * 2), QPointF(x, 1566 + i * 2));
    }
    p.setPen(Qt::NoPen);
}

void bigPlant(QPainter& p) {
    const QPointF pot(450, kFloor + 30);
    p.setPen(Qt::NoPen);
    p.setBrush(c("#1f130c", 0.35));
    p.drawEllipse(pot + QPointF(0, 10), 90, 18);
    Rng rng(0x91A47);
    const QColor tones[] = {c("#3f7d5a"), c("#4f9468"), c("#2f6a4a"), c("#5ea474")};
    // Leaves from the back to the front.
    for (int i = 0; i < 11; ++i) {
        // Straight up is -pi / 2, and the spread of one radian lets leaves lean up to about 57
        // degrees to either side.
        const double a = -kPi / 2 + rng.range(-1.0, 1.0);
        const double len = rng.range(200, 360);
        // Stems start 150 pixels above the pot's foot, behind the rim that spans 142 to 170. The
        // pot is painted after the leaves and hides where they begin.
        const QPointF base = pot + QPointF(rng.range(-16, 16), -150);
        const QPointF tip = base + QPointF(std::cos(a) * len, std::sin(a) * len);
        p.setPen(QPen(c("#2f5e40"), 4, Qt::SolidLine, Qt::RoundCap));
        // The first 45 percent is bare stem and the leaf takes the rest, plus 30 pixels. With a
        // length of 300 the stem is 135 and the leaf 165 + 30 = 195 long and built on w = 82.
        const QPointF leafBase = base + (tip - base) * 0.45;
        p.drawLine(base, leafBase);
        p.setPen(Qt::NoPen);
        const QColor tone = tones[rng.below(4)];
        p.setBrush(tone);
        p.save();
        p.translate(leafBase);
        // From here x runs along the leaf from its base to its tip, so the outline, the cuts and
        // the midrib need no angles.
        p.rotate(std::atan2(tip.y() - leafBase.y(), tip.x() - leafBase.x()) * 180 / kPi);
        const double l = QLineF(leafBase, tip).length() + 30, w = l * 0.42;
        QPainterPath leaf;
        leaf.moveTo(0, 0);
        leaf.cubicTo(l * 0.2, -w, l * 0.85, -w * 0.8, l, 0);
        leaf.cubicTo(l * 0.85, w * 0.8, l * 0.2, w, 0, 0);
        // Split leaves cut in from the edges.
        for (int k = 1; k <= 3; ++k) {
            QPainterPath slot;
            // The cuts are placed around 0.45, 0.65 and 0.85 of the leaf's length.
            const double sx = l * (0.25 + 0.2 * k);
            for (int sign : {-1, 1}) {
                slot.moveTo(sx + 4, sign * w);
                slot.lineTo(sx + 12, sign * w);
                // Each cut begins outside the leaf, at w, and stops at 0.3 of it, so the leaf
                // stays whole along the midrib. The slant towards the base makes the lobes point
                // forward.
                slot.lineTo(sx - 8, sign * w * 0.3);
                slot.lineTo(sx - 14, sign * w * 0.3);
                slot.closeSubpath();
            }
            leaf = leaf.subtracted(slot);
        }
        p.drawPath(leaf);
        p.setPen(QPen(tone.darker(125), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 0), QPointF(l * 0.9, 0));
        p.setPen(Qt::NoPen);
        p.restore();
    }
    QPainterPath potShape;
    potShape.moveTo(pot + QPointF(-80, -160));
    potShape.lineTo(pot + QPointF(80, -160));
    potShape.lineTo(pot + QPointF(62, 0));
    potShape.lineTo(pot + QPointF(-62, 0));
    potShape.closeSubpath();
    p.setBrush(c("#d07b55"));
    p.drawPath(potShape);
    p.setBrush(c("#b9653f"));
    p.drawRect(QRectF(pot.x() - 86, pot.y() - 170, 172, 28));
    p.setBrush(c("#e08d66"));
    p.drawRect(QRectF(pot.x() - 70, pot.y() - 120, 12, 100));
}

void rugAndCat(QPainter& p) {
    // The rug is painted before the armchair and the plant, so anything that reaches over it
    // appears to stand in front.
    const QPointF centre(470, 1775);
    p.setPen(Qt::NoPen);
    p.setBrush(c("#8e3f38"));
    p.drawEllipse(centre, 440, 110);
    p.setBrush(c("#b3574a"));
    p.drawEllipse(centre, 400, 92);
    p.setPen(QPen(c("#e2b04a", 0.8), 5, Qt::DashLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 350, 72);
    p.setPen(Qt::NoPen);

    // A cat asleep, curled up.
    const QPointF cat(300, 1740);
    p.setBrush(c("#1f130c", 0.25));
    p.drawEllipse(cat + QPointF(10, 46), 120, 20);
    p.setBrush(c("#6b6f86"));
    // The cat is stacked from simple shapes: a dark body, a lighter back, the tail across the
    // front and the head last, over the end of the tail.
    p.drawEllipse(cat, 118, 62);
    p.setBrush(c("#7c8099"));
    p.drawEllipse(cat + QPointF(-10, -10), 90, 44);
    // Tail wrapped round the front.
    p.setPen(QPen(c("#5d6178"), 26, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath tail;
    tail.moveTo(cat + QPointF(108, 20));
    tail.cubicTo(cat + QPointF(100, 70), cat + QPointF(-40, 80), cat + QPointF(-90, 46));
    p.drawPath(tail);
    p.setPen(Qt::NoPen);
    // Head resting on the front.
    const QPointF head = cat + QPointF(-86, 6);
    p.setBrush(c("#7c8099"));
    QPainterPath ears;
    // Both ears stand on points inside the head's ellipse, so the head, painted after them in the
    // same colour, hides their lower edges.
    ears.moveTo(head + QPointF(-40, -18));
    ears.lineTo(head + QPointF(-34, -66));
    ears.lineTo(head + QPointF(-8, -36));
    ears.closeSubpath();
    ears.moveTo(head + QPointF(8, -36));
    ears.lineTo(head + QPointF(34, -64));
    ears.lineTo(head + QPointF(40, -16));
    ears.closeSubpath();
    p.drawPath(ears);
    p.drawEllipse(head, 50, 42);
    p.setPen(QPen(c("#3a3c4e"), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree. Going from 200 through 270 to 340 draws the bottom of
    // the ellipse, a lid curving down like a closed eye.
    p.drawArc(QRectF(head.x() - 30, head.y() - 10, 20, 14), 200 * 16, 140 * 16);
    p.drawArc(QRectF(head.x() + 8, head.y() - 10, 20, 14), 200 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(c("#e79aa4"));
    p.drawEllipse(head + QPointF(-1, 12), 5, 4);
}

} // namespace

namespace scenes {

// Paints the whole room into one picture while lights collect in two transparent layers, then
// blends in the lamp's beam, the glow and last the dark corners. The light has to come after the
// objects, or furniture painted later would cover it.
QImage cozyRoom() {
    QImage image = canvas();
    QImage glowLayer = layer(), beamLayer = layer();
    {
        // Three painters are open at once, each on an image of its own. The block closes them all
        // before the layers are blurred and the picture is blended.
        QPainter p(&image), glow(&glowLayer), beam(&beamLayer);
        beam.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::Antialiasing);
        glow.setRenderHint(QPainter::Antialiasing);
        wallAndFloor(p);
        // Warm light from the lamp spreads over the wall.
        radialGlow(p, QPointF(965, 860), 760, c("#ffb85c", 0.33), 0.9);
        // From here the order decides what covers what: curtains overlap the window frame, the
        // lights hang in front of the curtains, and the lamp comes last. The helpers share p and
        // leave pen and brush changed, so each sets its own pen before drawing outlines or shapes.
        window(p);
        curtains(p);
        fairyLights(p, glow);
        wallClock(p);
        bookshelf(p);
        sillThings(p, glow);
        rugAndCat(p);
        armchair(p);
        bigPlant(p);
        floorLamp(p, glow, beam);
    }
    drawOver(image, blurred(beamLayer, 24));
    // The same lights are added twice, with 14 for a close, strong halo and 50 for a wide, fainter
    // one. Screen blending can only brighten what lies beneath.
    addGlow(image, glowLayer, 14, 0.8, QPainter::CompositionMode_Screen);
    addGlow(image, glowLayer, 50, 0.5, QPainter::CompositionMode_Screen);
    // Corners fall into shadow, which keeps the middle soft.
    QImage vignette = layer();
    {
        QPainter p(&vignette);
        QRadialGradient g(QPointF(kWidth * 0.6, kHeight * 0.5), kHeight * 0.75);
        // The picture stays untouched up to 0.55 * 0.75, about 0.41 of its height, from the
        // centre. Both stops have the same colour and differ in alpha alone, so the shadow deepens
        // without changing its hue.
        g.setColorAt(0.55, QColor(10, 8, 20, 0));
        g.setColorAt(1.0, QColor(10, 8, 20, 120));
        p.fillRect(vignette.rect(), g);
    }
    drawOver(image, vignette);
    return image;
}

} // namespace scenes
