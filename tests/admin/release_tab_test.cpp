// The console's releases: the platform cards and history, the size and date texts, and the publishing
// page with its checks, its file picking and its upload through a slowed or held connection.
#include "admin/release_publish.h"
#include "admin/release_tab.h"
#include "admin/upload_bar.h"
#include "core/api_net.h"
#include "core/async.h"
#include "fake_file_pickers.h"
#include "lists_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "throttling_proxy.h"
#include "ui/buttons.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/tiles.h"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

using namespace liststest;
using wallettest::ToastLog;

namespace {

// Matches on the object name and the "platform" property together, since the cards share one name.
// isVisibleTo asks about visibility relative to the tab, so a card hidden inside it is passed over
// even when the tab itself is not on screen. Null when no card fits, which openPage passes on to
// its caller.
QWidget* releaseCardOf(QWidget* tab, const QString& platform) {
    for (QWidget* card : tab->findChildren<QWidget*>(QStringLiteral("releaseCard")))
        if (card->property("platform").toString() == platform && card->isVisibleTo(tab)) return card;
    return nullptr;
}

// The text of a named label inside, or "<none>".
QString releaseTextOf(QWidget* root, const QString& name) {
    auto* label = root ? root->findChild<TextLabel*>(name) : nullptr;
    return label ? label->text() : QStringLiteral("<none>");
}

// Gives the ListRow inside each visible piece, in the order findChildren meets them, so the tests
// that index rows[0] and rows[1] also check the order of the history. The icon is not on the row
// but on its parent widget.
QList<ListRow*> releaseHistoryRows(QWidget* tab) {
    QList<ListRow*> rows;
    for (QWidget* piece : tab->findChildren<QWidget*>(QStringLiteral("releaseHistoryRow")))
        if (piece->isVisibleTo(tab)) rows.append(piece->findChild<ListRow*>());
    return rows;
}

// Writes size bytes of 'q' and returns the full path. The QFile closes as it leaves the scope, so
// the data is on disk before the caller picks the file. WriteOnly truncates, so tests that reuse
// "setup.exe" in the shared directory get exactly the size they ask for.
QString releaseWrite(const QTemporaryDir& dir, const QString& name, qint64 size) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, 'q'));
    return file.fileName();
}

AppTextField* releaseField(QWidget* page, const char* name) {
    return page->findChild<AppTextField*>(QLatin1String(name));
}

// The client's requests to /admin/release from now on: those finished (with their errors) and those
// still going.
struct ReleaseReplies {
    // Receiver of the connection below. It dies with this object and takes the connection along,
    // so the lambda's captured this is not called after a test has returned.
    QObject context;
    QStringList methods;
    QList<QNetworkReply::NetworkError> errors;

    ReleaseReplies() {
        // The manager emits finished for aborted requests too, so a cancelled upload lands in the
        // lists as a POST with OperationCanceledError rather than vanishing.
        QObject::connect(&Api::network(), &QNetworkAccessManager::finished, &context,
                         [this](QNetworkReply* reply) {
                             if (!isRelease(reply)) return;
                             // Both lists grow together, so methods[i] and errors[i] belong to the
                             // same reply. errors.last() is therefore the latest finished release
                             // request of either method.
                             methods.append(methodOf(reply));
                             errors.append(reply->error());
                         });
    }
    int finished(const QString& method) const { return int(methods.count(method)); }
    // Looks at the manager's child objects, as unfinished replies have not been reported by the
    // signal. Replies that are done may stay children until they are deleted, hence the isFinished
    // check. Unlike finished(), this also counts requests begun before the object was made.
    int running(const QString& method) const {
        int count = 0;
        for (QNetworkReply* reply : Api::network().findChildren<QNetworkReply*>())
            if (isRelease(reply) && !reply->isFinished() && methodOf(reply) == method) ++count;
        return count;
    }
    static bool isRelease(QNetworkReply* reply) {
        return reply->url().path() == QLatin1String("/admin/release");
    }
    // Anything that is not a GET is reported as "POST", so a new kind of request to this path
    // would be counted among the uploads.
    static QString methodOf(QNetworkReply* reply) {
        return reply->operation() == QNetworkAccessManager::GetOperation ? QStringLiteral("GET")
                                                                         : QStringLiteral("POST");
    }
};

// The server's release data, to see that nothing changed.
QByteArray releaseSnapshot(TestServer& server) {
    // Works on a copy of the releases, so adding the two keys leaves the server's data alone.
    // Equal data gives equal bytes, which lets tests compare a snapshot from before with one from
    // after. Media goes in as a count: an added entry shows, one replaced by another does not.
    const DemoData& data = server.data();
    QJsonObject all = data.releases;
    all["history"] = data.releaseHistory;
    all["media"] = int(data.media.size());
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

} // namespace

// Most tests here put a prepared answer for GET /admin/release in the server before opening the
// tab, so that the tab's first load already meets it, and then read the widgets by object name.
class ReleaseTabTest : public QObject {
    Q_OBJECT
    ListsSession s;

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row as well, so every row of a table starts
    // with its own session and no answers left from the row before.
    void init() { s.begin(); }
    void cleanup() { s.end(); }

    // The unit changes at 1048576 bytes, not where the rounded number would reach 1024: 1048575 /
    // 1024 is 1023.999 and shows as "1024 КБ", one byte more shows as "1.0 МБ". 5000000 / 1048576
    // is 4.77, shown with one decimal as 4.8. A null size gives an empty text, while a real zero
    // gives "0 КБ".
    void sizeTexts_data() {
        QTest::addColumn<QJsonValue>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << QJsonValue() << "";
        QTest::newRow("zero") << QJsonValue(0) << "0 КБ";
        QTest::newRow("half a kibibyte rounds up") << QJsonValue(512) << "1 КБ";
        QTest::newRow("just under a mebibyte") << QJsonValue(1048575) << "1024 КБ";
        QTest::newRow("a mebibyte") << QJsonValue(1048576) << "1.0 МБ";
        QTest::newRow("five million") << QJsonValue(5000000) << "4.8 МБ";
    }
    void sizeTexts() {
        QFETCH(QJsonValue, bytes);
        QFETCH(QString, text);
        // The size goes through a whole entry shaped like the server's reply, so the row covers
        // reading "size" out of "file" as well as the formatting.
        const ReleaseEntry entry{{{"build", 3}, {"version", "1.0"}, {"file", QJsonObject{{"size", bytes}}}}};
        QCOMPARE(releaseSize(entry.fileSize()), text);
    }

