/*
 * Drives the admin's page for one account through a test server and compares its widgets with the
 * map that was served. A case begins the session, may queue an answer or change the server's data,
 * and then pushes the screen, because the first load must already meet that answer. It waits on
 * detail() or on the count of finished loads before it looks up widgets by object name. Actions
 * are tapped like a user would, and their effect is read from the recorded requests, the messages
 * and a second load. The session is ended last.
 */
#include "account_fixture.h"
#include "admin/admin_pages.h"
#include "admin/user_detail_screen.h"
#include "question_probe.h"
#include "test_registry.h"
#include "ui/avatar.h"
#include "ui/badges.h"

using namespace accounttest;
using testsupport::start;

namespace {

const QString kDetailPath = QStringLiteral("/admin/users/u2");

// Lays the changes over a complete default account. A key is replaced as a whole, not merged: new
// "sessions" drop the default device. A null stays in the map as a JSON null, so {"chats", Null}
// tests a key that is present without a value.
QJsonObject account(const QJsonObject& changes = {}) {
    QJsonObject map{{"id", "u2"},
                    {"display_name", "Борис"},
                    {"handle", "bob"},
                    {"email", "bob@example.com"},
                    {"is_verified", true},
                    {"is_premium", false},
                    {"online", false},
                    {"chats", 4},
                    {"messages", 120},
                    {"bots", 1},
                    {"created_at", "2025-03-05T06:07:00Z"},
                    {"last_seen", "2026-01-02T10:00:00Z"},
                    {"sessions", QJsonArray{QJsonObject{{"platform", "Windows"},
                                                        {"city", "Казань"},
                                                        {"ip", "10.0.0.7"},
                                                        {"last_active", "2026-01-02T10:00:00Z"}}}}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        map[it.key()] = it.value();
    return map;
}

// One session with the page under test. screen is null until open() or the case itself sets it,
// and find(), row(), sessionLines() and stat() go through it, so they are called after that.
struct DetailPage {
    AdminSession ss;
    UserDetailScreen* screen = nullptr;

    // The page pushed over the plain first page, once its first load has ended.
    bool open(QSize size = QSize(440, 900), const QString& userId = QStringLiteral("u2")) {
        // A failed begin leaves screen null; the caller's QVERIFY then returns from the case
        // before anything uses it.
        if (!ss.begin(size)) return false;
        screen = new UserDetailScreen(userId);
        ss.w.nav()->push(screen);
        // The count tells that a load ended, not what it brought, so a case that needs the account
        // also checks detail().
        return testsupport::waitUntil([this] { return screen->loadsFinished() >= 1; }, 5000);
    }
    // Searches the whole widget tree under the screen. Null means no widget with that name and
    // type, which the cases also use to prove that a view is gone.
    template <typename W = QWidget> W* find(const QString& name) const { return screen->findChild<W*>(name); }
    ListRow* row(const QString& name) const { return find<ListRow>(name); }
    // The card's rows in order as "title | subtitle". Rows of another type are skipped and a
    // missing card gives an empty list. The end-all row is counted too, so two sessions give three
    // lines.
    QStringList sessionLines() const {
        QStringList lines;
        if (auto* card = find<SectionCard>("sessionsCard"))
            for (QWidget* w : card->rows())
                if (auto* r = qobject_cast<ListRow*>(w)) lines.append(r->title() + " | " + r->subtitle());
        return lines;
    }
    // A missing counter reads as "-", which keeps it apart from a counter that shows "0".
    QString stat(const QString& label) const {
        auto* card = find(QStringLiteral("stat-") + label);
        auto* value = card ? card->findChild<TextLabel*>("statValue") : nullptr;
        return value ? value->text() : QStringLiteral("-");
    }
};

} // namespace

// The account's card: what it shows of the server's map and what its actions do.
class UserDetailTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheAccount() {
        DetailPage p;
        QVERIFY(p.ss.begin());
        // These sessions are sparse on purpose: the first has nothing but an address, the second
        // an empty city and a date that cannot be parsed.
        p.ss.server->addFault(reply(
            "GET", "^/admin/users/u2$",
            account({{"is_bot", true},
                     {"emoji_status", "🔥"},
                     {"sessions",
                      QJsonArray{
                          QJsonObject{{"ip", "1.2.3.4"}},
                          QJsonObject{{"platform", "Android"}, {"city", ""}, {"last_active", "плохо"}}}}})));
        p.screen = new UserDetailScreen(QStringLiteral("u2"));
        p.ss.w.nav()->push(p.screen);
        QTRY_VERIFY(p.screen->detail());
        auto* name = p.find<NameBadges>("detailName");
        QCOMPARE(name->name(), QStringLiteral("Борис"));
        // Verified comes from the default map, the bot flag and the emoji from the changes.
        QVERIFY(name->showsVerified() && name->showsBot() && name->showsEmojiStatus());
        QCOMPARE(p.find<TextLabel>("detailContacts")->text(), QStringLiteral("@bob · bob@example.com"));
        QCOMPARE(p.stat("чатов"), QStringLiteral("4"));
        QCOMPARE(p.stat("сообщений"), QStringLiteral("120"));
        QCOMPARE(p.stat("ботов"), QStringLiteral("1"));
        QCOMPARE(p.find<SectionLabel>("sessionsLabel")->text(), QStringLiteral("Сеансы · 2"));
        QCOMPARE(p.sessionLines().value(0), QStringLiteral("Устройство | 1.2.3.4 · "));
        QCOMPARE(p.sessionLines().value(1), QStringLiteral("Android |  · "));
        QCOMPARE(p.sessionLines().value(2), QStringLiteral("Завершить все сеансы | "));
        p.ss.end();
    }

