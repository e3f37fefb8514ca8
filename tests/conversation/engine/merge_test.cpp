/*
 * Checks how a refresh merges the server's answer into messages a controller already holds. One
 * test body serves all the scenarios: it prepares the server, opens chat c1 and lets the first
 * load finish, then changes the server or the controller and refreshes. The scenario is consulted
 * both before the opening, for state the first load must see, and after it, for the change under
 * test. The last two scenarios delay the refresh so that a message can arrive or be resolved while
 * the answer is still on its way.
 */
#include "core/app_state.h"
#include "engine_fixture.h"
#include "routes.h"
#include "test_registry.h"
#include "ui/haptics.h"

using namespace enginetest;

namespace {

// Each value is one data row of merge(). A new one needs a row in merge_data and a case in the
// switch, plus a step before the opening if the first load must already see something.
enum class Case {
    OlderHeldKept,
    DeletedInsideWindow,
    EmptyAnswerKeepsProvisional,
    CapsuleOpens,
    CapsuleOpensWithEffect,
    SealedBecomesPlain,
    HiddenNeverReturns,
    PushedDuringHeldLoad,
    ResolvedDuringHeldLoad,
};

// Returns a reference into the server's own data, so edits made through it show up in later
// answers.
QJsonArray& serverMessages(TestServer& server) {
    return server.data().messages["c1"];
}

void changeServerMessage(TestServer& server, const QString& id,
                         const std::function<void(QJsonObject&)>& edit) {
    QJsonArray& list = serverMessages(server);
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject m = list.at(i).toObject();
        if (m.value("id").toString() != id) continue;
        edit(m);
        // at() gives a copy, so the edited object has to be written back or the change would be
        // lost. An id that matches nothing leaves the list as it was.
        list[i] = m;
    }
}

// Call this after the opening load has finished. The fault works once, so it would otherwise be
// spent on that load and the refresh would not be held.
void holdNextLoad(TestServer& server) {
    TestServer::Fault hold;
    hold.method = "GET";
    hold.path = QRegularExpression("^/chats/c1/messages$");
    hold.delayMs = 500;
    hold.times = 1;
    server.addFault(hold);
}

} // namespace

// Lets QTest carry Case as a data column. It must stand at global scope and come before the first
// use of the column.
Q_DECLARE_METATYPE(Case)

class ConversationMergeTest : public QObject {
    Q_OBJECT
    SignedInSession s;

private Q_SLOTS:
    void init() {
        s.begin();
        // Cleared before seeding so that the chat holds exactly ten messages, which the counts 9,
        // 11 and 410 below rely on.
        serverMessages(*s.server) = QJsonArray{};
        seed::messages(s.server->data(), "c1", 10, {"u2", "u1"});
    }
    void cleanup() { s.server.reset(); }

    void merge_data() {
        QTest::addColumn<Case>("scenario");
        QTest::newRow("older held messages stay") << Case::OlderHeldKept;
        QTest::newRow("deleted inside the window goes") << Case::DeletedInsideWindow;
        QTest::newRow("empty answer keeps provisional only") << Case::EmptyAnswerKeepsProvisional;
        QTest::newRow("opened capsule replaced in place") << Case::CapsuleOpens;
        QTest::newRow("opened capsule with effect") << Case::CapsuleOpensWithEffect;
        QTest::newRow("sealed to plain clears enc") << Case::SealedBecomesPlain;
        QTest::newRow("hidden message never returns") << Case::HiddenNeverReturns;
        QTest::newRow("pushed while the load is held survives") << Case::PushedDuringHeldLoad;
        QTest::newRow("resolved while the load is held survives") << Case::ResolvedDuringHeldLoad;
    }

    void merge() {
        QFETCH(Case, scenario);
        TestServer& server = *s.server;
        const QDateTime now = QDateTime::currentDateTimeUtc();

        if (scenario == Case::CapsuleOpens || scenario == Case::CapsuleOpensWithEffect) {
            QJsonObject capsule = seed::message(server.data(), "cap", "c1", "u2", "Откроешь через год", 30);
            capsule["sealed"] = true;
            capsule["open_at"] = now.addYears(1).toString(Qt::ISODateWithMs);
            if (scenario == Case::CapsuleOpensWithEffect) capsule["effect"] = "confetti";
            // Placed in the middle of the list, so that a capsule moved to the end on opening
            // would be noticed.
            serverMessages(server).insert(5, capsule);
        }
        if (scenario == Case::SealedBecomesPlain) {
            changeServerMessage(server, "c1_s3", [](QJsonObject& m) {
                m["text"] = "";
                m["enc"] = R"({"v":1,"sp":"x","c":"y","k":{}})";
            });
        }
        // Hidden before the controller opens, so both the first load and the refresh have to leave
        // it out.
        if (scenario == Case::HiddenNeverReturns) AppState::instance().hideMessage("c1_s2");

        auto c = s.open(chatRef("c1"));
        c->start();
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading(), 5000);
        const QStringList first = idsOf(*c);
        // Haptics is a shared instance. Resetting here leaves only what the refresh itself causes.
        Haptics::instance().resetCounts();

