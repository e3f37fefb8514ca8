// The shop item editor: its start values, its checks and the map it sends, the media uploads, the
// collection choice, the dates and the delete answer.
#include "shop/shop_controls.h"
#include "shop_editor_fixture.h"
#include "test_support.h"
#include "ui/shop_media.h"

#include <QBuffer>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace shopedtest;

namespace {

// An item of the catalogue with its media, as the list gives it.
QJsonObject shopEdItem(QJsonObject extra = {}) {
    // The id matches kItemsPath, so a save or delete of this item is counted under that path. A
    // test that changes the id has to look under another one.
    QJsonObject item{{"id", "cv_moon"},
                     {"kind", "cover"},
                     {"title", "Луна"},
                     {"price", 300},
                     {"discount", 10},
                     {"media_url", "/media/moon.png"},
                     {"media_kind", "image"},
                     {"rarity", "epic"},
                     {"preview_url", "/media/moon.png"},
                     {"sort", 4},
                     {"active", true}};
    // insert() replaces the value of a key that is already there, so `extra` both adds and
    // overrides: {{"kind", "frame"}} gives the same item as a frame, still at price 300.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        item.insert(it.key(), it.value());
    return item;
}

// Returns the labels of all selected chips, so comparing with a list of one label also proves that
// no second chip is selected.
QStringList shopEdSelected(const QList<shop::Chip*>& chips) {
    QStringList labels;
    for (shop::Chip* chip : chips)
        if (chip->isSelected()) labels.append(chip->label());
    return labels;
}

// A picture for the review shots: a diagonal gradient of two colours.
QByteArray shopEdPicture(QSize size, QPair<QRgb, QRgb> colors) {
    // The pixels of a new QImage are not initialised. That does no harm here, because the gradient
    // fills the whole rectangle and the caller passes opaque colours.
    QImage picture(size, QImage::Format_ARGB32);
    QPainter p(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromRgba(colors.first));
    gradient.setColorAt(1, QColor::fromRgba(colors.second));
    p.fillRect(picture.rect(), gradient);
    // Painting is ended before the image is encoded, so that the painter is no longer active on it
    // when save() reads the pixels.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into `bytes` through the pointer, so `bytes` has to be declared
    // first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// A golden ring with a transparent hole, as a frame is drawn.
QByteArray shopEdRing() {
    QImage picture(400, 400, QImage::Format_ARGB32);
    // The ring leaves most pixels untouched, so they have to be cleared first; otherwise the hole
    // would show whatever the memory held.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline: a circle of radius 160 with a width of 40 covers radii
    // 140 to 180, which leaves 20 pixels free at each side of the 400 pixel picture.
    p.setPen(QPen(QColor(0xFFE0B040), 40));
    p.drawEllipse(QRectF(40, 40, 320, 320));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Waits until the editor's media frame shows its picture.
bool shopEdPictureShown(ShopItemEditor* page) {
    return testsupport::waitUntil(
        [page] {
            // qobject_cast gives null for null or for another type, so a frame that has no media
            // or no picture yet just makes this turn false and the wait goes on, up to five
            // seconds.
            auto* media = qobject_cast<ShopMedia*>(page->mediaFrame()->media());
            auto* image = media ? qobject_cast<ShopImage*>(media->content()) : nullptr;
            return image && image->hasPicture();
        },
        5000);
}

const QString kItemsPath = QStringLiteral("/admin/shop/items/cv_moon");

} // namespace

// Each test makes its own EditorSession, so server data, picker and popped results do not pass
// from one row to the next. The usual path is: item() stores the map on the server and pushes the
// editor, the test changes fields or files and taps save, then it waits for the toast and for the
// page to close with true, and finally reads the body the server took. The server's faults have to
// be added before the tap that should meet them.
class ShopItemEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newItemStartsFromTheDefaults() {
        EditorSession s;
        // An empty map opens the editor for a new item: it has an id field and no delete button.
        // The collection given here is merely offered, not chosen.
        ShopItemEditor* page = s.item({}, {{{"id", "spring"}, {"title", "Весна"}}});
        QVERIFY(page);
        QCOMPARE(page->title(), QStringLiteral("Новый товар"));
        QVERIFY(!page->deleteButton());
        QVERIFY(page->field("id (необязательно)"));
        QCOMPARE(shopEdSelected(page->kindChips()), QStringList{"Обложка"});
        QCOMPARE(shopEdSelected(page->rarityChips()), QStringList{"Обычный"});
        QCOMPARE(page->field("Цена (0 — бесплатно)")->text(), QStringLiteral("100"));
        QCOMPARE(page->field("Скидка %")->text(), QStringLiteral("0"));
        QCOMPARE(page->field("Порядок (меньше — выше)")->text(), QStringLiteral("0"));
        QCOMPARE(page->field("Тираж (пусто — без лимита)")->text(), QString());
        QVERIFY(page->switchRow("Включён")->value());
        // The label is passed as the message, so a failure names the switch that was on.
        for (const char* off : {"Бесплатно с Premium", "Только для Premium", "Хит (в подборке на главной)"})
            QVERIFY2(!page->switchRow(off)->value(), off);
        QCOMPARE(page->dateRow("Скидка до")->subtitle(), QStringLiteral("без срока"));
        QCOMPARE(page->dateRow("Начало продажи")->subtitle(), QStringLiteral("сразу"));
        QCOMPARE(page->dateRow("Конец продажи")->subtitle(), QStringLiteral("без срока"));
        // isVisibleTo(page) asks whether the button would show if the page did, so the answer does
        // not depend on the page itself being visible at this moment.
        QVERIFY(!page->dateRow("Начало продажи")->clearButton()->isVisibleTo(page));
        QCOMPARE(page->collectionRow()->subtitle(), QStringLiteral("Без коллекции"));
        QCOMPARE(page->fileButton()->label(), QStringLiteral("Загрузить файл"));
        QVERIFY(!page->previewButton()->isVisibleTo(page));
        QCOMPARE(page->mediaFrame()->hint(), AdminShopItem::hintOf("cover"));

        // A new item's kind is chosen by its chip; an existing item's chips are inert.
        admintest::tap(page->kindChips()[3]);
        QCOMPARE(page->kind(), QStringLiteral("wallpaper"));
        QCOMPARE(page->mediaFrame()->hint(), QStringLiteral("Вертикаль 9:16. Картинка или видео mp4"));
        // Pushed directly and not through item(), so this item is not stored on the server;
        // nothing is saved in this part. Its id is what turns the chips inert and takes the id
        // field away.
        ShopItemEditor* existing = s.push(new ShopItemEditor(shopEdItem(), {}));
        admintest::tap(existing->kindChips()[1]);
        QCOMPARE(existing->kind(), QStringLiteral("cover"));
        QVERIFY(!existing->field("id (необязательно)"));
    }

    // The checks in their order, and the numbers a save sends.
    void checksAndNumbers_data() {
        // The first four columns are typed into the fields as they stand. Several refused rows
        // break more than one rule at once, and the expected text shows which check comes first.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("supply");
        QTest::addColumn<bool>("media");
        QTest::addColumn<QString>("refusal"); // empty: saved
        QTest::addColumn<QJsonValue>("sentDiscount");
        QTest::addColumn<QJsonValue>("sentSupply");
        // Fills the last two columns of the refused rows, which return before these are compared.
        const QJsonValue none;
        // Title, price, discount and media are all wrong here, and just the title is named: it is
        // checked first.
        QTest::newRow("blank title first") << "  "
                                           << ""
                                           << "99"
                                           << "" << false << "Напиши название" << none << none;
        // The discount and the media are wrong too, so the price is checked before both. An empty
        // price is refused, not read as 0.
        QTest::newRow("empty price") << "Луна"
                                     << ""
                                     << "96"
                                     << "" << false << "Цена — целое число от 0" << none << none;
        QTest::newRow("negative price") << "Луна"
                                        << "-1"
                                        << "0"
                                        << "" << true << "Цена — целое число от 0" << none << none;
        QTest::newRow("letters for price") << "Луна"
                                           << "сто"
                                           << "0"
                                           << "" << true << "Цена — целое число от 0" << none << none;
        // 96 is the first value above the limit. The price 0 passes as free, and the missing media
        // is not named yet, so the discount comes before it.
        QTest::newRow("discount 96") << "Луна"
                                     << "0"
                                     << "96"
                                     << "" << false << "Скидка — от 0 до 95%" << none << none;
        QTest::newRow("discount below 0") << "Луна"
                                          << "10"
                                          << "-5"
                                          << "" << true << "Скидка — от 0 до 95%" << none << none;
        // Everything else is valid, so this reaches the media check, the last of the four.
        QTest::newRow("no media") << "Луна"
                                  << "10"
                                  << "5"
                                  << "" << false << "Загрузи картинку или видео" << none << none;
        // 95 is the highest discount allowed. An empty edition goes as null, which means no limit.
        QTest::newRow("discount 95, empty edition")
            << "Луна"
            << "0"
            << "95"
            << "" << true << "" << QJsonValue(95) << QJsonValue(QJsonValue::Null);
        // An empty discount counts as 0, unlike an empty price. An edition that is no number is
        // not refused either but goes as null, like an empty one.
        QTest::newRow("empty discount, wordy edition")
            << "Луна"
            << "10"
            << ""
            << "много" << true << "" << QJsonValue(0) << QJsonValue(QJsonValue::Null);
        // 0 is a limit of its own and must not be sent as null. The blanks around the discount are
        // dropped, so " 5 " goes as 5.
        QTest::newRow("edition 0") << "Луна"
                                   << "10"
                                   << " 5 "
                                   << "0" << true << "" << QJsonValue(5) << QJsonValue(0);
    }
    void checksAndNumbers() {
        QFETCH(QString, title);
        QFETCH(QString, price);
        QFETCH(QString, discount);
        QFETCH(QString, supply);
        QFETCH(bool, media);
        QFETCH(QString, refusal);
        QFETCH(QJsonValue, sentDiscount);
        QFETCH(QJsonValue, sentSupply);
        EditorSession s;
        QJsonObject item = shopEdItem();
        // The key has to go before the editor is built, since the page takes its media from the
        // map.
        if (!media) item.remove("media_url");
        ShopItemEditor* page = s.item(item);
        QVERIFY(page);
        // Made before the tap, so that a toast shown at once is recorded.
        ToastLog toasts(page);
        setField(page->field("Название"), title);
        setField(page->field("Цена (0 — бесплатно)"), price);
        setField(page->field("Скидка %"), discount);
        setField(page->field("Тираж (пусто — без лимита)"), supply);
        admintest::tap(page->saveButton());
        if (!refusal.isEmpty()) {
            // The whole list is compared: one toast, so the first failed check ends the save and
            // the later ones stay silent.
            QTRY_COMPARE(toasts.texts(), QStringList{refusal});
            QVERIFY(!page->saving());
            // The refusal comes from the editor itself; the server has not been asked.
            QCOMPARE(s.sentCount("PUT", kItemsPath), 0);
            return;
        }
        // This holds when exactly one result was popped and it is true, so a page that closed
        // twice or without a result would fail too.
        QTRY_VERIFY(s.closedWithTrue());
        QTRY_COMPARE(toasts.texts(), QStringList{"Сохранено"});
        const QJsonObject sent = s.lastSent("PUT", kItemsPath);
        // Compared as JSON numbers: the field's text "10" has to arrive as 10, and a string "10"
        // would fail.
        QCOMPARE(sent.value("price"), QJsonValue(price.toInt()));
        QCOMPARE(sent.value("discount"), sentDiscount);
        QCOMPARE(sent.value("supply"), sentSupply);
        // The id of an existing item travels in the path and is not repeated in the body.
        QVERIFY(!sent.contains("id"));
        QCOMPARE(sent.value("title").toString(), title.trimmed());
        // The order field was not touched, so the item's own 4 has to come back and not the 0 of a
        // new item.
        QCOMPARE(sent.value("sort"), QJsonValue(4));
    }

    // A new item is created by POST with the map's keys, its id only when typed.
    void newItemIsCreated() {
        EditorSession s;
        ShopItemEditor* page = s.item({});
        QVERIFY(page);
        // The picker has to be installed before the file button is tapped. Without bytes, willPick
        // writes a real 64 by 64 PNG.
        s.willPick("moon.png");
        admintest::tap(page->fileButton());
        // Both conditions are needed: before the upload begins nothing is uploading, and while it
        // runs a save would be held.
        QTRY_VERIFY(page->media() && !page->uploading());
        setField(page->field("Название"), " Луна ");
        // Letters in the order field are not refused: the body below carries 0, whereas letters in
        // the price stop the save.
        setField(page->field("Порядок (меньше — выше)"), "abc");
        // Copied now, because the save closes the page and the address is needed afterwards.
        const QString media = *page->media();
        ToastLog toasts(page);
        admintest::tap(page->saveButton());
        QTRY_VERIFY(s.closedWithTrue());
        QTRY_COMPARE(toasts.texts(), QStringList{"Товар добавлен"});
        const QJsonObject sent = s.lastSent("POST", "/admin/shop/items");
        // Compared as a whole, so an extra or a missing key fails. That also proves that the
        // untyped id is left out, while unset dates, edition and collection are sent as null and
        // not dropped. A picture is its own preview, so media_url and preview_url are the same
        // address.
        const QJsonObject expected{{"kind", "cover"},
                                   {"title", "Луна"},
                                   {"description", ""},
                                   {"price", 100},
                                   {"discount", 0},
                                   {"discount_until", QJsonValue::Null},
                                   {"premium_free", false},
                                   {"premium_only", false},
                                   {"rarity", "common"},
                                   {"collection", QJsonValue::Null},
                                   {"tags", ""},
                                   {"media_url", media},
                                   {"media_kind", "image"},
                                   {"preview_url", media},
                                   {"supply", QJsonValue::Null},
                                   {"sale_from", QJsonValue::Null},
                                   {"sale_until", QJsonValue::Null},
                                   {"active", true},
                                   {"featured", false},
                                   {"sort", 0}};
        QCOMPARE(sent, expected);
    }

    // The id field promises Latin letters, digits and "_": anything else is refused before sending.
    void typedIdIsChecked_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("sent");
        QTest::newRow("Cyrillic and a blank") << "плохой id" << false;
        QTest::newRow("a dash") << "cv-moon" << false;
        // Blanks at the ends are trimmed before the check, so " cv_hw_moon2 " passes and goes as
        // "cv_hw_moon2". A blank inside, as in the first row, is refused.
        QTest::newRow("latin, digits, underscore, blanks around") << " cv_hw_moon2 " << true;
    }
    void typedIdIsChecked() {
        QFETCH(QString, id);
        QFETCH(bool, sent);
        EditorSession s;
        ShopItemEditor* page = s.item({});
        QVERIFY(page);
        s.willPick("moon.png");
        admintest::tap(page->fileButton());
        // The media has to be in place first, so that the id is the one thing left that can stop
        // the save.
        QTRY_VERIFY(page->media() && !page->uploading());
        setField(page->field("Название"), "Луна");
        setField(page->field("id (необязательно)"), id);
        ToastLog toasts(page);
        admintest::tap(page->saveButton());
        if (sent) {
            QTRY_VERIFY(s.closedWithTrue());
            QCOMPARE(s.lastSent("POST", "/admin/shop/items").value("id"), QJsonValue(id.trimmed()));
            return;
        }
        QTRY_COMPARE(toasts.texts(), QStringList{"ID — только латиница, цифры и _"});
        // A request could still be on its way after the toast, so the count of zero is taken once
        // the network is quiet.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.sentCount("POST", "/admin/shop/items"), 0);
        QVERIFY(s.results().isEmpty());
    }

