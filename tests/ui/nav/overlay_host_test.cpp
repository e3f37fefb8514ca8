/*
 * Opens dialogs, sheets, popups and message bars over a page that is one large button, and checks
 * who gets the clicks and keys, where each overlay stands and what result it closes with. The
 * button counts what leaks through: a click that an overlay should take must not raise its count.
 * Results are followed by a small coroutine that waits for an entry to close. Animations are off
 * unless a test turns them on, so an overlay has left the host's list as soon as it is closed,
 * while its deletion may come later.
 */
#include "test_registry.h"
#include "test_support.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/states.h"
#include "ui/text_label.h"
#include "ui_fixtures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a button filling the page and the overlay host above it.
struct Window {
    // Owns the button and the host through Qt's parent link, so both go with it and need no
    // delete.
    QWidget root;
    QPushButton* button;
    OverlayHost* host;

    Window() {
        root.resize(480, 640);
        button = new QPushButton(QStringLiteral("below"), &root);
        button->setGeometry(root.rect());
        // Created after the button: siblings stack in order of creation, and the host has to lie
        // above the page.
        host = new OverlayHost(&root);
        host->setGeometry(root.rect());
        root.show();
    }
};

// Builds content without a parent and hands it over to the caller, who passes it to the host. The
// 24 px margins matter to the tests: a point a few pixels inside the card hits neither the label
// nor its text.
QWidget* dialogContent(const QString& text) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* label = new QLabel(text);
    const TextStyle& style = Theme::current().dialogTitle;
    label->setFont(style.font);
    label->setStyleSheet(QStringLiteral("color: %1").arg(style.color.name()));
    layout->addWidget(label);
    content->setMinimumSize(300, 160);
    return content;
}

// Content that would like to be taller than any window.
class TallContent : public QWidget {
public:
    // Far more than the 640 px window offers, so the height a sheet ends up with comes from the
    // host's limit and not from the content.
    QSize sizeHint() const override { return {300, 2000}; }
};

// Writes the result before the flag, so a test that has seen done can read it. Both variables must
// live until the entry closes.
QCoro::Task<> keepResult(OverlayEntry* entry, QVariant* out, bool* done) {
    *out = co_await OverlayEntry::waitClosed(entry);
    *done = true;
}

} // namespace

class OverlayHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each row. Without animations the overlays appear and go in place, and positions
    // can be read straight after opening.
    void init() { freshAppState(false, false); }

    void dialogBlocksClicksBelow() {
        Window w;
        QVERIFY(testsupport::waitExposed(&w.root));
        QSignalSpy clicks(w.button, &QPushButton::clicked);
        QTest::mouseClick(w.button, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(clicks.size(), 1); // nothing open: the page takes clicks

        OverlayEntry* dialog = w.host->showDialog(dialogContent("A"), false);
        QVERIFY(w.host->isVisible());
        // Not dismissible: a click outside does nothing at all, and the page gets none.
        QTest::mouseClick(&w.root, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(w.host->topmost(), dialog);
        // A click on the card's empty area keeps it open.
        const QPoint onCard = dialog->content()->geometry().topLeft() + QPoint(5, 5);
        // The content's geometry is in the entry's coordinates, so the click goes to the entry.
        // Five pixels in from the corner is still inside the 24 px margin.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, onCard);
        QCOMPARE(w.host->topmost(), dialog);

        dialog->close(true);
        // With its last entry gone the host hides, which gives the page its clicks back.
        QVERIFY(!w.host->isVisible());
        OverlayEntry* dismissible = w.host->showDialog(dialogContent("B"));
        // Starts with a valid value, so that a null result later can be told from no result at
        // all.
        QVariant result = "untouched";
        bool done = false;
        keepResult(dismissible, &result, &done);
        // mouseClick() on a widget delivers to that widget whatever covers it. Asking childAt()
        // first finds the one a real click would meet, and it must not be the button.
        QWidget* hit = w.root.childAt(20, 20);
        QVERIFY(hit && hit != w.button);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&w.root, QPoint(20, 20)));
        QTRY_VERIFY(done);
        QVERIFY(!result.isValid()); // dismissed: no result
        // The click that dismissed the dialog was used up by that and did not reach the page as
        // well.
        QCOMPARE(clicks.size(), 1);
        QTest::mouseClick(w.button, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(clicks.size(), 2);
    }

    // The second half of a double click that closed an overlay lands on nothing; the next click acts.
    void doubleClickThatClosesActsOnce_data() {
        QTest::addColumn<bool>("onScrim");
        QTest::newRow("the dialog's action") << false;
        QTest::newRow("the scrim") << true;
    }
    void doubleClickThatClosesActsOnce() {
        QFETCH(bool, onScrim);
        Window w;
        QVERIFY(testsupport::waitExposed(&w.root));
        QSignalSpy below(w.button, &QPushButton::clicked);
        auto* content = dialogContent("Купить?");
        auto* action = new QPushButton(QStringLiteral("Купить"), content);
        content->layout()->addWidget(action);
        OverlayEntry* dialog = w.host->showDialog(content);
        int chosen = 0;
        // The dialog is the context object, so the connection ends with it.
        connect(action, &QPushButton::clicked, dialog, [&chosen, dialog] {
            ++chosen;
            dialog->close(true);
        });
        // Lets the layout place the new button; before that the centre of its rectangle would not
        // be where it is drawn.
        QCoreApplication::processEvents();
        const QPoint at = onScrim ? QPoint(20, 20) : action->mapTo(&w.root, action->rect().center());
        // Sent to the window and not to a widget, so Qt picks the receiver of each press by
        // position. The first click closes the dialog, and the second then has just the page under
        // it.
        QTest::mouseDClick(w.root.windowHandle(), Qt::LeftButton, {}, at);
        QVERIFY(w.host->entries().isEmpty());
        QCOMPARE(chosen, onScrim ? 0 : 1);
        // The button fills the page and lies under both points, so without the guard the second
        // half would be counted here.
        QCOMPARE(below.size(), 0);
        QTest::mouseClick(w.root.windowHandle(), Qt::LeftButton, {}, at);
        // The swallowing lasts no longer than that double click: a separate click at the same
        // point gets through.
        QCOMPARE(below.size(), 1);
    }

    void escClosesTopmostFirst() {
        Window w;
        // Shortcuts and focus work in an active window, so the test waits for that before it sends
        // keys.
        w.root.activateWindow();
        QVERIFY(testsupport::waitActive(&w.root));
        int shortcutHits = 0;
        // Stands for the page's own use of Esc and counts the presses that pass the overlays by.
        auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), &w.root);
        connect(esc, &QShortcut::activated, this, [&] { ++shortcutHits; });
        w.button->setFocus();

        OverlayEntry* lower = w.host->showDialog(dialogContent("lower"));
        QVariant lowerResult = "untouched";
        bool lowerDone = false;
        keepResult(lower, &lowerResult, &lowerDone);
        OverlayEntry* upper = w.host->showSheet(dialogContent("upper"));
        QCOMPARE(w.host->entries(), (QList<OverlayEntry*>{lower, upper}));

        // The focused widget is asked for anew before each press, because opening and closing
        // overlays can move the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(w.host->entries(), QList<OverlayEntry*>{lower});
        QCOMPARE(shortcutHits, 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(w.host->entries().isEmpty());
        QCOMPARE(shortcutHits, 0);
        QTRY_VERIFY(lowerDone);
        // Esc counts as a dismissal, so the waiting side gets a null result.
        QVERIFY(!lowerResult.isValid());
        // With nothing open Esc reaches the page's own shortcut.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(shortcutHits, 1);

        // While the lock covers everything Esc closes nothing.
        w.host->showDialog(dialogContent("behind the lock"));
        w.host->setEscEnabled(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(w.host->entries().size(), 1);
    }

    // Esc that no overlay and no widget under the focus took is handed on once, to the page below all
    // layers; a layer that takes it, an open overlay or the lock keeps it from going there.
    void escNobodyTookGoesToThePageBelow() {
        Window w;
        w.root.activateWindow();
        QVERIFY(testsupport::waitActive(&w.root));
        QSignalSpy unclaimed(w.host, &OverlayHost::escapeUnclaimed);
        // A layer of its own under the focus: closes itself on Esc.
        struct Viewer : QLabel {
            // Counts the presses that stop at this layer. Esc is not passed on to QLabel and so
            // stays accepted; other keys go to the base class, which lets them travel up to the
            // parent.
            int closes = 0;
            void keyPressEvent(QKeyEvent* event) override {
                if (event->key() == Qt::Key_Escape)
                    ++closes;
                else
                    QLabel::keyPressEvent(event);
            }
        };
        auto* viewer = new Viewer;
        auto* inner = new QPushButton(QStringLiteral("inside"), viewer);
        viewer->setParent(&w.root);
        viewer->setGeometry(0, 0, 200, 200);
        // setParent() hides a widget, so it has to be shown again even though the window is
        // already visible.
        viewer->show();

        w.button->setFocus();
        QTest::keyClick(w.button, Qt::Key_Escape);
        // A push button has no use for Esc, and neither has the window above it, so the press ends
        // up with the host's signal.
        QCOMPARE(unclaimed.size(), 1);
        QTest::keyClick(&w.root, Qt::Key_Escape); // nothing has the focus
        QCOMPARE(unclaimed.size(), 2);

        inner->setFocus();
        QTest::keyClick(inner, Qt::Key_Escape);
        QCOMPARE(viewer->closes, 1);
        // The inner button let the key go and its parent took it, so the count stays at 2.
        QCOMPARE(unclaimed.size(), 2);

        w.button->setFocus();
        w.host->showDialog(dialogContent("above"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(w.host->entries().isEmpty());
        // The press was spent on closing the dialog; one press does not do both.
        QCOMPARE(unclaimed.size(), 2);

        w.host->setEscEnabled(false);
        QTest::keyClick(w.button, Qt::Key_Escape);
        // Disabling Esc stops the signal as well as the closing, even with no overlay open.
        QCOMPARE(unclaimed.size(), 2);
        w.host->setEscEnabled(true);
        QTest::keyClick(w.button, Qt::Key_Escape);
        QCOMPARE(unclaimed.size(), 3);
    }

    void resultsAndCloseAll() {
        Window w;
        OverlayEntry* dialog = w.host->showDialog(dialogContent("question"));
        QVariant result;
        bool done = false;
        keepResult(dialog, &result, &done);
        // Content can find the entry around it from any widget inside, and so close its own dialog
        // without being given a pointer.
        auto* inner = dialog->content()->findChild<QLabel*>();
        QCOMPARE(OverlayEntry::of(inner), dialog);
        OverlayEntry::of(inner)->close(true);
        QTRY_VERIFY(done);
        QCOMPARE(result, QVariant(true));

        // Held by QPointer because closing ends in deletion; the loop at the end waits for each to
        // become null.
        QList<QPointer<OverlayEntry>> open{w.host->showDialog(dialogContent("1")),
                                           w.host->showSheet(dialogContent("2")),
                                           w.host->showPopup(dialogContent("3"), QPoint(470, 630))};
        w.host->showMessage(QStringLiteral("bar"), 10000);
        QSignalSpy closedSpy(open[1].data(), &OverlayEntry::closed);
        w.host->closeAll();
        QVERIFY(w.host->entries().isEmpty());
        QVERIFY(!w.host->messageBar());
        QCOMPARE(closedSpy.size(), 1);
        // closeAll() gives no answer on anyone's behalf: the signal carries an invalid value, as a
        // dismissal does.
        QVERIFY(!closedSpy.first().first().isValid());
        QVERIFY(!w.host->isVisible());
        for (const auto& e : open)
            QTRY_VERIFY(e.isNull());
    }

    void dialogLooks_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void dialogLooks() {
        QFETCH(bool, dark);
        const Theme theme = buildTheme(appState().accent(), dark ? Brightness::Dark : Brightness::Light);
        // The theme has to be current before anything is built, since dialogContent() reads its
        // font and colour while it makes the label.
        Theme::setCurrent(theme);
        Window w;
        OverlayEntry* dialog = w.host->showDialog(dialogContent("Удалить чат?"));
        w.host->showMessage(QString::fromUtf8("Готово"), 10000);
        testsupport::saveScreen(&w.root, dark ? "overlay_dialog_dark" : "overlay_dialog_light");
        const QImage shot = w.root.grab().toImage();
        // The card is the surface colour; the page under the scrim is darkened.
        const QPoint inCard = dialog->content()->geometry().topLeft() + QPoint(30, 8);
        // 8 px below the card's top edge is within the 24 px margin, so the pixel shows the
        // background and no letter.
        QCOMPARE(shot.pixelColor(inCard), theme.surface);
        QVERIFY(shot.pixelColor(5, 5).lightness() < w.button->palette().color(QPalette::Button).lightness());
        // QWidget::close() on the entry closes it like a dismissal.
        QSignalSpy closed(dialog, &OverlayEntry::closed);
        // The entry has a close() of its own that takes a result and hides the one from QWidget;
        // the cast reaches the base version.
        static_cast<QWidget*>(dialog)->close();
        QCOMPARE(closed.size(), 1);
        QVERIFY(w.host->entries().isEmpty());
    }

    void placement() {
        Window w;
        // The popup stays inside the window even when asked for a point at its corner.
        OverlayEntry* popup = w.host->showPopup(dialogContent("menu"), QPoint(470, 630));
        // The point is 10 px from both edges and the content at least 300 px wide: opened right
        // there it would run to x = 770 in a window 480 wide, so the host has to move it.
        QVERIFY(w.root.rect().contains(popup->content()->geometry()));
        popup->dismiss();
        // A sheet stands at the bottom and takes at most 9/16 of the height.
        OverlayEntry* sheet = w.host->showSheet(new TallContent);
        const QRect r = sheet->content()->geometry();
        // QRect::bottom() is the last row inside the rectangle, 639 for a window 640 high.
        QCOMPARE(r.bottom(), w.root.height() - 1);
        // 640 * 9 / 16 is 360, far below the 2000 that the content asks for.
        QCOMPARE(r.height(), 640 * 9 / 16);
        sheet->dismiss();
        OverlayEntry* scrolling = w.host->showSheet(new TallContent, {.scrollable = true});
        // A scrollable sheet is free of the 9/16 limit and may take the full window height, but no
        // more.
        QCOMPARE(scrolling->content()->geometry().height(), 640);
    }

    void closesAfterItsEntrance() {
        // Replaces the state that init() set, this time with animations on.
        freshAppState(true, false);
        Window w;
        OverlayEntry* dialog = w.host->showDialog(dialogContent("moving"));
        OverlayEntry* sheet = w.host->showSheet(dialogContent("sliding"));
        QVERIFY(dialog->graphicsEffect()); // fading in
        // The effect is there for the fade alone and is taken off when the fade ends.
        QTRY_VERIFY(!dialog->graphicsEffect());
        QTRY_COMPARE(sheet->content()->geometry().bottom(), w.root.height() - 1);
        // The finished animations are gone by now.
        QVERIFY(testsupport::transitionsDone(&w.root));
        // Gives deferred deletions a chance to run. Closing must then work without the entrance
        // animations, which no longer exist.
        testsupport::settle();
        QSignalSpy sheetClosed(sheet, &OverlayEntry::closed);
        QSignalSpy dialogClosed(dialog, &OverlayEntry::closed);
        sheet->close(1);
        dialog->dismiss();
        // Read without waiting: even with animations on, closed is emitted during the call, and
        // once for each entry.
        QCOMPARE(sheetClosed.size(), 1);
        QCOMPARE(dialogClosed.size(), 1);
        QVERIFY(w.host->entries().isEmpty());
    }

    // Server and user text is shown as it is, never read as markup: the tags stay on screen, so the
    // line is as wide as the literal text.
    void markupInTextShowsLiterally_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("message bar") << "message";
        QTest::newRow("text label") << "label";
        QTest::newRow("empty state") << "empty";
    }
    void markupInTextShowsLiterally() {
        QFETCH(QString, where);
        const QString markup = QStringLiteral("<b>x</b>");
        Window w;
        QWidget* shown = nullptr;
        QFont font;
        if (where == "message") {
            w.host->showMessage(markup, 10000);
            auto* text = w.host->messageBar()->findChild<QLabel*>(QStringLiteral("messageText"));
            QVERIFY(text);
            QCOMPARE(text->text(), markup);
            // A QLabel left on its default format guesses, and would take this string for rich
            // text and show a bold x.
            QCOMPARE(text->textFormat(), Qt::PlainText);
            shown = text;
            font = text->font();
        } else if (where == "label") {
            auto* text = new TextLabel(markup, TextLook{}, &w.root);
            shown = text;
            font = text->font();
        } else {
            auto* state = new EmptyState(fill(icons::warningCircle), markup, &w.root);
            state->resize(400, 400);
            shown = state->titleLabel();
            font = state->titleLabel()->font();
        }
        // Read as markup, the line would be one letter wide. The hint has to cover all eight
        // characters of the literal string.
        QVERIFY(shown->sizeHint().width() >= QFontMetrics(font).horizontalAdvance(markup));
    }

    void messageBarReplacesAndExpires() {
        Window w;
        QVERIFY(testsupport::waitExposed(&w.root));
        // Given much more time than the second bar, so that it goes because it is replaced and not
        // because its time is up.
        QPointer<OverlayEntry> first = w.host->showMessage(QStringLiteral("first"), 10000);
        OverlayEntry* second = w.host->showMessage(QStringLiteral("second"), 300);
        QTRY_VERIFY(first.isNull());
        QCOMPARE(w.host->messageBar(), second);
        // Floating 16 px from the sides and 96 px above the bottom.
        QCOMPARE(second->geometry().left(), 16);
        // QRect::right() is the last column inside, hence the extra 1: 480 - 16 - 1 = 463. The
        // bottom edge works the same way, 640 - 96 - 1 = 543.
        QCOMPARE(second->geometry().right(), 480 - 16 - 1);
        QCOMPARE(second->geometry().bottom(), 640 - 96 - 1);
        // The bar does not block the page around it.
        QSignalSpy clicks(w.button, &QPushButton::clicked);
        // The host is visible at this moment because of the bar, yet a click beside the bar goes
        // through to the page.
        QTest::mouseClick(w.button, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(clicks.size(), 1);
        QTRY_VERIFY(!w.host->messageBar());
        // An expired bar was the last thing open, so the host hides just as it does after a
        // dialog.
        QVERIFY(!w.host->isVisible());
    }
};

QUORVANE_TEST(OverlayHostTest)
#include "overlay_host_test.moc"
