/*
 * Checks how a PIN is hashed and matched, and when AppState closes and opens its lock. The hash
 * tests use static functions; the lock tests drive the AppState singleton through pause, resume,
 * lock and unlock calls, and restart it to see what a stored passcode does at the next start.
 * Moments of pausing and resuming are passed in as arguments, so an hour away costs no waiting.
 */
#include "core/app_state.h"
#include "core/io/prefs_store.h"
#include "test_registry.h"
#include "test_support.h"

#include <QFile>
#include <QPasswordDigestor>
#include <QSignalSpy>
#include <QTest>

using testsupport::await;

namespace {
// The stored form of a PIN derived with the given number of rounds, as a tampered file might hold it.
QString storedWithRounds(const QString& pin, qint64 rounds) {
    // A fixed salt, so that rows differ by their round count and not by chance.
    const QByteArray salt("0123456789abcdef");
    // Only the derivation is clamped; the text below carries the count as given. From 1 to 2 000
    // 000 the hash is therefore right for its count, and a refusal of 99 999 or 1 000 001 can come
    // only from the bounds. For -120 000 one round is run, and for 5 000 000 000 two million,
    // which keeps the value within int and the test short.
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, pin.toUtf8(), salt, int(std::clamp<qint64>(rounds, 1, 2'000'000)), 32);
    // Four fields joined by dollar signs: scheme, rounds, salt and hash. Base64 has no dollar
    // sign, so splitting on it cannot cut a field in two.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(QString::number(rounds), QString::fromLatin1(salt.toBase64()),
             QString::fromLatin1(hash.toBase64()));
}
} // namespace

class PasscodeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The stores are emptied first, so that an AppState loading after the reset finds no passcode
    // from an earlier test.
    void init() {
        testsupport::resetStores();
        AppState::resetForTests();
    }

    void hashIsSaltedAndSlow() {
        const QString a = AppState::hashPin("1234");
        const QString b = AppState::hashPin("1234");
        QVERIFY(a != b); // a fresh salt each time
        const QStringList parts = a.split('$');
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], QStringLiteral("pbkdf2-sha256"));
        // The same floor as in the table of round counts below; a fresh hash under it would be
        // refused by pinMatches.
        QVERIFY(parts[1].toInt() >= 100000);
        QVERIFY(!a.contains("1234"));
        QVERIFY(AppState::pinMatches("1234", a));
        QVERIFY(AppState::pinMatches("1234", b));
        QVERIFY(!AppState::pinMatches("1235", a));
        QVERIFY(!AppState::pinMatches("1234", "cbf29ce484222325")); // not our form
        // This has the four fields and the right scheme, so it gets past a check of the form alone
        // and must still match nothing.
        QVERIFY(!AppState::pinMatches("1234", "pbkdf2-sha256$0$AAAA$AAAA"));
    }

    // A correct hash with a round count outside 100 000…1 000 000 matches nothing, so a tampered entry
    // can neither weaken the PIN nor hold the unlock screen for seconds.
    void storedRoundCountsOutsideTheBoundsMatchNoPin_data() {
        // The column is 64 bits wide so that 5 000 000 000 reaches the stored text whole.
        QTest::addColumn<qint64>("rounds");
        QTest::addColumn<bool>("matches");
        QTest::newRow("one") << qint64(1) << false;
        QTest::newRow("just below the floor") << qint64(99'999) << false;
        QTest::newRow("the floor") << qint64(100'000) << true;
        QTest::newRow("the ceiling") << qint64(1'000'000) << true;
        QTest::newRow("just above the ceiling") << qint64(1'000'001) << false;
        QTest::newRow("beyond a 32-bit count") << qint64(5'000'000'000) << false;
        QTest::newRow("negative") << qint64(-120'000) << false;
    }
    void storedRoundCountsOutsideTheBoundsMatchNoPin() {
        QFETCH(qint64, rounds);
        QFETCH(bool, matches);
        QCOMPARE(AppState::pinMatches("1234", storedWithRounds("1234", rounds)), matches);
    }

    void nonAsciiPinsAreHashedByTheirBytes() {
        const QString stored = AppState::hashPin(QStringLiteral("пароль"));
        QVERIFY(AppState::pinMatches(QStringLiteral("пароль"), stored));
        // The PIN is not trimmed: a trailing space makes it a different one.
        QVERIFY(!AppState::pinMatches(QStringLiteral("пароль "), stored));
    }

    void setCheckUnlockAndClear() {
        AppState& s = AppState::instance();
        // Without a passcode no PIN is right, so lockNow must do nothing; a lock closed here could
        // not be opened.
        QVERIFY(!s.checkPasscode("1234")); // none set
        s.lockNow();
        QVERIFY(!s.locked());

        s.setPasscode("1234");
        // Setting a passcode does not close the lock; that takes lockNow, time away or a restart.
        QVERIFY(!s.locked());
        QVERIFY(s.checkPasscode("1234"));
        s.lockNow();
        QVERIFY(s.locked());
        s.unlock("0000");
        QVERIFY(s.locked());
        s.unlock("1234");
        QVERIFY(!s.locked());

        // A stored passcode closes the lock at the next start, and still opens with the same PIN.
        AppState& r = testsupport::restartApp();
        QVERIFY(r.locked());
        r.unlock("1234");
        QVERIFY(!r.locked());

        r.clearPasscode();
        QVERIFY(!r.checkPasscode("1234"));
        // The entry has to be gone, not emptied: an empty text under this key keeps the lock
        // closed, as a later test shows.
        QVERIFY(!PrefsStore::instance().contains("passcode"));
        QVERIFY(!testsupport::restartApp().locked());
    }

    void autoLockAfterBeingAway_data() {
        QTest::addColumn<int>("autoLock");
        QTest::addColumn<int>("secondsAway");
        QTest::addColumn<bool>("locks");
        // The setting is in minutes and the limit itself counts as reached: 1 minute is 60 s, so
        // 59 stays open and 60 locks. With 0 minutes any pause is long enough, even one of 0 s.
        QTest::newRow("59 s of 1 min") << 1 << 59 << false;
        QTest::newRow("60 s of 1 min") << 1 << 60 << true;
        QTest::newRow("0 min, at once") << 0 << 0 << true;
        QTest::newRow("5 min, 4:59") << 5 << 299 << false;
        QTest::newRow("60 min, 1 h") << 60 << 3600 << true;
    }
    void autoLockAfterBeingAway() {
        QFETCH(int, autoLock);
        QFETCH(int, secondsAway);
        QFETCH(bool, locks);
        AppState& s = AppState::instance();
        s.setPasscode("1234");
        s.setAutoLock(autoLock);
        const QDateTime left = QDateTime::currentDateTime();
        s.onPaused(left);
        s.onResumed(left.addSecs(secondsAway));
        QCOMPARE(s.locked(), locks);
    }

    void awayTimeCountsFromTheFirstPause() {
        AppState& s = AppState::instance();
        s.setPasscode("1234");
        const QDateTime t0 = QDateTime::currentDateTime();
        s.onPaused(t0);
        s.onPaused(t0.addSecs(50));
        // Counted from the first pause this is 61 s, from the second only 11 s, too short for a
        // one-minute limit. No auto-lock time is set here, so the test relies on a default of at
        // most one minute.
        s.onResumed(t0.addSecs(61));
        QVERIFY(s.locked());
    }

    void noPasscodeNeverLocks() {
        AppState& s = AppState::instance();
        // Zero minutes would lock at once if a passcode were set, so only its absence keeps this
        // open.
        s.setAutoLock(0);
        s.onPaused(QDateTime::currentDateTime());
        s.onResumed(QDateTime::currentDateTime().addSecs(3600));
        QVERIFY(!s.locked());
    }

    // A passcode entry that cannot be used still counts as a passcode: the lock is closed and the
    // PIN is refused. Reading it as no passcode would let a damaged file open the app.
    void unreadablePasscodeKeepsTheLockClosed_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("wrong type") << QByteArray(R"({"int": 1234})");
        QTest::newRow("unknown form") << QByteArray(R"({"blob": "x"})");
        QTest::newRow("empty text") << QByteArray(R"({"text": ""})");
    }
    void unreadablePasscodeKeepsTheLockClosed() {
        QFETCH(QByteArray, entry);
        QFile file(PrefsStore::instance().filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"passcode": )" + entry +
                   R"(, "themeMode": {"text": "bad"}, "accent": {"int": 4282417910}})");
        file.close();
        AppState& s = testsupport::restartApp();
        QVERIFY(s.locked());
        QVERIFY(s.hasPasscode());
        QVERIFY(!s.checkPasscode("1234"));
        // The accent is still read, although the passcode and themeMode entries beside it are
        // unusable: one bad entry does not discard the others.
        QCOMPARE(s.chosenAccent(), QRgb(4282417910u));
        // Saving other settings leaves the entry alone, so the next start is locked too.
        s.setAccent(0xFF10B981);
        QVERIFY(testsupport::restartApp().locked());
    }
};

QUORVANE_TEST(PasscodeTest)
#include "passcode_test.moc"
