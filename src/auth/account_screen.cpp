/*
 * Draws the signed-in user's account page from AppState and runs the flows that can change which
 * account is in force. A state change schedules a rebuild that clears the column and creates the
 * cards again, so the widgets are a snapshot and their handlers hold copies and guarded pointers.
 * Taps on switching, sign-out and deletion start coroutines that may outlive the page. These share
 * one busy flag, ask or show progress above the page, let AppState or the server do the work, and
 * on success end in restartRoot, which picks the home shell or the sign-in page by whether a
 * session is left.
 */
#include "auth/account_screen.h"
#include "auth/change_email_screen.h"
#include "auth/login_screen.h"
#include "auth/passcode_screen.h"
#include "auth/password_screens.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/user_record.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/routes.h"
#include "ui/spinner.h"
#include "ui/ui.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kAccountDanger = 0xFFF43F5E;
// Serves both as the placeholder of the field and as the text the input is compared with. The
// input is upper-cased before the comparison, so this word has to stay in capitals or nothing
// typed could match it.
const QString kDeleteWord = QString::fromUtf8("УДАЛИТЬ");

// One switch, sign-out or deletion at a time: a second start while one runs does nothing.
bool g_accountRoadRunning = false;

// Holds the busy flag for the life of a scope. As a local of a coroutine it lives in the
// coroutine's frame, so the flag stays set across each co_await and drops on any co_return or
// exception. It does not test the flag itself: the caller checks it first, with no suspension
// between the check and the guard. Copying is off because a second destructor would clear the flag
// too early.
struct AccountRoadGuard {
    AccountRoadGuard() { g_accountRoadRunning = true; }
    ~AccountRoadGuard() { g_accountRoadRunning = false; }
    AccountRoadGuard(const AccountRoadGuard&) = delete;
    AccountRoadGuard& operator=(const AccountRoadGuard&) = delete;
};

// The undismissable progress dialog over the whole window; null without a root view.
QPointer<OverlayEntry> showProgress() {
    OverlayHost* host = routes::rootOverlays();
    if (!host) return nullptr;
    auto* spinner = new Spinner({.size = 36, .lineWidth = 3.5, .padding = 30});
    spinner->setObjectName(QStringLiteral("progressSpinner"));
    // The dialog is wider than the spinner: held at its own size, it keeps to the dialog's corner.
    spinner->setFixedSize(spinner->sizeHint());
    return host->showDialog(spinner, false);
}

// Accepts null, which covers both a window that had no root view to show the dialog on and an
// entry destroyed in the meantime.
void closeProgress(const QPointer<OverlayEntry>& progress) {
    if (progress) progress->close(QVariant());
}

// After a switch, sign-out or deletion the window starts over on the home shell of the account in
// force, or on the sign-in page when none is left.
void restartRoot() {
    if (AppState::instance().hasSession()) {
        routes::enterHome();
        return;
    }
    routes::enterSignIn();
}

// Leaves out empty parts so that no stray space appears: "Anna" and "" give "Anna", while two
// empty names give "", for which the own card shows the username.
QString fullNameOf(const QString& first, const QString& last) {
    QStringList parts;
    if (!first.isEmpty()) parts << first;
    if (!last.isEmpty()) parts << last;
    return parts.join(QLatin1Char(' '));
}

// Feeds the "2/3" style counter of the page; whether another account may be added is decided by
// canAddAccount(). The limit dialog spells its numbers out in its text, so a change to these
// constants has to be carried over there by hand.
int accountLimit() {
    return appState().isPremium() ? AppState::kMaxAccountsPremium : AppState::kMaxAccounts;
}

void openChangeEmailPage(QWidget* context) {
    AccountScreen::_push(context, new ChangeEmailScreen);
}

// The visible title doubles as the object name, so rewording a caption also renames the row for
// any lookup by name. Rows titled with the user's data, such as the e-mail, get a name that
// changes with that data.
SettingsTile* tile(Glyph icon, const QString& title, const SettingsTile::Options& options) {
    auto* row = new SettingsTile(icon, title, options);
    row->setObjectName(title);
    return row;
}

