// The update offer after the home shell's first frame, against the test server's release entry: when
// the dialog shows, what it offers, what its buttons do and what is remembered.
#include "app/quorvane_app.h"
#include "core/io/prefs_store.h"
#include "core/outside_messenger.h"
#include "shell/update_prompt.h"
#include "shell_page_window.h"
#include "test_registry.h"
#include "test_server.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/overlay_host.h"
#include "ui/page.h"
#include "ui_fixtures.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using testsupport::await;

namespace {

// The two addresses differ so that comparing them with the list of opened ones shows which button
// led where.
const QString kDirect = QStringLiteral("https://example.com/quorvane-setup-12.exe");
const QString kMessengerPost = QStringLiteral("https://linkora.example/quorvane_news/12");

// Starts from an ordinary offer of build 12 with both addresses. QJsonObject::insert replaces the
// value of a key that is already there, so a row names just what differs: {"build", 11} changes
// the build and leaves the rest. A change to QJsonValue::Null keeps the key and sends null; it
// does not remove it.
QJsonObject release(const QJsonObject& promptChanges = {}) {
    QJsonObject entry{
        {"version", "1.0.12"}, {"build", 12},
        {"mandatory", false},  {"notes", "Быстрее открываются чаты.\nНовые рамки для аватаров."},
        {"url", kDirect},      {"url_telegram", kMessengerPost}};
    for (auto it = promptChanges.begin(); it != promptChanges.end(); ++it)
        entry.insert(it.key(), *it);
    return entry;
}

// Keeps the order of the card's actions, so a comparison checks their order as well as their
// presence.
QStringList labels(const DialogCard* card) {
    QStringList out;
    for (const DialogAction* action : card->actions())
        out << action->label();
    return out;
}

} // namespace

// Runs checkForUpdate against one server shared by the whole class, with a new window for each
// test. A test first puts its entry on the server with offer(), then awaits the check, then looks
// at the topmost overlay. The check ends while the dialog is still open, so a test can press the
// buttons after awaiting it.
class UpdatePromptTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;
    // Owns the widget tree: app sits in its layout, so resetting the window deletes app too and
    // leaves that plain pointer unusable until init() sets it again.
    std::unique_ptr<QWidget> window;
    QuorvaneApp* app = nullptr;
    // Turns null by itself when the page is deleted, as the page may be replaced during a test.
    QPointer<Page> shell;
    QList<QUrl> opened;

    // Replaces the whole set of releases, so nothing of an earlier test's entry remains. It has to
    // come before checkForUpdate.
    void offer(const QJsonObject& entry) { server->data().releases = QJsonObject{{"windows", entry}}; }

    // An entry already marked closed counts as no dialog even if it is still the topmost one, and
    // so does an overlay with any other content.
    DialogCard* dialog() const {
        OverlayEntry* top = app->overlays()->topmost();
        return top && !top->isClosed() ? qobject_cast<DialogCard*>(top->content()) : nullptr;
    }

    // Null both without a dialog and when no label matches exactly.
    DialogAction* action(const QString& label) const {
        if (!dialog()) return nullptr;
        for (DialogAction* a : dialog()->actions())
            if (a->label() == label) return a;
        return nullptr;
    }

    void pressEsc() {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key_Escape);
    }

    // The point is near the entry's top left corner, aimed at the area around the card.
    void tapOutside() { QTest::mouseClick(app->overlays()->topmost(), Qt::LeftButton, {}, QPoint(6, 6)); }

