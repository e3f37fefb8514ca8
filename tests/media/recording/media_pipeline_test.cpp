#include "media/gst_pipeline.h"
#include "test_registry.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gst/gst.h>

namespace {

// A live tone into a WAV file whose sizes are written only when the EOS reaches the muxer.
const char* const kLiveWav = "audiotestsrc is-live=true samplesperbuffer=441 ! "
                             "level interval=10000000 post-messages=true ! wavenc ! filesink name=sink";

// The RIFF size a finished WAV file states: the file's length less eight.
bool wavFinished(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(8);
    return head.size() == 8 && head.startsWith("RIFF") && file.size() > 44 &&
           qFromLittleEndian<quint32>(head.constData() + 4) == quint32(file.size() - 8);
}

} // namespace

class MediaPipelineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void descriptionThatDoesNotParseRaises() {
        QVERIFY_THROWS_EXCEPTION(PipelineError, MediaPipeline(QStringLiteral("nosuchelement ! fakesink")));
        QVERIFY_THROWS_EXCEPTION(PipelineError, MediaPipeline(static_cast<GstElement*>(nullptr)));
    }

    void runToEndBlocks_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("reachesEnd");
        QTest::newRow("finite source") << "audiotestsrc num-buffers=20 ! fakesink" << true;
        QTest::newRow("failing source") << "filesrc location=/nonexistent/quorvane ! fakesink" << false;
    }
    void runToEndBlocks() {
        QFETCH(QString, description);
        QFETCH(bool, reachesEnd);
        MediaPipeline pipeline(description);
        QString error;
        QCOMPARE(pipeline.runToEnd(10'000, &error), reachesEnd);
        QCOMPARE(error.isEmpty(), reachesEnd);
        QVERIFY(!pipeline.element());
    }

    // The muxer finishes its file only when the EOS reaches it, paused source or not; element messages
    // come through their reader.
    void stopWaitsForTheEndOfStream_data() {
        QTest::addColumn<bool>("pausedFirst");
        QTest::newRow("playing") << false;
        QTest::newRow("paused") << true;
    }
    void stopWaitsForTheEndOfStream() {
        QFETCH(bool, pausedFirst);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tone.wav"));
        MediaPipeline pipeline(QString::fromLatin1(kLiveWav));
        QVERIFY(pipeline.setText("sink", "location", path));
        pipeline.readElementMessages(QStringLiteral("level"), [](const GstStructure* s) {
            return QVariant(QString::fromUtf8(gst_structure_get_name(s)));
        });
        QSignalSpy levels(&pipeline, &MediaPipeline::elementMessage);
        QSignalSpy ends(&pipeline, &MediaPipeline::endOfStream);
        QVERIFY(pipeline.play());
        QVERIFY(levels.wait(5000));
        QCOMPARE(levels.first().at(1).toString(), QStringLiteral("level"));
        if (pausedFirst) QVERIFY(pipeline.setPaused(true));
        QVERIFY(testsupport::await(pipeline.stop(5000)));
        QCOMPARE(ends.size(), 1);
        QVERIFY(!pipeline.running());
        QVERIFY(wavFinished(path));
    }

    // An error is delivered once, and it ends a stop that waits for the EOS at once.
    void failureIsDeliveredAndEndsTheRun() {
        MediaPipeline pipeline(QStringLiteral("audiotestsrc name=src is-live=true ! fakesink"));
        QSignalSpy failures(&pipeline, &MediaPipeline::failed);
        QVERIFY(pipeline.play());
        GstElement* source = pipeline.byName("src");
        QVERIFY(source);
        // The source reports an error on the bus as a failing device would.
        GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "broken device");
        gst_element_post_message(source, gst_message_new_error(GST_OBJECT(source), error, nullptr));
        g_error_free(error);
        gst_object_unref(source);
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!testsupport::await(pipeline.stop(60'000)));
        QVERIFY(waited.elapsed() < 30'000);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), QStringLiteral("broken device"));
    }

    // Nothing is delivered once the pipeline is halted, whether it stops here or on GStreamer's pool.
    void haltedPipelineDeliversNothing_data() {
        QTest::addColumn<bool>("aside");
        QTest::newRow("here") << false;
        QTest::newRow("aside") << true;
    }
    void haltedPipelineDeliversNothing() {
        QFETCH(bool, aside);
        auto* pipeline =
            new MediaPipeline(QStringLiteral("filesrc location=/nonexistent/quorvane ! fakesink"));
        QSignalSpy failures(pipeline, &MediaPipeline::failed);
        QSignalSpy runs(pipeline, &MediaPipeline::runEnded);
        // The missing file fails in the state change itself: its error is queued before play() returns.
        pipeline->play();
        if (aside)
            pipeline->haltAside();
        else
            pipeline->halt();
        QCOMPARE(runs.size(), 1);
        QVERIFY(!pipeline->element());
        QCoreApplication::processEvents();
        QCOMPARE(failures.size(), 0);
        delete pipeline;
        QCoreApplication::processEvents();
    }
};

QUORVANE_TEST(MediaPipelineTest)
#include "media_pipeline_test.moc"
