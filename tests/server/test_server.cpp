/*
 * An HTTP and WebSocket server for tests that writes its own replies onto the socket. A request is
 * turned into a plain Request, logged and announced, then checked against the queued faults, and
 * only then given to the first route that matches. Requests to /ws take another way: they are
 * logged as attempts, and unless a fault steps in the base class upgrades them and
 * acceptWebSockets ties the socket to a user by its token. Both ways share the fault list and the
 * access tokens in the demo data. Call start() before asking for the base address.
 */
#include "test_server.h"
#include "routes.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <utility>

namespace {

// These strings are what routes and faults are compared with, so a method must be registered in
// capitals, as spelled here.
QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302:
        return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // A status not listed still gets a phrase, so the status line keeps its form.
    default: return "Status";
    }
}

// "/chats/{id}/messages" -> ^/chats/([^/]+)/messages$, matched against the still-encoded path.
QRegularExpression compilePattern(const QString& pattern) {
    // The anchors keep "/chats" from matching "/chats/5". A placeholder takes one non-empty
    // segment, and the fixed parts are escaped so that a dot in them stands for itself.
    QString regex = QStringLiteral("^");
    const QStringList parts = pattern.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            regex += QLatin1Char('/');
        const QString& part = parts[i];
        if (part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}')))
            regex += QStringLiteral("([^/]+)");
        else
            regex += QRegularExpression::escape(part);
    }
    regex += QLatin1Char('$');
    return QRegularExpression(regex);
}

} // namespace

QJsonValue TestServer::Request::json() const {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    // An empty or unreadable body gives a null value, not an error; handlers see it as missing
    // fields.
    return {};
}

QString TestServer::Request::bearer() const {
    const QByteArray value = header("authorization");
    if (!value.startsWith("Bearer "))
        return {};
    // 7 is the length of "Bearer " with its space.
    return QString::fromUtf8(value.mid(7));
}

// QJsonDocument holds only an object or an array, so a plain value is wrapped in an array and the
// brackets are cut off again: 5 becomes "[5]" and then "5". An undefined value leaves the body
// empty.
TestServer::Reply TestServer::Reply::json(const QJsonValue& value, int status) {
    Reply r;
    r.status = status;
    if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (!value.isUndefined())
        r.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return r;
}

TestServer::Reply TestServer::Reply::empty(int status) {
    Reply r;
    r.status = status;
    return r;
}

TestServer::Reply TestServer::Reply::error(int status, const QString& detail) {
    return json(QJsonObject{{"detail", detail}}, status);
}

// Here "detail" is a list of entries that name the field, where error() puts a plain string; a
// client has to cope with both shapes.
TestServer::Reply TestServer::Reply::validation(int status, const QString& field, const QString& message) {
    return json(QJsonObject{{"detail", QJsonArray{QJsonObject{{"loc", QJsonArray{"body", field}},
                                                             {"msg", message},
                                                             {"type", "value_error"}}}}},
                status);
}

TestServer::Reply TestServer::Reply::raw(int status, QByteArray body, QByteArray contentType) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

TestServer::TestServer(QObject* parent) : QAbstractHttpServer(parent) {
    // The order matters because later routes win: an API route for the same method and path takes
    // the place of a base one.
    installBaseRoutes();
    installApiRoutes(*this);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &TestServer::acceptWebSockets);
}

TestServer::~TestServer() = default;

// With port 0 the system picks a free port, so use the returned number. A result of 0 means that
// listening failed.
quint16 TestServer::start(quint16 port, const QHostAddress& address) {
    m_port = listen(address, port);
    return m_port;
}

QUrl TestServer::baseUrl() const { return QUrl(baseUrlText()); }

// The host is the loopback address whatever address start() was given.
QString TestServer::baseUrlText() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void TestServer::route(const QString& method, const QString& pattern, Handler handler) {
    // Later routes win, so a test can replace a built-in answer.
    m_routes.prepend(Route{method, compilePattern(pattern), std::move(handler)});
}

// Compares the decoded path exactly and leaves the query out. Upgrade requests to /ws are not in
// this log.
QList<TestServer::Request> TestServer::requestsTo(const QString& method, const QString& path) const {
    QList<Request> found;
    for (const Request& r : m_requests) {
        if (r.method == method && r.path == path)
            found.append(r);
    }
    return found;
}

