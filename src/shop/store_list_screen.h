// The item list of a kind, a collection, a filter or a search, and the user's own items.
#pragma once

#include "shop/shop_models.h"
#include "ui/section_page.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <functional>

class ChoiceStrip;
class EmptyState;
class IconButton;
class LazyList;
class Spinner;
class TextLabel;

namespace shop {

class Chip;
class ItemCard;
class SearchController;
class SearchField;

// "1 товар", "22 товара", "111 товаров".
QString countText(qint64 n);

// Item cards in rows of as many columns of at most 200 px as the width takes. Only the rows near the part
// of the page in view exist, so five thousand items cost what a screenful costs.
class ItemGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCell = 200;
    static constexpr int kSpacing = 12;
    static constexpr double kRatio = 0.66; // width to height

    explicit ItemGrid(std::function<void(const QJsonObject&)> onTap, QWidget* parent = nullptr);

    // Rows whose items did not change keep their cards.
    void setItems(const QList<QJsonObject>& items);
    const QList<QJsonObject>& items() const { return m_items; }
    static int columnsFor(int width);
    LazyList* rowList() const { return m_list; }
    // The cards that exist now, in the order of the items.
    QList<ItemCard*> cards() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowHeightAt(int width) const;
    void layoutRows();
    QWidget* bindRow(int row);

    std::function<void(const QJsonObject&)> m_onTap;
    QList<QJsonObject> m_items;
    QList<quint64> m_stamps; // per item: renewed whenever the item at that place changes
    quint64 m_nextStamp = 0;
    LazyList* m_list;
    int m_columns = 0;
    int m_rowsWidth = -1;
};

} // namespace shop

class StoreListScreen : public SectionPage {
    Q_OBJECT
public:
    // The next page is asked for once the view comes this close to the end.
    static constexpr int kAheadPx = 600;

    explicit StoreListScreen(StoreListModel::Options options, QWidget* parent = nullptr);

    StoreListModel* model() const { return m_model; }
    shop::ItemGrid* grid() const { return m_grid; }
    shop::SearchField* searchField() const { return m_search; }

private:
    void redraw();
    void syncTitle();
    void syncBanner();
    void syncChips();
    void syncCount();
    void syncBody();
    void checkEnd();
    void resetFilters();
    // The items as the cards show them: the worn mark decided on this device.
    const QList<QJsonObject>& markedItems(const QList<QJsonObject>& items);
    QCoro::Task<> openItem(QJsonObject item);
    QCoro::Task<> sortSheet();

    StoreListModel* m_model;
    shop::SearchController* m_text;
    IconButton* m_sortButton;
    QWidget* m_banner = nullptr;
    QString m_bannerShown; // the banner address the banner was made for
    shop::SearchField* m_search;
    QList<shop::Chip*> m_kindChips;   // "Всё" first, then the kinds
    QList<shop::Chip*> m_filterChips; // in the order of the filter table
    TextLabel* m_count;
    QWidget* m_skeleton;
    shop::ItemGrid* m_grid;
    EmptyState* m_empty = nullptr;
    bool m_emptyOffersReset = false;
    Spinner* m_more;
    QList<QJsonObject> m_markedFrom; // the model's items the marked items were made from
    QList<QJsonObject> m_marked;
};

class InventoryScreen : public SectionPage {
    Q_OBJECT
public:
    explicit InventoryScreen(QWidget* parent = nullptr);

    InventoryModel* model() const { return m_model; }
    shop::ItemGrid* grid() const { return m_grid; }
    // The items as the cards show them: the worn mark decided on this device.
    QList<QJsonObject> shownItems() const;

private:
    void redraw();
    QCoro::Task<> openItem(QJsonObject item);

    InventoryModel* m_model;
    QList<shop::Chip*> m_kindChips;
    QWidget* m_skeleton;
    shop::ItemGrid* m_grid;
    EmptyState* m_empty;
    QWidget* m_failure = nullptr;
    QString m_failureShown;
};
