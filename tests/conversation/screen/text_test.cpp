/*
 * Checks how message text is split into spans, what a tap on a span does, how high long texts
 * become and how location and contact texts turn into cards, on the real widgets. Opened addresses
 * land in one list through a launcher installed for the whole class, and invite codes land in a
 * second list through the callback given to LinkText. Both lists are members shared by the tests,
 * and init() empties them before each test and each data row, so a test can compare a whole list
 * and not just its last entry. init() also sets the base address that decides which links count as
 * invites to the own host.
 */
#include "conversation/link_text.h"
#include "conversation/message_contents.h"
#include "core/api.h"
#include "test_registry.h"
#include "text_makers.h"
#include "ui/open_link.h"
#include "ui/ui_common.h"
#include "ui_fixtures.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>
#include <QUrlQuery>

namespace {

// The 1.3 is the line height factor; longMessageKeepsItsHeightAndLinks repeats it in its own
// reference layout, so change both together. That test also relies on the white colour to find the
// drawn text on black.
TextStyle baseStyle() {
    return TextStyle{uiFont(15.5), Qt::white, 1.3};
}

QStringList kinds(const QList<TextSpan>& spans) {
    QStringList out;
    for (const TextSpan& s : spans) {
        const char* k = s.kind == TextSpan::Kind::Link      ? "link"
                        : s.kind == TextSpan::Kind::Command ? "cmd"
                                                            : "plain";
        out << QString::fromLatin1(k) + ":" + s.text;
    }
    return out;
}

} // namespace

class ConversationTextTest : public QObject {
    Q_OBJECT
    QList<QUrl> opened;
    // Filled by the callback in tapLink(), while opened is filled by the launcher. linkTaps()
    // checks both after each tap, so a link that went both ways would fail.
    QStringList invites;

