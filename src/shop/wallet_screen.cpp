/*
 * Builds the wallet page and runs what can be bought or claimed on it. _load fetches the wallet
 * and its history together, stores both and calls redraw, which throws the column away and builds
 * each section anew from those two values. A claim, a confirmed payment, a premium purchase and a
 * redeemed code end in another _load, so the sections don't update themselves. The actions are
 * coroutines that may outlive the page, so they test a QPointer after waiting before they touch
 * members. Flags for claiming, purchasing and checking keep two runs of the same kind from
 * overlapping.
 */
#include "shop/wallet_screen.h"
#include "shop/premium_screen.h"

#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "gifts/gift_record.h"
#include "media/effect_layer.h"
#include "shop/buy_contact.h"
#include "shop/shop_timer.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/glyph_box.h"
#include "ui/haptics.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/open_link.h"
#include "ui/pull_to_refresh.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

#include <chrono>

using records::flagOf;
using records::mapOf;
using records::textOf;
using records::wholeNumberOf;

namespace {

constexpr QRgb kWalletGold = 0xFFFFB020;
constexpr QRgb kWalletGreen = 0xFF22C55E;
constexpr Glyph kCrystalGlyph = fill(icons::sparkle);
constexpr Glyph kPremiumMark = fill(icons::star);

// A value that is not a list gives an empty result, since toArray then returns an empty array.
// Entries are not filtered, so positions match the server's list; _packages relies on this for the
// crystal count and the sliding order.
QList<QJsonObject> walletMaps(const QJsonValue& list) {
    QList<QJsonObject> out;
    for (const QJsonValue& entry : list.toArray())
        out.append(mapOf(entry));
    return out;
}

// Kinds without an icon of their own, including an empty one, fall through to the crystal, so a
// new kind from the server still gets a usable row.
Glyph historyIcon(const QString& kind) {
    if (kind == QLatin1String("daily")) return fill(icons::flame);
    if (kind == QLatin1String("gift")) return bold(icons::gift);
    if (kind == QLatin1String("convert")) return bold(icons::arrowsLeftRight);
    if (kind == QLatin1String("premium")) return kPremiumMark;
    if (kind == QLatin1String("promo")) return bold(icons::ticket);
    if (kind == QLatin1String("purchase")) return bold(icons::shoppingBagOpen);
    return kCrystalGlyph;
}

// The wallet's top card: the turning crystal, the balance, its caption and the rate chip, deep blue to sky.
class WalletHeroCard : public QWidget {
public:
    // Room kept inside the widget for the shadow: 8 px at the sides, 4 above and 12 below. _hero
    // adds the same amounts to its layout margins, so a change here moves the card and its
    // contents together.
    static constexpr int kShadow = 8;
    WalletHeroCard() { setObjectName(QStringLiteral("walletHero")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(kShadow, kShadow / 2, -kShadow, -kShadow * 1.5);
        // A soft blue shadow: a few widening translucent outlines under the card.
        p.setBrush(Qt::NoBrush);
        // The pens are 3, 6, 9 and 12 px wide with alpha 21, 16, 11 and 6, and they overlap, so
        // the shadow is densest at the edge. The widest reaches 6 px outwards and sits 4 px lower,
        // so it ends 10 px below the card, within the 12 px kept there.
        for (int i = 1; i <= 4; ++i) {
            p.setPen(QPen(QColor(0x1D, 0x4E, 0xD8, 26 - i * 5), i * 3.0));
            p.drawRoundedRect(box.translated(0, 4), kRadius, kRadius);
        }
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, QColor::fromRgba(0xFF1E3A8A));
        fill.setColorAt(1, QColor::fromRgba(0xFF38BDF8));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Drawn after the shadow so that the card covers the inner half of those outlines.
        p.drawRoundedRect(box, kRadius, kRadius);
    }

private:
    static constexpr double kRadius = 26;
};

// The rate text on a translucent white pill.
class WalletRateChip : public QWidget {
public:
    explicit WalletRateChip(const QString& text)
        : m_text(text) {
        setObjectName(QStringLiteral("walletRate"));
        // The text is also set as a property, so it can be read through a plain QObject by code
        // that cannot name this local class.
        setProperty("text", text);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        // Must be the same font as in paintEvent, or the pill no longer fits its text. The width
        // is rounded up and gets 24 px more, 12 for each side.
        const QFontMetricsF metrics(uiFont(12.5, 700));
        return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))) + 24, 28);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::white, 0.18));
        // A radius of half the height makes the ends full half circles at whatever height the
        // layout gives.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(uiFont(12.5, 700));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// A crystal package: its crystals, amount and price on a gold-edged card, with a saving badge.
class WalletPackageCard : public Pressable {
public:
    // The strip left free above and to the right of the card. The badge is drawn in the widget's
    // own top right corner, so it sticks out 6 px past the card's edges there.
    static constexpr double kBadgeRoom = 6;

