// What the call engine needs of the media stack: local capture and one peer connection per call.
// The WebRTC implementation plugs in here; until then the product has none and calls end with an error.
#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSize>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include "calls/capture_requests.h"
#include "media/devices.h"

// A failure of the media stack; its text decides which end text a person sees.
struct MediaError : QuorvaneError {
    explicit MediaError(QString text)
        : text(std::move(text)) {}
    const char* what() const noexcept override { return "MediaError"; }
    QString text;
};

// One running capture (microphone, camera or screen); it feeds a sender of the call while attached to it.
class CaptureTrack : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Releases the device; nothing is pushed after.
    virtual void stop() = 0;
    // A muted microphone keeps running and sends silence.
    virtual void setEnabled(bool on) {}
    // Moves a running microphone to another device; false when it cannot be moved in place.
    virtual bool moveTo(const QString& deviceId) { return false; }
    virtual QSize frameSize() const { return {}; }

Q_SIGNALS:
    // Camera pictures for the own preview.
    void preview(const QImage& frame);
};

// Opened microphone (and camera) of one call.
class LocalMedia {
public:
    virtual ~LocalMedia() = default;
    // Stops every track; the object is released after.
    virtual void stop() = 0;
    virtual void setMicEnabled(bool on) {}
    virtual bool hasCamera() const { return false; }
    // The camera opened with the call, handed to the engine, which feeds the video sender with it.
    virtual std::shared_ptr<CaptureTrack> takeCamera() { return {}; }
    virtual std::shared_ptr<CaptureTrack> microphone() const { return {}; }
    // A new microphone in place of the running one (the old one is stopped).
    virtual void replaceMicrophone(std::shared_ptr<CaptureTrack> track) {}
};

// What a call opens at its start: the microphone always, the camera for a video call.
struct LocalRequest {
    AudioCaptureRequest audio;
    std::optional<CameraCaptureRequest> camera;
    std::optional<QString> outputId;
};

class PeerConnection : public QObject {
    Q_OBJECT
public:
    enum class State { New, Connecting, Connected, Disconnected, Failed, Closed };
    Q_ENUM(State)

    using QObject::QObject;

    virtual QCoro::Task<> attachTracks(std::shared_ptr<LocalMedia> media, bool caller) = 0;
    virtual QCoro::Task<QString> createOffer() = 0;
    virtual QCoro::Task<QString> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(QString type, QString sdp) = 0;
    virtual QCoro::Task<> setRemoteDescription(QString type, QString sdp) = 0;
    // {candidate, sdpMid, sdpMLineIndex}
    virtual QCoro::Task<> addCandidate(QJsonObject candidate) = 0;
    // Stops the media flow (the pipeline reaches its null state); the object may be released after.
    virtual QCoro::Task<> close() = 0;

    // The control channel "ctl", negotiated by both sides; made before the offer or the answer.
    virtual void openControlChannel() {}
    virtual bool controlOpen() const { return false; }
    // Text only; lost when the channel is not open.
    virtual void sendControl(const QString& text) {}

    // Media (sound and video, both ways) is held back until the engine has checked the peer's certificate.
    virtual void admitMedia() {}

    // Whether peerCertificateSha256 can be trusted to name the certificate the media are encrypted with.
    virtual bool readsPeerCertificate() const { return false; }
    // "AB:CD:…" of the peer's DTLS certificate, empty while unknown.
    virtual QString peerCertificateSha256() const { return {}; }

    // Reports as {id, type, values} with the standard names; a light sample holds only the audio levels.
    virtual QCoro::Task<QJsonArray> stats(bool full) { co_return QJsonArray(); }

    // The local camera feeds the always-present video sender, or stops feeding it (no renegotiation).
    virtual void setCameraOn(bool on) {}
    // Asks the sender for a key frame, e.g. after the remote picture was re-bound.
    virtual void requestKeyFrame() {}
    // The track that feeds the video sender; null stops the sending (no renegotiation).
    virtual void setVideoTrack(std::shared_ptr<CaptureTrack> track) {}
    // Feeds the audio sender from this microphone.
    virtual void setAudioTrack(std::shared_ptr<CaptureTrack> track) {}
    // Plays the received sound on this output; false when it cannot be opened.
    virtual bool setOutput(const QString& deviceId) { return true; }

Q_SIGNALS:
    void candidateFound(const QJsonObject& candidate);
    void stateChanged(PeerConnection::State state);
    void controlOpened();
    void controlText(const QString& text);
    void remoteAudio();
    void remoteVideo();
    void remoteFrame(const QImage& frame);
};

class MediaBackend {
public:
    virtual ~MediaBackend() = default;
    virtual QCoro::Task<std::shared_ptr<LocalMedia>> openLocal(bool video) = 0;
    // The microphone (a failure throws) and, when asked, the camera (a failure leaves it out).
    virtual QCoro::Task<std::shared_ptr<LocalMedia>> openCapture(LocalRequest request);
    // Each throws MediaError when the device cannot be opened.
    virtual QCoro::Task<std::shared_ptr<CaptureTrack>> captureMicrophone(AudioCaptureRequest request);
    virtual QCoro::Task<std::shared_ptr<CaptureTrack>> captureCamera(CameraCaptureRequest request);
    virtual QCoro::Task<std::shared_ptr<CaptureTrack>> captureScreen(ScreenCaptureRequest request);
    // Microphones, outputs and cameras; empty when the stack lists none.
    virtual QList<MediaDevice> devices() { return {}; }
    virtual std::optional<QString> defaultAudio(bool capture) { return std::nullopt; }
    // config: iceServers, sdpSemantics, iceTransportPolicy, bundlePolicy, rtcpMuxPolicy, iceCandidatePoolSize
    virtual std::unique_ptr<PeerConnection> createPeerConnection(const QJsonObject& config) = 0;
};

// The product's backend until the WebRTC stack lands: opening media fails, so no call pretends to connect.
class UnavailableMediaBackend : public MediaBackend {
public:
    QCoro::Task<std::shared_ptr<LocalMedia>> openLocal(bool video) override;
    std::unique_ptr<PeerConnection> createPeerConnection(const QJsonObject& config) override;
};

// Runs the task; true when it ended within the limit. After a time-out the task runs on by itself,
// and keepAlive is held until it ends, so what the task works on is never released under it.
QCoro::Task<bool> finishWithin(QCoro::Task<> task, int limitMs, std::shared_ptr<void> keepAlive = {});
