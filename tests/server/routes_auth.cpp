// Sign-in with its further steps, registration, password reset, QR sign-in, token refresh and sessions.
#include "routes.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

using namespace routes;

namespace {

bool looksLikeEmail(const QString& text) {
    // Static, so the pattern is built once and shared by later calls.
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text).hasMatch();
}

// Every call issues a new token pair, so call it only when no sign-in step is left. The answer
// carries the user's own profile too, which saves the client a second request.
QJsonObject sessionAnswer(DemoData& data, const QString& userId, const QString& platform,
                          const QString& deviceId) {
    const auto [access, refresh] = data.issueTokens(userId, platform, deviceId);
    return QJsonObject{{"access_token", access}, {"refresh_token", refresh}, {"user", ownUser(data, userId)}};
}

// Goes straight to the session and never looks at cloudPasswords. Use it where that step is
// already passed or does not apply; otherwise go through afterPassword.
Reply finishSignIn(DemoData& data, const QString& userId, const QString& platform, const QString& deviceId) {
    return Reply::json(sessionAnswer(data, userId, platform, deviceId));
}

// After the password (and the device code, when one was asked): the cloud password step or the session.
QJsonObject afterPasswordAnswer(DemoData& data, const QString& userId, const QString& platform,
                                const QString& deviceId) {
    // With a cloud password set, no tokens are issued yet. The client gets a ticket that proves
    // the first step was passed and brings it back to one of the /auth/login/2fa routes.
    if (data.cloudPasswords.contains(userId)) {
        const QString ticket = QStringLiteral("tk_") + QUuid::createUuid().toString(QUuid::Id128);
        // Keyed by ticket and not by user, so two sign-ins of the same user can wait side by side.
        // Only the user id is kept; platform and device id are not stored with it.
        data.tickets.insert(ticket, userId);
        return QJsonObject{{"needs_password", true},
                           {"ticket", ticket},
                           {"hint", data.cloudPasswords.value(userId).value("hint")}};
    }
    return sessionAnswer(data, userId, platform, deviceId);
}

Reply afterPassword(DemoData& data, const QString& userId, const QString& platform, const QString& deviceId) {
    return Reply::json(afterPasswordAnswer(data, userId, platform, deviceId));
}

// The user whose login and password match, or a reply that says why not.
std::optional<QString> checkPassword(DemoData& data, const QJsonObject& body, Reply& refused) {
    // The login is trimmed, but the password below is compared exactly as sent, because spaces may
    // be part of it.
    const QString login = body.value("login").toString().trimmed();
    if (login.isEmpty()) {
        refused = Reply::validation(422, "login", QStringLiteral("Введите логин или почту"));
        return std::nullopt;
    }
    const QString userId = data.findLogin(login);
    // The empty id has to be tested first: for an unknown user the stored password reads as an
    // empty string, which would equal a password missing from the request. Both cases get one
    // answer, so the reply does not tell whether the login exists.
    if (userId.isEmpty() || data.passwords.value(userId) != body.value("password").toString()) {
        refused = Reply::error(401, QStringLiteral("Неверный логин или пароль"));
        return std::nullopt;
    }
    // Tested after the password, so only someone who knows the password learns that the account is
    // blocked.
    if (data.banned.contains(userId)) {
        refused = Reply::error(403, QStringLiteral("Аккаунт заблокирован"));
        return std::nullopt;
    }
    return userId;
}

// Eight characters to type on the phone, without look-alikes (0/O, 1/I).
QString qrCode() {
    // 24 letters and 8 digits make 32 characters, so eight of them give 32^8, about 1.1 trillion
    // codes. The upper limit of bounded() is exclusive, so the index runs from 0 to 31.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString code;
    for (int i = 0; i < 8; ++i)
        code += alphabet.at(QRandomGenerator::global()->bounded(alphabet.size()));
    return code;
}

} // namespace

