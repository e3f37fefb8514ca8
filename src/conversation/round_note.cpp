#include "conversation/round_note.h"
#include "conversation/message_bubble.h"

#include "conversation/media_contents.h"
#include "conversation/voice_player.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/io/local_files_io.h"
#include "core/media_cache.h"
#include "core/signal_wait.h"
#include "media/media_clock.h"
#include "media/message_media.h"
#include "media/round_hub.h"
#include "media/video_frames.h"
#include "media/voice_hub.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/media_url.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDateTime>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QMutex>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>
#include <utility>

namespace {

constexpr int kOpenLimitMs = 20'000;
constexpr int kShadowRoom = 8;

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// The disc's soft shadow, blurred once at one size and scaled to the disc: the circle grows and shrinks
// through every size in between, and a blur made per size would cost each frame of that. The blur is made
// aside when the first note is built; until it is ready a disc is drawn without it.
constexpr double kShadowBlurredAt = 220;

double discShadowSigma() {
    return blurSigma(14);
}

QImage makeDiscShadow(qreal dpr) {
    const double sigma = discShadowSigma();
    const int reach = blurReach(sigma);
    const int side = int(std::ceil((kShadowBlurredAt + 2 * reach) * dpr));
    QImage mask(side, side, QImage::Format_Alpha8);
    if (mask.isNull()) return {};
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(reach, reach, kShadowBlurredAt, kShadowBlurredAt));
    }
    blurAlphaMask(mask, sigma * dpr);
    QImage tinted = tintAlphaMask(mask, withAlpha(Qt::black, 0.18));
    tinted.setDevicePixelRatio(dpr);
    return tinted;
}

struct DiscShadow {
    QImage picture;
    bool pending = false;
    QList<QPointer<QWidget>> waiting; // repainted when the picture is ready
};

DiscShadow& discShadow() {
    static DiscShadow shadow;
    return shadow;
}

// Starts the blur for this pixel ratio unless it is made or under way; `note` is repainted when it is ready.
void prepareDiscShadow(QWidget* note, qreal dpr) {
    DiscShadow& shadow = discShadow();
    if (!shadow.picture.isNull() && qFuzzyCompare(shadow.picture.devicePixelRatio(), dpr)) return;
    shadow.waiting << note;
    if (shadow.pending) return;
    shadow.pending = true;
    fireAndForget([dpr]() -> QCoro::Task<> {
        QImage made = co_await runAside([dpr] { return makeDiscShadow(dpr); });
        DiscShadow& ready = discShadow();
        ready.picture = std::move(made);
        ready.pending = false;
        for (const QPointer<QWidget>& waiter : std::exchange(ready.waiting, {}))
            if (waiter) waiter->update();
    });
}

// The badge's text and the note's glyphs need their font engines, which take milliseconds to open on
// first use: the first note made opens them while the list settles, not inside its first frame.
void warmNoteFontsOnce() {
    static bool asked = false;
    if (std::exchange(asked, true)) return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        QImage scratch(48, 48, QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        QPainter p(&scratch);
        TextBox(QStringLiteral("0:00"), uiFont(11.5, 700), 80, 1).paint(p, QPointF(0, 0), Qt::white);
        paintGlyph(p, QRectF(0, 0, 13, 13), bold(RoundNote::kSpeakerOffIcon), Qt::white, 13);
        paintGlyph(p, QRectF(0, 0, 13, 13), bold(RoundNote::kSpeakerOnIcon), Qt::white, 13);
        paintGlyph(p, QRectF(0, 0, 32, 32), fill(RoundNote::kPlayIcon), Qt::white, 32);
        paintGlyph(p, QRectF(0, 0, 34, 34), fill(RoundNote::kWarningIcon), Qt::white, 34);
    });
}

