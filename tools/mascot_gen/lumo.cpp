/*
 * Paints a posed cartoon figure with QPainter, deriving nearly all of its geometry from the
 * centre, width and height in a Pose. The draw function works back to front: antenna, feet, body
 * with its shading, cheeks, eyes, brows and mouth, with the arms either before all of this or
 * after it. The small part helpers set pen and brush as they need and leave them changed, so each
 * part chooses its own before painting, and only the public draw and drawArms save and restore the
 * painter around the whole job. Arms and hand positions share one shoulder and angle calculation,
 * so a prop placed at a hand lines up with the arm.
 */
#include "lumo.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace lumo {

namespace {

constexpr QRgb kInk = 0xFF231C46;

// Turns an angle and a length into an offset. Because y grows downwards on the painter, positive
// angles turn clockwise: 90 gives (0, length), straight down, and 200 with length 62 gives about
// (-58, -21), left and a little up.
QPointF polar(double degrees, double length) {
    const double r = degrees * std::numbers::pi / 180;
    return {std::cos(r) * length, std::sin(r) * length};
}

// Builds a closed outline from four cubics, clockwise from the top. The control points are level
// with the top and bottom points and directly above and below the side points, so the curves join
// without corners. The widest place is 16% of the height below the centre, which gives the drop
// its heavy lower half.
QPainterPath bodyPath(const QPointF& c, double w, double h) {
    const double top = c.y() - h / 2, bottom = c.y() + h / 2;
    const double left = c.x() - w / 2, right = c.x() + w / 2;
    QPainterPath path;
    path.moveTo(c.x(), top);
    path.cubicTo(c.x() + w * 0.34, top, right, c.y() - h * 0.16, right, c.y() + h * 0.16);
    path.cubicTo(right, bottom - h * 0.03, c.x() + w * 0.30, bottom, c.x(), bottom);
    path.cubicTo(c.x() - w * 0.30, bottom, left, bottom - h * 0.03, left, c.y() + h * 0.16);
    path.cubicTo(left, c.y() - h * 0.16, c.x() - w * 0.34, top, c.x(), top);
    path.closeSubpath();
    return path;
}

// The 40% offset stays inside the half width of 50%, so an arm starts within the body and no gap
// shows at the joint. For the default pose the left shoulder is (180, 342).
QPointF shoulder(const Pose& pose, bool left) {
    const double dx = pose.width * 0.40;
    return pose.centre + QPointF(left ? -dx : dx, pose.height * 0.10);
}

// Leans the whole figure about the middle of its bottom.
void tilt(QPainter& p, const Pose& pose) {
    if (pose.tilt == 0) return;
    const QPointF pivot(pose.centre.x(), pose.centre.y() + pose.height / 2);
    // The last transform set is the first applied to a point: the pivot moves to the origin, the
    // turn happens, then the pivot moves back. The change stays on the painter, so callers save
    // before and restore after.
    p.translate(pivot);
    p.rotate(pose.tilt);
    p.translate(-pivot);
}

void drawArm(QPainter& p, const Pose& pose, bool left) {
    const QPointF from = shoulder(pose, left);
    const double angle = left ? pose.leftArm : pose.rightArm;
    const QPointF to = from + polar(angle, pose.armLength);
    const double thick = pose.width * 0.135;
    QLinearGradient g(from, to);
    g.setColorAt(0, pose.colours.limb);
    g.setColorAt(1, pose.colours.light);
    QPen pen(QBrush(g), thick, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(from, to);
    // A soft light on the hand.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawEllipse(to + QPointF(-thick * 0.12, -thick * 0.14), thick * 0.2, thick * 0.16);
}

void drawAntenna(QPainter& p, const Pose& pose) {
    const double top = pose.centre.y() - pose.height / 2;
    // The stalk starts 14 units below the top of the body, and the body is painted later, so its
    // root is hidden. With the default pose the base is (290, 194) and the tip (312.5, 116).
    const QPointF base(pose.centre.x() + pose.width * 0.04, top + 14);
    const QPointF tip(base.x() + pose.antennaLean * 90, top - 64);
    const QPointF control(base.x() - 6, top - 34);
    QPainterPath stalk;
    stalk.moveTo(base);
    stalk.quadTo(control, tip);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(pose.colours.limb, 9, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stalk);
    const double r = 19;
    QRadialGradient orb(tip + QPointF(-5, -6), r * 1.3);
    if (pose.antennaLit) {
        // The glow has to go under the orb, and it replaces the pen and brush, which are set again
        // below.
        softGlow(p, tip, 62, QColor(0xFF, 0xC8, 0x3D, 120));
        orb.setColorAt(0, QColor(0xFF, 0xFB, 0xE0));
        orb.setColorAt(0.55, QColor(0xFF, 0xD8, 0x5E));
        orb.setColorAt(1, QColor(0xF5, 0xA6, 0x0B));
    } else {
        orb.setColorAt(0, QColor(0xE2, 0xE4, 0xEC));
        orb.setColorAt(1, QColor(0x9A, 0xA0, 0xB2));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(orb);
    p.drawEllipse(tip, r, r);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(tip + QPointF(-6, -7), 5, 4);
}

void drawEye(QPainter& p, const QPointF& c, double rx, double ry, const QPointF& look, bool closed) {
    if (closed) {
        QPainterPath lid;
        lid.moveTo(c + QPointF(-rx * 0.8, ry * 0.05));
        // The control point lies above both ends, so the closed lid arches upwards.
        lid.quadTo(c + QPointF(0, -ry * 0.55), c + QPointF(rx * 0.8, ry * 0.05));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(kInk), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(lid);
        return;
    }
    p.setPen(Qt::NoPen);
    QRadialGradient white(c + QPointF(-rx * 0.3, -ry * 0.35), ry * 1.2);
    white.setColorAt(0, QColor(255, 255, 255));
    white.setColorAt(1, QColor(0xE6, 0xE8, 0xF6));
    p.setBrush(white);
    p.drawEllipse(c, rx, ry);
    const double pr = rx * 0.62;
    // At a sideways look of 1 the pupil's centre moves 0.28 rx and its radius is 0.62 rx, so it
    // reaches 0.90 rx and stays on the white. Nothing clamps or clips it, so look must keep to
    // -1..1. The extra 0.08 ry sets the resting pupil slightly low.
    const QPointF pupil = c + QPointF(look.x() * rx * 0.28, look.y() * ry * 0.25 + ry * 0.08);
    QRadialGradient iris(pupil + QPointF(0, pr * 0.3), pr);
    iris.setColorAt(0, QColor(0x3B, 0x2F, 0x78));
    iris.setColorAt(1, QColor::fromRgba(kInk));
    p.setBrush(iris);
    p.drawEllipse(pupil, pr, pr * 1.06);
    p.setBrush(QColor(255, 255, 255, 240));
    p.drawEllipse(pupil + QPointF(-pr * 0.32, -pr * 0.38), pr * 0.34, pr * 0.34);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(pupil + QPointF(pr * 0.34, pr * 0.3), pr * 0.14, pr * 0.14);
}

void drawMouth(QPainter& p, const Pose& pose) {
    const QPointF m = pose.centre + QPointF(0, pose.height * 0.14);
    const double w = pose.width * 0.16;
    const QColor ink = QColor::fromRgba(kInk);
    // Reach scales both the half width and the depth. With the default width w is 40, so a reach
    // of 0.75 spans 30 to each side and dips 15, half the control point's distance.
    const auto smile = [&](double reach, double stroke) {
        QPainterPath curve;
        curve.moveTo(m + QPointF(-w * reach, 0));
        curve.quadTo(m + QPointF(0, w * reach), m + QPointF(w * reach, 0));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, stroke, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(curve);
    };
    switch (pose.mouth) {
    case Mouth::Open: {
        QPainterPath open;
        open.moveTo(m + QPointF(-w, -w * 0.22));
        open.cubicTo(m + QPointF(-w * 0.9, w * 1.05), m + QPointF(w * 0.9, w * 1.05),
                     m + QPointF(w, -w * 0.22));
        open.quadTo(m + QPointF(0, -w * 0.05), m + QPointF(-w, -w * 0.22));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3A, 0x1D, 0x52));
        p.drawPath(open);
        // The tongue's ellipse hangs below the mouth, so it is clipped to the opening; the restore
        // keeps that clip from cutting whatever is painted next.
        p.save();
        p.setClipPath(open);
        p.setBrush(QColor(0xFF, 0x7A, 0x9C));
        p.drawEllipse(m + QPointF(0, w * 0.78), w * 0.62, w * 0.42);
        p.restore();
        break;
    }
    case Mouth::Smile:
        smile(0.75, 8);
        break;
    case Mouth::Small:
        smile(0.4, 7);
        break;
    case Mouth::Worried: {
        QPainterPath wobble;
        wobble.moveTo(m + QPointF(-w * 0.6, w * 0.25));
        wobble.cubicTo(m + QPointF(-w * 0.3, -w * 0.15), m + QPointF(-w * 0.05, w * 0.1),
                       m + QPointF(w * 0.15, w * 0.05));
        wobble.quadTo(m + QPointF(w * 0.4, -w * 0.05), m + QPointF(w * 0.6, w * 0.22));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wobble);
        break;
    }
    case Mouth::O:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3A, 0x1D, 0x52));
        p.drawEllipse(m + QPointF(0, w * 0.15), w * 0.3, w * 0.36);
        break;
    }
}

