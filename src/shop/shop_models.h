// What the shop's pages hold and load, apart from how they look: the item list with its query, the home
// page, the inventory, an item's sheet, the gift recipient picker and the banner carousel. Each model
// says `changed()` when its page should redraw; views read the state back and call the actions.
#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class ShopTimer;

namespace shop {

// The lists of a reply as maps: an absent value gives none; anything but a list of maps is a reply that
// cannot be read (nothing).
std::optional<QList<QJsonObject>> maps(const QJsonValue& value);

// A whole number the shop's replies carry (a price, a stock, a count, a balance): from 0 up to the exact
// bound, a real number cut. `given` tells an absent or null key from one that holds no such number.
struct ShopAmount {
    bool given = false;
    std::optional<qint64> value;
    bool unreadable() const { return given && !value; }
};
ShopAmount shopAmount(const QJsonObject& map, const char* key);

// What kind of item it is ("cover", "frame", …); an item that does not say is a cover.
QString itemKind(const QJsonObject& item);

struct Choice {
    QString key;
    QString label;
};

// The item list's orders, in the order the sort sheet offers them; "popular" first.
const QList<Choice>& sortOrders();
// The rarities, common to legendary (their colours: shopRarityColour).
const QList<Choice>& rarities();
// The filter chips; the item list adds `ownedFilter()` at the end.
const QList<Choice>& filters();
Choice ownedFilter();

} // namespace shop

// The item list: the query (kind, filter, sort, rarity, search text), the pages loaded so far and the
// paging. Only the reply to the latest request counts, and no further page is asked for while a first
// page is on its way, so two queries never mix in one list.
class StoreListModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 300;

    struct Options {
        QString title;
        QString kind;
        QString collection;
        QString filter;
        bool search = false; // the search field takes the focus at once
    };
    // A change of the query; what is not given stays.
    struct Change {
        std::optional<QString> kind, filter, sort, rarity;
    };

    explicit StoreListModel(Options options, QObject* parent = nullptr);
    ~StoreListModel() override;

    const Options& options() const { return m_options; }
    const QString& kind() const { return m_kind; }
    const QString& filter() const { return m_filter; }
    const QString& sort() const { return m_sort; }
    const QString& rarity() const { return m_rarity; }
    const QString& searchText() const { return m_search; }
    // Absent until the first page arrives (the view shows its skeleton meanwhile).
    const std::optional<QList<QJsonObject>>& items() const { return m_items; }
    const std::optional<QJsonObject>& collection() const { return m_collection; }
    qint64 total() const { return m_total; }
    bool loadingMore() const { return m_loadingMore; }
    bool firstPagePending() const { return m_firstPending; }
    int requestCount() const { return m_requests; }
    // Requests sent and not yet answered, stale ones included.
    int inFlight() const { return m_inFlight; }
    // The sort button is marked while the order or the rarity differs from the start.
    bool sortMarked() const;

    // A first page, or with `more` the next one (nothing while one is on its way or all are held).
    QCoro::Task<> load(bool more = false);
    // Applies the change and loads a first page.
    void set(const Change& change);
    // The search text changed: the first page follows after a pause in typing.
    void setSearchText(const QString& text);
    // What the sort sheet was closed with: "r:" and a rarity key (empty for any), or an order's key;
    // nothing when it was dismissed.
    void applySortChoice(const std::optional<QString>& choice);

Q_SIGNALS:
    void changed();
    // A load failed; the view shows the text as an error message.
    void failed(const QString& text);

private:
    int held() const { return m_items ? int(m_items->size()) : 0; }

    Options m_options;
    QString m_kind;
    QString m_filter;
    QString m_sort = QStringLiteral("popular");
    QString m_rarity;
    QString m_search;
    ShopTimer* m_searchPause;
    std::optional<QList<QJsonObject>> m_items;
    std::optional<QJsonObject> m_collection;
    qint64 m_total = 0;
    bool m_loadingMore = false;
    bool m_firstPending = false;
    int m_requests = 0;
    int m_inFlight = 0;
};

