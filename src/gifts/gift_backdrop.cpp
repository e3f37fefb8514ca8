#include "gifts/gift_backdrop.h"
#include "core/process_wide.h"
#include "gifts/gift_style.h"
#include "ui/painting.h"
#include "ui/theme.h"

#include <QCache>
#include <QConicalGradient>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace {

QColor backdropArgb(QRgb value) {
    return QColor::fromRgba(value);
}

// ---- blurred sprites ----

// Three box passes per axis stand in for a Gaussian: the cost does not grow with the blur.
std::vector<int> boxesForGauss(double sigma) {
    const int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double mIdeal =
        (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int m = int(std::lround(mIdeal));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i)
        sizes.push_back(i < m ? lower : upper);
    return sizes;
}

// One box pass along rows (stride 1) or columns (stride = width); outside the image is transparent.
void boxPass(std::vector<float>& data, std::vector<float>& scratch, int width, int height, int radius,
             bool rows) {
    if (radius <= 0) return;
    const int lines = rows ? height : width;
    const int length = rows ? width : height;
    const int step = rows ? 1 : width;
    const float scale = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        const int base = rows ? line * width : line;
        float sum = 0;
        for (int k = 0; k <= std::min(radius, length - 1); ++k)
            sum += data[base + k * step];
        for (int x = 0; x < length; ++x) {
            scratch[x] = sum * scale;
            const int enter = x + radius + 1;
            const int leave = x - radius;
            if (enter < length) sum += data[base + enter * step];
            if (leave >= 0) sum -= data[base + leave * step];
        }
        for (int x = 0; x < length; ++x)
            data[base + x * step] = scratch[x];
    }
}

// Moving pictures are drawn on worker threads (see ui/aside_frames.h): the sprite stores are locked.
QMutex& spriteLock() {
    static QMutex lock;
    return lock;
}

using ImageStore = QCache<QString, QImage>; // cost in KiB

// A copy of the picture kept under `key`, or a null picture.
QImage keptImage(ImageStore& store, const QString& key) {
    QMutexLocker locked(&spriteLock());
    const QImage* kept = store.object(key);
    return kept ? *kept : QImage();
}

void keepImage(ImageStore& store, const QString& key, const QImage& image) {
    QMutexLocker locked(&spriteLock());
    store.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

struct SpriteStore {
    ImageStore images{8 * 1024};
};

std::atomic<int> spritesMadeCount = 0;

SpriteStore& sprites() {
    static const auto store = processwide::keep(new SpriteStore);
    return *store;
}

// Snaps a length to half a device pixel, so nearby sizes share a sprite.
double snap(double logical, double ratio) {
    return std::round(logical * ratio * 2.0) / (2.0 * ratio);
}

// The sprite of `shape` (drawn around the origin in logical pixels, within `extent` of it) blurred by
// `sigma`, coloured opaque in `color`'s RGB.
QImage sprite(const QString& key, double extent, double sigma, double ratio, QRgb rgb, bool solid,
              const std::function<void(QPainter&)>& shape) {
    if (QImage kept = keptImage(sprites().images, key); !kept.isNull()) return kept;
    // A wide soft blur has no fine detail: it is made at a few pixels per sigma and drawn enlarged, so a
    // large shadow costs kilobytes, not megabytes. Sharp (solid) shapes keep the full resolution.
    if (!solid && sigma > 0) ratio = std::min(ratio, 4.0 / sigma);
    ++spritesMadeCount;
    const double reach = extent + 3.0 * sigma + 1.0;
    const int side = int(std::ceil(2.0 * reach * ratio));
    QImage mask(side, side, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(side / 2.0, side / 2.0);
        p.scale(ratio, ratio);
        shape(p);
    }
    const int count = side * side;
    std::vector<float> sharp(count), blurred(count), scratch(side);
    for (int y = 0; y < side; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < side; ++x)
            sharp[y * side + x] = line[x] / 255.0f;
    }
    blurred = sharp;
    for (const int box : boxesForGauss(sigma * ratio)) {
        const int radius = (box - 1) / 2;
        boxPass(blurred, scratch, side, side, radius, true);
        boxPass(blurred, scratch, side, side, radius, false);
    }
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < side; ++x) {
            float a = blurred[y * side + x];
            if (solid) a = sharp[y * side + x] + a * (1.0f - sharp[y * side + x]);
            const int alpha = std::clamp(int(std::lround(a * 255.0f)), 0, 255);
            line[x] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha));
        }
    }
    out.setDevicePixelRatio(ratio);
    keepImage(sprites().images, key, out);
    return out;
}

