// Two engines in a loopback call that capture the test provider's devices.
#pragma once

#include "../engine/call_rig.h"
#include "calls/capture_track.h"
#include "calls/webrtc_media.h"
#include "fake_devices.h"

#include <QCoroTask>

namespace capturerig {

using namespace callrig;

inline std::shared_ptr<WebRtcBackend> capturing() {
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    return std::make_shared<WebRtcBackend>(options);
}

inline WebRtcPeerConnection* pcOf(Side& side) {
    return qobject_cast<WebRtcPeerConnection*>(side.e().peerConnectionForTests());
}

// Runs a task of the engine to its end (the limit is an idle machine's, stretched by the time factor).
inline void finish(QCoro::Task<> task, int limitMs = 10000) {
    bool done = false;
    auto waiting = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    };
    auto running = waiting();
    QTRY_VERIFY_WITH_TIMEOUT(done, testsupport::patientMs(limitMs));
}

// Alice calls Boris, both capture the test devices; the saver keeps the video small.
struct CapturePair {
    explicit CapturePair(bool video, bool saver = true, bool answer = true)
        : rig(1.0) {
        alice = &rig.add("u1", "dev_alice", capturing());
        boris = &rig.add("u2", "dev_boris", capturing());
        alice->prefs["saver"] = boris->prefs["saver"] = saver;
        alice->prefs["hd"] = boris->prefs["hd"] = false;
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), testsupport::patientMs(5000));
        // Opening real captures takes longer than the fake media the engine tests ring with.
        placing = std::make_unique<QCoro::Task<>>(
            alice->e().start(CallTarget{std::nullopt, "c1", QStringLiteral("Борис"), boris->userId, video}));
        QTRY_COMPARE_WITH_TIMEOUT(boris->e().phase(), CallPhase::incoming, testsupport::patientMs(20000));
        if (answer) answering = std::make_unique<QCoro::Task<>>(boris->e().accept());
    }
    bool active() const {
        return alice->e().phase() == CallPhase::active && boris->e().phase() == CallPhase::active;
    }
    Rig rig;
    Side* alice = nullptr;
    Side* boris = nullptr;
    std::unique_ptr<QCoro::Task<>> placing;
    std::unique_ptr<QCoro::Task<>> answering;
};

inline bool noRenegotiation(CapturePair& call) {
    return call.rig.sent(*call.alice, "call.sdp").isEmpty() &&
           call.rig.sent(*call.boris, "call.sdp").isEmpty();
}

} // namespace capturerig
