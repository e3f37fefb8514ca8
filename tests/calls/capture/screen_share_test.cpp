// Screen sharing on an X server (the suite runs this class under xvfb-run): the sources with their
// thumbnails, a shared window's frames at the far side, the camera coming back, and the refusals.
#include "../overlay/overlay_support.h"
#include "capture_rig.h"
#include "test_registry.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QWidget>

using namespace callrig;
using namespace fakedevices;
using namespace capturerig;

namespace {

// Serves both as the window's title and as the key for finding it among the listed sources, which
// compares the whole name.
const QString kWindowTitle = QStringLiteral("Окно для показа");

// A plain window with something on it to share.
class SharedWindow : public QWidget {
public:
    SharedWindow() {
        setWindowTitle(kWindowTitle);
        resize(400, 300);
    }

protected:
    // The two colours let the tests recognise the picture. The white block starts at 50,50, so the
    // top left corner stays blue even after scaling down.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(40, 120, 200));
        painter.fillRect(50, 50, 120, 80, Qt::white);
    }
};

// Returns the first source of the kind, and an empty name accepts any. The screen is looked up
// that way because its name is not known beforehand.
std::optional<ScreenSource> findSource(const QList<ScreenSource>& sources, const QString& kind,
                                       const QString& name = {}) {
    for (const ScreenSource& source : sources)
        if (source.kind == kind && (name.isEmpty() || source.name == name)) return source;
    return std::nullopt;
}

// Lists through the engine and waits for the answer. The QTRY macros leave a function by a plain
// return, which does not fit one that returns a value, so the wait is done with waitUntil.
QList<ScreenSource> sourcesOf(CallManager& engine) {
    QList<ScreenSource> out;
    bool done = false;
    auto listing = [&]() -> QCoro::Task<> {
        out = co_await engine.screenSources();
        done = true;
    };
    auto running = listing();
    // An empty list makes the caller fail.
    if (!testsupport::waitUntil([&] { return done; }, testsupport::patientMs(5000))) return {};
    return out;
}

} // namespace

