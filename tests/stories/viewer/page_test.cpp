/*
 * Checks what a story page puts on screen: age texts, header, music badge, overlays, cover, video
 * pictures and the bars' shade, and saves screenshots of whole pages. A test builds story groups
 * as JSON, opens them in a ViewerWindow against a test server and fake media, then reads the state
 * back from the GroupPlayer. Covers and video pictures are made in a background pool, so their
 * tests either wait for a result with QTRY_VERIFY or hold the pool back with PoolHold to look at
 * the moments in between. The server and the fake media are shared by the slots of the class but
 * built anew for every run.
 */
#include "core/async.h"
#include "pool_hold.h"
#include "stories/story_overlay.h"
#include "test_registry.h"
#include "test_support.h"
#include "viewer_fixture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QThreadPool>

using namespace viewertest;

namespace {

// RGB32 carries no alpha, so the frame counts as opaque. The default 640 by 360 matches a page
// size used in the ready-to-copy rows, which lets a row differ from a ready picture in format
// alone.
QImage videoFrame(QColor colour, QSize size = {640, 360}) {
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(colour);
    return frame;
}

// The picture's middle is that colour, give or take the smooth scale's rounding.
bool showsColour(const QImage& picture, QColor colour) {
    // A picture that is not made yet is null and has no middle pixel to read. Answering false lets
    // the QTRY_VERIFY callers simply keep polling until one arrives.
    if (picture.isNull()) return false;
    const QColor at = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // Each channel may be off by 2 on its own: for a wanted red of 46, anything from 44 to 48
    // passes. Alpha is not compared, so a translucent red still counts as red.
    return std::abs(at.red() - colour.red()) <= 2 && std::abs(at.green() - colour.green()) <= 2 &&
           std::abs(at.blue() - colour.blue()) <= 2;
}

} // namespace

class StoryPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // Qt Test calls init and cleanup around every data row as well as every plain test, so no
        // row sees requests or players left by another. cleanup takes the two down in the opposite
        // order.
        m_server = aliceWithStories();
        m_media.emplace();
    }
    void cleanup() {
        m_media.reset();
        m_server.reset();
        // The theme lives in the AppState singleton and outlasts a test. screens() may leave it
        // dark, so it is put back here, which also happens when a check has failed.
        AppState::instance().setThemeMode(ThemeMode::Light);
    }

    void storyAgoTable_data() {
        // The rows sit at the edges of each unit, where rounding would show: 23 h 59 min must give
        // 23 hours, not 24, and 6 d 23 h must give 6 days. From 7 days on, the text becomes a
        // date.
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        // The same moment is built again in storyAgoTable(). The two must stay equal, because the
        // date expected by the last row is counted back from this one.
        const QDateTime now = QDateTime(QDate(2025, 3, 12), QTime(12, 0), Qt::UTC);
        QTest::newRow("59 s") << qint64(59) << "только что";
        QTest::newRow("in the future") << qint64(-300) << "только что";
        QTest::newRow("59 min") << qint64(59 * 60) << "59 мин назад";
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23 ч назад";
        QTest::newRow("6 d 23 h") << qint64(6 * 86400 + 23 * 3600) << "6 д назад";
        // The expected date goes through local time just as the reader's calendar would, so the
        // row holds in whatever time zone the tests run.
        QTest::newRow("7 d") << qint64(7 * 86400) << now.addDays(-7).toLocalTime().toString("dd.MM.yyyy");
    }
    void storyAgoTable() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now = QDateTime(QDate(2025, 3, 12), QTime(12, 0), Qt::UTC);
        // Subtracting a negative age gives a later moment: the row with -300 asks about a story
        // posted five minutes after now, as can happen when two clocks disagree.
        QCOMPARE(storyAgo(now.addSecs(-secondsAgo), now), text);
    }

    // The argument is the progress of the burst from 0 to 1, and both ends count as not running.
    // Near the end it fades and grows: half opaque at 0.85, about 1.6 times its size at 0.9. The
    // tolerances absorb floating-point error.
    void burstShowsOnlyWhileRunning() {
        QVERIFY(!burstLook(0).visible);
        QVERIFY(!burstLook(1).visible);
        const BurstLook early = burstLook(0.1);
        QVERIFY(early.visible);
        QCOMPARE(early.lift, 6.0);
        QCOMPARE(early.opacity, 1.0);
        QVERIFY(qAbs(burstLook(0.85).opacity - 0.5) < 1e-9);
        QVERIFY(qAbs(burstLook(0.9).scale - 1.6) < 0.01);
    }

    void headerShowsWhoseAndWhen() {
        ViewerWindow w;
        // The last argument is the story's age in seconds, three days here, which the header turns
        // into the text expected below. Being inactive but pinned is what adds the part about the
        // profile.
        QJsonObject inactive = storyMap("old", "u1", "image", false, 3 * 86400);
        inactive["active"] = false;
        inactive["pinned"] = true;
        QVERIFY(w.open({makeGroup("u1", "Алиса", {inactive})}, 0));
        StoryTopBar* top = w.player()->topBar();
        // The group is named Алиса, yet the title does not use that name, because u1 is the
        // signed-in user.
        QCOMPARE(top->titleText(), QString("Моя история"));
        QCOMPARE(top->metaText(), QString("3 д назад · в профиле"));
        // The story has no music and is a still picture, so there is nothing to mute.
        QVERIFY(!top->muteButton()->isVisible());
        // The own avatar leads nowhere.
        const int depth = w.nav()->depth();
        // The depth was read before the click, and settle() gives a navigation that starts late
        // the time to happen. Without it the comparison could pass too early.
        QTest::mouseClick(top->avatar(), Qt::LeftButton);
        testsupport::settle();
        QCOMPARE(w.nav()->depth(), depth);
    }

    // Only the first of the two stories has music. With v = 0 the sine term vanishes, so the bar
    // height compared below is 5 + 9 * 0.5 = 9.5.
    void musicBadgeOnlyWithLoadedMusic() {
        ViewerWindow w;
        QVERIFY(
            w.open({makeGroup("u2", "Борис", {storyMap("m", "u2", "image", true), storyMap("n", "u2")})}, 0));
        GroupPlayer* player = w.player();
        MusicBadge* badge = player->bottomBar()->musicBadge();
        QVERIFY(badge->isVisible());
        QVERIFY(player->topBar()->muteButton()->isVisible());
        // Motion is off in these tests: the bars stand at their playing heights for v = 0.
        QCOMPARE(badge->barHeight(0), 5 + 9 * (0.5 + 0.5 * std::sin(0.0)));
        QTest::mouseClick(player->topBar()->muteButton(), Qt::LeftButton);
        QCOMPARE(m_media->lastMusic()->volume, 0.0);
        // Music that fails leaves the story without the badge.
        Q_EMIT m_media->lastMusic()->failed("broken");
        // The failure has to take away the player's music as well as the badge, so that nothing
        // goes on treating a broken track as playing.
        QTRY_VERIFY(!badge->isVisible());
        QVERIFY(!player->music());
    }

    // When a story has both a video and a track, the track is the one that sounds. The mute button
    // must therefore act on the music, as the video's volume is 0 from the start.
    void videoWithMusicPlaysSilent() {
        ViewerWindow w;
        QVERIFY(w.open({makeGroup("u2", "Борис", {storyMap("vm", "u2", "video", true)})}, 0));
        QCOMPARE(m_media->lastVideo()->volume(), 0.0);
        QCOMPARE(m_media->lastMusic()->volume, 1.0);
        QTest::mouseClick(w.player()->topBar()->muteButton(), Qt::LeftButton);
        QCOMPARE(m_media->lastMusic()->volume, 0.0);
    }

    void overlaysAfterTheLoad() {
        ViewerWindow w;
        QJsonObject story = storyMap("ov", "u2");
        story["overlays"] = storiesdemo::everyOverlay();
        // The fault has to be in place before the viewer opens, since it is meant for the first
        // media request that the opening makes.
        storiesdemo::faultNext(*m_server, "GET", "^/media/", 0, 300);
        // The opening is started directly and its pending result is kept in w.opening, so the test
        // can go on and look at the player while its picture is still loading.
        w.opening.emplace(openStoryViewer(w.page, {makeGroup("u2", "Борис", {story})}, 0));
        QTRY_VERIFY(w.player());
        QVERIFY(w.player()->loading());
        QVERIFY(!w.player()->overlayLayer());
        QTRY_VERIFY(!w.player()->loading());
        QVERIFY(w.player()->overlayLayer());
        QCOMPARE(w.player()->overlayLayer()->views().size(), storiesdemo::everyOverlay().size());
        // Placed over the fitted picture, not the whole page.
        QVERIFY(w.player()->overlayLayer()->mediaRect().height() < w.player()->height());
    }

    // The cover is made aside once per picture and page size: it must follow both.
    void coverFollowsPictureAndSize() {
        ViewerWindow w;
        const QJsonObject green = storyMap("green", "u2"); // story1.png: green shades
        QJsonObject red = storyMap("red", "u2");
        red["media_url"] = "/media/story3.png"; // red shades
        QVERIFY(w.open({makeGroup("u2", "Борис", {green, red})}, 0));
        GroupPlayer* player = w.player();
        // The cover is fetched anew on each call, so every check reads the one the player holds at
        // that moment and not a copy from before a change.
        const auto centre = [player] {
            const QImage cover = player->cover();
            return cover.pixelColor(cover.width() / 2, cover.height() / 2);
        };
        QTRY_VERIFY(!player->cover().isNull());
        QCOMPARE(player->cover().size(), player->size());
        QVERIFY(centre().green() > centre().red());

        player->_next();
        // The id is compared only after the load has ended, and the cover gets a wait of its own
        // because it is made aside and may arrive later than the picture.
        QTRY_VERIFY(!player->loading());
        QCOMPARE(player->_story().id(), QString("red"));
        QTRY_VERIFY(!player->cover().isNull());
        QVERIFY(centre().red() > centre().green());

        w.window->resize(640, 700);
        // A resize reaches the viewer, the player and the cover one after another. Waiting for the
        // player's size first makes the next line compare the cover with the final size, not with
        // the old one.
        QTRY_COMPARE(player->size(), w.viewer()->size());
        QTRY_COMPARE(player->cover().size(), player->size());
        QVERIFY(centre().red() > centre().green());
    }

    // Each frame must start out as not ready. Shrunk, grown and translucent miss the size, with
    // 720 by 1280 going down to 450 by 800 in the same proportions; the RGB888 frame already has
    // the right size and fails on its format only.
    void videoPagePictureIsReadyToCopy_data() {
        QTest::addColumn<QImage>("frame");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("shrunk") << videoFrame(Qt::red, {720, 1280}) << QSize(450, 800)
                                << QImage::Format_RGB32;
        QTest::newRow("grown") << videoFrame(Qt::red, {320, 180}) << QSize(640, 360) << QImage::Format_RGB32;
        QImage rgb888 = videoFrame(Qt::red).convertToFormat(QImage::Format_RGB888);
        QTest::newRow("other opaque format") << rgb888 << QSize(640, 360) << QImage::Format_RGB32;
        QImage translucent(640, 360, QImage::Format_ARGB32);
        // Half-transparent red is stored premultiplied with a red of about 128. Reading it through
        // pixelColor undoes that, so showsColour still finds full red.
        translucent.fill(QColor(255, 0, 0, 128));
        QTest::newRow("translucent") << translucent << QSize(320, 180) << QImage::Format_ARGB32_Premultiplied;
    }
    void videoPagePictureIsReadyToCopy() {
        QFETCH(QImage, frame);
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QVERIFY(!isVideoPagePicture(frame, size));
        const QImage made = videoPagePicture(frame, size);
        QCOMPARE(made.size(), size);
        QCOMPARE(made.format(), format);
        // The result must satisfy the very check that the source failed; otherwise a finished
        // picture would be converted again each time it is used.
        QVERIFY(isVideoPagePicture(made, size));
        QVERIFY(showsColour(made, Qt::red));
        // A ready picture is taken as it is, without a copy.
        QCOMPARE(videoPagePicture(made, size).cacheKey(), made.cacheKey());
    }

    // Video pictures are made for the page aside, one at a time: the page ends on the newest picture
    // whatever the order the work ends in, and a picture of a video left behind never shows.
    void videoShowsOnlyTheNewestPicture() {
        ViewerWindow w;
        QVERIFY(w.open(
            {makeGroup("u2", "Борис", {storyMap("v1", "u2", "video"), storyMap("v2", "u2", "video")})}, 0));
        GroupPlayer* player = w.player();
        const QColor first(0x2E, 0x7D, 0x5B); // the fake video's own picture
        QTRY_VERIFY(showsColour(player->videoPicture(), first));
        // Fitted to the page, so painting it copies it.
        QCOMPARE(player->videoPicture().size(), player->mediaRect().toAlignedRect().size());
        // The player may destroy this video once it moves on. A QPointer turns null then, which
        // keeps the later comparison with lastVideo() from using a dead address.
        QPointer<FakeStoryVideo> video = m_media->lastVideo();
        QVERIFY(video->playing());
        {
            // While held is in scope the pool finishes no picture, so three frames, 33 ms apart,
            // arrive before the first of them can be made. Leaving the scope lets the work run.
            PoolHold held;
            for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::yellow)}) {
                video->picture = videoFrame(colour);
                video->advance(33);
            }
            testsupport::settle();
            // Nothing shows before it is made.
            QVERIFY(showsColour(player->videoPicture(), first));
        }
        QTRY_VERIFY(showsColour(player->videoPicture(), Qt::yellow));
        // Reaching yellow once is not enough, as a late red or blue could still replace it. The
        // pool is emptied, settle() delivers what it sent back, and the picture is checked again.
        QVERIFY(asidePool().waitForDone(testsupport::patientMs(5000)));
        testsupport::settle();
        QVERIFY(showsColour(player->videoPicture(), Qt::yellow));

        {
            PoolHold held;
            // A red frame is handed over and the player moves on before it can be made. The old
            // video's picture must be dropped at once, not kept until the next video has one.
            video->picture = videoFrame(Qt::red);
            video->advance(33);
            player->_next();
            QVERIFY(player->videoPicture().isNull());
        }
        // Until the next video's own picture shows, the left one's picture must not come back.
        bool stale = false;
        const bool shown = testsupport::waitUntil(
            [&] {
                // The poll remembers red if it was seen at any time, since a stale picture could
                // show briefly and be covered by the right one before the wait ends.
                stale = stale || showsColour(player->videoPicture(), Qt::red);
                // Both fake videos begin with the same picture, so the colour alone would not tell
                // them apart; a different lastVideo() shows that the second one is playing.
                return m_media->lastVideo() != video.data() && showsColour(player->videoPicture(), first);
            },
            5000);
        QVERIFY(shown);
        QVERIFY(!stale);
        QVERIFY(asidePool().waitForDone(testsupport::patientMs(5000)));
        testsupport::settle();
        QVERIFY(showsColour(player->videoPicture(), first));
    }

    // The player is closed while its picture is still waiting in the held pool. The test waits for
    // the player to be destroyed before it lets the work finish, so the result surely finds nobody
    // to receive it.
    void closingWhileAVideoPictureIsMadeAside() {
        ViewerWindow w;
        QVERIFY(w.open({makeGroup("u2", "Борис", {storyMap("v1", "u2", "video")})}, 0));
        QPointer<GroupPlayer> player = w.player();
        QTRY_VERIFY(!player->videoPicture().isNull());
        {
            PoolHold held;
            m_media->lastVideo()->picture = videoFrame(Qt::red);
            m_media->lastVideo()->advance(33);
            player->_close();
            QTRY_VERIFY(!player);
        }
        // The work comes back to a player that is gone.
        QVERIFY(asidePool().waitForDone(testsupport::patientMs(5000)));
        testsupport::settle();
        QVERIFY(!w.viewer());
    }

    // The bars' shade is a picture kept between frames: it must follow the bar's size and pixel ratio
    // and look like the gradient it stands for.
    void shadeFollowsSizeAndRatio_data() {
        // Every row differs from the 320 by 40 shade at ratio 1 that is asked for first, so a kept
        // picture that is wrongly reused fails on its size or ratio.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("dpr");
        QTest::newRow("wider") << QSize(1280, 78) << 1.0;
        QTest::newRow("taller") << QSize(320, 200) << 1.0;
        QTest::newRow("sharper") << QSize(320, 40) << 2.0;
    }
    void shadeFollowsSizeAndRatio() {
        QFETCH(QSize, size);
        QFETCH(double, dpr);
        const QColor top(0, 0, 0, 153);
        const QColor bottom(0, 0, 0, 0);
        ShadePicture shade(top, bottom);
        (void)shade.at(QSize(320, 40), 1); // an earlier size
        const QImage picture = shade.at(size, dpr);
        // The picture is measured in device pixels: 320 by 40 at ratio 2 has to be 640 by 80.
        QCOMPARE(picture.size(), size * dpr);
        QCOMPARE(picture.devicePixelRatio(), dpr);

        // The reference is painted straight in device pixels at ratio 1, so its gradient spans the
        // full pixel height, 80 rows for the sharper case.
        QImage expected(picture.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter p(&expected);
        QLinearGradient gradient(0, 0, 0, expected.height());
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        p.fillRect(expected.rect(), gradient);
        p.end();
        for (int y = 0; y < picture.height(); ++y) {
            // Both colours are black and differ only in alpha, so alpha is all that needs
            // comparing. The first and last columns are enough to show that the shade reaches both
            // sides.
            for (int x : {0, picture.width() - 1})
                QVERIFY2(std::abs(qAlpha(picture.pixel(x, y)) - qAlpha(expected.pixel(x, y))) <= 2,
                         qPrintable(QStringLiteral("row %1").arg(y)));
        }
    }

    void screens_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::newRow("600 light") << 600 << false;
        QTest::newRow("600 dark") << 600 << true;
        QTest::newRow("1400 light") << 1400 << false;
        QTest::newRow("1400 dark") << 1400 << true;
    }
    void screens() {
        QFETCH(int, width);
        QFETCH(bool, dark);
        // The theme is set before the window is built, so that its widgets are made and painted in
        // the theme named by the suffix, such as _600_dark.
        AppState::instance().setThemeMode(dark ? ThemeMode::Dark : ThemeMode::Light);
        const QString suffix = QStringLiteral("_%1_%2").arg(width).arg(dark ? "dark" : "light");
        // One viewer with a reaction and one without give the sheet both kinds of row; these are
        // the two rows counted near the end.
        storiesdemo::addViewers(m_server->data(), storiesdemo::kOwn, {{"u2", "🔥"}, {"u3", QJsonValue::Null}});
        ViewerWindow w(QSize(width, 820));

        QJsonObject decorated = storyMap(storiesdemo::kUnseen, "u2", "image", true);
        decorated["overlays"] = storiesdemo::everyOverlay();
        QJsonObject clip = storyMap("clip", "u2", "video");
        QVERIFY(w.open({makeGroup("u2", "Борис Петров", {decorated, clip})}, 0));
        w.save("story_viewer_picture" + suffix);
        w.player()->_next();
        QTRY_VERIFY(w.player()->video());
        // The window is brought to a still frame before saving, so that a running video does not
        // make each screenshot differ.
        testsupport::stillFrame(w.window.get());
        w.save("story_viewer_video" + suffix);
        w.player()->_prev();
        QTRY_VERIFY(!w.player()->loading());
        // Focus in the reply field is what brings up the reaction strip, which is awaited before
        // the picture is saved.
        QTest::mouseClick(w.player()->replyField(), Qt::LeftButton);
        w.typeText(w.player()->replyField(), "Очень красиво");
        QTRY_VERIFY(w.player()->bottomBar()->reactionStrip()->isVisible());
        w.save("story_viewer_reply" + suffix);
        w.player()->_close();
        // The same window opens a second viewer below, so the first one has to be gone before
        // that.
        QTRY_VERIFY(!w.viewer());

        // From here the groups come from the server's feed instead of being built by hand. kOwn is
        // the story that was given its viewers above.
        await(stories().refresh());
        QVERIFY(w.open(stories().groups(), stories().indexOf("u1"), 0));
        QCOMPARE(w.player()->_story().id(), storiesdemo::kOwn);
        w.save("story_viewer_own" + suffix);
        QTest::mouseClick(w.player()->bottomBar()->viewsPill(), Qt::LeftButton);
        QTRY_VERIFY(!w.window->findChildren<ViewersSheet*>().isEmpty());
        QTRY_COMPARE(w.window->findChildren<ViewersSheet*>().first()->rowCount(), 2);
        testsupport::stillFrame(w.window.get());
        w.save("story_viewer_viewers" + suffix);
    }

private:
    // Both are held in owners that can be emptied, so init() can build fresh ones for each run
    // while the test object itself lives on.
    std::unique_ptr<TestServer> m_server;
    std::optional<FakeMedia> m_media;
};

// The moc output has to be included after this, because a class with Q_OBJECT is defined in a
// source file and not in a header.
QUORVANE_TEST(StoryPageTest)
#include "page_test.moc"
