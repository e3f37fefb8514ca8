/*
 * Runs the gift of premium from the opening of the sheet to the celebration on the page below it.
 * showPremiumGift builds a PremiumGiftSheet and waits for the value it closes with, which _buy
 * sets to true after a successful purchase. The sheet draws its body from PremiumGiftSheetState: a
 * failure text, a spinner, or the plan tiles with the balance and the button. A tap on a tile goes
 * through select, which brings the state, the tiles and the button into step. The sheet may be
 * closed while a request is out, so the coroutines test a guarded pointer after a wait before they
 * use the widget again.
 */
#include "shop/gift_sheets.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "media/effect_layer.h"
#include "ui/anim_clock.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/desktop_pane.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/glyph_box.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_text.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

// The strings are taken by value because a coroutine keeps its own copies of such parameters
// across the wait. An invalid or false closing value counts as not given.
QCoro::Task<bool> showPremiumGift(QWidget* context, QString recipientName, QString recipientId) {
    QPointer<QWidget> caller(context);
    const SheetBuilder build = [caller, recipientId, recipientName](AppSheet* sheet) -> QWidget* {
        return new PremiumGiftSheet(sheet, caller, recipientId, recipientName);
    };
    const QVariant result = co_await showAppSheetValue(context, build, true);
    const bool given = result.isValid() && result.toBool();
    // The page may have gone or been hidden while the sheet was open. Only the fireworks and the
    // toast depend on it; the returned answer does not.
    if (given && caller && caller->isVisible()) {
        media::playEffect(caller, QStringLiteral("fireworks"));
        toast(caller, QStringLiteral("Premium подарен: ") + recipientName + QStringLiteral(" ⭐"), false,
              fill(icons::crown));
    }
    co_return given;
}

// Stores either the plans or the failure text. This object lives inside the sheet, which can be
// destroyed during the wait, so `open` is asked before any member is touched, and a no leaves the
// state as it was. Without an `open` there is no such test, and the caller must keep the object
// alive.
QCoro::Task<> PremiumGiftSheetState::_load(std::function<bool()> open) {
    auto reply = co_await attempt(Api::shop());
    if (open && !open()) co_return;
    if (!reply) {
        m_error = reply.error();
        co_return;
    }
    QList<QJsonObject> plans;
    for (const QJsonValue& plan : reply->value(QLatin1String("premium_plans")).toArray())
        plans.append(records::mapOf(plan));
    // The selection starts at 1, so a list with a single plan would leave it past the end: 1 >= 1
    // puts it back to 0. An empty list gives 0 too, and syncButton deals with the missing plan.
    if (m_selected >= plans.size()) m_selected = 0;
    // Filling the optional ends the loading state. An empty list still counts as loaded, so it
    // leads to the button without plans and not to an endless spinner.
    m_plans = std::move(plans);
}

// ---------------------------------------------------------------- give premium

namespace {

constexpr QRgb kAmber = 0xFFFFB020;
constexpr QRgb kSavingGreen = 0xFF22C55E;

// The sheet's heading card: dark gold to gold, the premium badge, the title and the recipient.
class PremiumGiftHeader : public QWidget {
public:
    explicit PremiumGiftHeader(QWidget* badge)
        : m_badge(badge) {
        setObjectName(QStringLiteral("premiumGiftHeader"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, QColor::fromRgba(0xFF8A5A00));
        fill.setColorAt(1, QColor::fromRgba(0xFFE0A526));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 22, 22);
        // The badge is an empty widget that only holds a place in the layout. It is a direct
        // child, so its geometry is already in this widget's coordinates.
        const QRectF circle(m_badge->geometry());
        p.setBrush(premiumGradient(circle));
        p.drawEllipse(circle);
        paintGlyph(p, circle, fill_(), Qt::white, 34);
    }

private:
    // The glyph is made outside paintEvent because the gradient there is a local named `fill`,
    // which hides the icon function of the same name.
    static Glyph fill_() { return fill(icons::crown); }
    QWidget* m_badge;
};

} // namespace

