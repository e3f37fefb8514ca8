// Demo chats for the chat list: one of every row variant, and a generator of many chats.
#pragma once

#include "demo_data.h"

// A system chat, a muted group with unread messages and a service message, a group whose last
// message is the user's own and read. Alice (u1) is in all of them.
void addChatListVariants(DemoData& data);

// `count` chats of `userId` with one message each, newest first, for long-list checks.
void addGeneratedChats(DemoData& data, const QString& userId, int count);
