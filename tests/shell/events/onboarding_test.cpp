// The onboarding over a shell page on the root navigator: when it shows, how a person walks through it
// and leaves, what its style page changes, and pictures of its four pages.
#include "app/quorvane_app.h"
#include "core/io/prefs_store.h"
#include "settings/appearance_screen.h"
#include "shell/onboarding_screen.h"
#include "shell_page_window.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page.h"
#include "ui/pager.h"
#include "ui_fixtures.h"

#include <QTest>
#include <QVBoxLayout>

using testsupport::await;

// A test first calls build(), then either openOnboarding(), when the screen must appear, or
// startCheck() alone, when it must not. Stored state that matters at start has to be set before
// build().
class OnboardingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Not owned; set by build() and used only while the window stands.
    QuorvaneApp* app = nullptr;
    // Clears itself when the page dies, so a stale page cannot be compared with the navigator's
    // top by mistake.
    QPointer<Page> shell;
    bool closed = false;

    // The local host is gone when this returns. The window is moved out of it to stay alive, and
    // app and shell are kept as plain links.
    void build(QSize size = {420, 800}) {
        ShellPageWindow host;
        QVERIFY(host.open(size));
        window = std::move(host.window);
        app = host.app;
        shell = host.shell;
    }

    // Starts the check as the shell does after its first frame; `closed` turns true when it finishes.
    void startCheck() {
        closed = false;
        // Captures nothing and takes its state as parameters, which the coroutine frame keeps. A
        // QCoro task runs at once up to its first suspension, so when there is nothing to show,
        // `closed` is already true on return and the tests check it without waiting.
        auto run = [](QPointer<Page> context, bool& done) -> QCoro::Task<> {
            co_await maybeShowOnboarding(context);
            done = true;
        };
        run(shell, closed);
    }

    // Null whenever another page is on top, such as the shell after closing or the appearance page
    // opened from the style page.
    OnboardingScreen* screen() const { return qobject_cast<OnboardingScreen*>(app->navigator()->top()); }

    // Looks only inside the onboarding on top. Null means either that the screen is not there or
    // that it has no such control, which the style test uses to show that a choice is not offered.
    template <typename T = Pressable> T* control(const QString& name) const {
        return screen() ? screen()->findChild<T*>(name) : nullptr;
    }

    void tap(QWidget* w) { testsupport::tap(w); }

    void openOnboarding() {
        startCheck();
        QTRY_VERIFY(screen());
        screen()->activateWindow();
        // Ends the opening transition at once, so that taps meet the page in its final place.
        app->navigator()->finishTransition();
    }

