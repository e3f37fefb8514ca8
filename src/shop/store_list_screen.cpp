/*
 * Runs two pages of item cards, a list with a query and the owned items, on one kind of grid that
 * builds its rows lazily. Chips, search field and scroll bar feed the model; its `changed()` comes
 * back to redraw(), which brings the widgets in line with what the model now holds. Worn marks
 * come from this device's state, not from the reply, so a change of AppState refreshes the cards
 * too. A tapped card opens the item's sheet, and once that closes the page loads again, provided
 * it still exists.
 */
#include "shop/store_list_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/record_readers.h"
#include "shop/item_sheet.h"
#include "shop/shop_card.h"
#include "shop/shop_controls.h"
#include "shop/shop_sort_sheet.h"
#include "ui/buttons.h"
#include "ui/cell_row.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/spinner.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace shop {

QString countText(qint64 n) {
    return plural(n, QStringLiteral("товар"), QStringLiteral("товара"), QStringLiteral("товаров"));
}

// ---------------------------------------------------------------- grid

ItemGrid::ItemGrid(std::function<void(const QJsonObject&)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("itemGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    LazyList::Options options;
    options.hosted = true;
    options.reuse = false;
    // A scroll step builds only the rows coming into view; the rows around it follow while idle.
    options.buildAheadWhenIdle = true;
    m_list = new LazyList(options, this);
    m_list->setObjectName(QStringLiteral("itemGridRows"));
    // A row the list already has is handed back untouched. That is right because a row's key names
    // its contents: changed contents come under another key and are built by bindRow().
    m_list->setBinder(
        [this](QWidget* row, const LazyList::Item& item) { return row ? row : bindRow(item.index); });
}

// A row of n cells takes n cells and n - 1 gaps, so n must be at least (width + gap) / (largest
// cell + gap), rounded up. If the largest cell were 200 and the gap 10, a width of 410 would give
// 420 / 210 = 2 columns and 411 would give 3. A width of 0 still gives one column, which keeps the
// divisions by the column count valid.
int ItemGrid::columnsFor(int width) {
    // As few columns as keep every cell within its largest width.
    return std::max(1, int(std::ceil(double(width + kSpacing) / (kMaxCell + kSpacing))));
}

void ItemGrid::setItems(const QList<QJsonObject>& items) {
    // The same items again (a further page asked for, something worn elsewhere): every row stays, and
    // thousands of row keys are not made anew on a scroll step.
    if (items == m_items) return;
    // A stamp is a number standing for an item's content at its place; equal content at the same
    // place keeps it, anything else takes a fresh one. From A, B stamped 1, 2 to A, C, D the
    // stamps become 1, 3, 4. The comparison goes by position, so items shifted by an insertion
    // count as changed. Stamps and items must stay equally long, since both are read by the same
    // index.
    QList<quint64> stamps;
    stamps.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const bool same = i < m_items.size() && m_items.at(i) == items.at(i);
        stamps.append(same ? m_stamps.at(i) : ++m_nextStamp);
    }
    m_items = items;
    m_stamps = std::move(stamps);
    layoutRows();
    // The height follows from the number of items, so the layout has to ask heightForWidth()
    // again.
    updateGeometry();
}

// The height of a row with the gap below it. Callers take that gap off the last row, so nothing
// hangs under the grid.
int ItemGrid::rowHeightAt(int width) const {
    const int columns = columnsFor(width);
    const double cell = (width - (columns - 1) * kSpacing) / double(columns);
    return std::max(1, int(std::lround(cell / kRatio))) + kSpacing;
}

int ItemGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    // Rounded up: 5 items in 2 columns make (5 + 1) / 2 = 3 rows. The sum must agree with the
    // heights layoutRows() gives its rows, or the grid would be cut off or leave a blank strip; no
    // items give 0 rather than a negative gap.
    const int rows = int((m_items.size() + columns - 1) / columns);
    return rows > 0 ? rows * rowHeightAt(width) - kSpacing : 0;
}

QSize ItemGrid::sizeHint() const {
    return {360, heightForWidth(360)};
}

void ItemGrid::resizeEvent(QResizeEvent*) {
    m_list->setGeometry(rect());
    // Column count and row height depend on the width alone, so a change of height, as after a
    // further page, does not lay the rows out twice.
    if (width() != m_rowsWidth) layoutRows();
}