    WalletPackageCard(const QJsonObject& package, int index, std::function<void()> onTap) {
        setObjectName(QStringLiteral("package-") + textOf(package, "id"));
        setTapAction(std::move(onTap));
        setCursor(Qt::PointingHandCursor);
        // The number of crystals follows the place in the list, not the amount sold, so the order
        // the server sends decides how rich a card looks.
        m_crystals = wallet::packageCrystals(index);
        m_popular = flagOf(package, "popular");
        m_amount = amountText(wholeNumberOf(package.value(QLatin1String("coins"))));
        m_price = serverValueText(package.value(QLatin1String("rub"))) + QStringLiteral(" ₽");
        const qint64 discount = wholeNumberOf(package.value(QLatin1String("discount")));
        if (m_popular)
            m_badge = QStringLiteral("хит · −") + QString::number(discount) + QLatin1Char('%');
        else if (discount > 0)
            m_badge = QStringLiteral("−") + QString::number(discount) + QLatin1Char('%');
        // What paintEvent draws is mirrored in properties, because painted text cannot be read
        // back from the widget.
        setProperty("crystals", m_crystals);
        setProperty("badge", m_badge);
        setProperty("amount", m_amount);
        setProperty("price", m_price);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        Pressable::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor gold = QColor::fromRgba(kWalletGold);
        const QRectF card = QRectF(rect()).adjusted(1, kBadgeRoom, -kBadgeRoom, -1);
        // Drawn from the widest outline to the narrowest: 9, 6 and 3 px with alpha 0.0625, 0.083
        // and 0.125. The card is filled afterwards and hides the inner half, which leaves a glow
        // that fades outwards.
        if (m_popular) {
            // A soft gold glow: a few widening translucent outlines.
            for (int i = 3; i >= 1; --i) {
                p.setPen(QPen(withAlpha(gold, 0.25 / (i + 1)), i * 3.0));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(card, 20, 20);
            }
        }
        p.setBrush(cardColor());
        p.setPen(QPen(m_popular ? gold : withAlpha(gold, 0.18), m_popular ? 2.0 : 1.0));
        // The half pixel inset puts the centre of the 1 px line in the middle of a pixel, so the
        // straight edges stay sharp with antialiasing on.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);

        // Overlapping crystals: each drawn 8 px left of its place.
        for (int i = 0; i < m_crystals; ++i)
            paintCrystal(p, QRectF(card.left() + 14 + i * (26 - 8), card.top() + 14, 26, 26));

        // The text is placed from the bottom up: 12 px of margin, 18 for the price, then 30 for
        // the amount. The crystals hang from the top, so a higher cell widens the gap between them
        // and moves neither group from its edge.
        const QRectF text = card.adjusted(14, 0, -14, -12);
        p.setPen(Theme::current().onSurface);
        p.setFont(uiFont(22, 800));
        const double priceHeight = 18;
        p.drawText(QRectF(text.left(), text.bottom() - priceHeight - 30, text.width(), 30),
                   Qt::AlignLeft | Qt::AlignBottom, m_amount);
        p.setPen(subtleText());
        p.setFont(uiFont(13, 700));
        p.drawText(QRectF(text.left(), text.bottom() - priceHeight, text.width(), priceHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, m_price);

        if (!m_badge.isEmpty()) {
            const QFont font = uiFont(11, 800);
            // Measured with the very font it is drawn in, plus 7 px for each side. The badge is
            // anchored at the right, so a longer text grows to the left.
            const double w = QFontMetricsF(font).horizontalAdvance(m_badge) + 14;
            const QRectF badge(width() - w, 0, w, 20);
            p.setPen(Qt::NoPen);
            if (m_popular)
                p.setBrush(premiumGradient(badge));
            else
                p.setBrush(QColor::fromRgba(kWalletGreen));
            p.drawRoundedRect(badge, 10, 10);
            p.setPen(Qt::white);
            p.setFont(font);
            p.drawText(badge, Qt::AlignCenter, m_badge);
        }
    }

private:
    int m_crystals = 1;
    bool m_popular = false;
    QString m_amount, m_price, m_badge;
};

// Two columns 10 px apart, cells 1.35 times as wide as high; the grid is as high as its rows.
class WalletPackageGrid : public QWidget {
public:
    static constexpr double kGap = 10;
    static constexpr double kAspect = 1.35;
    static constexpr double kMaxCellWidth = 260; // wide windows keep cards of a phone's size

    // The grid becomes the card's parent and so its owner; m_cards just keeps the order. Cards get
    // their place in resizeEvent, so one added to a grid that already has its size waits for the
    // next resize.
    void addCard(QWidget* card) {
        card->setParent(this);
        m_cards.append(card);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int rows = int((m_cards.size() + 1) / 2);
        // Without this an empty grid would ask for a height of -10, one gap less than none.
        if (rows == 0) return 0;
        // For example, five cards at width 360 make three rows. A cell is 175 wide and 129.63
        // high, so the sum is 388.89 for the rows and 20 for two gaps, rounded up to 409.
        return int(std::ceil(rows * cellHeight(width) + (rows - 1) * kGap));
    }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const double cellW = cellWidth(width());
        const double cellH = cellHeight(width());
        for (int i = 0; i < m_cards.size(); ++i) {
            const int row = i / 2, column = i % 2;
            // toAlignedRect rounds outwards, so a card may be up to a pixel larger than its exact
            // cell on a side but is not cut short. The 10 px gap absorbs the difference.
            m_cards[i]->setGeometry(
                QRectF(column * (cellW + kGap), row * (cellH + kGap), cellW, cellH).toAlignedRect());
        }
    }

private:
    // The limit is reached at a width of 530, from (530 - 10) / 2 = 260. In wider windows both
    // columns keep that size and stay at the left. heightForWidth and resizeEvent both go through
    // here, so the height asked for fits the cells placed.
    static double cellWidth(int width) { return std::min((width - kGap) / 2, kMaxCellWidth); }
    static double cellHeight(int width) { return cellWidth(width) / kAspect; }
    QList<QWidget*> m_cards;
};

// A premium plan for crystals: the mark on the premium gradient, the title with its saving, the price
// and the menu of ways to buy it.
class WalletPlanRow : public Pressable {
public:
    // Both actions are handed in from outside: onTap runs for the row, onMenu for the button at
    // its right end. The row itself knows nothing about buying.
    WalletPlanRow(const QJsonObject& plan, std::function<void()> onTap, std::function<void()> onMenu) {
        setObjectName(QStringLiteral("plan-") + textOf(plan, "id"));
        setTapAction(std::move(onTap));
        setPressScale(1.0);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 6, 10);
        row->setSpacing(12);
        // An empty widget that only holds a 40 px place in the layout. paintEvent draws the circle
        // and the star there, under the widget, so it must stay without a background of its own.
        m_mark = new QWidget;
        m_mark->setFixedSize(40, 40);
        row->addWidget(m_mark);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        auto* title = new TextLabel(QStringLiteral("Premium · ") + textOf(plan, "title", textbounds::kName),
                                    {.size = 15, .weight = 800, .maxLines = 1});
        title->setObjectName(QStringLiteral("planTitle"));
        titleRow->addWidget(title);
        const QJsonValue discount = plan.value(QLatin1String("discount"));
        // A missing or zero discount adds no label at all, so the title is followed directly by
        // the stretch.
        if (wholeNumberOf(discount) > 0) {
            auto* saving =
                new TextLabel(QStringLiteral("−") + serverValueText(discount) + QLatin1Char('%'),
                              {.size = 13, .weight = 800, .color = QColor::fromRgba(kWalletGreen)});
            saving->setObjectName(QStringLiteral("planSaving"));
            titleRow->addWidget(saving);
        }
        titleRow->addStretch();
        texts->addLayout(titleRow);
        auto* price = new CoinAmount(wholeNumberOf(plan.value(QLatin1String("coins"))), 13);
        price->setObjectName(QStringLiteral("planPrice"));
        texts->addWidget(price);
        row->addLayout(texts, 1);
        auto* menu = new IconButton(bold(icons::dotsThreeVertical), std::move(onMenu), 20);
        menu->setObjectName(QStringLiteral("planMenu-") + textOf(plan, "id"));
        menu->setToolTip(QStringLiteral("Ещё"));
        row->addWidget(menu);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        Pressable::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The mark is a direct child, so its geometry is already in the row's coordinates and
        // needs no mapping.
        const QRectF circle(m_mark->geometry());
        p.setPen(Qt::NoPen);
        p.setBrush(premiumGradient(circle));
        p.drawEllipse(circle);
        paintGlyph(p, circle, kPremiumMark, Qt::white, 20);
    }

