// The media path of the call engine: the connection's state and its reconnection, renegotiation over
// call.sdp, the control channel with media states and reactions, the encryption emoji and statistics.
#include "calls/call_manager.h"

#include "calls/call_diag.h"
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
constexpr int kMaxRestarts = 10;
constexpr int kMaxRebinds = 4;
constexpr int kCertificateChecks = 20;

} // namespace

// ---- the encryption emoji ----

const QStringList& CallManager::keyEmojiTable() {
    // Fixed for every client: the index into this list is what both sides compute.
    static const QStringList table = {
        "🐶", "🐱", "🐭",    "🐹", "🐰", "🦊", "🐻",    "🐼",    "🐨",    "🐯",    "🦁", "🐮", "🐷",
        "🐸", "🐵", "🐔",    "🐧", "🐦", "🐤",    "🦆", "🦅", "🦉", "🐺",    "🐗",    "🐴", "🦄",
        "🐝", "🐛", "🦋", "🐌", "🐞", "🐢",    "🐍",    "🦎", "🐙",    "🦑", "🦀", "🐡", "🐠",
        "🐟", "🐬", "🐳",    "🐊", "🐘", "🦒", "🦓", "🦔", "🌵",    "🌲",    "🌻",    "🍄", "🌙",
        "🔥", "🌈", "🍎",    "🍋", "🍉", "🍇",    "🍓",    "🍒",    "🍍",    "🥝", "🚀",    "🎈"};
    return table;
}

QString CallManager::sdpFingerprint(const QString& sdp) {
    static const QRegularExpression line(QStringLiteral("a=fingerprint:(\\S+) (\\S+)"));
    const QRegularExpressionMatch match = line.match(sdp);
    if (!match.hasMatch()) return {};
    return (match.captured(1) + QLatin1Char(' ') + match.captured(2)).toUpper();
}

QStringList CallManager::keyEmojiFor(const QString& localSdp, const QString& remoteSdp) {
    QStringList prints;
    for (const QString& sdp : {localSdp, remoteSdp}) {
        const QString print = sdpFingerprint(sdp);
        if (!print.isEmpty()) prints << print;
    }
    if (prints.size() < 2) return {};
    prints.sort(Qt::CaseSensitive);
    const QByteArray digest =
        QCryptographicHash::hash(prints.join(QLatin1Char('|')).toUtf8(), QCryptographicHash::Sha256);
    QStringList symbols;
    for (int i = 0; i < 4; ++i) {
        const int value = quint8(digest[2 * i]) * 256 + quint8(digest[2 * i + 1]);
        symbols << keyEmojiTable().at(value % 64);
    }
    return symbols;
}

void CallManager::_computeKey() {
    const QStringList symbols = keyEmojiFor(m_localSdp, m_remoteSdp);
    if (symbols.isEmpty()) return;
    m_keyEmoji = symbols;
    _notify();
}

// The stack accepts any DTLS certificate: the one it got must be the one the remote description names.
std::optional<bool> CallManager::_peerCertificateMatches() {
    if (!m_pc || !m_pc->readsPeerCertificate()) return true;
    const QString got = m_pc->peerCertificateSha256();
    const QString named = sdpFingerprint(m_remoteSdp);
    // The handshake can finish before the transport shows its result, or before the engine has seen
    // the remote description applied: neither is an answer yet.
    if (got.isEmpty() || named.isEmpty()) return std::nullopt;
    const bool same = named == QStringLiteral("SHA-256 ") + got.toUpper();
    if (!same)
        CallDiag::log(
            QStringLiteral("dtls: peer certificate %1 does not match the fingerprint %2").arg(got, named));
    return same;
}

// ---- wiring of one connection ----

void CallManager::_wireMedia(const QString& id) {
    PeerConnection* pc = m_pc.get();
    connect(pc, &PeerConnection::controlOpened, this, [this, id] {
        if (m_callId == id) _sendState();
    });
    connect(pc, &PeerConnection::controlText, this, [this, id](const QString& text) {
        if (m_callId == id) _onControlText(text);
    });
    connect(pc, &PeerConnection::remoteFrame, this, [this, id](const QImage& frame) {
        if (m_callId == id && _live()) _onRemoteFrame(frame);
    });
}