void ItemGrid::layoutRows() {
    // Stored because bindRow() runs later, when a row is needed, and must cut the items into the
    // same rows as the keys made here.
    m_columns = columnsFor(width());
    m_rowsWidth = width();
    const int height = rowHeightAt(width());
    const int rows = int((m_items.size() + m_columns - 1) / m_columns);
    QList<LazyList::Item> list;
    list.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        // The key names the cards' contents: a row whose items changed is made again.
        QString key = QString::number(m_columns);
        // The column count leads the key because a short last row can hold the same items at
        // another count. The seventh of 7 items stands alone in both 2 and 3 columns; with stamp 7
        // its keys are "2:7" and "3:7", so the row is made again for the other cell count.
        const int first = row * m_columns;
        for (int i = first; i < std::min<qsizetype>(first + m_columns, m_items.size()); ++i)
            key += QLatin1Char(':') + QString::number(m_stamps.at(i));
        list.append(LazyList::Item{0, row + 1 == rows ? height - kSpacing : height, key, row});
    }
    m_list->setItems(std::move(list));
}

QWidget* ItemGrid::bindRow(int row) {
    QList<QWidget*> cells;
    const int first = row * m_columns;
    for (int i = first; i < std::min<qsizetype>(first + m_columns, m_items.size()); ++i) {
        // The card's tap gets its own copy of the item, so it does not depend on m_items, which
        // setItems() may have replaced by then.
        const QJsonObject item = m_items.at(i);
        cells.append(new ItemCard(item, [this, item] {
            auto tap = m_onTap; // the action may take the grid down
            if (tap) tap(item);
        }));
    }
    return new CellRow(cells, m_columns, kSpacing, kRatio, true);
}

