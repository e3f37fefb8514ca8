/*
 * Runs the media side of a call on GStreamer's webrtcbin. WebRtcBackend opens captures and creates
 * WebRtcPeerConnection objects; each of those builds one pipeline with an audio and a video send
 * branch, and adds a decoding bin for each received pad. GStreamer calls back on its own threads,
 * where the code touches atomics, plumbing or fields under m_outputLock, and queues the rest to
 * the object's thread through _fromStreaming(). Requests to webrtcbin that answer by promise are
 * awaited through PromiseWaiter. Pad probes drop media buffers in both directions until m_admitted
 * is set. Shutdown goes through _disconnectAll() before the pipeline is set to NULL.
 */
#include "calls/webrtc_media.h"
#include "media/gst_pipeline.h"

#include "calls/call_diag.h"
#include "calls/capture_track.h"
#include "calls/default_audio.h"
#include "calls/screen_portal.h"
#include "calls/screen_sources.h"
#include "calls/webrtc_stats.h"
#include "core/attempt.h"
#include "core/platform.h"
#include "core/signal_wait.h"
#include "media/test_sources.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QDateTime>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// Atomic because the last reference to a pipeline, and with it the decrement, may go on a
// GStreamer thread.
std::atomic<int> g_livePipelines{0};

// The test microphone: the tone the voice and round notes record without devices.
const QString kTestMicId = QStringLiteral("test:tone");

// One element from a description; null when it cannot be made.
GstElement* makeElement(const QString& description) {
    GError* error = nullptr;
    GstElement* element = gst_parse_launch(description.toUtf8().constData(), &error);
    // gst_parse_launch can report an error and still return a partly built element, so both are
    // released here.
    if (error) {
        g_error_free(error);
        if (element) gst_object_unref(element);
        return nullptr;
    }
    return element;
}

// The payload types of the send chain. audioPreferences() repeats 111 as text and has to change
// together with kOpusPt.
constexpr int kOpusPt = 111;
constexpr int kVp8Pt = 96;

// Called first by the functions here that create or look up elements. The flag is a plain bool
// without a lock, so the calls have to come from one thread.
void ensureGstreamer() {
    static bool started = false;
    if (started) return;
    // A call's streaming threads free large blocks (jitter buffers, frames, encoder state) on several
    // arenas. glibc then raises its mmap threshold to their size and serves the next call's blocks from
    // the arenas, where they fragment and are never given back: over 10 MB of every call stayed resident
    // although nothing of it was in use. A fixed threshold keeps large blocks mapped, so they go back to
    // the system when freed, and a few arenas keep the small remainder from spreading.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 4);
    gst_init(nullptr, nullptr);
    started = true;
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Carries one promise reply from webrtcbin's thread to the UI thread.
class PromiseWaiter : public QObject {
    Q_OBJECT
public:
    GstStructure* reply = nullptr; // owned
    ~PromiseWaiter() override {
        if (reply) gst_structure_free(reply);
    }
    // Runs on the thread that settles the promise. The reply belongs to the promise, so it is
    // copied before being handed over. An interrupted or expired promise passes null, and finish()
    // is still queued so that the awaiting coroutine wakes. The waiter has to outlive the promise,
    // which holds a bare pointer to it.
    static void changed(GstPromise* promise, gpointer data) {
        auto* waiter = static_cast<PromiseWaiter*>(data);
        const GstStructure* got = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED
                                      ? gst_promise_get_reply(promise)
                                      : nullptr;
        GstStructure* copy = got ? gst_structure_copy(got) : nullptr;
        QMetaObject::invokeMethod(
            waiter, [waiter, copy] { waiter->finish(copy); }, Qt::QueuedConnection);
    }
    // Takes ownership of `got`. It runs on the waiter's own thread because its callers queue it
    // there, so reply and done need no lock.
    void finish(GstStructure* got) {
        reply = got;
        done = true;
        Q_EMIT finished();
    }
    bool done = false;
Q_SIGNALS:
    void finished();
};

// Emits a promise-taking action and awaits its reply (null when interrupted).
QCoro::Task<std::unique_ptr<PromiseWaiter>> awaitPromise(std::function<void(GstPromise*)> emitWith) {
    auto waiter = std::make_unique<PromiseWaiter>();
    GstPromise* promise = gst_promise_new_with_change_func(&PromiseWaiter::changed, waiter.get(), nullptr);
    emitWith(promise);
    gst_promise_unref(promise);
    // finish() needs this thread's event loop to run, so it cannot slip in between the test of
    // done and the wait.
    if (!waiter->done) co_await awaitSignal(waiter.get(), &PromiseWaiter::finished);
    co_return waiter;
}

// An empty result means success. A missing reply counts as an error here, so _apply(), for which
// no reply is fine, tests for null before calling.
QString replyError(const GstStructure* reply) {
    if (!reply) return QStringLiteral("webrtc: no reply");
    if (!gst_structure_has_field(reply, "error")) return {};
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    const QString text =
        QStringLiteral("webrtc: ") + (error ? QString::fromUtf8(error->message) : QStringLiteral("failure"));
    if (error) g_error_free(error);
    return text;
}

// Lets a user name or secret stand inside a URI without being read as part of its structure:
// "a/b:c" becomes "a%2Fb%3Ac".
QString percentEscaped(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// Lists the video codecs offered for a transceiver, in order of preference. With decoders for
// both, VP8 gets payload 96, the number the send chain's rtpvp8pay writes, and VP9 gets 98;
// skipped codecs use up no number. The caller owns the returned caps.
GstCaps* videoPreferences() {
    GstCaps* caps = gst_caps_new_empty();
    int pt = kVp8Pt;
    for (const QString& mime : preferVp8(receiverVideoCodecs())) {
        // Cuts off "video/", which is six characters long.
        const QByteArray name = mime.mid(6).toUpper().toLatin1();
        if (name != "VP8" && name != "VP9") continue; // what the send chain and depayloaders agree on
        gst_caps_append_structure(caps, gst_structure_new("application/x-rtp", "media", G_TYPE_STRING,
                                                          "video", "encoding-name", G_TYPE_STRING,
                                                          name.constData(), "payload", G_TYPE_INT, pt,
                                                          "clock-rate", G_TYPE_INT, 90000, nullptr));
        pt += 2;
    }
    return caps;
}

GstCaps* audioPreferences() {
    return gst_caps_from_string(
        "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
        "encoding-params=(string)2");
}

// Stands for local media without a capture behind it. It carries the wish for video, which
// attachTracks() turns into the test picture.
class WebRtcLocalMedia : public LocalMedia {
public:
    explicit WebRtcLocalMedia(bool video)
        : video(video) {}
    void stop() override {}
    bool hasCamera() const override { return video; }
    bool video;
};

// ---- GStreamer callbacks: they run on GStreamer's threads and only hand over ----

void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* pc = static_cast<WebRtcPeerConnection*>(data);
    const QString text = QString::fromUtf8(candidate);
    // libnice still reports host candidates under the relay policy: they must not leave the machine.
    if (pc->m_relayOnly && !text.contains(QLatin1String(" typ relay"))) return;
    const int index = int(mline);
    pc->_fromStreaming([pc, text, index] {
        Q_EMIT pc->candidateFound(
            QJsonObject{{"candidate", text}, {"sdpMid", QString::number(index)}, {"sdpMLineIndex", index}});
    });
}

void onPadAdded(GstElement*, GstPad* pad, gpointer data) {
    static_cast<WebRtcPeerConnection*>(data)->_onPadAdded(pad);
}

// Received RTP keeps the connection's watchdog fed, but reaches the decoders only once admitted.
GstPadProbeReturn countInbound(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* pc = static_cast<WebRtcPeerConnection*>(data);
    pc->m_lastInboundMs.store(nowMs());
    if (!pc->m_admitted.load()) return GST_PAD_PROBE_DROP;
    // Counts only what was let through. The counters come in through the options and may be
    // absent.
    if (pc->m_passed) pc->m_passed->received.fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// Own media leaves only once admitted: an unchecked peer gets nothing.
GstPadProbeReturn gateOutbound(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* pc = static_cast<WebRtcPeerConnection*>(data);
    if (!pc->m_admitted.load()) return GST_PAD_PROBE_DROP;
    if (pc->m_passed) pc->m_passed->sent.fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// Shared by two places: `data` is the counter to raise, m_framesEncoded behind the encoder or
// m_framesDecoded in front of the video appsink.
GstPadProbeReturn countFrame(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// The synchronous bus handler, run on whichever thread posts the message. Each message is dropped
// at the end, so none piles up in the bus queue. Levels go straight into atomics, while errors are
// logged from the object's thread.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* pc = static_cast<WebRtcPeerConnection*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure* s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "level")) {
            const GValue* rms = gst_structure_get_value(s, "rms");
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            if (rms && G_VALUE_HOLDS(rms, G_TYPE_VALUE_ARRAY)) {
                GValueArray* channels = static_cast<GValueArray*>(g_value_get_boxed(rms));
                if (channels && channels->n_values > 0) {
                    // The level element reports one value in dB per channel; the first one is
                    // used. The name of the sending element tells _onLevel() which direction was
                    // measured.
                    const double db = g_value_get_double(g_value_array_get_nth(channels, 0));
                    pc->_onLevel(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))), db);
                }
            }
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QString();
        if (error) g_error_free(error);
        pc->_fromStreaming([text] { CallDiag::log(QStringLiteral("media error: ") + text); });
    }
    // A dropped message is ours to free: a kept one holds its source, and so the whole pipeline.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// Called by the appsink for each decoded frame. It returns OK even when a sample is skipped,
