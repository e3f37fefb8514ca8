/*
 * Acts as the signalling side of calls for a test server. Frames arrive through the server's web
 * socket signals, _onFrame records them and updates the matching Call in `calls`, and replies
 * leave through _toUser or _toSocket, where the `outgoing` hook can edit or hold them. An invite
 * creates the Call that later frames look up by call_id; frames for an unknown id get no relay.
 * installCallRelay has to run before callRelay, which dereferences what it finds.
 */
#include "call_relay.h"

#include "routes.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

using namespace routes;

// Being a child of the server, the relay is deleted along with it and needs no other owner.
CallRelay::CallRelay(TestServer& server)
    : QObject(&server)
    , m_server(server) {
    // callRelay finds the object by this name, so the two strings must stay equal.
    setObjectName(QStringLiteral("callRelay"));
    connect(&server, &TestServer::webSocketFrame, this,
            [this](QWebSocket* socket, const QString& userId, const QJsonObject& frame) {
                _onFrame(socket, userId, frame);
            });
    connect(&server, &TestServer::webSocketConnected, this,
            [this](QWebSocket* socket, const QString& userId) {
                m_online.insert(socket, userId);
                // Both signals lead to the same removal because a socket may be destroyed without
                // reporting a disconnect; removing an absent key does nothing.
                connect(socket, &QWebSocket::disconnected, this, [this, socket] { m_online.remove(socket); });
                connect(socket, &QObject::destroyed, this, [this, socket] { m_online.remove(socket); });
            });
}

// The map is keyed by socket, so one person can be in it several times and stays online until the
// last of those sockets goes.
bool CallRelay::_online(const QString& userId) const {
    for (auto it = m_online.constBegin(); it != m_online.constEnd(); ++it)
        if (it.value() == userId) return true;
    return false;
}

CallRelay& callRelay(TestServer& server) {
    return *server.findChild<CallRelay*>(QStringLiteral("callRelay"));
}

void installCallRelay(TestServer& server) {
    // Not a leak: the constructor hands the object to the server. A second call would add another
    // relay that also answers each frame.
    new CallRelay(server);
}

QList<QJsonObject> CallRelay::receivedFrom(const QString& userId) const {
    QList<QJsonObject> frames;
    for (const auto& [user, frame] : received)
        if (user == userId) frames << frame;
    return frames;
}

void CallRelay::releaseHeld() {
    // The list is emptied first and the frames bypass _toUser, so the hook isn't asked again and
    // can't put them back. A frame held by _toSocket is now sent by user id, since its socket
    // wasn't kept.
    const auto frames = std::exchange(held, {});
    for (const auto& [user, frame] : frames)
        m_server.sendToUser(user, frame);
}

void CallRelay::_toUser(const QString& userId, QJsonObject frame) {
    // The frame is a copy the hook may edit in place; a held frame keeps those edits.
    if (outgoing && !outgoing(userId, frame)) {
        held.append({userId, frame});
        return;
    }
    m_server.sendToUser(userId, frame);
}

