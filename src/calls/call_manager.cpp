/*
 * Carries one call at a time through its phases: outgoing or incoming, then connecting, active and
 * ended. Placing and answering are coroutines that open the devices, build the connection, trade
 * descriptions and send frames through the signalling part; after each wait they check that the
 * engine still exists and the same call is still live. Endings meet in finish(), which starts the
 * teardown and shows the ended phase until a timer calls reset(). The signalling, media and
 * capture parts are built on the engine and share its call record; notify() tells the views.
 * attach() comes before any channel frame is handled, shutdown() after the event loop.
 */
#include "calls/call_manager.h"

#include "calls/call_capture.h"
#include "calls/call_diag.h"
#include "calls/call_media.h"
#include "calls/call_signalling.h"
#include "calls/webrtc_media.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/notifications.h"
#include "core/platform.h"
#include "core/process_wide.h"
#include "core/realtime.h"
#include "ui/navigator.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>

namespace {

// Set by instance() and cleared once the process-wide engine has shut down. attach() compares
// itself with it, so an engine built beside that one does not take over the notification buttons.
CallManager* g_instance = nullptr;

// Past the close limit, for the last frames of a call that the process ends.
constexpr int kShutdownMarginMs = 200;

QString rss() {
    return QStringLiteral("rss=%1MB").arg(CallDiag::rssMb());
}

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Text for the log and for mediaError(). The two specific failure types are tried first because
// they carry their own wording; anything else falls back to the general facts of the failure.
QString failureText(std::exception_ptr failure) {
    if (const auto media = failureOf<MediaError>(failure)) return media->text;
    if (const auto connection = failureOf<ConnectionError>(failure))
        return QStringLiteral("connection failed ") + connection->detail;
    return factsOf(failure).message;
}

} // namespace

CallEnv CallEnv::product() {
    CallEnv env;
    env.channel = &Realtime::instance();
    env.prepare = [](QString chatId) { return Api::callPrepare(std::move(chatId)); };
    // Returns at once: the message is sent by a task nobody awaits, so a decline does not wait for
    // the chat.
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
    // The clock starts at its first reading, so a value means something only as a difference
    // between two readings. Zero is a valid moment, which is why connectedAtMs is an optional and
    // not compared with 0.
    env.monotonicMs = [] {
        static QElapsedTimer clock;
        if (!clock.isValid()) clock.start();
        return clock.elapsed();
    };
    return env;
}

CallManager& CallManager::instance() {
    // The ending function shuts the engine down before it clears g_instance, so the last hang-up
    // still runs while the pointer is set.
    static const auto engine = processwide::keep(new CallManager(CallEnv::product()), [](CallManager& e) {
        e.shutdown();
        g_instance = nullptr;
    });
    g_instance = engine.get();
    return *engine;
}

// The parts receive a reference to an engine that is still being built, so their constructors must
// not count on the timers, which are created after them. Nothing listens to the channel yet; that
// is left to attach().
CallManager::CallManager(CallEnv env, QObject* parent)
    : QObject(parent)
    , m_env(std::move(env)) {
    m_sounds = new CallSounds(m_env.makePlayer, m_env.timings, this);
    m_remoteLevelSource = new LevelSource(this);
    m_micLevelSource = new LevelSource(this);
    m_signalling = std::make_unique<CallSignalling>(*this);
    m_media = std::make_unique<CallMedia>(*this);
    m_capture = std::make_unique<CallCapture>(*this);
    m_ticker = new QTimer(this);
    m_phaseTimer = new QTimer(this);
    m_phaseTimer->setSingleShot(true);
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    m_logTimer = new QTimer(this);
    connect(m_logTimer, &QTimer::timeout, this, &CallManager::onLogTick);
    // The call views follow objects; the media side publishes plain values.
    connect(this, &CallManager::levelsChanged, this, [this] {
        m_remoteLevelSource->setValue(m_state.remoteLevel);
        m_micLevelSource->setValue(m_state.micLevel);
    });
    // The renderer is made with the first remote frame and then reused, so the views keep one
    // object while the frames change.
    connect(this, &CallManager::remoteFrameChanged, this, [this] {
        if (!m_state.remoteRenderer) m_state.remoteRenderer = new VideoRenderer(this);
        m_state.remoteRenderer->setFrame(m_state.remoteFrame);
    });
}

