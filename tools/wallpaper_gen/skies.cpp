// Night sky with the moon, a nebula in deep space, and the northern lights over a snowy forest.
#include "art.h"
#include "scenes.h"

#include <QLinearGradient>
#include <QPainterPath>

using namespace art;

namespace {

// Stars of falling brightness; `density(x, y)` in 0..1 thins them out where it is low.
template <class Density>
void scatterStars(QImage& image, uint64_t seed, int count, double maxRadius, double brightness,
                  Density density) {
    // `count` is the number of tries, not of stars: each try draws a place and one chance against
    // the density there, and a failed try is not repeated.
    Rng rng(seed);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor tints[] = {hexColor("#ffffff"), hexColor("#dbe7ff"), hexColor("#fff1d6"),
                            hexColor("#cfe0ff")};
    for (int i = 0; i < count; ++i) {
        const double x = rng.range(0, kWidth), y = rng.range(0, kHeight);
        if (!rng.chance(density(x, y))) continue;
        // One `k` sets both opacity and size, so the large stars are also the bright ones. A draw
        // of 0.5 cubes to 0.125, which gives 0.34 of `brightness` and a radius of 0.5 + 0.125 *
        // maxRadius.
        const double k = std::pow(rng.uniform(), 3.0); // most stars are faint
        QColor c = tints[rng.below(4)];
        c.setAlphaF(float(clamp01(brightness * (0.25 + 0.75 * k))));
        p.setBrush(c);
        // The half pixel is added on top, so the largest radius is `maxRadius` + 0.5: a value of
        // 1.2 gives stars up to 1.7 pixels.
        const double r = 0.5 + k * maxRadius;
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

// A bright star: a glow, a core and four thin spikes.
void brightStar(QPainter& p, QPointF at, double size, QColor colour) {
    radialGlow(p, at, size * 6, QColor(colour.red(), colour.green(), colour.blue(), 70), 1.6);
    // Scenes keep painting with the same painter after this call, so the pen and brush changed
    // below are put back at the end.
    p.save();
    p.setPen(Qt::NoPen);
    // Two bars are enough for four spikes: pass 0 is horizontal, pass 1 vertical, and each fades
    // from the middle to both ends.
    for (int i = 0; i < 2; ++i) {
        QLinearGradient g(at - QPointF(i ? 0 : size * 5, i ? size * 5 : 0),
                          at + QPointF(i ? 0 : size * 5, i ? size * 5 : 0));
        QColor clear = colour;
        clear.setAlpha(0);
        QColor mid = colour;
        mid.setAlpha(170);
        g.setColorAt(0, clear);
        g.setColorAt(0.5, mid);
        g.setColorAt(1, clear);
        p.setBrush(g);
        const double w = size * 0.18;
        p.drawRect(i ? QRectF(at.x() - w, at.y() - size * 5, 2 * w, size * 10)
                     : QRectF(at.x() - size * 5, at.y() - w, size * 10, 2 * w));
    }
    p.setBrush(Qt::white);
    p.drawEllipse(at, size * 0.55, size * 0.55);
    p.restore();
}

// A ridge of hills; `height(x)` gives the top, measured from the bottom of the picture.
template <class Height> QPainterPath ridge(Height height) {
    // Picture y grows downwards, so a height is turned into a row by subtracting it: 250 on a 1920
    // picture puts the top at row 1670.
    return areaBelow([&](double x) { return kHeight - height(x); }, 4);
}

// Traces one closed outline clockwise from the tip: down the right side, around the trunk, up the
// left side. For a height of 100 the lowest branches reach 34 to each side, 8 above the foot,
// where the trunk of half-width 2.72 begins.
QPainterPath pine(QPointF foot, double height) {
    QPainterPath p;
    const double w = height * 0.34;
    const int tiers = 5;
    p.moveTo(foot.x(), foot.y() - height);
    for (int i = 1; i <= tiers; ++i) {
        const double y = foot.y() - height + height * 0.92 * i / tiers;
        const double half = w * (0.35 + 0.65 * i / tiers);
        p.lineTo(foot.x() + half, y);
        // Pulls the outline back to 45% of the tier's width and slightly up, which makes the
        // jagged step between tiers. The last tier has none because the trunk follows it.
        if (i < tiers) p.lineTo(foot.x() + half * 0.45, y - height * 0.02);
    }
    p.lineTo(foot.x() + w * 0.08, foot.y() - height * 0.08);
    p.lineTo(foot.x() + w * 0.08, foot.y());
    p.lineTo(foot.x() - w * 0.08, foot.y());
    p.lineTo(foot.x() - w * 0.08, foot.y() - height * 0.08);
    // Mirrors the right side in reverse, so here the notch comes before the branch end. Swapping
    // the two would break the symmetry of the outline.
    for (int i = tiers; i >= 1; --i) {
        const double y = foot.y() - height + height * 0.92 * i / tiers;
        const double half = w * (0.35 + 0.65 * i / tiers);
        if (i < tiers) p.lineTo(foot.x() - half * 0.45, y - height * 0.02);
        p.lineTo(foot.x() - half, y);
    }
    p.closeSubpath();
    return p;
}

} // namespace

namespace scenes {

QImage nightSky() {
    const Ramp sky{{0.0, "#050818"}, {0.45, "#0b1434"}, {0.8, "#17234f"}, {1.0, "#2a2c5e"}};
    const Noise noise(0x5747);
    // The milky way: a soft diagonal band with darker dust in it.
    const auto band = [&](double x, double y) {
        // Distance from a line through (0.5 width, 0.42 height) that runs down to the right, in
        // picture widths. The brightness is 1 on the line, about 0.61 at 0.1 (108 pixels) and 0.14
        // at 0.2.
        const double d = ((x - kWidth * 0.5) * 0.8 - (y - kHeight * 0.42) * 0.6) / kWidth;
        return std::exp(-d * d / 0.02);
    };
    QImage image = canvas();
    shade(image, [&](int x, int y) {
        const double t = double(y) / kHeight;
        Rgb c = sky.at(t);
        const double b = band(x, y);
        const double cloud = 0.5 + 0.5 * noise.fbm(x / 260.0, y / 260.0, 5);
        const double dust = noise.ridged(x / 420.0 + 3, y / 420.0, 4);
        // Dust is subtracted before the clamp, so thick dust leaves the plain sky and cannot
        // darken it. Cloud 0.5 with dust 0.6 gives 0.27, or a glow of 0.043 at the middle of the
        // band.
        const double glow = b * clamp01(cloud * 1.2 - dust * 0.55) * 0.16;
        c = c + rgb("#9fb4ff") * glow + rgb("#ffd9f0") * (glow * 0.3);
        return c;
    });
    scatterStars(image, 0x57A75, 2600, 1.2, 0.85, [&](double x, double y) {
        // Uses the same band as the glow, so the stars crowd where the sky is lit. The 0.2 weakens
        // only the band term; the base of 0.35 holds down to the bottom edge.
        return 0.35 + 0.65 * band(x, y) * (y < kHeight * 0.86 ? 1.0 : 0.2);
    });
    scatterStars(image, 0x57A76, 220, 2.2, 1.0,
                 [&](double, double y) { return y < kHeight * 0.8 ? 1.0 : 0.1; });

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Rng rng(0xB21647);
    for (int i = 0; i < 14; ++i) {
        const QPointF at(rng.range(40, kWidth - 40), rng.range(60, kHeight * 0.72));
        brightStar(p, at, rng.range(3, 5.5), rng.chance(0.5) ? hexColor("#dfe8ff") : hexColor("#fff0d8"));
    }

    // The moon: a crescent with a wide halo and a hint of its dark side.
    const QPointF moon(kWidth * 0.72, kHeight * 0.17);
    const double r = 86;
    radialGlow(p, moon, r * 7, hexColor("#a9b8ff", 0.22), 1.4);
    radialGlow(p, moon, r * 2.4, hexColor("#fff6dc", 0.28), 1.2);
    p.setPen(Qt::NoPen);
    // The whole disc is painted dim first; the lit crescent then covers part of it, and what stays
    // visible is the dark side.
    p.setBrush(hexColor("#2a3158", 0.45));
    p.drawEllipse(moon, r, r);
    QPainterPath disc;
    disc.addEllipse(moon, r, r);
    QPainterPath shadow;
    // The cutting circle is slightly smaller than the moon and shifted up and left, so the lit
    // part faces down and right, about 49 pixels at its thickest.
    shadow.addEllipse(moon + QPointF(-r * 0.48, -r * 0.22), r * 0.96, r * 0.96);
    QRadialGradient lit(moon + QPointF(r * 0.4, r * 0.1), r * 1.4);
    lit.setColorAt(0, hexColor("#fffbea"));
    lit.setColorAt(1, hexColor("#e9dfba"));
    p.setBrush(lit);
    p.drawPath(disc.subtracted(shadow));

    // Hills and a few pines along the bottom.
    const Noise hills(0x41115);
    p.setBrush(hexColor("#0c1130"));
    p.drawPath(ridge([&](double x) { return 250 + 90 * hills.fbm(x / 500.0, 0.3, 4); }));
    p.setBrush(hexColor("#060818"));
    p.drawPath(ridge([&](double x) { return 150 + 70 * hills.fbm(x / 380.0, 4.1, 4); }));
    Rng trees(0x791E);
    for (double x = -10; x < kWidth + 20; x += trees.range(16, 46)) {
        // Must repeat the height formula of the nearer ridge above, or the trees leave the ground.
        // The extra 12 pixels sink each foot into the hill, whose colour the pines share.
        const double ground = kHeight - (150 + 70 * hills.fbm(x / 380.0, 4.1, 4));
        if (trees.chance(0.45)) p.drawPath(pine(QPointF(x, ground + 12), trees.range(60, 150)));
    }
    return image;
}

QImage nebula() {
    const Noise a(0xAEB01A), b(0xAEB01B), dust(0xD057);
    const Rgb space = rgb("#04050d");
    const Rgb magenta = rgb("#c2318f"), violet = rgb("#5b3bc4"), teal = rgb("#1fa4b8"),
              amber = rgb("#ffae6b");
    QImage image = canvas();
    shade(image, [&](int px, int py) {
        const double x = px / 520.0, y = py / 520.0;
        // Domain warping gives the clouds their wisps.
        const double qx = a.fbm(x, y, 4), qy = a.fbm(x + 5.2, y + 1.3, 4);
        // The warp moves the place where the noise is read: a `qx` of 0.1 shifts it by 0.22 units,
        // or about 114 pixels.
        const double n1 = 0.5 + 0.5 * b.fbm(x + 2.2 * qx, y + 2.2 * qy, 6);
        const double n2 = 0.5 + 0.5 * a.fbm(x * 1.3 - 1.7 * qy + 9, y * 1.3 + 1.7 * qx, 5);
        // The cloud lies along a gentle S through the picture.
        const double u = double(px) / kWidth, v = double(py) / kHeight;
        // The middle of the cloud starts near 0.62 of the width at the top, passes 0.49 halfway
        // down and swings to 0.28 at about v = 0.79.
        const double centre = 0.5 + 0.22 * std::sin(v * 5.2 + 0.6);
        // The second factor stays between 0.1 and 1, so the mask is never negative. It peaks near
        // v = 0.18 and falls to about 0.18 at the bottom.
        const double mask =
            std::exp(-std::pow((u - centre) / 0.42, 2)) * (0.55 + 0.45 * std::sin(v * 3.1 + 1.0));
        const double lanes = dust.ridged(x * 1.6, y * 1.6, 4);
        const double d1 = std::pow(smoothstep(0.36, 0.8, n1), 1.5) * mask;
        const double d2 = std::pow(smoothstep(0.40, 0.82, n2), 1.7) * mask;
        const double body = mask * (0.6 + 0.4 * b.fbm(x * 0.4, y * 0.4, 3));
        // Cubing keeps weak lanes almost invisible: a value of 0.5 dims the cloud only to 0.925,
        // while 1.0 dims it to 0.4.
        const double shade = clamp01(1.0 - 0.6 * std::pow(lanes, 3.0));
        Rgb c = space + rgb("#0a0e26") * (1 - v) + violet * (body * 0.16) + teal * (body * 0.05);
        c = c + magenta * (d1 * 0.8 * shade) + violet * (d2 * 0.35) + teal * (d2 * (0.45 + d1) * 0.7 * shade);
        // The product lights up only where both cloud layers are dense: 0.5 and 0.5 give 0.38
        // before shading, 0.5 and 0.1 only 0.055. Both factors must stay non-negative, since a
        // fractional power of a negative number is NaN.
        c = c + amber * (std::pow(d1 * d2, 1.2) * 2.0 * shade);
        return c;
    });
    scatterStars(image, 0x5EB1, 3200, 1.3, 0.8, [](double, double) { return 1.0; });
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Rng rng(0xB21648);
    for (int i = 0; i < 11; ++i) {
        const QPointF at(rng.range(30, kWidth - 30), rng.range(30, kHeight - 30));
        const QColor c =
            i % 3 == 0 ? hexColor("#ffd9b0") : (i % 3 == 1 ? hexColor("#cfe0ff") : hexColor("#ffc6ec"));
        brightStar(p, at, rng.range(3, 6.5), c);
    }
    return image;
}

QImage aurora() {
    const Ramp sky{{0.0, "#020712"}, {0.5, "#04172a"}, {0.78, "#07263a"}, {1.0, "#0a2f40"}};
    const Noise noise(0xA0B0);
    // The bases are fractions of the picture height at the left and right edges, `amplitude` and
    // `height` are pixels, and `frequency` counts sine waves across the width. `phase` also
    // offsets the noise, so the ribbons do not share one pattern.
    struct Ribbon {
        double baseLeft, baseRight, amplitude, frequency, phase, height, strength;
    };
    // One great curtain sweeping up to the right, a fainter one below it.
    const Ribbon ribbons[] = {
        {0.50, 0.26, 70, 1.25, 0.4, 760, 1.0},
        {0.66, 0.56, 36, 2.2, 2.7, 380, 0.5},
    };
    const Rgb green = rgb("#3dffa6"), cyan = rgb("#2fd6d0"), violet = rgb("#8f5cff"), pink = rgb("#ff6fb1");
    QImage image = canvas();
    shade(image, [&](int x, int y) {
        const double v = double(y) / kHeight;
        Rgb c = sky.at(v) + rgb("#1b6b5c") * (0.22 * smoothstep(0.45, 0.85, v));
        for (const Ribbon& r : ribbons) {
            const double u = double(x) / kWidth;
            const double foot = lerp(r.baseLeft, r.baseRight, u) * kHeight +
                                r.amplitude * std::sin(u * r.frequency * 2 * kPi + r.phase) +
                                55 * noise.fbm(u * 2.2 + r.phase, r.baseLeft * 7, 3);
            const double d = foot - y; // height above the curtain's lower edge
            // Skips rows where the ribbon has all but faded, saving the noise calls below. At 120
            // pixels under the edge the light is already down to exp(-3), about 5%.
            if (d < -120 || d > r.height * 1.8) continue;
            const double h = r.height * (0.7 + 0.4 * (0.5 + 0.5 * noise.fbm(u * 2.5, r.phase, 2)));
            const double t = std::max(d, 0.0) / h;
            // On either side of the edge one of these two factors is exactly 1. Below it the light
            // dies within some 40 pixels, above it over half of `h`, which gives a crisp hem and a
            // long soft top.
            const double below = std::exp(-std::max(-d, 0.0) / 40.0);
            const double fade = std::exp(-std::max(d, 0.0) / (h * 0.5));
            // Fine vertical rays, leaning a little, that make the curtain.
            const double ray = 0.5 + 0.5 * noise.fbm(x / 9.0 + 0.012 * y, y / 1400.0 + r.phase * 3, 3);
            const double rays = 0.25 + 1.1 * ray * ray;
            const double folds =
                0.72 + 0.28 * std::sin(u * 17 + r.phase * 5 + 2.5 * noise.at(u * 3, r.phase));
            const double k = below * fade * rays * folds * r.strength;
            Rgb tone = mix(green, cyan, smoothstep(0.0, 0.6, t) * 0.45);
            tone = mix(tone, mix(violet, pink, 0.4), smoothstep(0.25, 0.85, t));
            c = screen(c, tone * (k * 0.85));
        }
        return c;
    });
    scatterStars(image, 0xA57A5, 2000, 1.1, 0.75,
                 [](double, double y) { return y < kHeight * 0.8 ? 1.0 : 0.0; });

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Snowy hills catch a little green light; the forest stands dark on them.
    const Noise hills(0x5A0B);
    QLinearGradient snow(0, kHeight - 420, 0, kHeight);
    snow.setColorAt(0, hexColor("#2b5a63"));
    snow.setColorAt(1, hexColor("#10263a"));
    p.setBrush(snow);
    // Shared by the ridge and the feet of its trees, so a change to the hill moves both together.
    const auto far = [&](double x) { return 300 + 80 * hills.fbm(x / 600.0, 1.5, 4); };
    p.drawPath(ridge(far));
    p.setBrush(hexColor("#0a1a26"));
    Rng trees(0x7AEE);
    // Starts and ends beyond the edges so that trees cut by the border appear too. This row is
    // painted before the nearer hill, which can then cover its feet.
    for (double x = -10; x < kWidth + 20; x += trees.range(10, 30)) {
        if (trees.chance(0.6)) p.drawPath(pine(QPointF(x, kHeight - far(x) + 30), trees.range(40, 90)));
    }
    QLinearGradient near(0, kHeight - 240, 0, kHeight);
    near.setColorAt(0, hexColor("#1d4150"));
    near.setColorAt(1, hexColor("#0b1b29"));
    p.setBrush(near);
    const auto close = [&](double x) { return 170 + 60 * hills.fbm(x / 420.0, 6.2, 4); };
    p.drawPath(ridge(close));
    p.setBrush(hexColor("#050e16"));
    // Taller trees at wider steps than in the far row give the depth; sinking them 24 pixels hides
    // their feet in the snow only if the trunk blends with it, so they are kept on the same
    // `close` curve as the hill.
    for (double x = -10; x < kWidth + 20; x += trees.range(30, 80)) {
        if (trees.chance(0.55)) p.drawPath(pine(QPointF(x, kHeight - close(x) + 24), trees.range(110, 230)));
    }
    return image;
}

} // namespace scenes
