// The chats tab's search (people and public chats as the query is typed) and its compose menu with the
// invite links. Part of one ChatsScreen, which holds the query and the results it shows.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class ChatsScreen;

class ChatsSearch {
public:
    explicit ChatsSearch(ChatsScreen& screen)
        : m_s(screen) {}

    void openSearch();
    void onQuery(const QString& text);
    void closeSearch();
    QCoro::Task<> runSearch(QString text);
    QCoro::Task<> openUser(QJsonObject person);
    QCoro::Task<> compose();
    QCoro::Task<> joinByLink();
    QCoro::Task<> openInvite(QString code, bool fromSearch);

private:
    ChatsScreen& m_s;
};
