#include "admin/admin_pages.h"

#include "admin/gift_editor_screen.h"
#include "admin/premium_tab.h"
#include "admin/support_chat.h"
#include "admin/user_detail_screen.h"
#include "ui/navigator.h"

QCoro::Task<> openAdminUserDetail(QWidget* context, QString userId) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) co_return;
    co_await nav->pushForResult(new UserDetailScreen(std::move(userId)));
}

QCoro::Task<> openSupportChat(QWidget* context, QString chatId, QString name) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) co_return;
    co_await nav->pushForResult(new SupportChat(std::move(chatId), std::move(name)));
}

QWidget* makeAdminPremiumTab(QWidget* parent) {
    return new PremiumTab(parent);
}

QCoro::Task<bool> openGiftEditor(QWidget* context, std::optional<QJsonObject> gift) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) co_return false;
    const QVariant result = co_await nav->pushForResult(new GiftEditorScreen(std::move(gift)));
    co_return result.typeId() == QMetaType::Bool&& result.toBool();
}
