/*
 * Builds the premium page: a pulsing badge, the account's status, perks, a promo code field,
 * prices and the buttons that lead to paying. The constructor lays everything out at once, with a
 * skeleton where the perks go, then starts two independent requests that each fill their own slot
 * in whichever order they finish. The status line and the balance are read from the shared
 * AppState and read again on its change signal. Small rule functions turn server replies into
 * bounded values and texts, apart from the widgets. Coroutines that use the page after a wait
 * first check a weak pointer to it.
 */
#include "shop/premium_screen.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "shop/buy_contact.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/desktop_pane.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/loop_gate.h"
#include "ui/overlay_host.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/states.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using records::mapOf;
using records::textOf;
using records::wholeNumberOf;

namespace {

constexpr QRgb kPremiumPageGold = 0xFFFFB020;
constexpr QRgb kPremiumPageGreen = 0xFF22C55E;
constexpr Glyph kPremiumPageMark = fill(icons::star);
constexpr Glyph kPremiumPageCrystal = fill(icons::sparkle);
constexpr Glyph kPremiumTransitionIcon = bold(icons::filmStrip);
constexpr Glyph kPremiumEmojiIcon = bold(icons::smileySticker);
constexpr Glyph kPremiumPurchaseIcon = bold(icons::creditCard);
// The glow is drawn in this many steps, so its blurred pictures are made once and reused.
constexpr double kPremiumGlowSteps = 24;

// Gives a built-in perk the same three keys that PremiumPerkRow reads from a server perk, so both
// kinds go through one row class.
QJsonObject premiumPerk(const char* icon, const char* title, const char* text) {
    return QJsonObject{{QStringLiteral("icon"), QString::fromUtf8(icon)},
                       {QStringLiteral("title"), QString::fromUtf8(title)},
                       {QStringLiteral("text"), QString::fromUtf8(text)}};
}

// A clickable line of accent text with an icon before it.
class PremiumSupportLink : public Pressable {
public:
    PremiumSupportLink(const QString& text, std::function<void()> onTap)
        : m_text(text) {
        setTapAction(std::move(onTap));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints first, so the icon and the text land on top of whatever it draws.
        Pressable::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = uiFont(14, 700);
        const double textWidth = QFontMetricsF(font).horizontalAdvance(m_text);
        const double icon = 18, gap = 8;
        // Centres icon, gap and text as one group: a 200 px link with 120 px of text starts at
        // (200 - 18 - 8 - 120) / 2 = 27. Text wider than the link starts at 0 instead of a
        // negative x, so its beginning stays visible.
        const double left = std::max(0.0, (width() - icon - gap - textWidth) / 2);
        const QColor colour = accentColor();
        paintGlyph(p, QRectF(left, 0, icon, height()), bold(icons::chatCircle), colour, icon);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(left + icon + gap, 0, width() - left - icon - gap, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

// The price card's own box: the card colour with round corners.
class PremiumPriceCard : public QWidget {
public:
    PremiumPriceCard() { setObjectName(QStringLiteral("premiumPriceCard")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(QRectF(rect()), Corners::all(26)), cardColor());
    }
};

// The dialog's icon goes centred above its title, and the texts are centred under it.
void premiumIconAboveTitle(DialogCard* card, QWidget* icon) {
    TextLabel* title = card->titleLabel();
    auto* texts = qobject_cast<QBoxLayout*>(card->layout()->itemAt(0)->layout());
    // This relies on the card's first layout item being the box that holds the title. If it is
    // not, the icon is deleted here, since no layout or parent has taken it; callers must
    // therefore not touch the icon after this call.
    if (!texts || texts->indexOf(title) < 0) {
        delete icon;
        return;
    }
    // Inserting at the title's own index pushes the title down by one, which puts the icon
    // directly above it.
    texts->insertWidget(texts->indexOf(title), icon, 0, Qt::AlignHCenter);
    for (TextLabel* label : {title, card->bodyLabel()}) {
        // A card may have no body label; the title is then the only text to centre.
        if (!label) continue;
        TextLook look = label->look();
        look.align = Qt::AlignCenter;
        label->setLook(look);
    }
}

} // namespace

// ---------------------------------------------------------------- glowing badge

PremiumGlowBadge::PremiumGlowBadge(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("premiumBadge"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The constructor starts no animation itself. The first one is made once the badge is visible,
    // and this signal covers a motion setting changed later.
    connect(&AppState::instance(), &AppState::lookChanged, this, [this] { followMotionSetting(); });
}

QSize PremiumGlowBadge::sizeHint() const {
    // Leaves 40 px at each side and 30 px above and below the circle, as room for the glow painted
    // around it.
    return {kCircle + 80, kCircle + 60};
}

bool PremiumGlowBadge::glowing() const {
    // False until the gate exists, which is not before the badge has been shown with motion on.
    return m_gate && m_gate->isOpen();
}

void PremiumGlowBadge::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followMotionSetting();
}

void PremiumGlowBadge::followMotionSetting() {
    const bool wanted = motionEnabled();
    // The animation and its gate are made once, on the first call with motion on and the badge
    // visible. An earlier call does nothing here and leaves it to showEvent; later calls find
    // m_glow set and only tell the gate whether motion is wanted.
    if (wanted && !m_glow && isVisible()) {
        // Up over 2.2 s and down again, linearly, for as long as the page is seen.
        m_glow = new QVariantAnimation(this);
        m_glow->setDuration(2 * kGlowMs);
        m_glow->setStartValue(0.0);
        m_glow->setKeyValueAt(0.5, 1.0);
        m_glow->setEndValue(0.0);
        m_glow->setLoopCount(-1);
        connect(m_glow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            // Rounds to the nearest 1/24: 0.51 * 24 = 12.24 and 0.52 * 24 = 12.48 both become 12,
            // so both give 0.5 and the second one repaints nothing. The exact comparison below
            // works because equal steps come from the same division and give the same double.
            const double stepped = std::round(v.toDouble() * kPremiumGlowSteps) / kPremiumGlowSteps;
            if (stepped == m_t) return;
            m_t = stepped;
            update();
        });
        m_gate = runWhileSeen(this, m_glow, 40);
    }
    if (m_gate) m_gate->setWanted(wanted);
    // Motion switched off in mid-pulse returns the badge to its faintest glow instead of leaving
    // it frozen at some step.
    if (!wanted && m_t != 0) {
        m_t = 0;
        update();
    }
}

void PremiumGlowBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The badge expands with the page, so the circle is placed from the middle of the current size
    // and not from a fixed offset.
    const QRectF circle(width() / 2.0 - kCircle / 2.0, height() / 2.0 - kCircle / 2.0, kCircle, kCircle);
    const Corners round = Corners::all(kCircle / 2.0);
    // The pulse drives opacity and blur together: at m_t 0 they are 0.25 and 24, at 0.5 they are
    // 0.4 and 32, at 1 they are 0.55 and 40.
    paintShadow(p, circle, round,
                BoxShadow{withAlpha(QColor::fromRgba(kPremiumPageGold), 0.25 + 0.3 * m_t), QPointF(0, 0),
                          24 + 16 * m_t, 2});
    p.setPen(Qt::NoPen);
    p.setBrush(premiumGradient(circle));
    p.drawEllipse(circle);
    paintGlyph(p, circle, kPremiumPageMark, Qt::white, 64);
}

// ---------------------------------------------------------------- perk and price rows

PremiumPerkRow::PremiumPerkRow(const QJsonObject& perk, int index, QWidget* parent)
    : QWidget(parent)
    , m_icon(PremiumScreen::_icon(textOf(perk, "icon")))
    , m_colour(PremiumScreen::perkColour(index)) {
    setObjectName(QStringLiteral("premiumPerk"));
    auto* texts = new QVBoxLayout(this);
    // The left margin keeps free the space in which paintEvent draws the icon plate: 16 px, the
    // plate, then 14 px before the text. The plate is no child widget, so a change of its position
    // there has to be repeated here.
    texts->setContentsMargins(16 + kPlate + 14, 12, 16, 12);
    texts->setSpacing(2);
    // Both texts may come from the server, so their length is bounded before they reach a label.
    m_title = new TextLabel(textbounds::bounded(textOf(perk, "title"), textbounds::kName),
                            TextLook{.size = 15, .weight = 700});
    m_text = new TextLabel(textbounds::bounded(textOf(perk, "text"), textbounds::kPreview),
                           TextLook{.size = 13, .role = TextRole::Subtle});
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    // Keeps at least 12 px above and below the plate, even when the texts are short.
    setMinimumHeight(kPlate + 24);
}

QString PremiumPerkRow::title() const {
    return m_title->text();
}

QString PremiumPerkRow::text() const {
    return m_text->text();
}

void PremiumPerkRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred on the row's height, so a perk whose text wraps to more lines keeps its icon in the
    // middle.
    const QRectF plate(16, (height() - kPlate) / 2.0, kPlate, kPlate);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawRoundedRect(plate, 12, 12);
    paintGlyph(p, plate, m_icon, Qt::white, 21);
}

