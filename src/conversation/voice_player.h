// The content of a voice note bubble: the play button, the waveform that fills with the played part and
// seeks on a tap or a drag, the time, the unplayed dot and, while this note is the hub's, the speed chip.
// Everything follows VoiceHub::now; the view rebuilds only when its signature changes, and position
// changes repaint just the waveform and the time.
#pragma once

#include "media/voice_hub.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;

// "m:ss" of the milliseconds rounded to whole seconds; 0 gives "0:00".
QString _fmtDur(qint64 ms);

// The bars of a waveform, the played part in the active colour.
class WavePainter : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGap = 1.6;
    static constexpr double kMinBarHeight = 3;

    WavePainter(QList<double> bars, QWidget* parent = nullptr);

    // Bars past 48 are folded into 48 peaks.
    const QList<double>& bars() const { return m_bars; }
    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    void setColours(const QColor& active, const QColor& inactive);
    // Bar i's box in a canvas of the widget's size.
    QRectF barRect(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_bars;
    double m_fraction = 0;
    QColor m_active;
    QColor m_inactive;
};

class VoicePlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kWaveWidth = 172;
    static constexpr int kWaveHeight = 30;

    VoicePlayer(VoiceItem item, QList<double> bars, bool mine, QWidget* parent = nullptr);
    ~VoicePlayer() override;

    QSize sizeHint() const override { return {kWidth, 50}; }

    // What a person sees.
    QString timeText() const;
    bool showsPause() const { return m_showPause; }
    bool showsSpinner() const { return m_showSpinner; }
    bool showsDot() const { return m_showDot; }
    bool showsSpeedChip() const;
    QString speedText() const;
    double progress() const { return m_progress; }
    std::optional<double> scrub() const { return m_scrub; }
    int rebuildCount() const { return m_rebuilds; }
    const VoiceItem& item() const { return m_item; }
    WavePainter* wave() const { return m_wave; }
    QWidget* button() const;
    QWidget* speedChip() const;
    QWidget* timeView() const;
    bool ticking() const { return m_ticking; }

private:
    class Button;
    class TimeView;
    class Chip;
    class WaveArea;

    void buildView();
    void onHub();
    void rebuild();
    void setProgress(double progress);
    void setTicking(bool on);
    void onFrame();
    void seekTo(double fraction);
    void setScrub(std::optional<double> scrub);
    void tapButton();
    void tapChip();
    QColor activeColour() const;

    VoiceItem m_item;
    QList<double> m_bars;
    bool m_mine;
    double m_progress = 0;
    std::optional<double> m_scrub;
    QString m_signature;
    bool m_ticking = false;
    bool m_showPause = false;
    bool m_showSpinner = false;
    bool m_showDot = false;
    bool m_current = false;
    int m_rebuilds = 0;

    Button* m_button = nullptr;
    WavePainter* m_wave = nullptr;
    TimeView* m_time = nullptr;
    Chip* m_chip = nullptr;
};
