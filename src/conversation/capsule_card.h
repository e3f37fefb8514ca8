// A sealed time capsule in its bubble: a violet card counting down to the opening time, which plays a short
// opening and then asks the chat to reload, bringing the opened message in its place.
#pragma once

#include <QDateTime>
#include <QSizeF>
#include <QWidget>
#include <functional>

class QPainter;
class QTimer;
class QVariantAnimation;

// The progress ring round the capsule emoji.
struct CapsuleRing {
    static void paint(QPainter& p, const QRectF& box, double progress, double t);
};

// Twelve twinkling dots with fixed places (seed 7), flying outwards as the capsule bursts.
struct CapsuleSparks {
    static void paint(QPainter& p, QSizeF size, double t, double burst);
};

class CapsuleSealed : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kPadding = 14;
    static constexpr int kGlowMargin = 10; // room for the glow around the card
    static constexpr int kLoopMs = 4000;
    static constexpr int kOpenMs = 1100;

    using Clock = std::function<QDateTime()>;
    // Tests move time by hand; null restores the system clock.
    static void setClockForTests(Clock clock);
    // Cards made afterwards tick and open scale times as long (1: real time).
    static void setTimeScaleForTests(double scale);

    CapsuleSealed(const QDateTime& openAt, const QDateTime& sentAt, std::function<void()> onOpen,
                  QWidget* parent = nullptr);

    QString title() const;
    QString status() const;
    QString left() const;
    QString percent() const;
    QString caption() const;
    double progress() const;
    bool opened() const { return m_opened; }
    bool idleMoving() const;
    // The opening's value (0..1) and the idle loop's, for tests and pictures.
    double openValue() const;
    void setFrameForTests(double loop, double open);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QDateTime now();
    void tick();
    void finishOpening();

    QDateTime m_openAt;
    QDateTime m_sentAt;
    std::function<void()> m_onOpen;
    QVariantAnimation* m_loop;
    QVariantAnimation* m_open;
    QVariantAnimation* m_swap; // the countdown's new text sliding in
    QTimer* m_timer;
    QString m_shownLeft;
    bool m_opened = false;
    double m_loopValue = 0;
    double m_openValue = 0;
};
