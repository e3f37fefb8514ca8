/*
 * Paints a rounded shape into an alpha mask, softens it and uses it to cut out a plain fill of
 * colour, keeping the result for later requests. blurredShape asks the cache first; on a miss
 * blurAlpha runs boxPass over rows, then columns, three times. blurReach sets the margin, so
 * drawing and placing a picture must both use it.
 */
#include "blur.h"

#include <QCache>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Averages each row or column with a running sum. Samples outside count as zero but the divisor
// stays the full window, so edges fade: radius 1 turns 90, 90, 90 into 60, 90, 60. The line is
// copied first because px(i) overwrites values the window still has to subtract.
void boxPass(QImage& img, int radius, bool horizontal) {
    const int w = img.width(), h = img.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    std::vector<int> line(length);
    for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> uchar& { return horizontal ? img.scanLine(l)[i] : img.scanLine(i)[l]; };
        for (int i = 0; i < length; ++i)
            line[i] = px(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            px(i) = uchar(sum / window);
            const int out = i - radius, in = i + radius + 1;
            sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
}

// Blurred pictures by shape, colour and scale; about 48 MB of them at most.
QCache<QString, QImage>& shapeCache() {
    static QCache<QString, QImage> cache(48 * 1024 * 1024);
    return cache;
}

} // namespace

void blurAlpha(QImage& alpha8, double sigma) {
    if (sigma <= 0 || alpha8.isNull()) return;
    // Three box passes of this width come close to a Gaussian of the same sigma.
    const int box = std::max(1, int(std::lround(sigma * 0.93)));
    // Sigma 4 gives a radius of lround(3.72) = 4, a window of 9 pixels.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(alpha8, box, true);
        boxPass(alpha8, box, false);
    }
}

int blurReach(double sigma, double stroke) {
    return int(std::ceil(std::max(0.0, sigma) * 3 + stroke / 2));
}

QImage blurredShape(const QSizeF& size, const Corners& corners, double stroke, double sigma,
                    const QColor& color, qreal devicePixelRatio) {
    const qreal dpr = std::max<qreal>(1.0, devicePixelRatio);
    const QString key = QStringLiteral("%1x%2|%3,%4,%5,%6|%7|%8|%9|%10")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(corners.topLeft)
                            .arg(corners.topRight)
                            .arg(corners.bottomRight)
                            .arg(corners.bottomLeft)
                            .arg(stroke)
                            .arg(sigma)
                            .arg(color.rgba(), 0, 16)
                            .arg(dpr);
    // The copy shares pixels by reference count, so it outlives the entry's eviction.
    if (const QImage* cached = shapeCache().object(key)) return *cached;

    const int reach = blurReach(sigma, stroke);
    const QSize pixels(int(std::ceil((size.width() + 2 * reach) * dpr)),
                       int(std::ceil((size.height() + 2 * reach) * dpr)));
    if (pixels.isEmpty() || size.isEmpty()) return {};
    QImage mask(pixels, QImage::Format_Alpha8);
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
    // The mask is in device pixels: sigma 4 at ratio 2 blurs with 8.
    blurAlpha(mask, sigma * dpr);
    QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    // Set only after painting, else the painter would scale the mask up.
    tinted.setDevicePixelRatio(dpr);
    // The cache owns the new picture and deletes it at once if it exceeds the limit, so the local
    // one is returned.
    shapeCache().insert(key, new QImage(tinted), int(std::min<qint64>(tinted.sizeInBytes(), INT_MAX)));
    return tinted;
}
