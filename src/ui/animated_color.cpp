/*
 * Moves a colour from the one shown now to a new target, each step passing through set(), which
 * stores it and asks the widget to repaint.
 */
#include "ui/animated_color.h"

#include "ui/theme.h"

#include <QVariantAnimation>
#include <QWidget>

AnimatedColor::AnimatedColor(QWidget* widget, const QColor& value, int ms)
    : QObject(widget)
    , m_widget(widget)
    , m_value(value)
    , m_target(value)
    , m_animation(new QVariantAnimation(this)) {
    m_animation->setDuration(ms);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { set(v.value<QColor>()); });
}

void AnimatedColor::setTarget(const QColor& target) {
    if (target == m_target && m_animation->state() == QAbstractAnimation::Running) return;
    // Stopping leaves m_value at the last step shown, so a change of target midway goes on from
    // there without a jump.
    m_animation->stop();
    m_target = target;
    if (target == m_value) return;
    if (!motionEnabled() || !m_widget->isVisible()) {
        set(target);
        return;
    }
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->start();
}

void AnimatedColor::set(const QColor& value) {
    m_value = value;
    m_widget->update();
}
