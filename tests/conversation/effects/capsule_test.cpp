/*
 * Checks the sealed capsule card in three settings: its text helpers alone, the card alone, and
 * the card in a chat screen backed by a test server. A card depends on a clock, which FakeClock
 * replaces so that a test can jump over days, and on a repeating timer, which still runs in real
 * time but at a tenth of its length. A test therefore moves the clock and then waits for a tick,
 * because the card opens on ticks. The clock and the time scale are static hooks shared by all
 * cards, so whoever changes them must put them back.
 */
#include "../screen/screen_fixture.h"
#include "ui_fixtures.h"
#include "conversation/capsule_card.h"
#include "media/message_media.h"
#include "test_registry.h"
#include "ui/haptics.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

using namespace screentest;

namespace {

// A clock the test moves by hand.
struct FakeClock {
    QDateTime now = QDateTime(QDate(2031, 3, 5), QTime(9, 0));
    FakeClock() {
        // The hook captures this object, so it must not be copied or moved while installed. A new
        // value in now is seen at the card's next reading. Tests declare it before the card, so
        // the hook outlasts a card on the stack.
        CapsuleSealed::setClockForTests([this] { return now; });
    }
    ~FakeClock() { CapsuleSealed::setClockForTests({}); }
};

int hapticsOf(Haptics::Kind kind) {
    return Haptics::instance().count(kind);
}

// Cards tick every 100 ms and open in 110 ms.
constexpr double kScale = 0.1;
constexpr int kTickMs = int(1000 * kScale);

// Counts the ticks of a card (after the card has handled each one).
std::unique_ptr<QSignalSpy> ticksOf(CapsuleSealed* card) {
    // Slots run in the order they were connected, and the card connected its own first, which is
    // why the spy counts last. A missing card or timer gives null, and the callers check for it.
    QTimer* timer = card ? card->findChild<QTimer*>() : nullptr;
    return timer ? std::make_unique<QSignalSpy>(timer, &QTimer::timeout) : nullptr;
}

// A limit for what takes the given number of ticks on an idle machine.
int ticking(double ticks) {
    return testsupport::patientMs(int(ticks * kTickMs));
}

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

} // namespace

class CapsuleTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void left_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("day and hour") << kDay + kHour + kMinute << "1 д 1 ч";
        QTest::newRow("days") << 2 * kDay + 3 * kHour + 59 * kMinute << "2 д 3 ч";
        QTest::newRow("hours") << 3 * kHour + 5 * kMinute + 59 * kSecond << "3 ч 05 мин";
        QTest::newRow("one hour") << kHour << "1 ч 00 мин";
        QTest::newRow("minutes") << 59 * kMinute + 7 * kSecond + 500 << "59:07";
        QTest::newRow("under a second") << qint64(999) << "00:00";
        QTest::newRow("zero") << qint64(0) << "00:00";
        // Zero still counts as time left; the wording changes at the first negative millisecond.
        QTest::newRow("past") << qint64(-1) << "сейчас откроется";
        QTest::newRow("long past") << -3 * kDay << "сейчас откроется";
    }
    void left() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(media::_capsuleLeft(ms), text);
    }

    void date_data() {
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("text");
        const QStringList names{"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
        // The month number also serves as the day and, by its last digit, as the hour: 12 gives 12
        // December, 02:07. The last digit keeps the hour below ten, so the zero written in the
        // pattern fits every row.
        for (int m = 1; m <= 12; ++m)
            QTest::newRow(qPrintable(names.at(m - 1)))
                << m << QStringLiteral("%1 %2 2031, 0%3:07").arg(m).arg(names.at(m - 1)).arg(m % 10);
    }
    void date() {
        QFETCH(int, month);
        QFETCH(QString, text);
        QCOMPARE(media::_capsuleDate(QDateTime(QDate(2031, month, month), QTime(month % 10, 7))), text);
        // Given in another zone, the time is written in local time.
        const QDateTime local(QDate(2031, month, month), QTime(month % 10, 7));
        QCOMPARE(media::_capsuleDate(local.toUTC()), text);
    }
};
QUORVANE_TEST(CapsuleTextsTest)

class CapsuleCardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        testsupport::freshInstall();
        setMotion(true, false);
        Haptics::instance().resetCounts();
        CapsuleSealed::setTimeScaleForTests(kScale);
    }
    void cleanup() {
        setMotion(true, false);
        CapsuleSealed::setTimeScaleForTests(1);
    }

    void percentageInWholeSeconds_data() {
        QTest::addColumn<qint64>("afterSendMs");
        QTest::addColumn<QString>("percent");
        QTest::newRow("at sending") << qint64(0) << "0%";
        QTest::newRow("not a whole second") << qint64(999) << "0%";
        QTest::newRow("one second") << qint64(1000) << "1%";
        QTest::newRow("half way") << qint64(50'900) << "50%";
        // Seconds are cut to whole ones before the share is taken: 99.6 s counts as 99 of 100, so
        // the card can't show 100% before it is due.
        QTest::newRow("rounds") << qint64(99'600) << "99%";
        QTest::newRow("at opening") << qint64(100'000) << "100%";
        QTest::newRow("past") << qint64(500'000) << "100%";
    }
    void percentageInWholeSeconds() {
        QFETCH(qint64, afterSendMs);
        QFETCH(QString, percent);
        FakeClock clock;
        const QDateTime sent = clock.now;
        // The capsule spans 100 seconds, so each whole second is worth one per cent. percent()
        // must read the clock anew, as it moves after this.
        CapsuleSealed card(sent.addSecs(100), sent, {});
        clock.now = sent.addMSecs(afterSendMs);
        QCOMPARE(card.percent(), percent);
    }

    void sentAfterItsOpeningShowsFull() {
        FakeClock clock;
        // The span is -5 seconds here and zero for the next card. Neither gives a meaningful share
        // of elapsed time, so both must come out as full.
        CapsuleSealed late(clock.now.addSecs(-5), clock.now, {});
        QCOMPARE(late.percent(), QStringLiteral("100%"));
        CapsuleSealed same(clock.now, clock.now, {});
        QCOMPARE(same.percent(), QStringLiteral("100%"));
    }

    void countsDownWithTheClock() {
        FakeClock clock;
        const QDateTime sent = clock.now;
        CapsuleSealed card(sent.addSecs(2 * 86400 + 3 * 3600 + 10), sent, {});
        QCOMPARE(card.left(), QStringLiteral("2 д 3 ч"));
        QCOMPARE(card.title(), QStringLiteral("Капсула времени"));
        QCOMPARE(card.status(), QStringLiteral("запечатана"));
        QCOMPARE(card.caption(), QStringLiteral("Откроется 7 марта 2031, 12:00"));
        // The 10 seconds of the original span plus the 50 taken off here leave exactly 60, so the
        // text goes from days to 01:00.
        clock.now = sent.addSecs(2 * 86400 + 3 * 3600 - 50);
        QCOMPARE(card.left(), QStringLiteral("01:00"));
    }

    void opensOnceAfterTheAnimation() {
        FakeClock clock;
        int opened = 0;
        auto* card = new CapsuleSealed(clock.now.addSecs(30), clock.now.addSecs(-30), [&] { ++opened; });
        card->show();
        QVERIFY(card->idleMoving());
        const auto ticks = ticksOf(card);
        QVERIFY(ticks);
        QTRY_VERIFY_WITH_TIMEOUT(ticks->size() >= 1, ticking(2)); // a tick before the time: nothing happens
        QCOMPARE(opened, 0);
        QVERIFY(!card->opened());
        // One second past the 30 the card was given. Opening then comes in two stages: a tick
        // marks the card opened with a Medium haptic, and the callback and the Heavy haptic follow
        // once the animation has run.
        clock.now = clock.now.addSecs(31);
        QTRY_VERIFY_WITH_TIMEOUT(card->opened(), ticking(2));
        QCOMPARE(hapticsOf(Haptics::Kind::Medium), 1);
        QCOMPARE(opened, 0);
        QTRY_VERIFY(card->openValue() > 0);
        QCOMPARE(card->title(), QStringLiteral("Открывается…"));
        QCOMPARE(card->status(), QStringLiteral("печать снята"));
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, ticking(15));
        QCOMPARE(hapticsOf(Haptics::Kind::Heavy), 1);
        // Taken after the callback, so the two further ticks are sure to find a card that has
        // already opened. A card that acted on each overdue tick would raise the counts below.
        const qsizetype ticked = ticks->size();
        QTRY_VERIFY_WITH_TIMEOUT(ticks->size() >= ticked + 2, ticking(3)); // later ticks open nothing more
        QCOMPARE(opened, 1);
        QCOMPARE(hapticsOf(Haptics::Kind::Medium), 1);
        delete card;
    }

    void energySavingOpensAtOnce() {
        FakeClock clock;
        setMotion(true, true);
        int opened = 0;
        CapsuleSealed card(clock.now.addSecs(1), clock.now.addSecs(-60), [&] { ++opened; });
        card.show();
        QVERIFY(!card.idleMoving());
        clock.now = clock.now.addSecs(2);
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, ticking(2));
        QCOMPARE(card.openValue(), 0.0);
        QCOMPARE(hapticsOf(Haptics::Kind::Medium), 1);
        QCOMPARE(hapticsOf(Haptics::Kind::Heavy), 0);
    }

    void pastCapsuleOpensAtTheFirstTick() {
        FakeClock clock;
        setMotion(false, false);
        int opened = 0;
        qint64 openedAt = -1;
        qsizetype ticksBefore = -1;
        // Declared before the card because the callback reads it. It is filled in once the card
        // and its timer exist, before the event loop can deliver a tick, and is destroyed after
        // the card.
        std::unique_ptr<QSignalSpy> ticks;
        QElapsedTimer since; // started before the card's timer
        since.start();
        CapsuleSealed card(clock.now.addSecs(-60), clock.now.addSecs(-600), [&] {
            ++opened;
            openedAt = since.elapsed();
            ticksBefore = ticks->size(); // the spy hears of a tick after the card
        });
        ticks = ticksOf(&card);
        QVERIFY(ticks);
        card.show();
        QCOMPARE(card.left(), QStringLiteral("сейчас откроется"));
        QCOMPARE(card.percent(), QStringLiteral("100%"));
        QCOMPARE(opened, 0); // not at once
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, ticking(2));
        // At the first tick, and no sooner (a coarse timer may fire up to 5 % early; elapsed() drops the
        // fraction of its last millisecond).
        QCOMPARE(ticksBefore, qsizetype(0));
        // With a 100 ms tick the lower bound is 94 ms: 95 after the timer's 5 %, less one for the
        // dropped fraction.
        QVERIFY2(openedAt >= kTickMs * 0.95 - 1, qPrintable(QString::number(openedAt)));
    }

    void paintsEveryPhase() {
        FakeClock clock;
        CapsuleSealed card(clock.now.addSecs(3600), clock.now.addSecs(-3600), {});
        card.resize(card.sizeHint());
        for (double open : {0.0, 0.35, 0.8, 1.0}) {
            card.setFrameForTests(0.3, open);
            const QImage picture = card.grab().toImage();
            QVERIFY(!picture.isNull());
            // The card's middle is painted (violet), whatever the phase.
            QVERIFY(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)) > 200);
        }
    }
};
QUORVANE_TEST(CapsuleCardTest)

class CapsuleChatTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    QJsonObject capsule(const QString& id, qint64 openInMs) {
        QJsonObject m = seed::message(ss.s.server->data(), id, "c1", "u2", "Открыто!", 600);
        m["sealed"] = true;
        m["effect"] = "confetti";
        // Counted from the real clock, so the tests set FakeClock to the current time first. The
        // sealed flag is true even for a negative offset; a past open_at is what lets cap1 come
        // back opened.
        m["open_at"] = QDateTime::currentDateTimeUtc().addMSecs(openInMs).toString(Qt::ISODateWithMs);
        return m;
    }

    static CapsuleSealed* cardOf(ChatScreen* screen, const QString& id) {
        MessageBubble* bubble = screen->bubbleFor(id);
        // Null means either no bubble or a bubble without a card, so a test that waits for the
        // card to go must check separately that the bubble remains.
        return bubble ? bubble->findChild<CapsuleSealed*>() : nullptr;
    }

    int loads() { return ss.s.requestCount("GET", "/chats/c1/messages"); }

private Q_SLOTS:
    void init() {
        CapsuleSealed::setTimeScaleForTests(kScale);
        ss.begin();
    }
    void cleanup() {
        ss.end();
        CapsuleSealed::setTimeScaleForTests(1);
    }

    // The capsule is due a day from now until the client's clock and the server pass that day.
    void reloadBringsTheOpenedMessage() {
        FakeClock clock;
        clock.now = QDateTime::currentDateTime();
        ss.s.server->data().messages["c1"] = QJsonArray{capsule("cap1", kDay)};
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        QVERIFY(cardOf(screen, "cap1"));
        QVERIFY(screen->bubbleFor("cap1")->metaParts().effect.isEmpty()); // no chip while sealed
        const int before = loads();
        // Both sides must change before the event loop runs again: the next tick finds the capsule
        // due and asks the server, which by then has to hold the past open_at.
        ss.s.server->data().messages["c1"] = QJsonArray{capsule("cap1", -kMinute)};
        clock.now = clock.now.addDays(2);
        QTRY_VERIFY_WITH_TIMEOUT(!cardOf(screen, "cap1"), ticking(20));
        QCOMPARE(loads(), before + 1);
        QVERIFY(screen->bubbleFor("cap1"));
        QVERIFY(!screen->controller()->find("cap1")->sealed);
    }

    void stillSealedKeepsCountingWithoutAnotherReload() {
        FakeClock clock;
        clock.now = QDateTime::currentDateTime();
        const QJsonObject sealed = capsule("cap2", kDay);
        ss.s.server->data().messages["c1"] = QJsonArray{sealed};
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        // Used as a canned answer rather than a failure: status 200 with the same sealed message.
        // The anchored pattern leaves requests to other paths alone.
        TestServer::Fault fault;
        fault.method = "GET";
        fault.path = QRegularExpression("^/chats/c1/messages$");
        fault.status = 200;
        fault.body = QJsonDocument(QJsonArray{sealed}).toJson(QJsonDocument::Compact);
        fault.headers = {{"Content-Type", "application/json"}};
        ss.s.server->addFault(fault);
        const int before = loads();
        clock.now = clock.now.addDays(2); // due here; the server still holds it sealed
        QTRY_COMPARE_WITH_TIMEOUT(loads(), before + 1, ticking(20));
        // The card is looked up only after loading ends, because the reload may replace the bubble
        // and with it the card and its timer.
        QTRY_VERIFY(!screen->controller()->loading());
        CapsuleSealed* card = cardOf(screen, "cap2");
        QVERIFY(card);
        const auto ticks = ticksOf(card);
        QVERIFY(ticks);
        QTRY_VERIFY_WITH_TIMEOUT(ticks->size() >= 3, ticking(4)); // later ticks load nothing more
        QCOMPARE(loads(), before + 1);
        QCOMPARE(card->left(), QStringLiteral("сейчас откроется"));
    }
};
QUORVANE_TEST(CapsuleChatTest)

#include "capsule_test.moc"
