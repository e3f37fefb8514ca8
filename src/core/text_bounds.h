// Bounds on the texts the server sends. A text over its bound is cut where it is read, so that a hostile
// size never reaches a layout, the protected store or the cache.
#pragma once

#include <QJsonObject>
#include <QString>

namespace textbounds {

// Every text from the server is read with one of these bounds: a short field, a line, a body.
// Names, titles, handles, tags, e-mail addresses and phone numbers.
inline constexpr qsizetype kName = 256;
// A chat's last-message preview, a quoted message, a bio or a description.
inline constexpr qsizetype kPreview = 512;
// What a message bubble lays out and what the cache keeps of a message; the text held for copying is whole.
inline constexpr qsizetype kMessage = 16384;
// Any other body: a support message, a report reason, an item's description, a release note.
inline constexpr qsizetype kBody = kMessage;
// An address (an avatar, a cover): a longer one is no address we can load and reads as none.
inline constexpr qsizetype kLink = 4096;

// The text itself when it fits; else its start and "…", `limit` units in all, cut between graphemes
// (inside a cluster only when one cluster is longer than half the bound, and never inside a surrogate pair).
QString bounded(const QString& text, qsizetype limit);

// Records with their texts bounded; a key over its bound is rewritten, nothing else is touched.
QJsonObject boundedChat(QJsonObject chat);
QJsonObject boundedUser(QJsonObject user);
// A message's names, and its text to `textLimit`.
QJsonObject boundedMessage(QJsonObject message, qsizetype textLimit = kMessage);
// A story's caption, music title and reaction; its addresses.
QJsonObject boundedStory(QJsonObject story);

} // namespace textbounds
