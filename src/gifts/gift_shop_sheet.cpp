/*
 * Carries a gift purchase from catalogue to reveal through nested sheets, each awaited by a
 * coroutine. showGiftShop() opens a sheet holding GiftShop, whose body swaps between spinner,
 * error text and GiftShopGrid as the loader reports changes. A tap on a tile runs
 * GiftShop::pick(), which opens GiftConfirm in a second sheet; its send() pays and closes that
 * sheet with the gift, pick() closes the catalogue with the same gift, and showGiftShop() plays
 * the reveal. The widgets can be destroyed while a coroutine waits, so a QPointer is checked after
 * a co_await before members are touched.
 */
#include "gifts/gift_shop_sheet.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "gifts/gift_art.h"
#include "gifts/gift_loaders.h"
#include "gifts/gift_record.h"
#include "gifts/gift_reveal.h"
#include "gifts/gift_sheet_column.h"
#include "gifts/gift_style.h"
#include "gifts/gift_tiles.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/desktop_pane.h"
#include "ui/dialogs.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/motion.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/tiles.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Part of the window's height the catalogue may take: in a window 1000 px high it grows to about
// 820 px, then scrolls inside.
constexpr double kShopShare = 0.82;
constexpr QRgb kShopAmber = 0xFFFFB020;
constexpr int kShopTileStepMs = 25;
// Caps the stagger: the tile at index 4 waits 100 ms, and from index 15 on the wait stays at 375
// ms, so tiles far down do not come in seconds late.
constexpr int kShopTileStepCap = 15;
constexpr int kShopSide = 18;

// An empty id is never one's own, and with nobody signed in the empty optional equals no string,
// so both cases count as a gift for someone else.
bool giftForOwnId(const QString& id) {
    return !id.isEmpty() && AppState::instance().userId() == id;
}

// The balance beside the catalogue's title: crystals and a plus on amber.
class GiftBalancePill : public QWidget {
public:
    // The layout makes the pill the parent of the amount, so the two die together; GiftShop keeps
    // a plain pointer to update the number.
    explicit GiftBalancePill(CoinAmount* amount) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 8, 6);
        row->setSpacing(6);
        row->addWidget(amount);
        row->addWidget(new GlyphBox(bold(icons::plus), QColor(kShopAmber), 14));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // QColor built from a QRgb ignores the alpha byte, so the transparency has to be set
        // separately.
        QColor ground(kShopAmber);
        ground.setAlphaF(0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

} // namespace

// ---------------------------------------------------------------- grid

