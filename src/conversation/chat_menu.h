// The chat menu of a conversation (the header's menu button) and the chat-level operations behind its
// entries: blocking, deleting a direct chat, leaving, clearing the history and the auto-delete period.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class ConversationController;
class QWidget;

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

// The menu sheet over `context`. The chat-level entries are carried out here; the ones that belong to
// the conversation's view (information, search, bot commands) are given back for it to act on.
QCoro::Task<std::optional<ChatMenuEntry::Action>> openChatMenu(QWidget* context, ConversationController* c);

QCoro::Task<> toggleBlock(QWidget* context, ConversationController* c);
QCoro::Task<> deleteChat(QWidget* context, ConversationController* c);
QCoro::Task<> leaveChat(QWidget* context, ConversationController* c);
QCoro::Task<> clearHistory(QWidget* context, ConversationController* c);
QCoro::Task<> setChatTtl(QWidget* context, ConversationController* c);
