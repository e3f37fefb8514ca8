/*
 * Deletes a pipeline or recorder while a coroutine is suspended on one of its steps and checks
 * that the coroutine still resumes. Each data row brings its object to a point where the step has
 * to wait and hands that step to awaitThenGoOn(). The flag must be false just before the delete
 * and true within three seconds after it.
 */
#include "media/camera_recorder.h"
#include "media/gst_pipeline.h"
#include "media/voice_recorder.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

enum class Subject { PipelineStop, VoiceStart, CameraStart };

// Awaits one step to its end, whatever it gives, and says it went on.
template <typename Step> QCoro::Task<> awaitThenGoOn(Step step, bool& wentOn) {
    try {
        // How the step ends does not matter: an exception thrown on deletion counts as going on,
        // just like a normal return.
        co_await std::move(step);
    } catch (...) {
    }
    wentOn = true;
}

} // namespace

Q_DECLARE_METATYPE(Subject)

// A pipeline or recorder deleted while one of its steps waits for its signal: the waiting caller goes on.
class DeletedWhileWaitingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callerGoesOn_data() {
        QTest::addColumn<Subject>("subject");
        QTest::newRow("pipeline stopping") << Subject::PipelineStop;
        QTest::newRow("voice recorder starting") << Subject::VoiceStart;
        QTest::newRow("camera starting") << Subject::CameraStart;
    }
    void callerGoesOn() {
        QFETCH(Subject, subject);
        QTemporaryDir dir;
        QObject* object = nullptr;
        bool wentOn = false;
        // Keeps the task alive past the switch branch that makes it, until the object has been
        // deleted.
        std::optional<QCoro::Task<>> waiting;
        switch (subject) {
        case Subject::PipelineStop: {
            auto* pipeline =
                new MediaPipeline(QStringLiteral("audiotestsrc is-live=true ! level interval=10000000 "
                                                 "post-messages=true ! wavenc ! filesink name=sink"));
            object = pipeline;
            QVERIFY(pipeline->setText("sink", "location", dir.filePath(QStringLiteral("tone.wav"))));
            pipeline->readElementMessages(QStringLiteral("level"),
                                          [](const GstStructure*) { return QVariant(true); });
            QSignalSpy levels(pipeline, &MediaPipeline::elementMessage);
            QVERIFY(pipeline->play());
            // The first level message shows that sound is flowing, so the stop below has an end of
            // stream to wait for.
            QVERIFY(levels.wait(5000));
            // The stop's own limit of 5000 ms is longer than the 3000 ms allowed after the delete,
            // so reaching that limit cannot make the test pass.
            waiting.emplace(awaitThenGoOn(pipeline->stop(5000), wentOn));
            break;
        }
        case Subject::VoiceStart: {
            auto* recorder = new VoiceRecorder(
                {.source = QStringLiteral("audiotestsrc is-live=true"), .processing = false});
            object = recorder;
            waiting.emplace(awaitThenGoOn(
                recorder->start(AudioRecorder::Encoder::Wav, dir.filePath(QStringLiteral("voice.wav"))),
                wentOn));
            break;
        }
        case Subject::CameraStart: {
            auto* camera =
                new CameraRecorder(CameraInfo{QStringLiteral("test:0"), QStringLiteral("Тестовая")});
            object = camera;
            waiting.emplace(awaitThenGoOn(camera->initialize(), wentOn));
            break;
        }
        }
        // Still waiting for the end of stream, the first level reading or the first picture.
        QVERIFY(!wentOn);
        delete object;
        QTRY_VERIFY_WITH_TIMEOUT(wentOn, 3000);
    }
};

QUORVANE_TEST(DeletedWhileWaitingTest)
#include "deleted_while_waiting_test.moc"
