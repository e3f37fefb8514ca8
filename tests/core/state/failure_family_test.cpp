#include "calls/media_backend.h"
#include "core/async.h"
#include "core/attempt.h"
#include "core/e2e_crypto.h"
#include "core/errors.h"
#include "core/logging.h"
#include "media/audio_player.h"
#include "media/camera_recorder.h"
#include "media/gst_pipeline.h"
#include "media/voice_recorder.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/media_picker.h"

#include <QCoroTimer>
#include <QTest>

#include <new>
#include <stdexcept>

using testsupport::await;
using testsupport::LogCapture;

namespace {

enum class Kind {
    Server,
    Connection,
    Timeout,
    Format,
    SecretStore,
    E2E,
    Media,
    Pipeline,
    Camera,
    Playback,
    Recorder,
    Pick,
    TooLong,
    Logic,
    NoMemory,
    NotStd
};

[[noreturn]] void raise(Kind kind) {
    switch (kind) {
    case Kind::Server:
        throw ApiException(QStringLiteral("Чат не найден"), 404);
    case Kind::Connection:
        throw ConnectionError(QStringLiteral("refused"));
    case Kind::Timeout:
        throw TimeoutError();
    case Kind::Format:
        throw FormatError(QStringLiteral("expected a map"));
    case Kind::SecretStore:
        throw SecretStoreError(QStringLiteral("locked"));
    case Kind::E2E:
        throw E2EError(QStringLiteral("peer key"));
    case Kind::Media:
        throw MediaError(QStringLiteral("no camera"));
    case Kind::Pipeline:
        throw PipelineError(QStringLiteral("no pipeline"));
    case Kind::Camera:
        throw CameraError(QStringLiteral("camera unavailable"));
    case Kind::Playback:
        throw PlaybackError(QStringLiteral("no playable source"));
    case Kind::Recorder:
        throw RecorderError(QStringLiteral("no encoder"));
    case Kind::Pick:
        throw PickError(QStringLiteral("no private temporary folder"));
    case Kind::TooLong:
        throw TextTooLong(4000);
    case Kind::Logic:
        throw std::logic_error("index past the end");
    case Kind::NoMemory:
        throw std::bad_alloc();
    case Kind::NotStd:
        break;
    }
    throw 7;
}

// A step that fails after a turn of the event loop, as a real one does.
QCoro::Task<int> failing(Kind kind) {
    QTimer timer;
    timer.start(0);
    co_await timer;
    raise(kind);
}

QCoro::Task<> failingStep(Kind kind) {
    co_await failing(kind);
}

std::exception_ptr thrown(Kind kind) {
    try {
        raise(kind);
    } catch (...) {
        return std::current_exception();
    }
}

enum class Detached { AtOnce, AfterAWait, KeptAndRethrown, StartedWithAValue, StartedAndFailed };

QCoro::Task<int> throwsX() {
    throw std::runtime_error("x");
    co_return 0;
}

// A step started from a click or a timer, whose task is dropped at once.
QCoro::Task<> detachedStep(Detached how) {
    if (how == Detached::AfterAWait) {
        QTimer timer;
        timer.start(0);
        co_await timer;
    }
    if (how == Detached::KeptAndRethrown) {
        const Outcome<int> kept = co_await attempt(throwsX());
        std::rethrow_exception(kept.failure());
    }
    co_await throwsX();
}

// A step with a value its starter drops, as a send started from a click.
QCoro::Task<int> valueAfterAWait() {
    QTimer timer;
    timer.start(0);
    co_await timer;
    co_return co_await throwsX();
}

// The step handed to fireAndForget as a caller would: to be started, or already running.
QCoro::Task<> startedAndDropped(Detached how) {
    switch (how) {
    case Detached::StartedWithAValue:
        return fireAndForget(valueAfterAWait());
    case Detached::StartedAndFailed:
        return fireAndForget(detachedStep(Detached::AtOnce));
    default:
        return fireAndForget([how] { return detachedStep(how); });
    }
}

QList<LogCapture::Line> unexpectedLines(const LogCapture& log) {
    QList<LogCapture::Line> lines;
    for (const LogCapture::Line& line : log.lines())
        if (line.text.startsWith(QLatin1String("unexpected failure"))) lines << line;
    return lines;
}

} // namespace

class FailureFamilyTest : public QObject {
    Q_OBJECT

    // Every kind of failure: whether it is one of the product's, its type and own words as a log names
    // them, and the text a person sees when a screen attempts it.
    static void failureTable() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("family");
        QTest::addColumn<QString>("facts");
        QTest::addColumn<QString>("text");
        const QString wrong = QStringLiteral("Что-то пошло не так");
        QTest::newRow("server refusal")
            << int(Kind::Server) << true << "ApiException: Чат не найден" << QStringLiteral("Чат не найден");
        QTest::newRow("no connection") << int(Kind::Connection) << true << "ConnectionError: refused"
                                       << QStringLiteral("Нет соединения с сервером");
        QTest::newRow("time-out") << int(Kind::Timeout) << true << "TimeoutError: TimeoutError"
                                  << QStringLiteral("Сервер долго не отвечает, попробуй ещё раз");
        QTest::newRow("malformed reply")
            << int(Kind::Format) << true << "FormatError: expected a map" << wrong;
        QTest::newRow("protected store")
            << int(Kind::SecretStore) << true << "SecretStoreError: locked" << wrong;
        QTest::newRow("sealing") << int(Kind::E2E) << true << "E2EError: peer key" << wrong;
        QTest::newRow("call media") << int(Kind::Media) << true << "MediaError: MediaError" << wrong;
        QTest::newRow("pipeline") << int(Kind::Pipeline) << true << "PipelineError: PipelineError" << wrong;
        QTest::newRow("camera") << int(Kind::Camera) << true << "CameraError: CameraError" << wrong;
        QTest::newRow("playback") << int(Kind::Playback) << true << "PlaybackError: PlaybackError" << wrong;
        QTest::newRow("recorder") << int(Kind::Recorder) << true << "RecorderError: RecorderError" << wrong;
        QTest::newRow("media pick") << int(Kind::Pick) << true << "PickError: PickError" << wrong;
        QTest::newRow("typed text too long")
            << int(Kind::TooLong) << true << "TextTooLong: over 4000"
            << QStringLiteral("Слишком длинный текст: сократи его до 4000 символов");
        QTest::newRow("logic error") << int(Kind::Logic) << false << "std::logic_error: index past the end"
                                     << wrong;
        QTest::newRow("no memory") << int(Kind::NoMemory) << false << "std::bad_alloc: std::bad_alloc"
                                   << wrong;
        QTest::newRow("not a std::exception") << int(Kind::NotStd) << false << "unknown: unknown" << wrong;
    }

