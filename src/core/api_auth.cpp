// Sign-in, sessions, the own account and other people.
#include "core/api.h"
#include "core/api_net.h"
#include "core/api_profile.h"

using namespace apinet;

namespace {

// Sign-in requests go without the bearer token, so their 401 is an ordinary failure.
Api::CallOptions signIn(JsonBody body) {
    // The body is this function's own copy, so moving it out leaves the caller's variable
    // untouched; registerAccount passes a named one.
    Api::CallOptions options = withBody(std::move(body));
    // This has to follow withBody, which creates the options. Calls made before there is a session
    // must come through here or switch auth off themselves, as qrPoll does.
    options.auth = false;
    return options;
}

} // namespace

// ---- sign-in, registration, password reset ----

QCoro::Task<QJsonObject> Api::login(QString login, QString password, QString deviceId, QString platform) {
    // The reply is handed on unread. Whether the sign-in is finished or needs another step is for
    // the caller to find out.
    const CallOptions options =
        signIn({{"login", login}, {"password", password}, {"device_id", deviceId}, {"platform", platform}});
    co_return map(co_await call(kPost, QStringLiteral("/auth/login"), options));
}

// Sends the login and password again together with the code, since nothing is kept here between
// the steps. The caller has to hold on to both until this call is done.
QCoro::Task<QJsonObject> Api::loginVerify(QString login, QString password, QString code, QString deviceId,
                                          QString platform) {
    const CallOptions options = signIn({{"login", login},
                                        {"password", password},
                                        {"code", code},
                                        {"device_id", deviceId},
                                        {"platform", platform}});
    co_return map(co_await call(kPost, QStringLiteral("/auth/login/verify"), options));
}

// The ticket takes the place of the login, so the account name is not sent again in this step or
// in the two that follow.
QCoro::Task<QJsonObject> Api::login2fa(QString ticket, QString password) {
    const CallOptions options = signIn({{"ticket", ticket}, {"password", password}});
    co_return map(co_await call(kPost, QStringLiteral("/auth/login/2fa"), options));
}

QCoro::Task<QJsonObject> Api::login2faForgot(QString ticket) {
    const CallOptions options = signIn({{"ticket", ticket}});
    co_return map(co_await call(kPost, QStringLiteral("/auth/login/2fa/forgot"), options));
}

// Goes with login2faForgot and takes the same kind of ticket plus a code. No new password is part
// of this request.
QCoro::Task<QJsonObject> Api::login2faReset(QString ticket, QString code) {
    const CallOptions options = signIn({{"ticket", ticket}, {"code", code}});
    co_return map(co_await call(kPost, QStringLiteral("/auth/login/2fa/reset"), options));
}

// Comes before registerAccount and needs no password yet, only the address and the name.
QCoro::Task<QJsonObject> Api::registerCode(QString email, QString username) {
    const CallOptions options = signIn({{"email", email}, {"username", username}});
    co_return map(co_await call(kPost, QStringLiteral("/auth/register/code"), options));
}

QCoro::Task<QJsonObject> Api::registerAccount(Registration r) {
    JsonBody body{{"username", r.username},
                  {"email", r.email},
                  {"password", r.password},
                  {"display_name", r.displayName}};
    // Kept out of the list above because it is optional: without a value the key is absent from
    // the body, not null.
    body.addIf("code", r.code);
    body.add("device_id", r.deviceId).add("platform", r.platform);
    co_return map(co_await call(kPost, QStringLiteral("/auth/register"), signIn(body)));
}

QCoro::Task<> Api::passwordForgot(QString email) {
    const CallOptions options = signIn({{"email", email}});
    co_await call(kPost, QStringLiteral("/auth/password/forgot"), options);
}

// The address is sent again beside the code, because no state from passwordForgot is kept here to
// link the two requests.
QCoro::Task<> Api::passwordReset(QString email, QString code, QString newPassword) {
    const CallOptions options = signIn({{"email", email}, {"code", code}, {"new_password", newPassword}});
    co_await call(kPost, QStringLiteral("/auth/password/reset"), options);
}

