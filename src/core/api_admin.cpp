// The administration console's calls (the uploads among them live with the other uploads).
#include "core/api.h"
#include "core/api_net.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"

using namespace apinet;

namespace {

// Every call here is a coroutine that makes one request under /admin and hands back the reply as
// an object, an array, a count or nothing. Ids and codes that become part of a path go through seg
// first; the calls about a single user get that from this helper. Gifts, shop items and
// collections share one save step that chooses between creating and updating by whether an id was
// given. Texts with a limit are checked before the request starts, so a refusal costs no round
// trip. Parameters are taken by value because a coroutine can outlive the arguments of its caller.
QString userPath(const QString& userId) {
    return QStringLiteral("/admin/users/") + Api::seg(userId);
}

// A counter of a reply: its integer part, 0 when missing or not a number.
qint64 counter(const QJsonObject& reply, const char* key) {
    // Zero has two meanings for the caller, none and not reported. Use requiredCounter where they
    // must stay apart.
    return records::wholeNumberOf(reply.value(QLatin1String(key)));
}

// A counter the caller reports as its result: a reply without it is broken, not "none".
qint64 requiredCounter(const QJsonObject& reply, const char* key) {
    // The optional keeps a missing number apart from a real zero: {"sent": 0} returns 0, while {}
    // throws.
    const std::optional<qint64> value = records::optionalWholeNumberOf(reply.value(QLatin1String(key)));
    // The key is part of the message, so a missing "sent" reads "the reply has no sent".
    if (!value) throw FormatError(QStringLiteral("the reply has no ") + QLatin1String(key));
    return *value;
}

// PUT to the record's own path when it has an id, else POST to the collection.
QCoro::Task<QJsonObject> save(QString collectionPath, QJsonObject record, std::optional<QString> id) {
    // Presence decides, not content: without an id the path stays /admin/gifts, with one it gains
    // a slash and the id. An optional holding an empty string still counts as an id.
    const QString path = id ? collectionPath + QLatin1Char('/') + Api::seg(*id) : collectionPath;
    // The verb hangs on the same test as the path and must stay in step with it. The id travels in
    // the path alone; nothing here adds it to the record.
    co_return Api::map(co_await Api::call(id ? kPut : kPost, path, withBody(JsonBody::from(record))));
}

} // namespace

// ---- statistics, notices, people ----

QCoro::Task<QJsonObject> Api::adminStats() {
    co_return map(co_await call(kGet, QStringLiteral("/admin/stats")));
}

// A GET with a side effect: it asks for a mail on each call, so it does not belong in a refresh
// timer or a retry loop.
QCoro::Task<QJsonObject> Api::adminMailCheck() {
    // The server sends the test mail before it answers.
    const CallOptions options = withQuery({{QStringLiteral("send"), QStringLiteral("true")}}, 40000);
    co_return map(co_await call(kGet, QStringLiteral("/admin/mail_check"), options));
}

// An exception does not prove that nothing went out. A reply without "sent" throws after the
// server has already answered, so a blind repeat may deliver the notice twice.
QCoro::Task<qint64> Api::adminBroadcast(QString text, QString target, QStringList userIds) {
    refuseLongerThan(text, textbounds::kBody);
    JsonBody body{{"text", text}, {"target", target}};
    // An empty list leaves user_ids out of the body instead of sending [], so the target alone
    // describes who is meant.
    if (!userIds.isEmpty()) body.add("user_ids", QJsonArray::fromStringList(userIds));
    const QJsonObject reply =
        map(co_await call(kPost, QStringLiteral("/admin/broadcast"), withBody(body, 120000)));
    // An invented 0 would tell the administrator that nobody was reached, hence the strict reader.
    co_return requiredCounter(reply, "sent");
}

QCoro::Task<QJsonArray> Api::adminUsers(QString text) {
    const CallOptions options = withSearch(text);
    co_return co_await callList(kGet, QStringLiteral("/admin/users"), options);
}

QCoro::Task<QJsonObject> Api::adminUserDetail(QString userId) {
    co_return map(co_await call(kGet, userPath(userId)));
}

