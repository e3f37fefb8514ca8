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
#include "ui/media_picker.h"
#include "test_registry.h"
#include "test_support.h"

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

QList<LogCapture::Line> unexpectedLines(const LogCapture& log) {
    QList<LogCapture::Line> lines;
    for (const LogCapture::Line& line : log.lines())
        if (line.text.startsWith(QLatin1String("unexpected failure"))) lines << line;
    return lines;
}

} // namespace

class FailureFamilyTest : public QObject {
    Q_OBJECT

    // Every kind of failure: whether it is one of the product's, what() of a fault, and the text a person
    // sees when a screen attempts it.
    static void failureTable() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("family");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("text");
        const QString wrong = QStringLiteral("Что-то пошло не так");
        QTest::newRow("server refusal")
            << int(Kind::Server) << true << QString() << QStringLiteral("Чат не найден");
        QTest::newRow("no connection")
            << int(Kind::Connection) << true << QString() << QStringLiteral("Нет соединения с сервером");
        QTest::newRow("time-out") << int(Kind::Timeout) << true << QString()
                                  << QStringLiteral("Сервер долго не отвечает, попробуй ещё раз");
        QTest::newRow("malformed reply") << int(Kind::Format) << true << QString() << wrong;
        QTest::newRow("protected store") << int(Kind::SecretStore) << true << QString() << wrong;
        QTest::newRow("sealing") << int(Kind::E2E) << true << QString() << wrong;
        QTest::newRow("call media") << int(Kind::Media) << true << QString() << wrong;
        QTest::newRow("pipeline") << int(Kind::Pipeline) << true << QString() << wrong;
        QTest::newRow("camera") << int(Kind::Camera) << true << QString() << wrong;
        QTest::newRow("playback") << int(Kind::Playback) << true << QString() << wrong;
        QTest::newRow("recorder") << int(Kind::Recorder) << true << QString() << wrong;
        QTest::newRow("media pick") << int(Kind::Pick) << true << QString() << wrong;
        QTest::newRow("logic error") << int(Kind::Logic) << false << QStringLiteral("index past the end")
                                     << wrong;
        QTest::newRow("no memory") << int(Kind::NoMemory) << false << QStringLiteral("std::bad_alloc")
                                   << wrong;
        QTest::newRow("not a std::exception")
            << int(Kind::NotStd) << false << QStringLiteral("not a std::exception") << wrong;
    }

private Q_SLOTS:
    // A background step's own failures go quietly; a fault is logged once to the step's category and
    // never leaves the step.
    void backgroundStep_data() { failureTable(); }
    void backgroundStep() {
        QFETCH(int, kind);
        QFETCH(bool, family);
        QFETCH(QString, what);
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
            QVERIFY2(lines[0].text.contains(what), qPrintable(lines[0].text));
        }
    }

    // attempt() keeps every failure for the screen. A fault shows the generic text, never its what(), and
    // is logged once, also when the kept failure is passed on to an outer background step.
    void attemptReading_data() { failureTable(); }
    void attemptReading() {
        QFETCH(int, kind);
        QFETCH(bool, family);
        QFETCH(QString, what);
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
        if (!family) QVERIFY2(lines[0].text.contains(what), qPrintable(lines[0].text));

        const Outcome<void> done = await(attempt(failingStep(Kind(kind))));
        QVERIFY(!done);
        QCOMPARE(done.error(), text);
        QCOMPARE(unexpectedLines(log).size(), family ? 0 : 2);
        if (family) QVERIFY(log.lines().isEmpty());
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
