// The shop of profile items, the coin wallet, premium and gifts.
#include "routes.h"

#include "core/outside_messenger.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

using namespace routes;

namespace {

// Index 0 is the first day. The length of the cycle is taken from this list, so days can be added
// or removed here without touching dailyState.
const QJsonArray kDailyRewards{5, 10, 15, 20, 25, 30, 50};

// The same list is shown to the client and used by /coins/buy, so what is offered and what is
// charged cannot drift apart. `discount` is sent along for display and not applied here: p500
// costs its full `rub` of 449.
QJsonArray packages() {
    return QJsonArray{
        QJsonObject{{"id", "p100"}, {"coins", 100}, {"rub", 99}, {"discount", 0}, {"popular", false}},
        QJsonObject{{"id", "p500"}, {"coins", 500}, {"rub", 449}, {"discount", 10}, {"popular", true}},
        QJsonObject{{"id", "p1500"}, {"coins", 1500}, {"rub", 1199}, {"discount", 20}, {"popular", false}},
    };
}

// /coins/premium charges `coins` and grants `days` from this list, and puts `title` into the text
// of the coin entry. `rub` and `discount` are just passed to the client.
QJsonArray premiumPlans() {
    return QJsonArray{
        QJsonObject{
            {"id", "m1"}, {"title", "1 месяц"}, {"coins", 300}, {"discount", 0}, {"rub", 299}, {"days", 30}},
        QJsonObject{{"id", "m3"},
                    {"title", "3 месяца"},
                    {"coins", 800},
                    {"discount", 10},
                    {"rub", 799},
                    {"days", 90}},
        QJsonObject{{"id", "p12"},
                    {"title", "12 месяцев"},
                    {"coins", 2900},
                    {"discount", 20},
                    {"rub", 2790},
                    {"days", 365}},
    };
}

// The seller's user name on the outside messenger sits under the key the build sets.
QJsonObject seller(const DemoData& data) {
    // The switch gives a name full of characters that have a meaning in paths and URLs, so that a
    // client has to cope with a name it cannot paste into a link as it stands.
    const QString name =
        data.sellerNameUnsafe ? QStringLiteral("x/../y?z#") : QStringLiteral("quorvane_sales");
    return QJsonObject{{outsideMessenger().sellerKey, name}, {"user_id", "u5"}};
}

// The bonus cycle: a claim on the day after the last one goes on with the streak, a missed day starts
// it again; the days of the cycle before `next_day` are the ones taken.
QJsonObject dailyState(const DemoData& data, const QString& userId) {
    // The day changes at local midnight. Claims are stored as ISO date text, so today and
    // yesterday are turned into the same form before they are compared.
    const QDate today = QDate::currentDate();
    const QString last = data.dailyClaimed.value(userId);
    const bool claimedToday = last == today.toString(Qt::ISODate);
    const bool goesOn = claimedToday || last == today.addDays(-1).toString(Qt::ISODate);
    // The stored streak is not reset when a day is missed; it is just read as 0 here, and the next
    // claim overwrites it with 1.
    const int streak = goesOn ? data.dailyStreak.value(userId) : 0;
    // With seven rewards, a streak of 3 claimed today gives next_day (3 - 1) % 7 + 2 = 4. A streak
    // of 7 claimed today gives 8, one past the end, so all seven days show as taken. The next
    // morning the same streak of 7 gives 7 % 7 + 1 = 1 and a new cycle begins.
    const int cycle = int(kDailyRewards.size());
    // Taken today: the whole cycle up to today's day shows taken; the next claim starts the next cycle.
    const int nextDay = claimedToday ? (streak - 1) % cycle + 2 : streak % cycle + 1;
    const bool premium = data.users.value(userId).value("is_premium").toBool();
    // This is the reward of the next claim, whether that is today or tomorrow. A streak of 0 picks
    // 5, a streak of 6 picks 50 and a streak of 7 wraps to 5 again; premium doubles it. The
    // `rewards` list itself is sent without the doubling.
    const int reward = kDailyRewards.at(streak % cycle).toInt() * (premium ? 2 : 1);
    return QJsonObject{{"rewards", kDailyRewards}, {"available", !claimedToday}, {"next_day", nextDay},
                       {"streak", streak},         {"premium_x2", premium},      {"reward", reward}};
}

// Walks the items in stored order and returns the user's views of those that pass `keep`. The
// filter gets the view and not the stored item, so it can ask about things that depend on the
// user, such as `owned` or `my_price`.
QJsonArray itemsWhere(const DemoData& data, const QString& userId,
                      const std::function<bool(const QJsonObject&)>& keep, int limit = 12) {
    QJsonArray list;
    for (const QJsonObject& item : data.shopItems) {
        // The limit counts items that passed the filter, not items looked at. An item without an
        // `active` key counts as active.
        if (list.size() >= limit || !item.value("active").toBool(true)) continue;
        const QJsonObject view = shopItemView(data, item, userId);
        if (keep(view)) list.append(view);
    }
    return list;
}

// What the user wears of this kind comes off: the owned items and the look on the profile.
void unequipKind(DemoData& data, const QString& userId, const QString& kind) {
    // The inventory maps an item id to whether the item is worn. Having the key means owning the
    // item, so taking it off sets false and must not remove the key.
    QJsonObject& owned = data.inventory[userId];
    for (const QJsonObject& item : data.shopItems) {
        if (item.value("kind").toString() == kind && owned.contains(item.value("id").toString()))
            owned[item.value("id").toString()] = false;
    }
    // Just frames, effects and covers have a place on the profile. For another kind, such as a
    // wallpaper, the flags above are all that changes. These fields have to match the ones the
    // equip route fills, or an old look would stay on the profile.
    QJsonObject& user = data.users[userId];
    if (kind == "frame")
        user["frame"] = QJsonValue::Null;
    else if (kind == "effect")
        user["profile_fx"] = QJsonValue::Null;
    else if (kind == "cover") {
        user["cover_item"] = QJsonValue::Null;
        user["cover_url"] = QJsonValue::Null;
        user["cover_kind"] = QJsonValue::Null;
    }
}

// The upgrade route picks from this list with number % 3, so it counts on three entries: a fourth
// would never be picked, and with fewer some upgrades would get no backdrop.
QJsonArray backdrops() {
    return QJsonArray{
        QJsonObject{{"name", "Полночь"}, {"pct", 2}, {"colors", QJsonArray{"#1E1B4B", "#4338CA"}}},
        QJsonObject{{"name", "Изумруд"}, {"pct", 8}, {"colors", QJsonArray{"#064E3B", "#10B981"}}},
        QJsonObject{{"name", "Закат"}, {"pct", 20}, {"colors", QJsonArray{"#7C2D12", "#F97316"}}},
    };
}

// This list is picked with the same index as the backdrops, so the pairs are fixed by position:
// "Полночь" comes with "★", "Изумруд" with "❄". `pct` is sent to the client and has no part in the
// choice.
QJsonArray patterns() {
    return QJsonArray{
        QJsonObject{{"symbol", "★"}, {"name", "Звёзды"}, {"pct", 5}},
        QJsonObject{{"symbol", "❄"}, {"name", "Снежинки"}, {"pct", 15}},
        QJsonObject{{"symbol", "♥"}, {"name", "Сердца"}, {"pct", 30}},
    };
}

// A gift picture the server draws itself: a round badge in a colour of the name, on transparency.
QByteArray giftPicturePng(const QString& name) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the area outside the badge has to be cleared before
    // painting.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter's life before the image is saved below.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The name decides just the hue, from 0 to 359, while saturation and brightness are fixed.
        // The same name gives the same badge for each request, and two names may happen to share a
        // colour.
        const QColor colour = QColor::fromHsv(int(qHash(name) % 360), 170, 235);
        // The centre of the gradient lies up and to the left of the circle's centre at (128, 128),
        // which makes the badge look lit from that side.
        QRadialGradient fill(QPointF(100, 90), 170);
        fill.setColorAt(0, colour.lighter(140));
        fill.setColorAt(1, colour.darker(130));
        p.setPen(QPen(colour.darker(180), 8));
        p.setBrush(fill);
        // The pen is 8 wide and drawn half outside the shape, so the badge spans 16 to 240 and
        // stays within the 256 pixels.
        p.drawEllipse(QRectF(20, 20, 216, 216));
    }
    QByteArray png;
    // The buffer writes straight into `png`, which is why that array can be returned as soon as
    // the save is done.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

