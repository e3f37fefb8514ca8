/*
 * Drives the story viewer with simulated clicks, keys and drags, then checks which page, group and
 * story it shows and whether it is still open. Tests that need the viewer open it through a local
 * ViewerWindow, which waits until the first story has loaded. Turns and closes can end on a later
 * pass of the event loop, so their results are awaited with QTRY checks or a turn is ended at once
 * with finishTurn. The last test skips the window and reads pixels straight from the two face
 * painters.
 */
#include "test_registry.h"
#include "viewer_fixture.h"

#include <QVariantAnimation>

using namespace viewertest;

class StoryViewerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before and cleanup after every data row as well, so rows share neither
    // the server nor the list of fake players.
    void init() {
        m_server = aliceWithStories();
        m_media.emplace();
    }
    void cleanup() {
        // The makers handed to GroupPlayer hold a pointer to this FakeMedia; its destructor
        // unhooks them, so no player can be made through a dead object.
        m_media.reset();
        m_server.reset();
    }

    void indexIsClampedToTheGroups_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("page");
        // Three groups give pages 0 to 2, so 7 comes down to 2 and -2 goes up to 0.
        QTest::newRow("past the end") << 7 << 2;
        QTest::newRow("below 0") << -2 << 0;
        QTest::newRow("inside") << 1 << 1;
    }
    void indexIsClampedToTheGroups() {
        QFETCH(int, index);
        QFETCH(int, page);
        ViewerWindow w;
        const QList<StoryGroup> groups{pictures("u2", "Борис", 1, "a"), pictures("u3", "Вера", 1, "b"),
                                       pictures("u5", "Дарья", 1, "c")};
        QVERIFY(w.open(groups, index));
        QCOMPARE(w.viewer()->page(), page);
        QCOMPARE(w.player()->group().id, groups.at(page).id);
    }

    // Authors without stories are left out; the start follows its author, and with nobody left
    // nothing opens.
    void emptyGroupsAreLeftOut() {
        ViewerWindow w;
        const StoryGroup empty = makeGroup("u9", "Пустой", {});
        // Index 3 counts the empty groups too and names u3. With both empties dropped, u3 sits at
        // position 1, so the number itself cannot be kept.
        QVERIFY(w.open({empty, pictures("u2", "Борис", 1, "a"), empty, pictures("u3", "Вера", 2, "b")}, 3));
        QCOMPARE(w.viewer()->groups().size(), 2);
        QCOMPARE(w.player()->group().id, QString("u3"));
        QVERIFY(w.player()->topBar()->closeButton()->isVisible());
        QTest::mouseClick(w.player()->topBar()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!w.viewer());

        // Taken after the first viewer has gone, so an unchanged depth shows that the call with
        // only empty groups pushed no page.
        const int depth = w.nav()->depth();
        auto task = openStoryViewer(w.page, {empty, empty}, 1);
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(w.nav()->depth(), depth);
    }

    void startAtOnlyOnTheFirstShowing() {
        ViewerWindow w;
        // Story 2 is the last of the first author's three, so Right leads on to the next author,
        // and Left from there comes back.
        QVERIFY(w.open({pictures("u2", "Борис", 3, "a"), pictures("u3", "Вера", 2, "b")}, 0, 2));
        QCOMPARE(w.player()->index(), 2);
        QTest::keyClick(w.viewer(), Qt::Key_Right);
        w.viewer()->finishTurn();
        QTRY_COMPARE(w.viewer()->page(), 1);
        QTest::keyClick(w.viewer(), Qt::Key_Left);
        w.viewer()->finishTurn();
        QTRY_COMPARE(w.viewer()->page(), 0);
        // The group's own start: its first unseen story.
        QCOMPARE(w.player()->index(), 0);
    }

    void forwardOnTheLastStoryOfTheLastAuthorCloses() {
        ViewerWindow w;
        QVERIFY(w.open({pictures("u1", "Алиса", 1, "a"), pictures("u1", "Алиса", 1, "b")}, 0));
        w.tapAt(0.8);
        // The turn is awaited because a tap can be held back until a double click is ruled out.
        QTRY_VERIFY(w.viewer() && w.viewer()->turning());
        w.viewer()->finishTurn();
        QCOMPARE(w.viewer()->page(), 1);
        QTRY_VERIFY(!w.player()->loading());
        w.tapAt(0.8);
        QTRY_VERIFY(!w.viewer());
    }

    void dragDownClosesPastTheThreshold_data() {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("stepDelay");
        QTest::addColumn<bool>("closes");
        // 129 and 131 px enclose the distance limit at a slow pace. The flick covers 40 px in
        // about 20 ms and closes by speed alone; the last row is just as quick but upward, and
        // must not close.
        QTest::newRow("129 px slowly") << 129 << 120 << false;
        QTest::newRow("131 px slowly") << 131 << 120 << true;
        QTest::newRow("40 px flick") << 40 << 5 << true;
        QTest::newRow("upward") << -200 << 5 << false;
    }
    void dragDownClosesPastTheThreshold() {
        QFETCH(int, distance);
        QFETCH(int, stepDelay);
        QFETCH(bool, closes);
        ViewerWindow w;
        QVERIFY(w.open({pictures("u1", "Алиса", 2, "a")}, 0));
        StoryViewerScreen* viewer = w.viewer();
        GroupPlayer* player = w.player();
        // The player moves with the drag: positions are kept in the viewer's (still) coordinates.
        const auto local = [&](QPoint at) { return player->mapFromGlobal(viewer->mapToGlobal(at)); };
        const QPoint start(200, 300);
        QTest::mousePress(player, Qt::LeftButton, {}, local(start));
        const int steps = 4;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(player, local(start + QPoint(0, distance * i / steps)), stepDelay);
        // Only downward movement counts: the row with -200 expects a drag of 0.
        QCOMPARE(viewer->drag(), double(qMax(0, distance)));
        // Slow drags pause before letting go; the flick lets go at once.
        QTest::mouseRelease(player, Qt::LeftButton, {}, local(start + QPoint(0, distance)),
                            stepDelay < 50 ? 5 : 300);
        if (closes) {
            QTRY_VERIFY(!w.viewer());
        } else {
            // Read without waiting: a drag that falls short must be back at 0 as soon as the
            // release is handled.
            QCOMPARE(viewer->drag(), 0.0);
            QCOMPARE(w.viewer(), viewer);
        }
    }

    void twoQuickClosesPopOnce() {
        ViewerWindow w;
        // An extra page lies under the viewer, so a second pop would have something to remove and
        // would show in the depth.
        w.nav()->push(new Page);
        w.nav()->finishTransition();
        QVERIFY(w.open({pictures("u1", "Алиса", 1, "a")}, 0));
        const int depth = w.nav()->depth();
        // Guarded pointers, since the first click may already delete the button and the viewer;
        // the later closes run only on what still lives.
        QPointer<StoryRoundBtn> close = w.player()->topBar()->closeButton();
        QPointer<StoryViewerScreen> viewer = w.viewer();
        QTest::mouseClick(close, Qt::LeftButton);
        if (close) QTest::mouseClick(close, Qt::LeftButton);
        if (viewer) viewer->_close();
        QTRY_COMPARE(w.nav()->depth(), depth - 1);
        QVERIFY(testsupport::transitionsDone(w.window.get())); // the second close's own end pops nothing
        QCOMPARE(w.nav()->depth(), depth - 1);
    }

    void storeIsResortedAfterTheClose() {
        await(stories().refresh());
        ViewerWindow w;
        QSignalSpy changed(&stories(), &StoriesStore::changed);
        QVERIFY(w.open(stories().groups(), stories().indexOf("u2")));
        // Drops the signals sent while opening, so that only a change made from the close onwards
        // can satisfy the check below.
        changed.clear();
        QTest::keyClick(w.viewer(), Qt::Key_Escape);
        QTRY_VERIFY(!w.viewer());
        // Resorted: own first, then authors with news.
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(stories().groups().first().id, QString("u1"));
    }

    void removingTheLastPageKeepsAValidPage() {
        ViewerWindow w;
        const QList<StoryGroup> groups{pictures("u2", "Борис", 1, "a"), pictures("u3", "Вера", 1, "b"),
                                       pictures("u5", "Дарья", 1, "c")};
        QVERIFY(w.open(groups, 2));
        // The group is named by its stories, not by its index. Taking page 2 of 0 to 2 away leaves
        // 1 as the last valid page, which is u3.
        w.viewer()->_removeGroup(groups.at(2).stories);
        QCOMPARE(w.viewer()->groups().size(), 2);
        QCOMPARE(w.viewer()->page(), 1);
        QCOMPARE(w.player()->group().id, QString("u3"));
    }

    // With motion on: the viewer opens with its own movement and pages turn as a cube, by key or by a
    // horizontal drag past a quarter of the width.
    void pagesTurnAsACube() {
        AppState::instance().setChatSettings({.animations = true});
        ViewerWindow w;
        QVERIFY(w.open({pictures("u2", "Борис", 1, "a"), pictures("u3", "Вера", 1, "b")}, 0));
        QTest::keyClick(w.viewer(), Qt::Key_Right);
        QVERIFY(w.viewer()->turning());
        // The picture is taken 150 ms into the turn, moved there by hand.
        QVariantAnimation* turn = nullptr;
        // Only the viewer's own animations are searched, not those of its child widgets, and the
        // running one is the turn.
        for (auto* animation : w.viewer()->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly))
            if (animation->state() == QAbstractAnimation::Running) turn = animation;
        QVERIFY(turn);
        // Paused first, or the event loop run by settle would carry the turn past 150 ms before
        // the picture is saved.
        turn->pause();
        turn->setCurrentTime(150);
        testsupport::settle();
        w.save("story_viewer_cube_turn");
        turn->resume();
        QTRY_VERIFY(!w.viewer()->turning());
        QCOMPARE(w.viewer()->page(), 1);
        QCOMPARE(w.player()->group().id, QString("u3"));

        GroupPlayer* player = w.player();
        const QPoint start(300, 380);
        QTest::mousePress(player, Qt::LeftButton, {}, start);
        // Four steps of 30 px make 120, past a quarter of the 420 px window, which is 105.
        // Dragging to the right goes back a page.
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(player, start + QPoint(30 * i, 0), 60);
        QTest::mouseRelease(player, Qt::LeftButton, {}, start + QPoint(120, 0), 300);
        QTRY_COMPARE(w.viewer()->page(), 0);
        QTRY_VERIFY(!w.viewer()->turning());
        // The setting sits in the AppState singleton, not in the window, so it has to be put back
        // by hand.
        AppState::instance().setChatSettings({.animations = false});
    }

    void cubeTurnDarkensAndNarrowsTheLeavingPage() {
        QImage face(400, 300, QImage::Format_RGB32);
        face.fill(Qt::white);
        // A black ground makes each pixel the face does not cover read as 0.
        QImage frame(400, 300, QImage::Format_RGB32);
        frame.fill(Qt::black);
        // At 0.5 the right edge of the 400 px face lies at x = 200, so 199 is inside and 201
        // outside. White should come out near 255 · 0.725, about 185, with 2 allowed for rounding.
        paintCubeFace(frame, face, 0.5);
        // Turned about its right edge, which stays half a page in, and darkened by 0.5 · 0.55.
        QVERIFY(qAbs(qRed(frame.pixel(199, 150)) - 255 * (1 - 0.5 * 0.55)) <= 2);
        QCOMPARE(frame.pixel(201, 150), qRgb(0, 0, 0));
        // Full height at the pivot, shorter at the far edge.
        QVERIFY(qRed(frame.pixel(198, 1)) > 0);
        // Near the top of the far edge the frame shows through, while the middle of that same edge
        // is still painted: the face has lost height there, not width.
        QCOMPARE(frame.pixel(1, 5), qRgb(0, 0, 0));
        QVERIFY(qRed(frame.pixel(1, 150)) > 0);

        // Motion off: a flat slide, no shade.
        frame.fill(Qt::black);
        paintFlatFace(frame, face, 0.5);
        QCOMPARE(frame.pixel(199, 150), qRgb(255, 255, 255));
        QCOMPARE(frame.pixel(201, 150), qRgb(0, 0, 0));
    }

private:
    std::unique_ptr<TestServer> m_server;
    std::optional<FakeMedia> m_media;
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QUORVANE_TEST(StoryViewerTest)
#include "viewer_test.moc"
