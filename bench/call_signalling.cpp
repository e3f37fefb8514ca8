// Call signalling on loopback: two engines with fake media through the test server. Prints the time from
// invite to the caller seeing the callee ring, from accept to the caller seeing the answer, and one
// diagnostics log append (median and tail).
#include "bench_report.h"
#include "call_bench_client.h"
#include "calls/call_diag.h"
#include "calls/call_manager.h"
#include "calls/fake_media.h"
#include "core/api.h"
#include "core/realtime.h"
#include "test_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

using callbench::Client;
using callbench::waitFor;

} // namespace

// Runs 50 calls one after another, then times the log on its own. A step that times out ends the
// program at once with its own exit code, 1 to 4, and no report is made.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVANE_NO_SOUNDS", "1");
    QApplication app(argc, argv);
    QTemporaryDir logDir;
    CallDiag::resetForTests(logDir.path());
    TestServer server;
    callbench::startDemoServer(server);
    Client alice = callbench::makeClient(server, "u1", std::make_shared<FakeMediaBackend>(), 0.01);
    Client boris = callbench::makeClient(server, "u2", std::make_shared<FakeMediaBackend>(), 0.01);
    if (!waitFor([&] { return alice.channel->connected() && boris.channel->connected(); })) return 1;

    std::vector<double> ringing, accepted;
    for (int run = 0; run < 50; ++run) {
        // Started before the call, so the sample includes the work start does before it returns.
        QElapsedTimer clock;
        clock.start();
        auto call = alice.engine->start(CallTarget{std::nullopt, "c1", "Борис", "u2", false});
        if (!waitFor([&] { return alice.engine->peerRinging(); })) return 2;
        ringing.push_back(clock.nsecsElapsed() / 1e6);
        // Restarted here so the ringing time is not counted in the answer's.
        clock.restart();
        auto answer = boris.engine->accept();
        // Any phase other than outgoing ends this wait.
        if (!waitFor([&] { return alice.engine->phase() != CallPhase::outgoing; })) return 3;
        accepted.push_back(clock.nsecsElapsed() / 1e6);
        alice.engine->hangup();
        // Both sides must be idle again before the next round, or its invite would meet a call
        // still ending.
        if (!waitFor([&] {
                return alice.engine->phase() == CallPhase::idle && boris.engine->phase() == CallPhase::idle;
            }))
            return 4;
    }
    std::vector<double> appends;
    // Each append is timed alone, so a single slow write shows in the tail instead of vanishing in
    // an average.
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer clock;
        clock.start();
        CallDiag::log(QStringLiteral("call active rss=100MB"));
        appends.push_back(clock.nsecsElapsed() / 1e6);
    }
    bench::Report report("call_signalling");
    report.samples("invite -> ringing", ringing);
    report.samples("accept -> accepted", accepted);
    report.samples("diagnostics log append", appends);
    // The engines go first, while their channels, the server and the application still exist.
    alice.engine.reset();
    boris.engine.reset();
    return report.exitCode();
}
