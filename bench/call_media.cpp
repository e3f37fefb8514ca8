// Call media on loopback: two engines on webrtcbin through the in-process test server, beside a bare pair of
// webrtcbin pipelines wired to each other directly. Prints accept -> active and accept -> first remote video
// frame (median of 10 runs each); then, capturing the test provider's camera and microphone, accept -> first
// remote frame through the whole capture path and the CPU time (user + system) of a running 640×480 24 fps
// video call over 30 s against a bare pair fed by the same captures and encoders.
#include "bench_report.h"
#include "call_bench_client.h"
#include "calls/call_diag.h"
#include "calls/call_manager.h"
#include "calls/capture_track.h"
#include "calls/webrtc_media.h"
#include "core/api.h"
#include "core/realtime.h"
#include "fake_devices.h"
#include "test_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

using callbench::Client;

// Runs the Qt event loop until the condition holds and returns its final value, with 20 s here in
// place of the 5 s default in callbench. Coroutines and signals move forward only while this loop
// turns, so each step below starts its work and then waits on a flag through it.
bool waitFor(const std::function<bool()>& done, int limitMs = 20000) {
    return callbench::waitFor(done, limitMs);
}

using callbench::loopbackMedia;

// Shared by print() and main. No figure in this program is given a goal, so the verdicts read "-"
// and exitCode() stays 0. A step that times out shows instead as one of main's numbered early
// returns, 1 to 10.
bench::Report report("call_media");

// The percentiles are nearest-rank: of 10 runs the median is the 5th smallest, and p99 (rank
// ceil(9.9) = 10) equals the worst. Of 5 runs the median is the 3rd.
void print(const char* what, const std::vector<double>& ms) {
    report.samples(what, ms);
}

// Two pipelines that exchange descriptions and candidates in memory: what the stack costs by itself.
bool barePair(double& connectedMs, double& frameMs) {
    // The same options as loopbackMedia(), so the bare pair and the engines run the same kind of
    // pipeline and differ in what is built around it. Returns false when a step takes longer than
    // 20 s.
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    options.testToneHz = 440;
    auto a = std::make_unique<WebRtcPeerConnection>(QJsonObject(), options);
    auto b = std::make_unique<WebRtcPeerConnection>(QJsonObject(), options);
    // No engine checks the certificates here: the media flow from the start.
    a->admitMedia();
    b->admitMedia();
    bool connected = false, framed = false;
    // Each side's candidates go straight into the other, where the engines would send them through
    // the server.
    QObject::connect(a.get(), &PeerConnection::candidateFound, b.get(),
                     [&b](const QJsonObject& c) { auto adding = b->addCandidate(c); });
    QObject::connect(b.get(), &PeerConnection::candidateFound, a.get(),
                     [&a](const QJsonObject& c) { auto adding = a->addCandidate(c); });
    // Both figures are taken at a, the side that offers, just as main watches the caller. Passing
    // a as the context object ends the connection with it and delivers the signal in its thread.
    QObject::connect(a.get(), &PeerConnection::stateChanged, a.get(), [&connected](PeerConnection::State s) {
        if (s == PeerConnection::State::Connected) connected = true;
    });
    QObject::connect(a.get(), &PeerConnection::remoteFrame, a.get(), [&framed] { framed = true; });
    // Only b turns its camera on, and a waits for that picture. It is on before the descriptions
    // are made.
    b->setCameraOn(true);
    QString offer, answer;
    bool described = false;
    // Coroutine lambdas live in named locals: a temporary would die under its running coroutine.
    auto describe = [&]() -> QCoro::Task<> {
        offer = co_await a->createOffer();
        co_await a->setLocalDescription("offer", offer);
        co_await b->setRemoteDescription("offer", offer);
        described = true;
    };
    // The call starts the coroutine, which runs to its first suspension; the wait below then
    // drives the rest. The flag is needed because this function is not a coroutine and cannot
    // await the task.
    auto steps = describe();
    if (!waitFor([&] { return described; })) return false;
    // The offer is already applied on both sides, so its cost stays out of the figures. This is
    // the bare counterpart of the moment the callee accepts.
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    auto answerSteps = [&]() -> QCoro::Task<> {
        answer = co_await b->createAnswer();
        co_await b->setLocalDescription("answer", answer);
        co_await a->setRemoteDescription("answer", answer);
        answered = true;
    };
    auto answering = answerSteps();
    if (!waitFor([&] { return connected; })) return false;
    connectedMs = clock.nsecsElapsed() / 1e6;
    if (!waitFor([&] { return framed; })) return false;
    // Read from the same clock as connectedMs, so it includes the time to connect: 40 ms connected
    // and 90 ms here mean 50 ms between the two.
    frameMs = clock.nsecsElapsed() / 1e6;
    // Both connections close before they are destroyed and before the next engine run begins. A
    // close that does not finish fails the run, even though both times are already filled in.
    bool closed = false;
    auto closeSteps = [&]() -> QCoro::Task<> {
        co_await a->close();
        co_await b->close();
        closed = true;
    };
    auto closing = closeSteps();
    return waitFor([&] { return closed; });
}

