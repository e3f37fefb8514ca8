// A colour that moves to each new target over a set time, repainting its widget at every step; with
// animations off, energy saving on or the widget hidden it jumps there at once.
#pragma once

#include <QColor>
#include <QObject>

class QVariantAnimation;
class QWidget;

class AnimatedColor : public QObject {
    Q_OBJECT
public:
    AnimatedColor(QWidget* widget, const QColor& value, int ms);

    QColor value() const { return m_value; }
    QColor target() const { return m_target; }
    void setTarget(const QColor& target);

private:
    void set(const QColor& value);

    QWidget* m_widget;
    QColor m_value;
    QColor m_target;
    QVariantAnimation* m_animation;
};