// Sprites already enlarged to the device's pixels, one per sprite and quarter-pixel offset: copying one
// unscaled costs a fraction of the smooth enlargement, which gift pictures would otherwise pay on every
// frame.
struct DeviceSpriteStore {
    ImageStore images{64 * 1024};
};

DeviceSpriteStore& deviceSprites() {
    static const auto store = processwide::keep(new DeviceSpriteStore);
    return *store;
}

constexpr int kDeviceSpriteSide = 800; // larger sprites are drawn enlarged each time
// Above this side a sprite is a wide soft glow: it lands on whole device pixels, where a quarter pixel
// cannot be seen, so one copy serves every place.
constexpr int kWholePixelSpriteSide = 400;

void drawSpriteScaled(QPainter& painter, const QImage& image, const QRectF& target, double alpha) {
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(alpha, 0.0, 1.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Large glows in bands: the raster engine would hand the rows to its threads, which costs more here.
    paintInBands(painter, target, [&] { painter.drawImage(target, image, QRectF(image.rect())); });
    painter.restore();
}

void drawSprite(QPainter& painter, const QImage& image, const QString& key, const QPointF& centre,
                double alpha) {
    const double ratio = image.devicePixelRatio();
    const QSizeF logical(image.width() / ratio, image.height() / ratio);
    const QRectF target(centre - QPointF(logical.width() / 2.0, logical.height() / 2.0), logical);
    const double dpr = paintTargetRatio(painter);
    if (painter.worldTransform().type() > QTransform::TxTranslate ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        std::max(logical.width(), logical.height()) * dpr > kDeviceSpriteSide) {
        drawSpriteScaled(painter, image, target, alpha);
        return;
    }
    const QPointF device = painter.worldTransform().map(target.topLeft()) * dpr;
    const QPointF fraction(device.x() - std::floor(device.x()), device.y() - std::floor(device.y()));
    const bool wide = std::max(logical.width(), logical.height()) * dpr > kWholePixelSpriteSide;
    const QPointF kept =
        wide ? QPointF(0, 0)
             : QPointF(std::lround(fraction.x() * 4) / 4.0, std::lround(fraction.y() * 4) / 4.0);
    const QString deviceKey = key + QLatin1String("|d") + giftRatioKey(dpr) + QLatin1Char('|') +
                              QString::number(std::lround(kept.x() * 4)) + QLatin1Char(',') +
                              QString::number(std::lround(kept.y() * 4));
    QImage copy = keptImage(deviceSprites().images, deviceKey);
    if (copy.isNull()) {
        QImage out(int(std::ceil(logical.width() * dpr + kept.x())) + 1,
                   int(std::ceil(logical.height() * dpr + kept.y())) + 1,
                   QImage::Format_ARGB32_Premultiplied);
        if (out.isNull()) {
            drawSpriteScaled(painter, image, target, alpha);
            return;
        }
        out.fill(Qt::transparent);
        {
            QPainter p(&out);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF area(kept, logical * dpr);
            paintInBands(p, area, [&] { p.drawImage(area, image, QRectF(image.rect())); });
        }
        out.setDevicePixelRatio(dpr);
        copy = out;
        keepImage(deviceSprites().images, deviceKey, out);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * std::clamp(alpha, 0.0, 1.0));
    // The copy's origin lands on a whole device pixel, so it is blended without resampling.
    painter.drawImage(target.topLeft() - fraction / dpr, copy);
    painter.restore();
}

} // namespace

void giftPaintUnderSquare(QPainter& painter, double size, bool opaque,
                          const std::function<void(QPainter&)>& paint) {
    const int whole = int(std::ceil(size));
    // The rounded corner (0.28 of the side) and the pixel its edge blends into.
    const int reach = std::min(int(std::ceil(0.28 * size)) + 1, (whole + 1) / 2);
    if (!opaque || reach * 2 >= whole) {
        paint(painter);
        return;
    }
    for (const QPoint& at : {QPoint(0, 0), QPoint(whole - reach, 0), QPoint(0, whole - reach),
                             QPoint(whole - reach, whole - reach)}) {
        painter.save();
        painter.setClipRect(QRect(at, QSize(reach, reach)), Qt::IntersectClip);
        paint(painter);
        painter.restore();
    }
}

