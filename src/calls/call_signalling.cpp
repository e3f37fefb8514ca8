// The call frames on the realtime channel: what the engine sends, how each received frame is
// dispatched by phase, and what goes out again when the channel comes back.
#include "calls/call_manager.h"

#include "core/realtime.h"

#include <QJsonArray>
#include <cmath>
#include <openssl/rand.h>

namespace {

const QString kIdAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

std::optional<QString> textOf(const QJsonObject& frame, QLatin1String key) {
    const QJsonValue value = frame.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

bool isMapOrAbsent(const QJsonObject& frame, QLatin1String key) {
    const QJsonValue value = frame.value(key);
    return value.isUndefined() || value.isNull() || value.isObject();
}

bool isListOfMapsOrAbsent(const QJsonObject& frame, QLatin1String key) {
    const QJsonValue value = frame.value(key);
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isArray()) return false;
    const QJsonArray items = value.toArray();
    return std::all_of(items.begin(), items.end(), [](const QJsonValue& item) { return item.isObject(); });
}

} // namespace

QString CallManager::_newId() {
    // Rejection sampling: only bytes below 248 (4 × 62) map evenly onto the alphabet.
    QString id = QStringLiteral("c");
    while (id.size() < 23) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1) continue;
        for (unsigned char byte : bytes) {
            if (byte >= 248 || id.size() >= 23) continue;
            id.append(kIdAlphabet.at(byte % 62));
        }
    }
    return id;
}

void CallManager::_sig(QJsonObject frame, bool queue) {
    frame.insert(QStringLiteral("device"), m_env.deviceId ? m_env.deviceId() : QString());
    m_env.channel->send(frame, queue);
}

bool CallManager::_wellFormed(const QJsonObject& frame) {
    const QJsonValue callId = frame.value(QLatin1String("call_id"));
    if (!callId.isUndefined() && !callId.isNull() && !callId.isString()) return false;
    const QJsonValue ringLeft = frame.value(QLatin1String("ring_left"));
    if (!ringLeft.isUndefined() && !ringLeft.isNull() && !ringLeft.isDouble()) return false;
    return isMapOrAbsent(frame, QLatin1String("from")) && isMapOrAbsent(frame, QLatin1String("candidate")) &&
           isListOfMapsOrAbsent(frame, QLatin1String("ice")) &&
           isListOfMapsOrAbsent(frame, QLatin1String("ice_servers"));
}

void CallManager::_onWs(const QJsonObject& frame) {
    const std::optional<QString> type = textOf(frame, QLatin1String("type"));
    if (!type || !type->startsWith(QLatin1String("call."))) return;
    if (!_wellFormed(frame)) return;
    const std::optional<QString> id = textOf(frame, QLatin1String("call_id"));
    const bool same = id && m_callId == id;

    if (*type == QLatin1String("call.incoming")) {
        _onIncoming(frame);
    } else if (*type == QLatin1String("call.sent")) {
        if (!same || m_phase != CallPhase::outgoing) return;
        m_peerOffline = frame.value(QLatin1String("online")) != QJsonValue(true);
        _notify();
    } else if (*type == QLatin1String("call.ringing")) {
        if (!same || m_phase != CallPhase::outgoing || m_peerRinging) return;
        m_peerRinging = true;
        m_peerOffline = false;
        m_sounds->tone(QStringLiteral("ringback"));
        _notify();
    } else if (*type == QLatin1String("call.accepted")) {
        if (!same || !m_isCaller || m_phase != CallPhase::outgoing) return;
        auto applying = _onAnswered(textOf(frame, QLatin1String("sdp")).value_or(QString()));
        Q_UNUSED(applying);
    } else if (*type == QLatin1String("call.taken")) {
        if (!same) return;
        const bool otherDevice = textOf(frame, QLatin1String("device")) != m_env.deviceId();
        if (m_phase == CallPhase::incoming ||
            (m_phase == CallPhase::connecting && !m_isCaller && otherDevice))
            _finish(QStringLiteral("taken"));
    } else if (*type == QLatin1String("call.ended")) {
        if (!same || !_live()) return;
        _onRemoteEnded(textOf(frame, QLatin1String("reason")).value_or(QStringLiteral("ended")));
    } else if (*type == QLatin1String("call.ice")) {
        if (!same || !_live()) return;
        const QJsonValue candidate = frame.value(QLatin1String("candidate"));
        if (candidate.isObject()) _onRemoteIce(candidate.toObject());
    } else if (*type == QLatin1String("call.error")) {
        if (!same || !_live()) return;
        const QString reason = textOf(frame, QLatin1String("reason")).value_or(QStringLiteral("error"));
        const std::optional<QString> message = textOf(frame, QLatin1String("message"));
        if (reason == QLatin1String("gone"))
            _finish(m_phase == CallPhase::active ? QStringLiteral("ended") : QStringLiteral("failed"));
        else if (reason == QLatin1String("privacy"))
            _finish(QStringLiteral("privacy"), message);
        else
            _finish(QStringLiteral("error"), message);
    } else if (*type == QLatin1String("call.restart")) {
        if (same && _live()) _onRemoteRestart();
    } else if (*type == QLatin1String("call.sdp")) {
        if (!same || !_live()) return;
        auto renegotiating = _onRemoteSdp(frame);
        Q_UNUSED(renegotiating);
    }
}

