// The console's economy: the four figures, the gift, holder and operation rows, an empty report and the
// virtualised list.
#include "admin/economy_tab.h"
#include "lists_fixture.h"
#include "test_registry.h"
#include "ui/coins.h"
#include "ui/lazy_list.h"
#include "ui/text_label.h"
#include "ui/ui_text.h"

using namespace liststest;

namespace {

// The texts of the shown rows of a kind, in the list's order.
QList<QWidget*> economyRows(EconomyTab* tab, const QString& name) {
    QList<QWidget*> rows;
    // Goes by the list's items and not by findChildren, since the order of child widgets need not
    // be the order on the screen.
    for (const LazyList::Item& item : tab->list()->items()) {
        // An item whose widget is not built gives null and is left out. A test that needs a row
        // further down has to scroll to it first.
        QWidget* row = tab->list()->widgetFor(item.key);
        if (row && row->objectName() == name) rows.append(row);
    }
    return rows;
}

// Each figure becomes "label=value", so comparing one list checks the labels, the values and their
// order together. Both parts are read from properties of the card, not from its labels.
QStringList figureTexts(EconomyTab* tab) {
    QStringList texts;
    for (QWidget* figures : economyRows(tab, "economyFigures"))
        for (QWidget* card : figures->findChildren<QWidget*>("economyFigure"))
            texts.append(card->property("label").toString() + "=" + card->property("value").toString());
    return texts;
}

// The row must be built and must hold an amount label; neither is checked here.
QString economyAmountOf(QWidget* row) {
    return row->findChild<TextLabel*>("economyAmount")->text();
}

} // namespace

// The whole tab is fed by one report from /admin/economy, loaded when the tab opens. A test that
// needs certain figures therefore puts its own answer in place before the open, and the others
// work with the server's stock data.
class EconomyTabTest : public QObject {
    Q_OBJECT
    ListsSession s;

private Q_SLOTS:
    void init() { s.begin(); }
    void cleanup() { s.end(); }

    // An empty map is a valid report and not an error: missing numbers show as 0, and each of the
    // three empty lists has a note in place of its rows.
    void aReplyWithNoKeysShowsZeros() {
        s.server->addFault(answer("GET", "^/admin/economy$", QJsonObject{}, 200));
        auto* tab = s.open<EconomyTab>();
        QVERIFY(tab);
        QCOMPARE(tab->view(), AdminView::Content);
        QCOMPARE(figureTexts(tab), QStringList({"коинов выдано=0", "коинов потрачено=0", "подарков всего=0",
                                                "выручка подарков=0"}));
        QVERIFY(economyRows(tab, "economyGift").isEmpty());
        QVERIFY(economyRows(tab, "economyHolder").isEmpty());
        QVERIFY(economyRows(tab, "economyOperation").isEmpty());
        const QList<QWidget*> notes = economyRows(tab, "economyNote");
        QCOMPARE(notes.size(), 3);
        QCOMPARE(notes[1]->findChild<TextLabel*>()->text(), QString("Пока ни у кого нет коинов"));
        // The first note has no text label, so only its presence is checked.
        QVERIFY(!notes[0]->findChild<TextLabel*>());
    }

    void figuresAreGroupedAndRevenueIsSummed() {
        // The fraction in coins_issued is there to show that it is cut off: 1250000.9 has to
        // appear as 1250000, while rounding would give 1250001.
        const QJsonObject report{
            {"coins_issued", 1250000.9},
            {"coins_spent", 300},
            {"gifts_total", 3},
            {"revenue", 999}, // not read: the rows decide
            {"gifts", QJsonArray{QJsonObject{{"title", "Роза"}, {"price", 10}, {"revenue", 1000000}},
                                 QJsonObject{{"title", "Торт"}, {"price", 25}, {"revenue", 250000}},
                                 QJsonObject{{"title", "Шар"}, {"price", 5}}}}};
        s.server->addFault(answer("GET", "^/admin/economy$", report, 200));
        auto* tab = s.open<EconomyTab>();
        QVERIFY(tab);
        // The sum is 1000000 + 250000 + 0, as the last gift has no revenue key and adds nothing.
        QCOMPARE(EconomyTab::revenueOf(report), qint64(1250000));
        const QStringList figures = figureTexts(tab);
        QCOMPARE(figures.first(), "коинов выдано=" + amountText(1250000));
        QCOMPARE(figures.last(), "выручка подарков=" + amountText(1250000));
        // Seven digits and two separators make nine characters. Checking the length leaves open
        // which character separates the groups.
        QCOMPARE(amountText(1250000).size(), 9); // grouped by three
        QCOMPARE(economyRows(tab, "economyGift").size(), 3);
    }

    void giftLines_data() {
        QTest::addColumn<QJsonObject>("gift");
        QTest::addColumn<QString>("line");
        QTest::newRow("unlimited") << QJsonObject{{"sold", 12}, {"converted", 3}, {"upgraded", 1}}
                                   << "куплено 12 · обменяли 3 · улучшили 1";
        QTest::newRow("limited") << QJsonObject{{"sold", 12},
                                                {"supply", 100},
                                                {"converted", 3},
                                                {"upgraded", 1}}
                                 << "куплено 12 из 100 · обменяли 3 · улучшили 1";
        // A null supply means unlimited, just like a missing key, so the line has no "из" part. It
        // must not read as a supply of 0.
        QTest::newRow("null supply") << QJsonObject{{"sold", 0},
                                                    {"supply", QJsonValue::Null},
                                                    {"converted", 0},
                                                    {"upgraded", 0}}
                                     << "куплено 0 · обменяли 0 · улучшили 0";
    }
    void giftLines() {
        QFETCH(QJsonObject, gift);
        QFETCH(QString, line);
        QCOMPARE(EconomyTab::giftLine(gift), line);
    }

