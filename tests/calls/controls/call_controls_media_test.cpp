// The control rows over real media: two engines with loopback WebRTC and test tones in one process.
#include "calls/webrtc_media.h"
#include "controls_support.h"
#include "test_registry.h"

using namespace controls;

namespace {

// Each call builds a backend of its own, so the two sides of a call do not share one. The caller
// picks the tone that stands in for a voice: 440 Hz for Alice and 660 Hz for Boris.
std::shared_ptr<WebRtcBackend> loopback(double toneHz) {
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    options.testToneHz = toneHz;
    return std::make_shared<WebRtcBackend>(options);
}

} // namespace

class CallControlsMediaTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        freshAppState(false);
        setCallViewTimeScaleForTests(0.05);
    }
    // The scale is set for the whole process, so it goes back to 1.0 after each test, failed ones
    // included.
    void cleanup() { setCallViewTimeScaleForTests(1.0); }

    void theLevelBarMovesAndAReactionFliesAcross() {
        callrig::Rig rig(0.2);
        callrig::Side& alice = rig.add("u1", "dev_alice", loopback(440));
        callrig::Side& boris = rig.add("u2", "dev_boris", loopback(660));
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, "c1");
        auto answer = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::active, 20000);

        overlay::Window a(alice.e());
        overlay::Window b(boris.e());
        tap(controlsOf(a)->button("devicesButton"));
        // The panel has to be there and done listing before its level bar is read.
        QTRY_VERIFY(controlsOf(a)->devicesPanel() && !controlsOf(a)->devicesPanel()->listing());
        Smoothed* bar = controlsOf(a)->devicesPanel()->levelBar();
        QVERIFY(bar);
        // The bar is smoothed and moves over time, so it is polled both ways. Alice's tone must
        // lift it above 0.02, and muting must bring it below 0.01. The gap keeps one reading from
        // passing both checks.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0.02, 10000);
        tap(controlsOf(a)->button("micButton"));
        QCOMPARE(controlsOf(a)->devicesPanel()->levelCaption(), QStringLiteral("Микрофон выключен"));
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() < 0.01, 5000);

        // A reaction: on the right here, on the left at the peer.
        tap(controlsOf(a)->button("reactionButton"));
        // The key at index 3 is the 🔥 that Boris's side is checked for below.
        tap(controlsOf(a)->reactionsRow()->keys().at(3));
        // The sender's own entry is read without polling, so it must exist once the tap returns.
        // The peer's copy has to cross the call first and gets up to ten seconds.
        const auto here = screenOf(a)->findChild<FlyingReactions*>()->entries();
        QVERIFY(!here.isEmpty());
        QVERIFY(here.first().x > 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(!screenOf(b)->findChild<FlyingReactions*>()->entries().isEmpty(), 10000);
        const auto there = screenOf(b)->findChild<FlyingReactions*>()->entries();
        QCOMPARE(there.first().emoji, QStringLiteral("🔥"));
        QVERIFY(there.first().x < 0.5);

        tap(controlsOf(a)->endButton());
        // The callee shows its ended screen only briefly at test timings: its phase record is read.
        QTRY_VERIFY_WITH_TIMEOUT(boris.phases.contains(CallPhase::ended), 10000);
        // Hanging up must release the pipelines of both engines. The count is polled while the rig
        // is still alive, so the rig's destruction cannot be what brings it to zero.
        QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, 10000);
    }
};

QUORVANE_TEST(CallControlsMediaTest)
#include "call_controls_media_test.moc"
