/*
 * Keeps one value within a range, maps it to a thumb on a gradient track and back, and repaints
 * when it changes. Mouse and keys both go through moveTo(), which emits moved(), while setValue()
 * changes the value silently. A drag lasts from a left press to the left release.
 */
#include "ui/gradient_slider.h"

#include "ui/painting.h"
#include "ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

// A maximum below the minimum is raised to it, since std::clamp needs its bounds in order.
GradientSlider::GradientSlider(double minimum, double maximum, QWidget* parent)
    : QWidget(parent)
    , m_min(minimum)
    , m_max(std::max(minimum, maximum))
    , m_value(minimum) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void GradientSlider::setStops(const QList<QColor>& colors) {
    if (colors == m_stops) return;
    m_stops = colors;
    update();
}

// Being silent, it can be called from a handler of moved() without starting a loop.
void GradientSlider::setValue(double value) {
    value = std::clamp(value, m_min, m_max);
    if (value == m_value) return;
    m_value = value;
    update();
}

// The reverse of thumbCenter(). At a width of 240 the thumb's centre travels 208 from x = 16, so x
// = 120 gives half the range; positions beyond the ends give the ends.
double GradientSlider::valueAt(double x) const {
    const double share = std::clamp((x - travelLeft()) / travelWidth(), 0.0, 1.0);
    return m_min + share * (m_max - m_min);
}

QPointF GradientSlider::thumbCenter() const {
    // An empty range would divide by zero, so its thumb rests at the left end.
    const double share = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0;
    return QPointF(travelLeft() + share * travelWidth(), height() / 2.0);
}

// Emits only on a real change, so pushing against an end stays quiet.
void GradientSlider::moveTo(double value) {
    value = std::clamp(value, m_min, m_max);
    if (value == m_value) return;
    m_value = value;
    update();
    Q_EMIT moved(m_value);
}

void GradientSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const double radius = box.height() / 2;
    QLinearGradient gradient(box.topLeft(), box.topRight());
    if (m_stops.size() == 1) gradient.setColorAt(0, m_stops.first());
    // The size check also keeps the division by size - 1 away from zero.
    for (qsizetype i = 0; m_stops.size() > 1 && i < m_stops.size(); ++i)
        gradient.setColorAt(double(i) / double(m_stops.size() - 1), m_stops[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(m_stops.isEmpty() ? QBrush(Theme::current().sliderInactive) : QBrush(gradient));
    p.drawRoundedRect(box, radius, radius);

    const QRectF thumb(thumbCenter() - QPointF(kThumb / 2, kThumb / 2), QSizeF(kThumb, kThumb));
    paintShadow(p, thumb, Corners::all(kThumb / 2), BoxShadow{QColor(0, 0, 0, 70), QPointF(0, 1.5), 6, 0});
    p.setBrush(Qt::white);
    if (hasFocus()) p.setPen(QPen(Theme::current().accent, 2));
    // Drawn 1 inside, so that the focus pen of width 2 ends at the thumb's full size.
    p.drawEllipse(thumb.adjusted(1, 1, -1, -1));
}

void GradientSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_dragging = true;
    // A press on the track brings the thumb there at once.
    moveTo(valueAt(event->position().x()));
}

void GradientSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) moveTo(valueAt(event->position().x()));
}

void GradientSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (m_dragging && event->button() == Qt::LeftButton) {
        moveTo(valueAt(event->position().x()));
        m_dragging = false;
    }
}

void GradientSlider::keyPressEvent(QKeyEvent* event) {
    // A range of 0 to 360 moves by 3.6, or 36 with the page keys; moveTo() stops at the ends.
    const double step = (m_max - m_min) / 100;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        moveTo(m_value - step);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        moveTo(m_value + step);
        break;
    case Qt::Key_PageDown:
        moveTo(m_value - step * 10);
        break;
    case Qt::Key_PageUp:
        moveTo(m_value + step * 10);
        break;
    case Qt::Key_Home:
        moveTo(m_min);
        break;
    case Qt::Key_End:
        moveTo(m_max);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void GradientSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The ring around the thumb depends on the focus.
    update();
}

void GradientSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
