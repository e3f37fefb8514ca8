/*
 * Moves, fades and pulses widgets by turning animation values into repaints. Pressable and
 * FadeSlideIn feed a MotionEffect, which switches itself off at rest; AnimatedValue, fadeIn and
 * Shimmer keep a number and repaint the widget that draws with it. In Pressable a mouse press sets
 * m_tracking, and clearing that flag is what cancels both the tap and the long press. FadeSlideIn
 * starts from a show event and plays once. Tap and long press actions may delete the widget, so a
 * QPointer guards the signal that follows them.
 */
#include "ui/motion.h"
#include "ui/ui_common.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

// ------------------------------------------------------------------ MotionEffect

MotionEffect::MotionEffect(QObject* parent)
    : QGraphicsEffect(parent) {
    // The starting values are the resting ones, so the effect stays off until sync() sees one of
    // them change.
    setEnabled(false);
}

void MotionEffect::setScale(double scale) {
    if (scale == m_scale) return;
    m_scale = scale;
    sync();
}

void MotionEffect::setOpacity(double opacity) {
    if (opacity == m_opacity) return;
    m_opacity = opacity;
    sync();
}

void MotionEffect::setShift(double dy) {
    if (dy == m_shift) return;
    m_shift = dy;
    // boundingRectFor() depends on the shift, so Qt has to be told that the area changed; scale
    // and opacity leave it as it was.
    updateBoundingRect();
    sync();
}

void MotionEffect::sync() {
    // At rest the widget paints directly, without an offscreen copy.
    setEnabled(!(m_scale == 1 && m_opacity == 1 && m_shift == 0));
    update();
}

QRectF MotionEffect::boundingRectFor(const QRectF& rect) const {
    // Covers both the resting and the shifted place: a 100 px high rect shifted by 20 gives 120
    // px, from 0 to 120.
    return rect.united(rect.translated(0, m_shift));
}

void MotionEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    // Multiplied, not set, so an opacity already on the painter still counts.
    painter->setOpacity(painter->opacity() * m_opacity);
    if (m_scale == 1) {
        // A slide alone moves by whole device pixels: the copy is blended as it is, not resampled.
        const qreal ratio = std::max<qreal>(1.0, pixmap.devicePixelRatio());
        // With a ratio of 1.5 a shift of 3.5 is 5.25 device pixels, rounded to 5, so the picture
        // moves by 3.33 logical pixels.
        painter->translate(0, std::round(m_shift * ratio) / ratio);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(0, m_shift);
    // Moving the centre to the origin, scaling and moving back keeps the centre in place; scaling
    // alone would pull the widget towards the painter's origin.
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

// ------------------------------------------------------------------ Pressable

Pressable::Pressable(QWidget* parent)
    : QWidget(parent) {
    m_longPressTimer = new QTimer(this);
    m_longPressTimer->setObjectName(QStringLiteral("longPress")); // tests run it out by hand
    m_longPressTimer->setSingleShot(true);
    m_longPressTimer->setInterval(kLongPressMs);
    connect(m_longPressTimer, &QTimer::timeout, this, [this] {
        // The press has already ended or left the area.
        if (!m_tracking) return;
        // Cleared before the action runs, so the mouse release that follows the long press does
        // not count as a tap as well.
        m_tracking = false;
        setPressed(false);
        QPointer<Pressable> self(this);
        // Runs a copy, because the action may replace m_onLongPress or delete this widget while it
        // is running.
        if (auto action = m_onLongPress) action();
        if (self) Q_EMIT longPressed();
    });
}

Pressable::Pressable(QWidget* content, std::function<void()> onTap, double pressScale, QWidget* parent)
    : Pressable(parent) {
    m_pressScale = pressScale;
    setContent(content);
    setTapAction(std::move(onTap));
}

void Pressable::setContent(QWidget* content) {
    if (content == m_content) return;
    // Deleting the old content also takes it out of the layout, so the box made below can be used
    // again for the next one.
    delete m_content;
    m_content = content;
    if (!content) return;
    auto* box = qobject_cast<QVBoxLayout*>(layout());
    if (!box) {
        box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
    }
    box->addWidget(content);
}

void Pressable::setTapAction(std::function<void()> action) {
    m_onTap = std::move(action);
    // Without a tap action nothing may stay pressed, so a press in progress is let go here.
    if (!m_onTap) setPressed(false);
    updateCursor();
}

void Pressable::setLongPressAction(std::function<void()> action) {
    m_onLongPress = std::move(action);
    updateCursor();
}

void Pressable::setPressScale(double scale) {
    m_pressScale = scale;
}

void Pressable::updateCursor() {
    if (m_onTap || m_onLongPress)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void Pressable::setPressed(bool pressed) {
    if (pressed == m_pressed) return;
    m_pressed = pressed;
    // With motion off the state still changes and feedbackChanged() still runs; just the shrinking
    // is left out.
    animateScaleTo(pressed && motionEnabled() ? m_pressScale : 1.0);
    feedbackChanged();
}

void Pressable::animateScaleTo(double target) {
    // Captures nothing but this, so the copy connected when the animation is first made also
    // serves every later target.
    auto apply = [this](double scale) {
        m_scale = scale;
        if (m_effect) m_effect->setScale(scale);
        Q_EMIT visualScaleChanged();
    };
    // Made on the first real shrink, so a pressable with a press scale of 1 gets no graphics
    // effect from here. The widget owns the effect once it is set.
    if (!m_effect && target != 1.0) {
        m_effect = new MotionEffect(this);
        setGraphicsEffect(m_effect);
    }
    // Stopped before the comparison below: on a very quick release m_scale may still be 1, and
    // returning with the animation running would let it shrink after the press had ended.
    if (m_scaleAnimation) m_scaleAnimation->stop();
    // Rows that do not shrink stay at 1: no frames, and no halo read again for nothing.
    if (target == m_scale) return;
    // Reached when motion is switched off while the widget is still shrunk; it goes back to 1 in
    // one step.
    if (!motionEnabled()) {
        apply(target);
        return;
    }
    if (!m_scaleAnimation) {
        m_scaleAnimation = new QVariantAnimation(this);
        m_scaleAnimation->setDuration(120);
        m_scaleAnimation->setEasingCurve(QEasingCurve::OutQuad);
        connect(m_scaleAnimation, &QVariantAnimation::valueChanged, this,
                [apply](const QVariant& v) { apply(v.toDouble()); });
    }
    // Starts from the scale drawn now. Let go halfway at 0.98, it grows from 0.98 instead of first
    // jumping to 0.96.
    m_scaleAnimation->setStartValue(m_scale);
    m_scaleAnimation->setEndValue(target);
    m_scaleAnimation->start();
}

void Pressable::mousePressEvent(QMouseEvent* event) {
    // An ignored press goes on to the parent widget, so a pressable without actions does not block
    // a tappable one around it.
    if (event->button() != Qt::LeftButton || (!m_onTap && !m_onLongPress)) {
        event->ignore();
        return;
    }
    m_tracking = true;
    // With a long press action alone the press is tracked but the widget does not shrink.
    if (m_onTap) setPressed(true);
    if (m_onLongPress) m_longPressTimer->start();
    event->accept();
}

void Pressable::mouseMoveEvent(QMouseEvent* event) {
    if (m_tracking && !rect().contains(event->position().toPoint())) {
        // Leaving the area cancels the tap.
        m_tracking = false;
        m_longPressTimer->stop();
        setPressed(false);
    }
    event->accept();
}

void Pressable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_longPressTimer->stop();
    // Read before m_tracking is cleared below. It is false after a long press or after the pointer
    // has left the area, even if the pointer came back.
    const bool tap = m_tracking && m_onTap && rect().contains(event->position().toPoint());
    m_tracking = false;
    setPressed(false);
    event->accept();
    if (!tap) return;
    // The action may delete this widget, so members are not touched afterwards unless the pointer
    // is still set.
    QPointer<Pressable> self(this);
    auto action = m_onTap; // the action may replace it or close the page
    action();
    if (self) Q_EMIT tapped();
}

void Pressable::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    feedbackChanged();
    QWidget::enterEvent(event);
}

