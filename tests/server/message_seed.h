// Helpers for conversation tests: a chat filled with many messages, and time capsules that open.
#pragma once

#include "demo_data.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace seed {

// Appends count text messages to the chat, oldest first, one minute apart and ending a minute ago,
// written in turn by the given senders; ids are "<chat>_s<n>". Answers the ids.
QStringList messages(DemoData& data, const QString& chatId, int count, const QStringList& senderIds);

// A message in the server's shape, created the given number of seconds ago.
QJsonObject message(const DemoData& data, const QString& id, const QString& chatId, const QString& senderId,
                    const QString& text, qint64 secondsAgo);

// Every sealed capsule of the chat whose opening time has passed reads as opened from now on.
void openDueCapsules(DemoData& data, const QString& chatId);

} // namespace seed
