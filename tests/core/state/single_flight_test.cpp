/*
 * Checks two coroutine helpers: one lets overlapping callers share a single run and its result or
 * error, the other starts a task nobody has to await and keeps its errors in. The work under test
 * counts its starts or sets a flag, and mostly pauses on a short timer so that callers overlap.
 * The blocking await helper drives the event loop until the outer task ends.
 */
#include "core/async.h"
#include "core/errors.h"
#include "test_registry.h"
#include "test_support.h"

#include <QCoroTimer>
#include <QTest>

using testsupport::await;

class SingleFlightTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void concurrentCallersShareOneRun() {
        SingleFlight<int> flight;
        int starts = 0;
        auto slowAnswer = [&]() -> QCoro::Task<int> {
            // Counted before the pause, so even a run that overlapped another one would show.
            ++starts;
            QTimer timer;
            timer.start(50);
            co_await timer;
            co_return 42;
        };
        QList<int> results;
        auto caller = [&]() -> QCoro::Task<> { results << co_await flight.run(slowAnswer); };
        // All three callers start before the first is awaited. Awaiting each one as it is made
        // would run them in turn and give three starts.
        auto all = [&]() -> QCoro::Task<> {
            auto a = caller();
            auto b = caller();
            auto c = caller();
            co_await a;
            co_await b;
            co_await c;
        };
        await(all());
        QCOMPARE(starts, 1);
        QCOMPARE(results, (QList<int>{42, 42, 42}));
        QVERIFY(!flight.pending());

        // A later caller starts a new run.
        QCOMPARE(await(flight.run(slowAnswer)), 42);
        QCOMPARE(starts, 2);
    }

    void failureReachesEveryWaiter() {
        SingleFlight<int> flight;
        auto failing = []() -> QCoro::Task<int> {
            QTimer timer;
            timer.start(20);
            // The pause lets the second caller join before the error is thrown; without it the
            // first run would be over by then.
            co_await timer;
            throw ApiException(QStringLiteral("нет"), 500);
        };
        int failures = 0;
        auto caller = [&]() -> QCoro::Task<> {
            try {
                co_await flight.run(failing);
            } catch (const ApiException& e) {
                if (e.statusCode == 500)
                    ++failures;
            }
        };
        auto all = [&]() -> QCoro::Task<> {
            auto a = caller();
            auto b = caller();
            co_await a;
            co_await b;
        };
        await(all());
        QCOMPARE(failures, 2);
        QVERIFY(!flight.pending());
    }

    void fireAndForgetKeepsFailuresInside_data() {
        QTest::addColumn<bool>("afterWait");
        QTest::newRow("fails at once") << false;
        QTest::newRow("fails after a wait") << true;
    }
    // The error is thrown either in the first stretch, inside the call, or after a resume from the
    // event loop; these reach the helper by different ways.
    void fireAndForgetKeepsFailuresInside() {
        QFETCH(bool, afterWait);
        bool reachedFailure = false;
        auto failing = [&]() -> QCoro::Task<> {
            if (afterWait) {
                QTimer timer;
                timer.start(20);
                co_await timer;
            }
            reachedFailure = true;
            throw ApiException(QStringLiteral("нет"), 500);
        };
        // Awaiting the started step shows whether its error got out.
        bool escaped = false;
        try {
            await(fireAndForget(failing));
        } catch (...) {
            escaped = true;
        }
        QVERIFY(reachedFailure);
        QVERIFY(!escaped);
    }

    void fireAndForgetRunsOnWhenDropped() {
        bool finished = false;
        // The returned task is dropped here, yet the body must still resume. It writes to
        // `finished` by reference, so the test has to stay until that happens.
        fireAndForget([&]() -> QCoro::Task<> {
            QTimer timer;
            timer.start(20);
            co_await timer;
            finished = true;
        });
        // The timer needs the event loop, which has not run yet.
        QVERIFY(!finished);
        QTRY_VERIFY(finished);
    }
};

QUORVANE_TEST(SingleFlightTest)
#include "single_flight_test.moc"