// The limit dialog: only "Понятно" for premium, else also the way to premium.
void showLimitDialog(QWidget* context) {
    // The premium action runs at some later tap, when the page that asked may already be
    // destroyed; the guarded pointer turns null in that case.
    QPointer<QWidget> asker(context);
    auto* card = new DialogCard(QString::fromUtf8("Достигнут лимит аккаунтов"));
    card->setObjectName(QStringLiteral("accountLimitDialog"));
    // Read once, so the text and the set of buttons agree with each other even if the status
    // changes while the dialog is open.
    const bool premium = appState().isPremium();
    card->setBody(premium
                      ? QString::fromUtf8("В одном приложении можно держать до 6 аккаунтов.")
                      : QString::fromUtf8("Без Premium можно добавить до 3 аккаунтов, с Premium — до 6."));
    card->addAction(QString::fromUtf8("Понятно"), TextRole::Accent, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(false);
    });
    if (!premium) {
        card->addAction(
            QString::fromUtf8("Подробнее о Premium"), TextRole::Accent,
            [card, asker] {
                if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(true);
                // The premium page is opened from the asking widget and not from the card, whose
                // entry has just been told to close.
                if (asker) openPremiumPage(asker);
            },
            800);
    }
    openDialog(context, card);
}

// The deletion question: true only when the word was typed and "Удалить" chosen.
QCoro::Task<bool> askDeletion(QWidget* context) {
    auto* card = new DialogCard(QString::fromUtf8("Удалить аккаунт навсегда?"));
    card->setObjectName(QStringLiteral("deleteAccountDialog"));
    card->setBody(
        QString::fromUtf8("Удалятся профиль, сообщения, боты и участие в группах. Восстановить будет "
                          "нельзя.\n\nНапиши УДАЛИТЬ, чтобы подтвердить:"));
    auto* field =
        new AppTextField(kDeleteWord, AppTextField::Options{.autofocus = true, .backgroundFill = true});
    card->setContent(field);
    card->addAction(QString::fromUtf8("Отмена"), TextRole::Subtle, [card] {
        if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(false);
    });
    DialogAction* remove = card->addAction(
        QString::fromUtf8("Удалить"), TextRole::Danger,
        [card] {
            if (OverlayEntry* entry = OverlayEntry::of(card)) entry->close(true);
        },
        800);
    // Blanks around the word and its letter case do not matter: " удалить " is trimmed and
    // upper-cased to "УДАЛИТЬ" and matches, while "УДАЛИТ" does not.
    auto wordTyped = [field] { return field->text().trimmed().toUpper() == kDeleteWord; };
    // Evaluated once by hand because textChanged has not fired yet: the empty field leaves the
    // button disabled from the start.
    remove->setEnabled(wordTyped());
    // The button is the context object of the connection, so the lambda is dropped together with
    // it and cannot reach a destroyed button.
    QObject::connect(field, &AppTextField::textChanged, remove,
                     [remove, wordTyped] { remove->setEnabled(wordTyped()); });
    // Enter counts as "Удалить" only while it is enabled.
    QObject::connect(field, &AppTextField::submitted, remove, [remove] { remove->trigger(); });

    OverlayEntry* entry = openDialog(context, card);
    // Without an entry there is no dialog to wait for, and an unasked question counts as a no.
    if (!entry) co_return false;
    const QVariant result = co_await OverlayEntry::waitClosed(entry);
    // The buttons close with a bool. The type is checked first because a QVariant of another type
    // can convert to true, for example a non-empty string; an empty result from some other way of
    // closing counts as a no.
    co_return result.typeId() == QMetaType::Bool&& result.toBool();
}

} // namespace

// ---------------------------------------------------------------- the page

