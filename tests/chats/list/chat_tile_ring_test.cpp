// The story ring on a chat row and the row inside the chat-list frame look.
#include "chat_list_fixtures.h"
#include "stories/stories_store.h"
#include "stories/story_ring.h"
#include "stories/story_viewer.h"
#include "test_registry.h"
#include "ui/avatar.h"
#include "ui/frames.h"

using namespace listtest;

namespace {

StoryViewerScreen* openViewer(const ListWindow& w) {
    return qobject_cast<StoryViewerScreen*>(w.nav()->top());
}

// Boris (chat c1) has one unseen story; Vera (chat c2) none until one is posted.
std::unique_ptr<TestServer> borisWithAStory() {
    return aliceSignedIn([](DemoData& d) {
        for (int i = int(d.stories.size()) - 1; i >= 0; --i) {
            if (d.stories[i].value("user_id") == QLatin1String("u3")) d.stories.removeAt(i);
        }
    });
}

// Alice has seen the story: on the server, so that any refresh agrees, and in the store, as the viewer
// marks it.
void seeStory(TestServer& server, const QString& storyId) {
    for (QJsonObject& story : server.data().stories) {
        if (story.value("id") == storyId)
            story["viewers"] = QJsonArray{QJsonObject{{"user_id", "u1"}, {"reaction", QJsonValue::Null}}};
    }
    stories().markSeen(storyId);
}

// Counts the feeds the store took in (each applied answer tells its listeners once, loaded).
struct FeedAnswers {
    FeedAnswers() {
        QObject::connect(&stories(), &StoriesStore::changed, &scope, [this] {
            if (stories().loaded()) ++count;
        });
    }
    QObject scope;
    int count = 0;
};

// Every feed request made since the requests were cleared has been answered and applied: no older
// answer can arrive later and undo a change.
bool feedSettled(TestServer& server, const FeedAnswers& answers) {
    const qsizetype asked = server.requestsTo("GET", "/stories").size();
    return asked > 0 && answers.count >= asked;
}

} // namespace

class ChatTileRingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { stories().resetForTests(); }

    void ringFollowsTheStoriesStore() {
        auto server = borisWithAStory();
        server->clearRequests();
        FeedAnswers feeds;
        ListWindow w;
        QVERIFY(w.waitLoaded());
        QTRY_VERIFY(feedSettled(*server, feeds));
        QTRY_VERIFY(w.tile("c1") && w.tile("c1")->face()->look().storyRing);
        ChatTileFace* boris = w.tile("c1")->face();
        QVERIFY(boris->look().storyUnseen);
        QVERIFY(boris->ring()->hasStories() && boris->ring()->unseen());
        // The ring with its gap fills the avatar's usual room: 41.6 + 2 × (2.2 + 2).
        QCOMPARE(boris->avatar()->size(), QSize(42, 42));
        QVERIFY(!boris->ringRect().isEmpty());
        QVERIFY(!w.tile("c2")->face()->look().storyRing);
        QVERIFY(w.tile("c2")->face()->ringRect().isEmpty());
        QCOMPARE(w.tile("c2")->face()->avatar()->size(), QSize(50, 50));
        // A group never has one, whatever its members post.
        QVERIFY(w.tile("c3") && !w.tile("c3")->face()->look().storyRing);

        // Seen, and a story posted: the rows follow without the list asking the server again.
        server->clearRequests();
        const QString borisStory = stories().groupOf("u2")->stories->first().id();
        seeStory(*server, borisStory);
        QTRY_VERIFY(!w.tile("c1")->face()->look().storyUnseen);
        QVERIFY(w.tile("c1")->face()->look().storyRing);
        QVERIFY(!w.tile("c1")->face()->ring()->unseen());

        QJsonObject story = server->data().stories.first();
        story["id"] = "s_vera_new";
        story["user_id"] = "u3";
        story["viewers"] = QJsonArray{};
        server->data().stories.append(story);
        server->sendToAll(QJsonObject{{"type", "story_new"}, {"user_id", "u3"}});
        QTRY_VERIFY(w.tile("c2")->face()->look().storyRing);
        QVERIFY(w.tile("c2")->face()->look().storyUnseen);
        QCOMPARE(w.tile("c2")->face()->avatar()->size(), QSize(42, 42));
        QCOMPARE(countRequests(*server, "GET", "/chats"), 0);
    }

    void tapOnTheRingOpensTheStoriesElseTheChat() {
        auto server = borisWithAStory();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        QTRY_VERIFY(w.tile("c1") && w.tile("c1")->face()->look().storyRing);
        ChatTile* tile = w.tile("c1");
        const QRect ring = tile->face()->ringRect();
        click(tile, tile->face()->mapTo(tile, ring.center()));
        QTRY_VERIFY(openViewer(w));
        const int page = openViewer(w)->page();
        QVERIFY(page >= 0 && page < openViewer(w)->groups().size());
        QCOMPARE(openViewer(w)->groups().at(page).id, QString("u2"));
        QCOMPARE(AppState::instance().openChatId(), std::nullopt);
        w.nav()->pop();
        w.nav()->finishTransition();
        QTRY_VERIFY(!openViewer(w));

        // In selection mode the ring selects like the rest of the row.
        w.screen->toggleSel("c2");
        click(w.tile("c1"), w.tile("c1")->face()->mapTo(w.tile("c1"), ring.center()));
        QVERIFY(w.screen->selected().contains("c1"));
        QVERIFY(!openViewer(w));
        w.screen->clearSel();

        // Beside the ring the row opens the chat.
        click(w.tile("c1"), QPoint(w.tile("c1")->width() / 2, w.tile("c1")->height() / 2));
        QTRY_COMPARE(AppState::instance().openChatId(), std::optional<QString>("c1"));
        QVERIFY(!openViewer(w));
    }

    void frameLookHoldsTheRow() {
        auto server = aliceSignedIn();
        ListWindow w;
        QVERIFY(w.waitLoaded());
        QTRY_VERIFY(w.tile("c1"));
        ChatTile* tile = w.tile("c1");
        QVERIFY(!tile->frame()->look());
        QVERIFY(!tile->face()->framed());
        QCOMPARE(tile->face()->width(), tile->width());

        AppState::instance().setFrames({.chat = QString("card")});
        QVERIFY(tile->frame()->look());
        QCOMPARE(tile->frame()->corners(), Corners::all(tile->frame()->look()->radius));
        QVERIFY(tile->face()->framed());
        QTRY_COMPARE(tile->frame()->geometry(), QRect(10, 3, tile->width() - 20, tile->height() - 6));

        AppState::instance().setFrames({.chat = QString("none")});
        QVERIFY(!tile->frame()->look());
        QVERIFY(!tile->face()->framed());
        QTRY_COMPARE(tile->frame()->geometry(), QRect(0, 0, tile->width(), tile->height()));
    }

    // Light and dark, the ring unseen and seen, plain and in the card frame.
    void reviewPictures() {
        auto server = borisWithAStory();
        AppState& state = AppState::instance();
        for (const bool light : {false, true}) {
            state.setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
            Theme::setCurrent(buildTheme(state.accent(), light ? Brightness::Light : Brightness::Dark));
            state.setFrames({.chat = QString("none")});
            for (QJsonObject& story : server->data().stories)
                story["viewers"] = QJsonArray{};
            server->clearRequests();
            FeedAnswers feeds;
            ListWindow w({420, 520});
            QVERIFY(w.waitLoaded());
            QTRY_VERIFY(feedSettled(*server, feeds));
            QTRY_VERIFY(w.tile("c1") && w.tile("c1")->face()->look().storyUnseen);
            const QString theme = light ? "light" : "dark";
            w.save("chat_tile_ring_unseen_" + theme);
            seeStory(*server, stories().groupOf("u2")->stories->first().id());
            QTRY_VERIFY(!w.tile("c1")->face()->look().storyUnseen);
            w.save("chat_tile_ring_seen_" + theme);
            state.setFrames({.chat = QString("card")});
            QTRY_VERIFY(w.tile("c1")->face()->framed());
            w.save("chat_tile_ring_seen_card_" + theme);
        }
        state.setFrames({.chat = QString("none")});
    }
};

QUORVANE_TEST(ChatTileRingTest)
#include "chat_tile_ring_test.moc"
