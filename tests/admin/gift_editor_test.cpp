// The gift editor against the demo server: what a new or existing gift opens with, the checks before a
// save and the body it sends, rarity and holiday presets, colours, the sale-window rows and pickers, the
// picture upload, deleting, and one request at a time.
#include "admin/gift_editor_screen.h"
#include "admin/gifts_tab.h"
#include "admin/upload_bar.h"
#include "core/async.h"
#include "lists_fixture.h"
#include "shop/shop_controls.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/file_pickers.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/text_label.h"

#include <QCalendarWidget>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimeZone>

using namespace liststest;
using wallettest::ToastLog;

namespace {

// Answers the image picker with one file.
class GiftEditorPickers : public FilePickers {
public:
    // The path is handed out as it is, so a test has to write a file there before it taps the
    // upload button.
    explicit GiftEditorPickers(QString path)
        : m_path(std::move(path)) {}
    // Finishes at once with a single path and ignores both arguments. No system dialog opens,
    // which would block the test.
    QCoro::Task<std::optional<QStringList>> pickImages(QWidget*, bool) override {
        co_return QStringList{m_path};
    }

private:
    QString m_path;
};

// Builds a stored gift with plain values. Entries in extra replace those of the same name or add
// new ones: {"sold", 3} turns the unsold rose into one bought three times.
QJsonObject editorGift(const QString& id, QJsonObject extra = {}) {
    QJsonObject gift{{"id", id},    {"title", "Роза"}, {"emoji", "🌹"},  {"rarity", "common"},
                     {"price", 10}, {"sold", 0},       {"active", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        gift[it.key()] = it.value();
    return gift;
}

// Finds a chip by its label inside one named row, because labels such as "+7 д" only have a
// meaning together with their row. Gives null when the row is missing or no visible chip has that
// label.
shop::Chip* editorChip(QWidget* root, const QString& rowName, const QString& label) {
    QWidget* row = root->findChild<QWidget*>(rowName);
    if (!row) return nullptr;
    // isVisibleTo(root) asks whether the chip would show if root did, so a chip hidden by the
    // editor is passed over even though the object exists.
    for (shop::Chip* chip : row->findChildren<shop::Chip*>())
        if (chip->label() == label && chip->isVisibleTo(root)) return chip;
    return nullptr;
}

// Gives the JSON body of the newest request to a path, or an empty object when there was none.
// Wait for the request before calling it, or an empty body will look like missing keys.
QJsonObject lastBody(TestServer* server, const QString& method, const QString& path) {
    const auto requests = server->requestsTo(method, path);
    return requests.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(requests.last().body).object();
}

struct GiftEditorSession : ListsSession {
    // Turns null by itself once the screen is destroyed. The tests wait on it to learn that the
    // editor has closed; a plain pointer would dangle at that moment.
    QPointer<GiftEditorScreen> editor;

    // Opens the window on a blank page and pushes the editor over it. The page below is needed so
    // that the editor can be popped after a save, a delete or a step back. Without a gift the
    // editor starts a new one.
    GiftEditorScreen* open(std::optional<QJsonObject> gift, QSize size = QSize(440, 860)) {
        if (!w.open(new QWidget, size)) return nullptr;
        editor = new GiftEditorScreen(std::move(gift));
        w.nav()->push(editor);
        // Ends the push animation at once, so that taps and visibility checks do not meet a page
        // that is still moving.
        w.nav()->finishTransition();
        QCoreApplication::processEvents();
        return editor;
    }
    QString toast() const { return toastShown(w.window.get()); }
};

} // namespace

class GiftEditorTest : public QObject {
    Q_OBJECT
    GiftEditorSession s;

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row too, so the rows do not see one
    // another's requests, faults or edits.
    void init() { s.begin(); }
    void cleanup() {
        // The fake picker is installed globally. It is taken out here, and not at the end of the
        // tests that use it, because cleanup() also runs after a check has failed.
        FilePickers::install(nullptr);
        s.end();
    }

    void aNewGiftOpensWithItsDefaults() {
        GiftEditorScreen* e = s.open(std::nullopt);
        QVERIFY(e);
        QCOMPARE(e->priceField()->text(), QStringLiteral("50"));
        // The edition size is filled in although the gift is not limited. Its row stays hidden
        // until then, as checked further down.
        QCOMPARE(e->supplyField()->text(), QStringLiteral("1000"));
        QVERIFY(!e->limited());
        QCOMPARE(e->rarity(), QStringLiteral("common"));
        QCOMPARE(e->emojiField()->text(), QStringLiteral("🎁"));
        QCOMPARE(QStringList({e->backdrop(), e->effect(), e->motion()}),
                 QStringList({"glow", "sparkles", "float"}));
        QVERIFY(e->active());
        QVERIFY(!e->saleFrom() && !e->saleUntil());
        // The title field is still blank, so the preview falls back on a stand-by name; likewise
        // its id is "new" until the gift has one.
        QCOMPARE(e->preview().value("title").toString(), QStringLiteral("Подарок"));
        QCOMPARE(e->preview().value("id").toString(), QStringLiteral("new"));
        QCOMPARE(e->saveButton()->label(), QStringLiteral("Добавить в магазин"));
        // A gift the server does not know yet has nothing to delete, so the button does not exist
        // at all.
        QVERIFY(!e->deleteButton());
        QVERIFY(!e->findChild<QWidget*>("giftSupplyRow")->isVisibleTo(e));
        QCOMPARE(e->findChild<TextLabel*>("giftPreviewTitle")->text(), QStringLiteral("Подарок"));

        // An existing gift without `active` opens on; with false, off.
        GiftEditorScreen on(editorGift("a", {{"active", QJsonValue::Undefined}}));
        QVERIFY(on.active());
        GiftEditorScreen off(editorGift("b", {{"active", false}}));
        QVERIFY(!off.active());
    }

    void checksBeforeSaving_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QString>("supply");
        QTest::addColumn<int>("window"); // minutes from the start to the end; -1: no window
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("toast");
        // Everything is wrong here at once, and the toast still speaks of the title alone. This
        // fixes that the title is checked first and that one message is shown, not a list.
        QTest::newRow("blank title first") << "   "
                                           << "0" << true << "0" << 0 << "плохой id"
                                           << "Напиши название";
        QTest::newRow("price 0") << "Тыква"
                                 << "0" << false << "" << -1 << ""
                                 << "Цена — целое число от 1";
        QTest::newRow("price -3") << "Тыква"
                                  << "-3" << false << "" << -1 << ""
                                  << "Цена — целое число от 1";
        QTest::newRow("price letters") << "Тыква"
                                       << "abc" << false << "" << -1 << ""
                                       << "Цена — целое число от 1";
        // The window of 0 minutes is wrong as well, so this row also shows that the edition is
        // checked before the sale window.
        QTest::newRow("edition 0") << "Тыква"
                                   << "15" << true << "0" << 0 << ""
                                   << "Тираж — целое число от 1";
        // The edition is "0" here too, but the gift is not limited, so it is not looked at. An end
        // equal to the start already counts as wrong; it has to be later.
        QTest::newRow("end at the start") << "Тыква"
                                          << "15" << false << "0" << 0 << ""
                                          << "Конец продажи должен быть позже начала";
        QTest::newRow("id in Cyrillic with a blank") << "Тыква"
                                                     << "15" << false << "" << -1 << "плохой id"
                                                     << "ID — только латиница, цифры и _";
        // Letters, digits and the underscore are the whole set, so a dash is refused even in an
        // otherwise Latin id.
        QTest::newRow("id with a dash") << "Тыква"
                                        << "15" << false << "" << -1 << "pumpkin-2025"
                                        << "ID — только латиница, цифры и _";
    }
    void checksBeforeSaving() {
        QFETCH(QString, title);
        QFETCH(QString, price);
        QFETCH(bool, limited);
        QFETCH(QString, supply);
        QFETCH(int, window);
        QFETCH(QString, id);
        QFETCH(QString, toast);
        GiftEditorScreen* e = s.open(std::nullopt);
        QVERIFY(e);
        e->idField()->setText(id);
        e->titleField()->setText(title);
        e->priceField()->setText(price);
        e->setLimited(limited);
        e->supplyField()->setText(supply);
        // −1 leaves both ends of the sale unset. With 0 the start and the end are the same moment,
        // 10 March 2026 at 12:00.
        if (window >= 0) {
            const QDateTime start(QDate(2026, 3, 10), QTime(12, 0));
            e->setSaleFrom(start);
            e->setSaleUntil(start.addSecs(window * 60));
        }
        tap(e->saveButton());
        QTRY_COMPARE(s.toast(), toast);
        // The toast alone does not show that the save was stopped. Nothing may have reached the
        // server, and the editor must still be on top with the entries in it.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.requests("POST", "/admin/gifts"), 0);
        QCOMPARE(s.w.nav()->top(), e);
    }

    void theBodySent_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QJsonObject>("expected"); // keys compared; "id": null means no key
        // The id loses its outer blanks and capitals: "  Halloween_Pumpkin " is sent as
        // "halloween_pumpkin". The supply is null although the test types 25, because the gift is
        // not limited.
        QTest::newRow("id lower-cased, price trimmed, no edition")
            << false << "  Halloween_Pumpkin " << false
            << QJsonObject{{"id", "halloween_pumpkin"},
                           {"price", 15},
                           {"supply", QJsonValue::Null},
                           {"title", "Тыква"},
                           {"emoji", "🎁"},
                           {"active", true},
                           {"symbol", QJsonValue::Null},
                           {"colors", QJsonValue::Null},
                           {"image_url", QJsonValue::Null}};
        // With the id left blank the key is missing from the body altogether, and the server picks
        // one. The gift is limited here, so the typed 25 is sent.
        QTest::newRow("no id: the server names it")
            << false << "" << true << QJsonObject{{"id", QJsonValue::Null}, {"supply", 25}};
        // The path of the PUT already names the gift, so the body must not repeat the id.
        QTest::newRow("an existing gift keeps its id out")
            << true << "" << false
            << QJsonObject{{"id", QJsonValue::Null}, {"price", 15}, {"rarity", "common"}};
    }
    void theBodySent() {
        QFETCH(bool, existing);
        QFETCH(QString, id);
        QFETCH(bool, limited);
        QFETCH(QJsonObject, expected);
        GiftEditorScreen* e =
            s.open(existing ? std::optional<QJsonObject>(editorGift("rose")) : std::nullopt);
        QVERIFY(e);
        e->titleField()->setText(QStringLiteral("Тыква"));
        // The blanks around the number must not make it invalid; the body has to hold the number
        // 15.
        e->priceField()->setText(QStringLiteral(" 15 "));
        e->supplyField()->setText(QStringLiteral("25"));
        e->setLimited(limited);
        // An existing gift has no id field, so the pointer can be null here.
        if (e->idField()) e->idField()->setText(id);
        const QDateTime from(QDate(2025, 10, 24), QTime(0, 0));
        e->setSaleFrom(from);
        tap(e->saveButton());
        const QString method = existing ? "PUT" : "POST";
        const QString path = existing ? "/admin/gifts/rose" : "/admin/gifts";
        QTRY_COMPARE(s.requests(method, path), 1);
        const QJsonObject body = lastBody(s.server.get(), method, path);
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // For the id, null in the table means that the key must be absent. For other keys null
            // is compared as a value: a missing key reads as undefined, which is not equal to
            // null, so the body has to carry the key.
            if (it.key() == "id" && it.value().isNull())
                QVERIFY(!body.contains("id"));
            else
                QCOMPARE(body.value(it.key()), it.value());
        }
        // The start is midnight on the machine's own clock and is sent as UTC with milliseconds
        // and a Z. The expected text is worked out the same way, so the test does not depend on
        // the machine's zone.
        QCOMPARE(body.value("sale_from").toString(), from.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "Z");
        // isNull() is false for a missing key, so an open end must be sent as an explicit null.
        QVERIFY(body.value("sale_until").isNull());
        QTRY_COMPARE(s.toast(), existing ? QStringLiteral("Сохранено")
                                         : QStringLiteral("Подарок добавлен — он уже в магазине"));
        // After a successful save the editor closes itself, which clears the guarded pointer.
        QTRY_VERIFY(!s.editor);
        // The server added the gift to its catalogue under an id of its own that starts with
        // "gift".
        if (!existing && id.isEmpty())
            QVERIFY(s.server->data().giftCatalogue.last().value("id").toString().startsWith("gift"));
    }

    void timesAndQuickDays_data() {
        QTest::addColumn<QDateTime>("got");
        QTest::addColumn<QDateTime>("expected");
        // A fixed offset of 10800 seconds east of UTC, with no clock changes. Midnight on 24
        // October there is 21:00 on the 23rd in UTC.
        const QTimeZone moscow(3 * 3600);
        QTest::newRow("utc text") << QDateTime::fromString(
                                         giftUtcIso(QDateTime(QDate(2025, 10, 24), QTime(0, 0), moscow)),
                                         Qt::ISODateWithMs)
                                  << QDateTime(QDate(2025, 10, 23), QTime(21, 0), Qt::UTC);
        const QTimeZone berlin("Europe/Berlin"); // the clocks go forward on 30 March 2025
        const QDateTime saturday(QDate(2025, 3, 29), QTime(10, 0), berlin);
        // A start "in 1 day" means the next midnight, not 24 hours later: from Saturday 10:00 it
        // is Sunday 00:00.
        QTest::newRow("через 1 д") << giftStartIn(saturday, 1)
                                   << QDateTime(QDate(2025, 3, 30), QTime(0, 0), berlin);
        // The days are counted on the calendar. Adding 72 hours and cutting back to a fixed offset
        // could miss midnight, because the night to 30 March is an hour shorter.
        QTest::newRow("через 3 д over the change")
            << giftStartIn(saturday, 3) << QDateTime(QDate(2025, 4, 1), QTime(0, 0), berlin);
        // Without a start the end counts from now and keeps the time of day: 23:00 to 23:00. Only
        // 23 hours really pass, so adding 24 hours would end at midnight.
        QTest::newRow("+1 д over the change")
            << giftEndAfter(std::nullopt, QDateTime(QDate(2025, 3, 29), QTime(23, 0), berlin), 1)
            << QDateTime(QDate(2025, 3, 30), QTime(23, 0), berlin);
        // The start, 1 April at 10:00, is still ahead, so the seven days count from it and end on
        // 8 April.
        QTest::newRow("+7 д from a start ahead") << giftEndAfter(saturday.addDays(3), saturday, 7)
                                                 << QDateTime(QDate(2025, 4, 8), QTime(10, 0), berlin);
        // The start, 26 March, is already over. Counting from it would cut the sale short, so the
        // days count from now: 29 March plus 7 is 5 April.
        QTest::newRow("+7 д from a past start") << giftEndAfter(saturday.addDays(-3), saturday, 7)
                                                << QDateTime(QDate(2025, 4, 5), QTime(10, 0), berlin);
    }
    void timesAndQuickDays() {
        // The Berlin rows need the system's time zone data. Without it the zone is invalid and the
        // comparisons would mean nothing.
        if (!QTimeZone("Europe/Berlin").isValid()) QSKIP("the machine has no time zone data");
        QFETCH(QDateTime, got);
        QFETCH(QDateTime, expected);
        // Moments are compared in milliseconds since the epoch, so two times written in different
        // zones still match when they mean the same instant.
        QCOMPARE(got.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(giftUtcIso(QDateTime(QDate(2025, 10, 24), QTime(0, 0), QTimeZone(3 * 3600))),
                 QStringLiteral("2025-10-23T21:00:00.000Z"));
    }

    void theDateChipsAndPickers() {
        GiftEditorScreen* e = s.open(std::nullopt);
        QVERIFY(e);
        const QDateTime now(QDate(2026, 5, 12), QTime(15, 40));
        // The editor takes the time from this clock, so the chips below count from 12 May 2026,
        // 15:40, on whatever day the test runs.
        e->setClock([now] { return now; });
        tap(editorChip(e, "giftStartRow", "через 1 д"));
        QTRY_COMPARE(e->saleFrom(), std::optional<QDateTime>(QDateTime(QDate(2026, 5, 13), QTime(0, 0))));
        // The end counts from the start chosen just before, 13 May at 00:00, and not from the
        // clock: 13 + 7 gives 20 May at midnight.
        tap(editorChip(e, "giftEndRow", "+7 д"));
        QTRY_COMPARE(e->saleUntil(), std::optional<QDateTime>(QDateTime(QDate(2026, 5, 20), QTime(0, 0))));
        tap(editorChip(e, "giftEndRow", "Без срока"));
        QTRY_VERIFY(!e->saleUntil());

        // "Выбрать": the date (within last year's first day and three years on), then the time.
        tap(e->findChild<QWidget*>("giftStartRow")->findChild<DialogAction*>("giftDateChoose"));
        QCalendarWidget* calendar = nullptr;
        QTRY_VERIFY((calendar = qobject_cast<QCalendarWidget*>(overlayNamed(e, "giftDate"))));
        // With the clock in 2026 the limits are 1 January of 2026 − 1 and of 2026 + 3.
        QCOMPARE(calendar->minimumDate(), QDate(2025, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2029, 1, 1));
        // The calendar opens on the start that is already set, not on today.
        QCOMPARE(calendar->selectedDate(), QDate(2026, 5, 13));
        calendar->setSelectedDate(QDate(2026, 6, 1));
        // Light comes first and dark last, so the window stays dark for the picture of the time
        // step below.
        for (bool light : {true, false}) {
            s.w.setLight(light);
            s.w.save(QStringLiteral("admin_gift_date_picker_") + (light ? "light" : "dark"));
        }
        tap(dialogAction(e, "Дальше"));
        QTimeEdit* clock = nullptr;
        QTRY_VERIFY((clock = qobject_cast<QTimeEdit*>(overlayNamed(e, "giftTime"))));
        // The second step starts from the time of the old value, here the midnight that the chip
        // had set.
        QCOMPARE(clock->time(), QTime(0, 0));
        clock->setTime(QTime(18, 30));
        s.w.save(QStringLiteral("admin_gift_time_picker_dark"));
        tap(dialogAction(e, "Готово"));
        // The date from the first step and the time from the second make one value; it is stored
        // after "Готово".
        QTRY_COMPARE(e->saleFrom(), std::optional<QDateTime>(QDateTime(QDate(2026, 6, 1), QTime(18, 30))));
        QCOMPARE(e->findChild<QWidget*>("giftStartRow")->findChild<TextLabel*>("giftDateValue")->text(),
                 QStringLiteral("01.06.2026 18:30"));
    }

    // The looks are listed as backdrop, effect and motion. The rows tell when a rarity brings its
    // own looks along and when the present ones stay.
    void choosingARarity_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("bg");
        QTest::addColumn<QString>("byHand"); // an effect chosen first, or empty
        QTest::addColumn<QString>("rarity");
        QTest::addColumn<QStringList>("looks");
        // A backdrop of "auto" marks the classic look. Such a gift changes its rarity only, so
        // opening an old gift does not restyle it by accident.
        QTest::newRow("existing classic keeps it") << true << "auto"
                                                   << ""
                                                   << "legendary" << QStringList{"auto", "auto", "auto"};
        // A gift with a backdrop of its own follows the rarity: "gold" gives way to the three
        // defaults of "rare".
        QTest::newRow("existing styled takes the defaults")
            << true << "gold"
            << ""
            << "rare" << QStringList{"gradient", "sparkles", "float"};
        // Once an effect is picked by hand the rarity no longer touches any of the three. "gold"
        // stays, and the motion remains "auto" because the gift never had one.
        QTest::newRow("existing styled, chosen by hand") << true << "gold"
                                                         << "snow"
                                                         << "rare" << QStringList{"gold", "snow", "auto"};
        QTest::newRow("new epic") << false << ""
                                  << ""
                                  << "epic" << QStringList{"aurora", "orbit", "swing"};
        QTest::newRow("new legendary") << false << ""
                                       << ""
                                       << "legendary" << QStringList{"rays", "stars", "pulse"};
        // The same rule for a new gift: the chosen snow stays, and so do "glow" and "float" from
        // the starting values, where "rare" alone would have set "gradient".
        QTest::newRow("new, snow by hand") << false << ""
                                           << "snow"
                                           << "rare" << QStringList{"glow", "snow", "float"};
    }
    void choosingARarity() {
        QFETCH(bool, existing);
        QFETCH(QString, bg);
        QFETCH(QString, byHand);
        QFETCH(QString, rarity);
        QFETCH(QStringList, looks);
        GiftEditorScreen* e =
            s.open(existing ? std::optional<QJsonObject>(editorGift("rose", {{"bg", bg}})) : std::nullopt);
        QVERIFY(e);
        // The effect has to be picked before the rarity, since the test is about whether the later
        // tap overwrites it.
        if (!byHand.isEmpty()) tap(editorChip(e, "giftEffects", "Снег"));
        tap(e->findChild<QWidget*>("giftRarity-" + rarity));
        QTRY_COMPARE(e->rarity(), rarity);
        QCOMPARE(QStringList({e->backdrop(), e->effect(), e->motion()}), looks);
    }

    void holidayWindows_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("holiday");
        QTest::addColumn<QString>("toast");
        // On 5 November the window that ended on 2 November is over, so the next year's dates are
        // taken.
        QTest::newRow("halloween passed") << QDateTime(QDate(2025, 11, 5), QTime(10, 0)) << 0
                                          << "Хэллоуин: 24.10.2026 00:00 — 02.11.2026 00:00";
        // The window is already open, so the sale starts now, at 15:30, and not back at its first
        // day. The end is unchanged.
        QTest::newRow("new year running") << QDateTime(QDate(2025, 12, 25), QTime(15, 30)) << 1
                                          << "Новый год: 25.12.2025 15:30 — 09.01.2026 00:00";
        // In January the window is looked up by the current year, so it is the one that begins in
        // December 2026.
        QTest::newRow("new year in january") << QDateTime(QDate(2026, 1, 5), QTime(9, 0)) << 1
                                             << "Новый год: 20.12.2026 00:00 — 09.01.2027 00:00";
        // The holiday lies ahead in the same year, so both ends are whole days. The 3 is its
        // position in giftHolidays().
        QTest::newRow("8 march ahead") << QDateTime(QDate(2026, 3, 1), QTime(9, 0)) << 3
                                       << "8 марта: 04.03.2026 00:00 — 10.03.2026 00:00";
    }
    void holidayWindows() {
        QFETCH(QDateTime, now);
        QFETCH(int, holiday);
        QFETCH(QString, toast);
        GiftEditorScreen* e = s.open(std::nullopt);
        QVERIFY(e);
        e->setClock([now] { return now; });
        const GiftHoliday& preset = giftHolidays().at(holiday);
        tap(editorChip(e, "giftHolidays", preset.emoji + ' ' + preset.name));
        QTRY_COMPARE(s.toast(), toast);
        // The window is worked out again from the same moment and must equal the stored values
        // exactly; the toast only shows minutes.
        const auto [start, end] = preset.window(now);
        QCOMPARE(e->saleFrom(), std::optional<QDateTime>(start));
        QCOMPARE(e->saleUntil(), std::optional<QDateTime>(end));
    }

    void aHolidayFillsWhatIsEmpty() {
        GiftEditorScreen* e = s.open(std::nullopt);
        QVERIFY(e);
        // On an untouched new gift the starting emoji 🎁 counts as not chosen, so the holiday may
        // replace it along with the blank title and symbol.
        e->applyHoliday(giftHolidays().at(0));
        QCOMPARE(e->emojiField()->text(), QStringLiteral("🎃"));
        QCOMPARE(e->titleField()->text(), QStringLiteral("Тыква"));
        QCOMPARE(e->symbolField()->text(), QStringLiteral("🦇"));
        QCOMPARE(e->rarity(), QStringLiteral("epic"));
        QCOMPARE(QStringList({e->backdrop(), e->effect(), e->motion()}),
                 QStringList({"aurora", "float", "swing"}));
        QCOMPARE(e->colors(), std::optional<QStringList>(QStringList{"#FF8A00", "#4C1D95"}));
        e->titleField()->setText(QStringLiteral("Моя тыква"));
        // A second holiday leaves the title, emoji and symbol alone, because they are filled by
        // now. The looks are replaced all the same: the effect turns from "float" to "snow".
        e->applyHoliday(giftHolidays().at(1));
        QCOMPARE(e->titleField()->text(), QStringLiteral("Моя тыква"));
        QCOMPARE(e->emojiField()->text(), QStringLiteral("🎃"));
        QCOMPARE(e->symbolField()->text(), QStringLiteral("🦇"));
        QCOMPARE(e->effect(), QStringLiteral("snow"));
        // Without the holiday, "legendary" would bring "rays", "stars" and "pulse". Its looks
        // count like a choice by hand, so the rarity leaves them alone.
        e->setRarity(QStringLiteral("legendary")); // the holiday's looks stay
        QCOMPARE(QStringList({e->backdrop(), e->effect(), e->motion()}),
                 QStringList({"starry", "snow", "float"}));
    }

    void coloursAndSymbol() {
        GiftEditorScreen* e = s.open(editorGift("rose", {{"bg", "auto"}, {"symbol", "🦇"}}));
        QVERIFY(e);
        QWidget* colours = e->findChild<QWidget*>("giftColorSection");
        QVERIFY(!colours->isVisibleTo(e)); // common in the classic look
        QVERIFY(!e->symbolField()->isVisibleTo(e));
        // The pattern backdrop draws with both colours and symbol, so the two sections appear
        // together. Going back to "auto" hides the symbol again.
        tap(e->findChild<QWidget*>("giftBackdrop-pattern"));
        QTRY_COMPARE(e->backdrop(), QStringLiteral("pattern"));
        QVERIFY(colours->isVisibleTo(e));
        QVERIFY(e->symbolField()->isVisibleTo(e));
        tap(e->findChild<QWidget*>("giftBackdrop-auto"));
        QTRY_VERIFY(!e->symbolField()->isVisibleTo(e));
        // A rarity above common shows the colours even in the classic look, while the symbol
        // depends on the backdrop.
        tap(e->findChild<QWidget*>("giftRarity-rare"));
        QTRY_VERIFY(colours->isVisibleTo(e));
        QVERIFY(!e->styleTouched() || e->backdrop() == QStringLiteral("auto"));
        // A preset sets both colours at once; the tile carries the preset's name in its object
        // name.
        tap(e->findChild<QWidget*>("giftColor-Хэллоуин"));
        QTRY_COMPARE(e->colors(), std::optional<QStringList>(QStringList{"#FF8A00", "#4C1D95"}));
        tap(e->saveButton());
        QTRY_COMPARE(s.requests("PUT", "/admin/gifts/rose"), 1);
        const QJsonObject body = lastBody(s.server.get(), "PUT", "/admin/gifts/rose");
        QCOMPARE(body.value("symbol").toString(), QStringLiteral("🦇")); // hidden, sent all the same
        QCOMPARE(body.value("colors").toArray(), QJsonArray({"#FF8A00", "#4C1D95"}));

        // Colours are compared without regard to case, since a stored gift may spell them
        // differently from the presets.
        QVERIFY(giftSameColors(QStringList{"#ff8a00", "#4c1d95"}, QStringList{"#FF8A00", "#4C1D95"}));
        QVERIFY(giftSameColors(std::nullopt, std::nullopt));
        // No colours at all and an empty list are not the same thing; only two missing lists are
        // equal.
        QVERIFY(!giftSameColors(std::nullopt, QStringList{}));
        QVERIFY(!giftSameColors(QStringList{"#FF8A00"}, QStringList{"#FF8A00", "#4C1D95"}));
    }

    void uploads_data() {
        QTest::addColumn<bool>("removeBg");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("toast");
        // With removal switched off the user did not ask about the background, so the toast stays
        // empty even though the answer carries the flag.
        QTest::newRow("removal off: no toast") << false << false << "";
        QTest::newRow("nothing to remove") << true << false << "Фон уже был прозрачный";
        QTest::newRow("removed") << true << true << "Фон убран ✨";
    }
    void uploads() {
        QFETCH(bool, removeBg);
        QFETCH(bool, removed);
        QFETCH(QString, toast);
        QTemporaryDir dir;
        const QString path = dir.filePath("pumpkin.png");
        // The picker returns only a path, so a real image file must exist there for the editor to
        // read and send.
        QImage(8, 8, QImage::Format_ARGB32).save(path);
        FilePickers::install(std::make_unique<GiftEditorPickers>(path));
        // The answer is set by the test and not worked out from the picture. Its 150 ms delay
        // keeps the upload running long enough to see the busy state.
        s.server->addFault(answer("POST", "^/admin/gifts/image$",
                                  QJsonObject{{"url", "/media/cut.png"}, {"removed_bg", removed}}, 200, 150));
        GiftEditorScreen* e = s.open(std::nullopt);
        QVERIFY(e);
        // Cutting works on a stored picture, so the button does not exist before the first upload.
        QVERIFY(!e->findChild<QWidget*>("giftCut"));
        // Removal is on when the editor opens; one tap switches it off.
        if (!removeBg) tap(e->findChild<QWidget*>("giftRemoveBg"));
        tap(e->findChild<QWidget*>("giftUpload"));
        QTRY_VERIFY(e->uploading());
        // Saving is locked while a picture is on its way. Otherwise the gift could be stored
        // without the address that is about to arrive.
        QVERIFY(!e->saveButton()->isActive());
        QVERIFY(e->uploadBar()->isVisible());
        QTRY_COMPARE(e->image(), std::optional<QString>("/media/cut.png"));
        QTRY_VERIFY(!e->uploading());
        QVERIFY(e->saveButton()->isActive());
        QVERIFY(!e->uploadBar()->isVisible());
        // The toast is compared only after the network is quiet. For the row that expects none, an
        // earlier look could pass before a wrong toast had time to show.
        QVERIFY(testsupport::networkQuiet());
        QCOMPARE(s.toast(), toast);
        const QByteArray sent = s.server->requestsTo("POST", "/admin/gifts/image").first().body;
        // The chosen setting travels in the same body as the picture, so it is looked for as text
        // in the raw bytes.
        QVERIFY(sent.contains(removeBg ? "true" : "false"));
        QVERIFY(e->findChild<QWidget*>("giftCut")); // a stored picture can be cut again
    }

    // A reply that stored nothing the page can show is a failure, for an upload and a cut alike: the
    // picture stays and nothing speaks of a background.
    void repliesWithoutAPictureAreFailures_data() {
        // Each reply claims removed_bg true. An editor that looked at the flag before the address
        // would speak of a removed background, and the toast list would show it.
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("upload without url") << false << QJsonObject{{"removed_bg", true}};
        QTest::newRow("upload with a number for url")
            << false << QJsonObject{{"url", 7}, {"removed_bg", true}};
        QTest::newRow("upload with an empty url") << false << QJsonObject{{"url", ""}, {"removed_bg", true}};
        QTest::newRow("cut without url") << true << QJsonObject{{"removed_bg", true}};
        QTest::newRow("cut with a null url")
            << true << QJsonObject{{"url", QJsonValue::Null}, {"removed_bg", true}};
    }
    void repliesWithoutAPictureAreFailures() {
        QFETCH(bool, cut);
        QFETCH(QJsonObject, reply);
        QTemporaryDir dir;
        const QString path = dir.filePath("pumpkin.png");
        QImage(8, 8, QImage::Format_ARGB32).save(path);
        FilePickers::install(std::make_unique<GiftEditorPickers>(path));
        s.server->addFault(answer("POST", "^/admin/gifts/image$", reply, 200));
        // The gift opens with a stored picture, so there is something to cut and something that a
        // bad reply could wrongly replace.
        GiftEditorScreen* e = s.open(editorGift("rose", {{"image_url", "/media/f900.png"}}));
        QVERIFY(e);
        ToastLog toasts(e);
        tap(e->findChild<QWidget*>(cut ? "giftCut" : "giftUpload"));
        QTRY_COMPARE(toasts.texts(), QStringList{"Что-то пошло не так"});
        QTRY_VERIFY(!e->uploading());
        // The editor's value and the preview are both checked, as one could change without the
        // other.
        QCOMPARE(e->image(), std::optional<QString>("/media/f900.png"));
        QCOMPARE(e->preview().value("image_url").toString(), QStringLiteral("/media/f900.png"));
        QVERIFY(!e->uploadBar()->isVisible());
        QVERIFY(testsupport::networkQuiet());
        // Compared again once the network is quiet, so a second toast that came after the failure
        // would be noticed.
        QCOMPARE(toasts.texts(), QStringList{"Что-то пошло не так"});
        QCOMPARE(s.requests("POST", "/admin/gifts/image"), 1);
    }

    // A cut that hands back the same picture changed nothing, whatever its flag says.
    void aCutThatChangesNothingSaysSo() {
        // The reply returns the address the gift already has, together with removed_bg true. Only
        // a comparison of the old and new address leads to the right toast.
        s.server->addFault(answer("POST", "^/admin/gifts/image$",
                                  QJsonObject{{"url", "/media/f900.png"}, {"removed_bg", true}}, 200));
        GiftEditorScreen* e = s.open(editorGift("rose", {{"image_url", "/media/f900.png"}}));
        QVERIFY(e);
        tap(e->findChild<QWidget*>("giftCut"));
        QTRY_COMPARE(s.toast(), QStringLiteral("Фон уже был прозрачный"));
        QCOMPARE(e->image(), std::optional<QString>("/media/f900.png"));
    }

    void cuttingAStoredPicture() {
        DemoData& data = s.server->data();
        // No fault is set here, so the demo server does the cut itself and needs the stored file.
        data.media.insert("f900.png", QByteArray("png"));
        GiftEditorScreen* e = s.open(editorGift("rose", {{"image_url", "/media/f900.png"}}));
        QVERIFY(e);
        tap(e->findChild<QWidget*>("giftCut"));
        QTRY_COMPARE(s.toast(), QStringLiteral("Фон убран ✨"));
        // The cut picture gets an address of its own. The old one must not be reused, since the
        // editor takes an equal address to mean that nothing changed.
        QVERIFY(e->image() && e->image()->startsWith("/media/") && *e->image() != "/media/f900.png");
        // mid(7) drops the seven characters of "/media/" and leaves the file name, which is the
        // key in the server's media.
        QCOMPARE(data.media.value(e->image()->mid(7)), QByteArray("png"));

        // A picture from elsewhere can be dropped but not cut.
        GiftEditorScreen other(editorGift("rose", {{"image_url", "https://img.example.org/g.png"}}));
        QVERIFY(!other.findChild<QWidget*>("giftCut"));
        QVERIFY(other.findChild<QWidget*>("giftDropImage"));
    }

    // The number sold decides how the button and the question are worded; the flag in the answer
    // decides what the toast says was done.
    void deleting_data() {
        QTest::addColumn<int>("sold");
        QTest::addColumn<QJsonValue>("deleted"); // undefined: the answer lacks the key
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("toast");
        QTest::newRow("never bought") << 0 << QJsonValue(true) << "Удалить"
                                      << "Удалить подарок?"
                                      << "Его ещё никто не купил — удалится совсем."
                                      << "Удалить"
                                      << "Удалён";
        // A gift someone owns cannot vanish, so the wording speaks of taking it off sale. The
        // answer false is a success here, not a failure.
        QTest::newRow("bought three times")
            << 3 << QJsonValue(false) << "Снять с продажи"
            << "Снять с продажи?"
            << "Его уже купили 3 раз — у владельцев он останется, а в магазине пропадёт."
            << "Снять"
            << "Снят с продажи";
        // Without its flag the answer does not say what happened: a failure, the page stays.
        QTest::newRow("answer without deleted") << 0 << QJsonValue() << "Удалить"
                                                << "Удалить подарок?"
                                                << "Его ещё никто не купил — удалится совсем."
                                                << "Удалить"
                                                << "Что-то пошло не так";
        // The flag has to be a real boolean. The text "true" is not accepted in its place, so the
        // editor reports a failure and stays open.
        QTest::newRow("deleted as a text") << 0 << QJsonValue("true") << "Удалить"
                                           << "Удалить подарок?"
                                           << "Его ещё никто не купил — удалится совсем."
                                           << "Удалить"
                                           << "Что-то пошло не так";
    }
    void deleting() {
        QFETCH(int, sold);
        QFETCH(QJsonValue, deleted);
        QFETCH(QString, tooltip);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, action);
        QFETCH(QString, toast);
        QJsonObject reply;
        if (!deleted.isUndefined()) reply.insert("deleted", deleted);
        s.server->addFault(answer("DELETE", "^/admin/gifts/rose$", reply, 200));
        GiftEditorScreen* e = s.open(editorGift("rose", {{"sold", sold}}));
        QVERIFY(e);
        // The wording is settled from the gift as it was opened, before anything is sent.
        QCOMPARE(e->deleteButton()->toolTip(), tooltip);
        ToastLog toasts(e);
        tap(e->deleteButton());
        QTRY_VERIFY(topDialog(e));
        QCOMPARE(topDialog(e)->title(), title);
        QCOMPARE(topDialog(e)->bodyLabel()->text(), body);
        tap(dialogAction(e, action));
        QTRY_COMPARE(toasts.texts(), QStringList{toast});
        // With a boolean, either way, the gift is dealt with and the editor closes. Otherwise it
        // has to be usable again: no longer busy and still on top.
        if (deleted.isBool()) {
            QTRY_VERIFY(!s.editor);
        } else {
            QTRY_VERIFY(!e->busy());
            QVERIFY(testsupport::networkQuiet());
            QCOMPARE(s.w.nav()->top(), e);
        }
    }

    // Back leaves at once while nothing changed, and asks before dropping edits.
    void backAsksBeforeDroppingEdits() {
        GiftEditorScreen* e = s.open(editorGift("rose"));
        QVERIFY(e);
        auto* back = e->findChild<QWidget*>("backButton");
        QVERIFY(back);
        // Changes the price from the stored 10, which makes the page count as edited.
        e->priceField()->setText(QStringLiteral("25"));
        tap(back);
        QTRY_VERIFY(topDialog(e));
        QCOMPARE(topDialog(e)->title(), QStringLiteral("Выйти без сохранения?"));
        tap(dialogAction(e, "Отмена"));
        QTRY_VERIFY(!topDialog(e));
        // Gives a pop that was started by mistake time to take effect before the page is checked.
        testsupport::settle();
        QCOMPARE(s.w.nav()->top(), e);
        QCOMPARE(e->priceField()->text(), QStringLiteral("25"));

        tap(back);
        QTRY_VERIFY(dialogAction(e, "Выйти"));
        tap(dialogAction(e, "Выйти"));
        QTRY_VERIFY(!s.editor);
        // Leaving drops the edit; it must not be saved on the way out.
        QCOMPARE(s.requests("PUT", "/admin/gifts/rose"), 0);

        // Untouched, or changed and changed back: no question.
        for (const QString& price : {QString(), QStringLiteral("10")}) {
            // Pushed by hand because open() would open the window anew. s.editor has to be set
            // again, or the wait for the closing would look at the editor that has already gone.
            e = new GiftEditorScreen(editorGift("rose"));
            s.editor = e;
            s.w.nav()->push(e);
            s.w.nav()->finishTransition();
            // The empty price is the untouched case. With "10" the field goes to 11 and back, so
            // the editor must compare with the stored gift and not just remember that something
            // was typed.
            if (!price.isEmpty()) {
                e->priceField()->setText(QStringLiteral("11"));
                e->priceField()->setText(price);
            }
            tap(e->findChild<QWidget*>("backButton"));
            QTRY_VERIFY(!s.editor);
            // The editor is gone by now, so a dialog is looked for from the window.
            QVERIFY(!topDialog(s.w.window.get()));
        }
    }

    void oneRequestAtATime() {
        // A save while the delete runs would bring the gift back.
        TestServer::Fault slow;
        // The delete is held for 400 ms, long enough for a save to be tried while it runs.
        slow.method = "DELETE";
        slow.path = QRegularExpression("^/admin/gifts/rose$");
        slow.delayMs = 400;
        s.server->addFault(slow);
        GiftEditorScreen* e = s.open(editorGift("rose"));
        QVERIFY(e);
        tap(e->deleteButton());
        QTRY_VERIFY(dialogAction(e, "Удалить"));
        tap(dialogAction(e, "Удалить"));
        QTRY_VERIFY(e->busy());
        QVERIFY(e->saveButton()->isLoading());
        // Gives the save something to change: a 99 on the server would show that it got through.
        e->priceField()->setText(QStringLiteral("99"));
        // Calls save() directly and so passes by the button, which is already showing its loading
        // state. The refusal has to come from save() itself. The guarded pointer covers an editor
        // that has closed in the meantime.
        fireAndForget([e = QPointer<GiftEditorScreen>(e)]() -> QCoro::Task<> {
            if (e) co_await e->save();
        });
        QTRY_VERIFY(!s.editor);
        QCOMPARE(s.requests("PUT", "/admin/gifts/rose"), 0);
        QCOMPARE(s.requests("DELETE", "/admin/gifts/rose"), 1);
        // The rose was bought: it stays withdrawn, with its old price.
        for (const QJsonObject& gift : s.server->data().giftCatalogue) {
            if (gift.value("id").toString() != QStringLiteral("rose")) continue;
            // The fallback is true, so a gift without the key fails here: the delete must have set
            // active to false. The price of 10, not 99, shows that no save followed.
            QCOMPARE(gift.value("active").toBool(true), false);
            QCOMPARE(gift.value("price").toInt(), 10);
        }

        // And no delete while a save runs.
        slow.method = "PUT";
        s.server->addFault(slow);
        e = s.open(editorGift("bouquet"));
        slow.path = QRegularExpression("^/admin/gifts/bouquet$");
        s.server->clearFaults();
        s.server->addFault(slow);
        tap(e->saveButton());
        QTRY_VERIFY(e->busy());
        // The tap must not even open the question while the save runs. settle() gives a dialog
        // time to appear before the check.
        tap(e->deleteButton());
        testsupport::settle();
        QVERIFY(!topDialog(e));
        QTRY_VERIFY(!s.editor);
        QCOMPARE(s.requests("DELETE", "/admin/gifts/bouquet"), 0);
    }

    void pictures() {
        GiftEditorScreen* e = s.open(std::nullopt);
        QVERIFY(e);
        // Fixed so that a date worked out from the editor's clock would be the same in each run's
        // pictures.
        e->setClock([] { return QDateTime(QDate(2025, 10, 1), QTime(12, 0)); });
        e->applyHoliday(giftHolidays().at(0));
        s.pictures("admin_gift_editor_new");
        s.w.nav()->pop();
        // The first editor must be gone before the next one takes its place in s.editor.
        QTRY_VERIFY(!s.editor);
        // Has its own value for each of the three looks and a limited edition partly sold, so the
        // picture shows the sections filled.
        QJsonObject crown = editorGift("crown", {{"title", "Корона"},
                                                 {"emoji", "👑"},
                                                 {"rarity", "legendary"},
                                                 {"price", 500},
                                                 {"supply", 100},
                                                 {"sold", 3},
                                                 {"bg", "gold"},
                                                 {"fx", "stars"},
                                                 {"anim", "pulse"}});
        e = new GiftEditorScreen(crown);
        s.editor = e;
        s.w.nav()->push(e);
        s.w.nav()->finishTransition();
        s.pictures("admin_gift_editor_existing");
        // Further down: looks, price and edition, the sale window.
        auto* area = e->findChild<QScrollArea*>("giftEditorScroll");
        QVERIFY(area);
        for (const auto& [name, widget] : {std::pair{"looks", e->findChild<QWidget*>("giftBackdrops")},
                                           std::pair{"sale", e->findChild<QWidget*>("giftSaleRows")}}) {
            QVERIFY(widget);
            // The widget's position is measured inside the scrolled content, not the window.
            // Taking off 40 pixels leaves a little space above the section.
            area->verticalScrollBar()->setValue(widget->mapTo(area->widget(), QPoint()).y() - 40);
            // The scroll bar clamps its value, so a result above 0 shows that the page really
            // moved and the picture is not of the top again.
            QCOMPARE(area->verticalScrollBar()->value() > 0, true);
            s.w.save(QStringLiteral("admin_gift_editor_existing_") + name + "_dark_440");
        }
    }
};

QUORVANE_TEST(GiftEditorTest)
#include "gift_editor_test.moc"
