/*
 * Drives a conversation controller against a test server and checks what its timers and its first
 * load do: polling, removal of expired messages, gift reveals and the choice of own messages. Each
 * test puts its data on the server before it starts the controller, because the first load is what
 * reads that data. Time is faked through a clock the test moves by hand, so waits of 25 or 60
 * seconds take none. AppState is shared by the whole process, so device settings changed by one
 * test are put back in cleanup.
 */
#include "core/app_state.h"
#include "engine_fixture.h"
#include "test_registry.h"

using namespace enginetest;

namespace {

// The payload is taken by value and completed here: its own flags, such as "anonymous", end up
// beside "gift" and "serial" under extra.gift. A "gift" or "serial" key passed in would be
// overwritten. The default sender is the other user, which makes the gift a received one.
QJsonObject giftRecord(const QString& id, qint64 secondsAgo, QJsonObject payload,
                       const QString& sender = "u2") {
    QJsonObject m = record(id, sender, "С праздником", QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
    m["kind"] = "gift";
    payload["gift"] = QJsonObject{{"title", "Роза"}, {"supply", 1000}};
    payload["serial"] = 5;
    m["extra"] = QJsonObject{{"gift", payload}};
    return m;
}

} // namespace

class ConversationTimersTest : public QObject {
    Q_OBJECT
    SignedInSession s;

private Q_SLOTS:
    void init() { s.begin(); }
    void cleanup() {
        // Without this the energy saving set by the poll test would carry over and stretch the
        // poll of the tests after it.
        AppState::instance().setDeviceSettings(AppState::DeviceSettings{{}, {}, false, {}});
        s.server.reset();
    }

    void pollWaitsWhileChannelIsUp() {
        QDateTime fake = QDateTime::currentDateTime();
        auto c = s.open(chatRef("c1"));
        // The controller reads the variable itself, so assigning to fake moves its time. The
        // variable is declared before the controller and therefore outlives it.
        c->setClock([&fake] { return fake; });
        const QDateTime start = fake;
        c->start();
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        auto loads = [&] { return s.requestCount("GET", "/chats/c1/messages"); };
        QCOMPARE(loads(), 1);
        // One tick of the poll, and the load it started (if any) answered.
        auto tick = [&] { return runOut(timerOf(*c, "poll")) && testsupport::networkQuiet(); };

        // The first load happened at start, so with the channel up a tick at 24 s is still too
        // early and one at 25 s loads again.
        fake = start.addSecs(24);
        QVERIFY(tick());
        QCOMPARE(loads(), 1);
        fake = start.addSecs(25);
        QVERIFY(tick());
        QCOMPARE(loads(), 2);

        // Energy saving stretches the quiet time to 60 s.
        AppState::instance().setDeviceSettings(AppState::DeviceSettings{{}, {}, true, {}});
        // Quiet time counts from the latest load, not from the start: that load came at start + 25
        // s, so the next is due at start + 85 s.
        const QDateTime second = fake;
        fake = second.addSecs(59);
        QVERIFY(tick());
        QCOMPARE(loads(), 2);
        fake = second.addSecs(60);
        QVERIFY(tick());
        QCOMPARE(loads(), 3);

        // With the channel down every tick reloads, even with the clock standing still.
        Realtime::instance().disconnect();
        QTRY_VERIFY(!Realtime::instance().connected());
        // A load set off by the disconnect itself must be answered before the baseline is read, or
        // it would be counted among the three ticks.
        QVERIFY(testsupport::networkQuiet());
        const int down = loads();
        for (int i = 0; i < 3; ++i)
            QVERIFY(tick());
        QCOMPARE(loads(), down + 3);
    }

    void expiredMessageLeavesWithoutServerCall() {
        QDateTime fake = QDateTime::currentDateTime();
        auto c = s.open(chatRef("c1"), quietPeriods());
        auto periods = quietPeriods();
        periods.tickMs = 1000; // the product's own tick
        c->setPeriods(periods);
        c->setClock([&fake] { return fake; });
        c->start();
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        QJsonObject expiring = record("exp1", "u2", "Сгорит", fake.addSecs(-5));
        expiring["expires_at"] = fake.addSecs(30).toUTC().toString(Qt::ISODateWithMs);
        QVERIFY(c->addFromMap(expiring));
        // The tick counter is static and keeps its value between controllers, so only its growth
        // means anything. One full tick has to pass with 30 s left to show that a tick alone does
        // not remove the message.
        const int tick = ConversationController::ttlTick();
        QTRY_VERIFY_WITH_TIMEOUT(ConversationController::ttlTick() > tick, 1500);
        QVERIFY(c->find("exp1"));
        // Drops the requests of the first load, so the zero below speaks of the removal only.
        s.server->clearRequests();
        // The message expires at 30 s, so 31 s is just past it. The wait of 1100 ms leaves room
        // for one tick of 1000 ms.
        fake = fake.addSecs(31);
        QTRY_VERIFY_WITH_TIMEOUT(!c->find("exp1"), 1100);
        QCOMPARE(s.server->requests().size(), 0);
    }

