// A group of voice notes for the voice player: own and received ones, one without a wave text, one with a
// foreign text of 300 bars and one stored under a name without an extension. The sound files are made
// when the chat is added; faults make a download slow or cut it off mid-body.
#pragma once

#include "demo_data.h"

class TestServer;

namespace voicedemo {

inline const QString kChat = QStringLiteral("cv_voice");

// Message ids in list order (oldest first) and who sent them.
inline const QString kOwnFirst = QStringLiteral("v1");  // Alice, 3 s
inline const QString kBorisA = QStringLiteral("v2");    // Boris, 3 s
inline const QString kOwnSecond = QStringLiteral("v3"); // Alice, 2 s
inline const QString kVeraB = QStringLiteral("v4");     // Vera, 2 s, no wave text
inline const QString kBorisC = QStringLiteral("v5");    // Boris, 2 s, 300 bars, file name without dot
inline const QString kOwnLast = QStringLiteral("v6");   // Alice, 1 s
inline const QString kVeraLast = QStringLiteral("v7");  // Vera, 1 s, the last note

// The media name (under /media/) of a note's sound.
QString mediaName(const QString& messageId);

// Adds the chat for Alice (u1) with Boris (u2) and Vera (u3); false when the sound could not be made.
bool addVoiceChat(DemoData& data);

// The next download of the note's sound answers after delayMs.
void slowDownload(TestServer& server, const QString& messageId, int delayMs, int times = 1);
// The next download of the note's sound announces the whole length and stops after half the body.
void cutOffMidBody(TestServer& server, const QString& messageId, int times = 1);

} // namespace voicedemo
