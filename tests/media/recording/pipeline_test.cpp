/*
 * Records sound from GStreamer test sources through a RecordingController and a VoiceRecorder,
 * then reads the files back with the discoverer. LiveRig joins the two, points them at a temporary
 * directory and keeps what would be sent. Most tests call make(), recordLocked() and finish() in
 * that order, as the controller does not exist before make(). The sources run in real time, so
 * lengths are compared within a tolerance and not exactly. Each test gets a new rig from init().
 */
#include "media/devices.h"
#include "recording_fixture.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <atomic>

#include <gst/pbutils/pbutils.h>

using namespace rectest;

namespace {

// A live source produces samples at the pace of its clock, so two seconds of waiting give about
// two seconds of sound.
const char* const kTone = "audiotestsrc is-live=true wave=sine volume=0.5";

// The fields keep these defaults when discover() cannot read the file, so callers check ok first.
struct Found {
    bool ok = false;
    QString container;
    QString codec;
    int mpegVersion = 0;
    int rate = 0;
    int channels = 0;
    qint64 ms = 0;
};

// What GStreamer's discoverer reads from a file.
Found discover(const QString& path) {
    Found f;
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    if (!discoverer) return f;
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    if (error) g_error_free(error);
    // An info object can also come back for a file that failed or timed out, so the result is
    // checked before any field is filled.
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        f.ok = true;
        // The duration is in nanoseconds and is cut to whole milliseconds: 2,004,900,000 ns gives
        // 2004.
        f.ms = qint64(gst_discoverer_info_get_duration(info) / GST_MSECOND);
        // For a muxed file the topmost stream is the container itself; the audio stream inside it
        // is looked up separately below.
        GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info);
        if (GstCaps* caps = top ? gst_discoverer_stream_info_get_caps(top) : nullptr) {
            f.container = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
            gst_caps_unref(caps);
        }
        if (top) gst_discoverer_stream_info_unref(top);
        GList* audio = gst_discoverer_info_get_audio_streams(info);
        // Only the first audio stream is read. A file without one leaves the codec empty and the
        // rate and channels at 0.
        if (audio) {
            auto* a = GST_DISCOVERER_AUDIO_INFO(audio->data);
            f.rate = int(gst_discoverer_audio_info_get_sample_rate(a));
            f.channels = int(gst_discoverer_audio_info_get_channels(a));
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(a))) {
                const GstStructure* s = gst_caps_get_structure(caps, 0);
                f.codec = QString::fromUtf8(gst_structure_get_name(s));
                // The field is left at 0 when the caps carry no such entry, as with raw audio.
                gst_structure_get_int(s, "mpegversion", &f.mpegVersion);
                gst_caps_unref(caps);
            }
        }
        // This frees the streams along with the list, so it has to come after the last use of a,
        // which only borrows from it.
        gst_discoverer_stream_info_list_free(audio);
    }
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return f;
}

// A controller on the real GStreamer recorder and the real clock; what it sends is kept.
struct LiveRig {
    // Declared before rec and therefore destroyed after it: the controller can still remove its
    // file while the directory exists.
    QTemporaryDir dir;
    std::unique_ptr<RecordingController> rec;
    QList<std::tuple<QString, QString, QString>> sent;
    QStringList toasts;
    // Borrowed from the recorder that rec owns, so it is valid only after make() and until rec is
    // reset.
    VoiceRecorder* voice = nullptr;

    // The callbacks capture this, so the rig must stay at one address; the test class holds it by
    // pointer for its whole life.
    void make(VoiceRecorder::Options options) {
        RecordingController::Backends b;
        b.sendMedia = [this](QString path, QString kind, QString text) -> QCoro::Task<> {
            sent.append({path, kind, text});
            co_return;
        };
        b.toast = [this](const QString& text, bool, uint) { toasts << text; };
        b.tempDir = [this]() -> QCoro::Task<QString> { co_return dir.path(); };
        b.stopPlayback = [] {};
        rec = std::make_unique<RecordingController>(b);
        auto recorder = std::make_unique<VoiceRecorder>(std::move(options));
        // The raw pointer is taken before the move, which leaves recorder empty.
        voice = recorder.get();
        rec->useRecorder(std::move(recorder));
    }

