// What the chats tab does to chats: selection, pins, archive, mutes, the chat menu, deletion and the
// bulk actions, and opening chats and the archive. Part of one ChatsScreen, whose list it changes.
#pragma once

#include "core/chat_record.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class ChatsScreen;

class ChatsActions {
public:
    explicit ChatsActions(ChatsScreen& screen)
        : m_s(screen) {}

    void toggleSel(const QString& chatId);
    void clearSel();
    QList<ChatRecord> selChats() const;
    void togglePin(const QString& chatId);
    void toggleArchive(const QString& chatId);
    QCoro::Task<> toggleMuteFromList(QString chatId);
    QCoro::Task<> chatMenu(ChatRecord chat);
    QCoro::Task<> deleteChat(ChatRecord chat);
    QCoro::Task<> bulkRead();
    void bulkMute();
    void bulkArchive();
    QCoro::Task<> bulkDelete();
    QCoro::Task<> openChat(ChatRecord chat);
    QCoro::Task<> openArchive();
    QCoro::Task<> archiveMenu();

private:
    ChatsScreen& m_s;
};