AccountScreen::AccountScreen(QWidget* parent)
    : SectionPage(QString::fromUtf8("Аккаунт"), parent)
    , m_rebuild(new QTimer(this)) {
    setObjectName(QStringLiteral("accountScreen"));
    m_rebuild->setSingleShot(true);
    // A zero interval fires on the next pass of the event loop. Several changes in one turn merely
    // restart the same single-shot timer and end in one rebuild, and a change emitted inside a tap
    // handler does not clear the column while that handler is still running.
    m_rebuild->setInterval(0);
    connect(m_rebuild, &QTimer::timeout, this, &AccountScreen::rebuild);
    connect(&AppState::instance(), &AppState::changed, this, &AccountScreen::scheduleRebuild);
    // Called directly and not through the timer, so the page has its content before it is first
    // shown.
    rebuild();
}

// Every change of the state redraws the page, once per turn of the event loop.
void AccountScreen::scheduleRebuild() {
    m_rebuild->start();
}

// Recreates every section from the current state instead of updating widgets in place. Pointers to
// rows or cards must therefore not be kept across a rebuild, and anything a row needs later has to
// be captured by value.
void AccountScreen::rebuild() {
    const AppState& s = appState();
    clearColumn();
    add(new FadeSlideIn(buildOwnCard(), 0));
    addSpace(20);
    add(new SectionLabel(QString::fromUtf8("Аккаунты · %1/%2").arg(s.accounts().size()).arg(accountLimit())));
    add(buildAccountsCard());
    addSpace(20);
    add(new SectionLabel(QString::fromUtf8("Профиль")));
    add(buildProfileCard());
    addSpace(20);
    add(new SectionLabel(QString::fromUtf8("Безопасность")));
    add(buildSecurityCard());
    addSpace(20);
    add(buildExitCard());
    // Takes up the spare height, so the sections stay together at the top of a tall window.
    column()->addStretch(1);
}

QWidget* AccountScreen::buildOwnCard() {
    const AppState& s = appState();
    QString fullName = fullNameOf(s.displayName(), s.lastName());
    // Avatar and name label share this fallback, so an account without first and last name appears
    // under its username in both.
    if (fullName.isEmpty()) fullName = s.username();
    auto* card = new QWidget;
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 12, 0, 4);
    col->setSpacing(0);
    auto* avatar = new Avatar(fullName, 96, Avatar::Options{.picture = s.avatarUrl(), .accent = true});
    col->addWidget(avatar, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    TextLook nameLook{.size = 22, .weight = 800};
    // The colour is optional and is dereferenced only when set; otherwise the look keeps its
    // default colour. fromRgba keeps the alpha byte, which the plain QColor(QRgb) constructor
    // would ignore.
    if (s.nameColor()) nameLook.color = QColor::fromRgba(*s.nameColor());
    auto* name = new NameBadges(fullName.isEmpty() ? s.username() : fullName,
                                NameBadges::Options{.premium = s.isPremium(), .style = nameLook});
    name->setObjectName(QStringLiteral("ownName"));
    col->addWidget(name, 0, Qt::AlignHCenter);
    col->addSpacing(4);
    auto* email =
        new TextLabel(s.email(), TextLook{.size = 14, .role = TextRole::Subtle, .align = Qt::AlignHCenter});
    email->setObjectName(QStringLiteral("ownEmail"));
    col->addWidget(email);
    return card;
}

QWidget* AccountScreen::buildAccountsCard() {
    auto* card = new SectionCard;
    card->setObjectName(QStringLiteral("accountsCard"));
    for (const QJsonValue& item : appState().accounts()) {
        // Entries of the stored array that are not JSON objects get no row.
        if (item.isObject()) card->addRow(buildAccountRow(item.toObject()));
    }
    card->addRow(tile(bold(icons::userPlus), QString::fromUtf8("Добавить аккаунт"),
                      {.onTap = [this] { addAccount(this); }, .chevron = false}));
    return card;
}

