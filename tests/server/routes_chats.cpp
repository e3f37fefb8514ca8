// Chats, membership, invite links, reports, the key registry and call preparation.
#include "call_relay.h"
#include "routes.h"

#include <QRandomGenerator>

using namespace routes;

namespace {

// Any role other than "member" passes, so a new role string returned by roleOf would get
// management rights unless it is excluded here. It tests only the role, so refuseManage and the
// add-members route run refuseChat first.
bool canManage(const QJsonObject& chat, const QString& userId) {
    return roleOf(chat, userId) != "member";
}

// Draws each of the ten characters from Qt's global random generator. The code is not compared
// with the codes already stored on other chats.
QString newInviteCode() {
    // The alphabet leaves out I, O, l, 0 and 1, which gives 24 capitals, 25 small letters and 8
    // digits. sizeof counts 58 with the terminating zero, so the bound is 57 and the index runs
    // from 0 to 56; without the minus one a zero character could end up in a code.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString code;
    for (int i = 0; i < 10; ++i)
        code += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))]);
    return code;
}

// The chat the user belongs to; one they are not in counts as unknown.
std::optional<Reply> refuseOutsider(const DemoData& data, const QString& chatId, const QString& userId) {
    // Both cases give the same 404, so the reply does not reveal that a chat with this id exists.
    // An empty optional means the check passed, and callers return the contained reply as it is.
    if (!data.chats.contains(chatId) || !isMember(data.chats.value(chatId), userId))
        return Reply::error(404, QStringLiteral("Чат не найден"));
    return std::nullopt;
}

// The chat the user belongs to and may manage: a refusal otherwise.
std::optional<Reply> refuseManage(const DemoData& data, const QString& chatId, const QString& userId) {
    // The chat check comes before the role check, so a caller whom refuseChat turns away gets its
    // reply and does not reach the 403 below.
    if (auto refused = refuseChat(data, chatId, userId)) return refused;
    if (!canManage(data.chats.value(chatId), userId))
        return Reply::error(403, QStringLiteral("Недостаточно прав"));
    return std::nullopt;
}

// Walks all chats and returns the id of the one that holds the code, or an empty string if there
// is none; callers test that with isEmpty.
QString findInvite(const DemoData& data, const QString& code) {
    for (auto it = data.chats.constBegin(); it != data.chats.constEnd(); ++it) {
        // Direct chats are skipped, so an invite code stored on one never resolves and a third
        // person cannot enter a two-person chat by link. A record without the field reads as an
        // empty string, which the type test also keeps from matching for direct chats.
        if (it->value("invite_code").toString() == code && it->value("type").toString() != "direct")
            return it.key();
    }
    return {};
}

// The event names the chat but carries none of its content. Handlers call this after they have
// changed the record, so that a client reloading the chat on this event finds the new state.
void chatUpdated(TestServer& server, const QString& chatId) {
    pushToMembers(server, chatId, QJsonObject{{"type", "chat_updated"}, {"chat_id", chatId}});
}

// The profile part depends on who is looking, while the role depends on the chat. That is why both
// the viewer and the chat are passed in; the role is written last and would replace a field of the
// same name in the profile.
QJsonObject memberView(const DemoData& data, const QJsonObject& chat, const QString& memberId,
                       const QString& viewerId) {
    QJsonObject member = publicUser(data, memberId, viewerId);
    member["role"] = roleOf(chat, memberId);
    return member;
}

// A banned user stays out; anyone else becomes a member and gets the chat as they now see it.
Reply join(TestServer& server, const QString& chatId, const QString& userId) {
    // operator[] inserts an empty record for an unknown key, so callers must have made sure the
    // chat exists. The public join route checks contains, and the invite route uses an id that
    // findInvite has just found.
    QJsonObject& chat = server.data().chats[chatId];
    // Both ways of joining end here, so a ban holds for public chats and for invite links alike.
    // Removing a member writes this list, and the id stays on it until the bans route takes it
    // off.
    if (chat.value("banned_ids").toArray().contains(userId))
        return Reply::error(403, QStringLiteral("Тебя заблокировали в этом чате"));
    // The member is added before the push and before the view is built, so that both work from a
    // member list that already includes the newcomer.
    addId(chat, "member_ids", userId);
    chatUpdated(server, chatId);
    return Reply::json(chatView(server, chatId, userId));
}

} // namespace

