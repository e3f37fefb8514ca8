/*
 * Checks that the record readers take a JSON value only when it has the type they want, and
 * otherwise give a default. Each table row holds a small JSON text with the results expected from
 * it; holding parses the text and the test slot runs the readers on the map. One odd value goes
 * through the text, flag, number and map readers together, while ids, pictures and names are read
 * from their fixed keys. Infinity and NaN are inserted into a map in code.
 */
#include "core/record_readers.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <limits>

namespace {

// The value of "v" in a one-key document; an absent key when the document has none.
QJsonObject holding(const char* json) {
    // Text that does not parse gives a null document and so an empty map, the same as "{}". A typo
    // in a row's JSON therefore shows up as an absent key, not as a parse error.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

// Qt Test runs a slot once for each row that the _data slot of the same name adds, so a new odd
// value needs only a new row.
class RecordReadersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every reader on one odd value: only its own type is read, anything else gives the default.
    void oddValues_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("textOrFallback");
        // Presence has its own column because text is "" both for a value that is no text and for
        // a text that is empty.
        QTest::addColumn<bool>("hasOptionalText");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<double>("number");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<int>("mapSize");

        // Values follow the order of the columns, and Qt Test asserts on their types, hence 0LL
        // for the qint64 column. The -1.0 is the default that oddValues hands to numberOr.
        QTest::newRow("absent") << "{}"
                                << ""
                                << "fallback" << false << false << -1.0 << 0LL << 0;
        QTest::newRow("null") << R"({"v":null})"
                              << ""
                              << "fallback" << false << false << -1.0 << 0LL << 0;
        // An empty text is still a text: the optional holds a value and textOr gives "" instead of
        // the fallback.
        QTest::newRow("empty text") << R"({"v":""})"
                                    << ""
                                    << "" << true << false << -1.0 << 0LL << 0;
        QTest::newRow("text") << R"({"v":"да"})"
                              << "да"
                              << "да" << true << false << -1.0 << 0LL << 0;
        QTest::newRow("text that looks true") << R"({"v":"true"})"
                                              << "true"
                                              << "true" << true << false << -1.0 << 0LL << 0;
        QTest::newRow("number") << R"({"v":42.9})"
                                << ""
                                << "fallback" << false << false << 42.9 << 42LL << 0;
        // Whole numbers are cut towards zero, so -2.9 gives -2, where rounding down would give -3.
        QTest::newRow("negative fraction") << R"({"v":-2.9})"
                                           << ""
                                           << "fallback" << false << false << -2.9 << -2LL << 0;
        // 1e300 does not fit a qint64, and converting such a double directly is undefined in C++.
        // The whole number stops at the limit, while numberOr still gives the full double.
        QTest::newRow("huge") << R"({"v":1e300})"
                              << ""
                              << "fallback" << false << false << 1e300 << records::kExactWholeLimit << 0;
        QTest::newRow("huge negative")
            << R"({"v":-1e300})"
            << ""
            << "fallback" << false << false << -1e300 << -records::kExactWholeLimit << 0;
        QTest::newRow("one is not true") << R"({"v":1})"
                                         << ""
                                         << "fallback" << false << false << 1.0 << 1LL << 0;
        QTest::newRow("true") << R"({"v":true})"
                              << ""
                              << "fallback" << false << true << -1.0 << 0LL << 0;
        QTest::newRow("false") << R"({"v":false})"
                               << ""
                               << "fallback" << false << false << -1.0 << 0LL << 0;
        QTest::newRow("list") << R"({"v":["a"]})"
                              << ""
                              << "fallback" << false << false << -1.0 << 0LL << 0;
        QTest::newRow("map") << R"({"v":{"a":1,"b":2}})"
                             << ""
                             << "fallback" << false << false << -1.0 << 0LL << 2;
    }
    void oddValues() {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QFETCH(QString, textOrFallback);
        QFETCH(bool, hasOptionalText);
        QFETCH(bool, flag);
        QFETCH(double, number);
        QFETCH(qint64, whole);
        QFETCH(int, mapSize);

        const QJsonObject map = holding(json.toUtf8().constData());
        const QJsonValue value = map.value(QLatin1StringView("v"));
        QCOMPARE(records::textOf(value), text);
        QCOMPARE(records::textOf(map, "v"), text);
        QCOMPARE(records::textOf(map, QLatin1StringView("v")), text);
        QCOMPARE(records::textOr(map, "v", QStringLiteral("fallback")), textOrFallback);
        QCOMPARE(records::optionalTextOf(map, "v").has_value(), hasOptionalText);
        // QCOMPARE leaves the function on a mismatch, so the optional is known to hold a value
        // when it is dereferenced here.
        if (hasOptionalText) QCOMPARE(*records::optionalTextOf(map, "v"), text);
        QCOMPARE(records::flagOf(value), flag);
        QCOMPARE(records::flagOf(map, "v"), flag);
        QCOMPARE(records::numberOr(map, "v", -1.0), number);
        QCOMPARE(records::wholeNumberOf(value), whole);
        QCOMPARE(records::mapOf(value).size(), mapSize);
    }

    // Ids, pictures and names are texts; a number or an empty text reads as none.
    void idsPicturesAndNames_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("name");

        QTest::newRow("all there")
            << R"({"id":"u1","avatar_url":"/m/a.jpg","display_name":"Аня","username":"anya"})"
            << "u1"
            << "/m/a.jpg"
            << "Аня";
        // The id 7 is not turned into "7", and an empty display_name gives way to the username.
        QTest::newRow("numeric id, empty picture and name")
            << R"({"id":7,"avatar_url":"","display_name":"","username":"bob"})"
            << ""
            << ""
            << "bob";
        // With 5 as display_name and null as username neither key holds a text, so the name is
        // "?".
        QTest::newRow("null picture, name of another type")
            << R"({"id":"u2","avatar_url":null,"display_name":5,"username":null})"
            << "u2"
            << ""
            << "?";
    }
    void idsPicturesAndNames() {
        QFETCH(QString, json);
        QFETCH(QString, id);
        QFETCH(QString, picture);
        QFETCH(QString, name);
        const QJsonObject map = holding(json.toUtf8().constData());
        QCOMPARE(records::idOf(map), id);
        // An empty picture column stands for no picture, so the optional must be unset and not
        // merely hold "".
        QCOMPARE(records::pictureOf(map).has_value(), !picture.isEmpty());
        QCOMPARE(records::pictureOf(map).value_or(QString()), picture);
        QCOMPARE(records::nameOf(map), name);
    }

    // Values JSON text cannot carry but a map built in code can.
    void nonFiniteNumbers() {
        QJsonObject map;
        map.insert(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
        map.insert(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());
        for (const char* key : {"inf", "nan"}) {
            QCOMPARE(records::numberOr(map, key, 3.0), 3.0);
            // Neither infinity nor NaN has a whole value, so both read as 0; infinity is not
            // brought down to the limit as 1e300 is.
            QCOMPARE(records::wholeNumberOf(map.value(QLatin1StringView(key))), 0LL);
        }
    }
};

QUORVANE_TEST(RecordReadersTest)
#include "record_readers_test.moc"
