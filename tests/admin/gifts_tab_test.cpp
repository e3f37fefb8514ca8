// The console's gift catalogue: the rows, the status chips and their counts, the sale window texts, and
// when the list is read again around the editor.
#include "admin/gift_editor_presets.h"
#include "admin/gift_editor_screen.h"
#include "admin/gifts_tab.h"
#include "gifts/gift_style.h"
#include "lists_fixture.h"
#include "shop/shop_controls.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QJsonArray>

using namespace liststest;

namespace {

// Expected texts in these tests are written in local time, so times are built as local QDateTime
// values and turned into the wire form here. The window text has to come back as the same local
// time, whatever zone the machine runs in.
QString giftsTabIso(const QDateTime& local) {
    return giftUtcIso(local);
}

// The title repeats the id, which is what lets giftsTabRow find a row by the name given here. An
// Undefined status leaves the key out altogether. There is no supply, so the gift counts as
// unlimited until a test adds one.
QJsonObject giftsTabGift(const QString& id, const QJsonValue& status, const QString& rarity = "common") {
    QJsonObject gift{{"id", id},         {"title", id}, {"emoji", "🎁"},
                     {"rarity", rarity}, {"price", 10}, {"sold", 0}};
    if (!status.isUndefined()) gift["status"] = status;
    return gift;
}

// Looks among the widgets the list has built so far and skips hidden ones, so a leftover row is
// not taken for a shown one. Rows may appear a little after the data does, hence the QTRY_VERIFY
// around many calls; nullptr means no such row is on view.
AdminGiftRow* giftsTabRow(AdminGiftsTab* tab, const QString& title) {
    for (QWidget* built : tab->list()->builtWidgets()) {
        auto* row = qobject_cast<AdminGiftRow*>(built);
        if (row && row->isVisible() && row->title() == title) return row;
    }
    return nullptr;
}

// Reads the tab's filtered data rather than its widgets, so it does not depend on which rows the
// list has built.
QStringList giftsTabTitles(AdminGiftsTab* tab) {
    QStringList titles;
    for (const QJsonObject& gift : tab->shownGifts())
        titles.append(gift.value("title").toString());
    return titles;
}

} // namespace

// Each test function, and each data row of one, runs between its own begin and end of the session.
// Canned answers and catalogue edits must be in place before s.open, because opening the tab
// already reads the list.
class AdminGiftsTabTest : public QObject {
    Q_OBJECT
    ListsSession s;

private Q_SLOTS:
    void init() { s.begin(); }
    void cleanup() { s.end(); }

    void dateAndWindowTexts_data() {
        QTest::addColumn<QJsonValue>("from");
        QTest::addColumn<QJsonValue>("until");
        QTest::addColumn<QString>("window");
        const QDateTime start(QDate(2025, 10, 24), QTime(0, 0));
        // A one-digit day, hour and minute, to check the zero padding: 02.11.2025 09:05.
        const QDateTime end(QDate(2025, 11, 2), QTime(9, 5));
        QTest::newRow("both") << QJsonValue(giftsTabIso(start)) << QJsonValue(giftsTabIso(end))
                              << "24.10.2025 00:00 — 02.11.2025 09:05";
        QTest::newRow("start only") << QJsonValue(giftsTabIso(start)) << QJsonValue(QJsonValue::Null)
                                    << "с 24.10.2025 00:00";
        QTest::newRow("end only") << QJsonValue(QJsonValue::Undefined) << QJsonValue(giftsTabIso(end))
                                  << "до 02.11.2025 09:05";
        // A text that is not a date counts as no bound at all, and with neither bound the window
        // is an empty string, not a dash.
        QTest::newRow("neither, one unreadable") << QJsonValue("скоро") << QJsonValue(QJsonValue::Null) << "";
    }
    void dateAndWindowTexts() {
        QFETCH(QJsonValue, from);
        QFETCH(QJsonValue, until);
        QFETCH(QString, window);
        QJsonObject gift;
        // Undefined stands for a missing key, while null is written into the gift as null. Both
        // must read as an open end.
        if (!from.isUndefined()) gift["sale_from"] = from;
        gift["sale_until"] = until;
        QCOMPARE(adminGiftWindow(gift), window);
        QCOMPARE(adminGiftDt(std::nullopt), QStringLiteral("—"));
        QCOMPARE(adminGiftDt(QDateTime(QDate(2025, 3, 7), QTime(8, 4))), QStringLiteral("07.03.2025 08:04"));
    }

