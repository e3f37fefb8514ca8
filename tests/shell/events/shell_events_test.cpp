// The home shell's realtime listener as the user meets it: frames from other demo accounts arrive over
// the realtime channel and become desktop notifications (caught by a notification service of the test),
// a story-reaction toast or a profile refresh.
#include "core/api.h"
#include "core/app_state.h"
#include "core/e2e.h"
#include "core/notifications.h"
#include "core/realtime.h"
#include "fake_notifications.h"
#include "shell/shell_events.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/app_window.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/page.h"

#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QTest>

using testsupport::await;

namespace {

// Sealed once in initTestCase() and expected word for word as the notification body when the
// envelope opens.
const QString kSecret = QStringLiteral("Встречаемся в семь у фонтана");
// Marks the end of what a frame caused, so no expected notification may have this title.
const QString kSentinelTitle = QStringLiteral("контроль");

// A message from Борис in his private chat with Алиса, as the server sends it.
QJsonObject message(const QJsonObject& changes = {}) {
    // The frame is a complete, notifiable message by default; a test row names only what differs.
    // A key in changes replaces the default or is added, and the value "<drop>" removes the key.
    QJsonObject frame{{"type", "message"},      {"id", "m9001"},          {"chat_id", "c1"},
                      {"sender_id", "u2"},      {"sender_name", "Борис"}, {"kind", "text"},
                      {"text", "Идём в кино?"}, {"chat_type", "direct"},  {"silent", false}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // A QJsonObject cannot keep an undefined value, since inserting one removes the key. The
        // marker string is therefore the way for a row to ask for a missing field.
        if (it->isUndefined() || (it->isString() && it->toString() == QLatin1String("<drop>")))
            frame.remove(it.key());
        else
            frame.insert(it.key(), *it);
    }
    return frame;
}

// Changes are laid over the group's defaults first and the result over message(), so a row can
// override either, and "<drop>" still works because message() handles it. The sender remains
// Борис.
QJsonObject groupMessage(const QJsonObject& changes = {}) {
    QJsonObject group{{"chat_id", "c3"},
                      {"chat_type", "group"},
                      {"chat_title", "Походы по выходным"},
                      {"text", "Кто с нами в субботу?"}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        group.insert(it.key(), *it);
    return message(group);
}

QJsonObject channelPost() {
    return message({{"chat_id", "c4"},
                    {"chat_type", "channel"},
                    {"chat_title", "Новости Quorvane"},
                    {"sender_id", "u5"},
                    {"sender_name", "Администратор"},
                    {"text", "Вышло обновление"}});
}

// The outcome sits under extra.call, and the text is empty, so the wording of a missed call has to
// come from the kind, the status and the video flag.
QJsonObject call(const QString& status, bool video) {
    return message({{"kind", "call"},
                    {"text", ""},
                    {"extra", QJsonObject{{"call", QJsonObject{{"status", status}, {"video", video}}}}}});
}

// Борис reacts to a message of Алиса's.
QJsonObject reaction(const QJsonObject& changes = {}) {
    // The default is the one case that notifies: the author of the message is u1, the signed-in
    // user, and the actor is somebody else. Rows break one of these conditions at a time.
    QJsonObject frame{{"type", "reactions"},   {"chat_id", "c1"},   {"id", "m1"},
                      {"added", true},         {"author_id", "u1"}, {"actor_id", "u2"},
                      {"actor_name", "Борис"}, {"emoji", "🔥"},      {"reactions", QJsonArray{}}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it->isString() && it->toString() == QLatin1String("<drop>"))
            frame.remove(it.key());
        else
            frame.insert(it.key(), *it);
    }
    return frame;
}

using Shown = QStringList; // title, body; empty: nothing shown

} // namespace

