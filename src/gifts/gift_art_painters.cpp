/*
 * Gift effects are painted in two passes from a phase, a rarity and a seed: GiftFx::paint lays
 * down what belongs behind the gift, and GiftFront::paint adds what passes over it. Neither keeps
 * state between frames: particles are drawn again from the seed each time, and only the phase
 * moves them. Soft or costly shapes are made once and then turned, faded or scaled, through
 * giftDrawLayer, cachedBlurPicture and a mutex-guarded store of ring symbols shared between
 * threads. PatternRings::paint uses that store for two counter-turning rings. Two further
 * functions pick a gift's colours from its JSON, with fallbacks.
 */
#include "gifts/gift_art_painters.h"
#include "core/record_readers.h"
#include "gifts/gift_backdrop.h"
#include "gifts/gift_style.h"
#include "ui/coins.h"
#include "ui/painting.h"
#include "ui/ui_common.h"

#include <QEasingCurve>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kFxPi = std::numbers::pi;

// Taking the floor keeps the result in 0..1 for negative input too: -0.25 gives 0.75.
double fxFrac(double x) {
    return x - std::floor(x);
}

QColor fxWhite(double alpha) {
    return giftAt(Qt::white, std::clamp(alpha, 0.0, 1.0));
}

// A white disc blurred with a fixed sigma, made once per radius and ratio and kept with the shadows.
QImage blurredDisc(double radius, qreal ratio, double sigma, int& reach) {
    // Set before the lookup, because the maker below does not run when the picture is already
    // kept, and the caller needs the margin either way to place the image.
    reach = blurReach(sigma);
    const QByteArray key = "giftdisc:" + QByteArray::number(radius) + ',' + QByteArray::number(ratio) + ',' +
                           QByteArray::number(sigma);
    const int margin = reach;
    return cachedBlurPicture(key, [&]() -> QImage {
        // The side is in device pixels and leaves the blur's margin on both sides of the disc, so
        // the soft edge is not cut off.
        const int side = int(std::ceil((2 * radius + 2 * margin) * ratio));
        QImage mask(side, side, QImage::Format_Alpha8);
        if (mask.isNull()) return {};
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawEllipse(QPointF(margin + radius, margin + radius), radius, radius);
        }
        // The mask is measured in device pixels, so the logical sigma is scaled as well. The
        // painter above has to be finished before the pixels are changed.
        blurAlphaMask(mask, sigma * ratio);
        QImage tinted = tintAlphaMask(mask, Qt::white);
        tinted.setDevicePixelRatio(ratio);
        return tinted;
    });
}

void paintHalo(QPainter& p, double w, double h, double d) {
    // The fill's alpha falls off in proportion to its centre's, so one picture per edge serves every pulse
    // at that opacity; the edge moves by whole device pixels.
    const double ratio = paintTargetRatio(p);
    const double reach = 0.46 * w;
    // The edge is rounded in device pixels: at w = 100, ratio 2 and d = 0.3, 43.2 becomes 86.4
    // device pixels, then 86, so 43. giftDrawLayer tells layers apart by their whole pixel side,
    // so unrounded radii would share a picture made for only one of them.
    const double radius = std::round((0.42 + 0.04 * d) * w * ratio) / ratio;
    const QString key = QLatin1String("fxhalo|") + QString::number(reach);
    giftDrawLayer(p, key, radius, QPointF(w / 2, h / 2), 0, 0.26 + 0.1 * d, [reach, radius](QPainter& layer) {
        QRadialGradient glow(QPointF(0, 0), reach);
        glow.setColorAt(0, fxWhite(1));
        glow.setColorAt(1, fxWhite(0));
        layer.setPen(Qt::NoPen);
        layer.setBrush(glow);
        layer.drawEllipse(QPointF(0, 0), radius, radius);
    });
}

// One full turn per cycle, as `a` runs from 0 to 2π. The key carries no size because giftDrawLayer
// adds the layer's side and the ratio to it.
void paintSheenRing(QPainter& p, double w, double h, double a) {
    // Drawn once, then turned: a turning conical fill costs an arc tangent per pixel.
    const double radius = 0.36 * w;
    const double pen = 0.025 * w;
    // The stroke reaches half a pen past the radius, so a whole pen of room holds it with its
    // smooth edge: at w = 100 the line ends at 37.25 and the layer at 38.5.
    giftDrawLayer(p, QStringLiteral("sheen"), radius + pen, QPointF(w / 2, h / 2),
                  giftTurnWithin(a * 180 / kFxPi, 360.0), 1, [radius, pen](QPainter& layer) {
                      // The sweep is clear from 0.8 round through the seam to 0.2, so the place
                      // where the conical fill starts and ends never shows; the bright spot is
                      // opposite, at 0.5.
                      QConicalGradient sweep(QPointF(0, 0), 0);
                      sweep.setColorAt(0, fxWhite(0));
                      sweep.setColorAt(0.2, fxWhite(0));
                      sweep.setColorAt(0.5, fxWhite(0.45));
                      sweep.setColorAt(0.8, fxWhite(0));
                      sweep.setColorAt(1, fxWhite(0));
                      layer.setPen(QPen(QBrush(sweep), pen));
                      layer.setBrush(Qt::NoBrush);
                      layer.drawEllipse(QPointF(0, 0), radius, radius);
                  });
}

