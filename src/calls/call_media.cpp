/*
 * Runs the media side of one call: it creates the peer connection, checks the peer's DTLS
 * certificate, and then follows the connection through loss, restarts and statistics. Signals from
 * the connection enter through the handlers set in createConnection; the results go into the call
 * state, and the call manager is told to notify. Nothing is admitted or sent on the control
 * channel until onConnected has passed the certificate check. Timers and coroutines can outlive a
 * call, so they carry its id and look again before they act. stopTimers and reset clear what one
 * call leaves behind.
 */
#include "calls/call_media.h"

#include "calls/call_diag.h"
#include "calls/call_manager.h"
#include "calls/call_signalling.h"
#include "calls/webrtc_stats.h"
#include "core/platform.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

namespace {

constexpr int kReactionsPerSecond = 10;
// Counts offers sent again as well as new ones; onConnected sets the count back to zero, so the
// limit holds for one outage.
constexpr int kMaxRestarts = 10;
// onControlText starts this count afresh when the peer goes from no video to some.
constexpr int kMaxRebinds = 4;
// At 100 ms between checks, 20 repeats give the certificate about two seconds to show up.
constexpr int kCertificateChecks = 20;

} // namespace

// ---- the encryption emoji ----

const QStringList& CallMedia::keyEmojiTable() {
    // Fixed for every client: the index into this list is what both sides compute.
    static const QStringList table = {
        "🐶", "🐱", "🐭",    "🐹", "🐰", "🦊", "🐻",    "🐼",    "🐨",    "🐯",    "🦁", "🐮", "🐷",
        "🐸", "🐵", "🐔",    "🐧", "🐦", "🐤",    "🦆", "🦅", "🦉", "🐺",    "🐗",    "🐴", "🦄",
        "🐝", "🐛", "🦋", "🐌", "🐞", "🐢",    "🐍",    "🦎", "🐙",    "🦑", "🦀", "🐡", "🐠",
        "🐟", "🐬", "🐳",    "🐊", "🐘", "🦒", "🦓", "🦔", "🌵",    "🌲",    "🌻",    "🍄", "🌙",
        "🔥", "🌈", "🍎",    "🍋", "🍉", "🍇",    "🍓",    "🍒",    "🍍",    "🥝", "🚀",    "🎈"};
    return table;
}

// Takes the first fingerprint line only and returns algorithm and hash in upper case, so that two
// descriptions compare equal whatever their letter case: "a=fingerprint:sha-256 ab:cd" gives
// "SHA-256 AB:CD". Empty when there is no such line.
QString CallMedia::sdpFingerprint(const QString& sdp) {
    static const QRegularExpression line(QStringLiteral("a=fingerprint:(\\S+) (\\S+)"));
    const QRegularExpressionMatch match = line.match(sdp);
    if (!match.hasMatch()) return {};
    return (match.captured(1) + QLatin1Char(' ') + match.captured(2)).toUpper();
}

// Hashes both fingerprints into four symbols. The result is empty unless both descriptions carry a
// fingerprint.
QStringList CallMedia::keyEmojiFor(const QString& localSdp, const QString& remoteSdp) {
    QStringList prints;
    for (const QString& sdp : {localSdp, remoteSdp}) {
        const QString print = sdpFingerprint(sdp);
        if (!print.isEmpty()) prints << print;
    }
    if (prints.size() < 2) return {};
    // One side's local description is the other side's remote one. Sorting removes that
    // difference, so both hash the same text and show the same symbols.
    prints.sort(Qt::CaseSensitive);
    const QByteArray digest =
        QCryptographicHash::hash(prints.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256);
    QStringList symbols;
    for (int i = 0; i < 4; ++i) {
        // Each symbol uses two digest bytes, high byte first, so the first eight bytes are used.
        // Bytes 1 and 69 give 1 * 256 + 69 = 325, and 325 % 64 = 5, the fox. The 64 must stay
        // equal to the table's length.
        const int value = quint8(digest[2 * i]) * 256 + quint8(digest[2 * i + 1]);
        symbols << keyEmojiTable().at(value % 64);
    }
    return symbols;
}

void CallMedia::computeKey() {
    const QStringList symbols = keyEmojiFor(m_localSdp, m_remoteSdp);
    // With a fingerprint missing, the symbols already in the state stay as they are and nobody is
    // notified.
    if (symbols.isEmpty()) return;
    m_state.keyEmoji = symbols;
    m_call.notify();
}

