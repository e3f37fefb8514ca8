// The console's actions on one account, shared by its tabs and pages: each brings its own sheets,
// prompts and toasts over the calling screen, and stops showing anything once that screen is gone.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class QWidget;

// Premium for a number of days (0 revokes): the server's answer, or nothing when nothing was sent or it
// failed.
QCoro::Task<std::optional<QJsonObject>> grantPremiumFlow(QWidget* context, QString userId, bool hasPremium);
// Crystals credited or debited: the server's answer, or nothing.
QCoro::Task<std::optional<QJsonObject>> giveCoinsFlow(QWidget* context, QString userId);
QCoro::Task<> adminMessageFlow(QWidget* context, QString userId);
QCoro::Task<> adminCoinHistory(QWidget* context, QString userId, QString displayName);
QCoro::Task<> adminGiftFlow(QWidget* context, QString userId);
