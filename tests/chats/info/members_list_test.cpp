#include "info_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/lazy_list.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace infotest;
using chatinfodemo::kGroup;

namespace {

constexpr int kCrowd = 10000;

QWidget* pageView(ChatInfoScreen* page) {
    return page->scrollArea()->viewport();
}

LazyList* memberRows(ChatInfoScreen* page) {
    return page->membersSection()->rowList();
}

// The member rows a person sees in the page's view, top to bottom.
QList<MemberTile*> rowsInView(ChatInfoScreen* page) {
    QWidget* view = pageView(page);
    QList<MemberTile*> rows;
    for (MemberTile* tile : page->findChildren<MemberTile*>())
        if (tile->isVisible() && QRect(tile->mapTo(view, QPoint()), tile->size()).intersects(view->rect()))
            rows << tile;
    std::sort(rows.begin(), rows.end(), [view](QWidget* a, QWidget* b) {
        return a->mapTo(view, QPoint()).y() < b->mapTo(view, QPoint()).y();
    });
    return rows;
}

QString idOf(const QWidget* tile) {
    return tile->property("memberId").toString();
}

// Where the list covers the view, rows cover it without a gap, each showing the member listed at its place
// and standing where that member's row starts; few rows exist at all.
void checkView(ChatInfoScreen* page) {
    QWidget* view = pageView(page);
    LazyList* list = memberRows(page);
    const QStringList ids = page->membersSection()->shownIds();
    QCOMPARE(list->rowCount(), int(ids.size()));
    const QList<MemberTile*> rows = rowsInView(page);
    const QRect covered = QRect(list->mapTo(view, QPoint()), list->size()).intersected(view->rect());
    if (covered.isEmpty()) {
        QVERIFY(rows.isEmpty());
    } else {
        QVERIFY(!rows.isEmpty());
        QVERIFY(rows.first()->mapTo(view, QPoint()).y() <= covered.top());
        QVERIFY(rows.last()->mapTo(view, QPoint()).y() + rows.last()->height() > covered.bottom());
    }
    int previous = -1;
    for (MemberTile* tile : rows) {
        const int index = int(ids.indexOf(idOf(tile)));
        QVERIFY2(index >= 0, qPrintable(idOf(tile)));
        QCOMPARE(tile->member().value("id").toString(), idOf(tile));
        QCOMPARE(tile->y(), list->rowTop(index));
        QCOMPARE(tile->height(), list->rowHeight(index));
        QCOMPARE(tile->dividerAbove(), index > 0);
        if (previous >= 0) QCOMPARE(index, previous + 1);
        previous = index;
    }
    QVERIFY2(list->builtCount() <= 60, qPrintable(QString::number(list->builtCount())));
    QCOMPARE(int(page->findChildren<MemberTile*>().size()), list->builtCount());
}

// Lets the page lay out and the rows around the view be built.
void settle() {
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

enum Jump { Start, Middle, End };
enum Change { AddedFirst, RemovedInView, RemovedAbove, AddedLast };

} // namespace

// Ten thousand members on the information page: only the rows near the view exist, and they are the right
// ones wherever the page stands and however the members change.
class MembersListTest : public QObject {
    Q_OBJECT
    InfoSession is;

    ChatInfoScreen* openCrowd() {
        chatinfodemo::addCrowd(is.server()->data(), kCrowd - 10);
        auto* page = new ChatInfoScreen(kGroup, QJsonObject{{"id", kGroup}});
        // The push's own wait is short for ten thousand members on a busy machine: its answer is not the
        // verdict, the page standing with all of them loaded is.
        is.push(page);
        const bool loaded = testsupport::waitUntil(
            [this, page] {
                return is.nav()->top() == page && !is.nav()->isAnimating() &&
                       page->members().size() == kCrowd;
            },
            20000);
        settle();
        return loaded ? page : nullptr;
    }

    // The page's offset that puts the list's given point at the top of the view.
    static int offsetAt(ChatInfoScreen* page, int listY) {
        return memberRows(page)->mapTo(page->scrollArea()->widget(), QPoint(0, listY)).y();
    }

