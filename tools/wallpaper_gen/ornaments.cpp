// Pastel blend, gold art-deco pattern and sakura branches.
#include "../common/picture.h"
#include "art.h"
#include "scenes.h"

#include <QLineF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

using namespace art;
using picture::sparkle;

namespace {

// One soft patch of colour in the pastel blend. The two units differ: y is a fraction of the
// height and has to be converted to widths before a distance can be compared with reach.
struct ColourSpot {
    double x, y; // in picture fractions
    const char* colour;
    double reach; // in picture widths
};

// ---- sakura ----

// A petal with the notch at its tip, pointing up from the origin.
QPainterPath petalPath(double length, double width) {
    QPainterPath p;
    p.moveTo(0, 0);
    // Negative y is up. The two curves end in shoulders at full length, and the point between them
    // at 0.86 of it makes the notch: for length 30 the shoulders lie at y = -30 and the notch at
    // -25.8.
    p.cubicTo(-width * 0.9, -length * 0.25, -width * 0.75, -length * 0.95, -width * 0.22, -length);
    p.lineTo(0, -length * 0.86);
    p.lineTo(width * 0.22, -length);
    p.cubicTo(width * 0.75, -length * 0.95, width * 0.9, -length * 0.25, 0, 0);
    p.closeSubpath();
    return p;
}

// Paints petals, then stamens, then the centre dot that hides where they all meet. The random
// numbers come from the caller's generator, so one more or one fewer draw in here shifts
// everything the caller places afterwards.
void drawBlossom(QPainter& p, QPointF at, double size, double rotation, double open, Rng& rng) {
    const QColor edge = hexColor(rng.chance(0.5) ? "#f7c6d4" : "#f9d3de");
    const QColor heart = hexColor("#e9849f");
    p.save();
    p.translate(at);
    p.rotate(rotation);
    for (int i = 0; i < 5; ++i) {
        p.save();
        // Five petals sit 72 degrees apart, and the jitter leaves neighbours between 60 and 84
        // degrees from each other.
        p.rotate(i * 72 + rng.range(-6, 6));
        const QPainterPath petal = petalPath(size * open, size * 0.62);
        // The gradient lives in the rotated petal's own coordinates, so the dark end stays at the
        // heart. It spans the full size even when open shortens the petal, so a petal at 0.85
        // stops short of the palest tone.
        QLinearGradient g(0, 0, 0, -size);
        g.setColorAt(0, heart);
        g.setColorAt(0.35, hexColor("#f4b3c6"));
        g.setColorAt(1, edge.lighter(104));
        p.setPen(QPen(hexColor("#e7a3b6", 0.7), 1.2));
        p.setBrush(g);
        p.drawPath(petal);
        p.restore();
    }
    // Stamens.
    const QPen filament(hexColor("#d0607e", 0.7), 1.1, Qt::SolidLine, Qt::RoundCap);
    p.setPen(filament);
    for (int i = 0; i < 9; ++i) {
        // The spacing is 2 * pi / 9, about 0.70 radians. Two neighbours can close in by at most
        // 0.4, so stamens never cross.
        const double a = i * 2 * kPi / 9 + rng.range(-0.2, 0.2);
        const double r = size * rng.range(0.28, 0.4);
        const QPointF tip(r * std::cos(a), r * std::sin(a));
        p.drawLine(QPointF(0, 0), tip);
        p.setBrush(hexColor("#f3cf6a"));
        p.setPen(Qt::NoPen);
        p.drawEllipse(tip, 1.9, 1.9);
        // The dot was drawn without an outline, so the line pen has to come back for the next
        // stamen.
        p.setPen(filament);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(hexColor("#d9587a"));
    p.drawEllipse(QPointF(0, 0), size * 0.1, size * 0.1);
    p.restore();
}

void drawBud(QPainter& p, QPointF at, double size, double angle) {
    p.save();
    p.translate(at);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(hexColor("#6d8a4a"));
    // The green base goes down first; the bud painted over it leaves just its lower part and edges
    // showing.
    p.drawEllipse(QPointF(0, 0), size * 0.28, size * 0.34);
    QLinearGradient g(0, size * 0.2, 0, -size);
    g.setColorAt(0, hexColor("#e06e8e"));
    g.setColorAt(1, hexColor("#f5a9bf"));
    p.setBrush(g);
    QPainterPath bud;
    bud.moveTo(0, 0);
    bud.cubicTo(-size * 0.5, -size * 0.3, -size * 0.25, -size, 0, -size);
    bud.cubicTo(size * 0.25, -size, size * 0.5, -size * 0.3, 0, 0);
    p.drawPath(bud);
    p.restore();
}

// A place where flowers may grow. The angle is in radians, with 0 pointing right and positive
// values turning downwards, unlike the degrees that drawBud takes.
struct Twig {
    QPointF tip;
    double angle;
};

// A tapered, slightly bent limb; returns where it ends.
QPointF drawLimb(QPainter& p, QPointF from, double angle, double length, double w0, double w1, double bend,
                 const QBrush& bark) {
    const QPointF dir(std::cos(angle), std::sin(angle));
    const QPointF normal(-dir.y(), dir.x());
    const QPointF to = from + dir * length;
    // The control points are pushed to opposite sides, the second half as far, which gives a
    // slight S. A limb 250 long with bend 0.08 is pushed 20 pixels one way and 10 the other.
    const QPointF c1 = from + dir * (length * 0.33) + normal * (bend * length);
    const QPointF c2 = from + dir * (length * 0.66) - normal * (bend * length * 0.5);
    QPainterPath path;
    path.moveTo(from + normal * w0);
    // The widths are measured from the centre line, so a limb is 2 * w0 across at its start. The
    // control points blend both ends: from 30 to 23.4 they use about 28.0 and 25.4.
    path.cubicTo(c1 + normal * (w0 * 0.7 + w1 * 0.3), c2 + normal * (w0 * 0.3 + w1 * 0.7), to + normal * w1);
    path.lineTo(to - normal * w1);
    path.cubicTo(c2 - normal * (w0 * 0.3 + w1 * 0.7), c1 - normal * (w0 * 0.7 + w1 * 0.3),
                 from - normal * w0);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(bark);
    p.drawPath(path);
    // The round end fills the wedge that would open on the outer side of the joint when the next
    // limb sets off at another angle.
    p.drawEllipse(to, w1, w1);
    return to;
}

// Grows a branch as three limbs joined end to end, each joint able to send out a thinner side
// branch through recursion. Depth falls by one per level and stops the recursion at 0. Ends are
// appended to twigs, which the caller later uses to place flowers.
void growBranch(QPainter& p, QPointF from, double angle, double length, double width, int depth, Rng& rng,
                const QBrush& bark, std::vector<Twig>& twigs) {
    const int segments = 3;
    QPointF at = from;
    double a = angle;
    for (int s = 0; s < segments; ++s) {
        const double w0 = width;
        // Each limb keeps 0.78 of the width before it, so 30 becomes 23.4, 18.3 and 14.2. The
        // lower bound of 2.2 keeps the finest twigs visible.
        const double w1 = std::max(2.2, w0 * 0.78);
        const double part = length / segments * rng.range(0.85, 1.15);
        at = drawLimb(p, at, a, part, w0, w1, rng.range(-0.08, 0.08), bark);
        width = w1;
        a += rng.range(-0.28, 0.28);
        if (depth > 0 && rng.chance(0.75)) {
            const double side = rng.chance(0.5) ? 1 : -1;
            // The width has already been narrowed to that of the joint, so after a first limb
            // ending at 23.4 the side branch starts at about 14.5. It leaves 26 to 52 degrees to
            // one side.
            growBranch(p, at, a + side * rng.range(0.45, 0.9), length * rng.range(0.42, 0.62), width * 0.62,
                       depth - 1, rng, bark, twigs);
        }
        // The two finest levels offer every joint to the flowers, thicker branches only their far
        // end, which keeps the heavy wood mostly bare.
        if (depth <= 1 || s == segments - 1) twigs.push_back({at, a});
    }
}

void drawFallingPetal(QPainter& p, QPointF at, double size, double angle, double alpha) {
    p.save();
    p.translate(at);
    p.rotate(angle);
    // Applied after the rotation, the squeeze acts along the petal's own length, so it looks
    // tilted whichever way it has turned.
    p.scale(1.0, 0.75);
    p.setOpacity(alpha);
    QLinearGradient g(0, 0, 0, -size);
    g.setColorAt(0, hexColor("#ee98b0"));
    g.setColorAt(1, hexColor("#fbd5e0"));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(petalPath(size, size * 0.62));
    p.restore();
}

// ---- gold ----

QBrush goldBrush(double shimmerPhase) {
    QLinearGradient g(0, 0, kWidth, kHeight);
    const char* tones[] = {"#8c6a2e", "#e9c977", "#b8893b", "#fbe7a6", "#a77b32", "#f1d38a"};
    const int n = 14;
    // Fifteen stops cycle through the six tones along the canvas diagonal. As the brush is fixed
    // to canvas coordinates, each fan takes its tones from where it stands.
    for (int i = 0; i <= n; ++i)
        g.setColorAt(double(i) / n, hexColor(tones[(i + int(shimmerPhase)) % 6]));
    return g;
}

void fan(QPainter& p, QPointF base, double r, const QBrush& gold) {
    QPainterPath half;
    half.moveTo(base + QPointF(r, 0));
    // The arc starts at the right and sweeps counterclockwise to the left, enclosing the upper
    // half of the circle.
    half.arcTo(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 0, 180);
    half.closeSubpath();
    // Each fan hides the ones above it, as scales do.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(half, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const auto arc = [&](double rr, double width) {
        p.setPen(QPen(gold, width, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(base.x() - rr, base.y() - rr, 2 * rr, 2 * rr), 0, 180 * 16);
    };
    // The pen is 3.2 wide and centred on r - 2, so its outer edge at r - 0.4 stays inside the half
    // disc just erased.
    arc(r - 2, 3.2);
    arc(r * 0.88, 1.5);
    arc(r * 0.30, 1.8);
    arc(r * 0.16, 1.5);
    // Rays between the inner and the outer bands.
    p.setPen(QPen(gold, 1.5, Qt::SolidLine, Qt::FlatCap));
    const int rays = 9;
    for (int i = 1; i < rays; ++i) {
        // Eight rays stand 20 degrees apart. Steps 0 and 9 are left out because they would lie
        // along the flat base.
        const double a = kPi * i / rays;
        const QPointF d(std::cos(a), -std::sin(a));
        p.drawLine(base + d * (r * 0.30), base + d * (r * 0.88));
    }
}

} // namespace

namespace scenes {

QImage pastel() {
    const ColourSpot spots[] = {
        {0.10, 0.05, "#f7bcd2", 0.7},  {0.95, 0.12, "#bcd4f7", 0.65}, {0.55, 0.35, "#ddcaf6", 0.6},
        {0.05, 0.55, "#fdd7bd", 0.6},  {0.90, 0.62, "#c2ead6", 0.6},  {0.35, 0.85, "#cfc6f4", 0.6},
        {0.95, 0.98, "#f8c3d8", 0.55}, {0.10, 1.00, "#fbedbb", 0.55},
    };
    std::vector<Rgb> colours;
    for (const auto& s : spots)
        colours.push_back(rgb(s.colour));
    const Noise warp(0x9A57E1);
    QImage image = canvas();
    shade(image, [&](int x, int y) {
        // Both axes are divided by the width, which keeps the units square and the spots round.
        double u = double(x) / kWidth, v = double(y) / kWidth;
        u += 0.10 * warp.fbm(u * 1.3, v * 1.3, 3);
        // This reads u after it has been warped, so swapping the two lines would change the
        // picture.
        v += 0.10 * warp.fbm(u * 1.3 + 7.1, v * 1.3 + 3.4, 3);
        Rgb sum;
        double total = 0;
        for (size_t i = 0; i < colours.size(); ++i) {
            const double dx = u - spots[i].x, dy = v - spots[i].y * kHeight / kWidth;
            // The weight falls off as a Gaussian, to about 0.06 at a distance of one reach. The
            // tiny constant keeps the total above zero far from the spots, so the division below
            // stays valid.
            const double w = std::exp(-(dx * dx + dy * dy) / (spots[i].reach * spots[i].reach * 0.35)) + 1e-6;
            sum = sum + colours[i] * w;
            total += w;
        }
        return sum * (1.0 / total);
    });
    return image;
}

QImage gold() {
    const Rgb inner = rgb("#1a1a1d"), outer = rgb("#09090b");
    QImage image = canvas();
    shade(image, [&](int x, int y) {
        const double dx = (x - kWidth * 0.5) / kWidth, dy = (y - kHeight * 0.45) / kWidth;
        return mix(inner, outer, smoothstep(0.0, 1.1, std::sqrt(dx * dx + dy * dy)));
    });

    QImage art = layer();
    {
        // The fans erase as they draw, so they need a transparent layer of their own; on the
        // picture itself they would wipe out the background. The block ends the painter before the
        // layer is read.
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        const QBrush goldInk = goldBrush(0);
        const double r = 150;
        int row = 0;
        // Rows go from top to bottom, as each must cover the one above. They are 90 pixels apart
        // with fans 300 apart, and every odd row is shifted by 150; starting and ending outside
        // the canvas leaves no bare edges.
        for (double y = -r; y < kHeight + 2 * r; y += r * 0.6, ++row) {
            const double offset = (row % 2) ? r : 0;
            for (double x = -2 * r + offset; x < kWidth + 2 * r; x += 2 * r)
                fan(p, QPointF(x, y), r, goldInk);
        }
    }
    // The pattern sits back; its shine grows along a soft diagonal band.
    QImage shine = layer();
    {
        QPainter p(&shine);
        QLinearGradient band(0, 0, kWidth, kHeight);
        band.setColorAt(0.0, QColor(0, 0, 0, 110));
        band.setColorAt(0.30, QColor(0, 0, 0, 200));
        band.setColorAt(0.42, QColor(0, 0, 0, 255));
        band.setColorAt(0.58, QColor(0, 0, 0, 130));
        band.setColorAt(0.80, QColor(0, 0, 0, 210));
        band.setColorAt(1.0, QColor(0, 0, 0, 120));
        p.fillRect(shine.rect(), band);
        // The pattern replaces the fill but is scaled by the fill's alpha, so the band acts as a
        // mask: full strength at 0.42 and about 43 percent in the first corner.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.drawImage(0, 0, art);
    }
    drawOver(image, shine, 0.8);
    addGlow(image, shine, 6, 0.35, QPainter::CompositionMode_Screen);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Rng rng(0x601D);
    for (int i = 0; i < 26; ++i) {
        const QPointF at(rng.range(0, kWidth), rng.range(0, kHeight));
        const double s = rng.range(6, 16);
        radialGlow(p, at, s * 3.5, hexColor("#ffe6a8", 0.22));
        sparkle(p, at, s, hexColor("#fff3cf", 0.85));
    }
    return image;
}

QImage sakura() {
    const Ramp sky{{0.0, "#fbe3ea"}, {0.55, "#f9eef0"}, {1.0, "#efe6f4"}};
    QImage image = canvas();
    const Noise haze(0x5A4);
    shade(image, [&](int x, int y) {
        const double t = double(y) / kHeight;
        // The same small offset goes to all three channels, so the haze changes lightness and
        // hardly touches the hue.
        const double n = haze.fbm(x / 700.0, y / 700.0, 3) * 0.015;
        return sky.at(t) + Rgb{n, n, n};
    });
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        radialGlow(p, QPointF(kWidth * 0.78, kHeight * 0.2), 620, hexColor("#fff6e8", 0.7));
    }

