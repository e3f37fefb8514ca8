/*
 * Leads a user through a password reset in three steps on one page: address, mailed code, new
 * password. setStep is the one place that moves between steps; it swaps the header, turns the
 * stacked body to the matching page, slides it in and sets the focus. sendCode asks the server for
 * the mail and opens the code step, takeCode stores the digits and opens the password step, and
 * save sends address, code and password together. Since the code is first checked there, a refusal
 * can lead back to the code step. Both requests share one busy flag.
 */
#include "auth/forgot_password_screen.h"
#include "auth/auth_header.h"
#include "auth/code_field.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr double kBodySlide = 0.08; // of the body's width

struct StepHeader {
    const char* title;
    const char* subtitle;
    Glyph icon;
};

// The step number picks the row here and the page in m_body alike, so the rows, the addWidget
// calls in the constructor and the step constants must keep the same order.
const StepHeader kHeaders[] = {
    {"Сброс пароля", "Укажи почту, к которой привязан аккаунт", bold(icons::key)},
    {"Код из письма", "Введи 6 цифр из письма", bold(icons::envelopeOpen)},
    {"Новый пароль", "Придумай новый пароль для входа", bold(icons::lock)},
};

// Draws the body faded and shifted to the right while it comes in.
class SlideInEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setProgress(double t) {
        m_t = t;
        update();
    }

protected:
    // Paints the source as a pixmap, shifted by what is left of the way. For a body 300 wide the
    // shift is 0.08 * 300 = 24 at progress 0, 12 at 0.5 and 0 at 1.
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        const double width = sourceBoundingRect(Qt::LogicalCoordinates).width();
        painter->save();
        // Multiplied, not set, so an opacity already on the painter still counts.
        painter->setOpacity(painter->opacity() * m_t);
        painter->translate((1 - m_t) * kBodySlide * width, 0);
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_t = 1;
};

// The status of a refusal by the server; 0 for every other failure.
int statusOf(std::exception_ptr failure) {
    const auto refused = failureOf<ApiException>(failure);
    return refused ? refused->statusCode : 0;
}

// A still picture of a widget that fades; stands in for a header that has already gone.
class FadingPicture : public QWidget {
public:
    FadingPicture(const QPixmap& picture, QWidget* parent)
        : QWidget(parent)
        , m_picture(picture) {
        // The picture lies over the new header, and the mouse has to reach what is beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity) {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(rect(), m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1;
};

// Makes an empty page and hands its layout back through `column`. The page has no parent yet; the
// stacked widget takes it over in the constructor, and widgets added to the column become the
// page's children.
QWidget* stepPage(QVBoxLayout*& column) {
    auto* page = new QWidget;
    column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return page;
}

} // namespace

ForgotPasswordScreen::ForgotPasswordScreen(QWidget* parent)
    : AuthPage(true, QString(), 24, parent) {
    setObjectName(QStringLiteral("forgotPassword"));
    // The header gets a box of its own, so showHeader can exchange it, and lay the fading picture
    // over it, without touching the rest of the column.
    m_headerBox = new QWidget;
    m_headerColumn = new QVBoxLayout(m_headerBox);
    m_headerColumn->setContentsMargins(0, 0, 0, 0);
    column()->addSpacing(16);
    column()->addWidget(m_headerBox);
    column()->addSpacing(28);

    m_body = new QStackedWidget;
    m_body->addWidget(buildEmailStep());
    m_body->addWidget(buildCodeStep());
    m_body->addWidget(buildPasswordStep());
    column()->addWidget(m_body);
    column()->addStretch();

    // The first step is set up directly and not through setStep, so the page opens without a
    // slide.
    showHeader(EmailStep);
    m_body->setCurrentIndex(EmailStep);
}

QWidget* ForgotPasswordScreen::buildEmailStep() {
    QVBoxLayout* column = nullptr;
    QWidget* page = stepPage(column);
    AppTextField::Options options;
    options.prefixIcon = bold(icons::envelopeSimple);
    options.keyboard = KeyboardKind::Email;
    options.autofocus = true;
    options.onSubmit = [this](const QString&) { fireAndForget(sendCode()); };
    m_email = new AppTextField(QStringLiteral("Почта аккаунта"), options);
    m_email->setObjectName(QStringLiteral("emailField"));
    column->addWidget(m_email);
    column->addSpacing(20);
    m_send = new PrimaryButton(QStringLiteral("Прислать код"), [this] { fireAndForget(sendCode()); });
    m_send->setObjectName(QStringLiteral("sendButton"));
    column->addWidget(m_send);
    column->addStretch();
    return page;
}

