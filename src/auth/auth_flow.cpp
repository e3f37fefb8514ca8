#include "auth/auth_flow.h"
#include "auth/two_factor_screen.h"
#include "auth/verify_code_screen.h"
#include "core/app_state.h"
#include "core/errors.h"
#include "core/record_readers.h"
#include "ui/navigator.h"
#include "ui/routes.h"

#include <QJsonValue>
#include <QPointer>
#include <QRegularExpression>

namespace {

using records::flagOf;

// A text that may be absent (then ""), but not of another type.
QString optionalText(const QJsonObject& answer, const char* key) {
    const QJsonValue value = answer.value(QLatin1String(key));
    if (value.isUndefined()) return {};
    if (!value.isString()) throw FormatError(QStringLiteral("%1 is not a text").arg(QLatin1String(key)));
    return value.toString();
}

void requireSession(const QJsonObject& answer) {
    if (!answer.value(QLatin1String("access_token")).isString())
        throw FormatError(QStringLiteral("no access token"));
    if (!answer.value(QLatin1String("user")).isObject()) throw FormatError(QStringLiteral("no user"));
}

} // namespace

AuthResponse AuthResponse::read(const QJsonObject& answer) {
    AuthResponse r;
    if (flagOf(answer.value(QLatin1String("needs_code")))) {
        r.form = Form::NeedsCode;
        r.emailMasked = optionalText(answer, "email_masked");
        r.sentToChat = flagOf(answer.value(QLatin1String("sent_to_chat")));
        const QJsonValue sentToEmail = answer.value(QLatin1String("sent_to_email"));
        r.sentToEmail = !(sentToEmail.isBool() && !sentToEmail.toBool());
    } else if (flagOf(answer.value(QLatin1String("needs_password")))) {
        r.form = Form::NeedsPassword;
        const QJsonValue ticket = answer.value(QLatin1String("ticket"));
        if (!ticket.isString()) throw FormatError(QStringLiteral("no ticket"));
        r.ticket = ticket.toString();
        r.hint = optionalText(answer, "hint");
    } else {
        r.form = Form::Finished;
        requireSession(answer);
    }
    return r;
}

QCoro::Task<> continueLogin(QWidget* context, QJsonObject answer, QString login, QString password) {
    const AuthResponse step = AuthResponse::read(answer);
    if (step.form == AuthResponse::Form::Finished) {
        co_await finishLogin(context, answer);
        co_return;
    }
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return;
    QWidget* page = nullptr;
    if (step.form == AuthResponse::Form::NeedsCode)
        page = new VerifyCodeScreen(login, password, step.emailMasked, step.sentToChat, step.sentToEmail);
    else
        page = new TwoFactorScreen(step.ticket, step.hint);
    // Until the page is popped, or removed when the sign-in finishes.
    co_await nav->pushForResult(page);
}

QCoro::Task<> finishLogin(QWidget* context, QJsonObject answer, bool isNewUser) {
    Q_UNUSED(context); // toasts about a failure are the caller's; the landing does not depend on the page
    // An answer that cannot become a session fails before anything is stored.
    requireSession(answer);
    AppState& app = AppState::instance();
    if (!isNewUser) app.setOnboardingDone();
    co_await app.saveAuthResponse(answer);
    // The session is in force now: whatever page started this, the shell takes the whole window, so
    // neither the sign-in pages nor the previous account's shell stay on screen.
    routes::enterHome();
}

bool isEmailAddress(const QString& address) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(address).hasMatch();
}
