/*
 * Checks how a chat's messages are sorted into media, voices, files and links, and how the card
 * and the attachments page present them. The sorting tests call the sharedmedia functions on
 * hand-made messages and need no window or server. The card tests load Marina's chat from the demo
 * server, then tap categories and look at the page on top of the navigator. Changes to the
 * server's messages or faults must precede openCard, because the card has finished loading when it
 * returns.
 */
#include "profile_fixture.h"
#include "test_registry.h"
#include "test_support.h"

using namespace profiletest;

namespace {

// A null kind leaves the key out altogether, whereas an empty but non-null string would be stored
// as a kind.
QJsonObject msg(const QString& kind, QJsonObject extra = {}) {
    if (!kind.isNull()) extra.insert("kind", kind);
    return extra;
}

QStringList idsOf(const QList<QJsonObject>& list) {
    QStringList out;
    for (const QJsonObject& m : list)
        out << m.value("id").toString();
    return out;
}

// Gives a null string when the row or its counter is missing, which differs from "нет", the text
// of an empty category.
QString countOn(SharedMediaCard* card, const QString& title) {
    auto* row = card->findChild<QWidget*>("category-" + title);
    auto* count = row ? row->findChild<TextLabel*>("count") : nullptr;
    return count ? count->text() : QString();
}

} // namespace

// Sorting messages into the categories and what a list row reads.
class SharedMediaSortTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sortsNewestFirstByKind() {
        const QJsonArray messages{
            msg("image", {{"id", "p1"}}),
            msg(QString(), {{"id", "t1"}, {"text", "смотри http://a.b/c"}}), // no kind reads as text
            msg("text", {{"id", "t2"}, {"text", "HTTP://A.B"}}),
            msg("voice", {{"id", "v1"}}),
            msg("video", {{"id", "p2"}}),
            msg("file", {{"id", "f1"}}),
            msg("round", {{"id", "r1"}, {"text", "https://x.y"}}),
            QJsonValue("not a message"),
            msg("text", {{"id", "t3"}, {"text", "https://x.y/z"}}),
            msg("text", {{"id", "t4"}, {"text", 42}}),
        };
        const sharedmedia::Lists lists = sharedmedia::sortMessages(messages);
        // The input runs from oldest to newest and the lists are reversed, so p1 followed by p2
        // comes out as p2, p1.
        QCOMPARE(idsOf(lists.media), (QStringList{"p2", "p1"}));
        QCOMPARE(idsOf(lists.voices), QStringList{"v1"});
        QCOMPARE(idsOf(lists.files), QStringList{"f1"});
        // t2 is left out because its scheme is in capitals, r1 because a round message fits no
        // category even with a link, and t4 because its text is a number. The bare string in the
        // array is skipped without upsetting the rest.
        QCOMPARE(idsOf(lists.links), (QStringList{"t3", "t1"}));
    }

    void rowTitles_data() {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QString>("title");
        // The address runs up to the first whitespace, so the closing bracket stays part of it.
        QTest::newRow("link ends at the first blank")
            << msg("text", {{"text", "Билеты (https://rail.example.org/t?x=1) вот"}})
            << "https://rail.example.org/t?x=1)";
        QTest::newRow("first of two links")
            << msg("text", {{"text", "http://a.b и https://c.d"}}) << "http://a.b";
        QTest::newRow("voice without a name") << msg("voice") << "Голосовое сообщение";
        QTest::newRow("file without a name") << msg("file") << "Файл";
        QTest::newRow("file with its name") << msg("file", {{"file_name", "План.pdf"}}) << "План.pdf";
    }
    void rowTitles() {
        QFETCH(QJsonObject, message);
        QFETCH(QString, title);
        QCOMPARE(sharedmedia::rowTitle(message), title);
    }

    void rowSubtitles_data() {
        QTest::addColumn<QJsonObject>("message");
        QTest::addColumn<QString>("subtitle");
        // Noon UTC falls on the same calendar day for any offset under twelve hours, which keeps
        // the expected date stable across most time zones.
        QTest::newRow("sender and day")
            << QJsonObject{{"sender_name", "Вера"}, {"created_at", "2025-12-31T12:00:00Z"}}
            << "Вера · 31.12.2025";
        QTest::newRow("no time") << QJsonObject{{"sender_name", "Вера"}} << "Вера";
        QTest::newRow("day only") << QJsonObject{{"created_at", "2025-03-04T12:00:00Z"}} << "04.03.2025";
        // A null sender counts as absent, and with neither part present no separator dot is left
        // over.
        QTest::newRow("nothing") << QJsonObject{{"sender_name", QJsonValue::Null}} << "";
    }
    void rowSubtitles() {
        QFETCH(QJsonObject, message);
        QFETCH(QString, subtitle);
        QCOMPARE(sharedmedia::rowSubtitle(message), subtitle);
    }
};

// The card and the attachments page against Marina's chat.
class SharedMediaCardTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // Puts the card in a plain page with a stretch below it. The layout makes holder the card's
    // parent, so the two are freed together. loaded() also turns true after a failed load, which
    // failedLoadReadsNone relies on.
    SharedMediaCard* openCard() {
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        auto* card = new SharedMediaCard(profiledemo::kChat);
        column->addWidget(card);
        column->addStretch();
        if (!pushPage(ss, holder)) return nullptr;
        return testsupport::waitUntil([card] { return card->loaded(); }, 5000) ? card : nullptr;
    }

