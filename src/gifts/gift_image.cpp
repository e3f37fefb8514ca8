/*
 * Picks one of three sources for a gift's picture: a non-empty image address first, then a bundled
 * asset for a known id, and otherwise the emoji drawn as text. GiftPicture::setSource records the
 * choice and starts the load, whose result lands in m_pixmap, and changed() then makes GiftImage
 * repaint. While m_pixmap is null, paint draws the emoji, so a slow or failed load still shows
 * something. Every accepted source raises m_generation, which lets an asset load that finishes
 * late see that it has been overtaken.
 */
#include "gifts/gift_image.h"
#include "core/async.h"
#include "ui/image_cache.h"
#include "ui/media_url.h"
#include "ui/shop_media.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPointer>
#include <cmath>

// Ids match by exact case, and giftAssetPath builds the file name from the same id, so a new entry
// needs a .webp resource of that name.
bool giftHasAsset(const QString& id) {
    static const QStringList ids = {
        QStringLiteral("rose"),    QStringLiteral("chocolate"), QStringLiteral("coffee"),
        QStringLiteral("balloon"), QStringLiteral("teddy"),     QStringLiteral("bouquet"),
        QStringLiteral("cake"),    QStringLiteral("gamepad"),   QStringLiteral("champagne"),
        QStringLiteral("ring"),    QStringLiteral("trophy"),    QStringLiteral("rocket"),
        QStringLiteral("diamond"), QStringLiteral("crown"),     QStringLiteral("dragon")};
    return ids.contains(id);
}

QString giftAssetPath(const QString& id) {
    return QStringLiteral(":/assets/gifts/") + id + QStringLiteral(".webp");
}

int giftDecodeWidth(double size, double devicePixelRatio) {
    const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 3.0;
    // Size 100 at ratio 2 gives 200, and 300 at ratio 3 gives 900, cut to 640. The lower bound
    // turns a zero size into width 1.
    return std::clamp(int(std::lround(ratio * size)), 1, 640);
}

QString giftImageAddress(const QString& imageUrl) {
    return mediaUrl(imageUrl);
}

GiftPicture::GiftPicture(QObject* parent)
    : QObject(parent) {}

// An asset whose pixmap is still null does not count as the same picture, so asking again retries
// it.
void GiftPicture::setSource(const QString& id, const QString& emoji, double size,
                            const std::optional<QString>& imageUrl, double devicePixelRatio) {
    const QString shownEmoji = emoji.isEmpty() ? QStringLiteral("🎁") : emoji;
    const int width = giftDecodeWidth(size, devicePixelRatio);
    GiftPictureSource source = GiftPictureSource::Emoji;
    QString address;
    if (imageUrl && !imageUrl->isEmpty()) {
        source = GiftPictureSource::Network;
        address = giftImageAddress(*imageUrl);
    } else if (giftHasAsset(id)) {
        source = GiftPictureSource::Asset;
    }
    // The same picture asked again (a rebuild with the same gift) loads nothing.
    if (source == m_source && id == m_id && shownEmoji == m_emoji && address == m_address &&
        width == m_decodeWidth && (source != GiftPictureSource::Asset || !m_pixmap.isNull()))
        return;
    // The new state is stored before any load starts, because takeNetworkPicture checks m_source.
    m_id = id;
    m_emoji = shownEmoji;
    m_decodeWidth = width;
    m_address = address;
    m_source = source;
    const int generation = ++m_generation;

    if (source == GiftPictureSource::Network) {
        auto* loader = qobject_cast<ShopPicture*>(m_loader);
        if (!loader) {
            loader = new ShopPicture(this);
            m_loader = loader;
            connect(loader, &ShopPicture::changed, this, &GiftPicture::takeNetworkPicture);
        }
        // The loader keeps the previous picture until the new address is ready.
        loader->setSource(address, width);
        takeNetworkPicture();
        return;
    }
    // Drops the loader's address; if it still signals, takeNetworkPicture ignores it, as m_source
    // is no longer Network.
    if (auto* loader = qobject_cast<ShopPicture*>(m_loader)) loader->setSource(QString(), 0);
    // Clears the former gift's picture, so the emoji stands in until the asset is decoded.
    m_pixmap = {};
    if (source == GiftPictureSource::Asset) loadAsset(giftAssetPath(id), width, generation);
    Q_EMIT changed();
}

void GiftPicture::takeNetworkPicture() {
    auto* loader = qobject_cast<ShopPicture*>(m_loader);
    if (!loader || m_source != GiftPictureSource::Network) return;
    m_pixmap = loader->pixmap();
    Q_EMIT changed();
}

void GiftPicture::loadAsset(QString path, int width, int generation) {
    fireAndForget([this, path, width, generation]() -> QCoro::Task<> {
        QPointer<GiftPicture> self(this);
        co_await preparePicture(path, width);
        // The object may be destroyed during the wait, so self is tested before m_generation is
        // read. If rose starts as 1 and cake as 2, rose finishes with 1 against 2 and is dropped.
        if (!self || generation != m_generation) co_return;
        // Decoded aside above: this only reads the shared cache (a missing asset stays empty).
        const QPixmap picture = cachedPicture(path, width);
        if (picture.isNull()) co_return;
        m_pixmap = picture;
        Q_EMIT changed();
    });
}

void GiftPicture::paint(QPainter& painter, const QRectF& square) const {
    if (!m_pixmap.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintShopPicture(painter, square, m_pixmap, ShopFit::Contain);
        painter.restore();
        return;
    }
    painter.save();
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    // A square 100 wide gets a 62 pixel glyph.
    setFontPixels(font, square.width() * 0.62);
    painter.setFont(font);
    // Colour emoji ignore the pen; a plain fallback glyph reads on either theme.
    painter.setPen(Theme::current().onSurface);
    painter.drawText(square, Qt::AlignCenter, m_emoji);
    painter.restore();
}

GiftImage::GiftImage(const QString& id, const QString& emoji, double size,
                     const std::optional<QString>& imageUrl, QWidget* parent)
    : QWidget(parent)
    , m_picture(new GiftPicture(this))
    , m_size(size) {
    setFixedSize(sizeHint());
    // Connected before setSource, so a change signalled during that call already schedules a
    // repaint.
    connect(m_picture, &GiftPicture::changed, this, qOverload<>(&QWidget::update));
    m_picture->setSource(id, emoji, size, imageUrl, devicePixelRatioF());
}

QSize GiftImage::sizeHint() const {
    // Rounded up so that a fractional size is not clipped: 40.5 gives a 41 pixel widget.
    const int edge = int(std::ceil(m_size));
    return {edge, edge};
}

void GiftImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_picture->paint(p, QRectF(0, 0, m_size, m_size));
}
