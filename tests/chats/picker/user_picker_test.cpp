/*
 * Tests the user picker, opened with pickUsers from the host page: how names are formed, which
 * chats become recent people, what is searched and when, and what the caller gets back. Where a
 * case needs odd data, a failure or a delay, it adds a server fault before the request concerned.
 * The outcome holds an optional list: no value means the user went back, an empty list means an
 * empty choice was confirmed. openPicker waits for the recent people, so cases start from a
 * settled page.
 */
#include "picker_fixture.h"
#include "test_registry.h"

using namespace pickertest;

namespace {

// Builds one direct chat record. The handle is derived from the peer: direct("c2", "u3", "Вера")
// gets "u3_h".
QJsonObject direct(const QString& id, const QString& peer, const QString& title, QJsonObject extra = {}) {
    QJsonObject chat{{"id", id},
                     {"type", "direct"},
                     {"title", title},
                     {"peer_id", peer},
                     {"handle", QString(peer + "_h")}};
    // insert() replaces a key that is already there, so extra can override the fields above as
    // well as add new ones.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        chat.insert(it.key(), it.value());
    return chat;
}

// A chat list with every case the recent walk must sort out, and some values of the wrong shape.
QByteArray recentChats() {
    // What the walk meets: c1b repeats u2, cs has the signed-in user u1 as peer, c5 is a bot and
    // csys a system chat. g1 is a group despite its peer_id, and c8 has no peer. In c9 peer_is_bot
    // is the string "yes" and not true, so u4 counts as a person. The last two entries are not
    // objects at all.
    const QJsonArray list{
        direct("c1", "u2", "Борис", {{"peer_online", true}}),
        direct("c1b", "u2", "Борис (копия)"),
        direct("cs", "u1", "Я сам"),
        direct("c2", "u3", "Вера"),
        direct("c5", "u6", "Погодный бот", {{"peer_is_bot", true}}),
        direct("csys", "u9", "Quorvane", {{"is_system", true}}),
        QJsonObject{{"id", "g1"}, {"type", "group"}, {"title", "Группа"}, {"peer_id", "u4"}},
        QJsonObject{{"id", "c8"}, {"type", "direct"}, {"title", "Без собеседника"}},
        direct("c9", "u4", "Григорий", {{"peer_is_bot", "yes"}}),
        42,
        "не чат",
    };
    return QJsonDocument(list).toJson();
}

} // namespace

class UserPickerTest : public QObject {
    Q_OBJECT
    PickerSession ps;

    // Returns nullptr if the picker does not come to the top. The wait for loading is not checked,
    // so a picker still loading after 5 s is returned as well.
    UserPickerScreen* openPicker(PickUsersOptions options,
                                 std::shared_ptr<Outcome<std::optional<QList<QJsonObject>>>>* out = nullptr) {
        // The outcome is taken before any waiting, because the picker finishes it later, when the
        // case taps a row, the button or back.
        auto outcome = start(pickUsers(ps.host, QStringLiteral("Выбор"), options));
        if (out) *out = outcome;
        UserPickerScreen* picker = ps.waitTop<UserPickerScreen>();
        if (picker) testsupport::waitUntil([picker] { return !picker->loading(); }, 5000);
        return picker;
    }

private Q_SLOTS:
    void init() { ps.begin(); }
    void cleanup() { ps.end(); }

    // The rules behind the rows: display and last name are joined by one blank and trimmed; if
    // nothing is left, the username is taken. An empty username is kept as it is, while a missing
    // one or one of the wrong type gives "Пользователь".
    void names_data() {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<QString>("name");
        QTest::newRow("display and last")
            << QJsonObject{{"display_name", "Вера"}, {"last_name", "Ким"}} << "Вера Ким";
        QTest::newRow("display alone, no trailing blank") << QJsonObject{{"display_name", "Вера"}} << "Вера";
        QTest::newRow("last alone") << QJsonObject{{"last_name", "Ким"}} << "Ким";
        QTest::newRow("blanks fall through to username")
            << QJsonObject{{"display_name", "  "}, {"username", "vera"}} << "vera";
        QTest::newRow("username") << QJsonObject{{"username", "vera"}} << "vera";
        QTest::newRow("empty username stays empty") << QJsonObject{{"username", ""}} << "";
        QTest::newRow("nothing") << QJsonObject{} << "Пользователь";
        QTest::newRow("wrong types") << QJsonObject{{"display_name", 5}, {"username", QJsonArray{}}}
                                     << "Пользователь";
    }
    void names() {
        QFETCH(QJsonObject, user);
        QFETCH(QString, name);
        QCOMPARE(userName(user), name);
    }

