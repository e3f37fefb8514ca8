/*
 * Drives the message field with keys, taps and insertions, and checks the text, the caret, the
 * focus and the size of the field. Sending is judged from the server's side, through the posts it
 * recorded for the chat. Several tests that expect no post, or no second one, let the network go
 * quiet before they count. Many tests use the group c3, where the user may write. Data the screen
 * has to load is put on the server before the chat is opened.
 */
#include "composer_fixture.h"
#include "test_registry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>

using namespace composertest;

class ComposerKeysTest : public QObject {
    Q_OBJECT
    ScreenSession ss;

    // The result is checked by the caller, since a failed QVERIFY in here would only leave this
    // helper and not the test.
    ChatScreen* openGroup() { return ss.open(chatRef("c3", "group", "Походы по выходным")); }

    // Call it before opening the chat, so that the message is in the loaded history. Its author is
    // u1, the session's own user, and the id own1 is what the edit case passes to startEdit.
    void seedOwnMessage() {
        QJsonObject own = seed::message(ss.s.server->data(), "own1", "c3", "u1", "Мой старый текст", 120);
        ss.s.server->data().messages["c3"].append(own);
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // sent is the text expected at the server, and an empty one means that no post may arrive.
    // left is what the field must hold after the key.
    void enterKeys_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("left");
        QTest::newRow("enter sends the trimmed text")
            << "  Привет, горы  " << int(Qt::Key_Return) << int(Qt::NoModifier) << "Привет, горы"
            << "";
        QTest::newRow("keypad enter sends too")
            << "Едем" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "Едем"
            << "";
        QTest::newRow("shift enter breaks the line")
            << "Едем" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << ""
            << "Едем\n";
        // Blanks trim down to nothing, so there is no post, and the three spaces stay in the field
        // instead of being cleared.
        QTest::newRow("enter on blanks does nothing")
            << "   " << int(Qt::Key_Return) << int(Qt::NoModifier) << ""
            << "   ";
    }
    void enterKeys() {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, sent);
        QFETCH(QString, left);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        ComposerEdit* input = inputOf(screen);
        type(input, typed);
        // Makes sure the typing itself worked, so that a later mismatch is down to the key under
        // test.
        QCOMPARE(input->toPlainText(), typed);
        QTest::keyClick(input, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(input->toPlainText(), left);
        if (sent.isEmpty()) {
            // The absence of a post cannot be polled for: an empty list would pass at once, before
            // a late post came in. The wait has to come first.
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(posts(ss.s.server.get(), "c3").isEmpty());
        } else {
            QTRY_COMPARE(posts(ss.s.server.get(), "c3").size(), 1);
            QCOMPARE(posts(ss.s.server.get(), "c3").first().value("text").toString(), sent);
        }
    }

