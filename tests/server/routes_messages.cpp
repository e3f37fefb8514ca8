// The messages of a chat: history, sending, editing, deleting, reactions, pins and clearing.
#include "message_seed.h"
#include "routes.h"

using namespace routes;

namespace {

// Sending refuses a kind that is not listed here with 422 before anything is stored, so a new kind
// of message has to be added to this list first.
const QStringList kKinds{"text", "image", "video", "file", "voice", "round", "location", "contact", "gift"};

// The index of the message in its chat, or -1.
qsizetype indexOf(const DemoData& data, const QString& chatId, const QString& messageId) {
    // An unknown chat gives an empty array and so -1. The index is a plain position that shifts
    // when an earlier message is removed, so the callers look it up afresh in each request and use
    // it before the array changes.
    const QJsonArray messages = data.messages.value(chatId);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages.at(i).toObject().value("id").toString() == messageId) return i;
    }
    return -1;
}

// Gives the reply to send when the user may not go on, or nothing when they may. The unknown chat
// is tested first, so it gets 404 and a known chat without membership gets 403. Once this has
// passed, the chat id is known to exist, so a later `data.chats[chatId]` finds the record and does
// not create an empty one.
std::optional<Reply> refuseMember(const DemoData& data, const QString& chatId, const QString& userId) {
    if (!data.chats.contains(chatId)) return Reply::error(404, QStringLiteral("Чат не найден"));
    if (!isMember(data.chats.value(chatId), userId))
        return Reply::error(403, QStringLiteral("Нет доступа к чату"));
    return std::nullopt;
}

} // namespace

