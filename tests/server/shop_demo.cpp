/*
 * Fills the shop part of the demo data with items and collections whose fields follow from their
 * running number, so tests can predict them; only the sale dates depend on the clock.
 * useShopCatalogue replaces the item list while the other item functions append to it, so it has
 * to run first when they are combined. addGeneratedShopItems spreads its items over the
 * collections present at that moment, so collections that setShopBanners adds take part only if it
 * ran earlier. loopingGif stands apart and touches no shared state.
 */
#include "shop_demo.h"

#include "shop_pack.h"

#include <QDateTime>
#include <QJsonArray>

// Makes a plain catalogue with no sale windows or limited supply. A count of 0 leaves the shop
// empty.
void useShopCatalogue(DemoData& data, int count) {
    data.shopItems.clear();
    const QStringList rarities{"common", "rare", "epic", "legendary"};
    for (int i = 1; i <= count; ++i) {
        const QString id = QStringLiteral("b%1").arg(i);
        // The traits cycle with the number: b3 is a legendary frame priced 30 with a discount of
        // 10, b4 a common wallpaper priced 40 with none. Picture addresses are filled in, but no
        // picture is stored here.
        QJsonObject item{{"id", id},
                         {"kind", i % 2 ? "frame" : "wallpaper"},
                         {"title", QStringLiteral("Предмет %1").arg(i)},
                         {"description", ""},
                         {"rarity", rarities.at(i % rarities.size())},
                         {"price", 10 * i},
                         {"discount", i % 3 == 0 ? 10 : 0},
                         {"premium_free", false},
                         {"premium_only", false},
                         // Sold counts fall with the id, so "popular" keeps the ids in order.
                         {"sold", count - i + 1},
                         {"is_new", false},
                         {"media_url", QStringLiteral("/media/shop_%1.png").arg(id)},
                         {"media_kind", "image"},
                         {"preview_url", QStringLiteral("/media/shop_%1.png").arg(id)},
                         {"tags", ""},
                         {"active", true}};
        data.shopItems.append(item);
    }
}

void addGeneratedShopItems(DemoData& data, int count) {
    static const QStringList kinds{"cover", "frame", "effect", "wallpaper"};
    static const QStringList rarities{"common", "rare", "epic", "legendary"};
    static const QStringList tags{"неон звёзды", "зима снег", "ретро", "космос", "лето море"};
    static const QList<QColor> colours{QColor("#7C6CFF"), QColor("#F59E0B"), QColor("#10B981"), QColor("#EC4899")};
    // Kinds and colours are paired by position, so a new kind needs a colour at the same place.
    // One picture per kind is stored and shared by its items, which keeps a large catalogue cheap.
    for (int k = 0; k < kinds.size(); ++k)
        data.media.insert(QStringLiteral("gen_%1.png").arg(kinds.at(k)), shoppack::stillPicture(colours.at(k)));
    QStringList collections;
    for (const QJsonObject& collection : data.shopCollections)
        collections.append(collection.value("id").toString());
    // Taken once, so the sale windows of a run are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Starts at 1 because 0 is divisible by everything and would meet all the remainder tests at
    // once.
    for (int i = 1; i <= count; ++i) {
        // The kind follows i % 4 and the rarity i / 4, so 16 items in a row cover every pairing of
        // the two. As a whole example, g35 is a common wallpaper, price 960, discount 5, sold 355,
        // and marked new.
        const QString kind = kinds.at(i % kinds.size());
        const QString picture = QStringLiteral("/media/gen_%1.png").arg(kind);
        // Steps that share no factor, so that the traits mix instead of repeating together.
        QJsonObject item{{"id", QStringLiteral("g%1").arg(i)},
                         {"kind", kind},
                         {"title", QStringLiteral("Товар %1").arg(i)},
                         {"description", ""},
                         {"rarity", rarities.at((i / 4) % rarities.size())},
                         {"price", i % 11 == 0 ? 0 : 10 * (1 + (i * 37) % 300)},
                         {"discount", i % 5 == 0 ? 5 * (1 + i % 7) : 0},
                         {"discount_until", QJsonValue::Null},
                         {"premium_free", i % 13 == 0},
                         {"premium_only", false},
                         {"sold", (i * 53) % 500},
                         {"supply", QJsonValue::Null},
                         {"sale_from", QJsonValue::Null},
                         {"sale_until", QJsonValue::Null},
                         {"is_new", i % 7 == 0},
                         {"featured", i % 9 == 0},
                         {"media_url", picture},
                         {"media_kind", "image"},
                         {"preview_url", picture},
                         {"collection", collections.isEmpty() || i % 3 == 0
                                            ? QJsonValue(QJsonValue::Null)
                                            : QJsonValue(collections.at(i % collections.size()))},
                         {"tags", tags.at(i % tags.size())},
                         {"active", i % 37 != 0},
                         {"sort", i}};
        // These replace the open supply and the sold figure set above. The remainder keeps sold
        // below 100, so g34 has sold 34 of 100 and no limited item is sold out.
        if (i % 17 == 0) {
            item["supply"] = 100;
            item["sold"] = i % 100;
        }
        // A few outside their sale window, one written with a zone and one without.
        if (i % 29 == 0) item["sale_from"] = now.addDays(3).toString(Qt::ISODate);
        // Already ended two days ago, whereas the sale above has yet to begin. The digits are UTC
        // although the text does not say so.
        if (i % 31 == 0) item["sale_until"] = now.addDays(-2).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        data.shopItems.append(item);
    }
}