    // Without collections the choice offers only "Без коллекции".
    void withoutCollectionsOnlyNoneIsOffered() {
        EditorSession s;
        ShopItemEditor* page = s.item(shopEdItem({}), {});
        QVERIFY(page);
        admintest::tap(page->collectionRow());
        QWidget* window = s.console.w.window.get();
        // Entries are named by their position, and 0 is the choice of no collection.
        QTRY_VERIFY(overlayNamed(window, QStringLiteral("collectionEntry-0")));
        QCOMPARE(qobject_cast<ListRow*>(overlayNamed(window, "collectionEntry-0"))->title(),
                 QStringLiteral("Без коллекции"));
        // Asked after entry 0 has been found; before the choice is open, this would hold for any
        // list.
        QVERIFY(!overlayNamed(window, "collectionEntry-1"));
    }

    // A collection missing from the list shows as none yet is kept; picking "Без коллекции" drops it.
    void unknownCollectionSurvivesUntilNoneIsChosen_data() {
        // The position in the choice, not in `collections`: 0 is none and the list follows from 1,
        // so 2 is the second collection, "autumn".
        QTest::addColumn<int>("entry"); // -1: none picked
        QTest::addColumn<QJsonValue>("sent");
        // Saving without touching the row sends "ghost" back, although the row reads "Без
        // коллекции". The link is not lost just because the editor cannot name it.
        QTest::newRow("untouched") << -1 << QJsonValue("ghost");
        QTest::newRow("none chosen") << 0 << QJsonValue(QJsonValue::Null);
        QTest::newRow("a listed one") << 2 << QJsonValue("autumn");
    }
    void unknownCollectionSurvivesUntilNoneIsChosen() {
        QFETCH(int, entry);
        QFETCH(QJsonValue, sent);
        EditorSession s;
        const QList<QJsonObject> collections = {{{"id", "spring"}, {"title", "Весна"}},
                                                {{"id", "autumn"}, {"title", "Осень"}}};
        ShopItemEditor* page = s.item(shopEdItem({{"collection", "ghost"}}), collections);
        QVERIFY(page);
        // The same text stands for an unknown collection and for none, so the difference can be
        // seen in the saved body alone.
        QCOMPARE(page->collectionRow()->subtitle(), QStringLiteral("Без коллекции"));
        if (entry >= 0) {
            admintest::tap(page->collectionRow());
            QWidget* window = s.console.w.window.get();
            QWidget* row = nullptr;
            // The assignment inside the condition keeps the row once the polling finds it; the
            // extra parentheses make the assignment one expression for the macro.
            QTRY_VERIFY((row = overlayNamed(window, QStringLiteral("collectionEntry-%1").arg(entry))));
            QCOMPARE(qobject_cast<ListRow*>(overlayNamed(window, "collectionEntry-1"))->title(),
                     QStringLiteral("Весна"));
            admintest::tap(row);
            // Choosing entry 0 really empties the value, from "ghost" to nullopt, and does not
            // merely leave the text as it was.
            QTRY_COMPARE(page->collection(), entry ? std::optional<QString>("autumn") : std::nullopt);
            QCOMPARE(page->collectionRow()->subtitle(), entry ? QStringLiteral("Осень") : "Без коллекции");
        }
        admintest::tap(page->saveButton());
        QTRY_VERIFY(s.closedWithTrue());
        QCOMPARE(s.lastSent("PUT", kItemsPath).value("collection"), sent);
    }

