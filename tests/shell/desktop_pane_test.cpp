/*
 * Drives the static DesktopPane calls against a wide shell and checks the result through the pane
 * navigator's pages, the current chat id, section mode and the pane's width. init() builds a fresh
 * 2000 by 800 shell before a test and cleanup() drops it after, so no pages carry over between
 * tests. Pages are plain labels whose object names let stack() turn the navigator into a list of
 * strings, with the empty page at the bottom. Checks after a replacement poll, because the old
 * pages may leave the stack only after the call has returned.
 */
#include "shell/side_rail.h"
#include "shell_fixtures.h"
#include "test_registry.h"
#include "ui/desktop_pane.h"

#include <QLabel>

namespace {

// The object name is what stack() reports, so names must differ within a test for a replaced page
// to be told from its replacement.
QLabel* pageNamed(const QString& name) {
    auto* page = new QLabel(name);
    page->setObjectName(name);
    return page;
}

} // namespace

class DesktopPaneTest : public QObject {
    Q_OBJECT

    ShellWindow w;
    // Belongs to the window in w: valid from init() until cleanup() resets that window.
    HomeShell* shell = nullptr;

    Navigator* pane() const { return shell->paneNavigator(); }
    // Lists pages bottom to top. The empty page is recognised by its type, the others by object
    // name, so a chat with an info page on it reads as empty, chatA, infoA.
    QStringList stack() const {
        QStringList names;
        for (QWidget* p : pane()->pages())
            names << (qobject_cast<EmptyPane*>(p) ? QStringLiteral("empty") : p->objectName());
        return names;
    }

private Q_SLOTS:
    void init() {
        freshAppState(false);
        shell = openShell(w, QSize(2000, 800));
        QVERIFY(shell);
    }
    // The window goes first, so that its pages are gone before the Api state they may use is
    // reset.
    void cleanup() {
        w.window.reset();
        Api::resetForTests();
    }

    void reopeningTheShownChatReturnsToIt() {
        QLabel* chat = pageNamed("chatA");
        DesktopPane::open(chat, QStringLiteral("a"));
        pane()->push(pageNamed("infoA"));
        QCOMPARE(stack(), QStringList({"empty", "chatA", "infoA"}));
        // The second label must not appear: the id matches the shown chat, so the first chat page
        // stays and only infoA above it is taken away.
        DesktopPane::open(pageNamed("chatA2"), QStringLiteral("a"));
        QTRY_COMPARE(stack(), QStringList({"empty", "chatA"}));
        QCOMPARE(pane()->top(), chat);
        QCOMPARE(DesktopPane::currentChatId(), std::optional<QString>(QStringLiteral("a")));
    }

    void anotherChatReplacesTheShownOne() {
        DesktopPane::open(pageNamed("chatA"), QStringLiteral("a"));
        pane()->push(pageNamed("infoA"));
        DesktopPane::open(pageNamed("chatB"), QStringLiteral("b"));
        QTRY_COMPARE(stack(), QStringList({"empty", "chatB"}));
        QCOMPARE(DesktopPane::currentChatId(), std::optional<QString>(QStringLiteral("b")));
        // The chat screen of A closing late changes nothing.
        DesktopPane::chatClosed(QStringLiteral("a"));
        QCOMPARE(DesktopPane::currentChatId(), std::optional<QString>(QStringLiteral("b")));
        DesktopPane::chatClosed(QStringLiteral("b"));
        QVERIFY(!DesktopPane::currentChatId());
    }

    // A chat opened from a page in the pane goes above it; Back returns to that page, not to the empty
    // pane. Opened from elsewhere (the chat list) it still replaces what the pane shows.
    void aChatFromAPaneSectionStandsAboveIt() {
        QLabel* section = pageNamed("section");
        DesktopPane::openSection(section);
        // Stands for a control inside the section. Passing it as the third argument is what tells
        // open() that the request came from a page in the pane.
        auto* button = new QWidget(section);
        DesktopPane::open(pageNamed("chatA"), QStringLiteral("a"), button);
        QTRY_COMPARE(stack(), QStringList({"empty", "section", "chatA"}));
        QCOMPARE(DesktopPane::currentChatId(), std::optional<QString>(QStringLiteral("a")));
        QVERIFY(!DesktopPane::sectionMode());
        // The pop waits for the opening animation to end, so that it acts on a settled stack.
        QTRY_VERIFY(!pane()->isAnimating());
        QVERIFY(pane()->pop());
        QTRY_COMPARE(stack(), QStringList({"empty", "section"}));
        QTRY_VERIFY(DesktopPane::sectionMode());
        QVERIFY(!DesktopPane::currentChatId());
        QCOMPARE(pane()->width(), DesktopPane::kSectionMaxWidth);

        // The shell is not inside a pane page, so the section is replaced together with whatever
        // stood on it.
        DesktopPane::open(pageNamed("chatB"), QStringLiteral("b"), shell);
        QTRY_COMPARE(stack(), QStringList({"empty", "chatB"}));
    }

