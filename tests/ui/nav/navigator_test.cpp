/*
 * Drives a stack of plain coloured pages through push, pop, replace and the bulk operations, and
 * checks which page is on top, which is visible, what result comes back and when a page is freed.
 * Each test first sets the app state, then builds the navigator with a red first page, because the
 * state decides whether and how pages move. Tests with animations wait for the movement to end
 * before they look at visibility; those without look at once.
 */
#include "test_registry.h"
#include "test_support.h"
#include "ui/navigator.h"
#include "ui_fixtures.h"

#include <QPointer>
#include <QTest>
#include <QVariantAnimation>

using testsupport::await;

namespace {

// Runs up to the co_await, which pushes the page, and resumes when the page has a result. out is
// written before done, so a test that sees done can read the value. Both variables must live until
// then.
QCoro::Task<> pushAndKeep(Navigator* nav, QWidget* page, QVariant* out, bool* done) {
    *out = co_await nav->pushForResult(page);
    *done = true;
}

} // namespace

class NavigatorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Navigator> nav;
    // Becomes null when the page is deleted, which lets a test see the release without touching
    // freed memory.
    QPointer<ColourPage> first;

    void makeNavigator() {
        nav = std::make_unique<Navigator>();
        nav->resize(400, 600);
        nav->show();
        QVERIFY(testsupport::waitExposed(nav.get()));
        first = new ColourPage(Qt::red);
        nav->push(first);
        QVERIFY(!nav->isAnimating()); // the first page has nothing to move over
    }

