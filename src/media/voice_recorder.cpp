/*
 * Records sound into a file through a GStreamer pipeline assembled as a text description. start()
 * builds the pipeline and waits for settled(), which comes from the first level reading or from a
 * failure; stop() lets the file be completed, while cancel() and release() cut it off. These paths
 * end in teardown(), and a non-null m_pipeline is what counts as recording. The search for a
 * microphone runs on another thread, is shared by simultaneous callers and leaves its answer in
 * m_microphone, which hasPermission() and sourceDescription() read.
 */
#include "media/voice_recorder.h"
#include "media/gst_pipeline.h"
#include "media/test_sources.h"

#include "core/async.h"
#include "core/io/local_files_io.h"
#include "core/logging.h"
#include "core/platform.h"
#include "core/signal_wait.h"
#include "media/devices.h"

#include <QPointer>

#include <gst/gst.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr int kVoiceStartLimitMs = 3000;

bool elementExists(const QString& name) {
    return gstElementExists(name.toUtf8().constData());
}

} // namespace

VoiceRecorder::VoiceRecorder(QObject* parent)
    : VoiceRecorder(Options{}, parent) {}

VoiceRecorder::VoiceRecorder(Options options, QObject* parent)
    : AudioRecorder(parent)
    , m_options(std::move(options)) {
    // GStreamer starts with the first look at the devices or the first recording.
}

VoiceRecorder::~VoiceRecorder() {
    // Halts a running recording but removes no file.
    teardown();
}

// ---------------------------------------------------------------- what the machine offers

QCoro::Task<> VoiceRecorder::prepare() {
    // A described source needs no microphone, and an earlier answer is enough here, even a
    // negative one; hasPermission() is the one that looks again.
    if (!m_options.source.isEmpty() || m_microphone) co_return;
    co_await lookForMicrophone();
}

QCoro::Task<> VoiceRecorder::lookForMicrophone() {
    // A later caller waits for the look under way.
    if (m_looking) {
        co_await awaitSignal(this, &VoiceRecorder::devicesRead);
        co_return;
    }
    m_looking = true;
    QPointer<VoiceRecorder> self(this);
    // GStreamer reads its registry here, on this thread: it must never start on two threads at once.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // Takes its own copy of the function, so the other thread does not touch this object, which
    // may be destroyed meanwhile.
    auto look = [present = m_options.microphonePresent] {
        if (present) return present();
        return !MediaDevices::ofKind(MediaDevices::enumerate(), QStringLiteral("audioinput")).isEmpty();
    };
    const bool found = co_await runAside(look);
    if (!self) co_return;
    // Flag and answer are both set before the signal, because the waiters it resumes read
    // m_microphone straight away.
    m_looking = false;
    m_microphone = found;
    Q_EMIT devicesRead();
}

QCoro::Task<bool> VoiceRecorder::hasPermission() {
    if (!m_options.source.isEmpty()) co_return true;
    // The recorder can be destroyed during either look below, so members are read again only after
    // checking this.
    QPointer<VoiceRecorder> self(this);
    // Known since the chat opened, as a rule.
    const bool known = m_microphone.has_value();
    // Takes at most one look per call. With no answer yet it looks here, and a "no" from that look
    // is final; an older "no" is checked once more further down.
    if (!known) {
        co_await lookForMicrophone();
        if (!self) co_return false;
    }
    // Without a microphone the run script can still record a tone.
    if (m_microphone.value_or(false) || diagFlag(QStringLiteral("TEST_SOURCES"))) co_return true;
    // None when the chat opened: one may have been plugged in since.
    if (known) {
        co_await lookForMicrophone();
        if (!self) co_return false;
    }
    co_return m_microphone.value_or(false);
}

// Answers the first installed name in the order of the options. An empty answer makes
// pipelineDescription() empty, which start() reports as "no encoder".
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
    if (diagFlag(QStringLiteral("TEST_SOURCES"))) {
        // Uses the last look's answer when there is one; otherwise the devices are listed here, on
        // the calling thread.
        const bool microphone =
            m_microphone
                ? *m_microphone
                : !MediaDevices::ofKind(MediaDevices::enumerate(), QStringLiteral("audioinput")).isEmpty();
        if (!microphone) return QString::fromLatin1(testsources::kTone);
    }
    return QStringLiteral("pulsesrc");
}

