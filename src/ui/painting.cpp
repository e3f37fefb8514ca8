#include "ui/painting.h"

#include <QCache>
#include <QImage>
#include <QLinearGradient>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

void paintInBands(QPainter& painter, const QRectF& area, const std::function<void()>& paint) {
    const double band = kPaintBandRows / painter.device()->devicePixelRatio();
    for (double top = area.top(); top < area.bottom(); top += band) {
        painter.save();
        painter.setClipRect(QRectF(area.left(), top, area.width(), std::min(band, area.bottom() - top)),
                            Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

QPainterPath roundedPath(const QRectF& rect, const Corners& corners) {
    const double limit = std::min(rect.width(), rect.height()) / 2;
    auto clampR = [limit](double r) { return std::clamp(r, 0.0, std::max(0.0, limit)); };
    const double tl = clampR(corners.topLeft), tr = clampR(corners.topRight);
    const double br = clampR(corners.bottomRight), bl = clampR(corners.bottomLeft);
    QPainterPath path;
    path.moveTo(rect.left() + tl, rect.top());
    path.lineTo(rect.right() - tr, rect.top());
    if (tr > 0) path.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - br);
    if (br > 0) path.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(rect.left() + bl, rect.bottom());
    if (bl > 0) path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(rect.left(), rect.top() + tl);
    if (tl > 0) path.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

namespace {

// One pass of a box blur over the alpha channel, along rows (horizontal) or columns. Works on the raw
// bytes: QImage::scanLine on a non-const image checks for sharing at every call, which cost more than
// the blur itself.
void boxBlurAlpha(QImage& img, int radius, bool horizontal) {
    if (radius <= 0 || img.isNull()) return;
    uchar* bits = img.bits(); // detaches once
    const qsizetype stride = img.bytesPerLine();
    const int lines = horizontal ? img.height() : img.width();
    const int length = horizontal ? img.width() : img.height();
    const qsizetype along = horizontal ? 1 : stride;  // from one pixel of a line to the next
    const qsizetype across = horizontal ? stride : 1; // from one line to the next
    std::vector<int> line(length);
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        uchar* start = bits + l * across;
        for (int i = 0; i < length; ++i)
            line[i] = start[i * along];
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i)
            sum += line[i];
        for (int i = 0; i < length; ++i) {
            start[i * along] = uchar(sum / window);
            const int out = i - radius, in = i + radius + 1;
            sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
}

// Pre-blurred pictures (shadows, glows) keyed by everything that shapes them, so a control repainting
// the same look draws a kept image instead of blurring again. Bounded by bytes; the least used go first.
// Frames drawn aside read it from worker threads, hence the lock.
struct BlurCache {
    QMutex lock;
    QCache<QByteArray, QImage> images{48 * 1024 * 1024};
    int made = 0;
};

BlurCache& blurCache() {
    static BlurCache cache;
    return cache;
}

// Quarter pixels keep keys stable while fractional layouts still get their own picture.
qint64 quantize(double v) {
    return qint64(std::lround(v * 4));
}

} // namespace

void blurAlphaMask(QImage& mask, double sigmaPixels) {
    if (mask.format() != QImage::Format_Alpha8 || sigmaPixels <= 0) return;
    // Three box passes come close to a Gaussian of the same sigma.
    const int box = std::max(1, int(std::lround(sigmaPixels * 0.93)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(mask, box, true);
        boxBlurAlpha(mask, box, false);
    }
}

QImage tintAlphaMask(const QImage& mask, const QColor& color) {
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
    return tinted;
}

QImage cachedBlurPicture(const QByteArray& key, const std::function<QImage()>& make) {
    BlurCache& cache = blurCache();
    {
        QMutexLocker locked(&cache.lock);
        if (const QImage* kept = cache.images.object(key)) return *kept;
    }
    // Made outside the lock: making one may look up others.
    QImage made = make();
    if (made.isNull()) return made;
    QMutexLocker locked(&cache.lock);
    ++cache.made;
    const qsizetype cost = made.sizeInBytes();
    if (cost <= cache.images.maxCost()) cache.images.insert(key, new QImage(made), cost);
    return made;
}

qreal paintTargetRatio(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : painter.device();
    return device ? std::max<qreal>(1.0, device->devicePixelRatioF()) : 1.0;
}

int blurReach(double sigma, double stroke) {
    return int(std::ceil(std::max(0.0, sigma) * 3 + stroke / 2));
}

QImage blurredShape(const QSizeF& size, const Corners& corners, double stroke, double sigma,
                    const QColor& color, qreal devicePixelRatio) {
    if (size.isEmpty()) return {};
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatio);
    QByteArray key("shape:");
    for (qint64 v : {quantize(size.width()), quantize(size.height()), quantize(corners.topLeft),
                     quantize(corners.topRight), quantize(corners.bottomRight), quantize(corners.bottomLeft),
                     quantize(stroke), quantize(dpr), qint64(color.rgba())})
        key.append(QByteArray::number(v)).append(',');
    key.append(QByteArray::number(sigma, 'g', 12));
    return cachedBlurPicture(key, [&]() -> QImage {
        const int reach = blurReach(sigma, stroke);
        const QSize pixels(int(std::ceil((size.width() + 2 * reach) * dpr)),
                           int(std::ceil((size.height() + 2 * reach) * dpr)));
        QImage mask(pixels, QImage::Format_Alpha8);
        if (mask.isNull()) return {};
        mask.fill(0);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            const QPainterPath path = roundedPath(QRectF(QPointF(reach, reach), size), corners);
            if (stroke > 0) {
                p.setPen(QPen(Qt::black, stroke));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            } else {
                p.fillPath(path, Qt::black);
            }
        }
        blurAlphaMask(mask, sigma * dpr);
        QImage tinted = tintAlphaMask(mask, color);
        tinted.setDevicePixelRatio(dpr);
        return tinted;
    });
}

void paintShadow(QPainter& painter, const QRectF& rect, const Corners& corners, const BoxShadow& shadow) {
    if (shadow.color.alpha() == 0) return;
    const QRectF shape =
        rect.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread).translated(shadow.offset);
    if (shape.width() <= 0 || shape.height() <= 0) return;
    Corners grown = corners;
    for (double* r : {&grown.topLeft, &grown.topRight, &grown.bottomRight, &grown.bottomLeft})
        *r = *r > 0 ? std::max(0.0, *r + shadow.spread) : 0;
    if (shadow.blur <= 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(roundedPath(shape, grown), shadow.color);
        painter.restore();
        return;
    }
    const double sigma = blurSigma(shadow.blur);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int margin = blurReach(sigma);
    // The rows of a tall shadow between its rounded ends are all alike: the ends are blurred once at a
    // short height and one middle row is stretched between them, so a message of a screen's height and
    // one of a hundred cost the same.
    const double corner = std::max({grown.topLeft, grown.topRight, grown.bottomRight, grown.bottomLeft});
    const double end = std::ceil(margin + corner) + 1;
    if (shape.height() <= 4 * end) {
        const QImage image = blurredShape(shape.size(), grown, 0, sigma, shadow.color, dpr);
        if (!image.isNull()) painter.drawImage(shape.topLeft() - QPointF(margin, margin), image);
        return;
    }
    const QImage image = blurredShape(QSizeF(shape.width(), 2 * end), grown, 0, sigma, shadow.color, dpr);
    if (image.isNull()) return;
    const double left = shape.left() - margin;
    const double width = shape.width() + 2 * margin;
    const double half = margin + end; // of the short picture, in logical pixels
    const auto source = [&image, dpr](double top, double height) {
        return QRectF(0, top * dpr, image.width(), height * dpr);
    };
    painter.drawImage(QRectF(left, shape.top() - margin, width, half), image, source(0, half));
    painter.drawImage(QRectF(left, shape.top() + end, width, shape.height() - 2 * end), image,
                      source(half - 0.5, 1));
    painter.drawImage(QRectF(left, shape.bottom() - end, width, half), image, source(half, half));
}

int blurPicturesMade() {
    QMutexLocker locked(&blurCache().lock);
    return blurCache().made;
}

void clearBlurPictures() {
    QMutexLocker locked(&blurCache().lock);
    blurCache().images.clear();
}

namespace {

// The fill and border of a box straight onto the painter.
void paintBoxBody(QPainter& painter, const QRectF& rect, const BoxDecoration& d) {
    const QPainterPath path = roundedPath(rect, d.corners);
    if (d.fill.size() == 1) {
        painter.fillPath(path, d.fill.first());
    } else if (d.fill.size() > 1) {
        QLinearGradient g(rect.topLeft(), rect.bottomRight());
        for (int i = 0; i < d.fill.size(); ++i)
            g.setColorAt(double(i) / (d.fill.size() - 1), d.fill[i]);
        painter.fillPath(path, g);
    }
    if (d.borderColor && d.borderWidth > 0) {
        const double half = d.borderWidth / 2;
        Corners inner = d.corners;
        for (double* r : {&inner.topLeft, &inner.topRight, &inner.bottomRight, &inner.bottomLeft})
            *r = std::max(0.0, *r - half);
        painter.setPen(QPen(*d.borderColor, d.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(rect.adjusted(half, half, -half, -half), inner));
    }
}

constexpr double kCachedBoxSide = 480;

// Anti-aliased fills of rounded shapes are costly on every repaint of a scrolling view (the raster
// engine even hands large ones to worker threads), so small boxes are drawn once into a picture aligned
// to the device pixel grid and copied from then on. The picture keeps the box's sub-pixel offset.
bool paintCachedBoxBody(QPainter& painter, const QRectF& rect, const BoxDecoration& d) {
    if (painter.worldTransform().type() > QTransform::TxTranslate) return false;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    if (rect.width() > kCachedBoxSide || rect.height() > kCachedBoxSide || rect.isEmpty()) return false;
    const qreal dpr = painter.device() ? std::max<qreal>(1.0, painter.device()->devicePixelRatioF()) : 1.0;
    const QPointF device = painter.worldTransform().map(rect.topLeft()) * dpr;
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    const QPointF fraction = device - whole;
    const QPointF kept(std::lround(fraction.x() * 4) / 4.0, std::lround(fraction.y() * 4) / 4.0);

    QByteArray key("box:");
    for (qint64 v :
         {quantize(rect.width()), quantize(rect.height()), quantize(d.corners.topLeft),
          quantize(d.corners.topRight), quantize(d.corners.bottomRight), quantize(d.corners.bottomLeft),
          quantize(d.borderWidth), quantize(dpr), quantize(kept.x()), quantize(kept.y()),
          qint64(d.borderColor ? d.borderColor->rgba64() : 0)})
        key.append(QByteArray::number(v)).append(',');
    for (const QColor& c : d.fill)
        key.append(QByteArray::number(c.rgba64())).append(',');

    const QImage picture = cachedBlurPicture(key, [&]() -> QImage {
        const QSize pixels(int(std::ceil(rect.width() * dpr + kept.x())) + 1,
                           int(std::ceil(rect.height() * dpr + kept.y())) + 1);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return {};
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(kept);
        p.scale(dpr, dpr);
        paintBoxBody(p, QRectF(QPointF(0, 0), rect.size()), d);
        p.end();
        image.setDevicePixelRatio(dpr);
        return image;
    });
    if (picture.isNull()) return false;
    // The picture's origin lands on a whole device pixel, so it is copied without resampling.
    painter.drawImage(rect.topLeft() - fraction / dpr, picture);
    return true;
}

} // namespace

void paintBox(QPainter& painter, const QRectF& rect, const BoxDecoration& d) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const BoxShadow& s : d.shadows)
        paintShadow(painter, rect, d.corners, s);
    if (!paintCachedBoxBody(painter, rect, d)) paintBoxBody(painter, rect, d);
    painter.restore();
}