    // Enter held down: the first press sends, its key repeats neither send again nor break the line.
    void heldEnterSendsOnce_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    void heldEnterSendsOnce() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        ComposerEdit* input = inputOf(screen);
        type(input, "Один раз");
        // Built by hand because QTest::keyClick cannot mark an event as an auto-repeat. sendEvent
        // delivers it before returning, so the event can live on the stack.
        const auto press = [&](QEvent::Type type, bool repeat) {
            QKeyEvent event(type, key, Qt::KeyboardModifiers(modifiers), QStringLiteral("\r"), repeat);
            QApplication::sendEvent(input, &event);
        };
        press(QEvent::KeyPress, false);
        // Five repeats with no release in between, as a held key gives them. If one were treated
        // as ordinary input it would put a line break into the emptied field.
        for (int i = 0; i < 5; ++i)
            press(QEvent::KeyPress, true);
        press(QEvent::KeyRelease, false);
        QCOMPARE(input->toPlainText(), QString());
        QTRY_COMPARE(posts(ss.s.server.get(), "c3").size(), 1);
        // One post has arrived by now. Waiting for quiet and counting again catches a second one
        // that is merely slower.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(posts(ss.s.server.get(), "c3").size(), 1);
        QCOMPARE(posts(ss.s.server.get(), "c3").first().value("text").toString(), QString("Один раз"));
    }

    void escape_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("left");
        QTest::newRow("while replying drops the reply, keeps the text") << "reply"
                                                                        << "Согласен";
        QTest::newRow("while editing drops the edit, clears the text") << "edit"
                                                                       << "";
        QTest::newRow("with neither goes on to the screen") << "none"
                                                            << "Согласен";
    }
    void escape() {
        QFETCH(QString, mode);
        QFETCH(QString, left);
        // Done for every mode, though only the edit case needs the message.
        seedOwnMessage();
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        Composer* composer = screen->composer();
        ComposerEdit* input = inputOf(screen);
        if (mode == "reply") {
            // Emits the screen's own signal, so the reply takes the path from the screen to the
            // composer instead of being set on the composer directly.
            Q_EMIT screen->replyRequested("m5");
            QVERIFY(composer->replyEditBar()->isVisible());
            QCOMPARE(composer->replyEditBar()->title(), QStringLiteral("Ответ: Григорий"));
        } else if (mode == "edit") {
            composer->startEdit("own1");
            QCOMPARE(composer->replyEditBar()->title(), QStringLiteral("Редактирование"));
            // Empties the field so that it holds only what is typed next. Esc must then leave it
            // empty and not bring the old message text back.
            input->clear();
        } else {
            // An open search gives the key something visible to end when neither bar takes it. In
            // the other two modes no search is started, so the check on it below has weight only
            // here.
            screen->setSearch(true, "чай");
        }
        type(input, "Согласен");
        QTest::keyClick(input, Qt::Key_Escape);
        QCOMPARE(input->toPlainText(), left);
        QVERIFY(!composer->replyTo());
        QVERIFY(!composer->editing());
        QVERIFY(!composer->replyEditBar()->isVisible());
        // With neither open the key reached the screen, whose Esc ends the search.
        QVERIFY(!screen->searching());
        QVERIFY(posts(ss.s.server.get(), "c3").isEmpty());
    }

    // Positions count UTF-16 units, as in QTextCursor: a Cyrillic letter is one unit and a simple
    // emoji two.
    void emojiGoesInAtTheAnchor_data() {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caret");
        // Anchor 2 and position 4 select two letters. The emoji goes in at 2 and the selected
        // letters are kept, not replaced, so the caret ends at 2 + 2 = 4.
        QTest::newRow("selection made forwards") << 2 << 4 << "😀"
                                                 << "Пр😀ивет" << 4;
        // The same two letters selected from the other end: the anchor is now 4, so the emoji
        // follows them and the caret ends at 4 + 2 = 6.
        QTest::newRow("selection made backwards") << 4 << 2 << "😀"
                                                  << "Прив😀ет" << 6;
        // The thumb and its skin tone are two units each, so the caret moves from 6 to 10.
        QTest::newRow("no selection, skin tone") << 6 << 6 << "👍🏽"
                                                 << "Привет👍🏽" << 10;
        // A flag is two code points of two units each. A caret at 2 would stand in the middle of
        // it.
        QTest::newRow("at the start, flag") << 0 << 0 << "🇷🇺"
                                            << "🇷🇺Привет" << 4;
    }
    void emojiGoesInAtTheAnchor() {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, emoji);
        QFETCH(QString, result);
        QFETCH(int, caret);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        ComposerEdit* input = inputOf(screen);
        screen->composer()->setText("Привет");
        QTextCursor cursor = input->textCursor();
        cursor.setPosition(anchor);
        // The plain setPosition above moves both ends, and KeepAnchor then moves only the caret.
        // In the other order the selection would be lost.
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        // textCursor returns a copy, so the selection reaches the field only when it is set back.
        input->setTextCursor(cursor);
        screen->composer()->_insertEmoji(emoji);
        QCOMPARE(input->toPlainText(), result);
        QCOMPARE(input->textCursor().position(), caret);
        QVERIFY(!input->textCursor().hasSelection());
    }

    // The limit counts UTF-16 units, and input that does not fit is cut instead of being refused
    // whole.
    void entryStopsAt4000_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("after");
        // 3998 + 3 would be 4001, so the first two letters fit and the third is dropped.
        QTest::newRow("typing past the end") << 3998 << "абв" << true << 4000;
        // Of the 5000 pasted characters the first 3990 go in, after the 10 already there.
        QTest::newRow("a paste past the end") << 10 << QString(5000, QLatin1Char('x')) << false << 4000;
        // The emoji needs two units and one is left. Cutting at 4000 would leave a lone high
        // surrogate, so none of it goes in and the length stays 3999.
        QTest::newRow("no half emoji at the end") << 3999 << "😀" << false << 3999;
        QTest::newRow("exactly at the limit") << 3990 << QString(10, QLatin1Char('y')) << false << 4000;
    }
    void entryStopsAt4000() {
        QFETCH(int, before);
        QFETCH(QString, added);
        QFETCH(bool, typed);
        QFETCH(int, after);
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        ComposerEdit* input = inputOf(screen);
        screen->composer()->setText(QString(before, QLatin1Char('a')));
        // Typing sends one key event per character, while insertPlainText adds everything in one
        // step without any key event. The limit has to hold on both ways in.
        if (typed)
            type(input, added);
        else
            input->insertPlainText(added);
        const QString text = input->toPlainText();
        QCOMPARE(text.size(), after);
        // back() needs a text that is not empty, which holds because each row starts with at least
        // 10 characters.
        QVERIFY(!text.back().isHighSurrogate());
        // The text that was there first must survive whole, so the cut falls on what is added.
        QCOMPARE(text.left(before), QString(before, QLatin1Char('a')));
    }

    void fieldGrowsToSixLinesThenScrolls() {
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        ComposerEdit* input = inputOf(screen);
        QCOMPARE(input->visibleLines(), 1);
        const int oneLine = input->height();
        // type turns each \n into Shift+Enter, since a plain Enter would send the text.
        type(input, "1\n2\n3");
        QTRY_COMPARE(input->visibleLines(), 3);
        QVERIFY(input->height() > oneLine);
        type(input, "\n4\n5\n6");
        QTRY_COMPARE(input->visibleLines(), 6);
        // The height at exactly six lines is the ceiling that the nine-line text is measured
        // against.
        const int sixLines = input->height();
        type(input, "\n7\n8\n9");
        // The field has laid the nine lines out when it can scroll; it stays six lines high.
        QTRY_VERIFY(input->verticalScrollBar()->maximum() > 0);
        // Gives a late resize time to happen. The line count was already 6 before the last typing,
        // so polling for it would pass at once and prove nothing.
        testsupport::settle();
        QCOMPARE(input->visibleLines(), 6);
        QCOMPARE(input->height(), sixLines);
    }

    void buttonsFollowTheText() {
        // A chat with a bot, because the test needs the commands button, which shows while the
        // field is empty.
        ChatScreen* screen = ss.open(chatRef("c5", "direct", "Погодный бот"));
        QVERIFY(screen);
        InputBar* bar = screen->composer()->inputBar();
        QTRY_VERIFY(bar->commandsButton()->isVisible());
        QVERIFY(bar->attachButton()->isVisible());
        QCOMPARE(bar->micButton()->icon(), bold(icons::microphone));
        type(bar->edit(), "погода");
        QTRY_VERIFY(!bar->attachButton()->isVisible());
        QVERIFY(!bar->commandsButton()->isVisible());
        // With text in the field the same button has another icon. The test asks only that it is
        // no longer the microphone.
        QVERIFY(bar->micButton()->icon() != bold(icons::microphone));
        bar->edit()->clear();
        QTRY_VERIFY(bar->attachButton()->isVisible());
        QVERIFY(bar->commandsButton()->isVisible());
        QCOMPARE(bar->micButton()->icon(), bold(icons::microphone));
        // Without text the round button sends nothing.
        tap(bar->micButton());
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(posts(ss.s.server.get(), "c5").isEmpty());
    }

    void hintByChatKind_data() {
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("hint");
        QTest::newRow("direct") << "c1"
                                << "direct"
                                << "Сообщение";
        QTest::newRow("group") << "c3"
                               << "group"
                               << "Сообщение";
        QTest::newRow("support") << "c6"
                                 << "direct"
                                 << "Ответ от имени Quorvane";
        QTest::newRow("own channel") << "c4"
                                     << "channel"
                                     << "Публикация";
    }
    void hintByChatKind() {
        QFETCH(QString, chatId);
        QFETCH(QString, type);
        QFETCH(QString, hint);
        // Ownership of c4 lets the user write there. Without it the channel would show a bottom
        // row, and there would be no hint to read.
        ss.s.server->data().chats["c4"]["owner_id"] = "u1";
        // The support hint is the operator's: he answers for the service.
        ss.s.server->data().users["u1"]["is_admin"] = true;
        // Both changes above apply to every row of the table, so the direct and group cases also
        // show that being an admin does not alter their hint.
        ChatScreen* screen = ss.open(chatRef(chatId, type, "Чат"));
        QVERIFY(screen);
        // Comes first because the hint belongs to the input bar, which is in use only when no
        // other row has taken its place.
        QCOMPARE(screen->composer()->row(), BottomRow::Composer);
        QTRY_COMPARE(inputOf(screen)->placeholderText(), hint);
    }

    void emojiToggleMovesTheFocus() {
        ChatScreen* screen = openGroup();
        QVERIFY(screen);
        Composer* composer = screen->composer();
        ComposerEdit* input = inputOf(screen);
        IconButton* emoji = composer->inputBar()->emojiButton();
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        tap(emoji);
        QVERIFY(composer->emojiOpen());
        // Opening the panel takes the focus away from the field, and closing it with the same
        // button gives it back.
        QVERIFY(!input->hasFocus());
        // The icon shows what a tap will bring: the keyboard while the panel is open, the smiley
        // while it is closed.
        QCOMPARE(emoji->icon(), bold(icons::keyboard));
        tap(emoji);
        QVERIFY(!composer->emojiOpen());
        QTRY_VERIFY(input->hasFocus());
        QCOMPARE(emoji->icon(), bold(icons::smiley));
        // A tap on the field closes an open panel and keeps the field focused.
        tap(emoji);
        QVERIFY(composer->emojiOpen());
        // Aimed at the viewport because a scrolling text widget in Qt receives its mouse events
        // there.
        tap(input->viewport());
        QVERIFY(!composer->emojiOpen());
        QTRY_VERIFY(input->hasFocus());
        // The back step closes the panel before anything else.
        tap(emoji);
        // The back step counts as handled when it closes the panel, and the chat screen stays in
        // use.
        QVERIFY(screen->handleBack());
        QVERIFY(!composer->emojiOpen());
    }
};

QUORVANE_TEST(ComposerKeysTest)
#include "keys_test.moc"
#include "ui/icons.h"
