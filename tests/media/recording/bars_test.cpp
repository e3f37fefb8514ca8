/*
 * Drives a voice recording through its controller and checks what the composer's overlay shows:
 * positions, colours, painted pixels, clock text and wave. The screen tests open a chat, swap in a
 * fake recorder, start a recording and feed drags to the controller, then read the overlay's
 * views. Lengths come from a clock the tests move by hand, so ten minutes pass at once. The clock
 * text and live wave tests need no chat and call the formatter or the painter directly. The last
 * test saves pictures of the recording states in both themes.
 */
#include "media/recording_bars.h"
#include "recording_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/theme.h"

#include <QPainter>

using namespace rectest;
using namespace composertest;

namespace {

// How many pixels of a picture are drawn at all, in a column or a row.
int inkInColumn(const QImage& image, int x) {
    // Alpha runs from 0 to 255, and the limit of 40 leaves out faint antialiased edges. The result
    // lies between 0 and the image height, so a full column in waveImage counts 30.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += qAlpha(image.pixel(x, y)) > 40 ? 1 : 0;
    return n;
}

// The widget alone on a transparent ground, without its parent's background.
QImage picture(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this fill the alpha checks would read noise.
    image.fill(Qt::transparent);
    // Passing DrawChildren alone drops the default DrawWindowBackground flag, which would
    // otherwise paint a ground behind the widget and spoil the alpha readings.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage waveImage(const QList<double>& samples, int width = 200) {
    QImage image(width, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    recbars::paintLiveWave(p, QRectF(0, 0, width, 30), samples, Qt::black);
    return image;
}

} // namespace

// The views over the composer while recording: where they stand and what they show.
class RecordingBarsTest : public QObject {
    Q_OBJECT
    ScreenSession ss;
    ChatScreen* screen = nullptr;
    // Borrowed: openChat hands the owning pointer to the controller and keeps this one to feed
    // levels and read the file path.
    FakeRecorder* recorder = nullptr;
    // Milliseconds, read by the controller through the lambda given in openChat. It is not set
    // back between tests, which is fine because they only add to it and compare differences.
    qint64 clock = 1'000'000;

    RecordingController* rec() const { return screen->controller()->recording(); }
    RecordingOverlay* overlay() const { return screen->composer()->recordingOverlay(); }
    MicButton* button() const { return screen->composer()->inputBar()->micButton(); }

    void openChat(QSize size = QSize(520, 820)) {
        screen = ss.open(chatRef("c1", "direct", "Борис"), size);
        QVERIFY(screen);
        auto fake = std::make_unique<FakeRecorder>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        recorder = fake.get();
        rec()->useRecorder(std::move(fake), [this] { return clock; });
    }

    // Starts through the controller, without the button's press delay. Starting is asynchronous,
    // so this waits up to 3 seconds and returns false if the recording never runs.
    bool hold() {
        rec()->startRecording();
        return testsupport::waitUntil([this] { return rec()->state().recording; }, 3000);
    }

    // The blob's centre when nothing moves it: on the button's centre.
    QPoint buttonCentre() const { return button()->mapTo(screen, button()->rect().center()); }
    QPoint blobCentre() const { return overlay()->blob()->geometry().center(); }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() {
        screen = nullptr;
        ss.end();
    }

