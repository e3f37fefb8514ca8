/*
 * Opens the wallet screen on replies chosen by each test and compares the widgets and texts it
 * builds with that data. A test usually changes the server's data or adds a fault, opens the
 * screen, which loads /coins and /coins/history, and then finds widgets by object name or type.
 * Fault patterns are anchored, so one for the wallet leaves the history request alone and the
 * other way round. The session starts and ends around each test, while the process time zone is
 * set once for the class and put back at the end.
 */
#include "test_registry.h"
#include "ui/coins.h"
#include "wallet_fixture.h"

#include <QSignalSpy>

using namespace wallettest;

namespace {

// findChildren follows the object tree, which need not match the days. After sorting, index i
// holds day i + 1, as the tests below rely on.
QList<WalletDayDot*> dotsOf(WalletScreen* screen) {
    QList<WalletDayDot*> dots = screen->findChildren<WalletDayDot*>();
    std::sort(dots.begin(), dots.end(), [](auto* a, auto* b) { return a->day() < b->day(); });
    return dots;
}

// A missing label and an empty one both give the empty string, so compare the result with a text
// that is not empty.
QString shownText(QWidget* root, const QString& name) {
    auto* label = root->findChild<TextLabel*>(name);
    return label ? label->text() : QString();
}

// 50 entries, newest first: a credit, a debit, a zero, a zone-less time, then filler.
QJsonArray longHistory() {
    // The first two entries name the same moment with and without the Z, so their rows must show
    // the same time. The third has a number for a title and a word for a date, to show that
    // neither reaches the screen.
    QJsonArray list{
        QJsonObject{{"amount", 1500},
                    {"kind", "purchase"},
                    {"title", "Покупка"},
                    {"created_at", "2026-03-05T10:20:00Z"}},
        QJsonObject{
            {"amount", -150}, {"kind", "gift"}, {"title", "Подарок"}, {"created_at", "2026-03-05T10:20:00"}},
        QJsonObject{{"amount", 0}, {"kind", "odd"}, {"title", 7}, {"created_at", "вчера"}},
    };
    // Filling up to 50 takes the list past the 40 rows the card shows. The filler entries carry no
    // date at all.
    while (list.size() < 50)
        list.append(QJsonObject{{"amount", 10}, {"kind", "daily"}, {"title", "Бонус"}});
    return list;
}

} // namespace

// What the wallet shows: loading, the daily card, the history, failures and the turning crystal.
class WalletScreenTest : public QObject {
    Q_OBJECT
    WalletSession ss;
    // The TZ value found at the start. Empty means there was none to restore, and the variable is
    // then removed.
    QByteArray m_zone;

private Q_SLOTS:
    // Runs once, before the first init(), so no session starts under the old zone.
    void initTestCase() {
        // A zone east of UTC, so that reading a zone-less time as local would show.
        m_zone = qgetenv("TZ");
        qputenv("TZ", "Asia/Yekaterinburg");
        // Makes the C library read TZ again; changing the variable alone need not affect local
        // times already set up.
        tzset();
    }
    void cleanupTestCase() {
        if (m_zone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
        tzset();
    }
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    void loadsAndKeepsTheBalanceQuietly() {
        ss.server->data().users["u1"]["coins"] = 4321;
        // Set up before the screen opens, so that a signal sent during the load would be counted.
        QSignalSpy changes(&appState(), &AppState::changed);
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        QVERIFY(screen->walletReply());
        QCOMPARE(named<WalletFigure>(screen, "heroBalance")->text(), QStringLiteral("4 321"));
        // The loaded balance reaches the shared state, yet changed() is not emitted, as the next
        // check shows.
        QCOMPARE(appState().coins(), 4321);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(ss.requests("GET", "/coins"), 1);
        QCOMPARE(ss.requests("GET", "/coins/history"), 1);
    }

    void quietBalanceKeepsOnlyTheAccountSignedIn_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<qint64>("kept");
        QTest::newRow("signed in") << "u1" << qint64(77);
        QTest::newRow("another account") << "u2" << qint64(120);
        QTest::newRow("no account") << "" << qint64(120);
    }
    // The balance is stored only when the given account is the one signed in: u1 turns 120 into
    // 77, while u2 and an empty id leave 120. No case emits changed().
    void quietBalanceKeepsOnlyTheAccountSignedIn() {
        QFETCH(QString, account);
        QFETCH(qint64, kept);
        QCOMPARE(appState().coins(), 120);
        QSignalSpy changes(&appState(), &AppState::changed);
        appState().setCoinsQuietly(account, 77);
        QCOMPARE(appState().coins(), kept);
        QCOMPARE(changes.count(), 0);
    }