bool giftBackdropOpaque(const QString& kind) {
    return kind != QLatin1String("soft") && kind != QLatin1String("none");
}

double giftGlowStep(double alpha, qint64 seed) {
    constexpr int kStep = 4;
    const int offset = int(quint64(seed) % kStep);
    const double level = std::floor((alpha * 255 - offset) / kStep + 0.5) * kStep + offset;
    return std::clamp(level, 0.0, 255.0) / 255;
}

double giftTurnWithin(double degrees, double period) {
    double turn = std::fmod(degrees, period);
    if (turn < 0) turn += period;
    return turn < 1e-6 || turn > period - 1e-6 ? 0.0 : turn;
}

namespace {

// A picture of `pixels` at that ratio kept in the device sprites under `key`, drawn by `draw` (anti-aliased,
// in logical pixels, on transparency) the first time it is asked for. Null when it cannot be made.
QImage keptDevicePicture(const QString& key, const QSize& pixels, double ratio,
                         const std::function<void(QPainter&)>& draw) {
    QImage picture = keptImage(deviceSprites().images, key);
    if (!picture.isNull()) return picture;
    picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return picture;
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(ratio);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    keepImage(deviceSprites().images, key, picture);
    return picture;
}

} // namespace

void giftDrawLayer(QPainter& painter, const QString& key, double reach, const QPointF& centre, double degrees,
                   double opacity, const std::function<void(QPainter&)>& draw) {
    if (reach <= 0 || opacity <= 0) return;
    const double ratio = paintTargetRatio(painter);
    // An even side puts the layer's centre on a pixel corner, so an unturned copy lands unresampled.
    const int side = 2 * int(std::ceil(reach * ratio)) + 2;
    const QString fullKey = QLatin1String("layer|") + key + QLatin1Char('|') + QString::number(side) +
                            QLatin1Char('|') + giftRatioKey(ratio);
    const QImage layer = keptDevicePicture(fullKey, QSize(side, side), ratio, [&](QPainter& p) {
        p.translate(side / (2.0 * ratio), side / (2.0 * ratio));
        draw(p);
    });
    if (layer.isNull()) return;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double half = side / (2.0 * ratio);
    if (std::abs(degrees) <= 1e-6 && painter.worldTransform().type() <= QTransform::TxTranslate) {
        // Unturned, it lands on the nearest device pixel and is copied unresampled: these layers are soft
        // glows, whose move by less than a pixel no one sees, and resampling costs several copies.
        const QPointF device = painter.worldTransform().map(centre - QPointF(half, half)) * ratio;
        const QPointF snapped(std::round(device.x()) / ratio, std::round(device.y()) / ratio);
        painter.drawImage(painter.worldTransform().inverted().map(snapped), layer);
    } else {
        painter.translate(centre);
        if (std::abs(degrees) > 1e-6) painter.rotate(degrees);
        painter.drawImage(QPointF(-half, -half), layer);
    }
    painter.restore();
}

