// The console's shared readers, texts and view choice.
#include "admin/admin_common.h"
#include "test_registry.h"
#include "ui/dialogs.h"
#include "ui/states.h"

#include <QScrollArea>

#include <QJsonArray>
#include <QTest>
#include <ctime>

namespace {

// Runs the test in a fixed zone and puts the previous one back.
struct ZoneGuard {
    // Members are initialised before the constructor body, so both hold the state from before the
    // zone is changed. The destructor also runs when a failed QCOMPARE returns early from a test,
    // so the zone does not leak into later tests.
    QByteArray previous = qgetenv("TZ");
    bool had = qEnvironmentVariableIsSet("TZ");
    explicit ZoneGuard(const char* zone) {
        qputenv("TZ", zone);
        // The C library keeps its own zone data, and tzset() makes it read TZ again; the
        // destructor needs the same call after restoring.
        tzset();
    }
    ~ZoneGuard() {
        // An unset TZ and an empty one mean different things, so a variable that was absent is
        // removed and not set to an empty text.
        if (had)
            qputenv("TZ", previous);
        else
            qunsetenv("TZ");
        tzset();
    }
};

} // namespace

// Most slots come in pairs: the _data slot fills a table, and the slot of the same name runs once
// for each row, reading its columns with QFETCH by name and type.
class AdminCommonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dateText_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        // The expected texts are in Moscow time, UTC+3, which the test sets: 06:07 read as UTC
        // becomes 09:07.
        QTest::newRow("no zone counts as UTC") << QJsonValue("2025-03-05T06:07:00") << "05.03.2025 09:07";
        QTest::newRow("zone letter") << QJsonValue("2025-03-05T06:07:00Z") << "05.03.2025 09:07";
        // 22:30 at +01:00 is 21:30 UTC and 00:30 in Moscow, so day, month and year all roll over.
        // Ignoring the offset would give 01:30.
        QTest::newRow("fraction and offset")
            << QJsonValue("2025-12-31T22:30:00.123+01:00") << "01.01.2026 00:30";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "";
        QTest::newRow("empty") << QJsonValue("") << "";
        QTest::newRow("unreadable") << QJsonValue("вчера") << "";
        // A JSON number is not taken as a time, just as unreadable text is not: both give an empty
        // text.
        QTest::newRow("a number") << QJsonValue(1741154820) << "";
    }
    void dateText() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        const ZoneGuard zone("Europe/Moscow");
        QCOMPARE(adminDate(value), expected);
    }

    void flagIsOnlyTheBooleanTrue_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("false") << QJsonValue(false) << false;
        // Neither the text "true" nor the number 1 is converted; a reader that used truthiness
        // would fail these rows.
        QTest::newRow("text true") << QJsonValue("true") << false;
        QTest::newRow("one") << QJsonValue(1) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void flagIsOnlyTheBooleanTrue() {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        QJsonObject map;
        // The undefined row leaves the key out altogether, so it tests a missing key and not a key
        // with an odd value.
        if (!value.isUndefined()) map.insert("is_admin", value);
        QCOMPARE(admin::flag(map, "is_admin"), expected);
    }

    void wholeNumbers_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("present");
        QTest::newRow("whole") << QJsonValue(42) << qint64(42) << true;
        // The fraction is cut, not rounded: 12.9 gives 12, where rounding would give 13.
        QTest::newRow("fraction cut") << QJsonValue(12.9) << qint64(12) << true;
        QTest::newRow("negative") << QJsonValue(-5) << qint64(-5) << true;
        // Numeric text does not count as a number. The 7 expected here and in the next row is the
        // fallback that the test passes to whole().
        QTest::newRow("text") << QJsonValue("42") << qint64(7) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << qint64(7) << false;
    }
    void wholeNumbers() {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        QFETCH(bool, present);
        QJsonObject map;
        if (!value.isUndefined()) map.insert("coins", value);
        QCOMPARE(admin::whole(map, "coins", 7), expected);
        // The same map goes through both readers: whole() hides a missing number behind its
        // fallback, while optionalWhole() must report that it is missing.
        QCOMPARE(admin::optionalWhole(map, "coins").has_value(), present);
    }

    void typedWholeNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("leading zero is decimal") << "010" << true << qint64(10);
        QTest::newRow("spaces trimmed") << "  365 " << true << qint64(365);
        QTest::newRow("minus") << "-50" << true << qint64(-50);
        QTest::newRow("plus") << "+7" << true << qint64(7);
        QTest::newRow("zero") << "0" << true << qint64(0);
        // The smallest value has no positive counterpart in 64 bits, so a parser that reads the
        // digits first and negates afterwards would overflow on it.
        QTest::newRow("smallest") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        // One more than the largest qint64, 9223372036854775807: it must be refused, not wrapped
        // or clamped.
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign alone") << "-" << false << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("fraction") << "1.5" << false << qint64(0);
        QTest::newRow("hex") << "0x10" << false << qint64(0);
        QTest::newRow("exponent") << "1e3" << false << qint64(0);
        QTest::newRow("blank around") << " 12 " << true << qint64(12);
        QTest::newRow("plus five") << "+5" << true << qint64(5);
        QTest::newRow("nineteen nines") << "9999999999999999999" << false << qint64(0);
        QTest::newRow("inner space") << "1 0" << false << qint64(0);
        // These are decimal digits to Unicode, and QChar::isDigit() accepts them, so a check built
        // on it would let this row through.
        QTest::newRow("other digits") << "١٢" << false << qint64(0);
    }
    void typedWholeNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, expected);
        const std::optional<qint64> read = admin::parseWhole(text);
        QCOMPARE(read.has_value(), ok);
        // The number is compared only for accepted rows; reading an empty optional would be
        // undefined, and the expected column means nothing when ok is false.
        if (ok) QCOMPARE(*read, expected);
    }

    // An empty id is left to the server; anything but Latin letters, digits and "_" is refused.
    void typedIds_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("refused");
        QTest::newRow("latin, digits, underscore") << "Halloween_Pumpkin_2025" << false;
        QTest::newRow("one letter") << "a" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("Cyrillic") << "тыква" << true;
        QTest::newRow("inner blank") << "bad id" << true;
        QTest::newRow("dash") << "cv-moon" << true;
        QTest::newRow("other digits") << "id١" << true;
        // In a regular expression, "$" also matches just before a final line break, so a pattern
        // closed that way would accept this id. The whole text has to match.
        QTest::newRow("a line break at the end") << "moon\n" << true;
    }
    void typedIds() {
        QFETCH(QString, id);
        QFETCH(bool, refused);
        const std::optional<QString> problem = admin::idProblem(id);
        QCOMPARE(problem.has_value(), refused);
        // One message serves all refused ids, whatever character was at fault.
        if (refused) QCOMPARE(*problem, QStringLiteral("ID — только латиница, цифры и _"));
    }

    void numberTexts_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        // JSON numbers are doubles here, so a whole value must be printed without a decimal part.
        QTest::newRow("whole double") << QJsonValue(12.0) << "12";
        QTest::newRow("fraction") << QJsonValue(2.5) << "2.5";
        QTest::newRow("negative whole") << QJsonValue(-3.0) << "-3";
        // QString::number() on a double defaults to six significant digits and would give
        // 1.23457e+09; the row demands all the digits.
        QTest::newRow("large") << QJsonValue(1234567890.0) << "1234567890";
        QTest::newRow("not a number") << QJsonValue("12") << "";
    }
    void numberTexts() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(admin::numberText(value), expected);
    }

    void viewChoice_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("expected");
        // Forms and views travel through the table as ints. A row reads form, loading, hasResult,
        // empty, error, expected view; the local named loading at the end of a row is a view, not
        // the flag.
        const int result = int(AdminForm::Result), flagForm = int(AdminForm::Flag),
                  search = int(AdminForm::Search);
        const int loading = int(AdminView::Loading), error = int(AdminView::Error),
                  empty = int(AdminView::Empty), content = int(AdminView::Content);
        // This form shows loading with the loading flag off: having neither a result nor an error
        // is enough.
        QTest::newRow("result: first load") << result << false << false << false << false << loading;
        QTest::newRow("result: first load failed") << result << false << false << false << true << error;
        QTest::newRow("result: failed refresh keeps content")
            << result << false << true << false << true << content;
        QTest::newRow("flag: loading") << flagForm << true << false << false << false << loading;
        // The opposite of the result form: with the same flags, the error replaces a list that was
        // already loaded.
        QTest::newRow("flag: failed refresh shows error")
            << flagForm << false << true << false << true << error;
        QTest::newRow("flag: empty list") << flagForm << false << true << true << false << empty;
        QTest::newRow("flag: list") << flagForm << false << true << false << false << content;
        QTest::newRow("search: first load") << search << true << false << false << false << loading;
        QTest::newRow("search: rows stay while searching")
            << search << true << true << false << false << content;
        // For a search, loading outranks an old error only while there are no rows. Once there are
        // rows, as in the next case, the error stays visible during the retry.
        QTest::newRow("search: retry after failed first load")
            << search << true << false << false << true << loading;
        QTest::newRow("search: retry over rows keeps the error")
            << search << true << true << false << true << error;
        QTest::newRow("search: no rows") << search << false << true << true << false << empty;
    }
    void viewChoice() {
        QFETCH(int, form);
        QFETCH(bool, loading);
        QFETCH(bool, hasResult);
        QFETCH(bool, empty);
        QFETCH(bool, error);
        QFETCH(int, expected);
        // Aggregate initialisation goes by member order, so reordering the bools in AdminTabState
        // would silently swap these flags.
        AdminTabState state{loading, hasResult, empty, std::nullopt};
        if (error) state.error = QStringLiteral("Нет соединения с сервером");
        QCOMPARE(int(adminViewOf(AdminForm(form), state)), expected);
    }

    // start() hands out a ticket and outdates the earlier one, so a late answer can be recognised
    // and dropped. cancelAll() outdates even the newest ticket without starting another load.
    void onlyTheLatestLoadApplies() {
        AdminLoads loads;
        const int first = loads.start();
        const int second = loads.start();
        QVERIFY(!loads.isLatest(first));
        QVERIFY(loads.isLatest(second));
        loads.cancelAll();
        QVERIFY(!loads.isLatest(second));
    }

    void sharedViewsCarryTheirTexts() {
        int retries = 0;
        // The view is held by unique_ptr, and the widgets found in it belong to it, so they are
        // not deleted separately. The callback refers to retries, which is declared first and
        // therefore outlives the view.
        std::unique_ptr<QScrollArea> error(adminErrorView("Недостаточно прав", [&retries] { retries++; }));
        auto* state = error->findChild<EmptyState*>();
        // QVERIFY leaves the test on failure, so the calls below do not run on a null pointer.
        QVERIFY(state);
        QCOMPARE(state->title(), QString("Не удалось загрузить"));
        QCOMPARE(state->subtitle(), QString("Недостаточно прав"));
        auto* retry = error->findChild<DialogAction*>("adminRetry");
        QVERIFY(retry);
        QCOMPARE(retry->label(), QString("Повторить"));
        // Triggering the button directly checks that the callback is wired through and runs
        // exactly once, with no window shown.
        retry->trigger();
        QCOMPARE(retries, 1);

        std::unique_ptr<QScrollArea> loading(adminLoadingView());
        auto* skeleton = loading->findChild<ListSkeleton*>();
        QVERIFY(skeleton);
        QCOMPARE(skeleton->rowCount(), 7);

        const AdminPill pill("Скрыт", QColor(0xFFF43F5E));
        QVERIFY(pill.sizeHint().width() > 16);
    }
};

QUORVANE_TEST(AdminCommonTest)

#include "admin_common_test.moc"