// The stack accepts any DTLS certificate: the one it got must be the one the remote description names.
CallMedia::PrintCheck CallMedia::peerCertificateCheck() {
    // With no connection, or an engine that does not read peer certificates, there is nothing to
    // compare, and onConnected goes on as for a match.
    if (!m_pc || !m_pc->readsPeerCertificate()) return PrintCheck::same;
    const QString named = sdpFingerprint(m_remoteSdp);
    // The engine gives a SHA-256 hash only, so a fingerprint of another algorithm can never be
    // compared. This comes before the pending test because waiting would not change it.
    if (!named.isEmpty() && !namesCheckablePrint(m_remoteSdp)) return PrintCheck::unknown;
    const QString got = m_pc->peerCertificateSha256();
    // The handshake can finish before the transport shows its result, or before the engine has seen
    // the remote description applied: neither is an answer yet.
    if (got.isEmpty() || named.isEmpty()) return PrintCheck::pending;
    // sdpFingerprint returns upper case, so the engine's hash has to be raised too before the
    // comparison.
    if (named == QStringLiteral("SHA-256 ") + got.toUpper()) return PrintCheck::same;
    CallDiag::log(
        QStringLiteral("dtls: peer certificate %1 does not match the fingerprint %2").arg(got, named));
    return PrintCheck::differs;
}

bool CallMedia::namesCheckablePrint(const QString& sdp) {
    return sdpFingerprint(sdp).startsWith(QLatin1String("SHA-256 "));
}

// On false the call has already been ended here, so the caller must just stop and not end it a
// second time.
bool CallMedia::acceptsRemotePrint(const QString& sdp) {
    if (!m_pc || !m_pc->readsPeerCertificate() || namesCheckablePrint(sdp)) return true;
    CallDiag::log(QStringLiteral("dtls: the remote description names no checkable fingerprint (%1)")
                      .arg(sdpFingerprint(sdp).section(QLatin1Char(' '), 0, 0)));
    endUnverified(PrintCheck::unknown);
    return false;
}

