/*
 * Draws the shop's small controls and placeholders and wires them to the app state and to the
 * callbacks their owners pass in. The hand-painted chips and pills advance an x position through
 * paddings, icon and text, so those steps have to agree with the widths added up in sizeHint.
 * Search text lives in a SearchController: typing goes from the field to the controller, whose
 * textChanged signal reaches the fields attached to it, and equality checks end the round trip. A
 * banner is stacked from the card's own gradient, an optional media child and a text layer, and
 * the order of creation fixes that stacking.
 */
#include "shop/shop_controls.h"

#include "core/app_state.h"
#include "core/record_readers.h"
#include "shop/shop_card.h"
#include "shop/shop_models.h"
#include "ui/buttons.h"
#include "ui/coins.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/painted_layer.h"
#include "ui/shop_media.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace shop {

namespace {

// Used at full strength for the plus and thinned to 0.14 for the chip's background, so a change
// here shifts both together.
const QColor kBalanceOrange = QColor::fromRgb(0xFFFFB020);

// Gives the y for drawText that centres the font's ascent-plus-descent box in the band. With top
// 0, height 34, ascent 14 and descent 4 the baseline is 17 + 5 = 22: the text box then spans 8 to
// 26, whose middle is 17. Centring uses the font's metrics, not the ink of the actual letters, so
// different texts in one font share a baseline.
double baselineIn(const QFont& font, double top, double height) {
    const QFontMetricsF m(font);
    return top + height / 2 + (m.ascent() - m.descent()) / 2;
}

// Blends linearly per channel, alpha included: t = 0 gives a, t = 1 gives b. t is not clamped, and
// fromRgbF expects channels within 0..1, so callers have to keep t in that range; Chip does so by
// easing between 0 and 1 with OutCubic, a curve that does not overshoot.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

// Accepts the digits with or without a '#', and returns the fallback when the rest is empty, not
// hexadecimal or too large for 64 bits. Only the lowest 24 bits are used and the result is opaque:
// "#80FF0000" parses to 0x80FF0000, is masked to 0xFF0000 and comes out as solid red.
QColor hexColour(const QString& text, const QColor& fallback) {
    QString digits = text;
    const int hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0) digits.remove(hash, 1);
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok) return fallback;
    return QColor::fromRgb(QRgb(0xFF000000u | (value & 0xFFFFFFu)));
}

// ------------------------------------------------------------------ balance

BalanceChip::BalanceChip(std::function<void()> onTap, QWidget* parent)
    : Pressable(parent) {
    setObjectName(QStringLiteral("balanceChip"));
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    // The chip has no setter for the amount; this connection is how a changed balance reaches it.
    connect(&appState(), &AppState::changed, this, &BalanceChip::sync);
    followLook(this);
    // Loads the amount before a layout first asks for the size, which depends on the number's
    // width.
    sync();
}

// The amount is cached so that sizeHint and paintEvent work from the same value. Both calls are
// needed: updateGeometry because a longer number widens the chip, update because a new number of
// equal width would otherwise not be redrawn.
void BalanceChip::sync() {
    m_balance = appState().coins();
    updateGeometry();
    update();
}

// Adds up left to right what paintEvent draws: padding 12, crystal 16.1, gap 4.2, amount, gap 6,
// plus 16, right padding 10. An amount 40 wide gives 104.3, rounded up to 105 so that the end is
// not cut off. A changed offset in paintEvent has to be changed here as well.
QSize BalanceChip::sizeHint() const {
    const double w =
        12 + 14 * 1.15 + 14 * 0.3 + textWidth(amountText(m_balance), uiFont(14, 800)) + 6 + 16 + 10;
    return QSize(int(std::ceil(w)), 34);
}

void BalanceChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(kBalanceOrange, 0.14));
    // A radius of half the height turns the rectangle into a pill at whatever height the layout
    // gives.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = 12;
    const double edge = 14 * 1.15;
    paintCrystal(painter, QRectF(x, (height() - edge) / 2, edge, edge));
    // From here x is the left edge of the next element; the amount's measured width then decides
    // where the plus goes.
    x += edge + 14 * 0.3;
    const QFont font = uiFont(14, 800);
    painter.setFont(font);
    painter.setPen(Theme::current().onSurface);
    const QString amount = amountText(m_balance);
    painter.drawText(QPointF(x, baselineIn(font, 0, height())), amount);
    x += textWidth(amount, font) + 6;
    paintGlyph(painter, QRectF(x, (height() - 16) / 2.0, 16, 16), bold(icons::plus), kBalanceOrange, 16);
}

// ------------------------------------------------------------------ search

SearchController::SearchController(QObject* parent)
    : QObject(parent) {}

// The early return keeps the controller and its fields from calling each other without end: a
// field that takes over the new text may report it back here, where it is already equal. m_text is
// set before the signal goes out, so a slot that reads the controller sees the new text.
void SearchController::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    Q_EMIT textChanged(text);
}

// Works with or without a controller. Without one there is no clear button and nothing to
// synchronise, and typed text goes to onChanged alone. The clear button and the change handler
// have to be put into the options before the field is built, because the field receives them in
// its constructor.
SearchField::SearchField(SearchController* controller, bool readOnly, bool autofocus,
                         std::function<void()> onTap, std::function<void(const QString&)> onChanged,
                         const QString& hint, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onTap(std::move(onTap))
    , m_onChanged(std::move(onChanged)) {
    AppTextField::Options options;
    options.prefixIcon = bold(icons::magnifyingGlass);
    options.autofocus = autofocus;
    if (controller) {
        // Clearing goes through the shared controller rather than straight to this field, so other
        // fields on the same controller can follow. The owner's callback is then called here with
        // an empty text.
        m_clear = new IconButton(
            bold(icons::x),
            [this] {
                if (!m_controller) return;
                m_controller->clear();
                if (m_onChanged) m_onChanged(QString());
            },
            18);
        m_clear->setObjectName(QStringLiteral("searchClear"));
        options.suffix = m_clear;
    }
    // The controller is updated before the owner's callback runs, so a callback that reads the
    // controller finds the text just typed. sync comes last and shows or hides the clear button to
    // match.
    options.onChange = [this](const QString& text) {
        if (m_controller) m_controller->setText(text);
        if (m_onChanged) m_onChanged(text);
        sync();
    };
    m_field = new AppTextField(hint, options, this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_field);
    if (QLineEdit* line = m_field->lineEdit()) {
        line->setReadOnly(readOnly);
        // Mouse events go to the innermost widget first, so a filter on the outer field alone
        // would not see a click that the line edit handles itself. The filter on the field below
        // covers the area around the line.
        line->installEventFilter(this);
    }
    m_field->installEventFilter(this);
    if (controller) {
        // Takes over text the controller already holds, for instance when a second search field is
        // opened on the same search.
        m_field->setText(controller->text());
        connect(controller, &SearchController::textChanged, this, [this](const QString& text) {
            // Writes only a differing text, so what the user has just typed in this field is not
            // set on it again when the signal comes back.
            if (m_field->text() != text) m_field->setText(text);
            sync();
        });
    }
    // Gives the clear button its first state; with an empty controller it starts hidden.
    sync();
}

// Asks isHidden rather than isVisible, because isVisible is also false while a parent is not on
// screen. The answer therefore tells what sync decided, even before the window is shown.
bool SearchField::clearShown() const {
    return m_clear && !m_clear->isHidden();
}

void SearchField::sync() {
    if (m_clear) m_clear->setVisible(m_controller && !m_controller->text().isEmpty());
}

// Only watches: returning false lets the release go on to its widget, so focus and cursor handling
// still work. It reacts to the release, not the press, and does nothing without an onTap.
bool SearchField::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && m_onTap) m_onTap();
    return false;
}

