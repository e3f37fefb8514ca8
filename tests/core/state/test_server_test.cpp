/*
 * Checks the local HTTP and WebSocket server that other tests talk to, both as an object inside
 * the test and as a separate program. Requests go through one shared network manager and come back
 * as a plain record of status, body and error. The tests cover routing, the request log, injected
 * faults, token checks on the socket and the program's command line.
 */
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

namespace {

// A status of 0 means that no HTTP answer arrived; the dropped connection test relies on it.
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Waits for the reply's end and takes its status, body and error.
Answer answerOf(QNetworkReply* reply) {
    // The spy is connected before the event loop runs, so it cannot miss the end of the reply.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(10000);
    // Without an answer the attribute is an invalid variant, which toInt() turns into 0. All is
    // read before the reply is handed over for deletion.
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
             reply->error()};
    reply->deleteLater();
    return a;
}

Answer get(QNetworkAccessManager& nam, const QUrl& url) {
    return answerOf(nam.get(QNetworkRequest(url)));
}

Answer post(QNetworkAccessManager& nam, const QUrl& url, const QJsonObject& body) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    return answerOf(nam.post(request, QJsonDocument(body).toJson()));
}

QString serverProgram() {
    // The path starts from the test binary's folder, not the working directory, so the server
    // program is looked for one folder above it.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../quorvane-testserver");
}

} // namespace

class TestServerTest : public QObject {
    Q_OBJECT
    QNetworkAccessManager m_nam;

private Q_SLOTS:
    void answersReachabilityAndLogsRequests() {
        TestServer server;
        QVERIFY(server.start() > 0);
        const Answer a = get(m_nam, server.baseUrl().resolved(QUrl("/?x=1")));
        QCOMPARE(a.status, 200);
        QVERIFY(a.body.contains("\"ok\":true"));
        // Counted before the next request, which would add to the log.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().method, QStringLiteral("GET"));
        QCOMPARE(server.requests().first().query.queryItemValue("x"), QStringLiteral("1"));
        QCOMPARE(get(m_nam, QUrl(server.baseUrlText() + "/nowhere")).status, 404);
    }

    void routesCaptureEncodedSegments() {
        TestServer server;
        server.start();
        // The path is split while still encoded and each capture is decoded afterwards: "a%2Fb"
        // stays one segment and arrives as "a/b". Decoding first would give four segments, which
        // this three-segment pattern could not match.
        server.route("GET", "/chats/{id}/messages",
                     [](const TestServer::Request&, const QStringList& captures) {
                         return TestServer::Reply::json(QJsonObject{{"id", captures.value(0)}});
                     });
        const Answer a = get(m_nam, QUrl(server.baseUrlText() + "/chats/a%2Fb/messages"));
        QCOMPARE(a.status, 200);
        QCOMPARE(QJsonDocument::fromJson(a.body).object().value("id").toString(), QStringLiteral("a/b"));
        // An encoded slash cannot reach another route: this is one segment of /chats/{id}, which wants a
        // signed-in user, not the messages route above.
        QCOMPARE(get(m_nam, QUrl(server.baseUrlText() + "/chats/x%2Fmessages")).status, 401);
    }

    // The program that the run script starts: --demo gives the demo people, a bad --port is refused.
    void programServesTheDemoData() {
        QProcess program;
        // Port 0 lets the system pick a free port, so the real one has to be read from the
        // program's output.
        program.start(serverProgram(), {"--demo", "--port", "0"});
        QVERIFY2(program.waitForStarted(5000), qPrintable(program.errorString()));
        // It makes its demo media before it listens: slow on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), testsupport::patientMs(30000));
        const QString line = QString::fromUtf8(program.readLine()).trimmed();
        // The address is the last word of the first printed line. QUrl::port() gives -1 if there
        // is none, which the check below catches.
        const QUrl base(line.section(' ', -1));
        QVERIFY2(base.port() > 0, qPrintable(line));
        QCOMPARE(get(m_nam, base).status, 200);
        const Answer login = post(
            m_nam, base.resolved(QUrl("/auth/login")),
            {{"login", "alice"}, {"password", "password1"}, {"device_id", "dev_1"}, {"platform", "Windows"}});
        QCOMPARE(login.status, 200);
        QVERIFY(!QJsonDocument::fromJson(login.body).object().value("access_token").toString().isEmpty());
        program.kill();
        // Reaps the killed process before its QProcess object goes out of scope.
        program.waitForFinished(5000);

        // One value is not a number, one lies above the highest port, 65535, and one is negative.
        for (const char* port : {"http", "70000", "-1"}) {
            QProcess refused;
            refused.start(serverProgram(), {"--port", port});
            QVERIFY(refused.waitForFinished(testsupport::patientMs(5000)));
            QVERIFY2(refused.exitCode() != 0, port);
        }
    }

    void faultsApplyAsInjected() {
        TestServer server;
        server.start();
        // The pattern matches the root path alone, and the fault serves one request: the first
        // gets 503, the next 200.
        server.addFault(
            {.path = QRegularExpression("^/$"), .status = 503, .body = "{\"detail\":\"нет\"}", .times = 1});
        QCOMPARE(get(m_nam, server.baseUrl()).status, 503);
        QCOMPARE(get(m_nam, server.baseUrl()).status, 200); // used up

        server.addFault({.path = QRegularExpression("^/$"), .delayMs = 300, .times = 1});
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(get(m_nam, server.baseUrl()).status, 200);
        // 50 ms below the injected delay, as timers may fire slightly early.
        QVERIFY(clock.elapsed() >= 250);

        // The client may retry once on a fresh connection, so the drop stays until cleared.
        server.addFault({.path = QRegularExpression("^/$"), .drop = true});
        const Answer dropped = get(m_nam, server.baseUrl());
        QCOMPARE(dropped.status, 0);
        QVERIFY(dropped.error != QNetworkReply::NoError);
        server.clearFaults();
        QCOMPARE(get(m_nam, server.baseUrl()).status, 200);
    }

    void webSocketNeedsAValidToken() {
        TestServer server;
        server.setData(DemoData::minimal());
        server.start();
        // The token comes from the server's own data, so the demo data must be set first for "u1"
        // to exist.
        const QString token = server.data().issueTokens("u1").first;

        QWebSocket good;
        QSignalSpy connected(&server, &TestServer::webSocketConnected);
        good.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?token=%2").arg(server.port()).arg(token)));
        QVERIFY(connected.wait(5000));
        // The signal's second argument is the user the token belongs to.
        QCOMPARE(connected.first().at(1).toString(), QStringLiteral("u1"));
        QSignalSpy frames(&good, &QWebSocket::textMessageReceived);
        server.sendToUser("u1", QJsonObject{{"type", "hello"}});
        QVERIFY(frames.wait(5000));
        QVERIFY(frames.first().first().toString().contains("hello"));

        QWebSocket bad;
        QSignalSpy closed(&bad, &QWebSocket::disconnected);
        bad.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?token=wrong").arg(server.port())));
        // The refusal is a WebSocket close with its own code, which can be read once the socket
        // has disconnected.
        QVERIFY(closed.wait(5000));
        QCOMPARE(bad.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }
};

QUORVANE_TEST(TestServerTest)
#include "test_server_test.moc"