QWidget* AccountScreen::buildAccountRow(const QJsonObject& record) {
    const AccountEntry entry(record);
    const AppState& s = appState();
    // With no user id in the state no row counts as current, so each of them offers removal and
    // switching.
    const bool current = s.userId() && entry.id() == *s.userId();
    // The handlers below start coroutines, so they capture this guarded pointer and a copy of the
    // record rather than references into a row that the next rebuild replaces.
    QPointer<AccountScreen> self(this);

    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    const QString shown = entry.displayName();
    row->addWidget(new Avatar(shown.isEmpty() ? QStringLiteral("?") : shown, 42,
                              Avatar::Options{.picture = entry.avatarUrl()}));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        new NameBadges(shown, NameBadges::Options{.premium = entry.isPremium(),
                                                  .style = TextLook{.size = 15, .weight = 700}}));
    texts->addWidget(
        new TextLabel(entry.email(), TextLook{.size = 12.5, .role = TextRole::Subtle, .maxLines = 1}));
    row->addLayout(texts, 1);
    if (current) {
        auto* mark = new IconButton(fill(icons::checkCircle), {}, 22);
        mark->setColor(QColor::fromRgba(s.accent()));
        // Lets clicks on the mark pass through, so the icon button does not swallow them and the
        // whole row reacts alike.
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setObjectName(QStringLiteral("currentMark"));
        row->addWidget(mark);
    } else {
        auto* remove = new IconButton(
            bold(icons::x),
            [self, record] {
                if (self) fireAndForget([self, record] { return self->removeSaved(record); });
            },
            18);
        remove->setToolTip(QString::fromUtf8("Убрать из списка"));
        remove->setObjectName(QStringLiteral("removeAccount"));
        row->addWidget(remove);
    }
    auto* pressable = new Pressable(
        content,
        [self, record, current] {
            // `current` is what held when the row was built; switchToAccount compares the id with
            // the live state again, which covers an account that became current since then.
            if (self && !current) fireAndForget([self, record] { return switchToAccount(self, record); });
        },
        0.98);
    pressable->setObjectName(QStringLiteral("account:") + entry.id());
    return pressable;
}

// The record is taken by value because the coroutine suspends on the question, during which a
// rebuild may destroy the row it came from. The page itself may go too, hence the guarded pointer
// made before the first co_await and tested after it. Nothing past that test uses the page.
QCoro::Task<> AccountScreen::removeSaved(QJsonObject record) {
    QPointer<AccountScreen> self(this);
    const bool yes =
        co_await confirm(this, QString::fromUtf8("Убрать"), QString::fromUtf8("Убрать аккаунт из списка?"),
                         QString::fromUtf8("Вы выйдете из него на этом устройстве."), true);
    if (!yes || !self) co_return;
    // Only this device forgets the account: its server session stays alive.
    co_await AppState::instance().removeAccount(AccountEntry(record).id());
}

QWidget* AccountScreen::buildProfileCard() {
    const AppState& s = appState();
    auto* card = new SectionCard;
    card->addRow(tile(bold(icons::pencilSimple), QString::fromUtf8("Изменить профиль"),
                      {.subtitle = QString::fromUtf8("Имя, фото, о себе, юзернейм"),
                       .onTap = [this] { fireAndForget(routes::open(this, routes::Screen::EditProfile)); }}));

    // An unset handle and an empty one are treated alike. Both give the row that leads to the
    // profile editor in place of the one that copies the handle.
    const QString handle = s.handle().value_or(QString());
    if (handle.isEmpty()) {
        card->addRow(
            tile(bold(icons::at), QString::fromUtf8("Юзернейм не задан"),
                 {.subtitle = QString::fromUtf8("По нему тебя находят в поиске"),
                  .onTap = [this] { fireAndForget(routes::open(this, routes::Screen::EditProfile)); },
                  .chevron = false}));
    } else {
        // The at sign is part of what gets copied: the handle "anna" puts "@anna" on the
        // clipboard.
        const QString text = QLatin1Char('@') + handle;
        card->addRow(
            tile(bold(icons::at), text,
                 {.subtitle = QString::fromUtf8("По нему тебя находят в поиске"),
                  .onTap = [this, text] { copyToClipboard(text, QString::fromUtf8("Юзернейм скопирован")); },
                  .chevron = false}));
    }

    card->addRow(tile(bold(icons::envelopeSimple), s.email(),
                      {.subtitle = QString::fromUtf8("Почта для входа и кодов · нажми, чтобы сменить"),
                       .onTap = [this] { openChangeEmailPage(this); }}));

    // The row shows the first eight characters and an ellipsis, so "12345678-90ab" reads
    // "12345678…", while the tap handler holds its own copy of the full text and copies that.
    const QString id = s.idLabel();
    card->addRow(tile(bold(icons::fingerprint), QStringLiteral("ID: ") + id.left(8) + QString::fromUtf8("…"),
                      {.subtitle = QString::fromUtf8("Нажми, чтобы скопировать полностью"),
                       .onTap = [this, id] { copyToClipboard(id, QString::fromUtf8("ID скопирован")); },
                       .chevron = false}));
    return card;
}

