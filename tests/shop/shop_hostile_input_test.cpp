// Numbers a hostile or broken server sends to the shop: texts for numbers, 1e300, negative amounts, null
// lists and huge values. A price that is no amount of crystals is neither a price nor free: the card
// reads "Недоступно" without the FREE mark, and the sheet offers nothing to buy or give. A malformed
// section of the home fails alone, with the format failure's text. Texts of any size are shown bounded and
// stored nowhere whole.
#include "hostile_texts.h"
#include "item_sheet_fixture.h"
#include "shop/shop_card.h"
#include "shop/shop_controls.h"
#include "shop_blocks_fixture.h"
#include "store_home_fixture.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/states.h"
#include "ui/text_label.h"

#include <QJsonDocument>
#include <algorithm>

namespace {

QJsonObject hostileMap(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

class ShopHostileInputTest : public QObject {
    Q_OBJECT
    sheettest::SheetSession sheets;
    hometest::StoreHomeSession home;

private Q_SLOTS:
    void cleanup() {
        sheets.end();
        home.end();
    }

    // What a card shows of an item's numbers.
    void card_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("price 1e300") << R"({"title":"Туман","price":1e300})"
                                     << QStringList{"Туман", "Недоступно"};
        QTest::newRow("negative price")
            << R"({"title":"Туман","price":-50})" << QStringList{"Туман", "Недоступно"};
        QTest::newRow("price as a text")
            << R"({"title":"Туман","price":"100"})" << QStringList{"Туман", "Недоступно"};
        QTest::newRow("huge final price")
            << R"({"title":"Туман","price":100,"final_price":1e19})" << QStringList{"Туман", "Недоступно"};
        QTest::newRow("negative own price")
            << R"({"title":"Туман","price":100,"premium_free":true,"my_price":-1})"
            << QStringList{"Туман", "Недоступно"};
        QTest::newRow("null price counts as absent")
            << R"({"title":"Туман","price":null})" << QStringList{"FREE", "Туман", "Бесплатно"};
        QTest::newRow("grouped price")
            << R"({"title":"Туман","price":1234567})" << QStringList{"Туман", "1 234 567"};
        QTest::newRow("at the exact bound")
            << R"({"title":"Туман","price":9e15})" << QStringList{"Туман", "9 000 000 000 000 000"};
        QTest::newRow("huge discount")
            << R"({"title":"Туман","price":10,"discount":1e300})" << QStringList{"Туман", "10"};
        QTest::newRow("negative discount")
            << R"({"title":"Туман","price":10,"discount":-20})" << QStringList{"Туман", "10"};
        QTest::newRow("huge stock is none")
            << R"({"title":"Туман","price":10,"left":1e300})" << QStringList{"осталось 0", "Туман", "10"};
        QTest::newRow("negative stock is none")
            << R"({"title":"Туман","price":10,"left":-3})" << QStringList{"осталось 0", "Туман", "10"};
    }
    void card() {
        QFETCH(QString, item);
        QFETCH(QStringList, texts);
        shoptest::freshUser();
        shop::ItemCard card(hostileMap(item), {});
        QCOMPARE(card.paintedTexts(), texts);
    }

    // What the sheet offers: an unreadable price is shown as "Недоступно", the main button reads
    // "Нет в продаже" and does nothing, and no gift is offered.
    void sheet_data() {
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QStringList>("price");
        QTest::addColumn<QString>("main");
        QTest::addColumn<bool>("gift");
        QTest::newRow("price 1e300") << R"({"price":1e300})" << QStringList{"Недоступно"} << "Нет в продаже"
                                     << false;
        QTest::newRow("negative final price")
            << R"({"price":100,"final_price":-50})" << QStringList{"Недоступно"} << "Нет в продаже" << false;
        QTest::newRow("own price as a text") << R"({"price":100,"final_price":100,"my_price":"0"})"
                                             << QStringList{"Недоступно"} << "Нет в продаже" << false;
        QTest::newRow("huge stock is none") << R"({"price":100,"final_price":100,"supply":10,"left":1e300})"
                                            << QStringList{"100"} << "Нет в продаже" << false;
        QTest::newRow("grouped price") << R"({"price":1234567,"final_price":1234567})"
                                       << QStringList{"1 234 567"} << "Купить за 1 234 567" << true;
    }
    void sheet() {
        QFETCH(QString, numbers);
        QFETCH(QStringList, price);
        QFETCH(QString, main);
        QFETCH(bool, gift);
        QVERIFY(sheets.begin());
        QJsonObject item = hostileMap(numbers);
        item["id"] = "hx1";
        item["kind"] = "cover";
        item["title"] = "Туман";
        item["status"] = "on_sale";
        sheets.serve(item);
        ItemSheet* sheet = sheets.openMap(item);
        QVERIFY(sheet);
        QCOMPARE(sheet->priceTexts(), price);
        auto* button = sheet->findChild<PrimaryButton*>("itemSheetMain");
        QVERIFY(button);
        QCOMPARE(button->label(), main);
        QCOMPARE(sheet->findChild<QWidget*>("itemSheetGift")->isVisible(), gift);
        if (!gift) {
            sheettest::tap(button);
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(!sheets.question());
            QVERIFY(sheets.posts().isEmpty());
        }
    }

    // A section of the home that cannot be read fails alone, with the format failure's text; null lists
    // are empty sections.
    void homeSections_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QStringList>("sections");
        const QStringList head{"storeSearch", "storeChips", "storeTiles"};
        QTest::newRow("a row that is a text")
            << QJsonObject{{"total", 1}, {"sale", "много"}, {"new", hometest::homeItems(1, "n")}}
            << (head + QStringList{"header-Новинки", "strip-Новинки", "header-Скидки", "sectionFailed-sale"});
        QTest::newRow("a number among the items")
            << QJsonObject{{"total", 1}, {"popular", QJsonArray{hometest::homeItem("p1"), 5}}}
            << (head + QStringList{"header-Популярное", "sectionFailed-popular"});
        QTest::newRow("banners that are not maps")
            << QJsonObject{{"total", 1}, {"banners", QJsonArray{1, 2}}}
            << QStringList{"storeSearch", "sectionFailed-banners", "storeChips", "storeTiles"};
        QTest::newRow("collections as a map")
            << QJsonObject{{"total", 1}, {"collections", QJsonObject{{"a", 1}}}}
            << (head + QStringList{"header-collections", "sectionFailed-collections"});
        QTest::newRow("null lists") << QJsonObject{{"total", 1},
                                                   {"banners", QJsonValue()},
                                                   {"featured", QJsonValue()},
                                                   {"kinds", QJsonValue()},
                                                   {"collections", QJsonValue()}}
                                    << head;
    }
    void homeSections() {
        QFETCH(QJsonObject, reply);
        QFETCH(QStringList, sections);
        home.begin();
        home.server->addFault(hometest::homeReply(reply));
        StoreScreen* screen = home.open();
        QVERIFY(screen);
        QVERIFY(!screen->findChild<EmptyState*>("storeFailed"));
        QCOMPARE(hometest::homeSections(screen), sections);
        for (const QString& name : sections) {
            if (!name.startsWith("sectionFailed-")) continue;
            auto* pill = screen->findChild<QWidget*>(name)->findChild<shop::InfoPill*>();
            QVERIFY(pill);
            QCOMPARE(pill->text(), QStringLiteral("Что-то пошло не так"));
        }
    }