bool giftOnPixelGrid(const QPainter& painter, double ratio, const QPointF& at) {
    const QTransform& world = painter.worldTransform();
    const QPointF device = world.map(at) * ratio;
    return world.type() <= QTransform::TxTranslate && std::abs(device.x() - std::round(device.x())) < 1e-6 &&
           std::abs(device.y() - std::round(device.y())) < 1e-6 &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void giftDrawStill(QPainter& painter, const QString& key, const QSizeF& size,
                   const std::function<void(QPainter&)>& draw) {
    const double ratio = paintTargetRatio(painter);
    const QSize pixels(int(std::ceil(size.width() * ratio - 1e-6)),
                       int(std::ceil(size.height() * ratio - 1e-6)));
    if (pixels.isEmpty()) return;
    QImage still;
    if (giftOnPixelGrid(painter, ratio) && std::max(pixels.width(), pixels.height()) <= kDeviceSpriteSide) {
        const QString fullKey = QLatin1String("still|") + key + QLatin1Char('|') +
                                QString::number(pixels.width()) + QLatin1Char('x') +
                                QString::number(pixels.height()) + QLatin1Char('|') + giftRatioKey(ratio);
        still = keptDevicePicture(fullKey, pixels, ratio, [&](QPainter& p) {
            p.setRenderHints(painter.renderHints());
            draw(p);
        });
    }
    if (!still.isNull()) {
        painter.drawImage(QPointF(0, 0), still);
        return;
    }
    painter.save();
    draw(painter);
    painter.restore();
}

namespace {

QString spriteKey(const char* shape, std::initializer_list<double> lengths, double ratio, QRgb rgb,
                  bool solid) {
    QString key = QLatin1String(shape);
    for (const double length : lengths)
        key += QLatin1Char('|') + QString::number(std::lround(length * ratio * 2));
    return key + QLatin1Char('|') + giftRatioKey(ratio) + QLatin1Char('|') + QString::number(rgb & 0xFFFFFF) +
           (solid ? QLatin1String("|s") : QLatin1String("|n"));
}

// ---- fills ----

// A radial gradient over `box`, centred at an alignment of it and reaching `radius` of its shorter side.
QRadialGradient radialOver(const QRectF& box, const QPointF& align, double radius,
                           const QGradientStops& stops) {
    const QPointF centre =
        box.center() + QPointF(align.x() * box.width() / 2.0, align.y() * box.height() / 2.0);
    QRadialGradient gradient(centre, radius * std::min(box.width(), box.height()));
    gradient.setStops(stops);
    return gradient;
}

QGradientStops even(std::initializer_list<QColor> colors) {
    QGradientStops stops;
    const int n = int(colors.size());
    int i = 0;
    for (const QColor& c : colors)
        stops.append({n > 1 ? double(i++) / (n - 1) : 0.0, c});
    return stops;
}

void fillRadial(QPainter& p, double w, const QPointF& align, double radius, const QGradientStops& stops) {
    const QRectF box(0, 0, w, w);
    p.fillRect(box, radialOver(box, align, radius, stops));
}

// A circle filled by a radial fill over its own square, so the fill ends at its rim. Kept as a layer
// drawn at the centre colour's alpha: the glows move and pulse on every frame.
void glowCircle(QPainter& p, const QPointF& centre, double radius, const QColor& from, const QColor& to) {
    if (radius <= 0 || from.alpha() == 0) return;
    const double ratio = paintTargetRatio(p);
    const double r = snap(radius, ratio);
    QColor inner = from;
    inner.setAlphaF(1);
    QColor outer = to;
    outer.setAlphaF(to.alphaF() / from.alphaF());
    const QString key = QLatin1String("glow|") + QString::number(std::lround(r * ratio * 2)) +
                        QLatin1Char('|') + QString::number(inner.rgba(), 16) + QLatin1Char('|') +
                        QString::number(outer.rgba(), 16);
    giftDrawLayer(p, key, r, centre, 0, from.alphaF(), [r, inner, outer](QPainter& layer) {
        QRadialGradient gradient(QPointF(0, 0), r);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, outer);
        layer.setPen(Qt::NoPen);
        layer.setBrush(gradient);
        layer.drawEllipse(QPointF(0, 0), r, r);
    });
}

// One store per thread, so frames drawn aside look symbols up without a lock; a symbol's font is made
// once, not on every frame.
struct BackdropGlyphStore {
    QHash<QString, GiftGlyph> glyphs;
};

BackdropGlyphStore& backdropGlyphs() {
    // Left to the end of the process: fonts must not go after the application. The pool keeps its
    // threads (see ui/aside_frames.cpp), so there are a few of these at most.
    thread_local BackdropGlyphStore* store = new BackdropGlyphStore;
    return *store;
}

} // namespace

// ---- shared pieces ----

double giftFrac(double x) {
    return x - std::floor(x);
}

QColor giftMix(const QColor& a, const QColor& b, double t) {
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())),
                            float(lerp(a.blueF(), b.blueF())), float(lerp(a.alphaF(), b.alphaF())));
}

void giftSweep(QPainter& painter, double size, double t, double alpha) {
    const double w = size;
    const double left = 3.0 * w * giftFrac(2.0 * t) - w;
    QLinearGradient band(QPointF(left, 0), QPointF(left + 0.5 * w, 0));
    band.setColorAt(0, giftAt(Qt::white, 0));
    band.setColorAt(0.5, giftAt(Qt::white, alpha));
    band.setColorAt(1, giftAt(Qt::white, 0));
    painter.save();
    const QPointF pivot(left + 0.25 * w, 0.5 * w);
    painter.translate(pivot);
    painter.rotate(0.5 * 180.0 / M_PI);
    painter.translate(-pivot);
    painter.fillRect(QRectF(QPointF(left, -w), QPointF(left + 0.5 * w, 2.0 * w)), band);
    painter.restore();
}

