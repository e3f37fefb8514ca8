#include "app/quorvane_app.h"
#include "auth/lock_overlay.h"
#include "auth/login_screen.h"
#include "calls/call_layer.h"
#include "calls/call_manager.h"
#include "core/api.h"
#include "core/errors.h"
#include "core/io/prefs_store.h"
#include "core/io/secret_store.h"
#include "core/realtime.h"
#include "shell/splash_screen.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/app_window.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page.h"
#include "ui/placeholder_page.h"
#include "ui/states.h"
#include "ui_fixtures.h"

#include <QCoroTimer>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

using testsupport::await;

namespace {

// A page with a card in the middle and a filled icon on it, as screens will draw them.
class CardPage : public Page {
protected:
    void paintEvent(QPaintEvent* e) override {
        Page::paintEvent(e);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card(40, 120, width() - 80, 200);
        p.fillPath(roundedPath(card, Corners::all(26)), cardColor());
        paintGlyph(p, QRectF(card.left() + 20, card.top() + 20, 48, 48), fill(icons::checkCircle),
                   QColor::fromRgba(appState().accent()), 48);
    }
};

// The widget a click at the point reaches.
QWidget* hitAt(QWidget* root, QPoint p) {
    return root->childAt(p);
}

bool isInside(QWidget* w, QWidget* ancestor) {
    return w && (w == ancestor || ancestor->isAncestorOf(w));
}

// A protected store that never answers, as a desktop whose keyring daemon is still starting (or
// missing, behind a session bus that does not reply). It notes what was asked of it.
class SilentSecretStore final : public SecretStore {
public:
    QStringList reads;

    QCoro::Task<std::optional<QString>> read(QString key) override {
        reads << key;
        co_await QCoro::sleepFor(std::chrono::hours(1));
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString key, QString) override {
        reads << QStringLiteral("write ") + key;
        co_await QCoro::sleepFor(std::chrono::hours(1));
    }
    QCoro::Task<> remove(QString key) override {
        reads << QStringLiteral("remove ") + key;
        co_await QCoro::sleepFor(std::chrono::hours(1));
    }
};

} // namespace

class QuorvaneAppTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    QuorvaneApp* start() {
        window = std::make_unique<QWidget>();
        initDesktopWindow(window.get());
        window->resize(480, 720);
        QuorvaneApp* app = await(startApp(window.get()));
        window->show();
        window->activateWindow();
        if (!testsupport::waitActive(window.get())) return nullptr;
        return app;
    }

    static void restart() {
        PrefsStore::instance().flush();
        PrefsStore::instance().reload();
        AppState::resetForTests();
    }

