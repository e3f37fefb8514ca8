/*
 * Connects abstract routes to concrete screens, so code that wants to open a screen needs only the
 * table and not the screen's header. installRoutes() fills a local Table with lambdas and hands it
 * over whole through install(). Most entries forward to a function of the screen's own module;
 * plain pages go through pushOn(), which finds the navigator for the caller's widget, builds the
 * page and awaits its result. makePage() maps a Screen value to a new page for the two generic
 * entries, open and openSection.
 */
#include "app/routes_table.h"

#include "admin/admin_screen.h"
#include "app/quorvane_app.h"
#include "auth/account_screen.h"
#include "auth/change_email_screen.h"
#include "auth/login_screen.h"
#include "auth/passcode_screen.h"
#include "auth/password_screens.h"
#include "auth/security_screen.h"
#include "chats/bots_screen.h"
#include "chats/chat_info_screen.h"
#include "chats/create_chat_form.h"
#include "chats/user_info_screen.h"
#include "chats/user_picker.h"
#include "conversation/chat_screen.h"
#include "settings/appearance_screen.h"
#include "settings/edit_profile_screen.h"
#include "settings/help_screen.h"
#include "settings/legal_screen.h"
#include "settings/notifications_screen.h"
#include "settings/privacy_screen.h"
#include "shell/home_shell.h"
#include "shop/premium_screen.h"
#include "shop/wallet_screen.h"
#include "stories/compose/capture_page.h"
#include "stories/story_views.h"
#include "ui/desktop_pane.h"
#include "ui/navigator.h"
#include "ui/routes.h"

#include <QPointer>

namespace routes {

namespace {

// Builds a new page on each call and keeps no reference to it. The switch has no default label, so
// the compiler can warn when a Screen value has no case; a value outside the enumeration gives
// null.
QWidget* makePage(Screen screen) {
    switch (screen) {
    case Screen::Account:
        return new AccountScreen();
    case Screen::Security:
        return new SecurityScreen();
    case Screen::Bots:
        return new BotsScreen();
    case Screen::EditProfile:
        return new EditProfileScreen();
    case Screen::Appearance:
        return new AppearanceScreen();
    case Screen::Premium:
        return new PremiumScreen();
    case Screen::TermsOfUse:
        return new LegalScreen(termsOfUseTitle(), termsOfUseText());
    case Screen::Wallet:
        return new WalletScreen();
    case Screen::CreateGroup:
        return createGroupScreen();
    case Screen::CreateChannel:
        return createChannelScreen();
    case Screen::Privacy:
        return new PrivacyScreen();
    case Screen::Notifications:
        return new NotificationsScreen();
    case Screen::Passcode:
        return new PasscodeSettingsScreen();
    case Screen::CloudPassword:
        return new CloudPasswordScreen();
    case Screen::ChangeEmail:
        return new ChangeEmailScreen();
    case Screen::Admin:
        return new AdminScreen();
    }
    return nullptr;
}

Navigator* navigatorOf(QWidget* context) {
    return context ? Navigator::of(context) : nullptr;
}

// Pushes on the navigator of `context`; the page is made only when there is somewhere to show it.
template <typename Make> QCoro::Task<QVariant> pushOn(QWidget* context, Make make) {
    // Both a null context and a context without a navigator lead to an invalid QVariant, and
    // `make` is then never called. `make` is taken by value so that it lives in the coroutine
    // frame; the lambdas passed in must capture by value too, because the route that created them
    // returns at the first suspension.
    QPointer<Navigator> nav = navigatorOf(context);
    if (!nav) co_return QVariant();
    QWidget* page = make();
    co_return co_await nav->pushForResult(page);
}

} // namespace

void installRoutes() {
    Table table;
    // The leading :: selects the global function, since a plain name would be looked up in
    // namespace routes first. The lookup happens at each call: when startApp() installs the table,
    // the root view does not exist yet.
    table.rootNavigator = [] { return ::rootNavigator(); };
    table.rootOverlays = [] { return ::rootOverlays(); };
    table.enterHome = [] { enterHomeShell(); };
    table.enterSignIn = [] {
        // Without a root navigator this does nothing, and no page is created.
        if (Navigator* nav = ::rootNavigator()) nav->replaceAll(new LoginScreen(false));
    };
    // Only builds the page; unlike enterSignIn, it leaves the current stack alone and showing the
    // page is up to the caller.
    table.signInPage = []() -> QWidget* { return new LoginScreen(false); };
    table.openChat = [](QWidget* context, QJsonObject chat, std::optional<QString> draft) {
        return openChatScreen(context, std::move(chat), std::move(draft));
    };
    table.openDirectChat = [](QWidget* context, QString userId, std::optional<QString> draft) {
        return ::openDirectChat(context, std::move(userId), std::move(draft));
    };
    table.openSupportChat = [](QWidget* context) { return ::openSupportChat(context); };
    table.openPerson = [](QWidget* context, QString userId, std::optional<QString> chatId, QString name,
                          std::optional<QString> avatarUrl) {
        // Without a user there is nobody to show. Dropping the context makes pushOn() return an
        // empty result without building the page.
        if (userId.isEmpty()) context = nullptr;
        return pushOn(context, [=] { return new UserInfoScreen(userId, chatId, name, avatarUrl); });
    };
    table.openChatInfo = [](QWidget* context, QString chatId, QJsonObject chat) {
        // The copies made by [=] stay valid until pushOn() builds the page.
        return pushOn(context, [=] { return new ChatInfoScreen(chatId, chat); });
    };
    table.openStories = [](QWidget* context, QString userId) {
        return openStoriesOf(context, std::move(userId));
    };
    table.composeStory = [](QWidget* context) { return openStoryCreate(context); };
    table.pickUsers = [](QWidget* context, QString title, bool multi, QSet<QString> exclude) {
        PickUsersOptions options;
        options.multi = multi;
        options.exclude = std::move(exclude);
        return ::pickUsers(context, std::move(title), std::move(options));
    };
    table.open = [](QWidget* context, Screen screen) {
        return pushOn(context, [screen] { return makePage(screen); });
    };
    table.openSection = [](QWidget* context, Screen screen) {
        // The page is built before the call here, whereas pushOn() looks for a navigator first.
        return ::openSection(context, makePage(screen));
    };
    table.addAccount = [](QWidget* context) { ::addAccount(context); };
    table.switchAccount = [](QWidget* context, QJsonObject account) {
        return switchToAccount(context, std::move(account));
    };
    table.logout = [](QWidget* context) { return logoutFlow(context); };
    table.captureFromCamera = [](QWidget* context, bool video, int maxDurationSec) {
        // The flag picks the capture mode; the duration limit is passed on for photos as well.
        return runCapturePage(context, video ? CaptureMode::Video : CaptureMode::Photo, maxDurationSec);
    };
    // Handed over only when every entry above is set, so no caller meets a half-filled table.
    install(std::move(table));
}

} // namespace routes