    // The lines that depend on the map: last visit, premium, counters, sessions.
    void lines_data() {
        // until tells whether the premium line carries its end date. sessionRows includes the
        // end-all row: one session makes 2, none makes 1.
        QTest::addColumn<QJsonObject>("changes");
        QTest::addColumn<QString>("lastSeen");
        QTest::addColumn<QString>("premium");
        QTest::addColumn<bool>("until");
        QTest::addColumn<QString>("chats");
        QTest::addColumn<int>("sessionRows");
        QTest::newRow("online whatever last_seen says") << QJsonObject{{"online", true}} << "в сети"
                                                        << "Без Premium" << false << "4" << 2;
        // Title and date are independent: the date is shown even though is_premium is false.
        QTest::newRow("until without premium")
            << QJsonObject{{"premium_until", "2026-06-01T12:00:00Z"}} << "02.01.2026"
            << "Без Premium" << true << "4" << 2;
        QTest::newRow("premium without until") << QJsonObject{{"is_premium", true}} << "02.01.2026"
                                               << "Premium активен" << false << "4" << 2;
        // Just a JSON true sets a flag. The text "true" leaves premium off, and the number 1 for
        // online leaves the last visit's date in place.
        QTest::newRow("flag as text counts as unset")
            << QJsonObject{{"is_premium", "true"}, {"online", 1}} << "02.01.2026"
            << "Без Premium" << false << "4" << 2;
        // A null counter shows as 0 and null sessions as an empty list, with the end-all row still
        // there.
        QTest::newRow("absent counters and sessions")
            << QJsonObject{{"chats", QJsonValue::Null}, {"sessions", QJsonValue::Null}} << "02.01.2026"
            << "Без Premium" << false << "0" << 1;
    }
    void lines() {
        QFETCH(QJsonObject, changes);
        QFETCH(QString, lastSeen);
        QFETCH(QString, premium);
        QFETCH(bool, until);
        QFETCH(QString, chats);
        QFETCH(int, sessionRows);
        DetailPage p;
        QVERIFY(p.ss.begin());
        p.ss.server->addFault(reply("GET", "^/admin/users/u2$", account(changes)));
        p.screen = new UserDetailScreen(QStringLiteral("u2"));
        p.ss.w.nav()->push(p.screen);
        QTRY_VERIFY(p.screen->detail());
        QVERIFY(p.row("detailLastSeen")->subtitle().startsWith(lastSeen));
        QCOMPARE(p.row("detailPremium")->title(), premium);
        // The two checks work as a pair. With until set, the subtitle must start with the served
        // date; without it, the subtitle must be empty, so a different date fails in either case.
        QCOMPARE(p.row("detailPremium")->subtitle().startsWith("до 01.06.2026"), until);
        QCOMPARE(p.row("detailPremium")->subtitle().isEmpty(), !until);
        QCOMPARE(p.stat("чатов"), chats);
        QCOMPARE(p.sessionLines().size(), sessionRows);
        // The heading leaves out the end-all row: 2 rows read "Сеансы · 1".
        QCOMPARE(p.find<SectionLabel>("sessionsLabel")->text(),
                 QStringLiteral("Сеансы · ") + QString::number(sessionRows - 1));
        p.ss.end();
    }