private:
    QWidget* m_mark;
};

// The block that stands for the history while it loads.
QWidget* historyPlaceholder() {
    auto* block = new Shimmer(0, 60, 14);
    block->setObjectName(QStringLiteral("historyPlaceholder"));
    return block;
}

} // namespace

// ---------------------------------------------------------------- small rules

namespace wallet {

// With no streak the line invites the person to begin one and returns early, so the ×2 mark
// appears just beside a running streak even for someone who has premium.
QString streakLine(const QJsonObject& daily) {
    const qint64 streak = wholeNumberOf(daily.value(QLatin1String("streak")));
    if (streak < 1) return QStringLiteral("Заходи каждый день — награда растёт");
    QString line = QStringLiteral("Серия: ") +
                   plural(streak, QStringLiteral("день"), QStringLiteral("дня"), QStringLiteral("дней"));
    if (flagOf(daily, "premium_x2")) line += QStringLiteral(" · ×2 Premium");
    return line;
}

QString historyTime(const QJsonValue& createdAt) {
    const std::optional<QDateTime> at = parseServerTime(createdAt);
    // The empty string tells _historyList to leave the second line out, rather than show a
    // half-formed time.
    if (!at) return QString();
    return dateText(*at, DateForm::DayMonth) + QStringLiteral(" · ") + dateText(*at, DateForm::Clock);
}

QString historyAmount(qint64 amount) {
    // Zero and negative amounts go to amountText without a plus. _historyList uses the same limit
    // of 1 for green, so sign and colour agree.
    return amount >= 1 ? QStringLiteral("+") + amountText(amount) : amountText(amount);
}

QList<qint64> dailyRewards(const QJsonObject& daily) {
    QList<qint64> out;
    for (const QJsonValue& reward : daily.value(QLatin1String("rewards")).toArray()) {
        // Each entry is kept whatever it reads as, because _daily takes the position plus one as
        // the day number. Dropping an entry would shift the days after it.
        out.append(wholeNumberOf(reward));
    }
    return out;
}

// Zero parts are left out: no coins and 30 days give "Premium на 30 дн." with no joining word.
// When both are zero the result is empty, and _promo counts on that to show no message.
QString promoMessage(qint64 coins, qint64 days) {
    QStringList parts;
    if (coins > 0) parts << QStringLiteral("+") + amountText(coins) + QStringLiteral(" коинов");
    if (days > 0) parts << QStringLiteral("Premium на ") + QString::number(days) + QStringLiteral(" дн.");
    return parts.join(QStringLiteral(" и "));
}

int packageCrystals(int index) {
    // Whole division gives one count per row of the two-column grid: places 0 and 1 get one
    // crystal, 2 and 3 get two, and from 4 on it stays at three.
    return std::min(index / 2 + 1, 3);
}

bool acceptablePaymentPage(const QString& address) {
    // Strict mode makes an address with forbidden characters invalid, where Qt's default tolerant
    // mode would try to mend it. An empty address is no web page either.
    return isWebAddress(QUrl(address.trimmed(), QUrl::StrictMode));
}

} // namespace wallet

// ---------------------------------------------------------------- day dot

WalletDayDot::WalletDayDot(int day, qint64 reward, bool done, bool today, QWidget* parent)
    : QWidget(parent)
    , m_day(day)
    , m_reward(reward)
    , m_done(done)
    , m_today(today) {
    setObjectName(QStringLiteral("day-") + QString::number(day));
    // The days share the row evenly, so without a minimum a narrow window could squeeze a dot
    // below the width of the largest circle.
    setMinimumWidth(kTodayDiameter);
}

QString WalletDayDot::label() const {
    return m_day == 7 ? QStringLiteral("7 🔥") : QString::number(m_day);
}

// One colour serves the ring, the tint inside it and the reward text, so a day changes its look as
// a whole. Days still to come get the faded one.
QColor WalletDayDot::colour() const {
    if (m_done || m_today) return QColor::fromRgba(kWalletGold);
    return withAlpha(subtleText(), 0.4);
}

QSize WalletDayDot::sizeHint() const {
    // The largest circle, a gap of 4 and a label line of 18. paintEvent places the label by the
    // same numbers, so they have to change together.
    return QSize(kTodayDiameter, kTodayDiameter + 4 + 18);
}

void WalletDayDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = diameter();
    // The circle is centred in a band as high as today's circle, whatever its own diameter. This
    // keeps the centres on one line and the labels at one height when today's dot is larger than
    // the rest.
    const QRectF circle((width() - d) / 2, (kTodayDiameter - d) / 2, d, d);
    const QColor c = colour();
    if (m_done) {
        p.setPen(QPen(c, 1));
        p.setBrush(premiumGradient(circle));
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        paintGlyph(p, circle, bold(icons::check), Qt::white, 17);
    } else {
        p.setPen(QPen(c, m_today ? 2 : 1));
        p.setBrush(withAlpha(c, m_today ? 0.18 : 0.08));
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        p.setPen(c);
        p.setFont(uiFont(10.5, 800));
        p.drawText(circle, Qt::AlignCenter, QStringLiteral("+") + amountText(m_reward));
    }
    p.setPen(subtleText());
    p.setFont(uiFont(11, 600));
    p.drawText(QRectF(0, kTodayDiameter + 4, width(), 18), Qt::AlignHCenter | Qt::AlignTop, label());
}