    void viewsFollowTheRecording() {
        openChat();
        QVERIFY(!overlay()->recordingBar() && !overlay()->blob() && !overlay()->lockPill());
        QVERIFY(hold());
        QVERIFY(overlay()->recordingBar() && overlay()->lockPill() && overlay()->blob());
        QVERIFY(!overlay()->lockedBar());
        const QRect row = overlay()->rowRect();
        // The bar's parent is measured, not the bar itself: that is the widget expected to span
        // the row's width and end at its bottom.
        const QRect bar = overlay()->recordingBar()->parentWidget()->geometry();
        QCOMPARE(bar.height(), 70);
        QCOMPARE(bar.bottom(), row.bottom());
        QCOMPARE(bar.width(), row.width());
        // The button's centre is 35 px from the row's right and bottom edges; the blob sits on it.
        QCOMPARE(buttonCentre(), QPoint(row.right() + 1 - 35, row.bottom() + 1 - 35) - QPoint(1, 1));
        // One pixel of slack, because QRect::center() rounds to whole pixels and the two
        // rectangles may round differently.
        QVERIFY((blobCentre() - buttonCentre()).manhattanLength() <= 1);
        // The pill stands 58 px above the button's centre, 14 px from the right.
        const QRect pill = overlay()->lockPill()->geometry().adjusted(12, 12 + 30, -12, -12);
        // QRect::right() and bottom() name the last pixel inside, so 1 is added on both sides to
        // compare true edges.
        QCOMPARE(pill.right() + 1, row.right() + 1 - 14);
        // 93 is 35 + 58: the button's centre lies 35 px above the row's bottom, and the pill ends
        // 58 px above that.
        QCOMPARE(pill.bottom() + 1, row.bottom() + 1 - 93);
        // The clock has not moved, so this note is far below the 700 ms minimum and is discarded;
        // the views must go all the same.
        rec()->voiceRelease();
        QTRY_VERIFY(!overlay()->blob() && !overlay()->recordingBar() && !overlay()->lockPill());
    }

    void slideLeft() {
        openChat();
        QVERIFY(hold());
        RecordBlob* blob = overlay()->blob();
        const QPoint rest = blobCentre();
        // The core is 74 px wide, a radius of 37, so a point 30 px right of the centre at (70, 70)
        // is still on the core but near its edge. The colour is read at rest first, for comparison
        // after the drag.
        const QColor roseAt0 = picture(blob).pixelColor(70 + 30, 70);
        rec()->voiceDrag({-90, 0});
        QCOMPARE(blobCentre().x(), rest.x() - 90);
        // 0.6 is 90 / 150, where 150 px is the distance at which a slide discards at once.
        QCOMPARE(blob->roseShare(), 0.6);
        QCOMPARE(blob->colour(), recbars::blend(accentColor(), QColor::fromRgba(recbars::kRose), 0.6));
        // The core's edge has turned towards rose.
        const QColor roseAt90 = picture(blob).pixelColor(70 + 30, 70);
        QVERIFY2(roseAt90.red() > roseAt0.red() + 40, qPrintable(roseAt90.name() + " " + roseAt0.name()));
        SlideHint* hint = overlay()->recordingBar()->hint();
        // The hint moves half as far as the finger: 90 px of drag give 45 px.
        QCOMPARE(hint->shift(), -45.0);
        QCOMPARE(hint->opacity(), 0.25);
        QVERIFY(rec()->state().cancelArmed);
        // Arming and the icon change at different distances: at 90 px the cancel is armed while
        // the microphone still shows, and by 106 px the trash has replaced it.
        QCOMPARE(blob->icon(), bold(icons::microphone));
        rec()->voiceDrag({-106, 0});
        QCOMPARE(blob->icon(), bold(icons::trash));
        rec()->voiceDrag({-125, 0});
        QCOMPARE(hint->opacity(), 0.0);
        // True discards the recording, so nothing is sent while the test winds down.
        rec()->finishRecording(true);
    }

