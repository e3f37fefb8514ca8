// A stand-in for the service's server: REST routes and the /ws channel on one port, in-memory data,
// a log of what it received and faults that tests can inject.
#pragma once

#include "demo_data.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <functional>
#include <memory>
#include <optional>

class TestServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Request {
        QString method; // "GET", "POST", ...
        QString path;   // decoded path without the query
        QString rawPath; // the path as sent, still percent-encoded
        QUrlQuery query;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QJsonValue json() const;
        QJsonObject jsonObject() const { return json().toObject(); }
        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        QString bearer() const;
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        bool unannounced = false; // no Content-Length: the body ends when the connection closes

        static Reply json(const QJsonValue& value, int status = 200);
        static Reply empty(int status = 204);
        static Reply error(int status, const QString& detail);
        // The validation shape: {"detail": [{"loc": ["body", field], "msg": message}]}
        static Reply validation(int status, const QString& field, const QString& message);
        static Reply raw(int status, QByteArray body, QByteArray contentType = "text/plain");
    };

    // Captures are the {name} segments of the pattern, in order, percent-decoded.
    using Handler = std::function<Reply(const Request&, const QStringList& captures)>;

    struct Fault {
        QString method;          // empty: any
        QRegularExpression path; // matched against the decoded path
        int delayMs = 0;         // answer late
        std::optional<int> status;
        QByteArray body;         // with status: the body sent instead
        QList<QPair<QByteArray, QByteArray>> headers; // with status: sent too (a redirect's Location)
        bool unannounced = false;                     // with status: the body's length is not announced
        bool drop = false;       // close the socket without an answer
        bool stall = false;      // never answer (on /ws: the upgrade never completes)
        int times = -1;          // how many requests it applies to; -1 for ever
        QByteArray bodyContains; // when set: only requests whose body holds it (one language, one id)
        std::optional<QPair<QString, QString>> queryItem; // when set: only requests with this query item
    };

    explicit TestServer(QObject* parent = nullptr);
    ~TestServer() override;

    // Listens on 127.0.0.1 (port 0: a free one); answers the port, 0 on failure.
    quint16 start(quint16 port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;
    QString baseUrlText() const;

    void route(const QString& method, const QString& pattern, Handler handler);

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QString& method, const QString& path) const;
    void clearRequests() { m_requests.clear(); }

    void addFault(Fault fault) { m_faults.append(std::move(fault)); }
    void clearFaults() { m_faults.clear(); }

    DemoData& data() { return m_data; }
    const DemoData& data() const { return m_data; }
    void setData(DemoData data) { m_data = std::move(data); }

    // The user a request's bearer token belongs to, or nothing.
    std::optional<QString> userOf(const Request& request) const;

    // Every /ws upgrade request, faulted or not, with when it arrived. Faults on "/ws" apply to them:
    // drop closes the socket, stall swallows the upgrade request, a status refuses with that status.
    struct WebSocketAttempt {
        QDateTime at;
        QString token;
    };
    const QList<WebSocketAttempt>& webSocketAttempts() const { return m_wsAttempts; }
    // Whether "ping" frames get a "pong" (on by default); unanswered pings reach webSocketFrame.
    void setAnswerPings(bool answer) { m_answerPings = answer; }
    // Every frame the clients sent on /ws but pings, oldest first; `type` picks one kind.
    QList<QJsonObject> webSocketLog(const QString& type = {}) const;
    void clearWebSocketLog() { m_wsLog.clear(); }

    // Realtime clients, each with the user it signed in as.
    QList<QWebSocket*> webSockets() const;
    void sendToUser(const QString& userId, const QJsonObject& frame);
    void sendToAll(const QJsonObject& frame);

Q_SIGNALS:
    void requestReceived(const TestServer::Request& request);
    void webSocketConnected(QWebSocket* socket, const QString& userId);
    void webSocketFrame(QWebSocket* socket, const QString& userId, const QJsonObject& frame);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        QString method;
        QRegularExpression pattern;
        Handler handler;
    };

    void installBaseRoutes();
    void acceptWebSockets();
    bool handleUpgrade(const Request& request, QTcpSocket* socket);
    // The first fault that applies to the request, counted as used once; nothing when none does.
    std::optional<Fault> takeFault(const Request& request);
    Reply dispatch(const Request& request);
    static void send(QTcpSocket* socket, const Reply& reply);

    quint16 m_port = 0;
    QList<Route> m_routes;
    QList<Request> m_requests;
    QList<Fault> m_faults;
    DemoData m_data;
    QHash<QWebSocket*, QString> m_sockets;
    QList<WebSocketAttempt> m_wsAttempts;
    bool m_answerPings = true;
    QList<QJsonObject> m_wsLog;
    bool m_upgradeAnswered = false;
};
