// A round video note in its bubble: the video in a circle, muted and looping by itself (at most three at
// a time), once from the start with sound when tapped; sound is exclusive with other round notes and voice
// playback. Frames come from the media layer and are painted into a circular mask, no video widget.
#pragma once

#include "conversation/message.h"
#include "ui/icons.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QMediaPlayer;
class QPainter;
class QTimer;
class QVariantAnimation;
class VideoFrames;

// Pictures cut to a circle aside, as they come (a camera's or a video's frames): the paint draws the
// latest cut; a picture offered while one is being cut waits, and only the newest waiting one is cut.
class CircleCuts : public QObject {
    Q_OBJECT
public:
    explicit CircleCuts(QObject* parent = nullptr);
    void offer(const QImage& frame, int diameter);
    // Null before the first cut is done.
    const QImage& latest() const { return m_latest; }
    // Forgets the latest cut and drops the ones under way.
    void clear();
    // Draws the latest cut into the circle.
    void paint(QPainter& p, const QRectF& circle) const;

Q_SIGNALS:
    void ready();

private:
    QCoro::Task<> cut();

    QImage m_wanted;
    int m_wantedDiameter = 0;
    QImage m_latest;
    quint64 m_clears = 0;
    bool m_cutting = false;
};

class RoundNote : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSizeMs = 280;
    static constexpr qint64 kEndSlackMs = 120;
    // How far the player's place may run ahead of the clock since the sound went on.
    static constexpr qint64 kClockSlackMs = 250;
    static constexpr uint kWarningIcon = icons::warningCircle;
    static constexpr uint kPlayIcon = icons::play;
    static constexpr uint kSpeakerOnIcon = icons::speakerHigh;
    static constexpr uint kSpeakerOffIcon = icons::speakerSlash;

    RoundNote(const Message& m, bool mine, QWidget* parent = nullptr);
    ~RoundNote() override;

    // The bubble was rebuilt with a newer record of the same message.
    void setMessage(const Message& m);

    // The circle's diameter for a window width: larger while the sound is on.
    static double diameterFor(int windowWidth, bool sound);
    double diameter() const { return m_size; }

    bool ready() const { return m_player != nullptr; }
    bool failed() const { return m_failed; }
    bool soundOn() const { return m_sound; }
    bool autoplaying() const { return m_autoplaying; }
    bool playing() const;
    QString badgeText() const;
    QMediaPlayer* player() const { return m_player; }

    void tap();
    QSize sizeHint() const override;

    // The picture painted inside the circle: the frame cut and scaled once per frame to the circle.
    static QImage circleFrame(const QImage& frame, int diameter);
    // The disc shadow every note draws has been blurred (it is made aside once, as the first note is built).
    static bool discShadowReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> load();
    void onPlayerChanged();
    void stopSound();
    void animateSize();
    // A pause or play asked of the player while the sound is on: it may hold this thread while the player
    // waits on a state change, and the time it holds is not time heard.
    void holdingCall(void (QMediaPlayer::*call)());
    qint64 heardMs() const;
    double targetSize() const;
    qint64 lengthMs() const;

    Message m_message;
    bool m_mine;
    QMediaPlayer* m_player = nullptr;
    VideoFrames* m_frames = nullptr;
    QVariantAnimation* m_sizeAnimation = nullptr;
    QTimer* m_spinTimer = nullptr;
    CircleCuts* m_cuts;
    bool m_circleStale = true;
    double m_size = 0;
    qint64 m_soundSince = 0;
    qint64 m_heldMs = 0;               // spent inside the player's calls since the sound went on
    std::optional<qint64> m_heldSince; // the clock stands still while a call holds
    bool m_failed = false;
    bool m_sound = false;
    bool m_autoplaying = false;
    bool m_closed = false;
    bool m_loading = false;
};
