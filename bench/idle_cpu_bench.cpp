// What a shown window costs while nobody touches it: the process CPU time over 10 s of idling on each
// screen a new user meets, once with the window active and once while another window is active. Run it
// under an X server (./scripts/bench runs it under Xvfb on the xcb platform):
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build-bench/bench/idle_cpu_bench
// Words after the program's name keep only the screens whose names hold one of them (for a profiler):
//   xvfb-run -a env QT_QPA_PLATFORM=xcb perf record -g build-bench/bench/idle_cpu_bench call
// The screens: the sign-in page of a fresh profile, the chat list beside the empty pane, an open
// conversation (all against the in-process test server), and the call screen of a call without video.
// Goals: at most 0.2 s per 10 s while active and nothing while not (0.00 s as printed: under 5 ms).
#include "app/quorvane_app.h"
#include "auth/login_screen.h"
#include "bench_app.h"
#include "bench_report.h"
#include "calls/call_layer.h"
#include "calls/call_manager.h"
#include "chats/chats_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "shell/home_shell.h"
#include "test_server.h"
#include "ui/app_window.h"
#include "ui/desktop_pane.h"
#include "ui/navigator.h"
#include "ui/routes.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

// The engine's fields a benchmark sets by hand.
struct CallManagerTestAccess {
    static void voiceCall(CallManager& e) {
        e.stateForTests().phase = CallPhase::active;
        e.stateForTests().peerName = QStringLiteral("Анна Петрова");
        e.stateForTests().peerCam = false;
        e.notifyForTests();
    }
};

namespace {

constexpr int kSettleMs = 4000;
constexpr int kMeasureMs = 10000;
constexpr double kActiveLimit = 0.2;
constexpr double kInactiveLimit = 0.0049;

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool activate(QWidget* window) {
    window->raise();
    window->activateWindow();
    return bench::waitFor([window] { return window->isActiveWindow(); }, 5000);
}

// Counts every paint and every timer tick of the process while it lives, to say what kept it busy.
class Activity : public QObject {
public:
    int paints = 0;
    int ticks = 0;
    QHash<QString, int> painted;

    Activity() { qApp->installEventFilter(this); }
    ~Activity() override { qApp->removeEventFilter(this); }

    QString busiest() const {
        QList<QPair<int, QString>> sorted;
        for (auto it = painted.cbegin(); it != painted.cend(); ++it)
            sorted.append({it.value(), it.key()});
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList names;
        for (int i = 0; i < std::min<qsizetype>(4, sorted.size()); ++i)
            names << QStringLiteral("%1×%2").arg(sorted[i].second).arg(sorted[i].first);
        return names.join(QStringLiteral(", "));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            ++painted[QString::fromLatin1(watched->metaObject()->className())];
        } else if (event->type() == QEvent::Timer) {
            ++ticks;
        }
        return false;
    }
};

// One screen: 10 s active, then 10 s with `other` active.
void measure(bench::Report& report, const std::string& screen, QWidget* window, QWidget* other) {
    if (!activate(window)) {
        report.failed(screen + " active", "the window could not be activated");
        return;
    }
    idle(kSettleMs);
    for (const bool active : {true, false}) {
        const std::string figure = screen + (active ? " active" : " not active");
        if (!active && !activate(other)) {
            report.failed(figure, "another window could not be activated");
            continue;
        }
        if (!active) idle(500); // the deactivation reaches every decoration
        Activity activity;
        const double start = cpuSeconds();
        idle(kMeasureMs);
        const double used = cpuSeconds() - start;
        std::printf("%-32s %.3f s CPU per 10 s; %d paints, %d timer ticks; painted most: %s\n",
                    figure.c_str(), used, activity.paints, activity.ticks, qPrintable(activity.busiest()));
        report.value(figure, used, active ? kActiveLimit : kInactiveLimit, "s/10s");
    }
}

QCoro::Task<> signIn(QString login) {
    AppState& state = AppState::instance();
    const QJsonObject answer =
        co_await Api::login(login, QStringLiteral("password1"), state.deviceId(), state.platform());
    state.setOnboardingDone();
    co_await state.saveAuthResponse(answer);
    routes::enterHome();
}

// The screens named on the command line, or every screen.
bool wanted(const std::string& screen) {
    const QStringList words = QCoreApplication::arguments().mid(1);
    if (words.isEmpty()) return true;
    for (const QString& word : words)
        if (QString::fromStdString(screen).contains(word, Qt::CaseInsensitive)) return true;
    return false;
}

template <typename T> T* shownPage(QWidget* window) {
    for (T* page : window->findChildren<T*>())
        if (page->isVisible()) return page;
    return nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    // A fresh profile: settings, caches and data in folders of their own.
    QTemporaryDir profile;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        qputenv(name, (profile.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    limitImageCaches();
    bench::Report report("idle_cpu_bench");

    TestServer server;
    server.setData(DemoData::demo());
    server.start();
    qputenv("QUORVANE_BASE_URL", server.baseUrlText().toUtf8());
    Api::setBaseUrl(server.baseUrlText());

    // Another window of the desktop, activated to leave ours in the background.
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.resize(200, 150);
    other.move(1300, 100);
    other.show();

    // The app's own window, signed out and then signed in.
    std::unique_ptr<QWidget> window;
    if (wanted("sign-in") || wanted("chat list") || wanted("conversation")) {
        window = std::make_unique<QWidget>();
        initDesktopWindow(window.get());
        setAppWindow(window.get());
        window->resize(1100, 720);
        bool started = false;
        launchApp(window.get(), startApp(window.get())).then([&started](bool ok) { started = ok; });
        if (!bench::waitFor([&] { return started && shownPage<LoginScreen>(window.get()); }, 30000)) {
            report.failed("sign-in", "the sign-in page did not show");
            return report.exitCode();
        }
        if (wanted("sign-in")) measure(report, "sign-in", window.get(), &other);

        bool signedIn = false;
        signIn(QStringLiteral("alice")).then([&signedIn] { signedIn = true; });
        ChatsScreen* chats = nullptr;
        const bool listed = bench::waitFor(
            [&] {
                chats = signedIn ? shownPage<ChatsScreen>(window.get()) : nullptr;
                return chats && !chats->chats().isEmpty();
            },
            30000);
        if (!listed) {
            report.failed("chat list", "the chat list did not show");
            return report.exitCode();
        }
        if (wanted("chat list")) measure(report, "chat list", window.get(), &other);

        const ChatRecord first = chats->chats().first();
        routes::openChat(chats, first.json());
        if (!bench::waitFor([&] { return DesktopPane::currentChatId().has_value(); }, 10000)) {
            report.failed("conversation", "the conversation did not open");
            return report.exitCode();
        }
        if (wanted("conversation")) measure(report, "conversation", window.get(), &other);
        window->hide();
    }

    if (wanted("call screen")) {
        // The call screen of a voice call, in a window of its own over the engine in a test state.
        CallEnv env;
        env.makePlayer = [](const QString&) { return std::unique_ptr<SoundPlayer>(); };
        env.pref = [](const QString&) { return true; };
        env.host = std::make_shared<CallHost>();
        env.monotonicMs = [] { return qint64(0); };
        CallManager engine(env);
        QWidget callWindow;
        callWindow.resize(1000, 700);
        new CallLayer(engine, &callWindow);
        callWindow.show();
        CallManagerTestAccess::voiceCall(engine);
        measure(report, "call screen", &callWindow, &other);
        callWindow.hide();
    }

    std::fflush(stdout);
    const int code = report.exitCode();
    if (window) endApp(std::move(window));
    return code;
}
