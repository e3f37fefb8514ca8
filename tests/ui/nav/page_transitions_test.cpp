/*
 * Checks pageLook(), which turns a transition id, an animation value, a direction and a secondary
 * value into an offset, a scale and an opacity. Each table row holds one such input and the look
 * it must give, and looks() compares the fields one by one. A separate test samples one transition
 * along its whole run, since single rows cannot show a curve passing its end and coming back.
 */
#include "test_registry.h"
#include "ui/page_transitions.h"

#include <QTest>

// Test columns keep their values in a QVariant, so PageLook must be a known metatype before
// addColumn() and QFETCH can use it.
Q_DECLARE_METATYPE(PageLook)

class PageTransitionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void looks_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("animation");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<double>("secondary");
        QTest::addColumn<PageLook>("expected");
        // dx, dy, scale, opacity
        QTest::newRow("slide starts") << "slide" << 0.0 << true << 0.0 << PageLook{0.1, 0, 1, 0};
        QTest::newRow("slide rests") << "slide" << 1.0 << true << 0.0 << PageLook{0, 0, 1, 1};
        QTest::newRow("slide covered") << "slide" << 1.0 << true << 1.0 << PageLook{-0.06, 0, 1, 1};
        // Popping runs ease-in-cubic back: half way the page is at 0.1 * (1 - 0.125).
        QTest::newRow("slide pops") << "slide" << 0.5 << false << 0.0 << PageLook{0.0875, 0, 1, 0.5 / 0.55};
        // Going forward, (1 - t)^4 of the starting offset is left: 0.45^4 = 0.04100625, so dx is
        // still about 0.0041 when the opacity has already reached 1.
        QTest::newRow("slide fully visible at 55 %")
            << "slide" << 0.55 << true << 0.0 << PageLook{0.1 * 0.04100625, 0, 1, 1};
        QTest::newRow("unknown moves like slide") << "wobble" << 0.0 << true << 0.0 << PageLook{0.1, 0, 1, 0};
        QTest::newRow("fade starts") << "fade" << 0.0 << true << 0.0 << PageLook{0, 0, 1, 0};
        QTest::newRow("fade covered") << "fade" << 1.0 << true << 1.0 << PageLook{0, 0, 1, 0};
        QTest::newRow("zoom starts") << "zoom" << 0.0 << true << 0.0 << PageLook{0, 0, 0.86, 0};
        QTest::newRow("zoom covered") << "zoom" << 1.0 << true << 1.0 << PageLook{0, 0, 1.06, 1};
        QTest::newRow("depth starts") << "depth" << 0.0 << true << 0.0 << PageLook{1, 0, 1, 1};
        QTest::newRow("depth covered") << "depth" << 1.0 << true << 1.0 << PageLook{0, 0, 0.92, 0.6};
        QTest::newRow("rise starts") << "rise" << 0.0 << true << 0.0 << PageLook{0, 0.18, 1, 0};
        QTest::newRow("rise opaque at 60 %") << "rise" << 0.6 << true << 0.0 << PageLook{0, -0.0179, 1, 1};
        QTest::newRow("rise not covered") << "rise" << 1.0 << true << 1.0 << PageLook{0, 0, 1, 1};
        QTest::newRow("none") << "none" << 0.0 << true << 0.5 << PageLook{0, 0, 1, 1};
    }
    void looks() {
        QFETCH(QString, id);
        QFETCH(double, animation);
        QFETCH(bool, forward);
        QFETCH(double, secondary);
        QFETCH(PageLook, expected);
        const PageLook look = pageLook(id, animation, forward, secondary);
        // The tolerance is absolute because many expected values are 0, where Qt's own relative
        // comparison accepts nothing but an exact 0.
        QVERIFY2(qAbs(look.dy - expected.dy) < 1e-3, qPrintable(QString::number(look.dy)));
        QVERIFY2(qAbs(look.dx - expected.dx) < 1e-3, qPrintable(QString::number(look.dx)));
        QVERIFY2(qAbs(look.scale - expected.scale) < 1e-3, qPrintable(QString::number(look.scale)));
        QVERIFY2(qAbs(look.opacity - expected.opacity) < 1e-3, qPrintable(QString::number(look.opacity)));
    }

    void riseOvershootsBeforeSettling() {
        // The spring passes its resting place (dy < 0) and comes back to it.
        double lowest = 1;
        // Steps of 0.01 are fine enough to meet the dip: at i = 60 dy is about -0.0179, well below
        // the -0.005 asked for next.
        for (int i = 0; i <= 100; ++i)
            lowest = std::min(lowest, pageLook("rise", i / 100.0, true, 0).dy);
        QVERIFY(lowest < -0.005);
        // A comparison with 0.0 has no tolerance, so the curve must end exactly at rest.
        QCOMPARE(pageLook("rise", 1.0, true, 0).dy, 0.0);
        // Going back it does not overshoot.
        for (int i = 0; i <= 100; ++i)
            QVERIFY(pageLook("rise", i / 100.0, false, 0).dy >= 0);
    }
};

QUORVANE_TEST(PageTransitionsTest)
#include "page_transitions_test.moc"
