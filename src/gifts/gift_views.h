// Stand-ins of the gift views the conversation shows until the gifts subsystem lands: a plain artwork
// box and a simple reveal dialog.
#pragma once

#include "ui/coins.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

// The gift's artwork: for now a box in the rarity's colour with the gift mark.
class GiftArt : public QWidget {
    Q_OBJECT
public:
    GiftArt(const QJsonObject& gift, int size, bool animated, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QJsonObject m_gift;
    int m_size;
};

// The gift's rarity label: "common" (and anything unknown), "rare", "epic", "legendary". Its colour is
// giftRarityColour (ui/coins.h).
QString giftRarityLabel(const QString& rarity);

// The reveal: a dialog with the heading above the gift's title; completes when it closes.
QCoro::Task<> showGiftReveal(QWidget* context, QJsonObject gift, QString heading,
                             QString button = QStringLiteral("Класс!"), QString subtitle = QString());
