// Texts of hostile sizes and scripts laid out by the real controls: a text box, a message bubble and a
// name with its badges. What is laid out follows what the lines show, never the text's size.
#include "conversation/link_text.h"
#include "conversation/message_bubble.h"
#include "core/text_bounds.h"
#include "test_registry.h"
#include "test_support.h"
#include "text_makers.h"
#include "ui/badges.h"
#include "ui/emoji_slots.h"
#include "ui/text_label.h"
#include "ui/ui_common.h"
#include "ui_fixtures.h"

#include <QTest>

using hostile::manyEmoji;
using hostile::repeated;

namespace {

constexpr qsizetype kHuge = 5 * 1024 * 1024;

bool holdsEmoji(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) >= 0x1F000)
            return true;
    }
    return false;
}

Message messageOf(const QString& body) {
    Message m;
    m.id = "m1";
    m.kind = "text";
    m.text = body;
    m.time = "12:30";
    m.senderId = "u2";
    m.senderName = "Борис";
    m.dt = QDateTime::currentDateTime();
    return m;
}

} // namespace

class TextLayoutBoundsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshAppState(false); }

    void texts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("emoji");
        QTest::newRow("words, ordinary") << QStringLiteral("Привет, как дела? Увидимся завтра") << false;
        QTest::newRow("words, 5 MiB") << repeated(QStringLiteral("слово "), kHuge) << false;
        QTest::newRow("one word of 100 000 letters") << QString(100'000, QChar(u'ж')) << false;
        QTest::newRow("emoji, ordinary")
            << QStringLiteral(
                   "Привет 😀👍🏽❤️ как дела 🇷🇺 👨‍👩‍👧‍👦")
            << true;
        QTest::newRow("emoji, 5 MiB") << manyEmoji(kHuge) << true;
        QTest::newRow("combining marks, 5 MiB")
            << repeated(QStringLiteral("и\u0306a\u0301\u0308\u0323 "), kHuge) << false;
        QTest::newRow("one letter under 5 MiB of marks")
            << QStringLiteral("a") + repeated(QStringLiteral("\u0301"), kHuge) << false;
        QTest::newRow("Arabic, 5 MiB") << repeated(QStringLiteral("مرحبا بالعالم "), kHuge) << false;
        QTest::newRow("Hebrew, ordinary") << QStringLiteral("שלום עולם, מה שלומך?") << false;
        QTest::newRow("mixed, 5 MiB")
            << repeated(QStringLiteral("Привет مرحبا שלום 😀 hello "), kHuge) << true;
    }

    // Two lines of a title: at most two lines, within the width, cut when the text is longer than they
    // show; the emoji are pictures drawn over a text that holds none.
    void textBox_data() { texts_data(); }
    void textBox() {
        QFETCH(QString, text);
        QFETCH(bool, emoji);
        const QFont font = uiFont(15);
        const TextBox box(text, font, 300, 2);
        QVERIFY(box.lineCount() >= 1 && box.lineCount() <= 2);
        QVERIFY(box.naturalWidth() > 0 && box.naturalWidth() <= 300);
        qsizetype shown = 0;
        for (const QString& line : box.lines())
            shown += line.size();
        // Two lines of 300 px hold no more than a few hundred units of any script.
        QVERIFY2(shown < 2000, qPrintable(QString::number(shown)));
        if (text.size() > 1000) QVERIFY(box.elided());
        const EmojiSlots slots(text.left(200), font);
        QCOMPARE(!slots.isEmpty(), emoji);
        QVERIFY(!holdsEmoji(slots.laidText()));

        QImage image(320, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        const int before = EmojiSlots::picturesMade();
        QPainter painter(&image);
        box.paint(painter, QPointF(0, 0), Qt::black);
        painter.end();
        // No more pictures than two lines can hold (an emoji is wider than 15 px).
        QVERIFY(EmojiSlots::picturesMade() - before <= 2 * 300 / 15);
    }

    // A name with its badges: positive sizes within a screen's width, one line, the name cut.
    void nameBadges_data() { texts_data(); }
    void nameBadges() {
        QFETCH(QString, text);
        NameBadges badges(text, {.verified = true, .premium = true});
        const QSize hint = badges.sizeHint();
        QVERIFY(hint.width() > 0 && hint.width() <= kMaxTextWidth + 100);
        QVERIFY(hint.height() > 0 && hint.height() < 60);
        QVERIFY(badges.minimumSizeHint().width() > 0);
        badges.resize(240, hint.height());
        if (text.size() > 1000) QVERIFY(badges.nameElided());
        const int before = EmojiSlots::picturesMade();
        QVERIFY(!badges.grab().isNull());
        QVERIFY(EmojiSlots::picturesMade() - before <= 240 / 15);

        TextLabel title(text, TextLook{.size = 17, .weight = 700, .maxLines = 1});
        QVERIFY(title.sizeHint().width() > 0 && title.sizeHint().width() <= kMaxTextWidth + 1);
        QVERIFY(title.heightForWidth(200) > 0 && title.heightForWidth(200) < 40);
    }

    // A message in its bubble: the text laid out is bounded, and a frame's pictures are those of the lines
    // it shows.
    void bubble_data() { texts_data(); }
    void bubble() {
        QFETCH(QString, text);
        QWidget window;
        auto* bubble = new MessageBubble(BubbleInputs{.msg = messageOf(text)}, BubbleActions{}, &window);
        const int height = bubble->heightForWidth(520);
        QVERIFY(height > 0);
        bubble->setGeometry(0, 0, 520, height);
        window.resize(520, 820);
        window.show();
        auto* body = qobject_cast<LinkText*>(bubble->content());
        QVERIFY(body);
        QVERIFY(body->text().size() <= textbounds::kMessage);
        QCOMPARE(body->cut(), text.size() > textbounds::kMessage);
        QVERIFY(body->width() > 0 && body->width() <= 520);

        // Three lines of it painted: the pictures made are at most what three lines hold.
        const int before = EmojiSlots::picturesMade();
        const int lineHeight = int(std::ceil(lineHeightOf(uiFont(15.5), 1.3)));
        QVERIFY(!body->grab(QRect(0, 0, body->width(), 3 * lineHeight)).isNull());
        const int made = EmojiSlots::picturesMade() - before;
        QVERIFY2(made <= 3 * (body->width() / 15 + 1), qPrintable(QString::number(made)));
        // Emoji no earlier row drew: some were drawn, and no more than the lines shown hold.
        if (QTest::currentDataTag() == QLatin1String("emoji, 5 MiB")) QVERIFY(made > 0);
        if (QTest::currentDataTag() == QLatin1String("mixed, 5 MiB")) {
            window.resize(520, std::min(height, 400));
            testsupport::saveScreen(&window, QStringLiteral("bubble_mixed_scripts_and_emoji"));
        }
    }

    // An emoji's stand-in takes the emoji's own width: the line breaks where the drawn text would.
    void standInsTakeTheEmojisWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << QStringLiteral("😀");
        QTest::newRow("among words") << QStringLiteral("Привет 😀 как 👍 дела");
        QTest::newRow("skin tone, heart, flag") << QStringLiteral("👍🏽❤️🇷🇺");
        QTest::newRow("joined family") << QStringLiteral("👨‍👩‍👧‍👦 ок");
    }
    void standInsTakeTheEmojisWidth() {
        QFETCH(QString, text);
        const QFont font = uiFont(15);
        QVERIFY(!EmojiSlots(text, font).isEmpty());
        QVERIFY(qAbs(textWidth(text, font) - QFontMetricsF(font).horizontalAdvance(text)) < 1.5);
    }

    // A text cut at the bound says so under it, in the meta colour; a whole one does not.
    void cutMessageSaysSo_data() {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("cut");
        QTest::newRow("at the bound") << textbounds::kMessage << false;
        QTest::newRow("one past the bound") << textbounds::kMessage + 1 << true;
        QTest::newRow("5 MiB") << kHuge << true;
    }
    void cutMessageSaysSo() {
        QFETCH(qsizetype, length);
        QFETCH(bool, cut);
        QWidget window;
        auto* bubble = new MessageBubble(BubbleInputs{.msg = messageOf(QString(length, QChar(u'ж')))},
                                         BubbleActions{}, &window);
        bubble->setGeometry(0, 0, 520, bubble->heightForWidth(520));
        window.resize(520, 820);
        window.show();
        auto* note = bubble->findChild<TextLabel*>(QStringLiteral("cutNote"));
        QCOMPARE(note != nullptr, cut);
        if (!cut) return;
        QCOMPARE(note->text(), QStringLiteral("Сообщение сокращено"));
        QTRY_VERIFY(note->isVisible());
        // Below the text, inside the bubble.
        QVERIFY(note->geometry().top() >= bubble->content()->geometry().bottom());
        QVERIFY(bubble->bubbleRect().height() > note->geometry().bottom());
    }
};

QUORVANE_TEST(TextLayoutBoundsTest)
#include "text_layout_bounds_test.moc"