    void slideUpAndLock() {
        openChat();
        QVERIFY(hold());
        LockPill* pill = overlay()->lockPill();
        // Comes to 18. The pill rests with its top at 12 + 30 = 42, so the probe is clear at
        // first; raised by 28.5 the top is at 13.5 and the probe falls inside.
        const int probeY = 12 + 30 - 28 + 4; // inside the risen pill, above where it rests
        auto inkAtProbe = [pill, probeY] { return qAlpha(picture(pill).pixel(12 + 21, probeY)); };
        QVERIFY(inkAtProbe() < 10);
        QVERIFY(!pill->lockClosed());
        // Just short of locking: 95 px up already raises the pill and draws its lock closed, yet
        // the state stays unlocked until the drag of 101 px below.
        rec()->voiceDrag({0, -95});
        QCOMPARE(pill->rise(), 28.5);
        QVERIFY(pill->lockClosed());
        QVERIFY(inkAtProbe() > 200);
        QVERIFY(!rec()->state().locked);
        const double haloBefore = overlay()->blob()->haloTarget();
        QVERIFY(haloBefore >= 88);
        // A point between the core (74 px) and the halo's edge (88 px and more).
        auto haloInk = [this] { return qAlpha(picture(overlay()->blob()).pixel(70, 70 + 41)); };
        // Read before the lock, because the halo goes away with it. The probe is 41 px from the
        // centre, between the core's radius of 37 and the halo's of at least 44.
        const int inkBefore = haloInk();

        rec()->voiceDrag({0, -101});
        QVERIFY(rec()->state().locked);
        QTRY_VERIFY(!overlay()->lockPill() && !overlay()->recordingBar());
        QVERIFY(overlay()->lockedBar());
        // Asked for again after the lock, so the test does not rely on the earlier blob having
        // been kept.
        RecordBlob* blob = overlay()->blob();
        // The target drops at once, while the painted halo takes time to shrink, hence the waiting
        // check on the pixels below.
        QCOMPARE(blob->haloTarget(), 0.0);
        QCOMPARE(blob->icon(), fill(icons::paperPlaneRight));
        // No halo: only the core's shadow is left there.
        QTRY_VERIFY2(haloInk() < inkBefore - 25, qPrintable(QString::number(inkBefore)));
        // The locked blob takes the pointer and sends.
        clock += 1200;
        // The 1200 ms added above put the note over the 700 ms minimum; otherwise the click would
        // discard it and no post would arrive.
        QTest::mouseClick(blob, Qt::LeftButton, Qt::NoModifier, QPoint(70, 70));
        QTRY_VERIFY(!rec()->state().recording);
        QTRY_COMPARE(posts(ss.s.server.get(), "c1").size(), 1);
    }

    void lockedBarButtons() {
        openChat();
        QVERIFY(hold());
        // Well past the lock distance, since 101 px is already enough. The locked bar exists only
        // after that.
        rec()->voiceDrag({0, -120});
        QTRY_VERIFY(overlay()->lockedBar());
        LockedBar* bar = overlay()->lockedBar();
        QCOMPARE(bar->deleteButton()->toolTip(), QStringLiteral("Удалить"));
        QCOMPARE(bar->pauseButton()->toolTip(), QStringLiteral("Пауза"));
        QCOMPARE(bar->pauseButton()->icon(), fill(icons::pause));
        tap(bar->pauseButton());
        QTRY_VERIFY(rec()->state().paused);
        // The same button now offers the opposite action, so its tooltip and icon name what the
        // next press will do, not the current state.
        QCOMPARE(bar->pauseButton()->toolTip(), QStringLiteral("Продолжить"));
        QCOMPARE(bar->pauseButton()->icon(), bold(icons::microphone));
        QVERIFY(bar->dot()->paused());
        QTRY_COMPARE(bar->wave()->shownOpacity(), 0.45);
        tap(bar->pauseButton());
        QTRY_VERIFY(!rec()->state().paused);
        tap(bar->deleteButton());
        QTRY_VERIFY(!rec()->state().recording);
        QVERIFY(!QFile::exists(recorder->path));
    }

    void clockText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0:00,0";
        QTest::newRow("7.4 s") << qint64(7400) << "0:07,4";
        // Tenths are cut off, not rounded: 7499 ms stays at 7,4 and does not become 7,5.
        QTest::newRow("7.49 s") << qint64(7499) << "0:07,4";
        QTest::newRow("just under the limit") << qint64(599'900) << "9:59,9";
        QTest::newRow("the limit") << qint64(600'000) << "10:00,0";
        // Minutes do not roll over into hours: 3725.3 s is 62 × 60 + 5.3, shown as 62:05,3.
        QTest::newRow("past an hour") << qint64(3'725'300) << "62:05,3";
    }
    void clockText() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(RecordingController::clockText(ms), text);
    }