// ------------------------------------------------------------------ chip

Chip::Chip(const QString& label, bool selected, std::function<void()> onTap, std::optional<Glyph> icon,
           std::optional<QColor> dot, bool small, QWidget* parent)
    : Pressable(parent)
    , m_label(label)
    , m_selected(selected)
    , m_icon(icon)
    , m_dot(dot)
    , m_small(small) {
    setAccessibleName(label);
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    // Keeps a layout from stretching the chip, so its size stays the one computed from label, dot
    // and icon.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Starts at the end value for the given state, so a chip created as selected appears filled at
    // once instead of fading in.
    m_fill = new AnimatedValue(this, selected ? 1 : 0, 160, QEasingCurve::OutCubic);
    followLook(this);
}

// Moves only the target; the look follows as the animated value runs there, since paintEvent reads
// m_fill and not m_selected. Setting the state it already has leaves a running animation alone.
void Chip::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    m_fill->setTarget(selected ? 1 : 0);
}

// Mirrors the steps of x in paintEvent. A regular chip with a dot, an icon and a label 50 wide
// needs 28 + 50 + 14 + 19.5 = 111.5, so 112 by 36. The icon is as large as the font size, which is
// why its share differs between small and regular chips.
QSize Chip::sizeHint() const {
    const double font = m_small ? 12.5 : 13.5;
    double w = (m_small ? 10 : 14) * 2 + textWidth(m_label, uiFont(font, 700));
    if (m_dot) w += 8 + 6;
    if (m_icon) w += font + 6;
    return QSize(int(std::ceil(w)), m_small ? 30 : 36);
}

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One value drives fill, outline and text colour, so they change in step: 0 is the plain card
    // look, 1 the accent with white text, and values between are the transition.
    const double t = m_fill->value();
    const QColor accent = accentColor();
    const QColor fill = mix(cardColor(), accent, t);
    const QColor outline = mix(hairline(), accent, t);
    const QColor ink = mix(Theme::current().onSurface, Qt::white, t);
    // The half-pixel inset puts the centre of the 1-wide outline in the middle of a pixel. On the
    // widget's edge half of the line would be cut off and the rest blurred.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const double fontSize = m_small ? 12.5 : 13.5;
    double x = m_small ? 10 : 14;
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dot);
        painter.drawEllipse(QRectF(x, height() / 2.0 - 4, 8, 8));
        // 8 for the dot and 6 for the gap, the same 14 that sizeHint adds.
        x += 14;
    }
    if (m_icon) {
        paintGlyph(painter, QRectF(x, (height() - fontSize) / 2, fontSize, fontSize), *m_icon, ink, fontSize);
        x += fontSize + 6;
    }
    const QFont font = uiFont(fontSize, 700);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QPointF(x, baselineIn(font, 0, height())), m_label);
}

// ------------------------------------------------------------------ header

