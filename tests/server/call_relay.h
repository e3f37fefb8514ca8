// What the server does with call frames: relays them between the two people of a direct chat, adds
// its own (incoming, sent, accepted, taken, ended, error) and answers sync. Tests set the ICE servers,
// the relay flag and the ring time per test, and inject faults: hold or rewrite frames on their way
// out, or drop the sender's socket after a frame.
#pragma once

#include "test_server.h"

#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

class CallRelay : public QObject {
    Q_OBJECT
public:
    struct Call {
        QString id, chatId, caller, callee;
        bool video = false;
        QString sdp;
        QJsonArray callerIce; // held for devices that get the invitation later
        qint64 invitedAtMs = 0;
        bool rung = false;
        bool answered = false;
        bool ended = false;
    };

    explicit CallRelay(TestServer& server);

    QJsonArray iceServers{QJsonObject{{"urls", QJsonArray{"stun:127.0.0.1:3478"}}}};
    bool relay = false;
    int ringSeconds = 45;
    // Sent as ring_left instead of the time left; an undefined value leaves the key out.
    std::optional<QJsonValue> ringLeft;

    // Sees every frame the server is about to send (to a user); false holds it back.
    std::function<bool(const QString& toUser, QJsonObject& frame)> outgoing;
    QList<QPair<QString, QJsonObject>> held;
    void releaseHeld();
    // After relaying a frame of one of these types, the sender's socket is dropped (once per type).
    QSet<QString> dropSenderAfter;

    QHash<QString, Call> calls;
    // Every call frame received, with its sender.
    QList<QPair<QString, QJsonObject>> received;
    QList<QJsonObject> receivedFrom(const QString& userId) const;

private:
    void _onFrame(QWebSocket* socket, const QString& userId, const QJsonObject& frame);
    void _invite(QWebSocket* socket, const QString& userId, const QJsonObject& frame);
    void _end(const QString& userId, Call& call, const QJsonObject& frame);
    void _sync(QWebSocket* socket, const QString& userId, const QJsonObject& frame);
    QJsonObject _incoming(const Call& call) const;
    void _toUser(const QString& userId, QJsonObject frame);
    void _toSocket(QWebSocket* socket, const QString& userId, QJsonObject frame);
    QString _other(const Call& call, const QString& userId) const;
    bool _online(const QString& userId) const;

    TestServer& m_server;
    QHash<QWebSocket*, QString> m_online;
};

// The relay of a test server (made with the server).
CallRelay& callRelay(TestServer& server);
void installCallRelay(TestServer& server);
