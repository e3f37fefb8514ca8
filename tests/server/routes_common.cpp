/*
 * Shared helpers behind an in-memory chat server's HTTP routes: handler wrappers that check the
 * session and rights, builders that turn stored JSON records into the answer one viewer may see,
 * and a few routines that change the data. A wrapped handler runs after the session and ban checks
 * and receives the caller's user id. View builders work on copies of records in DemoData, so
 * shaping an answer leaves the store unchanged. Posting a message works on the store directly: it
 * appends the message, raises the unread counters, then pushes a frame to the members. Timestamps
 * are UTC ISO strings, and the chat view compares them as plain text.
 */
#include "routes.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

void installApiRoutes(TestServer& server) {
    installAuthRoutes(server);
    installAccountRoutes(server);
    installChatRoutes(server);
    installMessageRoutes(server);
    installStoryRoutes(server);
    installShopRoutes(server);
    installAdminRoutes(server);
    installMediaRoutes(server);
    installRealtimeRoutes(server);
}

namespace routes {

// The checks run inside the returned lambda, so a ban or a lost session takes effect on the next
// request. The server is captured by reference and must outlive the handler, while the wrapped
// handler is kept by copy. A missing session gives 401 before the ban is looked at.
TestServer::Handler signedIn(TestServer& server, UserHandler handler) {
    return [&server, handler](const Request& request, const QStringList& captures) {
        const std::optional<QString> user = server.userOf(request);
        if (!user) return Reply::error(401, QStringLiteral("Сессия истекла, войди снова"));
        if (server.data().banned.contains(*user))
            return Reply::error(403, QStringLiteral("Аккаунт заблокирован"));
        return handler(request, captures, *user);
    };
}

// Built on signedIn, so the session and ban checks have already passed when the admin flag is
// read. The flag is read anew on each request, and a user id with no record reads as not an admin.
TestServer::Handler adminOnly(TestServer& server, UserHandler handler) {
    return signedIn(server, [&server, handler](const Request& request, const QStringList& captures,
                                               const QString& userId) {
        if (server.data().users.value(userId).value("is_admin").toBool() != true)
            return Reply::error(403, QStringLiteral("Недостаточно прав"));
        return handler(request, captures, userId);
    });
}

QJsonObject body(const Request& request) {
    return request.jsonObject();
}

// A missing key and a key with an empty value both come back as an empty string, so callers can't
// tell them apart.
QString query(const Request& request, const QString& key) {
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

// Always UTC with milliseconds, so the strings have the same width and sort as text in time order.
// The cleared-history test in chatView compares created_at this way; a format with another
// precision or zone would break it.
QString isoNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Changes only the object passed in, so the caller has to put it back into the store if it holds a
// copy.
void grantPremium(QJsonObject& user, int days) {
    QDateTime from = QDateTime::currentDateTimeUtc();
    const QDateTime current = QDateTime::fromString(user.value("premium_until").toString(), Qt::ISODate);
    // Premium that is still running is extended from its end: with 10 days left, a grant of 30
    // ends 40 days from now. With the flag off, or the date missing, unreadable or past, counting
    // starts from now.
    if (user.value("is_premium").toBool() && current.isValid() && current > from) from = current;
    user["is_premium"] = true;
    user["premium_until"] = from.addDays(days).toString(Qt::ISODate);
}

QString isoIn(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs);
}

QString isoAgo(qint64 seconds) {
    return isoIn(-seconds);
}

QString maskEmail(const QString& email) {
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0) return email;
    return email.left(1) + QStringLiteral("***") + email.mid(at);
}

bool validHandle(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
    return pattern.match(text).hasMatch();
}

// A list of fields to let through: something new in the user record stays out of this view until
// it is added here. For an unknown user the lookups give undefined values, which QJsonObject does
// not store, so just the id remains.
QJsonObject userBrief(const DemoData& data, const QString& userId) {
    const QJsonObject user = data.users.value(userId);
    return QJsonObject{{"id", userId},
                       {"username", user.value("username")},
                       {"display_name", user.value("display_name")},
                       {"handle", user.value("handle")},
                       {"avatar_url", user.value("avatar_url")},
                       {"is_premium", user.value("is_premium")},
                       {"is_verified", user.value("is_verified")},
                       {"is_bot", user.value("is_bot")},
                       {"online", user.value("online")}};
}

