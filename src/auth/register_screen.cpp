/*
 * Builds the registration form and takes its values through to a signed-in account. Submitting
 * checks the values locally, then asks the server whether the address needs a code. If not, the
 * account is registered straight away; if so, a code page is pushed and given callables that
 * register or ask for another code. Either way the server's answer goes to the shared login
 * finish. The busy flag admits one submission at a time, and after a wait the code makes sure its
 * page is still open before going on.
 */
#include "auth/register_screen.h"
#include "auth/auth_flow.h"
#include "auth/auth_header.h"
#include "auth/verify_code_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "settings/legal_screen.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/routes.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Compiled once, on first use. "ab" is too short and "a-b" has a foreign character, while "ab_1"
// passes. The upper bound of 32 is also the field's maximum length and appears in the refusal
// text, so the three change together.
const QRegularExpression& nickPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[a-zA-Z0-9_]{3,32}$"));
    return pattern;
}

// The repeated password stays behind: it serves only the local comparison. An empty optional as
// the code means that the server asked for none.
Api::Registration registrationOf(const RegisterScreen::Values& v, std::optional<QString> code) {
    AppState& app = AppState::instance();
    return {.username = v.login,
            .email = v.email,
            .password = v.password,
            .displayName = v.name,
            .code = std::move(code),
            .deviceId = app.deviceId(),
            .platform = app.platform()};
}

// The code page's check: everything by value, since the page and its callable may go meanwhile.
QCoro::Task<> registerWithCode(RegisterScreen::Values values, QPointer<QWidget> codePage, QString code) {
    // An error raised here goes to whoever awaits this check, not to the form's own toast.
    const QJsonObject answer = co_await Api::registerAccount(registrationOf(values, code));
    if (!isPageOpen(codePage)) co_return;
    // The login goes on from the code page, the page on top at this moment, and not from the form
    // under it.
    co_await finishLogin(codePage, answer, true);
}

QCoro::Task<> askCodeAgain(QString email, QString login) {
    // The same request that submit() makes first, but with its reply ignored. The arguments are
    // held by value because the caller's copies may be gone before it ends.
    co_await Api::registerCode(email, login);
}

} // namespace

RegisterScreen::RegisterScreen(QWidget* parent)
    : AuthPage(true, QString(), 24, parent) {
    setObjectName(QStringLiteral("register"));
    m_header = new AuthHeader(QStringLiteral("Новый аккаунт"),
                              QStringLiteral("На почту придёт код подтверждения.\nПотом он же будет "
                                             "защищать вход с новых устройств"),
                              bold(icons::userPlus));
    column()->addSpacing(16);
    column()->addWidget(new FadeSlideIn(m_header, 0));
    column()->addSpacing(28);

    AppTextField::Options nameOptions;
    nameOptions.prefixIcon = bold(icons::smiley);
    nameOptions.maxLength = kMaxNameLength;
    nameOptions.keyboard = KeyboardKind::Name;
    m_name = new AppTextField(QStringLiteral("Имя"), nameOptions);
    m_name->setObjectName(QStringLiteral("nameField"));
    column()->addWidget(new FadeSlideIn(m_name, 60));
    column()->addSpacing(12);

    AppTextField::Options emailOptions;
    emailOptions.prefixIcon = bold(icons::envelopeSimple);
    emailOptions.keyboard = KeyboardKind::Email;
    m_email = new AppTextField(QStringLiteral("Почта"), emailOptions);
    m_email->setObjectName(QStringLiteral("emailField"));
    column()->addWidget(new FadeSlideIn(m_email, 120));
    column()->addSpacing(12);

    AppTextField::Options loginOptions;
    loginOptions.prefixIcon = bold(icons::at);
    loginOptions.maxLength = kMaxLoginLength;
    m_login = new AppTextField(QStringLiteral("Логин для входа (латиница)"), loginOptions);
    m_login->setObjectName(QStringLiteral("loginField"));
    column()->addWidget(new FadeSlideIn(m_login, 180));
    column()->addSpacing(12);

    // Made before the password field, which takes it as its suffix. The crossed-out eye goes with
    // fields that start out hidden.
    m_eye = new IconButton(bold(icons::eyeSlash), [this] { flipHidden(); });
    m_eye->setObjectName(QStringLiteral("eyeButton"));
    AppTextField::Options passwordOptions;
    passwordOptions.prefixIcon = bold(icons::lock);
    // Both password fields start obscured to match the initial value of m_hidden; otherwise the
    // first press of the eye would change nothing in them.
    passwordOptions.obscure = true;
    passwordOptions.suffix = m_eye;
    m_password = new AppTextField(QStringLiteral("Пароль (от 8 символов)"), passwordOptions);
    m_password->setObjectName(QStringLiteral("passwordField"));
    column()->addWidget(new FadeSlideIn(m_password, 240));
    column()->addSpacing(12);

    AppTextField::Options repeatOptions;
    repeatOptions.prefixIcon = bold(icons::password);
    repeatOptions.obscure = true;
    repeatOptions.onSubmit = [this](const QString&) { fireAndForget(submit()); };
    m_repeat = new AppTextField(QStringLiteral("Повтори пароль"), repeatOptions);
    m_repeat->setObjectName(QStringLiteral("repeatField"));
    column()->addWidget(new FadeSlideIn(m_repeat, 300));
    column()->addSpacing(24);

    m_submit = new PrimaryButton(QStringLiteral("Создать аккаунт"), [this] { fireAndForget(submit()); });
    m_submit->setObjectName(QStringLiteral("submitButton"));
    column()->addWidget(new FadeSlideIn(m_submit, 380));
    column()->addSpacing(16);
    column()->addWidget(buildTermsRow());
    column()->addStretch();
}

