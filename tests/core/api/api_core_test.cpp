/*
 * Checks how the client turns server replies and failures into values, exceptions and user texts,
 * how it builds addresses and how its time limits apply. Pure functions are called directly; the
 * other tests route or delay replies on a test server, wait for the call, and then look at its
 * result or at the requests the server recorded. Base address, token and default time limit are
 * static members of Api. Tests overwrite them without putting them back, and init() calls
 * resetApi() before each test and each data row.
 */
#include "api_test_support.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTcpServer>

using namespace apitest;

class ApiCoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { resetApi(); }

    // The rows show the order of choice: a detail that is a text is used as it stands, a detail
    // that is a list is read from its first item, and when neither gives a text the status
    // decides.
    void errorTexts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        auto row = [](const char* name, int status, const QString& body, const QString& expected) {
            // QTest compares each value's type with its column's while the test runs, so the body
            // has to be a QByteArray here and not the QString it came in as.
            QTest::newRow(name) << status << body.toUtf8() << expected;
        };
        row("detail text", 401, json("{'detail':'Неверный пароль'}"), "Неверный пароль");
        // An empty detail is still the server's text: the result is empty and does not fall back
        // to "Ошибка 400".
        row("empty detail text", 400, json("{'detail':''}"), "");
        // For the fields password, username, email and handle the client's own wording replaces
        // the server's msg, whatever that says.
        row("password field", 422, json("{'detail':[{'loc':['body','password'],'msg':'too short'}]}"),
            "Пароль — минимум 8 символов");
        row("username field", 422, json("{'detail':[{'loc':['body','username'],'msg':'x'}]}"),
            "Логин: 3–32 символа, латиница, цифры и _");
        row("email field", 422, json("{'detail':[{'loc':['body','email'],'msg':'x'}]}"),
            "Проверь почту — похоже, опечатка");
        row("handle field", 422, json("{'detail':[{'loc':['body','handle'],'msg':'x'}]}"),
            "Юзернейм: 3–32 символа, латиница, цифры и _");
        row("other field with message", 422,
            json("{'detail':[{'loc':['body','title'],'msg':'Укажи название'}]}"), "Укажи название");
        // For other fields the server's msg is shown as it is; an empty one gives way to the text
        // for the status.
        row("other field without message", 422, json("{'detail':[{'loc':['body','title'],'msg':''}]}"),
            "Ошибка 422");
        // An item without loc keeps its message, while one with an empty loc, in the next row,
        // loses it and ends as "Ошибка 422".
        row("no loc", 422, json("{'detail':[{'msg':'Что-то с полем'}]}"), "Что-то с полем");
        row("empty loc", 422, json("{'detail':[{'loc':[],'msg':'x'}]}"), "Ошибка 422");
        row("empty list", 400, json("{'detail':[]}"), "Ошибка 400");
        row("first item not a map", 400, json("{'detail':['x']}"), "Ошибка 400");
        // Without a readable detail, 413 and the two server errors tested, 500 and 502, have their
        // own wording. Other statuses, such as 404, show their number.
        row("413 not JSON", 413, "<html>too big</html>", "Файл слишком большой");
        row("502 not JSON", 502, "Bad Gateway", "Сервер временно недоступен");
        row("404 not JSON", 404, "Not Found", "Ошибка 404");
        row("500 empty", 500, "", "Сервер временно недоступен");
        // Valid JSON but not a map, so the word in the list is not mistaken for a detail key.
        row("list body", 400, json("['detail']"), "Ошибка 400");
    }
    void errorTexts() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(Api::err({status, body}), expected);
    }

    // Sends the handle case of errorTexts_data() through a real request: the exception the caller
    // catches must carry both the status and the client's wording, not the server's "bad".
    void errorTextReachesTheCaller() {
        auto server = signedInServer();
        server->route("PATCH", "/me", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::validation(422, "handle", "bad");
        });
        const auto error = apiErrorOf(Api::updateMe(QJsonObject{{"handle", "!"}}));
        // error is empty when the call did not fail with an ApiException, so it is checked before
        // it is dereferenced.
        QVERIFY(error);
        QCOMPARE(error->statusCode, 422);
        QCOMPARE(error->message, QStringLiteral("Юзернейм: 3–32 символа, латиница, цифры и _"));
    }

    void decodingShapes() {
        // No body gives an undefined value and the word null gives a null one, so callers can tell
        // them apart. A bare 7 is accepted: the top level need not be a map or a list.
        QVERIFY(Api::json({}).isUndefined());
        QCOMPARE(Api::json("7").toInt(), 7);
        QVERIFY(Api::json("null").isNull());
        // "1,2" and "[1],[2]" would pass if a bare value were read by putting brackets around the
        // body and taking an element of the result, so they have to fail. The byte FF cannot occur
        // in UTF-8, and a single blank is not the same as an empty body.
        for (const QByteArray& broken : {QByteArray("{"), QByteArray("1,2"), QByteArray("[1],[2]"),
                                         QByteArray("\"\xff\""), QByteArray(" ")}) {
            bool threw = false;
            try {
                Api::json(broken);
            } catch (const FormatError&) {
                threw = true;
            }
            QVERIFY2(threw, broken.constData());
        }
        // Where a list is due, nothing and null are as broken as a map: a list that is not there never
        // reads as "no items".
        for (const QJsonValue& notList : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
            bool threw = false;
            try {
                Api::list(notList);
            } catch (const FormatError&) {
                threw = true;
            }
            QVERIFY(threw);
        }
        bool threw = false;
        try {
            // A map is held to the same rule as a list: a value that is not there raises an error
            // and does not read as an empty map.
            Api::map(QJsonValue(QJsonValue::Undefined));
        } catch (const FormatError&) {
            threw = true;
        }
        QVERIFY(threw);
    }

    void listReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("items"); // -1: a FormatError
        // A 204 has no body and reads as no items; the same empty body under status 200, in the
        // "empty 200" row, is a broken reply.
        QTest::newRow("204") << 204 << QByteArray() << 0;
        QTest::newRow("empty list") << 200 << QByteArray("[]") << 0;
        QTest::newRow("null") << 200 << QByteArray("null") << -1;
        QTest::newRow("map") << 200 << QByteArray("{}") << -1;
        QTest::newRow("text") << 200 << QByteArray("\"x\"") << -1;
        QTest::newRow("empty 200") << 200 << QByteArray() << -1;
        // The record readers skip the odd item.
        QTest::newRow("one bad record") << 200 << QByteArray(R"([{"id":"s1"},"x",{"id":"s2"}])") << 3;
        // A list with items but not one map among them is refused. One map is enough to keep the
        // whole list, odd items included, which is why the row above counts 3.
        QTest::newRow("no record") << 200 << QByteArray(R"(["s1",7,null,[]])") << -1;
    }
    void listReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, items);
        auto server = signedInServer();
        server->route("GET", "/sessions", [status, body](const TestServer::Request&, const QStringList&) {
            return status == 204 ? TestServer::Reply::empty(204)
                                 : TestServer::Reply::raw(status, body, "application/json");
        });
        // A count of -1 cannot be a size, so it marks the rows where the call must fail instead of
        // returning a list.
        if (items < 0) {
            QVERIFY(failsWith<FormatError>(Api::sessions()));
            return;
        }
        QCOMPARE(testsupport::await(Api::sessions()).size(), items);
    }

    // The same 204 is a valid answer where a list is due and an error where a map is due: an
    // account cannot be read from nothing.
    void emptyRepliesGiveEmptyListsButNoMaps() {
        auto server = signedInServer();
        server->route("GET", "/me", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::empty(204);
        });
        server->route("GET", "/sessions", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::empty(204);
        });
        QVERIFY(failsWith<FormatError>(Api::me()));
        QVERIFY(testsupport::await(Api::sessions()).isEmpty());
    }

    void serverTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: no time
        const QDateTime utc10(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
        // The instant of the two offset rows: 10:00 at +03:00 is 07:00 UTC.
        const QDateTime utc07(QDate(2024, 3, 1), QTime(7, 0), Qt::UTC);
        QTest::newRow("no zone is UTC") << "2024-03-01T10:00:00" << utc10;
        // The fraction is cut to milliseconds: .123456 becomes 123 ms.
        QTest::newRow("fraction, no zone") << "2024-03-01T10:00:00.123456" << utc10.addMSecs(123);
        QTest::newRow("Z") << "2024-03-01T10:00:00Z" << utc10;
        QTest::newRow("offset with colon") << "2024-03-01T10:00:00+03:00" << utc07;
        QTest::newRow("offset without colon") << "2024-03-01T10:00:00+0300" << utc07;
        QTest::newRow("surrounding blanks") << "  2024-03-01T10:00:00Z " << utc10;
        QTest::newRow("lower-case z") << "2024-03-01T10:00:00z" << QDateTime();
        QTest::newRow("blanks") << "   " << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("garbage") << "вчера" << QDateTime();
        // With no T in the text the time is local, here and in the row below, while a T without a
        // zone means UTC. The expected values are built in local time too, so the rows hold in
        // whatever zone the machine is set to.
        QTest::newRow("date alone is local midnight")
            << "2024-03-01" << QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        QTest::newRow("space joined is local")
            << "2024-03-01 10:00:00" << QDateTime(QDate(2024, 3, 1), QTime(10, 0));
    }
    void serverTime() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = parseServerTime(text);
        // An invalid QDateTime in the row stands for "no time": the parser must then return an
        // empty optional, not an invalid date.
        if (!expected.isValid()) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        // The result is given in local time, so the instants are compared: the wall clock differs
        // from the row's UTC value wherever the local zone is not UTC.
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    // The scheme decides: https gives wss, http gives ws, and so does an address without a scheme.
    // Host and port are kept, and a trailing slash must not lead to "//ws".
    void webSocketAddress_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("http") << "http://127.0.0.1:8765"
                              << "ws://127.0.0.1:8765/ws";
        QTest::newRow("https") << "https://chat.example.org:8443"
                               << "wss://chat.example.org:8443/ws";
        QTest::newRow("no scheme") << "chat.example.org"
                                   << "ws://chat.example.org/ws";
        QTest::newRow("trailing slash") << "http://example.org/"
                                        << "ws://example.org/ws";
    }
    void webSocketAddress() {
        QFETCH(QString, base);
        QFETCH(QString, expected);
        Api::setBaseUrl(base);
        QCOMPARE(Api::kWsUrl(), expected);
    }

    void queryIsEncodedAndReplacesThePathQuery() {
        auto server = signedInServer();
        testsupport::await(Api::searchUsers(QStringLiteral("c++ и кофе&co")));
        const TestServer::Request request = server->requests().last();
        QCOMPARE(request.query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("c++ и кофе&co"));
        // A plus sign left as it is would be read as a blank by servers that decode queries as
        // form data, so "c++" has to travel as "c%2B%2B".
        QVERIFY(request.query.toString(QUrl::FullyEncoded).contains("%2B%2B"));

        Api::CallOptions options;
        // The query from the options replaces the one written in the path and is not merged with
        // it: q=old goes, and so does x=1, which the options do not mention.
        options.query = Query{{"q", "new"}};
        testsupport::await(Api::call("GET", "/users/search?q=old&x=1", options));
        QCOMPARE(server->requests().last().query.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{"q", "new"}}));
    }

    // The fallback to GET drops the body as well: {"x":1} is given but does not reach the server.
    void unknownVerbSendsAGetWithoutBody() {
        auto server = signedInServer();
        Api::CallOptions options;
        options.body = JsonBody{{"x", 1}};
        testsupport::await(Api::raw("FETCH", "/me", options));
        QCOMPARE(server->requests().last().method, QStringLiteral("GET"));
        QVERIFY(server->requests().last().body.isEmpty());
    }

    // Ids come from other people's content: they must stay one path segment of the endpoint meant.
    void idsCannotChangeTheEndpoint() {
        auto server = signedInServer();
        const auto error = apiErrorOf(Api::chatInfo(QStringLiteral("c9/../../me?x=1#y")));
        QVERIFY(error);
        QCOMPARE(error->statusCode, 404);
        const TestServer::Request request = server->requests().last();
        // Compared in its raw form, since a decoded path would hide the difference. The slashes,
        // the question mark and the hash are encoded; the dots stay, because between encoded
        // slashes they are no segment of their own. The empty query shows that "?x=1" stayed in
        // the id.
        QCOMPARE(request.rawPath, QStringLiteral("/chats/c9%2F..%2F..%2Fme%3Fx%3D1%23y"));
        QVERIFY(request.query.isEmpty());

        // The failure is collected and ignored: only the address matters, here with the id as the
        // last of two.
        failureOf(Api::deleteMessage(QStringLiteral("c1"), QStringLiteral("m 1?x")));
        QCOMPARE(server->requests().last().rawPath, QStringLiteral("/chats/c1/messages/m%201%3Fx"));
    }

    // Encoding cannot protect these ids: dots need no escaping, and a segment of one or two dots
    // is removed when an address is normalised, while an empty id would shorten the path. The
    // calls must fail before anything is sent, so the server's list stays empty.
    void dotSegmentsAreRefusedBeforeSending() {
        auto server = signedInServer();
        for (const QString& id : {QStringLiteral(".."), QStringLiteral("."), QString()}) {
            QVERIFY(failsWith<FormatError>(Api::chatInfo(id)));
            QVERIFY(failsWith<FormatError>(Api::kickMember(QStringLiteral("c3"), id)));
        }
        QVERIFY(server->requests().isEmpty());
    }

    void stalledServerTimesOut() {
        auto server = signedInServer();
        server->addFault({.path = QRegularExpression("^/me$"), .stall = true});
        Api::defaultTimeoutMs = 300;
        QElapsedTimer clock;
        clock.start();
        const std::exception_ptr failure = failureOf(Api::me());
        // The limit is 300 ms and the check allows 5000, so a busy machine does not fail it but a
        // call that ignores the limit does.
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(failure);
        QCOMPARE(userErrorText(failure), QStringLiteral("Сервер долго не отвечает, попробуй ещё раз"));
        // An exception_ptr shows its type only when thrown again. The text alone would not prove
        // that the error is a TimeoutError.
        try {
            std::rethrow_exception(failure);
        } catch (const TimeoutError&) {
        } catch (...) {
            QFAIL("not a time-out");
        }
        // An endpoint's own limit wins over the default.
        Api::CallOptions patient;
        patient.timeoutMs = 2000;
        // The stall has to go first, or it could hold up the second call as well. The new delay of
        // 600 ms lies between the default limit of 300 and the call's own 2000, so an answer
        // arrives only if the call's own limit is used.
        server->clearFaults();
        server->addFault({.path = QRegularExpression("^/me$"), .delayMs = 600, .times = 1});
        QCOMPARE(testsupport::await(Api::call("GET", "/me", patient)).toObject().value("id").toString(),
                 QStringLiteral("u1"));
    }

    // Endpoints that state a limit of their own are not cut by the usual one; each is held up longer than
    // the usual limit and still answers (all at once, so the test waits only once).
    void endpointsKeepTheirOwnTimeLimits() {
        auto server = signedInServer(QStringLiteral("u5"));
        // Fetched while the default limit is still the usual one; it is lowered to 150 ms a few
        // lines below, and the poll needs this token.
        const QString qrToken = testsupport::await(Api::qrStart("d1", "Windows")).value("token").toString();
        // The server makes its music clip once, on its (and so the client's) thread: made now, it cannot
        // hold up the answers the limits below are about on a busy machine.
        QVERIFY(testsupport::await(Api::musicImport("https://music.example.org/warm.mp3")).contains("url"));
        Api::defaultTimeoutMs = 150;
        // Each address listed is delayed by 600 ms, four times the lowered default. stories/limits
        // is the counter-example: it has no limit of its own, so its call has to time out while
        // the others answer.
        server->addFault({.path = QRegularExpression(
                              "^/(auth/(qr/.*|refresh|logout)|chats/c6/peer|calls/prepare|"
                              "ext/(gifs|music)/import|admin/(mail_check|broadcast)|stories/limits)$"),
                          .delayMs = 600});
        // The refresh is delayed by 600 ms too, so a call that has to wait for it and then for its
        // own answer takes about 1200 ms.
        server->data().expireAccessTokens(); // the first call also waits for a slow refresh

        // The calls are all started before the first wait, so their delays overlap. It also lets
        // them find the tokens expired together, which the count of refreshes at the end depends
        // on.
        auto limits = Api::storyLimits();
        auto qr = Api::qrPoll(qrToken);
        auto peer = Api::peerInfo("c6");
        auto call = Api::callPrepare("c6");
        auto gif = Api::gifImport("https://gifs.example.org/cat.gif");
        auto music = Api::musicImport("https://music.example.org/song.mp3");
        auto mail = Api::adminMailCheck();
        auto broadcast = Api::adminBroadcast("Привет", "all");
        // The usual limit still applies to the rest.
        QVERIFY(failsWith<TimeoutError>(std::move(limits)));
        QCOMPARE(testsupport::await(std::move(qr)).value("status").toString(), QStringLiteral("pending"));
        QVERIFY(testsupport::await(std::move(peer)));
        QVERIFY(testsupport::await(std::move(call)).contains("ice_servers"));
        QVERIFY(testsupport::await(std::move(gif)).contains("url"));
        QVERIFY(testsupport::await(std::move(music)).contains("url"));
        QVERIFY(testsupport::await(std::move(mail)).contains("sent"));
        QVERIFY(testsupport::await(std::move(broadcast)) > 0);
        // Signing out waits for the server's answer up to its own limit, not the usual one.
        QElapsedTimer clock;
        clock.start();
        testsupport::await(Api::logoutServer());
        // logoutServer() swallows its errors, as the refused port test shows, so the time taken is
        // the one sign that it waited. Cut by the usual limit it would end after about 150 ms; 500
        // leaves some room below the 600 ms delay.
        QVERIFY(clock.elapsed() >= 500);
        // All the calls above shared one refresh instead of each sending its own.
        QCOMPARE(server->requestsTo("POST", "/auth/refresh").size(), 1);
    }

    void refusedPortIsAConnectionError() {
        // Listening without naming a port lets the system pick a free one. The number is read
        // before close(), since a closed server reports 0, and afterwards nothing listens there,
        // so the connection is refused at once and no time-out is involved.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        Api::setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        // Set by hand, since this test does not use signedInServer().
        Api::accessToken = QStringLiteral("token");
        const std::exception_ptr failure = failureOf(Api::me());
        QCOMPARE(userErrorText(failure), QStringLiteral("Нет соединения с сервером"));
        QVERIFY(failsWith<ConnectionError>(Api::me()));
        // Background calls swallow it.
        testsupport::await(Api::logoutServer());
        testsupport::await(Api::markRead(QStringLiteral("c1")));
        // These calls report the failure through an empty or false result. The two above return
        // nothing to check: it is enough that waiting for them does not throw.
        QVERIFY(!testsupport::await(Api::peerInfo(QStringLiteral("c1"))));
        QVERIFY(!testsupport::await(Api::ping()));
        QVERIFY(!testsupport::await(Api::checkUpdate()));
    }

    // Only an ApiException brings a text of its own; lost connections and time-outs have fixed
    // sentences, and everything else ends in the general one.
    void userErrorTexts() {
        QCOMPARE(userErrorText(ApiException(QStringLiteral("Текст сервера"), 400)),
                 QStringLiteral("Текст сервера"));
        QCOMPARE(userErrorText(ConnectionError()), QStringLiteral("Нет соединения с сервером"));
        QCOMPARE(userErrorText(TimeoutError()), QStringLiteral("Сервер долго не отвечает, попробуй ещё раз"));
        QCOMPARE(userErrorText(FormatError()), QStringLiteral("Что-то пошло не так"));
        QCOMPARE(userErrorText(std::runtime_error("x")), QStringLiteral("Что-то пошло не так"));
        // Something thrown that is not a std::exception, here an int, must also end in the general
        // sentence and not escape.
        QCOMPARE(userErrorText(std::make_exception_ptr(42)), QStringLiteral("Что-то пошло не так"));
        // An empty server text stays empty and is not replaced by the general sentence, in line
        // with the "empty detail text" row of errorTexts_data().
        QCOMPARE(userErrorText(std::make_exception_ptr(ApiException(QString(), 500))), QString());
    }
};

QUORVANE_TEST(ApiCoreTest)
#include "api_core_test.moc"
