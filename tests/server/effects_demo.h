// A chat for looking at message effects and time capsules: one message of every effect from the peer, and
// capsules due in the past, in a few seconds and in days. Tests also push a peer's message over /ws.
#pragma once

#include "demo_data.h"

#include <QJsonObject>

class TestServer;

namespace effectsdemo {

// Alice (u1) and Boris (u2).
inline const QString kChat = QStringLiteral("fx_demo");
inline const QStringList kEffects{"confetti", "hearts",    "fire",    "snow",  "balloons", "fireworks",
                                  "money",    "lightning", "rainbow", "stars", "sakura"};
// The capsule due in a few seconds opens this long after the data is made.
inline constexpr int kSoonSeconds = 20;

void addEffectsChat(DemoData& data);

// A peer's message stored in the chat and pushed to its other members over /ws, as a send of theirs would.
QJsonObject pushPeerMessage(TestServer& server, const QString& chatId, const QString& senderId,
                            const QString& text, const QJsonObject& extra = {});

} // namespace effectsdemo
