#include "../screen/screen_fixture.h"
#include "conversation/capsule_card.h"
#include "media/message_media.h"
#include "test_registry.h"
#include "ui/haptics.h"

using namespace screentest;

namespace {

// A clock the test moves by hand.
struct FakeClock {
    QDateTime now = QDateTime(QDate(2031, 3, 5), QTime(9, 0));
    FakeClock() {
        CapsuleSealed::setClockForTests([this] { return now; });
    }
    ~FakeClock() { CapsuleSealed::setClockForTests({}); }
};

void setMotion(bool animations, bool energySaving) {
    appState().setChatSettings({.animations = animations});
    appState().setDeviceSettings({.energySaving = energySaving});
}

int hapticsOf(Haptics::Kind kind) {
    return Haptics::instance().count(kind);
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
    }
    void cleanup() { setMotion(true, false); }

    void percentageInWholeSeconds_data() {
        QTest::addColumn<qint64>("afterSendMs");
        QTest::addColumn<QString>("percent");
        QTest::newRow("at sending") << qint64(0) << "0%";
        QTest::newRow("not a whole second") << qint64(999) << "0%";
        QTest::newRow("one second") << qint64(1000) << "1%";
        QTest::newRow("half way") << qint64(50'900) << "50%";
        QTest::newRow("rounds") << qint64(99'600) << "99%";
        QTest::newRow("at opening") << qint64(100'000) << "100%";
        QTest::newRow("past") << qint64(500'000) << "100%";
    }
    void percentageInWholeSeconds() {
        QFETCH(qint64, afterSendMs);
        QFETCH(QString, percent);
        FakeClock clock;
        const QDateTime sent = clock.now;
        CapsuleSealed card(sent.addSecs(100), sent, {});
        clock.now = sent.addMSecs(afterSendMs);
        QCOMPARE(card.percent(), percent);
    }

    void sentAfterItsOpeningShowsFull() {
        FakeClock clock;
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
        clock.now = sent.addSecs(2 * 86400 + 3 * 3600 - 50);
        QCOMPARE(card.left(), QStringLiteral("01:00"));
    }

    void opensOnceAfterTheAnimation() {
        FakeClock clock;
        int opened = 0;
        auto* card = new CapsuleSealed(clock.now.addSecs(30), clock.now.addSecs(-30), [&] { ++opened; });
        card->show();
        QVERIFY(card->idleMoving());
        QTest::qWait(1100); // a tick before the time: nothing happens
        QCOMPARE(opened, 0);
        QVERIFY(!card->opened());
        clock.now = clock.now.addSecs(31);
        QTRY_VERIFY_WITH_TIMEOUT(card->opened(), 1500);
        QCOMPARE(hapticsOf(Haptics::Kind::Medium), 1);
        QCOMPARE(opened, 0);
        QTRY_VERIFY(card->openValue() > 0);
        QCOMPARE(card->title(), QStringLiteral("Открывается…"));
        QCOMPARE(card->status(), QStringLiteral("печать снята"));
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 1500);
        QCOMPARE(hapticsOf(Haptics::Kind::Heavy), 1);
        QTest::qWait(2200); // later ticks open nothing more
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
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 1500);
        QCOMPARE(card.openValue(), 0.0);
        QCOMPARE(hapticsOf(Haptics::Kind::Medium), 1);
        QCOMPARE(hapticsOf(Haptics::Kind::Heavy), 0);
    }

    void pastCapsuleOpensAtTheFirstTick() {
        FakeClock clock;
        setMotion(false, false);
        int opened = 0;
        QElapsedTimer since;
        since.start();
        CapsuleSealed card(clock.now.addSecs(-60), clock.now.addSecs(-600), [&] { ++opened; });
        card.show();
        QCOMPARE(card.left(), QStringLiteral("сейчас откроется"));
        QCOMPARE(card.percent(), QStringLiteral("100%"));
        QTest::qWait(300);
        QCOMPARE(opened, 0);
        QTRY_COMPARE_WITH_TIMEOUT(opened, 1, 1500);
        QVERIFY(since.elapsed() >= 950);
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
        m["open_at"] = QDateTime::currentDateTimeUtc().addMSecs(openInMs).toString(Qt::ISODateWithMs);
        return m;
    }

    static CapsuleSealed* cardOf(ChatScreen* screen, const QString& id) {
        MessageBubble* bubble = screen->bubbleFor(id);
        return bubble ? bubble->findChild<CapsuleSealed*>() : nullptr;
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void reloadBringsTheOpenedMessage() {
        ss.s.server->data().messages["c1"] = QJsonArray{capsule("cap1", 1500)};
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        QVERIFY(cardOf(screen, "cap1"));
        QVERIFY(screen->bubbleFor("cap1")->metaParts().effect.isEmpty()); // no chip while sealed
        const int loads = ss.s.requestCount("GET", "/chats/c1/messages");
        QTRY_VERIFY_WITH_TIMEOUT(!cardOf(screen, "cap1"), 5000);
        QCOMPARE(ss.s.requestCount("GET", "/chats/c1/messages"), loads + 1);
        QVERIFY(screen->bubbleFor("cap1"));
        QVERIFY(!screen->controller()->find("cap1")->sealed);
    }

    void stillSealedKeepsCountingWithoutAnotherReload() {
        const QJsonObject sealed = capsule("cap2", 1200);
        ss.s.server->data().messages["c1"] = QJsonArray{sealed};
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"));
        QVERIFY(screen);
        TestServer::Fault fault;
        fault.method = "GET";
        fault.path = QRegularExpression("^/chats/c1/messages$");
        fault.status = 200;
        fault.body = QJsonDocument(QJsonArray{sealed}).toJson(QJsonDocument::Compact);
        fault.headers = {{"Content-Type", "application/json"}};
        ss.s.server->addFault(fault);
        const int loads = ss.s.requestCount("GET", "/chats/c1/messages");
        QTRY_COMPARE_WITH_TIMEOUT(ss.s.requestCount("GET", "/chats/c1/messages"), loads + 1, 4000);
        QTest::qWait(2500);
        QCOMPARE(ss.s.requestCount("GET", "/chats/c1/messages"), loads + 1);
        CapsuleSealed* card = cardOf(screen, "cap2");
        QVERIFY(card);
        QCOMPARE(card->left(), QStringLiteral("сейчас откроется"));
    }
};
QUORVANE_TEST(CapsuleChatTest)

#include "capsule_test.moc"
