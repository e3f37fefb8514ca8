/*
 * Turns incoming "call." frames into changes of the call's state and sends this side's half of the
 * exchange: invitation, answer, candidates, hang-up when busy and resynchronisation. Frames enter
 * through onFrame, which checks their shape and call id before acting on the shared state or
 * handing over to the call manager and its media. Candidates wait in two lists, own ones until the
 * invitation has gone out and remote ones until the connection can take them. What was sent during
 * set-up is kept so that onReady can repeat it. reset clears all of this between calls.
 */
#include "calls/call_signalling.h"

#include "calls/call_manager.h"
#include "calls/call_media.h"
#include "core/async.h"
#include "core/realtime.h"

#include <QJsonArray>
#include <cmath>
#include <openssl/rand.h>

namespace {

// Holds 62 characters, the number newCallId divides by; a change of length needs new limits there.
const QString kIdAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

// A value of another type reads the same as a missing key, so callers handle both with one
// fallback.
std::optional<QString> textOf(const QJsonObject& frame, QLatin1String key) {
    const QJsonValue value = frame.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

bool isMapOrAbsent(const QJsonObject& frame, QLatin1String key) {
    const QJsonValue value = frame.value(key);
    return value.isUndefined() || value.isNull() || value.isObject();
}

// One element that is not an object fails the whole list, null included; an empty list passes.
bool isListOfMapsOrAbsent(const QJsonObject& frame, QLatin1String key) {
    const QJsonValue value = frame.value(key);
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isArray()) return false;
    const QJsonArray items = value.toArray();
    return std::all_of(items.begin(), items.end(), [](const QJsonValue& item) { return item.isObject(); });
}

} // namespace

CallSignalling::CallSignalling(CallManager& call)
    : m_call(call)
    , m_state(call.m_state) {}

