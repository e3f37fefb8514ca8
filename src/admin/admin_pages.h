// Pages and tabs of the console that other parts of it open.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

class QWidget;

// Pushes the account's detail page on the navigator holding `context`.
// Completes when it is popped (People then reloads).
QCoro::Task<> openAdminUserDetail(QWidget* context, QString userId);
// Pushes a support conversation; completes when it is closed (the inbox then reloads).
QCoro::Task<> openSupportChat(QWidget* context, QString chatId, QString name);
// Pushes the publishing page of a platform's release; true when it closed after a publication.
QCoro::Task<bool> openReleasePublish(QWidget* context, QString platform, QJsonObject entry, bool textOnly);
// The Premium tab's page.
QWidget* makeAdminPremiumTab(QWidget* parent = nullptr);
// Pushes the gift editor for a gift, or for a new one; true when it saved or deleted.
QCoro::Task<bool> openGiftEditor(QWidget* context, std::optional<QJsonObject> gift);
