// The one call engine of the process: places and answers one-to-one calls of a chat over the realtime
// channel, keeps the whole state of the current call, runs its timers and tells the call views.
// It can also be built beside the process-wide one with surroundings of its own (tests, benchmarks).
#pragma once

#include "calls/call_native.h"
#include "calls/call_phase.h"
#include "calls/call_timings.h"
#include "calls/call_video.h"
#include "calls/media_backend.h"
#include "calls/screen_sources.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class Navigator;
class QTimer;
class Realtime;

// An emoji that flies across the call screens; mine: this side sent it.
struct CallReaction {
    QString emoji;
    bool mine = false;
};
Q_DECLARE_METATYPE(CallReaction)

// Whom a new call goes to.
struct CallTarget {
    std::optional<QString> avatarUrl;
    QString chatId;
    QString name;
    QString peerId;
    bool video = false;
};

// Everything the engine uses of the rest of the client.
struct CallEnv {
    Realtime* channel = nullptr;
    std::function<QCoro::Task<QJsonObject>(QString chatId)> prepare;
    // A decline reply into the chat; nobody waits for it.
    std::function<void(QString chatId, QString text)> postMessage;
    std::function<bool(const QString& name)> pref;
    std::function<QString()> deviceId;
    std::shared_ptr<CallNotifier> notifier;
    std::shared_ptr<CallHost> host;
    SoundPlayerFactory makePlayer;
    std::shared_ptr<MediaBackend> media;
    // The screens and windows to share; unset: the desktop's own (tests give their own list).
    std::function<QList<ScreenSource>()> listSources;
    // A clock that never steps (talk time, ended-after).
    std::function<qint64()> monotonicMs;
    CallTimings timings;

    // The signed-in session, the process-wide channel, the desktop's notifications and sounds.
    static CallEnv product();
};

class CallManager : public QObject {
    Q_OBJECT
public:
    static CallManager& instance();
    explicit CallManager(CallEnv env, QObject* parent = nullptr);
    ~CallManager() override;

    // The root navigator the engine opens its call pages on; given once at start.
    std::function<Navigator*()> navigator;

    // One-time wiring to the realtime channel, the host and the notifications; a second call does nothing.
    void attach();
    bool isAttached() const { return m_attached; }
    bool inForeground() const { return m_foreground; }