// One plan as period, optional saving and price. A negative price is raised to 0 before it is
// shown.
PremiumPriceRow::PremiumPriceRow(const QJsonObject& plan, QWidget* parent)
    : QWidget(parent)
    , m_period(textbounds::bounded(textOf(plan, "title"), textbounds::kName))
    , m_price(std::max<qint64>(0, wholeNumberOf(plan.value(QLatin1String("coins"))))) {
    setObjectName(QStringLiteral("premiumPrice"));
    const qint64 discount = wholeNumberOf(plan.value(QLatin1String("discount")));
    // Only 1 to 99 makes a saving: 20 gives "−20%", while 0, 100 or a negative number leaves
    // m_saving empty and the row gets no green label.
    if (discount > 0 && discount < 100)
        m_saving = QStringLiteral("−") + QString::number(discount) + QLatin1Char('%');
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    row->addWidget(new TextLabel(m_period, TextLook{.size = 14.5, .weight = 700, .maxLines = 1}));
    if (!m_saving.isEmpty()) {
        auto* saving = new TextLabel(
            m_saving,
            TextLook{.size = 13, .weight = 800, .color = QColor::fromRgba(kPremiumPageGreen), .maxLines = 1});
        row->addWidget(saving);
    }
    // The stretch takes the spare width, which keeps the period and saving at the left and the
    // price at the right edge.
    row->addStretch(1);
    row->addWidget(new CoinAmount(m_price, 13.5));
}