    void dailyCard_data() {
        QTest::addColumn<QJsonObject>("daily");
        QTest::addColumn<QList<int>>("done");
        QTest::addColumn<int>("today");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("button");
        const QJsonArray week{5, 10, 15, 20, 25, 30, 50};
        // Without next_day the card starts at day 1: no dot is done, and day 1 is today because
        // the bonus is available. In the next row it is not, and the 0 in the today column means
        // that no dot is marked.
        QTest::newRow("next day absent, available")
            << QJsonObject{{"rewards", week}, {"available", true}, {"reward", 5}} << QList<int>{} << 1
            << "Заходи каждый день — награда растёт"
            << "Забрать +5";
        QTest::newRow("next day absent, claimed")
            << QJsonObject{{"rewards", week}, {"available", false}, {"reward", 5}} << QList<int>{} << 0
            << "Заходи каждый день — награда растёт"
            << "Завтра: +5";
        // The done dots come from next_day, not from the streak: next_day 3 marks days 1 and 2
        // although the streak is 1.
        QTest::newRow("third day, one day streak") << QJsonObject{{"rewards", week},
                                                                  {"available", true},
                                                                  {"next_day", 3},
                                                                  {"streak", 1},
                                                                  {"reward", 15}}
                                                   << QList<int>{1, 2} << 3 << "Серия: 1 день"
                                                   << "Забрать +15";
        // The reward is shown as sent, not doubled again: day 4 is worth 20 in the week, the reply
        // says 40, and the button reads +40.
        QTest::newRow("three days, doubled")
            << QJsonObject{{"rewards", week}, {"available", false}, {"next_day", 4},
                           {"streak", 3},     {"premium_x2", true}, {"reward", 40}}
            << QList<int>{1, 2, 3} << 0 << "Серия: 3 дня · ×2 Premium"
            << "Завтра: +40";
        QTest::newRow("five days") << QJsonObject{{"rewards", week},
                                                  {"available", true},
                                                  {"next_day", 6},
                                                  {"streak", 5},
                                                  {"reward", 30}}
                                   << QList<int>{1, 2, 3, 4, 5} << 6 << "Серия: 5 дней"
                                   << "Забрать +30";
        // Text in place of a boolean counts as false: "yes" does not make the bonus available, and
        // "true" does not add the ×2 mark. Eleven also checks the word form, дней, where one takes
        // день.
        QTest::newRow("eleven days, premium flag not true")
            << QJsonObject{{"rewards", week}, {"available", "yes"},   {"next_day", 1},
                           {"streak", 11},    {"premium_x2", "true"}, {"reward", 5}}
            << QList<int>{} << 0 << "Серия: 11 дней"
            << "Завтра: +5";
    }
    void dailyCard() {
        QFETCH(QJsonObject, daily);
        QFETCH(QList<int>, done);
        QFETCH(int, today);
        QFETCH(QString, status);
        QFETCH(QString, button);
        ss.server->addFault(reply("GET", "^/coins$", walletWith(daily)));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        const QList<WalletDayDot*> dots = dotsOf(screen);
        QCOMPARE(dots.size(), 7);
        QList<int> doneDays;
        int todayDay = 0;
        for (WalletDayDot* dot : dots) {
            if (dot->done()) doneDays << dot->day();
            if (dot->today()) {
                // Fails if an earlier dot was already marked as today, so at most one can be.
                QCOMPARE(todayDay, 0);
                todayDay = dot->day();
                QCOMPARE(dot->diameter(), WalletDayDot::kTodayDiameter);
            }
        }
        QCOMPARE(doneDays, done);
        QCOMPARE(todayDay, today);
        QCOMPARE(dots.last()->label(), QStringLiteral("7 🔥"));
        QCOMPARE(dots.first()->label(), QStringLiteral("1"));
        QCOMPARE(shownText(screen, "dailyStatus"), status);
        auto* claim = named<PrimaryButton>(screen, "claimButton");
        QCOMPARE(claim->label(), button);
        // The button can be pressed exactly when it offers to take the reward; the label about
        // tomorrow goes with an inactive one.
        QCOMPARE(claim->isActive(), button.startsWith(QStringLiteral("Забрать")));
    }

