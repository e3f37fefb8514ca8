/*
 * Puts a picture frame around an avatar and shows a still or animated effect over a header, each
 * from the "url" of a JSON object. FramedAvatar settles its whole layout in the constructor.
 * ProfileFxOverlay starts load() there, which later leaves either a movie or a still picture for
 * paintEvent(). sync() then starts, pauses or resumes the movie, and runs again whenever the
 * overlay is shown or hidden or the look changes.
 */
#include "ui/framed_avatar.h"

#include "core/app_state.h"
#include "core/async.h"
#include "ui/image_cache.h"
#include "ui/media_url.h"
#include "ui/shop_media.h"
#include "ui/theme.h"

#include <QImageReader>
#include <QMovie>
#include <QPainter>
#include <cmath>

namespace {

// A missing or non-string address becomes an empty string, which both classes take as nothing to
// draw.
QString frameAddress(const QJsonObject& map) {
    const QJsonValue url = map.value(QStringLiteral("url"));
    return url.isString() ? url.toString() : QString();
}

} // namespace

FramedAvatar::FramedAvatar(QWidget* avatar, double size, const QJsonObject& frame, QWidget* parent)
    : QWidget(parent)
    , m_avatar(avatar) {
    setObjectName(QStringLiteral("framedAvatar"));
    const int side = int(std::lround(size));
    const QString url = frameAddress(frame);
    if (url.isEmpty()) {
        avatar->setParent(this);
        avatar->setGeometry(0, 0, side, side);
        setFixedSize(side, side);
        return;
    }
    // For size 40 the overhang is 8 and the box 56, with the avatar at (8, 8).
    m_overhang = int(std::lround(size * 0.2));
    const int box = side + 2 * m_overhang;
    setFixedSize(box, box);
    avatar->setParent(this);
    avatar->setGeometry(m_overhang, m_overhang, side, side);
    // A frame that does not load draws nothing: the bare avatar stays.
    m_frame = new ShopImage(ShopFit::Contain, shopUrl(url), {.errorBuilder = [] { return nullptr; }}, this);
    // The frame covers the whole box and lies above the avatar, so it has to let mouse events
    // through to it.
    m_frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frame->setGeometry(0, 0, box, box);
    m_frame->raise();
}

// ------------------------------------------------------------------ effect

ProfileFxOverlay::ProfileFxOverlay(const QJsonObject& effect, QWidget* parent)
    : QWidget(parent)
    , m_url(frameAddress(effect)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&appState(), &AppState::lookChanged, this, [this] {
        sync();
        update();
    });
    if (!m_url.isEmpty()) fireAndForget([this]() -> QCoro::Task<> { return load(); });
}

QCoro::Task<> ProfileFxOverlay::load() {
    // The overlay may be deleted during either wait below, so this guard is checked after each one
    // before a member is touched.
    QPointer<ProfileFxOverlay> self(this);
    const QString url = shopUrl(m_url);
    std::optional<QString> path = peekMediaFile(url);
    if (!path) {
        path = co_await fetchMediaFile(url);
        if (!self) co_return;
    }
    if (!path) co_return;
    QImageReader reader(*path);
    // An animated format holding exactly one image is treated as a still. A count of 0, which Qt
    // gives when it cannot tell, still goes to the movie.
    if (reader.supportsAnimation() && reader.imageCount() != 1) {
        m_path = *path;
        m_movie = new QMovie(*path, QByteArray(), this);
        m_movie->setCacheMode(QMovie::CacheNone);
        connect(m_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
    } else {
        co_await preparePicture(*path, 0);
        if (!self) co_return;
        m_still = cachedPicture(*path, 0);
    }
    // The overlay may have been shown before the movie existed, when sync() had nothing to start.
    sync();
    update();
}

bool ProfileFxOverlay::drawing() const {
    return !m_url.isEmpty() && motionEnabled() && (m_movie || !m_still.isNull());
}

bool ProfileFxOverlay::playing() const {
    return m_movie && m_movie->state() == QMovie::Running;
}

// Brings the movie in line with visibility and the motion setting. Pausing, unlike stopping, keeps
// the current frame, so playback resumes where it left off; a movie that is not running is
// started. Repeated calls in the same state change nothing while it runs or is paused.
void ProfileFxOverlay::sync() {
    if (!m_movie) return;
    const bool run = isVisible() && motionEnabled();
    if (run && m_movie->state() == QMovie::NotRunning)
        m_movie->start();
    else if (run && m_movie->state() == QMovie::Paused)
        m_movie->setPaused(false);
    else if (!run && m_movie->state() == QMovie::Running)
        m_movie->setPaused(true);
}

void ProfileFxOverlay::showEvent(QShowEvent*) {
    sync();
}

void ProfileFxOverlay::hideEvent(QHideEvent*) {
    sync();
}

void ProfileFxOverlay::paintEvent(QPaintEvent*) {
    if (!drawing()) return;
    QPainter painter(this);
    // load() fills only one of the two, and drawing() has already ruled out having neither.
    const QPixmap picture = m_movie ? m_movie->currentPixmap() : m_still;
    paintShopPicture(painter, QRectF(rect()), picture, ShopFit::Cover);
}
