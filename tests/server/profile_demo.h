// A person worth a profile page and a direct chat full of attachments: Marina (cover, bio, phone,
// birthday, a story) and her chat with Alice holding 15 photos, a video, voices, files and links.
// Also more own bots for Alice, to reach the bot limit.
#pragma once

#include "demo_data.h"

#include <QString>

namespace profiledemo {

inline const QString kPerson = QStringLiteral("u40");
inline const QString kChat = QStringLiteral("pd_chat");
inline constexpr int kPhotos = 15;

// Marina, her story and her chat with Alice (u1).
void addProfilePerson(DemoData& data);
// Alice owns `count` bots in all (the demo's weather bot counts); the new ones are "extra<n>_bot".
void addOwnBots(DemoData& data, int count);

} // namespace profiledemo
