/*
 * Holds the state behind the shop's pages: the item list, home page, inventory, item sheet,
 * recipient picker and banner carousel, with the readers and choice lists they share. The models
 * that fetch do so in coroutines: a call is awaited through attempt(), the answer is written into
 * members, and changed() tells the view to read them again. A model may be destroyed while a call
 * is out, so a QPointer to it is tested after the wait, before members are touched. Where calls
 * can overtake each other, a request number taken before the wait decides whether the answer still
 * applies.
 */
#include "shop/shop_models.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "shop/shop_timer.h"
#include "ui/media_url.h"
#include "ui/shop_media.h"

#include <QPointer>

namespace shop {

// All or nothing: one element that is not an object makes the whole list unreadable, so [{…}, 5]
// gives nullopt and not a list of one. A missing or null value is an empty list, which lets
// callers tell "nothing there" from "cannot be read".
std::optional<QList<QJsonObject>> maps(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) return QList<QJsonObject>();
    if (!value.isArray()) return std::nullopt;
    QList<QJsonObject> list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject()) return std::nullopt;
        list.append(element.toObject());
    }
    return list;
}

// A key that is missing or null gives the default amount; a key that is there sets the first
// member to true even if its number cannot be read. Callers wanting only the number look at value.
ShopAmount shopAmount(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return {};
    return {true, records::wholeNumberIn(value, 0, records::kExactWholeLimit)};
}

// The fallback matters to InventoryModel::shown(), where an item without a kind is listed under
// "cover".
QString itemKind(const QJsonObject& item) {
    return records::textOr(item, "kind", QStringLiteral("cover"));
}

// The first member of a choice is the id that ends up in the query, the second is the text to
// show. "popular" is also spelled out in sortMarked(), so the two must change together, and no id
// here may begin with "r:", which applySortChoice() reads as a rarity.
const QList<Choice>& sortOrders() {
    static const QList<Choice> orders{
        {QStringLiteral("popular"), QStringLiteral("Популярные")},
        {QStringLiteral("new"), QStringLiteral("Новые")},
        {QStringLiteral("price_asc"), QStringLiteral("Сначала дешёвые")},
        {QStringLiteral("price_desc"), QStringLiteral("Сначала дорогие")},
        {QStringLiteral("discount"), QStringLiteral("Большие скидки")},
    };
    return orders;
}

const QList<Choice>& rarities() {
    static const QList<Choice> list{
        {QStringLiteral("common"), QStringLiteral("Обычный")},
        {QStringLiteral("rare"), QStringLiteral("Редкий")},
        {QStringLiteral("epic"), QStringLiteral("Эпический")},
        {QStringLiteral("legendary"), QStringLiteral("Легендарный")},
    };
    return list;
}

const QList<Choice>& filters() {
    static const QList<Choice> list{
        {QStringLiteral("free"), QStringLiteral("Бесплатно")},
        {QStringLiteral("sale"), QStringLiteral("Скидки")},
        {QStringLiteral("new"), QStringLiteral("Новинки")},
        {QStringLiteral("limited"), QStringLiteral("Лимитированные")},
        {QStringLiteral("premium"), QStringLiteral("Premium")},
    };
    return list;
}

// Kept out of filters(), so a view that wants this choice has to add it itself.
Choice ownedFilter() {
    return {QStringLiteral("owned"), QStringLiteral("Мои")};
}

} // namespace shop

namespace {

// The server's own words for a refused call; anything else (no connection, a reply that cannot be read)
// gets the plain text.
QString listFailureText(const std::exception_ptr& failure) {
    if (const auto refused = failureOf<ApiException>(failure)) return refused->message;
    return QStringLiteral("Не загрузилось");
}

// The server answered with something that is not the shop's reply.
bool isUnreadableReply(const std::exception_ptr& failure) {
    return failureOf<FormatError>(failure).has_value();
}

// Pictures of a page are fetched into the media cache while the person looks at the first rows.
void prefetchPreviews(const QList<QJsonObject>& page) {
    for (const QJsonObject& item : page) {
        // The preview is preferred and the full media is the fallback; an item with neither
        // address is skipped.
        QString address = records::linkOf(item, "preview_url").value_or(QString());
        if (address.isEmpty()) address = records::linkOf(item, "media_url").value_or(QString());
        if (!address.isEmpty()) fireAndForget(fetchMediaFile(shopUrl(address)));
    }
}

} // namespace

// ---------------------------------------------------------------- item list

