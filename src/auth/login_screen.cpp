/*
 * Builds the sign-in page, places its two columns by hand and runs the sign-in. The QR slot and
 * the form are children of one body without a layout, so placeColumns gives both their geometry;
 * it runs again when the page or the body is resized and when the QR slot asks for a new layout.
 * It uses the body, the slot and the form without null checks, so all three must exist before it
 * can run. The button and Enter in the password field both lead to submit, which checks the input,
 * calls the API and hands the answer to continueLogin, with m_busy keeping out a second run.
 */
#include "auth/login_screen.h"
#include "auth/auth_flow.h"
#include "auth/auth_header.h"
#include "auth/forgot_password_screen.h"
#include "auth/qr_login.h"
#include "auth/register_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/user_record.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Kept free on each side of the narrow column.
constexpr int kNarrowSideMargin = 20;

// Takes over the page: the navigator receives it, or, when there is none above the calling widget,
// it is deleted here, because a page made without a parent has no other owner.
void openPage(QWidget* from, QWidget* page) {
    if (Navigator* nav = Navigator::of(from))
        nav->push(page);
    else
        delete page;
}

} // namespace

// The scrolled body: places the QR column and the form by the page's width.
class LoginScreen::Body : public QWidget {
public:
    // The screen is kept only as a back pointer and is not passed on as the QWidget parent; the
    // body gets its place in the page through setBody.
    explicit Body(LoginScreen* screen)
        : m_screen(screen) {}

protected:
    // placeColumns reads the body's own width and height, so a resize of the page alone is not
    // enough as a trigger. The call may change the body's minimum height and so resize it again;
    // this settles, since Qt does nothing when the same geometry or minimum is set twice.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_screen->placeColumns();
    }

private:
    LoginScreen* m_screen;
};

LoginScreen::LoginScreen(bool addMode, QWidget* parent)
    : AuthPage(addMode, QStringLiteral("Добавить аккаунт"), 0, parent)
    , m_addMode(addMode) {
    setObjectName(QStringLiteral("login"));
    m_body = new Body(this);
    m_qrSlot = new QWidget(m_body);
    m_qrSlot->setObjectName(QStringLiteral("qrSlot"));
    auto* qrColumn = new QVBoxLayout(m_qrSlot);
    qrColumn->setContentsMargins(0, 0, 0, 0);
    m_qrPanel = new QrLoginPanel;
    qrColumn->addWidget(m_qrPanel);
    qrColumn->addStretch();
    // The panel grows when its code arrives: the narrow layout measures it again.
    m_qrSlot->installEventFilter(this);
    m_form = buildForm();
    m_form->setParent(m_body);
    // Comes last: from here on the body can be resized, and placeColumns then needs m_qrSlot and
    // m_form.
    setBody(m_body);
}

