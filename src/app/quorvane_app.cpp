/*
 * Carries the client from start-up through the running root view to shutdown. startApp() prepares
 * routes, fonts, translations and settings, then builds a QuorvaneApp inside the given window;
 * launchApp() awaits that task, turns a thrown failure into an error page and only then shows the
 * window. While the view lives, AppState signals drive rebuildTheme() and followLock(), and an
 * event filter on the top-level window feeds setForeground(). rootNavigator() and rootOverlays()
 * find the view through one shared weak pointer. endApp() runs once the event loop is over and
 * depends on its order of steps.
 */
#include "app/quorvane_app.h"
#include "app/routes_table.h"
#include "auth/lock_overlay.h"
#include "auth/login_screen.h"
#include "calls/call_layer.h"
#include "calls/call_manager.h"
#include "core/api.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/notifications.h"
#include "core/process_wide.h"
#include "core/realtime.h"
#include "shell/splash_screen.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/image_cache.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/states.h"

#include <QApplication>
#include <QFuture>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPromise>
#include <QPropertyAnimation>
#include <QSocketNotifier>
#include <QTranslator>
#include <QVBoxLayout>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Filled by the constructor. QPointer clears itself when the view is destroyed, so rootNavigator()
// and rootOverlays() answer null again after shutdown or after showStartupError() has deleted the
// view.
QPointer<QuorvaneApp>& rootApp() {
    static QPointer<QuorvaneApp> app;
    return app;
}

// The look of the platform before our palette replaced it: what "system" theme mode follows.
bool systemPrefersDark() {
    // Lightness runs from 0 to 255: a window colour at 127 counts as dark, at 128 as light.
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

QPalette paletteOf(const Theme& t) {
    QPalette pal;
    pal.setColor(QPalette::Window, t.background);
    pal.setColor(QPalette::WindowText, t.onSurface);
    pal.setColor(QPalette::Base, t.surface);
    pal.setColor(QPalette::AlternateBase, t.surface);
    pal.setColor(QPalette::Text, t.onSurface);
    pal.setColor(QPalette::PlaceholderText, t.onSurfaceVariant);
    pal.setColor(QPalette::Button, t.surface);
    pal.setColor(QPalette::ButtonText, t.onSurface);
    pal.setColor(QPalette::Highlight, t.selection);
    pal.setColor(QPalette::HighlightedText, t.onSurface);
    pal.setColor(QPalette::ToolTipBase, t.tooltipBackground);
    pal.setColor(QPalette::ToolTipText, Qt::white);
    pal.setColor(QPalette::Link, t.accent);
    return pal;
}

} // namespace

QuorvaneApp::QuorvaneApp(QWidget* firstPage, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("quorvaneApp"));
    // No layout holds these four. Siblings created later lie above earlier ones, so the order of
    // creation is the stacking order. All four must exist before rebuildTheme() and followLock()
    // run below, because those use the overlays, the lock and the call layer.
    m_navigator = new Navigator(this);
    m_navigator->setObjectName(QStringLiteral("rootNavigator"));
    m_overlays = new OverlayHost(this);
    m_lock = new LockOverlay(this);
    m_lock->hide();
    m_calls = new CallLayer(this);
    rootApp() = this;

    connect(&AppState::instance(), &AppState::lookChanged, this, &QuorvaneApp::rebuildTheme);
    connect(&AppState::instance(), &AppState::lockChanged, this, &QuorvaneApp::followLock);
    connect(qApp, &QApplication::focusChanged, this, &QuorvaneApp::keepFocusAboveLock);
    rebuildTheme();
    followLock();
    m_navigator->push(firstPage ? firstPage : new SplashScreen());
}

QuorvaneApp::~QuorvaneApp() {
    // The window can outlive this view: showStartupError() deletes the window's children and keeps
    // the window.
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
}