// Sends the peer a plain "failed" as the reason; only the local text tells a wrong certificate
// from one that could not be checked.
void CallMedia::endUnverified(PrintCheck check) {
    // The id is copied before finish is called, and a call without an id sends an empty one.
    const QString id = m_state.callId.value_or(QString());
    m_call.m_signalling->send({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
    m_call.finish(QStringLiteral("failed"),
                  check == PrintCheck::differs ? kPrintDiffersText : kPrintUnknownText);
}

// ---- one connection ----

CallMedia::CallMedia(CallManager& call)
    : m_call(call)
    , m_state(call.m_state) {
    m_statsTimer = new QTimer(this);
    // The statistics timer is connected once for the object's lifetime. The other three are
    // connected each time they are armed, because their handlers capture the id of the current
    // call.
    connect(m_statsTimer, &QTimer::timeout, this, &CallMedia::pollStats);
    m_reconnectTicker = new QTimer(this);
    m_giveUpTimer = new QTimer(this);
    m_giveUpTimer->setSingleShot(true);
    m_remoteWatch = new QTimer(this);
    m_remoteWatch->setSingleShot(true);
}

CallMedia::~CallMedia() = default;

// Throws MediaError when the call is no longer alive or the engine returns no connection, so
// callers must be ready to catch it.
void CallMedia::createConnection() {
    const QString id = m_state.callId.value_or(QString());
    if (!m_call.alive(id)) throw MediaError(QStringLiteral("call gone"));
    const CallSignalling& signalling = *m_call.m_signalling;
    // With max-bundle and required RTCP multiplexing, all media and data share one transport,
    // which leaves a single peer certificate to check. The "relay" policy limits ICE to TURN
    // candidates.
    const QJsonObject config{{"iceServers", signalling.iceServers()},
                             {"sdpSemantics", "unified-plan"},
                             {"iceTransportPolicy", signalling.relayOnly() ? "relay" : "all"},
                             {"bundlePolicy", "max-bundle"},
                             {"rtcpMuxPolicy", "require"},
                             {"iceCandidatePoolSize", 2}};
    m_pc = m_call.m_env.media->createPeerConnection(config);
    if (!m_pc) throw MediaError(QStringLiteral("no peer connection"));
    PeerConnection* pc = m_pc.get();
    // Each handler below compares the captured id with the current one, so a late signal from an
    // earlier call's connection cannot touch the state of the next.
    connect(pc, &PeerConnection::candidateFound, this, [this, id](const QJsonObject& candidate) {
        if (m_state.callId == id) m_call.m_signalling->onOwnCandidate(id, candidate);
    });
    connect(pc, &PeerConnection::stateChanged, this, [this, id](PeerConnection::State state) {
        if (m_state.callId == id) onPcState(id, state);
    });
    connect(pc, &PeerConnection::controlOpened, this, [this, id] {
        if (m_state.callId == id) sendState();
    });
    connect(pc, &PeerConnection::controlText, this, [this, id](const QString& text) {
        if (m_state.callId == id) onControlText(text);
    });
    connect(pc, &PeerConnection::remoteFrame, this, [this, id](const QImage& frame) {
        if (m_state.callId == id && m_state.live()) onRemoteFrame(frame);
    });
}

// Hands ownership to the caller and leaves m_pc null. The handlers are disconnected first, so
// whatever the connection still emits while it is being closed no longer arrives here.
std::unique_ptr<PeerConnection> CallMedia::takeConnection() {
    if (m_pc) QObject::disconnect(m_pc.get(), nullptr, this, nullptr);
    return std::move(m_pc);
}

void CallMedia::openControlChannel() {
    if (m_pc) m_pc->openControlChannel();
}

void CallMedia::onPcState(const QString& id, PeerConnection::State state) {
    // Indexed by the numeric value of the state, so the order must match PeerConnection::State,
    // and a new state needs a name here.
    static const char* const names[] = {"new", "connecting", "connected", "disconnected", "failed", "closed"};
    CallDiag::log(
        QStringLiteral("pc state: %1 rss=%2MB").arg(QLatin1String(names[int(state)])).arg(CallDiag::rssMb()));
    if (state == PeerConnection::State::Connected) {
        onConnected();
        return;
    }
    // A loss counts only once the call is active; before that, this method logs the state and
    // starts no reconnect.
    if ((state == PeerConnection::State::Failed || state == PeerConnection::State::Disconnected) &&
        m_state.phase == CallPhase::active && m_call.alive(id))
        onTransportLost(id, state);
}

// The statistics timer is stopped but stays connected, since its connection is made only in the
// constructor. The other three also lose their handlers, and with them the old call id.
void CallMedia::stopTimers() {
    m_statsTimer->stop();
    for (QTimer* timer : {m_reconnectTicker, m_giveUpTimer, m_remoteWatch}) {
        timer->stop();
        QObject::disconnect(timer, nullptr, this, nullptr);
    }
}

// Clears counters and descriptions only; the timers belong to stopTimers. m_statsBusy is left
// alone, because a collectStats still waiting clears it when it resumes.
void CallMedia::reset() {
    m_certChecks = 0;
    m_admitted = false;
    m_localSdp.clear();
    m_remoteSdp.clear();
    m_remoteRebinds = 0;
    m_reactionTimes.clear();
    m_statsPolls = 0;
    m_lastLost = m_lastReceived = 0;
    m_iceRestarts = 0;
    m_lastRestartAt.reset();
    m_lastOffer.reset();
}

// ---- connection state ----

void CallMedia::onConnected() {
    const QString id = m_state.callId.value_or(QString());
    // Must be read before becomeActive changes the phase. It separates the first connection, which
    // needs the certificate check and the start-up steps, from a return after a loss.
    const bool first = m_state.phase != CallPhase::active;
    if (first) {
        const PrintCheck check = peerCertificateCheck();
        if (check == PrintCheck::pending && m_certChecks < kCertificateChecks) {
            // Not decidable yet: look again shortly.
            ++m_certChecks;
            // The call may end or become active within the 100 ms, so both are tested again before
            // the next try.
            QTimer::singleShot(100, this, [this, id] {
                if (m_call.alive(id) && m_state.phase != CallPhase::active) onConnected();
            });
            return;
        }
        // A check still pending after the last try ends the call as unknown, so a missing
        // certificate is never taken for a match.
        if (check != PrintCheck::same) {
            if (check == PrintCheck::pending)
                CallDiag::log(QStringLiteral("dtls: no peer certificate to check"));
            endUnverified(check == PrintCheck::differs ? PrintCheck::differs : PrintCheck::unknown);
            return;
        }
    }
    // Has to come before sendState below, because controlSend drops everything while this is
    // false.
    m_admitted = true;
    if (m_pc) m_pc->admitMedia();
    for (QTimer* timer : {m_reconnectTicker, m_giveUpTimer}) {
        timer->stop();
        QObject::disconnect(timer, nullptr, this, nullptr);
    }
    m_iceRestarts = 0;
    m_call.becomeActive();
    // A reconnect stops here: its symbols, video watch and statistics timer are already in place
    // from the first time. The phase is read again because the steps below are meant for an active
    // call only.
    if (!first || m_state.phase != CallPhase::active) return;
    computeKey();
    // If the control channel opened before the certificate was checked, the state sent at that
    // moment was dropped. This sends it now; if the channel opens later, the controlOpened handler
    // does so.
    sendState();
    watchRemoteVideo();
    m_statsPolls = 0;
    if (!diagFlag(QStringLiteral("NO_STATS")))
        m_statsTimer->start(CallTimings::kStatsPollMs); // a sampling period, not a limit: never scaled
}

// Can run several times in one outage, for example for Disconnected and then Failed. The isActive
// tests keep the ticker and the give-up deadline counting from the first loss instead of starting
// again.
void CallMedia::onTransportLost(const QString& id, PeerConnection::State state) {
    m_state.reconnecting = true;
    m_call.notify();
    if (!m_reconnectTicker->isActive()) {
        QObject::disconnect(m_reconnectTicker, nullptr, this, nullptr);
        // Repeats until the connection is back or the call is gone, then stops itself at the next
        // tick.
        connect(m_reconnectTicker, &QTimer::timeout, this, [this, id] {
            if (m_state.reconnecting && m_call.alive(id)) {
                kickReconnect();
                return;
            }
            m_reconnectTicker->stop();
        });
        m_reconnectTicker->start(m_call.m_env.timings.ms(CallTimings::kReconnectKickMs));
    }
    if (state == PeerConnection::State::Failed) {
        kickReconnect();
    } else {
        // Disconnected is often brief and can heal without help, so the first kick waits, and is
        // skipped if the connection has returned by then. Failed does not recover by itself and is
        // kicked at once.
        QTimer::singleShot(m_call.m_env.timings.ms(CallTimings::kDisconnectedKickMs), this, [this, id] {
            if (m_state.reconnecting && m_call.alive(id)) kickReconnect();
        });
    }
    if (!m_giveUpTimer->isActive()) {
        QObject::disconnect(m_giveUpTimer, nullptr, this, nullptr);
        connect(m_giveUpTimer, &QTimer::timeout, this, [this, id] {
            // All three are tested because the call may have ended, been replaced or reconnected
            // since the timer was armed.
            if (m_state.callId != id || !m_state.reconnecting || !m_state.live()) return;
            m_call.m_signalling->send({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
            m_call.finish(QStringLiteral("failed"));
        });
        m_giveUpTimer->start(m_call.m_env.timings.ms(CallTimings::kReconnectLimitMs));
    }
}

// Only the caller makes restart offers; the other side asks for one with call.restart. This keeps
// both from offering at the same moment.
void CallMedia::kickReconnect() {
    if (!m_state.callId) return;
    CallDiag::log(QStringLiteral("reconnect kick"));
    if (m_state.isCaller) {
        // A QCoro task starts at once and runs on after its Task object is dropped, so the kick
        // does not wait for the offer.
        auto restarting = restartIce();
        Q_UNUSED(restarting);
    } else {
        m_call.m_signalling->send({{"type", "call.restart"}, {"call_id", *m_state.callId}}, false);
    }
}

void CallMedia::onRemoteRestart() {
    if (!m_state.isCaller || m_state.phase != CallPhase::active) return;
    // Force skips the minimum spacing between restarts, but the limit of kMaxRestarts still
    // applies.
    auto restarting = restartIce(true);
    Q_UNUSED(restarting);
}

// webrtcbin 1.22 keeps ufrag and password in every offer: a "restart" is a renegotiation of the same
// credentials, which still lets a peer whose path came back pick up the media again.
QCoro::Task<> CallMedia::restartIce(bool force) {
    // The object, the connection or the call can go away during a co_await, so all three are
    // tested after each one before any member is used.
    QPointer<CallMedia> self(this);
    if (!m_state.isCaller || !m_pc || !m_state.callId || m_iceRestarts >= kMaxRestarts) co_return;
    const qint64 now = m_call.m_env.monotonicMs();
    if (!force && m_lastRestartAt &&
        now - *m_lastRestartAt < m_call.m_env.timings.ms(CallTimings::kRestartSpacingMs))
        co_return;
    m_lastRestartAt = now;
    ++m_iceRestarts;
    const QString id = *m_state.callId;
    CallDiag::log(QStringLiteral("ice restart %1%2").arg(m_iceRestarts).arg(force ? " forced" : ""));
    // The same text is sent again rather than a new offer made, since the connection already holds
    // this one as its local description. The attempt still counts towards the limit.
    if (m_lastOffer) {
        // The previous restart offer is still unanswered.
        m_call.m_signalling->send(
            {{"type", "call.sdp"}, {"call_id", id}, {"sdp", *m_lastOffer}, {"sdp_type", "offer"}}, false);
        co_return;
    }
    QPointer<PeerConnection> pc(m_pc.get());
    // If a step fails, this run leaves m_lastOffer unset, so a later kick makes a new offer
    // instead of repeating one that was never applied.
    try {
        const QString offer = co_await pc->createOffer();
        if (!self || !pc || !m_call.alive(id)) co_return;
        co_await pc->setLocalDescription(QStringLiteral("offer"), offer);
        if (!self || !pc || !m_call.alive(id)) co_return;
        m_lastOffer = offer;
        m_call.m_signalling->send(
            {{"type", "call.sdp"}, {"call_id", id}, {"sdp", offer}, {"sdp_type", "offer"}});
    } catch (const QuorvaneError&) {
    }
}

// Handles descriptions that arrive during the call. The frame is taken by value because the
// coroutine can outlive the caller's object.
QCoro::Task<> CallMedia::onRemoteSdp(QJsonObject frame) {
    QPointer<CallMedia> self(this);
    const QJsonValue sdpValue = frame.value(QLatin1String("sdp"));
    if (!m_pc || !sdpValue.isString() || !m_state.callId) co_return;
    const QString sdp = sdpValue.toString();
    const QString id = *m_state.callId;
    // The fingerprint checked at connection stays the call's: another one means another certificate.
    if (sdpFingerprint(sdp) != sdpFingerprint(m_remoteSdp)) {
        CallDiag::log(QStringLiteral("call.sdp with another fingerprint: call ends"));
        // A description without a fingerprint is reported as unknown, and one with another
        // fingerprint as differing.
        endUnverified(sdpFingerprint(sdp).isEmpty() ? PrintCheck::unknown : PrintCheck::differs);
        co_return;
    }
    const QString type = frame.value(QLatin1String("sdp_type")).toString();
    QPointer<PeerConnection> pc(m_pc.get());
    try {
        if (type == QLatin1String("offer")) {
            co_await pc->setRemoteDescription(type, sdp);
            if (!self || !pc || !m_call.alive(id)) co_return;
            // Stored only after the engine has accepted the description, so m_remoteSdp keeps
            // naming the one in force.
            m_remoteSdp = sdp;
            const QString answer = co_await pc->createAnswer();
            if (!self || !pc || !m_call.alive(id)) co_return;
            co_await pc->setLocalDescription(QStringLiteral("answer"), answer);
            if (!self || !pc || !m_call.alive(id)) co_return;
            m_localSdp = answer;
            m_call.m_signalling->send(
                {{"type", "call.sdp"}, {"call_id", id}, {"sdp", answer}, {"sdp_type", "answer"}});
        } else if (type == QLatin1String("answer") && m_lastOffer) {
            // Only an offer of ours still waits for an answer (have-local-offer).
            co_await pc->setRemoteDescription(type, sdp);
            if (!self || !pc || !m_call.alive(id)) co_return;
            m_remoteSdp = sdp;
            // Marks the offer as answered: the next restart makes a new one, and a second answer,
            // such as one to an offer sent twice, is ignored from here on.
            m_lastOffer.reset();
        }
    } catch (const QuorvaneError&) {
    }
}

// ---- remote video ----

void CallMedia::onRemoteFrame(const QImage& frame) {
    // Compared before the old frame is overwritten. Each frame emits remoteFrameChanged, but the
    // wider notify is kept for the first frame and for a change of size.
    const bool resized = frame.size() != m_state.remoteFrame.size();
    m_state.remoteFrame = frame;
    Q_EMIT m_call.remoteFrameChanged();
    if (!m_state.remoteReady) {
        m_state.remoteReady = true;
        // Video before any media state message: the camera is on.
        if (!m_state.peerCam && !m_state.peerScreen && !(m_pc && m_pc->controlOpen())) m_state.peerCam = true;
        m_call.updatePip();
        m_call.notify();
    } else if (resized) {
        m_call.notify();
    }
}

void CallMedia::bindRemote(bool force) {
    if (!m_pc) return;
    // Makes the next frame count as a first one, so onRemoteFrame updates the picture-in-picture
    // and notifies again. A decoder can start only from a key frame, hence the request below.
    if (force) m_state.remoteReady = false;
    m_pc->requestKeyFrame();
}

// Waits for a first frame while the peer says it sends video, and rebinds when none comes. Each
// call replaces the earlier wait, so it can be called at any time.
void CallMedia::watchRemoteVideo() {
    m_remoteWatch->stop();
    QObject::disconnect(m_remoteWatch, nullptr, this, nullptr);
    if (!(m_state.peerCam || m_state.peerScreen) || m_state.remoteReady || m_remoteRebinds >= kMaxRebinds ||
        !m_state.callId)
        return;
    const QString id = *m_state.callId;
    connect(m_remoteWatch, &QTimer::timeout, this, [this, id] {
        if (!m_call.alive(id) || m_state.remoteReady || !(m_state.peerCam || m_state.peerScreen)) return;
        ++m_remoteRebinds;
        bindRemote(true);
        // Arms the next wait. After the fourth rebind the count has reached kMaxRebinds and this
        // call returns without starting the timer.
        watchRemoteVideo();
    });
    m_remoteWatch->start(m_call.m_env.timings.ms(CallTimings::kRebindMs));
}

// ---- control channel ----

void CallMedia::controlSend(const QJsonObject& message) {
    // Nothing goes to a peer whose certificate is not checked yet.
    if (!m_admitted || !m_pc || !m_pc->controlOpen()) return;
    m_pc->sendControl(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

// Sends the full state each time and not just the change, because controlSend drops messages
// instead of queueing them.
void CallMedia::sendState() {
    controlSend({{"t", "state"},
                 {"mic", m_state.micOn},
                 {"cam", m_state.camOn || m_state.screenOn},
                 {"screen", m_state.screenOn}});
}

void CallMedia::sendReaction(const QString& emoji) {
    // Shown locally first, whether or not the control channel can carry it to the peer.
    Q_EMIT m_call.reaction(CallReaction{emoji, true});
    controlSend({{"t", "r"}, {"e", emoji}});
}

void CallMedia::onControlText(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    // Text that is not valid JSON gives a null document and is dropped here, as are arrays.
    if (!document.isObject()) return;
    const QJsonObject message = document.object();
    const QString kind = message.value(QLatin1String("t")).toString();
    if (kind == QLatin1String("state")) {
        const bool hadNone = !m_state.peerCam && !m_state.peerScreen;
        // A missing "mic" counts as on, while "cam" and "screen" must be exactly true to count.
        m_state.peerMic = message.value(QLatin1String("mic")) != QJsonValue(false);
        m_state.peerCam = message.value(QLatin1String("cam")) == QJsonValue(true);
        m_state.peerScreen = message.value(QLatin1String("screen")) == QJsonValue(true);
        if (hadNone && (m_state.peerCam || m_state.peerScreen)) m_remoteRebinds = 0;
        watchRemoteVideo();
        m_call.updateProximity();
        m_call.updatePip();
        m_call.notify();
    } else if (kind == QLatin1String("r")) {
        const QJsonValue emoji = message.value(QLatin1String("e"));
        // The size is in UTF-16 units, not symbols: one dog emoji already takes two of the 16.
        if (!emoji.isString() || emoji.toString().size() > 16) return;
        // A peer cannot flood the screen: at most ten received reactions a second.
        const qint64 now = m_call.m_env.monotonicMs();
        // A sliding window of one second. After ten reactions at 0 ms, one at 999 ms is dropped
        // and one at 1000 ms is shown. Dropped reactions are not recorded, so they do not prolong
        // the block.
        while (!m_reactionTimes.isEmpty() && now - m_reactionTimes.first() >= 1000)
            m_reactionTimes.removeFirst();
        if (m_reactionTimes.size() >= kReactionsPerSecond) return;
        m_reactionTimes.append(now);
        Q_EMIT m_call.reaction(CallReaction{emoji.toString(), false});
    }
}

// ---- statistics ----

bool CallMedia::statsSampling() const {
    return m_statsTimer->isActive();
}

void CallMedia::pollStats() {
    // One collection at a time: a tick that comes while the engine is still answering is skipped,
    // not queued.
    if (!m_pc || m_statsBusy) return;
    m_statsBusy = true;
    auto collecting = collectStats();
    Q_UNUSED(collecting);
}

QCoro::Task<> CallMedia::collectStats() {
    QPointer<CallMedia> self(this);
    PeerConnection* pc = m_pc.get();
    const int n = m_statsPolls++;
    // Polls 0, 20, 40 and so on ask for the full report, which feeds the log line, the loss and
    // the quality grade. The ones between serve only the level meters.
    const bool full = n % 20 == 0;
    QJsonArray reports;
    try {
        reports = co_await pc->stats(full);
    } catch (const QuorvaneError&) {
        if (self) m_statsBusy = false;
        co_return;
    }
    if (!self) co_return;
    // Cleared before the connection test below; otherwise a connection replaced during the wait
    // would block all later polls.
    m_statsBusy = false;
    // The reports belong to the old connection if it was replaced meanwhile. The raw pointer is
    // only compared here, not followed.
    if (m_pc.get() != pc) co_return;
    const StatsSample sample = readStats(reports, full);
    bool levels = false;
    if (sample.remoteLevel) {
        m_state.remoteLevel = displayLevel(*sample.remoteLevel);
        levels = true;
    }
    if (!m_state.micOn) {
        // A muted microphone shows zero whatever the report says, and the change is signalled
        // once, when the level drops from a value above zero.
        levels = levels || m_state.micLevel != 0;
        m_state.micLevel = 0;
    } else if (sample.micLevel) {
        m_state.micLevel = displayLevel(*sample.micLevel);
        levels = true;
    }
    if (levels) Q_EMIT m_call.levelsChanged();
    if (!full) co_return;
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList parts{QStringLiteral("rss=%1MB").arg(CallDiag::rssMb()),
                      QStringLiteral("mic=%1 cam=%2 screen=%3 peerCam=%4 ready=%5 min=%6")
                          .arg(flag(m_state.micOn), flag(m_state.camOn), flag(m_state.screenOn),
                               flag(m_state.peerCam), flag(m_state.remoteReady), flag(m_state.minimized))};
    const QString reportParts = statsReportParts(reports);
    if (!reportParts.isEmpty()) parts << reportParts;
    parts << QStringLiteral("relay=%1 rtt=%2ms q=%3")
                 .arg(flag(m_state.relayUsed))
                 .arg(m_state.rttMs)
                 .arg(m_state.quality);
    CallDiag::log(QStringLiteral("stats: ") + parts.join(QStringLiteral(" | ")));
    if (sample.relay) m_state.relayUsed = *sample.relay;
    // Needs the counts of the previous full sample as well as the new ones, so the stored ones are
    // replaced only afterwards.
    const double loss = lossPercent(sample.lost, sample.received, m_lastLost, m_lastReceived);
    m_lastLost = sample.lost;
    m_lastReceived = sample.received;
    // Seconds become rounded milliseconds, so 0.0456 gives 46. A sample without a round-trip time
    // gives 0, and the grade is worked out from that.
    m_state.rttMs = sample.rttSeconds ? int(std::lround(*sample.rttSeconds * 1000)) : 0;
    const int grade = qualityGrade(m_state.rttMs, loss);
    if (grade != m_state.quality) {
        m_state.quality = grade;
        m_call.notify();
    }
}