QWidget* ForgotPasswordScreen::buildCodeStep() {
    QVBoxLayout* column = nullptr;
    QWidget* page = stepPage(column);
    m_codeField = new CodeField([this](const QString& code) { takeCode(code); });
    column->addWidget(m_codeField);
    column->addSpacing(20);
    column->addWidget(new TextLabel(QStringLiteral("Если аккаунт с такой почтой есть — код уже в письме."),
                                    {.size = 13, .role = TextRole::Subtle, .align = Qt::AlignHCenter}));
    column->addSpacing(12);
    // Going back keeps the typed address for correction. The code step is then reached again only
    // through sendCode, which means a new mail.
    m_changeEmail = new AuthTextButton(QStringLiteral("Изменить почту"), [this] { setStep(EmailStep); });
    m_changeEmail->setObjectName(QStringLiteral("changeEmail"));
    column->addWidget(m_changeEmail, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

QWidget* ForgotPasswordScreen::buildPasswordStep() {
    QVBoxLayout* column = nullptr;
    QWidget* page = stepPage(column);
    // One eye button serves both password fields. Its crossed-out icon and the `obscure = true` of
    // both fields are the starting state that flipHidden turns over, so the three have to agree.
    m_eye = new IconButton(bold(icons::eyeSlash), [this] { flipHidden(); });
    m_eye->setObjectName(QStringLiteral("eyeButton"));
    AppTextField::Options passwordOptions;
    passwordOptions.prefixIcon = bold(icons::lock);
    passwordOptions.obscure = true;
    passwordOptions.suffix = m_eye;
    m_newPassword = new AppTextField(QStringLiteral("Новый пароль"), passwordOptions);
    m_newPassword->setObjectName(QStringLiteral("newPasswordField"));
    column->addWidget(m_newPassword);
    column->addSpacing(12);
    AppTextField::Options repeatOptions;
    repeatOptions.prefixIcon = bold(icons::password);
    repeatOptions.obscure = true;
    repeatOptions.onSubmit = [this](const QString&) { fireAndForget(save()); };
    m_repeat = new AppTextField(QStringLiteral("Повтори пароль"), repeatOptions);
    m_repeat->setObjectName(QStringLiteral("repeatField"));
    column->addWidget(m_repeat);
    column->addSpacing(20);
    m_save = new PrimaryButton(QStringLiteral("Сохранить пароль"), [this] { fireAndForget(save()); });
    m_save->setObjectName(QStringLiteral("saveButton"));
    column->addWidget(m_save);
    column->addSpacing(16);
    column->addWidget(new TextLabel(QStringLiteral("После сброса выполнится выход на всех устройствах."),
                                    {.size = 12.5, .role = TextRole::Subtle, .align = Qt::AlignHCenter}));
    column->addStretch();
    return page;
}

// ------------------------------------------------------------------ steps

void ForgotPasswordScreen::setStep(int step) {
    // Asking for the current step does nothing, so the header is not rebuilt and what was typed is
    // not cleared.
    if (step == m_step) return;
    m_step = step;
    showHeader(step);
    m_body->setCurrentIndex(step);
    slideBodyIn();
    // The focus is set after the page has been switched, so the choice made here is the last one.
    // For the code step, clear() takes the focus itself.
    if (step == CodeStep) {
        m_codeField->clear(); // a new code, never the last one
    } else if (step == PasswordStep) {
        m_newPassword->editor()->setFocus();
    } else {
        m_email->editor()->setFocus();
    }
}

void ForgotPasswordScreen::showHeader(int step) {
    const StepHeader& look = kHeaders[step];
    AuthHeader* old = m_header;
    m_header = new AuthHeader(QString::fromUtf8(look.title), QString::fromUtf8(look.subtitle), look.icon);
    if (!old) {
        m_headerColumn->addWidget(m_header);
        return;
    }
    // The old header leaves as a picture fading out over the new one fading in.
    const QPixmap snapshot = motionEnabled() && old->isVisible() ? old->grab() : QPixmap();
    // The picture and the place are both taken before the old header is deleted, as the fading
    // copy needs them afterwards.
    const QRect place = old->geometry();
    // replaceWidget hands back the old layout item, which the caller owns; the widget in it is
    // left alone and needs its own delete.
    delete m_headerColumn->replaceWidget(old, m_header);
    delete old;
    // With motion off, or a header that was not on screen, the exchange is complete at this point.
    if (snapshot.isNull()) return;
    auto* ghost = new FadingPicture(snapshot, m_headerBox);
    ghost->setGeometry(place);
    // A child created under a widget that is already visible stays hidden until it is shown.
    ghost->show();
    auto* fadeIn = new QGraphicsOpacityEffect(m_header);
    fadeIn->setOpacity(0);
    m_header->setGraphicsEffect(fadeIn);
    auto* fade = new QVariantAnimation(ghost);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(kHeaderFadeMs);
    QPointer<AuthHeader> coming(m_header);
    // The two opacities add up to 1: at 0.25 the new header is at a quarter and the old picture at
    // three quarters.
    connect(fade, &QVariantAnimation::valueChanged, ghost, [ghost, fadeIn](const QVariant& v) {
        fadeIn->setOpacity(v.toDouble());
        ghost->setOpacity(1 - v.toDouble());
    });
    connect(fade, &QVariantAnimation::finished, ghost, [ghost, coming] {
        // Once the fade is over the effect comes off, and the header paints directly again.
        if (coming) coming->setGraphicsEffect(nullptr);
        ghost->deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ForgotPasswordScreen::slideBodyIn() {
    if (!motionEnabled()) return;
    // The running slide is stopped first, as its finish handler would otherwise take the new
    // effect off the body. Stopping midway does not emit finished.
    if (m_bodyAnimation) m_bodyAnimation->stop();
    auto* effect = new SlideInEffect(m_body);
    // Set before the effect is installed; it starts at 1, which would draw the body in its final
    // place first.
    effect->setProgress(0);
    // The body owns the effect and deletes an earlier one here. The valueChanged handler has the
    // effect as its context, so it goes with it.
    m_body->setGraphicsEffect(effect);
    m_bodyAnimation = new QVariantAnimation(this);
    m_bodyAnimation->setStartValue(0.0);
    m_bodyAnimation->setEndValue(1.0);
    m_bodyAnimation->setDuration(kBodyChangeMs);
    m_bodyAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_bodyAnimation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& v) { effect->setProgress(v.toDouble()); });
    connect(m_bodyAnimation, &QVariantAnimation::finished, m_body,
            [this] { m_body->setGraphicsEffect(nullptr); });
    m_bodyAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The six digits are only kept here; the server sees them with the new password.
void ForgotPasswordScreen::takeCode(const QString& code) {
    // A completed code counts only while the code step is the current one.
    if (m_step != CodeStep) return;
    m_code = code;
    setStep(PasswordStep);
}

void ForgotPasswordScreen::flipHidden() {
    m_hidden = !m_hidden;
    m_newPassword->setObscure(m_hidden);
    m_repeat->setObscure(m_hidden);
    m_eye->setIcon(m_hidden ? bold(icons::eyeSlash) : bold(icons::eye));
}

// Read from the field on each call, so sendCode and save name the same address as long as the
// field is unchanged. It has the same spelling in both: no outer blanks, all lowercase.
QString ForgotPasswordScreen::address() const {
    return m_email->text().trimmed().toLower();
}

// Both buttons follow the one flag, so a running request blocks the other step's request as well.
void ForgotPasswordScreen::setBusy(bool busy) {
    m_busy = busy;
    m_send->setLoading(busy);
    m_save->setLoading(busy);
}

// ------------------------------------------------------------------ server steps

QCoro::Task<> ForgotPasswordScreen::sendCode() {
    // Enter in the address field comes here too: one mail at a time.
    if (m_busy) co_return;
    const QString email = address();
    // Only the @ is looked for here; an address that is wrong in other ways goes to the server.
    if (!email.contains(QLatin1Char('@'))) {
        toast(this, QStringLiteral("Введи почту аккаунта"), true);
        co_return;
    }
    setBusy(true);
    QPointer<ForgotPasswordScreen> self(this);
    const auto sent = co_await attempt(Api::passwordForgot(email));
    // The page may have been closed or deleted during the wait. From here on `self` is used, and
    // the loading state is ended before success and failure part ways.
    if (!isPageOpen(self)) co_return;
    self->setBusy(false);
    if (!sent) {
        toast(self, sent.error(), true);
        co_return;
    }
    self->setStep(CodeStep);
}

QCoro::Task<> ForgotPasswordScreen::save() {
    // Enter in the repeat field comes here too: one reset at a time.
    if (m_busy) co_return;
    const QString password = m_newPassword->text(); // exactly as typed
    // The length is checked before the repeat: 7 characters stop here even if both fields match, 8
    // go on.
    if (password.size() < 8) {
        toast(this, QStringLiteral("Пароль — минимум 8 символов"), true);
        co_return;
    }
    if (m_repeat->text() != password) {
        toast(this, QStringLiteral("Пароли не совпадают"), true);
        co_return;
    }
    setBusy(true);
    QPointer<ForgotPasswordScreen> self(this);
    const auto reset = co_await attempt(Api::passwordReset(address(), m_code, password));
    if (!isPageOpen(self)) co_return;
    self->setBusy(false);
    if (reset) {
        // The toast comes first, while the page is still on its navigator; goBack then removes it.
        toast(self, QStringLiteral("Пароль изменён. Войди с новым паролем"));
        self->goBack();
        co_return;
    }
    toast(self, reset.error(), true);
    // Only a 400 leads back to the code step, where setStep empties the cells for another try.
    // After other failures, a lost connection among them, statusOf gives something else and the
    // user can press save again with the same code.
    if (statusOf(reset.failure()) == 400) self->setStep(CodeStep);
}
