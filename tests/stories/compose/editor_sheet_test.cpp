/*
 * Drives the text editor and the sticker sheet through a real compose window, against a local test
 * server and a fake media layer. The editor tests check where its values start, how its buttons
 * cycle, and the answer handed back through a coroutine; the sheet tests tap a tile or row and
 * read the record that lands in the screen's overlays. The server is set up before the fake media
 * and torn down after it. The sheet's clock and picture loader are static hooks, so a test sets
 * them before opening the window and cleanup clears them.
 */
#include "compose_fixture.h"
#include "test_registry.h"

using namespace composetest;

// The text editor over the composer: its answer, its starting values, its cycles and live preview.
class StoryTextEditorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_server = aliceWithStories();
        m_media.emplace();
    }
    // QtTest runs cleanup after a failed test too, so both objects go away here whatever happened,
    // the fake media before the server.
    void cleanup() {
        m_media.reset();
        m_server.reset();
    }

    // An overlay without style or font starts at "plain" and "Manrope"; one with them keeps them.
    void startsFromTheRecord_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("color");
        // Holds only type and text, so style, font and colour must all come from the editor's
        // defaults.
        QTest::newRow("bare") << QJsonObject{{"type", "text"}, {"text", "Hi"}} << "plain"
                              << "Manrope"
                              << "#FFFFFF";
        QTest::newRow("styled") << QJsonObject{{"type", "text"},
                                               {"text", "Hi"},
                                               {"style", "neon"},
                                               {"font", "Caveat"},
                                               {"color", "#FF4D6D"}}
                                << "neon"
                                << "Caveat"
                                << "#FF4D6D";
        // Values of the wrong JSON type count as missing: the number 3 as style gives "plain", an
        // array as font gives "Manrope", and the absent colour gives "#FFFFFF".
        QTest::newRow("wrong kinds")
            << QJsonObject{{"type", "text"}, {"text", 5}, {"style", 3}, {"font", QJsonArray{}}} << "plain"
            << "Manrope"
            << "#FFFFFF";
    }
    void startsFromTheRecord() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, style);
        QFETCH(QString, font);
        QFETCH(QString, color);
        QWidget host;
        host.resize(400, 700);
        TextEditor editor(record, &host);
        QCOMPARE(editor.style(), style);
        QCOMPARE(editor.font(), font);
        QCOMPARE(editor.color(), color);
        // The row with text 5 expects an empty string, not "5": a value that is not a string is
        // dropped rather than converted.
        QCOMPARE(editor.text(),
                 record.value("text").isString() ? record.value("text").toString() : QString());
    }

    // The answer is {text trimmed, style, font, color}; the buttons cycle and wrap; one thick circle.
    void answersItsChoicesAfterCycling() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        // Two levels of optional: the outer one is empty until the coroutine finishes, the inner
        // one would be empty if the editor closed without an answer. A single optional could not
        // tell "still open" from "closed with nothing".
        std::optional<std::optional<QJsonObject>> answer;
        // Named: the coroutine keeps referring to the lambda's captures.
        auto waitForAnswer = [&]() -> QCoro::Task<> { answer = co_await TextEditor::run(s, QJsonObject()); };
        // The coroutine runs up to its first suspension and waits there while the editor is open,
        // so the test can go on tapping; the answer is filled in only after "done".
        auto running = waitForAnswer();
        QTRY_VERIFY(w.editor());
        TextEditor* editor = w.editor();
        // No text yet, so there is no preview object at all. It must be checked for null before
        // its record is read.
        QVERIFY(!editor->preview());
        w.typeText(editor->input(), QStringLiteral("  Море "));
        QVERIFY(editor->preview());
        // The preview already shows the trimmed text, while the input still holds the spaces as
        // typed.
        QCOMPARE(editor->preview()->record().text(), QStringLiteral("Море"));
        for (int i = 0; i < 8; ++i) // seven styles: eight steps come round to the second
            w.tap(editor->styleButton());
        // Counting from "plain" at index 0, eight taps give 8 mod 7 = 1, which is "box". Stopping
        // one step past the wrap proves both the wrap and that stepping goes on after it.
        QCOMPARE(editor->style(), QStringLiteral("box"));
        for (int i = 0; i < 5; ++i)
            w.tap(editor->fontButton());
        // Five taps return to the starting font, so the list has five entries; the sixth tap then
        // gives the second one, "Unbounded".
        QCOMPARE(editor->font(), QStringLiteral("Manrope"));
        w.tap(editor->fontButton());
        QCOMPARE(editor->font(), QStringLiteral("Unbounded"));
        QCOMPARE(editor->selectedColour(), 0);
        w.tap(editor->colourCircle(2));
        // The second tap on the same circle must leave it selected: choosing a colour is not a
        // toggle.
        w.tap(editor->colourCircle(2));
        QCOMPARE(editor->selectedColour(), 2);
        QCOMPARE(editor->color(), QStringLiteral("#FF4D6D"));
        // The preview follows the style button live, without waiting for "done".
        QCOMPARE(editor->preview()->record().style(), QStringLiteral("box"));
        w.save(QStringLiteral("story_text_editor_dark"));
        AppState::instance().setThemeMode(ThemeMode::Light);
        w.save(QStringLiteral("story_text_editor_light"));

        // Blank again: the preview goes, the input stays.
        editor->input()->selectAll();
        QTest::keyClick(editor->input(), Qt::Key_Backspace);
        // Three spaces are input but trim to nothing, so this checks that the preview depends on
        // the trimmed text and not on the field being empty.
        w.typeText(editor->input(), QStringLiteral("   "));
        QVERIFY(!editor->preview());
        QVERIFY(editor->input()->isVisible());
        w.typeText(editor->input(), QStringLiteral("Море"));
        w.tap(editor->doneButton());
        QTRY_VERIFY(answer.has_value());
        // The inner optional must be filled as well; only then is the double dereference below
        // valid.
        QVERIFY(answer->has_value());
        const QJsonObject expected{
            {"text", "Море"}, {"style", "box"}, {"font", "Unbounded"}, {"color", "#FF4D6D"}};
        QCOMPARE(**answer, expected);
    }

    // An unknown name and the last name in the list lead to the same place by different ways:
    // "sparkle" is not found and falls back to the first, while "typewriter" is the last and wraps
    // round. Fonts behave alike with "Comic" and "JetBrains Mono".
    void aStyleOrFontNotInTheListGoesToTheFirst() {
        QCOMPARE(TextEditor::nextStyle(QStringLiteral("sparkle")), QStringLiteral("plain"));
        QCOMPARE(TextEditor::nextStyle(QStringLiteral("typewriter")), QStringLiteral("plain"));
        QCOMPARE(TextEditor::styleLabel(QStringLiteral("sparkle")), QStringLiteral("Обычный"));
        QCOMPARE(TextEditor::nextFont(QStringLiteral("Comic")), QStringLiteral("Manrope"));
        QCOMPARE(TextEditor::nextFont(QStringLiteral("JetBrains Mono")), QStringLiteral("Manrope"));
    }

    // At most 200 characters, typed or pasted.
    void textIsCutAtTwoHundred() {
        QWidget host;
        host.resize(400, 700);
        TextEditor editor(QJsonObject{}, &host);
        // Set in one call, as a paste would be, so a limit that looked only at key presses would
        // miss it: 260 characters go in and 200 remain.
        editor.input()->setPlainText(QString(260, QLatin1Char('a')));
        QCOMPARE(editor.text().size(), 200);
    }