// ---------------------------------------------------------------- build the view

WalletScreen::WalletScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Кристаллы"), parent)
    , m_accountId(AppState::instance().userId().value_or(QString())) {
    setObjectName(QStringLiteral("walletScreen"));
    m_promoButton = new IconButton(
        bold(icons::ticket), [this] { fireAndForget(_promo()); }, 22, this);
    m_promoButton->setObjectName(QStringLiteral("promoButton"));
    m_promoButton->setToolTip(QStringLiteral("Промокод"));
    addBarAction(m_promoButton);
    m_pull = new PullToRefresh(scrollArea(), [this] { fireAndForget(pullRefresh()); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &WalletScreen::didChangeAppLifecycleState);
    // The hero shows the kept balance until the wallet is here.
    m_heroCount = new WalletBalanceCount(this);
    // The count belongs to the page and survives redraws, while the figure is rebuilt by each. The
    // test is needed because the failure view has no figure.
    connect(m_heroCount, &WalletBalanceCount::changed, this, [this] {
        if (m_heroAmount) m_heroAmount->setAmount(m_heroCount->shown());
    });
    // Until the wallet is loaded the balance comes from the app's state, so the card follows
    // changes there. Afterwards the wallet's own balance leads and this does nothing.
    connect(&AppState::instance(), &AppState::sessionChanged, this, [this] {
        if (m_heroAmount && !m_wallet) m_heroCount->setTarget(_balance());
    });
    // Shows the balance card and the spinner at once, before the first reply. It must come after
    // m_heroCount is made, because _hero reads and starts it.
    redraw();
    fireAndForget(_load());
}

// Rebuilds the column from the present state, with three outcomes: the failure view, the card with
// a spinner, or the full wallet. The two pointers lead to widgets of the old column, so they are
// cleared first and set again by _hero and _daily; other code tests them before use.
void WalletScreen::redraw() {
    clearColumn();
    m_heroAmount = nullptr;
    m_claimButton = nullptr;
    if (m_error && !m_wallet) {
        addSpace(60);
        EmptyState::Options options;
        options.subtitle = *m_error;
        options.mascot = QStringLiteral("empty_no_internet");
        // Trying again starts _load without a redraw, so this view stays in place until the new
        // reply arrives.
        auto* again = new DialogAction(
            QStringLiteral("Повторить"), TextRole::Accent, [this] { fireAndForget(_load()); }, 700);
        again->setObjectName(QStringLiteral("retry"));
        options.action = again;
        auto* failed =
            new EmptyState(bold(icons::wifiSlash), QStringLiteral("Не удалось загрузить"), options);
        failed->setObjectName(QStringLiteral("walletFailed"));
        add(failed);
        column()->addStretch();
        return;
    }
    // Sections slide in when they first appear; reloads replace them in place.
    const bool entering = m_loadsFinished <= 1;
    // _load raises the count before it redraws, which is why the limit above is 1 and not 0: the
    // redraw of the first finished load still has to slide in.
    const auto enter = [entering](QWidget* section, int delayMs) -> QWidget* {
        return entering ? new FadeSlideIn(section, delayMs, 12) : section;
    };
    add(enter(_hero(), 0));
    // From here on the sections read *m_wallet without a test of their own, so _daily, _packages
    // and _premiumPlans may only be called below this return.
    if (!m_wallet) {
        addSpace(40);
        auto* spinner = new Spinner;
        spinner->setObjectName(QStringLiteral("walletSpinner"));
        column()->addWidget(spinner, 0, Qt::AlignHCenter);
        column()->addStretch();
        return;
    }
    addSpace(14);
    add(enter(_daily(), 60));
    addSpace(18);
    add(new SectionLabel(QStringLiteral("Пополнить")));
    addSpace(8);
    // The same flag sends buyPackage to the seller instead of a payment page, so the hint
    // announces what a tap on a package will do.
    if (!flagOf(*m_wallet, "payments_enabled")) {
        auto* hint = new QWidget;
        hint->setObjectName(QStringLiteral("paymentsHint"));
        auto* row = new QHBoxLayout(hint);
        row->setContentsMargins(4, 0, 4, 8);
        row->setSpacing(6);
        row->addWidget(new GlyphBox(bold(icons::info), subtleText(), 14), 0, Qt::AlignTop);
        auto* text = new TextLabel(QStringLiteral("Выбери пакет — оформим покупку в личке Quorvane или ") +
                                       outsideMessenger().name,
                                   {.size = 12.5, .role = TextRole::Subtle});
        text->setObjectName(QStringLiteral("paymentsHintText"));
        row->addWidget(text, 1);
        add(hint);
    }
    // Not wrapped in enter, because _packages lets its cards slide in one after another.
    add(_packages());
    addSpace(18);
    add(new SectionLabel(QStringLiteral("Premium за кристаллы")));
    addSpace(8);
    add(enter(_premiumPlans(), 80));
    addSpace(18);
    add(new SectionLabel(QStringLiteral("На что потратить")));
    addSpace(8);
    add(_tips());
    addSpace(18);
    add(new SectionLabel(QStringLiteral("История")));
    addSpace(8);
    add(_historyList());
    column()->addStretch();
}

QWidget* WalletScreen::_hero() {
    auto* hero = new WalletHeroCard;
    auto* column = new QVBoxLayout(hero);
    column->setContentsMargins(20 + WalletHeroCard::kShadow, 18 + WalletHeroCard::kShadow / 2,
                               20 + WalletHeroCard::kShadow, 20 + WalletHeroCard::kShadow * 3 / 2);
    column->setSpacing(6);
    column->addWidget(new WalletSpinningCoin, 0, Qt::AlignHCenter);
    m_heroAmount = new WalletFigure;
    // The new figure first takes the number the count has reached, and only then is the new target
    // set. The other way round it could miss a change; without this line it would begin at 0 after
    // each redraw.
    m_heroAmount->setAmount(m_heroCount->shown());
    column->addWidget(m_heroAmount, 0, Qt::AlignHCenter);
    m_heroCount->setTarget(_balance());
    auto* caption =
        new TextLabel(QStringLiteral("кристаллов на балансе"),
                      {.size = 13.5, .weight = 600, .role = TextRole::White, .align = Qt::AlignCenter});
    column->addWidget(caption, 0, Qt::AlignHCenter);
    QString rate = m_wallet ? textOf(*m_wallet, "rate", textbounds::kName) : QString();
    // Stands in while the wallet loads and when the server sends no rate, so the chip is not left
    // blank.
    if (rate.isEmpty()) rate = QStringLiteral("100 кристаллов = 49 ₽");
    column->addSpacing(4);
    column->addWidget(new WalletRateChip(rate), 0, Qt::AlignHCenter);
    return hero;
}

QWidget* WalletScreen::_daily() {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("dailyCard"));
    const QJsonValue dailyValue = m_wallet->value(QLatin1String("daily"));
    // m_claimButton stays null in this case, which is why _claim tests it before use.
    if (!dailyValue.isObject()) return card; // an empty box
    const QJsonObject daily = dailyValue.toObject();
    auto* box = new SectionCard;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new IconTile(IconPlate{.icon = fill(icons::flame), .size = 38}));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLabel(QStringLiteral("Ежедневный бонус"), {.size = 15.5, .weight = 700}));
    auto* status = new TextLabel(wallet::streakLine(daily), {.size = 12.5, .role = TextRole::Subtle});
    status->setObjectName(QStringLiteral("dailyStatus"));
    texts->addWidget(status);
    header->addLayout(texts, 1);
    column->addLayout(header);

    const bool available = flagOf(daily, "available");
    const QJsonValue nextValue = daily.value(QLatin1String("next_day"));
    // A missing or non-numeric day counts as 1, so no dot is marked as done.
    const qint64 nextDay = nextValue.isDouble() ? wholeNumberOf(nextValue) : 1;
    const QList<qint64> rewards = wallet::dailyRewards(daily);
    if (!rewards.isEmpty()) {
        auto* dots = new QHBoxLayout;
        dots->setSpacing(4);
        for (int i = 0; i < rewards.size(); ++i) {
            const int day = i + 1;
            // With next_day 4 and the bonus available, days 1 to 3 are done, 4 is today and the
            // later ones are plain. When it is not available, days 1 to 3 are still done but no
            // dot is marked as today.
            dots->addWidget(new WalletDayDot(day, rewards.at(i), day < nextDay, available && day == nextDay),
                            1);
        }
        column->addLayout(dots);
    }

    const QString reward = serverValueText(daily.value(QLatin1String("reward")));
    if (available) {
        m_claimButton =
            new PrimaryButton(QStringLiteral("Забрать +") + reward, [this] { fireAndForget(_claim()); });
        m_claimButton->setGradient(premiumGradientColors());
        m_claimButton->setIcon(bold(icons::gift));
        // A reload can rebuild the card while a claim is still running. The new button has to take
        // over the loading state, or it would look ready for a tap that _claim ignores.
        m_claimButton->setLoading(m_claiming);
    } else {
        // This button gets no action: it just announces the next reward.
        m_claimButton = new PrimaryButton(QStringLiteral("Завтра: +") + reward);
        m_claimButton->setIcon(bold(icons::clock));
    }
    m_claimButton->setObjectName(QStringLiteral("claimButton"));
    column->addWidget(m_claimButton);
    box->addRow(inner);
    return card;
}