    // Soft, out-of-focus petals far behind.
    QImage far = layer();
    {
        QPainter p(&far);
        p.setRenderHint(QPainter::Antialiasing);
        Rng rng(0xFA11);
        for (int i = 0; i < 40; ++i)
            drawFallingPetal(p, QPointF(rng.range(0, kWidth), rng.range(0, kHeight)), rng.range(26, 46),
                             rng.range(0, 360), rng.range(0.35, 0.6));
    }
    drawOver(image, blurred(far, 7), 0.8);

    QImage tree = layer();
    {
        QPainter p(&tree);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient barkGradient(0, 0, kWidth, kHeight * 0.3);
        barkGradient.setColorAt(0, hexColor("#3f2a30"));
        barkGradient.setColorAt(1, hexColor("#5a3b40"));
        const QBrush bark(barkGradient);
        Rng rng(0x5A7124);
        std::vector<Twig> twigs;
        // The first two branches start left of the canvas and the third right of it, which keeps
        // their cut ends out of sight. An angle of 0.28 slopes down by about 16 degrees.
        growBranch(p, QPointF(-30, 120), 0.28, 760, 30, 3, rng, bark, twigs);
        growBranch(p, QPointF(-20, 470), -0.12, 380, 16, 2, rng, bark, twigs);
        std::vector<Twig> lower;
        growBranch(p, QPointF(kWidth + 30, kHeight - 90), kPi + 0.12, 440, 22, 2, rng, bark, lower);
        twigs.insert(twigs.end(), lower.begin(), lower.end());

        // Blossoms cluster round the twig ends without piling up on one another.
        std::vector<QPointF> placed;
        for (const Twig& twig : twigs) {
            int left = 2 + rng.below(3);
            // Twelve tries limit the search, so a twig in a crowded place may end up with fewer
            // flowers than it asked for, or none.
            for (int i = 0; i < 12 && left > 0; ++i) {
                const QPointF at = twig.tip + QPointF(rng.range(-55, 55), rng.range(-45, 45));
                const double size = rng.range(24, 38);
                if (at.x() < -40 || at.x() > kWidth + 40) continue;
                // The gap depends on the size of the new flower: one of 24 needs 30 pixels to
                // every earlier centre, one of 38 needs 47.5.
                bool crowded = false;
                for (const QPointF& other : placed)
                    crowded = crowded || QLineF(other, at).length() < size * 1.25;
                if (crowded) continue;
                placed.push_back(at);
                // Buds point up when unrotated, so the twig's angle is turned into degrees and 90
                // is added: 0.28 radians becomes about 106, roughly along the twig. For open
                // flowers 72 degrees of rotation is enough, as five petals repeat after that.
                if (rng.chance(0.25))
                    drawBud(p, at, size * 0.65, twig.angle * 180 / kPi + 90 + rng.range(-40, 40));
                else
                    drawBlossom(p, at, size, rng.range(0, 72), rng.range(0.85, 1.0), rng);
                --left;
            }
        }
    }
    // A soft shadow lifts the branches off the sky.
    QImage shadow = blurred(tree, 10);
    {
        QPainter p(&shadow);
        // Replaces the blurred colours by one tint while keeping their soft alpha, so the shadow
        // has the shape of the tree, flowers included.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shadow.rect(), hexColor("#7a4a5c", 0.22));
    }
    {
        QPainter p(&image);
        p.drawImage(8, 14, shadow);
        p.drawImage(0, 0, tree);
    }

    // Petals drifting in front.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Each group of petals has a generator of its own, so changes to the tree don't move these.
    Rng rng(0xD21F7);
    for (int i = 0; i < 46; ++i)
        drawFallingPetal(p, QPointF(rng.range(0, kWidth), rng.range(0, kHeight)), rng.range(14, 26),
                         rng.range(0, 360), rng.range(0.6, 0.95));
    return image;
}

} // namespace scenes
