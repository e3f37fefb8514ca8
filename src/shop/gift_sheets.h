// Giving a gift or premium to another person. Until the catalogue lands these are plain sheets that say
// so; they never report a gift as sent.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class QWidget;

// True when a gift was sent.
QCoro::Task<bool> showGiftShop(QWidget* context, QString recipientName, QString recipientId);
// True when premium was given.
QCoro::Task<bool> showPremiumGift(QWidget* context, QString recipientName, QString recipientId);
// The details of an owned gift. True when the sheet closed: whatever changed there shows after a reload.
QCoro::Task<bool> showGiftDetails(QWidget* context, QJsonObject ownedGift);