std::optional<QString> TestServer::userOf(const Request& request) const {
    const QString token = request.bearer();
    auto it = m_data.accessTokens.constFind(token);
    // An empty token is turned away before the result of the lookup counts, so a request without
    // the header never has a user.
    if (token.isEmpty() || it == m_data.accessTokens.constEnd())
        return std::nullopt;
    return *it;
}

void TestServer::installBaseRoutes() {
    // Reachability: the client counts a 200 here as "connected".
    route("GET", "/", [](const Request&, const QStringList&) {
        return Reply::json(QJsonObject{{"ok", true}, {"name", "Quorvane test server"}});
    });
}

bool TestServer::handleRequest(const QHttpServerRequest& httpRequest, QTcpSocket* socket) {
    Request request;
    request.method = methodName(httpRequest.method());
    // Two forms are kept: the decoded path for the log and the faults, the encoded one for the
    // routes, where an encoded slash must not split a segment.
    request.path = httpRequest.url().path();
    request.rawPath = httpRequest.url().path(QUrl::FullyEncoded);
    request.query = httpRequest.query();
    // Header names have no fixed case in HTTP; lowering them here lets bearer() ask for
    // "authorization".
    for (const auto& [name, value] : httpRequest.headers())
        request.headers.insert(name.toLower(), value);
    request.body = httpRequest.body();

    if (request.path == QLatin1String("/ws"))
        return handleUpgrade(request, socket);

    // Logged before the faults are looked at, so a request that is stalled, dropped or failed
    // still shows up. A slot connected directly to the signal can add a fault that hits this same
    // request.
    m_requests.append(request);
    Q_EMIT requestReceived(request);

    const std::optional<Fault> fault = takeFault(request);
    if (!fault) {
        send(socket, dispatch(request));
        return true;
    }
    // True with nothing written: the request counts as handled and the client is left waiting.
    if (fault->stall)
        return true;
    // The client may close the connection during the delay; the guard then turns null and the
    // timer does nothing.
    QPointer<QTcpSocket> guard(socket);
    if (fault->drop) {
        QTimer::singleShot(fault->delayMs, this, [guard] {
            if (guard)
                guard->abort();
        });
        return true;
    }
    // A fault with a status replaces the handler, so the data does not change. Without one the
    // handler runs now and only its reply waits, so its changes to the data are visible before the
    // client gets the answer.
    Reply reply = fault->status ? Reply::raw(*fault->status, fault->body, "application/json") : dispatch(request);
    if (fault->status) {
        reply.headers += fault->headers;
        reply.unannounced = fault->unannounced;
    }
    // Having the server as context drops the timer if the server is destroyed first. A delay of 0
    // still goes through the event loop.
    QTimer::singleShot(fault->delayMs, this, [guard, reply] {
        if (guard)
            send(guard, reply);
    });
    return true;
}

// The first fault in the list that fits is used. An empty method, an empty bodyContains and an
// unset queryItem each fit every request; the path pattern is always tested.
std::optional<TestServer::Fault> TestServer::takeFault(const Request& request) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if ((!it->method.isEmpty() && it->method != request.method) || !it->path.match(request.path).hasMatch())
            continue;
        if (!it->bodyContains.isEmpty() && !request.body.contains(it->bodyContains)) continue;
        if (it->queryItem && request.query.queryItemValue(it->queryItem->first, QUrl::FullyDecoded) !=
                                 it->queryItem->second)
            continue;
        // Copied first, because erase() makes the iterator invalid.
        Fault fault = *it;
        // A count of 2 serves two requests and is then removed; a count of 0 or less is never used
        // up.
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void TestServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // A refused or dropped upgrade has been dealt with already.
    if (std::exchange(m_upgradeAnswered, false) || socket->state() != QAbstractSocket::ConnectedState)
        return;
    send(socket, Reply::error(404, QStringLiteral("Not Found")));
}