// Works the other way round from userBrief: the whole record goes out except what is removed here,
// so a new field in the user record reaches its owner without further changes.
QJsonObject ownUser(const DemoData& data, const QString& userId) {
    QJsonObject user = data.users.value(userId);
    user.remove("online");
    user.remove("last_seen");
    user.remove("pending_email");
    return user;
}

// Scans the chats and returns an empty string when none fits. Support chats are skipped even
// though their type is direct, so a conversation with the service is not taken for a personal one.
QString directChatOf(const DemoData& data, const QString& a, const QString& b) {
    for (auto it = data.chats.constBegin(); it != data.chats.constEnd(); ++it) {
        const QJsonObject& chat = *it;
        if (chat.value("type").toString() != QLatin1String("direct") || chat.value("support").toBool())
            continue;
        const QJsonArray members = chat.value("member_ids").toArray();
        if (members.size() == 2 && members.contains(a) && members.contains(b)) return it.key();
    }
    return {};
}

// Starts from the full record, strips the private fields, then blanks those the user hides. Any
// new private field in the user record must be added to the removal list, or it will be sent to
// other people.
QJsonObject publicUser(const DemoData& data, const QString& userId, const QString& viewerId) {
    QJsonObject user = data.users.value(userId);
    // Has to be read before the loop below, which removes the privacy object from the record.
    const QJsonObject privacy = user.value("privacy").toObject();
    for (const char* key :
         {"email", "coins", "notify", "privacy", "has_cloud_password", "cloud_password_hint", "read_receipts",
          "is_admin", "created_at", "pending_email"})
        user.remove(QLatin1String(key));
    // Hidden values are overwritten, not removed, so the client still finds the keys. Just the
    // setting "none" hides something here; other settings leave the value visible.
    if (user.value("lastseen_privacy").toString() == QLatin1String("none")) {
        user["online"] = false;
        user["last_seen"] = QJsonValue::Null;
    }
    for (const char* key : {"bio", "phone", "birthday"}) {
        if (privacy.value(QLatin1String(key)).toString() == QLatin1String("none"))
            user[QLatin1String(key)] = QJsonValue::Null;
    }
    if (privacy.value("avatar").toString() == QLatin1String("none")) user["avatar_url"] = QJsonValue::Null;
    // Removed this late because the last-seen check above still needs it.
    user.remove("lastseen_privacy");
    // These fields describe the relation between the two users, so they are left out when no
    // viewer is given.
    if (!viewerId.isEmpty()) {
        user["blocked_by_me"] = data.blocks.value(viewerId).contains(userId);
        const QString chatId = directChatOf(data, viewerId, userId);
        user["chat_id"] = chatId.isEmpty() ? QJsonValue::Null : QJsonValue(chatId);
        bool hasStories = false;
        for (const QJsonObject& story : data.stories)
            hasStories =
                hasStories || (story.value("user_id").toString() == userId && story.value("active").toBool());
        user["has_stories"] = hasStories;
    }
    return user;
}

bool isMember(const QJsonObject& chat, const QString& userId) {
    return chat.value("member_ids").toArray().contains(userId);
}

// The owner is tested first, so an owner who is also listed among the admins still counts as
// owner. Someone outside the chat gets "member" too, so membership must be checked separately with
// isMember, as chatView does for can_send.
QString roleOf(const QJsonObject& chat, const QString& userId) {
    if (chat.value("owner_id").toString() == userId) return QStringLiteral("owner");
    if (chat.value("admin_ids").toArray().contains(userId)) return QStringLiteral("admin");
    return QStringLiteral("member");
}

bool isPublic(const QJsonObject& chat) {
    return !chat.value("handle").toString().isEmpty();
}

