// Opening a conversation. Until the conversation screen lands this is a stand-in: a placeholder page
// named "chatScreen", titled with the chat's title and holding the record it was opened with.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QVariant>

class QWidget;

// In the detail pane when the wide layout has one, else pushed on the navigator of `context`.
// Completes when the page closes (or is replaced).
QCoro::Task<QVariant> openChatScreen(QWidget* context, const QJsonObject& chat);