// The device and the platform must be given now: the later polls carry nothing but the token.
QCoro::Task<QJsonObject> Api::qrStart(QString deviceId, QString platform) {
    const CallOptions options = signIn({{"device_id", deviceId}, {"platform", platform}});
    co_return map(co_await call(kPost, QStringLiteral("/auth/qr/start"), options));
}

QCoro::Task<QJsonObject> Api::qrPoll(QString token) {
    // Built by hand because signIn always makes a body and this GET has none. Auth still has to be
    // off, as nobody is signed in while polling.
    CallOptions options;
    options.auth = false;
    // Each poll gives up after 10 seconds, so a stalled one does not hold up the next for long.
    options.timeoutMs = 10000;
    QJsonObject reply = map(co_await call(kGet, QStringLiteral("/auth/qr/") + seg(token), options));
    // A status that is missing or not a string counts as still waiting: {} and {"status": 7} both
    // become "pending", while any string is left as it came. Callers can therefore read a string
    // without checking. A failed request still throws and is not turned into "pending".
    if (!reply.value(QLatin1String("status")).isString())
        reply.insert(QStringLiteral("status"), QStringLiteral("pending"));
    co_return reply;
}

// ---- session and sessions ----

QCoro::Task<QJsonObject> Api::upgradeSession(QString deviceId, QString platform) {
    // Uses withBody and not signIn, so the request keeps the bearer token; without it the server
    // could not tell which session is meant.
    const CallOptions options = withBody({{"device_id", deviceId}, {"platform", platform}});
    co_return map(co_await call(kPost, QStringLiteral("/auth/session"), options));
}

// Await this before the local token is dropped, since the request needs it to name the session
// that ends.
QCoro::Task<> Api::logoutServer() {
    CallOptions options;
    // Limits how long signing out can hang on a dead connection to 6 seconds.
    options.timeoutMs = 6000;
    // Only QuorvaneError is swallowed. An exception of another type still reaches the caller and
    // would interrupt the local part of signing out.
    try {
        co_await raw(kPost, QStringLiteral("/auth/logout"), options);
    } catch (const QuorvaneError&) {
        // Signing out goes on locally whatever the server says.
    }
}

QCoro::Task<QJsonArray> Api::loginEvents() {
    co_return co_await callList(kGet, QStringLiteral("/auth/login_events"));
}

QCoro::Task<QJsonArray> Api::sessions() {
    co_return co_await callList(kGet, QStringLiteral("/sessions"));
}

// The id in the path is what limits this to one session; the same verb on the bare path is
// terminateOtherSessions.
QCoro::Task<> Api::terminateSession(QString id) {
    co_await call(kDelete, QStringLiteral("/sessions/") + seg(id));
}

// No id is sent, so the server has to work out from the request itself which session is the
// current one and stays.
QCoro::Task<> Api::terminateOtherSessions() {
    co_await call(kDelete, QStringLiteral("/sessions"));
}

// ---- own account ----

QCoro::Task<QJsonObject> Api::me() {
    co_return map(co_await call(kGet, QStringLiteral("/me")));
}

QCoro::Task<QJsonObject> Api::updateMe(QJsonObject fields) {
    // The conversion also picks the other overload, which holds the length check. Passing fields
    // unconverted would call this same method again without end.
    co_return co_await updateMe(JsonBody::from(fields));
}

QCoro::Task<QJsonObject> Api::updateMe(JsonBody fields) {
    // Must stay ahead of the std::move below: a moved-from body may be empty, and then the check
    // would find nothing to refuse.
    refuseLongFields(fields);
    co_return map(co_await call(kPatch, QStringLiteral("/me"), withBody(std::move(fields))));
}

QCoro::Task<> Api::deleteMe() {
    co_await call(kDelete, QStringLiteral("/me"));
}

