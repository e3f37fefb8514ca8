// Stories for looking at the feed, the rings and the overlays: own, unseen, seen, contacts-only, pinned,
// inactive, a video, one with music, overlays of every type and look, and a user whose stories are only
// reachable by GET /stories/user/<id>. Frames and a slow feed for the store's tests.
#pragma once

#include "demo_data.h"

#include <QByteArray>
#include <QJsonArray>

class TestServer;

namespace storiesdemo {

inline const QString kVideo = QStringLiteral("sd_clip.mp4");
inline const QString kOwn = QStringLiteral("sd_own");           // Alice's, with every overlay
inline const QString kUnseen = QStringLiteral("sd_unseen");     // Boris, not seen by Alice
inline const QString kContacts = QStringLiteral("sd_contacts"); // Boris, contacts only
inline const QString kVideoStory = QStringLiteral("sd_video");  // Boris, a video
inline const QString kMusic = QStringLiteral("sd_music");       // Boris, with music
inline const QString kSeen = QStringLiteral("sd_seen");         // Vera, seen by Alice
inline const QString kPinned = QStringLiteral("sd_pinned");     // Vera, pinned
inline const QString kInactive = QStringLiteral("sd_inactive"); // Alice, expired but pinned
inline const QString kHiddenUser = QStringLiteral("u4");        // only by GET /stories/user/u4
inline const QString kHidden = QStringLiteral("sd_hidden");

// Overlays of every type, every text look and every sticker and chip look.
QJsonArray everyOverlay();

// Adds the stories (the video's bytes served as kVideo; none: the video story shows its placeholder).
void addStoriesDemo(DemoData& data, const QByteArray& video = {});

// Tells every connected client a story was posted or deleted.
void announceNew(TestServer& server, const QString& storyId);
void announceDeleted(TestServer& server, const QString& storyId);
// The next `times` feed requests answer after delayMs.
void slowFeed(TestServer& server, int delayMs, int times = 1);

// Every POST /stories/<id>/view the server received, in order, with its stealth query.
struct ViewPost {
    QString storyId;
    bool stealth = false;
};
QList<ViewPost> viewPosts(const TestServer& server);
// Viewers of a story: (user id, reaction or null), viewed a minute apart going back from now.
void addViewers(DemoData& data, const QString& storyId, const QList<QPair<QString, QJsonValue>>& viewers);
// The next `times` requests of the method to a path matching the pattern answer with the status (an
// error detail "Сбой сервера") or, with status 0, only late by delayMs.
void faultNext(TestServer& server, const QString& method, const QString& pathPattern, int status,
               int delayMs = 0, int times = 1);

} // namespace storiesdemo
