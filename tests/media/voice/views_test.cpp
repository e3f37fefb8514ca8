/*
 * Checks the widgets that show voice notes: the player in a message, its painted waveform, and the
 * bar for the note now playing. Input goes in as mouse events or hub calls, the hub's record
 * changes, and the widgets are then read back through their state, their size or their pixels. The
 * bar reacts through a queued update and an animation, so its checks wait where the message
 * player's mostly read at once. The last test opens the whole chat screen in a session of its own
 * and saves pictures of it.
 */
#include "../../conversation/screen/screen_fixture.h"
#include "conversation/now_playing_bar.h"
#include "conversation/voice_player.h"
#include "core/async.h"
#include "test_registry.h"
#include "voice_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

using namespace voicedemo;

namespace {

// Delivers the event synchronously, so its handlers have run on return. A release reports no
// button as still held, as Qt does for a real one.
void sendMouse(QWidget* widget, QEvent::Type type, double x, double y = 15) {
    const QPointF local(x, y);
    QMouseEvent event(type, local, widget->mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The waveform's touch area: the child right above the painter.
QWidget* waveArea(VoicePlayer* player) {
    return player->childAt(player->wave()->geometry().center());
}

// Columns where a bar is drawn, as runs along the middle row.
int barRuns(const QImage& image) {
    int runs = 0;
    bool inside = false;
    const int y = image.height() / 2;
    for (int x = 0; x < image.width(); ++x) {
        // Faint antialiased edges count as gap, otherwise neighbouring bars could merge into one
        // run. The count holds only for bars tall enough to cross the middle row.
        const bool on = qAlpha(image.pixel(x, y)) > 100;
        if (on && !inside) ++runs;
        inside = on;
    }
    return runs;
}

// Counts a bar becoming zero height, which an auto-advance must never cause.
class ClosedCounter : public QObject {
public:
    int closed = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends the resize event after the new size is set, so height() is already the new one.
        // Returning false lets the bar handle the event as usual.
        if (event->type() == QEvent::Resize && static_cast<QWidget*>(watched)->height() == 0) ++closed;
        return false;
    }
};

} // namespace

class VoiceViewsTest : public QObject {
    Q_OBJECT
    voicetest::HubSession s;
    std::unique_ptr<QWidget> host;

    VoiceHub& hub() { return VoiceHub::instance(); }
    void playNow(const VoiceItem& item, double startFrac = 0) {
        testsupport::await(hub().play(item, startFrac));
    }

    // The host owns the player, and a second call replaces the host, so a pointer from an earlier
    // call is dead from then on. Returns null if the window never became visible.
    VoicePlayer* makePlayer(const VoiceItem& item, QList<double> bars = QList<double>(48, 0.5)) {
        host = std::make_unique<QWidget>();
        host->resize(280, 60);
        auto* player = new VoicePlayer(item, std::move(bars), item.mine, host.get());
        player->move(10, 5);
        host->show();
        if (!testsupport::waitExposed(host.get())) return nullptr;
        return player;
    }

private Q_SLOTS:
    void init() { QVERIFY(s.begin()); }
    void cleanup() {
        // The views go first, while the session they depend on is still running.
        host.reset();
        s.end();
    }

    void idleShowsLengthAndPlayIcon_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("time");
        QTest::newRow("from the wave text") << qint64(3000) << "0:03";
        QTest::newRow("no length") << qint64(0) << "0:00";
    }
    void idleShowsLengthAndPlayIcon() {
        QFETCH(qint64, ms);
        QFETCH(QString, time);
        VoicePlayer* player = makePlayer(s.item(kBorisA, ms));
        QCOMPARE(player->timeText(), time);
        QVERIFY(!player->showsPause());
        QVERIFY(!player->showsSpeedChip());
    }

    void tapAtHalfPercentStartsFromTheBeginning() {
        VoicePlayer* player = makePlayer(s.item(kBorisA));
        QWidget* area = waveArea(player);
        QVERIFY(area);
        // The wave is 172 wide, so 0.86 is a fraction of 0.005. That is too close to the start to
        // count as a seek, and the note plays from the beginning with no seek sent.
        sendMouse(area, QEvent::MouseButtonPress, 0.86);
        sendMouse(area, QEvent::MouseButtonRelease, 0.86);
        QTRY_COMPARE(s.player->plays, 1);
        QVERIFY(hub().isCurrent(kBorisA));
        QVERIFY(s.player->seeks.isEmpty());
        QVERIFY(player->showsPause());
        QVERIFY(player->showsSpeedChip());
        QCOMPARE(player->speedText(), QStringLiteral("1×"));
    }