// because an error here would stop the stream.
GstFlowReturn onVideoSample(GstElement* sink, gpointer data) {
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "pull-sample", &sample);
    if (!sample) return GST_FLOW_OK;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    int width = 0, height = 0;
    if (caps && gst_caps_get_size(caps) > 0) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
    }
    GstMapInfo map;
    if (buffer && width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // RGBx takes 4 bytes a pixel with no padding between rows: 640×360 has a stride of 2560
        // and needs 921600 bytes. A shorter buffer is skipped, since QImage would read past its
        // end.
        const qsizetype stride = qsizetype(width) * 4;
        if (map.size >= gsize(stride * height)) {
            QImage frame(map.data, width, height, stride, QImage::Format_RGBX8888);
            // The QImage merely wraps the mapped memory, so a deep copy has to be made before the
            // buffer is unmapped.
            static_cast<WebRtcPeerConnection*>(data)->_onVideoSample(frame.copy());
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void onControlOpen(GstWebRTCDataChannel*, gpointer data) {
    auto* pc = static_cast<WebRtcPeerConnection*>(data);
    pc->_fromStreaming([pc] { pc->_onControlOpen(); });
}

void onControlText(GstWebRTCDataChannel*, gchar* text, gpointer data) {
    auto* pc = static_cast<WebRtcPeerConnection*>(data);
    const QString message = QString::fromUtf8(text ? text : "");
    pc->_fromStreaming([pc, message] { Q_EMIT pc->controlText(message); });
}

void onStateNotify(GstElement* webrtc, GParamSpec*, gpointer data) {
    auto* pc = static_cast<WebRtcPeerConnection*>(data);
    // Read on the notifying thread, so that each queued step carries the state found at its own
    // notification rather than the one current when it runs.
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    pc->_fromStreaming([pc, state] { pc->_onState(int(state)); });
}

} // namespace

// ---- pure helpers ----

IceConfig iceConfigFrom(const QJsonArray& servers) {
    // Turns the JSON list of ICE servers into the URIs webrtcbin takes. It has room for one STUN
    // server, so the first one found is used and further ones are kept in `dropped` for the log;
    // TURN servers are all kept, in the order given.
    IceConfig config;
    for (const QJsonValue& server : servers) {
        const QJsonObject entry = server.toObject();
        QStringList urls;
        const QJsonValue given = entry.value(QLatin1String("urls"));
        // "urls" may be one string or an array. toArray() on a string is empty, so the two forms
        // do not add up, and any other type gives no URL.
        if (given.isString()) urls << given.toString();
        for (const QJsonValue& url : given.toArray())
            if (url.isString()) urls << url.toString();
        const QString user = entry.value(QLatin1String("username")).toString();
        const QString secret = entry.value(QLatin1String("credential")).toString();
        for (const QString& url : urls) {
            const qsizetype colon = url.indexOf(QLatin1Char(':'));
            // Covers both an entry without a scheme (-1) and one that begins with the colon (0).
            if (colon <= 0) continue;
            const QString scheme = url.left(colon).toLower();
            const QString rest = url.mid(colon + 1);
            // For TURN the rest is placed right after "user:secret@", so another '@' or a '/' in
            // it would shift where the host begins.
            if (rest.isEmpty() || rest.contains(QLatin1Char('@')) || rest.contains(QLatin1Char('/')))
                continue;
            if (scheme == QLatin1String("stun") || scheme == QLatin1String("stuns")) {
                // The query is cut off for STUN, while TURN below keeps it, since it can name the
                // transport.
                const QString address = QStringLiteral("stun://") + rest.section(QLatin1Char('?'), 0, 0);
                if (config.stunServer.isEmpty())
                    config.stunServer = address;
                else
                    config.dropped << address;
            } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
                config.turnUrls << scheme + QStringLiteral("://") + percentEscaped(user) + QLatin1Char(':') +
                                       percentEscaped(secret) + QLatin1Char('@') + rest;
            }
        }
    }
    return config;
}

QStringList receiverVideoCodecs() {
    ensureGstreamer();
    static const QList<QPair<const char*, QString>> decoders = {
        {"vp8dec", "video/VP8"},      {"vp9dec", "video/VP9"},       {"avdec_h264", "video/H264"},
        {"avdec_h265", "video/H265"}, {"libde265dec", "video/H265"}, {"av1dec", "video/AV1"}};
    QStringList out;
    for (const auto& [element, mime] : decoders) {
        // The table's order becomes the order of the result. H265 has two possible decoders and is
        // still listed once when both are installed.
        if (!gstElementExists(element)) continue;
        if (!out.contains(mime)) out << mime;
    }
    return out;
}

// Moves VP8 to the front and drops H265, keeping the order of the rest: VP9, H264, VP8, H265
// becomes VP8, VP9, H264. Without VP8 the list comes back unchanged, H265 included.
QStringList preferVp8(const QStringList& mimeTypes) {
    const auto isVp8 = [](const QString& mime) { return mime.toLower() == QLatin1String("video/vp8"); };
    if (std::none_of(mimeTypes.begin(), mimeTypes.end(), isVp8)) return mimeTypes;
    QStringList order;
    for (const QString& mime : mimeTypes)
        if (isVp8(mime)) order << mime;
    for (const QString& mime : mimeTypes) {
        const QString lower = mime.toLower();
        if (!isVp8(mime) && lower != QLatin1String("video/h265") && lower != QLatin1String("video/hevc"))
            order << mime;
    }
    return order;
}

