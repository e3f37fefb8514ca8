// Whom to give to: the people of the private chats at once, anyone else by name or handle.
#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

struct ShopRecipient {
    QString id;
    QString name;
};

// The person tapped, or nothing when the sheet is dismissed.
QCoro::Task<std::optional<ShopRecipient>> pickRecipient(QWidget* context, QString title);

// Picks a person, then opens the gift catalogue for them.
QCoro::Task<void> giftToFriend(QWidget* context);
