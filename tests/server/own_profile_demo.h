// Alice's own profile in the demo: the groups and channels she owns or administers next to ones she only
// reads, one whose record comes without a member count, and a person who hides their gifts.
#pragma once

#include "demo_data.h"

#include <QString>

namespace ownprofiledemo {

inline const QString kOwnChannel = QStringLiteral("op_channel");   // Alice owns it
inline const QString kAdminGroup = QStringLiteral("op_admin");     // Boris owns it, Alice administers
inline const QString kMemberGroup = QStringLiteral("op_member");   // Alice only reads
inline const QString kNoCountGroup = QStringLiteral("op_nocount"); // Alice owns it; sent without member_count
inline const QString kGiftHider = QStringLiteral("u41");           // hides gifts from everybody
inline const QString kCoverFile = QStringLiteral("op_cover.png");  // a cover picture under /media/

// The chats above and the cover picture, added to the demo (c3 is Alice's own group already).
void addOwnChats(DemoData& data);
// `count` more groups and channels Alice owns, "own<n>".
void addManyOwnChats(DemoData& data, int count);
// Zoya, who owns two gifts and shows them to nobody.
void addGiftHider(DemoData& data);

} // namespace ownprofiledemo