void paintDiscShadow(QPainter& p, QWidget* note, const QRectF& disc) {
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    prepareDiscShadow(note, dpr);
    const QImage& shadow = discShadow().picture;
    if (shadow.isNull()) return;
    const double scale = disc.width() / kShadowBlurredAt;
    const double margin = blurReach(discShadowSigma()) * scale;
    const QRectF target = disc.adjusted(-margin, -margin, margin, margin);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, shadow);
    p.restore();
}

// A circle of this diameter as an alpha mask, made once per size. Circles are also cut aside, so the
// masks are shared under a lock.
QImage circleMask(int diameter) {
    static QMutex lock;
    static QHash<int, QImage> masks;
    const QMutexLocker locked(&lock);
    auto found = masks.find(diameter);
    if (found != masks.end()) return *found;
    QImage mask(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(0, 0, diameter, diameter));
    p.end();
    if (masks.size() > 16) masks.clear();
    masks.insert(diameter, mask);
    return mask;
}

} // namespace

// ---------------------------------------------------------------- build

RoundNote::RoundNote(const Message& m, bool mine, QWidget* parent)
    : QWidget(parent)
    , m_message(m)
    , m_mine(mine) {
    setObjectName(QStringLiteral("roundNote"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_size = targetSize();
    m_cuts = new CircleCuts(this);
    connect(m_cuts, &CircleCuts::ready, this, qOverload<>(&QWidget::update));
    m_spinTimer = new QTimer(this);
    m_spinTimer->setInterval(33);
    connect(m_spinTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_sizeAnimation = new QVariantAnimation(this);
    m_sizeAnimation->setDuration(kSizeMs);
    m_sizeAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_sizeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_size = value.toDouble();
        m_circleStale = true;
        updateGeometry();
        // The row grows and shrinks with the circle, never leaving it outside.
        remeasureRows(this);
        update();
    });

    RoundHub& hub = RoundHub::instance();
    connect(&hub, &RoundHub::playingChanged, this, [this] {
        if (m_sound && RoundHub::instance().playing() != m_message.id) stopSound();
    });
    connect(&VoiceHub::instance(), &VoiceHub::changed, this, [this] {
        const auto& now = VoiceHub::instance().now();
        if (m_sound && now && now->playing) stopSound();
    });
    prepareDiscShadow(this, devicePixelRatioF()); // before the first frame, which would otherwise wait for it
    warmNoteFontsOnce();
    fireAndForget(load());
}

RoundNote::~RoundNote() {
    m_closed = true;
    RoundHub& hub = RoundHub::instance();
    if (hub.playing() == m_message.id) hub.setPlaying(std::nullopt);
    if (m_autoplaying) hub.releaseAutoplay();
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
    }
}

double RoundNote::diameterFor(int windowWidth, bool sound) {
    return sound ? std::min(windowWidth * 0.72, 290.0) : std::min(windowWidth * 0.56, 220.0);
}

double RoundNote::targetSize() const {
    const QWidget* w = window();
    const int width = w && w != this ? w->width() : 400;
    return diameterFor(width, m_sound);
}

QSize RoundNote::sizeHint() const {
    const int side = int(std::ceil(m_size)) + kShadowRoom;
    return {side, side};
}

// ---------------------------------------------------------------- load

