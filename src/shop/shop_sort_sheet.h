// The item list's sort and rarity sheet: the orders with the current one checked, then the rarity chips.
#pragma once

#include <QCoroTask>
#include <QString>

class AppSheet;
class QWidget;
class StoreListModel;

// The sheet's content for the current order and rarity; a row closes the sheet with the order's key, a
// chip with "r:" and the rarity's key ("r:" alone for any).
QWidget* buildShopSortSheet(AppSheet* sheet, const QString& sort, const QString& rarity);

// Opens the sheet over the page and applies the choice to the list; a dismissed sheet changes nothing.
QCoro::Task<> shopSortSheet(QWidget* page, StoreListModel* model);
