// The slim bar above the message list while a voice note of this chat is the hub's (playing, loading or
// paused): play/pause, who sent it, position and length, a progress line, the speed chip and a close
// button; a tap elsewhere jumps to the message. Hub changes are applied on a queued update, so the
// none-then-next pair of an auto-advance never closes it.
#pragma once

#include "media/voice_hub.h"

#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

class NowPlayingBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOpenHeight = 50;
    static constexpr double kLineHeight = 2.2;

    NowPlayingBar(const QString& chatId, std::function<void(const QString&)> onJump,
                  QWidget* parent = nullptr);
    ~NowPlayingBar() override;

    QSize sizeHint() const override { return {0, height()}; }

    // What a person sees.
    bool isOpen() const { return m_shown.has_value(); }
    QString senderText() const;
    QString timeText() const;
    QString speedText() const;
    bool showsPause() const;
    double progress() const { return m_progress; }
    int rebuildCount() const { return m_rebuilds; }
    // Where a person taps.
    QRect playRect() const;
    QRect chipRect() const;
    QRect closeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void scheduleApply();
    void apply();
    void setProgress(double progress);
    void setTicking(bool on);
    void onFrame();
    void animateHeight(int target);
    QRect timeRect() const;

    QString m_chatId;
    std::function<void(const QString&)> m_onJump;
    std::optional<VoiceNow> m_shown; // the record the bar was last rebuilt with
    QString m_signature;
    double m_progress = 0;
    bool m_ticking = false;
    bool m_applyQueued = false;
    int m_rebuilds = 0;
    QVariantAnimation* m_height;
};