void Pressable::leaveEvent(QEvent* event) {
    m_hovered = false;
    feedbackChanged();
    QWidget::leaveEvent(event);
}

void Pressable::hideEvent(QHideEvent* event) {
    // A widget hidden during a press drops it: a later release finds m_tracking false, and the
    // long press timer no longer fires.
    m_tracking = false;
    m_hovered = false;
    m_longPressTimer->stop();
    setPressed(false);
    QWidget::hideEvent(event);
}

// ------------------------------------------------------------------ FadeSlideIn

FadeSlideIn::FadeSlideIn(QWidget* child, int delayMs, double offset, QWidget* parent)
    : QWidget(parent)
    , m_delayMs(delayMs)
    , m_offset(offset) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    setChild(child);
    // Has to exist before setValue(), which uses it without a null check.
    m_effect = new MotionEffect(this);
    setGraphicsEffect(m_effect);
    // Hidden until the first show decides; with motion off it then jumps to the end.
    setValue(0);
}

void FadeSlideIn::setChild(QWidget* child) {
    if (child == m_child) return;
    delete m_child;
    m_child = child;
    if (child) layout()->addWidget(child);
}

double FadeSlideIn::opacity() const {
    // The animation runs linearly and the easing is applied here, for the fade and the slide
    // alike: a value of 0.5 gives 1 - 0.5³ = 0.875.
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_value);
}

double FadeSlideIn::shift() const {
    const double height = m_child ? m_child->height() : this->height();
    // A child 500 px high with an offset of 12 starts 24 px down; at a value of 0.5 there are 24 ×
    // 0.125 = 3 px left. The height is read again at each step, so a child resized on the way
    // still ends at 0.
    return m_offset / 250.0 * height * (1.0 - opacity());
}

void FadeSlideIn::setValue(double value) {
    m_value = std::clamp(value, 0.0, 1.0);
    m_effect->setOpacity(opacity());
    m_effect->setShift(shift());
}

void FadeSlideIn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A second show neither replays the entrance nor restarts a wait that is still running.
    if (m_started || (m_delayTimer && m_delayTimer->isActive())) return;
    if (!motionEnabled()) {
        m_started = true;
        setValue(1);
        return;
    }
    if (m_delayMs <= 0) {
        start();
        return;
    }
    if (!m_delayTimer) {
        m_delayTimer = new QTimer(this);
        m_delayTimer->setSingleShot(true);
        connect(m_delayTimer, &QTimer::timeout, this, [this] {
            if (isVisible()) start();
        });
    }
    // Whole-number halving: a delay of 75 waits 37 ms.
    m_delayTimer->start(m_delayMs / 2);
}

void FadeSlideIn::settle() {
    // Marked as started, so a show event that comes later leaves the content at its end.
    m_started = true;
    if (m_delayTimer) m_delayTimer->stop();
    if (m_animation) m_animation->stop();
    setValue(1);
}

// m_started stays false while waiting, so the next show begins the wait anew. An entrance already
// moving is not stopped by hiding.
void FadeSlideIn::hideEvent(QHideEvent* event) {
    // Taken off the screen while waiting: it does not start later.
    if (m_delayTimer) m_delayTimer->stop();
    QWidget::hideEvent(event);
}

void FadeSlideIn::start() {
    m_started = true;
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kDurationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setValue(v.toDouble()); });
    // The animation deletes itself at its end, and the QPointer then turns null, which settle()
    // checks.
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ------------------------------------------------------------------ AnimatedValue

AnimatedValue::AnimatedValue(QWidget* widget, double value, int ms, QEasingCurve::Type curve)
    : QObject(widget)
    , m_widget(widget)
    , m_value(value)
    , m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(ms);
    m_animation->setEasingCurve(curve);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { set(v.toDouble()); });
    // Forwarded from the animation alone: a jump in setTarget() emits changed() but not
    // finished().
    connect(m_animation, &QVariantAnimation::finished, this, &AnimatedValue::finished);
}

void AnimatedValue::setTarget(double target) {
    // Stopped even when the target equals the present value; otherwise the earlier move would
    // carry the value away from it again.
    m_animation->stop();
    if (target == m_value) return;
    if (!motionEnabled() || !m_widget->isVisible()) {
        set(target);
        return;
    }
    // A new target set on the way continues from the value reached, without a jump.
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->start();
}

