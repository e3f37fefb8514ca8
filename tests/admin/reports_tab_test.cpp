// The console's reports: what each card reads, the profile button and the empty view.
#include "admin/reports_tab.h"
#include "core/async.h"
#include "lists_fixture.h"
#include "test_registry.h"
#include "ui/navigator.h"

using namespace liststest;

namespace {

// Cards are found by object name, "report-" followed by the report's id, so report "r1" is looked
// up as "report-r1". The callers check the result for null before they use it.
AdminReportCard* cardOf(QWidget* tab, const QString& id) {
    return shownChild<AdminReportCard>(tab, QStringLiteral("report-") + id);
}

} // namespace

class ReportsTabTest : public QObject {
    Q_OBJECT
    ListsSession s;

private Q_SLOTS:
    // QtTest runs init and cleanup around every test function and every data row, so reports put
    // on the server for one row belong to that row's session.
    void init() { s.begin(); }
    void cleanup() { s.end(); }

    void cardsRead_data() {
        QTest::addColumn<QJsonObject>("report");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        // Names the report's key whose value the card has to show, not the shown text itself; an
        // empty string means that the card shows no time.
        QTest::addColumn<QString>("timeKey");
        QTest::addColumn<bool>("profile");
        QTest::addColumn<bool>("chat");
        const QString at = "2025-03-05T06:07:00Z";
        const QString created = "2025-03-01T10:00:00Z";
        // Every competing value is present: target_name has to win over chat_title, and time over
        // created_at. The target_id brings the profile button, and without a chat_id there is no
        // chat button.
        QTest::newRow("complete") << QJsonObject{{"id", "a"},
                                                 {"target_id", "u4"},
                                                 {"target_name", "Григорий"},
                                                 {"chat_title", "Борис"},
                                                 {"reason", "Спам"},
                                                 {"time", at},
                                                 {"created_at", created}}
                                  << "Григорий"
                                  << "Спам"
                                  << "time" << true << false;
        // No target here, so the title falls back to chat_title, and chat_id brings the chat
        // button in place of the profile one.
        QTest::newRow("about a channel") << QJsonObject{{"id", "ch"},
                                                        {"chat_id", "c4"},
                                                        {"chat_title", "Новости"},
                                                        {"created_at", created}}
                                         << "Новости"
                                         << "Причина не указана"
                                         << "created_at" << false << true;
        // An empty reason reads like a missing one. The chat title alone gives the card its
        // heading but no chat button, since that needs chat_id.
        QTest::newRow("chat title, empty reason")
            << QJsonObject{{"id", "b"}, {"chat_title", "Новости"}, {"reason", ""}, {"created_at", created}}
            << "Новости"
            << "Причина не указана"
            << "created_at" << false << false;
        QTest::newRow("nothing but a time") << QJsonObject{{"id", "c"}, {"created_at", created}} << "Без цели"
                                            << "Причина не указана"
                                            << "created_at" << false << false;
        QTest::newRow("no time at all") << QJsonObject{{"id", "d"}, {"reason", "Грубость"}} << "Без цели"
                                        << "Грубость"
                                        << "" << false << false;
        // A JSON null name counts as no name. The target_id is enough for the profile button but
        // is not shown in place of the title.
        QTest::newRow("null name, target id")
            << QJsonObject{{"id", "e"}, {"target_name", QJsonValue::Null}, {"target_id", "u2"}, {"time", at}}
            << "Без цели"
            << "Причина не указана"
            << "time" << true << false;
    }
    void cardsRead() {
        QFETCH(QJsonObject, report);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        QFETCH(QString, timeKey);
        QFETCH(bool, profile);
        QFETCH(bool, chat);
        // Replaced before the tab opens, so that its first read already gets this single report.
        s.server->data().reports = {report};
        auto* tab = s.open<ReportsTab>();
        QVERIFY(tab);
        AdminReportCard* card = cardOf(tab, report.value("id").toString());
        QVERIFY(card);
        QCOMPARE(card->title(), title);
        QCOMPARE(card->reason(), reason);
        // The expected text goes through adminDate as well, so this checks which key was chosen
        // and leaves the date format out of it.
        QCOMPARE(card->time(), timeKey.isEmpty() ? QString() : adminDate(report.value(timeKey)));
        // Without this, the comparison above would also pass if both sides came out empty.
        if (!timeKey.isEmpty()) QVERIFY(!card->time().isEmpty());
        QCOMPARE(card->profileButton() != nullptr, profile);
        QCOMPARE(card->chatButton() != nullptr, chat);
    }

    void theProfileButtonOpensTheTarget() {
        auto* tab = s.open<ReportsTab>();
        QVERIFY(tab);
        AdminReportCard* card = cardOf(tab, "r1");
        QVERIFY(card && card->profileButton());
        // Remembered before the tap, since the new screen is recognised by the top page no longer
        // being this one.
        QWidget* before = s.w.nav()->top();
        tap(card->profileButton());
        QTRY_VERIFY(s.w.nav()->top() != before);
        QCOMPARE(s.w.nav()->top()->metaObject()->className(), "UserInfoScreen");
        // The screen may send its request after it is already on top, so the count is polled and
        // not read once.
        QTRY_VERIFY(s.requests("GET", "/users/u4") >= 1);
        // Coming back reads nothing again.
        QCOMPARE(s.requests("GET", "/admin/reports"), 1);
    }

    void aReportedChannelOpens() {
        auto* tab = s.open<ReportsTab>();
        QVERIFY(tab);
        // Unlike "r1" above, this report is about a chat, so its card has the chat button, which
        // leads to chat c4.
        AdminReportCard* card = cardOf(tab, "r2");
        QVERIFY(card && card->chatButton());
        QWidget* before = s.w.nav()->top();
        tap(card->chatButton());
        QTRY_VERIFY(s.w.nav()->top() != before);
        QCOMPARE(s.w.nav()->top()->metaObject()->className(), "ChatScreen");
        QTRY_VERIFY(s.requests("GET", "/chats/c4") >= 1);
    }

    void noReportsShowTheEmptyView() {
        s.server->data().reports.clear();
        auto* tab = s.open<ReportsTab>();
        QVERIFY(tab);
        QCOMPARE(emptyTitle(tab), QStringLiteral("Жалоб нет 🎉"));
    }

    void aFailedRefreshReplacesTheListWithTheError() {
        auto* tab = s.open<ReportsTab>();
        QVERIFY(tab);
        QCOMPARE(tab->view(), AdminView::Content);
        // Added after the tab has its content, so the first read succeeds and the refusal meets
        // the second one.
        s.server->addFault(refusal("GET", "^/admin/reports$", "Нет доступа"));
        // load() is a coroutine and a test slot cannot await it, so it is started detached and the
        // outcome is polled below.
        fireAndForget([tab]() -> QCoro::Task<> { co_await tab->load(); });
        QTRY_COMPARE(tab->view(), AdminView::Error);
        auto* error = tab->findChild<EmptyState*>("adminError");
        QVERIFY(error);
        QCOMPARE(error->subtitle(), QStringLiteral("Нет доступа"));
    }

    void pictures() {
        auto* tab = s.open<ReportsTab>();
        QVERIFY(tab);
        s.pictures("admin_reports");
    }
};

QUORVANE_TEST(ReportsTabTest)
#include "reports_tab_test.moc"
