/*
 * Makes message records and puts them into DemoData, or changes those already there. message()
 * only builds a record and stores nothing; messages() calls it in a loop and appends the results.
 * Capsules are opened by rewriting the stored records, and that happens only when openDueCapsules
 * is called.
 */
#include "message_seed.h"

#include <QJsonArray>
#include <QTimeZone>

namespace seed {

QJsonObject message(const DemoData& data, const QString& id, const QString& chatId, const QString& senderId,
                    const QString& text, qint64 secondsAgo) {
    const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
    // The sender's name is copied in now, so a later rename does not reach the message; for an
    // unknown sender the key is left out.
    return QJsonObject{{"id", id},
                       {"chat_id", chatId},
                       {"sender_id", senderId},
                       {"sender_name", data.users.value(senderId).value("display_name")},
                       {"kind", "text"},
                       {"text", text},
                       {"reactions", QJsonArray{}},
                       {"read", false},
                       {"edited", false},
                       {"pinned", false},
                       {"created_at", at.toString(Qt::ISODateWithMs)}};
}

QStringList messages(DemoData& data, const QString& chatId, int count, const QStringList& senderIds) {
    QStringList ids;
    QJsonArray& list = data.messages[chatId];
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("%1_s%2").arg(chatId).arg(i);
        // The lower bound of 1 avoids a division by zero for an empty sender list; value() then
        // gives an empty sender.
        const QString sender = senderIds.value(i % std::max<qsizetype>(1, senderIds.size()));
        // With a count of 3 the ages are 180, 120 and 60 seconds.
        list.append(
            message(data, id, chatId, sender, QStringLiteral("Сообщение %1").arg(i), 60LL * (count - i)));
        ids << id;
    }
    return ids;
}

void openDueCapsules(DemoData& data, const QString& chatId) {
    // Without this check operator[] below would create an empty list for an unknown chat.
    if (!data.messages.contains(chatId)) return;
    QJsonArray& list = data.messages[chatId];
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject message = list.at(i).toObject();
        if (!message.value("sealed").toBool()) continue;
        const QDateTime openAt =
            QDateTime::fromString(message.value("open_at").toString(), Qt::ISODateWithMs);
        // A capsule with a missing or unreadable time stays sealed; one due exactly now opens.
        if (!openAt.isValid() || openAt > now) continue;
        message["sealed"] = false;
        // message is a copy, so the change counts only once it is written back.
        list[i] = message;
    }
}

} // namespace seed
