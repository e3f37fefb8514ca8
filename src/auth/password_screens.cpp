/*
 * Two settings pages change the account's secrets on the server, one the sign-in password and one
 * the cloud password. Both run the same path: check the typed text locally, mark the page busy,
 * start a coroutine that sends the request, then show a toast and leave on success or stay open on
 * failure. The page can be destroyed while a request runs, so each coroutine holds a QPointer to
 * it and tests that after the wait. The cloud page draws itself from the application state, so
 * replies go through applyOwnRecord before it redraws.
 */
#include "auth/password_screens.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/user_record.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/ui.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// The toasts spell out 8 and 4 in their own text, so a change to either minimum has to be made
// there too.
constexpr int kMinPassword = 8;
constexpr int kMinCloudPassword = 4;
constexpr int kMaxHint = 64;

// The address is read at call time; redraw() asks again on each run, so the note follows the
// state.
QString loginEmailNote() {
    return QString::fromUtf8("Если забудешь облачный пароль, его можно сбросить кодом из письма на ") +
           appState().email() + QLatin1Char('.');
}

} // namespace

// Handles three cases: a record with the signed-in id is applied at once; a record with another
// id, or a reply that can't be parsed, leads to a refetch. A missing id on either side also counts
// as no match.
void applyOwnRecord(const QJsonObject& reply) {
    AppState& state = AppState::instance();
    std::optional<QString> id;
    try {
        // A FormatError leaves id empty, which sends the reply down the refetch path instead of
        // failing the caller's request, which the server has already answered.
        id = UserRecord(reply).id();
    } catch (const FormatError&) {
    }
    if (id && state.userId() && *id == *state.userId()) {
        state.applyServerUser(reply);
        return;
    }
    // Not awaited: the caller goes on at once, and the state may still hold the old profile at
    // that moment.
    fireAndForget([] { return AppState::instance().refreshMe(); });
}

// ---------------------------------------------------------------- shared pieces

PwField::PwField(const QString& hint, Glyph icon, bool autofocus, QWidget* parent)
    : AppTextField(hint,
                   Options{.prefixIcon = icon,
                           .obscure = true,
                           .suffix = new IconButton(kPasswordHiddenIcon, {}, 20),
                           .autofocus = autofocus},
                   parent) {
    // The cast holds because the options above always pass an IconButton as the suffix. Changing
    // the suffix type there means changing it here.
    m_eye = static_cast<IconButton*>(suffix());
    m_eye->setObjectName(QStringLiteral("eye"));
    m_eye->setColor(subtleText());
    // The flip comes first, so the icon is picked from the new state: hidden text that becomes
    // visible gets the "shown" icon.
    m_eye->setTapAction([this] {
        setObscure(!isObscure());
        m_eye->setIcon(isObscure() ? kPasswordHiddenIcon : kPasswordShownIcon);
    });
}

class SecurityHeader::Badge : public QWidget {
public:
    explicit Badge(Glyph icon)
        : m_icon(icon) {
        setFixedSize(84, 84);
        followLook(this);
    }
    void setIcon(Glyph icon) {
        m_icon = icon;
        update();
    }

protected:
    // The gradient is built from accentColor() on every paint and not stored, so a repaint is
    // enough to pick up another accent.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(0, 0, 84, 84);
        p.setPen(Qt::NoPen);
        p.setBrush(accentGradient(accentColor(), circle));
        p.drawEllipse(circle);
        paintGlyph(p, circle, m_icon, Qt::white, 38);
    }

private:
    Glyph m_icon;
};

