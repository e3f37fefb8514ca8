#include "shop/recipient_picker.h"

// Stand-in until the picker lands.
QCoro::Task<std::optional<ShopRecipient>> pickRecipient(QWidget*, QString) {
    co_return std::nullopt;
}

QCoro::Task<void> giftToFriend(QWidget*) {
    co_return;
}
