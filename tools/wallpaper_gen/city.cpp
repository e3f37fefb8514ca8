// A neon city at night: layered skyline, glowing windows and signs, mirrored in dark water.
#include "art.h"
#include "scenes.h"

#include <QLinearGradient>
#include <QPainterPath>

using namespace art;

namespace {

// Paints a night skyline in three rows from far to near and repeats it in the water below. drawRow
// puts the towers on one layer and their lights on another, drawing on one random stream that runs
// through the rows. neonCity erases from the collected lights whatever a nearer row covers, then
// lays them over the picture sharp and again as two glows. Only after that is the part above the
// waterline copied, flipped and rippled, so the reflection holds just what was painted before the
// copy.
constexpr double kWaterline = kHeight * 0.72;

struct Tower {
    QRectF body;
    int crown; // 0 flat, 1 stepped, 2 slanted, 3 spire
};

// Builds the silhouette from overlapping pieces: crown parts reach one or two pixels into what
// lies below them, so no seam shows. The final simplified() merges them into one outline; without
// it the default odd-even fill would leave the overlaps empty.
QPainterPath towerShape(const Tower& t) {
    QPainterPath p;
    const QRectF b = t.body;
    p.addRect(b);
    switch (t.crown) {
    case 1: {
        const double w = b.width();
        p.addRect(QRectF(b.left() + w * 0.15, b.top() - 28, w * 0.7, 30));
        p.addRect(QRectF(b.left() + w * 0.32, b.top() - 52, w * 0.36, 26));
        break;
    }
    case 2: {
        QPainterPath roof;
        roof.moveTo(b.left(), b.top() + 1);
        // The roof rises to the right by 0.45 of the width, so a tower 100 wide gains 45 pixels
        // there.
        roof.lineTo(b.right(), b.top() - b.width() * 0.45);
        roof.lineTo(b.right(), b.top() + 1);
        roof.closeSubpath();
        p.addPath(roof);
        break;
    }
    case 3: {
        QPainterPath spire;
        spire.moveTo(b.center().x() - b.width() * 0.18, b.top() + 1);
        // drawRow hangs the warning light at this same 120 above the body, so the two numbers must
        // change together.
        spire.lineTo(b.center().x(), b.top() - 120);
        spire.lineTo(b.center().x() + b.width() * 0.18, b.top() + 1);
        spire.closeSubpath();
        p.addPath(spire);
        break;
    }
    default:
        break;
    }
    return p.simplified();
}

struct Row {
    double minHeight, maxHeight, minWidth, maxWidth;
    const char* colour;
    // Upper limit of a window's opacity; a lit window takes 0.55 to 1.0 of it.
    double windowAlpha;
    double edgeLift; // taller towers at the sides keep the middle calm
};

// Walks from left to right, one tower per turn, with bodies and lights on separate painters so
// that the caller can mask them apart. Some rolls happen only after certain results (a fully lit
// floor skips the roll per window), so adding or removing one shifts the numbers for whatever
// follows, later rows included.
void drawRow(QPainter& body, QPainter& lights, const Row& row, Rng& rng, int rowIndex) {
    const QColor windowTones[] = {hexColor("#ffd27a"), hexColor("#6ff3ff"), hexColor("#ff7ad9"),
                                  hexColor("#b69cff")};
    const QColor neonTones[] = {hexColor("#ff3fb4"), hexColor("#3ff0ff"), hexColor("#a46bff"),
                                hexColor("#ff9d3f")};
    double x = -rng.range(10, 60);
    while (x < kWidth + 20) {
        const double w = rng.range(row.minWidth, row.maxWidth);
        const double centre = std::abs((x + w / 2) / kWidth - 0.5) * 2; // 0 middle, 1 edge
        // With the front row's lift of 1.9 a tower at the edge grows 2.9 times, one halfway out
        // (centre 0.5) only 1.475 times.
        const double h = rng.range(row.minHeight, row.maxHeight) * (1 + row.edgeLift * centre * centre);
        // A roll of 4 becomes 0 below, so flat roofs come up two times in five. The two extra
        // pixels of height run under the waterline, where the water image later covers them.
        Tower t{QRectF(x, kWaterline - h, w, h + 2), rng.below(5)};
        if (t.crown == 4) t.crown = 0;
        const QPainterPath shape = towerShape(t);
        QLinearGradient fill(0, kWaterline - h, 0, kWaterline);
        fill.setColorAt(0, hexColor(row.colour).lighter(112));
        fill.setColorAt(1, hexColor(row.colour));
        body.setBrush(fill);
        body.drawPath(shape);

        // Windows: a grid with random lights, one main tone per tower.
        const QColor tone = windowTones[rng.below(4)];
        // In the farther rows columns repeat every 16.2 pixels: a tower 120 wide fits six, since
        // the sixth ends at 100 and a seventh would end at 116.2, past the limit of 112.
        const double cw = rowIndex == 2 ? 11 : 9, ch = rowIndex == 2 ? 15 : 12;
        const double gapX = cw * 0.8, gapY = ch * 0.7;
        const double litShare = rng.range(0.15, 0.42);
        const bool bands = rng.chance(0.25); // some towers light whole floors
        for (double wy = t.body.top() + 24; wy < kWaterline - 30; wy += ch + gapY) {
            const bool floorLit = bands && rng.chance(0.35);
            for (double wx = t.body.left() + 10; wx + cw < t.body.right() - 8; wx += cw + gapX) {
                if (!(floorLit || rng.chance(litShare))) continue;
                QColor c = rng.chance(0.85) ? tone : windowTones[rng.below(4)];
                c.setAlphaF(float(row.windowAlpha * rng.range(0.55, 1.0)));
                lights.fillRect(QRectF(wx, wy, cw, ch), c);
            }
        }
        // Neon: a roof outline or a vertical sign on some of the nearer towers.
        if (rowIndex >= 1 && rng.chance(0.5)) {
            QColor neon = neonTones[rng.below(4)];
            lights.setPen(QPen(neon, 3.0));
            lights.setBrush(Qt::NoBrush);
            if (rng.chance(0.5)) {
                lights.drawLine(t.body.topLeft() + QPointF(0, 2), t.body.topRight() + QPointF(0, 2));
            } else {
                const double sw = std::min(26.0, w * 0.3), sh = rng.range(120, 260);
                // std::max keeps both upper limits above the lower ones, so a narrow or low tower
                // cannot turn a range around.
                const QRectF sign(t.body.left() + rng.range(6, std::max(8.0, w - sw - 6)),
                                  t.body.top() + rng.range(60, std::max(70.0, h * 0.4)), sw, sh);
                // A sign that comes within 40 pixels of the water is dropped, but its random
                // numbers are already spent.
                if (sign.bottom() < kWaterline - 40) {
                    lights.setBrush(QColor(neon.red(), neon.green(), neon.blue(), 60));
                    lights.drawRoundedRect(sign, 5, 5);
                    lights.setPen(QPen(neon.lighter(130), 2.2));
                    // A sign 120 tall gets four bars, at 18, 46, 74 and 102 from its top.
                    for (double sy = sign.top() + 18; sy < sign.bottom() - 14; sy += 28)
                        lights.drawLine(QPointF(sign.left() + 6, sy), QPointF(sign.right() - 6, sy));
                }
            }
        }
        if (t.crown == 3 || (t.crown == 0 && rng.chance(0.3))) {
            // Aircraft warning light on the top.
            const double top = t.crown == 3 ? t.body.top() - 120 : t.body.top() - 34;
            // A flat roof first needs a mast. It goes on the body layer and so also masks the
            // lights of farther rows.
            if (t.crown == 0) {
                body.fillRect(QRectF(t.body.center().x() - 1.5, top, 3, 34), hexColor(row.colour));
            }
            // The pen may still be a neon one from the step above and would draw a ring around the
            // lamp.
            lights.setPen(Qt::NoPen);
            lights.setBrush(hexColor("#ff4d5e"));
            lights.drawEllipse(QPointF(t.body.center().x(), top), 4, 4);
        }
        // Neighbours overlap by up to 8 pixels or leave a gap of up to 10. Widths start at 60, so
        // x grows on each turn and the loop ends.
        x += w + rng.range(-8, 10);
    }
}

} // namespace

