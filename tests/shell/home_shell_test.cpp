/*
 * Drives the home shell in a shown window and checks how it moves between a narrow layout, with a
 * bottom bar and a pager, and a wide one, with a rail and a pane beside the list. Each test opens
 * its shell through the shared ShellWindow, acts on it with clicks, keys and resizes, and then
 * compares the current tab, the navigators' page stacks and the static state of DesktopPane. Pages
 * and their state must survive a change of width, so several tests keep pointers from before a
 * resize and compare them afterwards. Changes that finish later are polled with QTRY macros; where
 * nothing should happen, the test lets events settle first.
 */
#include "conversation/chat_screen.h"
#include "conversation/composer.h"
#include "media/image_viewer.h"
#include "shell/glass_nav_bar.h"
#include "shell/side_rail.h"
#include "shell_fixtures.h"
#include "test_registry.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/desktop_pane.h"
#include "ui/overlay_host.h"
#include "ui/pager.h"
#include "ui/tiles.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVariantAnimation>

namespace {

// The bar is clicked as one widget at the centre of the item's rectangle, so its own mapping from
// point to tab is tested too.
void tapBar(HomeShell* shell, int index) {
    GlassNavBar* bar = shell->navBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(index).center().toPoint());
}

// The pager's slide under way, or null.
QVariantAnimation* runningSlide(Pager* pager) {
    // Direct children alone are searched, which keeps out animations that belong to widgets inside
    // the pages. A paused slide is not Running and is passed over, so a test can pause one slide
    // and then find the next.
    for (auto* slide : pager->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly))
        if (slide->state() == QAbstractAnimation::Running) return slide;
    return nullptr;
}

// For the wide layout only: in a shell opened narrow there is no rail yet.
void tapRail(HomeShell* shell, int index) {
    QTest::mouseClick(shell->rail()->item(index), Qt::LeftButton);
}

// Whether the badge red shows anywhere on the bar.
bool barShowsRed(GlassNavBar* bar) {
    // Renders the bar into an image and looks for the exact opaque colour. One solid pixel is
    // enough, while a smoothed edge pixel does not count.
    const QImage image = bar->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == 0xFFF43F5Eu) return true;
    return false;
}

} // namespace

// The window is a member, not a local of each test, so cleanup() can drop it even when a failed
// check has left the test early.
class HomeShellTest : public QObject {
    Q_OBJECT

    ShellWindow w;

private Q_SLOTS:
    void init() { freshAppState(false); }
    void cleanup() {
        // The window goes first, so no page of the shell is alive when Api is reset.
        w.window.reset();
        Api::resetForTests();
    }

