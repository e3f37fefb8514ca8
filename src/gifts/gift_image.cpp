#include "gifts/gift_image.h"
#include "ui/media_url.h"
#include "ui/theme.h"

#include <QPainter>
#include <cmath>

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
    return std::min(int(std::lround(ratio * size)), 640);
}

QString giftImageAddress(const QString& imageUrl) {
    return mediaUrl(imageUrl);
}

GiftPicture::GiftPicture(QObject* parent)
    : QObject(parent) {}

void GiftPicture::setSource(const QString& id, const QString& emoji, double size,
                            const std::optional<QString>& imageUrl, double devicePixelRatio) {
    m_id = id;
    m_emoji = emoji.isEmpty() ? QStringLiteral("🎁") : emoji;
    m_decodeWidth = giftDecodeWidth(size, devicePixelRatio);
    m_address.clear();
    m_source = GiftPictureSource::Emoji;
    if (imageUrl && !imageUrl->isEmpty()) {
        m_source = GiftPictureSource::Network;
        m_address = giftImageAddress(*imageUrl);
    } else if (giftHasAsset(id)) {
        m_source = GiftPictureSource::Asset;
    }
    Q_EMIT changed();
}

void GiftPicture::paint(QPainter& painter, const QRectF& square) const {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    setFontPixels(font, square.width() * 0.62);
    painter.setFont(font);
    painter.drawText(square, Qt::AlignCenter, m_emoji);
}

GiftImage::GiftImage(const QString& id, const QString& emoji, double size,
                     const std::optional<QString>& imageUrl, QWidget* parent)
    : QWidget(parent)
    , m_picture(new GiftPicture(this))
    , m_size(size) {
    setFixedSize(sizeHint());
    m_picture->setSource(id, emoji, size, imageUrl, devicePixelRatioF());
    connect(m_picture, &GiftPicture::changed, this, qOverload<>(&QWidget::update));
}

QSize GiftImage::sizeHint() const {
    const int edge = int(std::ceil(m_size));
    return {edge, edge};
}

void GiftImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_picture->paint(p, QRectF(0, 0, m_size, m_size));
}