private Q_SLOTS:
    void init() { freshAppState(false); }
    void cleanup() { window.reset(); }

    // A registered account reaches the shell with the flag clear: it sees the onboarding once.
    void showsOnceForARegisteredAccount() {
        build();
        openOnboarding();
        // The shell page with the onboarding above it.
        QCOMPARE(app->navigator()->depth(), 2);
        QVERIFY(!closed);

        tap(control("skip"));
        QTRY_VERIFY(closed);
        QTRY_COMPARE(app->navigator()->top(), shell.data());
        QVERIFY(appState().onboardingDone());

        // Next start of the shell, also after a restart of the program: not again.
        testsupport::restartApp();
        // Read back after the restart, so the flag must have been stored and not merely kept in
        // memory.
        QVERIFY(appState().onboardingDone());
        startCheck();
        // No waiting here: with the flag set, the check finishes without suspending.
        QVERIFY(closed);
        QCOMPARE(app->navigator()->depth(), 1);
    }

    // Signing in marks the onboarding done, so an account that signs in never sees it.
    void neverAfterSignIn() {
        appState().setOnboardingDone();
        build();
        startCheck();
        QVERIFY(closed);
        QCOMPARE(app->navigator()->depth(), 1);
    }

    void escAndSecondSkipDoNothing() {
        build();
        openOnboarding();
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(focus, Qt::Key_Escape);
        // Sent to the screen directly as well, in case the focused widget does not pass the key
        // on.
        QTest::keyClick(screen(), Qt::Key_Escape);
        testsupport::settle();
        QVERIFY(screen());
        QVERIFY(!closed);
        QVERIFY(!appState().onboardingDone());

        // Guarded pointers, because the click starts the close and the screen with its button may
        // go away while the test still refers to them.
        const QPointer<OnboardingScreen> onboarding = screen();
        const QPointer<Pressable> skip = control("skip");
        QTest::mouseClick(skip, Qt::LeftButton);
        QVERIFY(onboarding->isFinishing());
        if (skip) QTest::mouseClick(skip, Qt::LeftButton); // during the close
        QTRY_VERIFY(closed);
        // The shell page must remain: a second skip that counted would pop one page too many.
        QCOMPARE(app->navigator()->depth(), 1);
        // Asks the preferences store itself, past the app state that the other tests read.
        QCOMPARE(PrefsStore::instance().getBool(QStringLiteral("onboardingDone")), std::optional<bool>(true));
    }

    void nextWalksToTheLastPage() {
        build();
        openOnboarding();
        // One button serves all four pages and only its label changes, so the pointer stays good
        // through the walk.
        auto* next = control<PrimaryButton>("next");
        // Three taps lead from index 0 to index 3. The label is checked before each tap, thus on
        // pages 0, 1 and 2; the last page has its own label and a disabled skip.
        for (int page = 1; page <= 3; ++page) {
            QCOMPARE(next->label(), QStringLiteral("Далее"));
            QVERIFY(control("skip")->isEnabled());
            tap(next);
            QCOMPARE(screen()->currentIndex(), page);
        }
        QCOMPARE(next->label(), QStringLiteral("Начать общение"));
        QVERIFY(!control("skip")->isEnabled());
        QVERIFY(!closed);
        tap(next);
        QTRY_VERIFY(closed);
        QVERIFY(appState().onboardingDone());
    }

    void stylePickerChangesTheLook() {
        build();
        openOnboarding();
        tap(control<PrimaryButton>("next"));
        QCOMPARE(screen()->currentIndex(), 1);

        // Dark is the choice in a fresh state, so tapping light below is a real change.
        QVERIFY(control("theme_dark")->property("selected").toBool());
        tap(control("theme_light"));
        QCOMPARE(appState().themeMode(), ThemeMode::Light);
        QVERIFY(control("theme_light")->property("selected").toBool());
        QVERIFY(!control("theme_dark")->property("selected").toBool());
        QVERIFY(!Theme::current().isDark());

        // Accent controls are named after the colour as eight hex digits, alpha first:
        // accent_ff10b981 sets 0xFF10B981.
        QVERIFY(control("accent_ff7c6cff")->property("selected").toBool());
        tap(control("accent_ff10b981"));
        QCOMPARE(appState().accent(), QRgb(0xFF10B981));
        QVERIFY(control("accent_ff10b981")->property("selected").toBool());
        QVERIFY(!control("accent_ff7c6cff")->property("selected").toBool());

        QVERIFY(control("bubble_classic")->property("selected").toBool());
        QVERIFY(!control("bubble_glass")); // premium styles are not offered here
        tap(control("bubble_flat"));
        QCOMPARE(appState().bubbleStyleEff(), QStringLiteral("flat"));
        QVERIFY(control("bubble_flat")->property("selected").toBool());

        // The full appearance page opens above the onboarding. Going back must find the onboarding
        // still open and its caller still waiting.
        tap(control("allAppearance"));
        QTRY_VERIFY(qobject_cast<AppearanceScreen*>(app->navigator()->top()));
        app->navigator()->finishTransition();
        auto* back = app->navigator()->top()->findChild<Pressable*>(QStringLiteral("backButton"));
        tap(back);
        QTRY_VERIFY(screen());
        QVERIFY(!closed);
    }

    // A premium look stored by an account without premium shows the free defaults as chosen.
    void premiumChoicesShowTheFreeDefaults() {
        // Written straight into the stored look, past the setters, as if left over from an earlier
        // premium time. It must come before build(), because the screen reads it when made.
        appState().lookForTests().valueForTests<QRgb>(Look::Accent) = 0xFFA855F7;
        appState().lookForTests().valueForTests<QString>(Look::BubbleStyle) = QStringLiteral("neon");
        build();
        openOnboarding();
        QVERIFY(control("accent_ff7c6cff")->property("selected").toBool());
        QVERIFY(control("bubble_classic")->property("selected").toBool());
    }

    void enableNotificationsEndsWithAToast() {
        build();
        openOnboarding();
        // Three taps bring the fourth page, where the button stands.
        for (int i = 0; i < 3; ++i)
            tap(control<PrimaryButton>("next"));
        auto* enable = control("enableNotifications");
        tap(enable);
        QTRY_VERIFY(app->overlays()->messageBar());
        auto* toast = qobject_cast<ToastContent*>(app->overlays()->messageBar()->content());
        QVERIFY(toast);
        // In this setup the request ends without permission, and the toast says that it can be
        // granted later.
        QCOMPARE(toast->text(), QStringLiteral("Уведомления можно включить позже в настройках телефона"));
        QCOMPARE(toast->icon(), bold(icons::bellSlash));
        // The request is over and the button can be pressed again. Asking alone does not finish
        // the onboarding, so the flag stays clear.
        QVERIFY(!screen()->isAsking());
        QVERIFY(enable->isEnabled());
        QVERIFY(!appState().onboardingDone());
    }

    void screenshots_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void screenshots() {
        QFETCH(int, mode);
        const QString theme =
            mode == int(ThemeMode::Light) ? QStringLiteral("light") : QStringLiteral("dark");
        // Set before build(), so that the widgets are made in the theme being pictured.
        appState().setThemeMode(ThemeMode(mode));
        build();
        openOnboarding();
        for (int page = 0; page < OnboardingScreen::kPageCount; ++page) {
            QVERIFY(testsupport::transitionsDone(screen()));
            // Nothing of the page is cut off at the sides, and its title is in view.
            auto* title = screen()->pager()->page(page)->findChild<TextLabel*>(QStringLiteral("slideTitle"));
            QVERIFY(title && title->isVisible());
            QVERIFY(!title->isElided());
            // Pages are counted from 1 in the picture name, so index 0 in the light row gives
            // onboarding_1_light.
            testsupport::saveScreen(window.get(),
                                    QStringLiteral("onboarding_%1_%2").arg(page + 1).arg(theme));
            // No tap on the last page: there the button would close the onboarding.
            if (page < OnboardingScreen::kPageCount - 1) tap(control<PrimaryButton>("next"));
        }
    }
};

QUORVANE_TEST(OnboardingTest)
#include "onboarding_test.moc"
