// The two legal documents keep the one plain-text form the legal page shows: the full title, the date
// line, numbered sections each with its text, dash items on lines of their own, one closing sentence.
#include "settings/legal_screen.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QTest>

// Works on the text alone and needs no window or app state, so there is no init. Changing a
// heading, the date line or the closing sentence of a document means changing the rows here as
// well.
class LegalScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void documentsKeepTheirForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QString>("closing");
        QTest::newRow("terms") << termsOfUseText() << "Условия использования Quorvane"
                               << QStringList{"1. Общие положения",
                                              "2. Учётная запись",
                                              "3. Правила поведения",
                                              "4. Контент пользователей",
                                              "5. Ограничение ответственности",
                                              "6. Изменение Условий",
                                              "7. Прекращение доступа"}
                               << "Используя Quorvane, вы подтверждаете, что ознакомились с настоящими "
                                  "Условиями и принимаете их.";
        QTest::newRow("policy") << privacyPolicyText() << "Политика конфиденциальности Quorvane"
                                << QStringList{"1. Какие данные мы собираем",
                                               "2. Как мы используем данные",
                                               "3. Передача данных третьим лицам",
                                               "4. Хранение и безопасность",
                                               "5. Ваши права",
                                               "6. Приватность и блокировки",
                                               "7. Дети",
                                               "8. Изменения политики"}
                                << "Используя Quorvane, вы соглашаетесь с настоящей Политикой "
                                   "конфиденциальности.";
    }
    void documentsKeepTheirForm() {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QStringList, headings);
        QFETCH(QString, closing);
        // Blank lines separate the parts, so the pieces are the title, the date line, one piece
        // per section and the closing sentence.
        const QStringList paragraphs = text.split("\n\n");
        QCOMPARE(paragraphs.first(), first);
        QCOMPARE(paragraphs.at(1), QStringLiteral("Дата вступления в силу: 2026 год."));
        QCOMPARE(paragraphs.last(), closing);
        // Leaves out the first two pieces and the last. The terms have 3 + 7 = 10 pieces, so
        // mid(2, 7) gives the seven sections.
        const QList<QString> sections = paragraphs.mid(2, paragraphs.size() - 3);
        // Must come before the loop, which uses the same index for both lists.
        QCOMPARE(sections.size(), headings.size());
        static const QRegularExpression numbered("^\\d+\\. ");
        for (qsizetype i = 0; i < sections.size(); ++i) {
            const QStringList lines = sections[i].split('\n');
            QCOMPARE(lines.first(), headings[i]);
            // A heading with no text below it is an error.
            QVERIFY2(lines.size() >= 2, qPrintable(headings[i]));
            for (const QString& line : lines.mid(1)) {
                // A numbered line inside a section would mean that a heading was joined to the
                // section before it by a single line break instead of a blank line. Blank lines
                // made of spaces are caught here too.
                QVERIFY2(!line.trimmed().isEmpty() && !numbered.match(line).hasMatch(), qPrintable(line));
                // A list item is a dash, a blank and its text.
                if (line.startsWith(QChar(0x2014)))
                    QVERIFY2(line.startsWith("— ") && line.size() > 2, qPrintable(line));
            }
        }
        // A third line break in a row would not split off a part of its own but leave the next one
        // starting with an empty line.
        QVERIFY(!text.contains("\n\n\n"));
        // No blanks or line breaks may stand before the title or after the closing sentence.
        QCOMPARE(text, text.trimmed());
    }
};

QUORVANE_TEST(LegalScreenTest)
#include "legal_screen_test.moc"
