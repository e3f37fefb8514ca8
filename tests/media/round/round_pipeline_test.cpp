#include "core/io/local_files_io.h"
#include "round_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QAudioOutput>
#include <QDir>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QUrl>

#include <gst/pbutils/pbutils.h>

using namespace roundtest;

namespace {

const char* const kTone = "audiotestsrc is-live=true wave=sine volume=0.5";

struct Streams {
    bool ok = false;
    QString video;
    QString audio;
    int mpegVersion = 0;
    qint64 ms = 0;
};

Streams discover(const QString& path) {
    Streams f;
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer) return f;
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    if (error) g_error_free(error);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        f.ok = true;
        f.ms = qint64(gst_discoverer_info_get_duration(info) / GST_MSECOND);
        const auto capsName = [](GstDiscovererStreamInfo* stream, int* mpeg) {
            QString name;
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(stream)) {
                const GstStructure* s = gst_caps_get_structure(caps, 0);
                name = QString::fromUtf8(gst_structure_get_name(s));
                if (mpeg) gst_structure_get_int(s, "mpegversion", mpeg);
                gst_caps_unref(caps);
            }
            return name;
        };
        GList* video = gst_discoverer_info_get_video_streams(info);
        if (video) f.video = capsName(GST_DISCOVERER_STREAM_INFO(video->data), nullptr);
        gst_discoverer_stream_info_list_free(video);
        GList* audio = gst_discoverer_info_get_audio_streams(info);
        if (audio) f.audio = capsName(GST_DISCOVERER_STREAM_INFO(audio->data), &f.mpegVersion);
        gst_discoverer_stream_info_list_free(audio);
    }
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return f;
}

qint64 wallMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// The average colour of a picture's middle.
QColor middleOf(const QImage& image) {
    const QImage small =
        image.copy(image.width() / 4, image.height() / 4, image.width() / 2, image.height() / 2)
            .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.pixelColor(0, 0);
}

} // namespace

// The GStreamer camera recorder on the test sources (two patterns as two cameras and a tone), through the
// conversation to the test server, read back by the discoverer.
class RoundPipelineTest : public QObject {
    Q_OBJECT
    RoundRig r;

    void useTestCameras() {
        AppState::instance().setRoundMode(true);
        r.rec()->useRecorder(std::make_unique<rectest::FakeRecorder>(), &wallMs);
        GstCameraSystem::Options options;
        options.testCameras = 2;
        options.recorder.audioSource = kTone;
        r.rec()->useCameras(std::make_unique<GstCameraSystem>(options));
        // The test cameras stand in front and behind.
        r.rec()->startRecording();
    }

    QString newestRound() const {
        QDir dir(privateTempDir());
        const QStringList files = dir.entryList({"round_*.mp4"}, QDir::Files, QDir::Time);
        return files.isEmpty() ? QString() : dir.filePath(files.first());
    }

private Q_SLOTS:
    void init() {
        r.begin();
        for (const QString& name : QDir(privateTempDir()).entryList({"round_*.mp4"}, QDir::Files))
            QFile::remove(QDir(privateTempDir()).filePath(name));
    }
    void cleanup() {
        AppState::instance().setRoundMode(false);
        r.end();
    }

    void lockedTwoSecondsMakeAnH264AacNote() {
        useTestCameras();
        testsupport::waitUntil([this] { return r.state().roundRolling || !r.toasts.isEmpty(); }, 8000);
        QVERIFY2(r.state().roundRolling, qPrintable(r.toastTexts().join(", ")));
        QVERIFY(r.rec()->roundCamera()->initialized());
        QVERIFY(!r.rec()->roundCamera()->frame().isNull());
        QCOMPARE(r.rec()->roundCamera()->frame().size(), QSize(640, 480));
        r.rec()->voiceDrag({0, -120});
        r.rec()->voiceRelease();
        QVERIFY(r.state().locked);
        QVERIFY(rectest::recordedFor(r.rec(), 2000));
        r.rec()->finishRecording(false);
        QTRY_COMPARE_WITH_TIMEOUT(r.rec()->cameraReleasing(), false, 5000);
        const QString path = newestRound();
        QVERIFY(!path.isEmpty());
        const Streams f = discover(path);
        QVERIFY(f.ok);
        QCOMPARE(f.video, QStringLiteral("video/x-h264"));
        QCOMPARE(f.audio, QStringLiteral("audio/mpeg"));
        QCOMPARE(f.mpegVersion, 4);
        QVERIFY2(qAbs(f.ms - 2000) <= 150, qPrintable(QString::number(f.ms)));
        QTRY_COMPARE_WITH_TIMEOUT(r.roundPosts().size(), 1, 5000);
        const QString text = r.roundPosts().first().value("text").toString();
        QVERIFY(text.startsWith("round:"));
        QVERIFY2(qAbs(text.mid(6).toLongLong() - 2000) <= 150, qPrintable(text));
        QTRY_COMPARE(r.typingStates(), (QStringList{"video", "stop", "upload", "stop"}));

        // The media layer plays it back.
        QMediaPlayer* player = localVideo(path, this);
        QTRY_VERIFY_WITH_TIMEOUT(player->mediaStatus() == QMediaPlayer::LoadedMedia ||
                                     player->mediaStatus() == QMediaPlayer::InvalidMedia,
                                 10000);
        QCOMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
        QVERIFY(player->hasVideo());
        QVERIFY2(qAbs(player->duration() - 2000) <= 150, qPrintable(QString::number(player->duration())));
        delete player;
    }

