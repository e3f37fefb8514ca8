/*
 * Tests the video page with a real player and generated clips: autoplay, hiding of the controls,
 * seeking, replay, failure and closing by a fling. init() gives each test a fresh server holding
 * the clips, with animations off and a shortened time scale. A test then sets autoplay, opens a
 * plain page in a window and opens the video over it, mostly through openClip(), which reads the
 * screen back from the top of the navigation. Playback takes real time, so player states are
 * awaited rather than checked at once.
 */
#include "../../shell/shell_fixtures.h"
#include "conversation/media_contents.h"
#include "core/media_cache.h"
#include "media/test_media.h"
#include "media/video_screen.h"
#include "media_showcase.h"
#include "test_registry.h"
#include "test_server.h"
#include "ui/dialogs.h"
#include "ui/motion.h"
#include "ui/open_link.h"

#include <QFile>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The bytes are read before the temporary directory goes and takes the file with it. A failure
// gives an empty array, which initTestCase() reports.
QByteArray makeClip(int durationMs) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    if (!testmedia::makeVideo(path, durationMs, {320, 240})) return QByteArray();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server's 2 s clip, made once for the whole class.
QByteArray clipBytes() {
    static const QByteArray bytes = makeClip(2000);
    return bytes;
}

// Long enough to still play when the controls hide.
const QString kLongClip = QStringLiteral("long_clip.mp4");
QByteArray longClipBytes() {
    static const QByteArray bytes = makeClip(6000);
    return bytes;
}

// The controls hide 600 ms after the start instead of 3 s.
constexpr double kScale = 0.2;
// 3000 ms times 0.2 gives 600. It has to equal the interval of the screen's own timer exactly,
// because hideTimerOf() recognises the timer by it.
constexpr int kHideMs = int(VideoScreen::kHideAfterMs * kScale);

