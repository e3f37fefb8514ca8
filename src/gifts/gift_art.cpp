#include "gifts/gift_art.h"
#include "gifts/gift_custom_art.h"
#include "gifts/gift_image.h"
#include "gifts/gift_style.h"
#include "ui/anim_clock.h"
#include "ui/painting.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <cmath>

GiftArt::GiftArt(const QJsonObject& gift, double size, bool animate, std::optional<QJsonObject> unique,
                 QWidget* parent)
    : QWidget(parent)
    , m_gift(gift)
    , m_unique(std::move(unique))
    , m_size(size)
    , m_animate(animate) {
    setObjectName(QStringLiteral("giftArt"));
    m_picture = new GiftPicture(this);
    connect(m_picture, &GiftPicture::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

GiftArt::~GiftArt() = default;

void GiftArt::setGift(const QJsonObject& gift, std::optional<QJsonObject> unique) {
    m_gift = gift;
    m_unique = std::move(unique);
    rebuild();
}

void GiftArt::setArtSize(double size) {
    m_size = size;
    rebuild();
}

void GiftArt::setAnimate(bool animate) {
    m_animate = animate;
    sync();
}

double GiftArt::phase() const {
    return m_clock ? m_clock->value() : 0;
}

void GiftArt::setPhase(double) {}

bool GiftArt::isMoving() const {
    return false;
}

QSize GiftArt::sizeHint() const {
    const int edge = int(std::ceil(m_size));
    return {edge, edge};
}

void GiftArt::rebuild() {
    setFixedSize(sizeHint());
    if (m_unique)
        m_look = Look::Unique;
    else if (giftHasCustomStyle(m_gift))
        m_look = Look::Custom;
    else if (giftRarity(m_gift) == QLatin1String("common"))
        m_look = Look::Plain;
    else
        m_look = Look::Colour;
    const QJsonValue url = m_gift.value(QLatin1String("image_url"));
    m_picture->setSource(m_gift.value(QLatin1String("id")).toString(),
                         m_gift.value(QLatin1String("emoji")).toString(), m_size * 0.8,
                         url.isString() ? std::optional(url.toString()) : std::nullopt, devicePixelRatioF());
    sync();
    update();
}

void GiftArt::sync() {}

bool GiftArt::shouldMove() const {
    return false;
}

void GiftArt::showEvent(QShowEvent*) {
    sync();
}

void GiftArt::hideEvent(QHideEvent*) {
    sync();
}

void GiftArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = rarityColor(giftRarity(m_gift));
    const QRectF box(0, 0, m_size, m_size);
    paintBox(p, box,
             BoxDecoration{.fill = {withAlpha(colour.lighter(130), 0.55), withAlpha(colour, 0.35)},
                           .corners = Corners::all(m_size * 0.28)});
    m_picture->paint(p, QRectF(m_size * 0.1, m_size * 0.1, m_size * 0.8, m_size * 0.8));
}