// Adds two special items under fixed ids. It does not look for earlier copies, so a second call
// would list both twice.
void addSheetItems(DemoData& data) {
    QJsonObject withdrawn{{"id", "i40"},          {"kind", "frame"},       {"title", "Снятая рамка"},
                          {"description", ""},    {"rarity", "rare"},      {"price", 70},
                          {"discount", 0},        {"premium_free", false}, {"premium_only", false},
                          {"sold", 2},            {"is_new", false},       {"media_url", "/media/shop_i40.png"},
                          {"media_kind", "image"}, {"tags", ""},           {"active", true},
                          {"withdrawn", true}};
    data.shopItems.append(withdrawn);
    // A separate copy, so the edits below leave the item already appended alone. The withdrawn
    // flag has to be removed again, or this item would carry it too.
    QJsonObject unpriced = withdrawn;
    unpriced["id"] = "i41";
    unpriced["kind"] = "cover";
    unpriced["title"] = "Обложка без цены";
    unpriced["price"] = 60;
    unpriced["media_url"] = "/media/shop_i41.png";
    unpriced.remove("withdrawn");
    // The ordinary price stays in the record; this flag is an extra mark beside it.
    unpriced["no_my_price"] = true;
    data.shopItems.append(unpriced);
}

// Makes sure two extra collections exist, then features the first count of them. A count of 0
// features none, and one above the list size features them all.
void setShopBanners(DemoData& data, int count) {
    const QList<QJsonObject> extra{
        QJsonObject{{"id", "bloom"},
                    {"title", "Весеннее цветение"},
                    {"subtitle", "Нежные рамки и обои"},
                    {"banner_url", QJsonValue::Null},
                    {"colors", QJsonArray{"#BE185D", "#F9A8D4"}},
                    {"active", true},
                    {"sort", 1}},
        QJsonObject{{"id", "neon"},
                    {"title", "Неон"},
                    {"subtitle", "Яркие эффекты для профиля"},
                    {"banner_url", QJsonValue::Null},
                    {"colors", QJsonArray{"#0E7490", "#22D3EE"}},
                    {"active", true},
                    {"sort", 2}},
    };
    for (const QJsonObject& collection : extra) {
        bool known = false;
        // Matched by id, so calling this again with another count adds no duplicates.
        for (const QJsonObject& present : data.shopCollections)
            known = known || present.value("id") == collection.value("id");
        if (!known) data.shopCollections.append(collection);
    }
    // Goes by position in the list, not by the sort field, and overwrites earlier featured values.
    // With three collections and a count of 2 the result is true, true, false.
    for (int i = 0; i < data.shopCollections.size(); ++i)
        data.shopCollections[i]["featured"] = i < count;
}

QByteArray loopingGif() {
    // The neighbouring literals join into one string before decoding, so the line breaks mean
    // nothing to the bytes. fromHex skips characters that are not hex digits, so a typo shortens
    // the data without any error.
    return QByteArray::fromHex("474946383961010001008000"
                               "00ff00000000ff"
                               "21ff0b4e45545343415045322e300301000000"
                               "21f90400050000002c00000000010001000002024401"
                               "00"
                               "21f90400050000002c00000000010001000002024c0100"
                               "3b");
}
