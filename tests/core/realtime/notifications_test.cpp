/*
 * Drives the desktop notification client against a fake notification service on the session bus.
 * Every case begins with a reset client, a recording hook in onCallAction and two fresh windows,
 * while the fake runs only once the case calls startService, so the client can also be tried with
 * no service at all. Requests go out through Notif and are read back from fake->shown and
 * fake->closed; presses travel the other way, from fake->press over the bus to the hook and the
 * app window. Whether a message is shown depends on the window's focus, so cases arrange that
 * before calling show.
 */
#include "core/notifications.h"
#include "core/push_service.h"
#include "fake_notifications.h"
#include "hostile_texts.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/app_window.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QScopeGuard>
#include <QTest>
#include <QWidget>

using testsupport::await;

class NotificationsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeNotifications> fake;
    // Registered as the app window in init, so its focus and minimised state are what the client
    // reads and changes.
    std::unique_ptr<QWidget> window;
    // A second top-level window that can take the focus while the first stays open.
    std::unique_ptr<QWidget> elsewhere;
    // Pairs of action and call id, action first, in the order the hook received them.
    QList<QPair<QString, QString>> actions;

    // Returns false when no fake could be started, so callers wrap it in QVERIFY and leave the
    // case before fake is dereferenced.
    bool startService() {
        fake = FakeNotifications::start();
        return fake != nullptr;
    }

    void stopService() { FakeNotifications::stop(fake); }

    // Activation is granted asynchronously by the window system, so asking for it is not enough
    // and the helper waits until it has happened.
    void putWindowInFront() {
        window->showNormal();
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
    }

    // A call to the service and its answer: whatever this process sent it before has reached it.
    static bool roundTrip() {
        const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall(FakeNotifications::kService, FakeNotifications::kPath,
                                           FakeNotifications::kService, QStringLiteral("GetCapabilities")));
        // A call that failed is finished too, so isError is needed to tell a real answer from an
        // error reply.
        return testsupport::waitUntil([&pending] { return pending.isFinished(); }) && !pending.isError();
    }

    // Filled only while tapsReachTheCallEngineAndBringTheWindowForward has the slot connected to
    // the bus signal.
    QList<uint> pressesSeen;

