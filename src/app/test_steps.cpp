/*
 * Runs a scripted sequence of client actions and reports each one on standard output, where a test
 * can follow it. runTestSteps() splits the variable into steps, and run() waits for the splash to
 * go, then matches each step to a coroutine and awaits it before the next. Steps signal failure by
 * throwing; attempt() in run() turns that into a printed line and the sequence stops there.
 * reach() is the shared way to wait for a state that has to be polled.
 */
#include "app/test_steps.h"
#include "app/quorvane_app.h"
#include "auth/auth_flow.h"
#include "calls/call_manager.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/realtime.h"
#include "shell/splash_screen.h"
#include "ui/navigator.h"
#include "ui/routes.h"

#include <QCoroTimer>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

// The limit for one wait in reach(), not for a whole step: 600 sleeps of 50 ms.
constexpr int kStepLimitMs = 30000;

void say(const QString& line) {
    // Output to a pipe is buffered in blocks, so without the flush a waiting test would not see
    // the line in time.
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Polls until the condition holds; false past the limit.
QCoro::Task<bool> reach(std::function<bool()> holds) {
    for (int waited = 0; waited < kStepLimitMs; waited += 50) {
        if (holds()) co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    // One last look, as the condition may have come true during the final sleep.
    co_return holds();
}

QCoro::Task<> signIn(QString login, QString password) {
    AppState& app = AppState::instance();
    const QJsonObject answer = co_await Api::login(login, password, app.deviceId(), app.platform());
    // Login alone does not finish the step: the realtime connection comes up separately, so it is
    // polled for below.
    co_await finishLogin(rootNavigator(), answer);
    const std::function<bool()> online = [] { return Realtime::instance().connected(); };
    if (!co_await reach(online)) throw std::runtime_error("no realtime channel");
}

QCoro::Task<> call(QString chatId, QString peerId) {
    // The task is not awaited, because the step is done as soon as the phase leaves idle, not when
    // the task completes.
    auto placing = CallManager::instance().start(CallTarget{std::nullopt, chatId, peerId, peerId, false});
    Q_UNUSED(placing);
    const std::function<bool()> outThere = [] {
        const CallManager& engine = CallManager::instance();
        // Placed: on a machine without a microphone it goes no further than opening the devices.
        return engine.phase() != CallPhase::idle;
    };
    const bool invited = co_await reach(outThere);
    if (!invited) throw std::runtime_error("the call did not go out");
}

QCoro::Task<> signOut() {
    co_await AppState::instance().logout();
    routes::enterSignIn();
}

QCoro::Task<> run(QPointer<QWidget> window, QStringList steps) {
    // The splash restores a stored session first; steps start on the page it leaves.
    const std::function<bool()> restored = [] {
        Navigator* nav = rootNavigator();
        return nav && !qobject_cast<SplashScreen*>(nav->top());
    };
    co_await reach(restored);
    say(QStringLiteral("step ready"));
    for (const QString& step : steps) {
        // "call 12 34" gives three words and matches below; "call 12" matches no branch, leaves
        // `work` empty and is reported as unknown.
        const QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        const QString name = words.first();
        std::optional<QCoro::Task<>> work;
        if (name == QLatin1String("signin") && words.size() == 3)
            work.emplace(signIn(words[1], words[2]));
        else if (name == QLatin1String("call") && words.size() == 3)
            work.emplace(call(words[1], words[2]));
        else if (name == QLatin1String("signout"))
            work.emplace(signOut());
        else if (name == QLatin1String("close")) {
            // Printed before closing, since closing the window may end the program. Steps after
            // this one are not run.
            say(QStringLiteral("step close ok"));
            if (window) window->close();
            co_return;
        }
        if (!work) {
            say(QStringLiteral("step %1 failed: unknown step").arg(step));
            co_return;
        }
        const auto done = co_await attempt(std::move(*work));
        if (!done) {
            say(QStringLiteral("step %1 failed: %2").arg(name, done.error()));
            say(QStringLiteral("why: ") + factsOf(done.failure()).line());
            co_return;
        }
        say(QStringLiteral("step %1 ok").arg(name));
    }
}

} // namespace

void runTestSteps(QWidget* window) {
    const QString steps = qEnvironmentVariable("QUORVANE_TEST_STEPS");
    // The window is held weakly because it may be gone by the time a close step runs. With the
    // variable unset the list is empty, and only "step ready" is printed.
    fireAndForget([window = QPointer<QWidget>(window), steps] {
        return run(window, steps.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    });
}
