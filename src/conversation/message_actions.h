// What a person can do with one message: the action sheet (quick reactions, reply, copy, translate,
// edit, pin, forward, open, profile, select, delete) and the delete sheet for one or several messages.
#pragma once

#include "conversation/message.h"

#include <QCoroTask>
#include <QList>
#include <QString>

class ChatScreen;
class ConversationController;

struct MessageAction {
    enum Kind { Reply, Copy, Translate, Edit, Pin, Forward, Open, Profile, Select, Delete };
    Kind kind;
    QString title;
    bool danger = false;
};

// The entries of the full sheet for a message that is neither provisional nor a sealed capsule.
QList<MessageAction> messageActions(const ConversationController& c, const Message& m);

// The sheet for a long press or a secondary click; a service message gets none.
QCoro::Task<> openMessageActions(ChatScreen* screen, QString messageId);

// "Удалить сообщение?" or "Удалить N сообщений?" with the choices the messages allow.
QCoro::Task<> showDeleteSheet(ChatScreen* screen, QList<Message> messages);
