#include "shop/item_sheet.h"

// Stand-in until the sheet lands.
QCoro::Task<void> showShopItem(QWidget*, QJsonObject) {
    co_return;
}

bool isEquipped(const QJsonObject&) {
    return false;
}