QList<ItemCard*> ItemGrid::cards() const {
    // Covers the cards that exist now, not all items, as rows are built on demand. The children
    // come in the order they were made, which idle building can mix up, so they are sorted by
    // their place in the window: top to bottom, then left to right.
    QList<ItemCard*> list = m_list->findChildren<ItemCard*>();
    std::sort(list.begin(), list.end(), [](ItemCard* a, ItemCard* b) {
        const QPoint pa = a->mapTo(a->window(), QPoint()), pb = b->mapTo(b->window(), QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return list;
}

} // namespace shop

namespace {

using shop::Chip;

// The sort button: a dot in the accent colour while the order or the rarity is not the usual one.
class ListSortButton : public IconButton {
public:
    explicit ListSortButton(std::function<void()> onTap)
        : IconButton(bold(icons::slidersHorizontal), std::move(onTap), 22) {
        setObjectName(QStringLiteral("sortButton"));
        setToolTip(QStringLiteral("Сортировка и фильтры"));
    }
    void setMarked(bool marked) {
        if (marked == m_marked) return;
        m_marked = marked;
        setProperty("marked", marked);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        IconButton::paintEvent(event);
        if (!m_marked) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring in the surface colour parts the dot from the icon beneath it. The dot's centre
        // lies 9 px right of and above the middle, close to the corner of the 22 px icon.
        p.setPen(QPen(Theme::current().surface, 1.5));
        p.setBrush(accentColor());
        p.drawEllipse(QPointF(width() * 0.5 + 9, height() * 0.5 - 9), 4, 4);
    }

private:
    bool m_marked = false;
};

// A strip of choice chips that scrolls sideways when narrow.
ChoiceStrip* listChipStrip(double height, QList<Chip*> chips, const QString& name) {
    // The strip is given chips made beforehand instead of making its own, so the screen can keep
    // the same pointers and switch their selection without rebuilding the strip.
    auto* strip = new ChoiceStrip(
        height, int(chips.size()),
        [chips](int i) -> QWidget* {
            Chip* chip = chips.at(i);
            chip->resize(chip->sizeHint());
            return chip;
        },
        8);
    strip->setObjectName(name);
    return strip;
}

// The items with this device's worn mark in place of the server's flag; `all` marks every item, else only
// the owned ones (the mark shows on nothing else). Items whose mark is right are not copied.
QList<QJsonObject> listMarkWorn(QList<QJsonObject> items, bool all) {
    for (QJsonObject& item : items) {
        if (!all && !records::flagOf(item, "owned")) continue;
        const bool worn = isEquipped(item);
        // A flag that is missing or not a boolean is written whatever it reads as: an owned item
        // without one gets `false` when it is not worn. A boolean that already agrees is left
        // alone, since an insert would detach the item's shared data.
        if (!item.value(QLatin1String("equipped")).isBool() || records::flagOf(item, "equipped") != worn)
            item.insert(QStringLiteral("equipped"), worn);
    }
    return items;
}

// The chip for all kinds comes first and the kinds follow in the order of shopKinds(). Both
// screens find a chip's kind by that position, chip i being kind i - 1, so a chip added elsewhere
// would shift the selection.
QList<Chip*> listKindChips(const QString& selected, const std::function<void(const QString&)>& choose) {
    QList<Chip*> chips;
    auto* all = new Chip(QStringLiteral("Всё"), selected.isEmpty(), [choose] { choose(QString()); });
    all->setObjectName(QStringLiteral("kindChip_all"));
    chips.append(all);
    for (const shop::ShopKind& kind : shop::shopKinds()) {
        auto* chip = new Chip(
            kind.label, selected == kind.key, [choose, key = kind.key] { choose(key); }, kind.icon);
        chip->setObjectName(QStringLiteral("kindChip_") + kind.key);
        chips.append(chip);
    }
    return chips;
}

} // namespace

// ---------------------------------------------------------------- item list

StoreListScreen::StoreListScreen(StoreListModel::Options options, QWidget* parent)
    : SectionPage(QString(), parent)
    , m_model(new StoreListModel(std::move(options), this))
    , m_text(new shop::SearchController(this)) {
    setObjectName(QStringLiteral("storeListScreen"));
    setColumnMargins(16, 0, 24);
    m_sortButton = new ListSortButton([this] { fireAndForget(sortSheet()); });
    addBarAction(m_sortButton);

    m_search = new shop::SearchField(
        m_text, false, m_model->options().search, {},
        [this](const QString& text) { m_model->setSearchText(text); },
        QStringLiteral("Поиск: обложки, рамки, обои…"));
    m_search->setObjectName(QStringLiteral("listSearch"));
    column()->addWidget(m_search);
    addSpace(10);

    const auto chooseKind = [this](const QString& key) {
        // The selected kind tapped again shows every kind.
        const QString kind = !key.isEmpty() && key == m_model->kind() ? QString() : key;
        m_model->set({.kind = kind});
    };
    m_kindChips = listKindChips(m_model->kind(), chooseKind);
    column()->addWidget(listChipStrip(40, m_kindChips, QStringLiteral("kindChips")));
    addSpace(6);

    QList<shop::Choice> filters = shop::filters();
    filters.append(shop::ownedFilter());
    for (const shop::Choice& filter : filters) {
        auto* chip = new Chip(
            filter.label, m_model->filter() == filter.key,
            [this, key = filter.key] {
                // The chosen filter tapped again is taken off, as with the kinds.
                m_model->set({.filter = key == m_model->filter() ? QString() : key});
            },
            std::nullopt, std::nullopt, true);
        chip->setObjectName(QStringLiteral("filterChip_") + filter.key);
        m_filterChips.append(chip);
    }
    column()->addWidget(listChipStrip(44, m_filterChips, QStringLiteral("filterChips")));
    addSpace(4);

    m_count =
        new TextLabel(QStringLiteral(" "), TextLook{.size = 12.5, .weight = 600, .role = TextRole::Subtle});
    m_count->setObjectName(QStringLiteral("countLine"));
    column()->addWidget(m_count);
    addSpace(10);

    m_skeleton = new shop::GridSkeleton;
    m_skeleton->setMinimumHeight(520);
    column()->addWidget(m_skeleton);
    // A card's tap runs a copy of this callback that can outlast the grid, so it must not hold the
    // screen by a bare `this`.
    QPointer<StoreListScreen> self(this);
    m_grid = new shop::ItemGrid([self](const QJsonObject& item) {
        if (self) fireAndForget(self->openItem(item));
    });
    column()->addWidget(m_grid);
    m_more = new Spinner(Spinner::Options{.size = 24, .lineWidth = 2.5, .padding = 20});
    m_more->setObjectName(QStringLiteral("loadingMore"));
    column()->addWidget(m_more, 0, Qt::AlignHCenter);
    column()->addStretch();

    QScrollBar* bar = scrollArea()->verticalScrollBar();
    // Both signals are needed. A first page too short to scroll never moves the value, but laying
    // it out can change the range; the growth from a further page then checks again, until the
    // view is filled or all is loaded.
    connect(bar, &QScrollBar::valueChanged, this, &StoreListScreen::checkEnd);
    connect(bar, &QScrollBar::rangeChanged, this, &StoreListScreen::checkEnd);
    connect(m_model, &StoreListModel::changed, this, &StoreListScreen::redraw);
    connect(m_model, &StoreListModel::failed, this, [this](const QString& text) { toast(this, text, true); });
    // Something put on or taken off in a sheet above shows at once.
    connect(&AppState::instance(), &AppState::changed, this, [this] {
        // The marks depend on AppState, while the cache is checked against the items alone.
        // Without forgetting its source, markedItems() would see the same items and return the old
        // marks.
        m_markedFrom.clear();
        syncBody();
    });
    // Drawn once before the load, so the title, the chips and the skeleton stand while the first
    // page is on its way.
    redraw();
    fireAndForget(m_model->load());
}

void StoreListScreen::redraw() {
    syncTitle();
    syncBanner();
    syncChips();
    syncCount();
    syncBody();
}

void StoreListScreen::syncTitle() {
    // The collection's own title wins, then the title the page was opened with, then the plain
    // search title. The first can arrive with a reply, so the title may change after opening.
    const QString fromCollection = m_model->collection()
                                       ? records::textOf(*m_model->collection(), "title", textbounds::kName)
                                       : QString();
    if (!fromCollection.isEmpty())
        setTitle(fromCollection);
    else if (!m_model->options().title.isEmpty())
        setTitle(m_model->options().title);
    else
        setTitle(QStringLiteral("Поиск"));
    static_cast<ListSortButton*>(m_sortButton)->setMarked(m_model->sortMarked());
}

void StoreListScreen::syncBanner() {
    const QString address = m_model->collection()
                                ? records::linkOf(*m_model->collection(), "banner_url").value_or(QString())
                                : QString();
    // redraw() comes with every change of the model, further pages included; the card is rebuilt
    // just when its address differs. The address is remembered even when empty, so a banner that
    // goes away is removed once and can come back.
    if (address == m_bannerShown) return;
    m_bannerShown = address;
    delete m_banner;
    m_banner = nullptr;
    if (address.isEmpty()) return;
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("collectionBanner"));
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 4, 0, 12);
    // The collection is present here: a non-empty address can have come from nowhere else.
    auto* card = new shop::BannerCard(*m_model->collection());
    card->setFixedHeight(170);
    box->addWidget(card);
    column()->insertWidget(0, holder);
    m_banner = holder;
}

