/*
 * Checks how the player keeps time and reacts to input: how long each kind of story runs, what
 * pauses it, where taps lead, and which showings are reported to the server as views. Time stands
 * under the control of the tests: FakeClock drives timed stories and FakeMedia drives video and
 * music, so a test advances them and then reads the index or the progress. One test drops both
 * fakes to play a generated video in real time. Moving on and posting views finish a little later,
 * so those results are awaited, while checks that nothing moved are made directly.
 */
#include "media/test_media.h"
#include "test_registry.h"
#include "viewer_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>

using namespace viewertest;

class StoryPlayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // The viewer opened by a test relies on all three, so they are built before it, and
        // cleanup() takes them down in reverse order.
        m_server = aliceWithStories();
        m_clock.emplace();
        m_media.emplace();
    }
    void cleanup() {
        m_media.reset();
        m_clock.reset();
        m_server.reset();
    }

    // A plain picture runs 6 s and music stretches it to 15 s. A video runs its own length, unless
    // it fails, which gives 4 s, or reports a length of 0, which gives 15 s so that the story
    // neither ends at once nor hangs.
    void storyRunsItsTime_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("music");
        QTest::addColumn<qint64>("videoLength");
        QTest::addColumn<bool>("videoFails");
        QTest::addColumn<int>("runsMs");
        QTest::newRow("picture") << "image" << false << qint64(0) << false << 6000;
        QTest::newRow("picture with music") << "image" << true << qint64(0) << false << 15000;
        QTest::newRow("video") << "video" << false << qint64(2500) << false << 2500;
        QTest::newRow("broken video") << "video" << false << qint64(2500) << true << 4000;
        QTest::newRow("video of length 0") << "video" << false << qint64(0) << false << 15000;
    }
    void storyRunsItsTime() {
        QFETCH(QString, kind);
        QFETCH(bool, music);
        QFETCH(qint64, videoLength);
        QFETCH(bool, videoFails);
        QFETCH(int, runsMs);
        // Both settings have to be made before the viewer opens, because the player creates its
        // video during the opening.
        m_media->videoDuration = videoLength;
        m_media->videoFails = videoFails;
        ViewerWindow w;
        const StoryGroup group =
            makeGroup("u2", "Борис", {storyMap("t0", "u2", kind, music), storyMap("t1", "u2")});
        QVERIFY(w.open({group}, 0));
        GroupPlayer* player = w.player();
        QCOMPARE(player->index(), 0);
        if (music) {
            QVERIFY(m_media->lastMusic());
            // The track must loop, as the story's time does not depend on the track's length.
            QVERIFY(m_media->lastMusic()->looping);
            QCOMPARE(m_media->lastMusic()->state(), AudioPlayer::State::Playing);
        }
        // Every source of time moves: the clock for timed stories, the video for a playing one.
        const auto run = [&](qint64 ms) {
            m_media->play(ms);
            m_clock->advance(ms);
        };
        // The end is caught between two points. For a plain picture the story must still show at
        // 5900 ms and be over by 6100 ms, so running short and running long both fail.
        run(runsMs - 100);
        QCOMPARE(player->index(), 0);
        run(200);
        QTRY_COMPARE(player->index(), 1);
    }

    // A real generated video, played by the media layer, moves on after its own length.
    void realVideoRunsItsLength() {
        // With the fakes gone, the player uses the real media layer and real time. They go in the
        // same order as in cleanup(), which then finds them empty.
        m_media.reset();
        m_clock.reset();
        QTemporaryDir dir;
        const QString path = dir.filePath("clip.mp4");
        QVERIFY(testmedia::makeVideo(path, 1200, QSize(320, 240)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The server keeps the bytes themselves, so playback does not depend on the temporary
        // file.
        m_server->data().media.insert("clip.mp4", file.readAll());
        ViewerWindow w;
        const StoryGroup group =
            makeGroup("u2", "Борис", {storyMap("v0", "u2", "video"), storyMap("v1", "u2")});
        QVERIFY(w.open({group}, 0));
        GroupPlayer* player = w.player();
        QVERIFY(player->video());
        // An encoded file holds whole frames and may not last exactly 1200 ms, hence the margin of
        // 200.
        QVERIFY(qAbs(player->video()->durationMs() - 1200) < 200);
        QElapsedTimer timer;
        // The timer starts after the opening, when part of the video may already have played. The
        // lower limit further down is therefore 900 ms and not 1200.
        timer.start();
        // Real decoding can be slow on a busy machine, so this wait is allowed more than the usual
        // five seconds of QTRY_COMPARE.
        QTRY_COMPARE_WITH_TIMEOUT(player->index(), 1, 10000);
        QVERIFY2(timer.elapsed() > 900, qPrintable(QString::number(timer.elapsed())));
    }

    // Only time outside the hold counts. After 2000 ms the progress is a third of 6000 and stays
    // there through 3000 ms of holding; 3900 more makes 5900, still the first story, and the last
    // 200 passes the end.
    void holdingPausesWhereItWas() {
        ViewerWindow w;
        QVERIFY(w.open({pictures("u1", "Алиса", 2, "h")}, 0));
        GroupPlayer* player = w.player();
        m_clock->advance(2000);
        const QPoint centre = player->rect().center();
        QTest::mousePress(player, Qt::LeftButton, {}, centre);
        // A press becomes a hold only after a while, so the state is awaited before the clock is
        // moved.
        QTRY_VERIFY(player->held());
        QVERIFY(!player->topBar()->isVisible());
        m_clock->advance(3000);
        QVERIFY(qAbs(player->progress()->value() - 2000.0 / 6000) < 0.01);
        QTest::mouseRelease(player, Qt::LeftButton, {}, centre);
        QVERIFY(!player->held());
        // Letting go must not count as a tap as well, though the press was in the part of the page
        // where a tap goes forward.
        QCOMPARE(player->index(), 0);
        m_clock->advance(3900);
        QCOMPARE(player->index(), 0);
        m_clock->advance(200);
        QTRY_COMPARE(player->index(), 1);
    }

    void replyFocusPausesPictureVideoAndMusic() {
        InstantDoubleClick instant;
        ViewerWindow w;
        const StoryGroup group =
            makeGroup("u2", "Борис", {storyMap("p0", "u2", "image", true), storyMap("p1", "u2", "video")});
        QVERIFY(w.open({group}, 0));
        // Moving past the last story closes the viewer and destroys the player. With a QPointer
        // checked first, that would fail the test instead of crashing it.
        const QPointer<GroupPlayer> player = w.player();
        QVERIFY(player && player->progress()->running());
        QTest::mouseClick(player->replyField(), Qt::LeftButton);
        QTRY_VERIFY(!player->progress()->running());
        QCOMPARE(m_media->lastMusic()->state(), AudioPlayer::State::Paused);
        // A tap on the story only gives the focus back, then and after a double click's time.
        w.tapAt(0.8);
        QTRY_VERIFY(player->progress()->running());
        // The tap lands where it would normally go forward. While the reply field has the focus it
        // is used up by giving the focus back, so the index must still be 0 after the wait.
        QVERIFY(!player->replyField()->hasFocus());
        testsupport::settle(); // past a double click's time
        QVERIFY(player);
        QCOMPARE(player->index(), 0);
        QCOMPARE(m_media->lastMusic()->state(), AudioPlayer::State::Playing);

        // The video is the last story, and only the test moves it: the viewer stays on it.
        player->_next();
        QTRY_VERIFY(player && player->video() && player->video()->playing());
        // The same pause is checked on a video, where it shows in the video's own state and not in
        // the timed progress.
        QTest::mouseClick(player->replyField(), Qt::LeftButton);
        QTRY_VERIFY(player && !player->video()->playing());
    }

    void sheetsAndDragsPause() {
        ViewerWindow w;
        QVERIFY(w.open({pictures("u1", "Алиса", 2, "s")}, 0));
        GroupPlayer* player = w.player();
        QTest::mouseClick(player->topBar()->moreButton(), Qt::LeftButton);
        QTRY_VERIFY(w.sheetItem("Просмотры"));
        QVERIFY(!player->progress()->running());
        // "Просмотры" closes the menu and opens the viewers sheet: the story stays paused throughout.
        QTest::mouseClick(w.sheetItem("Просмотры"), Qt::LeftButton);
        QTRY_VERIFY(!w.window->findChildren<ViewersSheet*>().isEmpty());
        // One entry left means that the menu is gone and only the viewers sheet is open. In
        // between, the pause must not be lifted when the first of the two closes.
        QTRY_COMPARE(w.overlays()->entries().size(), 1);
        QVERIFY(player->sheetOpen());
        QVERIFY(!player->progress()->running());
        // 7000 ms is longer than the 6000 of a picture, so a story that had kept running would be
        // on index 1 by now.
        m_clock->advance(7000);
        QCOMPARE(player->index(), 0);
        w.overlays()->dismissTopmost();
        QTRY_VERIFY(player->progress()->running());

        // A drag down pauses; letting go short of the threshold resumes.
        QTest::mousePress(player, Qt::LeftButton, {}, QPoint(200, 300));
        QTest::mouseMove(player, QPoint(200, 360), 50);
        QTRY_VERIFY(w.viewer()->drag() > 0);
        QVERIFY(!player->progress()->running());
        // The player may have moved along with the drag. The release point is fixed in the viewer,
        // which stays put, and mapped into the player, so the whole drag stays 60 pixels long.
        QTest::mouseRelease(player, Qt::LeftButton, {},
                            player->mapFromGlobal(w.viewer()->mapToGlobal(QPoint(200, 360))), 300);
        QCOMPARE(w.viewer()->drag(), 0.0);
        QVERIFY(player->progress()->running());
    }

    // The edge itself belongs to the forward side: a tap at 0.30 of the width goes on and one at
    // 0.29 goes back. These are own stories, where a tap acts without waiting for a double click.
    void tapsSplitAtThirtyPercent() {
        ViewerWindow w;
        QVERIFY(w.open({pictures("u1", "Алиса", 3, "n")}, 0, 1));
        GroupPlayer* player = w.player();
        QCOMPARE(player->index(), 1);
        w.tapAt(0.30);
        QTRY_COMPARE(player->index(), 2);
        w.tapAt(0.29);
        QTRY_COMPARE(player->index(), 1);
        w.tapAt(0.29);
        QTRY_COMPARE(player->index(), 0);
        // Back on the first story of the first author restarts it.
        QTRY_VERIFY(!player->loading());
        // 2000 of 6000 ms puts the progress at about 0.33. Falling below 0.02 after the tap proves
        // a restart, which the index alone cannot show because it stays 0.
        m_clock->advance(2000);
        QVERIFY(player->progress()->value() > 0.3);
        w.tapAt(0.1);
        QCOMPARE(player->index(), 0);
        QVERIFY(player->progress()->value() < 0.02);
        QVERIFY(w.viewer());
    }

    // On another person's story a tap may be the first half of a double click, so it takes effect
    // only once that is ruled out. The index is read right after the tap, with no wait, to catch a
    // move made too soon.
    void othersWaitForADoubleClick() {
        ViewerWindow w;
        QVERIFY(w.open({pictures("u2", "Борис", 2, "d")}, 0));
        GroupPlayer* player = w.player();
        w.tapAt(0.8);
        QCOMPARE(player->index(), 0);
        QTRY_COMPARE(player->index(), 1);
    }

    void backOnFirstVideoSeeksToStart() {
        ViewerWindow w;
        QVERIFY(w.open({makeGroup("u1", "Алиса", {storyMap("vv", "u1", "video")})}, 0));
        GroupPlayer* player = w.player();
        m_media->play(1000);
        w.tapAt(0.1);
        // The list must hold exactly one seek, to 0: going back on the first video rewinds the one
        // that is playing, with no further jumps.
        QCOMPARE(m_media->lastVideo()->seeks, QList<qint64>{0});
        QCOMPARE(m_media->lastVideo()->positionMs(), 0);
        QVERIFY(player->video()->playing());
    }

    // Views: one post per showing of another's story, seen or not; none for own stories.
    void everyShowingPostsAView() {
        ViewerWindow w;
        QJsonObject seen = storyMap(storiesdemo::kSeen, "u3");
        // The story is marked as seen already, and its showing still has to be posted.
        seen["seen"] = true;
        QVERIFY(w.open({makeGroup("u3", "Вера", {seen, storyMap(storiesdemo::kPinned, "u3")})}, 0, 0));
        QCOMPARE(w.player()->_story().id(), storiesdemo::kSeen);
        QTRY_COMPARE(storiesdemo::viewPosts(*m_server).size(), 1);
        w.tapAt(0.8);
        QTRY_COMPARE(storiesdemo::viewPosts(*m_server).size(), 2);
        // The delay outlasts the system's double click interval, so this tap is not joined with
        // the previous one into a double click, which would not go back.
        w.tapAt(0.1, QApplication::doubleClickInterval() + 50);
        QTRY_COMPARE(storiesdemo::viewPosts(*m_server).size(), 3);
        const auto posts = storiesdemo::viewPosts(*m_server);
        QCOMPARE(posts.at(0).storyId, storiesdemo::kSeen);
        QCOMPARE(posts.at(1).storyId, storiesdemo::kPinned);
        // The first story is shown twice and so appears twice, in the order of showing.
        QCOMPARE(posts.at(2).storyId, storiesdemo::kSeen);
        QVERIFY(!posts.at(0).stealth);
    }

    void ownStoriesPostNothing() {
        ViewerWindow w;
        // Requests made before the opening are forgotten, so that what is counted at the end comes
        // from this viewer.
        m_server->clearRequests();
        QVERIFY(w.open({pictures("u1", "Алиса", 2, "o")}, 0));
        w.tapAt(0.8);
        QTRY_COMPARE(w.player()->index(), 1);
        QTRY_VERIFY(!w.player()->loading());
        // That something was not sent can only be judged when traffic has stopped; checking
        // earlier would pass even if a post were still on its way.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(storiesdemo::viewPosts(*m_server).isEmpty());
    }

    void stealthOnlyWithIncognitoAndPremium_data() {
        QTest::addColumn<bool>("incognito");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<bool>("stealth");
        QTest::newRow("incognito, premium") << true << true << true;
        QTest::newRow("incognito, no premium") << true << false << false;
        QTest::newRow("premium, no incognito") << false << true << false;
    }
    void stealthOnlyWithIncognitoAndPremium() {
        QFETCH(bool, incognito);
        QFETCH(bool, premium);
        QFETCH(bool, stealth);
        // Both switches are set before the opening, since the view is posted as soon as the story
        // shows. They live in shared objects that outlast the row and are put back at the end.
        AppState::instance().profileForTests().isPremium = premium;
        stories().setIncognito(incognito);
        ViewerWindow w;
        m_server->clearRequests();
        QVERIFY(w.open({makeGroup("u2", "Борис", {storyMap(storiesdemo::kUnseen, "u2")})}, 0));
        QTRY_COMPARE(storiesdemo::viewPosts(*m_server).size(), 1);
        // Incognito alone is not enough: without premium the view is still posted, but as an
        // ordinary one.
        QCOMPARE(storiesdemo::viewPosts(*m_server).first().stealth, stealth);
        stories().setIncognito(false);
        AppState::instance().profileForTests().isPremium = false;
    }

private:
    std::unique_ptr<TestServer> m_server;
    std::optional<FakeClock> m_clock;
    std::optional<FakeMedia> m_media;
};

// The moc output follows for the same reason as with any Q_OBJECT class defined in a source file:
// its slots are found through it.
QUORVANE_TEST(StoryPlayerTest)
#include "player_test.moc"