private Q_SLOTS:
    // A background step's own failures go quietly; a fault is logged once to the step's category and
    // never leaves the step.
    void backgroundStep_data() { failureTable(); }
    void backgroundStep() {
        QFETCH(int, kind);
        QFETCH(bool, family);
        QFETCH(QString, facts);
        for (const auto& [category, name] :
             {std::pair{&lcCore, "quorvane.core"}, std::pair{&lcCalls, "quorvane.calls"}}) {
            LogCapture log;
            auto step = [kind] { return failingStep(Kind(kind)); };
            if (category == &lcCore)
                await(fireAndForget(step));
            else
                await(fireAndForget(step, category));
            const QList<LogCapture::Line> lines = unexpectedLines(log);
            if (family) {
                QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().value(0).text));
                continue;
            }
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines[0].category, QString::fromLatin1(name));
            QCOMPARE(lines[0].type, QtCriticalMsg);
            QCOMPARE(lines[0].text, QStringLiteral("unexpected failure: ") + facts);
        }
    }

    // attempt() keeps every failure for the screen. A fault shows the generic text, never its what(), and
    // is logged once, also when the kept failure is passed on to an outer background step.
    void attemptReading_data() { failureTable(); }
    void attemptReading() {
        QFETCH(int, kind);
        QFETCH(bool, family);
        QFETCH(QString, facts);
        QFETCH(QString, text);
        LogCapture log;
        const Outcome<int> value = await(attempt(failing(Kind(kind))));
        QVERIFY(!value);
        QVERIFY(value.failure());
        QCOMPARE(value.error(), text);
        QCOMPARE(unexpectedLines(log).size(), family ? 0 : 1);

        const std::exception_ptr kept = value.failure();
        await(fireAndForget([kept]() -> QCoro::Task<> {
            QTimer timer;
            timer.start(0);
            co_await timer;
            std::rethrow_exception(kept);
        }));
        QList<LogCapture::Line> lines = unexpectedLines(log);
        QCOMPARE(lines.size(), family ? 0 : 1);
        if (!family) QCOMPARE(lines[0].text, QStringLiteral("unexpected failure: ") + facts);

        const Outcome<void> done = await(attempt(failingStep(Kind(kind))));
        QVERIFY(!done);
        QCOMPARE(done.error(), text);
        QCOMPARE(unexpectedLines(log).size(), family ? 0 : 2);
        if (family) QVERIFY(log.lines().isEmpty());
    }

    // Read without rethrowing by hand: the log names the type and the failure's own words, the screen
    // gets its text, and a kind is told apart.
    void factsNameTheFailure_data() { failureTable(); }
    void factsNameTheFailure() {
        QFETCH(int, kind);
        QFETCH(bool, family);
        QFETCH(QString, facts);
        QFETCH(QString, text);
        const std::exception_ptr failure = thrown(Kind(kind));
        QCOMPARE(factsOf(failure).line(), facts);
        QCOMPARE(userErrorText(failure), text);
        QCOMPARE(failureOf<QuorvaneError>(failure).has_value(), family);
        QCOMPARE(failureOf<ApiException>(failure).has_value(), Kind(kind) == Kind::Server);
    }

    // A task nobody awaits still has its fault told: one line with its type and message.
    void detachedTaskFaultIsLoggedOnce_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("thrown at once") << int(Detached::AtOnce);
        QTest::newRow("thrown after a wait") << int(Detached::AfterAWait);
        QTest::newRow("kept by attempt, thrown again") << int(Detached::KeptAndRethrown);
        QTest::newRow("handed over running, with a value") << int(Detached::StartedWithAValue);
        QTest::newRow("handed over failed already") << int(Detached::StartedAndFailed);
    }
    void detachedTaskFaultIsLoggedOnce() {
        QFETCH(int, how);
        LogCapture log;
        { const QCoro::Task<> dropped = startedAndDropped(Detached(how)); }
        QTRY_COMPARE(unexpectedLines(log).size(), 1);
        QCoreApplication::processEvents();
        const QList<LogCapture::Line> lines = unexpectedLines(log);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].category, QStringLiteral("quorvane.core"));
        QCOMPARE(lines[0].text, QStringLiteral("unexpected failure: std::runtime_error: x"));
    }

    // Work done aside fails with the failure it raised, so the caller can still tell the family apart.
    void workAsideKeepsItsFailure() {
        bool format = false;
        try {
            await(runAside([]() -> int { throw FormatError(QStringLiteral("not a list")); }));
        } catch (const FormatError& error) {
            format = error.detail == QLatin1String("not a list");
        } catch (...) {
        }
        QVERIFY(format);
        QCOMPARE(await(runAside([] { return 5; })), 5);
    }
};

QUORVANE_TEST(FailureFamilyTest)
#include "failure_family_test.moc"
