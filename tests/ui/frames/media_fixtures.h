// Small media files made on the spot for the cover and helper tests.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <gst/gst.h>

namespace framestest {

// A short VP8/WebM clip of GStreamer's test pattern: `frames` frames at 30 per second.
inline bool makeTestVideo(const QString& path, int frames = 30) {
    gst_init(nullptr, nullptr);
    const QString description =
        QStringLiteral("videotestsrc num-buffers=%1 ! video/x-raw,width=160,height=120,framerate=30/1 ! "
                       "vp8enc deadline=1 ! webmmux ! filesink location=\"%2\"")
            .arg(frames)
            .arg(path);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline) {
        if (error) g_error_free(error);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

// A picture whose centred square is split in four coloured quarters and whose sides outside that
// square are red.
inline QImage quarteredPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    const int side = std::min(width, height);
    const int left = (width - side) / 2, top = (height - side) / 2;
    const QColor quarters[4] = {Qt::blue, Qt::green, Qt::yellow, Qt::cyan};
    QPainter painter(&image);
    for (int q = 0; q < 4; ++q)
        painter.fillRect(QRect(left + (q % 2) * side / 2, top + (q / 2) * side / 2, side / 2, side / 2),
                         quarters[q]);
    painter.end();
    return image;
}

} // namespace framestest