    // The status line and the time line of a card, from what the entry carries.
    void entryLines_data() {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("time");
        // The build decides whether something is published: a version without a build still reads
        // as not published.
        QTest::newRow("not published") << QJsonObject{{"version", "1.0"}} << "Ещё не выкладывали"
                                       << "";
        // Without a "file" map the line ends after the build, with no separator behind it.
        QTest::newRow("no file map") << QJsonObject{{"version", "1.0.1"}, {"build", 8}}
                                     << "Версия 1.0.1 · сборка 8"
                                     << "";
        // An empty "file" map still brings its separator, so the expected text ends in " · " with
        // nothing after it. The build 8.7 is cut to 8, not rounded to 9.
        QTest::newRow("file without size")
            << QJsonObject{{"version", "1.0.1"}, {"build", 8.7}, {"file", QJsonObject{}}}
            << "Версия 1.0.1 · сборка 8 · "
            << "";
        // The expected time is made with adminDate, so the row checks which of the times is chosen
        // and not how a date is written.
        QTest::newRow("the file's time when not released")
            << QJsonObject{{"version", "2"},
                           {"build", 9},
                           {"file", QJsonObject{{"size", 2048}, {"uploaded_at", "2026-03-05T11:07:00Z"}}}}
            << "Версия 2 · сборка 9 · 2 КБ" << adminDate(QJsonValue("2026-03-05T11:07:00Z"));
        // Both times are present and differ by a day, so taking the wrong one shows. released_at
        // has no zone here while the expected value ends in Z: a time without a zone is read as
        // UTC.
        QTest::newRow("release time first")
            << QJsonObject{{"version", "2"},
                           {"build", 9},
                           {"released_at", "2026-03-06T11:07:00"},
                           {"file", QJsonObject{{"uploaded_at", "2026-03-05T11:07:00Z"}}}}
            << "Версия 2 · сборка 9 · " << adminDate(QJsonValue("2026-03-06T11:07:00Z"));
        // A time that cannot be parsed gives a dash, unlike a missing one, which gives no time
        // line at all. The missing version leaves its place empty, hence the two spaces before the
        // dot.
        QTest::newRow("unreadable time")
            << QJsonObject{{"build", 1}, {"released_at", "вчера"}} << "Версия  · сборка 1"
            << "—";
    }
    void entryLines() {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, status);
        QFETCH(QString, time);
        s.server->addFault(answer("GET", "^/admin/release$", QJsonObject{{"windows", entry}}, 200));
        auto* tab = s.open<AdminReleaseTab>();
        QVERIFY(tab);
        QWidget* card = releaseCardOf(tab, "windows");
        QVERIFY(card);
        QCOMPARE(releaseTextOf(card, "releaseStatus"), status);
        // No expected time means that the label itself must be absent; a label with an empty text
        // would give "" and fail here.
        QCOMPARE(releaseTextOf(card, "releaseTime"), time.isEmpty() ? QStringLiteral("<none>") : time);
    }

    void cardsNoteAndHistory() {
        // One platform with every field, none for android, and a history of one full and one bare
        // record, so that both the filled and the missing case of each piece can be seen in a
        // single load.
        const QJsonObject release{
            {"windows",
             QJsonObject{{"version", "2.4.9"},
                         {"build", 30},
                         {"notes", "Быстрее загрузка"},
                         {"mandatory", true},
                         {"released_at", "2026-03-05T11:07:00Z"},
                         {"file", QJsonObject{{"size", 5000000}, {"uploaded_at", "2026-03-05T11:00:00Z"}}}}},
            {"history", QJsonArray{QJsonObject{{"platform", "windows"},
                                               {"version", "2.4.9"},
                                               {"build", 30},
                                               {"at", "2026-03-05T11:07:00Z"},
                                               {"by", "Админ"},
                                               {"notes", "Быстрее загрузка"}},
                                   QJsonObject{{"platform", "ios"}, {"version", "0.9"}, {"build", 2}}}}};
        s.server->addFault(answer("GET", "^/admin/release$", release, 200));
        auto* tab = s.open<AdminReleaseTab>();
        QVERIFY(tab);

        // Android is not in the reply at all, yet it keeps a card. With no release there is no
        // text to edit and no pill, but publishing must be offered.
        QWidget* android = releaseCardOf(tab, "android");
        QVERIFY(android);
        QCOMPARE(releaseTextOf(android, "releaseStatus"), QStringLiteral("Ещё не выкладывали"));
        QVERIFY(!android->findChild<AdminPill*>());
        QVERIFY(!android->findChild<QWidget*>("releaseEditText"));
        QVERIFY(android->findChild<QWidget*>("releasePublish"));

        QWidget* windows = releaseCardOf(tab, "windows");
        QCOMPARE(releaseTextOf(windows, "releaseStatus"),
                 QStringLiteral("Версия 2.4.9 · сборка 30 · 4.8 МБ"));
        QCOMPARE(releaseTextOf(windows, "releaseNotes"), QStringLiteral("Быстрее загрузка"));
        QCOMPARE(windows->findChild<AdminPill*>()->text(), QStringLiteral("обязательное"));
        QVERIFY(windows->findChild<QWidget*>("releaseEditText"));

        const QString note = releaseTextOf(tab, "releaseNote");
        // It names what the administrator picks here, the installer, not a file of the client's sources.
        QVERIFY(note.contains(QStringLiteral("установщик")));
        QVERIFY(!note.contains(QStringLiteral("CMake")));
        // The note ends with the build of the running application, 11. The same number is the
        // lowest build that the publishing page proposes.
        QVERIFY(note.endsWith(QStringLiteral("В этом приложении сборка 11.")));

        const QList<ListRow*> rows = releaseHistoryRows(tab);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->title(), QStringLiteral("2.4.9 · сборка 30"));
        QCOMPARE(rows[0]->subtitle(), adminDate(QJsonValue("2026-03-05T11:07:00Z")) + " · Админ" +
                                          QChar::LineSeparator + "Быстрее загрузка");
        // The bare record has no time, author or notes: the time becomes a dash and the other two
        // stay empty, while the separators between them remain.
        QCOMPARE(rows[1]->subtitle(), QStringLiteral("— · ") + QChar::LineSeparator);
        QCOMPARE(rows[0]->parentWidget()->property("icon").toUInt(), 0xE560u);
        QCOMPARE(rows[1]->parentWidget()->property("icon").toUInt(), 0xE20Cu);

        // A reply without history shows no section.
        s.server->addFault(answer("GET", "^/admin/release$", QJsonObject{}, 200));
        // Loads again on the same tab, so this also shows that the history rows of the previous
        // reply go away and are not merely left out of a fresh tab. Pending events are run before
        // the widgets are looked up.
        testsupport::await(tab->load());
        QCoreApplication::processEvents();
        QVERIFY(releaseHistoryRows(tab).isEmpty());
        QVERIFY(!shownChild<SectionLabel>(tab, QString()));
    }

    // A failed first load shows the error and its retry; a failed reload keeps the cards.
    void failuresKeepWhatWasShown() {
        s.server->addFault(answer("GET", "^/admin/release$", QJsonObject{{"detail", "Сервер занят"}}, 503));
        auto* tab = s.open<AdminReleaseTab>();
        QVERIFY(tab);
        QCOMPARE(tab->view(), AdminView::Error);
        QCOMPARE(*tab->errorText(), QStringLiteral("Сервер занят"));
        // The failed first load left nothing to show, so the view was Error with the server's
        // "detail" as its text. The retry button has to lead from there to the cards without the
        // tab being opened again.
        tap(shownChild<QWidget>(tab, "adminRetry"));
        QTRY_COMPARE(tab->view(), AdminView::Content);
        QVERIFY(releaseCardOf(tab, "windows"));

        // The same refusal as before, but now there is content: the outcome depends on whether an
        // earlier load has succeeded, not on the kind of error.
        s.server->addFault(answer("GET", "^/admin/release$", QJsonObject{{"detail", "Сервер занят"}}, 503));
        testsupport::await(tab->load());
        QCOMPARE(tab->view(), AdminView::Content);
        QVERIFY(releaseCardOf(tab, "windows"));
    }

    // Only the load started last decides, whatever order the answers come in.
    void aLateOlderLoadDoesNotOverwriteANewerOne() {
        auto* tab = s.open<AdminReleaseTab>();
        QVERIFY(tab);
        QTRY_COMPARE(tab->view(), AdminView::Content);
        // Taken after the opening load is done, so the wait below can count exactly the two loads
        // started here.
        const int finished = tab->loadsFinished();
        TestServer::Fault late =
            answer("GET", "^/admin/release$", QJsonObject{{"detail", "Сервер занят"}}, 503);
        // The delay makes the older load answer last, and the single use keeps the fault for that
        // load, so the newer one gets the server's normal reply.
        late.delayMs = 400;
        late.times = 1;
        s.server->addFault(late);
        // Not awaited, since waiting for the delayed answer here would leave no time in which to
        // start the second load.
        fireAndForget([tab]() -> QCoro::Task<> { co_await tab->load(); });
        // Two requests are the opening one and the older load. The newer load must not start
        // before the server has received the older one, or it could take the delayed 503 itself
        // and the test would check the wrong order.
        QTRY_COMPARE(s.requests("GET", "/admin/release"), 2);
        fireAndForget([tab]() -> QCoro::Task<> { co_await tab->load(); });
        // A load that has been overtaken still counts as finished. Waiting for both makes sure
        // that the late 503 has arrived before the view is checked; earlier, the check would pass
        // without proving anything.
        QTRY_COMPARE(tab->loadsFinished(), finished + 2);
        QCOMPARE(tab->view(), AdminView::Content);
        QVERIFY(!tab->errorText());
    }

    void pictures() {
        auto* tab = s.open<AdminReleaseTab>();
        QVERIFY(tab);
        s.pictures("admin_release_tab");
    }
};

