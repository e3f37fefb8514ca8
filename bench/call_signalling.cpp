// Call signalling on loopback: two engines with fake media through the test server. Prints the time from
// invite to the caller seeing the callee ring, from accept to the caller seeing the answer, and one
// diagnostics log append (median and tail).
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

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

void print(const char* what, const std::vector<double>& ms, double tail, const char* tailName) {
    std::printf("%-22s median %.3f ms, %s %.3f ms (%zu runs)\n", what, percentile(ms, 0.5), tailName,
                percentile(ms, tail), ms.size());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVANE_NO_SOUNDS", "1");
    QApplication app(argc, argv);
    QTemporaryDir logDir;
    CallDiag::resetForTests(logDir.path());
    TestServer server;
    server.setData(DemoData::demo());
    server.start();
    Api::setBaseUrl(server.baseUrlText());
    Client alice = callbench::makeClient(server, "u1", std::make_shared<FakeMediaBackend>(), 0.01);
    Client boris = callbench::makeClient(server, "u2", std::make_shared<FakeMediaBackend>(), 0.01);
    if (!waitFor([&] { return alice.channel->connected() && boris.channel->connected(); })) return 1;

    std::vector<double> ringing, accepted;
    for (int run = 0; run < 50; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto call = alice.engine->start(CallTarget{std::nullopt, "c1", "Борис", "u2", false});
        if (!waitFor([&] { return alice.engine->peerRinging(); })) return 2;
        ringing.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        auto answer = boris.engine->accept();
        if (!waitFor([&] { return alice.engine->phase() != CallPhase::outgoing; })) return 3;
        accepted.push_back(clock.nsecsElapsed() / 1e6);
        alice.engine->hangup();
        if (!waitFor([&] {
                return alice.engine->phase() == CallPhase::idle && boris.engine->phase() == CallPhase::idle;
            }))
            return 4;
    }
    std::vector<double> appends;
    for (int i = 0; i < 2000; ++i) {
        QElapsedTimer clock;
        clock.start();
        CallDiag::log(QStringLiteral("call active rss=100MB"));
        appends.push_back(clock.nsecsElapsed() / 1e6);
    }
    print("invite -> ringing", ringing, 0.95, "p95");
    print("accept -> accepted", accepted, 0.95, "p95");
    print("log append", appends, 0.99, "p99");
    alice.engine.reset();
    boris.engine.reset();
    return 0;
}