SecurityHeader::SecurityHeader(Glyph icon, const QString& title, const QString& text, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(0);
    m_badge = new Badge(icon);
    col->addWidget(m_badge, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    m_title = new TextLabel(title, TextLook{.size = 21, .weight = 800, .align = Qt::AlignHCenter});
    m_title->setObjectName(QStringLiteral("headerTitle"));
    col->addWidget(m_title);
    col->addSpacing(6);
    col->addWidget(new TextLabel(
        text, TextLook{.size = 14, .role = TextRole::Subtle, .height = 1.4, .align = Qt::AlignHCenter}));
}

// The text under the title has no pointer kept to it and stays as constructed; just the icon and
// title follow a change of state.
void SecurityHeader::setIconAndTitle(Glyph icon, const QString& title) {
    m_badge->setIcon(icon);
    m_title->setText(title);
}

QString SecurityHeader::titleText() const {
    return m_title->text();
}

// ---------------------------------------------------------------- change password

ChangePasswordScreen::ChangePasswordScreen(QWidget* parent)
    : SectionPage(QString(), parent) {
    setObjectName(QStringLiteral("changePasswordScreen"));
    setColumnMargins(20, 0, 30);
    add(new FadeSlideIn(
        new SecurityHeader(bold(icons::key), QString::fromUtf8("Смена пароля"),
                           QString::fromUtf8("После смены на всех остальных устройствах произойдёт выход.")),
        0));
    addSpace(26);
    m_current = new PwField(QString::fromUtf8("Текущий пароль"), bold(icons::lock), true);
    add(m_current);
    addSpace(12);
    m_new = new PwField(QString::fromUtf8("Новый пароль"), bold(icons::password));
    add(m_new);
    addSpace(12);
    m_repeat = new PwField(QString::fromUtf8("Повтори новый пароль"), bold(icons::password));
    add(m_repeat);
    addSpace(24);
    m_button = new PrimaryButton(QString::fromUtf8("Сохранить"), [this] { _save(); });
    add(m_button);
    column()->addStretch(1);
    // Enter in any of the three fields saves just as the button does. The casts give the braced
    // list one common element type, which the loop needs.
    for (AppTextField* field : {static_cast<AppTextField*>(m_current), static_cast<AppTextField*>(m_new),
                                static_cast<AppTextField*>(m_repeat)})
        connect(field, &AppTextField::submitted, this, [this] { _save(); });
}

void ChangePasswordScreen::setBusy(bool busy) {
    m_busy = busy;
    m_button->setLoading(busy);
}

// Both the button and Enter end up here, so the busy test drops a second submit while a request is
// running. The current password isn't checked locally; a wrong or empty one comes back as the
// request's error.
void ChangePasswordScreen::_save() {
    if (m_busy) return;
    // Passwords count as typed: blanks are characters too.
    const QString fresh = m_new->text();
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // counts as two. Seven letters stop here before the repeat is even compared.
    if (fresh.size() < kMinPassword) {
        toast(this, QString::fromUtf8("Новый пароль — минимум 8 символов"), true);
        return;
    }
    if (m_repeat->text() != fresh) {
        toast(this, QString::fromUtf8("Пароли не совпадают"), true);
        return;
    }
    setBusy(true);
    // The texts are copied when the lambda is made, so typing in the fields afterwards doesn't
    // alter what is sent.
    fireAndForget(
        [self = QPointer<ChangePasswordScreen>(this), current = m_current->text(), fresh]() -> QCoro::Task<> {
            if (self) co_await self->send(current, fresh);
        });
}

// Parameters are taken by value so that the coroutine keeps its own copies across the wait.
QCoro::Task<> ChangePasswordScreen::send(QString current, QString fresh) {
    QPointer<ChangePasswordScreen> self(this);
    const auto changed = co_await attempt(Api::changePassword(current, fresh));
    // Nothing of the page may be touched before this test, since it may have been closed during
    // the request.
    if (!self) co_return;
    if (!changed) {
        toast(this, changed.error(), true);
        setBusy(false);
        co_return;
    }
    toast(this, QString::fromUtf8("Пароль изменён. Другие устройства вышли из аккаунта"), false,
          bold(icons::shieldCheck));
    // Leaving is the last step because the toast and the button still need the page. Without a
    // navigator around it the page stays open, usable again.
    setBusy(false);
    if (Navigator* nav = Navigator::of(this)) nav->remove(this);
}

// ---------------------------------------------------------------- cloud password

CloudPasswordScreen::CloudPasswordScreen(QWidget* parent)
    : SectionPage(QString(), parent) {
    setObjectName(QStringLiteral("cloudPasswordScreen"));
    setColumnMargins(20, 0, 30);
    m_header = new SecurityHeader(
        bold(icons::shield), QString::fromUtf8("Облачный пароль"),
        QString::fromUtf8("При входе на новом устройстве, кроме кода из письма, понадобится "
                          "этот пароль. Даже если кто-то узнает твой основной пароль — войти "
                          "не сможет."));
    add(new FadeSlideIn(m_header, 0));
    addSpace(24);

    m_overview = new QWidget;
    m_overviewColumn = new QVBoxLayout(m_overview);
    m_overviewColumn->setContentsMargins(0, 0, 0, 0);
    m_overviewColumn->setSpacing(0);
    add(m_overview);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("cloudForm"));
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    // The field sits in a wrapper that carries the 12-pixel gap below it, so hiding the wrapper
    // removes the gap as well.
    m_currentBlock = new QWidget;
    auto* currentColumn = new QVBoxLayout(m_currentBlock);
    currentColumn->setContentsMargins(0, 0, 0, 12);
    m_current = new PwField(QString::fromUtf8("Текущий облачный пароль"), bold(icons::lock));
    currentColumn->addWidget(m_current);
    form->addWidget(m_currentBlock);
    m_new = new PwField(QString::fromUtf8("Новый облачный пароль"), bold(icons::password));
    form->addWidget(m_new);
    form->addSpacing(12);
    m_repeat = new PwField(QString::fromUtf8("Повтори пароль"), bold(icons::password));
    form->addWidget(m_repeat);
    form->addSpacing(12);
    m_hint =
        new AppTextField(QString::fromUtf8("Подсказка (необязательно)"),
                         AppTextField::Options{.prefixIcon = bold(icons::lightbulb), .maxLength = kMaxHint});
    form->addWidget(m_hint);
    form->addSpacing(8);
    m_resetNote = new TextLabel(QString(), TextLook{.size = 12.5, .role = TextRole::Subtle});
    form->addWidget(m_resetNote);
    form->addSpacing(22);
    m_button = new PrimaryButton(QString(), [this] { _save(); });
    form->addWidget(m_button);
    add(m_form);
    column()->addStretch(1);
    for (AppTextField* field : {static_cast<AppTextField*>(m_current), static_cast<AppTextField*>(m_new),
                                static_cast<AppTextField*>(m_repeat), m_hint})
        connect(field, &AppTextField::submitted, this, [this] { _save(); });
    // The button and the reset note were built with empty text, and both blocks exist side by
    // side; this first run fills in the texts and hides the block that doesn't apply.
    redraw();
    (appState().hasCloudPassword() ? m_current : m_new)->editor()->setFocus();
}

