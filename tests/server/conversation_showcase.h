// Chats for looking at the conversation screen: one empty chat of every kind that has its own empty
// hint, a chat whose other account is gone, and a group holding one message of every kind the bubbles
// draw (replies, forwards, reactions, links, commands, a location, a contact, a capsule, an expiring one).
#pragma once

#include "demo_data.h"

namespace showcase {

// Chat ids added for Alice (u1).
inline const QString kSystem = QStringLiteral("cs_system");
inline const QString kBot = QStringLiteral("cs_bot");
inline const QString kBlockedBot = QStringLiteral("cs_blocked_bot");
inline const QString kGroup = QStringLiteral("cs_group");
inline const QString kDirect = QStringLiteral("cs_direct");
inline const QString kChannel = QStringLiteral("cs_channel");
inline const QString kDeleted = QStringLiteral("cs_deleted");
inline const QString kRich = QStringLiteral("cs_rich");

void addConversationShowcase(DemoData& data);

} // namespace showcase
