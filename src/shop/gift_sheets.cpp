#include "shop/gift_sheets.h"

#include "core/api.h"
#include "core/attempt.h"
#include "core/record_readers.h"
#include "ui/dialogs.h"

#include <QVBoxLayout>

namespace {

SheetBuilder plainSheet(QString title, QString line) {
    return [title, line](AppSheet*) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("giftSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(20, 8, 20, 24);
        column->setSpacing(8);
        column->addWidget(new TextLabel(title, {.size = 19, .weight = 800}));
        column->addWidget(new TextLabel(line, {.size = 14, .role = TextRole::Subtle}));
        return box;
    };
}

} // namespace

QCoro::Task<bool> showPremiumGift(QWidget* context, QString recipientName, QString recipientId) {
    Q_UNUSED(recipientId);
    const SheetBuilder build = plainSheet(QStringLiteral("Premium для ") + recipientName,
                                          QStringLiteral("Подарить Premium скоро будет можно."));
    co_await showAppSheetValue(context, build);
    co_return false;
}

QCoro::Task<> PremiumGiftSheetState::_load(std::function<bool()> open) {
    auto reply = co_await attempt(Api::shop());
    if (open && !open()) co_return;
    if (!reply) {
        m_error = reply.error();
        co_return;
    }
    QList<QJsonObject> plans;
    for (const QJsonValue& plan : reply->value(QLatin1String("premium_plans")).toArray())
        plans.append(records::mapOf(plan));
    if (m_selected >= plans.size()) m_selected = 0;
    m_plans = std::move(plans);
}