    // The flame belongs to day 7, not to the last day: in a cycle of nine, day 7 keeps it and day
    // 8 has a plain number.
    void longCyclesNumberTheirLaterDays() {
        ss.server->addFault(
            reply("GET", "^/coins$",
                  walletWith({{"rewards", QJsonArray{1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"reward", 1}})));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        const QList<WalletDayDot*> dots = dotsOf(screen);
        QCOMPARE(dots.size(), 9);
        QCOMPARE(dots.at(6)->label(), QStringLiteral("7 🔥"));
        QCOMPARE(dots.at(7)->label(), QStringLiteral("8"));
        // Index 8 is day 9, whose reward is the ninth entry of the list.
        QCOMPARE(dots.at(8)->reward(), 9);
    }

    // The dailyCard widget is still found when the reply has no daily part; what is missing is the
    // claim button and the dots.
    void withoutDailyThereIsNoCard() {
        QJsonObject wallet = walletWith({});
        wallet.remove("daily");
        ss.server->addFault(reply("GET", "^/coins$", wallet));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        QVERIFY(named(screen, "dailyCard"));
        QVERIFY(!named(screen, "claimButton"));
        QVERIFY(dotsOf(screen).isEmpty());
    }

    // Five quick clicks while the server is slow: one claim, one message, the card offers tomorrow.
    void fiveClicksClaimOnce() {
        // Holds the reply back so that the calls and taps below come while the first claim is
        // still running.
        ss.server->addFault(delay("POST", "^/coins/daily$", 400));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        auto* claim = named<PrimaryButton>(screen, "claimButton");
        QCOMPARE(claim->label(), QStringLiteral("Забрать +5"));
        // Calling _claim() directly goes past the button, so the guard against a second claim must
        // be in the method and not only in a disabled button. The taps that follow try the
        // button's own way.
        for (int i = 0; i < 5; ++i)
            screen->_claim();
        for (int i = 0; i < 5; ++i)
            tap(claim);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->claiming(), testsupport::patientMs(5000));
        QCOMPARE(ss.requests("POST", "/coins/daily"), 1);
        QCOMPARE(toasts.count(QStringLiteral("+5 кристаллов · возвращайся завтра!")), 1);
        QCOMPARE(Haptics::instance().count(Haptics::Kind::Heavy), 1);
        // Looked up again, since the card may have been rebuilt after the claim and the old
        // pointer may no longer be valid.
        claim = named<PrimaryButton>(screen, "claimButton");
        // Tomorrow is the cycle's second day; today's dot is marked taken and the streak counts it.
        QCOMPARE(claim->label(), QStringLiteral("Завтра: +10"));
        QVERIFY(!claim->isActive());
        // The starting 120 plus the reward of 5.
        QCOMPARE(named<WalletFigure>(screen, "heroBalance")->amount(), 125);
        QList<bool> done;
        for (WalletDayDot* dot : dotsOf(screen))
            done.append(dot->done());
        QCOMPARE(done, (QList<bool>{true, false, false, false, false, false, false}));
        QCOMPARE(shownText(screen, "dailyStatus"), QStringLiteral("Серия: 1 день"));
    }

