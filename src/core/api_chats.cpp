// Chats, members, messages, invite links, reports, the key registry and call preparation.
#include "core/api.h"
#include "core/api_net.h"
#include "core/e2e.h"
#include "core/text_bounds.h"

#include <QRegularExpression>

using namespace apinet;

namespace {

// Covers what a client does with chats: it builds a path from the chat id, awaits a request and
// returns the reply as an object or an array, or nothing. Sending and editing a message take a
// longer road: the plain text is checked for length, sealed, posted in its sealed form, and
// remembered beside its envelope once the server has accepted it. Errors reach the caller except
// in markRead and setMute, which drop them, and peerInfo, which turns them into an empty result.
// inviteCodeOf works on text alone and makes no request.
QString chatPath(const QString& chatId) {
    return QStringLiteral("/chats/") + Api::seg(chatId);
}

// Each id goes through seg on its own, so the slashes between the parts are the only ones this
// function adds.
QString messagePath(const QString& chatId, const QString& messageId) {
    return chatPath(chatId) + QStringLiteral("/messages/") + Api::seg(messageId);
}

} // namespace

// ---- chats ----

QCoro::Task<QJsonArray> Api::chats() {
    co_return co_await callList(kGet, QStringLiteral("/chats"));
}

QCoro::Task<QJsonObject> Api::chatInfo(QString chatId) {
    co_return map(co_await call(kGet, chatPath(chatId)));
}

QCoro::Task<QJsonObject> Api::createChat(QStringList memberIds, QString type, NewChat details) {
    // Details the caller left out are listed as null, and an empty member list goes out as an
    // empty array, so the body has the same six keys for every type of chat.
    const CallOptions options = withBody({{"type", type},
                                          {"title", orNull(details.title)},
                                          {"description", orNull(details.description)},
                                          {"handle", orNull(details.handle)},
                                          {"avatar_url", orNull(details.avatarUrl)},
                                          {"member_ids", QJsonArray::fromStringList(memberIds)}});
    co_return map(co_await call(kPost, QStringLiteral("/chats"), options));
}

QCoro::Task<QJsonObject> Api::editChat(QString chatId, QJsonObject fields) {
    const JsonBody body = JsonBody::from(fields);
    // The check needs the JsonBody form, hence the conversion first. It runs before the request,
    // so one overlong field stops the whole edit and none of the others is saved.
    refuseLongFields(body);
    co_return map(co_await call(kPatch, chatPath(chatId), withBody(body)));
}

QCoro::Task<> Api::deleteChat(QString chatId, bool both) {
    // The scope is spelled out in both cases, so how far the deletion reaches never depends on a
    // default of the server.
    const CallOptions options =
        withQuery({{QStringLiteral("scope"), both ? QStringLiteral("both") : QStringLiteral("me")}});
    co_await call(kDelete, chatPath(chatId), options);
}

QCoro::Task<> Api::leaveChat(QString chatId) {
    co_await call(kPost, chatPath(chatId) + QStringLiteral("/leave"));
}

QCoro::Task<QJsonObject> Api::joinPublic(QString chatId) {
    co_return map(co_await call(kPost, chatPath(chatId) + QStringLiteral("/join")));
}

QCoro::Task<> Api::markRead(QString chatId) {
    // The caller cannot tell a failed mark from a delivered one: both end normally. Exceptions
    // other than QuorvaneError still get through.
    try {
        co_await raw(kPost, chatPath(chatId) + QStringLiteral("/read"));
    } catch (const QuorvaneError&) {
        // A read mark is a background step: the next one carries the same news.
    }
}

// Ends normally even when the server refused, so do not read its completion as proof that the mute
// was stored there.
QCoro::Task<> Api::setMute(QString chatId, qint64 until) {
    try {
        const CallOptions options = withBody({{"until", until}});
        co_await call(kPut, chatPath(chatId) + QStringLiteral("/mute"), options);
    } catch (const QuorvaneError&) {
        // The mute is kept locally as well; the server learns it on the next change.
    }
}

QCoro::Task<QJsonObject> Api::setChatTtl(QString chatId, int seconds) {
    const CallOptions options = withBody({{"seconds", seconds}});
    co_return map(co_await call(kPut, chatPath(chatId) + QStringLiteral("/ttl"), options));
}

QCoro::Task<std::optional<QJsonObject>> Api::peerInfo(QString chatId) {
    try {
        CallOptions options;
        // A short limit of 8 seconds suits a call whose failure is an accepted outcome.
        options.timeoutMs = 8000;
        co_return map(co_await call(kGet, chatPath(chatId) + QStringLiteral("/peer"), options));
    } catch (const QuorvaneError&) {
        // An empty result means that the question went unanswered, for whatever reason; it does
        // not say that the chat has no peer.
        co_return std::nullopt;
    }
}

