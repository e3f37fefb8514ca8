/*
 * Builds the first-run pager of slides and ends it by marking the onboarding done and taking the
 * screen off its Navigator. The style controls write straight to AppState, and its changed signal
 * runs refresh(), which copies theme mode, accent and bubble style back into them. Page changes go
 * from the Pager to onPageChanged(), which aims m_position; its animated value drives the parallax
 * and the colour of the glow. slidePage() and its helpers fill the widget lists that refresh() and
 * setPagePosition() walk, so the pages must exist before either runs. maybeShowOnboarding() is the
 * entry and does nothing once the flag is set.
 */
#include "shell/onboarding_screen.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/push_service.h"
#include "ui/buttons.h"
#include "ui/customization.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/mascot.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/pager.h"
#include "ui/painting.h"
#include "ui/routes.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Content of one page. The art name goes to MascotArt, and the colour, written as 0xAARRGGBB, is
// what tint() blends for the glow.
struct Slide {
    QString art;
    QString title;
    QString text;
    QRgb color;
};

// The order matters: slidePage() adds the style picker, features and permissions cards by index 1,
// 2 and 3, so moving an entry here parts its text from its card. kPageCount must not exceed the
// length of this list, because callers index it with at(). The list is built on the first call and
// never changes, so references into it stay valid.
const QList<Slide>& slides() {
    static const QList<Slide> list{
        {QStringLiteral("onboarding_1_hello"), QStringLiteral("Привет! Я Лумо 👋"),
         QStringLiteral("Добро пожаловать в Quorvane. Пара шагов — и можно общаться с друзьями."),
         0xFF7C6CFF},
        {QStringLiteral("onboarding_2_style"), QStringLiteral("Сделай Quorvane своим"),
         QStringLiteral("Выбери тему и цвет прямо сейчас. Шрифты, обои, рамки и иконку можно поменять в "
                        "«Оформлении»."),
         0xFFEC4899},
        {QStringLiteral("onboarding_3_gifts"), QStringLiteral("Истории, подарки и кристаллы"),
         QStringLiteral("Выкладывай истории, дари друзьям подарки и каждый день забирай бонус кристаллов."),
         0xFF0EA5E9},
        {QStringLiteral("onboarding_4_friends"), QStringLiteral("Будь на связи"),
         QStringLiteral("Включи уведомления, чтобы не пропускать сообщения. Остальные разрешения спросим, "
                        "когда понадобятся."),
         0xFF10B981},
    };
    return list;
}

// Blends each channel linearly, alpha included: t = 0 gives a, t = 1 gives b, and alphas of 1 and
// 0.14 at t = 0.5 give 0.57. The clamp keeps the result between the two colours whatever t comes
// in.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Lays one child out centred across its width, moved sideways by an offset (the slide's parallax).
class ShiftedBox : public QWidget {
public:
    // Takes ownership of the child by reparenting it, so callers may pass a widget that has no
    // parent.
    explicit ShiftedBox(QWidget* child, QWidget* parent = nullptr)
        : QWidget(parent) {
        setChild(child);
    }
    // Deletes the old child together with any graphics effect on it, so pointers kept to it
    // dangle, and an effect has to be applied again to the new one, as resizeMascots() does
    // through setPagePosition(). The child must not be null, nor the one already held, since that
    // one is deleted first.
    void setChild(QWidget* child) {
        delete m_child;
        m_child = child;
        child->setParent(this);
        child->show();
        relayout();
        // The new child may have another height, so the surrounding layout has to ask for the size
        // hints again.
        updateGeometry();
    }
    QWidget* child() const { return m_child; }
    void setShift(double dx) {
        m_shift = dx;
        relayout();
    }
    // Before the first layout the width is 0, so 360 stands in for it; otherwise a child that
    // fills the width would be measured at no width at all.
    QSize sizeHint() const override { return {childWidth(width() > 0 ? width() : 360), childHeight(360)}; }
    // A minimum width of 0 lets the slide get narrower than its child, while the height keeps the
    // child from being squeezed.
    QSize minimumSizeHint() const override { return {0, childHeight(width() > 0 ? width() : 360)}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return childHeight(w); }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    // Children that trade width for height, such as wrapped text, get the full width; others keep
    // their hinted size and are centred.
    bool fillsWidth() const { return m_child && m_child->hasHeightForWidth(); }
    int childWidth(int w) const {
        if (!m_child) return 0;
        return fillsWidth() ? w : std::min(w, m_child->sizeHint().width());
    }
    int childHeight(int w) const {
        if (!m_child) return 0;
        return fillsWidth() ? m_child->heightForWidth(w) : m_child->sizeHint().height();
    }
    void relayout() {
        if (!m_child) return;
        const int w = childWidth(width());
        // The shift only moves the child and never resizes it, so text does not wrap anew during a
        // page move. A 200 px child in a 360 px box sits at x = 80, and with a shift of 35 at x =
        // 115.
        const int x = (width() - w) / 2 + int(std::lround(m_shift));
        m_child->setGeometry(x, 0, w, childHeight(width()));
    }
    QPointer<QWidget> m_child;
    double m_shift = 0;
};