    void rowsReadTheGift_data() {
        QTest::addColumn<QJsonObject>("gift");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QRgb>("statusColor");
        QTest::addColumn<QRgb>("border"); // 0: none
        QJsonObject plain = giftsTabGift("a", "on_sale");
        plain["sold"] = 12;
        QTest::newRow("unlimited") << plain << "Обычный · продано 12"
                                   << "В продаже" << QRgb(0xFF22C55E) << QRgb(0);
        QJsonObject limited = giftsTabGift("b", "soon", "legendary");
        // A fractional count is cut, not rounded: 12.9 shows as 12, not 13.
        limited["sold"] = 12.9;
        limited["supply"] = 100;
        // Colours are alpha first: the border's 0x59 is 89 of 255, about a third opaque, while the
        // status colours are solid.
        QTest::newRow("limited") << limited << "Легендарный · продано 12 из 100"
                                 << "Скоро" << QRgb(0xFFF59E0B) << QRgb(0x59F5A60B);
        QTest::newRow("unknown status") << giftsTabGift("c", "withdrawn", "rare") << "Редкий · продано 0"
                                        << "Выключен" << QRgb(0xFFF43F5E) << QRgb(0x593B82F6);
        // An unknown rarity borrows the common label but not the common look: it gets a grey
        // border, where a truly common gift has none.
        QTest::newRow("no status, odd rarity")
            << giftsTabGift("d", QJsonValue::Undefined, "mythic") << "Обычный · продано 0"
            << "Выключен" << QRgb(0xFFF43F5E) << QRgb(0x5964748B);
    }
    void rowsReadTheGift() {
        QFETCH(QJsonObject, gift);
        QFETCH(QString, line);
        QFETCH(QString, status);
        QFETCH(QRgb, statusColor);
        QFETCH(QRgb, border);
        AdminGiftRow row;
        row.setGift(gift);
        QCOMPARE(row.rarityLine(), line);
        QCOMPARE(row.statusLabel(), status);
        QCOMPARE(row.statusColor().rgba(), statusColor);
        QCOMPARE(row.borderColor().has_value(), border != 0);
        // The comparison above leaves the test on a mismatch, so the optional surely holds a
        // colour when it is dereferenced here.
        if (border) QCOMPARE(row.borderColor()->rgba(), border);
    }

    // A row keeps a picture of its card and texts while the list scrolls: binding it to another gift,
    // resizing it or switching the theme draws it anew, and binding the first gift again looks as before.
    void rowPictureFollowsItsGift() {
        const auto grab = [](AdminGiftRow& row) { return row.grab().toImage(); };
        QJsonObject rose = giftsTabGift("Роза", "on_sale", "legendary");
        rose["sale_until"] = giftsTabIso(QDateTime(QDate(2025, 11, 2), QTime(9, 5)));
        AdminGiftRow row;
        row.resize(380, row.sizeHint().height());
        row.setGift(rose);
        const QImage first = grab(row);
        row.setGift(giftsTabGift("Торт", "soon"));
        const QImage other = grab(row);
        // Without this check a row that never redrew would pass the comparison with the first
        // picture below.
        QVERIFY(other != first);
        row.setGift(rose);
        QCOMPARE(grab(row), first);
        row.resize(420, row.height());
        // The grab at the other width makes the row draw at 420, so the return to 380 has to draw
        // again too. The image is measured in device pixels, so the number holds at a scale of 1.
        QCOMPARE(grab(row).width(), 420);
        row.resize(380, row.height());
        QCOMPARE(grab(row), first);
        Theme::setCurrent(buildTheme(accentColor().rgba(), Brightness::Light));
        const QImage light = grab(row);
        // The theme is shared by the whole program, so it goes back to dark before the checks: a
        // failed check returns at once and would leave the light theme to later tests.
        Theme::setCurrent(buildTheme(accentColor().rgba(), Brightness::Dark));
        QVERIFY(light != first);
        QCOMPARE(grab(row), first);
    }