// Gives the SHA-256 of the certificate as upper-case hex pairs joined by colons, so the bytes 0a
// ff read "0A:FF" and the full 32 bytes make 95 characters. An unreadable certificate or a failed
// digest gives an empty string, which a caller has to treat as unknown and not as a match.
QString certificateSha256(const QByteArray& pem) {
    // The BIO reads the bytes in place without copying them, so `pem` has to stay alive until the
    // parse is over.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    if (!bio) return {};
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!certificate) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = X509_digest(certificate, EVP_sha256(), digest, &length) == 1;
    X509_free(certificate);
    if (!ok) return {};
    QStringList parts;
    for (unsigned int i = 0; i < length; ++i)
        parts << QStringLiteral("%1").arg(digest[i], 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

// ---- backend ----

WebRtcBackend::WebRtcBackend(WebRtcOptions options)
    : m_options(std::move(options)) {}

int WebRtcBackend::livePipelines() {
    return g_livePipelines.load();
}

QCoro::Task<std::shared_ptr<LocalMedia>> WebRtcBackend::openLocal(bool video) {
    co_return std::make_shared<WebRtcLocalMedia>(video);
}

QCoro::Task<std::shared_ptr<LocalMedia>> WebRtcBackend::openCapture(LocalRequest request) {
    // With a test tone no device is opened, and the camera request shrinks to a yes or no.
    if (m_options.testToneHz) co_return co_await openLocal(request.camera.has_value());
    // No microphone, or one that gives no sound, fails the call with the media error text; the test
    // sources stand in for a machine without devices.
    std::shared_ptr<CaptureTrack> microphone = co_await captureMicrophone(request.audio);
    std::shared_ptr<CaptureTrack> camera;
    if (request.camera) {
        // The microphone is already open here; had it failed, its exception would have left before
        // the camera was touched. A MediaError from the camera is caught and `camera` stays null,
        // while other exceptions still reach the caller.
        try {
            camera = co_await captureCamera(*request.camera);
        } catch (const MediaError& e) {
            // The call goes on without the camera.
            CallDiag::log(QStringLiteral("camera error: ") + e.text);
        }
    }
    co_return std::make_shared<CaptureLocalMedia>(microphone, camera);
}

QCoro::Task<std::shared_ptr<CaptureTrack>> WebRtcBackend::captureMicrophone(AudioCaptureRequest request) {
    ensureGstreamer();
    if (!request.deviceId) throw MediaError(QStringLiteral("no microphone"));
    GstElement* source = nullptr;
    if (*request.deviceId == kTestMicId)
        source = makeElement(QString::fromLatin1(testsources::kTone));
    else
        source = co_await MediaDevices::createElementAside(QStringLiteral("audioinput"), *request.deviceId);
    // webrtcdsp finds its probe by name when it starts, so the probe exists first.
    GstElement* probe = GstCaptureTrack::newEchoProbe();
    const QString probeName = probe ? QString::fromUtf8(GST_OBJECT_NAME(probe)) : QString();
    // Without a probe there is nothing for the canceller to listen to, so it is switched off
    // before the chain is described.
    if (!probe) request.echoCancel = false;
    Outcome<std::shared_ptr<GstCaptureTrack>> track =
        co_await attempt(GstCaptureTrack::open(GstCaptureTrack::Kind::microphone, source,
                                               GstCaptureTrack::microphoneChain(request, probeName)),
                         lcCalls);
    // attempt() turns the exception into a value, so the probe, not yet handed to a track, can be
    // released before the same error is thrown on.
    if (!track) {
        if (probe) gst_object_unref(probe);
        std::rethrow_exception(track.failure());
    }
    (*track)->keepEchoProbe(probe);
    co_return track.take();
}

QCoro::Task<std::shared_ptr<CaptureTrack>> WebRtcBackend::captureCamera(CameraCaptureRequest request) {
    ensureGstreamer();
    if (!request.deviceId) throw MediaError(QStringLiteral("no camera"));
    if (testsources::isCamera(*request.deviceId))
        co_return co_await GstCaptureTrack::open(GstCaptureTrack::Kind::camera,
                                                 makeElement(testsources::cameraSource(*request.deviceId)),
                                                 GstCaptureTrack::cameraChain(request));
    // Carries the error out of the handler: C++ does not allow co_await inside a catch block, and
    // the second try has to await.
    std::optional<MediaError> rawFailure;
    try {
        GstElement* source =
            co_await MediaDevices::createElementAside(QStringLiteral("videoinput"), *request.deviceId);
        co_return co_await GstCaptureTrack::open(GstCaptureTrack::Kind::camera, source,
                                                 GstCaptureTrack::cameraChain(request));
    } catch (const MediaError& e) {
        rawFailure = e;
    }
    // Some cameras give only JPEG; one that could not even start is not tried again.
    if (rawFailure->text.contains(QLatin1String("did not start")) ||
        rawFailure->text.contains(QLatin1String("no such device")))
        throw *rawFailure;
    CallDiag::log(QStringLiteral("camera raw capture failed, trying jpeg: ") + rawFailure->text);
    // A new source is made for the second try, because the first one was given to the open that
    // failed.
    GstElement* source =
        co_await MediaDevices::createElementAside(QStringLiteral("videoinput"), *request.deviceId);
    co_return co_await GstCaptureTrack::open(GstCaptureTrack::Kind::camera, source,
                                             GstCaptureTrack::cameraChain(request, true));
}

QCoro::Task<std::shared_ptr<CaptureTrack>> WebRtcBackend::captureScreen(ScreenCaptureRequest request) {
    ensureGstreamer();
    GstElement* source = nullptr;
    // The portal hands out its source asynchronously, so its id is told apart first. Any other id
    // is looked up among the listed X11 screens and windows, where an unknown one gives null.
    if (request.sourceId == ScreenPortal::sourceId())
        source = co_await ScreenPortal::open();
    else
        source = ScreenSources::sourceElement(request.sourceId);
    co_return co_await GstCaptureTrack::open(GstCaptureTrack::Kind::screen, source,
                                             GstCaptureTrack::screenChain(request));
}

QList<MediaDevice> WebRtcBackend::devices() {
    QList<MediaDevice> all = MediaDevices::enumerate();
    // Under QUORVANE_TEST_SOURCES a machine without a microphone or camera calls with the test tone
    // and two test pictures, as the voice and round notes record them.
    if (!diagFlag(QStringLiteral("TEST_SOURCES"))) return all;
    // Each kind is filled in separately, so a machine with a microphone but no camera keeps its
    // real microphone. The capture functions recognise the added ids and build test sources for
    // them.
    if (MediaDevices::ofKind(all, QStringLiteral("audioinput")).isEmpty())
        all << MediaDevice{kTestMicId, QStringLiteral("Тестовый звук"), QStringLiteral("audioinput")};
    if (MediaDevices::ofKind(all, QStringLiteral("videoinput")).isEmpty())
        for (int i = 0; i < 2; ++i)
            all << MediaDevice{testsources::cameraId(i), testsources::cameraName(i),
                               QStringLiteral("videoinput")};
    return all;
}

std::optional<QString> WebRtcBackend::defaultAudio(bool capture) {
    return DefaultAudioEndpoint::id(capture);
}

std::unique_ptr<PeerConnection> WebRtcBackend::createPeerConnection(const QJsonObject& config) {
    ensureGstreamer();
    auto pc = std::make_unique<WebRtcPeerConnection>(config, m_options);
    // The list does not own its entries, since the caller gets the unique_ptr. Entries that have
    // turned null are swept out before the new one joins.
    connections.removeAll(nullptr);
    connections.append(pc.get());
    return pc;
}

// ---- one connection ----

WebRtcPeerConnection::WebRtcPeerConnection(const QJsonObject& config, WebRtcOptions options)
    : m_passed(options.passed)
    , m_options(std::move(options)) {
    // Needed for stateChanged to carry its argument through a queued connection.
    qRegisterMetaType<PeerConnection::State>();
    // The captured microphone arrives in 10 ms blocks through an appsrc; tests send a tone instead.
    const QString audioSource =
        m_options.testToneHz
            ? QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1 ! audioconvert ! "
                             "audioresample ! level name=miclevel interval=100000000")
                  .arg(*m_options.testToneHz)
            : QStringLiteral("appsrc name=mic is-live=true format=time do-timestamp=true "
                             "caps=audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved ! "
                             "audioconvert ! audioresample");
    // Two send branches beside webrtcbin, each ending in a named queue whose output is left open
    // for linkSender() to connect. The element names are looked up further down, so they have to
    // match. A key frame comes after 60 frames at the latest, two seconds at 30 frames a second.
    const QString description =
        QStringLiteral(
            "webrtcbin name=wb bundle-policy=max-bundle "
            "%1 ! queue ! opusenc ! rtpopuspay pt=%2 ! "
            "application/x-rtp,media=audio,encoding-name=OPUS,payload=%2 ! queue name=aout "
            "appsrc name=camera is-live=true format=time do-timestamp=true "
            "caps=video/x-raw,format=RGBx,width=%3,height=%4,framerate=%5/1 ! videoconvert ! queue ! "
            "vp8enc name=venc deadline=1 keyframe-max-dist=60 ! rtpvp8pay pt=%6 ! "
            "application/x-rtp,media=video,encoding-name=VP8,payload=%6 ! queue name=vout")
            .arg(audioSource)
            .arg(kOpusPt)
            .arg(m_options.cameraSize.width())
            .arg(m_options.cameraSize.height())
            .arg(m_options.cameraFps)
            .arg(kVp8Pt);
    GError* error = nullptr;
    m_pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // A constructor that throws gets no destructor call, so a partly built pipeline has to be
    // released here.
    if (error) {
        const QString text = QString::fromUtf8(error->message);
        g_error_free(error);
        if (m_pipeline) gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        throw MediaError(QStringLiteral("pipeline: ") + text);
    }
    // Counted until the pipeline is freed, not merely let go: a reference left anywhere keeps it counted.
    ++g_livePipelines;
    g_object_weak_ref(
        G_OBJECT(m_pipeline), [](gpointer, GObject*) { --g_livePipelines; }, nullptr);
    // Each lookup returns a reference of our own, which the destructor gives back. m_mic stays
    // null when the tone replaces the appsrc, and setAudioTrack() then does nothing.
    m_webrtc = gst_bin_get_by_name(GST_BIN(m_pipeline), "wb");
    m_camera = gst_bin_get_by_name(GST_BIN(m_pipeline), "camera");
    m_mic = gst_bin_get_by_name(GST_BIN(m_pipeline), "mic");

    const IceConfig ice = iceConfigFrom(config.value(QLatin1String("iceServers")).toArray());
    if (!ice.stunServer.isEmpty())
        g_object_set(m_webrtc, "stun-server", ice.stunServer.toUtf8().constData(), nullptr);
    for (const QString& dropped : ice.dropped)
        CallDiag::log(QStringLiteral("ice: extra stun dropped ") + dropped);
    for (const QString& turn : ice.turnUrls) {
        gboolean added = FALSE;
        g_signal_emit_by_name(m_webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
    }
    // Has to be set before the candidate signal is connected, because onIceCandidate() reads it on
    // a GStreamer thread without a lock.
    m_relayOnly = config.value(QLatin1String("iceTransportPolicy")).toString() == QLatin1String("relay");
    if (m_relayOnly)
        g_object_set(m_webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    if (m_options.loopbackOnly) {
        GstWebRTCICE* agent = nullptr;
        g_object_get(m_webrtc, "ice-agent", &agent, nullptr);
        if (agent) {
            gboolean added = FALSE;
            // Once a local address is given, the agent gathers candidates on it instead of on all
            // interfaces.
            g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
            gst_object_unref(agent);
        }
    }

    // Audio first, then the video sender that exists on every call.
    const auto linkSender = [this](const char* queueName, GstCaps* preferences) {
        GstElement* queue = gst_bin_get_by_name(GST_BIN(m_pipeline), queueName);
        GstPad* source = gst_element_get_static_pad(queue, "src");
        // The gate goes in before the pad is linked and before the pipeline plays, so no buffer
        // gets by ahead of it.
        gst_pad_add_probe(source, GST_PAD_PROBE_TYPE_BUFFER, gateOutbound, this, nullptr);
        // Requesting the pad creates the transceiver, so the order of the two linkSender() calls
        // sets the order of the media lines: audio first, video second.
        GstPad* sink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
        gst_pad_link(source, sink);
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            // Both directions are on from the start, so video can be received while nothing is fed
            // into the own sender, and a camera can begin later through the same sender.
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV,
                         "codec-preferences", preferences, nullptr);
            gst_object_unref(transceiver);
        }
        // The caps are taken over from the caller, so they must not be used after linkSender()
        // returns. This is why the video caps are written to the log before the call.
        gst_caps_unref(preferences);
        gst_object_unref(sink);
        gst_object_unref(source);
        gst_object_unref(queue);
    };
    linkSender("aout", audioPreferences());
    GstCaps* video = videoPreferences();
    gchar* order = gst_caps_to_string(video);
    CallDiag::log(QStringLiteral("codec prefs: ") + QString::fromUtf8(order));
    g_free(order);
    linkSender("vout", video);

    if (GstElement* encoder = gst_bin_get_by_name(GST_BIN(m_pipeline), "venc")) {
        GstPad* pad = gst_element_get_static_pad(encoder, "src");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countFrame, &m_framesEncoded, nullptr);
        gst_object_unref(pad);
        gst_object_unref(encoder);
    }

    // The handlers get a bare `this`. They are connected before the pipeline plays, so no early
    // signal is missed, and they must be disconnected before this object goes.
    g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), this);
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(onPadAdded), this);
    g_signal_connect(m_webrtc, "notify::connection-state", G_CALLBACK(onStateNotify), this);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, this, nullptr);
    gst_object_unref(bus);

    m_watchdog = new QTimer(this);
    connect(m_watchdog, &QTimer::timeout, this, &WebRtcPeerConnection::_checkSilence);
    m_cameraTimer = new QTimer(this);
    connect(m_cameraTimer, &QTimer::timeout, this, &WebRtcPeerConnection::_pushCameraFrame);

    // Comes last: from here on the callbacks can run on other threads, and they need the fields
    // and timers set up above.
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