// The server, the keys and the sign-in are made once for all tests. The notification service, the
// window and the listener are made anew in init(), so what was shown and what arrived start empty
// for every data row too.
class ShellEventsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Holds the list of what was shown. Notifications come over D-Bus, so checks on it have to
    // poll or use the control notification.
    std::unique_ptr<FakeNotifications> fake;
    std::unique_ptr<QWidget> window;
    // Owned by the page in the window. The guarded pointer lets cleanup() prove that the listener
    // died with it.
    QPointer<ShellEvents> events;
    QString envelope; // a text Борис sealed for the private chat
    // The id of the test's own listener, needed to remove it again.
    int probe = 0;
    QList<QJsonObject> arrived; // frames, after the shell's listener had them

    // Acts as another account without a sign-in: new tokens for the requests and the matching user
    // id in the profile. initTestCase() uses it to make keys for both sides of the chat in one
    // process.
    void useTokensOf(const QString& userId) {
        const auto [access, refresh] = server->data().issueTokens(userId);
        Api::accessToken = access;
        Api::refreshToken = refresh;
        appState().profileForTests().userId = userId;
    }

    // Sends the frame to Алиса and waits until every listener had it.
    void deliver(const QJsonObject& frame) {
        // Counted before sending, so that a frame from earlier in the test cannot pass for this
        // one. Arrival does not mean that the shell is done: opening a sealed text can go on
        // afterwards.
        const qsizetype before = arrived.size();
        server->sendToUser(QStringLiteral("u1"), frame);
        QTRY_VERIFY_WITH_TIMEOUT(arrived.size() > before, 5000);
    }

    // What was shown for the frame: a control notification after it proves that nothing else is on its way.
    void collectShown(const QJsonObject& frame, bool expected, QStringList& out) {
        deliver(frame);
        // An expected notification is awaited before the control is sent, because a sealed text
        // opens asynchronously and could otherwise come after the control and be missed.
        if (expected) QTRY_VERIFY_WITH_TIMEOUT(!fake->shown.isEmpty(), 5000);
        await(Notif::show(kSentinelTitle, QString()));
        QTRY_VERIFY(!fake->shown.isEmpty() && fake->shown.last().summary == kSentinelTitle);
        // Only entries before the control count. Each becomes one string, such as "Борис | Идём в
        // кино?", so an unexpected second notification shows up as an extra list item.
        for (const auto& s : fake->shown) {
            if (s.summary == kSentinelTitle) break;
            out << s.summary + QStringLiteral(" | ") + s.body;
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(FakeNotifications::kService))
            QSKIP("a notification service already runs on this bus");
        // Stored and in-memory state from earlier test classes in this process is cleared before
        // the server starts, so that the keys made below are new.
        testsupport::resetStores();
        AppState::resetForTests();
        Realtime::instance().resetForTests();
        E2E::resetForTests();
        server = testsupport::startDemoServer();
        // Marks the private chat as encrypted before anything is sealed for it.
        server->data().chats["c1"]["e2e"] = true;
        // An id is filled in only when the state has none, so an existing one stays as it is.
        if (appState().deviceId().isEmpty())
            appState().sessionForTests().deviceIdForTests() = QStringLiteral("desktop-test");

        // Алиса's key is registered first, so that Борис seals for it.
        useTokensOf(QStringLiteral("u1"));
        await(E2E::ensure());
        useTokensOf(QStringLiteral("u2"));
        await(E2E::ensure());
        const SealedText sealed = await(E2E::seal(QStringLiteral("c1"), kSecret));
        // The envelope is optional, so its presence is checked before it is read. The check after
        // it makes sure that the text does not stand in it readably; without that, the sealed rows
        // could pass without any opening.
        QVERIFY(sealed.envelope);
        envelope = *sealed.envelope;
        QVERIFY(!envelope.contains(kSecret));

        // Leaves Борис's tokens behind and signs in as Алиса in the ordinary way. The rows rely on
        // her being u1.
        testsupport::signIn(QStringLiteral("alice"));
        QCOMPARE(appState().userId().value_or(QString()), QStringLiteral("u1"));
        // Both ends are awaited: a frame sent before the server has the socket would reach nobody,
        // and deliver() would run into its timeout.
        QTRY_VERIFY_WITH_TIMEOUT(Realtime::instance().connected() && !server->webSockets().isEmpty(), 5000);
    }

    void init() {
        Notif::resetForTests();
        fake = FakeNotifications::start();
        QVERIFY(fake);
        // Makes the window count as not in front, which is what lets notifications through. The
        // test about the front window takes this answer away again.
        Notif::windowFocused = [] { return false; };

        AppState& app = appState();
        // The app state lives through all tests, so each setting that a row can change is put back
        // here: mute all, the in-chat switch, the open chat, muted chats, the notification
        // switches and the lock.
        app.lookForTests().valueForTests<bool>(Look::MuteAll) = false;
        app.lookForTests().valueForTests<bool>(Look::NotifyInChat) = false;
        app.listsForTests().openChatIdForTests().reset();
        app.listsForTests().mutesForTests().clear();
        app.profileForTests().notifySwitches = AppState::defaultNotifySwitches();
        app.lockForTests().lockedForTests() = false;

        window = std::make_unique<QWidget>();
        window->resize(420, 640);
        auto* page = new Page(window.get());
        page->setGeometry(window->rect());
        // The overlay host lies beside the page in the same window; story reaction toasts appear
        // on it.
        auto* host = new OverlayHost(window.get());
        host->setGeometry(window->rect());
        events = new ShellEvents(page);
        arrived.clear();
        // Added after ShellEvents has been made, since `arrived` is meant to grow only once the
        // shell's listener has had the frame.
        probe =
            Realtime::instance().addListener(this, [this](const QJsonObject& frame) { arrived << frame; });
    }

    void cleanup() {
        // The probe writes into this object and goes first, before the window with the listener
        // under test is torn down.
        Realtime::instance().removeListener(probe);
        // Destroys the page and with it the ShellEvents; the next line proves that nothing else
        // kept it alive.
        window.reset();
        QVERIFY(!events);
        FakeNotifications::stop(fake);
        setAppWindow(nullptr);
    }

    void cleanupTestCase() {
        // The client closes its channel before the server goes, so that it does not meet a lost
        // connection.
        Realtime::instance().disconnect();
        server.reset();
    }

    // A row gives a frame, a setting and the expected title and body. The setting is a list of
    // words parted by spaces, which notifications() turns into app state; an empty expectation
    // means that nothing may be shown.
    void notifications_data() {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<Shown>("shown");

        const Shown none;
        const QString plain;
        QTest::newRow("private text") << message() << plain << Shown{"Борис", "Идём в кино?"};
        QTest::newRow("mute all") << message() << "muteAll" << none;
        QTest::newRow("own message") << message({{"sender_id", "u1"}}) << plain << none;
        QTest::newRow("service") << message({{"kind", "service"}}) << plain << none;
        QTest::newRow("silent") << message({{"silent", true}}) << plain << none;
        QTest::newRow("answered call") << call("ended", false) << plain << none;
        QTest::newRow("declined call") << call("declined", true) << plain << none;
        // Here extra is a string and not an object, so no call status can be read, and the call is
        // passed over instead of being reported as missed.
        QTest::newRow("call without record")
            << message({{"kind", "call"}, {"extra", "нет"}}) << plain << none;
        QTest::newRow("missed call") << call("missed", false) << plain
                                     << Shown{"Борис", "📞 Пропущенный звонок"};
        // A call that found the line busy counts as missed, and the video flag changes both the
        // sign and the wording.
        QTest::newRow("busy video call")
            << call("busy", true) << plain << Shown{"Борис", "📹 Пропущенный видеозвонок"};
        QTest::newRow("muted chat") << message() << "muteC1" << none;
        QTest::newRow("other chat muted") << message() << "muteC3" << Shown{"Борис", "Идём в кино?"};
        QTest::newRow("open chat") << message() << "openC1" << none;
        // The id comes as the number 42 while the open chat is kept as the text "42". They must
        // still match, or the open chat would notify.
        QTest::newRow("open chat, id as number") << message({{"chat_id", 42}}) << "open42" << none;
        QTest::newRow("open chat, in-chat switch on")
            << message() << "openC1 inChat" << Shown{"Борис", "Идём в кино?"};
        QTest::newRow("another chat open") << message() << "openC3" << Shown{"Борис", "Идём в кино?"};
        QTest::newRow("private switch off") << message() << "off:private" << none;
        QTest::newRow("groups switch off, private message")
            << message() << "off:groups" << Shown{"Борис", "Идём в кино?"};
        QTest::newRow("groups switch off") << groupMessage() << "off:groups" << none;
        QTest::newRow("channels switch off") << channelPost() << "off:channels" << none;
        QTest::newRow("previews off") << message() << "off:preview" << Shown{"Борис", "Новое сообщение"};
        QTest::newRow("previews off, group")
            << groupMessage() << "off:preview" << Shown{"Походы по выходным", "Новое сообщение"};
        QTest::newRow("group") << groupMessage() << plain
                               << Shown{"Походы по выходным", "Борис: Кто с нами в субботу?"};
        // An empty title falls back to the sender's name, and the body keeps its prefix, so the
        // name appears twice.
        QTest::newRow("group without title")
            << groupMessage({{"chat_title", ""}}) << plain << Shown{"Борис", "Борис: Кто с нами в субботу?"};
        QTest::newRow("group photo") << groupMessage({{"kind", "image"}}) << plain
                                     << Shown{"Походы по выходным", "Борис: 📷 Фото"};
        QTest::newRow("channel") << channelPost() << plain << Shown{"Новости Quorvane", "Вышло обновление"};
        // Without a sender name the title is the general wording, while the text is still shown.
        QTest::newRow("nameless sender")
            << message({{"sender_name", ""}}) << plain << Shown{"Новое сообщение", "Идём в кино?"};
        // With no type the chat is treated as private: the title is the sender's name, the chat
        // title is ignored and the text gets no prefix.
        QTest::newRow("no chat type") << message({{"chat_type", "<drop>"}, {"chat_title", "Заголовок"}})
                                      << plain << Shown{"Борис", "Идём в кино?"};
        QTest::newRow("voice") << message({{"kind", "voice"}}) << plain << Shown{"Борис", "🎤 Голосовое"};
        QTest::newRow("gift") << message({{"kind", "gift"}}) << plain << Shown{"Борис", "🎁 Подарок"};
        // A kind without wording of its own falls back to the text.
        QTest::newRow("unknown kind")
            << message({{"kind", "poll"}}) << plain << Shown{"Борис", "Идём в кино?"};
        // The sealed flag marks a time capsule and has nothing to do with encryption, which is
        // carried in enc. The text must stay hidden even though the frame contains it.
        QTest::newRow("capsule") << message({{"sealed", true}}) << plain
                                 << Shown{"Борис", "📦 Капсула времени"};
        QTest::newRow("capsule, previews off")
            << message({{"sealed", true}}) << "off:preview" << Shown{"Борис", "Новое сообщение"};
        // "@envelope" is replaced in notifications() by the text that Борис sealed for this chat.
        QTest::newRow("sealed, opened")
            << message({{"text", ""}, {"enc", "@envelope"}}) << plain << Shown{"Борис", kSecret};
        // A frame without a kind is handled as a text, so its envelope is opened as well.
        QTest::newRow("sealed, no kind") << message({{"text", ""}, {"kind", "<drop>"}, {"enc", "@envelope"}})
                                         << plain << Shown{"Борис", kSecret};
        // The envelope was sealed by u2 but the frame names u3, so it does not open as that
        // sender's. The title still reads Борис because only the id was changed, and the body
        // falls back to wording that reveals nothing.
        QTest::newRow("sealed, claimed by another sender")
            << message({{"text", ""}, {"sender_id", "u3"}, {"enc", "@envelope"}}) << plain
            << Shown{"Борис", "🔒 Новое сообщение"};
        QTest::newRow("sealed, not an envelope")
            << message({{"text", ""}, {"enc", "{\"v\":1,\"c\":\"AAAA\"}"}}) << plain
            << Shown{"Борис", "🔒 Новое сообщение"};
        // The body of a photo comes from its kind, so an envelope that cannot be read does not
        // matter.
        QTest::newRow("sealed photo")
            << message({{"kind", "image"}, {"enc", "{}"}}) << plain << Shown{"Борис", "📷 Фото"};
        // The lock hides the text as the preview switch does, but the title still tells who wrote
        // or in which group.
        QTest::newRow("locked") << message() << "locked" << Shown{"Борис", "Новое сообщение"};
        QTest::newRow("locked, group")
            << groupMessage() << "locked" << Shown{"Походы по выходным", "Новое сообщение"};
        // While locked, the opened text must not reach the desktop.
        QTest::newRow("locked, sealed")
            << message({{"text", ""}, {"enc", "@envelope"}}) << "locked" << Shown{"Борис", "Новое сообщение"};

        QTest::newRow("reaction") << reaction() << plain << Shown{"Борис", "🔥 на ваше сообщение"};
        // Both fields have a fallback: a general title in place of the name and a heart in place
        // of the emoji.
        QTest::newRow("reaction without name or emoji")
            << reaction({{"actor_name", "<drop>"}, {"emoji", "<drop>"}}) << plain
            << Shown{"Реакция", "❤️ на ваше сообщение"};
        QTest::newRow("reaction taken back") << reaction({{"added", false}}) << plain << none;
        QTest::newRow("reaction to another's message") << reaction({{"author_id", "u3"}}) << plain << none;
        QTest::newRow("own reaction") << reaction({{"actor_id", "u1"}}) << plain << none;
        QTest::newRow("reaction, mute all") << reaction() << "muteAll" << none;
        QTest::newRow("reaction, switch off") << reaction() << "off:reactions" << none;
        // A reaction's body holds none of the message's text, so neither the preview switch nor
        // the lock changes it.
        QTest::newRow("reaction, previews off")
            << reaction() << "off:preview" << Shown{"Борис", "🔥 на ваше сообщение"};
        QTest::newRow("reaction, muted chat") << reaction() << "muteC1" << none;
        // Differs from messages: the in-chat switch lets a message of the open chat through, but
        // not a reaction.
        QTest::newRow("reaction, open chat with in-chat switch") << reaction() << "openC1 inChat" << none;
        QTest::newRow("reaction, locked") << reaction() << "locked" << Shown{"Борис", "🔥 на ваше сообщение"};
        QTest::newRow("gift received") << QJsonObject{{"type", "gift_received"}} << plain << none;
        // A type that is not a string must not be taken for a message, even though the kind looks
        // like one.
        QTest::newRow("type not a text") << QJsonObject{{"type", 7}, {"kind", "text"}} << plain << none;
    }
    void notifications() {
        QFETCH(QJsonObject, frame);
        QFETCH(QString, setting);
        QFETCH(Shown, shown);
        AppState& app = appState();
        // Words apply one after another, so "openC1 inChat" opens the chat and turns the in-chat
        // switch on.
        for (const QString& part : setting.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (part == QLatin1String("muteAll"))
                app.lookForTests().valueForTests<bool>(Look::MuteAll) = true;
            if (part == QLatin1String("muteC1")) app.muteFor(QStringLiteral("c1"), std::nullopt);
            if (part == QLatin1String("muteC3")) app.muteFor(QStringLiteral("c3"), std::nullopt);
            // What follows "open" is the chat id in lower case: "openC1" gives c1 and "open42"
            // gives 42.
            if (part.startsWith(QLatin1String("open")))
                app.listsForTests().openChatIdForTests() = part.mid(4).toLower();
            if (part == QLatin1String("inChat"))
                app.lookForTests().valueForTests<bool>(Look::NotifyInChat) = true;
            // What follows "off:" is the key of the switch: "off:private" turns off private.
            if (part.startsWith(QLatin1String("off:")))
                app.profileForTests().notifySwitches.insert(part.mid(4), false);
            if (part == QLatin1String("locked")) app.lockForTests().lockedForTests() = true;
        }
        if (frame.value("enc").toString() == QLatin1String("@envelope")) frame.insert("enc", envelope);

        QStringList got;
        collectShown(frame, !shown.isEmpty(), got);
        // The whole list is compared, so a missing, a wrong and a surplus notification all fail.
        // Title and body are joined in the same way as in collectShown().
        QCOMPARE(got, shown.isEmpty() ? QStringList() : QStringList{shown.join(QStringLiteral(" | "))});
    }

    // A sealed text opens later (here its chat's key list is slow to come): what came meanwhile is shown
    // first, and nothing is lost.
    void sealedTextArrivesAfterLaterFrames() {
        E2E::resetForTests(); // nothing opened or fetched is remembered
        // Only the key list of c1 is slowed, by 400 ms. The channel post needs no keys and
        // overtakes the sealed message that was sent before it.
        server->addFault({.method = "GET", .path = QRegularExpression("^/chats/c1/keys$"), .delayMs = 400});
        server->sendToUser(QStringLiteral("u1"), message({{"text", ""}, {"enc", envelope}}));
        server->sendToUser(QStringLiteral("u1"), channelPost());
        QTRY_COMPARE_WITH_TIMEOUT(fake->shown.size(), 2, 5000);
        server->clearFaults();
        // The post comes first although it was sent second, and the sealed text follows once the
        // keys are there.
        QCOMPARE(fake->shown.at(0).summary, QStringLiteral("Новости Quorvane"));
        QCOMPARE(fake->shown.at(1).body, kSecret);
    }

    void nothingWhileTheWindowIsInFront() {
        Notif::resetForTests(); // the platform's own answer about the window
        window->show();
        window->activateWindow();
        QVERIFY(testsupport::waitActive(window.get()));
        setAppWindow(window.get());
        // An unchanged next id at the end shows that no notification was even numbered, not just
        // that none reached the service.
        const int firstId = Notif::nextMessageId();
        deliver(message());
        deliver(reaction());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(fake->shown.isEmpty());
        QCOMPARE(Notif::nextMessageId(), firstId);

        // The same window and the same message: being minimised is the only difference, and now
        // the notification comes.
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        deliver(message());
        QTRY_COMPARE_WITH_TIMEOUT(fake->shown.size(), 1, 5000);
        QCOMPARE(fake->shown.first().body, QStringLiteral("Идём в кино?"));
    }

    void storyReactionToast_data() {
        QTest::addColumn<QJsonObject>("frame");
        QTest::addColumn<QString>("text");
        QTest::newRow("named") << QJsonObject{{"type", "story_reaction"}, {"name", "Вера"}, {"emoji", "😍"}}
                               << "Вера отреагировал(а) 😍 на вашу историю";
        // With no emoji in the frame the text keeps the spaces on both sides of its place, hence
        // two in a row.
        QTest::newRow("nameless") << QJsonObject{{"type", "story_reaction"}, {"name", QJsonValue::Null}}
                                  << "Кто-то отреагировал(а)  на вашу историю";
    }
    void storyReactionToast() {
        QFETCH(QJsonObject, frame);
        QFETCH(QString, text);
        // Shown because the toast is looked for on this window's overlay host.
        window->show();
        deliver(frame);
        OverlayHost* host = window->findChild<OverlayHost*>();
        QTRY_VERIFY(host->messageBar());
        auto* toast = qobject_cast<ToastContent*>(host->messageBar()->content());
        QVERIFY(toast);
        QCOMPARE(toast->text(), text);
        QCOMPARE(toast->icon(), bold(icons::circleDashed));
        // A story reaction stays inside the window and must not become a desktop notification as
        // well.
        QVERIFY(fake->shown.isEmpty());
    }

    void profileChangesRefetchTheProfile_data() {
        QTest::addColumn<QString>("type");
        QTest::newRow("profile") << "me_updated";
        QTest::newRow("sessions") << "sessions_changed";
    }
    void profileChangesRefetchTheProfile() {
        QFETCH(QString, type);
        const QString bio = QStringLiteral("Теперь в Казани, ") + type;
        // The type is part of the text, so the two rows expect different bios and the second
        // cannot pass on what the first one fetched.
        server->data().users["u1"]["bio"] = bio;
        // Leaves only requests caused by this frame to be counted: exactly one fetch of the
        // profile is expected.
        server->clearRequests();
        deliver(QJsonObject{{"type", type}});
        QTRY_COMPARE_WITH_TIMEOUT(appState().bio(), bio, 5000);
        QCOMPARE(server->requestsTo("GET", "/me").size(), 1);
        // The server's data is shared by all tests, so the bio is put back.
        server->data().users["u1"]["bio"] = QString();
    }

    // The listener goes with the shell: frames after that reach nobody.
    void listenerEndsWithTheShell() {
        const int before = Realtime::instance().listenerCount();
        // The guarded pointer becomes null here, so the check in cleanup() still holds.
        delete events;
        // One less, not zero: the probe is still registered, and deliver() needs it to notice the
        // next frame.
        QCOMPARE(Realtime::instance().listenerCount(), before - 1);
        deliver(message());
        // Once the control has arrived as the only entry, the message before it is known to have
        // shown nothing.
        await(Notif::show(kSentinelTitle, QString()));
        QTRY_COMPARE(fake->shown.size(), 1);
        QCOMPARE(fake->shown.first().summary, kSentinelTitle);
    }
};

QUORVANE_TEST(ShellEventsTest)
#include "shell_events_test.moc"
