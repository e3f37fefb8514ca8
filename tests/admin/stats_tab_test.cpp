// The console's overview: counters before and after the answer, the charts, premium for oneself, the
// broadcast and the mail check.
#include "account_fixture.h"
#include "admin/economy_tab.h"
#include "admin/stats_tab.h"
#include "admin_fixture.h"
#include "core/async.h"
#include "lists_fixture.h"
#include "question_probe.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/buttons.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

using liststest::answer;
using liststest::topDialog;
using wallettest::delay;
using wallettest::refusal;
using wallettest::tap;
using wallettest::ToastLog;

namespace {

// These exact paths count requests on the test server. The faults further down name the same
// endpoints as anchored patterns such as "^/admin/broadcast$", so a renamed endpoint has to change
// in both places.
const QString kBroadcast = QStringLiteral("/admin/broadcast");
const QString kMail = QStringLiteral("/admin/mail_check");

// The overview alone on a window's first page; the administrator without premium unless asked.
struct OverviewSession {
    // Declared before the window so that member order also has the server outlive it. The tab is a
    // QPointer because the window's page owns it, and it turns null once that page is destroyed.
    std::unique_ptr<TestServer> server;
    ShellWindow w;
    QPointer<StatsTab> tab;

    // The order matters: the premium flag is written into the server's data before the sign-in, so
    // the account is already in that state when the app first sees it. Account u5 gets premium by
    // default; the test of the premium button passes false. With animations off, the waits need
    // not allow for them.
    explicit OverviewSession(bool premium = true) {
        server = testsupport::freshInstall();
        server->data().users["u5"]["is_premium"] = premium;
        testsupport::signIn(QStringLiteral("admin"));
        appState().setChatSettings({.animations = false});
    }
    // The window goes first, and with it the tab and its widgets, so nothing on screen is left
    // talking to a server that is gone.
    ~OverviewSession() {
        w.window.reset();
        server.reset();
    }
    // The tab shown; waits for its first answer unless told not to.
    StatsTab* open(bool wait = true, QSize size = QSize(440, 900)) {
        // Faults meant for the first load must be added before this call, because showing the tab
        // sets off its request for the statistics. The layout has no margins, so the tab fills the
        // whole page.
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        tab = new StatsTab;
        column->addWidget(tab);
        if (!w.open(page, size)) return nullptr;
        // loadsFinished() counts refused loads as well as good ones, so a tab whose first load
        // failed is still returned here. Null means that the window did not open or that no answer
        // came within 5 seconds; callers check for it before going on.
        if (wait && !testsupport::waitUntil([this] { return tab->loadsFinished() >= 1; }, 5000))
            return nullptr;
        return tab;
    }
    int posts(const QString& path) const { return int(server->requestsTo("POST", path).size()); }
    int gets(const QString& path) const { return int(server->requestsTo("GET", path).size()); }
    // What the server received rather than what the widgets hold, so trimming, splitting and
    // left-out keys are checked on the request itself.
    QList<QJsonObject> bodies(const QString& path) const {
        QList<QJsonObject> out;
        for (const TestServer::Request& request : server->requestsTo("POST", path))
            out.append(request.jsonObject());
        return out;
    }
};

// Null when no card carries the label. The callers use the result at once, so the label must match
// the card's text exactly, including the comma and the currency sign.
AdminCounterCard* cardLabelled(StatsTab* tab, const QString& label) {
    for (AdminCounterCard* card : tab->cards())
        if (card->label() == label) return card;
    return nullptr;
}

// The open dialog of that name, wherever it stands among the overlays (a message bar may be above it).
DialogCard* statsDialogNamed(QWidget* anywhere, const QString& name) {
    OverlayHost* host = OverlayHost::of(anywhere);
    if (!host) return nullptr;
    for (OverlayEntry* entry : host->entries()) {
        // An entry without a dialog card, such as a message bar, yields null here and is passed
        // over, so the search goes on to the entries after it.
        auto* card = entry->findChild<DialogCard*>();
        if (card && card->objectName() == name) return card;
    }
    return nullptr;
}

// The broadcast dialog, once it shows.
DialogCard* broadcastDialog(QWidget* anywhere) {
    // The lambda writes to this variable by reference, so the card returned is the one found by
    // the last check. Looking only once could miss a dialog that opens after the tap has returned.
    DialogCard* card = nullptr;
    const bool shown = testsupport::waitUntil(
        [&] {
            card = statsDialogNamed(anywhere, QStringLiteral("broadcastDialog"));
            return card != nullptr;
        },
        3000);
    return shown ? card : nullptr;
}

// Fills the dialog and presses "Отправить".
void sendBroadcast(DialogCard* card, const QString& target, const QString& recipients, const QString& text) {
    // The target is picked first because the recipients field shows only for "specific".
    tap(card->findChild<QWidget*>(QStringLiteral("broadcastTarget-") + target));
    // A null string leaves the field as it stands, while any other string, even one of separators
    // only, replaces its text. The test of switching targets relies on this to keep "alice" typed
    // in while another target is sent.
    if (!recipients.isNull()) card->findChild<AppTextField*>("broadcastRecipients")->setText(recipients);
    card->findChild<AppTextField*>("broadcastText")->setText(text);
    // This does not send yet: with valid input it brings up the question, and the request follows
    // only after agreeToBroadcast().
    card->findChild<DialogAction*>("broadcastSend")->trigger();
}

// Says yes to the question that follows the dialog; false when none came.
bool agreeToBroadcast(QWidget* anywhere) {
    // The question is its title, a line break and the audience, so only the start is compared. The
    // && keeps the button from being pressed when some other question, or none, is showing.
    return askedQuestion(anywhere).startsWith(QStringLiteral("Отправить рассылку?")) &&
           answerQuestion(anywhere, QStringLiteral("Отправить"));
}

// A tap on a button of the overview, scrolled into view first as a person would.
void statsTap(StatsTab* tab, QWidget* button) {
    // The 80 is a vertical margin in pixels around the button. Events are then processed so that
    // the scrolling has taken effect before the tap lands.
    if (auto* area = tab->findChild<QScrollArea*>("statsContent")) area->ensureWidgetVisible(button, 0, 80);
    QCoreApplication::processEvents();
    tap(button);
}

// Puts an empty "daily_users" over whatever the values hold and adds no other series. One chart
// therefore gets an empty list and the other gets no key at all, which covers both ways of having
// no points.
QJsonObject statsWith(const QJsonObject& values) {
    QJsonObject all = values;
    all.insert("daily_users", QJsonArray{});
    return all;
}

} // namespace

