/*
 * Runs API client calls against a local test server and checks both directions: the request that
 * arrives there, and the value or error the caller gets back. The first half is a table of
 * closures with the request expected from them; a data slot hands out indexes, and the test slot
 * signs in, runs the closure and compares the last request the server recorded. The remaining
 * tests are written out by hand, and several replace a route on the server to provoke a chosen
 * reply. A server has to be up before a call starts, so the table holds closures and not running
 * tasks.
 */
#include "api_test_support.h"
#include "test_registry.h"

using namespace apitest;

namespace {

// One call and what the server must receive for it.
struct Row {
    // Doubles as the Qt Test data tag, so a single row can be run by this name and a failure
    // report shows it.
    const char* name;
    // A factory, not a task: QCoro tasks start running when they are created, so building the
    // table must not create them. The request goes out when the test invokes this, after its
    // server is up.
    std::function<QCoro::Task<>()> call;
    QString method;
    // Compared undecoded, so escaping itself is under test: the token "qr/1" must arrive as
    // "qr%2F1", because a bare slash would make it two path segments.
    QString path;  // as sent, still percent-encoded
    // Order counts here, since the items are joined in the order they were sent and compared as
    // one string.
    QString query; // decoded items "k=v&k=v", empty for none
    // Compared as text and not as parsed JSON, so a null in place of a missing key, or two keys
    // swapped, fails the row.
    QString body;  // the exact JSON text, keys in order; empty for none
    // Login, registration and the QR poll set this to false. The client is signed in during those
    // rows too, so they check that the token is held back and not merely absent.
    bool bearer = true;
};

// Gives calls with different result types the single type Row::call needs, by dropping the result.
// The task is taken by value so that it lives in this coroutine's frame until it ends. Rows such
// as mute, view story and unban return their task directly, and a failure there is not swallowed.
template <typename T> QCoro::Task<> ignoring(QCoro::Task<T> task) {
    try {
        // A failure of the call is rethrown at this point, so the co_await has to stand inside the
        // try block.
        co_await task;
    } catch (...) {
        // Only the request matters here.
    }
}

// Built once, on first use, and constant from then on. The data slot and the test slot therefore
// see the same order, which is what makes an index a valid key between them.
const QList<Row>& rows() {
    static const QList<Row> table{
        // sign-in, sessions, own account, people
        {"login", [] { return ignoring(Api::login("alice", "password1", "d1", "Windows")); }, "POST",
         "/auth/login", "",
         json("{'login':'alice','password':'password1','device_id':'d1','platform':'Windows'}"), false},
        {"register without code",
         [] {
             // The std::nullopt between the display name and the device id leaves no trace in the
             // body: the key is missing altogether. The cloud password row below shows the other
             // convention, where absent values are sent as null.
             return ignoring(Api::registerAccount(
                 {"newbie", "n@example.com", "password1", "Новичок", std::nullopt, "d1", "Windows"}));
         },
         "POST", "/auth/register", "",
         json("{'username':'newbie','email':'n@example.com','password':'password1','display_name':'Новичок',"
              "'device_id':'d1','platform':'Windows'}"),
         false},
        {"qr poll", [] { return ignoring(Api::qrPoll("qr/1")); }, "GET", "/auth/qr/qr%2F1", "", "", false},
        {"privacy with only read receipts", [] { return ignoring(Api::setPrivacy({.readReceipts = false})); },
         "PUT", "/me/privacy", "", json("{'values':{},'read_receipts':false}")},
        {"cloud password off", [] { return ignoring(Api::setCloudPassword(QStringLiteral("old"))); }, "PUT",
         "/me/cloud_password", "", json("{'current':'old','new':null,'hint':null}")},
        {"update me",
         [] {
             // The object is sent as given, so a partial update carries just the changed field and
             // no nulls for the rest.
             return ignoring(Api::updateMe(QJsonObject{{"avatar_ring", "rainbow"}}));
         },
         "PATCH", "/me", "", json("{'avatar_ring':'rainbow'}")},
        {"search users", [] { return ignoring(Api::searchUsers("ве ра")); }, "GET", "/users/search",
         "q=ве ра", ""},
        {"end a session", [] { return ignoring(Api::terminateSession("sess 1")); }, "DELETE",
         "/sessions/sess%201", "", ""},
        {"block", [] { return ignoring(Api::blockUser("u2")); }, "POST", "/users/u2/block", "", ""},
        // chats, members, messages, keys, calls
        {"create group",
         [] {
             // Options left unset (description, handle, avatar_url) are still sent, as null, and
             // the members passed first end up last in the body.
             return ignoring(Api::createChat({"u2", "u3"}, "group", {.title = "Поход"}));
         },
         "POST", "/chats", "",
         json("{'type':'group','title':'Поход','description':null,'handle':null,'avatar_url':null,"
              "'member_ids':['u2','u3']}")},
        {"delete chat for me", [] { return ignoring(Api::deleteChat("c1")); }, "DELETE", "/chats/c1",
         "scope=me", ""},
        {"members", [] { return ignoring(Api::members("c3")); }, "GET", "/chats/c3/members", "q=", ""},
        {"mute", [] { return Api::setMute("c1", -1); }, "PUT", "/chats/c1/mute", "", json("{'until':-1}")},
        {"messages", [] { return ignoring(Api::messages("c1")); }, "GET", "/chats/c1/messages", "limit=400",
         ""},
        // Texts go to a chat of the administrator: a text is only posted once the chat's key registry
        // has said whether it must be sealed.
        {"send text", [] { return ignoring(Api::sendMessage("c6", "Привет")); }, "POST", "/chats/c6/messages",
         "",
         json("{'text':'Привет','kind':'text','media_url':null,'file_name':null,'reply_to_id':null,"
              "'forwarded_from':null}")},
        {"send with every option",
         [] {
             // Sets the optional keys that the plain send leaves out; they follow the six basic
             // ones. The time of 1999 ms is not a whole second, so a conversion to seconds on the
             // way would show as 1 or 1000 instead of 1999.
             return ignoring(Api::sendMessage("c6", "Капсула",
                                              {.replyToId = "m1",
                                               .effect = "confetti",
                                               .silent = true,
                                               .openAt = QDateTime::fromMSecsSinceEpoch(1999, Qt::UTC),
                                               .storyId = "s1"}));
         },
         "POST", "/chats/c6/messages", "",
         json("{'text':'Капсула','kind':'text','media_url':null,'file_name':null,'reply_to_id':'m1',"
              "'forwarded_from':null,'effect':'confetti','silent':true,'open_at':1999,'story_id':'s1'}")},
        {"send not silent",
         [] {
             // An explicit silent = false must look the same as an unset one: no 'silent' key in
             // the body. The empty text, by contrast, is still sent as ''.
             return ignoring(
                 Api::sendMessage("c6", "", {.kind = "image", .mediaUrl = "/media/a.png", .silent = false}));
         },
         "POST", "/chats/c6/messages", "",
         json("{'text':'','kind':'image','media_url':'/media/a.png','file_name':null,'reply_to_id':null,"
              "'forwarded_from':null}")},
        {"edit", [] { return ignoring(Api::editMessage("c6", "m?2", "Исправлено")); }, "PATCH",
         "/chats/c6/messages/m%3F2", "", json("{'text':'Исправлено'}")},
        {"react", [] { return ignoring(Api::react("c1", "m1", "🔥")); }, "POST", "/chats/c1/messages/m1/react",
         "", json("{'emoji':'🔥'}")},
        {"clear for me", [] { return ignoring(Api::clearHistory("c1", false)); }, "DELETE",
         "/chats/c1/messages", "scope=me", ""},
        {"report", [] { return ignoring(Api::report(QStringLiteral("c3"), "spam", QStringLiteral("m5"))); },
         "POST", "/report", "", json("{'target_id':'m5','chat_id':'c3','reason':'spam'}")},
        {"join by invite", [] { return ignoring(Api::joinByInvite("inv#c3")); }, "POST", "/join/inv%23c3", "",
         ""},
        {"register key", [] { return ignoring(Api::registerKey("d1", "cHVi")); }, "PUT", "/keys", "",
         json("{'device_id':'d1','public_key':'cHVi'}")},
        {"call prepare", [] { return ignoring(Api::callPrepare("c1")); }, "GET", "/calls/prepare",
         "chat_id=c1", ""},
        // stories, outside content, bots
        {"story without extras", [] { return ignoring(Api::createStory({.mediaUrl = "/media/s.png"})); },
         "POST", "/stories", "",
         json("{'media_url':'/media/"
              "s.png','kind':'image','caption':'','audience':'all','pinned':false,'hours':24}")},
        {"story with extras",
         [] {
             // Overlays and the two music fields appear in the body just because they are set
             // here. The row above leaves them unset and expects no such keys, while kind,
             // caption, audience, pinned and hours go out with their defaults.
             return ignoring(Api::createStory({.mediaUrl = "/media/v.mp4",
                                               .kind = "video",
                                               .caption = "Горы",
                                               .audience = "contacts",
                                               .pinned = true,
                                               .hours = 12,
                                               .overlays = QJsonArray{QJsonObject{{"type", "text"}}},
                                               .musicUrl = "/media/m.mp3",
                                               .musicTitle = "Песня"}));
         },
         "POST", "/stories", "",
         json("{'media_url':'/media/"
              "v.mp4','kind':'video','caption':'Горы','audience':'contacts','pinned':true,"
              "'hours':12,'overlays':[{'type':'text'}],'music_url':'/media/m.mp3','music_title':'Песня'}")},
        {"view story", [] { return Api::viewStory("s1", false); }, "POST", "/stories/s1/view", "", ""},
        {"view story unseen", [] { return Api::viewStory("s1", true); }, "POST", "/stories/s1/view",
         "stealth=true", ""},
        {"weather with one coordinate", [] { return ignoring(Api::weather(55.75, std::nullopt)); }, "GET",
         "/stories/weather", "", ""},
        {"weather", [] { return ignoring(Api::weather(55.75, 37.5)); }, "GET", "/stories/weather",
         "lat=55.75&lon=37.5", ""},
        {"gifs", [] { return ignoring(Api::gifs("кот", 24)); }, "GET", "/ext/gifs", "q=кот&offset=24", ""},
        {"create bot", [] { return ignoring(Api::createBot("Бот", "helper_bot")); }, "POST", "/bots", "",
         json("{'name':'Бот','username':'helper_bot'}")},
        // shop, coins, gifts, premium
        {"shop items unfiltered", [] { return ignoring(Api::shopItems()); }, "GET", "/shop/items",
         "sort=popular&offset=0&limit=60", ""},
        {"shop items filtered",
         [] {
             // The filters q and rarity join the query when set and come first; sort, offset and
             // limit are present in the unfiltered row as well. An offset of 60 with the default
             // limit of 60 asks for the second page.
             return ignoring(Api::shopItems({.q = "рамка", .rarity = "epic", .sort = "new", .offset = 60}));
         },
         "GET", "/shop/items", "q=рамка&rarity=epic&sort=new&offset=60&limit=60", ""},
        {"buy for oneself", [] { return ignoring(Api::shopBuy("i6")); }, "POST", "/shop/items/i6/buy", "",
         json("{'text':''}")},
        {"buy as a gift", [] { return ignoring(Api::shopBuy("i6", QStringLiteral("u2"))); }, "POST",
         "/shop/items/i6/buy", "", json("{'to_user_id':'u2','text':''}")},
        {"premium for oneself", [] { return ignoring(Api::buyPremiumWithCoins("m1")); }, "POST",
         "/coins/premium", "", json("{'plan_id':'m1'}")},
        {"redeem promo", [] { return ignoring(Api::redeemPromo("WELCOME")); }, "POST", "/premium/redeem", "",
         json("{'code':'WELCOME'}")},
        {"translate", [] { return ignoring(Api::translate("Привет", "en")); }, "POST", "/ext/translate", "",
         json("{'text':'Привет','to':'en'}")},
        {"send gift", [] { return ignoring(Api::sendGift("u2", "rose", true, "Тебе")); }, "POST",
         "/gifts/send", "", json("{'to_user_id':'u2','gift_id':'rose','text':'Тебе','anonymous':true}")},
        {"hide gift", [] { return ignoring(Api::hideGift("og1", true)); }, "PUT", "/gifts/og1/hide", "",
         json("{'hidden':true}")},
        // administration
        {"mail check", [] { return ignoring(Api::adminMailCheck()); }, "GET", "/admin/mail_check",
         "send=true", ""},
        {"broadcast to all", [] { return ignoring(Api::adminBroadcast("Всем привет", "all")); }, "POST",
         "/admin/broadcast", "", json("{'text':'Всем привет','target':'all'}")},
        {"broadcast to some",
         [] {
             // The list of recipients adds 'user_ids', a key the broadcast to all does not have.
             // Entries go out untouched, so "@bob" keeps its sign.
             return ignoring(Api::adminBroadcast("Привет", "specific", {"alice", "@bob"}));
         },
         "POST", "/admin/broadcast", "",
         json("{'text':'Привет','target':'specific','user_ids':['alice','@bob']}")},
        {"unban", [] { return Api::adminSetBan("u2", false); }, "POST", "/admin/users/u2/unban", "", ""},
        {"promo without code", [] { return ignoring(Api::adminCreatePromo(7, 10, std::nullopt, 0)); }, "POST",
         "/admin/promo", "", json("{'days':7,'uses':10,'code':null,'coins':0}")},
        {"save existing gift",
         [] {
             // Passing an id as second argument selects an update: PUT, with the id in the path
             // and not in the body.
             return ignoring(Api::adminSaveGift(QJsonObject{{"price", 12}}, QStringLiteral("rose")));
         },
         "PUT", "/admin/gifts/rose", "", json("{'price':12}")},
        {"save new gift",
         [] {
             // Without the second argument the same call creates: POST to the bare collection
             // path, with the id carried inside the object.
             return ignoring(Api::adminSaveGift(QJsonObject{{"id", "star"}, {"title", "Звезда"}}));
         },
         "POST", "/admin/gifts", "", json("{'id':'star','title':'Звезда'}")},
        {"save new collection",
         [] {
             // Creation again, this time with no id anywhere, neither in the path nor in the body.
             return ignoring(Api::adminSaveCollection(QJsonObject{{"title", "Весна"}}));
         },
         "POST", "/admin/shop/collections", "", json("{'title':'Весна'}")},
        {"delete shop item", [] { return ignoring(Api::adminDeleteShopItem("i1")); }, "DELETE",
         "/admin/shop/items/i1", "", ""},
    };
    return table;
}

// Full decoding lets the table hold readable text such as "ве ра". An item with an empty value
// still shows up as "q=", which the members row relies on, while a request without a query gives
// an empty string. Values in the table hold no & or =, as these would blur the borders between the
// joined items.
QString decodedQuery(const TestServer::Request& request) {
    QStringList items;
    for (const auto& [key, value] : request.query.queryItems(QUrl::FullyDecoded))
        items.append(key + QLatin1Char('=') + value);
    return items.join(QLatin1Char('&'));
}

} // namespace