// A text action: an optional icon and a label in one colour, dimmed while pressed; it can fade out.
class TextAction : public Pressable {
public:
    TextAction(const QString& label, std::optional<Glyph> icon, TextRole role, std::function<void()> onTap,
               QWidget* parent = nullptr)
        : Pressable(parent)
        , m_label(label)
        , m_icon(icon)
        , m_role(role)
        , m_opacity(new AnimatedValue(this, 1, 200, QEasingCurve::InOutCubic)) {
        setTapAction(std::move(onTap));
        setAccessibleName(label);
        followLook(this);
    }
    QString label() const { return m_label; }
    double drawnOpacity() const { return m_opacity->value(); }
    // Hidden and inactive, fading over 200 ms.
    void setShown(bool shown) {
        setEnabled(shown);
        m_opacity->setTarget(shown ? 1 : 0);
    }
    // 18 px of icon and an 8 px gap when there is an icon, plus 24 px of padding across.
    // paintEvent() uses the same icon room to centre icon and label as one block, so the two must
    // change together.
    QSize sizeHint() const override {
        const double iconRoom = m_icon ? 18 + 8 : 0;
        return QSize(int(std::ceil(textWidth(m_label, font()) + iconRoom)) + 24, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_opacity->value() * (isPressed() ? 0.6 : 1.0));
        const QColor colour = roleColor(m_role);
        const double iconRoom = m_icon ? 18 + 8 : 0;
        const double total = textWidth(m_label, font()) + iconRoom;
        double x = (width() - total) / 2;
        if (m_icon) {
            paintGlyph(p, QRectF(x, (height() - 18) / 2.0, 18, 18), *m_icon, colour, 18);
            x += iconRoom;
        }
        p.setFont(font());
        p.setPen(colour);
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

private:
    QFont font() const { return uiFont(15, 700); }
    QString m_label;
    std::optional<Glyph> m_icon;
    TextRole m_role;
    AnimatedValue* m_opacity;
};

// One theme-mode tile of the style picker: an icon over its label, accent-tinted while selected.
class ThemeTile : public Pressable {
public:
    ThemeTile(ThemeMode mode, Glyph icon, const QString& label, QWidget* parent = nullptr)
        : Pressable(parent)
        , m_mode(mode)
        , m_icon(icon)
        , m_label(label)
        , m_selected(new AnimatedValue(this, 0, 200, QEasingCurve::InOutCubic)) {
        // The tap only writes the state. The tile lights up when refresh() compares its mode with
        // the stored one, which also unlights the tile chosen before.
        setTapAction([mode] { appState().setThemeMode(mode); });
        setAccessibleName(label);
        followLook(this);
    }
    ThemeMode mode() const { return m_mode; }
    void setSelected(bool selected) {
        // Painting here reads the animated value, not this property; the property holds the final
        // state as soon as it is set, without waiting for the 200 ms.
        setProperty("selected", selected);
        m_selected->setTarget(selected ? 1 : 0);
    }
    QSize sizeHint() const override { return {100, 78}; }
    QSize minimumSizeHint() const override { return {72, 78}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double s = m_selected->value();
        const QColor accent = accentColor();
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor fillColour = mix(cardColor(), withAlpha(accent, 0.14), s);
        const QColor border = mix(hairline(), accent, s);
        // The border grows from 1 to 1.6 px with the selection. The box is drawn inset by half of
        // that, because a pen is centred on its path and the stroke would otherwise spread
        // outwards as it thickens.
        const double borderWidth = 1 + 0.6 * s;
        p.setPen(QPen(border, borderWidth));
        p.setBrush(fillColour);
        p.drawRoundedRect(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2),
                          18, 18);
        const QColor ink = mix(subtleText(), accent, s);
        paintGlyph(p, QRectF(0, 14, width(), 26), m_icon, ink, 24);
        p.setFont(uiFont(13, 700));
        p.setPen(ink);
        p.drawText(QRectF(4, 46, width() - 8, 22), Qt::AlignCenter, m_label);
    }

private:
    ThemeMode m_mode;
    Glyph m_icon;
    QString m_label;
    AnimatedValue* m_selected;
};

