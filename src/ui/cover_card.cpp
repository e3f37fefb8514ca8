/*
 * Stacks the cover, an optional effect and a shade as full-size children, with the caller's bottom
 * row and corner widget raised above them on each resize.
 */
#include "ui/cover_card.h"

#include "ui/covers.h"
#include "ui/framed_avatar.h"

#include <QPainterPath>
#include <QRegion>

namespace {
constexpr double kCardRadius = 26;
constexpr int kInset = 16;
constexpr int kTopRightInset = 12;
} // namespace

CoverCard::CoverCard(const QString& address, const QString& kind, const std::optional<QJsonObject>& effect,
                     QWidget* bottomRow, QWidget* topRight, QWidget* parent)
    : QWidget(parent)
    , m_bottom(bottomRow)
    , m_topRight(topRight) {
    setObjectName(QStringLiteral("coverHeader"));
    m_layers << new CoverView(address, kind, std::nullopt, this);
    if (effect) m_layers << new ProfileFxOverlay(*effect, this);
    // Later siblings stack higher, so creation order puts the shade over the effect and the effect
    // over the cover.
    m_layers << new CoverShade(this);
    m_bottom->setParent(this);
    if (m_topRight) m_topRight->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CoverCard::resizeEvent(QResizeEvent*) {
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    // The mask also cuts the children, so no layer has to round its own corners.
    setMask(QRegion(clip.toFillPolygon().toPolygon()));
    for (QWidget* layer : m_layers)
        layer->setGeometry(rect());
    const int h = m_bottom->sizeHint().height();
    // In a 360 px card a row 50 high sits at y 294 and is 328 wide.
    m_bottom->setGeometry(kInset, height() - kInset - h, width() - 2 * kInset, h);
    m_bottom->raise();
    if (m_topRight) {
        m_topRight->move(width() - kTopRightInset - m_topRight->width(), kTopRightInset);
        m_topRight->raise();
    }
}