public Q_SLOTS:
    // The service's presses as this process's bus connection hands them out (to the client as well).
    void pressSeen(uint id, const QString&) { pressesSeen << id; }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // With another owner of this name the cases would talk to the real desktop instead of the
        // fake. Skipping in initTestCase skips all cases of the class.
        if (QDBusConnection::sessionBus().interface()->isServiceRegistered(FakeNotifications::kService))
            QSKIP("a notification service already runs on this bus");
    }

    void init() {
        // The client's state is shared by the whole process, so it is reset before this case's
        // hook and windows are put in place.
        Notif::resetForTests();
        actions.clear();
        Notif::onCallAction = [this](const QString& action, const QString& callId) {
            actions.append({action, callId});
        };
        window = std::make_unique<QWidget>();
        window->resize(400, 600);
        elsewhere = std::make_unique<QWidget>();
        elsewhere->resize(200, 200);
        setAppWindow(window.get());
    }

    void cleanup() {
        stopService();
        // The hook captures this test object and so must not stay installed beyond the case.
        Notif::onCallAction = {};
        // The client side gets a raw pointer while the unique_ptr keeps ownership, so the
        // registration is withdrawn before the widget is destroyed.
        setAppWindow(nullptr);
        window.reset();
        elsewhere.reset();
    }

    // With no service on the bus, init completes but leaves ready() false. The case never calls
    // init again, so it is show that has to retry the start, and its message must not be lost on
    // the way.
    void failedStartIsTriedAgain() {
        await(Notif::init());
        QVERIFY(!Notif::ready());
        QVERIFY(startService());
        // A message is held back while the window is in front, which would make an empty list say
        // nothing about the retry.
        window->showMinimized();
        await(Notif::show(QStringLiteral("Борис"), QStringLiteral("Привет!")));
        QVERIFY(Notif::ready());
        QCOMPARE(fake->shown.size(), 1);
    }

    void messageOnlyWhileTheWindowIsNotInFront_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("shown");
        QTest::newRow("in front") << "front" << false;
        QTest::newRow("minimised") << "minimised" << true;
        QTest::newRow("another window in front") << "elsewhere" << true;
        // This row has no branch in the test: init creates the window without showing it, so
        // leaving it alone is the hidden state.
        QTest::newRow("hidden") << "hidden" << true;
    }
    void messageOnlyWhileTheWindowIsNotInFront() {
        // The fetched string hides the member of the same name, which is why the branches reach
        // the widget through this->window.
        QFETCH(QString, window);
        QFETCH(bool, shown);
        QVERIFY(startService());
        if (window == "front") {
            putWindowInFront();
        } else if (window == "minimised") {
            // Starting from the focused state makes minimising a real loss of focus rather than a
            // window that never had it.
            putWindowInFront();
            this->window->showMinimized();
            QTRY_VERIFY(this->window->isMinimized());
        } else if (window == "elsewhere") {
            putWindowInFront();
            elsewhere->show();
            elsewhere->activateWindow();
            QTRY_VERIFY(!this->window->isActiveWindow());
        }
        // Checked before any message is sent, so a wrong window state is not mistaken for a wrong
        // decision in show.
        QCOMPARE(appWindowFocused(), !shown);

        // Each shown message takes one id and a suppressed one takes none: two messages move the
        // counter to firstId + 2 or leave it at firstId.
        const int firstId = Notif::nextMessageId();
        await(Notif::show(QStringLiteral("Борис"), QStringLiteral("Возьми <тёплую> куртку & шапку")));
        await(Notif::show(QStringLiteral("Вера"), QStringLiteral("Фото пришлю вечером")));
        QCOMPARE(fake->shown.size(), shown ? 2 : 0);
        QCOMPARE(Notif::nextMessageId(), shown ? firstId + 2 : firstId);
        // In the "in front" row the list is empty and has no first element to look at.
        if (!shown) return;
        const FakeNotifications::Shown& first = fake->shown.first();
        QCOMPARE(first.app, QStringLiteral("Quorvane"));
        QCOMPARE(first.summary, QStringLiteral("Борис"));
        // A service without markup gets the text as it is.
        QCOMPARE(first.body, QStringLiteral("Возьми <тёплую> куртку & шапку"));
        // Zero asks for a new notification instead of replacing one, so the second message must
        // not overwrite the first; the differing ids below confirm it.
        QCOMPARE(first.replaces, 0u);
        // Actions are a flat list of key and label pairs. "default" is the key of a click on the
        // notification itself, so its label can be empty.
        QCOMPARE(first.actions, (QStringList{"default", ""}));
        // Minus one leaves the display time to the service.
        QCOMPARE(first.expire, -1);
        QVERIFY(fake->shown.at(1).id != first.id);
    }

    // A sample the user asks for from the window in front still shows, and says whether it did.
    void sampleShowsWhileInFrontAndReportsARefusal() {
        putWindowInFront();
        // No service runs yet, so the sample must report failure. The same call succeeds once the
        // fake is up, with no explicit init in between.
        QVERIFY(!await(Notif::showNow(QStringLiteral("Quorvane"), QStringLiteral("Проба"))));
        QVERIFY(startService());
        QVERIFY(await(Notif::showNow(QStringLiteral("Quorvane"), QStringLiteral("Проба"))));
        QCOMPARE(fake->shown.size(), 1);
        QCOMPARE(fake->shown.first().summary, QStringLiteral("Quorvane"));
        QCOMPARE(fake->shown.first().body, QStringLiteral("Проба"));
        // A refused request leaves the list at one entry, and the caller learns of it through the
        // awaited result.
        fake->refuse = true;
        QVERIFY(!await(Notif::showNow(QStringLiteral("Quorvane"), QStringLiteral("Проба"))));
        QCOMPARE(fake->shown.size(), 1);
        // Message notifications keep the focus rule.
        fake->refuse = false;
        // The service accepts again and the window is still in front, so only the focus rule can
        // keep the count at 1.
        await(Notif::show(QStringLiteral("Вера"), QStringLiteral("Привет")));
        QCOMPARE(fake->shown.size(), 1);
    }

    void markupIsEscapedWhereTheServiceReadsIt() {
        QVERIFY(startService());
        // Announced before the client's first request, so it is in place whenever the client asks
        // for the capabilities.
        fake->capabilities << QStringLiteral("body-markup");
        window->showMinimized();
        await(Notif::show(QStringLiteral("<b>Борис</b>"),
                          QStringLiteral("<a href=\"x\">ссылка</a> & <img src=x>")));
        QCOMPARE(fake->shown.size(), 1);
        // Markup applies to the body only. Escaping the summary would put visible entities such as
        // &lt; in front of the user.
        QCOMPARE(fake->shown.first().summary, QStringLiteral("<b>Борис</b>"));
        QCOMPARE(fake->shown.first().body,
                 QStringLiteral("&lt;a href=&quot;x&quot;&gt;ссылка&lt;/a&gt; &amp; &lt;img src=x&gt;"));
    }

    // Texts straight from a server event reach the desktop as a name and a line, never whole.
    void hostileTextsReachTheDesktopBounded_data() { hostile::addTextRows(); }
    void hostileTextsReachTheDesktopBounded() {
        QFETCH(QString, text);
        QVERIFY(startService());
        window->showMinimized();
        await(Notif::show(text, text));
        // One message and one call give two entries, so first() below is the message and last()
        // the call.
        await(Notif::showIncomingCall(QStringLiteral("call-9"), text, false));
        QCOMPARE(fake->shown.size(), 2);
        // Sender and caller names share the kName bound, while the message line has its own,
        // kPreview.
        QVERIFY(hostile::boundedFrom(fake->shown.first().summary, text, textbounds::kName));
        QVERIFY(hostile::boundedFrom(fake->shown.first().body, text, textbounds::kPreview));
        QVERIFY(hostile::boundedFrom(fake->shown.last().summary, text, textbounds::kName));
    }

    void incomingCallNotification() {
        QVERIFY(startService());
        putWindowInFront(); // shown whatever the window's state
        // Suppressed because the window is in front; the message and the call sent after
        // minimising make up the two entries compared below.
        await(Notif::show(QStringLiteral("Вера"), QStringLiteral("Привет")));
        window->showMinimized();
        await(Notif::show(QStringLiteral("Вера"), QStringLiteral("Привет")));
        await(Notif::showIncomingCall(QStringLiteral("call-7"), QStringLiteral("Борис"), true));
        QCOMPARE(fake->shown.size(), 2);
        // A copy, because the next call adds to the list and could move its elements while this
        // one is still needed.
        const FakeNotifications::Shown call = fake->shown.last();
        QCOMPARE(call.summary, QStringLiteral("Борис"));
        QCOMPARE(call.body, QStringLiteral("📹 Входящий видеозвонок"));
        // Each call key holds the call id before the bar and the action after it, which is what a
        // press sends back. With three pairs in this order, the answer key sits at index 4.
        QCOMPARE(call.actions, (QStringList{"default", "", "call:call-7|decline", "Отклонить",
                                            "call:call-7|answer", "Ответить"}));
        // Urgency 2 is the critical level of the desktop notification protocol.
        QCOMPARE(call.hints.value("urgency").toInt(), 2);

        // The next call replaces it.
        await(Notif::showIncomingCall(QStringLiteral("call-8"), QStringLiteral("Звонок"), false));
        QCOMPARE(fake->shown.last().replaces, call.id);
        QCOMPARE(fake->shown.last().body, QStringLiteral("📞 Входящий звонок"));
        QCOMPARE(fake->shown.last().actions.at(4), QStringLiteral("call:call-8|answer"));

        // Removing it leaves the message notification alone.
        Notif::cancelCall();
        // The replacement keeps the id of the notification it replaced, so closing call-8 is
        // recorded under the id first given to call-7.
        QTRY_COMPARE(fake->closed, QList<uint>{call.id});
        Notif::cancelCall();
        // A second cancel must send nothing. The round trip gives a wrongly sent request time to
        // arrive before the count is compared.
        QVERIFY(roundTrip());
        QCOMPARE(fake->closed.size(), 1);
    }

    void tapsReachTheCallEngineAndBringTheWindowForward() {
        QVERIFY(startService());
        window->showMinimized();
        await(Notif::show(QStringLiteral("Вера"), QStringLiteral("Привет")));
        await(Notif::showIncomingCall(QStringLiteral("call-7"), QStringLiteral("Борис"), false));
        const uint message = fake->shown.first().id;
        const uint call = fake->shown.last().id;

        // The key "call:call-7|answer" is taken apart into call id "call-7" and action "answer",
        // and the hook receives the action first.
        fake->press(call, QStringLiteral("call:call-7|answer"));
        QTRY_COMPARE(actions.size(), 1);
        QCOMPARE(actions.last(), qMakePair(QStringLiteral("answer"), QStringLiteral("call-7")));
        QTRY_VERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());

        // Minimised again so that this press has to raise the window by itself.
        window->showMinimized();
        fake->press(call, QStringLiteral("call:call-7|decline"));
        QTRY_COMPARE(actions.size(), 2);
        QCOMPARE(actions.last(), qMakePair(QStringLiteral("decline"), QStringLiteral("call-7")));
        QTRY_VERIFY(!window->isMinimized());

        // A tap on the call's body hands over the whole payload, which the engine ignores.
        fake->press(call, QStringLiteral("default"));
        QTRY_COMPARE(actions.size(), 3);
        QCOMPARE(actions.last(), qMakePair(QStringLiteral("call:call-7"), QStringLiteral("call-7")));

        // A message notification only brings the window forward; another application's is not ours.
        window->showMinimized();
        // This press must not reach the hook either; the count of 3 at the end covers it together
        // with the foreign press.
        fake->press(message, QStringLiteral("default"));
        QTRY_VERIFY(!window->isMinimized());
        window->showMinimized();
        // Subscribes this object to the same signal, so the case can tell a press the client
        // ignored from one that has not arrived yet.
        QVERIFY(QDBusConnection::sessionBus().connect(
            FakeNotifications::kService, FakeNotifications::kPath, FakeNotifications::kService,
            QStringLiteral("ActionInvoked"), this, SLOT(pressSeen(uint, QString))));
        // Runs on every way out, including the early return of a failed check, so presses of later
        // cases do not reach this slot.
        const auto unwatch = qScopeGuard([this] {
            QDBusConnection::sessionBus().disconnect(
                FakeNotifications::kService, FakeNotifications::kPath, FakeNotifications::kService,
                QStringLiteral("ActionInvoked"), this, SLOT(pressSeen(uint, QString)));
        });
        pressesSeen.clear();
        // The key has the form of a valid answer, so only the unknown id can make the client
        // ignore it.
        fake->press(4242, QStringLiteral("call:call-9|answer"));
        QTRY_COMPARE(pressesSeen, QList<uint>{4242}); // the client has been handed it too
        testsupport::settle();
        QVERIFY(window->isMinimized());
        QCOMPARE(actions.size(), 3);
    }

    void responsesAreReadFromTheirPayload_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("actionId");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("callId");
        QTest::newRow("answer") << "call:42|answer"
                                << "call:42|answer"
                                << "answer"
                                << "42";
        // "call:42|a|b" is cut at the first bar into 42 and "a|b". The action comes from the
        // payload, so the pressed id "x" goes unused.
        QTest::newRow("only the first bar splits") << "call:42|a|b"
                                                   << "x"
                                                   << "a|b"
                                                   << "42";
        // Without a bar the pressed id itself, here "tap", becomes the action.
        QTest::newRow("no bar") << "call:42"
                                << "tap"
                                << "tap"
                                << "42";
        QTest::newRow("no payload") << ""
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("not a call") << "chat:c1"
                                    << "chat:c1"
                                    << ""
                                    << "";
    }
    void responsesAreReadFromTheirPayload() {
        QFETCH(QString, payload);
        QFETCH(QString, actionId);
        QFETCH(QString, action);
        QFETCH(QString, callId);
        window->showMinimized();
        // Called directly with no service running, so only the reading of the payload and the
        // raising of the window are under test.
        Notif::handleResponse(payload, actionId);
        // An empty expected call id marks the rows in which the hook must stay silent.
        QCOMPARE(actions.size(), callId.isEmpty() ? 0 : 1);
        if (!callId.isEmpty()) QCOMPARE(actions.first(), qMakePair(action, callId));
        QVERIFY(!window->isMinimized());
        // Without a hook the window still comes forward.
        Notif::onCallAction = {};
        // Calling an empty std::function throws, so the rows with a call id also show that the
        // hook is tested before use.
        window->showMinimized();
        Notif::handleResponse(payload, actionId);
        QVERIFY(!window->isMinimized());
    }

    void pushHooksFinishAtOnce() {
        const QCoro::Task<> registering = Push::registerDevice();
        const QCoro::Task<> unregistering = Push::unregisterDevice();
        // Checked with no turn of the event loop in between, so a task that suspended even once
        // would fail here.
        QVERIFY(registering.isReady());
        QVERIFY(unregistering.isReady());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file.
QUORVANE_TEST(NotificationsTest)
#include "notifications_test.moc"