QCoro::Task<> RoundNote::load() {
    QPointer<RoundNote> self(this);
    if (m_loading) co_return;
    m_loading = true;
    std::optional<QString> path;
    if (m_message.localPath && localExists(*m_message.localPath)) {
        path = m_message.localPath;
    } else if (m_message.mediaUrl && !m_message.mediaUrl->isEmpty()) {
        path = co_await MediaCache::file(mediaUrl(*m_message.mediaUrl));
        if (!self || m_closed) co_return;
    }
    m_loading = false;
    if (!path) {
        // A download that failed; a vanished local file without an address keeps its spinner.
        if (m_message.mediaUrl && !m_message.mediaUrl->isEmpty()) {
            m_failed = true;
            update();
        }
        co_return;
    }

    QMediaPlayer* player = localVideo(*path, this);
    if (player->mediaStatus() != QMediaPlayer::LoadedMedia &&
        player->mediaStatus() != QMediaPlayer::BufferedMedia) {
        const auto opened = [player] {
            const auto status = player->mediaStatus();
            return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                   status == QMediaPlayer::InvalidMedia || player->error() != QMediaPlayer::NoError;
        };
        while (!opened()) {
            const auto changed = co_await awaitSignal(player, &QMediaPlayer::mediaStatusChanged,
                                                      std::chrono::milliseconds(kOpenLimitMs));
            // The player is our child: gone with us, or taken by a close.
            if (changed.gone()) co_return;
            if (!self || m_closed) {
                if (self) delete player;
                co_return;
            }
            if (!changed.fired()) break;
        }
    }
    if (!self) co_return;
    const auto status = player->mediaStatus();
    if (player->error() != QMediaPlayer::NoError ||
        (status != QMediaPlayer::LoadedMedia && status != QMediaPlayer::BufferedMedia)) {
        delete player;
        m_failed = true;
        update();
        co_return;
    }

    m_player = player;
    m_frames = new VideoFrames(player);
    connect(m_frames, &VideoFrames::frameChanged, this, [this] {
        m_circleStale = true;
        update();
    });
    connect(player, &QMediaPlayer::positionChanged, this, &RoundNote::onPlayerChanged);
    connect(player, &QMediaPlayer::playbackStateChanged, this, &RoundNote::onPlayerChanged);
    connect(player, &QMediaPlayer::durationChanged, this, &RoundNote::onPlayerChanged);
    player->setLoops(QMediaPlayer::Infinite);
    player->audioOutput()->setVolume(0);
    update();

    AppState& app = AppState::instance();
    if (app.callPref(QStringLiteral("roundAutoplay")) && !app.energySaving() &&
        RoundHub::instance().takeAutoplay()) {
        m_autoplaying = true;
        player->play();
    }
}

void RoundNote::setMessage(const Message& m) {
    const std::optional<QString> previousLocal = m_message.localPath;
    m_message = m;
    if (!m_player && !m_failed && m.localPath != previousLocal) fireAndForget(load());
    update();
}

// ---------------------------------------------------------------- act

bool RoundNote::playing() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void RoundNote::tap() {
    if (!m_player) return;
    Haptics::selection();
    if (m_sound) {
        holdingCall(playing() ? &QMediaPlayer::pause : &QMediaPlayer::play);
        update();
        return;
    }
    VoiceHub::instance().stop();
    RoundHub::instance().setPlaying(m_message.id);
    AppState::instance().markVoicePlayed(m_message.id);
    // The sound's time counts from the play: the seek may hold this thread while the player finishes a
    // state change under way (a second and more on a busy machine), and that wait is not time heard.
    m_player->setLoops(1);
    m_player->setPosition(0);
    m_player->audioOutput()->setVolume(1);
    m_sound = true;
    m_soundSince = MediaClock::nowMs();
    m_heldMs = 0;
    holdingCall(&QMediaPlayer::play);
    animateSize();
    update();
}

void RoundNote::stopSound() {
    if (!m_sound) return;
    m_sound = false;
    RoundHub& hub = RoundHub::instance();
    if (hub.playing() == m_message.id) hub.setPlaying(std::nullopt);
    if (m_player) {
        m_player->audioOutput()->setVolume(0);
        m_player->setLoops(QMediaPlayer::Infinite);
        if (m_autoplaying) {
            m_player->play();
        } else {
            m_player->pause();
            m_player->setPosition(0);
        }
    }
    animateSize();
    update();
}

