/*
 * Runs the in-window camera page on GStreamer test sources, so no real camera or microphone is
 * needed. A helper starts the picker as a detached coroutine that writes its outcome into a shared
 * record; the tests then work the page's buttons and wait for that record to be done. The camera
 * factory is a global hook, set before a page opens and cleared after the rig is gone.
 */
#include "entry_fixture.h"

#include "core/io/local_files_io.h"
#include "stories/compose/capture_page.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/effects.h"

#include <QImageReader>

using namespace entrytest;

namespace {

// Three outcomes share this record: a path after a capture, failed after an error, and done with
// neither when the page was closed.
struct Picked {
    bool done = false;
    bool failed = false;
    std::optional<QString> path;
};

// The arguments are taken by value because the coroutine outlives the call that started it; the
// shared pointer keeps the record alive until it ends. maxSec matters only for video.
QCoro::Task<> pickThrough(QPointer<QWidget> context, bool video, int maxSec, std::shared_ptr<Picked> out) {
    PlatformMediaPicker picker;
    try {
        if (video)
            out->path = co_await picker.pickVideo(context, MediaSource::Camera, maxSec);
        else
            out->path = co_await picker.pickImage(context, MediaSource::Camera, 90, 1440);
    } catch (const PickError&) {
        out->failed = true;
    }
    // Set last and on both ways out, so whoever waits for done can read path and failed right
    // away.
    out->done = true;
}

// A machine without a camera.
class NoCameras : public CameraSystem {
public:
    // An empty list is the whole point here; open() is defined only because the interface asks for
    // it.
    QCoro::Task<QList<CameraInfo>> cameras() override { co_return QList<CameraInfo>{}; }
    std::unique_ptr<CameraController> open(CameraInfo camera) override {
        return std::make_unique<CameraRecorder>(camera);
    }
};

void useTestCameras() {
    setCaptureCamerasForTests([] {
        GstCameraSystem::Options options;
        options.testCameras = 2;
        // A generated sine tone takes the place of the microphone, so the recorded MP4 does not
        // depend on the machine's audio.
        options.recorder.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5");
        return std::make_unique<GstCameraSystem>(options);
    });
}

} // namespace

// The in-window camera on GStreamer's test patterns.
class CapturePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<EntryRig> r;
    std::shared_ptr<Picked> picked;

    // Looked up anew on each call, so it gives null once the page has closed and the tests can
    // wait for that.
    CapturePage* page() const { return r->w->window->findChild<CapturePage*>(); }
    void start(bool video, int maxSec = 60) {
        // A new record for each start, so a late write from an earlier picker cannot reach this
        // one.
        picked = std::make_shared<Picked>();
        fireAndForget([context = QPointer<QWidget>(r->w->page), video, maxSec, out = picked] {
            return pickThrough(context, video, maxSec, out);
        });
        QTRY_VERIFY(page());
    }

private Q_SLOTS:
    void init() {
        r = std::make_unique<EntryRig>(false);
        useTestCameras();
    }
    void cleanup() {
        // The window goes first, so no page is left when the camera hook is cleared.
        r.reset();
        setCaptureCamerasForTests({});
    }

    // The shutter takes the picture shown, which leaves as a JPEG; the page closes.
    void shutterTakesAPhoto() {
        start(false);
        QCOMPARE(page()->clockLabel()->isVisible(), false);
        // Starting a GStreamer pipeline can take longer than the default five seconds of
        // QTRY_VERIFY, hence the longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(page()->cameraReady(), 10000);
        testsupport::stillFrame(r->w->window.get());
        r->w->save("story_capture_photo");
        QTest::mouseClick(page()->shutter(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(picked->done, 10000);
        QVERIFY(!picked->failed);
        QVERIFY(picked->path);
        QImageReader reader(*picked->path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(CameraRecorder::kWidth, CameraRecorder::kHeight));
        QTRY_VERIFY(!page());
    }

    // Recording stops by itself at the limit and gives an MP4 of that length.
    void videoStopsAtTheLimit() {
        start(true, 1);
        QTRY_VERIFY_WITH_TIMEOUT(page()->cameraReady(), 10000);
        QVERIFY(page()->clockLabel()->isVisible());
        QCOMPARE(page()->clockLabel()->text(), QString("0:00 / 0:01"));
        QTest::mouseClick(page()->shutter(), Qt::LeftButton);
        // Seen recording first, so that done below can only mean the limit ended it: the shutter
        // is not pressed a second time.
        QTRY_VERIFY_WITH_TIMEOUT(page()->recording(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(picked->done, 10000);
        QVERIFY(!picked->failed);
        QVERIFY(picked->path && picked->path->endsWith(".mp4"));
        const std::optional<qint64> length = await(videoDuration(*picked->path));
        QVERIFY(length);
        // The length is in milliseconds. The limit was 1 second, and 700 to 1600 leaves room for
        // frames lost at the start and a late stop.
        QVERIFY2(*length >= 700 && *length <= 1600, qPrintable(QString::number(*length)));
    }

    // Closing the page is not an error: the picker returns an empty path and throws nothing.
    void closingGivesNothing() {
        start(true);
        QTRY_VERIFY_WITH_TIMEOUT(page()->cameraReady(), 10000);
        QTest::mouseClick(page()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(picked->done, 5000);
        QVERIFY(!picked->failed);
        QVERIFY(!picked->path);
    }

    // No camera: the entry's error toast, nothing composed.
    void noCameraToasts() {
        // Replaces the test cameras set in init, before the entry is chosen. This test goes
        // through the entry itself, since the toast comes from there and not from the picker.
        setCaptureCamerasForTests([] { return std::make_unique<NoCameras>(); });
        r->setLimits({{"left", 1}});
        QVERIFY(r->choose("camera"));
        QTRY_VERIFY_WITH_TIMEOUT(*r->done, 5000);
        QCOMPARE(r->w->toastText(), QString("Не удалось открыть галерею"));
        QVERIFY(composedLog().isEmpty());
        QTRY_VERIFY(!page());
    }
};

QUORVANE_TEST(CapturePageTest)
#include "capture_test.moc"
