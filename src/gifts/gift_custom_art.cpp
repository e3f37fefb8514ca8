#include "gifts/gift_custom_art.h"
#include "gifts/gift_image.h"
#include "ui/anim_clock.h"

#include <QPainter>
#include <cmath>

GiftCustomArt::GiftCustomArt(const QJsonObject& gift, double size, bool animate, QWidget* parent)
    : QWidget(parent)
    , m_gift(gift)
    , m_size(size)
    , m_animate(animate) {
    m_picture = new GiftPicture(this);
    setGift(gift);
}

GiftCustomArt::~GiftCustomArt() = default;

void GiftCustomArt::setGift(const QJsonObject& gift) {
    m_gift = gift;
    setFixedSize(sizeHint());
    const QJsonValue url = m_gift.value(QLatin1String("image_url"));
    m_picture->setSource(m_gift.value(QLatin1String("id")).toString(),
                         m_gift.value(QLatin1String("emoji")).toString(), m_size * 0.8,
                         url.isString() ? std::optional(url.toString()) : std::nullopt, devicePixelRatioF());
    sync();
    update();
}

void GiftCustomArt::setArtSize(double size) {
    m_size = size;
    setGift(m_gift);
}

void GiftCustomArt::setAnimate(bool animate) {
    m_animate = animate;
    sync();
}

double GiftCustomArt::phase() const {
    return m_clock ? m_clock->value() : kStillPhase;
}

void GiftCustomArt::setPhase(double) {}

bool GiftCustomArt::isMoving() const {
    return false;
}

QSize GiftCustomArt::sizeHint() const {
    const int edge = int(std::ceil(m_size));
    return {edge, edge};
}

void GiftCustomArt::sync() {}

void GiftCustomArt::showEvent(QShowEvent*) {
    sync();
}

void GiftCustomArt::hideEvent(QHideEvent*) {
    sync();
}

void GiftCustomArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_picture->paint(p, QRectF(m_size * 0.1, m_size * 0.1, m_size * 0.8, m_size * 0.8));
}