// The number of days is forwarded as given. Zero and negative values reach the server, which
// decides what they mean.
QCoro::Task<QJsonObject> Api::adminSetPremium(QString userId, int days) {
    const CallOptions options = withBody({{"days", days}});
    co_return map(co_await call(kPost, userPath(userId) + QStringLiteral("/premium"), options));
}

// Posts to the same /coins path that adminUserCoins reads; only the verb tells them apart.
QCoro::Task<QJsonObject> Api::adminGiveCoins(QString userId, qint64 amount) {
    const CallOptions options = withBody({{"amount", amount}});
    co_return map(co_await call(kPost, userPath(userId) + QStringLiteral("/coins"), options));
}

QCoro::Task<QJsonArray> Api::adminUserCoins(QString userId) {
    co_return co_await callList(kGet, userPath(userId) + QStringLiteral("/coins"));
}

QCoro::Task<> Api::adminSetBan(QString userId, bool ban) {
    // The state is chosen by the path, with no body. The parentheses are needed: + binds tighter
    // than ?:, so without them the joined path would become part of the condition.
    co_await call(kPost, userPath(userId) + (ban ? QStringLiteral("/ban") : QStringLiteral("/unban")));
}

QCoro::Task<> Api::adminDeleteUser(QString userId) {
    co_await call(kDelete, userPath(userId));
}

QCoro::Task<> Api::adminMessageUser(QString userId, QString text) {
    // A refusal raises inside the coroutine, so the caller meets it when awaiting the task, in the
    // same place as a failed request.
    refuseLongerThan(text, textbounds::kBody);
    const CallOptions options = withBody({{"text", text}});
    co_await call(kPost, userPath(userId) + QStringLiteral("/message"), options);
}

// The flag goes in the body, so one path serves both giving and withdrawing the mark, unlike the
// two paths of adminSetBan.
QCoro::Task<QJsonObject> Api::adminVerify(QString userId, bool value) {
    const CallOptions options = withBody({{"value", value}});
    co_return map(co_await call(kPost, userPath(userId) + QStringLiteral("/verify"), options));
}

QCoro::Task<QJsonObject> Api::adminGift(QString userId, QString giftId, QString text) {
    refuseLongerThan(text, textbounds::kBody);
    const CallOptions options = withBody({{"gift_id", giftId}, {"text", text}});
    co_return map(co_await call(kPost, userPath(userId) + QStringLiteral("/gift"), options));
}

QCoro::Task<qint64> Api::adminLogoutUser(QString userId) {
    const QJsonObject reply = map(co_await call(kPost, userPath(userId) + QStringLiteral("/logout")));
    // The lenient counter fits here: the logout has already been answered, so a reply without
    // "sessions" yields 0 instead of turning a finished action into an error.
    co_return counter(reply, "sessions");
}

QCoro::Task<QJsonArray> Api::adminPremiumUsers() {
    co_return co_await callList(kGet, QStringLiteral("/admin/premium"));
}

// ---- chats, support, reports, promotion codes, economy, stories ----

QCoro::Task<QJsonArray> Api::adminChats(QString text) {
    const CallOptions options = withSearch(text);
    co_return co_await callList(kGet, QStringLiteral("/admin/chats"), options);
}

QCoro::Task<> Api::adminDeleteChat(QString chatId) {
    co_await call(kDelete, QStringLiteral("/admin/chats/") + seg(chatId));
}

QCoro::Task<QJsonObject> Api::adminVerifyChat(QString chatId, bool value) {
    const CallOptions options = withBody({{"value", value}});
    co_return map(co_await call(
        kPost, QStringLiteral("/admin/chats/") + seg(chatId) + QStringLiteral("/verify"), options));
}

QCoro::Task<QJsonArray> Api::adminSupport() {
    co_return co_await callList(kGet, QStringLiteral("/admin/support"));
}

// Reads the thread that adminSupportReply adds to; both use the same path.
QCoro::Task<QJsonArray> Api::adminSupportMessages(QString chatId) {
    co_return co_await callList(kGet, QStringLiteral("/admin/support/") + seg(chatId));
}

