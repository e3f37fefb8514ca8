// The about page against the test server's release switches: what the update check says for each
// release and each failure, where "Скачать" sends the installer, that a check in flight takes no second
// tap, and the legal pages and the support chat it opens.
#include "../shell/shell_fixtures.h"
#include "conversation/chat_screen.h"
#include "core/api.h"
#include "settings/about_screen.h"
#include "settings/legal_screen.h"
#include "test_registry.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/dialogs.h"
#include "ui/open_link.h"
#include "ui/overlay_host.h"
#include "ui/spinner.h"
#include "ui/tiles.h"

#include <QJsonDocument>
#include <QTest>

namespace {

using AboutRelease = DemoData::ReleaseSwitch;

// Has to equal the address the demo data offers for build 12, because the download test compares
// the launched links with it.
const QString kAboutInstaller = QStringLiteral("https://example.com/quorvane-setup-12.exe");
const QString kAboutUpToDate = QStringLiteral("У тебя последняя версия 👌");

// Opens the page in a shell window and reads what lies over it. Each getter looks the overlay up
// again, so a result describes only the moment of the call; tests poll the getters with QTRY
// macros instead of keeping the pointers.
struct AboutWindow {
    ShellWindow w;
    AboutScreen* screen = nullptr;

    explicit AboutWindow(QSize size = {420, 900}) {
        screen = new AboutScreen;
        w.open(screen, size);
    }
    // Null when there is no message bar, when the bar is already closed, or when it holds
    // something other than a toast.
    ToastContent* toast() const {
        OverlayEntry* bar = w.app->overlays()->messageBar();
        return bar && !bar->isClosed() ? qobject_cast<ToastContent*>(bar->content()) : nullptr;
    }
    QString toastText() const { return toast() ? toast()->text() : QString(); }
    // Looks only at the topmost overlay, so a dialog with another overlay above it counts as
    // absent, as does one that is already closed.
    DialogCard* dialog() const {
        OverlayEntry* top = w.app->overlays()->topmost();
        return top && !top->isClosed() ? qobject_cast<DialogCard*>(top->content()) : nullptr;
    }
    // Labels in the dialog's own order; an empty list stands for no dialog, which is how the table
    // of situations expresses it.
    QStringList actions() const {
        QStringList labels;
        if (dialog())
            for (DialogAction* action : dialog()->actions())
                labels << action->label();
        return labels;
    }
    // Null while the dialog or the button is absent, so wait for it before calling trigger on the
    // result.
    DialogAction* action(const QString& label) const {
        if (dialog())
            for (DialogAction* a : dialog()->actions())
                if (a->label() == label) return a;
        return nullptr;
    }
    QString body() const {
        if (!dialog() || !dialog()->bodyLabel()) return {};
        // The label holds line breaks as U+2028; turning them into plain newlines lets the text be
        // compared with the release notes as written in the test.
        return dialog()->bodyLabel()->text().replace(QChar::LineSeparator, QLatin1Char('\n'));
    }
};

// A failed QVERIFY leaves only this helper: the test is marked as failed, but its next lines still
// run.
void tapAboutWidget(QWidget* widget) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Matches just the update check. Without further fields it changes nothing in the answer, and it
// applies to every check until the caller limits `times`.
TestServer::Fault versionFault() {
    TestServer::Fault fault;
    fault.method = "GET";
    fault.path = QRegularExpression("^/app_version$");
    return fault;
}

} // namespace

class AboutScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestServer> server;
    // Filled by the launcher that init() installs. The launcher reads launcherTakes when it is
    // called, so a test can change the answer after init() has run.
    QList<QUrl> launched;
    bool launcherTakes = true;