bool TestServer::handleUpgrade(const Request& request, QTcpSocket* socket) {
    // Noted before any fault, so refused and stalled attempts are counted too, each with its time
    // and token.
    m_wsAttempts.append({QDateTime::currentDateTime(), request.query.queryItemValue(QStringLiteral("token"))});
    const std::optional<Fault> fault = takeFault(request);
    // The upgrade itself is done by the base class once this answers without writing.
    if (!fault)
        return true;
    if (fault->stall) {
        // Take the upgrade request away from the WebSocket side: it waits for a handshake that
        // never comes, and the client never gets an answer.
        socket->commitTransaction();
        socket->readAll();
        // Leaves the socket inside a transaction again, as it was before the commit above.
        socket->startTransaction();
        return true;
    }
    // Answering false keeps the base class from upgrading; it then closes the socket.
    m_upgradeAnswered = true;
    // A fault that neither drops nor stalls and has no status refuses the upgrade with 503.
    if (fault->drop)
        socket->abort();
    else
        send(socket, Reply::raw(fault->status.value_or(503), fault->body, "application/json"));
    return false;
}

// A known path asked for with another method falls through to the same 404 as an unknown one.
TestServer::Reply TestServer::dispatch(const Request& request) {
    for (const Route& route : std::as_const(m_routes)) {
        if (route.method != request.method)
            continue;
        const QRegularExpressionMatch match = route.pattern.match(request.rawPath);
        if (!match.hasMatch())
            continue;
        QStringList captures;
        // Decoded only after the match: "/chats/a%2Fb/messages" gives the single capture "a/b".
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            captures << QUrl::fromPercentEncoding(match.captured(i).toUtf8());
        return route.handler(request, captures);
    }
    return Reply::error(404, QStringLiteral("Not Found"));
}

void TestServer::send(QTcpSocket* socket, const Reply& reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.body.isEmpty() || reply.status != 204)
        out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // Without a Content-Length the client can tell the end of the body only by the close.
    // disconnectFromHost() sends what is still waiting to be written before it closes.
    if (reply.unannounced) {
        socket->write(out + "Connection: close\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
        return;
    }
    // Counts bytes, not characters. The connection stays open for the next request, so the length
    // is what separates the two replies.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
}

void TestServer::acceptWebSockets() {
    // Takes all waiting connections, as several may have gathered by the time the signal is
    // handled.
    while (hasPendingWebSocketConnections()) {
        // release() hands over the socket, so it gets this server as parent to be deleted with it
        // at the latest.
        QWebSocket* socket = nextPendingWebSocketConnection().release();
        socket->setParent(this);
        const QString token = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("token"));
        const auto user = m_data.accessTokens.constFind(token);
        if (token.isEmpty() || user == m_data.accessTokens.constEnd()) {
            // Accept, then refuse with "policy violation", as the real server does.
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unauthorized"));
            socket->deleteLater();
            continue;
        }
        // Copied out of the token map, since the handlers below go on using it long after this
        // lookup.
        const QString userId = *user;
        m_sockets.insert(socket, userId);
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_sockets.remove(socket);
            socket->deleteLater();
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket, userId](const QString& text) {
            // Text that is not a JSON object becomes an empty frame, which is still logged and
            // announced.
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            // An answered ping leaves no trace in the log. With answers switched off it is logged
            // and announced like other frames, so a test can watch for it.
            if (frame.value("type").toString() == QLatin1String("ping") && m_answerPings) {
                socket->sendTextMessage(QStringLiteral("{\"type\":\"pong\"}"));
                return;
            }
            m_wsLog.append(frame);
            Q_EMIT webSocketFrame(socket, userId, frame);
        });
        // Comes last, when the socket is registered and its handlers are connected, so a slot can
        // already use sendToUser().
        Q_EMIT webSocketConnected(socket, userId);
    }
}

QList<QWebSocket*> TestServer::webSockets() const { return m_sockets.keys(); }

// An empty type gives the whole log; frames are in order of arrival, from all sockets together.
QList<QJsonObject> TestServer::webSocketLog(const QString& type) const {
    QList<QJsonObject> frames;
    for (const QJsonObject& frame : m_wsLog)
        if (type.isEmpty() || frame.value("type").toString() == type) frames.append(frame);
    return frames;
}

// A user with several connections gets the frame on each; for a user with none, nothing is sent or
// kept for later.
void TestServer::sendToUser(const QString& userId, const QJsonObject& frame) {
    const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    for (auto it = m_sockets.constBegin(); it != m_sockets.constEnd(); ++it) {
        if (it.value() == userId)
            it.key()->sendTextMessage(text);
    }
}

void TestServer::sendToAll(const QJsonObject& frame) {
    const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    // keys() is a copy, so the loop does not depend on the map staying the same while frames are
    // sent.
    for (QWebSocket* socket : m_sockets.keys())
        socket->sendTextMessage(text);
}
