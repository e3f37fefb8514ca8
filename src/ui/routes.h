// The ways from a screen to a screen of another folder. A screen names where it wants to go with plain
// data (ids, server records, the widget it opens from) and never includes the screen it opens. The UI kit
// owns the routes; the concrete screens are known only at the top of the tree (src/app/), which fills the
// routes' table at start-up. A route asked before that logs and opens nothing.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class Navigator;
class OverlayHost;
class QWidget;

namespace routes {

// The window's root navigator and overlay host; null before the root view exists.
Navigator* rootNavigator();
OverlayHost* rootOverlays();

// The whole root stack starts over on a fresh home shell (after a sign-in, a switch or the splash).
void enterHome();
// The whole root stack starts over on the sign-in page.
void enterSignIn();
// A fresh sign-in page (not adding an account), for a caller that shows it its own way.
QWidget* signInPage();

// A conversation: in the detail pane in the wide layout, else pushed on the navigator of `context` (or
// on `context` itself when it is a navigator). Completes with the page's result ("left" when the chat
// was left or deleted).
QCoro::Task<QVariant> openChat(QWidget* context, QJsonObject chat,
                               std::optional<QString> draft = std::nullopt);
// Asks the server for the direct chat with the user (made when missing) and opens it.
QCoro::Task<QVariant> openDirectChat(QWidget* context, QString userId,
                                     std::optional<QString> draft = std::nullopt);

// The user's support chat opened from `context`, or a toast saying why it cannot be; completes once the
// chat is opening.
QCoro::Task<> openSupportChat(QWidget* context);

// A person's screen, pushed on the navigator of `context`; `chatId` is our direct chat with them when
// known. Completes with its result ("left" when that chat was deleted there).
QCoro::Task<QVariant> openPerson(QWidget* context, QString userId,
                                 std::optional<QString> chatId = std::nullopt, QString name = {},
                                 std::optional<QString> avatarUrl = std::nullopt);
// A group's or channel's information, pushed on the navigator of `context`; completes with its result
// ("left" when the chat was left or deleted there).
QCoro::Task<QVariant> openChatInfo(QWidget* context, QString chatId, QJsonObject chat);
// The story viewer on the user's stories; completes when it has closed.
QCoro::Task<> openStories(QWidget* context, QString userId);
// The way to a new story; completes when the compose screen has closed, or at once when nothing opens.
QCoro::Task<> composeStory(QWidget* context);

// The people picker, pushed on the navigator of `context`: the chosen user maps, or nothing when it was
// left by going back. `exclude` holds ids that are not offered.
QCoro::Task<std::optional<QList<QJsonObject>>> pickUsers(QWidget* context, QString title, bool multi = true,
                                                         QSet<QString> exclude = {});
// The one rule for a person's shown name: display and last name, else the username, else "Пользователь".
QString userName(const QJsonObject& user);

// Pages of other folders, opened by name.
enum class Screen {
    Account,       // account: profile data, sign-in ways, accounts, deletion
    Security,      // devices and sessions
    Bots,          // the user's own bots
    EditProfile,   // the own profile's editor
    Appearance,    // look settings
    Premium,       // the premium offer
    TermsOfUse,    // the terms of use as a page of text
    Wallet,        // the crystal wallet
    CreateGroup,   // the new group form; closes with the new chat's map
    CreateChannel, // the new channel form; closes with the new chat's map
    // Who sees and may do what, with the ways into the security pages.
    Privacy,
    // Which message notifications come and how they look.
    Notifications,
    // The local passcode lock, the account's cloud password, the sign-in e-mail.
    Passcode,
    CloudPassword,
    ChangeEmail,
    // The administration console.
    Admin,
};
// Pushed on the navigator of `context`; completes with the page's result once it is popped.
QCoro::Task<QVariant> open(QWidget* context, Screen screen);
// A settings section: in the detail pane in the wide layout, else pushed on the navigator of `context`.
QCoro::Task<QVariant> openSection(QWidget* context, Screen screen);

// The saved accounts: add one (or say the limit is reached), switch to one, sign out after asking.
void addAccount(QWidget* context);
QCoro::Task<> switchAccount(QWidget* context, QJsonObject account);
QCoro::Task<> logout(QWidget* context);

// A photo, or a video of at most `maxDurationSec`, from the camera's capture page; nothing when the page
// was left. Raises PickError (ui/media_picker.h) when no camera opens.
QCoro::Task<std::optional<QString>> captureFromCamera(QWidget* context, bool video, int maxDurationSec);

// What the app layer fills in at start-up, one entry per route above (the name rule needs none). An empty
// entry is a route not filled: asking it logs through the routes' category and fails the way its
// signature allows.
struct Table {
    std::function<Navigator*()> rootNavigator;
    std::function<OverlayHost*()> rootOverlays;
    std::function<void()> enterHome;
    std::function<void()> enterSignIn;
    std::function<QWidget*()> signInPage;
    std::function<QCoro::Task<QVariant>(QWidget*, QJsonObject, std::optional<QString>)> openChat;
    std::function<QCoro::Task<QVariant>(QWidget*, QString, std::optional<QString>)> openDirectChat;
    std::function<QCoro::Task<>(QWidget*)> openSupportChat;
    std::function<QCoro::Task<QVariant>(QWidget*, QString, std::optional<QString>, QString,
                                        std::optional<QString>)>
        openPerson;
    std::function<QCoro::Task<QVariant>(QWidget*, QString, QJsonObject)> openChatInfo;
    std::function<QCoro::Task<>(QWidget*, QString)> openStories;
    std::function<QCoro::Task<>(QWidget*)> composeStory;
    std::function<QCoro::Task<std::optional<QList<QJsonObject>>>(QWidget*, QString, bool, QSet<QString>)>
        pickUsers;
    std::function<QCoro::Task<QVariant>(QWidget*, Screen)> open;
    std::function<QCoro::Task<QVariant>(QWidget*, Screen)> openSection;
    std::function<void(QWidget*)> addAccount;
    std::function<QCoro::Task<>(QWidget*, QJsonObject)> switchAccount;
    std::function<QCoro::Task<>(QWidget*)> logout;
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, bool, int)> captureFromCamera;
};

// Replaces the whole table; the app calls it once at start-up, a test to fill or empty it.
void install(Table table);
const Table& installed();

} // namespace routes