// ---------------------------------------------------------------- the rules

Glyph PremiumScreen::_icon(const QString& key) {
    // The keys are the `icon` values of perks, both the server's and those in builtInPerks(). A
    // new key needs an entry here to get a glyph of its own.
    static const QHash<QString, Glyph> table{
        {QStringLiteral("star"), kPremiumPageMark},
        {QStringLiteral("heart"), fill(icons::heart)},
        {QStringLiteral("upload"), bold(icons::uploadSimple)},
        {QStringLiteral("users"), bold(icons::users)},
        {QStringLiteral("pin"), bold(icons::pushPin)},
        {QStringLiteral("bot"), bold(icons::robot)},
        {QStringLiteral("text"), bold(icons::textAa)},
        {QStringLiteral("palette"), bold(icons::palette)},
        {QStringLiteral("layers"), bold(icons::stack)},
        {QStringLiteral("bubble"), bold(icons::chatTeardrop)},
        {QStringLiteral("transition"), kPremiumTransitionIcon},
        {QStringLiteral("waves"), bold(icons::waveform)},
        {QStringLiteral("cover"), bold(icons::imageSquare)},
        {QStringLiteral("emoji"), kPremiumEmojiIcon},
        {QStringLiteral("ring"), bold(icons::circle)},
        {QStringLiteral("nav"), bold(icons::squaresFour)},
        {QStringLiteral("icons"), bold(icons::magicWand)},
        {QStringLiteral("effects"), bold(icons::confetti)},
        {QStringLiteral("capsule"), bold(icons::timer)},
        {QStringLiteral("stories"), bold(icons::circleDashed)},
        {QStringLiteral("stealth"), bold(icons::detective)},
        {QStringLiteral("coins"), kPremiumPageCrystal},
        {QStringLiteral("gift"), bold(icons::gift)},
        {QStringLiteral("frame"), bold(icons::frameCorners)},
    };
    // An unknown or absent key falls back to the crystal, the same glyph that "coins" has, so a
    // perk added on the server still gets an icon.
    return table.value(key, kPremiumPageCrystal);
}

QString PremiumScreen::_date(const QDateTime& time) {
    return dateText(time, DateForm::Day);
}