        switch (scenario) {
        case Case::OlderHeldKept: {
            // 400 newer messages push the held ten out of the server's window.
            for (int i = 0; i < 400; ++i)
                serverMessages(server).append(
                    seed::message(server.data(), QString("new%1").arg(i), "c1", "u2", "ещё", -i - 1));
            testsupport::await(c->refresh());
            // The answer holds the 400 new messages and none of the first ten. Those ten are older
            // than anything in it, so they count as out of reach and not as deleted: 10 + 400 =
            // 410.
            QCOMPARE(c->messages().size(), 410);
            QCOMPARE(idsOf(*c).mid(0, 10), first);
            QVERIFY(sortedByTime(*c));
            break;
        }
        case Case::DeletedInsideWindow: {
            // Index 5 is c1_s5, as the seeded ids count from 0. It has neighbours on both sides in
            // the answer, so its absence means it was deleted.
            serverMessages(server).removeAt(5);
            testsupport::await(c->refresh());
            QStringList expected = first;
            expected.removeAll("c1_s5");
            QCOMPARE(idsOf(*c), expected);
            break;
        }
        case Case::EmptyAnswerKeepsProvisional: {
            Message draft;
            draft.kind = "text";
            draft.text = "Ещё не ушло";
            const QString temp = c->addProvisional(draft);
            serverMessages(server) = QJsonArray{};
            testsupport::await(c->refresh());
            // The server has never known the provisional message, so its absence from an answer
            // says nothing about it. The ten loaded ones do go.
            QCOMPARE(idsOf(*c), QStringList{temp});
            break;
        }
        case Case::CapsuleOpens:
        case Case::CapsuleOpensWithEffect: {
            const qsizetype at = idsOf(*c).indexOf("cap");
            QVERIFY(at >= 0);
            QVERIFY(c->find("cap")->sealed);
            // Only open_at moves, to one second ago. The stored sealed flag stays true, so the
            // opened state below follows from the time.
            changeServerMessage(server, "cap", [&](QJsonObject& m) {
                m["open_at"] = now.addSecs(-1).toString(Qt::ISODateWithMs);
            });
            testsupport::await(c->refresh());
            QCOMPARE(idsOf(*c).indexOf("cap"), at);
            QVERIFY(!c->find("cap")->sealed);
            QVERIFY(c->appearIds().contains("cap"));
            // The refresh gives one medium haptic for a plain opening and none when the capsule
            // carries an effect.
            QCOMPARE(Haptics::instance().count(Haptics::Kind::Medium),
                     scenario == Case::CapsuleOpens ? 1 : 0);
            break;
        }
        case Case::SealedBecomesPlain: {
            QVERIFY(c->find("c1_s3")->enc.has_value());
            changeServerMessage(server, "c1_s3", [](QJsonObject& m) {
                m.remove("enc");
                m["text"] = "Теперь открыто";
                m["edited"] = true;
            });
            testsupport::await(c->refresh());
            const Message* m = c->find("c1_s3");
            // The old enc must not outlive the merge, or the message would still count as sealed
            // beside its new plain text.
            QVERIFY(!m->enc);
            QCOMPARE(m->text, QString("Теперь открыто"));
            QVERIFY(m->edited);
            break;
        }
        case Case::HiddenNeverReturns: {
            QVERIFY(!first.contains("c1_s2"));
            testsupport::await(c->refresh());
            QVERIFY(!c->find("c1_s2"));
            // Ten seeded less the hidden one.
            QCOMPARE(c->messages().size(), 9);
            break;
        }
        case Case::PushedDuringHeldLoad: {
            holdNextLoad(server);
            auto load = c->refresh();
            // Request 1 was the opening load and request 2 is this refresh, so the held answer is
            // now pending.
            QTRY_COMPARE(s.requestCount("GET", "/chats/c1/messages"), 2);
            routes::postMessage(server, "c1", "u2", QJsonObject{{"text", "Пока ты грузил"}});
            const QString pushed = serverMessages(server).last().toObject().value("id").toString();
            QTRY_VERIFY(c->find(pushed));
            testsupport::await(std::move(load));
            QVERIFY(c->find(pushed));
            // Ten seeded plus the pushed one. A higher count would mean the push and the answer
            // had each added it.
            QCOMPARE(c->messages().size(), 11);
            break;
        }
        case Case::ResolvedDuringHeldLoad: {
            Message draft;
            draft.kind = "text";
            draft.text = "Отправляю";
            const QString temp = c->addProvisional(draft);
            holdNextLoad(server);
            auto load = c->refresh();
            QTRY_COMPARE(s.requestCount("GET", "/chats/c1/messages"), 2);
            // The temporary message is replaced while the answer is pending. sent1 was never put
            // on the server, so that answer cannot contain it, and the merge must not take it for
            // a deleted message.
            c->resolveTemp(temp, record("sent1", "u1", "Отправляю"));
            testsupport::await(std::move(load));
            QVERIFY(c->find("sent1"));
            QVERIFY(!c->find(temp));
            break;
        }
        }
    }
};

QUORVANE_TEST(ConversationMergeTest)
#include "merge_test.moc"