    void clockCounts() {
        openChat();
        QVERIFY(hold());
        rec()->voiceDrag({0, -120});
        clock += 7400;
        // Ticking by hand makes the controller read the moved clock now, without waiting for a
        // timer.
        rec()->_clockTick();
        QTRY_VERIFY(overlay()->lockedBar());
        QCOMPARE(overlay()->lockedBar()->clock()->text(), QStringLiteral("0:07,4"));
        // Subtracts the 7400 ms already added, so the total is 599'900, one tenth before the
        // limit.
        clock += 599'900 - 7400;
        rec()->_clockTick();
        QCOMPARE(overlay()->lockedBar()->clock()->text(), QStringLiteral("9:59,9"));
        QSignalSpy ticks(rec(), &RecordingController::elapsedChanged);
        clock += 100;
        rec()->_clockTick();
        // The text is built from the state and not read from the bar, which may already be
        // closing: this tick reaches 600'000 ms and ends the recording by itself.
        QCOMPARE(RecordingController::clockText(rec()->state().elapsedMs), QStringLiteral("10:00,0"));
        QTRY_VERIFY(!rec()->state().recording);
    }

    void liveWave() {
        // No samples: dots across the whole width, no bar.
        const QImage empty = waveImage({});
        QVERIFY(inkInColumn(empty, 6) > 0);
        QVERIFY(inkInColumn(empty, 196) > 0);
        for (int x = 0; x < 200; ++x)
            QVERIFY(inkInColumn(empty, x) <= 3);
        // A few samples: the newest bar ends 2 px before the right edge, dots to the left.
        const QImage few = waveImage({1.0, 1.0, 1.0});
        // Forty bars in 200 px make a step of 5 px. With the newest bar ending at 198, column 196
        // lies in it, 186 in the third newest, and 180 is already among the dots.
        QCOMPARE(inkInColumn(few, 196), 30);
        QCOMPARE(inkInColumn(few, 199), 0);
        QCOMPARE(inkInColumn(few, 186), 30);
        QVERIFY(inkInColumn(few, 180) <= 3);
        QVERIFY(inkInColumn(few, 6) > 0);
        // Many: only the newest 40 fit; the older quiet ones are gone, and so are the dots.
        QList<double> many(960, 0.1);
        // The loud samples go last, so a full-height column at x = 1 proves that the oldest bar
        // drawn is sample 960 and not a quiet one.
        many.append(QList<double>(40, 1.0));
        const QImage full = waveImage(many);
        QCOMPARE(inkInColumn(full, 1), 30);
        QCOMPARE(inkInColumn(full, 196), 30);
        QCOMPARE(inkInColumn(full, 4), 0);
    }

    void screenshots_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void screenshots() {
        QFETCH(bool, light);
        ss.w.setLight(light);
        openChat(QSize(420, 760));
        const QString look = light ? "light" : "dark";
        auto save = [&](const QString& what) {
            // The frame is settled before saving, so running animations do not make the picture
            // differ from run to run.
            testsupport::stillFrame(screen);
            QVERIFY(QFile::exists(ss.w.save(QStringLiteral("recording_%1_%2").arg(what, look))));
        };
        QVERIFY(hold());
        // The levels swing between -30 and -5 dBFS, giving the wave bars of varied height.
        for (int i = 0; i < 40; ++i)
            recorder->level(-30 + 25 * std::abs(std::sin(i / 3.0)));
        clock += 7400;
        rec()->_clockTick();
        // Short of both marks, so this picture shows a plain hold that is neither locked nor
        // armed.
        rec()->voiceDrag({-20, -40});
        save("held");
        rec()->voiceDrag({-95, 0});
        save("cancel_armed");
        rec()->voiceDrag({0, -120});
        QTRY_VERIFY(overlay()->lockedBar());
        save("locked");
        testsupport::await(rec()->_togglePause());
        save("paused");
        rec()->finishRecording(true);
    }
};

QUORVANE_TEST(RecordingBarsTest)
#include "bars_test.moc"