    void chipsCountAndFilter() {
        const QJsonArray gifts{giftsTabGift("Первый", "on_sale"),  giftsTabGift("Второй", "on_sale"),
                               giftsTabGift("Скорый", "soon"),     giftsTabGift("Последний", "ended"),
                               giftsTabGift("Выключенный", "off"), giftsTabGift("Странный", "withdrawn")};
        // The canned answer bypasses the server's own catalogue, so the statuses arrive exactly as
        // written, including one the tab does not know.
        s.server->addFault(answer("GET", "^/admin/gifts$", gifts, 200));
        auto* tab = s.open<AdminGiftsTab>();
        QVERIFY(tab);
        // The four status chips add up to 2 + 1 + 1 + 1 = 5 of the 6 gifts; the one with an
        // unknown status is counted under the first chip alone.
        QCOMPARE(tab->chipLabels(),
                 QStringList({"Все · 6", "В продаже · 2", "Скоро · 1", "Закончились · 1", "Выключены · 1"}));
        QCOMPARE(giftsTabTitles(tab).size(), 6);
        tap(shownChild<shop::Chip>(tab, "giftFilter-off"));
        QTRY_COMPARE(tab->filter(), QStringLiteral("off"));
        QCOMPARE(giftsTabTitles(tab), QStringList({"Выключенный"}));
        QTRY_VERIFY(giftsTabRow(tab, "Выключенный"));
        QVERIFY(!giftsTabRow(tab, "Странный")); // only under "Все"
        QVERIFY(shownChild<shop::Chip>(tab, "giftFilter-off")->isSelected());
        tap(shownChild<shop::Chip>(tab, "giftFilter-all"));
        QTRY_VERIFY(giftsTabRow(tab, "Странный"));
        // The label says switched off, yet the "off" chip left this gift out: the filter goes by
        // the status value, not by the text on the row.
        QCOMPARE(giftsTabRow(tab, "Странный")->statusLabel(), QStringLiteral("Выключен"));
    }

