// Bounds on the texts the server sends. A text over its bound is cut where it is read, so that a hostile
// size never reaches a layout, the protected store or the cache.
#pragma once

#include <QJsonObject>
#include <QString>

namespace textbounds {

// Names, titles, handles, e-mail addresses and phone numbers.
inline constexpr qsizetype kName = 256;
// A chat's last-message preview, a quoted message, a bio or a description.
inline constexpr qsizetype kPreview = 512;
// What a message bubble lays out and what the cache keeps of a message; the text held for copying is whole.
inline constexpr qsizetype kMessage = 16384;
// An address (an avatar, a cover): a longer one is no address we can load and reads as none.
inline constexpr qsizetype kLink = 4096;

// The text itself when it fits; else its start and "…", `limit` units in all, never ending inside a
// surrogate pair.
QString bounded(const QString& text, qsizetype limit);

// Records with their texts bounded; a key over its bound is rewritten, nothing else is touched.
QJsonObject boundedChat(QJsonObject chat);
QJsonObject boundedUser(QJsonObject user);
// A message's names, and its text to `textLimit`.
QJsonObject boundedMessage(QJsonObject message, qsizetype textLimit = kMessage);

} // namespace textbounds