QWidget* WalletScreen::_packages() {
    auto* grid = new WalletPackageGrid;
    grid->setObjectName(QStringLiteral("packagesGrid"));
    const QList<QJsonObject> packages = walletMaps(m_wallet->value(QLatin1String("packages")));
    const bool firstShow = m_loadsFinished <= 1;
    for (int i = 0; i < packages.size(); ++i) {
        const QJsonObject package = packages.at(i);
        // The action holds its own copy of the package, so it does not depend on m_wallet, which a
        // later load replaces.
        auto* card = new WalletPackageCard(package, i, [this, package] { fireAndForget(_buy(package)); });
        // Cards start 40 ms apart, so the fifth begins after 160 ms. Later reloads put the bare
        // card in the grid and nothing moves.
        grid->addCard(firstShow ? static_cast<QWidget*>(new FadeSlideIn(card, i * 40, 12)) : card);
    }
    return grid;
}

QWidget* WalletScreen::_premiumPlans() {
    auto* card = new SectionCard;
    card->setObjectName(QStringLiteral("plansCard"));
    for (const QJsonObject& plan : walletMaps(m_wallet->value(QLatin1String("premium_plans"))))
        card->addRow(new WalletPlanRow(
            plan, [this, plan] { fireAndForget(_premium(plan, false)); },
            [this, plan] { fireAndForget(_planMenu(plan)); }));
    return card;
}

QWidget* WalletScreen::_tips() {
    auto* card = new SectionCard;
    card->setObjectName(QStringLiteral("tipsCard"));
    const auto tip = [](Glyph icon, const QString& title, const QString& subtitle) {
        auto* row = new ListRow;
        row->setLeading(IconPlate{.icon = icon, .size = 34});
        row->setTitle(title);
        row->setSubtitle(subtitle);
        row->setPadding(14, 10);
        return row;
    };
    card->addRow(
        tip(bold(icons::gift), QStringLiteral("Подарки друзьям"),
            QStringLiteral("Открой профиль человека → «Подарок». Дорогие подарки светятся и переливаются")));
    card->addRow(tip(bold(icons::arrowsLeftRight), QStringLiteral("Обмен подарков"),
                     QStringLiteral("Подаренный подарок можно обменять на 70% его цены")));
    return card;
}