private Q_SLOTS:
    void init() { freshAppState(false, false); }

    // Qt's own texts (file dialogs, standard buttons) come out in Russian once the app has started.
    void toolkitTextsAreRussian() {
        QVERIFY(start());
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Отмена"));
    }
    // Without the distribution's files the toolkit stays English and the start-up goes on.
    void missingToolkitTranslationsAreNoFailure() {
        QTemporaryDir empty;
        QVERIFY(!installToolkitTranslations(empty.path()));
        QVERIFY(start());
    }
    void cleanup() { window.reset(); }

    void windowTitleAndMinimumSize() {
        QuorvaneApp* app = start();
        QVERIFY(app);
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvane"));
        window->resize(200, 200);
        QVERIFY(window->width() >= kMinWindowWidth);
        QVERIFY(window->height() >= kMinWindowHeight);
        QVERIFY(qobject_cast<SplashScreen*>(app->navigator()->top()));
        QCOMPARE(rootNavigator(), app->navigator());
        QCOMPARE(rootOverlays(), app->overlays());
        // The call engine is wired once: a second attach adds nothing.
        QVERIFY(CallManager::instance().isAttached());
        QCOMPARE(CallManager::instance().navigator(), app->navigator());
        const int listeners = Realtime::instance().listenerCount();
        CallManager::instance().attach();
        QCOMPARE(Realtime::instance().listenerCount(), listeners);
        QVERIFY(appState().onSessionEndedUi());
    }

    void lockCoversEverythingButCalls() {
        appState().setPasscode(QStringLiteral("1234"));
        restart();
        QuorvaneApp* app = start();
        QVERIFY(app);
        QVERIFY(appState().locked());
        const QPoint centre = app->rect().center();
        QVERIFY(app->lockOverlay()->isVisible());
        QVERIFY(isInside(hitAt(app, centre), app->lockOverlay()));

        // A sheet opened later stays under the lock, and neither it nor a page shortcut gets the keys.
        int shortcutHits = 0;
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), app->navigator()->top());
        connect(shortcut, &QShortcut::activated, this, [&] { ++shortcutHits; });
        auto* sheetContent = new QWidget;
        auto* field = new QLineEdit(sheetContent);
        sheetContent->setMinimumHeight(300);
        rootOverlays()->showSheet(sheetContent);
        QVERIFY(isInside(hitAt(app, QPoint(centre.x(), app->height() - 20)), app->lockOverlay()));
        QCOMPARE(QApplication::focusWidget(), app->lockOverlay());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1234"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(field->text().isEmpty());
        QCOMPARE(shortcutHits, 0);
        // Stacking, bottom to top: pages, overlays, lock, calls.
        const QObjectList order = app->children();
        const auto at = [&](QObject* o) { return order.indexOf(o); };
        QVERIFY(at(app->navigator()) < at(app->overlays()));
        QVERIFY(at(app->overlays()) < at(app->lockOverlay()));
        QVERIFY(at(app->lockOverlay()) < at(app->callLayer()));
        QVERIFY(app->callLayer()->isVisible());
        testsupport::saveScreen(window.get(), "root_locked_dark");

        appState().unlock(QStringLiteral("1234"));
        QVERIFY(!app->lockOverlay()->isVisible());
        QCOMPARE(rootOverlays()->entries().size(), 1); // the sheet is there again
        QCOMPARE(QApplication::focusWidget(), field);  // with the keyboard where it went
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(shortcutHits, 1);
    }

    void returningAfterAutoLockLocks() {
        QuorvaneApp* app = start();
        QVERIFY(app);
        AppState& s = appState();
        s.setPasscode(QStringLiteral("1234"));
        s.setAutoLock(0); // lock on every return
        QVERIFY(!s.locked());
        app->setForeground(false);
        QVERIFY(!app->lockOverlay()->isVisible());
        app->setForeground(true);
        QVERIFY(s.locked());
        QVERIFY(app->lockOverlay()->isVisible());

        // Minimising and restoring the window moves the same switch.
        s.unlock(QStringLiteral("1234"));
        window->activateWindow();
        QVERIFY(testsupport::waitActive(window.get()));
        window->setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(s.pausedAt().has_value());
        QVERIFY(!s.locked());
        window->setWindowState(Qt::WindowNoState);
        window->activateWindow();
        QTRY_VERIFY(s.locked());
    }

    // Coming back to the window reopens a dropped realtime channel at once instead of on its timer.
    void returningReconnectsTheChannelAtOnce() {
        TestServer server;
        server.setData(DemoData::demo());
        server.start();
        Api::setBaseUrl(server.baseUrlText());
        Api::accessToken = server.data().issueTokens(QStringLiteral("u1")).first;
        QuorvaneApp* app = start();
        QVERIFY(app);
        Realtime& channel = Realtime::instance();
        channel.setTimeScaleForTests(100); // the timer would wait 100 s
        server.addFault({.path = QRegularExpression("^/ws$"), .drop = true, .times = 1});
        QSignalSpy scheduled(&channel, &Realtime::reconnectScheduled);
        channel.connect();
        QTRY_COMPARE(scheduled.size(), 1);

        const int waiting = channel.attempt();
        app->setForeground(false);
        testsupport::settle();
        QCOMPARE(channel.attempt(), waiting); // still on its timer: going to the background kicks nothing
        QVERIFY(!channel.connected());
        app->setForeground(true);
        QTRY_VERIFY_WITH_TIMEOUT(channel.connected(), 5000);
        QCOMPARE(server.webSocketAttempts().size(), 2);

        channel.disconnect();
        channel.setTimeScaleForTests(1);
        Api::resetForTests();
    }

    void themeChangeBlendsOnlyWithMotion_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::newRow("animated") << true << false;
        QTest::newRow("animations off") << false << false;
        QTest::newRow("energy saving") << true << true;
    }
    void themeChangeBlendsOnlyWithMotion() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        AppState& s = freshAppState(true, false, true);
        QuorvaneApp* app = start();
        QVERIFY(app);
        s.setChatSettings({.animations = animations});
        s.setDeviceSettings({.energySaving = energySaving});
        QVERIFY(!app->isThemeFading());

        s.setAccent(0xFF10B981);
        QCOMPARE(Theme::current().accent.rgba(), 0xFF10B981u); // the new look is in force at once
        if (!animations || energySaving) {
            QVERIFY(!app->isThemeFading());
            s.setThemeMode(ThemeMode::Light);
            QVERIFY(!Theme::current().isDark());
            QVERIFY(!app->isThemeFading());
            return;
        }
        // The old look blends out over 280 ms: its fade is moved by hand.
        QVERIFY(app->isThemeFading());
        QPropertyAnimation* fade = nullptr;
        for (auto* animation : app->findChildren<QPropertyAnimation*>())
            if (animation->propertyName() == "opacity" && animation->state() == QAbstractAnimation::Running)
                fade = animation;
        QVERIFY(fade);
        QCOMPARE(fade->duration(), kThemeFadeMs);
        fade->pause();
        fade->setCurrentTime(200);
        QVERIFY(app->isThemeFading());
        fade->setCurrentTime(kThemeFadeMs);
        QTRY_VERIFY(!app->isThemeFading());
    }

    void themedPageLightAndDark() {
        AppState& s = freshAppState(false, false, true);
        s.setCustom({.theme = QStringLiteral("ocean")});
        QuorvaneApp* app = start();
        QVERIFY(app);
        app->navigator()->push(new CardPage);

        const QImage dark = window->grab().toImage();
        QCOMPARE(dark.pixel(8, 8), 0xFF041417u);     // page
        QCOMPARE(dark.pixel(240, 300), 0xFF0B2328u); // card
        testsupport::saveScreen(window.get(), "theme_ocean_dark");

        s.setThemeMode(ThemeMode::Light);
        const QImage light = window->grab().toImage();
        QCOMPARE(light.pixel(8, 8), 0xFFEAF7F8u);
        QCOMPARE(light.pixel(240, 300), 0xFFFFFFFFu);
        // The filled check glyph is drawn by code point in the accent on the card.
        const QColor glyph = light.pixelColor(40 + 20 + 24, 120 + 20 + 10);
        QCOMPARE(glyph.rgb(), QColor::fromRgba(s.accent()).rgb());
        testsupport::saveScreen(window.get(), "theme_ocean_light");
    }

    void sessionEndReplacesEverything() {
        const auto restore = qScopeGuard([] { OverlayHost::setMessageTimeScaleForTests(1); });
        OverlayHost::setMessageTimeScaleForTests(100); // the message stays while it is looked at
        QuorvaneApp* app = start();
        QVERIFY(app);
        Navigator* nav = app->navigator();
        nav->push(new CardPage);
        nav->push(new CardPage);
        rootOverlays()->showDialog(new QLabel(QStringLiteral("dialog")));
        rootOverlays()->showSheet(new QLabel(QStringLiteral("sheet")));

        appState().onSessionEndedUi()();
        QCOMPARE(nav->depth(), 1);
        auto* login = qobject_cast<LoginScreen*>(nav->top());
        QVERIFY(login && !login->addMode());
        QTRY_VERIFY(login->isVisible());
        QVERIFY(rootOverlays()->entries().isEmpty());
        OverlayEntry* bar = rootOverlays()->messageBar();
        QVERIFY(bar);
        auto* text = bar->findChild<QLabel*>();
        QCOMPARE(text->text(), QString::fromUtf8("Сеанс завершён. Войди снова."));
        testsupport::saveScreen(window.get(), "session_ended_dark");

        // The message's 4 s on a tenth of the clock, which starts before the message's own.
        constexpr double kScale = 0.1;
        OverlayHost::setMessageTimeScaleForTests(kScale);
        QElapsedTimer shown;
        shown.start();
        appState().onSessionEndedUi()();
        QCOMPARE(nav->depth(), 1);
        OverlayEntry* timed = rootOverlays()->messageBar();
        QVERIFY(timed && timed != bar);
        qint64 closedAt = -1;
        connect(timed, &OverlayEntry::closed, timed, [&] { closedAt = shown.elapsed(); });
        QTRY_VERIFY_WITH_TIMEOUT(!rootOverlays()->messageBar(), testsupport::patientMs(int(6000 * kScale)));
        // Still there before 4 s; a coarse timer may fire up to 5 % early.
        QVERIFY2(closedAt >= kSessionEndedMessageMs * kScale * 0.95, qPrintable(QString::number(closedAt)));

        // A session in force again by the time the hook runs: nothing changes.
        appState().setTokensForTests(QStringLiteral("fresh"), std::nullopt);
        nav->push(new CardPage);
        handleSessionEndedUi();
        QCOMPARE(nav->depth(), 2);
        QVERIFY(!rootOverlays()->messageBar());
    }

    // The whole road: a stored session the server no longer accepts, restored at start.
    void deadStoredSessionLeadsToSignInWithTheMessage() {
        TestServer server;
        server.setData(DemoData::demo());
        server.start();
        Api::setBaseUrl(server.baseUrlText());
        const QJsonObject reply = await(Api::login(QStringLiteral("alice"), QStringLiteral("password1"),
                                                   appState().deviceId(), QStringLiteral("Windows")));
        await(appState().saveAuthResponse(reply));
        QCOMPARE(appState().accounts().size(), 1);
        server.data().expireAccessTokens();
        server.data().refreshTokens.clear();

        testsupport::restartApp();
        appState().setChatSettings({.animations = false});
        QuorvaneApp* app = start();
        QVERIFY(app);
        QCOMPARE(await(appState().tryAutoLogin()), false);
        QTRY_VERIFY(qobject_cast<LoginScreen*>(app->navigator()->top()));
        QTRY_VERIFY(rootOverlays()->messageBar());
        auto* text = rootOverlays()->messageBar()->findChild<QLabel*>();
        QVERIFY(text);
        QCOMPARE(text->text(), QString::fromUtf8("Сеанс завершён. Войди снова."));
        QVERIFY(appState().accounts().isEmpty());
        QVERIFY(!appState().hasSession());
        Api::resetForTests();
    }

    // The window shows its splash before anything asks the protected store; the restore asks it later
    // and the splash stays while the store keeps it waiting.
    void firstFrameComesBeforeAnyProtectedStoreRead() {
        auto owned = std::make_unique<SilentSecretStore>();
        SilentSecretStore* store = owned.get();
        SecretStore::setInstance(std::move(owned));
        window = std::make_unique<QWidget>();
        initDesktopWindow(window.get());
        window->resize(480, 720);

        // As the program starts: the window shows when the start-up is done.
        std::optional<QStringList> askedBeforeShow;
        launchApp(window.get(), startApp(window.get())).then([&](bool) { askedBeforeShow = store->reads; });
        QTRY_VERIFY_WITH_TIMEOUT(askedBeforeShow, kFontWaitMs + 3000);
        QCOMPARE(*askedBeforeShow, QStringList());
        QVERIFY(testsupport::waitExposed(window.get()));
        auto* splash = qobject_cast<SplashScreen*>(rootNavigator()->top());
        QVERIFY(splash);
        QVERIFY(splash->isVisible());
        QVERIFY(appState().accounts().isEmpty()); // not read yet: simply empty

        QCoro::Task<bool> restoring = appState().tryAutoLogin();
        QTRY_VERIFY(!store->reads.isEmpty());
        QCOMPARE(store->reads.first(), QStringLiteral("accounts"));
        testsupport::settle(); // the store has not answered: nothing can go on
        QVERIFY(splash->isVisible());
        QVERIFY(!appState().hasSession());
        testsupport::saveScreen(window.get(), QStringLiteral("app_splash_while_keyring_waits"));
    }

    // A start-up that throws opens the window all the same, with the error in it, and reports the
    // failure so that the process ends with a failure code. The detail is shown as it is.
    void failedStartUpShowsItsErrorAndFails() {
        window = std::make_unique<QWidget>();
        initDesktopWindow(window.get());
        window->resize(480, 720);
        auto failing = []() -> QCoro::Task<QuorvaneApp*> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            throw FormatError(QStringLiteral("настройки <b>x</b>"));
        };
        QCOMPARE(await(launchApp(window.get(), failing())), false);
        QVERIFY(testsupport::waitExposed(window.get()));
        auto* error = window->findChild<EmptyState*>(QStringLiteral("startupError"));
        QVERIFY(error);
        QVERIFY(error->isVisible());
        QCOMPARE(error->title(), QString::fromUtf8("Не удалось запустить Quorvane"));
        QVERIFY(error->subtitle().contains(QString::fromUtf8("настройки <b>x</b>")));
        testsupport::saveScreen(window.get(), QStringLiteral("app_startup_error"));

        auto* close = error->findChild<PrimaryButton*>();
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QTRY_VERIFY(!window->isVisible());
    }

    void startUpThatWorksShowsTheWindowAndSucceeds() {
        window = std::make_unique<QWidget>();
        initDesktopWindow(window.get());
        window->resize(480, 720);
        QCOMPARE(await(launchApp(window.get(), startApp(window.get()))), true);
        QVERIFY(window->isVisible());
        QVERIFY(!window->findChild<EmptyState*>(QStringLiteral("startupError")));
        QVERIFY(qobject_cast<SplashScreen*>(rootNavigator()->top()));
    }

    void placeholderTextsShowMarkupLiterally() {
        const QString markup = QStringLiteral("<b>x</b>");
        PlaceholderPage page(markup, markup);
        for (const char* name : {"title", "subtitle"}) {
            auto* label = page.findChild<QLabel*>(QLatin1String(name));
            QVERIFY(label);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QVERIFY(label->sizeHint().width() >= QFontMetrics(label->font()).horizontalAdvance(markup));
        }
    }

    void sessionEndBeforeTheRootViewDoesNothing() {
        QVERIFY(!rootNavigator());
        handleSessionEndedUi(); // must not crash
        QVERIFY(!rootNavigator());
    }
};

QUORVANE_TEST(QuorvaneAppTest)
#include "quorvane_app_test.moc"
