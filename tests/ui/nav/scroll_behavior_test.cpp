/*
 * Checks that a list given the app's scroll behaviour can be dragged with the mouse and still
 * takes clicks. The drag comes first, and the click waits until the scroller has come to rest.
 */
#include "test_registry.h"
#include "test_support.h"
#include "ui/scroll_behavior.h"

#include <QListWidget>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>

class ScrollBehaviorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mouseDragScrollsAndClicksStillSelect() {
        QListWidget list;
        // 200 rows are far more than 400 pixels can show, so there is something to scroll.
        for (int i = 0; i < 200; ++i)
            list.addItem(QStringLiteral("Строка %1").arg(i));
        list.resize(300, 400);
        applyAppScrollBehavior(&list);
        list.show();
        QVERIFY(testsupport::waitExposed(&list));

        QWidget* viewport = list.viewport();
        QCOMPARE(list.verticalScrollBar()->value(), 0);
        QPoint at(150, 300);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        for (int step = 0; step < 12; ++step) {
            // Twelve steps of 20 take the pointer from y = 300 up to 60, which pulls later rows
            // into view.
            at.ry() -= 20;
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            testsupport::settle();
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        QTRY_VERIFY(list.verticalScrollBar()->value() > 0);
        // Row positions keep changing while the list coasts, so a rectangle read earlier could lie
        // over another row by the time of the click.
        QTRY_COMPARE(QScroller::scroller(viewport)->state(), QScroller::Inactive);

        // A plain click still reaches the item under it.
        const QRect second = list.visualItemRect(list.item(list.indexAt(QPoint(10, 40)).row()));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, second.center());
        QTRY_VERIFY(list.currentRow() >= 0);
        QCOMPARE(list.currentItem()->text(), list.itemAt(second.center())->text());
    }
};

QUORVANE_TEST(ScrollBehaviorTest)
#include "scroll_behavior_test.moc"
