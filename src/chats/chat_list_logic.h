// The chat list's rules that need no screen: ordering, the local filter, the unread counter, activity
// lines and what the global search asks the server for.
#pragma once

#include "core/chat_record.h"

#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace chatlist {

// Records with a text id, in the given order; anything else in the list is dropped.
QList<ChatRecord> readChats(const QJsonArray& list);
QSet<QString> idsOf(const QList<ChatRecord>& chats);

// Pinned chats first in pin order, then the rest in the given order.
QList<ChatRecord> sortedChats(const QList<ChatRecord>& chats, const QStringList& pinned);
// The records whose title, handle or preview holds the query (lower-cased, at signs removed).
QList<ChatRecord> filterChats(const QList<ChatRecord>& chats, const QString& query);

// Unread messages of the chats neither archived nor muted; a sum past the int range stops there.
int unreadTotal(const QList<ChatRecord>& chats);

// The activity line a typing frame gives: nothing for a frame to ignore, an empty text for "stop".
struct TypingLine {
    QString chatId;
    QString text; // empty: clear the line
};
std::optional<TypingLine> typingLine(const QJsonObject& frame, const QList<ChatRecord>& chats,
                                     const std::optional<QString>& myId);

// What a trimmed query searches on the server.
struct SearchPlan {
    std::optional<QString> inviteCode;
    bool people = false;
    bool publicChats = false;
};
SearchPlan searchPlan(const QString& trimmed);

// Unpins and unarchives a chat the user left or deleted, so no pin slot stays taken by it.
void forgetLocalMarks(const QString& chatId);
// After a load listing `listed`: forgets the marks of the chats it left out, unless it left out more
// than half of the chats known before it (`known` and the marked ones). Such a drop is more likely a
// broken answer than chats gone, and the marks stay. False when they stayed.
bool forgetMissingMarks(const QSet<QString>& known, const QSet<QString>& listed);

} // namespace chatlist