// For replies meant for the asking device alone, where _toUser addresses the person.
void CallRelay::_toSocket(QWebSocket* socket, const QString& userId, QJsonObject frame) {
    if (outgoing && !outgoing(userId, frame)) {
        held.append({userId, frame});
        return;
    }
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

QString CallRelay::_other(const Call& call, const QString& userId) const {
    return userId == call.caller ? call.callee : call.caller;
}

void CallRelay::_onFrame(QWebSocket* socket, const QString& userId, const QJsonObject& frame) {
    const QString type = frame.value("type").toString();
    if (!type.startsWith(QLatin1String("call."))) return;
    // Recorded before any lookup, so tests also see frames for calls the relay doesn't know.
    received.append({userId, frame});
    const QString id = frame.value("call_id").toString();
    if (type == QLatin1String("call.invite")) {
        _invite(socket, userId, frame);
    } else if (type == QLatin1String("call.sync")) {
        _sync(socket, userId, frame);
    } else if (calls.contains(id)) {
        // Only known calls get here. Invite and sync are handled earlier because one creates the
        // entry and the other must answer for a missing one.
        Call& call = calls[id];
        const QString other = _other(call, userId);
        if (type == QLatin1String("call.ice")) {
            // Candidates sent before the answer are stored for _incoming; a later repeat of the
            // invitation then carries them all.
            if (userId == call.caller && !call.answered) call.callerIce.append(frame.value("candidate"));
            _toUser(other, {{"type", "call.ice"}, {"call_id", id}, {"candidate", frame.value("candidate")}});
        } else if (type == QLatin1String("call.ringing")) {
            // _sync reads this flag to repeat the ringing to a caller who reconnects.
            call.rung = true;
            _toUser(other, {{"type", "call.ringing"}, {"call_id", id}});
        } else if (type == QLatin1String("call.accept")) {
            call.answered = true;
            _toUser(call.caller, {{"type", "call.accepted"}, {"call_id", id}, {"sdp", frame.value("sdp")}});
            _toUser(call.callee,
                    {{"type", "call.taken"}, {"call_id", id}, {"device", frame.value("device")}});
        } else if (type == QLatin1String("call.decline")) {
            call.ended = true;
            _toUser(call.caller, {{"type", "call.ended"}, {"call_id", id}, {"reason", "declined"}});
        } else if (type == QLatin1String("call.end")) {
            _end(userId, call, frame);
        } else if (type == QLatin1String("call.restart") || type == QLatin1String("call.sdp")) {
            // The whole frame is copied, so its other keys pass through unchanged.
            QJsonObject relayed = frame;
            relayed.remove("device");
            _toUser(other, relayed);
        }
    }
    // remove() is true only if the type was in the set, so testing and using up the fault are one
    // step. The abort waits for the event loop, after this handler has returned, and the QPointer
    // covers a socket deleted meanwhile.
    if (dropSenderAfter.remove(type)) {
        QPointer<QWebSocket> dropped(socket);
        QTimer::singleShot(0, this, [dropped] {
            if (dropped) dropped->abort();
        });
    }
}

QJsonObject CallRelay::_incoming(const Call& call) const {
    const QJsonObject caller = m_server.data().users.value(call.caller);
    QJsonObject frame{{"type", "call.incoming"},
                      {"call_id", call.id},
                      {"chat_id", call.chatId},
                      {"video", call.video},
                      {"sdp", call.sdp},
                      {"ice", call.callerIce},
                      {"ice_servers", iceServers},
                      {"relay", relay},
                      {"from", QJsonObject{{"id", call.caller},
                                           {"name", caller.value("display_name")},
                                           {"avatar_url", caller.value("avatar_url")}}}};
    // Whole seconds: invited 12,700 ms ago gives 12, so with ringSeconds 45 ring_left is 33. After
    // 50 seconds it stays at 0.
    const qint64 passedS = (QDateTime::currentMSecsSinceEpoch() - call.invitedAtMs) / 1000;
    if (!ringLeft)
        frame.insert("ring_left", qMax<qint64>(0, ringSeconds - passedS));
    else if (!ringLeft->isUndefined())
        frame.insert("ring_left", *ringLeft);
    return frame;
}

void CallRelay::_invite(QWebSocket* socket, const QString& userId, const QJsonObject& frame) {
    const QString id = frame.value("call_id").toString();
    const QString chatId = frame.value("chat_id").toString();
    const DemoData& data = m_server.data();
    const QJsonObject chat = data.chats.value(chatId);
    // An unknown chat gives an empty object, which fails the type test and gets the same answer.
    if (id.isEmpty() || !isMember(chat, userId) || chat.value("type").toString() != QLatin1String("direct")) {
        _toSocket(socket, userId, {{"type", "call.error"}, {"call_id", id}, {"reason", "gone"}});
        return;
    }
    const QString callee = peerOf(chat, userId);
    if (data.users.value(callee).value("privacy").toObject().value("calls").toString() ==
        QLatin1String("none")) {
        _toSocket(socket, userId,
                  {{"type", "call.error"},
                   {"call_id", id},
                   {"reason", "privacy"},
                   {"message", QStringLiteral("Пользователь ограничил звонки")}});
        return;
    }
    // Asked before operator[], which would insert the id. A repeated invitation keeps its first
    // time, so the ringing period goes on and doesn't start over.
    const bool repeated = calls.contains(id);
    Call& call = calls[id];
    if (!repeated) {
        call.id = id;
        call.chatId = chatId;
        call.caller = userId;
        call.callee = callee;
        call.invitedAtMs = QDateTime::currentMSecsSinceEpoch();
    }
    call.video = frame.value("video").toBool();
    call.sdp = frame.value("sdp").toString();
    // Repeating an invitation for an answered or ended call refreshes the fields above but sends
    // nothing.
    if (call.answered || call.ended) return;
    _toUser(callee, _incoming(call));
    _toSocket(socket, userId, {{"type", "call.sent"}, {"call_id", id}, {"online", _online(callee)}});
}

// A reason given by the sender wins. Otherwise an answered call is "ended", and an unanswered one
// depends on time: with ringSeconds 45, 44.9 seconds counts as 44 and gives "cancelled", 45 gives
// "missed".
void CallRelay::_end(const QString& userId, Call& call, const QJsonObject& frame) {
    const QString other = _other(call, userId);
    QString reason = frame.value("reason").toString();
    if (reason.isEmpty()) {
        const qint64 passedS = (QDateTime::currentMSecsSinceEpoch() - call.invitedAtMs) / 1000;
        if (call.answered)
            reason = QStringLiteral("ended");
        else
            reason = passedS >= ringSeconds ? QStringLiteral("missed") : QStringLiteral("cancelled");
    }
    // The entry stays in `calls`, so a later sync is told "gone".
    call.ended = true;
    _toUser(other, {{"type", "call.ended"}, {"call_id", call.id}, {"reason", reason}});
}

// Without a string call_id there is no reply; an unknown or ended call gets "gone". For a live
// call only the caller hears back, and only while it has rung unanswered.
void CallRelay::_sync(QWebSocket* socket, const QString& userId, const QJsonObject& frame) {
    const QJsonValue id = frame.value("call_id");
    if (!id.isString()) return;
    const auto it = calls.constFind(id.toString());
    if (it == calls.constEnd() || it->ended) {
        _toSocket(socket, userId, {{"type", "call.error"}, {"call_id", id}, {"reason", "gone"}});
        return;
    }
    if (userId == it->caller && it->rung && !it->answered)
        _toSocket(socket, userId, {{"type", "call.ringing"}, {"call_id", id}});
}
