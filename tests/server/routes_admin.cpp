// The administration console: statistics, people, chats, support, reports, promotion codes, economy,
// stories, the gift and shop catalogues and releases. Every route answers 403 to other accounts.
#include "routes.h"
#include "shop_pack.h"

#include <QImage>
#include <QRandomGenerator>

using namespace routes;

namespace {

// A picture whose corners are clear has no background left to cut; one that cannot be read is cut.
bool alreadyTransparent(const QByteArray& bytes) {
    // An unreadable picture gives a null image, whose width and height are 0, so the null check
    // has to come before the corner coordinates are worked out. A picture with no alpha channel is
    // opaque everywhere and needs no look at its pixels.
    const QImage image = QImage::fromData(bytes);
    if (image.isNull() || !image.hasAlphaChannel()) return false;
    // Pixel coordinates run from 0, so a picture 512 wide has its last column at 511. Reading
    // column 512 would fall outside the image.
    const int right = image.width() - 1, bottom = image.height() - 1;
    // One corner that is not fully clear settles it: an alpha of 1 already counts as background.
    // In a picture one pixel wide or high some corners coincide, which merely repeats a test.
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        if (image.pixelColor(corner).alpha() != 0) return false;
    return true;
}

// Builds the account row shared by the lists, the detail page and the replies to changes. Fields
// are copied as they are stored; one the account lacks is undefined, and QJsonObject leaves out a
// key given an undefined value. The ban flag lives outside the account, in data.banned, so it has
// to be looked up by id.
QJsonObject adminRow(const DemoData& data, const QString& userId) {
    // value() gives an empty object for an unknown id, so the caller has to check that the account
    // exists. Otherwise the row would hold little more than the id and the ban flag.
    const QJsonObject user = data.users.value(userId);
    return QJsonObject{{"id", userId},
                       {"username", user.value("username")},
                       {"display_name", user.value("display_name")},
                       {"handle", user.value("handle")},
                       {"online", user.value("online")},
                       {"emoji_status", user.value("emoji_status")},
                       {"email", user.value("email")},
                       {"avatar_url", user.value("avatar_url")},
                       {"is_premium", user.value("is_premium")},
                       {"premium_until", user.value("premium_until")},
                       {"is_admin", user.value("is_admin")},
                       {"is_verified", user.value("is_verified")},
                       {"is_bot", user.value("is_bot")},
                       {"banned", data.banned.contains(userId)},
                       {"coins", user.value("coins")},
                       {"created_at", user.value("created_at")}};
}

// A group or channel as the console lists it; a chat without an owner has no owner keys.
QJsonObject adminChatRow(const DemoData& data, const QJsonObject& chat) {
    const QString chatId = chat.value("id").toString();
    // The two counts are taken from the stored lists at the time of the call, so a missing list
    // counts as 0. The verified mark goes through toBool() and is present even when the chat has
    // no such field, unlike the title or handle.
    QJsonObject row{{"id", chatId},
                    {"type", chat.value("type")},
                    {"title", chat.value("title")},
                    {"handle", chat.value("handle")},
                    {"avatar_url", chat.value("avatar_url")},
                    {"member_count", chat.value("member_ids").toArray().size()},
                    {"messages", data.messages.value(chatId).size()},
                    {"is_verified", chat.value("is_verified").toBool()}};
    // A missing owner_id reads as an empty string, which stands for a chat without an owner.
    const QString ownerId = chat.value("owner_id").toString();
    if (!ownerId.isEmpty()) {
        row["owner_id"] = ownerId;
        row["owner_name"] = data.users.value(ownerId).value("display_name");
    }
    return row;
}

// Makes a figure for each of fourteen days, oldest first and ending today. The counts come from
// the base alone and not from stored data, so tests get the same climb on any day: a base of 3
// gives 3, 5, 7 and so on up to 3 + 13 * 2 = 29.
QJsonArray dailySeries(int base) {
    QJsonArray series;
    // Counting down puts the oldest day first: day 13 is thirteen days ago and gets the bare base,
    // day 0 is today and gets 26 more.
    for (int day = 13; day >= 0; --day) {
        series.append(QJsonObject{{"date", QDate::currentDate().addDays(-day).toString(Qt::ISODate)},
                                  {"count", base + (13 - day) * 2}});
    }
    return series;
}

// Replaces the record with the same id, or adds it.
template <typename List> void upsert(List& list, const QJsonObject& record) {
    // The match is replaced in place, so an edited entry keeps its position in the catalogue. The
    // whole record is swapped and its old fields are lost, so a caller holding a partial change
    // has to pass it through merged() first.
    for (auto& stored : list) {
        // The ids are compared as JSON values, type included: the string "7" and the number 7 are
        // different ids.
        if (stored.value("id") == record.value("id")) {
            stored = record;
            return;
        }
    }
    list.append(record);
}

// An item as the console lists it: the sale state of the console in place of the shop's.
QJsonObject adminItemView(const DemoData& data, const QJsonObject& item, const QString& adminId) {
    // The view is built for the administrator's own account, because shopItemView takes the person
    // who is looking. Only the status is then replaced.
    QJsonObject view = shopItemView(data, item, adminId);
    // The contains() test matters: a view without "left" would read as 0 through toInt() and pass
    // for sold out. With left at 3 the item is not sold out, with left at 0 it is.
    const bool soldOut = view.contains("left") && view.value("left").toInt() <= 0;
    // The state is worked out from the stored item and not from the view; the view only supplies
    // the number left.
    view["status"] = shoppack::consoleStatus(item, soldOut);
    return view;
}

// A collection as the console lists it: how many items it holds and its sale state.
QJsonObject adminCollectionView(const DemoData& data, const QJsonObject& collection) {
    // Works on a copy, so the count and the state go into the reply and not into the stored
    // collection.
    QJsonObject view = collection;
    int count = 0;
    // The count is taken afresh by walking the whole shop for each collection. Items switched off
    // are counted too, since only the collection id is compared; an item whose collection is null
    // matches no collection with a string id.
    for (const QJsonObject& item : data.shopItems)
        count += item.value("collection") == collection.value("id") ? 1 : 0;
    view["count"] = count;
    view["status"] = shoppack::consoleStatus(collection);
    return view;
}

// The sale state of a catalogue gift now: switched off, not yet on sale, over (its window passed or none
// left) or on sale.
QString giftStatus(const QJsonObject& gift) {
    // The isDouble() test keeps a gift with no limit apart from one that has run out: a missing or
    // null "left" would otherwise read as 0. So left at 0 is sold out, while left at null is not.
    return shoppack::consoleStatus(gift, gift.value("left").isDouble() && gift.value("left").toInt() <= 0);
}

// Lays the changed fields over a copy of the stored record, which is how the PUT routes accept a
// partial body. With a stored title A and price 50, a body of price 70 gives title A and price 70.
// The merge is shallow: a nested object or list is replaced whole, and a null in the changes is
// stored as null and does not remove the key.
QJsonObject merged(QJsonObject base, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base[it.key()] = it.value();
    return base;
}

} // namespace

