/*
 * Drives the emoji panel and its GIF tab, and compares what the widgets hold with what the demo
 * server was asked for. Typically a GIF test opens the tab, waits for the first twelve items and
 * then types, scrolls or taps; faults set on the server beforehand delay, break or replace chosen
 * answers. Request counts taken after the network has fallen quiet show that nothing was asked for
 * twice. The last test sends a bot's command from the same input bar.
 */
#include "attach_fixture.h"
#include "test_registry.h"
#include "ui/lazy_list.h"

#include <QJsonDocument>
#include <QMovie>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <limits>

using namespace attachtest;

namespace {

// One entry per request, search text and offset joined by @, in the order of the server's record:
// a first load reads @0, a search for cat reads cat@0. The decoding lets Cyrillic text be compared
// as typed.
QStringList gifQueries(TestServer* server) {
    QStringList out;
    for (const TestServer::Request& r : server->requestsTo("GET", "/ext/gifs"))
        out << r.query.queryItemValue("q", QUrl::FullyDecoded) + "@" + r.query.queryItemValue("offset");
    return out;
}

QString lastGifQuery(TestServer* server) {
    const QStringList all = gifQueries(server);
    return all.isEmpty() ? QString() : all.last();
}

// The grid's search delay, made the test's: it runs out only when the test says so.
QTimer* heldSearchDelay(GifGrid* grid) {
    // Null also when the timer's interval is not the grid's own constant, so a caller's check of
    // the result covers the length of the delay as well. The new interval, 2147483647 ms, is over
    // 24 days and holds as long as the grid restarts the timer without giving a time.
    auto* delay = grid->findChild<QTimer*>(QStringLiteral("gifSearchDelay"));
    if (!delay || delay->interval() != GifGrid::kSearchDelayMs) return nullptr;
    delay->setInterval(std::numeric_limits<int>::max());
    return delay;
}

using testsupport::runOut;

// The emoji button both opens and closes the panel, so call this with the panel closed. Null when
// no panel came up. Opening the tab sends the first request for GIFs, so a fault meant for that
// one must be set before the call.
GifGrid* openGifTab(ChatScreen* screen) {
    Composer* composer = screen->composer();
    tap(composer->inputBar()->emojiButton());
    EmojiPanel* panel = composer->emojiPanel();
    if (!panel) return nullptr;
    tap(panel->tabs()->findChild<QWidget*>("tab-GIF"));
    return panel->gifGrid();
}

} // namespace

class PanelTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    ChatScreen* openChat() { return ss.open(chatRef("c1", "direct", "Борис"), QSize(480, 900)); }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void emojiSet() {
        const QStringList& emoji = EmojiPanel::emoji();
        QCOMPARE(emoji.size(), 114);
        QCOMPARE(emoji.first(), QString("😀"));
        QCOMPARE(emoji.last(), QString("💤"));
        // U+FE0F is the invisible selector that asks for the coloured form of a sign which also
        // has a plain text form. An editor can lose it unnoticed; the exact list of emoji ending
        // in it shows such a loss.
        QStringList withSelector;
        for (const QString& e : emoji)
            if (e.endsWith(QChar(0xFE0F))) withSelector << e;
        QCOMPARE(withSelector, (QStringList{"✌️", "❤️", "✈️"}));
    }

    void panelWithoutGifsHasNoTabs() {
        QStringList got;
        // Made with nothing but the callback for emoji, which is what leaves out the tabs. got
        // comes first because the callback holds a reference to it.
        EmojiPanel panel([&got](const QString& e) { got << e; });
        panel.resize(400, EmojiPanel::kHeight);
        panel.show();
        QVERIFY(!panel.tabs());
        QVERIFY(panel.emojiGrid());
        const QList<Pressable*> cells = panel.emojiGrid()->findChildren<Pressable*>();
        QCOMPARE(cells.size(), 114);
        // Eight to a row.
        QCOMPARE(cells.at(0)->y(), cells.at(7)->y());
        QVERIFY(cells.at(8)->y() > cells.at(7)->y());
    }

    // Emoji go in at the cursor and the panel stays open for more.
    void emojiAreInsertedAndThePanelStays() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        Composer* composer = screen->composer();
        type(inputOf(screen), "Ура");
        tap(composer->inputBar()->emojiButton());
        EmojiPanel* panel = composer->emojiPanel();
        QVERIFY(panel && panel->isVisible());
        QVERIFY(!panel->gifTab());
        const QList<Pressable*> cells = panel->emojiGrid()->findChildren<Pressable*>();
        // The index in the set serves as the index of the cell, so the cells have to be created in
        // the set's order. The heart is written with its selector; without it indexOf would give
        // -1.
        tap(cells.at(EmojiPanel::emoji().indexOf("🎉")));
        tap(cells.at(EmojiPanel::emoji().indexOf("❤️")));
        QCOMPARE(composer->text(), QString("Ура🎉❤️"));
        QVERIFY(composer->emojiPanel());
        tap(composer->inputBar()->emojiButton());
        QTRY_VERIFY(!composer->emojiPanel());
    }

    void gifSearchWaitsAndDropsOlderAnswers() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        GifGrid* grid = openGifTab(screen);
        QVERIFY(grid);
        QTRY_COMPARE(grid->items().size(), 12);
        QCOMPARE(grid->categories().size(), 4);
        QTimer* delay = heldSearchDelay(grid);
        QVERIFY(delay);
        // The first query's answer is held back; the second comes first and stays.
        ss.s.server->addFault(
            {.method = "GET", .path = QRegularExpression("^/ext/gifs$"), .delayMs = 800, .times = 1});
        // The fault set above is used up by one request, the one for cat; the request for cats is
        // answered without that delay.
        type(grid->searchField()->editor(), "cat");
        // Typing asks nothing until the delay runs out.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(gifQueries(ss.s.server.get()), QStringList{"@0"});
        QVERIFY(runOut(delay));
        QTRY_COMPARE(gifQueries(ss.s.server.get()).size(), 2);
        QCOMPARE(lastGifQuery(ss.s.server.get()), QString("cat@0"));
        type(grid->searchField()->editor(), "s");
        QVERIFY(runOut(delay));
        QTRY_COMPARE(gifQueries(ss.s.server.get()).size(), 3);
        // Loading is over with the answer for cats, while the one for cat may still be held back.
        // The slashes in the next check matter: an address with /cat/ would not pass.
        QTRY_VERIFY(!grid->loading());
        QCOMPARE(grid->items().first().value("url").toString().contains("/cats/"), true);
        // The held-back answer comes last and is dropped.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(grid->items().size(), 12);
        QVERIFY(grid->items().first().value("url").toString().contains("/cats/"));
        // A chip writes its text and loads at once, with no delayed search after it.
        QWidget* chip = nullptr;
        QTRY_VERIFY((chip = grid->findChild<QWidget*>("chip-Спасибо")));
        tap(chip);
        QCOMPARE(grid->searchField()->text(), QString("Спасибо"));
        QTRY_COMPARE(lastGifQuery(ss.s.server.get()), QString("Спасибо@0"));
        // Writing the text into the field could have started the delay, which would ask for the
        // same thing again. The count of four is made up of the first load, cat, cats and the
        // chip.
        QVERIFY(!delay->isActive());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(gifQueries(ss.s.server.get()).size(), 4);
    }

    void pagingLoadsOnceAndStopsAtTheEnd() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        GifGrid* grid = openGifTab(screen);
        QVERIFY(grid);
        QTRY_COMPARE(grid->items().size(), 12);
        QScrollBar* bar = grid->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // A second scroll near the end while the page may still be on its way; a grid that asked
        // on each one would leave two @12 entries.
        bar->setValue(bar->maximum() - 1);
        QTRY_COMPARE(grid->items().size(), 24);
        QCOMPARE(gifQueries(ss.s.server.get()), (QStringList{"@0", "@12"}));
        QVERIFY(!grid->nextOffset());
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(gifQueries(ss.s.server.get()).size(), 2);
    }

    void failedPageKeepsTheItems() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        ss.s.server->addFault(
            {.method = "GET", .path = QRegularExpression("^/ext/gifs$"), .status = 500, .times = 1});
        GifGrid* grid = openGifTab(screen);
        QVERIFY(grid);
        // With nothing loaded the error and the retry show.
        QTRY_COMPARE(grid->contentKind(), QString("error"));
        QWidget* retry = grid->findChild<QWidget*>("gifRetry");
        QVERIFY(retry);
        tap(retry);
        QTRY_COMPARE(grid->items().size(), 12);
        ss.s.server->addFault(
            {.method = "GET", .path = QRegularExpression("^/ext/gifs$"), .status = 500, .times = 1});
        QScrollBar* bar = grid->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // The error is recorded but the view stays on the grid, since twelve items are still there
        // to show; the full error view is for an empty list.
        QTRY_VERIFY(grid->error().has_value());
        QCOMPARE(grid->items().size(), 12);
        QCOMPARE(grid->contentKind(), QString("grid"));
        QVERIFY(!grid->findChild<QWidget*>("gifError") ||
                !grid->findChild<QWidget*>("gifError")->isVisible());
        // Paging waits for the next load from the start.
        const int asked = gifQueries(ss.s.server.get()).size();
        bar->setValue(bar->maximum() - 5);
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(gifQueries(ss.s.server.get()).size(), asked);
    }

    void itemsWithoutAnAddressShowNothingFound() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        ss.s.server->addFault(
            {.method = "GET",
             .path = QRegularExpression("^/ext/gifs$"),
             .status = 200,
             .body = R"({"items":[{"url":5},{"preview":"x"},"junk"],"next":"12","categories":[1,"ok"]})"});
        // Three ways to have no usable address: url is a number, url is absent, the item is not an
        // object. next is "12" in quotes, a text and not a number, so it gives no offset for a
        // further page.
        GifGrid* grid = openGifTab(screen);
        QVERIFY(grid);
        QTRY_VERIFY(!grid->loading());
        QCOMPARE(grid->contentKind(), QString("nothing"));
        QVERIFY(!grid->nextOffset());
        // A category that is no text is left out, as every server text of another type reads.
        QCOMPARE(grid->categories(), (QStringList{"ok"}));
    }

    // Previews come from the outside host without the token; only the cells in view animate.
    void previewsAnimateInViewWithoutTheToken() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        GifGrid* grid = openGifTab(screen);
        QVERIFY(grid);
        QTRY_COMPARE(grid->cells().size(), 12);
        const QList<GifCell*> cells = grid->cells();
        // Frames are awaited in all twelve cells, those out of view too, so a cell that does not
        // play below is at rest and not merely unloaded.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(cells.begin(), cells.end(), [](GifCell* c) { return c->hasFrame(); }), 8000);
        QWidget* view = grid->scrollArea()->viewport();
        int inView = 0, outOfView = 0;
        for (GifCell* cell : cells) {
            // The cell's rect is moved into the viewport's coordinates; one pixel inside the view
            // is enough to count as visible.
            const bool visible = view->rect().intersects(QRect(cell->mapTo(view, QPoint()), cell->size()));
            QCOMPARE(cell->playing(), visible);
            (visible ? inView : outOfView) += 1;
        }
        QVERIFY(inView > 0);
        QVERIFY(outOfView > 0);
        const QList<TestServer::Request> all = ss.s.server->requests();
        int fetched = 0;
        for (const TestServer::Request& r : all) {
            if (!r.path.startsWith("/gifs/")) continue;
            ++fetched;
            QVERIFY(r.header("authorization").isEmpty());
            QVERIFY(r.header("host").startsWith("localhost"));
        }
        // Without a least number of fetches the header checks could pass over an empty set.
        QVERIFY(fetched >= 12);
    }

    // A long answer: only the rows of cells near the view exist, so cells far away hold no movie or frame.
    void farCellsHoldNoPicture() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        GifGrid* grid = openGifTab(screen);
        QVERIFY(grid);
        QTRY_COMPARE(grid->items().size(), 12);
        const QString first = grid->items().first().value("url").toString();
        // Keeps the address up to and including /gifs/, which is six characters long, so the 150
        // made-up addresses lead to the same host as the real ones.
        const QString host = first.left(first.indexOf("/gifs/") + 6);
        QJsonArray many;
        for (int i = 0; i < 150; ++i) {
            const QString url = host + QStringLiteral("many/%1.gif").arg(i);
            many.append(QJsonObject{{"url", url}, {"preview", url}});
        }
        ss.s.server->addFault({.method = "GET",
                               .path = QRegularExpression("^/ext/gifs$"),
                               .status = 200,
                               .body = QJsonDocument(QJsonObject{{"items", many}, {"next", QJsonValue::Null}})
                                           .toJson(QJsonDocument::Compact),
                               .times = 1});
        grid->_pickCategory("много");
        QTRY_COMPARE(grid->items().size(), 150);
        QTRY_VERIFY(!grid->cells().isEmpty());
        LazyList* list = grid->scrollArea();
        const auto urlOf = [](GifCell* cell) { return cell->property("itemUrl").toString(); };
        // A failed check in a lambda leaves just the lambda, so currentTestFailed is asked after
        // each call.
        const auto check = [&] {
            const QList<GifCell*> cells = grid->cells();
            // Only the cells of rows near the view exist; nothing else in the grid holds a movie.
            QCOMPARE(int(grid->findChildren<GifCell*>().size()), int(cells.size()));
            QVERIFY(grid->findChildren<QMovie*>().size() <= cells.size());
            // The view plus the stretch kept ready above and below it, in rows, and two more for
            // rows cut at either end. With a view of 300, 200 ahead and rows of 100 that would be
            // 700 / 100 + 2 = 9 rows.
            const int rowsNear = (list->viewport()->height() + 2 * LazyList::kAhead) / list->rowHeight(0) + 2;
            QVERIFY2(cells.size() <= rowsNear * grid->columns(), qPrintable(QString::number(cells.size())));
            QVERIFY(cells.size() < 150);
            QWidget* view = list->viewport();
            const QRect near = view->rect().adjusted(0, -LazyList::kAhead - 1, 0, LazyList::kAhead + 1);
            for (GifCell* cell : cells) {
                QVERIFY(QRect(cell->mapTo(view, QPoint()), cell->size()).intersects(near));
                // Each cell shows the item at its place in the grid.
                int index = 0;
                while (index < grid->items().size() &&
                       grid->items().at(index).value("url").toString() != urlOf(cell))
                    ++index;
                QVERIFY(index < grid->items().size());
                // Whole-number division: with three columns item 7 would be in row 2. The row
                // widget's place is its top in the full list less the scroll offset.
                const int row = index / grid->columns();
                QCOMPARE(cell->parentWidget()->y(), list->rowTop(row) - list->offset());
            }
        };
        check();
        if (QTest::currentTestFailed()) return;
        QCOMPARE(urlOf(grid->cells().first()), host + "many/0.gif");
        // The jump replaces cells, so pointers from before it are not used again; cells() is read
        // anew on each poll.
        list->setOffset(list->maxOffset());
        QTRY_VERIFY(!grid->cells().isEmpty() && urlOf(grid->cells().last()) == host + "many/149.gif");
        check();
        if (QTest::currentTestFailed()) return;
        const QList<GifCell*> end = grid->cells();
        QVERIFY(std::none_of(end.begin(), end.end(),
                             [&](GifCell* c) { return urlOf(c) == host + "many/0.gif"; }));
        QTRY_VERIFY_WITH_TIMEOUT(grid->cells().last()->hasFrame(), 8000);
    }

    void pickedGifShowsAtOnceThenTheStoredCopy() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        GifGrid* grid = openGifTab(screen);
        QVERIFY(grid);
        QTRY_COMPARE(grid->cells().size(), 12);
        ss.s.server->addFault(
            {.method = "POST", .path = QRegularExpression("^/ext/gifs/import$"), .delayMs = 300});
        const QString address = grid->items().first().value("url").toString();
        tap(grid->cells().first());
        // The import is delayed, so the message seen here is the provisional one, which shows the
        // GIF straight from the outside address. The pointer is not used after the wait below.
        const Message* temp = lastMessage(screen);
        QVERIFY(temp->isTemp());
        QCOMPARE(temp->kind, QString("image"));
        QCOMPARE(temp->mediaUrl.value_or(QString()), address);
        QVERIFY(temp->uploading);
        QTRY_VERIFY(!lastMessage(screen)->isTemp());
        QVERIFY(lastMessage(screen)->mediaUrl.value_or(QString()).startsWith("/media/"));
        const QJsonObject post = posts(ss.s.server.get(), "c1").last();
        QCOMPARE(post.value("kind").toString(), QString("image"));
        QCOMPARE(post.value("file_name").toString(), QString("GIF"));
        QCOMPARE(post.value("text").toString(), QString(""));
        QCOMPARE(
            ss.s.server->requestsTo("POST", "/ext/gifs/import").first().jsonObject().value("url").toString(),
            address);
        // The panel stays open.
        QVERIFY(screen->composer()->emojiPanel());
        // Neither the previews nor the provisional bubble took the token to the outside host.
        for (const TestServer::Request& r : ss.s.server->requests())
            if (r.path.startsWith("/gifs/")) QVERIFY(r.header("authorization").isEmpty());
    }

    void failedImportMarksTheGifFailed() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        ss.s.server->addFault({.method = "POST",
                               .path = QRegularExpression("^/ext/gifs/import$"),
                               .status = 502,
                               .body = R"({"detail":"GIF недоступен"})"});
        // The import is answered by the fault, so no GIF has to stand behind the address. The
        // await runs to the end of the sending, so the outcome is read without polling.
        testsupport::await(screen->controller()->sendGif("http://localhost:1/gifs/x/1.gif"));
        QVERIFY(lastMessage(screen)->isTemp());
        QVERIFY(lastMessage(screen)->failed);
        QCOMPARE(toastText(screen), QString("GIF недоступен"));
        QVERIFY(posts(ss.s.server.get(), "c1").isEmpty());
    }

    void gifTabStartsOver() {
        ChatScreen* screen = openChat();
        QVERIFY(screen);
        GifGrid* grid = openGifTab(screen);
        QVERIFY(grid);
        type(grid->searchField()->editor(), "dog");
        QTRY_COMPARE(lastGifQuery(ss.s.server.get()), QString("dog@0"));
        EmojiPanel* panel = screen->composer()->emojiPanel();
        tap(panel->tabs()->findChild<QWidget*>("tab-Эмодзи"));
        QVERIFY(panel->emojiGrid());
        tap(panel->tabs()->findChild<QWidget*>("tab-GIF"));
        // The grid is asked for again, since the earlier pointer may belong to one that has gone.
        // The last query was dog@0, so @0 in last place proves a new request.
        QCOMPARE(panel->gifGrid()->searchField()->text(), QString());
        QTRY_COMPARE(lastGifQuery(ss.s.server.get()), QString("@0"));
    }

    void botCommandsSendTheCommand() {
        ChatScreen* screen = ss.open(chatRef("c5", "direct", "Погодный бот"));
        QVERIFY(screen);
        // The commands may arrive after the chat has opened, and the button is tapped once it
        // shows.
        QTRY_VERIFY(!screen->controller()->botCommands().isEmpty());
        QWidget* button = screen->composer()->inputBar()->commandsButton();
        QTRY_VERIFY(button->isVisible());
        tap(button);
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = overlayNamed(screen, "commandsSheet")));
        QWidget* row = sheet->findChild<QWidget*>("command-weather");
        QVERIFY(row);
        QCOMPARE(static_cast<ListRow*>(row)->title(), QString("/weather"));
        QCOMPARE(static_cast<ListRow*>(row)->subtitle(), QString("Погода сейчас"));
        tap(row);
        QTRY_COMPARE(posts(ss.s.server.get(), "c5").size(), 1);
        QCOMPARE(posts(ss.s.server.get(), "c5").first().value("text").toString(), QString("/weather"));
        QTRY_COMPARE(openOverlays(screen), 0);
        QCOMPARE(screen->composer()->text(), QString());
    }
};

QUORVANE_TEST(PanelTest)
#include "panel_test.moc"
