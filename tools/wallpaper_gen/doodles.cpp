// Light and dark doodle patterns: small line drawings scattered evenly over a soft gradient.
#include "art.h"
#include "scenes.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <functional>

using namespace art;

namespace {

// Every doodle is drawn in a box of about -50..50 around its centre.
using Doodle = std::function<QPainterPath()>;

// Scatters small line drawings over a slanted gradient without crowding them. The shape functions
// return paths around the origin, and doodles() gathers them in a table from which drawDoodles
// picks by random index. It throws random positions, keeps those where fits() finds room and
// records them in one list shared by both passes, so the fillers land only where doodles left
// space. doodleLight and doodleDark differ in ramp, seed and inks; both paint the gradient first,
// because the translucent ink goes on top. Paths are stroked and not filled, so open and crossing
// lines are fine.
QPainterPath chatBubble() {
    QPainterPath p;
    p.addRoundedRect(QRectF(-46, -36, 92, 60), 18, 18);
    QPainterPath tail;
    tail.moveTo(-22, 22);
    tail.lineTo(-30, 40);
    tail.lineTo(-6, 24);
    p = p.united(tail);
    for (int i = -1; i <= 1; ++i)
        p.addEllipse(QPointF(i * 20, -6), 4, 4);
    return p;
}

// Runs from the bottom tip up the left side to the notch at (0, -20) and back down the right. The
// right half mirrors the left, so a change to one control point needs its twin changed too.
QPainterPath heart() {
    QPainterPath p;
    p.moveTo(0, 40);
    p.cubicTo(-18, 26, -48, 6, -46, -16);
    p.cubicTo(-44, -38, -14, -44, 0, -20);
    p.cubicTo(14, -44, 44, -38, 46, -16);
    p.cubicTo(48, 6, 18, 26, 0, 40);
    return p;
}

QPainterPath star(double outer = 46, double inner = 20, int points = 5) {
    QPainterPath p;
    for (int i = 0; i < points * 2; ++i) {
        // Even corners lie on the outer radius and odd ones on the inner. With five points the
        // step is 36 degrees, and the start at -90 degrees puts the first tip at the top, since y
        // grows downwards.
        const double r = i % 2 ? inner : outer;
        const double a = -kPi / 2 + i * kPi / points;
        const QPointF pt(r * std::cos(a), r * std::sin(a));
        i ? p.lineTo(pt) : p.moveTo(pt);
    }
    p.closeSubpath();
    return p;
}

QPainterPath paperPlane() {
    QPainterPath p;
    p.moveTo(-46, -4);
    p.lineTo(46, -34);
    p.lineTo(14, 38);
    p.lineTo(-2, 12);
    p.closeSubpath();
    // The folds are separate subpaths inside the closed outline; they start at its corner (-2, 12)
    // so that the strokes meet.
    p.moveTo(-2, 12);
    p.lineTo(46, -34);
    p.moveTo(-2, 12);
    p.lineTo(-6, 34);
    p.lineTo(8, 22);
    return p;
}

QPainterPath coffeeCup() {
    QPainterPath p;
    p.moveTo(-36, -8);
    p.lineTo(22, -8);
    p.lineTo(16, 30);
    p.quadTo(14, 38, 6, 38);
    p.lineTo(-20, 38);
    p.quadTo(-28, 38, -30, 30);
    p.closeSubpath();
    // The handle starts and ends on the sloping right wall, which is at about x = 21 for y = 0 and
    // x = 17 for y = 22. If the cup changes shape, these points have to follow.
    p.moveTo(21, 0);
    p.cubicTo(42, -4, 42, 22, 18, 22);
    p.moveTo(-44, 44);
    p.lineTo(30, 44);
    for (int i = 0; i < 3; ++i) {
        // Three curls at x = -22, -8 and 6, bent first left and then right by their two control
        // points.
        const double x = -22 + i * 14;
        p.moveTo(x, -18);
        p.cubicTo(x - 8, -26, x + 8, -32, x, -42);
    }
    return p;
}

QPainterPath musicNotes() {
    QPainterPath p;
    p.addEllipse(QPointF(-28, 30), 13, 10);
    p.addEllipse(QPointF(24, 22), 13, 10);
    // The stems stand one unit inside the right edge of the note heads (-28 + 13 = -15 and 24 + 13
    // = 37), so line and head touch. The second beam runs 14 below the first.
    p.moveTo(-16, 30);
    p.lineTo(-16, -30);
    p.lineTo(36, -40);
    p.lineTo(36, 22);
    p.moveTo(-16, -16);
    p.lineTo(36, -26);
    return p;
}

QPainterPath cloud() {
    QPainterPath p;
    p.moveTo(-40, 22);
    p.cubicTo(-58, 22, -56, -4, -36, -2);
    p.cubicTo(-36, -28, -2, -34, 6, -14);
    p.cubicTo(16, -30, 42, -22, 38, 0);
    p.cubicTo(58, 2, 56, 22, 38, 22);
    p.closeSubpath();
    return p;
}

QPainterPath smiley() {
    QPainterPath p;
    p.addEllipse(QPointF(0, 0), 42, 42);
    p.addEllipse(QPointF(-14, -10), 4, 5);
    p.addEllipse(QPointF(14, -10), 4, 5);
    p.moveTo(-20, 10);
    p.quadTo(0, 30, 20, 10);
    return p;
}

QPainterPath envelope() {
    QPainterPath p;
    p.addRoundedRect(QRectF(-44, -30, 88, 60), 6, 6);
    p.moveTo(-42, -26);
    p.lineTo(0, 6);
    p.lineTo(42, -26);
    return p;
}

QPainterPath camera() {
    QPainterPath p;
    p.addRoundedRect(QRectF(-44, -24, 88, 58), 10, 10);
    // The hump is left open at the bottom, where the top edge of the body at y = -24 already
    // closes it.
    p.moveTo(-16, -24);
    p.lineTo(-10, -36);
    p.lineTo(10, -36);
    p.lineTo(16, -24);
    p.addEllipse(QPointF(0, 5), 17, 17);
    p.addEllipse(QPointF(30, -12), 3, 3);
    return p;
}

QPainterPath moon() {
    QPainterPath outer;
    outer.addEllipse(QPointF(0, 0), 40, 40);
    QPainterPath bite;
    bite.addEllipse(QPointF(20, -14), 34, 34);
    // The bite is centred about 24 units up and to the right and has radius 34, so it cuts through
    // the rim of the larger disc and leaves a crescent open to the upper right.
    QPainterPath p = outer.subtracted(bite);
    p.addPath(star(9, 4, 4).translated(30, 26));
    return p;
}

QPainterPath flower() {
    QPainterPath p;
    for (int i = 0; i < 5; ++i) {
        const double a = i * 2 * kPi / 5 - kPi / 2;
        QPainterPath petal;
        petal.addEllipse(QPointF(0, -24), 13, 20);
        QTransform t;
        // The petal is drawn pointing up, and the added quarter turn cancels the one taken off
        // above, so the turns are 0, 72, 144 degrees and so on, with the first petal upright.
        t.rotateRadians(a + kPi / 2);
        p.addPath(t.map(petal));
    }
    p.addEllipse(QPointF(0, 0), 10, 10);
    return p;
}

QPainterPath balloon() {
    QPainterPath p;
    p.moveTo(0, 18);
    p.cubicTo(-40, 4, -34, -46, 0, -46);
    p.cubicTo(34, -46, 40, 4, 0, 18);
    p.moveTo(0, 18);
    p.lineTo(-6, 26);
    p.lineTo(6, 26);
    p.closeSubpath();
    p.moveTo(0, 26);
    p.cubicTo(10, 34, -10, 40, 2, 50);
    p.moveTo(-16, -28);
    p.quadTo(-20, -16, -16, -6);
    return p;
}

QPainterPath lightning() {
    QPainterPath p;
    p.moveTo(8, -46);
    p.lineTo(-24, 6);
    p.lineTo(-2, 6);
    p.lineTo(-10, 46);
    p.lineTo(24, -8);
    p.lineTo(2, -8);
    p.closeSubpath();
    return p;
}

QPainterPath gift() {
    QPainterPath p;
    p.addRect(QRectF(-36, -10, 72, 50));
    p.addRect(QRectF(-42, -24, 84, 14));
    p.moveTo(0, -24);
    p.lineTo(0, 40);
    // Each loop of the bow leaves the knot at (0, -24), curves out and returns there by a straight
    // line, so the second can start without a move.
    p.moveTo(0, -24);
    p.cubicTo(-10, -48, -34, -40, -22, -28);
    p.lineTo(0, -24);
    p.cubicTo(10, -48, 34, -40, 22, -28);
    p.lineTo(0, -24);
    return p;
}

QPainterPath pencil() {
    QPainterPath p;
    p.moveTo(-40, 40);
    p.lineTo(-34, 18);
    p.lineTo(22, -38);
    p.lineTo(38, -22);
    p.lineTo(-18, 34);
    p.closeSubpath();
    p.moveTo(-34, 18);
    p.lineTo(-18, 34);
    // This line runs parallel to the end of the shaft, 10 units down in both x and y, and marks
    // off the tip opposite the point.
    p.moveTo(12, -28);
    p.lineTo(28, -12);
    return p;
}

QPainterPath sun() {
    QPainterPath p;
    p.addEllipse(QPointF(0, 0), 20, 20);
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        // Rays run from 30 to 44 units out, which leaves a gap of 10 around the disc of radius 20.
        p.moveTo(30 * std::cos(a), 30 * std::sin(a));
        p.lineTo(44 * std::cos(a), 44 * std::sin(a));
    }
    return p;
}