// The handlers keep a reference to the server, so it must outlive its routes. Whatever has to
// survive between two requests (tickets, known devices, waiting QR sign-ins, sessions) lives in
// server.data(), and each step of a sign-in finds the previous one there.
void installAuthRoutes(TestServer& server) {
    server.route("POST", "/auth/login", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        const QJsonObject in = body(request);
        Reply refused;
        const std::optional<QString> userId = checkPassword(data, in, refused);
        if (!userId) return refused;
        const QString deviceId = in.value("device_id").toString();
        // value() reads without adding an empty entry for the user. A request without a device id
        // counts as a new device, since the verify route never stores an empty id.
        if (data.codeOnNewDevice.contains(*userId) && !data.knownDevices.value(*userId).contains(deviceId)) {
            // Nothing is remembered about this attempt and no ticket is given, so the client must
            // send login and password again together with the code.
            return Reply::json(
                QJsonObject{{"needs_code", true},
                            {"email_masked", maskEmail(data.users[*userId].value("email").toString())},
                            {"sent_to_chat", false},
                            {"sent_to_email", true}});
        }
        return afterPassword(data, *userId, in.value("platform").toString(), deviceId);
    });

    server.route("POST", "/auth/login/verify", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        const QJsonObject in = body(request);
        Reply refused;
        // The password is checked again because /auth/login left no trace of having accepted it.
        const std::optional<QString> userId = checkPassword(data, in, refused);
        if (!userId) return refused;
        if (in.value("code").toString().trimmed() != DemoData::kCode)
            return Reply::error(400, QStringLiteral("Неверный код"));
        const QString deviceId = in.value("device_id").toString();
        // The device is remembered as soon as the code is right, before the cloud password step.
        // Someone who stops at that step is not asked for a code on this device next time. The
        // contains() test keeps the list free of duplicates.
        if (!deviceId.isEmpty() && !data.knownDevices[*userId].contains(deviceId))
            data.knownDevices[*userId].append(deviceId);
        return afterPassword(data, *userId, in.value("platform").toString(), deviceId);
    });

    server.route("POST", "/auth/login/2fa", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        const QJsonObject in = body(request);
        const QString ticket = in.value("ticket").toString();
        if (!data.tickets.contains(ticket))
            return Reply::error(400, QStringLiteral("Вход устарел, начни заново"));
        const QString userId = data.tickets.value(ticket);
        // A wrong password returns before the ticket is removed, so the client can try again
        // without starting over.
        if (data.cloudPasswords.value(userId).value("password").toString() != in.value("password").toString())
            return Reply::error(400, QStringLiteral("Неверный облачный пароль"));
        // From here on the ticket is spent; using it a second time gets the answer for an outdated
        // sign-in.
        data.tickets.remove(ticket);
        return finishSignIn(data, userId, QStringLiteral("Windows"), QString());
    });

    // Only looks up where the code goes and shows the address masked. The ticket stays valid,
    // because the reset route needs it next.
    server.route("POST", "/auth/login/2fa/forgot", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        const QString ticket = body(request).value("ticket").toString();
        if (!data.tickets.contains(ticket))
            return Reply::error(400, QStringLiteral("Вход устарел, начни заново"));
        const QString email = data.users.value(data.tickets.value(ticket)).value("email").toString();
        return Reply::json(QJsonObject{{"email_masked", maskEmail(email)}});
    });

    server.route("POST", "/auth/login/2fa/reset", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        const QJsonObject in = body(request);
        const QString ticket = in.value("ticket").toString();
        if (!data.tickets.contains(ticket))
            return Reply::error(400, QStringLiteral("Вход устарел, начни заново"));
        // Has to come before take() below, or one mistyped code would cost the client its ticket.
        if (in.value("code").toString().trimmed() != DemoData::kCode)
            return Reply::error(400, QStringLiteral("Неверный код"));
        const QString userId = data.tickets.take(ticket);
        // The entry in cloudPasswords is what makes afterPasswordAnswer ask for the extra step;
        // the two user fields below are what the profile says about it. Change them together, or
        // the profile and the sign-in will disagree.
        data.cloudPasswords.remove(userId);
        data.users[userId]["has_cloud_password"] = false;
        data.users[userId]["cloud_password_hint"] = QJsonValue::Null;
        return finishSignIn(data, userId, QStringLiteral("Windows"), QString());
    });

    // A check ahead of registration: the client learns about a bad or taken name and address
    // before it asks the user for a code. Nothing is reserved or stored here.
    server.route("POST", "/auth/register/code", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        const QJsonObject in = body(request);
        const QString username = in.value("username").toString().trimmed();
        // Lower-cased here and in /auth/register alike, so both routes look up the same spelling
        // and the account is stored with it.
        const QString email = in.value("email").toString().trimmed().toLower();
        if (!validHandle(username))
            return Reply::validation(422, "username", QStringLiteral("Недопустимый логин"));
        if (!looksLikeEmail(email))
            return Reply::validation(422, "email", QStringLiteral("Недопустимая почта"));
        if (!data.findLogin(username).isEmpty())
            return Reply::error(409, QStringLiteral("Этот логин уже занят"));
        if (!data.findLogin(email).isEmpty())
            return Reply::error(409, QStringLiteral("Эта почта уже занята"));
        // With required set to false the client can go straight to /auth/register, which then
        // ignores the code.
        if (!data.registrationCodeRequired) return Reply::json(QJsonObject{{"required", false}});
        return Reply::json(QJsonObject{{"required", true}, {"email_masked", maskEmail(email)}});
    });

    server.route("POST", "/auth/register", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        const QJsonObject in = body(request);
        const QString username = in.value("username").toString().trimmed();
        const QString email = in.value("email").toString().trimmed().toLower();
        const QString password = in.value("password").toString();
        // The checks of /auth/register/code are repeated because that route reserves nothing: the
        // name may have been taken in between, and a client may never have called it.
        if (!validHandle(username))
            return Reply::validation(422, "username", QStringLiteral("Недопустимый логин"));
        if (!looksLikeEmail(email))
            return Reply::validation(422, "email", QStringLiteral("Недопустимая почта"));
        // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
        // counts as two. The password is not trimmed.
        if (password.size() < 8)
            return Reply::validation(422, "password", QStringLiteral("Слишком короткий пароль"));
        if (!data.findLogin(username).isEmpty())
            return Reply::error(409, QStringLiteral("Этот логин уже занят"));
        if (!data.findLogin(email).isEmpty())
            return Reply::error(409, QStringLiteral("Эта почта уже занята"));
        if (data.registrationCodeRequired && in.value("code").toString().trimmed() != DemoData::kCode)
            return Reply::error(400, QStringLiteral("Неверный код подтверждения"));
        // An id is drawn only after every check has passed, so a refused request leaves no
        // half-made account.
        const QString userId = data.newId(QStringLiteral("u"));
        QString name = in.value("display_name").toString().trimmed();
        if (name.isEmpty()) name = username;
        // The profile and the password sit in separate tables under the same id, and checkPassword
        // needs both to let the user in again.
        data.users.insert(userId, DemoData::makeUser(userId, username, name, email));
        data.passwords.insert(userId, password);
        // The account is brand new and has no cloud password, so the session can follow directly.
        return finishSignIn(data, userId, in.value("platform").toString(), in.value("device_id").toString());
    });

    // There is nothing to prepare: the reset route compares with the fixed DemoData::kCode, not
    // with a code made for this address.
    server.route("POST", "/auth/password/forgot", [](const Request&, const QStringList&) {
        // The same answer whether or not the address is known.
        return Reply::json(QJsonObject{{"ok", true}});
    });

    server.route("POST", "/auth/password/reset", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        const QJsonObject in = body(request);
        const QString userId = data.findLogin(in.value("email").toString());
        // An unknown address gets the same answer as a wrong code, in line with the forgot route.
        if (userId.isEmpty() || in.value("code").toString().trimmed() != DemoData::kCode)
            return Reply::error(400, QStringLiteral("Неверный код"));
        // The refusal names the field "password", although the request calls it "new_password".
        if (in.value("new_password").toString().size() < 8)
            return Reply::validation(422, "password", QStringLiteral("Слишком короткий пароль"));
        data.passwords.insert(userId, in.value("new_password").toString());
        return Reply::json(QJsonObject{{"ok", true}});
    });

    server.route("POST", "/auth/qr/start", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        const QJsonObject in = body(request);
        const QString token = QStringLiteral("qr_") + QUuid::createUuid().toString(QUuid::Id128);
        const QString code = qrCode();
        // Platform and device id are stored now because the session is opened later, by the
        // polling route, which reads them from this entry. The tokens are random and carry no
        // order, so the rising serial records which sign-in is newer.
        data.qrLogins.insert(token, QJsonObject{{"status", "pending"},
                                                {"code", code},
                                                {"serial", ++data.qrSerial},
                                                {"platform", in.value("platform")},
                                                {"device_id", in.value("device_id")}});
        // The client polls with the token, which is also inside the QR text; the short code is the
        // alternative for typing by hand.
        return Reply::json(QJsonObject{
            {"token", token}, {"code", code}, {"qr", QString(QStringLiteral("quorvane://login/") + token)}});
    });

    server.route("GET", "/auth/qr/{token}", [&server](const Request&, const QStringList& captures) {
        DemoData& data = server.data();
        const QString token = captures.value(0);
        // A token that was never issued and one whose approval was already collected look the same
        // here: both read as expired.
        if (!data.qrLogins.contains(token)) return Reply::json(QJsonObject{{"status", "expired"}});
        const QJsonObject login = data.qrLogins.value(token);
        // Any state before approval is passed on as it stands, and the entry stays for the next
        // poll.
        if (login.value("status").toString() != QLatin1String("approved"))
            return Reply::json(QJsonObject{{"status", login.value("status")}});
        // The approval is handed out once; the next poll with this token gets "expired". The copy
        // in login stays usable after the removal.
        data.qrLogins.remove(token);
        const QString userId = login.value("user_id").toString();
        const QString deviceId = login.value("device_id").toString();
        QJsonObject answer;
        // Approval on the phone replaces the password only. The device code and the cloud password
        // are still asked, as in /auth/login. With needs_code the client gets no ticket, so it
        // goes on through /auth/login/verify, which wants login and password.
        if (data.codeOnNewDevice.contains(userId) && !data.knownDevices.value(userId).contains(deviceId)) {
            answer = QJsonObject{{"needs_code", true},
                                 {"email_masked", maskEmail(data.users[userId].value("email").toString())}};
        } else {
            answer = afterPasswordAnswer(data, userId, login.value("platform").toString(), deviceId);
        }
        // Added to whichever answer was built (code, cloud password or session), so the client can
        // tell it from a waiting poll. This is why afterPasswordAnswer returns an object and not a
        // finished Reply.
        answer.insert("status", "approved");
        return Reply::json(answer);
    });

    // The phone's side, for trying the QR sign-in by hand against the demo server: the newest waiting QR
    // sign-in is scanned, or approved for a demo account ({"login": "alice"}).
    server.route("POST", "/dev/qr/scan", [&server](const Request&, const QStringList&) {
        DemoData& data = server.data();
        const QString token = data.newestQr();
        if (token.isEmpty()) return Reply::error(404, QStringLiteral("Нет ожидающего входа по QR-коду"));
        data.scanQr(token);
        return Reply::json(QJsonObject{{"token", token}});
    });

    server.route("POST", "/dev/qr/approve", [&server](const Request& request, const QStringList&) {
        DemoData& data = server.data();
        // The account is looked up first, so a mistyped login leaves the waiting sign-in
        // untouched.
        const QString userId = data.findLogin(body(request).value("login").toString().trimmed());
        if (userId.isEmpty()) return Reply::error(404, QStringLiteral("Нет такого аккаунта"));
        const QString token = data.newestQr();
        if (token.isEmpty()) return Reply::error(404, QStringLiteral("Нет ожидающего входа по QR-коду"));
        // No tokens are issued here; the waiting client gets its session from its next poll of
        // /auth/qr/{token}.
        data.approveQr(token, userId);
        return Reply::json(QJsonObject{{"token", token}, {"user_id", userId}});
    });

    server.route("POST", "/auth/refresh", [&server](const Request& request, const QStringList&) {
        // Both tokens come back new, so the client has to replace both of its stored ones. An
        // empty result means the refresh token was not accepted, and the client must sign in
        // again.
        const auto pair = server.data().rotateTokens(body(request).value("refresh_token").toString());
        if (!pair) return Reply::error(401, QStringLiteral("Сессия истекла, войди снова"));
        return Reply::json(QJsonObject{{"access_token", pair->first}, {"refresh_token", pair->second}});
    });

    // Opens a further session for a user who is already signed in. The bearer token stands for all
    // the steps, so neither device code nor cloud password is asked, and this handler does not end
    // the session that made the request.
    server.route(
        "POST", "/auth/session",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            const QJsonObject in = body(request);
            return finishSignIn(server.data(), userId, in.value("platform").toString(),
                                in.value("device_id").toString());
        }));

    server.route("POST", "/auth/logout",
                 signedIn(server, [&server](const Request& request, const QStringList&, const QString&) {
                     DemoData& data = server.data();
                     // The session is found through the token of the request itself, so signing
                     // out here leaves the user's other sessions alone.
                     data.endSession(data.sessionOfToken.value(request.bearer()));
                     return Reply::json(QJsonObject{{"ok", true}});
                 }));

    server.route("GET", "/auth/login_events",
                 signedIn(server, [&server](const Request&, const QStringList&, const QString& userId) {
                     return Reply::json(server.data().loginEvents.value(userId));
                 }));

    server.route(
        "GET", "/sessions",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            const DemoData& data = server.data();
            const QString current = data.sessionOfToken.value(request.bearer());
            QJsonArray list;
            for (const QJsonObject& session : data.sessions) {
                // The table holds the sessions of all users, so the owner has to be compared for
                // each one.
                if (session.value("user_id").toString() != userId) continue;
                // The fields are picked one by one, so anything else stored in a session stays out
                // of the answer. "current" is true only for the session whose token made this
                // request.
                list.append(QJsonObject{{"id", session.value("id")},
                                        {"platform", session.value("platform")},
                                        {"city", session.value("city")},
                                        {"ip", session.value("ip")},
                                        {"current", session.value("id").toString() == current},
                                        {"last_active", session.value("last_active")}});
            }
            return Reply::json(list);
        }));

    server.route(
        "DELETE", "/sessions/{id}",
        signedIn(server, [&server](const Request&, const QStringList& captures, const QString& userId) {
            DemoData& data = server.data();
            const QString sessionId = captures.value(0);
            // An unknown id reads as an empty owner and fails the same comparison as another
            // user's session. Both get 404, so the answer does not reveal that a foreign session
            // exists.
            if (data.sessions.value(sessionId).value("user_id").toString() != userId)
                return Reply::error(404, QStringLiteral("Сеанс не найден"));
            data.endSession(sessionId);
            // Sent after the session has ended, so a client that reloads its list on this event no
            // longer gets the old state.
            server.sendToUser(userId, QJsonObject{{"type", "sessions_changed"}});
            return Reply::empty();
        }));

    server.route(
        "DELETE", "/sessions",
        signedIn(server, [&server](const Request& request, const QStringList&, const QString& userId) {
            DemoData& data = server.data();
            const QString current = data.sessionOfToken.value(request.bearer());
            // keys() returns a separate list, so the loop does not walk data.sessions itself while
            // endSession works on it.
            const QStringList ids = data.sessions.keys();
            for (const QString& id : ids) {
                // With A the current session, B another of the same user and C someone else's,
                // only B is ended.
                if (id != current && data.sessions.value(id).value("user_id").toString() == userId)
                    data.endSession(id);
            }
            // One event after the loop covers all ended sessions; it is sent even when there was
            // none to end.
            server.sendToUser(userId, QJsonObject{{"type", "sessions_changed"}});
            return Reply::empty();
        }));
}