void giftDrawBlurredDisc(QPainter& painter, const QPointF& centre, double radius, double sigma,
                         const QColor& color, bool solid) {
    const double ratio = paintTargetRatio(painter);
    const double r = snap(radius, ratio);
    const double s = snap(sigma, ratio);
    if (r <= 0) return;
    const QRgb rgb = color.rgb();
    const QString key = spriteKey("disc", {r, s}, ratio, rgb, solid);
    const QImage image = sprite(key, r, s, ratio, rgb, solid, [r](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(0, 0), r, r);
    });
    drawSprite(painter, image, key, centre, color.alphaF());
}

void giftDrawBlurredRing(QPainter& painter, const QPointF& centre, double radius, double width, double sigma,
                         const QColor& color, bool solid) {
    const double ratio = paintTargetRatio(painter);
    const double r = snap(radius, ratio);
    const double wd = snap(width, ratio);
    const double s = snap(sigma, ratio);
    if (r <= 0 || wd <= 0) return;
    const QRgb rgb = color.rgb();
    const QString key = spriteKey("ring", {r, wd, s}, ratio, rgb, solid);
    const QImage image = sprite(key, r + wd, s, ratio, rgb, solid, [r, wd](QPainter& p) {
        p.setPen(QPen(Qt::white, wd));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), r, r);
    });
    drawSprite(painter, image, key, centre, color.alphaF());
}

void giftDrawBlurredRoundedSquare(QPainter& painter, const QPointF& topLeft, double side, double corner,
                                  double sigma, const QColor& color) {
    const double ratio = paintTargetRatio(painter);
    const double sd = snap(side, ratio);
    const double c = snap(corner, ratio);
    const double s = snap(sigma, ratio);
    if (sd <= 0) return;
    const QRgb rgb = color.rgb();
    const double half = sd / 2.0;
    const QString key = spriteKey("square", {sd, c, s}, ratio, rgb, false);
    const QImage image = sprite(key, half * M_SQRT2, s, ratio, rgb, false, [half, c](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(-half, -half, 2 * half, 2 * half), c, c);
    });
    drawSprite(painter, image, key, topLeft + QPointF(side / 2.0, side / 2.0), color.alphaF());
}

namespace {

// A disc fading from black in its middle to nothing at its edge, as a radial gradient fills it.
const QImage& groundShadePicture() {
    static const QImage picture = [] {
        constexpr int kSide = 64;
        QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient fade(QPointF(kSide / 2.0, kSide / 2.0), kSide / 2.0);
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(fade);
        p.drawEllipse(QRectF(0, 0, kSide, kSide));
        return image;
    }();
    return picture;
}

void strokeSquareBorder(QPainter& painter, double side, double corner, double width, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    const double inset = width / 2.0;
    painter.drawRoundedRect(QRectF(inset, inset, side - width, side - width), corner - inset, corner - inset);
    painter.restore();
}

} // namespace

