/*
 * Chooses and shows one child for an item's media: a video view, a still picture or a darkened
 * accent box. ShopMedia picks the child once, when it is built, and afterwards just stretches it
 * to its own size. For a still, ShopImage owns a ShopPicture, which fetches and decodes in a
 * coroutine and signals when its state has changed; the widget then repaints and shows or hides
 * its fallback. A null pixmap is the state they share: it means the fallback is on view.
 */
#include "ui/shop_media.h"

#include "core/api.h"
#include "core/async.h"
#include "ui/covers.h"
#include "ui/effects.h"
#include "ui/image_cache.h"
#include "ui/media_url.h"
#include "ui/theme.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace {

// Scales the three colour channels by 1 - t and keeps the alpha: with t = 0.60 a channel of 200
// becomes 80.
QColor darkenedShop(const QColor& c, double t) {
    return QColor::fromRgbF(float(c.redF() * (1 - t)), float(c.greenF() * (1 - t)),
                            float(c.blueF() * (1 - t)), c.alphaF());
}

bool isVideoKind(const std::optional<QString>& kind) {
    return kind && *kind == QLatin1String("video");
}

} // namespace

QString shopUrl(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1String("http"))) return path;
    return Api::kBaseUrl() + path;
}

// At a ratio of 2 a tile gives 520 and a large preview 1200; at 3 the products 780 and 1800 are
// held to 720 and 1440.
int shopDecodeWidth(double devicePixelRatio, bool thumbnail) {
    return thumbnail ? decodeWidthFor(260, devicePixelRatio, 128, 720)
                     : decodeWidthFor(600, devicePixelRatio, 200, 1440);
}