WebRtcPeerConnection::~WebRtcPeerConnection() {
    if (!m_pipeline) return;
    // close() normally stops the pipeline on a GStreamer thread. Without it the state change
    // happens here and blocks until the streaming threads have ended.
    if (!m_closed) {
        // Released without close: stop here, the threads must end before the objects go.
        _disconnectAll();
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    }
    // These references come from the lookups in the constructor, from create-data-channel and from
    // _onPadAdded().
    if (m_control) gst_object_unref(m_control);
    if (m_camera) gst_object_unref(m_camera);
    if (m_mic) gst_object_unref(m_mic);
    if (m_playback) gst_object_unref(m_playback);
    // A close that ran past its limit still holds the pipeline: its bus must not reach this object.
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_webrtc);
    gst_object_unref(m_pipeline);
}

void WebRtcPeerConnection::_fromStreaming(std::function<void()> step) {
    // Keeps new steps from being queued once shutdown has begun. Steps queued before that still
    // run, which is why _onState() and _onControlOpen() test m_closed themselves.
    if (m_stopping.load()) return;
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void WebRtcPeerConnection::_disconnectAll() {
    // Set before the handlers are disconnected, so that a callback already running on another
    // thread queues nothing more. The bus handler stays installed until the destructor.
    m_stopping.store(true);
    g_signal_handlers_disconnect_by_data(m_webrtc, this);
    if (m_control) g_signal_handlers_disconnect_by_data(m_control, this);
    m_watchdog->stop();
    m_cameraTimer->stop();
    // The captures outlive the call's pipeline; they stop pushing into it now.
    if (auto* track = dynamic_cast<GstCaptureTrack*>(m_audioTrack.get())) track->feed(nullptr);
    if (auto* track = dynamic_cast<GstCaptureTrack*>(m_videoTrack.get())) track->feed(nullptr);
}

QCoro::Task<> WebRtcPeerConnection::attachTracks(std::shared_ptr<LocalMedia> media, bool) {
    // Senders exist from the start; the tracks only decide what feeds them.
    if (auto* local = dynamic_cast<WebRtcLocalMedia*>(media.get())) setCameraOn(local->video);
    if (media && media->microphone()) setAudioTrack(media->microphone());
    co_return;
}

void WebRtcPeerConnection::setVideoTrack(std::shared_ptr<CaptureTrack> track) {
    if (m_closed) return;
    // The generated picture and a capture push into the same appsrc, so the first stops before the
    // second starts.
    m_cameraTimer->stop();
    // The old track is cut off only when another one replaces it, so setting the same track again
    // does not interrupt it. A null track leaves the sender in place with nothing feeding it.
    if (auto* old = dynamic_cast<GstCaptureTrack*>(m_videoTrack.get()); old && m_videoTrack != track)
        old->feed(nullptr);
    m_videoTrack = std::move(track);
    if (auto* now = dynamic_cast<GstCaptureTrack*>(m_videoTrack.get())) now->feed(m_camera);
}

void WebRtcPeerConnection::setAudioTrack(std::shared_ptr<CaptureTrack> track) {
    // There is no microphone appsrc when the test tone feeds the audio sender.
    if (m_closed || !m_mic) return;
    if (auto* old = dynamic_cast<GstCaptureTrack*>(m_audioTrack.get()); old && m_audioTrack != track)
        old->feed(nullptr);
    m_audioTrack = std::move(track);
    if (auto* now = dynamic_cast<GstCaptureTrack*>(m_audioTrack.get())) {
        now->feed(m_mic);
        // Where the received sound starts playing (another thread) it goes through this probe.
        if (GstElement* probe = now->echoProbe()) {
            // Parked on the pipeline with its own reference, under a key that _onPadAdded() reads
            // with g_object_dup_data. That call takes a reference under the object's lock, so the
            // streaming thread cannot meet a probe being freed. Storing a newer probe releases the
            // former one.
            g_object_set_data_full(G_OBJECT(m_pipeline), "quorvane-echo-probe", gst_object_ref(probe),
                                   gst_object_unref);
            // Sound already playing moves to the new microphone's probe now, not at the next call.
            GstElement* playback = nullptr;
            {
                std::lock_guard<std::mutex> guard(m_outputLock);
                // m_playback is published by a streaming thread. A reference taken under the lock
                // lets the exchange below run without holding it.
                if (m_playback) playback = GST_ELEMENT(gst_object_ref(m_playback));
            }
            if (playback) {
                _swapEchoProbe(playback, probe);
                gst_object_unref(playback);
            }
        }
        // Set after the probe has been stored, so that a streaming thread which sees the flag also
        // finds the probe.
        m_cancelsEcho.store(true);
    }
}

// The playing chain is "… playtail ! [probe] ! playsink": the probe in it is exchanged while the data in
// front of it is held back.
void WebRtcPeerConnection::_swapEchoProbe(GstElement* playback, GstElement* probe) {
    // An element can sit in one bin only, so a probe that already has a parent cannot be added
    // again.
    if (GST_OBJECT_PARENT(probe)) return; // already in place
    GstElement* tail = gst_bin_get_by_name(GST_BIN(playback), "playtail");
    GstPad* feeding = tail ? gst_element_get_static_pad(tail, "src") : nullptr;
    if (tail) gst_object_unref(tail);
    if (!feeding) return;
    struct Swap {
        GstElement* bin;
        GstElement* probe;
    };
    // The exchange happens later, on the streaming thread, when the next data reaches the pad. The
    // struct therefore holds references of its own, and the destroy callback releases them once
    // the pad probe is gone.
    auto* swap = new Swap{GST_ELEMENT(gst_object_ref(playback)), GST_ELEMENT(gst_object_ref(probe))};
    gst_pad_add_probe(
        feeding, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
            auto* swap = static_cast<Swap*>(data);
            // Tested again, because an earlier exchange may have placed the same probe between the
            // request and this call.
            if (GST_OBJECT_PARENT(swap->probe)) return GST_PAD_PROBE_REMOVE;
            GstElement* upstream = gst_pad_get_parent_element(pad);
            GstPad* peer = gst_pad_get_peer(pad);
            GstElement* next = peer ? gst_pad_get_parent_element(peer) : nullptr;
            if (peer) gst_object_unref(peer);
            GstElement* sink = gst_bin_get_by_name(GST_BIN(swap->bin), "playsink");
            // If any of the three is missing the chain is left as it is and goes on playing.
            if (upstream && next && sink) {
                gst_element_unlink(upstream, next);
                // When something stands between the tail and the sink it is the former echo probe:
                // "playtail ! old ! playsink".
                if (next != sink) {
                    // The old probe leaves the chain.
                    gst_element_unlink(next, sink);
                    // An element has to be in NULL before its last reference goes. `next` still
                    // holds one here, so it outlives its removal from the bin.
                    gst_element_set_state(next, GST_STATE_NULL);
                    gst_bin_remove(GST_BIN(swap->bin), next);
                }
                // The bin takes its own reference; the swap's goes with the swap.
                gst_bin_add(GST_BIN(swap->bin), swap->probe);
                // When the new probe cannot be linked, the tail is joined straight to the sink:
                // the sound goes on without a probe.
                if (!gst_element_link_many(upstream, swap->probe, sink, nullptr)) {
                    gst_bin_remove(GST_BIN(swap->bin), swap->probe);
                    gst_element_link(upstream, sink);
                } else {
                    // The added probe is still stopped, and has to reach the bin's state before
                    // the held data is let through.
                    gst_element_sync_state_with_parent(swap->probe);
                }
            }
            if (sink) gst_object_unref(sink);
            if (next) gst_object_unref(next);
            if (upstream) gst_object_unref(upstream);
            // Removing the pad probe also lifts the block, and the held data flows on through the
            // new chain.
            return GST_PAD_PROBE_REMOVE;
        },
        swap,
        [](gpointer data) {
            auto* swap = static_cast<Swap*>(data);
            gst_object_unref(swap->probe);
            gst_object_unref(swap->bin);
            delete swap;
        });
    gst_object_unref(feeding);
}

