/*
 * Checks reactions and pins, first as a plain computation on a list and then through a chat screen
 * talking to the demo server. The screen tests share one path: begin a session, seed data or add a
 * fault, open the chat, act through the sheet or a signal, then wait for chips, banner or toast.
 * Seeding comes before opening, so that the chat loads the prepared state. The refusal tests delay
 * the server's answer, which leaves time to see the early change before it is taken back.
 */
#include "actions_fixture.h"
#include "test_registry.h"

using namespace actionstest;

namespace {

// An undefined count leaves the key out. A default QJsonValue is null, not undefined, so the rows
// that pass QJsonValue() keep a count key that holds null.
QJsonObject r(const QString& emoji, QJsonValue count, bool mine) {
    QJsonObject entry{{"emoji", emoji}, {"mine", mine}};
    if (!count.isUndefined()) entry.insert("count", count);
    return entry;
}

} // namespace

class ReactionsTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    // Runs after the rows of toggle as well, which begin no session, so ending one that was not
    // begun has to be harmless.
    void cleanup() { ss.end(); }

    void toggle_data() {
        QTest::addColumn<QJsonArray>("before");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QJsonArray>("after");
        // The limit is how many reactions of mine a message may hold. With 1, my heart is
        // withdrawn first: its count drops from 2 to 1 and loses the mine flag, then the new chip
        // is appended with count 1.
        QTest::newRow("without premium a new one replaces mine")
            << QJsonArray{r("❤️", 2, true)} << "👍" << 1
            << QJsonArray{r("❤️", 1, false), r("👍", 1, true)};
        // Oldest means first in the array. The heart had a count of 1, so giving it up leaves 0
        // and its chip goes, while the other two keep their order.
        QTest::newRow("with premium the oldest of three gives way")
            << QJsonArray{r("❤️", 1, true), r("👍", 1, true), r("😂", 1, true)} << "🔥" << 3
            << QJsonArray{r("👍", 1, true), r("😂", 1, true), r("🔥", 1, true)};
        QTest::newRow("withdrawing the last one removes the chip")
            << QJsonArray{r("😮", 1, true)} << "😮" << 1 << QJsonArray{};
        QTest::newRow("withdrawing from five leaves four")
            << QJsonArray{r("🎉", 5, true)} << "🎉" << 1 << QJsonArray{r("🎉", 4, false)};
        // A count that is no number is taken as zero here, so joining gives 1. In the next row
        // withdrawing leaves nothing above zero and the chip goes.
        QTest::newRow("joining a chip without a count")
            << QJsonArray{r("👍", QJsonValue(), false)} << "👍" << 1 << QJsonArray{r("👍", 1, true)};
        QTest::newRow("withdrawing a chip without a count")
            << QJsonArray{r("👍", QJsonValue(), true)} << "👍" << 1 << QJsonArray{};
    }
    void toggle() {
        QFETCH(QJsonArray, before);
        QFETCH(QString, emoji);
        QFETCH(int, limit);
        QFETCH(QJsonArray, after);
        // Kept to prove that the toggle returns a new array and leaves its argument untouched.
        const QJsonArray copy = before;
        QCOMPARE(ConversationController::toggledReactions(before, emoji, limit), after);
        QCOMPARE(before, copy);
    }

    // The chips shown at once, then exactly the earlier ones back when the server refuses.
    void refusedReactionRestoresTheChips() {
        ss.begin();
        TestServer::Fault slowRefusal = refusal("POST", "^/chats/c1/messages/m2/react$", "Реакции отключены");
        // Without the delay the refusal could arrive between two polls, and the wait for two chips
        // below would miss the early state.
        slowRefusal.delayMs = 300;
        ss.s.server->addFault(slowRefusal);
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        const QJsonArray before = reactionsOf(p.screen, "m2");
        QCOMPARE(before.size(), 1);
        QVERIFY(openActions(p.screen, "m2"));
        QVERIFY(tapNamed(p.screen, "react-🔥"));
        QTRY_COMPARE(reactionsOf(p.screen, "m2").size(), 2);
        QTRY_COMPARE(toastText(p.screen), QStringLiteral("Реакции отключены"));
        QCOMPARE(reactionsOf(p.screen, "m2"), before);
    }

    void serverDecidesTheOutcome() {
        ss.begin();
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c1", "direct", "Борис")));
        Q_EMIT p.screen->reactRequested("m1", "❤️");
        QTRY_COMPARE(ss.s.requestCount("POST", "/chats/c1/messages/m1/react"), 1);
        QTRY_COMPARE(reactionsOf(p.screen, "m1").size(), 1);
        const QJsonObject chip = reactionsOf(p.screen, "m1").first().toObject();
        QCOMPARE(chip.value("emoji").toString(), QStringLiteral("❤️"));
        QCOMPARE(chip.value("mine").toBool(), true);
    }

    // The absences mean something only because openActions has already waited for a sheet; with no
    // sheet open they would hold trivially. Copying stays on offer, replying does not.
    void nonMemberGetsNoQuickReactions() {
        ss.begin();
        Pushed p;
        QVERIFY(openPushed(ss, p, chatRef("c7", "group", "Любители кофе")));
        QVERIFY(openActions(p.screen, "m11"));
        QVERIFY(!overlayNamed(p.screen, "quickReactions"));
        QVERIFY(!overlayNamed(p.screen, "reactionsDivider"));
        const QStringList titles = sheetTitles(p.screen);
        QVERIFY(!titles.contains("Ответить"));
        QVERIFY(titles.contains("Копировать"));
    }
};

class PinsTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // Opens c3 with its first message, m5, already pinned. Array elements come out as copies, so
    // the changed object has to be written back. Failure is reported as null because QVERIFY
    // returns without a value and cannot be used in a function that returns one.
    ChatScreen* openHikes(Pushed& p) {
        QJsonObject pinned = ss.s.server->data().messages["c3"][0].toObject();
        pinned["pinned"] = true;
        ss.s.server->data().messages["c3"][0] = pinned;
        if (!openPushed(ss, p, chatRef("c3", "group", "Походы по выходным"))) return nullptr;
        return p.screen;
    }

    bool bannerShown(ChatScreen* screen) { return screen->bannerSlot()->isVisible(); }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void pinningMovesTheBanner() {
        Pushed p;
        ChatScreen* screen = openHikes(p);
        QVERIFY(screen);
        QTRY_VERIFY(bannerShown(screen));
        QCOMPARE(screen->pinnedBanner()->preview(), QStringLiteral("Кто едет в субботу?"));
        QVERIFY(openActions(screen, "m6"));
        QVERIFY(tapNamed(screen, "action-Закрепить"));
        QTRY_COMPARE(screen->pinnedBanner()->preview(), QStringLiteral("Я еду, место в машине есть"));
        // A chat shows one pin at a time, so pinning m6 has to clear the flag of m5 too.
        QVERIFY(!messageOf(screen, "m5")->pinned);
        QTRY_COMPARE(toastText(screen), QStringLiteral("Сообщение закреплено"));
        QCOMPARE(
            ss.s.server->requestsTo("POST", "/chats/c3/messages/m6/pin").first().jsonObject().value("pinned"),
            QJsonValue(true));
    }

    // A refused pin gives the earlier pin back, not only the new message's flag.
    void refusedPinRestoresTheEarlierPin() {
        TestServer::Fault slowRefusal = refusal("POST", "^/chats/c3/messages/m6/pin$", "Нельзя закрепить");
        slowRefusal.delayMs = 250;
        ss.s.server->addFault(slowRefusal);
        Pushed p;
        ChatScreen* screen = openHikes(p);
        QVERIFY(screen);
        QVERIFY(openActions(screen, "m6"));
        QVERIFY(tapNamed(screen, "action-Закрепить"));
        QTRY_VERIFY(messageOf(screen, "m6")->pinned);
        // Both flags have changed before the server answers. After the refusal toast both must be
        // back, which is why the checks below need no further waiting.
        QVERIFY(!messageOf(screen, "m5")->pinned);
        QTRY_COMPARE(toastText(screen), QStringLiteral("Нельзя закрепить"));
        QVERIFY(!messageOf(screen, "m6")->pinned);
        QVERIFY(messageOf(screen, "m5")->pinned);
        QCOMPARE(screen->pinnedBanner()->preview(), QStringLiteral("Кто едет в субботу?"));
    }

    void bannerStepsAsideForSearchAndHides() {
        Pushed p;
        ChatScreen* screen = openHikes(p);
        QVERIFY(screen);
        QTRY_VERIFY(bannerShown(screen));
        // Search hides and returns the bar at once, hence the plain checks without a retry.
        screen->setSearch(true, "термос");
        QVERIFY(!bannerShown(screen));
        screen->setSearch(false);
        QVERIFY(bannerShown(screen));
        tap(screen->pinnedBanner()->hideButton());
        QTRY_VERIFY(!bannerShown(screen));
        // Unpinning from the sheet brings the bar back only with a pin to show.
        QVERIFY(openActions(screen, "m7"));
        // This pins m7, a message other than the one whose bar was hidden, and the new pin makes
        // the bar show again.
        QVERIFY(tapNamed(screen, "action-Закрепить"));
        QTRY_VERIFY(bannerShown(screen));
        QCOMPARE(screen->pinnedBanner()->preview(), QStringLiteral("И я! Беру термос с чаем"));
    }

    void plainMemberCannotUnpin() {
        // Another owner leaves the viewer a plain member of the group. It has to be set before the
        // chat opens.
        ss.s.server->data().chats["c3"]["owner_id"] = "u4";
        Pushed p;
        ChatScreen* screen = openHikes(p);
        QVERIFY(screen);
        QTRY_VERIFY(bannerShown(screen));
        // Asks for visibility relative to the banner, so the answer concerns the button itself and
        // not whether the window is on screen.
        QVERIFY(!screen->pinnedBanner()->unpinButton()->isVisibleTo(screen->pinnedBanner()));
        QVERIFY(openActions(screen, "m6"));
        QVERIFY(!sheetTitles(screen).contains("Закрепить"));
    }
};

QUORVANE_TEST(ReactionsTest)
QUORVANE_TEST(PinsTest)
#include "reactions_pins_test.moc"
