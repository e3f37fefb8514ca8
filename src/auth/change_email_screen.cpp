/*
 * Runs the change of the account's e-mail address from the form to the final toast. _submit checks
 * the input, sends the address and password, and then either finishes at once or goes on to
 * askForCode, which pushes a code page over the form. That page calls back into confirmCode to
 * finish the change and into sendAddress for another code. The tasks wait on the network while the
 * user may close pages, so they hold pages through QPointer and ask isPageOpen after a wait.
 */
#include "auth/change_email_screen.h"
#include "auth/auth_flow.h"
#include "auth/auth_header.h"
#include "auth/password_screens.h"
#include "auth/verify_code_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/ui.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// The second step: the mailed code; on success both this code page and the form close.
QCoro::Task<> confirmCode(QPointer<QWidget> form, QPointer<QWidget> codePage, QString address, QString code) {
    // The new record is taken over before the page check, because the change is already made even
    // if the code page was closed meanwhile. A throw from the request skips everything below and
    // reaches whoever awaits this task.
    const QJsonObject user = co_await Api::changeEmailConfirm(address, code);
    applyOwnRecord(user);
    if (!isPageOpen(codePage)) co_return;
    // Looked up while the code page is still on the stack; the navigator then carries the toast,
    // since both pages are gone by that time.
    Navigator* nav = Navigator::of(codePage);
    if (!nav) co_return;
    nav->remove(codePage);
    if (form) nav->remove(form);
    toast(nav, QStringLiteral("Почта изменена на ") + maskEmail(address), false, bold(icons::envelopeOpen));
}

// Asking again for a code; the reply carries nothing new.
QCoro::Task<> sendAddress(QString address, QString password) {
    co_await Api::changeEmailStart(address, password);
}

} // namespace

ChangeEmailScreen::ChangeEmailScreen(QWidget* parent)
    : AuthPage(true, QString(), 24, parent) {
    setObjectName(QStringLiteral("changeEmailScreen"));
    m_header = new AuthHeader(QStringLiteral("Смена почты"),
                              QStringLiteral("Сейчас: ") + maskEmail(appState().email()) +
                                  QStringLiteral("\nНа новую почту придёт код подтверждения"),
                              bold(icons::envelopeSimple));
    column()->addWidget(new FadeSlideIn(m_header, 0));
    column()->addSpacing(28);

    AppTextField::Options addressOptions;
    addressOptions.prefixIcon = bold(icons::at);
    addressOptions.keyboard = KeyboardKind::Email;
    m_address = new AppTextField(QStringLiteral("Новая почта"), addressOptions);
    m_address->setObjectName(QStringLiteral("newEmail"));
    m_password = new PwField(QStringLiteral("Пароль от аккаунта"), bold(icons::lock));
    m_password->setObjectName(QStringLiteral("accountPassword"));
    connect(m_password, &AppTextField::submitted, this, [this] { fireAndForget(_submit()); });
    auto* fields = new QWidget;
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(12);
    fieldColumn->addWidget(m_address);
    fieldColumn->addWidget(m_password);
    column()->addWidget(new FadeSlideIn(fields, 60));
    column()->addSpacing(22);

    m_button = new PrimaryButton(QStringLiteral("Получить код"), [this] { fireAndForget(_submit()); });
    column()->addWidget(new FadeSlideIn(m_button, 120));
    column()->addSpacing(18);
    column()->addWidget(new FadeSlideIn(
        new HintCard(bold(icons::shieldCheck),
                     QStringLiteral("Почту видишь только ты: она нужна для входа, кодов и восстановления "
                                    "пароля. На старую почту придёт уведомление о смене.")),
        180));
    column()->addStretch();
}

void ChangeEmailScreen::setBusy(bool busy) {
    m_busy = busy;
    m_button->setLoading(busy);
}

QCoro::Task<> ChangeEmailScreen::_submit() {
    // Enter and the button both land here: one request at a time.
    if (m_busy) co_return;
    // Trimmed and lowercased once here, so the check, the comparison with the current address and
    // both server calls see the same spelling.
    const QString address = m_address->text().trimmed().toLower();
    if (!isEmailAddress(address)) {
        toast(this, QStringLiteral("Введи корректную почту"), true);
        co_return;
    }
    if (address == appState().email().toLower()) {
        toast(this, QStringLiteral("Это и так твоя почта"), true);
        co_return;
    }
    const QString password = m_password->text(); // as typed: blanks are a password too
    if (password.isEmpty()) {
        toast(this, QStringLiteral("Введи пароль от аккаунта"), true);
        co_return;
    }
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    setBusy(true);

    // The page can be deleted during a wait, so the code after a co_await reaches it through this
    // pointer.
    QPointer<ChangeEmailScreen> self(this);
    // Both steps run as one task, so a failure in either arrives at the single attempt below.
    // Capturing by reference works because the lambda and the locals stay in this coroutine's
    // frame while it awaits the task.
    auto change = [&]() -> QCoro::Task<> {
        const QJsonObject reply = co_await Api::changeEmailStart(address, password);
        if (!isPageOpen(self)) co_return;
        // A reply in which this key is absent or not a boolean counts as false and leads on to the
        // code.
        if (reply.value(QLatin1String("changed")).toBool(false)) {
            applyOwnRecord(reply.value(QLatin1String("user")).toObject());
            Navigator* nav = Navigator::of(self);
            if (nav) {
                nav->remove(self);
                toast(nav, QStringLiteral("Почта изменена"), false, bold(icons::envelopeOpen));
            }
            co_return;
        }
        const QJsonValue masked = reply.value(QLatin1String("email_masked"));
        // Named first: a temporary inside a co_await expression is destroyed twice by GCC 12.
        const QString shown = masked.isString() ? masked.toString() : address;
        // askForCode waits until the code page is done, so the form has to stop loading before it,
        // not after.
        self->setBusy(false);
        co_await self->askForCode(address, password, shown);
    };
    const auto changed = co_await attempt(change());
    // Both successful endings remove the form and stop here. What gets past is a failure, or a
    // code page that closed and left the form open.
    if (!isPageOpen(self)) co_return;
    if (!changed) toast(self, changed.error(), true);
    self->setBusy(false);
}

QCoro::Task<> ChangeEmailScreen::askForCode(QString address, QString password, QString shownAddress) {
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    QPointer<QWidget> form(this);
    // The code page does not exist yet, so it passes itself in when it calls. The address is
    // copied into the lambda, and the form is held weakly, so it may be gone by then.
    auto verify = [form, address](QWidget* codePage, QString code) {
        return confirmCode(form, QPointer<QWidget>(codePage), address, std::move(code));
    };
    // Another code takes the whole start request again, so the password is kept as long as this
    // lambda.
    auto resend = [address, password] { return sendAddress(address, password); };
    co_await nav->pushForResult(new EmailCodeScreen(QStringLiteral("Код с новой почты"),
                                                    QStringLiteral("Мы отправили код на\n") + shownAddress,
                                                    bold(icons::envelopeOpen), verify, resend));
}