QPainterPath leaf() {
    QPainterPath p;
    p.moveTo(-38, 38);
    p.cubicTo(-40, -10, -6, -40, 40, -40);
    p.cubicTo(40, 6, 10, 40, -38, 38);
    // The midrib follows the diagonal where y = -x and pokes out past the lower tip as a stalk.
    // Both side veins begin on that diagonal, at (-10, 10) and (4, -4).
    p.moveTo(-44, 44);
    p.lineTo(20, -20);
    p.moveTo(-10, 10);
    p.lineTo(-10, -8);
    p.moveTo(4, -4);
    p.lineTo(16, 4);
    return p;
}

QPainterPath planet() {
    QPainterPath p;
    p.addEllipse(QPointF(0, 0), 26, 26);
    QPainterPath ring;
    ring.addEllipse(QPointF(0, 0), 48, 14);
    QTransform t;
    t.rotate(-20);
    QPainterPath front = t.map(ring);
    QPainterPath hidden;
    // The radius is 3 more than the planet's 26, so a small gap stays between the planet and the
    // two ends of the ring.
    hidden.addEllipse(QPointF(0, 0), 29, 29);
    // Only the part of the ring outside the planet shows, plus its front arc.
    p.addPath(front.subtracted(hidden));
    return p;
}

QPainterPath catFace() {
    QPainterPath p;
    p.moveTo(-36, -2);
    p.lineTo(-34, -40);
    p.lineTo(-14, -26);
    p.quadTo(0, -30, 14, -26);
    p.lineTo(34, -40);
    p.lineTo(36, -2);
    p.cubicTo(36, 30, -36, 30, -36, -2);
    p.closeSubpath();
    p.addEllipse(QPointF(-13, -4), 3.5, 4.5);
    p.addEllipse(QPointF(13, -4), 3.5, 4.5);
    p.moveTo(-4, 6);
    p.lineTo(4, 6);
    p.lineTo(0, 10);
    p.closeSubpath();
    p.moveTo(0, 10);
    p.quadTo(-6, 16, -10, 12);
    p.moveTo(0, 10);
    p.quadTo(6, 16, 10, 12);
    // The whiskers are written once and mirrored through the sign of x.
    for (int s : {-1, 1}) {
        p.moveTo(s * 24, 6);
        p.lineTo(s * 46, 2);
        p.moveTo(s * 24, 12);
        p.lineTo(s * 46, 14);
    }
    return p;
}

