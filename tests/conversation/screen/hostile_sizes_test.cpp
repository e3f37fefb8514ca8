#include "../actions/actions_fixture.h"
#include "chats/chat_tile.h"
#include "conversation/link_text.h"
#include "conversation/message_list.h"
#include "core/text_bounds.h"
#include "shell/home_shell.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/ui_common.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace actionstest;

namespace {

// Long enough for a screen on a loaded machine under the sanitizers; a freeze of minutes still fails.
constexpr int kPatienceMs = 60'000;

QString shaped(const QString& shape, qsizetype length) {
    QString unit;
    if (shape == QLatin1String("letters")) unit = QStringLiteral("ж");
    if (shape == QLatin1String("words")) unit = QStringLiteral("слово ");
    if (shape == QLatin1String("links")) unit = QStringLiteral("https://quorvane.link/a ");
    if (shape == QLatin1String("lines")) unit = QStringLiteral("строка\n");
    if (shape == QLatin1String("emoji")) unit = QStringLiteral("😀");
    QString text;
    text.reserve(length + unit.size());
    while (text.size() < length)
        text += unit;
    return text;
}

LinkText* bodyOf(QWidget* screen, qsizetype atLeast) {
    for (LinkText* text : screen->findChildren<LinkText*>()) {
        if (text->text().size() >= atLeast) return text;
    }
    return nullptr;
}

ChatTileFace* rowOf(QWidget* anywhere, const QString& chatId) {
    for (ChatTileFace* face : anywhere->window()->findChildren<ChatTileFace*>()) {
        if (face->chat().id() == chatId) return face;
    }
    return nullptr;
}

} // namespace

// A message's text of a hostile size: what is laid out is bounded, however the text is made.
class HostileTextLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshAppState(false); }

    void message_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<qsizetype>("length");
        for (const char* shape : {"letters", "words", "links", "lines", "emoji"}) {
            for (qsizetype length : {qsizetype(20'000), qsizetype(200'000), qsizetype(5 * 1024 * 1024)})
                QTest::addRow("%s %lld", shape, qlonglong(length)) << QString::fromLatin1(shape) << length;
        }
    }
    void message() {
        QFETCH(QString, shape);
        QFETCH(qsizetype, length);
        const QString text = shaped(shape, length);
        LinkText view(text, TextStyle{uiFont(15.5), Qt::black, 1.3}, Qt::blue, [](const QString&) {}, {});
        // Up to the bound; one unit less where the cut would split a pair.
        QVERIFY(view.text().size() <= textbounds::kMessage && view.text().size() >= textbounds::kMessage - 1);
        QVERIFY(view.text().endsWith(QChar(0x2026)));
        QVERIFY(text.startsWith(view.text().chopped(1)));
        qsizetype spanned = 0;
        for (const TextSpan& span : view.spans()) {
            spanned += span.text.size();
            // A link the cut ran through opens without the ellipsis.
            if (span.kind == TextSpan::Kind::Link) QVERIFY(!trimLinkTail(span.text).endsWith(QChar(0x2026)));
        }
        QCOMPARE(spanned, view.text().size());
        // Not laid out unwrapped to be measured: it takes the bubble's width. Laid out at that width, and
        // painted a screen's height of it.
        QCOMPARE(view.sizeHint().width(), LinkText::kUnmeasuredWidth);
        view.resize(320, view.heightForWidth(320));
        QVERIFY(view.height() > 820);
        QVERIFY(!view.grab(QRect(0, view.height() / 2, 320, 820)).isNull());
        view.spanAt(QPointF(10, view.height() / 2.0));

        // Quoted in a reply or the pinned banner: a preview's length.
        Message m;
        m.kind = QStringLiteral("text");
        m.text = text;
        // One less where the cut would split a surrogate pair.
        QVERIFY(previewOf(m).size() <= textbounds::kPreview);
        QVERIFY(previewOf(m).size() >= textbounds::kPreview - 1);
    }

    // A record's names are bounded as it is read; its text is held whole for copying.
    void record_data() {
        QTest::addColumn<qsizetype>("length");
        QTest::newRow("20 000") << qsizetype(20'000);
        QTest::newRow("5 MiB") << qsizetype(5 * 1024 * 1024);
    }
    void record() {
        QFETCH(qsizetype, length);
        const QString text = shaped(QStringLiteral("letters"), length);
        QJsonObject json = enginetest::record("m1", "u2", text);
        json["sender_name"] = text;
        json["forwarded_name"] = text;
        json["file_name"] = text;
        json["media_url"] = QString(QStringLiteral("/media/") + text);
        const Message m = Message::fromRecord(MessageRecord(json), false);
        QCOMPARE(m.text.size(), text.size());
        QCOMPARE(m.senderName.size(), textbounds::kName);
        QCOMPARE(m.forwardedName->size(), textbounds::kName);
        QCOMPARE(m.fileName->size(), textbounds::kName);
        QCOMPARE(m.mediaUrl, std::nullopt);
    }
};

