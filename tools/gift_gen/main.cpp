// Draws the fifteen built-in gift pictures as 512 px WebP files on transparency (shown from 24 to 210
// logical pixels): each object fills its square, shaded with gradients, a highlight and a dark outline.
#include "../common/picture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {

// The drawings below place everything with literal coordinates meant for a 512 square. Changing
// this value resizes the canvas and moves the centre that shrunk() scales about, but it does not
// rescale the artwork itself.
constexpr int kSide = 512;
// Default outline width in canvas units. The pen is centred on the path, so 4.5 of the 9 falls
// outside the shape; artwork close to the canvas edge needs that much room or its outline is cut
// off.
constexpr double kLine = 9;

// Takes 0xRRGGBB. QColor::fromRgb ignores the top byte and gives an opaque colour, so translucent
// colours are built with the four-argument QColor instead.
QColor rgb(unsigned value) {
    return QColor::fromRgb(value);
}

// Derives the outline colour from the fill, so each object is edged in a dark shade of its own hue
// rather than in black. darker(260) divides the HSV value by 2.6, which turns a value of 255 into
// about 98.
QColor inkOf(const QColor& base) {
    return base.darker(260);
}

// A fill lit from the top left: light spot, body colour, shade at the far edge.
QBrush lit(const QRectF& box, const QColor& base) {
    // The focal point sits up and left of the centre. For a 100 by 100 box the centre is (50, 50),
    // the radius 75 and the focus (32, 28), about 28 from the centre and so well inside the
    // circle. The corners are about 71 from the centre, just short of the last stop, so a square
    // box shows nearly the whole ramp.
    QRadialGradient g(box.center(), std::max(box.width(), box.height()) * 0.75,
                      box.topLeft() + QPointF(box.width() * 0.32, box.height() * 0.28));
    // lighter() multiplies the HSV value by 1.35. When that passes the maximum it lowers the
    // saturation instead, so bright colours get a paler spot rather than an unchanged one.
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(0.55, base);
    g.setColorAt(1, base.darker(150));
    return g;
}

// Spreads the colours evenly from top to bottom: three of them land at 0, 0.5 and 1. A single
// colour goes to 0, and the n > 1 test keeps the division by n - 1 away from zero. Beyond the two
// ends the nearest end colour continues. The coordinates are the painter's logical ones, so the
// gradient moves and turns with the shape it fills.
QBrush vertical(double top, double bottom, std::initializer_list<QColor> colours) {
    QLinearGradient g(0, top, 0, bottom);
    int i = 0;
    const int n = int(colours.size());
    for (const QColor& c : colours)
        g.setColorAt(n > 1 ? double(i++) / (n - 1) : 0, c);
    return g;
}

// The left-to-right twin of vertical(), with the same even spacing. Dark, light, dark lists passed
// here are what make flat outlines look like round bodies.
QBrush across(double left, double right, std::initializer_list<QColor> colours) {
    QLinearGradient g(left, 0, right, 0);
    int i = 0;
    const int n = int(colours.size());
    for (const QColor& c : colours)
        g.setColorAt(n > 1 ? double(i++) / (n - 1) : 0, c);
    return g;
}

// Fills and outlines in one call, the stroke going over the fill. The pen and brush stay set on
// the painter afterwards, so code that draws directly after a shape() must choose its own pen and
// brush first.
void shape(QPainter& p, const QPainterPath& path, const QBrush& fill, const QColor& ink,
           double width = kLine) {
    p.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(path);
}

// A soft white shine, fading out towards its rim.
void gloss(QPainter& p, const QRectF& box, double alpha = 0.75) {
    // The gradient is a circle whose radius is half the longer side, while the area painted is the
    // ellipse in the box. In a 120 by 40 box the radius is 60, so the shine reaches zero at the
    // left and right ends but still has two thirds of its strength at the top and bottom rim.
    QRadialGradient g(box.center(), std::max(box.width(), box.height()) / 2);
    g.setColorAt(0, QColor(255, 255, 255, int(255 * alpha)));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(box);
}

// A long narrow white streak along a curve.
void streak(QPainter& p, const QPointF& from, const QPointF& via, const QPointF& to, double width,
            double alpha = 0.7) {
    // `via` is a control point: the curve bends towards it without passing through it. The streak
    // therefore bulges half as far as the coordinates suggest.
    QPainterPath path(from);
    path.quadTo(via, to);
    // alpha has to stay within 0 to 1, since QColor takes 0 to 255 here. The cast truncates: 0.7
    // gives 178.
    p.setPen(QPen(QColor(255, 255, 255, int(255 * alpha)), width, Qt::SolidLine, Qt::RoundCap));
    // Without this, drawPath would also fill the area between the curve and its chord with
    // whatever brush the previous shape left behind.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

QPainterPath circle(double cx, double cy, double r) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath oval(double cx, double cy, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), rx, ry);
    return path;
}

QPainterPath rounded(const QRectF& box, double radius) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

// addPolygon leaves the subpath open. Closing it gives the last edge its outline and a proper
// round join at the first corner.
QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// A leaf between two points, bulging by `width`.
QPainterPath leaf(const QPointF& base, const QPointF& tip, double width) {
    // n is d turned by a right angle, and dividing by its length and multiplying by width gives
    // the sideways offset. From (256, 380) to (120, 320) with width 46, d is (-136, -60) and side
    // is about (19, -42). The two points must differ, or the length is zero and there is no
    // direction to offset along.
    const QPointF d = tip - base;
    const QPointF n(-d.y(), d.x());
    const double len = std::hypot(n.x(), n.y());
    const QPointF side = n / len * width;
    QPainterPath path(base);
    // The offset is applied to the control points, and a quadratic curve goes half way to its
    // control point. Each side therefore bulges by width / 2, and a leaf of width 46 is about 46
    // across in total.
    path.quadTo(base + d * 0.5 + side, tip);
    path.quadTo(base + d * 0.5 - side, base);
    return path;
}

// A five-pointed star.
QPainterPath star(const QPointF& at, double outer, double inner) {
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        // Ten corners, 36 degrees apart, alternate between the outer and inner radius. The angle
        // starts at -90 degrees because y grows downwards, so corner 0 is an outer one pointing
        // straight up.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? inner : outer;
        points << at + QPointF(std::cos(a) * r, std::sin(a) * r);
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    return path;
}

// ---------------------------------------------------------------- flowers

