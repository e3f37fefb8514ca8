/*
 * Checks how the call engine works with what surrounds it: the back button, the host's service,
 * screen and pip switches, the notifier, sounds and stored preferences. Most tests let Alice ring
 * Boris through the rig, change one condition and then read the strings that the fake host,
 * notifier or players recorded. Those lists grow over a whole test, so the checks pick the first
 * or last matching entry, or search for one. The sound queue and the preferences are tested
 * directly, without a call.
 */
#include "call_rig.h"
#include "core/app_state.h"
#include "test_registry.h"

using namespace callrig;

class CallHooksTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, even a failed one. Without it
    // the variable would stay set in this process and could silence later tests.
    void cleanup() { qunsetenv("QUORVANE_NO_SOUNDS"); }

    // The state text selects the setup in backButton(), consumed is the result expected from
    // handleBack(), and the last two columns describe Boris's engine afterwards. Back leaves a
    // ringing call alone, minimizes a full-screen one and closes the ended screen.
    void backButton_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<CallPhase>("after");
        QTest::addColumn<bool>("minimizedAfter");
        QTest::newRow("idle") << "idle" << false << CallPhase::idle << false;
        QTest::newRow("ringing") << "incoming" << true << CallPhase::incoming << false;
        QTest::newRow("active, full screen") << "active" << true << CallPhase::active << true;
        QTest::newRow("active, mini, nothing to pop") << "active mini" << true << CallPhase::active << true;
        QTest::newRow("active, in pip") << "active pip" << false << CallPhase::active << false;
        QTest::newRow("ended screen") << "ended" << true << CallPhase::idle << false;
    }
    void backButton() {
        QFETCH(QString, state);
        Rig rig(1.0); // real ended-screen time, so the ended phase stays put
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        // The setups build on each other: "active pip" rings, accepts, waits for the active phase
        // and only then reports pip, while "ended" takes the same path and hangs up last.
        if (state != "idle") rig.ring(alice, boris, "c1");
        if (state.startsWith("active") || state == "ended") {
            auto answer = boris.e().accept();
            QTRY_COMPARE_WITH_TIMEOUT(boris.e().phase(), CallPhase::active, 5000);
        }
        if (state == "active mini") boris.e().minimize();
        if (state == "active pip") boris.e().onHostMethod("pip", {{"on", true}});
        if (state == "ended") boris.e().hangup();
        QFETCH(bool, consumed);
        QFETCH(CallPhase, after);
        QFETCH(bool, minimizedAfter);
        QCOMPARE(testsupport::await(boris.e().handleBack()), consumed);
        QCOMPARE(boris.e().phase(), after);
        QCOMPARE(boris.e().minimized(), minimizedAfter);
    }

    void serviceKeepScreenOnAndPipFollowTheCall() {
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        rig.ring(alice, boris, "c1", true);
        // last() searches backwards for the newest entry with that prefix, so service, screen and
        // pip entries can share one list without disturbing each other.
        QTRY_COMPARE(alice.host->last("service"), QStringLiteral("service on Видеозвонок Quorvane"));
        auto answer = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 5000);
        // A video call with the loudspeaker wanted keeps nothing on; pip waits for the picture.
        QCOMPARE(alice.host->last("screen"), QStringLiteral("screen off"));
        QCOMPARE(alice.host->last("pip"), QStringLiteral("pip off"));
        alice.e().hangup();
        QTRY_COMPARE(alice.host->last("service"), QStringLiteral("service off"));

        // The same rig now carries a voice call. Entries of the video call are still in the lists,
        // so the changed service text is awaited before the screen state is read.
        rig.ring(alice, boris, "c1", false);
        QTRY_COMPARE(alice.host->last("service"), QStringLiteral("service on Звонок Quorvane"));
        QCOMPARE(boris.host->last("screen"), QStringLiteral("screen on"));
        auto again = boris.e().accept();
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 5000);
        QCOMPARE(alice.host->last("screen"), QStringLiteral("screen on"));
        // The rig's pref callback looks into this hash each time it is asked, so the change takes
        // effect in the middle of the call, from the engine's next read on.
        alice.prefs["proximity"] = false;
        alice.e().hangup();
        QTRY_COMPARE(alice.host->last("screen"), QStringLiteral("screen off"));
    }

    void aWindowInTheBackgroundGetsTheNotification() {
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        // The engine must count as in the background before the call arrives, as the first
        // notifier entry is expected to be the incoming call.
        boris.e().onAppState(Qt::ApplicationInactive);
        rig.ring(alice, boris, "c1");
        QCOMPARE(boris.notifier->calls.first(), QStringLiteral("show ") + *boris.e().callId() + " Алиса");
        QVERIFY(boris.notifier->calls.contains("front"));
        boris.e().onAppState(Qt::ApplicationActive);
        QCOMPARE(boris.notifier->calls.last(), QStringLiteral("cancel"));
    }

    // Having the variable set is not enough to silence the engine: "1" does so, while "0" leaves
    // the sounds on.
    void noSoundsSwitch_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("plays");
        QTest::newRow("1") << QByteArray("1") << false;
        QTest::newRow("0") << QByteArray("0") << true;
        QTest::newRow("empty") << QByteArray("") << true;
    }
    void noSoundsSwitch() {
        QFETCH(QByteArray, value);
        QFETCH(bool, plays);
        // Set before the rig is built, so both engines live with the value from their construction
        // on.
        qputenv("QUORVANE_NO_SOUNDS", value);
        Rig rig;
        Side& alice = rig.add("u1", "dev_alice");
        Side& boris = rig.add("u2", "dev_boris");
        QTRY_VERIFY_WITH_TIMEOUT(rig.ready(), 5000);
        QCOMPARE(boris.players.made, 0); // no player before the first sound
        rig.ring(alice, boris, "c1");
        boris.e().decline();
        // Every sound the ring and the decline asked for has had its turn.
        QVERIFY(testsupport::waitUntil([&boris] { return boris.e().soundsForTests().queuesIdle(); }));
        testsupport::settle();
        QCOMPARE(boris.players.made > 0, plays);
        // Checking for the ring as well as for a made player shows that Boris really rang, and
        // didn't just play some tone on declining.
        QCOMPARE(boris.players.steps.contains("ring play ring.wav loop"), plays);
        // The far side hears of the decline through the server: later on a busy machine.
        QTRY_COMPARE(alice.players.steps.isEmpty(), !plays);
    }

    // Steps of one player run one after another, so a play that never finishes would block all
    // later ones. The test stalls the first step, ends its time limit by hand and expects the
    // second step to run.
    void aStuckStepFreesItsQueueAfterTheLimit() {
        Players players;
        players.stallPlays = true;
        CallSounds sounds(players.factory(), CallTimings{1000}); // the limit never runs out by itself
        sounds.tone("ringback");
        sounds.tone("none");
        testsupport::settle();
        QCOMPARE(players.steps, QStringList{"tone play ringback.wav loop"});
        QVERIFY(!sounds.queuesIdle());
        // One limit per queued step, the stalled one first; its end lets the next step go.
        const QList<QTimer*> limits = sounds.findChildren<QTimer*>(QStringLiteral("stepLimit"));
        QCOMPARE(limits.size(), 2);
        QCOMPARE(limits.first()->interval(), CallTimings{1000}.ms(CallTimings::kQueueStepLimitMs));
        QVERIFY(limits.first()->isActive());
        // The timer is stopped and its timeout signal invoked by name, which runs the connected
        // handlers as if the limit had passed. The stalled play itself is still waiting at that
        // point.
        limits.first()->stop();
        QMetaObject::invokeMethod(limits.first(), "timeout");
        QTRY_COMPARE(players.steps.size(), 2);
        QCOMPARE(players.steps.last(), QStringLiteral("tone stop"));
    }

    void callPreferencesReadDefaultsStoredValuesAndNothingElse_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<bool>>("stored");
        QTest::addColumn<bool>("reads");
        // The expected value is written out, true for all names but "saver", so a changed default
        // fails here instead of being followed.
        for (const auto& [name, fallback] : AppState::callPrefDefaults())
            QTest::newRow(qPrintable("default " + name))
                << name << std::optional<bool>() << (name != "saver");
        QTest::newRow("stored off") << "hd" << std::optional<bool>(false) << false;
        QTest::newRow("stored on") << "saver" << std::optional<bool>(true) << true;
        // A name outside the defaults reads as false, and the next row shows that storing true
        // under it doesn't change that.
        QTest::newRow("unknown") << "loud" << std::optional<bool>() << false;
        QTest::newRow("unknown but stored") << "loud" << std::optional<bool>(true) << false;
    }
    void callPreferencesReadDefaultsStoredValuesAndNothingElse() {
        QFETCH(QString, name);
        QFETCH(std::optional<bool>, stored);
        QFETCH(bool, reads);
        auto server = testsupport::freshInstall();
        AppState& app = AppState::instance();
        if (stored) app.setCallPref(name, *stored);
        QCOMPARE(app.callPref(name), reads);
    }
};

QUORVANE_TEST(CallHooksTest)
#include "call_hooks_test.moc"
