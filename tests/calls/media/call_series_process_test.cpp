// Two client processes on one machine, both calling with the test sources (no microphone of their own):
// calls in a row each become active on both sides, carry sound at the codec's packet rate and end
// cleanly. QUORVANE_CALL_RUNS sets the number of calls (3 unless set, as in CI; 10 for the full check by
// hand).
#include "../engine/call_rig.h"
#include "calls/call_screen.h"
#include "calls/webrtc_media.h"
#include "fake_devices.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

using namespace callrig;

namespace {

constexpr int kDefaultRuns = 3;
constexpr int kTalkMs = 10000;
// Opus sends one packet per 20 ms frame.
constexpr double kAudioPacketsPerSecond = 50;

int runs() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QUORVANE_CALL_RUNS", &ok);
    return ok && n > 0 ? n : kDefaultRuns;
}

// The capture path of the product (a microphone capture feeding the call), not the built-in tone.
std::shared_ptr<WebRtcBackend> capturing(std::shared_ptr<WebRtcOptions::Passed> passed) {
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    options.passed = std::move(passed);
    return std::make_shared<WebRtcBackend>(options);
}

// A machine with an output and neither microphone nor camera: the test sources stand in.
void noMicrophoneWithTestSources() {
    qputenv("QUORVANE_TEST_SOURCES", "1");
    fakedevices::install();
    fakedevices::set({fakedevices::output("Динамики", "out-a", true)});
}

// Packets a second between two readings of a counter.
struct Rate {
    int sent = 0;
    int received = 0;
    QElapsedTimer clock;
    void start(const WebRtcOptions::Passed& passed) {
        sent = passed.sent.load();
        received = passed.received.load();
        clock.start();
    }
    QPair<double, double> now(const WebRtcOptions::Passed& passed) const {
        const double seconds = std::max<qint64>(1, clock.elapsed()) / 1000.0;
        return {(passed.sent.load() - sent) / seconds, (passed.received.load() - received) / seconds};
    }
};

// Counts the times a side's call began reconnecting.
struct Reconnects {
    int count = 0;
    bool was = false;
    void watch(CallManager& engine) {
        QObject::connect(&engine, &CallManager::changed, &engine, [this, &engine] {
            if (engine.reconnecting() && !was) ++count;
            was = engine.reconnecting();
        });
    }
};

bool atCodecRate(double rate) {
    return rate >= kAudioPacketsPerSecond * 0.8 && rate <= kAudioPacketsPerSecond * 1.2;
}

// Why a side's call is not where it should be, for a failure message.
QString whereIs(const CallManager& engine) {
    return QStringLiteral("phase %1, reason %2, says \"%3\"")
        .arg(int(engine.phase()))
        .arg(engine.endReason().value_or(QStringLiteral("-")), CallScreen::statusText(engine));
}

} // namespace

// Run by CallSeriesProcessTest in a child process (not a ctest entry): Boris answers every call and
// prints, per call, that it became active and then how it ended and the rates it saw.
class CallSeriesPeerSide : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answerEveryCall() {
        QVERIFY(!qEnvironmentVariableIsEmpty("QUORVANE_PEER_BASE") &&
                !qEnvironmentVariableIsEmpty("QUORVANE_PEER_TOKEN"));
        noMicrophoneWithTestSources();
        Realtime channel;
        auto passed = std::make_shared<WebRtcOptions::Passed>();
        Players players;
        CallEnv env = peerProcessEnv(channel, players, capturing(passed));
        CallManager engine(env);
        Reconnects reconnects;
        reconnects.watch(engine);
        engine.attach();
        channel.connect();
        QTRY_VERIFY_WITH_TIMEOUT(channel.connected(), testsupport::patientMs(10000));
        std::printf("READY\n");
        std::fflush(stdout);
        for (int i = 0; i < runs(); ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(engine.phase(), CallPhase::incoming, testsupport::patientMs(60000));
            auto answer = engine.accept();
            QTRY_VERIFY2_WITH_TIMEOUT(engine.phase() == CallPhase::active, qPrintable(whereIs(engine)),
                                      testsupport::patientMs(20000));
            Rate rate;
            rate.start(*passed);
            reconnects.count = 0;
            std::printf("ACTIVE %d\n", i);
            std::fflush(stdout);
            QTRY_VERIFY_WITH_TIMEOUT(engine.phase() != CallPhase::active, testsupport::patientMs(60000));
            const auto [sent, received] = rate.now(*passed);
            std::printf("CALL %d reason=%s reconnects=%d sent=%.1f received=%.1f\n", i,
                        qPrintable(engine.endReason().value_or(QStringLiteral("-"))), reconnects.count, sent,
                        received);
            std::fflush(stdout);
        }
    }
};
static const bool seriesPeerRegistered =
    testsupport::registerTestClass("CallSeriesPeerSide", [] { return new CallSeriesPeerSide; });

class CallSeriesProcessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void callsInARowCarrySoundAtTheCodecRateAndEndCleanly() {
        noMicrophoneWithTestSources();
        auto restore = qScopeGuard([] { qunsetenv("QUORVANE_TEST_SOURCES"); });
        auto passed = std::make_shared<WebRtcOptions::Passed>();
        Rig rig(1.0);
        Side& alice = rig.add("u1", "dev_alice", capturing(passed), [](Side&, CallEnv& env) {
            env.timings.mediaScale = testsupport::timeFactor();
        });
        QTRY_VERIFY_WITH_TIMEOUT(alice.channel->connected(), testsupport::patientMs(5000));

        PeerProcess boris;
        boris.start(*rig.server, "CallSeriesPeerSide", {{"QUORVANE_CALL_RUNS", QString::number(runs())}});
        QVERIFY(boris.process.waitForStarted(testsupport::patientMs(10000)));
        QString& out = boris.out;
        const auto readOut = [&boris] { return boris.read(); };
        QTRY_VERIFY_WITH_TIMEOUT(readOut().contains("READY"), testsupport::patientMs(30000));

        QStringList figures;
        Reconnects reconnects;
        reconnects.watch(alice.e());
        for (int i = 0; i < runs(); ++i) {
            CallManager& e = alice.e();
            reconnects.count = 0;
            auto call = e.start(CallTarget{std::nullopt, "c1", "Борис", "u2", false});
            QTRY_VERIFY2_WITH_TIMEOUT(e.phase() == CallPhase::active,
                                      qPrintable(QStringLiteral("call %1: %2").arg(i).arg(whereIs(e))),
                                      testsupport::patientMs(30000));
            QTRY_VERIFY2_WITH_TIMEOUT(
                readOut().contains(QStringLiteral("ACTIVE %1\n").arg(i)),
                qPrintable(QStringLiteral("call %1: Boris is not active: %2").arg(i).arg(out)),
                testsupport::patientMs(20000));
            Rate rate;
            rate.start(*passed);
            // Real time: the call talks between two real processes for this long; the rate is taken over it.
            QTest::qWait(kTalkMs);
            const auto [sent, received] = rate.now(*passed);
            QVERIFY2(e.phase() == CallPhase::active && reconnects.count == 0,
                     qPrintable(QStringLiteral("call %1: %2").arg(i).arg(whereIs(e))));
            e.hangup();
            QCOMPARE(e.endReason(), std::optional<QString>("ended"));
            const QString mark = QStringLiteral("CALL %1 ").arg(i);
            QTRY_VERIFY2_WITH_TIMEOUT(readOut().contains(mark), qPrintable(out),
                                      testsupport::patientMs(10000));
            const QString line = out.mid(out.indexOf(mark)).section('\n', 0, 0);
            figures << QStringLiteral("%1 | Alice sent=%2 received=%3")
                           .arg(line)
                           .arg(sent, 0, 'f', 1)
                           .arg(received, 0, 'f', 1);
            QVERIFY2(line.contains("reason=ended reconnects=0"), qPrintable(line));
            const auto rateIn = [&line](const QString& key) {
                return line.section(key + "=", 1).section(' ', 0, 0).toDouble();
            };
            for (double value : {sent, received, rateIn("sent"), rateIn("received")})
                QVERIFY2(atCodecRate(value), qPrintable(figures.last()));
            // The next call starts once this one's media are released.
            QTRY_COMPARE_WITH_TIMEOUT(WebRtcBackend::livePipelines(), 0, testsupport::patientMs(10000));
        }
        qInfo().noquote() << "packets a second per call:\n" + figures.join('\n');
    }
};

QUORVANE_TEST(CallSeriesProcessTest)
#include "call_series_process_test.moc"
