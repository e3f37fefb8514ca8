/*
 * Opens chats through ConversationController against a test server and checks what the first load
 * leaves behind: messages shown, read marks sent, signals raised and records cached. A test shapes
 * the server's data or adds a fault, opens a controller, calls start() and then waits for loading
 * to end or for a request to be counted. Results are read from the controller, from the server's
 * request counts and from Cache::loadMessages. Checks that nothing was sent, cached or raised wait
 * for the network to go quiet first, since an early look would pass too soon.
 */
#include "core/api.h"
#include "core/cache.h"
#include "engine_fixture.h"
#include "test_registry.h"

using namespace enginetest;

class ConversationLoadTest : public QObject {
    Q_OBJECT
    SignedInSession s;

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test function and each data row, so a fault added
    // for one row goes away with its server.
    void init() { s.begin(); }
    void cleanup() { s.server.reset(); }

    void holdsLatestWindowMarksReadOnceAndCaches() {
        // The chat is emptied first so that the seeded ids are all it holds and the positions
        // compared below are exact.
        s.server->data().messages["c1"] = QJsonArray{};
        const QStringList ids = seed::messages(s.server->data(), "c1", 450, {"u2", "u1"});
        auto c = s.open(chatRef("c1"));
        QSignalSpy scrolls(c.get(), &ConversationController::scrollToEndRequested);
        c->start();
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);