    // A reply that is not the shop's at all fails the page, with the format failure's text: the server
    // answered, so the connection is not blamed; a refused call still is.
    void unreadableHome_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("a list") << QByteArray("[1,2]") << 200 << "Что-то пошло не так";
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << "Что-то пошло не так";
        QTest::newRow("a server error")
            << QByteArray(R"({"detail":"Сбой"})") << 500 << "Проверь интернет и попробуй ещё раз";
    }
    void unreadableHome() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, subtitle);
        home.begin();
        TestServer::Fault fault = hometest::homeReply(QJsonObject(), status);
        fault.body = body;
        home.server->addFault(fault);
        StoreScreen* screen = home.open();
        QVERIFY(screen);
        auto* failed = screen->findChild<EmptyState*>("storeFailed");
        QVERIFY(failed);
        QCOMPARE(failed->title(), QStringLiteral("Магазин не загрузился"));
        QCOMPARE(failed->subtitle(), subtitle);
    }

    // Counts and the balance of the home that are no amounts show no count and keep the balance held;
    // a card in a row with a price of 1e300 is not offered as free.
    void homeNumbers() {
        home.begin();
        const qint64 before = appState().coins();
        QJsonObject odd = hometest::homeItem("odd");
        odd["price"] = 1e300;
        odd["final_price"] = 1e300;
        home.server->addFault(hometest::homeReply(
            QJsonObject{{"total", 1e300},
                        {"balance", -50},
                        {"owned_count", 1e300},
                        {"kinds", QJsonArray{QJsonObject{{"id", "frame"}, {"count", 1e300}},
                                             QJsonObject{{"id", "cover"}, {"count", -5}},
                                             QJsonObject{{"id", "effect"}, {"count", "7"}},
                                             QJsonObject{{"id", "wallpaper"}, {"count", 1234}}}},
                        {"featured", QJsonArray{odd}}}));
        StoreScreen* screen = home.open();
        QVERIFY(screen);
        for (const char* tile : {"tile-frame", "tile-cover", "tile-effect", "tile-mine"})
            QCOMPARE(screen->findChild<shop::KindTile*>(tile)->countText(), QString());
        QCOMPARE(screen->findChild<shop::KindTile*>("tile-wallpaper")->countText(), QStringLiteral("1 234"));
        QCOMPARE(screen->model()->balance(), before);
        QCOMPARE(appState().coins(), before);
        shop::ItemCard* card = nullptr;
        QTRY_VERIFY((card = screen->findChild<shop::ItemCard*>()));
        QCOMPARE(card->paintedTexts(), (QStringList{"Рамка odd", "Недоступно"}));
    }

    // Texts far beyond any bound in an item's title, rarity, collection and description, and in a
    // banner: what is laid out is a bounded copy (a title 256 units, a line 512, a description 16 384),
    // an over-long address is none, and nothing a store writes holds the text whole.
    void cardTexts_data() { hostile::addTextRows(); }
    void cardTexts() {
        QFETCH(QString, text);
        shoptest::freshUser();
        shop::ItemCard card(QJsonObject{{"title", text}, {"rarity", text}, {"price", 10}}, {});
        const QStringList painted = card.paintedTexts();
        QVERIFY(std::any_of(painted.begin(), painted.end(), [&](const QString& shown) {
            return hostile::boundedFrom(shown, text, textbounds::kName);
        }));
        for (const QString& shown : painted)
            QVERIFY(shown.size() <= textbounds::kName);

        shop::BannerCard banner(QJsonObject{{"title", text}, {"subtitle", text}, {"banner_url", text}});
        const QStringList lines = banner.texts();
        QCOMPARE(lines.size(), 2);
        QVERIFY(hostile::boundedFrom(lines.at(0), text, textbounds::kName));
        QVERIFY(hostile::boundedFrom(lines.at(1), text, textbounds::kPreview));
        QVERIFY(!banner.media());
    }

    void sheetTexts_data() { hostile::addTextRows(); }
    void sheetTexts() {
        QFETCH(QString, text);
        QVERIFY(sheets.begin());
        const QJsonObject item{
            {"id", "hx2"},        {"kind", "wallpaper"}, {"status", "on_sale"}, {"owned", true},
            {"price", 10},        {"final_price", 10},   {"title", text},       {"collection_title", text},
            {"description", text}};
        sheets.serve(item);
        sheets.server->addFault(sheettest::reply("POST", "^/shop/items/hx2/equip$",
                                                 QJsonObject{{"media_url", text}, {"media_kind", text}}));
        ItemSheet* sheet = sheets.openMap(item);
        QVERIFY(sheet);
        QVERIFY(hostile::boundedFrom(sheet->findChild<TextLabel*>("itemSheetTitle")->text(), text,
                                     textbounds::kName));
        QVERIFY(sheet->findChild<TextLabel*>("itemSheetKind")->text().size() <= textbounds::kName + 32);
        QVERIFY(hostile::boundedFrom(sheet->findChild<TextLabel*>("itemSheetDescription")->text(), text,
                                     textbounds::kBody));

        // Put on, the wallpaper keeps no address it could not load and a bounded kind.
        QCOMPARE(sheet->mainButton()->label(), QStringLiteral("Надеть"));
        sheettest::tap(sheet->mainButton());
        QTRY_COMPARE(appState().shopWallpaperId(), std::optional<QString>("hx2"));
        QVERIFY(!appState().shopWallpaperUrl());
        QVERIFY(hostile::boundedFrom(appState().shopWallpaperKind().value_or(QString()), text,
                                     textbounds::kName));
        QCOMPARE(hostile::filesHolding(hostile::wholeMark(text)), QStringList());
    }
};

QUORVANE_TEST(ShopHostileInputTest)
#include "shop_hostile_input_test.moc"