    void reload(ChatInfoScreen* page, const QJsonArray& ids) {
        is.server()->data().chats[kGroup]["member_ids"] = ids;
        page->_loadMembers();
        QVERIFY(testsupport::waitUntil([page, &ids] { return page->members().size() == ids.size(); }, 20000));
        settle();
    }

private Q_SLOTS:
    void init() { is.begin(); }
    void cleanup() { is.end(); }

    void jumps_data() {
        QTest::addColumn<int>("jump");
        QTest::newRow("the first rows") << int(Start);
        QTest::newRow("the middle") << int(Middle);
        QTest::newRow("the end") << int(End);
    }
    void jumps() {
        QFETCH(int, jump);
        ChatInfoScreen* page = openCrowd();
        QVERIFY(page);
        LazyList* list = memberRows(page);
        QCOMPARE(list->height(), list->contentHeight());
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > kCrowd * 50);
        // Down to the middle first, so every jump lands on rows built for somewhere else.
        bar->setValue(offsetAt(page, list->height() / 2));
        settle();
        checkView(page);
        switch (Jump(jump)) {
        case Start:
            bar->setValue(offsetAt(page, 0) - 100);
            break;
        case Middle:
            bar->setValue(offsetAt(page, list->height() / 3 + 17));
            break;
        case End:
            bar->setValue(bar->maximum());
            break;
        }
        settle();
        checkView(page);
        const QList<MemberTile*> rows = rowsInView(page);
        QVERIFY(!rows.isEmpty());
        const QStringList ids = page->membersSection()->shownIds();
        if (jump == Start) QCOMPARE(idOf(rows.first()), ids.first());
        if (jump == Middle) {
            const int first = list->indexOf(idOf(rows.first()));
            QVERIFY2(qAbs(first - kCrowd / 3) <= 2, qPrintable(QString::number(first)));
        }
        if (jump == End) QCOMPARE(idOf(rows.last()), ids.last());
    }

    void changes_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("one added first") << int(AddedFirst);
        QTest::newRow("one removed in view") << int(RemovedInView);
        QTest::newRow("a hundred removed above") << int(RemovedAbove);
        QTest::newRow("one added last") << int(AddedLast);
    }
    void changes() {
        QFETCH(int, change);
        ChatInfoScreen* page = openCrowd();
        QVERIFY(page);
        LazyList* list = memberRows(page);
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        bar->setValue(offsetAt(page, list->height() / 2));
        settle();
        const QList<MemberTile*> before = rowsInView(page);
        QVERIFY(before.size() > 3);
        const QString third = idOf(before.at(2));
        QJsonArray ids = is.server()->data().chats[kGroup].value("member_ids").toArray();
        const QString newcomer = QStringLiteral("newbie");
        is.server()->data().users.insert(
            newcomer,
            DemoData::makeUser(newcomer, "newbie", QStringLiteral("Новичок"), "newbie@example.com"));
        switch (Change(change)) {
        case AddedFirst:
            ids.insert(1, newcomer);
            break;
        case RemovedInView:
            for (qsizetype i = 0; i < ids.size(); ++i)
                if (ids.at(i).toString() == third) ids.removeAt(i--);
            break;
        case RemovedAbove:
            for (int i = 0; i < 100; ++i)
                ids.removeAt(20);
            break;
        case AddedLast:
            ids.append(newcomer);
            break;
        }
        reload(page, ids);
        checkView(page);
        const QStringList shown = page->membersSection()->shownIds();
        QCOMPARE(shown.size(), ids.size());
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i), ids.at(i).toString());
        if (change == RemovedInView) {
            QVERIFY(!list->widgetFor(third));
            QVERIFY(!page->findChild<QWidget*>("member-" + third));
        }
        if (change == AddedLast) {
            bar->setValue(bar->maximum());
            settle();
            checkView(page);
            QCOMPARE(idOf(rowsInView(page).last()), newcomer);
        }
    }
};

QUORVANE_TEST(MembersListTest)
#include "members_list_test.moc"
