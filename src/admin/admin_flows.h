// The console's actions on one account, shared by its tabs and pages: each brings its own sheets,
// prompts and toasts over the calling screen, and stops showing anything once that screen is gone.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class QWidget;

// Premium for a number of days (0 revokes, once the revocation naming the person was agreed to): the
// server's answer, or nothing when nothing was sent or it failed. `name` may be empty.
QCoro::Task<std::optional<QJsonObject>> grantPremiumFlow(QWidget* context, QString userId, QString name,
                                                         bool hasPremium);
// Crystals credited or debited: the server's answer, or nothing. A debit is asked about first, and one
// beyond the known balance is refused before anything is sent.
QCoro::Task<std::optional<QJsonObject>> giveCoinsFlow(QWidget* context, QString userId, QString name,
                                                      std::optional<qint64> balance);
QCoro::Task<> adminMessageFlow(QWidget* context, QString userId);
QCoro::Task<> adminCoinHistory(QWidget* context, QString userId, QString displayName);
QCoro::Task<> adminGiftFlow(QWidget* context, QString userId);
