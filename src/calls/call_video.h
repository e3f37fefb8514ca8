// What the call views draw from: a video renderer's latest frame and a live sound level. The media stack
// feeds both; tests feed them by hand.
#pragma once

#include <QImage>
#include <QObject>
#include <QRectF>

class QPainter;

// One video stream's newest decoded frame.
class VideoRenderer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QImage& frame() const { return m_frame; }
    void setFrame(const QImage& frame);

Q_SIGNALS:
    void frameChanged();

private:
    QImage m_frame;
};

// A level from 0 to 1 that tells whoever listens when it changes.
class LevelSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    double value() const { return m_value; }
    void setValue(double value);

Q_SIGNALS:
    void changed(double value);

private:
    double m_value = 0;
};

enum class VideoFit { cover, contain };

// Where a frame of this size lands in the area: cropped to fill it (cover) or whole (contain).
QRectF videoTargetRect(const QSizeF& frame, const QRectF& area, VideoFit fit);

// Draws the frame into the area, clipped to it, mirrored left to right when asked, at low filter quality.
void paintVideoFrame(QPainter& painter, const QImage& frame, const QRectF& area, VideoFit fit, bool mirror);
