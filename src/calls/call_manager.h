// The one call engine of the process: places and answers one-to-one calls of a chat over the realtime
// channel, keeps the whole state of the current call, runs its timers and tells the call views. It
// coordinates its parts: the frames on the channel, the connection's media, the local capture and the
// sounds. It can also be built beside the process-wide one with surroundings of its own (tests,
// benchmarks).
#pragma once

#include "calls/call_native.h"
#include "calls/call_phase.h"
#include "calls/call_sounds.h"
#include "calls/call_state.h"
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

class CallCapture;
class CallMedia;
class CallSignalling;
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
    // The screens and windows to share, shown to `progress` as they come; unset: the desktop's own
    // (tests give their own list).
    std::function<QCoro::Task<QList<ScreenSource>>(ScreenSources::Progress progress)> listSources;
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
    // The end of the process, after its event loop: ends a running call and waits for its media to close
    // (at most the close limit). Nothing of the engine runs afterwards.
    void shutdown();
    bool inForeground() const { return m_foreground; }

    // ---- what the views read ----
    CallPhase phase() const { return m_state.phase; }
    const std::optional<QString>& callId() const { return m_state.callId; }
    const std::optional<QString>& chatId() const { return m_state.chatId; }
    const QString& peerId() const { return m_state.peerId; }
    const QString& peerName() const { return m_state.peerName; }
    const std::optional<QString>& peerAvatar() const { return m_state.peerAvatar; }
    bool video() const { return m_state.video; }
    bool isCaller() const { return m_state.isCaller; }
    bool peerRinging() const { return m_state.peerRinging; }
    bool peerOffline() const { return m_state.peerOffline; }
    bool reconnecting() const { return m_state.reconnecting; }
    const std::optional<QString>& endReason() const { return m_state.endReason; }
    const std::optional<QString>& endMessage() const { return m_state.endMessage; }
    qint64 endedAfterMs() const { return m_state.endedAfterMs; }
    bool micOn() const { return m_state.micOn; }
    bool camOn() const { return m_state.camOn; }
    bool screenOn() const { return m_state.screenOn; }
    bool speakerOn() const { return m_state.speakerOn; }
    bool canVideo() const { return m_state.canVideo; }
    bool peerMic() const { return m_state.peerMic; }
    bool peerCam() const { return m_state.peerCam; }
    bool peerScreen() const { return m_state.peerScreen; }
    bool remoteReady() const { return m_state.remoteReady; }
    bool minimized() const { return m_state.minimized; }
    bool inPip() const { return m_state.inPip; }
    qint64 elapsedMs() const { return m_state.elapsedMs; }
    const std::optional<QString>& hint() const { return m_state.hint; }
    void clearHint();
    // A short notice of the call views (a failed list, say), shown on the notice chip.
    void showHint(const QString& text);
    // Four symbols both people compare; empty until the call is active.
    const QStringList& keyEmoji() const { return m_state.keyEmoji; }
    // The latest picture of the remote video (null before the first frame).
    const QImage& remoteFrame() const { return m_state.remoteFrame; }
    double remoteLevel() const { return m_state.remoteLevel; }
    double micLevel() const { return m_state.micLevel; }
    int quality() const { return m_state.quality; }
    bool relayUsed() const { return m_state.relayUsed; }
    int rttMs() const { return m_state.rttMs; }

    // The encryption check's table: 64 distinct emoji, the same in every client.
    static const QStringList& keyEmojiTable();
    // The four symbols of a pair of descriptions, empty when either has no fingerprint.
    static QStringList keyEmojiFor(const QString& localSdp, const QString& remoteSdp);
    // "SHA-256 AB:CD:…" of the first fingerprint line, empty when none.
    static QString sdpFingerprint(const QString& sdp);
    // The video views' sources: null while that side has no video stream.
    VideoRenderer* localRenderer() const { return m_state.localRenderer; }
    VideoRenderer* remoteRenderer() const { return m_state.remoteRenderer; }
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
    // Screens and windows that can be shared, listed aside; empty on any failure. `progress` sees the
    // list as it grows (the names, then each thumbnail).
    QCoro::Task<QList<ScreenSource>> screenSources(ScreenSources::Progress progress = {});

    // ---- devices ----
    // The devices in use (or to be used); the devices panel marks them.
    const std::optional<QString>& micId() const { return m_state.micId; }
    const std::optional<QString>& outId() const { return m_state.outId; }
    const std::optional<QString>& camId() const { return m_state.camId; }
    // Current devices of one kind ("audioinput", "audiooutput", "videoinput") that have an id.
    QList<MediaDevice> devices(const QString& kind);
    // Every current device of the three kinds, listed aside.
    QCoro::Task<QList<MediaDevice>> listDevices();
    // The choice is kept and saved only once the running call has moved to the device.
    QCoro::Task<> selectMic(QString id);
    QCoro::Task<> selectSpeakerDevice(QString id);
    QCoro::Task<> selectCamera(QString id);
    // The next camera of the list, wrapping to the first.
    QCoro::Task<> switchCamera();

    // A method the host process calls: "endCall" or "pip" {on}.
    void onHostMethod(const QString& method, const QVariantMap& arguments = {});
    // A button of the incoming-call notification; nothing happens unless it names the held call.
    void onNotificationAction(const QString& action, const QString& callId);
    // The window's state changed (active means in the foreground).
    void onAppState(Qt::ApplicationState state);

    // ---- tests ----
    CallSounds& soundsForTests() { return *m_sounds; }
    // The views' record, writable: tests set up a call's look without placing it.
    CallState& stateForTests() { return m_state; }
    void notifyForTests() { notify(); }
    PeerConnection* peerConnectionForTests() const;
    bool hasLocalMediaForTests() const;
    CaptureTrack* cameraTrackForTests() const;
    std::shared_ptr<LocalMedia> localMediaForTests() const;
    CaptureTrack* screenTrackForTests() const;
    bool tearingDownForTests() const { return m_teardowns > 0; }
    // The running phase limit (no answer, ring time, ended screen) in ms, or -1.
    int phaseTimerMsForTests() const;
    bool logTickRunningForTests() const;
    bool statsSamplingForTests() const;

