/*
 * Checks that attempt() turns a task into an Outcome holding either its value or its failure with
 * a text to show. The helper call() answers 42 or throws through fail(), and step() awaits it and
 * drops the number, so the same cases run for Outcome<int> and Outcome<void>. The afterWait flag
 * decides whether the task ends before its first suspension or after one.
 */
#include "core/attempt.h"
#include "test_registry.h"
#include "test_support.h"

#include <QCoroTimer>
#include <QTest>

#include <stdexcept>

using testsupport::await;

namespace {

enum class Failure { Server, Connection, Timeout, Format, Other };

// Never returns: Other leaves the switch and reaches the final throw, a standard exception that
// stands for a failure of no special kind.
[[noreturn]] void fail(Failure kind) {
    switch (kind) {
    case Failure::Server:
        throw ApiException(QStringLiteral("Этот юзернейм уже занят"), 409);
    case Failure::Connection:
        throw ConnectionError(QStringLiteral("refused"));
    case Failure::Timeout:
        throw TimeoutError();
    case Failure::Format:
        throw FormatError(QStringLiteral("expected a map"));
    case Failure::Other:
        break;
    }
    throw std::runtime_error("disk full");
}

// A server call in miniature: answers or fails, at once or after a turn of the event loop.
QCoro::Task<int> call(std::optional<Failure> failure, bool afterWait) {
    // Without the wait the body runs to its end before the caller gets the task, so the result is
    // already there when attempt() looks at it. With the wait, the zero timer resumes the body
    // from the event loop.
    if (afterWait) {
        QTimer timer;
        timer.start(0);
        co_await timer;
    }
    if (failure) fail(*failure);
    co_return 42;
}

// A failure in call() is thrown again at this co_await and leaves step() as its own.
QCoro::Task<> step(std::optional<Failure> failure, bool afterWait) {
    co_await call(failure, afterWait);
}

} // namespace

class AttemptTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answerIsKept_data() {
        QTest::addColumn<bool>("afterWait");
        QTest::newRow("at once") << false;
        QTest::newRow("after a wait") << true;
    }
    void answerIsKept() {
        QFETCH(bool, afterWait);
        Outcome<int> value = await(attempt(call(std::nullopt, afterWait)));
        QVERIFY(value.ok());
        QCOMPARE(*value, 42);
        QVERIFY(value.error().isEmpty());
        QVERIFY(!value.failure());
        // Taken last, after the other reads of the outcome.
        QCOMPARE(value.take(), 42);

        const Outcome<void> done = await(attempt(step(std::nullopt, afterWait)));
        QVERIFY(done.ok());
        QVERIFY(done.error().isEmpty());
        QVERIFY(!done.failure());
    }

    // Every kind of failure stays inside, gives the text a person sees, and can still be told apart.
    void failureBecomesText_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("afterWait");
        QTest::addColumn<QString>("text");
        // Shared by the rows whose own messages, "expected a map" and "disk full", must not reach
        // the screen.
        const QString wrong = QStringLiteral("Что-то пошло не так");
        QTest::newRow("server refusal")
            << int(Failure::Server) << true << QStringLiteral("Этот юзернейм уже занят");
        QTest::newRow("server refusal at once")
            << int(Failure::Server) << false << QStringLiteral("Этот юзернейм уже занят");
        QTest::newRow("no connection")
            << int(Failure::Connection) << true << QStringLiteral("Нет соединения с сервером");
        QTest::newRow("time-out") << int(Failure::Timeout) << true
                                  << QStringLiteral("Сервер долго не отвечает, попробуй ещё раз");
        QTest::newRow("malformed reply") << int(Failure::Format) << true << wrong;
        QTest::newRow("anything else") << int(Failure::Other) << false << wrong;
    }
    void failureBecomesText() {
        QFETCH(int, kind);
        QFETCH(bool, afterWait);
        QFETCH(QString, text);
        // The table carries the kind as an int, which needs no metatype of its own, and it is
        // turned back here.
        const Failure failure = Failure(kind);

        const Outcome<int> value = await(attempt(call(failure, afterWait)));
        QVERIFY(!value.ok());
        QVERIFY(!value);
        QCOMPARE(value.error(), text);
        QVERIFY(value.failure());
        // Stays 0 unless the kept exception is still an ApiException when rethrown. The server
        // rows thus give 409 and the others 0, which shows that the type survives and not just the
        // text.
        int status = 0;
        try {
            std::rethrow_exception(value.failure());
        } catch (const ApiException& refusal) {
            status = refusal.statusCode;
        } catch (...) {
        }
        QCOMPARE(status, failure == Failure::Server ? 409 : 0);

        // Runs a new task for the form without a value, which must keep the same text and failure.
        const Outcome<void> done = await(attempt(step(failure, afterWait)));
        QVERIFY(!done.ok());
        QCOMPARE(done.error(), text);
        QVERIFY(done.failure());
    }
};

QUORVANE_TEST(AttemptTest)
#include "attempt_test.moc"
