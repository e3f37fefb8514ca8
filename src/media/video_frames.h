// The pictures of a QMediaPlayer as QImage: a QVideoSink of its own, the latest frame converted when a
// view asks for it (converting every frame would cost the UI thread for frames nobody draws).
#pragma once

#include <QImage>
#include <QObject>
#include <QVideoFrame>

class QMediaPlayer;
class QVideoSink;

class VideoFrames : public QObject {
    Q_OBJECT
public:
    // Attaches a sink to the player; both end with the player.
    explicit VideoFrames(QMediaPlayer* player);

    bool hasFrame() const { return m_latest.isValid(); }
    // The latest frame as a picture (converted once per frame).
    QImage image();

Q_SIGNALS:
    // A new frame arrived.
    void frameChanged();

private:
    QVideoSink* m_sink;
    QVideoFrame m_latest;
    QImage m_image;
    bool m_converted = false;
};