        // The load keeps the newest 400 of 450, so the 50 oldest fall away and ids 50 to 449
        // remain.
        QCOMPARE(c->messages().size(), 400);
        QCOMPARE(idsOf(*c), ids.mid(50));
        QVERIFY(sortedByTime(*c));
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls.first().first().toBool(), true);
        // Polled, because the read mark may reach the server after loading has ended.
        QTRY_COMPARE(s.requestCount("POST", "/chats/c1/read"), 1);

        const std::optional<QJsonArray> cached = testsupport::await(Cache::loadMessages("c1"));
        QVERIFY(cached);
        // The cache holds less than the screen: the newest 100 of 450, which are ids 350 to 449.
        QCOMPARE(cached->size(), 100);
        QCOMPARE(cached->first().toObject().value("id").toString(), ids.at(350));
        QCOMPARE(cached->last().toObject().value("id").toString(), ids.at(449));

        // Offline with nothing held: the cached 100 show.
        c.reset();
        // With the server gone the next controller can only fill itself from the cache.
        s.server.reset();
        auto offline = s.open(chatRef("c1"));
        offline->start();
        QTRY_VERIFY_WITH_TIMEOUT(!offline->loading(), 5000);
        QCOMPARE(idsOf(*offline), ids.mid(350));
    }

    void nonMemberSendsNoReadMarkAndCachesNothing() {
        auto c = s.open(QJsonObject{{"id", "c7"}, {"type", "group"}, {"is_member", false}});
        c->start();
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        QTRY_COMPARE(s.requestCount("GET", "/chats/c7"), 1);
        // There were messages to cache, so the missing cache entry below comes from the membership
        // and not from an empty chat.
        QVERIFY(!c->messages().isEmpty());
        QVERIFY(testsupport::networkQuiet()); // a read mark goes out with the start
        QCOMPARE(s.requestCount("POST", "/chats/c7/read"), 0);
        QVERIFY(!testsupport::await(Cache::loadMessages("c7")));
    }

    void refusedChatAsksToClose_data() {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        // An empty toast marks the row where the chat must stay open. The 404 row needs no fault,
        // because the server itself refuses the id c404.
        QTest::newRow("404") << "c404" << 404 << "Чат не найден";
        QTest::newRow("403") << "c1" << 403 << "Нет доступа";
        QTest::newRow("500 keeps the screen") << "c1" << 500 << "";
    }
    void refusedChatAsksToClose() {
        QFETCH(QString, chatId);
        QFETCH(int, status);
        QFETCH(QString, toast);
        if (status != 404) {
            TestServer::Fault fault;
            fault.method = "GET";
            // Anchored at both ends so that the fault hits the chat request and leaves
            // /chats/c1/messages alone.
            fault.path = QRegularExpression("^/chats/c1$");
            fault.status = status;
            fault.body =
                QJsonDocument(QJsonObject{{"detail", status == 403 ? "Нет доступа" : "Сбой"}}).toJson();
            s.server->addFault(fault);
        }
        auto c = s.open(chatRef(chatId));
        QSignalSpy toasts(c.get(), &ConversationController::toastRequested);
        QSignalSpy closes(c.get(), &ConversationController::closeRequested);
        c->start();
        QTRY_COMPARE(s.requestCount("GET", "/chats/" + chatId), 1);
        if (toast.isEmpty()) {
            QVERIFY(testsupport::networkQuiet()); // the refusal has been read
            QCOMPARE(closes.size(), 0);
            QCOMPARE(toasts.size(), 0);
            return;
        }
        QTRY_COMPARE(closes.size(), 1);
        // Not polled: the toast must already have been raised by the time the close request is
        // seen.
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toString(), toast);
        QCOMPARE(toasts.first().at(1).toBool(), true);
    }

    void accountSwitchDuringHeldLoadCachesNothing() {
        TestServer::Fault hold;
        hold.method = "GET";
        hold.path = QRegularExpression("^/chats/c1/messages$");
        hold.delayMs = 700;
        // Only the first message request is held, so later ones are answered without the delay.
        hold.times = 1;
        s.server->addFault(hold);
        auto c = s.open(chatRef("c1"));
        c->start();
        // The switch must fall between the request and its answer. A count of 1 shows that the
        // server has the request, and the 700 ms delay leaves time to sign in.
        QTRY_COMPARE(s.requestCount("GET", "/chats/c1/messages"), 1);
        testsupport::signIn("bob");
        QCOMPARE(Cache::accountKey(), QString("u2"));
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        // The cache write is decided before the load ends; what the load went on to ask has its answer.
        QVERIFY(testsupport::networkQuiet());

        QVERIFY(!testsupport::await(Cache::loadMessages("c1")));
        // Looks under the first account's key as well, since a late write could land under either
        // one. The key then goes back to u2 to match the account signed in.
        Cache::setAccountKey("u1");
        QVERIFY(!testsupport::await(Cache::loadMessages("c1")));
        Cache::setAccountKey("u2");
    }

    // A message list none of whose records reads fails the load: the cached messages show and stay cached.
    void unreadableMessagesKeepWhatIsCached_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("texts") << QByteArray(R"(["привет","пока"])");
        // An id that is a number and a record with no id both count as unreadable.
        QTest::newRow("ids of other types") << QByteArray(R"([{"id":7,"text":"a"},{"text":"b"}])");
        QTest::newRow("null") << QByteArray("null");
    }
    void unreadableMessagesKeepWhatIsCached() {
        QFETCH(QByteArray, body);
        auto first = s.open(chatRef("c1"));
        first->start();
        QTRY_VERIFY_WITH_TIMEOUT(!first->loading(), 5000);
        std::optional<QJsonArray> cached;
        // Each retry reads the cache again, so this also waits for a write that finishes after
        // loading has ended.
        QTRY_VERIFY((cached = testsupport::await(Cache::loadMessages("c1"))) && !cached->isEmpty());
        first.reset();

        TestServer::Fault odd;
        odd.method = "GET";
        odd.path = QRegularExpression("^/chats/c1/messages$");
        // The status is a success, so it is the body alone that makes the load fail.
        odd.status = 200;
        odd.body = body;
        s.server->addFault(odd);
        auto c = s.open(chatRef("c1"));
        c->start();
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        QStringList cachedIds;
        for (const QJsonValue& m : *cached)
            cachedIds << m.toObject().value("id").toString();
        QCOMPARE(idsOf(*c), cachedIds);
        QVERIFY(testsupport::networkQuiet()); // a cache write is made before the load ends
        const std::optional<QJsonArray> after = testsupport::await(Cache::loadMessages("c1"));
        QVERIFY(after);
        // Compares whole records, so a rewrite that kept the ids but changed a field would be
        // caught.
        QCOMPARE(*after, *cached);
    }

    void presenceAndPeerFactsFollowTheServer() {
        auto c = s.open(chatRef("c5"));
        c->start();
        // Waits for the commands and not for loading to end. The checks below do not wait, so
        // those facts must be in place once the commands are.
        QTRY_VERIFY_WITH_TIMEOUT(!c->botCommands().isEmpty(), 5000);
        QCOMPARE(c->botCommands().first().toObject().value("command").toString(), QString("weather"));
        QVERIFY(c->isBot());
        QVERIFY(!c->canCall());
        QCOMPARE(c->title(), QString("Погодный бот"));
    }
};

QUORVANE_TEST(ConversationLoadTest)
#include "load_test.moc"