CallManager::~CallManager() {
    // A connection still held is closed before it is released, even now; nothing here waits or arms a timer.
    if (const std::shared_ptr<LocalMedia>& local = m_capture->local()) local->stop();
    if (std::shared_ptr<PeerConnection> pc = m_media->takeConnection()) {
        // The connection is passed as a parameter, not captured: a coroutine's parameters live in
        // its own frame, while captures would go with this temporary lambda object at the end of
        // the statement.
        auto closing = [](std::shared_ptr<PeerConnection> held) -> QCoro::Task<> {
            co_await held->close();
        }(pc);
        Q_UNUSED(closing);
    }
    // Balances the hold taken in syncLogging(); a teardown cut off by the destruction no longer
    // gets there to release it.
    if (m_logHeld) CallDiag::release();
}

// Ended calls are left out of the hang-up because hangup() would reset them instead. If the
// hang-up found nothing slow to close, its teardown has already finished inside the call, the
// counter is back at 0 and no loop is needed.
void CallManager::shutdown() {
    // The event loop is over: a running call ends as a hang-up, and its media closes within the close
    // limit while a short loop of its own delivers the last frames.
    if (m_state.callId && m_state.phase != CallPhase::ended) hangup();
    // finish() has just armed this timer for the ended screen; stopped here, it cannot reset the
    // record while the short loop below runs.
    m_phaseTimer->stop();
    stopCallTimers();
    syncLogging();
    if (m_teardowns == 0) return;
    QEventLoop wait;
    connect(this, &CallManager::teardownFinished, &wait, &QEventLoop::quit);
    // The loop ends with whichever comes first, the last teardown or this limit, so a connection
    // that never reports its closing cannot keep the process alive.
    QTimer::singleShot(m_env.timings.mediaMs(CallTimings::kCloseLimitMs) + kShutdownMarginMs, &wait,
                       &QEventLoop::quit);
    wait.exec();
}

// ---- start-up wiring ----

void CallManager::attach() {
    if (m_attached) return;
    m_attached = true;
    // The engine's frame listener comes first in the channel's list.
    m_env.channel->addListener(this, [this](const QJsonObject& frame) { m_signalling->onFrame(frame); });
    m_env.channel->addReadyListener(this, [this] { m_signalling->onReady(); });
    if (this == g_instance) {
        // The hook is shared by the whole process, so it captures nothing and looks the engine up
        // when a button is pressed.
        Notif::onCallAction = [](const QString& action, const QString& callId) {
            CallManager::instance().onNotificationAction(action, callId);
        };
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    CallDiag::log(QStringLiteral("app start %1 flags: NO_STATS=%2 NO_ANIM=%3 NO_SOUNDS=%4 QT_QPA_PLATFORM=%5")
                      .arg(rss(), yesNo(diagFlag(QStringLiteral("NO_STATS"))),
                           yesNo(diagFlag(QStringLiteral("NO_ANIM"))),
                           yesNo(diagFlag(QStringLiteral("NO_SOUNDS"))),
                           platform.isEmpty() ? QStringLiteral("-") : QString::fromLocal8Bit(platform)));
    syncLogging();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const Qt::ApplicationState state = QGuiApplication::applicationState();
        // At start an inactive window still counts as foreground; only hidden or suspended does
        // not. Later changes go through onAppState(), where nothing but the active state counts.
        m_foreground = state != Qt::ApplicationHidden && state != Qt::ApplicationSuspended;
        connect(app, &QGuiApplication::applicationStateChanged, this, &CallManager::onAppState);
    }
}

// Coming to the front makes up for what the background held back: the ringing notification gives
// way to the window, a postponed service update is sent and picture-in-picture ends. Going to the
// back only records the flag.
void CallManager::onAppState(Qt::ApplicationState state) {
    m_foreground = state == Qt::ApplicationActive;
    if (!m_foreground) return;
    if (m_state.phase == CallPhase::incoming) m_env.notifier->cancel();
    if (m_servicePending && live()) updateService();
    if (m_state.inPip) {
        m_state.inPip = false;
        notify();
    }
}

void CallManager::onLogTick() {
    if (live()) CallDiag::log(QStringLiteral("call %1 %2").arg(callPhaseName(m_state.phase), rss()));
}

// The way to announce a change of the call record. Logging is brought in line first, so listeners
// of changed() already find the log open for a new call.
void CallManager::notify() {
    syncLogging();
    Q_EMIT changed();
}

