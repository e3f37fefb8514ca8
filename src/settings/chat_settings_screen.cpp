/*
 * Shows the chat look settings under a preview of two sample bubbles. The sliders and switches
 * write to AppState, and on lookChanged the page's refresh() reads the values back into the
 * controls and the preview, so the page keeps no settings of its own. Each bubble holds the values
 * asked for and moves its drawn radius and text size towards them, measuring itself again as the
 * text size changes. build() must come before the first refresh(), which uses the widgets it
 * creates.
 */
#include "settings/chat_settings_screen.h"

#include "core/app_state.h"
#include "settings/name_color_screen.h"
#include "settings/wallpaper_screen.h"
#include "ui/chat_background.h"
#include "ui/fonts.h"
#include "ui/glyph_box.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"
#include "ui/value_slider.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The padding, time size and gap are shared by measure() and paintEvent(); if the two used
// different values, the text would no longer fit the measured bubble.
constexpr double kPadX = 12;
constexpr double kPadY = 8;
constexpr double kTimeSize = 11;
constexpr double kTimeGap = 2;
constexpr int kBubbleMs = 200;
constexpr double kRoundRadius = 24;

// The end of the name colour tile: a small circle of the colour and the forward caret.
class ColourDot : public QWidget {
public:
    ColourDot() {
        setFixedSize(sizeHint());
        followLook(this);
    }
    void setColour(const QColor& colour) {
        // refresh() calls this on any look change, so an unchanged colour returns early and costs
        // no repaint.
        if (colour == m_colour) return;
        m_colour = colour;
        update();
    }
    QColor colour() const { return m_colour; }
    // 18 px for the circle, 8 for the gap and 20 for the caret make 46 px, the width the drawing
    // below relies on.
    QSize sizeHint() const override { return {18 + 8 + 20, 24}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        // The 16 px circle sits 1 px in from the left, which leaves room for its smoothed edge. In
        // the 24 px height its top is at (24 - 16) / 2 = 4.
        p.drawEllipse(QRectF(1, (height() - 16) / 2.0, 16, 16));
        paintGlyph(p, QRectF(width() - 20, (height() - 20) / 2.0, 20, 20), bold(icons::caretRight),
                   subtleText(), 20);
    }

private:
    QColor m_colour;
};

// A slider between two small pictures of what its ends mean.
QWidget* sliderRow(QWidget* low, ValueSlider* slider, QWidget* high) {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(18, 10, 18, 10);
    box->setSpacing(8);
    box->addWidget(low, 0, Qt::AlignVCenter);
    // Only the slider has a stretch factor, so it takes the spare width while the pictures keep
    // their own.
    box->addWidget(slider, 1);
    box->addWidget(high, 0, Qt::AlignVCenter);
    return row;
}

QWidget* letter(double size) {
    auto* label =
        new TextLabel(QStringLiteral("A"), TextLook{.size = size, .weight = 700, .role = TextRole::Subtle});
    // Rounds the letter size up and adds 4 px of room: size 13 gives 17 px and size 22 gives 26.
    label->setFixedWidth(int(std::ceil(size)) + 4);
    return label;
}

} // namespace

// ---------------------------------------------------------------- edge

PreviewEdge::PreviewEdge(double radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius) {
    // The edge covers the whole preview, so mouse events have to pass through it to the widgets
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    followLook(this);
}

void PreviewEdge::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the middle of the 1 px line on pixel centres, which keeps it sharp
    // and inside the widget. At a width of 300 the box runs from 0.5 to 299.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    // Taking the rounded box out of the full rectangle leaves the corners and a thin rim. Painting
    // these in the page colour makes the wallpaper look rounded without clipping it.
    outside = outside.subtracted(roundedPath(box, Corners::all(m_radius)));
    p.fillPath(outside, theme.background);
    p.setPen(QPen(hairline(theme), 1));
    p.setBrush(Qt::NoBrush);
    // Drawn after the fill, which would otherwise cover the outer half of the line.
    p.drawPath(roundedPath(box, Corners::all(m_radius)));
}

// ---------------------------------------------------------------- bubble

