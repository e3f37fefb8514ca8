// The item sheet: try-on, price, the main button by state, gifting, similar items.
#pragma once

#include <QCoroTask>
#include <QJsonObject>

class QWidget;

// Completes when the sheet is closed; callers reload their data then.
QCoro::Task<void> showShopItem(QWidget* context, QJsonObject item);

// Whether the signed-in user wears the item now, decided on this device by its kind.
bool isEquipped(const QJsonObject& item);
