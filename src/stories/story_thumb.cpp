#include "stories/story_thumb.h"

#include "core/app_state.h"
#include "core/async.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_cache.h"
#include "ui/media_url.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <cmath>

namespace {}

StoryThumb::StoryThumb(QString address, bool video, double radius, QWidget* parent)
    : QWidget(parent)
    , m_address(std::move(address))
    , m_video(video)
    , m_radius(radius)
    , m_look(video ? Look::Video : Look::Loading) {
    setObjectName(QStringLiteral("storyThumb"));
}

QString StoryThumb::pictureUrl() const {
    return m_video ? QString() : mediaUrl(m_address);
}

void StoryThumb::setStory(const QString& address, bool video) {
    if (address == m_address && video == m_video) return;
    m_address = address;
    m_video = video;
    m_picture = {};
    m_look = video ? Look::Video : Look::Loading;
    if (m_fade) m_fade->stop();
    m_opacity = 1;
    m_started = !video && isVisible();
    if (m_started) fireAndForget(load());
    update();
}

void StoryThumb::showEvent(QShowEvent*) {
    if (m_video || m_started) return;
    m_started = true;
    fireAndForget(load());
}

QCoro::Task<> StoryThumb::load() {
    QPointer<StoryThumb> self(this);
    const QString url = pictureUrl();
    // A picture already on disk shows at once, without the fade.
    std::optional<QString> file = peekMediaFile(url);
    const bool atOnce = file.has_value();
    if (!file) file = co_await fetchMediaFile(url);
    if (!self || self->pictureUrl() != url) co_return;
    // Decoded aside: a scrolled grid would otherwise decode on the frames that bring tiles in.
    if (file) co_await preparePicture(*file, kDecodeWidth);
    if (!self || self->pictureUrl() != url) co_return;
    const QPixmap picture = file ? cachedPicture(*file, kDecodeWidth) : QPixmap();
    if (picture.isNull()) {
        m_picture = {};
        m_look = Look::Failed;
        update();
        co_return;
    }
    m_picture = picture;
    m_look = Look::Picture;
    m_opacity = 1;
    if (!atOnce && AppState::instance().animations() && !AppState::instance().energySaving()) {
        fadeIn(this, m_fade, m_opacity, kFadeMs);
    }
    update();
}

void StoryThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_video && m_picture.isNull() && m_look != Look::Failed) return;
    // What is drawn changes only with the picture, the size and the accent: it is drawn once into a
    // picture of the widget and then copied, so a scrolled grid of thumbnails costs one copy each.
    const qreal ratio = paintTargetRatio(p);
    const QColor accent = accentColor();
    const qint64 pictureKey = m_picture.isNull() ? 0 : m_picture.cacheKey();
    if (m_layer.isNull() || m_layer.devicePixelRatio() != ratio || m_layerSize != size() ||
        m_layerAccent != accent.rgba() || m_layerPicture != pictureKey || m_layerLook != m_look) {
        // The same size draws into the picture it has, sparing an allocation per picture a tile shows.
        const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
        if (m_layer.size() != pixels || m_layer.devicePixelRatio() != ratio) {
            m_layer = QPixmap(pixels);
            m_layer.setDevicePixelRatio(ratio);
        }
        m_layer.fill(Qt::transparent);
        QPainter lp(&m_layer);
        paintLayer(lp, accent);
        lp.end();
        m_layerSize = size();
        m_layerAccent = accent.rgba();
        m_layerPicture = pictureKey;
        m_layerLook = m_look;
    }
    if (m_look == Look::Picture) p.setOpacity(m_opacity);
    p.drawPixmap(0, 0, m_layer);
}

void StoryThumb::paintLayer(QPainter& p, const QColor& accent) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    p.setClipPath(roundedPath(box, Corners::all(m_radius)));
    if (m_video) return paintVideo(p);
    if (m_picture.isNull()) {
        p.fillRect(box, withAlpha(accent, 0.25));
        return;
    }
    // Cover: the picture fills the box, cropped at the long side.
    const QSizeF source = m_picture.deviceIndependentSize();
    const double scale = std::max(box.width() / source.width(), box.height() / source.height());
    const QSizeF drawn = source * scale;
    const QRectF target(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    p.drawPixmap(target, m_picture, QRectF(QPointF(0, 0), m_picture.size()));
}

void StoryThumb::paintVideo(QPainter& p) {
    const QRectF box(rect());
    QLinearGradient shade(box.topLeft(), box.bottomRight());
    shade.setColorAt(0, withAlpha(accentColor(), 0.85));
    shade.setColorAt(1, QColor::fromRgba(0xFF1F1B3A));
    p.fillRect(box, shade);
    const QRectF circle(box.center() - QPointF(19, 19), QSizeF(38, 38));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(0.35 * 255)));
    p.drawEllipse(circle);
    paintGlyph(p, circle, fill(icons::play), Qt::white, 24);
}