private Q_SLOTS:
    void init() { beginWithProfiles(ss); }
    void cleanup() { ss.end(); }

    void fifteenPhotosGiveTwelveTilesAndAFullGrid() {
        SharedMediaCard* card = openCard();
        QVERIFY(card);
        QCOMPARE(card->objectName(), QStringLiteral("sharedMediaCard"));
        const auto loads = ss.s.server->requestsTo("GET", "/chats/" + profiledemo::kChat + "/messages");
        // One request with a limit of 1000 feeds the strip and the four counters, so they can't
        // disagree with one another.
        QCOMPARE(loads.size(), 1);
        QCOMPARE(loads.first().query.queryItemValue("limit"), QStringLiteral("1000"));
        // The strip stops at twelve tiles although the category holds 16; the grid opened below
        // has to show them all.
        QCOMPARE(card->stripTiles().size(), 12);
        QCOMPARE(countOn(card, "Фото и видео"), QStringLiteral("16")); // 15 photos and a video
        QCOMPARE(countOn(card, "Голосовые"), QStringLiteral("2"));
        QCOMPARE(countOn(card, "Файлы"), QStringLiteral("2"));
        QCOMPARE(countOn(card, "Ссылки"), QStringLiteral("2"));
        QVERIFY(card->stripTiles().first()->isVideo()); // newest first

        tap(card->findChild<QWidget*>("category-Фото и видео"));
        AttachmentsScreen* grid = nullptr;
        QTRY_VERIFY((grid = qobject_cast<AttachmentsScreen*>(ss.w.nav()->top())) != nullptr);
        QVERIFY(grid->isGrid());
        QTRY_COMPARE(grid->findChildren<MediaThumb*>().size(), 16);
        QTRY_VERIFY(grid->findChildren<MediaThumb*>().last()->showsPicture());
    }

    void onlyPhotosCountFifteen() {
        QJsonArray& messages = ss.s.server->data().messages[profiledemo::kChat];
        // Runs backwards because removeAt shifts the later entries down; going forwards would skip
        // the one after each removal.
        for (qsizetype i = messages.size() - 1; i >= 0; --i)
            if (messages.at(i).toObject().value("kind") == "video") messages.removeAt(i);
        SharedMediaCard* card = openCard();
        QVERIFY(card);
        QCOMPARE(card->stripTiles().size(), 12);
        QCOMPARE(countOn(card, "Фото и видео"), QStringLiteral("15"));
        tap(card->findChild<QWidget*>("category-Фото и видео"));
        AttachmentsScreen* grid = nullptr;
        QTRY_VERIFY((grid = qobject_cast<AttachmentsScreen*>(ss.w.nav()->top())) != nullptr);
        QTRY_COMPARE(grid->findChildren<MediaThumb*>().size(), 15);
    }

    void failedLoadReadsNone() {
        ss.s.server->addFault(refusal("GET", "/messages$", "Нет", 500));
        SharedMediaCard* card = openCard();
        QVERIFY(card);
        QVERIFY(card->stripTiles().isEmpty());
        for (const QString& title : {"Фото и видео", "Голосовые", "Файлы", "Ссылки"})
            QCOMPARE(countOn(card, title), QStringLiteral("нет"));
        tap(card->findChild<QWidget*>("category-Файлы"));
        // Gives a wrongly opened page time to appear before its absence is checked. The
        // isAnimating check then covers a push that has only just begun.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!qobject_cast<AttachmentsScreen*>(ss.w.nav()->top()));
        QVERIFY(!ss.w.nav()->isAnimating());
    }

    // Only web addresses reach the system; a link row opens its own address.
    void rowsOpenOnlyWebAddresses() {
        LaunchLog launched;
        // "httpx" begins with "http" but is another scheme, so a bare prefix test would let it
        // through. The second address is relative and has to be completed with the API's base URL.
        const QList<QJsonObject> files{
            msg("file", {{"media_url", "httpx://evil.example/x"}, {"file_name", "a"}}),
            msg("file", {{"media_url", "/media/doc.pdf"}, {"file_name", "b"}}),
            msg("file", {{"media_url", "https://ok.example/f.pdf"}, {"file_name", "c"}}),
            msg("text", {{"text", "вот https://site.example/p (скобка)"}})};
        auto* page = pushPage(ss, new AttachmentsScreen("Файлы", files, false));
        QVERIFY(page);
        // Rows are built by the list itself, so the test waits for four of them before asking for
        // their widgets.
        QTRY_COMPARE(page->list()->builtCount(), 4);
        for (int i = 0; i < 4; ++i)
            tap(page->list()->widgetFor(page->list()->keys().at(i)));
        // Four taps give three launches. The refused first row leaves no gap, so index 0 belongs
        // to the second file.
        QTRY_COMPARE(launched.urls->size(), 3);
        QCOMPARE(launched.urls->at(0), QUrl(Api::kBaseUrl() + "/media/doc.pdf"));
        QCOMPARE(launched.urls->at(1), QUrl("https://ok.example/f.pdf"));
        QCOMPARE(launched.urls->at(2), QUrl("https://site.example/p"));
    }
};

QUORVANE_TEST(SharedMediaSortTest)
QUORVANE_TEST(SharedMediaCardTest)

#include "shared_media_test.moc"
