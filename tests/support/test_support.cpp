/*
 * Brings the process-wide stores, client and application state to a known start, then drives and
 * observes the UI by conditions instead of fixed sleeps. freshInstall() empties the stores, starts
 * a server and loads the preferences; signIn() works on that state, and restartApp() rebuilds the
 * client over what was stored. The waits that take a limit go through waitUntil(), which stretches
 * it with patientMs().
 */
#include "test_support.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/cache.h"
#include "core/io/cache_store.h"
#include "core/io/prefs_store.h"
#include "core/io/secret_store.h"
#include "core/realtime.h"
#include "test_server.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace testsupport {

// Not an owner: it points to the store handed to SecretStore and is null until
// installTestDefaults() has run, so secrets() must not be called before.
static MemorySecretStore* g_secrets = nullptr;

void installTestDefaults() {
    auto store = std::make_unique<MemorySecretStore>();
    g_secrets = store.get();
    SecretStore::setInstance(std::move(store));
}

MemorySecretStore& secrets() {
    return *g_secrets;
}

void resetStores() {
    // Closed before its files are removed, so no open database goes on using them; the two
    // suffixes are the log and shared-memory files SQLite keeps beside a database.
    CacheStore::closeInstance();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(CacheStore::defaultFilePath() + QLatin1String(suffix));
    PrefsStore& prefs = PrefsStore::instance();
    QFile::remove(prefs.filePath());
    prefs.reload();
    installTestDefaults();
}

AppState& restartApp() {
    // Flushed before the reload, or changes not yet written would be lost. The secret store is not
    // replaced here, unlike in resetStores().
    PrefsStore::instance().flush();
    PrefsStore::instance().reload();
    CacheStore::closeInstance();
    Api::resetForTests();
    Realtime::instance().disconnect();
    Cache::setAccountKey(QString());
    AppState& state = AppState::resetForTests();
    await(state.loadPrefs());
    return state;
}

std::unique_ptr<TestServer> freshInstall() {
    resetStores();
    Api::resetForTests();
    // These hooks are static and would otherwise still call into what an earlier test set up.
    Api::onTokensRefreshed = {};
    Api::onReplacedTokensRefreshed = {};
    Api::onSessionEnded = {};
    Realtime::instance().disconnect();
    Cache::setAccountKey(QString());
    AppState::resetForTests();
    auto server = startDemoServer();
    await(AppState::instance().loadPrefs());
    return server;
}

std::unique_ptr<TestServer> startDemoServer() {
    auto server = std::make_unique<TestServer>();
    server->setData(DemoData::demo());
    server->start();
    Api::setBaseUrl(server->baseUrlText());
    return server;
}

void signIn(const QString& login) {
    AppState& state = AppState::instance();
    const QJsonObject reply =
        await(Api::login(login, QStringLiteral("password1"), state.deviceId(), state.platform()));
    await(state.saveAuthResponse(reply));
}

void applyPremium(bool premium) {
    AppState& state = AppState::instance();
    state.applyServerUser(
        QJsonObject{{QStringLiteral("id"), state.userId().value_or(QStringLiteral("u_test"))},
                    {QStringLiteral("is_premium"), premium}});
}

double timeFactor() {
    // Read once per process, so a later change of the variable has no effect. Unset, "abc", "0"
    // and "-2" give 4, while "1.5" gives 1.5.
    static const double factor = [] {
        bool ok = false;
        const double set = qEnvironmentVariable("QUORVANE_TEST_TIME_FACTOR").toDouble(&ok);
        return ok && set > 0 ? set : 4.0;
    }();
    return factor;
}

// With the default factor 4, 1000 becomes 4000 and is raised to 5000, while 5000 becomes 20000.
// waitUntil() applies this itself, so a limit passed through here first is stretched twice: 5000
// would end as 80000.
int patientMs(int ms) {
    // Never under the 5 s a QTRY waits by default: a short scaled wait is still at the machine's mercy.
    return std::max(5000, int(std::lround(ms * timeFactor())));
}

QString saveScreen(QWidget* widget, const QString& name) {
    QString dir = qEnvironmentVariable("QUORVANE_SCREENS_DIR");
    if (dir.isEmpty()) dir = QStringLiteral(QUORVANE_BUILD_DIR "/screens");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    widget->grab().save(path);
    return path;
}