// The helpers walk the user's path: openTab, openPage from a card, pickFile through the fake
// picker, then publish. Some tests change process-wide settings such as the base address, the size
// limit and the idle time-out, so cleanup has to put them back. kUploadMaxBytes keeps the limit as
// it was when the test object was built, before any test lowers it.
class ReleasePublishTest : public QObject {
    Q_OBJECT
    const qint64 kUploadMaxBytes = apinet::uploadMaxBytes;
    ListsSession s;
    // Optional, so that the fake pickers can be installed anew after each session begins and
    // removed before it ends, although the test object itself lives through all the tests.
    std::optional<testsupport::FakeFilePickersScope> m_pickers;
    QTemporaryDir m_dir;

    AdminReleaseTab* openTab() { return s.open<AdminReleaseTab>(); }

    // The publishing page opened from a card of the loaded tab.
    ReleasePublishScreen* openPage(AdminReleaseTab* tab, const QString& platform, bool textOnly = false) {
        // Null when the platform has no visible card or the page is not on top within three
        // seconds. textOnly needs a platform that already has a release, as the card of an
        // unpublished one has no releaseEditText.
        QWidget* card = releaseCardOf(tab, platform);
        if (!card) return nullptr;
        tap(card->findChild<QWidget*>(textOnly ? "releaseEditText" : "releasePublish"));
        if (!testsupport::waitUntil([this] { return qobject_cast<ReleasePublishScreen*>(s.w.nav()->top()); },
                                    3000))
            return nullptr;
        // Ends the transition at once, so the taps that follow do not meet a page still moving
        // into place.
        s.w.nav()->finishTransition();
        return qobject_cast<ReleasePublishScreen*>(s.w.nav()->top());
    }

    // Calls pick() directly and waits for it, so the page has dealt with the file on return. The
    // answer stays in the log: a later pick gets the same path unless the test changes it.
    void pickFile(ReleasePublishScreen* page, const QString& path) {
        m_pickers->log->answer = path;
        testsupport::await(page->pick());
    }