// Registers the handlers on the server. Each one is wrapped in signedIn and receives the caller's
// user id as its last argument; captures hold the path placeholders in order, so for
// "/chats/{id}/members/{user}" index 0 is the chat and index 1 the user. The handlers keep a
// reference to the server and change its data in place, so the server must outlive them.
void installChatRoutes(TestServer& server) {
    server.route("GET", "/chats",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     const DemoData& data = server.data();
                     QList<QJsonObject> views;
                     for (auto it = data.chats.constBegin(); it != data.chats.constEnd(); ++it) {
                         // hidden_for is filled when a user deletes a direct chat for themselves
                         // only. The chat stays stored and remains in the other person's list.
                         if (isMember(*it, userId) && !it->value("hidden_for").toArray().contains(userId))
                             views.append(chatView(server, it.key(), userId));
                     }
                     // Newest first. A chat without a last_time string, because it is missing or
                     // null, is placed by its creation time instead. The times are compared as
                     // text, which gives time order only while all of them use the same ISO format
                     // and time zone.
                     std::sort(views.begin(), views.end(), [](const QJsonObject& a, const QJsonObject& b) {
                         const QString ta = a.value("last_time").toString(a.value("created_at").toString());
                         const QString tb = b.value("last_time").toString(b.value("created_at").toString());
                         return ta > tb;
                     });
                     QJsonArray list;
                     for (const QJsonObject& view : views)
                         list.append(view);
                     return Reply::json(list);
                 }));

    server.route(
        "GET", "/chats/{id}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            if (auto refused = refuseChat(server.data(), captures.value(0), userId)) return *refused;
            return Reply::json(chatView(server, captures.value(0), userId));
        }));

    // Creates a chat in one of two ways: a direct chat is looked up first and created only if the
    // pair has none, while a group or channel is created anew on each valid request.
    server.route(
        "POST", "/chats",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            const QString type = in.value("type").toString();
            QStringList memberIds;
            for (const QJsonValue& id : in.value("member_ids").toArray())
                memberIds.append(id.toString());
            if (type == QLatin1String("direct")) {
                // A direct chat takes exactly one id, the other person; the caller is not listed.
                // An empty list, two ids or an unknown user all end in the same 404. The size test
                // must come first, since first() on an empty list is not allowed.
                if (memberIds.size() != 1 || !data.users.contains(memberIds.first()))
                    return Reply::error(404, QStringLiteral("Пользователь не найден"));
                const QString peer = memberIds.first();
                // Asking again for the same peer gives back the existing chat, so repeated
                // requests do not split a conversation between two records.
                QString chatId = directChatOf(data, userId, peer);
                if (chatId.isEmpty()) {
                    chatId = data.newId(QStringLiteral("c"));
                    // The title is the peer's display name at the time of creation. Direct records
                    // start without admin_ids, handle or invite_code; code that reads these fields
                    // gets empty defaults.
                    data.chats.insert(chatId,
                                      QJsonObject{{"id", chatId},
                                                  {"type", "direct"},
                                                  {"title", data.users.value(peer).value("display_name")},
                                                  {"avatar_url", QJsonValue::Null},
                                                  {"member_ids", QJsonArray{userId, peer}},
                                                  {"owner_id", userId},
                                                  {"created_at", isoNow()},
                                                  {"e2e", true}});
                } else {
                    // Opening the chat again brings it back into the caller's list. Only
                    // hidden_for changes; the "cleared" time written when the chat was deleted
                    // stays as it was.
                    removeId(data.chats[chatId], "hidden_for", userId);
                }
                QJsonObject view = chatView(server, chatId, userId);
                // Nobody can be skipped in a direct chat, but the empty list keeps the reply in
                // the same shape as the one for groups and channels.
                view["skipped"] = QJsonArray{};
                return Reply::json(view);
            }
            if (type != QLatin1String("group") && type != QLatin1String("channel"))
                return Reply::validation(422, "type", QStringLiteral("Неизвестный тип чата"));
            const QString title = in.value("title").toString().trimmed();
            if (title.isEmpty()) return Reply::validation(422, "title", QStringLiteral("Укажи название"));
            const QString handle = in.value("handle").toString().trimmed();
            // A handle is optional, and an empty one skips both checks. Otherwise chats without a
            // handle would clash with one another, as they all read as an empty string.
            if (!handle.isEmpty()) {
                if (!validHandle(handle))
                    return Reply::validation(422, "handle", QStringLiteral("Недопустимый юзернейм"));
                // The comparison ignores case, so "News" is refused when "news" exists. as_const
                // keeps the loop from detaching, and so copying, the shared Qt container.
                for (const QJsonObject& chat : std::as_const(data.chats)) {
                    if (chat.value("handle").toString().compare(handle, Qt::CaseInsensitive) == 0)
                        return Reply::error(409, QStringLiteral("Этот юзернейм уже занят"));
                }
            }
            const QString chatId = data.newId(QStringLiteral("c"));
            // The creator is the first member. If the request lists the creator too, the contains
            // test below ignores that id, just as it ignores an id given twice.
            QJsonArray members{userId};
            QJsonArray skipped;
            for (const QString& id : memberIds) {
                // Skips ids that are unknown and users who have blocked the creator; the chat is
                // still created without them. With known users A and B, where B has blocked the
                // creator, the list A, A, B, x gives the members creator and A, and skipped holds
                // the names of B and "x", because an unknown user has no display name and the id
                // stands in.
                if (!data.users.contains(id) || data.blocks.value(id).contains(userId))
                    skipped.append(
                        QJsonObject{{"name", data.users.value(id).value("display_name").toString(id)}});
                else if (!members.contains(id))
                    members.append(id);
            }
            // No admins at first, members may write but not add others, and an invite code exists
            // from the start. If the request has no avatar_url, the value is undefined and Qt
            // leaves the key out of the object.
            data.chats.insert(chatId, QJsonObject{{"id", chatId},
                                                  {"type", type},
                                                  {"title", title},
                                                  {"description", in.value("description").toString()},
                                                  {"handle", handle},
                                                  {"avatar_url", in.value("avatar_url")},
                                                  {"member_ids", members},
                                                  {"owner_id", userId},
                                                  {"admin_ids", QJsonArray{}},
                                                  {"created_at", isoNow()},
                                                  {"members_can_send", true},
                                                  {"members_can_add", false},
                                                  {"ttl_seconds", 0},
                                                  {"invite_code", newInviteCode()}});
            // The chat must be stored before the push, which is given only its id. The creator
            // gets the finished chat in the reply.
            pushToMembers(server, chatId, QJsonObject{{"type", "chat_added"}, {"chat_id", chatId}}, userId);
            QJsonObject view = chatView(server, chatId, userId);
            view["skipped"] = skipped;
            return Reply::json(view);
        }));

    server.route("PATCH", "/chats/{id}",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseManage(data, chatId, userId)) return *refused;
                     const QJsonObject in = body(request);
                     QJsonObject& chat = data.chats[chatId];
                     // A title is checked only if it was sent, so a request that changes other
                     // fields may omit it. The test comes before the loop, so a refused request
                     // leaves the record unchanged.
                     if (in.contains("title") && in.value("title").toString().trimmed().isEmpty())
                         return Reply::validation(422, "title", QStringLiteral("Укажи название"));
                     // Only these keys are copied from the request. Fields such as owner_id,
                     // admin_ids or banned_ids in the body are ignored; they have their own routes
                     // with their own checks. Keys that were not sent keep their stored value.
                     for (const char* key : {"title", "description", "avatar_url", "handle",
                                             "members_can_send", "members_can_add"}) {
                         if (in.contains(QLatin1String(key)))
                             chat[QLatin1String(key)] = in.value(QLatin1String(key));
                     }
                     // An empty string, a non-string value or a missing field all become null, so
                     // there is a single form for "no avatar". A client can therefore remove the
                     // picture by sending an empty string.
                     if (chat.value("avatar_url").toString().isEmpty()) chat["avatar_url"] = QJsonValue::Null;
                     chatUpdated(server, chatId);
                     return Reply::json(chatView(server, chatId, userId));
                 }));

    // Has three outcomes. With scope=both the chat is removed for all; otherwise a direct chat is
    // hidden for the caller only, and in a group or channel the caller is taken off the member
    // list.
    server.route(
        "DELETE", "/chats/{id}",
        signedIn(server, [&server](const Request& request, const QStringList& captures,
                                   const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseOutsider(data, chatId, userId)) return *refused;
            // A copy, not a reference, so the type and role can still be read whatever happens to
            // the stored record further down.
            const QJsonObject chat = data.chats.value(chatId);
            const bool both = query(request, "scope") == QLatin1String("both");
            if (both) {
                // Either person may delete a direct chat for both sides, while a group or channel
                // can be deleted for all only by its owner.
                if (chat.value("type").toString() != "direct" && roleOf(chat, userId) != "owner")
                    return Reply::error(403, QStringLiteral("Удалить чат для всех может только владелец"));
                // The event goes out before the record is removed, because the push is given only
                // the chat id and the member list is stored in that record.
                pushToMembers(server, chatId, QJsonObject{{"type", "chat_deleted"}, {"chat_id", chatId}});
                data.chats.remove(chatId);
                // Messages are kept in a separate container under the chat id, so removing the
                // chat alone would leave them behind.
                data.messages.remove(chatId);
            } else if (chat.value("type").toString() == "direct") {
                QJsonObject& stored = data.chats[chatId];
                addId(stored, "hidden_for", userId);
                // toObject returns a copy, so the changed map has to be written back. Times are
                // kept per user, so that one person's clearing does not touch the other's entry.
                QJsonObject cleared = stored.value("cleared").toObject();
                cleared[userId] = isoNow();
                stored["cleared"] = cleared;
            } else {
                removeId(data.chats[chatId], "member_ids", userId);
            }
            return Reply::empty();
        }));

    server.route(
        "POST", "/chats/{id}/leave",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseOutsider(data, chatId, userId)) return *refused;
            // refuseOutsider has already confirmed the key, so this refers to the stored record
            // instead of inserting an empty one, and the changes below take effect in the data
            // directly.
            QJsonObject& chat = data.chats[chatId];
            removeId(chat, "member_ids", userId);
            removeId(chat, "admin_ids", userId);
            const QJsonArray left = chat.value("member_ids").toArray();
            // Ownership passes to the first remaining member in list order: with members A, B, C
            // and owner A, B becomes the owner when A leaves. The list is read after the removal,
            // so the leaver cannot be picked, and the emptiness test guards first().
            if (chat.value("owner_id").toString() == userId && !left.isEmpty())
                chat["owner_id"] = left.first();
            chatUpdated(server, chatId);
            return Reply::empty();
        }));

    server.route(
        "POST", "/chats/{id}/join",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            // Membership is not required here, since the caller usually is not a member yet. The
            // public check takes its place; closed chats are entered by invite link.
            if (!data.chats.contains(chatId)) return Reply::error(404, QStringLiteral("Чат не найден"));
            if (!isPublic(data.chats.value(chatId)))
                return Reply::error(403, QStringLiteral("Это закрытый чат"));
            return join(server, chatId, userId);
        }));

    server.route(
        "POST", "/chats/{id}/read",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseOutsider(data, chatId, userId)) return *refused;
            QJsonObject& chat = data.chats[chatId];
            // Counters are kept per user inside one nested object. It is read as a copy, so
            // without the assignment two lines down the reset would be lost.
            QJsonObject unread = chat.value("unread").toObject();
            unread[userId] = 0;
            chat["unread"] = unread;
            QJsonArray& messages = data.messages[chatId];
            // Array elements are read as copies, so each changed message is put back at its index;
            // the loop therefore runs by position.
            for (qsizetype i = 0; i < messages.size(); ++i) {
                QJsonObject message = messages.at(i).toObject();
                // The caller's own messages are left alone, since reading is something the others
                // do. There is one flag per message, not one per reader, so in a group the first
                // other member to read it sets it for the whole chat.
                if (message.value("sender_id").toString() != userId && !message.value("read").toBool()) {
                    message["read"] = true;
                    messages[i] = message;
                }
            }
            pushToMembers(server, chatId, QJsonObject{{"type", "read"}, {"chat_id", chatId}}, userId);
            return Reply::json(QJsonObject{{"ok", true}});
        }));

    server.route("PUT", "/chats/{id}/mute",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseOutsider(data, chatId, userId)) return *refused;
                     QJsonObject& chat = data.chats[chatId];
                     QJsonObject muted = chat.value("muted").toObject();
                     // Read as a double, so numbers beyond the range of int are kept. A missing or
                     // non-numeric "until" is stored as 0, and the reply returns the value that
                     // was stored.
                     muted[userId] = body(request).value("until").toDouble();
                     chat["muted"] = muted;
                     return Reply::json(QJsonObject{{"ok", true}, {"until", muted.value(userId)}});
                 }));

    server.route("PUT", "/chats/{id}/ttl",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseChat(data, chatId, userId)) return *refused;
                     QJsonObject& chat = data.chats[chatId];
                     if (!mayModerate(chat, userId))
                         return Reply::error(403, QStringLiteral("Недостаточно прав"));
                     // toInt yields 0 when the field is missing, is not a number or is not a whole
                     // number, so such a request sets the value to 0 and is not refused. Only
                     // negative numbers reach the error.
                     const int seconds = body(request).value("seconds").toInt();
                     if (seconds < 0)
                         return Reply::validation(422, "seconds", QStringLiteral("Недопустимое время"));
                     chat["ttl_seconds"] = seconds;
                     chatUpdated(server, chatId);
                     return Reply::json(QJsonObject{{"ttl_seconds", seconds}});
                 }));

    server.route(
        "GET", "/chats/{id}/peer",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseChat(data, chatId, userId)) return *refused;
            const QJsonObject chat = data.chats.value(chatId);
            if (chat.value("type").toString() != "direct")
                return Reply::error(400, QStringLiteral("Это не личный чат"));
            const QString peerId = peerOf(chat, userId);
            // The chat can outlive the other person's account, so the peer is looked up before a
            // profile is built.
            if (!data.users.contains(peerId)) return Reply::error(404, QStringLiteral("Пользователь удалён"));
            const QJsonObject peer = publicUser(data, peerId, userId);
            // Only selected fields of the profile are returned, as the caller may see them.
            // "commands" goes through toArray, so the client gets an empty list even when the user
            // has none.
            return Reply::json(QJsonObject{{"id", peerId},
                                           {"online", peer.value("online")},
                                           {"last_seen", peer.value("last_seen")},
                                           {"bio", peer.value("bio")},
                                           {"blocked_by_me", peer.value("blocked_by_me")},
                                           {"commands", peer.value("commands").toArray()}});
        }));

    server.route("GET", "/chats/public/search",
                 signedIn(server, [&server](const Request& request, const QStringList&, const QString&) {
                     const DemoData& data = server.data();
                     // "@" is removed wherever it occurs, so "@News" searches for "news". Handles
                     // are matched without the sign.
                     const QString text = query(request, "q").trimmed().toLower().remove(QLatin1Char('@'));
                     QJsonArray found;
                     for (const QJsonObject& chat : data.chats) {
                         // Every string contains the empty one, so without the second test a blank
                         // query, or one of only "@", would list all public chats.
                         if (!isPublic(chat) || text.isEmpty()) continue;
                         if (chat.value("title").toString().toLower().contains(text) ||
                             chat.value("handle").toString().toLower().contains(text)) {
                             // The searcher may not belong to the chat, so the result gives the
                             // number of members and not their ids.
                             found.append(
                                 QJsonObject{{"id", chat.value("id")},
                                             {"type", chat.value("type")},
                                             {"title", chat.value("title")},
                                             {"handle", chat.value("handle")},
                                             {"avatar_url", chat.value("avatar_url")},
                                             {"member_count", chat.value("member_ids").toArray().size()}});
                         }
                     }
                     return Reply::json(found);
                 }));

    // ---- invite links ----

    server.route(
        "GET", "/join/{code}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            // Holding the code is enough to see the preview; there is no membership check, because
            // the link is meant for people who are still outside.
            const QString chatId = findInvite(data, captures.value(0));
            if (chatId.isEmpty()) return Reply::error(404, QStringLiteral("Ссылка недействительна"));
            const QJsonObject chat = data.chats.value(chatId);
            QJsonObject preview{{"id", chatId},
                                {"title", chat.value("title")},
                                {"type", chat.value("type")},
                                {"avatar_url", chat.value("avatar_url")},
                                {"description", chat.value("description")},
                                {"member_count", chat.value("member_ids").toArray().size()},
                                {"is_member", isMember(chat, userId)}};
            // With this switch in the data set, the reply lacks the chat id while the other fields
            // stay the same, so a client has to manage with the code alone.
            if (data.invitePreviewWithoutId) preview.remove("id");
            return Reply::json(preview);
        }));

    server.route(
        "POST", "/join/{code}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = findInvite(data, captures.value(0));
            if (chatId.isEmpty()) return Reply::error(404, QStringLiteral("Ссылка недействительна"));
            // Unlike the public join route there is no isPublic check, so a link opens closed
            // chats too. The ban check in join still applies.
            return join(server, chatId, userId);
        }));

    server.route(
        "POST", "/chats/{id}/invite",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseManage(data, chatId, userId)) return *refused;
            // A chat holds a single code, so writing a new one ends the old link at once:
            // findInvite no longer finds it. Members who already joined are not affected.
            data.chats[chatId]["invite_code"] = newInviteCode();
            const QString link = server.baseUrlText() + QStringLiteral("/join/") +
                                 data.chats[chatId].value("invite_code").toString();
            return Reply::json(QJsonObject{{"invite_link", link}});
        }));

    server.route(
        "POST", "/report",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            const QJsonObject in = body(request);
            if (in.value("reason").toString().trimmed().isEmpty())
                return Reply::validation(422, "reason", QStringLiteral("Укажи причину"));
            // The body is taken over whole and the server's own fields are set afterwards. The
            // order matters: an id or reporter_id sent by the client is overwritten.
            QJsonObject report = in;
            report["id"] = server.data().newId(QStringLiteral("r"));
            report["reporter_id"] = userId;
            report["reporter_name"] = server.data().users.value(userId).value("display_name");
            report["created_at"] = isoNow();
            // Prepending keeps the newest report at the front of the list.
            server.data().reports.prepend(report);
            return Reply::json(QJsonObject{{"ok", true}});
        }));

    // ---- members ----

    server.route("GET", "/chats/{id}/members",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     const DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseChat(data, chatId, userId)) return *refused;
                     const QJsonObject chat = data.chats.value(chatId);
                     // Filters by display name only, ignoring case; a blank query returns
                     // everyone. The result keeps the order of member_ids.
                     const QString text = query(request, "q").trimmed().toLower();
                     QJsonArray list;
                     for (const QJsonValue& id : chat.value("member_ids").toArray()) {
                         const QJsonObject member = memberView(data, chat, id.toString(), userId);
                         if (text.isEmpty() ||
                             member.value("display_name").toString().toLower().contains(text))
                             list.append(member);
                     }
                     return Reply::json(list);
                 }));

    server.route("POST", "/chats/{id}/members",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseChat(data, chatId, userId)) return *refused;
                     QJsonObject& chat = data.chats[chatId];
                     // Managers may add people at any time, and ordinary members only while
                     // members_can_add is on. New groups start with it off.
                     if (!canManage(chat, userId) &&
                         !(chat.value("members_can_add").toBool() && isMember(chat, userId)))
                         return Reply::error(403, QStringLiteral("Недостаточно прав"));
                     QJsonArray added; // the ids that joined
                     QJsonArray skipped;
                     for (const QJsonValue& value : body(request).value("user_ids").toArray()) {
                         const QString id = value.toString();
                         const QJsonObject user = data.users.value(id);
                         const bool refusesInvites =
                             user.value("privacy").toObject().value("invites").toString() == "none";
                         // Unknown users, those who accept no invites and banned ones are reported
                         // by name, or by id if there is no name. People already in the chat
                         // appear in neither list: for member A, new user B and unknown x, added
                         // holds B and skipped holds "x". Membership is tested against the live
                         // record, so an id sent twice is added once.
                         if (!data.users.contains(id) || refusesInvites ||
                             chat.value("banned_ids").toArray().contains(id)) {
                             skipped.append(QJsonObject{{"name", user.value("display_name").toString(id)}});
                         } else if (!isMember(chat, id)) {
                             addId(chat, "member_ids", id);
                             added.append(id);
                         }
                     }
                     chatUpdated(server, chatId);
                     return Reply::json(QJsonObject{{"added", added}, {"skipped", skipped}});
                 }));

    server.route(
        "DELETE", "/chats/{id}/members/{user}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            const QString target = captures.value(1);
            if (auto refused = refuseManage(data, chatId, userId)) return *refused;
            QJsonObject& chat = data.chats[chatId];
            if (!isMember(chat, target)) return Reply::error(404, QStringLiteral("Участник не найден"));
            // Only the owner is protected. An admin can remove another admin, since refuseManage
            // asks for no more than a managing role.
            if (roleOf(chat, target) == "owner")
                return Reply::error(403, QStringLiteral("Нельзя исключить владельца"));
            removeId(chat, "member_ids", target);
            removeId(chat, "admin_ids", target);
            // Removal also bans, unlike leaving: without this entry the person could come straight
            // back through a public chat or an invite link. The admin entry is dropped as well, so
            // a later return does not restore the role.
            addId(chat, "banned_ids", target);
            chatUpdated(server, chatId);
            return Reply::empty();
        }));

    server.route("PATCH", "/chats/{id}/members/{user}",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     const QString target = captures.value(1);
                     if (auto refused = refuseChat(data, chatId, userId)) return *refused;
                     QJsonObject& chat = data.chats[chatId];
                     if (roleOf(chat, userId) != "owner")
                         return Reply::error(403, QStringLiteral("Роли меняет только владелец"));
                     // The owner counts as not found here, so this route cannot change the owner's
                     // role. Ownership moves through the transfer route or when the owner leaves.
                     if (!isMember(chat, target) || roleOf(chat, target) == "owner")
                         return Reply::error(404, QStringLiteral("Участник не найден"));
                     const QString role = body(request).value("role").toString();
                     // "owner" is refused too, so a chat cannot get a second owner this way.
                     if (role != "admin" && role != "member")
                         return Reply::validation(422, "role", QStringLiteral("Неизвестная роль"));
                     // The role is not stored as a field of its own; being listed in admin_ids is
                     // what makes a member an admin.
                     if (role == "admin")
                         addId(chat, "admin_ids", target);
                     else
                         removeId(chat, "admin_ids", target);
                     chatUpdated(server, chatId);
                     return Reply::empty();
                 }));

    server.route("POST", "/chats/{id}/transfer",
                 signedIn(server, [&server](const Request& request, const QStringList& captures,
                                            const QString& userId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (auto refused = refuseChat(data, chatId, userId)) return *refused;
                     QJsonObject& chat = data.chats[chatId];
                     const QString target = body(request).value("user_id").toString();
                     if (roleOf(chat, userId) != "owner")
                         return Reply::error(403, QStringLiteral("Передать чат может только владелец"));
                     if (!isMember(chat, target))
                         return Reply::error(404, QStringLiteral("Участник не найден"));
                     // The two people trade places: if A owns the chat and B is an admin, B
                     // becomes the owner and leaves admin_ids, while A is entered there and can
                     // still manage the chat. B must be a member already, which the test above
                     // makes sure of.
                     chat["owner_id"] = target;
                     removeId(chat, "admin_ids", target);
                     addId(chat, "admin_ids", userId);
                     chatUpdated(server, chatId);
                     return Reply::empty();
                 }));

    server.route(
        "GET", "/chats/{id}/bans",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseManage(data, chatId, userId)) return *refused;
            QJsonArray list;
            for (const QJsonValue& id : data.chats.value(chatId).value("banned_ids").toArray())
                list.append(userBrief(data, id.toString()));
            return Reply::json(list);
        }));

    server.route(
        "DELETE", "/chats/{id}/bans/{user}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseManage(data, chatId, userId)) return *refused;
            // Lifts the ban without restoring membership; the person has to join or be added
            // again.
            removeId(data.chats[chatId], "banned_ids", captures.value(1));
            return Reply::empty();
        }));

    // ---- key registry and calls ----

    server.route(
        "PUT", "/keys",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            const QString deviceId = in.value("device_id").toString();
            const QString publicKey = in.value("public_key").toString();
            if (deviceId.isEmpty() || publicKey.isEmpty())
                return Reply::validation(422, "public_key", QStringLiteral("Нужен ключ и устройство"));
            // Looks for an earlier key of the same user on the same device. Both must match, so
            // two users who report the same device id keep separate entries.
            QString keyId;
            for (const QJsonObject& key : std::as_const(data.deviceKeys)) {
                if (key.value("user_id").toString() == userId &&
                    key.value("device_id").toString() == deviceId)
                    keyId = key.value("key_id").toString();
            }
            // A known device keeps its key_id, and the insert below replaces the record under that
            // id. Registering again with a new public key therefore updates the entry, while a
            // second device gets a new id and its own entry.
            if (keyId.isEmpty()) keyId = data.newId(QStringLiteral("k"));
            data.deviceKeys.insert(keyId, QJsonObject{{"key_id", keyId},
                                                      {"user_id", userId},
                                                      {"device_id", deviceId},
                                                      {"public_key", publicKey}});
            return Reply::json(QJsonObject{{"key_id", keyId}});
        }));

    server.route(
        "GET", "/chats/{id}/keys",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (auto refused = refuseChat(data, chatId, userId)) return *refused;
            const QJsonObject chat = data.chats.value(chatId);
            QJsonArray keys;
            // Goes through the whole registry and keeps the keys of current members. Someone with
            // two devices appears twice, the caller's own keys are included, and a person who has
            // left drops out at the next request.
            for (const QJsonObject& key : data.deviceKeys) {
                if (isMember(chat, key.value("user_id").toString()))
                    keys.append(QJsonObject{{"key_id", key.value("key_id")},
                                            {"public_key", key.value("public_key")},
                                            {"user_id", key.value("user_id")}});
            }
            // "enabled" is false when the record has no e2e field. The create route sets it for
            // direct chats and not for groups or channels.
            return Reply::json(QJsonObject{{"enabled", chat.value("e2e").toBool()}, {"keys", keys}});
        }));

    server.route(
        "GET", "/calls/prepare",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            const DemoData& data = server.data();
            const QString chatId = query(request, "chat_id");
            // The chat id comes from the query string here and not from the path, so a missing
            // parameter arrives as an empty string and is left to this check.
            if (auto refused = refuseChat(data, chatId, userId)) return *refused;
            const QJsonObject chat = data.chats.value(chatId);
            if (chat.value("type").toString() != "direct")
                return Reply::error(400, QStringLiteral("Звонить можно только в личном чате"));
            const QString peerId = peerOf(chat, userId);
            const QJsonObject peer = data.users.value(peerId);
            // The other person's settings decide: calls switched off in their privacy options, or
            // the caller on their block list. Both give the same text, so the caller cannot tell
            // which of the two applies.
            if (peer.value("privacy").toObject().value("calls").toString() == "none" ||
                data.blocks.value(peerId).contains(userId))
                return Reply::error(403, QStringLiteral("Пользователь ограничил звонки"));
            return Reply::json(QJsonObject{
                // The same ICE servers and relay flag the callee gets with the invitation.
                {"ice_servers", callRelay(server).iceServers},
                {"relay", callRelay(server).relay},
                {"peer", QJsonObject{{"name", peer.value("display_name")},
                                     {"avatar_url", peer.value("avatar_url")}}}});
        }));
}
