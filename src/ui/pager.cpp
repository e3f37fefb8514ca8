/*
 * Lays pages side by side around one fractional position and turns drags, horizontal wheel scrolls
 * and calls into changes of it. Input comes through an event filter on the whole application, so a
 * drag that began on a child can be taken over. Every change goes through setPosition, which moves
 * the pages and reports it. The end of a drag or a pause of the wheel leads to settleFrom, which
 * picks a whole page and slides there with animateTo. At most one slide runs: a new one stops the
 * old one first.
 */
#include "ui/pager.h"

#include "ui/anim_clock.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

namespace {

// A wheel scroll has no release to settle on, so this long without a wheel event counts as its
// end.
constexpr int kWheelIdleMs = 140;
// A fling faster than this moves one page on even when the drag ended short of the middle.
constexpr double kFlingPagesPerSecond = 1.2;

} // namespace

Pager::Pager(QWidget* parent)
    : QWidget(parent)
    , m_wheelIdle(new QTimer(this)) {
    m_wheelIdle->setSingleShot(true);
    m_wheelIdle->setInterval(kWheelIdleMs);
    connect(m_wheelIdle, &QTimer::timeout, this, [this] { settleFrom(0); });
    // Drags start on any child (a list, a button): the pager watches the mouse before they do.
    qApp->installEventFilter(this);
}

Pager::~Pager() {
    qApp->removeEventFilter(this);
    stopSlide();
}

void Pager::addPage(QWidget* page) {
    if (!page) return;
    page->setParent(this);
    m_pages.append(page);
    page->show();
    layoutPages();
}

int Pager::count() const {
    return int(m_pages.size());
}

QWidget* Pager::page(int index) const {
    return index >= 0 && index < m_pages.size() ? m_pages[index].data() : nullptr;
}

int Pager::currentIndex() const {
    return m_reported;
}

bool Pager::isMoving() const {
    return m_slide || m_dragging || m_wheelIdle->isActive();
}

// A jump, also taken when the pager is hidden or motion is off, reports the new position but emits
// no settled.
void Pager::setCurrentIndex(int index, bool animated) {
    if (count() == 0) return;
    index = qBound(0, index, count() - 1);
    if (animated && motionEnabled() && isVisible()) {
        animateTo(index, kSettleMs, QEasingCurve::OutCubic);
        return;
    }
    stopSlide();
    setPosition(index);
}

void Pager::animateTo(int index, int durationMs, QEasingCurve curve) {
    if (count() == 0) return;
    index = qBound(0, index, count() - 1);
    stopSlide();
    m_wheelIdle->stop();
    m_dragging = false;
    m_pressed = false;
    auto* slide = new QVariantAnimation(this);
    slide->setDuration(qMax(1, durationMs));
    slide->setEasingCurve(curve);
    // Starting from the current position lets a new slide take over an interrupted one without a
    // jump. Both ends are doubles because QVariantAnimation interpolates only between values of
    // one type.
    slide->setStartValue(m_position);
    slide->setEndValue(double(index));
    connect(slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setPosition(v.toDouble()); });
    connect(slide, &QVariantAnimation::finished, this, [this, slide, index] {
        if (m_slide != slide) return;
        // Cleared before settled goes out, so a listener no longer finds this slide running and
        // may start another.
        m_slide = nullptr;
        slide->deleteLater();
        setPosition(index);
        Q_EMIT settled(index);
    });
    m_slide = slide;
    slide->start();
}

void Pager::stopSlide() {
    if (!m_slide) return;
    QVariantAnimation* slide = m_slide;
    m_slide = nullptr;
    // A stopped slide never reports its end: only the latest move settles.
    slide->disconnect(this);
    slide->stop();
    // Deleted later because a listener to positionChanged may get here from within the slide's own
    // signal.
    slide->deleteLater();
}

void Pager::setPosition(double position) {
    position = qBound(0.0, position, maxPosition());
    if (position != m_position) {
        m_position = position;
        layoutPages();
        Q_EMIT positionChanged(position);
    }
    // The current page flips halfway: 0.49 still reports page 0, 0.5 reports page 1.
    const int nearest = int(std::lround(position));
    if (nearest != m_reported) {
        m_reported = nearest;
        Q_EMIT currentChanged(nearest);
    }
}