const QList<QJsonObject>& PremiumScreen::builtInPerks() {
    static const QList<QJsonObject> list{
        premiumPerk("star", "Значок Premium", "Звезда рядом с именем"),
        premiumPerk("heart", "3 реакции на сообщение", "Вместо одной"),
        premiumPerk("upload", "Файлы до 500 МБ", "Вместо 100 МБ"),
        premiumPerk("users", "До 6 аккаунтов", "Вместо 3"),
        premiumPerk("pin", "До 10 закреплённых чатов", "Вместо 5"),
        premiumPerk("bot", "До 20 ботов", "Вместо 5"),
        premiumPerk("text", "Описание до 300 символов", "Вместо 140"),
        premiumPerk("palette", "Эксклюзивные цвета и обои", "Акценты и фоны чатов"),
    };
    return list;
}

QColor PremiumScreen::perkColour(int index) {
    static constexpr QRgb colours[] = {0xFFF59E0B, 0xFFEC4899, 0xFF3B82F6, 0xFF10B981,
                                       0xFF8B5CF6, 0xFF14B8A6, 0xFFF97316, 0xFFE11D48};
    // Colours repeat after eight rows: index 9 gives 9 % 8 = 1, the same as the second row. The
    // absolute value keeps a small negative index inside the array, so -3 picks colour 3.
    return QColor::fromRgba(colours[std::abs(index) % 8]);
}

QString PremiumScreen::statusLine(bool premium, const std::optional<QDateTime>& until) {
    // Without premium the date is ignored, so an end date left from an earlier subscription is not
    // shown as active.
    if (!premium) return QStringLiteral("Больше возможностей и поддержка развития Quorvane");
    // Premium with no date, or with an invalid one, falls through to the bare "Активен".
    if (until && until->isValid()) return QStringLiteral("Активен до ") + _date(*until);
    return QStringLiteral("Активен");
}

QList<QJsonObject> PremiumScreen::perksOf(const QJsonObject& reply) {
    QList<QJsonObject> perks;
    for (const QJsonValue& entry : reply.value(QLatin1String("perks")).toArray()) {
        // The limit counts the perks kept, not the entries read: entries that are no objects are
        // skipped and use up none of it. A reply without a `perks` array gives an empty list.
        if (perks.size() >= kMaxPerks) break;
        if (entry.isObject()) perks.append(entry.toObject());
    }
    return perks;
}

std::optional<int> PremiumScreen::promoDays(const QJsonObject& reply) {
    const QJsonValue days = reply.value(QLatin1String("promo_days"));
    // No value means the reply could not be read, which differs from a real 0 for a code that
    // gives no premium days. A number sent as text, such as "7", also counts as unreadable.
    if (!days.isDouble() || !std::isfinite(days.toDouble())) return std::nullopt;
    // Clamped while still 64 bits wide, so the narrowing to int cannot overflow: 5000000 becomes
    // 100000 and -30 becomes -1.
    return int(std::clamp<qint64>(wholeNumberOf(days), -1, 100000));
}

qint64 PremiumScreen::promoCoins(const QJsonObject& reply) {
    return wholeNumberOf(reply.value(QLatin1String("promo_coins")));
}

QString PremiumScreen::redeemedTitle(int days, qint64 coins) {
    // Fewer than one day means the code gave crystals only, so the amount itself becomes the
    // title.
    if (days < 1) return QStringLiteral("+") + amountText(coins) + QStringLiteral(" коинов!");
    return QStringLiteral("Premium активирован!");
}

