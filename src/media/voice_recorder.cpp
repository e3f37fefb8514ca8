#include "media/voice_recorder.h"
#include "media/gst_pipeline.h"

#include "media/devices.h"
#include "core/io/local_files_io.h"
#include "core/platform.h"

#include <QCoroSignal>
#include <QPointer>

#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr int kStartLimitMs = 3000;
const char* const kTestTone = "audiotestsrc is-live=true wave=sine freq=440 volume=0.3";

bool elementExists(const QString& name) {
    return gstElementExists(name.toUtf8().constData());
}

// Every pipeline gets its own tag, so a late message of an earlier recording is told apart.
struct BusTag {
    VoiceRecorder* recorder;
    int run;
};

// On a GStreamer thread: read what is needed and hand it to the UI thread, nothing else.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    const auto* tag = static_cast<const BusTag*>(data);
    VoiceRecorder* recorder = tag->recorder;
    const int run = tag->run;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
        const GstStructure* s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "level")) {
            const double peak = VoiceRecorder::peakOf(s);
            QMetaObject::invokeMethod(
                recorder, [recorder, run, peak] { recorder->deliverLevel(run, peak); }, Qt::QueuedConnection);
        }
        break;
    }
    case GST_MESSAGE_EOS:
        QMetaObject::invokeMethod(
            recorder, [recorder, run] { recorder->deliverEnd(run, true, {}); }, Qt::QueuedConnection);
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("pipeline error");
        if (error) g_error_free(error);
        QMetaObject::invokeMethod(
            recorder, [recorder, run, text] { recorder->deliverEnd(run, false, text); },
            Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

VoiceRecorder::VoiceRecorder(QObject* parent)
    : VoiceRecorder(Options{}, parent) {}

VoiceRecorder::VoiceRecorder(Options options, QObject* parent)
    : AudioRecorder(parent)
    , m_options(std::move(options)) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

VoiceRecorder::~VoiceRecorder() {
    teardown();
}

// ---------------------------------------------------------------- what the machine offers

QCoro::Task<bool> VoiceRecorder::hasPermission() {
    if (!m_options.source.isEmpty()) co_return true;
    if (!MediaDevices::ofKind(MediaDevices::enumerate(), QStringLiteral("audioinput")).isEmpty())
        co_return true;
    // Without a microphone the run script can still record a tone.
    co_return diagFlag(QStringLiteral("TEST_SOURCES"));
}

QString VoiceRecorder::aacEncoder() const {
    for (const QString& name : m_options.aacEncoders)
        if (elementExists(name)) return name;
    return {};
}

QCoro::Task<bool> VoiceRecorder::isEncoderSupported(Encoder encoder) {
    if (encoder == Encoder::Wav) co_return elementExists(QStringLiteral("wavenc"));
    co_return !aacEncoder().isEmpty() && elementExists(QStringLiteral("aacparse")) &&
        elementExists(QStringLiteral("mp4mux"));
}

QString VoiceRecorder::sourceDescription() const {
    if (!m_options.source.isEmpty()) return m_options.source;
    if (diagFlag(QStringLiteral("TEST_SOURCES")) &&
        MediaDevices::ofKind(MediaDevices::enumerate(), QStringLiteral("audioinput")).isEmpty())
        return QString::fromLatin1(kTestTone);
    return QStringLiteral("pulsesrc");
}

// The file's location is set on the sink afterwards, never spliced into the description.
QString VoiceRecorder::pipelineDescription(Encoder encoder, const QString&) const {
    QString d = sourceDescription() + QStringLiteral(" ! audioconvert ! audioresample ! ");
    if (m_options.processing) {
        // The DSP works at 48 kHz. Echo cancellation stays off: it needs a probe in the playback
        // pipeline, and playback runs through Qt Multimedia.
        d += QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                            "webrtcdsp echo-cancel=false gain-control=true noise-suppression=true ! "
                            "audioconvert ! audioresample ! ");
    }
    d += QStringLiteral(
             "audio/x-raw,rate=%1,channels=1 ! level interval=%2 post-messages=true ! audioconvert ! ")
             .arg(kSampleRate)
             .arg(qint64(kLevelIntervalMs) * 1000000);
    if (encoder == Encoder::Wav) return d + QStringLiteral("wavenc ! filesink name=sink");
    const QString aac = aacEncoder();
    if (aac.isEmpty()) return {};
    return d + QStringLiteral("%1 bitrate=%2 ! aacparse ! mp4mux faststart=true ! filesink name=sink")
                   .arg(aac)
                   .arg(kBitRate);
}