QString CallSignalling::newCallId() {
    // Rejection sampling: only bytes below 248 (4 × 62) map evenly onto the alphabet.
    QString id = QStringLiteral("c");
    // The id ends up as "c" plus 22 random characters. Byte 247 gives 247 % 62 = 61, the last
    // character; 248 would wrap to 0 and favour the start of the alphabet. The length is tested
    // inside the inner loop too, because 32 bytes can yield more characters than are needed.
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

void CallSignalling::send(QJsonObject frame, bool queue) {
    const CallEnv& env = m_call.m_env;
    frame.insert(QStringLiteral("device"), env.deviceId ? env.deviceId() : QString());
    env.channel->send(frame, queue);
}

// Rejects a frame before any of it touches the state. Absent and null fields pass, since the
// handlers' toObject and toArray turn them into empty values; a field of the wrong type drops the
// whole frame rather than being half applied.
bool CallSignalling::wellFormed(const QJsonObject& frame) {
    const QJsonValue callId = frame.value(QLatin1String("call_id"));
    if (!callId.isUndefined() && !callId.isNull() && !callId.isString()) return false;
    const QJsonValue ringLeft = frame.value(QLatin1String("ring_left"));
    if (!ringLeft.isUndefined() && !ringLeft.isNull() && !ringLeft.isDouble()) return false;
    return isMapOrAbsent(frame, QLatin1String("from")) && isMapOrAbsent(frame, QLatin1String("candidate")) &&
           isListOfMapsOrAbsent(frame, QLatin1String("ice")) &&
           isListOfMapsOrAbsent(frame, QLatin1String("ice_servers"));
}

void CallSignalling::onFrame(const QJsonObject& frame) {
    const std::optional<QString> type = textOf(frame, QLatin1String("type"));
    if (!type || !type->startsWith(QLatin1String("call."))) return;
    if (!wellFormed(frame)) return;
    const std::optional<QString> id = textOf(frame, QLatin1String("call_id"));
    // The test of id matters when no call has an id: two empty optionals compare equal, and a
    // frame without call_id would then match.
    const bool same = id && m_state.callId == id;

    if (*type == QLatin1String("call.incoming")) {
        onIncoming(frame);
    } else if (*type == QLatin1String("call.sent")) {
        if (!same || m_state.phase != CallPhase::outgoing) return;
        // Only a literal true counts as online; a missing field marks the peer offline.
        m_state.peerOffline = frame.value(QLatin1String("online")) != QJsonValue(true);
        m_call.notify();
    } else if (*type == QLatin1String("call.ringing")) {
        // The peerRinging test keeps a repeated frame from starting the ringback tone again.
        if (!same || m_state.phase != CallPhase::outgoing || m_state.peerRinging) return;
        m_state.peerRinging = true;
        m_state.peerOffline = false;
        m_call.m_sounds->tone(QStringLiteral("ringback"));
        m_call.notify();
    } else if (*type == QLatin1String("call.accepted")) {
        if (!same || !m_state.isCaller || m_state.phase != CallPhase::outgoing) return;
        // The result is not awaited here, so this function does not learn how applying the answer
        // went.
        auto applying = m_call.onAnswered(textOf(frame, QLatin1String("sdp")).value_or(QString()));
        Q_UNUSED(applying);
    } else if (*type == QLatin1String("call.taken")) {
        if (!same) return;
        // While connecting, the callee may be told of its own acceptance, so there only another
        // device's id ends the call. A frame without a device compares as different and counts as
        // another one. While still ringing, the call ends whichever device is named.
        const bool otherDevice = textOf(frame, QLatin1String("device")) != m_call.m_env.deviceId();
        if (m_state.phase == CallPhase::incoming ||
            (m_state.phase == CallPhase::connecting && !m_state.isCaller && otherDevice))
            m_call.finish(QStringLiteral("taken"));
    } else if (*type == QLatin1String("call.ended")) {
        if (!same || !m_state.live()) return;
        m_call.onRemoteEnded(textOf(frame, QLatin1String("reason")).value_or(QStringLiteral("ended")));
    } else if (*type == QLatin1String("call.ice")) {
        if (!same || !m_state.live()) return;
        const QJsonValue candidate = frame.value(QLatin1String("candidate"));
        if (candidate.isObject()) onRemoteIce(candidate.toObject());
    } else if (*type == QLatin1String("call.error")) {
        if (!same || !m_state.live()) return;
        // The same "gone" reads as a normal end once the call is active and as a failure before
        // that. Only the other reasons pass the server's message on.
        const QString reason = textOf(frame, QLatin1String("reason")).value_or(QStringLiteral("error"));
        const std::optional<QString> message = textOf(frame, QLatin1String("message"));
        if (reason == QLatin1String("gone"))
            m_call.finish(m_state.phase == CallPhase::active ? QStringLiteral("ended")
                                                             : QStringLiteral("failed"));
        else if (reason == QLatin1String("privacy"))
            m_call.finish(QStringLiteral("privacy"), message);
        else
            m_call.finish(QStringLiteral("error"), message);
    } else if (*type == QLatin1String("call.restart")) {
        if (same && m_state.live()) m_call.m_media->onRemoteRestart();
    } else if (*type == QLatin1String("call.sdp")) {
        if (!same || !m_state.live()) return;
        auto renegotiating = m_call.m_media->onRemoteSdp(frame);
        Q_UNUSED(renegotiating);
    }
}

void CallSignalling::onIncoming(const QJsonObject& frame) {
    const std::optional<QString> id = textOf(frame, QLatin1String("call_id"));
    if (!id) return;
    // An invitation bearing the id of a call that is over but still in the state is ignored, so it
    // does not ring again.
    if (m_state.callId == id) {
        // A repeated invitation of the live call only brings candidates.
        if (!m_state.live()) return;
        for (const QJsonValue& candidate : frame.value(QLatin1String("ice")).toArray())
            onRemoteIce(candidate.toObject());
        return;
    }
    // A second caller gets "busy" and the current call's state stays untouched.
    if (m_state.live()) {
        send({{"type", "call.end"}, {"call_id", *id}, {"reason", "busy"}});
        return;
    }
    // Must come before the fields are filled, so that nothing of the previous call carries over
    // into this one.
    m_call.reset();
    const QJsonObject from = frame.value(QLatin1String("from")).toObject();
    m_state.callId = id;
    m_state.chatId = textOf(frame, QLatin1String("chat_id"));
    m_state.peerId = textOf(from, QLatin1String("id")).value_or(QString());
    m_state.peerName = textOf(from, QLatin1String("name")).value_or(QStringLiteral("Звонок"));
    m_state.peerAvatar = textOf(from, QLatin1String("avatar_url"));
    m_state.video = frame.value(QLatin1String("video")) == QJsonValue(true);
    m_state.isCaller = false;
    m_state.peerCam = m_state.video;
    m_remoteOffer = textOf(frame, QLatin1String("sdp"));
    m_remoteIce = QJsonArray();
    // Extra candidates are dropped, with the same limit of 80 that onRemoteIce keeps for this
    // list.
    for (const QJsonValue& candidate : frame.value(QLatin1String("ice")).toArray())
        if (m_remoteIce.size() < 80) m_remoteIce.append(candidate);
    m_iceServers = frame.value(QLatin1String("ice_servers")).toArray();
    m_relayOnly = frame.value(QLatin1String("relay")) == QJsonValue(true);
    // The callee sends no invitation, and only sendInvite empties the pending list, so own
    // candidates must be free to go out at once.
    m_iceOpen = true;
    m_state.minimized = false;
    m_state.phase = CallPhase::incoming;
    m_call.m_lastCall = CallTarget{m_state.peerAvatar, m_state.chatId.value_or(QString()), m_state.peerName,
                                   m_state.peerId, m_state.video};

    send({{"type", "call.ringing"}, {"call_id", *id}}, false);
    m_call.m_sounds->ring(true, m_call.m_env.pref(QStringLiteral("ring")),
                          m_call.m_env.pref(QStringLiteral("vibrate")));
    m_call.m_env.host->keepScreenOn(true);
    if (!m_call.m_foreground) m_call.m_env.notifier->showIncoming(*id, m_state.peerName, m_state.video);
    m_call.m_env.notifier->bringToFront();

    // The server's remaining ring time is trusted only within sane bounds.
    const QJsonValue ringLeft = frame.value(QLatin1String("ring_left"));
    // Without a number the default applies. A given 12.9 becomes 12 and waits 12 × 1000 ms plus
    // the extra, before scaling by the timings; -3 becomes 0, leaving the extra alone. Clamping
    // comes before the conversion to int, which is undefined for values out of its range.
    double ringS = CallTimings::kRingDefaultS;
    if (ringLeft.isDouble()) {
        const double given = std::trunc(ringLeft.toDouble());
        ringS = std::isfinite(given) ? std::clamp(given, 0.0, double(CallTimings::kRingMaxS)) : 0.0;
    }
    const QString ringing = *id;
    // The id is captured so that a timer left from this call cannot end a later one, nor a call
    // that has already been answered.
    m_call.armPhaseTimer(m_call.m_env.timings.ms(int(ringS) * 1000 + CallTimings::kRingExtraMs),
                         [this, ringing] {
                             if (m_state.callId == ringing && m_state.phase == CallPhase::incoming)
                                 m_call.finish(QStringLiteral("missed"));
                         });
    m_call.notify();
}

// Repeats whatever the current phase still depends on, then asks for a sync: the caller its
// invitation and candidates while outgoing, the callee its answer while connecting. With no live
// call the sync carries a null id.
void CallSignalling::onReady() {
    if (m_state.live() && m_state.callId) {
        const QString id = *m_state.callId;
        if (m_state.isCaller && m_state.phase == CallPhase::outgoing) {
            // The invitation has not gone out yet: the set-up sends it itself.
            if (!m_iceOpen) return;
            if (m_invite) send(*m_invite, false);
            for (const QJsonValue& candidate : std::as_const(m_sentIce))
                send({{"type", "call.ice"}, {"call_id", id}, {"candidate", candidate}}, false);
        }
        if (!m_state.isCaller && m_state.phase == CallPhase::connecting && m_answerSdp)
            send({{"type", "call.accept"}, {"call_id", id}, {"sdp", *m_answerSdp}}, false);
        send({{"type", "call.sync"}, {"call_id", id}}, false);
        return;
    }
    send({{"type", "call.sync"}, {"call_id", QJsonValue::Null}}, false);
}

// Replaces the earlier servers altogether. Entries are filtered here because a reply does not pass
// through wellFormed as frames do.
void CallSignalling::takeServers(const QJsonObject& reply) {
    m_iceServers = QJsonArray();
    for (const QJsonValue& server : reply.value(QLatin1String("ice_servers")).toArray())
        if (server.isObject()) m_iceServers.append(server);
    m_relayOnly = reply.value(QLatin1String("relay")).toBool(false);
}

// The order matters: the invitation goes first, then candidates are let through, then the held
// ones follow, so no candidate precedes the call it belongs to. Each is also recorded for onReady
// to repeat.
void CallSignalling::sendInvite(const QString& id, const QString& chatId, bool video, const QString& offer) {
    const QJsonObject invite{
        {"type", "call.invite"}, {"call_id", id}, {"chat_id", chatId}, {"video", video}, {"sdp", offer}};
    m_invite = invite;
    send(invite);
    m_iceOpen = true;
    for (const QJsonValue& candidate : std::as_const(m_pendingIce)) {
        m_sentIce.append(candidate);
        send({{"type", "call.ice"}, {"call_id", id}, {"candidate", candidate}});
    }
    m_pendingIce = QJsonArray();
}

void CallSignalling::sendAnswer(const QString& id, const QString& answer) {
    // Kept so that onReady can send the answer again while the call is still connecting.
    m_answerSdp = answer;
    send({{"type", "call.accept"}, {"call_id", id}, {"sdp", answer}});
}

// ---- candidates ----

void CallSignalling::onOwnCandidate(const QString& id, const QJsonObject& found) {
    const QJsonValue line = found.value(QLatin1String("candidate"));
    if (!line.isString() || line.toString().isEmpty()) return;
    const QJsonObject candidate{{"candidate", line},
                                {"sdpMid", found.value(QLatin1String("sdpMid"))},
                                {"sdpMLineIndex", found.value(QLatin1String("sdpMLineIndex"))}};
    if (!m_iceOpen) {
        m_pendingIce.append(candidate);
        return;
    }
    // The limit concerns only the copies kept for repeating; a candidate past it is still sent
    // below. Recording stops once the call leaves the outgoing phase, as onReady repeats them in
    // that phase alone.
    if (m_state.isCaller && m_state.phase == CallPhase::outgoing && m_sentIce.size() < 40)
        m_sentIce.append(candidate);
    send({{"type", "call.ice"}, {"call_id", id}, {"candidate", candidate}});
}

void CallSignalling::onRemoteIce(const QJsonObject& candidate) {
    PeerConnection* connection = m_call.m_media->connection();
    // Held until there is a connection and m_remoteSet is true; flushIce delivers them later. Past
    // 80 they are dropped.
    if (!connection || !m_remoteSet) {
        if (m_remoteIce.size() < 80) m_remoteIce.append(candidate);
        return;
    }
    // The guarded pointer turns null if the connection is deleted before the task gets to it.
    fireAndForget([pc = QPointer<PeerConnection>(connection), candidate]() -> QCoro::Task<> {
        if (pc) co_await pc->addCandidate(candidate);
    });
}

// Does nothing unless m_remoteSet is already true, so set it before calling.
QCoro::Task<> CallSignalling::flushIce() {
    QPointer<CallSignalling> self(this);
    PeerConnection* connection = m_call.m_media->connection();
    if (!connection || !m_remoteSet) co_return;
    QPointer<PeerConnection> pc(connection);
    // The list is taken over and emptied before the first await: candidates arriving meanwhile go
    // through onRemoteIce and must not disturb this loop.
    const QJsonArray held = m_remoteIce;
    m_remoteIce = QJsonArray();
    for (const QJsonValue& candidate : held) {
        // Either object may be destroyed during an await, so both are checked before each
        // candidate; the rest are then discarded.
        if (!self || !pc) co_return;
        // One refused candidate must not keep the others from being added.
        try {
            co_await pc->addCandidate(candidate.toObject());
        } catch (const QuorvaneError&) {
        }
    }
}

void CallSignalling::reset() {
    m_remoteOffer.reset();
    m_remoteIce = m_pendingIce = m_sentIce = m_iceServers = QJsonArray();
    // With both gates shut, the next call's candidates are held again, own ones until its
    // invitation and remote ones until its connection is ready.
    m_iceOpen = m_remoteSet = m_relayOnly = false;
    m_invite.reset();
    m_answerSdp.reset();
}