// In a direct chat the answer is true whatever the user id, and membership isn't looked at, so
// callers have to establish it themselves.
bool mayModerate(const QJsonObject& chat, const QString& userId) {
    return chat.value("type").toString() == "direct" || roleOf(chat, userId) != "member";
}

// Gives an empty string when the user is the sole member. It suits chats of two: with more
// members, the last one other than the user wins.
QString peerOf(const QJsonObject& chat, const QString& userId) {
    QString peerId;
    for (const QJsonValue& member : chat.value("member_ids").toArray()) {
        if (member.toString() != userId) peerId = member.toString();
    }
    return peerId;
}

// An empty result means the request may go on; otherwise it holds the reply to send. A public chat
// lets non-members through, so passing this check does not prove membership.
std::optional<Reply> refuseChat(const DemoData& data, const QString& chatId, const QString& userId) {
    if (!data.chats.contains(chatId)) return Reply::error(404, QStringLiteral("Чат не найден"));
    const QJsonObject chat = data.chats.value(chatId);
    if (!isMember(chat, userId) && !isPublic(chat))
        return Reply::error(403, QStringLiteral("Нет доступа к чату"));
    return std::nullopt;
}

// Keeps the array free of duplicates and creates it when the key is missing. The array is a copy,
// so it has to be written back to the record.
void addId(QJsonObject& record, const char* key, const QString& id) {
    QJsonArray ids = record.value(QLatin1String(key)).toArray();
    if (!ids.contains(id)) ids.append(id);
    record[QLatin1String(key)] = ids;
}

void removeId(QJsonObject& record, const char* key, const QString& id) {
    QJsonArray ids = record.value(QLatin1String(key)).toArray();
    // Goes backwards because removeAt shifts the later elements down; going forwards would skip
    // the element after a removed one.
    for (qsizetype i = ids.size() - 1; i >= 0; --i) {
        if (ids.at(i).toString() == id) ids.removeAt(i);
    }
    record[QLatin1String(key)] = ids;
}

// Avatar, bot, verified and premium marks come from the sender's current record, so a change there
// shows on old messages too. sender_name is left as stored when the message was posted.
QJsonObject messageView(const DemoData& data, const QJsonObject& message, const QString& viewerId) {
    QJsonObject view = message;
    const QJsonObject sender = data.users.value(message.value("sender_id").toString());
    view["sender_avatar"] = sender.value("avatar_url");
    view["sender_is_bot"] = sender.value("is_bot").toBool();
    view["sender_verified"] = sender.value("is_verified").toBool();
    view["sender_premium"] = sender.value("is_premium").toBool();
    QJsonArray reactions;
    for (const QJsonValue& value : message.value("reactions").toArray()) {
        const QJsonObject reaction = value.toObject();
        const QJsonArray users = reaction.value("user_ids").toArray();
        // The store keeps who reacted; the count and the viewer's own mark are worked out here, so
        // they can't drift from the list.
        reactions.append(QJsonObject{{"emoji", reaction.value("emoji")},
                                     {"count", users.size()},
                                     {"mine", users.contains(viewerId)},
                                     {"user_ids", users}});
    }
    view["reactions"] = reactions;
    return view;
}

