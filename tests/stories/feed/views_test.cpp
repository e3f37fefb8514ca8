/*
 * Puts the story widgets in a window and checks them through their state, mouse clicks and the
 * requests that reach the test server. The bar and openStoriesOf() read the store, so the feed is
 * loaded before they are used; grids and thumbnails are given their data directly. A tap on an
 * author or a post puts a StoryViewerScreen on the navigator, where openViewer() finds it as the
 * top page. Loading, animation and page changes go on after a call returns, so checks on them wait
 * instead of comparing at once.
 */
#include "core/errors.h"
#include "feed_fixture.h"
#include "stories/group_player.h"
#include "stories/posts_grid.h"
#include "stories/story_thumb.h"
#include "stories/story_viewer.h"
#include "stories/story_views.h"
#include "test_registry.h"
#include "ui/avatar.h"
#include "ui/lazy_list.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace feedtest;

namespace {

using feedtest::serveFeed;

// Story ids are the author id, an underscore and the index, as in u2_0. All stories of a group
// share the seen flag and the picture.
QJsonObject feedGroup(const QString& id, const QString& name, bool isMe, int count, bool seen = false) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"id", QString(id + "_" + QString::number(i))},
                                {"seen", seen},
                                {"media_url", "/media/story1.png"}});
    return QJsonObject{
        {"user", QJsonObject{{"id", id}, {"display_name", name}}}, {"is_me", isMe}, {"stories", list}};
}

QStringList keysOf(StoriesBar* bar) {
    QStringList keys;
    for (Bubble* b : bar->bubbles())
        keys.append(b->key());
    return keys;
}

// Null when the top page is something else, so the same call tells that a viewer has opened and
// that it has closed.
StoryViewerScreen* openViewer(const StoryWindow& w) {
    return qobject_cast<StoryViewerScreen*>(w.nav()->top());
}

