/*
 * Asks for the cloud password as a second sign-in step and, when it is forgotten, leads on to a
 * page that takes a mailed code instead. Both paths send the same ticket to the server and hand a
 * successful answer to finishLogin. The requests run in coroutines that the widgets start through
 * fireAndForget, and a busy flag on each page turns away a second one. A page can close while a
 * request is pending, so the code tests isPageOpen on a QPointer after a wait before it touches
 * the page again. Failures come back from attempt as a value and are shown as a toast.
 */
#include "auth/two_factor_screen.h"
#include "auth/auth_flow.h"
#include "auth/auth_header.h"
#include "auth/code_field.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/spinner.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// A small subdued icon at a fixed size.
class SmallIcon : public QWidget {
public:
    SmallIcon(Glyph glyph, double size, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_size(size) {
        // Two pixels more than the glyph on each axis: a 16 px icon gets an 18 by 18 widget. A
        // fractional size is cut down by int() first.
        setFixedSize(int(size) + 2, int(size) + 2);
        followLook(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is asked for on each paint and not stored, so a repaint is enough to pick up
        // a changed one.
        paintGlyph(p, QRectF(rect()), m_glyph, subtleText(), m_size);
    }

private:
    Glyph m_glyph;
    double m_size;
};

} // namespace

// ------------------------------------------------------------------ cloud password

TwoFactorScreen::TwoFactorScreen(const QString& ticket, const QString& hint, QWidget* parent)
    : AuthPage(true, QString(), 24, parent)
    , m_ticket(ticket) {
    setObjectName(QStringLiteral("twoFactor"));
    m_header = new AuthHeader(
        QStringLiteral("Облачный пароль"),
        QStringLiteral("Аккаунт защищён двухэтапной проверкой.\nВведи облачный пароль."), bold(icons::key));
    column()->addSpacing(16);
    column()->addWidget(new FadeSlideIn(m_header, 0));
    column()->addSpacing(28);

    // Built before the options because it is handed to the field as its suffix. The struck-out
    // eye, options.obscure and the initial m_hidden = true describe one starting state, so change
    // all three together.
    m_eye = new IconButton(bold(icons::eyeSlash), [this] { flipHidden(); });
    AppTextField::Options options;
    options.prefixIcon = bold(icons::lock);
    options.obscure = true;
    options.suffix = m_eye;
    options.autofocus = true;
    // The submitted text is ignored: submit() reads the field itself, so Enter and the button take
    // the same path.
    options.onSubmit = [this](const QString&) { fireAndForget(submit()); };
    m_password = new AppTextField(QStringLiteral("Облачный пароль"), options);
    m_password->setObjectName(QStringLiteral("cloudPassword"));
    column()->addWidget(new FadeSlideIn(m_password, 80));

    // With an empty hint m_hintRow stays null and no row is added.
    if (!hint.isEmpty()) {
        m_hintRow = new QWidget;
        m_hintRow->setObjectName(QStringLiteral("hintRow"));
        auto* row = new QHBoxLayout(m_hintRow);
        row->setContentsMargins(4, 12, 4, 0);
        row->setSpacing(8);
        row->addWidget(new SmallIcon(bold(icons::lightbulb), 16), 0, Qt::AlignTop);
        row->addWidget(
            new TextLabel(QStringLiteral("Подсказка: ") + hint, {.size = 14, .role = TextRole::Subtle}), 1);
        column()->addWidget(m_hintRow);
    }
    column()->addSpacing(24);

    m_submit = new PrimaryButton(QStringLiteral("Войти"), [this] { fireAndForget(submit()); });
    column()->addWidget(m_submit);
    column()->addSpacing(12);
    m_forgot =
        new AuthTextButton(QStringLiteral("Забыли облачный пароль?"), [this] { fireAndForget(forgot()); });
    column()->addWidget(m_forgot, 0, Qt::AlignHCenter);
    column()->addStretch();
}

void TwoFactorScreen::flipHidden() {
    m_hidden = !m_hidden;
    m_password->setObscure(m_hidden);
    m_eye->setIcon(m_hidden ? bold(icons::eyeSlash) : bold(icons::eye));
}

void TwoFactorScreen::setBusy(bool busy) {
    m_busy = busy;
    m_submit->setLoading(busy);
}

QCoro::Task<> TwoFactorScreen::submit() {
    // Enter reaches here as well as the button: one sign-in at a time.
    if (m_busy) co_return;
    const QString password = m_password->text(); // exactly as typed
    // An empty password ends here, before the busy state is set, with no request and no message.
    if (password.isEmpty()) co_return;
    setBusy(true);
    QPointer<TwoFactorScreen> self(this);
    // The closure captures by reference. It and password are locals of this coroutine, whose frame
    // lives until the awaited task ends, so those references hold even if the page is destroyed
    // meanwhile. After the first wait the page is reached through self, not this.
    auto signIn = [&]() -> QCoro::Task<> {
        const QJsonObject answer = co_await Api::login2fa(m_ticket, password);
        if (!isPageOpen(self)) co_return;
        co_await finishLogin(self, answer);
    };
    const auto signedIn = co_await attempt(signIn());
    if (!isPageOpen(self)) co_return;
    if (!signedIn) toast(self, signedIn.error(), true);
    // Reached after success as well as failure while the page is open. Without it the button would
    // keep loading and the guard at the top would refuse the next try.
    self->setBusy(false);
}

QCoro::Task<> TwoFactorScreen::forgot() {
    if (m_busy) co_return;
    QPointer<TwoFactorScreen> self(this);
    const QString action = QStringLiteral("Прислать код");
    const QString title = QStringLiteral("Сбросить облачный пароль?");
    const QString body =
        QStringLiteral("На почту придёт код. После ввода облачный пароль будет отключён, и ты "
                       "войдёшь в аккаунт.");
    const bool yes = co_await confirm(this, action, title, body);
    // The dialog is awaited without the busy flag, so a sign-in may have started in the meantime;
    // that is why m_busy is read a second time.
    if (!yes || !isPageOpen(self) || self->m_busy) co_return;
    // Busy while the code is asked for and while the reset page stands on top: one code, one page.
    self->setBusy(true);
    auto reset = [&]() -> QCoro::Task<> {
        const QJsonObject reply = co_await Api::login2faForgot(self->m_ticket);
        if (!isPageOpen(self)) co_return;
        const QJsonValue masked = reply.value(QLatin1String("email_masked"));
        // A missing email_masked passes and becomes an empty string in toString() below. A value
        // that is present but not a string, JSON null included, throws, and the error surfaces in
        // resetDone.
        if (!masked.isUndefined() && !masked.isString()) throw FormatError(QStringLiteral("email_masked"));
        Navigator* nav = Navigator::of(self);
        // Without a navigator no page is pushed and the busy state is simply lifted below.
        if (nav) co_await nav->pushForResult(new ResetTwoFactor(self->m_ticket, masked.toString()));
    };
    const auto resetDone = co_await attempt(reset());
    if (!isPageOpen(self)) co_return;
    if (!resetDone) toast(self, resetDone.error(), true);
    self->setBusy(false);
}

// ------------------------------------------------------------------ reset with a mailed code

ResetTwoFactor::ResetTwoFactor(const QString& ticket, const QString& emailMasked, QWidget* parent)
    : AuthPage(true, QString(), 20, parent)
    , m_ticket(ticket) {
    setObjectName(QStringLiteral("resetTwoFactor"));
    m_header = new AuthHeader(QStringLiteral("Код из письма"), QStringLiteral("Отправили на ") + emailMasked,
                              bold(icons::envelopeOpen));
    column()->addSpacing(16);
    column()->addWidget(new FadeSlideIn(m_header, 0));
    column()->addSpacing(32);
    m_field = new CodeField([this](const QString& code) { fireAndForget(go(code)); });
    column()->addWidget(m_field);
    column()->addSpacing(24);
    m_spinner = authSpinner(26);
    // Hidden explicitly, since a child widget otherwise appears together with its parent.
    m_spinner->hide();
    column()->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column()->addStretch();
}

void ResetTwoFactor::setBusy(bool busy) {
    m_busy = busy;
    m_spinner->setVisible(busy);
}

// The code is taken by value so that the coroutine frame owns a copy; the reference given to the
// field's callback need not outlive the first suspension.
QCoro::Task<> ResetTwoFactor::go(QString code) {
    // The field completes again on every sixth digit: one reset at a time.
    if (m_busy) co_return;
    setBusy(true);
    QPointer<ResetTwoFactor> self(this);
    auto signIn = [&]() -> QCoro::Task<> {
        const QJsonObject answer = co_await Api::login2faReset(m_ticket, code);
        if (!isPageOpen(self)) co_return;
        co_await finishLogin(self, answer);
    };
    const auto signedIn = co_await attempt(signIn());
    if (!isPageOpen(self)) co_return;
    if (!signedIn) {
        toast(self, signedIn.error(), true);
        // Any failure empties the field, not just a rejected code. m_busy is still true here, so
        // go() would turn away a completion fired during the clearing.
        self->m_field->clear();
    }
    self->setBusy(false);
}