namespace {

// The header's link to the full list. Its width is the text plus 20 and the text is drawn at x =
// 10, which leaves 10 on either side as extra room to tap.
class AllButton : public Pressable {
public:
    explicit AllButton(std::function<void()> onTap) {
        setObjectName(QStringLiteral("allButton"));
        setAccessibleName(QStringLiteral("Все"));
        setTapAction(std::move(onTap));
    }
    QSize sizeHint() const override {
        return QSize(int(std::ceil(textWidth(QStringLiteral("Все"), uiFont(14, 700)))) + 20, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFont font = uiFont(14, 700);
        painter.setFont(font);
        painter.setPen(accentColor());
        painter.drawText(QPointF(10, baselineIn(font, 0, height())), QStringLiteral("Все"));
    }
};

} // namespace

SectionHeader::SectionHeader(const QString& title, const QString& subtitle, std::function<void()> onAll,
                             QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_subtitle(subtitle) {
    // An empty onAll means a header without the button; resizing and painting both test m_all for
    // that case.
    if (onAll) m_all = new AllButton(std::move(onAll));
    if (m_all) m_all->setParent(this);
    // The width may stretch or shrink with the column, while the height stays at the hint's 32.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    followLook(this);
}

QSize SectionHeader::sizeHint() const {
    return QSize(240, 32);
}

// The button is placed by hand, as the header has no layout: flush with the right and bottom
// edges. In a header of 300 by 32, a button of 50 by 30 lands at (250, 2).
void SectionHeader::resizeEvent(QResizeEvent*) {
    if (!m_all) return;
    const QSize size = m_all->sizeHint();
    m_all->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
}

void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = uiFont(18, 800);
    const QFont subFont = uiFont(13, 500);
    // Both lines sit on one baseline at the bottom.
    const double baseline = height() - QFontMetricsF(titleFont).descent() - 4;
    painter.setFont(titleFont);
    painter.setPen(Theme::current().onSurface);
    painter.drawText(QPointF(0, baseline), m_title);
    const double x = textWidth(m_title, titleFont) + 8;
    // The subtitle gets what is left between the title and the button, less a small gap on each
    // side. With a width of 300, a title 100 wide and a button 50 wide, x is 108 and right is 246,
    // so it is shortened to 138. When the title leaves no room the subtitle is dropped; the title
    // itself is not shortened.
    const double right = width() - (m_all ? m_all->width() + 4 : 0);
    if (right > x && !m_subtitle.isEmpty()) {
        painter.setFont(subFont);
        painter.setPen(subtleText());
        painter.drawText(QPointF(x, baseline),
                         QFontMetricsF(subFont).elidedText(m_subtitle, Qt::ElideRight, right - x));
    }
}

// ------------------------------------------------------------------ kind tile

KindTile::KindTile(const QString& label, Glyph icon, std::optional<qint64> count, std::function<void()> onTap,
                   QWidget* parent)
    : Pressable(parent)
    , m_label(label)
    , m_icon(icon)
    , m_count(count) {
    setAccessibleName(label);
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    followLook(this);
}

// The label doubles as the key here, in secondLine and in showsArrow. Rewording a label where a
// tile is created therefore silently moves it to the accent colour and an empty second line unless
// these comparisons change too. Labels not listed, "Мои" among them, take the accent.
QColor KindTile::colour() const {
    if (m_label == QStringLiteral("Обложки")) return QColor::fromRgb(0xFF38BDF8);
    if (m_label == QStringLiteral("Рамки")) return QColor::fromRgb(0xFFFBBF24);
    if (m_label == QStringLiteral("Анимация") || m_label == QStringLiteral("Анимации"))
        return QColor::fromRgb(0xFFF472B6);
    if (m_label == QStringLiteral("Обои")) return QColor::fromRgb(0xFF34D399);
    if (m_label == QStringLiteral("Подарки")) return QColor::fromRgb(0xFFA78BFA);
    return accentColor();
}

// Unlike colour, this table has an entry for "Мои". An unknown label gives an empty text, and the
// tile then leaves that line blank without moving the label.
QString KindTile::secondLine() const {
    if (m_label == QStringLiteral("Обложки")) return QStringLiteral("Профиль");
    if (m_label == QStringLiteral("Рамки")) return QStringLiteral("Аватар");
    if (m_label == QStringLiteral("Анимация") || m_label == QStringLiteral("Анимации"))
        return QStringLiteral("Эффекты");
    if (m_label == QStringLiteral("Обои")) return QStringLiteral("Чаты");
    if (m_label == QStringLiteral("Подарки")) return QStringLiteral("Друзьям");
    if (m_label == QStringLiteral("Мои")) return QStringLiteral("Инвентарь");
    return {};
}

// A missing, zero or negative count gives an empty text, which paintEvent and showsArrow both read
// as "no count".
QString KindTile::countText() const {
    return m_count && *m_count >= 1 ? amountText(*m_count) : QString();
}

// The count and the arrow share the same corner, so the arrow is offered only when there is no
// count, and only on the gifts tile.
bool KindTile::showsArrow() const {
    return countText().isEmpty() && m_label == QStringLiteral("Подарки");
}

QSize KindTile::sizeHint() const {
    return QSize(110, 96);
}

void KindTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bottom inset is larger to leave room for the shadow, which is the same box moved down by
    // 1.5. At a height of 96 the box ends at 93.5 and the shadow at 95, still inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5);
    // A faint shadow under the tile.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, Theme::current().isDark() ? 40 : 14));
    painter.drawRoundedRect(box.translated(0, 1.5), 18, 18);
    painter.setPen(QPen(hairline(), 1));
    painter.setBrush(cardColor());
    painter.drawRoundedRect(box, 18, 18);

