#include "shop/store_screen.h"

StoreScreen::StoreScreen(QWidget* parent)
    : PlaceholderPage(QString::fromUtf8("Магазин"), QString(), parent) {
    setObjectName(QStringLiteral("storeScreen"));
}
