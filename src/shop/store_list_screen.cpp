#include "shop/store_list_screen.h"

StoreListScreen::StoreListScreen(StoreListModel::Options options, QWidget* parent)
    : PlaceholderPage(options.title, QString(), parent) {}

InventoryScreen::InventoryScreen(QWidget* parent)
    : PlaceholderPage(QStringLiteral("Мои предметы"), QString(), parent) {}