void giftDrawGroundShade(QPainter& painter, const QRectF& box, double alpha) {
    if (box.isEmpty() || alpha <= 0) return;
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(alpha, 1.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& picture = groundShadePicture();
    painter.drawImage(box, picture, QRectF(picture.rect()));
    painter.restore();
}

void giftDrawSquareBorder(QPainter& painter, double side, double corner, double width, const QColor& color) {
    const double ratio = paintTargetRatio(painter);
    const int pixels = int(std::lround(side * ratio));
    const bool aligned = giftOnPixelGrid(painter, ratio) && std::abs(pixels - side * ratio) < 1e-6;
    QImage picture;
    if (aligned && pixels > 0 && pixels <= kDeviceSpriteSide) {
        const QString key = QLatin1String("border|") + QString::number(pixels) + QLatin1Char('|') +
                            QString::number(std::lround(corner * ratio * 8)) + QLatin1Char('|') +
                            QString::number(std::lround(width * ratio * 8)) + QLatin1Char('|') +
                            QString::number(color.rgb() & 0xFFFFFF);
        QColor opaque = color;
        opaque.setAlpha(255);
        picture = keptDevicePicture(key, QSize(pixels, pixels), ratio,
                                    [&](QPainter& p) { strokeSquareBorder(p, side, corner, width, opaque); });
    }
    if (picture.isNull()) {
        strokeSquareBorder(painter, side, corner, width, color);
        return;
    }
    // Only the bands the line runs through: the top and bottom with the corners, and the two sides.
    const int band = std::min(pixels / 2, int(std::ceil((corner + width) * ratio)) + 1);
    const int edge = std::min(pixels / 2, int(std::ceil(width * ratio)) + 1);
    const QRect bands[] = {{0, 0, pixels, band},
                           {0, pixels - band, pixels, band},
                           {0, band, edge, pixels - 2 * band},
                           {pixels - edge, band, edge, pixels - 2 * band}};
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    for (const QRect& part : bands)
        if (!part.isEmpty())
            painter.drawImage(QRectF(QPointF(part.topLeft()) / ratio, QSizeF(part.size()) / ratio), picture,
                              part);
    painter.restore();
}

QString giftRatioKey(double ratio) {
    return QString::number(std::lround(ratio * 1000));
}

int giftSpriteCacheCount() {
    QMutexLocker locked(&spriteLock());
    return int(sprites().images.count());
}

int giftSpritesMade() {
    return spritesMadeCount;
}

QFont giftSymbolFont(double pixelSize) {
    QFont font;
    font.setFamilies({QFont().family(), QStringLiteral("Noto Color Emoji")});
    setFontPixels(font, pixelSize);
    return font;
}

QImage GiftGlyph::picture(qreal ratio) const {
    static const auto pictures = processwide::keep(new ImageStore(2 * 1024));
    const QString key = symbol + QLatin1Char('|') + QString::number(font.pixelSize()) + QLatin1Char('|') +
                        QString::number(color.rgb()) + QLatin1Char('|') + giftRatioKey(ratio);
    if (QImage kept = keptImage(*pictures, key); !kept.isNull()) return kept;
    const QFontMetricsF metrics(font);
    // The laid-out box, baseline at 0; the ink (an emoji may stand past it) is kept whole around it.
    const QRectF box(0, -metrics.ascent(), metrics.horizontalAdvance(symbol), metrics.height());
    const QRectF ink = box.united(metrics.boundingRect(symbol)).adjusted(-1, -1, 1, 1);
    const QPointF centre = box.center();
    const double halfWidth = std::max(centre.x() - ink.left(), ink.right() - centre.x());
    const double halfHeight = std::max(centre.y() - ink.top(), ink.bottom() - centre.y());
    QImage out(int(std::ceil(2 * halfWidth * ratio)), int(std::ceil(2 * halfHeight * ratio)),
               QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(ratio);
    {
        QPainter p(&out);
        p.setFont(font);
        p.setPen(giftAt(color, 1));
        p.drawText(QPointF(out.width() / ratio / 2.0, out.height() / ratio / 2.0) - centre, symbol);
    }
    keepImage(*pictures, key, out);
    return out;
}

void GiftGlyph::drawCentred(QPainter& painter, const QPointF& centre) const {
    const qreal ratio = paintTargetRatio(painter);
    const QImage image = picture(ratio);
    if (image.isNull()) return;
    const QSizeF logical = image.deviceIndependentSize();
    QPointF at = centre - QPointF(logical.width() / 2.0, logical.height() / 2.0);
    if (painter.worldTransform().type() <= QTransform::TxTranslate) {
        // Copies land on whole pixels; a place a hair short of half a pixel lands where the half does,
        // so the two ends of a loop draw alike.
        const QPointF device = painter.worldTransform().map(at) * ratio;
        const QPointF snapped(std::floor(device.x() + 0.5 + 1e-3), std::floor(device.y() + 0.5 + 1e-3));
        at += (snapped - device) / ratio;
    }
    // The colour's alpha goes through the opacity, so colour emoji, which ignore the pen, fade alike.
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(at, image);
    painter.restore();
}

// ---- the backdrop ----

GiftGlyph GiftBackdrop::glyph(const QString& symbol, const QColor& color, double size) {
    QHash<QString, GiftGlyph>& glyphs = backdropGlyphs().glyphs;
    const QString key = symbol + QLatin1Char('|') + QString::number(std::lround(size)) + QLatin1Char('|') +
                        QString::number(color.rgba());
    if (glyphs.size() > kGlyphLimit) glyphs.clear();
    auto found = glyphs.constFind(key);
    if (found != glyphs.constEnd()) return *found;
    const GiftGlyph made{symbol, color, giftSymbolFont(size)};
    glyphs.insert(key, made);
    return made;
}

int GiftBackdrop::glyphCount() {
    return int(backdropGlyphs().glyphs.size());
}

void GiftBackdrop::paint(QPainter& p, double size) const {
    const double w = size;
    const double b = kGiftTau * t;
    const QPointF mid(w / 2.0, w / 2.0);
    const QRectF box(0, 0, w, w);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // What does not move is drawn once per size and colours, then copied.
    const auto still = [&](const std::function<void(QPainter&)>& draw) {
        giftDrawStill(p,
                      kind + QLatin1Char('|') + QString::number(c1.rgba(), 16) + QLatin1Char('|') +
                          QString::number(c2.rgba(), 16) + (dark ? QLatin1String("|d") : QLatin1String("|l")),
                      box.size(), draw);
    };
    if (kind == QLatin1String("soft")) {
        const QGradientStops stops = dark ? even({giftAt(Qt::white, 0.12), giftAt(Qt::white, 0.05)})
                                          : even({giftAt(Qt::black, 0.04), giftAt(Qt::black, 0.08)});
        still([&](QPainter& layer) { fillRadial(layer, w, {0, -0.35}, 0.9, stops); });
        glowCircle(p, mid, 0.45 * w, giftAt(c1, 0.22 + 0.06 * std::sin(2 * b)), giftAt(c1, 0));
    } else if (kind == QLatin1String("glow")) {
        fillRadial(p, w, {0, 0.05 * std::sin(b) - 0.1}, 0.85, even({giftLighten(c1, 0.18), c1, c2}));
    } else if (kind == QLatin1String("gradient")) {
        const QPointF axis(std::cos(b) * w / 2.0, std::sin(b) * w / 2.0);
        QLinearGradient g(mid + axis, mid - axis);
        g.setStops(even({giftLighten(c1, 0.08), c2}));
        p.fillRect(box, g);
    } else if (kind == QLatin1String("aurora")) {
        p.fillRect(box, giftDarken(c2, 0.12));
        const struct {
            QColor color;
            double phase, factor;
        } blobs[] = {{c1, 0, 0.42},
                     {giftLighten(c1, 0.2), 0.33, 0.36},
                     {giftMix(c1, backdropArgb(0xFF7DF9FF), 0.45), 0.66, 0.34}};
        for (const auto& blob : blobs) {
            const double d = kGiftTau * blob.phase + b;
            const QPointF centre(w * (0.5 + 0.28 * std::cos(d)), w * (0.5 + 0.22 * std::sin(2 * d)));
            glowCircle(p, centre, 1.5 * blob.factor * w, giftAt(blob.color, 0.85), giftAt(blob.color, 0));
        }
    } else if (kind == QLatin1String("rays")) {
        still([&](QPainter& layer) { fillRadial(layer, w, {0, 0}, 0.5, even({giftLighten(c1, 0.15), c2})); });
        // The rays reach the corners; drawn once, then turned.
        const double reach = 0.71 * w;
        // Twelve rays: a turn of 30° shows the same picture, so the loop joins exactly.
        const double turn = giftTurnWithin(b / 3.0 * 180.0 / M_PI, 30.0);
        giftDrawLayer(p, QStringLiteral("rays"), reach, mid, turn, 1, [reach](QPainter& layer) {
            layer.setPen(Qt::NoPen);
            layer.setBrush(giftAt(Qt::white, 0.13));
            for (int i = 0; i < 12; ++i) {
                const double a = i * kGiftTau / 12.0;
                const QPointF ray[3] = {QPointF(0, 0), QPointF(reach * std::cos(a), reach * std::sin(a)),
                                        QPointF(reach * std::cos(a + 0.2), reach * std::sin(a + 0.2))};
                layer.drawPolygon(ray, 3);
            }
        });
        glowCircle(p, mid, 0.35 * w, giftAt(Qt::white, 0.35), giftAt(Qt::white, 0));
    } else if (kind == QLatin1String("starry")) {
        still([&](QPainter& layer) {
            QLinearGradient g(QPointF(0, 0), QPointF(0, w));
            g.setStops(even({backdropArgb(0xFF060816), giftMix(c2, backdropArgb(0xFF0B1030), 0.5)}));
            layer.fillRect(box, g);
            glowCircle(layer, mid, 0.42 * w, giftAt(c1, 0.45), giftAt(c1, 0));
        });
        for (int i = 0; i < 26; ++i) {
            const double s = std::pow(std::sin(M_PI * giftFrac((i % 3 + 1) * t + giftRnd(seed, i, 3))), 2);
            p.setBrush(giftAt(Qt::white, 0.25 + 0.75 * s));
            const double r = w * (0.006 + 0.008 * giftRnd(seed, i, 4));
            p.drawEllipse(QPointF(w * giftRnd(seed, i, 1), w * giftRnd(seed, i, 2)), r, r);
        }
    } else if (kind == QLatin1String("gold")) {
        still([&](QPainter& layer) {
            QLinearGradient g(QPointF(0, 0), QPointF(w, w));
            g.setStops({{0, backdropArgb(0xFFFFF4C2)},
                        {0.35, backdropArgb(0xFFF5C451)},
                        {0.7, backdropArgb(0xFFB7791F)},
                        {1, backdropArgb(0xFFFFE08A)}});
            layer.fillRect(box, g);
        });
        giftSweep(p, w, t, 0.45);
    } else if (kind == QLatin1String("neon")) {
        still([&](QPainter& layer) {
            layer.fillRect(box, backdropArgb(0xFF07060F));
            fillRadial(layer, w, {0, 0}, 0.5, even({giftAt(c1, 0.35), giftAt(c1, 0)}));
        });
        const QColor ring = giftAt(giftLighten(c1, 0.15), 0.6 + 0.4 * std::abs(std::sin(2 * b)));
        giftDrawBlurredRing(p, mid, 0.38 * w, 0.025 * w, 0.03 * w, ring, true);
    } else if (kind == QLatin1String("holo")) {
        // Our conical fill runs the other way round: its stops are mirrored and it starts at −b. Drawn
        // once, reaching the corners, then turned.
        const double reach = 0.71 * w;
        // The white veil over it does not move either, so it is drawn into the layer.
        giftDrawLayer(p, QStringLiteral("holo"), reach, mid, giftTurnWithin(360.0 * t, 360.0), 1,
                      [reach](QPainter& layer) {
                          QConicalGradient g(QPointF(0, 0), 0);
                          const QRgb ring[] = {0xFFFFB3E6, 0xFFB3D9FF, 0xFFB3FFE0, 0xFFFFF5B3, 0xFFFFB3E6};
                          for (int i = 0; i < 5; ++i)
                              g.setColorAt(1.0 - i / 4.0, backdropArgb(ring[i]));
                          layer.setPen(Qt::NoPen);
                          layer.setBrush(g);
                          layer.drawEllipse(QPointF(0, 0), reach, reach);
                          layer.setCompositionMode(QPainter::CompositionMode_SourceAtop);
                          layer.setBrush(giftAt(Qt::white, 0.25));
                          layer.drawEllipse(QPointF(0, 0), reach, reach);
                      });
        giftSweep(p, w, t, 0.35);
    } else if (kind == QLatin1String("pattern")) {
        still([&](QPainter& layer) { fillRadial(layer, w, {0, 0}, 0.5, even({giftLighten(c1, 0.1), c2})); });
        const GiftGlyph mark =
            glyph(symbol.isEmpty() ? QStringLiteral("✦") : symbol, giftAt(Qt::white, 0.18), 0.11 * w);
        const double step = w / 4.0;
        const double drift = std::fmod(t * step, step);
        // The rows are staggered by half a step, so the lattice moves by one of its own periods (a step
        // down, half a step across) per turn and the loop joins without a jump.
        for (int i = -1; i <= 4; ++i) {
            const double shift = (i % 2 != 0) ? step / 2.0 : 0.0;
            for (int j = -1; j <= 4; ++j)
                mark.drawCentred(p, QPointF(j * step + drift / 2.0 + shift, i * step + drift));
        }
    } else if (kind == QLatin1String("velvet")) {
        still([&](QPainter& layer) {
            fillRadial(
                layer, w, {0, -0.2}, 0.95,
                {{0, giftDarken(c1, 0.05)}, {0.6, giftDarken(c2, 0.18)}, {1, backdropArgb(0xFF050308)}});
        });
    } else if (kind == QLatin1String("sunset")) {
        still([&](QPainter& layer) {
            QLinearGradient g(QPointF(0, 0), QPointF(0, w));
            g.setStops(even({giftLighten(c1, 0.2), c1, c2}));
            layer.fillRect(box, g);
        });
        glowCircle(p, QPointF(0.5 * w, w * (0.62 + 0.03 * std::sin(b))), 0.4 * w,
                   giftAt(backdropArgb(0xFFFFF1B8), 0.9), giftAt(backdropArgb(0xFFFFC46B), 0));
    } else {
        p.fillRect(box, c1);
    }
    p.restore();
}
