// The full-window face of a call: the backdrop, the avatar with name and status or the call's video with
// a small draggable preview, the top bar, chips and notices, and a slot for the phase's controls. It holds
// no call logic: it reads the engine and calls its operations.
#pragma once

#include "calls/call_decorations.h"
#include "calls/call_video.h"
#include "calls/screen_sources.h"
#include "media/devices.h"
#include "ui/glyph.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AnimatedValue;
class Backdrop;
class CallChip;
class CallControls;
class KeyCard;
class QKeyEvent;
class CallManager;
class FlyingReactions;
class MotionEffect;
class PulseAvatar;
class QTimer;
class QVariantAnimation;

// A call's talk time: mm:ss, with whole hours in front once an hour has passed.
QString fmtCallTime(qint64 ms);

// Whether each side's video is on screen (the engine's flags and a renderer to draw from).
bool remoteVideoShows(const CallManager& engine);
bool ownVideoShows(const CallManager& engine);

// Every call view's timers run this many times as long (tests shorten them).
double callViewTimeScale();
void setCallViewTimeScaleForTests(double scale);
int callViewMs(int ms);

// Draws a renderer's frame, cropped or whole, mirrored or not; optionally as the rounded preview card.
class VideoView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardMargin = 20; // room for the card's shadow around it

    explicit VideoView(QWidget* parent = nullptr);

    void setSource(VideoRenderer* renderer, VideoFit fit, bool mirror);
    // The preview card: rounded, bordered, shadowed, inside a margin for the shadow; takes taps and drags.
    void setCard(bool card);
    // The dark gradient over a full-window video, so the texts read.
    void setShade(bool shade) { m_shade = shade; }

    VideoRenderer* renderer() const { return m_renderer; }
    VideoFit fit() const { return m_fit; }
    bool mirrored() const { return m_mirror; }
    // Where the frame lands and whether it is flipped, in this widget's coordinates.
    QRectF frameRect() const;
    QRectF cardRect() const;

Q_SIGNALS:
    void tapped();
    void dragStarted();
    void dragMoved(QPointF delta);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<VideoRenderer> m_renderer;
    QPointer<VideoRenderer> m_previous; // fading out after a swap
    QMetaObject::Connection m_frames;
    QVariantAnimation* m_swap;
    VideoFit m_fit = VideoFit::cover;
    bool m_mirror = false;
    bool m_card = false;
    bool m_shade = false;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    QPointF m_lastAt;
};

// Link quality: three bars in the level's colour and the relay icon.
class QualityBars : public QWidget {
    Q_OBJECT
public:
    explicit QualityBars(QWidget* parent = nullptr);
    void setState(int level, bool relayed);
    int level() const { return m_level; }
    bool relayed() const { return m_relayed; }
    static QColor colourFor(int level);
    // Bar i (1 … 3) in its colour.
    QColor barColour(int i) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_level = 3;
    bool m_relayed = false;
    KeptPicture m_picture;
};

// The peer's name over the status line; large in the middle, small over video.
class NameBlock : public QWidget {
    Q_OBJECT
public:
    explicit NameBlock(bool small, QWidget* parent = nullptr);
    void setName(const QString& name);
    void setStatus(const QString& text, const QColor& colour);
    QString name() const { return m_name; }
    QString status() const { return m_status; }
    QColor statusColour() const { return m_colour; }
    int heightForBlock() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintBlock(QPainter& painter, double fade) const;

    bool m_small;
    QString m_name;
    QString m_status;
    QString m_oldStatus;
    QColor m_colour;
    QVariantAnimation* m_fade;
    KeptPicture m_picture;
};

class CallScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideMs = 5000;
    static constexpr int kHintMs = 2600;
    static constexpr int kPreviewW = 112;
    static constexpr int kPreviewH = 168;
    static constexpr double kSwipeVelocity = 700;

    explicit CallScreen(CallManager& engine, QWidget* parent = nullptr);
    ~CallScreen() override;

    // The engine's state as the status line reads it.
    static QString statusText(const CallManager& engine);
    static QString endText(const CallManager& engine);
    static QColor statusColour(const CallManager& engine);
    // "<first word of the name> выключил(а) микрофон".
    static QString micOffText(const QString& peerName);

    // A key pressed while the screen shows; true when the screen used it.
    bool handleKey(QKeyEvent* event) { return _onKey(event); }
    QWidget* keysFocus() const { return m_keysFocus; }

    // The call's shortcuts by physical key: X11 key codes on xcb (the same key on every layout), else
    // the key itself.
    enum class CallKey { none, mic, camera, escape };
    static CallKey callKeyOf(const QKeyEvent& event, bool x11KeyCodes);
    static bool usesX11KeyCodes();
    bool _onKey(QKeyEvent* event);

    // ---- panels and the control rows' steps ----
    void _touch();
    void _closePanels();
    QCoro::Task<> _openDevices();
    QCoro::Task<> _openSources();
    void toggleReactions();
    void toggleReplies();
    void toggleKeyCard();
    // After a reaction: the row stays and the controls stay up 5 s more.
    void reactionSent();
    void pickSource(const ScreenSource& source);
    bool devicesOpen() const { return m_devicesOpen; }
    bool sourcesOpen() const { return m_sources.has_value(); }
    bool reactionsOpen() const { return m_reactionsOpen; }
    bool keyCardOpen() const { return m_keyCardOpen; }
    bool repliesOpen() const { return m_repliesOpen; }
    const QList<MediaDevice>& mics() const { return m_mics; }
    const QList<MediaDevice>& speakers() const { return m_speakers; }
    const QList<MediaDevice>& cameras() const { return m_cameras; }
    const std::optional<QList<ScreenSource>>& sources() const { return m_sources; }
    // An open panel shows what came so far while its lists are still being read.
    bool devicesListing() const { return m_devicesListing; }
    bool sourcesListing() const { return m_sourcesListing; }
    // Each opening of a panel counts, so a panel shows the lists of its own opening.
    int devicesOpenings() const { return m_devicesOpenings; }
    int sourcesOpenings() const { return m_sourcesOpenings; }
    CallControls* controls() const { return m_controls; }
    KeyCard* keyCard() const { return m_keyCard; }

    // ---- what a person sees ----
    bool controlsShown() const;
    bool panelOpen() const;
    bool hasMainVideo() const;
    bool previewShown() const;
    // The preview card's place now and where it is heading.
    QRectF previewRect() const;
    QPointF previewTarget() const;
    bool swapped() const { return m_swapped; }
    bool noticeRunning() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend struct CallScreenTestAccess;

    // ---- build ----
    void buildView();
    QWidget* buildTopBar();
    QWidget* buildBanner();

    // ---- follow the engine ----
    void onCall();
    void onHint();
    void onElapsed();
    void rebuild();
    void layoutChildren();
    void updateNameBlocks();
    void placePreview(bool animate);
    void applyControls();

    // ---- act ----
    void armHide();
    void onHideTimer();
    void onPointerMoved();
    void onBackgroundTap();
    void onPreviewDragStarted();
    void onPreviewDragMoved(QPointF delta);
    void onPreviewDragEnded();

    bool videoInvolved() const;
    bool ownIsMain() const;
    bool peerIsMain() const;
    QPointF previewDefault() const;

    CallManager& m_engine;

    bool m_controlsVisible = true;
    std::optional<qint64> m_pointerRevealedNs; // when a mouse move last brought the controls back
    bool m_swapped = false;
    bool m_reactionsOpen = false;
    bool m_keyCardOpen = false;
    bool m_repliesOpen = false;
    bool m_devicesOpen = false;
    std::optional<QList<ScreenSource>> m_sources;
    QList<MediaDevice> m_mics;
    QList<MediaDevice> m_speakers;
    QList<MediaDevice> m_cameras;
    int m_devicesOpenings = 0;
    int m_sourcesOpenings = 0;
    bool m_devicesListing = false;
    bool m_sourcesListing = false;
    std::optional<QPointF> m_previewOffset;
    bool m_previewDragging = false;
    QTimer* m_hideTimer;
    QTimer* m_hintTimer;

    Backdrop* m_backdrop;
    VideoView* m_mainVideo;
    PulseAvatar* m_avatar;
    NameBlock* m_nameLarge;
    QWidget* m_bannerMiddle;
    QWidget* m_topBar;
    QWidget* m_minimize;
    QWidget* m_leftSpace;
    QWidget* m_keyLabel;
    QualityBars* m_quality;
    QWidget* m_switchCamera;
    NameBlock* m_nameSmall;
    CallChip* m_micChip;
    VideoView* m_preview;
    QWidget* m_bannerBottom;
    FlyingReactions* m_reactions;
    CallChip* m_hintChip;
    KeyCard* m_keyCard;
    QWidget* m_bottom;
    CallControls* m_controls;
    QWidget* m_keysFocus;

    AnimatedValue* m_controlsFade;
    AnimatedValue* m_controlsSlide;
    QVariantAnimation* m_previewMove;
    QPointF m_previewPos;

    bool m_pressed = false;
    QPointF m_pressAt;
    QPointF m_lastAt;
    qint64 m_lastMoveNs = 0;
    double m_velocityY = 0;
    bool m_verticalDrag = false;
};