void CallManager::_openDataChannel() {
    if (m_pc) m_pc->openControlChannel();
}

// ---- connection state ----

void CallManager::_onConnected() {
    const QString id = m_callId.value_or(QString());
    const bool first = m_phase != CallPhase::active;
    if (first) {
        const std::optional<bool> matches = _peerCertificateMatches();
        if (!matches && m_certChecks < kCertificateChecks) {
            // Not decidable yet: look again shortly.
            ++m_certChecks;
            QTimer::singleShot(100, this, [this, id] {
                if (_alive(id) && m_phase != CallPhase::active) _onConnected();
            });
            return;
        }
        if (!matches.value_or(false)) {
            if (!matches) CallDiag::log(QStringLiteral("dtls: no peer certificate to check"));
            _sig({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
            _finish(QStringLiteral("failed"));
            return;
        }
    }
    for (QTimer* timer : {m_reconnectTicker, m_giveUpTimer}) {
        timer->stop();
        QObject::disconnect(timer, nullptr, this, nullptr);
    }
    m_iceRestarts = 0;
    _becomeActive();
    if (!first || m_phase != CallPhase::active) return;
    _computeKey();
    _sendState();
    _watchRemoteVideo();
    m_statsPolls = 0;
    if (!diagFlag(QStringLiteral("NO_STATS")))
        m_statsTimer->start(CallTimings::kStatsPollMs); // a sampling period, not a limit: never scaled
}

void CallManager::_onTransportLost(const QString& id, PeerConnection::State state) {
    m_reconnecting = true;
    _notify();
    if (!m_reconnectTicker->isActive()) {
        QObject::disconnect(m_reconnectTicker, nullptr, this, nullptr);
        connect(m_reconnectTicker, &QTimer::timeout, this, [this, id] {
            if (m_reconnecting && _alive(id)) {
                _kickReconnect();
                return;
            }
            m_reconnectTicker->stop();
        });
        m_reconnectTicker->start(m_env.timings.ms(CallTimings::kReconnectKickMs));
    }
    if (state == PeerConnection::State::Failed) {
        _kickReconnect();
    } else {
        QTimer::singleShot(m_env.timings.ms(CallTimings::kDisconnectedKickMs), this, [this, id] {
            if (m_reconnecting && _alive(id)) _kickReconnect();
        });
    }
    if (!m_giveUpTimer->isActive()) {
        QObject::disconnect(m_giveUpTimer, nullptr, this, nullptr);
        connect(m_giveUpTimer, &QTimer::timeout, this, [this, id] {
            if (m_callId != id || !m_reconnecting || !_live()) return;
            _sig({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
            _finish(QStringLiteral("failed"));
        });
        m_giveUpTimer->start(m_env.timings.ms(CallTimings::kReconnectLimitMs));
    }
}

void CallManager::_kickReconnect() {
    if (!m_callId) return;
    CallDiag::log(QStringLiteral("reconnect kick"));
    if (m_isCaller) {
        auto restarting = _restartIce();
        Q_UNUSED(restarting);
    } else {
        _sig({{"type", "call.restart"}, {"call_id", *m_callId}}, false);
    }
}

void CallManager::_onRemoteRestart() {
    if (!m_isCaller || m_phase != CallPhase::active) return;
    auto restarting = _restartIce(true);
    Q_UNUSED(restarting);
}

// webrtcbin 1.22 keeps ufrag and password in every offer: a "restart" is a renegotiation of the same
// credentials, which still lets a peer whose path came back pick up the media again.
QCoro::Task<> CallManager::_restartIce(bool force) {
    QPointer<CallManager> self(this);
    if (!m_isCaller || !m_pc || !m_callId || m_iceRestarts >= kMaxRestarts) co_return;
    const qint64 now = m_env.monotonicMs();
    if (!force && m_lastRestartAt &&
        now - *m_lastRestartAt < m_env.timings.ms(CallTimings::kRestartSpacingMs))
        co_return;
    m_lastRestartAt = now;
    ++m_iceRestarts;
    const QString id = *m_callId;
    CallDiag::log(QStringLiteral("ice restart %1%2").arg(m_iceRestarts).arg(force ? " forced" : ""));
    if (m_lastOffer) {
        // The previous restart offer is still unanswered.
        _sig({{"type", "call.sdp"}, {"call_id", id}, {"sdp", *m_lastOffer}, {"sdp_type", "offer"}}, false);
        co_return;
    }
    QPointer<PeerConnection> pc(m_pc.get());
    try {
        const QString offer = co_await pc->createOffer();
        if (!self || !pc || !_alive(id)) co_return;
        co_await pc->setLocalDescription(QStringLiteral("offer"), offer);
        if (!self || !pc || !_alive(id)) co_return;
        m_lastOffer = offer;
        _sig({{"type", "call.sdp"}, {"call_id", id}, {"sdp", offer}, {"sdp_type", "offer"}});
    } catch (...) {
    }
}

QCoro::Task<> CallManager::_onRemoteSdp(QJsonObject frame) {
    QPointer<CallManager> self(this);
    const QJsonValue sdpValue = frame.value(QLatin1String("sdp"));
    if (!m_pc || !sdpValue.isString() || !m_callId) co_return;
    const QString sdp = sdpValue.toString();
    const QString id = *m_callId;
    // The fingerprint checked at connection stays the call's: another one means another certificate.
    if (sdpFingerprint(sdp) != sdpFingerprint(m_remoteSdp)) {
        CallDiag::log(QStringLiteral("call.sdp with another fingerprint: call ends"));
        _sig({{"type", "call.end"}, {"call_id", id}, {"reason", "failed"}});
        _finish(QStringLiteral("failed"));
        co_return;
    }
    const QString type = frame.value(QLatin1String("sdp_type")).toString();
    QPointer<PeerConnection> pc(m_pc.get());
    try {
        if (type == QLatin1String("offer")) {
            co_await pc->setRemoteDescription(type, sdp);
            if (!self || !pc || !_alive(id)) co_return;
            m_remoteSdp = sdp;
            const QString answer = co_await pc->createAnswer();
            if (!self || !pc || !_alive(id)) co_return;
            co_await pc->setLocalDescription(QStringLiteral("answer"), answer);
            if (!self || !pc || !_alive(id)) co_return;
            m_localSdp = answer;
            _sig({{"type", "call.sdp"}, {"call_id", id}, {"sdp", answer}, {"sdp_type", "answer"}});
        } else if (type == QLatin1String("answer") && m_lastOffer) {
            // Only an offer of ours still waits for an answer (have-local-offer).
            co_await pc->setRemoteDescription(type, sdp);
            if (!self || !pc || !_alive(id)) co_return;
            m_remoteSdp = sdp;
            m_lastOffer.reset();
        }
    } catch (...) {
    }
}

// ---- remote video ----

void CallManager::_onRemoteFrame(const QImage& frame) {
    const bool resized = frame.size() != m_remoteFrame.size();
    m_remoteFrame = frame;
    Q_EMIT remoteFrameChanged();
    if (!m_remoteReady) {
        m_remoteReady = true;
        // Video before any media state message: the camera is on.
        if (!m_peerCam && !m_peerScreen && !(m_pc && m_pc->controlOpen())) m_peerCam = true;
        _updatePip();
        _notify();
    } else if (resized) {
        _notify();
    }
}

void CallManager::_bindRemote(bool force) {
    if (!m_pc) return;
    if (force) m_remoteReady = false;
    m_pc->requestKeyFrame();
}

void CallManager::_watchRemoteVideo() {
    m_remoteWatch->stop();
    QObject::disconnect(m_remoteWatch, nullptr, this, nullptr);
    if (!(m_peerCam || m_peerScreen) || m_remoteReady || m_remoteRebinds >= kMaxRebinds || !m_callId) return;
    const QString id = *m_callId;
    connect(m_remoteWatch, &QTimer::timeout, this, [this, id] {
        if (!_alive(id) || m_remoteReady || !(m_peerCam || m_peerScreen)) return;
        ++m_remoteRebinds;
        _bindRemote(true);
        _watchRemoteVideo();
    });
    m_remoteWatch->start(m_env.timings.ms(CallTimings::kRebindMs));
}

// ---- control channel ----

void CallManager::_dcSend(const QJsonObject& message) {
    if (!m_pc || !m_pc->controlOpen()) return;
    m_pc->sendControl(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void CallManager::_sendState() {
    _dcSend({{"t", "state"}, {"mic", m_micOn}, {"cam", m_camOn || m_screenOn}, {"screen", m_screenOn}});
}

void CallManager::sendReaction(const QString& emoji) {
    Q_EMIT reaction(CallReaction{emoji, true});
    _dcSend({{"t", "r"}, {"e", emoji}});
}

void CallManager::_onControlText(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) return;
    const QJsonObject message = document.object();
    const QString kind = message.value(QLatin1String("t")).toString();
    if (kind == QLatin1String("state")) {
        const bool hadNone = !m_peerCam && !m_peerScreen;
        m_peerMic = message.value(QLatin1String("mic")) != QJsonValue(false);
        m_peerCam = message.value(QLatin1String("cam")) == QJsonValue(true);
        m_peerScreen = message.value(QLatin1String("screen")) == QJsonValue(true);
        if (hadNone && (m_peerCam || m_peerScreen)) m_remoteRebinds = 0;
        _watchRemoteVideo();
        _updateProximity();
        _updatePip();
        _notify();
    } else if (kind == QLatin1String("r")) {
        const QJsonValue emoji = message.value(QLatin1String("e"));
        if (!emoji.isString() || emoji.toString().size() > 16) return;
        // A peer cannot flood the screen: at most ten received reactions a second.
        const qint64 now = m_env.monotonicMs();
        while (!m_reactionTimes.isEmpty() && now - m_reactionTimes.first() >= 1000)
            m_reactionTimes.removeFirst();
        if (m_reactionTimes.size() >= kReactionsPerSecond) return;
        m_reactionTimes.append(now);
        Q_EMIT reaction(CallReaction{emoji.toString(), false});
    }
}

// ---- statistics ----

void CallManager::_pollStats() {
    if (!m_pc || m_statsBusy) return;
    m_statsBusy = true;
    auto collecting = _collectStats();
    Q_UNUSED(collecting);
}

QCoro::Task<> CallManager::_collectStats() {
    QPointer<CallManager> self(this);
    PeerConnection* pc = m_pc.get();
    const int n = m_statsPolls++;
    const bool full = n % 20 == 0;
    QJsonArray reports;
    try {
        reports = co_await pc->stats(full);
    } catch (...) {
        if (self) m_statsBusy = false;
        co_return;
    }
    if (!self) co_return;
    m_statsBusy = false;
    if (m_pc.get() != pc) co_return;
    const StatsSample sample = readStats(reports, full);
    bool levels = false;
    if (sample.remoteLevel) {
        m_remoteLevel = displayLevel(*sample.remoteLevel);
        levels = true;
    }
    if (!m_micOn) {
        levels = levels || m_micLevel != 0;
        m_micLevel = 0;
    } else if (sample.micLevel) {
        m_micLevel = displayLevel(*sample.micLevel);
        levels = true;
    }
    if (levels) Q_EMIT levelsChanged();
    if (!full) co_return;
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList parts{QStringLiteral("rss=%1MB").arg(CallDiag::rssMb()),
                      QStringLiteral("mic=%1 cam=%2 screen=%3 peerCam=%4 ready=%5 min=%6")
                          .arg(flag(m_micOn), flag(m_camOn), flag(m_screenOn), flag(m_peerCam),
                               flag(m_remoteReady), flag(m_minimized))};
    const QString reportParts = statsReportParts(reports);
    if (!reportParts.isEmpty()) parts << reportParts;
    parts << QStringLiteral("relay=%1 rtt=%2ms q=%3").arg(flag(m_relayUsed)).arg(m_rttMs).arg(m_quality);
    CallDiag::log(QStringLiteral("stats: ") + parts.join(QStringLiteral(" | ")));
    if (sample.relay) m_relayUsed = *sample.relay;
    const double loss = lossPercent(sample.lost, sample.received, m_lastLost, m_lastReceived);
    m_lastLost = sample.lost;
    m_lastReceived = sample.received;
    m_rttMs = sample.rttSeconds ? int(std::lround(*sample.rttSeconds * 1000)) : 0;
    const int grade = qualityGrade(m_rttMs, loss);
    if (grade != m_quality) {
        m_quality = grade;
        _notify();
    }
}