// Hostile sizes from the server on the screens: the chat list, the conversation, and its cached copy.
class HostileSizesScreenTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    ChatScreen* openChat(const QJsonObject& chat) {
        auto* screen = new ChatScreen(chat, ChatRecord(chat).displayTitle());
        screen->controller()->setPeriods(enginetest::quietPeriods());
        if (!ss.w.open(screen, QSize(520, 820))) return nullptr;
        if (!testsupport::waitUntil([screen] { return !screen->controller()->loading(); }, kPatienceMs))
            return nullptr;
        return screen;
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void sizes_data() {
        QTest::addColumn<qsizetype>("length");
        QTest::newRow("20 000") << qsizetype(20'000);
        QTest::newRow("200 000") << qsizetype(200'000);
        QTest::newRow("5 MiB") << qsizetype(5 * 1024 * 1024);
    }

    // The bubble lays out the bounded text; "Копировать" copies the whole; when the next load fails,
    // the cached copy shows bounded too.
    void message_data() { sizes_data(); }
    void message() {
        QFETCH(qsizetype, length);
        const QString text = shaped(QStringLiteral("words"), length);
        QJsonObject notice = enginetest::record("notice", "u2", text);
        notice["kind"] = "service";
        ss.s.server->data().messages["c1"].append(notice);
        ss.s.server->data().messages["c1"].append(enginetest::record("huge", "u2", text));
        ChatScreen* screen = openChat(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(bodyOf(screen, 1000), kPatienceMs);
        QCOMPARE(bodyOf(screen, 1000)->text().size(), textbounds::kMessage);
        QCOMPARE(messageOf(screen, "huge")->text.size(), text.size());

        QVERIFY(openActions(screen, "huge"));
        QVERIFY(tapNamed(screen, "action-Копировать"));
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text().size(), text.size(), kPatienceMs);

        // Opened again (a new window) with the history failing to load.
        ss.s.server->addFault({.path = QRegularExpression("^/chats/c1/messages"), .status = 500});
        screen = openChat(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(bodyOf(screen, 1000), kPatienceMs);
        QCOMPARE(bodyOf(screen, 1000)->text().size(), textbounds::kMessage);
        QVERIFY(messageOf(screen, "huge")->text.size() <= textbounds::kMessage);
    }

    // A title and a preview of a hostile size: the chat list row and the conversation's header hold them
    // bounded.
    void chatTitleAndPreview_data() { sizes_data(); }
    void chatTitleAndPreview() {
        QFETCH(qsizetype, length);
        const QString text = shaped(QStringLiteral("letters"), length);
        // Latin in the fields beside the title and the preview keeps the whole list under the reply cap.
        const QString beside(length, QChar(u'z'));
        QJsonObject& chat = ss.s.server->data().chats["c3"];
        QVERIFY(!chat.isEmpty());
        chat["title"] = text;
        chat["description"] = beside;
        QJsonObject last = enginetest::record("tail", "u2", text, QDateTime::currentDateTimeUtc(), "c3");
        last["sender_name"] = beside;
        ss.s.server->data().messages["c3"].append(last);
        auto* shell = new HomeShell;
        QVERIFY(ss.w.open(shell, QSize(600, 800)));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(shell, "c3"), kPatienceMs);
        ChatTileFace* row = rowOf(shell, "c3");
        QCOMPARE(row->look().title.size(), textbounds::kName);
        QCOMPARE(row->look().preview.size(), textbounds::kPreview);
        QVERIFY(row->look().senderLabel.size() <= textbounds::kName + 2);
        QVERIFY(!row->grab().isNull());
        openChatScreen(shell, row->chat().json());
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ChatScreen*>(ss.w.nav()->top()), kPatienceMs);
        auto* screen = qobject_cast<ChatScreen*>(ss.w.nav()->top());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controller()->loading(), kPatienceMs);
        QVERIFY(screen->controller()->chat().value("title").toString().size() <= textbounds::kName);
    }
};

QUORVANE_TEST(HostileTextLayoutTest)
QUORVANE_TEST(HostileSizesScreenTest)
#include "hostile_sizes_test.moc"