QString WebRtcPeerConnection::playingEchoProbe() const {
    GstElement* playback = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        if (m_playback) playback = GST_ELEMENT(gst_object_ref(m_playback));
    }
    if (!playback) return {};
    QString name;
    // Looks at the element directly in front of the sink and names it if its factory is the echo
    // probe's. The result is empty when nothing is playing yet or when the tail feeds the sink
    // directly. The factory is borrowed and so is not released.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(playback), "playsink");
    GstPad* sinkPad = sink ? gst_element_get_static_pad(sink, "sink") : nullptr;
    GstPad* peer = sinkPad ? gst_pad_get_peer(sinkPad) : nullptr;
    GstElement* before = peer ? gst_pad_get_parent_element(peer) : nullptr;
    GstElementFactory* factory = before ? gst_element_get_factory(before) : nullptr;
    if (factory &&
        g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "webrtcechoprobe") == 0)
        name = QString::fromUtf8(GST_OBJECT_NAME(before));
    if (before) gst_object_unref(before);
    if (peer) gst_object_unref(peer);
    if (sinkPad) gst_object_unref(sinkPad);
    if (sink) gst_object_unref(sink);
    gst_object_unref(playback);
    return name;
}

QCoro::Task<QString> WebRtcPeerConnection::_describe(bool offer) {
    if (m_closed) throw MediaError(QStringLiteral("webrtc: closed"));
    // The pointer is captured instead of `this`, and past the wait the function reads only its own
    // locals and arguments.
    GstElement* webrtc = m_webrtc;
    const char* action = offer ? "create-offer" : "create-answer";
    auto emitWith = [webrtc, action](GstPromise* promise) {
        g_signal_emit_by_name(webrtc, action, nullptr, promise);
    };
    auto waiter = co_await awaitPromise(emitWith);
    const QString error = replyError(waiter->reply);
    if (!error.isEmpty()) throw MediaError(error);
    GstWebRTCSessionDescription* description = nullptr;
    // The reply stores the description under the name of its kind. The structure hands out a copy,
    // which is freed below together with the SDP message inside it.
    gst_structure_get(waiter->reply, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                      &description, nullptr);
    if (!description) throw MediaError(QStringLiteral("webrtc: no description"));
    gchar* text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    co_return sdp;
}

QCoro::Task<QString> WebRtcPeerConnection::createOffer() {
    co_return co_await _describe(true);
}

QCoro::Task<QString> WebRtcPeerConnection::createAnswer() {
    co_return co_await _describe(false);
}

