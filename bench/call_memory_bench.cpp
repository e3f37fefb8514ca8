// Memory given back after calls: two call engines with real media pipelines through the in-process test
// server make ten voice calls in a row (talking 2 s each, the media released before the next), then ten
// video calls on the test camera. Prints the resident memory of the process holding both sides after the
// first and after the tenth call of each kind; the growth between them must stay under 10 MB.
//   build-bench/bench/call_memory_bench [calls]     (10 unless given)
#include "bench_report.h"
#include "call_bench_client.h"
#include "calls/call_diag.h"
#include "calls/call_manager.h"
#include "calls/webrtc_media.h"
#include "core/api.h"
#include "test_server.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <limits>

namespace {

using callbench::Client;
using callbench::loopbackMedia;
using callbench::waitFor;

constexpr int kTalkMs = 2000;
constexpr double kGrowthLimitMb = 10;

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

void talk(int ms) {
    waitFor([] { return false; }, ms);
}

// One call from Alice to Boris, answered, held, hung up and released; false when a step did not happen.
bool oneCall(Client& alice, Client& boris, bool video) {
    auto call = alice.engine->start(CallTarget{std::nullopt, "c1", "Борис", "u2", video});
    if (!waitFor([&] { return boris.engine->phase() == CallPhase::incoming; }, 20000)) return false;
    auto answer = boris.engine->accept();
    if (!waitFor(
            [&] {
                return alice.engine->phase() == CallPhase::active &&
                       boris.engine->phase() == CallPhase::active;
            },
            30000))
        return false;
    talk(kTalkMs);
    alice.engine->hangup();
    return waitFor(
        [&] {
            return alice.engine->phase() == CallPhase::idle && boris.engine->phase() == CallPhase::idle &&
                   WebRtcBackend::livePipelines() == 0;
        },
        20000);
}

// Calls in a row of one kind; the memory after the first and after the last against the limit.
void series(bench::Report& report, Client& alice, Client& boris, bool video, int calls) {
    const std::string kind = video ? "video" : "voice";
    double first = 0;
    for (int i = 0; i < calls; ++i) {
        if (!oneCall(alice, boris, video)) {
            report.failed(kind + " call " + std::to_string(i + 1), "did not connect or end");
            return;
        }
        // Let the deletions the call's end posted run before reading.
        waitFor([] { return false; }, 300);
        const double now = residentMb();
        std::printf("%s call %d: RSS %.1f MB\n", kind.c_str(), i + 1, now);
        std::fflush(stdout);
        if (i == 0) first = now;
    }
    const double last = residentMb();
    report.value(kind + " RSS after call 1", first, std::numeric_limits<double>::infinity(), "MB");
    report.value(kind + " RSS after call " + std::to_string(calls), last,
                 std::numeric_limits<double>::infinity(), "MB");
    report.value(kind + " growth, call 1 -> " + std::to_string(calls), last - first, kGrowthLimitMb, "MB");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVANE_NO_SOUNDS", "1");
    qputenv("QUORVANE_TEST_SOURCES", "1");
    QApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    QTemporaryDir logDir;
    CallDiag::resetForTests(logDir.path());
    TestServer server;
    callbench::startDemoServer(server);
    bench::Report report("call_memory_bench");
    Client alice = callbench::makeClient(server, "u1", loopbackMedia());
    Client boris = callbench::makeClient(server, "u2", loopbackMedia());
    if (!waitFor([&] { return alice.channel->connected() && boris.channel->connected(); }, 20000)) {
        report.failed("channels", "did not connect");
        return report.exitCode();
    }
    series(report, alice, boris, false, calls);
    series(report, alice, boris, true, calls);
    alice.engine.reset();
    boris.engine.reset();
    return report.exitCode();
}
