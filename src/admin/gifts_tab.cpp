/*
 * Builds the administrator's gift catalogue: a list of filter chips and gift cards with a floating
 * button over it. fillList turns the rows that pass the filter into list items, and the binder in
 * the constructor turns each item into a widget that is reused while scrolling. A gift row works
 * out its texts once in setGift, paints them with the card into a cached picture, and copies that
 * picture on each paint. Whatever changes the gift, width, look or theme must drop this picture,
 * or the row goes on showing the old one. Taps on a row and on the button both go through open,
 * which reads the list again only when the editor reports a change.
 */
#include "admin/gifts_tab.h"

#include "admin/admin_pages.h"
#include "core/api.h"
#include "core/async.h"
#include "core/record_readers.h"
#include "core/text_bounds.h"
#include "gifts/gift_art.h"
#include "gifts/gift_style.h"
#include "shop/shop_controls.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/painting.h"
#include "ui/states.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/wrap_row.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr Glyph kGiftsNewIcon = bold(icons::plus);
constexpr Glyph kGiftsWindowIcon = bold(icons::calendarBlank);
constexpr Glyph kGiftsEmptyIcon = bold(icons::gift);
constexpr double kGiftRowRadius = 20;
constexpr double kGiftRowPad = 12;
// The artwork plus padding above and below: 56 + 2 * 12 = 80. With the gap of 10 under the card a
// list item takes 90, and sizeHint and fillList must agree on that sum.
constexpr double kGiftRowHeight = AdminGiftRow::kArtSize + 2 * kGiftRowPad;
constexpr double kGiftPillGap = 6;
constexpr double kGiftRowGap = 10; // below each card
// The binder casts a reused widget by this kind, so one kind must go with one widget class.
enum GiftsItemKind { GiftChipsKind = 0, GiftRowKind = 1, GiftEmptyKind = 2, GiftRoomKind = 3 };

QString giftStatusOf(const QJsonObject& gift) {
    return records::textOf(gift, "status", textbounds::kName);
}

QFont giftTitleFont() {
    return uiFont(15, 800);
}
QFont giftLineFont() {
    return uiFont(12.5, 600);
}
// Used both to measure the status chip and to paint it; a different font in either place would
// make the text miss its pill.
QFont giftPillFont() {
    return uiFont(11, 800);
}

// The text with 8 free on each side.
double giftPillWidth(const QString& text) {
    return textWidth(text, giftPillFont()) + 16;
}