QCoro::Task<QJsonArray> Api::searchPublicChats(QString text) {
    const CallOptions options = withSearch(text);
    co_return co_await callList(kGet, QStringLiteral("/chats/public/search"), options);
}

// ---- invite links and reports ----

std::optional<QString> Api::inviteCodeOf(const QString& text) {
    // The pattern is not anchored, so a link is found anywhere in the text and the first one wins.
    // "see /join/Ab3_x-9?a=1" gives "Ab3_x-9", as the code ends at the first character outside the
    // set. "/j/abc" fails because a code needs at least 6 characters. Being static, the expression
    // is built once.
    static const QRegularExpression invite(QStringLiteral("/(?:j|join)/([A-Za-z0-9_\\-]{6,})"));
    const QRegularExpressionMatch match = invite.match(text.trimmed());
    // A bare code without /j/ or /join/ before it ends here too, so callers that accept bare codes
    // must handle them separately.
    if (!match.hasMatch()) return std::nullopt;
    // Group 1 is the code alone; the whole match would still carry the /join/ prefix.
    return match.captured(1);
}

// Expects the bare code, such as inviteCodeOf returns, not a whole link. This GET only looks;
// joinByInvite sends a POST to the same path and joins.
QCoro::Task<QJsonObject> Api::invitePreview(QString code) {
    co_return map(co_await call(kGet, QStringLiteral("/join/") + seg(code)));
}

QCoro::Task<QJsonObject> Api::joinByInvite(QString code) {
    co_return map(co_await call(kPost, QStringLiteral("/join/") + seg(code)));
}

QCoro::Task<QJsonObject> Api::regenerateInvite(QString chatId) {
    co_return map(co_await call(kPost, chatPath(chatId) + QStringLiteral("/invite")));
}

QCoro::Task<> Api::report(std::optional<QString> chatId, QString reason, std::optional<QString> targetId) {
    // The reason is limited before anything is sent. Both ids may be absent and are then listed as
    // null; nothing here insists on at least one.
    refuseLongerThan(reason, textbounds::kBody);
    // Raises like any call: a report that never arrived must not be shown as sent.
    const CallOptions options =
        withBody({{"target_id", orNull(targetId)}, {"chat_id", orNull(chatId)}, {"reason", reason}});
    co_await call(kPost, QStringLiteral("/report"), options);
}

// ---- members ----

QCoro::Task<QJsonArray> Api::members(QString chatId) {
    const CallOptions options = withQuery({{QStringLiteral("q"), QString()}});
    co_return co_await callList(kGet, chatPath(chatId) + QStringLiteral("/members"), options);
}

QCoro::Task<QJsonObject> Api::addMembers(QString chatId, QStringList userIds) {
    const CallOptions options = withBody({{"user_ids", QJsonArray::fromStringList(userIds)}});
    co_return map(co_await call(kPost, chatPath(chatId) + QStringLiteral("/members"), options));
}

QCoro::Task<> Api::kickMember(QString chatId, QString userId) {
    co_await call(kDelete, chatPath(chatId) + QStringLiteral("/members/") + seg(userId));
}

// Shares its path with kickMember. PATCH changes the role, DELETE removes the member, so a
// mistaken verb has a very different result.
QCoro::Task<> Api::setMemberRole(QString chatId, QString userId, QString role) {
    const CallOptions options = withBody({{"role", role}});
    co_await call(kPatch, chatPath(chatId) + QStringLiteral("/members/") + seg(userId), options);
}

// The new owner is named in the body, not in the path as in the other member calls.
QCoro::Task<> Api::transferOwnership(QString chatId, QString userId) {
    const CallOptions options = withBody({{"user_id", userId}});
    co_await call(kPost, chatPath(chatId) + QStringLiteral("/transfer"), options);
}

QCoro::Task<QJsonArray> Api::chatBans(QString chatId) {
    co_return co_await callList(kGet, chatPath(chatId) + QStringLiteral("/bans"));
}

QCoro::Task<> Api::unbanMember(QString chatId, QString userId) {
    co_await call(kDelete, chatPath(chatId) + QStringLiteral("/bans/") + seg(userId));
}

// ---- messages ----

QCoro::Task<QJsonArray> Api::messages(QString chatId, int limit) {
    // Only a limit is sent, with no position to continue from, so a longer history needs a larger
    // limit.
    const CallOptions options = withQuery({{QStringLiteral("limit"), QString::number(limit)}});
    co_return co_await callList(kGet, chatPath(chatId) + QStringLiteral("/messages"), options);
}