    const QColor colour = this->colour();
    const QRectF iconBox(box.left() + 12, box.top() + 12, 34, 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(colour, 0.14));
    painter.drawRoundedRect(iconBox, 11, 11);
    // An inset of 8 on each side of the 34 box leaves 18, matching the glyph size passed along.
    paintGlyph(painter, iconBox.adjusted(8, 8, -8, -8), m_icon, colour, 18);

    const QString count = countText();
    if (!count.isEmpty()) {
        const QFont font = uiFont(12, 800);
        const double w = textWidth(count, font) + 14;
        // Anchored at its right end, so a longer count grows to the left, and centred on the icon
        // box's height. The pen is still off from the icon box, hence the pill has no outline.
        const QRectF pill(box.right() - 12 - w, iconBox.center().y() - 11, w, 22);
        painter.setBrush(withAlpha(colour, 0.13));
        painter.drawRoundedRect(pill, 11, 11);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(pill, Qt::AlignCenter, count);
    } else if (showsArrow()) {
        paintGlyph(painter, QRectF(box.right() - 12 - 18, iconBox.center().y() - 9, 18, 18),
                   bold(icons::arrowRight), withAlpha(colour, 0.55), 18);
    }

    const QFont labelFont = uiFont(14, 700);
    const QFont subFont = uiFont(12, 500);
    // The two lines are laid out upwards from the bottom padding. With bottom at 81.5, a lower
    // font 15 high with descent 3 and a label descent of 4, the baselines are 78.5 and 81.5 - 15 -
    // 4 = 62.5. The label's place depends on the lower font's height, not on whether that line has
    // text.
    const double bottom = box.bottom() - 12;
    const QFontMetricsF lm(labelFont), sm(subFont);
    painter.setFont(subFont);
    painter.setPen(subtleText());
    painter.drawText(QPointF(box.left() + 12, bottom - sm.descent()),
                     sm.elidedText(secondLine(), Qt::ElideRight, box.width() - 24));
    painter.setFont(labelFont);
    painter.setPen(Theme::current().onSurface);
    painter.drawText(QPointF(box.left() + 12, bottom - sm.height() - lm.descent()),
                     lm.elidedText(m_label, Qt::ElideRight, box.width() - 24));
}

// ------------------------------------------------------------------ info pill

InfoPill::InfoPill(Glyph icon, const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_text(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followLook(this);
}

// The first three numbers are left padding, icon and gap; their sum, 30, is the x at which
// paintEvent starts the text. The last 12 is the right padding.
QSize InfoPill::sizeHint() const {
    return QSize(int(std::ceil(10 + 14 + 6 + textWidth(m_text, uiFont(12.5, 600)) + 12)), 28);
}

void InfoPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(subtleText(), 0.10));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    paintGlyph(painter, QRectF(10, (height() - 14) / 2.0, 14, 14), m_icon, subtleText(), 14);
    const QFont font = uiFont(12.5, 600);
    painter.setFont(font);
    painter.setPen(Theme::current().onSurface);
    painter.drawText(QPointF(30, baselineIn(font, 0, height())), m_text);
}

