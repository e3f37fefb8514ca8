// The premium page: its perks from the server or the built-in list, the status line, the crystal prices
// of the shop's plans, redeeming a promotion code, the glow, and the ways into it.
#include "premium_fixture.h"
#include "settings/profile_screen.h"
#include "settings/settings_screen.h"
#include "shop_fixture.h"
#include "test_registry.h"
#include "ui/desktop_pane.h"
#include "ui/icons.h"

#include <QScrollArea>
#include <QVariantAnimation>

using namespace premiumtest;

// Named, not anonymous: the folder's tests share batches.
namespace premiumscreentest {

// Titles are numbered from "Перк 0" to count − 1, so the title of the last row shown tells where a
// list was cut.
QJsonArray perkList(int count, const QString& icon = QStringLiteral("star")) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
        list.append(QJsonObject{{"icon", icon}, {"title", QStringLiteral("Перк %1").arg(i)}, {"text", "…"}});
    return list;
}

// A glyph as one number: its code point, and its weight above it.
int glyphKey(Glyph glyph) {
    // The added bit lies above the highest Unicode code point, 0x10FFFF, so a filled glyph can
    // never share a number with an unfilled one of any code.
    return int(glyph.code) + (glyph.weight == GlyphWeight::Fill ? 0x1000000 : 0);
}

