/*
 * Checks which row stands at the bottom of a chat in place of the input bar, and what happens when
 * that row is used. The rule is tested alone first: bottomRowFor gets facts built by hand and
 * returns a row. The screen tests then change the demo server's data where needed, open a chat and
 * read the row's label through labelOf, as the row may be a BottomAction or a BottomInfo. The last
 * tests set off a row's action and follow it through the server request to the row, or the input
 * bar, that takes its place.
 */
#include "composer_fixture.h"
#include "test_registry.h"

// Lets BottomFacts be a test data column and be read with QFETCH. It has to stand at global scope,
// ahead of that use.
Q_DECLARE_METATYPE(BottomFacts)

using namespace composertest;

namespace {

// Gives a null string when there is no row or it is of another type, because qobject_cast passes
// null through. Callers can therefore poll it while the composer is still changing rows.
QString labelOf(QWidget* row) {
    if (auto* action = qobject_cast<BottomAction*>(row)) return action->label();
    if (auto* info = qobject_cast<BottomInfo*>(row)) return info->label();
    return QString();
}

// A person taps the bar or button itself.
void tapRow(QWidget* row) {
    // The part that takes the tap is a child of the row. findChild returns null when a row has no
    // Pressable, so use this only on rows with a button.
    tap(row->findChild<Pressable*>());
}

} // namespace

class ComposerBottomTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // The rule itself over the nine rows, first match winning.
    void rule_data() {
        QTest::addColumn<BottomFacts>("facts");
        QTest::addColumn<int>("row");
        const BottomFacts member{};
        // Starts from default facts, which describe a member who may write in a group, and changes
        // only what the row is about.
        auto with = [](auto change) {
            BottomFacts f{};
            change(f);
            return f;
        };
        // The other facts alone would lead to Unmute, so this passes only if membership is looked
        // at first.
        QTest::newRow("outside a channel, whatever else") << with([](BottomFacts& f) {
            f.isMember = false, f.isChannel = true, f.canSend = false, f.muted = true;
        }) << int(BottomRow::Subscribe);
        // Any non-member outside a channel gets JoinGroup, even with the deleted, direct and
        // blocked facts set.
        QTest::newRow("outside a group, whatever else") << with([](BottomFacts& f) {
            f.isMember = false, f.peerDeleted = true, f.isDirect = true, f.blockedByMe = true;
        }) << int(BottomRow::JoinGroup);
        // Without the deleted account these facts would give RestartBot, so deletion has to be
        // tested before blocking.
        QTest::newRow("deleted and blocked") << with([](BottomFacts& f) {
            f.peerDeleted = true, f.isDirect = true, f.blockedByMe = true, f.isBot = true;
        }) << int(BottomRow::Deleted);
        QTest::newRow("blocked bot") << with([](BottomFacts& f) {
            f.isDirect = true, f.blockedByMe = true, f.isBot = true;
        }) << int(BottomRow::RestartBot);
        QTest::newRow("blocked person")
            << with([](BottomFacts& f) { f.isDirect = true, f.blockedByMe = true; })
            << int(BottomRow::Unblock);
        // A block counts only in a direct chat. Here it is ignored and the member keeps the
        // composer.
        QTest::newRow("blocked outside a direct chat")
            << with([](BottomFacts& f) { f.blockedByMe = true; }) << int(BottomRow::Composer);
        QTest::newRow("member who may write") << member << int(BottomRow::Composer);
        QTest::newRow("read-only group")
            << with([](BottomFacts& f) { f.canSend = false; }) << int(BottomRow::AdminsOnly);
        QTest::newRow("read-only channel")
            << with([](BottomFacts& f) { f.canSend = false, f.isChannel = true; }) << int(BottomRow::Mute);
        // muted matters only at this point, for a member of a channel who may not write. It picks
        // between Mute and Unmute.
        QTest::newRow("read-only muted channel")
            << with([](BottomFacts& f) { f.canSend = false, f.isChannel = true, f.muted = true; })
            << int(BottomRow::Unmute);
    }
    void rule() {
        QFETCH(BottomFacts, facts);
        QFETCH(int, row);
        QCOMPARE(int(bottomRowFor(facts)), row);
    }

    // What a person sees at the bottom of real chats of the server.
    void rows_data() {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::newRow("outside a channel") << "c4"
                                           << "channel"
                                           << "Подписаться";
        QTest::newRow("outside a group") << "c7"
                                         << "group"
                                         << "Вступить в группу";
        QTest::newRow("deleted account") << "c20"
                                         << "direct"
                                         << "Этот аккаунт удалён";
        QTest::newRow("blocked bot") << "c5"
                                     << "direct"
                                     << "Перезапустить бота";
        QTest::newRow("blocked person") << "c1"
                                        << "direct"
                                        << "Разблокировать";
        QTest::newRow("read-only group") << "c3"
                                         << "group"
                                         << "Писать в группу могут только администраторы";
        QTest::newRow("read-only channel") << "c4m"
                                           << "channel"
                                           << "Выключить уведомления";
    }
    void rows() {
        QFETCH(QString, chatId);
        QFETCH(QString, type);
        QFETCH(QString, label);
        DemoData& data = ss.s.server->data();
        // Seeded before the chat is opened, so that the screen loads the changed data from the
        // start.
        seedBottomRowChats(data);
        // The new member list leaves out u1, the user of this session, which puts that user
        // outside the channel.
        if (chatId == "c4") data.chats["c4"]["member_ids"] = QJsonArray{"u5", "u2"};
        // c4m is a key of this table, not a chat on the server. It means c4 with its member list
        // left alone, so the same channel can serve both the outside and the read-only case.
        const QString id = chatId == "c4m" ? "c4" : chatId;
        ChatScreen* screen = ss.open(chatRef(id, type, "Чат"));
        QVERIFY(screen);
        Composer* composer = screen->composer();
        QTRY_COMPARE(labelOf(composer->rowWidget()), label);
        QVERIFY(composer->rowWidget()->isVisible());
        // The row and the input bar exclude each other.
        QVERIFY(!composer->inputBar()->isVisible());
    }

    void joinSpinsWhileItRuns() {
        // The delay holds the join open for 400 ms, long enough to see the busy state.
        ss.s.server->addFault(
            {.method = "POST", .path = QRegularExpression("^/chats/c7/join$"), .delayMs = 400});
        ChatScreen* screen = ss.open(chatRef("c7", "group", "Любители кофе"));
        QVERIFY(screen);
        Composer* composer = screen->composer();
        auto* join = qobject_cast<BottomAction*>(composer->rowWidget());
        QVERIFY(join);
        QVERIFY(!join->busy());
        join->trigger();
        // The row is fetched again on each try, since the composer may replace the widget and the
        // earlier join pointer would then be stale.
        QTRY_VERIFY(qobject_cast<BottomAction*>(composer->rowWidget()) &&
                    qobject_cast<BottomAction*>(composer->rowWidget())->busy());
        QTRY_COMPARE(composer->row(), BottomRow::Composer);
        QVERIFY(composer->inputBar()->isVisible());
        // When the input bar is shown there is no row widget at all, so rowWidget returns null.
        QVERIFY(!composer->rowWidget());
    }

    void channelNotificationsToggle() {
        ChatScreen* screen = ss.open(chatRef("c4", "channel", "Новости Quorvane"));
        QVERIFY(screen);
        Composer* composer = screen->composer();
        // The label names what a tap will do, not the present state: it offers to turn
        // notifications off while they are on.
        QTRY_COMPARE(labelOf(composer->rowWidget()), QStringLiteral("Выключить уведомления"));
        tapRow(composer->rowWidget());
        QTRY_COMPARE(labelOf(composer->rowWidget()), QStringLiteral("Включить уведомления"));
        QVERIFY(appState().isMuted("c4"));
        // Waited for separately, because the label may change before the request has reached the
        // server.
        QTRY_COMPARE(ss.s.server->requestsTo("PUT", "/chats/c4/mute").size(), 1);
        // A missing until would read as 0, so -1 can only come from the request itself.
        QCOMPARE(
            ss.s.server->requestsTo("PUT", "/chats/c4/mute").first().jsonObject().value("until").toDouble(),
            -1.0);
        tapRow(composer->rowWidget());
        QTRY_COMPARE(labelOf(composer->rowWidget()), QStringLiteral("Выключить уведомления"));
        QVERIFY(!appState().isMuted("c4"));
    }

    // Both unblocking rows run the header's one blocking path: no question, its toast, the composer back.
    void unblockBringsTheComposer_data() {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("peerId");
        QTest::addColumn<QString>("label");
        QTest::newRow("blocked person") << "c1"
                                        << "u2"
                                        << "Разблокировать";
        QTest::newRow("blocked bot") << "c5"
                                     << "u6"
                                     << "Перезапустить бота";
    }
    void unblockBringsTheComposer() {
        QFETCH(QString, chatId);
        QFETCH(QString, peerId);
        QFETCH(QString, label);
        // Makes u1 block u2 and u6, the peers of the two chats in the table, so both open with a
        // blocking row.
        seedBottomRowChats(ss.s.server->data());
        ChatScreen* screen = ss.open(chatRef(chatId, "direct", "Чат"));
        QVERIFY(screen);
        Composer* composer = screen->composer();
        QTRY_COMPARE(labelOf(composer->rowWidget()), label);
        tapRow(composer->rowWidget());
        QTRY_COMPARE(composer->row(), BottomRow::Composer);
        // The block is lifted by the peer's id, not the chat's: c1 leads to /users/u2/block. There
        // is no wait here, as the request must be recorded by the time the composer is back.
        QCOMPARE(ss.s.server->requestsTo("DELETE", "/users/" + peerId + "/block").size(), 1);
        QVERIFY(!screen->controller()->blockedByMe());
        QTRY_COMPARE(screentest::toastText(screen), QStringLiteral("Пользователь разблокирован"));
    }
};

QUORVANE_TEST(ComposerBottomTest)
#include "bottom_test.moc"
