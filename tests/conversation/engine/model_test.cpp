#include "conversation/conversation_controller.h"
#include "conversation/message.h"
#include "core/app_state.h"
#include "media/message_media.h"
#include "media/voice_hub.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

class ConversationModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppStateTestAccess::userId(AppState::instance()) = QString("u1"); }

    void recordDefaults() {
        ConversationController c(QJsonObject{{"id", "c1"}});
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const Message m =
            c._fromMap(QJsonObject{{"id", "x"}, {"text", 5}, {"reactions", "no"}, {"extra", 3}});
        QCOMPARE(m.kind, QString("text"));
        QCOMPARE(m.text, QString());
        QVERIFY(m.senderId.isEmpty());
        QVERIFY(!m.mine);
        QVERIFY(m.dt >= before);
        QCOMPARE(m.time, m.dt.toString("HH:mm"));
        QVERIFY(m.reactions.isEmpty());
        QVERIFY(!m.extra);
        QVERIFY(!m.gift());
        const Message sealed = c._fromMap(QJsonObject{{"id", "y"}, {"text", "x"}, {"enc", "{}"}});
        QCOMPARE(sealed.text, kSealedPlaceholder);
        QVERIFY(sealed.decrypting);
        QVERIFY(!c._addFromMap(QJsonObject{{"text", "no id"}}));
        QVERIFY(!c._addFromMap(QJsonObject{{"id", 7}}));
        QVERIFY(Message::isTempId(Message::newTempId()));
        QVERIFY(Message::newTempId() != Message::newTempId());
    }

    void reactionsCompareInOrder() {
        const QJsonArray a{QJsonObject{{"emoji", "👍"}, {"count", 1}, {"mine", true}},
                           QJsonObject{{"emoji", "🔥"}, {"count", 2}, {"mine", false}}};
        const QJsonArray b{a.at(1), a.at(0)};
        QVERIFY(sameReactions(a, a));
        QVERIFY(!sameReactions(a, b));
        QVERIFY(!sameReactions(a, QJsonArray{a.at(0)}));
        QCOMPARE(reactionsOf(QJsonArray{1, a.at(0), "x"}).size(), 1);
    }

    void chatFacts() {
        ConversationController plain(QJsonObject{{"id", "c1"}});
        QCOMPARE(plain._type(), QString("direct"));
        QVERIFY(plain._isMember());
        QVERIFY(plain._canSend());
        QCOMPARE(plain._title(), QString("Чат"));
        ConversationController readOnly(QJsonObject{{"id", "c1"}, {"can_send", false}});
        QVERIFY(readOnly._isMember());
        QVERIFY(!readOnly._canSend());
        ConversationController gone(
            QJsonObject{{"id", "c1"}, {"type", "direct"}, {"peer_id", QJsonValue::Null}});
        QVERIFY(gone._peerDeleted());
        QVERIFY(!gone._canCall());
        ConversationController callable(QJsonObject{{"id", "c1"}, {"peer_id", "u2"}, {"title", "Борис"}});
        QVERIFY(callable._canCall());
        QCOMPARE(callable._title(), QString("Борис"));
        ConversationController group(QJsonObject{{"id", "c3"}, {"type", "group"}, {"my_role", "admin"}});
        QVERIFY(group._canPin());
        QVERIFY(!ConversationController(QJsonObject{{"id", "c3"}, {"type", "group"}})._canPin());
    }

    void busyCallStopsPlaybackOnce() {
        ConversationController c(QJsonObject{{"id", "c1"}, {"peer_id", "u2"}});
        CallPhase phase = CallPhase::outgoing;
        c.setCallPhaseSource([&phase] { return phase; });
        const int stops = RoundHub::instance().stopCount();
        c._onCallState();
        c._onCallState();
        QVERIFY(c.inCall());
        QCOMPARE(RoundHub::instance().stopCount(), stops + 1);
        phase = CallPhase::ended;
        c._onCallState();
        QVERIFY(!c.inCall());
    }

    void mediaHelpers() {
        const std::optional<media::Wave> wave = media::parseWave("wave:1500:0fv");
        QVERIFY(wave);
        QCOMPARE(wave->ms, 1500);
        QCOMPARE(wave->bars, (QList<double>{0.0, 15.0 / 31.0, 1.0}));
        QVERIFY(!media::parseWave("wave:12"));
        QVERIFY(!media::parseWave("round:12:x"));
        QCOMPARE(media::parseWave("wave:x:1")->ms, 0);
        const QList<double> bars = media::_fallbackBars("m1");
        QCOMPARE(bars.size(), 48);
        QCOMPARE(bars, media::_fallbackBars("m1"));
        QVERIFY(std::all_of(bars.cbegin(), bars.cend(), [](double b) { return b >= 0.12 && b <= 1.0; }));
        QCOMPARE(media::_capsuleDate(QDateTime(QDate(2031, 3, 5), QTime(9, 5))),
                 QString("5 марта 2031, 09:05"));
        QCOMPARE(media::fxOf("sakura")->label, QString("Сакура"));
        QVERIFY(media::fxOf("sakura")->premium);
        QVERIFY(!media::fxOf("nope"));
    }
};

QUORVANE_TEST(ConversationModelTest)
#include "model_test.moc"
