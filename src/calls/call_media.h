// The connection's media: the peer connection of a call, its state and reconnection, renegotiation over
// call.sdp, the control channel with media states and reactions, the encryption emoji, the remote video
// and the statistics.
#pragma once

#include "calls/media_backend.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class CallManager;
class QTimer;
struct CallState;

class CallMedia : public QObject {
    Q_OBJECT
public:
    explicit CallMedia(CallManager& call);
    ~CallMedia() override;

    static const QStringList& keyEmojiTable();
    static QStringList keyEmojiFor(const QString& localSdp, const QString& remoteSdp);
    static QString sdpFingerprint(const QString& sdp);
    // Whether the description names a fingerprint this side can check against the certificate.
    static bool namesCheckablePrint(const QString& sdp);
    // The end texts of a call whose peer could not be verified.
    static inline const QString kPrintUnknownText =
        QStringLiteral("Звонок прерван: не удалось проверить шифрование");
    static inline const QString kPrintDiffersText =
        QStringLiteral("Звонок прерван: ключ шифрования собеседника не совпал");

    // A new connection for the current call, wired to the engine; throws MediaError.
    void createConnection();
    PeerConnection* connection() const { return m_pc.get(); }
    // The connection leaves the call (for its teardown); nothing it says reaches the engine after.
    std::unique_ptr<PeerConnection> takeConnection();
    void openControlChannel();
    // The descriptions in force, for the encryption emoji and the certificate check.
    void setLocalSdp(const QString& sdp) { m_localSdp = sdp; }
    void setRemoteSdp(const QString& sdp) { m_remoteSdp = sdp; }
    // Before a remote description is applied: one that names no checkable fingerprint ends the call.
    bool acceptsRemotePrint(const QString& sdp);

    void onRemoteRestart();
    QCoro::Task<> onRemoteSdp(QJsonObject frame);
    // The own media state goes over the control channel.
    void sendState();
    void sendReaction(const QString& emoji);

    void stopTimers();
    void reset();
    // The statistics are being sampled (a live call, unless switched off).
    bool statsSampling() const;

private:
    void onPcState(const QString& id, PeerConnection::State state);
    enum class PrintCheck { pending, same, differs, unknown };
    // Pending while the stack cannot show the certificate yet.
    PrintCheck peerCertificateCheck();
    void endUnverified(PrintCheck check);
    void onConnected();
    void onTransportLost(const QString& id, PeerConnection::State state);
    void kickReconnect();
    QCoro::Task<> restartIce(bool force = false);
    void onRemoteFrame(const QImage& frame);
    void bindRemote(bool force = false);
    void watchRemoteVideo();
    void onControlText(const QString& text);
    void controlSend(const QJsonObject& message);
    void computeKey();
    void pollStats();
    QCoro::Task<> collectStats();

    CallManager& m_call;
    CallState& m_state;
    std::unique_ptr<PeerConnection> m_pc;
    int m_certChecks = 0;
    bool m_admitted = false; // the peer's certificate passed: own media and control messages may go
    QString m_localSdp;
    QString m_remoteSdp;
    int m_remoteRebinds = 0;
    QTimer* m_remoteWatch = nullptr;
    QList<qint64> m_reactionTimes; // received reactions taken in the last second
    QTimer* m_statsTimer = nullptr;
    bool m_statsBusy = false;
    int m_statsPolls = 0;
    double m_lastLost = 0;
    double m_lastReceived = 0;
    QTimer* m_reconnectTicker = nullptr;
    QTimer* m_giveUpTimer = nullptr;
    int m_iceRestarts = 0;
    std::optional<qint64> m_lastRestartAt;
    std::optional<QString> m_lastOffer;
};