QWidget* WalletScreen::_historyList() {
    // No history yet and an empty history are different states: the first gets the placeholder,
    // the second a text that says there is nothing so far.
    if (!m_history) return historyPlaceholder();
    if (m_history->isEmpty()) {
        auto* empty = new TextLabel(
            QStringLiteral("Пока пусто — забери ежедневный бонус 🙂"),
            {.size = 13.5, .role = TextRole::Subtle, .align = Qt::AlignCenter});
        empty->setObjectName(QStringLiteral("historyEmpty"));
        empty->setContentsMargins(0, 16, 0, 16);
        return empty;
    }
    auto* card = new SectionCard;
    card->setObjectName(QStringLiteral("historyCard"));
    // Takes the first kHistoryRows entries in the order the server sent them; nothing is sorted
    // here.
    const int rows = std::min<int>(int(m_history->size()), kHistoryRows);
    for (int i = 0; i < rows; ++i) {
        const QJsonObject entry = mapOf(m_history->at(i));
        auto* row = new ListRow;
        row->setObjectName(QStringLiteral("historyRow"));
        row->setLeading(IconPlate{.icon = historyIcon(textOf(entry, "kind")), .size = 34});
        row->setTitle(textOf(entry, "title", textbounds::kName));
        row->setTitleFont(14.5, 600);
        const QString at = wallet::historyTime(entry.value(QLatin1String("created_at")));
        if (!at.isEmpty()) {
            row->setSubtitle(at);
            row->setSubtitleFont(12, 1);
        }
        const qint64 amount = wholeNumberOf(entry.value(QLatin1String("amount")));
        TextLook look{.size = 15, .weight = 800, .maxLines = 1};
        if (amount >= 1) look.color = QColor::fromRgba(kWalletGreen);
        auto* shown = new TextLabel(wallet::historyAmount(amount), look);
        shown->setObjectName(QStringLiteral("historyAmount"));
        row->setTrailing(shown);
        row->setPadding(14, 8);
        card->addRow(row);
    }
    return card;
}

// ---------------------------------------------------------------- load

qint64 WalletScreen::_balance() const {
    // The wallet's balance comes first, then the number the app holds. The card, its running count
    // and the value written back in _load share this one rule.
    if (m_wallet) {
        // A balance that cannot be read (a text, a negative or huge number) leaves the one the app holds.
        const std::optional<qint64> balance = giftAmount(m_wallet->value(QLatin1String("balance")));
        if (balance) return *balance;
    }
    return AppState::instance().coins();
}

QCoro::Task<> WalletScreen::_load() {
    // The page can be destroyed while the coroutine waits, and the coroutine would then resume
    // with a dead this. The pointer turns null in that case, so it is tested after waiting and
    // before a member is touched. The other coroutines here follow the same pattern.
    QPointer<WalletScreen> self(this);
    // Both requests go out at once.
    auto walletCall = attempt(Api::wallet());
    auto historyCall = attempt(Api::coinHistory());
    // QCoro tasks start when they are called, not when they are awaited, so waiting for them in
    // turn takes only as long as the slower request.
    auto walletReply = co_await std::move(walletCall);
    auto historyReply = co_await std::move(historyCall);
    if (!self) co_return;
    ++m_loadsFinished;
    // One failure fails the whole load and nothing is stored, so wallet and history are replaced
    // together or not at all. When both fail, the wallet's error is the one kept.
    if (!walletReply || !historyReply) {
        m_error = !walletReply ? walletReply.error() : historyReply.error();
        // Once the wallet shows, a failed reload leaves it as it is.
        if (!m_wallet) redraw();
        co_return;
    }
    m_wallet = walletReply.take();
    m_history = historyReply.take();
    m_error.reset();
    // Has to follow the assignment of m_wallet, since _balance reads it. The account id was taken
    // when the page was made, so the number goes out with the account the page was opened for. An
    // unreadable balance just hands the app its own number back.
    AppState::instance().setCoinsQuietly(m_accountId, _balance());
    redraw();
}

QCoro::Task<> WalletScreen::pullRefresh() {
    QPointer<WalletScreen> self(this);
    co_await _load();
    // _load returns normally after a failed request too, so the pull indicator is ended in both
    // cases.
    if (self) m_pull->finish();
}

// ---------------------------------------------------------------- daily bonus

QCoro::Task<> WalletScreen::_claim() {
    if (m_claiming) co_return;
    QPointer<WalletScreen> self(this);
    m_claiming = true;
    if (m_claimButton) m_claimButton->setLoading(true);
    const auto reply = co_await attempt(Api::claimDaily());
    if (!self) co_return;
    if (reply) {
        Haptics::heavy();
        media::playEffect(this, QStringLiteral("confetti"));
        toast(this,
              QStringLiteral("+") + serverValueText(reply->value(QLatin1String("reward"))) +
                  QStringLiteral(" кристаллов · возвращайся завтра!"),
              false, kCrystalGlyph);
        // m_claiming stays set during the reload. Otherwise a tap between the reward and the
        // rebuilt card could send a second claim.
        co_await _load();
        if (!self) co_return;
        fireAndForget(AppState::instance().refreshMe());
    } else {
        toast(this, reply.error(), true);
    }
    m_claiming = false;
    // Tested again because the reload may have built a new button, or none if the daily part is
    // gone.
    if (m_claimButton) m_claimButton->setLoading(false);
}

// ---------------------------------------------------------------- packages

namespace {

// No browser took the payment page: the person gets the link to open it elsewhere.
QCoro::Task<> offerPaymentPage(QWidget* context, QString page) {
    // The dialog may outlast the page, so the page is watched and the message is shown just when
    // it still exists. The address is passed by value because the coroutine needs it after the
    // wait.
    QPointer<QWidget> self(context);
    const bool copy = co_await confirm(context, QStringLiteral("Скопировать ссылку"),
                                       QStringLiteral("Не удалось открыть страницу оплаты"),
                                       QStringLiteral("Открой её в браузере сам: ") + page);
    if (!copy || !self) co_return;
    QGuiApplication::clipboard()->setText(page);
    toast(self, QStringLiteral("Ссылка скопирована"), false, bold(icons::copy));
}

} // namespace