    // A refused claim shows the server's own text and leaves the button as it was, active and no
    // longer loading, so that the person can press it again.
    void failedClaimSaysWhyAndCanBeTriedAgain() {
        ss.server->addFault(refusal("POST", "^/coins/daily$", "Сегодняшний бонус уже получен", 409, 1));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        tap(named(screen, "claimButton"));
        QTRY_COMPARE(toasts.texts(), QStringList{"Сегодняшний бонус уже получен"});
        // Waits for the claim to end before the button is examined, as the message may come first.
        QTRY_VERIFY(!screen->claiming());
        QVERIFY(named<PrimaryButton>(screen, "claimButton")->isActive());
        QVERIFY(!named<PrimaryButton>(screen, "claimButton")->isLoading());
    }

    void historyShowsFortyRows() {
        ss.server->addFault(reply("GET", "^/coins/history$", longHistory()));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        QList<ListRow*> rows;
        for (ListRow* row : named(screen, "historyCard")->findChildren<ListRow*>("historyRow"))
            rows << row;
        // Sorted by position on the screen, so rows[0] is the topmost row and should be the newest
        // entry.
        std::sort(rows.begin(), rows.end(), [](ListRow* a, ListRow* b) { return a->y() < b->y(); });
        QCOMPARE(rows.size(), WalletScreen::kHistoryRows);
        const auto amountOf = [](ListRow* row) { return row->findChild<TextLabel*>("historyAmount"); };
        QCOMPARE(amountOf(rows[0])->text(), QStringLiteral("+1 500"));
        // A credit gets a colour of its own. Debits and zeros have none set, which is what the
        // empty optional below stands for.
        QCOMPARE(amountOf(rows[0])->look().color, std::optional<QColor>(QColor(0xFF22C55E)));
        // The sign is the typographic minus, not the hyphen on the keyboard, so a search for
        // "-150" finds nothing.
        QCOMPARE(amountOf(rows[1])->text(), QStringLiteral("−150"));
        QCOMPARE(amountOf(rows[1])->look().color, std::optional<QColor>());
        // Zero gets neither a plus nor a minus.
        QCOMPARE(amountOf(rows[2])->text(), QStringLiteral("0"));
        QCOMPARE(amountOf(rows[2])->look().color, std::optional<QColor>());
        // 10:20 UTC is 15:20 in Yekaterinburg, with and without the zone suffix.
        QCOMPARE(rows[0]->subtitle(), QStringLiteral("05.03 · 15:20"));
        QCOMPARE(rows[1]->subtitle(), QStringLiteral("05.03 · 15:20"));
        // A date that cannot be read leaves the subtitle empty, and the numeric title in the next
        // check is not turned into text.
        QCOMPARE(rows[2]->subtitle(), QString());
        QCOMPARE(rows[2]->title(), QString());
        QCOMPARE(rows[3]->title(), QStringLiteral("Бонус"));
    }

    void demoHistoryIsLongerThanTheList() {
        // Makes sure that the demo data holds more than the card can show; with 40 entries or
        // fewer the check below would not prove any cut.
        QCOMPARE(ss.server->data().coinHistory.value("u1").size(), 50);
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        QCOMPARE(int(named(screen, "historyCard")->findChildren<ListRow*>("historyRow").size()), 40);
    }

    // An empty list is a successful load with a message of its own, not the failure page.
    void emptyHistorySaysSo() {
        ss.server->addFault(reply("GET", "^/coins/history$", QJsonArray{}));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        QCOMPARE(shownText(screen, "historyEmpty"),
                 QStringLiteral("Пока пусто — забери ежедневный бонус 🙂"));
    }

