// Shared decorations and media views: the ring around the user's avatar, the endlessly turning
// gradient of live wallpapers and placeholders, profile covers and shop media (picture or muted
// looping video), and two helpers for picked media. Everything that moves stands still while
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

// ---- covers ----

// What covers show while loading, and after a failure the retry line; a tap retries only then.
class CoverPlaceholder : public LiveGradient {
    Q_OBJECT
public:
    CoverPlaceholder(std::function<void()> retry, QWidget* parent = nullptr);

    void setFailed(bool failed);
    bool failed() const { return m_failed; }
    void setSpinner(bool spinner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncSpinner();

    std::function<void()> m_retry;
    bool m_failed = false;
    bool m_spinner = false;
    QTimer* m_spin;
    QElapsedTimer m_spinClock;
};

// A picture cover fetched through the media cache.
class ImageCover : public QWidget {
    Q_OBJECT
public:
    explicit ImageCover(QString address, QWidget* parent = nullptr);

    const QString& address() const { return m_address; }
    std::optional<QString> localPath() const { return m_localPath; }
    bool failed() const { return m_failed; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize pictureSize() const { return m_picture.size(); }
    CoverPlaceholder* placeholder() const { return m_placeholder; }
    // Fetches again (the retry action).
    QCoro::Task<> load();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPicture(const QString& path, bool fade);
    void redecode();
    void refresh();

    QString m_address;
    std::optional<QString> m_localPath;
    bool m_failed = false;
    QPixmap m_picture;
    QPixmap m_previous;
    int m_decodeWidth = 0;
    double m_fade = 1;
    QTimer* m_redecode;
    QVariantAnimation* m_fadeIn = nullptr;
    CoverPlaceholder* m_placeholder;
};

// Whether a looping video must be started again from the beginning.
struct LoopCheck {
    bool motion = true;      // animations on and energy saving off
    bool restarting = false; // a restart is already on its way
    bool initialised = false;
    qint64 durationMs = 0;
    qint64 positionMs = 0;
    bool completed = false; // playback reached the end
    bool playing = false;
    bool buffering = false;
};
bool loopNeedsRestart(const LoopCheck& check);

// A muted looping video cover.
class VideoCover : public QWidget {
    Q_OBJECT
public:
    VideoCover(QString address, std::optional<QString> localPath, QWidget* parent = nullptr);
    ~VideoCover() override;

    bool ready() const { return m_ready; }
    bool failed() const { return m_failed; }
    QMediaPlayer* player() const { return m_player; }
    // The player has handed over a picture.
    bool hasFrame() const;
    CoverPlaceholder* placeholder() const { return m_placeholder; }
    // Makes a new player (the retry action).
    QCoro::Task<> init();
    // Runs on every change of the player: starts it over when it stopped at its end.
    void loopGuard();
    // How long initialising a player may take.
    static inline int initTimeoutMs = 20000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dropPlayer();
    void refresh();
    void watchWindow();
    void onFrame(const QVideoFrame& frame);

    QString m_address;
    std::optional<QString> m_localPath;
    QMediaPlayer* m_player = nullptr;
    QVideoSink* m_sink = nullptr;
    bool m_ready = false;
    bool m_failed = false;
    bool m_restarting = false;
    bool m_initialised = false;
    int m_generation = 0;
    QImage m_frame;          // the last picture painted
    bool m_newFrame = false; // the sink holds a newer one, converted at the next paint
    CoverPlaceholder* m_placeholder;
    QPointer<QWidget> m_window;
};

// A cover by address ("video" kind: a muted looping video; anything else: a picture), or the local
// file the user has just picked.
class CoverView : public QWidget {
    Q_OBJECT
public:
    CoverView(QString address, QString kind, std::optional<QString> localPath = std::nullopt,
              QWidget* parent = nullptr);

    // A change of what is shown makes a new inner view (and a new player for videos).
    void setSource(QString address, QString kind, std::optional<QString> localPath = std::nullopt);
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_key;
    QWidget* m_content = nullptr;
};

// ---- media helpers ----

// The length of a local video in milliseconds; nothing when it cannot be opened within 20 s.
QCoro::Task<std::optional<qint64>> videoDuration(QString path);

// A new temporary PNG with the centred square of the picture, at most 1080 × 1080; raises when the
// file cannot be read or decoded.
QCoro::Task<QString> cropSquare(QString path);

// Waits until the player has loaded its source; false on an error or after the time-out.
QCoro::Task<bool> waitForLoaded(QMediaPlayer* player, int timeoutMs);
