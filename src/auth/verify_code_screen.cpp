/*
 * Runs a page that takes a code, checks it and lets the user ask for a new one after a wait. The
 * base class holds the layout, the countdown and the busy handling, and leaves two virtual steps
 * to its subclasses: one subclass calls the login API, the other calls functions given to its
 * constructor. A completed code goes from the field through verify to check; the resend button
 * goes through resend to sendAgain. Both wrap the step in attempt, which turns a failure into a
 * value for a toast, and test isPageOpen before they touch the page again.
 */
#include "auth/verify_code_screen.h"
#include "auth/auth_flow.h"
#include "auth/auth_header.h"
#include "auth/code_field.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/spinner.h"
#include "ui/text_label.h"

#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// ------------------------------------------------------------------ the shared page

CodeEntryPage::CodeEntryPage(const QString& title, const QString& subtitle, Glyph icon, const QString& hint,
                             QWidget* parent)
    : AuthPage(true, QString(), 20, parent) {
    m_header = new AuthHeader(title, subtitle, icon);
    column()->addSpacing(16);
    column()->addWidget(new FadeSlideIn(m_header, 0));
    column()->addSpacing(32);

    // verify() calls the pure virtual check(), so this callback must not fire during construction,
    // when the subclass part does not exist yet.
    m_field = new CodeField([this](const QString& code) { fireAndForget(verify(code)); });
    column()->addWidget(new FadeSlideIn(m_field, 100));
    column()->addSpacing(24);

    m_resendArea = new QStackedWidget;
    // The fixed height keeps the hint card below from moving when the area changes its content.
    m_resendArea->setFixedHeight(40);
    m_spinner = authSpinner(22);
    m_countdownLabel = new TextLabel({}, {.size = 13, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
    m_resendButton = new AuthTextButton(
        QStringLiteral("Отправить код ещё раз"), [this] { fireAndForget(resend()); },
        bold(icons::arrowClockwise));
    // The order of insertion sets the indexes that showResendState() relies on: 0 spinner, 1
    // countdown, 2 button, which is added after the loop. The holders let each widget keep its own
    // size in the centre, since the stack stretches its pages.
    for (QWidget* state : {static_cast<QWidget*>(m_spinner), static_cast<QWidget*>(m_countdownLabel)}) {
        auto* holder = new QWidget;
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(state, 0, Qt::AlignCenter);
        m_resendArea->addWidget(holder);
    }
    auto* buttonHolder = new QWidget;
    auto* buttonBox = new QVBoxLayout(buttonHolder);
    buttonBox->setContentsMargins(0, 0, 0, 0);
    buttonBox->addWidget(m_resendButton, 0, Qt::AlignCenter);
    m_resendArea->addWidget(buttonHolder);
    column()->addWidget(m_resendArea);
    column()->addSpacing(20);

    m_hint = new HintCard(bold(icons::info), hint);
    column()->addWidget(m_hint);
    column()->addStretch();

    m_countdown = new QTimer(this);
    m_countdown->setObjectName(QStringLiteral("resendCountdown"));
    m_countdown->setInterval(1000);
    connect(m_countdown, &QTimer::timeout, this, &CodeEntryPage::tick);
    // Comes last because it uses the timer, the label and the stack. The page therefore opens with
    // the wait already running.
    startCountdown();
}

void CodeEntryPage::startCountdown() {
    m_secondsLeft = kResendSeconds;
    m_countdown->stop();
    m_countdown->start();
    showResendState();
}

void CodeEntryPage::tick() {
    if (m_secondsLeft > 0) --m_secondsLeft;
    // The tick that brings 1 down to 0 also stops the timer, so a wait of 60 takes 60 ticks and
    // the button appears on the last one.
    if (m_secondsLeft == 0) m_countdown->stop();
    showResendState();
}

void CodeEntryPage::showResendState() {
    // The text is kept up to date even under the spinner, as the timer runs on during a check. If
    // a check starts at 10 s and takes 4, the label comes back at about 6.
    m_countdownLabel->setText(QStringLiteral("Отправить код ещё раз можно через %1 с").arg(m_secondsLeft));
    // A check may start while a resend is pending, so both flags can be set at once; the spinner
    // stays until both are cleared.
    if (m_busy || m_resending)
        m_resendArea->setCurrentIndex(0);
    else
        m_resendArea->setCurrentIndex(m_secondsLeft > 0 ? 1 : 2);
}

void CodeEntryPage::setBusy(bool busy) {
    m_busy = busy;
    showResendState();
}

void CodeEntryPage::setResending(bool resending) {
    m_resending = resending;
    showResendState();
}

QCoro::Task<> CodeEntryPage::verify(QString code) {
    // The field completes again on every sixth digit: one check at a time.
    if (m_busy) co_return;
    setBusy(true);
    QPointer<CodeEntryPage> self(this);
    // A check that ends without an error counts as accepted. It also ends that way when it
    // returned early for a closed page, hence the test that follows.
    const auto checked = co_await attempt(check(code));
    if (!isPageOpen(self)) co_return;
    if (!checked) {
        toast(self, checked.error(), true);
        self->m_field->clear();
    }
    self->setBusy(false);
}

QCoro::Task<> CodeEntryPage::resend() {
    // Repeated taps while a code is on its way would mail one code per tap.
    if (m_busy || m_resending || m_secondsLeft > 0) co_return;
    setResending(true);
    QPointer<CodeEntryPage> self(this);
    const auto sent = co_await attempt(sendAgain());
    if (!isPageOpen(self)) co_return;
    // The guard above let only a count of 0 through, so after a failure the button is back at once
    // and can be tapped again. Only a successful send starts a new wait.
    self->setResending(false);
    if (!sent) {
        toast(self, sent.error(), true);
        co_return;
    }
    toast(self, QStringLiteral("Код отправлен ещё раз"), false, bold(icons::envelopeSimple));
    self->startCountdown();
}

// ------------------------------------------------------------------ new device

VerifyCodeScreen::VerifyCodeScreen(const QString& login, const QString& password, const QString& emailMasked,
                                   bool sentToChat, bool sentToEmail, QWidget* parent)
    : CodeEntryPage(QStringLiteral("Это вы?"), subtitleFor(emailMasked, sentToChat, sentToEmail),
                    bold(icons::shieldCheck),
                    QStringLiteral("Письмо не пришло? Проверь «Спам» и «Промоакции»."), parent)
    , m_login(login)
    , m_password(password) {
    setObjectName(QStringLiteral("verifyCode"));
}

// Static because the constructor calls it to build an argument for the base class, before m_login
// and m_password are initialised.
QString VerifyCodeScreen::subtitleFor(const QString& emailMasked, bool sentToChat, bool sentToEmail) {
    // The masked address appears only when mail was sent, and sentToChat adds its line only in
    // that case.
    if (!sentToEmail)
        return QStringLiteral(
            "Вход с нового устройства. Код отправлен в чат «Quorvane» на устройстве, где ты "
            "уже вошёл.");
    QString text = QStringLiteral("Вход с нового устройства. Мы отправили код на\n") + emailMasked;
    if (sentToChat) text += QStringLiteral("\nи в чат «Quorvane» на твоём другом устройстве");
    return text;
}

QCoro::Task<> VerifyCodeScreen::check(QString code) {
    QPointer<VerifyCodeScreen> self(this);
    // Copies held in the coroutine frame: they are needed again after the request, when the
    // members may be gone with the page.
    const QString login = m_login;
    const QString password = m_password;
    AppState& app = AppState::instance();
    const QJsonObject answer =
        co_await Api::loginVerify(login, password, code, app.deviceId(), app.platform());
    if (!isPageOpen(self)) co_return;
    co_await continueLogin(self, answer, login, password);
}

// A failure of the login call passes through to resend(), which shows it and leaves the countdown
// at 0.
QCoro::Task<> VerifyCodeScreen::sendAgain() {
    AppState& app = AppState::instance();
    // A new code is mailed by signing in again; the answer itself says nothing new.
    co_await Api::login(m_login, m_password, app.deviceId(), app.platform());
}

// ------------------------------------------------------------------ mailed code

EmailCodeScreen::EmailCodeScreen(const QString& title, const QString& subtitle, Glyph icon, VerifyFn onVerify,
                                 ResendFn onResend, QWidget* parent)
    : CodeEntryPage(
          title, subtitle, icon,
          QStringLiteral("Письмо не пришло? Проверь «Спам» и «Промоакции». Код действует 10 минут."), parent)
    , m_onVerify(std::move(onVerify))
    , m_onResend(std::move(onResend)) {
    setObjectName(QStringLiteral("emailCode"));
}

QCoro::Task<> EmailCodeScreen::check(QString code) {
    // A copy: the page, and the callable it holds, may go while the check runs.
    const VerifyFn verify = m_onVerify;
    // An empty std::function is skipped, since calling one throws std::bad_function_call.
    if (verify) co_await verify(this, code);
}

QCoro::Task<> EmailCodeScreen::sendAgain() {
    // Copied for the same reason as in check(): the callable and what it captured must last until
    // the send has finished.
    const ResendFn send = m_onResend;
    if (send) co_await send();
}
