// What covers the composer while a voice note records: the bar with the pulsing dot, clock and slide
// hint while the button is held; the locked bar with delete, clock, live wave and pause; the blob that
// follows the finger and swells with the voice; the lock pill that rises as the finger slides up.
#pragma once

#include "ui/glyph.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class AnimatedValue;
class FadeSlideIn;
class IconButton;
class QVariantAnimation;
class RecordingController;

namespace recbars {

inline constexpr QRgb kRose = 0xFFF43F5E;
inline constexpr QRgb kRoseLight = 0xFFFF9AAB;

QColor blend(const QColor& from, const QColor& to, double t);

// The bars of the live wave, newest on the right, with dots where no sample is yet.
void paintLiveWave(QPainter& p, const QRectF& rect, const QList<double>& samples, const QColor& colour);

} // namespace recbars

// The recording icon, pulsing in rose while recording, still and subtle while paused.
class PulseDot : public QWidget {
    Q_OBJECT
public:
    PulseDot(Glyph icon, QWidget* parent = nullptr);
    void setPaused(bool paused);
    void setIcon(Glyph icon);
    bool paused() const { return m_paused; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_icon;
    bool m_paused = false;
    double m_v = 0;
};

// The recorded time: "0:07,4".
class RecClock : public QWidget {
    Q_OBJECT
public:
    explicit RecClock(RecordingController* controller, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// "Влево — отмена" with a nudging chevron; follows the finger at half its speed and fades out.
class SlideHint : public QWidget {
    Q_OBJECT
public:
    explicit SlideHint(RecordingController* controller, QWidget* parent = nullptr);
    double shift() const;
    double opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecordingController* m_controller;
    QVariantAnimation* m_nudge;
};

// The held recording's bar; the pointer passes through it.
class RecordingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 70;
    explicit RecordingBar(RecordingController* controller, QWidget* parent = nullptr);
    RecClock* clock() const { return m_clock; }
    SlideHint* hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecClock* m_clock;
    SlideHint* m_hint;
};

class LiveWave : public QWidget {
    Q_OBJECT
public:
    explicit LiveWave(RecordingController* controller, QWidget* parent = nullptr);
    double shownOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecordingController* m_controller;
    AnimatedValue* m_opacity;
};

// The locked recording's bar: delete, the dot, the clock, the live wave and pause/resume.
class LockedBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 70;
    explicit LockedBar(RecordingController* controller, QWidget* parent = nullptr);
    IconButton* deleteButton() const { return m_delete; }
    IconButton* pauseButton() const { return m_pause; }
    LiveWave* wave() const { return m_wave; }
    RecClock* clock() const { return m_clock; }
    PulseDot* dot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    RecordingController* m_controller;
    IconButton* m_delete;
    PulseDot* m_dot;
    RecClock* m_clock;
    LiveWave* m_wave;
    IconButton* m_pause;
};

// The big round button under the finger; it sends on a tap once the recording is locked.
class RecordBlob : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBox = 140;
    static constexpr double kCore = 74;

    explicit RecordBlob(RecordingController* controller, QWidget* parent = nullptr);
    // Horizontal shift, colour, halo size and icon as drawn now.
    double dx() const;
    double roseShare() const;
    QColor colour() const;
    double haloTarget() const;
    Glyph icon() const;
    bool locked() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    RecordingController* m_controller;
    AnimatedValue* m_halo;
    bool m_coreDown = false;
};

// The pill above the button: the lock closes as the finger slides up.
class LockPill : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 42;
    static constexpr int kHeight = 62;
    explicit LockPill(RecordingController* controller, QWidget* parent = nullptr);
    double rise() const;
    bool lockClosed() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress() const;

    RecordingController* m_controller;
    double m_bounce = 0;
};

// Places the views over the composer row while a recording runs: the held or locked bar, the lock pill
// and the blob, in that stacking order. The views are children of the host (the conversation page), laid
// out against the anchor (the composer row).
class RecordingOverlay : public QObject {
    Q_OBJECT
public:
    RecordingOverlay(RecordingController* controller, QWidget* host, QWidget* anchor);
    ~RecordingOverlay() override;

    RecordingBar* recordingBar() const;
    LockedBar* lockedBar() const;
    LockPill* lockPill() const { return m_pill; }
    RecordBlob* blob() const { return m_blob; }
    // The composer row in the host's coordinates.
    QRect rowRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void place();
    void placeBlob();
    void placePill();

    QPointer<RecordingController> m_controller;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_anchor;
    QPointer<FadeSlideIn> m_barFade;
    QPointer<FadeSlideIn> m_lockedFade;
    QPointer<LockPill> m_pill;
    QPointer<RecordBlob> m_blob;
};
