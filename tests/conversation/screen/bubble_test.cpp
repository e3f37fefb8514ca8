/*
 * Checks how a message bubble looks and reacts: corners, meta row, reaction chips, taps, long
 * press, swipe to reply and selection. A test builds a message with text(), wraps it in
 * BubbleInputs and pairs it with callbacks that count into a Counts. It then reads the bubble's
 * own state or the counts after sending events. Host puts the bubble in a shown window for tests
 * that need real clicks, painting or geometry. The app state, the theme and the haptic counters
 * are shared by all the tests, so init() resets the state and the counters, and the test that
 * switches the theme sets it back to dark itself.
 */
#include "conversation/gift_contents.h"
#include "conversation/media_contents.h"
#include "conversation/message_bubble.h"
#include "conversation/round_note.h"
#include "media/image_viewer.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/haptics.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui_fixtures.h"

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The message is complete enough to be shown without a server. The shown time is the fixed string
// "12:30", while dt is the current moment, so a test can compare the label exactly. The id is "m1"
// for every message made here.
Message text(const QString& body, bool mine) {
    Message m;
    m.id = "m1";
    m.kind = "text";
    m.text = body;
    m.mine = mine;
    m.time = "12:30";
    m.senderId = mine ? "u1" : "u2";
    m.senderName = mine ? "Алиса" : "Борис";
    m.dt = QDateTime::currentDateTime();
    return m;
}

// The callbacks made by actionsCounting hold a reference to this, so it has to be declared before
// the bubble that uses it and outlive it.
struct Counts {
    int actions = 0, quick = 0, toggles = 0, replies = 0, retries = 0;
    QStringList reacted;
};

// With swipe false the onSwipeReply callback stays empty, and that empty callback is how a bubble
// is told that it cannot be swiped.
BubbleActions actionsCounting(Counts& c, bool swipe = true) {
    BubbleActions a;
    a.onActions = [&c] { ++c.actions; };
    a.onQuickReact = [&c] { ++c.quick; };
    a.onToggleSelect = [&c] { ++c.toggles; };
    a.onRetry = [&c] { ++c.retries; };
    a.onReact = [&c](const QString& e) { c.reacted << e; };
    if (swipe) a.onSwipeReply = [&c] { ++c.replies; };
    return a;
}

// A bubble in a window of its own, laid out at the given width.
struct Host {
    // The bubble is a child of the window and is deleted with it, so the raw pointer is valid as
    // long as the Host is.
    QWidget window;
    MessageBubble* bubble;
    Host(BubbleInputs in, BubbleActions act, int width = 600) {
        bubble = new MessageBubble(std::move(in), std::move(act), &window);
        window.resize(width, 400);
        // No layout manages the bubble, so its height is asked for at this width and set by hand.
        // A test that changes the width has to do the same again.
        bubble->setGeometry(0, 0, width, bubble->heightForWidth(width));
        window.show();
    }
};

} // namespace

// Lets QFETCH and the data table carry the enum. The macro has to stand outside any namespace and
// before the first use of the type in a column.
Q_DECLARE_METATYPE(DeliveryMark)

class ConversationBubbleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before each data row as well as before each plain test. Haptics is a single
    // shared instance, so without the reset the counts of one swipe row would add to the next.
    void init() {
        freshAppState(false);
        Haptics::instance().resetCounts();
    }

    // The radii run clockwise from the top left. Own bubbles change on the right side and received
    // ones on the left: 7 where a neighbour of the same run adjoins, 5 at the bottom of the last
    // one. So an own middle bubble gives 18, 7, 7, 18, and a received last one gives 7 at the top
    // left and 5 at the bottom left.
    void corners_data() {
        QTest::addColumn<bool>("round");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("last");
        QTest::addColumn<QList<double>>("tl_tr_br_bl");
        QTest::newRow("own alone") << false << true << true << true << QList<double>{18, 18, 5, 18};
        QTest::newRow("own middle") << false << true << false << false << QList<double>{18, 7, 7, 18};
        QTest::newRow("received first") << false << false << true << false << QList<double>{18, 18, 18, 7};
        QTest::newRow("received last") << false << false << false << true << QList<double>{7, 18, 18, 5};
        QTest::newRow("round style, middle")
            << true << false << false << false << QList<double>{24, 24, 24, 24};
        QTest::newRow("round style, own last")
            << true << true << false << true << QList<double>{24, 24, 24, 24};
    }
    void corners() {
        QFETCH(bool, round);
        QFETCH(bool, mine);
        QFETCH(bool, first);
        QFETCH(bool, last);
        QFETCH(QList<double>, tl_tr_br_bl);
        const Corners c = bubbleCorners(round, mine, first, last, 18);
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE((QList<double>{c.topLeft, c.topRight, c.bottomRight, c.bottomLeft}), tl_tr_br_bl);
    }

    void roundStyleSettingGivesTwentyFourEverywhere() {
        // The setting is written before the bubble is built. The bubble stands in the middle of a
        // run, where the other style would give joined corners, so 24 everywhere can come only
        // from the setting.
        appState().lookForTests().valueForTests<QString>(Look::BubbleStyle) = "round";
        Counts c;
        BubbleInputs in{.msg = text("Привет", false), .firstInRun = false, .lastInRun = false};
        MessageBubble bubble(in, actionsCounting(c));
        QCOMPARE(bubble.corners(), Corners::all(24));
    }

    void channelOwnPostsStandLeftWithoutTicks() {
        Counts c;
        // The message is marked as the user's own, yet in a channel the bubble must report itself
        // as not mine, carry no mark and stand at the left edge.
        BubbleInputs in{.msg = text("Пост", true), .isChannel = true};
        Host host(in, actionsCounting(c));
        QVERIFY(!host.bubble->mine());
        QCOMPARE(host.bubble->metaParts().mark, DeliveryMark::None);
        QVERIFY(host.bubble->bubbleRect().left() < 20);

        BubbleInputs direct{.msg = text("Привет", true)};
        Host own(direct, actionsCounting(c));
        // The right edge is the last pixel column: 599 in a row 600 wide.
        QCOMPARE(own.bubble->bubbleRect().right(), own.bubble->width() - 1);
        QCOMPARE(own.bubble->metaParts().mark, DeliveryMark::Sent);
    }

    // The time left is rounded down and moves to the larger unit exactly at its boundary: 59900 ms
    // gives 59 seconds, 60000 ms gives 1 minute. A moment already past reads as 0 seconds, not as
    // a negative number.
    void ttl_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("label");
        QTest::newRow("59.9 s") << qint64(59900) << "59 с";
        QTest::newRow("past") << qint64(-5000) << "0 с";
        QTest::newRow("60 s") << qint64(60000) << "1 мин";
        QTest::newRow("60 min") << qint64(3600000) << "1 ч";
        QTest::newRow("24 h") << qint64(86400000) << "1 д";
    }
    void ttl() {
        QFETCH(qint64, ms);
        QFETCH(QString, label);
        // One reading of the clock serves both arguments, so the time the test itself takes cannot
        // push a boundary row into the smaller unit.
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(ttlLeft(now.addMSecs(ms), now), label);
    }

    void metaRows_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<DeliveryMark>("mark");
        QTest::newRow("sent") << "sent" << DeliveryMark::Sent;
        QTest::newRow("read") << "read" << DeliveryMark::Read;
        QTest::newRow("failed") << "failed" << DeliveryMark::Failed;
        QTest::newRow("uploading") << "uploading" << DeliveryMark::Uploading;
        QTest::newRow("received") << "received" << DeliveryMark::None;
        QTest::newRow("own jumbo is bare: no mark") << "jumbo" << DeliveryMark::None;
    }
    void metaRows() {
        QFETCH(QString, state);
        QFETCH(DeliveryMark, mark);
        // The state drives everything here: "received" is the one row that is not the user's own,
        // and "jumbo" is the one whose text is a lone emoji.
        Message m = text(state == "jumbo" ? "👍" : "Текст", state != "received");
        m.read = state == "read";
        m.failed = state == "failed";
        m.uploading = state == "uploading";
        m.edited = true;
        // Here the bubble reads the clock itself, later than this line. The spare 30 seconds keep
        // the remainder above 3600, so it still rounds down to one hour; with exactly 3600 it
        // would drop to 59 minutes.
        m.expiresAt = QDateTime::currentDateTime().addSecs(3600 + 30);
        Counts c;
        MessageBubble bubble(BubbleInputs{.msg = m}, actionsCounting(c));
        const MetaParts parts = bubble.metaParts();
        QCOMPARE(parts.mark, mark);
        // The edited flag, the time left and the time are the same in every row, the jumbo one
        // included. Only the mark depends on the state.
        QVERIFY(parts.edited);
        QCOMPARE(parts.ttl, QStringLiteral("1 ч"));
        QCOMPARE(parts.time, QStringLiteral("12:30"));
    }

    void failedMarkRetries() {
        Message m = text("Не ушло", true);
        m.failed = true;
        Counts c;
        Host host(BubbleInputs{.msg = m}, actionsCounting(c));
        host.bubble->grab(); // paints the meta row, which places the mark
        // Only the size is used, since the click is in the body's own coordinates: 19 pixels in
        // from the right edge and 15 up from the bottom.
        const QRect body = host.bubble->body()->geometry();
        // The mark is the last thing of the meta row, at the bottom right inside the padding.
        QTest::mouseClick(host.bubble->body(), Qt::LeftButton, {},
                          QPoint(body.width() - 12 - 7, body.height() - 7 - 8));
        QCOMPARE(c.retries, 1);
    }

    // The meta row is drawn from a kept picture: a change of what it shows, of the row's width or of the
    // theme paints anew, as a bubble built with the new inputs paints.
    void keptPaintFollowsChanges_data() {
        QTest::addColumn<QString>("change");
        for (const char* change : {"time", "mark", "edited", "width", "theme"})
            QTest::newRow(change) << QString(change);
    }
    void keptPaintFollowsChanges() {
        QFETCH(QString, change);
        const QRgb accent = AppState::instance().accent();
        // Starts from a known theme, so that the switch to light in the "theme" row is a real
        // change.
        Theme::setCurrent(buildTheme(accent, Brightness::Dark));
        // A bare bubble (one emoji) paints only its meta row itself, on the theme's card colour.
        Message m =
            text(change == "theme" ? QStringLiteral("👍")
                 : change == "width" ? QStringLiteral("Длинный текст, который ляжет в несколько строк, "
                                                      "когда строка станет узкой")
                                     : QStringLiteral("Текст"),
                 true);
        Counts c;
        // The bubble's own painting, without its children (texts, pictures).
        const auto ownPaint = [](MessageBubble* bubble) {
            QImage image(bubble->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            // Empty flags leave out both the child widgets and the window background. What the
            // bubble does not paint stays transparent, so two images differ only where its own
            // painting does.
            bubble->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };
        Host host(BubbleInputs{.msg = m}, actionsCounting(c));
        // This first paint also gives the bubble a picture to keep. Without it the later paint
        // would have nothing outdated to reuse, and the test would prove nothing.
        const QImage before = ownPaint(host.bubble);
        int width = 600;
        if (change == "time")
            m.time = QStringLiteral("12:31");
        else if (change == "mark")
            m.read = true;
        else if (change == "edited")
            m.edited = true;
        else if (change == "width")
            width = 320;
        else
            Theme::setCurrent(buildTheme(accent, Brightness::Light));
        // The window keeps its width: only the row narrows.
        const auto place = [width](MessageBubble* bubble) {
            bubble->setGeometry(0, 0, width, bubble->heightForWidth(width));
        };
        // In the "width" and "theme" rows the message is the same as before, so the new painting
        // has to follow from the width or the theme alone.
        host.bubble->setInputs(BubbleInputs{.msg = m}, actionsCounting(c));
        place(host.bubble);
        const QImage after = ownPaint(host.bubble);
        // The reference is a bubble that has never painted before, given the same inputs, width
        // and theme, so it cannot hold an outdated picture.
        Host fresh(BubbleInputs{.msg = m}, actionsCounting(c));
        place(fresh.bubble);
        const QImage expected = ownPaint(fresh.bubble);
        // The theme is restored before the checks because a failed check returns from the function
        // at once and would leave the light theme to the tests that follow.
        Theme::setCurrent(buildTheme(accent, Brightness::Dark));
        // Shows that the change is visible at all. Without this, a change that paints nothing new
        // would satisfy the comparison below.
        QVERIFY(after != before);
        QCOMPARE(after, expected);
    }

    void reactionChips_data() {
        QTest::addColumn<bool>("ownBubble");
        QTest::addColumn<bool>("reactedByMe");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("border");
        const QColor accent = accentColor();
        // The fill depends on both the bubble's side and who reacted. The border appears only on
        // the user's own reaction: white on an own bubble, accent on a received one.
        QTest::newRow("mine on own") << true << true << withAlpha(Qt::white, 0.32) << QColor(Qt::white);
        QTest::newRow("mine on received") << false << true << withAlpha(accent, 0.22) << accent;
        QTest::newRow("others on own")
            << true << false << withAlpha(Qt::white, 0.14) << QColor(Qt::transparent);
        QTest::newRow("others on received")
            << false << false << withAlpha(subtleText(), 0.12) << QColor(Qt::transparent);
    }
    void reactionChips() {
        QFETCH(bool, ownBubble);
        QFETCH(bool, reactedByMe);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        QJsonArray reactions{QJsonObject{{"emoji", "🔥"}, {"mine", reactedByMe}}};
        ReactionChips chips(reactions, ownBubble, {});
        QCOMPARE(chips.count(), 1);
        QCOMPARE(chips.countAt(0), QStringLiteral("1")); // no count reads as one
        QCOMPARE(chips.lookAt(0).fill, fill);
        // Alpha is compared first, and the full colour only for a visible border, because the
        // colour channels of a transparent one do not matter.
        QCOMPARE(chips.lookAt(0).border.alpha(), border.alpha());
        if (border.alpha() > 0) QCOMPARE(chips.lookAt(0).border, border);
    }

    void chipTapReactsAndSealedShowsNone() {
        Message m = text("Ура", false);
        m.reactions =
            QJsonArray{QJsonObject{{"emoji", "👍"}, {"count", 3}}, QJsonObject{{"emoji", "🔥"}, {"count", 1}}};
        Counts c;
        Host host(BubbleInputs{.msg = m}, actionsCounting(c));
        ReactionChips* chips = host.bubble->chips();
        QVERIFY(chips);
        QCOMPARE(chips->countAt(0), QStringLiteral("3"));
        // Index 1 is the second chip, so the callback must receive the second emoji and not the
        // first. The rectangle depends on the width the chips are laid out in, hence the second
        // argument.
        QTest::mouseClick(chips, Qt::LeftButton, {}, chips->chipRect(1, chips->width()).center().toPoint());
        QCOMPARE(c.reacted, QStringList{"🔥"});

        // The reactions stay in the message. Only the sealed flag changes, and it alone must keep
        // the chips from being created.
        m.sealed = true;
        MessageBubble sealed(BubbleInputs{.msg = m}, actionsCounting(c));
        QVERIFY(!sealed.chips());
    }

    void gesturesOutsideSelection() {
        Counts c;
        Host host(BubbleInputs{.msg = text("Привет, как дела?", false)}, actionsCounting(c));
        QWidget* body = host.bubble->body();
        const QPoint corner(3, 3); // the padding, outside the text
        QTest::mouseDClick(body, Qt::LeftButton, {}, corner);
        QCOMPARE(c.quick, 1);
        // The context menu and the long press end in the same callback, so the count goes to 1
        // here and to 2 below.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, corner);
        QApplication::sendEvent(body, &menu);
        QCOMPARE(c.actions, 1);
        // The button stays down while QTRY_COMPARE runs the event loop, which lets the long press
        // timer fire. The release comes only after that.
        QTest::mousePress(body, Qt::LeftButton, {}, corner);
        QTRY_COMPARE(c.actions, 2); // long press
        QTest::mouseRelease(body, Qt::LeftButton, {}, corner);
    }

    // One click on a photo or a round note is the content's alone: the row's long press does not follow
    // it. A long press gives the menu, and its release opens nothing more.
    void contentClickIsOneThing_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("photo") << QStringLiteral("image");
        QTest::newRow("round note") << QStringLiteral("round");
        QTest::newRow("gift") << QStringLiteral("gift");
    }
    void contentClickIsOneThing() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.png"));
        // A real picture on disk gives the photo something to show and open without a network. The
        // directory object has to live until the test ends, as it deletes the file with itself.
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(file));
        Message m = text(QString(), true);
        m.kind = kind;
        m.localPath = file;
        if (kind == QLatin1String("gift"))
            m.extra = QJsonObject{{"gift", QJsonObject{{"gift", QJsonObject{{"title", "Роза"}}}}}};
        Counts c;
        QWidget window;
        window.resize(600, 500);
        // A photo opens its viewer as a new page, so the bubble needs a Navigator above it. With
        // one page pushed the depth is 1, which is the value checked later to see that nothing
        // else opened.
        auto* nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        auto* page = new QWidget;
        nav->push(page);
        auto* bubble = new MessageBubble(BubbleInputs{.msg = m}, actionsCounting(c), page);
        bubble->setGeometry(0, 0, 600, bubble->heightForWidth(600));
        window.show();
        QVERIFY(testsupport::waitExposed(&window));
        QWidget* content =
            kind == QLatin1String("image")   ? static_cast<QWidget*>(bubble->findChild<NetImage*>())
            : kind == QLatin1String("round") ? static_cast<QWidget*>(bubble->findChild<RoundNote*>())
                                             : static_cast<QWidget*>(bubble->findChild<GiftContent*>());
        QVERIFY(content);
        // The timer is found by its shape: a direct child of the bubble, single shot, 500 ms. If
        // the bubble's long press delay changes, the lookup finds nothing and the check below
        // fails.
        QTimer* longPress = nullptr;
        for (QTimer* t : bubble->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (t->isSingleShot() && t->interval() == 500) longPress = t;
        QVERIFY(longPress);
        const QPoint centre = content->rect().center();

        // Looking at the timer right after the click avoids waiting out the 500 ms to learn
        // whether the menu would have followed.
        QTest::mouseClick(content, Qt::LeftButton, {}, centre);
        QVERIFY2(!longPress->isActive(), "the click left the row's long press running");
        if (kind == QLatin1String("image")) {
            // The viewer is closed again and the depth awaited, so that the last check of the
            // depth speaks of the long press alone.
            QTRY_VERIFY(qobject_cast<ImageViewer*>(nav->top()));
            QVERIFY(nav->pop());
            QTRY_COMPARE(nav->depth(), 1);
        }
        QCOMPARE(c.actions, 0);

        QTest::mousePress(content, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(c.actions, 1); // the long press
        QTest::mouseRelease(content, Qt::LeftButton, {}, centre);
        // Delivers anything the release may have queued, so that a page opened late would still
        // show in the depth.
        QCoreApplication::processEvents();
        QCOMPARE(nav->depth(), 1);
    }

    void selectionTapTogglesAndIgnoresGestures() {
        Counts c;
        BubbleInputs in{.msg = text("Привет", false), .selecting = true};
        Host host(in, actionsCounting(c));
        QWidget* body = host.bubble->body();
        const QPoint inBody = body->geometry().center();
        // What a person clicks there: whatever widget lies on top at that point.
        QWidget* top = host.window.childAt(inBody);
        // While selecting, the widget on top lies outside the body's tree, so a click cannot reach
        // the body or its text. Sending the click to the body directly would bypass what is tested
        // here.
        QVERIFY(top && top != body && !body->isAncestorOf(top));
        // Event positions are relative to the widget that receives them, so the window point is
        // converted.
        const QPoint local = top->mapFrom(&host.window, inBody);
        QTest::mouseClick(top, Qt::LeftButton, {}, local);
        QCOMPARE(c.toggles, 1);
        // Only the quick reaction is checked after the double click. The toggle count is not
        // looked at again.
        QTest::mouseDClick(top, Qt::LeftButton, {}, local);
        QCOMPARE(c.quick, 0);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, local);
        QApplication::sendEvent(top, &menu);
        // Calls the drag directly, past the 60 pixels that would otherwise arm a reply. Neither a
        // reply nor a haptic may come of it.
        host.bubble->dragUpdate(-80);
        host.bubble->dragEnd();
        QCOMPARE(c.replies, 0);
        QCOMPARE(c.actions, 0);
        QCOMPARE(Haptics::instance().total(), 0);
    }

    void swipe_data() {
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<int>("haptics");
        QTest::addColumn<int>("replies");
        // Moves are increments that add up. -30 and -29 make -59, one short of arming; the next
        // row reaches -60, which already counts.
        QTest::newRow("-59 springs back") << QList<double>{-30, -29} << 0 << 0;
        QTest::newRow("-60 replies") << QList<double>{-30, -30} << 1 << 1;
        // -70 twice would be -140 but stops at -90, and the further -10 changes nothing. The
        // haptic marks the crossing of -60 and is not repeated.
        QTest::newRow("past -90 clamps, one haptic") << QList<double>{-70, -70, -10} << 1 << 1;
        // -65 arms the reply and gives the haptic; +10 brings the offset to -55 and disarms it.
        // The haptic has been given, but letting go sends no reply.
        QTest::newRow("back above -60 disarms") << QList<double>{-65, 10} << 1 << 0;
        QTest::newRow("rightward does nothing") << QList<double>{40} << 0 << 0;
    }
    void swipe() {
        QFETCH(QList<double>, moves);
        QFETCH(int, haptics);
        QFETCH(int, replies);
        Counts c;
        Host host(BubbleInputs{.msg = text("Ответь мне", false)}, actionsCounting(c));
        for (double dx : moves) {
            host.bubble->dragUpdate(dx);
            // Offsets to the left are negative, so kSwipeMax is the lower bound and 0 the upper
            // one. This is checked after each move, not only at the end.
            QVERIFY(host.bubble->swipeOffset() >= MessageBubble::kSwipeMax &&
                    host.bubble->swipeOffset() <= 0);
        }
        // Counted before the drag ends, because the haptic belongs to the crossing and not to the
        // release.
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Light), haptics);
        host.bubble->dragEnd();
        QCOMPARE(c.replies, replies);
        // Letting go returns the offset to zero and clears the armed state, whether or not a reply
        // was sent.
        QCOMPARE(host.bubble->swipeOffset(), 0.0);
        QVERIFY(!host.bubble->swipeArmed());
    }

    void swipeByMouseAndNoSwipeWithoutAction() {
        Counts c;
        Host host(BubbleInputs{.msg = text("Свайп", false)}, actionsCounting(c));
        QWidget* body = host.bubble->body();
        const QPoint start(3, 3);
        QTest::mousePress(body, Qt::LeftButton, {}, start);
        // Eight steps of 10 pixels move the pointer 80 to the left, which leaves 20 beyond the
        // threshold. The pointer passes the body's left edge on the way, but the events still go
        // to the body.
        for (int x = 1; x <= 8; ++x)
            QTest::mouseMove(body, start - QPoint(x * 10, 0));
        QTest::mouseRelease(body, Qt::LeftButton, {}, start - QPoint(80, 0));
        QCOMPARE(c.replies, 1);

        Counts none;
        // Without a reply action the row does not move at all, rather than moving and then
        // springing back.
        Host still(BubbleInputs{.msg = text("Без ответа", false)}, actionsCounting(none, false));
        still.bubble->dragUpdate(-80);
        QCOMPARE(still.bubble->swipeOffset(), 0.0);
    }

    void jumboIsBareAndLargeUnlessAReply() {
        Counts c;
        MessageBubble jumbo(BubbleInputs{.msg = text("👍👍👍", true)}, actionsCounting(c));
        QVERIFY(jumbo.jumbo() && jumbo.bare());
        QCOMPARE(jumbo.content()->objectName(), QStringLiteral("jumbo"));
        Message reply = text("👍", true);
        // A single emoji would be jumbo by itself, but being a reply makes it an ordinary bubble
        // with a background. The text of the quote is passed separately in the inputs.
        reply.replyToId = "m0";
        MessageBubble quoted(BubbleInputs{.msg = reply, .replyPreview = QStringLiteral("Сообщение удалено")},
                             actionsCounting(c));
        QVERIFY(!quoted.jumbo() && !quoted.bare());
    }
};

// The test class uses Q_OBJECT inside a .cpp file, so the generated moc code has to be included
// below, after the full class definition.
QUORVANE_TEST(ConversationBubbleTest)
#include "bubble_test.moc"