// ------------------------------------------------------------------ banner

namespace {

// Shared by the gradient, the media's mask and the text layer's clip; different values would let
// one layer show past another at the corners.
constexpr double kBannerRadius = 22;
constexpr double kBannerPad = 16;

// A missing and a null sale_until both mean no badge. Otherwise the remaining time is worked out
// on each call, so a repaint shows the time as of that moment, such as "ещё 2 д 3 ч".
std::optional<QString> badgeText(const QJsonObject& banner) {
    const QJsonValue until = banner.value(QStringLiteral("sale_until"));
    if (until.isUndefined() || until.isNull()) return std::nullopt;
    return QStringLiteral("ещё ") + leftText(records::textOf(until, textbounds::kName));
}

// Only an amount without a value drops the line; a count of zero still gives one.
std::optional<QString> countLine(const QJsonObject& banner) {
    const std::optional<qint64> count = shopAmount(banner, "count").value;
    if (!count) return std::nullopt;
    return amountText(*count) + QStringLiteral(" шт. в коллекции  →");
}

} // namespace

BannerCard::BannerCard(const QJsonObject& banner, QWidget* parent)
    : QWidget(parent)
    , m_banner(banner) {
    setObjectName(QStringLiteral("bannerCard"));
    const std::optional<QString> url = records::linkOf(banner, "banner_url");
    // A banner without a picture link gets no media child, and the gradient from paintEvent serves
    // as its background.
    if (url && !url->isEmpty()) {
        m_media = new ShopMedia(url, records::optionalTextOf(banner, "banner_kind", textbounds::kName),
                                std::nullopt, false, ShopFit::Cover, this);
        // Lets clicks pass through the picture to the card, so that a tappable parent such as
        // CollectionCard can receive them.
        m_media->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Created after the media on purpose: later siblings are stacked on top, so the shade and
    // texts cover the picture.
    m_text = new PaintedLayer([this](QPainter& p, const QRectF&) { paintTexts(p); }, this);
    followLook(this);
}

// Each colour falls back on its own: the first to the accent, the second to black. A list holding
// only "#112233" gives that colour running into black, and a missing or non-array value counts as
// an empty list.
QPair<QColor, QColor> BannerCard::colours() const {
    const QJsonArray colors = m_banner.value(QStringLiteral("colors")).toArray();
    const QColor first = colors.isEmpty()
                             ? accentColor()
                             : hexColour(records::textOf(colors.at(0), textbounds::kName), accentColor());
    const QColor second = colors.size() < 2
                              ? QColor(Qt::black)
                              : hexColour(records::textOf(colors.at(1), textbounds::kName), Qt::black);
    return {first, second};
}

// Follows the same conditions and order as paintTexts, so a line added there belongs here too. The
// title is listed even when empty; the other texts are left out when absent.
QStringList BannerCard::texts() const {
    QStringList out;
    if (const auto badge = badgeText(m_banner)) out << *badge;
    out << records::textOf(m_banner, "title", textbounds::kName);
    const QString subtitle = records::textOf(m_banner, "subtitle", textbounds::kPreview);
    if (!subtitle.isEmpty()) out << subtitle;
    if (const auto count = countLine(m_banner)) out << *count;
    return out;
}

void BannerCard::resizeEvent(QResizeEvent*) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kBannerRadius, kBannerRadius);
    if (m_media) {
        m_media->setGeometry(rect());
        // A child widget is not clipped by its parent's rounded painting, so the media needs its
        // own mask. The mask is a fixed region and has to be rebuilt for every new size.
        m_media->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    m_text->setGeometry(rect());
}

void BannerCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto [first, second] = colours();
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, first);
    gradient.setColorAt(1, second);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), kBannerRadius, kBannerRadius);
}