// The file's location is set on the sink afterwards, never spliced into the description.
QString VoiceRecorder::pipelineDescription(Encoder encoder, const QString&) const {
    // The source's own format is unknown, so it is converted and resampled to meet the fixed
    // formats that follow.
    QString d = sourceDescription() + QStringLiteral(" ! audioconvert ! audioresample ! ");
    if (m_options.processing) {
        // The DSP works at 48 kHz. Echo cancellation stays off: it needs a probe in the playback
        // pipeline, and playback runs through Qt Multimedia.
        d += QStringLiteral("audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                            "webrtcdsp echo-cancel=false gain-control=true noise-suppression=true ! "
                            "audioconvert ! audioresample ! ");
    }
    // The level element takes nanoseconds: 80 ms × 1000000 = 80000000. It sits behind the clean-up
    // and before the encoder, so the readings describe the sound as it is recorded.
    d += QStringLiteral(
             "audio/x-raw,rate=%1,channels=1 ! level interval=%2 post-messages=true ! audioconvert ! ")
             .arg(kSampleRate)
             .arg(qint64(kLevelIntervalMs) * 1000000);
    // The name "sink" is how start() finds the element to give it the file's path.
    if (encoder == Encoder::Wav) return d + QStringLiteral("wavenc ! filesink name=sink");
    const QString aac = aacEncoder();
    if (aac.isEmpty()) return {};
    // An MP4 file gets its index only when the stream ends, so it is playable only after stop()
    // has let the end pass through.
    return d + QStringLiteral("%1 bitrate=%2 ! aacparse ! mp4mux faststart=true ! filesink name=sink")
                   .arg(aac)
                   .arg(kBitRate);
}

// ---------------------------------------------------------------- recording

QCoro::Task<> VoiceRecorder::start(Encoder encoder, QString path) {
    // One pipeline at a time: a recording still running is dropped, and its file stays as it is.
    teardown();
    if (path.isEmpty()) throw RecorderError{QStringLiteral("no file path")};
    const QString description = pipelineDescription(encoder, path);
    if (description.isEmpty()) throw RecorderError{QStringLiteral("no encoder")};

    try {
        // If this throws, m_pipeline stays null from the teardown above and there is nothing to
        // undo.
        m_pipeline = new MediaPipeline(description, this);
    } catch (const PipelineError& e) {
        throw RecorderError{e.message};
    }
    // Must precede play(): the sink opens its file when the pipeline starts.
    m_pipeline->setText("sink", "location", path);
    m_pipeline->readElementMessages(QStringLiteral("level"),
                                    [](const GstStructure* s) { return QVariant(VoiceRecorder::peakOf(s)); });
    connect(m_pipeline, &MediaPipeline::elementMessage, this,
            [this](const QString&, const QVariant& peak) { onLevel(peak.toDouble()); });
    connect(m_pipeline, &MediaPipeline::failed, this, &VoiceRecorder::onFailed);
    connect(m_pipeline, &MediaPipeline::endOfStream, this, [this] { Q_EMIT ended(true); });
    m_path = path;

    if (!m_pipeline->play()) {
        // Torn down before the file is deleted, so that the pipeline no longer writes to it.
        teardown();
        deleteLocal(path);
        throw RecorderError{QStringLiteral("the source did not start")};
    }
    // A source that fails a little later reports it on the bus; the first level reading says it runs.
    m_awaitingStart = true;
    // The wait is bounded: if neither a reading nor a failure comes within 3000 ms, the recording
    // counts as started as long as its pipeline is still there.
    const auto settled =
        co_await awaitSignal(this, &VoiceRecorder::settled, std::chrono::milliseconds(kVoiceStartLimitMs));
    // The recorder itself was destroyed during the wait, so no member may be touched.
    if (settled.gone()) co_return;
    m_awaitingStart = false;
    // onFailed() tears the pipeline down before it emits settled(), so a null pointer is how a
    // failure shows here.
    if (!m_pipeline) {
        deleteLocal(path);
        throw RecorderError{QStringLiteral("the source failed")};
    }
}