    void anEmptyCatalogueKeepsItsChips() {
        s.server->addFault(answer("GET", "^/admin/gifts$", QJsonArray{}, 200));
        auto* tab = s.open<AdminGiftsTab>();
        QVERIFY(tab);
        QCOMPARE(tab->chipLabels(),
                 QStringList({"Все · 0", "В продаже · 0", "Скоро · 0", "Закончились · 0", "Выключены · 0"}));
        QTRY_VERIFY(shownChild<shop::Chip>(tab, "giftFilter-soon"));
        auto* empty = shownChild<EmptyState>(tab, "giftsEmpty");
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("Тут пусто"));
        QVERIFY(tab->newButton()->isVisible());
    }

    void theServerTellsTheStatus() {
        const QDateTime now = QDateTime::currentDateTime();
        // A reference to the server's own list, so the edits below are what it will serve when the
        // tab opens.
        QList<QJsonObject>& catalogue = s.server->data().giftCatalogue;
        catalogue.clear();
        const auto add = [&catalogue](const QString& id, QJsonObject extra) {
            QJsonObject gift = giftsTabGift(id, QJsonValue::Undefined);
            gift.remove("status");
            for (auto it = extra.begin(); it != extra.end(); ++it)
                gift[it.key()] = it.value();
            catalogue.append(gift);
        };
        add("plain", {{"active", true}});
        add("coming", {{"sale_from", giftsTabIso(now.addDays(2))}});
        add("over", {{"sale_until", giftsTabIso(now.addDays(-1))}});
        // Sold out counts as ended even without any dates.
        add("gone", {{"supply", 5}, {"left", 0}});
        // Being switched off wins over a sale that is still to come: the result is "off", not
        // "soon".
        add("switched", {{"active", false}, {"sale_from", giftsTabIso(now.addDays(2))}});
        auto* tab = s.open<AdminGiftsTab>();
        QVERIFY(tab);
        QStringList statuses;
        for (const QJsonObject& gift : tab->rows())
            statuses.append(gift.value("status").toString());
        QCOMPARE(statuses, QStringList({"on_sale", "soon", "ended", "ended", "off"}));
    }

    void theListIsReadAgainOnlyAfterAChange() {
        auto* tab = s.open<AdminGiftsTab>();
        QVERIFY(tab);
        // A filter other than the default is picked first, so the end of the test can tell that
        // the second reading kept it.
        tap(shownChild<shop::Chip>(tab, "giftFilter-on_sale"));
        QTRY_VERIFY(giftsTabRow(tab, "Роза"));
        const int pages = s.w.nav()->depth();

        tap(giftsTabRow(tab, "Роза"));
        QTRY_COMPARE(s.w.nav()->depth(), pages + 1);
        s.w.nav()->finishTransition();
        QVERIFY(qobject_cast<GiftEditorScreen*>(s.w.nav()->top()));
        s.w.nav()->pop();
        QTRY_COMPARE(s.w.nav()->depth(), pages);
        // Checked before the count, so that a request still under way is not missed. The one
        // request counted is the tab's first reading.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.requests("GET", "/admin/gifts"), 1);

        tap(giftsTabRow(tab, "Роза"));
        QTRY_COMPARE(s.w.nav()->depth(), pages + 1);
        s.w.nav()->finishTransition();
        auto* editor = qobject_cast<GiftEditorScreen*>(s.w.nav()->top());
        QVERIFY(editor);
        editor->priceField()->setText(QStringLiteral("11"));
        tap(editor->saveButton());
        QTRY_COMPARE(s.w.nav()->depth(), pages);
        QTRY_COMPARE(s.requests("GET", "/admin/gifts"), 2);
        // The server counts a request before the tab has taken in the answer. Waiting for the
        // second finished load keeps the checks below from looking at the old rows.
        QTRY_COMPARE(tab->loadsFinished(), 2);
        QCOMPARE(tab->filter(), QStringLiteral("on_sale"));
        QVERIFY(shownChild<shop::Chip>(tab, "giftFilter-on_sale")->isSelected());
        QTRY_VERIFY(giftsTabRow(tab, "Роза"));
        QCOMPARE(giftsTabRow(tab, "Роза")->price(), 11);
    }

    void pictures() {
        QList<QJsonObject>& catalogue = s.server->data().giftCatalogue;
        // Gives the pictures a switched-off gift, a coming one and one with an end date. The
        // indexes need at least four gifts in the server's starting catalogue.
        catalogue[1]["active"] = false;
        catalogue[2]["sale_from"] = giftsTabIso(QDateTime::currentDateTime().addDays(3));
        catalogue[3]["sale_until"] = giftsTabIso(QDateTime::currentDateTime().addDays(9));
        auto* tab = s.open<AdminGiftsTab>();
        QVERIFY(tab);
        QTRY_VERIFY(giftsTabRow(tab, "Роза"));
        s.pictures("admin_gifts_tab");
    }
};

// The class has Q_OBJECT inside a .cpp file, so its generated moc code must be included after the
// class, as the last line does; without it the test would not link.
QUORVANE_TEST(AdminGiftsTabTest)
#include "gifts_tab_test.moc"