// The page prints dates in local time. An expected date has to be converted too: 22:30 UTC is
// already the next day in a zone three hours ahead.
QString localDate(const QDateTime& utc) {
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace premiumscreentest

using namespace premiumscreentest;

// Most tests prepare the server first, then call ss.open(), which returns once perks and plans
// have settled, and then read the page through its accessors. Whatever the page reads while
// opening must therefore be set on the server before that call.
class PremiumScreenTest : public QObject {
    Q_OBJECT
    PremiumSession ss;

private Q_SLOTS:
    // Each row begins with a fresh server and with animations off, so a test that needs motion has
    // to turn it on itself.
    void init() { ss.begin(); }
    void cleanup() { ss.end(); }

    // ---- perks ----

    void perks_data() {
        QTest::addColumn<int>("status"); // 0: the server's own answer
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("titles"); // of the first and the last row
        QTest::addColumn<QList<int>>("icons");   // of the first and the last row
        // The filled sparkle is what a perk gets when its icon name is missing or unknown.
        const int crystal = glyphKey(fill(icons::sparkle)), mark = glyphKey(fill(icons::star));
        // Only a failed request brings in the built-in list of eight.
        QTest::newRow("server fails: built-in")
            << 503 << QJsonObject() << 8 << QStringList{"Значок Premium", "Эксклюзивные цвета и обои"}
            << QList<int>{mark, glyphKey(bold(icons::palette))};
        // No fault is added for status 0, so these are the test server's own four perks. The last
        // one's icon is unknown to the page and falls back to the sparkle.
        QTest::newRow("server list, unknown icon last")
            << 0 << QJsonObject() << 4 << QStringList{"Значок Premium", "Скрытый просмотр"}
            << QList<int>{mark, crystal};
        // An answer of 200 counts even when its list is empty or, as in the next row, missing: the
        // card stays empty and the built-in list is not used.
        QTest::newRow("empty list: empty card")
            << 200 << QJsonObject{{"perks", QJsonArray()}} << 0 << QStringList() << QList<int>();
        QTest::newRow("no list: empty card")
            << 200 << QJsonObject{{"is_premium", false}} << 0 << QStringList() << QList<int>();
        // Nine good perks, one object with a number for a title and, at index 3, a bare string:
        // eleven entries. The string is dropped and the odd object is kept with an empty title and
        // the fallback icon, which leaves ten rows, the last one untitled.
        QJsonArray mixed = perkList(9, "heart");
        mixed.append(QJsonObject{{"title", 5}});
        mixed.insert(3, QJsonValue("не перк"));
        QTest::newRow("ten perks, odd entries")
            << 200 << QJsonObject{{"perks", mixed}} << 10 << QStringList{"Перк 0", ""}
            << QList<int>{glyphKey(fill(icons::heart)), crystal};
        // The 100000 letters are cut to 255 with an ellipsis after them. The only row is both
        // first and last, so the same text is expected twice.
        const QJsonObject longPerk{{"icon", "star"}, {"title", QString(100000, QChar(u'я'))}, {"text", "…"}};
        QTest::newRow("very long title cut")
            << 200 << QJsonObject{{"perks", QJsonArray{longPerk}}} << 1
            << QStringList{QString(255, QChar(u'я')) + QChar(u'…'), QString(255, QChar(u'я')) + QChar(u'…')}
            << QList<int>{mark, mark};
        // 400 perks are sent and the last row shown is "Перк 49", so the first fifty are kept, in
        // order.
        QTest::newRow("huge list capped")
            << 200 << QJsonObject{{"perks", perkList(400)}} << PremiumScreen::kMaxPerks
            << QStringList{"Перк 0", "Перк 49"} << QList<int>{mark, mark};
    }
    void perks() {
        QFETCH(int, status);
        QFETCH(QJsonObject, reply);
        QFETCH(int, rows);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, icons);
        // The qualified name is needed because the fetched variable called reply hides the helper
        // function of the same name.
        if (status == 200) ss.server->addFault(wallettest::reply("GET", "^/premium$", reply));
        if (status > 200) ss.server->addFault(refusal("GET", "^/premium$", "Сбой", status));
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        QVERIFY(!screen->findChild<ListSkeleton*>());
        QVERIFY(screen->findChild<SectionCard*>("premiumPerks"));
        const QList<PremiumPerkRow*> shown = screen->perkRows();
        QCOMPARE(shown.size(), rows);
        // first() and last() must not be called on an empty list, so the rows without perks end
        // here.
        if (rows == 0) return;
        QCOMPARE(shown.first()->title(), titles.first());
        QCOMPARE(shown.last()->title(), titles.last());
        QCOMPARE(glyphKey(shown.first()->icon()), icons.first());
        QCOMPARE(glyphKey(shown.last()->icon()), icons.last());
        // The plates go round the eight colours.
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown[i]->plateColour(), PremiumScreen::perkColour(i % 8));
        // The colour index wraps inside perkColour() too: 9 goes once round the eight and lands on
        // the second colour.
        QCOMPARE(PremiumScreen::perkColour(9), QColor::fromRgba(0xFFEC4899));
    }

    // The skeleton shows until the perks come; a reply after the page closed changes nothing.
    void skeletonThenLateReplyAfterClosing() {
        // The delay holds the answer back long enough to see the skeleton and then to close the
        // page before the answer arrives.
        ss.server->addFault(delay("GET", "^/premium$", 200));
        QVERIFY(ss.openWindow());
        ss.server->clearRequests();
        QPointer<PremiumScreen> screen = new PremiumScreen;
        ss.w.nav()->push(screen);
        QVERIFY(screen->loading());
        QVERIFY(screen->findChild<ListSkeleton*>());
        QVERIFY(screen->perkRows().isEmpty());
        ss.w.nav()->pop();
        QTRY_VERIFY(!screen);
        // Asked after the page's request and delayed alike, this answer comes after the page's.
        testsupport::await(Api::premiumStatus());
        // Lets work queued by the late answers run, so a refresh started from a closed page would
        // have its chance to show up in the check below.
        QCoreApplication::processEvents();
        QCOMPARE(ss.server->requestsTo("GET", "/me").size(), 0); // no refresh from a closed page
    }

    // ---- status line ----

    void statusLine_data() {
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QJsonValue>("until");
        QTest::addColumn<QString>("shown");
        // Noon UTC stays on 5 March in any zone less than twelve hours away, so the expected text
        // does not hang on the machine's own zone.
        QTest::newRow("until 5 March")
            << true << QJsonValue("2026-03-05T12:00:00Z") << "Активен до 05.03.2026";
        QTest::newRow("no end date") << true << QJsonValue(QJsonValue::Null) << "Активен";
        // An end date that cannot be parsed is treated like a missing one: premium still shows as
        // active, only without a date.
        QTest::newRow("unreadable end date") << true << QJsonValue("скоро") << "Активен";
        QTest::newRow("no premium") << false << QJsonValue(QJsonValue::Null)
                                    << "Больше возможностей и поддержка развития Quorvane";
    }
    void statusLine() {
        QFETCH(bool, premium);
        QFETCH(QJsonValue, until);
        QFETCH(QString, shown);
        ss.serverPremium(premium, until);
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        // The page's refresh brings the server's state.
        QTRY_COMPARE(screen->statusText(), shown);
        auto* status = screen->findChild<TextLabel*>("premiumStatus");
        // Checks both directions at once: the green must be there with premium and must not be
        // there without it.
        QCOMPARE(status->color() == QColor::fromRgba(0xFF22C55E), premium);
    }

    void dateIsDayMonthYear() {
        // Day and month are padded to two digits, and the times at the very edges of a day, 23:59
        // here and 0:00 below, must not move the date.
        QCOMPARE(PremiumScreen::_date(QDateTime(QDate(2026, 3, 5), QTime(23, 59))),
                 QStringLiteral("05.03.2026"));
        QCOMPARE(PremiumScreen::_date(QDateTime(QDate(2031, 12, 1), QTime(0, 0))),
                 QStringLiteral("01.12.2031"));
    }

    // ---- prices ----

    void pricesAreTheShopPlans_data() {
        QTest::addColumn<bool>("withPlans");
        QTest::newRow("plans") << true;
        QTest::newRow("no plans") << false;
    }
    void pricesAreTheShopPlans() {
        QFETCH(bool, withPlans);
        // Set before the page opens, since the plans are read while it loads.
        ss.server->data().shopWithoutPlans = !withPlans;
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        QStringList periods, savings;
        QList<qint64> prices;
        for (PremiumPriceRow* row : screen->priceRows()) {
            periods << row->period();
            savings << row->saving();
            prices << row->price();
            // The number drawn in the row must agree with the price the row reports, so a label
            // that was not updated is caught.
            QCOMPARE(row->findChild<CoinAmount*>()->amount(), row->price());
        }
        if (!withPlans) {
            QVERIFY(periods.isEmpty());
            return;
        }
        // The three lists are filled in one loop, so equal positions belong to the same row: "3
        // месяца" goes with "−10%" and 800. The first plan has no saving and reports an empty
        // text.
        QCOMPARE(periods, (QStringList{"1 месяц", "3 месяца", "12 месяцев"}));
        QCOMPARE(savings, (QStringList{"", "−10%", "−20%"}));
        QCOMPARE(prices, (QList<qint64>{300, 800, 2900}));
    }

    // ---- redeeming ----

    void redeem_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("crystal");
        // The code WELCOME gives seven days and 50 crystals, so the expected end date is worked
        // out from today and printed in local time like the page's own.
        const QString until = localDate(QDateTime::currentDateTimeUtc().addDays(7));
        QTest::newRow("premium and crystals")
            << "WELCOME"
            << "Premium активирован!"
            << QStringLiteral("Действует до %1. И ещё +50 коинов на балансе. Спасибо, что ты с нами 💛")
                   .arg(until)
            << false;
        // The spaces around the code are part of the case: the field holds them, but the request
        // must carry "CRYSTALS50" alone. With no days given, the title names the crystals and the
        // text has no date.
        QTest::newRow("crystals only") << "  CRYSTALS50 "
                                       << "+50 коинов!"
                                       << "Спасибо, что ты с нами 💛" << true;
    }
    void redeem() {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, crystal);
        // Starting without premium makes the later isPremium() check tell what the code itself
        // gave.
        ss.serverPremium(false, QJsonValue::Null);
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        // Read after ss.open() has returned, when the page's first refresh is in, so the
        // difference of 50 comes from the code alone.
        const qint64 before = appState().coins();
        typeCode(screen, code);
        tap(screen->applyButton());
        DialogCard* dialog = nullptr;
        QTRY_VERIFY((dialog = redeemedDialog(screen)) != nullptr);
        QCOMPARE(dialog->title(), title);
        QCOMPARE(dialog->bodyLabel()->text(), body);
        // The cast gives null for any other kind of icon, so this tells the crystal of a
        // crystals-only grant from the icon shown for premium.
        QCOMPARE(qobject_cast<CrystalIcon*>(dialog->findChild<QWidget*>("premiumRedeemedIcon")) != nullptr,
                 crystal);
        // The account took the server's record at once: the page follows it.
        QCOMPARE(appState().coins(), before + 50);
        QCOMPARE(screen->findChild<CoinAmount*>("premiumBalance")->amount(), before + 50);
        // Both codes add 50 crystals but only WELCOME adds days, so premium is expected exactly
        // where the crystal icon is not.
        QCOMPARE(appState().isPremium(), !crystal);
        QCOMPARE(screen->promoField()->text(), QString());
        QVERIFY(screen->redeeming()); // until the dialog closes
        QCOMPARE(
            ss.server->requestsTo("POST", "/premium/redeem").first().jsonObject().value("code").toString(),
            code.trimmed());
        // Closing the dialog is what ends the redemption; until then redeeming() stays true and
        // blocks another submission.
        dialogAction(screen, "Супер")->trigger();
        QTRY_VERIFY(!screen->redeeming());
        QVERIFY(!redeemedDialog(screen));
        QCOMPARE(ss.redeems(), 1);
    }

    void refusedCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("sent");
        // Only spaces count as empty: the page answers by itself and no request is sent.
        QTest::newRow("empty") << "   "
                               << "Введи промокод" << 0;
        QTest::newRow("used") << "WELCOME"
                              << "Ты уже вводил этот промокод" << 1;
        QTest::newRow("unknown") << "NOPE"
                                 << "Промокод не найден" << 1;
    }
    void refusedCodes() {
        QFETCH(QString, code);
        QFETCH(QString, toast);
        QFETCH(int, sent);
        // Marks WELCOME as already used by this account, which makes the server refuse it, while
        // "NOPE" is refused as unknown.
        ss.server->data().promosUsed[ss.me()] = QStringList{"WELCOME"};
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        typeCode(screen, code);
        // Submits with Enter, the other way in besides the button that redeem() taps.
        pressEnter(screen);
        QTRY_COMPARE(toasts.texts(), QStringList{toast});
        QTRY_VERIFY(!screen->redeeming());
        QCOMPARE(ss.redeems(), sent);
        // The field keeps the text exactly as typed, so the first row's three spaces are still
        // there, untrimmed.
        QCOMPARE(screen->promoField()->text(), code); // kept to correct it
        QVERIFY(!redeemedDialog(screen));
    }

    // Enter again and again, and the button, while the server is slow: one request.
    void submitsDuringARedemptionSendNothing() {
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        // Half a second of delay leaves the first request unanswered while the further presses
        // below arrive.
        ss.server->addFault(delay("POST", "^/premium/redeem$", 500));
        typeCode(screen, "WELCOME");
        for (int i = 0; i < 5; ++i)
            pressEnter(screen);
        QVERIFY(screen->redeeming());
        QVERIFY(screen->applyButton()->isLoading());
        // The button is tapped while it shows its spinner, so both ways of submitting are tried
        // during the same request.
        tap(screen->applyButton());
        QTRY_VERIFY(redeemedDialog(screen));
        QCOMPARE(ss.redeems(), 1);
        // Enter while the dialog is open sends nothing either.
        screen->promoField()->setText("CRYSTALS50");
        pressEnter(screen);
        QCOMPARE(ss.redeems(), 1);
    }

    // The page closed while the code was on its way: the account still takes the server's record.
    void accountTakesTheRecordAfterThePageClosed() {
        ss.serverPremium(false, QJsonValue::Null);
        QPointer<PremiumScreen> screen = ss.open();
        QVERIFY(screen);
        // Makes sure that the premium seen at the end comes from the code and was not there from
        // the start.
        QVERIFY(!appState().isPremium());
        ss.server->addFault(delay("POST", "^/premium/redeem$", 300));
        typeCode(screen, "WELCOME");
        pressEnter(screen);
        // The page goes while the reply is still held back for 300 ms, so the grant has to reach
        // the account without help from the page.
        ss.w.nav()->pop();
        QTRY_VERIFY(!screen);
        QTRY_VERIFY(appState().isPremium());
        // With its page gone, the dialog must not open anywhere in the window.
        QVERIFY(!overlayNamed(ss.w.window.get(), "premiumRedeemed"));
    }

    // A reply that does not say what the code gave is a failure: no grant is announced, the code stays.
    void aReplyWithoutItsDaysIsAFailure() {
        // The status is 200 and the coins are a valid 0, but promo_days is missing, and that alone
        // makes it a failure. A present 0 would mean a grant of crystals without premium.
        TestServer::Fault broken =
            shoptest::answer("^/premium/redeem$", 200, QJsonObject{{"promo_coins", 0}});
        broken.method = "POST";
        ss.server->addFault(broken);
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        ToastLog toasts(screen);
        typeCode(screen, "PREMIUM7");
        pressEnter(screen);
        // There is no server message to show here, so the general error text appears.
        QTRY_COMPARE(toasts.texts(), QStringList{QStringLiteral("Что-то пошло не так")});
        QTRY_VERIFY(!screen->redeeming());
        QVERIFY(!redeemedDialog(screen));
        QCOMPARE(screen->promoField()->text(), QStringLiteral("PREMIUM7"));
    }

    void replyNumbers_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QVariant>("days"); // null: the reply cannot say what the code gave
        QTest::addColumn<qint64>("coins");
        // Missing days and zero days are different answers: a null here means that the reply is
        // unusable, while 0 is a readable grant without premium. Missing coins simply count as 0.
        QTest::newRow("absent") << QJsonObject() << QVariant() << qint64(0);
        // Numbers sent as text are not converted: "30" gives no days and "5" gives 0 coins.
        QTest::newRow("texts") << QJsonObject{{"promo_days", "30"}, {"promo_coins", "5"}} << QVariant()
                               << qint64(0);
        QTest::newRow("null") << QJsonObject{{"promo_days", QJsonValue::Null}} << QVariant() << qint64(0);
        QTest::newRow("zero days") << QJsonObject{{"promo_days", 0}, {"promo_coins", 50}} << QVariant(0)
                                   << qint64(50);
        // Fractions are cut, not rounded: 2.9 days become 2 and 7.5 coins become 7.
        QTest::newRow("fractions") << QJsonObject{{"promo_days", 2.9}, {"promo_coins", 7.5}} << QVariant(2)
                                   << qint64(7);
    }
    void replyNumbers() {
        QFETCH(QJsonObject, reply);
        QFETCH(QVariant, days);
        QFETCH(qint64, coins);
        const std::optional<int> read = PremiumScreen::promoDays(reply);
        // Turns an absent value into a null QVariant, so one comparison tells "no answer" from 0.
        QCOMPARE(read ? QVariant(*read) : QVariant(), days);
        QCOMPARE(PremiumScreen::promoCoins(reply), coins);
    }

    void redeemedTexts_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<qint64>("coins");
        QTest::addColumn<bool>("withEnd");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString thanks = "Спасибо, что ты с нами 💛";
        QTest::newRow("30 days, 100 crystals")
            << 30 << qint64(100) << true << "Premium активирован!"
            << "Действует до 05.03.2026. И ещё +100 коинов на балансе. " + thanks;
        // Without an end date the sentence about it is left out, and with 0 coins the one about
        // crystals is too, which leaves only the thanks.
        QTest::newRow("days, no end date") << 1 << qint64(0) << false << "Premium активирован!" << thanks;
        // An end date is passed here although the code gave no days. It must not be mentioned,
        // since it belongs to premium the account already had or to nothing the code did.
        QTest::newRow("crystals only") << 0 << qint64(50) << true << "+50 коинов!" << thanks;
    }
    void redeemedTexts() {
        QFETCH(int, days);
        QFETCH(qint64, coins);
        QFETCH(bool, withEnd);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The date is built in local time, so printing it gives 05.03.2026 in whatever zone the
        // test runs.
        const std::optional<QDateTime> until =
            withEnd ? std::optional<QDateTime>(QDateTime(QDate(2026, 3, 5), QTime(12, 0))) : std::nullopt;
        QCOMPARE(PremiumScreen::redeemedTitle(days, coins), title);
        QCOMPARE(PremiumScreen::redeemedText(days, coins, until), text);
    }

    // ---- the glow ----

    void glowOnlyWhileSeenWithMotion_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<bool>("glowing");
        QTest::newRow("motion on") << true << false << true;
        QTest::newRow("animations off") << false << false << false;
        // Energy saving wins over animations: with both on, the glow stays still.
        QTest::newRow("energy saving") << true << true << false;
    }
    void glowOnlyWhileSeenWithMotion() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(bool, glowing);
        setMotion(animations, energySaving);
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        QTRY_COMPARE(screen->badge()->glowing(), glowing);
        if (!glowing) {
            // A glow that does not run must rest at exactly zero, not somewhere part of the way.
            QCOMPARE(screen->badge()->glow(), 0.0);
            return;
        }
        // Covered by another page it stops; back on top it glows again; motion turned off stops it.
        ss.w.nav()->push(new PlainPage);
        QTRY_VERIFY(!screen->badge()->glowing());
        ss.w.nav()->pop();
        QTRY_VERIFY(screen->badge()->glowing());
        // Animations stay on here and only energy saving is switched on, and the badge has to
        // follow that change while it is on screen.
        setMotion(true, true);
        QTRY_VERIFY(!screen->badge()->glowing());
    }

    // A new page starts loading with no perks, no redemption and its own code field; its glow is made
    // only once it is to move, and closing the page takes the glow and the field with it.
    void startsEmptyAndReleasesWhatItMade() {
        setMotion(true, false);
        // Built but never pushed, so these checks see the page before it is shown. No navigator
        // has taken it, so the test deletes it itself.
        auto* fresh = new PremiumScreen;
        QVERIFY(fresh->loading());
        QVERIFY(fresh->perks().isEmpty());
        QVERIFY(!fresh->redeeming());
        QVERIFY(fresh->promoField());
        QVERIFY(!fresh->badge()->findChild<QVariantAnimation*>());
        delete fresh;
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        QTRY_VERIFY(screen->badge()->glowing());
        // Guarded pointers, because the point is to see them turn null when the page is closed.
        QPointer<QVariantAnimation> glow = screen->badge()->findChild<QVariantAnimation*>();
        QPointer<AppTextField> field = screen->promoField();
        QVERIFY(glow && field);
        ss.w.nav()->pop();
        QTRY_VERIFY(!glow);
        QVERIFY(!field);
    }

    // ---- the ways to buy ----

    void buyingWays_data() {
        // Each row fills either page or sheet and leaves the other empty; the test follows
        // whichever is set.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("page");  // pushed over the premium page, or
        QTest::addColumn<QString>("sheet"); // the sheet opened over it
        QTest::newRow("crystals") << "premiumBuyCrystals"
                                  << "WalletScreen"
                                  << "";
        QTest::newRow("roubles") << "premiumBuyRub"
                                 << ""
                                 << "premiumRubPicker";
        QTest::newRow("support") << "premiumSupport"
                                 << "ChatScreen"
                                 << "";
    }
    void buyingWays() {
        QFETCH(QString, button);
        QFETCH(QString, page);
        QFETCH(QString, sheet);
        PremiumScreen* screen = ss.open();
        QVERIFY(screen);
        auto* target = screen->findChild<QWidget*>(button);
        QVERIFY(target);
        // The buttons may lie below the visible part of the page, so the target is scrolled into
        // view before it is tapped.
        screen->scrollArea()->ensureWidgetVisible(target);
        tap(target);
        if (!sheet.isEmpty()) {
            QTRY_VERIFY(overlayNamed(screen, sheet));
            // A sheet is an overlay and not a page, so the premium page must still be the
            // navigator's top.
            QCOMPARE(ss.w.nav()->top(), screen);
            return;
        }
        QTRY_COMPARE(QString::fromLatin1(ss.w.nav()->top()->metaObject()->className()), page);
        // The plain first page, the premium page and the new one.
        QCOMPARE(ss.w.nav()->pages().size(), 3);
    }

    // ---- the ways in ----

    void hubBannerOpensThePage_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << QSize(420, 860);
        QTest::newRow("wide") << QSize(1400, 860);
    }
    void hubBannerOpensThePage() {
        QFETCH(QSize, size);
        auto* shell = new HomeShell;
        QVERIFY(ss.w.open(shell, size));
        // Of the two sizes, 1400 counts as wide and 420 as narrow.
        const bool wide = size.width() > 1000;
        if (wide) QTRY_VERIFY(DesktopPane::ready());
        // The same tab, index 2, is reached through the rail in the wide layout and through the
        // bar in the narrow one.
        wide ? shell->onRailTap(2) : shell->onBarTap(2);
        auto* hub = qobject_cast<SettingsScreen*>(shell->tabPage(2));
        QVERIFY(hub);
        QTRY_VERIFY(hub->isVisible());
        tap(hub->premiumBanner());
        // In the wide layout the page has to open in the pane, in the narrow one over the whole
        // shell.
        Navigator* nav = wide ? shell->paneNavigator() : ss.w.nav();
        QTRY_VERIFY(qobject_cast<PremiumScreen*>(nav->top()));
        // Counted over the whole window, so a second copy on the other navigator would fail the
        // row too.
        QCOMPARE(ss.w.window->findChildren<PremiumScreen*>().size(), 1);
    }

    void profileActionOpensThePage() {
        auto* profile = new ProfileScreen;
        QVERIFY(ss.w.open(profile, QSize(440, 900)));
        QWidget* action = nullptr;
        // Searched again at each try until the action exists and shows; a null result stops the
        // condition before isVisible() is called on it.
        QTRY_VERIFY((action = profile->findChild<QWidget*>("quickPremium")) && action->isVisible());
        tap(action);
        QTRY_VERIFY(qobject_cast<PremiumScreen*>(ss.w.nav()->top()));
        // The profile is the first page here, so the premium page makes two.
        QCOMPARE(ss.w.nav()->pages().size(), 2);
    }

    // ---- pictures ----

    void pictures_data() {
        QTest::addColumn<bool>("light");
        QTest::addColumn<int>("width");
        QTest::newRow("light narrow") << true << 420;
        QTest::newRow("dark narrow") << false << 420;
        QTest::newRow("light wide") << true << 960;
        QTest::newRow("dark wide") << false << 960;
    }
    void pictures() {
        QFETCH(bool, light);
        QFETCH(int, width);
        const QString suffix =
            QStringLiteral("%1_%2").arg(light ? "light" : "dark", width > 600 ? "wide" : "narrow");
        // Without premium at first, the first picture shows the plain status line and the last one
        // shows the change the code brought.
        ss.serverPremium(false, QJsonValue::Null);
        PremiumScreen* screen = ss.open(QSize(width, 1500));
        QVERIFY(screen);
        ss.w.setLight(light);
        testsupport::stillFrame(screen); // the rows' entrance
        ss.w.save("premium_screen_" + suffix);
        typeCode(screen, "WELCOME");
        pressEnter(screen);
        QTRY_VERIFY(redeemedDialog(screen));
        testsupport::stillFrame(screen);
        ss.w.save("premium_redeemed_" + suffix);
        dialogAction(screen, "Супер")->trigger();
        // The last picture needs three things to be over: the redemption, the dialog's way out of
        // the overlay, and the refresh of the status line. Without these waits it could catch the
        // page halfway.
        QTRY_VERIFY(!screen->redeeming());
        QTRY_VERIFY(!OverlayHost::of(screen)->topmost());
        // Compares only the first ten characters, "Активен до", because the date after them
        // depends on the day of the run.
        QTRY_COMPARE(screen->statusText().left(10), QStringLiteral("Активен до"));
        // Back to the top, since focusing the code field may have scrolled the page.
        screen->scrollArea()->ensureVisible(0, 0);
        testsupport::stillFrame(screen);
        ss.w.save("premium_screen_active_" + suffix);
    }
};

QUORVANE_TEST(PremiumScreenTest)
#include "premium_screen_test.moc"
