/*
 * Checks the animated and cached drawing of the call window: the drifting backdrop, the ringing
 * avatar, the answer button, the voice glow, kept pictures and flying reactions. Widget tests put
 * what they examine into a host window on the stack and then read the widget's own state, count
 * its drawings or compare grabbed images. Animations follow real time and are polled through the
 * event loop, except in two reaction tests that move the shared AnimClock by hand. App settings
 * and that clock are global, so both are put back around each test.
 */
#include "calls/call_controls.h"
#include "calls/call_decorations.h"
#include "overlay_support.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/icons.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QVariantAnimation>

using namespace overlay;

namespace {

// Sets QUORVANE_NO_ANIM for the lifetime of the object.
struct NoAnim {
    // The variable belongs to the whole process. Tying it to a scope clears it even when a failed
    // check returns early, so later tests still see animations.
    NoAnim() { qputenv("QUORVANE_NO_ANIM", "1"); }
    ~NoAnim() { qunsetenv("QUORVANE_NO_ANIM"); }
};

// The host becomes the widget's owner, so callers pass a fresh heap object and never delete it.
// Parenting comes before show() so that the child appears together with the host; a widget added
// to a visible host afterwards needs its own show(). The child is not resized: tests that need it
// to fill the host set its geometry themselves.
template <typename W> void showIn(QWidget& host, W* widget) {
    host.resize(400, 700);
    widget->setParent(&host);
    host.show();
    (void)testsupport::waitExposed(&host);
    // The decorations move only in the active window.
    (void)testsupport::waitActive(&host);
}

// Counts the frames a widget draws.
struct FramesDrawn : QObject {
    // Qt drops an event filter when either object is destroyed, so nothing has to be removed by
    // hand.
    explicit FramesDrawn(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        // False lets the paint event go on to the widget; true would swallow it and stop the
        // drawing being counted.
        return false;
    }
    int count = 0;
};

// A widget with a kept picture and a change of its state that a person would see.
struct ShownChange {
    const char* name;
    // Returns a widget without a parent, which showIn then hands to the host. The change function
    // casts its argument back to the concrete type, so both functions of a row must agree on it.
    std::function<QWidget*()> make;
    std::function<void(QWidget*)> change;
};

} // namespace

class CallDecorationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Animations are on by default here. A test that needs them off calls freshAppState again with
    // its own values.
    void init() { freshAppState(true); }
    // QTest runs this after a failed test as well, so a clock left in manual mode cannot freeze
    // the animations of the next one.
    void cleanup() { AnimClock::instance().setManualForTests(false); }

    void withoutAnimationsEverythingShowsItsFirstFrame_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        // Either setting alone must be enough: the first row turns animations off, the second
        // leaves them on and saves energy instead.
        QTest::newRow("animations off") << false << false;
        QTest::newRow("energy saving") << true << true;
    }
    void withoutAnimationsEverythingShowsItsFirstFrame() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        freshAppState(animations, energySaving);
        QWidget host;
        auto* backdrop = new Backdrop(Qt::red, Qt::blue);
        auto* avatar = new PulseAvatar(136);
        // Ringing is what would set the rings moving, so their standing still below is due to the
        // settings and not to an idle avatar.
        avatar->setRinging(true);
        auto* button = new AcceptButton(false, {});
        showIn(host, backdrop);
        avatar->setParent(&host);
        button->setParent(&host);
        avatar->show();
        button->show();
        testsupport::settle(); // in an active window: what would start them has come
        QVERIFY(!backdrop->running());
        QCOMPARE(backdrop->value(), 0.0);
        QVERIFY(!avatar->running());
        // The three rings are spread evenly over one cycle, so the first frame shows them at 0,
        // 1/3 and 2/3 and not on top of each other.
        const auto phases = avatar->ringPhases();
        QCOMPARE(phases[0], 0.0);
        QVERIFY(qFuzzyCompare(phases[1], 1.0 / 3));
        QVERIFY(qFuzzyCompare(phases[2], 2.0 / 3));
        QVERIFY(!button->running());
        QCOMPARE(button->rippleDiameter(), 70.0);
        QCOMPARE(button->rippleOpacity(), 0.35);
        QCOMPARE(button->iconTurn(), 0.0);
    }

    void withAnimationsTheyMove() {
        QWidget host;
        auto* backdrop = new Backdrop(Qt::red, Qt::blue);
        auto* avatar = new PulseAvatar(136);
        avatar->setRinging(true);
        showIn(host, backdrop);
        avatar->setParent(&host);
        avatar->show();
        // Only movement away from the starting zero is asked for, because how far an animation
        // gets in a given time depends on the machine.
        QTRY_VERIFY(backdrop->value() > 0);
        QTRY_VERIFY(avatar->ringPhases()[0] > 0);
        // Not ringing: the rings stop and the voice glow takes over.
        avatar->setRinging(false);
        QVERIFY(!avatar->running());
        QVERIFY(avatar->glow()->isVisible());
    }

    void noAnimStopsTheDriftButNotTheAnswerButtonAndTheGlowJumps() {
        // Declared first and so destroyed last: the flag stays set for as long as the widgets
        // exist.
        NoAnim flag;
        QWidget host;
        auto* backdrop = new Backdrop(Qt::red, Qt::blue);
        auto* button = new AcceptButton(true, {});
        LevelSource level;
        GlowPainter glow{136, 1.06, 0.42};
        auto* smoothed =
            new Smoothed(&level, [&](QPainter& p, const QRectF& a, double l) { glow.paint(p, a, l); });
        showIn(host, backdrop);
        button->setParent(&host);
        smoothed->setParent(&host);
        button->show();
        smoothed->show();
        testsupport::settle();
        QVERIFY(!backdrop->running());
        // Unlike the animation and energy settings in the first test, this flag leaves the answer
        // button moving.
        QVERIFY(button->running());
        QTRY_VERIFY(button->value() > 0);
        level.setValue(0.8);
        // Read straight after setValue with no event loop in between, so the value must have
        // jumped and not eased quickly.
        QCOMPARE(smoothed->value(), 0.8);
        QVERIFY(!smoothed->ticking());
    }

    void theGlowEasesUpFastDownSlowAndStops() {
        QWidget host;
        LevelSource level;
        // Only the value and the ticking are examined, so no drawing function is given.
        auto* smoothed = new Smoothed(&level, {});
        showIn(host, smoothed);
        level.setValue(1.0);
        QVERIFY(smoothed->ticking());
        QElapsedTimer up;
        up.start();
        // Waits for the full target. An easing that crept towards 1.0 without settling on it would
        // time out here, and its ticker would have no moment to stop.
        QTRY_COMPARE(smoothed->value(), 1.0);
        const qint64 attack = up.elapsed();
        QVERIFY(!smoothed->ticking());
        level.setValue(0.0);
        QElapsedTimer down;
        down.start();
        QTRY_COMPARE_WITH_TIMEOUT(smoothed->value(), 0.0, 5000);
        // The fall is compared with the measured rise and not with fixed times, which keeps the
        // check valid on a slow machine. If the rise took 150 ms, the fall must take more than 300
        // ms.
        QVERIFY2(down.elapsed() > attack * 2,
                 qPrintable(QStringLiteral("%1 %2").arg(down.elapsed()).arg(attack)));
        QVERIFY(!smoothed->ticking());
    }

    void aSilentPeerGivesTheRestingDiscAndHalo() {
        GlowPainter glow;
        glow.size = 136;
        glow.base = 1.06;
        glow.growth = 0.42;
        glow.glow = QColor(Qt::green);
        const QSizeF area(136 * 1.9, 136 * 1.9);
        // At silence the disc is 1.06 * 136 = 144.16 px across, a radius of 72.08, and the halo
        // reaches 18 px further, to 90.08.
        QCOMPARE(glow.discRadius(0) * 2, 1.06 * 136);
        QCOMPARE(glow.discOpacity(0), 0.06);
        QCOMPARE(glow.haloRadius(area, 0), glow.discRadius(0) + 18);
        QCOMPARE(glow.haloInnerOpacity(0), 0.22);
        // A loud voice grows the disc by the growth share and the halo by 26 px more.
        QCOMPARE(glow.discRadius(1) * 2, (1.06 + 0.42) * 136);
        // The area caps the halo. The loud disc has a radius of 1.48 * 136 / 2 = 100.64, which
        // with 44 more would give 144.64, but half of the 258.4 px area is 129.2 and that is the
        // result.
        QCOMPARE(glow.haloRadius(area, 1), std::min(area.width() / 2, glow.discRadius(1) + 44));
        // The mini window's glow has no halo.
        GlowPainter mini{60, 1, 1.0 / 6};
        QCOMPARE(mini.haloRadius(area, 1), 0.0);
        // A base of 1 and a growth of 1/6 take the 60 px disc to 60 * 7/6 = 70 px.
        QCOMPARE(mini.discRadius(1) * 2, 70.0);
    }

    void theBackdropBuildsItsGradientsOnlyOnResize() {
        BlobPainter painter(Qt::red, Qt::blue);
        QImage image(100, 160, QImage::Format_RGB32);
        QPainter p(&image);
        for (double t : {0.0, 0.3, 0.6})
            painter.paint(p, QSizeF(100, 160), t);
        // Three moments at one size share a single build: time moves the blobs but must not cost
        // new gradients.
        QCOMPARE(painter.gradientBuilds(), 1);
        QCOMPARE(painter.radius(1), 160 * 0.8 * 0.62);
        // Only the width changes. The gradients are still built anew, so the whole size decides
        // and not just the 160 px side that the radius above comes from.
        painter.paint(p, QSizeF(90, 160), 0.1);
        QCOMPARE(painter.gradientBuilds(), 2);
        QCOMPARE(BlobPainter::blobCentre(0, 0), QPointF(0.30, 0.40));
    }

    void theBackdropMovesWhileSeenAndRestsWhileNot() {
        QWidget host;
        auto* backdrop = new Backdrop(Qt::red, Qt::blue);
        showIn(host, backdrop);
        // showIn leaves the backdrop at its own size, so it is stretched over the host here.
        backdrop->setGeometry(host.rect());
        const int drawn = backdrop->frameDrawings();
        const double value = backdrop->value();
        // Both conditions matter: the value could advance without a repaint, and a single repaint
        // could be left over from showing or resizing the window.
        QTRY_VERIFY(backdrop->frameDrawings() >= drawn + 2 && backdrop->value() != value);
        // Hidden, nothing is left to wake it: no timer, no running animation.
        host.hide();
        // Checked without returning to the event loop, so the hide itself must stop the movement.
        QVERIFY(!backdrop->running());
        // Looks at the timers themselves as well as at running(), since a forgotten one would keep
        // waking the process while nothing is visible.
        for (const QTimer* timer : backdrop->findChildren<QTimer*>())
            QVERIFY(!timer->isActive());
        for (const QVariantAnimation* animation : backdrop->findChildren<QVariantAnimation*>())
            QVERIFY(animation->state() != QAbstractAnimation::Running);
        // Seen again, it goes on.
        const int rested = backdrop->frameDrawings();
        host.show();
        (void)testsupport::waitActive(&host);
        QTRY_VERIFY(backdrop->frameDrawings() > rested);
    }

    void aKeptPictureIsDrawnAgainOnlyWhenItsLookChanges() {
        QWidget widget;
        widget.resize(40, 30);
        // Larger than the widget and filled white, so a clear part of the picture can be told from
        // a painted one. The point (20, 20) read below lies inside the 40 x 30 widget but outside
        // the 10 x 10 square.
        QImage target(60, 50, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::white);
        QPainter painter(&target);
        KeptPicture picture;
        QColor colour = Qt::red;
        // Takes the colour by reference, so a repeated drawing would show the new colour at once.
        // That makes a wrongly repeated call visible in the pixels as well as in the count.
        const auto draw = [&](QPainter& p) { p.fillRect(0, 0, 10, 10, colour); };
        picture.paint(painter, widget, QStringLiteral("red"), draw);
        colour = Qt::blue; // not named by the key: the kept picture stays
        picture.paint(painter, widget, QStringLiteral("red"), draw);
        QCOMPARE(picture.drawings(), 1);
        QCOMPARE(target.pixelColor(5, 5), QColor(Qt::red));
        // Outside the drawing the picture is clear: what lies beneath shows through.
        QCOMPARE(target.pixelColor(20, 20), QColor(Qt::white));
        picture.paint(painter, widget, QStringLiteral("blue"), draw);
        QCOMPARE(picture.drawings(), 2);
        QCOMPARE(target.pixelColor(5, 5), QColor(Qt::blue));
        // The size counts beside the key: the same "blue" at 50 x 30 must be drawn again, as the
        // old picture no longer fits.
        widget.resize(50, 30);
        picture.paint(painter, widget, QStringLiteral("blue"), draw);
        QCOMPARE(picture.drawings(), 3);
        // The app's look changed (a theme, a font): drawn again with the same key.
        setTheme(Brightness::Dark);
        picture.paint(painter, widget, QStringLiteral("blue"), draw);
        QCOMPARE(picture.drawings(), 4);
    }

    // Each widget that keeps its drawing shows every change of its state at once.
    void keptPicturesFollowWhatTheyShow() {
        // With animations off, two grabs can differ only through the change under test and not
        // through a frame that moved on.
        freshAppState(false);
        // Shared by the two glow rows, whose functions hold it by reference, so it is declared
        // before the list.
        LevelSource level;
        const QList<ShownChange> changes{
            {"round button turned on",
             [] {
                 auto* button = new RoundBtn(56);
                 button->set(bold(icons::microphone), QStringLiteral("Микрофон"), false, [] {});
                 return button;
             },
             [](QWidget* w) {
                 static_cast<RoundBtn*>(w)->set(bold(icons::microphone), QStringLiteral("Микрофон"), true,
                                                [] {});
             }},
            {"round button disabled",
             [] {
                 auto* button = new RoundBtn(56);
                 button->set(bold(icons::microphone), QStringLiteral("Микрофон"), false, [] {});
                 return button;
             },
             [](QWidget* w) {
                 // Icon, label and the on flag stay as they were. Only the click function is now
                 // empty, which is what disables the button.
                 static_cast<RoundBtn*>(w)->set(bold(icons::microphone), QStringLiteral("Микрофон"), false,
                                                {});
             }},
            {"link quality drops", [] { return new QualityBars; },
             [](QWidget* w) { static_cast<QualityBars*>(w)->setState(1, true); }},
            {"talk time ticks",
             [] {
                 auto* block = new NameBlock(false);
                 // The size is fixed before the first grab, so the new status cannot cause a
                 // redraw merely by changing the block's height.
                 block->resize(300, block->heightForBlock());
                 block->setName(QStringLiteral("Анна Петрова"));
                 block->setStatus(QStringLiteral("01:23"), Qt::white);
                 return block;
             },
             [](QWidget* w) { static_cast<NameBlock*>(w)->setStatus(QStringLiteral("01:24"), Qt::white); }},
            {"chip text",
             [] {
                 auto* chip = new CallChip(bold(icons::info));
                 chip->setText(QStringLiteral("Нет сети"));
                 chip->resize(200, 40);
                 return chip;
             },
             [](QWidget* w) { static_cast<CallChip*>(w)->setText(QStringLiteral("Сеть есть")); }},
            {"voice glow colour",
             [&level] {
                 auto* avatar = new PulseAvatar(136);
                 avatar->setLevel(&level, Qt::red);
                 return avatar;
             },
             [&level](QWidget* w) { static_cast<PulseAvatar*>(w)->setLevel(&level, Qt::blue); }},
            {"voice glow level",
             [&level] {
                 auto* avatar = new PulseAvatar(136);
                 avatar->setLevel(&level, Qt::red);
                 return avatar;
             },
             [&level](QWidget* w) {
                 level.setValue(0.9);
                 // A failure here returns from this lambda only. The test is marked as failed, but
                 // the loop still goes on to its own comparison.
                 QTRY_COMPARE(static_cast<PulseAvatar*>(w)->glow()->value(), 0.9);
             }},
        };
        for (const ShownChange& change : changes) {
            // Undoes the level that an earlier row may have left behind.
            level.setValue(0);
            QWidget host;
            QWidget* widget = change.make();
            showIn(host, widget);
            widget->show();
            const QImage before = host.grab().toImage();
            // A second grab must match the first. Without this, a widget that changes by itself
            // would pass the comparison below.
            QCOMPARE(host.grab().toImage(), before);
            change.change(widget);
            // grab() renders the widget directly, so a stale kept picture shows up here without
            // waiting for a paint event.
            QVERIFY2(host.grab().toImage() != before, change.name);
        }
    }

    void twoReactionsFlyAsTenAndLeaveOnTime() {
        auto engine = bareEngine();
        QWidget host;
        auto* flying = new FlyingReactions(*engine);
        showIn(host, flying);
        flying->setGeometry(host.rect());
        AnimClock& clock = AnimClock::instance();
        // Switched before the first reaction, so that both bursts take their start times from the
        // manual clock.
        clock.setManualForTests(true); // the reactions' time moves by hand
        Q_EMIT engine->reaction({QStringLiteral("🔥"), true});
        clock.advanceForTests(50);
        Q_EMIT engine->reaction({QStringLiteral("❤️"), false});
        // Each reaction is sent up as five copies.
        QCOMPARE(flying->entries().size(), 10);
        // Own ones rise on the right, the other side's on the left.
        for (const auto& f : flying->entries())
            QCOMPARE(f.x > 0.5, f.emoji == QStringLiteral("🔥"));
        // Interleaved: the second burst starts 50 ms after the first, within its 110 ms steps.
        QCOMPARE(flying->entries()[5].startUs - flying->entries()[0].startUs, qint64(50000));
        QVERIFY(flying->entries()[5].startUs < flying->entries()[1].startUs);
        // At the 2.8 s of the second burst's last copy only it is left; a moment later it is gone too.
        const qint64 lastStart = flying->entries().last().startUs;
        // The clock already stands at 50 ms, hence the subtraction. The last copy starts at 50 + 4
        // * 110 = 490 ms and ends at 3290 ms, so the step is 3240 ms. The first burst's last copy
        // ended at 3240 ms.
        clock.advanceForTests((lastStart + FlyingReactions::kLifeUs) / 1000 - 50);
        QTRY_COMPARE(flying->entries().size(), 1);
        clock.advanceForTests(1);
        QTRY_VERIFY(flying->entries().isEmpty());
        // With nothing left in flight the ticker must stop, or the widget would go on waking the
        // process.
        QVERIFY(!flying->ticking());
    }

    void theLastEntryLeaves2800msAfterItsStart() {
        auto engine = bareEngine();
        QWidget host;
        auto* flying = new FlyingReactions(*engine);
        showIn(host, flying);
        AnimClock& clock = AnimClock::instance();
        clock.setManualForTests(true); // the reactions' time moves by hand
        Q_EMIT engine->reaction({QStringLiteral("👍"), true});
        const qint64 lastStart = flying->entries().last().startUs;
        // The manual clock starts at zero, so the fifth copy starts at 4 * 110 ms = 440000 us.
        QCOMPARE(lastStart, qint64(FlyingReactions::kCopies - 1) * FlyingReactions::kStaggerMs * 1000);
        // Direct children only, so that a timer deeper in the tree is not taken for the widget's
        // own ticker.
        auto* ticker = flying->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(ticker && ticker->isActive());
        // At its 2.8 s the last copy is still there, the earlier ones are gone; a moment later it is too.
        clock.advanceForTests((lastStart + FlyingReactions::kLifeUs) / 1000);
        // Fires one tick by hand, so the result does not depend on when the real timer comes
        // round. QTimer::timeout is a private signal that other code cannot emit, but it can be
        // invoked by name.
        QMetaObject::invokeMethod(ticker, "timeout");
        QCOMPARE(flying->entries().size(), 1);
        QCOMPARE(flying->entries().first().startUs, lastStart);
        // The end is inclusive: at exactly 2800 ms the copy is still drawn, and the next
        // millisecond removes it.
        clock.advanceForTests(1);
        QMetaObject::invokeMethod(ticker, "timeout");
        QVERIFY(flying->entries().isEmpty());
        QVERIFY(!flying->ticking());
    }

    void aThousandReactionsKeepAtMostSixtyInFlight() {
        auto engine = bareEngine();
        QWidget host;
        auto* flying = new FlyingReactions(*engine);
        showIn(host, flying);
        // All are emitted without returning to the event loop, so none can expire in between and
        // the limit alone holds the count down.
        for (int i = 0; i < 1000; ++i)
            Q_EMIT engine->reaction({QStringLiteral("🎉"), i % 2 == 0});
        QCOMPARE(flying->entries().size(), FlyingReactions::kMaxInFlight);
        // The event loop stays responsive while they fly: between frames drawn, a posted call runs soon.
        FramesDrawn drawn(flying);
        for (int turns = 0; turns < 10; ++turns) {
            QElapsedTimer turn;
            turn.start();
            bool fired = false;
            QTimer::singleShot(0, [&] { fired = true; });
            QTRY_VERIFY_WITH_TIMEOUT(fired, 200);
            // The wait above may overrun its limit if a single event blocks for long, so the real
            // time is measured as well.
            QVERIFY(turn.elapsed() < 200);
            // Requires at least one frame per turn, so the response times are taken while the
            // widget is really drawing.
            const int before = drawn.count;
            QTRY_VERIFY(drawn.count > before);
        }
        // By now some copies may have ended, so the count may be below the limit but not above it.
        QVERIFY(flying->entries().size() <= FlyingReactions::kMaxInFlight);
    }

    void reactionsWhileHiddenAreNotQueued() {
        auto engine = bareEngine();
        QWidget host;
        auto* flying = new FlyingReactions(*engine);
        showIn(host, flying);
        flying->hide();
        Q_EMIT engine->reaction({QStringLiteral("😂"), false});
        flying->show();
        // Read right after show(), before any tick could clear an entry: the reaction was dropped
        // when it came and not held back for later.
        QVERIFY(flying->entries().isEmpty());
    }
};

QUORVANE_TEST(CallDecorationsTest)
#include "call_decorations_test.moc"
