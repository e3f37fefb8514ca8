/*
 * Shows one video on a black page with a close button, a play disc, a time slider and a failure
 * view. The constructor builds the controls and queues init(), which picks the source and creates
 * the player. The player's signals then lead to onLoaded(), which reveals the controls, or to
 * fail(), which is final for the page. Later signals run tick(), which copies position and
 * duration into the slider and labels. The controls flag, the playing state and a single-shot
 * timer decide what is faded in.
 */
#include "media/video_screen.h"
#include "core/app_state.h"
#include "core/io/local_files_io.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/open_link.h"
#include "ui/ui_common.h"

#include <QAudioOutput>
#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kFadeMs = 200;
constexpr int kDisc = 72;
// Movement up to this distance still counts as a tap.
constexpr double kTapSlopPx = 12;
// Read once in the constructor, so a change affects only screens built afterwards.
double g_timeScale = 1.0;

// The round play and pause disc over the video.
class PlayDisc : public QWidget {
public:
    PlayDisc(std::function<bool()> playing, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_playing(std::move(playing))
        , m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("playDisc"));
        setFixedSize(kDisc, kDisc);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::black, 0.45));
        p.drawEllipse(QRectF(rect()));
        paintGlyph(p, QRectF(rect()), fill(m_playing() ? icons::pause : icons::play), Qt::white, 34);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press can be withdrawn by dragging off the disc before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
    }

private:
    std::function<bool()> m_playing;
    std::function<void()> m_onTap;
};

// The failed view's icon, painted so it follows the icon font.
class FailedIcon : public QWidget {
public:
    explicit FailedIcon(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintGlyph(p, QRectF(rect()), bold(icons::videoCameraSlash), withAlpha(Qt::white, 0.7), 48);
    }
};

// Reuses the effect already on the widget, so a new fade continues from the present opacity. The
// widget owns the effect.
QGraphicsOpacityEffect* opacityOf(QWidget* w) {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect())) return effect;
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(1);
    w->setGraphicsEffect(effect);
    return effect;
}

void fadeTo(QWidget* w, double target) {
    if (!w) return;
    QGraphicsOpacityEffect* effect = opacityOf(w);
    // tick() comes through here on every position change; usually the target is already reached
    // and no animation is needed.
    if (qFuzzyCompare(effect->opacity(), target)) return;
    // Hidden controls take no taps.
    w->setAttribute(Qt::WA_TransparentForMouseEvents, target < 0.5);
    if (!appState().animations()) {
        effect->setOpacity(target);
        return;
    }
    // No start value is set, so the fade begins at the current opacity.
    auto* animation = new QPropertyAnimation(effect, "opacity", w);
    animation->setDuration(kFadeMs);
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QLabel* timeLabel(QWidget* parent) {
    auto* label = new QLabel(VideoScreen::fmt(0), parent);
    label->setFont(uiFont(12));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

VideoScreen::VideoScreen(QString address, std::optional<QString> localPath, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_localPath(std::move(localPath))
    , m_hideTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("videoScreen"));
    // paintEvent fills the whole rectangle, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_hideTimer->setSingleShot(true);
    // Even a tiny test scale leaves at least 1 ms.
    m_hideTimer->setInterval(std::max(1, int(std::lround(kHideAfterMs * g_timeScale))));
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        // A timeout while paused changes nothing, so the controls stay up.
        if (playing()) setControlsShown(false);
    });
    buildControls();
    // Not awaited: the page shows its progress indicator while the player opens.
    QTimer::singleShot(0, this, &VideoScreen::init);
}

void VideoScreen::setTimeScaleForTests(double scale) {
    g_timeScale = scale > 0 ? scale : 1.0;
}

VideoScreen::~VideoScreen() {
    m_hideTimer->stop();
    if (m_player) {
        // Cut before stop(), which changes the playback state and would otherwise call tick()
        // during destruction.
        disconnect(m_player, nullptr, this, nullptr);
        m_player->stop();
    }
}

// Rounds down to whole seconds and treats negative times as 0. 65 000 ms gives "01:05"; hours
// appear only when needed, so 3 725 000 ms gives "1:02:05".
QString VideoScreen::fmt(qint64 ms) {
    const qint64 total = qMax<qint64>(0, ms) / 1000;
    const qint64 hours = total / 3600;
    const QString minutes = QStringLiteral("%1").arg((total % 3600) / 60, 2, 10, QLatin1Char('0'));
    const QString seconds = QStringLiteral("%1").arg(total % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0) return QString::number(hours) + QLatin1Char(':') + minutes + QLatin1Char(':') + seconds;
    return minutes + QLatin1Char(':') + seconds;
}

bool VideoScreen::playing() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

QString VideoScreen::positionText() const {
    return m_position->text();
}

QString VideoScreen::durationText() const {
    return m_duration->text();
}

// ---------------------------------------------------------------- build the view