QPainterPath headphones() {
    QPainterPath p;
    p.moveTo(-34, 10);
    // The band ends at x = -34 and 34, y = 10, inside the two ear cups, so it reaches them without
    // a gap.
    p.cubicTo(-38, -52, 38, -52, 34, 10);
    p.addRoundedRect(QRectF(-44, 4, 18, 34), 7, 7);
    p.addRoundedRect(QRectF(26, 4, 18, 34), 7, 7);
    return p;
}

QPainterPath sparkle() {
    QPainterPath p;
    p.moveTo(0, -44);
    // Control points close to the centre pull each side inwards, which gives four long thin tips.
    p.quadTo(4, -4, 44, 0);
    p.quadTo(4, 4, 0, 44);
    p.quadTo(-4, 4, -44, 0);
    p.quadTo(-4, -4, 0, -44);
    p.addPath(star(10, 4, 4).translated(30, -30));
    return p;
}

QPainterPath iceCream() {
    QPainterPath p;
    p.moveTo(-22, -4);
    p.lineTo(0, 46);
    p.lineTo(22, -4);
    p.moveTo(-12, 18);
    p.lineTo(10, 6);
    p.moveTo(-6, 32);
    p.lineTo(6, 26);
    p.moveTo(-26, -4);
    p.cubicTo(-40, -6, -36, -30, -18, -26);
    p.cubicTo(-16, -48, 16, -48, 18, -26);
    p.cubicTo(36, -30, 40, -6, 26, -4);
    p.closeSubpath();
    return p;
}