// Builds the common fields first, then adds the viewer's rights, the other person for direct
// chats, and the last message still visible to this viewer. Unread, muted and cleared are objects
// keyed by user id, so a viewer without an entry reads as zero or empty.
QJsonObject chatView(const TestServer& server, const QString& chatId, const QString& viewerId) {
    const DemoData& data = server.data();
    const QJsonObject chat = data.chats.value(chatId);
    const QString type = chat.value("type").toString();
    // Only the support side sees a chat as a support chat: to the person it serves it is the service's chat,
    // with the answers as incoming messages and no operator's account as the other person.
    const bool supportChat = chat.value("support").toBool();
    // Support is answered by the chat's bot account or by any admin. Everyone else who opens the
    // chat is being served, and the peer block below is skipped for them.
    const bool answersSupport = supportChat && (viewerId == chat.value("support_bot_id").toString() ||
                                                data.users.value(viewerId).value("is_admin").toBool());
    const bool servedBySupport = supportChat && !answersSupport;
    QJsonObject view{{"id", chatId},
                     {"type", type},
                     {"title", chat.value("title")},
                     {"handle", chat.value("handle")},
                     {"description", chat.value("description")},
                     {"avatar_url", chat.value("avatar_url")},
                     {"is_system", chat.value("is_system").toBool()},
                     {"support", answersSupport},
                     {"my_role", roleOf(chat, viewerId)},
                     {"is_member", isMember(chat, viewerId)},
                     {"member_count", chat.value("member_ids").toArray().size()},
                     {"members_can_send", chat.value("members_can_send").toBool(true)},
                     {"members_can_add", chat.value("members_can_add").toBool()},
                     {"ttl_seconds", chat.value("ttl_seconds").toInt()},
                     {"is_verified", chat.value("is_verified").toBool()},
                     {"created_at", chat.value("created_at")},
                     {"unread_count", chat.value("unread").toObject().value(viewerId).toInt()},
                     {"muted_until", chat.value("muted").toObject().value(viewerId).toDouble()}};
    if (answersSupport && chat.contains("support_bot_id"))
        view["support_bot_id"] = chat.value("support_bot_id");
    // A record of an older server that does not count members.
    if (chat.value("hide_member_count").toBool()) view.remove("member_count");
    const QString role = roleOf(chat, viewerId);
    // Starts from membership because roleOf also says "member" for outsiders. Channels, and groups
    // with members_can_send off, further require the owner or admin role; a missing
    // members_can_send counts as on.
    bool canSend = isMember(chat, viewerId);
    if (type == QLatin1String("channel"))
        canSend = canSend && role != QLatin1String("member");
    else if (type == QLatin1String("group") && !chat.value("members_can_send").toBool(true))
        canSend = canSend && role != QLatin1String("member");
    view["can_send"] = canSend;
    if (type != QLatin1String("direct") && role != QLatin1String("member"))
        view["invite_link"] =
            QString(server.baseUrlText() + QStringLiteral("/join/") + chat.value("invite_code").toString());
    if (type == QLatin1String("direct") && !servedBySupport) {
        const QString peerId = peerOf(chat, viewerId);
        if (!data.users.contains(peerId)) {
            view["peer_id"] = QJsonValue::Null;
        } else {
            // Goes through publicUser so that the peer's privacy settings also hold in the chat
            // list: a hidden avatar arrives as null and a hidden presence as offline.
            const QJsonObject peer = publicUser(data, peerId, viewerId);
            // An operator sees the support chat under its own title and picture, not those of the
            // person being served.
            if (!supportChat) {
                view["title"] = peer.value("display_name");
                view["avatar_url"] = peer.value("avatar_url");
            }
            view["peer_id"] = peerId;
            view["peer_is_bot"] = peer.value("is_bot").toBool();
            view["peer_premium"] = peer.value("is_premium").toBool();
            view["peer_online"] = peer.value("online").toBool();
            view["peer_last_seen"] = peer.value("last_seen");
            view["peer_emoji_status"] = peer.value("emoji_status");
        }
    }
    const QString clearedAt = chat.value("cleared").toObject().value(viewerId).toString();
    QJsonObject last;
    // Keeps the last message in stored order that is later than the viewer's clearing time, so the
    // list must stay in posting order. If nothing is later, no last-message fields are added to
    // the view.
    for (const QJsonValue& value : data.messages.value(chatId)) {
        const QJsonObject message = value.toObject();
        if (clearedAt.isEmpty() || message.value("created_at").toString() > clearedAt) last = message;
    }
    if (!last.isEmpty()) {
        const bool mine = last.value("sender_id").toString() == viewerId;
        // An encrypted message gets an empty preview, and its enc payload is passed on separately
        // in last_enc.
        view["last_message"] = last.value("enc").isString() ? QString() : last.value("text").toString();
        if (last.value("enc").isString()) view["last_enc"] = last.value("enc");
        view["last_kind"] = last.value("kind");
        view["last_mine"] = mine;
        view["last_read"] = last.value("read").toBool();
        view["last_time"] = last.value("created_at");
        if (type == QLatin1String("group"))
            view["last_sender"] = mine ? QStringLiteral("Вы") : last.value("sender_name").toString();
    }
    return view;
}