// ---------------------------------------------------------------- recording

QCoro::Task<> VoiceRecorder::start(Encoder encoder, QString path) {
    QPointer<VoiceRecorder> self(this);
    teardown();
    if (path.isEmpty()) throw RecorderError{QStringLiteral("no file path")};
    const QString description = pipelineDescription(encoder, path);
    if (description.isEmpty()) throw RecorderError{QStringLiteral("no encoder")};

    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error || !pipeline) {
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("no pipeline");
        if (error) g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        throw RecorderError{text};
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(sink);

    m_pipeline = pipeline;
    m_path = path;
    m_paused = false;
    ++m_run;
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &onBusMessage, new BusTag{this, m_run},
                             [](gpointer tag) { delete static_cast<BusTag*>(tag); });
    gst_object_unref(bus);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        teardown();
        deleteLocal(path);
        throw RecorderError{QStringLiteral("the source did not start")};
    }
    // A source that fails a little later reports it on the bus; the first level reading says it runs.
    m_awaitingStart = true;
    co_await qCoro(this, &VoiceRecorder::settled, std::chrono::milliseconds(kStartLimitMs));
    if (!self) co_return;
    m_awaitingStart = false;
    if (!m_pipeline) {
        deleteLocal(path);
        throw RecorderError{QStringLiteral("the source failed")};
    }
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop() {
    QPointer<VoiceRecorder> self(this);
    if (!m_pipeline) co_return std::nullopt;
    const QString path = m_path;
    // A paused live source would never pass the end of stream on.
    if (m_paused) gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    gst_element_send_event(m_pipeline, gst_event_new_eos());
    co_await qCoro(this, &VoiceRecorder::ended, std::chrono::milliseconds(kStopLimitMs));
    if (!self) co_return std::nullopt;
    teardown();
    co_return path;
}

QCoro::Task<> VoiceRecorder::cancel() {
    const QString path = m_path;
    const bool had = m_pipeline != nullptr;
    teardown();
    if (had) deleteLocal(path);
    co_return;
}

QCoro::Task<> VoiceRecorder::pause() {
    if (!m_pipeline) throw RecorderError{QStringLiteral("not recording")};
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        throw RecorderError{QStringLiteral("pause failed")};
    m_paused = true;
    co_return;
}

QCoro::Task<> VoiceRecorder::resume() {
    if (!m_pipeline) throw RecorderError{QStringLiteral("not recording")};
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw RecorderError{QStringLiteral("resume failed")};
    m_paused = false;
    co_return;
}

void VoiceRecorder::release() {
    teardown();
}

void VoiceRecorder::teardown() {
    if (!m_pipeline) return;
    ++m_run;
    // NULL first: it joins the streaming threads, so no handler runs once the tag goes.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_paused = false;
}

// ---------------------------------------------------------------- bus deliveries

void VoiceRecorder::deliverLevel(int run, double dbfs) {
    if (run != m_run || !m_pipeline) return;
    if (m_awaitingStart) {
        m_awaitingStart = false;
        Q_EMIT settled();
    }
    Q_EMIT amplitude(dbfs);
}

void VoiceRecorder::deliverEnd(int run, bool eos, const QString& error) {
    if (run != m_run) return;
    if (!eos) {
        qWarning("voice recorder: %s", qUtf8Printable(error));
        // Whoever waits for the start or the end hears of it now.
        teardown();
        Q_EMIT settled();
    }
    Q_EMIT ended(eos);
}

double VoiceRecorder::peakOf(const void* levelStructure) {
    const auto* s = static_cast<const GstStructure*>(levelStructure);
    double loudest = -std::numeric_limits<double>::infinity();
    const GValue* peaks = s ? gst_structure_get_value(s, "peak") : nullptr;
    if (!peaks) return loudest;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (G_VALUE_TYPE(peaks) == g_value_array_get_type()) {
        const auto* values = static_cast<const GValueArray*>(g_value_get_boxed(peaks));
        for (guint i = 0; values && i < values->n_values; ++i) {
            const GValue* v = g_value_array_get_nth(const_cast<GValueArray*>(values), i);
            if (G_VALUE_HOLDS_DOUBLE(v)) loudest = std::max(loudest, g_value_get_double(v));
        }
    } else if (GST_VALUE_HOLDS_ARRAY(peaks)) {
        for (guint i = 0; i < gst_value_array_get_size(peaks); ++i) {
            const GValue* v = gst_value_array_get_value(peaks, i);
            if (G_VALUE_HOLDS_DOUBLE(v)) loudest = std::max(loudest, g_value_get_double(v));
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return loudest;
}
