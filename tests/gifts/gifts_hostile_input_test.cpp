// Numbers a hostile or broken server sends to the gift screens: texts for numbers, 1e300, negative
// amounts, null lists and huge values are shown in bounded digits, or the gift reads as unavailable.
// Texts of any size are shown bounded and stored nowhere whole.
#include "gift_sheets_fixture.h"
#include "gifts/gift_details_sheet.h"
#include "gifts/gift_loaders.h"
#include "gifts/gift_record.h"
#include "gifts/gift_shop_sheet.h"
#include "gifts/gift_tiles.h"
#include "hostile_texts.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/text_label.h"
#include "ui/ui_text.h"

#include <QJsonDocument>

using namespace gifttest;

namespace {

QJsonObject hostileMap(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

// The price line of a catalogue tile as a person reads it.
QString hostileTilePrice(GiftTile* tile) {
    if (auto* amount = tile->findChild<CoinAmount*>()) return amount->text();
    if (auto* none = tile->findChild<TextLabel*>("giftTileNoPrice")) return none->text();
    return QString();
}

} // namespace

class GiftsHostileInputTest : public QObject {
    Q_OBJECT
    SheetSession ss;
    std::shared_ptr<std::optional<bool>> done;

    GiftShop* openShop(const QJsonObject& body, int tiles) {
        ss.server->addFault(reply("GET", "^/gifts/catalog$", body));
        done = std::make_shared<std::optional<bool>>();
        into(showGiftShop(ss.page, QStringLiteral("Борис"), QStringLiteral("u2")), done);
        GiftShop* shop = nullptr;
        if (!testsupport::waitUntil([&] { return (shop = ss.overlay<GiftShop>("giftShop")); }))
            return nullptr;
        if (!testsupport::waitUntil(
                [&] {
                    return shop->loader()->gifts() && shop->grid() && shop->grid()->tiles().size() == tiles;
                },
                5000))
            return nullptr;
        return shop;
    }

private Q_SLOTS:
    void init() { QVERIFY(ss.begin()); }
    void cleanup() { ss.end(); }

    // Whatever the server sends, a number shows in grouped digits or as "—", never in exponent form.
    void shownValues_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped") << QJsonValue(1234567) << "1 234 567";
        QTest::newRow("at the exact bound") << QJsonValue(9e15) << "9 000 000 000 000 000";
        QTest::newRow("1e300") << QJsonValue(1e300) << "—";
        QTest::newRow("below the bound") << QJsonValue(-1e19) << "—";
        QTest::newRow("negative") << QJsonValue(-50) << "−50";
        QTest::newRow("a share") << QJsonValue(0.5) << "0.5";
        QTest::newRow("a grouped fraction") << QJsonValue(1234567.25) << "1 234 567.25";
        QTest::newRow("too small to show") << QJsonValue(-1e-9) << "0";
        QTest::newRow("a text as it came") << QJsonValue("12") << "12";
        QTest::newRow("null") << QJsonValue() << "";
        QTest::newRow("a flag") << QJsonValue(true) << "";
    }
    void shownValues() {
        QFETCH(QJsonValue, value);
        QFETCH(QString, shown);
        QCOMPARE(serverValueText(value), shown);
    }

    // A tile offers a gift only at a price that is an amount of crystals; anything else is shown as
    // unavailable (dimmed, "Недоступно", no tap), never as a price or as free. Unreadable stock is none.
    void catalogueTiles_data() {
        QTest::addColumn<QString>("gift");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("corner"); // "-" for none
        QTest::newRow("grouped price") << R"({"price":1234567})" << true << "1 234 567"
                                       << "-";
        QTest::newRow("price 1e300") << R"({"price":1e300})" << false << "Недоступно"
                                     << "-";
        QTest::newRow("negative price") << R"({"price":-50})" << false << "Недоступно"
                                        << "-";
        QTest::newRow("price as a text") << R"({"price":"10"})" << false << "Недоступно"
                                         << "-";
        QTest::newRow("no price") << R"({})" << false << "Недоступно"
                                  << "-";
        QTest::newRow("huge stock") << R"({"price":10,"supply":1e300,"left":1e300})" << false << "10"
                                    << "нет";
        QTest::newRow("negative stock") << R"({"price":10,"supply":5,"left":-3})" << false << "10"
                                        << "нет";
        QTest::newRow("null stock") << R"({"price":10,"left":null})" << true << "10"
                                    << "-";
    }
    void catalogueTiles() {
        QFETCH(QString, gift);
        QFETCH(bool, offered);
        QFETCH(QString, price);
        QFETCH(QString, corner);
        QJsonObject type = hostileMap(gift);
        type["id"] = "hx1";
        type["title"] = "Загадка";
        GiftShop* shop = openShop(QJsonObject{{"gifts", QJsonArray{type}}, {"balance", 5000}}, 1);
        QVERIFY(shop);
        GiftTile* tile = shop->grid()->tiles().first();
        QCOMPARE(hostileTilePrice(tile), price);
        QCOMPARE(tile->badge() ? tile->badge()->text() : QStringLiteral("-"), corner);
        QCOMPARE(tile->unavailable(), !offered);
        QTRY_VERIFY(tile->isVisible());
        tap(tile);
        if (offered) {
            QTRY_VERIFY(ss.overlay("giftConfirm"));
        } else {
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(!ss.overlay("giftConfirm"));
        }
    }