    void failedFirstLoadOffersRetry_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("wallet") << "^/coins$";
        QTest::newRow("history") << "^/coins/history$";
    }
    // Both requests must succeed for a first load. If either one fails, the failure page takes the
    // place of the wallet, with the server's text as its subtitle.
    void failedFirstLoadOffersRetry() {
        QFETCH(QString, path);
        ss.server->addFault(refusal("GET", path, "Кошелёк на обслуживании", 500));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        auto* failed = named<EmptyState>(screen, "walletFailed");
        QVERIFY(failed);
        QCOMPARE(failed->title(), QStringLiteral("Не удалось загрузить"));
        QCOMPARE(failed->subtitle(), QStringLiteral("Кошелёк на обслуживании"));
        QVERIFY(!named(screen, "walletHero"));
        // The refusal was added without a count, so it is removed before the retry.
        ss.server->clearFaults();
        tap(named(screen, "retry"));
        QTRY_VERIFY(named(screen, "historyCard"));
        QVERIFY(!screen->errorText());
        // Retried, because the failure page may stay for a moment after the new content has
        // appeared.
        QTRY_VERIFY(!named<EmptyState>(screen, "walletFailed"));
    }

    void serverDownSaysNoConnection() {
        // Set after init() has begun the session and before the screen opens, so the first load
        // already goes to the dead address. No server answers, so the subtitle is the client's own
        // text.
        Api::setBaseUrl(kDeadServer);
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        QVERIFY(named<EmptyState>(screen, "walletFailed"));
        QCOMPARE(named<EmptyState>(screen, "walletFailed")->subtitle(),
                 QStringLiteral("Нет соединения с сервером"));
    }

    // Unlike a failed first load, a failed reload keeps what is on the screen. The pointers are
    // compared to show that the same widgets remain and were not built anew.
    void failedReloadChangesNothing() {
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        QWidget* history = named(screen, "historyCard");
        QWidget* hero = named(screen, "walletHero");
        QVERIFY(history && hero);
        ss.server->addFault(refusal("GET", "^/coins$", "Сбой", 500));
        testsupport::await(screen->_load());
        // The error is recorded, although the failure page is not shown for it.
        QCOMPARE(screen->errorText(), std::optional<QString>(QStringLiteral("Сбой")));
        QCOMPARE(named(screen, "historyCard"), history);
        QCOMPARE(named(screen, "walletHero"), hero);
        QVERIFY(!named(screen, "walletFailed"));
    }

    void paymentsHint_data() {
        QTest::addColumn<bool>("payments");
        QTest::newRow("payments on") << true;
        QTest::newRow("payments off") << false;
    }
    void paymentsHint() {
        QFETCH(bool, payments);
        ss.server->data().paymentsEnabled = payments;
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        // The hint is there exactly when payments are off.
        QCOMPARE(named(screen, "paymentsHint") != nullptr, !payments);
        if (!payments)
            QVERIFY(shownText(screen, "paymentsHintText")
                        .startsWith(QStringLiteral("Выбери пакет — оформим покупку в личке Quorvane или ")));
    }

    void packagesShowCrystalsAndBadges() {
        QJsonArray packages;
        // Each card differs in one respect: the second is popular, the third has a fractional
        // discount, and the fifth has its price as text. The coins run from 100 to 500.
        for (int i = 0; i < 5; ++i)
            packages.append(QJsonObject{{"id", QStringLiteral("k%1").arg(i)},
                                        {"coins", 100 * (i + 1)},
                                        {"rub", i == 4 ? QJsonValue("от 400") : QJsonValue(99 * (i + 1))},
                                        {"discount", i == 2 ? 15.7 : 0},
                                        {"popular", i == 1}});
        QJsonObject wallet = walletWith({});
        wallet["packages"] = packages;
        ss.server->addFault(reply("GET", "^/coins$", wallet));
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        // The crystals drawn grow with every second package, as 1 + i / 2 does in whole numbers:
        // 1, 1, 2, 2, 3.
        const QList<int> crystals{1, 1, 2, 2, 3};
        // A popular package shows its discount even at zero, hence −0%. The fraction is cut off,
        // not rounded: 15.7 gives −15%. Without either there is no badge.
        const QStringList badges{"", "хит · −0%", "−15%", "", ""};
        // A number and a text are both followed by the rouble sign: 99 * 2 gives "198 ₽", and "от
        // 400" is kept as it is.
        const QStringList prices{"99 ₽", "198 ₽", "297 ₽", "396 ₽", "от 400 ₽"};
        for (int i = 0; i < 5; ++i) {
            QWidget* card = named(screen, QStringLiteral("package-k%1").arg(i));
            QVERIFY(card);
            QCOMPARE(card->property("crystals").toInt(), crystals[i]);
            QCOMPARE(card->property("badge").toString(), badges[i]);
            QCOMPARE(card->property("price").toString(), prices[i]);
        }
        QCOMPARE(named(screen, "package-k4")->property("amount").toString(), QStringLiteral("500"));
    }

    void crystalTurnsOnlyWithMotion_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<bool>("turning");
        QTest::newRow("motion on") << true << false << true;
        QTest::newRow("animations off") << false << false << false;
        QTest::newRow("energy saving") << true << true << false;
    }
    // The crystal turns only with animations on and energy saving off; either setting alone is
    // enough to keep it still.
    void crystalTurnsOnlyWithMotion() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(bool, turning);
        // Set before the screen opens, so that the crystal starts out under these settings.
        setMotion(animations, energySaving);
        WalletScreen* screen = ss.open();
        QVERIFY(screen);
        auto* coin = screen->findChild<WalletSpinningCoin*>();
        QVERIFY(coin);
        QTRY_COMPARE(coin->turning(), turning);
        // The rows without motion have nothing to pause and end here.
        if (!turning) return;
        // Covered by another page, it stops; back on top, it turns again.
        ss.w.nav()->push(new QWidget);
        QTRY_VERIFY(!coin->turning());
        ss.w.nav()->pop();
        QTRY_VERIFY(coin->turning());
    }

    void pictures_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("light") << true;
        QTest::newRow("dark") << false;
    }
    void pictures() {
        QFETCH(bool, light);
        const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
        ss.server->data().users["u1"]["coins"] = 12500;
        // The tall window leaves room for far more of the page in one picture than the 800 used
        // for the failure page.
        WalletScreen* screen = ss.open(QSize(400, 1500));
        QVERIFY(screen);
        ss.w.setLight(light);
        // Brings the screen to a still frame first, so that the saved picture does not depend on
        // where an animation happened to be.
        testsupport::stillFrame(screen);
        QVERIFY(!ss.w.save(QStringLiteral("wallet_narrow_") + theme).isEmpty());
        ss.w.resize(900, 1500);
        testsupport::stillFrame(screen);
        QVERIFY(!ss.w.save(QStringLiteral("wallet_wide_") + theme).isEmpty());
        // The failure page needs a first load that fails, so a new session is begun within the
        // test. The old screen pointer is not used after this, and cleanup() ends the second
        // session.
        ss.end();
        ss.begin();
        ss.server->addFault(refusal("GET", "^/coins$", "Нет соединения с сервером", 503));
        screen = ss.open(QSize(400, 800));
        QVERIFY(screen);
        // The theme is chosen again because the session has been restarted since the first call.
        ss.w.setLight(light);
        testsupport::stillFrame(screen);
        QVERIFY(named(screen, "walletFailed"));
        QVERIFY(!ss.w.save(QStringLiteral("wallet_failed_") + theme).isEmpty());
    }
};

// Q_OBJECT is used in a source file here, so the include of the .moc has to stay below the class.
QUORVANE_TEST(WalletScreenTest)

#include "wallet_screen_test.moc"
