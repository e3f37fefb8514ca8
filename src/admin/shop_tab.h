// The console's shop catalogue: every collection and item as the server keeps them (switched off, not yet
// or no longer on sale included), items narrowed by kind and a search without asking the server again,
// the item and collection editors, and the import of a whole pack (a zip with shop.json and its files).
#pragma once

#include "admin/admin_common.h"
#include "core/api.h"
#include "ui/motion.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class AppTextField;
namespace shop {
class Chip;
}
class EmptyState;
class LazyList;
class ListRow;
class PrimaryButton;
class PullToRefresh;
class QAbstractScrollArea;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class ShopMedia;
class TextLabel;
class UploadBar;
class WrapRow;

namespace adminshop {

// Every element as a map with text keys; an element that is not a map fails the whole list (FormatError).
QList<QJsonObject> maps(const QJsonArray& list);

struct Entry {
    QString key;
    QString label;
};
// The kinds of items in their order (the chips follow it) and the rarities.
const QList<Entry>& kinds();
const QList<Entry>& rarities();
// The label of a key of the table, empty for a key it does not hold.
QString labelOf(const QList<Entry>& table, const QString& key);

// The lower-cased text a search looks through: title, id, tags and collection, one space between them.
QString searchText(const QJsonObject& item);

} // namespace adminshop

// One item of the list: thumbnail, title, kind and rarity, price and sales, the status chip.
class ShopItemRow : public Pressable {
    Q_OBJECT
public:
    static constexpr int kThumb = 60;
    static constexpr int kGap = 8;                     // between rows
    static constexpr int kHeight = kThumb + 20 + kGap; // the list's row, gap included

    explicit ShopItemRow(QWidget* parent = nullptr);

    // Shows the item; the same map again changes nothing.
    void setItem(const QJsonObject& item);
    const QJsonObject& item() const { return m_item; }

    // What a person reads.
    QString title() const;
    QString kindLine() const { return m_kindLine; }
    // "Бесплатно" or the final price as amountText writes it.
    QString priceText() const { return m_priceText; }
    // The base price struck through after the final one, when lower.
    std::optional<qint64> struckPrice() const { return m_struck; }
    QString soldText() const { return m_soldText; }
    AdminPill* statusPill() const { return m_pill; }
    ShopMedia* thumbnail() const { return m_thumb; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();

    QJsonObject m_item;
    QString m_kindLine;
    QString m_priceText;
    std::optional<qint64> m_struck;
    QString m_soldText;
    AdminPill* m_pill = nullptr;
    ShopMedia* m_thumb = nullptr;
};

// A collection of the strip: title, "<count> шт. · <id>" and the status in its colour.
class ShopCollectionCard : public Pressable {
    Q_OBJECT
public:
    static constexpr int kWidth = 170;
    static constexpr int kHeight = 92;

    ShopCollectionCard(const QJsonObject& collection, std::function<void()> onTap, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString line() const { return m_line; }
    const AdminStatus& status() const { return *m_status; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_line;
    const AdminStatus* m_status;
};

class AdminShopTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBottomRoom = 100; // the floating button does not cover the last row

    explicit AdminShopTab(QWidget* parent = nullptr);
    ~AdminShopTab() override;

    // Reads both lists at once; a failure keeps what was shown. Never fails.
    QCoro::Task<> load();
    // Picks a pack and uploads it; completes when the upload has ended.
    QCoro::Task<> importPack();
    // The editors; an empty map opens a new entry. Complete when the page is closed.
    QCoro::Task<> openItem(QJsonObject item);
    QCoro::Task<> openCollection(QJsonObject collection);

    void setKindFilter(const QString& kind);
    void setSearchText(const QString& text);
    const QString& kindFilter() const { return m_kind; }

    const std::optional<QList<QJsonObject>>& items() const { return m_items; }
    const QList<QJsonObject>& collections() const { return m_collections; }
    // Indices into items() of the rows the filters let through, in order.
    const QList<int>& shownItems() const { return m_shown; }
    const AdminTabState& state() const { return m_state; }
    AdminView view() const { return m_view; }
    int loadsFinished() const { return m_finished; }
    bool importing() const { return m_importing; }
    std::optional<double> importProgress() const { return m_progress; }

    LazyList* list() const { return m_list; }
    QScrollArea* page() const { return m_scroll; }
    AppTextField* searchField() const { return m_search; }
    ListRow* importTile() const { return m_importTile; }
    UploadBar* importBar() const { return m_bar; }
    QList<shop::Chip*> chips() const;
    QList<ShopCollectionCard*> collectionCards() const;
    TextLabel* collectionsHint() const { return m_hint; }
    EmptyState* noItems() const { return m_noItems; }
    PrimaryButton* newItemButton() const { return m_newItem; }
    // The built row of an item (scrolled into reach first), or null when it does not pass the filters.
    ShopItemRow* rowOf(const QString& id);

Q_SIGNALS:
    void viewChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildContent();
    void startLoad();
    void refreshView();
    void fillCollections();
    void fillChips();
    void applyFilter();
    void updateImportTile();
    // The confirmation's text for the picked pack: its name and size.
    static QString importSummary(const QString& path);
    void setProgress(std::optional<double> progress);
    void placeButton();
    void start(std::function<QCoro::Task<>(AdminShopTab*)> step);

    std::optional<QList<QJsonObject>> m_items;
    QStringList m_haystacks; // searchText of every item, made once per load
    QList<QJsonObject> m_collections;
    QList<int> m_shown;
    QString m_kind;
    QString m_needle; // the search text, lower-cased
    std::optional<double> m_progress;
    bool m_importing = false;

    AdminTabState m_state;
    AdminLoads m_loads;
    AdminView m_view = AdminView::Loading;
    bool m_viewBuilt = false;
    bool m_started = false;
    int m_finished = 0;

    QVBoxLayout* m_column;
    QScrollArea* m_scroll = nullptr;
    PullToRefresh* m_pull = nullptr;
    QPointer<QWidget> m_other; // the loading or error view while one shows
    UploadBar* m_bar = nullptr;
    ListRow* m_importTile = nullptr;
    TextLabel* m_hint = nullptr;
    QScrollArea* m_strip = nullptr;
    QHBoxLayout* m_cards = nullptr;
    AppTextField* m_search = nullptr;
    QVBoxLayout* m_chipBox = nullptr;
    WrapRow* m_chipRow = nullptr;
    LazyList* m_list = nullptr;
    EmptyState* m_noItems = nullptr;
    PrimaryButton* m_newItem = nullptr;
};