    // The server's own map, with the demo's devices.
    void readsTheServersAnswer() {
        // No canned answer here, so the screen has to understand the keys and formats the server
        // itself sends for u5.
        DetailPage p;
        QVERIFY(p.open(QSize(440, 900), QStringLiteral("u5")));
        QVERIFY(p.screen->detail());
        QCOMPARE(p.find<NameBadges>("detailName")->name(), QStringLiteral("Администратор"));
        QCOMPARE(p.row("detailPremium")->title(), QStringLiteral("Premium активен"));
        QVERIFY(p.row("detailPremium")->subtitle().startsWith("до "));
        QVERIFY(p.sessionLines().size() >= 2); // this sign-in, then the end-all line
        p.ss.end();
    }

    void firstFailureShowsTheErrorAndRetryLoads() {
        DetailPage p;
        QVERIFY(p.ss.begin());
        // The closing 1 limits the refusal to a single request, so the retry below reaches the
        // server's own answer.
        TestServer::Fault late = refusal("GET", "^/admin/users/u2$", "Нет доступа", 403, 1);
        // Holds the refusal back long enough for the loading view to be found right after the
        // push.
        late.delayMs = 200;
        p.ss.server->addFault(late);
        p.screen = new UserDetailScreen(QStringLiteral("u2"));
        p.ss.w.nav()->push(p.screen);
        QVERIFY(p.find("adminLoadingView"));
        QTRY_VERIFY(p.find("adminErrorView"));
        QVERIFY(!p.find("adminLoadingView"));
        QCOMPARE(p.find<EmptyState>("adminError")->subtitle(), QStringLiteral("Нет доступа"));
        p.find<DialogAction>("adminRetry")->trigger();
        QTRY_VERIFY(p.find("detailName"));
        // A later failure keeps the card as it is.
        p.ss.server->addFault(refusal("GET", "^/admin/users/u2$", "Нет доступа", 403, 1));
        // The pointer is kept, not the text: a card rebuilt with equal content would be another
        // widget and fail the comparison.
        QWidget* nameBefore = p.find("detailName");
        // Awaited directly, so the checks below run after the failed load has ended.
        testsupport::await(p.screen->_load());
        QCOMPARE(p.find("detailName"), nameBefore);
        QVERIFY(!p.find("adminErrorView"));
        p.ss.end();
    }