    // Taps the button and, for a new build, agrees to the question; notes still the bare template get a
    // line first, as nothing is published without them.
    bool publish(ReleasePublishScreen* page, bool agree = true) {
        // True means the question was answered, or for a text-only page that the button was
        // tapped. The sending goes on afterwards, so callers wait for the toast or for the page to
        // close.
        AppTextField* notes = releaseField(page, "releaseNotesField");
        if (notes->text() == QStringLiteral("Что нового:\n• \n\nИсправлено:\n• "))
            notes->setText(QStringLiteral("Что нового:\n• Быстрее вход"));
        tap(page->findChild<QWidget*>("releasePublishButton"));
        // Saving the text alone asks nothing, so waiting for a dialog here would run into the
        // time-out and report a failure.
        if (page->textOnly()) return true;
        if (!testsupport::waitUntil([page] { return topDialog(page); }, 3000)) return false;
        // With agree set this triggers "Выложить"; without it, the first action that carries
        // another label.
        for (DialogAction* action : topDialog(page)->actions())
            if ((action->label() == QStringLiteral("Выложить")) == agree) {
                action->trigger();
                return true;
            }
        return false;
    }

private Q_SLOTS:
    void init() {
        s.begin();
        m_pickers.emplace();
    }
    void cleanup() {
        // Undoes init in reverse order: the pickers were installed after the session began, so
        // they go before it ends.
        m_pickers.reset();
        s.end();
        apinet::uploadIdleTimeoutMs = 60000;
        apinet::uploadMaxBytes = kUploadMaxBytes;
        // A proxy is a local of its test and is already destroyed here, while the client was last
        // pointed at it. The next test must not inherit that state.
        Api::resetForTests();
    }

