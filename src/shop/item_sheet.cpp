/*
 * Shows one shop item in a sheet and carries out what can be done with it: buy, put on, take off,
 * give to a friend, or go on to premium and the wallet. SheetItem::read turns the raw record into
 * values, mainActionOf picks the one main action from them, and showActions binds that action to
 * the button. The model's changes arrive in showItem, which rebuilds the head and the similar
 * strip only when needed, while changes of the app state go straight to showActions. The button's
 * purchases and changes of wear, and the sending of a gift, pass through run, which holds the busy
 * flag and turns failures into messages. Replies are written to the app state before the sheet is
 * checked, since they matter even after it has closed.
 */
#include "shop/item_sheet.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "gifts/gift_sheet_column.h"
#include "shop/premium_screen.h"
#include "shop/recipient_picker.h"
#include "shop/shop_card.h"
#include "shop/shop_controls.h"
#include "shop/shop_models.h"
#include "shop/shop_push.h"
#include "shop/try_on.h"
#include "shop/wallet_screen.h"
#include "ui/buttons.h"
#include "ui/desktop_pane.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"
#include "ui/wrap_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr double kSheetShare = 0.92;
constexpr int kSheetSide = 18;
constexpr double kTryOnRadius = 22;
constexpr double kTryOnWindowShare = 0.5;
constexpr int kSimilarCardWidth = 132;
constexpr int kSimilarCardHeight = 196;
constexpr QRgb kSheetPremiumOrange = 0xFFFF9F0A;

bool sheetFlag(const QJsonObject& item, const char* key) {
    return records::flagOf(item, key);
}

// Gives no value when the number is missing or cannot be read, so callers that must tell the two
// apart use shopAmount directly.
std::optional<qint64> sheetWhole(const QJsonObject& item, const char* key) {
    return shop::shopAmount(item, key).value;
}

// The try-on with rounded corners: the child is masked, so pictures and videos are cut as well. It takes
// at most half the height of the window it opens over, narrowed to keep its shape, so that the name, the
// price and the main button still show under it in a wide window.
class SheetRoundClip : public QWidget {
public:
    SheetRoundClip(QWidget* child, QWidget* window)
        : m_child(child)
        , m_window(window) {
        child->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // A taller or lower window measures the try-on again.
        if (m_window) m_window->installEventFilter(this);
    }
    bool hasHeightForWidth() const override { return true; }
    // The smaller of the child's own height and half the window. With a natural height of 480 and
    // a window 700 high the result is 350. Without a window, or before it has a height, the
    // natural height stands.
    int heightForWidth(int width) const override {
        const int natural = m_child->heightForWidth(width);
        if (!m_window || m_window->height() <= 0) return natural;
        return std::min(natural, int(m_window->height() * kTryOnWindowShare));
    }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only observes: the event is passed on to the base class and the window handles its
        // resize as usual.
        if (watched == m_window && event->type() == QEvent::Resize) holdHeight();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent*) override {
        // After the layout pass that resized it: a height set inside that pass is not laid out again.
        QMetaObject::invokeMethod(this, &SheetRoundClip::holdHeight, Qt::QueuedConnection);
        const int natural = m_child->heightForWidth(width());
        // When the height was capped, the child is narrowed in the same proportion and centred.
        // For a width of 360, a natural height of 480 and a height of 350, 360 * 350 / 480 is
        // 262.5, rounded to 263, and the child starts at x = 48.
        const int w = natural > height() ? int(std::lround(double(width()) * height() / natural)) : width();
        m_child->setGeometry((width() - w) / 2, 0, w, height());
        QPainterPath path;
        // The mask is in the child's own coordinates, so the rectangle starts at 0, 0 and not at
        // the child's offset.
        path.addRoundedRect(QRectF(0, 0, w, height()), kTryOnRadius, kTryOnRadius);
        m_child->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    // Held at its own height for the width: a box layout squeezes a height-for-width child among its
    // siblings otherwise.
    void holdHeight() {
        const int wanted = heightForWidth(width());
        // The comparison ends the cycle: setting the height causes a resize, the resize queues
        // this method again, and that time the height already matches. A height of zero or less is
        // never forced on the widget.
        if (wanted > 0 && height() != wanted) setFixedHeight(wanted);
    }

    QWidget* m_child;
    QPointer<QWidget> m_window;
};