void VideoScreen::buildControls() {
    auto* close = new IconButton(
        bold(icons::x), [this] { this->close(); }, 24, this);
    close->setObjectName(QStringLiteral("videoClose"));
    close->setColor(Qt::white);
    m_close = close;

    // The disc asks for the playing state at each paint, so a repaint is enough to switch its
    // icon.
    m_disc = new PlayDisc([this] { return playing(); }, [this] { toggle(); }, this);
    m_disc->hide();

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("videoBar"));
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_position = timeLabel(m_bar);
    m_duration = timeLabel(m_bar);
    m_slider = new QSlider(Qt::Horizontal, m_bar);
    m_slider->setObjectName(QStringLiteral("videoSlider"));
    // A placeholder span; tick() sets the real one, in milliseconds.
    m_slider->setRange(0, 1);
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,61); border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: white; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: white; width: 14px; margin: -5px 0; border-radius: 7px; "
        "}"));
    // sliderMoved comes only from the user's drag, unlike valueChanged, so the setValue in tick()
    // never seeks the player.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        if (m_player) m_player->setPosition(value);
    });
    row->addWidget(m_position);
    row->addWidget(m_slider, 1);
    row->addWidget(m_duration);
    m_bar->hide();

    m_failedView = new QWidget(this);
    m_failedView->setObjectName(QStringLiteral("videoFailed"));
    auto* column = new QVBoxLayout(m_failedView);
    column->setSpacing(12);
    column->addWidget(new FailedIcon(m_failedView), 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Не удалось воспроизвести видео"), m_failedView);
    text->setObjectName(QStringLiteral("videoFailedText"));
    text->setFont(uiFont(15));
    text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); background: transparent;"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    // With only a local file there is no address to hand to another application, and the button is
    // left out.
    if (!m_address.isEmpty()) {
        const QString address = m_address;
        auto* open = new DialogAction(
            QStringLiteral("Открыть в другом приложении"), TextRole::Accent,
            [address] { openExternally(QUrl(address, QUrl::StrictMode)); }, 700, m_failedView);
        open->setObjectName(QStringLiteral("openElsewhere"));
        column->addWidget(open, 0, Qt::AlignHCenter);
        m_openElsewhere = open;
    }
    m_failedView->hide();
}

// ---------------------------------------------------------------- load

void VideoScreen::init() {
    // The local copy is preferred only if it exists; otherwise the address is used. Strict parsing
    // makes a malformed address invalid, which leads straight to the failure view.
    const bool local = m_localPath && !m_localPath->isEmpty() && localExists(*m_localPath);
    const QUrl source = local ? QUrl::fromLocalFile(*m_localPath) : QUrl(m_address, QUrl::StrictMode);
    if (!source.isValid() || source.isEmpty()) {
        fail();
        return;
    }
    // The first media object of the run is made here, when a video opens, never on the start-up path.
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_video = new QVideoWidget(this);
    // Presses over the picture are for the page's own handlers, which tell taps from flings.
    m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    m_video->setStyleSheet(QStringLiteral("background: black;"));
    // Hidden until the media has loaded, so the progress indicator painted by the page stays
    // visible.
    m_video->hide();
    m_player->setVideoOutput(m_video);
    // One failure may be reported both here and as InvalidMedia; fail() acts on the first report
    // only.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError) fail();
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            fail();
        else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
            onLoaded();
        tick();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, &VideoScreen::tick);
    connect(m_player, &QMediaPlayer::durationChanged, this, &VideoScreen::tick);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &VideoScreen::tick);
    // Set last, so whatever the player reports while opening already finds its connections.
    m_player->setSource(source);
}

void VideoScreen::fail() {
    if (m_failed) return;
    // Set before the player is stopped, so that signals raised by stopping, or a late load, cannot
    // bring the video back.
    m_failed = true;
    m_initialised = false;
    m_hideTimer->stop();
    if (m_player) m_player->stop();
    if (m_video) m_video->hide();
    m_disc->hide();
    m_bar->hide();
    m_failedView->show();
    // The controls may have faded out during playback, and the close button has to be visible
    // here.
    setControlsShown(true);
    // resizeEvent never reads its argument, so null just reruns the layout, which sizes and
    // centres the failure view.
    resizeEvent(nullptr);
    update();
}

void VideoScreen::onLoaded() {
    // Loaded and buffered can both be reported, and buffered again later. Without this guard a
    // repeat could start a video the user had paused.
    if (m_initialised || m_failed) return;
    m_initialised = true;
    m_video->show();
    // The video widget was created after the controls and would otherwise cover them.
    m_video->lower();
    m_disc->show();
    m_bar->show();
    resizeEvent(nullptr);
    // Without autoplay the hide timer is not started, and the controls wait for the user.
    if (appState().autoplayVideo()) {
        m_player->play();
        scheduleHide();
    }
    update();
}