StoreListModel::StoreListModel(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_kind(m_options.kind)
    , m_filter(m_options.filter)
    , m_searchPause(new ShopTimer(kSearchPauseMs, ShopTimer::Mode::Once, this)) {
    connect(m_searchPause, &ShopTimer::timeout, this, [this] { fireAndForget(load()); });
}

StoreListModel::~StoreListModel() = default;

// True when the order differs from "popular" or a rarity is set, since applySortChoice() changes
// either one from the same list of choices.
bool StoreListModel::sortMarked() const {
    return m_sort != QLatin1String("popular") || !m_rarity.isEmpty();
}

// Fetches the first page, or with more the page after the items held. The newest request number
// wins: if request 3 is out and set() starts request 4, reply 3 is dropped and leaves the loading
// flags alone, because they now belong to request 4. On failure the items and the total stay, so
// the same page can be asked for again.
QCoro::Task<> StoreListModel::load(bool more) {
    if (more) {
        // A further page belongs to the query of the items held: none while a new first page is coming.
        if (m_loadingMore || m_firstPending || held() >= m_total) co_return;
        m_loadingMore = true;
        Q_EMIT changed();
    } else {
        // Set without a signal, and the old items stay in place until the reply. From here on a
        // further page is refused, as its offset would belong to the old query.
        m_firstPending = true;
    }
    const int request = ++m_requests;
    ApiShopQuery query;
    query.q = m_search.trimmed();
    query.kind = m_kind;
    query.collection = m_options.collection;
    query.filter = m_filter;
    query.rarity = m_rarity;
    query.sort = m_sort;
    // With 40 items held the next page starts at offset 40, so held() must count what earlier
    // pages delivered.
    query.offset = more ? held() : 0;
    QPointer<StoreListModel> self(this);
    ++m_inFlight;
    auto reply = co_await attempt(Api::shopItems(query));
    if (!self) co_return;
    // Counted down before the number is compared, so that outdated replies leave the count as
    // well.
    --m_inFlight;
    // Only the latest request counts, its failure as much as its reply.
    if (request != m_requests) co_return;
    const std::optional<QList<QJsonObject>> page =
        reply ? shop::maps(reply->value(QLatin1String("items"))) : std::nullopt;
    m_loadingMore = false;
    m_firstPending = false;
    if (!page) {
        Q_EMIT changed();
        Q_EMIT failed(listFailureText(reply.failure()));
        co_return;
    }
    // A first page replaces the list even when it is empty; only a further page is appended.
    if (more && m_items)
        m_items->append(*page);
    else
        m_items = *page;
    // A total that is missing or unreadable becomes 0, which ends the paging: held() >= 0 is true,
    // so load(true) returns at once.
    m_total = shop::shopAmount(*reply, "total").value.value_or(0);
    // Taken anew from each accepted reply, further pages included; a reply without a collection
    // object clears the one held.
    const QJsonValue collection = reply->value(QLatin1String("collection"));
    m_collection = collection.isObject() ? std::optional(collection.toObject()) : std::nullopt;
    Q_EMIT changed();
    prefetchPreviews(*page);
}

// Fields left out of the change keep their present value; an empty text is a value and clears the
// field. The reload asks for the first page, as the items held belong to the former query.
void StoreListModel::set(const Change& change) {
    if (change.kind) m_kind = *change.kind;
    if (change.filter) m_filter = *change.filter;
    if (change.sort) m_sort = *change.sort;
    if (change.rarity) m_rarity = *change.rarity;
    Q_EMIT changed();
    fireAndForget(load());
}

// Only the text is stored here; the load runs when the pause ends. A set() during the pause
// already sends the new text, since load() reads m_search.
void StoreListModel::setSearchText(const QString& text) {
    m_search = text;
    m_searchPause->start();
}

// One list offers both orders and rarities: "r:epic" sets the rarity to "epic" and keeps the
// order, while "new" sets the order and keeps the rarity. No choice changes nothing and loads
// nothing.
void StoreListModel::applySortChoice(const std::optional<QString>& choice) {
    if (!choice) return;
    if (choice->startsWith(QLatin1String("r:")))
        set({.rarity = choice->mid(2)});
    else
        set({.sort = *choice});
}

// ---------------------------------------------------------------- home page

StoreHomeModel::StoreHomeModel(QObject* parent)
    : QObject(parent)
    , m_accountId(AppState::instance().userId().value_or(QString()))
    , m_balance(AppState::instance().coins())
    , m_tick(new ShopTimer(kTickMs, ShopTimer::Mode::Repeat, this)) {
    // The tick only redraws: the time-left texts are worked out anew; nothing is fetched.
    connect(m_tick, &ShopTimer::timeout, this, &StoreHomeModel::changed);
}

QCoro::Task<> StoreHomeModel::load() {
    // Loads may overlap (a pull while a closed page's reload runs): only the latest one's answer counts,
    // so that an older reply never replaces a newer page or balance.
    const int request = ++m_requests;
    QPointer<StoreHomeModel> self(this);
    ++m_inFlight;
    auto reply = co_await attempt(Api::shopHome());
    if (!self) co_return;
    --m_inFlight;
    if (request != m_requests) co_return;
    // A section that cannot be read fails alone, where the page shows it; the rest of the reply stands.
    if (!reply) {
        // An earlier reply stays on screen.
        m_error = userErrorText(reply.failure());
        m_unreadable = isUnreadableReply(reply.failure());
        Q_EMIT changed();
        co_return;
    }
    // An unreadable or missing balance keeps the former one, which is then what the app state
    // receives, under the account id read when the model was built. The balance is read before
    // take() hands the reply over.
    if (const std::optional<qint64> balance = shop::shopAmount(*reply, "balance").value) m_balance = *balance;
    // The page shows the balance itself; the rest of the app learns it without redrawing.
    AppState::instance().setCoinsQuietly(m_accountId, m_balance);
    m_reply = reply.take();
    m_error.reset();
    Q_EMIT changed();
}

// Compared with the timer itself, so repeating the same state does not disturb a running tick.
void StoreHomeModel::setShown(bool shown) {
    if (shown == m_tick->isActive()) return;
    if (shown)
        m_tick->start();
    else
        m_tick->stop();
}

bool StoreHomeModel::ticking() const {
    return m_tick->isActive();
}

// ---------------------------------------------------------------- inventory

InventoryModel::InventoryModel(QObject* parent)
    : QObject(parent) {}

// Filters the items already held; nothing is fetched.
void InventoryModel::setKind(const QString& kind) {
    if (kind == m_kind) return;
    m_kind = kind;
    Q_EMIT changed();
}

// Empty before the first successful load; an empty kind means no filter.
QList<QJsonObject> InventoryModel::shown() const {
    if (!m_items) return {};
    if (m_kind.isEmpty()) return *m_items;
    QList<QJsonObject> list;
    for (const QJsonObject& item : *m_items) {
        const QString kind = shop::itemKind(item);
        if (kind == m_kind) list.append(item);
    }
    return list;
}

QCoro::Task<> InventoryModel::load() {
    QPointer<InventoryModel> self(this);
    auto reply = co_await attempt(Api::shopInventory());
    if (!self) co_return;
    const std::optional<QList<QJsonObject>> items =
        reply ? shop::maps(reply->value(QLatin1String("items"))) : std::nullopt;
    // A failure is not an empty inventory: the items held stay and the view offers a retry.
    if (items) {
        m_items = *items;
        m_error.reset();
    } else {
        // Two failures meet here: a reply that arrived without a readable list gets the text of a
        // FormatError, a failed call its own error.
        m_error = reply ? userErrorText(FormatError()) : reply.error();
    }
    Q_EMIT changed();
}

// ---------------------------------------------------------------- item sheet

ItemSheetModel::ItemSheetModel(QJsonObject item, QObject* parent)
    : QObject(parent)
    , m_it(std::move(item)) {}

void ItemSheetModel::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    Q_EMIT changed();
}