GiftShopGrid::GiftShopGrid(QList<QJsonObject> types, std::function<void(const QJsonObject&)> onPick,
                           QWidget* parent)
    : QWidget(parent)
    , m_types(std::move(types))
    , m_onPick(std::move(onPick)) {
    setObjectName(QStringLiteral("giftShopGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    LazyList::Options options;
    options.hosted = true;
    options.reuse = false;
    options.buildAheadWhenIdle = true;
    m_list = new LazyList(options, this);
    // The types are fixed at construction, so an existing row has nothing to refresh and is
    // returned as it is; only a null row gets built.
    m_list->setBinder(
        [this](QWidget* row, const LazyList::Item& item) { return row ? row : bindRow(item.index); });
    // The width here need not be the final one, so these row heights are provisional;
    // resizeEvent() lays the rows out again for a new width.
    layoutRows();
}

// Height of a tile plus the gap below it, which bindRow() leaves as a bottom margin. At width 360
// a cell is (360 − 20) / 3 ≈ 113.3 wide and 113.3 / 0.74 ≈ 153 high, so the row takes 163. A width
// smaller than the gaps would make the cell negative; the floor of 1 keeps the height positive.
int GiftShopGrid::rowHeight(int width) const {
    const double cell = (width - (kColumns - 1) * kSpacing) / double(kColumns);
    return std::max(1, int(std::lround(cell / kAspect))) + kSpacing;
}

// Has to match the heights layoutRows() gives the list: seven types make three rows, 489 px at
// width 360.
int GiftShopGrid::heightForWidth(int width) const {
    return rowCount() * rowHeight(width);
}

void GiftShopGrid::resizeEvent(QResizeEvent*) {
    m_list->setGeometry(rect());
    // Row heights depend on the width alone, so a change of height only resizes the list and keeps
    // its items.
    if (width() != m_rowsWidth) layoutRows();
}

void GiftShopGrid::layoutRows() {
    QList<LazyList::Item> items;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row)
        items.append(LazyList::Item{0, rowHeight(width()), QStringLiteral("row%1").arg(row), row});
    m_rowsWidth = width();
    m_list->setItems(std::move(items));
}

QWidget* GiftShopGrid::bindRow(int row) {
    // Rows made ahead of the scroll, out of sight, stand still: their entrance would play unseen.
    const int height = rowHeight(width());
    // Rows built before the grid is visible keep their entrance. Afterwards the row's place
    // decides: at width 360 row 4 starts at y 652, so with a view band ending at 600 it is settled
    // at once.
    const bool unseen =
        isVisible() && !m_list->viewBand().intersects(QRect(0, row * height, std::max(1, width()), height));
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, kSpacing);
    line->setSpacing(kSpacing);
    for (int column = 0; column < kColumns; ++column) {
        const int index = row * kColumns + column;
        // Seven types leave one tile in the third row: indices 7 and 8 become stretches, so that
        // tile keeps a third of the width instead of filling the row.
        if (index >= m_types.size()) {
            line->addStretch(1);
            continue;
        }
        const QJsonObject type = m_types.at(index);
        // A type without a readable price is not offered: it is shown, dimmed, as no price at all.
        const std::optional<qint64> price = giftAmount(type.value(QLatin1String("price")));
        // A sold-out type is marked unavailable like an unpriced one but still shows its price,
        // since the price line below depends on the price alone.
        const bool unavailable = giftSoldOut(type) || !price;
        std::function<void()> tap;
        if (!unavailable) {
            tap = [this, type] {
                auto pick = m_onPick; // picking may take the grid down
                if (pick) pick(type);
            };
        }
        QWidget* priceLine = nullptr;
        if (price) {
            priceLine = new CoinAmount(*price, 13);
        } else {
            priceLine = new TextLabel(QStringLiteral("Недоступно"),
                                      {.size = 12, .weight = 700, .role = TextRole::Subtle});
            priceLine->setObjectName(QStringLiteral("giftTileNoPrice"));
        }
        auto* tile = new GiftTile(type, priceLine, giftTileCorner(type), tap, unavailable);
        auto* entrance = new FadeSlideIn(tile, std::min(index, kShopTileStepCap) * kShopTileStepMs, 12);
        if (unseen) entrance->settle();
        line->addWidget(entrance, 1);
    }
    return box;
}

// Finds tiles in the rows built so far, so the result can be shorter than the catalogue and
// changes as rows are built.
QList<GiftTile*> GiftShopGrid::tiles() const {
    return findChildren<GiftTile*>();
}

// ---------------------------------------------------------------- catalogue