    // One entry per peer from direct chats only; never oneself, a system chat, excluded ids or bots
    // unless they are allowed; values of the wrong shape are skipped.
    void recentPeople_data() {
        QTest::addColumn<bool>("includeBots");
        QTest::addColumn<QStringList>("exclude");
        QTest::addColumn<QStringList>("ids");
        // The order is that of the chat list: u2 from c1, u3 from c2, u4 from c9. With bots
        // allowed, u6 comes before u4 because c5 stands before c9.
        QTest::newRow("defaults") << false << QStringList{} << QStringList{"u2", "u3", "u4"};
        QTest::newRow("bots allowed") << true << QStringList{} << QStringList{"u2", "u3", "u6", "u4"};
        QTest::newRow("excluded") << true << QStringList{"u3", "u6"} << QStringList{"u2", "u4"};
    }
    void recentPeople() {
        QFETCH(bool, includeBots);
        QFETCH(QStringList, exclude);
        QFETCH(QStringList, ids);
        // With status 200 the fault does not fail the request but swaps its body for
        // recentChats(). It must be in place before the picker opens, as opening starts the load.
        ps.server()->addFault(
            {.method = "GET", .path = QRegularExpression("^/chats$"), .status = 200, .body = recentChats()});
        PickUsersOptions options;
        options.includeBots = includeBots;
        options.exclude = QSet<QString>(exclude.begin(), exclude.end());
        UserPickerScreen* picker = openPicker(options);
        QVERIFY(picker);
        // Compares order as well as content, so a repeated or misplaced peer fails too.
        QCOMPARE(idsOf(picker->recent()), ids);
        QCOMPARE(picker->bodyKind(), QString("list"));
        // The first occurrence wins, with the chat's facts as the user's.
        const QJsonObject boris = picker->recent().first();
        // The chat's title becomes display_name and peer_online becomes online. Had c1b won, the
        // name would be "Борис (копия)".
        QCOMPARE(boris.value("display_name").toString(), QString("Борис"));
        QCOMPARE(boris.value("online").toBool(), true);
        QCOMPARE(boris.value("handle").toString(), QString("u2_h"));
        QVERIFY(pickerRow(picker, "u2"));
    }

    void failedRecentLoadShowsTheEmptyState() {
        ps.server()->addFault({.method = "GET", .path = QRegularExpression("^/chats$"), .status = 500});
        UserPickerScreen* picker = openPicker({});
        QVERIFY(picker);
        QVERIFY(picker->recent().isEmpty());
        // A failed load ends like an empty one. The title is the one shown without a query, unlike
        // "Никого не нашли" after a search that finds no one.
        QCOMPARE(picker->bodyKind(), QString("empty"));
        auto* empty = picker->findChild<EmptyState*>("pickerEmpty");
        QVERIFY(empty);
        QCOMPARE(empty->title(), QString("Найди человека"));
    }

