#include "calls/call_manager.h"

#include "calls/call_diag.h"
#include "calls/webrtc_media.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/notifications.h"
#include "core/platform.h"
#include "core/realtime.h"
#include "ui/navigator.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>

namespace {

CallManager* g_instance = nullptr;

QString rss() {
    return QStringLiteral("rss=%1MB").arg(CallDiag::rssMb());
}

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MediaError& e) {
        return e.text;
    } catch (const ApiException& e) {
        return e.message;
    } catch (const ConnectionError& e) {
        return QStringLiteral("connection failed ") + e.detail;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

CallEnv CallEnv::product() {
    CallEnv env;
    env.channel = &Realtime::instance();
    env.prepare = [](QString chatId) { return Api::callPrepare(std::move(chatId)); };
    env.postMessage = [](QString chatId, QString text) {
        fireAndForget([chatId, text]() -> QCoro::Task<> { co_await Api::sendMessage(chatId, text); });
    };
    env.pref = [](const QString& name) { return AppState::instance().callPref(name); };
    env.deviceId = [] { return AppState::instance().deviceId(); };
    env.notifier = std::make_shared<DesktopCallNotifier>();
    env.host = std::make_shared<CallHost>();
    env.makePlayer = makeMediaSoundPlayer;
    // GStreamer starts with the first call, not here.
    env.media = std::make_shared<WebRtcBackend>();
    env.monotonicMs = [] {
        static QElapsedTimer clock;
        if (!clock.isValid()) clock.start();
        return clock.elapsed();
    };
    return env;
}

CallManager& CallManager::instance() {
    static CallManager engine(CallEnv::product());
    g_instance = &engine;
    return engine;
}

CallManager::CallManager(CallEnv env, QObject* parent)
    : QObject(parent)
    , m_env(std::move(env)) {
    m_sounds = new CallSounds(m_env.makePlayer, m_env.timings, this);
    m_ticker = new QTimer(this);
    m_phaseTimer = new QTimer(this);
    m_phaseTimer->setSingleShot(true);
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    m_logTimer = new QTimer(this);
    connect(m_logTimer, &QTimer::timeout, this, &CallManager::_onLogTick);
    m_statsTimer = new QTimer(this);
    connect(m_statsTimer, &QTimer::timeout, this, &CallManager::_pollStats);
    // The call views follow objects; the media side publishes plain values.
    connect(this, &CallManager::levelsChanged, this, [this] {
        m_remoteLevelSource->setValue(m_remoteLevel);
        m_micLevelSource->setValue(m_micLevel);
    });
    connect(this, &CallManager::remoteFrameChanged, this, [this] {
        if (!m_remoteRenderer) m_remoteRenderer = new VideoRenderer(this);
        m_remoteRenderer->setFrame(m_remoteFrame);
    });
    m_reconnectTicker = new QTimer(this);
    m_giveUpTimer = new QTimer(this);
    m_giveUpTimer->setSingleShot(true);
    m_remoteWatch = new QTimer(this);
    m_remoteWatch->setSingleShot(true);
}

CallManager::~CallManager() {
    // A connection still held is closed before it is released, even now.
    if (m_media) m_media->stop();
    if (m_pc) {
        std::shared_ptr<PeerConnection> pc(m_pc.release());
        QObject::disconnect(pc.get(), nullptr, this, nullptr);
        auto closing = finishWithin(pc->close(), m_env.timings.ms(CallTimings::kCloseLimitMs), pc);
        Q_UNUSED(closing);
    }
}

// ---- start-up wiring ----

void CallManager::attach() {
    if (m_attached) return;
    m_attached = true;
    // The engine's frame listener comes first in the channel's list.
    m_env.channel->addListener(this, [this](const QJsonObject& frame) { _onWs(frame); });
    m_env.channel->addReadyListener(this, [this] { _onWsReady(); });
    if (this == g_instance) {
        Notif::onCallAction = [](const QString& action, const QString& callId) {
            CallManager::instance()._onNotifAction(action, callId);
        };
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    CallDiag::log(QStringLiteral("app start %1 flags: NO_STATS=%2 NO_ANIM=%3 NO_SOUNDS=%4 QT_QPA_PLATFORM=%5")
                      .arg(rss(), yesNo(diagFlag(QStringLiteral("NO_STATS"))),
                           yesNo(diagFlag(QStringLiteral("NO_ANIM"))),
                           yesNo(diagFlag(QStringLiteral("NO_SOUNDS"))),
                           platform.isEmpty() ? QStringLiteral("-") : QString::fromLocal8Bit(platform)));
    m_logTicks = 0;
    m_logTimer->start(m_env.timings.ms(CallTimings::kLogTickMs));
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const Qt::ApplicationState state = QGuiApplication::applicationState();
        m_foreground = state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
        connect(app, &QGuiApplication::applicationStateChanged, this, &CallManager::_onAppState);
    }
}

void CallManager::_onAppState(Qt::ApplicationState state) {
    m_foreground = state == Qt::ApplicationActive;
    if (!m_foreground) return;
    if (m_phase == CallPhase::incoming) m_env.notifier->cancel();
    if (m_servicePending && _live()) _updateService();
    if (m_inPip) {
        m_inPip = false;
        _notify();
    }
}

void CallManager::_onLogTick() {
    if (_live()) {
        CallDiag::log(QStringLiteral("call %1 %2").arg(callPhaseName(m_phase), rss()));
        return;
    }
    if (m_logTicks % 15 == 0) CallDiag::log(QStringLiteral("idle ") + rss());
    ++m_logTicks;
}

// ---- helpers ----

bool CallManager::_live() const {
    return m_phase != CallPhase::idle && m_phase != CallPhase::ended;
}

bool CallManager::_alive(const QString& id) const {
    return !id.isEmpty() && m_callId == id && _live();
}

void CallManager::clearHint() {
    if (!m_hint) return;
    m_hint.reset();
    Q_EMIT hintChanged();
}

void CallManager::showHint(const QString& text) {
    m_hint = text;
    Q_EMIT hintChanged();
}

QString CallManager::_mediaError(std::exception_ptr failure) const {
    const QString text = failureText(failure).toLower();
    if (text.contains(QLatin1String("permission")) || text.contains(QLatin1String("notallowed")) ||
        text.contains(QLatin1String("denied")))
        return QStringLiteral("Нет доступа к микрофону. Разреши его в настройках системы");
    return QStringLiteral("Не удалось начать звонок");
}

void CallManager::_armPhaseTimer(int ms, std::function<void()> fire) {
    m_phaseTimer->stop();
    QObject::disconnect(m_phaseTimer, nullptr, this, nullptr);
    connect(m_phaseTimer, &QTimer::timeout, this, std::move(fire));
    m_phaseTimer->start(ms);
}

int CallManager::phaseTimerMs() const {
    return m_phaseTimer->isActive() ? m_phaseTimer->interval() : -1;
}

void CallManager::_armConnectTimeout() {
    const QString id = m_callId.value_or(QString());
    m_connectTimer->stop();
    QObject::disconnect(m_connectTimer, nullptr, this, nullptr);
    connect(m_connectTimer, &QTimer::timeout, this, [this, id] {
        if (m_callId != id || m_phase != CallPhase::connecting) return;
        _sig({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
        _finish(QStringLiteral("failed"));
    });
    m_connectTimer->start(m_env.timings.ms(CallTimings::kConnectLimitMs));
}

void CallManager::_stopCallTimers() {
    m_ticker->stop();
    QObject::disconnect(m_ticker, nullptr, this, nullptr);
    m_connectTimer->stop();
    m_statsTimer->stop();
    for (QTimer* timer : {m_reconnectTicker, m_giveUpTimer, m_remoteWatch}) {
        timer->stop();
        QObject::disconnect(timer, nullptr, this, nullptr);
    }
}

// ---- placing a call ----

QCoro::Task<std::shared_ptr<LocalMedia>> CallManager::_openLocal(bool video) {
    QPointer<CallManager> self(this);
    // The last call's devices must be free before they are opened again.
    if (m_teardowns > 0)
        co_await qCoro(this, &CallManager::teardownFinished,
                       std::chrono::milliseconds(m_env.timings.ms(CallTimings::kMediaWaitMs)));
    if (!self) throw MediaError(QStringLiteral("call gone"));
    _prepareDevices();
    LocalRequest request;
    request.audio = _audioRequest();
    if (video) request.camera = _cameraRequest();
    request.outputId = m_outId;
    std::shared_ptr<MediaBackend> media = m_env.media;
    std::shared_ptr<LocalMedia> opened = co_await media->openCapture(request);
    if (self)
        CallDiag::log(
            QStringLiteral("mic opened: tracks=1 constraints=%1 %2").arg(request.audio.describe(), rss()));
    co_return opened;
}

void CallManager::_adoptLocal(std::shared_ptr<LocalMedia> media) {
    m_media = std::move(media);
    m_micOn = true;
    m_camTrack = m_media->takeCamera();
    m_camOn = m_camTrack || m_media->hasCamera();
    _showLocal(m_camTrack);
}

void CallManager::_attachCapture() {
    if (!m_pc) return;
    if (m_camTrack) m_pc->setVideoTrack(m_camTrack);
    _applyDevices();
}

void CallManager::_releaseLocal(std::shared_ptr<LocalMedia> media) {
    if (media) media->stop();
}

QCoro::Task<> CallManager::start(CallTarget target) {
    QPointer<CallManager> self(this);
    if (_live()) {
        if (m_chatId == target.chatId) expand();
        co_return;
    }
    if (m_phase == CallPhase::ended) _reset();
    const QString id = _newId();
    m_callId = id;
    m_chatId = target.chatId;
    m_peerId = target.peerId;
    m_peerName = target.name;
    m_peerAvatar = target.avatarUrl;
    m_video = target.video;
    m_isCaller = true;
    m_peerCam = false;
    m_speakerOn = target.video && m_env.pref(QStringLiteral("speaker"));
    m_minimized = false;
    m_phase = CallPhase::outgoing;
    m_lastCall = target;
    CallDiag::log(QStringLiteral("--- outgoing call video=%1 %2").arg(yesNo(target.video), rss()));
    _notify();
    m_env.host->keepScreenOn(true);

    // The set-up request runs while the devices open; its failure surfaces when it is awaited.
    QCoro::Task<QJsonObject> setup = m_env.prepare(target.chatId);
    try {
        std::shared_ptr<LocalMedia> media = co_await _openLocal(target.video);
        if (!self) co_return;
        if (!_alive(id)) {
            _releaseLocal(media);
            co_return;
        }
        _adoptLocal(media);
        _notify();

        const QJsonObject reply = co_await std::move(setup);
        if (!self) co_return;
        if (!_alive(id)) co_return; // the end of the call released the media
        m_iceServers = QJsonArray();
        for (const QJsonValue& server : reply.value(QLatin1String("ice_servers")).toArray())
            if (server.isObject()) m_iceServers.append(server);
        m_relayOnly = reply.value(QLatin1String("relay")).toBool(false);
        const QJsonObject peer = reply.value(QLatin1String("peer")).toObject();
        if (peer.value(QLatin1String("name")).isString())
            m_peerName = peer.value(QLatin1String("name")).toString();
        if (peer.value(QLatin1String("avatar_url")).isString())
            m_peerAvatar = peer.value(QLatin1String("avatar_url")).toString();

        _createPc();
        PeerConnection* pc = m_pc.get();
        co_await pc->attachTracks(m_media, true);
        if (!self || !_alive(id)) co_return;
        _attachCapture();
        m_canVideo = true;
        _openDataChannel();
        const QString offer = co_await pc->createOffer();
        if (!self || !_alive(id)) co_return;
        co_await pc->setLocalDescription(QStringLiteral("offer"), offer);
        if (!self || !_alive(id) || m_phase != CallPhase::outgoing) co_return;
        m_localSdp = offer;

        const QJsonObject invite{{"type", "call.invite"},
                                 {"call_id", id},
                                 {"chat_id", target.chatId},
                                 {"video", target.video},
                                 {"sdp", offer}};
        m_invite = invite;
        _sig(invite);
        m_iceOpen = true;
        for (const QJsonValue& candidate : std::as_const(m_pendingIce)) {
            m_sentIce.append(candidate);
            _sig({{"type", "call.ice"}, {"call_id", id}, {"candidate", candidate}});
        }
        m_pendingIce = QJsonArray();
        _updateService();
        _armPhaseTimer(m_env.timings.ms(CallTimings::kNoAnswerMs), [this, id] {
            if (m_callId != id || m_phase != CallPhase::outgoing) return;
            _sig({{"type", "call.end"}, {"call_id", id}});
            _finish(QStringLiteral("missed"));
        });
        _notify();
    } catch (const ApiException& refusal) {
        if (!self) co_return;
        // The server refused before any invitation went out: nothing to tell the other side.
        if (_alive(id))
            _finish(refusal.statusCode == 403 ? QStringLiteral("privacy") : QStringLiteral("error"),
                    refusal.message);
    } catch (...) {
        if (!self) co_return;
        const std::exception_ptr failure = std::current_exception();
        CallDiag::log(QStringLiteral("start error: ") + failureText(failure));
        if (_alive(id)) {
            _sig({{"type", "call.end"}, {"call_id", id}}, false);
            _finish(QStringLiteral("error"), _mediaError(failure));
        }
    }
}

// ---- answering ----

QCoro::Task<> CallManager::accept(std::optional<bool> withVideo) {
    if (m_phase != CallPhase::incoming) co_return;
    co_await _acceptCall(withVideo);
}

QCoro::Task<> CallManager::_acceptCall(std::optional<bool> withVideo) {
    QPointer<CallManager> self(this);
    const QString id = m_callId.value_or(QString());
    m_sounds->ring(false);
    m_env.notifier->cancel();
    m_phase = CallPhase::connecting;
    const bool video = withVideo.value_or(m_video);
    CallDiag::log(QStringLiteral("--- accept call video=%1 %2").arg(yesNo(video), rss()));
    m_speakerOn = video && m_env.pref(QStringLiteral("speaker"));
    _notify();
    try {
        if (!m_remoteOffer) throw MediaError(QStringLiteral("no offer"));
        std::shared_ptr<LocalMedia> media = co_await _openLocal(video);
        if (!self) co_return;
        if (!_alive(id)) {
            _releaseLocal(media);
            co_return;
        }
        _adoptLocal(media);
        _createPc();
        PeerConnection* pc = m_pc.get();
        co_await pc->setRemoteDescription(QStringLiteral("offer"), *m_remoteOffer);
        if (!self || !_alive(id)) co_return;
        m_remoteSet = true;
        m_remoteSdp = *m_remoteOffer;
        co_await pc->attachTracks(m_media, false);
        if (!self || !_alive(id)) co_return;
        _attachCapture();
        _openDataChannel();
        const QString answer = co_await pc->createAnswer();
        if (!self || !_alive(id)) co_return;
        co_await pc->setLocalDescription(QStringLiteral("answer"), answer);
        if (!self || !_alive(id)) co_return;
        m_localSdp = answer;
        co_await _flushIce();
        if (!self || !_alive(id)) co_return;
        m_answerSdp = answer;
        _sig({{"type", "call.accept"}, {"call_id", id}, {"sdp", answer}});
        _updateService();
        _armConnectTimeout();
        _notify();
    } catch (...) {
        if (!self) co_return;
        const std::exception_ptr failure = std::current_exception();
        CallDiag::log(QStringLiteral("accept error: ") + failureText(failure));
        if (_alive(id)) {
            _sig({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
            _finish(QStringLiteral("error"), _mediaError(failure));
        }
    }
}

QCoro::Task<> CallManager::_onAnswered(QString sdp) {
    QPointer<CallManager> self(this);
    if (sdp.isEmpty() || !m_pc) co_return;
    const QString id = m_callId.value_or(QString());
    m_sounds->tone(QStringLiteral("none"));
    m_peerRinging = false;
    m_phase = CallPhase::connecting;
    m_phaseTimer->stop();
    _notify();
    PeerConnection* pc = m_pc.get();
    try {
        co_await pc->setRemoteDescription(QStringLiteral("answer"), sdp);
        if (!self || !_alive(id)) co_return;
        m_remoteSet = true;
        m_remoteSdp = sdp;
        co_await _flushIce();
        if (!self || !_alive(id)) co_return;
        _armConnectTimeout();
    } catch (...) {
        if (!self || !_alive(id)) co_return;
        _sig({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
        _finish(QStringLiteral("failed"));
    }
}

// ---- declining, hanging up, calling back ----

void CallManager::decline(const QString& reply) {
    if (m_phase != CallPhase::incoming || !m_callId) return;
    _sig({{"type", "call.decline"}, {"call_id", *m_callId}});
    if (!reply.isEmpty() && m_chatId && !m_chatId->isEmpty() && m_env.postMessage)
        m_env.postMessage(*m_chatId, reply);
    _finish(QStringLiteral("declined_me"));
}

void CallManager::hangup() {
    if (!m_callId) return;
    switch (m_phase) {
    case CallPhase::outgoing:
        _sig({{"type", "call.end"}, {"call_id", *m_callId}});
        _finish(QStringLiteral("cancelled"));
        return;
    case CallPhase::incoming:
        decline();
        return;
    case CallPhase::connecting:
    case CallPhase::active:
        _sig({{"type", "call.end"}, {"call_id", *m_callId}});
        _finish(QStringLiteral("ended"));
        return;
    case CallPhase::ended:
        _reset();
        _notify();
        return;
    case CallPhase::idle:
        return;
    }
}

QCoro::Task<> CallManager::callBack() {
    if (!m_lastCall) co_return;
    const CallTarget target = *m_lastCall;
    co_await start(target);
}

void CallManager::dismissEnded() {
    if (m_phase != CallPhase::ended) return;
    _reset();
    _notify();
}

void CallManager::minimize() {
    if (!_live()) return;
    m_minimized = true;
    _notify();
}

void CallManager::expand() {
    m_minimized = false;
    _notify();
}

QCoro::Task<bool> CallManager::handleBack() {
    if (m_phase == CallPhase::idle || m_inPip) co_return false;
    if (m_minimized) {
        Navigator* root = navigator ? navigator() : nullptr;
        if (root && root->canPop()) co_return false;
        co_return _live();
    }
    if (m_phase == CallPhase::ended)
        dismissEnded();
    else if (m_phase != CallPhase::incoming)
        minimize();
    co_return true;
}

void CallManager::onHostMethod(const QString& method, const QVariantMap& arguments) {
    if (method == QLatin1String("endCall")) {
        if (m_callId)
            hangup();
        else
            m_env.host->service(false, {});
    } else if (method == QLatin1String("pip")) {
        const QVariant on = arguments.value(QStringLiteral("on"));
        m_inPip = on.typeId() == QMetaType::Bool && on.toBool();
        _notify();
    }
}

void CallManager::_onNotifAction(const QString& action, const QString& callId) {
    if (callId.isEmpty() || callId != m_callId) return;
    if (action == QLatin1String("answer")) {
        auto answering = accept();
        Q_UNUSED(answering);
    } else if (action == QLatin1String("decline")) {
        decline();
    }
}

// ---- becoming active, ending ----

void CallManager::_becomeActive() {
    m_connectTimer->stop();
    m_reconnecting = false;
    if (m_phase == CallPhase::outgoing || m_phase == CallPhase::incoming ||
        m_phase == CallPhase::connecting) {
        if (!m_connectedAtMs) m_connectedAtMs = m_env.monotonicMs();
        m_peerRinging = false;
        m_phase = CallPhase::active;
        m_sounds->tone(QStringLiteral("connect"));
        m_ticker->stop();
        QObject::disconnect(m_ticker, nullptr, this, nullptr);
        connect(m_ticker, &QTimer::timeout, this, [this] {
            if (!m_connectedAtMs) return;
            m_elapsedMs = m_env.monotonicMs() - *m_connectedAtMs;
            Q_EMIT elapsedChanged(m_elapsedMs);
        });
        m_ticker->start(m_env.timings.ms(CallTimings::kTickMs));
        _updateService();
        _updatePip();
    }
    _updateProximity();
    _notify();
}

void CallManager::_onRemoteEnded(const QString& reason) {
    if (reason == QLatin1String("busy"))
        _finish(reason);
    else if (reason == QLatin1String("declined"))
        _finish(m_isCaller ? QStringLiteral("declined") : QStringLiteral("declined_me"));
    else if (reason == QLatin1String("missed") || reason == QLatin1String("cancelled") ||
             reason == QLatin1String("failed"))
        _finish(reason);
    else
        _finish(QStringLiteral("ended"));
}

void CallManager::_finish(const QString& reason, const std::optional<QString>& message) {
    if (!_live()) return;
    CallDiag::log(QStringLiteral("finish: %1 %2%3")
                      .arg(reason, message ? *message + QLatin1Char(' ') : QString(), rss()));
    m_endReason = reason;
    m_endMessage = message;
    m_endedAfterMs = m_connectedAtMs ? std::max<qint64>(0, m_env.monotonicMs() - *m_connectedAtMs) : 0;
    const bool wasCaller = m_isCaller;
    m_phase = CallPhase::ended;
    m_minimized = false;
    m_sounds->ring(false);
    m_env.notifier->cancel();
    if (reason == QLatin1String("busy") || reason == QLatin1String("declined"))
        m_sounds->tone(QStringLiteral("busy"));
    else if (reason == QLatin1String("taken") || reason == QLatin1String("declined_me"))
        m_sounds->tone(QStringLiteral("none"));
    else
        m_sounds->tone(QStringLiteral("end"));
    _startTeardown();

    static const QStringList callerLong = {"busy", "missed", "declined", "failed", "error", "privacy"};
    int showMs = CallTimings::kEndedMs;
    if (reason == QLatin1String("taken"))
        showMs = CallTimings::kEndedTakenMs;
    else if (wasCaller && callerLong.contains(reason))
        showMs = CallTimings::kEndedCallerMs;
    const std::optional<QString> id = m_callId;
    _armPhaseTimer(m_env.timings.ms(showMs), [this, id] {
        if (m_callId != id || m_phase != CallPhase::ended) return;
        _reset();
        _notify();
    });
    _notify();
}

void CallManager::_reset() {
    m_phaseTimer->stop();
    QObject::disconnect(m_phaseTimer, nullptr, this, nullptr);
    if (m_pc || m_media) _startTeardown();
    m_phase = CallPhase::idle;
    m_callId.reset();
    m_chatId.reset();
    m_peerId.clear();
    m_peerName.clear();
    m_peerAvatar.reset();
    m_video = m_isCaller = m_peerRinging = m_peerOffline = m_reconnecting = false;
    m_connectedAtMs.reset();
    m_endReason.reset();
    m_endMessage.reset();
    m_micOn = true;
    m_camOn = m_screenOn = m_speakerOn = false;
    m_canVideo = m_peerMic = true;
    m_camBeforeShare = false;
    m_localRenderer = nullptr;
    m_peerCam = m_peerScreen = m_remoteReady = m_minimized = m_inPip = false;
    m_elapsedMs = 0;
    m_hint.reset();
    m_remoteOffer.reset();
    m_remoteIce = m_pendingIce = m_sentIce = m_iceServers = QJsonArray();
    m_iceOpen = m_remoteSet = m_relayOnly = false;
    m_invite.reset();
    m_answerSdp.reset();
    m_keyEmoji.clear();
    m_certChecks = 0;
    m_localSdp.clear();
    m_remoteSdp.clear();
    m_remoteFrame = QImage();
    m_remoteRebinds = 0;
    m_reactionTimes.clear();
    m_remoteLevel = m_micLevel = 0;
    m_quality = 3;
    m_relayUsed = false;
    m_rttMs = 0;
    m_statsPolls = 0;
    m_lastLost = m_lastReceived = 0;
    m_iceRestarts = 0;
    m_lastRestartAt.reset();
    m_lastOffer.reset();
}

void CallManager::_startTeardown() {
    auto teardown = _stopAll();
    Q_UNUSED(teardown); // runs on by itself; the next opening of media waits for it
}

QCoro::Task<> CallManager::_stopAll() {
    QPointer<CallManager> self(this);
    _stopCallTimers();
    std::shared_ptr<PeerConnection> pc(m_pc.release());
    std::shared_ptr<LocalMedia> media = std::move(m_media);
    std::shared_ptr<CaptureTrack> camera = std::move(m_camTrack);
    std::shared_ptr<CaptureTrack> screen = std::move(m_screenTrack);
    m_localRenderer = nullptr;
    m_screenOn = false;
    m_env.host->service(false, {});
    m_env.host->keepScreenOn(false);
    m_env.host->allowPip(false);
    ++m_teardowns;
    const int closeLimitMs = m_env.timings.ms(CallTimings::kCloseLimitMs);
    if (pc) {
        QObject::disconnect(pc.get(), nullptr, this, nullptr);
        // Closed first, released after: the connection's media must stop before its objects go away.
        CallDiag::log(QStringLiteral("teardown: close pc"));
        co_await finishWithin(pc->close(), closeLimitMs, pc);
        pc.reset();
    }
    if (self) CallDiag::log(QStringLiteral("teardown: pc closed, streams"));
    if (media) media->stop();
    media.reset();
    for (const auto& track : {camera, screen})
        if (track) track->stop();
    if (!self) co_return;
    CallDiag::log(QStringLiteral("teardown: done ") + rss());
    if (--m_teardowns == 0) Q_EMIT teardownFinished();
}

// ---- peer connection ----

void CallManager::_createPc() {
    const QString id = m_callId.value_or(QString());
    if (!_alive(id)) throw MediaError(QStringLiteral("call gone"));
    const QJsonObject config{{"iceServers", m_iceServers},
                             {"sdpSemantics", "unified-plan"},
                             {"iceTransportPolicy", m_relayOnly ? "relay" : "all"},
                             {"bundlePolicy", "max-bundle"},
                             {"rtcpMuxPolicy", "require"},
                             {"iceCandidatePoolSize", 2}};
    m_pc = m_env.media->createPeerConnection(config);
    if (!m_pc) throw MediaError(QStringLiteral("no peer connection"));
    connect(m_pc.get(), &PeerConnection::candidateFound, this, [this, id](const QJsonObject& candidate) {
        if (m_callId == id) _onOwnCandidate(id, candidate);
    });
    connect(m_pc.get(), &PeerConnection::stateChanged, this, [this, id](PeerConnection::State state) {
        if (m_callId == id) _onPcState(id, state);
    });
    _wireMedia(id);
}

void CallManager::_onOwnCandidate(const QString& id, const QJsonObject& found) {
    const QJsonValue line = found.value(QLatin1String("candidate"));
    if (!line.isString() || line.toString().isEmpty()) return;
    const QJsonObject candidate{{"candidate", line},
                                {"sdpMid", found.value(QLatin1String("sdpMid"))},
                                {"sdpMLineIndex", found.value(QLatin1String("sdpMLineIndex"))}};
    if (!m_iceOpen) {
        m_pendingIce.append(candidate);
        return;
    }
    if (m_isCaller && m_phase == CallPhase::outgoing && m_sentIce.size() < 40) m_sentIce.append(candidate);
    _sig({{"type", "call.ice"}, {"call_id", id}, {"candidate", candidate}});
}

void CallManager::_onRemoteIce(const QJsonObject& candidate) {
    if (!m_pc || !m_remoteSet) {
        if (m_remoteIce.size() < 80) m_remoteIce.append(candidate);
        return;
    }
    fireAndForget([pc = QPointer<PeerConnection>(m_pc.get()), candidate]() -> QCoro::Task<> {
        if (pc) co_await pc->addCandidate(candidate);
    });
}

QCoro::Task<> CallManager::_flushIce() {
    QPointer<CallManager> self(this);
    if (!m_pc || !m_remoteSet) co_return;
    QPointer<PeerConnection> pc(m_pc.get());
    const QJsonArray held = m_remoteIce;
    m_remoteIce = QJsonArray();
    for (const QJsonValue& candidate : held) {
        if (!self || !pc) co_return;
        try {
            co_await pc->addCandidate(candidate.toObject());
        } catch (...) {
        }
    }
}

void CallManager::_onPcState(const QString& id, PeerConnection::State state) {
    static const char* const names[] = {"new", "connecting", "connected", "disconnected", "failed", "closed"};
    CallDiag::log(QStringLiteral("pc state: %1 %2").arg(QLatin1String(names[int(state)]), rss()));
    if (state == PeerConnection::State::Connected) {
        _onConnected();
        return;
    }
    if ((state == PeerConnection::State::Failed || state == PeerConnection::State::Disconnected) &&
        m_phase == CallPhase::active && _alive(id))
        _onTransportLost(id, state);
}

// ---- host hooks ----

void CallManager::_updateService() {
    if (m_phase == CallPhase::idle || m_phase == CallPhase::incoming || m_phase == CallPhase::ended) return;
    if (!m_foreground) {
        m_servicePending = true;
        return;
    }
    m_servicePending = false;
    CallHost::Service details;
    details.title = m_peerName;
    if (m_screenOn)
        details.text = QStringLiteral("Демонстрация экрана");
    else if (m_camOn || m_video)
        details.text = QStringLiteral("Видеозвонок Quorvane");
    else
        details.text = QStringLiteral("Звонок Quorvane");
    const qint64 nowWall = QDateTime::currentMSecsSinceEpoch();
    details.sinceMs = m_connectedAtMs ? nowWall - (m_env.monotonicMs() - *m_connectedAtMs) : nowWall;
    details.camera = m_camOn;
    details.screen = m_screenOn;
    m_env.host->service(true, details);
}

void CallManager::_updatePip() {
    const bool remoteVideo = (m_peerCam || m_peerScreen) && m_remoteReady;
    m_env.host->allowPip(m_env.pref(QStringLiteral("pip")) && m_phase == CallPhase::active &&
                         (m_camOn || remoteVideo));
}

void CallManager::_updateProximity() {
    const bool callPhase =
        m_phase == CallPhase::outgoing || m_phase == CallPhase::connecting || m_phase == CallPhase::active;
    const bool anyVideo = m_speakerOn || m_camOn || m_screenOn || m_peerCam || m_peerScreen;
    m_env.host->keepScreenOn(m_env.pref(QStringLiteral("proximity")) && callPhase && !anyVideo);
}