QWidget* AccountScreen::buildSecurityCard() {
    const AppState& s = appState();
    auto* card = new SectionCard;
    card->addRow(tile(bold(icons::key), QString::fromUtf8("Сменить пароль"),
                      {.onTap = [this] { _push(this, new ChangePasswordScreen); }}));
    // The on and off subtitles here and in the next row are read while the card is built, so they
    // follow a changed setting only through a rebuild.
    card->addRow(
        tile(bold(icons::shieldCheck), QString::fromUtf8("Облачный пароль"),
             {.subtitle = s.hasCloudPassword() ? QString::fromUtf8("Включён") : QString::fromUtf8("Выключен"),
              .onTap = [this] { _push(this, new CloudPasswordScreen); }}));
    card->addRow(
        tile(bold(icons::password), QString::fromUtf8("Код-пароль"),
             {.subtitle = s.hasPasscode() ? QString::fromUtf8("Включён") : QString::fromUtf8("Выключен"),
              .onTap = [this] { _push(this, new PasscodeSettingsScreen); }}));
    return card;
}

QWidget* AccountScreen::buildExitCard() {
    auto* card = new SectionCard;
    // The flows started here suspend on dialogs and requests. They receive the page as a plain
    // widget pointer, so it is checked right before the call, and each flow then makes its own
    // guarded pointer before it first suspends.
    QPointer<AccountScreen> self(this);
    card->addRow(tile(bold(icons::signOut), QString::fromUtf8("Выйти"),
                      {.onTap =
                           [self] {
                               if (self) fireAndForget([self] { return logoutFlow(self); });
                           },
                       .danger = true,
                       .chevron = false}));
    card->addRow(tile(bold(icons::trash), QString::fromUtf8("Удалить аккаунт"),
                      {.onTap =
                           [self] {
                               if (self) fireAndForget([self] { return _deleteAccount(self); });
                           },
                       .danger = true,
                       .chevron = false}));
    return card;
}

void AccountScreen::copyToClipboard(const QString& text, const QString& message) {
    QGuiApplication::clipboard()->setText(text);
    toast(this, message, false, bold(icons::copy));
}

// Takes over the page in either case: it goes to the navigator, or is deleted when the context is
// null or has no navigator above it. Callers can thus pass a fresh `new` without checking, and
// must not use the pointer afterwards.
void AccountScreen::_push(QWidget* context, QWidget* page) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) {
        delete page;
        return;
    }
    nav->push(page);
}

// ---------------------------------------------------------------- roads

void addAccount(QWidget* context) {
    // The limit is checked at the tap and not when the row is built, so the row is present even
    // when the list is full and then leads to the dialog.
    if (appState().canAddAccount()) {
        AccountScreen::_push(context, new LoginScreen(true));
        return;
    }
    showLimitDialog(context);
}

