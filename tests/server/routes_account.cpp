// The own account (profile, privacy, notification switches, passwords, e-mail) and other people.
#include "routes.h"

using namespace routes;

namespace {

// The only keys PATCH /me will write. Others, such as "email" or "is_premium", are skipped without
// an error, so a new profile field has to be added here before clients can change it.
const QStringList kEditableFields{"display_name", "last_name", "bio",        "phone",        "birthday",
                                  "avatar_url",   "cover_url", "cover_kind", "emoji_status", "avatar_ring"};

// The frame carries only its type and no profile data, so a receiver has to read the profile again
// to learn what changed. PATCH /me and the handle route call it after their change is stored.
void profileChanged(TestServer& server, const QString& userId) {
    server.sendToUser(userId, QJsonObject{{"type", "me_updated"}});
}

} // namespace

// The handlers capture `server` by reference and fetch its data on each request, so they see the
// current state and need the server to outlive them. `userId` is the caller as established by
// signedIn, while `captures` holds the {id} part of the path.
void installAccountRoutes(TestServer& server) {
    server.route("GET", "/me",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     return Reply::json(ownUser(server.data(), userId));
                 }));

    // A partial update: fields absent from the body stay as they are. The name is checked before
    // anything is written, so a blank one, even of spaces only, leaves the whole profile
    // untouched.
    server.route(
        "PATCH", "/me",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            if (in.contains("display_name") && in.value("display_name").toString().trimmed().isEmpty())
                return Reply::validation(422, "display_name", QStringLiteral("Имя не может быть пустым"));
            // A reference into the map, so the writes below change the stored record directly.
            // operator[] would create a record for an unknown id, which is why the handler relies
            // on signedIn for a real one.
            QJsonObject& user = data.users[userId];
            for (auto it = in.begin(); it != in.end(); ++it) {
                if (!kEditableFields.contains(it.key())) continue;
                // For the two picture addresses and the birthday an empty text means "remove" and
                // is stored as null. Other fields keep the empty text as sent, so a bio can be "".
                const bool clears =
                    it.value().isString() && it.value().toString().isEmpty() &&
                    (it.key() == "avatar_url" || it.key() == "cover_url" || it.key() == "birthday");
                user[it.key()] = clears ? QJsonValue(QJsonValue::Null) : it.value();
            }
            profileChanged(server, userId);
            return Reply::json(ownUser(data, userId));
        }));

    server.route("DELETE", "/me",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     DemoData& data = server.data();
                     data.endSessionsOf(userId);
                     data.users.remove(userId);
                     data.passwords.remove(userId);
                     return Reply::empty();
                 }));

    server.route(
        "PUT", "/me/privacy",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            QJsonObject& user = data.users[userId];
            // A working copy: the new choices reach the user only when it is written back after
            // the loop, and a refused value returns before that.
            QJsonObject privacy = user.value("privacy").toObject();
            const QJsonObject values = in.value("values").toObject();
            for (auto it = values.begin(); it != values.end(); ++it) {
                const QString choice = it.value().toString();
                if (choice != "all" && choice != "contacts" && choice != "none")
                    return Reply::validation(422, "values", QStringLiteral("Недопустимое значение"));
                // The last-seen choice lives in a field of its own on the user, not in the privacy
                // map, although clients send it among the same values.
                if (it.key() == QLatin1String("lastseen"))
                    user["lastseen_privacy"] = choice;
                else
                    privacy[it.key()] = choice;
            }
            user["privacy"] = privacy;
            // Changed only by a real boolean; when it is missing or of another type the old
            // setting stays.
            if (in.value("read_receipts").isBool()) user["read_receipts"] = in.value("read_receipts");
            return Reply::json(ownUser(data, userId));
        }));

    server.route(
        "PUT", "/me/notify",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            QJsonObject& user = server.data().users[userId];
            QJsonObject notify = user.value("notify").toObject();
            const QJsonObject in = body(request);
            // Merges the switches: keys not sent keep their value, and values that are not
            // booleans are ignored. The reply is the full merged map rather than the user, unlike
            // that of the privacy route.
            for (auto it = in.begin(); it != in.end(); ++it) {
                if (it.value().isBool()) notify[it.key()] = it.value();
            }
            user["notify"] = notify;
            return Reply::json(notify);
        }));

    server.route(
        "PUT", "/me/cloud_password",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            // The current password is asked for only when one is set, so the first one can be set
            // without "current".
            if (data.cloudPasswords.contains(userId) &&
                data.cloudPasswords.value(userId).value("password").toString() !=
                    in.value("current").toString())
                return Reply::error(400, QStringLiteral("Неверный текущий облачный пароль"));
            QJsonObject& user = data.users[userId];
            // Null, an empty text and a missing key all remove the password, since each of them
            // reads as an empty text. The flag and hint on the user repeat what cloudPasswords
            // holds, so both places have to change together in either branch.
            if (in.value("new").isNull() || in.value("new").toString().isEmpty()) {
                data.cloudPasswords.remove(userId);
                user["has_cloud_password"] = false;
                user["cloud_password_hint"] = QJsonValue::Null;
            } else {
                data.cloudPasswords.insert(
                    userId, QJsonObject{{"password", in.value("new")}, {"hint", in.value("hint")}});
                user["has_cloud_password"] = true;
                user["cloud_password_hint"] = in.value("hint");
            }
            return Reply::json(ownUser(data, userId));
        }));

    server.route(
        "POST", "/me/password",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            // The old password is checked before the length of the new one, so a request wrong in
            // both ways gets the 400. Seven characters are refused and eight accepted, and the
            // refusal names the field "password", not "new_password".
            if (data.passwords.value(userId) != in.value("old_password").toString())
                return Reply::error(400, QStringLiteral("Неверный текущий пароль"));
            if (in.value("new_password").toString().size() < 8)
                return Reply::validation(422, "password", QStringLiteral("Слишком короткий пароль"));
            data.passwords.insert(userId, in.value("new_password").toString());
            return Reply::json(QJsonObject{{"ok", true}});
        }));

    server.route(
        "POST", "/me/email",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            const QString email = in.value("new_email").toString().trimmed().toLower();
            if (data.passwords.value(userId) != in.value("password").toString())
                return Reply::error(400, QStringLiteral("Неверный пароль"));
            if (!email.contains(QLatin1Char('@')))
                return Reply::validation(422, "email", QStringLiteral("Недопустимая почта"));
            // The address may already belong to the caller; only another account's claim is a
            // conflict.
            const QString owner = data.findLogin(email);
            if (!owner.isEmpty() && owner != userId)
                return Reply::error(409, QStringLiteral("Эта почта уже занята"));
            // Two flows, chosen by a switch in the demo data. Either the address changes now and
            // the reply carries the updated user, or it waits in pending_email while the old
            // address stays in force until the confirm route gets the code. A second request
            // overwrites the waiting address, so only the latest one can be confirmed.
            if (data.emailChangesAtOnce) {
                data.users[userId]["email"] = email;
                return Reply::json(QJsonObject{{"changed", true}, {"user", ownUser(data, userId)}});
            }
            data.users[userId]["pending_email"] = email;
            return Reply::json(QJsonObject{{"changed", false}, {"email_masked", maskEmail(email)}});
        }));

    server.route(
        "POST", "/me/email/confirm",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QJsonObject in = body(request);
            QJsonObject& user = data.users[userId];
            const QString email = in.value("new_email").toString().trimmed().toLower();
            // Both the address and the code have to match, and one message covers either mismatch,
            // so the reply does not tell which was wrong.
            if (user.value("pending_email").toString() != email ||
                in.value("code").toString().trimmed() != DemoData::kCode)
                return Reply::error(400, QStringLiteral("Неверный код"));
            user["email"] = email;
            // Removing the waiting address ends the change, so sending the same confirmation again
            // is refused.
            user.remove("pending_email");
            return Reply::json(ownUser(data, userId));
        }));

    // ---- other people ----

    server.route(
        "GET", "/users/{id}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            if (!data.users.contains(captures.value(0)))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            return Reply::json(publicUser(data, captures.value(0), userId));
        }));

    server.route(
        "GET", "/users/search",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            const DemoData& data = server.data();
            // Every "@" is dropped, so "@marina" finds the handle "marina". A query of only "@"
            // becomes empty and gets an empty list instead of matching everybody.
            const QString text = query(request, "q").trimmed().toLower().remove(QLatin1Char('@'));
            QJsonArray found;
            if (text.isEmpty()) return Reply::json(found);
            // Stops at 30 matches, not 30 users looked at. The caller is skipped and takes no
            // place in the list.
            for (auto it = data.users.constBegin(); it != data.users.constEnd() && found.size() < 30; ++it) {
                if (it.key() == userId) continue;
                const QJsonObject& user = *it;
                const bool matches = user.value("username").toString().toLower().contains(text) ||
                                     user.value("handle").toString().toLower().contains(text) ||
                                     user.value("display_name").toString().toLower().contains(text);
                if (matches) found.append(publicUser(data, it.key(), userId));
            }
            return Reply::json(found);
        }));

    // Builds a short record by hand with just the fields the block list needs. The id comes from
    // the list itself rather than from the user record.
    server.route("GET", "/users/blocks",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     const DemoData& data = server.data();
                     QJsonArray list;
                     for (const QString& blocked : data.blocks.value(userId)) {
                         const QJsonObject user = data.users.value(blocked);
                         list.append(QJsonObject{{"id", blocked},
                                                 {"username", user.value("username")},
                                                 {"display_name", user.value("display_name")},
                                                 {"handle", user.value("handle")},
                                                 {"avatar_url", user.value("avatar_url")}});
                     }
                     return Reply::json(list);
                 }));

    server.route(
        "POST", "/users/{id}/block",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString target = captures.value(0);
            if (!data.users.contains(target))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            if (target == userId) return Reply::error(400, QStringLiteral("Нельзя заблокировать себя"));
            // Keeps each id in the list once, so blocking twice changes nothing and still answers
            // with success.
            if (!data.blocks[userId].contains(target)) data.blocks[userId].append(target);
            return Reply::empty();
        }));

    server.route(
        "DELETE", "/users/{id}/block",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            // Unblocking somebody who is not blocked also succeeds, and unlike blocking it does
            // not look whether the user exists.
            server.data().blocks[userId].removeAll(captures.value(0));
            return Reply::empty();
        }));

    server.route(
        "GET", "/users/{id}/gifts",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            const QString owner = captures.value(0);
            if (!data.users.contains(owner))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            QJsonArray pinned, others;
            qint64 value = 0;
            int count = 0;
            for (const QJsonObject& gift : data.ownedGifts) {
                if (gift.value("owner_id").toString() != owner) continue;
                // Counted before the hidden check, so the count covers all gifts of the owner.
                // With three gifts, one of them hidden, another viewer gets a count of 3 and two
                // gifts, while the owner sees three.
                ++count;
                if (gift.value("hidden").toBool() && owner != userId) continue;
                const QJsonObject view = ownedGiftView(data, gift, userId);
                // Summed from the views that are listed, so a gift left out of the list adds
                // nothing to the total value.
                value += view.value("value").toInteger();
                (view.value("pinned").toBool() ? pinned : others).append(view);
            }
            // Pinned gifts lead the wall.
            QJsonArray gifts = pinned;
            for (const QJsonValue& gift : std::as_const(others))
                gifts.append(gift);
            // The privacy choice never applies to owners looking at their own gifts. Other viewers
            // then get an empty list and a value of 0, but still the real count, together with the
            // flag that explains the empty wall.
            const bool hidden =
                owner != userId &&
                data.users.value(owner).value("privacy").toObject().value("gifts").toString() == "none";
            if (hidden)
                return Reply::json(QJsonObject{
                    {"gifts", QJsonArray{}}, {"count", count}, {"value", 0}, {"hidden_by_privacy", true}});
            return Reply::json(QJsonObject{
                {"gifts", gifts}, {"count", count}, {"value", value}, {"hidden_by_privacy", false}});
        }));

    // Posts are the pinned stories of that user, in stored order. Neither expiry nor the active
    // flag is looked at here, and an unknown id gives an empty list rather than a 404.
    server.route(
        "GET", "/users/{id}/posts",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            const DemoData& data = server.data();
            QJsonArray posts;
            for (const QJsonObject& story : data.stories) {
                if (story.value("user_id").toString() == captures.value(0) && story.value("pinned").toBool())
                    posts.append(storyView(story, userId));
            }
            return Reply::json(posts);
        }));

    server.route(
        "POST", "/users/handle",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QString handle = body(request).value("handle").toString().trimmed();
            if (!validHandle(handle))
                return Reply::validation(422, "handle", QStringLiteral("Недопустимый юзернейм"));
            // The form is checked first, then ownership. A handle that already leads to the caller
            // is accepted, so saving it unchanged is not a conflict.
            const QString owner = data.findLogin(handle);
            if (!owner.isEmpty() && owner != userId)
                return Reply::error(409, QStringLiteral("Этот юзернейм уже занят"));
            data.users[userId]["handle"] = handle;
            profileChanged(server, userId);
            return Reply::json(ownUser(data, userId));
        }));
}
