// Numbers and moments as every screen writes them: grouped digits with a point and a true minus, never an
// exponent; the app's fixed date forms in local time.
#include "core/text_bounds.h"
#include "test_registry.h"
#include "ui/ui_text.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTest>
#include <limits>

// Qt Test runs a slot once for each row that its _data twin adds, and QFETCH reads the columns
// back by name, so a column and its QFETCH must agree in both name and type.
class NumberTextsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decimals_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        const QString minus(QChar(0x2212));
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("whole") << 1500.0 << "1 500";
        QTest::newRow("a share") << 0.5 << "0.5";
        QTest::newRow("grouped with a fraction") << 1234567.25 << "1 234 567.25";
        // Rounded, not cut: the seventh digit, 7, lifts 0.123456 to 0.123457. Trailing zeros are
        // dropped, as 0.5 above shows.
        QTest::newRow("six places at most") << 0.12345678 << "0.123457";
        QTest::newRow("negative") << -1500.5 << minus + "1 500.5";
        // Six places leave nothing of -1e-9, and the minus has to go with it: "0", not a zero with
        // a sign.
        QTest::newRow("too small to show") << -1e-9 << "0";
        QTest::newRow("a million, not 1e+06") << 1e6 << "1 000 000";
        // A double holds whole numbers exactly up to 2^53, about 9.007e15. 9e15 lies just below
        // that and is still written out; 1e16 lies past it and becomes a dash.
        QTest::newRow("at the exact bound") << 9e15 << "9 000 000 000 000 000";
        QTest::newRow("beyond the bound") << 1e16 << "—";
        QTest::newRow("1e300") << 1e300 << "—";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "—";
        QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << "—";
    }
    void decimals() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(decimalText(value), text);
    }

    // What the server sent: a number grouped, a text as it came but bounded, anything else nothing.
    void serverValues_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << QJsonValue(1234567) << "1 234 567";
        QTest::newRow("text") << QJsonValue("12 шт.") << "12 шт.";
        QTest::newRow("null") << QJsonValue() << "";
        QTest::newRow("flag") << QJsonValue(true) << "";
        // A list is not unwrapped, even when its single element is a number.
        QTest::newRow("list") << QJsonValue(QJsonArray{1}) << "";
    }
    void serverValues() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(serverValueText(value), text);
    }
    void serverTextIsBounded() {
        const QString huge(100'000, QChar(u'ж'));
        const QString shown = serverValueText(QJsonValue(huge));
        // The ellipsis counts towards the bound, so at most kName - 1 letters stand before it.
        QCOMPARE(shown.size(), textbounds::kName);
        QVERIFY(shown.endsWith(QChar(0x2026)));
    }

    void dates_data() {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("text");
        QTest::newRow("day") << int(DateForm::Day) << "05.01.2026";
        QTest::newRow("day and month") << int(DateForm::DayMonth) << "05.01";
        QTest::newRow("clock") << int(DateForm::Clock) << "09:05";
        QTest::newRow("day and clock") << int(DateForm::DayClock) << "05.01.2026 09:05";
    }
    void dates() {
        QFETCH(int, form);
        QFETCH(QString, text);
        // One-digit day, month, hour and minute show the padding zeros, and the 59 seconds show
        // that the clock is cut to 09:05, not rounded up to 09:06.
        const QDateTime local(QDate(2026, 1, 5), QTime(9, 5, 59));
        QCOMPARE(dateText(local, DateForm(form)), text);
        // A moment in another zone is shown as the same moment here.
        QCOMPARE(dateText(local.toUTC(), DateForm(form)), text);
    }
};

QUORVANE_TEST(NumberTextsTest)
#include "number_texts_test.moc"