QPainterPath umbrella() {
    QPainterPath p;
    p.moveTo(-46, 0);
    p.cubicTo(-44, -50, 44, -50, 46, 0);
    // Six scallops lead back from right to left and end at (-46, 0), where the canopy began, so
    // the outline closes without closeSubpath().
    p.quadTo(38, -10, 30, 0);
    p.quadTo(22, -10, 15, 0);
    p.quadTo(7, -10, 0, 0);
    p.quadTo(-7, -10, -15, 0);
    p.quadTo(-22, -10, -30, 0);
    p.quadTo(-38, -10, -46, 0);
    // The pole starts at the crown of the canopy: the curve above peaks at y = -37.5.
    p.moveTo(0, -38);
    p.lineTo(0, 36);
    p.quadTo(0, 46, -10, 46);
    p.quadTo(-18, 46, -18, 38);
    return p;
}

QPainterPath cupcake() {
    QPainterPath p;
    p.moveTo(-30, 4);
    p.lineTo(-22, 42);
    p.lineTo(22, 42);
    p.lineTo(30, 4);
    for (int i = -1; i <= 1; ++i) {
        p.moveTo(i * 12, 8);
        p.lineTo(i * 10, 40);
    }
    p.moveTo(-34, 4);
    p.cubicTo(-48, -2, -36, -24, -20, -20);
    p.cubicTo(-18, -42, 18, -42, 20, -20);
    p.cubicTo(36, -24, 48, -2, 34, 4);
    p.closeSubpath();
    p.addEllipse(QPointF(0, -40), 6, 6);
    return p;
}

QPainterPath glasses() {
    QPainterPath p;
    p.addEllipse(QPointF(-24, 4), 18, 16);
    p.addEllipse(QPointF(24, 4), 18, 16);
    p.moveTo(-6, 0);
    p.quadTo(0, -6, 6, 0);
    p.moveTo(-42, 0);
    p.lineTo(-48, -14);
    p.moveTo(42, 0);
    p.lineTo(48, -14);
    return p;
}