void paintRays(QPainter& p, double w, double h, double a) {
    // They fade out within 0.75 of the side: drawn once that far, then turned.
    const double reach = 0.75 * w;
    // Twelve rays: a turn of 30° shows the same picture, so the loop joins exactly.
    const double turn = giftTurnWithin(a / 12 * 180 / kFxPi, 30.0);
    giftDrawLayer(
        p, QStringLiteral("fxrays"), reach, QPointF(w / 2, h / 2), turn, 1, [reach](QPainter& layer) {
            QRadialGradient fade(QPointF(0, 0), reach);
            fade.setColorAt(0, fxWhite(0.3));
            fade.setColorAt(1, fxWhite(0));
            layer.setPen(Qt::NoPen);
            layer.setBrush(fade);
            // Each ray is a thin triangle 0.2 radians wide, about 11.5° of the 30° between
            // neighbours. The gradient brush is centred on the layer, so all twelve fade with
            // distance alike.
            for (int k = 0; k < 12; ++k) {
                const double angle = 2 * kFxPi * k / 12;
                const QPointF ray[3] = {
                    QPointF(0, 0), QPointF(reach * std::cos(angle - 0.1), reach * std::sin(angle - 0.1)),
                    QPointF(reach * std::cos(angle + 0.1), reach * std::sin(angle + 0.1))};
                layer.drawConvexPolygon(ray, 3);
            }
        });
}

// The numbers drawn from the seed must keep their order and count per particle: one more or one
// fewer shifts all the particles after it.
void paintRising(QPainter& p, double w, double h, double t, bool legendary, qint64 seed) {
    GiftRandom random(seed);
    const int count = legendary ? 14 : 8;
    for (int i = 0; i < count; ++i) {
        const double x0 = random.nextReal();
        const double speed = 1 + random.nextInt(2);
        const double phase = random.nextReal();
        const double r0 = random.nextReal();
        // With a whole-number speed, the progress at t = 1 equals that at t = 0, so the loop
        // closes without a jump.
        const double progress = fxFrac(speed * t + phase);
        const double f = std::sin(kFxPi * progress);
        // The path runs from 1.05h, below the square, to -0.05h, above it. Alpha follows f, which
        // is zero at both ends, so the wrap back to the bottom is not seen.
        const QPointF centre((0.1 + 0.8 * x0) * w + 0.03 * w * std::sin(2 * kFxPi * progress + i),
                             (1.05 - 1.1 * progress) * h);
        const double r = (0.012 + 0.02 * r0) * w;
        if (legendary) {
            p.setPen(Qt::NoPen);
            p.setBrush(giftAt(QColor(0xFFFFF3C4), std::clamp(0.7 * f, 0.0, 1.0)));
            const double radius = 0.6 * r * (0.5 + 0.5 * f);
            p.drawEllipse(centre, radius, radius);
        } else {
            // The outline stays at least 0.8 wide, or it would nearly vanish on small gifts: at w
            // = 100 the proportional width is only 0.6.
            p.setPen(QPen(fxWhite(0.55 * f), std::max(0.006 * w, 0.8)));
            p.setBrush(Qt::NoBrush);
            const double radius = r * (0.7 + 0.3 * f);
            p.drawEllipse(centre, radius, radius);
        }
    }
}