Brightness QuorvaneApp::brightnessFor(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return Brightness::Light;
    case ThemeMode::Dark:
        return Brightness::Dark;
    case ThemeMode::System:
        break;
    }
    return systemPrefersDark() ? Brightness::Dark : Brightness::Light;
}

void QuorvaneApp::rebuildTheme() {
    const AppState& s = AppState::instance();
    const Brightness brightness = brightnessFor(s.themeMode());
    // Every look change lands here; the theme is built only when what it is made of changed.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(QString::number(s.accent(), 16), s.themeStyleEff(), s.fontEff())
                            .arg(int(brightness));
    if (key != m_themeKey) {
        // The key holds its separators even when the parts are empty, so it is empty only before
        // the first build. That build has no old look to fade from.
        const bool first = m_themeKey.isEmpty();
        m_themeKey = key;
        applyTheme(buildTheme(s.accent(), brightness), !first && motionEnabled() && isVisible());
    }
    // applyTheme() raises its fading cover above all siblings, so the call layer has to be put
    // back on top afterwards.
    m_calls->raise();
}

void QuorvaneApp::followLock() {
    const bool locked = AppState::instance().locked();
    // While the view is on screen, a repeated signal stops here. Otherwise a second pass would
    // store the lock itself as the widget to return the keyboard to.
    if (locked != m_lock->isVisible()) {
        if (locked) {
            m_focusBeforeLock = QApplication::focusWidget();
            m_lock->show();
            m_lock->setFocus(Qt::OtherFocusReason);
        } else {
            m_lock->hide();
            // The pointer is null if that widget was deleted under the lock, and a page that was
            // hidden meanwhile does not get the keyboard.
            if (m_focusBeforeLock && m_focusBeforeLock->isVisible())
                m_focusBeforeLock->setFocus(Qt::OtherFocusReason);
        }
    }
    m_overlays->setEscEnabled(!locked);
    m_calls->raise();
}

// Left alone are a null `now` (focus left the application), widgets of other windows, and anything
// inside the lock or the call layer, so a call can still be operated while locked.
void QuorvaneApp::keepFocusAboveLock(QWidget*, QWidget* now) {
    // A page or sheet that opens under the lock must not take the keyboard: typing stays on the lock.
    if (!now || !m_lock->isVisible() || now->window() != window()) return;
    if (now == m_lock || m_lock->isAncestorOf(now) || now == m_calls || m_calls->isAncestorOf(now)) return;
    // The newest claimant is remembered, so unlocking hands the keyboard to the page that opened
    // last. The setFocus() below re-enters this slot with the lock as `now`, which the check above
    // ends.
    m_focusBeforeLock = now;
    m_lock->setFocus(Qt::OtherFocusReason);
}

void QuorvaneApp::applyTheme(const Theme& theme, bool animated) {
    // A fade still running would end up in the new picture, so it goes first. The label owns its
    // effect and animation, and they are deleted with it.
    if (m_fade) {
        delete m_fade.data();
    }
    if (animated) {
        // A picture of the old look fades out over the new one.
        auto* cover = new QLabel(this);
        // The picture must be taken before Theme::setCurrent() and setPalette() below, while the
        // widgets still paint the old look.
        cover->setPixmap(grab());
        cover->setGeometry(rect());
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* effect = new QGraphicsOpacityEffect(cover);
        cover->setGraphicsEffect(effect);
        cover->show();
        cover->raise();
        auto* fade = new QPropertyAnimation(effect, "opacity", cover);
        fade->setDuration(kThemeFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        // Deleting the cover also clears m_fade, which is what isThemeFading() reads.
        connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
        fade->start();
        m_fade = cover;
    }
    Theme::setCurrent(theme);
    QApplication::setPalette(paletteOf(theme));
    update();
}

void QuorvaneApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each layer covers the whole view. m_fade is null unless a theme fade is running, hence the
    // check.
    for (QWidget* w : {static_cast<QWidget*>(m_navigator), static_cast<QWidget*>(m_overlays),
                       static_cast<QWidget*>(m_lock), static_cast<QWidget*>(m_calls), m_fade.data()}) {
        if (w) w->setGeometry(rect());
    }
}

void QuorvaneApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
}

// Called on every show, because the top-level window may differ from the one seen last time. The
// old filter is removed first, so one window at most reports to this view.
void QuorvaneApp::watchWindow() {
    QWidget* w = window();
    if (w == m_watchedWindow) return;
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    w->installEventFilter(this);
}

bool QuorvaneApp::eventFilter(QObject* watched, QEvent* event) {
    // A window that is active but minimized still counts as background. The event is only
    // observed: the base class result lets it travel on.
    if (watched == m_watchedWindow &&
        (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange)) {
        QWidget* w = m_watchedWindow;
        setForeground(w->isActiveWindow() && !w->isMinimized());
    }
    return QWidget::eventFilter(watched, event);
}

// Only a real change passes. Losing activation and then being minimized sends two events but one
// onPaused(). m_foreground starts as true, so the first activation after launch triggers no
// resume.
void QuorvaneApp::setForeground(bool foreground) {
    if (foreground == m_foreground) return;
    m_foreground = foreground;
    if (!foreground) {
        AppState::instance().onPaused();
        return;
    }
    AppState::instance().onResumed();
    Realtime::instance().kick();
}

void limitImageCaches() {
    ImageCache::instance().setLimits(kImageCacheBytes, kImageCacheImages);
}

bool installToolkitTranslations(const QString& folder) {
    static QPointer<QTranslator> installed;
    // Until release() below, the unique_ptr deletes the translator if loading fails; afterwards
    // qApp owns it as its parent. A failed load returns before the earlier translator is touched,
    // so that one stays in use.
    auto translator = std::make_unique<QTranslator>(qApp);
    const QString from = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // "qt_ru" names the catalogues of every Qt module; missing files leave the toolkit in English.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qt"),
                          QStringLiteral("_"), from)) {
        qCInfo(lcUi) << "no Russian translations of the toolkit in" << from;
        return false;
    }
    if (installed) delete installed.data(); // removes itself from the application
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release();
    return true;
}

Navigator* rootNavigator() {
    return rootApp() ? rootApp()->navigator() : nullptr;
}

OverlayHost* rootOverlays() {
    return rootApp() ? rootApp()->overlays() : nullptr;
}

void handleSessionEndedUi() {
    Navigator* nav = rootNavigator();
    // A session may already be in force again when this runs, and its pages must not be replaced
    // by the sign-in page.
    if (!nav || AppState::instance().hasSession()) return;
    // Overlays close before the page changes, and the message comes last so that closeAll() does
    // not take it away too.
    if (OverlayHost* overlays = rootOverlays()) overlays->closeAll();
    nav->replaceAll(new LoginScreen(false));
    if (OverlayHost* overlays = rootOverlays())
        overlays->showMessage(QString::fromUtf8("Сеанс завершён. Войди снова."), kSessionEndedMessageMs);
}

namespace {

QCoro::Task<> runThen(QCoro::Task<> task, std::function<void()> done) {
    // Its failure is not ours to show: a fault is logged by attempt(), the product's own is dropped.
    co_await attempt(std::move(task));
    done();
}

// Waits for the task, but not longer than the limit; its failure is swallowed.
QCoro::Task<> waitAtMost(QCoro::Task<> task, int ms) {
    // Shared by the timer and the task, since the later of the two fires after this coroutine has
    // moved on. With a limit of 1500 ms, a font ready at 400 ms resumes the caller at 400 and the
    // timer finds the promise finished; a font that takes 3000 ms resumes it at 1500.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto finish = [promise] {
        if (!promise->future().isFinished()) promise->finish();
    };
    QTimer::singleShot(ms, qApp, finish);
    fireAndForget(runThen(std::move(task), finish)); // runs on by itself
    co_await promise->future();
}

} // namespace