PremiumPlanTile::PremiumPlanTile(const QJsonObject& plan, bool selected, std::function<void()> onTap,
                                 QWidget* parent)
    : Pressable(parent)
    , m_selected(selected)
    , m_fade(new AnimController(kFadeMs, this)) {
    setObjectName(QStringLiteral("giftPlan-") + records::textOf(plan, "id"));
    m_fade->setValue(1); // arrived: the fade's value is how far the look has come to the current state
    connect(m_fade, &AnimController::changed, this, qOverload<>(&QWidget::update));
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // An empty placeholder: the layout gives it a position and paintEvent draws the check or the
    // circle there.
    m_mark = new QWidget;
    m_mark->setFixedSize(22, 22);
    row->addWidget(m_mark);
    auto* title = new TextLabel(records::textOf(plan, "title", textbounds::kName),
                                {.size = 15.5, .weight = 800, .maxLines = 1});
    title->setObjectName(QStringLiteral("giftPlanTitle"));
    row->addWidget(title, 1);
    const qint64 discount = records::wholeNumberOf(plan.value(QLatin1String("discount")));
    // A discount of 20 gives the text "−20%". With zero or less, m_badge stays empty and no label
    // is added, so paintEvent finds no plate to draw.
    if (discount > 0) {
        m_badge = QStringLiteral("−") + QString::number(discount) + QLatin1Char('%');
        const QColor green = QColor::fromRgba(kSavingGreen);
        auto* saving = new TextLabel(m_badge, {.size = 12, .weight = 800, .color = green, .maxLines = 1});
        saving->setObjectName(QStringLiteral("giftPlanSaving"));
        saving->setContentsMargins(7, 2, 7, 2);
        saving->setAutoFillBackground(false);
        // The tile paints the plate itself, so the colour travels with the label as a property.
        // The label's margins are what make the plate larger than the text.
        saving->setProperty("tint", withAlpha(green, 0.15));
        row->addWidget(saving);
    }
    auto* price = new CoinAmount(records::wholeNumberOf(plan.value(QLatin1String("coins"))), 14);
    price->setObjectName(QStringLiteral("giftPlanPrice"));
    row->addWidget(price);
    setContent(box);
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    setCursor(Qt::PointingHandCursor);
}

void PremiumPlanTile::setSelected(bool selected) {
    // select calls this on every tile, so the tiles whose state does not change must be left
    // alone.
    if (selected == m_selected) return;
    m_selected = selected;
    if (!motionEnabled() || !isVisible()) {
        m_fade->stop();
        m_fade->setValue(1);
        return;
    }
    // The controller only runs forward: a fade out runs it over the remaining way and reads it backwards.
    const double now = look();
    m_fade->stop();
    m_fade->setValue(selected ? now : 1 - now);
    m_fade->forward();
}

// The controller's value says how far the tile has come towards its current state, so an
// unselected tile reads it backwards. At 1 a selected tile gives 1 and an unselected one 0; at
// 0.25 they give 0.25 and 0.75.
double PremiumPlanTile::look() const {
    const double v = m_fade->value();
    return m_selected ? v : 1 - v;
}

// Qt paints a parent before its children, so the ground and the plate drawn here lie under the
// title, the saving and the price.
void PremiumPlanTile::paintEvent(QPaintEvent* event) {
    Pressable::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(look());
    const QColor amber = QColor::fromRgba(kAmber);
    const QColor plain = Theme::current().background;
    // The blend is computed into an opaque colour. For a page blue of 255 and amber's 32, a full
    // tint gives 255 + (32 - 255) * 0.14, about 223.8, cut to 223.
    const QColor tint = withAlpha(amber, 0.14);
    // The tint blended over the page colour, stepped by the fade.
    const QColor fillColor(int(plain.red() + (tint.red() - plain.red()) * t * tint.alphaF()),
                           int(plain.green() + (tint.green() - plain.green()) * t * tint.alphaF()),
                           int(plain.blue() + (tint.blue() - plain.blue()) * t * tint.alphaF()));
    // Inset by half of the 1.6 pen, so that the outline is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8);
    p.setBrush(fillColor);
    p.setPen(t > 0 ? QPen(withAlpha(amber, t), 1.6) : Qt::NoPen);
    p.drawRoundedRect(box, 16, 16);
    // The badge's pale green plate.
    if (auto* saving = findChild<QWidget*>(QStringLiteral("giftPlanSaving"))) {
        const QRectF plate(saving->mapTo(this, QPoint(0, 0)), saving->size());
        p.setPen(Qt::NoPen);
        p.setBrush(saving->property("tint").value<QColor>());
        p.drawRoundedRect(plate, 8, 8);
    }
    const QRectF mark(m_mark->mapTo(this, QPoint(0, 0)), m_mark->size());
    // The glyph follows the selection itself and not the eased value, so it changes in one step.
    if (m_selected)
        paintGlyph(p, mark, fill(icons::checkCircle), amber, 22);
    else
        paintGlyph(p, mark, bold(icons::circle), subtleText(), 22);
}