// Finds the timer by its traits: a direct child, single-shot, with the scaled interval. A second
// timer with the same traits would make the result ambiguous, and a different time scale makes it
// null.
QTimer* hideTimerOf(VideoScreen* screen) {
    for (QTimer* timer : screen->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        if (timer->isSingleShot() && timer->interval() == kHideMs) return timer;
    return nullptr;
}

void clickCentre(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

} // namespace

class VideoScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failure here stops the whole class, so a clip that cannot be made is reported once and not
    // as a timeout in every test. These first calls also make the clips outside the timed waits.
    void initTestCase() {
        QVERIFY2(!clipBytes().isEmpty(), "the test clip could not be made");
        QVERIFY(!longClipBytes().isEmpty());
    }

    void init() {
        server = testsupport::freshInstall();
        MediaCache::resetForTests();
        mediashowcase::addMediaShowcase(server->data(), {.video = [] { return clipBytes(); }}, {});
        // The key is the file name in the address, so the server offers this clip as
        // /media/long_clip.mp4 beside the showcase's media.
        server->data().media.insert(kLongClip, longClipBytes());
        appState().setChatSettings({.animations = false});
        // Has to be in force before a screen is made, or its timer would not have the interval
        // that hideTimerOf() looks for.
        VideoScreen::setTimeScaleForTests(kScale);
    }
    // The time scale and link launcher are global and would leak into later tests. The window goes
    // before the server, so no page outlives the server it loads from.
    void cleanup() {
        VideoScreen::setTimeScaleForTests(1);
        setLinkLauncher({});
        w.reset();
        server.reset();
    }

    // A tap on the tile opens the screen, which plays the clip and hides its controls 3 s after it starts.
    void tilePlaysTheClipAndHidesItsControls() {
        appState().setDeviceSettings({.autoplayVideo = true});
        QVERIFY(openPage());
        auto* tile =
            new VideoTile(server->baseUrlText() + "/media/" + kLongClip, std::nullopt, "прогулка.mp4", page);
        // No layout places the tile, so it is given its own preferred size.
        tile->setGeometry(QRect(QPoint(20, 20), tile->sizeHint()));
        tile->show();
        clickCentre(tile);
        VideoScreen* screen = nullptr;
        // The assignment sits inside the condition so that each retry looks at the top page again.
        QTRY_VERIFY((screen = qobject_cast<VideoScreen*>(w->nav()->top())));
        // Its timer runs the scaled 3 s, started with the play; only its end hides the controls.
        QTimer* hide = hideTimerOf(screen);
        QVERIFY(hide);
        int hidings = 0;
        bool playingWhenHidden = false;
        // Records how often the timer ended and whether the clip was playing at that moment, which
        // could not be told reliably by looking later.
        QObject::connect(hide, &QTimer::timeout, screen, [&] {
            ++hidings;
            playingWhenHidden = screen->playing();
        });
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), testsupport::patientMs(15000));
        // The 600 ms may already be over when playing is first noticed. Either the timer still
        // runs and the controls are shown, or it has ended exactly once.
        QVERIFY(hide->isActive() ? screen->controlsShown() : hidings == 1);
        // 4500 times 0.2 is 900 ms, half as long again as the 600 ms timer, before patientMs() is
        // applied.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controlsShown(), testsupport::patientMs(int(4500 * kScale)));
        QCOMPARE(hidings, 1);
        QVERIFY(playingWhenHidden);
        QTRY_COMPARE(screen->durationText(), QStringLiteral("00:06"));
        QVERIFY(screen->playing());
        // Shows that the clip was fetched from the server.
        QVERIFY(!server->requestsTo("GET", "/media/" + kLongClip).isEmpty());
    }

    void withoutAutoplayItWaitsPausedWithItsControls() {
        appState().setDeviceSettings({.autoplayVideo = false});
        VideoScreen* screen = openClip();
        QVERIFY(screen);
        QVERIFY(screen->playDisc()->isVisible());
        QTimer* hide = hideTimerOf(screen);
        QVERIFY(hide);
        QVERIFY(!hide->isActive()); // nothing will hide the controls
        // The choice not to play was made when the clip opened; even the hiding's end leaves them.
        QMetaObject::invokeMethod(hide, "timeout");
        testsupport::settle();
        QVERIFY(!screen->playing());
        // A position of zero shows that the clip never started, not merely that it is paused now.
        QCOMPARE(screen->player()->position(), qint64(0));
        QVERIFY(screen->controlsShown());
        saveBoth(screen, "media_video_controls");

        // The play disc starts it; pausing shows the controls and keeps them.
        clickCentre(screen->playDisc());
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), testsupport::patientMs(5000));
        // Controls hidden meanwhile come back with a tap first (no timer runs between the two clicks).
        if (!screen->controlsShown())
            QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(screen->width() - 40, screen->height() / 3));
        QVERIFY(screen->controlsShown());
        clickCentre(screen->playDisc());
        QTRY_VERIFY(!screen->playing());
        QVERIFY(screen->controlsShown());
        QVERIFY(!hide->isActive());
        // QTimer's timeout is a private signal, so it is raised by name through the meta-object,
        // which also saves waiting for a timer that is not running.
        QMetaObject::invokeMethod(hide, "timeout"); // a paused clip keeps its controls all the same
        QVERIFY(screen->controlsShown());
    }

    void tapsOnThePageFlipTheControls() {
        // Without autoplay the hide timer does not run, so only the taps can change the controls.
        appState().setDeviceSettings({.autoplayVideo = false});
        VideoScreen* screen = openClip();
        QVERIFY(screen);
        const QPoint corner(screen->width() - 40, screen->height() / 3);
        QTest::mouseClick(screen, Qt::LeftButton, {}, corner);
        QVERIFY(!screen->controlsShown());
        QTest::mouseClick(screen, Qt::LeftButton, {}, corner);
        QVERIFY(screen->controlsShown());
    }

    void playAtTheEndStartsFromTheBeginning() {
        appState().setDeviceSettings({.autoplayVideo = true});
        VideoScreen* screen = openClip();
        QVERIFY(screen);
        // The 2 s clip has to load and play to its end within these 15 s.
        QTRY_COMPARE_WITH_TIMEOUT(screen->player()->mediaStatus(), QMediaPlayer::EndOfMedia, 15000);
        QTRY_VERIFY(!screen->playing());
        QVERIFY(screen->controlsShown() || screen->playDisc()->isVisible());
        clickCentre(screen->playDisc());
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), 5000);
        // Resuming at the end would give a position near 2000, so anything below 1500 shows that
        // the clip began again.
        QVERIFY2(screen->player()->position() < 1500,
                 qPrintable(QString::number(screen->player()->position())));
    }

    // A local file is played in place of the address; the slider seeks in it.
    void sliderAndClockFollowThePlayer() {
        appState().setDeviceSettings({.autoplayVideo = false});
        QTemporaryDir dir;
        const QString local = dir.filePath("mine.mp4");
        QFile file(local);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(clipBytes());
        // Closing writes out the buffered bytes before the player opens the file.
        file.close();
        QVERIFY(openPage());
        // The server's address is passed along with the local path, so the request check below
        // would notice if the screen fetched the clip after all.
        openVideo(page, clipUrl(), local);
        auto* screen = qobject_cast<VideoScreen*>(w->nav()->top());
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->initialised(), 15000);
        QVERIFY(server->requestsTo("GET", "/media/" + mediashowcase::kVideo).isEmpty());
        QTRY_COMPARE(screen->slider()->maximum(), int(screen->player()->duration()));
        // The slider counts in milliseconds. The clip was asked for at 2000, and the bound allows
        // for a slightly shorter result.
        QVERIFY(screen->slider()->maximum() >= 1900);
        clickCentre(screen->playDisc());
        QTRY_VERIFY_WITH_TIMEOUT(screen->playing(), 5000);
        // Paused before the seek, so the position stays where the seek puts it and can be compared
        // with the slider exactly.
        clickCentre(screen->playDisc());
        QTRY_VERIFY(!screen->playing());
        // Dragging the thumb seeks to its value.
        screen->slider()->setSliderDown(true);
        // While the slider is held down this emits sliderMoved, and letting go emits
        // sliderReleased, just as a user's drag does.
        screen->slider()->setSliderPosition(1500);
        screen->slider()->setSliderDown(false);
        // The player may land a little off the requested time. From 1400 to 1600 ms the clock
        // still reads 00:01, as it drops the part of a second.
        QTRY_VERIFY(qAbs(screen->player()->position() - 1500) < 100);
        QTRY_COMPARE(screen->positionText(), QStringLiteral("00:01"));
        QCOMPARE(screen->slider()->value(), int(screen->player()->position()));
    }

    void badAddressShowsTheFailedView_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("handedOver");
        // Only the path is given, because data functions run before init() and there is no server
        // address yet; the test adds it.
        QTest::newRow("missing file") << QStringLiteral("/media/missing.mp4") << true;
        QTest::newRow("not a web address") << QStringLiteral("httpx://host/f") << false;
    }
    void badAddressShowsTheFailedView() {
        QFETCH(QString, address);
        QFETCH(bool, handedOver);
        if (address.startsWith('/')) address = server->baseUrlText() + address;
        QList<QUrl> launched;
        // Stands in for the system's link opening and records the address. It refers to a local
        // list, so cleanup() has to remove it after the test.
        setLinkLauncher([&launched](const QUrl& url) {
            launched << url;
            return true;
        });
        // False because this clip never becomes initialised; otherwise openClip() would wait out
        // its 15 s and return null.
        VideoScreen* screen = openClip(address, false);
        QVERIFY(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->failed(), 15000);
        auto* text = screen->findChild<QWidget*>("videoFailedText");
        QVERIFY(text && text->isVisible());
        QCOMPARE(text->property("text").toString(), QStringLiteral("Не удалось воспроизвести видео"));
        QWidget* open = screen->openElsewhereButton();
        QVERIFY(open && open->isVisible());
        QCOMPARE(qobject_cast<DialogAction*>(open)->label(), QStringLiteral("Открыть в другом приложении"));
        QVERIFY(!screen->playDisc()->isVisible());
        // Saved for one row only, since both rows would write the same file names.
        if (handedOver) saveBoth(screen, "media_video_failed");
        // The spy proves that the button was really tapped, so an empty launch list in the second
        // row means that the address was not handed over, not that the click missed.
        QSignalSpy taps(qobject_cast<Pressable*>(open), &Pressable::tapped);
        clickCentre(open);
        QCOMPARE(taps.size(), 1); // the tap's action has run
        QCOMPARE(launched.size(), handedOver ? 1 : 0);
        if (handedOver) QCOMPARE(launched.first().toString(), address);
    }

    void flingCloses_data() {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("closes");
        QTest::newRow("quick down") << 300 << 0 << true;
        QTest::newRow("quick up") << -300 << 0 << true;
        // 200 pixels in 800 ms is 0.25 pixels per millisecond, too slow to count as a fling.
        QTest::newRow("slow drag") << 200 << 800 << false;
    }
    void flingCloses() {
        QFETCH(int, distance);
        QFETCH(int, holdMs);
        QFETCH(bool, closes);
        appState().setDeviceSettings({.autoplayVideo = false});
        VideoScreen* screen = openClip();
        QVERIFY(screen);
        // The pointer turns null when the player is destroyed, so it can be checked after the page
        // has gone.
        QPointer<QMediaPlayer> player = screen->player();
        const QPoint from(screen->width() - 60, screen->height() / 2);
        // No move event follows the press; the whole distance lies in the point of release.
        QTest::mousePress(screen, Qt::LeftButton, {}, from);
        // The hold is on the events' own clock: the release comes that much later than the press.
        QTest::mouseRelease(screen, Qt::LeftButton, {}, from + QPoint(0, distance), holdMs);
        if (closes) {
            QTRY_VERIFY(!qobject_cast<VideoScreen*>(w->nav()->top()));
            QTRY_VERIFY(!player); // the player goes with the page
        } else {
            testsupport::settle();
            QVERIFY(testsupport::transitionsDone(screen));
            QCOMPARE(w->nav()->top(), screen);
            // A tap would have hidden the controls, so this also shows that the slow drag was not
            // taken for one.
            QVERIFY(screen->controlsShown());
        }
    }