QCoro::Task<> Api::adminSupportReply(QString chatId, QString text) {
    // A support reply is held to the limit of chat messages, not to the kBody limit used for
    // notices and gift texts.
    refuseLongerThan(text, textbounds::kMessage);
    const CallOptions options = withBody({{"text", text}});
    co_await call(kPost, QStringLiteral("/admin/support/") + seg(chatId), options);
}

QCoro::Task<QJsonArray> Api::adminReports() {
    co_return co_await callList(kGet, QStringLiteral("/admin/reports"));
}

QCoro::Task<QJsonArray> Api::adminPromos() {
    co_return co_await callList(kGet, QStringLiteral("/admin/promo"));
}

QCoro::Task<QJsonObject> Api::adminCreatePromo(int days, int uses, std::optional<QString> code,
                                               qint64 coins) {
    // The code is listed even when the caller gave none, as null, and a zero for days, uses or
    // coins is sent as a zero.
    const CallOptions options =
        withBody({{"days", days}, {"uses", uses}, {"code", orNull(code)}, {"coins", coins}});
    co_return map(co_await call(kPost, QStringLiteral("/admin/promo"), options));
}

// The code itself names the record here, so it goes through seg just as an id does.
QCoro::Task<> Api::adminDeletePromo(QString code) {
    co_await call(kDelete, QStringLiteral("/admin/promo/") + seg(code));
}

QCoro::Task<QJsonObject> Api::adminEconomy() {
    co_return map(co_await call(kGet, QStringLiteral("/admin/economy")));
}

QCoro::Task<QJsonArray> Api::adminStories() {
    co_return co_await callList(kGet, QStringLiteral("/admin/stories"));
}

QCoro::Task<> Api::adminDeleteStory(QString storyId) {
    co_await call(kDelete, QStringLiteral("/admin/stories/") + seg(storyId));
}

// ---- gift catalogue and releases ----

QCoro::Task<QJsonArray> Api::adminGifts() {
    co_return co_await callList(kGet, QStringLiteral("/admin/gifts"));
}

QCoro::Task<QJsonObject> Api::adminSaveGift(QJsonObject gift, std::optional<QString> giftId) {
    co_return co_await save(QStringLiteral("/admin/gifts"), gift, giftId);
}

// Unlike the deletions of users, chats, codes and stories, this one hands the reply back, so
// callers can read its content.
QCoro::Task<QJsonObject> Api::adminDeleteGift(QString giftId) {
    co_return map(co_await call(kDelete, QStringLiteral("/admin/gifts/") + seg(giftId)));
}

QCoro::Task<QJsonObject> Api::adminRelease() {
    co_return map(co_await call(kGet, QStringLiteral("/admin/release")));
}

// ---- shop catalogue ----

QCoro::Task<QJsonArray> Api::adminShopItems() {
    co_return co_await callList(kGet, QStringLiteral("/admin/shop/items"));
}

// Only the itemId argument is consulted. A record that carries an id among its own fields but
// comes without itemId is still posted as a new item.
QCoro::Task<QJsonObject> Api::adminSaveShopItem(QJsonObject item, std::optional<QString> itemId) {
    co_return co_await save(QStringLiteral("/admin/shop/items"), item, itemId);
}

QCoro::Task<QJsonObject> Api::adminDeleteShopItem(QString itemId) {
    co_return map(co_await call(kDelete, QStringLiteral("/admin/shop/items/") + seg(itemId)));
}

QCoro::Task<QJsonArray> Api::adminShopCollections() {
    co_return co_await callList(kGet, QStringLiteral("/admin/shop/collections"));
}

QCoro::Task<QJsonObject> Api::adminSaveCollection(QJsonObject collection,
                                                  std::optional<QString> collectionId) {
    co_return co_await save(QStringLiteral("/admin/shop/collections"), collection, collectionId);
}

QCoro::Task<QJsonObject> Api::adminDeleteCollection(QString collectionId) {
    co_return map(co_await call(kDelete, QStringLiteral("/admin/shop/collections/") + seg(collectionId)));
}