// One accent circle with a soft shadow of its colour; the chosen one wears a ring and a tick.
class AccentSwatch : public Pressable {
public:
    static constexpr double kCircle = 38;
    static constexpr int kBox = 50;

    AccentSwatch(QRgb colour, QWidget* parent = nullptr)
        : Pressable(parent)
        , m_colour(colour) {
        // Eight hex digits padded with zeros, so 0xFF7C6CFF becomes "accent_ff7c6cff".
        setObjectName(QStringLiteral("accent_%1").arg(colour, 8, 16, QLatin1Char('0')));
        setTapAction([colour] { appState().setAccent(colour); });
        setFixedSize(kBox, kBox);
        followLook(this);
    }
    QRgb colour() const { return m_colour; }
    // The property is the only record of the choice and paintEvent() reads it back, so the ring
    // and tick follow whatever was set here last.
    void setChecked(bool checked) {
        setProperty("selected", checked);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The circle starts at x = 6 but y = 4, 2 px above the middle, which leaves 8 px under it
        // for the shadow that is dropped 3 px down.
        const QRectF circle((kBox - kCircle) / 2, (kBox - kCircle) / 2 - 2, kCircle, kCircle);
        const QColor colour = QColor::fromRgba(m_colour);
        paintShadow(p, circle, Corners::all(kCircle / 2), {withAlpha(colour, 0.45), QPointF(0, 3), 8, 0});
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(circle);
        if (!property("selected").toBool()) return;
        p.setPen(QPen(Theme::current().onSurface, 3));
        p.setBrush(Qt::NoBrush);
        // Inset by half of the 3 px pen, so the ring lies within the circle's edge and the swatch
        // does not grow when chosen.
        p.drawEllipse(circle.adjusted(1.5, 1.5, -1.5, -1.5));
        paintGlyph(p, circle, bold(icons::check), Qt::white, 18);
    }

private:
    QRgb m_colour;
};

// The accent circles, centred and wrapping with 10 px between circles.
class SwatchRow : public QWidget {
public:
    explicit SwatchRow(QWidget* parent = nullptr)
        : QWidget(parent) {
        for (QRgb colour : accentColors)
            m_swatches << new AccentSwatch(colour, this);
    }
    const QList<AccentSwatch*>& swatches() const { return m_swatches; }
    bool hasHeightForWidth() const override { return true; }
    // Height follows from how many rows the width forces. Rows are a full box apart, with none of
    // the overlap used across.
    int heightForWidth(int w) const override { return rows(w) * AccentSwatch::kBox; }
    QSize sizeHint() const override { return {perRow(10000) * step(), AccentSwatch::kBox}; }
    QSize minimumSizeHint() const override { return {AccentSwatch::kBox, heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int n = perRow(width());
        for (int i = 0; i < m_swatches.size(); ++i) {
            // Each row is centred by its own count, so a short last row sits in the middle. With
            // 10 swatches at width 360, seven fill the first row and three the second: 3 * 50 - 2
            // * 2 = 146 px, starting at x = 107.
            const int row = i / n;
            const int inRow = std::min<int>(n, int(m_swatches.size()) - row * n);
            const int rowWidth = inRow * AccentSwatch::kBox + (inRow - 1) * kGap;
            const int x = (width() - rowWidth) / 2 + (i % n) * step();
            m_swatches[i]->move(x, row * AccentSwatch::kBox);
        }
    }

private:
    // The box is 12 px wider than the circle, so 10 px between circles is -2 px between boxes.
    static constexpr int kGap = 10 - (AccentSwatch::kBox - int(AccentSwatch::kCircle));
    // Distance between the left edges of neighbouring boxes: 50 - 2 = 48.
    static int step() { return AccentSwatch::kBox + kGap; }
    // The first box needs its full 50 px and each further one 48. At width 360 that is 310 / 48 +
    // 1 = 7, taking 338 px, while eight would need 386. The lower bound of 1 covers a widget not
    // laid out yet and keeps the divisions by this value in rows() and resizeEvent() from dividing
    // by zero.
    int perRow(int w) const {
        return std::clamp((w - AccentSwatch::kBox) / step() + 1, 1, std::max<int>(1, int(m_swatches.size())));
    }
    int rows(int w) const {
        const int n = perRow(w);
        // Division rounded up: 10 swatches at 7 to a row give 16 / 7 = 2 rows.
        return (int(m_swatches.size()) + n - 1) / n;
    }
    QList<AccentSwatch*> m_swatches;
};

// A choice chip: a pill with its label, accent-tinted while selected.
class ChoiceChip : public Pressable {
public:
    ChoiceChip(const QString& id, const QString& label, QWidget* parent = nullptr)
        : Pressable(parent)
        , m_id(id)
        , m_label(label) {
        setObjectName(QStringLiteral("bubble_") + id);
        setAccessibleName(label);
        // Only the bubble field is named in the choice. As with the theme tiles, the chip is lit
        // by refresh() after the state has changed, not by the tap.
        setTapAction([id] { appState().setCustom(AppState::CustomChoice{.bubble = id}); });
        followLook(this);
    }
    QString id() const { return m_id; }
    void setSelected(bool selected) {
        setProperty("selected", selected);
        update();
    }
    // Measured with the same font that paintEvent() draws with, plus 16 px of padding on either
    // side; a change to one font needs the other.
    QSize sizeHint() const override { return {int(std::ceil(textWidth(m_label, uiFont(14, 600)))) + 32, 36}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = property("selected").toBool();
        const QColor accent = accentColor();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(selected ? accent : hairline(), 1));
        p.setBrush(selected ? withAlpha(accent, 0.18) : cardColor());
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(uiFont(14, 600));
        p.setPen(selected ? accent : Theme::current().onSurface);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_id;
    QString m_label;
};

// A card in the theme's card colour with rounded corners.
class Card : public QWidget {
public:
    explicit Card(QWidget* parent = nullptr)
        : QWidget(parent) {
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedPath(QRectF(rect()), Corners::all(22)), cardColor());
    }
};

