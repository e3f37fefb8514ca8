#include "admin/admin_flows.h"
#include "account_fixture.h"
#include "test_registry.h"

using namespace accounttest;
using testsupport::start;

namespace {

const QString kPremiumPath = QStringLiteral("/admin/users/u1/premium");
const QString kCoinsPath = QStringLiteral("/admin/users/u1/coins");

// The titles of the sheet's rows, top to bottom.

} // namespace

// The console's actions on one account: what they ask, send and tell.
class AdminFlowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void premiumChoicesFollowTheFlag_data() {
        QTest::addColumn<bool>("hasPremium");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("with premium") << true << "Продлить на 7 дней"
                                      << "Снять Premium";
        QTest::newRow("without") << false << "Выдать на 7 дней"
                                 << "Своё количество дней";
    }
    void premiumChoicesFollowTheFlag() {
        QFETCH(bool, hasPremium);
        QFETCH(QString, first);
        QFETCH(QString, last);
        AdminSession ss;
        QVERIFY(ss.begin());
        auto outcome = start(grantPremiumFlow(ss.page, QStringLiteral("u1"), hasPremium));
        QVERIFY(sheetRow(ss.page, "premiumSheet", "premium-3650"));
        const QStringList titles = sheetTitles(ss.page, "premiumSheet");
        QCOMPARE(titles.first(), first);
        QCOMPARE(titles.last(), last);
        QVERIFY(titles.contains("Навсегда (10 лет)"));
        QCOMPARE(titles.contains("Снять Premium"), hasPremium);
        QCOMPARE(titles.size(), hasPremium ? 7 : 6);
        OverlayHost::of(ss.page)->dismissTopmost();
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->value);
        QVERIFY(ss.server->requestsTo("POST", kPremiumPath).isEmpty());
        ss.end();
    }

    // A typed day count: what is sent (−1: nothing) and what the bar says.
    void typedDays_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero revokes without premium") << "0" << 0 << "Premium снят";
        QTest::newRow("ten years") << "3650" << 3650 << "Premium выдан ⭐";
        QTest::newRow("above ten years") << "3651" << -1 << "";
        QTest::newRow("ascii minus") << "-5" << -1 << "";
        QTest::newRow("typographic minus") << "−5" << -1 << "";
        QTest::newRow("letters") << "12д" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }
    void typedDays() {
        QFETCH(QString, typed);
        QFETCH(int, sent);
        QFETCH(QString, message);
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        auto outcome = start(grantPremiumFlow(ss.page, QStringLiteral("u1"), false));
        tap(sheetRow(ss.page, "premiumSheet", "premium-custom"));
        QVERIFY(answerPrompt(ss.page, typed));
        QTRY_VERIFY(outcome->done);
        QTRY_VERIFY(noOverlay(ss.page));
        const QList<QJsonObject> bodies = ss.bodies("POST", kPremiumPath);
        if (sent < 0) {
            QVERIFY(bodies.isEmpty());
            QVERIFY(!outcome->value);
            QTest::qWait(50);
            QVERIFY(toasts.texts().isEmpty());
        } else {
            QCOMPARE(bodies.size(), 1);
            QCOMPARE(bodies.first(), QJsonObject({{"days", sent}}));
            QVERIFY(outcome->value);
            QTRY_COMPARE(toasts.texts(), QStringList{message});
        }
        ss.end();
    }

    void presetGrantsAndEmptyIdAsksNothing() {
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        auto none = start(grantPremiumFlow(ss.page, QString(), false));
        QVERIFY(none->done);
        QVERIFY(!none->value);
        QVERIFY(noOverlay(ss.page));
        auto outcome = start(grantPremiumFlow(ss.page, QStringLiteral("u1"), false));
        tap(sheetRow(ss.page, "premiumSheet", "premium-30"));
        QTRY_VERIFY(outcome->done);
        QCOMPARE(ss.bodies("POST", kPremiumPath), QList<QJsonObject>{QJsonObject({{"days", 30}})});
        QVERIFY(outcome->value && outcome->value->value("is_premium").toBool());
        QTRY_COMPARE(toasts.texts(), QStringList{"Premium выдан ⭐"});
        ss.end();
    }

    // The administrator's own premium: the own profile is read again before the bar speaks.
    void ownPremiumIsReloadedBeforeTheToast() {
        AdminSession ss;
        QVERIFY(ss.begin());
        QVERIFY(AppState::instance().isPremium());
        ss.server->addFault(delay("GET", "^/me$", 300));
        ToastLog toasts(ss.page);
        auto outcome = start(grantPremiumFlow(ss.page, QStringLiteral("u5"), true));
        tap(sheetRow(ss.page, "premiumSheet", "premium-revoke"));
        QTRY_VERIFY(!toasts.texts().isEmpty());
        QVERIFY(!AppState::instance().isPremium());
        QCOMPARE(toasts.texts(), QStringList{"Premium снят"});
        QCOMPARE(ss.bodies("POST", "/admin/users/u5/premium").first(), QJsonObject({{"days", 0}}));
        QTRY_VERIFY(outcome->done);
        ss.end();
    }

    void failureToastsAndGivesNothing() {
        AdminSession ss;
        QVERIFY(ss.begin());
        ss.server->addFault(refusal("POST", "^/admin/users/u1/(premium|coins)$", "Доступ запрещён", 403));
        ToastLog toasts(ss.page);
        auto premium = start(grantPremiumFlow(ss.page, QStringLiteral("u1"), false));
        tap(sheetRow(ss.page, "premiumSheet", "premium-7"));
        QTRY_VERIFY(premium->done);
        QVERIFY(!premium->value);
        auto coins = start(giveCoinsFlow(ss.page, QStringLiteral("u1")));
        tap(sheetRow(ss.page, "coinsSheet", "coins-50"));
        QTRY_VERIFY(coins->done);
        QVERIFY(!coins->value);
        QTRY_COMPARE(toasts.texts(), QStringList({"Доступ запрещён", "Доступ запрещён"}));
        ss.end();
    }

    // A page closed while the server answers: nothing more shows.
    void closedCallerShowsNothing() {
        AdminSession ss;
        QVERIFY(ss.begin());
        auto* caller = new ColourPage(Qt::gray);
        ss.w.nav()->push(caller);
        QTRY_VERIFY(caller->isVisible());
        ss.server->addFault(delay("POST", "^/admin/users/u1/coins$", 300));
        ToastLog toasts(ss.page);
        auto outcome = start(giveCoinsFlow(caller, QStringLiteral("u1")));
        tap(sheetRow(caller, "coinsSheet", "coins-100"));
        QTRY_COMPARE(ss.server->requestsTo("POST", kCoinsPath).size(), 1);
        ss.w.nav()->pop();
        QTRY_VERIFY(outcome->done);
        QTest::qWait(50);
        QVERIFY(toasts.texts().isEmpty());
        ss.end();
    }

    // A coin amount: a preset or typed, what is sent (0: nothing) and what the bar says.
    void coins_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<QString>("message");
        QTest::newRow("preset") << "coins-100"
                                << "" << qint64(100) << "+100 коинов начислено";
        QTest::newRow("debit") << "coins-custom"
                               << "-50" << qint64(-50) << "Списано 50";
        QTest::newRow("large typed") << "coins-custom"
                                     << "99999999" << qint64(99999999) << "+99999999 коинов начислено";
        QTest::newRow("zero") << "coins-custom"
                              << "0" << qint64(0) << "";
        QTest::newRow("letters") << "coins-custom"
                                 << "5o" << qint64(0) << "";
        QTest::newRow("sign only") << "coins-custom"
                                   << "-" << qint64(0) << "";
    }
    void coins() {
        QFETCH(QString, row);
        QFETCH(QString, typed);
        QFETCH(qint64, sent);
        QFETCH(QString, message);
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        auto outcome = start(giveCoinsFlow(ss.page, QStringLiteral("u1")));
        tap(sheetRow(ss.page, "coinsSheet", row));
        if (row == "coins-custom") QVERIFY(answerPrompt(ss.page, typed));
        QTRY_VERIFY(outcome->done);
        const QList<QJsonObject> bodies = ss.bodies("POST", kCoinsPath);
        if (sent == 0) {
            QVERIFY(bodies.isEmpty());
            QVERIFY(!outcome->value);
            QTest::qWait(50);
            QVERIFY(toasts.texts().isEmpty());
        } else {
            QCOMPARE(bodies.size(), 1);
            QCOMPARE(bodies.first().value("amount").toDouble(), double(sent));
            QVERIFY(outcome->value);
            QTRY_COMPARE(toasts.texts(), QStringList{message});
        }
        ss.end();
    }

    void messageIsSentTrimmedAndEmptySendsNothing() {
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        auto empty = startPlain(adminMessageFlow(ss.page, QStringLiteral("u1")));
        QVERIFY(answerPrompt(ss.page, "   ", "Отправить"));
        QTRY_VERIFY(*empty);
        auto sent = startPlain(adminMessageFlow(ss.page, QStringLiteral("u1")));
        QVERIFY(answerPrompt(ss.page, "  Привет от команды  ", "Отправить"));
        QTRY_VERIFY(*sent);
        QCOMPARE(ss.bodies("POST", "/admin/users/u1/message"),
                 QList<QJsonObject>{QJsonObject({{"text", "Привет от команды"}})});
        QTRY_COMPARE(toasts.texts(), QStringList{"Отправлено"});
        ss.end();
    }

    // The history: each line's amount as shown and whether it is green.
    void coinHistory_data() {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QList<bool>>("green");
        QTest::newRow("empty") << QJsonArray() << QStringList() << QList<bool>();
        QTest::newRow("mixed") << QJsonArray{QJsonObject{{"amount", 25}, {"title", "Бонус"}},
                                             QJsonObject{{"amount", 0}, {"title", "Ноль"}},
                                             QJsonObject{{"amount", -10}, {"title", "Покупка"}},
                                             QJsonObject{{"title", "Без суммы"}}}
                               << QStringList{"+25", "0", "-10", "0"}
                               << QList<bool>{true, false, false, false};
    }
    void coinHistory() {
        QFETCH(QJsonArray, items);
        QFETCH(QStringList, amounts);
        QFETCH(QList<bool>, green);
        AdminSession ss;
        QVERIFY(ss.begin());
        ss.server->data().coinHistory["u2"] = items;
        auto outcome = startPlain(adminCoinHistory(ss.page, QStringLiteral("u2"), QStringLiteral("Борис")));
        QWidget* sheet = nullptr;
        QTRY_VERIFY((sheet = overlayNamed(ss.page, "coinHistorySheet")));
        QCOMPARE(sheet->findChild<TextLabel*>("sheetTitle")->text(), QStringLiteral("Коины · Борис"));
        auto* none = sheet->findChild<TextLabel*>("coinHistoryEmpty");
        QCOMPARE(none != nullptr, items.isEmpty());
        if (none) QCOMPARE(none->text(), QStringLiteral("Операций пока нет"));
        const QList<TextLabel*> shown = sheet->findChildren<TextLabel*>("coinAmount");
        QStringList texts;
        for (TextLabel* label : shown)
            texts.append(label->text());
        QCOMPARE(texts, amounts);
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[i]->look().color == QColor(0xFF22C55E), green[i]);
        QVERIFY(!*outcome);
        if (!items.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(!ss.w.save(QStringLiteral("admin_coin_history_sheet")).isEmpty());
        }
        OverlayHost::of(ss.page)->dismissTopmost();
        QTRY_VERIFY(*outcome);
        ss.end();
    }

    // The caption prompt: an empty caption is sent as it is, a cancelled one sends nothing.
    void giftCaption_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty caption") << false << "";
        QTest::newRow("with caption") << false << "С праздником";
        QTest::newRow("cancelled") << true << "";
    }
    void giftCaption() {
        QFETCH(bool, cancel);
        QFETCH(QString, caption);
        AdminSession ss;
        QVERIFY(ss.begin());
        ToastLog toasts(ss.page);
        auto outcome = startPlain(adminGiftFlow(ss.page, QStringLiteral("u2")));
        GiftTile* tile = sheetRow<GiftTile>(ss.page, "adminGiftSheet", "gift-cake");
        QVERIFY(tile);
        if (QTest::currentDataTag() == QLatin1String("empty caption")) {
            QTest::qWait(300);
            QVERIFY(!ss.w.save(QStringLiteral("admin_gift_sheet")).isEmpty());
        }
        tap(tile);
        if (cancel) {
            QTRY_VERIFY(dialogAction(ss.page, "Отмена"));
            dialogAction(ss.page, "Отмена")->trigger();
        } else {
            QVERIFY(answerPrompt(ss.page, caption));
        }
        QTRY_VERIFY(*outcome);
        const QList<QJsonObject> bodies = ss.bodies("POST", "/admin/users/u2/gift");
        if (cancel) {
            QVERIFY(bodies.isEmpty());
            QTest::qWait(50);
            QVERIFY(toasts.texts().isEmpty());
        } else {
            QCOMPARE(bodies, QList<QJsonObject>{QJsonObject({{"gift_id", "cake"}, {"text", caption}})});
            QTRY_COMPARE(toasts.texts(), QStringList{"Подарок «Торт» отправлен"});
        }
        ss.end();
    }

    void historyFailureOpensNoSheet() {
        AdminSession ss;
        QVERIFY(ss.begin());
        ss.server->addFault(refusal("GET", "^/admin/users/u2/coins$", "Нет доступа", 403));
        ToastLog toasts(ss.page);
        auto outcome = startPlain(adminCoinHistory(ss.page, QStringLiteral("u2"), QString()));
        QTRY_VERIFY(*outcome);
        QTRY_COMPARE(toasts.texts(), QStringList{"Нет доступа"});
        QVERIFY(noOverlay(ss.page));
        ss.end();
    }

    void sheetPictures() {
        for (const bool light : {false, true}) {
            const QString theme = light ? QStringLiteral("light") : QStringLiteral("dark");
            for (const QSize size : {QSize(400, 820), QSize(1000, 760)}) {
                const QString width = size.width() < 600 ? QStringLiteral("narrow") : QStringLiteral("wide");
                AdminSession ss;
                QVERIFY(ss.begin(size));
                ss.w.setLight(light);
                auto premium = start(grantPremiumFlow(ss.page, QStringLiteral("u3"), true));
                QVERIFY(sheetRow(ss.page, "premiumSheet", "premium-revoke"));
                QTest::qWait(350);
                QVERIFY(!ss.w.save(QStringLiteral("admin_premium_sheet_%1_%2").arg(width, theme)).isEmpty());
                OverlayHost::of(ss.page)->dismissTopmost();
                QTRY_VERIFY(premium->done);
                auto coins = start(giveCoinsFlow(ss.page, QStringLiteral("u1")));
                QVERIFY(sheetRow(ss.page, "coinsSheet", "coins-custom"));
                QTest::qWait(350);
                QVERIFY(!ss.w.save(QStringLiteral("admin_coins_sheet_%1_%2").arg(width, theme)).isEmpty());
                OverlayHost::of(ss.page)->dismissTopmost();
                QTRY_VERIFY(coins->done);
                ss.end();
            }
        }
    }
};

QUORVANE_TEST(AdminFlowsTest)

#include "flows_test.moc"
