/*
 * Draws a horizontal slider and turns mouse and keyboard input into a value within a range,
 * optionally held to equal divisions. Mouse positions go through valueAt and keys through step
 * into pick, which snaps, stores, repaints and emits moved; setValue stores a value from code
 * without snapping or emitting. While the thumb of a labelled slider is held, setHeld keeps a
 * bubble on the window, and a change of value or label has placeBubble write and move it anew.
 * Painting and the bubble both take the thumb's place from xOf.
 */
#include "ui/value_slider.h"

#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kTrack = 4;
constexpr double kSidePad = 12; // the thumb's room at either end
constexpr double kBubbleHeight = 28;
constexpr double kBubbleGap = 6;

// The label above a held thumb. It lives on the window so that it may stand outside the slider.
class LabelBubble : public QWidget {
public:
    explicit LabelBubble(QWidget* window)
        : QWidget(window) {
        // The bubble lies over other widgets of the window and must not take their mouse events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(const QString& text) {
        if (text == m_text) return;
        m_text = text;
        resize(int(std::ceil(std::max(kBubbleHeight + 8, textWidth(text, font()) + 20))), int(kBubbleHeight));
        update();
    }
    QString text() const { return m_text; }
    QFont font() const { return uiFont(13, 700); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentColor();
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(font());
        p.setPen(Theme::current().onAccent);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// A maximum below the minimum is raised to it, since std::clamp needs ordered bounds. Zero or
// negative divisions mean a continuous slider.
ValueSlider::ValueSlider(double minimum, double maximum, int divisions, QWidget* parent)
    : QWidget(parent)
    , m_min(minimum)
    , m_max(std::max(minimum, maximum))
    , m_divisions(std::max(0, divisions))
    , m_value(minimum) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    followLook(this);
}

ValueSlider::~ValueSlider() {
    // The bubble is a child of the window, so it would outlive the slider if it were not deleted
    // here.
    delete m_bubble.data();
}

void ValueSlider::setValue(double value) {
    // NaN and infinities show at an end rather than off the track.
    const double v = std::isnan(value) ? m_min : std::clamp(value, m_min, m_max);
    if (v == m_value) return;
    m_value = v;
    if (m_bubble) placeBubble();
    update();
}

void ValueSlider::setLabel(Label label) {
    m_label = std::move(label);
    if (m_bubble) placeBubble();
}

QString ValueSlider::label() const {
    return m_label ? m_label(m_value) : QString();
}

// With 0 to 10 in 4 divisions the step is 2.5, so 6 is 2.4 steps, rounds to 2 and becomes 5.
double ValueSlider::snapped(double value) const {
    const double v = std::clamp(value, m_min, m_max);
    // An empty range would make the step zero and the division below meaningless.
    if (m_divisions == 0 || m_max == m_min) return v;
    const double stepSize = (m_max - m_min) / m_divisions;
    return m_min + std::round((v - m_min) / stepSize) * stepSize;
}

double ValueSlider::step() const {
    return (m_max - m_min) / (m_divisions > 0 ? m_divisions : 100);
}

// The inverse of xOf: at 224 px wide the track spans 200, so for 0 to 100 an x of 62 gives 50 /
// 200 × 100 = 25. An x past either end is clamped by snapped.
double ValueSlider::valueAt(double x) const {
    const double span = width() - 2 * kSidePad;
    if (span <= 0 || m_max == m_min) return m_min;
    return snapped(m_min + (x - kSidePad) / span * (m_max - m_min));
}

double ValueSlider::xOf(double value) const {
    const double span = std::max(0.0, width() - 2 * kSidePad);
    const double share = m_max == m_min ? 0 : (std::clamp(value, m_min, m_max) - m_min) / (m_max - m_min);
    return kSidePad + share * span;
}

// Snapping comes before the comparison, so a drag within one division emits nothing. The signal
// goes out last, when the value and the bubble are already up to date for its receivers.
void ValueSlider::pick(double value) {
    const double v = snapped(value);
    if (v == m_value) return;
    m_value = v;
    if (m_bubble) placeBubble();
    update();
    Q_EMIT moved(v);
}

QSize ValueSlider::sizeHint() const {
    return {200, kHeight};
}

QSize ValueSlider::minimumSizeHint() const {
    return {int(2 * kSidePad + 40), kHeight};
}

void ValueSlider::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    const QColor accent = accentColor();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double cy = height() / 2.0;
    const double left = kSidePad;
    const double right = std::max(left, width() - kSidePad);
    const double x = xOf(m_value);
    const bool enabled = isEnabled();
    const QColor active = enabled ? accent : withAlpha(theme.onSurface, 0.38);
    const QColor inactive = enabled ? theme.sliderInactive : withAlpha(theme.onSurface, 0.12);