void Pager::layoutPages() {
    const int w = width();
    for (int i = 0; i < m_pages.size(); ++i) {
        QWidget* p = m_pages[i];
        // A page deleted elsewhere leaves an empty slot, so the others keep their indexes and
        // places.
        if (!p) continue;
        // At position 1.25 and 400 px width, page 1 stands at -100 and page 2 at 300.
        const int x = int(std::lround((i - m_position) * w));
        p->setGeometry(x, 0, w, height());
    }
}

void Pager::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPages();
}

void Pager::settleFrom(double velocity) {
    double target = std::round(m_position);
    if (std::abs(velocity) > kFlingPagesPerSecond) {
        target = velocity > 0 ? std::ceil(m_position) : std::floor(m_position);
        // A fling from a resting page still moves one page.
        if (target == m_pressPosition && m_dragging) target += velocity > 0 ? 1 : -1;
    }
    target = qBound(0.0, target, maxPosition());
    if (!motionEnabled()) {
        setPosition(target);
        Q_EMIT settled(int(target));
        return;
    }
    // Short ways take less time, but at least 80 ms: half a page takes 195 ms, two thirds or more
    // the full 260.
    const int ms = qMax(80, int(kSettleMs * qMin(1.0, std::abs(target - m_position) * 1.5)));
    animateTo(int(target), ms, QEasingCurve::OutCubic);
}

bool Pager::isInside(QObject* watched) const {
    auto* w = qobject_cast<QWidget*>(watched);
    return w && isVisible() && (w == this || isAncestorOf(w));
}

bool Pager::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease &&
        type != QEvent::Wheel)
        return false;
    if (!isInside(watched) || width() <= 0) return false;

    if (type == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QPointF delta = wheel->pixelDelta();
        if (delta.isNull()) delta = QPointF(wheel->angleDelta()) / 8.0 * 3; // a notch moves 45 px
        // Shift turns a vertical wheel sideways on most platforms.
        if (wheel->modifiers() & Qt::ShiftModifier && delta.x() == 0) delta = QPointF(delta.y(), 0);
        // Mainly vertical scrolls are left to the lists inside the pages.
        if (std::abs(delta.x()) <= std::abs(delta.y())) return false;
        stopSlide();
        setPosition(m_position - delta.x() / width());
        m_wheelIdle->start();
        return true;
    }

    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF global = mouse->globalPosition();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton) return false;
        m_pressed = true;
        m_dragging = false;
        m_pressPos = global;
        m_lastPos = global;
        m_lastMoveMs = AnimClock::instance().nowMs();
        m_velocity = 0;
        return false; // the child still gets its press
    }
    if (!m_pressed) return false;
    if (type == QEvent::MouseMove) {
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_pressed = m_dragging = false;
            return false;
        }
        const QPointF moved = global - m_pressPos;
        if (!m_dragging) {
            // A drag needs 10 px sideways and more sideways than vertical movement; until then the
            // child keeps getting the moves.
            if (std::abs(moved.x()) < kDragSlop || std::abs(moved.x()) <= std::abs(moved.y())) return false;
            m_dragging = true;
            stopSlide();
            m_pressPosition = std::round(m_position);
            // Measuring restarts here, so the pages don't jump by the distance already moved, and
            // a slide caught midway goes on from where it stopped.
            m_pressPos = global;
            m_pressPosition = m_position;
            grabMouse();
        }
        const qint64 now = AnimClock::instance().nowMs();
        const double dt = qMax<qint64>(1, now - m_lastMoveMs) / 1000.0;
        // On a 400 px wide pager, 8 px to the left in 16 ms gives 1.25 pages per second, just
        // enough for a fling.
        m_velocity = -(global.x() - m_lastPos.x()) / width() / dt;
        m_lastPos = global;
        m_lastMoveMs = now;
        setPosition(m_pressPosition - (global.x() - m_pressPos.x()) / width());
        return true;
    }
    // Release
    const bool wasDragging = m_dragging;
    m_pressed = false;
    if (!wasDragging) return false;
    releaseMouse();
    // A pause before letting go is no fling.
    if (AnimClock::instance().nowMs() - m_lastMoveMs > 100) m_velocity = 0;
    // The drag may have begun between pages, while settleFrom compares its whole-page target with
    // this value. It also reads m_dragging, which is therefore cleared only afterwards.
    m_pressPosition = std::round(m_pressPosition);
    settleFrom(m_velocity);
    m_dragging = false;
    return true;
}
