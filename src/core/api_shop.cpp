// The shop of profile items, the coin wallet, premium and gifts.
#include "core/api.h"
#include "core/api_net.h"
#include "core/text_bounds.h"

using namespace apinet;

namespace {

// The id goes through Api::seg before it joins the path, and callers append the action after it:
// for the id 42, shopBuy posts to /shop/items/42/buy, while shopItem reads the bare path.
QString itemPath(const QString& itemId) {
    return QStringLiteral("/shop/items/") + Api::seg(itemId);
}
// For the calls that act on one gift named in the path. sendGift does not come here: there the
// gift id travels in the body.
QString giftPath(const QString& giftId) {
    return QStringLiteral("/gifts/") + Api::seg(giftId);
}

} // namespace

// ---- shop ----

QCoro::Task<QJsonObject> Api::shopHome() {
    co_return map(co_await call(kGet, QStringLiteral("/shop")));
}

// By value, as in the other calls with arguments: the coroutine is suspended at co_await, and its
// frame keeps its own copies, where a reference could outlive the caller's string.
QCoro::Task<QJsonObject> Api::shopItems(ShopQuery query) {
    // The query is put together by hand rather than by withSearch, so the bound on the search text
    // has to be applied here, before the request is made.
    refuseLongerThan(query.q, kMaxSearchLength);
    Query items;
    const QList<QPair<QString, QString>> optional{{QStringLiteral("q"), query.q},
                                                  {QStringLiteral("kind"), query.kind},
                                                  {QStringLiteral("collection"), query.collection},
                                                  {QStringLiteral("filter"), query.filter},
                                                  {QStringLiteral("rarity"), query.rarity}};
    for (const auto& item : optional) {
        // An empty text means the filter is not set, and its key is left out: with only kind
        // filled in, the query is kind, sort, offset, limit.
        if (!item.second.isEmpty()) items.append(item);
    }
    items.append({QStringLiteral("sort"), query.sort});
    items.append({QStringLiteral("offset"), QString::number(query.offset)});
    // The page size is fixed, so a caller walks the list by moving the offset in steps of 60: 0,
    // 60, 120.
    items.append({QStringLiteral("limit"), QStringLiteral("60")});
    co_return map(co_await call(kGet, QStringLiteral("/shop/items"), withQuery(items)));
}

QCoro::Task<QJsonObject> Api::shopItem(QString itemId) {
    co_return map(co_await call(kGet, itemPath(itemId)));
}

QCoro::Task<QJsonObject> Api::shopInventory() {
    co_return map(co_await call(kGet, QStringLiteral("/shop/inventory")));
}

QCoro::Task<QJsonObject> Api::shopBuy(QString itemId, std::optional<QString> toUserId) {
    JsonBody body;
    // Having no recipient is a normal case. addIf takes the optional as it is, where orNull would
    // send the key even without a value.
    body.addIf("to_user_id", toUserId);
    body.add("text", QString());
    co_return map(co_await call(kPost, itemPath(itemId) + QStringLiteral("/buy"), withBody(body)));
}

QCoro::Task<QJsonObject> Api::shopEquip(QString itemId) {
    co_return map(co_await call(kPost, itemPath(itemId) + QStringLiteral("/equip")));
}

// Takes a kind and not an item id, unlike shopEquip: the path is fixed and the kind goes in the
// body.
QCoro::Task<QJsonObject> Api::shopUnequip(QString kind) {
    const CallOptions options = withBody({{"kind", kind}});
    co_return map(co_await call(kPost, QStringLiteral("/shop/unequip"), options));
}

// ---- coins ----

QCoro::Task<QJsonObject> Api::wallet() {
    co_return map(co_await call(kGet, QStringLiteral("/coins")));
}

QCoro::Task<QJsonArray> Api::coinHistory() {
    co_return co_await callList(kGet, QStringLiteral("/coins/history"));
}

// The shop under /coins, not the item shop that shopHome reads; buyCoins is its counterpart for
// buying.
QCoro::Task<QJsonObject> Api::shop() {
    co_return map(co_await call(kGet, QStringLiteral("/coins/shop")));
}

QCoro::Task<QJsonObject> Api::buyCoins(QString packageId) {
    const CallOptions options = withBody({{"package_id", packageId}});
    co_return map(co_await call(kPost, QStringLiteral("/coins/buy"), options));
}

// Asks once and returns; a caller waiting for the status to change has to call again.
QCoro::Task<QJsonObject> Api::paymentStatus(QString paymentId) {
    co_return map(co_await call(kGet, QStringLiteral("/coins/payments/") + seg(paymentId)));
}

QCoro::Task<QJsonObject> Api::claimDaily() {
    co_return map(co_await call(kPost, QStringLiteral("/coins/daily")));
}

QCoro::Task<QJsonObject> Api::buyPremiumWithCoins(QString planId, std::optional<QString> toUserId) {
    JsonBody body{{"plan_id", planId}};
    body.addIf("to_user_id", toUserId);
    co_return map(co_await call(kPost, QStringLiteral("/coins/premium"), withBody(body)));
}

// ---- premium ----

QCoro::Task<QJsonObject> Api::premiumStatus() {
    co_return map(co_await call(kGet, QStringLiteral("/premium")));
}

QCoro::Task<QJsonObject> Api::redeemPromo(QString code) {
    const CallOptions options = withBody({{"code", code}});
    co_return map(co_await call(kPost, QStringLiteral("/premium/redeem"), options));
}

// ---- gifts ----

QCoro::Task<QJsonObject> Api::giftCatalog() {
    co_return map(co_await call(kGet, QStringLiteral("/gifts/catalog")));
}

QCoro::Task<QJsonObject> Api::sendGift(QString toUserId, QString giftId, bool anonymous, QString text) {
    refuseLongerThan(text, textbounds::kBody);
    const CallOptions options =
        withBody({{"to_user_id", toUserId}, {"gift_id", giftId}, {"text", text}, {"anonymous", anonymous}});
    co_return map(co_await call(kPost, QStringLiteral("/gifts/send"), options));
}

QCoro::Task<QJsonObject> Api::convertGift(QString giftId) {
    co_return map(co_await call(kPost, giftPath(giftId) + QStringLiteral("/convert")));
}

// One call serves both ways: the wanted state goes in the body, so hideGift(id, false) asks for
// the reverse of hideGift(id, true). pinGift works alike.
QCoro::Task<QJsonObject> Api::hideGift(QString giftId, bool hidden) {
    const CallOptions options = withBody({{"hidden", hidden}});
    co_return map(co_await call(kPut, giftPath(giftId) + QStringLiteral("/hide"), options));
}

QCoro::Task<QJsonObject> Api::pinGift(QString giftId, bool pinned) {
    const CallOptions options = withBody({{"pinned", pinned}});
    co_return map(co_await call(kPut, giftPath(giftId) + QStringLiteral("/pin"), options));
}

QCoro::Task<QJsonObject> Api::upgradeGift(QString giftId) {
    co_return map(co_await call(kPost, giftPath(giftId) + QStringLiteral("/upgrade")));
}

QCoro::Task<QJsonObject> Api::giftUpgradeInfo() {
    co_return map(co_await call(kGet, QStringLiteral("/gifts/upgrade_info")));
}