QCoro::Task<> WebRtcPeerConnection::_apply(bool local, QString type, QString sdp) {
    if (m_closed) throw MediaError(QStringLiteral("webrtc: closed"));
    GstSDPMessage* message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK || !message)
        throw MediaError(QStringLiteral("webrtc: unreadable sdp"));
    // Any type other than "offer" is applied as an answer.
    const GstWebRTCSDPType kind =
        type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    // Takes over `message`, so freeing the description after the wait releases both.
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(kind, message);
    GstElement* webrtc = m_webrtc;
    const char* action = local ? "set-local-description" : "set-remote-description";
    auto emitWith = [webrtc, action, description](GstPromise* promise) {
        g_signal_emit_by_name(webrtc, action, description, promise);
    };
    auto waiter = co_await awaitPromise(emitWith);
    gst_webrtc_session_description_free(description);
    // An empty reply is success here.
    if (waiter->reply) {
        const QString error = replyError(waiter->reply);
        if (!error.isEmpty()) throw MediaError(error);
    }
}

QCoro::Task<> WebRtcPeerConnection::setLocalDescription(QString type, QString sdp) {
    co_await _apply(true, type, sdp);
}

QCoro::Task<> WebRtcPeerConnection::setRemoteDescription(QString type, QString sdp) {
    co_await _apply(false, type, sdp);
}

QCoro::Task<> WebRtcPeerConnection::addCandidate(QJsonObject candidate) {
    if (m_closed) co_return;
    const QString line = candidate.value(QLatin1String("candidate")).toString();
    // The media line is found by its index alone; sdpMid is not read, and a candidate without a
    // numeric index is ignored.
    const QJsonValue index = candidate.value(QLatin1String("sdpMLineIndex"));
    if (line.isEmpty() || !index.isDouble()) co_return;
    const double mline = std::trunc(index.toDouble());
    // Truncation makes 1.7 count as 1, while -1 and 64 are ignored. Written as a negated range it
    // also turns NaN away, and it has to come before the cast, since converting an out-of-range
    // double to guint is undefined.
    if (!(mline >= 0 && mline < 64)) co_return;
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mline), line.toUtf8().constData());
}

QCoro::Task<> WebRtcPeerConnection::close() {
    if (m_closed) co_return;
    // Set before the wait, so that tracks, descriptions, candidates and control texts arriving
    // meanwhile are refused. A second close() returns at once and does not wait for the first.
    m_closed = true;
    _disconnectAll();
    // Reaching NULL joins GStreamer's threads: done on GStreamer's own pool, never on the UI thread.
    auto waiter = std::make_unique<PromiseWaiter>();
    struct Job {
        GstElement* pipeline;
        PromiseWaiter* waiter;
    };
    // The job holds its own reference to the pipeline, because this object may be destroyed while
    // the state change is still running.
    auto* job = new Job{GST_ELEMENT(gst_object_ref(m_pipeline)), waiter.get()};
    gst_element_call_async(
        m_pipeline,
        [](GstElement*, gpointer data) {
            auto* job = static_cast<Job*>(data);
            gst_element_set_state(job->pipeline, GST_STATE_NULL);
            // Let go before the waiter is woken, so the job no longer keeps the pipeline alive
            // when close() resumes.
            gst_object_unref(job->pipeline);
            PromiseWaiter* waiter = job->waiter;
            QMetaObject::invokeMethod(
                waiter, [waiter] { waiter->finish(nullptr); }, Qt::QueuedConnection);
        },
        job, [](gpointer data) { delete static_cast<Job*>(data); });
    // Watches for this object being destroyed during the wait; without it the lines after the wait
    // would touch freed memory.
    QPointer<WebRtcPeerConnection> self(this);
    co_await awaitSignal(waiter.get(), &PromiseWaiter::finished);
    // The waiter is ours, the connection may have gone meanwhile.
    if (!self) co_return;
    // Closed is reported once at most. _onState() ignores what webrtcbin says after m_closed is
    // set, but may have passed on a Closed before that.
    if (m_reported != State::Closed) {
        m_reported = State::Closed;
        Q_EMIT stateChanged(State::Closed);
    }
}

void WebRtcPeerConnection::stopMediaForTests() {
    _disconnectAll();
    m_stopping.store(false); // the engine still hears this side's own watchdog
    m_closed = true;
    // Unlike close(), this stops the pipeline on the calling thread and emits no stateChanged. A
    // later close() finds m_closed set and returns at once.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
}

// ---- control channel ----

void WebRtcPeerConnection::openControlChannel() {
    if (m_control || m_closed) return;
    // "negotiated" means the channel is not announced in-band: both peers have to create it with
    // the same id, 5. It is ordered, and -1 sets no limit on lifetime or retransmissions, so
    // delivery is reliable.
    GstStructure* options =
        gst_structure_new("options", "negotiated", G_TYPE_BOOLEAN, TRUE, "id", G_TYPE_INT, 5, "ordered",
                          G_TYPE_BOOLEAN, TRUE, "max-packet-lifetime", G_TYPE_INT, -1, "max-retransmits",
                          G_TYPE_INT, -1, "protocol", G_TYPE_STRING, "sctp", nullptr);
    GstWebRTCDataChannel* channel = nullptr;
    g_signal_emit_by_name(m_webrtc, "create-data-channel", "ctl", options, &channel);
    gst_structure_free(options);
    if (!channel) {
        CallDiag::log(QStringLiteral("ctl: not created"));
        return;
    }
    _wireControl(channel);
}

void WebRtcPeerConnection::_wireControl(GstWebRTCDataChannel* channel) {
    // Takes over the reference returned by create-data-channel; the destructor releases it.
    m_control = channel;
    g_signal_connect(channel, "on-open", G_CALLBACK(onControlOpen), this);
    g_signal_connect(channel, "on-message-string", G_CALLBACK(onControlText), this);
}

void WebRtcPeerConnection::_onControlOpen() {
    // Lets controlOpened() go out once, and not for a step that was queued before the connection
    // closed.
    if (m_controlOpen || m_closed) return;
    m_controlOpen = true;
    Q_EMIT controlOpened();
}

void WebRtcPeerConnection::sendControl(const QString& text) {
    // Text sent before the channel opens or after the close is dropped, not queued, so a sender
    // has to wait for controlOpened().
    if (!m_control || !m_controlOpen || m_closed) return;
    gst_webrtc_data_channel_send_string(m_control, text.toUtf8().constData());
}

// ---- state and loss ----

void WebRtcPeerConnection::_onState(int gstState) {
    State state = State::New;
    switch (GstWebRTCPeerConnectionState(gstState)) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        state = State::New;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        state = State::Connecting;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        state = State::Connected;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        state = State::Disconnected;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        state = State::Failed;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        state = State::Closed;
        break;
    }
    // Repeated states and steps that were queued before the close end here, so listeners hear
    // changes only.
    if (m_closed || state == m_reported) return;
    m_reported = state;
    if (state == State::Connected) {
        // Silence is counted from the moment of connecting. Without this the first check would
        // compare against an older time and could report a loss at once.
        m_lastInboundMs.store(nowMs());
        m_silent = false;
        m_watchdog->start(500);
    }
    Q_EMIT stateChanged(state);
}

void WebRtcPeerConnection::_checkSilence() {
    // webrtcbin never notices a peer that went away: no inbound RTP for a while counts as disconnected.
    const bool silent = nowMs() - m_lastInboundMs.load() > m_options.silenceLimitMs;
    // Emits on a change of m_silent only, not at each tick. m_reported is left at Connected on
    // purpose: it holds webrtcbin's own state, and returning RTP can then bring Connected back.
    // With a limit of 3000 ms and a check each 500 ms, a silent peer would be noticed after about
    // 3 to 3.5 seconds.
    if (silent == m_silent || m_reported != State::Connected) return;
    m_silent = silent;
    Q_EMIT stateChanged(silent ? State::Disconnected : State::Connected);
}

// ---- remote media ----

