// The recipient picker against the demo server: the recent people of the private chats, searching after a
// pause, only the latest search applying, how people are listed and picked, and dismissing.
#include "core/app_state.h"
#include "item_sheet_fixture.h"
#include "shop/shop_controls.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/lazy_list.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QTest>

namespace pickertest {

using namespace sheettest;

// The names listed, top to bottom.
QStringList listedNames(RecipientSheet* picker) {
    // Each name is kept with its row's y, so the result follows the screen and not the order in
    // which the list hands out its widgets. A row without a recipientName label is skipped, while
    // a label with empty text still counts and gives "".
    QList<QPair<int, QString>> rows;
    for (QWidget* row : picker->list()->builtWidgets())
        if (auto* name = row->findChild<TextLabel*>(QStringLiteral("recipientName")))
            rows.append({row->y(), name->text()});
    std::sort(rows.begin(), rows.end());
    QStringList names;
    for (const auto& row : rows)
        names.append(row.second);
    return names;
}

QWidget* rowNamed(RecipientSheet* picker, const QString& name) {
    // Gives null when no built row carries the name; callers use the result at once, so they check
    // listedNames() first.
    for (QWidget* row : picker->list()->builtWidgets())
        if (auto* label = row->findChild<TextLabel*>(QStringLiteral("recipientName"));
            label && label->text() == name)
            return row;
    return nullptr;
}

// Both parameters are taken by value so that they live in the coroutine's frame: the result slot
// then outlives a test that returns before the task ends. The outer optional stays empty until the
// task has finished, which tells "still open" from "closed without a person".
template <typename T> QCoro::Task<> keep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await std::move(task);
}

} // namespace pickertest

using namespace pickertest;

class RecipientPickerTest : public QObject {
    Q_OBJECT
    SheetSession ss;

    // Starts the pick without awaiting it, then waits for the sheet and for its recent people.
    // Null means that one of them never came, so each caller verifies the pointer before using it.
    RecipientSheet* openPicker(std::shared_ptr<std::optional<std::optional<ShopRecipient>>> out) {
        keep(pickRecipient(ss.page, QStringLiteral("Кому подарить?")), out);
        if (!testsupport::waitUntil([this] { return ss.picker() != nullptr; })) return nullptr;
        RecipientSheet* picker = ss.picker();
        if (!testsupport::waitUntil([picker] { return !picker->model()->recent().isEmpty(); }))
            return nullptr;
        // The model having people does not yet mean that their rows are built, and listedNames()
        // reads rows.
        testsupport::settle();
        return picker;
    }
    // Moves the test clock by exactly the search pause, so a due search starts without real
    // waiting. Its answer still comes from the server, hence the QTRY checks after a call.
    void type(RecipientSheet* picker, const QString& text) {
        picker->searchField()->field()->setText(text);
        ss.clock->advance(RecipientModel::kSearchPauseMs);
    }

private Q_SLOTS:
    void init() { QVERIFY(ss.begin()); }
    void cleanup() { ss.end(); }

    // Private chats with people at once: no groups, channels, system chats or bots; spaces show them
    // again, and a search that finds no one says so.
    void recentPeopleAndSearch() {
        auto out = std::make_shared<std::optional<std::optional<ShopRecipient>>>();
        RecipientSheet* picker = openPicker(out);
        QVERIFY(picker);
        const QStringList recent = listedNames(picker);
        QVERIFY(recent.contains(QStringLiteral("Борис")));
        QVERIFY(recent.contains(QStringLiteral("Вера")));
        for (const QString& other : QStringList{"Походы по выходным", "Новости Quorvane", "Погодный бот"})
            QVERIFY2(!recent.contains(other), qPrintable(other));
        QCOMPARE(picker->emptyText(), QString());

        type(picker, QStringLiteral("grisha"));
        QTRY_COMPARE(listedNames(picker), QStringList{"Григорий"});
        type(picker, QStringLiteral("   "));
        // Compared without a retry: going back to the recent people needs no answer from the
        // server.
        QCOMPARE(listedNames(picker), recent);
        type(picker, QStringLiteral("никто-такой"));
        QTRY_COMPARE(picker->emptyText(), QStringLiteral("Никого не нашлось"));
        // isVisibleTo() asks about the list's own state inside the picker, whether or not the
        // window is on screen.
        QVERIFY(!picker->list()->isVisibleTo(picker));
        // Three texts were typed but two requests went out: the one made of spaces sent none.
        QCOMPARE(ss.server->requestsTo("GET", "/users/search").size(), 2);
    }