private Q_SLOTS:
    void init() {
        server = testsupport::freshInstall();
        testsupport::signIn("alice");
        appState().setChatSettings({.animations = false});
        launched.clear();
        launcherTakes = true;
        setLinkLauncher([this](const QUrl& url) {
            launched << url;
            return launcherTakes;
        });
    }
    // The launcher and the time-out outlive a single test. The launcher captures this object, and
    // the "slow" row shortens the time-out; both are put back here because cleanup() also runs
    // after a test that failed halfway.
    void cleanup() {
        setLinkLauncher({});
        Api::checkTimeoutMs = 6000;
        server.reset();
    }

    // Each row pairs a situation the test body sets up with a release switch, passed as int and
    // cast back there. A row expects either a dialog with its buttons and text or a toast, never
    // both.
    void theCheckSays_data() {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("release");
        QTest::addColumn<QStringList>("actions"); // empty: no dialog
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("error");
        const QString notes = QStringLiteral("Быстрее открываются чаты.\nНовые рамки для аватаров.");
        const QStringList both{"Позже", "Скачать"};
        const QStringList later{"Позже"};
        QTest::newRow("build 12") << "" << int(AboutRelease::Build12) << both << notes << "" << false;
        // Without a link, or with a file link as in the next row, the update is still announced
        // but the download button is left out.
        QTest::newRow("build 12 without url")
            << "" << int(AboutRelease::Build12WithoutUrl) << later << notes << "" << false;
        QTest::newRow("build 12 with a file url")
            << "" << int(AboutRelease::Build12FileUrl) << later << notes << "" << false;
        // Empty notes are replaced by a general sentence, so the dialog never opens with an empty
        // body.
        QTest::newRow("build 12 with empty notes")
            << "" << int(AboutRelease::Build12EmptyNotes) << both << "Вышло обновление Quorvane."
            << "" << false;
        QTest::newRow("build 11") << "" << int(AboutRelease::Build11) << QStringList() << "" << kAboutUpToDate
                                  << false;
        QTest::newRow("no windows entry")
            << "empty" << int(AboutRelease::AsStored) << QStringList() << "" << kAboutUpToDate << false;
        QTest::newRow("server down") << "down" << int(AboutRelease::Build12) << QStringList() << ""
                                     << "Нет соединения с сервером" << true;
        // The toast shows the text from the `detail` field of the 503 answer, not a message of the
        // app's own.
        QTest::newRow("error status") << "refused" << int(AboutRelease::Build12) << QStringList() << ""
                                      << "Версия недоступна" << true;
        QTest::newRow("time-out") << "slow" << int(AboutRelease::Build12) << QStringList() << ""
                                  << "Сервер долго не отвечает, попробуй ещё раз" << true;
        QTest::newRow("not json") << "garbled" << int(AboutRelease::Build12) << QStringList() << ""
                                  << "Что-то пошло не так" << true;
    }
    void theCheckSays() {
        QFETCH(QString, situation);
        QFETCH(int, release);
        QFETCH(QStringList, actions);
        QFETCH(QString, body);
        QFETCH(QString, toast);
        QFETCH(bool, error);
        server->data().releaseSwitch = AboutRelease(release);
        if (situation == "empty") server->data().releases = QJsonObject();
        TestServer::Fault fault = versionFault();
        if (situation == "refused") {
            fault.status = 503;
            fault.body = R"({"detail": "Версия недоступна"})";
        }
        if (situation == "garbled") {
            fault.status = 200;
            fault.body = "<html>";
        }
        if (situation == "slow") {
            // The check gives up after 300 ms while the answer takes 3000 ms, so the time-out wins
            // by a wide margin and the test stays short.
            Api::checkTimeoutMs = 300;
            fault.delayMs = 3000;
        }
        // In the other situations the prepared fault is dropped and the server answers normally.
        if (situation == "refused" || situation == "garbled" || situation == "slow") server->addFault(fault);

        AboutWindow page;
        // Switched only after the page has opened, so it is the check that meets the dead address
        // and not the opening of the page.
        if (situation == "down") Api::setBaseUrl(kDeadServer);
        tapAboutWidget(page.screen->tile("update"));
        // The tap sets the checking state at once, as aSecondTapWhileCheckingSendsNothing()
        // verifies, so this wait can't succeed before the check has begun.
        QTRY_VERIFY(!page.screen->isChecking());
        QCOMPARE(page.actions(), actions);
        if (!actions.isEmpty()) {
            QCOMPARE(page.dialog()->title(), QStringLiteral("Доступна версия 1.0.12"));
            QCOMPARE(page.body(), body);
        }
        // Also proves that no toast appears in the dialog rows, since a missing toast reads as an
        // empty string.
        QCOMPARE(page.toastText(), toast);
        if (page.toast())
            QCOMPARE(page.toast()->iconColor(),
                     QColor::fromRgba(error ? kToastErrorIconColor : kToastIconColor));
        // The tile is back to its resting look.
        QCOMPARE(page.screen->tile("update")->trailing(), nullptr);
        QVERIFY(page.screen->tile("update")->isEnabled());
        // Checking alone must not open a link; that takes a tap on the download button.
        QVERIFY(launched.isEmpty());
    }

    // "Скачать" closes the dialog and hands the installer to the browser; one the system refuses is
    // dropped without a word.
    void downloadHandsTheInstallerOn_data() {
        QTest::addColumn<bool>("takes");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }
    void downloadHandsTheInstallerOn() {
        QFETCH(bool, takes);
        launcherTakes = takes;
        server->data().releaseSwitch = AboutRelease::Build12;
        AboutWindow page;
        tapAboutWidget(page.screen->tile("update"));
        QTRY_VERIFY(page.action("Скачать"));
        page.action("Скачать")->trigger();
        QTRY_VERIFY(!page.dialog());
        // The launcher records the link before it answers, so the list holds one entry in both
        // rows, and a refused link is not tried a second time.
        QCOMPARE(launched, QList<QUrl>({QUrl(kAboutInstaller)}));
        QCOMPARE(page.toastText(), QString());
    }

    // Holds the first check open for 500 ms and tries to start another in two ways: through the
    // tile and by calling the method directly.
    void aSecondTapWhileCheckingSendsNothing() {
        server->data().releaseSwitch = AboutRelease::Build11;
        TestServer::Fault late = versionFault();
        late.delayMs = 500;
        // Only the first check is late; the one at the end of the test gets its answer without
        // delay.
        late.times = 1;
        server->addFault(late);
        AboutWindow page;
        SettingsTile* tile = page.screen->tile("update");
        tapAboutWidget(tile);
        QVERIFY(page.screen->isChecking());
        QVERIFY(qobject_cast<Spinner*>(tile->trailing()));
        tapAboutWidget(tile);
        // Goes past the tile, so it tests the method's own guard. Had it waited for the running
        // check, the next line would find the checking state already cleared.
        testsupport::await(page.screen->_checkUpdate()); // returns at once while one runs
        QVERIFY(page.screen->isChecking());
        QTRY_VERIFY(!page.screen->isChecking());
        // The server is new for each test, so this total covers the tap that started the check and
        // both refused attempts.
        QCOMPARE(server->requestsTo("GET", "/app_version").size(), 1);
        QCOMPARE(page.toastText(), kAboutUpToDate);
        // Once done the tile checks again.
        tapAboutWidget(tile);
        QTRY_COMPARE(server->requestsTo("GET", "/app_version").size(), 2);
        QTRY_VERIFY(!page.screen->isChecking());
    }

    // The expected texts come from the app's own functions, so the test proves which page a tile
    // opens and does not pin the wording.
    void theLegalPagesOpenWithTheirTexts_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("terms") << "terms"
                               << "Условия использования" << termsOfUseText();
        QTest::newRow("policy") << "policy"
                                << "Политика конфиденциальности" << privacyPolicyText();
    }
    void theLegalPagesOpenWithTheirTexts() {
        QFETCH(QString, tile);
        QFETCH(QString, title);
        QFETCH(QString, text);
        AboutWindow page;
        QCOMPARE(page.screen->tile(tile)->title(), title);
        tapAboutWidget(page.screen->tile(tile));
        QTRY_VERIFY(qobject_cast<LegalScreen*>(page.w.nav()->top()));
        auto* legal = qobject_cast<LegalScreen*>(page.w.nav()->top());
        QCOMPARE(legal->title(), title);
        QCOMPARE(legal->text(), text);
        // The about page stays below the legal page, so going back returns to it.
        QCOMPARE(page.w.nav()->pages().size(), 2);
    }

    void feedbackOpensTheSupportChat() {
        AboutWindow page;
        QCOMPARE(page.screen->tile("feedback")->subtitle(), QStringLiteral("Напиши нам — читаем всё"));
        tapAboutWidget(page.screen->tile("feedback"));
        QTRY_VERIFY(qobject_cast<ChatScreen*>(page.w.nav()->top()));
        QCOMPARE(qobject_cast<ChatScreen*>(page.w.nav()->top())->chatId(), QStringLiteral("c8"));
    }

    // Saves the page, the update dialog and both legal pages in light and dark. The dialog has to
    // be gone before the tiles are tapped, or it would lie over them.
    void pictures() {
        server->data().releaseSwitch = AboutRelease::Build12;
        AboutWindow page({420, 1000});
        page.w.setLight(true);
        page.w.save("about_light");
        page.w.setLight(false);
        page.w.save("about_dark");
        tapAboutWidget(page.screen->tile("update"));
        QTRY_VERIFY(page.dialog());
        page.w.setLight(true);
        page.w.save("about_update_dialog_light");
        page.w.setLight(false);
        page.w.save("about_update_dialog_dark");
        page.action("Позже")->trigger();
        QTRY_VERIFY(!page.dialog());
        for (const QString& tile : {QStringLiteral("terms"), QStringLiteral("policy")}) {
            tapAboutWidget(page.screen->tile(tile));
            QTRY_VERIFY(qobject_cast<LegalScreen*>(page.w.nav()->top()));
            // Ends the page animation, so that the picture shows the page at rest.
            page.w.nav()->finishTransition();
            page.w.setLight(true);
            page.w.save("legal_" + tile + "_light");
            page.w.setLight(false);
            page.w.save("legal_" + tile + "_dark");
            page.w.nav()->pop();
            page.w.nav()->finishTransition();
            // The next tile belongs to the about page, which has to be on top again before it can
            // be tapped.
            QTRY_COMPARE(page.w.nav()->top(), page.screen);
        }
    }
};

QUORVANE_TEST(AboutScreenTest)
#include "about_screen_test.moc"