// While the password is off the form is the whole page. While it is on, the form appears once the
// change row has set m_editing.
bool CloudPasswordScreen::formShown() const {
    return !appState().hasCloudPassword() || m_editing;
}

// The page follows its own actions only: the flag and the hint are read again on every redraw.
void CloudPasswordScreen::redraw() {
    const AppState& s = appState();
    const bool on = s.hasCloudPassword();
    m_header->setIconAndTitle(on ? bold(icons::shieldCheck) : bold(icons::shield),
                              on ? QString::fromUtf8("Облачный пароль включён")
                                 : QString::fromUtf8("Облачный пароль"));

    // A row's own tap handler can be what called redraw(), so its widget is hidden and detached
    // now but destroyed later, from the event loop; deleting it here would destroy the handler
    // while it runs. Layout items belong to the caller after takeAt() and are deleted directly.
    // Spacers have no widget and need just that.
    while (QLayoutItem* item = m_overviewColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const bool showForm = formShown();
    // Exactly one block is visible: on and not editing gives the overview; off, or on and editing,
    // gives the form.
    m_overview->setVisible(on && !showForm);
    if (on && !showForm) {
        // A missing hint and an empty one are treated alike: no card.
        const QString hint = s.cloudPasswordHint().value_or(QString());
        if (!hint.isEmpty()) {
            auto* hintCard = new SectionCard;
            hintCard->setObjectName(QStringLiteral("hintCard"));
            hintCard->addRow(
                new SettingsTile(bold(icons::lightbulb), hint,
                                 {.subtitle = QString::fromUtf8("Подсказка"), .chevron = false}));
            m_overviewColumn->addWidget(hintCard);
        }
        m_overviewColumn->addSpacing(12);
        auto* actions = new SectionCard;
        // The redraw comes before the focus because the field's form is hidden until then.
        auto* change = new SettingsTile(bold(icons::pencilSimple),
                                        QString::fromUtf8("Сменить облачный пароль"), {.onTap = [this] {
                                            m_editing = true;
                                            redraw();
                                            m_current->editor()->setFocus();
                                        }});
        change->setObjectName(QStringLiteral("changeCloud"));
        actions->addRow(change);
        auto* off = new SettingsTile(
            bold(icons::shieldWarning), QString::fromUtf8("Отключить"),
            {.onTap =
                 [this] {
                     fireAndForget([self = QPointer<CloudPasswordScreen>(this)]() -> QCoro::Task<> {
                         if (self) co_await self->_disable();
                     });
                 },
             .danger = true});
        off->setObjectName(QStringLiteral("disableCloud"));
        actions->addRow(off);
        m_overviewColumn->addWidget(actions);
    }

    m_form->setVisible(showForm);
    // With the password off there is no current one to ask for, and _save() then sends none.
    m_currentBlock->setVisible(on);
    m_resetNote->setText(loginEmailNote());
    m_button->setLabel(on ? QString::fromUtf8("Сохранить новый пароль") : QString::fromUtf8("Включить"));
}

void CloudPasswordScreen::setBusy(bool busy) {
    m_busy = busy;
    m_button->setLoading(busy);
}

void CloudPasswordScreen::_save() {
    // With the overview showing there is no visible input to save, so a stray submit is ignored.
    if (m_busy || !formShown()) return;
    const QString fresh = m_new->text();
    if (fresh.size() < kMinCloudPassword) {
        toast(this, QString::fromUtf8("Облачный пароль — минимум 4 символа"), true);
        return;
    }
    if (m_repeat->text() != fresh) {
        toast(this, QString::fromUtf8("Пароли не совпадают"), true);
        return;
    }
    setBusy(true);
    // The flag may have changed since the last redraw; this brings the visible fields and the
    // label in line with the value read just below.
    redraw();
    // Stays empty when no cloud password is set, which differs from an empty string: that is what
    // goes out when one is set but the field was left blank.
    std::optional<QString> current;
    if (appState().hasCloudPassword()) current = m_current->text();
    fireAndForget([self = QPointer<CloudPasswordScreen>(this), current, fresh,
                   hint = m_hint->text().trimmed()]() -> QCoro::Task<> {
        if (self) co_await self->send(current, fresh, hint);
    });
}

QCoro::Task<> CloudPasswordScreen::send(std::optional<QString> current, QString fresh, QString hint) {
    QPointer<CloudPasswordScreen> self(this);
    // The lambda captures by reference, which works because it and the parameters live in this
    // coroutine's frame until the wait below ends. Applying the reply inside it means the profile
    // is updated even if the page has gone, and a failure there is reported like a failed request.
    auto save = [&]() -> QCoro::Task<> {
        const QJsonObject reply = co_await Api::setCloudPassword(current, fresh, hint);
        applyOwnRecord(reply);
    };
    const auto saved = co_await attempt(save());
    if (!self) co_return;
    if (saved) {
        toast(this, QString::fromUtf8("Облачный пароль сохранён"), false, bold(icons::shieldCheck));
        setBusy(false);
        if (Navigator* nav = Navigator::of(this)) nav->remove(this);
        co_return;
    }
    toast(this, saved.error(), true);
    setBusy(false);
    // Reads the flag again after a failure. m_editing and the typed text are kept, so the user can
    // correct and retry.
    redraw();
}

QCoro::Task<> CloudPasswordScreen::_disable() {
    if (m_busy) co_return;
    QPointer<CloudPasswordScreen> self(this);
    AskTextOptions options{.action = QString::fromUtf8("Отключить"),
                           .hint = QString::fromUtf8("Текущий облачный пароль"),
                           .password = true};
    // Sent exactly as typed: a password set with blanks around it is switched off with them.
    const std::optional<QString> answer =
        co_await askText(this, QString::fromUtf8("Отключить облачный пароль"), options);
    // Everything is tested again because the dialog may have been open for long: the page may be
    // gone or a save may have started. A cancelled dialog and an empty answer both end quietly.
    if (!self || !answer || answer->isEmpty() || m_busy) co_return;
    // Set directly rather than through setBusy(), so the form's button shows no loading state for
    // this action.
    m_busy = true;
    auto disable = [&]() -> QCoro::Task<> {
        // The answer goes out as the current password; no new password and no hint is what asks
        // for switching off.
        const QJsonObject reply = co_await Api::setCloudPassword(*answer, std::nullopt, std::nullopt);
        applyOwnRecord(reply);
    };
    const auto disabled = co_await attempt(disable());
    if (!self) co_return;
    if (!disabled) {
        toast(this, disabled.error(), true);
        m_busy = false;
        co_return;
    }
    m_busy = false;
    toast(this, QString::fromUtf8("Облачный пароль отключён"), false, bold(icons::shieldWarning));
    // The page stays open here, unlike after a save. Once the state says off, this swaps the
    // overview for the form that switches it on.
    redraw();
}