void drawBrows(QPainter& p, const Pose& pose, const QPointF& leftEye, const QPointF& rightEye, double ry) {
    if (pose.brows == Brows::None) return;
    const QColor ink = QColor::fromRgba(kInk);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 7, Qt::SolidLine, Qt::RoundCap));
    const double w = pose.width * 0.08;
    const double y = -ry - 16;
    // A lift is subtracted from y, so larger values raise that end. The inner end is the one
    // nearer the middle of the face, to the right of the left eye and to the left of the right
    // eye, which lets the same lifts give mirrored brows. Worried raises the inner ends by 10 and
    // drops the outer ones by 2.
    auto brow = [&](const QPointF& eye, double innerLift, double outerLift, bool left) {
        const double inner = left ? w : -w;
        p.drawLine(eye + QPointF(inner, y - innerLift), eye + QPointF(-inner, y - outerLift));
    };
    switch (pose.brows) {
    case Brows::Worried:
        brow(leftEye, 10, -2, true);
        brow(rightEye, 10, -2, false);
        break;
    case Brows::Puzzled:
        brow(leftEye, 0, 2, true);
        brow(rightEye, 12, 20, false);
        break;
    case Brows::Happy: {
        for (const QPointF& eye : {leftEye, rightEye}) {
            QPainterPath arc;
            arc.moveTo(eye + QPointF(-w, y + 4));
            arc.quadTo(eye + QPointF(0, y - 10), eye + QPointF(w, y + 4));
            p.drawPath(arc);
        }
        break;
    }
    case Brows::None:
        break;
    }
}

} // namespace

