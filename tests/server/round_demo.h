// A group of round video notes: own and received ones, one whose text has no length and one whose file
// is missing on the server. The video files are made when the chat is added.
#pragma once

#include "demo_data.h"

namespace rounddemo {

inline const QString kChat = QStringLiteral("cv_round");

// Message ids in list order (oldest first).
inline const QString kOwnFirst = QStringLiteral("rn1");  // Alice, 2 s
inline const QString kBoris = QStringLiteral("rn2");     // Boris, 2 s
inline const QString kNoLength = QStringLiteral("rn3");  // Vera, 1 s, text "round:" without a length
inline const QString kOwnSecond = QStringLiteral("rn4"); // Alice, 1 s
inline const QString kVera = QStringLiteral("rn5");      // Vera, 1 s
inline const QString kMissing = QStringLiteral("rn6");   // Boris, its file is not on the server

// The media name (under /media/) of a note's video.
QString mediaName(const QString& messageId);
// The length the note's text names, 0 without one.
int lengthOf(const QString& messageId);

// Adds the chat for Alice (u1) with Boris (u2) and Vera (u3); false when the videos could not be made.
bool addRoundChat(DemoData& data);

} // namespace rounddemo
