/*
 * Opens console pages from any widget: the navigator is found from the calling widget, a new page
 * is pushed, and the coroutine waits for its result. Without a context or a navigator no page is
 * created, and the openers with a yes-or-no answer return false.
 */
#include "admin/admin_pages.h"

#include "admin/gift_editor_screen.h"
#include "admin/premium_tab.h"
#include "admin/release_publish.h"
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

QCoro::Task<bool> openReleasePublish(QWidget* context, QString platform, QJsonObject entry, bool textOnly) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) co_return false;
    const QVariant result = co_await nav->pushForResult(
        new ReleasePublishScreen(std::move(platform), std::move(entry), textOnly));
    // A page closed without a result gives an invalid variant, which reads as false.
    co_return result.toBool();
}

QWidget* makeAdminPremiumTab(QWidget* parent) {
    return new PremiumTab(parent);
}

QCoro::Task<bool> openGiftEditor(QWidget* context, std::optional<QJsonObject> gift) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) co_return false;
    const QVariant result = co_await nav->pushForResult(new GiftEditorScreen(std::move(gift)));
    // Only a real bool counts: toBool alone would also turn a non-empty text or a non-zero number
    // into true.
    co_return result.typeId() == QMetaType::Bool&& result.toBool();
}
