// Covers: pictures through the media cache, muted looping videos, and their placeholder.
#include "ui/covers.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/io/local_files_io.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/media_url.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QAudioOutput>
#include <QEvent>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <QTimer>
#include <QVariantAnimation>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWindowStateChangeEvent>
#include <cmath>

namespace {

// Handed to LiveGradient along with the placeholder colours.
constexpr int kPlaceholderTurnMs = 5000;
constexpr int kFadeInMs = 300;
constexpr int kLoopSlackMs = 250;
constexpr int kCoverDecodeLow = 480;
constexpr int kCoverDecodeHigh = 1440;

QColor towardsBlack(const QColor& c, double t) {
    return QColor::fromRgbF(float(c.redF() * (1 - t)), float(c.greenF() * (1 - t)),
                            float(c.blueF() * (1 - t)), c.alphaF());
}

// A local picture the user has just picked, covering the area.
class PictureCover : public QWidget {
public:
    PictureCover(QString path, QWidget* parent)
        : QWidget(parent)
        , m_path(std::move(path)) {
        // The constructor only prepares the timer. The first decode waits for the first paint, and
        // the timer serves later size changes.
        m_redecode = makeRedecodeTimer(this, [this] {
            decode();
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A width of 0 means nothing was decoded yet. decode() then records the width it tries, so
        // a file that fails is not read again on each paint.
        if (m_width == 0) decode();
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintCover(painter, QRectF(rect()), m_picture);
    }

    void resizeEvent(QResizeEvent*) override {
        // While the window is being resized the old picture stays; the new size decodes a moment later.
        if (m_width != 0) m_redecode->start();
    }

private:
    void decode() {
        const int width = windowDecodeWidth(this, kCoverDecodeLow, kCoverDecodeHigh);
        // A resize that ends at the same decode width keeps the pixmap, so small size changes cost
        // no decoding.
        if (width == m_width) return;
        m_width = width; // tried once per width, also when the file does not decode
        m_picture = cachedPicture(m_path, width);
    }

    QString m_path;
    QPixmap m_picture;
    int m_width = 0; // the width decoded at; 0 before the first paint
    QTimer* m_redecode;
};

} // namespace

// ------------------------------------------------------------------ placeholder

static QList<QColor> placeholderColours() {
    // Three darkened shades of the accent as it is at the time of the call. The middle one keeps
    // 75 % of the brightness, the outer ones 45 % and 40 %.
    const QColor accent = accentColor();
    return {towardsBlack(accent, 0.55), towardsBlack(accent, 0.25), towardsBlack(accent, 0.60)};
}

CoverPlaceholder::CoverPlaceholder(std::function<void()> retry, QWidget* parent)
    : LiveGradient(placeholderColours(), kPlaceholderTurnMs, parent)
    , m_retry(std::move(retry)) {
    // The timer only asks for repaints, about 60 a second. The angle comes from m_spinClock, so
    // late or dropped ticks do not slow the spinner. syncSpinner() alone starts and stops it.
    m_spin = new QTimer(this);
    m_spin->setInterval(16);
    connect(m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

// Failure outranks the spinner: syncSpinner() stops the timer while m_failed is set, and painting
// shows the retry text instead. The hand cursor marks the only state in which a click does
// something.
void CoverPlaceholder::setFailed(bool failed) {
    if (failed == m_failed) return;
    m_failed = failed;
    setCursor(failed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    syncSpinner();
    update();
}

// Repeated calls with the same value are fine, and VideoCover::refresh() makes them: syncSpinner()
// leaves a running timer and its clock alone, so the circle does not jump back.
void CoverPlaceholder::setSpinner(bool spinner) {
    m_spinner = spinner;
    syncSpinner();
    update();
}

// Brings the timer in line with the four conditions. Call it after a change to any of them. The
// clock restarts only when the timer goes from stopped to running, so each new run begins at zero.
void CoverPlaceholder::syncSpinner() {
    const bool run = m_spinner && !m_failed && isVisible() && motionEnabled();
    if (run && !m_spin->isActive()) {
        m_spinClock.start();
        m_spin->start();
    } else if (!run) {
        m_spin->stop();
    }
}

bool CoverPlaceholder::event(QEvent* event) {
    const bool handled = LiveGradient::event(event);
    // Visibility is one of the conditions in syncSpinner(), so a hidden placeholder causes no
    // repaints and a shown one picks its spinner up again.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) syncSpinner();
    return handled;
}

void CoverPlaceholder::mouseReleaseEvent(QMouseEvent* event) {
    // The release reaches this widget even when the pointer has left it during the press, so the
    // position check lets the user cancel by dragging away. The callback is tested because calling
    // an empty std::function throws.
    if (event->button() == Qt::LeftButton && m_failed && rect().contains(event->position().toPoint()) &&
        m_retry)
        m_retry();
}

void CoverPlaceholder::paintEvent(QPaintEvent* event) {
    // The gradient goes first, as the background for the text or spinner drawn over it.
    LiveGradient::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_failed) {
        const QString text = QStringLiteral("Не загрузилось — нажми, чтобы повторить");
        painter.setFont(uiFont(12.5));
        const QRectF area = QRectF(rect()).adjusted(16, 0, -16, 0);
        QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
        option.setWrapMode(QTextOption::WordWrap);
        // The box is given a practically unlimited height, so the result tells how tall the text
        // gets when wrapped to the width less 16 px on each side.
        const QRectF textBox = painter.boundingRect(QRectF(area.left(), 0, area.width(), 1e6), text, option);
        const double iconSize = 30, gap = 6;
        // Icon, gap and text are centred as one block. With text 20 px high in a 200 px cover the
        // block is 30 + 6 + 20 = 56 px, so the icon starts at 72 and the text at 108.
        const double total = iconSize + gap + textBox.height();
        const double top = (height() - total) / 2;
        paintGlyph(painter, QRectF((width() - iconSize) / 2, top, iconSize, iconSize),
                   bold(icons::arrowClockwise), Qt::white, iconSize);
        painter.setPen(withAlpha(Qt::white, 0.7));
        painter.drawText(QRectF(area.left(), top + iconSize + gap, area.width(), textBox.height()), text,
                         option);
        return;
    }
    if (m_spinner) {
        // A 24 × 24 progress circle; it turns while motion is on.
        const QRectF box(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), QSizeF(24, 24));
        // Without a running timer the time is fixed at 0, so the circle stands in one position
        // instead of jumping with each unrelated repaint.
        const qint64 ms = m_spin->isActive() ? m_spinClock.elapsed() : 0;
        paintSpinner(painter, box, withAlpha(Qt::white, 0.7), 2.2, ms);
    }
}

// ------------------------------------------------------------------ picture cover

ImageCover::ImageCover(QString address, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address)) {
    // The placeholder has to exist before load() or showPicture() can run, because refresh() uses
    // it without a check. It is a child of the cover, so the captured pointer does not outlive its
    // target.
    m_placeholder =
        new CoverPlaceholder([this] { fireAndForget([this]() -> QCoro::Task<> { return load(); }); }, this);
    m_redecode = makeRedecodeTimer(this, [this] { redecode(); });
    // When a path is available at once, the picture is shown in the constructor without a fade and
    // nothing is fetched.
    m_localPath = peekMediaFile(m_address);
    if (m_localPath)
        showPicture(*m_localPath, false);
    else
        fireAndForget([this]() -> QCoro::Task<> { return load(); });
    // showPicture() may have set m_failed without touching the placeholder, so the state is passed
    // on here.
    refresh();
}

QCoro::Task<> ImageCover::load() {
    // The cover can be deleted while the fetch is pending. The guard is checked right after the
    // wait, before any member is used.
    QPointer<ImageCover> self(this);
    // On a retry the failure is cleared before the fetch, so the placeholder drops its retry text
    // and a second click does not start another load.
    if (m_failed) {
        m_failed = false;
        refresh();
    }
    const std::optional<QString> path = co_await fetchMediaFile(m_address);
    if (!self) co_return;
    m_localPath = path;
    // Must come before showPicture(), which sets m_failed again when the fetched file does not
    // decode. In the other order that failure would be overwritten.
    m_failed = !path;
    if (path) showPicture(*path, true);
    refresh();
}

// Decodes the file for the current window and swaps it in, with or without a fade. It does not
// update the placeholder, so callers follow it with refresh().
void ImageCover::showPicture(const QString& path, bool fade) {
    m_decodeWidth = windowDecodeWidth(this, kCoverDecodeLow, kCoverDecodeHigh);
    const QPixmap picture = cachedPicture(path, m_decodeWidth);
    if (picture.isNull()) {
        // A file that does not decode counts as a failed load.
        m_failed = true;
        return;
    }
    // The outgoing picture is kept for the length of the fade. On a first load it is null, and the
    // new picture fades in over the bare background.
    m_previous = m_picture;
    m_picture = picture;
    if (!fade || !motionEnabled()) {
        m_fade = 1;
        m_previous = {};
        return;
    }
    // Created at the first fade and reused for later ones, so the two connections are made once.
    if (!m_fadeIn) {
        m_fadeIn = new QVariantAnimation(this);
        m_fadeIn->setDuration(kFadeInMs);
        m_fadeIn->setStartValue(0.0);
        m_fadeIn->setEndValue(1.0);
        connect(m_fadeIn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_fade = v.toDouble();
            update();
        });
        // Once the new picture covers the area fully, the old pixmap is released.
        connect(m_fadeIn, &QVariantAnimation::finished, this, [this] { m_previous = {}; });
    }
    // Set to 0 before the animation starts so that a paint in between does not flash the new
    // picture at full opacity. Stopping first makes a fade that is still running begin anew.
    m_fade = 0;
    m_fadeIn->stop();
    m_fadeIn->start();
}

void ImageCover::redecode() {
    // After a failure the way back is the retry, which fetches again; a resize does not try the
    // same file.
    if (!m_localPath || m_failed) return;
    if (windowDecodeWidth(this, kCoverDecodeLow, kCoverDecodeHigh) == m_decodeWidth) return;
    // The old picture stays until the new one is ready.
    showPicture(*m_localPath, false);
    // Needed although a picture was there before: the decode at the new width can fail, and then
    // the placeholder has to come up.
    refresh();
}

// Passes m_failed and m_picture on to the placeholder. Call it after changing either. A failure
// brings the placeholder up even when an older picture is still held.
void ImageCover::refresh() {
    m_placeholder->setFailed(m_failed);
    m_placeholder->setVisible(m_picture.isNull() || m_failed);
    update();
}

void ImageCover::resizeEvent(QResizeEvent*) {
    m_placeholder->setGeometry(rect());
    // Each resize restarts the wait, so a drag of the window edge leads to one decode at its end.
    // Without a picture there is nothing to renew.
    if (m_localPath && !m_picture.isNull()) m_redecode->start();
}

void ImageCover::paintEvent(QPaintEvent*) {
    if (m_picture.isNull() || m_failed) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The old picture is drawn opaque and the new one over it at m_fade. At 0.25 an opaque new
    // picture gives a mix of a quarter new and three quarters old, with no dip to the background
    // halfway.
    if (!m_previous.isNull() && m_fade < 1) paintCover(painter, QRectF(rect()), m_previous);
    painter.setOpacity(m_fade);
    paintCover(painter, QRectF(rect()), m_picture);
}

// ------------------------------------------------------------------ video cover

bool loopNeedsRestart(const LoopCheck& c) {
    // No restart while motion is off, while one is under way, before the player is set up, or
    // without a known duration, since the end cannot be located then.
    if (!c.motion || c.restarting || !c.initialised || c.durationMs <= 0) return false;
    if (c.completed) return true;
    // A player can also stop just short of its end without reporting it. With a duration of 10000
    // ms, standing still at 9800 counts as the end (the limit is 9750) but at 9700 does not. A
    // buffering player is only waiting and is left alone.
    return !c.playing && !c.buffering && c.positionMs >= c.durationMs - kLoopSlackMs;
}

VideoCover::VideoCover(QString address, std::optional<QString> localPath, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_localPath(std::move(localPath)) {
    // Created before init() starts, since init() calls refresh(), which uses the placeholder
    // without a check. A retry runs the whole of init() again.
    m_placeholder =
        new CoverPlaceholder([this] { fireAndForget([this]() -> QCoro::Task<> { return init(); }); }, this);
    m_placeholder->setSpinner(true);
    fireAndForget([this]() -> QCoro::Task<> { return init(); });
    refresh();
}

VideoCover::~VideoCover() {
    // The window usually outlives the cover, so the filter is taken off before the player goes.
    if (m_window) m_window->removeEventFilter(this);
    dropPlayer();
}

// Detaches the player first and stops it second: the members are cleared and the signals cut
// before stop(), so the state change it causes does not reach loopGuard(). The sink is a child of
// the player and is deleted with it.
void VideoCover::dropPlayer() {
    m_initialised = false;
    if (!m_player) return;
    QMediaPlayer* player = m_player;
    if (m_sink) m_sink->disconnect(this);
    m_player = nullptr;
    m_sink = nullptr;
    player->disconnect(this);
    player->stop();
    // Deleted from the event loop: the player may be in the middle of telling us something.
    player->deleteLater();
}

// Finds a source, builds a player, waits for it to load, then starts it. Each wait can end after
// the cover is deleted or after a newer init() has begun, so both are checked before members are
// touched.
QCoro::Task<> VideoCover::init() {
    QPointer<VideoCover> self(this);
    // Numbers the calls so that the latest one wins. If call 1 is waiting when call 2 starts, the
    // counter is 2; call 1 wakes with 1, sees the difference and leaves without disturbing the
    // player of call 2.
    const int generation = ++m_generation;
    if (m_failed) {
        m_failed = false;
        refresh();
    }
    dropPlayer();
    m_ready = false;
    m_frame = {};
    m_newFrame = false;
    refresh();

    std::optional<QString> source;
    // The sources in order: the given local file if it still exists, then the file fetched for the
    // address, and if that yields nothing, the address itself played directly.
    if (m_localPath && localExists(*m_localPath)) {
        source = m_localPath;
    } else {
        source = co_await fetchMediaFile(m_address);
        if (!self || generation != m_generation) co_return;
    }

    QMediaPlayer* player;
    if (source) {
        player = localVideo(*source, this);
    } else {
        player = new QMediaPlayer(this);
        player->setAudioOutput(new QAudioOutput(player));
        player->setSource(QUrl(m_address));
    }
    m_player = player;
    m_sink = new QVideoSink(player);
    // The sink is connected before the wait, so a frame delivered during loading is noticed too.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoCover::onFrame);
    player->setVideoSink(m_sink);

    const bool loaded = co_await waitForLoaded(player, initTimeoutMs);
    if (!self || generation != m_generation) co_return;
    // On a timeout or load error the player is dropped and the placeholder offers the retry, which
    // builds a new one.
    if (!loaded || m_player != player) {
        dropPlayer();
        m_ready = false;
        m_failed = true;
        refresh();
        co_return;
    }
    // The volume is set on whichever audio output the player has, so both ways of making it end up
    // silent.
    if (QAudioOutput* audio = player->audioOutput()) audio->setVolume(0);
    // The player loops by itself; loopGuard() covers the cases where it stops at the end all the
    // same. It is connected only after loading, so the status changes of loading do not reach it.
    player->setLoops(QMediaPlayer::Infinite);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, &VideoCover::loopGuard);
    connect(player, &QMediaPlayer::playbackStateChanged, this, &VideoCover::loopGuard);
    connect(player, &QMediaPlayer::positionChanged, this, &VideoCover::loopGuard);
    // Set before play(), so the guard already works for the signals that starting causes.
    m_initialised = true;
    // Standing still, the paused player still hands over its first picture.
    if (motionEnabled())
        player->play();
    else
        player->pause();
    m_ready = true;
    refresh();
}

// Takes a snapshot of the player for loopNeedsRestart(), which holds the decision free of any
// player object.
void VideoCover::loopGuard() {
    if (!m_player) return;
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    const LoopCheck check{
        .motion = motionEnabled(),
        .restarting = m_restarting,
        .initialised = m_initialised,
        .durationMs = m_player->duration(),
        .positionMs = m_player->position(),
        .completed = status == QMediaPlayer::EndOfMedia,
        .playing = m_player->playbackState() == QMediaPlayer::PlayingState,
        .buffering = status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::StalledMedia,
    };
    if (!loopNeedsRestart(check)) return;
    // Set before the seek, because setPosition() and play() emit the very signals this slot is
    // connected to and would otherwise lead back into another restart.
    m_restarting = true;
    m_player->setPosition(0);
    m_player->play();
    // The seek and the start settle in the player's own time; the mark holds until then.
    QTimer::singleShot(0, this, [this] { m_restarting = false; });
}

// Also true for a frame that has arrived in the sink but has not been painted, and so not
// converted to m_frame.
bool VideoCover::hasFrame() const {
    return !m_frame.isNull() || (m_sink && m_sink->videoFrame().isValid());
}

void VideoCover::onFrame(const QVideoFrame& frame) {
    // An invalid frame is ignored, so the last good picture stays on screen.
    if (!frame.isValid()) return;
    // Converted only when painted: frames of a cover on a hidden page, or more than the screen shows,
    // cost nothing.
    m_newFrame = true;
    update();
}

void VideoCover::refresh() {
    // Readiness does not wait for a frame. The placeholder goes once the player is set up, and
    // paintEvent() draws nothing until the first frame is there.
    const bool showing = m_ready && m_player;
    m_placeholder->setFailed(m_failed);
    m_placeholder->setSpinner(!m_failed);
    m_placeholder->setVisible(!showing);
    update();
}

// Keeps the event filter on the window that currently holds the cover. It runs on show and on a
// change of parent, since either can mean a different window. m_window is a QPointer, so a deleted
// window reads as null.
void VideoCover::watchWindow() {
    QWidget* w = window();
    if (w == m_window) return;
    if (m_window) m_window->removeEventFilter(this);
    m_window = w;
    if (w != this) w->installEventFilter(this);
}

bool VideoCover::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) watchWindow();
    return QWidget::event(event);
}