private Q_SLOTS:
    void initTestCase() { server = testsupport::startDemoServer(); }
    void cleanupTestCase() { server.reset(); }

    // The address opener is replaced first, so a button press lands in the opened list instead of
    // leaving the test. The host is a local: its window has to be moved out, or it would be
    // destroyed at the end of this function together with app and shell.
    void init() {
        freshAppState(false);
        opened.clear();
        setUrlOpenerForTests([this](const QUrl& url) { opened << url; });
        ShellPageWindow host;
        QVERIFY(host.open({420, 760}));
        window = std::move(host.window);
        app = host.app;
        shell = host.shell;
    }

    // The server outlives the test, so a fault left on it would spoil the next one. The release
    // entry needs no clearing, as each test offers its own.
    void cleanup() {
        window.reset();
        setUrlOpenerForTests({});
        server->clearFaults();
    }

    void offers_data() {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<int>("dismissed");       // the stored build; 0: none stored
        QTest::addColumn<QStringList>("actions"); // empty: no dialog
        QTest::addColumn<bool>("closable");

        const QStringList all{"Позже", outsideMessenger().name, "Скачать"};
        QTest::newRow("build 11") << release({{"build", 11}}) << 0 << QStringList() << false;
        QTest::newRow("build 12") << release() << 0 << all << true;
        // A fraction does not make a build newer: 12.7 must stay silent once 12 has been put off.
        QTest::newRow("build 12.7 after dismissing 12")
            << release({{"build", 12.7}}) << 12 << QStringList() << false;
        QTest::newRow("dismissed 12") << release() << 12 << QStringList() << false;
        QTest::newRow("dismissed 11") << release() << 11 << all << true;
        // A mandatory offer ignores the stored build and resists Esc and a tap outside.
        QTest::newRow("dismissed 12, mandatory") << release({{"mandatory", true}}) << 12 << all << false;
        // Just a JSON true makes an offer mandatory. The text "true" leaves it ordinary, so the
        // stored 12 silences it.
        QTest::newRow("dismissed 12, mandatory as text")
            << release({{"mandatory", "true"}}) << 12 << QStringList() << false;
        // With no address to open, a mandatory offer can be closed like an ordinary one, and
        // "Позже" is its sole button.
        QTest::newRow("mandatory without address")
            << release({{"mandatory", true}, {"url", QJsonValue::Null}, {"url_telegram", QJsonValue::Null}})
            << 0 << QStringList{"Позже"} << true;
        QTest::newRow("file address")
            << release({{"url", "file:///tmp/setup.exe"}, {"url_telegram", QJsonValue::Null}}) << 0
            << QStringList{"Позже"} << true;
        QTest::newRow("mandatory, only a file address")
            << release({{"mandatory", true}, {"url", "file:///tmp/setup.exe"}, {"url_telegram", ""}}) << 0
            << QStringList{"Позже"} << true;
        // Addresses with these schemes get no button, though the offer itself still shows.
        QTest::newRow("other schemes")
            << release({{"url", "javascript:alert(1)"}, {"url_telegram", "tg://resolve?domain=quorvane"}})
            << 0 << QStringList{"Позже"} << true;
        QTest::newRow("only the direct address")
            << release({{"url_telegram", QJsonValue::Null}}) << 0 << QStringList{"Позже", "Скачать"} << true;
    }
    void offers() {
        QFETCH(QJsonObject, entry);
        QFETCH(int, dismissed);
        QFETCH(QStringList, actions);
        QFETCH(bool, closable);
        offer(entry);
        // A 0 in the row leaves the key unset; it is not stored as a zero.
        if (dismissed) PrefsStore::instance().setInt(kDismissedUpdateBuildKey, dismissed);

        await(checkForUpdate(shell));
        if (actions.isEmpty()) {
            QVERIFY(!dialog());
            return;
        }
        QVERIFY(dialog());
        QCOMPARE(dialog()->title(), QStringLiteral("Доступно обновление 1.0.12"));
        QCOMPARE(labels(dialog()), actions);
        // Esc is pressed on both kinds of offer. Where it closes the dialog, the comparison at the
        // end shows that closing this way does not store the build, unlike "Позже".
        pressEsc();
        if (closable) {
            QTRY_VERIFY(!dialog());
        } else {
            tapOutside();
            // There is no change to wait for here, so a wrongly started close gets time to show
            // before the check.
            testsupport::settle();
            QVERIFY(dialog());
        }
        // Opening an offer never stores it as put off.
        QCOMPARE(PrefsStore::instance().getInt(kDismissedUpdateBuildKey).value_or(0), qint64(dismissed));
    }

    void laterStoresTheBuild() {
        offer(release());
        await(checkForUpdate(shell));
        QVERIFY(action("Позже"));
        QTest::mouseClick(action("Позже"), Qt::LeftButton);
        QTRY_VERIFY(!dialog());
        QCOMPARE(PrefsStore::instance().getInt(kDismissedUpdateBuildKey), std::optional<qint64>(12));
        QVERIFY(opened.isEmpty());

        // The server still offers build 12, so the silence now comes from the stored number alone.
        await(checkForUpdate(shell));
        QVERIFY(!dialog());
    }

    void downloadOpensTheAddressAndComesBack_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("address");
        QTest::newRow("download") << "Скачать" << kDirect;
        QTest::newRow("outside messenger") << outsideMessenger().name << kMessengerPost;
    }
    void downloadOpensTheAddressAndComesBack() {
        QFETCH(QString, button);
        QFETCH(QString, address);
        offer(release());
        await(checkForUpdate(shell));
        QTest::mouseClick(action(button), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(address)});
        QTRY_VERIFY(!dialog());
        // Going to the address is not putting the offer off: nothing is stored, and the next check
        // shows the same build again.
        QVERIFY(!PrefsStore::instance().contains(kDismissedUpdateBuildKey));

        await(checkForUpdate(shell));
        QVERIFY(dialog());
    }

    // A mandatory offer stays while its buttons open the addresses, and "Позже" still lets the user in.
    void mandatoryStaysUntilLater() {
        offer(release({{"mandatory", true}}));
        await(checkForUpdate(shell));
        QTest::mouseClick(action("Скачать"), Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl(kDirect)});
        testsupport::settle();
        QVERIFY(dialog());
        QTest::mouseClick(action("Позже"), Qt::LeftButton);
        QTRY_VERIFY(!dialog());
    }

    // A valid release is on offer, so it is the failed request that keeps the dialog away.
    void nothingWhenTheServerFails() {
        offer(release());
        server->addFault({.path = QRegularExpression("^/app_version$"), .status = 500});
        await(checkForUpdate(shell));
        QVERIFY(!dialog());
    }

    // The shell gave way while the server was asked: no dialog over the page that replaced it.
    void nothingWhenTheShellClosedMeanwhile() {
        offer(release());
        // The delay holds the answer back long enough for the page to be replaced before it
        // arrives.
        server->addFault({.path = QRegularExpression("^/app_version$"), .delayMs = 300});
        bool done = false;
        // Page and flag are parameters, so the coroutine's own frame holds them; the QPointer
        // there turns null if the page is deleted.
        auto check = [](QPointer<Page> page, bool& flag) -> QCoro::Task<> {
            co_await checkForUpdate(page);
            flag = true;
        };
        auto running = check(shell, done);
        app->navigator()->replaceAll(new Page());
        // Waiting for the flag matters: before the check has ended, a missing dialog would prove
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QVERIFY(!dialog());
    }

    void longNotesScroll() {
        QString notes;
        for (int i = 1; i <= 80; ++i)
            notes += QStringLiteral("%1. Исправлена ещё одна ошибка.\n").arg(i);
        offer(release({{"notes", notes}}));
        await(checkForUpdate(shell));
        QVERIFY(dialog());
        auto* area = dialog()->findChild<QScrollArea*>(QStringLiteral("updateNotes"));
        QVERIFY(area);
        // In a window 760 high the notes may take up to 380. A scroll range above zero shows that
        // the 80 lines do not fit and can still be reached.
        QVERIFY(area->height() <= window->height() / 2);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);
        QVERIFY(dialog()->height() < window->height());
    }

    // A version that is a number, not text, is left out of the title, and null notes give way to a
    // stock sentence.
    void emptyNotesAndVersion() {
        offer(release({{"notes", QJsonValue::Null}, {"version", 12}}));
        await(checkForUpdate(shell));
        QVERIFY(dialog());
        QCOMPARE(dialog()->title(), QStringLiteral("Доступно обновление"));
        bool found = false;
        for (TextLabel* label : dialog()->findChildren<TextLabel*>())
            found = found || label->text() == QStringLiteral("Вышла новая версия Quorvane.");
        QVERIFY(found);
    }

    void screenshots_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(ThemeMode::Light);
        QTest::newRow("dark") << int(ThemeMode::Dark);
    }
    void screenshots() {
        QFETCH(int, mode);
        // Set before the check, so the dialog is built in the theme being pictured.
        appState().setThemeMode(ThemeMode(mode));
        offer(release());
        await(checkForUpdate(shell));
        QVERIFY(dialog());
        testsupport::stillFrame(window.get());
        testsupport::saveScreen(
            window.get(),
            QStringLiteral("update_dialog_%1").arg(mode == int(ThemeMode::Light) ? "light" : "dark"));
    }
};

QUORVANE_TEST(UpdatePromptTest)
#include "update_prompt_test.moc"