    // Held and locked, recording until its watch has counted ms.
    bool recordLocked(int ms) {
        // The upward drag locks the recording, so the release that follows does not end it. The
        // final check makes sure both states still hold once the time has been counted.
        rec->startRecording();
        if (!testsupport::waitUntil([this] { return rec->state().recording; }, 5000)) return false;
        rec->voiceDrag({0, -101});
        rec->voiceRelease();
        if (!recordedFor(rec.get(), ms)) return false;
        return rec->state().locked && rec->state().recording;
    }

    bool finish() {
        // False keeps the note and sends it; the cancelling tests pass true. Sending happens
        // later, so the wait is for the first entry in sent.
        rec->finishRecording(false);
        return testsupport::waitUntil([this] { return !sent.isEmpty(); }, 5000);
    }
};

} // namespace

// The GStreamer recorder itself: real files from test sources, read back by the discoverer.
class VoiceRecorderTest : public QObject {
    Q_OBJECT
    std::unique_ptr<LiveRig> rig;

private Q_SLOTS:
    void init() {
        testsupport::resetStores();
        rig = std::make_unique<LiveRig>();
        QVERIFY(rig->dir.isValid());
    }
    void cleanup() { rig.reset(); }

    void lockedTwoSecondsMakeAnAacNote() {
        LiveRig& r = *rig;
        r.make({.source = kTone, .processing = false});
        QVERIFY(r.recordLocked(2000));
        QVERIFY(r.finish());
        const auto [path, kind, text] = r.sent.first();
        QCOMPARE(kind, QStringLiteral("voice"));
        QVERIFY(path.startsWith(r.dir.path() + "/voice_") && path.endsWith(".m4a"));
        const Found f = discover(path);
        QVERIFY(f.ok);
        QCOMPARE(f.container, QStringLiteral("video/quicktime"));
        QCOMPARE(f.codec, QStringLiteral("audio/mpeg"));
        // GStreamer uses audio/mpeg for MP3 as well; version 4 is what tells AAC apart.
        QCOMPARE(f.mpegVersion, 4);
        QCOMPARE(f.rate, 44100);
        QCOMPARE(f.channels, 1);
        QVERIFY2(qAbs(f.ms - 2000) <= 150, qPrintable(QString::number(f.ms)));
        // A sine at half volume peaks at -6 dBFS.
        const QList<double>& samples = r.rec->samples();
        // The loop below would pass on an empty list, so a minimum count is asked for first. Each
        // level then has to lie between 0.78 and 0.84.
        QVERIFY(samples.size() >= 20);
        for (double s : samples)
            QVERIFY2(qAbs(s - 0.81) <= 0.03, qPrintable(QString::number(s)));
        // The text sent with the note carries its length and wave, so the length is checked a
        // second time, apart from the file's own.
        const auto wave = media::parseWave(text);
        QVERIFY(wave && qAbs(wave->ms - 2000) <= 150);
    }

    void silenceGivesAFlatWave() {
        LiveRig& r = *rig;
        r.make({.source = "audiotestsrc is-live=true wave=silence", .processing = false});
        QVERIFY(r.recordLocked(1200));
        QVERIFY(r.finish());
        const QString text = std::get<2>(r.sent.first());
        // The wave part after the last colon is 48 characters long, and silence makes each of them
        // 0.
        QVERIFY2(text.endsWith(":" + QString(48, QLatin1Char('0'))), qPrintable(text));
    }