    // Activates the link spans by index, with no window shown and no mouse event sent. Each link
    // in the text is activated, so a text with two links leaves two results. The command callback
    // stays empty because command spans are skipped.
    void tapLink(const QString& text) {
        LinkText view(text, baseStyle(), Qt::white, {}, [this](const QString& code) { invites << code; });
        for (int i = 0; i < view.spans().size(); ++i) {
            if (view.spans()[i].kind == TextSpan::Kind::Link) view.activate(i);
        }
    }

private Q_SLOTS:
    void initTestCase() {
        // Returning true reports the address as opened, so the tests start no browser. The
        // launcher is set once, while the list it fills is emptied before each test.
        setLinkLauncher([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    // The launcher holds a pointer to this object; left installed, it would append to a destroyed
    // list once the object is gone.
    void cleanupTestCase() { setLinkLauncher({}); }
    void init() {
        freshAppState(false);
        // The "own host invite" row of linkTaps_data() uses this same host and port; change the
        // two together.
        Api::setBaseUrl(QStringLiteral("http://chat.example.org:8765"));
        opened.clear();
        invites.clear();
    }

    // The pattern relies on PCRE2 knowing these Unicode properties; without them every text fails.
    void regexKnowsEmojiProperties() {
        // Anchored at both ends, so a match is one pictograph followed by one skin tone and
        // nothing else. A pattern with an unknown property is invalid and matches nothing, hence
        // the validity check first, with the engine's own message.
        const QRegularExpression re(QStringLiteral("^\\p{Extended_Pictographic}\\p{Emoji_Modifier}$"));
        QVERIFY2(re.isValid(), qPrintable(re.errorString()));
        QVERIFY(re.match(QStringLiteral("👍🏽")).hasMatch());
        QVERIFY(!re.match(QStringLiteral("a🏽")).hasMatch());
    }

    // The limit lies between three and four and counts graphemes, not code points: the skin tone
    // and family row is seven code points but two graphemes, so it is jumbo. A trailing space does
    // not count.
    void jumbo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("jumbo");
        QTest::newRow("one thumb") << "👍" << true;
        QTest::newRow("three thumbs") << "👍👍👍" << true;
        QTest::newRow("trailing space") << "👍 " << true;
        QTest::newRow("skin tone and family (two graphemes)") << "👍🏽👨‍👩‍👧" << true;
        QTest::newRow("four") << "👍👍👍👍" << false;
        // In Unicode a digit has the Emoji property but is not Extended_Pictographic. This row and
        // "plain digit" would both turn true if the test for an emoji were made with the wider
        // property.
        QTest::newRow("keycap digit") << "1️⃣" << false;
        QTest::newRow("emoji and a word") << "👍 ok" << false;
        QTest::newRow("plain digit") << "7" << false;
        // The text is two blanks, not an empty string: nothing remains once blanks are ignored,
        // and nothing is not jumbo.
        QTest::newRow("empty") << "  " << false;
    }
    void jumbo() {
        QFETCH(QString, text);
        QFETCH(bool, jumbo);
        QCOMPARE(isJumboEmoji(text), jumbo);
    }

    void spans_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("commands");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("command in a bot chat") << "/start" << true << QStringList{"cmd:/start"};
        QTest::newRow("command elsewhere is plain") << "/start" << false << QStringList{"plain:/start"};
        // A slash starts a command only where no letter or other slash stands right before it. The
        // text is then not cut at all and stays one plain span.
        QTest::newRow("after a letter") << "a/start" << true << QStringList{"plain:a/start"};
        QTest::newRow("after a slash") << "//start" << true << QStringList{"plain://start"};
        // With 33 letters the first 32 are not taken as a command with one letter left over: the
        // whole text stays plain. The next row holds the longest name accepted, 32 letters after
        // the slash.
        QTest::newRow("33 characters")
            << "/" + QString(33, 'a') << true << QStringList{"plain:/" + QString(33, 'a')};
        QTest::newRow("32 characters")
            << "/" + QString(32, 'a') << true << QStringList{"cmd:/" + QString(32, 'a')};
        // The full stop stays in the link's span here; it is dropped later, when the link is
        // opened, as the "end of a sentence" row of linkTaps_data() shows.
        QTest::newRow("link in a sentence")
            << "Смотри https://a.org/x." << false << QStringList{"plain:Смотри ", "link:https://a.org/x."};
        QTest::newRow("markup stays text")
            << "<b>www.a.org</b>" << false << QStringList{"plain:<b>", "link:www.a.org</b>"};
    }
    void spans() {
        QFETCH(QString, text);
        QFETCH(bool, commands);
        QFETCH(QStringList, expected);
        QCOMPARE(kinds(splitSpans(text, commands)), expected);
    }

    // The text must come back character for character, and a single plain span means that neither
    // tag was read as markup and the href was not taken for a link.
    void markupIsShownAsTyped() {
        const QString typed = QStringLiteral("<img src=x> & <a href=\"evil\">тут</a>");
        LinkText view(typed, baseStyle(), Qt::white, {}, {});
        QCOMPARE(view.text(), typed);
        QCOMPARE(view.spans().size(), 1);
        QCOMPARE(view.spans().first().kind, TextSpan::Kind::Plain);
    }

    // The callback receives the span's own text, "/start", without the blank or the word after it.
    // The command must also stand out in bold.
    void commandTapSendsExactlyTheCommand() {
        QStringList sent;
        LinkText view(QStringLiteral("/start сейчас"), baseStyle(), Qt::white,
                      [&](const QString& c) { sent << c; }, {});
        QCOMPARE(view.spans().first().kind, TextSpan::Kind::Command);
        view.activate(0);
        QCOMPARE(sent, QStringList{"/start"});
        QCOMPARE(view.spanFont(0).weight(), QFont::Bold);
    }

    // A click on a link opens it; a click on plain text is left to the bubble under it.
    void clicksOnSpansOnly() {
        QWidget bubble;
        int bubbleClicks = 0;
        // Qt passes a mouse event that a child ignores on to its parent. A release counted here
        // was therefore let go by the text, and a count that stays at 0 means the text kept it.
        // Returning false leaves the event to its normal handling.
        struct Catcher : QObject {
            int* count;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::MouseButtonRelease) ++*count;
                return false;
            }
        } catcher;
        catcher.count = &bubbleClicks;
        bubble.installEventFilter(&catcher);
        auto* view = new LinkText(QStringLiteral("Смотри https://example.com/x сюда\nи вторая строка"),
                                  baseStyle(), Qt::white, {}, {}, &bubble);
        // No layout manages the view, so it is sized by hand, and the bubble after it. The height
        // check below then proves that the hint's height belongs to the hint's own width.
        view->resize(view->sizeHint());
        bubble.resize(view->size());
        bubble.show();
        QVERIFY(testsupport::waitExposed(&bubble));
        QCOMPARE(view->height(), view->heightForWidth(view->width()));
        QVERIFY(view->heightForWidth(view->width() / 3) > view->height()); // narrower wraps to more lines

        // Span 0 is "Смотри ", so the link is span 1. An empty rectangle would make the click
        // below meaningless, hence the check of its width.
        const QRectF link = view->spanRect(1);
        QVERIFY(link.width() > 20);
        QCOMPARE(view->spanAt(link.center()), 1);
        QTest::mouseClick(view, Qt::LeftButton, {}, link.center().toPoint());
        QCOMPARE(opened, QList<QUrl>{QUrl("https://example.com/x")});
        QCOMPARE(bubbleClicks, 0);

