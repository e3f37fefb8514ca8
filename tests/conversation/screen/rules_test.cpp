/*
 * Checks the functions behind the conversation list directly, with no window or server: day
 * labels, grouping of messages into runs, hints for empty chats, previews and author names. Where
 * a slot has a partner ending in _data, Qt Test runs it once per row of that table. Messages come
 * from two small helpers, and the label and row tests use fixed local dates, so their results do
 * not depend on the day they run. buildRows takes pointers, so the messages are named locals that
 * outlive the checks on the rows.
 */
#include "conversation/message_list.h"
#include "test_registry.h"

#include <QTest>

// The action column of the empty-hint table and its QFETCH go through Qt's meta-type system, which
// has to know this enum.
Q_DECLARE_METATYPE(EmptyHint::Action)

namespace {

// Fields not passed here keep the defaults of Message; a test that needs text, a file name or the
// mine flag sets it afterwards.
Message msg(const QString& id, const QString& sender, const QDateTime& at, const QString& kind = "text") {
    Message m;
    m.id = id;
    m.senderId = sender;
    m.kind = kind;
    m.dt = at;
    return m;
}

// With no zone given, QDateTime reads the parts as local time, so the date written in a test is
// the local date whatever zone the machine uses.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class ConversationListRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dayLabels_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("label");
        const QDate today(2026, 3, 10);
        QTest::newRow("today, early") << local(2026, 3, 10, 0, 1) << today << "Сегодня";
        // This is two minutes before the row above, yet the label differs: the calendar date
        // decides, not the hours elapsed.
        QTest::newRow("yesterday, a minute before midnight") << local(2026, 3, 9, 23, 59) << today << "Вчера";
        QTest::newRow("this year") << local(2026, 3, 5, 12, 0) << today << "5 марта";
        QTest::newRow("another year") << local(2024, 3, 5, 12, 0) << today << "5 марта 2024";
        // Three days back but in another year, so the year is shown; closeness in days does not
        // hide it.
        QTest::newRow("last year's December, days ago")
            << local(2025, 12, 31, 23, 0) << QDate(2026, 1, 3) << "31 декабря 2025";
        // Where clocks go forward on 29 March 2026, midnight of the 28th to midnight of the 30th
        // lasts 47 hours. Counting full 24-hour spans would give 1 and the label for yesterday.
        QTest::newRow("across a clock change, two days")
            << local(2026, 3, 28, 1, 0) << QDate(2026, 3, 30) << "28 марта";
    }
    void dayLabels() {
        QFETCH(QDateTime, at);
        QFETCH(QDate, today);
        QFETCH(QString, label);
        QCOMPARE(dayLabel(at, today), label);
    }

    void runs_data() {
        QTest::addColumn<int>("secondsApart");
        QTest::addColumn<bool>("sameSender");
        QTest::addColumn<bool>("oneRun");
        QTest::newRow("4 min") << 240 << true << true;
        QTest::newRow("4 min 59 s") << 299 << true << true;
        // The limit is exclusive: 299 seconds still joins the two messages, 300 already splits
        // them.
        QTest::newRow("5 min") << 300 << true << false;
        // Ten seconds is well inside the limit, so the sender alone causes the split.
        QTest::newRow("another sender") << 10 << false << false;
    }
    void runs() {
        QFETCH(int, secondsApart);
        QFETCH(bool, sameSender);
        QFETCH(bool, oneRun);
        const QDateTime t = local(2026, 3, 10, 12, 0);
        const Message a = msg("a", "u1", t);
        const Message b = msg("b", sameSender ? "u1" : "u2", t.addSecs(secondsApart));
        const QList<MessageListRow> rows = buildRows({&a, &b}, t.date());
        QCOMPARE(rows.size(), 3); // one day label
        // Both sides of the joint must agree: when the run breaks, the first message closes its
        // run and the second opens a new one. The outer edges checked below hold in either case.
        QCOMPARE(rows[1].lastInRun, !oneRun);
        QCOMPARE(rows[2].firstInRun, !oneRun);
        QVERIFY(rows[1].firstInRun);
        QVERIFY(rows[2].lastInRun);
    }

    // Same sender and only 20 seconds from first to last, so without the service message in the
    // middle these would be one run.
    void serviceBreaksRunsOnBothSides() {
        const QDateTime t = local(2026, 3, 10, 12, 0);
        const Message a = msg("a", "u1", t);
        const Message s = msg("s", "u1", t.addSecs(10), "service");
        const Message b = msg("b", "u1", t.addSecs(20));
        const QList<MessageListRow> rows = buildRows({&a, &s, &b}, t.date());
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[2].kind, MessageListRow::Kind::Service);
        // Row 0 is the day label, so rows 1 to 3 are the messages, and each is a run of its own.
        QVERIFY(rows[1].firstInRun && rows[1].lastInRun);
        QVERIFY(rows[2].firstInRun && rows[2].lastInRun);
        QVERIFY(rows[3].firstInRun && rows[3].lastInRun);
    }

    // The messages are 60 seconds apart and from one sender, so the date change alone breaks the
    // run. Expected order: yesterday's label, a, today's label, b.
    void midnightGetsADayLabelBetweenNeighbours() {
        const Message a = msg("a", "u1", local(2026, 3, 9, 23, 59, 30));
        const Message b = msg("b", "u1", local(2026, 3, 10, 0, 0, 30));
        const QList<MessageListRow> rows = buildRows({&a, &b}, QDate(2026, 3, 10));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].dayLabel, QStringLiteral("Вчера"));
        QCOMPARE(rows[2].kind, MessageListRow::Kind::Day);
        QCOMPARE(rows[2].dayLabel, QStringLiteral("Сегодня"));
        QVERIFY(rows[1].lastInRun);
        QVERIFY(rows[3].firstInRun);
    }

    // The kind column is a set of words that emptyHints() turns into facts, not a chat type.
    void emptyHints_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<EmptyHint::Action>("action");
        QTest::newRow("system")
            << "system"
            << "Служебные уведомления"
            << "Здесь появляются уведомления о входе в аккаунт и ответы поддержки. Напиши сюда, "
               "если нужна помощь."
            << EmptyHint::Action::None;
        QTest::newRow("bot") << "bot"
                             << "Погодный бот"
                             << "Это бот. Нажми «Старт», чтобы начать." << EmptyHint::Action::Start;
        QTest::newRow("blocked bot has no start") << "blocked bot"
                                                  << "Погодный бот"
                                                  << "Присылаю погоду" << EmptyHint::Action::None;
        QTest::newRow("group") << "group"
                               << "Сообщений пока нет"
                               << "Напиши первым — поздоровайся с участниками 👋" << EmptyHint::Action::None;
        QTest::newRow("direct") << "direct"
                                << "Сообщений пока нет"
                                << "Отправь Борис первое сообщение 🙂"
                                << EmptyHint::Action::Greetings;
        // Blocking the peer takes away the greetings but leaves the text, and encryption adds a
        // second line to it.
        QTest::newRow("direct, sealed, blocked peer")
            << "direct e2e blocked"
            << "Сообщений пока нет"
            << "Отправь Борис первое сообщение 🙂\n🔒 Переписка "
               "защищена сквозным шифрованием"
            << EmptyHint::Action::None;
        QTest::newRow("own channel") << "channel"
                                     << "Пока нет публикаций"
                                     << "Напиши первый пост — его увидят все подписчики"
                                     << EmptyHint::Action::None;
        QTest::newRow("read-only channel") << "channel read-only"
                                           << "Пока нет публикаций"
                                           << "Здесь появятся посты канала" << EmptyHint::Action::None;
        QTest::newRow("unknown type counts as direct")
            << "odd"
            << "Сообщений пока нет"
            << "Отправь Борис первое сообщение 🙂"
            << EmptyHint::Action::Greetings;
    }
    void emptyHints() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(EmptyHint::Action, action);
        EmptyHintFacts f;
        // Stays true for the blocked rows, so their missing action comes from blockedByMe and not
        // from this flag.
        f.canSend = !kind.contains("read-only");
        f.isSystem = kind == "system";
        f.isBot = kind.contains("bot");
        f.title = f.isBot ? "Погодный бот" : "Борис";
        f.blockedByMe = kind.contains("blocked");
        f.peerBio = kind == "blocked bot" ? "Присылаю погоду" : "";
        // The system and bot rows fall through to "direct" here yet expect their own hints, so
        // those flags must win over the type. The odd row gets "secret", a type the hint treats
        // like a direct chat.
        f.type = kind.startsWith("group")     ? "group"
                 : kind.startsWith("channel") ? "channel"
                 : kind == "odd"              ? "secret"
                                              : "direct";
        f.e2eOn = kind.contains("e2e");
        const EmptyHint hint = emptyHintFor(f);
        QCOMPARE(hint.title, title);
        QCOMPARE(hint.text, text);
        QCOMPARE(hint.action, action);
    }

    // One message is changed step by step; the file name set early on stays in place, so the later
    // previews also show that kind decides which field is used.
    void previewsAndAuthors() {
        Message m = msg("a", "u2", QDateTime::currentDateTime(), "file");
        QCOMPARE(previewOf(m), QStringLiteral("📎 Файл"));
        m.fileName = QStringLiteral("отчёт.pdf");
        QCOMPARE(previewOf(m), QStringLiteral("📎 отчёт.pdf"));
        m.kind = "location";
        QCOMPARE(previewOf(m), QStringLiteral("📍 Геолокация"));
        m.kind = "gift";
        QCOMPARE(previewOf(m), QStringLiteral("🎁 Подарок"));
        m.kind = "text";
        m.text = "Привет";
        QCOMPARE(previewOf(m), QStringLiteral("Привет"));

        m.mine = true;
        QCOMPARE(authorOf(m, false, "Новости"), QStringLiteral("Вы"));
        QCOMPARE(authorOf(m, true, "Новости"), QStringLiteral("Новости")); // a channel's own post
        m.mine = false;
        m.senderName = "";
        // With an empty sender name, the title passed in stands in for the author.
        QCOMPARE(authorOf(m, false, "Борис"), QStringLiteral("Борис"));
    }
};

QUORVANE_TEST(ConversationListRulesTest)
#include "rules_test.moc"