    void dragShowsScrubbedTimeAndSeeksOnRelease() {
        VoicePlayer* player = makePlayer(s.item(kBorisA, 3000));
        playNow(s.item(kBorisA, 3000));
        s.player->reportDuration(3000);
        s.player->reportPosition(0);
        QWidget* area = waveArea(player);
        sendMouse(area, QEvent::MouseButtonPress, 10);
        sendMouse(area, QEvent::MouseMove, 60);
        // 129 / 172 = 0.75, and 0.75 of 3000 ms is 2250, shown as 0:02. The player hears nothing
        // until the release, so a drag causes one seek and not one for each move.
        sendMouse(area, QEvent::MouseMove, 129); // 0.75
        QCOMPARE(player->timeText(), QStringLiteral("0:02"));
        QVERIFY(s.player->seeks.isEmpty());
        sendMouse(area, QEvent::MouseButtonRelease, 129);
        QVERIFY(!player->scrub());
        QCOMPARE(s.player->seeks, QList<qint64>{2250});
    }

    void anotherNoteStartingTurnsTheViewIdle() {
        VoicePlayer* player = makePlayer(s.item(kBorisA, 3000));
        playNow(s.item(kBorisA, 3000));
        s.player->reportPosition(1500);
        QVERIFY(player->showsPause());
        // 1500 of 3000. The comparison can be exact because the session's clock stands still.
        QCOMPARE(player->progress(), 0.5);
        playNow(s.item(kVeraB, 2000));
        QVERIFY(!player->showsPause());
        QVERIFY(!player->showsSpeedChip());
        QCOMPARE(player->progress(), 0.0);
        // Back to the note's own length of three seconds, not the two seconds of the note now
        // playing.
        QCOMPARE(player->timeText(), QStringLiteral("0:03"));
    }

    void unplayedDotOnlyOnOthersNotesUntilStarted() {
        VoicePlayer* own = makePlayer(s.item(kOwnFirst, 3000, true));
        QVERIFY(!own->showsDot());
        // Deletes the first host and the player in it; `own` must not be used below this line.
        VoicePlayer* other = makePlayer(s.item(kBorisA, 3000));
        QVERIFY(other->showsDot());
        // Keeps the note loading long enough for the checks between start and playback; without it
        // the spinner could be gone already.
        slowDownload(*s.server, kBorisA, 300);
        fireAndForget([this] { return hub().play(s.item(kBorisA, 3000)); });
        QVERIFY(!other->showsDot()); // gone at the start, while it still loads
        QVERIFY(other->showsSpinner());
        QTRY_VERIFY(other->showsPause());
    }

    void positionReportsDoNotRebuild() {
        VoicePlayer* player = makePlayer(s.item(kBorisA, 3000));
        playNow(s.item(kBorisA, 3000));
        s.player->reportPosition(100);
        // Taken after the first report, since leaving the loading state may change the view's
        // parts. The 18 reports that follow may only move the progress, up to 1900 / 3000 = 0.63.
        const int rebuilds = player->rebuildCount();
        for (int ms = 200; ms < 2000; ms += 100)
            s.player->reportPosition(ms);
        QCOMPARE(player->rebuildCount(), rebuilds);
        QVERIFY(player->progress() > 0.6);
    }

