// The shop collection editor: what it shows of a collection, the map it sends, the banner upload and
// the delete.
#include "shop_editor_fixture.h"
#include "test_support.h"
#include "ui/shop_media.h"

#include <QBuffer>
#include <QPainter>

using namespace shopedtest;

namespace {

// Opens the collection editor on a map, changes fields or the banner, and compares what the page
// shows with the body that the server receives. This helper supplies a stored collection, and a
// test passes just the keys it wants different. The map decides the request: an empty one is a new
// collection and goes by POST, one with an id goes by PUT to the path of that id. A successful
// save or delete closes the page with true, and the tests wait for that before they read what was
// sent. A save refused by the page's own checks sends nothing.
QJsonObject colEdSpring(QJsonObject extra = {}) {
    QJsonObject collection{{"id", "spring"},
                           {"title", "Весна"},
                           {"subtitle", "Цветы и солнце"},
                           {"banner_url", "/media/spring.png"},
                           {"banner_kind", "image"},
                           {"colors", QJsonArray{"#FF7A00", "#1A0B2E"}},
                           {"sort", 3}};
    // insert replaces a key that is already there, so extra can change a value as well as add one.
    // It cannot take a key away; a test that needs this calls remove on the result.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        collection.insert(it.key(), it.value());
    return collection;
}

// Ends with the id from colEdSpring, and the two have to stay alike: the PUT and DELETE checks
// look at this path only.
const QString kSpringPath = QStringLiteral("/admin/shop/collections/spring");

} // namespace

