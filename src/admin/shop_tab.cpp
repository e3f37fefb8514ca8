/*
 * Builds the admin console's shop tab and the rows and cards it shows. The first show starts
 * load(), which fetches items and collections together, stores both lists with a lower-cased
 * search text per item, then refills the cards, chips and rows. Filtering works on that stored
 * copy: the chips and the search field set m_kind and m_needle, and applyFilter() turns them into
 * indices and list keys that the list's binder resolves back to items. Editors and the pack import
 * run as coroutines launched through start(), and a successful one ends in another load(). Since
 * the tab can be destroyed during a wait, these coroutines hold a QPointer to it and test that
 * before touching members again.
 */
#include "admin/shop_tab.h"

#include "admin/collection_editor.h"
#include "admin/release_entry.h"
#include "admin/shop_item_editor.h"
#include "admin/upload_bar.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "shop/shop_controls.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/dialogs.h"
#include "ui/file_pickers.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"
#include "ui/pull_to_refresh.h"
#include "ui/shop_media.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"
#include "ui/wrap_row.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr Glyph kImportIcon = bold(icons::archive);
constexpr Glyph kNewIcon = bold(icons::plus);
constexpr Glyph kSearchIcon = bold(icons::magnifyingGlass);
constexpr Glyph kNoItemsIcon = bold(icons::storefront);
constexpr Glyph kImportedIcon = bold(icons::check);
// The top byte is alpha, so FF makes the colour opaque when it is read with QColor::fromRgba.
constexpr QRgb kFreeGreen = 0xFF22C55E;
constexpr double kRowRadius = 18;
constexpr double kThumbRadius = 12;
constexpr int kSide = 16;

// A heading of the page with an optional text action after it.
class ShopHeading : public QWidget {
public:
    ShopHeading(const QString& title, QWidget* action = nullptr) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(kSide + 4, 18, kSide, 6);
        // The title takes all the stretch, which pushes the optional action to the right edge.
        line->addWidget(new TextLabel(title, {.size = 17, .weight = 800}), 1);
        if (action) line->addWidget(action);
    }
};