// The end of a note played with sound: reached, or paused within the last moments. Until the seek to
// the start lands, the player still answers with the muted loop's place and end: neither counts before
// the sound has been on long enough to get there.
void RoundNote::onPlayerChanged() {
    if (m_sound && m_player) {
        const qint64 length = m_player->duration();
        const qint64 onFor = heardMs() + kClockSlackMs;
        const qint64 position = m_player->position();
        const bool ended = m_player->mediaStatus() == QMediaPlayer::EndOfMedia && onFor >= length;
        const bool nearEnd = position >= length - kEndSlackMs && position <= onFor;
        if (length > 0 && !playing() && (ended || nearEnd)) {
            stopSound();
            return;
        }
    }
    update();
}

void RoundNote::holdingCall(void (QMediaPlayer::*call)()) {
    const qint64 start = MediaClock::nowMs();
    m_heldSince = start;
    (m_player->*call)();
    m_heldSince.reset();
    m_heldMs += MediaClock::nowMs() - start;
}

qint64 RoundNote::heardMs() const {
    return m_heldSince.value_or(MediaClock::nowMs()) - m_soundSince - m_heldMs;
}

void RoundNote::animateSize() {
    const double target = targetSize();
    m_sizeAnimation->stop();
    if (!AppState::instance().animations() || AppState::instance().energySaving()) {
        m_size = target;
        m_circleStale = true;
        updateGeometry();
        remeasureRows(this);
        return;
    }
    m_sizeAnimation->setStartValue(m_size);
    m_sizeAnimation->setEndValue(target);
    m_sizeAnimation->start();
}

void RoundNote::mouseReleaseEvent(QMouseEvent* event) {
    if (isContentClick(this, event)) tap();
}

// ---------------------------------------------------------------- paint

qint64 RoundNote::lengthMs() const {
    const qint64 fromText = media::_roundMs(m_message.text);
    if (fromText >= 1) return fromText;
    return m_player ? qMax<qint64>(0, m_player->duration()) : 0;
}

QString RoundNote::badgeText() const {
    if (m_sound && m_player) {
        const qint64 left = qMax<qint64>(0, m_player->duration() - m_player->position());
        return _fmtDur(left);
    }
    return _fmtDur(lengthMs());
}

bool RoundNote::discShadowReady() {
    return !discShadow().picture.isNull();
}

QImage RoundNote::circleFrame(const QImage& frame, int diameter) {
    if (frame.isNull() || diameter <= 0) return {};
    // Cover: the shorter side fills the circle; the rest is cut off evenly. Scaled while painting, in
    // bands: a smooth QImage::scaled of a camera frame waits on Qt's thread pool.
    const int side = std::min(frame.width(), frame.height());
    const QRectF source((frame.width() - side) / 2.0, (frame.height() - side) / 2.0, side, side);
    QImage out(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
    const QRectF all(0, 0, diameter, diameter);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintInBands(p, all, [&] {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(all, frame, source);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, circleMask(diameter));
    });
    p.end();
    return out;
}

void RoundNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = m_size;
    const QRectF disc(kShadowRoom / 2.0, kShadowRoom / 2.0 - 2, s, s);
    paintDiscShadow(p, this, disc);
    p.setPen(Qt::NoPen);
    p.setBrush(accentGradient(QColor::fromRgba(AppState::instance().accent()), disc));
    p.drawEllipse(disc);

    if (!m_player) {
        if (m_failed)
            paintGlyph(p, disc, fill(kWarningIcon), Qt::white, 34);
        else
            paintSpinner(p, QRectF(disc.center() - QPointF(17, 17), QSizeF(34, 34)), Qt::white, 2.6, nowMs());
    } else if (m_frames && m_frames->hasFrame()) {
        const int d = int(std::lround(s));
        if (m_circleStale) {
            m_cuts->offer(m_frames->image(), d);
            m_circleStale = false;
        }
        m_cuts->paint(p, disc);
    }
    if (m_message.uploading) {
        p.setBrush(withAlpha(Qt::black, 0.35));
        p.drawEllipse(disc);
        paintSpinner(p, QRectF(disc.center() - QPointF(23, 23), QSizeF(46, 46)), Qt::white, 3, nowMs());
    }
    if (m_sound && m_player) {
        const qint64 length = m_player->duration();
        const double fraction = length > 0 ? double(m_player->position()) / double(length) : 0;
        const double inset = 2;
        const QRectF ring = disc.adjusted(inset, inset, -inset, -inset);
        p.setBrush(Qt::NoBrush);
        if (fraction > 0) {
            p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(ring, 90 * 16, -int(std::lround(std::min(fraction, 1.0) * 360 * 16)));
        }
        if (!playing()) {
            const QRectF plate(disc.center() - QPointF(27, 27), QSizeF(54, 54));
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(Qt::black, 0.38));
            p.drawEllipse(plate);
            paintGlyph(p, plate, fill(kPlayIcon), Qt::white, 32);
        }
    }

    // The badge: time, speaker and the unplayed dot.
    const QString time = badgeText();
    // Qt 6.4 has no font features: the digits keep their own widths.
    const QFont font = uiFont(11.5, 700);
    const TextBox text(time, font, 80, 1);
    const bool unplayed = !m_mine && !AppState::instance().isVoicePlayed(m_message.id);
    const double w = 8 + text.naturalWidth() + 4 + 13 + (unplayed ? 4 + 6 : 0) + 8;
    const double h = 22;
    const QRectF pill(disc.left() + 0.14 * s, disc.bottom() - 0.07 * s - h, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 0.42));
    p.drawRoundedRect(pill, h / 2, h / 2);
    text.paint(p, QPointF(pill.left() + 8, pill.top() + (h - text.height()) / 2), Qt::white);
    const QRectF speaker(pill.left() + 8 + text.naturalWidth() + 4, pill.top() + (h - 13) / 2, 13, 13);
    paintGlyph(p, speaker, bold(m_sound ? kSpeakerOnIcon : kSpeakerOffIcon), Qt::white, 13);
    if (unplayed) {
        p.setBrush(QColor::fromRgba(AppState::instance().accent()));
        p.drawEllipse(QRectF(speaker.right() + 4, pill.center().y() - 3, 6, 6));
    }
    const bool spinning = (!m_player && !m_failed) || m_message.uploading;
    if (spinning != m_spinTimer->isActive()) spinning ? m_spinTimer->start() : m_spinTimer->stop();
}

// ---------------------------------------------------------------- circle cuts

CircleCuts::CircleCuts(QObject* parent)
    : QObject(parent) {}

void CircleCuts::offer(const QImage& frame, int diameter) {
    if (frame.isNull() || diameter <= 0) return;
    m_wanted = frame;
    m_wantedDiameter = diameter;
    if (!m_cutting) fireAndForget(cut());
}

void CircleCuts::clear() {
    m_latest = {};
    m_wanted = {};
    ++m_clears;
}

void CircleCuts::paint(QPainter& p, const QRectF& circle) const {
    if (m_latest.isNull()) return;
    // A cut for another size (the circle grows or the window changed) stands in, scaled, for a frame.
    if (m_latest.width() == int(std::lround(circle.width())))
        p.drawImage(circle.topLeft().toPoint(), m_latest);
    else
        p.drawImage(circle, m_latest);
}

QCoro::Task<> CircleCuts::cut() {
    QPointer<CircleCuts> self(this);
    m_cutting = true;
    while (!m_wanted.isNull()) {
        const QImage frame = std::exchange(m_wanted, QImage());
        const int diameter = m_wantedDiameter;
        const quint64 clears = m_clears;
        // Named, capturing by reference (its locals outlive the wait): a callable made inside the
        // co_await expression is destroyed twice by GCC 12, releasing a captured picture once too often.
        const auto cutting = [&frame, diameter] { return RoundNote::circleFrame(frame, diameter); };
        QImage circle = co_await runAside(cutting);
        if (!self) co_return;
        if (clears != m_clears) continue;
        m_latest = std::move(circle);
        Q_EMIT ready();
    }
    m_cutting = false;
}