// Returns the form without a parent; the constructor puts it into the body. It reads m_addMode,
// which the initializer list has set by then.
QWidget* LoginScreen::buildForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("loginForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The form reaches past its column by the button's shadow room, so that the shadow is not cut; every
    // other row keeps to the column.
    const QMargins room = formRoom();
    // Wraps a row in a holder whose side margins equal the room the form was widened by, which
    // brings the row back to the column's edges.
    auto addRow = [column, room](QWidget* row, Qt::Alignment align = {}) {
        auto* holder = new QWidget;
        auto* box = new QVBoxLayout(holder);
        box->setContentsMargins(room);
        box->addWidget(row, 0, align);
        column->addWidget(holder);
    };
    column->addSpacing(m_addMode ? 8 : 40);

    m_header = m_addMode ? new AuthHeader(QStringLiteral("Ещё один аккаунт"),
                                          QStringLiteral("Войди — и переключайся между аккаунтами в профиле"))
                         : new AuthHeader(QStringLiteral("С возвращением"),
                                          QStringLiteral("Войди в свой аккаунт Quorvane"));
    addRow(new FadeSlideIn(m_header, 0, 12));
    column->addSpacing(28);

    AppTextField::Options loginOptions;
    loginOptions.prefixIcon = bold(icons::user);
    loginOptions.keyboard = KeyboardKind::Email;
    m_login = new AppTextField(QStringLiteral("Почта, логин или @юзернейм"), loginOptions);
    m_login->setObjectName(QStringLiteral("loginField"));
    addRow(new FadeSlideIn(m_login, 80, 12));
    column->addSpacing(12);

    // Made before the options because the field takes it as its suffix. The slashed eye, obscure =
    // true and m_hidden = true describe the same starting state and must be changed together.
    m_eye = new IconButton(bold(icons::eyeSlash), [this] { flipHidden(); });
    m_eye->setObjectName(QStringLiteral("eyeButton"));
    AppTextField::Options passwordOptions;
    passwordOptions.prefixIcon = bold(icons::lock);
    passwordOptions.obscure = true;
    passwordOptions.suffix = m_eye;
    // The text handed over is ignored: submit reads both fields itself, so Enter and the button
    // act alike.
    passwordOptions.onSubmit = [this](const QString&) { fireAndForget(submit()); };
    m_password = new AppTextField(QStringLiteral("Пароль"), passwordOptions);
    m_password->setObjectName(QStringLiteral("passwordField"));
    addRow(new FadeSlideIn(m_password, 140, 12));
    column->addSpacing(4);

    auto* forgot = new AuthTextButton(QStringLiteral("Забыли пароль?"),
                                      [this] { openPage(this, new ForgotPasswordScreen); });
    forgot->setObjectName(QStringLiteral("forgotLink"));
    addRow(forgot, Qt::AlignRight);
    column->addSpacing(12);

    m_submit = new PrimaryButton(QStringLiteral("Войти"), [this] { fireAndForget(submit()); });
    m_submit->setObjectName(QStringLiteral("submitButton"));
    auto* submitHolder = new QWidget;
    auto* submitBox = new QVBoxLayout(submitHolder);
    const QMargins shadow = PrimaryButton::shadowRoom();
    // The one row that adds room below as well as at the sides, so that the button's shadow is
    // painted in full.
    submitBox->setContentsMargins(room.left(), 0, room.right(), shadow.bottom());
    submitBox->addWidget(m_submit);
    column->addWidget(new FadeSlideIn(submitHolder, 200, 12));
    // The shadow room already counts towards the gap of 20 to the next row: a bottom room of 12
    // leaves 8 to add, and one of 24 leaves nothing, hence the floor at zero.
    column->addSpacing(std::max(0, 20 - shadow.bottom()));
    addRow(new FadeSlideIn(buildRegisterRow(), 260, 12));
    column->addStretch();
    return form;
}

QWidget* LoginScreen::buildRegisterRow() {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    // The row has no spacing, so the blank at the end of the text is what separates it from the
    // link.
    row->addWidget(new TextLabel(QStringLiteral("Нет аккаунта? "), {.size = 14, .role = TextRole::Subtle}), 0,
                   Qt::AlignVCenter);
    auto* join = new AuthTextButton(QStringLiteral("Зарегистрироваться"),
                                    [this] { openPage(this, new RegisterScreen); });
    join->setWeight(800);
    join->setObjectName(QStringLiteral("registerLink"));
    row->addWidget(join, 0, Qt::AlignVCenter);
    row->addStretch();
    return holder;
}

// ------------------------------------------------------------------ layout by width

QMargins LoginScreen::formRoom() {
    // Only the sides are passed on; the room below the button is added in its own row. The same
    // margins widen the form in placeColumns and narrow it again in addRow and formColumn.
    const QMargins room = PrimaryButton::shadowRoom();
    return {room.left(), 0, room.right(), 0};
}

QRect LoginScreen::formColumn() const {
    // Undoes the widening from placeColumns; the result is in the body's coordinates.
    return m_form->geometry() - formRoom();
}

void LoginScreen::resizeEvent(QResizeEvent* event) {
    AuthPage::resizeEvent(event);
    placeColumns();
}

bool LoginScreen::eventFilter(QObject* watched, QEvent* event) {
    // A layout request means the slot's content changed its size needs. The event is only watched,
    // not consumed, so the slot still handles it.
    if (watched == m_qrSlot && event->type() == QEvent::LayoutRequest) placeColumns();
    return AuthPage::eventFilter(watched, event);
}

