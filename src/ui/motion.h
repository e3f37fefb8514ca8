// Small animated pieces the controls and screens wrap around their content: press feedback (Pressable),
// entrances (FadeSlideIn) and the loading placeholder (Shimmer). With animations off or energy saving on
// the first two stand still; the placeholder always pulses.
#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractAnimation;
class QTimer;
class QVariantAnimation;

// Draws a widget (with its children) scaled about its centre, faded and shifted; used only while moving.
class MotionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit MotionEffect(QObject* parent = nullptr);
    void setScale(double scale);
    void setOpacity(double opacity);
    void setShift(double dy);
    double scale() const { return m_scale; }
    double opacity() const { return m_opacity; }
    double shift() const { return m_shift; }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    void sync();
    double m_scale = 1;
    double m_opacity = 1;
    double m_shift = 0;
};

// Anything tappable that shrinks a little while pressed. Wraps a content widget, or is the base of a
// control that paints itself. Without a tap action it never takes the pressed state; a long press
// works either way.
class Pressable : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit Pressable(QWidget* parent = nullptr);
    Pressable(QWidget* content, std::function<void()> onTap, double pressScale = 0.96,
              QWidget* parent = nullptr);

    // Takes ownership; the content fills the pressable.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    void setTapAction(std::function<void()> action);
    void setLongPressAction(std::function<void()> action);
    bool hasTapAction() const { return bool(m_onTap); }
    void setPressScale(double scale);
    double pressScale() const { return m_pressScale; }

    bool isPressed() const { return m_pressed; }
    bool isHovered() const { return m_hovered; }
    // The scale drawn right now (1 at rest; moves towards the press scale while pressed).
    double visualScale() const { return m_scale; }

Q_SIGNALS:
    void tapped();
    void longPressed();
    void visualScaleChanged();

protected:
    // Called when the pressed or hovered state changes; subclasses repaint their feedback.
    virtual void feedbackChanged() { update(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setPressed(bool pressed);
    void animateScaleTo(double target);
    void updateCursor();

    QWidget* m_content = nullptr;
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    double m_pressScale = 0.96;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_tracking = false; // a press that may still become a tap
    double m_scale = 1;
    QTimer* m_longPressTimer = nullptr;
    QVariantAnimation* m_scaleAnimation = nullptr;
    MotionEffect* m_effect = nullptr;
};

// Content that fades in while sliding into place when first shown; in lists often staggered by index.
class FadeSlideIn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 240;

    // delayMs: a positive delay waits half of it (whole-number halving) before starting.
    // offset: 12 at most uses, negative slides from above, 0 fades only; in 1/250 of the height.
    FadeSlideIn(QWidget* child, int delayMs = 0, double offset = 12, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }

    bool started() const { return m_started; }
    bool finished() const { return m_value >= 1.0; }
    // Stands at the end at once, without moving (content made out of sight, ahead of a scroll).
    void settle();
    // The animation's linear value, 0 before the start and 1 at the end.
    double value() const { return m_value; }
    // What is drawn now: the child's opacity and its downward shift in pixels.
    double opacity() const;
    double shift() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void setValue(double value);

    QWidget* m_child = nullptr;
    int m_delayMs;
    double m_offset;
    double m_value = 0;
    bool m_started = false;
    QTimer* m_delayTimer = nullptr;
    QPointer<QVariantAnimation> m_animation; // gone once it ends
    MotionEffect* m_effect = nullptr;
};

// A pulsing placeholder block while content loads: subtle text colour between 10 % and 20 % opacity.
class Shimmer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHalfPeriodMs = 1100;

    // width <= 0: fills the width offered.
    Shimmer(double width, double height, double radius, QWidget* parent = nullptr);

    double value() const { return m_value; }
    bool running() const;
    static QColor colorAt(double t);
    static void paintBlock(QPainter& painter, const QRectF& rect, double radius, double t);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_width, m_height, m_radius;
    double m_value = 0;
    QVariantAnimation* m_animation = nullptr;
};

// A number that moves to each new target over a set time, repainting its widget at every step; with
// animations off, energy saving on or the widget hidden it jumps there at once.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    AnimatedValue(QWidget* widget, double value, int ms, QEasingCurve::Type curve);

    double value() const { return m_value; }
    void setTarget(double target);

Q_SIGNALS:
    // After every change of the value, jumps included.
    void changed();
    // A move reached its target.
    void finished();

private:
    void set(double value);

    QWidget* m_widget;
    double m_value;
    QVariantAnimation* m_animation;
};

// Runs the animation while the widget is shown; hidden, the animation waits where it is.
void runWhileShown(QWidget* widget, QAbstractAnimation* animation);

// A forward-and-back 0..1..0 animation without end for pulsing placeholders (one period = 2 × half):
// it runs while the widget is shown, whatever the motion settings, pauses while it is hidden and hands
// every value to `onValue`.
QVariantAnimation* pulseWhileShown(QWidget* widget, int halfPeriodMs, std::function<void(double)> onValue);

// A picture fading in: `opacity` (a member of `widget`) runs from 0 to 1 and the widget repaints on every
// step. The animation is made on the first call and kept in `fade`, then started again.
void fadeIn(QWidget* widget, QVariantAnimation*& fade, double& opacity, int durationMs);