void StoreListScreen::syncChips() {
    for (int i = 0; i < m_kindChips.size(); ++i) {
        const QString key = i == 0 ? QString() : shop::shopKinds().at(i - 1).key;
        m_kindChips.at(i)->setSelected(m_model->kind() == key);
    }
    // Must be put together in the same order as in the constructor, since chips and filters are
    // matched by index.
    QList<shop::Choice> filters = shop::filters();
    filters.append(shop::ownedFilter());
    for (int i = 0; i < m_filterChips.size(); ++i)
        m_filterChips.at(i)->setSelected(m_model->filter() == filters.at(i).key);
}

void StoreListScreen::syncCount() {
    if (!m_model->items()) {
        m_count->setText(QStringLiteral(" "));
        return;
    }
    QString sortLabel;
    for (const shop::Choice& order : shop::sortOrders())
        if (order.key == m_model->sort()) sortLabel = order.label;
    // The model's total is shown rather than the number of items held, which grows page by page
    // while scrolling. A total of 0 gives the word for nothing, followed by the order's label.
    const qint64 total = m_model->total();
    m_count->setText((total > 0 ? shop::countText(total) : QStringLiteral("Ничего")) + QStringLiteral(" · ") +
                     sortLabel);
}

void StoreListScreen::syncBody() {
    // Three states: no items yet shows the skeleton, an empty list the empty view, anything else
    // the grid. The grid is given an empty list while nothing is loaded, so cards of an earlier
    // query do not linger.
    const auto& items = m_model->items();
    m_skeleton->setVisible(!items);
    m_grid->setItems(items ? markedItems(*items) : QList<QJsonObject>());
    m_grid->setVisible(items && !items->isEmpty());
    m_more->setVisible(m_model->loadingMore());
    const bool empty = items && items->isEmpty();
    // Counts just what resetFilters() clears. With a search text alone the button would change
    // nothing, so it is not offered.
    const bool offerReset =
        !m_model->filter().isEmpty() || !m_model->kind().isEmpty() || !m_model->rarity().isEmpty();
    // The view's button is fixed when it is built, so it is made again when the offer changes. The
    // reset button sits inside it and its tap can lead here through the model, so the view is
    // hidden now and deleted later, not under its own running handler.
    if (m_empty && (!empty || offerReset != m_emptyOffersReset)) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (!empty || m_empty) return;
    EmptyState::Options options;
    options.subtitle = QStringLiteral("Попробуй другой запрос или убери фильтры");
    if (offerReset) {
        auto* reset = new DialogAction(QStringLiteral("Сбросить фильтры"), TextRole::Accent,
                                       [this] { resetFilters(); });
        reset->setObjectName(QStringLiteral("resetFilters"));
        options.action = reset;
    }
    m_empty = new EmptyState(bold(icons::magnifyingGlassMinus), QStringLiteral("Ничего не нашлось"), options);
    m_empty->setObjectName(QStringLiteral("listEmpty"));
    m_empty->setMinimumHeight(360);
    m_emptyOffersReset = offerReset;
    // Fills the rest of the page, in place of the grid.
    column()->insertWidget(column()->indexOf(m_grid) + 1, m_empty, 1);
}