// One line of the feature card: an icon on a tinted square, a bold title and a small line.
class FeatureRow : public QWidget {
public:
    FeatureRow(Glyph icon, QRgb colour, const QString& title, const QString& line, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_icon(icon)
        , m_colour(QColor::fromRgba(colour)) {
        auto* box = new QHBoxLayout(this);
        // The left margin reserves the painted icon's place: 4 px inset, 42 px square and 12 px
        // gap make 58. The icon is not a widget, so the layout would not keep the texts clear of
        // it otherwise.
        box->setContentsMargins(58, 8, 4, 8);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new TextLabel(title, TextLook{.size = 15, .weight = 700}));
        texts->addWidget(new TextLabel(line, TextLook{.size = 13, .role = TextRole::Subtle}));
        box->addLayout(texts);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF square(4, (height() - 42) / 2.0, 42, 42);
        p.fillPath(roundedPath(square, Corners::all(12)), withAlpha(m_colour, 0.16));
        paintGlyph(p, square, m_icon, m_colour, 22);
    }

private:
    Glyph m_icon;
    QColor m_colour;
};

// The notification card's accent button; a small white spinner stands in for the label while busy.
class EnableButton : public Pressable {
public:
    explicit EnableButton(std::function<void()> onTap, QWidget* parent = nullptr)
        : Pressable(parent)
        , m_clock(new QTimer(this)) {
        setObjectName(QStringLiteral("enableNotifications"));
        setAccessibleName(QStringLiteral("Включить"));
        setTapAction(std::move(onTap));
        // The timer drives nothing but repaints, about 60 a second. The spinner takes its phase
        // from the wall clock in paintEvent(), so a late or dropped tick makes it skip ahead
        // instead of slowing down.
        m_clock->setInterval(16);
        connect(m_clock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        followLook(this);
    }
    // Called on every refresh(), not just when the state flips, so it has to bear being repeated
    // with the same value. Disabling the button while busy blocks a second tap, and stopping the
    // timer ends the repaints once the request is over.
    void setBusy(bool busy) {
        m_busy = busy;
        setEnabled(!busy);
        if (busy)
            m_clock->start();
        else
            m_clock->stop();
        update();
    }
    bool isBusy() const { return m_busy; }
    // Measured from the label even while the spinner shows, so the card does not shift when the
    // button turns busy.
    QSize sizeHint() const override { return {int(std::ceil(textWidth(label(), uiFont(14, 700)))) + 32, 38}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor());
        p.drawRoundedRect(box, 12, 12);
        if (m_busy) {
            const QRectF spin(box.center().x() - 9, box.center().y() - 9, 18, 18);
            paintSpinner(p, spin, Qt::white, 2.2, QDateTime::currentMSecsSinceEpoch());
            return;
        }
        p.setFont(uiFont(14, 700));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, label());
    }

private:
    static QString label() { return QStringLiteral("Включить"); }
    QTimer* m_clock;
    bool m_busy = false;
};