// A text button with an icon in the accent colour.
class IconTextButton : public Pressable {
public:
    IconTextButton(Glyph icon, QString label, std::function<void()> onTap)
        : m_icon(icon)
        , m_label(std::move(label)) {
        setTapAction(std::move(onTap));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override {
        // The 34 extra pixels are the 26 before the text in paintEvent plus 8 after it. A label
        // 40.6 wide gives 40 + 34 = 74. The font here must stay the one paintEvent uses, or the
        // text no longer fits the hint.
        return {int(QFontMetricsF(uiFont(14, 700)).horizontalAdvance(m_label)) + 34, 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentColor();
        paintGlyph(p, QRectF(4, 7, 18, 18), m_icon, accent, 18);
        p.setFont(uiFont(14, 700));
        p.setPen(accent);
        p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

private:
    Glyph m_icon;
    QString m_label;
};

// A thumbnail on black with rounded corners.
class ThumbFrame : public QWidget {
public:
    explicit ThumbFrame(QWidget* content) {
        // The size has to be fixed before rect() is read below, because the content's geometry and
        // its mask are computed once from it and not updated later.
        setFixedSize(ShopItemRow::kThumb, ShopItemRow::kThumb);
        content->setParent(this);
        content->setGeometry(rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kThumbRadius, kThumbRadius);
        // A child widget is not clipped by the rounded shape its parent paints, so the content
        // gets its own mask. A mask cuts whole pixels; the smooth edge comes from the antialiased
        // black drawn beneath.
        content->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(rect()), kThumbRadius, kThumbRadius);
    }
};

// The base price after a lower final one, struck through.
class StruckPrice : public QWidget {
public:
    explicit StruckPrice(qint64 amount)
        : m_text(amountText(amount)) {}
    QSize sizeHint() const override {
        // Measured without the strike-out, which only adds a line across the text. The text and
        // font match those in paintEvent.
        return {int(QFontMetricsF(font13()).horizontalAdvance(m_text)) + 2, 18};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont font = font13();
        font.setStrikeOut(true);
        p.setFont(font);
        p.setPen(subtleText());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    static QFont font13() { return uiFont(13, 600); }
    QString m_text;
};

} // namespace

// ---------------------------------------------------------------- tables

namespace adminshop {

QList<QJsonObject> maps(const QJsonArray& list) {
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonValue& value : list) {
        // The throw abandons the elements already collected, so a caller sees either the complete
        // list or none of it.
        if (!value.isObject()) throw FormatError(QStringLiteral("a list element is not a map"));
        out.append(value.toObject());
    }
    return out;
}

const QList<Entry>& kinds() {
    // Built on the first call and then shared by reference. The order matters beyond display:
    // setKindFilter() pairs chip i with entry i - 1 of this table.
    static const QList<Entry> table{{QStringLiteral("cover"), QStringLiteral("Обложка")},
                                    {QStringLiteral("frame"), QStringLiteral("Рамка")},
                                    {QStringLiteral("effect"), QStringLiteral("Анимация")},
                                    {QStringLiteral("wallpaper"), QStringLiteral("Обои")}};
    return table;
}

const QList<Entry>& rarities() {
    static const QList<Entry> table{{QStringLiteral("common"), QStringLiteral("Обычный")},
                                    {QStringLiteral("rare"), QStringLiteral("Редкий")},
                                    {QStringLiteral("epic"), QStringLiteral("Эпический")},
                                    {QStringLiteral("legendary"), QStringLiteral("Легендарный")}};
    return table;
}

QString labelOf(const QList<Entry>& table, const QString& key) {
    for (const Entry& entry : table)
        if (entry.key == key) return entry.label;
    // An unknown key does not fail. A row with an unknown kind and the rarity "rare" simply reads
    // " · Редкий".
    return {};
}

QString searchText(const QJsonObject& item) {
    // Numbers and other values read as empty text, as an absent key does.
    const QStringList parts{records::textOf(item, "title", textbounds::kName), admin::idOf(item),
                            records::textOf(item, "tags", textbounds::kName),
                            records::textOf(item, "collection", textbounds::kName)};
    // The text is lower-cased here and the needle in setSearchText(), which together make the
    // search ignore case. Title "Neon", id "c1", tags "glow" and no collection give "neon c1 glow
    // " with a trailing space.
    return parts.join(QLatin1Char(' ')).toLower();
}

} // namespace adminshop

// ---------------------------------------------------------------- item row

ShopItemRow::ShopItemRow(QWidget* parent)
    : Pressable(parent) {
    setPressScale(0.96);
    setCursor(Qt::PointingHandCursor);
}

void ShopItemRow::setItem(const QJsonObject& item) {
    // m_pill is null until the first build. Without that test a new row given an empty map would
    // equal its empty m_item and stay blank.
    if (m_pill && item == m_item) return;
    m_item = item;
    build();
}

QString ShopItemRow::title() const {
    return records::textOf(m_item, "title", textbounds::kName);
}

// Builds a whole new content widget instead of updating the old one, so m_thumb and m_pill point
// to different objects after each change of item. Pointers taken from thumbnail() or statusPill()
// should not be kept across setItem().
void ShopItemRow::build() {
    const QJsonObject& item = m_item;
    setObjectName(QStringLiteral("shopItemRow-") + admin::idOf(item));
    const qint64 base = admin::whole(item, "price", 0);
    // The final price falls back to the base one. With price 200 and no final_price both are 200
    // and nothing is struck; with final_price 150 the row shows 150 and then 200 struck through;
    // with 0 it shows "Бесплатно" and still strikes 200.
    const qint64 final = admin::whole(item, "final_price", base);
    m_priceText = final == 0 ? QStringLiteral("Бесплатно") : amountText(final);
    m_struck = final < base ? std::optional<qint64>(base) : std::nullopt;
    m_soldText = QStringLiteral("продано ") + QString::number(admin::whole(item, "sold", 0));
    // The supply is added only when the item has one: 12 sold of 50 reads "продано 12/50", without
    // a supply just "продано 12".
    if (const std::optional<qint64> supply = admin::optionalWhole(item, "supply"))
        m_soldText += QLatin1Char('/') + QString::number(*supply);
    const QString kind = records::textOf(item, "kind", textbounds::kName);
    m_kindLine =
        adminshop::labelOf(adminshop::kinds(), kind) + QStringLiteral(" · ") +
        adminshop::labelOf(adminshop::rarities(), records::textOf(item, "rarity", textbounds::kName));
    const QString collection = records::textOf(item, "collection", textbounds::kName);
    if (!collection.isEmpty()) m_kindLine += QStringLiteral(" · ") + collection;

    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    // The bottom margin includes kGap because the space between rows is part of the row. The
    // height adds up as 10 + 60 + 10 + 8 = 88, which is kHeight.
    line->setContentsMargins(10, 10, 12, 10 + kGap);
    line->setSpacing(12);
    // A frame is fitted whole into the square, while the other kinds fill it and may be cropped.
    m_thumb = new ShopMedia(admin::optionalLinkOf(item, "media_url"),
                            records::optionalTextOf(item, "media_kind", textbounds::kName),
                            admin::optionalLinkOf(item, "preview_url"), true,
                            kind == QLatin1String("frame") ? ShopFit::Contain : ShopFit::Cover);
    line->addWidget(new ThumbFrame(m_thumb), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLabel(title(), {.size = 15, .weight = 700, .maxLines = 1}));
    texts->addWidget(new TextLabel(m_kindLine, {.size = 12.5, .role = TextRole::Subtle, .maxLines = 1}));
    auto* prices = new QHBoxLayout;
    prices->setSpacing(6);
    if (final == 0)
        prices->addWidget(
            new TextLabel(m_priceText, {.size = 13, .weight = 800, .color = QColor::fromRgba(kFreeGreen)}));
    else
        prices->addWidget(new CoinAmount(final, 13));
    if (m_struck) prices->addWidget(new StruckPrice(*m_struck));
    // The sales text takes the remaining width, which keeps the prices together on the left.
    prices->addWidget(new TextLabel(m_soldText, {.size = 12.5, .role = TextRole::Subtle, .maxLines = 1}), 1);
    texts->addLayout(prices);
    line->addLayout(texts, 1);

    const AdminStatus& status = adminStatusOf(records::textOf(item, "status", textbounds::kName));
    m_pill = new AdminPill(status.label, status.color);
    line->addWidget(m_pill, 0, Qt::AlignVCenter);
    setContent(content);
    // Qt leaves a child hidden when it is added to a parent that is already visible, which happens
    // when a row on screen gets another item. The explicit show covers that case.
    content->show();
}

void ShopItemRow::paintEvent(QPaintEvent* event) {
    {
        // The braces end this painter before the base class paints, since a widget may have only
        // one active painter at a time. The background stops kGap short of the bottom, so the gap
        // shows the page behind it.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(cardColor());
        p.drawRoundedRect(QRectF(0, 0, width(), height() - kGap), kRowRadius, kRowRadius);
    }
    Pressable::paintEvent(event);
}

// ---------------------------------------------------------------- collection card

ShopCollectionCard::ShopCollectionCard(const QJsonObject& collection, std::function<void()> onTap,
                                       QWidget* parent)
    : Pressable(parent)
    , m_title(records::textOf(collection, "title", textbounds::kName))
    , m_line(serverValueText(collection.value(QLatin1String("count"))) + QStringLiteral(" шт. · ") +
             admin::idOf(collection))
    , m_status(&adminStatusOf(records::textOf(collection, "status", textbounds::kName))) {
    // m_status holds the address of what adminStatusOf() returned rather than a copy, so that
    // object has to outlive the card.
    setObjectName(QStringLiteral("shopCollection-") + admin::idOf(collection));
    setFixedSize(kWidth, kHeight);
    setPressScale(0.96);
    setCursor(Qt::PointingHandCursor);
    setTapAction(std::move(onTap));
}

void ShopCollectionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cardColor());
    p.drawRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
    const QRectF inner = QRectF(rect()).adjusted(14, 12, -14, -12);
    const QFont titleFont = uiFont(15, 800);
    p.setFont(titleFont);
    p.setPen(roleColor(TextRole::Main));
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, int(inner.width())));
    const QFont lineFont = uiFont(12.5, 500);
    p.setFont(lineFont);
    p.setPen(subtleText());
    p.drawText(QRectF(inner.left(), inner.top() + 24, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(lineFont).elidedText(m_line, Qt::ElideRight, int(inner.width())));
    p.setFont(uiFont(12.5, 800));
    p.setPen(m_status->color);
    p.drawText(QRectF(inner.left(), inner.bottom() - 18, inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               m_status->label);
}

// ---------------------------------------------------------------- tab

AdminShopTab::AdminShopTab(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("adminShopTab"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("shopTabPage"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(m_scroll);
    m_scroll->setWidget(buildContent());
    // The page stays hidden until refreshView() finds content to show; until then the loading or
    // error view takes its place in the column.
    m_scroll->hide();
    m_column->addWidget(m_scroll, 1);
    m_pull = new PullToRefresh(m_scroll, [this] { startLoad(); });

    // The button is a child of the tab but in no layout, so it floats above the page. Its position
    // comes from placeButton(), which must run again whenever the tab changes size.
    m_newItem = new PrimaryButton(
        QStringLiteral("Новый товар"), [this] { start([](AdminShopTab* tab) { return tab->openItem({}); }); },
        this);
    m_newItem->setObjectName(QStringLiteral("shopNewItem"));
    m_newItem->setIcon(kNewIcon);
    placeButton();
}

AdminShopTab::~AdminShopTab() = default;

QWidget* AdminShopTab::buildContent() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("shopTabContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, kBottomRoom);
    column->setSpacing(0);

    m_bar = new UploadBar;
    m_bar->setObjectName(QStringLiteral("shopImportBar"));
    auto* barBox = new QVBoxLayout;
    barBox->setContentsMargins(kSide + 4, 0, kSide + 4, 10);
    barBox->addWidget(m_bar);
    column->addLayout(barBox);

    m_importTile = new SettingsTile(
        kImportIcon, QStringLiteral("Импорт пака (.zip)"),
        SettingsTile::Options{
            .subtitle = QStringLiteral("shop.json + файлы: товары, коллекции и подарки разом"),
        });
    m_importTile->setObjectName(QStringLiteral("shopImportTile"));
    auto* card = new SectionCard({m_importTile});
    auto* cardBox = new QVBoxLayout;
    cardBox->setContentsMargins(kSide, 0, kSide, 0);
    cardBox->addWidget(card);
    column->addLayout(cardBox);
    // The tile was created without a tap action and gets it here, so m_importTile must already be
    // set.
    updateImportTile();

    auto* newCollection = new IconTextButton(kNewIcon, QStringLiteral("Новая"), [this] {
        start([](AdminShopTab* tab) { return tab->openCollection({}); });
    });
    newCollection->setObjectName(QStringLiteral("shopNewCollection"));
    column->addWidget(new ShopHeading(QStringLiteral("Коллекции"), newCollection));
    m_hint = new TextLabel(QStringLiteral("Пока нет — коллекция даёт баннер на главной магазина"),
                           {.size = 13.5, .role = TextRole::Subtle});
    m_hint->setObjectName(QStringLiteral("shopCollectionsHint"));
    m_hint->setContentsMargins(kSide + 4, 2, kSide + 4, 4);
    column->addWidget(m_hint);
    m_strip = new QScrollArea;
    m_strip->setObjectName(QStringLiteral("shopCollections"));
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setFixedHeight(ShopCollectionCard::kHeight);
    // The inner widget grows to the strip's width when the cards need less; the stretch
    // fillCollections() adds last then keeps them at the left.
    m_strip->setWidgetResizable(true);
    styleScrollArea(m_strip);
    auto* cards = new QWidget;
    m_cards = new QHBoxLayout(cards);
    m_cards->setContentsMargins(kSide, 0, kSide, 0);
    m_cards->setSpacing(10);
    m_strip->setWidget(cards);
    column->addWidget(m_strip);

    column->addWidget(new ShopHeading(QStringLiteral("Товары")));
    m_search = new AppTextField(
        QStringLiteral("Поиск по названию, id, тегам"),
        AppTextField::Options{.prefixIcon = kSearchIcon,
                              .onChange = [this](const QString& text) { setSearchText(text); }});
    m_search->setObjectName(QStringLiteral("shopSearch"));
    auto* searchBox = new QVBoxLayout;
    searchBox->setContentsMargins(kSide, 0, kSide, 10);
    searchBox->addWidget(m_search);
    column->addLayout(searchBox);
    m_chipBox = new QVBoxLayout;
    m_chipBox->setContentsMargins(kSide, 0, kSide, 12);
    column->addLayout(m_chipBox);

    LazyList::Options options;
    options.hosted = true;
    options.margins = QMargins(kSide, 0, kSide, 0);
    options.buildAheadWhenIdle = true;
    m_list = new LazyList(options);
    m_list->setObjectName(QStringLiteral("shopItems"));
    m_list->setBinder([this](QWidget* row, const LazyList::Item& item) -> QWidget* {
        // The list asks with null for a new row or hands back an old one to refill. The cast
        // relies on this binder being the only source of the list's rows.
        auto* line = row ? static_cast<ShopItemRow*>(row) : new ShopItemRow;
        // item.index is a position in m_items, not among the shown rows. An index outside the
        // loaded items leaves the row as it is.
        if (!m_items || item.index >= m_items->size()) return line;
        const QJsonObject data = m_items->at(item.index);
        line->setItem(data);
        // Set on every bind, even when setItem() finds nothing to change. The closure holds its
        // own copy of the item, so a tap opens what the row was bound to even after a reload has
        // replaced m_items.
        line->setTapAction(
            [this, data] { start([data](AdminShopTab* tab) { return tab->openItem(data); }); });
        return line;
    });
    column->addWidget(m_list);
    m_noItems = new EmptyState(kNoItemsIcon, QStringLiteral("Товаров нет"));
    m_noItems->setObjectName(QStringLiteral("shopNoItems"));
    m_noItems->setMinimumHeight(220);
    m_noItems->hide();
    column->addWidget(m_noItems);
    column->addStretch(1);
    return content;
}

void AdminShopTab::start(std::function<QCoro::Task<>(AdminShopTab*)> step) {
    // The lambda is itself a coroutine, and its captures live in the closure rather than in the
    // coroutine frame, so the closure has to last until the task ends. The tab is checked once
    // before the step; after that each step guards its own waits.
    fireAndForget([self = QPointer<AdminShopTab>(this), step = std::move(step)]() -> QCoro::Task<> {
        if (self) co_await step(self.data());
    });
}

void AdminShopTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows do nothing. load() sets the flag too, so a load called before the first show is
    // not repeated here.
    if (m_started) return;
    m_started = true;
    // Puts up the loading view before the request starts.
    refreshView();
    startLoad();
}

void AdminShopTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButton();
}

void AdminShopTab::placeButton() {
    const QSize size = m_newItem->sizeHint();
    // Keeps 12 pixels to the right and bottom edges: a 160 by 48 button in a 400 by 700 tab goes
    // to x 228, y 640.
    m_newItem->setGeometry(width() - size.width() - 12, height() - size.height() - 12, size.width(),
                           size.height());
    // A sibling added later is stacked above the button, as the loading and error views are, so it
    // has to be raised again.
    m_newItem->raise();
}

void AdminShopTab::startLoad() {
    start([](AdminShopTab* tab) { return tab->load(); });
}

namespace {

// The list a call answers, read as maps.
QCoro::Task<QList<QJsonObject>> mapsOf(QCoro::Task<QJsonArray> call) {
    // An exception from maps() leaves through this task, so the attempt() around it in load()
    // reports a malformed list just like a failed request.
    co_return adminshop::maps(co_await std::move(call));
}

} // namespace

// ---------------------------------------------------------------- load

QCoro::Task<> AdminShopTab::load() {
    m_started = true;
    QPointer<AdminShopTab> self(this);
    // Loads can overlap, for instance a pull while an editor's reload is running. The ticket marks
    // which one started last.
    const int ticket = m_loads.start();
    // Both requests go out at once.
    auto itemsCall = attempt(mapsOf(admin::checkedIds(Api::adminShopItems())));
    auto collectionsCall = attempt(mapsOf(admin::checkedIds(Api::adminShopCollections())));
    // QCoro tasks start when they are called, so both requests are already under way here and
    // waiting for them in turn takes about as long as the slower one. Both are awaited even if the
    // first has failed.
    auto itemsReply = co_await std::move(itemsCall);
    auto collectionsReply = co_await std::move(collectionsCall);
    if (!self) co_return;
    // The count and the pull indicator are settled before the ticket check, so an outdated load
    // still ends its indicator. If load 1 returns after load 2 has started, it is counted, but its
    // lists and errors are dropped.
    ++m_finished;
    m_pull->finish();
    if (!m_loads.isLatest(ticket)) co_return;
    m_state.loading = false;
    // One failed reply discards the other as well, so items and collections on screen come from
    // the same load.
    if (!itemsReply || !collectionsReply) {
        // Lists shown before stay; the error view shows only while none was ever loaded.
        m_state.error = !itemsReply ? itemsReply.error() : collectionsReply.error();
        refreshView();
        co_return;
    }
    QList<QJsonObject> items = itemsReply.take();
    QList<QJsonObject> collections = collectionsReply.take();
    m_state.error.reset();
    m_state.hasResult = true;
    // m_haystacks runs parallel to m_items, and applyFilter() reads both with the same index. They
    // must be replaced together, with no wait in between.
    m_haystacks.clear();
    m_haystacks.reserve(items.size());
    for (const QJsonObject& item : items)
        m_haystacks.append(adminshop::searchText(item));
    m_items = std::move(items);
    m_collections = std::move(collections);
    // These come after m_items is set, because fillChips() dereferences it without a check. The
    // current kind and search text survive the reload and are applied to the new items.
    fillCollections();
    fillChips();
    applyFilter();
    refreshView();
}

void AdminShopTab::refreshView() {
    const AdminView view = adminViewOf(AdminForm::Result, m_state);
    // m_view starts as Loading, so without m_viewBuilt the first call would see no change and
    // build nothing. An error is rebuilt each time because its message may differ while the view
    // value stays the same.
    const bool changed = !m_viewBuilt || view != m_view || view == AdminView::Error;
    m_view = view;
    m_viewBuilt = true;
    if (view == AdminView::Content) {
        if (m_other) {
            // Hiding takes effect at once, while deletion waits for the event loop, so an error
            // view is not destroyed inside the handler of its own retry.
            m_other->hide();
            m_other->deleteLater();
        }
        m_other = nullptr;
        m_scroll->show();
    } else if (changed) {
        m_scroll->hide();
        if (m_other) {
            m_other->hide();
            m_other->deleteLater();
        }
        QAbstractScrollArea* area =
            view == AdminView::Error
                ? adminErrorView(m_state.error.value_or(QString()), [this] { startLoad(); })
                : adminLoadingView();
        m_other = area;
        m_column->addWidget(area, 1);
        area->show();
    }
    // The view just added would lie over the floating button, so it is placed and raised again.
    placeButton();
    // Emitted on every call, also when the view stayed the same, so a listener hears about
    // reloaded content too.
    Q_EMIT viewChanged();
}

void AdminShopTab::fillCollections() {
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        // takeAt() hands over only the layout item, so the card is deleted separately. For the
        // trailing stretch widget() is null, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    m_hint->setVisible(m_collections.isEmpty());
    m_strip->setVisible(!m_collections.isEmpty());
    for (const QJsonObject& collection : std::as_const(m_collections)) {
        m_cards->addWidget(new ShopCollectionCard(collection, [this, collection] {
            start([collection](AdminShopTab* tab) { return tab->openCollection(collection); });
        }));
    }
    m_cards->addStretch(1);
}

void AdminShopTab::fillChips() {
    // The counts are of every loaded item, whatever the search and the filter.
    QHash<QString, int> counts;
    // Items of a kind outside the table count only towards "Все". Three covers, one frame and one
    // unknown kind give "Все · 5", "Обложка · 3", "Рамка · 1" and 0 for the rest.
    for (const QJsonObject& item : std::as_const(*m_items))
        ++counts[records::textOf(item, "kind", textbounds::kName)];
    QList<QWidget*> chips;
    auto chip = [this](const QString& kind, const QString& label, int count) {
        // The chips are made anew on each load, so the selected one is restored from m_kind. An
        // empty kind stands for "Все".
        auto* c = new shop::Chip(label + QStringLiteral(" · ") + QString::number(count), m_kind == kind,
                                 [this, kind] { setKindFilter(kind); });
        c->setObjectName(QStringLiteral("shopKind-") + (kind.isEmpty() ? QStringLiteral("all") : kind));
        c->resize(c->sizeHint());
        return c;
    };
    chips.append(chip(QString(), QStringLiteral("Все"), int(m_items->size())));
    for (const adminshop::Entry& kind : adminshop::kinds())
        chips.append(chip(kind.key, kind.label, counts.value(kind.key)));
    // Null on the first load, where delete has no effect. A deleted widget drops out of m_chipBox
    // by itself.
    delete m_chipRow;
    m_chipRow = new WrapRow(chips, 8, nullptr, WrapRow::Align::Start);
    m_chipBox->addWidget(m_chipRow);
}

QList<shop::Chip*> AdminShopTab::chips() const {
    QList<shop::Chip*> out;
    if (!m_chipRow) return out;
    for (QWidget* item : m_chipRow->items())
        if (auto* c = qobject_cast<shop::Chip*>(item)) out.append(c);
    return out;
}

QList<ShopCollectionCard*> AdminShopTab::collectionCards() const {
    QList<ShopCollectionCard*> out;
    // The layout also holds the trailing stretch, whose widget is null; the cast passes null
    // through and it is skipped.
    for (int i = 0; i < m_cards->count(); ++i)
        if (auto* card = qobject_cast<ShopCollectionCard*>(m_cards->itemAt(i)->widget())) out.append(card);
    return out;
}

void AdminShopTab::setKindFilter(const QString& kind) {
    if (kind == m_kind) return;
    m_kind = kind;
    const QList<shop::Chip*> all = chips();
    // Chip 0 is "Все", and chip i belongs to kinds().at(i - 1): for "frame", entry 1, chip 2 is
    // selected. Before the first load there are no chips, and fillChips() later picks up m_kind.
    for (int i = 0; i < all.size(); ++i)
        all[i]->setSelected(i == 0 ? kind.isEmpty() : adminshop::kinds().at(i - 1).key == kind);
    applyFilter();
}

void AdminShopTab::setSearchText(const QString& text) {
    // The call may come from the field itself or from other code, and only the latter needs the
    // field updated. If setText reports back through onChange, the nested call does the filtering
    // and this one stops at the comparison below.
    if (m_search->text() != text) m_search->setText(text);
    const QString needle = text.toLower();
    if (needle == m_needle) return;
    m_needle = needle;
    applyFilter();
}

void AdminShopTab::applyFilter() {
    // Before the first load there is nothing to filter, but m_kind and m_needle are kept, and
    // load() calls this again.
    if (!m_items) return;
    // The rows still passing keep their widgets; only the list's keys change.
    m_shown.clear();
    QList<LazyList::Item> rows;
    QSet<QString> taken;
    for (int i = 0; i < m_items->size(); ++i) {
        const QJsonObject& item = m_items->at(i);
        if (!m_kind.isEmpty() && records::textOf(item, "kind", textbounds::kName) != m_kind) continue;
        if (!m_needle.isEmpty() && !m_haystacks.at(i).contains(m_needle)) continue;
        m_shown.append(i);
        QString key = QStringLiteral("i:") + admin::idOf(item);
        // List keys must differ even if two items share an id. The second "i:7", at index 4,
        // becomes "i:7#4".
        if (taken.contains(key)) key += QLatin1Char('#') + QString::number(i);
        taken.insert(key);
        // One row is added for each index put into m_shown, so the two lists match position by
        // position; rowOf() depends on that.
        rows.append({0, ShopItemRow::kHeight, key, i});
    }
    m_list->setItems(std::move(rows));
    m_list->setVisible(!m_shown.isEmpty());
    m_noItems->setVisible(m_shown.isEmpty());
}

ShopItemRow* AdminShopTab::rowOf(const QString& id) {
    if (!m_items) return nullptr;
    for (int i : std::as_const(m_shown)) {
        if (admin::idOf(m_items->at(i)) != id) continue;
        const LazyList::Item& item = m_list->items().at(m_shown.indexOf(i));
        // The page scrolls, not the list: bring the row's top into the page's view.
        const QPoint at = m_list->mapTo(m_scroll->widget(), QPoint(0, m_list->rowTop(m_shown.indexOf(i))));
        // Aims at the row's middle with a full row height as margin. A row at y 500 gives the
        // point 544 and keeps 456 to 632 in view, which covers its whole 500 to 588.
        m_scroll->ensureVisible(0, at.y() + ShopItemRow::kHeight / 2, 0, ShopItemRow::kHeight);
        // Only rows near the visible part need to have widgets, so the list is laid out for the
        // new scroll position before the widget is asked for.
        m_list->relayout();
        return static_cast<ShopItemRow*>(m_list->widgetFor(item.key));
    }
    return nullptr;
}

// ---------------------------------------------------------------- editors

QCoro::Task<> AdminShopTab::openItem(QJsonObject item) {
    // The item is a by-value parameter, so the coroutine frame owns it however long the editor
    // stays open, independent of the row or closure it came from.
    QPointer<AdminShopTab> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    const QVariant result = co_await nav->pushForResult(new ShopItemEditor(std::move(item), m_collections));
    // Only a result of true reloads; closing the page with any other value leaves the lists as
    // they are. The tab may be gone by then, hence the check of self first.
    if (!self || result != QVariant(true)) co_return;
    co_await load();
}

QCoro::Task<> AdminShopTab::openCollection(QJsonObject collection) {
    QPointer<AdminShopTab> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    const QVariant result = co_await nav->pushForResult(new CollectionEditor(std::move(collection)));
    // As in openItem(), but a changed collection also reloads the items, because load() replaces
    // both lists together.
    if (!self || result != QVariant(true)) co_return;
    co_await load();
}

// ---------------------------------------------------------------- import

void AdminShopTab::updateImportTile() {
    // One import at a time: the tile does nothing from the pick until the upload ends.
    m_importTile->setChevron(!m_importing);
    if (m_importing)
        m_importTile->setTapAction({});
    else
        m_importTile->setTapAction([this] { start([](AdminShopTab* tab) { return tab->importPack(); }); });
}

void AdminShopTab::setProgress(std::optional<double> progress) {
    m_progress = progress;
    // Clearing the progress leaves the bar alone; hiding or ending it is up to the caller.
    if (progress) m_bar->setProgress(*progress);
}

// What the client knows of a pack before sending it: its name and size. What it holds is read only by
// the server, which offers no trial run.
QString AdminShopTab::importSummary(const QString& path) {
    const QFileInfo file(path);
    // The size is left out, along with its comma, when the file does not exist, so the text still
    // reads as a sentence.
    const QString size = file.exists() ? releaseSize(file.size()) : QString();
    return QStringLiteral("«") + file.fileName() + QStringLiteral("»") +
           (size.isEmpty() ? QString() : QStringLiteral(", ") + size) +
           QStringLiteral(". Товары, коллекции и подарки из него сразу появятся в каталоге.");
}

QCoro::Task<> AdminShopTab::importPack() {
    // The tile already loses its action during an import, but this method can also be called
    // directly. The flag is set before the first wait, so a second call made while the picker is
    // open returns here.
    if (m_importing) co_return;
    QPointer<AdminShopTab> self(this);
    m_importing = true;
    updateImportTile();
    const QStringList extensions{QStringLiteral("zip")};
    auto picked = co_await attempt(FilePickers::instance().pickFileOfTypes(this, extensions));
    if (!self) co_return;
    // A picker that cannot open says nothing.
    const std::optional<QString> path = picked ? picked.take() : std::nullopt;
    bool agreed = false;
    if (path) {
        agreed = co_await confirm(this, QStringLiteral("Импортировать"), QStringLiteral("Импортировать пак?"),
                                  importSummary(*path));
        if (!self) co_return;
    }
    // Reached both when no file was picked and when the question was declined. The tile must be
    // released on this path too, or no further import could start.
    if (!agreed) {
        m_importing = false;
        updateImportTile();
        co_return;
    }
    // The bar and the request share one cancel object, which is how a stop in the bar reaches the
    // running upload.
    auto cancel = std::make_shared<ApiUploadCancel>();
    m_bar->start(cancel, QStringLiteral("Загружаю пак… "));
    // Must precede the upload: the callback below ignores reports while m_progress is empty.
    setProgress(0.0);
    Api::FileUpload file{*path, QFileInfo(*path).fileName(),
                         [self](double fraction) {
                             // Drops reports that arrive after the tab is gone or after m_progress
                             // was reset at the end of the upload.
                             if (self && self->m_progress) self->setProgress(fraction);
                         },
                         cancel};
    auto reply = co_await attempt(Api::adminShopImport(std::move(file)));
    if (!self) co_return;
    // The bar, the progress and the tile are reset before the reply is looked at, so success,
    // failure and cancelling all leave the tab ready for another import.
    m_bar->finish();
    m_progress.reset();
    m_importing = false;
    updateImportTile();
    if (!reply) {
        // A cancelled upload arrives as a failure too, so it is told apart by type and gets a
        // neutral toast instead of an error.
        const bool stopped = failureOf<UploadCancelled>(reply.failure()).has_value();
        toast(this, stopped ? QStringLiteral("Загрузка отменена") : reply.error(), !stopped);
        co_return;
    }
    // A count missing from the reply reads as 0: 12 items, 1 collection and no gifts key give
    // "товаров 12, коллекций 1, подарков 0".
    const auto count = [&reply](const char* key) { return QString::number(admin::whole(*reply, key, 0)); };
    toast(this,
          QStringLiteral("Импорт готов: товаров %1, коллекций %2, подарков %3")
              .arg(count("items"), count("collections"), count("gifts")),
          false, kImportedIcon);
    // The pack's entries are known only to the server, so the lists are fetched again. The import
    // tile already works while this runs.
    co_await load();
}