// The band crosses in the first half of the cycle and then waits outside. At t = 0.25 the eased
// value is 0.5, so with w = 100 the band spans 50 to 80 before it is tilted.
void paintShine(QPainter& p, double w, double h, double t) {
    static const QEasingCurve ease = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return curve;
    }();
    const double u = std::min(t / 0.5, 1.0);
    const double e = ease.valueForProgress(u);
    // x goes from -0.6w to 1.6w. On a square, both ends leave the tilted band wholly outside, so
    // neither the pause nor the restart shows.
    const double x = (2.2 * e - 0.6) * w;
    p.save();
    p.translate(x + 0.15 * w, h / 2);
    p.rotate(0.5 * 180 / kFxPi);
    p.translate(-(x + 0.15 * w), -h / 2);
    QLinearGradient band(QPointF(x, 0), QPointF(x + 0.3 * w, 0));
    band.setColorAt(0, fxWhite(0));
    band.setColorAt(0.5, fxWhite(0.3));
    band.setColorAt(1, fxWhite(0));
    // Adding light brightens what is below instead of veiling it. The restore at the end also puts
    // the composition mode back for the twinkles that follow.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    // The strip is three heights tall so that, once tilted by 0.5 radians about its middle, it
    // still covers the square from top to bottom.
    p.fillRect(QRectF(x, -h, 0.3 * w, 3 * h), band);
    p.restore();
}

void paintTwinkles(QPainter& p, double w, double h, double t, bool legendary, qint64 seed) {
    // Their own sequence, so they do not follow the particles behind.
    GiftRandom random(seed ^ 0x5F3759DF);
    const int count = legendary ? 7 : 5;
    const QColor colour = legendary ? QColor(0xFFFFF7D1) : QColor(Qt::white);
    for (int i = 0; i < count; ++i) {
        const double x0 = random.nextReal();
        const double y0 = random.nextReal();
        const double phase = random.nextReal();
        const double speed = 1 + random.nextInt(3);
        const double wave = std::sin(kFxPi * fxFrac(speed * t + phase));
        // Squaring the wave makes a star swell and fade gently, with no sharp turn at zero.
        const double f = wave * wave;
        const double r = 0.028 * w * f;
        // Stars too small to see are skipped: at w = 100 that is any f up to about 0.107. The test
        // comes after the random draws, so a skipped star does not shift the others.
        if (r <= 0.3) continue;
        paintGiftSparkle(p, QPointF((0.12 + 0.76 * x0) * w, (0.1 + 0.7 * y0) * h), r,
                         giftAt(colour, std::clamp(0.95 * f, 0.0, 1.0)));
    }
}

// A symbol of the rings at one opacity level, laid out once and shared.
struct RingGlyph {
    QImage image;
    QPointF offset; // from the symbol's centre to the image's top left
};

// Hold ringGlyphsLock for every use of this table, reads included: another thread's insert or
// clear would invalidate what is being read.
QHash<QString, RingGlyph>& ringGlyphs() {
    static QHash<QString, RingGlyph> glyphs;
    return glyphs;
}

// Moving pictures are drawn on worker threads (see ui/aside_frames.h).
QMutex& ringGlyphsLock() {
    static QMutex lock;
    return lock;
}

// The lock is released while the symbol is laid out, so slow text drawing does not hold up other
// threads. Two threads may then make the same picture; the later insert just replaces an equal
// one.
RingGlyph ringGlyph(const QString& symbol, int fontPx, int level, qreal ratio) {
    const QString key = symbol + QLatin1Char('|') + QString::number(fontPx) + QLatin1Char('|') +
                        QString::number(level) + QLatin1Char('|') + giftRatioKey(ratio);
    {
        QMutexLocker locked(&ringGlyphsLock());
        // Returned by value while still locked, since a clear could destroy the entry afterwards.
        // The image's pixels are shared, so the copy is cheap.
        if (auto it = ringGlyphs().constFind(key); it != ringGlyphs().constEnd()) return *it;
    }
    QFont font = uiFont(fontPx, 400);
    QStringList families = font.families();
    if (!families.contains(QStringLiteral("Noto Color Emoji")))
        families.append(QStringLiteral("Noto Color Emoji"));
    // The emoji family goes last, so the interface font is tried first and emoji are the fallback.
    font.setFamilies(families);
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(symbol);
    const double advance = metrics.horizontalAdvance(symbol);
    // The wider of advance and ink is taken, as a symbol may be drawn past its advance; the extra
    // 4 leaves 2 on each side once centred.
    const QSizeF box(std::max(advance, bounds.width()) + 4, metrics.height() + 4);
    QImage image(QSize(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::white);
        // Levels 0 to 5 give opacities from 0.12 to 0.72.
        p.setOpacity(0.12 + 0.12 * level); // colour symbols fade as well as plain ones
        p.drawText(QRectF(QPointF(0, 0), box), Qt::AlignCenter, symbol);
    }
    const RingGlyph made{image, QPointF(-box.width() / 2, -box.height() / 2)};
    QMutexLocker locked(&ringGlyphsLock());
    auto& glyphs = ringGlyphs();
    // Clearing before the insert keeps the count within the limit. Pictures already handed out
    // stay valid, as each copy shares ownership of its pixels.
    if (glyphs.size() >= PatternRings::kCacheLimit) glyphs.clear();
    glyphs.insert(key, made);
    return made;
}

