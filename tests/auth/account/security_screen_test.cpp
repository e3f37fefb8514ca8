// The sessions page: this device, the others, the sign-in history, ending sessions, a failed load with
// its retry and the refresh by pull and F5; the relative times and platform icons.
#include "account_fixtures.h"
#include "auth/security_screen.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/icons.h"
#include "ui/pull_to_refresh.h"
#include "ui/ui_common.h"

#include <QScrollEvent>

using namespace accounttest;

namespace {

// Converts to UTC first, so the ISO text carries a "Z" and names the same moment whatever zone the
// machine is in. Qt::ISODate has whole seconds only, so milliseconds are dropped.
QString serverTimeOf(const QDateTime& local) {
    return local.toUTC().toString(Qt::ISODate);
}

// Collects the two label classes in two passes, so the order is not that on the screen. Callers
// only ask whether a text is present.
QStringList labelTexts(QWidget* root) {
    QStringList texts;
    for (TextLabel* label : root->findChildren<TextLabel*>())
        texts << label->text();
    for (SectionLabel* label : root->findChildren<SectionLabel*>())
        texts << label->text();
    return texts;
}

// A missing card gives -1, which keeps it apart from a card without rows and lets an exact
// comparison fail with a readable number.
int rowsOf(QWidget* page, const QString& card) {
    auto* c = find<SectionCard>(page, card);
    return c ? int(c->rows().size()) : -1;
}

} // namespace

class SecurityScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> server;

    // alice here on "Windows" and on two more devices.
    void aliceOnThreeDevices() {
        signInAll({"alice"});
        // Each call adds a session at the server for the same user, while the app stays signed in
        // with its own. The page then has three sessions: the current one and two others.
        server->data().issueTokens("u1", QStringLiteral("iPhone 15"), QStringLiteral("phone-1"));
        server->data().issueTokens("u1", QStringLiteral("Android"), QStringLiteral("tablet-1"));
    }

    // Waits for the end of loading, not for success: a failed load gets through here too, which
    // failedLoadThenRetryPullAndF5 relies on. Faults, routes and extra server data must be in
    // place before this call.
    SecurityScreen* openLoaded(Window& w) {
        auto* page = w.push(new SecurityScreen);
        testsupport::waitUntil([page] { return !page->isLoading(); }, 5000);
        QApplication::processEvents();
        return page;
    }

