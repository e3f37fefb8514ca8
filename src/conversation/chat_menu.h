// The chat menu of a conversation (the header's menu button) and the chat-level operations behind its
// entries: blocking, deleting a direct chat, leaving, clearing the history and the auto-delete period.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

class ChatScreen;
class ConversationController;

struct ChatMenuEntry {
    enum Action {
        Info,
        Profile,
        Call,
        VideoCall,
        Search,
        Notifications,
        BotCommands,
        AutoDelete,
        ClearHistory,
        Block,
        Leave,
        DeleteChat,
        Report
    };
    Action action;
    QString title;
    QString subtitle;
    bool danger = false;
};

// The entries for the chat as it is now, in order; `muted` is read when the menu opens.
QList<ChatMenuEntry> chatMenuEntries(const ConversationController& c, bool muted);
// The report kind of the chat: "channel", "bot" or "person".
QString reportKindOf(const ConversationController& c);

QCoro::Task<> openChatMenu(ChatScreen* screen);

QCoro::Task<> toggleBlock(ChatScreen* screen);
QCoro::Task<> deleteChat(ChatScreen* screen);
QCoro::Task<> leaveChat(ChatScreen* screen);
QCoro::Task<> clearHistory(ChatScreen* screen);
QCoro::Task<> setChatTtl(ChatScreen* screen);
