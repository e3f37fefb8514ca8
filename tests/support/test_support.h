// Shared pieces of the tests: isolated stores, the in-process server, review pictures.
#pragma once

#include "core/app_state.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>
#include <exception>
#include <memory>
#include <optional>

class AppState;
class MemorySecretStore;
class TestServer;

namespace testsupport {

// In-memory protected store and a fresh preferences file; called before every test class.
void installTestDefaults();

// The protected store the tests run with.
MemorySecretStore& secrets();

// Forgets every stored preference, secret and cache entry, as on a new installation.
void resetStores();

// A new process over the same stores: preferences read again, the cache database opened again, the client's
// tokens and channel forgotten, a new application state loaded. References to the old state are dangling
// afterwards.
AppState& restartApp();

// The demo server on a free port, with the client pointed at it.
std::unique_ptr<TestServer> startDemoServer();
// A fresh installation (empty stores, no client state, a closed channel) started against a new demo
// server, with its preferences loaded.
std::unique_ptr<TestServer> freshInstall();

// Signs in with the demo password and makes the reply the session in force, as the sign-in screen does.
void signIn(const QString& login);

// The server reports the account as premium or not: the own record of the user in force (or of "u_test"
// without one) with only that flag, applied as a fresh record from the server.
void applyPremium(bool premium);

// How many times longer than on an idle machine real work (media, processes, sockets) may take before a
// test gives up on it: QUORVANE_TEST_TIME_FACTOR when set (a number above 0), else 4.
double timeFactor();
// A limit for waiting on real work: ms on an idle machine, stretched by the time factor, and at least
// the 5 s of a plain QTRY.
int patientMs(int ms);

// Runs the event loop until `condition` holds or `limitMs` (stretched by the time factor) has passed;
// answers whether it held. The one way a test waits for something real to happen.
template <typename Condition> bool waitUntil(Condition condition, int limitMs = 5000) {
    // A wait for a condition, never a proof by time: the limit only stops a hung test.
    return QTest::qWaitFor(std::move(condition), patientMs(limitMs));
}

// Runs the events already posted (and the deletions they cause) without waiting for time to pass.
void settle();

// Runs the posted events, then waits until no reply of the process's network manager is running and
// runs what their answers started: whatever the last step sent has had its answer, and what it did not
// send never will. False when a reply still runs at the limit.
bool networkQuiet(int limitMs = 5000);

// Waits until the widget's window is on screen (exposed) or active; false at the limit.
bool waitExposed(QWidget* widget, int limitMs = 5000);
bool waitActive(QWidget* widget, int limitMs = 5000);

// The running timer's period is over now: what it does at its end happens at once, and a repeating one
// starts its next period. False when it was not running.
[[nodiscard]] bool runOut(QTimer* timer);
// Proofs that nothing moves without waiting for time to pass: no timer, or no animation, under `root` is
// running, so nothing there moves until something starts one again.
bool noTimerRuns(const QObject* root);
bool noAnimationRuns(const QObject* root);

// Waits until a person could tap the widget: shown and laid out to a size; false at the limit or when it
// went away.
bool waitTappable(QWidget* widget, int limitMs = 5000);

// Taps as a person does: a press and a release at the widget's centre, once a shown window has given it
// its size.
void tap(QWidget* widget);
// The same for a widget inside a scrolled page: scrolled into view first.
void tapInView(QWidget* widget);

// Waits until every animation of the widget's window that has an end (an entrance, a slide) has ended;
// loops that repeat for ever do not count. False at the limit.
bool transitionsDone(QWidget* anywhere, int limitMs = 5000);

// Before a review picture: the window's answers have come and its transitions have ended.
void stillFrame(QWidget* anywhere);

// Runs a task to its end inside a local event loop; its exception reaches the caller.
template <typename T> T await(QCoro::Task<T>&& task) {
    std::exception_ptr failure;
    std::optional<T> result;
    auto catching = [](QCoro::Task<T> t, std::optional<T>& out, std::exception_ptr& error) -> QCoro::Task<> {
        try {
            out.emplace(co_await t);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(catching(std::move(task), result, failure));
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

inline void await(QCoro::Task<>&& task) {
    std::exception_ptr failure;
    auto catching = [](QCoro::Task<> t, std::exception_ptr& error) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(catching(std::move(task), failure));
    if (failure) std::rethrow_exception(failure);
}

// Keeps every log message given while it lives (category and text) instead of printing it.
class LogCapture {
public:
    struct Line {
        QString category;
        QtMsgType type;
        QString text;
    };
    LogCapture()
        : m_previous(qInstallMessageHandler(&LogCapture::take)) {
        current() = this;
    }
    ~LogCapture() {
        current() = nullptr;
        qInstallMessageHandler(m_previous);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const QList<Line>& lines() const { return m_lines; }

private:
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (LogCapture* capture = current())
            capture->m_lines.append({QString::fromLatin1(context.category), type, text});
    }
    QtMessageHandler m_previous;
    QList<Line> m_lines;
};

// The largest difference of any channel of any pixel between two pictures of one size: how far a copied
// drawing strays from the drawing itself.
int largestChannelGap(const QImage& a, const QImage& b);

// Saves a picture of the widget under <build>/screens/<name>.png for review; answers the path.
QString saveScreen(QWidget* widget, const QString& name);

} // namespace testsupport