void VideoScreen::tick() {
    if (!m_player) return;
    const qint64 duration = m_player->duration();
    const qint64 maximum = sliderMaximum(duration);
    // The range goes before the value because QSlider clamps to its current range: position 5000
    // under the initial 0 to 1 would end up as 1. A QSlider holds an int, hence the INT_MAX limit.
    m_slider->setRange(0, int(qMin<qint64>(maximum, INT_MAX)));
    // While the user holds the handle, playback must not pull it away.
    if (!m_slider->isSliderDown()) m_slider->setValue(int(qBound<qint64>(0, m_player->position(), maximum)));
    m_position->setText(fmt(m_player->position()));
    m_duration->setText(fmt(duration));
    // The disc's visibility depends on the playing state, which may be what changed.
    applyOpacities();
    m_disc->update();
}

// ---------------------------------------------------------------- act

void VideoScreen::toggle() {
    // Not initialised means still opening or failed; there is nothing to play in either case.
    if (!m_player || !m_initialised) return;
    if (playing()) {
        m_player->pause();
        m_hideTimer->stop();
        // With the timer stopped, the controls stay for as long as the video is paused.
        setControlsShown(true);
        return;
    }
    const qint64 duration = m_player->duration();
    // Playing at the end starts over. EndOfMedia is tested too, since the last reported position
    // can fall short of the duration, such as 9 990 of 10 000 ms.
    if (m_player->position() >= duration || m_player->mediaStatus() == QMediaPlayer::EndOfMedia)
        m_player->setPosition(0);
    m_player->play();
    scheduleHide();
}

void VideoScreen::scheduleHide() {
    // Starting a running timer restarts it, so each call grants the full delay again.
    m_hideTimer->start();
}

void VideoScreen::setControlsShown(bool shown) {
    m_controlsShown = shown;
    applyOpacities();
}

void VideoScreen::applyOpacities() {
    fadeTo(m_close, m_controlsShown ? 1 : 0);
    fadeTo(m_bar, m_controlsShown ? 1 : 0);
    // Unlike the bar and the close button, the disc also stays visible whenever the video is not
    // playing.
    fadeTo(m_disc, m_controlsShown || !playing() ? 1 : 0);
}

void VideoScreen::close() {
    m_hideTimer->stop();
    // Outside a navigator there is no page to pop, and nothing more happens.
    if (Navigator* nav = Navigator::of(this)) nav->pop();
}

void VideoScreen::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position();
    m_pressMs = event->timestamp();
}

void VideoScreen::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a recorded press belongs to no gesture here.
    if (event->button() != Qt::LeftButton || !m_pressMs) return;
    const QPointF moved = event->position() - m_pressAt;
    // At least 1 ms, so that equal timestamps do not divide by zero.
    const double seconds = double(std::max<qint64>(1, qint64(event->timestamp() - *m_pressMs))) / 1000.0;
    m_pressMs.reset();
    // Speed counts up or down alike: 90 pixels in 100 ms are 900 a second. The distance test keeps
    // a quick twitch during a tap from closing the page.
    if (std::abs(moved.y()) / seconds > kFlingPxPerSecond && std::abs(moved.y()) > kTapSlopPx) {
        close();
        return;
    }
    // A slow or sideways drag is neither fling nor tap. Both axes add up: 8 across and 6 down make
    // 14, too far for a tap.
    if (moved.manhattanLength() > kTapSlopPx) return;
    setControlsShown(!m_controlsShown);
    if (m_controlsShown) scheduleHide();
}

// ---------------------------------------------------------------- layout

void VideoScreen::resizeEvent(QResizeEvent*) {
    // Layout can run before init() has made the video widget, or after it failed to find a source.
    if (m_video) m_video->setGeometry(rect());
    m_close->adjustSize();
    m_close->move(6, 6);
    m_disc->move((width() - kDisc) / 2, (height() - kDisc) / 2);
    const int barHeight = 24;
    // On an 800 by 600 page the bar starts at 16, 562 and is 768 wide.
    m_bar->setGeometry(16, height() - 14 - barHeight, width() - 32, barHeight);
    m_failedView->adjustSize();
    m_failedView->move((width() - m_failedView->width()) / 2, (height() - m_failedView->height()) / 2);
    // Raised after placing, so the close button stays reachable above the failure view and the
    // video.
    m_close->raise();
    m_disc->raise();
    m_bar->raise();
}

void VideoScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Returning here also ends the repaint chain below once the video has opened or failed.
    if (m_failed || m_initialised) return;
    // Until the player opens: the progress indicator.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
    paintSpinner(p, ring, Qt::white, 3, QDateTime::currentMSecsSinceEpoch());
    // Each paint requests the next about 16 ms later, which turns the spinner without a timer of
    // its own.
    QTimer::singleShot(16, this, qOverload<>(&QWidget::update));
}

void openVideo(QWidget* context, const QString& address, std::optional<QString> localPath) {
    Navigator* nav = Navigator::of(context);
    // Checked before the page is created, so without a navigator nothing is made that would need
    // deleting.
    if (!nav) return;
    auto* page = new VideoScreen(address, std::move(localPath));
    nav->push(page, {}, RouteOptions{.transition = QStringLiteral("fade"), .durationMs = 220});
}
