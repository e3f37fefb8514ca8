// The mascot pictures: Lumo posed for each empty state and onboarding page.
#include "../common/picture.h"
#include "lumo.h"

#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

using namespace lumo;
using picture::sparkle;

namespace {

const QColor kAmber(0xF5, 0xA6, 0x0B);
const QColor kPink(0xEC, 0x48, 0x99);
const QColor kSky(0x0E, 0xA5, 0xE9);
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kViolet(0x7C, 0x6C, 0xFF);

// Filling is needed because a new QImage starts with undefined pixels. Transparent pixels let the
// finished picture sit on a background of any colour.
QImage canvas() {
    QImage image{int(kFrame), int(kFrame), QImage::Format_ARGB32_Premultiplied};
    image.fill(Qt::transparent);
    return image;
}

// Builds the speech bubble as one path. The pointer's root follows the tail's x but stays 40 px
// inside either side, clear of the round corners. In emptyChat() the box spans x 316 to 516 and
// the tail is at 340, so the root moves to 356 and the pointer leans left. The box must be at
// least 80 wide, or the clamp gets a lower bound above its upper one.
void bubble(QPainter& p, const QRectF& box, const QPointF& tail, const QColor& rim) {
    QPainterPath shape;
    shape.addRoundedRect(box, 34, 34);
    QPainterPath pointer;
    // The root sits 2 px above the bottom edge so that pointer and box overlap, and the union
    // below has no seam.
    const QPointF base(std::clamp(tail.x(), box.left() + 40, box.right() - 40), box.bottom() - 2);
    pointer.moveTo(base + QPointF(-22, 0));
    pointer.quadTo(base + QPointF(-4, 20), tail);
    pointer.quadTo(base + QPointF(10, 10), base + QPointF(22, 0));
    pointer.closeSubpath();
    // Merging the two shapes before drawing makes the rim run around both. Drawn separately, the
    // outline would cross the place where the pointer joins.
    shape = shape.united(pointer);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(255, 255, 255));
    fill.setColorAt(1, QColor(0xEC, 0xEA, 0xFF));
    p.setPen(QPen(rim, 4));
    p.setBrush(fill);
    p.drawPath(shape);
}

// Two mirrored curves run from the bottom tip to the notch and back, with all offsets scaled by s.
// With s = 30 the tip lies 27 px below c and the notch 9 px above it.
void heart(QPainter& p, const QPointF& c, double s, const QColor& colour) {
    QPainterPath path;
    path.moveTo(c + QPointF(0, s * 0.9));
    path.cubicTo(c + QPointF(-s * 1.3, s * 0.1), c + QPointF(-s * 0.7, -s * 0.9), c + QPointF(0, -s * 0.3));
    path.cubicTo(c + QPointF(s * 0.7, -s * 0.9), c + QPointF(s * 1.3, s * 0.1), c + QPointF(0, s * 0.9));
    QLinearGradient g(c - QPointF(s, s), c + QPointF(s, s));
    g.setColorAt(0, colour.lighter(125));
    g.setColorAt(1, colour);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(path);
    p.setBrush(QColor(255, 255, 255, 140));
    p.drawEllipse(c + QPointF(-s * 0.45, -s * 0.25), s * 0.16, s * 0.12);
}