    // "@" goes wherever it is first; the search starts 300 ms after the last change.
    void queries_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("leading @") << "@vera"
                                   << "vera";
        QTest::newRow("inner @") << "v@era"
                                 << "vera";
        // Dropping every "@" would send "vera" here, so this row tells the two rules apart.
        QTest::newRow("only the first @") << "@ve@ra"
                                          << "ve@ra";
        QTest::newRow("blanks around") << "  vera "
                                       << "vera";
    }
    void queries() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        UserPickerScreen* picker = openPicker({});
        QVERIFY(picker);
        type(picker->searchField(), typed);
        // Nothing is asked before the typing pause is over.
        auto* delay = picker->findChild<QTimer*>("searchDelay");
        QVERIFY(delay);
        // Checks the length of the pause on the timer itself, so the case need not measure time.
        QCOMPARE(delay->interval(), UserPickerScreen::kSearchDelayMs);
        QVERIFY(searches(ps.server()).isEmpty());
        QVERIFY(runOut(delay));
        // One entry is expected for the whole text: the characters before the last must not have
        // caused searches of their own.
        QTRY_COMPARE(searches(ps.server()), QStringList{sent});
    }

    void blankQueryShowsRecent() {
        UserPickerScreen* picker = openPicker({});
        QVERIFY(picker);
        // Trimmed, this text is empty and counts as no query, so the recent people and their
        // caption stay.
        type(picker->searchField(), "   ");
        QVERIFY(runOut(picker->findChild<QTimer*>("searchDelay")));
        // Gives a search sent by mistake time to reach the server before its log is found empty.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(searches(ps.server()).isEmpty());
        QCOMPARE(picker->bodyKind(), QString("list"));
        QVERIFY(picker->findChild<QWidget*>("pickerCaption"));
    }

    void resultsAndStaleAnswers() {
        UserPickerScreen* picker = openPicker({});
        QVERIFY(picker);
        // The first answer comes late; the second query's answer arrives first and stays.
        ps.server()->addFault(
            {.method = "GET", .path = QRegularExpression("^/users/search$"), .delayMs = 900, .times = 1});
        // This query uses up the delay, as the fault is set for one request; the next search is
        // answered without it.
        type(picker->searchField(), "ver");
        // The request must have reached the server before the text changes, or there would be no
        // late answer to ignore.
        QTRY_COMPARE(searches(ps.server()).size(), 1);
        QVERIFY(picker->searching());
        // Until the first answer, the empty state for a query stands.
        QCOMPARE(picker->bodyKind(), QString("empty"));
        // The text changes to "vera", then to nothing, then to "gri" while the answer for "ver" is
        // still out.
        type(picker->searchField(), "a");
        clearField(picker->searchField());
        type(picker->searchField(), "gri");
        QTRY_COMPARE(idsOf(picker->results()), QStringList{"u4"});
        QVERIFY(testsupport::networkQuiet()); // the late first answer has come too
        // Same check as before the wait: the answer for "ver" has now arrived and must not have
        // replaced that for "gri".
        QCOMPARE(idsOf(picker->results()), QStringList{"u4"});
        QVERIFY(!picker->searching());
        // The progress line is hidden between searches and keeps no timer running.
        QVERIFY(testsupport::noTimerRuns(picker));
        QCOMPARE(picker->lastQuery(), QString("gri"));
        QVERIFY(pickerRow(picker, "u4"));

        // Nothing found: the query's empty state.
        clearField(picker->searchField());
        type(picker->searchField(), "zzzz");
        QTRY_COMPARE(searches(ps.server()).last(), QString("zzzz"));
        // A recorded request does not mean that its answer is in, so the results are polled.
        QTRY_VERIFY(picker->results().isEmpty());
        QCOMPARE(picker->bodyKind(), QString("empty"));
        QCOMPARE(picker->findChild<EmptyState*>("pickerEmpty")->title(), QString("Никого не нашли"));
    }

    void threeChosenReadDoneThree() {
        std::shared_ptr<Outcome<std::optional<QList<QJsonObject>>>> out;
        UserPickerScreen* picker = openPicker({.includeBots = true}, &out);
        QVERIFY(picker);
        // With nobody chosen the label has no count, and without allowEmpty the button stays
        // disabled.
        QCOMPARE(picker->actionText(), QString("Готово"));
        QVERIFY(!picker->actionEnabled());
        // A disabled button does nothing.
        tap(picker->actionButton());
        // Leaves time for an unwanted reaction to the tap to show before the outcome is found
        // still open.
        testsupport::settle();
        QVERIFY(!out->done);
        QCOMPARE(ps.waitTop<UserPickerScreen>(), picker);
        // The order of the taps counts, not that of the list: u3, u2, u6. Taking u2 out leaves u3,
        // u6, and choosing it again puts it last, giving u3, u6, u2.
        for (const char* id : {"u3", "u2", "u6"})
            tap(pickerRow(picker, id));
        QCOMPARE(picker->actionText(), QString("Готово (3)"));
        QVERIFY(picker->actionEnabled());
        QVERIFY(picker->strip()->isVisible());
        // A tap in the strip takes a person out again; the rest keep their order.
        tap(picker->strip()->findChild<QWidget*>("chosen-u2"));
        QCOMPARE(idsOf(picker->selection()), (QStringList{"u3", "u6"}));
        tap(pickerRow(picker, "u2"));
        tap(picker->actionButton());
        QTRY_VERIFY(out->done);
        // An optional without a value must not be dereferenced, so this check comes before the
        // list is read.
        QVERIFY(out->value.has_value());
        QCOMPARE(idsOf(*out->value), (QStringList{"u3", "u6", "u2"}));
    }

    void selectionSurvivesSearches() {
        std::shared_ptr<Outcome<std::optional<QList<QJsonObject>>>> out;
        UserPickerScreen* picker = openPicker({}, &out);
        QVERIFY(picker);
        // u2 is chosen from the recent people and u4 from search results. Neither is in view the
        // whole time, so the selection must be kept apart from the rows shown.
        tap(pickerRow(picker, "u2"));
        type(picker->searchField(), "gri");
        QTRY_COMPARE(idsOf(picker->results()), QStringList{"u4"});
        tap(pickerRow(picker, "u4"));
        clearField(picker->searchField());
        // u3 is not among the results for "gri", so its row shows that the recent people are back.
        QTRY_VERIFY(pickerRow(picker, "u3"));
        QCOMPARE(picker->actionText(), QString("Готово (2)"));
        tap(picker->actionButton());
        QTRY_VERIFY(out->done);
        QCOMPARE(idsOf(*out->value), (QStringList{"u2", "u4"}));
    }

    void allowEmptyReturnsAnEmptyList() {
        std::shared_ptr<Outcome<std::optional<QList<QJsonObject>>>> out;
        UserPickerScreen* picker = openPicker({.allowEmpty = true}, &out);
        QVERIFY(picker);
        // With allowEmpty the button works from the start, though nobody is chosen.
        QVERIFY(picker->actionEnabled());
        tap(picker->actionButton());
        QTRY_VERIFY(out->done);
        // A value must be present even though its list is empty; that is what sets this apart from
        // going back.
        QVERIFY(out->value.has_value());
        QVERIFY(out->value->isEmpty());
    }

    void singleChoiceClosesOnTheFirstTap() {
        std::shared_ptr<Outcome<std::optional<QList<QJsonObject>>>> out;
        UserPickerScreen* picker = openPicker({.multi = false}, &out);
        QVERIFY(picker);
        // Without an action button the tap on a row has to finish the picker by itself; the answer
        // is still a list, with one entry.
        QVERIFY(!picker->actionButton());
        tap(pickerRow(picker, "u3"));
        QTRY_VERIFY(out->done);
        QCOMPARE(idsOf(*out->value), QStringList{"u3"});
    }

    void goingBackGivesNothing() {
        std::shared_ptr<Outcome<std::optional<QList<QJsonObject>>>> out;
        UserPickerScreen* picker = openPicker({}, &out);
        QVERIFY(picker);
        // Someone is chosen first, to show that going back drops the choice and does not return
        // it.
        tap(pickerRow(picker, "u3"));
        tap(picker->findChild<QWidget*>("backButton"));
        QTRY_VERIFY(out->done);
        QVERIFY(!out->value.has_value());
    }
};

QUORVANE_TEST(UserPickerTest)
#include "test_support.h"
#include "user_picker_test.moc"