// Tests share no server: those that need one start their own, so a route replaced in one test
// cannot reach another.
class ApiEndpointsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so a table row
    // cannot build on what the row before it left behind.
    void init() { resetApi(); }

    void serverReceivesWhatTheTableSays_data() {
        // Just the index travels through the Qt Test data table. A Row holds a std::function, and
        // passing it as a column would need a registered meta type.
        QTest::addColumn<int>("index");
        for (int i = 0; i < rows().size(); ++i)
            QTest::newRow(rows().at(i).name) << i;
    }
    void serverReceivesWhatTheTableSays() {
        QFETCH(int, index);
        const Row& row = rows().at(index);
        // The administrator, so that every family answers.
        auto server = signedInServer(QStringLiteral("u5"));
        // The closure is invoked here, with the server already listening, and the wait lasts until
        // the call has finished. The request list is complete for the checks below.
        testsupport::await(row.call());
        // Guards the last() below, which must not be called on an empty list. It also catches a
        // call that gave up before sending anything, a failure that ignoring() would have hidden.
        QVERIFY(!server->requests().isEmpty());
        // The last request is the one under test, as a call may make others first: sending a text
        // asks for the chat's key registry before it posts. A call that sent something more after
        // its main request would be compared by that instead.
        const TestServer::Request request = server->requests().last();
        QCOMPARE(request.method, row.method);
        QCOMPARE(request.rawPath, row.path);
        QCOMPARE(decodedQuery(request), row.query);
        QCOMPARE(QString::fromUtf8(request.body), row.body);
        // Checked both ways: a missing token fails the ordinary rows, and a token that is present
        // fails the three sign-in rows.
        QCOMPARE(!request.bearer().isEmpty(), row.bearer);
        // A prefix match, so a charset after the media type is accepted. Requests without a body
        // are not asked for a type.
        if (!row.body.isEmpty()) QVERIFY(request.header("content-type").startsWith("application/json"));
    }

    // One long conversation with a single server, whose state builds up: the message sent here is
    // read back and then reacted to by its id. The steps depend on their order.
    void demoServerAnswersTheCallsItGets() {
        auto server = signedInServer(QStringLiteral("u1"));
        const QJsonArray chats = testsupport::await(Api::chats());
        QVERIFY(chats.size() >= 5);
        const QJsonObject direct = testsupport::await(Api::chatInfo("c1"));
        QCOMPARE(direct.value("title").toString(), QStringLiteral("Борис"));
        QCOMPARE(direct.value("peer_id").toString(), QStringLiteral("u2"));
        const QJsonObject sent = testsupport::await(Api::sendMessage("c1", "Договорились!"));
        QCOMPARE(sent.value("sender_id").toString(), QStringLiteral("u1"));
        // The list runs from oldest to newest, so the message just sent has to be its last entry.
        QCOMPARE(testsupport::await(Api::messages("c1")).last().toObject().value("id"), sent.value("id"));
        // A reaction is a toggle. The first call adds the heart and returns a list with it marked
        // as mine; the same call again takes it back, which leaves a list of size 0.
        const QJsonArray reactions = testsupport::await(Api::react("c1", sent.value("id").toString(), "❤"));
        QCOMPARE(reactions.first().toObject().value("mine").toBool(), true);
        QCOMPARE(testsupport::await(Api::react("c1", sent.value("id").toString(), "❤")).size(), 0);

        // Access rules and error shapes.
        QCOMPARE(apiErrorOf(Api::chatInfo("c404"))->statusCode, 404);
        // This test signs in as u1, who is no administrator, so the refusal is the expected
        // answer. The table test uses u5 for the same family of calls.
        QCOMPARE(apiErrorOf(Api::adminStats())->statusCode, 403);
        QCOMPARE(apiErrorOf(Api::shopBuy("i5"))->message, QStringLiteral("Только для Premium"));
        // One letter is below the minimum of three named in the expected text. The message is
        // compared here because it is what tells the person how to correct the input.
        const auto invalid = apiErrorOf(Api::setHandle("a"));
        QCOMPARE(invalid->message, QStringLiteral("Юзернейм: 3–32 символа, латиница, цифры и _"));

        // Sign in as a person would, through every step of the road.
        const QJsonObject plain = testsupport::await(Api::login("bob", "password1", "d9", "Windows"));
        QVERIFY(plain.value("access_token").isString());
        // The three accounts take three roads with the same password: bob gets his token at once,
        // grisha is asked for a code, and vera for her cloud password.
        const QJsonObject withCode = testsupport::await(Api::login("grisha", "password1", "d9", "Windows"));
        QCOMPARE(withCode.value("needs_code").toBool(), true);
        const QJsonObject cloud = testsupport::await(Api::login("vera", "password1", "d9", "Windows"));
        QCOMPARE(cloud.value("needs_password").toBool(), true);
        // The ticket from the first step is all that ties the second step to vera: no login name
        // is passed again, and the reply still has to name u3.
        const QJsonObject finished =
            testsupport::await(Api::login2fa(cloud.value("ticket").toString(), "oblako123"));
        QCOMPARE(finished.value("user").toObject().value("id").toString(), QStringLiteral("u3"));
    }

    // Looks at how replies of odd shape become typed results. A route set for a method and path
    // that already has one replaces it, which lets the broadcast route be set twice in this test.
    void resultShapes() {
        auto server = signedInServer(QStringLiteral("u5"));
        // A fractional count is cut and not rounded: 3.7 must come back as 3.
        server->route("POST", "/admin/broadcast", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{{"sent", 3.7}});
        });
        // An object without its counter is read as a count of 0 and not as an error.
        server->route("POST", "/admin/users/{id}/logout", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{});
        });
        server->route("POST", "/chats/{id}/messages/{m}/react",
                      [](const TestServer::Request&, const QStringList&) {
                          return TestServer::Reply::json(QJsonObject{{"ok", true}});
                      });
        // A poll reply without a status has to read as "pending", so an incomplete answer is not
        // taken for a finished sign-in.
        server->route("GET", "/auth/qr/{token}", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{});
        });
        QCOMPARE(testsupport::await(Api::adminBroadcast("x", "all")), qint64(3));
        QCOMPARE(testsupport::await(Api::adminLogoutUser("u2")), qint64(0));
        // A reaction reply without its list is broken: read as "none" it would wipe the reactions shown.
        QVERIFY(failsWith<FormatError>(Api::react("c4", "m8", "👍")));
        QCOMPARE(testsupport::await(Api::qrPoll("t")).value("status").toString(), QStringLiteral("pending"));

        // A counter far beyond any real one still reads as a defined number.
        server->route("POST", "/admin/broadcast", [](const TestServer::Request&, const QStringList&) {
            // Casting 1e300 straight to qint64 would be undefined behaviour. The expected
            // 9'000'000'000'000'000 shows a cap applied first; it lies just under 2^53, so a
            // double holds it exactly.
            return TestServer::Reply::json(QJsonObject{{"sent", 1e300}});
        });
        QCOMPARE(testsupport::await(Api::adminBroadcast("x", "all")), qint64(9'000'000'000'000'000));
    }

    // A report that never arrived must not look sent.
    void reportRaisesItsFailure() {
        // The same call is made twice against two replies, first a 500 and then a success, so the
        // error is shown to come from the reply and not from the arguments.
        auto server = signedInServer();
        server->route("POST", "/report", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::error(500, QStringLiteral("Ошибка базы"));
        });
        const auto error = apiErrorOf(Api::report(QStringLiteral("c1"), "spam"));
        // Must precede the next line, which dereferences the result.
        QVERIFY(error);
        QCOMPARE(error->message, QStringLiteral("Ошибка базы"));
        server->route("POST", "/report", [](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(QJsonObject{{"ok", true}});
        });
        // Nothing is compared: it is enough that the call returns without raising.
        testsupport::await(Api::report(QStringLiteral("c1"), "spam"));
    }

    void inviteCodes_data() {
        // The rows mark out the accepted form: letters, digits, _ and - directly after /join/ or
        // /j/, with at least six characters, as "abcdef" passes and "abc12" does not. The code
        // ends at the first other character, such as the ? in the first row. "/joined/" gives
        // nothing because the slash must follow the word at once.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code"); // empty: none
        QTest::newRow("full address") << "https://chat.example.org/join/AbC_12-x?ref=1"
                                      << "AbC_12-x";
        QTest::newRow("short path") << "/j/abcdef"
                                    << "abcdef";
        QTest::newRow("bare join path") << "  /join/Zz9_-Zz9  "
                                        << "Zz9_-Zz9";
        QTest::newRow("too short") << "https://x.org/join/abc12"
                                   << "";
        QTest::newRow("first of two") << "/join/first1 and /join/second2"
                                      << "first1";
        QTest::newRow("no invite") << "https://x.org/joined/abcdefg"
                                   << "";
    }
    void inviteCodes() {
        QFETCH(QString, text);
        QFETCH(QString, code);
        // An absent code is turned into an empty string, so that it can be compared with the empty
        // column that stands for none.
        QCOMPARE(Api::inviteCodeOf(text).value_or(QString()), code);
    }

    void applicationChecks() {
        auto server = signedInServer();
        QVERIFY(testsupport::await(Api::ping()));
        // Neither reply counts as a live server. 204 is a success status and 301 a redirect, so
        // these two show that ping accepts neither any 2xx nor a forwarded address.
        for (int status : {204, 301}) {
            server->route("GET", "/", [status](const TestServer::Request&, const QStringList&) {
                TestServer::Reply reply = TestServer::Reply::empty(status);
                reply.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere")));
                return reply;
            });
            QVERIFY(!testsupport::await(Api::ping()));
        }
        // The ping carries no token although the client is signed in at this moment.
        QVERIFY(server->requests().last().headers.value("authorization").isEmpty());

        // The raising variant reads every 200 reply the same way.
        QList<QByteArray> readDifferently;
        // Serves one body to both variants of the update check and returns what the first one
        // read. Differences are collected and compared at the end, because QCOMPARE leaves its
        // function with a plain return and cannot be used in a lambda that returns a value.
        auto answer = [&server, &readDifferently](const QByteArray& body) {
            // The body is captured by value because the route stays on the server after this
            // lambda has returned.
            server->route("GET", "/app_version", [body](const TestServer::Request&, const QStringList&) {
                return TestServer::Reply::raw(200, body, "application/json");
            });
            const auto entry = testsupport::await(Api::checkUpdate());
            if (testsupport::await(Api::checkUpdateOrThrow()) != entry) readDifferently << body;
            return entry;
        };
        // Build 11 is no update and build 12 is one, so the border for "newer" lies between these
        // two.
        QVERIFY(!answer(json("{'windows':{'build':11,'url':'u'}}").toUtf8()));
        const auto newer = answer(json("{'windows':{'build':12,'url':'https://x.org/q.exe'}}").toUtf8());
        QVERIFY(newer);
        // The reply held just 'url'; the entry handed to the caller has it under 'url_direct', so
        // callers can rely on that one key.
        QCOMPARE(newer->value("url_direct").toString(), QStringLiteral("https://x.org/q.exe"));
        // A fractional build is still a number and still newer than 11, so it is not refused.
        QVERIFY(answer(json("{'windows':{'build':12.7}}").toUtf8()));
        // The opposite case to the one above: with 'url' null, the address already in 'url_direct'
        // must survive and not be overwritten.
        const auto withoutUrl =
            answer(json("{'windows':{'build':13,'url':null,'url_direct':'https://x.org/d'}}").toUtf8());
        QVERIFY(withoutUrl);
        QCOMPARE(withoutUrl->value("url_direct").toString(), QStringLiteral("https://x.org/d"));
        // Here and in the next two cases the reply is valid JSON of the wrong shape: a build given
        // as text, an array around the object, no build at all. Each must read as "no update" in
        // both variants, without raising.
        QVERIFY(!answer(json("{'windows':{'build':'12'}}").toUtf8()));
        QVERIFY(!answer(json("[{'windows':{'build':12}}]").toUtf8()));
        QVERIFY(!answer(json("{'windows':{}}").toUtf8()));
        // Comparing with an empty list instead of testing for emptiness makes a failure report
        // show that the lists differ, after all the bodies have been tried.
        QCOMPARE(readDifferently, QList<QByteArray>());
    }
};

QUORVANE_TEST(ApiEndpointsTest)
#include "api_endpoints_test.moc"
