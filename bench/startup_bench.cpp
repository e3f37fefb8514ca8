// Start-up, each case a process of its own started by this one, timed from the moment it was started
// (the clock is the machine's monotonic one, shared by both processes):
//  - a fresh profile: the first frame (goal 150 ms), then the sign-in page ready for typing (on show, its
//    fade over, painted), also counted from the end of the splash's own timed pause;
//  - a stored session: from the end of the splash's timed pause to the first frame that shows the chat
//    list with its 50 chats (goal 100 ms), and to the end of its fade-in; the chats come from the
//    in-process test server this process runs. The account signed in as a returning user: its
//    first-run tour is behind it.
// Run it inside a session bus with an unlocked keyring (the session is kept there), e.g. through
//   ./scripts/bench startup_bench
#include "bench_report.h"

#include "app/quorvane_app.h"
#include "auth/login_screen.h"
#include "chats/chats_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/io/prefs_store.h"
#include "message_seed.h"
#include "shell/splash_screen.h"
#include "test_server.h"
#include "ui/app_window.h"
#include "ui/lazy_list.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int kChats = 50;
constexpr double kFirstFrameGoalMs = 150;
constexpr double kChatListGoalMs = 100;
constexpr int kCaseLimitMs = 60'000;
const char* const kStartedAt = "QUORVANE_BENCH_STARTED_NS";

qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Milliseconds since the parent started this process.
double sinceStartMs() {
    static const qint64 started = qEnvironmentVariable(kStartedAt).toLongLong();
    return double(monotonicNs() - started) / 1e6;
}

// Notes the frames: the end of each expose or update pass in which a widget painted, and the end of the
// splash's timed pause (its single-shot timer of that length firing).
class FrameWatch : public QObject {
public:
    std::function<void(QWidget*)> onPaint;
    std::function<void()> onFrame;
    double pauseEndMs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Timer:
            if (auto* timer = qobject_cast<QTimer*>(watched);
                timer && pauseEndMs < 0 && timer->isSingleShot() &&
                timer->interval() == SplashScreen::kDecisionPauseMs)
                pauseEndMs = sinceStartMs();
            break;
        case QEvent::Paint:
            m_painted = true;
            if (onPaint)
                if (auto* widget = qobject_cast<QWidget*>(watched)) onPaint(widget);
            break;
        case QEvent::Expose:
        case QEvent::UpdateRequest: {
            if (m_inPass) break;
            // Delivered here so that the time is taken once the pass has painted and flushed.
            m_inPass = true;
            m_painted = false;
            watched->event(event);
            m_inPass = false;
            if (m_painted && onFrame) onFrame();
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_inPass = false;
    bool m_painted = false;
};

// The window as main() makes it, with the start-up running; answers the exit code of the event loop.
int runApp(QApplication& app, const std::function<void(QWidget*)>& watchWindow) {
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    limitImageCaches();
    auto window = std::make_unique<QWidget>();
    initDesktopWindow(window.get());
    setAppWindow(window.get());
    window->resize(1100, 720);
    watchWindow(window.get());
    QTimer::singleShot(kCaseLimitMs, &app, [&app] { app.exit(1); });
    const QPointer<QWidget> shown = window.get();
    launchApp(shown, startApp(shown));
    const int code = app.exec();
    endApp(std::move(window));
    return code;
}

int freshCase(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::Report report("startup_bench");
    FrameWatch watch;
    double firstFrameMs = -1;
    double signInMs = -1;
    watch.onFrame = [&] {
        if (firstFrameMs < 0) firstFrameMs = sinceStartMs();
        Navigator* nav = rootNavigator();
        if (signInMs < 0 && nav && qobject_cast<LoginScreen*>(nav->top()) && !nav->isAnimating()) {
            signInMs = sinceStartMs();
            QTimer::singleShot(0, &app, [&app] { app.quit(); });
        }
    };
    app.installEventFilter(&watch);
    const int code = runApp(app, [](QWidget*) {});
    app.removeEventFilter(&watch);
    if (firstFrameMs < 0)
        report.failed("fresh profile: first frame", "no frame");
    else
        report.value("fresh profile: first frame", firstFrameMs, kFirstFrameGoalMs);
    if (signInMs < 0 || code != 0) {
        report.failed("fresh profile: sign-in page ready for typing", "the sign-in page did not show");
        return report.exitCode();
    }
    report.value("fresh profile: sign-in page ready for typing", signInMs);
    if (watch.pauseEndMs >= 0)
        report.value("fresh profile: sign-in ready after the splash's pause", signInMs - watch.pauseEndMs);
    std::printf("the splash's pause of %d ms ended %.0f ms after the start\n", SplashScreen::kDecisionPauseMs,
                watch.pauseEndMs);
    return report.exitCode();
}

ChatsScreen* chatsOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* chats = qobject_cast<ChatsScreen*>(w)) return chats;
    return nullptr;
}

