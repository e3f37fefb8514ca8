// The console's shop tab against the demo server: both lists read together, item rows, the kind chips and
// the search, collections, the editors and the pack import (with its refusals and its cancellation).
#include "admin/admin_shop_form.h"
#include "admin/collection_editor.h"
#include "admin/shop_item_editor.h"
#include "admin/shop_tab.h"
#include "admin/upload_bar.h"
#include "fake_file_pickers.h"
#include "lists_fixture.h"
#include "pack_zip.h"
#include "question_probe.h"
#include "routes.h"
#include "shop/shop_controls.h"
#include "shop_demo.h"
#include "shop_pack.h"
#include "test_registry.h"
#include "throttling_proxy.h"
#include "ui/buttons.h"
#include "ui/file_pickers.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/tiles.h"

#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace liststest;

namespace {

// Text that does not parse gives an empty object rather than an error, so a typo in a data row
// shows up as missing fields in the test that uses it.
QJsonObject shopItemJson(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Joins the labels in the order of the chips, so one comparison checks their order, names and
// counts together.
QString chipLabels(AdminShopTab* tab) {
    QStringList labels;
    for (shop::Chip* chip : tab->chips())
        labels.append(chip->label());
    return labels.join(QStringLiteral(" | "));
}

// shownItems() holds indexes into items(), not the items themselves. The ids keep the shown order,
// so comparing the list also checks the order.
QStringList shownIds(AdminShopTab* tab) {
    QStringList ids;
    for (int i : tab->shownItems())
        ids.append(tab->items()->at(i).value("id").toString());
    return ids;
}

// A pack of one collection, two items (one of them in that collection, with its picture) and one gift.
QByteArray validPack() {
    // importingAPackAddsItsEntries relies on these numbers: two items, one collection and one gift
    // make up the toast, and only p1 belongs to "spring", so its card counts 1.
    const QJsonObject pack{
        {"collections",
         QJsonArray{QJsonObject{{"id", "spring"}, {"title", "Весна"}, {"banner", "files/b.png"}}}},
        {"items",
         QJsonArray{QJsonObject{{"id", "p1"},
                                {"kind", "frame"},
                                {"title", "Весенняя рамка"},
                                {"price", 40},
                                {"collection", "spring"},
                                {"media", "files/frame.png"}},
                    QJsonObject{{"id", "p2"}, {"kind", "wallpaper"}, {"title", "Луг"}, {"price", 0}}}},
        {"gifts", QJsonArray{QJsonObject{{"id", "tulip"}, {"title", "Тюльпан"}, {"price", 15}}}}};
    const QByteArray png = shoppack::stillPicture(Qt::green);
    // One picture serves under both names. Each "files/..." path named in shop.json needs an entry
    // here, or the import is refused as in the row "a named file missing".
    return packzip::writeStored(
        {{"shop.json", QJsonDocument(pack).toJson()}, {"files/b.png", png}, {"files/frame.png", png}});
}

} // namespace

// Each test changes s.server->data() or adds faults first and opens the tab afterwards, because
// the first load starts with the opening. Request counts therefore include that load: 1 means that
// nothing was loaded again.
class ShopTabTest : public QObject {
    Q_OBJECT
    ListsSession s;
    // Lives as long as the test object, so the tests share one folder and each pack replaces the
    // one before it.
    QTemporaryDir m_dir;
    // Optional so that init() can start the fake pickers and cleanup() can end them around each
    // test, instead of once for the whole class.
    std::optional<testsupport::FakeFilePickersScope> m_pickers;

    // The tests read the view and the lists straight after this call, so the first load is over
    // when it returns, whether it worked or failed. A test that must look at the tab while it
    // loads has to open it by hand.
    AdminShopTab* open(QSize size = QSize(440, 820)) { return s.open<AdminShopTab>(size); }

