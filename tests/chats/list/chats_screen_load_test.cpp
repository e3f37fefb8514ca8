// Loading, ordering, realtime, the badge and the account switch of the chats tab.
#include "chat_list_fixtures.h"
#include "core/cache.h"
#include "demo_chat_list.h"
#include "test_registry.h"
#include "ui/dialogs.h"
#include "ui/text_label.h"

#include <QScopeGuard>
#include <QTimer>
#include <QWheelEvent>

using namespace listtest;

namespace {

// Keeps the order of the records, so the result serves both for comparing whole lists and for a
// plain contains().
QStringList idsOf(const QList<ChatRecord>& chats) {
    QStringList ids;
    for (const ChatRecord& chat : chats)
        ids.append(chat.id());
    return ids;
}

// Searches the accounts AppState holds at the moment of the call, so the user must have signed in
// earlier in the test. An id that isn't there gives an empty object.
QJsonObject entryOf(const QString& id) {
    for (const QJsonValue& item : AppState::instance().accounts()) {
        if (item.toObject().value("id").toString() == id) return item.toObject();
    }
    return {};
}

} // namespace

// Each test starts its own server before its window, so the window is destroyed first and the
// server outlives it. A fault has to be added before the request it is meant for goes out; it is
// picked by method and path, and `times` says how many requests it takes. Checks that something
// did not happen first let the network or the list go quiet, so that a late request would still be
// counted.
class ChatsScreenLoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cachedChatsShowWhileTheServerHoldsBack() {
        auto server = aliceSignedIn();
        {
            // This window is only there to fill the cache. It is closed again before the second
            // one opens, which is the one under test.
            ListWindow first;
            QVERIFY(first.waitLoaded());
        }
        // The cache write may end after the load does, so the cache is polled until it holds a
        // list. Without this wait the second window could open with nothing to show.
        QTRY_VERIFY(await(Cache::loadChats()).has_value());
        // Added only now, so that it takes the second window's request and not the one that filled
        // the cache.
        server->addFault(
            {.method = "GET", .path = QRegularExpression("^/chats$"), .stall = true, .times = 1});
        ListWindow w;
        // The cache answers while the server never does.
        QTRY_VERIFY(!w.screen->chats().isEmpty());
        // Cached chats end the loading state by themselves, although the request is still out.
        QVERIFY(!w.screen->isLoading());
        QVERIFY(w.tile("c1"));
        w.save("chats_list_cached");
    }

    // The list asked for ahead of the screen (while the splash pauses) is the screen's first load: one
    // request in all, shown from the screen's first picture when its answer came first. A failed one is
    // asked again; one of another account is not used.
    void listAskedAheadIsTheFirstLoad_data() {
        // `requests` counts every GET /chats from the start of the early request to the end of the
        // test. The "failed" row therefore has 2: the refused one and the one the screen sends
        // itself. `listedAtOnce` tells whether the chats are there as soon as the screen's
        // constructor returns.
        QTest::addColumn<QString>("ahead");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("listedAtOnce");
        QTest::newRow("answered") << "answered" << 1 << true;
        QTest::newRow("still out") << "pending" << 1 << false;
        QTest::newRow("failed") << "failed" << 2 << false;
        QTest::newRow("another account's") << "other" << 2 << false;
    }
    void listAskedAheadIsTheFirstLoad() {
        QFETCH(QString, ahead);
        QFETCH(int, requests);
        QFETCH(bool, listedAtOnce);
        auto server = aliceSignedIn();
        const QRegularExpression chatsPath("^/chats$");
        // The delay keeps the request on its way while the screen is built. The wait for an answer
        // below is skipped for this row.
        if (ahead == "pending")
            server->addFault({.method = "GET", .path = chatsPath, .delayMs = 1500, .times = 1});
        if (ahead == "failed")
            server->addFault({.method = "GET", .path = chatsPath, .status = 500, .times = 1});
        // Counting starts here, so requests made while signing in are left out.
        server->clearRequests();

        // Started after the faults are in place and the count is cleared, because its request is
        // the one that must meet the fault and be counted first.
        const std::shared_ptr<ChatListPrefetch> prefetch = ChatListPrefetch::start();
        if (ahead != "pending") QTRY_VERIFY(prefetch->answer() || prefetch->failed());
        // Alice's answer is already in when Bob signs in, so the screen is handed a finished list
        // of the wrong account and has to load Bob's own.
        if (ahead == "other") testsupport::signIn("bob");
        auto* screen = new ChatsScreen(prefetch);
        // Read before anything waits, so that only an answer the prefetch already held can make it
        // true. After waitLoaded() every row would have chats.
        const bool listed = !screen->isLoading() && !screen->chats().isEmpty();
        ListWindow w(screen);
        QCOMPARE(listed, listedAtOnce);
        QVERIFY(w.waitLoaded());
        QCOMPARE(idsOf(w.screen->chats()).contains("c2"), ahead != "other"); // Alice and Vera's chat
        QVERIFY(listQuiet(w.screen)); // a second request would have gone out by now
        QCOMPARE(countRequests(*server, "GET", "/chats"), requests);
    }

    void switchDropsTheOldAccountsAnswer() {
        auto server = aliceSignedIn();
        // Bob signs in so that his account is in the list for entryOf("u2"). Alice signs in last
        // and is therefore the active one when the window opens.
        testsupport::signIn("bob");
        testsupport::signIn("alice");
        ListWindow w;
        QVERIFY(w.waitLoaded());
        QVERIFY(AppState::instance().isMuted("c9")); // muted on the server for Alice

        // Alice's next answer is held back; meanwhile the account switches to Bob.
        server->addFault(
            {.method = "GET", .path = QRegularExpression("^/chats$"), .delayMs = 1200, .times = 1});
        // The count is taken before the load, and the wait for one more proves that Alice's
        // request has reached the server. If the switch came earlier, there might be no old answer
        // to drop.
        const int loadsBefore = countRequests(*server, "GET", "/chats");
        auto stale = w.screen->load();
        QTRY_COMPARE(countRequests(*server, "GET", "/chats"), loadsBefore + 1); // held at the server
        QCOMPARE(await(AppState::instance().switchAccount(entryOf("u2"))), std::nullopt);
        QCOMPARE(AppState::instance().userId(), std::optional<QString>("u2"));
        // Straight after the switch the list may be empty or already Bob's. Both are right, as
        // long as Alice's chat is gone.
        QVERIFY(w.screen->chats().isEmpty() || !idsOf(w.screen->chats()).contains("c2"));
        QTRY_VERIFY(w.waitLoaded());
        const QStringList bobs = idsOf(w.screen->chats());
        QVERIFY(!bobs.contains("c2")); // Alice and Vera's chat
        // Lets the old load end and the network go quiet before the lists are compared, so that
        // Alice's late answer has had its chance to replace Bob's chats.
        await(std::move(stale));
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(idsOf(w.screen->chats()), bobs);
        QVERIFY(!AppState::instance().isMuted("c9")); // Alice's mute never reached Bob
        // The cache is checked as well as the screen: an answer kept off the list could still have
        // been written there.
        const auto cached = await(Cache::loadChats());
        QVERIFY(cached.has_value());
        for (const QJsonValue& chat : *cached)
            QVERIFY(chat.toObject().value("id").toString() != "c2");
    }

    void switchEmptiesAndShowsTheSkeleton() {
        auto server = aliceSignedIn();
        testsupport::signIn("bob");
        testsupport::signIn("alice");
        ListWindow w;
        QVERIFY(w.waitLoaded());
        // There is no `times` here, so Bob's requests are held back too and the skeleton stays
        // long enough to be seen.
        server->addFault({.method = "GET", .path = QRegularExpression("^/chats$"), .delayMs = 800});
        bool sawSkeleton = false;
        QObject::connect(&AppState::instance(), &AppState::sessionChanged, w.screen, [&] {
            // The zero timer looks one turn of the event loop later, when the direct slots of
            // sessionChanged have all run. Looking inside the slot itself would depend on the
            // order of the connections.
            QTimer::singleShot(0, w.screen, [&] {
                if (w.screen->isLoading() && w.screen->chats().isEmpty() &&
                    w.screen->list()->widgetFor("skeleton"))
                    sawSkeleton = true;
            });
        });
        QCOMPARE(await(AppState::instance().switchAccount(entryOf("u2"))), std::nullopt);
        // The skeleton may come during the switch or after it. The flag remembers one that has
        // already gone, and the second half polls the list as it is now.
        QTRY_VERIFY(sawSkeleton || (w.screen->isLoading() && w.screen->list()->widgetFor("skeleton")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.screen->chats().isEmpty(), 5000);
        QVERIFY(!idsOf(w.screen->chats()).contains("c2"));
    }

    void pinsFirstAndArchiveApart() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        const QStringList server_order = idsOf(w.screen->chats());
        QVERIFY(server_order.size() >= 4);
        // The names are out of step on purpose: c stands between a and b in the server's order.
        // After a and then b are pinned, [a, c, b, d] must become [b, a, c, d], so the newest pin
        // leads and the others keep their order.
        const QString a = server_order[0], c = server_order[1], b = server_order[2], d = server_order[3];
        AppState& state = AppState::instance();
        QVERIFY(state.togglePin(a));
        QVERIFY(state.togglePin(b)); // pinned list [B, A]
        QCOMPARE(idsOf(w.screen->mainList()).mid(0, 4), QStringList({b, a, c, d}));
        // No load is awaited between this call and the checks, so both lists, the tile and the
        // archive row must follow the change of state directly.
        state.setArchived(c, true);
        QVERIFY(!idsOf(w.screen->mainList()).contains(c));
        QVERIFY(idsOf(w.screen->archivedList()).contains(c));
        QVERIFY(!w.tile(c));
        QVERIFY(w.screen->list()->widgetFor("archive"));
    }

    void aChatDeletedElsewhereFreesItsPin() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        AppState& state = AppState::instance();
        for (const QString& id : {"c1", "c2", "c3", "c4", "c5"})
            QVERIFY(state.togglePin(id));
        // Five pins are the limit, so the sixth is refused. The same call succeeding at the end
        // proves that the missing chat gave its place back and was not merely hidden.
        QVERIFY(!state.togglePin("c6"));
        // Just one chat goes missing here, and its pin is freed by the load. When most are missing
        // the marks are kept instead, see loadsMissingMostChatsKeepTheirMarks.
        server->data().chats.remove("c2");
        await(w.screen->load());
        QVERIFY(!state.isPinned("c2"));
        QVERIFY(state.togglePin("c6"));
    }

    // A reply that is no list of chats, or none of whose records reads, fails the load: the chats shown,
    // the cache, the unread badge, the pins and the archive stay as they were.
    void oddRepliesKeepChatsCacheAndMarks_data() {
        QTest::addColumn<QByteArray>("body");
        // The first three bodies are valid JSON but no arrays; "texts" is an array without a
        // single object in it.
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("map") << QByteArray("{}");
        QTest::newRow("text") << QByteArray("\"x\"");
        QTest::newRow("texts") << QByteArray(R"(["c1","c2"])");
        // These are objects, but none has an id that can be used: a boolean, an object, a
        // fraction, and no id at all.
        QTest::newRow("ids of other types")
            << QByteArray(R"([{"id":true,"title":"A"},{"id":{"v":"c1"}},{"id":1.5},{"title":"B"}])");
    }
    void oddRepliesKeepChatsCacheAndMarks() {
        QFETCH(QByteArray, body);
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        AppState& state = AppState::instance();
        QVERIFY(state.togglePin("c1"));
        state.setArchived("c3", true);
        const QStringList shown = idsOf(w.screen->chats());
        // The badge must be above zero first, since a zero that stays zero would prove nothing.
        QTRY_VERIFY(state.unread() > 0);
        const int unread = state.unread();
        std::optional<QJsonArray> cached;
        // Each try reads the cache again and keeps what it read, until it holds as many chats as
        // are shown. That last read is the baseline for the comparison at the end; taken too
        // early, a write still on its way would look like a change made by the odd reply.
        QTRY_VERIFY((cached = await(Cache::loadChats())) && cached->size() == shown.size());

        server->addFault({.method = "GET",
                          .path = QRegularExpression("^/chats$"),
                          .status = 200,
                          .body = body,
                          .times = 1});
        // The load is awaited to its end even though it fails; the outcome is read from
        // isFailed().
        await(w.screen->load());
        QVERIFY(w.screen->isFailed());
        QCOMPARE(idsOf(w.screen->chats()), shown);
        QVERIFY(w.tile("c1"));
        QVERIFY(state.isPinned("c1"));
        QVERIFY(state.isArchived("c3"));
        QCOMPARE(state.unread(), unread);
        QVERIFY(testsupport::networkQuiet()); // a cache write would have been made by now
        const std::optional<QJsonArray> after = await(Cache::loadChats());
        QVERIFY(after);
        QCOMPARE(*after, *cached);
    }

    void unreadableChatsWithNothingShownSayNoConnection() {
        auto server = aliceSignedIn();
        // In place before the window opens, so the very first load gets it and there are no
        // earlier chats to fall back on.
        server->addFault({.method = "GET",
                          .path = QRegularExpression("^/chats$"),
                          .status = 200,
                          .body = R"([{"id":true,"title":"A","unread":{"u1":3}}])",
                          .times = 1});
        ListWindow w;
        QTRY_VERIFY(w.screen->isFailed());
        QVERIFY(w.screen->list()->widgetFor("empty:noconnection"));
        // A reply that can't be read must not pass for an account without chats. The two empty
        // states have keys of their own, and only the connection one may be in the list.
        QVERIFY(!w.screen->list()->widgetFor("empty:nochats"));
    }

    // Loads that leave out most of the chats known keep the pins and archive marks of the missing ones,
    // the next such load too; a chat reported deleted frees its marks.
    void loadsMissingMostChatsKeepTheirMarks_data() {
        // The chats go missing in two ways: the server's list shrinks to three, or a 204 brings no
        // list at all. The latter still counts as a load that worked, with no chats in it.
        QTest::addColumn<bool>("noContent");
        QTest::newRow("most chats gone") << false;
        QTest::newRow("204") << true;
    }
    void loadsMissingMostChatsKeepTheirMarks() {
        QFETCH(bool, noContent);
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        // With at least seven chats, the three left below are fewer than half of them, so that
        // most are missing.
        QVERIFY(w.screen->chats().size() >= 7);
        AppState& state = AppState::instance();
        QVERIFY(state.togglePin("c1"));
        QVERIFY(state.togglePin("c2"));
        state.setArchived("c3", true);
        // c1 is pinned and stays, while the pinned c2 and the archived c3 go missing, so both
        // kinds of mark are tried on a missing chat.
        const QStringList left = {"c1", "c4", "c5"};
        if (noContent) {
            server->addFault(
                {.method = "GET", .path = QRegularExpression("^/chats$"), .status = 204, .times = 2});
        } else {
            // erase() returns the next element, so the step is made inside the body; a ++it in the
            // loop header would skip one after each removal.
            for (auto it = server->data().chats.begin(); it != server->data().chats.end();)
                it = left.contains(it.key()) ? std::next(it) : server->data().chats.erase(it);
        }
        // The second load brings a list no shorter than the one already shown, so nothing looks
        // missing compared with the screen. The marks must outlast that load too. The 204 fault
        // has `times` at 2 to cover both rounds.
        for (int load = 0; load < 2; ++load) {
            await(w.screen->load());
            QVERIFY(!w.screen->isFailed());
            QCOMPARE(idsOf(w.screen->chats()).size(), noContent ? 0 : 3);
            QVERIFY(state.isPinned("c1"));
            QVERIFY(state.isPinned("c2"));
            QVERIFY(state.isArchived("c3"));
        }

        // Frames travel over the realtime connection, so it has to be up before one is sent.
        QTRY_VERIFY(Realtime::instance().connected());
        // In the 204 row c2 is still in the server's data and a later load could bring it back. In
        // the other row it is already gone and this does nothing.
        server->data().chats.remove("c2");
        server->sendToUser("u1", QJsonObject{{"type", "chat_deleted"}, {"chat_id", "c2"}});
        // Only the chat named in the frame loses its mark. c3 is missing from the list as well,
        // but no frame reported it deleted, so it stays archived.
        QTRY_VERIFY(!state.isPinned("c2"));
        QVERIFY(state.isPinned("c1"));
        QVERIFY(state.isArchived("c3"));
    }

    // Each frame starts the wait for quiet over: one load, and only once a full wait after the last frame
    // has passed. The wait is held far beyond any test's length and run out by hand.
    void realtimeBurstGivesOneLoad() {
        constexpr int kHeld = 400; // a 100 s wait: it never runs out by itself within a test
        // Set before the window is made. The scale is static and so shared by every ChatsScreen;
        // the guard puts it back even when a failed check leaves the test early.
        ChatsScreen::setTimeScaleForTests(kHeld);
        const auto restore = qScopeGuard([] { ChatsScreen::setTimeScaleForTests(1); });
        constexpr int kWaitMs = ChatsScreen::kReloadDelayMs * kHeld;
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        QTRY_VERIFY(Realtime::instance().connected());
        // Quiet means no load is running and no wait is counting down. The timer may not be found
        // at all, hence the check for null.
        const auto settled = [&] {
            QTimer* t = reloadTimer(w.screen, kWaitMs);
            return !w.screen->isLoading() && !(t && t->isActive());
        };
        QTRY_VERIFY(settled());
        server->clearRequests();
        QList<int> leftAfter; // the wait left right after each frame
        Realtime::instance().addListener(w.screen, [&](const QJsonObject& frame) {
            if (frame.value("type").toString() != "chat_updated") return;
            QTimer* t = reloadTimer(w.screen, kWaitMs);
            // -1 stands for a frame that left no wait running, and it fails the check on
            // `leftAfter` below.
            leftAfter << (t && t->isActive() ? t->remainingTime() : -1);
        });
        int loads = 0;
        QObject::connect(server.get(), &TestServer::requestReceived, w.screen,
                         [&](const TestServer::Request& r) {
                             if (r.method == "GET" && r.path == "/chats") ++loads;
                         });
        for (int i = 0; i < 3; ++i) {
            server->sendToUser("u1", QJsonObject{{"type", "chat_updated"}, {"chat_id", "c1"}});
            // The next frame is sent only after this one has been measured and the network is
            // quiet, so a load started by any single frame would show in `loads`.
            QTRY_COMPARE(leftAfter.size(), i + 1);
            QVERIFY(testsupport::networkQuiet());
            QCOMPARE(loads, 0);
        }
        // The tenth leaves room for the time between the restart and the reading: of a wait of
        // 100000 ms, at least 90000 must be left.
        for (int left : leftAfter)
            QVERIFY2(left >= kWaitMs * 0.9, qPrintable(QString("%1 ms left after a frame").arg(left)));
        // Ends the held wait at once. All three frames share it, so exactly one request follows.
        QVERIFY(runOut(reloadTimer(w.screen, kWaitMs)));
        QTRY_VERIFY(loads == 1 && settled());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(countRequests(*server, "GET", "/chats"), 1);
    }

    void badgeSumsUnarchivedUnmuted() {
        // c3 is given 2 unread messages for Alice, so that archiving it later changes the sum by
        // an amount that can be told apart from c1's 1.
        auto server = aliceSignedIn([](DemoData& d) { d.chats["c3"]["unread"] = QJsonObject{{"u1", 2}}; });
        ListWindow w;
        QVERIFY(w.waitLoaded());
        AppState& state = AppState::instance();
        // c1: 1, c3: 2, c9: 4 but muted.
        QTRY_COMPARE(state.unread(), 3);
        // Archiving takes c3's 2 out of the sum: 3 - 2 leaves the 1 of c1.
        state.setArchived("c3", true);
        QTRY_COMPARE(state.unread(), 1);
        w.screen->openSearch();
        // A query that matches nothing empties what is shown, but the badge must go on counting
        // all chats. It is checked while the typing pause runs and again after the search has
        // ended.
        w.screen->onQuery("zzz");
        testsupport::settle();
        QCOMPARE(state.unread(), 1);
        QVERIFY(runOut(w.screen->findChild<QTimer*>("searchDelay")));
        QTRY_VERIFY(!w.screen->searching());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(state.unread(), 1);
    }

    void typingLinesShowAndFade() {
        // As an operator Alice sees c6 from the support side, where the support bot's typing shows no line.
        auto server = aliceSignedIn([](DemoData& data) { data.users["u1"]["is_admin"] = true; });
        ListWindow w;
        QVERIFY(w.waitLoaded());
        QTRY_VERIFY(Realtime::instance().connected());
        // Four cases: c3 gets a line that says someone is typing, and c1, the direct chat with u2,
        // gets the short one. c2's frame is about Alice herself and c6's is from the support bot,
        // so neither shows a line.
        server->sendToUser("u1", QJsonObject{{"type", "typing"}, {"chat_id", "c3"}, {"user_id", "u2"}});
        server->sendToUser("u1", QJsonObject{{"type", "typing"}, {"chat_id", "c1"}, {"user_id", "u2"}});
        server->sendToUser("u1", QJsonObject{{"type", "typing"}, {"chat_id", "c2"}, {"user_id", "u1"}});
        server->sendToUser("u1", QJsonObject{{"type", "typing"}, {"chat_id", "c6"}, {"user_id", "u5"}});
        QTRY_COMPARE(w.screen->activity("c3"), QString("Кто-то печатает…"));
        QTRY_COMPARE(w.screen->activity("c1"), QString("печатает…"));
        QCOMPARE(w.tile("c1")->face()->look().activity, QString("печатает…"));
        QCOMPARE(w.screen->activity("c2"), QString());
        QCOMPARE(w.screen->activity("c6"), QString());
        w.save("chats_list_typing");
        // A message clears its chat's line at once; the other fades after 5 s.
        server->sendToUser("u1", QJsonObject{{"type", "message"}, {"chat_id", "c1"}, {"id", "mx"}});
        QTRY_COMPARE(w.screen->activity("c1"), QString());
        QVERIFY(!w.screen->activity("c3").isEmpty());
        // The timer has no name to find it by. It is picked from the screen's direct children as
        // the active single-shot one with the fade's interval; running it out saves the real wait.
        QTimer* fade = nullptr;
        for (QTimer* t : w.screen->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (t->isActive() && t->isSingleShot() && t->interval() == ChatsScreen::kActivityMs) fade = t;
        QVERIFY(runOut(fade));
        QCOMPARE(w.screen->activity("c3"), QString());
    }

    void refreshByKeyWheelAndMenu() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        // Loads that belong to opening the window must be over before the count is cleared. From
        // here the total grows by one for each way to refresh: 1, 2, 3.
        QVERIFY(listQuiet(w.screen));
        server->clearRequests();
        QTest::keyClick(w.screen, Qt::Key_F5);
        QTRY_VERIFY(!w.screen->pullToRefresh()->isRefreshing());
        QCOMPARE(countRequests(*server, "GET", "/chats"), 1);

        // Two wheel notches upwards while the list is at its top.
        QWidget* viewport = w.screen->list()->viewport();
        // The events go straight to the viewport, each with an angle of 120, which is one notch.
        // Both together make one refresh, so the count goes from 1 to 2.
        for (int i = 0; i < 2; ++i) {
            QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(),
                              QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        QTRY_COMPARE(countRequests(*server, "GET", "/chats"), 2);
        QTRY_VERIFY(!w.screen->pullToRefresh()->isRefreshing());

        // The menu opens in the overlay and not inside the tile, so its row is looked up there and
        // waited for.
        QTest::mouseClick(w.tile("c1"), Qt::RightButton, Qt::NoModifier, QPoint(60, 30));
        QTRY_VERIFY(w.overlayRow("Обновить"));
        click(w.overlayRow("Обновить"));
        QTRY_COMPARE(countRequests(*server, "GET", "/chats"), 3);
    }

    void noChatsAndFailedLoadShowNoConnection() {
        auto server = aliceSignedIn();
        server->addFault(
            {.method = "GET", .path = QRegularExpression("^/chats$"), .status = 500, .times = 1});
        ListWindow w;
        QTRY_VERIFY(w.screen->isFailed());
        QWidget* state = w.screen->list()->widgetFor("empty:noconnection");
        QVERIFY(state);
        QVERIFY(state->isVisible());
        auto* empty = qobject_cast<EmptyState*>(state);
        QVERIFY(empty);
        QCOMPARE(empty->title(), QString("Нет соединения"));
        w.save("chats_list_no_connection");
        // The current theme is shared by the whole program, so the dark one is put back once the
        // light picture is saved.
        Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Light));
        w.save("chats_list_no_connection_light");
        Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Dark));
        // "Повторить" loads again and the chats arrive.
        PrimaryButton* retry = state->findChild<PrimaryButton*>();
        QVERIFY(retry);
        // The fault was good for one request only, so this second load reaches the real list.
        click(retry);
        QVERIFY(w.waitLoaded());
        QVERIFY(!w.screen->isFailed());
    }

    // A list past the reply cap is refused on every reload: the chats shown stay, a line over them says why
    // and its "Повторить" asks again; a list that reads takes the line away.
    void oversizedListKeepsChatsAndSaysSo() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        const QStringList shown = idsOf(w.screen->chats());
        // One byte past the cap is enough to be refused. The fault takes two requests: the load
        // below and the first click on "Повторить". The second click gets the real list.
        server->addFault({.method = "GET",
                          .path = QRegularExpression("^/chats$"),
                          .status = 200,
                          .body = QByteArray(Api::kMaxReplyBytes + 1, ' '),
                          .times = 2});
        await(w.screen->load());
        QCOMPARE(idsOf(w.screen->chats()), shown);
        QVERIFY(w.tile("c1"));
        QWidget* line = w.screen->list()->widgetFor("refused");
        QVERIFY(line);
        QTRY_VERIFY(line->isVisible());
        auto* reason = line->findChild<TextLabel*>();
        QVERIFY(reason);
        // The text tells this refusal from one for a list that can't be read.
        QCOMPARE(reason->text(), QString("Сервер прислал слишком большой ответ"));
        auto* retry = line->findChild<DialogAction*>();
        QVERIFY(retry);
        QCOMPARE(retry->label(), QString("Повторить"));
        w.save("chats_list_refused_too_large");

        const int asked = countRequests(*server, "GET", "/chats");
        click(retry);
        QTRY_COMPARE(countRequests(*server, "GET", "/chats"), asked + 1);
        // The first retry is refused as well, so the line must still be there and the chats
        // unchanged.
        QTRY_VERIFY(w.screen->list()->widgetFor("refused"));
        QCOMPARE(idsOf(w.screen->chats()), shown);
        // The button is looked up again instead of reusing `retry`, as the reload may have put a
        // new line in place of the old one.
        click(w.screen->list()->widgetFor("refused")->findChild<DialogAction*>());
        QTRY_VERIFY(!w.screen->list()->widgetFor("refused"));
        QVERIFY(w.screen->refusedText().isEmpty());
        QVERIFY(!w.screen->isFailed());
        QVERIFY(w.tile("c1"));
    }

    void emptyAccountShowsNoChats() {
        // The server answers normally here, only with no chats. That is why the list must say
        // there are none instead of reporting a lost connection.
        auto server = aliceSignedIn([](DemoData& d) {
            for (auto it = d.chats.begin(); it != d.chats.end();)
                it = d.chats.erase(it);
        });
        ListWindow w;
        QTRY_VERIFY(!w.screen->isLoading());
        QTRY_VERIFY(w.screen->list()->widgetFor("empty:nochats"));
        w.save("chats_list_empty");
    }
};

// The class has Q_OBJECT and is declared in a .cpp file, so the .moc file has to be included at
// the end for its meta-object code to be built.
QUORVANE_TEST(ChatsScreenLoadTest)
#include "chats_screen_load_test.moc"