int restoreCase(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::Report report("startup_bench");
    FrameWatch watch;
    bool listPainted = false;
    double shownMs = -1;
    watch.onPaint = [&](QWidget* widget) {
        if (listPainted || watch.pauseEndMs < 0) return;
        ChatsScreen* chats = chatsOf(widget);
        listPainted = chats && widget == chats->list()->viewport() && chats->chats().size() >= kChats;
    };
    double settledMs = -1;
    watch.onFrame = [&] {
        if (!listPainted || settledMs >= 0) return;
        if (shownMs < 0) shownMs = sinceStartMs();
        // The page's entrance (a fade from the splash) is over: the list shows at full strength.
        Navigator* nav = rootNavigator();
        if (!nav || nav->isAnimating()) return;
        settledMs = sinceStartMs();
        QTimer::singleShot(0, &app, [&app] { app.quit(); });
    };
    app.installEventFilter(&watch);
    const int code = runApp(app, [](QWidget*) {});
    app.removeEventFilter(&watch);
    if (watch.pauseEndMs < 0 || shownMs < 0 || code != 0) {
        report.failed("stored session: 50 chats painted after the splash's pause",
                      watch.pauseEndMs < 0 ? "the splash's pause never ended" : "the chat list did not show");
        return report.exitCode();
    }
    report.value("stored session: 50 chats painted after the splash's pause", shownMs - watch.pauseEndMs,
                 kChatListGoalMs);
    if (settledMs >= 0)
        report.value("stored session: the list's fade-in over after the splash's pause",
                     settledMs - watch.pauseEndMs);
    std::printf(
        "stored session: the chat list painted %.0f ms after the start (the pause ended at %.0f ms)\n",
        shownMs, watch.pauseEndMs);
    return report.exitCode();
}

// ---------------------------------------------------------------- the parent

struct Profile {
    QString config;
    QString cache;
    QString data;

    explicit Profile(const QString& root)
        : config(root + QStringLiteral("/config"))
        , cache(root + QStringLiteral("/cache"))
        , data(root + QStringLiteral("/data")) {
        for (const QString& folder : {config, cache, data})
            QDir().mkpath(folder);
    }
    void apply(QProcessEnvironment& env) const {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    }
};

DemoData withChats(int count) {
    DemoData d = DemoData::minimal();
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("bench_chat_%1").arg(i);
        d.chats.insert(id,
                       DemoData::makeChat(id, QStringLiteral("group"), QStringLiteral("Группа %1").arg(i + 1),
                                          {QStringLiteral("u1"), QStringLiteral("u2")}, 86'400));
        d.messages.insert(
            id, QJsonArray{seed::message(d, id + QStringLiteral("_m"), id, QStringLiteral("u2"),
                                         QStringLiteral("Сообщение в группе %1").arg(i + 1), 60 + i * 97)});
    }
    return d;
}

// Runs this program for one case while the event loop (and the test server in it) keeps going.
int runCase(const char* program, const QString& which, const Profile& profile, const QString& baseUrl) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    profile.apply(env);
    env.insert(QStringLiteral("QUORVANE_BASE_URL"), baseUrl);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kCaseLimitMs + 10'000, &loop, &QEventLoop::quit);
    env.insert(QString::fromLatin1(kStartedAt), QString::number(monotonicNs()));
    child.setProcessEnvironment(env);
    child.start(QString::fromLocal8Bit(program), {which});
    loop.exec();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
        return 3;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 3;
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray which = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (which == "fresh") return freshCase(argc, argv);
    if (which == "restore") return restoreCase(argc, argv);

    QTemporaryDir root;
    const Profile fresh(root.path() + QStringLiteral("/fresh"));
    const Profile stored(root.path() + QStringLiteral("/stored"));
    // This process signs in for the stored case: its settings go where that case will read them.
    qputenv("XDG_CONFIG_HOME", stored.config.toLocal8Bit());
    qputenv("XDG_CACHE_HOME", stored.cache.toLocal8Bit());
    qputenv("XDG_DATA_HOME", stored.data.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));

    TestServer server;
    server.setData(withChats(kChats));
    if (server.start() == 0) {
        bench::Report("startup_bench").failed("(test server)", "it did not start");
        return 3;
    }
    Api::setBaseUrl(server.baseUrlText());

    int code = runCase(argv[0], QStringLiteral("fresh"), fresh, server.baseUrlText());

    // Failures are caught inside the task: waitFor does not hand a task's exception on, it waits on.
    bool signedIn = false;
    auto signIn = [&]() -> QCoro::Task<> {
        try {
            AppState& state = AppState::instance();
            co_await state.loadPrefs();
            const QJsonObject reply = co_await Api::login(
                QStringLiteral("alice"), QStringLiteral("password1"), state.deviceId(), state.platform());
            // As the sign-in of an existing account does: the first-run tour would cover the chat list.
            state.setOnboardingDone();
            co_await state.saveAuthResponse(reply);
            signedIn = state.hasSession();
        } catch (...) {
            signedIn = false;
        }
    };
    QCoro::waitFor(signIn());
    PrefsStore::instance().flush();
    if (!signedIn) {
        bench::Report("startup_bench")
            .failed("stored session: 50 chats painted after the splash's pause",
                    "the sign-in failed (no keyring?)");
        return 3;
    }
    const int restored = runCase(argv[0], QStringLiteral("restore"), stored, server.baseUrlText());
    if (restored != 0) code = restored;
    return code;
}