QPainterPath rocket() {
    QPainterPath p;
    p.moveTo(0, -48);
    p.cubicTo(20, -32, 22, 0, 14, 24);
    p.lineTo(-14, 24);
    p.cubicTo(-22, 0, -20, -32, 0, -48);
    p.closeSubpath();
    p.addEllipse(QPointF(0, -14), 8, 8);
    p.moveTo(-16, 6);
    p.lineTo(-30, 26);
    p.lineTo(-14, 24);
    p.moveTo(16, 6);
    p.lineTo(30, 26);
    p.lineTo(14, 24);
    p.moveTo(-8, 32);
    p.lineTo(-10, 44);
    p.moveTo(8, 32);
    p.lineTo(10, 44);
    p.moveTo(0, 32);
    p.lineTo(0, 48);
    return p;
}

QPainterPath plant() {
    QPainterPath p;
    p.moveTo(-22, 14);
    p.lineTo(22, 14);
    p.lineTo(16, 46);
    p.lineTo(-16, 46);
    p.closeSubpath();
    p.moveTo(0, 14);
    p.lineTo(0, -20);
    // Leaves begin and end on the stem at x = 0, at heights between its foot at 14 and its top at
    // -20.
    p.moveTo(0, -4);
    p.cubicTo(-10, -20, -34, -20, -36, -6);
    p.cubicTo(-24, 2, -8, 0, 0, -4);
    p.moveTo(0, -14);
    p.cubicTo(10, -34, 34, -34, 36, -20);
    p.cubicTo(24, -10, 8, -10, 0, -14);
    p.moveTo(0, -20);
    p.cubicTo(-8, -32, -4, -44, 2, -48);
    p.cubicTo(8, -40, 6, -28, 0, -20);
    return p;
}

// Built on the first call and then shared by reference. drawDoodles picks by position in this
// list, so inserting, removing or reordering an entry changes both wallpapers. The star needs a
// lambda because its default arguments are lost when the function itself is stored.
const std::vector<Doodle>& doodles() {
    static const std::vector<Doodle> all = {
        chatBubble, heart,     [] { return star(); },
        paperPlane, coffeeCup, musicNotes,
        cloud,      smiley,    envelope,
        camera,     moon,      flower,
        balloon,    lightning, gift,
        pencil,     sun,       leaf,
        planet,     catFace,   headphones,
        sparkle,    iceCream,  umbrella,
        cupcake,    glasses,   rocket,
        plant,
    };
    return all;
}

// Tiny fillers for the gaps between doodles.
QPainterPath filler(Rng& rng) {
    QPainterPath p;
    // The shapes stay within 16 units of the origin, inside the radius of 22 that drawDoodles
    // reserves for them. A new one should do the same.
    switch (rng.below(5)) {
    case 0:
        p.addEllipse(QPointF(0, 0), 6, 6);
        break;
    case 1:
        p.moveTo(-8, 0);
        p.lineTo(8, 0);
        p.moveTo(0, -8);
        p.lineTo(0, 8);
        break;
    case 2:
        p.moveTo(-14, 4);
        p.quadTo(-7, -8, 0, 0);
        p.quadTo(7, 8, 14, -4);
        break;
    case 3:
        p.addEllipse(QPointF(0, 0), 2.5, 2.5);
        p.addEllipse(QPointF(12, -6), 2.5, 2.5);
        break;
    default:
        p.addPath(star(9, 4, 4));
        break;
    }
    return p;
}

// A taken circle: nothing else may be placed so that its own circle overlaps this one.
struct Placed {
    QPointF at;
    double radius;
};

// Compares squared distances, which spares the square root. Circles that just touch are allowed.
// Positions with radii 56 and 22, for example, need centres at least 78 apart.
bool fits(const std::vector<Placed>& placed, QPointF at, double radius) {
    for (const Placed& other : placed) {
        const double dx = other.at.x() - at.x(), dy = other.at.y() - at.y();
        const double gap = other.radius + radius;
        if (dx * dx + dy * dy < gap * gap) return false;
    }
    return true;
}

