/*
 * Drives the story editor with simulated mouse, wheel, touch and key input, then compares the
 * overlay records, chips and haptic counts with what each gesture should leave behind. A fresh
 * demo server and fake media are set up before every test and dropped after it. Each test opens
 * its own ComposeWindow as a local, so the window is gone before cleanup takes the fakes away.
 * Positions in the records are fractions of the media rectangle, while the pointer works in screen
 * pixels, so expected values are converted through mediaRect().
 */
#include "compose_fixture.h"
#include "test_registry.h"

using namespace composetest;

// The editor screen: overlays moved, scaled, turned and deleted by pointer, chips and lifetimes.
class StoryComposeScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every data row as well as every plain test. The haptic counters belong to a
    // shared instance and would otherwise carry over from the test before.
    void init() {
        m_server = aliceWithStories();
        m_media.emplace();
        Haptics::instance().resetCounts();
    }
    void cleanup() {
        // Torn down in the reverse order of init: the fake services are withdrawn first, then the
        // server.
        m_media.reset();
        m_server.reset();
    }

    void pictureFillsTheScreenWithChrome() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        QCOMPARE(s->geometry().size(), w.nav()->size());
        // A 9:16 picture in a 420 × 760 window: fitted by width, centred.
        QCOMPARE(s->mediaRect().width(), double(s->width()));
        // The fitted height is 420 × 1280 / 720, about 747 px, which leaves a narrow band above
        // and below; the tolerance allows for rounding.
        QVERIFY(std::abs(s->mediaRect().center().y() - s->height() / 2.0) < 1);
        QVERIFY(s->topBar()->isVisible());
        QVERIFY(s->bottomPanel()->isVisible());
        QVERIFY(!s->deleteTarget()->isVisible());
        QCOMPARE(s->publishButton()->text(), QStringLiteral("Опубликовать"));
        QCOMPARE(s->audienceChip()->label(), QStringLiteral("Все"));
        // One tap steps to the next audience; the stored value and the label on the chip are
        // checked separately.
        w.tap(s->audienceChip());
        QCOMPARE(s->audience(), QStringLiteral("contacts"));
        QCOMPARE(s->audienceChip()->label(), QStringLiteral("Контакты"));
        w.tap(s->chip(QStringLiteral("В профиль")));
        QVERIFY(s->pinned());
        QVERIFY(s->chip(QStringLiteral("В профиль"))->selected());
    }

    // One finger only moves; x and y stay inside the media whatever the pointer does.
    void dragKeepsThePositionInsideTheMedia_data() {
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // Both offsets go far beyond the media. From the middle, 0.5 − 900 / 420 is about −1.6,
        // which must be held at 0; the second row does the same at 1.
        QTest::newRow("far up and left") << QPointF(-900, -1500) << 0.0 << 0.0;
        QTest::newRow("far down and right") << QPointF(900, 1500) << 1.0 << 1.0;
    }
    void dragKeepsThePositionInsideTheMedia() {
        QFETCH(QPointF, by);
        QFETCH(double, x);
        QFETCH(double, y);
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s && w.addEmoji(0));
        const QPointF from = w.centreOf(0);
        w.press(from);
        // A short first move is enough to start the drag. The bottom panel then hides and the bin
        // appears, while the top bar slides out above the edge, which is why its geometry is
        // checked and not its visibility.
        w.moveTo(from + QPointF(10, 10));
        QVERIFY(s->dragging().has_value());
        QVERIFY(!s->bottomPanel()->isVisible());
        QVERIFY(s->deleteTarget()->isVisible());
        QVERIFY(s->topBar()->geometry().bottom() < 0);
        w.moveTo(from + by / 2);
        w.moveTo(from + by);
        // Released with the pointer well outside the window, so the end of the gesture must not
        // depend on where it happens.
        w.release(from + by);
        const QJsonObject record = s->overlays().first();
        QCOMPARE(record.value("x").toDouble(), x);
        QCOMPARE(record.value("y").toDouble(), y);
        QCOMPARE(record.value("scale").toDouble(), 1.0);
        QCOMPARE(record.value("rot").toDouble(), 0.0);
        QVERIFY(!s->dragging());
        QVERIFY(s->bottomPanel()->isVisible());

        // A small drag follows the pointer over the media.
        const QPointF start = w.centreOf(0);
        const double x0 = s->overlays().first().value("x").toDouble();
        // The drag goes inward, since an outward one would be held at the edge. 42 px of a 420 px
        // wide picture is 0.1, so x goes from 0 to 0.1 or from 1 to 0.9.
        w.drag(start, start + QPointF(x == 0 ? 42 : -42, 0));
        QCOMPARE(s->overlays().first().value("x").toDouble(),
                 x0 + (x == 0 ? 42 : -42) / s->mediaRect().width());
    }

    // The wheel scales within 0.35..4 from the base; Shift+wheel turns without bound.
    void wheelScalesWithinBoundsAndTurnsWithoutBound() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s && w.addEmoji(0));
        // Each notch multiplies the scale by 1.1, so three give 1.331.
        w.wheel(w.centreOf(0), 3);
        // A wheel has no release, so the gesture stays open after the last notch and ends by
        // itself a little later. The waits for dragging() to clear below rely on this.
        QVERIFY(s->dragging().has_value());
        QVERIFY(std::abs(s->overlays().first().value("scale").toDouble() - std::pow(1.1, 3)) < 1e-9);
        for (int i = 0; i < 40; ++i)
            w.wheel(w.centreOf(0), 1);
        // 43 notches in all would be about 60 times the size, so the upper bound must have held.
        QCOMPARE(s->overlays().first().value("scale").toDouble(), 4.0);
        QTRY_VERIFY(!s->dragging());
        QVERIFY(s->bottomPanel()->isVisible());

        for (int i = 0; i < 60; ++i)
            w.wheel(w.centreOf(0), -1);
        // Sixty notches down from 4 would leave about 0.013, so the lower bound holds here.
        QCOMPARE(s->overlays().first().value("scale").toDouble(), 0.35);
        QTRY_VERIFY(!s->dragging());

        // With Shift a notch turns by π / 12, or 15°, and leaves the scale alone.
        for (int i = 0; i < 30; ++i)
            w.wheel(w.centreOf(0), 1, Qt::ShiftModifier);
        QTRY_VERIFY(!s->dragging());
        // A new gesture adds to the angle already there.
        for (int i = 0; i < 6; ++i)
            w.wheel(w.centreOf(0), 1, Qt::ShiftModifier);
        QTRY_VERIFY(!s->dragging());
        const QJsonObject record = s->overlays().first();
        // 30 and 6 notches make 36 × 15° = 540°. The angle is stored whole, not wrapped to a
        // single turn, and the second gesture continues from the first.
        QVERIFY(std::abs(record.value("rot").toDouble() - 36 * M_PI / 12) < 1e-9);
        QCOMPARE(record.value("scale").toDouble(), 0.35);
        QCOMPARE(record.value("x").toDouble(), 0.5);
    }

    // Two fingers spread and turn: the same steps as the wheel, with the focal point moving the overlay.
    void twoFingersMoveScaleAndTurn() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s && w.addEmoji(0));
        QPointingDevice* device = QTest::createTouchDevice();
        const QPointF centre = w.centreOf(0);
        // Touch events are given to the window, so points on the screen widget are mapped to it.
        // Rounding to whole pixels is why the checks below use tolerances.
        const auto at = [&](QPointF p) { return s->mapTo(w.window.get(), p.toPoint()); };
        // The event is sent when the temporary sequence is destroyed at the end of the statement,
        // so both fingers arrive together in one event.
        QTest::touchEvent(w.window.get(), device)
            .press(0, at(centre - QPointF(20, 0)))
            .press(1, at(centre + QPointF(20, 0)));
        // Twice as far apart, turned a quarter, the middle 10 px lower.
        QTest::touchEvent(w.window.get(), device)
            .move(0, at(centre + QPointF(0, 10) - QPointF(0, 40)))
            .move(1, at(centre + QPointF(0, 10) + QPointF(0, 40)));
        QVERIFY(s->dragging().has_value());
        QTest::touchEvent(w.window.get(), device)
            .release(0, at(centre + QPointF(0, 10) - QPointF(0, 40)))
            .release(1, at(centre + QPointF(0, 10) + QPointF(0, 40)));
        QVERIFY(!s->dragging());
        const QJsonObject record = s->overlays().first();
        // The fingers go from 40 px apart to 80, which doubles the scale. The second finger moves
        // from right of the first to below it, a turn of +90° with y pointing down.
        QVERIFY(std::abs(record.value("scale").toDouble() - 2.0) < 0.01);
        QVERIFY(std::abs(record.value("rot").toDouble() - M_PI / 2) < 0.01);
        // The midpoint drops by 10 px of about 747, so y rises by roughly 0.013.
        QVERIFY(std::abs(record.value("y").toDouble() - (0.5 + 10 / s->mediaRect().height())) < 0.002);
    }

    // Releasing over the bin removes exactly the dragged overlay; every crossing clicks.
    void releaseOverTheTargetRemovesTheDraggedOverlay() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        // Spread out so each is under the pointer alone.
        QVERIFY(s && w.addEmoji(0));
        // New emoji arrive in the middle, so the first is moved away before two more are added
        // there. Dragging the last one off then leaves the second alone at the centre.
        w.drag(w.centreOf(0), w.centreOf(0) + QPointF(-120, -200));
        QVERIFY(w.addEmoji(1) && w.addEmoji(2));
        w.drag(w.centreOf(2), w.centreOf(2) + QPointF(120, -200));
        // Setting up the overlays may already have counted haptics; from here on only the drag is
        // measured.
        Haptics::instance().resetCounts();
        // Remembered by its emoji, because indexes shift once a record is removed.
        const QString middle = s->overlays().at(1).value("emoji").toString();

        const QPointF from = w.centreOf(1);
        const QPointF bin = s->trashCentre();
        w.press(from);
        // Starts the drag before the jump to the bin.
        w.moveTo(from + QPointF(0, 20));
        w.moveTo(bin);
        QVERIFY(s->overTrash());
        QVERIFY(s->deleteTarget()->over());
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Selection), 1);
        // Far enough to leave the bin, which clicks again just as entering did.
        w.moveTo(bin - QPointF(0, 160));
        QVERIFY(!s->overTrash());
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Selection), 2);
        // 30 px off the centre still counts as over the bin, so the target is wider than its
        // middle point. This is the third crossing.
        w.moveTo(bin + QPointF(30, 0));
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Selection), 3);
        // Saved before the release, while the overlay is still held over the bin.
        w.save(QStringLiteral("story_compose_drag_over_target_dark"));
        w.release(bin + QPointF(30, 0));

        QCOMPARE(s->overlays().size(), 2);
        // Records and views are parallel lists and must shrink together, or centreOf would point
        // at the wrong overlay.
        QCOMPARE(s->overlayViews().size(), 2);
        for (const QJsonObject& record : s->overlays())
            QVERIFY(record.value("emoji").toString() != middle);
        // The removal itself gives one medium tap, apart from the selection clicks of the
        // crossings.
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Medium), 1);
        QVERIFY(!s->deleteTarget()->isVisible());

        // Released away from the bin: nothing goes.
        w.drag(w.centreOf(0), w.centreOf(0) + QPointF(0, 40));
        QCOMPARE(s->overlays().size(), 2);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Medium), 1);
    }

    // Weather from the server without a position, then glass → solid → minimal → glass by clicks.
    void weatherChipCyclesItsLookBackToGlass() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        m_server->clearRequests();
        // Waiting for the coroutine means the server has answered and the chip is placed before
        // the checks. The fake position is empty here.
        await(s->_addWeather());
        QCOMPARE(s->overlays().size(), 1);
        QJsonObject record = s->overlays().first();
        QCOMPARE(record.value("type").toString(), QStringLiteral("weather"));
        QCOMPARE(record.value("y").toDouble(), 0.3);
        QCOMPARE(record.value("style").toString(), QStringLiteral("glass"));
        const QList<QString> looks{"solid", "minimal", "glass"};
        for (const QString& look : looks) {
            // A press and release with no move between them counts as a tap on the overlay, not a
            // drag.
            w.click(w.centreOf(0));
            QCOMPARE(s->overlays().first().value("style").toString(), look);
        }
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Selection), 4); // the chip's arrival, then 3 taps
    }

    // A text edited blank is removed; a cancelled edit keeps the record as it was.
    void textEditedBlankIsRemovedAndCancelKeepsIt() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s && w.addText(QStringLiteral("Привет")));
        // The whole record is kept, so the check after Esc covers every field and not just the
        // text.
        const QJsonObject added = s->overlays().first();
        QCOMPARE(added.value("text").toString(), QStringLiteral("Привет"));
        QCOMPARE(added.value("y").toDouble(), 0.42);
        QCOMPARE(added.value("style").toString(), QStringLiteral("plain"));

        // Cancelled with Esc: unchanged.
        w.click(w.centreOf(0));
        QTRY_VERIFY(w.editor());
        QCOMPARE(w.editor()->text(), QStringLiteral("Привет"));
        w.typeText(w.editor()->input(), QStringLiteral("!!"));
        QTest::keyClick(w.editor(), Qt::Key_Escape);
        QTRY_VERIFY(!w.editor());
        QCOMPARE(s->overlays().size(), 1);
        QCOMPARE(s->overlays().first(), added);

        // Edited: merged into the record, keeping its place.
        w.drag(w.centreOf(0), w.centreOf(0) + QPointF(30, 30));
        const QJsonObject moved = s->overlays().first();
        w.click(w.centreOf(0));
        QTRY_VERIFY(w.editor());
        w.tap(w.editor()->styleButton());
        // The spaces around the word show the trimming: only the inner one survives in "Привет
        // мир".
        w.typeText(w.editor()->input(), QStringLiteral(" мир "));
        w.tap(w.editor()->doneButton());
        QTRY_VERIFY(!w.editor());
        QCOMPARE(s->overlays().first().value("text").toString(), QStringLiteral("Привет мир"));
        QCOMPARE(s->overlays().first().value("style").toString(), QStringLiteral("box"));
        QCOMPARE(s->overlays().first().value("x"), moved.value("x"));

        // Edited to spaces only: removed.
        w.click(w.centreOf(0));
        QTRY_VERIFY(w.editor());
        // The old text has to go first, since typing adds to what is already in the field.
        w.editor()->input()->selectAll();
        QTest::keyClick(w.editor()->input(), Qt::Key_Backspace);
        w.typeText(w.editor()->input(), QStringLiteral("   "));
        w.tap(w.editor()->doneButton());
        // Finishing an edit of an existing overlay with nothing but spaces deletes it, and its
        // view goes too.
        QTRY_COMPARE(s->overlays().size(), 0);
        QCOMPARE(s->overlayViews().size(), 0);

        // A new text of spaces adds nothing.
        w.tap(s->tool(QStringLiteral("Текст")));
        QTRY_VERIFY(w.editor());
        w.typeText(w.editor()->input(), QStringLiteral("  "));
        w.tap(w.editor()->doneButton());
        // With no new overlay to wait for, the closing of the editor marks the moment when the
        // count can be checked.
        QTRY_VERIFY(!w.editor());
        QCOMPARE(s->overlays().size(), 0);
    }

    // A free account sees locks on 6, 12 and 48 h; a locked chip opens the premium sheet and changes nothing.
    void lifetimeChipsLockForAFreeAccount_data() {
        QTest::addColumn<bool>("premium");
        QTest::newRow("free") << false;
        QTest::newRow("premium") << true;
    }
    void lifetimeChipsLockForAFreeAccount() {
        QFETCH(bool, premium);
        // Set before the window opens, so the chips are built for the right kind of account.
        testsupport::applyPremium(premium);
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        // The 24 hour chip is the default and is open to both accounts; with premium none of the
        // four is locked.
        for (int h : {6, 12, 24, 48})
            QCOMPARE(s->chip(QStringLiteral("%1 ч").arg(h))->locked(), !premium && h != 24);
        QVERIFY(s->chip(QStringLiteral("24 ч"))->selected());
        w.tap(s->chip(QStringLiteral("12 ч")));
        if (premium) {
            QCOMPARE(s->hours(), 12);
            QVERIFY(s->chip(QStringLiteral("12 ч"))->selected());
            QVERIFY(!s->chip(QStringLiteral("24 ч"))->selected());
        } else {
            // The gate appears some time after the tap, so it is waited for. The choice must still
            // be 24 hours while it is shown.
            QTRY_VERIFY(w.window->findChild<QWidget*>(QStringLiteral("premiumGate")));
            QCOMPARE(s->hours(), 24);
            QVERIFY(s->chip(QStringLiteral("24 ч"))->selected());
            QVERIFY(!s->chip(QStringLiteral("12 ч"))->selected());
        }
    }

    // The video loops muted under music; the close button pops the page.
    void videoPlaysAndTheCloseButtonCloses() {
        ComposeWindow w;
        // The file need not exist, because the fake video ignores its address. A path that is not
        // empty also keeps open() from drawing a picture.
        StoryComposeScreen* s = w.open(QStringLiteral("video"), QStringLiteral("/nowhere/clip.mp4"));
        QVERIFY(s);
        QTRY_VERIFY(s->video());
        // A guarded pointer, so the last check can see that closing the page deleted the video.
        QPointer<FakeStoryVideo> video = m_media->videos.last();
        QVERIFY(video->playing());
        QCOMPARE(video->volume(), 1.0);
        // Runs 10 ms past the end. Looping means it plays again from a position inside the clip.
        video->advance(video->duration + 10);
        QTRY_VERIFY(video->playing());
        QVERIFY(video->positionMs() < video->duration);
        // The fake frame is 640 × 360, so it too is fitted by width, at about 236 px high in a 420
        // px window. The size is waited for, as it is known only once the video has loaded.
        QTRY_VERIFY(s->mediaRect().width() == s->width());
        w.tap(s->closeButton());
        QTRY_VERIFY(!w.screen());
        QTRY_VERIFY(!video);
    }

    void screenshots() {
        // Each theme is shown in a narrow and a wide window, with text, emoji, weather and music
        // together.
        for (bool light : {false, true}) {
            AppState::instance().setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
            for (QSize size : {QSize(400, 760), QSize(900, 760)}) {
                ComposeWindow w(size);
                StoryComposeScreen* s = w.open();
                QVERIFY(s && w.addText(QStringLiteral("Летний вечер")) && w.addEmoji(0));
                // Index 1 is the emoji, since the text was added first.
                w.drag(w.centreOf(1), w.centreOf(1) + QPointF(-90, 150));
                await(s->_addWeather());
                // The answer has to be in place before the pick starts, as the fake picker reads
                // it at that moment.
                m_media->pickedFile = makeFile(w.folder.path(), QStringLiteral("Закат у моря.mp3"), 2048);
                await(s->_pickMusicFile());
                w.tap(s->chip(QStringLiteral("В профиль")));
                const QString name = QStringLiteral("story_compose_%1_%2")
                                         .arg(light ? "light" : "dark")
                                         .arg(size.width() < 600 ? "narrow" : "wide");
                w.save(name);
                if (size.width() < 600) {
                    const QPointF from = w.centreOf(1);
                    w.press(from);
                    w.moveTo(from + QPointF(0, 20));
                    w.moveTo(s->trashCentre());
                    w.save(QStringLiteral("story_compose_drag_over_target_%1").arg(light ? "light" : "dark"));
                    // Let go at the starting point and not over the bin, so the gesture ends
                    // without deleting the emoji.
                    w.release(from);
                }
            }
        }
    }

private:
    std::unique_ptr<TestServer> m_server;
    // Optional so that init can build it in place for each test; its lambdas hold its address.
    std::optional<FakeComposeMedia> m_media;
};

QUORVANE_TEST(StoryComposeScreenTest)
#include "compose_screen_test.moc"
