// The console's groups and channels: searching, the rows, the action sheet, the verified mark and
// deleting for everybody.
#include "admin/chats_tab.h"
#include "lists_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

using namespace liststest;

namespace {

// Runs the chats tab against a test server and checks both ends: what the tab shows and which
// requests arrive. The session begins before and ends after each test, and data or faults that
// should shape the first load have to be in place before the tab is opened. Rows and sheet actions
// are looked up by object names built from a chat id or an action name. The sheet tests go in one
// order: open the sheet of a row, tap an action, then wait for the row, dialog, toast or empty
// view that shows the outcome.
AdminChatRow* chatRowOf(QWidget* tab, const QString& id) {
    return shownChild<AdminChatRow>(tab, QStringLiteral("chatRow-") + id);
}

// Gives null when the overlay is absent or is no SheetItem, which lets a test check that an action
// is not offered.
SheetItem* chatSheetItem(QWidget* tab, const QString& action) {
    return qobject_cast<SheetItem*>(overlayNamed(tab, QStringLiteral("chatSheet-") + action));
}

// Opens the sheet of the chat and waits for it.
bool openChatSheet(QWidget* tab, const QString& id) {
    AdminChatRow* row = chatRowOf(tab, id);
    // A chat without a shown row fails at once instead of waiting out the three seconds.
    if (!row) return false;
    tap(row);
    // The tap only starts the opening. Once this returns true the overlay is there, and callers
    // may look up its items.
    return testsupport::waitUntil([tab] { return overlayNamed(tab, "chatSheet") != nullptr; }, 3000);
}

// Full decoding turns percent escapes back into letters, so Cyrillic queries compare as plain
// text. A missing "q" and an empty one both give an empty string and cannot be told apart here.
QString chatQuery(const TestServer::Request& request) {
    return request.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
}

} // namespace

// QtTest calls init and cleanup around each test function and each row of its data, so the shared
// session starts anew every time. The request counts rely on that: the load made by opening the
// tab is number 1.
class ChatsTabTest : public QObject {
    Q_OBJECT
    ListsSession s;

private Q_SLOTS:
    void init() { s.begin(); }
    void cleanup() { s.end(); }

    // Opening makes request 1, typing adds none, Enter makes request 2 and the button request 3.
    // The chats seen after each search show that its answer reached the list as well.
    void typingDoesNotSearchEnterAndTheButtonDo() {
        auto* tab = s.open<ChatsTab>();
        QVERIFY(tab);
        QCOMPARE(chatQuery(s.server->requestsTo("GET", "/admin/chats").first()), QString());
        QVERIFY(chatRowOf(tab, "c3") && chatRowOf(tab, "c4"));

        QWidget* editor = tab->searchField()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, "coffee");
        // A search started by the keys would need a moment to arrive, so counting straight after
        // typing could pass too early.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.requests("GET", "/admin/chats"), 1);

        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(s.requests("GET", "/admin/chats"), 2);
        QCOMPARE(chatQuery(s.server->requestsTo("GET", "/admin/chats").last()), QStringLiteral("coffee"));
        // c3 was shown before the search, so its going marks the moment when the new rows are in.
        QTRY_VERIFY(!chatRowOf(tab, "c3"));
        QVERIFY(chatRowOf(tab, "c7"));