void WebRtcPeerConnection::_onPadAdded(GstPad* pad) {
    // Runs on a streaming thread: only GStreamer plumbing here, the engine hears of it on the UI thread.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC || m_stopping.load()) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // The pad may have no fixed caps yet; a query then gives what it can carry.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    const auto field = [s](const char* name) {
        const char* value = s ? gst_structure_get_string(s, name) : nullptr;
        return value ? QString::fromUtf8(value) : QString();
    };
    const QString media = field("media");
    const QString encoding = field("encoding-name").toUpper();
    // The structure belongs to the caps, so both strings had to be copied out before this.
    if (caps) gst_caps_unref(caps);
    // Installed before the pad is linked, so that the first packet is already stopped when the
    // peer is not admitted.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countInbound, this, nullptr);
    // Depayloaded and decoded by name: decodebin does not pick RTP depayloaders.
    QString description = QStringLiteral("fakesink sync=false async=false");
    // Other media keeps the fakesink from above: a pad left unlinked would answer its first buffer
    // with a not-linked error.
    if (media == QLatin1String("audio") && encoding == QLatin1String("OPUS")) {
        description =
            QStringLiteral("queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! "
                           "level name=remotelevel interval=100000000 ! audioconvert name=playtail");
    } else if (media == QLatin1String("video") &&
               (encoding == QLatin1String("VP8") || encoding == QLatin1String("VP9"))) {
        // The codec name completes the element names: VP9 gives rtpvp9depay and vp9dec. The
        // appsink holds two frames and drops the oldest when full, so a slow reader loses frames
        // instead of falling behind.
        const QString codec = encoding.toLower();
        description =
            QStringLiteral("queue ! rtp%1depay ! %1dec ! videoconvert ! video/x-raw,format=RGBx ! "
                           "appsink name=remotevideo emit-signals=true sync=false max-buffers=2 drop=true")
                .arg(codec);
    }
    GError* error = nullptr;
    // TRUE gives the bin ghost pads for the ends left unlinked: "sink" in front, and "src" for the
    // open audio tail.
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error) {
        g_error_free(error);
        if (bin) gst_object_unref(bin);
        return;
    }
    if (GstElement* tail = gst_bin_get_by_name(GST_BIN(bin), "playtail")) {
        // The tail's free pad was ghosted; the output links there instead.
        if (GstPad* ghost = gst_element_get_static_pad(bin, "src")) {
            gst_element_remove_pad(bin, ghost);
            gst_object_unref(ghost);
        }
        // The echo probe hears what is played, so the microphone can cancel it.
        GstElement* last = tail;
        // The reference is taken inside the lookup, so a new microphone replacing the stored probe
        // at this moment cannot free it under us.
        gpointer wanted = m_cancelsEcho.load() ? g_object_dup_data(
                                                     G_OBJECT(m_pipeline), "quorvane-echo-probe",
                                                     [](gpointer probe, gpointer) -> gpointer {
                                                         return probe ? gst_object_ref(probe) : nullptr;
                                                     },
                                                     nullptr)
                                               : nullptr;
        auto* probe = static_cast<GstElement*>(wanted);
        // The bin takes a reference of its own (the probe is not floating): ours is let go below.
        if (probe && !GST_OBJECT_PARENT(probe) && gst_bin_add(GST_BIN(bin), probe))
            if (gst_element_link(tail, probe)) last = probe;
        if (probe) gst_object_unref(probe);
        // One hold from reading the output to publishing the bin: a device chosen meanwhile is either
        // used here or moved to by setOutput.
        std::lock_guard<std::mutex> output(m_outputLock);
        GstElement* sink = _outputElement(m_outputId, m_options.headless);
        gst_bin_add(GST_BIN(bin), sink);
        gst_element_link(last, sink);
        gst_object_unref(tail);
        // The first audio bin is the one setOutput() and the echo probe exchange work on. It is
        // published with a reference that the destructor releases.
        if (!m_playback) m_playback = GST_ELEMENT(gst_object_ref(bin));
    }
    gst_bin_add(GST_BIN(m_pipeline), bin);
    if (GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "remotevideo")) {
        g_signal_connect(sink, "new-sample", G_CALLBACK(onVideoSample), this);
        GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, countFrame, &m_framesDecoded, nullptr);
        gst_object_unref(sinkPad);
        gst_object_unref(sink);
    }
    // The bin has to follow the pipeline's state before the pad is linked, because stopped
    // elements refuse the data that would arrive at once.
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    if (media == QLatin1String("audio")) _fromStreaming([this] { Q_EMIT remoteAudio(); });
    if (media == QLatin1String("video")) _fromStreaming([this] { Q_EMIT remoteVideo(); });
}

void WebRtcPeerConnection::_onLevel(const QString& name, double rmsDb) {
    // Turns dB into a share of full scale kept in thousandths: 0 dB gives 1000, -20 dB gives 100,
    // and the minus infinity of complete silence gives 0. stats() divides by 1000 again.
    const double linear = std::isfinite(rmsDb) ? std::pow(10.0, rmsDb / 20.0) : 0.0;
    const int milli = int(std::lround(std::clamp(linear, 0.0, 1.0) * 1000));
    if (name == QLatin1String("miclevel"))
        m_micLevelMilli.store(milli);
    else if (name.startsWith(QLatin1String("remotelevel")))
        m_remoteLevelMilli.store(milli);
}

void WebRtcPeerConnection::_onVideoSample(QImage frame) {
    _fromStreaming([this, frame] {
        // Written on the object's thread, where stats() reads it, so the size needs no lock.
        m_remoteSize = frame.size();
        Q_EMIT remoteFrame(frame);
    });
}

void WebRtcPeerConnection::requestKeyFrame() {
    if (m_closed) return;
    GstEvent* event =
        gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, gst_structure_new("GstForceKeyUnit", "all-headers",
                                                                          G_TYPE_BOOLEAN, TRUE, nullptr));
    // Travels upstream from the receiver to webrtcbin, which asks the peer for a key frame.
    GstIterator* pads = gst_element_iterate_src_pads(m_webrtc);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
        GstPad* pad = GST_PAD(g_value_get_object(&item));
        // Sending consumes a reference, so each pad gets its own and the original is released
        // after the loop.
        gst_pad_send_event(pad, gst_event_ref(event));
        // Releases the pad the iterator put into the value, which makes it ready for the next one.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(pads);
    gst_event_unref(event);
}

// ---- the received sound's output ----

// Runs on a streaming thread (pad-added) or the UI thread; only reads what the UI thread set before.
GstElement* WebRtcPeerConnection::_outputElement(const QString& outputId, bool headless) {
    // Makes the sink for received sound under the name "playsink", by which the exchange code
    // finds it again. An empty id, or a device for which no element can be made, falls back to the
    // automatic sink, or to a fakesink when headless.
    GstElement* sink = nullptr;
    if (!outputId.isEmpty()) sink = MediaDevices::createElement(QStringLiteral("audiooutput"), outputId);
    if (!sink)
        sink = gst_element_factory_make(headless ? "fakesink" : "autoaudiosink", "playsink");
    else
        g_object_set(sink, "name", "playsink", nullptr);
    // Keeps a sink added to a running pipeline from holding up the state change until its first
    // buffer arrives. Not each sink has the property, hence the test.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "async"))
        g_object_set(sink, "async", FALSE, nullptr);
    return sink;
}