    void flipWhileRecordingSwitchesThePicture() {
        useTestCameras();
        QTRY_VERIFY_WITH_TIMEOUT(r.state().roundRolling, 8000);
        QElapsedTimer rolling;
        rolling.start();
        r.rec()->voiceDrag({0, -120});
        r.rec()->voiceRelease();
        QVERIFY(rectest::recordedFor(r.rec(), 700));
        const QColor before = middleOf(r.rec()->roundCamera()->frame());
        testsupport::await(r.rec()->_flipRoundCam());
        QVERIFY(r.toasts.isEmpty());
        QVERIFY(!r.state().frontCam);
        r.rec()->_clockTick();
        QVERIFY(rectest::recordedFor(r.rec(), r.state().elapsedMs + 800));
        // The other camera's first pictures take as long as the machine needs to start it and cut them.
        QTRY_VERIFY_WITH_TIMEOUT(middleOf(r.rec()->roundCamera()->frame()) != before, 8000);
        r.rec()->finishRecording(false);
        const qint64 heldMs = rolling.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(r.roundPosts().size(), 1, 5000);
        const Streams f = discover(newestRound());
        QVERIFY(f.ok);
        // The flip itself takes as long as the camera needs on a loaded machine, so the note is
        // bounded by the waits on one side and the wall time held on the other.
        QVERIFY2(f.ms >= 1500 - 150 && f.ms <= heldMs + 150,
                 qPrintable(QStringLiteral("%1 of %2").arg(f.ms).arg(heldMs)));
    }

    void pausedSecondIsLeftOut() {
        useTestCameras();
        QTRY_VERIFY_WITH_TIMEOUT(r.state().roundRolling, 8000);
        r.rec()->voiceDrag({0, -120});
        r.rec()->voiceRelease();
        // The spans are measured, not assumed: a wait on a busy machine lasts longer than asked.
        QElapsedTimer span;
        span.start();
        QVERIFY(rectest::recordedFor(r.rec(), 1000));
        testsupport::await(r.rec()->_togglePause());
        qint64 recordedMs = span.restart();
        QVERIFY(r.state().paused);
        // Real time: the live sources' clock cannot be moved; only a second that passes can be left out.
        QTest::qWait(1000);
        testsupport::await(r.rec()->_togglePause());
        span.restart();
        QVERIFY(rectest::recordedFor(r.rec(), 2000));
        r.rec()->finishRecording(false);
        recordedMs += span.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(r.roundPosts().size(), 1, 5000);
        const Streams f = discover(newestRound());
        QVERIFY(f.ok);
        QVERIFY2(qAbs(f.ms - recordedMs) <= 300,
                 qPrintable(QStringLiteral("%1 of %2").arg(f.ms).arg(recordedMs)));
    }

    // Released while the camera starts: the late pipeline is torn down, no file, no "video".
    void releaseBeforeTheCameraIsUp() {
        useTestCameras();
        // The camera is opening: the pipeline exists but has not shown a picture yet.
        QTRY_VERIFY(r.rec()->roundCamera());
        QVERIFY(!r.state().roundRolling);
        r.rec()->voiceRelease();
        QTRY_COMPARE(r.toastTexts(), QStringList{"Удерживай кнопку, чтобы записать видеосообщение"});
        QTRY_VERIFY_WITH_TIMEOUT(!r.rec()->cameraReleasing(), 8000);
        // Its pipeline is down (halted before the release ended): nothing can write a file any more.
        testsupport::settle();
        QVERIFY(newestRound().isEmpty());
        QVERIFY(r.framesArrived());
        QCOMPARE(r.typingStates(), QStringList{"stop"});
        QVERIFY(!r.rec()->roundCamera());
    }

    // Closing the chat while a round note records: the partial file goes from the private temp folder.
    void closingLeavesNoFile() {
        useTestCameras();
        testsupport::waitUntil([this] { return r.state().roundRolling || !r.toasts.isEmpty(); }, 8000);
        QVERIFY2(r.state().roundRolling, qPrintable(r.toastTexts().join(", ")));
        QVERIFY(rectest::recordedFor(r.rec(), 600));
        QVERIFY(!newestRound().isEmpty());
        r.conversation.reset();
        QVERIFY(newestRound().isEmpty());
        // The camera's pipeline was halted with it; what it left to run later runs now.
        testsupport::settle();
        QVERIFY(newestRound().isEmpty());
        QVERIFY(r.roundPosts().isEmpty());
    }
};

QUORVANE_TEST(RoundPipelineTest)
#include "round_pipeline_test.moc"