QString PremiumScreen::redeemedText(int days, qint64 coins, const std::optional<QDateTime>& until) {
    // With 30 days, 100 coins and a valid date all three sentences appear. With 0 days only the
    // thanks remain, because redeemedTitle() already names the coins; with days but no valid date
    // the first sentence is left out.
    QStringList sentences;
    if (days >= 1 && until && until->isValid())
        sentences << QStringLiteral("Действует до ") + _date(*until) + QLatin1Char('.');
    if (days >= 1 && coins > 0)
        sentences << QStringLiteral("И ещё +") + amountText(coins) + QStringLiteral(" коинов на балансе.");
    sentences << QStringLiteral("Спасибо, что ты с нами 💛");
    return sentences.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------- the page

PremiumScreen::PremiumScreen(QWidget* parent)
    : SectionPage(QString(), parent) {
    setObjectName(QStringLiteral("premiumScreen"));
    setColumnMargins(16, 0, 40);

    m_badge = new PremiumGlowBadge;
    add(m_badge);
    auto* heading = new TextLabel(QStringLiteral("Quorvane Premium"),
                                  TextLook{.size = 26, .weight = 800, .align = Qt::AlignCenter});
    heading->setObjectName(QStringLiteral("premiumHeading"));
    add(heading);
    addSpace(6);
    m_status = new TextLabel(QString(), TextLook{.size = 14.5, .align = Qt::AlignCenter});
    m_status->setObjectName(QStringLiteral("premiumStatus"));
    add(m_status);
    addSpace(20);

    auto* perkBox = new QWidget;
    // The perks have a layout of their own, so showPerks() can swap the skeleton for the card
    // without disturbing the rest of the column.
    m_perkSlot = new QVBoxLayout(perkBox);
    m_perkSlot->setContentsMargins(0, 0, 0, 0);
    auto* skeleton = new ListSkeleton(4);
    skeleton->setObjectName(QStringLiteral("premiumSkeleton"));
    m_perkSlot->addWidget(skeleton);
    add(perkBox);

    addSpace(22);
    add(new SectionLabel(QStringLiteral("Промокод")));
    addSpace(8);
    add(_promoRow());
    // The promo row already ends with room for the button's shadow, so that part is taken off the
    // gap: with 10 px of shadow room 12 px are added, and the visible distance stays 22. Shadow
    // room above 22 px adds nothing.
    addSpace(std::max(0, 22 - PrimaryButton::shadowRoom().bottom()));
    add(_priceCard());
    column()->addStretch(1);

    // Must come after _priceCard(), which creates m_balance: followAccount() writes to that and to
    // m_status without checking either.
    followAccount();
    // Premium and the balance follow the account as it changes.
    connect(&AppState::instance(), &AppState::changed, this, [this] { followAccount(); });
    // Started last, when m_perkSlot and m_priceSlot exist for the results. Neither request waits
    // for the other, so slow prices do not hold back the perks.
    fireAndForget(_load());
    fireAndForget(loadPlans());
}

PremiumScreen::~PremiumScreen() = default;

QWidget* PremiumScreen::_promoRow() {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    // Room below for the button's shadow, which its halo draws inside this row.
    line->setContentsMargins(0, 0, 0, PrimaryButton::shadowRoom().bottom());
    line->setSpacing(10);
    AppTextField::Options options;
    options.prefixIcon = bold(icons::ticket);
    options.maxLength = 64;
    // Enter in the field takes the same way as the button, so the guard in _redeem() covers both.
    options.onSubmit = [this](const QString&) { submit(); };
    m_promo = new AppTextField(QStringLiteral("Например, HELLO2026"), options);
    m_promo->setObjectName(QStringLiteral("promoField"));
    line->addWidget(m_promo, 1);
    m_apply = new PrimaryButton(QStringLiteral("Применить"), [this] { submit(); });
    m_apply->setObjectName(QStringLiteral("promoApply"));
    m_apply->setGradient(premiumGradientColors());
    // 120 px unless the label needs more room beside the button's own padding (its font is the kit's).
    const int labelWidth = int(std::ceil(QFontMetricsF(uiFont(16, 800)).horizontalAdvance(m_apply->label())));
    // A label of 80 px needs 116, so the button stays at 120; one of 90 px widens it to 126.
    m_apply->setFixedWidth(std::max(120, labelWidth + 36));
    line->addWidget(m_apply);
    return row;
}

QWidget* PremiumScreen::_priceCard() {
    auto* card = new PremiumPriceCard;
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(18, 18, 18, 16);
    box->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new CrystalIcon(30));
    head->addWidget(
        new TextLabel(QStringLiteral("Premium за кристаллы"), TextLook{.size = 16, .weight = 800}), 1,
        Qt::AlignVCenter);
    m_balance = new CoinAmount(AppState::instance().coins(), 14);
    m_balance->setObjectName(QStringLiteral("premiumBalance"));
    head->addWidget(m_balance);
    box->addLayout(head);

    // Stays empty until loadPlans() has finished; the price rows then appear between the heading
    // and the note.
    m_priceSlot = new QVBoxLayout;
    m_priceSlot->setContentsMargins(0, 0, 0, 0);
    m_priceSlot->setSpacing(0);
    box->addLayout(m_priceSlot);

    auto* note = new TextLabel(QStringLiteral("Premium можно купить себе или подарить другу. Кристаллы дают "
                                              "ежедневный бонус, промокоды и обмен подарков."),
                               TextLook{.size = 13, .role = TextRole::Subtle, .height = 1.35});
    note->setObjectName(QStringLiteral("premiumNote"));
    box->addWidget(note);
    box->addSpacing(4);

    // The callbacks below hold the page weakly and do nothing once it is gone.
    QPointer<PremiumScreen> self(this);
    auto* rub = new PrimaryButton(QStringLiteral("Купить Premium за рубли"), [self] {
        if (self) fireAndForget(showPremiumRubPicker(self));
    });
    rub->setObjectName(QStringLiteral("premiumBuyRub"));
    rub->setGradient(premiumGradientColors());
    rub->setIcon(kPremiumPurchaseIcon);
    box->addWidget(rub);

    auto* crystals = new PrimaryButton(QStringLiteral("Купить за кристаллы"), [self] {
        // Nothing is bought by this button itself; it opens the wallet page.
        if (self) fireAndForget(openFullPage(self, routes::Screen::Wallet));
    });
    crystals->setObjectName(QStringLiteral("premiumBuyCrystals"));
    crystals->setIcon(bold(icons::wallet));
    box->addWidget(crystals);

    auto* support = new PremiumSupportLink(QStringLiteral("Вопрос по Premium? Напиши в поддержку"), [self] {
        if (self) fireAndForget(routes::openSupportChat(self));
    });
    support->setObjectName(QStringLiteral("premiumSupport"));
    box->addWidget(support);
    return card;
}