PreviewBubble::PreviewBubble(const QString& text, const QString& time, bool mine, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_time(time)
    , m_mine(mine)
    , m_drawnRadius(new AnimatedValue(this, 18, kBubbleMs, QEasingCurve::OutCubic))
    , m_drawnSize(new AnimatedValue(this, kBaseTextSize, kBubbleMs, QEasingCurve::OutCubic)) {
    setObjectName(mine ? QStringLiteral("ownBubble") : QStringLiteral("otherBubble"));
    // Maximum lets the layout make the bubble narrower than its hint but not wider, so a short
    // text keeps a short bubble. The height-for-width flag makes the layout ask for a new height
    // when the text wraps.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Each step of the text size animation changes what measure() returns, so the layout must ask
    // again. The radius does not affect the size and needs no such connection.
    connect(m_drawnSize, &AnimatedValue::changed, this, &QWidget::updateGeometry);
    followLook(this);
    refresh();
}

void PreviewBubble::refresh() {
    const AppState& s = AppState::instance();
    // Only the exact value "round" gives four equal corners; any other style gets the tail.
    m_round = s.bubbleStyleEff() == QLatin1String("round");
    m_radius = bubbleRadiusEff();
    m_scale = s.textScale();
    m_drawnRadius->setTarget(m_radius);
    // textSize() reads m_scale, so the scale has to be stored first. A scale of 1.2 gives a target
    // of 15.5 * 1.2 = 18.6.
    m_drawnSize->setTarget(textSize());
    update();
}

// Takes the radius as an argument because corners() passes the one asked for and paintEvent() the
// animated one. With a radius of 18 an own bubble gets 18, 18, 5, 18 and an incoming one 18, 18,
// 18, 5; the tail stays at 5 whatever the slider says.
Corners PreviewBubble::cornersFor(double radius, bool round, bool mine) {
    if (round) return Corners::all(radius);
    // The corner on the sender's side is the tail.
    return mine ? Corners{radius, radius, kTailRadius, radius} : Corners{radius, radius, radius, kTailRadius};
}

Corners PreviewBubble::corners() const {
    return cornersFor(m_radius, m_round, m_mine);
}

double PreviewBubble::textSize() const {
    return kBaseTextSize * m_scale;
}

// Measures with the animated text size, so the bubble grows along with the drawn text. Widths
// above 250 count as 250: the text then wraps at 250 - 24 = 226, and at no less than 20 for very
// narrow widths. The result is as wide as the longer of text and time plus padding, rounded up so
// that no part of a pixel is cut off.
QSizeF PreviewBubble::measure(double maxWidth) const {
    const double inner = std::max(20.0, std::min(maxWidth, kMaxWidth) - 2 * kPadX);
    const TextBox text(m_text, uiFont(m_drawnSize->value()), inner);
    const QFont timeFont = uiFont(kTimeSize);
    const double width = std::max(text.naturalWidth(), textWidth(m_time, timeFont)) + 2 * kPadX;
    return {std::ceil(width), std::ceil(2 * kPadY + text.height() + kTimeGap + lineHeightOf(timeFont))};
}

QSize PreviewBubble::sizeHint() const {
    return measure(kMaxWidth).toSize();
}

int PreviewBubble::heightForWidth(int width) const {
    // measure() has already rounded up, so the conversion to int loses nothing.
    return int(measure(width).height());
}

void PreviewBubble::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The radius glides to its new value, but a change between round and tailed corners shows at
    // the next repaint.
    const Corners corners = cornersFor(m_drawnRadius->value(), m_round, m_mine);
    paintBox(p, box, m_mine ? myBubbleDecoration(corners) : otherBubbleDecoration(theme, corners));

    // Uses the width the layout really gave, which may be below the hinted one.
    const double inner = box.width() - 2 * kPadX;
    const TextBox text(m_text, uiFont(m_drawnSize->value()), inner);
    text.paint(p, QPointF(kPadX, kPadY), m_mine ? QColor(Qt::white) : theme.onSurface);
    const QFont timeFont = uiFont(kTimeSize);
    p.setFont(timeFont);
    p.setPen(m_mine ? withAlpha(Qt::white, 0.7) : subtleText(theme));
    // The time goes under the last line of text and aligns to the right in both kinds of bubble.
    p.drawText(QRectF(kPadX, kPadY + text.height() + kTimeGap, inner, lineHeightOf(timeFont)),
               Qt::AlignRight | Qt::AlignVCenter, m_time);
}

// ---------------------------------------------------------------- preview

ChatSettingsPreview::ChatSettingsPreview(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatPreview"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 16, 14, 16);
    column->setSpacing(8);
    m_other = new PreviewBubble(
        QStringLiteral("Привет! Как тебе новое оформление? 🙂"),
        QStringLiteral("12:30"), false);
    m_mine = new PreviewBubble(QStringLiteral("Выглядит круто, пузыри теперь ровно как я хотел"),
                               QStringLiteral("12:31"), true);
    auto* otherRow = new QHBoxLayout;
    otherRow->addWidget(m_other);
    // The stretch after the incoming bubble holds it to the left; in the own row it comes first
    // and pushes the bubble to the right.
    otherRow->addStretch(1);
    auto* mineRow = new QHBoxLayout;
    mineRow->addStretch(1);
    mineRow->addWidget(m_mine);
    column->addLayout(otherRow);
    column->addLayout(mineRow);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_background = new ChatBackground(content);
    outer->addWidget(m_background);
    // The edge is a child outside the layout, so resizeEvent() has to give it its size.
    m_edge = new PreviewEdge(kRadius, this);
}

void ChatSettingsPreview::refresh() {
    m_other->refresh();
    m_mine->refresh();
}

void ChatSettingsPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_edge->setGeometry(rect());
    // Keeps the edge above the background; beneath it, the page-coloured corners would be hidden.
    m_edge->raise();
}

// ---------------------------------------------------------------- page

ChatSettingsScreen::ChatSettingsScreen(QWidget* parent)
    : SectionPage(QStringLiteral("Настройки чатов"), parent) {
    setObjectName(QStringLiteral("chatSettingsScreen"));
    build();
    refresh();
    connect(&AppState::instance(), &AppState::lookChanged, this, &ChatSettingsScreen::refresh);
}