    // A catalogue that is null, and a balance that is no amount, leave an empty catalogue and the
    // balance the sheet had: no crash, no negative balance.
    void nullCatalogueAndOddBalance() {
        const qint64 before = appState().coins();
        GiftShop* shop = openShop(QJsonObject{{"gifts", QJsonValue()}, {"balance", -50}}, 0);
        QVERIFY(shop);
        QVERIFY(shop->loader()->gifts()->isEmpty());
        QCOMPARE(shop->loader()->balance(), before);
    }

    // The details of an owned copy: serial and edition in bounded digits (a serial that is a text is none);
    // a cost that is no amount offers no upgrade rather than charging it.
    void detailsNumbers_data() {
        QTest::addColumn<QString>("numbers");
        QTest::addColumn<QString>("rarity");
        QTest::addColumn<QString>("upgrade"); // "-" when not offered
        QTest::newRow("grouped") << R"({"serial":1234567,"supply":10000000,"upgrade_cost":25000})"
                                 << "Обычный · №1 234 567 из 10 000 000"
                                 << "Сделать уникальным · 25 000";
        QTest::newRow("huge") << R"({"serial":1e300,"supply":-1e300,"upgrade_cost":1e300})"
                              << "Обычный · №— из —"
                              << "-";
        QTest::newRow("negative cost") << R"({"serial":-1,"upgrade_cost":-50})"
                                       << "Обычный · №−1"
                                       << "-";
        QTest::newRow("cost as a text") << R"({"serial":"7","upgrade_cost":"100"})"
                                        << "Обычный"
                                        << "-";
    }
    void detailsNumbers() {
        QFETCH(QString, numbers);
        QFETCH(QString, rarity);
        QFETCH(QString, upgrade);
        QJsonObject record = hostileMap(numbers);
        record["id"] = "hx9";
        record["mine"] = true;
        record["gift"] = QJsonObject{{"id", "rose"}, {"title", "Роза"}, {"price", 10}};
        done = std::make_shared<std::optional<bool>>();
        into(showGiftDetails(ss.page, record), done);
        GiftDetails* details = nullptr;
        QTRY_VERIFY((details = ss.overlay<GiftDetails>("giftDetails")));
        QTRY_VERIFY(details->isVisible());
        auto* line = details->findChild<TextLabel*>("giftDetailsRarity");
        QVERIFY(line);
        QCOMPARE(line->text(), rarity);
        PrimaryButton* button = details->upgradeButton();
        QCOMPARE(button ? button->label() : QStringLiteral("-"), upgrade);
    }

    // Texts far beyond any bound in a gift's name, its note and its sender: every label holds a bounded
    // copy (a name 256 units, a note 512), nothing a store writes holds the text whole.
    void catalogueTexts_data() { hostile::addTextRows(); }
    void catalogueTexts() {
        QFETCH(QString, text);
        const QJsonObject type{
            {"id", "hx2"}, {"title", text}, {"emoji", text}, {"symbol", text}, {"price", 10}};
        GiftShop* shop = openShop(QJsonObject{{"gifts", QJsonArray{type}}, {"balance", 5000}}, 1);
        QVERIFY(shop);
        GiftTile* tile = shop->grid()->tiles().first();
        auto* tileTitle = tile->findChild<TextLabel*>("giftTileTitle");
        QVERIFY(tileTitle);
        QVERIFY(hostile::boundedFrom(tileTitle->text(), text, textbounds::kName));
        QTRY_VERIFY(tile->isVisible());
        tap(tile);
        QWidget* confirm = nullptr;
        QTRY_VERIFY((confirm = ss.overlay("giftConfirm")));
        auto* confirmTitle = confirm->findChild<TextLabel*>("giftConfirmTitle");
        QVERIFY(confirmTitle);
        QVERIFY(hostile::boundedFrom(confirmTitle->text(), text, textbounds::kName));
        QCOMPARE(hostile::filesHolding(hostile::wholeMark(text)), QStringList());
    }

    void detailsTexts_data() { hostile::addTextRows(); }
    void detailsTexts() {
        QFETCH(QString, text);
        const QJsonObject record{{"id", "hx3"},
                                 {"mine", true},
                                 {"text", text},
                                 {"from", QJsonObject{{"id", "u2"}, {"display_name", text}}},
                                 {"gift", QJsonObject{{"id", "rose"}, {"title", text}, {"price", 10}}}};
        done = std::make_shared<std::optional<bool>>();
        into(showGiftDetails(ss.page, record), done);
        GiftDetails* details = nullptr;
        QTRY_VERIFY((details = ss.overlay<GiftDetails>("giftDetails")));
        QTRY_VERIFY(details->isVisible());
        QVERIFY(hostile::boundedFrom(details->findChild<TextLabel*>("giftDetailsName")->text(), text,
                                     textbounds::kName));
        const QString note = details->findChild<TextLabel*>("giftDetailsNote")->text();
        QVERIFY(note.startsWith(QStringLiteral("«")) && note.endsWith(QStringLiteral("»")));
        QVERIFY(hostile::boundedFrom(note.mid(1).chopped(1), text, textbounds::kPreview));
        for (const TextLabel* label : details->findChildren<TextLabel*>())
            QVERIFY2(label->text().size() <= textbounds::kPreview + 2, qPrintable(label->objectName()));
        QCOMPARE(hostile::filesHolding(hostile::wholeMark(text)), QStringList());
    }
};

QUORVANE_TEST(GiftsHostileInputTest)
#include "gifts_hostile_input_test.moc"