QCoro::Task<QJsonObject> Api::setPrivacy(Privacy privacy) {
    // "values" goes out in every case, as {} when the caller set none, while read_receipts appears
    // only when set. Changing the receipts alone sends {"values": {}, "read_receipts": true}.
    JsonBody body{{"values", privacy.values.value_or(QJsonObject())}};
    body.addIf("read_receipts", privacy.readReceipts);
    co_return map(co_await call(kPut, QStringLiteral("/me/privacy"), withBody(body)));
}

QCoro::Task<QJsonObject> Api::setNotify(QJsonObject switches) {
    // The object is sent whole and unfiltered, and without the check for long fields that updateMe
    // makes.
    co_return map(co_await call(kPut, QStringLiteral("/me/notify"), withBody(JsonBody::from(switches))));
}

QCoro::Task<QJsonObject> Api::setCloudPassword(std::optional<QString> current,
                                               std::optional<QString> newPassword,
                                               std::optional<QString> hint) {
    // All three keys are listed each time, with null for what the caller left out, so an absent
    // value stays different from an empty string. Giving only a new password sends null for both
    // current and hint.
    const CallOptions options =
        withBody({{"current", orNull(current)}, {"new", orNull(newPassword)}, {"hint", orNull(hint)}});
    co_return map(co_await call(kPut, QStringLiteral("/me/cloud_password"), options));
}

// Separate from the cloud password in path and shape: here both the old and the new password are
// required.
QCoro::Task<> Api::changePassword(QString oldPassword, QString newPassword) {
    const CallOptions options = withBody({{"old_password", oldPassword}, {"new_password", newPassword}});
    co_await call(kPost, QStringLiteral("/me/password"), options);
}

// First of two steps. The password is asked for here only; changeEmailConfirm sends the address
// and the code.
QCoro::Task<QJsonObject> Api::changeEmailStart(QString newEmail, QString password) {
    const CallOptions options = withBody({{"new_email", newEmail}, {"password", password}});
    co_return map(co_await call(kPost, QStringLiteral("/me/email"), options));
}

// newEmail has to be the address given to changeEmailStart, as it is not remembered here in
// between.
QCoro::Task<QJsonObject> Api::changeEmailConfirm(QString newEmail, QString code) {
    const CallOptions options = withBody({{"new_email", newEmail}, {"code", code}});
    co_return map(co_await call(kPost, QStringLiteral("/me/email/confirm"), options));
}

// ---- people ----

QCoro::Task<QJsonObject> Api::userProfile(QString id) {
    co_return map(co_await call(kGet, QStringLiteral("/users/") + seg(id)));
}

QCoro::Task<QJsonArray> Api::searchUsers(QString text) {
    const CallOptions options = withSearch(text);
    co_return co_await callList(kGet, QStringLiteral("/users/search"), options);
}

QCoro::Task<> Api::blockUser(QString id) {
    co_await call(kPost, QStringLiteral("/users/") + seg(id) + QStringLiteral("/block"));
}

// Same path as blockUser; DELETE lifts what POST set.
QCoro::Task<> Api::unblockUser(QString id) {
    co_await call(kDelete, QStringLiteral("/users/") + seg(id) + QStringLiteral("/block"));
}

QCoro::Task<QJsonArray> Api::blockedUsers() {
    co_return co_await callList(kGet, QStringLiteral("/users/blocks"));
}

QCoro::Task<QJsonObject> Api::userGifts(QString id) {
    co_return map(co_await call(kGet, QStringLiteral("/users/") + seg(id) + QStringLiteral("/gifts")));
}

QCoro::Task<QJsonArray> Api::userPosts(QString id) {
    co_return co_await callList(kGet, QStringLiteral("/users/") + seg(id) + QStringLiteral("/posts"));
}

// Carries no user id although the path lies under /users, so it applies to the account that is
// signed in.
QCoro::Task<QJsonObject> Api::setHandle(QString handle) {
    const CallOptions options = withBody({{"handle", handle}});
    co_return map(co_await call(kPost, QStringLiteral("/users/handle"), options));
}
