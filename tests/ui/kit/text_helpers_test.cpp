/*
 * Runs tables of inputs and expected strings through the helpers that write Russian counts, names
 * in a case and last-seen lines, and through the one that builds media addresses. The moment taken
 * as "now" is passed in with each last-seen check, so the results do not depend on the day the
 * tests run. Two slots write state shared by the whole process, the TZ variable and the API base
 * address; a test that depends on either has to set it for itself.
 */
#include "core/api.h"
#include "test_registry.h"
#include "ui/media_url.h"
#include "ui/ui_text.h"

#include <QTest>
#include <ctime>

namespace {

// The result is in local time, so the same arguments mean another moment once TZ changes. Call it
// after the zone is set.
QDateTime at(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace

class TextHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plural_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        const QString one = "сообщение", few = "сообщения", many = "сообщений";
        // The loop variable is qint64 although the list holds ints: Qt Test checks the type of
        // streamed data against the column and stops on a mismatch. The last digit 1 picks the
        // first form, as in 21 and 1001, unless the number ends in 11.
        for (qint64 n : {1, 21, 101, 1001})
            QTest::addRow("%lld", n) << n << QString::number(n) + " " + one;
        // Last digits 2 to 4 take the second form, so 22 and 104 go with 2 and 4. The numbers
        // ending in 12 to 14 are in the next list.
        for (qint64 n : {2, 3, 4, 22, 104})
            QTest::addRow("%lld", n) << n << QString::number(n) + " " + few;
        // The last two digits are weighed before the last one: 11, 111 and 211 end in 1 and 112
        // ends in 2, yet they take the third form. Zero takes it too, and so does -1, which is not
        // treated like 1.
        for (qint64 n : {0, 5, 11, 12, 13, 14, 20, 25, 111, 112, 211, -1})
            QTest::addRow("%lld", n) << n << QString::number(n) + " " + many;
    }
    void plural() {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        // The slot has the same name as the helper and hides it inside the class; the leading ::
        // reaches the free function.
        QCOMPARE(::plural(count, "сообщение", "сообщения", "сообщений"), expected);
    }

    // "для …", "от …" and "Заблокировать …?" put the name in its case; what it cannot decline stays.
    void nameInCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("genitive");
        QTest::addColumn<QString>("accusative");
        QTest::newRow("consonant") << "Борис"
                                   << "Бориса"
                                   << "Бориса";
        // The last vowel drops out before the ending is added. The plain consonant rule would give
        // "Павела".
        QTest::newRow("fleeting vowel") << "Павел"
                                        << "Павла"
                                        << "Павла";
        QTest::newRow("-й") << "Андрей"
                            << "Андрея"
                            << "Андрея";
        QTest::newRow("-ий") << "Григорий"
                             << "Григория"
                             << "Григория";
        QTest::newRow("-ь") << "Игорь"
                            << "Игоря"
                            << "Игоря";
        // The ending alone does not decide here: "Игорь" and "Любовь" both end in -ь, but the
        // feminine name takes -и in the genitive and stays unchanged in the accusative.
        QTest::newRow("feminine -ь") << "Любовь"
                                     << "Любови"
                                     << "Любовь";
        QTest::newRow("-а") << "Вера"
                            << "Веры"
                            << "Веру";
        // Russian spelling does not allow ы after г or ш, so the genitive ends in -и where "Вера"
        // has -ы. The accusative is not affected.
        QTest::newRow("-а after г") << "Ольга"
                                    << "Ольги"
                                    << "Ольгу";
        QTest::newRow("-а after ш") << "Маша"
                                    << "Маши"
                                    << "Машу";
        // A man's name in -а declines like "Вера": the ending counts, not the gender.
        QTest::newRow("masculine -а") << "Никита"
                                      << "Никиты"
                                      << "Никиту";
        QTest::newRow("-ия") << "Мария"
                             << "Марии"
                             << "Марию";
        QTest::newRow("-ья") << "Илья"
                             << "Ильи"
                             << "Илью";
        QTest::newRow("indeclinable ending") << "Пьеро"
                                             << "Пьеро"
                                             << "Пьеро";
        // A name of two words comes back whole; the first word is not declined on its own, though
        // "Борис" alone would be.
        QTest::newRow("two words") << "Борис Петров"
                                   << "Борис Петров"
                                   << "Борис Петров";
        QTest::newRow("latin") << "Alice"
                               << "Alice"
                               << "Alice";
        // The same letters decline as "Борис" but not as "борис" or "БОРИС", so the case of the
        // letters is part of the test for a name.
        QTest::newRow("small letter") << "борис"
                                      << "борис"
                                      << "борис";
        QTest::newRow("upper case") << "БОРИС"
                                    << "БОРИС"
                                    << "БОРИС";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void nameInCase() {
        QFETCH(QString, name);
        QFETCH(QString, genitive);
        QFETCH(QString, accusative);
        QCOMPARE(::nameInCase(name, NameCase::Genitive), genitive);
        QCOMPARE(::nameInCase(name, NameCase::Accusative), accusative);
    }