// Stores the message, counts it as unread, pushes it and returns the stored record. The caller
// must have checked that the chat exists, since indexing chats by an unknown id would create an
// empty one.
QJsonObject postMessage(TestServer& server, const QString& chatId, const QString& senderId,
                        QJsonObject fields) {
    DemoData& data = server.data();
    QJsonObject& chat = data.chats[chatId];
    QJsonObject message = std::move(fields);
    // Set after taking over the caller's fields, so id, chat, sender, flags and time can't be
    // supplied from outside. Only kind and text keep the given value and fall back to a default.
    message["id"] = data.newId(QStringLiteral("m"));
    message["chat_id"] = chatId;
    message["sender_id"] = senderId;
    message["sender_name"] = data.users.value(senderId).value("display_name");
    if (!message.value("kind").isString()) message["kind"] = "text";
    if (!message.contains("text")) message["text"] = "";
    message["reactions"] = QJsonArray{};
    message["read"] = false;
    message["edited"] = false;
    message["pinned"] = false;
    message["created_at"] = isoNow();
    const int ttl = chat.value("ttl_seconds").toInt();
    // A lifetime of zero or less means that no expires_at is written.
    if (ttl > 0) message["expires_at"] = isoIn(ttl);
    data.messages[chatId].append(message);

    // The counters are edited in a copy and written back below through the chat reference, which
    // changes the store itself. The sender's own counter stays as it was.
    QJsonObject unread = chat.value("unread").toObject();
    for (const QJsonValue& member : chat.value("member_ids").toArray()) {
        if (member.toString() != senderId)
            unread[member.toString()] = unread.value(member.toString()).toInt() + 1;
    }
    chat["unread"] = unread;

    // One frame goes to several recipients, so it is built for no particular viewer. Setting type
    // after messageView makes sure that it names the frame.
    QJsonObject frame = messageView(data, message, QString());
    frame["type"] = "message";
    frame["chat_type"] = chat.value("type");
    frame["chat_title"] = chat.value("title");
    frame["silent"] = message.value("silent").toBool();
    // An empty exception excludes nobody, so with echoOwnMessages on the sender receives the frame
    // as well.
    pushToMembers(server, chatId, frame, data.echoOwnMessages ? QString() : senderId);
    return message;
}

void pushToMembers(TestServer& server, const QString& chatId, const QJsonObject& frame,
                   const QString& except) {
    for (const QJsonValue& member : server.data().chats.value(chatId).value("member_ids").toArray()) {
        if (member.toString() != except) server.sendToUser(member.toString(), frame);
    }
}

// Replaces the list of viewers with totals and the viewer's own state, so the names of those who
// watched don't go out with the story.
QJsonObject storyView(const QJsonObject& story, const QString& viewerId) {
    QJsonObject view = story;
    const QJsonArray viewers = story.value("viewers").toArray();
    view.remove("viewers");
    view.remove("views");
    qint64 reactions = 0;
    bool seen = false;
    QJsonValue mine = QJsonValue::Null;
    for (const QJsonValue& value : viewers) {
        const QJsonObject viewer = value.toObject();
        if (viewer.value("reaction").isString()) ++reactions;
        if (viewer.value("user_id").toString() == viewerId) {
            seen = true;
            mine = viewer.value("reaction");
        }
    }
    // The stored views number is added to the listed viewers: 3 entries and a views of 120 give
    // 123.
    view["views_count"] = viewers.size() + story.value("views").toInt();
    view["reactions_count"] = reactions;
    // Authors count as having seen their own story without appearing among its viewers.
    view["seen"] = seen || story.value("user_id").toString() == viewerId;
    view["my_reaction"] = mine;
    return view;
}