void BannerCard::paintTexts(QPainter& painter) const {
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, kBannerRadius, kBannerRadius);
    // The shade is filled as a plain rectangle; without this clip its dark lower corners would
    // stick out past the rounded card.
    painter.setClipPath(clip);
    // The shade is clear down to 35 % of the height and darkens to about 85 % black (0xD9 is 217
    // of 255) at the bottom, which keeps white text readable over a bright picture. fromRgba is
    // needed here, since fromRgb would ignore the alpha.
    QLinearGradient shade(QPointF(0, box.height() * 0.35), QPointF(0, box.height()));
    shade.setColorAt(0, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor::fromRgba(0xD9000000));
    painter.fillRect(box, shade);

    if (const auto badge = badgeText(m_banner))
        Badge{*badge, QColor(0, 0, 0, 138), bold(icons::timer)}.paint(painter,
                                                                      QPointF(kBannerPad, kBannerPad));

    const double width = box.width() - 2 * kBannerPad;
    const QFont titleFont = uiFont(20, 800);
    const QFont subFont = uiFont(13, 500);
    const QFont countFont = uiFont(13, 700);
    QList<std::pair<TextBox, QColor>> lines;
    lines.append(
        {TextBox(records::textOf(m_banner, "title", textbounds::kName), titleFont, width, 2), Qt::white});
    const QString subtitle = records::textOf(m_banner, "subtitle", textbounds::kPreview);
    if (!subtitle.isEmpty()) lines.append({TextBox(subtitle, subFont, width, 2), withAlpha(Qt::white, 0.7)});
    if (const auto count = countLine(m_banner))
        lines.append({TextBox(*count, countFont, width, 1), Qt::white});
    // The height has to be known before painting, because the block stands on the bottom padding
    // and grows upwards.
    double total = 0;
    for (const auto& line : lines)
        total += line.first.height() + 4;
    double y = box.bottom() - kBannerPad - total + 4;
    for (const auto& [text, colour] : lines) {
        text.paint(painter, QPointF(kBannerPad, y), colour);
        y += text.height() + 4;
    }
}

CollectionCard::CollectionCard(const QJsonObject& collection, std::function<void()> onTap, QWidget* parent)
    : Pressable(parent) {
    QJsonObject copy = collection;
    // Blanks the subtitle in a copy, leaving the caller's object as it is. BannerCard skips an
    // empty subtitle, so the narrow card shows only badge, title and count.
    copy.insert(QStringLiteral("subtitle"), QString());
    m_banner = new BannerCard(copy);
    setContent(m_banner);
    setTapAction(std::move(onTap));
    setPressScale(0.96);
    // Fixes the width alone; the height is left to the surrounding layout.
    setFixedWidth(200);
}

// ------------------------------------------------------------------ skeletons

namespace {

// The equal stretch factors share the width evenly: three blocks in 368 get (368 - 24) / 3, about
// 114 each. Adding the blocks to the row's layout makes them children of the row, so they are
// deleted with it.
QWidget* shimmerRow(int count, double height, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    for (int i = 0; i < count; ++i)
        box->addWidget(new Shimmer(0, height, 18), 1);
    return row;
}

} // namespace

// Stands in for the home page while it loads: one wide block, then a row of three and a row of
// two.
HomeSkeleton::HomeSkeleton(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("homeSkeleton"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(14);
    box->addWidget(new Shimmer(0, 180, 22));
    box->addWidget(shimmerRow(3, 84, this));
    box->addWidget(shimmerRow(2, 200, this));
    // Takes up the spare height, so the blocks stay at the top instead of spreading over a tall
    // page.
    box->addStretch(1);
}

// Two rows of two tall blocks, with the same margins as the home placeholder and the 12 gap of
// shimmerRow between the rows too, so the grid is evenly spaced both ways.
GridSkeleton::GridSkeleton(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("gridSkeleton"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(16, 12, 16, 12);
    box->setSpacing(12);
    box->addWidget(shimmerRow(2, 230, this));
    box->addWidget(shimmerRow(2, 230, this));
    box->addStretch(1);
}

} // namespace shop