    void lastSeen_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("expected");
        const QDateTime noon = at(2025, 3, 10, 12, 0);
        QTest::newRow("online wins over any time") << noon << at(2020, 1, 1, 1, 1) << true << "в сети";
        QTest::newRow("no time") << noon << QDateTime() << false << "был(а) недавно";
        QTest::newRow("seconds ago") << noon << noon.addSecs(-59) << false << "был(а) только что";
        // A time ahead of now gives a negative age. It reads as "just now" instead of as minus 60
        // minutes.
        QTest::newRow("in the future") << noon << noon.addSecs(3600) << false << "был(а) только что";
        // 59 * 60 + 59 is 3599 seconds; whole minutes are counted, so the last second before the
        // hour still gives 59.
        QTest::newRow("59 minutes") << noon << noon.addSecs(-(59 * 60 + 59)) << false
                                    << "был(а) 59 мин назад";
        QTest::newRow("60 minutes, today") << noon << noon.addSecs(-3600) << false << "был(а) в 11:00";
        // Two hours have passed, but midnight lies between them, and that makes it "yesterday"
        // with a clock time.
        QTest::newRow("yesterday evening")
            << at(2025, 3, 10, 0, 30) << at(2025, 3, 9, 22, 30) << false << "был(а) вчера в 22:30";
        // The age in minutes is looked at before the calendar day: one minute ago stays "1 мин
        // назад" although the date has changed.
        QTest::newRow("minutes before midnight")
            << at(2025, 3, 10, 0, 0) << at(2025, 3, 9, 23, 59) << false << "был(а) 1 мин назад";
        // From 3 January 09:05 to 5 January 08:00 is 46 hours 55 minutes. Dividing by 24 hours
        // would give one day and "yesterday"; the dates differ by two, so the date is written.
        QTest::newRow("two days later")
            << at(2025, 1, 5, 8, 0) << at(2025, 1, 3, 9, 5) << false << "был(а) 03.01 в 09:05";
        QTest::newRow("another year, no year shown")
            << at(2025, 1, 5, 8, 0) << at(2024, 12, 31, 7, 4) << false << "был(а) 31.12 в 07:04";
    }
    void lastSeen() {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, time);
        QFETCH(bool, online);
        QFETCH(QString, expected);
        // The table carries a missing time as an invalid QDateTime, while the helper takes an
        // empty optional.
        const std::optional<QDateTime> given = time.isValid() ? std::optional(time) : std::nullopt;
        QCOMPARE(lastSeenText(given, online, now), expected);
    }

    void lastSeenCountsCalendarDaysAcrossClockChanges() {
        // The night of a clock change is 23 hours long; the day before is still "yesterday".
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the TZ value just set; the moments below are built after it
        // for that reason.
        tzset();
        const QDateTime before = at(2025, 3, 29, 12, 0), after = at(2025, 3, 30, 12, 0);
        // Equal offsets mean the zone did not take effect, for instance where its data is not
        // installed. The check would then prove nothing, so it is skipped. With the change, noon
        // to noon is 23 hours, and dividing by 24 would give zero days.
        if (before.offsetFromUtc() == after.offsetFromUtc()) QSKIP("no clock change in this time zone");
        QCOMPARE(lastSeenText(before, false, after), QString("был(а) вчера в 12:00"));
    }

    void mediaAddresses_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("server path") << "http://127.0.0.1:9"
                                     << "/media/c.png"
                                     << "http://127.0.0.1:9/media/c.png";
        QTest::newRow("server path without its slash") << "http://127.0.0.1:9"
                                                       << "media/c.png"
                                                       << "http://127.0.0.1:9/media/c.png";
        // Base and path are joined with exactly one slash, whichever of the two brings it.
        QTest::newRow("base given with a slash") << "https://host.example/"
                                                 << "media/c.png"
                                                 << "https://host.example/media/c.png";
        // A path that is already a full address is returned unchanged and the base is ignored.
        QTest::newRow("full address") << "http://127.0.0.1:9"
                                      << "https://cdn.example/c.png"
                                      << "https://cdn.example/c.png";
    }
    void mediaAddresses() {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        // mediaUrl() receives just the path and takes the base from Api, so the base has to be set
        // first.
        Api::setBaseUrl(base);
        QCOMPARE(mediaUrl(path), expected);
    }
};

QUORVANE_TEST(TextHelpersTest)
#include "text_helpers_test.moc"