    void barsDrawnAsThePixelsShow_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("runs");
        QTest::newRow("10 bars") << 10 << 10;
        QTest::newRow("48 bars") << 48 << 48;
        // 48 is the most that is drawn; a longer list is reduced to that many bars, so they stay
        // apart and visible.
        QTest::newRow("300 bars") << 300 << 48;
    }
    void barsDrawnAsThePixelsShow() {
        QFETCH(int, count);
        QFETCH(int, runs);
        WavePainter wave(QList<double>(count, 0.6));
        wave.resize(VoicePlayer::kWaveWidth, VoicePlayer::kWaveHeight);
        wave.setColours(Qt::red, Qt::blue);
        QImage image(wave.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Leaving out the window background keeps the image transparent between bars, which
        // barRuns() needs to tell them apart by alpha.
        wave.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(barRuns(image), runs);
        // Few bars spread over the full width: 172 / 10 leaves 17.2 for a bar and its gap.
        if (count == 10) QVERIFY(wave.barRect(0).width() > 15);
        QVERIFY(wave.barRect(0).width() > 1.5);
    }

    void zeroBarIsThreePixelsTall() {
        WavePainter wave(QList<double>(10, 0.0));
        wave.resize(VoicePlayer::kWaveWidth, VoicePlayer::kWaveHeight);
        wave.setColours(Qt::red, Qt::red);
        QImage image(wave.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        wave.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const int x = int(wave.barRect(0).center().x());
        // Adds up alpha over the column instead of counting pixels. A bar that does not sit on
        // whole pixel rows still sums to its height, for example 0.5 + 1 + 1 + 0.5 = 3.
        double coverage = 0;
        for (int y = 0; y < image.height(); ++y)
            coverage += qAlpha(image.pixel(x, y)) / 255.0;
        QVERIFY2(std::abs(coverage - 3.0) < 0.3, qPrintable(QString::number(coverage)));
    }

    void playedEdgeSplitsABar() {
        WavePainter wave(QList<double>(2, 1.0));
        wave.resize(100, 30);
        wave.setColours(Qt::red, Qt::blue);
        wave.setFraction(0.25); // inside the first bar
        QImage image(wave.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        wave.render(&image);
        // The played edge lies at 0.25 × 100 = 25. Pixels 10 and 40 are on either side of it
        // within the first bar, so the colour has to change inside a bar; 80 is in the second.
        QCOMPARE(QColor(image.pixel(10, 15)), QColor(Qt::red));
        QCOMPARE(QColor(image.pixel(40, 15)), QColor(Qt::blue));
        QCOMPARE(QColor(image.pixel(80, 15)), QColor(Qt::blue));
    }

    // ---- the bar

    void barStaysEmptyForAnotherChatsNote() {
        NowPlayingBar bar(QStringLiteral("other_chat"), nullptr);
        bar.show();
        playNow(s.item(kBorisA));
        // The bar's queued update has run and any opening it started has ended.
        testsupport::settle();
        QVERIFY(testsupport::transitionsDone(&bar));
        QVERIFY(!bar.isOpen());
        QCOMPARE(bar.height(), 0);
    }

    void barFollowsPauseAndClose() {
        QString jumped;
        NowPlayingBar bar(kChat, [&jumped](const QString& id) { jumped = id; });
        bar.resize(400, 0);
        bar.show();
        // With no length in the item the bar shows the position alone; the total joins it once the
        // player reports a duration.
        playNow(s.item(kBorisA, 0));
        // The bar may open on the loading record first; the playing one follows on its queued update.
        QVERIFY(testsupport::waitUntil([&bar] { return bar.height() == NowPlayingBar::kOpenHeight; }));
        QVERIFY(testsupport::waitUntil([&bar] { return bar.showsPause(); }));
        QCOMPARE(bar.senderText(), QStringLiteral("Борис"));
        QCOMPARE(bar.timeText(), QStringLiteral("Голосовое · 0:00"));
        s.player->reportDuration(3000);
        QTRY_COMPARE(bar.timeText(), QStringLiteral("Голосовое · 0:00 / 0:03"));

        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.playRect().center());
        QTRY_VERIFY(!bar.showsPause());
        // Pausing keeps the record, and the bar stays open as long as there is one.
        QVERIFY(bar.isOpen());
        // A point outside the play, speed and close areas, so the click counts as a jump to the
        // message.
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(200, 25));
        QCOMPARE(jumped, kBorisA);
        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.chipRect().center());
        QCOMPARE(AppState::instance().voiceSpeed(), 1.5);
        QTRY_COMPARE(bar.speedText(), QStringLiteral("1.5×"));

        QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.closeRect().center());
        // The note stops within the click itself, while the height goes down afterwards and has to
        // be waited for.
        QVERIFY(!hub().now());
        QTRY_COMPARE(bar.height(), 0);
        QVERIFY(!bar.isOpen());
        AppState::instance().setVoiceSpeed(1);
    }

    void barKeepsItsHeightFromOneNoteToTheNext() {
        QObject owner;
        hub().setQueueSource(&owner, [this] { return s.queue(); });
        NowPlayingBar bar(kChat, nullptr);
        bar.resize(400, 0);
        bar.show();
        playNow(s.item(kBorisA));
        QTRY_COMPARE(bar.height(), NowPlayingBar::kOpenHeight);
        ClosedCounter counter;
        // Installed once the bar is fully open, so sizes from before the opening are not counted.
        bar.installEventFilter(&counter);
        // The hub's record is empty for a moment between the two notes. A bar that acted on that
        // at once would start closing and opening again.
        s.player->reportEnd();
        QTRY_COMPARE(s.player->plays, 2);
        // The bar's queued update has run and any closing it started has ended.
        testsupport::settle();
        QVERIFY(testsupport::transitionsDone(&bar));
        QCOMPARE(counter.closed, 0);
        QCOMPARE(bar.height(), NowPlayingBar::kOpenHeight);
        QCOMPARE(hub().now()->item.id, kVeraB);
        // And when nothing follows, it closes.
        s.player->reportEnd(); // Vera's B ends; Boris' C is next and unplayed
        QTRY_COMPARE(hub().now()->item.id, kBorisC);
        // Only an own note and this one come after C. With this one marked as played, nothing is
        // left to advance to.
        AppState::instance().markVoicePlayed(kVeraLast);
        s.player->reportEnd();
        QTRY_COMPARE(bar.height(), 0);
    }

    // ---- review pictures: the voice chat, light and dark, idle, loading and playing

    void screens_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void screens() {
        QFETCH(bool, light);
        // The screen session brings its own server, so the one from init() is ended first.
        s.end();
        screentest::ScreenSession ss;
        ss.begin();
        QVERIFY(addVoiceChat(ss.s.server->data()));
        // Filled in when the hub calls the factory, so it may be used only once the hub has made
        // its player; the reports below come after playback has started.
        FakeAudioPlayer* fake = nullptr;
        VoiceHub::instance().resetForTests();
        VoiceHub::instance().setPlayerFactoryForTests([&fake](QObject* parent) {
            fake = new FakeAudioPlayer(parent);
            return fake;
        });
        QTemporaryDir cache;
        VoiceHub::instance().setCacheFolderForTests(cache.path());
        appState().setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
        ChatScreen* screen = ss.open(screentest::chatRef(kChat, "group", "Голосовые"), QSize(520, 900));
        QVERIFY(screen);
        QTRY_VERIFY(screen->findChildren<VoicePlayer*>().size() >= 5);
        const QString tag = light ? QStringLiteral("light") : QStringLiteral("dark");
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("voice_idle_") + tag)));

        // Finds a player by its note's id, since the order of the children says nothing reliable
        // about which note each one shows.
        auto playerOf = [screen](const QString& id) -> VoicePlayer* {
            for (VoicePlayer* p : screen->findChildren<VoicePlayer*>())
                if (p->item().id == id) return p;
            return nullptr;
        };
        VoicePlayer* boris = playerOf(kBorisC);
        QVERIFY(boris);
        // Slowed so that the spinner and the open bar last long enough to be pictured.
        slowDownload(*ss.s.server, kBorisC, 1500);
        QTest::mouseClick(boris->button(), Qt::LeftButton);
        QTRY_VERIFY(boris->showsSpinner());
        QTRY_VERIFY(screen->findChild<NowPlayingBar*>()->isOpen()); // open while it loads too
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("voice_loading_") + tag)));
        QVERIFY(testsupport::waitUntil([boris] { return boris->showsPause(); }));
        fake->reportDuration(2000);
        // Puts progress at 800 / 2000, so the picture shows both the played and the unplayed
        // colour.
        fake->reportPosition(800);
        QTRY_VERIFY(screen->findChild<NowPlayingBar*>()->isOpen());
        testsupport::stillFrame(screen);
        QVERIFY(QFile::exists(ss.w.save(QStringLiteral("voice_playing_") + tag)));
        QVERIFY(QFile::exists(testsupport::saveScreen(screen->findChild<NowPlayingBar*>(),
                                                      QStringLiteral("voice_bar_") + tag)));
        VoiceHub::instance().stop();
        ss.end();
        // The factory refers to a local pointer and the cache folder is deleted on return, so the
        // hub is reset before either goes away.
        VoiceHub::instance().resetForTests();
        QVERIFY(s.begin()); // cleanup() ends this one
    }
};

QUORVANE_TEST(VoiceViewsTest)
#include "test_support.h"
#include "views_test.moc"