// Scatters doodles by dart throwing, then fills the gaps with fillers. Lines only, one colour per layer.
void drawDoodles(QImage& image, uint64_t seed, const std::vector<QColor>& inks, double width) {
    // The inks must hold at least one colour, since a pen is picked from them by index.
    Rng rng(seed);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    std::vector<Placed> placed;
    const auto& shapes = doodles();
    int lastShape = -1;
    // A fixed number of throws bounds the work; as the canvas fills up, nearly all of the later
    // ones miss. Centres may lie 40 pixels outside, so the pattern runs off the edges instead of
    // stopping at them.
    for (int tries = 0; tries < 60000; ++tries) {
        const QPointF at(rng.range(-40, kWidth + 40), rng.range(-40, kHeight + 40));
        const double size = rng.range(76, 96);
        // Half the scaled box plus a margin: size 80 gives a box reaching 40 from its centre and a
        // radius of 56, so two such doodles sit at least 112 apart.
        const double radius = size * 0.55 + 12;
        if (!fits(placed, at, radius)) continue;
        placed.push_back({at, radius});
        int shape = rng.below(int(shapes.size()));
        // Moves on to the next shape when the same one comes up twice in a row, wrapping from the
        // last to the first. This compares the order of placing, not neighbours on the canvas.
        if (shape == lastShape) shape = (shape + 1) % int(shapes.size());
        lastShape = shape;
        QTransform t;
        // Qt applies these in reverse: the path is scaled first, then turned, then moved. Moving
        // first would swing the doodle around the corner of the image.
        t.translate(at.x(), at.y());
        t.rotate(rng.range(-28, 28));
        t.scale(size / 100, size / 100);
        QPen pen(inks[rng.below(int(inks.size()))], width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The path is mapped instead of the painter, so the pen keeps its width whatever the
        // doodle's size. One stroke for the whole path also means that crossing lines do not
        // darken twice.
        p.drawPath(t.map(shapes[shape]()));
    }
    // Runs after the doodles and against the same list. Fillers are not scaled, and the brush is
    // still empty from before, so they too are outlines.
    for (int tries = 0; tries < 40000; ++tries) {
        const QPointF at(rng.range(0, kWidth), rng.range(0, kHeight));
        if (!fits(placed, at, 22)) continue;
        placed.push_back({at, 22});
        QTransform t;
        t.translate(at.x(), at.y());
        t.rotate(rng.range(0, 360));
        p.setPen(
            QPen(inks[rng.below(int(inks.size()))], width * 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(t.map(filler(rng)));
    }
}

QImage gradientCanvas(const Ramp& ramp, double angleDegrees) {
    QImage image = canvas();
    const double a = angleDegrees * kPi / 180;
    const double dx = std::cos(a), dy = std::sin(a);
    // The length of the canvas as seen along the gradient direction. At 70 degrees it is about 369
    // + 1804 = 2174 pixels, which puts the top left corner at 0 and the bottom right at 1.
    const double span = std::abs(dx) * kWidth + std::abs(dy) * kHeight;
    shade(image, [&](int x, int y) {
        const double t = ((x - kWidth / 2.0) * dx + (y - kHeight / 2.0) * dy) / span + 0.5;
        return ramp.at(t);
    });
    return image;
}

} // namespace

namespace scenes {

QImage doodleLight() {
    const Ramp ramp{{0.0, "#d9ead3"}, {0.5, "#e6ecc9"}, {1.0, "#efe3c4"}};
    QImage image = gradientCanvas(ramp, 70);
    drawDoodles(image, 0xD00D1E,
                {hexColor("#5d7a4f", 0.30), hexColor("#6d7f3e", 0.26), hexColor("#7a6a48", 0.24)}, 3.6);
    return image;
}

QImage doodleDark() {
    const Ramp ramp{{0.0, "#132033"}, {0.55, "#1a2340"}, {1.0, "#251e3d"}};
    QImage image = gradientCanvas(ramp, 70);
    drawDoodles(image, 0xDA7C0DE,
                {hexColor("#a9c0e4", 0.21), hexColor("#c0ade8", 0.19), hexColor("#93d6cc", 0.17)}, 3.6);
    return image;
}

} // namespace scenes