private:
    QString clipUrl() const { return server->baseUrlText() + "/media/" + mediashowcase::kVideo; }

    // Replaces the window and the page. A test has to call this, directly or through openClip(),
    // before it uses w or page.
    bool openPage() {
        w = std::make_unique<ShellWindow>();
        page = new ColourPage(Theme::current().background);
        return w->open(page, {520, 760}) != nullptr;
    }

    // The screen of the address (the clip by default), initialised unless it is expected to fail.
    VideoScreen* openClip(QString address = {}, bool initialised = true) {
        // Null has three causes: the page did not open, the top page is not a video screen, or the
        // clip was not initialised in 15 s.
        if (!openPage()) return nullptr;
        openVideo(page, address.isEmpty() ? clipUrl() : address);
        auto* screen = qobject_cast<VideoScreen*>(w->nav()->top());
        if (!screen) return nullptr;
        if (initialised && !testsupport::waitUntil([screen] { return screen->initialised(); }, 15000))
            return nullptr;
        return screen;
    }

    // Switches the theme of the live window, so both pictures show the same state. Light comes
    // last and stays on for the rest of the test.
    void saveBoth(QWidget*, const QString& name) {
        for (const bool light : {false, true}) {
            w->setLight(light);
            testsupport::stillFrame(w->window.get());
            QVERIFY(QFile::exists(w->save(name + (light ? "_light" : "_dark"))));
        }
    }

    // Declared before the window and so destroyed after it, the same order that cleanup() keeps.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ShellWindow> w;
    ColourPage* page = nullptr;
};

QUORVANE_TEST(VideoScreenTest)

#include "test_support.h"
#include "video_test.moc"