    // The name pack.zip appears in the import question, so a change here breaks
    // aPickedPackIsNamedBeforeItGoes. The file is closed on return, which writes out the buffered
    // bytes before the caller uses the path.
    QString writePack(const QByteArray& bytes) {
        const QString path = m_dir.filePath(QStringLiteral("pack.zip"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // What the catalogue holds, to see that a refused import changed nothing.
    QByteArray catalogue() const {
        // Items, collections and gifts go into one array in a fixed order, and QJsonObject keeps
        // its keys sorted, so equal contents give equal bytes. Uploaded media is not part of it
        // and has to be compared separately.
        QJsonArray all;
        for (const auto* list : {&s.server->data().shopItems, &s.server->data().shopCollections,
                                 &s.server->data().giftCatalogue})
            for (const QJsonObject& record : *list)
                all.append(record);
        return QJsonDocument(all).toJson(QJsonDocument::Compact);
    }

    // Says yes to the question the pick brings; false when none came.
    static bool agreeToImport(QWidget* anywhere) {
        // Only the start is compared, since the file's name and size follow it. If another
        // question is open, the && stops before any button is pressed.
        return askedQuestion(anywhere).startsWith(QStringLiteral("Импортировать пак?")) &&
               answerQuestion(anywhere, QStringLiteral("Импортировать"));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so a row never
    // sees the changes of the row before.
    void init() {
        s.begin();
        m_pickers.emplace();
    }
    // Runs after a failed test too. QVERIFY and QCOMPARE leave the function at once, so anything
    // that must be undone belongs here and not at the end of a test. Resetting Api matters after
    // cancellingTheUploadImportsNothing, whose proxy is gone by then.
    void cleanup() {
        s.end();
        m_pickers.reset();
        Api::resetForTests();
    }

    // Both lists are asked for before either answers.
    void bothListsAreRequestedTogether() {
        // The pattern covers the items and the collections. The delay leaves time to see the tab
        // in its Loading state with both requests already made.
        s.server->addFault({.method = "GET", .path = QRegularExpression("^/admin/shop/"), .delayMs = 1500});
        // Built by hand instead of with open(), because the checks below need the tab before its
        // load has finished.
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* tab = new AdminShopTab;
        column->addWidget(tab);
        QVERIFY(s.w.open(page, QSize(440, 820)));
        QTRY_VERIFY(s.requests("GET", "/admin/shop/items") == 1 &&
                    s.requests("GET", "/admin/shop/collections") == 1);
        // Compared at once, without waiting: this must hold at the moment when both requests have
        // been seen.
        QCOMPARE(tab->loadsFinished(), 0);
        QCOMPARE(tab->view(), AdminView::Loading);
        QTRY_COMPARE_WITH_TIMEOUT(tab->view(), AdminView::Content, testsupport::patientMs(5000));
        QCOMPARE(tab->items()->size(), s.server->data().shopItems.size());
    }

    void itemRowShowsWhatTheMapHolds_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("struck"); // -1: none
        QTest::addColumn<QString>("kindLine");
        QTest::addColumn<QString>("sold");
        QTest::addColumn<QString>("status");
        // The item has no "sold" field, which reads as 0, and no "supply", so the sold text
        // carries no limit.
        QTest::newRow("no final price shows the price")
            << R"({"id":"a","title":"A","kind":"frame","rarity":"rare","price":120,"status":"on_sale"})"
            << "120" << -1 << "Рамка · Редкий"
            << "продано 0"
            << "В продаже";
        // With neither price the row says free. A missing status reads as switched off, and a
        // supply of 10 turns the sold text into "3/10".
        QTest::newRow("neither price is free")
            << R"({"id":"a","kind":"cover","rarity":"epic","sold":3,"supply":10})"
            << "Бесплатно" << -1 << "Обложка · Эпический"
            << "продано 3/10"
            << "Выключен";
        // 160 is below 200, so 160 is the price and 200 is struck. The missing rarity leaves its
        // place empty, which is why the expected line has two spaces between the dots.
        QTest::newRow("a discount strikes the base price")
            << R"({"id":"a","kind":"wallpaper","price":200,"final_price":160,"collection":"winter","status":"soon"})"
            << "160" << 200 << "Обои ·  · winter"
            << "продано 0"
            << "Скоро";
        // Striking needs a final price that is strictly lower: 100 against 100 shows a single
        // price.
        QTest::newRow("equal prices strike nothing")
            << R"({"id":"a","kind":"effect","price":100,"final_price":100,"status":"ended"})"
            << "100" << -1 << "Анимация · "
            << "продано 0"
            << "Закончился";
        // The final price wins even when it is higher, so 150 is shown and 100 is not struck. An
        // unknown kind leaves the first part of the line empty, and an unknown status falls back
        // to the switched-off label.
        QTest::newRow("a final price above strikes nothing; unknown status and kind")
            << R"({"id":"a","kind":"sticker","rarity":"common","price":100,"final_price":150,"status":"unavailable"})"
            << "150" << -1 << " · Обычный"
            << "продано 0"
            << "Выключен";
        // A final price of 0 is not the same as a missing one: 0 makes the item free with 100
        // struck, while a missing one would show 100.
        QTest::newRow("a final price of 0 is free")
            << R"({"id":"a","kind":"frame","price":100,"final_price":0,"status":"off"})"
            << "Бесплатно" << 100 << "Рамка · "
            << "продано 0"
            << "Выключен";
    }
    void itemRowShowsWhatTheMapHolds() {
        QFETCH(QString, item);
        QFETCH(QString, price);
        QFETCH(int, struck);
        QFETCH(QString, kindLine);
        QFETCH(QString, sold);
        QFETCH(QString, status);
        // Replaces the answer for the items with this single record, so the row is built from
        // exactly these fields. The collections still come from the demo data.
        s.server->addFault(
            answer("GET", "^/admin/shop/items$", QJsonArray{shopItemJson(item.toUtf8())}, 200));
        AdminShopTab* tab = open();
        QVERIFY(tab);
        ShopItemRow* row = tab->rowOf("a");
        QVERIFY(row);
        QCOMPARE(row->priceText(), price);
        // struckPrice() is empty when nothing is struck; -1 stands for that here because the data
        // column holds a plain int.
        QCOMPARE(row->struckPrice().value_or(-1), struck);
        QCOMPARE(row->kindLine(), kindLine);
        QCOMPARE(row->soldText(), sold);
        QCOMPARE(row->statusPill()->text(), status);
        // The colour is looked up in adminStatuses() by the expected label, so the data rows need
        // no column for it.
        for (const AdminStatus& known : adminStatuses())
            if (known.label == status) QCOMPARE(row->statusPill()->color(), known.color);
    }

    // The server's sale states as the rows show them; times without a zone are UTC.
    void rowsShowTheServersSaleState() {
        // A reference to the server's own list: the changes below must be made before open(),
        // which loads it.
        QList<QJsonObject>& items = s.server->data().shopItems;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (QJsonObject& item : items) {
            const QString id = item.value("id").toString();
            if (id == "i2") item["active"] = false;
            // Two hours ahead in UTC, written without a zone: not yet on sale wherever the client is.
            if (id == "i6") item["sale_from"] = now.addSecs(7200).toString("yyyy-MM-ddTHH:mm:ss");
            // Ended a minute ago, written with an offset of five hours behind UTC. At 12:00:00 UTC
            // the text says 06:59:00-05:00, which is 11:59:00 UTC and so in the past.
            if (id == "i19")
                item["sale_until"] = now.addSecs(-60).toOffsetFromUtc(-5 * 3600).toString(Qt::ISODate);
        }
        AdminShopTab* tab = open();
        QVERIFY(tab);
        // Only i2, i6 and i19 were changed above; the states of i1, i20 and i22 come from the demo
        // data as it stands.
        const QList<QPair<QString, QString>> expected{{"i1", "В продаже"},   {"i2", "Выключен"},
                                                      {"i6", "Скоро"},       {"i19", "Закончился"},
                                                      {"i20", "Закончился"}, {"i22", "В продаже"}};
        for (const auto& [id, label] : expected) {
            ShopItemRow* row = tab->rowOf(id);
            // The message names the id, since the loop would otherwise not tell which entry
            // failed.
            QVERIFY2(row, qPrintable(id));
            QCOMPARE(row->statusPill()->text(), label);
        }
    }

    // The chips count every loaded item whatever the filter and the search; a search ignores case on both
    // sides; an item of an unknown kind shows only under "Все".
    void kindChipsAndSearchNarrowTheList() {
        AdminShopTab* tab = open();
        QVERIFY(tab);
        // The four kinds add up to 3 + 4 + 3 + 3 = 13, one less than the total of 14. The one left
        // over is i21, which has no kind.
        const QString counts = "Все · 14 | Обложка · 3 | Рамка · 4 | Анимация · 3 | Обои · 3";
        QCOMPARE(chipLabels(tab), counts);
        QVERIFY(shownIds(tab).contains("i21")); // no kind

        // Chips are taken by position, in the order of the labels above: 0 is "Все", 1 is
        // "Обложка", 2 is "Рамка".
        tap(tab->chips().at(2));
        QCOMPARE(tab->kindFilter(), QStringLiteral("frame"));
        QCOMPARE(shownIds(tab), QStringList({"i1", "i5", "i18", "i22"}));
        tab->searchField()->setText(QStringLiteral("РАМКА"));
        // The search narrows what the chip has left. i22 is a frame too but drops out, so the name
        // of the kind is not among the searched texts.
        QCOMPARE(shownIds(tab), QStringList({"i1", "i5", "i18"}));
        QCOMPARE(chipLabels(tab), counts);
        QVERIFY(tab->chips().at(2)->isSelected());

        // Capitals find the small letters of an id.
        tap(tab->chips().at(0));
        tab->searchField()->setText(QStringLiteral("I2"));
        // Part of an id is enough for a match, so "I2" finds i2 as well as i20 to i24.
        QCOMPARE(shownIds(tab), QStringList({"i2", "i20", "i21", "i22", "i23", "i24"}));
        // Tags and the collection are searched too.
        tab->searchField()->setText(QStringLiteral("WINTER"));
        QCOMPARE(shownIds(tab), QStringList({"i3", "i4"}));
        // The chip changes while the search is still set, and the search is emptied after that.
        // What remains is the chip's filter alone, which hides the item without a kind.
        tap(tab->chips().at(1));
        tab->searchField()->setText(QString());
        QVERIFY(!shownIds(tab).contains("i21"));

        tab->searchField()->setText(QStringLiteral("нет такого"));
        QVERIFY(tab->shownItems().isEmpty());
        // The placeholder and the list swap places: when nothing passes, one is shown and the
        // other hidden.
        QVERIFY(tab->noItems()->isVisibleTo(tab));
        QCOMPARE(tab->noItems()->title(), QStringLiteral("Товаров нет"));
        QVERIFY(!tab->list()->isVisibleTo(tab));
    }

    // Typing keeps the rows that still pass: no row is built again for a keystroke.
    void typingKeepsTheRowsThatStillPass() {
        AdminShopTab* tab = open();
        QVERIFY(tab);
        tab->searchField()->setText(QStringLiteral("р"));
        // i1 passes both searches, so its row must survive the second one. The pointer is kept to
        // compare the widget itself and not just its id.
        ShopItemRow* before = tab->rowOf("i1");
        QVERIFY(before);
        // The pill inside the row is remembered as well, to catch a row that stays but has its
        // contents built again.
        QWidget* content = before->findChild<AdminPill*>();
        tab->searchField()->setText(QStringLiteral("ра"));
        // Lets work that was put off to the event loop run first, so that a late rebuild would
        // still be seen by the comparisons.
        QCoreApplication::processEvents();
        QCOMPARE(tab->rowOf("i1"), before);
        QCOMPARE(before->findChild<AdminPill*>(), content);
    }

    void collectionsShowCountAndStatus_data() {
        QTest::addColumn<bool>("none");
        QTest::newRow("demo") << false;
        QTest::newRow("no collections") << true;
    }
    void collectionsShowCountAndStatus() {
        QFETCH(bool, none);
        if (none) s.server->data().shopCollections.clear();
        // value(0) gives an empty object when the list has just been cleared, so this line needs
        // no check of its own.
        QJsonObject off = s.server->data().shopCollections.value(0);
        if (!none) {
            // A copy of the demo collection under a new id. No item refers to "old", so its card
            // counts 0.
            off["id"] = "old";
            off["title"] = "Старая";
            off["active"] = false;
            s.server->data().shopCollections.append(off);
        }
        AdminShopTab* tab = open();
        QVERIFY(tab);
        // The hint stands in for the cards: it is visible exactly when there are no collections.
        QCOMPARE(tab->collectionsHint()->isVisibleTo(tab), none);
        const QList<ShopCollectionCard*> cards = tab->collectionCards();
        QCOMPARE(cards.size(), none ? 0 : 2);
        if (none) return;
        QCOMPARE(cards.at(0)->title(), QStringLiteral("Зимняя коллекция"));
        // The number is counted from the loaded items that name this collection: i3 and i4 are in
        // "winter".
        QCOMPARE(cards.at(0)->line(), QStringLiteral("2 шт. · winter"));
        QCOMPARE(cards.at(0)->status().label, QStringLiteral("В продаже"));
        QCOMPARE(cards.at(1)->line(), QStringLiteral("0 шт. · old"));
        QCOMPARE(cards.at(1)->status().label, QStringLiteral("Выключен"));
    }

    // The editors get the entry and the collections; only a page closed with true reloads.
    void editorsReloadOnlyAfterAChange() {
        AdminShopTab* tab = open();
        QVERIFY(tab);
        Navigator* nav = Navigator::of(tab);
        QVERIFY(nav);

        tap(tab->rowOf("i3"));
        QTRY_VERIFY(qobject_cast<ShopItemEditor*>(nav->top()));
        auto* item = qobject_cast<ShopItemEditor*>(nav->top());
        QVERIFY(!item->isNew());
        QCOMPARE(item->field(QStringLiteral("Название"))->text(), QStringLiteral("Северное сияние"));
        // The editor is given the tab's collections, of which the demo data has one.
        QCOMPARE(item->collectionCount(), 1);
        // Closed without a result, which must not reload. A missing request can only be counted
        // once the network has gone quiet.
        nav->pop();
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.requests("GET", "/admin/shop/items"), 1);

        tap(tab->collectionCards().first());
        QTRY_VERIFY(qobject_cast<CollectionEditor*>(nav->top()));
        QCOMPARE(qobject_cast<CollectionEditor*>(nav->top())->field(QStringLiteral("Название"))->text(),
                 QStringLiteral("Зимняя коллекция"));
        // Closing with true reports a change, so the tab loads both lists a second time.
        nav->pop(QVariant(true));
        QTRY_COMPARE(s.requests("GET", "/admin/shop/items"), 2);
        // Needs no waiting of its own, because a load asks for both lists together.
        QCOMPARE(s.requests("GET", "/admin/shop/collections"), 2);

        tap(tab->newItemButton());
        QTRY_VERIFY(qobject_cast<ShopItemEditor*>(nav->top()));
        QVERIFY(qobject_cast<ShopItemEditor*>(nav->top())->isNew());
        nav->pop(QVariant(true));
        QTRY_COMPARE(s.requests("GET", "/admin/shop/items"), 3);
    }

    // A failed first load shows the error view until "Повторить" succeeds; a failed reload keeps the lists.
    void failedLoads() {
        // Only the collections fail while the items answer normally: one failed list is enough to
        // fail the whole load.
        s.server->addFault(
            answer("GET", "^/admin/shop/collections$", QJsonObject{{"detail", "Сломалось"}}, 500));
        AdminShopTab* tab = open();
        QVERIFY(tab);
        QCOMPARE(tab->view(), AdminView::Error);
        // The number 7 among the records makes the answer well-formed JSON but not a list of maps.
        s.server->addFault(
            answer("GET", "^/admin/shop/items$", QJsonArray{QJsonObject{{"id", "a"}}, 7}, 200));
        tap(shownChild<QWidget>(tab, "adminRetry"));
        // Waits for the count of finished loads, which includes failed ones. The view would not
        // do, as it already showed the error before the retry.
        QTRY_COMPARE(tab->loadsFinished(), 2);
        // An element that is not a map fails the load like any failure.
        QCOMPARE(tab->view(), AdminView::Error);
        tap(shownChild<QWidget>(tab, "adminRetry"));
        QTRY_COMPARE(tab->view(), AdminView::Content);
        const int shown = int(tab->shownItems().size());
        s.server->addFault(answer("GET", "^/admin/shop/items$", QJsonObject{{"detail", "Нет"}}, 500));
        // Started directly, since the retry button belongs to the error view and the tab now shows
        // its content.
        testsupport::await(tab->load());
        QCOMPARE(tab->view(), AdminView::Content);
        QCOMPARE(int(tab->shownItems().size()), shown);
    }

    // A valid pack: the bar counts up, the tile does nothing meanwhile, then the toast with the pack's
    // counts and a reload that shows what came in.
    void importingAPackAddsItsEntries() {
        AdminShopTab* tab = open();
        QVERIFY(tab);
        // The answer has to be set before the tap, because the tile asks the picker for a file.
        m_pickers->log->answer = writePack(validPack());
        // The light call before the body holds the upload at its start for a moment.
        s.server->addFault({.method = "GET", .path = QRegularExpression("^/admin/release$"), .delayMs = 400});
        // Created before the tap so that no toast can be missed.
        wallettest::ToastLog toasts(tab);
        tap(tab->importTile());
        QVERIFY(agreeToImport(tab));
        QTRY_VERIFY(tab->importBar()->isVisibleTo(tab));
        QCOMPARE(tab->importBar()->text(), QStringLiteral("Загружаю пак… 0%"));
        QVERIFY(tab->importBar()->cancelShown());
        // Each call to the picker adds the extensions it asked for. value(0) gives an empty list
        // instead of failing when there was no call.
        QCOMPARE(m_pickers->log->asked.value(0), QStringList{"zip"});
        QVERIFY(!tab->importTile()->showsChevron());
        tap(tab->importTile());
        testsupport::settle();
        // The second tap opened no picker: the count is still that of the first one.
        QCOMPARE(m_pickers->log->asked.size(), 1);

        QTRY_COMPARE(toasts.count(QStringLiteral("Импорт готов: товаров 2, коллекций 1, подарков 1")), 1);
        QTRY_COMPARE(s.requests("GET", "/admin/shop/items"), 2);
        QTRY_VERIFY(tab->rowOf("p1"));
        QVERIFY(!tab->importBar()->isVisibleTo(tab));
        QVERIFY(tab->importTile()->showsChevron());
        // The demo collection and "spring" from the pack.
        QCOMPARE(tab->collectionCards().size(), 2);
        QCOMPARE(tab->collectionCards().at(1)->line(), QStringLiteral("1 шт. · spring"));
        const QJsonObject item = tab->rowOf("p1")->item();
        // The pack named files/frame.png; the item now points to the server's copy under /media/.
        QVERIFY(item.value("media_url").toString().startsWith("/media/"));
        QCOMPARE(item.value("collection").toString(), QStringLiteral("spring"));
        // The tab lists no gifts, so the gift is looked up in the server's data.
        QVERIFY(routes::findById(s.server->data().giftCatalogue, QStringLiteral("tulip")));
    }

    void brokenPackChangesNothing_data() {
        // The text the server refuses with. The toast has to show it unchanged.
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("detail");
        QTest::newRow("not a zip") << QByteArray("PK but not really") << "Архив не читается: это не zip";
        QTest::newRow("no shop.json")
            << packzip::writeStored({{"readme.txt", "?"}}) << "В архиве нет shop.json";
        QTest::newRow("shop.json broken") << packzip::writeStored({{"shop.json", "{\"items\": [1,"}})
                                          << "shop.json не читается: нужен JSON-объект";
        // The first entries are fine: nothing of them may stay.
        QTest::newRow("item without title")
            << packzip::writeStored({{"shop.json",
                                      R"({"collections":[{"id":"spring","title":"Весна"}],
                         "items":[{"id":"p1","kind":"frame","title":"Рамка"},{"id":"p2","kind":"frame"}]})"}})
            << "shop.json: items[1] без названия";
        QTest::newRow("a named file missing")
            << packzip::writeStored({{"shop.json", R"({"gifts":[{"id":"tulip","title":"Тюльпан","price":5,
                                                                 "image":"files/t.png"}]})"}})
            << "shop.json: в архиве нет файла files/t.png";
    }
    void brokenPackChangesNothing() {
        QFETCH(QByteArray, archive);
        QFETCH(QString, detail);
        AdminShopTab* tab = open();
        QVERIFY(tab);
        const QByteArray before = catalogue();
        // catalogue() leaves uploaded files out, so they are counted here to see that a refused
        // pack left none behind.
        const int mediaBefore = int(s.server->data().media.size());
        m_pickers->log->answer = writePack(archive);
        wallettest::ToastLog toasts(tab);
        tap(tab->importTile());
        QVERIFY(agreeToImport(tab));
        // Compares the whole list, so a second toast would fail the test too.
        QTRY_COMPARE(toasts.texts(), QStringList{detail});
        QTRY_VERIFY(!tab->importing());
        QCOMPARE(catalogue(), before);
        QCOMPARE(int(s.server->data().media.size()), mediaBefore);
        // Still the first load only: a refused import does not reload the lists.
        QCOMPARE(s.requests("GET", "/admin/shop/items"), 1);
        QVERIFY(!tab->importBar()->isVisibleTo(tab));
    }

    // The server reads stored and deflated entries alike; a changed byte is a damaged archive.
    void packArchivesAreRead_data() {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("fault");
        // A complete archive kept as hex, since writeStored() only makes stored entries. The
        // pieces are joined before decoding, so a line may end in the middle of a byte.
        const QByteArray deflated = QByteArray::fromHex("504b0304140000000800e540915ddd476e872e00000030000000"
                                                        "0900000073686f702e6a736f6eab564acf4c2b2956b28aae"
                                                        "56ca4c51b2522a29cdc92c50d2512ac92cc94905f24380ec82a2"
                                                        "cc6420dbb436b61600504b0304140000000800e540915d94"
                                                        "da216d060000002c0000000b00000066696c65732f612e747874"
                                                        "4b4c241e0000504b01021403140000000800e540915ddd47"
                                                        "6e872e0000003000000009000000000000000000000080010000"
                                                        "000073686f702e6a736f6e504b0102140314000000080"
                                                        "0e540915d94da216d060000002c0000000b00000000000000000"
                                                        "0000080015500000066696c65732f612e747874504b0506"
                                                        "000000000200020070000000840000000000");
        QTest::newRow("deflated") << deflated << QString();
        QByteArray damaged = deflated;
        // XOR with a value other than zero changes the byte whatever it was. The copy is changed,
        // and the archive of the first row stays as it is.
        damaged[40] = char(damaged[40] ^ 0x55);
        QTest::newRow("damaged") << damaged << "Архив повреждён: файл shop.json";
        QTest::newRow("stored") << packzip::writeStored(
                                       {{"shop.json", R"({"gifts":[{"id":"tulip","title":"T","price":5}]})"},
                                        {"files/a.txt", QByteArray(44, 'a')}})
                                << QString();
    }
    void packArchivesAreRead() {
        QFETCH(QByteArray, archive);
        QFETCH(QString, fault);
        QString reason;
        // A read gives either the entries with an empty reason, or no entries and a reason. Both
        // sides are checked below.
        const std::optional<QList<packzip::Entry>> entries = packzip::read(archive, &reason);
        QCOMPARE(reason, fault);
        if (!fault.isEmpty()) {
            QVERIFY(!entries);
            return;
        }
        QVERIFY(entries);
        QCOMPARE(entries->size(), 2);
        // The entries keep the order of the archive: shop.json comes first, the text file second.
        QCOMPARE(entries->at(1).name, QStringLiteral("files/a.txt"));
        QCOMPARE(entries->at(1).data, QByteArray(44, 'a'));
        QString importFault;
        // Calls the import directly on the server's data, without the tab or a request, so this
        // test opens no page.
        const std::optional<QJsonObject> counts = shoppack::import(s.server->data(), archive, &importFault);
        QVERIFY2(counts, qPrintable(importFault));
        QCOMPARE(counts->value("gifts").toInt(), 1);
    }

    // A picked pack is only named with its size; nothing goes until "Импортировать", and "Отмена" leaves
    // the tab as it was.
    void aPickedPackIsNamedBeforeItGoes_data() {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("size");
        // 1536 / 1024 is 1.5, shown as a whole number of kilobytes: 2. Megabytes keep one decimal:
        // 5.5 times 1024 * 1024 bytes reads "5.5 МБ".
        QTest::newRow("kilobytes") << 1536 << "2 КБ";
        QTest::newRow("megabytes") << 5 * 1024 * 1024 + 512 * 1024 << "5.5 МБ";
    }
    void aPickedPackIsNamedBeforeItGoes() {
        QFETCH(int, bytes);
        QFETCH(QString, size);
        AdminShopTab* tab = open();
        QVERIFY(tab);
        // The bytes are no zip at all, and the question still appears: it needs only the name and
        // the size, and the contents are judged after the upload.
        m_pickers->log->answer = writePack(QByteArray(bytes, 'x'));
        tap(tab->importTile());
        QCOMPARE(askedQuestion(tab),
                 QStringLiteral("Импортировать пак?\n«pack.zip», ") + size +
                     QStringLiteral(". Товары, коллекции и подарки из него сразу появятся в "
                                    "каталоге."));
        QVERIFY(!tab->importTile()->showsChevron()); // one import at a time, the question included
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.requests("POST", "/admin/shop/import"), 0);
        QVERIFY(!tab->importBar()->isVisibleTo(tab));
        QVERIFY(answerQuestion(tab, "Отмена"));
        // The import counts as running from the pick on, so "Отмена" has to end that state before
        // the tile works again.
        QTRY_VERIFY(!tab->importing());
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.requests("POST", "/admin/shop/import"), 0);
        QVERIFY(!tab->importBar()->isVisibleTo(tab));
        QVERIFY(tab->importTile()->showsChevron());
    }

