// Shared decorations: the ring around the user's avatar, the endlessly turning gradient of live
// wallpapers and placeholders, and helpers for covers and picked media (the cover views are in
// ui/covers.h). Everything that moves stands still while
// animations are off or energy saving is on.
#pragma once

#include "ui/image_cache.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class Halo;
class QMediaPlayer;
class QTimer;
class QVariantAnimation;
class QVideoFrame;
class QVideoSink;

// Draws the picture so that it covers the rectangle, centred and cropped.
void paintCover(QPainter& painter, const QRectF& rect, const QImage& picture);
void paintCover(QPainter& painter, const QRectF& rect, const QPixmap& picture);
// The part of a picture of `size` that covers a rectangle of `target`'s shape, centred.
QRectF coverSource(const QSizeF& size, const QSizeF& target);
// A drawing of `size` at a pixel ratio, made once through `paint` (anti-aliased, on transparency) and kept
// in the pixmap cache under `key`, which names everything the drawing depends on. Large anti-aliased
// fills and gradients cost far more to draw than such a copy costs to paint.
QPixmap cachedDrawing(const QString& key, const QSize& size, double ratio,
                      const std::function<void(QPainter&)>& paint);

// True when windows are shown and every one of them is down in the task bar: nothing is on screen.
bool onlyMinimizedWindows();

// A value that runs from 0 to 1 once per turn and starts over, ticking while it runs; stopped, it stays
// where it is and goes on from there when started again. While every window is minimised it holds
// still without a timer and goes on when a window comes back.
class TurnClock : public QObject {
    Q_OBJECT
public:
    TurnClock(int turnMs, int tickMs, Qt::TimerType timerType, QObject* parent);

    void setRunning(bool running);
    // Ticking now (asked to run and some window on screen).
    bool isRunning() const;
    double value() const { return m_value; }

Q_SIGNALS:
    void ticked();

private:
    void resume();
    void waitForAWindow();
    void stopWaiting();

    int m_turnMs;
    bool m_wanted = false;
    double m_value = 0;
    double m_valueAtStart = 0;
    QElapsedTimer m_elapsed;
    QTimer* m_timer;
    QList<QMetaObject::Connection> m_waits;
};

// ---- avatar ring ----

class AvatarRing : public QWidget {
    Q_OBJECT
public:
    // With no style the effective avatar ring setting applies; a given style is used as it is.
    AvatarRing(QWidget* child, std::optional<QString> style = std::nullopt, double ringWidth = 3,
               QWidget* parent = nullptr);
    ~AvatarRing() override;

    void setStyle(std::optional<QString> style);
    void setRingWidth(double width);
    QString style() const;
    double ringWidth() const { return m_width; }
    QWidget* child() const { return m_child; }

    // The ring turns (its own clock is running, or would while shown).
    bool isAnimating() const { return m_animating; }
    // 0..1: how far the ring has turned.
    double turn() const { return m_clock->value(); }

    static QList<QColor> ringColors(const QString& style);
    static bool turns(const QString& style);
    // The outer circle of the ring, in the ring's own coordinates.
    QRectF ringRect() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reread();
    void sync();

    QWidget* m_child;
    std::optional<QString> m_style;
    double m_width;
    // The style and width the ring was last laid out for.
    QString m_shownStyle;
    double m_shownWidth = -1;
    bool m_animating = false;
    TurnClock* m_clock = nullptr;
    QPointer<Halo> m_halo;
};

// ---- live gradient ----

class LiveGradient : public QWidget {
    Q_OBJECT
public:
    LiveGradient(QList<QColor> colors, int turnMs, QWidget* parent = nullptr);

    const QList<QColor>& colors() const { return m_colors; }
    int turnMs() const { return m_turnMs; }
    // Decided once, when made: whether it turns at all.
    bool moves() const { return m_moves; }
    bool isTicking() const { return m_clock->isRunning(); }
    double value() const { return m_clock->value(); }

    // One picture of the gradient at `value` (0..1 of a turn).
    static void paint(QPainter& painter, const QRectF& rect, const QList<QColor>& colors, double value);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();

    QList<QColor> m_colors;
    int m_turnMs;
    bool m_moves;
    TurnClock* m_clock;
};

// ---- media helpers ----

// The length of a local video in milliseconds; nothing when it cannot be opened within 20 s.
QCoro::Task<std::optional<qint64>> videoDuration(QString path);

// A new temporary PNG with the centred square of the picture, at most 1080 × 1080; raises when the
// file cannot be read or decoded.
QCoro::Task<QString> cropSquare(QString path);

// Waits until the player has loaded its source; false on an error or after the time-out.
QCoro::Task<bool> waitForLoaded(QMediaPlayer* player, int timeoutMs);