    // The last number of the version goes up by one as a number, so 2.4.9 gives 2.4.10 and 7 gives
    // 8; a version that does not end in a number stays as it is. The build is the current one plus
    // one, but at least 11: from 30 comes 31, from 8 comes 11 and not 9, and 12.9 is read as 12
    // and gives 13.
    void defaultsFollowTheCurrentRelease_data() {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("head");
        QTest::newRow("none") << QJsonObject{} << "1.0.0"
                              << "11"
                              << "Первая версия";
        QTest::newRow("2.4.9 build 30") << QJsonObject{{"version", "2.4.9"}, {"build", 30}} << "2.4.10"
                                        << "31"
                                        << "Сейчас: 2.4.9 · сборка 30";
        QTest::newRow("build 8, a beta")
            << QJsonObject{{"version", "1.0.1-beta"}, {"build", 8}} << "1.0.1-beta"
            << "11"
            << "Сейчас: 1.0.1-beta · сборка 8";
        QTest::newRow("version 7") << QJsonObject{{"version", "7"}, {"build", 12.9}} << "8"
                                   << "13"
                                   << "Сейчас: 7 · сборка 12";
    }
    void defaultsFollowTheCurrentRelease() {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, head);
        // Built straight from the entry, without a tab or a server reply in between, so the
        // defaults are seen to depend on the entry alone.
        ReleasePublishScreen page("windows", entry, false);
        QCOMPARE(releaseField(&page, "releaseVersion")->text(), version);
        QCOMPARE(releaseField(&page, "releaseBuild")->text(), build);
        QCOMPARE(releaseField(&page, "releaseNotesField")->text(),
                 QStringLiteral("Что нового:\n• \n\nИсправлено:\n• "));
        QCOMPARE(page.findChild<ListRow*>("releaseHead")->subtitle(), head);
        QCOMPARE(page.title(), QStringLiteral("Новая версия"));
        // Until a file is picked, the two labels of the file card hold a prompt and an example
        // path; afterwards they hold the name and the size.
        QCOMPARE(releaseTextOf(&page, "releaseFileName"), QStringLiteral("Выбрать .exe"));
        QCOMPARE(releaseTextOf(&page, "releaseFileLine"),
                 QStringLiteral("C:\\quorvane\\dist\\Quorvane-Setup.exe"));
    }

    void inputErrorsStopBeforeSending_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("notes");
        const QString whole = QStringLiteral("Сборка — целое число");
        const QString bare = QStringLiteral("Напиши, что нового в этой версии");
        // The build is wrong here too, and the version's message must win: one message is shown at
        // a time, the version's before the build's.
        QTest::newRow("empty version first") << "  "
                                             << "abc" << true << "Напиши версию, например 1.0.1"
                                             << "• Быстрее";
        // Zero and negative numbers get the same message as text that is no number, so a build has
        // to be a whole number above zero.
        QTest::newRow("zero") << "1.0"
                              << "0" << true << whole << "• Быстрее";
        QTest::newRow("negative") << "1.0"
                                  << "-3" << true << whole << "• Быстрее";
        QTest::newRow("fraction") << "1.0"
                                  << "1.5" << true << whole << "• Быстрее";
        QTest::newRow("letters") << "1.0"
                                 << "abc" << true << whole << "• Быстрее";
        // This row and the next rule out a lenient parser: with base detection "0x1F" would pass
        // as 31, and read as a floating number "1e3" would pass as 1000. Both would be above the
        // current 30.
        QTest::newRow("hexadecimal") << "1.0"
                                     << "0x1F" << true << whole << "• Быстрее";
        QTest::newRow("exponent") << "1.0"
                                  << "1e3" << true << whole << "• Быстрее";
        QTest::newRow("no file") << "1.0"
                                 << "40" << false << "Выбери файл"
                                 << "• Быстрее";
        // Equal to the current build is refused as well; the first one accepted would be 31.
        QTest::newRow("not above the current") << "1.0"
                                               << "30" << true << "Сборка должна быть больше 30"
                                               << "• Быстрее";
        QTest::newRow("notes left as the template")
            << "1.0"
            << "40" << true << bare << "Что нового:\n• \n\nИсправлено:\n• ";
        // Bullets, dashes, spaces and line breaks do not count as text, so clearing the template's
        // headings is not enough to publish.
        QTest::newRow("only bullets and blanks") << "1.0"
                                                 << "40" << true << bare << " •\n\n-   \n•• ";
        // Both are missing, and the message about the notes comes before the one about the file.
        QTest::newRow("no notes, no file") << "1.0"
                                           << "40" << false << bare << "";
    }
    void inputErrorsStopBeforeSending() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(bool, withFile);
        QFETCH(QString, toast);
        QFETCH(QString, notes);
        // Set before the tab is opened, as the page compares with the release it was opened with.
        s.server->data().releases["windows"] = QJsonObject{{"version", "2.4.9"}, {"build", 30}};
        auto* page = openPage(openTab(), "windows");
        QVERIFY(page);
        if (withFile) pickFile(page, releaseWrite(m_dir, "setup.exe", 100));
        releaseField(page, "releaseVersion")->setText(version);
        releaseField(page, "releaseBuild")->setText(build);
        releaseField(page, "releaseNotesField")->setText(notes);
        ToastLog toasts(page);
        // Taps the button directly instead of calling publish(), which would replace the untouched
        // template with real notes and then wait for a question that must not appear.
        tap(page->findChild<QWidget*>("releasePublishButton"));
        QTRY_COMPARE(toasts.texts(), QStringList{toast});
        QVERIFY(toastLeavesClear(page->findChild<QWidget*>("releasePublishButton")));
        QVERIFY(!topDialog(page));
        QVERIFY(!page->busy());
        QCOMPARE(s.requests("POST", "/admin/release"), 0);
    }

    void pickingTakesOnlyThePlatformsInstaller() {
        auto* page = openPage(openTab(), "windows");
        QVERIFY(page);
        ToastLog toasts(page);
        // The name is in capitals while the picker is asked for "exe": the extension is compared
        // without regard to case, and the name is shown as it stands on disk.
        pickFile(page, releaseWrite(m_dir, "SETUP.EXE", 2048));
        QCOMPARE(m_pickers->log->asked, QList<QStringList>{QStringList{"exe"}});
        QCOMPARE(page->file()->name, QStringLiteral("SETUP.EXE"));
        QCOMPARE(releaseTextOf(page, "releaseFileName"), QStringLiteral("SETUP.EXE"));
        QCOMPARE(releaseTextOf(page, "releaseFileLine"), QStringLiteral("2 КБ"));

        // The picker can return a file of another kind despite the filter, so the page checks the
        // extension itself. A refused file leaves the earlier choice in place.
        pickFile(page, releaseWrite(m_dir, "setup.msi", 10));
        QTRY_COMPARE(toasts.texts(), QStringList{"Нужен файл .exe"});
        m_pickers->log->answer.reset();
        testsupport::await(page->pick()); // cancelled: nothing
        m_pickers->log->fail = true;
        testsupport::await(page->pick());
        // Still two messages after four picks: the accepted file and the cancelled pick add none.
        // The last check on the file shows that neither cancelling nor failing drops the first
        // choice.
        QTRY_COMPARE(toasts.texts(), (QStringList{"Нужен файл .exe", "Не удалось выбрать файл"}));
        QCOMPARE(page->file()->name, QStringLiteral("SETUP.EXE"));
        QCOMPARE(m_pickers->log->asked.size(), 4);
    }

    void textOnlyChangesOnlyTheText() {
        s.server->data().releases["windows"] = QJsonObject{
            {"version", "1.0.11"}, {"build", 11}, {"notes", "Первый выпуск"}, {"mandatory", true}};
        auto* tab = openTab();
        auto* page = openPage(tab, "windows", true);
        QVERIFY(page);
        QCOMPARE(page->title(), QStringLiteral("Текст обновления"));
        QVERIFY(!page->findChild<QWidget*>("releaseFileCard"));
        AppTextField* build = releaseField(page, "releaseBuild");
        QCOMPARE(build->text(), QStringLiteral("11"));
        // The build is shown but cannot be changed, as editing the text must not turn into a new
        // release. The dimming is a graphics effect on the field, set to half opacity.
        QVERIFY(!build->isEnabled());
        QCOMPARE(qobject_cast<QGraphicsOpacityEffect*>(build->graphicsEffect())->opacity(), 0.5);
        QCOMPARE(releaseField(page, "releaseVersion")->text(), QStringLiteral("1.0.11"));
        QCOMPARE(releaseField(page, "releaseNotesField")->text(), QStringLiteral("Первый выпуск"));
        QCOMPARE(page->findChild<PrimaryButton*>("releasePublishButton")->label(),
                 QStringLiteral("Сохранить текст"));
        QVERIFY(page->findChild<SwitchTile*>("releaseMandatorySwitch")->value());

        // The blanks around the text are there to be removed: the server must end up with the
        // trimmed notes.
        releaseField(page, "releaseNotesField")->setText("  Исправлен вход  ");
        ToastLog toasts(page);
        QVERIFY(publish(page));
        QTRY_COMPARE(toasts.texts(), QStringList{"Текст обновлён"});
        // The page may already be deleted when this becomes true, so the pointer serves as an
        // address to compare and is not used again.
        QTRY_VERIFY(s.w.nav()->top() != page);
        const TestServer::Request request = s.server->requestsTo("POST", "/admin/release").first();
        QVERIFY(!request.body.contains("name=\"file\""));
        QCOMPARE(s.server->data().releases["windows"].toObject().value("notes").toString(),
                 QStringLiteral("Исправлен вход"));
        QTRY_COMPARE(s.requests("GET", "/admin/release"), 3); // the tab, the publication's check, the reload
    }

    // Through a slowed connection: the bar rises, "Отменить" stops it and leaves everything as it was
    // and the page as it was; published again, it reaches the server whole and the tab reloads.
    void publishesThroughASlowConnection() {
        testsupport::ThrottlingProxy proxy(s.server->port());
        // Has to come before the tab is opened, so that its requests, and later the upload, go
        // through the proxy.
        Api::setBaseUrl(proxy.baseUrl());
        const QByteArray before = releaseSnapshot(*s.server);
        auto* tab = openTab();
        QVERIFY(tab);
        auto* page = openPage(tab, "windows");
        QVERIFY(page);
        // Large enough for the bar to pass through several percentages before the test pauses it
        // at 30%.
        pickFile(page, releaseWrite(m_dir, "Quorvane-Setup.exe", 32 * 1024 * 1024));
        releaseField(page, "releaseNotesField")->setText("Новое меню");
        tap(page->findChild<SwitchTile*>("releaseMandatorySwitch")->toggle());
        QVERIFY(page->findChild<SwitchTile*>("releaseMandatorySwitch")->value());

        proxy.throttle(8 * 1024 * 1024);
        // Goes through the button and the dialog by hand, as publish() would answer the question
        // before its text could be read.
        tap(page->findChild<QWidget*>("releasePublishButton"));
        QTRY_VERIFY(topDialog(page));
        DialogCard* question = topDialog(page);
        QCOMPARE(question->title(), QStringLiteral("Выложить 1.0.12 (сборка 12)?"));
        // The dialog breaks its lines with the Unicode line separator; turning it into a newline
        // lets the expected text be written normally.
        const QString body = question->bodyLabel()->text().replace(QChar::LineSeparator, QLatin1Char('\n'));
        QVERIFY(body.startsWith(QStringLiteral("У всех, у кого стоит сборка ниже 12, появится «Доступно "
                                               "обновление» — без кнопки «Позже».\n\n")));
        QVERIFY(body.contains(QStringLiteral("выбранный установщик собран с номером сборки 12")));
        QVERIFY(body.endsWith(QStringLiteral(", иначе обновление будет предлагаться снова и снова.")));
        ToastLog toasts(page);
        for (DialogAction* action : question->actions())
            if (action->label() == QStringLiteral("Выложить")) action->trigger();

        UploadBar* bar = page->uploadBar();
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(page->findChild<PrimaryButton*>("releasePublishButton")->isLoading());
        QStringList seen;
        // The lambda runs on each poll of the wait and collects the different texts on the way,
        // ending at 0.3. A bar that jumped straight there would leave fewer than three texts.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (!seen.contains(bar->text())) seen.append(bar->text());
                return page->progress().value_or(0) >= 0.3;
            }(),
            testsupport::patientMs(20000));
        // Holds the connection at once, so the upload cannot finish while the texts are checked
        // and the pictures taken.
        proxy.pause();
        QVERIFY2(seen.size() >= 3, qPrintable(seen.join(", ")));
        for (const QString& text : seen)
            QVERIFY2(text.startsWith(QStringLiteral("Загружаю: ")), qPrintable(text));
        QVERIFY(bar->cancelShown());
        s.pictures("admin_release_publish");

        tap(bar->findChild<DialogAction*>());
        QTRY_VERIFY(!page->busy());
        QVERIFY(!bar->isVisible());
        QVERIFY(!page->progress());
        QCOMPARE(s.w.nav()->top(), page);
        QCOMPARE(page->file()->name, QStringLiteral("Quorvane-Setup.exe"));
        QCOMPARE(releaseField(page, "releaseNotesField")->text(), QStringLiteral("Новое меню"));
        QCOMPARE(releaseField(page, "releaseVersion")->text(), QStringLiteral("1.0.12"));
        // Lets the held bytes go before counting. While the proxy still kept them, zero POSTs on
        // the server would say nothing about whether the cancelled upload was dropped.
        proxy.resume();
        QVERIFY(testsupport::waitUntil([&proxy] { return proxy.idle(); }));
        testsupport::settle(); // what the proxy held has reached the server
        QCOMPARE(s.requests("POST", "/admin/release"), 0);
        QCOMPARE(releaseSnapshot(*s.server), before);
        QCOMPARE(toasts.texts(), QStringList{"Загрузка отменена"});

        proxy.throttle(0);
        // The log then starts with the second attempt, so the first POST found below and the
        // request before it both belong to that attempt.
        s.server->clearRequests();
        QVERIFY(publish(page));
        QTRY_VERIFY_WITH_TIMEOUT(s.w.nav()->top() != page, testsupport::patientMs(20000));
        QCOMPARE(toasts.texts(), (QStringList{"Загрузка отменена", "Обновление выложено 🚀"}));

        const QList<TestServer::Request>& log = s.server->requests();
        qsizetype at = 0;
        while (at < log.size() && log.at(at).method != QLatin1String("POST"))
            ++at;
        // The lower bound guards the at - 1 below. The request right before the POST must be a
        // read of the release record: the page checks it anew just before sending.
        QVERIFY(at >= 1 && at < log.size());
        QCOMPARE(log.at(at - 1).method + " " + log.at(at - 1).path, QStringLiteral("GET /admin/release"));
        const TestServer::Request& post = log.at(at);
        QCOMPARE(post.path, QStringLiteral("/admin/release"));
        QList<QByteArray> parts;
        // The part headers come before the file's bytes, so the first 4096 bytes hold all of them.
        // The file is nothing but 'q', so none of its data can look like a header line, and
        // trimmed() removes the carriage return left by the split.
        for (const QByteArray& line : post.body.left(4096).split('\n'))
            if (line.startsWith("Content-Disposition") || line.startsWith("Content-Type"))
                parts.append(line.trimmed());
        QCOMPARE(parts, (QList<QByteArray>{"Content-Disposition: form-data; name=\"platform\"",
                                           "Content-Disposition: form-data; name=\"version\"",
                                           "Content-Disposition: form-data; name=\"build\"",
                                           "Content-Disposition: form-data; name=\"notes\"",
                                           "Content-Disposition: form-data; name=\"mandatory\"",
                                           "Content-Disposition: form-data; name=\"file\"; "
                                           "filename=\"Quorvane-Setup.exe\"",
                                           "Content-Type: application/octet-stream"}));
        // The announced length equals what arrived, so the body came whole. It is larger than the
        // file because the form fields and boundaries are in it too.
        QCOMPARE(post.header("content-length").toLongLong(), post.body.size());
        QVERIFY(post.body.size() > 32 * 1024 * 1024);

        // One load from opening and one after the publication; the cancelled attempt caused none.
        QTRY_COMPARE(tab->loadsFinished(), 2);
        QCoreApplication::processEvents();
        QWidget* card = releaseCardOf(tab, "windows");
        QCOMPARE(releaseTextOf(card, "releaseStatus"), QStringLiteral("Версия 1.0.12 · сборка 12 · 32.0 МБ"));
        QVERIFY(card->findChild<AdminPill*>());
        QCOMPARE(releaseHistoryRows(tab).first()->title(), QStringLiteral("1.0.12 · сборка 12"));
    }

    // Leaving the page stops its upload in every phase: while the release record is read first, and while
    // the file's bytes go. Nothing is published behind the page, and the tab does not reload.
    void leavingMidUploadPublishesNothing_data() {
        QTest::addColumn<bool>("whileReading");
        QTest::newRow("while the record is read") << true;
        QTest::newRow("while the bytes go") << false;
    }
    void leavingMidUploadPublishesNothing() {
        QFETCH(bool, whileReading);
        testsupport::ThrottlingProxy proxy(s.server->port());
        Api::setBaseUrl(proxy.baseUrl());
        const QByteArray before = releaseSnapshot(*s.server);
        auto* tab = openTab();
        QVERIFY(tab);
        // Becomes null when the page is destroyed, which is how the test knows below that leaving
        // has really removed it.
        QPointer<ReleasePublishScreen> page = openPage(tab, "windows");
        QVERIFY(page);
        pickFile(page, releaseWrite(m_dir, "setup.exe", 12 * 1024 * 1024));
        // Made after the page is open, so the tab's own GET is already over and the one GET
        // counted later is the page's.
        ReleaseReplies replies;
        if (whileReading)
            s.server->addFault({.method = "GET",
                                .path = QRegularExpression("^/admin/release$"),
                                .delayMs = 800,
                                .times = 1});
        else
            proxy.throttle(8 * 1024 * 1024);
        ToastLog toasts(page);
        QVERIFY(publish(page));
        if (whileReading) {
            // The second GET is the page's own read, held back by the delay, so the page is left
            // while it waits for the record.
            QTRY_COMPARE(s.requests("GET", "/admin/release"), 2);
        } else {
            // Some bytes have to be under way first; pausing then keeps the upload unfinished
            // until the page is gone.
            QTRY_VERIFY(page->progress().value_or(0) > 0);
            proxy.pause();
        }
        s.w.nav()->pop();
        s.w.nav()->finishTransition();
        QTRY_VERIFY(!page);

        if (whileReading) {
            // Once the record is in, the publication would go on at once, within the same turn.
            QTRY_COMPARE_WITH_TIMEOUT(replies.finished("GET"), 1, testsupport::patientMs(5000));
            // Gives a publication that went on by mistake its chance to start, so that the zeros
            // below mean it was stopped and not merely not there yet.
            QCoreApplication::processEvents();
            QCOMPARE(replies.running("POST"), 0);
            QCOMPARE(replies.finished("POST"), 0);
        } else {
            // The request has to end as cancelled. An upload left hanging without its page would
            // not be reported as finished at all.
            QTRY_COMPARE(replies.finished("POST"), 1);
            QCOMPARE(replies.errors.last(), QNetworkReply::OperationCanceledError);
            proxy.resume();
            QVERIFY(testsupport::waitUntil([&proxy] { return proxy.idle(); }));
            testsupport::settle(); // what the proxy held has reached the server
        }
        QCOMPARE(s.requests("POST", "/admin/release"), 0);
        QCOMPARE(releaseSnapshot(*s.server), before);
        QCoreApplication::processEvents();
        // Still the one load from opening: closing the page without a publication does not make
        // the tab reload. No toast appears either, unlike after "Отменить".
        QCOMPARE(tab->loadsFinished(), 1);
        QVERIFY(toasts.texts().isEmpty());
    }

    // "Отменить" while the release record is still being read puts the page back to editing at once, not
    // when the record comes; when it comes, the file is not sent, and the page publishes again as usual.
    void cancelActsAtOnceWhileTheRecordIsRead() {
        auto* tab = openTab();
        QVERIFY(tab);
        auto* page = openPage(tab, "windows");
        QVERIFY(page);
        // A small file would be on the server almost at once, so a missed cancel would show up as
        // a POST.
        pickFile(page, releaseWrite(m_dir, "setup.exe", 4096));
        s.server->addFault(
            {.method = "GET", .path = QRegularExpression("^/admin/release$"), .delayMs = 800, .times = 1});
        ReleaseReplies replies;
        ToastLog toasts(page);
        QVERIFY(publish(page));
        QTRY_COMPARE(s.requests("GET", "/admin/release"), 2);
        UploadBar* bar = page->uploadBar();
        // The bar and its cancel button are there from the start of the publication, before any
        // byte of the file is sent.
        QVERIFY(bar->isVisible());
        QVERIFY(bar->cancelShown());

        tap(bar->findChild<DialogAction*>());
        // These checks come straight after the tap, without waiting, since the point is that the
        // page returns to editing within the tap itself. A zero here proves that the delayed
        // record had not arrived and cannot be what ended it.
        QCOMPARE(replies.finished("GET"), 0); // the record is still on its way
        QVERIFY(!page->busy());
        QVERIFY(!bar->isVisible());
        QVERIFY(!page->progress());
        QVERIFY(!page->findChild<PrimaryButton*>("releasePublishButton")->isLoading());

        QTRY_COMPARE_WITH_TIMEOUT(replies.finished("GET"), 1, testsupport::patientMs(5000));
        QCoreApplication::processEvents();
        QCOMPARE(replies.running("POST"), 0);
        QCOMPARE(s.requests("POST", "/admin/release"), 0);
        QCOMPARE(toasts.texts(), QStringList{"Загрузка отменена"});
        QCOMPARE(s.w.nav()->top(), page);
        QCOMPARE(page->file()->name, QStringLiteral("setup.exe"));

        QVERIFY(publish(page));
        QTRY_VERIFY(s.w.nav()->top() != page);
        QCOMPARE(toasts.texts(), (QStringList{"Загрузка отменена", "Обновление выложено 🚀"}));
        // One POST over both attempts, so the cancelled one has not been sent late beside the
        // second.
        QCOMPARE(s.requests("POST", "/admin/release"), 1);
    }

    // A file over the size limit is refused before anything goes, with the limit in the text; one at the
    // limit is published.
    void theSizeLimitIsCheckedFirst_data() {
        // The limit itself is allowed: 1048576 bytes pass and 1048577 are refused.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("refused");
        QTest::newRow("one byte over") << qint64(1024 * 1024 + 1) << true;
        QTest::newRow("at the limit") << qint64(1024 * 1024) << false;
    }
    void theSizeLimitIsCheckedFirst() {
        QFETCH(qint64, size);
        QFETCH(bool, refused);
        // Lowered so that files of about a mebibyte are enough to reach both sides of the limit;
        // the message names this value, not a fixed one.
        apinet::uploadMaxBytes = 1024 * 1024;
        const QByteArray before = releaseSnapshot(*s.server);
        auto* page = openPage(openTab(), "windows");
        QVERIFY(page);
        pickFile(page, releaseWrite(m_dir, "setup.exe", size));
        // Drops the tab's own GET, so the zero demanded below covers the page alone: a file that
        // is too large stops the publication even before the release record is read.
        s.server->clearRequests();
        ToastLog toasts(page);
        QVERIFY(publish(page));
        if (!refused) {
            QTRY_VERIFY(s.w.nav()->top() != page);
            QCOMPARE(s.requests("POST", "/admin/release"), 1);
            return;
        }
        QTRY_COMPARE(toasts.texts(), QStringList{"Файл слишком большой: можно до 1 МБ"});
        QTRY_VERIFY(!page->busy());
        QCOMPARE(s.requests("GET", "/admin/release"), 0);
        QCOMPARE(s.requests("POST", "/admin/release"), 0);
        QCOMPARE(releaseSnapshot(*s.server), before);
        QCOMPARE(s.w.nav()->top(), page);
    }

    // A connection that falls silent past the limit, or a server that never answers, fails with the
    // time-out text and leaves the page as it was.
    void silenceFailsWithTheTimeText_data() {
        QTest::addColumn<bool>("serverStalls");
        QTest::newRow("the connection holds") << false;
        QTest::newRow("the server never answers") << true;
    }
    void silenceFailsWithTheTimeText() {
        QFETCH(bool, serverStalls);
        testsupport::ThrottlingProxy proxy(s.server->port());
        Api::setBaseUrl(proxy.baseUrl());
        // Short enough for a test to wait out. It is process-wide, and cleanup sets it back.
        apinet::uploadIdleTimeoutMs = 600;
        const QByteArray before = releaseSnapshot(*s.server);
        auto* page = openPage(openTab(), "android");
        QVERIFY(page);
        // When the server is the silent side, 64 KiB goes out quickly and the wait is for the
        // answer. When the connection is to fall silent, 24 MiB makes sure that part of the file
        // is still unsent at the pause.
        pickFile(page, releaseWrite(m_dir, "q.apk", serverStalls ? 64 * 1024 : 24 * 1024 * 1024));
        if (serverStalls)
            s.server->addFault(
                {.method = "POST", .path = QRegularExpression("^/admin/release$"), .stall = true});
        else
            proxy.throttle(4 * 1024 * 1024);
        ToastLog toasts(page);
        QVERIFY(publish(page));
        if (!serverStalls) {
            // Waits until the upload is really running, so that the time-out is met in the middle
            // of sending and not while connecting.
            QTRY_VERIFY(page->progress().value_or(0) > 0);
            proxy.pause();
        }
        QTRY_COMPARE_WITH_TIMEOUT(toasts.texts(), QStringList{"Сервер долго не отвечает, попробуй ещё раз"},
                                  testsupport::patientMs(15000));
        QTRY_VERIFY(!page->busy());
        QCOMPARE(s.w.nav()->top(), page);
        QCOMPARE(page->file()->name, QStringLiteral("q.apk"));
        QCOMPARE(releaseSnapshot(*s.server), before);
    }

    void refusalsShowTheServersText_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("detail") << QByteArray(R"({"detail":"Файл повреждён"})") << "Файл повреждён";
        QTest::newRow("no detail") << QByteArray("Internal Server Error") << "Ошибка загрузки (500)";
    }
    void refusalsShowTheServersText() {
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        TestServer::Fault fault;
        fault.method = "POST";
        fault.path = QRegularExpression("^/admin/release$");
        // A JSON body goes with 422 and its "detail" is shown as it is. Plain text goes with 500;
        // it has no "detail" to read, so the page falls back to its own message with the status
        // code.
        fault.status = body.startsWith('{') ? 422 : 500;
        fault.body = body;
        s.server->addFault(fault);
        auto* page = openPage(openTab(), "windows");
        QVERIFY(page);
        pickFile(page, releaseWrite(m_dir, "setup.exe", 4096));
        ToastLog toasts(page);
        QVERIFY(publish(page));
        QTRY_COMPARE(toasts.texts(), QStringList{toast});
        QTRY_VERIFY(!page->busy());
        QCOMPARE(s.w.nav()->top(), page);
    }

    // The percentage is rounded, so 0.998 already reads 100%. From 0.999 the text changes to the
    // saving message, and by then the cancel button is gone, as barTexts checks against the same
    // bound.
    void barTexts_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0.0 << "Загружаю: 0%";
        QTest::newRow("a third") << 0.334 << "Загружаю: 33%";
        QTest::newRow("0.998") << 0.998 << "Загружаю: 100%";
        QTest::newRow("0.999") << 0.999 << "Сервер сохраняет файл…";
    }
    void barTexts() {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        // Owns the bar and deletes it on return. Neither widget is ever shown, so text() and
        // cancelShown() must answer from the bar's own state and not from what is on screen.
        QWidget holder;
        auto* bar = new UploadBar(&holder);
        bar->start(std::make_shared<ApiUploadCancel>());
        bar->setProgress(fraction);
        QCOMPARE(bar->text(), text);
        QCOMPARE(bar->cancelShown(), fraction < 0.999);
    }
};

// Both classes use Q_OBJECT inside a .cpp file, so the moc output is included at the end, after
// their definitions.
QUORVANE_TEST(ReleaseTabTest)
QUORVANE_TEST(ReleasePublishTest)

#include "release_tab_test.moc"