void paintShopPicture(QPainter& painter, const QRectF& rect, const QPixmap& picture, ShopFit fit) {
    if (picture.isNull() || rect.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (fit == ShopFit::Cover) {
        paintCover(painter, rect, picture);
        return;
    }
    // A 400 × 200 picture in a 100 × 100 box becomes 100 × 50 and starts 25 below the top.
    const QSizeF size = QSizeF(picture.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}

// ------------------------------------------------------------------ placeholder

ShopPlaceholder::ShopPlaceholder(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShopPlaceholder::paint(QPainter& painter, const QRectF& rect) {
    const QColor accent = accentColor();
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, darkenedShop(accent, 0.60));
    gradient.setColorAt(1, darkenedShop(accent, 0.85));
    painter.fillRect(rect, gradient);
}

void ShopPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    // The accent is part of the key, so a changed accent does not find the drawing made for the
    // old one.
    painter.drawPixmap(QPointF(0, 0),
                       cachedDrawing(QStringLiteral("shopPlaceholder|%1").arg(accentColor().rgba()), size(),
                                     devicePixelRatioF(), [box](QPainter& p) { paint(p, box); }));
}

// ------------------------------------------------------------------ picture

ShopPicture::ShopPicture(QObject* parent)
    : QObject(parent) {}

void ShopPicture::setSource(const QString& url, int targetW) {
    // A repeated request is dropped while it loads or once it has a picture. After a failure
    // neither holds, so the same call tries again.
    if (url == m_url && targetW == m_width && (m_loading || !m_pixmap.isNull())) return;
    m_url = url;
    m_width = targetW;
    m_failed = false;
    // Makes every load started earlier stale, also when the new address is empty.
    const int generation = ++m_generation;
    if (url.isEmpty()) {
        m_pixmap = {};
        m_loading = false;
        Q_EMIT changed();
        return;
    }
    m_loading = true;
    // load takes its arguments by value, so its own frame keeps them across the waits, after this
    // lambda is gone.
    fireAndForget(
        [this, url, targetW, generation]() -> QCoro::Task<> { return load(url, targetW, generation); });
}

QCoro::Task<> ShopPicture::load(QString url, int width, int generation) {
    // The object may be deleted during a wait. After each one self is tested first, because
    // reading m_generation already needs a living object.
    QPointer<ShopPicture> self(this);
    // A copy at hand is read from disk; otherwise the media cache downloads it once, shared by every view
    // of the address, and later views find the copy.
    std::optional<QString> path = peekMediaFile(url);
    if (!path) {
        path = co_await fetchMediaFile(url);
        if (!self || generation != m_generation) co_return;
    }
    QPixmap picture;
    if (path) {
        co_await preparePicture(*path, width);
        if (!self || generation != m_generation) co_return;
        // Asks for the same path and width that were just prepared. Without a file, or when
        // nothing could be decoded, the picture stays null and counts as failed.
        picture = cachedPicture(*path, width);
    }
    m_loading = false;
    m_failed = picture.isNull();
    // The old picture stayed while this one loaded; a failure shows the error view instead.
    m_pixmap = picture;
    Q_EMIT changed();
}

// ------------------------------------------------------------------ image view

ShopImage::ShopImage(ShopFit fit, const QString& url, const ShopImageOptions& options, QWidget* parent)
    : QWidget(parent)
    , m_fit(fit)
    , m_picture(new ShopPicture(this)) {
    // A builder may return null; the view then stays blank until the picture is there, which is
    // why each use of m_fallback is guarded.
    m_fallback = options.errorBuilder ? options.errorBuilder() : new ShopPlaceholder;
    if (m_fallback) m_fallback->setParent(this);
    // Connected before setSource, which emits at once for an empty address.
    connect(m_picture, &ShopPicture::changed, this, &ShopImage::refresh);
    m_picture->setSource(url, options.targetW);
    refresh();
}

void ShopImage::refresh() {
    if (m_fallback) m_fallback->setVisible(!hasPicture());
    update();
}

void ShopImage::resizeEvent(QResizeEvent*) {
    if (m_fallback) m_fallback->setGeometry(rect());
}

void ShopImage::paintEvent(QPaintEvent*) {
    if (!hasPicture() || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    // Scaled once per picture, size and fit (a list shows the same picture again as its rows come back);
    // painting copies it unscaled.
    const QPixmap& picture = m_picture->pixmap();
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    // The pixmap's cache key changes with its content, so a new picture gets a drawing of its own.
    const QString key = QStringLiteral("shopFitted|%1|%2").arg(picture.cacheKey()).arg(int(m_fit));
    painter.drawPixmap(QPointF(0, 0), cachedDrawing(key, size(), devicePixelRatioF(), [&](QPainter& p) {
                           paintShopPicture(p, box, picture, m_fit);
                       }));
}

QWidget* buildCachedShopImage(ShopFit fit, const QString& url, const ShopImageOptions& options,
                              QWidget* parent) {
    // The options are not used here: an empty address gives the plain placeholder even when an
    // errorBuilder is set.
    if (url.isEmpty()) return new ShopPlaceholder(parent);
    return new ShopImage(fit, url, options, parent);
}

// ------------------------------------------------------------------ media

std::optional<QString> ShopMedia::stillAddress(const std::optional<QString>& mediaUrl,
                                               const std::optional<QString>& mediaKind,
                                               const std::optional<QString>& previewUrl) {
    // A video's own address is not a still, so a video without a preview yields nothing.
    if (isVideoKind(mediaKind)) return previewUrl;
    return mediaUrl ? mediaUrl : previewUrl;
}

ShopMedia::ShopMedia(const std::optional<QString>& mediaUrl, const std::optional<QString>& mediaKind,
                     const std::optional<QString>& previewUrl, bool thumbnail, ShopFit fit, QWidget* parent)
    : QWidget(parent) {
    if (isVideoKind(mediaKind) && !thumbnail && mediaUrl && !mediaUrl->isEmpty()) {
        m_content = new CoverView(*mediaUrl, QStringLiteral("video"), std::nullopt, this);
        return;
    }
    const std::optional<QString> still = stillAddress(mediaUrl, mediaKind, previewUrl);
    if (!still || still->isEmpty()) {
        m_content = new ShopPlaceholder(this);
        return;
    }
    // The application's ratio is the highest among the screens, so the width does not depend on
    // the screen this widget will appear on.
    const int width = shopDecodeWidth(qApp ? qApp->devicePixelRatio() : 1.0, thumbnail);
    m_content = buildCachedShopImage(fit, shopUrl(*still), {.targetW = width}, this);
}

void ShopMedia::resizeEvent(QResizeEvent*) {
    // Each path through the constructor sets m_content, so it needs no null test.
    m_content->setGeometry(rect());
}