// Safe to call as often as the state changes: the timer starts only when it is idle, so frequent
// notifications do not keep pushing the next tick away, and m_logHeld makes each hold match one
// release.
void CallManager::syncLogging() {
    // The tick runs while a call is live; the log file stays open until its teardown is done as well.
    const bool running = live();
    if (running && !m_logTimer->isActive())
        m_logTimer->start(m_env.timings.ms(CallTimings::kLogTickMs));
    else if (!running)
        m_logTimer->stop();
    // When a call ends with its connection still closing, running is false but m_teardowns is 1,
    // so the file stays held; stopAll() calls here again when the counter reaches 0.
    const bool hold = running || m_teardowns > 0;
    if (hold != m_logHeld) {
        m_logHeld = hold;
        if (hold)
            CallDiag::hold();
        else
            CallDiag::release();
    }
}

// ---- helpers ----

bool CallManager::alive(const QString& id) const {
    return !id.isEmpty() && m_state.callId == id && live();
}

void CallManager::clearHint() {
    if (!m_state.hint) return;
    m_state.hint.reset();
    Q_EMIT hintChanged();
}

void CallManager::setHint(const QString& text) {
    m_state.hint = text;
    Q_EMIT hintChanged();
}

void CallManager::send(QJsonObject frame, bool queue) {
    m_signalling->send(std::move(frame), queue);
}

void CallManager::showHint(const QString& text) {
    m_state.hint = text;
    Q_EMIT hintChanged();
}

// Chooses the notice by searching the lower-cased failure text, as there is no separate code for a
// refused device. "NotAllowedError" becomes "notallowederror", contains "notallowed" and gives the
// microphone notice; text with none of the three words gives the general one.
QString CallManager::mediaError(std::exception_ptr failure) const {
    const QString text = failureText(failure).toLower();
    if (text.contains(QLatin1String("permission")) || text.contains(QLatin1String("notallowed")) ||
        text.contains(QLatin1String("denied")))
        return QStringLiteral("Нет доступа к микрофону. Разреши его в настройках системы");
    return QStringLiteral("Не удалось начать звонок");
}

// One timer serves successive limits, such as no answer and then the ended screen, so arming it
// replaces the limit before. Without the disconnect the earlier callback would stay attached and
// fire along with the new one. Callbacks should still check the call id and phase themselves.
void CallManager::armPhaseTimer(int ms, std::function<void()> fire) {
    m_phaseTimer->stop();
    QObject::disconnect(m_phaseTimer, nullptr, this, nullptr);
    connect(m_phaseTimer, &QTimer::timeout, this, std::move(fire));
    m_phaseTimer->start(ms);
}

int CallManager::phaseTimerMsForTests() const {
    return m_phaseTimer->isActive() ? m_phaseTimer->interval() : -1;
}

bool CallManager::logTickRunningForTests() const {
    return m_logTimer->isActive();
}

bool CallManager::statsSamplingForTests() const {
    return m_media->statsSampling();
}