// A layered bloom: back petals, front petals, a rolled centre.
void bloom(QPainter& p, const QPointF& at, double r, const QColor& base) {
    // Everything in a bloom is a multiple of r, the outlines included: kLine * r / 150 is 9.6 for
    // a radius of 160 and about 5.5 for 92. Small flowers thus keep the same look instead of
    // drowning in ink.
    const QColor ink = inkOf(base);
    for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3 + 0.3;
        // The petal centres lie at 0.52 r and the petals have radius 0.5 r, so the flower reaches
        // about 1.02 r from `at`, plus half the outline. Allow for that when placing one near the
        // edge.
        const QPointF c = at + QPointF(std::cos(a), std::sin(a)) * r * 0.52;
        shape(p, circle(c.x(), c.y(), r * 0.5),
              lit(QRectF(c.x() - r / 2, c.y() - r / 2, r, r), base.darker(112)), ink, kLine * r / 150);
    }
    for (int i = 0; i < 5; ++i) {
        // Five petals against six behind them, with another starting angle, so that the two layers
        // do not line up. They reach 0.72 r and leave the outer part of the back petals visible.
        const double a = i * 2 * M_PI / 5 - 0.1;
        const QPointF c = at + QPointF(std::cos(a), std::sin(a)) * r * 0.3;
        shape(p, circle(c.x(), c.y(), r * 0.42),
              lit(QRectF(c.x() - r * 0.42, c.y() - r * 0.42, r * 0.84, r * 0.84), base), ink,
              kLine * r / 150);
    }
    // The spiral is an open line, so the brush has to be cleared before it is drawn; otherwise the
    // last petal's fill would cover the centre.
    QPainterPath swirl(at + QPointF(-r * 0.22, 0));
    swirl.cubicTo(at + QPointF(-r * 0.2, -r * 0.3), at + QPointF(r * 0.3, -r * 0.28),
                  at + QPointF(r * 0.26, r * 0.02));
    swirl.cubicTo(at + QPointF(r * 0.2, r * 0.25), at + QPointF(-r * 0.1, r * 0.2),
                  at + QPointF(-r * 0.05, 0));
    p.setPen(QPen(ink, kLine * r / 170, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(swirl);
    // Placed up and to the left to agree with the light direction of lit().
    gloss(p, QRectF(at.x() - r * 0.55, at.y() - r * 0.62, r * 0.5, r * 0.34), 0.55);
}

// A daisy-like flower: round petals about a yellow heart.
void daisy(QPainter& p, const QPointF& at, double r, const QColor& petals) {
    const QColor ink = inkOf(petals);
    // The petals are merged before they are painted, so one outline runs round the flower and no
    // lines cross where neighbours overlap. They do overlap: the centres are about 0.46 r apart
    // and each petal is 0.76 r wide.
    QPainterPath all;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        const QPointF c = at + QPointF(std::cos(a), std::sin(a)) * r * 0.6;
        all = all.united(circle(c.x(), c.y(), r * 0.38));
    }
    shape(p, all, lit(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r), petals), ink, kLine * 0.8);
    // The merged petals leave a small opening in the middle, reaching about 0.25 r from the
    // centre. The heart of 0.36 r covers it, so it has to come after the petals and must not
    // shrink below that.
    shape(p, circle(at.x(), at.y(), r * 0.36),
          lit(QRectF(at.x() - r * 0.36, at.y() - r * 0.36, r * 0.72, r * 0.72), rgb(0xFFC83D)), rgb(0x8A5A00),
          kLine * 0.8);
    gloss(p, QRectF(at.x() - r * 0.25, at.y() - r * 0.28, r * 0.24, r * 0.16), 0.8);
}