void LoginScreen::placeColumns() {
    // The page's width picks the arrangement, while the body's width sets the sizes within it.
    m_wide = width() >= kWideWidth;
    const int available = m_body->width();
    if (m_wide) {
        // With 1000 available the row is 900 wide and starts at 50; the form column then starts at
        // 50 + 360 + 40 = 450 and is 500 wide. With 820 the row starts at 0 and the form column
        // gets 420.
        const int rowWidth = std::min(kMaxRowWidth, available);
        const int left = (available - rowWidth) / 2;
        const int height = kWideFormHeight;
        // Centres the row vertically: a body 800 high gives a top of 90. A lower body gives zero
        // instead of a negative top.
        const int top = std::max(0, (m_body->height() - height) / 2);
        m_qrSlot->setGeometry(left, top, kQrColumnWidth, height);
        const int formLeft = left + kQrColumnWidth + kColumnGap;
        m_form->setGeometry(QRect(formLeft, top, std::max(0, left + rowWidth - formLeft), height) +
                            formRoom());
        m_body->setMinimumHeight(height);
    } else {
        // With 360 available the column is 320 wide and starts at 20; with 600 it stops at 420 and
        // starts at 90.
        const int columnWidth = std::max(0, std::min(kMaxNarrowWidth, available - 2 * kNarrowSideMargin));
        const int left = (available - columnWidth) / 2;
        QLayout* qrLayout = m_qrSlot->layout();
        // Wrapped text makes the panel's height depend on its width, so the plain size hint serves
        // only when the layout has no such dependence.
        const int qrHeight = qrLayout->hasHeightForWidth() ? qrLayout->heightForWidth(columnWidth)
                                                           : qrLayout->sizeHint().height();
        m_qrSlot->setGeometry(left, 0, columnWidth, qrHeight);
        m_form->setGeometry(QRect(left, qrHeight, columnWidth, kNarrowFormHeight) + formRoom());
        // The form stands directly under the QR panel, so the body must be at least as high as
        // both together.
        m_body->setMinimumHeight(qrHeight + kNarrowFormHeight);
    }
}

// ------------------------------------------------------------------ acting

void LoginScreen::flipHidden() {
    m_hidden = !m_hidden;
    m_password->setObscure(m_hidden);
    m_eye->setIcon(m_hidden ? bold(icons::eyeSlash) : bold(icons::eye));
}

bool LoginScreen::isSavedAccount(const QString& login) const {
    // Letter case is ignored for both the username and the email. The login must not be empty, or
    // it would match an entry that lacks one of them; submit turns empty input away first.
    const QString wanted = login.toLower();
    for (const QJsonValue& item : AppState::instance().accounts()) {
        const AccountEntry entry(item.toObject());
        if (entry.username().toLower() == wanted || entry.email().toLower() == wanted) return true;
    }
    return false;
}

void LoginScreen::setBusy(bool busy) {
    // The flag is what stops a second submit, since Enter does not pass through the button; the
    // loading state is what the user sees.
    m_busy = busy;
    m_submit->setLoading(busy);
}

QCoro::Task<> LoginScreen::submit() {
    // Enter in the password field comes here too: one sign-in at a time.
    if (m_busy) co_return;
    const QString login = m_login->text().trimmed();
    const QString password = m_password->text(); // sent exactly as typed
    if (login.isEmpty() || password.isEmpty()) {
        toast(this, QStringLiteral("Заполни почту/логин и пароль"), true);
        co_return;
    }
    // Checked before any request, so an account that is already saved costs no call to the server.
    if (m_addMode && isSavedAccount(login)) {
        toast(this, QStringLiteral("Этот аккаунт уже добавлен"), true);
        co_return;
    }
    // Takes the focus only from a widget of this page, not from one elsewhere in the application.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // Set before the first co_await, so a second Enter during the request finds m_busy and
    // returns.
    setBusy(true);
    QPointer<LoginScreen> self(this);
    // Captures by reference, which works because login, password, self and the closure itself are
    // locals in submit's coroutine frame, and that frame waits until the inner task is done. A
    // detached call would leave the references dangling.
    auto signIn = [&]() -> QCoro::Task<> {
        AppState& app = AppState::instance();
        const QJsonObject answer = co_await Api::login(login, password, app.deviceId(), app.platform());
        if (!isPageOpen(self)) co_return;
        // Lasts while a further step's page stands on top of this one.
        co_await continueLogin(self, answer, login, password);
    };
    // A failure comes back as a value with its text in error(), so the cleanup below runs for both
    // outcomes.
    const auto signedIn = co_await attempt(signIn());
    // Once the page is closed there is nothing to show the error on and no button to reset.
    if (!isPageOpen(self)) co_return;
    if (!signedIn) toast(self, signedIn.error(), true);
    self->setBusy(false);
}