PremiumGiftSheet::PremiumGiftSheet(AppSheet* sheet, QWidget* caller, QString recipientId,
                                   QString recipientName)
    : m_sheet(sheet)
    , m_caller(caller)
    , m_recipientId(std::move(recipientId))
    , m_recipientName(std::move(recipientName)) {
    setObjectName(QStringLiteral("premiumGiftSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 6, 18, 20);
    column->setSpacing(14);
    column->addWidget(header());
    auto* body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    column->addWidget(body);
    // Nothing has been loaded yet, so this first call draws the spinner. It needs m_body, which
    // therefore has to exist before it.
    redraw();
    fireAndForget(load());
}

QWidget* PremiumGiftSheet::header() const {
    auto* badge = new QWidget;
    badge->setFixedSize(64, 64);
    auto* card = new PremiumGiftHeader(badge);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 18, 16, 18);
    column->setSpacing(8);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto* title =
        new TextLabel(QStringLiteral("Подарить Premium"),
                      {.size = 20, .weight = 900, .role = TextRole::White, .align = Qt::AlignCenter});
    column->addWidget(title);
    // The name is put in the genitive because that is the case the preposition before it takes.
    auto* whom = new TextLabel(
        QStringLiteral("для ") + nameInCase(m_recipientName, NameCase::Genitive),
        {.size = 14, .weight = 600, .role = TextRole::White, .maxLines = 1, .align = Qt::AlignCenter});
    whom->setObjectName(QStringLiteral("premiumGiftRecipient"));
    column->addWidget(whom);
    return card;
}

// A closed entry counts as gone even while the widget itself still exists, so this is a stricter
// test than a live pointer.
bool PremiumGiftSheet::shown() const {
    OverlayEntry* entry = OverlayEntry::of(this);
    return entry && !entry->isClosed();
}

QCoro::Task<> PremiumGiftSheet::load() {
    QPointer<PremiumGiftSheet> self(this);
    // The lambda holds its own copy of the guarded pointer, so it can still answer no after the
    // sheet has been destroyed. Capturing `this` alone would not allow that.
    co_await m_state._load([self] { return self && self->shown(); });
    if (self && self->shown()) redraw();
}

// Rebuilds the whole body from the state. The failure is tested first and the missing plans
// second, because after a failed load the plans are missing as well and the spinner would hide the
// text.
void PremiumGiftSheet::redraw() {
    // takeAt only detaches the item from the layout: the widget and the item each have to be
    // released here.
    while (QLayoutItem* item = m_body->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // These pointers lead to widgets just given up for deletion. syncButton and topUp take null as
    // "not on screen".
    m_tiles.clear();
    m_balance = nullptr;
    m_button = nullptr;
    if (m_state.error()) {
        auto* failed =
            new TextLabel(*m_state.error(), {.size = 14, .role = TextRole::Subtle, .align = Qt::AlignCenter});
        failed->setObjectName(QStringLiteral("premiumGiftError"));
        m_body->addWidget(failed);
        return;
    }
    if (!m_state.plans()) {
        auto* spinner = new Spinner;
        spinner->setObjectName(QStringLiteral("premiumGiftSpinner"));
        m_body->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    const QList<QJsonObject>& plans = *m_state.plans();
    for (int i = 0; i < plans.size(); ++i) {
        QWidget* tile = _planTile(plans.at(i), i == m_state.selected(), [this, i] { select(i); });
        // The cast relies on _planTile creating a PremiumPlanTile; another widget type returned
        // there would break it. A tile's place in m_tiles equals its plan's index, which select
        // depends on.
        m_tiles.append(static_cast<PremiumPlanTile*>(tile));
        m_body->addWidget(tile);
    }

    auto* balanceRow = new QWidget;
    balanceRow->setObjectName(QStringLiteral("premiumGiftBalance"));
    auto* row = new QHBoxLayout(balanceRow);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new TextLabel(QStringLiteral("Баланс: "), {.size = 14, .role = TextRole::Subtle}), 0,
                   Qt::AlignVCenter);
    // A snapshot of the balance: topUp writes the new amount into it after the wallet closes.
    m_balance = new CoinAmount(AppState::instance().coins(), 14);
    m_balance->setObjectName(QStringLiteral("premiumGiftCoins"));
    row->addWidget(m_balance, 0, Qt::AlignVCenter);
    row->addStretch();
    auto* topUpButton = new DialogAction(
        QStringLiteral("Пополнить"), TextRole::Accent, [this] { fireAndForget(topUp()); }, 700);
    topUpButton->setObjectName(QStringLiteral("premiumGiftTopUp"));
    row->addWidget(topUpButton);
    m_body->addWidget(balanceRow);

    m_button = new PrimaryButton(QString());
    m_button->setObjectName(QStringLiteral("premiumGiftBuy"));
    m_button->setGradient(premiumGradientColors());
    m_button->setIcon(bold(icons::gift));
    m_body->addWidget(m_button);
    syncButton();
}

QWidget* PremiumGiftSheet::_planTile(const QJsonObject& plan, bool selected, std::function<void()> onTap) {
    return new PremiumPlanTile(plan, selected, std::move(onTap));
}

// The state changes first, because syncButton reads the selected plan from it.
void PremiumGiftSheet::select(int index) {
    m_state.select(index);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles.at(i)->setSelected(i == index);
    syncButton();
}

void PremiumGiftSheet::syncButton() {
    if (!m_button) return;
    const QList<QJsonObject> plans = m_state.plans().value_or(QList<QJsonObject>());
    const int index = m_state.selected();
    // Covers an empty list and an index outside it. The button then stays visible with no action,
    // so a tap buys nothing.
    if (plans.isEmpty() || index < 0 || index >= plans.size()) {
        m_button->setLabel(QStringLiteral("Нет тарифов"));
        m_button->setTapAction({});
        m_button->setLoading(false);
        return;
    }
    m_button->setLabel(QStringLiteral("Подарить за ") +
                       amountText(records::wholeNumberOf(plans.at(index).value(QLatin1String("coins")))));
    m_button->setTapAction([this] { fireAndForget(_buy()); });
    // Redrawing the label during a purchase, for instance after a tap on another tile, must not
    // stop the spinner, so loading is derived from the busy plan each time.
    m_button->setLoading(m_busyPlanId.has_value());
}

QCoro::Task<> PremiumGiftSheet::topUp() {
    QPointer<PremiumGiftSheet> self(this);
    OverlayHost* host = OverlayHost::of(this);
    QPointer<OverlayEntry> entry(OverlayEntry::of(this));
    // Pages stand under the overlays: the sheet steps aside while the wallet is open.
    if (host && entry) host->setAside(entry, true);
    // The wallet needs a page to open from. If the caller has gone, the top page of the root
    // navigator takes its place.
    QWidget* from = m_caller.data();
    if (!from && routes::rootNavigator()) from = routes::rootNavigator()->top();
    co_await openFullPage(from, routes::Screen::Wallet);
    // Undone before the test of the sheet below, so that no early return can leave the entry set
    // aside.
    if (host && entry) host->setAside(entry, false);
    if (!self || !shown()) co_return;
    if (m_balance) m_balance->setAmount(AppState::instance().coins());
}

QCoro::Task<> PremiumGiftSheet::_buy() {
    // A second tap during a purchase ends here. Nothing is awaited between this test and the line
    // that sets m_busyPlanId, so two purchases cannot both pass it.
    if (m_busyPlanId) co_return;
    const QList<QJsonObject> plans = m_state.plans().value_or(QList<QJsonObject>());
    if (plans.isEmpty()) co_return;
    // The upper bound is valid only because an empty list has already returned: with three plans
    // the index is held within 0 to 2.
    const QJsonObject plan = plans.at(std::clamp(m_state.selected(), 0, int(plans.size()) - 1));
    const qint64 price = records::wholeNumberOf(plan.value(QLatin1String("coins")));
    // A balance equal to the price is enough: 300 crystals buy a plan for 300, while 299 stop here
    // without a request.
    if (AppState::instance().coins() < price) {
        toast(this, QStringLiteral("Не хватает кристаллов — пополни кошелёк"), true);
        co_return;
    }
    QPointer<PremiumGiftSheet> self(this);
    m_busyPlanId = records::textOf(plan, "id");
    syncButton();
    const auto me = co_await attempt(Api::buyPremiumWithCoins(*m_busyPlanId, m_recipientId));
    if (me) {
        // The giver's account changed on the server whether or not the sheet is still open.
        AppState::instance().applyServerUser(*me);
        if (!self || !shown()) co_return;
        Haptics::heavy();
        // The button keeps spinning until the sheet is gone.
        if (m_sheet) m_sheet->closeWith(true);
        co_return;
    }
    if (!self) co_return;
    // Clearing the id lets the buyer try again. It happens even if the sheet is already closing;
    // only the message needs it to be on screen.
    m_busyPlanId.reset();
    syncButton();
    if (shown()) toast(this, me.error(), true);
}