// Loops over the size of a, so b must be at least as large. Pixels (10, 20, 30, 255) and (12, 15,
// 30, 255) differ by 2, 5, 0 and 0, which gives 5; an empty a gives 0.
int largestChannelGap(const QImage& a, const QImage& b) {
    int gap = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb u = a.pixel(x, y), v = b.pixel(x, y);
            gap = std::max({gap, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                            std::abs(qBlue(u) - qBlue(v)), std::abs(qAlpha(u) - qAlpha(v))});
        }
    return gap;
}

void settle() {
    for (int round = 0; round < 3; ++round) {
        // Deferred deletions are sent explicitly because processEvents() alone may leave them
        // queued. The three rounds cover events that post further ones; a longer chain is not run
        // to its end.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool networkQuiet(int limitMs) {
    // Replies are children of the manager that made them until they are deleted.
    const auto running = [] {
        const auto replies = Api::network().findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
        return std::any_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isRunning(); });
    };
    return waitUntil(
        [&running] {
            if (running()) return false;
            settle(); // what the answers started, which may send again
            return !running();
        },
        limitMs);
}

bool waitExposed(QWidget* widget, int limitMs) {
    return waitUntil(
        [widget] {
            const QWindow* window = widget->window()->windowHandle();
            return window && window->isExposed();
        },
        limitMs);
}

// A deleted widget ends the wait early, and the last check of the pointer turns that into false.
bool waitTappable(QWidget* widget, int limitMs) {
    const QPointer<QWidget> alive(widget);
    // A widget gone meanwhile is no wait: the caller checks what it still holds.
    return waitUntil([alive] { return !alive || (alive->isVisible() && !alive->rect().isEmpty()); },
                     limitMs) &&
           alive;
}

bool runOut(QTimer* timer) {
    if (!timer || !timer->isActive()) return false;
    // Stopped first, so a slot that starts a single-shot timer again leaves it running. The signal
    // is invoked by name because QTimer lets no outside code emit it directly.
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
    if (!timer->isSingleShot()) timer->start();
    return true;
}

bool noTimerRuns(const QObject* root) {
    const QList<QTimer*> timers = root->findChildren<QTimer*>();
    return std::none_of(timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
}

// Endless loops count here, unlike in transitionsDone(); a paused animation does not.
bool noAnimationRuns(const QObject* root) {
    const QList<QAbstractAnimation*> animations = root->findChildren<QAbstractAnimation*>();
    return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation* animation) {
        return animation->state() == QAbstractAnimation::Running;
    });
}

void tap(QWidget* widget) {
    QVERIFY(widget);
    const QPointer<QWidget> target(widget);
    // A widget squeezed to nothing while its shown window lays it out again takes no press: it is tapped
    // once it has its size back. Anything else is pressed at once, as a quick second press is.
    if (widget->rect().isEmpty() && widget->window()->isVisible())
        waitUntil([target] { return !target || !target->rect().isEmpty(); }, 500);
    // The wait above runs the event loop, which may delete the widget, so the raw pointer is used
    // again only after this check.
    QVERIFY2(target, "the widget went away before it could be tapped");
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void tapInView(QWidget* widget) {
    QVERIFY(widget);
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent)) {
            area->ensureWidgetVisible(widget, 0, 0);
            break;
        }
    }
    tap(widget);
}

bool waitActive(QWidget* widget, int limitMs) {
    // The platform window's own state: a window shown again after a hide is active there before the
    // application's idea of its active window has caught up.
    return waitUntil(
        [widget] {
            const QWindow* window = widget->window()->windowHandle();
            return window && window->isActive() && window->isExposed();
        },
        limitMs);
}

bool transitionsDone(QWidget* anywhere, int limitMs) {
    QWidget* window = anywhere->window();
    return waitUntil(
        [window] {
            // Looked up afresh at each check, so an animation started meanwhile is waited for too.
            // A loop count of -1 means for ever and is passed over.
            const auto animations = window->findChildren<QAbstractAnimation*>();
            return std::none_of(animations.begin(), animations.end(), [](QAbstractAnimation* a) {
                return a->state() == QAbstractAnimation::Running && a->loopCount() > 0;
            });
        },
        limitMs);
}

void stillFrame(QWidget* anywhere) {
    // A picture is for a person to look at: one that is not quite still is taken all the same.
    networkQuiet(1000);
    transitionsDone(anywhere);
    settle();
}

} // namespace testsupport