    // Pictures only for frames and effects; a picture for a video item turns it into a picture with
    // itself as the preview; a video takes the still the server made of it.
    void mediaUploads_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("videoOffered");
        QTest::addColumn<QString>("mediaKind");
        QTest::addColumn<QString>("previewFrom"); // "media": the upload itself; "still": the server's still
        // The item starts as a video like the other rows, yet mp4 is not offered: the item's kind
        // decides the extensions, not the media it holds.
        QTest::newRow("frame: pictures only") << "frame"
                                              << "ring.png" << false << "image"
                                              << "media";
        QTest::newRow("video cover gets a picture") << "cover"
                                                    << "moon.png" << true << "image"
                                                    << "media";
        // The one row that stays a video. Its preview has to come from the upload's reply, since a
        // video cannot serve as its own still.
        QTest::newRow("wallpaper video takes the server's still") << "wallpaper"
                                                                  << "sea.mp4" << true << "video"
                                                                  << "still";
    }
    void mediaUploads() {
        QFETCH(QString, kind);
        QFETCH(QString, file);
        QFETCH(bool, videoOffered);
        QFETCH(QString, mediaKind);
        QFETCH(QString, previewFrom);
        EditorSession s;
        // Each row begins with a video and a separate preview, so that a media kind or preview
        // left over from before the upload can be told from a new one.
        ShopItemEditor* page = s.item(shopEdItem({{"kind", kind},
                                                  {"media_kind", "video"},
                                                  {"media_url", "/media/old.mp4"},
                                                  {"preview_url", "/media/old.png"}}));
        QVERIFY(page);
        QVERIFY(page->previewButton()->isVisibleTo(page));
        QCOMPARE(page->previewButton()->label(), QStringLiteral("Сменить превью"));
        // Empty bytes make willPick write a real PNG. The mp4 is a few words of text, so the test
        // needs no playable file.
        s.willPick(file, file.endsWith(".mp4") ? QByteArray("not really a video") : QByteArray());
        admintest::tap(page->fileButton());
        // Not uploading is also true before the upload starts, so the change of address has to be
        // awaited with it.
        QTRY_VERIFY(!page->uploading() && page->media() != "/media/old.mp4");
        // `offered` is filled by the picker when the editor asks it for a file, so it can be read
        // after the tap and not before.
        QCOMPARE(s.offered.contains("mp4"), videoOffered);
        QCOMPARE(s.offered.contains("png"), true);
        QCOMPARE(page->mediaKind(), mediaKind);
        if (previewFrom == "media") {
            QCOMPARE(page->preview(), page->media());
        } else {
            // Three addresses have to differ: the still, the new video, and the old preview, which
            // would otherwise go on showing the replaced video.
            QVERIFY(page->preview() && page->preview() != page->media() &&
                    page->preview() != "/media/old.png");
            QVERIFY(page->preview()->startsWith("/media/"));
        }
        // A picture is its own preview, so the button for a separate one goes away as soon as the
        // media is no longer a video.
        QCOMPARE(page->previewButton()->isVisibleTo(page), mediaKind == "video");
        QCOMPARE(page->fileButton()->label(), QStringLiteral("Заменить файл"));
    }

    // A reply that names no stored file is a failure for the media and the preview alike: what was held
    // stays and the error text shows.
    void uploadRepliesWithoutAnAddressAreFailures_data() {
        // Chooses the button that is tapped: the preview's when true, the media's when false. Both
        // post to the same path.
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QJsonObject>("reply");
        // The reply has a kind and a preview but no url. Taking over the usable part would change
        // the preview held, so the reply has to be refused whole.
        QTest::newRow("media, no url")
            << false << QJsonObject{{"kind", "video"}, {"preview_url", "/media/s.png"}};
        // A number is not turned into the text "12". The kind "image" differs from the held
        // "video", so a kind applied before the url was checked would show.
        QTest::newRow("media, url a number") << false << QJsonObject{{"url", 12}, {"kind", "image"}};
        QTest::newRow("media, empty url") << false << QJsonObject{{"url", ""}, {"kind", "image"}};
        QTest::newRow("preview, no url") << true << QJsonObject{{"kind", "image"}};
        QTest::newRow("preview, url a list") << true << QJsonObject{{"url", QJsonArray{"/media/a.png"}}};
    }
    void uploadRepliesWithoutAnAddressAreFailures() {
        QFETCH(bool, preview);
        QFETCH(QJsonObject, reply);
        EditorSession s;
        ShopItemEditor* page = s.item(shopEdItem(
            {{"media_kind", "video"}, {"media_url", "/media/old.mp4"}, {"preview_url", "/media/old.png"}}));
        QVERIFY(page);
        // Answers the upload with the row's body in place of the server's own, so the request
        // itself succeeds and the content is what fails.
        s.server()->addFault(wallettest::reply("POST", "^/admin/shop/media$", reply));
        s.willPick("moon.png");
        ToastLog toasts(page);
        admintest::tap(preview ? page->previewButton() : page->fileButton());
        QTRY_COMPARE(toasts.texts(), QStringList{"Что-то пошло не так"});
        QTRY_VERIFY(!page->uploading());
        // Media, kind and preview are compared together, because a half applied reply could leave
        // a picture's kind on a video's address.
        QCOMPARE(page->media(), std::optional<QString>("/media/old.mp4"));
        QCOMPARE(page->mediaKind(), QStringLiteral("video"));
        QCOMPARE(page->preview(), std::optional<QString>("/media/old.png"));
        // After the failure the bar is gone and the button works again, so another file can be
        // tried without reopening the page.
        QVERIFY(!page->uploadBar()->isVisibleTo(page));
        QVERIFY(page->fileButton()->isEnabled());
        // Exactly one request: a bad reply is not answered by sending the file again.
        QCOMPARE(s.sentCount("POST", "/admin/shop/media"), 1);
    }

    // Save is held while a file goes; "Отменить" keeps the media held before and says so.
    void cancelledUploadKeepsTheMediaAndSaveWaits() {
        EditorSession s;
        ShopItemEditor* page = s.item(shopEdItem());
        QVERIFY(page);
        // Declared after the session, so it is destroyed first, and it has to live until the
        // cancel below, since it holds the upload's connection.
        ShopStalledSink sink;
        // Changed before the tap, so that the upload goes to the sink.
        Api::setBaseUrl(sink.baseUrl());
        // 24 MiB is far more than the sink's 64 KiB receive buffer, and the sink never reads an
        // upload, so the body cannot be sent to its end and the upload stays open for the checks.
        s.willPick("big.png", QByteArray(24 * 1024 * 1024, 'p'));
        admintest::tap(page->fileButton());
        // The sink counts a connection as an upload when its first byte is not "G", so the GET
        // that comes before does not end this wait.
        QTRY_VERIFY(sink.uploads() > 0);
        // The upload goes to the sink; anything sent from now on reaches the demo server.
        Api::setBaseUrl(s.server()->baseUrlText());
        QVERIFY(page->uploadBar()->isVisibleTo(page));
        QVERIFY(page->uploadBar()->text().startsWith(QStringLiteral("Загружаю: ")));
        QVERIFY(page->uploadBar()->cancelShown());
        QVERIFY(!page->saveButton()->isActive());
        QVERIFY(!page->fileButton()->isEnabled());
        // The button is inactive, and the tap checks that this really holds the save back and is
        // not just a matter of looks.
        admintest::tap(page->saveButton());
        testsupport::settle(); // the upload is held: a save would have gone out at the tap
        QCOMPARE(s.sentCount("PUT", kItemsPath), 0);
        QVERIFY(s.results().isEmpty());

        ToastLog toasts(page);
        // Triggers the bar's own action, the "Отменить" shown while a file goes.
        page->uploadBar()->findChild<DialogAction*>()->trigger();
        QTRY_VERIFY(!page->uploading());
        QVERIFY(!page->uploadBar()->isVisibleTo(page));
        // The address from before the upload is still held, and save is active again, so the item
        // can be saved as if no file had been picked.
        QCOMPARE(page->media(), std::optional<QString>("/media/moon.png"));
        QVERIFY(page->saveButton()->isActive());
        QVERIFY(page->fileButton()->isEnabled());
        QTRY_COMPARE(toasts.texts(), QStringList{"Загрузка отменена"});
        // Cancelling ends the upload alone; the editor stays open.
        QVERIFY(s.results().isEmpty());
    }

    // Only a boolean `hidden` says what happened; without it the delete is a failure and the page stays.
    void deleteAnswerNamesWhatHappened_data() {
        QTest::addColumn<QJsonValue>("hidden");
        QTest::addColumn<QString>("toast");
        // The server reports that the item was hidden and not removed, and the toast tells the two
        // apart.
        QTest::newRow("bought before") << QJsonValue(true) << "Снят с продажи";
        QTest::newRow("never bought") << QJsonValue(false) << "Удалён";
        QTest::newRow("no answer key") << QJsonValue() << "Что-то пошло не так";
        // 1 is not taken as true. Guessing here could announce a removal or a hiding that the
        // server never reported.
        QTest::newRow("hidden as a number") << QJsonValue(1) << "Что-то пошло не так";
    }
    void deleteAnswerNamesWhatHappened() {
        QFETCH(QJsonValue, hidden);
        QFETCH(QString, toast);
        EditorSession s;
        ShopItemEditor* page = s.item(shopEdItem());
        QVERIFY(page);
        QJsonObject answer;
        if (!hidden.isUndefined()) answer.insert("hidden", hidden);
        // The reply is prepared before the tap, and the pattern ends in $, so it fits this one
        // item's path.
        s.server()->addFault(wallettest::reply("DELETE", "^/admin/shop/items/cv_moon$", answer));
        ToastLog toasts(page);
        admintest::tap(page->deleteButton());
        // The delete is asked about first. confirm() waits up to three seconds for the dialog and
        // triggers its action; without it no request would go out.
        QVERIFY(s.confirm(QStringLiteral("Удалить")));
        QTRY_COMPARE(toasts.texts(), QStringList{toast});
        // Exactly one request for every row, so an answer that is not understood does not lead to
        // a second delete.
        QCOMPARE(s.sentCount("DELETE", kItemsPath), 1);
        if (hidden.isBool()) {
            QTRY_VERIFY(s.closedWithTrue());
        } else {
            // A late close would slip past an immediate check, so the page is looked at once the
            // network is quiet.
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(s.results().isEmpty());
            QCOMPARE(s.console.w.nav()->top(), page);
        }
    }

    // Open and save unchanged: the server gets the same instants, whether they came with a zone or not.
    void unchangedTimesGoBackAsTheSameInstants_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QJsonValue>("sent");
        // A time without a zone is read as UTC and not as local time: 09:07 shows as 14:07 in
        // UTC+5 and goes back as 09:07 with a Z.
        QTest::newRow("without zone") << "2026-03-05T09:07:00"
                                      << "05.03.2026 14:07" << QJsonValue("2026-03-05T09:07:00.000Z");
        QTest::newRow("UTC") << "2026-03-05T09:07:00.000Z"
                             << "05.03.2026 14:07" << QJsonValue("2026-03-05T09:07:00.000Z");
        // 21:00 at +03:00 is 18:00 UTC, shown as 23:00 in UTC+5. The body carries the same instant
        // written in UTC, not the text that came.
        QTest::newRow("three hours ahead") << "2026-10-31T21:00:00+03:00"
                                           << "31.10.2026 23:00" << QJsonValue("2026-10-31T18:00:00.000Z");
        // A text that is no time reads as no date, and the save then sends null in its place.
        QTest::newRow("unreadable") << "скоро"
                                    << "без срока" << QJsonValue(QJsonValue::Null);
    }
    void unchangedTimesGoBackAsTheSameInstants() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QJsonValue, sent);
        // Declared before the session, so the old zone comes back after the page is gone. The
        // fixed zone keeps the expected texts the same on every machine.
        ShopZoneGuard zone("Asia/Yekaterinburg"); // UTC+5, no summer time
        EditorSession s;
        // The same text goes into all three dates, and the loop at the end checks every one, since
        // each is sent under its own key. The shown text is compared on the discount row; an empty
        // start reads "сразу" and not "без срока".
        ShopItemEditor* page =
            s.item(shopEdItem({{"sale_from", stored}, {"sale_until", stored}, {"discount_until", stored}}));
        QVERIFY(page);
        QCOMPARE(page->dateRow("Скидка до")->subtitle(), shown);
        admintest::tap(page->saveButton());
        QTRY_VERIFY(s.closedWithTrue());
        const QJsonObject body = s.lastSent("PUT", kItemsPath);
        for (const char* key : {"sale_from", "sale_until", "discount_until"})
            QCOMPARE(body.value(key), sent);
    }

    // A picked day and time show as picked and go as that moment in UTC; a cleared date goes as null.
    void pickedAndClearedDates() {
        ShopZoneGuard zone("Asia/Yekaterinburg");
        EditorSession s;
        // The discount starts with a date, so that there is something to clear later in the test.
        ShopItemEditor* page = s.item(shopEdItem({{"discount_until", "2026-05-01T00:00:00Z"}}));
        QVERIFY(page);
        ShopDateRow* start = page->dateRow("Начало продажи");
        admintest::tap(start->chooseButton());
        // Answers two questions in turn, the day and then the time, and returns once the time
        // question has closed.
        QVERIFY(s.pickDateTime(QDate(2026, 3, 5), QTime(9, 7)));
        // The row shows local time just as it was picked; the conversion to UTC is seen in the
        // body at the end.
        QTRY_COMPARE(start->subtitle(), QStringLiteral("05.03.2026 09:07"));
        QVERIFY(start->clearButton()->isVisibleTo(page));

        // A cancelled time question leaves the end as it was.
        ShopDateRow* end = page->dateRow("Конец продажи");
        admintest::tap(end->chooseButton());
        QTRY_VERIFY(s.console.w.window->findChild<QCalendarWidget*>("shopDatePicker"));
        // The question has its title, and the calendar the theme's look: weekends read like other days.
        auto* calendar = s.console.w.window->findChild<QCalendarWidget*>("shopDatePicker");
        QCOMPARE(s.console.w.window->findChild<DialogCard*>("datePickerCard")->title(),
                 QStringLiteral("Выбери дату"));
        // QCalendarWidget paints weekends red by default, so the main text colour on Sunday proves
        // that the theme's format was set.
        QCOMPARE(calendar->weekdayTextFormat(Qt::Sunday).foreground().color(), roleColor(TextRole::Main));
        QVERIFY(calendar->styleSheet().contains(accentColor().name()));
        // The look is switched for the dark shot and then back, so the test goes on in light as it
        // began.
        s.console.w.setLight(false);
        s.console.w.save(QStringLiteral("admin_shop_date_picker_dark"));
        s.console.w.setLight(true);
        s.console.w.save(QStringLiteral("admin_shop_date_picker"));
        // The cancel is given while the calendar is open, so the end date is left before any time
        // has been chosen.
        dialogAction(page, QStringLiteral("Отмена"))->trigger();
        QTRY_VERIFY(!s.console.w.window->findChild<QCalendarWidget*>("shopDatePicker"));
        QCOMPARE(end->subtitle(), QStringLiteral("без срока"));

        ShopDateRow* discount = page->dateRow("Скидка до");
        // Clearing takes effect at once, without a question, so the row is checked without
        // waiting.
        admintest::tap(discount->clearButton());
        QCOMPARE(discount->subtitle(), QStringLiteral("без срока"));
        QVERIFY(!discount->clearButton()->isVisibleTo(page));
        admintest::tap(page->saveButton());
        QTRY_VERIFY(s.closedWithTrue());
        const QJsonObject body = s.lastSent("PUT", kItemsPath);
        // 09:07 in UTC+5 is 04:07 UTC, on the same day.
        QCOMPARE(body.value("sale_from"), QJsonValue("2026-03-05T04:07:00.000Z"));
        // The cancelled question left no trace: the end goes as null, just like the date that was
        // cleared.
        QCOMPARE(body.value("sale_until"), QJsonValue(QJsonValue::Null));
        QCOMPARE(body.value("discount_until"), QJsonValue(QJsonValue::Null));
    }

    void failedSaveKeepsThePage() {
        EditorSession s;
        ShopItemEditor* page = s.item(shopEdItem());
        QVERIFY(page);
        // The pattern has no end mark, so it fits the path of any item. The refusal's text is what
        // the toast has to show.
        s.server()->addFault(wallettest::refusal("PUT", "^/admin/shop/items/", "Нельзя так"));
        ToastLog toasts(page);
        setField(page->field("Название"), "Полная луна");
        admintest::tap(page->saveButton());
        QTRY_COMPARE(toasts.texts(), QStringList{"Нельзя так"});
        // The toast may come before the saving state is dropped, so the state is awaited and not
        // read once.
        QTRY_VERIFY(!page->saving());
        QVERIFY(s.results().isEmpty());
        // The typed title is still there and save is active, so the user can try again without
        // typing it anew.
        QCOMPARE(page->field("Название")->text(), QStringLiteral("Полная луна"));
        QVERIFY(page->saveButton()->isActive());
    }

    void pictures() {
        for (const bool light : {true, false}) {
            for (const int width : {420, 900}) {
                // Four sessions, one for each look and width, so every shot starts from a new
                // window of its own size and a page scrolled to the top.
                EditorSession s;
                s.console.w.setLight(light);
                // Stored by file name and put in before the editor opens, so that
                // "/media/city.png" finds a picture when the page asks for it.
                s.server()->data().media.insert("city.png",
                                                shopEdPicture(QSize(360, 480), {0xFF1B1464, 0xFFE84393}));
                s.server()->data().media.insert("ring.png", shopEdRing());
                const QString tone = light ? "light" : "dark";
                const QString size = width < 600 ? "narrow" : "wide";
                ShopItemEditor* page = s.item(shopEdItem({{"kind", "wallpaper"},
                                                          {"title", "Ночной город"},
                                                          {"media_url", "/media/city.png"},
                                                          {"preview_url", "/media/city.png"},
                                                          {"sale_until", "2026-12-31T21:00:00Z"},
                                                          {"collection", "night"}}),
                                              {{{"id", "night"}, {"title", "Ночь"}}}, QSize(width, 900));
                QVERIFY(page);
                // The picture arrives after the page does; a shot taken at once could show an
                // empty frame.
                QVERIFY(shopEdPictureShown(page));
                testsupport::saveScreen(s.console.w.window.get(),
                                        "admin_shop_item_wallpaper_" + tone + "_" + size);
                // The form is longer than the window may show, so a second shot is taken with the
                // page scrolled to its end.
                QScrollBar* bar = page->scrollArea()->verticalScrollBar();
                bar->setValue(bar->maximum());
                testsupport::saveScreen(s.console.w.window.get(),
                                        "admin_shop_item_wallpaper_end_" + tone + "_" + size);
                // Pushed over the wallpaper's page in the same window, whose size stays. It does
                // not go through item(), so the server has no "fr_gold"; these shots save nothing
                // and do not need it.
                ShopItemEditor* frame =
                    s.push(new ShopItemEditor(shopEdItem({{"id", "fr_gold"},
                                                          {"kind", "frame"},
                                                          {"title", "Золотая рамка"},
                                                          {"media_url", "/media/ring.png"},
                                                          {"preview_url", "/media/ring.png"},
                                                          {"rarity", "legendary"}}),
                                              {}));
                QVERIFY(frame);
                s.console.w.nav()->finishTransition();
                QVERIFY(shopEdPictureShown(frame));
                testsupport::saveScreen(s.console.w.window.get(),
                                        "admin_shop_item_frame_" + tone + "_" + size);
            }
        }
    }
};

QUORVANE_TEST(ShopItemEditorTest)
#include "shop_item_editor_test.moc"
