/*
 * Keeps the newest valid frame of the player and turns it into a QImage only when image() is first
 * called for it.
 */
#include "media/video_frames.h"

#include <QMediaPlayer>
#include <QVideoSink>

VideoFrames::VideoFrames(QMediaPlayer* player)
    : QObject(player)
    , m_sink(new QVideoSink(this)) {
    player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (!frame.isValid()) return;
        m_latest = frame;
        m_converted = false;
        Q_EMIT frameChanged();
    });
}

// Null until the first valid frame arrives.
QImage VideoFrames::image() {
    if (!m_converted && m_latest.isValid()) {
        m_image = m_latest.toImage();
        m_converted = true;
    }
    return m_image;
}