// The page dots: the current one a 24 × 8 bar in the accent, the others 8 × 8 in a faint text colour.
class PageDots : public QWidget {
public:
    explicit PageDots(int count, QWidget* parent = nullptr)
        : QWidget(parent) {
        // One value per page, from 0 for a plain dot to 1 for the full bar. The first starts at 1,
        // so the opening page shows its bar without an animation.
        for (int i = 0; i < count; ++i)
            m_current << new AnimatedValue(this, i == 0 ? 1 : 0, 250, QEasingCurve::InOutCubic);
        setFixedHeight(8);
        followLook(this);
    }
    void setCurrent(int index) {
        for (int i = 0; i < m_current.size(); ++i)
            m_current[i]->setTarget(i == index ? 1 : 0);
    }
    QSize sizeHint() const override {
        // One 24 px bar, the other dots at 8 px and 8 px of gap per dot: for four pages 24 + 24 +
        // 32 = 80, the total paintEvent() reaches at rest.
        return {int(24 + 8 * (m_current.size() - 1) + 8 * m_current.size()), 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor accent = accentColor();
        const QColor faint = withAlpha(subtleText(), 0.3);
        double total = 0;
        for (const AnimatedValue* v : m_current)
            total += 8 + 16 * v->value() + 8;
        // Each dot counts with 4 px of free space on both sides, so the first one starts half a
        // gap in and the row stays centred while the widths animate.
        double x = (width() - total) / 2 + 4;
        for (const AnimatedValue* v : m_current) {
            const double w = 8 + 16 * v->value();
            p.setBrush(mix(faint, accent, v->value()));
            p.drawRoundedRect(QRectF(x, 0, w, 8), 4, 4);
            x += w + 8;
        }
    }

private:
    QList<AnimatedValue*> m_current;
};

// A transparent vertical scroll area around one page's column.
QScrollArea* scrolling(QWidget* column) {
    auto* area = new QScrollArea;
    area->setWidget(column);
    // Has to come after setWidget(), which switches the column's background filling on.
    column->setAutoFillBackground(false); // the glow behind shows through
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(area);
    return area;
}

} // namespace

// ------------------------------------------------------------------ the view

OnboardingScreen::OnboardingScreen(QWidget* parent)
    : Page(parent) {
    setObjectName(QStringLiteral("onboarding"));
    // Lets the screen take keyboard focus, without which keyPressEvent() would not get to see Esc
    // and back.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 20);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 12, 0);
    top->addStretch(1);
    auto* skip =
        new TextAction(QStringLiteral("Пропустить"), std::nullopt, TextRole::Subtle, [this] { finish(); });
    skip->setObjectName(QStringLiteral("skip"));
    m_skip = skip;
    top->addWidget(skip);
    column->addLayout(top);

    m_pager = new Pager(this);
    // Pages are built in index order, and each appends its mascot and text slot to the lists; that
    // is why setPagePosition() may use the page number as the index into both.
    for (int i = 0; i < kPageCount; ++i)
        m_pager->addPage(slidePage(i));
    column->addWidget(m_pager, 1);

    m_dots = new PageDots(kPageCount, this);
    column->addSpacing(12);
    column->addWidget(m_dots);
    column->addSpacing(18);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(24, 0, 24, 0);
    m_next = new PrimaryButton(QStringLiteral("Далее"), [this] { next(); });
    m_next->setObjectName(QStringLiteral("next"));
    m_next->setIcon(bold(icons::arrowRight));
    buttonRow->addWidget(m_next);
    column->addLayout(buttonRow);

    // Follows the page number with its own easing, apart from the pager's scrolling. Both the
    // parallax and tint() read it, so slides and glow move in step.
    m_position = new AnimatedValue(this, 0, kPageMoveMs, QEasingCurve::OutCubic);
    connect(m_position, &AnimatedValue::changed, this, [this] { setPagePosition(m_position->value()); });
    connect(m_pager, &Pager::currentChanged, this, &OnboardingScreen::onPageChanged);
    // Listening to the state, and not to the controls, also picks up choices made elsewhere, such
    // as on the appearance screen opened from the style picker.
    connect(&AppState::instance(), &AppState::changed, this, &OnboardingScreen::refresh);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
    // Sets the first labels and selections. It uses the skip action, the dots and the enable
    // button without null checks, so it must stay after they are made.
    refresh();
}