Q_SIGNALS:
    void changed();
    void elapsedChanged(qint64 ms);
    void hintChanged();
    void teardownFinished();
    void reaction(const CallReaction& reaction);
    void levelsChanged();
    void remoteFrameChanged();

private:
    // The parts share the call's record and its lifecycle steps.
    friend class CallCapture;
    friend class CallMedia;
    friend class CallSignalling;

    // ---- lifecycle ----
    bool alive(const QString& id) const;
    bool live() const { return m_state.live(); }
    void notify();
    // The log tick and the open log file follow the call.
    void syncLogging();
    void setHint(const QString& text);
    void finish(const QString& reason, const std::optional<QString>& message = std::nullopt);
    void reset();
    QCoro::Task<> stopAll();
    void startTeardown();
    void becomeActive();
    void onRemoteEnded(const QString& reason);
    void armPhaseTimer(int ms, std::function<void()> fire);
    void armConnectTimeout();
    void stopCallTimers();
    void onLogTick();
    QString mediaError(std::exception_ptr failure) const;
    QCoro::Task<> acceptCall(std::optional<bool> withVideo);
    QCoro::Task<> onAnswered(QString sdp);
    // Sends a call frame on the channel, tagged with this device.
    void send(QJsonObject frame, bool queue = true);

    // ---- hooks ----
    void updateService();
    void updatePip();
    void updateProximity();

    CallEnv m_env;
    CallState m_state;
    CallSounds* m_sounds = nullptr;
    LevelSource* m_remoteLevelSource = nullptr;
    LevelSource* m_micLevelSource = nullptr;
    std::unique_ptr<CallSignalling> m_signalling;
    std::unique_ptr<CallMedia> m_media;
    std::unique_ptr<CallCapture> m_capture;

    QTimer* m_ticker = nullptr;
    QTimer* m_phaseTimer = nullptr;
    QTimer* m_connectTimer = nullptr;
    QTimer* m_logTimer = nullptr;
    bool m_logHeld = false;

    int m_teardowns = 0;
    bool m_attached = false;
    bool m_foreground = true;
    bool m_servicePending = false;
    std::optional<CallTarget> m_lastCall;
};
