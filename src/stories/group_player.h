// One author's stories inside the viewer: loading each picture or video and its music, timing it,
// pausing while held, typing a reply, a sheet is open or the viewer is dragged, moving on, and telling
// the server the story was viewed. The page it draws is in story_page, its actions in story_bottom.
#pragma once

#include "media/audio_player.h"
#include "stories/story_item.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QMediaPlayer;
class QAudioOutput;
class VideoFrames;
class StoryTopBar;
class StoryBottomBar;
class StoryOverlayLayer;
class OverlayEntry;
class AppSheet;

// A story's video as the player needs it; the real one plays through Qt Multimedia, tests move a fake.
class StoryVideo : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Raises PlaybackError when the video cannot be opened.
    virtual QCoro::Task<> initialize() = 0;
    virtual bool initialized() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual bool playing() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekTo(qint64 ms) = 0;
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;
    // The latest picture; null before the first one.
    virtual QImage frame() = 0;

Q_SIGNALS:
    // Position, state or picture moved.
    void changed();
};

class QtStoryVideo : public StoryVideo {
    Q_OBJECT
public:
    static constexpr int kOpenLimitMs = 20'000;

    explicit QtStoryVideo(const QUrl& source, QObject* parent = nullptr);
    QCoro::Task<> initialize() override;
    bool initialized() const override { return m_ready; }
    qint64 durationMs() const override;
    qint64 positionMs() const override;
    bool playing() const override;
    void play() override;
    void pause() override;
    void seekTo(qint64 ms) override;
    void setVolume(double volume) override;
    double volume() const override;
    QImage frame() override;

private:
    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    VideoFrames* m_frames;
    bool m_ready = false;
};

// A video that does what it is told at once; tests move its position by hand.
class FakeStoryVideo : public StoryVideo {
    Q_OBJECT
public:
    using StoryVideo::StoryVideo;
    QCoro::Task<> initialize() override;
    bool initialized() const override { return m_ready; }
    qint64 durationMs() const override { return duration; }
    qint64 positionMs() const override { return m_position; }
    bool playing() const override { return m_playing; }
    void play() override;
    void pause() override;
    void seekTo(qint64 ms) override;
    void setVolume(double value) override { m_volume = value; }
    double volume() const override { return m_volume; }
    QImage frame() override { return picture; }

    // Plays on by ms while playing; stops at the end.
    void advance(qint64 ms);

    qint64 duration = 3000;
    bool fail = false;
    QImage picture;
    QList<qint64> seeks;

private:
    bool m_ready = false;
    bool m_playing = false;
    qint64 m_position = 0;
    double m_volume = 1;
};

// The story's progress 0 → 1 over a duration, read from MediaClock so tests can move time by hand.
class StoryProgress : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 16;

    explicit StoryProgress(QObject* parent = nullptr);
    double value() const;
    void setValue(double value);
    int durationMs() const { return m_durationMs; }
    void setDuration(int ms);
    bool running() const { return m_running; }
    // Runs from the value to 1.
    void forward();
    void stop();

Q_SIGNALS:
    void changed();
    void completed();

private:
    void tick();

    double m_base = 0;
    qint64 m_startedAt = 0;
    int m_durationMs = 6000;
    bool m_running = false;
    QTimer m_ticker;
};

// The reaction burst's clock: 0 → 1 over 900 ms.
class BurstClock : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 900;
    using QObject::QObject;
    double value() const;
    void start();
    int runs() const { return m_runs; }

Q_SIGNALS:
    void changed();

private:
    qint64 m_startedAt = -1;
    int m_runs = 0;
    QTimer m_ticker;
};

class GroupPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureMs = 6000;
    static constexpr int kMusicMs = 15000;
    static constexpr int kBrokenVideoMs = 4000;
    static constexpr int kZeroVideoMs = 15000;
    static constexpr double kBackShare = 0.30;
    static constexpr int kReplyMax = 1000;

    using VideoFactory = std::function<StoryVideo*(const QUrl& url, QObject* parent)>;
    using AudioFactory = std::function<AudioPlayer*(QObject* parent)>;
    // Tests: videos and music of their own; empty functions restore the real ones.
    static void setMediaForTests(VideoFactory video, AudioFactory audio);

    struct Callbacks {
        std::function<void()> onNextGroup, onPrevGroup, onClose;
        std::function<void()> onEmpty;
        // Drags handed to the viewer: vertical (close) and horizontal (turn) movement, then the release
        // with its speed in px/s.
        std::function<void(QPointF delta)> onDrag;
        std::function<void(QPointF velocity)> onDragEnd;
    };

    // A player built active (the page the viewer opens on) posts its view when its first load ends; one
    // that becomes active later posts it then.
    GroupPlayer(StoryGroup group, std::optional<int> startAt, Callbacks callbacks, bool active = false,
                QWidget* parent = nullptr);
    ~GroupPlayer() override;

    // Settings the viewer hands down.
    void setActive(bool active);
    void setDragging(bool dragging);
    bool active() const { return m_active; }

    const StoryGroup& group() const { return m_group; }
    int index() const { return _i; }
    bool hasStory() const { return !m_group.stories->isEmpty(); }
    // The current story; only valid while the group has stories.
    const StoryItem& _story() const;
    bool _mine() const;
    bool _shouldPlay() const;
    bool loading() const { return _loading; }
    bool held() const { return _held; }
    bool muted() const { return _muted; }
    bool sheetOpen() const { return _sheetDepth > 0; }
    std::optional<QString> burst() const { return _burst; }
    std::optional<QString> musicFor() const { return _musicFor; }
    StoryProgress* progress() const { return _progress; }
    BurstClock* heart() const { return _heart; }
    StoryVideo* video() const { return _video; }
    AudioPlayer* music() const { return _music; }
    QLineEdit* replyField() const;
    StoryTopBar* topBar() const { return m_top; }
    StoryBottomBar* bottomBar() const { return m_bottom; }
    StoryOverlayLayer* overlayLayer() const { return m_overlays; }
    // The story's picture as loaded (null for a video, before the load, or when it failed).
    QImage picture() const { return m_picture; }
    bool pictureFailed() const { return m_pictureFailed; }
    // The blurred and darkened cover for the page's size, made aside once per story and size; null while
    // it is being made.
    QImage cover() const;
    // The media rectangle the overlays stand on.
    QRectF mediaRect() const;
    // The video's picture as the page draws it (fitted to the page, in the backing store's format), made
    // aside as pictures arrive; null before the first one is made.
    QImage videoPicture() const { return m_videoPicture; }

    // Navigation and actions (story_bottom.cpp holds the actions).
    QCoro::Task<> _load();
    void _syncPlay();
    void _next();
    void _prev();
    void _autoNext();
    void _markViewed();
    void _hold(bool held);
    void _toggleMute();
    QCoro::Task<> _react(QString emoji);
    QCoro::Task<> _sendReply();
    QCoro::Task<> _togglePin();
    QCoro::Task<> _delete();
    QCoro::Task<> _openViewers();
    QCoro::Task<> _more();
    void _openProfile();
    void _close() {
        if (m_cb.onClose) m_cb.onClose();
    }
    // Opens an app sheet with the story paused; resumes when the last of the player's sheets is gone.
    QCoro::Task<QVariant> _sheet(std::function<QWidget*(AppSheet*)> build, bool scrollable = false);
    // The player's confirmations and sheets count here so the pause lasts while any is open.
    void _pauseFor(bool open);
    // Takes the focus from the reply field back to the viewer, whose keys then work again.
    void releaseReplyFocus();
    // Places the bars again after their content changed height.
    void relayout();

Q_SIGNALS:
    void storyChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void _onVideo();
    void _tap(double x);
    void rebuildOverlays();
    void refresh();
    QCoro::Task<> loadPicture(QString url, QString storyId);
    QCoro::Task<> warmPicture(QString url);
    // Makes the cover and the fitted picture for the page's size aside; returns at once when they are
    // ready or already on their way.
    QCoro::Task<> prepareLayers();
    bool layersReady() const;
    // Makes the video's newest picture ready for the page, aside when it must be scaled or converted. One
    // runs at a time: pictures arriving meanwhile wait, and only the newest of them is made next.
    QCoro::Task<> prepareVideoPicture();
    void dropVideoPicture();

    StoryGroup m_group;
    std::optional<int> m_startAt;
    Callbacks m_cb;
    bool m_active = false;
    bool m_dragging = false;

    int _i = 0;
    std::optional<QString> _advancedId;
    StoryProgress* _progress;
    BurstClock* _heart;
    QPointer<StoryVideo> _video;
    QPointer<AudioPlayer> _music;
    std::optional<QString> _musicFor;
    bool _loading = true;
    bool _held = false;
    bool _muted = false;
    int _sheetDepth = 0;
    std::optional<QString> _burst;
    int _loadSeq = 0;
    bool m_timedByProgress = true; // a loaded video that cannot be timed by its position

    QImage m_picture;
    bool m_pictureFailed = false;
    QString m_pictureFor;
    // What a picture story draws, made aside for m_layersSize: the cover and the picture fitted to the page.
    QImage m_cover;
    QImage m_fitted;
    QString m_layersFor;
    QSize m_layersSize;
    std::optional<std::pair<QString, QSize>> m_layersWanted;
    // The size of the video picture shown, and that picture made for the page.
    QSize m_frameSize;
    QImage m_videoPicture;
    qint64 m_videoKey = 0; // the video picture it was made from
    bool m_videoBusy = false;
    int m_videoGeneration = 0; // moves on when the video changes, so a picture of the old one is dropped

    StoryTopBar* m_top;
    StoryBottomBar* m_bottom;
    StoryOverlayLayer* m_overlays = nullptr;

    // Gesture state.
    QPointF m_pressAt;
    QPointF m_lastAt;
    qint64 m_lastMoveMs = 0;
    QPointF m_velocity;
    bool m_pressed = false;
    bool m_dragMode = false;
    bool m_holdStarted = false;
    bool m_ignoreRelease = false;
    QTimer m_holdTimer;
    QTimer m_tapTimer;
    double m_pendingTapX = 0;
};

// The relative time of a story: "только что", "N мин назад", "N ч назад", "N д назад", else dd.MM.yyyy.
QString storyAgo(const QDateTime& time, const QDateTime& now = QDateTime::currentDateTimeUtc());