    // Ending the sessions: asked first, then sent, told and loaded again; a failure only tells.
    void logoutAll_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message");
        // The 3 comes from the canned reply, not from the number of sessions on the page.
        QTest::newRow("confirmed") << true << false << "Завершено сеансов: 3";
        QTest::newRow("cancelled") << false << false << "";
        QTest::newRow("refused") << true << true << "Сервер занят";
    }
    void logoutAll() {
        QFETCH(bool, confirmed);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        DetailPage p;
        QVERIFY(p.open());
        if (fails)
            p.ss.server->addFault(refusal("POST", "^/admin/users/u2/logout$", "Сервер занят", 503));
        else
            p.ss.server->addFault(reply("POST", "^/admin/users/u2/logout$", QJsonObject{{"sessions", 3}}));
        // Listens before the tap, so that no message is missed.
        ToastLog toasts(p.screen);
        tap(p.row("logoutAll"));
        QTRY_VERIFY(dialogAction(p.screen, "Завершить"));
        QCOMPARE(OverlayHost::of(p.screen)->topmost()->findChild<DialogCard*>()->title(),
                 QStringLiteral("Завершить все сеансы?"));
        dialogAction(p.screen, confirmed ? "Завершить" : "Отмена")->trigger();
        if (!confirmed) {
            QTRY_VERIFY(noOverlay(p.screen));
            // Waits for the network to settle first; otherwise a request sent a little late would
            // escape the check below.
            QVERIFY(testsupport::networkQuiet());
            QVERIFY(p.ss.server->requestsTo("POST", "/admin/users/u2/logout").isEmpty());
            QVERIFY(toasts.texts().isEmpty());
        } else {
            QTRY_COMPARE(toasts.texts(), QStringList{message});
            // open() already accounts for one load. A successful end-all adds the reload and makes
            // 2; a refused one stays at 1.
            QTRY_COMPARE(p.screen->loadsFinished(), fails ? 1 : 2);
        }
        p.ss.end();
    }

    void premiumLineGrantsAndReloads() {
        DetailPage p;
        QVERIFY(p.open());
        QCOMPARE(p.row("detailPremium")->title(), QStringLiteral("Без Premium"));
        tap(p.row("detailPremium"));
        tap(sheetRow(p.screen, "premiumSheet", "premium-7"));
        // The grant is not faked: the new title has to come from the second load of the server's
        // data.
        QTRY_COMPARE(p.screen->loadsFinished(), 2);
        QTRY_COMPARE(p.row("detailPremium")->title(), QStringLiteral("Premium активен"));
        p.ss.end();
    }

    // Revoking from the premium line asks first, naming the account; only "Снять" sends and reloads.
    void revokingFromThePremiumLineAsksFirst() {
        DetailPage p;
        QVERIFY(p.ss.begin());
        // Set before the screen exists, so the first load already shows premium and the sheet can
        // offer to revoke it.
        p.ss.server->data().users["u2"]["is_premium"] = true;
        p.screen = new UserDetailScreen(QStringLiteral("u2"));
        p.ss.w.nav()->push(p.screen);
        QTRY_VERIFY(p.screen->loadsFinished() >= 1);
        QCOMPARE(p.row("detailPremium")->title(), QStringLiteral("Premium активен"));
        // Taken from the server's data, so the expected question follows the demo account's name.
        const QString name = p.ss.server->data().users["u2"]["display_name"].toString();
        tap(p.row("detailPremium"));
        tap(sheetRow(p.screen, "premiumSheet", "premium-revoke"));
        QCOMPARE(askedQuestion(p.screen),
                 QStringLiteral("Снять Premium?\n") + name +
                     QStringLiteral(" останется без Premium сразу, оставшиеся дни пропадут."));
        // While the question is open, nothing may have been sent or loaded again; the answer below
        // is what starts both.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(p.ss.server->requestsTo("POST", "/admin/users/u2/premium").isEmpty());
        QCOMPARE(p.screen->loadsFinished(), 1);
        QVERIFY(answerQuestion(p.screen, "Снять"));
        QTRY_COMPARE(p.screen->loadsFinished(), 2);
        QTRY_COMPARE(p.row("detailPremium")->title(), QStringLiteral("Без Premium"));
        p.ss.end();
    }

    void openCompletesWhenPopped() {
        AdminSession ss;
        QVERIFY(ss.begin());
        auto outcome = startPlain(openAdminUserDetail(ss.page, QStringLiteral("u2")));
        UserDetailScreen* screen = nullptr;
        // The page arrives some time after the call. The cast gives null while another page is on
        // top, so the condition is retried until the right one is there.
        QTRY_VERIFY((screen = qobject_cast<UserDetailScreen*>(ss.w.nav()->top())));
        QTRY_VERIFY(screen->detail());
        // Checked with the page fully loaded: loading must not complete the task, leaving the page
        // must.
        QVERIFY(!*outcome);
        ss.w.nav()->pop();
        QTRY_VERIFY(*outcome);
        ss.end();
    }

    // Saves four pictures, one for each pair of theme and width, such as
    // admin_user_detail_narrow_dark for 400 pixels in the dark theme.
    void pictures() {
        for (const bool light : {false, true}) {
            const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
            for (const QSize size : {QSize(400, 1100), QSize(1000, 1100)}) {
                const QString width = size.width() < 600 ? QStringLiteral("narrow") : QStringLiteral("wide");
                // Declared inside the loop, so each picture gets its own session, begun and ended
                // within the pass.
                DetailPage p;
                QVERIFY(p.ss.begin(size));
                p.ss.w.setLight(light);
                p.ss.server->addFault(reply("GET", "^/admin/users/u2$",
                                            account({{"online", true},
                                                     {"is_premium", true},
                                                     {"premium_until", "2026-06-01T12:00:00Z"}})));
                p.screen = new UserDetailScreen(QStringLiteral("u2"));
                p.ss.w.nav()->push(p.screen);
                QTRY_VERIFY(p.screen->detail());
                // Lets the page come to rest, so the picture does not depend on the moment it is
                // taken.
                testsupport::stillFrame(p.screen);
                QVERIFY(!p.ss.w.save(QStringLiteral("admin_user_detail_%1_%2").arg(width, theme)).isEmpty());
                p.ss.end();
            }
        }
    }
};

// The class is declared in a .cpp with Q_OBJECT, so its moc file has to be included below for the
// slots to exist.
QUORVANE_TEST(UserDetailTest)

#include "test_support.h"
#include "user_detail_test.moc"
