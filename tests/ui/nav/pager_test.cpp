/*
 * Drives a real, shown Pager with three coloured pages through index changes, mouse drags, wheel
 * events and animated moves. Tests get their pager from make() and then watch position(), which
 * counts in pages, together with currentIndex() and the signals. Settling may take time, so its
 * results are polled with the QTRY macros instead of being read at once. The animation clock is
 * shared by the whole process, so whoever sets it to manual has to set it back.
 */
#include "test_registry.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/pager.h"
#include "ui_fixtures.h"

#include <QAbstractAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

class PagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Pager> pager;

    // Replaces the pager of an earlier call and keeps ownership; the caller gets a plain pointer
    // that is good until cleanup(). It is null when the window never got exposed, so callers check
    // it first.
    Pager* make() {
        pager = std::make_unique<Pager>();
        for (QColor c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
            pager->addPage(new ColourPage(c));
        pager->resize(400, 300);
        pager->show();
        if (!testsupport::waitExposed(pager.get())) return nullptr;
        return pager.get();
    }

    void drag(Pager* p, int from, int to) {
        QWidget* page = p->page(p->currentIndex());
        const QPoint start(from, 150);
        // The pager tells a fling by the animation clock: moved by hand here.
        AnimClock& clock = AnimClock::instance();
        clock.setManualForTests(true);
        QTest::mousePress(page, Qt::LeftButton, {}, start);
        const int step = from < to ? 20 : -20;
        // The end test depends on the direction. From 380 to 300 the moves land on 360, 340, 320
        // and 300; a distance that is a multiple of 20 makes the last move land on the release
        // point.
        for (int x = from + step; step > 0 ? x <= to : x >= to; x += step) {
            clock.advanceForTests(5);
            QTest::mouseMove(p, QPoint(x, 150)); // the pages move, the pager stays
        }
        clock.advanceForTests(120); // a pause before letting go: no fling
        QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(to, 150));
        clock.setManualForTests(false);
    }

private Q_SLOTS:
    void init() { freshAppState(false); }
    // Runs after failed tests too, so a clock left in manual mode cannot reach the next test.
    void cleanup() {
        AnimClock::instance().setManualForTests(false);
        pager.reset();
    }

    void pagesStandSideBySide() {
        Pager* p = make();
        QVERIFY(p);
        QCOMPARE(p->page(1)->geometry(), QRect(400, 0, 400, 300));
        QSignalSpy changed(p, &Pager::currentChanged);
        p->setCurrentIndex(2);
        QCOMPARE(p->page(2)->geometry(), QRect(0, 0, 400, 300));
        QCOMPARE(p->currentIndex(), 2);
        QCOMPARE(changed.size(), 1);
        p->setCurrentIndex(9); // clamped
        QCOMPARE(p->currentIndex(), 2);
    }

    void dragSettlesOnTheNearestPage_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("page");
        // With pages 400 wide, 80 pixels are 0.2 of a page and fall back to 0, while the 240
        // pixels of the next row are 0.6 and go on to page 1.
        QTest::newRow("short drag springs back") << 380 << 300 << 0;
        QTest::newRow("past the middle moves on") << 380 << 140 << 1;
        QTest::newRow("no bounce before the first") << 20 << 380 << 0;
    }
    void dragSettlesOnTheNearestPage() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, page);
        Pager* p = make();
        QVERIFY(p);
        drag(p, from, to);
        QTRY_COMPARE(p->position(), double(page));
        QCOMPARE(p->currentIndex(), page);
        QVERIFY(!p->isDragging());
    }

    void verticalMovesAreLeftToThePage() {
        Pager* p = make();
        QVERIFY(p);
        QTest::mousePress(p->page(0), Qt::LeftButton, {}, QPoint(200, 50));
        // The pointer strays 5 pixels sideways against 190 downwards, so the direction is plainly
        // vertical.
        for (int y = 60; y <= 250; y += 20)
            QTest::mouseMove(p->page(0), QPoint(205, y), 5);
        QVERIFY(!p->isDragging());
        QTest::mouseRelease(p->page(0), Qt::LeftButton, {}, QPoint(205, 250));
        QCOMPARE(p->position(), 0.0);
    }

    void horizontalWheelScrollsAndSettles() {
        Pager* p = make();
        QVERIFY(p);
        QSignalSpy settled(p, &Pager::settled);
        for (int i = 0; i < 6; ++i) {
            // Each event is one notch to the side with no scroll phase, as from a plain mouse
            // wheel: no event announces the end of the scrolling, and the pager has to settle
            // without one.
            QWheelEvent wheel(QPointF(200, 150), p->mapToGlobal(QPointF(200, 150)), QPoint(0, 0),
                              QPoint(-120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(p->page(0), &wheel);
        }
        QVERIFY(p->position() > 0.5);
        QTRY_COMPARE(settled.size(), 1);
        QCOMPARE(p->position(), 1.0);
    }

    void anAnimatedMoveStoppedByAnotherNeverSettles() {
        appState().setChatSettings({.animations = true});
        Pager* p = make();
        QVERIFY(p);
        QSignalSpy settled(p, &Pager::settled);
        p->animateTo(2, 300);
        // The second move must interrupt the first one under way, so wait until the pages have
        // really left 0.
        QTRY_VERIFY(p->position() > 0);
        p->animateTo(0, 300);
        QTRY_COMPARE(settled.size(), 1);
        // The stopped slide is gone: nothing is left that could settle again.
        testsupport::settle();
        // The search covers nested children as well, so a stopped animation that is merely kept
        // around would fail here.
        QVERIFY(p->findChildren<QAbstractAnimation*>().isEmpty());
        QCOMPARE(settled.size(), 1);
        QCOMPARE(settled.first().first().toInt(), 0);
        QCOMPARE(p->position(), 0.0);
    }
};

QUORVANE_TEST(PagerTest)
#include "pager_test.moc"