// The package is taken by value: a redraw can delete the tapped card during the wait, while the
// coroutine's own copy lives on.
QCoro::Task<> WalletScreen::_buy(QJsonObject package) {
    // One purchase at a time: a second tap while one runs would create a second payment.
    if (m_purchasing) co_return;
    QPointer<WalletScreen> self(this);
    m_purchasing = true;
    co_await buyPackage(std::move(package));
    // Cleared here and not in buyPackage, so that its many early returns all release the flag. The
    // flag is shared with _premium, so crystals and premium cannot be bought at the same time.
    if (self) m_purchasing = false;
}

QCoro::Task<> WalletScreen::buyPackage(QJsonObject package) {
    QPointer<WalletScreen> self(this);
    if (!m_wallet) co_return;
    if (!flagOf(*m_wallet, "payments_enabled")) {
        co_await _contact(package);
        co_return;
    }
    const auto reply = co_await attempt(Api::buyCoins(textOf(package, "id")));
    if (!self) co_return;
    if (!reply) {
        // Paid top-up is off: the seller sells the package instead, with nothing to say about it.
        const auto refused = failureOf<ApiException>(reply.failure());
        if (refused && refused->statusCode == 503) co_return co_await _contact(package);
        co_return toast(this, reply.error(), true);
    }
    // Only a web page goes to the outside browser; anything else counts as no payment at all.
    const QString page = records::linkOf(*reply, "confirmation_url").value_or(QString()).trimmed();
    // Tested before the payment id is stored, so an unusable page leaves no new pending payment to
    // ask about.
    if (!wallet::acceptablePaymentPage(page))
        co_return toast(this, QStringLiteral("Платёж не создан, попробуй ещё раз"), true);
    // Stored before the browser opens, because coming back from it is what starts the check. It
    // also stays when the browser fails, since the person may pay through the copied link. A newer
    // purchase replaces an older id.
    m_pendingPaymentId = textOf(*reply, "id");
    if (openExternally(QUrl(page)))
        toast(this, QStringLiteral("После оплаты кристаллы придут автоматически"), false, kCrystalGlyph);
    else
        co_await offerPaymentPage(this, page);
}

// Gives nothing when the wallet is not loaded or the seller is not an object, and showBuyContact
// receives that absence as it is.
std::optional<QJsonObject> WalletScreen::seller() const {
    const QJsonValue value = m_wallet ? m_wallet->value(QLatin1String("seller")) : QJsonValue();
    if (!value.isObject()) return std::nullopt;
    return value.toObject();
}

QCoro::Task<> WalletScreen::_contact(QJsonObject package) {
    const QString what =
        amountText(wholeNumberOf(package.value(QLatin1String("coins")))) + QStringLiteral(" кристаллов");
    const QString price = serverValueText(package.value(QLatin1String("rub"))) + QStringLiteral(" ₽");
    co_await showBuyContact(this, what, price, seller(), false);
}

// ---------------------------------------------------------------- payment check

void WalletScreen::didChangeAppLifecycleState(Qt::ApplicationState state) {
    // Fires on each return to the app, whatever the person did outside; the pending id decides
    // whether there is something to ask.
    if (state == Qt::ApplicationActive && m_pendingPaymentId) fireAndForget(_checkPayment());
}

QCoro::Task<> WalletScreen::_checkPayment() {
    // One check at a time: a second return to the window while one runs would report the payment twice.
    if (m_checking || !m_pendingPaymentId) co_return;
    QPointer<WalletScreen> self(this);
    // A copy, because a new purchase can replace the member during the waits. If payment A is
    // being checked and B is started, A's result finds a different id below and leaves B pending.
    const QString paymentId = *m_pendingPaymentId;
    m_checking = true;
    for (int attemptNo = 1; attemptNo <= kPaymentChecks; ++attemptNo) {
        auto reply = co_await attempt(Api::paymentStatus(paymentId));
        if (!self) co_return;
        // A failed request gives an empty status, which counts as still open: it uses up one try
        // and shows no error.
        const QString status = reply ? textOf(*reply, "status") : QString();
        if (status == QLatin1String("succeeded")) {
            if (m_pendingPaymentId == paymentId) m_pendingPaymentId.reset();
            // Released before the reload, so a return to the window during it can already check a
            // newer payment.
            m_checking = false;
            Haptics::heavy();
            media::playEffect(this, QStringLiteral("money"));
            toast(this,
                  QStringLiteral("+") + serverValueText(reply->value(QLatin1String("coins"))) +
                      QStringLiteral(" кристаллов! Спасибо 💎"),
                  false, kCrystalGlyph);
            co_await _load();
            if (!self) co_return;
            fireAndForget(AppState::instance().refreshMe());
            co_return;
        }
        if (status == QLatin1String("canceled")) {
            if (m_pendingPaymentId == paymentId) m_pendingPaymentId.reset();
            m_checking = false;
            toast(this, QStringLiteral("Оплата отменена"), true);
            co_return;
        }
        // No pause after the last try: the number of pauses is one less than the number of checks.
        if (attemptNo == kPaymentChecks) break;
        // A shop timer, so that a test moves the pause on by hand.
        ShopTimer pause(m_pauseMs, ShopTimer::Mode::Once);
        // The timer lives in the coroutine's frame and so lasts through the wait. If the page goes
        // meanwhile, the test after the wait ends the loop.
        pause.start();
        co_await qCoro(&pause, &ShopTimer::timeout);
        if (!self) co_return;
    }
    // Still open: the next return to the window asks again.
    m_checking = false;
}

// ---------------------------------------------------------------- premium plans