// The facets overlap and are painted in order: the crown, the whole lower triangle, then a lighter
// and a darker facet on top of them to give the light a direction. The inner point at -0.15 s lies
// on the line between left and right, so all the facets meet there. Changing the order would hide
// the shading.
void gem(QPainter& p, const QPointF& c, double s) {
    const QPointF top(c.x(), c.y() - s * 0.55), left(c.x() - s * 0.8, c.y() - s * 0.15);
    const QPointF right(c.x() + s * 0.8, c.y() - s * 0.15), bottom(c.x(), c.y() + s);
    const QPointF tl(c.x() - s * 0.45, c.y() - s * 0.55), tr(c.x() + s * 0.45, c.y() - s * 0.55);
    // The lambda changes just the brush. The outline pen has to be set before the first call and
    // holds for all four facets.
    auto facet = [&](std::initializer_list<QPointF> points, const QColor& colour) {
        QPolygonF poly(points);
        p.setBrush(colour);
        p.drawPolygon(poly);
    };
    p.setPen(QPen(QColor(0x0B, 0x6F, 0xB0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    facet({tl, tr, right, left}, QColor(0x7D, 0xD8, 0xFF));
    facet({left, right, bottom}, QColor(0x22, 0xB0, 0xF0));
    facet({tl, top, c + QPointF(0, -s * 0.15)}, QColor(0xB8, 0xEC, 0xFF));
    facet({c + QPointF(0, -s * 0.15), right, bottom}, QColor(0x0E, 0x8F, 0xD6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(c + QPointF(-s * 0.3, -s * 0.32), s * 0.12, s * 0.07);
}

} // namespace

namespace scenes {

QImage hello() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Pose pose;
    pose.mouth = Mouth::Open;
    pose.brows = Brows::Happy;
    pose.look = {0.15, -0.15};
    pose.leftArm = 150;
    pose.rightArm = -55;
    pose.armLength = 70;
    pose.tilt = -3;
    draw(p, pose);
    // Waving lines by the raised hand.
    const QPointF h = hand(pose, false) + QPointF(8, -6);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlphaF(kViolet, 0.55), 7, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This arc
    // therefore runs from 30 to 80 degrees, at the upper right of the hand. The next one has
    // radius 63 instead of 42 and almost the same centre, so the two look like ripples.
    p.drawArc(QRectF(h.x() - 20, h.y() - 64, 84, 84), 30 * 16, 50 * 16);
    p.drawArc(QRectF(h.x() - 40, h.y() - 88, 126, 126), 35 * 16, 40 * 16);
    sparkle(p, {118, 168}, 22, kAmber);
    sparkle(p, {150, 118}, 12, kPink);
    sparkle(p, {462, 330}, 16, kSky);
    return image;
}

QImage style() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Paint dots floating around.
    const struct {
        QPointF at;
        double r;
        QColor colour;
    } dots[] = {
        {{108, 170}, 20, kPink}, {{150, 116}, 12, kSky}, {{470, 150}, 16, kGreen}, {{500, 214}, 10, kAmber}};
    // The dots go down before the figure, so the figure covers them wherever the two meet.
    p.setPen(Qt::NoPen);
    for (const auto& d : dots) {
        p.setBrush(d.colour);
        p.drawEllipse(d.at, d.r, d.r);
    }
    Pose pose;
    pose.look = {0.55, -0.25};
    pose.brows = Brows::Happy;
    pose.leftArm = 165;
    pose.rightArm = -35;
    // The arms are left out of draw() and painted by drawArms() after the props, which puts the
    // hands in front of what they hold. gifts(), notFound() and noInternet() use the same order.
    pose.withArms = false;
    draw(p, pose);

    // The palette in the left hand.
    const QPointF palm = hand(pose, true) + QPointF(-26, 18);
    QPainterPath board;
    board.addEllipse(palm, 74, 52);
    QPainterPath hole;
    hole.addEllipse(palm + QPointF(34, 18), 13, 11);
    // Subtracting the hole leaves a real opening that shows whatever was painted behind the board,
    // and the outline pen traces its edge too.
    board = board.subtracted(hole);
    QLinearGradient wood(palm - QPointF(70, 50), palm + QPointF(70, 50));
    wood.setColorAt(0, QColor(0xFF, 0xE2, 0xB8));
    wood.setColorAt(1, QColor(0xF2, 0xB8, 0x72));
    p.setPen(QPen(QColor(0xC9, 0x86, 0x3C), 3));
    p.setBrush(wood);
    p.drawPath(board);
    p.setPen(Qt::NoPen);
    const QColor paints[] = {kPink, kSky, kGreen, kAmber, kViolet};
    // Colours and spots are paired by index and the loop runs to five, so both lists must keep
    // five entries. The places are chosen to stay clear of the hole at (34, 18).
    const QPointF spots[] = {{-44, -14}, {-14, -30}, {20, -28}, {-40, 20}, {-8, 8}};
    for (int i = 0; i < 5; ++i) {
        p.setBrush(paints[i]);
        p.drawEllipse(palm + spots[i], 13, 11);
    }

    // The brush in the right hand.
    const QPointF grip = hand(pose, false);
    // The handle starts behind the grip, at (-16, 20), and passes through it to the tip, so the
    // hand painted later closes around the stick.
    const QPointF tip = grip + QPointF(62, -78);
    p.setPen(QPen(QColor(0x8B, 0x5A, 0x2B), 12, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(grip + QPointF(-16, 20), tip);
    // The flat cap gives the metal sleeve square ends. Its offset of (10, -13) nearly continues
    // the handle's slope, and the bristles start where it stops.
    p.setPen(QPen(QColor(0xC0, 0xC6, 0xD4), 14, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(tip, tip + QPointF(10, -13));
    QPainterPath bristles;
    const QPointF b = tip + QPointF(10, -13);
    bristles.moveTo(b + QPointF(-8, -6));
    bristles.quadTo(b + QPointF(14, -14), b + QPointF(26, -38));
    bristles.quadTo(b + QPointF(2, -22), b + QPointF(8, 6));
    bristles.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kPink);
    p.drawPath(bristles);
    // This has to come after the palette and the brush; earlier, the props would cover the hands.
    drawArms(p, pose);
    sparkle(p, {440, 96}, 18, kAmber);
    return image;
}

QImage gifts() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    softGlow(p, {136, 160}, 70, QColor(0x38, 0xBD, 0xF8, 90));
    gem(p, {136, 160}, 40);
    sparkle(p, {196, 110}, 14, kAmber);
    sparkle(p, {84, 228}, 10, kSky);
    sparkle(p, {456, 150}, 20, kAmber);

    Pose pose;
    pose.centre = {280, 276};
    pose.mouth = Mouth::Open;
    pose.brows = Brows::Happy;
    pose.look = {0, 0.3};
    pose.leftArm = 62;
    pose.rightArm = 118;
    pose.armLength = 74;
    pose.withArms = false;
    draw(p, pose);

    // The gift held in front.
    const QRectF box(200, 404, 160, 112);
    QLinearGradient side(box.topLeft(), box.bottomRight());
    side.setColorAt(0, QColor(0x5C, 0xCB, 0xFA));
    side.setColorAt(1, QColor(0x02, 0x84, 0xC7));
    p.setPen(Qt::NoPen);
    p.setBrush(side);
    p.drawRoundedRect(box, 14, 14);
    // The lid overhangs the box by 10 px on each side and starts 12 px above it. It is painted
    // second, so it hides the box's rounded top corners.
    const QRectF lid(box.left() - 10, box.top() - 12, box.width() + 20, 40);
    QLinearGradient lidFill(lid.topLeft(), lid.bottomRight());
    lidFill.setColorAt(0, QColor(0x7D, 0xD8, 0xFF));
    lidFill.setColorAt(1, QColor(0x0E, 0xA5, 0xE9));
    p.setBrush(lidFill);
    p.drawRoundedRect(lid, 12, 12);
    p.setBrush(kPink);
    // The ribbon covers lid and box in one strip, from y 392 to half a pixel short of the box's
    // bottom at 516, so it does not show below the edge.
    p.drawRect(QRectF(box.center().x() - 14, lid.top(), 28, box.bottom() - lid.top() - 0.5));
    p.setBrush(QColor(0xF4, 0x72, 0xB6));
    const QPointF knot(box.center().x(), lid.top() - 4);
    QPainterPath bow;
    // Each loop leaves the knot and returns to it, so both are closed shapes within one path. The
    // ellipse drawn afterwards covers the point where they pinch together.
    bow.moveTo(knot);
    bow.cubicTo(knot + QPointF(-60, -44), knot + QPointF(-70, 14), knot);
    bow.moveTo(knot);
    bow.cubicTo(knot + QPointF(60, -44), knot + QPointF(70, 14), knot);
    p.setBrush(kPink);
    p.drawPath(bow);
    p.setBrush(QColor(0xBE, 0x18, 0x5D));
    p.drawEllipse(knot, 12, 11);
    drawArms(p, pose);
    return image;
}

QImage friends() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Pose lumo;
    lumo.centre = {214, 318};
    lumo.width = 220;
    lumo.height = 240;
    lumo.look = {0.6, 0};
    lumo.mouth = Mouth::Open;
    lumo.brows = Brows::Happy;
    lumo.leftArm = 160;
    lumo.rightArm = -30;
    lumo.armLength = 56;
    draw(p, lumo);

    Pose pal;
    pal.centre = {412, 378};
    pal.width = 158;
    pal.height = 168;
    // The palette is filled by position, so these six greens must stay in the order that Palette
    // expects.
    pal.colours = Palette{QColor(0x6E, 0xE7, 0xB7), QColor(0x10, 0xB9, 0x81), QColor(0x04, 0x78, 0x57),
                          QColor(0xD1, 0xFA, 0xE5), QColor(0x0E, 0x9F, 0x6E), QColor(0x06, 0x5F, 0x46)};
    // The horizontal look has the opposite sign to the first figure's, which turns the two towards
    // each other.
    pal.look = {-0.6, -0.1};
    pal.mouth = Mouth::Smile;
    pal.leftArm = 205;
    pal.rightArm = 20;
    pal.armLength = 40;
    pal.antennaLean = -0.2;
    pal.blinkLeft = true;
    // The second figure is drawn later and so stands in front wherever the two overlap.
    draw(p, pal);

    bubble(p, QRectF(290, 92, 132, 100), {330, 218}, QColor(0xF9, 0xA8, 0xD4));
    heart(p, {356, 140}, 30, kPink);
    sparkle(p, {484, 220}, 16, kAmber);
    sparkle(p, {96, 150}, 14, kSky);
    return image;
}

QImage emptyChat() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    bubble(p, QRectF(316, 70, 200, 128), {340, 232}, QColor(0xC9, 0xC3, 0xFF));
    p.setPen(Qt::NoPen);
    // The dots sit at x 372, 416 and 460, which centres them on the bubble's middle at (416, 134).
    // Their opacity climbs through 0.55, 0.75 and 0.95, like a typing sign.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(withAlphaF(kViolet, 0.55 + 0.2 * i));
        p.drawEllipse(QPointF(372 + 44 * i, 134), 14, 14);
    }
    Pose pose;
    pose.centre = {238, 340};
    pose.width = 236;
    pose.height = 256;
    pose.look = {0.6, -0.55};
    pose.mouth = Mouth::Small;
    pose.leftArm = 155;
    pose.rightArm = -42;
    pose.armLength = 64;
    pose.antennaLean = -0.35;
    draw(p, pose);
    sparkle(p, {96, 196}, 16, kAmber);
    return image;
}

QImage notFound() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Qt substitutes another family when this one is not installed, so the question mark's shape
    // depends on the fonts present. Text drawing also needs a running QGuiApplication.
    QFont font(QStringLiteral("Manrope"));
    // A pixel size keeps the glyph the same whatever resolution the image reports; a point size
    // would vary with it.
    font.setPixelSize(128);
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    p.setPen(withAlphaF(kViolet, 0.85));
    p.drawText(QRectF(60, 48, 140, 170), Qt::AlignCenter, QStringLiteral("?"));
    sparkle(p, {196, 84}, 12, kAmber);

    Pose pose;
    pose.centre = {268, 330};
    pose.look = {0.7, -0.4};
    pose.mouth = Mouth::O;
    pose.brows = Brows::Puzzled;
    pose.leftArm = 160;
    pose.rightArm = -48;
    pose.armLength = 60;
    pose.withArms = false;
    draw(p, pose);

    // The magnifying glass in the right hand.
    const QPointF grip = hand(pose, false);
    const QPointF lens = grip + QPointF(46, -74);
    p.setPen(QPen(QColor(0x3B, 0x2F, 0x78), 16, Qt::SolidLine, Qt::RoundCap));
    // The handle's line ends about 48 px from the lens centre. The ring painted afterwards covers
    // the band from 46 to 58 px and so hides the joint.
    p.drawLine(grip + QPointF(-6, 10), lens + QPointF(-26, 40));
    // Both stops are translucent, so the figure stays visible through the glass. The bright centre
    // is moved up and left to agree with the reflection arc below.
    QRadialGradient glass(lens + QPointF(-14, -16), 64);
    glass.setColorAt(0, QColor(255, 255, 255, 170));
    glass.setColorAt(1, QColor(0xBA, 0xE6, 0xFD, 90));
    p.setBrush(glass);
    p.setPen(QPen(QColor(0x3B, 0x2F, 0x78), 12));
    p.drawEllipse(lens, 52, 52);
    p.setPen(QPen(QColor(255, 255, 255, 200), 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The reflection runs from 100 to 160 degrees at radius 36, inside the ring's inner edge at
    // 46.
    p.drawArc(QRectF(lens.x() - 36, lens.y() - 36, 72, 72), 100 * 16, 60 * 16);
    drawArms(p, pose);
    return image;
}

QImage noInternet() {
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The signal arcs, greyed and struck through.
    const QPointF w(440, 172);
    const QColor grey(0x9C, 0xA3, 0xAF);
    p.setBrush(Qt::NoBrush);
    // Counting from 1 gives radii of 26, 52 and 78 with opacities of 0.82, 0.64 and 0.46, so the
    // signal fades outwards. Each arc covers the upper quarter, from 45 to 135 degrees.
    for (int i = 1; i <= 3; ++i) {
        const double r = 26.0 * i;
        p.setPen(QPen(withAlphaF(grey, 1.0 - 0.18 * i), 11, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(w.x() - r, w.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(grey);
    p.drawEllipse(w + QPointF(0, -2), 9, 9);
    // The red stroke is painted after the arcs and the dot, so that it crosses out the whole sign.
    p.setPen(QPen(QColor(0xF4, 0x3F, 0x5E), 11, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(w + QPointF(-58, -88), w + QPointF(40, 12));

    // The cable lying on the ground, then the plug in the hand.
    Pose pose;
    pose.centre = {258, 332};
    pose.look = {-0.5, 0.6};
    pose.mouth = Mouth::Worried;
    pose.brows = Brows::Worried;
    pose.antennaLit = false;
    pose.antennaLean = -0.1;
    pose.leftArm = 130;
    pose.rightArm = 40;
    pose.armLength = 60;
    pose.withArms = false;
    draw(p, pose);
    const QPointF grip = hand(pose, true);
    QPainterPath cable;
    // The cable starts 34 px below the grip, inside the area that the plug covers later, so its
    // end never shows. The far end uses fixed picture coordinates: a moved hand bends the cable
    // but leaves its end on the ground.
    cable.moveTo(grip + QPointF(-6, 34));
    cable.cubicTo(grip + QPointF(-20, 100), QPointF(40, 450), QPointF(110, 462));
    cable.cubicTo(QPointF(166, 472), QPointF(166, 494), QPointF(120, 500));
    p.setPen(QPen(QColor(0x4B, 0x55, 0x63), 9, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cable);
    const QRectF plug(grip.x() - 24, grip.y() - 8, 48, 46);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD1, 0xD5, 0xDB));
    // The prongs reach 4 px into the plug's body, which is painted over them, so no gap opens
    // between the two.
    p.drawRoundedRect(QRectF(plug.left() + 10, plug.top() - 22, 8, 26), 3, 3);
    p.drawRoundedRect(QRectF(plug.right() - 18, plug.top() - 22, 8, 26), 3, 3);
    QLinearGradient body(plug.topLeft(), plug.bottomRight());
    body.setColorAt(0, QColor(0x6B, 0x72, 0x80));
    body.setColorAt(1, QColor(0x37, 0x41, 0x51));
    p.setBrush(body);
    p.drawRoundedRect(plug, 10, 10);
    drawArms(p, pose);
    return image;
}

} // namespace scenes
