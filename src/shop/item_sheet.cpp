#include "shop/item_sheet.h"

#include "core/app_state.h"
#include "core/record_readers.h"

// Stand-in until the sheet lands.
QCoro::Task<void> showShopItem(QWidget*, QJsonObject) {
    co_return;
}

bool isEquipped(const QJsonObject& item) {
    const AppState& state = AppState::instance();
    const QString id = records::idOf(item);
    if (id.isEmpty()) return false;
    const QString kind = records::textOf(item, "kind");
    if (kind == QLatin1String("cover")) return state.coverItem() == id;
    if (kind == QLatin1String("frame")) return state.frame() && records::idOf(*state.frame()) == id;
    if (kind == QLatin1String("effect")) return state.profileFx() && records::idOf(*state.profileFx()) == id;
    if (kind == QLatin1String("wallpaper")) return state.shopWallpaperId() == id;
    return false;
}