namespace scenes {

QImage neonCity() {
    const Ramp sky{
        {0.0, "#080519"}, {0.3, "#160a36"}, {0.55, "#33104f"}, {0.68, "#6a1a66"}, {0.72, "#8c2a6e"}};
    const Noise haze(0xC17E);
    QImage image = canvas();
    shade(image, [&](int x, int y) {
        const double v = double(y) / kHeight;
        Rgb c = sky.at(v);
        const double n = 0.5 + 0.5 * haze.fbm(x / 600.0, y / 200.0, 4);
        c = c + rgb("#ff4fa8") * (0.08 * n * smoothstep(0.35, 0.7, v));
        return c;
    });
    {
        // An image takes one active painter at a time, so this one lives in a block that closes
        // before the later steps paint on the same image.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        Rng stars(0x57A3);
        for (int i = 0; i < 260; ++i) {
            const double y = stars.range(0, kHeight * 0.45);
            // Opacity falls to zero at 45% of the height, y = 864; halfway down, at 432, a star
            // reaches 95 at most.
            p.setBrush(QColor(255, 230, 255, int(stars.range(40, 190) * (1 - y / (kHeight * 0.45)))));
            const double r = stars.range(0.7, 1.7);
            p.drawEllipse(QPointF(stars.range(0, kWidth), y), r, r);
        }
        // A big hazy moon low over the towers.
        const QPointF moon(kWidth * 0.34, kHeight * 0.33);
        radialGlow(p, moon, 420, hexColor("#ff7ac8", 0.22), 1.3);
        QLinearGradient disc(moon - QPointF(0, 150), moon + QPointF(0, 150));
        disc.setColorAt(0, hexColor("#ffd1ea", 0.9));
        disc.setColorAt(1, hexColor("#ff7fbf", 0.55));
        p.setBrush(disc);
        p.drawEllipse(moon, 150, 150);
    }

    QImage lights = layer();
    Rng rng(0xC171);
    const Row rows[] = {
        {260, 560, 60, 120, "#2b1552", 0.35, 0.6},
        {200, 480, 80, 150, "#1c0d3b", 0.6, 1.1},
        {140, 380, 110, 190, "#0e0722", 0.75, 1.9},
    };
    for (int i = 0; i < 3; ++i) {
        QImage towers = layer(), rowLights = layer();
        {
            QPainter body(&towers), glow(&rowLights);
            body.setRenderHint(QPainter::Antialiasing);
            glow.setRenderHint(QPainter::Antialiasing);
            body.setPen(Qt::NoPen);
            drawRow(body, glow, rows[i], rng, i);
            // Pink haze rises from the streets between the rows.
            body.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            // SourceAtop tints only pixels that already hold a tower, so the fog must follow
            // drawRow and leaves the sky between the towers clear.
            QLinearGradient fog(0, kWaterline - 420, 0, kWaterline);
            fog.setColorAt(0, hexColor("#ff5fb0", 0.0));
            fog.setColorAt(1, hexColor("#ff5fb0", i == 2 ? 0.06 : 0.16));
            body.fillRect(QRectF(0, 0, kWidth, kWaterline), fog);
        }
        // Nearer towers hide the lights of the farther ones.
        drawOver(lights, towers, 1.0, QPainter::CompositionMode_DestinationOut);
        // The row's own lights go in after the erase; the other way round its towers would wipe
        // them out.
        drawOver(lights, rowLights);
        drawOver(image, towers);
    }
    drawOver(image, lights);
    addGlow(image, lights, 10, 0.9, QPainter::CompositionMode_Plus);
    addGlow(image, lights, 34, 0.6, QPainter::CompositionMode_Plus);

    // Water: the city upside down, rippled and darkened.
    const int depth = kHeight - int(kWaterline);
    // The waterline falls on row 1382 and the water is 538 deep, so rows 844 to 1381 are copied
    // and the one nearest the water ends up first.
    QImage above = image.copy(0, int(kWaterline) - depth, kWidth, depth).mirrored(false, true);
    QImage water = canvas(QSize(kWidth, depth));
    const Noise ripple(0x21991E);
    for (int y = 0; y < depth; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(above.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(water.scanLine(y));
        const double t = double(y) / depth;
        // One offset serves the whole row. Towards the bottom the shift widens from about 4 to 22
        // pixels and the noise is read in smaller steps, which makes the ripples longer.
        const double shift = (4 + 18 * t) * ripple.fbm(y / (3.0 + 8 * t), 0.5, 2);
        // The share of the reflection drops from 0.55 at the waterline to about 0.22 at the
        // bottom; the rest is deep water colour.
        const double keep = 0.55 * (1 - 0.6 * t);
        for (int x = 0; x < kWidth; ++x) {
            // Rows pushed sideways repeat their edge pixel instead of reading outside the line.
            const int sx = std::clamp(x + int(std::lround(shift)), 0, kWidth - 1);
            const QRgb px = src[sx];
            const Rgb deep = mix(rgb("#1b0b30"), rgb("#07040f"), t);
            const Rgb c = mix(deep, Rgb{qRed(px) / 255.0, qGreen(px) / 255.0, qBlue(px) / 255.0}, keep);
            dst[x] = toPixel(c, x, y);
        }
    }
    boxBlurRows(water, 5, 2);
    boxBlur(water, 1, 1);
    QPainter p(&image);
    p.drawImage(0, int(kWaterline), water);
    p.setRenderHint(QPainter::Antialiasing);
    // Thin glints where the light touches the ripples.
    Rng glints(0x611);
    for (int i = 0; i < 160; ++i) {
        // The exponent crowds the glints near the waterline: half of them fall within the first
        // third of the depth, as 0.5 to the power 1.6 is 0.33.
        const double y = kWaterline + std::pow(glints.uniform(), 1.6) * depth;
        const double x = glints.range(0, kWidth);
        // The water must already be painted, because the glint takes its colour from it. y can
        // reach just over 1920 (1382.4 + 538), hence the cap at the last row.
        const QRgb under = image.pixel(int(x), std::min(kHeight - 1, int(y)));
        const QColor c(qRed(under), qGreen(under), qBlue(under));
        p.setPen(QPen(c.lighter(170), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(x, y), QPointF(x + glints.range(12, 40), y));
    }
    p.fillRect(QRectF(0, kWaterline - 1, kWidth, 2), hexColor("#ff8ad0", 0.35));
    return image;
}

} // namespace scenes