QWidget* OnboardingScreen::slidePage(int index) {
    const Slide& slide = slides().at(index);
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(24, 8, 24, 16);
    box->setSpacing(0);

    // 200 is a starting size; resizeMascots() swaps the art for one that fits once the screen has
    // a real size.
    auto* mascotSlot = new ShiftedBox(new MascotArt(slide.art, 200));
    m_mascotSlots << mascotSlot;
    box->addWidget(mascotSlot);
    box->addSpacing(20);

    auto* texts = new QWidget;
    auto* textBox = new QVBoxLayout(texts);
    textBox->setContentsMargins(0, 0, 0, 0);
    textBox->setSpacing(12);
    auto* title = new TextLabel(slide.title, TextLook{.size = 26, .weight = 800, .align = Qt::AlignHCenter});
    title->setObjectName(QStringLiteral("slideTitle"));
    textBox->addWidget(title);
    textBox->addWidget(new TextLabel(
        slide.text,
        TextLook{.size = 15.5, .role = TextRole::Subtle, .height = 1.45, .align = Qt::AlignHCenter}));
    auto* textSlot = new ShiftedBox(texts);
    m_textBlocks << textSlot;
    box->addWidget(textSlot);

    if (index == 1) {
        box->addSpacing(24);
        box->addWidget(stylePicker());
    } else if (index == 2) {
        box->addSpacing(24);
        box->addWidget(features());
    } else if (index == 3) {
        box->addSpacing(24);
        box->addWidget(permissions());
    }
    // Takes up the spare height, so short slides stay at the top instead of spreading their parts
    // over the page.
    box->addStretch(1);

    auto* page = scrolling(content);
    page->setObjectName(QStringLiteral("slide%1").arg(index));
    return page;
}

QWidget* OnboardingScreen::stylePicker() {
    auto* picker = new QWidget;
    picker->setObjectName(QStringLiteral("stylePicker"));
    auto* box = new QVBoxLayout(picker);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(18);

    auto* modes = new QHBoxLayout;
    modes->setSpacing(10);
    const QList<std::tuple<ThemeMode, Glyph, QString, QString>> tiles{
        {ThemeMode::Dark, bold(icons::moon), QStringLiteral("Тёмная"), QStringLiteral("dark")},
        {ThemeMode::Light, bold(icons::sun), QStringLiteral("Светлая"), QStringLiteral("light")},
        {ThemeMode::System, bold(icons::devices), QStringLiteral("Как в системе"), QStringLiteral("system")},
    };
    for (const auto& [mode, icon, label, name] : tiles) {
        auto* tile = new ThemeTile(mode, icon, label);
        tile->setObjectName(QStringLiteral("theme_") + name);
        m_themeTiles << tile;
        modes->addWidget(tile);
    }
    // The tiles had no parent so far; they get one here, since box is already installed on the
    // picker.
    box->addLayout(modes);

    auto* swatches = new SwatchRow;
    // Kept in the screen's own list as well, so refresh() can mark the chosen accent; the row
    // stays the owner.
    for (AccentSwatch* swatch : swatches->swatches())
        m_swatches << swatch;
    box->addWidget(swatches);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addStretch(1);
    for (const Opt& option : bubbleStyleOptions)
        if (!option.premium) {
            auto* chip = new ChoiceChip(option.id, option.title);
            m_chips << chip;
            chips->addWidget(chip);
        }
    chips->addStretch(1);
    box->addLayout(chips);

    auto* more =
        new TextAction(QStringLiteral("Все настройки оформления"), bold(icons::palette), TextRole::Accent,
                       [this] { fireAndForget(routes::open(this, routes::Screen::Appearance)); });
    more->setObjectName(QStringLiteral("allAppearance"));
    box->addWidget(more, 0, Qt::AlignHCenter);
    return picker;
}

QWidget* OnboardingScreen::features() {
    auto* card = new Card;
    card->setObjectName(QStringLiteral("features"));
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(14, 10, 14, 10);
    box->setSpacing(2);
    box->addWidget(new FeatureRow(bold(icons::circleDashed), 0xFFEC4899, QStringLiteral("Истории"),
                                  QStringLiteral("Текст, стикеры, музыка и погода")));
    box->addWidget(new FeatureRow(bold(icons::gift), 0xFFF59E0B, QStringLiteral("Подарки"),
                                  QStringLiteral("От роз до легендарных драконов")));
    box->addWidget(new FeatureRow(fill(icons::sparkle), 0xFF0EA5E9, QStringLiteral("Кристаллы"),
                                  QStringLiteral("Ежедневный бонус — заходи каждый день")));
    box->addWidget(new FeatureRow(fill(icons::sparkle), 0xFF7C6CFF, QStringLiteral("Эффекты и капсулы"),
                                  QStringLiteral("Салют на весь экран и письма в будущее")));
    return card;
}