const QList<QJsonObject>& StoreListScreen::markedItems(const QList<QJsonObject>& items) {
    // Reading the marks of thousands of items takes milliseconds: only the items that changed since the
    // last time (mostly a further page) are read again.
    const qsizetype common = std::min(items.size(), m_markedFrom.size());
    // The length of the unchanged beginning, whose marks are kept. With 40 items marked and 60 now
    // held, 40 stay and 20 are read; if the third item changed, 2 stay and the rest is read again.
    // A list that merely got shorter passes the check below because the lengths differ, and is cut
    // by the resize.
    qsizetype same = 0;
    while (same < common && items.at(same) == m_markedFrom.at(same))
        ++same;
    if (same == items.size() && same == m_markedFrom.size()) return m_marked;
    m_marked.resize(same);
    m_marked.append(listMarkWorn(items.mid(same), false));
    m_markedFrom = items;
    return m_marked;
}

void StoreListScreen::checkEnd() {
    const QScrollBar* bar = scrollArea()->verticalScrollBar();
    // The next page is asked for kAheadPx before the end, so it can arrive before the user gets
    // there. This runs on each scroll step; load(true) itself ignores the calls that come while a
    // page is on its way.
    if (m_model->items() && bar->value() > bar->maximum() - kAheadPx) fireAndForget(m_model->load(true));
}

// Empty strings clear a field, whereas a field left out of the change would keep its value.
void StoreListScreen::resetFilters() {
    // The search text and the order stay.
    m_model->set({.kind = QString(), .filter = QString(), .rarity = QString()});
}

// The item is taken by value: the coroutine goes on after the tap that started it has returned,
// and a reference could dangle by then.
QCoro::Task<> StoreListScreen::openItem(QJsonObject item) {
    QPointer<StoreListScreen> self(this);
    co_await showShopItem(this, item);
    // The page may have been closed under the sheet, and its model, being its child, would be gone
    // with it.
    if (!self) co_return;
    // A purchase or the like in the sheet may have changed the items, so the query is asked again
    // from its first page.
    fireAndForget(m_model->load());
}

QCoro::Task<> StoreListScreen::sortSheet() {
    // Nothing of the screen is touched after this wait, so no weak pointer is held here;
    // shopSortSheet() guards the list itself.
    co_await shopSortSheet(this, m_model);
}

// ---------------------------------------------------------------- inventory