// Every test gets a new window that is really on the screen, and cleanup requires that no capture
// outlives the test, as the call tests do.
class ScreenShareTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { install(); }
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server: the suite runs this class under xvfb-run");
        set(standardSet());
        m_window = std::make_unique<SharedWindow>();
        m_window->show();
        // The tests look for this window in the X server's list and compare its pixels, so it has
        // to be on the screen before a test starts.
        QVERIFY(testsupport::waitExposed(m_window.get()));
    }
    void cleanup() {
        m_window.reset();
        QTRY_COMPARE_WITH_TIMEOUT(GstCaptureTrack::running(), 0, testsupport::patientMs(10000));
    }

    void sourcesListTheScreenAndTheWindowWithFittedThumbnails() {
        const QList<ScreenSource> sources = ScreenSources::list();
        const std::optional<ScreenSource> screen = findSource(sources, "screen");
        const std::optional<ScreenSource> window = findSource(sources, "window", kWindowTitle);
        QVERIFY(screen);
        QVERIFY2(window, "the test window is listed by its title");
        for (const ScreenSource& source : {*screen, *window}) {
            const QImage thumb = QImage::fromData(source.thumbnailPng, "PNG");
            QVERIFY2(!thumb.isNull(), qPrintable(source.id));
            // Together with the next check: the picture fits into 320x180 and touches the box on
            // at least one side. A 400x300 window is scaled by 0.6, the smaller of 320/400 and
            // 180/300, and gives 240x180.
            QVERIFY(thumb.width() <= 320 && thumb.height() <= 180);
            QVERIFY(thumb.width() == 320 || thumb.height() == 180);
        }
        // The window's picture is the window: its blue fills the thumbnail's corner.
        const QImage windowThumb = QImage::fromData(window->thumbnailPng, "PNG");
        // At that scale pixel 2,2 comes from about 3,3 in the window, far from the white block at
        // 50,50, so it has to be the blue of the background.
        QCOMPARE(QColor(windowThumb.pixel(2, 2)), QColor(40, 120, 200));
        // Saves the picture for looking at when a directory is named in the environment. No check
        // depends on it.
        const QString dir = qEnvironmentVariable("QUORVANE_SCREENS_DIR");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            windowThumb.save(dir + "/calls_screen_source_thumbnail.png");
    }

    // Records each progress report and compares them step by step, then runs a second listing
    // whose progress refuses to go on.
    void listingAsideGivesTheNamesFirstThenOneThumbnailAtATime() {
        QList<QList<ScreenSource>> steps;
        // Returning true asks the listing to continue. The copies are kept so that the steps can
        // be compared once it has finished.
        ScreenSources::Progress progress = [&steps](const QList<ScreenSource>& sofar) {
            steps << sofar;
            return true;
        };
        QList<ScreenSource> listed;
        bool done = false;
        auto listing = [&]() -> QCoro::Task<> {
            listed = co_await ScreenSources::listAside(progress);
            done = true;
        };
        auto running = listing();
        // The X server is read aside: the caller goes on at once.
        QVERIFY(!done);
        QTRY_VERIFY_WITH_TIMEOUT(done, testsupport::patientMs(5000));
        // Guards the calls to first() below, which need at least one report.
        QVERIFY(!steps.isEmpty());
        QVERIFY2(findSource(steps.first(), "window", kWindowTitle), "the names come first");
        const auto thumbnails = [](const QList<ScreenSource>& sources) {
            return std::count_if(sources.cbegin(), sources.cend(),
                                 [](const ScreenSource& source) { return !source.thumbnailPng.isEmpty(); });
        };
        QCOMPARE(thumbnails(steps.first()), 0);
        // One report with the names and one more for each source: three sources would give four
        // reports.
        QCOMPARE(steps.size(), listed.size() + 1);
        for (qsizetype i = 1; i < steps.size(); ++i) {
            QCOMPARE(steps[i].size(), listed.size());
            // At most one new thumbnail in a step, not exactly one, which leaves room for a source
            // whose picture stays empty.
            QVERIFY(thumbnails(steps[i]) - thumbnails(steps[i - 1]) <= 1);
        }
        const std::optional<ScreenSource> window = findSource(listed, "window", kWindowTitle);
        QVERIFY(window);
        const QImage windowThumb = QImage::fromData(window->thumbnailPng, "PNG");
        QVERIFY(!windowThumb.isNull());
        QCOMPARE(QColor(windowThumb.pixel(2, 2)), QColor(40, 120, 200));

        // A progress that says stop ends the listing with the names only.
        ScreenSources::Progress stop = [](const QList<ScreenSource>&) { return false; };
        QList<ScreenSource> names;
        bool stopped = false;
        auto stopping = [&]() -> QCoro::Task<> {
            names = co_await ScreenSources::listAside(stop);
            stopped = true;
        };
        auto again = stopping();
        QTRY_VERIFY_WITH_TIMEOUT(stopped, testsupport::patientMs(5000));
        QVERIFY(findSource(names, "window", kWindowTitle));
        QCOMPARE(thumbnails(names), 0);
    }

    void sharingAWindowSendsItsFramesAndStoppingBringsTheCameraBack_data() {
        QTest::addColumn<bool>("saver");
        QTest::addColumn<int>("fps");
        // The same rates the screen request asks for: 24 frames normally and 10 with the saver on.
        QTest::newRow("24 fps") << false << 24;
        QTest::newRow("saver: 10 fps") << true << 10;
    }
    // Runs the whole path in one call: camera, window, measured frame rate, the banner's stop and
    // the camera again. The far side's frame size tells which source is being sent, because the
    // window's 400x300 differs from both camera sizes.
    void sharingAWindowSendsItsFramesAndStoppingBringsTheCameraBack() {
        QFETCH(bool, saver);
        QFETCH(int, fps);
        CapturePair call(true, saver);
        CallManager& alice = call.alice->e();
        CallManager& boris = call.boris->e();
        QTRY_VERIFY_WITH_TIMEOUT(call.active() && alice.camOn(), testsupport::patientMs(20000));
        const std::optional<ScreenSource> window = findSource(sourcesOf(alice), "window", kWindowTitle);
        QVERIFY(window);

        finish(alice.toggleScreenShare(window));
        QVERIFY(alice.screenOn());
        // The screen takes the place of the camera's video, so the camera has to be off and its
        // track released while the window is shared.
        QVERIFY(!alice.camOn());
        QVERIFY(!alice.cameraTrackForTests());
        QTRY_VERIFY_WITH_TIMEOUT(boris.peerScreen(), testsupport::patientMs(5000));
        // The widget's size is in logical pixels while the capture delivers physical ones, so it
        // is multiplied by the screen's ratio.
        const QSize windowSize = m_window->size() * m_window->devicePixelRatio();
        QTRY_COMPARE_WITH_TIMEOUT(boris.remoteFrame().size(), windowSize, testsupport::patientMs(10000));
        // The window changes every frame, so each captured frame is sent and counted.
        QTimer repaint;
        QObject::connect(&repaint, &QTimer::timeout, m_window.get(), [this] { m_window->update(); });
        // Asks for a repaint every 10 ms, up to a hundred a second and well above both caps, so
        // the capture's rate is the limit and not the window's changes.
        repaint.start(10);
        // The rate is what the sender encodes and sends; the far side keeps decoding the window's frames.
        auto* screen = dynamic_cast<GstCaptureTrack*>(alice.screenTrackForTests());
        QVERIFY(screen);
        // Past the switch: the window's repaints are being encoded.
        const int warming = pcOf(*call.alice)->framesEncoded();
        // Half a second's worth of frames, 12 or 5, passes before the measurement starts, which
        // keeps the slower beginning out of the rate.
        QTRY_VERIFY_WITH_TIMEOUT(pcOf(*call.alice)->framesEncoded() >= warming + fps / 2,
                                 testsupport::patientMs(5000));
        // The starting counts are read one after another with no wait in between, and the spy and
        // the clock start right after them, so all the figures cover the same stretch of time.
        const int encoded = pcOf(*call.alice)->framesEncoded();
        const int decoded = pcOf(*call.boris)->framesDecoded();
        const int pushed = screen->buffersOut();
        QSignalSpy shown(&boris, &CallManager::remoteFrameChanged);
        // Three seconds' worth at the capped rate, divided by the time it really took.
        QElapsedTimer measured;
        measured.start();
        // Waits for a number of frames, 72 or 30, instead of a fixed time, so a slow machine takes
        // longer but still collects enough to measure.
        QVERIFY(testsupport::waitUntil(
            [&] { return pcOf(*call.alice)->framesEncoded() - encoded >= 3 * fps; }, 10000));
        const int encodedNow = pcOf(*call.alice)->framesEncoded() - encoded;
        const int decodedNow = pcOf(*call.boris)->framesDecoded() - decoded;
        const int pushedNow = screen->buffersOut() - pushed;
        const int shownNow = int(shown.size());
        // 72 frames in 3 seconds give 24 a second. The upper limit allows a tenth more, 26.4 or
        // 11, and the lower one merely asks that frames keep coming.
        const double rate = encodedNow / (measured.elapsed() / 1000.0);
        QVERIFY2(rate > 1 && rate <= fps * 1.1, qPrintable(QString::number(rate)));
        // Each captured frame is encoded, decoded and shown once: the counts differ only by the frames on
        // their way, at most a second's worth on a busy machine.
        const QString counts = QStringLiteral("captured %1, encoded %2, decoded %3, shown %4")
                                   .arg(pushedNow)
                                   .arg(encodedNow)
                                   .arg(decodedNow)
                                   .arg(shownNow);
        // The tolerance is a second's worth of frames, 24 or 10. If one stage dropped or repeated
        // frames steadily, its count would drift past that over the measured stretch.
        for (int count : {encodedNow, decodedNow, shownNow})
            QVERIFY2(std::abs(count - pushedNow) <= fps, qPrintable(counts));
        QCOMPARE(boris.remoteFrame().size(), windowSize);
        QVERIFY(noRenegotiation(call));

        // The banner's "Остановить" stops the sharing.
        overlay::Window w(alice);
        QWidget* banner = nullptr;
        // The lookup can return more than one widget of this name, so the one on show is taken.
        for (QWidget* candidate : w.layer->screen()->findChildren<QWidget*>("screenShareBanner"))
            if (candidate->isVisible()) banner = candidate;
        QVERIFY(banner);
        // The banner is clicked at a position, 24 pixels from its right edge at half height, so
        // the stop control has to lie there. A change in the banner's layout can break this step.
        QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(banner->width() - 24, banner->height() / 2));
        // The click hands back no task, and the camera has to be opened again, so both changes are
        // awaited together.
        QTRY_VERIFY_WITH_TIMEOUT(!alice.screenOn() && alice.camOn(), testsupport::patientMs(10000));
        QVERIFY(!alice.screenOn());
        QVERIFY(alice.camOn());
        QVERIFY(alice.cameraTrackForTests());
        QTRY_VERIFY_WITH_TIMEOUT(!boris.peerScreen() && boris.peerCam(), testsupport::patientMs(5000));
        // The size follows the camera request again, 480x360 with the saver and 640x480 without.
        // Neither is the window's size, so a leftover window frame cannot pass.
        QTRY_COMPARE_WITH_TIMEOUT(boris.remoteFrame().size(), saver ? QSize(480, 360) : QSize(640, 480),
                                  testsupport::patientMs(10000));
        QVERIFY(noRenegotiation(call));
        alice.hangup();
    }

    // Tries both refusals in one call: a valid source while it is still ringing, then no source
    // once it is active. The toggle's task has to end in both cases without turning the screen on
    // or leaving a track.
    void sharingIsRefusedBeforeTheCallIsActiveOrWithoutASource() {
        // The last argument keeps Boris from answering, so Alice stays in the outgoing phase until
        // the test accepts for him below.
        CapturePair call(false, true, false);
        CallManager& alice = call.alice->e();
        const std::optional<ScreenSource> window = findSource(ScreenSources::list(), "window", kWindowTitle);
        QVERIFY(window);
        QCOMPARE(alice.phase(), CallPhase::outgoing);
        finish(alice.toggleScreenShare(window));
        QVERIFY(!alice.screenOn());
        QVERIFY(!alice.screenTrackForTests());

        // Kept in the pair's own member, so the task is held as long as the call, as it is when
        // the constructor answers.
        call.answering = std::make_unique<QCoro::Task<>>(call.boris->e().accept());
        QTRY_VERIFY_WITH_TIMEOUT(call.active(), testsupport::patientMs(20000));
        finish(alice.toggleScreenShare(std::nullopt));
        QVERIFY(!alice.screenOn());
        QVERIFY(!alice.screenTrackForTests());
        QCOMPARE(GstCaptureTrack::running(), 2); // only the two microphones
        alice.hangup();
    }

private:
    // Made in init and destroyed in cleanup, so a test may use it without checking but must not
    // keep a pointer to it beyond its own end.
    std::unique_ptr<SharedWindow> m_window;
};

QUORVANE_TEST(ScreenShareTest)
#include "screen_share_test.moc"
