// The call media on GStreamer's webrtcbin: one pipeline per call with an Opus sender, one persistent VP8
// sender fed from an appsrc (the camera, later the screen, take turns on it without renegotiation),
// received audio measured and played, received video handed to the UI thread as pictures.
// GStreamer is initialised on the first call, never at start-up.
#pragma once

#include "calls/media_backend.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;
typedef struct _GstElement GstElement;
typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

struct WebRtcOptions {
    // libnice gathers only 127.0.0.1 (tests and benchmarks; never the product).
    bool loopbackOnly = false;
    // Received audio goes to a fakesink instead of the sound card.
    bool headless = false;
    // Tests and benchmarks: the microphone is a sine of this frequency and the camera a painted test
    // picture; unset, the devices of the machine are captured.
    std::optional<double> testToneHz;
    QSize cameraSize{640, 480};
    int cameraFps = 15;
    // Without inbound RTP for this long a connected call counts as disconnected.
    int silenceLimitMs = 4000;
    // Tests: media packets that passed the certificate gate, summed over every connection of the backend.
    struct Passed {
        std::atomic<int> sent{0};
        std::atomic<int> received{0};
    };
    std::shared_ptr<Passed> passed;
};

// What the ICE server list of the server becomes for webrtcbin.
struct IceConfig {
    QString stunServer;   // "stun://host:port", empty for none
    QStringList turnUrls; // "turn(s)://user:pass@host:port?transport=…"
    QStringList dropped;  // further STUN servers, logged
};
IceConfig iceConfigFrom(const QJsonArray& servers);

// Video codecs the receiver can decode, as MIME types in the registry's order.
QStringList receiverVideoCodecs();
// VP8 first, H.265 dropped; unchanged when VP8 is missing.
QStringList preferVp8(const QStringList& mimeTypes);

// SHA-256 of a PEM certificate as "AB:CD:…", empty when it cannot be read.
QString certificateSha256(const QByteArray& pem);

class WebRtcBackend : public MediaBackend {
public:
    explicit WebRtcBackend(WebRtcOptions options = {});

    QCoro::Task<std::shared_ptr<LocalMedia>> openLocal(bool video) override;
    QCoro::Task<std::shared_ptr<LocalMedia>> openCapture(LocalRequest request) override;
    QCoro::Task<std::shared_ptr<CaptureTrack>> captureMicrophone(AudioCaptureRequest request) override;
    QCoro::Task<std::shared_ptr<CaptureTrack>> captureCamera(CameraCaptureRequest request) override;
    QCoro::Task<std::shared_ptr<CaptureTrack>> captureScreen(ScreenCaptureRequest request) override;
    QList<MediaDevice> devices() override;
    std::optional<QString> defaultAudio(bool capture) override;
    std::unique_ptr<PeerConnection> createPeerConnection(const QJsonObject& config) override;

    // Connections made by this backend that still exist.
    QList<QPointer<PeerConnection>> connections;
    // Pipelines of every backend that are not yet freed.
    static int livePipelines();

private:
    WebRtcOptions m_options;
};

class WebRtcPeerConnection : public PeerConnection {
    Q_OBJECT
public:
    WebRtcPeerConnection(const QJsonObject& config, WebRtcOptions options);
    ~WebRtcPeerConnection() override;

    QCoro::Task<> attachTracks(std::shared_ptr<LocalMedia> media, bool caller) override;
    QCoro::Task<QString> createOffer() override;
    QCoro::Task<QString> createAnswer() override;
    QCoro::Task<> setLocalDescription(QString type, QString sdp) override;
    QCoro::Task<> setRemoteDescription(QString type, QString sdp) override;
    QCoro::Task<> addCandidate(QJsonObject candidate) override;
    QCoro::Task<> close() override;

    void openControlChannel() override;
    bool controlOpen() const override { return m_controlOpen; }
    void sendControl(const QString& text) override;

    void admitMedia() override { m_admitted.store(true); }
    bool readsPeerCertificate() const override { return true; }
    QString peerCertificateSha256() const override;

    QCoro::Task<QJsonArray> stats(bool full) override;
    // The stack's own reports, as gstStatsToJson gives them.
    QCoro::Task<QJsonObject> rawStats();

    void setCameraOn(bool on) override;
    void requestKeyFrame() override;
    void setVideoTrack(std::shared_ptr<CaptureTrack> track) override;
    void setAudioTrack(std::shared_ptr<CaptureTrack> track) override;
    bool setOutput(const QString& deviceId) override;

    // ---- tests ----
    // The pipeline stops at once, as when the process dies.
    void stopMediaForTests();
    QSize remoteSize() const { return m_remoteSize; }
    int framesDecoded() const { return m_framesDecoded.load(); }
    int framesEncoded() const { return m_framesEncoded.load(); }
    // The echo probe the received sound plays through, by name; empty before it plays or without one.
    QString playingEchoProbe() const;
    QString outputId() const {
        std::lock_guard<std::mutex> guard(m_outputLock);
        return m_outputId;
    }

    // ---- GStreamer threads (not for use by the engine) ----
    void _fromStreaming(std::function<void()> step);
    void _onPadAdded(struct _GstPad* pad);
    void _onLevel(const QString& name, double rmsDb);
    void _onVideoSample(QImage frame);
    // On the UI thread, from the stack's connection-state notification.
    void _onState(int gstState);
    void _onControlOpen();
    std::atomic<qint64> m_lastInboundMs{0};
    std::atomic<int> m_framesDecoded{0};
    std::atomic<int> m_framesEncoded{0};
    std::atomic<int> m_micLevelMilli{-1};
    std::atomic<int> m_remoteLevelMilli{-1};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_admitted{false}; // the peer's certificate was checked: media may flow
    std::shared_ptr<WebRtcOptions::Passed> m_passed;
    std::atomic<bool> m_cancelsEcho{false}; // a captured microphone listens to what is played
    bool m_relayOnly = false;               // set before the pipeline starts, read only after

private:
    QCoro::Task<QString> _describe(bool offer);
    QCoro::Task<> _apply(bool local, QString type, QString sdp);
    void _wireControl(GstWebRTCDataChannel* channel);
    void _swapEchoProbe(GstElement* playback, GstElement* probe);
    void _checkSilence();
    void _pushCameraFrame();
    void _disconnectAll();
    static GstElement* _outputElement(const QString& outputId, bool headless);

    WebRtcOptions m_options;
    GstElement* m_pipeline = nullptr;
    GstElement* m_webrtc = nullptr;
    GstElement* m_camera = nullptr; // appsrc of the video sender
    GstElement* m_mic = nullptr;    // appsrc of the audio sender (null with the test tone)
    std::shared_ptr<CaptureTrack> m_audioTrack;
    std::shared_ptr<CaptureTrack> m_videoTrack;
    QString m_outputId;
    // The output and the playing bin are also read and set where received sound starts, on a streaming
    // thread.
    mutable std::mutex m_outputLock;
    GstElement* m_playback = nullptr; // the bin that plays the received sound, once it exists; m_outputLock
    GstWebRTCDataChannel* m_control = nullptr;
    bool m_controlOpen = false;
    bool m_closed = false;
    State m_reported = State::New;
    bool m_silent = false;
    QTimer* m_watchdog = nullptr;
    QTimer* m_cameraTimer = nullptr;
    int m_cameraFrame = 0;
    QSize m_remoteSize;
};