    void operationAmounts_data() {
        QTest::addColumn<int>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("color");
        // Zero gets no sign and takes the loss colour. The plus and the gain colour begin at 1.
        QTest::newRow("zero") << 0 << "0" << EconomyTab::kLoss;
        QTest::newRow("one") << 1 << "+1" << EconomyTab::kGain;
        QTest::newRow("spent") << -50 << "-50" << EconomyTab::kLoss;
    }
    void operationAmounts() {
        QFETCH(int, amount);
        QFETCH(QString, text);
        QFETCH(QRgb, color);
        const QJsonObject report{
            {"transactions", QJsonArray{QJsonObject{{"title", "Покупка"},
                                                    {"name", "Вера"},
                                                    {"created_at", "2025-03-05T06:07:00"},
                                                    {"amount", amount}}}}};
        s.server->addFault(answer("GET", "^/admin/economy$", report, 200));
        auto* tab = s.open<EconomyTab>();
        QVERIFY(tab);
        const QList<QWidget*> rows = economyRows(tab, "economyOperation");
        QCOMPARE(rows.size(), 1);
        auto* label = rows.first()->findChild<TextLabel*>("economyAmount");
        QCOMPARE(label->text(), text);
        // fromRgba keeps the alpha part of the constant, which the QColor constructor for a QRgb
        // would ignore.
        QCOMPARE(label->color(), QColor::fromRgba(color));
        // The expected date goes through adminDate too, so the test does not depend on the time
        // zone or on the date format.
        QCOMPARE(rows.first()->findChild<TextLabel*>("economyLine")->text(),
                 "Вера · " + adminDate(QString("2025-03-05T06:07:00")));
    }

    void holdersAreNumberedAndOpenTheirPage() {
        auto* tab = s.open<EconomyTab>();
        QVERIFY(tab);
        const QJsonArray top = tab->report()->value("top").toArray();
        QVERIFY(!top.isEmpty());
        // The holders may lie below the built part of the list, so the first one is brought into
        // view by the end of its key.
        for (const LazyList::Item& item : tab->list()->items())
            if (item.key.endsWith(":holder0")) tab->list()->ensureVisible(item.key);
        // Gives the list a turn to build the rows at the new position before they are looked up.
        QCoreApplication::processEvents();
        const QList<QWidget*> holders = economyRows(tab, "economyHolder");
        QVERIFY(!holders.isEmpty());
        // Keys count from 0 and the shown numbers from 1, so the row "holder0" begins with "1. ".
        QCOMPARE(holders.first()->findChild<TextLabel*>("economyTitle")->text(),
                 "1. " + top.first().toObject().value("display_name").toString());
        tap(holders.first());
        QTRY_VERIFY(s.requests("GET", "/admin/users/" + top.first().toObject().value("id").toString()) >= 1);
        // Going to the person's page must not load the report again: the one request is from
        // opening the tab.
        QCOMPARE(s.requests("GET", "/admin/economy"), 1);
    }

    void longListsBuildOnlyWhatIsNear() {
        QJsonArray operations;
        // The amounts run from -5 to 1994, so the last row can be recognised by its "+1994".
        for (int i = 0; i < 2000; ++i)
            operations.append(
                QJsonObject{{"title", QString("Операция %1").arg(i)}, {"name", "Вера"}, {"amount", i - 5}});
        s.server->addFault(answer("GET", "^/admin/economy$", QJsonObject{{"transactions", operations}}, 200));
        auto* tab = s.open<EconomyTab>();
        QVERIFY(tab);
        // Counts every row, built or not: the 2000 operations and the 7 rows around them.
        QCOMPARE(tab->list()->rowCount(), 2000 + 7);
        // The limit is loose on purpose: it leaves room for what the window shows and a margin,
        // yet lies far below the 2007 widgets of a list that builds everything.
        QVERIFY(tab->list()->builtCount() < 80);
        tab->list()->setOffset(tab->list()->maxOffset());
        // The rows at the end are built only after the jump, so the last one may need a moment to
        // get its widget.
        QTRY_VERIFY(tab->list()->widgetFor(tab->list()->items().last().key));
        QCOMPARE(economyAmountOf(tab->list()->widgetFor(tab->list()->items().last().key)), QString("+1994"));
        // The limit holds at the end as well, so the jump must not build all the rows it passes
        // over.
        QVERIFY(tab->list()->builtCount() < 80);
    }

    void aFailedFirstLoadShowsTheReason() {
        // The refusal is used up by the first request, which lets the retry below get the ordinary
        // report.
        s.server->addFault(refusal("GET", "^/admin/economy$", "Нет доступа", 403, 1));
        auto* tab = s.open<EconomyTab>();
        QVERIFY(tab);
        QCOMPARE(tab->view(), AdminView::Error);
        tab->findChild<DialogAction*>("adminRetry")->trigger();
        QTRY_COMPARE(tab->view(), AdminView::Content);
    }

    void pictures() {
        auto* tab = s.open<EconomyTab>();
        QVERIFY(tab);
        s.pictures("admin_economy");
        // The holders and the latest operations further down.
        for (bool light : {true, false}) {
            s.w.setLight(light);
            s.w.resize(380, 760);
            // Comes after the resize, because the largest offset depends on how much of the list
            // fits into the window.
            tab->list()->setOffset(tab->list()->maxOffset());
            testsupport::stillFrame(tab);
            // Stops the test before it saves a picture of the end in which no operation can be
            // seen.
            QVERIFY(!economyRows(tab, "economyOperation").isEmpty());
            s.w.save(QString("admin_economy_end_") + (light ? "light" : "dark"));
        }
    }
};

QUORVANE_TEST(EconomyTabTest)
#include "economy_tab_test.moc"