// A picture of one colour, 1600 pixels wide, to show that a thumbnail is decoded smaller than its
// source.
QByteArray bigPicture() {
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0xBE, 0xFF));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class StoryViewsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void barShowsOwnFirstThenAuthorsWithStories() {
        auto server = aliceWithStories();
        await(stories().refresh());
        StoryWindow w;
        auto* bar = new StoriesBar;
        w.column->addWidget(bar);
        w.column->addStretch();
        // Others in feed order: Vera posted first.
        QCOMPARE(keysOf(bar), QStringList({"me", "u3", "u2"}));
        // The user's own bubble has the fixed key "me", while the others go by their author id.
        Bubble* own = bar->bubble("me");
        QCOMPARE(own->label(), QString("Моя"));
        QVERIFY(own->hasBadge());
        // With own stories the avatar is 56, leaving room for the ring. The next test shows it at
        // 66 when there is no ring.
        QCOMPARE(own->avatarDiameter(), 56.0);
        QVERIFY(own->ring()->hasStories());
        QCOMPARE(bar->bubble("u2")->label(), QString("Борис"));
        QVERIFY(bar->bubble("u2")->data().unseen);
        QVERIFY(!bar->bubble("u3")->hasBadge());
        QTest::mouseClick(bar->bubble("u2"), Qt::LeftButton);
        QTRY_VERIFY(openViewer(w));
        // The viewer opens at the author's place in the store. The two numbers can be compared
        // because the viewer holds as many groups as the store, which the next line checks.
        QCOMPARE(openViewer(w)->page(), stories().indexOf("u2"));
        QCOMPARE(openViewer(w)->groups().size(), stories().groups().size());
    }

    // An author whose group is empty gets no bubble; without own stories the own bubble is a bare 66 px
    // avatar whose tap starts the composer.
    void emptyGroupsAndNoOwnStories() {
        auto server = aliceWithStories();
        // The names cover two cases of the label: one with a surname and one made of spaces. The
        // last group has no stories at all, and nobody here is the signed-in user.
        serveFeed(*server, {feedGroup("u2", "Борис Петрович", false, 1), feedGroup("u3", "  ", false, 1),
                            feedGroup("u9", "Пустой", false, 0)});
        await(stories().refresh());
        StoryWindow w;
        auto* bar = new StoriesBar;
        w.column->addWidget(bar);
        w.column->addStretch();
        QCOMPARE(keysOf(bar), QStringList({"me", "u2", "u3"}));
        // The label is the first word of the name. A name of spaces has no first word and gets an
        // ellipsis.
        QCOMPARE(bar->bubble("u2")->label(), QString("Борис"));
        QCOMPARE(bar->bubble("u3")->label(), QString("…"));
        Bubble* own = bar->bubble("me");
        QCOMPARE(own->avatarDiameter(), 66.0);
        QVERIFY(!own->ring()->hasStories());
        // A ring without stories adds no margin, so it is exactly as large as its avatar.
        QCOMPARE(own->ring()->size(), QSize(66, 66));
        QVERIFY(own->hasBadge());
        QTest::mouseClick(own, Qt::LeftButton);
        // The composer's entry asks for the quota, then offers a source or says the quota is spent.
        QTRY_VERIFY(w.window->findChild<QWidget*>("storySourceSheet") ||
                    w.window->findChild<QWidget*>("storyLimitSheet"));
        // One tap asks for the quota once.
        QCOMPARE(server->requestsTo("GET", "/stories/limits").size(), 1);
    }

    void ringSpinsOnlyWithNewsAndMotion() {
        auto server = aliceWithStories(true);
        // This ring has no stories, although it is marked as unseen. It takes no room around the
        // avatar and does not spin, even with animations on.
        auto* bare = new StoryRing(new Avatar("Вера", 56), false, true, 2.6, 2.4);
        QCOMPARE(bare->size(), QSize(56, 56));
        QVERIFY(!bare->spinning());
        // It was made without a parent, so nothing else would delete it.
        delete bare;

        // A second ring beside it keeps turning: each of its steps is a tick the first one would have taken.
        QWidget host;
        // host is the parent of both rings below and deletes them when the test ends.
        host.resize(160, 80);
        auto* witness = new StoryRing(new Avatar("Борис", 56), true, true, 2.6, 2.4, &host);
        witness->move(80, 0);
        StoryRing& ring = *new StoryRing(new Avatar("Вера", 56), true, true, 2.6, 2.4, &host);
        // The ring's two widths are added on both sides of the avatar: 56 + 2 * (2.6 + 2.4) = 66.
        QCOMPARE(ring.size(), QSize(66, 66));
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        QVERIFY(ring.spinning());
        // The ring must have left its starting angle first; otherwise the checks for standing
        // still could pass on a ring that never moved.
        QTRY_VERIFY(ring.turn() > 0.01);
        // Waits until the witness has turned, which proves that an animation step has passed. A
        // ring whose angle is unchanged after that is really at rest, with no need for a fixed
        // sleep.
        const auto ticked = [witness] {
            const double from = witness->turn();
            return testsupport::waitUntil([witness, from] { return witness->turn() != from; });
        };
        ring.hide(); // rests out of sight and goes on from its angle
        const double hiddenAt = ring.turn();
        QVERIFY(ticked());
        QCOMPARE(ring.turn(), hiddenAt);
        // Showing the ring is enough to set it going again; its state has not been touched.
        ring.show();
        QTRY_VERIFY(ring.turn() != hiddenAt);
        const QImage unseenLook = ring.grab().toImage();
        ring.setState(true, false);
        QVERIFY(ring.grab().toImage() != unseenLook); // the shared pictures follow the state
        QVERIFY(!ring.spinning());
        const double stoppedAt = ring.turn();
        QVERIFY(ticked());
        QCOMPARE(ring.turn(), stoppedAt);
        QCOMPARE(ring.ringColors().first(), ring.ringColors().last());

        // With motion turned off an unseen ring stands still but keeps its five colours, so the
        // news can still be told from the ring.
        AppState::instance().setChatSettings({.animations = false});
        ring.setState(true, true);
        QVERIFY(!ring.spinning());
        QCOMPARE(ring.ringColors().size(), 5);
    }

    void openStoriesOfFromStoreOrServer() {
        auto server = aliceWithStories();
        // Three cases in one feed: the user's own group, an author with stories, and an author who
        // is listed without any.
        serveFeed(*server, {feedGroup("u1", "Алиса", true, 1), feedGroup("u2", "Борис", false, 2),
                            feedGroup("u3", "Вера", false, 0)});
        await(stories().refresh());
        StoryWindow w;

        // In the store.
        auto fromStore = openStoriesOf(w.page, "u2");
        QTRY_VERIFY(openViewer(w));
        // Vera's group is empty: the viewer leaves it out.
        QCOMPARE(openViewer(w)->page(), 1);
        // Alice is page 0 and Boris page 1. Of the three groups in the store two are left.
        QCOMPARE(openViewer(w)->groups().size(), 2);
        // The old viewer must be gone before the next call, or openViewer() would find it and the
        // wait would end too soon.
        w.nav()->pop();
        QTRY_VERIFY(!openViewer(w));

        // Only on the server: one group of that user.
        server->clearRequests();
        // This user is not in the served feed, so the stories come from the server and the viewer
        // holds that single group.
        auto fromServer = openStoriesOf(w.page, storiesdemo::kHiddenUser);
        QTRY_VERIFY(openViewer(w));
        QCOMPARE(openViewer(w)->groups().size(), 1);
        QCOMPARE(openViewer(w)->groups().first().id, storiesdemo::kHiddenUser);
        QCOMPARE(openViewer(w)->groups().first().displayName, QString("Григорий"));
        w.nav()->pop();
        QTRY_VERIFY(!openViewer(w));

        // The store's group is empty: the server is asked, and its empty answer says so.
        server->data().stories.clear();
        auto empty = openStoriesOf(w.page, "u3");
        QTRY_COMPARE(w.toastText(), QString("Активных историй нет"));
        // An empty group in the store does not count as an answer, so exactly one request for this
        // user goes out.
        QCOMPARE(server->requestsTo("GET", "/stories/user/u3").size(), 1);
        QVERIFY(!openViewer(w));

        // From here on requests for a single user's stories fail. The detail text in the body is
        // what the toast must show.
        TestServer::Fault fault;
        fault.path = QRegularExpression("^/stories/user/");
        fault.status = 500;
        fault.body = R"({"detail": "Сервер устал"})";
        server->addFault(fault);
        auto failed = openStoriesOf(w.page, "u5");
        // The toast of the previous step may still be up, so this waits for the new text and not
        // just for some toast.
        QTRY_COMPARE(w.toastText(), QString("Сервер устал"));
        QVERIFY(!openViewer(w));
    }

    void openStoriesOfIsSilentOnceTheCallerIsGone() {
        auto server = aliceWithStories();
        await(stories().refresh());
        StoryWindow w;
        TestServer::Fault slow;
        slow.path = QRegularExpression("^/stories/user/");
        // The delay keeps the reply on its way while the caller is deleted, so the call resumes
        // with its widget gone.
        slow.delayMs = 300;
        server->addFault(slow);
        // The caller is a child of the page and not the page itself. The window survives it, so a
        // toast or a viewer opened by mistake would be seen.
        auto* caller = new QWidget(w.page);
        auto task = openStoriesOf(caller, "u5");
        delete caller;
        // Waits for the held-up reply to pass. Without this the checks below would succeed simply
        // by coming first.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(w.toastText().isEmpty());
        QVERIFY(!openViewer(w));
    }

    void thumbnails() {
        auto server = aliceWithStories(true);
        // The name must match the path of the picture thumb below. No file is added for
        // missing.png, which is the thumb that has to fail.
        server->data().media.insert("big.png", bigPicture());
        StoryWindow w;
        server->clearRequests();
        auto* video = new StoryThumb("/media/" + storiesdemo::kVideo, true, 12);
        auto* picture = new StoryThumb("/media/big.png", false, 12);
        auto* broken = new StoryThumb("/media/missing.png", false, 12);
        for (StoryThumb* t : {video, picture, broken}) {
            t->setFixedSize(120, 166);
            w.column->addWidget(t);
        }
        w.column->addStretch();
        QTRY_COMPARE_WITH_TIMEOUT(picture->look(), StoryThumb::Look::Picture, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(broken->look(), StoryThumb::Look::Failed, 5000);
        // The source is 1600 pixels wide, and the picture kept in memory must not be wider than
        // the decode limit.
        QVERIFY(picture->picture().width() <= StoryThumb::kDecodeWidth);
        // A video is recognised by the flag given to its thumb and has a look of its own. The loop
        // below checks that no .mp4 was requested for it.
        QCOMPARE(video->look(), StoryThumb::Look::Video);
        for (const TestServer::Request& r : server->requests())
            QVERIFY2(!r.path.endsWith(".mp4"), qPrintable(r.path));
    }

    void postsGrid() {
        auto server = aliceWithStories();
        QList<StoryItem> posts;
        // Posts 0 and 1 are active, post 1 is a video, and post 0 has no views at all, so the
        // tiles differ in ways the checks below can tell.
        for (int i = 0; i < 20; ++i)
            posts.append(StoryItem::fromMap({{"id", QString("p%1").arg(i)},
                                             {"user_id", "u1"},
                                             {"views_count", i * 3},
                                             {"active", i < 2},
                                             {"kind", i == 1 ? "video" : "image"},
                                             {"media_url", "/media/story1.png"}}));
        // The delay stops growing by post 12 at the latest, so the tiles of a long grid do not
        // enter later and later.
        for (int i = 12; i < 20; ++i)
            QCOMPARE(PostsGrid::entranceDelay(i), 360);
        StoryWindow w;
        int refreshed = 0;
        // The last argument is called when a viewer opened from the grid has closed, so its owner
        // can load the posts again.
        auto* grid = new PostsGrid(posts, "u1", "Алиса", std::nullopt, [&] { ++refreshed; });
        w.column->addWidget(grid);
        w.column->addStretch();
        QTRY_VERIFY(grid->tiles().at(4)->isVisible());
        // Tile 0 shows its view count even though the count is zero.
        QVERIFY(grid->tiles().at(0)->showsViews() && grid->tiles().at(0)->showsLiveDot());
        QVERIFY(!grid->tiles().at(5)->showsLiveDot());
        QVERIFY(grid->tiles().at(1)->thumb()->isVideo());
        // Whole division leaves room for pixel rounding: a tile of 120 by 166 gives 12000 / 166 =
        // 72.
        QCOMPARE(grid->tiles().at(0)->width() * 100 / grid->tiles().at(0)->height(), 72);
        QTest::mouseClick(grid->tiles().at(4), Qt::LeftButton);
        QTRY_VERIFY(openViewer(w));
        // The viewer starts at the tapped post and holds all posts as one group. The group counts
        // as the user's own because u1 is Alice, who is signed in.
        QCOMPARE(openViewer(w)->player()->index(), 4);
        QCOMPARE(openViewer(w)->groups().size(), 1);
        QVERIFY(openViewer(w)->groups().first().isMe);
        // Opening the viewer must not refresh anything yet; only the return from it does, and just
        // once.
        QCOMPARE(refreshed, 0);
        w.nav()->pop();
        QTRY_COMPARE(refreshed, 1);
    }

    // In a scrolling page only the rows of tiles near the view exist, each tile the post at its place.
    void postsGridBuildsTheRowsNearTheView() {
        auto server = aliceWithStories();
        constexpr int kPosts = 300;
        QList<StoryItem> posts;
        for (int i = 0; i < kPosts; ++i)
            posts.append(StoryItem::fromMap({{"id", QString("p%1").arg(i)},
                                             {"user_id", "u1"},
                                             {"kind", "image"},
                                             {"media_url", "/media/story1.png"}}));
        StoryWindow w;
        auto* scroll = new QScrollArea;
        // The content follows the width of the view, so the grid gets its real width and can work
        // out its height from it.
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        // The heading pushes the grid down, so its coordinates differ from those of the content. A
        // mix-up between the two would show in the checks.
        auto* heading = new QWidget;
        heading->setFixedHeight(300);
        column->addWidget(heading);
        auto* grid = new PostsGrid(posts, "u1", "Алиса", std::nullopt, [] {});
        column->addWidget(grid);
        scroll->setWidget(content);
        w.column->addWidget(scroll);
        QTRY_VERIFY(grid->tileAt(0) && grid->tileAt(0)->isVisible());
        // The grid keeps the height of all its rows although few are built, so the scroll bar
        // covers the whole list.
        QVERIFY(grid->height() >= grid->heightForWidth(grid->width()));
        QWidget* view = scroll->viewport();
        // Run at the top and again at the bottom of the page. It checks how many tiles exist,
        // which post they show and where they lie.
        const auto check = [&] {
            const QList<PostTile*> tiles = grid->tiles();
            QVERIFY(!tiles.isEmpty());
            // Tiles that are no longer needed must be deleted and not just hidden. A leftover one
            // would still be found among the children.
            QCOMPARE(int(grid->findChildren<PostTile*>().size()), int(tiles.size()));
            QCOMPARE(int(grid->findChildren<StoryThumb*>().size()), int(tiles.size()));
            // The tallest allowed range is the view plus kAhead above and below. Two rows are
            // added for those cut at the ends: for a range of 700 and rows of 200 that is 700 /
            // 200 + 2 = 5 rows.
            const int rowHeight = grid->rowList()->rowHeight(0);
            QVERIFY2(tiles.size() <=
                         ((view->height() + 2 * LazyList::kAhead) / rowHeight + 2) * PostsGrid::kColumns,
                     qPrintable(QString::number(tiles.size())));
            // The extra pixel at both ends lets a tile count that just touches the edge of the
            // range.
            const QRect near = view->rect().adjusted(0, -LazyList::kAhead - 1, 0, LazyList::kAhead + 1);
            for (int i = 0; i < kPosts; ++i) {
                PostTile* tile = grid->tileAt(i);
                // Posts in rows that are not built have no tile.
                if (!tile) continue;
                QCOMPARE(tile->objectName(), QString("postTile:p%1").arg(i));
                const QPoint at = tile->mapTo(grid, QPoint());
                // Whole division turns the left edge into a column number. With tiles 130 wide and
                // 2 apart, the third starts at 264, and 264 / 131 = 2.
                QCOMPARE(at.x() / (tile->width() + 1), i % PostsGrid::kColumns);
                QCOMPARE(at.y(), grid->rowList()->rowTop(i / PostsGrid::kColumns));
                QVERIFY(QRect(tile->mapTo(view, QPoint()), tile->size()).intersects(near));
            }
        };
        check();
        // A failed check inside the lambda returns only from the lambda, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed()) return;
        QVERIFY(!grid->tileAt(kPosts - 1));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_VERIFY(grid->tileAt(kPosts - 1) && grid->tileAt(kPosts - 1)->isVisible());
        check();
        if (QTest::currentTestFailed()) return;
        // The rows at the top are gone again after the scroll, so the number of tiles does not
        // grow with the distance.
        QVERIFY(!grid->tileAt(0));
        // A tile made while scrolling opens the viewer at its own post.
        QTest::mouseClick(grid->tileAt(kPosts - 2), Qt::LeftButton);
        QTRY_VERIFY(openViewer(w));
        // The index counts in the whole list of posts, not among the tiles that happen to be
        // built.
        QCOMPARE(openViewer(w)->player()->index(), kPosts - 2);
    }

    void screens_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void screens() {
        QFETCH(bool, light);
        // Animations stay off here, so the rings stand still and the screenshots can be compared.
        auto server = aliceWithStories();
        // The theme is chosen before any widget of the window is made.
        AppState::instance().setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
        await(stories().refresh());
        StoryWindow w({420, 900});
        w.column->addWidget(new StoriesBar);
        auto* rings = new QWidget;
        auto* row = new QHBoxLayout(rings);
        // The three small rings show the unseen, the seen and the storyless state side by side;
        // the fourth is a larger one with wider strokes.
        row->addWidget(new StoryRing(new Avatar("Вера", 48), true, true, 2.2, 2));
        row->addWidget(new StoryRing(new Avatar("Борис", 48), true, false, 2.2, 2));
        row->addWidget(new StoryRing(new Avatar("Григорий", 48), false, false, 2.2, 2));
        row->addWidget(new StoryRing(new Avatar("Алиса", 72), true, true, 3, 3));
        row->addStretch();
        w.column->addWidget(rings);
        QList<StoryItem> posts;
        // Three pictures take turns: i % 3 + 1 gives 1, 2, 3 for posts 0 to 2 and starts again at
        // 1 for post 3.
        for (int i = 0; i < 7; ++i)
            posts.append(StoryItem::fromMap({{"id", QString("p%1").arg(i)},
                                             {"user_id", "u1"},
                                             {"views_count", 12 + i},
                                             {"active", i < 3},
                                             {"kind", i == 2 ? "video" : "image"},
                                             {"media_url", QString("/media/story%1.png").arg(i % 3 + 1)}}));
        auto* grid = new PostsGrid(posts, "u1", "Алиса", std::nullopt, [] {});
        w.column->addWidget(grid);
        w.column->addStretch();
        // The first picture has to be decoded before the screenshot, or the tile would be saved
        // while still loading.
        QTRY_VERIFY_WITH_TIMEOUT(grid->tiles().at(0)->thumb()->look() == StoryThumb::Look::Picture, 5000);
        testsupport::stillFrame(w.window.get());
        w.save(QString("stories_bar_rings_grid_") + (light ? "light" : "dark"));
    }
};

QUORVANE_TEST(StoryViewsTest)
#include "test_support.h"
#include "views_test.moc"