// The shop's home page: the reply of GET /shop, the failure of the last load and the minute tick that
// renews the time-left texts while the page is shown.
class StoreHomeModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 60'000;

    explicit StoreHomeModel(QObject* parent = nullptr);

    const std::optional<QJsonObject>& reply() const { return m_reply; }
    const std::optional<QString>& error() const { return m_error; }
    // The last failure was a reply that could not be read: the server answered, the connection is fine.
    bool unreadable() const { return m_unreadable; }
    qint64 balance() const { return m_balance; }
    // The skeleton while nothing came yet; the failure view only while no load has succeeded.
    bool showsSkeleton() const { return !m_reply && !m_error; }
    bool showsFailure() const { return !m_reply && m_error; }

    // Only the latest of overlapping loads applies its answer (or failure).
    QCoro::Task<> load();
    int requestCount() const { return m_requests; }
    // Loads sent and not yet answered, stale ones included.
    int inFlight() const { return m_inFlight; }
    // The tick runs only while the page is shown.
    void setShown(bool shown);
    bool ticking() const;

Q_SIGNALS:
    void changed();

private:
    QString m_accountId;
    std::optional<QJsonObject> m_reply;
    std::optional<QString> m_error;
    bool m_unreadable = false;
    qint64 m_balance;
    ShopTimer* m_tick;
    int m_requests = 0;
    int m_inFlight = 0;
};

// The owned items, filtered by kind in the view. A failed load is kept apart from an empty inventory.
class InventoryModel : public QObject {
    Q_OBJECT
public:
    explicit InventoryModel(QObject* parent = nullptr);

    // Absent until a load succeeds.
    const std::optional<QList<QJsonObject>>& items() const { return m_items; }
    // The text of the last load's failure; cleared by a load that succeeds.
    const std::optional<QString>& error() const { return m_error; }
    const QString& kind() const { return m_kind; }
    void setKind(const QString& kind);
    // The held items of the chosen kind (every one for no kind); an item without a kind is a cover.
    QList<QJsonObject> shown() const;

    QCoro::Task<> load();

Q_SIGNALS:
    void changed();

private:
    std::optional<QList<QJsonObject>> m_items;
    std::optional<QString> m_error;
    QString m_kind;
};

// An item's sheet: the item shown, its similar items and the busy flag of its actions.
class ItemSheetModel : public QObject {
    Q_OBJECT
public:
    explicit ItemSheetModel(QJsonObject item, QObject* parent = nullptr);

    const QJsonObject& it() const { return m_it; }
    const QList<QJsonObject>& similar() const { return m_similar; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    // Refreshes sent and not yet answered.
    int inFlight() const { return m_inFlight; }

    // Reloads the item shown; a failure keeps what the sheet has.
    QCoro::Task<> refresh();
    // A similar item tapped: it is shown at once, then refreshed.
    void open(const QJsonObject& item);

Q_SIGNALS:
    void changed();

private:
    QJsonObject m_it;
    QList<QJsonObject> m_similar;
    bool m_busy = false;
    int m_requests = 0;
    int m_inFlight = 0;
};

// The gift recipient picker: the recent chat partners, and people found by name after a pause in typing.
class RecipientModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kSearchPauseMs = 300;

    explicit RecipientModel(QObject* parent = nullptr);
    ~RecipientModel() override;

    // Each {id, display_name, avatar_url, handle}, in the order of the chat list.
    const QList<QJsonObject>& recent() const { return m_recent; }
    const std::optional<QList<QJsonObject>>& results() const { return m_results; }
    // The results while a search text stands (an empty answer shows no one), else the recent people.
    QList<QJsonObject> shown() const;

    QCoro::Task<> loadRecent();
    void setSearchText(const QString& text);
    // Searches sent and not yet answered, stale ones included.
    int searchesInFlight() const { return m_searchesInFlight; }

    // The people a chat list offers: direct chats with a person who is not a bot, no system chats.
    static QList<QJsonObject> recentOf(const QJsonArray& chats);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> search();

    QList<QJsonObject> m_recent;
    std::optional<QList<QJsonObject>> m_results;
    QString m_search;
    ShopTimer* m_searchPause;
    int m_searches = 0;
    int m_searchesInFlight = 0;
};

// The home page's banner carousel: the current page and the turn to the next one every 6 s while it is
// shown and holds two banners or more.
class BannerCarouselModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 6000;
    static constexpr int kTurnAnimationMs = 500;

    explicit BannerCarouselModel(QObject* parent = nullptr);

    int count() const { return m_count; }
    int current() const { return m_current; }
    void setCount(int count);
    // The page view settled on a page (also after a swipe by hand): the next turn counts from there.
    void setCurrent(int page);
    void setShown(bool shown);
    bool turning() const;

Q_SIGNALS:
    void changed();
    // The view animates to this page.
    void turnTo(int page);

private:
    void sync();
    void turn();

    int m_count = 0;
    int m_current = 0;
    bool m_shown = false;
    ShopTimer* m_turn;
};