    void lateOlderSearch_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("newer search") << "bob" << QStringList{"Борис"};
        // The empty list is a placeholder: the recent people are known only once the picker is
        // open, so the test compares with those when the second text is empty.
        QTest::newRow("field cleared") << "" << QStringList();
    }
    // The answer to an older text arrives last and is dropped.
    void lateOlderSearch() {
        QFETCH(QString, then);
        TestServer::Fault late = wallettest::delay("GET", "^/users/search$", 300);
        // Limits the delay to the older text; a search for "bob" is answered without it and so
        // overtakes "grisha".
        late.queryItem = qMakePair(QStringLiteral("q"), QStringLiteral("grisha"));
        ss.server->addFault(late);
        auto out = std::make_shared<std::optional<std::optional<ShopRecipient>>>();
        RecipientSheet* picker = openPicker(out);
        QVERIFY(picker);
        const QStringList recent = listedNames(picker);
        type(picker, QStringLiteral("grisha"));
        // The slow request must be under way before the text changes, or there would be no late
        // answer to drop.
        QTRY_COMPARE(picker->model()->searchesInFlight(), 1);
        type(picker, then);
        // With nothing in flight the delayed search is over too; a look at the list before that
        // could pass while the old answer was still to come.
        QTRY_COMPARE(picker->model()->searchesInFlight(), 0);
        QFETCH(QStringList, names);
        QCOMPARE(listedNames(picker), then.isEmpty() ? recent : names);
    }

    // Listed under the display name, else the user name, else nothing; "@handle" only when there is one;
    // a tap gives the person's id and that name.
    void listedAndPicked() {
        // One record for each way of naming: user name only, display name with an empty handle,
        // and an id alone, which is listed as "".
        const QJsonArray found{
            QJsonObject{{"id", "x1"}, {"username", "nick"}, {"handle", "nick"}},
            QJsonObject{{"id", "x2"}, {"display_name", "Оля"}, {"handle", ""}},
            QJsonObject{{"id", "x3"}},
        };
        ss.server->addFault(reply("GET", "^/users/search$", found));
        auto out = std::make_shared<std::optional<std::optional<ShopRecipient>>>();
        RecipientSheet* picker = openPicker(out);
        QVERIFY(picker);
        type(picker, QStringLiteral("о"));
        QTRY_COMPARE(listedNames(picker), (QStringList{"nick", "Оля", ""}));
        // Counts the labels instead of reading them: an empty handle must give no label at all,
        // not a blank one.
        QCOMPARE(rowNamed(picker, "nick")->findChildren<TextLabel*>(QStringLiteral("recipientHandle")).size(),
                 1);
        QCOMPARE(rowNamed(picker, "Оля")->findChildren<TextLabel*>(QStringLiteral("recipientHandle")).size(),
                 0);
        tap(rowNamed(picker, "nick"));
        // The outer optional says that the pick has ended, the inner one that it ended with a
        // person.
        QTRY_VERIFY(out->has_value());
        QVERIFY(out->value().has_value());
        QCOMPARE(out->value()->id, QStringLiteral("x1"));
        QCOMPARE(out->value()->name, QStringLiteral("nick"));
    }

    void dismissed_data() {
        QTest::addColumn<bool>("fromItem");
        QTest::newRow("item sheet") << true;
        QTest::newRow("gift tile") << false;
    }
    // Dismissing buys nothing and opens no catalogue.
    void dismissed() {
        QFETCH(bool, fromItem);
        ItemSheet* sheet = nullptr;
        // Both ways into the picker are tried. Without an item sheet the pointer stays null and
        // the busy check at the end is skipped.
        if (fromItem) {
            sheet = ss.open(QStringLiteral("i1"));
            QVERIFY(sheet);
            tap(sheet->giftButton());
        } else {
            giftToFriend(ss.page);
        }
        QTRY_VERIFY(ss.picker());
        sheetAround(ss.picker())->dismiss();
        QTRY_VERIFY(!ss.picker());
        // Waits for the network to fall quiet before looking at the posts, so that a purchase sent
        // late would still be seen.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(!ss.question());
        QVERIFY(!ss.overlay(QStringLiteral("giftShop")));
        QCOMPARE(ss.posts(), QStringList());
        // The sheet must not stay busy after a dismissed pick.
        if (sheet) QVERIFY(!sheet->model()->busy());
    }

    void pictures() {
        auto out = std::make_shared<std::optional<std::optional<ShopRecipient>>>();
        RecipientSheet* picker = openPicker(out);
        QVERIFY(picker);
        ss.saveAll(QStringLiteral("shop_recipient_picker"));
        type(picker, QStringLiteral("никто-такой"));
        // The second picture has to wait for the answer, or it would show the picker before the
        // "nobody" text is set.
        QTRY_VERIFY(!picker->emptyText().isEmpty());
        ss.saveAll(QStringLiteral("shop_recipient_picker_nobody"));
    }
};

QUORVANE_TEST(RecipientPickerTest)
#include "recipient_picker_test.moc"
