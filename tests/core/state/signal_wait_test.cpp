/*
 * Checks how a coroutine that awaits a signal is woken: by the signal, by its time limit or by the
 * death of the sender. The tests start a waiter that writes its outcome into a local variable,
 * cause the event, and then spin the event loop until the outcome appears. The task stays in a
 * named variable meanwhile, and the variables it writes to are declared before it so that they
 * outlive it.
 */
#include "core/signal_wait.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <memory>

namespace {

using Wake = SignalWake<std::tuple<int, QString>>;

// Waits for its own signal the way a recorder or a player does, and keeps what it heard.
class Beacon : public QObject {
    Q_OBJECT
public:
    QCoro::Task<Wake> listen(std::chrono::milliseconds limit) {
        Wake wake = co_await awaitSignal(this, &Beacon::rang, limit);
        // This check must come before the member write: once the sender is gone, `this` dangles,
        // while `wake` lives in the coroutine's own frame and can still be returned.
        if (wake.gone()) co_return wake;
        m_heard = wake.fired(); // a member written after the wait: only while the object lives
        co_return wake;
    }
    bool heard() const { return m_heard; }

Q_SIGNALS:
    void rang(int number, const QString& text);

private:
    bool m_heard = false;
};

enum class Act { Ring, Nothing, Delete, RingThenDelete };

} // namespace

Q_DECLARE_METATYPE(Act)
Q_DECLARE_METATYPE(Woken)

class SignalWaitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waiterAlwaysResumes_data() {
        QTest::addColumn<Act>("act");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<Woken>("expected");
        // An hour cannot run out within the test's two-second wait, so just the 20 ms row can end
        // by time-out.
        const int hour = 3'600'000;
        QTest::newRow("signal") << Act::Ring << hour << Woken::Signal;
        QTest::newRow("signal, no limit") << Act::Ring << -1 << Woken::Signal;
        QTest::newRow("time-out") << Act::Nothing << 20 << Woken::TimeOut;
        QTest::newRow("destroyed") << Act::Delete << hour << Woken::Gone;
        QTest::newRow("destroyed, no limit") << Act::Delete << -1 << Woken::Gone;
        // The resume comes from the event loop: an object gone by then is gone for the waiter too.
        QTest::newRow("destroyed after its signal") << Act::RingThenDelete << hour << Woken::Gone;
    }
    void waiterAlwaysResumes() {
        QFETCH(Act, act);
        QFETCH(int, limitMs);
        QFETCH(Woken, expected);
        auto* beacon = new Beacon;
        // Turns null when the beacon is deleted, so its fate can be checked without touching the
        // raw pointer.
        QPointer<Beacon> alive(beacon);
        std::optional<Wake> got;
        // Captures nothing: parameters are kept in the coroutine frame, whereas captures would
        // live in the lambda object.
        auto caller = [](Beacon* b, int limit, std::optional<Wake>& out) -> QCoro::Task<> {
            out = co_await b->listen(std::chrono::milliseconds(limit));
        };
        // The task runs at once up to its first suspension, so the wait is already set up when the
        // signal is emitted below.
        auto running = caller(beacon, limitMs, got);
        QVERIFY(!got);
        if (act == Act::Ring || act == Act::RingThenDelete) Q_EMIT beacon->rang(7, QStringLiteral("семь"));
        if (act == Act::Delete || act == Act::RingThenDelete) delete beacon;
        // Never inside the emitter's call or the destructor.
        QVERIFY(!got);
        QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 2000);
        QCOMPARE(got->how, expected);
        QCOMPARE(got->fired(), expected == Woken::Signal);
        QCOMPARE(got->timedOut(), expected == Woken::TimeOut);
        QCOMPARE(got->gone(), expected == Woken::Gone);
        if (expected == Woken::Signal) {
            QCOMPARE(got->arg<0>(), 7);
            QCOMPARE(got->arg<1>(), QStringLiteral("семь"));
        }
        QCOMPARE(bool(alive), act != Act::Delete && act != Act::RingThenDelete);
        if (alive) {
            QCOMPARE(alive->heard(), expected == Woken::Signal);
            delete beacon;
        }
    }

    void objectGoneBeforeTheWait() {
        std::optional<Wake> got;
        auto caller = [](std::optional<Wake>& out) -> QCoro::Task<> {
            Beacon* none = nullptr;
            out = co_await awaitSignal(none, &Beacon::rang, std::chrono::hours(1));
        };
        auto running = caller(got);
        // No event loop has run here: with a null object the wait ends during the call itself.
        QVERIFY(got);
        QVERIFY(got->gone());
        QVERIFY(!got->args);
    }

    void laterSignalsAfterTheWakeAreIgnored() {
        Beacon beacon;
        int resumes = 0;
        auto caller = [](Beacon& b, int& count) -> QCoro::Task<> {
            const Wake wake = co_await awaitSignal(&b, &Beacon::rang, std::chrono::hours(1));
            if (wake.fired()) ++count;
        };
        auto running = caller(beacon, resumes);
        // Both signals come before the loop runs again, so the second finds a waiter already due
        // to wake; the count must be 1, not 2.
        Q_EMIT beacon.rang(1, QString());
        Q_EMIT beacon.rang(2, QString());
        QTRY_COMPARE(resumes, 1);
        // A second resume of the finished waiter would be a use after free.
        QCoreApplication::processEvents();
        QCOMPARE(resumes, 1);
    }
};

QUORVANE_TEST(SignalWaitTest)
#include "signal_wait_test.moc"
