/*
 * Shows a real LazyList on screen, feeds it numbered rows of known heights and checks where they
 * stand, which of them have widgets and how many widgets were made. Most tests get their list from
 * make(), whose binder creates or refills Row widgets; the hosted test builds its own list inside
 * a scrolling page. A test sets the items, moves the view or changes the data, calls settle()
 * where deferred work has to finish, and then compares positions. The heights table and the made
 * counter are shared by binder and tests, and start afresh with each make().
 */
#include "test_registry.h"
#include "test_support.h"
#include "ui/lazy_list.h"
#include "ui_fixtures.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A row that answers the height its test gives its key, and remembers what it was built for.
class Row : public QWidget {
public:
    explicit Row(int kind)
        : kind(kind) {}
    // Reads height at the time of the call, so a test can change the field and have the list
    // measure a new value.
    QSize sizeHint() const override { return {100, height}; }
    // Set once at construction and not touched by the binder, so a mismatch with the item's kind
    // shows that a widget was reused across kinds.
    int kind;
    int height = 40;
    QString key;
};

// Travels through the test data as a plain int and is cast back in the switch.
enum Spot { PageTop, ListMiddle, PageEnd, AboveGrows };

enum Change { InsertAbove, InsertBelow, RemoveAbove, RemoveBelow, GrowAbove };

} // namespace

class LazyListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LazyList> list;
    // Height by row key; a key that is not here gets 40. make() empties it, so entries have to be
    // added after that call.
    QHash<QString, int> heights;
    // Counts widgets the binder constructed, not bindings: refilling an existing row leaves it
    // alone.
    int made = 0;

    // Returns null if the list was not exposed in time, so callers check the result before using
    // it. The fixture keeps ownership; the pointer holds until cleanup() or the next make().
    LazyList* make(LazyList::Options options) {
        made = 0;
        heights.clear();
        list = std::make_unique<LazyList>(options);
        list->setBinder([this](QWidget* row, const LazyList::Item& item) {
            auto* r = static_cast<Row*>(row);
            // The cast keeps a null pointer null, and null is the request for a new widget.
            // Otherwise the row is an existing one to be filled again.
            if (!r) {
                r = new Row(item.kind);
                ++made;
            }
            // Key and height are written on every binding, since a reused row still carries those
            // of the item it showed before.
            r->key = item.key;
            r->height = heights.value(item.key, 40);
            return r;
        });
        // Ten rows of 40 px fill this height; the distances used in the tests below build on that.
        list->resize(300, 400);
        list->show();
        return testsupport::waitExposed(list.get()) ? list.get() : nullptr;
    }

    // Keys run r0, r1, r2 and so on, and kinds repeat in turn: with three kinds, row 299 gets kind
    // 299 % 3 = 2. Without a height the rows are left for the list to measure.
    static QList<LazyList::Item> rows(int count, int height = LazyList::kMeasured, int kinds = 1) {
        QList<LazyList::Item> items;
        for (int i = 0; i < count; ++i)
            items.append(LazyList::Item{i % kinds, height, QStringLiteral("r%1").arg(i), i});
        return items;
    }

    // Lets the idle passes build and measure the rows around the view.
    static void settle() {
        // One call is not enough, because a pass may queue another one while it runs; repeated
        // turns pick up such follow-up work.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }

    // The row at the top edge of the view: its key and where its top stands.
    static std::pair<QString, int> topRow(LazyList* l) {
        // A row cut by the top edge counts as long as one pixel shows. QRect::bottom() is y +
        // height - 1, so a 40 px row at y = -39 still matches and one at -40 does not. With no
        // match the key comes back empty.
        for (QWidget* w : l->builtWidgets())
            if (w->y() <= 0 && w->geometry().bottom() >= 0) return {static_cast<Row*>(w)->key, w->y()};
        return {};
    }

    // Every built row is bound to its own item, of its kind, near the view, and the only one shown.
    static void checkBuiltRows(LazyList* l) {
        // One pixel more than the build-ahead distance on both sides, so a row that just touches
        // the limit still counts as near.
        const QRect near = l->viewport()->rect().adjusted(0, -LazyList::kAhead - 1, 0, LazyList::kAhead + 1);
        for (QWidget* w : l->builtWidgets()) {
            auto* row = static_cast<Row*>(w);
            const int index = l->indexOf(row->key);
            QVERIFY(index >= 0);
            QCOMPARE(l->widgetFor(row->key), w);
            QCOMPARE(row->kind, l->items().at(index).kind);
            QVERIFY2(w->geometry().intersects(near), qPrintable(row->key));
        }
        // Counts through the widget tree instead of the list's own records, so a spare row left
        // visible after its item went away makes the two numbers differ.
        int shown = 0;
        for (QWidget* w : l->viewport()->findChildren<Row*>())
            shown += w->isVisible();
        QCOMPARE(shown, l->builtCount());
    }

private Q_SLOTS:
    void init() { freshAppState(false); }
    // Destroys the list after each data row, while the members its binder reaches through this are
    // still alive.
    void cleanup() { list.reset(); }

    void keepsWhatIsShown_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("keepTopRow");
        QTest::addColumn<bool>("sameTopRow"); // else the same offset
        QTest::newRow("column: insert above") << int(InsertAbove) << true << true;
        QTest::newRow("column: insert below") << int(InsertBelow) << true << true;
        QTest::newRow("column: remove above") << int(RemoveAbove) << true << true;
        QTest::newRow("column: remove below") << int(RemoveBelow) << true << true;
        QTest::newRow("column: row above grows") << int(GrowAbove) << true << true;
        QTest::newRow("plain: insert above") << int(InsertAbove) << false << false;
        QTest::newRow("plain: remove above") << int(RemoveAbove) << false << false;
        QTest::newRow("plain: row above grows") << int(GrowAbove) << false << false;
    }
    // Notes the top row and the offset, changes the data around them and checks which of the two
    // stayed. With keepTopRow the same row must stand at the same pixel; without it the offset
    // must stay, whatever rows are there now.
    void keepsWhatIsShown() {
        QFETCH(int, change);
        QFETCH(bool, keepTopRow);
        QFETCH(bool, sameTopRow);
        LazyList::Options options = LazyList::column();
        options.keepTopRow = keepTopRow;
        LazyList* l = make(options);
        QVERIFY(l);
        // A plain list holds rows of given heights; a column measures its rows.
        const int height = keepTopRow ? LazyList::kMeasured : 40;
        QList<LazyList::Item> items = rows(200, height);
        l->setItems(items);
        // Scrolled into rows only estimated so far: measuring those above must not move the view.
        l->setOffset(4000);
        settle();
        const auto [key, y] = topRow(l);
        QVERIFY(!key.isEmpty());
        // A second round without any change: the position must already be stable, or a late
        // measurement could later pass for an effect of the change.
        settle();
        QCOMPARE(topRow(l), std::make_pair(key, y));
        const int offset = l->offset();
        // Index in the items before the change; the edits below are placed relative to it.
        const int top = l->indexOf(key);

        QList<LazyList::Item> added;
        for (int i = 0; i < 5; ++i)
            added.append(LazyList::Item{0, height, QStringLiteral("n%1").arg(i)});
        switch (Change(change)) {
        case InsertAbove:
            // The five new rows take the places top - 3 to top + 1, so the noted row moves on to
            // index top + 5.
            for (int i = 0; i < added.size(); ++i)
                items.insert(top - 3 + i, added.at(i));
            break;
        case InsertBelow:
            // Fifteen rows down lies past the ten that fit in the view, so the insertion happens
            // out of sight.
            for (int i = 0; i < added.size(); ++i)
                items.insert(top + 15 + i, added.at(i));
            break;
        case RemoveAbove:
            // Takes out top - 4, top - 3 and top - 2; the noted row itself stays and moves to
            // index top - 3.
            items.remove(top - 4, 3);
            break;
        case RemoveBelow:
            items.remove(top + 15, 3);
            break;
        case GrowAbove: {
            // With given heights the new value belongs to the item and reaches the list through
            // setItems() below.
            if (!keepTopRow) {
                items[top - 2].height = 90;
                break;
            }
            // A row above grows by itself (a picture came in) and asks to be measured again.
            auto* row = static_cast<Row*>(l->widgetFor(items.at(top - 2).key));
            // Two rows above the top edge must still have a widget, as rows are built some way
            // ahead of the view.
            QVERIFY(row);
            // The widget's own height answers the next measurement; the table entry keeps the row
            // at 90 if it is bound again.
            heights.insert(row->key, 90);
            row->height = 90;
            break;
        }
        }
        // The items did not change here, only what a row would answer, so the list is told to
        // measure again instead of getting new data.
        if (change == GrowAbove && keepTopRow) {
            l->invalidateHeights();
        } else {
            // Insertions and removals leave gaps and repeats in the index fields; they are
            // renumbered to match the positions, as rows() does.
            for (int i = 0; i < items.size(); ++i)
                items[i].index = i;
            l->setItems(items);
        }
        settle();
        if (sameTopRow)
            QCOMPARE(topRow(l), std::make_pair(key, y));
        else
            QCOMPARE(l->offset(), offset);
        checkBuiltRows(l);
    }

    // The measured cases go through showRow(), the others through ensureVisible(). Row 499 cannot
    // reach the top because nothing follows it, so it ends at the bottom. ensureVisible() moves no
    // further than needed: row 100 stops at the bottom edge when reached from above and at the top
    // edge when reached from below.
    void jumps_data() {
        QTest::addColumn<bool>("measured");
        QTest::addColumn<bool>("fromEnd");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("atTop"); // else the row ends at the bottom of the view
        QTest::newRow("show a row near the start") << true << false << 3 << true;
        QTest::newRow("show an unmeasured row") << true << false << 250 << true;
        QTest::newRow("show the last row") << true << false << 499 << false;
        QTest::newRow("show the first row from the end") << true << true << 0 << true;
        QTest::newRow("ensure visible below") << false << false << 100 << false;
        QTest::newRow("ensure visible above") << false << true << 100 << true;
    }
    void jumps() {
        QFETCH(bool, measured);
        QFETCH(bool, fromEnd);
        QFETCH(int, target);
        QFETCH(bool, atTop);
        LazyList* l = make(measured ? LazyList::column() : LazyList::Options{});
        QVERIFY(l);
        l->setItems(rows(500, measured ? LazyList::kMeasured : 40));
        settle();
        if (fromEnd) {
            l->scrollToEnd(false);
            settle();
        }
        const QString key = QStringLiteral("r%1").arg(target);
        if (measured)
            l->showRow(l->indexOf(key), 0.0, 0);
        else
            l->ensureVisible(key);
        // Gives the list time to measure rows around the target; the target must still be in its
        // place afterwards.
        settle();
        QWidget* row = l->widgetFor(key);
        QVERIFY(row);
        // QRect::bottom() names the last pixel inside the row, so one is added to get its lower
        // edge. That edge stops short of the view's end by the bottom margin.
        if (atTop)
            QCOMPARE(row->y(), 0);
        else
            QCOMPARE(row->geometry().bottom() + 1, l->viewport()->height() - l->options().margins.bottom());
        checkBuiltRows(l);
    }

    void reusesRowsByKind_data() {
        QTest::addColumn<bool>("reuse");
        QTest::newRow("pooled by kind") << true;
        QTest::newRow("one widget per row") << false;
    }
    // Walks down the whole list and compares the number of widgets made with the largest number
    // built at one time.
    void reusesRowsByKind() {
        QFETCH(bool, reuse);
        LazyList::Options options;
        options.reuse = reuse;
        LazyList* l = make(options);
        QVERIFY(l);
        QList<LazyList::Item> items = rows(300, 30, 3);
        // Gives the kinds 0, 1 and 2 heights of 30, 40 and 50 px, so a row reused for the wrong
        // kind would also have the wrong size.
        for (LazyList::Item& item : items)
            item.height += 10 * item.kind;
        l->setItems(items);
        int peak = 0;
        // Steps of 150 px are shorter than the 400 px view, so no row is skipped. There is no
        // settle() here: the rows must be in place as soon as setOffset() returns.
        for (int offset = 0; offset <= l->maxOffset(); offset += 150) {
            l->setOffset(offset);
            peak = std::max(peak, l->builtCount());
            checkBuiltRows(l);
        }
        // The last step can end up to 149 px before the end, and the last row must be built even
        // so.
        QVERIFY(l->widgetFor(QStringLiteral("r299")));
        // With pools, twice the peak leaves room for spare widgets of the three kinds but is far
        // from one widget per row.
        if (reuse) {
            QVERIFY2(made < 2 * peak,
                     qPrintable(QStringLiteral("%1 made, %2 at most shown").arg(made).arg(peak)));
        } else {
            // Without reuse each of the 300 rows is made once on the way down, and those out of
            // range are no longer children of the viewport.
            QCOMPARE(made, 300);
            QCOMPARE(int(l->viewport()->findChildren<Row*>().size()), l->builtCount());
        }
        // A row whose kind changes gets a widget of its new kind.
        items[299].kind = 1;
        // Row 299 had kind 2, so its key stays while its present widget no longer fits.
        l->setItems(items);
        QCOMPARE(static_cast<Row*>(l->widgetFor(QStringLiteral("r299")))->kind, 1);
        checkBuiltRows(l);
    }

    // The two fixed rows take 200 px. A view of 400 leaves 200 for the fill row and one of 600
    // leaves 400; at 200 nothing is left and the row falls back to its given 50. Heights are read
    // right after resize(), so the layout must follow at once.
    void fillRowTakesTheRestOfTheView() {
        LazyList* l = make({});
        QVERIFY(l);
        l->setItems({LazyList::Item{0, 100, QStringLiteral("a")},
                     LazyList::Item{1, 50, QStringLiteral("fill"), 0, true},
                     LazyList::Item{0, 100, QStringLiteral("b")}});
        QCOMPARE(l->widgetFor(QStringLiteral("fill"))->height(), 200);
        l->resize(300, 600);
        QCOMPARE(l->widgetFor(QStringLiteral("fill"))->height(), 400);
        l->resize(300, 200);
        QCOMPARE(l->widgetFor(QStringLiteral("fill"))->height(), 50);
    }

    // A list in a longer scrolling page is as tall as its rows and builds only those near the page's view,
    // wherever the page stands and when what stands above it grows.
    void hostedInAScrollingPage_data() {
        QTest::addColumn<int>("spot");
        QTest::newRow("page at the top") << int(PageTop);
        QTest::newRow("list's middle") << int(ListMiddle);
        QTest::newRow("page at the end") << int(PageEnd);
        QTest::newRow("what is above grows") << int(AboveGrows);
    }
    void hostedInAScrollingPage() {
        QFETCH(int, spot);
        QScrollArea page;
        page.resize(300, 400);
        page.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* above = new QWidget;
        above->setFixedHeight(250);
        column->addWidget(above);
        // Inside a card of its own, as a section of a page would hold it.
        auto* card = new QWidget;
        auto* inCard = new QVBoxLayout(card);
        inCard->setContentsMargins(0, 10, 0, 10);
        LazyList::Options options;
        options.hosted = true;
        options.reuse = false;
        // Gets its parent from the card's layout and dies with the page, so it is not put into the
        // fixture's list member.
        auto* l = new LazyList(options);
        // This test does not go through make(), so the counter is reset by hand.
        made = 0;
        l->setBinder([this](QWidget* row, const LazyList::Item& item) {
            auto* r = static_cast<Row*>(row);
            if (!r) {
                r = new Row(item.kind);
                ++made;
            }
            r->key = item.key;
            return r;
        });
        inCard->addWidget(l);
        column->addWidget(card);
        auto* below = new QWidget;
        below->setFixedHeight(300);
        column->addWidget(below);
        page.setWidget(content);
        l->setItems(rows(1000, 40));
        page.show();
        QVERIFY(testsupport::waitExposed(&page));
        settle();
        // A hosted list takes the full height of its rows and leaves the scrolling to the page.
        QCOMPARE(l->height(), 1000 * 40);
        QScrollBar* bar = page.verticalScrollBar();
        // 250 px above, 10 + 10 of card margin, 40000 of rows and 300 below make 40570, less the
        // part the page shows at one time.
        QCOMPARE(bar->maximum(), 250 + 20 + 40000 + 300 - page.viewport()->height());
        switch (Spot(spot)) {
        case PageTop:
            break;
        case ListMiddle:
            bar->setValue(20000);
            break;
        case PageEnd:
            bar->setValue(bar->maximum());
            break;
        case AboveGrows:
            bar->setValue(20000);
            settle();
            // The bar stays at 20000 while the list slides down 3000 px under it. The view's top
            // was 20000 - 260 = 19740 px into the list, at row 493; now it is 16740 px in, at row
            // 418. The list has to notice this without a scroll of its own.
            above->setFixedHeight(250 + 3000);
            break;
        }
        settle();
        QWidget* view = page.viewport();
        // Measured in the page's view: the list's own viewport is as tall as all the rows, so
        // everything would count as near there.
        const QRect near = view->rect().adjusted(0, -LazyList::kAhead - 1, 0, LazyList::kAhead + 1);
        for (QWidget* w : l->builtWidgets()) {
            auto* row = static_cast<Row*>(w);
            const int index = l->indexOf(row->key);
            QVERIFY(index >= 0);
            QCOMPARE(w->y(), l->rowTop(index));
            QVERIFY2(QRect(w->mapTo(view, QPoint()), w->size()).intersects(near), qPrintable(row->key));
        }
        // Every row that shows in the page's view is there.
        int inView = 0;
        for (int i = 0; i < l->rowCount(); ++i) {
            // Worked out from rowTop() and not from a widget, so that a row missing its widget is
            // found too.
            const QRect rect(l->viewport()->mapTo(view, QPoint(0, l->rowTop(i))), QSize(l->width(), 40));
            if (!rect.intersects(view->rect())) continue;
            ++inView;
            QVERIFY2(l->widgetFor(l->items().at(i).key), qPrintable(QString::number(i)));
        }
        // At the page's end the 300 px below the card take most of the view.
        QVERIFY(spot == PageTop || inView >= (spot == PageEnd ? 2 : 400 / 40));
        // The view and the build-ahead on both sides, divided by the row height, plus two for rows
        // cut at the ends. The 400 px of the view alone would allow 12.
        QVERIFY2(l->builtCount() <= (400 + 2 * LazyList::kAhead) / 40 + 2, qPrintable(QString::number(made)));
        QCOMPARE(int(l->viewport()->findChildren<Row*>().size()), l->builtCount());
        // The wheel over the list is left to the page: the list neither takes nor uses it (Qt hands an
        // ignored wheel from a person's device on to the parents; a synthetic one stops at its receiver).
        const int before = bar->value();
        const QPoint at(150, 200);
        // A delta of -120 is one notch down.
        QWheelEvent wheel(at, view->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(l->viewport(), &wheel);
        // Events start out accepted, so this holds only if the list explicitly ignored the wheel.
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(l->offset(), 0);
        // The same wheel reaching the page scrolls it.
        QWheelEvent onPage(at, view->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &onPage);
        // At the page's end the bar already stands at its maximum and cannot grow.
        QVERIFY(spot == PageEnd || bar->value() > before);
    }

    void pullsOnlyAtTheTop_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("pulls");
        QTest::newRow("at the top") << 0 << 1;
        QTest::newRow("scrolled down") << 200 << 0;
    }
    void pullsOnlyAtTheTop() {
        QFETCH(int, offset);
        QFETCH(int, pulls);
        LazyList* l = make({});
        QVERIFY(l);
        l->setItems(rows(50, 40));
        l->setOffset(offset);
        // Created after the jump to the offset, so it records signals from the wheel alone.
        QSignalSpy pulled(l, &LazyList::pulledAtTop);
        // Each notch adds 120, and together they are meant to cover the pull distance once; the
        // division rounds down. At the top the whole run must give a single pull, not one for each
        // notch.
        for (int i = 0; i < LazyList::kPullDistance / 120; ++i) {
            const QPoint at(150, 200);
            QWheelEvent wheel(at, l->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(l->viewport(), &wheel);
        }
        QCOMPARE(pulled.count(), pulls);
    }
};

QUORVANE_TEST(LazyListTest)
#include "lazy_list_test.moc"