private Q_SLOTS:
    void init() { server = freshInstall(); }
    void cleanup() {
        // Delivers what is still queued while the server object exists; only then is it destroyed.
        QApplication::processEvents();
        server.reset();
    }

    // Every row passes its own "now", so the results don't depend on the day or hour of the run.
    // The rows go from recent to old: "just now", minutes, today, yesterday, a full date, and then
    // input that gives no text.
    void whenTexts_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("text");
        // A QDateTime built from a date and a time is local. The expected texts are local as well,
        // while the server's text is UTC, so each row also covers the conversion back.
        const QDateTime morning(QDate(2025, 3, 5), QTime(9, 0));
        // 08:58:30 against 09:00: more than one full minute has passed, and the text is still
        // "just now".
        QTest::newRow("90 seconds") << morning << serverTimeOf(morning.addSecs(-90))
                                    << QString::fromUtf8("только что");
        // A time ten minutes ahead, as when the server's clock runs fast, must not turn into a
        // negative number of minutes.
        QTest::newRow("future") << morning << serverTimeOf(morning.addSecs(600))
                                << QString::fromUtf8("только что");
        // 59 * 60 = 3540 seconds, so 08:01 against 09:00: the minutes form still holds just below
        // the hour.
        QTest::newRow("59 minutes") << morning << serverTimeOf(morning.addSecs(-59 * 60))
                                    << QString::fromUtf8("59 мин назад");
        // From 23:50 to 00:30 is 40 minutes across midnight. The minutes form has to be tried
        // before the calendar day, or this would read as "yesterday".
        const QDateTime afterMidnight(QDate(2025, 3, 5), QTime(0, 30));
        QTest::newRow("yesterday 23:50 by minutes")
            << afterMidnight << serverTimeOf(QDateTime(QDate(2025, 3, 4), QTime(23, 50)))
            << QString::fromUtf8("40 мин назад");
        // 07:05 to 09:00 is 115 minutes, past the minutes form and on the same date, so the clock
        // time is shown with its leading zero.
        QTest::newRow("today") << morning << serverTimeOf(QDateTime(QDate(2025, 3, 5), QTime(7, 5)))
                               << QString::fromUtf8("сегодня в 07:05");
        // Only 11 hours back, but on the previous date: the calendar day decides here, not a span
        // of 24 hours.
        QTest::newRow("yesterday 22:00")
            << morning << serverTimeOf(QDateTime(QDate(2025, 3, 4), QTime(22, 0)))
            << QString::fromUtf8("вчера в 22:00");
        // 30 hours back from 02:00 is 20:00 of the day before yesterday: a date, not "вчера".
        const QDateTime early(QDate(2025, 3, 5), QTime(2, 0));
        QTest::newRow("30 hours, day before yesterday")
            << early << serverTimeOf(early.addSecs(-30 * 3600)) << QStringLiteral("03.03.2025, 20:00");
        // Three days and seven minutes before 09:00 on 5 March is 08:53 on 2 March.
        QTest::newRow("3 days") << morning << serverTimeOf(morning.addDays(-3).addSecs(-7 * 60))
                                << QStringLiteral("02.03.2025, 08:53");
        // The format leaves out the "Z". On a machine at UTC+3 the text says 05:55 for 08:55
        // local; read as local time it would be about three hours off instead of five minutes.
        QTest::newRow("no zone is UTC")
            << morning << morning.addSecs(-5 * 60).toUTC().toString("yyyy-MM-ddTHH:mm:ss")
            << QString::fromUtf8("5 мин назад");
        // An empty time and one that is no date both give an empty text instead of an invalid
        // date.
        QTest::newRow("empty") << morning << QString() << QString();
        QTest::newRow("unparsable") << morning << QStringLiteral("вчера") << QString();
    }
    void whenTexts() {
        QFETCH(QDateTime, now);
        QFETCH(QString, time);
        QFETCH(QString, text);
        QCOMPARE(SecurityScreen::_when(time, now), text);
    }

    // The platform is matched by a part of the text and without regard to case, as "IOS 17",
    // "linux" and "ChatBot" show. Icons are compared as int, so a plain int column is enough.
    void icons_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<int>("icon");
        QTest::newRow("iPhone") << "iPhone 15" << int(icons::deviceMobile);
        // Holds both a phone word and "bot", so it fixes the order of the checks: phones come
        // before robots.
        QTest::newRow("android bot: phone wins") << "Android bot" << int(icons::deviceMobile);
        QTest::newRow("iOS") << "IOS 17" << int(icons::deviceMobile);
        QTest::newRow("macOS") << "macOS" << int(icons::desktop);
        QTest::newRow("Windows") << "Windows" << int(icons::desktop);
        QTest::newRow("Linux") << "linux" << int(icons::desktop);
        QTest::newRow("bot") << "ChatBot" << int(icons::robot);
        QTest::newRow("web") << "Web" << int(icons::laptop);
        QTest::newRow("absent") << "" << int(icons::laptop);
    }
    void icons() {
        QFETCH(QString, platform);
        QFETCH(int, icon);
        QCOMPARE(int(SecurityScreen::_icon(platform)), icon);
    }

    void loadedPage() {
        aliceOnThreeDevices();
        // Added before the page opens, since the history is read on loading. A null platform and
        // an empty city are the two ways a value can be absent here.
        server->data().loginEvents["u1"].append(
            QJsonObject{{"platform", QJsonValue::Null},
                        {"city", ""},
                        {"created_at", serverTimeOf(QDateTime::currentDateTime().addDays(-4))}});
        Window w;
        auto* page = openLoaded(w);
        QCOMPARE(rowsOf(page, "thisDeviceCard"), 2); // this device and "end all others"
        QVERIFY(find(page, "endOthers"));
        QCOMPARE(rowsOf(page, "otherSessionsCard"), 2);
        // Compared with the server's own list, so the test need not know how many events the
        // sign-ins left beside the one added above.
        QCOMPARE(rowsOf(page, "historyCard"), int(server->data().loginEvents.value("u1").size()));
        const QStringList texts = labelTexts(page);
        // The heading counts the other devices only: three sessions, one of them current, give 2.
        QVERIFY(texts.contains(QString::fromUtf8("Активные сеансы · 2")));
        QVERIFY(texts.contains(QString::fromUtf8("Quorvane · iPhone 15")));
        QVERIFY(texts.contains(QString::fromUtf8("Устройство"))); // the event without a platform or city
        auto* thisCard = find<SectionCard>(page, "thisDeviceCard");
        auto* current = find<TextLabel>(thisCard->rows().first(), "subtitle");
        QVERIFY(current->text().endsWith(QString::fromUtf8("это устройство")));
        // The value is read as alpha, red, green, blue: an opaque green that marks this device.
        QCOMPARE(current->color(), QColor::fromRgba(0xFF22C55E));
        // Place and address share the first painted line, the device mark or the activity takes the second.
        const auto paintedLines = [](TextLabel* label) {
            // Lays the text out again with the label's own font and line height. A width of 2000
            // leaves these short texts no reason to wrap, so the lines found come from breaks in
            // the text itself.
            return TextBox(label->text(), label->font(), 2000, 0, label->look().height).lines();
        };
        QCOMPARE(paintedLines(current),
                 QStringList({QString::fromUtf8("Москва · 127.0.0.1"), QString::fromUtf8("это устройство")}));
        auto* other =
            find<TextLabel>(find<SectionCard>(page, "otherSessionsCard")->rows().first(), "subtitle");
        const QStringList otherLines = paintedLines(other);
        QCOMPARE(otherLines.size(), 2);
        QCOMPARE(otherLines.first(), QString::fromUtf8("Москва · 127.0.0.1"));
        // The rest of the line depends on the current time, so only its beginning is compared.
        QVERIFY2(otherLines.last().startsWith(QString::fromUtf8("активность: ")),
                 qPrintable(otherLines.last()));
        saveBoth(w.window.get(), QStringLiteral("sessions_loaded"));
    }

    void noOtherSessions() {
        signInAll({"alice"});
        Window w;
        auto* page = openLoaded(w);
        // With no other device the button and the card are left out altogether, not shown empty,
        // while the heading stays with a count of 0.
        QVERIFY(!find(page, "endOthers"));
        QVERIFY(!find(page, "otherSessionsCard"));
        const QStringList texts = labelTexts(page);
        QVERIFY(texts.contains(QString::fromUtf8("Активные сеансы · 0")));
        QVERIFY(texts.contains(QString::fromUtf8("Других активных устройств нет 👍")));
    }

    void endingOneRemovesIt() {
        aliceOnThreeDevices();
        Window w;
        auto* page = openLoaded(w);
        QString phoneId;
        // Without a break the last session that isn't current wins, so this may be the phone or
        // the tablet, depending on the server's order. The test works with either.
        for (const QJsonValue& session : page->sessions())
            if (!session.toObject().value("current").toBool())
                phoneId = session.toObject().value("id").toString();
        auto* phoneRow = find(page, "session:" + phoneId);
        QVERIFY(phoneRow);
        // Searched inside the row, so that the button tapped belongs to the session picked above.
        tap(find(phoneRow, "endSession"));
        QCOMPARE(w.dialog()->title(), QString::fromUtf8("Завершить сеанс?"));
        // Only the end is compared; the text before it is left open because the loop may have
        // picked either device.
        QVERIFY(w.dialog()->bodyLabel()->text().endsWith(
            QString::fromUtf8(" выйдет из аккаунта. При следующем входе там понадобится код из письма.")));
        QTest::mouseClick(actionOf(w.dialog(), QString::fromUtf8("Завершить")), Qt::LeftButton);
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Сеанс завершён"));
        QTRY_VERIFY(!find(page, "session:" + phoneId));
        QCOMPARE(rowsOf(page, "otherSessionsCard"), 1);
        // The row leaving the page is not enough: the session must be gone at the server too.
        QVERIFY(!server->data().sessions.contains(phoneId));
    }

    void endingAllKeepsThisOne() {
        aliceOnThreeDevices();
        Window w;
        auto* page = openLoaded(w);
        tap(find(page, "endOthers"));
        QCOMPARE(w.dialog()->title(), QString::fromUtf8("Завершить все другие сеансы?"));
        QTest::mouseClick(actionOf(w.dialog(), QString::fromUtf8("Завершить")), Qt::LeftButton);
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Остальные сеансы завершены"));
        QTRY_VERIFY(!find(page, "otherSessionsCard"));
        // The list has to shrink to the current session, and the app has to remain signed in with
        // it.
        QCOMPARE(page->sessions().size(), 1);
        QVERIFY(page->sessions().first().toObject().value("current").toBool());
        QVERIFY(AppState::instance().hasSession());
    }

    void failedEndKeepsTheList() {
        aliceOnThreeDevices();
        Window w;
        auto* page = openLoaded(w);
        // The pattern is anchored at both ends, so it hits the request that ends all others, not a
        // path with a session id behind it.
        server->addFault({.method = "DELETE",
                          .path = QRegularExpression("^/sessions$"),
                          .status = 503,
                          .body = R"({"detail":"Попробуй позже"})"});
        tap(find(page, "endOthers"));
        QTest::mouseClick(actionOf(w.dialog(), QString::fromUtf8("Завершить")), Qt::LeftButton);
        QTRY_COMPARE(w.toastText(), QString::fromUtf8("Попробуй позже"));
        QVERIFY(w.toastIsError());
        // All three are still listed: nothing may be taken off the page before the server has
        // agreed.
        QCOMPARE(page->sessions().size(), 3);
    }

    void failedLoadThenRetryPullAndF5() {
        aliceOnThreeDevices();
        // Two failures cover the opening load and the first retry. F5 makes the third request,
        // which succeeds, and the pull makes the fourth.
        server->addFault({.method = "GET",
                          .path = QRegularExpression("^/sessions$"),
                          .status = 500,
                          .body = R"({"detail":"Сервер устал"})",
                          .times = 2});
        Window w;
        auto* page = openLoaded(w);
        auto* error = find<EmptyState>(page, "loadError");
        QVERIFY(error);
        QCOMPARE(error->title(), QString::fromUtf8("Не удалось загрузить"));
        QCOMPARE(error->subtitle(), QString::fromUtf8("Сервер устал"));
        saveBoth(w.window.get(), QStringLiteral("sessions_failed"));

        // "Повторить" fails once more and the error stays; F5 then loads.
        tap(find(page, "retry"));
        // Two waits: the second request has reached the server, then the page is done with it.
        // Without them the error checked next could still be the one from the first load.
        QTRY_COMPARE(server->requestsTo("GET", "/sessions").size(), 2);
        QTRY_VERIFY(!page->pullToRefresh()->isRefreshing());
        QVERIFY(page->errorText());
        QTest::keyClick(w.window.get(), Qt::Key_F5);
        QTRY_VERIFY(find(page, "otherSessionsCard"));
        QVERIFY(!page->errorText());

        // Pulled down past the top far enough and let go: one more load.
        QWidget* viewport = page->scrollArea()->viewport();
        // The events are made by hand and sent to the viewport, so no touch device is needed. The
        // second point is the overshoot; a negative y means the content is dragged down past its
        // top.
        QScrollEvent started(QPointF(0, 0), QPointF(0, 0), QScrollEvent::ScrollStarted);
        QScrollEvent pulled(QPointF(0, 0), QPointF(0, -80), QScrollEvent::ScrollUpdated);
        QScrollEvent finished(QPointF(0, 0), QPointF(0, 0), QScrollEvent::ScrollFinished);
        for (QScrollEvent* e : {&started, &pulled, &finished})
            QApplication::sendEvent(viewport, e);
        // sendEvent delivers at once, so the refresh must already be running here, without a wait.
        QVERIFY(page->pullToRefresh()->isRefreshing());
        QVERIFY(page->pullToRefresh()->spinner()->isVisible());
        QTRY_COMPARE(server->requestsTo("GET", "/sessions").size(), 4);
        QTRY_VERIFY(!page->pullToRefresh()->isRefreshing());

        // A short pull does nothing.
        QScrollEvent small(QPointF(0, 0), QPointF(0, -20), QScrollEvent::ScrollUpdated);
        // An overshoot of 20 where 80 was enough above. Delivery is immediate, so a refresh
        // started by mistake would already show in the next check.
        for (QScrollEvent* e : {&started, &small, &finished})
            QApplication::sendEvent(viewport, e);
        QVERIFY(!page->pullToRefresh()->isRefreshing());
    }

    // Wrong types and a huge list from the server: no crash, the rows that make sense.
    void oddServerValues() {
        signInAll({"alice"});
        Window w;
        // The number and the string are no objects and are dropped. The object with wrong types
        // stays, and its "yes" does not count as current: 1 + 5000 = 5001 sessions, all of them
        // "other".
        QJsonArray odd{42, "text",
                       QJsonObject{{"id", 7}, {"platform", 5}, {"current", "yes"}, {"last_active", false}}};
        for (int i = 0; i < 5000; ++i)
            odd.append(QJsonObject{{"id", QString::number(i)}, {"platform", "Web"}});
        server->route("GET", "/sessions", [odd](const TestServer::Request&, const QStringList&) {
            return TestServer::Reply::json(odd);
        });
        auto* page = openLoaded(w);
        QVERIFY(!page->errorText());
        QCOMPARE(page->sessions().size(), 5001);
        // The card builds at most 200 rows, while the session list and the heading keep the full
        // count.
        QVERIFY(rowsOf(page, "otherSessionsCard") <= 200);
        QVERIFY(labelTexts(page).contains(QString::fromUtf8("Активные сеансы · 5001")));
    }
};

QUORVANE_TEST(SecurityScreenTest)
#include "security_screen_test.moc"
