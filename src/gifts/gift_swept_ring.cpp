#include "gifts/gift_swept_ring.h"
#include "gifts/gift_backdrop.h"
#include "ui/painting.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// The size of the raster engine's colour table for fills, which this looks colours up in the same way.
constexpr int kTable = 1024;

// The ring's pixels at one size and pixel ratio, each with its angle about the centre as the conical fill
// measures it (in turns) and how much of it the ring covers.
struct RingPixels {
    struct Dot {
        int x, y;
        float turn;
        quint8 cover;
    };
    std::vector<Dot> dots;
};

std::shared_ptr<const RingPixels> measureRing(const QRectF& box, const QPainterPath& ring, double ratio) {
    auto made = std::make_shared<RingPixels>();
    QImage coverage(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio)),
                    QImage::Format_Alpha8);
    if (coverage.isNull()) return made;
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.translate(-box.topLeft());
        p.fillPath(ring, Qt::black);
    }
    const QPointF centre = (box.center() - box.topLeft()) * ratio;
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* row = coverage.constScanLine(y);
        for (int x = 0; x < coverage.width(); ++x) {
            if (row[x] == 0) continue;
            const double turn =
                std::atan2(-(y + 0.5 - centre.y()), x + 0.5 - centre.x()) / (2 * std::numbers::pi);
            made->dots.push_back({x, y, float(turn), row[x]});
        }
    }
    return made;
}

// Kept per key, size and ratio for every thread; a handful of card sizes are in use at once.
std::shared_ptr<const RingPixels> ringPixels(const QString& key, const QRectF& box, const QPainterPath& ring,
                                             double ratio) {
    static QMutex lock;
    static QHash<QString, std::shared_ptr<const RingPixels>> kept;
    const QString fullKey = key + QStringLiteral("|%1x%2@%3").arg(box.width()).arg(box.height()).arg(ratio);
    {
        QMutexLocker locked(&lock);
        if (const auto found = kept.constFind(fullKey); found != kept.constEnd()) return *found;
    }
    std::shared_ptr<const RingPixels> made = measureRing(box, ring, ratio);
    QMutexLocker locked(&lock);
    if (kept.size() >= 16) kept.clear();
    kept.insert(fullKey, made);
    return made;
}

// The fill's colours along a turn, premultiplied, as the raster engine spreads the stops over its table.
std::array<QRgb, kTable> colourTable(const QGradientStops& stops) {
    std::array<QRgb, kTable> table{};
    for (int i = 0; i < kTable; ++i) {
        const double at = double(i) / (kTable - 1);
        auto next =
            std::find_if(stops.begin(), stops.end(), [at](const QGradientStop& s) { return s.first >= at; });
        QColor colour;
        if (next == stops.begin()) {
            colour = next->second;
        } else if (next == stops.end()) {
            colour = stops.last().second;
        } else {
            const QGradientStop& before = *(next - 1);
            const double span = next->first - before.first;
            const double f = span > 0 ? (at - before.first) / span : 1;
            const QColor& a = before.second;
            const QColor& b = next->second;
            colour = QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * f,
                                      a.greenF() + (b.greenF() - a.greenF()) * f,
                                      a.blueF() + (b.blueF() - a.blueF()) * f, 1);
        }
        table[size_t(i)] = colour.rgba();
    }
    return table;
}

bool opaqueStops(const QGradientStops& stops) {
    return !stops.isEmpty() && std::all_of(stops.begin(), stops.end(),
                                           [](const QGradientStop& s) { return s.second.alpha() == 255; });
}

// The image the painter draws into, when its pixels may be written beside it: the box on the pixel grid,
// the painter unclipped and opaque, and the image not shared.
QImage* writableTarget(QPainter& painter, const QRectF& box, double ratio, QPoint* origin) {
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied || !image->isDetached()) return nullptr;
    if (!giftOnPixelGrid(painter, ratio, box.topLeft()) || painter.hasClipping() || painter.opacity() != 1.0)
        return nullptr;
    *origin = (painter.worldTransform().map(box.topLeft()) * ratio).toPoint();
    return image;
}

} // namespace

void giftFillSweptRing(QPainter& painter, const QString& key, const QRectF& box, const QPainterPath& ring,
                       const QConicalGradient& sweep) {
    const double ratio = paintTargetRatio(painter);
    QPoint origin;
    QImage* target = opaqueStops(sweep.stops()) && sweep.center() == box.center()
                         ? writableTarget(painter, box, ratio, &origin)
                         : nullptr;
    if (!target) {
        painter.fillPath(ring, sweep);
        return;
    }
    const std::shared_ptr<const RingPixels> pixels = ringPixels(key, box, ring, ratio);
    // The stops seldom change between frames: the table is made again only when they do.
    thread_local QGradientStops tableStops;
    thread_local std::array<QRgb, kTable> table{};
    if (tableStops != sweep.stops()) {
        tableStops = sweep.stops();
        table = colourTable(tableStops);
    }
    // As the raster engine: the position along the fill is the pixel's turn counter-clockwise from the
    // fill's start, repeated.
    const double start = sweep.angle() / 360.0;
    const int width = target->width();
    const int height = target->height();
    uchar* bits = target->bits();
    const qsizetype stride = target->bytesPerLine();
    for (const RingPixels::Dot& dot : pixels->dots) {
        const int x = origin.x() + dot.x;
        const int y = origin.y() + dot.y;
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        const double along = double(dot.turn) - start;
        const int at = std::clamp(int((along - std::floor(along)) * (kTable - 1) + 0.5), 0, kTable - 1);
        const QRgb colour = table[size_t(at)];
        QRgb& pixel = reinterpret_cast<QRgb*>(bits + y * stride)[x];
        if (dot.cover == 255) {
            pixel = colour;
            continue;
        }
        const uint cover = dot.cover;
        const uint keep = 255 - cover;
        const auto mix = [&](int shift) {
            return ((((colour >> shift) & 0xFF) * cover + ((pixel >> shift) & 0xFF) * keep + 127) / 255)
                   << shift;
        };
        pixel = mix(24) | mix(16) | mix(8) | mix(0);
    }
}
