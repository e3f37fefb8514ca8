// The console's stories grid: tiles, deleting after asking, the empty view and a refused deletion.
#include "admin/stories_tab.h"
#include "core/async.h"
#include "lists_fixture.h"
#include "stories/story_thumb.h"
#include "test_registry.h"

using namespace liststest;

namespace {

// A video story, live, and a story whose author is gone.
void addStories(TestServer& server) {
    // The copy keeps the fields that are not set below, and changing it leaves s1 on the server as
    // it was.
    QJsonObject video = server.data().stories.first();
    video["id"] = "s4";
    video["user_id"] = "u2";
    video["kind"] = "video";
    video["media_url"] = "/media/story4.mp4";
    video["active"] = true;
    server.data().stories.append(video);
    // This is still s1, because the video went to the end of the list. With no user behind the id
    // "gone", the tile of s5 is expected to have an empty author name.
    QJsonObject orphan = server.data().stories.first();
    orphan["id"] = "s5";
    orphan["user_id"] = "gone";
    orphan["active"] = false;
    server.data().stories.append(orphan);
}

AdminStoryTile* tileOf(QWidget* tab, const QString& id) {
    return shownChild<AdminStoryTile>(tab, QStringLiteral("storyTile-") + id);
}

} // namespace

class StoriesTabTest : public QObject {
    Q_OBJECT
    ListsSession s;

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. begin() comes first because
    // addStories() needs the server it is handed.
    void init() {
        s.begin();
        addStories(*s.server);
    }
    void cleanup() { s.end(); }

