// Pages side by side, one per viewport, that the user swipes between (the home tabs, the onboarding).
// Follows mouse drags and horizontal wheel scrolls and settles on the nearest page (or the next one
// after a quick fling); no bounce past the first and the last page.
#pragma once

#include <QEasingCurve>
#include <QList>
#include <QPointer>
#include <QWidget>

class QTimer;
class QVariantAnimation;

class Pager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 260;
    static constexpr int kDragSlop = 10;

    explicit Pager(QWidget* parent = nullptr);
    ~Pager() override;

    void addPage(QWidget* page);
    int count() const;
    QWidget* page(int index) const;
    // The page nearest the middle of the view.
    int currentIndex() const;
    // Moves to `index`, sliding when `animated` (and motion is on).
    void setCurrentIndex(int index, bool animated = false);
    // Slides to `index` over the given time; a slide or drag under way stops first.
    void animateTo(int index, int durationMs, QEasingCurve curve = QEasingCurve::InOutCubic);
    // Where the view stands, in pages (fractions while moving).
    double position() const { return m_position; }
    bool isMoving() const;
    bool isDragging() const { return m_dragging; }

Q_SIGNALS:
    // The page nearest the middle of the view changed (also in the course of a swipe).
    void currentChanged(int index);
    void positionChanged(double position);
    // A slide (animated move or settle after a drag or wheel) reached its page; not emitted for a slide
    // that another move stopped.
    void settled(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPosition(double position);
    void stopSlide();
    void layoutPages();
    void settleFrom(double velocityPagesPerSecond);
    bool isInside(QObject* watched) const;
    double maxPosition() const { return qMax(0, count() - 1); }

    QList<QPointer<QWidget>> m_pages;
    double m_position = 0;
    int m_reported = 0;
    QPointer<QVariantAnimation> m_slide;
    // Mouse drag
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    double m_pressPosition = 0;
    QPointF m_lastPos;
    qint64 m_lastMoveMs = 0;
    double m_velocity = 0; // pages per second, positive towards higher pages
    // Wheel
    QTimer* m_wheelIdle;
};