// In one cycle the ring turns by a quarter turn times `unit`, which must be a whole number of
// symbol spacings for the places to join at the loop.
void paintRing(QPainter& p, const QPointF& centre, double t, const QString& symbol, int count, double radius,
               double unit, double fontPx) {
    // Whole pixel sizes keep the number of stored pictures small. For a size of 60 the outer ring
    // asks for 4.2 and gets the minimum of 6.
    const int px = int(std::lround(std::clamp(fontPx, 6.0, 40.0)));
    const qreal ratio = paintTargetRatio(p);
    for (int j = 0; j < count; ++j) {
        // The pulse is cut to six levels, so a ring needs six pictures at most instead of a new
        // one each frame. For j = 0 at t = 0 the value 2.5 rounds to 3, an opacity of 0.48.
        const int level = int(std::lround(5 * (0.5 + 0.5 * std::sin(j + 4 * kFxPi * t))));
        const double angle = 2 * kFxPi * j / count + (kFxPi / 2) * t * unit;
        const RingGlyph glyph = ringGlyph(symbol, px, level, ratio);
        const QPointF at(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        p.drawImage(at + glyph.offset, glyph.image);
    }
}

} // namespace

// The centre is the control point of all four curves, which pulls the sides inward: the middle of
// a side lies 0.5q from each axis, where a straight side would pass at q.
void paintGiftSparkle(QPainter& painter, QPointF centre, double q, const QColor& color) {
    const double x = centre.x();
    const double y = centre.y();
    QPainterPath star(QPointF(x, y - 2 * q));
    star.quadTo(centre, QPointF(x + 2 * q, y));
    star.quadTo(centre, QPointF(x, y + 2 * q));
    star.quadTo(centre, QPointF(x - 2 * q, y));
    star.quadTo(centre, QPointF(x, y - 2 * q));
    star.closeSubpath();
    painter.fillPath(star, color);
}

void paintGiftOrbit(QPainter& painter, QSizeF size, double t, bool front) {
    const double w = size.width();
    const QPointF centre(w / 2, size.height() / 2);
    const qreal ratio = paintTargetRatio(painter);
    for (int k = 0; k < 3; ++k) {
        const double theta = 2 * kFxPi * (k / 3.0 + t);
        const double sigma = std::sin(theta);
        // The two halves complement each other, so calls with the same t and both values of
        // `front` draw each sparkle exactly once. At t = 0 the first two are in front and the
        // third behind; zero counts as front.
        if ((sigma >= 0) != front) continue;
        const QPointF at(centre.x() + 0.38 * w * std::cos(theta), centre.y() + 0.12 * w * sigma - 0.02 * w);
        // Nearer sparkles are larger: m runs from 0.65 at the far side of the ellipse to 1 at the
        // near side, and the alpha below rises with it from 0.55 to 0.95.
        const double m = 0.65 + 0.175 * (sigma + 1);
        paintGiftSparkle(painter, at, 0.022 * w * m, fxWhite(0.55 + 0.2 * (sigma + 1)));
        // One blurred disc per view size, scaled with the sparkle: nothing is blurred while it turns.
        int reach = 0;
        // Rounding to a quarter lets nearby sizes share a disc: w = 87 gives 4.35, kept as 4.25.
        const double full = std::round(0.05 * w * 4) / 4;
        const QImage disc = blurredDisc(full, ratio, 4, reach);
        if (disc.isNull()) continue;
        // The image includes the blur's margin, so the margin is scaled along with the disc;
        // leaving it out would shrink the glow.
        const double half = (full + reach) * m;
        painter.save();
        painter.setOpacity(painter.opacity() * 0.18);
        painter.drawImage(QRectF(at - QPointF(half, half), QSizeF(2 * half, 2 * half)), disc);
        painter.restore();
    }
}