// ---- the capture path ----

constexpr int kCpuSeconds = 30;

// User plus system time of all threads in the process, so the test server and this event loop
// count along with both ends of the call. Only the difference of two readings means anything, and
// it can exceed the time passed when several threads are busy.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Sets no test tone, unlike loopbackMedia(), so the sound comes from the captured microphone.
std::shared_ptr<WebRtcBackend> capturingMedia() {
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    return std::make_shared<WebRtcBackend>(options);
}

// 640×480 at 24 frames a second: neither hd nor saver.
bool vgaPrefs(const QString& name) {
    // Any other preference reads as on. The default in makeClient() turns off only "saver", so the
    // capturing clients must be given this reader to leave hd off too.
    return name != QLatin1String("saver") && name != QLatin1String("hd");
}

// CPU seconds of both sides while the call runs for the given time.
double runningCallCpu(Client& alice, Client& boris, int seconds, double* firstFrameMs) {
    // Returns -1 when the call does not ring or the pictures do not arrive in time. With 0 seconds
    // it returns 0 and only the first-frame time is of use.
    auto call = alice.engine->start(CallTarget{std::nullopt, "c1", "Борис", "u2", true});
    if (!waitFor([&] { return boris.engine->phase() == CallPhase::incoming; })) return -1;
    QElapsedTimer clock;
    clock.start();
    auto answer = boris.engine->accept();
    // Waits for both directions, while the first loop in main waits for alice alone. If alice has
    // her picture at 300 ms and boris at 350 ms, the figure is about 350.
    if (!waitFor([&] { return alice.engine->remoteReady() && boris.engine->remoteReady(); })) return -1;
    if (firstFrameMs) *firstFrameMs = clock.nsecsElapsed() / 1e6;
    double used = 0;
    if (seconds > 0) {
        const double before = cpuSeconds();
        // The condition never holds, so this is a pause of the full length, 30 s as 30000 ms. A
        // plain sleep would stop the event loop that the call depends on.
        waitFor([] { return false; }, seconds * 1000);
        used = cpuSeconds() - before;
    }
    alice.engine->hangup();
    // Teardown starts after the CPU reading and so is not counted. Both engines finish it before
    // the ended call is dismissed, because the next run calls on the same two clients.
    waitFor([&] {
        return !alice.engine->tearingDownForTests() && !boris.engine->tearingDownForTests() &&
               boris.engine->phase() == CallPhase::ended;
    });
    alice.engine->dismissEnded();
    boris.engine->dismissEnded();
    return used;
}