// The handlers hold the server by reference and fetch its data anew on each request, so the server
// has to outlive its routes. The changing routes share one pattern: check access, find the message
// by index, change a copy, write it back, then push the change to the members.
void installMessageRoutes(TestServer& server) {
    server.route("GET", "/chats/{id}/messages",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     const DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseChat(data, chatId, userId)) return *refused;
                     // This must run before the messages are read below, so that whatever it
                     // changes in this chat is already in the answer. `data` is a reference to the
                     // same store and therefore sees the change.
                     seed::openDueCapsules(server.data(), chatId);
                     const QJsonObject chat = data.chats.value(chatId);
                     bool limitOk = false;
                     int limit = query(request, "limit").toInt(&limitOk);
                     // A missing, unreadable, zero or negative limit becomes 50: "abc" and "0"
                     // both give 50, while "20" stays 20.
                     if (!limitOk || limit <= 0) limit = 50;
                     // The time at which this user cleared the history for themselves, written by
                     // the DELETE route below. The messages stay stored for the other members and
                     // are merely left out of this user's answer.
                     const QString clearedAt = chat.value("cleared").toObject().value(userId).toString();
                     QJsonArray visible;
                     for (const QJsonValue& value : data.messages.value(chatId)) {
                         const QJsonObject message = value.toObject();
                         // The times are compared as text, which gives the order in time only
                         // while both are written in the same ISO format. The comparison is
                         // strict, so a message stamped with exactly the clearing time stays
                         // hidden.
                         if (clearedAt.isEmpty() || message.value("created_at").toString() > clearedAt)
                             visible.append(messageView(data, message, userId));
                     }
                     // Trimming comes after the filter, so the limit counts visible messages. It
                     // takes from the front and keeps the end of the history: of 120 visible
                     // messages with a limit of 50, the first 70 go.
                     while (visible.size() > limit)
                         visible.removeFirst();
                     return Reply::json(visible);
                 }));

    server.route(
        "POST", "/chats/{id}/messages",
        signedIn(server, [&server](const Request& request, const QStringList& captures,
                                   const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseMember(data, chatId, userId)) return *refused;
            // Being a member is not enough to write: the chat as this user sees it must also say
            // `can_send`. A missing flag reads as false and refuses.
            if (chatView(server, chatId, userId).value("can_send").toBool() != true)
                return Reply::error(403, QStringLiteral("В этом чате нельзя писать"));
            const QJsonObject in = body(request);
            // A missing kind, or one that is not a string, is checked as "text". This default
            // serves the check alone; the loop below copies `kind` just when the client sent it.
            const QString kind = in.value("kind").toString(QStringLiteral("text"));
            if (!kKinds.contains(kind))
                return Reply::validation(422, "kind", QStringLiteral("Неизвестный вид сообщения"));
            // Text has to be non-empty, while `media_url` and `enc` count as content as soon as
            // they are strings. A picture without a caption therefore passes.
            const bool hasContent = !in.value("text").toString().isEmpty() ||
                                    in.value("media_url").isString() || in.value("enc").isString();
            if (!hasContent) return Reply::validation(422, "text", QStringLiteral("Пустое сообщение"));
            QJsonObject fields;
            // Just these keys are taken over from the request, so a client cannot set others, such
            // as a sender or a creation time, by adding them to the body. An explicit null is
            // treated like a missing key.
            for (const char* key :
                 {"text", "kind", "media_url", "file_name", "reply_to_id", "effect", "silent", "enc"}) {
                if (in.contains(QLatin1String(key)) && !in.value(QLatin1String(key)).isNull())
                    fields[QLatin1String(key)] = in.value(QLatin1String(key));
            }
            const QString forwardedFrom = in.value("forwarded_from").toString();
            // The client names just the user the message comes from; the display name is looked up
            // here and stored with the message. An unknown user gets the placeholder name.
            if (!forwardedFrom.isEmpty()) {
                fields["forwarded_from"] = forwardedFrom;
                fields["forwarded_name"] =
                    data.users.value(forwardedFrom).value("display_name").toString("Скрытый пользователь");
            }
            // The client sends the opening time as a number of milliseconds since the epoch, and
            // it is stored as UTC text: 1500 becomes 1970-01-01T00:00:01.500Z. The message is
            // sealed just when that moment is still ahead, so a past time leaves it open from the
            // start. A value that is not a number is ignored.
            if (in.value("open_at").isDouble()) {
                const QDateTime openAt =
                    QDateTime::fromMSecsSinceEpoch(qint64(in.value("open_at").toDouble()), Qt::UTC);
                fields["open_at"] = openAt.toString(Qt::ISODateWithMs);
                fields["sealed"] = openAt > QDateTime::currentDateTimeUtc();
            }
            const QString storyId = in.value("story_id").toString();
            // The parts of the story that the message shows are copied into `extra`, so the
            // message carries them itself. An unknown or missing story id adds nothing and the
            // message is still sent.
            for (const QJsonObject& story : std::as_const(data.stories)) {
                if (!storyId.isEmpty() && story.value("id").toString() == storyId) {
                    const QString ownerId = story.value("user_id").toString();
                    fields["extra"] = QJsonObject{
                        {"story",
                         QJsonObject{{"kind", story.value("kind")},
                                     {"media_url", story.value("media_url")},
                                     {"owner_id", ownerId},
                                     {"owner_name", data.users.value(ownerId).value("display_name")}}}};
                }
            }
            const QJsonObject message = postMessage(server, chatId, userId, fields);
            return Reply::json(messageView(data, message, userId));
        }));

    server.route("PATCH", "/chats/{id}/messages/{message}",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseMember(data, chatId, userId)) return *refused;
                     const qsizetype index = indexOf(data, chatId, captures.value(1));
                     if (index < 0) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
                     // This is a copy, because an object inside a JSON array cannot be edited in
                     // place here. The changes below count only once the copy is assigned back at
                     // the same index.
                     QJsonObject message = data.messages[chatId].at(index).toObject();
                     // Just the sender may edit. Deleting is wider and lets a moderator through
                     // too.
                     if (message.value("sender_id").toString() != userId)
                         return Reply::error(403, QStringLiteral("Можно изменить только своё сообщение"));
                     const QJsonObject in = body(request);
                     message["text"] = in.value("text").toString();
                     // An edit without `enc` drops the old one, so that the stored `enc` never
                     // belongs to an earlier text.
                     if (in.value("enc").isString())
                         message["enc"] = in.value("enc");
                     else
                         message.remove("enc");
                     message["edited"] = true;
                     data.messages[chatId][index] = message;
                     // The editor is named last and so left out, as the reply already brings them
                     // the result. When the message has no `enc`, the value is undefined and Qt
                     // leaves the key out of the frame.
                     pushToMembers(server, chatId,
                                   QJsonObject{{"type", "edited"},
                                               {"chat_id", chatId},
                                               {"id", message.value("id")},
                                               {"text", message.value("text")},
                                               {"enc", message.value("enc")}},
                                   userId);
                     return Reply::json(messageView(data, message, userId));
                 }));

    server.route(
        "DELETE", "/chats/{id}/messages/{message}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseMember(data, chatId, userId)) return *refused;
            const qsizetype index = indexOf(data, chatId, captures.value(1));
            if (index < 0) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
            const QJsonObject chat = data.chats.value(chatId);
            // The copy is taken before the removal, because the sender is checked on it and its id
            // goes into the frame afterwards.
            const QJsonObject message = data.messages[chatId].at(index).toObject();
            const bool mayDelete =
                message.value("sender_id").toString() == userId || mayModerate(chat, userId);
            if (!mayDelete) return Reply::error(403, QStringLiteral("Недостаточно прав"));
            // The message is taken out of the array, not marked as deleted, so every later message
            // moves down one index.
            data.messages[chatId].removeAt(index);
            // Unlike the edit, this push names no user to leave out, since the reply to the
            // deleter is empty.
            pushToMembers(
                server, chatId,
                QJsonObject{{"type", "msg_deleted"}, {"chat_id", chatId}, {"id", message.value("id")}});
            return Reply::empty();
        }));

    server.route("POST", "/chats/{id}/messages/{message}/react",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseMember(data, chatId, userId)) return *refused;
                     const qsizetype index = indexOf(data, chatId, captures.value(1));
                     if (index < 0) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
                     // The reaction works as a switch: sending the same emoji again takes it back.
                     // With one entry per emoji holding the ids of its users, [u1] becomes [u1,
                     // u2] when u2 reacts and [u1] again when u2 repeats it.
                     const QString emoji = body(request).value("emoji").toString();
                     if (emoji.isEmpty())
                         return Reply::validation(422, "emoji", QStringLiteral("Нужна реакция"));
                     QJsonObject message = data.messages[chatId].at(index).toObject();
                     QJsonArray reactions = message.value("reactions").toArray();
                     bool added = true;
                     qsizetype found = -1;
                     for (qsizetype i = 0; i < reactions.size(); ++i) {
                         if (reactions.at(i).toObject().value("emoji").toString() == emoji) found = i;
                     }
                     if (found < 0) {
                         reactions.append(QJsonObject{{"emoji", emoji}, {"user_ids", QJsonArray{userId}}});
                     } else {
                         QJsonObject reaction = reactions.at(found).toObject();
                         // This is read before the list changes, because it both picks the
                         // direction and tells the other members later whether the reaction came
                         // or went.
                         added = !reaction.value("user_ids").toArray().contains(userId);
                         if (added)
                             addId(reaction, "user_ids", userId);
                         else
                             removeId(reaction, "user_ids", userId);
                         // When the last user takes the emoji back, its entry goes as well, so no
                         // reaction without users is kept. Otherwise the changed copy is put back
                         // in its place.
                         if (reaction.value("user_ids").toArray().isEmpty())
                             reactions.removeAt(found);
                         else
                             reactions[found] = reaction;
                     }
                     message["reactions"] = reactions;
                     data.messages[chatId][index] = message;
                     // There are two views of the same message. This one is made for the user who
                     // reacted and goes into the reply; the frame below goes to many people, so
                     // its reactions are built for no particular user.
                     const QJsonObject view = messageView(data, message, userId);
                     pushToMembers(
                         server, chatId,
                         QJsonObject{{"type", "reactions"},
                                     {"chat_id", chatId},
                                     {"id", message.value("id")},
                                     {"reactions", messageView(data, message, QString()).value("reactions")},
                                     {"added", added},
                                     {"author_id", message.value("sender_id")},
                                     {"actor_id", userId},
                                     {"actor_name", data.users.value(userId).value("display_name")},
                                     {"emoji", emoji}},
                         userId);
                     return Reply::json(QJsonObject{{"reactions", view.value("reactions")}});
                 }));

    server.route("POST", "/chats/{id}/messages/{message}/pin",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseMember(data, chatId, userId)) return *refused;
                     const QJsonObject chat = data.chats.value(chatId);
                     // The right is checked before the message is looked up, so a plain member
                     // gets 403 even for an id that does not exist.
                     if (!mayModerate(chat, userId))
                         return Reply::error(403, QStringLiteral("Недостаточно прав"));
                     const qsizetype index = indexOf(data, chatId, captures.value(1));
                     if (index < 0) return Reply::error(404, QStringLiteral("Сообщение не найдено"));
                     QJsonObject message = data.messages[chatId].at(index).toObject();
                     // The request states the wanted state and does not toggle it. A missing or
                     // non-boolean `pinned` reads as false and unpins. Other messages are not
                     // touched, so several can be pinned at once.
                     const bool pinned = body(request).value("pinned").toBool();
                     message["pinned"] = pinned;
                     data.messages[chatId][index] = message;
                     pushToMembers(server, chatId,
                                   QJsonObject{{"type", "pinned"},
                                               {"chat_id", chatId},
                                               {"id", message.value("id")},
                                               {"pinned", pinned}});
                     return Reply::json(QJsonObject{{"ok", true}, {"pinned", pinned}});
                 }));

    server.route("DELETE", "/chats/{id}/messages",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseMember(data, chatId, userId)) return *refused;
                     // A reference into the store, unlike the copies in the other routes, so the
                     // assignment to `chat` below is kept without writing it back.
                     QJsonObject& chat = data.chats[chatId];
                     // There are two different clearings: scope=all empties the chat for everybody
                     // and needs the moderator's right, while any other or missing scope hides the
                     // history from this user alone.
                     if (query(request, "scope") == QLatin1String("all")) {
                         if (!mayModerate(chat, userId))
                             return Reply::error(403, QStringLiteral("Недостаточно прав"));
                         data.messages[chatId] = QJsonArray{};
                         pushToMembers(server, chatId, QJsonObject{{"type", "cleared"}, {"chat_id", chatId}});
                     } else {
                         // The times are kept per user in a nested object, which is copied,
                         // changed and put back so that the other members' entries survive. The
                         // history route then hides what is not newer than this time. Nothing is
                         // pushed, as the others see no change.
                         QJsonObject cleared = chat.value("cleared").toObject();
                         cleared[userId] = isoNow();
                         chat["cleared"] = cleared;
                     }
                     return Reply::empty();
                 }));
}