    // No answer is given to the fake picker, which stands for a closed file dialog. The recorded
    // call shows that the picker did open.
    void cancelledPickChangesNothing() {
        AdminShopTab* tab = open();
        QVERIFY(tab);
        tap(tab->importTile());
        QTRY_COMPARE(m_pickers->log->asked.size(), 1);
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!tab->importing());
        QVERIFY(!tab->importBar()->isVisibleTo(tab));
        QCOMPARE(s.requests("POST", "/admin/shop/import"), 0);
        QVERIFY(tab->importTile()->showsChevron());
    }

    // "Отменить" while the bytes go: nothing is imported, the stop is told, the tile works again.
    void cancellingTheUploadImportsNothing() {
        // The body goes slowly enough to be still sending when "Отменить" is pressed, and is larger than the
        // socket buffers that take bytes before the proxy holds them back.
        testsupport::ThrottlingProxy proxy(s.server->port());
        proxy.throttle(3 * 1024 * 1024);
        // Must come before open(), so that the tab's requests go through the proxy. They still
        // reach the same server, which is why s.requests() counts them.
        Api::setBaseUrl(proxy.baseUrl());
        AdminShopTab* tab = open();
        QVERIFY(tab);
        const QByteArray before = catalogue();
        // The manifest is an empty object, as the upload is stopped before it matters. The big
        // entry is only there for its size.
        QList<packzip::Entry> entries{{"shop.json", "{}"},
                                      {"files/big.bin", QByteArray(24 * 1024 * 1024, 'x')}};
        m_pickers->log->answer = writePack(packzip::writeStored(entries));
        wallettest::ToastLog toasts(tab);
        tap(tab->importTile());
        QVERIFY(agreeToImport(tab));
        // 2% of 24 MiB is about half a MiB, so the body is really on its way. value_or(0) covers
        // the time before there is any progress.
        QTRY_VERIFY(tab->importProgress().value_or(0) > 0.02);
        QVERIFY(tab->importBar()->text().startsWith(QStringLiteral("Загружаю пак… ")));
        auto* cancel = shownChild<DialogAction>(tab->importBar(), QString());
        QVERIFY(cancel);
        cancel->trigger();
        QTRY_VERIFY(!tab->importing());
        QVERIFY(testsupport::networkQuiet());
        // Exactly one toast: the stop is told once and not reported as a failed upload as well.
        QCOMPARE(toasts.texts(), QStringList{"Загрузка отменена"});
        QCOMPARE(catalogue(), before);
        QVERIFY(tab->importTile()->showsChevron());
        QCOMPARE(s.requests("GET", "/admin/shop/items"), 1);
    }