bool WebRtcPeerConnection::setOutput(const QString& deviceId) {
    if (m_closed) return false;
    // The device must open before anything moves to it.
    GstElement* trial = MediaDevices::createElement(QStringLiteral("audiooutput"), deviceId);
    if (!trial) return false;
    // A new element has a floating reference; taking it over makes the unref below free the trial
    // element.
    gst_object_ref_sink(trial);
    // A change still in progress counts as opened; an outright failure leaves the present output
    // untouched.
    const bool opens = gst_element_set_state(trial, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
    gst_element_set_state(trial, GST_STATE_NULL);
    gst_object_unref(trial);
    if (!opens) return false;
    GstElement* playback = nullptr; // kept until the connection goes
    {
        std::lock_guard<std::mutex> guard(m_outputLock);
        // Stored in the same hold that reads m_playback: either the bin is already published and
        // is moved below, or _onPadAdded() picks up the new id when it builds one.
        m_outputId = deviceId;
        playback = m_playback;
    }
    GstElement* sink = playback ? gst_bin_get_by_name(GST_BIN(playback), "playsink") : nullptr;
    if (!sink) return true; // the received sound starts on it
    GstElementFactory* factory = gst_element_get_factory(sink);
    if (factory && g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "pulsesink") == 0) {
        // pulsesink moves its running stream to the new device.
        g_object_set(sink, "device", deviceId.toUtf8().constData(), nullptr);
        gst_object_unref(sink);
        return true;
    }
    // Any other sink is exchanged while the data in front of it is held back.
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    GstPad* feeding = sinkPad ? gst_pad_get_peer(sinkPad) : nullptr;
    if (sinkPad) gst_object_unref(sinkPad);
    gst_object_unref(sink);
    if (!feeding) return true;
    struct Swap {
        GstElement* bin;
        QString outputId;
        bool headless;
    };
    // Copies of the id and the flag travel along, because the exchange runs later on the streaming
    // thread. setOutput() returns true without waiting for it, and while no sound flows it stays
    // pending.
    auto* swap = new Swap{GST_ELEMENT(gst_object_ref(playback)), deviceId, m_options.headless};
    gst_pad_add_probe(
        feeding, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
        [](GstPad* pad, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
            auto* swap = static_cast<Swap*>(data);
            // Looked up anew, since another exchange may have replaced the sink after this one was
            // requested.
            GstElement* old = gst_bin_get_by_name(GST_BIN(swap->bin), "playsink");
            GstElement* upstream = gst_pad_get_parent_element(pad);
            if (old && upstream) {
                gst_element_unlink(upstream, old);
                // Stopping the old sink frees its device before the new one is opened.
                gst_element_set_state(old, GST_STATE_NULL);
                gst_bin_remove(GST_BIN(swap->bin), old);
                GstElement* next = _outputElement(swap->outputId, swap->headless);
                gst_bin_add(GST_BIN(swap->bin), next);
                gst_element_link(upstream, next);
                gst_element_sync_state_with_parent(next);
            }
            if (old) gst_object_unref(old);
            if (upstream) gst_object_unref(upstream);
            return GST_PAD_PROBE_REMOVE;
        },
        swap,
        [](gpointer data) {
            auto* swap = static_cast<Swap*>(data);
            gst_object_unref(swap->bin);
            delete swap;
        });
    gst_object_unref(feeding);
    return true;
}

// ---- the camera (a test picture when no capture feeds the sender) ----

void WebRtcPeerConnection::setCameraOn(bool on) {
    if (m_closed) return;
    // Switching on twice does not restart the interval. 30 frames a second give a timer of 33 ms,
    // and a rate of 0 is treated as 1, which avoids a division by zero.
    if (on && !m_cameraTimer->isActive())
        m_cameraTimer->start(1000 / std::max(1, m_options.cameraFps));
    else if (!on)
        m_cameraTimer->stop();
}

void WebRtcPeerConnection::_pushCameraFrame() {
    if (m_closed || !m_camera) return;
    GstCaps* caps =
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBx", "width", G_TYPE_INT,
                            m_options.cameraSize.width(), "height", G_TYPE_INT, m_options.cameraSize.height(),
                            "framerate", GST_TYPE_FRACTION, m_options.cameraFps, 1, nullptr);
    g_object_set(m_camera, "caps", caps, nullptr);
    gst_caps_unref(caps);
    QImage frame(m_options.cameraSize, QImage::Format_RGBX8888);
    // The hue moves by 3 a frame and returns after 120 frames, and the square moves 8 pixels a
    // frame, so a frozen picture can be told from a running one.
    frame.fill(QColor::fromHsv((m_cameraFrame * 3) % 360, 160, 200));
    {
        QPainter painter(&frame);
        const int x = (m_cameraFrame * 8) % std::max(1, frame.width());
        painter.fillRect(x, frame.height() / 3, 60, 60, Qt::white);
    }
    ++m_cameraFrame;
    const gsize size = gsize(frame.sizeInBytes());
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    // The pixels are copied into the buffer, so the image may go while the buffer is still on its
    // way to the encoder.
    gst_buffer_fill(buffer, 0, frame.constBits(), size);
    GstFlowReturn result = GST_FLOW_OK;
    g_signal_emit_by_name(m_camera, "push-buffer", buffer, &result);
    // The push-buffer signal takes a reference of its own, unlike the C function of that purpose,
    // so ours has to be released here.
    gst_buffer_unref(buffer);
}

// ---- certificate and statistics ----

QString WebRtcPeerConnection::peerCertificateSha256() const {
    if (m_closed) return {};
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(m_webrtc, "get-transceivers", &transceivers);
    QString found;
    // Stops at the first transceiver whose transport knows a certificate. With the max-bundle
    // policy the media share one transport, so the first certificate found speaks for the call.
    // Before the DTLS handshake there is none and the result is empty.
    for (guint i = 0; transceivers && i < transceivers->len && found.isEmpty(); ++i) {
        GstWebRTCRTPTransceiver* transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
        if (!transceiver) continue;
        GstWebRTCRTPSender* sender = nullptr;
        g_object_get(transceiver, "sender", &sender, nullptr);
        GstWebRTCDTLSTransport* transport = nullptr;
        if (sender) g_object_get(sender, "transport", &transport, nullptr);
        gchar* pem = nullptr;
        if (transport) g_object_get(transport, "remote-certificate", &pem, nullptr);
        if (pem) found = certificateSha256(QByteArray(pem));
        g_free(pem);
        if (transport) gst_object_unref(transport);
        if (sender) gst_object_unref(sender);
    }
    if (transceivers) g_array_unref(transceivers);
    return found;
}

QCoro::Task<QJsonObject> WebRtcPeerConnection::rawStats() {
    if (m_closed) co_return QJsonObject();
    GstElement* webrtc = m_webrtc;
    // Keeps webrtcbin alive across the wait, since the connection may be destroyed in the
    // meantime.
    gst_object_ref(webrtc);
    auto emitWith = [webrtc](GstPromise* promise) {
        g_signal_emit_by_name(webrtc, "get-stats", nullptr, promise);
    };
    auto waiter = co_await awaitPromise(emitWith);
    gst_object_unref(webrtc);
    co_return gstStatsToJson(waiter->reply);
}

QCoro::Task<QJsonArray> WebRtcPeerConnection::stats(bool full) {
    double mic = m_micLevelMilli.load() / 1000.0;
    // A real capture measures its own level and replaces the value that the test tone's level
    // element reported.
    if (auto* track = dynamic_cast<GstCaptureTrack*>(m_audioTrack.get())) mic = track->level();
    const double remote = m_remoteLevelMilli.load() / 1000.0;
    WebRtcStatsExtras extras;
    // A negative level means that there is no reading, which is passed on as absent and not as
    // silence.
    extras.micLevel = mic >= 0 ? std::optional<double>(mic) : std::nullopt;
    extras.remoteLevel = remote >= 0 ? std::optional<double>(remote) : std::nullopt;
    extras.framesEncoded = m_framesEncoded.load();
    extras.framesDecoded = m_framesDecoded.load();
    extras.remoteSize = m_remoteSize;
    // The generated picture counts while its timer runs; otherwise the attached track's frame size
    // does, and with neither the size is empty.
    extras.sendSize = m_cameraTimer->isActive() ? m_options.cameraSize
                      : m_videoTrack            ? m_videoTrack->frameSize()
                                                : QSize();
    // Without `full`, or after the close, webrtcbin is not asked and the result rests on the
    // extras alone.
    if (!full || m_closed) co_return standardStats(QJsonObject(), extras);
    // Nothing of this object is touched after the wait: it may be released meanwhile.
    co_return standardStats(co_await rawStats(), extras);
}

#include "webrtc_media.moc"