QCoro::Task<QuorvaneApp*> startApp(QWidget* window) {
    // The window can be closed and deleted during the waits below, so it is checked again before
    // the view is built.
    QPointer<QWidget> win(window);
    routes::installRoutes();
    loadAppFonts();
    installToolkitTranslations();

    AppState& state = AppState::instance();
    // The settings must be loaded first: fontEff() on the next line depends on the stored font.
    co_await state.loadPrefs();
    co_await waitAtMost(requestFontFamily(state.fontEff()), kFontWaitMs);
    fireAndForget([] { return Notif::init(); });

    // The function itself is handed over, not its result: the root navigator does not exist yet,
    // and each call looks it up afresh.
    CallManager::instance().navigator = &rootNavigator;
    CallManager::instance().attach();
    state.setOnSessionEndedUi(&handleSessionEndedUi);

    if (!win) co_return nullptr;
    auto* app = new QuorvaneApp(nullptr, win);
    if (!win->layout()) {
        auto* layout = new QVBoxLayout(win);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    win->layout()->addWidget(app);
    app->show();
    co_return app;
}

namespace {

// What went wrong, for the error page and the log: the failure's own detail when it carries one.
QString describeFailure(std::exception_ptr failure) {
    const FailureFacts facts = factsOf(failure);
    if (facts.type == QLatin1String("unknown")) return QStringLiteral("неизвестная ошибка");
    return facts.message;
}

} // namespace

void showStartupError(QWidget* window, const QString& detail) {
    // Whatever the failed start-up left in the window goes; the error takes its place.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    // A widget holds one layout at a time, and the new one below could not be set while the old
    // one remained.
    delete window->layout();

    QPointer<QWidget> win(window);
    auto* close = new PrimaryButton(QStringLiteral("Закрыть"), [win] {
        if (win) win->close();
    });
    EmptyState::Options options;
    options.subtitle = QStringLiteral("Закрой окно и запусти приложение снова.\nПричина: ") + detail;
    options.action = close;
    auto* error = new EmptyState(kToastErrorIcon, QStringLiteral("Не удалось запустить Quorvane"), options);
    error->setObjectName(QStringLiteral("startupError"));
    // The page paints its own background from the theme, because a start-up that failed before the
    // root view was built never set the application palette.
    error->setAutoFillBackground(true);
    QPalette pal = error->palette();
    pal.setColor(QPalette::Window, Theme::current().background);
    error->setPalette(pal);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(error);
}

QCoro::Task<bool> launchApp(QWidget* window, QCoro::Task<QuorvaneApp*> startup) {
    QPointer<QWidget> win(window);
    // The window stays hidden during this wait, so the user first sees either the finished view or
    // the error page.
    const auto started = co_await attempt(std::move(startup));
    if (!started) {
        const QString detail = describeFailure(started.failure());
        qCCritical(lcCore, "start-up failed: %s", qPrintable(detail));
        if (win) showStartupError(win, detail);
    }
    if (win) win->show();
    co_return started.ok();
}

namespace {

// The handler writes to end 0 and the event loop reads from end 1. It is global because a signal
// handler receives no context; -1 means not created yet.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    // Only a byte here: the event loop does the rest.
    const char byte = 1;
    // write() is allowed inside a signal handler, while Qt calls are not.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

} // namespace

void quitOnTermination() {
    // A second call changes nothing. If the pair cannot be created, no handler is installed and
    // both signals keep their default action.
    if (g_signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte = 0;
        // The byte has to be taken out, or the notifier would fire again for the same signal.
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    // The handlers go in last, when the socket pair and its notifier are ready to receive.
    // SA_RESTART lets interrupted system calls resume instead of failing with EINTR.
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void endApp(std::unique_ptr<QWidget> window) {
    window.reset();
    // The event loop has ended, so objects passed to deleteLater() would otherwise linger. They go
    // now, while the process-wide objects they may use still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Api::abortRunning();
    processwide::endAll();
    // A second pass for deletions scheduled by the two steps above.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
