// Chats for the information page: a group of ten with an owner, administrators, a bot, people online,
// banned users and an invite link; a channel of the signed-in user; a public channel she is not in;
// and failures forced on the chat's changes, removals and deletion.
#pragma once

#include "demo_data.h"

#include <QString>

class TestServer;

namespace chatinfodemo {

// Alice (u1) owns it; Boris (u2) and Kira (ci_u1) are administrators; the weather bot (u6) is in.
inline const QString kGroup = QStringLiteral("ci_group");
// Alice's own public channel.
inline const QString kOwnChannel = QStringLiteral("ci_channel");
// A public channel of the administrator account that Alice has not joined.
inline const QString kForeignChannel = QStringLiteral("ci_news");
// A person who refuses to be invited into chats.
inline const QString kShy = QStringLiteral("ci_shy");

void addChatInfoDemo(DemoData& data);

// The group grows by that many people (ids crowd_0, crowd_1, …), every seventh online.
void addCrowd(DemoData& data, int people);
QString crowdId(int n);

// The next requests of that kind are refused with the status and the server's text.
void failChatEdits(TestServer& server, int status, const QString& detail);
void failKicks(TestServer& server, int status, const QString& detail);
void failChatDeletes(TestServer& server, int status, const QString& detail);
void failBans(TestServer& server, int status, const QString& detail);

} // namespace chatinfodemo