// The result holds at least two colours on every path. A gift with a single usable text in
// `colors` is treated as having none.
QList<QColor> giftArtColours(const QJsonObject& gift, const QColor& accent) {
    QList<QColor> own;
    for (const QJsonValue& entry : gift.value(QLatin1String("colors")).toArray())
        if (entry.isString()) own.append(hexColor(records::textOf(entry, textbounds::kName)));
    if (own.size() >= 2) return own;

    static const QHash<QString, QList<QRgb>> table = {
        {QStringLiteral("bouquet"), {0xFFFFA2C0, 0xFFFF5E8A}},
        {QStringLiteral("cake"), {0xFFFFC37D, 0xFFFF7A59}},
        {QStringLiteral("gamepad"), {0xFF6E9BFF, 0xFF7B5BFF}},
        {QStringLiteral("champagne"), {0xFF6BE3C4, 0xFF2A9D8F}},
        {QStringLiteral("ring"), {0xFFC6A2FF, 0xFF6A5BFF}},
        {QStringLiteral("trophy"), {0xFFFFC56B, 0xFFFF6A3D}},
        {QStringLiteral("rocket"), {0xFF5CC8FF, 0xFF8E54E9}},
        {QStringLiteral("diamond"), {0xFFE3FAFF, 0xFFFFD86B, 0xFFB8860B}},
        {QStringLiteral("crown"), {0xFFFFF0B3, 0xFFFFC928, 0xFFB8860B}},
        {QStringLiteral("dragon"), {0xFFFFD38A, 0xFFFF6B3D, 0xFF9E1B1B}},
    };
    QList<QRgb> chosen = table.value(records::idOf(gift));
    if (chosen.isEmpty() && giftRarity(gift) == QLatin1String("legendary"))
        chosen = {0xFFFFF0B3, 0xFFFFC928, 0xFFB8860B};
    QList<QColor> colours;
    for (QRgb rgb : chosen)
        colours.append(QColor::fromRgba(rgb));
    if (!colours.isEmpty()) return colours;
    QColor dark = accent.toHsl();
    // Lightness is set to 0.35 outright, not scaled, while hue, saturation and alpha are kept.
    dark.setHslF(dark.hslHueF(), dark.hslSaturationF(), 0.35, dark.alphaF());
    return {accent, dark.toRgb()};
}

// Here one text is enough, so the list may hold a single colour and callers must not count on two.
// A missing or wrongly typed backdrop reads as an empty list and takes the fallback.
QList<QColor> giftUniqueColours(const QJsonObject& unique, const QColor& accent) {
    QList<QColor> colours;
    const QJsonArray list =
        unique.value(QLatin1String("backdrop")).toObject().value(QLatin1String("colors")).toArray();
    for (const QJsonValue& entry : list)
        if (entry.isString()) colours.append(hexColor(records::textOf(entry, textbounds::kName)));
    if (colours.isEmpty()) colours = {accent, QColor::fromRgba(0xFF111827)};
    return colours;
}

void GiftFx::paint(QPainter& painter, QSizeF size) const {
    const double w = size.width();
    const double h = size.height();
    // The halo pulses twice per cycle: d is 0.5 at t = 0 and peaks at 1 at t = 0.125.
    const double d = (std::sin(4 * kFxPi * t) + 1) / 2;
    const double a = 2 * kFxPi * t;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The calls run from back to front, so the halo lies under the rest. A rarity that matches
    // none of the tests below gets the halo alone.
    paintHalo(painter, w, h, d);
    if (rarity == QLatin1String("rare")) paintSheenRing(painter, w, h, a);
    if (rarity == QLatin1String("legendary")) paintRays(painter, w, h, a);
    if (rarity == QLatin1String("rare") || rarity == QLatin1String("legendary"))
        paintRising(painter, w, h, t, rarity == QLatin1String("legendary"), seed);
    if (rarity == QLatin1String("epic")) paintGiftOrbit(painter, size, t, false);
    painter.restore();
}

void GiftFront::paint(QPainter& painter, QSizeF size) const {
    // Only these two rarities have nothing in front; any other text, even an unknown one, still
    // gets the five white twinkles.
    if (rarity == QLatin1String("rare") || rarity == QLatin1String("common")) return;
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (rarity == QLatin1String("epic")) paintGiftOrbit(painter, size, t, true);
    if (rarity == QLatin1String("legendary")) paintShine(painter, w, h, t);
    paintTwinkles(painter, w, h, t, rarity == QLatin1String("legendary"), seed);
    painter.restore();
}

void PatternRings::paint(QPainter& painter) const {
    const QPointF centre(size / 2, size / 2);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Over a cycle the inner ring turns 90°, two of its 45° spacings, and the outer one -60°, two
    // of its 30° spacings, so both end with symbols on the places they started from. Changing a
    // count means checking its `unit` again.
    paintRing(painter, centre, t, symbol, 8, 0.3 * size, 1, 0.085 * size);
    paintRing(painter, centre, t, symbol, 12, 0.44 * size, -2.0 / 3.0, 0.07 * size);
    painter.restore();
}

int PatternRings::cacheSize() {
    QMutexLocker locked(&ringGlyphsLock());
    return int(ringGlyphs().size());
}

void PatternRings::clearCache() {
    QMutexLocker locked(&ringGlyphsLock());
    ringGlyphs().clear();
}
