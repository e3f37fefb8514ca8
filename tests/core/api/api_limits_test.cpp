/*
 * Checks how the API client behaves at its limits: replies that are too large or empty, typed
 * texts over their length, and redirects. Most tests put a fault on the test server, which takes
 * over the answer for one method and path, then run a call and look at both the failure raised and
 * the requests that arrived. For typed texts a coroutine maps a name to the call it stands for, so
 * one test body covers many endpoints through its data rows. Stores are reset before each row, and
 * a test starts its own server before making a call.
 */
#include "api_test_support.h"
#include "core/cache.h"
#include "core/text_bounds.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace apitest;
using testsupport::await;

namespace {

// Counts the turns of the event loop's timers while a call runs: a read that blocked would leave none.
struct Ticker {
    // The slot captures this. The timer is a member, so the connection ends together with the
    // object and cannot fire into a destroyed one.
    Ticker() {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start(5);
    }
    QTimer timer;
    int ticks = 0;
};

// Builds a fault with an empty body unless one is given, which is what the tests for empty replies
// rely on.
TestServer::Fault replyTo(const QString& method, const QString& path, int status, QByteArray body = {}) {
    TestServer::Fault fault;
    fault.method = method;
    // Escaped and anchored at both ends, so a fault for "/chats" does not also match
    // "/chats/c1/messages".
    fault.path = QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(path) + QLatin1Char('$'));
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

// A short name beside the edited field: only the one field over its bound is refused.
QJsonObject oneField(const QString& key, const QString& text) {
    QJsonObject fields{{QStringLiteral("last_name"), QStringLiteral("Короткая")}};
    // insert() would replace the short name if the key were "last_name", leaving one field instead
    // of two; the rows below use other keys.
    fields.insert(key, text);
    return fields;
}

// Every call that carries a text the person typed, by name.
QCoro::Task<> sendTyped(QString call, QString text) {
    // Both strings are taken by value, so the coroutine owns them across its suspensions. Names
    // are matched whole, except after "profile " and "chat ", where the rest is the field to edit:
    // mid(8) of "profile bio" is "bio". An unknown name sends nothing and raises nothing, so a
    // misspelt row fails in the test that expects TextTooLong.
    if (call == "message")
        co_await Api::sendMessage(QStringLiteral("c1"), text);
    else if (call == "edit")
        co_await Api::editMessage(QStringLiteral("c1"), QStringLiteral("m1"), text);
    else if (call == "report")
        co_await Api::report(QStringLiteral("c1"), text, std::nullopt);
    else if (call == "gift")
        co_await Api::sendGift(QStringLiteral("u2"), QStringLiteral("g1"), false, text);
    else if (call == "broadcast")
        co_await Api::adminBroadcast(text, QStringLiteral("all"));
    else if (call == "message to a person")
        co_await Api::adminMessageUser(QStringLiteral("u2"), text);
    else if (call == "gift from the service")
        co_await Api::adminGift(QStringLiteral("u2"), QStringLiteral("g1"), text);
    else if (call == "support reply")
        co_await Api::adminSupportReply(QStringLiteral("c1"), text);
    else if (call.startsWith(QLatin1String("profile "))) {
        // Named first: GCC 12 destroys a temporary made inside a co_await expression twice.
        const QJsonObject fields = oneField(call.mid(8), text);
        co_await Api::updateMe(fields);
    } else if (call.startsWith(QLatin1String("chat "))) {
        const QJsonObject fields = oneField(call.mid(5), text);
        co_await Api::editChat(QStringLiteral("c1"), fields);
    } else if (call == "people search")
        co_await Api::searchUsers(text);
    else if (call == "public chat search")
        co_await Api::searchPublicChats(text);
    else if (call == "music search")
        co_await Api::musicSearch(text);
    else if (call == "gif search")
        co_await Api::gifs(text, 0);
    else if (call == "shop search") {
        // Held in a named variable for the same reason as the fields above.
        const Api::ShopQuery query{.q = text};
        co_await Api::shopItems(query);
    } else if (call == "console people search")
        co_await Api::adminUsers(text);
    else if (call == "console chat search")
        co_await Api::adminChats(text);
}

// Used both to fill the cache and to state what it must still hold, so the two lists agree by
// construction. The outer QString makes the joined text a plain string before it becomes a JSON
// value, even where + yields a QStringBuilder.
QJsonArray chatsNamed(const QStringList& ids) {
    QJsonArray list;
    for (const QString& id : ids)
        list.append(QJsonObject{{"id", id}, {"title", QString(QStringLiteral("Чат ") + id)}});
    return list;
}

} // namespace

class ApiLimitsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        testsupport::resetStores();
        // Set after the reset, so that the reset cannot undo it.
        Cache::setAccountKey(QStringLiteral("u1"));
    }

    void oversizedReplyIsRefusedWhileItArrives_data() {
        // With a length announced, the header alone can give the size away. Without it, the client
        // has to count the bytes as they come in.
        QTest::addColumn<bool>("unannounced");
        QTest::newRow("length announced") << false;
        QTest::newRow("length not announced") << true;
    }
    void oversizedReplyIsRefusedWhileItArrives() {
        QFETCH(bool, unannounced);
        auto server = signedInServer();
        // 40 MiB of spaces between two brackets is a valid, empty JSON array. Parsing it would
        // succeed, so a FormatError can come from the size alone.
        QByteArray body(40 * 1024 * 1024, ' ');
        body[0] = '[';
        body[body.size() - 1] = ']';
        TestServer::Fault fault = replyTo("GET", "/chats", 200, std::move(body));
        fault.unannounced = unannounced;
        server->addFault(fault);

        Ticker ticker;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(failsWith<FormatError>(Api::chats()));
        // A wide margin in milliseconds that tells a refusal from a hang; the measured time is
        // printed if it is exceeded.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        // Read as it arrived, in turns of the event loop: the timer kept firing meanwhile.
        if (unannounced) QVERIFY(ticker.ticks > 0);

        // The next call goes through as usual.
        server->clearFaults();
        QVERIFY(!await(Api::chats()).isEmpty());
    }

    void emptyOkWhereAListIsDueIsAFormatFailure_data() {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fails");
        QTest::newRow("chats, 200") << "/chats" << 200 << true;
        QTest::newRow("chats, 201") << "/chats" << 201 << true;
        QTest::newRow("messages, 200") << "/chats/c1/messages" << 200 << true;
        QTest::newRow("sessions, 200") << "/sessions" << 200 << true;
        // "No content" is the server saying there is nothing.
        QTest::newRow("chats, 204") << "/chats" << 204 << false;
    }
    // The difference matters to callers that store what they fetch: an empty body read as an empty
    // list would wipe the cached chats. The test plays such a caller and then looks at the cache.
    void emptyOkWhereAListIsDueIsAFormatFailure() {
        QFETCH(QString, endpoint);
        QFETCH(int, status);
        QFETCH(bool, fails);
        auto server = signedInServer();
        server->addFault(replyTo("GET", endpoint, status));
        // Filled before the refresh, so that a cache left alone can be told from one overwritten
        // with an empty list.
        await(Cache::saveChats(chatsNamed({"c1", "c2"})));

        // What the chat list does on a refresh: fetch, then keep what came.
        auto refresh = [&]() -> QCoro::Task<> {
            // The coroutine reaches endpoint through the lambda's captures, so the lambda is a
            // named local that outlives the wait on its task.
            QJsonArray fresh;
            if (endpoint == "/chats")
                fresh = co_await Api::chats();
            else if (endpoint == "/sessions")
                fresh = co_await Api::sessions();
            else
                fresh = co_await Api::messages(QStringLiteral("c1"));
            // Reached just when the fetch did not raise: an exception leaves the coroutine at the
            // co_await above, before anything is saved.
            if (endpoint == "/chats") co_await Cache::saveChats(fresh);
        };
        QCOMPARE(failsWith<FormatError>(refresh()), fails);
        const std::optional<QJsonArray> cached = await(Cache::loadChats());
        QVERIFY(cached);
        // After a failure the two old chats must still be there. After a 204 the empty list was a
        // real answer and has replaced them.
        QCOMPARE(*cached, fails ? chatsNamed({"c1", "c2"}) : QJsonArray());
    }

    // The last guard of every send: a typed text over its bound is an error before any request goes out.
    void typedTextOverItsBoundGoesNowhere_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("length");
        // The lengths are taken from the shared bounds, so the rows follow when a bound changes.
        // Messages, edits and support replies go by kMessage; reports, gifts, broadcasts and
        // messages to a person go by kBody.
        const int message = int(textbounds::kMessage);
        const int body = int(textbounds::kBody);
        QTest::newRow("a message of 5 MiB") << "message" << 5 * 1024 * 1024;
        QTest::newRow("a message one over") << "message" << message + 1;
        QTest::newRow("an edit one over") << "edit" << message + 1;
        QTest::newRow("a report reason one over") << "report" << body + 1;
        QTest::newRow("a gift's words one over") << "gift" << body + 1;
        QTest::newRow("a broadcast one over") << "broadcast" << body + 1;
        QTest::newRow("a message to a person one over") << "message to a person" << body + 1;
        QTest::newRow("a service gift's words one over") << "gift from the service" << body + 1;
        QTest::newRow("a support reply one over") << "support reply" << message + 1;
        // Edited records have a bound for each field: names and titles use kName, the bio uses
        // kPreview and picture addresses use kLink. Searches share kPreview.
        const int name = int(textbounds::kName);
        const int preview = int(textbounds::kPreview);
        const int link = int(textbounds::kLink);
        QTest::newRow("a profile name one over") << "profile display_name" << name + 1;
        QTest::newRow("a profile status one over") << "profile emoji_status" << name + 1;
        QTest::newRow("a bio one over") << "profile bio" << preview + 1;
        QTest::newRow("a profile picture address one over") << "profile avatar_url" << link + 1;
        QTest::newRow("a chat title one over") << "chat title" << name + 1;
        QTest::newRow("a chat description of 5 MiB") << "chat description" << 5 * 1024 * 1024;
        QTest::newRow("a chat picture address one over") << "chat avatar_url" << link + 1;
        QTest::newRow("a people search one over") << "people search" << preview + 1;
        QTest::newRow("a public chat search one over") << "public chat search" << preview + 1;
        QTest::newRow("a music search one over") << "music search" << preview + 1;
        QTest::newRow("a gif search one over") << "gif search" << preview + 1;
        QTest::newRow("a shop search one over") << "shop search" << preview + 1;
        QTest::newRow("a console people search one over") << "console people search" << preview + 1;
        QTest::newRow("a console chat search one over") << "console chat search" << preview + 1;
    }
    void typedTextOverItsBoundGoesNowhere() {
        QFETCH(QString, call);
        QFETCH(int, length);
        auto server = signedInServer();
        // The filler is plain ASCII, so the length is the same whether it is counted in UTF-16
        // units or in UTF-8 bytes.
        const std::exception_ptr failure = failureOf(sendTyped(call, QString(length, QLatin1Char('x'))));
        // Two helpers share this name: the unqualified one above runs a task and returns its
        // exception, and this one extracts a given type from that exception.
        QVERIFY(::failureOf<TextTooLong>(failure).has_value());
        QVERIFY(userErrorText(failure).startsWith(QStringLiteral("Слишком длинный текст")));
        // No request of any kind may have gone out, not even the key registry lookup that comes
        // before a text is posted.
        QVERIFY(server->requests().isEmpty());

        // A text just at the bound goes out as it is.
        const QString atTheBound(int(textbounds::kMessage), QLatin1Char('y'));
        await(Api::sendMessage(QStringLiteral("c3"), atTheBound));
        // Filtered by method and path, because other requests may precede the post.
        const QList<TestServer::Request> sent = server->requestsTo("POST", "/chats/c3/messages");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonObject().value("text").toString(), atTheBound);
    }

    // An edited record and a search just at their bounds go out whole.
    void typedTextAtItsBoundGoesOut() {
        // Name and bio are both filled to their own bounds in one record, which shows that fields
        // are measured singly and not by their sum.
        auto server = signedInServer();
        const QString name(int(textbounds::kName), QLatin1Char('n'));
        const QString bio(int(textbounds::kPreview), QLatin1Char('b'));
        await(Api::updateMe(QJsonObject{{"display_name", name}, {"bio", bio}}));
        const QList<TestServer::Request> saved = server->requestsTo("PATCH", "/me");
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().jsonObject().value("display_name").toString(), name);
        QCOMPARE(saved.first().jsonObject().value("bio").toString(), bio);

        const QString query(int(textbounds::kPreview), QLatin1Char('q'));
        await(Api::searchUsers(query));
        const QList<TestServer::Request> asked = server->requestsTo("GET", "/users/search");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("q")), query);
    }

    // The bearer token (and a refresh token in a body) must never travel to an address the server names.
    void redirectsAreNeverFollowed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("duringRefresh");
        QTest::newRow("301") << 301 << false;
        QTest::newRow("302") << 302 << false;
        QTest::newRow("307") << 307 << false;
        QTest::newRow("308") << 308 << false;
        // A followed 307 repeats the method and the body, so here the refresh token itself would
        // be sent on to the other address.
        QTest::newRow("307 on the refresh") << 307 << true;
    }
    void redirectsAreNeverFollowed() {
        QFETCH(int, status);
        QFETCH(bool, duringRefresh);
        auto server = signedInServer();
        TestServer other;
        if (!other.start(0, QHostAddress(QStringLiteral("127.0.0.2"))))
            QSKIP("127.0.0.2 cannot be listened on here");
        const QString otherBase = QStringLiteral("http://127.0.0.2:%1").arg(other.port());
        const QString path = duringRefresh ? QStringLiteral("/auth/refresh") : QStringLiteral("/me");
        TestServer::Fault redirect = replyTo(duringRefresh ? "POST" : "GET", path, status);
        redirect.headers.append(qMakePair(QByteArray("Location"), (otherBase + path).toUtf8()));
        // The 401 on the first call is what makes the client try a refresh, and the refresh then
        // meets the redirect.
        if (duringRefresh) server->addFault(replyTo("GET", "/me", 401));
        server->addFault(redirect);
        // The callback below holds a reference to this local, which is why the last line of the
        // test clears it.
        bool sessionEnded = false;
        Api::onSessionEnded = [&] { sessionEnded = true; };

        const std::exception_ptr failure = failureOf(Api::me());
        QVERIFY(failure);
        if (duringRefresh) {
            // A refresh that went nowhere is a failed refresh.
            QVERIFY(sessionEnded);
        } else {
            // A redirect on an ordinary call reads as a connection problem and leaves the session
            // alone, so the person is not signed out by it.
            QCOMPARE(userErrorText(failure), QStringLiteral("Нет соединения с сервером"));
            QVERIFY(!sessionEnded);
        }
        // Waits for the network to settle before looking at the other server, as a request still
        // under way would otherwise be missed.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(other.requests().isEmpty());
        // Exactly one attempt: the call is repeated neither after the redirect nor after the
        // failed refresh.
        QCOMPARE(int(server->requestsTo("GET", "/me").size()), 1);
        Api::onSessionEnded = {};
    }
};

QUORVANE_TEST(ApiLimitsTest)
#include "api_limits_test.moc"
