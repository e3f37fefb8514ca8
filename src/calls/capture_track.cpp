/*
 * Runs one GStreamer pipeline per capture and hands its buffers to the appsrc of a call. Opening
 * builds the pipeline, starts it on GStreamer's pool and waits until the first sample or a failure
 * settles the track. Streaming threads work on a reference-counted Shared block and post to the UI
 * thread whatever the track itself must do. Stopping cuts the feed first, then raises the stopped
 * flag, then lets go of the source and the pipeline. The last part keeps a call's microphone and
 * camera together and carries the mute state over to a replacement microphone.
 */
#include "calls/capture_track.h"

#include "calls/call_diag.h"
#include "core/signal_wait.h"
#include "media/gst_pipeline.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <cmath>

struct GstCaptureTrack::Shared {
    std::mutex lock;
    // Held while the pipeline goes to PLAYING on GStreamer's pool, so that a stop waits for it to end
    // and the NULL state never comes first.
    std::mutex starting;
    GstElement* target = nullptr; // the call's appsrc, referenced
    // The caps last announced to the target; null makes the next buffer announce its own first.
    GstCaps* targetCaps = nullptr;
    std::atomic<bool> stopped{false};
    std::atomic<bool> started{false};
    std::atomic<bool> previewPending{false};
    // Thousandths of full scale, 0 to 1000; -1 until the first measure.
    std::atomic<int> levelMilli{-1};
    std::atomic<int> buffers{0};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    QPointer<GstCaptureTrack> owner; // touched on the UI thread only

    ~Shared() {
        if (target) gst_object_unref(target);
        if (targetCaps) gst_caps_unref(targetCaps);
    }
};

namespace {

// Goes up in _build once the pipeline exists and down in stop when it is let go; the two must stay
// paired.
std::atomic<int> g_running{0};

using SharedPtr = std::shared_ptr<GstCaptureTrack::Shared>;

// From a GStreamer thread to the UI thread; nothing happens when the track is gone by then.
void toUi(const SharedPtr& shared, std::function<void(GstCaptureTrack*)> step) {
    if (shared->stopped.load()) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared, step = std::move(step)] {
            // The track can be deleted while the step waits in the event queue, so the owner is
            // checked again here.
            if (shared->owner) step(shared->owner.data());
        },
        Qt::QueuedConnection);
}

void releaseShared(gpointer data, GClosure*) {
    delete static_cast<SharedPtr*>(data);
}

void pushToTarget(GstCaptureTrack::Shared& shared, GstSample* sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    // The lock is held through the push, so once feed(nullptr) returns no buffer can still be
    // going to the old appsrc.
    std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.target || !buffer || shared.stopped.load()) return;
    if (caps && (!shared.targetCaps || !gst_caps_is_equal(caps, shared.targetCaps))) {
        gst_caps_replace(&shared.targetCaps, caps);
        gst_app_src_set_caps(GST_APP_SRC(shared.target), caps);
    }
    // The call's pipeline stamps the buffer with its own clock.
    GstBuffer* copy = gst_buffer_copy(buffer);
    GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
    // The push takes ownership of the copy, so there is no unref here.
    gst_app_src_push_buffer(GST_APP_SRC(shared.target), copy);
}

GstFlowReturn onSample(GstElement* sink, gpointer data) {
    const SharedPtr& shared = *static_cast<SharedPtr*>(data);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    if (!sample) return GST_FLOW_OK;
    // Audio caps carry no width or height, so a microphone's frame size stays 0x0.
    if (GstCaps* caps = gst_sample_get_caps(sample); caps && gst_caps_get_size(caps) > 0) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        int width = 0, height = 0;
        if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height)) {
            shared->width.store(width);
            shared->height.store(height);
        }
    }
    shared->buffers.fetch_add(1);
    pushToTarget(*shared, sample);
    gst_sample_unref(sample);
    if (!shared->started.exchange(true))
        toUi(shared, [](GstCaptureTrack* track) { track->_onSettled(true, {}); });
    return GST_FLOW_OK;
}