// Qt Test runs each slot whose name has a "_data" partner once for every row of that partner.
// Tests that need the server build their own OverviewSession inside the slot, so requests, faults
// and typed text do not carry over from one row to the next.
class StatsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void beforeTheAnswerCardsShimmerAndButtonsWork() {
        OverviewSession s;
        // The delay holds the first answer back for 400 ms, which leaves time to look at the
        // placeholders. open(false) must go with it, since waiting for the load would miss that
        // state.
        s.server->addFault(delay("GET", "^/admin/stats$", 400));
        StatsTab* tab = s.open(false);
        QVERIFY(tab);
        // The cards stand from the start with their labels and only their values are awaited,
        // whereas the charts are made once the answer is in.
        QCOMPARE(tab->cards().size(), 14);
        QStringList labels;
        for (AdminCounterCard* card : tab->cards()) {
            QVERIFY(card->showsPlaceholder());
            labels.append(card->label());
        }
        QCOMPARE(labels.first(), QString("Пользователи"));
        QCOMPARE(labels.last(), QString("Оплачено, ₽"));
        QVERIFY(tab->charts().isEmpty());
        QVERIFY(tab->premiumButton()->isVisible() && tab->premiumButton()->isActive());
        QVERIFY(tab->broadcastButton()->isVisible() && tab->broadcastButton()->isActive());
        QVERIFY(tab->mailButton()->isVisible());
        s.w.save("admin_overview_loading");
        QTRY_COMPARE(tab->loadsFinished(), 1);
        for (AdminCounterCard* card : tab->cards())
            QVERIFY(!card->showsPlaceholder());
        QCOMPARE(tab->charts().size(), 2);
        // These 14 are the daily points in the test server's own answer. They have nothing to do
        // with the 14 cards above, so either number can change without the other.
        QCOMPARE(tab->charts().first()->barCount(), 14);
    }

    void theConsoleOpensHereAndKeepsItThroughTheEconomy() {
        admintest::ConsoleSession cs;
        QVERIFY(cs.open(QSize(440, 700)));
        auto* overview = qobject_cast<StatsTab*>(cs.console->tab(AdminScreen::kOverviewTab));
        QVERIFY(overview);
        QTRY_COMPARE(overview->loadsFinished(), 1);
        auto* area = overview->findChild<QScrollArea*>("statsContent");
        // A scroll bar clamps its value to its maximum. With 300 pixels or less to scroll, the
        // position set below would be cut short and the final comparison would fail for the wrong
        // reason; the low window of 700 leaves enough content out of sight.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 300);
        area->verticalScrollBar()->setValue(300);
        cs.console->selectTab(AdminScreen::kEconomyTab);
        auto* economy = qobject_cast<EconomyTab*>(cs.console->tab(AdminScreen::kEconomyTab));
        QVERIFY(economy);
        QTRY_COMPARE(economy->loadsFinished(), 1);
        cs.console->selectTab(AdminScreen::kOverviewTab);
        // The request counts are read only after the pager is back on the first page, so a reload
        // started by the return would have its chance to show.
        QTRY_COMPARE(cs.console->pager()->currentIndex(), 0);
        // One request for each tab after going there and back: the tab is kept, not rebuilt, and
        // that is also why its scroll position survives.
        QCOMPARE(cs.gets("/admin/stats"), 1);
        QCOMPARE(cs.gets("/admin/economy"), 1);
        QCOMPARE(area->verticalScrollBar()->value(), 300);
    }

    void counterValues_data() {
        QTest::addColumn<QJsonValue>("sent");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fraction") << QJsonValue(1234.5) << "1234.5";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "0";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "0";
        QTest::newRow("text") << QJsonValue("≈ 1 млн") << "≈ 1 млн";
        // JSON numbers are doubles, and Qt's default six significant digits would turn this one
        // into 1.25e+06. The row requires plain digits without an exponent or separators.
        QTest::newRow("large, no grouping") << QJsonValue(1250000) << "1250000";
        QTest::newRow("a list") << QJsonValue(QJsonArray{1}) << "0";
    }
    void counterValues() {
        QFETCH(QJsonValue, sent);
        QFETCH(QString, shown);
        OverviewSession s;
        // "users" is sent along in each row to show that an odd value in one field does not
        // disturb its neighbours. An undefined value stands for a key left out of the reply
        // altogether.
        QJsonObject reply{{"users", 7}};
        if (!sent.isUndefined()) reply.insert("payments_rub", sent);
        s.server->addFault(answer("GET", "^/admin/stats$", statsWith(reply), 200));
        StatsTab* tab = s.open();
        QVERIFY(tab);
        QCOMPARE(cardLabelled(tab, "Оплачено, ₽")->value(), std::optional<QString>(shown));
        QCOMPARE(cardLabelled(tab, "Пользователи")->value(), std::optional<QString>("7"));
        // "Боты" is not in the reply at all. Comparing with a filled optional means that a card
        // still without a value would not pass as "0".
        QCOMPARE(cardLabelled(tab, "Боты")->value(), std::optional<QString>("0"));
        // A missing series is an empty chart; the other is absent as well.
        QCOMPARE(tab->charts().size(), 2);
        for (AdminBarChart* chart : tab->charts()) {
            QCOMPARE(chart->barCount(), 0);
            QCOMPARE(chart->total(), qint64(0));
        }
    }

    void aFailedFirstLoadShowsTheErrorAndRetries() {
        OverviewSession s;
        // The fault is used up by one request, so the retry below reaches the server's normal
        // answer. That is why the same fault is added a second time for the later failure.
        s.server->addFault(refusal("GET", "^/admin/stats$", "Нет доступа", 403, 1));
        StatsTab* tab = s.open();
        QVERIFY(tab);
        QVERIFY(tab->showsError());
        QVERIFY(!tab->premiumButton()->isVisible());
        tab->findChild<DialogAction*>("adminRetry")->trigger();
        QTRY_VERIFY(!tab->showsError());
        QVERIFY(tab->stats());
        // A later failure keeps the figures and says nothing.
        s.server->addFault(refusal("GET", "^/admin/stats$", "Нет доступа", 403, 1));
        // Taken from the good answer before the next load, so the last comparison shows that the
        // card still holds the old figure after the refusal.
        const QString users = StatsTab::counterText(tab->stats()->value("users"));
        fireAndForget([tab]() -> QCoro::Task<> { co_await tab->load(); });
        // Three finished loads: the refused first one, the retry, and this refused one. Waiting
        // for the count is needed because the figures look the same before and after.
        QTRY_COMPARE(tab->loadsFinished(), 3);
        QVERIFY(!tab->showsError());
        // error() holds the reason of the last failure even when showsError() is false. The error
        // view takes the place of the content only when there are no figures to keep.
        QCOMPARE(tab->error(), std::optional<QString>("Нет доступа"));
        QCOMPARE(tab->cards().first()->value(), std::optional<QString>(users));
    }

    void barsGrowToTheirShare_data() {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<double>>("heights");
        QTest::addColumn<qint64>("total");
        // The largest count, 20, sets the scale, and a height is 4 + 86 × count / 20. So 10 gives
        // 47, 5 gives 25.5, 0 stays at the stub of 4 and 20 reaches 90. The total is 10 + 5 + 0 +
        // 20 + 20 = 55.
        QTest::newRow("five points") << QList<int>{10, 5, 0, 20, 20} << QList<double>{47, 25.5, 4, 90, 90}
                                     << qint64(55);
        QTest::newRow("all zeros keep the scale at 1")
            << QList<int>{0, 0, 0} << QList<double>{4, 4, 4} << qint64(0);
        QTest::newRow("no points") << QList<int>{} << QList<double>{} << qint64(0);
    }
    void barsGrowToTheirShare() {
        QFETCH(QList<int>, counts);
        QFETCH(QList<double>, heights);
        QFETCH(qint64, total);
        appState().setChatSettings({.animations = true});
        // The clock now moves only when the test advances it, so the starting height can be
        // checked without racing the animation. Both switches are shared by the whole application
        // and must be set before the chart is built; the last two lines of the test put them back.
        AnimClock::instance().setManualForTests(true);
        QJsonArray points;
        // Each count is sent with 0.7 added and must be cut down, not rounded: 10.7 counts as 10.
        // For the first row the total is then 55 and not 58.5. Starting the day at 10 keeps it at
        // two digits without padding.
        for (int i = 0; i < counts.size(); ++i)
            points.append(
                QJsonObject{{"date", QString("2026-12-%1").arg(10 + i)}, {"count", counts[i] + 0.7}});
        QWidget window;
        window.resize(400, 220);
        auto* chart = new AdminBarChart("Регистрации за 14 дней", points, QColor(0x3B82F6), &window);
        chart->setGeometry(0, 0, 400, chart->sizeHint().height());
        window.show();
        QVERIFY(testsupport::waitExposed(&window));
        QCOMPARE(chart->barCount(), counts.size());
        QCOMPARE(chart->total(), total);
        // Starting from 1 matches the chart's own lower bound. With nothing but zeros, or no
        // points at all, the scale is 1, so a share never divides by zero.
        qint64 largest = 1;
        for (int count : counts)
            largest = std::max<qint64>(largest, count);
        QCOMPARE(chart->scale(), largest);
        // Every bar starts as a stub and grows over 400 ms plus 30 ms for each place.
        for (int i = 0; i < counts.size(); ++i)
            QCOMPARE(chart->barRect(i).height(), AdminBarChart::kStub);
        // For five bars this is 400 + 30 × 4 + 32 = 552 ms, past the end of the last bar's growth
        // at 520 ms. The max() keeps an empty chart from counting a place of -1.
        AnimClock::instance().advanceForTests(400 + 30 * std::max(0, int(counts.size()) - 1) + 32);
        for (int i = 0; i < counts.size(); ++i) {
            QVERIFY2(std::abs(chart->barRect(i).height() - heights[i]) < 0.01,
                     qPrintable(QString::number(i)));
            // Only the last bar, the newest day, is fully opaque; the ones before it must be
            // translucent.
            QCOMPARE(chart->barColor(i).alphaF() == 1.0, i == counts.size() - 1);
            // Equal widths standing on one base line.
            QCOMPARE(chart->barRect(i).width(), chart->barRect(0).width());
            QCOMPARE(chart->barRect(i).bottom(), chart->barRect(0).bottom());
        }
        QVERIFY(!chart->isGrowing());
        // Without points there is no last bar, and the index size - 1 would be -1.
        if (!counts.isEmpty()) {
            // The bars end 16 pixels short of the chart's right edge, so here the last one stops
            // at 400 - 16 = 384.
            QVERIFY(std::abs(chart->barRect(counts.size() - 1).right() - (chart->width() - 16)) < 0.01);
            const QRectF last = chart->barRect(counts.size() - 1);
            QTest::mouseMove(chart, last.center().toPoint());
            // The tip shows the count after cutting, so the first row's last bar reads ": 20"
            // although 20.7 was sent. The mouse move arrives as an event, hence the waiting
            // comparison.
            QTRY_COMPARE(chart->shownTip(),
                         QString("2026-12-%1: %2").arg(10 + counts.size() - 1).arg(counts.last()));
        }
        AnimClock::instance().setManualForTests(false);
        appState().setChatSettings({.animations = false});
    }

    void grantingOneselfPremiumReloads() {
        // Without premium the button offers to grant it. After the grant the same button offers to
        // extend it, and this change of label is what the test watches.
        OverviewSession s(false);
        StatsTab* tab = s.open();
        QVERIFY(tab);
        QCOMPARE(tab->premiumButton()->label(), QString("Выдать себе Premium"));
        statsTap(tab, tab->premiumButton());
        QWidget* row = accounttest::sheetRow(tab, "premiumSheet", "premium-3650");
        QVERIFY(row);
        tap(row);
        // The second request for the statistics shows that the grant set off a reload. The label
        // is waited for separately, as it may change only after that request has been received.
        QTRY_COMPARE(s.gets("/admin/stats"), 2);
        QTRY_COMPARE(tab->premiumButton()->label(), QString("Продлить себе Premium"));
        QCOMPARE(s.posts("/admin/users/u5/premium"), 1);
    }

    void broadcastSendsTheRecipientsAsTyped_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QJsonValue>("userIds");
        // Commas, semicolons and runs of spaces all separate names, and the empty pieces between
        // them are dropped. The "@" is kept, and 42 goes out as the string "42", not as a number.
        QTest::newRow("chosen people") << "specific"
                                       << "@alice, bob;  42" << QJsonValue(QJsonArray{"@alice", "bob", "42"});
        // Reading an absent key from a QJsonObject gives Undefined, so this value demands that
        // "user_ids" is left out; a null or an empty list would not match.
        QTest::newRow("everyone") << "all" << QString() << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("premium") << "premium" << QString() << QJsonValue(QJsonValue::Undefined);
    }
    void broadcastSendsTheRecipientsAsTyped() {
        QFETCH(QString, target);
        QFETCH(QString, recipients);
        QFETCH(QJsonValue, userIds);
        OverviewSession s;
        StatsTab* tab = s.open();
        QVERIFY(tab);
        statsTap(tab, tab->broadcastButton());
        DialogCard* card = broadcastDialog(tab);
        QVERIFY(card);
        auto* field = card->findChild<AppTextField*>("broadcastRecipients");
        // Hidden at the start, because the target chosen when the dialog opens is not "specific".
        QVERIFY(!field->isVisible());
        sendBroadcast(card, target, recipients, "  Всем привет  ");
        QVERIFY(agreeToBroadcast(tab));
        QTRY_COMPARE(s.posts(kBroadcast), 1);
        const QJsonObject body = s.bodies(kBroadcast).first();
        QCOMPARE(body.value("text"), QJsonValue("Всем привет"));
        QCOMPARE(body.value("target"), QJsonValue(target));
        QCOMPARE(body.value("user_ids"), userIds);
    }

    void switchingAwayFromChosenPeopleDropsThem() {
        OverviewSession s;
        StatsTab* tab = s.open();
        QVERIFY(tab);
        statsTap(tab, tab->broadcastButton());
        DialogCard* card = broadcastDialog(tab);
        QVERIFY(card);
        tap(card->findChild<QWidget*>("broadcastTarget-specific"));
        auto* field = card->findChild<AppTextField*>("broadcastRecipients");
        QVERIFY(field->isVisible());
        field->setText("alice");
        s.w.save("admin_broadcast_dialog");
        // The null recipients leave "alice" in the now hidden field. The key is therefore missing
        // from the request because of the target, not because the field was emptied.
        sendBroadcast(card, "non_premium", QString(), "Привет");
        QVERIFY(!field->isVisible());
        QVERIFY(agreeToBroadcast(tab));
        QTRY_COMPARE(s.posts(kBroadcast), 1);
        QVERIFY(!s.bodies(kBroadcast).first().contains("user_ids"));
    }

    void nothingGoesWithoutTextOrChosenPeople_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // An empty message means that the row makes no claim about a toast; what it checks is that
        // the dialog stays and nothing is sent.
        QTest::newRow("only spaces") << "all" << QString() << "   \n "
                                     << "";
        // Nothing but separators splits into no names at all, so it counts as nobody chosen
        // although the field is not empty.
        QTest::newRow("chosen, nobody named") << "specific"
                                              << " ,; "
                                              << "Привет"
                                              << "Укажи получателей";
    }
    void nothingGoesWithoutTextOrChosenPeople() {
        QFETCH(QString, target);
        QFETCH(QString, recipients);
        QFETCH(QString, text);
        QFETCH(QString, message);
        OverviewSession s;
        StatsTab* tab = s.open();
        QVERIFY(tab);
        ToastLog toasts(tab);
        statsTap(tab, tab->broadcastButton());
        DialogCard* card = broadcastDialog(tab);
        QVERIFY(card);
        sendBroadcast(card, target, recipients, text);
        if (!message.isEmpty()) QTRY_COMPARE(toasts.texts(), QStringList{message});
        // The same card as before, so the dialog was neither closed nor opened anew and what was
        // typed is still at hand.
        QCOMPARE(statsDialogNamed(tab, "broadcastDialog"), card);
        QCOMPARE(s.posts(kBroadcast), 0);
    }

    void broadcastToastCountsPeople_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("message");
        // The noun follows Russian number agreement: 21 ends in 1 and takes the singular
        // "пользователю", while 5 and 0 take the plural "пользователям". Zero reached is still a
        // proper answer, not an error.
        QTest::newRow("21") << QJsonObject{{"sent", 21}} << "Отправлено: 21 пользователю";
        QTest::newRow("5") << QJsonObject{{"sent", 5}} << "Отправлено: 5 пользователям";
        QTest::newRow("none reached") << QJsonObject{{"sent", 0}} << "Отправлено: 0 пользователям";
    }
    void broadcastToastCountsPeople() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, message);
        OverviewSession s;
        s.server->addFault(answer("POST", "^/admin/broadcast$", reply, 200));
        StatsTab* tab = s.open();
        QVERIFY(tab);
        ToastLog toasts(tab);
        statsTap(tab, tab->broadcastButton());
        DialogCard* card = broadcastDialog(tab);
        QVERIFY(card);
        sendBroadcast(card, "all", QString(), "Привет");
        QVERIFY(agreeToBroadcast(tab));
        QTRY_COMPARE(toasts.texts(), QStringList{message});
        // The statistics are not asked again.
        QCOMPARE(s.gets("/admin/stats"), 1);
    }

    // A reply that does not say how many were reached is broken: an error, never a success, and the text
    // stays for another try.
    void aBroadcastReplyWithoutItsCountFails_data() {
        // Zero is a valid count, as the "none reached" row above shows, so a missing or wrongly
        // typed one must not quietly be read as 0.
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("missing") << QJsonObject{};
        QTest::newRow("null") << QJsonObject{{"sent", QJsonValue::Null}};
        QTest::newRow("text") << QJsonObject{{"sent", "много"}};
    }
    void aBroadcastReplyWithoutItsCountFails() {
        QFETCH(QJsonObject, reply);
        OverviewSession s;
        s.server->addFault(answer("POST", "^/admin/broadcast$", reply, 200));
        StatsTab* tab = s.open();
        QVERIFY(tab);
        ToastLog toasts(tab);
        statsTap(tab, tab->broadcastButton());
        DialogCard* card = broadcastDialog(tab);
        QVERIFY(card);
        sendBroadcast(card, "all", QString(), "Привет");
        QVERIFY(agreeToBroadcast(tab));
        QTRY_COMPARE(toasts.texts(), QStringList{"Что-то пошло не так"});
        auto* bar = qobject_cast<ToastContent*>(OverlayHost::of(tab)->messageBar()->content());
        QVERIFY(bar);
        QVERIFY(bar->icon() == kToastErrorIcon);
        // The button has to be free again before the next tap, because a press while it is loading
        // is ignored.
        QTRY_VERIFY(!tab->broadcastButton()->isLoading());
        OverlayHost::of(tab)->messageBar()->dismiss();
        statsTap(tab, tab->broadcastButton());
        card = broadcastDialog(tab);
        QVERIFY(card);
        QCOMPARE(card->findChild<AppTextField*>("broadcastText")->text(), QString("Привет"));
    }

    // "Отправить" only asks, naming who receives it and how many where the overview counts them; "Отмена"
    // sends nothing and keeps the text for the next opening.
    void broadcastAsksFirstNamingTheAudience_data() {
        QTest::addColumn<QJsonObject>("stats");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("body");
        // "banned" is there to show that it is not used: it is neither taken off the other counts
        // nor offered as the number for "restricted".
        const QJsonObject counted{{"users", 12}, {"premium", 3}, {"banned", 2}};
        QTest::newRow("everyone") << counted << "all" << QString()
                                  << "Получат все пользователи — по данным обзора, 12 пользователей.";
        QTest::newRow("premium") << counted << "premium" << QString()
                                 << "Получат пользователи с Premium — по данным обзора, 3 пользователя.";
        // No such counter exists in the reply, so the number is worked out: 12 users less 3 with
        // premium makes 9.
        QTest::newRow("without premium")
            << counted << "non_premium" << QString()
            << "Получат пользователи без Premium — по данным обзора, 9 пользователей.";
        QTest::newRow("restricted, not counted")
            << counted << "restricted" << QString() << "Получат пользователи с ограничениями.";
        QTest::newRow("chosen") << counted << "specific"
                                << "@alice; bob"
                                << "Получат выбранные (2): @alice, bob.";
        // Without "users" the sentence drops its count instead of claiming 0 people.
        QTest::newRow("everyone, no count")
            << QJsonObject{{"premium", 3}} << "all" << QString() << "Получат все пользователи.";
    }
    void broadcastAsksFirstNamingTheAudience() {
        QFETCH(QJsonObject, stats);
        QFETCH(QString, target);
        QFETCH(QString, recipients);
        QFETCH(QString, body);
        OverviewSession s;
        s.server->addFault(answer("GET", "^/admin/stats$", statsWith(stats), 200));
        StatsTab* tab = s.open();
        QVERIFY(tab);
        statsTap(tab, tab->broadcastButton());
        DialogCard* card = broadcastDialog(tab);
        QVERIFY(card);
        sendBroadcast(card, target, recipients, "Важное");
        QCOMPARE(askedQuestion(tab), QStringLiteral("Отправить рассылку?\n") + body);
        // The network must fall quiet before counting. A request still on its way would not be in
        // the server's list yet, and a count of zero would then prove nothing.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.posts(kBroadcast), 0);
        QVERIFY(answerQuestion(tab, "Отмена"));
        QTRY_VERIFY(!shownQuestion(tab));
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.posts(kBroadcast), 0);
        statsTap(tab, tab->broadcastButton());
        card = broadcastDialog(tab);
        QVERIFY(card);
        // Saying no to the question keeps the text, whereas cancelling the dialog itself forgets
        // it, as the test of a failed broadcast shows at its end.
        QCOMPARE(card->findChild<AppTextField*>("broadcastText")->text(), QString("Важное"));
    }

    void aPressDuringAHeldAnswerSendsNothing() {
        OverviewSession s;
        // Both answers are held for 400 ms so that the taps below fall while the requests are
        // still running.
        s.server->addFault(delay("POST", "^/admin/broadcast$", 400));
        s.server->addFault(delay("GET", "^/admin/mail_check$", 400));
        StatsTab* tab = s.open();
        QVERIFY(tab);
        statsTap(tab, tab->broadcastButton());
        DialogCard* card = broadcastDialog(tab);
        QVERIFY(card);
        sendBroadcast(card, "all", QString(), "Привет");
        QVERIFY(agreeToBroadcast(tab));
        QTRY_VERIFY(tab->broadcastButton()->isLoading());
        // The first dialog is already gone at this point, so a broadcast dialog found later could
        // only come from the second press.
        QVERIFY(!statsDialogNamed(tab, "broadcastDialog"));
        statsTap(tab, tab->broadcastButton());
        // The mail button works while a broadcast is under way, since each button guards only its
        // own request. The tap after the busy check is the one that must do nothing.
        statsTap(tab, tab->mailButton());
        QVERIFY(tab->mailButton()->isBusy());
        statsTap(tab, tab->mailButton());
        // Both buttons are waited for before counting, so requests from the repeated taps would
        // have had time to arrive.
        QTRY_VERIFY(!tab->broadcastButton()->isLoading());
        QTRY_VERIFY(!tab->mailButton()->isBusy());
        QCOMPARE(s.posts(kBroadcast), 1);
        QCOMPARE(s.gets(kMail), 1);
        // Only the mail verdict opened; no second broadcast dialog.
        QTRY_VERIFY(statsDialogNamed(tab, "mailDialog"));
        QVERIFY(!statsDialogNamed(tab, "broadcastDialog"));
    }

    void aFailedBroadcastKeepsItsTextForTheNextOpening() {
        OverviewSession s;
        s.server->addFault(refusal("POST", "^/admin/broadcast$", "Слишком часто", 429, 1));
        StatsTab* tab = s.open();
        QVERIFY(tab);
        ToastLog toasts(tab);
        statsTap(tab, tab->broadcastButton());
        DialogCard* card = broadcastDialog(tab);
        QVERIFY(card);
        sendBroadcast(card, "specific", "bob", "Важное");
        QVERIFY(agreeToBroadcast(tab));
        // The toast repeats the server's own words for the refusal, unlike the general message
        // used for a reply that cannot be read.
        QTRY_COMPARE(toasts.texts(), QStringList{"Слишком часто"});
        QTRY_VERIFY(!tab->broadcastButton()->isLoading());
        OverlayHost::of(tab)->messageBar()->dismiss(); // it stands over the buttons
        statsTap(tab, tab->broadcastButton());
        card = broadcastDialog(tab);
        QVERIFY(card);
        QCOMPARE(card->findChild<AppTextField*>("broadcastText")->text(), QString("Важное"));
        QCOMPARE(card->findChild<AppTextField*>("broadcastRecipients")->text(), QString("bob"));
        // The visible field shows that the target "specific" came back too, not only the two
        // texts.
        QVERIFY(card->findChild<AppTextField*>("broadcastRecipients")->isVisible());
        // A cancelled dialog forgets it.
        card->actions().first()->trigger();
        QTRY_VERIFY(!topDialog(tab));
        statsTap(tab, tab->broadcastButton());
        card = broadcastDialog(tab);
        QVERIFY(card);
        QCOMPARE(card->findChild<AppTextField*>("broadcastText")->text(), QString());
    }

    void mailCheckTellsTheVerdict_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("body");
        // The dialog's text is the status, an empty line and a sentence about the test letter. The
        // sentence depends on "sent" being a real boolean; when it is absent or of another type,
        // as with "yes", the status and the empty line stand alone.
        QTest::newRow("sent") << QJsonObject{{"status", "250 OK"}, {"sent", true}}
                              << "250 OK\n\nТестовое письмо отправлено тебе — проверь почту и «Спам».";
        QTest::newRow("not sent") << QJsonObject{{"status", "SMTP выключен"}, {"sent", false}}
                                  << "SMTP выключен\n\nТестовое письмо не ушло.";
        QTest::newRow("no verdict") << QJsonObject{{"status", "250 OK"}} << "250 OK\n\n";
        QTest::newRow("verdict of another kind")
            << QJsonObject{{"status", "250 OK"}, {"sent", "yes"}} << "250 OK\n\n";
    }
    void mailCheckTellsTheVerdict() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, body);
        OverviewSession s;
        s.server->addFault(answer("GET", "^/admin/mail_check$", reply, 200));
        StatsTab* tab = s.open();
        QVERIFY(tab);
        statsTap(tab, tab->mailButton());
        QTRY_VERIFY(topDialog(tab));
        DialogCard* card = topDialog(tab);
        QCOMPARE(card->title(), QString("Почта"));
        QCOMPARE(card->bodyLabel()->text(), body);
        card->actions().first()->trigger();
        QTRY_VERIFY(!topDialog(tab));
    }

    // Saves 12 pictures: the overview, the broadcast dialog and the mail verdict, each in two
    // themes and two widths. Their looks are not compared with anything here. The checks only make
    // sure that each dialog opened and closed, so the next picture does not show a leftover one.
    void pictures() {
        OverviewSession s;
        StatsTab* tab = s.open();
        QVERIFY(tab);
        for (bool light : {true, false}) {
            s.w.setLight(light);
            for (int width : {380, 960}) {
                s.w.resize(width, 1000);
                testsupport::stillFrame(tab);
                s.w.save(QString("admin_overview_") + (light ? "light_" : "dark_") + QString::number(width));
            }
            statsTap(tab, tab->broadcastButton());
            DialogCard* card = broadcastDialog(tab);
            QVERIFY(card);
            tap(card->findChild<QWidget*>("broadcastTarget-specific"));
            card->findChild<AppTextField*>("broadcastText")
                ->setText("Завтра с 3:00 до 4:00 — работы на сервере.");
            for (int width : {380, 960}) {
                s.w.resize(width, 900);
                testsupport::stillFrame(tab);
                s.w.save(QString("admin_broadcast_") + (light ? "light_" : "dark_") + QString::number(width));
            }
            // The first action cancels, which also forgets the typed text, so the dark pass starts
            // from an empty dialog like the light one.
            card->actions().first()->trigger();
            QTRY_VERIFY(!topDialog(tab));
            statsTap(tab, tab->mailButton());
            QTRY_VERIFY(statsDialogNamed(tab, "mailDialog"));
            for (int width : {380, 960}) {
                s.w.resize(width, 900);
                testsupport::stillFrame(tab);
                s.w.save(QString("admin_mail_") + (light ? "light_" : "dark_") + QString::number(width));
            }
            statsDialogNamed(tab, "mailDialog")->actions().first()->trigger();
            QTRY_VERIFY(!statsDialogNamed(tab, "mailDialog"));
        }
        QCOMPARE(tab->charts().size(), 2);
    }
};