    // The layouts part between 859 and 860. From there the list column grows more slowly than the
    // window: it is 320 at both 860 and 1000, 360 at 1200 and 420 at 2000.
    void layoutFollowsTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("listColumn");
        QTest::newRow("859 narrow") << 859 << false << 0;
        QTest::newRow("860 wide") << 860 << true << 320;
        QTest::newRow("1000") << 1000 << true << 320;
        QTest::newRow("1200") << 1200 << true << 360;
        QTest::newRow("2000") << 2000 << true << 420;
    }
    void layoutFollowsTheWidth() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(int, listColumn);
        HomeShell* shell = openShell(w, QSize(width, 760));
        QVERIFY(shell);
        // Checked first: had the window been given another width, the rows at the edge would be
        // testing the wrong layout.
        QCOMPARE(shell->width(), width);
        QCOMPARE(shell->isWide(), wide);
        QCOMPARE(DesktopPane::wideActive, wide);
        QCOMPARE(DesktopPane::ready(), wide);
        // In the narrow layout the rail does not exist at all, so the test must return before the
        // lines below use it. In the wide one the bar does exist and is merely hidden.
        if (!wide) {
            QVERIFY(shell->navBar()->isVisible());
            QVERIFY(shell->pager()->isVisible());
            QVERIFY(!shell->rail());
            return;
        }
        QVERIFY(!shell->navBar()->isVisible());
        QVERIFY(shell->rail()->isVisible());
        QCOMPARE(shell->listColumn()->width(), listColumn);
        QVERIFY(qobject_cast<EmptyPane*>(shell->paneNavigator()->top()));
    }

    // The settings tab's rows open the account and device sections in the pane.
    void settingsRowsOpenTheirSections() {
        HomeShell* shell = openShell(w, QSize(1200, 760));
        tapRail(shell, 2);
        const QList<QPair<QString, QString>> rows = {{QString::fromUtf8("Аккаунт"), "AccountScreen"},
                                                     {QString::fromUtf8("Устройства"), "SecurityScreen"},
                                                     {QString::fromUtf8("Мои боты"), "BotsScreen"}};
        for (const auto& [title, className] : rows) {
            // Stays null if no tile has the title, and the check below then names the missing row.
            SettingsTile* row = nullptr;
            for (SettingsTile* tile : shell->tabPage(2)->findChildren<SettingsTile*>())
                if (tile->title() == title) row = tile;
            QVERIFY2(row, qPrintable(title));
            QTest::mouseClick(row, Qt::LeftButton);
            // The class name is compared as text, so the test needs no headers of the sections.
            // The rows are opened one after another without closing the pane, so each section must
            // come on top of whatever the last one left.
            QTRY_COMPARE(QString::fromLatin1(shell->paneNavigator()->top()->metaObject()->className()),
                         className);
            QVERIFY(DesktopPane::sectionMode());
        }
    }

    void wideToNarrowKeepsTheTabAndEmptiesThePane() {
        HomeShell* shell = openShell(w, QSize(1200, 760));
        // Kept from before the resize to show later that the very same widget was moved and not
        // built again.
        QWidget* profile = shell->tabPage(3);
        tapRail(shell, 3);
        QCOMPARE(shell->currentTab(), 3);
        QVERIFY(profile->isVisible());
        DesktopPane::open(new QLabel(QStringLiteral("chat")), QStringLiteral("c1"));
        QCOMPARE(DesktopPane::currentChatId(), std::optional<QString>(QStringLiteral("c1")));

        // The layout, the tab and the pager are checked right after the resize, without waiting.
        // The emptying of the pane is polled instead.
        w.resize(700);
        QVERIFY(!shell->isWide());
        QVERIFY(!DesktopPane::ready());
        QCOMPARE(shell->currentTab(), 3);
        QCOMPARE(shell->pager()->currentIndex(), 3);
        QCOMPARE(shell->pager()->page(3), profile); // the same page, moved
        // A page that kept its old position on the way to its new parent would be shown out of
        // place.
        QCOMPARE(profile->geometry().topLeft(), QPoint(0, 0));
        QTRY_VERIFY(!DesktopPane::currentChatId());
        QVERIFY(!DesktopPane::sectionMode());

        // And back: the tab stays, the pane is empty.
        w.resize(1200);
        QVERIFY(shell->isWide());
        QCOMPARE(shell->tabNavigator(3)->top(), profile);
        QVERIFY(profile->isVisible());
        // Depth 1 means that the empty pane is the only page left.
        QCOMPARE(shell->paneNavigator()->depth(), 1);
    }

    void barTapFromChatsToProfilePassesSettings() {
        appState().setChatSettings({.animations = true});
        HomeShell* shell = openShell(w, QSize(480, 760));
        Pager* pager = shell->pager();
        QList<double> positions;
        // Connected before the tap, or the first jump would be missed.
        connect(pager, &Pager::positionChanged, this, [&](double p) { positions << p; });
        QElapsedTimer clock;
        clock.start();
        tapBar(shell, 3);
        QCOMPARE(shell->currentTab(), 3);
        QVERIFY(shell->isAnimating());
        // From tab 0 to tab 3 the pager jumps straight to 2 and slides from there to 3. With no
        // position reported at all, value(0) gives 0.0 and the check fails.
        QCOMPARE(positions.value(0), 2.0); // a jump to the neighbour first
        QTRY_VERIFY_WITH_TIMEOUT(!shell->isAnimating(), 2000);
        const qint64 took = clock.elapsed();
        // The lower bound shows that a slide really ran, and the upper one that the long way took
        // no longer than a slide should.
        QVERIFY2(took >= 300 && took < 800, qPrintable(QString::number(took)));
        QCOMPARE(pager->position(), 3.0);
        for (double p : positions)
            QVERIFY(p >= 2.0); // never back through the shop
        QCOMPARE(shell->navBar()->index(), 3);

        // Without animations the page is there at once.
        appState().setChatSettings({.animations = false});
        tapBar(shell, 0);
        // Read directly after the tap: without animations there must be nothing to wait for.
        QCOMPARE(pager->position(), 0.0);
        QVERIFY(!shell->isAnimating());
        QCOMPARE(shell->currentTab(), 0);
    }

    // A second tap during a slide stops the first: the tab shown stays the one tapped last, and
    // the first slide's end does not end the animating state of the second.
    void barTapDuringSlideStopsTheRunningOne() {
        // Two taps, 0 to 3 and then to 1, with the second coming while the first slide is half
        // done. Both slides are paused and set by hand, so the result does not depend on the speed
        // of the machine.
        appState().setChatSettings({.animations = true});
        HomeShell* shell = openShell(w, QSize(480, 760));
        Pager* pager = shell->pager();
        tapBar(shell, 3);
        // The slides are moved by hand.
        QPointer<QVariantAnimation> first = runningSlide(pager);
        QVERIFY(first);
        // Paused before its time is set, so the slide cannot run to its end between two lines.
        first->pause();
        first->setCurrentTime(200);
        tapBar(shell, 1);
        QCOMPARE(shell->currentTab(), 1);
        QPointer<QVariantAnimation> second = runningSlide(pager);
        // The first slide is paused, so the running one found here has to be new.
        QVERIFY(second && second != first);
        second->pause();
        // Gives a deferred deletion of the first slide the chance to happen; the QPointer then
        // turns null.
        testsupport::settle();
        QVERIFY(!first); // the first slide is gone: its end never comes
        // Still short of the end, so the shell must go on reporting that it is animating, although
        // the first slide is gone.
        second->setCurrentTime(220);
        QVERIFY(shell->isAnimating());
        QCOMPARE(shell->currentTab(), 1);
        second->resume();
        QTRY_VERIFY_WITH_TIMEOUT(!shell->isAnimating(), 2000);
        QCOMPARE(pager->position(), 1.0);
        QCOMPARE(shell->currentTab(), 1);
        QCOMPARE(shell->navBar()->index(), 1);
    }

    // The mouse is pressed at 400 and moves left to 120 in 14 steps of 20. That is 280 of a width
    // of 480, more than half a page, and releasing there must settle on the next tab.
    void swipingMovesTheTab() {
        HomeShell* shell = openShell(w, QSize(480, 760));
        Pager* pager = shell->pager();
        QTest::mousePress(shell->tabPage(0), Qt::LeftButton, {}, QPoint(400, 300));
        // The pages move under the mouse: positions are the pager's, which stays put.
        for (int x = 380; x >= 120; x -= 20)
            QTest::mouseMove(pager, QPoint(x, 300), 5);
        QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(120, 300));
        QTRY_COMPARE(shell->pager()->position(), 1.0);
        QCOMPARE(shell->currentTab(), 1);
        QCOMPARE(shell->navBar()->index(), 1);
    }

    void railTaps() {
        HomeShell* shell = openShell(w, QSize(1200, 760));
        // The selected tab: back to its own page.
        Navigator* chats = shell->tabNavigator(0);
        // Makes the depth of this tab's navigator 2, so the return to 1 is a real change.
        chats->push(new QLabel(QStringLiteral("inner")));
        tapRail(shell, 0);
        QTRY_COMPARE(chats->depth(), 1);
        // Another tab while a section is open closes the pane.
        DesktopPane::openSection(new QLabel(QStringLiteral("section")));
        QVERIFY(DesktopPane::sectionMode());
        tapRail(shell, 2);
        QCOMPARE(shell->currentTab(), 2);
        // Leaving for another tab ends section mode at once and brings the pane back to its empty
        // page.
        QVERIFY(!DesktopPane::sectionMode());
        QCOMPARE(shell->paneNavigator()->depth(), 1);
        QVERIFY(shell->tabPage(2)->isVisible());
        QVERIFY(!shell->tabPage(0)->isVisible());
    }

    // The hint names the theme a click would bring, not the current one. The test relies on the
    // fresh state starting dark: the hint offers light first, and the second click returns to
    // dark.
    void railToggleSwitchesTheTheme() {
        HomeShell* shell = openShell(w, QSize(1200, 760));
        IconButton* toggle = shell->rail()->themeToggle();
        QCOMPARE(toggle->toolTip(), QString::fromUtf8("Светлая тема"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(appState().themeMode(), ThemeMode::Light);
        QCOMPARE(toggle->toolTip(), QString::fromUtf8("Тёмная тема"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(appState().themeMode(), ThemeMode::Dark);
    }

    void escClosesTheDialogThenThePane() {
        HomeShell* shell = openShell(w, QSize(1200, 760));
        DesktopPane::open(new QLabel(QStringLiteral("chat")), QStringLiteral("c1"));
        // The empty pane at the bottom and the chat above it.
        QCOMPARE(shell->paneNavigator()->depth(), 2);
        rootOverlays()->showDialog(new QLabel(QStringLiteral("dialog")));
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(rootOverlays()->entries().isEmpty());
        // The first Esc must be used up by the dialog. If it went on to the pane, the depth would
        // already be 1.
        QCOMPARE(shell->paneNavigator()->depth(), 2);
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
        QTRY_COMPARE(shell->paneNavigator()->depth(), 1);
        QVERIFY(!DesktopPane::currentChatId());

        // Under a dialog that cannot be dismissed Esc does nothing at all.
        DesktopPane::open(new QLabel(QStringLiteral("chat")), QStringLiteral("c2"));
        // The false makes this a dialog that Esc may not dismiss.
        OverlayEntry* stuck = rootOverlays()->showDialog(new QLabel(QStringLiteral("stuck")), false);
        QTest::keyClick(w.window.get(), Qt::Key_Escape);
        testsupport::settle();
        QCOMPARE(rootOverlays()->topmost(), stuck);
        QCOMPARE(shell->paneNavigator()->depth(), 2);
        // Closed from code, which still works on such a dialog, so it does not stay open into
        // cleanup.
        stuck->close({});
    }

    // Esc takes away one layer at a time: the picture viewer, then a page above the chat, then the chat.
    void escClosesOnlyTheTopmostLayer() {
        HomeShell* shell = openShell(w, QSize(1200, 760));
        // As a person presses it: to the widget with the keyboard focus.
        const auto esc = [&] {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : w.window.get(), Qt::Key_Escape);
        };
        auto* chat = new QLabel(QStringLiteral("chat"));
        DesktopPane::open(chat, QStringLiteral("c1"));
        // Depth 3 now: the empty pane, the chat and the page above it. With the viewer on top,
        // three presses of Esc must bring it back to 1.
        shell->paneNavigator()->push(new QLabel(QStringLiteral("info")));
        // The folder is deleted with its contents at the end of the test, so it has to outlive the
        // viewer that shows the file.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("p.png"));
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(file));
        openImageViewer(shell->paneNavigator()->top(), QString(), file);
        ImageViewer* viewer = nullptr;
        // The assignment sits inside the macro so that the search is repeated on each try and the
        // pointer is kept once it is found.
        QTRY_VERIFY((viewer = w.window->findChild<ImageViewer*>()));
        QTRY_VERIFY(viewer->loaded());
        esc();
        QTRY_VERIFY(!w.window->findChild<ImageViewer*>());
        // Just the viewer has gone; the pages below it have not seen the key.
        QCOMPARE(shell->paneNavigator()->depth(), 3);
        esc();
        QTRY_COMPARE(shell->paneNavigator()->depth(), 2);
        QCOMPARE(shell->paneNavigator()->top(), chat);
        QCOMPARE(DesktopPane::currentChatId(), std::optional<QString>(QStringLiteral("c1")));
        esc();
        QTRY_COMPARE(shell->paneNavigator()->depth(), 1);
        QVERIFY(!DesktopPane::currentChatId());
    }

    // A chat opened in the narrow layout moves into the pane when the window widens, and back over the
    // shell when it narrows again, with its unsent text.
    void openChatFollowsTheWidth() {
        HomeShell* shell = openShell(w, QSize(420, 760));
        const QJsonObject chat{{"id", "c1"}, {"type", "direct"}, {"title", QString::fromUtf8("Вера")}};
        // In the narrow layout the chat opens in the window's own navigator, above the shell.
        openChatScreen(shell, chat);
        ChatScreen* screen = nullptr;
        QTRY_VERIFY((screen = qobject_cast<ChatScreen*>(w.nav()->top())));
        // Text that exists nowhere but in the composer, so it is lost if the move does not carry
        // it along.
        screen->composer()->setText(QString::fromUtf8("черновик"));

        w.resize(1200);
        QTRY_COMPARE(w.nav()->top(), shell);
        QCOMPARE(w.nav()->depth(), 1);
        // The shell was opened narrow and gets its rail on widening, so the pointer is tested
        // before it is used.
        QTRY_VERIFY(shell->rail() && shell->rail()->isVisible());
        // The screen is looked up again after each resize. The test asks for the same chat and
        // draft, not for the same widget.
        QTRY_VERIFY((screen = qobject_cast<ChatScreen*>(shell->paneNavigator()->top())));
        QCOMPARE(screen->chatId(), QStringLiteral("c1"));
        QCOMPARE(DesktopPane::currentChatId(), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(screen->composer()->text(), QString::fromUtf8("черновик"));

        w.resize(420);
        QTRY_VERIFY((screen = qobject_cast<ChatScreen*>(w.nav()->top())));
        QCOMPARE(w.nav()->depth(), 2);
        QCOMPARE(screen->chatId(), QStringLiteral("c1"));
        QCOMPARE(screen->composer()->text(), QString::fromUtf8("черновик"));
        // Back leaves the chat for the list, as a chat opened here would.
        QVERIFY(w.nav()->pop());
        QTRY_COMPARE(w.nav()->top(), shell);
    }

    // An open settings section follows the width as a chat does, the same page with what was opened
    // above it: over the shell when the window narrows, into the pane beside the rail when it widens,
    // whichever layout it was opened in; Back then leaves it for the empty pane.
    void openSectionFollowsTheWidth_data() {
        // The first width is the one the section is opened at; the others are resizes. Both rows
        // end at 1200, which the steps after the loop rely on.
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("opened wide") << QList<int>{1200, 420, 1200};
        QTest::newRow("opened narrow") << QList<int>{420, 1200, 420, 1200};
    }
    void openSectionFollowsTheWidth() {
        QFETCH(QList<int>, widths);
        HomeShell* shell = openShell(w, QSize(widths.first(), 760));
        Navigator* root = w.nav();
        if (shell->isWide())
            tapRail(shell, 2);
        else
            tapBar(shell, 2);
        SettingsTile* row = nullptr;
        for (SettingsTile* tile : shell->tabPage(2)->findChildren<SettingsTile*>())
            if (tile->title() == QString::fromUtf8("Устройства")) row = tile;
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        // Chosen once, for the layout at opening: the pane's navigator when wide, the window's own
        // when narrow.
        Navigator* opened = shell->isWide() ? shell->paneNavigator() : root;
        QTRY_COMPARE(QString::fromLatin1(opened->top()->metaObject()->className()),
                     QStringLiteral("SecurityScreen"));
        // Either pointer turns null if its page is destroyed. After each resize both must still be
        // set, so pages that were closed and built anew would fail here.
        const QPointer<QWidget> section = opened->top();
        const QPointer<QLabel> above = new QLabel(QStringLiteral("above"));
        // Pushed without a transition, so no page animation is under way when the first resize
        // comes.
        opened->push(above, {}, RouteOptions{.transition = QStringLiteral("none")});

        for (const int width : widths.mid(1)) {
            w.resize(width);
            QVERIFY(section && above);
            if (width >= 860) {
                QVERIFY(shell->isWide());
                // The whole list is compared: wide, the window's navigator may hold the shell and
                // nothing else.
                QCOMPARE(root->pages(), QList<QWidget*>({shell}));
                const QList<QWidget*> pane = shell->paneNavigator()->pages();
                // The empty pane stays at the bottom, with the section and the page above it in
                // their old order.
                QCOMPARE(pane.size(), 3);
                QVERIFY(qobject_cast<EmptyPane*>(pane.first()));
                QCOMPARE(pane.mid(1), QList<QWidget*>({section.data(), above.data()}));
                QTRY_VERIFY(shell->rail()->isVisible());
                QTRY_VERIFY(DesktopPane::sectionMode());
            } else {
                QVERIFY(!shell->isWide());
                // Narrow, the same two pages lie over the shell, again in the order they were
                // opened.
                QCOMPARE(root->pages(), QList<QWidget*>({shell, section.data(), above.data()}));
                QTRY_VERIFY(!DesktopPane::sectionMode());
            }
            QTRY_VERIFY(above->isVisible());
            // Guards against a page keeping an offset from the place it was moved out of.
            QCOMPARE(above->geometry().topLeft(), QPoint(0, 0));
        }

        Navigator* pane = shell->paneNavigator();
        // The first step back uncovers the section and the second the empty pane.
        QVERIFY(pane->pop());
        QTRY_VERIFY(section->isVisible());
        QVERIFY(pane->pop());
        QTRY_VERIFY(qobject_cast<EmptyPane*>(pane->top()) && pane->top()->isVisible());
        QTRY_VERIFY(!DesktopPane::sectionMode());
        // Once it has been left, the section must be destroyed and not just hidden, which the
        // QPointer shows.
        QTRY_VERIFY(!section);
    }

    // The text is cut above 99: 99 is shown as it is, 100 becomes "99+", and zero gives no text.
    void badge_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << QString();
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("large") << 25000 << QStringLiteral("99+");
    }
    void badge() {
        QFETCH(int, count);
        QFETCH(QString, text);
        HomeShell* shell = openShell(w, QSize(480, 760));
        appState().setUnread(count);
        QCOMPARE(shell->navBar()->badge(), count);
        QCOMPARE(GlassNavBar::badgeText(count), text);
        // Looks at the painted bar and not just its stored count: zero must leave no badge colour
        // on it.
        QCOMPARE(barShowsRed(shell->navBar()), count > 0);
        // Widening comes after the count was set, so the rail has to pick up a number it was not
        // there to hear announced.
        w.resize(1200);
        QCOMPARE(shell->rail()->badge()->isVisible(), count > 0);
        // The rail's badge keeps the full number, 25000 in the last row; the cut applies to the
        // text alone.
        QCOMPARE(shell->rail()->badge()->count(), count);
    }

    void narrowInEachLook_data() {
        QTest::addColumn<QString>("look");
        QTest::newRow("glass") << QStringLiteral("glass");
        QTest::newRow("solid") << QStringLiteral("solid");
        QTest::newRow("floating") << QStringLiteral("floating");
        QTest::newRow("neon") << QStringLiteral("neon");
    }
    void narrowInEachLook() {
        QFETCH(QString, look);
        appState().profileForTests().isPremium = true; // some looks are premium-only
        // The value is written straight into the state, so the change is announced by hand on the
        // next line.
        appState().lookForTests().valueForTests<QString>(Look::NavStyle) = look;
        appState().notifyForTests();
        HomeShell* shell = openShell(w, QSize(420, 760));
        appState().setUnread(5);
        QCOMPARE(shell->navBar()->look(), look);
        // Each destination is where a tap reaches it.
        tapBar(shell, 2);
        QCOMPARE(shell->currentTab(), 2);
        // Waits for a still picture, so that the saved image does not catch the tab change
        // halfway.
        testsupport::stillFrame(shell);
        w.save("shell_narrow_" + look + "_dark");
        w.setLight(true);
        testsupport::stillFrame(shell);
        w.save("shell_narrow_" + look + "_light");
    }

    void unknownLookFallsBackToGlass() {
        // Set before the shell opens, so the bar meets the unknown name when it is first built.
        appState().lookForTests().valueForTests<QString>(Look::NavStyle) = QStringLiteral("wobbly");
        HomeShell* shell = openShell(w, QSize(420, 760));
        QCOMPARE(shell->navBar()->look(), QStringLiteral("glass"));
    }

    void wideWithRailAndEmptyPane() {
        HomeShell* shell = openShell(w, QSize(1280, 800));
        appState().setUnread(3);
        // The cast fails on any other page, so this also shows that a newly opened wide shell has
        // nothing in its pane.
        auto* pane = qobject_cast<EmptyPane*>(shell->paneNavigator()->top());
        QVERIFY(pane);
        auto* title = pane->findChild<QLabel*>(QStringLiteral("emptyTitle"));
        QCOMPARE(title->text(), QString::fromUtf8("Выбери чат, чтобы начать общение"));
        QVERIFY(title->isVisible());
        w.save("shell_wide_dark");
        // The same window is switched to the light theme, so the second picture also shows that an
        // open shell takes on the change.
        w.setLight(true);
        w.save("shell_wide_light");
    }
};

QUORVANE_TEST(HomeShellTest)
#include "home_shell_test.moc"