QCoro::Task<QJsonObject> Api::sendMessage(QString chatId, QString text, Send options) {
    // Measured on what the user typed, because sealing may change the length of the text.
    refuseLongerThan(text, textbounds::kMessage);
    const QString path = chatPath(chatId) + QStringLiteral("/messages");
    // Sealing is awaited, so other coroutines can run before the POST. Two sends started side by
    // side may therefore be posted in either order; await one before starting the next where order
    // matters.
    const SealedText sealed = co_await E2E::seal(chatId, text);
    // The body has to take sealed.text. Using text here would send the plain words along with the
    // envelope.
    JsonBody body{{"text", sealed.text},
                  {"kind", options.kind},
                  {"media_url", orNull(options.mediaUrl)},
                  {"file_name", orNull(options.fileName)},
                  {"reply_to_id", orNull(options.replyToId)},
                  {"forwarded_from", orNull(options.forwardedFrom)}};
    body.addIf("effect", options.effect);
    // The key is sent only for a silent message; an ordinary one carries no "silent": false.
    if (options.silent) body.add("silent", true);
    // Milliseconds since the start of 1970 in UTC, so the moment does not depend on the time zone
    // of the sender: one minute after that start is 60000.
    if (options.openAt) body.add("open_at", options.openAt->toMSecsSinceEpoch());
    body.addIf("story_id", options.storyId);
    body.addIf("enc", sealed.envelope);
    const QJsonObject reply = map(co_await call(kPost, path, withBody(body)));
    // Runs only after the call has returned. A failed request throws first, so no text is
    // remembered for a message that was never accepted. Without an envelope there is nothing to
    // pair the text with.
    if (sealed.envelope) E2E::remember(text, *sealed.envelope);
    co_return reply;
}

QCoro::Task<QJsonObject> Api::editMessage(QString chatId, QString messageId, QString text) {
    refuseLongerThan(text, textbounds::kMessage);
    const QString path = messagePath(chatId, messageId);
    // An edit is sealed afresh. The new text and its envelope belong together, so the envelope of
    // the earlier version cannot be reused.
    const SealedText sealed = co_await E2E::seal(chatId, text);
    JsonBody body{{"text", sealed.text}};
    body.addIf("enc", sealed.envelope);
    const QJsonObject reply = map(co_await call(kPatch, path, withBody(body)));
    // Follows the request for the same reason as in sendMessage: a refused edit must not be
    // remembered as if it had been made.
    if (sealed.envelope) E2E::remember(text, *sealed.envelope);
    co_return reply;
}

QCoro::Task<> Api::deleteMessage(QString chatId, QString messageId) {
    co_await call(kDelete, messagePath(chatId, messageId));
}

QCoro::Task<QJsonArray> Api::react(QString chatId, QString messageId, QString emoji) {
    const CallOptions options = withBody({{"emoji", emoji}});
    const QJsonObject reply =
        map(co_await call(kPost, messagePath(chatId, messageId) + QStringLiteral("/react"), options));
    // Only the reactions are handed back; the rest of the reply is dropped.
    co_return list(reply.value(QLatin1String("reactions")));
}

// One path serves pinning and unpinning, with the flag in the body deciding.
QCoro::Task<> Api::pinMessage(QString chatId, QString messageId, bool pinned) {
    const CallOptions options = withBody({{"pinned", pinned}});
    co_await call(kPost, messagePath(chatId, messageId) + QStringLiteral("/pin"), options);
}

QCoro::Task<> Api::clearHistory(QString chatId, bool all) {
    // The wide scope is called "all" here but "both" in deleteChat, so the two values cannot be
    // swapped.
    const CallOptions options =
        withQuery({{QStringLiteral("scope"), all ? QStringLiteral("all") : QStringLiteral("me")}});
    co_await call(kDelete, chatPath(chatId) + QStringLiteral("/messages"), options);
}

// ---- keys and calls ----

QCoro::Task<QJsonObject> Api::registerKey(QString deviceId, QString publicKey) {
    // Only the public key and the id of its device are sent; the private key has no place in this
    // call.
    const CallOptions options = withBody({{"device_id", deviceId}, {"public_key", publicKey}});
    co_return map(co_await call(kPut, QStringLiteral("/keys"), options));
}

QCoro::Task<QJsonObject> Api::chatKeys(QString chatId) {
    co_return map(co_await call(kGet, chatPath(chatId) + QStringLiteral("/keys")));
}

QCoro::Task<QJsonObject> Api::callPrepare(QString chatId) {
    // The chat id is a query value here, not a piece of the path, so it is passed without seg.
    const CallOptions options = withQuery({{QStringLiteral("chat_id"), chatId}}, 12000);
    co_return map(co_await call(kGet, QStringLiteral("/calls/prepare"), options));
}