    void withoutAacEncodersAWavIsSent() {
        LiveRig& r = *rig;
        // The only encoder on the list does not exist, which leaves the recorder no way to make
        // AAC.
        r.make({.source = kTone, .processing = false, .aacEncoders = {"no_such_encoder"}});
        QVERIFY(r.recordLocked(1000));
        QVERIFY(r.finish());
        const QString path = std::get<0>(r.sent.first());
        QVERIFY(path.endsWith(".wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(4), QByteArray("RIFF"));
        const Found f = discover(path);
        QVERIFY(f.ok);
        QCOMPARE(f.rate, 44100);
        QCOMPARE(f.channels, 1);
        QVERIFY2(qAbs(f.ms - 1000) <= 150, qPrintable(QString::number(f.ms)));
    }

    void pausedSecondIsLeftOut() {
        LiveRig& r = *rig;
        r.make({.source = kTone, .processing = false});
        QVERIFY(r.recordLocked(1000));
        // The toggle is awaited, so the pause is complete before the sample count is taken.
        testsupport::await(r.rec->_togglePause());
        QVERIFY(r.rec->state().paused);
        const int before = r.rec->sampleCount();
        // Real time: the live source's clock cannot be moved; only a second that passes can be left out.
        QTest::qWait(1000);
        QCOMPARE(r.rec->sampleCount(), before);
        testsupport::await(r.rec->_togglePause());
        QVERIFY(!r.rec->state().paused);
        // The watch leaves paused time out, so this waits for one more second of sound, not for
        // two seconds in total since the resume.
        QVERIFY(recordedFor(r.rec.get(), 2000));
        QVERIFY(r.finish());
        const Found f = discover(std::get<0>(r.sent.first()));
        QVERIFY(f.ok);
        // About three seconds pass in all. Had the pause been recorded, the file would be near
        // 3000 ms, far above the 2250 allowed.
        QVERIFY2(qAbs(f.ms - 2000) <= 250, qPrintable(QString::number(f.ms)));
        const auto wave = media::parseWave(std::get<2>(r.sent.first()));
        QVERIFY2(qAbs(wave->ms - 2000) <= 250, qPrintable(QString::number(wave->ms)));
    }

    void processingStageRecords() {
        LiveRig& r = *rig;
        r.make({.source = kTone, .processing = true});
        QVERIFY(r.recordLocked(1000));
        // Level readings must keep arriving with the processing stage in the pipeline; their
        // values are not checked here, as processing may change them.
        QVERIFY(r.rec->sampleCount() > 5);
        QVERIFY(r.finish());
        QVERIFY(discover(std::get<0>(r.sent.first())).ok);
    }

    void failingSourceRefusesTheStart() {
        LiveRig& r = *rig;
        // The file does not exist, so the pipeline fails while it starts and not in the middle of
        // a recording.
        r.make({.source = "filesrc location=/nonexistent/voice.wav ! wavparse", .processing = false});
        r.rec->startRecording();
        QTRY_COMPARE(r.toasts, QStringList{"Не удалось начать запись"});
        // Both flags must be clear, or the controller would still count as starting or recording
        // after the refusal.
        QVERIFY(!r.rec->state().recording && !r.rec->state().voiceStarting);
        QVERIFY(QDir(r.dir.path()).entryList(QDir::Files).isEmpty());
    }

    void microphoneAllowedByDevicesOrTestSources() {
        LiveRig& r = *rig;
        // The outcome depends on the machine, so the device list is asked first and the recorder's
        // answer is compared with it.
        const bool hasMicrophone =
            !MediaDevices::ofKind(MediaDevices::enumerate(), QStringLiteral("audioinput")).isEmpty();
        // Must be unset before the first question, since the variable alone is enough to grant
        // permission.
        qunsetenv("QUORVANE_TEST_SOURCES");
        VoiceRecorder plain;
        QCOMPARE(testsupport::await(plain.hasPermission()), hasMicrophone);
        VoiceRecorder injected({.source = kTone});
        QVERIFY(testsupport::await(injected.hasPermission()));
        qputenv("QUORVANE_TEST_SOURCES", "1");
        // The recorder was built before the variable was set, so without a microphone this passes
        // only if the variable is read when permission is asked.
        QVERIFY(testsupport::await(plain.hasPermission()));
        if (!hasMicrophone) {
            // The product's own pipeline, clean-up stage included, records the test tone.
            r.make({});
            QVERIFY(r.recordLocked(900));
            QVERIFY(r.finish());
            QVERIFY(discover(std::get<0>(r.sent.first())).ok);
        }
        // The environment belongs to the whole process, so the variable is taken back for the
        // tests that follow.
        qunsetenv("QUORVANE_TEST_SOURCES");
    }

    void cancelRemovesTheFile() {
        LiveRig& r = *rig;
        r.make({.source = kTone, .processing = false});
        QVERIFY(r.recordLocked(800));
        // Copied before the cancel, as the path is still needed once the recording state has been
        // cleared.
        const QString path = *r.rec->state().voicePath;
        QVERIFY(QFile::exists(path));
        r.rec->finishRecording(true);
        QTRY_VERIFY(!r.rec->state().recording);
        QVERIFY(!QFile::exists(path));
        QVERIFY(r.sent.isEmpty());
    }

    // Closing the chat while a note records (closing the window or the app closes it too): the
    // partial file goes and nothing is sent.
    void closingLeavesNoFile() {
        LiveRig& r = *rig;
        r.make({.source = kTone, .processing = false});
        QVERIFY(r.recordLocked(600));
        const QString path = *r.rec->state().voicePath;
        QVERIFY(QFile::exists(path));
        // The checks follow with no event loop in between, so the destructor itself has to remove
        // the file before it returns.
        r.rec.reset();
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(r.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(r.sent.isEmpty());
    }

    // The first press records at once: the chat looked at the devices aside when it opened, so a slow
    // device list does not hold the press up. The test tone stands in for the missing microphone.
    void firstPressRecordsAtOnce() {
        qputenv("QUORVANE_TEST_SOURCES", "1");
        // A failed check returns from the test early; the guard unsets the variable on that way
        // out too.
        const auto unset = qScopeGuard([] { qunsetenv("QUORVANE_TEST_SOURCES"); });
        LiveRig& r = *rig;
        // Shared, because the callback runs on another thread and may still hold these after the
        // test function has returned.
        auto looks = std::make_shared<std::atomic<int>>(0);
        auto onUiThread = std::make_shared<std::atomic<bool>>(false);
        // The device list answers only when the test lets it: as slow as the test needs.
        auto answer = std::make_shared<QSemaphore>();
        // Gives far more permits than there are looks, so no worker thread stays blocked in
        // acquire(), even when a check fails early.
        const auto letAllGo = qScopeGuard([answer] { answer->release(100); });
        QThread* ui = QThread::currentThread();
        VoiceRecorder::Options options{.processing = false};
        options.microphonePresent = [looks, onUiThread, ui, answer] {
            ++*looks;
            // Waiting for the semaphore here would block the thread that has to release it, so a
            // look on this thread is only noted and answered at once.
            if (QThread::currentThread() == ui) {
                *onUiThread = true;
                return false;
            }
            answer->acquire();
            return false;
        };
        r.make(options);
        r.rec->prepare();
        QTRY_COMPARE(looks->load(), 1);
        // The look has begun but has no answer, so the result is still empty. After the release it
        // holds false, which is a known answer and not the same as empty.
        QVERIFY(!r.voice->microphoneFound());
        answer->release();
        QTRY_COMPARE(r.voice->microphoneFound(), std::optional<bool>(false));

        // A second look would be held for good: the press must not wait for one.
        r.rec->startRecording();
        QTRY_VERIFY(r.rec->state().recording);
        // Still one look: the press used the answer that prepare() had fetched.
        QCOMPARE(looks->load(), 1);
        QVERIFY(!onUiThread->load());
        r.rec->finishRecording(true);
        QTRY_VERIFY(!r.rec->state().recording);
    }
};

QUORVANE_TEST(VoiceRecorderTest)
#include "pipeline_test.moc"
