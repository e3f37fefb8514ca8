/*
 * Checks the logic behind the chat list as plain function calls: time texts, reading and ordering
 * records, the local filter, unread sums, typing lines, search plans and the look of a row.
 * Records are built from JSON literals and handed straight in, so no window or server takes part.
 * Two things outlive a single test: the AppState singleton, which init() resets each time, and the
 * chat clock, which the test that replaces it clears again. A test with a _data slot runs once per
 * row of that table, so a new case is normally just a new row.
 */
#include "chats/chat_list_logic.h"
#include "chats/chat_tile.h"
#include "chats/chat_time.h"
#include "core/app_state.h"
#include "test_registry.h"
#include "test_support.h"

#include <QJsonDocument>
#include <QTest>
#include <ctime>

namespace {

// Text that does not parse gives a null document whose object() is empty. A typo in a literal
// therefore shows up as a record without fields, not as a parse error.
ChatRecord chat(const char* json) {
    return ChatRecord(QJsonDocument::fromJson(QByteArray(json)).object());
}

// The order of the ids becomes the order of the records, which the sorting test treats as the
// server's order.
QList<ChatRecord> chatsWithIds(const QStringList& ids) {
    QList<ChatRecord> list;
    for (const QString& id : ids)
        list.append(ChatRecord(QJsonObject{{"id", id}, {"title", id}}));
    return list;
}

// Reduces records to their ids, so that one comparison checks both which chats are there and in
// what order.
QStringList idsOf(const QList<ChatRecord>& list) {
    QStringList ids;
    for (const ChatRecord& c : list)
        ids.append(c.id());
    return ids;
}

} // namespace

class ChatListLogicTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row. Pins, archive
    // and mutes live in the singleton, so without the reset the five pins set by one test would
    // still be there for the next.
    void init() {
        testsupport::resetStores();
        AppState::resetForTests();
    }

    // A fixed "now" on Wednesday 2026-03-18 12:00 local time.
    void timeText_data() {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        // Used only for the rows that count back from it. It has to stay equal to the separate
        // "now" in timeText(), or those rows would expect texts for another day.
        const QDateTime now(QDate(2026, 3, 18), QTime(12, 0));
        QTest::newRow("today morning") << QDateTime(QDate(2026, 3, 18), QTime(9, 5)) << "09:05";
        // The calendar day decides, not whether the time has passed: 23:59 is twelve hours ahead
        // of "now" and still gets a clock time.
        QTest::newRow("future same day") << QDateTime(QDate(2026, 3, 18), QTime(23, 59)) << "23:59";
        QTest::newRow("yesterday late") << QDateTime(QDate(2026, 3, 17), QTime(23, 59)) << "вчера";
        QTest::newRow("yesterday early, over 24 h ago")
            << QDateTime(QDate(2026, 3, 17), QTime(0, 1)) << "вчера";
        // Counted back from Wednesday 18 March: four days give Saturday the 14th and six give
        // Thursday the 12th, both still shown as weekdays. Eight days give the 10th, which is
        // already a date.
        QTest::newRow("four days") << now.addDays(-4) << "сб";
        QTest::newRow("six days") << now.addDays(-6) << "чт";
        QTest::newRow("eight days") << now.addDays(-8) << "10.03";
        // A date in another year has the same day and month form, without the year.
        QTest::newRow("last year") << QDateTime(QDate(2025, 12, 31), QTime(8, 0)) << "31.12";
    }
    void timeText() {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        const QDateTime now(QDate(2026, 3, 18), QTime(12, 0));
        QCOMPARE(chatTimeText(time, now), text);
    }

    void timeTextWithoutTimeOrAfterClockChange() {
        const QDateTime now(QDate(2026, 3, 18), QTime(0, 30));
        // A missing time and an invalid QDateTime are different inputs; both must give an empty
        // text.
        QCOMPARE(chatTimeText(std::nullopt, now), QString());
        QCOMPARE(chatTimeText(QDateTime(), now), QString());
        // Thirty minutes past midnight after the clocks went back an hour: a message of 23:10 the day
        // before is "yesterday" by the calendar, not "today" by a 24-hour window.
        QCOMPARE(chatTimeText(QDateTime(QDate(2026, 3, 17), QTime(23, 10)), now), QString("вчера"));
        // Across the spring clock change (Berlin, 29 March 2026 had 23 hours): the day before is still
        // "yesterday" and the day before that its weekday.
        const QByteArray zone = qgetenv("TZ");
        // The zone is an environment variable of the whole process, so the old value is kept above
        // and put back below.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library read TZ again; changing the variable alone need not affect local
        // time that was already set up.
        tzset();
        // Built after the switch, so that its local time is Berlin time.
        const QDateTime afterChange(QDate(2026, 3, 30), QTime(12, 0));
        // From 01:30 to noon the next day is 34.5 hours on the clock but only 33.5 in real time,
        // because the skipped hour lies between them.
        QCOMPARE(chatTimeText(QDateTime(QDate(2026, 3, 29), QTime(1, 30)), afterChange), QString("вчера"));
        // Only 35.5 real hours back, yet two calendar days, so the weekday is expected and not
        // "yesterday".
        QCOMPARE(chatTimeText(QDateTime(QDate(2026, 3, 28), QTime(23, 30)), afterChange), QString("сб"));
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. Testing for null keeps the two apart when restoring.
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
        // Needed a second time, or the C library could go on using Berlin for the tests that
        // follow.
        tzset();
        // The test clock feeds the default argument.
        ChatClock::setForTests([] { return QDateTime(QDate(2026, 3, 18), QTime(12, 0)); });
        QCOMPARE(chatTimeText(QDateTime(QDate(2026, 3, 18), QTime(9, 5))), QString("09:05"));
        // Takes the fixed lambda out again, so that later tests do not inherit 18 March as their
        // present.
        ChatClock::setForTests({});
    }

    void readsOnlyRecordsWithAnId() {
        // Of six entries two survive: the text id "a" and the whole number 7, which becomes the
        // text "7". A fractional id, a missing id, an entry that is no object and an id that is an
        // array are each dropped without stopping the rest.
        const QJsonArray list{QJsonObject{{"id", "a"}}, QJsonObject{{"id", 7}},
                              QJsonObject{{"id", 7.5}}, QJsonObject{{"title", "без id"}},
                              QJsonValue("текст"),      QJsonObject{{"id", QJsonArray{}}}};
        QCOMPARE(idsOf(chatlist::readChats(list)), QStringList({"a", "7"}));
    }

    void pinnedFirstThenServerOrder() {
        const QList<ChatRecord> server = chatsWithIds({"A", "C", "B", "D"});
        // Pinned chats follow the order of the pin list, so B comes before A although the server
        // sent A first. The others, C and D, keep the server's order behind them.
        QCOMPARE(idsOf(chatlist::sortedChats(server, {"B", "A"})), QStringList({"B", "A", "C", "D"}));
        // A pinned id without a record is skipped and fills nothing.
        QCOMPARE(idsOf(chatlist::sortedChats(server, {"gone", "D"})), QStringList({"D", "A", "C", "B"}));
    }

    void staleEntriesLeaveThePinsAndTheArchive() {
        AppState& state = AppState::instance();
        // Five pins fill the list, which is why "f" is refused below.
        for (const QString& id : {"a", "b", "c", "d", "e"})
            QVERIFY(state.togglePin(id));
        state.setArchived("x", true);
        QVERIFY(!state.togglePin("f")); // full
        // "e" and "x" are not among the known ids, so the pin and the archive entry go. "f" is
        // known but was never pinned, and being known does not pin it.
        state.forgetMissingChats({"a", "b", "c", "d", "f"});
        // The newest pin stands first: the five calls gave e, d, c, b, a, and dropping e leaves
        // the rest in place.
        QCOMPARE(state.pinned(), QStringList({"d", "c", "b", "a"}));
        QVERIFY(!state.isArchived("x"));
        // Dropping "e" freed a place, so the pin that was refused before now goes in.
        QVERIFY(state.togglePin("f"));
    }

    void localFilter() {
        const QList<ChatRecord> list{chat(R"({"id":"1","title":"Борис"})"),
                                     chat(R"({"id":"2","title":"Новости","handle":"quorvane_news"})"),
                                     chat(R"({"id":"3","title":"Вера","last_message":"Фото с ВЫСТАВКИ"})")};
        // The title matches from a part of the word and without regard to case.
        QCOMPARE(idsOf(chatlist::filterChats(list, "бор")), QStringList({"1"}));
        // The @ is not part of the stored handle; it is ignored, and the rest matches the start of
        // "quorvane_news".
        QCOMPARE(idsOf(chatlist::filterChats(list, "@quorvane")), QStringList({"2"}));
        // The last message is searched too, and case is folded for Cyrillic as well.
        QCOMPARE(idsOf(chatlist::filterChats(list, "выставки")), QStringList({"3"}));
        // An empty query filters nothing out and keeps the order.
        QCOMPARE(idsOf(chatlist::filterChats(list, "")), QStringList({"1", "2", "3"}));
    }

    void unreadCountsNeitherArchivedNorMuted() {
        AppState& state = AppState::instance();
        const QList<ChatRecord> list{
            chat(R"({"id":"a","unread_count":3})"), chat(R"({"id":"b","unread_count":4})"),
            chat(R"({"id":"c","unread_count":5})"), chat(R"({"id":"d","unread_count":"9"})"),
            chat(R"({"id":"e","unread_count":-2})")};
        // 3 + 4 + 5 = 12. The count given as text "9" and the negative one add nothing, so bad
        // data can neither raise nor lower the sum.
        QCOMPARE(chatlist::unreadTotal(list), 12);
        state.setArchived("b", true);
        // A mute stored with the value 0 counts as muted here. With "b" archived and "c" muted, 12
        // - 4 - 5 leaves 3.
        state.listsForTests().mutesForTests().set("c", 0);
        QCOMPARE(chatlist::unreadTotal(list), 3);
        const QList<ChatRecord> huge{chat(R"({"id":"h1","unread_count":2000000000})"),
                                     chat(R"({"id":"h2","unread_count":2000000000})")};
        // The true sum of 4000000000 does not fit an int; the total stops at the largest int
        // instead of wrapping to a negative number.
        QCOMPARE(chatlist::unreadTotal(huge), std::numeric_limits<int>::max());
    }

    void typingLines_data() {
        QTest::addColumn<QString>("frame");
        // Tells whether a line comes back at all. A line with an empty text is still a line.
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("direct") << R"({"chat_id":"d","user_id":"u2"})" << true << "печатает…";
        QTest::newRow("group with name")
            << R"({"chat_id":"g","user_id":"u2","name":"Борис"})" << true << "Борис печатает…";
        // In a group somebody has to be named, so a frame without a name gets a general word for
        // the person.
        QTest::newRow("group without name")
            << R"({"chat_id":"g","user_id":"u2"})" << true << "Кто-то печатает…";
        // An upload has no wording of its own and reads like plain typing, as does a frame without
        // a state.
        QTest::newRow("upload") << R"({"chat_id":"d","user_id":"u2","state":"upload"})" << true
                                << "печатает…";
        QTest::newRow("voice") << R"({"chat_id":"d","user_id":"u2","state":"voice"})" << true
                               << "записывает голосовое…";
        QTest::newRow("video in group") << R"({"chat_id":"g","user_id":"u2","state":"video","name":"Вера"})"
                                        << true << "Вера записывает видео…";
        // In a channel the name is left out even when the frame carries one.
        QTest::newRow("channel") << R"({"chat_id":"c","user_id":"u2","name":"Админ"})" << true << "печатает…";
        // Stopping gives a line with empty text, not the absence of a line. A caller can thus tell
        // "clear what is shown" from "ignore this frame".
        QTest::newRow("stop clears") << R"({"chat_id":"d","user_id":"u2","state":"stop"})" << true << "";
        QTest::newRow("own typing") << R"({"chat_id":"d","user_id":"me"})" << false << "";
        // The sender is the bot that the chat "s" itself names in support_bot_id, so the frame is
        // ignored.
        QTest::newRow("support bot") << R"({"chat_id":"s","user_id":"bot"})" << false << "";
        // A number is not taken as a chat id.
        QTest::newRow("chat id not a text") << R"({"chat_id":5,"user_id":"u2"})" << false << "";
    }
    void typingLines() {
        QFETCH(QString, frame);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        const QList<ChatRecord> list{chat(R"({"id":"d","type":"direct"})"),
                                     chat(R"({"id":"g","type":"group"})"),
                                     chat(R"({"id":"c","type":"channel"})"),
                                     chat(R"({"id":"s","support":true,"support_bot_id":"bot"})")};
        const auto line = chatlist::typingLine(QJsonDocument::fromJson(frame.toUtf8()).object(), list,
                                               QStringLiteral("me"));
        QCOMPARE(line.has_value(), shown);
        // In rows where no line is expected the text column is not looked at.
        if (line) QCOMPARE(line->text, text);
    }

    void searchPlans_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("people");
        QTest::addColumn<bool>("publicChats");
        QTest::addColumn<bool>("invite");
        // People are searched from one letter, public chats from two. The @ does not count as a
        // letter, so "@a" behaves like "a" and "@ab" like "ab".
        QTest::newRow("one letter") << "a" << true << false << false;
        QTest::newRow("at and one letter") << "@a" << true << false << false;
        QTest::newRow("two letters") << "ab" << true << true << false;
        QTest::newRow("at and two letters") << "@ab" << true << true << false;
        // A recognised invite switches both searches off. The code here has six characters; the
        // last row, with five, falls back to an ordinary text search.
        QTest::newRow("invite link") << "https://x.example/j/abcdef" << false << false << true;
        // The longer path works without a host, and a code may contain an underscore and a hyphen.
        QTest::newRow("join path") << "/join/abc_de-f" << false << false << true;
        QTest::newRow("five characters is no invite") << "/j/abcde" << true << true << false;
    }
    void searchPlans() {
        QFETCH(QString, query);
        QFETCH(bool, people);
        QFETCH(bool, publicChats);
        QFETCH(bool, invite);
        const chatlist::SearchPlan plan = chatlist::searchPlan(query);
        QCOMPARE(plan.people, people);
        QCOMPARE(plan.publicChats, publicChats);
        // Only the presence of a code is compared, not its value.
        QCOMPARE(plan.inviteCode.has_value(), invite);
    }

    void tileLooks_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("sender");
        // The look's tick value as a number: 0 for none, 1 for sent, 2 for read.
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("greyCounter");
        QTest::addColumn<bool>("accentTime");
        QTest::addColumn<bool>("pinGlyph");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("botBadge");
        QTest::newRow("no message") << R"({"id":"1"})" << false << false << "Нет сообщений"
                                    << "" << 0 << false << false << false << false << false;
        QTest::newRow("channel without message")
            << R"({"id":"1","type":"channel"})" << false << false << "Канал создан"
            << "" << 0 << false << false << false << false << false;
        // In the raw literal \n is a JSON escape, so the parsed message has a real line break, and
        // the one-line preview turns it into a blank.
        QTest::newRow("two lines") << R"({"id":"1","last_message":"раз\nдва"})" << false << false << "раз два"
                                   << "" << 0 << false << false << false << false << false;
        // A service message has neither sender label nor ticks, although the record names a sender
        // and is marked as one's own. It is set in italics instead.
        QTest::newRow("service in group")
            << R"({"id":"1","type":"group","last_kind":"service","last_sender":"Вера","last_mine":true,"last_message":"закрепила"})"
            << false << false << "закрепила"
            << "" << 0 << false << false << false << true << false;
        // The label carries its own colon and blank, ready to stand in front of the preview.
        QTest::newRow("group sender")
            << R"({"id":"1","type":"group","last_sender":"Борис","last_message":"Привет"})" << false << false
            << "Привет"
            << "Борис: " << 0 << false << false << false << false << false;
        QTest::newRow("own sent") << R"({"id":"1","last_mine":true,"last_message":"ок"})" << false << false
                                  << "ок"
                                  << "" << 1 << false << false << false << false << false;
        QTest::newRow("own read") << R"({"id":"1","last_mine":true,"last_read":true,"last_message":"ок"})"
                                  << false << false << "ок"
                                  << "" << 2 << false << false << false << false << false;
        // One's own post in a channel gets no ticks, unlike the same record in an ordinary chat.
        QTest::newRow("own in channel")
            << R"({"id":"1","type":"channel","last_mine":true,"last_message":"пост"})" << false << false
            << "пост"
            << "" << 0 << false << false << false << false << false;
        // Muting turns the counter grey and takes the accent off the time; the next row has the
        // same five unread messages unmuted and expects the reverse.
        QTest::newRow("muted unread") << R"({"id":"1","unread_count":5})" << true << false << "Нет сообщений"
                                      << "" << 0 << true << false << false << false << false;
        QTest::newRow("unmuted unread")
            << R"({"id":"1","unread_count":5})" << false << false << "Нет сообщений"
            << "" << 0 << false << true << false << false << false;
        QTest::newRow("pinned read") << R"({"id":"1"})" << false << true << "Нет сообщений"
                                     << "" << 0 << false << false << true << false << false;
        // The pin glyph gives way to unread messages: the chat is still pinned, but the glyph is
        // expected only when nothing is unread.
        QTest::newRow("pinned unread") << R"({"id":"1","unread_count":2})" << false << true << "Нет сообщений"
                                       << "" << 0 << false << true << false << false << false;
        QTest::newRow("bot") << R"({"id":"1","peer_is_bot":true})" << false << false << "Нет сообщений"
                             << "" << 0 << false << false << false << false << true;
        // The system flag wins over the bot flag, so no badge is shown.
        QTest::newRow("system bot") << R"({"id":"1","peer_is_bot":true,"is_system":true})" << false << false
                                    << "Нет сообщений"
                                    << "" << 0 << false << false << false << false << false;
    }
    void tileLooks() {
        QFETCH(QString, json);
        QFETCH(bool, muted);
        QFETCH(bool, pinned);
        QFETCH(QString, preview);
        QFETCH(QString, sender);
        QFETCH(int, ticks);
        QFETCH(bool, greyCounter);
        QFETCH(bool, accentTime);
        QFETCH(bool, pinGlyph);
        QFETCH(bool, italic);
        QFETCH(bool, botBadge);
        // Muted and pinned come from this state and not from the record, which is why they have
        // columns apart from the JSON.
        ChatTileState state;
        state.muted = muted;
        state.pinned = pinned;
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid while chat() parses it.
        const ChatTileLook look = chatTileLook(chat(json.toUtf8().constData()), state);
        QCOMPARE(look.preview, preview);
        QCOMPARE(look.senderLabel, sender);
        QCOMPARE(int(look.ticks), ticks);
        // The grey flag is compared only together with a counter, so its value for a chat without
        // unread messages is left open.
        QCOMPARE(look.greyCounter && look.unread > 0, greyCounter);
        QCOMPARE(look.accentTime, accentTime);
        QCOMPARE(look.pinGlyph, pinGlyph);
        QCOMPARE(look.previewItalic, italic);
        QCOMPARE(look.botBadge, botBadge);
    }

    // The server's text of a media message is its payload; the row shows the conversation's text for
    // the kind, after the sender label in groups.
    void lastMessageOfEveryKind_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("lastMessage");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("preview");
        QTest::newRow("image") << "image"
                               << "/media/photo.png" << false << "📷 Фото";
        QTest::newRow("video") << "video"
                               << "/media/clip.mp4" << false << "🎬 Видео";
        QTest::newRow("file") << "file"
                              << "/media/report.pdf" << false << "📎 Файл";
        QTest::newRow("voice") << "voice"
                               << "wave:1000:6666666666" << false << "🎤 Голосовое";
        QTest::newRow("round") << "round"
                               << "round:1000" << false << "📹 Видеосообщение";
        // A call has no text; its direction comes from last_mine alone, as this row and the next
        // differ only there.
        QTest::newRow("call in") << "call"
                                 << "" << false << "📞 Входящий звонок";
        QTest::newRow("call out") << "call"
                                  << "" << true << "📞 Исходящий звонок";
        QTest::newRow("location") << "location"
                                  << "55.75,37.61" << false << "📍 Геолокация";
        QTest::newRow("contact") << "contact"
                                 << "u2" << false << "👤 Контакт";
        QTest::newRow("gift") << "gift"
                              << "" << false << "🎁 Подарок";
        QTest::newRow("text") << "text"
                              << "Привет" << false << "Привет";
        // A kind without a text of its own falls back to what the server sent.
        QTest::newRow("unknown kind") << "sticker"
                                      << "🙂" << false << "🙂";
    }
    void lastMessageOfEveryKind() {
        QFETCH(QString, kind);
        QFETCH(QString, lastMessage);
        QFETCH(bool, mine);
        QFETCH(QString, preview);
        // A group is used so that every kind is also checked for its sender label.
        const ChatRecord group(QJsonObject{{"id", "1"},
                                           {"type", "group"},
                                           {"last_kind", kind},
                                           {"last_message", lastMessage},
                                           {"last_mine", mine},
                                           {"last_sender", mine ? "Вы" : "Вера"}});
        const ChatTileLook look = chatTileLook(group, {});
        QCOMPARE(look.preview, preview);
        // The test itself writes the name into last_sender, also for one's own messages; the look
        // only adds the colon and the blank.
        QCOMPARE(look.senderLabel, QString(mine ? "Вы: " : "Вера: "));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here,
// after the class, or its meta-object code would not be built.
QUORVANE_TEST(ChatListLogicTest)
#include "chat_list_logic_test.moc"