    // ---- what the views read ----
    CallPhase phase() const { return m_phase; }
    const std::optional<QString>& callId() const { return m_callId; }
    const std::optional<QString>& chatId() const { return m_chatId; }
    const QString& peerId() const { return m_peerId; }
    const QString& peerName() const { return m_peerName; }
    const std::optional<QString>& peerAvatar() const { return m_peerAvatar; }
    bool video() const { return m_video; }
    bool isCaller() const { return m_isCaller; }
    bool peerRinging() const { return m_peerRinging; }
    bool peerOffline() const { return m_peerOffline; }
    bool reconnecting() const { return m_reconnecting; }
    const std::optional<QString>& endReason() const { return m_endReason; }
    const std::optional<QString>& endMessage() const { return m_endMessage; }
    qint64 endedAfterMs() const { return m_endedAfterMs; }
    bool micOn() const { return m_micOn; }
    bool camOn() const { return m_camOn; }
    bool screenOn() const { return m_screenOn; }
    bool speakerOn() const { return m_speakerOn; }
    bool canVideo() const { return m_canVideo; }
    bool peerMic() const { return m_peerMic; }
    bool peerCam() const { return m_peerCam; }
    bool peerScreen() const { return m_peerScreen; }
    bool remoteReady() const { return m_remoteReady; }
    bool minimized() const { return m_minimized; }
    bool inPip() const { return m_inPip; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    const std::optional<QString>& hint() const { return m_hint; }
    void clearHint();
    // A short notice of the call views (a failed list, say), shown on the notice chip.
    void showHint(const QString& text);
    // Four symbols both people compare; empty until the call is active.
    const QStringList& keyEmoji() const { return m_keyEmoji; }
    // The latest picture of the remote video (null before the first frame).
    const QImage& remoteFrame() const { return m_remoteFrame; }
    double remoteLevel() const { return m_remoteLevel; }
    double micLevel() const { return m_micLevel; }
    int quality() const { return m_quality; }
    bool relayUsed() const { return m_relayUsed; }
    int rttMs() const { return m_rttMs; }

    // The encryption check's table: 64 distinct emoji, the same in every client.
    static const QStringList& keyEmojiTable();
    // The four symbols of a pair of descriptions, empty when either has no fingerprint.
    static QStringList keyEmojiFor(const QString& localSdp, const QString& remoteSdp);
    // "SHA-256 AB:CD:…" of the first fingerprint line, empty when none.
    static QString sdpFingerprint(const QString& sdp);
    // The video views' sources: null while that side has no video stream.
    VideoRenderer* localRenderer() const { return m_localRenderer; }
    VideoRenderer* remoteRenderer() const { return m_remoteRenderer; }
    // The levels above as objects the views follow.
    LevelSource* remoteLevelSource() const { return m_remoteLevelSource; }
    LevelSource* micLevelSource() const { return m_micLevelSource; }

    // ---- operations ----
    // Places a call; while a call is under way only expands the overlay for the same chat.
    QCoro::Task<> start(CallTarget target);
    // Answers the ringing call; nothing: as offered.
    QCoro::Task<> accept(std::optional<bool> withVideo = std::nullopt);
    void decline(const QString& reply = {});
    void hangup();
    QCoro::Task<> callBack();
    void dismissEnded();
    // Sends a reaction over the control channel and shows it on this side.
    void sendReaction(const QString& emoji);
    void minimize();
    void expand();
    // Whether the back request was used up by the call.
    QCoro::Task<bool> handleBack();

    // ---- local media ----
    // Mutes or unmutes; the microphone keeps running, so unmuting is immediate.
    void toggleMic();
    QCoro::Task<> toggleCamera();
    // Stops sharing when it runs; otherwise shares the source (only in an active call).
    QCoro::Task<> toggleScreenShare(std::optional<ScreenSource> source = std::nullopt);
    // Screens and windows that can be shared; empty on any failure.
    QCoro::Task<QList<ScreenSource>> screenSources();

    // ---- devices ----
    // The devices in use (or to be used); the devices panel marks them.
    const std::optional<QString>& micId() const { return m_micId; }
    const std::optional<QString>& outId() const { return m_outId; }
    const std::optional<QString>& camId() const { return m_camId; }
    // Current devices of one kind ("audioinput", "audiooutput", "videoinput") that have an id.
    QList<MediaDevice> devices(const QString& kind);
    // The choice is kept and saved only once the running call has moved to the device.
    QCoro::Task<> selectMic(QString id);
    QCoro::Task<> selectSpeakerDevice(QString id);
    QCoro::Task<> selectCamera(QString id);
    // The next camera of the list, wrapping to the first.
    QCoro::Task<> switchCamera();

    // A method the host process calls: "endCall" or "pip" {on}.
    void onHostMethod(const QString& method, const QVariantMap& arguments = {});
    // A button of the incoming-call notification; nothing happens unless it names the held call.
    void _onNotifAction(const QString& action, const QString& callId);
    // The window's state changed (active means in the foreground).
    void _onAppState(Qt::ApplicationState state);

    // Makes a call id: "c" and 22 letters or digits from a secure source.
    static QString _newId();

    // ---- tests ----
    CallSounds& sounds() { return *m_sounds; }
    bool hasPeerConnection() const { return bool(m_pc); }
    PeerConnection* peerConnectionForTests() const { return m_pc.get(); }
    bool hasLocalMedia() const { return bool(m_media); }
    CaptureTrack* cameraTrackForTests() const { return m_camTrack.get(); }
    std::shared_ptr<LocalMedia> localMediaForTests() const { return m_media; }
    CaptureTrack* screenTrackForTests() const { return m_screenTrack.get(); }
    bool tearingDown() const { return m_teardowns > 0; }
    // The running phase limit (no answer, ring time, ended screen) in ms, or -1.
    int phaseTimerMs() const;

Q_SIGNALS:
    void changed();
    void elapsedChanged(qint64 ms);
    void hintChanged();
    void teardownFinished();
    void reaction(const CallReaction& reaction);
    void levelsChanged();
    void remoteFrameChanged();

private:
    friend struct CallManagerTestAccess;

    // ---- lifecycle ----
    bool _alive(const QString& id) const;
    bool _live() const;
    void _notify() { Q_EMIT changed(); }
    void _finish(const QString& reason, const std::optional<QString>& message = std::nullopt);
    void _reset();
    QCoro::Task<> _stopAll();
    void _startTeardown();
    void _becomeActive();
    void _onRemoteEnded(const QString& reason);
    void _armPhaseTimer(int ms, std::function<void()> fire);
    void _armConnectTimeout();
    void _stopCallTimers();
    void _onLogTick();
    QString _mediaError(std::exception_ptr failure) const;
    QCoro::Task<std::shared_ptr<LocalMedia>> _openLocal(bool video);
    void _releaseLocal(std::shared_ptr<LocalMedia> media);
    // Takes the opened media into the call: mic on, the camera when it opened.
    void _adoptLocal(std::shared_ptr<LocalMedia> media);
    // Feeds the new connection from the call's tracks and moves its sound to the chosen output.
    void _attachCapture();

    // ---- devices and capture (capture_controls.cpp) ----
    void _loadSavedDevices();
    void _prepareDevices();
    void _applyDevices();
    void _saveDevice(const QString& key, const QString& id);
    AudioCaptureRequest _audioRequest() const;
    CameraCaptureRequest _cameraRequest() const;
    void _showLocal(const std::shared_ptr<CaptureTrack>& track);
    QCoro::Task<> _cameraOn();
    void _cameraOff();
    QCoro::Task<> _startDesktopShare(ScreenSource source);
    QCoro::Task<> _stopScreen(bool restoreCamera = true);
    void _dropCaptures();
    QCoro::Task<> _acceptCall(std::optional<bool> withVideo);
    QCoro::Task<> _onAnswered(QString sdp);

    // ---- peer connection ----
    void _createPc();
    void _onOwnCandidate(const QString& id, const QJsonObject& candidate);
    void _onRemoteIce(const QJsonObject& candidate);
    QCoro::Task<> _flushIce();
    void _onPcState(const QString& id, PeerConnection::State state);
    void _wireMedia(const QString& id);
    // Empty while the stack cannot show the certificate yet.
    std::optional<bool> _peerCertificateMatches();
    void _onConnected();
    void _onTransportLost(const QString& id, PeerConnection::State state);
    void _kickReconnect();
    QCoro::Task<> _restartIce(bool force = false);
    QCoro::Task<> _onRemoteSdp(QJsonObject frame);
    void _onRemoteRestart();
    void _onRemoteFrame(const QImage& frame);
    void _bindRemote(bool force = false);
    void _watchRemoteVideo();

    // ---- control channel, key, statistics ----
    void _openDataChannel();
    void _onControlText(const QString& text);
    void _sendState();
    void _dcSend(const QJsonObject& message);
    void _computeKey();
    void _pollStats();
    QCoro::Task<> _collectStats();

    // ---- hooks ----
    void _updateService();
    void _updatePip();
    void _updateProximity();

    // ---- signalling ----
    void _sig(QJsonObject frame, bool queue = true);
    void _onWs(const QJsonObject& frame);
    void _onWsReady();
    void _onIncoming(const QJsonObject& frame);
    static bool _wellFormed(const QJsonObject& frame);

    CallEnv m_env;
    CallSounds* m_sounds = nullptr;

    CallPhase m_phase = CallPhase::idle;
    std::optional<QString> m_callId;
    std::optional<QString> m_chatId;
    QString m_peerId;
    QString m_peerName;
    std::optional<QString> m_peerAvatar;
    bool m_video = false;
    bool m_isCaller = false;
    bool m_peerRinging = false;
    bool m_peerOffline = false;
    bool m_reconnecting = false;
    std::optional<qint64> m_connectedAtMs; // monotonic
    std::optional<QString> m_endReason;
    std::optional<QString> m_endMessage;
    qint64 m_endedAfterMs = 0;
    bool m_micOn = true;
    bool m_camOn = false;
    bool m_screenOn = false;
    bool m_speakerOn = false;
    bool m_canVideo = true;
    bool m_peerMic = true;
    bool m_peerCam = false;
    bool m_peerScreen = false;
    bool m_remoteReady = false;
    bool m_minimized = false;
    bool m_inPip = false;
    qint64 m_elapsedMs = 0;
    std::optional<QString> m_hint;
    QPointer<VideoRenderer> m_localRenderer;
    QPointer<VideoRenderer> m_remoteRenderer;
    LevelSource* m_remoteLevelSource = new LevelSource(this);
    LevelSource* m_micLevelSource = new LevelSource(this);

    std::unique_ptr<PeerConnection> m_pc;
    std::shared_ptr<LocalMedia> m_media;
    std::shared_ptr<CaptureTrack> m_camTrack;
    std::shared_ptr<CaptureTrack> m_screenTrack;
    bool m_camBeforeShare = false;
    VideoRenderer* m_ownRenderer = nullptr; // the own camera's pictures; shown while the camera is on
    std::optional<QString> m_micId;
    std::optional<QString> m_outId;
    std::optional<QString> m_camId;
    std::optional<QString> m_savedMic;
    std::optional<QString> m_savedOut;
    std::optional<QString> m_savedCam;
    bool m_savedLoaded = false;
    std::optional<QString> m_remoteOffer;
    QJsonArray m_remoteIce;
    QJsonArray m_pendingIce;
    bool m_iceOpen = false;
    bool m_remoteSet = false;
    QJsonArray m_iceServers;
    bool m_relayOnly = false;
    std::optional<QJsonObject> m_invite;
    QJsonArray m_sentIce;
    std::optional<QString> m_answerSdp;

    QStringList m_keyEmoji;
    int m_certChecks = 0;
    QString m_localSdp;
    QString m_remoteSdp;
    QImage m_remoteFrame;
    int m_remoteRebinds = 0;
    QTimer* m_remoteWatch = nullptr;
    QList<qint64> m_reactionTimes; // received reactions taken in the last second
    double m_remoteLevel = 0;
    double m_micLevel = 0;
    int m_quality = 3;
    bool m_relayUsed = false;
    int m_rttMs = 0;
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

    QTimer* m_ticker = nullptr;
    QTimer* m_phaseTimer = nullptr;
    QTimer* m_connectTimer = nullptr;
    QTimer* m_logTimer = nullptr;
    int m_logTicks = 0;

    int m_teardowns = 0;
    bool m_attached = false;
    bool m_foreground = true;
    bool m_servicePending = false;
    std::optional<CallTarget> m_lastCall;
};
