/*
 * Checks the parts of the conversation model that need no server: reading records with wrong or
 * missing fields, merging a list answer, reading message times, comparing reactions, chat facts,
 * call state and the media helpers. Controllers are built straight from a JSON object and
 * questioned without being started. The time tests hold the quicker readers against
 * parseServerTime, which serves as the reference, and switch the process's local zone while they
 * run. The signed-in user is set once for the whole class.
 */
#include "conversation/conversation_controller.h"
#include "conversation/message.h"
#include "core/api.h"
#include "core/app_state.h"
#include "media/message_media.h"
#include "media/voice_hub.h"
#include "test_registry.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

// Runs the current test in another local zone (a TZ value) and restores the machine's own after.
class ZoneScope {
public:
    explicit ZoneScope(const QByteArray& zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps the zone it has already worked out, so it has to be told to read TZ
        // again after each change.
        tzset();
    }
    ~ZoneScope() {
        // qgetenv gives an empty array both for an unset and for an empty variable. m_had tells
        // them apart, so a TZ that was not set is removed and not left empty.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Both are filled in the initializer list, before the constructor body overwrites TZ.
    bool m_had;
    QByteArray m_old;
};

// Same instant and same local wall time, or both nothing.
void compareTimes(const std::optional<QDateTime>& fast, const std::optional<QDateTime>& reference,
                  const QString& text) {
    // A failure here returns from this helper only. The calling test is marked as failed but goes
    // on with its next line.
    QVERIFY2(fast.has_value() == reference.has_value(), qPrintable(text));
    if (!fast) return;
    QVERIFY2(fast->toMSecsSinceEpoch() == reference->toMSecsSinceEpoch(), qPrintable(text));
    const QString wall = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    QCOMPARE(fast->toString(wall), reference->toString(wall));
    QCOMPARE(fast->offsetFromUtc(), reference->offsetFromUtc());
}

// Summer time from 02:07 on the last Sunday of March to 03:11 on the last Sunday of October: changes
// that do not fall on a quarter hour.
const QByteArray kOddZone = "QRV-3QRS,M3.5.0/2:07,M10.5.0/3:11";

} // namespace

class ConversationModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once, before the first test function.
    void initTestCase() { AppState::instance().profileForTests().userId = QString("u1"); }

    void recordDefaults() {
        ConversationController c(QJsonObject{{"id", "c1"}});
        // One second of slack, since a record with no time of its own takes the current one.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // The text is a number, the reactions are a string and the extra is a number. Each wrong
        // type falls back to the field's default and the record is still accepted.
        const Message m = c.fromMap(QJsonObject{{"id", "x"}, {"text", 5}, {"reactions", "no"}, {"extra", 3}});
        QCOMPARE(m.kind, QString("text"));
        QCOMPARE(m.text, QString());
        QVERIFY(m.senderId.isEmpty());
        QVERIFY(!m.mine);
        QVERIFY(m.dt >= before);
        QCOMPARE(m.time, m.dt.toString("HH:mm"));
        QVERIFY(m.reactions.isEmpty());
        QVERIFY(!m.extra);
        QVERIFY(!m.gift());
        const Message sealed = c.fromMap(QJsonObject{{"id", "y"}, {"text", "x"}, {"enc", "{}"}});
        // Once enc is present the text sent beside it is ignored: "x" gives way to the placeholder
        // until decryption has run.
        QCOMPARE(sealed.text, kSealedPlaceholder);
        QVERIFY(sealed.decrypting);
        QVERIFY(!c.addFromMap(QJsonObject{{"text", "no id"}}));
        // A numeric id is refused just like a missing one and is not turned into the string "7".
        QVERIFY(!c.addFromMap(QJsonObject{{"id", 7}}));
        QVERIFY(Message::isTempId(Message::newTempId()));
        QVERIFY(Message::newTempId() != Message::newTempId());
    }

    // Each known key reads back as the map holds it, whatever its type; other keys stay reachable by name.
    void recordReadsEveryKeyAsSent() {
        const QJsonObject json{{"id", "m1"},
                               {"text", "привет"},
                               {"read", true},
                               {"pinned", "yes"},
                               {"reactions", QJsonArray{QJsonObject{{"emoji", "🔥"}}}},
                               {"extra", QJsonObject{{"a", 1}}},
                               {"effect", QJsonValue::Null},
                               {"sender_id", 12},
                               {"custom", "x"}};
        const MessageRecord r(json);
        // Covers the keys the map lacks as well. For those json.value gives Undefined, and the
        // record has to give the same.
        for (int k = 0; k < MessageRecord::KeyCount; ++k) {
            const auto key = MessageRecord::Key(k);
            QCOMPARE(r.value(key), json.value(MessageRecord::keyName(key)));
        }
        QVERIFY(r.flag(MessageRecord::Read));
        // Only a real boolean sets a flag, so the string "yes" reads as false.
        QVERIFY(!r.flag(MessageRecord::Pinned));
        // value() hands back the raw 12, while the typed accessor gives an empty string for
        // anything that is not text.
        QCOMPARE(r.senderId(), QString());
        QVERIFY(!r.effect());
        QCOMPARE(r.text(QLatin1StringView("custom")), QString("x"));
    }

    // A list answer keeps its readable records in order with their times; an answer of nothing
    // readable is not an empty list, so it removes nothing held.
    void answerReadBeforeMerge() {
        const QString at = "2026-01-02T10:00:00.000Z";
        const QJsonArray answer{QJsonObject{{"id", "a"}, {"created_at", at}}, 5, QJsonObject{{"id", ""}},
                                QJsonObject{{"text", "без id"}}, QJsonObject{{"id", "b"}}};
        const ReadAnswer read = readAnswer(answer);
        // listed counts every entry sent, readable or not. Of the five, the bare number, the empty
        // id and the missing id are dropped, which leaves a and b.
        QCOMPARE(read.listed, 5);
        QCOMPARE(int(read.records.size()), 2);
        QCOMPARE(read.records[0].record.id(), QString("a"));
        QCOMPARE(read.records[0].created->toMSecsSinceEpoch(), parseServerTime(at)->toMSecsSinceEpoch());
        QCOMPARE(read.records[1].record.id(), QString("b"));
        // The missing time stays empty here and is not filled in with the current one.
        QVERIFY(!read.records[1].created);

        ConversationController c(QJsonObject{{"id", "c1"}});
        QVERIFY(c.addFromMap(QJsonObject{{"id", "h1"}, {"created_at", at}}));
        // Two entries came and neither can be read, so h1 stays. The truly empty list in the
        // second merge means that the chat has no messages, and h1 goes.
        c.merge(QJsonArray{5, "x"}, false, c.heldIds());
        QCOMPARE(c.messages().size(), 1);
        c.merge(QJsonArray{}, false, c.heldIds());
        QVERIFY(c.messages().isEmpty());
    }

    void messageTimesMatchServerTime_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");
        const QList<QByteArray> zones{"UTC0", kOddZone, "Europe/Berlin", "Australia/Lord_Howe"};
        // Several of these sit on a zone change. kOddZone is UTC+3 in winter, so 02:07 on 31 March
        // is 23:07 UTC on the 30th, and 23:06:59.999Z is the last millisecond before it. Berlin
        // changes at 01:00Z that night, and Lord Howe moves by only half an hour, at 15:00Z on 6
        // April and 15:30Z on 5 October.
        const QStringList texts{
            "2024-03-30T23:06:59.999Z", "2024-03-30T23:07:00.000Z", "2024-03-31T00:59:59Z",
            "2024-03-31T01:00:00.000Z", "2024-10-26T23:10:00Z", "2024-04-06T15:00:00Z",
            "2024-10-05T15:30:00.001Z", "2024-07-01T12:00:00", "2024-07-01T12:00:00.250+05:45",
            "2024-07-01T12:00:00-14:00", "1969-12-31T23:59:59.999Z", "2024-02-29T08:00:00Z",
            // Shapes the quick reading leaves to the general one.
            " 2024-07-01T12:00:00Z", "2024-07-01T12:00:00.5Z", "2024-07-01T12:00:00.123456Z",
            "2024-07-01T12:00:00+0300", "2024-07-01T12:00:00+15:00", "2024-02-30T08:00:00Z",
            "2023-02-29T08:00:00Z", "2024-07-01T24:00:00Z", "2024-07-01 12:00:00", "2024-07-01", "", "вчера",
            "2024-07-01T12:00:00Zx"};
        // 4 zones by 25 texts make 100 rows, each named after its zone and text.
        for (const QByteArray& zone : zones) {
            for (const QString& text : texts)
                QTest::addRow("%s %s", zone.constData(), qPrintable(text)) << zone << text;
        }
    }

    void messageTimesMatchServerTime() {
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        // Must be in place before the first reading, since both sides of the comparison convert to
        // local time.
        const ZoneScope scope(zone);
        // A new MessageTimes starts with nothing from earlier readings. The batch test below
        // covers one that is used again and again.
        compareTimes(MessageTimes().read(text), parseServerTime(text), text);
        compareTimes(readMessageTime(text), parseServerTime(text), text);
    }

    // One batch reads a whole span across both zone changes, a minute apart, in and out of order.
    void messageTimesBatchAcrossZoneChanges() {
        const ZoneScope scope(kOddZone);
        // Shared by all the readings below, so anything it keeps from one text is put to the test
        // by the next.
        MessageTimes times;
        for (const QDateTime& from : {QDateTime(QDate(2024, 3, 30), QTime(22, 0), Qt::UTC),
                                      QDateTime(QDate(2024, 10, 26), QTime(22, 30), Qt::UTC)}) {
            // The jumps go back and forth over the change. From 22:00, minute 67 is 23:07 UTC,
            // when summer time starts, and minute 66 plus 59999 ms is the last millisecond before
            // it.
            for (int minute : {0, 90, 45, 66, 67, 68, 10, 119, 100, 37, 38, 120}) {
                for (int ms : {0, 59999}) {
                    const QString text = from.addSecs(minute * 60).addMSecs(ms).toString(Qt::ISODateWithMs);
                    compareTimes(times.read(text), parseServerTime(text), text);
                }
            }
            // Then three hours in order. From 22:30, minute 41 is 23:11 UTC, when summer time
            // ends. The local clock goes back from 03:11 to 02:11, so that hour of wall time
            // occurs twice.
            for (int minute = 0; minute < 180; ++minute) {
                const QString text = from.addSecs(minute * 60).toString(Qt::ISODate);
                compareTimes(times.read(text), parseServerTime(text), text);
            }
        }
    }

    void reactionsCompareInOrder() {
        const QJsonArray a{QJsonObject{{"emoji", "👍"}, {"count", 1}, {"mine", true}},
                           QJsonObject{{"emoji", "🔥"}, {"count", 2}, {"mine", false}}};
        const QJsonArray b{a.at(1), a.at(0)};
        QVERIFY(sameReactions(a, a));
        // The same two reactions in the other order count as a change.
        QVERIFY(!sameReactions(a, b));
        QVERIFY(!sameReactions(a, QJsonArray{a.at(0)}));
        // Entries that are not objects are dropped, so only one of the three is left.
        QCOMPARE(reactionsOf(QJsonArray{1, a.at(0), "x"}).size(), 1);
    }

    void chatFacts() {
        // With nothing but an id the chat is a direct one, the user is a member who may send, and
        // the title falls back to a general word.
        ConversationController plain(QJsonObject{{"id", "c1"}});
        QCOMPARE(plain.type(), QString("direct"));
        QVERIFY(plain.isMember());
        QVERIFY(plain.canSend());
        QCOMPARE(plain.title(), QString("Чат"));
        ConversationController readOnly(QJsonObject{{"id", "c1"}, {"can_send", false}});
        QVERIFY(readOnly.isMember());
        QVERIFY(!readOnly.canSend());
        // An explicit null peer_id marks the other person as deleted, which also rules out calls.
        ConversationController gone(
            QJsonObject{{"id", "c1"}, {"type", "direct"}, {"peer_id", QJsonValue::Null}});
        QVERIFY(gone.peerDeleted());
        QVERIFY(!gone.canCall());
        ConversationController callable(QJsonObject{{"id", "c1"}, {"peer_id", "u2"}, {"title", "Борис"}});
        QVERIFY(callable.canCall());
        QCOMPARE(callable.title(), QString("Борис"));
        ConversationController group(QJsonObject{{"id", "c3"}, {"type", "group"}, {"my_role", "admin"}});
        QVERIFY(group.canPin());
        // Without a role a group member may not pin.
        QVERIFY(!ConversationController(QJsonObject{{"id", "c3"}, {"type", "group"}}).canPin());
    }

    void busyCallStopsPlaybackOnce() {
        ConversationController c(QJsonObject{{"id", "c1"}, {"peer_id", "u2"}});
        CallPhase phase = CallPhase::outgoing;
        // The source reads phase by reference, so an assignment below is seen at the next
        // onCallState().
        c.setCallPhaseSource([&phase] { return phase; });
        // The hub is shared by the whole process, so the check is made against the count at this
        // point and not against zero.
        const int stops = RoundHub::instance().stopCount();
        c.onCallState();
        c.onCallState();
        QVERIFY(c.inCall());
        // onCallState() ran twice in the outgoing phase, yet playback stopped once: only the step
        // from idle to busy stops it.
        QCOMPARE(RoundHub::instance().stopCount(), stops + 1);
        phase = CallPhase::ended;
        c.onCallState();
        QVERIFY(!c.inCall());
    }

    void mediaHelpers() {
        const std::optional<media::Wave> wave = media::parseWave("wave:1500:0fv");
        QVERIFY(wave);
        QCOMPARE(wave->ms, 1500);
        // Each character is one bar on a scale from 0 to 31, divided by 31: 0 gives 0, f is 15 and
        // gives 15/31, v is 31 and gives 1.
        QCOMPARE(wave->bars, (QList<double>{0.0, 15.0 / 31.0, 1.0}));
        QVERIFY(!media::parseWave("wave:12"));
        QVERIFY(!media::parseWave("round:12:x"));
        // A duration that is not a number reads as 0 ms, whereas a missing part or another prefix
        // rejects the whole string.
        QCOMPARE(media::parseWave("wave:x:1")->ms, 0);
        const QList<double> bars = media::_fallbackBars("m1");
        QCOMPARE(bars.size(), 48);
        // The bars depend on the id alone, so a message looks the same each time it is drawn.
        QCOMPARE(bars, media::_fallbackBars("m1"));
        QVERIFY(std::all_of(bars.cbegin(), bars.cend(), [](double b) { return b >= 0.12 && b <= 1.0; }));
        // The day is written without a leading zero, while hours and minutes keep two digits.
        QCOMPARE(media::_capsuleDate(QDateTime(QDate(2031, 3, 5), QTime(9, 5))),
                 QString("5 марта 2031, 09:05"));
        QCOMPARE(media::fxOf("sakura")->label, QString("Сакура"));
        QVERIFY(media::fxOf("sakura")->premium);
        QVERIFY(!media::fxOf("nope"));
    }
};

QUORVANE_TEST(ConversationModelTest)
#include "model_test.moc"