// The rarity's label on its colour at 14 %.
class SheetRarityPill : public QWidget {
public:
    SheetRarityPill(const QString& label, const QColor& colour)
        : m_label(label)
        , m_colour(colour)
        , m_font(uiFont(12, 800)) {
        setObjectName(QStringLiteral("itemSheetRarity"));
        // The size is fixed once from the label, so m_label and m_font must be set before this
        // call, as the initialiser list does.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        // An unknown rarity has no label. The pill is still placed in the title line but then
        // takes no width.
        if (m_label.isEmpty()) return {0, 0};
        // Ten pixels on either side of the text. The height of 24 gives a corner radius of 12 in
        // paintEvent, so the ends are half circles.
        return {int(textWidth(m_label, m_font)) + 20, 24};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_label.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor ground = m_colour;
        ground.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(m_colour);
        p.setFont(m_font);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    QColor m_colour;
    QFont m_font;
};

// A full-width outlined button: an icon and a label in the accent colour, dimmed while disabled.
class SheetOutlineButton : public Pressable {
public:
    SheetOutlineButton(Glyph icon, const QString& label, std::function<void()> onTap)
        : m_icon(icon)
        , m_label(label) {
        setTapAction(std::move(onTap));
        setPressScale(0.97);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(50);
    }
    QSize sizeHint() const override { return {300, 50}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : 0.45);
        const QColor accent = accentColor();
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(accent, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 16, 16);
        const QFont font = uiFont(15, 800);
        const double iconSize = 20;
        const double gap = 8;
        const double width = iconSize + gap + textWidth(m_label, font);
        // The icon and the label are centred as one group. In a widget 300 wide the box is 298; a
        // label of 112 makes the group 140, so it starts at (298 - 140) / 2 + 1 = 80.
        const double left = (box.width() - width) / 2 + box.left();
        paintGlyph(p, QRectF(left, box.center().y() - iconSize / 2, iconSize, iconSize), m_icon, accent,
                   iconSize);
        p.setPen(accent);
        p.setFont(font);
        p.drawText(QRectF(left + iconSize + gap, box.top(), width, box.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }
    void changeEvent(QEvent* event) override {
        // The opacity depends on the enabled state, so a change of that state has to ask for a
        // repaint.
        if (event->type() == QEvent::EnabledChange) update();
        Pressable::changeEvent(event);
    }

private:
    Glyph m_icon;
    QString m_label;
};

// A reply's balance, for the account that asked: a late one after a switch of accounts is dropped.
void sheetTakeBalance(const QString& accountId, const QJsonObject& reply) {
    const std::optional<qint64> balance = sheetWhole(reply, "balance");
    // A reply without a readable balance leaves the known one alone instead of setting it to zero.
    if (balance) appState().setCoinsQuietly(accountId, *balance);
}

// The answer's user record when it is the signed-in account's: a late one for another account is dropped.
std::optional<QJsonObject> sheetOwnRecord(const QJsonObject& reply) {
    const QJsonValue me = reply.value(QLatin1String("me"));
    // A reply without a user record is normal for the callers: they then skip the update of the
    // account.
    if (!me.isObject()) return std::nullopt;
    const QJsonObject record = me.toObject();
    const QString id = records::idOf(record);
    if (!id.isEmpty() && appState().userId() != id) return std::nullopt;
    return record;
}

} // namespace

// ---------------------------------------------------------------- item values and rules

namespace shop {

// Reads the raw record once, so that the rules below work on plain values. Premium status is taken
// from the app state at this moment, so `locked` holds only for the current account and the values
// are read again at each use.
SheetItem SheetItem::read(const QJsonObject& item) {
    SheetItem out;
    out.id = records::idOf(item);
    out.title = records::textOf(item, "title", textbounds::kName);
    out.kind = shop::itemKind(item);
    const shop::ShopAmount price = shop::shopAmount(item, "price");
    const shop::ShopAmount finalPrice = shop::shopAmount(item, "final_price");
    const shop::ShopAmount myPrice = shop::shopAmount(item, "my_price");
    out.price = price.value.value_or(0);
    out.finalPrice = finalPrice.value.value_or(0);
    // What this account pays: its own price, else the final price, else the base price. With a
    // price of 500, a final price of 400 and no own price it is 400; an own price of 0 is a real
    // value and makes the item free.
    out.pay = myPrice.value.value_or(finalPrice.value.value_or(out.price));
    // The fallbacks above would hide a broken number behind another price. This flag keeps that
    // from being trusted: mainActionOf and giftOffered both refuse when it is set.
    out.priceUnreadable = price.unreadable() || finalPrice.unreadable() || myPrice.unreadable();
    out.premiumFree = sheetFlag(item, "premium_free");
    out.owned = sheetFlag(item, "owned");
    out.onSale = records::textOf(item, "status") == QLatin1String("on_sale");
    out.locked = sheetFlag(item, "premium_only") && !appState().isPremium();
    // A stock that cannot be read counts as none left.
    const shop::ShopAmount left = shop::shopAmount(item, "left");
    // A record without `left` has no limit and is not sold out. An owned item is not marked
    // either, because its owner can still wear it.
    out.soldOut = left.given && left.value.value_or(0) <= 0 && !out.owned;
    return out;
}

// The order of the tests is the rule. Ownership comes first, so an owned item can be worn even
// when it is off sale or for premium only. The premium lock comes before the stock, so a locked
// item that has run out still leads to the premium page.
MainAction mainActionOf(const SheetItem& item, bool equipped) {
    if (item.owned) return equipped ? MainAction::Unequip : MainAction::Equip;
    if (item.locked) return MainAction::Premium;
    if (item.soldOut) return MainAction::SoldOut;
    // What it would cost is not known: nothing is bought at an unknown price.
    if (!item.onSale || item.priceUnreadable) return MainAction::NotOnSale;
    // Reached only with a readable price, so zero here means free and not unknown.
    return item.pay > 0 ? MainAction::Buy : MainAction::TakeFree;
}

QString mainLabel(MainAction action, const SheetItem& item) {
    switch (action) {
    case MainAction::Unequip:
        return QStringLiteral("Снять");
    case MainAction::Equip:
        return QStringLiteral("Надеть");
    case MainAction::Premium:
        return QStringLiteral("Только для Premium");
    case MainAction::Buy:
        return QStringLiteral("Купить за ") + amountText(item.pay);
    case MainAction::TakeFree:
        return QStringLiteral("Забрать бесплатно");
    // Both cases leave the switch and share the label below it; the button has no action in
    // either.
    case MainAction::SoldOut:
    case MainAction::NotOnSale:
        break;
    }
    return QStringLiteral("Нет в продаже");
}

// Looks at the final price and not at `pay`: an item that costs this account nothing still costs
// the final price as a gift, and gift() names that same amount before sending. An item with no
// final price reads as 0 and is not offered.
bool giftOffered(const SheetItem& item) {
    return item.finalPrice > 0 && item.onSale && !item.soldOut && !item.priceUnreadable;
}

// Depends on two facts: whether anything was paid, and whether putting the item on right after the
// purchase worked. A free item is "added" and not "bought", and a wallpaper is said to be in the
// chats instead of worn.
QString boughtMessage(const SheetItem& item, bool worn) {
    const bool paid = item.pay > 0;
    if (!worn)
        return paid ? QStringLiteral("Куплено! Теперь можно надеть")
                    : QStringLiteral("Добавлено в «Мои предметы»");
    const QString what = paid ? QStringLiteral("Куплено") : QStringLiteral("Добавлено в «Мои предметы»");
    if (item.kind == QLatin1String("wallpaper")) return what + QStringLiteral(" — обои уже стоят в чатах");
    return what + QStringLiteral(" и надето");
}

QString rarityLabel(const QString& rarity) {
    if (rarity == QLatin1String("common")) return QStringLiteral("Обычный");
    if (rarity == QLatin1String("rare")) return QStringLiteral("Редкий");
    if (rarity == QLatin1String("epic")) return QStringLiteral("Эпический");
    if (rarity == QLatin1String("legendary")) return QStringLiteral("Легендарный");
    // The empty text makes the pill shrink to nothing, so an unknown rarity does not show its raw
    // name.
    return {};
}

} // namespace shop

// The app state keeps a bare id for the cover and the wallpaper but a whole record for the frame
// and the effect, so those two are tested for presence first. A kind not named here is never
// equipped.
bool isEquipped(const QJsonObject& item) {
    const AppState& state = appState();
    const QString id = records::idOf(item);
    // Without this, an item that has no id could match a slot whose stored id is empty.
    if (id.isEmpty()) return false;
    const QString kind = shop::itemKind(item);
    if (kind == QLatin1String("cover")) return state.coverItem() == id;
    if (kind == QLatin1String("frame")) return state.frame() && records::idOf(*state.frame()) == id;
    if (kind == QLatin1String("effect")) return state.profileFx() && records::idOf(*state.profileFx()) == id;
    if (kind == QLatin1String("wallpaper")) return state.shopWallpaperId() == id;
    return false;
}

// ---------------------------------------------------------------- the sheet

ItemSheet::ItemSheet(QJsonObject item, QWidget* caller, QWidget* parent)
    : QWidget(parent)
    , m_model(new ItemSheetModel(std::move(item), this))
    , m_caller(caller) {
    setObjectName(QStringLiteral("itemSheet"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new GiftSheetColumn(kSheetShare);
    outer->addWidget(column);

    auto* body = new QWidget;
    // The rows below are added in their order on screen, and buildHead later inserts the head at
    // index 0, above them all. The price and the similar items get permanent hosts, so their
    // contents can be replaced without losing their places.
    m_headRows = new QVBoxLayout(body);
    m_headRows->setContentsMargins(kSheetSide, 4, kSheetSide, 0);
    m_headRows->setSpacing(12);
    column->addRow(body);

    m_priceHost = new QWidget;
    auto* priceLine = new QVBoxLayout(m_priceHost);
    priceLine->setContentsMargins(0, 0, 0, 0);
    m_headRows->addWidget(m_priceHost);

    m_main = new PrimaryButton(QString());
    m_main->setObjectName(QStringLiteral("itemSheetMain"));
    auto* mainBox = new QWidget;
    auto* mainLine = new QVBoxLayout(mainBox);
    mainLine->setContentsMargins(0, PrimaryButton::shadowRoom().top() / 2, 0,
                                 PrimaryButton::shadowRoom().bottom() / 2);
    mainLine->addWidget(m_main);
    m_headRows->addWidget(mainBox);

    m_gift = new SheetOutlineButton(bold(icons::gift), QStringLiteral("Подарить другу"),
                                    [this] { fireAndForget(gift()); });
    m_gift->setObjectName(QStringLiteral("itemSheetGift"));
    m_headRows->addWidget(m_gift);

    m_similarHost = new QWidget;
    auto* similarLine = new QVBoxLayout(m_similarHost);
    similarLine->setContentsMargins(0, 8, 0, 0);
    m_headRows->addWidget(m_similarHost);

    connect(m_model, &ItemSheetModel::changed, this, &ItemSheet::showItem);
    // Putting on and taking off elsewhere (the profile, another sheet) shows here at once.
    connect(&appState(), &AppState::changed, this, &ItemSheet::showActions);
    // The item handed in is drawn first, so the sheet has contents at once; refresh then brings
    // changes through the model's signal. The connections are made before it starts, so none of
    // its changes is missed.
    showItem();
    fireAndForget(m_model->refresh());
}

QJsonObject ItemSheet::item() const {
    QJsonObject it = m_model->it();
    // Bought here: owned from now on, whatever copy the sheet shows.
    if (m_bought.contains(records::idOf(it))) it[QStringLiteral("owned")] = true;
    return it;
}

// Coroutines test this as well as their guarded pointer: a sheet that has been closed may still
// exist for a while, but should no longer show messages or open pages.
bool ItemSheet::shown() const {
    const OverlayEntry* entry = OverlayEntry::of(this);
    return entry && !entry->isClosed();
}

void ItemSheet::showItem() {
    // The try-on and the texts are built again only when the item changed, not for the busy flag.
    if (m_builtItem != item() || !m_head) {
        m_builtItem = item();
        buildHead();
    }
    QStringList similarIds;
    for (const QJsonObject& item : m_model->similar())
        similarIds.append(records::idOf(item));
    // The cards are compared by id and order only: a refresh that returns the same ids keeps the
    // strip, and with it the scroll position. The second part covers a strip that was never built.
    if (similarIds != m_builtSimilar || (!m_similar && !similarIds.isEmpty())) {
        m_builtSimilar = similarIds;
        buildSimilar();
    }
    // Runs on every change, because the busy flag touches the button and the gift row even when
    // the item is the same.
    showActions();
}

void ItemSheet::buildHead() {
    const QJsonObject& it = item();
    const shop::SheetItem values = shop::SheetItem::read(it);
    delete m_head;
    m_head = new QWidget;
    auto* rows = new QVBoxLayout(m_head);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);

    // The height limit is measured against the window of the calling page. Without a caller the
    // try-on keeps its natural height.
    rows->addWidget(new SheetRoundClip(new shop::TryOn(it), m_caller ? m_caller->window() : nullptr));

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(10);
    auto* title = new TextLabel(values.title, {.size = 22, .weight = 900});
    title->setObjectName(QStringLiteral("itemSheetTitle"));
    titleLine->addWidget(title, 1);
    const QString rarity = records::textOf(it, "rarity", textbounds::kName);
    titleLine->addWidget(new SheetRarityPill(shop::rarityLabel(rarity), shop::shopRarityColour(rarity)), 0,
                         Qt::AlignVCenter);
    rows->addLayout(titleLine);

    QString kindLine;
    if (const auto kind = shop::shopKind(values.kind)) kindLine = kind->label;
    if (const auto collection = records::optionalTextOf(it, "collection_title", textbounds::kName))
        kindLine += QStringLiteral(" · коллекция «") + *collection + QStringLiteral("»");
    auto* kindLabel = new TextLabel(kindLine, {.size = 13.5, .role = TextRole::Subtle});
    kindLabel->setObjectName(QStringLiteral("itemSheetKind"));
    rows->addWidget(kindLabel);

    const QString description = records::textOf(it, "description", textbounds::kBody);
    if (!description.isEmpty()) {
        auto* text = new TextLabel(description, {.size = 14.5, .height = 1.35});
        text->setObjectName(QStringLiteral("itemSheetDescription"));
        rows->addWidget(text);
    }

    QList<QWidget*> pills;
    const auto addPill = [&pills](Glyph icon, const QString& text) {
        pills.append(new shop::InfoPill(icon, text));
    };
    const std::optional<QString> saleEnd = records::optionalTextOf(it, "sale_until", textbounds::kName);
    const std::optional<QString> discountEnd =
        records::optionalTextOf(it, "discount_until", textbounds::kName);
    // A discount with no usable value becomes 0 and gets no pill.
    const qint64 discount = records::wholeNumberIn(it.value(QLatin1String("discount")), 0, 100).value_or(0);
    const std::optional<qint64> left = sheetWhole(it, "left");
    const std::optional<qint64> supply = sheetWhole(it, "supply");
    const std::optional<qint64> sold = sheetWhole(it, "sold");
    if (saleEnd) addPill(bold(icons::timer), QStringLiteral("В продаже ещё ") + shop::leftText(*saleEnd));
    // Needs both the percentage and its end date, since the text names both.
    if (discount > 0 && discountEnd)
        addPill(bold(icons::ticket), QStringLiteral("Скидка \u2212") + QString::number(discount) +
                                         QStringLiteral("% ещё ") + shop::leftText(*discountEnd));
    // A run of 100 with 3 left reads "3 of 100". With 0 left the next branch announces the run as
    // sold out.
    if (supply && left && *left > 0)
        addPill(fill(icons::flame), QStringLiteral("Осталось ") + amountText(*left) + QStringLiteral(" из ") +
                                        amountText(*supply));
    else if (supply)
        addPill(fill(icons::flame),
                QStringLiteral("Тираж ") + amountText(*supply) + QStringLiteral(" — раскуплен"));
    if (sold && *sold > 0) addPill(bold(icons::users), QStringLiteral("Есть у ") + amountText(*sold));
    if (values.kind == QLatin1String("wallpaper"))
        addPill(bold(icons::deviceMobile), QStringLiteral("Ставится на этом устройстве"));
    if (!pills.isEmpty()) {
        auto* wrap = new WrapRow(pills, 8, nullptr, WrapRow::Align::Start);
        wrap->setObjectName(QStringLiteral("itemSheetPills"));
        rows->addWidget(wrap);
    }
    rows->addStretch(1);
    // The price, the buttons and the similar items keep their places in the column; only this
    // first row is replaced.
    m_headRows->insertWidget(0, m_head);
}

void ItemSheet::buildSimilar() {
    delete m_similar;
    m_similar = nullptr;
    const QList<QJsonObject> similar = m_model->similar();
    // With nothing similar the pointer stays null and the title is not built either, so no empty
    // heading is left behind.
    if (similar.isEmpty()) return;
    m_similar = new QWidget;
    auto* rows = new QVBoxLayout(m_similar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    rows->addWidget(new TextLabel(QStringLiteral("Похожее"), {.size = 17, .weight = 800}));
    auto* strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("itemSheetSimilar"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    styleScrollArea(strip);
    strip->setFixedHeight(kSimilarCardHeight + 12);
    auto* line = new QWidget;
    line->setAutoFillBackground(false);
    auto* cards = new QHBoxLayout(line);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(10);
    for (const QJsonObject& item : similar) {
        // The lambda copies the record, so the card can still open its item after the model's list
        // has changed. The item opens in this same sheet through the model.
        auto* card = new shop::ItemCard(item, [this, item] { m_model->open(item); });
        card->setFixedSize(kSimilarCardWidth, kSimilarCardHeight);
        cards->addWidget(card);
    }
    cards->addStretch(1);
    // The layout must already be on the widget here: Qt does not show the contents when a layout
    // is added after setWidget.
    strip->setWidget(line);
    strip->viewport()->setAutoFillBackground(false);
    rows->addWidget(strip);
    m_similarHost->layout()->addWidget(m_similar);
}

// Derives the price line, the main button and the gift button afresh from the item, the account
// and the busy flag. It keeps no state of its own, so it can be called after any change, which is
// why the actions below end with it.
void ItemSheet::showActions() {
    const QJsonObject& it = item();
    const shop::SheetItem values = shop::SheetItem::read(it);
    const bool busy = m_model->busy();

    delete m_priceRow;
    m_priceRow = nullptr;
    m_premiumFree = nullptr;
    // An owned item has no price line. The pointers were cleared above, so priceTexts returns an
    // empty list in that case.
    if (!values.owned) {
        m_priceRow = new QWidget;
        auto* line = new QHBoxLayout(m_priceRow);
        line->setContentsMargins(0, 0, 0, 0);
        shop::CardItem prices;
        prices.price = values.price;
        prices.finalPrice = values.finalPrice;
        prices.myPrice = values.pay;
        prices.premiumFree = values.premiumFree;
        prices.priceUnreadable = values.priceUnreadable;
        auto* price = new shop::PriceLine(prices, 22);
        price->setObjectName(QStringLiteral("itemSheetPrice"));
        line->addWidget(price, 1, Qt::AlignLeft | Qt::AlignVCenter);
        // Shown only to someone it would help: the account has no premium yet, and the item has a
        // known price above zero.
        if (values.premiumFree && !appState().isPremium() && values.finalPrice > 0 &&
            !values.priceUnreadable) {
            auto* text = new TextLabel(QStringLiteral("Бесплатно с Premium"),
                                       {.size = 14, .weight = 800, .color = QColor(kSheetPremiumOrange)});
            m_premiumFree = new Pressable(
                text, [this] { fireAndForget(openPage(new PremiumScreen)); }, 0.96);
            m_premiumFree->setObjectName(QStringLiteral("itemSheetPremiumFree"));
            m_premiumFree->setCursor(Qt::PointingHandCursor);
            line->addWidget(m_premiumFree, 0, Qt::AlignVCenter);
        }
        m_priceHost->layout()->addWidget(m_priceRow);
        // The host may already be on screen, and Qt does not show a child added to a visible
        // parent straight away.
        m_priceRow->show();
    }

    // Whether the item is worn is asked of the app state each time, so the button turns from
    // putting on to taking off as soon as the state has been updated.
    const shop::MainAction action = shop::mainActionOf(values, isEquipped(it));
    m_main->setLabel(shop::mainLabel(action, values));
    bool spinner = true;
    switch (action) {
    case shop::MainAction::Unequip:
        m_main->setTapAction([this] { fireAndForget(run([this] { return unequip(); })); });
        break;
    case shop::MainAction::Equip:
        m_main->setTapAction([this] { fireAndForget(run([this] { return putOn(false); })); });
        break;
    case shop::MainAction::Buy:
    // Both run buy(), which asks for confirmation only when there is something to pay.
    case shop::MainAction::TakeFree:
        m_main->setTapAction([this] { fireAndForget(run([this] { return buy(); })); });
        break;
    case shop::MainAction::Premium:
        // Opening the premium page does not go through run, so a busy sheet must not put a spinner
        // on this button.
        spinner = false;
        m_main->setTapAction([this] { fireAndForget(openPage(new PremiumScreen)); });
        break;
    case shop::MainAction::SoldOut:
    case shop::MainAction::NotOnSale:
        spinner = false;
        m_main->setTapAction({});
        break;
    }
    // The spinner belongs only to actions that run can carry out. A gift being sent also sets the
    // busy flag, so it can show here too.
    m_main->setLoading(busy && spinner);

    m_gift->setVisible(shop::giftOffered(values));
    m_gift->setEnabled(!busy);
    updateGeometry();
}

// Reads the texts from the widgets actually built, so the list matches what the head shows.
QStringList ItemSheet::pillTexts() const {
    QStringList texts;
    if (!m_head) return texts;
    for (const shop::InfoPill* pill : m_head->findChildren<shop::InfoPill*>())
        texts.append(pill->text());
    return texts;
}

QStringList ItemSheet::priceTexts() const {
    if (!m_priceRow) return {};
    const auto* line = m_priceRow->findChild<shop::PriceLine*>();
    return line ? line->texts() : QStringList();
}

QList<QWidget*> ItemSheet::similarCards() const {
    QList<QWidget*> cards;
    if (!m_similar) return cards;
    for (shop::ItemCard* card : m_similar->findChildren<shop::ItemCard*>())
        cards.append(card);
    return cards;
}

// Pages stand under the overlays: the sheet steps aside while the page is open, then comes back.
QCoro::Task<> ItemSheet::openPage(QWidget* page, bool wholePage) {
    QPointer<ItemSheet> self(this);
    OverlayHost* host = OverlayHost::of(this);
    QPointer<OverlayEntry> entry(OverlayEntry::of(this));
    // The page was made by the caller of this method and has no owner yet. With nowhere to open
    // it, it is deleted here, or it would leak.
    if (!m_caller) {
        delete page;
        co_return;
    }
    if (host && entry) host->setAside(entry, true);
    // A whole page opened from the list column of the wide layout goes beside it, into the pane.
    if (wholePage && opensInPane(m_caller))
        co_await openSection(m_caller, page);
    else
        co_await pushShopPage(m_caller, page);
    // Brought back before the test of `self`, so that an early return cannot leave the entry
    // hidden.
    if (host && entry) host->setAside(entry, false);
    if (!self) co_return;
    // The account may have changed on the page, for example by getting premium, so the actions are
    // worked out again.
    showActions();
}

// Runs one action at a time. The flag is set before anything is awaited, so a second tap returns
// at once. `action` stays in this coroutine's frame until it finishes, which gift() depends on:
// the captures of a coroutine lambda live in the lambda object, not in the frame of the coroutine
// it starts.
QCoro::Task<> ItemSheet::run(std::function<QCoro::Task<>()> action) {
    if (m_model->busy()) co_return;
    QPointer<ItemSheet> self(this);
    m_model->setBusy(true);
    // Exceptions thrown by the action are caught here, so buy, putOn and unequip can let a failed
    // request escape. An action cancelled by the user simply returns and counts as a success.
    const auto done = co_await attempt(action());
    const std::exception_ptr failure = done.failure();
    if (!self) co_return;
    if (failure && shown()) {
        // An ApiException carries the status of a refusal. Any other failure leaves this empty and
        // ends in the general "try again" message.
        std::optional<int> status;
        if (const auto refused = failureOf<ApiException>(failure)) status = refused->statusCode;
        // 402 is treated as a lack of crystals: the user is offered the wallet instead of a toast.
        // The purchase is not repeated after topping up; it takes another tap on the button.
        if (status == 402) {
            const QString body = userErrorText(failure);
            const bool topUp = co_await confirm(this, QStringLiteral("Пополнить"),
                                                QStringLiteral("Не хватает кристаллов"), body);
            if (!self) co_return;
            if (topUp && shown()) co_await openPage(new WalletScreen, true);
            if (!self) co_return;
        } else if (status) {
            toast(this, userErrorText(failure), true);
        } else {
            toast(this, QStringLiteral("Не получилось, попробуй ещё раз"), true);
        }
    }
    // The flag is held through the dialog and the wallet page as well, and is released only here.
    if (shown()) m_model->setBusy(false);
}

QCoro::Task<> ItemSheet::buy() {
    QPointer<ItemSheet> self(this);
    // The confirmation, the request and the final message all use this one reading, so the price
    // and the title shown belong to the id that is bought, even if a refresh arrives in between.
    const shop::SheetItem values = shop::SheetItem::read(item());
    // A free item is taken without a question, since nothing is charged.
    if (values.pay > 0) {
        const QString body = QStringLiteral("Спишется ") + amountText(values.pay) +
                             QStringLiteral(" кристаллов. Сейчас у тебя ") + amountText(appState().coins()) +
                             QStringLiteral(".");
        const bool yes =
            co_await confirm(this, QStringLiteral("Купить"),
                             QStringLiteral("Купить «") + values.title + QStringLiteral("»?"), body);
        if (!self || !yes) co_return;
    }
    // Remembered before the request, so that the balance in the reply can be matched to the
    // account that paid.
    const QString accountId = appState().userId().value_or(QString());
    const QJsonObject reply = co_await Api::shopBuy(values.id);
    sheetTakeBalance(accountId, reply);
    // After a switch of accounts the purchase is the other account's: nothing more is done here.
    if (!self || !shown() || appState().userId() != accountId) co_return;
    // The id is recorded before the redraw, because showItem reads item(), which turns it into
    // ownership. From here the button offers to wear the item, even if putting it on below fails.
    m_bought.insert(values.id);
    showItem();
    // The new item goes on at once, in place of what was worn: the message says so.
    const bool worn = co_await equip(true);
    if (!self || !shown()) co_return;
    toast(this, shop::boughtMessage(values, worn), false, bold(icons::check));
}

// The result tells buy() which message to show. A silent call turns a failure into false, because
// an error escaping here would make run report a purchase that did succeed as failed.
QCoro::Task<bool> ItemSheet::equip(bool silent) {
    if (!silent) {
        co_await putOn(false);
        co_return true;
    }
    // Right after a purchase: a failure leaves the item bought and not worn, and the sheet offers "Надеть".
    const auto worn = co_await attempt(putOn(true));
    co_return worn.ok();
}

QCoro::Task<> ItemSheet::putOn(bool silent) {
    QPointer<ItemSheet> self(this);
    // The id and the kind are read before the request, so the reply is applied to the item that
    // was sent.
    const QJsonObject it = item();
    const QString id = records::idOf(it);
    const QString kind = shop::itemKind(it);
    const QJsonObject reply = co_await Api::shopEquip(id);
    // The wallpaper is kept on this device, with its address and media kind taken from the reply.
    // The other kinds are part of the user's record and come back inside it.
    if (kind == QLatin1String("wallpaper")) {
        appState().setShopWallpaper(id, records::linkOf(reply, "media_url"),
                                    records::optionalTextOf(reply, "media_kind", textbounds::kName));
    } else if (sheetOwnRecord(reply)) {
        appState().applyServerUser(*sheetOwnRecord(reply));
    }
    // The app state is updated above whether or not the sheet is still open; only the button and
    // the toast need it.
    if (!self || !shown()) co_return;
    showActions();
    // Silent during a purchase, where buy() shows one message for both steps.
    if (!silent) toast(this, QStringLiteral("Надето"), false, bold(icons::check));
}

QCoro::Task<> ItemSheet::unequip() {
    QPointer<ItemSheet> self(this);
    const QString kind = shop::itemKind(item());
    if (kind == QLatin1String("wallpaper")) {
        // A wallpaper is a choice of this device: nothing to tell the server.
        appState().setShopWallpaper(std::nullopt, std::nullopt, std::nullopt);
    } else {
        // The server is told only the kind, not the item: at most one item of a kind is treated as
        // worn.
        const QJsonObject reply = co_await Api::shopUnequip(kind);
        if (const auto me = sheetOwnRecord(reply)) appState().applyServerUser(*me);
    }
    if (!self || !shown()) co_return;
    showActions();
}

// The recipient is picked before run is entered, so the sheet is not busy while the list is open.
// The flag is tested here to avoid opening the picker in vain, and run tests it again afterwards.
QCoro::Task<> ItemSheet::gift() {
    QPointer<ItemSheet> self(this);
    if (m_model->busy()) co_return;
    const std::optional<ShopRecipient> to = co_await pickRecipient(this, QStringLiteral("Кому подарить?"));
    if (!self || !to || !shown()) co_return;
    const ShopRecipient recipient = *to;
    // The recipient is captured by value and the item is read when the action starts, so the
    // question names the price known at that moment.
    const std::function<QCoro::Task<>()> send = [this, recipient]() -> QCoro::Task<> {
        QPointer<ItemSheet> self(this);
        const shop::SheetItem values = shop::SheetItem::read(item());
        const QString body = recipient.name + QStringLiteral(" получит его в «Мои предметы». Спишется ") +
                             amountText(values.finalPrice) + QStringLiteral(" кристаллов.");
        const bool yes =
            co_await confirm(this, QStringLiteral("Подарить"),
                             QStringLiteral("Подарить «") + values.title + QStringLiteral("»?"), body);
        if (!self || !yes) co_return;
        const QString accountId = appState().userId().value_or(QString());
        const QJsonObject reply = co_await Api::shopBuy(values.id, recipient.id);
        sheetTakeBalance(accountId, reply);
        // The item is not added to m_bought, because it now belongs to the recipient and the sheet
        // must go on offering it to the giver.
        if (!self || !shown()) co_return;
        toast(this, QStringLiteral("Подарок отправлен"), false, bold(icons::gift));
    };
    co_await run(send);
}

// ---------------------------------------------------------------- entry

QCoro::Task<void> showShopItem(QWidget* context, QJsonObject item) {
    // The page is held by a guarded pointer, since the builder keeps it beyond this call. The
    // sheet's closing value is ignored: whatever was done has already reached the app state.
    QPointer<QWidget> caller(context);
    const SheetBuilder build = [item, caller](AppSheet*) -> QWidget* { return new ItemSheet(item, caller); };
    co_await showAppSheetValue(context, build, true);
}