        // Four pixels from the left edge at the link's own height is inside "Смотри": same line,
        // plain text. The opened list keeps its one entry and the release reaches the bubble.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(4, int(link.center().y())));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(bubbleClicks, 1);
    }

    // A message too long to be laid out whole is as high as a layout of it, and a link on its last line
    // is drawn and opens.
    void longMessageKeepsItsHeightAndLinks() {
        const QString body =
            hostile::repeated(QStringLiteral("Длинное сообщение, строка за строкой.\n"), 5000);
        const QString text = body + QStringLiteral("Конец: https://example.com/end");
        // Keeps the test meaningful: if kMeasuredLength were raised above this text's length, the
        // rest would quietly check an ordinary short message.
        QVERIFY(text.size() > LinkText::kMeasuredLength);
        QWidget bubble;
        auto* view = new LinkText(text, baseStyle(), Qt::white, {}, {}, &bubble);
        const int width = 260;

        QString laid = text;
        // QTextLayout does not break a line at '\n' but does at the line separator. Both are one
        // UTF-16 unit, so positions in the text stay the same.
        laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(laid, baseStyle().font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        double height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // A line takes at least the styled height, and more when its glyphs are taller. The
            // sum is rounded up once, after the loop: three lines of 20.15 give 60.45 and so 61,
            // while rounding each line would give 63.
            height += std::max(lineHeightOf(baseStyle().font, 1.3), line.height());
        }
        layout.endLayout();
        QCOMPARE(view->heightForWidth(width), int(std::ceil(height)));

        view->resize(width, view->heightForWidth(width));
        bubble.resize(view->size());
        bubble.show();
        QVERIFY(testsupport::waitExposed(&bubble));
        // The address ends the text, so it is the last span, however many spans come before it.
        const int last = int(view->spans().size()) - 1;
        QCOMPARE(view->spans().at(last).kind, TextSpan::Kind::Link);
        const QRectF link = view->spanRect(last);
        QVERIFY(link.width() > 20);
        // The link must end inside the widget and start within three of its own heights from the
        // bottom. If the lines above it were placed with a wrong height, the link would drift out
        // of this band.
        QVERIFY(link.bottom() <= view->height() && link.top() > view->height() - 3 * link.height());
        // The last lines are drawn: on black, the link's place holds its white ink.
        QPalette black = view->palette();
        black.setColor(QPalette::Window, Qt::black);
        view->setPalette(black);
        // toAlignedRect() rounds outward to whole pixels, so the edge of a glyph is not cut off.
        const QImage end = view->grab(link.toAlignedRect()).toImage();
        bool inked = false;
        for (int y = 0; y < end.height() && !inked; ++y) {
            for (int x = 0; x < end.width() && !inked; ++x)
                inked = qGray(end.pixel(x, y)) > 128;
        }
        QVERIFY(inked);
        QCOMPARE(view->spanAt(link.center()), last);
        QTest::mouseClick(view, Qt::LeftButton, {}, link.center().toPoint());
        QCOMPARE(opened, QList<QUrl>{QUrl("https://example.com/end")});
    }

    // Each row fills exactly one of opens and invite; the empty one means that the matching list
    // must stay empty.
    void linkTaps_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("invite");
        QTest::newRow("end of a sentence") << "Вот: https://example.com/a."
                                           << "https://example.com/a"
                                           << "";
        QTest::newRow("in brackets") << "(https://example.com/b)"
                                     << "https://example.com/b"
                                     << "";
        // Several closing marks in a row are dropped, here the guillemet and then the quote, and
        // the opening guillemet is no part of the link.
        QTest::newRow("guillemets and quotes") << "«https://example.com/c»\""
                                               << "https://example.com/c"
                                               << "";
        QTest::newRow("www gets https") << "www.example.com!"
                                        << "https://www.example.com"
                                        << "";
        QTest::newRow("own host invite") << "http://chat.example.org:8765/j/AbC_12"
                                         << ""
                                         << "AbC_12";
        // The public domain is recognised whatever the base address is, and with /join/ as well as
        // /j/. The full stop goes before the code is read, so the code is "abcdef".
        QTest::newRow("public domain invite") << "https://quorvane.link/join/abcdef."
                                              << ""
                                              << "abcdef";
        // The same path as the own host's invite, but on a foreign host it is an ordinary page and
        // opens as one.
        QTest::newRow("other host invite path") << "https://other.org/j/AbC_12"
                                                << "https://other.org/j/AbC_12"
                                                << "";
        // Six characters make a code in the public domain row above; with five the link falls back
        // to opening as a page.
        QTest::newRow("five characters is no invite") << "https://quorvane.link/j/abcde"
                                                      << "https://quorvane.link/j/abcde"
                                                      << "";
    }
    void linkTaps() {
        QFETCH(QString, text);
        QFETCH(QString, opens);
        QFETCH(QString, invite);
        tapLink(text);
        QCOMPARE(opened.size(), opens.isEmpty() ? 0 : 1);
        if (!opens.isEmpty()) QCOMPARE(opened.first(), QUrl(opens));
        QCOMPARE(invites, invite.isEmpty() ? QStringList() : QStringList{invite});
    }

    void openLinkAddsHttpsAndDropsNonsense() {
        openLink(QStringLiteral("  mailto:a@b.c  "));
        openLink(QStringLiteral("http://plain.org"));
        openLink(QStringLiteral("https://"));
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].scheme(), QStringLiteral("https"));
        QCOMPARE(opened[1], QUrl("http://plain.org"));
    }

    // Another user's location text must not add parameters or change where the map page points.
    void locationAddressIsOneEncodedQuery_data() {
        // The query column is the decoded value: the two parts without blanks around them, joined
        // by one comma. With no comma in the text the second part is empty, which leaves "55.75,".
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::newRow("plain") << "55.75, 37.62"
                               << "55.75,37.62";
        QTest::newRow("no comma") << "55.75"
                                  << "55.75,";
        QTest::newRow("crafted") << "1&api=2&x=y#frag, 2?q=3"
                                 << "1&api=2&x=y#frag,2?q=3";
    }
    void locationAddressIsOneEncodedQuery() {
        QFETCH(QString, text);
        QFETCH(QString, query);
        LocationCard card(placeOf(text), false);
        card.open();
        QCOMPARE(opened.size(), 1);
        const QUrl url = opened.first();
        QCOMPARE(url.host(), QStringLiteral("www.openstreetmap.org"));
        // Sent unencoded, the crafted text would split into query=1, api=2 and x=y, and everything
        // after the # would become a fragment. An empty fragment and a single item show that it
        // stayed one value.
        QVERIFY(url.fragment().isEmpty());
        const QUrlQuery q(url);
        QCOMPARE(q.queryItems(QUrl::FullyDecoded).size(), 1);
        QCOMPARE(q.queryItemValue("query", QUrl::FullyDecoded), query);
    }

    void locationOpensOnlyHttpPages() {
        const QString saved = LinkSettings::instance().mapSearchUrl;
        LinkSettings::instance().mapSearchUrl = QStringLiteral("javascript:alert(1)");
        LocationCard(placeOf("1,2"), true).open();
        LinkSettings::instance().mapSearchUrl = QStringLiteral("file:///etc/passwd");
        LocationCard(placeOf("1,2"), true).open();
        // Put back before the check, because a failing QVERIFY returns at once and would leave the
        // file address in the shared settings for later tests.
        LinkSettings::instance().mapSearchUrl = saved;
        QVERIFY(opened.isEmpty());
    }

    // The last column says whether a click on the card reports a user, which takes an acceptable
    // id. A missing handle reads as an empty string.
    void contactCards_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<bool>("reacts");
        QTest::newRow("full") << R"({"name":"Вера","handle":"vera","id":"u3"})"
                              << "Вера"
                              << "vera" << true;
        QTest::newRow("no id") << R"({"name":"Вера"})"
                               << "Вера"
                               << "" << false;
        // A null name counts as missing and gives the general word for a contact. The id shows
        // that an underscore and a hyphen are allowed.
        QTest::newRow("null name") << R"({"name":null,"id":"u_3-x"})"
                                   << "Контакт"
                                   << "" << true;
        // Text that is not JSON becomes the name as it stands; with no id the card ignores clicks.
        QTest::newRow("not json") << "Вера Петровна"
                                  << "Вера Петровна"
                                  << "" << false;
        // An id with path or query characters, or a blank, is refused as a whole rather than
        // trimmed to its valid part. The card still shows the name but does not react.
        QTest::newRow("path in the id") << R"({"name":"X","id":"../admin/users"})"
                                        << "X"
                                        << "" << false;
        QTest::newRow("query in the id") << R"({"name":"X","id":"u3?drop=1"})"
                                         << "X"
                                         << "" << false;
        QTest::newRow("space in the id") << R"({"name":"X","id":"u 3"})"
                                         << "X"
                                         << "" << false;
    }
    void contactCards() {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, handle);
        QFETCH(bool, reacts);
        QStringList openedUsers;
        ContactCardView card(contactOf(text), false,
                             [&](const QString& id, const QString&) { openedUsers << id; });
        // The card is not shown or laid out, so it gets its size by hand; the click at (20, 20)
        // has to fall inside it.
        card.resize(card.sizeHint());
        QCOMPARE(card.contact().name, name);
        QCOMPARE(card.contact().handle, handle);
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(openedUsers.size(), reacts ? 1 : 0);
    }
};

QUORVANE_TEST(ConversationTextTest)
#include "test_support.h"
#include "text_test.moc"