// The card of a row, with the rarity's border; rows of one width and rarity share one picture.
QImage giftRowCard(int width, const QColor& fill, const std::optional<QColor>& border, qreal ratio) {
    // Everything the picture depends on has to be in the key: width, both colours and the pixel
    // ratio. A theme with another card colour thus gets its own picture instead of an old one. The
    // height is a constant and needs no place here.
    const QByteArray key = "giftrow:" + QByteArray::number(width) + ',' + QByteArray::number(fill.rgba64()) +
                           ',' + QByteArray::number(border ? border->rgba64() : 0) + ',' +
                           QByteArray::number(ratio);
    return cachedBlurPicture(key, [&]() -> QImage {
        // Rounded up so that a fractional size loses no edge: a width of 333 at ratio 1.5 gives
        // 499.5, so 500 pixels.
        QImage image(QSize(int(std::ceil(width * ratio)), int(std::ceil(kGiftRowHeight * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        // An image that could not be allocated is null; paintFace then leaves out the card and
        // still draws the texts.
        if (image.isNull()) return {};
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a unit in on each side, so the border's 1 wide line, centred on this edge, stays
        // wholly inside the picture.
        const QRectF card = QRectF(0, 0, width, kGiftRowHeight).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(card, kGiftRowRadius, kGiftRowRadius);
        if (border) {
            p.setPen(QPen(*border, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(card, kGiftRowRadius, kGiftRowRadius);
        }
        return image;
    });
}

// The filter chips, wrapping; made again when the counts or the choice change.
class GiftFilterBar : public QWidget {
public:
    GiftFilterBar() {
        setObjectName(QStringLiteral("giftFilters"));
        m_box = new QVBoxLayout(this);
        m_box->setContentsMargins(0, 0, 0, 12);
    }
    void set(const QStringList& labels, const QString& current, std::function<void(const QString&)> choose) {
        // Label i belongs to filter key i, so the labels must come in the order of filterKeys(),
        // as chipLabels makes them. A missing label gives an empty chip, not an error.
        QList<QWidget*> chips;
        for (int i = 0; i < AdminGiftsTab::filterKeys().size(); ++i) {
            const QString key = AdminGiftsTab::filterKeys().at(i);
            auto* chip = new shop::Chip(labels.value(i), key == current, [choose, key] { choose(key); });
            chip->setObjectName(QStringLiteral("giftFilter-") + key);
            chip->resize(chip->sizeHint()); // the row keeps its items' sizes
            chips.append(chip);
        }
        // The old chips may be the one being tapped: they go once the tap is over.
        if (m_row) {
            // Hidden at once because deletion waits for the event loop; until then a visible old
            // row would still take space in the layout beside the new one.
            m_row->hide();
            m_row->deleteLater();
        }
        m_row = new WrapRow(chips, 8, nullptr, WrapRow::Align::Start);
        m_box->addWidget(m_row);
        m_row->show(); // measured at once, not after the layout's deferred show
    }

private:
    QVBoxLayout* m_box;
    // Guarded, because the row is deleted later and by Qt; the pointer turns null by itself then.
    QPointer<WrapRow> m_row;
};

} // namespace

QString adminGiftDt(const std::optional<QDateTime>& time) {
    if (!time) return QStringLiteral("—");
    return time->toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString adminGiftWindow(const QJsonObject& gift) {
    // Each end is optional on its own. A time that doesn't parse counts as absent, so a gift with
    // only a readable end reads "до 24.10.2025 00:00".
    const std::optional<QDateTime> from = parseServerTime(gift.value(QStringLiteral("sale_from")));
    const std::optional<QDateTime> until = parseServerTime(gift.value(QStringLiteral("sale_until")));
    if (from && until) return adminGiftDt(from) + QStringLiteral(" — ") + adminGiftDt(until);
    if (from) return QStringLiteral("с ") + adminGiftDt(from);
    if (until) return QStringLiteral("до ") + adminGiftDt(until);
    return {};
}

// ---------------------------------------------------------------- row

AdminGiftRow::AdminGiftRow(QWidget* parent)
    : Pressable(parent) {
    setObjectName(QStringLiteral("adminGiftRow"));
    setPressScale(0.96);
    m_art = new GiftArt(QJsonObject(), kArtSize, false, std::nullopt, this);
    // The artwork and the price let the mouse through, so a tap on them lands on the row and opens
    // the gift.
    m_art->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_price = new CoinAmount(0, 15, std::nullopt, this);
    m_price->setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
    // Colours and fonts are baked into the cached face, so a change of look or theme has to throw
    // it away; the next paint makes it anew.
    connect(&LookNotifier::instance(), &LookNotifier::changed, this, [this] { m_face = QPixmap(); });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        m_face = QPixmap();
        update();
    });
}

void AdminGiftRow::setGift(const QJsonObject& gift) {
    // All texts and colours are derived here once, so that painting only reads fields. The row is
    // reused for other gifts, hence every field must be set on each call, or something of the
    // previous gift would remain.
    m_title = records::textOf(gift, "title", textbounds::kName);
    m_rarity = giftRarity(gift);
    const AdminStatus& status = adminStatusOf(giftStatusOf(gift));
    m_statusLabel = status.label;
    m_statusColor = status.color;
    const std::optional<qint64> supply = admin::optionalWhole(gift, "supply");
    m_rarityLine =
        rarityName(m_rarity) + QStringLiteral(" · продано ") + QString::number(admin::whole(gift, "sold"));
    // Only a limited gift has a supply: 12 sold of 100 ends in "продано 12 из 100", without a
    // supply it stops at "продано 12".
    if (supply) m_rarityLine += QStringLiteral(" из ") + QString::number(*supply);
    m_window = adminGiftWindow(gift);
    m_art->setGift(gift);
    m_price->setAmount(admin::whole(gift, "price"));
    setAccessibleName(m_title);
    m_face = QPixmap();
    // The price's width follows its amount, so it is placed again, after setAmount, even though
    // the row's own size is unchanged.
    place();
    update();
}

std::optional<QColor> AdminGiftRow::borderColor() const {
    if (m_rarity == QStringLiteral("common")) return std::nullopt;
    return giftAt(rarityColor(m_rarity), 0.35);
}

qint64 AdminGiftRow::price() const {
    return m_price->amount();
}

QSize AdminGiftRow::sizeHint() const {
    return {320, int(kGiftRowHeight + kGiftRowGap)};
}

void AdminGiftRow::resizeEvent(QResizeEvent* event) {
    Pressable::resizeEvent(event);
    // The face is as wide as the row and its texts are cut to that width, so it can't outlive a
    // resize.
    m_face = QPixmap();
    place();
}

void AdminGiftRow::place() {
    // Centres on the card's 80, not on the widget's height, which also holds the gap below.
    const int card = int(kGiftRowHeight);
    m_art->setGeometry(int(kGiftRowPad), int((card - kArtSize) / 2), int(kArtSize), int(kArtSize));
    const QSize price = m_price->sizeHint();
    m_price->setGeometry(width() - int(kGiftRowPad) - price.width(), (card - price.height()) / 2,
                         price.width(), price.height());
}

QRectF AdminGiftRow::textRect() const {
    // The space between artwork and price. In a row 360 wide with a price 50 wide, left is 12 + 56
    // + 12 = 80 and right is 360 - 12 - 50 - 10 = 288, so the texts get 208. A very narrow row
    // gives 0, not a negative width.
    const double left = kGiftRowPad + kArtSize + 12;
    const double right = width() - kGiftRowPad - m_price->sizeHint().width() - 10;
    return QRectF(left, 0, std::max(0.0, right - left), kGiftRowHeight);
}

void AdminGiftRow::showEvent(QShowEvent* event) {
    Pressable::showEvent(event);
    // A row is shown as it is bound, mostly before it scrolls into view: its pictures are made now.
    prepareFace();
    m_art->prepareStill();
}

void AdminGiftRow::prepareFace() {
    const qreal ratio = devicePixelRatioF();
    // Only the pixel ratio is compared here, as it can change when the window moves to another
    // screen. A change of gift, width or theme is not noticed by this test; the code that makes it
    // must clear m_face.
    if (!m_face.isNull() && m_face.devicePixelRatio() == ratio) return;
    m_face = QPixmap(QSize(int(std::ceil(width() * ratio)), int(std::ceil(kGiftRowHeight * ratio))));
    m_face.setDevicePixelRatio(ratio);
    m_face.fill(Qt::transparent);
    QPainter face(&m_face);
    paintFace(face);
}

void AdminGiftRow::paintEvent(QPaintEvent*) {
    // Usually returns at once, as showEvent made the face already; it does the work when the face
    // was dropped while the row was on screen.
    prepareFace();
    QPainter p(this);
    p.drawPixmap(0, 0, m_face);
}

void AdminGiftRow::paintFace(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    const QImage card = giftRowCard(width(), cardColor(), borderColor(), p.device()->devicePixelRatioF());
    if (!card.isNull()) p.drawImage(0, 0, card);

    const QRectF text = textRect();
    const QFontMetricsF titleMetrics(giftTitleFont());
    const QFontMetricsF lineMetrics(giftLineFont());
    const double lines = titleMetrics.height() + 3 + lineMetrics.height() +
                         (m_window.isEmpty() ? 0 : 3 + lineMetrics.height());
    double y = (kGiftRowHeight - lines) / 2;

    // The title, cut to leave room for the status chip after it.
    const double pill = giftPillWidth(m_statusLabel);
    // The chip keeps its full width and the title gives way. With 208 for the texts and a chip of
    // 70, the title gets 208 - 70 - 6 = 132 before it is cut with an ellipsis.
    const QString title =
        titleMetrics.elidedText(m_title, Qt::ElideRight, std::max(0.0, text.width() - pill - kGiftPillGap));
    const double titleWidth = titleMetrics.horizontalAdvance(title);
    p.setFont(giftTitleFont());
    p.setPen(Theme::current().onSurface);
    p.drawText(QRectF(text.left(), y, titleWidth + 1, titleMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, title);
    const double pillHeight = 20;
    // Follows the end of the title as drawn, not the right edge; with no title the chip starts at
    // the left without a gap.
    const QRectF pillRect(text.left() + titleWidth + (title.isEmpty() ? 0 : kGiftPillGap),
                          y + (titleMetrics.height() - pillHeight) / 2, pill, pillHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(giftAt(m_statusColor, 0.15));
    p.drawRoundedRect(pillRect, pillHeight / 2, pillHeight / 2);
    p.setFont(giftPillFont());
    p.setPen(m_statusColor);
    p.drawText(pillRect, Qt::AlignCenter, m_statusLabel);
    y += titleMetrics.height() + 3;

    p.setFont(giftLineFont());
    p.setPen(rarityColor(m_rarity));
    p.drawText(QRectF(text.left(), y, text.width(), lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               lineMetrics.elidedText(m_rarityLine, Qt::ElideRight, text.width()));
    y += lineMetrics.height() + 3;

    if (!m_window.isEmpty()) {
        const double icon = 13;
        paintGlyph(p, QRectF(text.left(), y, icon, lineMetrics.height()), kGiftsWindowIcon, subtleText(),
                   icon);
        p.setFont(giftLineFont());
        p.setPen(subtleText());
        // The window text starts after the 13 wide icon and a gap of 4, and is cut to what
        // remains.
        const double left = text.left() + icon + 4;
        p.drawText(QRectF(left, y, text.right() - left, lineMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   lineMetrics.elidedText(m_window, Qt::ElideRight, std::max(0.0, text.right() - left)));
    }
}

// ---------------------------------------------------------------- tab

const QStringList& AdminGiftsTab::filterKeys() {
    // Built on the first call and kept. Chips, labels and the check in setFilter all use this one
    // list, so a new status gets its chip without further changes here.
    static const QStringList keys = [] {
        QStringList list{QStringLiteral("all")};
        for (const AdminStatus& status : adminStatuses())
            list.append(status.key);
        return list;
    }();
    return keys;
}

AdminGiftsTab::AdminGiftsTab(QWidget* parent)
    : AdminListTab(AdminForm::Result, parent, true) {
    setObjectName(QStringLiteral("adminGiftsTab"));
    // Called with a widget to reuse, or with null when one has to be made. The casts hold only as
    // long as the list gives back a widget of the same kind as the item.
    list()->setBinder([this](QWidget* widget, const LazyList::Item& item) -> QWidget* {
        switch (item.kind) {
        case GiftChipsKind: {
            auto* bar = widget ? static_cast<GiftFilterBar*>(widget) : new GiftFilterBar;
            QPointer<AdminGiftsTab> self(this);
            bar->set(chipLabels(), m_filter, [self](const QString& key) {
                if (self) self->setFilter(key);
            });
            return bar;
        }
        case GiftEmptyKind: {
            if (widget) return widget;
            auto* state = new EmptyState(kGiftsEmptyIcon, QStringLiteral("Тут пусто"));
            state->setObjectName(QStringLiteral("giftsEmpty"));
            return state;
        }
        case GiftRoomKind:
            return widget ? widget : new QWidget;
        default:
            break;
        }
        auto* row = widget ? static_cast<AdminGiftRow*>(widget) : new AdminGiftRow;
        // An item may name a place that rows() no longer has; the row is then returned without a
        // new gift instead of reading past the end.
        if (item.index >= rows().size()) return row;
        const QJsonObject gift = rows().at(item.index);
        row->setGift(gift);
        QPointer<AdminGiftsTab> self(this);
        // The gift is captured by value, so the tap opens the one shown here even if the rows were
        // read again meanwhile. Binding replaces the action together with the gift.
        row->setTapAction([self, gift] {
            if (!self) return;
            fireAndForget([self, gift]() -> QCoro::Task<> {
                if (self) co_await self->open(gift);
            });
        });
        return row;
    });

    m_new = new PrimaryButton(
        QStringLiteral("Новый подарок"),
        [this] {
            fireAndForget([self = QPointer<AdminGiftsTab>(this)]() -> QCoro::Task<> {
                if (self) co_await self->open(std::nullopt);
            });
        },
        this);
    m_new->setObjectName(QStringLiteral("giftNew"));
    m_new->setIcon(kGiftsNewIcon);
    // Switching the view can bring another widget to the front, so the button is placed and raised
    // again.
    connect(this, &AdminListTab::viewChanged, this, [this] { placeButton(); });
}

void AdminGiftsTab::resizeEvent(QResizeEvent* event) {
    AdminListTab::resizeEvent(event);
    placeButton();
}

void AdminGiftsTab::placeButton() {
    // The button lies outside the tab's layout: it is put by hand 12 from the right and bottom
    // edges and raised over the list.
    const QSize size = m_new->sizeHint();
    m_new->setGeometry(width() - size.width() - 12, height() - size.height() - 12, size.width(),
                       size.height());
    m_new->raise();
}

QCoro::Task<QJsonArray> AdminGiftsTab::fetch() {
    co_return co_await admin::checkedIds(Api::adminGifts());
}

QAbstractScrollArea* AdminGiftsTab::makeEmptyView() {
    return adminEmptyView(kGiftsEmptyIcon, QStringLiteral("Тут пусто"));
}

bool AdminGiftsTab::passes(const QJsonObject& gift) const {
    // A gift whose status matches none of the filter keys appears under "all" only.
    return m_filter == QStringLiteral("all") || giftStatusOf(gift) == m_filter;
}

QList<QJsonObject> AdminGiftsTab::shownGifts() const {
    QList<QJsonObject> shown;
    for (const QJsonObject& gift : rows())
        if (passes(gift)) shown.append(gift);
    return shown;
}

QStringList AdminGiftsTab::chipLabels() const {
    QStringList labels;
    // Counts run over all rows and ignore the chosen filter, so the numbers stay the same while
    // switching chips.
    for (const QString& key : filterKeys()) {
        qsizetype count = 0;
        if (key == QStringLiteral("all"))
            count = rows().size();
        else
            for (const QJsonObject& gift : rows())
                count += giftStatusOf(gift) == key;
        const QString label =
            key == QStringLiteral("all") ? QStringLiteral("Все") : adminStatusOf(key).filterLabel;
        labels.append(label + QStringLiteral(" · ") + QString::number(count));
    }
    return labels;
}

void AdminGiftsTab::setFilter(const QString& key) {
    // An unknown key leaves the filter as it was. Outside the content view the choice is only
    // stored, and fillList reads it when it next runs.
    if (!filterKeys().contains(key)) return;
    m_filter = key;
    if (view() == AdminView::Content) fillList();
}

void AdminGiftsTab::fillList() {
    QList<LazyList::Item> items;
    // The chips' key names the filter and the counts, so a change rebinds them.
    items.append({GiftChipsKind, LazyList::kMeasured, QStringLiteral("chips"), 0});
    QSet<QString> taken;
    bool any = false;
    for (int i = 0; i < rows().size(); ++i) {
        if (!passes(rows().at(i))) continue;
        any = true;
        const QString id = admin::idOf(rows().at(i));
        // The index is the gift's place in rows(), not among the shown ones: if only the third
        // gift passes, its item carries 2, and the binder reads rows().at(2). Keys must differ
        // within the list, so uniqueKey gets the keys taken so far and the index.
        items.append({GiftRowKind, int(kGiftRowHeight + kGiftRowGap),
                      uniqueKey(taken, QStringLiteral("g:") + id, i), i});
    }
    // The chips stay above this notice, so a filter without matches can be changed back.
    if (!any) items.append({GiftEmptyKind, 320, QStringLiteral("empty"), 0});
    items.append({GiftRoomKind, kBottomRoom, QStringLiteral("room"), 0});
    list()->setItems(items);
}

QCoro::Task<> AdminGiftsTab::open(std::optional<QJsonObject> gift) {
    QPointer<AdminGiftsTab> self(this);
    // The tab may be destroyed while the editor is open, so self is checked before any member is
    // touched.
    const bool changed = co_await openGiftEditor(this, std::move(gift));
    if (!self || !changed) co_return;
    co_await load();
}