// Fades out faster than a straight ramp: at 45% of the radius only 35% of the alpha is left, so
// 120 falls to 42 there. Pen and brush stay changed afterwards.
void softGlow(QPainter& p, const QPointF& centre, double radius, const QColor& colour) {
    QRadialGradient g(centre, radius);
    g.setColorAt(0, colour);
    QColor mid = colour;
    mid.setAlphaF(colour.alphaF() * 0.35);
    g.setColorAt(0.45, mid);
    QColor clear = colour;
    clear.setAlpha(0);
    g.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
}

// Applies the same lean as draw, so arms added later still meet a tilted body. It does not look at
// withArms; call it after draw for poses that have that off, or the arms are painted twice.
void drawArms(QPainter& p, const Pose& pose) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    tilt(p, pose);
    drawArm(p, pose, true);
    drawArm(p, pose, false);
    p.restore();
}

// Gives the same end point as drawArm, before any lean. When the pose has a tilt, the result
// matches the painted hand only under an equally tilted painter.
QPointF hand(const Pose& pose, bool left) {
    const double angle = left ? pose.leftArm : pose.rightArm;
    return shoulder(pose, left) + polar(angle, pose.armLength);
}

void draw(QPainter& p, const Pose& pose) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = pose.centre;
    const double w = pose.width, h = pose.height;
    tilt(p, pose);
    if (pose.withArms && !pose.armsInFront) {
        drawArm(p, pose, true);
        drawArm(p, pose, false);
    }
    drawAntenna(p, pose);

    // Feet peeking out under the body.
    p.setPen(Qt::NoPen);
    p.setBrush(pose.colours.foot);
    // The feet reach to 53.5% of the height below the centre while the body ends at 50%, so only a
    // thin strip shows once the body covers them.
    for (double side : {-1.0, 1.0})
        p.drawEllipse(QPointF(c.x() + side * w * 0.2, c.y() + h * 0.47), w * 0.13, h * 0.065);

    const QPainterPath body = bodyPath(c, w, h);
    QLinearGradient fill(QPointF(c.x() - w / 2, c.y() - h / 2), QPointF(c.x() + w / 2, c.y() + h / 2));
    fill.setColorAt(0, pose.colours.light);
    fill.setColorAt(0.55, pose.colours.base);
    fill.setColorAt(1, pose.colours.deep);
    p.setBrush(fill);
    p.drawPath(body);

    p.save();
    // The shade's rectangle is twice as wide as the body and runs past its bottom, so the clip is
    // what gives it the body's shape. The clip must be gone before the rim, or the outer half of
    // that stroke would be cut off.
    p.setClipPath(body);
    // The belly, a shade along the bottom and a soft light on the upper left.
    QRadialGradient belly(QPointF(c.x(), c.y() + h * 0.22), w * 0.36);
    belly.setColorAt(0, withAlphaF(pose.colours.belly, 0.55));
    belly.setColorAt(1, withAlphaF(pose.colours.belly, 0));
    p.setBrush(belly);
    p.drawEllipse(QPointF(c.x(), c.y() + h * 0.22), w * 0.36, h * 0.28);
    // Above its start the gradient stays fully transparent, so the rectangle's upper edge at the
    // centre line does not show.
    QLinearGradient shade(QPointF(0, c.y() + h * 0.2), QPointF(0, c.y() + h / 2));
    shade.setColorAt(0, QColor(0x20, 0x10, 0x60, 0));
    shade.setColorAt(1, QColor(0x20, 0x10, 0x60, 70));
    p.setBrush(shade);
    p.drawRect(QRectF(c.x() - w, c.y(), 2 * w, h));
    QRadialGradient light(QPointF(c.x() - w * 0.22, c.y() - h * 0.3), w * 0.34);
    light.setColorAt(0, QColor(255, 255, 255, 120));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(light);
    p.drawEllipse(QPointF(c.x() - w * 0.22, c.y() - h * 0.3), w * 0.34, h * 0.26);
    p.restore();
    // A thin rim so the shape reads on light and dark pages alike.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlphaF(pose.colours.deep, 0.55), 3));
    p.drawPath(body);

    // Cheeks.
    for (double side : {-1.0, 1.0})
        softGlow(p, QPointF(c.x() + side * w * 0.29, c.y() + h * 0.1), w * 0.1,
                 QColor(0xFF, 0x86, 0xB0, 150));

    const double rx = w * 0.112, ry = h * 0.128;
    const QPointF leftEye(c.x() - w * 0.18, c.y() - h * 0.05), rightEye(c.x() + w * 0.18, c.y() - h * 0.05);
    drawEye(p, leftEye, rx, ry, pose.look, pose.blinkLeft);
    // Only the left eye can wink, so the right one is always drawn open.
    drawEye(p, rightEye, rx, ry, pose.look, false);
    drawBrows(p, pose, leftEye, rightEye, ry);
    drawMouth(p, pose);

    // Painted last, so raised or inward arms cover the body and face.
    if (pose.withArms && pose.armsInFront) {
        drawArm(p, pose, true);
        drawArm(p, pose, false);
    }
    p.restore();
}

} // namespace lumo
