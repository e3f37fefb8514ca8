/*
 * Opens one conversation per theme, brings up the attach sheet, a file drag, the emoji tab and the
 * GIF tab in turn, and saves a picture of each. They share one screen, so a state has to be closed
 * before the next is opened. The test checks that the picture files exist, not how they look.
 */
#include "attach_fixture.h"
#include "test_registry.h"

using namespace attachtest;

// Review pictures of the attach sheet, the drop highlight and the emoji panel, light and dark, narrow.
class AttachScreensTest : public QObject {
    Q_OBJECT
    ScreenSession ss;
    Files files;

    // In the dark row "sheet" becomes attach_sheet_dark_narrow, so the two rows write different
    // files.
    QString name(const QString& what) const {
        return QStringLiteral("attach_%1_%2").arg(what, QTest::currentDataTag());
    }
    void save(const QString& what) {
        testsupport::stillFrame(ss.w.window.get());
        QVERIFY(QFile::exists(ss.w.save(name(what))));
    }

private Q_SLOTS:
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void pictures_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark_narrow") << false;
        QTest::newRow("light_narrow") << true;
    }
    void pictures() {
        QFETCH(bool, light);
        ss.w.setLight(light);
        ChatScreen* screen = ss.open(chatRef("c1", "direct", "Борис"), QSize(420, 820));
        QVERIFY(screen);

        tap(screen->composer()->inputBar()->attachButton());
        QTRY_VERIFY(overlayNamed(screen, "attachSheet"));
        save("sheet");
        OverlayHost::of(screen)->dismissTopmost();
        QTRY_COMPARE(openOverlays(screen), 0);

        QMimeData mime;
        QVERIFY(dragIn(screen, {files.make("photo.png")}, mime));
        save("drop_highlight");
        // Ends the drag without a drop, so nothing is sent and the highlight stays out of the
        // emoji pictures.
        QDragLeaveEvent leave;
        QApplication::sendEvent(dropBody(screen), &leave);

        tap(screen->composer()->inputBar()->emojiButton());
        EmojiPanel* panel = screen->composer()->emojiPanel();
        QVERIFY(panel);
        save("emoji_tab");
        tap(panel->tabs()->findChild<QWidget*>("tab-GIF"));
        GifGrid* grid = panel->gifGrid();
        QVERIFY(grid);
        // Waits for the first cell alone; others may still lack a frame in the picture.
        QTRY_VERIFY_WITH_TIMEOUT(!grid->cells().isEmpty() && grid->cells().first()->hasFrame(), 8000);
        save("gif_tab");
    }
};

QUORVANE_TEST(AttachScreensTest)
#include "attach_screens_test.moc"