    void freshGiftsRevealedThreeAtATime() {
        QJsonArray& list = s.server->data().messages["c1"];
        // Ages fall from four days to 40 seconds. Four gifts are recent and received, one more
        // than a pass reveals; g_old is too old to reveal and g_mine is sent by the signed-in
        // user.
        list = QJsonArray{giftRecord("g_old", 4 * 86400, {}),
                          giftRecord("g1", 300, {{"from_quorvane", true}}),
                          giftRecord("g2", 200, {{"anonymous", true}}),
                          giftRecord("g3", 100, {}),
                          giftRecord("g4", 50, {}),
                          giftRecord("g_mine", 40, {}, "u1")};
        QStringList headings;
        QList<QJsonObject> cards;
        auto c = s.open(chatRef("c1"));
        // The callback finishes at once, as if the user had closed the card, so the next reveal is
        // not held up.
        c->setGiftReveal([&](QJsonObject gift, QString heading) -> QCoro::Task<> {
            headings << heading;
            cards << gift;
            co_return;
        });
        c->start();
        AppState& app = AppState::instance();
        // g4 is the last to be marked, so once its mark is there the others can be checked without
        // waiting.
        QTRY_VERIFY_WITH_TIMEOUT(app.isGiftRevealed("g4"), 5000);
        for (const char* id : {"g_old", "g1", "g2", "g3", "g4"})
            QVERIFY2(app.isGiftRevealed(id), id);
        QVERIFY(!app.isGiftRevealed("g_mine"));
        QCOMPARE(headings, (QStringList{"Подарок от Quorvane", "Анонимный подарок", "Вам подарок!"}));
        // The sender is left out of the card for the first two kinds of gift; only the ordinary
        // one carries "from".
        QVERIFY(!cards.at(0).contains("from"));
        QVERIFY(!cards.at(1).contains("from"));
        QCOMPARE(cards.at(2).value("from").toObject().value("display_name").toString(), QString("Борис"));
        // The card is flat: supply comes from the inner gift object, serial from the payload
        // around it.
        QCOMPARE(cards.at(2).value("supply").toInt(), 1000);
        QCOMPARE(cards.at(2).value("serial").toInt(), 5);
        // The pass ends with the last mark: the fourth fresh gift is marked without a reveal.
        testsupport::settle();
        QCOMPARE(headings.size(), 3);
    }

    void oldGiftMarkedSeenWithoutReveal() {
        s.server->data().messages["c1"] = QJsonArray{giftRecord("g_old", 4 * 86400, {})};
        int reveals = 0;
        auto c = s.open(chatRef("c1"));
        c->setGiftReveal([&](QJsonObject, QString) -> QCoro::Task<> {
            ++reveals;
            co_return;
        });
        c->start();
        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().isGiftRevealed("g_old"), 5000);
        // A fresh gift is revealed in the step that marks it: a reveal would have come with the mark.
        testsupport::settle();
        QCOMPARE(reveals, 0);
    }

    void supportBotCountsAsOwn() {
        // An operator sees the support side of the chat.
        s.server->data().users["u1"]["is_admin"] = true;
        auto c = s.open(chatRef("c6"));
        c->start();
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        QTRY_VERIFY(c->isSupport());
        QVERIFY(c->find("m10"));
        // The lookup is repeated on each try, and tested for null first, because the message list
        // can change while the event loop runs.
        QTRY_VERIFY(c->find("m10") && c->find("m10")->mine);
        QVERIFY(c->isMineId("u5"));
        // The same user id is not own in another chat, so the rule belongs to the support chat and
        // not to the account.
        QVERIFY(!s.open(chatRef("c1"))->isMineId("u5"));
    }
};

QUORVANE_TEST(ConversationTimersTest)
#include "timers_gifts_test.moc"
