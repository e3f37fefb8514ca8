// The premium gate: its heading and fixed perks line, the one way forward to the premium page on the
// caller's navigator (the pane's for a caller in the pane), and a dismissal that leaves everything as it was.
#include "core/io/prefs_store.h"
#include "premium_fixture.h"
#include "shop/premium_gate.h"
#include "test_registry.h"
#include "ui/desktop_pane.h"

using namespace premiumtest;

// Named, not anonymous: the folder's tests share batches.
namespace premiumgatetest {

// The preferences as written out now.
QByteArray storedPrefs() {
    // Flushed first, so that a change still waiting in memory would reach the file and show in a
    // comparison. A file that cannot be opened reads as empty bytes.
    PrefsStore& prefs = PrefsStore::instance();
    prefs.flush();
    QFile file(prefs.filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives an empty string while no gate is open, so a caller can poll it with QTRY_COMPARE until the
// overlay appears instead of dereferencing a missing label.
QString gateTitle(QWidget* anywhere) {
    auto* title = qobject_cast<TextLabel*>(overlayNamed(anywhere, "premiumGateTitle"));
    return title ? title->text() : QString();
}

} // namespace premiumgatetest

using namespace premiumgatetest;

// The gate lives in the overlay layer, so the tests look its parts up by overlay name from the
// caller's widget. A name that stops resolving means that the gate has gone.
class PremiumGateTest : public QObject {
    Q_OBJECT
    PremiumSession ss;

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row, so every row gets its own server,
    // sign-in and window.
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void headingAndPerks_data() {
        QTest::addColumn<QString>("feature");
        QTest::addColumn<QString>("heading");
        QTest::newRow("option") << "«Зум»"
                                << "«Зум» — в Premium";
        QTest::newRow("plain") << "Невидимка"
                               << "Невидимка — в Premium";
        // The suffix is appended as it stands: an empty feature leaves the heading with its
        // leading space, nothing trimmed and no replacement word.
        QTest::newRow("empty") << ""
                               << " — в Premium";
    }
    void headingAndPerks() {
        QFETCH(QString, feature);
        QFETCH(QString, heading);
        QVERIFY(ss.openWindow());
        premiumGate(ss.first, feature);
        QTRY_COMPARE(gateTitle(ss.first), heading);
        auto* perks = qobject_cast<TextLabel*>(overlayNamed(ss.first, "premiumGatePerks"));
        QVERIFY(perks);
        QCOMPARE(perks->text(), QStringLiteral("Премиум-темы, стили сообщений, шрифты, анимации, живые обои, "
                                               "эмодзи-статус и видео-обложка профиля."));
        auto* more = qobject_cast<PrimaryButton*>(overlayNamed(ss.first, "premiumGateMore"));
        QVERIFY(more);
        QCOMPARE(more->label(), QStringLiteral("Узнать о Premium"));
    }

    // The button, pressed twice as the sheet goes: one premium page over the caller, no sheet; back
    // returns to the caller.
    void buttonOpensOnePageOnTheCallersNavigator_data() {
        QTest::addColumn<bool>("inPane");
        QTest::newRow("narrow, root navigator") << false;
        QTest::newRow("wide, caller in the pane") << true;
    }
    void buttonOpensOnePageOnTheCallersNavigator() {
        QFETCH(bool, inPane);
        Navigator* nav = nullptr;
        QWidget* caller = new PlainPage;
        if (inPane) {
            auto* shell = new HomeShell;
            QVERIFY(ss.w.open(shell, QSize(1400, 860)));
            // The pane's navigator is asked for only once the pane reports ready; the caller then
            // goes onto that navigator and not onto the root one.
            QTRY_VERIFY(DesktopPane::ready());
            nav = shell->paneNavigator();
        } else {
            QVERIFY(ss.openWindow());
            nav = ss.w.nav();
        }
        nav->push(caller);
        QTRY_COMPARE(nav->top(), caller);
        // Counted after the caller is on top, so the caller is included. In the narrow row that is
        // the plain first page plus the caller, 2, and the premium page must make it exactly 3.
        const int depth = int(nav->pages().size());
        const int rootDepth = int(ss.w.nav()->pages().size());
        premiumGate(caller, "«Зум»");
        PrimaryButton* more = nullptr;
        QTRY_VERIFY((more = qobject_cast<PrimaryButton*>(overlayNamed(caller, "premiumGateMore"))) !=
                    nullptr);
        // The first press may destroy the button together with the sheet. The guarded pointer
        // turns null then, and the second press is skipped instead of touching a dead widget.
        QPointer<PrimaryButton> button(more);
        tap(button);
        if (button) tap(button); // a second press while the sheet goes

        QTRY_VERIFY(qobject_cast<PremiumScreen*>(nav->top()));
        QTRY_VERIFY(!overlayNamed(caller, "premiumGate"));
        QCOMPARE(int(nav->pages().size()), depth + 1);
        // Searches the whole window, so a second premium page would be found even if it had landed
        // on another navigator.
        QCOMPARE(ss.w.window->findChildren<PremiumScreen*>().size(), 1);
        // For a caller in the pane the root navigator must not have grown: the page belongs beside
        // the shell, not over it.
        if (inPane) QCOMPARE(int(ss.w.nav()->pages().size()), rootDepth);
        nav->pop();
        QTRY_COMPARE(nav->top(), caller);
    }

    void dismissingLeavesEverything_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("tap outside") << false;
    }
    void dismissingLeavesEverything() {
        QFETCH(bool, escape);
        QVERIFY(ss.openWindow());
        const QByteArray stored = storedPrefs();
        // Opening the window may have made requests of its own. They are dropped here, just before
        // the gate opens, so the empty list at the end speaks for the gate alone.
        ss.server->clearRequests();
        premiumGate(ss.first, "«Зум»");
        QTRY_VERIFY(overlayNamed(ss.first, "premiumGate"));
        // Escape is sent to the window, while the click goes to the topmost overlay itself, 20
        // pixels in from its top left corner, which is clear of the sheet.
        if (escape)
            QTest::keyClick(ss.w.window.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(OverlayHost::of(ss.first)->topmost(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(!overlayNamed(ss.first, "premiumGate"));
        QCOMPARE(ss.w.nav()->pages().size(), 1);
        QVERIFY(ss.w.window->findChildren<PremiumScreen*>().isEmpty());
        QCOMPARE(storedPrefs(), stored);
        QVERIFY(ss.server->requests().isEmpty());
    }

    void pictures_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("width");
        QTest::newRow("light narrow") << true << 420;
        QTest::newRow("dark narrow") << false << 420;
        QTest::newRow("light wide") << true << 960;
        QTest::newRow("dark wide") << false << 960;
    }
    void pictures() {
        QFETCH(bool, light);
        QFETCH(int, width);
        QVERIFY(ss.openWindow(QSize(width, 760)));
        ss.w.setLight(light);
        premiumGate(ss.first, "«Зум»");
        QTRY_VERIFY(overlayNamed(ss.first, "premiumGate"));
        testsupport::stillFrame(ss.first); // the sheet's entrance
        // The width chooses the last word of the name: 420 gives "narrow" and 960 gives "wide", so
        // the four rows save under four different names.
        ss.w.save(QStringLiteral("premium_gate_%1_%2")
                      .arg(light ? "light" : "dark", width > 600 ? "wide" : "narrow"));
    }
};

QUORVANE_TEST(PremiumGateTest)
#include "premium_gate_test.moc"