// The same captures and encoders on two connections wired to each other directly, with no engine.
double bareCaptureCpu(int seconds) {
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    // The backend serves only to open the captures; the two connections are built directly, with
    // the same options it uses.
    auto backend = capturingMedia();
    auto a = std::make_unique<WebRtcPeerConnection>(QJsonObject(), options);
    auto b = std::make_unique<WebRtcPeerConnection>(QJsonObject(), options);
    // No engine checks the certificates here: the media flow from the start.
    a->admitMedia();
    b->admitMedia();
    QObject::connect(a.get(), &PeerConnection::candidateFound, b.get(),
                     [&b](const QJsonObject& c) { auto adding = b->addCandidate(c); });
    QObject::connect(b.get(), &PeerConnection::candidateFound, a.get(),
                     [&a](const QJsonObject& c) { auto adding = a->addCandidate(c); });
    std::vector<std::shared_ptr<CaptureTrack>> tracks;
    bool ready = false;
    // Both sides get their tracks before the first offer is made, so the descriptions are created
    // with sound and picture in place. The device ids must match those main gives to
    // fakedevices::set(), and the preferences are the ones the capturing engines use, which keeps
    // the comparison even.
    auto feed = [&]() -> QCoro::Task<> {
        const PrefReader prefs = vgaPrefs;
        for (WebRtcPeerConnection* pc : {a.get(), b.get()}) {
            auto mic = co_await backend->captureMicrophone(audioRequest(prefs, "bench-mic"));
            auto camera = co_await backend->captureCamera(cameraRequest(prefs, "bench-camera"));
            pc->setAudioTrack(mic);
            pc->setVideoTrack(camera);
            tracks.push_back(mic);
            tracks.push_back(camera);
        }
        const QString offer = co_await a->createOffer();
        co_await a->setLocalDescription("offer", offer);
        co_await b->setRemoteDescription("offer", offer);
        const QString answer = co_await b->createAnswer();
        co_await b->setLocalDescription("answer", answer);
        co_await a->setRemoteDescription("answer", answer);
        ready = true;
    };
    auto steps = feed();
    // The exchange of descriptions ends before media need flow, so the wait also asks for a
    // decoded frame on each side. The CPU window then opens at the same point as in
    // runningCallCpu(), with setup left out.
    if (!waitFor([&] { return ready && a->framesDecoded() > 0 && b->framesDecoded() > 0; }, 20000)) return -1;
    const double before = cpuSeconds();
    waitFor([] { return false; }, seconds * 1000);
    const double used = cpuSeconds() - before;
    bool closed = false;
    auto closeSteps = [&]() -> QCoro::Task<> {
        co_await a->close();
        co_await b->close();
        closed = true;
    };
    auto closing = closeSteps();
    waitFor([&] { return closed; });
    // No engine looks after these captures, so they are stopped here, after the wait for the
    // connections to close.
    for (const auto& track : tracks)
        track->stop();
    return used;
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUORVANE_NO_SOUNDS", "1");
    QApplication app(argc, argv);
    QTemporaryDir logDir;
    logDir.setAutoRemove(false); // the call log explains a failed run
    CallDiag::resetForTests(logDir.path());
    // Goes to stderr, so stdout carries only the figures.
    std::fprintf(stderr, "call log: %s\n",
                 qPrintable(CallDiag::path().isEmpty() ? logDir.path() : CallDiag::path()));
    TestServer server;
    callbench::startDemoServer(server);
    Client alice = callbench::makeClient(server, "u1", loopbackMedia());
    Client boris = callbench::makeClient(server, "u2", loopbackMedia());
    if (!waitFor([&] { return alice.channel->connected() && boris.channel->connected(); })) return 1;

    std::vector<double> active, firstFrame, bareConnected, bareFrame;
    // Each round times one engine call and then one bare pair, so a slow spell of the machine
    // tends to touch both.
    for (int run = 0; run < 10; ++run) {
        auto call = alice.engine->start(CallTarget{std::nullopt, "c1", "Борис", "u2", true});
        if (!waitFor([&] { return boris.engine->phase() == CallPhase::incoming; })) return 2;
        QElapsedTimer clock;
        clock.start();
        auto answer = boris.engine->accept();
        if (!waitFor([&] { return alice.engine->phase() == CallPhase::active; })) return 3;
        active.push_back(clock.nsecsElapsed() / 1e6);
        if (!waitFor([&] { return alice.engine->remoteReady(); })) return 4;
        firstFrame.push_back(clock.nsecsElapsed() / 1e6);
        alice.engine->hangup();
        // The call is fully torn down before the bare pair starts, or its pipelines would still be
        // running during that measurement.
        if (!waitFor([&] {
                return !alice.engine->tearingDownForTests() && !boris.engine->tearingDownForTests() &&
                       boris.engine->phase() == CallPhase::ended;
            }))
            return 5;
        alice.engine->dismissEnded();
        boris.engine->dismissEnded();
        double connectedMs = 0, frameMs = 0;
        if (!barePair(connectedMs, frameMs)) return 6;
        bareConnected.push_back(connectedMs);
        bareFrame.push_back(frameMs);
    }
    print("engines: accept -> active", active);
    print("engines: accept -> first remote video frame", firstFrame);
    print("bare webrtcbin: answer -> connected", bareConnected);
    print("bare webrtcbin: answer -> first remote frame", bareFrame);
    // The capturing clients below sign in as the same two users, so the first engines go before
    // them. Their channels stay until main ends; an engine holds a plain pointer to its channel
    // and must be destroyed first.
    alice.engine.reset();
    boris.engine.reset();

    // The whole capture path: the test provider's camera and microphone, captured and sent.
    fakedevices::install();
    fakedevices::set({fakedevices::mic("Bench microphone", "bench-mic", 440, true),
                      fakedevices::output("Bench output", "bench-out", true),
                      fakedevices::camera("Bench camera", "bench-camera")});
    Client aliceCapturing = callbench::makeClient(server, "u1", capturingMedia(), 1.0, vgaPrefs);
    Client borisCapturing = callbench::makeClient(server, "u2", capturingMedia(), 1.0, vgaPrefs);
    if (!waitFor([&] { return aliceCapturing.channel->connected() && borisCapturing.channel->connected(); }))
        return 7;
    std::vector<double> captureFrame;
    for (int run = 0; run < 5; ++run) {
        double frameMs = 0;
        if (runningCallCpu(aliceCapturing, borisCapturing, 0, &frameMs) < 0) return 8;
        captureFrame.push_back(frameMs);
    }
    print("capture: accept -> first remote video frame", captureFrame);
    const double engineCpu = runningCallCpu(aliceCapturing, borisCapturing, kCpuSeconds, nullptr);
    if (engineCpu < 0) return 9;
    // CPU time is counted for the whole process, so an engine still alive would add to the bare
    // pair's figure.
    aliceCapturing.engine.reset();
    borisCapturing.engine.reset();
    const double bareCpu = bareCaptureCpu(kCpuSeconds);
    if (bareCpu < 0) return 10;
    // The percentage is CPU time over call time: 45 s used in 30 s prints as 150% of a core.
    std::printf("capture: CPU of a 640x480 24 fps call over %d s   engines %.1f s (%.0f%% of a core), bare "
                "pair %.1f s (%.0f%%), ratio %.2f\n",
                kCpuSeconds, engineCpu, 100 * engineCpu / kCpuSeconds, bareCpu, 100 * bareCpu / kCpuSeconds,
                bareCpu > 0 ? engineCpu / bareCpu : 0.0);
    // An infinite limit counts as no goal, so these two are printed but cannot be missed. The 30 s
    // in their names is fixed text and does not follow kCpuSeconds.
    report.value("capture: CPU of a 30 s video call, engines", engineCpu, INFINITY, "s");
    report.value("capture: CPU of a 30 s video call, bare pair", bareCpu, INFINITY, "s");
    return report.exitCode();
}
