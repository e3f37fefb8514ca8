#include "admin/admin_flows.h"

// Stand-ins until the flows land.
QCoro::Task<std::optional<QJsonObject>> grantPremiumFlow(QWidget*, QString, bool) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> giveCoinsFlow(QWidget*, QString) {
    co_return std::nullopt;
}

QCoro::Task<> adminMessageFlow(QWidget*, QString) {
    co_return;
}

QCoro::Task<> adminCoinHistory(QWidget*, QString, QString) {
    co_return;
}

QCoro::Task<> adminGiftFlow(QWidget*, QString) {
    co_return;
}