QCoro::Task<> WalletScreen::_planMenu(QJsonObject plan) {
    // Only tests the flag and does not set it: _premium sets it itself and would return at once if
    // the menu already held it.
    if (m_purchasing) co_return;
    QPointer<WalletScreen> self(this);
    const QString rub = serverValueText(plan.value(QLatin1String("rub")));
    const bool forRoubles = plan.contains(QLatin1String("rub")) && !rub.isEmpty();
    const SheetBuilder build = [rub, forRoubles](AppSheet* sheet) -> QWidget* {
        // A row's action can run when the sheet is already gone, so it goes through a watched
        // pointer. The builder captures copies and uses nothing of the page.
        QPointer<AppSheet> target(sheet);
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("planMenu"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(8, 0, 8, 12);
        column->setSpacing(0);
        // Borrows the locals by reference, which is fine because it is called just while the sheet
        // is built. The action inside outlives that and therefore copies what it needs.
        const auto item = [&](Glyph icon, const QString& title, const QString& value) {
            auto* row = new SheetItem(icon, title, [target, value] {
                if (target) target->closeWith(value);
            });
            row->setObjectName(QStringLiteral("planChoice-") + value);
            row->setMinimumHeight(48);
            column->addWidget(row);
        };
        // The last argument is both the result of the sheet and the end of the row's object name.
        // The comparisons after the sheet closes must use the same words.
        item(kCrystalGlyph, QStringLiteral("Купить себе за кристаллы"), QStringLiteral("me"));
        item(bold(icons::gift), QStringLiteral("Подарить другу"), QStringLiteral("gift"));
        if (forRoubles)
            item(bold(icons::shoppingBagOpen), QStringLiteral("Купить за ") + rub + QStringLiteral(" ₽"),
                 QStringLiteral("rub"));
        return box;
    };
    const std::optional<QString> choice = co_await showAppSheet<QString>(this, build);
    // Closing the sheet without a choice ends here and nothing is bought.
    if (!self || !choice) co_return;
    if (*choice == QLatin1String("rub")) {
        co_await showBuyContact(this,
                                QStringLiteral("Premium на ") + textOf(plan, "title", textbounds::kName),
                                rub + QStringLiteral(" ₽"), seller(), true);
    } else if (*choice == QLatin1String("gift")) {
        co_await _premium(plan, true);
    } else if (*choice == QLatin1String("me")) {
        co_await _premium(plan, false);
    }
}

QCoro::Task<> WalletScreen::_premium(QJsonObject plan, bool gift) {
    if (m_purchasing) co_return;
    QPointer<WalletScreen> self(this);
    m_purchasing = true;
    co_await buyPremium(std::move(plan), gift);
    // As in _buy, the wrapper clears the flag, so leaving the picker, refusing the question or a
    // failed request each free it for the next purchase.
    if (self) m_purchasing = false;
}

QCoro::Task<> WalletScreen::buyPremium(QJsonObject plan, bool gift) {
    QPointer<WalletScreen> self(this);
    // Stays empty when the person buys for themselves; the request then goes out without a
    // recipient, and just the wording of the question names the buyer.
    std::optional<QString> recipientId;
    QString recipientName = QStringLiteral("себе");
    if (gift) {
        // The person's own id is left out of the picker, since buying for oneself is the other
        // branch.
        QSet<QString> exclude{AppState::instance().userId().value_or(QString())};
        const auto picked = co_await routes::pickUsers(this, QStringLiteral("Кому подарить Premium"), false,
                                                       std::move(exclude));
        if (!self || !picked || picked->isEmpty()) co_return;
        recipientId = textOf(picked->first(), "id");
        recipientName = routes::userName(picked->first());
    }
    const QString title = textOf(plan, "title", textbounds::kName);
    const bool sure = co_await confirm(
        this, QStringLiteral("Купить"),
        QStringLiteral("Premium на ") + title + QLatin1Char(' ') + recipientName + QLatin1Char('?'),
        QStringLiteral("Спишется ") + amountText(wholeNumberOf(plan.value(QLatin1String("coins")))) +
            QStringLiteral(" коинов."));
    if (!self || !sure) co_return;
    const auto me = co_await attempt(Api::buyPremiumWithCoins(textOf(plan, "id"), recipientId));
    // Done before the page is tested: the app's state outlives the page, so the changed user must
    // reach it even if the page was closed during the request.
    if (me) AppState::instance().applyServerUser(*me);
    if (!self) co_return;
    if (!me) co_return toast(this, me.error(), true);
    Haptics::heavy();
    media::playEffect(this, QStringLiteral("fireworks"));
    toast(this,
          gift ? QStringLiteral("Premium подарен: ") + recipientName + QStringLiteral(" ⭐")
               : QStringLiteral("Premium активирован ⭐"),
          false, kPremiumMark);
    // Not awaited, so the purchase flag is released without waiting for the fresh wallet.
    fireAndForget(_load());
}

// ---------------------------------------------------------------- promotion code

QCoro::Task<> WalletScreen::_promo() {
    QPointer<WalletScreen> self(this);
    AskTextOptions options;
    options.action = QStringLiteral("Активировать");
    options.hint = QStringLiteral("Например, SUMMER2026");
    options.keyboard = KeyboardKind::Text;
    options.capitals = true;
    options.maxLength = 64;
    const std::optional<QString> typed = co_await askText(this, QStringLiteral("Промокод"), options);
    // Beyond existing, the page must still be on its stack: one that is sliding away should not go
    // on to redeem a code.
    if (!self || !typed || !isOpen()) co_return;
    // Capitals are only asked of the input method: the code goes as typed.
    const QString code = typed->trimmed();
    if (code.isEmpty()) co_return;
    const auto grant = co_await attempt(PremiumScreen::redeem(code));
    if (!self || !isOpen()) co_return;
    if (!grant) co_return toast(this, grant.error(), true);
    Haptics::heavy();
    // Coins decide the effect: a code with both coins and days plays "money", one with days alone
    // plays "confetti".
    media::playEffect(this, grant->coins > 0 ? QStringLiteral("money") : QStringLiteral("confetti"));
    const QString message = wallet::promoMessage(grant->coins, grant->days);
    // A code that gave nothing has nothing to say; an empty bar would look broken.
    if (!message.isEmpty()) toast(this, message, false, bold(icons::ticket));
    fireAndForget(_load());
}

bool WalletScreen::isOpen() const {
    // A popped page lives on while it slides away: only a page still on its stack counts as shown.
    const Navigator* nav = Navigator::of(this);
    // The cast is needed because the list holds non-const pointers; contains just compares and
    // changes nothing. Without a navigator, being visible is the nearest answer.
    return nav ? nav->pages().contains(const_cast<WalletScreen*>(this)) : isVisible();
}