// The id is read from m_it before the wait, so the item must be in place before this is called, as
// open() does.
QCoro::Task<> ItemSheetModel::refresh() {
    const int request = ++m_requests;
    QPointer<ItemSheetModel> self(this);
    ++m_inFlight;
    auto reply = co_await attempt(Api::shopItem(records::idOf(m_it)));
    if (!self) co_return;
    --m_inFlight;
    // A reply for an item the sheet no longer shows changes nothing; a failure keeps what it shows.
    if (request != m_requests || !reply) co_return;
    // Missing similar items are fine and give an empty list; a malformed list discards the whole
    // reply, so the item and its similar ones change together or not at all.
    const std::optional<QList<QJsonObject>> similar = shop::maps(reply->value(QLatin1String("similar")));
    if (!similar) co_return;
    m_it = reply.take();
    m_similar = *similar;
    Q_EMIT changed();
}

// Shows the given item at once and lets refresh() fill in the rest. It is copied before m_similar
// is cleared, so the argument may be an element of that very list.
void ItemSheetModel::open(const QJsonObject& item) {
    m_it = item;
    m_similar.clear();
    Q_EMIT changed();
    fireAndForget(refresh());
}

// ---------------------------------------------------------------- recipient picker

RecipientModel::RecipientModel(QObject* parent)
    : QObject(parent)
    , m_searchPause(new ShopTimer(kSearchPauseMs, ShopTimer::Mode::Once, this)) {
    connect(m_searchPause, &ShopTimer::timeout, this, [this] { fireAndForget(search()); });
}