QJsonObject shopItemView(const DemoData& data, const QJsonObject& item, const QString& viewerId) {
    QJsonObject view = item;
    const int price = item.value("price").toInt();
    int discount = item.value("discount").toInt();
    const QString until = item.value("discount_until").toString();
    // A discount past its end date drops to zero; an empty date means that it has no end.
    if (!until.isEmpty() && QDateTime::fromString(until, Qt::ISODate) < QDateTime::currentDateTimeUtc())
        discount = 0;
    // Whole-number division rounds down: a price of 99 with 15 off gives 99 * 85 / 100 = 84.
    const int finalPrice = price * (100 - discount) / 100;
    const QJsonObject viewer = data.users.value(viewerId);
    const bool premium = viewer.value("is_premium").toBool();
    view["final_price"] = finalPrice;
    // The condition covers both parts joined by &&: the price is 0 just when the item is free for
    // premium and the viewer has premium.
    view["my_price"] = item.value("premium_free").toBool() && premium ? 0 : finalPrice;
    const QJsonObject owned = data.inventory.value(viewerId);
    // The inventory maps an item id to its equipped flag. Having the key means owned, so an item
    // that is owned but taken off is stored as false.
    view["owned"] = owned.contains(item.value("id").toString());
    view["equipped"] = owned.value(item.value("id").toString()).toBool();
    // An item without a numeric supply is unlimited: it gets no "left" and can't sell out. If sold
    // exceeds supply, "left" stays at 0.
    if (item.value("supply").isDouble())
        view["left"] = qMax(0, item.value("supply").toInt() - item.value("sold").toInt());
    const bool soldOut = view.contains("left") && view.value("left").toInt() <= 0;
    view["status"] =
        item.value("active").toBool(true) && !soldOut && !item.value("withdrawn").toBool() ? "on_sale" : "unavailable";
    // Some answers come without the viewer's price; the server still charges the final one.
    if (item.value("no_my_price").toBool()) view.remove("my_price");
    QString collectionTitle;
    for (const QJsonObject& collection : data.shopCollections) {
        if (collection.value("id") == item.value("collection"))
            collectionTitle = collection.value("title").toString();
    }
    if (!collectionTitle.isEmpty()) view["collection_title"] = collectionTitle;
    return view;
}

// Counts the copies in ownedGifts and overwrites any stored "sold". Each call passes over the
// whole list, and ownedGiftView makes one call per gift.
QJsonObject giftTypeView(const DemoData& data, const QJsonObject& type) {
    QJsonObject view = type;
    int sold = 0;
    for (const QJsonObject& owned : data.ownedGifts) {
        if (owned.value("gift_id") == type.value("id")) ++sold;
    }
    view["sold"] = sold;
    return view;
}

// A unique copy is worth its price and what the upgrade cost, times more the rarer its backdrop and
// pattern came out: shares of 2 % and 5 % make it about fifteen times that, 20 % and 30 % three times.
static qint64 giftWorth(const QJsonObject& type, const QJsonObject& gift) {
    const qint64 price = type.value("price").toInteger();
    const QJsonObject unique = gift.value("unique").toObject();
    if (unique.isEmpty()) return price;
    const qint64 paid = price + type.value("upgrade_cost").toInteger();
    const double shares = unique.value("backdrop").toObject().value("pct").toDouble() +
                          unique.value("pattern").toObject().value("pct").toDouble();
    // With a price of 100, an upgrade cost of 50 and shares of 2 and 5, paid is 150 and the result
    // is 150 + 15000 / 7, cut to 2292. The floor of 1.0 prevents division by zero when the shares
    // are missing and limits the added part to a hundred times paid.
    return paid + qint64(paid * 100 / std::max(shares, 1.0));
}