GiftShop::GiftShop(QString userId, QString name, AppSheet* sheet, QWidget* caller, QWidget* parent)
    : QWidget(parent)
    , m_userId(std::move(userId))
    , m_name(std::move(name))
    , m_sheet(sheet)
    , m_caller(caller)
    , m_loader(new GiftShopLoader(this)) {
    setObjectName(QStringLiteral("giftShop"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new GiftSheetColumn(kShopShare);
    outer->addWidget(column);

    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(kShopSide, 4, kShopSide, 12);
    headRow->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new TextLabel(isSelf() ? QStringLiteral("Подарок себе") : QStringLiteral("Подарок"),
                                {.size = 20, .weight = 800, .maxLines = 1});
    title->setObjectName(QStringLiteral("giftShopTitle"));
    auto* subtitle = new TextLabel(isSelf() ? QStringLiteral("с Quorvane Premium")
                                            : QStringLiteral("для ") + nameInCase(m_name, NameCase::Genitive),
                                   {.size = 13.5, .role = TextRole::Subtle, .maxLines = 1});
    subtitle->setObjectName(QStringLiteral("giftShopSubtitle"));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    headRow->addLayout(texts, 1);
    // The balance, like the body host below, must exist before the first showState(), which writes
    // to both.
    m_balance = new CoinAmount(m_loader->balance(), 14);
    m_pill = new Pressable(
        new GiftBalancePill(m_balance), [this] { fireAndForget(openWallet()); }, 0.96);
    m_pill->setObjectName(QStringLiteral("giftShopBalance"));
    headRow->addWidget(m_pill, 0, Qt::AlignVCenter);
    column->setHead(head);

    // A lasting host whose single child showState() swaps, so the head and the scroll area stay in
    // place through each change.
    m_bodyHost = new QWidget;
    auto* bodyLayout = new QVBoxLayout(m_bodyHost);
    bodyLayout->setContentsMargins(kShopSide - 4, 0, kShopSide - 4, 0);
    column->addRow(m_bodyHost);

    // Connected before the load starts, so no change is missed. The direct call gives the first
    // state: a spinner, unless the loader already holds gifts or an error.
    connect(m_loader, &GiftShopLoader::changed, this, &GiftShop::showState);
    showState();
    fireAndForget(m_loader->load());
}

bool GiftShop::isSelf() const {
    return giftForOwnId(m_userId);
}

// Rebuilds the body from the loader's state: an error wins over gifts, and having neither means
// the spinner. The grid is made anew on each call, whatever changed, so pointers to its tiles must
// not be kept across one.
void GiftShop::showState() {
    m_balance->setAmount(m_loader->balance());
    QWidget* next = nullptr;
    if (m_loader->error()) {
        auto* text = new TextLabel(*m_loader->error(),
                                   {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
        text->setObjectName(QStringLiteral("giftShopError"));
        text->setContentsMargins(0, 40, 0, 40);
        next = text;
    } else if (m_loader->gifts()) {
        next = new GiftShopGrid(*m_loader->gifts(),
                                [this](const QJsonObject& type) { fireAndForget(pick(type)); });
    } else {
        auto* box = new QWidget;
        auto* line = new QVBoxLayout(box);
        line->setContentsMargins(0, 48, 0, 48);
        line->addWidget(new Spinner, 0, Qt::AlignHCenter);
        next = box;
    }
    delete m_body;
    m_body = next;
    // Null for the error text and the spinner, so grid() does not keep pointing at a deleted grid.
    m_grid = qobject_cast<GiftShopGrid*>(next);
    m_bodyHost->layout()->addWidget(next);
    updateGeometry();
}

QCoro::Task<> GiftShop::openWallet() {
    QPointer<GiftShop> self(this);
    if (!m_caller) co_return;
    co_await openFullPage(m_caller, routes::Screen::Wallet);
    // The wallet page can outlast the catalogue, and pick() closes the loader once a gift is sent;
    // in both cases there is nothing left to reload.
    if (!self || !self->m_loader->isOpen()) co_return;
    co_await m_loader->load();
}

// Takes the type by value because the coroutine runs on after the tap that passed it by reference
// has returned.
QCoro::Task<> GiftShop::pick(QJsonObject type) {
    QPointer<GiftShop> self(this);
    // The builder captures copies instead of this, so it needs nothing from the catalogue. The
    // balance is a snapshot, which GiftConfirm renews only after a visit to the wallet.
    const qint64 balance = m_loader->balance();
    const QString userId = m_userId;
    const QString name = m_name;
    QPointer<QWidget> caller = m_caller;
    const SheetBuilder build = [type, balance, userId, name, caller](AppSheet* sheet) -> QWidget* {
        return new GiftConfirm(type, balance, userId, name, sheet, caller);
    };
    const std::optional<QJsonObject> sent = co_await showAppSheet<QJsonObject>(this, build, true);
    // Without a value the confirmation ended with no gift, and the catalogue stays open for
    // another pick.
    if (!self || !sent || !self->isVisible()) co_return;
    m_loader->close();
    m_sheet->closeWith(QVariant::fromValue(*sent));
}

// ---------------------------------------------------------------- confirmation

GiftConfirm::GiftConfirm(QJsonObject type, qint64 balance, QString userId, QString name, AppSheet* sheet,
                         QWidget* caller, QWidget* parent)
    : QWidget(parent)
    , m_type(std::move(type))
    , m_balance(balance)
    , m_userId(std::move(userId))
    , m_name(std::move(name))
    , m_sheet(sheet)
    , m_caller(caller) {
    setObjectName(QStringLiteral("giftConfirm"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new GiftSheetColumn(0.9);
    outer->addWidget(column);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(kShopSide, 4, kShopSide, 0);
    rows->setSpacing(10);
    column->addRow(body);

    rows->addWidget(new GiftArt(m_type, 132, true), 0, Qt::AlignHCenter);
    auto* title = new TextLabel(records::textOf(m_type, "title", textbounds::kName),
                                {.size = 20, .weight = 800, .align = Qt::AlignHCenter});
    title->setObjectName(QStringLiteral("giftConfirmTitle"));
    rows->addWidget(title);
    const QString rarity = giftRarity(m_type);
    QString rarityLine = rarityName(rarity);
    // Only a numeric supply adds the limit; a missing or null one leaves the rarity name alone.
    if (m_type.value(QLatin1String("supply")).isDouble())
        rarityLine +=
            QStringLiteral("  ·  лимит ") + serverValueText(m_type.value("supply")) + QStringLiteral(" шт.");
    rows->addWidget(new TextLabel(
        rarityLine, {.size = 13.5, .weight = 700, .color = rarityColor(rarity), .align = Qt::AlignHCenter}));
    const QString worth = serverValueText(m_type.value(QLatin1String("convert_value")));
    auto* explain = new TextLabel(isSelf() ? QStringLiteral("Можно обменять на ") + worth +
                                                 QStringLiteral(" кристаллов или сделать уникальным")
                                           : QStringLiteral("Получатель сможет обменять его на ") + worth +
                                                 QStringLiteral(" кристаллов"),
                                  {.size = 13.5, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
    explain->setObjectName(QStringLiteral("giftConfirmExplain"));
    rows->addWidget(explain);

    AppTextField::Options noteOptions;
    noteOptions.maxLines = 1;
    noteOptions.maxLength = 200;
    noteOptions.backgroundFill = true;
    m_note = new AppTextField(QStringLiteral("Подпись к подарку (необязательно)"), noteOptions);
    m_note->setObjectName(QStringLiteral("giftConfirmNote"));
    rows->addWidget(m_note);

    // For oneself m_anonymity stays null and m_anonymous false, so code that uses the switch must
    // allow for null.
    if (!isSelf()) {
        m_anonymity =
            new SwitchTile(bold(icons::detective), QStringLiteral("Анонимно"),
                           QStringLiteral("Только ") + m_name + QStringLiteral(" узнает, от кого подарок"),
                           false, [this](bool on) {
                               // send() reads m_anonymous and not the tile, so the two are set
                               // together.
                               m_anonymous = on;
                               m_anonymity->setValue(on);
                           });
        m_anonymity->setObjectName(QStringLiteral("giftConfirmAnonymous"));
        rows->addWidget(m_anonymity);
    }

    // Made without a label: showBalance() fills it in at the end of the constructor and needs the
    // button to exist by then.
    m_button = new PrimaryButton(QString(), [this] { fireAndForget(send()); });
    m_button->setObjectName(QStringLiteral("giftConfirmButton"));
    if (rarity == QLatin1String("legendary"))
        m_button->setGradient(QList<QColor>{QColor(0xFFFF8A00), QColor(0xFFFFC53D), QColor(0xFFB65CFF)});
    auto* buttonBox = new QWidget;
    auto* buttonLine = new QVBoxLayout(buttonBox);
    buttonLine->setContentsMargins(PrimaryButton::shadowRoom()); // its glow fades out on every side
    buttonLine->addWidget(m_button);
    rows->addWidget(buttonBox);
    showBalance();
}

bool GiftConfirm::isSelf() const {
    return giftForOwnId(m_userId);
}

qint64 GiftConfirm::price() const {
    return giftWhole(m_type.value(QLatin1String("price")));
}

// Makes the same comparison as send(), so the label and the action agree. A balance equal to the
// price is enough; with a price of 500 and a balance of 320 the button names the missing 180, and
// a press leads to the wallet.
void GiftConfirm::showBalance() {
    if (m_balance >= price()) {
        m_button->setLabel((isSelf() ? QStringLiteral("Купить за ") : QStringLiteral("Подарить за ")) +
                           amountText(price()));
        m_button->setIcon(bold(icons::gift));
    } else {
        m_button->setLabel(QStringLiteral("Не хватает ") + amountText(price() - m_balance) +
                           QStringLiteral(" · пополнить"));
        m_button->setIcon(fill(icons::sparkle));
    }
}

QCoro::Task<> GiftConfirm::send() {
    // Without this a second press during the request would send, and pay for, another gift.
    if (m_busy) co_return;
    QPointer<GiftConfirm> self(this);
    if (m_balance < price()) {
        if (!m_caller) co_return;
        co_await openFullPage(m_caller, routes::Screen::Wallet);
        if (!self) co_return;
        // The wallet may have been topped up: what the app holds now is the balance to pay from.
        m_balance = AppState::instance().coins();
        showBalance();
        // Coming back from the wallet sends nothing by itself: the button shows the new state and
        // waits for another press.
        co_return;
    }
    m_busy = true;
    m_button->setLoading(true);
    // Read before the request, so the reply's balance is handed on with the account that asked,
    // even if another one is signed in by then.
    const QString askedFor = AppState::instance().userId().value_or(QString());
    const bool anonymous = m_anonymous && !isSelf();
    const QString giftId = records::textOf(m_type, "id");
    const QString note = m_note->text().trimmed();
    auto reply = co_await attempt(Api::sendGift(m_userId, giftId, anonymous, note));
    // The sheet is gone, but the crystals may be spent: a successful reply still delivers its
    // balance, using locals alone, and a failure is dropped silently.
    if (!self) {
        if (reply) giftTakeBalance(askedFor, *reply);
        co_return;
    }
    // A failure frees the button for another try, with the note and the switch as they were. After
    // a success m_busy stays true, so nothing more can be sent while the sheet closes.
    if (!reply) {
        m_busy = false;
        m_button->setLoading(false);
        if (isVisible()) toast(this, reply.error(), true);
        co_return;
    }
    giftTakeBalance(askedFor, *reply);
    // Not awaited, so the sheet closes without waiting for this refresh.
    fireAndForget([] { return AppState::instance().refreshMe(); });
    if (!isVisible()) co_return;
    const QJsonValue gift = reply->value(QLatin1String("gift"));
    // If the reply has no gift object, the picked type is wrapped under the same key, the shape
    // giftTypeOf() unwraps, so the reveal still gets a gift.
    const QJsonObject result =
        gift.isObject() ? gift.toObject() : QJsonObject{{QStringLiteral("gift"), m_type}};
    m_sheet->closeWith(QVariant::fromValue(result));
}

// ---------------------------------------------------------------- entry

QCoro::Task<bool> showGiftShop(QWidget* context, QString recipientName, QString recipientId) {
    QPointer<QWidget> caller(context);
    // Settled before the sheet opens, so the reveal's texts do not depend on who is signed in
    // afterwards.
    const bool self = giftForOwnId(recipientId);
    const SheetBuilder build = [recipientId, recipientName, caller](AppSheet* sheet) -> QWidget* {
        return new GiftShop(recipientId, recipientName, sheet, caller);
    };
    const std::optional<QJsonObject> sent = co_await showAppSheet<QJsonObject>(context, build, true);
    if (!sent) co_return false;
    // The gift is already sent, so the result is true even when no visible widget is left to play
    // the reveal on.
    if (!caller || !caller->isVisible()) co_return true;
    // Named first: temporaries inside a co_await expression are not safe with every compiler.
    const QJsonObject gift = *sent;
    const QString title = self ? QStringLiteral("Подарок себе!") : QStringLiteral("Подарок отправлен!");
    const QString button = QStringLiteral("Класс!");
    const QString subtitle = self ? QStringLiteral("Он уже в твоём профиле")
                                  : QStringLiteral("для ") + nameInCase(recipientName, NameCase::Genitive);
    co_await showGiftReveal(caller, gift, title, button, subtitle);
    co_return true;
}