RecipientModel::~RecipientModel() = default;

// A search that found nobody is an empty list, not a missing one, so it shows no people and does
// not fall back to the recent ones.
QList<QJsonObject> RecipientModel::shown() const {
    return m_results ? *m_results : m_recent;
}

// Turns direct chats into people, in the order of the chats: the peer's id becomes the id and the
// chat's title the display name. System chats, bots and chats without a peer id are left out.
QList<QJsonObject> RecipientModel::recentOf(const QJsonArray& chats) {
    QList<QJsonObject> people;
    for (const QJsonValue& value : chats) {
        const QJsonObject chat = records::mapOf(value);
        if (records::textOf(chat, "type") != QLatin1String("direct") || records::flagOf(chat, "is_system") ||
            records::flagOf(chat, "peer_is_bot"))
            continue;
        const QString peer = records::textOf(chat, "peer_id");
        if (peer.isEmpty()) continue;
        people.append(QJsonObject{{"id", peer},
                                  {"display_name", chat.value(QLatin1String("title"))},
                                  {"avatar_url", chat.value(QLatin1String("avatar_url"))},
                                  {"handle", chat.value(QLatin1String("handle"))}});
    }
    return people;
}

QCoro::Task<> RecipientModel::loadRecent() {
    QPointer<RecipientModel> self(this);
    auto chats = co_await attempt(Api::chats());
    // A failed call is silent: the recent people held before stay.
    if (!self || !chats) co_return;
    m_recent = recentOf(*chats);
    Q_EMIT changed();
}

// Raising the number drops searches under way: with search 5 out, a new letter makes it 6 and the
// search after the pause 7, so reply 5 no longer matches. An empty text returns to the recent
// people, with a signal only if results were shown.
void RecipientModel::setSearchText(const QString& text) {
    m_search = text.trimmed();
    // Whatever is still on its way was asked for an older text: only the search of this one may apply.
    ++m_searches;
    if (m_search.isEmpty()) {
        m_searchPause->stop();
        if (m_results) {
            m_results.reset();
            Q_EMIT changed();
        }
        return;
    }
    m_searchPause->start();
}

QCoro::Task<> RecipientModel::search() {
    const int request = ++m_searches;
    QPointer<RecipientModel> self(this);
    ++m_searchesInFlight;
    auto found = co_await attempt(Api::searchUsers(m_search));
    if (!self) co_return;
    --m_searchesInFlight;
    // A failed search keeps the results of the one before.
    if (request != m_searches || !found) co_return;
    QList<QJsonObject> people;
    // Unlike maps(), this skips an element that is not an object and keeps the others.
    for (const QJsonValue& value : *found)
        if (value.isObject()) people.append(value.toObject());
    m_results = people;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- banner carousel

BannerCarouselModel::BannerCarouselModel(QObject* parent)
    : QObject(parent)
    , m_turn(new ShopTimer(kTurnMs, ShopTimer::Mode::Repeat, this)) {
    connect(m_turn, &ShopTimer::timeout, this, &BannerCarouselModel::turn);
}

// A negative count becomes 0. If the current page no longer exists, the carousel goes back to the
// first: page 4 with a new count of 3 gives page 0. The timer is adjusted before changed(), so
// listeners already see the right turning().
void BannerCarouselModel::setCount(int count) {
    m_count = qMax(0, count);
    if (m_current >= m_count) m_current = 0;
    sync();
    Q_EMIT changed();
}

// For a page the view has moved to by itself: pages out of range are ignored, and turnTo() is not
// sent, as that signal asks the view to move.
void BannerCarouselModel::setCurrent(int page) {
    if (page < 0 || page >= m_count || page == m_current) return;
    m_current = page;
    Q_EMIT changed();
}

void BannerCarouselModel::setShown(bool shown) {
    m_shown = shown;
    sync();
}

bool BannerCarouselModel::turning() const {
    return m_turn->isActive();
}

// Turning needs both a visible carousel and at least two pages. A timer already in the wanted
// state is left alone, so its period is not started over.
void BannerCarouselModel::sync() {
    const bool wanted = m_shown && m_count >= 2;
    if (wanted == m_turn->isActive()) return;
    if (wanted)
        m_turn->start();
    else
        m_turn->stop();
}

void BannerCarouselModel::turn() {
    if (m_count < 2) return;
    // Wraps round at the end: on page 2 of 3, (2 + 1) % 3 gives 0. The page is stored before
    // turnTo(), so a view that answers with setCurrent() for the same page causes no further
    // signal.
    m_current = (m_current + 1) % m_count;
    Q_EMIT turnTo(m_current);
    Q_EMIT changed();
}