void AnimatedValue::set(double value) {
    m_value = value;
    m_widget->update();
    Q_EMIT changed();
}

// ------------------------------------------------------------------ Shimmer

namespace {

// Ties an animation to the show and hide events of a widget. It is a child of the animation and
// goes with it, which keeps m_animation valid for as long as the filter is installed.
class RunWhileShown : public QObject {
public:
    RunWhileShown(QWidget* widget, QAbstractAnimation* animation)
        : QObject(animation)
        , m_animation(animation) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            // A paused animation goes on from where it was; one that has not run yet, or has
            // ended, starts from the beginning.
            if (m_animation->state() == QAbstractAnimation::Paused)
                m_animation->resume();
            else if (m_animation->state() == QAbstractAnimation::Stopped)
                m_animation->start();
        } else if (event->type() == QEvent::Hide && m_animation->state() == QAbstractAnimation::Running) {
            m_animation->pause();
        }
        // The event is watched, not consumed, so the widget still handles it.
        return false;
    }

private:
    QAbstractAnimation* m_animation;
};

} // namespace

// The animation waits for a show event, so call this before the widget is shown; on one already
// visible it starts after the next hide and show.
void runWhileShown(QWidget* widget, QAbstractAnimation* animation) {
    new RunWhileShown(widget, animation);
}

QVariantAnimation* pulseWhileShown(QWidget* widget, int halfPeriodMs, std::function<void(double)> onValue) {
    auto* animation = new QVariantAnimation(widget);
    // With a half period of 1100 ms the value reaches 1 at 1100 ms and is back at 0 at 2200 ms, so
    // the endless loop has no visible seam.
    animation->setDuration(2 * halfPeriodMs);
    animation->setStartValue(0.0);
    animation->setKeyValueAt(0.5, 1.0);
    animation->setEndValue(0.0);
    animation->setLoopCount(-1);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [onValue = std::move(onValue)](const QVariant& v) { onValue(v.toDouble()); });
    runWhileShown(widget, animation);
    return animation;
}

// The animation keeps references to `widget` and `opacity`, so `opacity` has to live as long as
// the widget. `durationMs` counts on the first call, when the animation is made.
void fadeIn(QWidget* widget, QVariantAnimation*& fade, double& opacity, int durationMs) {
    if (!fade) {
        fade = new QVariantAnimation(widget);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setDuration(durationMs);
        QObject::connect(fade, &QVariantAnimation::valueChanged, widget,
                         [widget, &opacity](const QVariant& v) {
                             opacity = v.toDouble();
                             widget->update();
                         });
    }
    // Set before the first step, so a repaint in between does not show the picture at full
    // strength.
    opacity = 0;
    fade->start();
}

Shimmer::Shimmer(double width, double height, double radius, QWidget* parent)
    : QWidget(parent)
    , m_width(width)
    , m_height(height)
    , m_radius(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Sizes are rounded up, so a width of 10.2 takes 11 px and the block is not cut off.
    if (width > 0)
        setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
    else {
        setFixedHeight(int(std::ceil(height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    m_animation = pulseWhileShown(this, kHalfPeriodMs, [this](double value) {
        m_value = value;
        update();
    });
    followLook(this);
}

bool Shimmer::running() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize Shimmer::sizeHint() const {
    return QSize(m_width > 0 ? int(std::ceil(m_width)) : 0, int(std::ceil(m_height)));
}

QColor Shimmer::colorAt(double t) {
    // A t of 0.5 gives an alpha of 0.15; the clamp holds values outside 0..1 to the range from 0.1
    // to 0.2.
    return withAlpha(subtleText(), 0.1 + 0.1 * std::clamp(t, 0.0, 1.0));
}

void Shimmer::paintBlock(QPainter& painter, const QRectF& rect, double radius, double t) {
    // The painter belongs to the caller, so its render hints are put back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(rect, Corners::all(radius)), colorAt(t));
    painter.restore();
}

void Shimmer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBlock(p, QRectF(rect()), m_radius, m_value);
}
