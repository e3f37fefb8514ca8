/*
 * Forwards navigation calls to functions kept in one process-wide table, so callers need not know
 * the concrete screens. install() sets the table, and each forwarder checks its own entry with
 * unfilled() before calling it, because calling an empty std::function throws. An unfilled route
 * logs a warning and gives back null, nothing or a substitute task, as its return type allows.
 * userName() stands apart: it works from the record alone and needs no table.
 */
#include "ui/routes.h"

#include "core/async.h"
#include "core/logging.h"
#include "core/record_readers.h"

namespace routes {

namespace {

// Built on first use, so even a call during static initialisation finds a constructed table with
// empty entries. The reference lets install() write to the same object the routes read.
Table& table() {
    static Table filled;
    return filled;
}

// True, with a log line, when the app has not filled the route in.
template <typename Entry> bool unfilled(const Entry& entry, const char* route) {
    // A std::function converts to false when it holds no target, as in a default-built Table.
    if (entry) return false;
    qCWarning(lcRoutes) << "route asked before the app filled it:" << route;
    return true;
}

} // namespace

// Nothing is merged: a route left empty in `filled` becomes unfilled even if it was set before.
void install(Table filled) {
    table() = std::move(filled);
}

// This refers to the live table, so a later install() shows through it. Copy the table to be able
// to put the old routes back.
const Table& installed() {
    return table();
}

Navigator* rootNavigator() {
    if (unfilled(table().rootNavigator, "rootNavigator")) return nullptr;
    return table().rootNavigator();
}

OverlayHost* rootOverlays() {
    if (unfilled(table().rootOverlays, "rootOverlays")) return nullptr;
    return table().rootOverlays();
}

void enterHome() {
    if (unfilled(table().enterHome, "enterHome")) return;
    table().enterHome();
}

void enterSignIn() {
    if (unfilled(table().enterSignIn, "enterSignIn")) return;
    table().enterSignIn();
}

QWidget* signInPage() {
    if (unfilled(table().signInPage, "signInPage")) return nullptr;
    return table().signInPage();
}

// Not a coroutine itself: it hands on the task the entry returns. With no entry the caller gets an
// empty QVariant in place of a page result.
QCoro::Task<QVariant> openChat(QWidget* context, QJsonObject chat, std::optional<QString> draft) {
    if (unfilled(table().openChat, "openChat")) return doneWith(QVariant());
    return table().openChat(context, std::move(chat), std::move(draft));
}

QCoro::Task<QVariant> openDirectChat(QWidget* context, QString userId, std::optional<QString> draft) {
    if (unfilled(table().openDirectChat, "openDirectChat")) return doneWith(QVariant());
    return table().openDirectChat(context, std::move(userId), std::move(draft));
}

QCoro::Task<> openSupportChat(QWidget* context) {
    if (unfilled(table().openSupportChat, "openSupportChat")) return nothing();
    return table().openSupportChat(context);
}

// `chatId` and `avatarUrl` stay optional all the way, so the entry can tell an unknown value from
// an empty string.
QCoro::Task<QVariant> openPerson(QWidget* context, QString userId, std::optional<QString> chatId,
                                 QString name, std::optional<QString> avatarUrl) {
    if (unfilled(table().openPerson, "openPerson")) return doneWith(QVariant());
    return table().openPerson(context, std::move(userId), std::move(chatId), std::move(name),
                              std::move(avatarUrl));
}

QCoro::Task<QVariant> openChatInfo(QWidget* context, QString chatId, QJsonObject chat) {
    if (unfilled(table().openChatInfo, "openChatInfo")) return doneWith(QVariant());
    return table().openChatInfo(context, std::move(chatId), std::move(chat));
}

QCoro::Task<> openStories(QWidget* context, QString userId) {
    if (unfilled(table().openStories, "openStories")) return nothing();
    return table().openStories(context, std::move(userId));
}

QCoro::Task<> composeStory(QWidget* context) {
    if (unfilled(table().composeStory, "composeStory")) return nothing();
    return table().composeStory(context);
}

// The fallback is an empty optional, the same answer as going back from the picker, and not an
// empty list.
QCoro::Task<std::optional<QList<QJsonObject>>> pickUsers(QWidget* context, QString title, bool multi,
                                                         QSet<QString> exclude) {
    if (unfilled(table().pickUsers, "pickUsers")) return doneWith(std::optional<QList<QJsonObject>>());
    return table().pickUsers(context, std::move(title), multi, std::move(exclude));
}

QString userName(const QJsonObject& user) {
    using records::textOf;
    // The joining space is added in every case and trimmed() removes it when a part is empty:
    // "Ann" and "" give "Ann", "" and "Lee" give "Lee". Two empty parts give an empty string,
    // which falls through to the username.
    const QString full = QString(textOf(user, "display_name", textbounds::kName) + QLatin1Char(' ') +
                                 textOf(user, "last_name", textbounds::kName))
                             .trimmed();
    if (!full.isEmpty()) return full;
    // A username the server sent, even an empty one, is the user's own choice of name.
    const QJsonValue username = user.value(QLatin1String("username"));
    // A missing key reads as undefined, so a missing, null or numeric username fails isString()
    // and takes the fallback word.
    return username.isString() ? textOf(username, textbounds::kName) : QStringLiteral("Пользователь");
}

QCoro::Task<QVariant> open(QWidget* context, Screen screen) {
    if (unfilled(table().open, "open")) return doneWith(QVariant());
    return table().open(context, screen);
}

QCoro::Task<QVariant> openSection(QWidget* context, Screen screen) {
    if (unfilled(table().openSection, "openSection")) return doneWith(QVariant());
    return table().openSection(context, screen);
}

void addAccount(QWidget* context) {
    if (unfilled(table().addAccount, "addAccount")) return;
    table().addAccount(context);
}

QCoro::Task<> switchAccount(QWidget* context, QJsonObject account) {
    if (unfilled(table().switchAccount, "switchAccount")) return nothing();
    return table().switchAccount(context, std::move(account));
}

QCoro::Task<> logout(QWidget* context) {
    if (unfilled(table().logout, "logout")) return nothing();
    return table().logout(context);
}

// With no entry the answer equals that of a page that was left; only the log line tells them
// apart.
QCoro::Task<std::optional<QString>> captureFromCamera(QWidget* context, bool video, int maxDurationSec) {
    if (unfilled(table().captureFromCamera, "captureFromCamera")) return doneWith(std::optional<QString>());
    return table().captureFromCamera(context, video, maxDurationSec);
}

} // namespace routes