InventoryScreen::InventoryScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Мои предметы"), parent)
    , m_model(new InventoryModel(this)) {
    setObjectName(QStringLiteral("inventoryScreen"));
    setColumnMargins(16, 0, 24);
    // Tapping the selected kind keeps it.
    m_kindChips = listKindChips(QString(), [this](const QString& key) { m_model->setKind(key); });
    column()->addWidget(listChipStrip(48, m_kindChips, QStringLiteral("kindChips")));
    addSpace(10);

    m_skeleton = new shop::GridSkeleton;
    m_skeleton->setMinimumHeight(520);
    column()->addWidget(m_skeleton);
    QPointer<InventoryScreen> self(this);
    m_grid = new shop::ItemGrid([self](const QJsonObject& item) {
        if (self) fireAndForget(self->openItem(item));
    });
    column()->addWidget(m_grid);
    // Unlike the item list's, this view has no button that depends on the query, so it is built
    // once and then shown or hidden.
    m_empty = new EmptyState(bold(icons::shoppingBagOpen), QStringLiteral("Пока пусто"),
                             {.subtitle = QStringLiteral("Купленные и подаренные вещи появятся здесь")});
    m_empty->setObjectName(QStringLiteral("inventoryEmpty"));
    m_empty->setMinimumHeight(360);
    column()->addWidget(m_empty, 1);
    column()->addStretch();

    connect(m_model, &InventoryModel::changed, this, &InventoryScreen::redraw);
    // Something put on or taken off in a sheet above shows at once.
    connect(&AppState::instance(), &AppState::changed, this, &InventoryScreen::redraw);
    redraw();
    fireAndForget(m_model->load());
}

QList<QJsonObject> InventoryScreen::shownItems() const {
    // What the inventory holds is owned by definition, so all of it is marked, whether or not an
    // item carries the owned flag.
    return listMarkWorn(m_model->shown(), true);
}

void InventoryScreen::redraw() {
    for (int i = 0; i < m_kindChips.size(); ++i)
        m_kindChips.at(i)->setSelected(m_model->kind() ==
                                       (i == 0 ? QString() : shop::shopKinds().at(i - 1).key));
    const auto& items = m_model->items();
    const std::optional<QString>& error = m_model->error();
    // A failed load is not an empty inventory: its text and a retry, while nothing was loaded.
    const bool failed = error && !items;
    // The text is fixed when the view is built, so another error needs a new view. It is deleted
    // later because its own retry button starts a load that can lead back here.
    if (m_failure && (!failed || *error != m_failureShown)) {
        m_failure->hide();
        m_failure->deleteLater();
        m_failure = nullptr;
    }
    if (failed && !m_failure) {
        EmptyState::Options options;
        options.subtitle = *error;
        options.mascot = QStringLiteral("empty_no_internet");
        // The retry needs the model alone, held weakly in case the button outlives it.
        QPointer<InventoryModel> model(m_model);
        auto* again = new DialogAction(QStringLiteral("Повторить"), TextRole::Accent, [model] {
            if (model) fireAndForget(model->load());
        });
        again->setObjectName(QStringLiteral("retry"));
        options.action = again;
        auto* view = new EmptyState(bold(icons::wifiSlash), QStringLiteral("Не удалось загрузить"), options);
        view->setObjectName(QStringLiteral("inventoryFailed"));
        view->setMinimumHeight(360);
        column()->insertWidget(column()->indexOf(m_empty) + 1, view, 1);
        m_failure = view;
        m_failureShown = *error;
    }
    const QList<QJsonObject> shown = shownItems();
    // The skeleton stands until the first load ends either way. After a failure its view stays
    // during a retry, since the error is cleared by a success and not by a new attempt.
    m_skeleton->setVisible(!items && !failed);
    m_grid->setItems(shown);
    m_grid->setVisible(!shown.isEmpty());
    // Also shown when items are held but none is of the chosen kind. It needs a successful load,
    // so it does not appear beside the failure view.
    m_empty->setVisible(items && shown.isEmpty());
}

QCoro::Task<> InventoryScreen::openItem(QJsonObject item) {
    QPointer<InventoryScreen> self(this);
    co_await showShopItem(this, item);
    if (!self) co_return;
    // Awaited, unlike in the item list, because the outcome decides on the message below. The
    // screen may close during this second wait too, so it is checked again. With no items held,
    // redraw() already shows the failure view and no message is added.
    co_await m_model->load();
    // The items held stay on screen; the failure is said once.
    if (self && m_model->error() && m_model->items()) toast(this, *m_model->error(), true);
}