    void tilesShowAuthorAndMarks_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("video");
        QTest::newRow("live picture") << "s1"
                                      << "Вера" << true << false;
        QTest::newRow("ended") << "s3"
                               << "Алиса" << false << false;
        QTest::newRow("video") << "s4"
                               << "Борис" << true << true;
        QTest::newRow("author gone") << "s5"
                                     << "" << false << false;
    }
    // The shape check allows 0.03 because pixels are whole: a tile of 143 by 230 gives 0.6217, not
    // exactly 0.62.
    void tilesShowAuthorAndMarks() {
        QFETCH(QString, id);
        QFETCH(QString, author);
        QFETCH(bool, live);
        QFETCH(bool, video);
        auto* tab = s.open<StoriesTab>();
        QVERIFY(tab);
        AdminStoryTile* tile = tileOf(tab, id);
        QVERIFY(tile);
        QCOMPARE(tile->authorName(), author);
        QCOMPARE(tile->isLive(), live);
        QCOMPARE(tile->thumb()->isVideo(), video);
        // Three to a line, each 0.62 times as wide as high.
        QVERIFY(std::abs(tile->width() / double(tile->height()) - StoriesTab::kTileAspect) < 0.03);
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << "s1"
                                   << "Автор: Вера. Она пропадёт у всех." << true;
        QTest::newRow("author gone") << "s5"
                                     << "Автор: . Она пропадёт у всех." << true;
        QTest::newRow("cancelled") << "s2"
                                   << "Автор: Борис. Она пропадёт у всех." << false;
    }
    void deleteAsksFirst() {
        QFETCH(QString, id);
        QFETCH(QString, body);
        QFETCH(bool, confirmed);
        auto* tab = s.open<StoriesTab>();
        QVERIFY(tab);
        // Counted before the tap, so a confirmed deletion can be measured against it: five rows
        // become four. The cast gives both sides of QCOMPARE the same type.
        const int before = int(tab->rows().size());
        tap(tileOf(tab, id));
        QTRY_VERIFY(topDialog(tab));
        QCOMPARE(topDialog(tab)->title(), QStringLiteral("Удалить историю?"));
        QCOMPARE(topDialog(tab)->bodyLabel()->text(), body);
        dialogAction(tab, confirmed ? "Удалить" : "Отмена")->trigger();
        if (confirmed) {
            // The tile goes once the event loop has handled the server's answer, hence the wait.
            // The row count must already agree at that moment.
            QTRY_VERIFY(!tileOf(tab, id));
            QCOMPARE(int(tab->rows().size()), before - 1);
            QTRY_COMPARE(toastShown(tab), QStringLiteral("История удалена"));
        } else {
            QTRY_VERIFY(!topDialog(tab));
            // The count of DELETE requests below would prove little while a request could still be
            // on its way.
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(tileOf(tab, id));
            QCOMPARE(toastShown(tab), QString());
        }
        QCOMPARE(s.requests("DELETE", "/admin/stories/" + id), confirmed ? 1 : 0);
        // Nothing is read again after a deletion.
        QCOMPARE(s.requests("GET", "/admin/stories"), 1);
    }

    void deletingTheLastShowsTheEmptyView() {
        // Leaves s1 alone of the five stories. It has to happen before open(), because the tab
        // reads the list as it opens.
        s.server->data().stories.erase(s.server->data().stories.begin() + 1, s.server->data().stories.end());
        auto* tab = s.open<StoriesTab>();
        QVERIFY(tab);
        tap(tileOf(tab, "s1"));
        QTRY_VERIFY(dialogAction(tab, "Удалить"));
        dialogAction(tab, "Удалить")->trigger();
        QTRY_COMPARE(emptyTitle(tab), QStringLiteral("Историй пока нет"));
        QCOMPARE(tab->view(), AdminView::Empty);
    }

    void aRefusedDeletionKeepsTheStory() {
        auto* tab = s.open<StoriesTab>();
        QVERIFY(tab);
        s.server->addFault(refusal("DELETE", "^/admin/stories/", "Недостаточно прав"));
        tap(tileOf(tab, "s2"));
        QTRY_VERIFY(dialogAction(tab, "Удалить"));
        dialogAction(tab, "Удалить")->trigger();
        // The toast carries the server's own words. Waiting for it means the refusal has been
        // handled before the tile and the row count are checked.
        QTRY_COMPARE(toastShown(tab), QStringLiteral("Недостаточно прав"));
        QVERIFY(tileOf(tab, "s2"));
        QCOMPARE(int(tab->rows().size()), 5);
    }

    // Scrolling binds lines to other stories: a line shows only its own tiles, also before the tiles it
    // dropped are deleted (a long scroll would otherwise pile them up under the new ones).
    void aReboundLineShowsOnlyItsOwnTiles() {
        // Sixty stories at three to a line take twenty lines, enough for the list to scroll and
        // bind its lines anew.
        s.server->data().addManyStories(60);
        auto* tab = s.open<StoriesTab>();
        QVERIFY(tab);
        LazyList* list = tab->list();
        // The jump to the end and the jump back follow each other without the test returning to
        // the event loop. Tiles waiting for a deferred deletion therefore still exist when they
        // are counted below.
        list->setOffset(list->maxOffset());
        list->setOffset(0);
        // Tiles are counted by parent widget, which stands for one line; hidden ones are left out.
        QHash<QWidget*, int> perLine;
        for (AdminStoryTile* tile : tab->findChildren<AdminStoryTile*>())
            if (tile->isVisibleTo(tab)) ++perLine[tile->parentWidget()];
        // Without this the loop below would also pass on an empty hash.
        QVERIFY(perLine.size() >= 2);
        for (const int shown : std::as_const(perLine))
            QVERIFY2(shown <= StoriesTab::kColumns, qPrintable(QString::number(shown)));
        // Tiles are reused for other stories: the one back at the top shows the first story, not the last
        // one it held.
        AdminStoryTile* first = tileOf(tab, "s1");
        QVERIFY(first);
        QCOMPARE(first->authorName(), QStringLiteral("Вера"));
        QVERIFY(first->thumb()->pictureUrl().endsWith(QStringLiteral("/media/story1.png")));
        // The name and the address are set when the tile is bound and are checked at once; the
        // picture itself arrives later, so this one waits.
        QTRY_COMPARE(first->thumb()->look(), StoryThumb::Look::Picture);
    }

    void aFailedFirstLoadOffersRetry() {
        // The last argument limits the refusal to one request, so the retry below gets through.
        s.server->addFault(refusal("GET", "^/admin/stories$", "Нет доступа", 403, 1));
        auto* tab = s.open<StoriesTab>();
        QVERIFY(tab);
        QCOMPARE(tab->view(), AdminView::Error);
        auto* retry = tab->findChild<DialogAction*>(QStringLiteral("adminRetry"));
        QVERIFY(retry);
        retry->trigger();
        QTRY_COMPARE(tab->view(), AdminView::Content);
        QVERIFY(tileOf(tab, "s1"));
        // Once the grid is there, a failed refresh leaves it and says nothing.
        s.server->addFault(refusal("GET", "^/admin/stories$", "Нет доступа", 403, 1));
        fireAndForget([tab]() -> QCoro::Task<> { co_await tab->load(); });
        // Failed loads count too: the refused first load is 1, the retry 2 and this refused
        // refresh 3. Waiting for 3 ensures the refresh is over before the view is checked.
        QTRY_COMPARE(tab->loadsFinished(), 3);
        QCOMPARE(tab->view(), AdminView::Content);
        QVERIFY(tileOf(tab, "s1"));
        QVERIFY(!tab->findChild<EmptyState*>("adminError"));
    }

    void pictures() {
        auto* tab = s.open<StoriesTab>();
        QVERIFY(tab);
        s.pictures("admin_stories");
    }
};

// The .moc include after this is needed because the Q_OBJECT class is declared in a .cpp file; Qt
// Test finds the slots through the meta-object it defines.
QUORVANE_TEST(StoriesTabTest)
#include "stories_tab_test.moc"
