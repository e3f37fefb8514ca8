// Reading gift records: rarity defaults, style keys, availability, the sale corner, worth, sender, date,
// and where a reply's balance may land.
#include "core/app_state.h"
#include "gifts/gift_record.h"
#include "gifts/gift_style.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <ctime>

namespace {

// Runs the test in a fixed zone and puts the previous one back.
struct ZoneGuard {
    // The members are initialised in this order before the constructor body runs, so both hold the
    // old TZ by the time qputenv() overwrites it.
    QByteArray previous = qgetenv("TZ");
    bool had = qEnvironmentVariableIsSet("TZ");
    explicit ZoneGuard(const char* zone) {
        qputenv("TZ", zone);
        // The C library keeps the zone it last parsed, so local time conversions may miss the new
        // TZ until tzset() reads it.
        tzset();
    }
    ~ZoneGuard() {
        // qgetenv() gives an empty array both for an unset TZ and for an empty one, hence the
        // separate flag: a variable that was absent has to be removed, since an empty TZ is a
        // setting of its own and not the system default.
        if (had)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        tzset();
    }
};

// Malformed JSON gives a null document and so an empty object: a typo in a row would behave like
// "{}" instead of failing here.
QJsonObject parsed(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// Passed to the corner functions in place of the wall clock, so the expected texts do not age.
// Late evening is deliberate for the date rows: three hours east it is already 01:30 on 11 March.
const QDateTime kNow(QDate(2026, 3, 10), QTime(22, 30), Qt::UTC);

// The base is in UTC, so the text ends in "Z" and means the same moment in whatever zone the test
// runs. Negative seconds give a moment already past.
QString isoAfter(qint64 secs) {
    return kNow.addSecs(secs).toString(Qt::ISODate);
}

} // namespace

class GiftRecordTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rarityDefaults_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QString>("style"); // anim/bg/fx
        QTest::newRow("absent") << "{}"
                                << "Обычный" << QRgb(0xFF64748B) << "float/glow/sparkles";
        QTest::newRow("rare") << R"({"rarity":"rare"})"
                              << "Редкий" << QRgb(0xFF3B82F6) << "float/gradient/sparkles";
        QTest::newRow("epic") << R"({"rarity":"epic"})"
                              << "Эпический" << QRgb(0xFFA855F7) << "swing/aurora/orbit";
        QTest::newRow("legendary") << R"({"rarity":"legendary"})"
                                   << "Легендарный" << QRgb(0xFFF5A60B) << "pulse/rays/stars";
        // Matching is case-sensitive: "Rare" is not "rare", so it falls back to the same label,
        // colour and style as a record with no rarity.
        QTest::newRow("unknown text") << R"({"rarity":"Rare"})"
                                      << "Обычный" << QRgb(0xFF64748B) << "float/glow/sparkles";
    }
    void rarityDefaults() {
        QFETCH(QString, json);
        QFETCH(QString, label);
        QFETCH(QRgb, colour);
        QFETCH(QString, style);
        const QString rarity = giftRarity(parsed(json.toUtf8()));
        QCOMPARE(rarityName(rarity), label);
        QCOMPARE(rarityColor(rarity).rgba(), colour);
        const GiftStyle s = giftDefaultStyle(rarity);
        QCOMPARE(s.anim + "/" + s.bg + "/" + s.fx, style);
    }

    // "auto" and "" leave the rarity look; "none" is a style of its own.
    void styleKeys_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("bg");
        QTest::newRow("auto") << R"({"bg":"auto"})" << false << "glow";
        QTest::newRow("empty") << R"({"bg":""})" << false << "glow";
        QTest::newRow("none") << R"({"bg":"none"})" << true << "none";
        // A value that is not a string counts as no style at all, the same as "auto".
        QTest::newRow("a number") << R"({"bg":3})" << false << "glow";
    }
    void styleKeys() {
        QFETCH(QString, json);
        QFETCH(bool, custom);
        QFETCH(QString, bg);
        const QJsonObject type = parsed(json.toUtf8());
        QCOMPARE(giftHasCustomStyle(type), custom);
        QCOMPARE(giftResolvedStyle(type).bg, bg);
        // No row sets fx, so it must stay at the default of a record without rarity even when bg
        // is custom: keys are resolved one by one, not as a whole style.
        QCOMPARE(giftResolvedStyle(type).fx, QStringLiteral("sparkles"));
    }

    // The tile's corner and whether it can be picked.
    void availability_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("soldOut");
        QTest::addColumn<QString>("corner"); // "-" for none
        QTest::newRow("none left of 100") << R"({"supply":100,"left":0})" << true << "нет";
        QTest::newRow("below zero") << R"({"supply":100,"left":-2})" << true << "нет";
        QTest::newRow("some left") << R"({"supply":100,"left":12})" << false << "осталось 12";
        QTest::newRow("left absent") << R"({"price":5})" << false << "-";
        // Only a numeric left counts. The text "0" neither sells the gift out nor puts anything in
        // the corner.
        QTest::newRow("left as text") << R"({"left":"0"})" << false << "-";
        // With no left to show, the corner falls to the sale's end, here half an hour ahead. This
        // row needs no fixed zone, because under a day the corner shows hours and not a date.
        QTest::newRow("unlimited, sale ends")
            << QString(R"({"sale_until":"%1"})").arg(isoAfter(1800)) << false << "ещё 1 ч";
    }
    void availability() {
        QFETCH(QString, json);
        QFETCH(bool, soldOut);
        QFETCH(QString, corner);
        const QJsonObject type = parsed(json.toUtf8());
        QCOMPARE(giftSoldOut(type), soldOut);
        QCOMPARE(giftTileCorner(type, kNow).value_or("-"), corner);
    }

    void saleCorner_data() {
        QTest::addColumn<QString>("until");
        QTest::addColumn<QString>("corner");
        // Hours are cut down but never below one: 1800 s is 0 whole hours and shows 1, while 86340
        // s in the next row is 23.98 hours and shows 23.
        QTest::newRow("30 min") << isoAfter(30 * 60) << "ещё 1 ч";
        QTest::newRow("23 h 59 min") << isoAfter(23 * 3600 + 59 * 60) << "ещё 23 ч";
        // 22:30 UTC on the 11th is already the 12th three hours east.
        QTest::newRow("exactly a day") << isoAfter(24 * 3600) << "до 12.03";
        // Thirty days on is 9 April 22:30 UTC, which is 01:30 on 10 April in the test's zone.
        QTest::newRow("a month on") << isoAfter(30 * 24 * 3600) << "до 10.04";
        QTest::newRow("passed") << isoAfter(-60) << "-";
        // The end itself is already outside the sale: a difference of zero seconds shows nothing,
        // just like a negative one.
        QTest::newRow("now") << isoAfter(0) << "-";
        QTest::newRow("unreadable") << "soon"
                                    << "-";
        QTest::newRow("absent") << ""
                                << "-";
    }
    void saleCorner() {
        QFETCH(QString, until);
        QFETCH(QString, corner);
        // POSIX zone strings count westward, so "XYZ-3" is three hours ahead of UTC, and with no
        // daylight saving rule it holds all year. It must be in place before giftSaleCorner()
        // turns the end into a local date.
        ZoneGuard zone("XYZ-3");
        QJsonObject type{{"price", 10}};
        // The "absent" row leaves the key out altogether, which is a different input from a key
        // holding an empty text.
        if (!until.isEmpty()) type["sale_until"] = until;
        QCOMPARE(giftSaleCorner(type, kNow).value_or("-"), corner);
    }

    void worth_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("worth");
        // The gift's own value wins over its type's price; the next row shows the price used when
        // there is no value.
        QTest::newRow("own value") << R"({"value":120,"gift":{"price":50}})" << qint64(120);
        QTest::newRow("type's price") << R"({"gift":{"price":50}})" << qint64(50);
        QTest::newRow("a real number is cut") << R"({"value":99.9})" << qint64(99);
        QTest::newRow("neither") << R"({"gift":{}})" << qint64(0);
        QTest::newRow("no type") << "{}" << qint64(0);
    }
    void worth() {
        QFETCH(QString, json);
        QFETCH(qint64, worth);
        QCOMPARE(giftWorth(parsed(json.toUtf8())), worth);
    }

    void senderLine_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("line");
        QTest::newRow("named") << R"({"from":{"display_name":"Борис"}})"
                               << "Борис";
        QTest::newRow("named, anonymous") << R"({"from":{"display_name":"Борис"},"anonymous":true})"
                                          << "Борис · анонимно";
        QTest::newRow("hidden sender") << R"({"anonymous":true})"
                                       << "Аноним";
        QTest::newRow("from the service") << R"({"anonymous":false})"
                                          << "Quorvane";
        // Only a JSON true makes a gift anonymous. The text "true" does not, so the line is the
        // same as for false.
        QTest::newRow("anonymous as text") << R"({"anonymous":"true"})"
                                           << "Quorvane";
        // A sender object without a name is still a sender, so it gives "?" and not the service's
        // name.
        QTest::newRow("nameless") << R"({"from":{}})"
                                  << "?";
    }
    void senderLine() {
        QFETCH(QString, json);
        QFETCH(QString, line);
        QCOMPARE(giftSenderLine(parsed(json.toUtf8())), line);
    }

    void date_data() {
        QTest::addColumn<QJsonValue>("at");
        QTest::addColumn<QString>("text");
        // 22:30 UTC on 31 January is 01:30 on 1 February in the test's zone, so both the day and
        // the month move on. Reading the text as local time would give 31.01.2026.
        QTest::newRow("no zone counts as UTC") << QJsonValue("2026-01-31T22:30:00") << "01.02.2026";
        QTest::newRow("with zone") << QJsonValue("2026-05-04T08:00:00Z") << "04.05.2026";
        QTest::newRow("unreadable") << QJsonValue("вчера") << "";
        QTest::newRow("absent") << QJsonValue() << "";
        QTest::newRow("a number") << QJsonValue(12) << "";
    }
    void date() {
        QFETCH(QJsonValue, at);
        QFETCH(QString, text);
        ZoneGuard zone("XYZ-3");
        QCOMPARE(giftDate(at), text);
    }

    // A reply's balance lands only for the account that asked, and only when the reply has one.
    void replyBalance_data() {
        QTest::addColumn<QString>("askedFor");
        QTest::addColumn<QJsonValue>("balance");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same account") << "u1" << QJsonValue(777) << true;
        QTest::newRow("another account") << "u2" << QJsonValue(777) << false;
        QTest::newRow("no one") << "" << QJsonValue(777) << false;
        QTest::newRow("no balance") << "u1" << QJsonValue() << false;
        QTest::newRow("balance as text") << "u1" << QJsonValue("777") << false;
    }
    void replyBalance() {
        QFETCH(QString, askedFor);
        QFETCH(QJsonValue, balance);
        QFETCH(bool, taken);
        auto server = testsupport::freshInstall();
        testsupport::signIn(QStringLiteral("alice"));
        const qint64 before = AppState::instance().coins();
        // If the starting balance were 777 already, the rows that expect no change could not tell
        // a taken balance from an ignored one.
        QVERIFY(before != 777);
        QJsonObject reply;
        // A default QJsonValue stands for "no balance" in the table, so the key is left out of the
        // reply and not sent as null.
        if (!balance.isUndefined() && !balance.isNull()) reply["balance"] = balance;
        giftTakeBalance(askedFor, reply);
        QCOMPARE(AppState::instance().coins(), taken ? 777 : before);
    }
};

QUORVANE_TEST(GiftRecordTest)
#include "gift_record_test.moc"
