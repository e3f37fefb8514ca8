// The item list of a kind, a collection, a filter or a search, and the user's own items.
#pragma once

#include "shop/shop_models.h"
#include "ui/placeholder_page.h"

// Stand-in until the list lands.
class StoreListScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit StoreListScreen(StoreListModel::Options options, QWidget* parent = nullptr);
};

class InventoryScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit InventoryScreen(QWidget* parent = nullptr);
};
