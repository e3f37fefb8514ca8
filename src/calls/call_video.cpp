/*
 * Stores the latest frame and level, signals their listeners, and works out where a frame lands
 * before painting it there.
 */
#include "calls/call_video.h"

#include <QPainter>
#include <algorithm>

void VideoRenderer::setFrame(const QImage& frame) {
    m_frame = frame;
    Q_EMIT frameChanged();
}

void LevelSource::setValue(double value) {
    // An unchanged level is dropped, whereas setFrame signals on each call.
    if (value == m_value) return;
    m_value = value;
    Q_EMIT changed(value);
}

// A 1280x720 frame in a 400x400 area gives scales 0.31 and 0.56: contain yields 400x225, cover
// about 711x400. An empty size returns the area, avoiding division by zero.
QRectF videoTargetRect(const QSizeF& frame, const QRectF& area, VideoFit fit) {
    if (frame.isEmpty() || area.isEmpty()) return area;
    const double sx = area.width() / frame.width();
    const double sy = area.height() / frame.height();
    const double scale = fit == VideoFit::cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size = frame * scale;
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void paintVideoFrame(QPainter& painter, const QImage& frame, const QRectF& area, VideoFit fit, bool mirror) {
    if (frame.isNull() || area.isEmpty()) return;
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The target is centred on the area, so the flipped drawing lands on the same rectangle.
    const QRectF target = videoTargetRect(frame.size(), area, fit);
    if (mirror) {
        // Maps x to twice the centre minus x: around centre 50, 10 becomes 90.
        painter.translate(area.center().x() * 2, 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(target, frame);
    painter.restore();
}