// Registers the console's handlers on the server. Each is wrapped in adminOnly, which is what
// keeps other accounts out, so a new route has to be wrapped as well. A handler receives the
// request, the pieces of the path caught by the braces (captures.value(0) is the first) and the id
// of the calling administrator. Handlers hold the server by reference and ask for its data on each
// call, so the server must outlive them.
void installAdminRoutes(TestServer& server) {
    server.route("GET", "/admin/stats",
                 adminOnly(server, [&server](const Request&, const QStringList&, const QString&) {
                     // Bound as const because this route only reads; lookups on a const Qt
                     // container cannot add entries or detach it.
                     const DemoData& data = server.data();
                     int premium = 0, online = 0, bots = 0, messages = 0, direct = 0, groups = 0,
                         channels = 0;
                     // The sum over all accounts is kept in 64 bits, as the balances are, while
                     // the plain counts fit an int.
                     qint64 coins = 0;
                     for (auto it = data.users.constBegin(); it != data.users.constEnd(); ++it) {
                         // A bool adds as 0 or 1, so these lines count the accounts whose flag is
                         // set. One account may raise several counters, for example a premium
                         // account that is online.
                         premium += it->value("is_premium").toBool();
                         online += it->value("online").toBool();
                         bots += it->value("is_bot").toBool();
                         coins += data.balance(it.key());
                     }
                     // The messages are kept as one list per chat, so the total is the sum of the
                     // list sizes.
                     for (const QJsonArray& list : data.messages)
                         messages += list.size();
                     // A chat of some other type raises none of the three counters, so they need
                     // not add up to the number of chats.
                     for (const QJsonObject& chat : data.chats) {
                         const QString type = chat.value("type").toString();
                         direct += type == "direct";
                         groups += type == "group";
                         channels += type == "channel";
                     }
                     // Totals such as users, sessions and gifts are container sizes, so bots are
                     // included among the users. The payments figure is a fixed 0 and the two
                     // daily series are generated, so tests should not expect them to follow the
                     // data.
                     return Reply::json(QJsonObject{{"users", data.users.size()},
                                                    {"online", online},
                                                    {"premium", premium},
                                                    {"banned", data.banned.size()},
                                                    {"direct", direct},
                                                    {"groups", groups},
                                                    {"channels", channels},
                                                    {"bots", bots},
                                                    {"messages", messages},
                                                    {"sessions", data.sessions.size()},
                                                    {"coins_total", coins},
                                                    {"gifts", data.ownedGifts.size()},
                                                    {"stories", data.stories.size()},
                                                    {"payments_rub", 0},
                                                    {"daily_users", dailySeries(3)},
                                                    {"daily_messages", dailySeries(20)}});
                 }));

    server.route("GET", "/admin/mail_check",
                 adminOnly(server, [](const Request& request, const QStringList&, const QString&) {
                     // Only the exact word "true" counts; "1", "True" or a missing parameter all
                     // read as false. The answer echoes that choice beside a fixed status line,
                     // and no mail is involved.
                     const bool send = query(request, "send") == QLatin1String("true");
                     return Reply::json(QJsonObject{{"sent", send}, {"status", "250 OK (тестовый сервер)"}});
                 }));

    server.route("POST", "/admin/broadcast",
                 adminOnly(server, [&server](const Request& request, const QStringList&, const QString&) {
                     DemoData& data = server.data();
                     const QJsonObject in = body(request);
                     const QString target = in.value("target").toString();
                     // The body is checked in the order text, target, recipients, and the first
                     // fault is the one reported. A text of blanks only is treated as empty.
                     if (in.value("text").toString().trimmed().isEmpty())
                         return Reply::validation(422, "text", QStringLiteral("Пустое сообщение"));
                     const QStringList targets{"all", "premium", "non_premium", "restricted", "specific"};
                     if (!targets.contains(target))
                         return Reply::validation(422, "target", QStringLiteral("Неизвестные получатели"));
                     // The list of recipients matters for this target alone; with the others it is
                     // ignored, whatever it holds.
                     if (target == "specific" && in.value("user_ids").toArray().isEmpty())
                         return Reply::validation(422, "user_ids", QStringLiteral("Укажи получателей"));
                     QStringList wanted;
                     // Names are brought to one form before they are compared: "@Anna" becomes
                     // "anna". The comparison below lowers the account's own id, username and
                     // handle in the same way.
                     for (const QJsonValue& value : in.value("user_ids").toArray())
                         wanted.append(value.toString().remove(QLatin1Char('@')).toLower());
                     // The reply carries the number of accounts the target covers, found by
                     // walking the accounts once.
                     int sent = 0;
                     for (auto it = data.users.constBegin(); it != data.users.constEnd(); ++it) {
                         const bool premium = it->value("is_premium").toBool();
                         // Here "restricted" means the banned accounts. For a specific list all
                         // four conditions are false and the next test decides.
                         bool include = target == "all" || (target == "premium" && premium) ||
                                        (target == "non_premium" && !premium) ||
                                        (target == "restricted" && data.banned.contains(it.key()));
                         // Because the loop goes over accounts and not over the names asked for, a
                         // person named twice, say by id and by handle, is counted once. A name
                         // that fits no account adds nothing and raises no fault.
                         if (target == "specific")
                             include = wanted.contains(it.key().toLower()) ||
                                       wanted.contains(it->value("username").toString().toLower()) ||
                                       wanted.contains(it->value("handle").toString().toLower());
                         // Bots are left out for all targets, even when one is named in a specific
                         // list.
                         sent += include && !it->value("is_bot").toBool();
                     }
                     return Reply::json(QJsonObject{{"sent", sent}});
                 }));

    server.route("GET", "/admin/users",
                 adminOnly(server, [&server](const Request& request, const QStringList&, const QString&) {
                     const DemoData& data = server.data();
                     // An absent parameter gives an empty text, and an empty search lists every
                     // account.
                     const QString text = query(request, "q").trimmed().toLower();
                     QJsonArray rows;
                     for (auto it = data.users.constBegin(); it != data.users.constEnd(); ++it) {
                         // The id has to match in full, while the names and the address match on
                         // any part. The @ is taken out for the handle alone, so "@an" finds the
                         // handle "anna" and "@mail" can still match inside an address. The copy
                         // is needed because remove() changes the string it is called on. A lone
                         // "@" leaves an empty text there, which every handle contains, so it
                         // lists everyone.
                         const bool matches = text.isEmpty() || it.key() == text ||
                                              it->value("username").toString().toLower().contains(text) ||
                                              it->value("handle").toString().toLower().contains(
                                                  QString(text).remove(QLatin1Char('@'))) ||
                                              it->value("display_name").toString().toLower().contains(text) ||
                                              it->value("email").toString().toLower().contains(text);
                         if (matches) rows.append(adminRow(data, it.key()));
                     }
                     return Reply::json(rows);
                 }));

    server.route("GET", "/admin/users/{id}",
                 adminOnly(server, [&server](const Request&, const QStringList& captures, const QString&) {
                     const DemoData& data = server.data();
                     const QString userId = captures.value(0);
                     // The check comes first because the lookups below would quietly give zeros
                     // and an almost empty row for an id that does not exist.
                     if (!data.users.contains(userId))
                         return Reply::error(404, QStringLiteral("Пользователь не найден"));
                     int chats = 0, messages = 0, gifts = 0;
                     for (const QJsonObject& chat : data.chats)
                         chats += isMember(chat, userId);
                     // Messages are stored by chat and not by author, so counting one person's
                     // messages means walking every message of every chat.
                     for (const QJsonArray& list : data.messages) {
                         for (const QJsonValue& message : list)
                             messages += message.toObject().value("sender_id").toString() == userId;
                     }
                     // Gifts and bots both name their holder in owner_id, so one pass over each
                     // store gives the count.
                     for (const QJsonObject& gift : data.ownedGifts)
                         gifts += gift.value("owner_id").toString() == userId;
                     int bots = 0;
                     for (const QJsonObject& bot : data.bots)
                         bots += bot.value("owner_id").toString() == userId;
                     QJsonArray sessions;
                     // Sessions are picked out by user_id and copied field by field. Anything else
                     // a session record holds therefore stays out of the reply, and a new field
                     // has to be added here to be seen.
                     for (const QJsonObject& session : data.sessions) {
                         if (session.value("user_id").toString() == userId)
                             sessions.append(QJsonObject{{"id", session.value("id")},
                                                         {"platform", session.value("platform")},
                                                         {"city", session.value("city")},
                                                         {"ip", session.value("ip")},
                                                         {"last_active", session.value("last_active")}});
                     }
                     // The detail is the list row with more keys added, so a field added to
                     // adminRow shows up in both.
                     QJsonObject detail = adminRow(data, userId);
                     detail["last_seen"] = data.users.value(userId).value("last_seen");
                     detail["chats"] = chats;
                     detail["messages"] = messages;
                     detail["bots"] = bots;
                     detail["gifts"] = gifts;
                     detail["sessions"] = sessions;
                     return Reply::json(detail);
                 }));

    server.route(
        "POST", "/admin/users/{id}/premium",
        adminOnly(server, [&server](const Request& request, const QStringList& captures, const QString&) {
            DemoData& data = server.data();
            const QString userId = captures.value(0);
            if (!data.users.contains(userId))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            // toInt() gives 0 for a missing value, a text or a fraction such as 2.5, and 0 means
            // taking premium away. So 30 extends it, 0 or an empty body ends it, and -1 is refused
            // below.
            const int days = body(request).value("days").toInt();
            if (days < 0)
                return Reply::validation(422, "days", QStringLiteral("Дней не может быть меньше нуля"));
            // The reference points into the store, so the changes below take effect at once. On a
            // container that is not const, operator[] would create an account for an unknown id,
            // which is why the existence check has to come before it.
            QJsonObject& user = data.users[userId];
            if (days > 0) {
                grantPremium(user, days); // an extension adds to the days left, never cuts them
            } else {
                // Both fields change together: a date left behind would contradict the flag in the
                // rows the console shows.
                user["is_premium"] = false;
                user["premium_until"] = QJsonValue::Null;
            }
            // The notice goes out after the change, so a client that asks for its profile on
            // receiving it gets the new state.
            server.sendToUser(userId, QJsonObject{{"type", "me_updated"}});
            return Reply::json(adminRow(data, userId));
        }));

    server.route(
        "POST", "/admin/users/{id}/coins",
        adminOnly(server, [&server](const Request& request, const QStringList& captures, const QString&) {
            DemoData& data = server.data();
            const QString userId = captures.value(0);
            if (!data.users.contains(userId))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            // The amount may be negative, to take coins away. The conversion cuts a fraction
            // towards zero: 10.9 becomes 10 and -10.9 becomes -10. A missing amount reads as 0.
            const qint64 amount = qint64(body(request).value("amount").toDouble());
            // A balance may fall to 0 but not below. With 50 coins, an amount of -50 passes, while
            // -80 gives -30 and is refused with a message that names 80 and 50; the sign is turned
            // there for reading.
            if (data.balance(userId) + amount < 0) {
                return Reply::error(400, QStringLiteral("Нельзя списать %1: на балансе %2")
                                             .arg(-amount)
                                             .arg(data.balance(userId)));
            }
            data.addCoins(userId, amount, QStringLiteral("admin"),
                          QStringLiteral("Начисление администратора"));
            // The balance is read again after the booking, so the reply shows what is stored and
            // not a sum made here.
            return Reply::json(QJsonObject{{"id", userId}, {"coins", data.balance(userId)}});
        }));

    server.route("GET", "/admin/users/{id}/coins",
                 adminOnly(server, [&server](const Request&, const QStringList& captures, const QString&) {
                     // An id with no history gets an empty list and not 404, because value() falls
                     // back to an empty one. The account itself is not looked up.
                     return Reply::json(server.data().coinHistory.value(captures.value(0)));
                 }));

    // Both routes share one handler body. The flag is captured by value because the loop is over
    // long before a request arrives, and a reference to it would dangle.
    for (const char* action : {"ban", "unban"}) {
        // The QLatin1String wrappers make this a comparison of text; comparing the bare pointers
        // would compare addresses.
        const bool ban = QLatin1String(action) == QLatin1String("ban");
        server.route(
            "POST", QStringLiteral("/admin/users/{id}/") + QLatin1String(action),
            adminOnly(server, [&server, ban](const Request&, const QStringList& captures, const QString&) {
                DemoData& data = server.data();
                const QString userId = captures.value(0);
                if (!data.users.contains(userId))
                    return Reply::error(404, QStringLiteral("Пользователь не найден"));
                // The refusal applies to banning alone, so lifting a ban works for any account, an
                // administrator's included.
                if (ban && data.users.value(userId).value("is_admin").toBool())
                    return Reply::error(400, QStringLiteral("Нельзя заблокировать администратора"));
                // The ban is kept as a set of ids apart from the accounts. A second ban leaves one
                // entry, and lifting a ban that is not there changes nothing; both still answer
                // with success.
                if (ban)
                    data.banned.insert(userId);
                else
                    data.banned.remove(userId);
                return Reply::empty();
            }));
    }

    server.route(
        "DELETE", "/admin/users/{id}",
        adminOnly(server, [&server](const Request&, const QStringList& captures, const QString& adminId) {
            DemoData& data = server.data();
            const QString userId = captures.value(0);
            if (!data.users.contains(userId))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            // Tested before the administrator rule, which would otherwise answer first, since the
            // caller is an administrator too. The order gives the caller the more exact reason.
            if (userId == adminId) return Reply::error(400, QStringLiteral("Нельзя удалить себя"));
            if (data.users.value(userId).value("is_admin").toBool())
                return Reply::error(400, QStringLiteral("Нельзя удалить администратора"));
            // Sessions, the account and its password are kept in separate stores, so each has to
            // be cleared here. Other records may still name the removed id, and code that shows
            // them has to cope with an author or owner it cannot find, as the story list below
            // does.
            data.endSessionsOf(userId);
            data.users.remove(userId);
            data.passwords.remove(userId);
            return Reply::empty();
        }));

    server.route("POST", "/admin/users/{id}/message",
                 adminOnly(server, [&server](const Request& request, const QStringList& captures,
                                             const QString& adminId) {
                     DemoData& data = server.data();
                     const QString userId = captures.value(0);
                     if (!data.users.contains(userId))
                         return Reply::error(404, QStringLiteral("Пользователь не найден"));
                     // The text is trimmed once and the trimmed form is what gets posted, so
                     // blanks at either end do not reach the person.
                     const QString text = body(request).value("text").toString().trimmed();
                     if (text.isEmpty())
                         return Reply::validation(422, "text", QStringLiteral("Пустое сообщение"));
                     QString chatId;
                     // Looks for a support chat the person already belongs to, so that the message
                     // continues that talk. The loop does not stop at the first find: with several
                     // such chats the last one in the container's order is used.
                     for (auto it = data.chats.constBegin(); it != data.chats.constEnd(); ++it) {
                         if (it->value("support").toBool() && isMember(*it, userId)) chatId = it.key();
                     }
                     // The first message to a person opens the chat. It is a direct chat marked as
                     // support, with the administrator named as the answering side in
                     // support_bot_id; the support routes use that field to tell answers from
                     // questions. The person is the owner, and both sides are members.
                     if (chatId.isEmpty()) {
                         chatId = data.newId(QStringLiteral("c"));
                         data.chats.insert(chatId, QJsonObject{{"id", chatId},
                                                               {"type", "direct"},
                                                               {"title", "Поддержка Quorvane"},
                                                               {"support", true},
                                                               {"support_bot_id", adminId},
                                                               {"member_ids", QJsonArray{userId, adminId}},
                                                               {"owner_id", userId},
                                                               {"created_at", isoNow()}});
                     }
                     // Posted after the chat is in the store, since postMessage is given nothing
                     // but the chat's id to find it by.
                     postMessage(server, chatId, adminId, QJsonObject{{"text", text}});
                     return Reply::json(QJsonObject{{"ok", true}});
                 }));

    server.route(
        "POST", "/admin/users/{id}/verify",
        adminOnly(server, [&server](const Request& request, const QStringList& captures, const QString&) {
            DemoData& data = server.data();
            const QString userId = captures.value(0);
            if (!data.users.contains(userId))
                return Reply::error(404, QStringLiteral("Пользователь не найден"));
            // A body without "value" reads as false and so takes the mark off. The check above
            // keeps operator[] from creating an account for an unknown id.
            data.users[userId]["is_verified"] = body(request).value("value").toBool();
            return Reply::json(
                QJsonObject{{"id", userId}, {"is_verified", data.users[userId].value("is_verified")}});
        }));

    server.route(
        "POST", "/admin/users/{id}/gift",
        adminOnly(
            server, [&server](const Request& request, const QStringList& captures, const QString& adminId) {
                DemoData& data = server.data();
                const QString userId = captures.value(0);
                const QJsonObject in = body(request);
                if (!data.users.contains(userId))
                    return Reply::error(404, QStringLiteral("Пользователь не найден"));
                // The gift has to be in the catalogue, but its sale state is not looked at: one
                // that is switched off or sold out can still be given from the console.
                if (!findById(data.giftCatalogue, in.value("gift_id").toString()))
                    return Reply::error(404, QStringLiteral("Подарок не найден"));
                // An empty from_id marks a gift that came from no person. No coins are charged to
                // anyone, and the number left in the catalogue stays as it is.
                const QJsonObject owned{{"id", data.newId(QStringLiteral("og"))},
                                        {"gift_id", in.value("gift_id")},
                                        {"owner_id", userId},
                                        {"from_id", QJsonValue::Null},
                                        {"anonymous", false},
                                        {"text", in.value("text").toString()},
                                        {"hidden", false},
                                        {"pinned", false},
                                        {"created_at", isoNow()}};
                // The store is keyed by the same id the record carries, so the two must agree.
                data.ownedGifts.insert(owned.value("id").toString(), owned);
                // Sent after the gift is stored, so a client that reloads its gifts on this notice
                // finds the new one.
                server.sendToUser(userId, QJsonObject{{"type", "gift_received"}});
                return Reply::json(QJsonObject{{"ok", true}, {"gift", ownedGiftView(data, owned, adminId)}});
            }));

    server.route("POST", "/admin/users/{id}/logout",
                 adminOnly(server, [&server](const Request&, const QStringList& captures, const QString&) {
                     // No check is made that the account exists, so this route does not answer
                     // 404; the reply passes on the count that endSessionsOf returns.
                     const int ended = server.data().endSessionsOf(captures.value(0));
                     return Reply::json(QJsonObject{{"sessions", ended}});
                 }));

    server.route("GET", "/admin/premium",
                 adminOnly(server, [&server](const Request&, const QStringList&, const QString&) {
                     const DemoData& data = server.data();
                     QJsonArray rows;
                     for (auto it = data.users.constBegin(); it != data.users.constEnd(); ++it) {
                         // The flag alone decides; the end date in premium_until is not compared
                         // with the clock here.
                         if (it->value("is_premium").toBool()) rows.append(adminRow(data, it.key()));
                     }
                     return Reply::json(rows);
                 }));

    // ---- chats, support, reports ----

    server.route("GET", "/admin/chats",
                 adminOnly(server, [&server](const Request& request, const QStringList&, const QString&) {
                     const DemoData& data = server.data();
                     const QString text = query(request, "q").trimmed().toLower();
                     QJsonArray rows;
                     for (const QJsonObject& chat : data.chats) {
                         // Private talks are not listed. This leaves out the support chats opened
                         // above too, as they are stored with the type "direct" and have routes of
                         // their own.
                         if (chat.value("type").toString() == "direct") continue;
                         // A chat is passed over only when neither the title nor the handle
                         // contains the text; an empty search keeps all groups and channels.
                         if (!text.isEmpty() && !chat.value("title").toString().toLower().contains(text) &&
                             !chat.value("handle").toString().toLower().contains(text))
                             continue;
                         rows.append(adminChatRow(data, chat));
                     }
                     return Reply::json(rows);
                 }));

    server.route(
        "DELETE", "/admin/chats/{id}",
        adminOnly(server, [&server](const Request&, const QStringList& captures, const QString&) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (!data.chats.contains(chatId)) return Reply::error(404, QStringLiteral("Чат не найден"));
            // The members are told first: pushToMembers gets just the chat's id, so the chat has
            // to be in the store still for its members to be found.
            pushToMembers(server, chatId, QJsonObject{{"type", "chat_deleted"}, {"chat_id", chatId}});
            data.chats.remove(chatId);
            // Messages are kept in a store of their own under the chat's id. Left behind, they
            // would go on being counted in the statistics.
            data.messages.remove(chatId);
            return Reply::empty();
        }));

    server.route(
        "POST", "/admin/chats/{id}/verify",
        adminOnly(server, [&server](const Request& request, const QStringList& captures, const QString&) {
            DemoData& data = server.data();
            const QString chatId = captures.value(0);
            if (!data.chats.contains(chatId)) return Reply::error(404, QStringLiteral("Чат не найден"));
            // As with accounts, a missing "value" takes the mark off, and the existence check has
            // to come before operator[].
            data.chats[chatId]["is_verified"] = body(request).value("value").toBool();
            return Reply::json(adminChatRow(data, data.chats.value(chatId)));
        }));

    server.route(
        "GET", "/admin/support",
        adminOnly(server, [&server](const Request&, const QStringList&, const QString& adminId) {
            const DemoData& data = server.data();
            QJsonArray rows;
            // Lists one row per support chat, in the container's order and with no sorting by time
            // or by who is waiting.
            for (const QJsonObject& chat : data.chats) {
                if (!chat.value("support").toBool()) continue;
                // The person is whichever member is not the answering side.
                const QString userId = peerOf(chat, chat.value("support_bot_id").toString());
                const QJsonArray messages = data.messages.value(chat.value("id").toString());
                // last() may not be called on an empty array, so a chat without messages gets an
                // empty object; the tests of last.isEmpty() below rest on that.
                const QJsonObject last = messages.isEmpty() ? QJsonObject() : messages.last().toObject();
                const QString botId = chat.value("support_bot_id").toString();
                // The person waits while the last word is theirs.
                const bool waiting = !last.isEmpty() && last.value("sender_id").toString() != botId;
                // A message without text is shown by its kind: a picture gets a word of its own,
                // anything else the kind's name as stored. An empty chat skips this step and keeps
                // an empty text.
                QString lastText = last.value("text").toString();
                if (lastText.isEmpty() && !last.isEmpty())
                    lastText = last.value("kind").toString() == QLatin1String("image")
                                   ? QStringLiteral("Фото")
                                   : last.value("kind").toString();
                // For a chat without messages last_text is sent as null, while last_time is
                // undefined and so its key is left out. The unread counts are kept in an object by
                // user id, so the figure belongs to the administrator who asks and is 0 when there
                // is none.
                rows.append(QJsonObject{{"chat_id", chat.value("id")},
                                        {"user", userBrief(data, userId)},
                                        {"waiting", waiting},
                                        {"last_text", last.isEmpty() ? QJsonValue() : QJsonValue(lastText)},
                                        {"last_time", last.value("created_at")},
                                        {"unread", chat.value("unread").toObject().value(adminId).toInt()}});
            }
            return Reply::json(rows);
        }));

    server.route(
        "GET", "/admin/support/{id}",
        adminOnly(server, [&server](const Request&, const QStringList& captures, const QString& adminId) {
            const DemoData& data = server.data();
            const QString chatId = captures.value(0);
            // An unknown id gives an empty object, whose support flag reads as false, so one test
            // covers both a missing chat and an ordinary one. Messages of ordinary chats thus
            // cannot be read through this route.
            if (!data.chats.value(chatId).value("support").toBool())
                return Reply::error(404, QStringLiteral("Обращение не найдено"));
            const QString botId = data.chats.value(chatId).value("support_bot_id").toString();
            QJsonArray list;
            for (const QJsonValue& message : data.messages.value(chatId)) {
                // The view is a copy made for the reply, so the two keys set below do not reach
                // the stored message.
                QJsonObject view = messageView(data, message.toObject(), adminId);
                // The service answers through its own account: those are the answers.
                view["sender_is_bot"] = message.toObject().value("sender_id").toString() == botId;
                // Messages may be stored without a kind, as those posted from this console are
                // handed over with a text alone. Clients of this route can rely on a kind being
                // there.
                if (!view.value("kind").isString()) view["kind"] = "text";
                list.append(view);
            }
            return Reply::json(list);
        }));

    server.route("POST", "/admin/support/{id}",
                 adminOnly(server, [&server](const Request& request, const QStringList& captures,
                                             const QString& adminId) {
                     DemoData& data = server.data();
                     const QString chatId = captures.value(0);
                     if (!data.chats.value(chatId).value("support").toBool())
                         return Reply::error(404, QStringLiteral("Обращение не найдено"));
                     const QString text = body(request).value("text").toString().trimmed();
                     if (text.isEmpty())
                         return Reply::validation(422, "text", QStringLiteral("Пустое сообщение"));
                     // The answer is posted in the name of the chat's answering account, whoever
                     // of the administrators writes it. That is what makes the list show the chat
                     // as no longer waiting, because it compares the last sender with the same
                     // field. A chat without that field falls back to the calling administrator.
                     const QString author =
                         data.chats.value(chatId).value("support_bot_id").toString(adminId);
                     postMessage(server, chatId, author, QJsonObject{{"text", text}});
                     return Reply::json(QJsonObject{{"ok", true}});
                 }));

    server.route("GET", "/admin/reports",
                 adminOnly(server, [&server](const Request&, const QStringList&, const QString&) {
                     QJsonArray list;
                     for (const QJsonObject& report : server.data().reports)
                         list.append(report);
                     return Reply::json(list);
                 }));

    // ---- promotion codes, economy, stories ----

    server.route("GET", "/admin/promo",
                 adminOnly(server, [&server](const Request&, const QStringList&, const QString&) {
                     QJsonArray list;
                     for (const QJsonObject& promo : server.data().promos)
                         list.append(promo);
                     return Reply::json(list);
                 }));

    server.route("POST", "/admin/promo",
                 adminOnly(server, [&server](const Request& request, const QStringList&, const QString&) {
                     DemoData& data = server.data();
                     const QJsonObject in = body(request);
                     // Codes are stored trimmed and in capitals, so " spring " becomes "SPRING"
                     // and the search for duplicates below compares like with like.
                     QString code = in.value("code").toString().trimmed().toUpper();
                     // An empty code gets one made from Q and six digits. The upper bound is
                     // exclusive, so the range is Q100000 to Q999998.
                     if (code.isEmpty())
                         code =
                             QStringLiteral("Q%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
                     // The check covers a drawn code as well: if it happens to be taken, the
                     // answer is 409 and a new request draws another.
                     for (const QJsonObject& promo : data.promos) {
                         if (promo.value("code").toString() == code)
                             return Reply::error(409, QStringLiteral("Такой промокод уже есть"));
                     }
                     // A missing number of uses reads as 0 and is refused, so a code cannot be
                     // stored already used up.
                     const int uses = in.value("uses").toInt();
                     if (uses <= 0)
                         return Reply::validation(
                             422, "uses", QStringLiteral("Число использований должно быть больше нуля"));
                     // Days and coins default to 0, so a code may carry either of them or both.
                     // The uses are stored as a count of those still left.
                     const QJsonObject promo{{"code", code},
                                             {"days", in.value("days").toInt()},
                                             {"coins", in.value("coins").toInt()},
                                             {"uses_left", uses}};
                     data.promos.append(promo);
                     return Reply::json(promo);
                 }));

    server.route("DELETE", "/admin/promo/{code}",
                 adminOnly(server, [&server](const Request&, const QStringList& captures, const QString&) {
                     DemoData& data = server.data();
                     // removeIf takes out whatever matches, and comparing the sizes before and
                     // after tells whether there was a match. The comparison minds the case of
                     // letters, and codes made by the route above are in capitals.
                     const qsizetype before = data.promos.size();
                     data.promos.removeIf([&](const QJsonObject& promo) {
                         return promo.value("code").toString() == captures.value(0);
                     });
                     if (data.promos.size() == before)
                         return Reply::error(404, QStringLiteral("Промокод не найден"));
                     return Reply::empty();
                 }));

    server.route("GET", "/admin/economy",
                 adminOnly(server, [&server](const Request&, const QStringList&, const QString&) {
                     const DemoData& data = server.data();
                     // Pairs of balance and account id. Accounts with nothing on their balance are
                     // left out, so the list of top holders may be shorter than ten or empty.
                     QList<QPair<qint64, QString>> holders;
                     for (auto it = data.users.constBegin(); it != data.users.constEnd(); ++it) {
                         const qint64 coins = data.balance(it.key());
                         if (coins > 0) holders.append({coins, it.key()});
                     }
                     // Largest balance first. Equal balances come in no particular order, since
                     // only the amount is compared and std::sort does not keep the order of
                     // equals.
                     std::sort(holders.begin(), holders.end(),
                               [](const auto& a, const auto& b) { return a.first > b.first; });
                     QJsonArray top;
                     for (qsizetype i = 0; i < holders.size() && i < 10; ++i) {
                         QJsonObject row = userBrief(data, holders.at(i).second);
                         row["coins"] = holders.at(i).first;
                         top.append(row);
                     }
                     qint64 issued = 0, spent = 0;
                     QJsonArray transactions;
                     // The history is kept by account id. An account that no longer exists still
                     // counts towards the totals, and its rows carry an empty name.
                     for (auto it = data.coinHistory.constBegin(); it != data.coinHistory.constEnd(); ++it) {
                         const QString name = data.users.value(it.key()).value("display_name").toString();
                         for (const QJsonValue& entry : *it) {
                             const QJsonObject row = entry.toObject();
                             // The sign splits the amounts into two sums that are both positive:
                             // entries of 100, -30 and -20 give 100 issued and 50 spent. The row
                             // sent to the console keeps the sign.
                             const qint64 amount = row.value("amount").toInteger();
                             (amount > 0 ? issued : spent) += amount > 0 ? amount : -amount;
                             // Rows come account by account, each account's in its stored order,
                             // and are not sorted by time across accounts.
                             transactions.append(QJsonObject{{"title", row.value("title")},
                                                             {"name", name},
                                                             {"created_at", row.value("created_at")},
                                                             {"amount", amount}});
                         }
                     }
                     QHash<QString, QPair<int, int>> sales; // gift id -> sold, upgraded
                     for (const QJsonObject& gift : data.ownedGifts) {
                         // operator[] starts a gift type it has not met yet at 0 and 0, so no
                         // separate first step is needed. A gift counts as upgraded once it holds
                         // a "unique" object.
                         auto& counts = sales[gift.value("gift_id").toString()];
                         counts.first += 1;
                         counts.second += gift.value("unique").isObject();
                     }
                     QJsonArray gifts;
                     for (const QJsonObject& type : data.giftCatalogue) {
                         // A type nobody owns is missing from the table, and value() gives it 0
                         // sold and 0 upgraded, so the whole catalogue is listed.
                         const auto counts = sales.value(type.value("id").toString());
                         QJsonObject row = type;
                         // Sold means owned gifts of this type now in the store, so those given
                         // from the console are among them.
                         row["sold"] = counts.first;
                         row["converted"] = 0;
                         row["upgraded"] = counts.second;
                         // Worked out from the present price and not from what was paid: 3 gifts
                         // at a price of 50 give 150, and a change of price changes the figure for
                         // past sales too. The cast widens the count first, so the product is made
                         // in 64 bits.
                         row["revenue"] = qint64(counts.first) * type.value("price").toInteger();
                         // A type without a limit may hold a null here. Dropping the key leaves
                         // the console one case to handle: the supply is a number or it is absent.
                         if (!type.value("supply").isDouble()) row.remove("supply");
                         gifts.append(row);
                     }
                     return Reply::json(QJsonObject{{"coins_issued", issued},
                                                    {"coins_spent", spent},
                                                    {"gifts_total", data.ownedGifts.size()},
                                                    {"gifts", gifts},
                                                    {"top", top},
                                                    {"transactions", transactions}});
                 }));

    server.route("GET", "/admin/stories",
                 adminOnly(server, [&server](const Request&, const QStringList&, const QString& adminId) {
                     const DemoData& data = server.data();
                     QJsonArray list;
                     for (const QJsonObject& story : data.stories) {
                         QJsonObject row = storyView(story, adminId);
                         // A story of an account that is gone comes without its author.
                         const QString author = story.value("user_id").toString();
                         if (data.users.contains(author)) row["user"] = userBrief(data, author);
                         list.append(row);
                     }
                     return Reply::json(list);
                 }));

    server.route(
        "DELETE", "/admin/stories/{id}",
        adminOnly(server, [&server](const Request&, const QStringList& captures, const QString&) {
            DemoData& data = server.data();
            // As with promotion codes, the change in size shows whether anything matched. The
            // notice to all clients goes out only after that check, so an unknown id disturbs
            // nobody.
            const qsizetype before = data.stories.size();
            data.stories.removeIf(
                [&](const QJsonObject& story) { return story.value("id").toString() == captures.value(0); });
            if (data.stories.size() == before) return Reply::error(404, QStringLiteral("История не найдена"));
            server.sendToAll(QJsonObject{{"type", "story_deleted"}, {"story_id", captures.value(0)}});
            return Reply::empty();
        }));

    // ---- gift catalogue ----

    server.route("GET", "/admin/gifts",
                 adminOnly(server, [&server](const Request&, const QStringList&, const QString&) {
                     const DemoData& data = server.data();
                     QJsonArray list;
                     for (const QJsonObject& type : data.giftCatalogue) {
                         QJsonObject row = giftTypeView(data, type);
                         // The state is taken from the stored type and set after the view is
                         // built, so it stands whatever the view holds under that key.
                         row["status"] = giftStatus(type);
                         list.append(row);
                     }
                     return Reply::json(list);
                 }));

    server.route("POST", "/admin/gifts",
                 adminOnly(server, [&server](const Request& request, const QStringList&, const QString&) {
                     DemoData& data = server.data();
                     QJsonObject gift = body(request);
                     // Gift ids are kept trimmed and in small letters: " Rose " is stored as
                     // "rose", and a second "ROSE" is refused as a duplicate.
                     QString id = gift.value("id").toString().trimmed().toLower();
                     // Without an identifier the server makes one.
                     if (id.isEmpty()) {
                         // A made id may already have been taken by hand, so new ones are drawn
                         // until one is free.
                         do
                             id = data.newId(QStringLiteral("gift"));
                         while (findById(data.giftCatalogue, id));
                     }
                     if (findById(data.giftCatalogue, id))
                         return Reply::error(409, QStringLiteral("Подарок с таким идентификатором уже есть"));
                     if (gift.value("title").toString().trimmed().isEmpty())
                         return Reply::validation(422, "title", QStringLiteral("Укажи название"));
                     // Written back because the body may hold the id in its raw form or not at
                     // all, and later lookups need the cleaned one.
                     gift["id"] = id;
                     // A limited gift starts with its whole supply left: a supply of 100 gives
                     // left 100 unless the body names its own figure. Without a numeric supply no
                     // "left" is added, and giftStatus then does not count the gift as sold out.
                     if (gift.value("supply").isDouble() && !gift.contains("left"))
                         gift["left"] = gift.value("supply");
                     // Both figures follow from the price and replace whatever the body says. The
                     // upgrade costs half the price in whole coins, so a price of 25 gives 12, and
                     // a missing price counts as 0.
                     gift["convert_value"] = DemoData::giftConvertValue(gift.value("price").toInt());
                     gift["upgrade_cost"] = gift.value("price").toInt() / 2;
                     data.giftCatalogue.append(gift);
                     QJsonObject view = giftTypeView(data, gift);
                     view["status"] = giftStatus(gift);
                     return Reply::json(view);
                 }));

    server.route(
        "PUT", "/admin/gifts/{id}",
        adminOnly(server, [&server](const Request& request, const QStringList& captures, const QString&) {
            DemoData& data = server.data();
            // findById hands back a copy, so the catalogue stays untouched until upsert puts the
            // merged record in the old one's place.
            const std::optional<QJsonObject> stored = findById(data.giftCatalogue, captures.value(0));
            if (!stored) return Reply::error(404, QStringLiteral("Подарок не найден"));
            QJsonObject gift = merged(*stored, body(request));
            // The id in the path wins over one in the body. Without this line a body with another
            // id would make upsert overwrite a different gift or add a second one.
            gift["id"] = captures.value(0);
            upsert(data.giftCatalogue, gift);
            QJsonObject view = giftTypeView(data, gift);
            view["status"] = giftStatus(gift);
            return Reply::json(view);
        }));

    server.route("DELETE", "/admin/gifts/{id}",
                 adminOnly(server, [&server](const Request&, const QStringList& captures, const QString&) {
                     DemoData& data = server.data();
                     const std::optional<QJsonObject> stored =
                         findById(data.giftCatalogue, captures.value(0));
                     if (!stored) return Reply::error(404, QStringLiteral("Подарок не найден"));
                     // Owned gifts refer to their type by gift_id. One holder is enough to keep
                     // the type in the catalogue, since removing it would leave that gift without
                     // its title and picture.
                     bool bought = false;
                     for (const QJsonObject& owned : data.ownedGifts)
                         bought = bought || owned.value("gift_id").toString() == captures.value(0);
                     if (bought) {
                         // A type somebody owns is switched off and stays in its place; one nobody
                         // owns is taken out. The reply tells the console which of the two
                         // happened: deleted is false when the type was kept.
                         QJsonObject withdrawn = *stored;
                         withdrawn["active"] = false;
                         upsert(data.giftCatalogue, withdrawn);
                     } else {
                         data.giftCatalogue.removeIf([&](const QJsonObject& type) {
                             return type.value("id").toString() == captures.value(0);
                         });
                     }
                     return Reply::json(QJsonObject{{"deleted", !bought}});
                 }));

    server.route("POST", "/admin/gifts/image",
                 adminOnly(server, [&server](const Request& request, const QStringList&, const QString&) {
                     DemoData& data = server.data();
                     // The background is to be cut unless the form says otherwise; once the part
                     // is present, anything but "true" turns it off.
                     bool removeBg = true;
                     QString url, src;
                     QByteArray picture;
                     // The parts may come in any order, so they are gathered first and judged
                     // afterwards. The picture's bytes are kept beside its address, because the
                     // reply needs them for the look at the corners.
                     for (const FormPart& part : formParts(request)) {
                         if (part.name == "remove_bg")
                             removeBg = part.data == "true";
                         else if (part.name == "file")
                             url = storeMedia(data, part.filename, picture = part.data);
                         else if (part.name == "src")
                             src = QString::fromUtf8(part.data);
                     }
                     // A stored picture cut again: a new file made from its bytes; a picture elsewhere is
                     // fetched (stood for by an empty one).
                     if (url.isEmpty() && src.startsWith(QStringLiteral("/media/"))) {
                         // The prefix "/media/" is 7 characters long, so "/media/a.png" gives the
                         // name "a.png" under which the bytes are stored. This branch runs only
                         // without an uploaded file: when both are sent, the file wins.
                         const QString name = src.mid(7);
                         if (!data.media.contains(name))
                             return Reply::error(404, QStringLiteral("Картинка не найдена"));
                         url = storeMedia(data, name, picture = data.media.value(name));
                     } else if (url.isEmpty() && !src.isEmpty()) {
                         url = storeMedia(data, QStringLiteral("gift.png"), QByteArray());
                     }
                     // An empty address at this point means that the form held neither a file nor
                     // a source.
                     if (url.isEmpty())
                         return Reply::error(400, QStringLiteral("Нужна картинка или ссылка на неё"));
                     // The stored bytes are the ones received; the flag reports whether a cut was
                     // called for. A picture with four clear corners gives false even when the cut
                     // was asked for.
                     return Reply::json(
                         QJsonObject{{"url", url}, {"removed_bg", removeBg && !alreadyTransparent(picture)}});
                 }));

    // ---- releases ----

    server.route(
        "GET", "/admin/release",
        adminOnly(server, [&server](const Request&, const QStringList&, const QString&) {
            const DemoData& data = server.data();
            // One entry per platform that has a release, beside the history, newest first.
            QJsonObject answer;
            for (auto it = data.releases.begin(); it != data.releases.end(); ++it) answer.insert(it.key(), it.value());
            // Set after the platforms, so the history holds this key even if a platform should
            // bear the same name.
            answer["history"] = data.releaseHistory;
            return Reply::json(answer);
        }));

    server.route("POST", "/admin/release",
                 adminOnly(server, [&server](const Request& request, const QStringList&, const QString& adminId) {
                     // Handlers see only whole requests: an upload stopped halfway changes nothing.
                     DemoData& data = server.data();
                     // All parts except the file are kept as text by name, and a repeated name
                     // keeps its last value. A missing field later reads as an empty string.
                     QHash<QString, QString> fields;
                     QString url;
                     qsizetype size = 0;
                     for (const FormPart& part : formParts(request)) {
                         if (part.name == "file") {
                             url = storeMedia(data, part.filename, part.data);
                             size = part.data.size();
                         } else {
                             fields.insert(part.name, QString::fromUtf8(part.data));
                         }
                     }
                     // The platform is the key of the stored release, so it is cleaned first: "
                     // Windows " and "windows" have to meet in one entry.
                     const QString platform = fields.value("platform").trimmed().toLower();
                     bool buildOk = false;
                     // The flag tells a text that is no number from a real 0. "12a" and an empty
                     // field fail the conversion; "0" and "-3" convert and are refused by the test
                     // for a positive number.
                     const int build = fields.value("build").toInt(&buildOk);
                     if (platform.isEmpty())
                         return Reply::validation(422, "platform", QStringLiteral("Укажи платформу"));
                     if (!buildOk || build <= 0)
                         return Reply::validation(422, "build",
                                                  QStringLiteral("Номер сборки должен быть числом"));
                     // Taken once, so that the release, its file and the history entry carry the
                     // same time.
                     const QString now = isoNow();
                     // Starts from the platform's present release, so a post without a file
                     // changes the version and notes and keeps the earlier download. A platform
                     // seen for the first time starts from an empty object.
                     QJsonObject release = data.releases.value(platform).toObject();
                     release["version"] = fields.value("version");
                     release["build"] = build;
                     release["notes"] = fields.value("notes");
                     release["mandatory"] = fields.value("mandatory") == QLatin1String("true");
                     // The download fields change only with a new file. The full address goes into
                     // "url", while the file entry keeps the path on this server along with the
                     // size in bytes.
                     if (!url.isEmpty()) {
                         release["url"] = QString(server.baseUrlText() + url);
                         release["file"] = QJsonObject{{"size", size}, {"uploaded_at", now}, {"url", url}};
                     }
                     release["released_at"] = now;
                     // The record above is a copy, so it has to be written back under its
                     // platform.
                     data.releases[platform] = release;
                     const QJsonObject entry{{"platform", platform},
                                             {"version", release.value("version")},
                                             {"build", build},
                                             {"notes", release.value("notes")},
                                             {"at", now},
                                             {"by", data.users.value(adminId).value("display_name")}};
                     // Added at the front, which is what keeps the history newest first. Each
                     // entry holds its own copy of the values and the publisher's name, so later
                     // releases or a renamed account do not alter it.
                     data.releaseHistory.prepend(entry);
                     // The platform is added to the reply only; in the store it is the key and not
                     // a field of the record.
                     QJsonObject answer = release;
                     answer["platform"] = platform;
                     return Reply::json(answer);
                 }));

    // ---- shop catalogue ----

    server.route("GET", "/admin/shop/items",
                 adminOnly(server, [&server](const Request&, const QStringList&, const QString& adminId) {
                     const DemoData& data = server.data();
                     QJsonArray list;
                     for (const QJsonObject& item : data.shopItems)
                         list.append(adminItemView(data, item, adminId));
                     return Reply::json(list);
                 }));

    server.route(
        "POST", "/admin/shop/items",
        adminOnly(server, [&server](const Request& request, const QStringList&, const QString& adminId) {
            DemoData& data = server.data();
            QJsonObject item = body(request);
            if (item.value("title").toString().trimmed().isEmpty())
                return Reply::validation(422, "title", QStringLiteral("Укажи название"));
            // Unlike gift ids, item ids are trimmed but keep their capitals, so "Hat" and "hat"
            // are two items.
            const QString id = item.value("id").toString().trimmed();
            if (!id.isEmpty() && findById(data.shopItems, id))
                return Reply::error(409, QStringLiteral("Товар с таким идентификатором уже есть"));
            // Set in both cases: a given id is stored without its outer blanks, and a missing one
            // is made here.
            item["id"] = id.isEmpty() ? data.newId(QStringLiteral("i")) : id;
            // The sales count starts at 0 when the body has none, so that the stored item has the
            // field from the start.
            if (!item.contains("sold")) item["sold"] = 0;
            data.shopItems.append(item);
            return Reply::json(adminItemView(data, item, adminId));
        }));

    server.route("PUT", "/admin/shop/items/{id}",
                 adminOnly(server, [&server](const Request& request, const QStringList& captures,
                                             const QString& adminId) {
                     DemoData& data = server.data();
                     const std::optional<QJsonObject> stored = findById(data.shopItems, captures.value(0));
                     if (!stored) return Reply::error(404, QStringLiteral("Товар не найден"));
                     QJsonObject item = merged(*stored, body(request));
                     // The path decides which item is changed. An id in the body is overwritten,
                     // so that upsert finds the item that was looked up.
                     item["id"] = captures.value(0);
                     upsert(data.shopItems, item);
                     return Reply::json(adminItemView(data, item, adminId));
                 }));

    server.route("DELETE", "/admin/shop/items/{id}",
                 adminOnly(server, [&server](const Request&, const QStringList& captures, const QString&) {
                     DemoData& data = server.data();
                     const std::optional<QJsonObject> stored = findById(data.shopItems, captures.value(0));
                     if (!stored) return Reply::error(404, QStringLiteral("Товар не найден"));
                     bool bought = false;
                     // Each inventory record is keyed by item id, so contains() tells whether that
                     // person has the item. The loop ends with true if anybody does.
                     for (const QJsonObject& owned : data.inventory)
                         bought = bought || owned.contains(captures.value(0));
                     if (bought) {
                         // An item somebody owns is switched off and kept, so that the inventories
                         // naming it still lead to a record. Only an item nobody owns leaves the
                         // catalogue.
                         QJsonObject hidden = *stored;
                         hidden["active"] = false;
                         upsert(data.shopItems, hidden);
                     } else {
                         data.shopItems.removeIf([&](const QJsonObject& item) {
                             return item.value("id").toString() == captures.value(0);
                         });
                     }
                     // Reports the opposite sense of the gift route: true here means that the item
                     // was kept and switched off.
                     return Reply::json(QJsonObject{{"hidden", bought}});
                 }));

    server.route("GET", "/admin/shop/collections",
                 adminOnly(server, [&server](const Request&, const QStringList&, const QString&) {
                     QJsonArray list;
                     for (const QJsonObject& collection : server.data().shopCollections)
                         list.append(adminCollectionView(server.data(), collection));
                     return Reply::json(list);
                 }));

    server.route("POST", "/admin/shop/collections",
                 adminOnly(server, [&server](const Request& request, const QStringList&, const QString&) {
                     DemoData& data = server.data();
                     QJsonObject collection = body(request);
                     if (collection.value("title").toString().trimmed().isEmpty())
                         return Reply::validation(422, "title", QStringLiteral("Укажи название"));
                     const QString id = collection.value("id").toString().trimmed();
                     // The duplicate check runs for an id that was given; an empty one is replaced
                     // below by a made id.
                     if (!id.isEmpty() && findById(data.shopCollections, id))
                         return Reply::error(409,
                                             QStringLiteral("Коллекция с таким идентификатором уже есть"));
                     collection["id"] = id.isEmpty() ? data.newId(QStringLiteral("col")) : id;
                     data.shopCollections.append(collection);
                     return Reply::json(collection);
                 }));

    server.route(
        "PUT", "/admin/shop/collections/{id}",
        adminOnly(server, [&server](const Request& request, const QStringList& captures, const QString&) {
            DemoData& data = server.data();
            const std::optional<QJsonObject> stored = findById(data.shopCollections, captures.value(0));
            if (!stored) return Reply::error(404, QStringLiteral("Коллекция не найдена"));
            QJsonObject collection = merged(*stored, body(request));
            // Same rule as for items: the path's id is final, so items that refer to the
            // collection by that id stay attached to it.
            collection["id"] = captures.value(0);
            upsert(data.shopCollections, collection);
            return Reply::json(collection);
        }));

    server.route("DELETE", "/admin/shop/collections/{id}",
                 adminOnly(server, [&server](const Request&, const QStringList& captures, const QString&) {
                     DemoData& data = server.data();
                     const qsizetype before = data.shopCollections.size();
                     data.shopCollections.removeIf([&](const QJsonObject& collection) {
                         return collection.value("id").toString() == captures.value(0);
                     });
                     if (data.shopCollections.size() == before)
                         return Reply::error(404, QStringLiteral("Коллекция не найдена"));
                     // Items outlive their collection: those that belonged to it are set free with
                     // a null, since their reference would otherwise lead nowhere. The loop takes
                     // references so that the stored items change. It comes after the 404 check,
                     // so an unknown id touches no item.
                     for (QJsonObject& item : data.shopItems) {
                         if (item.value("collection").toString() == captures.value(0))
                             item["collection"] = QJsonValue::Null;
                     }
                     return Reply::json(QJsonObject{{"ok", true}});
                 }));

    server.route(
        "POST", "/admin/shop/media",
        adminOnly(server, [&server](const Request& request, const QStringList&, const QString&) {
            for (const FormPart& part : formParts(request)) {
                // Other parts are passed over and the first file ends the loop with a reply; a
                // second file in the same form is not stored.
                if (part.name != "file") continue;
                // The kind is judged by the ending of the name alone, with small letters making
                // "CLIP.MP4" count as a video. A file of any other name is reported as an image,
                // whatever its bytes are.
                const QString name = part.filename.toLower();
                const bool video = name.endsWith(".mp4") || name.endsWith(".webm") || name.endsWith(".mov");
                QJsonObject reply{{"url", storeMedia(server.data(), part.filename, part.data)},
                                  {"kind", video ? "video" : "image"}};
                // A video gets a still to show where it does not play.
                if (video)
                    reply["preview_url"] =
                        storeMedia(server.data(), QStringLiteral("still.png"), shoppack::stillPicture(Qt::darkCyan));
                return Reply::json(reply);
            }
            // Reached only when the form held no part named "file".
            return Reply::error(400, QStringLiteral("Нужен файл"));
        }));

    // A shop pack: a zip archive holding shop.json and the files it names by their paths in the archive.
    // shop.json is one object with three optional lists:
    //   "collections": collection maps as the console saves them, each with an "id", and "banner": a file;
    //   "items": item maps as the console saves them, with "media" and "preview": files (a video by its
    //            .mp4, .webm or .mov name); "collection" names a collection of the pack or of the shop;
    //   "gifts": gift type maps with "id", "title", "price" and "image": a file.
    // An entry whose id is already taken replaces it. Everything is checked first: on any fault nothing
    // is stored and the answer is 400 with the reason.
    server.route("POST", "/admin/shop/import",
                 adminOnly(server, [&server](const Request& request, const QStringList&, const QString&) {
                     for (const FormPart& part : formParts(request)) {
                         // As with shop media, the first part named "file" is the archive and
                         // settles the answer; further parts are not read.
                         if (part.name != "file") continue;
                         // The importer reports in two ways: the counts when it succeeds, or no
                         // value and the reason written into this string, which becomes the text
                         // of the 400 answer.
                         QString fault;
                         const std::optional<QJsonObject> counts =
                             shoppack::import(server.data(), part.data, &fault);
                         if (!counts) return Reply::error(400, fault);
                         return Reply::json(*counts);
                     }
                     return Reply::error(400, QStringLiteral("Нужен архив каталога"));
                 }));
}