private Q_SLOTS:
    // Runs after each row, failed ones included, so the navigator is gone before the next row
    // resets the app state.
    void cleanup() { nav.reset(); }

    void pushAndPopEachStyle_data() {
        QTest::addColumn<QString>("style");
        for (const char* id : {"slide", "fade", "zoom", "depth", "rise"})
            QTest::newRow(id) << QString::fromLatin1(id);
    }
    void pushAndPopEachStyle() {
        QFETCH(QString, style);
        freshAppState(true, false, true).setCustom({.trans = style});
        makeNavigator();

        QPointer<ColourPage> second = new ColourPage(Qt::blue);
        QVariant result;
        nav->push(second, [&result](const QVariant& v) { result = v; });
        QVERIFY(nav->isAnimating());
        QCOMPARE(nav->activeTransition(), style);
        QCOMPARE(nav->top(), second.data());
        // The visibility checks need the movement to be over: while it runs, both pages can be on
        // screen.
        QTRY_VERIFY(!nav->isAnimating());
        QVERIFY(second->isVisible());
        QVERIFY(!first->isVisible());

        QVERIFY(nav->pop(42));
        QVERIFY(nav->isAnimating());
        QCOMPARE(nav->top(), first.data());
        // The result and the release may arrive later than pop() returns, so both are waited for.
        QTRY_COMPARE(result, QVariant(42));
        QTRY_VERIFY(second.isNull()); // a popped page is released
        QVERIFY(first->isVisible());
        QVERIFY(!nav->pop()); // the first page stays
    }

    void energySavingChangesPagesAtOnce_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        // Each row flips one switch: energy saving stops the movement although animations are on,
        // and animations off stops it without energy saving.
        QTest::newRow("energy saving") << true << true;
        QTest::newRow("animations off") << false << false;
    }
    void energySavingChangesPagesAtOnce() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        freshAppState(animations, energySaving, true).setCustom({.trans = "zoom"});
        makeNavigator();
        auto* second = new ColourPage(Qt::blue);
        nav->push(second);
        QVERIFY(!nav->isAnimating());
        QVERIFY(second->isVisible());
        QVERIFY(!first->isVisible());
        nav->pop();
        QVERIFY(!nav->isAnimating());
        QVERIFY(first->isVisible());
    }

    // "depth" is chosen, but the third argument of freshAppState() is false, unlike in the tests
    // where that style runs. Both directions then fall back to "slide".
    void premiumStyleWithoutPremiumSlides() {
        freshAppState(true, false, false).setCustom({.trans = "depth"});
        makeNavigator();
        nav->push(new ColourPage(Qt::blue));
        QCOMPARE(nav->activeTransition(), QStringLiteral("slide"));
        // Ends the push at once, so the style read after pop() belongs to the pop.
        nav->finishTransition();
        nav->pop();
        QCOMPARE(nav->activeTransition(), QStringLiteral("slide"));
    }

    void frameInTheMiddleOfDepth() {
        freshAppState(true, false, true).setCustom({.trans = "depth"});
        makeNavigator();
        nav->push(new ColourPage(Qt::blue));
        QVariantAnimation* anim = nav->transitionAnimation();
        QVERIFY(anim);
        // Paused first, so that the running clock cannot move the frame between setting the time
        // and grabbing it.
        anim->pause();
        anim->setCurrentTime(anim->duration() / 2); // ease-out-cubic: 87.5 % in, 50 px from the left
        const QImage frame = nav->grab().toImage();
        // At half time the curve gives 1 - 0.5^3 = 0.875, which leaves the new page 400 * 0.125 =
        // 50 px short of its place. x = 20 is therefore still the old page, and x = 300 the new
        // one.
        const QColor left = frame.pixelColor(20, 300);
        const QColor right = frame.pixelColor(300, 300);
        QCOMPARE(right, QColor(Qt::blue));
        QVERIFY2(left.red() > 100 && left.blue() < 20, qPrintable(left.name())); // the red page, dimmed
        QVERIFY(left.red() < 255);
        testsupport::saveScreen(nav.get(), "navigator_depth_midway");
    }

    void resultsAndStackOperations() {
        freshAppState(false, false);
        makeNavigator();
        QVariant awaited;
        bool done = false;
        auto* a = new ColourPage(Qt::green);
        // The returned task is not kept. The coroutine starts at the call itself, so the page is
        // already on the stack when the depth is read on the next line.
        pushAndKeep(nav.get(), a, &awaited, &done);
        QCOMPARE(nav->depth(), 2);
        QVERIFY(nav->pop(QStringLiteral("ok")));
        QTRY_VERIFY(done);
        QCOMPARE(awaited, QVariant(QStringLiteral("ok")));

        // replace: the top page goes, its result is null.
        QVariant replacedResult = QStringLiteral("untouched");
        QPointer<QWidget> b = new ColourPage(Qt::green);
        nav->push(b, [&](const QVariant& v) { replacedResult = v; });
        QPointer<QWidget> c = new ColourPage(Qt::yellow);
        nav->replace(c);
        QCOMPARE(nav->pages(), (QList<QWidget*>{first.data(), c.data()}));
        // The variable began with a valid string, so turning invalid proves that the callback ran,
        // not merely that nothing was written.
        QTRY_VERIFY(!replacedResult.isValid());
        QTRY_VERIFY(b.isNull());

        // popUntil keeps the first accepted page and removes the rest.
        auto* d = new ColourPage(Qt::cyan);
        auto* e = new ColourPage(Qt::magenta);
        nav->push(d);
        nav->push(e);
        // The stack is first, c, d, e. The test accepts c, so d and e go, and c itself stays.
        nav->popUntil([&](QWidget* p) { return p == c.data(); });
        QCOMPARE(nav->pages(), (QList<QWidget*>{first.data(), c.data()}));

        // replaceAll leaves one page.
        auto* f = new ColourPage(Qt::gray);
        nav->replaceAll(f);
        QCOMPARE(nav->pages(), QList<QWidget*>{f});
        // The pages that replaceAll() takes off are deleted too, the very first one included,
        // although pop() refuses to remove it.
        QTRY_VERIFY(first.isNull());
        QVERIFY(f->isVisible());
    }

    void replaceAllWhileMoving() {
        freshAppState(true, false);
        makeNavigator();
        nav->push(new ColourPage(Qt::blue));
        auto* last = new ColourPage(Qt::gray);
        nav->replaceAll(last); // cuts the running push short
        // The new page is on top at once; the stack does not wait for the movement.
        QCOMPARE(nav->top(), last);
        QTRY_VERIFY(!nav->isAnimating());
        QCOMPARE(nav->pages(), QList<QWidget*>{last});
        QVERIFY(last->isVisible());
    }

    void nestedNavigators() {
        freshAppState(false, false);
        makeNavigator();
        auto* inner = new Navigator;
        nav->push(inner);
        auto* page = new ColourPage(Qt::blue);
        inner->push(page);
        QCOMPARE(Navigator::of(page), inner);
        // The search starts above the widget given: a navigator asked about itself yields the one
        // around it.
        QCOMPARE(Navigator::of(inner), nav.get());
        // Each navigator keeps its own stack.
        inner->push(new ColourPage(Qt::green));
        QCOMPARE(inner->depth(), 2);
        QCOMPARE(nav->depth(), 2);
        // Takes the green page off the inner stack; the outer one still holds the first page and
        // the inner navigator.
        QVERIFY(inner->pop());
        QCOMPARE(nav->depth(), 2);
    }

    void pageDeletedByItselfLeavesTheStack() {
        freshAppState(false, false);
        makeNavigator();
        bool called = false;
        auto* page = new ColourPage(Qt::blue);
        // Set only by a null result, so the flag shows both that the callback ran and that it got
        // no value.
        nav->push(page, [&](const QVariant& v) { called = !v.isValid(); });
        // Deleted without pop(). The stack forgets the page during the delete, while the callback
        // and the return of the first page may follow from the event loop.
        delete page;
        QCOMPARE(nav->depth(), 1);
        QTRY_VERIFY(called);
        QTRY_VERIFY(first->isVisible());
    }
};

QUORVANE_TEST(NavigatorTest)
#include "navigator_test.moc"