// An upgraded gift, recognised by its "unique" key, shows its unique traits and converts for 0.
// One not yet upgraded shows the upgrade cost instead.
QJsonObject ownedGiftView(const DemoData& data, const QJsonObject& gift, const QString& viewerId) {
    const QJsonObject type =
        findById(data.giftCatalogue, gift.value("gift_id").toString()).value_or(QJsonObject());
    const bool mine = gift.value("owner_id").toString() == viewerId;
    QJsonObject view{{"id", gift.value("id")},
                     {"gift", giftTypeView(data, type)},
                     {"anonymous", gift.value("anonymous").toBool()},
                     {"text", gift.value("text")},
                     {"hidden", gift.value("hidden").toBool()},
                     {"pinned", gift.value("pinned").toBool()},
                     {"mine", mine},
                     {"created_at", gift.value("created_at")},
                     {"value", giftWorth(type, gift)},
                     {"convert_value", gift.contains("unique") ? 0 : type.value("convert_value").toInt()}};
    if (gift.value("serial").isDouble()) {
        view["serial"] = gift.value("serial");
        view["supply"] = type.value("supply");
    }
    if (!gift.contains("unique"))
        view["upgrade_cost"] = type.value("upgrade_cost");
    else
        view["unique"] = gift.value("unique");
    const QString fromId = gift.value("from_id").toString();
    // The owner of the gift learns who sent it even when it is anonymous; others see the sender
    // only if it is not. A sender whose account no longer exists is left out.
    if (data.users.contains(fromId) && (!gift.value("anonymous").toBool() || mine)) {
        const QJsonObject from = data.users.value(fromId);
        view["from"] = QJsonObject{{"id", fromId},
                                   {"display_name", from.value("display_name")},
                                   {"avatar_url", from.value("avatar_url")}};
    }
    return view;
}

// Splits a multipart/form-data body into its parts. Without a boundary in the header the list is
// empty, and a part cut off midway ends the parsing with the earlier parts kept.
QList<FormPart> formParts(const Request& request) {
    QList<FormPart> parts;
    const QByteArray contentType = request.header("content-type");
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0) return parts;
    // 9 is the length of "boundary=". Parameters after a semicolon and surrounding quotes are then
    // dropped, because the body uses the bare value.
    QByteArray boundary = contentType.mid(at + 9);
    const qsizetype end = boundary.indexOf(';');
    if (end >= 0) boundary.truncate(end);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.body;
    qsizetype position = body.indexOf(delimiter);
    // The word boundary keeps this from matching inside filename="...", where "name" follows a
    // letter.
    static const QRegularExpression nameRe(QStringLiteral("\\bname=\"([^\"]*)\""));
    static const QRegularExpression fileRe(QStringLiteral("\\bfilename=\"([^\"]*)\""));
    while (position >= 0) {
        qsizetype start = position + delimiter.size();
        // Two dashes right after the delimiter mark the end of the whole form.
        if (body.mid(start, 2) == "--") break;
        start += 2; // CRLF after the delimiter
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", start);
        // The line break before the next delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the part's data.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), start);
        if (headersEnd < 0 || next < 0) break;
        const QString headers = QString::fromUtf8(body.mid(start, headersEnd - start));
        FormPart part;
        part.name = nameRe.match(headers).captured(1);
        part.filename = QUrl::fromPercentEncoding(fileRe.match(headers).captured(1).toUtf8());
        // Data starts after the 4 bytes of the blank line: with headersEnd at 100 and next at 150,
        // it is the 46 bytes from 104 to 149.
        part.data = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Skips the line break so that position again points at a delimiter, as the top of the
        // loop expects.
        position = next + 2;
    }
    return parts;
}

// Just the extension is taken from the given name; the rest is a new id, so uploads with equal
// names don't overwrite each other. "Photo.JPG" is stored under an id ending in ".jpg", and an
// extension with a space in it is dropped. The result is the path to request, while the media key
// is the part after "/media/".
QString storeMedia(DemoData& data, const QString& fileName, const QByteArray& bytes) {
    QString extension;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        extension = fileName.mid(dot).toLower();
        static const QRegularExpression safe(QStringLiteral("^\\.[a-z0-9]{1,8}$"));
        if (!safe.match(extension).hasMatch()) extension.clear();
    }
    const QString name = data.newId(QStringLiteral("f")) + extension;
    data.media.insert(name, bytes);
    return QStringLiteral("/media/") + name;
}

} // namespace routes