private:
    std::unique_ptr<TestServer> m_server;
    std::optional<FakeComposeMedia> m_media;
};

// The sticker sheet: its three tabs, what each tile answers, the time map.
class StoryStickerSheetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_server = aliceWithStories();
        m_media.emplace();
    }
    void cleanup() {
        // These hooks belong to the class, not to one sheet, so a fixed clock or loader left in
        // place would carry over into the next test.
        StickerSheet::setClockForTests({});
        StickerSheet::setPictureLoaderForTests({});
        m_media.reset();
        m_server.reset();
    }

    void timeMapReadsTheLocalTime_data() {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("date");
        // Hours and minutes are padded to two digits but the day is not: 9:05 on the 7th gives
        // "09:05" and "7 марта". The other rows cover both ends of the day, 00:00 and 23:59.
        QTest::newRow("morning in March") << QDateTime(QDate(2026, 3, 7), QTime(9, 5)) << "09:05"
                                          << "7 марта";
        QTest::newRow("midnight in May") << QDateTime(QDate(2026, 5, 31), QTime(0, 0)) << "00:00"
                                         << "31 мая";
        QTest::newRow("evening in December") << QDateTime(QDate(2026, 12, 1), QTime(23, 59)) << "23:59"
                                             << "1 декабря";
    }
    void timeMapReadsTheLocalTime() {
        QFETCH(QDateTime, at);
        QFETCH(QString, time);
        QFETCH(QString, date);
        const QJsonObject map = storyTimeMap(at);
        QCOMPARE(map.value("type").toString(), QStringLiteral("time"));
        QCOMPARE(map.value("time").toString(), time);
        QCOMPARE(map.value("date").toString(), date);
        QCOMPARE(map.value("style").toString(), QStringLiteral("glass"));
    }

    // The "Время" row adds a time chip of the moment the sheet was drawn.
    void timeWidgetAddsTheChip() {
        // Set before the sheet is opened, because the time is read when the sheet is drawn and not
        // when the row is tapped.
        StickerSheet::setClockForTests([] { return QDateTime(QDate(2026, 3, 7), QTime(9, 5)); });
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        w.tap(s->tool(QStringLiteral("Стикеры")));
        QTRY_VERIFY(w.stickerSheet());
        QCOMPARE(w.stickerSheet()->tab(), 0);
        w.tap(w.stickerSheet()->tabButton(2));
        QCOMPARE(w.stickerSheet()->tab(), 2);
        QTRY_VERIFY(w.sheetItem(QStringLiteral("Время")));
        w.save(QStringLiteral("story_sticker_sheet_widgets_dark"));
        w.tap(w.sheetItem(QStringLiteral("Время")));
        QTRY_COMPARE(s->overlays().size(), 1);
        const QJsonObject record = s->overlays().first();
        QCOMPARE(record.value("type").toString(), QStringLiteral("time"));
        QCOMPARE(record.value("time").toString(), QStringLiteral("09:05"));
        QCOMPARE(record.value("date").toString(), QStringLiteral("7 марта"));
        QCOMPARE(record.value("x").toDouble(), 0.5);
        QCOMPARE(record.value("y").toDouble(), 0.5);
        // The sheet opens on the stickers tab again.
        w.tap(s->tool(QStringLiteral("Стикеры")));
        QTRY_VERIFY(w.stickerSheet());
        QCOMPARE(w.stickerSheet()->tab(), 0);
    }

    // A picture missing from the assets leaves its tile empty, and the tile still answers.
    void missingPictureLeavesAnEmptyTileThatStillAnswers() {
        // A null QImage stands for the missing picture. Other ids get a plain orange square, so a
        // drawn picture is easy to tell from an empty tile by one pixel.
        StickerSheet::setPictureLoaderForTests([](const QString& id) {
            if (id == QLatin1String("st_fire")) return QImage();
            QImage picture(96, 96, QImage::Format_ARGB32_Premultiplied);
            picture.fill(QColor(0xFF, 0x9F, 0x1C));
            return picture;
        });
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        w.tap(s->tool(QStringLiteral("Стикеры")));
        QTRY_VERIFY(w.stickerSheet());
        Pressable* fire = nullptr;
        for (Pressable* tile : w.stickerSheet()->pictureTiles())
            if (tile->objectName() == QLatin1String("st_fire")) fire = tile;
        // The pointer stays null if no tile carries this name, so the test must stop here before
        // grabbing it.
        QVERIFY(fire);
        // Nothing but the tile's own tint is drawn.
        const QImage picture = fire->grab().toImage();
        const QColor middle = picture.pixelColor(picture.rect().center());
        // The loader's orange has red 0xFF and green 0x9F, which fails both halves of this
        // condition. The check therefore passes only if the middle of the tile is not that orange.
        QVERIFY(middle.red() < 0xF0 || middle.green() > 0xB0);
        w.tap(fire);
        QTRY_COMPARE(s->overlays().size(), 1);
        QCOMPARE(s->overlays().first().value("type").toString(), QStringLiteral("sticker"));
        QCOMPARE(s->overlays().first().value("id").toString(), QStringLiteral("st_fire"));
    }

    // Each tab answers its kind: drawn stickers, emoji.
    void tabsAnswerTheirKinds() {
        ComposeWindow w;
        StoryComposeScreen* s = w.open();
        QVERIFY(s);
        w.tap(s->tool(QStringLiteral("Стикеры")));
        QTRY_VERIFY(w.stickerSheet());
        QCOMPARE(w.stickerSheet()->drawnTiles().size(), 3);
        w.tap(w.stickerSheet()->drawnTiles().at(2));
        QTRY_COMPARE(s->overlays().size(), 1);
        QCOMPARE(s->overlays().last().value("id").toString(), QStringLiteral("cool"));
        // Index 47 is the last of the 48 emoji, so this also reaches the end of the list. The
        // result is checked so that a failed tap cannot leave last() pointing at the sticker added
        // before.
        QVERIFY(w.addEmoji(47));
        QCOMPARE(s->overlays().last().value("emoji").toString(), QStringLiteral("✈️"));
        QCOMPARE(StickerSheet::emoji().size(), 48);
        QCOMPARE(s->overlays().last().value("scale").toDouble(), 1.0);
    }

    // Saves six pictures, three tabs in two themes, with names such as
    // story_sticker_sheet_2_light. The theme is set before the window is built, and a new window
    // is made for each theme.
    void sheetPictures() {
        for (bool light : {false, true}) {
            AppState::instance().setThemeMode(light ? ThemeMode::Light : ThemeMode::Dark);
            ComposeWindow w;
            StoryComposeScreen* s = w.open();
            QVERIFY(s);
            w.tap(s->tool(QStringLiteral("Стикеры")));
            QTRY_VERIFY(w.stickerSheet());
            const QString look = light ? "light" : "dark";
            for (int tab = 0; tab < 3; ++tab) {
                w.tap(w.stickerSheet()->tabButton(tab));
                // Lets the sheet come to rest after the tab change, so the saved picture does not
                // catch it midway.
                testsupport::stillFrame(w.window.get());
                w.save(QStringLiteral("story_sticker_sheet_%1_%2").arg(tab).arg(look));
            }
        }
    }

private:
    std::unique_ptr<TestServer> m_server;
    std::optional<FakeComposeMedia> m_media;
};

// The classes with Q_OBJECT are defined in this source file, so the generated .moc has to be
// included here, after them.
QUORVANE_TEST(StoryTextEditorTest)
QUORVANE_TEST(StoryStickerSheetTest)
#include "editor_sheet_test.moc"
