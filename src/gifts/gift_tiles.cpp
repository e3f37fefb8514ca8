#include "gifts/gift_tiles.h"
#include "gifts/gift_art.h"
#include "ui/text_label.h"

#include <QVBoxLayout>

GiftTile::GiftTile(const QJsonObject& gift, QWidget* price, std::optional<QString> badge,
                   std::function<void()> onTap, bool unavailable, QWidget* parent)
    : Pressable(parent)
    , m_gift(gift)
    , m_unavailable(unavailable) {
    Q_UNUSED(badge);
    setObjectName(QStringLiteral("giftTile"));
    setTapAction(std::move(onTap));
    setPressScale(0.94);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 10, 6, 8);
    column->setSpacing(4);
    column->addWidget(new GiftArt(gift, 64, true), 0, Qt::AlignHCenter);
    column->addWidget(new TextLabel(gift.value(QLatin1String("title")).toString(),
                                    {.size = 12.5, .weight = 700, .maxLines = 1, .align = Qt::AlignHCenter}));
    if (price) column->addWidget(price, 0, Qt::AlignHCenter);
}