QWidget* OnboardingScreen::permissions() {
    auto* card = new Card;
    card->setObjectName(QStringLiteral("permissions"));
    auto* box = new QVBoxLayout(card);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(14);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new IconTile(IconPlate{.icon = bold(icons::bell), .size = 40}), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLabel(QStringLiteral("Уведомления"), TextLook{.size = 15, .weight = 700}));
    texts->addWidget(new TextLabel(QStringLiteral("Сообщения, подарки и реакции"),
                                   TextLook{.size = 13, .role = TextRole::Subtle}));
    row->addLayout(texts, 1);
    // askNotif() is a coroutine and the tap handler can't wait for it, so it is started and left
    // to run. It guards itself against a screen that goes away in the meantime.
    auto* enable = new EnableButton([this] { fireAndForget(askNotif()); });
    m_enable = enable;
    row->addWidget(enable, 0, Qt::AlignVCenter);
    box->addLayout(row);

    auto* note = new QHBoxLayout;
    note->setSpacing(8);
    auto* shield = new IconTile(IconPlate{.icon = bold(icons::microphone), .size = 22});
    note->addWidget(shield, 0, Qt::AlignTop);
    note->addWidget(
        new TextLabel(QStringLiteral("Микрофон, камеру и геолокацию спросим только когда понадобятся"),
                      TextLook{.size = 12.5, .role = TextRole::Subtle}),
        1);
    box->addLayout(note);
    return card;
}

// ------------------------------------------------------------------ following the state and the page

int OnboardingScreen::currentIndex() const {
    // Pins the pager's index to a real page, so that the dots and next() have a valid page to work
    // from whatever the pager reports.
    return std::clamp(m_pager->currentIndex(), 0, kPageCount - 1);
}

// Blends the colours of the two pages the position lies between: at 1.25 it is three quarters of
// slide 1 and a quarter of slide 2. On the last page both ends are the same slide, so the index
// never runs past the list.
QColor OnboardingScreen::tint() const {
    const double page = std::clamp(m_position->value(), 0.0, double(kPageCount - 1));
    const int from = int(std::floor(page));
    const int to = std::min(from + 1, kPageCount - 1);
    return mix(QColor::fromRgba(slides().at(from).color), QColor::fromRgba(slides().at(to).color),
               page - from);
}

void OnboardingScreen::onPageChanged(int index) {
    m_position->setTarget(index);
    refresh();
}

// Mascots and texts of the pages either side of the position slide, fade and shrink with it.
void OnboardingScreen::setPagePosition(double page) {
    for (int i = 0; i < kPageCount; ++i) {
        // d is 0 for the page in view, positive for pages already passed and negative for those to
        // come. At position 0.5, slide 0 has d = 0.5 and its mascot moves 35 px right, while slide
        // 1 has -0.5 and moves 35 px left.
        const double d = std::clamp(page - i, -1.0, 1.0);
        auto* mascot = static_cast<ShiftedBox*>(m_mascotSlots.at(i));
        mascot->setShift(70 * d);
        if (auto* art = mascot->child()) {
            auto* effect = qobject_cast<MotionEffect*>(art->graphicsEffect());
            // The effect exists only while a page is off its place. At rest it is removed, so the
            // mascot is painted directly and not through an effect.
            if (std::abs(d) > 0.001) {
                if (!effect) {
                    effect = new MotionEffect(art);
                    art->setGraphicsEffect(effect);
                }
                // Full strength at rest, down to 0.3 opacity and 0.85 scale a whole page away;
                // halfway that is 0.65 and 0.925.
                effect->setOpacity(std::clamp(0.3 + 0.7 * (1 - std::abs(d)), 0.0, 1.0));
                effect->setScale(0.85 + 0.15 * (1 - std::abs(d)));
            } else if (effect) {
                // Qt deletes the effect here, so the pointer must not be used after this.
                art->setGraphicsEffect(nullptr);
            }
        }
        // Texts move 30 px against the mascot's 70, and this difference gives the depth.
        static_cast<ShiftedBox*>(m_textBlocks.at(i))->setShift(30 * d);
    }
    // The glow's colour depends on the position too, so the screen itself has to repaint with each
    // step.
    update();
}

// Brings the controls in line with the state and the current page. It only reads and sets, so any
// change may call it again. The casts are unchecked: each list and pointer must hold just the
// class it is cast to here.
void OnboardingScreen::refresh() {
    const AppState& app = appState();
    const bool last = isLast();
    static_cast<TextAction*>(m_skip)->setShown(!last);
    m_next->setLabel(last ? QStringLiteral("Начать общение") : QStringLiteral("Далее"));
    m_next->setIcon(last ? fill(icons::paperPlaneRight) : bold(icons::arrowRight));
    static_cast<PageDots*>(m_dots)->setCurrent(currentIndex());
    for (QWidget* w : m_themeTiles) {
        auto* tile = static_cast<ThemeTile*>(w);
        tile->setSelected(tile->mode() == app.themeMode());
    }
    for (QWidget* w : m_swatches) {
        auto* swatch = static_cast<AccentSwatch*>(w);
        swatch->setChecked(swatch->colour() == app.accent());
    }
    const QString bubble = app.bubbleStyleEff();
    for (QWidget* w : m_chips) {
        auto* chip = static_cast<ChoiceChip*>(w);
        chip->setSelected(chip->id() == bubble);
    }
    static_cast<EnableButton*>(m_enable)->setBusy(m_asking);
    update();
}

