// Mountains at dawn, layered sea waves, the ocean depths and cooling lava.
#include "art.h"
#include "scenes.h"

#include <QLinearGradient>
#include <QPainterPath>

using namespace art;

namespace {

// Paints four nature scenes, each from back to front on one canvas. A scene first shades every
// pixel from noise and a colour ramp; mountains, waves and ocean then lay vector shapes over it,
// while lava stays per pixel and ends with a glow. bird, fish and kelp only build paths, so the
// caller sets pen and brush beforehand. Each scene seeds its own random and noise sources, and
// because the painted layers hide one another, the order of the drawing steps is part of the
// picture.
QPainterPath bird(QPointF at, double span, double flap) {
    QPainterPath p;
    p.moveTo(at + QPointF(-span, -flap));
    p.quadTo(at + QPointF(-span * 0.45, -flap * 1.2), at);
    p.quadTo(at + QPointF(span * 0.45, -flap * 1.2), at + QPointF(span, -flap));
    return p;
}

// Starts at the nose, follows the back to the tail fin and returns along the belly. The sign s
// mirrors the x offsets, so left = true puts the nose at -0.5 of the length.
QPainterPath fish(QPointF at, double length, bool left) {
    const double s = left ? -1 : 1;
    QPainterPath p;
    p.moveTo(at + QPointF(s * length * 0.5, 0));
    p.cubicTo(at + QPointF(s * length * 0.2, -length * 0.28),
              at + QPointF(-s * length * 0.25, -length * 0.22), at + QPointF(-s * length * 0.32, 0));
    p.lineTo(at + QPointF(-s * length * 0.55, -length * 0.2));
    p.lineTo(at + QPointF(-s * length * 0.48, 0));
    p.lineTo(at + QPointF(-s * length * 0.55, length * 0.2));
    p.lineTo(at + QPointF(-s * length * 0.32, 0));
    p.cubicTo(at + QPointF(-s * length * 0.25, length * 0.22), at + QPointF(s * length * 0.2, length * 0.28),
              at + QPointF(s * length * 0.5, 0));
    return p;
}

// Builds a wavy spine of 25 points, then goes up its left side and down its right to form a closed
// ribbon. It takes one number from rng for the phase, so each call also moves the caller's random
// stream on.
QPainterPath kelp(QPointF foot, double height, double sway, double width, Rng& rng) {
    const int steps = 24;
    const double phase = rng.range(0, 6.3);
    std::vector<QPointF> spine;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        // The sway is multiplied by t, so the foot stays in place and the movement grows towards
        // the tip.
        spine.push_back(foot + QPointF(sway * std::sin(t * 4.0 + phase) * t, -height * t));
    }
    QPainterPath p;
    p.moveTo(spine[0] + QPointF(-width, 0));
    for (int i = 1; i <= steps; ++i)
        p.lineTo(spine[i] + QPointF(-width * (1 - 0.8 * i / steps), 0));
    for (int i = steps; i >= 0; --i)
        p.lineTo(spine[i] + QPointF(width * (1 - 0.8 * i / steps), 0));
    p.closeSubpath();
    return p;
}

// Worley distances: nearest and second nearest feature point on a jittered grid.
struct Cells {
    explicit Cells(uint64_t seed)
        : seed(seed) {}
    uint64_t seed;
    // Searches the 3 by 3 grid cells around the point. f1 and f2 come back in grid units, and
    // their difference is zero on the border between two feature points, which lava() uses to find
    // its seams.
    void at(double x, double y, double& f1, double& f2) const {
        const int cx = int(std::floor(x)), cy = int(std::floor(y));
        // A start value well above the real distances: the point in the cell itself is at most
        // about 1.2 away.
        f1 = f2 = 9;
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                const int gx = cx + i, gy = cy + j;
                // The feature point is derived from the cell's own coordinates, so neighbouring
                // pixels find the same one without a table. Going through uint32_t gives negative
                // coordinates a defined value.
                Rng r(seed ^ (uint64_t(uint32_t(gx)) * 0x9E3779B1ULL) ^ (uint64_t(uint32_t(gy)) << 32));
                const double px = gx + 0.15 + 0.7 * r.uniform(), py = gy + 0.15 + 0.7 * r.uniform();
                const double d = std::hypot(px - x, py - y);
                if (d < f1) {
                    // The old nearest has to move to second place before it is overwritten.
                    f2 = f1;
                    f1 = d;
                } else if (d < f2) {
                    f2 = d;
                }
            }
        }
    }
};

} // namespace