GstFlowReturn onPreview(GstElement* sink, gpointer data) {
    const SharedPtr& shared = *static_cast<SharedPtr*>(data);
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    if (!sample) return GST_FLOW_OK;
    // One picture on its way to the UI at a time; the others are dropped.
    if (!shared->previewPending.exchange(true)) {
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        int width = 0, height = 0;
        if (caps && gst_caps_get_size(caps) > 0) {
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &width);
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &height);
        }
        GstMapInfo map;
        QImage frame;
        if (buffer && width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // RGBx is four bytes a pixel with no row padding: 640x480 gives a stride of 2560 and
            // needs 1228800 bytes. A smaller buffer yields no picture.
            const qsizetype stride = qsizetype(width) * 4;
            if (map.size >= gsize(stride * height))
                frame = QImage(map.data, width, height, stride, QImage::Format_RGBX8888).copy();
            // The image above was deep-copied, because its pixels would otherwise vanish with this
            // unmap.
            gst_buffer_unmap(buffer, &map);
        }
        if (frame.isNull()) {
            // Nothing was sent that would clear the flag later, so it is cleared here; otherwise
            // the preview would stay frozen.
            shared->previewPending.store(false);
        } else {
            // The step needs a pointer of its own: shared refers to the handler's copy, which may
            // be freed before the UI thread gets to it.
            SharedPtr keep = shared;
            toUi(shared, [keep, frame](GstCaptureTrack* track) {
                keep->previewPending.store(false);
                Q_EMIT track->preview(frame);
            });
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// On a GStreamer thread: the microphone's level is kept, never delivered.
QVariant keepLevel(GstCaptureTrack::Shared& shared, const GstStructure* s) {
    const GValue* rms = gst_structure_get_value(s, "rms");
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (rms && G_VALUE_HOLDS(rms, G_TYPE_VALUE_ARRAY)) {
        auto* channels = static_cast<GValueArray*>(g_value_get_boxed(rms));
        if (channels && channels->n_values > 0) {
            // Only the first channel is read; the microphone chain is mono.
            const double db = g_value_get_double(g_value_array_get_nth(channels, 0));
            // Decibels to amplitude: -20 dB gives 0.1 and is stored as 100, 0 dB gives 1000, and
            // silence, which is minus infinity, gives 0.
            const double linear = std::isfinite(db) ? std::pow(10.0, db / 20.0) : 0.0;
            shared.levelMilli.store(int(std::lround(std::clamp(linear, 0.0, 1.0) * 1000)));
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return {};
}

void releaseSharedData(gpointer data) {
    delete static_cast<SharedPtr*>(data);
}

// On GStreamer's pool: opening the devices (NULL to READY) can take long.
void startPlaying(GstElement* pipeline, gpointer data) {
    const SharedPtr& shared = *static_cast<SharedPtr*>(data);
    std::lock_guard<std::mutex> guard(shared->starting);
    // A stop that took the lock first wins: the devices are then never opened.
    if (shared->stopped.load()) return;
    // An asynchronous change counts as started too; whether data flows is told by the first
    // sample.
    const bool started = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    toUi(shared, [started](GstCaptureTrack* track) { track->_onStarted(started); });
}

void connectSink(GstElement* pipeline, const char* name, GCallback callback, const SharedPtr& shared) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
    // Only the camera chain has a preview sink, so a missing name is normal.
    if (!sink) return;
    g_signal_connect_data(sink, "new-sample", callback, new SharedPtr(shared), releaseShared,
                          GConnectFlags(0));
    gst_object_unref(sink);
}

QString trueOrFalse(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// ---- descriptions ----

QString GstCaptureTrack::microphoneChain(const AudioCaptureRequest& request, const QString& probeName) {
    // webrtcdsp works on 10 ms blocks; it finds its echo probe by name.
    return QStringLiteral(
               "audioconvert ! audioresample ! "
               "audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved ! "
               "audiobuffersplit output-buffer-duration=1/100 ! "
               "webrtcdsp name=dsp echo-cancel=%1 noise-suppression=%2 gain-control=%3 high-pass-filter=%4 "
               "probe=%5 ! level name=miclevel interval=100000000 ! volume name=mute ! "
               "appsink name=out emit-signals=true sync=false max-buffers=50 drop=true")
        .arg(trueOrFalse(request.echoCancel), trueOrFalse(request.noiseSuppression),
             trueOrFalse(request.autoGain), trueOrFalse(request.highPass), probeName);
}

// The picture is split in two: one branch for the call in I420, one for the preview in RGBx, the
// layout onPreview expects. The leaky queues drop old pictures, so a slow branch does not hold up
// the other.
QString GstCaptureTrack::cameraChain(const CameraCaptureRequest& request, bool jpeg) {
    return QStringLiteral(
               "%4videoconvert ! videoscale ! videorate ! "
               "video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1,pixel-aspect-ratio=1/1 ! "
               "tee name=split ! queue max-size-buffers=2 leaky=downstream ! "
               "appsink name=out emit-signals=true sync=false max-buffers=2 drop=true "
               "split. ! queue max-size-buffers=1 leaky=downstream ! videoconvert ! video/x-raw,format=RGBx "
               "! "
               "appsink name=preview emit-signals=true sync=false max-buffers=1 drop=true")
        .arg(request.width)
        .arg(request.height)
        .arg(request.fps)
        .arg(jpeg ? QStringLiteral("image/jpeg ! jpegdec ! ") : QString());
}

QString GstCaptureTrack::screenChain(const ScreenCaptureRequest& request) {
    return QStringLiteral("videoconvert ! videorate ! video/x-raw,format=I420,framerate=%1/1 ! "
                          "appsink name=out emit-signals=true sync=false max-buffers=2 drop=true")
        .arg(request.fps);
}

GstElement* GstCaptureTrack::newEchoProbe() {
    static std::atomic<int> made{0};
    // The counter makes the name unique in the process, as in quorvane_echo_1, so that webrtcdsp
    // cannot pick another microphone's probe.
    const QByteArray name = "quorvane_echo_" + QByteArray::number(++made);
    GstElement* probe = gst_element_factory_make("webrtcechoprobe", name.constData());
    if (probe) gst_object_ref_sink(probe);
    return probe;
}

QString GstCaptureTrack::echoProbeName() const {
    return m_probe ? QString::fromUtf8(GST_OBJECT_NAME(m_probe)) : QString();
}

// Takes over the caller's reference without adding one, and gives up the one held before.
void GstCaptureTrack::keepEchoProbe(GstElement* probe) {
    if (m_probe) gst_object_unref(m_probe);
    m_probe = probe;
}

// ---- one capture ----

GstCaptureTrack::GstCaptureTrack(Kind kind)
    : m_kind(kind)
    , m_shared(std::make_shared<Shared>()) {
    m_shared->owner = this;
}

GstCaptureTrack::~GstCaptureTrack() {
    stop();
    keepEchoProbe(nullptr);
}

QCoro::Task<std::shared_ptr<GstCaptureTrack>> GstCaptureTrack::open(Kind kind, GstElement* source,
                                                                    QString chain, int limitMs) {
    std::shared_ptr<GstCaptureTrack> track(new GstCaptureTrack(kind));
    track->_build(source, chain);
    // Set before the start is queued, so that a bus error during opening is held back for
    // _onStarted.
    track->m_starting = true;
    gst_element_call_async(track->m_pipeline->element(), startPlaying, new SharedPtr(track->m_shared),
                           releaseSharedData);
    // A track that settled already would not signal again, and the wait would run out for nothing.
    if (!track->m_settled)
        co_await awaitSignal(track.get(), &GstCaptureTrack::settled, std::chrono::milliseconds(limitMs));
    if (!track->m_opened) {
        const QString error = track->m_error.isEmpty() ? QStringLiteral("no data") : track->m_error;
        track->stop();
        throw MediaError(QStringLiteral("capture: ") + error);
    }
    co_return track;
}

void GstCaptureTrack::_build(GstElement* source, const QString& chain) {
    if (!source) throw MediaError(QStringLiteral("capture: no such device"));
    // Takes the source over from the caller; from here on each failure path must release it, and
    // stop() does so once m_source is set.
    gst_object_ref_sink(source);
    GError* error = nullptr;
    // TRUE adds ghost pads for the chain's loose ends, so the whole bin links to the source like
    // one element.
    GstElement* tail = gst_parse_bin_from_description(chain.toUtf8().constData(), TRUE, &error);
    if (error || !tail) {
        const QString text = error ? QString::fromUtf8(error->message) : QString();
        if (error) g_error_free(error);
        if (tail) gst_object_unref(tail);
        gst_object_unref(source);
        throw MediaError(QStringLiteral("capture: ") + text);
    }
    GstElement* pipeline = gst_pipeline_new(nullptr);
    m_pipeline = new MediaPipeline(pipeline, this);
    ++g_running;
    m_source = source;
    // The pipeline takes a reference of its own to the source, which is no longer floating.
    gst_bin_add_many(GST_BIN(pipeline), source, tail, nullptr);
    // The pipeline is already counted as running, so this failure goes through stop().
    if (!gst_element_link(source, tail)) {
        stop();
        throw MediaError(QStringLiteral("capture: the device gives nothing usable"));
    }
    connectSink(pipeline, "out", G_CALLBACK(onSample), m_shared);
    connectSink(pipeline, "preview", G_CALLBACK(onPreview), m_shared);
    SharedPtr shared = m_shared;
    m_pipeline->readElementMessages(QStringLiteral("level"),
                                    [shared](const GstStructure* s) { return keepLevel(*shared, s); });
    connect(m_pipeline, &MediaPipeline::failed, this, [this](const QString& text) {
        // While starting, the bus's word waits for the start's outcome: a start that fails is "did not
        // start" whatever the device said (the camera's JPEG retry tells the two apart).
        if (m_starting) {
            if (m_startError.isEmpty()) m_startError = text;
            return;
        }
        _onSettled(false, text);
    });
}

// A clean start settles nothing: the track still waits for its first sample. A failed start
// settles with a fixed text, and the device's own words go to the log.
void GstCaptureTrack::_onStarted(bool started) {
    m_starting = false;
    if (!started) {
        if (!m_startError.isEmpty()) CallDiag::log(QStringLiteral("capture error: ") + m_startError);
        _onSettled(false, QStringLiteral("the device did not start"));
    } else if (!m_startError.isEmpty()) {
        _onSettled(false, m_startError);
    }
}

// The first outcome stands. A failure after it is only logged, and a late success is ignored.
void GstCaptureTrack::_onSettled(bool opened, const QString& error) {
    if (m_settled) {
        if (!opened) CallDiag::log(QStringLiteral("capture error: ") + error);
        return;
    }
    m_settled = true;
    m_opened = opened;
    m_error = error;
    Q_EMIT settled();
}

// Holds its own reference to the new appsrc. Swapping under the lock keeps the old one alive until
// a push in progress is done.
void GstCaptureTrack::feed(GstElement* appsrc) {
    std::lock_guard<std::mutex> guard(m_shared->lock);
    if (m_shared->target) gst_object_unref(m_shared->target);
    m_shared->target = appsrc ? GST_ELEMENT(gst_object_ref(appsrc)) : nullptr;
    gst_caps_replace(&m_shared->targetCaps, nullptr);
}

void GstCaptureTrack::stop() {
    if (m_stopped) return;
    m_stopped = true;
    feed(nullptr);
    {
        // Waits only when stopped while the devices are opening.
        std::lock_guard<std::mutex> guard(m_shared->starting);
        // startPlaying checks this under the same lock, so PLAYING is either finished by now or
        // never asked for.
        m_shared->stopped.store(true);
    }
    if (m_source) {
        gst_object_unref(m_source);
        m_source = nullptr;
    }
    if (!m_pipeline) return;
    --g_running;
    // Reaching NULL joins the streaming threads: done on GStreamer's pool, not on the UI thread.
    MediaPipeline* pipeline = std::exchange(m_pipeline, nullptr);
    QObject::disconnect(pipeline, nullptr, this, nullptr);
    pipeline->haltAside();
    // It may be the one delivering right now.
    pipeline->deleteLater();
}

// Mutes the volume element, which only the microphone chain has. Buffers keep flowing as silence,
// and the level is measured before it, so the meter still moves while muted.
void GstCaptureTrack::setEnabled(bool on) {
    if (!m_pipeline) return;
    if (GstElement* volume = m_pipeline->byName("mute")) {
        g_object_set(volume, "mute", on ? FALSE : TRUE, nullptr);
        gst_object_unref(volume);
    }
}

// Returns false without touching the capture unless it is a microphone read through pulsesrc.
bool GstCaptureTrack::moveTo(const QString& deviceId) {
    if (!m_source || m_kind != Kind::microphone) return false;
    GstElementFactory* factory = gst_element_get_factory(m_source);
    // pulsesrc moves its running stream when its device changes.
    if (!factory || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesrc") != 0)
        return false;
    g_object_set(m_source, "device", deviceId.toUtf8().constData(), nullptr);
    return true;
}

QSize GstCaptureTrack::frameSize() const {
    return QSize(m_shared->width.load(), m_shared->height.load());
}

double GstCaptureTrack::level() const {
    const int milli = m_shared->levelMilli.load();
    return milli < 0 ? -1.0 : milli / 1000.0;
}

int GstCaptureTrack::running() {
    return g_running.load();
}

int GstCaptureTrack::buffersOut() const {
    return m_shared->buffers.load();
}

// ---- what a call opened ----

void CaptureLocalMedia::stop() {
    if (m_microphone) m_microphone->stop();
    if (m_camera) m_camera->stop();
}

// The wish is stored even without a microphone, for replaceMicrophone to apply.
void CaptureLocalMedia::setMicEnabled(bool on) {
    m_micEnabled = on;
    if (m_microphone) m_microphone->setEnabled(on);
}

// The old track is stopped unless it is the same one. Null is allowed and leaves the call without
// a microphone.
void CaptureLocalMedia::replaceMicrophone(std::shared_ptr<CaptureTrack> track) {
    if (m_microphone && m_microphone != track) m_microphone->stop();
    m_microphone = std::move(track);
    if (m_microphone) m_microphone->setEnabled(m_micEnabled);
}
