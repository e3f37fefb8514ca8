// Every shop building block in the light and the dark theme, as review pictures
// (build/screens/shop_gallery_*.png): cards of every kind and mark, banners, controls, skeletons and the
// try-on preview of each kind.
#include "shop/shop_card.h"
#include "shop/shop_controls.h"
#include "shop/try_on.h"
#include "shop_blocks_fixture.h"
#include "test_registry.h"
#include "ui/icons.h"
#include "ui/shop_media.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QVBoxLayout>

using namespace shop;
using namespace shoptest;

namespace {

// Lays the widgets out in one line and returns a holder without a parent, which the caller must
// put into a layout. Adding a widget to the box makes the holder its parent, so the holder deletes
// it. The top-left alignment keeps widgets of different heights level at the top, and the stretch
// at the end takes the spare width so they stay packed to the left.
QWidget* row(const QList<QWidget*>& items, int spacing = 12) {
    auto* holder = new QWidget;
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    for (QWidget* item : items)
        box->addWidget(item, 0, Qt::AlignTop | Qt::AlignLeft);
    box->addStretch(1);
    return holder;
}

// Returns the widget it was given, so a new widget can be created, fixed in size and listed in a
// single expression.
QWidget* sized(QWidget* widget, int w, int h) {
    widget->setFixedSize(w, h);
    return widget;
}

// A sale end two days and five hours away, as the server writes it (no zone, UTC).
QString saleEnd() {
    // The 120 extra seconds keep the time left above two days and five hours for two minutes after
    // the call, so the label does not drop an hour while the page is built and saved.
    return QDateTime::currentDateTimeUtc()
        .addSecs(2 * 86400 + 5 * 3600 + 120)
        .toString("yyyy-MM-ddTHH:mm:ss");
}

// Each map brings out a different card state: discount with a sale end, limited stock, free with
// premium, free for all, owned and equipped, owned without a kind, and sold out. END is swapped
// for the sale end before parsing and must not occur elsewhere in that text. The address
// missing.png is the one gallery() expects to fail, so another broken picture here would change
// its count.
QList<QJsonObject> cardItems() {
    return {
        record(
            QString(
                R"({"title":"Северное сияние","kind":"cover","rarity":"legendary","price":500,"final_price":400,
                 "discount":20,"is_new":true,"media_url":"/media/cover.png","sale_until":"END"})")
                .replace("END", saleEnd())),
        record(R"({"title":"Золотое кольцо","kind":"frame","rarity":"epic","price":300,"is_new":true,
                 "preview_url":"/media/frame.png","left":7})"),
        record(
            R"({"title":"Искры","kind":"effect","rarity":"rare","price":120,"premium_free":true,"my_price":0,
                 "media_url":"/media/fx.png"})"),
        record(
            R"({"title":"Лесная тропа","kind":"wallpaper","price":0,"final_price":0,"media_url":"/media/wall.png"})"),
        record(R"({"title":"Ночной город","kind":"cover","price":90,"owned":true,"equipped":true,
                 "media_url":"/media/missing.png"})"),
        record(R"({"title":"Без вида","price":60,"owned":true,"media_kind":"video","media_url":"/media/v.mp4",
                 "preview_url":"/media/preview.png"})"),
        record(R"({"title":"Последний","kind":"frame","rarity":"rare","price":250,"left":0,
                 "media_url":"/media/frame.png"})"),
    };
}