bool VideoCover::eventFilter(QObject* watched, QEvent* event) {
    // The window going down to the task bar pauses the video; coming back resumes it.
    if (watched == m_window && event->type() == QEvent::WindowStateChange && m_player && m_ready) {
        // Resuming follows the motion setting, so a video that stands still by choice stays still
        // when the window returns.
        if (m_window->isMinimized())
            m_player->pause();
        else if (motionEnabled())
            m_player->play();
    }
    return QWidget::eventFilter(watched, event);
}

void VideoCover::resizeEvent(QResizeEvent*) {
    m_placeholder->setGeometry(rect());
}

void VideoCover::paintEvent(QPaintEvent*) {
    if (!m_ready || !m_player) return;
    // The flag is cleared as it is read, so each new frame is converted at most once, and a
    // repaint without a new one reuses m_frame. If several frames arrived since the last paint,
    // only the latest is converted.
    if (std::exchange(m_newFrame, false)) {
        const QVideoFrame latest = m_sink->videoFrame();
        if (latest.isValid()) m_frame = latest.toImage();
    }
    if (m_frame.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintCover(painter, QRectF(rect()), m_frame);
}

// ------------------------------------------------------------------ cover view

CoverView::CoverView(QString address, QString kind, std::optional<QString> localPath, QWidget* parent)
    : QWidget(parent) {
    setSource(std::move(address), std::move(kind), std::move(localPath));
}

// Chooses the inner view by kind and file. The key records that choice and its source: kind
// "video" without a local path gives "video|" and the full address, while a picture whose local
// file is gone falls to "image|".
void CoverView::setSource(QString address, QString kind, std::optional<QString> localPath) {
    const QString full = mediaUrl(address);
    QString key;
    if (kind == QLatin1String("video"))
        key = QStringLiteral("video|") + localPath.value_or(full);
    else if (localPath && localExists(*localPath))
        key = QStringLiteral("file|") + *localPath;
    else
        key = QStringLiteral("image|") + full;
    // The same key keeps the present view, so setting the same source again does not restart a
    // video or reload a picture.
    if (key == m_key && m_content) return;
    m_key = key;
    // The old view is deleted at once, before its successor is made. Pointers taken from content()
    // are invalid after this.
    delete m_content;
    if (kind == QLatin1String("video"))
        m_content = new VideoCover(full, localPath, this);
    else if (key.startsWith(QLatin1String("file|")))
        m_content = new PictureCover(*localPath, this);
    else
        m_content = new ImageCover(full, this);
    // No layout manages the child, so it gets its size here and in resizeEvent(). It needs show()
    // because a child added to a visible parent starts out hidden.
    m_content->setGeometry(rect());
    m_content->show();
}

void CoverView::resizeEvent(QResizeEvent*) {
    if (m_content) m_content->setGeometry(rect());
}

CoverShade::CoverShade(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CoverShade::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // For a height of 200 the shade starts at 90, reaches about 40 % black at 145 and 80 % (0xCC
    // of 0xFF) at 200.
    QLinearGradient shade(0, 0, 0, height());
    shade.setColorAt(0.45, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor::fromRgba(0xCC000000));
    p.fillRect(rect(), shade);
}