void CallManager::_onIncoming(const QJsonObject& frame) {
    const std::optional<QString> id = textOf(frame, QLatin1String("call_id"));
    if (!id) return;
    if (m_callId == id) {
        // A repeated invitation of the live call only brings candidates.
        if (!_live()) return;
        for (const QJsonValue& candidate : frame.value(QLatin1String("ice")).toArray())
            _onRemoteIce(candidate.toObject());
        return;
    }
    if (_live()) {
        _sig({{"type", "call.end"}, {"call_id", *id}, {"reason", "busy"}});
        return;
    }
    _reset();
    const QJsonObject from = frame.value(QLatin1String("from")).toObject();
    m_callId = id;
    m_chatId = textOf(frame, QLatin1String("chat_id"));
    m_peerId = textOf(from, QLatin1String("id")).value_or(QString());
    m_peerName = textOf(from, QLatin1String("name")).value_or(QStringLiteral("Звонок"));
    m_peerAvatar = textOf(from, QLatin1String("avatar_url"));
    m_video = frame.value(QLatin1String("video")) == QJsonValue(true);
    m_isCaller = false;
    m_peerCam = m_video;
    m_remoteOffer = textOf(frame, QLatin1String("sdp"));
    m_remoteIce = QJsonArray();
    for (const QJsonValue& candidate : frame.value(QLatin1String("ice")).toArray())
        if (m_remoteIce.size() < 80) m_remoteIce.append(candidate);
    m_iceServers = frame.value(QLatin1String("ice_servers")).toArray();
    m_relayOnly = frame.value(QLatin1String("relay")) == QJsonValue(true);
    m_iceOpen = true;
    m_minimized = false;
    m_phase = CallPhase::incoming;
    m_lastCall = CallTarget{m_peerAvatar, m_chatId.value_or(QString()), m_peerName, m_peerId, m_video};

    _sig({{"type", "call.ringing"}, {"call_id", *id}}, false);
    m_sounds->ring(true, m_env.pref(QStringLiteral("ring")), m_env.pref(QStringLiteral("vibrate")));
    m_env.host->keepScreenOn(true);
    if (!m_foreground) m_env.notifier->showIncoming(*id, m_peerName, m_video);
    m_env.notifier->bringToFront();

    // The server's remaining ring time is trusted only within sane bounds.
    const QJsonValue ringLeft = frame.value(QLatin1String("ring_left"));
    double ringS = CallTimings::kRingDefaultS;
    if (ringLeft.isDouble()) {
        const double given = std::trunc(ringLeft.toDouble());
        ringS = std::isfinite(given) ? std::clamp(given, 0.0, double(CallTimings::kRingMaxS)) : 0.0;
    }
    const QString ringing = *id;
    _armPhaseTimer(m_env.timings.ms(int(ringS) * 1000 + CallTimings::kRingExtraMs), [this, ringing] {
        if (m_callId == ringing && m_phase == CallPhase::incoming) _finish(QStringLiteral("missed"));
    });
    _notify();
}

void CallManager::_onWsReady() {
    if (_live() && m_callId) {
        const QString id = *m_callId;
        if (m_isCaller && m_phase == CallPhase::outgoing) {
            // The invitation has not gone out yet: the set-up sends it itself.
            if (!m_iceOpen) return;
            if (m_invite) _sig(*m_invite, false);
            for (const QJsonValue& candidate : std::as_const(m_sentIce))
                _sig({{"type", "call.ice"}, {"call_id", id}, {"candidate", candidate}}, false);
        }
        if (!m_isCaller && m_phase == CallPhase::connecting && m_answerSdp)
            _sig({{"type", "call.accept"}, {"call_id", id}, {"sdp", *m_answerSdp}}, false);
        _sig({{"type", "call.sync"}, {"call_id", id}}, false);
        return;
    }
    _sig({{"type", "call.sync"}, {"call_id", QJsonValue::Null}}, false);
}