QCoro::Task<std::optional<QString>> VoiceRecorder::stop() {
    QPointer<VoiceRecorder> self(this);
    if (!m_pipeline) co_return std::nullopt;
    // Copied before the wait, since a new start() could change m_path meanwhile.
    const QString path = m_path;
    QPointer<MediaPipeline> pipeline(m_pipeline);
    co_await pipeline->stop(kStopLimitMs);
    if (!self) co_return std::nullopt;
    teardown();
    co_return path;
}

QCoro::Task<> VoiceRecorder::cancel() {
    const QString path = m_path;
    // m_path keeps its value after stop(), so without this check a cancel with nothing running
    // would delete the last finished recording.
    const bool had = m_pipeline != nullptr;
    teardown();
    if (had) deleteLocal(path);
    co_return;
}

QCoro::Task<> VoiceRecorder::pause() {
    if (!m_pipeline) throw RecorderError{QStringLiteral("not recording")};
    // A refused pause leaves the pipeline in place, so the recording can still be stopped or
    // cancelled.
    if (!m_pipeline->setPaused(true)) throw RecorderError{QStringLiteral("pause failed")};
    co_return;
}

QCoro::Task<> VoiceRecorder::resume() {
    if (!m_pipeline) throw RecorderError{QStringLiteral("not recording")};
    if (!m_pipeline->setPaused(false)) throw RecorderError{QStringLiteral("resume failed")};
    co_return;
}

void VoiceRecorder::release() {
    // Unlike cancel(), leaves on disk what was written so far.
    teardown();
}

void VoiceRecorder::teardown() {
    if (!m_pipeline) return;
    // The member is cleared first, so a nested call finds nothing to do, and the signals are cut
    // before halting, so nothing the halt causes reaches this object. Calling it with no recording
    // does nothing.
    MediaPipeline* pipeline = std::exchange(m_pipeline, nullptr);
    QObject::disconnect(pipeline, nullptr, this, nullptr);
    pipeline->halt();
    // It may be the one delivering right now.
    pipeline->deleteLater();
}

// ---------------------------------------------------------------- bus deliveries

void VoiceRecorder::onLevel(double dbfs) {
    if (!m_pipeline) return;
    if (m_awaitingStart) {
        // Lowered before the signal, which resumes start(); later readings then only report the
        // amplitude.
        m_awaitingStart = false;
        Q_EMIT settled();
    }
    Q_EMIT amplitude(dbfs);
}

void VoiceRecorder::onFailed(const QString& error) {
    qCWarning(lcMedia, "voice recorder: %s", qUtf8Printable(error));
    // Whoever waits for the start or the end hears of it now.
    teardown();
    Q_EMIT settled();
    Q_EMIT ended(false);
}

// Takes the highest value among the channels: -12.0 and -7.5 give -7.5, as dBFS rises towards 0. A
// null structure, a missing peak or an empty list gives minus infinity, the starting value that a
// real reading exceeds.
double VoiceRecorder::peakOf(const void* levelStructure) {
    const auto* s = static_cast<const GstStructure*>(levelStructure);
    double loudest = -std::numeric_limits<double>::infinity();
    const GValue* peaks = s ? gst_structure_get_value(s, "peak") : nullptr;
    if (!peaks) return loudest;
    // The level element delivers its peaks in a GValueArray, a type GLib has deprecated, hence the
    // silenced warnings; the GStreamer array form is read as well.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (G_VALUE_TYPE(peaks) == g_value_array_get_type()) {
        const auto* values = static_cast<const GValueArray*>(g_value_get_boxed(peaks));
        for (guint i = 0; values && i < values->n_values; ++i) {
            // The cast only satisfies the function's signature; the array is not changed.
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