QString PremiumScreen::statusText() const {
    return m_status->text();
}

QList<PremiumPerkRow*> PremiumScreen::perkRows() const {
    // The rows are searched for in the widget tree at any depth, since each one sits inside an
    // animation wrapper in the card. The list is empty while the skeleton stands.
    return findChildren<PremiumPerkRow*>();
}

QList<PremiumPriceRow*> PremiumScreen::priceRows() const {
    return findChildren<PremiumPriceRow*>();
}

void PremiumScreen::followAccount() {
    const AppState& s = AppState::instance();
    const bool premium = s.isPremium();
    m_status->setText(statusLine(premium, s.premiumUntil()));
    // The current look is changed and set back, so the size and the centring given in the
    // constructor survive. Colour, weight and role are all set both ways, or the green of an
    // active premium would stay after it ended.
    TextLook look = m_status->look();
    look.weight = premium ? 700 : 400;
    look.color = premium ? std::optional<QColor>(QColor::fromRgba(kPremiumPageGreen)) : std::nullopt;
    look.role = premium ? TextRole::Main : TextRole::Subtle;
    m_status->setLook(look);
    m_balance->setAmount(s.coins());
}

void PremiumScreen::showPerks() {
    // takeAt() hands the layout item over, and deleting the item does not delete its widget, so
    // both are deleted here. The widget goes first because it is reached through the item.
    while (QLayoutItem* item = m_perkSlot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* card = new SectionCard;
    card->setObjectName(QStringLiteral("premiumPerks"));
    // The index serves twice: it picks the plate's colour and delays the row, so row 0 appears at
    // once and row 3 after three stagger steps.
    for (int i = 0; i < m_perks.size(); ++i)
        card->addRow(new FadeSlideIn(new PremiumPerkRow(m_perks.at(i), i), i * kPerkStaggerMs, 12));
    m_perkSlot->addWidget(card);
}

void PremiumScreen::showPlans(const QList<QJsonObject>& plans) {
    // Rows are added to what the slot already holds and nothing is cleared, so this is meant to
    // run once per page; a second call would list the plans again.
    for (const QJsonObject& plan : plans)
        m_priceSlot->addWidget(new PremiumPriceRow(plan));
}

// ---------------------------------------------------------------- loading

QCoro::Task<> PremiumScreen::_load() {
    // The page can be closed while the request runs. The weak pointer is taken before the wait and
    // tested before any member is touched.
    QPointer<PremiumScreen> self(this);
    const auto status = co_await attempt(Api::premiumStatus());
    if (!self) co_return;
    const std::optional<QList<QJsonObject>> loaded = status ? std::optional(perksOf(*status)) : std::nullopt;
    // The built-in perks stand in only for a failed request. A successful reply with no perks
    // gives an empty list, which is shown as it is.
    m_perks = loaded ? *loaded : builtInPerks();
    m_loading = false;
    showPerks();
    // The status line then shows the server's latest premium state.
    if (loaded) fireAndForget([]() -> QCoro::Task<> { co_await AppState::instance().refreshMe(); });
}

QCoro::Task<> PremiumScreen::loadPlans() {
    QPointer<PremiumScreen> self(this);
    const std::optional<QJsonObject> shop = co_await loadShop();
    // Same rule as in _load(): after the wait the page may no longer exist.
    if (!self) co_return;
    QList<QJsonObject> plans;
    for (const QJsonValue& entry :
         shop ? shop->value(QLatin1String("premium_plans")).toArray() : QJsonArray()) {
        if (entry.isObject() && plans.size() < kMaxPlans) plans.append(entry.toObject());
    }
    showPlans(plans);
    // Also set when the shop gave nothing, so it tells that loading has ended, not that there are
    // prices to see.
    m_plansLoaded = true;
}

// ---------------------------------------------------------------- redeeming a code

void PremiumScreen::submit() {
    fireAndForget(_redeem());
}

void PremiumScreen::setRedeeming(bool redeeming) {
    // The flag and the button's loading state change together here; _redeem() relies on the flag
    // alone to turn away a second call.
    m_redeeming = redeeming;
    m_apply->setLoading(redeeming);
}

QCoro::Task<> PremiumScreen::_redeem() {
    // Enter and the button both come here: a code being redeemed is not sent again.
    if (m_redeeming) co_return;
    // Spaces around a pasted code are dropped, and a field of nothing but spaces counts as empty.
    const QString code = m_promo->text().trimmed();
    if (code.isEmpty()) {
        toast(this, QStringLiteral("Введи промокод"), true);
        co_return;
    }
    QPointer<PremiumScreen> self(this);
    // Set before the first wait, so a second Enter that arrives while the request runs already
    // meets the guard above.
    setRedeeming(true);
    const auto grant = co_await attempt(redeem(code));
    if (!self) co_return;
    if (grant) {
        m_promo->setText(QString());
        if (QWidget* editor = m_promo->editor()) editor->clearFocus();
        // The wait lasts until the dialog is closed, so the button stays busy behind it and no
        // other code can be sent meanwhile. The page may go away during this wait too, hence the
        // second check.
        co_await showRedeemed(grant->days, grant->coins);
        if (!self) co_return;
    } else {
        // The typed code is left in the field on failure, so it can be corrected and sent again.
        toast(this, grant.error(), true);
    }
    setRedeeming(false);
}

// The code is taken by value, so the coroutine has its own copy for as long as it runs.
QCoro::Task<PremiumScreen::PromoGrant> PremiumScreen::redeem(QString code) {
    const QJsonObject reply = co_await Api::redeemPromo(code);
    // Applied before the dialog is built, because showRedeemed() takes the premium end date from
    // AppState and not from the reply.
    AppState::instance().applyServerUser(reply);
    const std::optional<int> days = promoDays(reply);
    // Thrown inside the attempt() of _redeem(), so an unreadable reply takes the same path as a
    // failed request and ends in a toast.
    if (!days) throw FormatError(QStringLiteral("promo reply without promo_days"));
    co_return PromoGrant{*days, promoCoins(reply)};
}

QCoro::Task<> PremiumScreen::showRedeemed(int days, qint64 coins) {
    const bool crystalsOnly = days < 1;
    auto* card = new DialogCard(redeemedTitle(days, coins));
    card->setObjectName(QStringLiteral("premiumRedeemed"));
    // The two icons are different classes, and the conditional needs one common pointer type,
    // hence the cast.
    QWidget* icon = crystalsOnly ? static_cast<QWidget*>(new CrystalIcon(48))
                                 : new GlyphBox(kPremiumPageMark, QColor::fromRgba(kPremiumPageGold), 48);
    // Named before it is handed over, since premiumIconAboveTitle() may delete it.
    icon->setObjectName(QStringLiteral("premiumRedeemedIcon"));
    card->setBody(redeemedText(days, coins, AppState::instance().premiumUntil()));
    premiumIconAboveTitle(card, icon); // after the body, which takes the place under the title
    card->addAction(QStringLiteral("Супер"), TextRole::Accent, [card] {
        // The entry is looked up at the tap, as the card does not belong to one until openDialog()
        // has run. Closing it ends the wait below.
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(true);
    });
    OverlayEntry* entry = openDialog(this, card);
    // If no dialog was opened there is nothing to wait for; returning lets _redeem() go on and
    // release the button.
    if (!entry) co_return;
    co_await OverlayEntry::waitClosed(entry);
}