// Does nothing for the account already in force or while another flow runs. Otherwise it shows
// progress, switches, and restarts the window on success; on failure the window stays where it is.
// The record is a by-value copy because it has to last through the suspension.
QCoro::Task<> switchToAccount(QWidget* context, QJsonObject record) {
    const QString id = AccountEntry(record).id();
    if (appState().userId() && id == *appState().userId()) co_return;
    if (g_accountRoadRunning) co_return;
    AccountRoadGuard busy;
    QPointer<QWidget> page(context);
    const QPointer<OverlayEntry> progress = showProgress();

    const auto switched = co_await attempt(AppState::instance().switchAccount(record));
    // Folds two kinds of failure into one optional: an error caught by attempt(), and a message
    // that switchAccount itself returns after running normally. It is empty only when the call
    // went through and returned no message.
    const std::optional<QString> error = switched ? *switched : std::optional<QString>(switched.error());
    // The page may have gone meanwhile (the pane closes when the window turns narrow): the dialog
    // and the window's stack are the root's, so they are dealt with all the same.
    closeProgress(progress);
    if (error) {
        // If the page has closed meanwhile there is nowhere to show the message, and the flow ends
        // silently.
        if (page) toast(page, *error, true);
        co_return;
    }
    restartRoot();
}

QCoro::Task<> logoutFlow(QWidget* context) {
    if (g_accountRoadRunning) co_return;
    // Taken before the question is asked, so a second tap cannot open another dialog while this
    // one waits for its answer.
    AccountRoadGuard busy;
    QPointer<QWidget> page(context);
    const AppState& s = appState();
    // Counts the saved accounts other than the current one, to tell the user what comes next. With
    // three saved, the current one among them, it is 2 and the text announces a switch; with only
    // the current one it is 0 and the text says a new sign-in will be needed.
    int others = 0;
    for (const QJsonValue& item : s.accounts()) {
        if (AccountEntry(item.toObject()).id() != s.userId().value_or(QString())) ++others;
    }
    const QString body = others == 0 ? QString::fromUtf8("Чтобы вернуться, понадобится войти заново.")
                                     : QString::fromUtf8("Вы переключитесь на другой сохранённый аккаунт.");
    const bool yes = co_await confirm(context, QString::fromUtf8("Выйти"),
                                      QString::fromUtf8("Выйти из аккаунта?"), body, true);
    // A page that closed during the question cancels the sign-out even after a yes. Past this
    // point the page is no longer needed.
    if (!yes || !page) co_return;

    const QPointer<OverlayEntry> progress = showProgress();
    try {
        co_await AppState::instance().logout();
    } catch (const QuorvaneError&) {
        // The server sign-out ignores its errors; whatever state is left decides where the window goes.
    }
    closeProgress(progress);
    restartRoot();
}

QCoro::Task<> AccountScreen::_deleteAccount(QWidget* context) {
    if (g_accountRoadRunning) co_return;
    AccountRoadGuard busy;
    QPointer<QWidget> page(context);
    const bool yes = co_await askDeletion(context);
    // Nothing has been sent yet, so a no, a dismissed dialog or a vanished page leaves the account
    // untouched.
    if (!yes || !page) co_return;

    // The server deletion comes before the local sign-out. If it fails, the session is still in
    // place and the user stays where they were, with a message if the page is still open.
    const auto deleted = co_await attempt(Api::deleteMe());
    if (!deleted) {
        if (page) toast(page, deleted.error(), true);
        co_return;
    }
    const auto signedOut = co_await attempt(AppState::instance().logout());
    // A failed sign-out is reported but does not stop the flow, since the deletion cannot be taken
    // back; restartRoot then goes by whatever session the state still holds.
    if (!signedOut && page) toast(page, signedOut.error(), true);
    // The account is gone on the server: the window leaves it whether or not the page is still there.
    restartRoot();
}

// ---------------------------------------------------------------- premium

void openPremiumPage(QWidget* context) {
    fireAndForget(routes::open(context, routes::Screen::Premium));
}
