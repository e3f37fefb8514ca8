// The chats tab. For now a stand-in page that keeps the unread counter of the navigation bar.
#pragma once

#include "app/placeholder_page.h"

#include <QCoroTask>
#include <QJsonArray>

class ChatsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ChatsScreen(QWidget* parent = nullptr);

    // The unread total of the chats that are neither archived nor muted; a count that is not a
    // positive number counts as 0, and the sum stops at the largest int.
    static int unreadTotal(const QJsonArray& chats);

    // Loads the chats again (the server's list, or the cached one offline).
    QCoro::Task<> reload();
};