// There is no init or cleanup here. Each test makes its own EditorSession on the stack, so its
// page and its request counts end with it.
class CollectionEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new collection without a typed id goes by POST without an `id` key; order texts read as numbers.
    void newCollectionIsPosted_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("sort");
        QTest::newRow("no id, letters for order") << ""
                                                  << "abc" << 0;
        // Blanks are dropped from both texts: the id goes as "halloween" and the order as the
        // number 12. The letters in the row above count as 0.
        QTest::newRow("typed id, spaced order") << " halloween "
                                                << " 12 " << 12;
    }
    void newCollectionIsPosted() {
        QFETCH(QString, id);
        QFETCH(QString, order);
        QFETCH(int, sort);
        EditorSession s;
        // The empty map opens the form for a new collection, which has the optional id field and
        // no delete button.
        CollectionEditor* page = s.collection({});
        QVERIFY(page);
        QCOMPARE(page->title(), QStringLiteral("Новая коллекция"));
        QVERIFY(!page->deleteButton());
        QCOMPARE(page->bannerButton()->label(), QStringLiteral("Загрузить баннер"));
        QCOMPARE(page->bannerFrame()->hint(), QStringLiteral("Баннер 2:1 — картинка или видео"));
        // An untouched form starts at once, has no end and has both switches on. The start and the
        // switches are found again in the sent body below.
        QCOMPARE(page->dateRow("Начало")->subtitle(), QStringLiteral("сразу"));
        QCOMPARE(page->dateRow("Конец")->subtitle(), QStringLiteral("без срока"));
        QVERIFY(page->switchRow("Баннер на главной")->value());
        QVERIFY(page->switchRow("Включена")->value());
        setField(page->field("id (необязательно)"), id);
        setField(page->field("Название"), "Хэллоуин");
        setField(page->field("Порядок"), order);
        // Made before the tap, so that it is already there when the toast appears.
        ToastLog toasts(page);
        admintest::tap(page->saveButton());
        QTRY_VERIFY(s.closedWithTrue());
        QTRY_COMPARE(toasts.texts(), QStringList{"Коллекция добавлена"});
        const QJsonObject sent = s.lastSent("POST", "/admin/shop/collections");
        // An empty id must leave the key out altogether, not send an empty text. A typed one goes
        // without its blanks.
        QCOMPARE(sent.contains("id"), !id.trimmed().isEmpty());
        if (!id.trimmed().isEmpty()) QCOMPARE(sent.value("id").toString(), id.trimmed());
        // Comparing as QJsonValue checks the type as well: the order has to go as a number, and
        // the text "12" would fail.
        QCOMPARE(sent.value("sort"), QJsonValue(sort));
        // The key has to be there with an explicit null. For a missing key value() gives
        // undefined, which does not equal null.
        QCOMPARE(sent.value("banner_url"), QJsonValue(QJsonValue::Null));
        QCOMPARE(sent.value("banner_kind"), QJsonValue("image"));
        QCOMPARE(sent.value("colors"), QJsonValue(QJsonArray{"#7C6CFF", "#0B0B14"}));
        QCOMPARE(sent.value("sale_from"), QJsonValue(QJsonValue::Null));
        QCOMPARE(sent.value("active"), QJsonValue(true));
        QCOMPARE(sent.value("featured"), QJsonValue(true));
    }

    void colourFallbacksAndSwitches_data() {
        QTest::addColumn<QJsonValue>("colors");
        QTest::addColumn<QJsonValue>("featured");
        QTest::addColumn<QString>("color1");
        QTest::addColumn<QString>("color2");
        QTest::addColumn<bool>("featuredShown");
        QTest::newRow("no colours, no switch") << QJsonValue() << QJsonValue() << "#7C6CFF"
                                               << "#0B0B14" << true;
        // Each colour falls back by itself: the stored #FF0000 stays as the first, and only the
        // second takes its default #0B0B14.
        QTest::newRow("one colour, stored false")
            << QJsonValue(QJsonArray{"#FF0000"}) << QJsonValue(false) << "#FF0000"
            << "#0B0B14" << false;
        // A text in place of the list gives both default colours, and a text in place of the
        // switch reads as on, unlike the stored boolean false above.
        QTest::newRow("not a list, a text") << QJsonValue("#123456") << QJsonValue("no") << "#7C6CFF"
                                            << "#0B0B14" << true;
    }
    void colourFallbacksAndSwitches() {
        QFETCH(QJsonValue, colors);
        QFETCH(QJsonValue, featured);
        QFETCH(QString, color1);
        QFETCH(QString, color2);
        QFETCH(bool, featuredShown);
        QJsonObject map = colEdSpring();
        map.remove("colors");
        // A default QJsonValue is null and not undefined, so the first data row puts an explicit
        // null under both keys.
        if (!colors.isUndefined()) map.insert("colors", colors);
        if (!featured.isUndefined()) map.insert("featured", featured);
        EditorSession s;
        CollectionEditor* page = s.collection(map);
        QVERIFY(page);
        QCOMPARE(page->title(), QStringLiteral("Коллекция"));
        QVERIFY(!page->field("id (необязательно)"));
        QCOMPARE(page->field("Цвет 1")->text(), color1);
        QCOMPARE(page->field("Цвет 2")->text(), color2);
        QCOMPARE(page->switchRow("Баннер на главной")->value(), featuredShown);
        QVERIFY(page->switchRow("Включена")->value());
        // Nothing was edited, yet the save sends the colours as shown, so a fallback becomes the
        // stored value from then on.
        admintest::tap(page->saveButton());
        QTRY_VERIFY(s.closedWithTrue());
        const QJsonObject sent = s.lastSent("PUT", kSpringPath);
        // The id is already in the path of the PUT, so the body goes without it.
        QVERIFY(!sent.contains("id"));
        QCOMPARE(sent.value("colors"), QJsonValue(QJsonArray{color1, color2}));
        QCOMPARE(sent.value("featured"), QJsonValue(featuredShown));
        QCOMPARE(sent.value("sort"), QJsonValue(3));
    }

    // The colours go only as "#" and six hexadecimal digits, as the hints show them.
    void coloursAreChecked_data() {
        QTest::addColumn<QString>("color1");
        QTest::addColumn<QString>("color2");
        QTest::addColumn<bool>("sent");
        QTest::newRow("letters") << "zzz"
                                 << "#1A0B2E" << false;
        // Here the first colour is good and the second one digit short, which shows that both
        // fields are checked.
        QTest::newRow("five digits") << "#FF7A00"
                                     << "#12345" << false;
        QTest::newRow("no hash") << "FF7A00"
                                 << "#1A0B2E" << false;
        // QColor would accept this name, so being readable as a colour is not enough for the page.
        QTest::newRow("a colour name") << "red"
                                       << "#1A0B2E" << false;
        QTest::newRow("empty") << ""
                               << "#1A0B2E" << false;
        // The blanks go but the letters keep their case: the body holds "#ff7a00", not "#FF7A00".
        QTest::newRow("lower case, blanks around") << " #ff7a00 "
                                                   << "#1A0B2E" << true;
    }
    void coloursAreChecked() {
        QFETCH(QString, color1);
        QFETCH(QString, color2);
        QFETCH(bool, sent);
        EditorSession s;
        CollectionEditor* page = s.collection(colEdSpring());
        QVERIFY(page);
        setField(page->field("Цвет 1"), color1);
        setField(page->field("Цвет 2"), color2);
        ToastLog toasts(page);
        admintest::tap(page->saveButton());
        if (sent) {
            QTRY_VERIFY(s.closedWithTrue());
            QTRY_COMPARE(toasts.texts(), QStringList{"Сохранено"});
            QCOMPARE(s.lastSent("PUT", kSpringPath).value("colors"),
                     QJsonValue(QJsonArray{color1.trimmed(), color2.trimmed()}));
            return;
        }
        QTRY_COMPARE(toasts.texts(), QStringList{"Цвет — # и шесть цифр или букв A–F, например #FF7A00"});
        // The toast alone does not rule out a request sent beside it. The wait gives such a PUT
        // the time to arrive and be counted.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.sentCount("PUT", kSpringPath), 0);
        // No result means that the page is still open, so the colour can be corrected without
        // typing the rest again.
        QVERIFY(s.results().isEmpty());
    }

    // Open and save unchanged keeps the instants; a picked day and time go as that moment in UTC.
    void timesKeepTheirInstants_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sent");
        // A text without a zone is taken as UTC. Yekaterinburg is five hours ahead, so 09:07 shows
        // as 14:07 and goes back as 09:07 with a "Z".
        QTest::newRow("without zone") << "2026-03-05T09:07:00"
                                      << "05.03.2026 14:07"
                                      << "2026-03-05T09:07:00.000Z";
        // 21:00 at +03:00 is 18:00 UTC and so 23:00 in Yekaterinburg. The save writes the offset
        // as "Z", but the moment is the same.
        QTest::newRow("with zone") << "2026-10-31T21:00:00+03:00"
                                   << "31.10.2026 23:00"
                                   << "2026-10-31T18:00:00.000Z";
    }
    void timesKeepTheirInstants() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        // The shown texts and the picked time depend on the local zone, so it is fixed before the
        // page is built. Otherwise the expected values would hold only on some machines.
        ShopZoneGuard zone("Asia/Yekaterinburg");
        EditorSession s;
        CollectionEditor* page = s.collection(colEdSpring({{"sale_from", stored}}));
        QVERIFY(page);
        QCOMPARE(page->dateRow("Начало")->subtitle(), shown);
        QVERIFY(!page->dateRow("Начало")->clearButton());
        admintest::tap(page->dateRow("Конец")->chooseButton());
        // A picked time is local, unlike a stored text without a zone: 09:07 in Yekaterinburg goes
        // out as 04:07 UTC.
        QVERIFY(s.pickDateTime(QDate(2026, 3, 5), QTime(9, 7)));
        QTRY_COMPARE(page->dateRow("Конец")->subtitle(), QStringLiteral("05.03.2026 09:07"));
        admintest::tap(page->saveButton());
        QTRY_VERIFY(s.closedWithTrue());
        const QJsonObject body = s.lastSent("PUT", kSpringPath);
        QCOMPARE(body.value("sale_from"), QJsonValue(sent));
        QCOMPARE(body.value("sale_until"), QJsonValue("2026-03-05T04:07:00.000Z"));
    }

    // An upload answer without `kind` stores a picture; the banner reaches the collection with the save.
    void bannerUploadWithoutKindIsAPicture() {
        EditorSession s;
        // Starts from a video so that the kind has to change. With a stored picture, a page that
        // simply kept the old kind would pass as well.
        CollectionEditor* page = s.collection(colEdSpring({{"banner_kind", "video"}}));
        QVERIFY(page);
        s.server()->addFault(
            wallettest::reply("POST", "^/admin/shop/media$", QJsonObject{{"url", "/media/b2.png"}}));
        s.willPick("b2.png");
        admintest::tap(page->bannerButton());
        QTRY_COMPARE(page->banner(), std::optional<QString>("/media/b2.png"));
        QTRY_VERIFY(!page->uploading());
        QCOMPARE(page->bannerKind(), QStringLiteral("image"));
        QVERIFY(!s.offered.contains("mov"));
        QVERIFY(s.offered.contains("webm"));
        admintest::tap(page->saveButton());
        QTRY_VERIFY(s.closedWithTrue());
        const QJsonObject sent = s.lastSent("PUT", kSpringPath);
        QCOMPARE(sent.value("banner_url"), QJsonValue("/media/b2.png"));
        QCOMPARE(sent.value("banner_kind"), QJsonValue("image"));
    }

    // A reply that names no stored file is a failure: the banner and its kind stay as they were.
    void bannerRepliesWithoutAnAddressAreFailures_data() {
        QTest::addColumn<QJsonObject>("reply");
        // The reply says "video" while the collection holds "image", so a page that took over the
        // kind without an address would be caught.
        QTest::newRow("no url") << QJsonObject{{"kind", "video"}};
        // A number is not a text, so it counts as no address, the same as the empty text below.
        QTest::newRow("url a number") << QJsonObject{{"url", 3}, {"kind", "video"}};
        QTest::newRow("empty url") << QJsonObject{{"url", ""}};
    }
    void bannerRepliesWithoutAnAddressAreFailures() {
        QFETCH(QJsonObject, reply);
        EditorSession s;
        CollectionEditor* page = s.collection(colEdSpring());
        QVERIFY(page);
        s.server()->addFault(wallettest::reply("POST", "^/admin/shop/media$", reply));
        s.willPick("b2.png");
        ToastLog toasts(page);
        admintest::tap(page->bannerButton());
        QTRY_COMPARE(toasts.texts(), QStringList{"Что-то пошло не так"});
        QTRY_VERIFY(!page->uploading());
        QCOMPARE(page->banner(), std::optional<QString>("/media/spring.png"));
        QCOMPARE(page->bannerKind(), QStringLiteral("image"));
        QCOMPARE(page->bannerButton()->label(), QStringLiteral("Заменить баннер"));
        // The button is off while an upload runs, so a failed one has to turn it on again for
        // another try.
        QVERIFY(page->bannerButton()->isEnabled());
        // Saving still works after the failure and sends the old address, so the failed upload
        // leaves nothing behind in the form.
        admintest::tap(page->saveButton());
        QTRY_VERIFY(s.closedWithTrue());
        QCOMPARE(s.lastSent("PUT", kSpringPath).value("banner_url"), QJsonValue("/media/spring.png"));
    }

    // Save is held while the banner goes; "Отменить" keeps the banner held before and says so.
    void cancelledBannerKeepsTheOldOne() {
        EditorSession s;
        CollectionEditor* page = s.collection(colEdSpring());
        QVERIFY(page);
        // A separate server that leaves the upload hanging, so the state in the middle of it holds
        // still for as long as the checks need.
        ShopStalledSink sink;
        Api::setBaseUrl(sink.baseUrl());
        // The file is 24 MiB, large enough to be still on its way when the page is examined.
        s.willPick("huge.png", QByteArray(24 * 1024 * 1024, 'b'));
        admintest::tap(page->bannerButton());
        // The address may be switched back only after the upload has reached the sink, otherwise
        // it could go to the session's server and finish there.
        QTRY_VERIFY(sink.uploads() > 0);
        // New requests go to the session's server again. A PUT set off by the tap on the held save
        // would therefore be counted there, and the zero below means something.
        Api::setBaseUrl(s.server()->baseUrlText());
        QVERIFY(page->uploadBar()->isVisibleTo(page));
        QVERIFY(page->uploadBar()->cancelShown());
        QVERIFY(!page->saveButton()->isActive());
        QVERIFY(!page->bannerButton()->isEnabled());
        admintest::tap(page->saveButton());
        testsupport::settle(); // the upload is held: a save would have gone out at the tap
        QCOMPARE(s.sentCount("PUT", kSpringPath), 0);
        // Made only now, after the tap on the held save, so the one expected toast belongs to the
        // cancelling.
        ToastLog toasts(page);
        page->uploadBar()->findChild<DialogAction*>()->trigger();
        QTRY_VERIFY(!page->uploading());
        QCOMPARE(page->banner(), std::optional<QString>("/media/spring.png"));
        QVERIFY(page->saveButton()->isActive());
        QTRY_COMPARE(toasts.texts(), QStringList{"Загрузка отменена"});
    }

    void deleteAsksThenCloses_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void deleteAsksThenCloses() {
        QFETCH(bool, confirmed);
        EditorSession s;
        CollectionEditor* page = s.collection(colEdSpring());
        QVERIFY(page);
        ToastLog toasts(page);
        admintest::tap(page->deleteButton());
        // The answer in the dialog decides: "Удалить" sends one DELETE and closes the page,
        // "Отмена" sends none and leaves it open.
        QVERIFY(s.confirm(confirmed ? QStringLiteral("Удалить") : QStringLiteral("Отмена")));
        if (confirmed) {
            QTRY_VERIFY(s.closedWithTrue());
            QTRY_COMPARE(toasts.texts(), QStringList{"Коллекция удалена"});
            QCOMPARE(s.sentCount("DELETE", kSpringPath), 1);
        } else {
            // Cancelling gives no toast or closed page to wait for, so the quiet network serves as
            // the sign that no request follows.
            QVERIFY(testsupport::networkQuiet());
            QCOMPARE(s.sentCount("DELETE", kSpringPath), 0);
            QVERIFY(s.results().isEmpty());
        }
    }

    void blankTitleIsRefused() {
        EditorSession s;
        CollectionEditor* page = s.collection(colEdSpring());
        QVERIFY(page);
        ToastLog toasts(page);
        // Blanks alone count as no title, so the page has to look at the trimmed text.
        setField(page->field("Название"), "   ");
        admintest::tap(page->saveButton());
        QTRY_COMPARE(toasts.texts(), QStringList{"Напиши название"});
        QCOMPARE(s.sentCount("PUT", kSpringPath), 0);
    }

    void pictures() {
        // The size has the 2:1 shape named in the banner's hint. A new QImage holds undefined
        // pixels, and the gradient drawn over its whole rectangle is what sets them.
        QImage banner(800, 400, QImage::Format_ARGB32);
        QPainter p(&banner);
        QLinearGradient gradient(0, 0, 800, 400);
        gradient.setColorAt(0, QColor(0xFFFF7A00));
        gradient.setColorAt(1, QColor(0xFF1A0B2E));
        p.fillRect(banner.rect(), gradient);
        p.setPen(Qt::white);
        p.setFont(QFont(QString(), 48, QFont::Bold));
        p.drawText(banner.rect(), Qt::AlignCenter, QStringLiteral("Весна"));
        // Painting has to be over before the image is saved, so the painter is ended here and not
        // left to its destructor.
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The buffer must be open for writing before save can use it. It writes into bytes, which
        // each turn of the loops then hands to the server.
        buffer.open(QIODevice::WriteOnly);
        banner.save(&buffer, "PNG");
        // Makes four pictures, light and dark at 420 and at 900 wide. Each has a session of its
        // own, so no theme or size carries over to the next.
        for (const bool light : {true, false}) {
            for (const int width : {420, 900}) {
                EditorSession s;
                s.console.w.setLight(light);
                // Put in before the page opens, because the page asks for it by the banner_url
                // from colEdSpring.
                s.server()->data().media.insert("spring.png", bytes);
                CollectionEditor* page = s.collection(colEdSpring({{"sale_from", "2026-03-01T00:00:00Z"},
                                                                   {"sale_until", "2026-05-31T21:00:00Z"}}),
                                                      QSize(width, 900));
                QVERIFY(page);
                QVERIFY(testsupport::waitUntil(
                    [page] {
                        // Until the picture is loaded the media or its content may be missing or
                        // of another type. qobject_cast gives null for both, and the wait goes on
                        // until the image really has its picture.
                        auto* media = qobject_cast<ShopMedia*>(page->bannerFrame()->media());
                        auto* image = media ? qobject_cast<ShopImage*>(media->content()) : nullptr;
                        return image && image->hasPicture();
                    },
                    5000));
                // Widths below 600 are named narrow, so the first turn, light at 420, saves
                // admin_shop_collection_light_narrow.
                testsupport::saveScreen(s.console.w.window.get(),
                                        QStringLiteral("admin_shop_collection_%1_%2")
                                            .arg(light ? "light" : "dark", width < 600 ? "narrow" : "wide"));
            }
        }
    }
};

QUORVANE_TEST(CollectionEditorTest)
#include "collection_editor_test.moc"