        // The blanks check the trimming: the server has to receive the word alone.
        tab->searchField()->setText("  новости ");
        tap(tab->findChild<QWidget*>("chatsSearchButton"));
        QTRY_COMPARE(s.requests("GET", "/admin/chats"), 3);
        QCOMPARE(chatQuery(s.server->requestsTo("GET", "/admin/chats").last()), QStringLiteral("новости"));
        QTRY_VERIFY(chatRowOf(tab, "c4"));
        QVERIFY(!chatRowOf(tab, "c7"));
    }

    // Only the search started last decides, whatever order the answers come in.
    void aSlowEarlierSearchDoesNotOverwriteALaterOne() {
        auto* tab = s.open<ChatsTab>();
        QVERIFY(tab);
        // Holds only the list request for "coffee", and only once, so neither the first load nor
        // the later search is slowed by it.
        TestServer::Fault slow;
        slow.method = "GET";
        slow.path = QRegularExpression("^/admin/chats$");
        slow.queryItem = qMakePair(QStringLiteral("q"), QStringLiteral("coffee"));
        slow.delayMs = 400;
        slow.times = 1;
        s.server->addFault(slow);
        tab->searchField()->setText("coffee");
        tab->search();
        // The slow search must have reached the server before the next one starts, or the order of
        // the two would not be certain.
        QTRY_COMPARE(s.requests("GET", "/admin/chats"), 2);
        tab->searchField()->setText("quorvane");
        tab->search();
        // The three loads are the opening, the slow search and the last one. Waiting for all of
        // them means the slow one has ended too, so it can no longer change the rows after the
        // checks.
        QTRY_COMPARE(tab->loadsFinished(), 3);
        QCOMPARE(tab->rows().size(), 1);
        QCOMPARE(tab->rows().first().value("id").toString(), QStringLiteral("c4"));
        QVERIFY(chatRowOf(tab, "c4"));
        QVERIFY(!chatRowOf(tab, "c7"));
    }

    // Every map of the answer is a row: repeated or missing ids, odd values and entries that are not maps
    // (skipped) do not lose or break rows.
    void oddAnswersStillShowEveryRow() {
        // Four maps and two other values, so four rows are expected. Two maps share the id "x" and
        // two have none, which means that rows cannot be told apart by id alone.
        const QJsonArray odd{QJsonObject{{"id", "x"}, {"title", "Первый"}},
                             QJsonObject{{"id", "x"}, {"title", "Второй"}},
                             QJsonObject{{"title", "Без номера"}},
                             QJsonObject{{"title", 7}, {"member_count", "много"}, {"is_verified", "true"}},
                             5,
                             QJsonValue::Null};
        s.server->addFault(answer("GET", "^/admin/chats$", odd, 200));
        auto* tab = s.open<ChatsTab>();
        QVERIFY(tab);
        QCOMPARE(tab->rows().size(), 4);
        QCOMPARE(tab->list()->rowCount(), 4);
        // The widgets are counted apart from the rows and get time to be built.
        QTRY_COMPARE(tab->list()->builtCount(), 4);
        // The text "true" under is_verified is not the boolean true, so no row may show the mark.
        int verified = 0;
        for (AdminChatRow* row : tab->findChildren<AdminChatRow*>())
            verified += row->showsVerified() ? 1 : 0;
        QCOMPARE(verified, 0);
    }

    // The type "channel" gives the channel word, while the unknown "bot" falls back to the group
    // word. An empty handle adds no last part, just like a missing one.
    void subtitles_data() {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("channel with a link")
            << QJsonObject{{"type", "channel"}, {"member_count", 5}, {"messages", 12}, {"handle", "news"}}
            << "канал · 5 уч. · 12 сообщ. · @news";
        QTest::newRow("private group") << QJsonObject{{"type", "group"}, {"member_count", 3}, {"messages", 0}}
                                       << "группа · 3 уч. · 0 сообщ.";
        QTest::newRow("unknown kind, empty link")
            << QJsonObject{{"type", "bot"}, {"member_count", 1}, {"messages", 2}, {"handle", ""}}
            << "группа · 1 уч. · 2 сообщ.";
    }
    void subtitles() {
        QFETCH(QJsonObject, row);
        QFETCH(QString, expected);
        QCOMPARE(ChatsTab::subtitleOf(row), expected);
    }

    void theSheetOffersTheOwnerOnlyWhenThereIsOne_data() {
        QTest::addColumn<bool>("owned");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("owned") << true << "группа · владелец: Алиса";
        QTest::newRow("no owner") << false << "группа · владелец: —";
    }
    void theSheetOffersTheOwnerOnlyWhenThereIsOne() {
        QFETCH(bool, owned);
        QFETCH(QString, subtitle);
        // The owner is set for both data rows and then removed for the second, so the result does
        // not depend on what the server's stock chat holds.
        s.server->data().chats["c3"]["owner_id"] = "u1";
        if (!owned) s.server->data().chats["c3"].remove("owner_id");
        auto* tab = s.open<ChatsTab>();
        QVERIFY(tab);
        QVERIFY(openChatSheet(tab, "c3"));
        auto* line = qobject_cast<TextLabel*>(overlayNamed(tab, "chatSheetSubtitle"));
        QVERIFY(line);
        QCOMPARE(line->text(), subtitle);
        // Comparing the presence with the flag covers both cases: the action is there with an
        // owner and absent without one.
        QCOMPARE(chatSheetItem(tab, "owner") != nullptr, owned);
        QCOMPARE(chatSheetItem(tab, "verify")->title(), QStringLiteral("Выдать галочку ✓"));
        QCOMPARE(chatSheetItem(tab, "delete")->title(), QStringLiteral("Удалить для всех"));
    }

    // Takes the mark there and back. The value sent is the opposite of what the row shows: true
    // for the unmarked c3, then false once it is marked, and the title of the action changes with
    // it.
    void verifyingReplacesTheRowWithTheAnswer() {
        auto* tab = s.open<ChatsTab>();
        QVERIFY(tab);
        QVERIFY(!chatRowOf(tab, "c3")->showsVerified());
        QVERIFY(openChatSheet(tab, "c3"));
        tap(chatSheetItem(tab, "verify"));
        QTRY_VERIFY(chatRowOf(tab, "c3")->showsVerified());
        QCOMPARE(s.server->requestsTo("POST", "/admin/chats/c3/verify").first().jsonObject().value("value"),
                 QJsonValue(true));
        // The old sheet has to be gone first: openChatSheet waits for an overlay of that name and
        // would take the closing one for the new one.
        QTRY_VERIFY(!overlayNamed(tab, "chatSheet"));
        QVERIFY(openChatSheet(tab, "c3"));
        QCOMPARE(chatSheetItem(tab, "verify")->title(), QStringLiteral("Снять галочку"));
        tap(chatSheetItem(tab, "verify"));
        QTRY_VERIFY(!chatRowOf(tab, "c3")->showsVerified());
        QCOMPARE(s.server->requestsTo("POST", "/admin/chats/c3/verify").last().jsonObject().value("value"),
                 QJsonValue(false));
    }

    // A search that replaced the list while the mark was on its way must not lose the answer; keys the
    // answer lacks keep what the row had.
    void aVerifyAnswerArrivingAfterAReloadStillApplies() {
        auto* tab = s.open<ChatsTab>();
        QVERIFY(tab);
        const QString before = chatRowOf(tab, "c7")->subtitle();
        // The answer holds just the id and the mark, and it is late enough for a whole reload to
        // fit in before it.
        s.server->addFault(answer("POST", "^/admin/chats/c7/verify$",
                                  QJsonObject{{"id", "c7"}, {"is_verified", true}}, 200, 400));
        QVERIFY(openChatSheet(tab, "c7"));
        tap(chatSheetItem(tab, "verify"));
        // The request must be on its way before the reload, otherwise no answer would be left to
        // arrive after it.
        QTRY_COMPARE(s.requests("POST", "/admin/chats/c7/verify"), 1);
        tab->search();
        QTRY_COMPARE(tab->loadsFinished(), 2);
        // The reloaded row is still unmarked, so the mark seen next can only come from the late
        // answer.
        QVERIFY(!chatRowOf(tab, "c7")->showsVerified());
        QTRY_VERIFY(chatRowOf(tab, "c7")->showsVerified());
        QCOMPARE(chatRowOf(tab, "c7")->subtitle(), before);
        const int at = int(std::find_if(tab->rows().begin(), tab->rows().end(),
                                        [](const QJsonObject& r) { return r.value("id") == "c7"; }) -
                           tab->rows().begin());
        // The title is not in the answer, so finding it here shows that the answer was merged into
        // the row and did not replace it whole.
        QCOMPARE(tab->rows().at(at).value("title").toString(), QStringLiteral("Любители кофе"));
    }

    void deletingTheLastChatShowsTheEmptyView() {
        auto* tab = s.open<ChatsTab>();
        QVERIFY(tab);
        // Narrows the list to one row, so that deleting it leaves nothing and brings up the empty
        // view.
        tab->searchField()->setText("кофе");
        tab->search();
        QTRY_COMPARE(tab->rows().size(), 1);
        QVERIFY(openChatSheet(tab, "c7"));
        tap(chatSheetItem(tab, "delete"));
        QTRY_VERIFY(topDialog(tab) && topDialog(tab)->title() == QStringLiteral("Удалить «Любители кофе»?"));
        QCOMPARE(topDialog(tab)->bodyLabel()->text(),
                 QStringLiteral("Все сообщения и участники будут удалены навсегда."));
        dialogAction(tab, "Удалить")->trigger();
        QTRY_COMPARE(emptyTitle(tab), QStringLiteral("Групп и каналов нет"));
        QCOMPARE(s.requests("DELETE", "/admin/chats/c7"), 1);
        // The empty view speaks only for the tab; this checks that the chat is gone on the server
        // too.
        QVERIFY(!s.server->data().chats.contains("c7"));
    }

    void aRefusedDeletionKeepsTheRow() {
        auto* tab = s.open<ChatsTab>();
        QVERIFY(tab);
        s.server->addFault(refusal("DELETE", "^/admin/chats/", "Нельзя удалить"));
        QVERIFY(openChatSheet(tab, "c3"));
        tap(chatSheetItem(tab, "delete"));
        QTRY_VERIFY(dialogAction(tab, "Удалить"));
        dialogAction(tab, "Удалить")->trigger();
        // The toast carries the server's reason and marks the end of the failed request. Before
        // it, a row still in place would prove nothing.
        QTRY_COMPARE(toastShown(tab), QStringLiteral("Нельзя удалить"));
        QVERIFY(chatRowOf(tab, "c3"));
    }

    void pictures() {
        // Set before the tab opens, so the first load already brings the mark into the pictures.
        s.server->data().chats["c4"]["is_verified"] = true;
        auto* tab = s.open<ChatsTab>();
        QVERIFY(tab);
        s.pictures("admin_chats");
        QVERIFY(openChatSheet(tab, "c4"));
        testsupport::stillFrame(tab);
        s.pictures("admin_chat_sheet");
    }
};

QUORVANE_TEST(ChatsTabTest)
#include "chats_tab_test.moc"
