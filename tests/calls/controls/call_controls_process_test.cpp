// A whole call between two client processes on an X server: placed from the conversation header,
// answered, a window shared through the source picker, a reaction sent and the call hung up, each step
// with the controls a person presses.
#include "calls/webrtc_media.h"
#include "controls_support.h"
#include "conversation/chat_header.h"
#include "conversation/chat_screen.h"
#include "conversation/conversation_controller.h"
#include "core/api.h"
#include "fake_devices.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/buttons.h"

#include <QGuiApplication>
#include <QProcess>

using namespace controls;

namespace {

// This title ties the steps together: SharedWindow carries it, and the test finds the tile to
// press by comparing tile labels with it.
const QString kWindowTitle = QStringLiteral("Окно для показа");

// Used by both processes. No test tone is set here, because the checks follow the shared picture
// and the reaction, not sound.
std::shared_ptr<WebRtcBackend> capturing() {
    WebRtcOptions options;
    options.loopbackOnly = true;
    options.headless = true;
    return std::make_shared<WebRtcBackend>(options);
}

class SharedWindow : public QWidget {
public:
    SharedWindow() {
        setWindowTitle(kWindowTitle);
        resize(400, 300);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(40, 120, 200));
    }
};

// The child's stdout is a pipe to the parent, and C stdio buffers a pipe in blocks. Without the
// flush READY could stay in the buffer while the parent waits for it and gives up.
void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

// Run by CallControlsProcessTest in a child process (not a ctest entry): Boris answers with the green
// button, reports the shared screen and the reaction as his screen shows them, and how the call ended.
class CallControlsPeerSide : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The child's half of the conversation. It prints READY, ACTIVE, SCREEN, REACTION and ENDED in
    // that order, each after the state it reports has been reached. The parent waits for these
    // words before it goes on, so changing a word here means changing the matching check there.
    void answerWithTheControls() {
        const QString base = qEnvironmentVariable("QUORVANE_PEER_BASE");
        const QString token = qEnvironmentVariable("QUORVANE_PEER_TOKEN");
        // The parent passes both values through the environment. Run by hand without them, the
        // test stops here instead of waiting for a call that cannot come.
        QVERIFY(!base.isEmpty() && !token.isEmpty());
        freshAppState(false);
        setCallViewTimeScaleForTests(0.2);
        fakedevices::install();
        fakedevices::set(fakedevices::standardSet());
        Realtime channel;
        channel.setSession([token] { return std::optional<QString>(token); },
                           [] { return QStringLiteral("u2"); });
        Api::setBaseUrl(base);
        CallEnv env;
        env.channel = &channel;
        env.prepare = [base, token](QString chatId) { return callrig::prepareAs(base, token, chatId); };
        env.postMessage = [](QString, QString) {};
        // Every preference reads as on except "hd", which is off here just as the parent switches
        // it off for Alice.
        env.pref = [](const QString& name) { return name != QLatin1String("hd"); };
        env.deviceId = [] { return QStringLiteral("dev_boris_process"); };
        env.notifier = std::make_shared<callrig::Notifier>();
        env.host = std::make_shared<callrig::Host>();
        callrig::Players players;
        env.makePlayer = players.factory();
        env.media = capturing();
        // The clock starts at the first call, so the engine sees times counted from about zero
        // that do not jump when the system time is changed.
        env.monotonicMs = [] {
            static QElapsedTimer clock;
            if (!clock.isValid()) clock.start();
            return clock.elapsed();
        };
        CallManager engine(env);
        // The engine is attached before the channel connects, and READY is printed after the
        // connection is up. The parent places the call after reading READY, so the invitation
        // finds this side already listening.
        engine.attach();
        channel.connect();
        QTRY_VERIFY_WITH_TIMEOUT(channel.connected(), 10000);
        say("READY");
        overlay::Window w(engine);
        QTRY_COMPARE_WITH_TIMEOUT(engine.phase(), CallPhase::incoming, 30000);
        QWidget* accept = controlsOf(w)->findChild<QWidget*>("acceptButton");
        QVERIFY(accept && accept->isVisible());
        tap(accept);
        QTRY_COMPARE_WITH_TIMEOUT(engine.phase(), CallPhase::active, 30000);
        say("ACTIVE");
        // Both conditions are needed: the peer's screen flag may be set before a picture has
        // arrived, and the size printed next is taken from the frame.
        QTRY_VERIFY_WITH_TIMEOUT(engine.peerScreen() && !engine.remoteFrame().isNull(), 30000);
        say(QStringLiteral("SCREEN %1x%2")
                .arg(engine.remoteFrame().width())
                .arg(engine.remoteFrame().height()));
        auto* flying = screenOf(w)->findChild<FlyingReactions*>();
        QTRY_VERIFY_WITH_TIMEOUT(!flying->entries().isEmpty(), 30000);
        // The side is worked out from the horizontal position: an entry at 0.3 prints "left", one
        // at 0.5 or more prints "right". A peer's reaction belongs on the left, which is what the
        // parent looks for.
        say(QStringLiteral("REACTION %1 %2")
                .arg(flying->entries().first().emoji, flying->entries().first().x < 0.5 ? "left" : "right"));
        QTRY_COMPARE_WITH_TIMEOUT(engine.phase(), CallPhase::ended, 30000);
        say(QStringLiteral("ENDED ") + engine.endReason().value_or(QString()));
    }
};
// Registered under its name while static objects are set up, so the parent can start this same
// program with "--class CallControlsPeerSide".
static const bool peerSideRegistered =
    testsupport::registerTestClass("CallControlsPeerSide", [] { return new CallControlsPeerSide; });

class CallControlsProcessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server: the suite runs this class under xvfb-run");
    }

    void aCallFromTheHeaderAnsweredSharedReactedAndHungUp() {
        callrig::Rig rig(1.0);
        freshAppState(false);
        setCallViewTimeScaleForTests(0.2);
        fakedevices::install();
        fakedevices::set(fakedevices::standardSet());
        callrig::Side& alice = rig.add("u1", "dev_alice", capturing());
        alice.prefs["hd"] = false;
        // Only Alice is an engine of this rig. Boris lives in the child process, and his
        // connection is covered by the wait for READY.
        QTRY_VERIFY_WITH_TIMEOUT(alice.channel->connected(), 5000);

        QProcess boris;
        // setProcessEnvironment replaces the child's whole environment, so the current one is
        // copied first. Otherwise the child would lose DISPLAY and could not reach the X server.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVANE_PEER_BASE", rig.server->baseUrlText());
        environment.insert("QUORVANE_PEER_TOKEN", rig.server->data().issueTokens("u2").first);
        boris.setProcessEnvironment(environment);
        // The child's error output goes straight to this process's own, so its failures can be
        // read in the log, while stdout stays separate for readOut to collect.
        boris.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        boris.start(QCoreApplication::applicationFilePath(), {"--class", "CallControlsPeerSide"});
        QVERIFY(boris.waitForStarted(10000));
        QString out;
        // Reading takes the bytes out of the process, so they are added to one growing text.
        // Several lines may come in one read, and a word that arrived early is still found by a
        // later check.
        const auto readOut = [&] {
            out += QString::fromUtf8(boris.readAllStandardOutput());
            return out;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readOut().contains("READY"), 30000);

        SharedWindow shared;
        shared.show();
        // The window must be on the screen before the picker lists the windows, or there might be
        // no tile for it.
        QVERIFY(testsupport::waitExposed(&shared));

        // Alice opens her chat with Boris and presses the header's call button.
        testsupport::signIn("alice");
        QJsonObject chat;
        for (const QJsonValue& item : testsupport::await(Api::chats()))
            if (item.toObject().value("id").toString() == "c1") chat = item.toObject();
        QVERIFY(!chat.isEmpty());
        ChatScreen conversation(chat, chat.value("title").toString());
        // The conversation gets the rig's engine, so the header button starts the call on the
        // engine the checks below look at.
        conversation.controller()->setCallEngine(&alice.e());
        conversation.resize(420, 800);
        conversation.show();
        tap(conversation.header()->callButton());
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::outgoing, 20000);
        QCOMPARE(alice.e().chatId(), std::optional<QString>("c1"));
        QCOMPARE(alice.e().peerId(), QStringLiteral("u2"));
        QVERIFY(!alice.e().video());

        overlay::Window w(alice.e());
        QTRY_COMPARE_WITH_TIMEOUT(alice.e().phase(), CallPhase::active, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(readOut().contains("ACTIVE"), 10000);

        // The window through the picker.
        tap(controlsOf(w)->button("screenButton"));
        QTRY_VERIFY_WITH_TIMEOUT(controlsOf(w)->sourcePicker() && !controlsOf(w)->sourcePicker()->listing(),
                                 10000);
        // If no tile carries the title, the pointer stays null and the next check reports it by
        // message instead of crashing on the tap.
        SourceTile* tile = nullptr;
        for (SourceTile* t : controlsOf(w)->sourcePicker()->tiles())
            if (t->label() == kWindowTitle) tile = t;
        QVERIFY2(tile, "the shared window is offered by its title");
        QVERIFY(tile->hasThumbnail());
        QCOMPARE(controlsOf(w)->sourcePicker()->tiles().first()->label(), QStringLiteral("Весь экран"));
        tap(tile);
        QTRY_VERIFY(!controlsOf(w)->sourcePicker());
        QTRY_VERIFY_WITH_TIMEOUT(alice.e().screenOn(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(readOut().contains("SCREEN "), 30000);

        // A reaction.
        tap(controlsOf(w)->button("reactionButton"));
        // The key at index 4 is 😮. Alice sends it, so Boris's process must report it on the left.
        tap(controlsOf(w)->reactionsRow()->keys().at(4));
        QTRY_VERIFY_WITH_TIMEOUT(readOut().contains("REACTION 😮 left"), 20000);

        // Hung up.
        tap(controlsOf(w)->endButton());
        QTRY_COMPARE(alice.e().phase(), CallPhase::ended);
        QCOMPARE(alice.e().endReason(), std::optional<QString>("ended"));
        QTRY_VERIFY_WITH_TIMEOUT(readOut().contains("ENDED ended"), 20000);
        // Boris's process ends with the call; it may have ended while the checks above waited.
        QVERIFY(boris.state() == QProcess::NotRunning || boris.waitForFinished(20000));
        // An exit code means something only after a normal exit, so a crash of the child is ruled
        // out first.
        QCOMPARE(boris.exitStatus(), QProcess::NormalExit);
        QCOMPARE(boris.exitCode(), 0);
    }
};

QUORVANE_TEST(CallControlsProcessTest)
#include "call_controls_process_test.moc"