// Limits the time from the exchanged descriptions to a working connection. The id is captured so
// that a late timeout cannot end a newer call, and becomeActive() stops the timer.
void CallManager::armConnectTimeout() {
    const QString id = m_state.callId.value_or(QString());
    m_connectTimer->stop();
    QObject::disconnect(m_connectTimer, nullptr, this, nullptr);
    connect(m_connectTimer, &QTimer::timeout, this, [this, id] {
        if (m_state.callId != id || m_state.phase != CallPhase::connecting) return;
        send({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
        finish(QStringLiteral("failed"));
    });
    m_connectTimer->start(m_env.timings.mediaMs(CallTimings::kConnectLimitMs));
}

// Leaves the phase timer alone, since that one also times the ended screen; shutdown() and reset()
// stop it themselves.
void CallManager::stopCallTimers() {
    m_ticker->stop();
    QObject::disconnect(m_ticker, nullptr, this, nullptr);
    m_connectTimer->stop();
    m_media->stopTimers();
}

// ---- placing a call ----

QCoro::Task<> CallManager::start(CallTarget target) {
    // The engine may be destroyed during any wait below, so this pointer is tested before a member
    // is touched again.
    QPointer<CallManager> self(this);
    if (live()) {
        if (m_state.chatId == target.chatId) expand();
        co_return;
    }
    // An ended screen may still be showing; its record and its timer are dropped now, or the old
    // timer would still be running under the new call.
    if (m_state.phase == CallPhase::ended) reset();
    const QString id = CallSignalling::newCallId();
    m_state.callId = id;
    m_state.chatId = target.chatId;
    m_state.peerId = target.peerId;
    m_state.peerName = target.name;
    m_state.peerAvatar = target.avatarUrl;
    m_state.video = target.video;
    m_state.isCaller = true;
    m_state.peerCam = false;
    m_state.speakerOn = target.video && m_env.pref(QStringLiteral("speaker"));
    m_state.minimized = false;
    m_state.phase = CallPhase::outgoing;
    // Kept outside the call record, so it outlives reset() and callBack() can use it after the
    // ended screen is gone.
    m_lastCall = target;
    CallDiag::log(QStringLiteral("--- outgoing call video=%1 %2").arg(yesNo(target.video), rss()));
    notify();
    m_env.host->keepScreenOn(true);

    // The set-up request runs while the devices open; its failure surfaces when it is awaited.
    QCoro::Task<QJsonObject> setup = m_env.prepare(target.chatId);
    try {
        std::shared_ptr<LocalMedia> media = co_await m_capture->openLocal(target.video);
        if (!self) co_return;
        // Media opened for a call that has ended meanwhile was never adopted, so no teardown knows
        // of it and it must be released here. Once adoptLocal() has run, the teardown takes care
        // of it.
        if (!alive(id)) {
            m_capture->releaseLocal(media);
            co_return;
        }
        m_capture->adoptLocal(media);
        notify();

        const QJsonObject reply = co_await std::move(setup);
        if (!self) co_return;
        if (!alive(id)) co_return; // the end of the call released the media
        m_signalling->takeServers(reply);
        const QJsonObject peer = reply.value(QLatin1String("peer")).toObject();
        // The server's name and picture replace the caller's own only when they are strings; a
        // missing or null field keeps what the target brought.
        if (peer.value(QLatin1String("name")).isString())
            m_state.peerName = peer.value(QLatin1String("name")).toString();
        if (peer.value(QLatin1String("avatar_url")).isString())
            m_state.peerAvatar = peer.value(QLatin1String("avatar_url")).toString();

        m_media->createConnection();
        // A borrowed pointer: finish() hands the connection over to the teardown, so after each
        // wait alive() must be checked before pc is used again.
        PeerConnection* pc = m_media->connection();
        co_await pc->attachTracks(m_capture->local(), true);
        if (!self || !alive(id)) co_return;
        m_capture->attachCapture();
        m_state.canVideo = true;
        m_media->openControlChannel();
        const QString offer = co_await pc->createOffer();
        if (!self || !alive(id)) co_return;
        co_await pc->setLocalDescription(QStringLiteral("offer"), offer);
        if (!self || !alive(id) || m_state.phase != CallPhase::outgoing) co_return;
        m_media->setLocalSdp(offer);
        m_signalling->sendInvite(id, target.chatId, target.video, offer);
        updateService();
        // The no-answer limit starts only now, with the invitation sent, so slow devices or a slow
        // server reply do not shorten the ringing.
        armPhaseTimer(m_env.timings.ms(CallTimings::kNoAnswerMs), [this, id] {
            if (m_state.callId != id || m_state.phase != CallPhase::outgoing) return;
            send({{"type", "call.end"}, {"call_id", id}});
            finish(QStringLiteral("missed"));
        });
        notify();
    } catch (const ApiException& refusal) {
        if (!self) co_return;
        // The server refused before any invitation went out: nothing to tell the other side.
        if (alive(id))
            finish(refusal.statusCode == 403 ? QStringLiteral("privacy") : QStringLiteral("error"),
                   refusal.message);
    } catch (const QuorvaneError&) {
        if (!self) co_return;
        const std::exception_ptr failure = std::current_exception();
        CallDiag::log(QStringLiteral("start error: ") + failureText(failure));
        if (alive(id)) {
            send({{"type", "call.end"}, {"call_id", id}}, false);
            finish(QStringLiteral("error"), mediaError(failure));
        }
    }
}

// ---- answering ----

QCoro::Task<> CallManager::accept(std::optional<bool> withVideo) {
    if (m_state.phase != CallPhase::incoming) co_return;
    co_await acceptCall(withVideo);
}

QCoro::Task<> CallManager::acceptCall(std::optional<bool> withVideo) {
    QPointer<CallManager> self(this);
    const QString id = m_state.callId.value_or(QString());
    m_sounds->ring(false);
    m_env.notifier->cancel();
    m_state.phase = CallPhase::connecting;
    // The answer may differ from the offer: with a video call ringing and withVideo set to false,
    // only audio is opened, while m_state.video still says what was offered.
    const bool video = withVideo.value_or(m_state.video);
    CallDiag::log(QStringLiteral("--- accept call video=%1 %2").arg(yesNo(video), rss()));
    m_state.speakerOn = video && m_env.pref(QStringLiteral("speaker"));
    notify();
    try {
        const std::optional<QString> remoteOffer = m_signalling->remoteOffer();
        if (!remoteOffer) throw MediaError(QStringLiteral("no offer"));
        std::shared_ptr<LocalMedia> media = co_await m_capture->openLocal(video);
        if (!self) co_return;
        if (!alive(id)) {
            m_capture->releaseLocal(media);
            co_return;
        }
        m_capture->adoptLocal(media);
        m_media->createConnection();
        if (!m_media->acceptsRemotePrint(*remoteOffer)) co_return;
        PeerConnection* pc = m_media->connection();
        // The offer has to be applied before the answer is created, because an answer is built
        // from the remote description. Tracks are attached in between so that the answer covers
        // them.
        co_await pc->setRemoteDescription(QStringLiteral("offer"), *remoteOffer);
        if (!self || !alive(id)) co_return;
        m_signalling->remoteDescriptionSet();
        m_media->setRemoteSdp(*remoteOffer);
        co_await pc->attachTracks(m_capture->local(), false);
        if (!self || !alive(id)) co_return;
        m_capture->attachCapture();
        m_media->openControlChannel();
        const QString answer = co_await pc->createAnswer();
        if (!self || !alive(id)) co_return;
        co_await pc->setLocalDescription(QStringLiteral("answer"), answer);
        if (!self || !alive(id)) co_return;
        m_media->setLocalSdp(answer);
        // Held candidates can be handed to the connection only once it has a remote description.
        // The engine may be gone or the call over after this wait too, so the answer is sent only
        // if the check below passes.
        co_await m_signalling->flushIce();
        if (!self || !alive(id)) co_return;
        m_signalling->sendAnswer(id, answer);
        updateService();
        // Counted from the sent answer; the time spent opening devices is not part of the limit.
        armConnectTimeout();
        notify();
    } catch (const QuorvaneError&) {
        if (!self) co_return;
        const std::exception_ptr failure = std::current_exception();
        CallDiag::log(QStringLiteral("accept error: ") + failureText(failure));
        if (alive(id)) {
            send({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
            finish(QStringLiteral("error"), mediaError(failure));
        }
    }
}

// The caller's half of the exchange: takes the other side's answer, applies it and then waits for
// the connection. An empty answer, or one that comes when no connection is held, changes nothing.
QCoro::Task<> CallManager::onAnswered(QString sdp) {
    QPointer<CallManager> self(this);
    if (sdp.isEmpty() || !m_media->connection()) co_return;
    const QString id = m_state.callId.value_or(QString());
    m_sounds->tone(QStringLiteral("none"));
    m_state.peerRinging = false;
    m_state.phase = CallPhase::connecting;
    // The other side has picked up, so the no-answer limit no longer applies; the connect limit
    // takes over once the answer is in place.
    m_phaseTimer->stop();
    notify();
    if (!m_media->acceptsRemotePrint(sdp)) co_return;
    PeerConnection* pc = m_media->connection();
    try {
        co_await pc->setRemoteDescription(QStringLiteral("answer"), sdp);
        if (!self || !alive(id)) co_return;
        m_signalling->remoteDescriptionSet();
        m_media->setRemoteSdp(sdp);
        co_await m_signalling->flushIce();
        if (!self || !alive(id)) co_return;
        armConnectTimeout();
    } catch (const QuorvaneError&) {
        if (!self || !alive(id)) co_return;
        send({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
        finish(QStringLiteral("failed"));
    }
}

// ---- declining, hanging up, calling back ----

void CallManager::decline(const QString& reply) {
    if (m_state.phase != CallPhase::incoming || !m_state.callId) return;
    send({{"type", "call.decline"}, {"call_id", *m_state.callId}});
    if (!reply.isEmpty() && m_state.chatId && !m_state.chatId->isEmpty() && m_env.postMessage)
        m_env.postMessage(*m_state.chatId, reply);
    finish(QStringLiteral("declined_me"));
}

// One button for every phase, so the ending depends on where the call stands: an unanswered
// outgoing call is cancelled, a ringing one declined, a connecting or active one ended. On the
// ended screen it closes the screen without sending anything.
void CallManager::hangup() {
    if (!m_state.callId) return;
    switch (m_state.phase) {
    case CallPhase::outgoing:
        send({{"type", "call.end"}, {"call_id", *m_state.callId}});
        finish(QStringLiteral("cancelled"));
        return;
    case CallPhase::incoming:
        decline();
        return;
    case CallPhase::connecting:
    case CallPhase::active:
        send({{"type", "call.end"}, {"call_id", *m_state.callId}});
        finish(QStringLiteral("ended"));
        return;
    case CallPhase::ended:
        reset();
        notify();
        return;
    case CallPhase::idle:
        return;
    }
}

QCoro::Task<> CallManager::callBack() {
    if (!m_lastCall) co_return;
    // Copied first, because start() writes m_lastCall again while it runs.
    const CallTarget target = *m_lastCall;
    co_await start(target);
}

void CallManager::dismissEnded() {
    if (m_state.phase != CallPhase::ended) return;
    reset();
    notify();
}

void CallManager::minimize() {
    if (!live()) return;
    m_state.minimized = true;
    notify();
}

void CallManager::expand() {
    m_state.minimized = false;
    notify();
}

// True means the call has used the request up. A full-screen call shrinks and an ended one is
// dismissed, while a ringing one swallows the request and stays as it is.
QCoro::Task<bool> CallManager::handleBack() {
    if (m_state.phase == CallPhase::idle || m_state.inPip) co_return false;
    if (m_state.minimized) {
        Navigator* root = navigator ? navigator() : nullptr;
        // With the call minimized, pages below can be popped as usual. At the root page a live
        // call uses the request up instead.
        if (root && root->canPop()) co_return false;
        co_return live();
    }
    if (m_state.phase == CallPhase::ended)
        dismissEnded();
    else if (m_state.phase != CallPhase::incoming)
        minimize();
    co_return true;
}

void CallManager::onHostMethod(const QString& method, const QVariantMap& arguments) {
    if (method == QLatin1String("endCall")) {
        if (m_state.callId)
            hangup();
        else
            m_env.host->service(false, {});
    } else if (method == QLatin1String("pip")) {
        const QVariant on = arguments.value(QStringLiteral("on"));
        // Only a real boolean turns the mode on: a missing value, or the text "true", counts as
        // off.
        m_state.inPip = on.typeId() == QMetaType::Bool && on.toBool();
        notify();
    }
}

void CallManager::onNotificationAction(const QString& action, const QString& callId) {
    // A notification can outlive its call, so its id must match the held one. With no call held
    // the optional is empty and matches no id.
    if (callId.isEmpty() || callId != m_state.callId) return;
    if (action == QLatin1String("answer")) {
        auto answering = accept();
        Q_UNUSED(answering);
    } else if (action == QLatin1String("decline")) {
        decline();
    }
}

// ---- becoming active, ending ----

void CallManager::becomeActive() {
    m_connectTimer->stop();
    m_state.reconnecting = false;
    if (m_state.phase == CallPhase::outgoing || m_state.phase == CallPhase::incoming ||
        m_state.phase == CallPhase::connecting) {
        if (!m_state.connectedAtMs) m_state.connectedAtMs = m_env.monotonicMs();
        m_state.peerRinging = false;
        m_state.phase = CallPhase::active;
        m_sounds->tone(QStringLiteral("connect"));
        m_ticker->stop();
        QObject::disconnect(m_ticker, nullptr, this, nullptr);
        connect(m_ticker, &QTimer::timeout, this, [this] {
            if (!m_state.connectedAtMs) return;
            // Computed from the clock at each tick instead of being counted up, so late or lost
            // ticks do not make the talk time drift.
            m_state.elapsedMs = m_env.monotonicMs() - *m_state.connectedAtMs;
            Q_EMIT elapsedChanged(m_state.elapsedMs);
        });
        m_ticker->start(m_env.timings.ms(CallTimings::kTickMs));
        updateService();
        updatePip();
    }
    updateProximity();
    notify();
}

// Turns the other side's reason into the ending shown here. "declined" depends on the role: the
// caller sees "declined", the called side "declined_me". An unknown reason becomes a plain
// "ended".
void CallManager::onRemoteEnded(const QString& reason) {
    if (reason == QLatin1String("busy"))
        finish(reason);
    else if (reason == QLatin1String("declined"))
        finish(m_state.isCaller ? QStringLiteral("declined") : QStringLiteral("declined_me"));
    else if (reason == QLatin1String("missed") || reason == QLatin1String("cancelled") ||
             reason == QLatin1String("failed"))
        finish(reason);
    else
        finish(QStringLiteral("ended"));
}

// The common end of a live call. The check at the top makes the first reason win: once the phase
// is ended, a later hang-up frame or timeout cannot change the screen or start another teardown.
// Sending a frame to the other side is left to the callers.
void CallManager::finish(const QString& reason, const std::optional<QString>& message) {
    if (!live()) return;
    CallDiag::log(QStringLiteral("finish: %1 %2%3")
                      .arg(reason, message ? *message + QLatin1Char(' ') : QString(), rss()));
    m_state.endReason = reason;
    m_state.endMessage = message;
    // Talk time, kept for the ended screen: connected at 5000 and ended at 65000 gives 60000 ms,
    // and a call that never connected gives 0.
    m_state.endedAfterMs =
        m_state.connectedAtMs ? std::max<qint64>(0, m_env.monotonicMs() - *m_state.connectedAtMs) : 0;
    const bool wasCaller = m_state.isCaller;
    m_state.phase = CallPhase::ended;
    m_state.minimized = false;
    m_sounds->ring(false);
    m_env.notifier->cancel();
    m_sounds->endTone(reason);
    // Runs up to its first wait before it returns, so the connection and capture are already taken
    // and the teardown counted when the views are notified below.
    startTeardown();

    static const QStringList callerLong = {"busy", "missed", "declined", "failed", "error", "privacy"};
    // "taken" has its own time for both roles. For the rest, a caller whose call ends as
    // "declined" gets the caller's time, while "cancelled", or any such reason on the called side,
    // keeps the ordinary one.
    int showMs = CallTimings::kEndedMs;
    if (reason == QLatin1String("taken"))
        showMs = CallTimings::kEndedTakenMs;
    else if (wasCaller && callerLong.contains(reason))
        showMs = CallTimings::kEndedCallerMs;
    const std::optional<QString> id = m_state.callId;
    armPhaseTimer(m_env.timings.ms(showMs), [this, id] {
        if (m_state.callId != id || m_state.phase != CallPhase::ended) return;
        reset();
        notify();
    });
    notify();
}

// Returns the engine to having no call. finish() has normally handed the media over already, so
// the test below avoids a second, empty teardown. Callers that stay without a call follow it with
// notify(), as nothing is announced here.
void CallManager::reset() {
    m_phaseTimer->stop();
    QObject::disconnect(m_phaseTimer, nullptr, this, nullptr);
    if (m_media->connection() || m_capture->local()) startTeardown();
    m_state.clear();
    m_capture->reset();
    m_signalling->reset();
    m_media->reset();
}

void CallManager::startTeardown() {
    auto teardown = stopAll();
    Q_UNUSED(teardown); // runs on by itself; the next opening of media waits for it
}

// Everything to be closed is moved into locals before the first wait. A new call can then fill the
// members without being touched, and the media is still stopped if the engine is destroyed while
// the connection closes.
QCoro::Task<> CallManager::stopAll() {
    QPointer<CallManager> self(this);
    stopCallTimers();
    std::shared_ptr<PeerConnection> pc = m_media->takeConnection();
    CallCapture::Running running = m_capture->takeRunning();
    std::shared_ptr<LocalMedia> media = std::move(running.local);
    std::shared_ptr<CaptureTrack> camera = std::move(running.camera);
    std::shared_ptr<CaptureTrack> screen = std::move(running.screen);
    m_env.host->service(false, {});
    m_env.host->keepScreenOn(false);
    m_env.host->allowPip(false);
    // Counts teardowns instead of using a flag, as a second one can begin while an earlier
    // connection is still closing. shutdown() and the log hold wait for the last of them.
    ++m_teardowns;
    const int closeLimitMs = m_env.timings.mediaMs(CallTimings::kCloseLimitMs);
    if (pc) {
        // Closed first, released after: the connection's media must stop before its objects go away.
        CallDiag::log(QStringLiteral("teardown: close pc"));
        // The wait is limited, so the devices are stopped below even if the connection does not
        // finish closing in time.
        co_await finishWithin(pc->close(), closeLimitMs, pc);
        pc.reset();
    }
    if (self) CallDiag::log(QStringLiteral("teardown: pc closed, streams"));
    if (media) media->stop();
    media.reset();
    for (const auto& track : {camera, screen})
        if (track) track->stop();
    // Past this point members are used again; without an engine there is no counter to lower and
    // nobody to tell.
    if (!self) co_return;
    CallDiag::log(QStringLiteral("teardown: done ") + rss());
    if (--m_teardowns == 0) {
        syncLogging();
        Q_EMIT teardownFinished();
    }
}

// ---- host hooks ----

void CallManager::updateService() {
    if (m_state.phase == CallPhase::idle || m_state.phase == CallPhase::incoming ||
        m_state.phase == CallPhase::ended)
        return;
    // In the background the request is only remembered, and onAppState() repeats it when the
    // window is active again. The details are built at that time, so they show the state of then.
    if (!m_foreground) {
        m_servicePending = true;
        return;
    }
    m_servicePending = false;
    CallHost::Service details;
    details.title = m_state.peerName;
    if (m_state.screenOn)
        details.text = QStringLiteral("Демонстрация экрана");
    else if (m_state.camOn || m_state.video)
        details.text = QStringLiteral("Видеозвонок Quorvane");
    else
        details.text = QStringLiteral("Звонок Quorvane");
    const qint64 nowWall = QDateTime::currentMSecsSinceEpoch();
    // The host needs a wall-clock time but the call keeps a monotonic one, so the talk time is
    // subtracted from now: connected at 1000 with the clock at 61000 gives a start 60000 ms ago.
    // Before the connection it is simply now.
    details.sinceMs =
        m_state.connectedAtMs ? nowWall - (m_env.monotonicMs() - *m_state.connectedAtMs) : nowWall;
    details.camera = m_state.camOn;
    details.screen = m_state.screenOn;
    m_env.host->service(true, details);
}

void CallManager::updatePip() {
    // Remote video counts only once it is ready: with the other camera on but no stream yet, and
    // the own camera off, picture-in-picture stays disallowed. The inputs change during a call, so
    // this has to be called again after such a change.
    const bool remoteVideo = (m_state.peerCam || m_state.peerScreen) && m_state.remoteReady;
    m_env.host->allowPip(m_env.pref(QStringLiteral("pip")) && m_state.phase == CallPhase::active &&
                         (m_state.camOn || remoteVideo));
}

void CallManager::updateProximity() {
    const bool callPhase = m_state.phase == CallPhase::outgoing || m_state.phase == CallPhase::connecting ||
                           m_state.phase == CallPhase::active;
    const bool anyVideo =
        m_state.speakerOn || m_state.camOn || m_state.screenOn || m_state.peerCam || m_state.peerScreen;
    m_env.host->keepScreenOn(m_env.pref(QStringLiteral("proximity")) && callPhase && !anyVideo);
}

// ---- the parts' own operations ----

const QStringList& CallManager::keyEmojiTable() {
    return CallMedia::keyEmojiTable();
}

QStringList CallManager::keyEmojiFor(const QString& localSdp, const QString& remoteSdp) {
    return CallMedia::keyEmojiFor(localSdp, remoteSdp);
}

QString CallManager::sdpFingerprint(const QString& sdp) {
    return CallMedia::sdpFingerprint(sdp);
}

void CallManager::sendReaction(const QString& emoji) {
    m_media->sendReaction(emoji);
}

void CallManager::toggleMic() {
    m_capture->toggleMic();
}

// Hands back the capture part's own task without wrapping it, so awaiting it here is the same as
// awaiting the part. The device operations below do likewise.
QCoro::Task<> CallManager::toggleCamera() {
    return m_capture->toggleCamera();
}

QCoro::Task<> CallManager::toggleScreenShare(std::optional<ScreenSource> source) {
    return m_capture->toggleScreenShare(std::move(source));
}

QCoro::Task<QList<ScreenSource>> CallManager::screenSources(ScreenSources::Progress progress) {
    return m_capture->screenSources(std::move(progress));
}

QList<MediaDevice> CallManager::devices(const QString& kind) {
    return m_capture->devices(kind);
}

QCoro::Task<QList<MediaDevice>> CallManager::listDevices() {
    return m_capture->listDevices();
}

QCoro::Task<> CallManager::selectMic(QString id) {
    return m_capture->selectMic(std::move(id));
}

QCoro::Task<> CallManager::selectSpeakerDevice(QString id) {
    return m_capture->selectSpeakerDevice(std::move(id));
}

QCoro::Task<> CallManager::selectCamera(QString id) {
    return m_capture->selectCamera(std::move(id));
}

QCoro::Task<> CallManager::switchCamera() {
    return m_capture->switchCamera();
}

// ---- tests ----

PeerConnection* CallManager::peerConnectionForTests() const {
    return m_media->connection();
}

bool CallManager::hasLocalMediaForTests() const {
    return bool(m_capture->local());
}

CaptureTrack* CallManager::cameraTrackForTests() const {
    return m_capture->cameraTrack();
}

// Shares ownership, unlike the track and connection accessors, so a test can still look at the
// media after the teardown has let go of it.
std::shared_ptr<LocalMedia> CallManager::localMediaForTests() const {
    return m_capture->local();
}

CaptureTrack* CallManager::screenTrackForTests() const {
    return m_capture->screenTrack();
}