void ChatSettingsScreen::build() {
    setColumnMargins(16, 4, 40);
    m_preview = new ChatSettingsPreview;
    add(m_preview);

    addSpace(22);
    add(new SectionLabel(QStringLiteral("Размер текста")));
    m_scale = new ValueSlider(kMinScale, kMaxScale, 6);
    m_scale->setObjectName(QStringLiteral("textScaleSlider"));
    // Rounds to a whole percent, since a product such as 1.1 * 100 may miss 110 by a tiny
    // fraction. The second percent sign is plain text: 0.8 shows as 80%.
    m_scale->setLabel([](double v) { return QStringLiteral("%1%").arg(std::lround(v * 100)); });
    // The new scale goes only to AppState; the bubbles change when refresh() reads it back.
    connect(m_scale, &ValueSlider::moved, this,
            [](double v) { AppState::instance().setChatSettings({.textScale = v}); });
    add(new SectionCard({sliderRow(letter(13), m_scale, letter(22))}));

    addSpace(22);
    add(new SectionLabel(QStringLiteral("Скругление сообщений")));
    m_radius = new ValueSlider(kMinRadius, kMaxRadius, 10);
    m_radius->setObjectName(QStringLiteral("radiusSlider"));
    m_radius->setLabel([](double v) { return QString::number(std::lround(v)); });
    connect(m_radius, &ValueSlider::moved, this,
            [](double v) { AppState::instance().setChatSettings({.bubbleRadius = v}); });
    add(new SectionCard(
        {sliderRow(new ThemedGlyph(bold(icons::frameCorners), 20, [] { return subtleText(); }), m_radius,
                   new ThemedGlyph(bold(icons::square), 20, [] { return subtleText(); }))}));

    addSpace(22);
    SettingsTile::Options wallpaper;
    // The page is created on each tap, and openPage() takes charge of it.
    wallpaper.onTap = [this] { openPage(new WallpaperScreen); };
    m_wallpaper = new SettingsTile(bold(icons::image), QStringLiteral("Обои чатов"), wallpaper);
    m_wallpaper->setObjectName(QStringLiteral("wallpaperTile"));
    auto* dot = new ColourDot;
    // Kept as a plain QWidget because ColourDot is local to this source file and the header cannot
    // name it.
    m_nameDot = dot;
    SettingsTile::Options name;
    name.trailing = dot;
    name.onTap = [this] { openPage(new NameColorScreen); };
    m_nameColor = new SettingsTile(bold(icons::palette), QStringLiteral("Цвет имени в чатах"), name);
    m_nameColor->setObjectName(QStringLiteral("nameColorTile"));
    add(new SectionCard({m_wallpaper, m_nameColor}));

    addSpace(14);
    const AppState& s = AppState::instance();
    m_browser = new SwitchTile(bold(icons::globe), QStringLiteral("Встроенный браузер"),
                               QStringLiteral("Открывать ссылки внутри приложения"), s.inAppBrowser(),
                               [](bool on) { AppState::instance().setChatSettings({.inAppBrowser = on}); });
    m_browser->setObjectName(QStringLiteral("browserSwitch"));
    m_animations = new SwitchTile(bold(icons::sparkle), QStringLiteral("Анимации"),
                                  QStringLiteral("Плавное появление сообщений и переходы"), s.animations(),
                                  [](bool on) { AppState::instance().setChatSettings({.animations = on}); });
    m_animations->setObjectName(QStringLiteral("animationsSwitch"));
    add(new SectionCard({m_browser, m_animations}));
    column()->addStretch(1);
}

void ChatSettingsScreen::refresh() {
    const AppState& s = AppState::instance();
    m_preview->refresh();
    m_scale->setValue(s.textScale());
    // The slider takes bubbleRadius(), while the preview bubbles take bubbleRadiusEff(), so the
    // two are read separately.
    m_radius->setValue(s.bubbleRadius());
    // The stored number only: a bought or live wallpaper does not count as chosen here.
    m_wallpaper->setSubtitle(s.wallpaper() < 0 ? QStringLiteral("Без обоев") : QStringLiteral("Выбраны"));
    // Without a name colour of its own the account's accent is shown. The cast relies on build()
    // having stored a ColourDot in m_nameDot.
    static_cast<ColourDot*>(m_nameDot)->setColour(s.nameColor() ? QColor::fromRgba(*s.nameColor())
                                                                : QColor::fromRgba(s.accent()));
    m_browser->setValue(s.inAppBrowser());
    m_animations->setValue(s.animations());
}

QColor ChatSettingsScreen::nameDotColor() const {
    return static_cast<ColourDot*>(m_nameDot)->colour();
}

// Takes over a page that has no parent yet: it goes to the navigator, or is deleted when there is
// none, so it does not leak. The caller must not use the pointer afterwards.
void ChatSettingsScreen::openPage(QWidget* page) {
    if (Navigator* nav = Navigator::of(this))
        nav->push(page);
    else
        delete page;
}
