// Lines found word by word break where a layout of the whole text breaks, and titles cut with an
// ellipsis keep what fits.
#include "test_registry.h"
#include "text_makers.h"
#include "ui/emoji_slots.h"
#include "ui/text_lines.h"
#include "ui/ui_common.h"
#include "ui_fixtures.h"

#include <QFontMetricsF>
#include <QTest>
#include <QTextLayout>

using hostile::repeated;

namespace {

// Long enough that even a plain run of this many letters wraps many times at both widths used
// below.
constexpr qsizetype kLong = 3000;

// The measure for the tests here: lays out the whole text with QTextLayout and returns the
// position where each line starts. Positions are logical ones in the string, so they compare
// directly for right-to-left text as well.
QList<int> layoutStarts(const QString& text, const QFont& font,
                        const QList<QTextLayout::FormatRange>& formats, double width) {
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    QTextOption option;
    // Breaks between words where it can and splits a word just when that word does not fit on a
    // line by itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<int> starts;
    layout.beginLayout();
    // createLine() returns an invalid line once the text is used up. The width must be set on each
    // line before the next is created, because it decides where the next one starts.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

} // namespace

class TextLinesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshAppState(false); }

    void breaksWhereALayoutBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        const QString separator(QChar::LineSeparator);
        // One wide and one narrow column, so that the same text has to break in different places.
        for (const double width : {392.0, 97.0}) {
            const QByteArray at = " at " + QByteArray::number(width);
            // The return type is spelled out because a lambda would otherwise return QTestData by
            // value, and it cannot be copied. The width in the name keeps the rows apart, as in
            // "words at 392" and "words at 97".
            const auto row = [&at](const char* name) -> QTestData& {
                return QTest::newRow(QByteArray(QByteArray(name) + at).constData());
            };
            row("words") << repeated(QStringLiteral("слово "), kLong) << width;
            row("sentences of several lengths")
                << repeated(QStringLiteral("Привет, как дела? Увидимся завтра у метро, в семь. "), kLong)
                << width;
            // There is no word boundary anywhere, so each break falls inside the word.
            row("one long word") << QString(kLong, QChar(u'ж')) << width;
            row("a long word after words")
                << QStringLiteral("два слова ") + QString(kLong, QChar(u'w')) + QStringLiteral(" конец")
                << width;
            // A letter and the marks on it form one unit; a break between them would shift the
            // starts away from those of the layout.
            row("combining marks") << repeated(QStringLiteral("и\u0306a\u0301\u0308\u0323 "), kLong) << width;
            row("Arabic") << repeated(QStringLiteral("مرحبا بالعالم "), kLong) << width;
            row("Hebrew") << repeated(QStringLiteral("שלום עולם "), kLong) << width;
            row("mixed scripts and emoji")
                << repeated(QStringLiteral("Привет مرحبا שלום 😀 hello "), kLong) << width;
            // Two separators in a row enclose an empty line, and the one at the very end tests
            // what follows the last break.
            row("line breaks, empty lines, a break at the end")
                << repeated(QStringLiteral("строка") + separator + separator +
                                QStringLiteral("ещё одна строка "),
                            kLong) +
                       separator
                << width;
            row("a place and a mark on two lines")
                << QStringLiteral("Москва · 127.0.0.1") + separator + QStringLiteral("это устройство")
                << width;
            row("line feeds and a carriage return")
                << repeated(QStringLiteral("Москва · 127.0.0.1\nэто устройство\r\n\nещё "), kLong) << width;
        }
    }
    // Emoji stand in as the message text lays them out, with their formats.
    void breaksWhereALayoutBreaks() {
        QFETCH(QString, text);
        QFETCH(double, width);
        const QFont font = uiFont(15.5);
        // Both sides of the comparison use laidText() and its formats. Measuring the raw text on
        // one side would give other widths and, with them, other breaks.
        const EmojiSlots emoji(text, font);
        const QList<textlines::Line> lines =
            textlines::breakText(emoji.laidText(), font, emoji.formats(), width);
        QList<int> starts;
        for (const textlines::Line& line : lines) {
            starts << line.start;
            QVERIFY(line.width <= width);
            // Holds for empty lines too: they still take up room.
            QVERIFY(line.height > 0);
        }
        // Equal lists of starts mean the same number of lines as well as the same breaks.
        QCOMPARE(starts, layoutStarts(emoji.laidText(), font, emoji.formats(), width));
    }

    // Asked for a few lines, the text is read only until there are more.
    void readsOnlyTheLinesAskedFor() {
        const QFont font = uiFont(15.5);
        const QString text = repeated(QStringLiteral("слово "), 100'000);
        const QList<textlines::Line> lines =
            textlines::breakText(text, font, {}, 200, textlines::Wrap::Words, 2);
        // More than two lines tell the caller that the text goes on past the two asked for; at
        // most four show that reading stopped early in a very long text.
        QVERIFY(lines.size() > 2 && lines.size() <= 4);
        // Index 1 is the second line in both lists. Two lines of 200 px need far fewer than 500
        // characters, so laying out that much is enough to compare.
        QCOMPARE(lines.mid(0, 2).last().start, layoutStarts(text.left(500), font, {}, 200).at(1));
    }

    // A title of two lines cut with an ellipsis: the cut line, as drawn, stays within the width.
    void cutTitleKeepsWhatFits_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << repeated(QStringLiteral("Привет, как дела? "), 2000);
        QTest::newRow("one long word") << QString(2000, QChar(u'ж'));
        QTest::newRow("combining marks") << repeated(QStringLiteral("и\u0306a\u0301\u0308\u0323 "), 2000);
        QTest::newRow("emoji among words") << repeated(QStringLiteral("ок 😀👍🏽 "), 2000);
    }
    void cutTitleKeepsWhatFits() {
        QFETCH(QString, text);
        const QFont font = uiFont(17, 700);
        const TextBox box(text, font, 300, 2);
        QCOMPARE(box.lineCount(), 2);
        QVERIFY(box.elided());
        QVERIFY(box.lines().last().endsWith(QChar(0x2026)));
        // An ellipsis alone would pass the checks above; this one requires that some of the text
        // was kept.
        QVERIFY(box.lines().last().size() > 3);
        // One extra pixel allows for rounding between the layout's widths and the font metrics.
        for (const QString& line : box.lines())
            QVERIFY2(QFontMetricsF(font).horizontalAdvance(line) <= 300 + 1, qPrintable(line));
        // The first line is what a layout of the text puts on it.
        const QList<int> starts = layoutStarts(text.left(1000), font, {}, 300);
        // layoutStarts() got the raw text without emoji formats, so its breaks are no measure for
        // a text with emoji, and that row ends here.
        if (!EmojiSlots(text.left(100), font).isEmpty()) return;
        // The layout counts the space before the break as part of the first line, while the box
        // returns the line without it; hence trimmed().
        QCOMPARE(box.lines().first().size(),
                 qsizetype(QStringView(text).left(starts.at(1)).trimmed().size()));
    }
};

QUORVANE_TEST(TextLinesTest)
#include "text_lines_test.moc"