    void aSectionCapsThePaneAndClearsTheChat() {
        DesktopPane::open(pageNamed("chatA"), QStringLiteral("a"));
        QCOMPARE(pane()->width(), shell->paneBox()->width());
        DesktopPane::openSection(pageNamed("section"));
        QTRY_COMPARE(stack(), QStringList({"empty", "section"}));
        QVERIFY(!DesktopPane::currentChatId());
        QVERIFY(DesktopPane::sectionMode());
        // Guards the next check: the cap can only be seen while the box is wider than
        // kSectionMaxWidth.
        QVERIFY(shell->paneBox()->width() > DesktopPane::kSectionMaxWidth);
        QCOMPARE(pane()->width(), DesktopPane::kSectionMaxWidth);
        // A capped pane is centred in its box, not left at one side.
        QCOMPARE(pane()->geometry().center().x(), shell->paneBox()->rect().center().x());
        DesktopPane::close();
        QCOMPARE(pane()->width(), shell->paneBox()->width());
    }

    void poppingTheLastPageEmptiesThePaneOneTurnLater() {
        DesktopPane::openSection(pageNamed("section"));
        QVERIFY(pane()->pop());
        // Still as it was in this turn: a page opened now would keep what its opening set.
        QVERIFY(DesktopPane::sectionMode());
        QCoreApplication::processEvents();
        QVERIFY(!DesktopPane::sectionMode());
        QVERIFY(!DesktopPane::currentChatId());

        // A page opened in the same turn as the pop keeps its state.
        DesktopPane::open(pageNamed("chatA"), QStringLiteral("a"));
        // The pop schedules the emptying for the next turn. Chat b opens before that turn comes,
        // and the late emptying must not clear its id.
        pane()->pop();
        DesktopPane::open(pageNamed("chatB"), QStringLiteral("b"));
        QCoreApplication::processEvents();
        QCOMPARE(DesktopPane::currentChatId(), std::optional<QString>(QStringLiteral("b")));
    }

    void aPageResultComesBackFromThePane() {
        QVariant result;
        bool done = false;
        // The references are parameters, not captures: the lambda object dies at the end of this
        // statement, while parameters live on in the coroutine frame until it finishes.
        [](QVariant& out, bool& finished) -> QCoro::Task<> {
            out = co_await DesktopPane::open(pageNamed("chatA"), QStringLiteral("a"));
            finished = true;
        }(result, done);
        pane()->pop(QStringLiteral("left"));
        QTRY_VERIFY(done);
        QCOMPARE(result.toString(), QStringLiteral("left"));
    }

    void narrowHasNoPane() {
        w.resize(700);
        QVERIFY(!DesktopPane::ready());
        QVERIFY(!DesktopPane::navigator());
        // Nothing happens, nothing crashes.
        DesktopPane::open(pageNamed("chatA"), QStringLiteral("a"));
        DesktopPane::close();
        QVERIFY(!DesktopPane::currentChatId());
        // A section opens as an ordinary page on the navigator of the page that asks.
        Navigator* root = w.nav();
        openSection(shell->tabPage(2), pageNamed("section"));
        // Depth 2 is the shell page plus the section, which shows that it went to the root
        // navigator.
        QCOMPARE(root->depth(), 2);
        QCOMPARE(root->top()->objectName(), QStringLiteral("section"));
        QVERIFY(!DesktopPane::sectionMode());
    }

    void wideSectionFromATabOpensInThePane() {
        openSection(shell->tabPage(2), pageNamed("section"));
        // The root navigator still holds the shell alone, so the section went to the pane.
        QCOMPARE(w.nav()->depth(), 1);
        QCOMPARE(stack(), QStringList({"empty", "section"}));
    }
};

QUORVANE_TEST(DesktopPaneTest)
#include "desktop_pane_test.moc"