namespace {

// The share of the rectangle's pixels on the screen picture that differ from its corner, the dialog behind.
double inkShare(const QImage& screen, const QRect& rect) {
    // The corner stands for the background, which works for chips whose rounded corner leaves that
    // pixel uncovered. It must lie within the picture.
    const QRgb behind = screen.pixel(rect.topLeft());
    int differing = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb here = screen.pixel(x, y);
            // The comparison yields 0 or 1, which is added to the count. The three channel
            // differences are summed first: 8 on each makes 24 and does not count, 9 on each makes
            // 27 and does. Slight shading is thus ignored.
            differing += std::abs(qRed(here) - qRed(behind)) + std::abs(qGreen(here) - qGreen(behind)) +
                             std::abs(qBlue(here) - qBlue(behind)) >
                         24;
        }
    // An empty rectangle has no area to divide by. Its share of 0 stays under the limit of 0.1, so
    // a chip wholly outside the window counts as not shown.
    return rect.isEmpty() ? 0 : double(differing) / (rect.width() * rect.height());
}

} // namespace

// What the X server shows of the broadcast dialog, not a picture the widgets draw for a test.
class BroadcastChipsX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before each test function, and a skip here skips that function. On any
    // other platform there is no X server whose screen could be read.
    void init() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server: the suite runs this class under xvfb-run");
    }

    void everyTargetChipIsOnScreen() {
        OverviewSession s;
        StatsTab* tab = s.open(true, QSize(440, 760)); // within the virtual screen
        QVERIFY(tab);
        statsTap(tab, tab->broadcastButton());
        DialogCard* card = broadcastDialog(tab);
        QVERIFY(card);
        QWidget* window = s.w.window.get();
        QList<QWidget*> chips;
        for (const char* key : {"all", "premium", "non_premium", "restricted", "specific"})
            chips.append(card->findChild<QWidget*>(QStringLiteral("broadcastTarget-") + QLatin1String(key)));
        // The chips are found by object name, so a renamed or missing one is caught here, before
        // its position is asked for.
        QVERIFY(!chips.contains(nullptr));
        // grabWindow() reads the pixels from the screen. The rectangles below are in window
        // coordinates and are used directly as pixel positions, which agrees only at a device
        // pixel ratio of 1.
        const auto onScreen = [window] { return window->screen()->grabWindow(window->winId()).toImage(); };
        const auto rectOf = [window](QWidget* chip) {
            // Cutting the chip to the window keeps the pixel reads inside the picture.
            return QRect(chip->mapTo(window, QPoint(0, 0)), chip->size()).intersected(window->rect());
        };
        // The chosen chip is there once the dialog has settled; every other one must be too.
        QTRY_VERIFY(inkShare(onScreen(), rectOf(chips.first())) > 0.1);
        // One grab serves all the chips, so they are judged on the same frame, taken after the
        // first chip was seen.
        const QImage screen = onScreen();
        // The picture of the row is saved before the checks, so a failing run still leaves
        // something to look at. The chips are expected to share this parent.
        QWidget* row = chips.first()->parentWidget();
        QLabel shot;
        shot.setPixmap(QPixmap::fromImage(screen.copy(QRect(row->mapTo(window, QPoint(0, 0)), row->size()))));
        shot.resize(row->size());
        testsupport::saveScreen(&shot, QStringLiteral("admin_broadcast_chips_x11"));
        for (QWidget* chip : chips)
            QVERIFY2(inkShare(screen, rectOf(chip)) > 0.1, qPrintable(chip->objectName()));
    }
};

// Each class is registered by itself, so the second can be run alone under an X server. The moc
// file is included last because both classes declare Q_OBJECT in this source file and must be
// defined before it.
QUORVANE_TEST(StatsTabTest)
QUORVANE_TEST(BroadcastChipsX11Test)
#include "stats_tab_test.moc"