namespace scenes {

QImage mountains() {
    const double horizon = kHeight * 0.62;
    const Ramp sky{{0.0, "#27265f"},  {0.22, "#4b3a86"}, {0.42, "#9a5a9e"}, {0.56, "#e07a8f"},
                   {0.66, "#f9a27a"}, {0.74, "#ffd39a"}, {1.0, "#ffe6b8"}};
    const Noise clouds(0xC10D);
    const QPointF sun(kWidth * 0.56, horizon - 40);
    QImage image = canvas();
    shade(image, [&](int x, int y) {
        // Scaled so that the horizon, y = 1190.4, meets the ramp stop at 0.74.
        const double t = double(y) / horizon * 0.74;
        Rgb c = sky.at(t);
        // Thin clouds, stretched wide and lit pink from below.
        const double n = clouds.fbm(x / 900.0, y / 130.0, 5);
        // Three masks multiplied: where the noise is high enough, below the dark top of the sky,
        // and fading out again before the bright strip at the horizon.
        const double band =
            smoothstep(0.05, 0.35, n) * smoothstep(0.08, 0.28, t) * (1 - smoothstep(0.5, 0.66, t));
        c = mix(c, mix(rgb("#ff9fb0"), rgb("#ffd0a8"), smoothstep(0.3, 0.6, t)), band * 0.45);
        // The sun's warmth spreads through the low sky.
        const double d = std::hypot(x - sun.x(), (y - sun.y()) * 1.4) / kWidth;
        c = screen(c, rgb("#ffcf8f") * (0.55 * std::exp(-d * 3.2)));
        return c;
    });

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    radialGlow(p, sun, 230, hexColor("#fff3c8", 0.75), 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(hexColor("#fff6d8"));
    // Painted before the ranges, so a ridge that rises high enough covers part of the disc.
    p.drawEllipse(sun, 78, 78);

    // Far stars still out at the top of the sky.
    Rng stars(0x57A2);
    for (int i = 0; i < 120; ++i) {
        const double y = stars.range(0, horizon * 0.35);
        p.setBrush(QColor(255, 255, 255, int(120 * (1 - y / (horizon * 0.35)) * stars.uniform())));
        p.drawEllipse(QPointF(stars.range(0, kWidth), y), 1.3, 1.3);
    }

    struct Range {
        // The ridge line swings around top by half the amplitude each way, in pixels; scale is the
        // number of pixels per unit of noise, so larger values give broader peaks.
        double top, amplitude, scale;
        const char* colour;
        const char* mist;
    };
    const Range ranges[] = {
        {horizon + 10, 140, 520, "#c77d99", "#f4a58f"},  {horizon + 120, 200, 470, "#9a5d8c", "#e58f92"},
        {horizon + 270, 220, 430, "#6c4580", "#b86d8e"}, {horizon + 450, 230, 520, "#43306a", "#86537f"},
        {horizon + 640, 200, 600, "#251d4a", "#57386c"},
    };
    const Noise ridges(0x41D6E);
    // From the farthest to the nearest: each range fills everything below its ridge, and the next
    // one has to cover that.
    for (size_t i = 0; i < std::size(ranges); ++i) {
        const Range& r = ranges[i];
        const auto top = [&](double x) {
            // The offsets by i let each range read a different part of the same noise; without
            // them the ridges would repeat each other's outline.
            const double n = ridges.ridged(x / r.scale + i * 13.1, i * 4.7, 5);
            const double roll = ridges.fbm(x / (r.scale * 2.5) + i * 3.3, i * 1.9, 3);
            return r.top - r.amplitude * (0.55 * n + 0.45 * (0.5 + 0.5 * roll)) + r.amplitude * 0.5;
        };
        QLinearGradient fill(0, r.top - r.amplitude, 0, r.top + 260);
        fill.setColorAt(0, hexColor(r.colour));
        fill.setColorAt(1, qcolor(mix(rgb(r.colour), rgb(r.mist), 0.55)));
        p.setBrush(fill);
        p.drawPath(areaBelow(top));
        // Morning mist settles in front of each range.
        QLinearGradient mist(0, r.top - 40, 0, r.top + 160);
        mist.setColorAt(0, hexColor(r.mist, 0.0));
        mist.setColorAt(0.6, hexColor(r.mist, 0.32));
        mist.setColorAt(1, hexColor(r.mist, 0.0));
        p.setBrush(mist);
        // The gradient is clear at both ends of this 200 pixel strip and densest 80 below top, so
        // the rectangle shows no edges. Painted before the next range, it seems to lie in the
        // valley between them.
        p.drawRect(QRectF(0, r.top - 40, kWidth, 200));
    }

    p.setPen(QPen(hexColor("#3b2a55", 0.7), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The wings are open curves; the mist brush left from the loop would fill them in.
    p.setBrush(Qt::NoBrush);
    Rng birds(0xB1AD);
    for (int i = 0; i < 5; ++i)
        p.drawPath(bird(QPointF(kWidth * 0.25 + birds.range(-90, 140), horizon * 0.55 + birds.range(-80, 90)),
                        birds.range(12, 20), birds.range(4, 8)));
    return image;
}

QImage waves() {
    const Ramp water{
        {0.0, "#d5f1f2"}, {0.25, "#8fd6dd"}, {0.55, "#3a9fbf"}, {0.8, "#1d5f99"}, {1.0, "#14376b"}};
    QImage image = canvas();
    // Only the lighter half of the ramp is used here, because the bands below cover most of this
    // background.
    shade(image, [&](int, int y) { return water.at(double(y) / kHeight * 0.5); });

    const int bands = 11;
    Rng rng(0x3A7E5);
    for (int i = 0; i < bands; ++i) {
        // Spreads the bands from 6% to 96% of the height. They lie 172.8 pixels apart, and the
        // sixth, i = 5, sits at 979.2.
        const double base = kHeight * (0.06 + 0.9 * i / (bands - 1));
        const double a1 = rng.range(26, 44), a2 = rng.range(8, 18);
        const double l1 = rng.range(520, 760), l2 = rng.range(210, 320);
        const double f1 = rng.range(0, 6.3), f2 = rng.range(0, 6.3);
        const auto top = [&](double x) {
            // A long swell plus a shorter one; together they move the edge by at most 62 pixels
            // from base.
            return base + a1 * std::sin(2 * kPi * x / l1 + f1) + a2 * std::sin(2 * kPi * x / l2 + f2);
        };
        const QPainterPath area = areaBelow(top);
        const double t = double(i) / (bands - 1);
        // A soft shadow on the band behind gives the layers their depth.
        QImage shadow = layer();
        {
            QPainter sp(&shadow);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(Qt::NoPen);
            sp.setBrush(QColor(16, 84, 120, 80));
            // Lifted by 10 pixels so that the blurred rim shows above the crest. The band itself
            // is painted afterwards and hides the rest.
            sp.drawPath(area.translated(0, -10));
        }
        drawOver(image, blurred(shadow, 14), 1.0);
        // Opened anew for each band, since drawOver needs the image before it and an image can
        // have only one active painter.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, base - 50, 0, base + kHeight * 0.12);
        fill.setColorAt(0, qcolor(water.at(0.15 + t * 0.85)));
        // Bands run from light at the top to dark at the bottom. For the last one 0.22 + 0.85
        // would be 1.07, so the position is capped at the end of the ramp.
        fill.setColorAt(1, qcolor(water.at(std::min(1.0, 0.22 + t * 0.85))));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(area);
        // A thin crest of foam along the top.
        QPainterPath crest;
        // The same start and step of 3 as areaBelow, so the foam follows the edge of the band
        // exactly, 3 pixels lower. Only the first x, -10, is below -9 and begins the path.
        for (double x = -10; x <= kWidth + 10; x += 3)
            x < -9 ? crest.moveTo(x, top(x) + 3) : crest.lineTo(x, top(x) + 3);
        p.setPen(QPen(QColor(255, 255, 255, int(110 - 50 * t)), 3.0, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(crest);
    }
    return image;
}

QImage ocean() {
    const Ramp depth{
        {0.0, "#47c6d1"}, {0.18, "#1b95b4"}, {0.45, "#0e5d8a"}, {0.75, "#08335c"}, {1.0, "#041a35"}};
    const Noise noise(0x0CEA);
    const QPointF source(kWidth * 0.62, -420);
    QImage image = canvas();
    shade(image, [&](int x, int y) {
        const double v = double(y) / kHeight;
        Rgb c = depth.at(v);
        // Rays fan out from the sun above the surface.
        const double angle = std::atan2(x - source.x(), y - source.y());
        const double dist = std::hypot(x - source.x(), y - source.y());
        const double ray = 0.5 + 0.5 * noise.fbm(angle * 9.0, 0.7, 4);
        // The power thins the rays out: a middle value of 0.5 drops to about 0.11. The source lies
        // 420 above the picture, so the fading starts at the top edge.
        const double rays = std::pow(ray, 3.2) * std::exp(-std::max(0.0, dist - 420) / 900.0);
        c = screen(c, rgb("#bff6ff") * (rays * 0.55));
        // Caustics ripple just below the surface.
        const double caustic = std::pow(noise.ridged(x / 150.0, y / 60.0 + 20, 3), 7.0);
        c = c + rgb("#dffbff") * (caustic * 0.35 * (1 - smoothstep(0.0, 0.16, v)));
        return c;
    });

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    Rng rng(0x0CEA2);
    // Drifting specks.
    for (int i = 0; i < 420; ++i) {
        const double y = rng.range(0, kHeight);
        p.setBrush(QColor(210, 245, 255, int(rng.range(20, 80) * (1 - 0.6 * y / kHeight))));
        const double r = rng.range(0.8, 2.4);
        p.drawEllipse(QPointF(rng.range(0, kWidth), y), r, r);
    }
    // A far school of fish.
    for (int i = 0; i < 26; ++i) {
        // Normal offsets pack the school densely in the middle and leave a few stragglers outside.
        const QPointF at(kWidth * 0.66 + rng.normal() * 120, kHeight * 0.46 + rng.normal() * 70);
        p.setBrush(QColor(6, 40, 72, int(rng.range(90, 140))));
        p.drawPath(fish(at, rng.range(26, 40), true));
    }
    for (int i = 0; i < 2; ++i) {
        const QPointF at(kWidth * (0.22 + 0.1 * i), kHeight * (0.30 + 0.05 * i));
        p.setBrush(QColor(7, 45, 80, 120));
        p.drawPath(fish(at, 90 - i * 20, false));
    }
    // Bubbles rising in a few wobbling trails.
    for (int stream = 0; stream < 5; ++stream) {
        const double x0 = rng.range(60, kWidth - 60);
        const double phase = rng.range(0, 6.3);
        // The ranges cannot meet: bottom is at least 0.78 and top at most 0.55 of the height, so
        // the division for the bubble size below never has a zero divisor.
        const double bottom = kHeight * rng.range(0.78, 0.9), top = kHeight * rng.range(0.15, 0.55);
        for (double y = bottom; y > top; y -= rng.range(30, 140)) {
            const double x = x0 + 18 * std::sin(y / 90.0 + phase) + rng.range(-6, 6);
            // Bubbles grow on the way up, from 0.55 of the drawn radius at the bottom to nearly
            // all of it at the top.
            const double r = rng.range(3, 12) * (0.55 + 0.45 * (1 - (y - top) / (bottom - top)));
            p.setBrush(QColor(210, 250, 255, 28));
            p.setPen(QPen(QColor(220, 250, 255, 100), 1.5));
            p.drawEllipse(QPointF(x, y), r, r);
            // The highlight is a plain dot, so the pen of the bubble's rim has to go before it is
            // drawn.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 140));
            p.drawEllipse(QPointF(x - r * 0.35, y - r * 0.35), r * 0.25, r * 0.25);
        }
    }
    // The sea floor: rocks, kelp and coral in silhouette.
    const Noise floor(0xF100);
    p.setPen(Qt::NoPen);
    p.setBrush(hexColor("#062846"));
    for (int i = 0; i < 14; ++i) {
        const double x = rng.range(-40, kWidth + 40);
        // The fronds are rooted at the very bottom of the picture; the floor painted next hides
        // their feet, so they seem to grow out of it.
        p.drawPath(kelp(QPointF(x, kHeight), rng.range(260, 620), rng.range(20, 60), rng.range(12, 22), rng));
    }
    p.setBrush(hexColor("#052038"));
    p.drawPath(areaBelow([&](double x) { return kHeight - 170 - 90 * floor.fbm(x / 300.0, 0.5, 4); }));
    p.setBrush(hexColor("#03152a"));
    for (int i = 0; i < 10; ++i) {
        const double x = rng.range(-40, kWidth + 40);
        p.drawPath(kelp(QPointF(x, kHeight), rng.range(160, 380), rng.range(20, 50), rng.range(14, 26), rng));
    }
    // Same colour as the kelp just painted, so both join into one dark foreground. It is lower
    // than the floor behind, and the different second coordinate gives it another outline.
    p.drawPath(areaBelow([&](double x) { return kHeight - 80 - 60 * floor.fbm(x / 220.0, 3.5, 4); }));
    return image;
}

QImage lava() {
    const Noise noise(0x1A7A), warp(0x1A7B);
    const Cells cells(0xCE115);
    const Ramp heat{{0.0, "#1b1212"}, {0.25, "#4a0f08"}, {0.5, "#a3200a"},
                    {0.7, "#e5500f"}, {0.88, "#ff9226"}, {1.0, "#ffcf66"}};
    QImage image = canvas();
    shade(image, [&](int px, int py) {
        // One unit is 150 pixels, which is also the size of a grid cell in Cells and so sets the
        // rough size of the plates.
        const double x = px / 150.0, y = py / 150.0;
        // The position is bent by noise before the cells are looked up, which turns their straight
        // borders into wavy ones. The offsets in the second call keep the two directions from
        // moving in step.
        const double wx = x + 0.7 * warp.fbm(x * 0.45, y * 0.45, 5);
        const double wy = y + 0.7 * warp.fbm(x * 0.45 + 7.7, y * 0.45 + 2.1, 5);
        double f1, f2;
        cells.at(wx, wy, f1, f2);
        // Zero on the border between two plates and growing towards their middle.
        const double edge = f2 - f1;
        // A river of molten rock winds down the picture; in it the crust breaks into floating plates.
        const double centre =
            kWidth * (0.4 + 0.2 * std::sin(py / 420.0 + 0.8)) + 90 * noise.fbm(y * 0.3, 5.0, 3);
        // 1 at the middle of the river, about 0.37 at 150 pixels to either side and close to
        // nothing beyond 300.
        const double river = std::exp(-std::pow((px - centre) / 150.0, 2));
        // Some seams run hot, others have nearly cooled.
        const double hotness =
            clamp01(smoothstep(-0.35, 0.45, noise.fbm(x * 0.25 + 3, y * 0.25, 3)) * 0.8 + river * 0.6);
        const double open = 0.22 * river * (0.7 + 0.3 * noise.fbm(x * 0.8, y * 0.8, 3));
        // Inside the river the seams widen. With river 1 and neutral noise open is 0.154, so an
        // edge of 0.1 counts as fully open, while 0.184 leaves a seam of 0.03.
        const double seam = std::max(0.0, edge - open);
        // Two falloffs from the same seam: at a distance of 0.14 the crack is practically gone,
        // while the wider glow still has over a third of its strength.
        const double crack = std::exp(-seam / 0.03) * (0.3 + 0.7 * hotness);
        const double glow = std::exp(-seam / 0.14) * hotness * 0.45;
        const double swirl = 0.75 + 0.25 * noise.ridged(wx * 1.2, wy * 0.6, 4);
        // The crust is rough dark rock, domed a little and warmer near the seams.
        const double rock = 0.5 + 0.5 * noise.fbm(x * 2.6, y * 2.6, 5);
        Rgb crust = mix(rgb("#0d0909"), rgb("#2e2220"), rock * (0.55 + 0.45 * smoothstep(0.0, 0.5, edge)));
        crust = mix(crust, rgb("#3d1610"), clamp01(glow * 1.4));
        const double h = clamp01(crack * swirl * 0.92 + glow * 0.4);
        // The blend starts from zero at the same 0.06 as the test, so there is no visible step
        // between crust and heat.
        Rgb c = h < 0.06 ? crust : mix(crust, heat.at(h), smoothstep(0.06, 0.3, h));
        // Darker at the top, where the text of a chat starts.
        return c * (0.74 + 0.22 * double(py) / kHeight);
    });
    // The hottest seams bloom.
    QImage bright = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < bright.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bright.scanLine(y));
        for (int x = 0; x < bright.width(); ++x) {
            const int r = qRed(line[x]);
            // Keeps pixels with red above 200 and shifts them towards red, for example (240, 120,
            // 30) to (240, 60, 0). The rest become fully clear and add nothing to the blurred
            // glow.
            line[x] = r > 200 ? qRgba(r, qGreen(line[x]) / 2, 0, 255) : qRgba(0, 0, 0, 0);
        }
    }
    addGlow(image, bright, 18, 0.45, QPainter::CompositionMode_Screen);
    return image;
}

} // namespace scenes