QWidget* RegisterScreen::buildTermsRow() {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // No spacing in the row, since the text already ends with a space before the link.
    row->setSpacing(0);
    row->addStretch();
    row->addWidget(new TextLabel(QStringLiteral("Создавая аккаунт, ты принимаешь "),
                                 {.size = 12.5, .role = TextRole::Subtle}),
                   0, Qt::AlignVCenter);
    m_terms = new AuthTextButton(QStringLiteral("условия использования"), [this] { openTerms(); });
    m_terms->setObjectName(QStringLiteral("termsLink"));
    m_terms->setSize(12.5);
    m_terms->setWeight(700);
    row->addWidget(m_terms, 0, Qt::AlignVCenter);
    row->addStretch();
    return holder;
}

// ------------------------------------------------------------------ acting

void RegisterScreen::flipHidden() {
    // One flag serves both password fields and the icon, so they cannot get out of step.
    m_hidden = !m_hidden;
    m_password->setObscure(m_hidden);
    m_repeat->setObscure(m_hidden);
    m_eye->setIcon(m_hidden ? bold(icons::eyeSlash) : bold(icons::eye));
}

void RegisterScreen::openTerms() {
    fireAndForget(routes::open(this, routes::Screen::TermsOfUse));
}

RegisterScreen::Values RegisterScreen::readValues() const {
    // Passwords go exactly as typed; the address is compared and sent in lower case.
    return {.name = m_name->text().trimmed(),
            .email = m_email->text().trimmed().toLower(),
            .login = m_login->text().trimmed(),
            .password = m_password->text(),
            .repeat = m_repeat->text()};
}

// Checks run in the order of the fields and the first failure wins, so an empty form is asked for
// the name. The input is expected as readValues() gives it: a name of blanks has become empty
// there and is refused here.
QString RegisterScreen::refusalOf(const Values& v) {
    if (v.name.isEmpty()) return QStringLiteral("Как тебя зовут?");
    if (!isEmailAddress(v.email))
        return QStringLiteral("Введи корректную почту — на неё придёт код при входе");
    if (!nickPattern().match(v.login).hasMatch())
        return QStringLiteral("Логин: 3–32 символа, латиница, цифры и _");
    // Seven characters are refused and eight pass. The text states the number itself, so it has to
    // follow the constant.
    if (v.password.size() < kMinPasswordLength) return QStringLiteral("Пароль — минимум 8 символов");
    if (v.repeat != v.password) return QStringLiteral("Пароли не совпадают");
    return {};
}

void RegisterScreen::setBusy(bool busy) {
    m_busy = busy;
    m_submit->setLoading(busy);
}

QCoro::Task<> RegisterScreen::submit() {
    // Enter in the last field comes here too: one registration at a time.
    if (m_busy) co_return;
    // Read once: the checks, the requests and the code page work from this copy, whatever happens
    // to the fields meanwhile.
    const Values values = readValues();
    // A local refusal comes before the form turns busy and before any request is sent.
    if (const QString refusal = refusalOf(values); !refusal.isEmpty()) {
        toast(this, refusal, true);
        co_return;
    }
    // Only focus inside this page is cleared; a focused widget elsewhere is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    setBusy(true);
    // The page can be closed during a request, so it is tested through this pointer after the
    // waits.
    QPointer<RegisterScreen> self(this);
    // The whole road into the new account: a refusal at any step of it is told on this form.
    auto signUp = [&]() -> QCoro::Task<> {
        const QJsonObject reply = co_await Api::registerCode(values.email, values.login);
        if (!isPageOpen(self)) co_return;
        // Only a JSON true asks for a code. A missing field, the text "true" or the number 1 leads
        // to registration without one.
        if (!(reply.value(QLatin1String("required")).isBool() &&
              reply.value(QLatin1String("required")).toBool())) {
            const QJsonObject answer = co_await Api::registerAccount(registrationOf(values, std::nullopt));
            if (!isPageOpen(self)) co_return;
            co_await finishLogin(self, answer, true);
        } else {
            const QJsonValue masked = reply.value(QLatin1String("email_masked"));
            // The server's masked address is preferred; without it the page shows the address as
            // typed, in lower case.
            const QString shownAddress = masked.isString() ? masked.toString() : values.email;
            // Not busy while the code page stands on top: going back gives the form, ready again.
            self->setBusy(false);
            // The callables own copies of the values, so they do not depend on this coroutine's
            // locals.
            EmailCodeScreen::VerifyFn verify = [values](QWidget* page, QString code) {
                return registerWithCode(values, QPointer<QWidget>(page), code);
            };
            EmailCodeScreen::ResendFn resend = [values] { return askCodeAgain(values.email, values.login); };
            if (Navigator* nav = Navigator::of(self)) {
                // Waits here until the code page is left, and its result is not used. Without a
                // navigator no page is pushed and the form is simply ready again.
                co_await nav->pushForResult(
                    new EmailCodeScreen(QStringLiteral("Подтверди почту"),
                                        QStringLiteral("Мы отправили код из 6 цифр на\n") + shownAddress,
                                        bold(icons::envelopeOpen), verify, resend));
            }
        }
    };
    const auto signedUp = co_await attempt(signUp());
    // Nothing is shown or reset once the form is closed, as may be the case after a sign-in.
    if (!isPageOpen(self)) co_return;
    if (!signedUp) toast(self, signedUp.error(), true);
    // Reached after success and failure alike, so a refused form can be sent again.
    self->setBusy(false);
}