// All shop state lives in server.data(), which each handler fetches on each request. The handlers
// that spend coins make their checks first and change balance, inventory or gifts afterwards, so a
// refused request leaves nothing half done. New routes should keep that order.
void installShopRoutes(TestServer& server) {
    // ---- shop ----

    server.route(
        "GET", "/shop",
        signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
            const DemoData& data = server.data();
            QHash<QString, int> kinds;
            for (const QJsonObject& item : data.shopItems)
                kinds[item.value("kind").toString()] += 1;
            QJsonArray kindList;
            // The fixed list sets the order of the kinds and keeps one without items in the answer
            // with a count of 0. A kind that is not named here is counted above but not reported.
            for (const char* kind : {"cover", "frame", "effect", "wallpaper"})
                kindList.append(QJsonObject{{"id", kind}, {"count", kinds.value(QLatin1String(kind))}});
            QJsonArray collections;
            for (const QJsonObject& collection : data.shopCollections)
                collections.append(collection);
            QJsonArray banners;
            // Just the featured collections become banners, cut down to the fields a banner shows.
            // A field the collection lacks is undefined and is therefore left out of the object.
            for (const QJsonObject& collection : data.shopCollections) {
                if (collection.value("featured").toBool())
                    banners.append(QJsonObject{{"id", collection.value("id")},
                                               {"title", collection.value("title")},
                                               {"subtitle", collection.value("subtitle")},
                                               {"colors", collection.value("colors")},
                                               {"sale_until", collection.value("sale_until")},
                                               {"banner_url", collection.value("banner_url")},
                                               {"banner_kind", collection.value("banner_kind")}});
            }
            QList<QJsonObject> bySales;
            for (const QJsonValue& item : itemsWhere(data, userId, [](const QJsonObject&) { return true; }))
                bySales.append(item.toObject());
            // The sort is stable, so items sold equally often keep their stored order and the list
            // does not change between two requests.
            std::stable_sort(bySales.begin(), bySales.end(), [](const QJsonObject& a, const QJsonObject& b) {
                return a.value("sold").toInt() > b.value("sold").toInt();
            });
            QJsonArray popular;
            for (const QJsonObject& item : bySales)
                popular.append(item);
            // Each list is a separate pass, so one item can stand in several. `limited` means the
            // view has a `left` key, whatever its number, and `sale` means the final price differs
            // from the plain one: 200 against 150 is a sale. `free` looks at the price for this
            // user, not at the general one.
            return Reply::json(QJsonObject{
                {"balance", data.balance(userId)},
                {"banners", banners},
                {"kinds", kindList},
                {"total", data.shopItems.size()},
                {"owned_count", data.inventory.value(userId).size()},
                {"featured",
                 itemsWhere(data, userId, [](const QJsonObject& i) { return i.value("featured").toBool(); })},
                {"limited",
                 itemsWhere(data, userId, [](const QJsonObject& i) { return i.contains("left"); })},
                {"new",
                 itemsWhere(data, userId, [](const QJsonObject& i) { return i.value("is_new").toBool(); })},
                {"sale",
                 itemsWhere(data, userId,
                            [](const QJsonObject& i) { return i.value("final_price") != i.value("price"); })},
                {"free", itemsWhere(data, userId,
                                    [](const QJsonObject& i) { return i.value("my_price").toInt() == 0; })},
                {"collections", collections},
                {"popular", popular},
            });
        }));

    server.route(
        "GET", "/shop/items",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            const DemoData& data = server.data();
            // Trimmed and lowered once here, then compared with the lowered title and tags, so "
            // Star " finds "Starlight".
            const QString text = query(request, "q").trimmed().toLower();
            const QString kind = query(request, "kind");
            const QString collection = query(request, "collection");
            const QString filter = query(request, "filter");
            const QString rarity = query(request, "rarity");
            const QString sort = query(request, "sort");
            const int offset = qMax(0, query(request, "offset").toInt());
            int limit = query(request, "limit").toInt();
            // A limit that is missing, unreadable, not positive or above 60 becomes 60, so one
            // page never holds more than 60 items.
            if (limit <= 0 || limit > 60) limit = 60;
            QList<QJsonObject> matches;
            for (const QJsonObject& item : data.shopItems) {
                // Title, kind, collection and rarity are tested on the stored item, while owned,
                // sale, free and limited are tested on the view, because ownership and prices may
                // depend on the user.
                const QJsonObject view = shopItemView(data, item, userId);
                if (!item.value("active").toBool(true)) continue;
                if (!text.isEmpty() && !item.value("title").toString().toLower().contains(text) &&
                    !item.value("tags").toString().toLower().contains(text))
                    continue;
                if (!kind.isEmpty() && item.value("kind").toString() != kind) continue;
                if (!collection.isEmpty() && item.value("collection").toString() != collection) continue;
                if (!rarity.isEmpty() && item.value("rarity").toString() != rarity) continue;
                // The conditions add up, so an item has to pass each one that was given. A filter
                // name that is not known matches none of these lines and hides nothing.
                if (filter == "owned" && !view.value("owned").toBool()) continue;
                if (filter == "sale" && view.value("final_price") == view.value("price")) continue;
                if (filter == "free" && view.value("my_price").toInt() != 0) continue;
                if (filter == "limited" && !view.contains("left")) continue;
                matches.append(view);
            }
            // An unknown or missing sort falls through to the most sold first. With "new" the
            // fresh items just move ahead of the rest; within both groups the stable sort keeps
            // the stored order.
            std::stable_sort(matches.begin(), matches.end(),
                             [&sort](const QJsonObject& a, const QJsonObject& b) {
                                 if (sort == "price_asc")
                                     return a.value("final_price").toInt() < b.value("final_price").toInt();
                                 if (sort == "price_desc")
                                     return a.value("final_price").toInt() > b.value("final_price").toInt();
                                 if (sort == "new")
                                     return a.value("is_new").toBool() && !b.value("is_new").toBool();
                                 return a.value("sold").toInt() > b.value("sold").toInt();
                             });
            // The page is cut after filtering and sorting, and `total` counts all matches, so the
            // client can tell whether more follow. With 75 matches and an offset of 60 the page
            // has 15 items; an offset past the end gives an empty page and the same total.
            QJsonArray page;
            for (qsizetype i = offset; i < matches.size() && page.size() < limit; ++i)
                page.append(matches.at(i));
            QJsonObject reply{{"items", page}, {"total", matches.size()}};
            // The record of the collection is added just when the asked id exists. For an unknown
            // one the reply has no `collection` key and an empty list of items.
            for (const QJsonObject& candidate : data.shopCollections) {
                if (!collection.isEmpty() && candidate.value("id").toString() == collection)
                    reply["collection"] = candidate;
            }
            return Reply::json(reply);
        }));

    server.route(
        "GET", "/shop/items/{id}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            const std::optional<QJsonObject> item = findById(data.shopItems, captures.value(0));
            if (!item) return Reply::error(404, QStringLiteral("Товар не найден"));
            QJsonObject view = shopItemView(data, *item, userId);
            // Up to six other items of the same kind. The lambda may hold `item` by reference
            // because itemsWhere calls it before it returns and does not keep it.
            view["similar"] = itemsWhere(
                data, userId,
                [&item](const QJsonObject& other) {
                    return other.value("kind") == item->value("kind") &&
                           other.value("id") != item->value("id");
                },
                6);
            return Reply::json(view);
        }));

    server.route(
        "GET", "/shop/inventory",
        signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
            const DemoData& data = server.data();
            // The high limit replaces the default of 12, which suits a shop row but would cut off
            // a larger inventory.
            return Reply::json(QJsonObject{
                {"items",
                 itemsWhere(
                     data, userId, [](const QJsonObject& i) { return i.value("owned").toBool(); }, 1000)}});
        }));

    server.route("POST", "/shop/items/{id}/buy",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const std::optional<QJsonObject> item = findById(data.shopItems, captures.value(0));
                     if (!item) return Reply::error(404, QStringLiteral("Товар не найден"));
                     const QJsonObject in = body(request);
                     // Without `to_user_id` the buyer is also the recipient. From here on the two
                     // must be kept apart: the buyer pays and needs the premium status, the
                     // recipient gets the item.
                     const QString recipient = in.value("to_user_id").toString(userId);
                     if (!data.users.contains(recipient))
                         return Reply::error(404, QStringLiteral("Пользователь не найден"));
                     // The view is made for the buyer, as it supplies the price to pay. Any status
                     // other than "on_sale" ends the purchase with 410.
                     const QJsonObject view = shopItemView(data, *item, userId);
                     if (view.value("status").toString() != "on_sale")
                         return Reply::error(410, QStringLiteral("Товар больше не продаётся"));
                     const bool buyerPremium = data.users.value(userId).value("is_premium").toBool();
                     if (item->value("premium_only").toBool() && !buyerPremium)
                         return Reply::error(403, QStringLiteral("Только для Premium"));
                     // Nobody can own an item twice, so a present is refused too when the
                     // recipient already has it. The test has to come before the payment.
                     if (data.inventory.value(recipient).contains(item->value("id").toString()))
                         return Reply::error(409, QStringLiteral("Этот предмет уже есть"));
                     // The personal price holds just for one's own purchase; a present costs the
                     // general final price. An item with my_price 0 and final_price 150 is free
                     // for oneself and costs 150 as a present. If the view has no personal price,
                     // the final price is used.
                     const qint64 price =
                         recipient == userId ? view.value("my_price").toInt(view.value("final_price").toInt())
                                             : view.value("final_price").toInt();
                     if (data.balance(userId) < price)
                         return Reply::error(402, QStringLiteral("Недостаточно кристаллов"));
                     // A free item skips the booking, so no entry with an amount of 0 is made.
                     if (price > 0)
                         data.addCoins(userId, -price, QStringLiteral("shop"),
                                       item->value("title").toString());
                     // False means owned but not worn; putting the item on is a separate request.
                     // The first purchase of a user also creates their inventory here.
                     data.inventory[recipient][item->value("id").toString()] = false;
                     // `item` is a copy made by findById, so the sales count has to be raised on
                     // the stored record, found again by its id.
                     for (QJsonObject& stored : data.shopItems) {
                         if (stored.value("id") == item->value("id"))
                             stored["sold"] = stored.value("sold").toInt() + 1;
                     }
                     if (recipient != userId)
                         server.sendToUser(recipient, QJsonObject{{"type", "gift_received"}});
                     return Reply::json(QJsonObject{{"ok", true},
                                                    {"balance", data.balance(userId)},
                                                    {"item", shopItemView(data, *item, recipient)}});
                 }));

    server.route(
        "POST", "/shop/items/{id}/equip",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString itemId = captures.value(0);
            const std::optional<QJsonObject> item = findById(data.shopItems, itemId);
            if (!item) return Reply::error(404, QStringLiteral("Товар не найден"));
            // Having the key is what counts here, not its value, since an owned item that is not
            // worn is stored as false.
            if (!data.inventory.value(userId).contains(itemId))
                return Reply::error(403, QStringLiteral("Сначала купи этот предмет"));
            const QString kind = item->value("kind").toString();
            // This must come before the new item is marked. It takes off everything of this kind,
            // so in the other order it would take off the new item as well. Together the two steps
            // leave one worn item per kind.
            unequipKind(data, userId, kind);
            data.inventory[userId][itemId] = true;
            QJsonObject& user = data.users[userId];
            const QJsonObject look{{"id", itemId}, {"url", item->value("media_url")}};
            // Each kind has its own fields on the profile: frames and effects keep a small object
            // with id and address, while a cover is spread over three fields. unequipKind clears
            // the same fields, so a new kind has to be added in both places.
            if (kind == "frame")
                user["frame"] = look;
            else if (kind == "effect")
                user["profile_fx"] = look;
            else if (kind == "cover") {
                user["cover_item"] = itemId;
                user["cover_url"] = item->value("media_url");
                user["cover_kind"] = item->value("media_kind");
            }
            // The notice goes to the user's own account, so that their other connections learn of
            // the new look, while the reply carries the fresh profile.
            server.sendToUser(userId, QJsonObject{{"type", "me_updated"}});
            QJsonObject answer{{"ok", true}, {"me", ownUser(data, userId)}};
            // A wallpaper is worn on the device: the answer says what to show.
            if (kind == "wallpaper") {
                answer["media_url"] = item->value("media_url");
                answer["media_kind"] = item->value("media_kind");
            }
            return Reply::json(answer);
        }));

    server.route(
        "POST", "/shop/unequip",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QString kind = body(request).value("kind").toString();
            // The kind has to be named. One that nobody wears, or that does not exist, changes
            // nothing and is still answered with ok, so the request can be repeated.
            if (kind.isEmpty()) return Reply::validation(422, "kind", QStringLiteral("Укажи вид предмета"));
            unequipKind(data, userId, kind);
            return Reply::json(QJsonObject{{"ok", true}, {"me", ownUser(data, userId)}});
        }));

    // ---- coins ----

    server.route("GET", "/coins",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     const DemoData& data = server.data();
                     // This is one answer for the whole wallet page. `payments_enabled` is the
                     // same switch that makes /coins/buy refuse with 503, so a client can hide the
                     // purchase beforehand.
                     return Reply::json(QJsonObject{{"balance", data.balance(userId)},
                                                    {"daily", dailyState(data, userId)},
                                                    {"packages", packages()},
                                                    {"premium_plans", premiumPlans()},
                                                    {"payments_enabled", data.paymentsEnabled},
                                                    {"seller", seller(data)},
                                                    {"rate", "1 кристалл ≈ 1 ₽"}});
                 }));

    server.route("GET", "/coins/history",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     return Reply::json(server.data().coinHistory.value(userId));
                 }));

    server.route("GET", "/coins/shop",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString&) {
                     const DemoData& data = server.data();
                     // Nothing here depends on who asks, so there is no balance or bonus in the
                     // reply. With the switch for missing plans on, the client gets an empty list
                     // and not a missing key.
                     return Reply::json(
                         QJsonObject{{"packages", packages()},
                                     {"premium_plans", data.shopWithoutPlans ? QJsonArray() : premiumPlans()},
                                     {"seller", seller(data)}});
                 }));

    server.route(
        "POST", "/coins/buy",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QString packageId = body(request).value("package_id").toString();
            if (!data.paymentsEnabled) return Reply::error(503, QStringLiteral("Оплата временно недоступна"));
            // The client sends just the id of a package; coins and money are taken from the
            // server's list, so a request cannot name its own price. An id that fits no package
            // leaves the loop and gets 404.
            for (const QJsonValue& value : packages()) {
                const QJsonObject package = value.toObject();
                if (package.value("id").toString() != packageId) continue;
                const QString paymentId = data.newId(QStringLiteral("pay"));
                // No coins move at this point. The payment is stored as pending with the amounts
                // copied from the package, and the polling route below adds the coins once it
                // settles.
                data.payments.insert(paymentId, QJsonObject{{"id", paymentId},
                                                            {"user_id", userId},
                                                            {"status", "pending"},
                                                            {"coins", package.value("coins")},
                                                            {"money", package.value("rub")},
                                                            {"polls", 0}});
                // A confirmation address set in the data replaces the default one, which is this
                // server's own /pay/ page for the payment.
                return Reply::json(QJsonObject{
                    {"id", paymentId},
                    {"confirmation_url", data.confirmationUrl.value_or(
                                             server.baseUrlText() + QStringLiteral("/pay/") + paymentId)}});
            }
            return Reply::error(404, QStringLiteral("Пакет не найден"));
        }));

    server.route(
        "GET", "/coins/payments/{id}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString paymentId = captures.value(0);
            // An unknown id gives an empty record whose user does not match, so it gets the same
            // 404 as somebody else's payment. The test reads with value(), because the [] below
            // would create a record for an unknown id.
            if (data.payments.value(paymentId).value("user_id").toString() != userId)
                return Reply::error(404, QStringLiteral("Платёж не найден"));
            QJsonObject& payment = data.payments[paymentId];
            // Settles on the second poll, as a payment page the person finished (or left).
            payment["polls"] = payment.value("polls").toInt() + 1;
            // With any other configured outcome the payment never settles and stays pending,
            // however often it is polled.
            const bool settles = data.paymentOutcome == "succeeded" || data.paymentOutcome == "canceled";
            // The test for pending makes the change happen once. With the outcome "succeeded", the
            // first poll answers pending, the second sets the status and adds the coins, and the
            // third reports the same status without adding them again. "canceled" sets the status
            // and adds nothing.
            if (settles && payment.value("status").toString() == "pending" &&
                payment.value("polls").toInt() >= 2) {
                payment["status"] = data.paymentOutcome;
                if (data.paymentOutcome == "succeeded")
                    data.addCoins(userId, qint64(payment.value("coins").toDouble()),
                                  QStringLiteral("purchase"), QStringLiteral("Покупка кристаллов"));
            }
            return Reply::json(QJsonObject{{"status", payment.value("status")},
                                           {"coins", payment.value("coins")},
                                           {"money", payment.value("money")}});
        }));

    server.route(
        "POST", "/coins/daily",
        signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            // The state is taken before anything changes, as it holds both the permission to claim
            // and the reward for this very day.
            const QJsonObject state = dailyState(data, userId);
            if (!state.value("available").toBool())
                return Reply::error(409, QStringLiteral("Сегодняшний бонус уже получен"));
            const int reward = state.value("reward").toInt();
            data.addCoins(userId, reward, QStringLiteral("daily"), QStringLiteral("Ежедневный бонус"));
            // dailyState already gives 0 for a broken streak, so adding 1 serves both cases. With
            // a streak of 6 carried on from yesterday the claim pays 50, or 100 with premium, and
            // stores 7.
            data.dailyStreak.insert(userId, state.value("streak").toInt() + 1);
            data.dailyClaimed.insert(userId, QDate::currentDate().toString(Qt::ISODate));
            // The state is worked out a second time, after the streak and the date were stored, so
            // the client sees the bonus as taken and the reward of the next day.
            return Reply::json(QJsonObject{
                {"reward", reward}, {"balance", data.balance(userId)}, {"daily", dailyState(data, userId)}});
        }));

    server.route(
        "POST", "/coins/premium",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            // Premium can be bought for somebody else; without `to_user_id` it is for the buyer.
            // The existence check below matters because `data.users[recipient]` would otherwise
            // create an empty user.
            const QString recipient = in.value("to_user_id").toString(userId);
            if (!data.users.contains(recipient))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            for (const QJsonValue& value : premiumPlans()) {
                const QJsonObject plan = value.toObject();
                if (plan.value("id").toString() != in.value("plan_id").toString()) continue;
                const qint64 price = plan.value("coins").toInt();
                // The price comes from the server's plan and is tested against the payer's
                // balance, not the recipient's. Nothing has been changed yet when this refuses.
                if (data.balance(userId) < price)
                    return Reply::error(402, QStringLiteral("Недостаточно кристаллов"));
                data.addCoins(userId, -price, QStringLiteral("premium"),
                              QStringLiteral("Premium: ") + plan.value("title").toString());
                // The days go to the recipient, who is told to reload their profile. The reply
                // shows the payer's own profile, with the changes from a purchase for oneself
                // already in it.
                grantPremium(data.users[recipient], plan.value("days").toInt());
                server.sendToUser(recipient, QJsonObject{{"type", "me_updated"}});
                return Reply::json(ownUser(data, userId));
            }
            return Reply::error(404, QStringLiteral("Тариф не найден"));
        }));

    // ---- premium ----

    server.route(
        "GET", "/premium",
        signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
            const QJsonObject user = server.data().users.value(userId);
            // Status and end date are passed on as they are stored, while the perks are fixed
            // texts for display and grant nothing by themselves.
            return Reply::json(QJsonObject{
                {"is_premium", user.value("is_premium")},
                {"premium_until", user.value("premium_until")},
                {"plans", premiumPlans()},
                {"perks",
                 QJsonArray{
                     QJsonObject{{"icon", "star"}, {"title", "Значок Premium"}, {"text", "Рядом с именем"}},
                     QJsonObject{
                         {"icon", "palette"}, {"title", "Оформление"}, {"text", "Темы, рамки и шрифты"}},
                     QJsonObject{{"icon", "users"}, {"title", "До 6 аккаунтов"}, {"text", "Вместо трёх"}},
                     QJsonObject{
                         {"icon", "eye-slash"}, {"title", "Скрытый просмотр"}, {"text", "Истории инкогнито"}},
                 }}});
        }));

    server.route(
        "POST", "/premium/redeem",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            // Both sides are raised to upper case and the input is trimmed, so " spring " finds a
            // code stored as "Spring".
            const QString code = body(request).value("code").toString().trimmed().toUpper();
            for (QJsonObject& promo : data.promos) {
                if (promo.value("code").toString().toUpper() != code) continue;
                // A used-up code is refused before the question whether this user has had it, so
                // whoever took the last use gets 410 on a second try, not 409. A code without
                // `uses_left` counts as used up.
                if (promo.value("uses_left").toInt() <= 0)
                    return Reply::error(410, QStringLiteral("Промокод больше не действует"));
                if (data.promosUsed.value(userId).contains(code))
                    return Reply::error(409, QStringLiteral("Ты уже вводил этот промокод"));
                // `promo` is a reference into the store, so the lower count is kept. The code is
                // remembered in upper case, the form in which the test above looks for it.
                promo["uses_left"] = promo.value("uses_left").toInt() - 1;
                data.promosUsed[userId].append(code);
                const int days = promo.value("days").toInt();
                const int coins = promo.value("coins").toInt();
                // Days and coins are independent, so one code can give both. A value of 0 or a
                // missing one skips its step.
                if (days > 0) grantPremium(data.users[userId], days);
                if (coins > 0)
                    data.addCoins(userId, coins, QStringLiteral("promo"), QStringLiteral("Промокод ") + code);
                // The profile is read after the grants so that it shows the new state. The two
                // extra keys tell the client what this code brought, with 0 for a part it did not
                // have.
                QJsonObject reply = ownUser(data, userId);
                reply["promo_days"] = days;
                reply["promo_coins"] = coins;
                return Reply::json(reply);
            }
            return Reply::error(404, QStringLiteral("Промокод не найден"));
        }));

    // ---- gifts ----

    server.route("GET", "/gifts/catalog",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     const DemoData& data = server.data();
                     QJsonArray gifts;
                     // Types that are switched off are left out of the list, and /gifts/send
                     // refuses them as well, so an old client cannot send one it still remembers.
                     for (const QJsonObject& type : data.giftCatalogue) {
                         if (type.value("active").toBool(true)) gifts.append(giftTypeView(data, type));
                     }
                     return Reply::json(QJsonObject{{"gifts", gifts}, {"balance", data.balance(userId)}});
                 }));

    server.route(
        "POST", "/gifts/send",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            // There is no fallback to the sender here, unlike in the shop: without `to_user_id`
            // the request ends in 404. Sending to oneself is possible when one's own id is given.
            const QString recipient = in.value("to_user_id").toString();
            if (!data.users.contains(recipient))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            const std::optional<QJsonObject> type =
                findById(data.giftCatalogue, in.value("gift_id").toString());
            if (!type || !type->value("active").toBool(true))
                return Reply::error(404, QStringLiteral("Подарок не найден"));
            // Just a type with a `left` key can run out; without the key the supply has no end.
            if (type->contains("left") && type->value("left").toInt() <= 0)
                return Reply::error(410, QStringLiteral("Эти подарки закончились"));
            const qint64 price = type->value("price").toInt();
            if (data.balance(userId) < price)
                return Reply::error(402, QStringLiteral("Недостаточно кристаллов"));
            data.addCoins(userId, -price, QStringLiteral("gift"),
                          QStringLiteral("Подарок: ") + type->value("title").toString());
            // The sender is stored for an anonymous gift too, with the flag beside it. The record
            // is still local here: the serial number is added below before it goes into the store.
            QJsonObject owned{{"id", data.newId(QStringLiteral("og"))},
                              {"gift_id", type->value("id")},
                              {"owner_id", recipient},
                              {"from_id", userId},
                              {"anonymous", in.value("anonymous").toBool()},
                              {"text", in.value("text").toString()},
                              {"hidden", false},
                              {"pinned", false},
                              {"created_at", isoNow()}};
            // `type` is a copy from before this sale, so its `left` is still the old number while
            // the stored one goes down. The serial counts sold pieces from 1: with a supply of 100
            // and 40 left, this is number 100 - 40 + 1 = 61.
            if (type->contains("supply")) {
                for (QJsonObject& stored : data.giftCatalogue) {
                    if (stored.value("id") == type->value("id"))
                        stored["left"] = stored.value("left").toInt() - 1;
                }
                owned["serial"] = type->value("supply").toInt() - type->value("left").toInt() + 1;
            }
            data.ownedGifts.insert(owned.value("id").toString(), owned);
            // A gift to oneself has no chat to be announced in.
            const QString chatId = recipient == userId ? QString() : directChatOf(data, userId, recipient);
            if (!chatId.isEmpty()) {
                // The message carries the gift in `extra`, so the chat can show it without another
                // request. A gift without a limited supply has no serial, and the key is then left
                // out.
                postMessage(
                    server, chatId, userId,
                    QJsonObject{
                        {"kind", "gift"},
                        {"text", in.value("text").toString()},
                        {"extra", QJsonObject{{"gift", QJsonObject{{"gift", giftTypeView(data, *type)},
                                                                   {"serial", owned.value("serial")},
                                                                   {"anonymous", owned.value("anonymous")},
                                                                   {"from_quorvane", false}}}}}});
            }
            server.sendToUser(recipient, QJsonObject{{"type", "gift_received"}});
            return Reply::json(
                QJsonObject{{"balance", data.balance(userId)}, {"gift", ownedGiftView(data, owned, userId)}});
        }));

    server.route(
        "POST", "/gifts/{id}/convert",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject gift = data.ownedGifts.value(captures.value(0));
            if (gift.value("owner_id").toString() != userId)
                return Reply::error(404, QStringLiteral("Подарок не найден"));
            // Unique gifts cannot be turned back into coins. The numbering in the upgrade route
            // leans on this, as it counts the unique gifts that exist.
            if (gift.contains("unique"))
                return Reply::error(400, QStringLiteral("Уникальный подарок нельзя обменять"));
            // The value is taken from the same view the client gets, so the coins paid match the
            // offer shown.
            const qint64 coins = ownedGiftView(data, gift, userId).value("convert_value").toInt();
            // Once the gift is gone from the store, a repeated request finds no owner and gets
            // 404, so one gift pays out once.
            data.ownedGifts.remove(captures.value(0));
            data.addCoins(userId, coins, QStringLiteral("convert"), QStringLiteral("Обмен подарка"));
            return Reply::json(QJsonObject{{"balance", data.balance(userId)}, {"coins", coins}});
        }));

    // Two routes come from one handler: /hide writes `hidden` and /pin writes `pinned`. The key is
    // captured by value because the variable ends with each pass of the loop, while the handler
    // lives on.
    for (const char* flag : {"hide", "pin"}) {
        const QString key = QLatin1String(flag) == QLatin1String("hide") ? QStringLiteral("hidden")
                                                                         : QStringLiteral("pinned");
        server.route("PUT", QStringLiteral("/gifts/{id}/") + QLatin1String(flag),
                     signedIn(server, [&server, key](const Request& request, const QStringList& captures,
                                                     const QString& userId) {
                         DemoData& data = server.data();
                         const QString giftId = captures.value(0);
                         if (data.ownedGifts.value(giftId).value("owner_id").toString() != userId)
                             return Reply::error(404, QStringLiteral("Подарок не найден"));
                         // The body uses the same name as the stored field, as in {"hidden":
                         // true}. A missing or non-boolean value reads as false, so an empty body
                         // shows or unpins the gift. The owner check above also ensures that the
                         // gift exists, since [] would create it.
                         data.ownedGifts[giftId][key] = body(request).value(key).toBool();
                         return Reply::json(ownedGiftView(data, data.ownedGifts.value(giftId), userId));
                     }));
    }

    server.route(
        "POST", "/gifts/{id}/upgrade",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString giftId = captures.value(0);
            const QJsonObject gift = data.ownedGifts.value(giftId);
            if (gift.value("owner_id").toString() != userId)
                return Reply::error(404, QStringLiteral("Подарок не найден"));
            if (gift.contains("unique")) return Reply::error(409, QStringLiteral("Подарок уже уникальный"));
            const qint64 cost = ownedGiftView(data, gift, userId).value("upgrade_cost").toInt();
            if (data.balance(userId) < cost)
                return Reply::error(402, QStringLiteral("Недостаточно кристаллов"));
            data.addCoins(userId, -cost, QStringLiteral("upgrade"), QStringLiteral("Улучшение подарка"));
            // The number is one more than the unique gifts of the same type that exist already.
            // This gift is not unique yet and so does not count itself, which is why the loop has
            // to run before the write below.
            int number = 1;
            for (const QJsonObject& other : std::as_const(data.ownedGifts)) {
                if (other.value("gift_id") == gift.value("gift_id") && other.contains("unique")) ++number;
            }
            // With two unique gifts of the type already there, this one is number 3, and 3 % 3 = 0
            // picks "Полночь" with "★"; number 4 moves on to "Изумруд" with "❄". `gift` remains
            // the copy from before the change, so the reply reads the gift from the store again.
            data.ownedGifts[giftId]["unique"] = QJsonObject{{"no", number},
                                                            {"backdrop", backdrops().at(number % 3)},
                                                            {"pattern", patterns().at(number % 3)}};
            return Reply::json(
                QJsonObject{{"balance", data.balance(userId)},
                            {"gift", ownedGiftView(data, data.ownedGifts.value(giftId), userId)}});
        }));

    // Pictures of catalogue types that carry an `image_url` of this server.
    server.route("GET", "/media/gifts/{name}", [](const Request&, const QStringList& captures) {
        const QString name = captures.value(0);
        if (!name.endsWith(QLatin1String(".png"))) return Reply::error(404, QStringLiteral("Файл не найден"));
        // The four characters of ".png" are cut off, so "rose.png" is drawn from "rose". The name
        // is not looked up in the catalogue: any name gets a picture, drawn anew on each request.
        return Reply::raw(200, giftPicturePng(name.chopped(4)), "image/png");
    });

    server.route("GET", "/gifts/upgrade_info",
                 signedIn(server, [](const Request&, const QStringList&, const QString&) {
                     // These are the same two lists the upgrade picks from, so the client can
                     // preview each backdrop and pattern that may come out.
                     return Reply::json(QJsonObject{{"backdrops", backdrops()}, {"patterns", patterns()}});
                 }));
}
