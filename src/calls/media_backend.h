// What the call engine needs of the media stack: local capture and one peer connection per call.
// The WebRTC implementation plugs in here; until then the product has none and calls end with an error.
#pragma once

#include <QCoroTask>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>

// A failure of the media stack; its text decides which end text a person sees.
struct MediaError : std::exception {
    explicit MediaError(QString text)
        : text(std::move(text)) {}
    const char* what() const noexcept override { return "MediaError"; }
    QString text;
};

// Opened microphone (and camera) of one call.
class LocalMedia {
public:
    virtual ~LocalMedia() = default;
    // Stops every track; the object is released after.
    virtual void stop() = 0;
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