    p.setPen(Qt::NoPen);
    p.setBrush(inactive);
    // Half the thickness is added at each end so that the rounded caps are centred on the
    // outermost thumb positions.
    p.drawRoundedRect(QRectF(left - kTrack / 2, cy - kTrack / 2, right - left + kTrack, kTrack), kTrack / 2,
                      kTrack / 2);
    p.setBrush(active);
    p.drawRoundedRect(QRectF(left - kTrack / 2, cy - kTrack / 2, x - left + kTrack, kTrack), kTrack / 2,
                      kTrack / 2);
    // Above 40 divisions the marks are left out, but picked values still snap.
    if (m_divisions > 0 && m_divisions <= 40) {
        for (int i = 0; i <= m_divisions; ++i) {
            const double tx = left + (right - left) * i / m_divisions;
            p.setBrush(tx <= x ? withAlpha(theme.onAccent, 0.55) : withAlpha(active, 0.55));
            p.drawEllipse(QPointF(tx, cy), 1, 1);
        }
    }
    if (enabled && (m_held || m_hovered || hasFocus())) {
        p.setBrush(withAlpha(accent, m_held ? 0.16 : 0.1));
        p.drawEllipse(QPointF(x, cy), kThumb, kThumb);
    }
    paintShadow(p, QRectF(x - kThumb / 2, cy - kThumb / 2, kThumb, kThumb), Corners::all(kThumb / 2),
                BoxShadow{QColor(0, 0, 0, 50), QPointF(0, 1), 3, 0});
    p.setBrush(active);
    p.drawEllipse(QPointF(x, cy), kThumb / 2, kThumb / 2);
}

void ValueSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setHeld(true);
    pick(valueAt(event->position().x()));
    event->accept();
}

void ValueSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_held) return QWidget::mouseMoveEvent(event);
    pick(valueAt(event->position().x()));
    event->accept();
}

void ValueSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_held) return QWidget::mouseReleaseEvent(event);
    setHeld(false);
    event->accept();
}

void ValueSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        pick(m_value - step());
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        pick(m_value + step());
        break;
    case Qt::Key_PageDown:
        // With divisions a page is a single step; without them it is ten hundredths, a tenth of
        // the range.
        pick(m_value - step() * (m_divisions > 0 ? 1 : 10));
        break;
    case Qt::Key_PageUp:
        pick(m_value + step() * (m_divisions > 0 ? 1 : 10));
        break;
    case Qt::Key_Home:
        pick(m_min);
        break;
    case Qt::Key_End:
        pick(m_max);
        break;
    default:
        // The base class ignores the key, so it goes on to the parent widget.
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void ValueSlider::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ValueSlider::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ValueSlider::hideEvent(QHideEvent* event) {
    // A slider hidden while held may get no release, and its bubble on the window would stay in
    // view.
    setHeld(false);
    QWidget::hideEvent(event);
}

void ValueSlider::setHeld(bool held) {
    if (held == m_held) return;
    m_held = held;
    // A slider that is itself the window has no room around it for a bubble, and one without a
    // label has nothing to show.
    if (held && m_label && window() != this) {
        m_bubble = new LabelBubble(window());
        placeBubble();
        m_bubble->show();
        m_bubble->raise();
    } else if (!held) {
        delete m_bubble.data();
    }
    update();
}

void ValueSlider::placeBubble() {
    auto* bubble = static_cast<LabelBubble*>(m_bubble.data());
    // The text is set first because it resizes the bubble, and the new width is needed for
    // centring below.
    bubble->setText(label());
    const QPoint thumb = mapTo(window(), QPoint(int(std::lround(xOf(m_value))), height() / 2));
    bubble->move(thumb.x() - bubble->width() / 2, thumb.y() - int(kThumb / 2 + kBubbleGap + kBubbleHeight));
}
