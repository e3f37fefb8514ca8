// The round button at the end of the composer row. With text it sends on release and opens the special
// send after a 380 ms hold; without text a tap under 160 ms switches voice and round notes, and a longer
// hold records while the finger slides (up locks, left cancels).
#pragma once

#include "ui/glyph.h"

#include <QPointF>
#include <QWidget>
#include <functional>

class AnimatedValue;
class QTimer;
class QVariantAnimation;

class MicButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 380;
    static constexpr int kHoldMs = 160;
    static constexpr int kSize = 50;

    struct Actions {
        std::function<void()> send, start, release, specialSend, toggleMode;
        std::function<void(QPointF)> drag;
    };

    explicit MicButton(QWidget* parent = nullptr);

    void setActions(Actions actions) { m_actions = std::move(actions); }
    void setHasText(bool hasText);
    void setRecording(bool recording);
    void setRoundMode(bool roundMode);
    bool hasText() const { return m_hasText; }
    bool recording() const { return m_recording; }
    bool pressed() const { return m_pressed; }
    bool holding() const { return m_holding; }
    // The icon the button shows (or is turning to).
    Glyph icon() const;
    double shownOpacity() const;
    double shownScale() const;

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _onDown(QPointF globalPos);
    void _onMove(QPointF globalPos);
    void _onUp();
    // The pointer went away without a release: the window lost it, or the button went.
    void _onCancel();
    void setPressed(bool pressed);
    void swapIcon();
    bool sendMode() const { return m_hasText; }

    Actions m_actions;
    bool m_hasText = false;
    bool m_recording = false;
    bool m_roundMode = false;

    QTimer* m_pressTimer;
    QPointF m_pressPoint;
    bool m_holding = false;
    bool m_pressed = false;
    bool m_longFired = false;

    AnimatedValue* m_scale;
    AnimatedValue* m_opacity;
    QVariantAnimation* m_iconIn;
    double m_iconValue = 1;
    Glyph m_icon;
};