// Builds the whole page as one column of headed rows and returns it without a parent, so the
// caller owns it and, through it, every widget inside. Colours are read from the current theme
// during the build, so the theme has to be set first.
QWidget* galleryPage() {
    auto* page = new QWidget;
    // A plain widget does not reliably paint its palette's window colour by itself; without this
    // the saved picture could lack the theme's background.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Theme::current().background);
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    // The callback does nothing, but passing one makes the header show its button. The banner
    // header further down passes none and shows the plain form.
    column->addWidget(new SectionHeader("Карточки", "каждого вида и с каждой меткой", [] {}));
    QList<QWidget*> cards;
    for (const QJsonObject& item : cardItems())
        cards << sized(new ItemCard(item, [] {}), 150, 227);
    column->addWidget(row(cards));

    column->addWidget(new SectionHeader("Баннеры", ""));
    // Three forms side by side: two colours with a sale end, a picture over a single colour, and a
    // collection card whose subtitle must stay out of the picture.
    column->addWidget(row({
        sized(new BannerCard(
                  record(QString(R"({"title":"Зимняя коллекция","subtitle":"Снег, лёд и северное сияние",
                                       "colors":["#3B82F6","#0F172A"],"count":12,"sale_until":"END"})")
                             .replace("END", saleEnd()))),
              360, 180),
        sized(new BannerCard(
                  record(R"({"title":"С картинкой","colors":["#FF0000"],"banner_url":"/media/wall.png"})")),
              300, 180),
        sized(
            new CollectionCard(record(R"({"title":"Неон","subtitle":"не видно","colors":["#F472B6","#7C3AED"],
                                           "count":5})"),
                               [] {}),
            200, 180),
    }));

    column->addWidget(new SectionHeader("Управление", "чипы, плитки, поиск"));
    column->addWidget(
        row({new BalanceChip([] {}), new Chip("Всё", true, [] {}),
             new Chip(
                 "Обложки", false, [] {}, bold(icons::images)),
             new Chip(
                 "Легендарный", false, [] {}, std::nullopt, shopRarityColour("legendary"), true),
             new InfoPill(bold(icons::timer), "ещё 2 д 3 ч"), new BadgeView("−20%", QColor(0xEF4444))},
            8));
    QList<QWidget*> tiles;
    // Taken from shopKinds(), so a kind added there appears in the gallery without a change here.
    // The gifts and own-items tiles are not among the kinds and are added by hand.
    for (const ShopKind& kind : shopKinds())
        tiles << sized(new KindTile(kind.label, kind.icon, 12, [] {}), 120, 100);
    tiles << sized(new KindTile("Подарки", fill(icons::sparkle), std::nullopt, [] {}), 120, 100);
    tiles << sized(new KindTile("Мои", bold(icons::check), 3, [] {}), 120, 100);
    column->addWidget(row(tiles, 10));
    // The controller is a child of the page because the field only receives a pointer to it; a
    // local one would be gone when this function returns.
    auto* search = new SearchField(new SearchController(page), false, false, {}, {}, "Поиск по магазину");
    search->setFixedWidth(360);
    column->addWidget(search);

    column->addWidget(new SectionHeader("Загрузка и примерка", ""));
    column->addWidget(row({
        sized(new HomeSkeleton, 360, 540),
        sized(new GridSkeleton, 300, 540),
        sized(new TryOn(record(R"({"kind":"wallpaper","media_url":"/media/wall.png"})")), 234, 300),
        sized(new TryOn(record(R"({"kind":"frame","media_url":"/media/frame.png"})")), 300, 240),
        sized(new TryOn(record(R"({"kind":"cover","media_url":"/media/cover.png"})")), 260, 260),
        sized(new TryOn(record(R"({"kind":"effect","media_url":"/media/fx.png"})")), 260, 260),
    }));
    column->addStretch(1);
    return page;
}

// True once each picture has either loaded or failed. Failure has to count as finished, or the
// missing picture would keep the wait going until its timeout. The images are looked up again at
// each call, so ones created between two polls are included, and a page without images counts as
// settled.
bool settled(QWidget* page) {
    for (ShopImage* image : page->findChildren<ShopImage*>())
        if (!image->hasPicture() && !image->failed()) return false;
    return true;
}

} // namespace

// Runs the same page once per theme and keeps a picture of each. The checks cover only that cards
// have texts, pictures loaded and the file is wide enough; the look itself is for a person to
// judge.
class ShopGalleryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void gallery_data() {
        // The theme travels as an int and is cast back in gallery(), so the enum needs no metatype
        // declaration for the data table.
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::Light);
        QTest::newRow("dark") << int(Brightness::Dark);
    }
    void gallery() {
        QFETCH(int, brightness);
        // Comes before galleryPage(), which reads the theme while it builds. The frame and cover
        // given here belong to the signed-in user, not to an item.
        freshUser(true, false, Brightness(brightness),
                  {{"frame", QJsonObject{{"url", "/media/frame.png"}}}, {"cover_url", "/media/preview.png"}});
        // Declared before the page, so it is destroyed after it and outlives the images that load
        // from it.
        MediaServer media;
        std::unique_ptr<QWidget> page(galleryPage());
        // Sets a floor for the width only: the last row needs 1814 pixels (1714 of widgets, 60 of
        // gaps, 40 of margins) and is widened to 1900, while a wider page keeps its own width.
        page->resize(page->sizeHint().expandedTo(QSize(1900, 0)));
        page->show();
        QTRY_VERIFY_WITH_TIMEOUT(settled(page.get()), testsupport::patientMs(5000));
        // Every card shows its title and either a price or its kind.
        for (ItemCard* card : page->findChildren<ItemCard*>())
            QVERIFY(card->paintedTexts().size() >= 2);
        // The missing picture shows the placeholder; the others loaded.
        int failed = 0;
        // The wait above has ended, so an image that has not failed does have its picture, and one
        // failure means all the others loaded.
        for (ShopImage* image : page->findChildren<ShopImage*>())
            failed += image->failed() ? 1 : 0;
        QCOMPARE(failed, 1);
        const QString name = brightness == int(Brightness::Light) ? "light" : "dark";
        const QString path = testsupport::saveScreen(page.get(), "shop_gallery_" + name);
        // Reads the saved file back. A file that was not written gives a null image of width 0, so
        // this also catches a failed save.
        QVERIFY(QImage(path).width() >= 1900);
    }
};

QUORVANE_TEST(ShopGalleryTest)

#include "shop_gallery_test.moc"