// Painted from back to front: stem, leaves over the stem, then the bloom over the stem's upper end
// at y 250.
void rose(QPainter& p) {
    const QColor green = rgb(0x3FA34D);
    QPainterPath stem(QPointF(256, 250));
    stem.cubicTo(QPointF(240, 340), QPointF(280, 410), QPointF(250, 496));
    // The stem is a line stroked twice, 34 wide in ink and then 20 wide in green, which leaves a 7
    // wide dark rim on both sides. No brush is set first, so the drawing relies on the fresh
    // painter from save(), whose default brush fills nothing.
    p.setPen(QPen(inkOf(green), 34, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stem);
    p.setPen(QPen(green, 20, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stem);
    shape(p, leaf(QPointF(256, 380), QPointF(120, 320), 46),
          vertical(320, 400, {green.lighter(130), green.darker(120)}), inkOf(green));
    shape(p, leaf(QPointF(258, 430), QPointF(400, 378), 44),
          vertical(370, 440, {green.lighter(130), green.darker(120)}), inkOf(green));
    bloom(p, QPointF(256, 176), 160, rgb(0xE8244E));
}

// The order gives the depth: leaves, blooms, daisies, then the paper cone over their lower parts,
// and the bow on top of the paper.
void bouquet(QPainter& p) {
    const QColor green = rgb(0x4CAF50);
    // The first entry spells out std::pair so the element type can be deduced; the braced entries
    // after it convert to that type. The widths are written as 38.0 because the pair's second
    // member is a double.
    for (const auto& [tip, w] :
         {std::pair{QPointF(60, 210), 38.0}, {QPointF(452, 200), 38.0}, {QPointF(150, 120), 30.0}}) {
        shape(p, leaf(QPointF(256, 330), tip, w), vertical(150, 330, {green.lighter(125), green.darker(125)}),
              inkOf(green));
    }
    bloom(p, QPointF(150, 200), 92, rgb(0xF0487A));
    bloom(p, QPointF(362, 196), 92, rgb(0xFF8A3D));
    // Slightly below white, about 247 instead of 255, so that the light spot lit() adds can still
    // be brighter than the petals.
    daisy(p, QPointF(256, 118), 96, rgb(0xFFFFFF).darker(103));
    daisy(p, QPointF(256, 270), 70, rgb(0xB28DFF));
    // The paper cone.
    const QColor paper = rgb(0xF7D9A8);
    // The rim at y 300 hides the point at y 330 where the leaves meet, and the bottom of the
    // second daisy, which reaches to about y 339. Moving the cone down would uncover both.
    const QPainterPath cone = polygon({{96, 300}, {416, 300}, {290, 500}, {222, 500}});
    shape(p, cone, across(96, 416, {paper.lighter(108), paper, paper.darker(118)}), inkOf(paper));
    p.setPen(QPen(paper.darker(130), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(256, 305), QPointF(256, 495));
    // The ribbon bow.
    const QColor ribbon = rgb(0xE53950);
    // Both loops of the bow share the corner (256, 392). The knot is drawn after them, centred on
    // that point, and covers the place where their outlines meet.
    shape(p, polygon({{256, 392}, {180, 352}, {178, 430}}), vertical(350, 430, {ribbon.lighter(130), ribbon}),
          inkOf(ribbon));
    shape(p, polygon({{256, 392}, {332, 352}, {334, 430}}), vertical(350, 430, {ribbon.lighter(130), ribbon}),
          inkOf(ribbon));
    shape(p, circle(256, 392, 22), lit(QRectF(234, 370, 44, 44), ribbon), inkOf(ribbon));
    gloss(p, QRectF(130, 306, 120, 40), 0.45);
}

// ---------------------------------------------------------------- food

void chocolate(QPainter& p) {
    p.save();
    // Tilts the whole bar about the canvas centre, so everything below can be written in upright
    // coordinates. Painter transforms apply to a point in reverse order of the calls: shift the
    // centre to the origin, rotate, shift back. The gradients are tilted along with the shapes.
    p.translate(256, 256);
    p.rotate(-14);
    p.translate(-256, -256);
    const QColor cocoa = rgb(0x7B4426);
    const QRectF bar(120, 16, 272, 480);
    shape(p, rounded(bar, 26), lit(bar, cocoa), inkOf(cocoa));
    // Pieces with a bevel: light top edges, dark lower ones.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            // Two columns, 142 to 252 and 260 to 370, leave an 8 wide groove and equal margins of
            // 22 inside the bar. Two rows are enough: the second ends at y 248, where the tips of
            // the foil begin, and the wrapper covers the rest.
            const QRectF piece(142 + col * 118, 38 + row * 110, 110, 100);
            p.setPen(Qt::NoPen);
            p.setBrush(cocoa.darker(125));
            p.drawRoundedRect(piece, 12, 12);
            // The lighter face is inset by 12 on each side, so the dark rectangle beneath stays
            // visible as the bevel.
            p.setBrush(lit(piece.adjusted(12, 12, -12, -12), cocoa.lighter(112)));
            p.drawRoundedRect(piece.adjusted(12, 12, -12, -12), 8, 8);
            gloss(p, QRectF(piece.x() + 18, piece.y() + 16, 46, 18), 0.45);
        }
    }
    // The wrapper over the lower half: red paper with a gold band and a torn edge of foil.
    const QColor wrap = rgb(0xD7263D);
    QPainterPath foil(QPointF(120, 266));
    // Nine points, 34 apart, run from x 120 to 392. Odd ones rise to y 248 and even ones stay at
    // 266, so both ends of the tear are low. The straight lower edge at y 300 disappears under the
    // paper, which starts at 290.
    for (int i = 0; i <= 8; ++i)
        foil.lineTo(120 + i * 34, 266 + (i % 2 ? -18 : 0));
    foil.lineTo(392, 300);
    foil.lineTo(120, 300);
    foil.closeSubpath();
    shape(p, foil, across(120, 392, {rgb(0xF6E7A1), rgb(0xD9A521), rgb(0xFFF3C4), rgb(0xC08A12)}),
          rgb(0x6B4A00));
    const QRectF paper(112, 290, 288, 210);
    shape(p, rounded(paper, 20), across(112, 400, {wrap.lighter(125), wrap, wrap.darker(135)}), inkOf(wrap));
    // Same left edge and width as the paper, so the band runs across it from side to side.
    const QRectF band(112, 360, 288, 60);
    p.setPen(QPen(rgb(0x6B4A00), 6));
    p.setBrush(across(112, 400, {rgb(0xFFE27A), rgb(0xD9A521), rgb(0xFFF0B0), rgb(0xB9800C)}));
    p.drawRect(band);
    shape(p, star(QPointF(256, 390), 24, 10), QBrush(rgb(0xFFFFFF)), rgb(0x6B4A00), 4);
    streak(p, QPointF(138, 310), QPointF(134, 400), QPointF(140, 480), 12, 0.45);
    // Pairs with the save() at the top and takes the tilt off the painter again.
    p.restore();
}

// Steam comes first so that the cup's rim, whose top is at y 136, covers the lower ends of the
// wisps at y 150.
void coffee(QPainter& p) {
    // Steam.
    for (int i = 0; i < 3; ++i) {
        const double x = 190 + i * 62;
        QPainterPath steam(QPointF(x, 150));
        steam.cubicTo(QPointF(x - 30, 110), QPointF(x + 30, 80), QPointF(x, 24));
        // A wide grey stroke under a narrower white one leaves a 5 wide grey edge on each side,
        // which keeps the steam visible on a light background.
        p.setPen(QPen(QColor(170, 160, 175, 200), 18, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(steam);
        p.setPen(QPen(QColor(255, 255, 255, 220), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(steam);
    }
    const QColor saucer = rgb(0xE9ECF5);
    shape(p, oval(256, 448, 236, 52), vertical(400, 500, {saucer.lighter(104), saucer.darker(118)}),
          rgb(0x4A5270));
    shape(p, oval(256, 440, 150, 26), QBrush(saucer.darker(108)), rgb(0x4A5270), 5);
    const QColor cup = rgb(0x2F80ED);
    // Handle.
    QPainterPath handle;
    handle.addEllipse(QPointF(408, 280), 66, 62);
    QPainterPath hole;
    hole.addEllipse(QPointF(408, 280), 34, 30);
    // Subtracting the inner ellipse makes a true ring, so the hole stays transparent instead of
    // being painted over. The ring begins at x 342, inside the cup; the body drawn next hides that
    // part and the handle looks attached.
    shape(p, handle.subtracted(hole), lit(QRectF(342, 218, 132, 124), cup), inkOf(cup));
    QPainterPath body(QPointF(78, 170));
    body.lineTo(434, 170);
    body.cubicTo(QPointF(430, 330), QPointF(380, 430), QPointF(256, 436));
    body.cubicTo(QPointF(132, 430), QPointF(82, 330), QPointF(78, 170));
    shape(p, body, across(78, 434, {cup.lighter(140), cup, cup.darker(150)}), inkOf(cup));
    // The rim is 178 wide on either side of x 256, exactly the cup's 78 to 434, and so covers the
    // flat top edge of the body. Change the two together.
    shape(p, oval(256, 170, 178, 34), vertical(136, 204, {cup.lighter(150), cup.lighter(115)}), inkOf(cup));
    const QColor drink = rgb(0x6F3B1F);
    QRadialGradient crema(QPointF(236, 170), 150);
    crema.setColorAt(0, rgb(0xC88A52));
    crema.setColorAt(1, drink);
    // Set 4 lower than the rim's centre, so 16 of the inside wall shows behind the drink and 8 in
    // front, which gives the view from above its depth.
    shape(p, oval(256, 174, 150, 22), crema, inkOf(drink), 4);
    shape(p, star(QPointF(256, 300), 46, 20), QBrush(QColor(255, 255, 255, 230)), inkOf(cup), 5);
    streak(p, QPointF(118, 214), QPointF(120, 310), QPointF(176, 390), 16, 0.5);
}

// Built from back to front: candle and flame, plate, the two tiers, icing, then the decorations.
// The candle ends at y 150, just above the top of the upper tier at 152.
void cake(QPainter& p) {
    // Candle and flame.
    const QColor wax = rgb(0x7CC6FE);
    shape(p, rounded(QRectF(240, 70, 32, 80), 8), across(240, 272, {wax.lighter(130), wax, wax.darker(130)}),
          inkOf(wax), 6);
    QPainterPath flame(QPointF(256, 12));
    flame.cubicTo(QPointF(290, 44), QPointF(280, 74), QPointF(256, 74));
    flame.cubicTo(QPointF(232, 74), QPointF(222, 44), QPointF(256, 12));
    QRadialGradient fire(QPointF(256, 56), 34);
    fire.setColorAt(0, rgb(0xFFF6B0));
    fire.setColorAt(1, rgb(0xFF8A00));
    shape(p, flame, fire, rgb(0xB34700), 5);
    const QColor sponge = rgb(0xF3C98B);
    const QColor cream = rgb(0xFF9EC7);
    // Plate.
    shape(p, oval(256, 468, 244, 36), vertical(432, 504, {rgb(0xFFFFFF), rgb(0xC9D1E6)}), rgb(0x505A7A));
    // Lower tier.
    const QRectF lower(44, 300, 424, 160);
    shape(p, rounded(lower, 30), across(44, 468, {sponge.lighter(112), sponge, sponge.darker(125)}),
          inkOf(sponge));
    // Upper tier.
    const QRectF upper(112, 152, 288, 148);
    shape(p, rounded(upper, 26), across(112, 400, {sponge.lighter(112), sponge, sponge.darker(125)}),
          inkOf(sponge));
    // Icing with drips on each tier.
    const auto icing = [&](double left, double right, double top) {
        // Goes along the top from left to right with rounded corners, then comes back along the
        // lower edge from right to left, one drip per step. The loop counts down because the path
        // is at the right end when it starts; counting up would make the outline cross itself.
        QPainterPath path(QPointF(left, top + 20));
        path.quadTo(QPointF(left, top), QPointF(left + 24, top));
        path.lineTo(right - 24, top);
        path.quadTo(QPointF(right, top), QPointF(right, top + 20));
        const int drips = 6;
        const double step = (right - left) / drips;
        for (int i = drips; i > 0; --i) {
            const double x = left + i * step;
            // Depth of the control points, not of the drip. A curve from top + 28 pulled towards
            // top + 58 gets down to about top + 50, and one pulled towards 38 to about top + 35.
            // Even and odd steps alternate between short and long drips.
            const double depth = (i % 2 ? 58 : 38);
            path.cubicTo(QPointF(x, top + depth), QPointF(x - step * 0.5, top + depth),
                         QPointF(x - step * 0.5, top + 28));
            path.quadTo(QPointF(x - step * 0.75, top + 18), QPointF(x - step, top + 28));
        }
        path.closeSubpath();
        shape(p, path, vertical(top, top + 60, {cream.lighter(118), cream}), inkOf(cream));
    };
    // Six drips are fitted to whatever width is given, so they are about 71 wide on the lower tier
    // and 48 on the upper one.
    icing(44, 468, 300);
    icing(112, 400, 152);
    // Strawberries on the ledge.
    for (const double x : {92.0, 420.0}) {
        // Drawn after the icing so the berries stand in front of it, across the lower tier's top
        // edge at y 300. The outline is mirrored about x, so a change to one curve needs the same
        // change in the other.
        QPainterPath berry(QPointF(x, 320));
        berry.cubicTo(QPointF(x + 36, 300), QPointF(x + 26, 250), QPointF(x, 262));
        berry.cubicTo(QPointF(x - 26, 250), QPointF(x - 36, 300), QPointF(x, 320));
        shape(p, berry, lit(QRectF(x - 30, 250, 60, 70), rgb(0xE5233B)), rgb(0x6A0A16), 6);
        shape(p, leaf(QPointF(x, 264), QPointF(x - 20, 244), 8), QBrush(rgb(0x3FA34D)), rgb(0x1E5A28), 4);
        shape(p, leaf(QPointF(x, 264), QPointF(x + 20, 244), 8), QBrush(rgb(0x3FA34D)), rgb(0x1E5A28), 4);
    }
    // Sprinkles.
    const QColor sprinkles[] = {rgb(0x6C5CE7), rgb(0x00B894), rgb(0xFDCB6E), rgb(0xE84393)};
    for (int i = 0; i < 14; ++i) {
        // Multiply and wrap scatters the sprinkles without random numbers, so each run draws the
        // same cake. Sprinkle 6 gets x = 80 + 402 % 350 = 132 and y = 400 + 174 % 42 = 406. x
        // stays within 80 to 429 and y within 400 to 441, on the lower tier and below the drips.
        const QPointF at(80 + (i * 67) % 350, 400 + (i * 29) % 42);
        p.setPen(QPen(sprinkles[i % 4], 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at, at + QPointF(12, i % 2 ? 6 : -6));
    }
    streak(p, QPointF(70, 380), QPointF(68, 420), QPointF(80, 444), 12, 0.45);
    streak(p, QPointF(134, 230), QPointF(132, 260), QPointF(140, 286), 10, 0.45);
}

void champagne(QPainter& p) {
    // The bottle, leaning.
    p.save();
    // Moves the origin into the bottle and leans it to the left. The bottle can then be drawn
    // symmetrically about x = 0, and the restore() below returns to canvas coordinates for the
    // glass and bubbles.
    p.translate(200, 270);
    p.rotate(-18);
    const QColor glass = rgb(0x1F6F4A);
    QPainterPath bottle(QPointF(-30, -250));
    bottle.lineTo(30, -250);
    bottle.lineTo(30, -140);
    bottle.cubicTo(QPointF(30, -90), QPointF(84, -80), QPointF(84, -20));
    bottle.lineTo(84, 210);
    bottle.quadTo(QPointF(84, 230), QPointF(64, 230));
    bottle.lineTo(-64, 230);
    bottle.quadTo(QPointF(-84, 230), QPointF(-84, 210));
    bottle.lineTo(-84, -20);
    bottle.cubicTo(QPointF(-84, -80), QPointF(-30, -90), QPointF(-30, -140));
    bottle.closeSubpath();
    shape(p, bottle, across(-84, 84, {glass.lighter(160), glass, glass.darker(170)}), inkOf(glass));
    // Defined in the bottle's own coordinates from -40 to 40. It serves both the foil, 36 to
    // either side, and the star on the label, 30 to either side; a wider shape would show the flat
    // end colours.
    const QBrush gold = across(-40, 40, {rgb(0xFFF0B0), rgb(0xD9A521), rgb(0x9C6F0A)});
    shape(p, rounded(QRectF(-36, -262, 72, 110), 14), gold, rgb(0x5A3D00), 7);
    const QRectF label(-84, 30, 168, 110);
    shape(p, rounded(label, 4), vertical(30, 140, {rgb(0xFFF8E6), rgb(0xEBD9B0)}), rgb(0x5A3D00), 6);
    shape(p, star(QPointF(0, 85), 30, 13), gold, rgb(0x5A3D00), 5);
    streak(p, QPointF(-60, -30), QPointF(-66, 0), QPointF(-64, 20), 14, 0.55);
    streak(p, QPointF(-64, 160), QPointF(-66, 190), QPointF(-62, 210), 14, 0.45);
    p.restore();
    // The glass of wine beside it.
    const QColor crystal = rgb(0xDDE8F5);
    QPainterPath bowl(QPointF(324, 200));
    bowl.lineTo(468, 200);
    bowl.cubicTo(QPointF(470, 300), QPointF(440, 350), QPointF(396, 356));
    bowl.cubicTo(QPointF(352, 350), QPointF(322, 300), QPointF(324, 200));
    // The fill is translucent, so the background of the finished picture shows through the empty
    // part of the glass.
    shape(p, bowl, QBrush(QColor(230, 240, 255, 150)), rgb(0x465778));
    // Keeps 6 clear of the bowl's sides and has no outline, so the wine looks as if it is inside
    // the glass. Its top edge is straight and forms the surface at y 250.
    QPainterPath wine(QPointF(330, 250));
    wine.lineTo(462, 250);
    wine.cubicTo(QPointF(460, 310), QPointF(436, 346), QPointF(396, 350));
    wine.cubicTo(QPointF(356, 346), QPointF(332, 310), QPointF(330, 250));
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(250, 350, {rgb(0xFFE58A), rgb(0xF2B632)}));
    p.drawPath(wine);
    for (const QPointF& at : {QPointF(370, 300), QPointF(410, 280), QPointF(396, 326), QPointF(430, 310)}) {
        // The pen is still off from the wine, which leaves these as plain dots without an outline.
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(at, 6, 6);
    }
    shape(p, rounded(QRectF(388, 354, 16, 112), 6),
          across(388, 404, {crystal.lighter(110), crystal.darker(120)}), rgb(0x465778), 6);
    shape(p, oval(396, 470, 62, 18), vertical(452, 488, {crystal.lighter(110), crystal.darker(120)}),
          rgb(0x465778), 6);
    streak(p, QPointF(340, 214), QPointF(338, 270), QPointF(360, 320), 10, 0.7);
    // Bubbles flying out of the bottle's neck.
    for (const auto& [at, r] :
         {std::pair{QPointF(120, 60), 14.0}, {QPointF(80, 110), 10.0}, {QPointF(150, 24), 9.0}}) {
        shape(p, circle(at.x(), at.y(), r), QBrush(QColor(255, 236, 160, 220)), rgb(0x9C6F0A), 4);
    }
}

// ---------------------------------------------------------------- toys and things

void balloon(QPainter& p) {
    // The string goes first, then the body, then the knot, which spans y 380 to 412 and so covers
    // both the body's lower tip and the start of the string.
    const QColor red = rgb(0xF0364F);
    QPainterPath string(QPointF(256, 392));
    string.cubicTo(QPointF(210, 430), QPointF(300, 460), QPointF(250, 506));
    p.setPen(QPen(rgb(0x5B6478), 7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(string);
    QPainterPath body(QPointF(256, 386));
    // The four curves mirror each other about x 256: the control point (120, 340) answers to (392,
    // 340). Edit the halves in pairs to keep the balloon even.
    body.cubicTo(QPointF(120, 340), QPointF(70, 240), QPointF(78, 176));
    body.cubicTo(QPointF(88, 70), QPointF(170, 10), QPointF(256, 10));
    body.cubicTo(QPointF(342, 10), QPointF(424, 70), QPointF(434, 176));
    body.cubicTo(QPointF(442, 240), QPointF(392, 340), QPointF(256, 386));
    shape(p, body, lit(QRectF(78, 10, 356, 376), red), inkOf(red));
    shape(p, polygon({{256, 380}, {232, 412}, {280, 412}}), QBrush(red.darker(120)), inkOf(red), 7);
    gloss(p, QRectF(122, 52, 120, 150), 0.75);
    streak(p, QPointF(150, 92), QPointF(120, 150), QPointF(132, 210), 18, 0.6);
}

// The bear has no merged outline; overlaps do the work. Ears and legs are partly hidden by the
// head and body painted later, and the arms are laid over the body.
void teddy(QPainter& p) {
    const QColor fur = rgb(0xB9773F);
    const QColor light = rgb(0xF1CFA0);
    const QColor ink = inkOf(fur);
    // Ears, legs and arms behind.
    for (const double x : {120.0, 392.0}) {
        shape(p, circle(x, 70, 56), lit(QRectF(x - 56, 14, 112, 112), fur), ink);
        shape(p, circle(x, 70, 28), QBrush(light), ink, 6);
    }
    for (const double x : {150.0, 362.0}) {
        shape(p, oval(x, 440, 76, 62), lit(QRectF(x - 76, 378, 152, 124), fur), ink);
        shape(p, oval(x, 446, 40, 36), QBrush(light), ink, 6);
    }
    const QPainterPath body = oval(256, 356, 150, 130);
    shape(p, body, lit(QRectF(106, 226, 300, 260), fur), ink);
    shape(p, oval(256, 372, 84, 80), lit(QRectF(172, 292, 168, 160), light), ink, 6);
    for (const double side : {-1.0, 1.0}) {
        // Both arms take their light from one box spanning the canvas, so the bright spot falls
        // near x 164 and the right arm comes out darker, as under a single lamp.
        shape(p, leaf(QPointF(256 + side * 110, 300), QPointF(256 + side * 236, 384), 48),
              lit(QRectF(0, 280, 512, 120), fur), ink);
    }
    // Head.
    shape(p, oval(256, 168, 156, 138), lit(QRectF(100, 30, 312, 276), fur), ink);
    shape(p, oval(256, 214, 68, 54), lit(QRectF(188, 160, 136, 108), light), ink, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(rgb(0x2B1A10));
    p.drawEllipse(QPointF(196, 148), 16, 20);
    p.drawEllipse(QPointF(316, 148), 16, 20);
    p.setBrush(Qt::white);
    // The glints are shifted by the same (5, -7) in both eyes, not mirrored, because they reflect
    // one light from a fixed direction.
    p.drawEllipse(QPointF(201, 141), 5, 6);
    p.drawEllipse(QPointF(321, 141), 5, 6);
    shape(p, oval(256, 196, 26, 18), QBrush(rgb(0x3A2216)), rgb(0x2B1A10), 4);
    QPainterPath mouth(QPointF(226, 226));
    // The two curves meet at (256, 214), the bottom edge of the nose, so the mouth hangs from it.
    // Move them together.
    mouth.quadTo(QPointF(256, 248), QPointF(256, 214));
    mouth.quadTo(QPointF(256, 248), QPointF(286, 226));
    p.setPen(QPen(rgb(0x2B1A10), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mouth);
    // Cheeks and a bow tie.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 120, 140, 110));
    p.drawEllipse(QPointF(160, 200), 24, 14);
    p.drawEllipse(QPointF(352, 200), 24, 14);
    const QColor bow = rgb(0xE5394F);
    // The head reaches down to y 306 and the bow starts at 266, so the bow has to be painted after
    // the head to be seen in full.
    shape(p, polygon({{256, 292}, {200, 266}, {200, 320}}), lit(QRectF(200, 266, 56, 54), bow), inkOf(bow),
          6);
    shape(p, polygon({{256, 292}, {312, 266}, {312, 320}}), lit(QRectF(256, 266, 56, 54), bow), inkOf(bow),
          6);
    shape(p, circle(256, 292, 16), QBrush(bow), inkOf(bow), 6);
    gloss(p, QRectF(150, 60, 110, 60), 0.35);
}

void gamepad(QPainter& p) {
    const QColor shell = rgb(0x5B5FEF);
    const QColor ink = inkOf(shell);
    QPainterPath pad(QPointF(150, 130));
    pad.lineTo(362, 130);
    pad.cubicTo(QPointF(450, 130), QPointF(490, 200), QPointF(500, 300));
    pad.cubicTo(QPointF(510, 400), QPointF(470, 420), QPointF(440, 410));
    pad.cubicTo(QPointF(400, 396), QPointF(380, 330), QPointF(330, 330));
    pad.lineTo(182, 330);
    pad.cubicTo(QPointF(132, 330), QPointF(112, 396), QPointF(72, 410));
    pad.cubicTo(QPointF(42, 420), QPointF(2, 400), QPointF(12, 300));
    pad.cubicTo(QPointF(22, 200), QPointF(62, 130), QPointF(150, 130));
    // Shoulder buttons.
    shape(p, rounded(QRectF(96, 104, 110, 34), 14), vertical(104, 138, {shell.lighter(140), shell}), ink, 7);
    shape(p, rounded(QRectF(306, 104, 110, 34), 14), vertical(104, 138, {shell.lighter(140), shell}), ink, 7);
    shape(p, pad, lit(QRectF(12, 130, 488, 290), shell), ink);
    gloss(p, QRectF(60, 150, 150, 70), 0.35);
    // The cross.
    QPainterPath cross = rounded(QRectF(90, 210, 96, 32), 8).united(rounded(QRectF(122, 178, 32, 96), 8));
    shape(p, cross, vertical(178, 274, {rgb(0x3A3F5C), rgb(0x1E2238)}), rgb(0x11131F), 6);
    // Face buttons.
    const QColor colours[] = {rgb(0xFF4D6D), rgb(0x2EE59D), rgb(0xFFD23F), rgb(0x3ABEFF)};
    // Right, top, bottom and left about (382, 226), each matched by index with the colours above.
    // Neighbours are about 51 apart, while a disc with its outline is 50 across, so there is
    // hardly room for larger buttons.
    const QPointF at[] = {{418, 226}, {382, 190}, {382, 262}, {346, 226}};
    for (int i = 0; i < 4; ++i) {
        shape(p, circle(at[i].x(), at[i].y(), 22),
              lit(QRectF(at[i].x() - 22, at[i].y() - 22, 44, 44), colours[i]), inkOf(colours[i]), 6);
        gloss(p, QRectF(at[i].x() - 14, at[i].y() - 16, 16, 10), 0.8);
    }
    // Sticks.
    for (const QPointF& c : {QPointF(200, 290), QPointF(312, 290)}) {
        shape(p, circle(c.x(), c.y(), 34), lit(QRectF(c.x() - 34, c.y() - 34, 68, 68), rgb(0x2A2E48)),
              rgb(0x11131F), 6);
        shape(p, circle(c.x(), c.y(), 20), lit(QRectF(c.x() - 20, c.y() - 20, 40, 40), rgb(0x4A5070)),
              rgb(0x11131F), 4);
    }
    shape(p, rounded(QRectF(230, 196, 52, 20), 10), QBrush(shell.darker(140)), ink, 5);
    streak(p, QPointF(120, 150), QPointF(250, 140), QPointF(390, 150), 14, 0.45);
}

// The rocket is drawn upright about the origin, nose at y -340 and flame tip at y 356, and then
// turned by 45 degrees so that it flies to the upper right. The left fin's outer corner (-140,
// 250) lands at about x -20, off the canvas, which is why main() passes this drawing through
// shrunk().
void rocket(QPainter& p) {
    p.save();
    p.translate(256, 256);
    p.rotate(45);
    const QColor hull = rgb(0xEEF1F8);
    const QColor red = rgb(0xEF3B4E);
    // Flame.
    QPainterPath flame(QPointF(-48, 230));
    flame.cubicTo(QPointF(-40, 300), QPointF(-10, 330), QPointF(0, 356));
    flame.cubicTo(QPointF(10, 330), QPointF(40, 300), QPointF(48, 230));
    flame.closeSubpath();
    QLinearGradient fire(0, 230, 0, 356);
    fire.setColorAt(0, rgb(0xFFF3A0));
    fire.setColorAt(0.5, rgb(0xFFA41B));
    fire.setColorAt(1, rgb(0xFF4B2B));
    shape(p, flame, fire, rgb(0xB23A00), 7);
    // Fins.
    shape(p, polygon({{-70, 100}, {-140, 220}, {-140, 250}, {-60, 210}}),
          across(-140, -60, {red.darker(115), red.lighter(120)}), inkOf(red));
    shape(p, polygon({{70, 100}, {140, 220}, {140, 250}, {60, 210}}),
          across(60, 140, {red.lighter(120), red.darker(130)}), inkOf(red));
    // Body.
    QPainterPath body(QPointF(0, -340));
    body.cubicTo(QPointF(90, -250), QPointF(96, -60), QPointF(72, 236));
    body.lineTo(-72, 236);
    body.cubicTo(QPointF(-96, -60), QPointF(-90, -250), QPointF(0, -340));
    shape(p, body, across(-96, 96, {hull.darker(104), hull.lighter(104), hull.darker(135)}), rgb(0x3A4260));
    // Nose cone.
    QPainterPath nose(QPointF(0, -340));
    nose.cubicTo(QPointF(46, -300), QPointF(70, -250), QPointF(78, -200));
    nose.quadTo(QPointF(0, -178), QPointF(-78, -200));
    nose.cubicTo(QPointF(-70, -250), QPointF(-46, -300), QPointF(0, -340));
    shape(p, nose, across(-80, 80, {red.lighter(125), red, red.darker(135)}), inkOf(red));
    shape(p, rounded(QRectF(-70, 200, 140, 40), 10), across(-70, 70, {red.lighter(120), red.darker(130)}),
          inkOf(red));
    // Window.
    shape(p, circle(0, -70, 56), QBrush(rgb(0xB8C2D9)), rgb(0x3A4260));
    QRadialGradient pane(QPointF(-14, -86), 60);
    pane.setColorAt(0, rgb(0x9BE7FF));
    pane.setColorAt(1, rgb(0x2563EB));
    shape(p, circle(0, -70, 38), pane, rgb(0x1E2A55), 6);
    gloss(p, QRectF(-30, -100, 30, 22), 0.9);
    shape(p, rounded(QRectF(-10, 60, 20, 120), 10), QBrush(rgb(0xB8C2D9)), rgb(0x3A4260), 6);
    streak(p, QPointF(-52, -150), QPointF(-66, 0), QPointF(-58, 170), 14, 0.7);
    p.restore();
}

// ---------------------------------------------------------------- precious things

// A cut gem: table, crown facets and a pointed pavilion, in one hue.
void gem(QPainter& p, const QRectF& box, const QColor& base, double lineWidth) {
    const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom(), w = box.width();
    // Widths and heights are taken as fractions of the box, so the same cut serves a stone of any
    // proportion. For the box (20, 60, 472 by 420) the girdle is at about y 203, the top edge runs
    // from x 133 to 379 and the tip is at (256, 480).
    const double girdle = t + box.height() * 0.34;
    const QColor ink = inkOf(base);
    const QPointF tl(l + w * 0.24, t), tr(l + w * 0.76, t), gl(l, girdle), gr(r, girdle), tip(l + w / 2, b);
    const QPainterPath outline = polygon({tl, tr, gr, tip, gl});
    shape(p, outline, QBrush(base), ink, lineWidth);
    p.setPen(Qt::NoPen);
    // Crown facets, alternately lit.
    const QPointF g1(l + w * 0.25, girdle), g2(l + w * 0.5, girdle), g3(l + w * 0.75, girdle);
    const QColor shades[] = {base.lighter(150), base.lighter(115), base.lighter(170), base.lighter(125),
                             base.darker(110)};
    // Five triangles that tile the crown without gaps, from left to right; shades[i] belongs to
    // crown[i]. The strong jumps in brightness between neighbours are what make the stone look
    // cut.
    const QPolygonF crown[] = {QPolygonF{gl, tl, g1}, QPolygonF{tl, g2, g1}, QPolygonF{tl, tr, g2},
                               QPolygonF{tr, g3, g2}, QPolygonF{tr, gr, g3}};
    for (int i = 0; i < 5; ++i) {
        p.setBrush(shades[i]);
        p.drawPolygon(crown[i]);
    }
    // Pavilion facets.
    const QPolygonF pavilion[] = {QPolygonF{gl, g1, tip}, QPolygonF{g1, g2, tip}, QPolygonF{g2, g3, tip},
                                  QPolygonF{g3, gr, tip}};
    const QColor lower[] = {base.darker(105), base.lighter(135), base.darker(125), base.darker(150)};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(lower[i]);
        p.drawPolygon(pavilion[i]);
    }
    p.setPen(QPen(ink, lineWidth * 0.45, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The last facet's brush must go, because the outline at the end is drawn with drawPath and
    // would otherwise fill the gem with one colour.
    p.setBrush(Qt::NoBrush);
    p.drawLine(gl, gr);
    for (const QPointF& g : {g1, g2, g3}) {
        p.drawLine(g, tip);
    }
    p.drawLine(tl, g1);
    p.drawLine(tl, g2);
    p.drawLine(tr, g2);
    p.drawLine(tr, g3);
    p.setPen(QPen(ink, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The outline is stroked a second time because the facets were painted over the inner half of
    // the first one.
    p.drawPath(outline);
}

void diamond(QPainter& p) {
    gem(p, QRectF(20, 60, 472, 420), rgb(0x38BDF8), 10);
    // The sparkles come after the gem, so its outline does not cut through them. sparkle() sets
    // its own pen and brush, so the state gem() leaves does not matter.
    picture::sparkle(p, QPointF(128, 56), 44, Qt::white);
    picture::sparkle(p, QPointF(430, 200), 30, Qt::white);
    picture::sparkle(p, QPointF(200, 150), 18, QColor(255, 255, 255, 220));
}

void ring(QPainter& p) {
    const QColor gold = rgb(0xF2B632);
    QPainterPath band;
    band.addEllipse(QPointF(256, 340), 180, 160);
    QPainterPath hole;
    // The hole sits 6 lower than the band and has other proportions, so the metal is 48 thick at
    // the top, 44 at the sides and 36 at the bottom. The heavier top carries the stone.
    hole.addEllipse(QPointF(256, 346), 136, 118);
    // A conical gradient runs round the ring, so the shine follows the metal. The colours at 0 and
    // 1 have to be equal, or a hard seam would show where the circle closes.
    QConicalGradient metal(QPointF(256, 340), 120);
    metal.setColorAt(0, rgb(0xFFF2B8));
    metal.setColorAt(0.25, gold);
    metal.setColorAt(0.5, rgb(0x9C6A0A));
    metal.setColorAt(0.75, gold);
    metal.setColorAt(1, rgb(0xFFF2B8));
    shape(p, band.subtracted(hole), metal, rgb(0x5A3D00));
    streak(p, QPointF(110, 280), QPointF(120, 210), QPointF(190, 196), 12, 0.7);
    // The setting and the stone.
    shape(p, polygon({{196, 196}, {316, 196}, {290, 160}, {222, 160}}),
          across(196, 316, {rgb(0xFFF2B8), gold, rgb(0x9C6A0A)}), rgb(0x5A3D00), 8);
    gem(p, QRectF(150, 14, 212, 174), rgb(0xE9F3FF), 8);
    picture::sparkle(p, QPointF(394, 40), 30, QColor(255, 255, 255, 240));
}

void crown(QPainter& p) {
    const QColor gold = rgb(0xF5B52E);
    const QColor ink = rgb(0x6B4200);
    // The three points of the crown lie at (24, 130), (256, 80) and (488, 130); the balls below
    // are centred slightly above them and hide the sharp corners.
    QPainterPath body(QPointF(46, 400));
    body.lineTo(24, 130);
    body.lineTo(150, 250);
    body.lineTo(256, 80);
    body.lineTo(362, 250);
    body.lineTo(488, 130);
    body.lineTo(466, 400);
    body.closeSubpath();
    shape(p, body, vertical(80, 400, {rgb(0xFFE88A), gold, rgb(0xC98A10)}), ink);
    // Ball tips.
    for (const QPointF& at : {QPointF(24, 122), QPointF(256, 70), QPointF(488, 122)}) {
        // The outer balls stretch to x -4 and 516 before their outline is counted. The 0.95 passed
        // to shrunk() in main() brings them back onto the canvas.
        shape(p, circle(at.x(), at.y(), 28), lit(QRectF(at.x() - 28, at.y() - 28, 56, 56), gold), ink, 8);
        gloss(p, QRectF(at.x() - 16, at.y() - 18, 14, 10), 0.9);
    }
    // Band with jewels.
    const QRectF band(36, 370, 440, 100);
    shape(p, rounded(band, 18), vertical(370, 470, {rgb(0xFFE07A), gold, rgb(0xB27A0A)}), ink);
    const QColor jewels[] = {rgb(0x2F80ED), rgb(0xE5233B), rgb(0x10B981), rgb(0xE5233B), rgb(0x2F80ED)};
    for (int i = 0; i < 5; ++i) {
        // Five jewels, 80 apart, run from x 96 to 416 and are centred on 256. The colour list
        // reads the same both ways, which keeps the crown symmetrical.
        const QPointF at(96 + i * 80, 420);
        shape(p, oval(at.x(), at.y(), 24, 26), lit(QRectF(at.x() - 24, at.y() - 26, 48, 52), jewels[i]),
              inkOf(jewels[i]), 6);
        gloss(p, QRectF(at.x() - 14, at.y() - 18, 14, 10), 0.9);
    }
    gem(p, QRectF(210, 220, 92, 100), rgb(0xE5233B), 6);
    streak(p, QPointF(70, 200), QPointF(80, 280), QPointF(86, 350), 14, 0.55);
}

void trophy(QPainter& p) {
    const QColor gold = rgb(0xF5B52E);
    const QColor ink = rgb(0x6B4200);
    // Handles.
    for (const double side : {-1.0, 1.0}) {
        QPainterPath handle;
        // The handles are rings centred 176 to either side of the middle, spanning x 10 to 150 and
        // 362 to 502. The cup painted next hides their inner parts, so they seem to grow from its
        // sides.
        handle.addEllipse(QPointF(256 + side * 176, 150), 70, 84);
        QPainterPath hole;
        hole.addEllipse(QPointF(256 + side * 176, 150), 40, 54);
        shape(p, handle.subtracted(hole), lit(QRectF(256 + side * 176 - 70, 66, 140, 168), gold), ink);
    }
    // Cup.
    QPainterPath cup(QPointF(96, 30));
    cup.lineTo(416, 30);
    cup.cubicTo(QPointF(416, 210), QPointF(350, 290), QPointF(256, 300));
    cup.cubicTo(QPointF(162, 290), QPointF(96, 210), QPointF(96, 30));
    shape(p, cup, across(96, 416, {rgb(0xFFF0A8), gold, rgb(0xB27A0A)}), ink);
    // As wide as the cup's top edge and drawn over it. The gradient runs from dark to light, the
    // reverse of a lit surface, which makes the opening look hollow.
    shape(p, oval(256, 30, 160, 20), vertical(10, 50, {rgb(0xB27A0A), rgb(0xFFE07A)}), ink, 8);
    // Stem and base.
    shape(p, polygon({{226, 296}, {286, 296}, {300, 390}, {212, 390}}),
          across(212, 300, {rgb(0xFFE07A), gold, rgb(0xB27A0A)}), ink);
    shape(p, rounded(QRectF(150, 380, 212, 44), 12), across(150, 362, {rgb(0xFFE07A), gold, rgb(0xB27A0A)}),
          ink);
    const QColor wood = rgb(0x7A4A2A);
    shape(p, rounded(QRectF(110, 420, 292, 80), 14),
          across(110, 402, {wood.lighter(130), wood, wood.darker(140)}), inkOf(wood));
    shape(p, rounded(QRectF(190, 440, 132, 40), 8), vertical(440, 480, {rgb(0xFFF0A8), rgb(0xC98A10)}), ink,
          5);
    shape(p, star(QPointF(256, 140), 62, 26), vertical(80, 200, {rgb(0xFFFFFF), rgb(0xFFE07A)}), ink, 7);
    streak(p, QPointF(136, 70), QPointF(140, 170), QPointF(196, 250), 16, 0.6);
}

// ---------------------------------------------------------------- dragon

void dragon(QPainter& p) {
    const QColor scales = rgb(0x2FB573);
    const QColor belly = rgb(0xF7E08B);
    const QColor wing = rgb(0x7C5CE0);
    const QColor ink = inkOf(scales);
    // Tail with a spade tip.
    QPainterPath tail(QPointF(330, 420));
    tail.cubicTo(QPointF(430, 470), QPointF(480, 420), QPointF(470, 340));
    p.setPen(QPen(ink, 54, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tail);
    p.setPen(QPen(scales, 38, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(tail);
    shape(p, polygon({{470, 290}, {500, 350}, {470, 340}, {440, 350}}), QBrush(wing), inkOf(wing), 7);
    // Wings.
    for (const double side : {-1.0, 1.0}) {
        // Here and below, `side` mirrors the part: multiplied by -1 or 1 it turns one set of
        // offsets into the left and the right copy. The wings start at x 166 and 346.
        const double x = 256 + side * 90;
        QPainterPath w(QPointF(x, 250));
        w.cubicTo(QPointF(x + side * 60, 150), QPointF(x + side * 130, 130), QPointF(x + side * 160, 160));
        w.quadTo(QPointF(x + side * 130, 200), QPointF(x + side * 150, 240));
        w.quadTo(QPointF(x + side * 110, 250), QPointF(x + side * 120, 300));
        w.quadTo(QPointF(x + side * 60, 290), QPointF(x, 320));
        // The left wing extends to smaller x, so min() picks its real left edge: 6 for the left
        // wing and 346 for the right. The path is not closed, so the wing is filled but gets no
        // outline along its root.
        shape(p, w, lit(QRectF(std::min(x, x + side * 160), 130, 160, 190), wing), inkOf(wing));
    }
    // Body and belly.
    shape(p, oval(256, 380, 132, 120), lit(QRectF(124, 260, 264, 240), scales), ink);
    shape(p, oval(256, 396, 78, 86), vertical(310, 482, {belly.lighter(110), belly.darker(110)}),
          inkOf(belly), 6);
    p.setPen(QPen(belly.darker(140), 5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        const double y = 350 + i * 30;
        // |i - 1.5| is 1.5, 0.5, 0.5, 1.5, which makes the half-widths 45, 55, 55, 45. The creases
        // are shorter at the ends and follow the roundness of the belly.
        p.drawLine(QPointF(256 - 60 + std::abs(i - 1.5) * 10, y),
                   QPointF(256 + 60 - std::abs(i - 1.5) * 10, y));
    }
    // Feet.
    for (const double side : {-1.0, 1.0})
        shape(p, oval(256 + side * 86, 486, 46, 22), lit(QRectF(256 + side * 86 - 46, 464, 92, 44), scales),
              ink);
    // Horns.
    for (const double side : {-1.0, 1.0}) {
        // The horns are rooted between y 90 and 116, inside the head's area, and come before it so
        // that the head hides the roots.
        QPainterPath horn(QPointF(256 + side * 56, 90));
        horn.quadTo(QPointF(256 + side * 96, 40), QPointF(256 + side * 116, 10));
        horn.quadTo(QPointF(256 + side * 110, 80), QPointF(256 + side * 92, 116));
        horn.closeSubpath();
        shape(p, horn, vertical(10, 116, {rgb(0xFFF4D6), rgb(0xD9B77A)}), rgb(0x6B5020), 7);
    }
    // Head with a snout.
    shape(p, oval(256, 170, 136, 112), lit(QRectF(120, 58, 272, 224), scales), ink);
    shape(p, oval(256, 224, 92, 58), lit(QRectF(164, 166, 184, 116), scales.lighter(118)), ink, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(222, 218), 9, 6);
    p.drawEllipse(QPointF(290, 218), 9, 6);
    // Spikes down the head.
    for (int i = 0; i < 3; ++i) {
        const double y = 56 + i * 26;
        // Each triangle starts at the height where the one above ends: the first covers y 44 to
        // 70, the second 70 to 96. They lie on the head and so come after it.
        shape(p, polygon({{246, y + 14}, {256, y - 12}, {266, y + 14}}), QBrush(wing), inkOf(wing), 5);
    }
    // Eyes.
    for (const double side : {-1.0, 1.0}) {
        const QPointF at(256 + side * 58, 140);
        shape(p, oval(at.x(), at.y(), 30, 34), QBrush(Qt::white), ink, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(rgb(0x1B1030));
        // The pupils are moved outwards by side * 4, mirrored between the eyes, while the glint is
        // always a further 6 to the left of the pupil's centre, like the light on the other
        // shapes.
        p.drawEllipse(at + QPointF(side * 4, 4), 17, 22);
        p.setBrush(Qt::white);
        p.drawEllipse(at + QPointF(side * 4 - 6, -6), 6, 7);
    }
    QPainterPath smile(QPointF(214, 250));
    smile.quadTo(QPointF(256, 276), QPointF(298, 250));
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(smile);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 120, 150, 120));
    p.drawEllipse(QPointF(168, 200), 22, 12);
    p.drawEllipse(QPointF(344, 200), 22, 12);
    gloss(p, QRectF(160, 80, 100, 50), 0.4);
}

// A drawing shrunk about the square's centre, for the ones that reach past its edge.
std::function<void(QPainter&)> shrunk(double scale, void (*draw)(QPainter&)) {
    // scale and draw are captured by value, as the callable outlives this call. The transform
    // stays on the painter afterwards; that works because save() creates a new painter for each
    // picture.
    return [scale, draw](QPainter& p) {
        // Read from the last call to the first: centre to the origin, scale, back again. At 0.93 a
        // point at x 0 ends up at about 18 while 256 stays where it is. Outlines shrink too, from
        // 9 to about 8.4.
        p.translate(kSide / 2.0, kSide / 2.0);
        p.scale(scale, scale);
        p.translate(-kSide / 2.0, -kSide / 2.0);
        draw(p);
    };
}

bool save(const QString& folder, const QString& id, const std::function<void(QPainter&)>& draw) {
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is encoded, so painting is finished
        // when the pixels are read.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    const QByteArray bytes = picture::encodeWebp(image, 88);
    // An empty array is the way encodeWebp() reports failure. Returning here also avoids creating
    // an empty file for the picture.
    if (bytes.isEmpty()) return false;
    QFile file(QDir(folder).filePath(id + QStringLiteral(".webp")));
    // WriteOnly replaces an existing file of that name. A write that takes fewer bytes than
    // offered counts as a failure, just like a file that will not open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    // The optional first argument names the output folder. The default is a relative path, so it
    // depends on the directory the tool is started from.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("assets/gifts");
    // Creates missing parent folders as well and is content if the folder exists. The result is
    // not checked here; without a folder the first save() cannot open its file and reports it.
    QDir().mkpath(folder);
    // Each key becomes the file name in front of .webp. The entries wrapped in shrunk() have parts
    // beyond the square: the tilted chocolate bar's top corner lies about 266 above the centre,
    // more than the 256 available, and 0.93 brings that to about 247. Check the scale again when
    // changing the outer points of such a drawing.
    const QList<QPair<QString, std::function<void(QPainter&)>>> gifts{{"rose", rose},
                                                                      {"chocolate", shrunk(0.93, chocolate)},
                                                                      {"coffee", coffee},
                                                                      {"balloon", balloon},
                                                                      {"teddy", teddy},
                                                                      {"bouquet", bouquet},
                                                                      {"cake", cake},
                                                                      {"gamepad", gamepad},
                                                                      {"champagne", champagne},
                                                                      {"ring", ring},
                                                                      {"trophy", trophy},
                                                                      {"rocket", shrunk(0.84, rocket)},
                                                                      {"diamond", diamond},
                                                                      {"crown", shrunk(0.95, crown)},
                                                                      {"dragon", shrunk(0.95, dragon)}};
    for (const auto& [id, draw] : gifts) {
        if (!save(folder, id, draw)) {
            std::fprintf(stderr, "gift-gen: cannot write %s\n", qPrintable(id));
            // Stops at the first failure with a non-zero exit code, so a build step can notice.
            // Pictures already written stay in the folder.
            return 1;
        }
    }
    return 0;
}
