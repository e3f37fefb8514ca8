#include "media/test_media.h"

#include <gst/gst.h>

namespace {

constexpr int kSampleRate = 44100;
constexpr int kSamplesPerBuffer = 1024;
constexpr int kFramesPerSecond = 25;
constexpr GstClockTime kRunLimit = 20 * GST_SECOND;

int audioBuffers(int durationMs) {
    return qMax(1, int(qint64(durationMs) * kSampleRate / 1000 / kSamplesPerBuffer));
}

// Runs the description to its end of stream with the file sink named "out" writing to path.
bool runToFile(const QString& description, const QString& path) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    if (!pipeline) return false;
    // The path is set as a property, so no character of it is read as pipeline syntax.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    if (!sink) {
        gst_object_unref(pipeline);
        return false;
    }
    g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(sink);

    bool ok = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (ok) {
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* message =
            gst_bus_timed_pop_filtered(bus, kRunLimit, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message) gst_message_unref(message);
        gst_object_unref(bus);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

QString aacBranch(int durationMs) {
    return QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=%2 ! audio/x-raw,rate=%3,channels=1 "
                          "! audioconvert ! voaacenc ! aacparse")
        .arg(audioBuffers(durationMs))
        .arg(kSamplesPerBuffer)
        .arg(kSampleRate);
}

} // namespace

namespace testmedia {

bool makeAudio(const QString& path, int durationMs) {
    return runToFile(aacBranch(durationMs) + QStringLiteral(" ! mp4mux ! filesink name=out"), path);
}

bool makeVideo(const QString& path, int durationMs, QSize size) {
    const int frames = qMax(1, durationMs * kFramesPerSecond / 1000);
    const QString video =
        QStringLiteral("videotestsrc num-buffers=%1 pattern=smpte ! video/x-raw,width=%2,height=%3,"
                       "framerate=%4/1 ! videoconvert ! openh264enc ! h264parse ! mux.")
            .arg(frames)
            .arg(qMax(16, size.width()))
            .arg(qMax(16, size.height()))
            .arg(kFramesPerSecond);
    return runToFile(QStringLiteral("mp4mux name=mux ! filesink name=out ") + video + QLatin1Char(' ') +
                         aacBranch(durationMs) + QStringLiteral(" ! mux."),
                     path);
}

} // namespace testmedia
