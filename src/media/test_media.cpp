/*
 * Writes synthetic MP4 files by assembling GStreamer pipeline descriptions as text and running
 * each to its end before returning. Both makers look for installed encoders first, then remove the
 * old file, and share toneBranch for the sound. Failures come back as false, and a pipeline's
 * error text is also logged.
 */
#include "media/test_media.h"
#include "media/gst_pipeline.h"

#include "core/logging.h"

#include <QFile>
#include <QStringList>

#include <gst/gst.h>

namespace testmedia {

namespace {

// The order of the names is the order of preference. A found factory arrives with a reference,
// which is dropped at once because only the name is needed.
const char* firstAvailable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (GstElementFactory* factory = gst_element_factory_find(name)) {
            gst_object_unref(factory);
            return name;
        }
    }
    return nullptr;
}

// Runs a pipeline description to its end; true when it reached EOS without an error.
bool runToEnd(const QString& description) {
    QString error;
    try {
        MediaPipeline pipeline(description);
        if (pipeline.runToEnd(60'000, &error)) return true;
    } catch (const PipelineError& e) {
        error = e.message;
    }
    if (!error.isEmpty()) qCWarning(lcMedia, "test media: %s", qUtf8Printable(error));
    return false;
}

QString quoted(const QString& path) {
    QString escaped = path;
    // Backslashes go first; the other order would double the ones just added before quotes.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// 10 ms buffers, so the length comes out to the buffer.
QString toneBranch(int durationMs, const char* encoder) {
    // 441 samples at 44100 Hz last 10 ms, so 250 ms asks for 25 buffers.
    return QStringLiteral("audiotestsrc num-buffers=%1 samplesperbuffer=441 freq=440 volume=0.4 ! "
                          "audio/x-raw,rate=44100,channels=1 ! audioconvert ! queue ! %2 ! aacparse")
        .arg(std::max(1, durationMs / 10))
        .arg(QLatin1String(encoder));
}

} // namespace

bool makeAudio(const QString& path, int durationMs) {
    // The encoder lookup needs GStreamer initialised; repeated calls do nothing.
    gst_init(nullptr, nullptr);
    const char* encoder = firstAvailable({"avenc_aac", "voaacenc"});
    if (!encoder) return false;
    QFile::remove(path);
    return runToEnd(toneBranch(durationMs, encoder) + QStringLiteral(" ! mp4mux ! filesink location=") +
                    quoted(path));
}

bool makeVideo(const QString& path, int durationMs, QSize size) {
    gst_init(nullptr, nullptr);
    const char* audio = firstAvailable({"avenc_aac", "voaacenc"});
    const char* video = firstAvailable({"x264enc", "openh264enc", "avenc_mpeg4"});
    // Checked before the remove, so a refused call leaves an existing file in place.
    if (!audio || !video || size.isEmpty()) return false;
    QFile::remove(path);
    // Rounded down, but at least one frame: 1000 ms gives 25 frames, 90 ms gives 2.
    const int frames = std::max(1, durationMs * 25 / 1000);
    const QString description =
        QStringLiteral("mp4mux name=mux ! filesink location=%1 "
                       "videotestsrc num-buffers=%2 ! video/x-raw,width=%3,height=%4,framerate=25/1 ! "
                       "videoconvert ! queue ! %5 ! mux. %6 ! mux.")
            .arg(quoted(path))
            .arg(frames)
            .arg(size.width())
            .arg(size.height())
            // H.264 encoders give a byte stream; the muxer wants it packaged by the parser.
            .arg(QLatin1String(video) +
                 (QByteArray(video).contains("264") ? QStringLiteral(" ! h264parse") : QString()))
            .arg(toneBranch(durationMs, audio));
    return runToEnd(description);
}

} // namespace testmedia