    // 5 000 items: only the rows near the view exist, while scrolling and while filtering.
    void aLongCatalogueBuildsOnlyRowsNearTheView() {
        // Added before open(), so the first load already brings the long list.
        addGeneratedShopItems(s.server->data(), 5000);
        AdminShopTab* tab = open(QSize(440, 820));
        QVERIFY(tab);
        // Counts the entries that pass the filter, not the widgets: all of them are shown in this
        // sense while few rows are built.
        QCOMPARE(tab->shownItems().size(), s.server->data().shopItems.size());
        QTRY_VERIFY(tab->list()->builtCount() > 0);
        QVERIFY(tab->list()->builtCount() < 40);
        QScrollBar* bar = tab->page()->verticalScrollBar();
        for (int step = 0; step <= 4; ++step) {
            // Goes from the top to the bottom in quarters. The maximum is read anew on each step,
            // as the length of the page may change while rows are built.
            bar->setValue(bar->maximum() * step / 4);
            QCoreApplication::processEvents();
            QVERIFY2(tab->list()->builtCount() < 40, qPrintable(QString::number(tab->list()->builtCount())));
        }
        // The last generated item. Its row is asked for while the page is still scrolled to the
        // bottom by the final step.
        QVERIFY(tab->rowOf("g4999"));
        tab->searchField()->setText(QStringLiteral("товар 49"));
        // One, ten and a hundred numbers that begin with 49 make 111.
        QCOMPARE(tab->shownItems().size(), 111); // 49, 490..499, 4900..4999
        QCoreApplication::processEvents();
        QVERIFY(tab->list()->builtCount() < 40);
    }

    void pictures() {
        AdminShopTab* tab = open();
        QVERIFY(tab);
        // The bar as a running import shows it.
        tab->importBar()->start(std::make_shared<ApiUploadCancel>(), QStringLiteral("Загружаю пак… "));
        // No upload runs here; the fixed value keeps the picture the same from run to run.
        tab->importBar()->setProgress(0.42);
        s.pictures(QStringLiteral("admin_shop_tab"));
        tab->importBar()->finish();
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in this .cpp, and it
// has to follow the class definition.
QUORVANE_TEST(ShopTabTest)
#include "shop_tab_test.moc"