void OnboardingScreen::resizeMascots() {
    // Takes the smaller of 72 % of the width and 34 % of the height: at 400 x 800 that is min(288,
    // 272) = 272.
    const double size = std::floor(std::min(0.72 * width(), 0.34 * height()));
    // Changes under 2 px are ignored, so dragging a window edge does not rebuild the art at every
    // step; a screen without a size is skipped too.
    if (size <= 0 || std::abs(size - m_mascotSize) < 2) return;
    m_mascotSize = size;
    for (int i = 0; i < kPageCount; ++i)
        static_cast<ShiftedBox*>(m_mascotSlots.at(i))->setChild(new MascotArt(slides().at(i).art, size));
    // The new art carries no effect, so the fade, scale and shift for the current position are
    // applied again, even in the middle of a page move.
    setPagePosition(m_position->value());
}

void OnboardingScreen::paintEvent(QPaintEvent* event) {
    // The base class paints first, so that the glow lies over whatever it draws.
    Page::paintEvent(event);
    QPainter p(this);
    const Theme& theme = Theme::current();
    // A soft glow of the slide's colour behind the mascot.
    const double w = width();
    // Wider than the screen and starting above it: at width 400 it spans x from -120 to 520 and y
    // from -60 to 440, so the fade-out at the sides falls outside the view.
    const QRectF glow(-0.3 * w, -0.15 * w, 1.6 * w, 1.25 * w);
    QRadialGradient gradient(glow.center(), 1.0);
    // Coordinates now run from 0 to 1 across the filled rectangle, so centre 0.5 and radius 0.5
    // make an ellipse that just touches its edges. These setters replace the values given to the
    // constructor.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setCenter(0.5, 0.5);
    gradient.setFocalPoint(0.5, 0.5);
    gradient.setRadius(0.5);
    const QColor colour = tint();
    gradient.setColorAt(0, withAlpha(colour, theme.isDark() ? 0.32 : 0.22));
    gradient.setColorAt(1, withAlpha(colour, 0));
    p.fillRect(glow, gradient);
}

void OnboardingScreen::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    resizeMascots();
}

// The onboarding leaves only through "Пропустить" or its last button: Esc and back do nothing.
void OnboardingScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // Accepting the event stops Qt from passing the key on to the parent widgets, which could
        // act on it.
        event->accept();
        return;
    }
    Page::keyPressEvent(event);
}

// ------------------------------------------------------------------ acting

void OnboardingScreen::next() {
    if (isLast()) {
        finish();
        return;
    }
    m_pager->setCurrentIndex(currentIndex() + 1, motionEnabled());
}

void OnboardingScreen::finish() {
    // Both the skip action and the last button lead here, and a second tap can arrive while the
    // screen is leaving; only the first one counts.
    if (m_finishing) return;
    m_finishing = true;
    // Stored before the screen is removed, so the onboarding counts as done even if no Navigator
    // is found. Nothing may touch the screen after remove().
    appState().setOnboardingDone();
    if (Navigator* navigator = Navigator::of(this)) navigator->remove(this);
}

QCoro::Task<> OnboardingScreen::askNotif() {
    if (m_asking) co_return;
    // The screen can be destroyed while the coroutine waits, and this would then dangle. The
    // guarded pointer turns null in that case and is checked before any member is used again.
    QPointer<OnboardingScreen> self(this);
    m_asking = true;
    // Shows the spinner and disables the button before the wait begins; the call after the wait
    // undoes both.
    refresh();
    co_await Push::registerDevice();
    if (!self) co_return;
    m_asking = false;
    refresh();
    toast(this, QStringLiteral("Уведомления можно включить позже в настройках телефона"), false,
          bold(icons::bellSlash));
}

// ------------------------------------------------------------------ entry

QCoro::Task<> maybeShowOnboarding(QWidget* context) {
    if (appState().onboardingDone()) co_return;
    Navigator* navigator = Navigator::of(context);
    if (!navigator) co_return;
    RouteOptions options;
    options.transition = QStringLiteral("fade");
    options.durationMs = OnboardingScreen::kEntranceMs;
    co_await navigator->pushForResult(new OnboardingScreen(), options);
}
