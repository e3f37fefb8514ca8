// The details of an owned gift and the preview before making it unique, as a person uses them.
#include "core/api.h"
#include "gift_sheets_fixture.h"
#include "gifts/gift_art.h"
#include "gifts/gift_details_sheet.h"
#include "gifts/gift_loaders.h"
#include "gifts/gift_tiles.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/text_label.h"

#include <QRegularExpression>
#include <algorithm>

using namespace gifttest;

namespace {

// Each entry gets the same symbol and the same 10 percent, so the name alone tells one look from
// another in the expectations; "p0" shows up as "✦ p0 · 10%". List order is kept, which matters
// because the preview test predicts looks by their index.
QJsonArray looks(const QStringList& names, bool withColours) {
    QJsonArray list;
    for (const QString& name : names) {
        QJsonObject look{{"name", name}, {"symbol", "✦"}, {"pct", 10}};
        if (withColours) look["colors"] = QJsonArray{"#112233", "#445566"};
        list.append(look);
    }
    return list;
}

// A missing look gives "-", while a look that lacks the part gives an empty name, because
// QJsonObject::value falls back to an undefined value. A failed comparison therefore shows which
// case it was: "-/-" against "/".
QString lookName(const std::optional<QJsonObject>& look, const char* part) {
    return look ? look->value(QLatin1String(part)).toObject().value("name").toString() : QStringLiteral("-");
}

} // namespace

// Qt Test runs each slot on this same object, with init() and cleanup() around every slot and
// every data row. A test usually takes a record from owned(), may edit that copy, shows it with
// open(), then acts through small() or openPreview() and checks the widgets, the recorded requests
// and the server's data.
class GiftDetailsSheetTest : public QObject {
    Q_OBJECT
    SheetSession ss;
    // The optional stays empty until the sheet delivers its result, so has_value() means the sheet
    // has finished and **done is the value it finished with.
    std::shared_ptr<std::optional<bool>> done;

    // Fetches u1's gifts through the real API call and picks one by id. The result is a copy, so a
    // test can change its keys without touching the server's data. An unknown id gives an empty
    // object, not a failure at this point.
    QJsonObject owned(const QString& id) {
        const QJsonObject reply = testsupport::await(Api::userGifts(QStringLiteral("u1")));
        for (const QJsonValue& gift : reply.value("gifts").toArray())
            if (gift.toObject().value("id").toString() == id) return gift.toObject();
        return {};
    }
    GiftDetails* open(const QJsonObject& record) {
        // A fresh holder for each sheet keeps a result left from an earlier test from satisfying
        // has_value() in this one.
        done = std::make_shared<std::optional<bool>>();
        into(showGiftDetails(ss.page, record), done);
        GiftDetails* details = nullptr;
        // The lookup assigns details inside the condition, so the pointer is set once the wait
        // succeeds. On a timeout the function returns null instead of using QVERIFY, which is
        // meant for void test functions; callers therefore check the pointer themselves.
        if (!testsupport::waitUntil([&] { return (details = ss.overlay<GiftDetails>("giftDetails")); }))
            return nullptr;
        if (!testsupport::waitUntil([details] { return details->isVisible(); })) return nullptr;
        return details;
    }
    // Buttons are found by their exact visible label, so this also serves as a state check: once a
    // pin reply changes the label, the old text finds nothing and the new one finds the button.
    SmallGiftButton* small(GiftDetails* details, const QString& label) {
        for (SmallGiftButton* button : details->smallButtons())
            if (button->label() == label) return button;
        return nullptr;
    }
    // Returns null both when the sheet offers no upgrade and when the preview does not appear in
    // time. The preview is found, but its loader may still be waiting for data, so tests that read
    // the looks wait for info() first.
    UpgradePreview* openPreview(GiftDetails* details) {
        if (!details->upgradeButton()) return nullptr;
        tap(details->upgradeButton());
        UpgradePreview* preview = nullptr;
        if (!testsupport::waitUntil([&] { return (preview = ss.overlay<UpgradePreview>("upgradePreview")); }))
            return nullptr;
        return preview;
    }

private Q_SLOTS:
    void init() { QVERIFY(ss.begin()); }
    void cleanup() {
        // The clock is a singleton that outlives the test, and cleanup() runs even after a failed
        // check, so a manual clock cannot leak into the next test.
        AnimClock::instance().setManualForTests(false);
        ss.end();
    }

    // Another person's gift: the card and "Закрыть", no owner actions.
    void anotherPersonsGift() {
        QJsonObject record = owned("og1");
        // Only the local record changes; the server still lists the gift under u1. The missing
        // owner actions therefore follow from the record passed to the sheet.
        record["mine"] = false;
        GiftDetails* details = open(record);
        QVERIFY(details);
        QVERIFY(!details->upgradeButton());
        QVERIFY(details->smallButtons().isEmpty());
        QVERIFY(details->findChild<DialogAction*>("giftDetailsClose"));
        // Comparing the whole list checks the order of the rows and also that no further row
        // appears.
        QCOMPARE(details->rowLabels(), (QStringList{"Ценность", "От кого", "Дата"}));
        QCOMPARE(details->rowText("Ценность"), QStringLiteral("10"));
        QCOMPARE(details->rowText("От кого"), QStringLiteral("Борис"));
        ss.saveAll(QStringLiteral("details_another"));
        tap(details->findChild<DialogAction*>("giftDetailsClose"));
        QTRY_VERIFY(done->has_value());
        QCOMPARE(**done, true);
    }

    // The sender's note starts where the rows' captions start, clear of the card's edge.
    void noteKeepsTheRowsIndent() {
        QJsonObject record = owned("og1");
        record["text"] = QStringLiteral("С днём рождения! Пусть этот год будет самым лучшим из всех");
        GiftDetails* details = open(record);
        QVERIFY(details);
        auto* note = details->findChild<TextLabel*>("giftDetailsNote");
        QWidget* row = details->findChild<QWidget*>("giftDetailsRow");
        QVERIFY(note && row);
        auto* caption = row->findChild<TextLabel*>();
        QWidget* card = row->parentWidget();
        // mapTo() requires the target to be an ancestor of the widget, so this is checked before
        // both positions are converted to card coordinates. The note and the caption may have
        // different parents, which makes their own x() values incomparable.
        QVERIFY(caption && card && card->isAncestorOf(note));
        const QRect noteBox(note->mapTo(card, QPoint()), note->size());
        QCOMPARE(noteBox.left(), caption->mapTo(card, QPoint()).x());
        // QRect::right() is left + width - 1, hence the extra 1. In a card 300 wide, a note at 16
        // with width 268 has right() 283, and 300 - 1 - 283 gives 16, equal to the left margin.
        QCOMPARE(card->width() - 1 - noteBox.right(), noteBox.left());
    }

    // A unique gift: its number, "Уникальный · ", backdrop and pattern; no upgrade, no exchange.
    void uniqueGift() {
        GiftDetails* details = open(owned("og5"));
        QVERIFY(details);
        QCOMPARE(details->nameText(), QStringLiteral("Мишка #3"));
        QCOMPARE(details->rarityText(), QStringLiteral("Уникальный · Редкий"));
        QCOMPARE(details->rowLabels(), (QStringList{"Ценность", "Фон", "Узор", "От кого", "Дата"}));
        QCOMPARE(details->rowText("Фон"), QStringLiteral("Изумруд 8%"));
        QCOMPARE(details->rowText("Узор"), QStringLiteral("❄ Снежинки 15%"));
        QVERIFY(!details->upgradeButton());
        QCOMPARE(details->smallButtons().size(), 2);
        ss.saveAll(QStringLiteral("details_unique"));
    }

    // What the card and lines read for the forms a record comes in.
    void lines_data() {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("rarity");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<int>("smallButtons");
        // The supply of 100 belongs to the gift type, and all rows share it. That is why lines()
        // can expect the same limit row every time, while the rarity line adds "из 100" only when
        // the record itself carries a supply.
        const QJsonObject type{{"title", "Корона"}, {"rarity", "legendary"}, {"price", 500}, {"supply", 100}};
        QTest::newRow("serial, no supply of its own, from the service")
            << QJsonObject{{"gift", type}, {"serial", 7}} << "Легендарный · №7"
            << "Quorvane" << 0;
        QTest::newRow("serial with supply, anonymous")
            << QJsonObject{{"gift", type}, {"serial", 7}, {"supply", 100}, {"anonymous", true}}
            << "Легендарный · №7 из 100"
            << "Аноним" << 0;
        // An exchange value of zero counts as nothing to exchange: two small buttons remain,
        // against three in the next row, where 400 adds the "+400" button.
        QTest::newRow("own, no exchange value, no upgrade cost")
            << QJsonObject{{"gift", type}, {"mine", true}, {"convert_value", 0}} << "Легендарный"
            << "Quorvane" << 2;
        QTest::newRow("own, exchangeable")
            << QJsonObject{{"gift", type}, {"mine", true}, {"convert_value", 400}, {"upgrade_cost", 90}}
            << "Легендарный"
            << "Quorvane" << 3;
    }
    void lines() {
        QFETCH(QJsonObject, record);
        QFETCH(QString, rarity);
        QFETCH(QString, sender);
        QFETCH(int, smallButtons);
        GiftDetails* details = open(record);
        QVERIFY(details);
        QCOMPARE(details->rarityText(), rarity);
        QCOMPARE(details->rowText("От кого"), sender);
        QCOMPARE(details->rowText("Выпуск"), QStringLiteral("лимит 100 шт."));
        QCOMPARE(details->smallButtons().size(), smallButtons);
        // The upgrade button is expected exactly when the record has an upgrade cost; of the four
        // rows only the last one does.
        QCOMPARE(bool(details->upgradeButton()), record.contains("upgrade_cost"));
        if (smallButtons == 3) QVERIFY(small(details, "+400"));
    }

    // Pinning sends the opposite of what is shown, the reply sets the label; keys the reply lacks stay.
    void pinFollowsTheReply() {
        QJsonObject record = owned("og1");
        // The pin request carries only "pinned", so the service never learns of this key. It can
        // survive only if the reply is merged into the record rather than replacing it.
        record["wall_note"] = "kept";
        GiftDetails* details = open(record);
        QVERIFY(details);
        ss.saveAll(QStringLiteral("details_own"));
        tap(small(details, "Закрепить"));
        QTRY_VERIFY(small(details, "Открепить"));
        // The label can change before the sheet is idle again, so the test waits for both before
        // it counts requests and taps a second time.
        QTRY_VERIFY(!details->isBusy());
        auto pins = ss.sent("PUT", "/gifts/og1/pin");
        QCOMPARE(pins.size(), 1);
        QCOMPARE(ss.bodyOf(pins.at(0)), (QJsonObject{{"pinned", true}}));
        QCOMPARE(details->record().value("wall_note").toString(), QStringLiteral("kept"));
        QCOMPARE(details->record().value("pinned").toBool(), true);
        tap(small(details, "Открепить"));
        QTRY_VERIFY(small(details, "Закрепить"));
        pins = ss.sent("PUT", "/gifts/og1/pin");
        // The request log keeps growing through the test, so the unpin request is the second entry
        // and its body is read at index 1.
        QCOMPARE(pins.size(), 2);
        QCOMPARE(ss.bodyOf(pins.at(1)), (QJsonObject{{"pinned", false}}));
    }

    // A pinned gift leads the wall the profile shows after the sheet: pinned ones first, the rest after.
    void pinnedGiftsLeadTheWall() {
        // Every call fetches the list again and marks pinned gifts with a star, so a pinned og7
        // reads "og7*" and one string list shows both order and state.
        const auto wall = [] {
            QStringList ids;
            const QJsonObject reply = testsupport::await(Api::userGifts(QStringLiteral("u1")));
            for (const QJsonValue& gift : reply.value("gifts").toArray())
                ids << gift.toObject().value("id").toString() +
                           (gift.toObject().value("pinned").toBool() ? "*" : "");
            return ids;
        };
        QCOMPARE(wall().first(), QStringLiteral("og7*"));
        GiftDetails* details = open(owned("og2"));
        QVERIFY(details);
        tap(small(details, "Закрепить"));
        QTRY_VERIFY(small(details, "Открепить"));
        const QStringList ids = wall();
        // The newly pinned gift goes ahead of the one pinned earlier. This comparison also proves
        // that the list has at least two entries, which the begin() + 2 below relies on.
        QCOMPARE(ids.mid(0, 2), (QStringList{"og2*", "og7*"}));
        QVERIFY(std::none_of(ids.begin() + 2, ids.end(), [](const QString& id) { return id.endsWith('*'); }));
    }

    // The exchange asks first, then closes the sheet and tells what came to the balance: 70 % of the
    // rose's 10, as the wallet promises.
    void exchangeAsksAndTells() {
        const qint64 before = ss.server->data().balance("u1");
        GiftDetails* details = open(owned("og1"));
        QVERIFY(details);
        // The log is set up before the first tap, so that the toast shown around the closing of
        // the sheet is not missed.
        ToastLog toasts(details);
        tap(small(details, "+7"));
        DialogAction* yes = nullptr;
        QTRY_VERIFY((yes = dialogAction(details, "Обменять")) != nullptr);
        // At this point the question is open but unanswered, so no exchange request may have gone
        // out yet.
        QVERIFY(ss.sent("POST", "/gifts/og1/convert").isEmpty());
        yes->trigger();
        QTRY_VERIFY(done->has_value());
        QTRY_COMPARE(toasts.texts(), QStringList{QStringLiteral("+7 кристаллов на балансе")});
        QCOMPARE(ss.sent("POST", "/gifts/og1/convert").size(), 1);
        QCOMPARE(ss.server->data().balance("u1"), before + 7);
        // The server's balance and the one the app holds are compared separately, since the app
        // must take over the new amount by itself.
        QCOMPARE(appState().coins(), ss.server->data().balance("u1"));
    }

    // The preview walks the looks: backdrops one place a tick, patterns three, fading over 400 ms.
    void previewWalksTheLooks() {
        // The fixed answer must be in place before the preview opens and asks for the looks. Three
        // backdrops and four patterns are lists of different length, so the two walks wrap at
        // different ticks.
        ss.server->addFault(reply("GET", "^/gifts/upgrade_info$",
                                  QJsonObject{{"backdrops", looks({"b0", "b1", "b2"}, true)},
                                              {"patterns", looks({"p0", "p1", "p2", "p3"}, false)}}));
        appState().setChatSettings({.animations = true});
        // With the manual clock, time moves only through advanceForTests(), so each tick number is
        // exact however slow the machine is.
        AnimClock::instance().setManualForTests(true);
        GiftDetails* details = open(owned("og1"));
        QVERIFY(details);
        UpgradePreview* preview = openPreview(details);
        QVERIFY(preview);
        QTRY_VERIFY(preview->loader()->info().has_value());
        QCOMPARE(preview->backdropChips(), (QStringList{"b0 · 10%", "b1 · 10%", "b2 · 10%"}));
        QCOMPARE(preview->patternChips().size(), 4);
        QCOMPARE(preview->patternChips().first(), QStringLiteral("✦ p0 · 10%"));
        QCOMPARE(preview->button()->label(), QStringLiteral("Улучшить за 5"));
        // At tick t the backdrop index is t mod 3 and the pattern index is 3t mod 4. Tick 2 gives
        // backdrop 2 and pattern 6 mod 4 = 2; tick 3 wraps to backdrop 0 and pattern 9 mod 4 = 1.
        const QStringList expected{"b0/p0", "b1/p3", "b2/p2", "b0/p1"};
        for (int tick = 0; tick < 4; ++tick) {
            // Tick 0 is checked as the preview opens, so the clock advances only three times for
            // four looks.
            if (tick > 0) AnimClock::instance().advanceForTests(UpgradePreviewLoader::kTickMs);
            QCOMPARE(preview->loader()->tick(), tick);
            const auto look = preview->loader()->unique();
            QCOMPARE(lookName(look, "backdrop") + "/" + lookName(look, "pattern"), expected.at(tick));
            QCOMPARE(preview->art()->current()->look(), GiftArt::Look::Unique);
        }
        // The last advance has just switched the look and no time has passed since, so the
        // previous art is still fading. Going 20 ms past the fade length must then remove it.
        QVERIFY(preview->art()->leaving());
        AnimClock::instance().advanceForTests(GiftLookSwitch::kFadeMs + 20);
        QVERIFY(!preview->art()->leaving());
        ss.saveAll(QStringLiteral("preview"));
    }

    // One crystal short: the preview closes towards the wallet and nothing is upgraded.
    void previewOneShortOpensTheWallet() {
        // The upgrade costs 5, so a balance of 4 leaves 1 missing, the number shown on the button.
        // The balance is set before the preview opens.
        appState().setCoinsQuietly(QStringLiteral("u1"), 4);
        GiftDetails* details = open(owned("og1"));
        QVERIFY(details);
        UpgradePreview* preview = openPreview(details);
        QVERIFY(preview);
        QCOMPARE(preview->button()->label(), QStringLiteral("Не хватает 1 · пополнить"));
        tap(preview->button());
        QTRY_COMPARE(ss.topPage(), QStringLiteral("WalletScreen"));
        QTRY_VERIFY(!ss.overlay("upgradePreview"));
        QVERIFY(ss.overlay("giftDetails"));
        // Waiting for the network to settle gives a stray upgrade request time to show up before
        // its absence is checked.
        QVERIFY(testsupport::networkQuiet());
        QVERIFY(ss.sent("POST", "/gifts/og1/upgrade").isEmpty());
        QVERIFY(!details->isBusy());
    }

    // An upgrade answer without the gift still took the crystals: the sheet closes without an error.
    void upgradeAnswerWithoutGiftCloses() {
        // The answer succeeds but holds only a balance, with no gift the sheet could turn into.
        ss.server->addFault(reply("POST", "^/gifts/og1/upgrade$", QJsonObject{{"balance", 42}}, 200, 1));
        GiftDetails* details = open(owned("og1"));
        QVERIFY(details);
        ToastLog toasts(details);
        UpgradePreview* preview = openPreview(details);
        QVERIFY(preview);
        tap(preview->button());
        QTRY_VERIFY(done->has_value());
        QCOMPARE(**done, true);
        QCOMPARE(ss.sent("POST", "/gifts/og1/upgrade").size(), 1);
        QVERIFY(testsupport::networkQuiet());
        // An error toast or a reveal could arrive after the sheet has finished, so both are ruled
        // out only once the network is quiet.
        QVERIFY(toasts.texts().isEmpty());
        QVERIFY(!ss.reveal());
    }

    // A full upgrade shows the unique gift and its reveal, now worth more than the rose and the upgrade
    // cost together.
    void upgradeShowsTheUniqueGift() {
        GiftDetails* details = open(owned("og1"));
        QVERIFY(details);
        QCOMPARE(details->rowText("Ценность"), QStringLiteral("10"));
        UpgradePreview* preview = openPreview(details);
        QVERIFY(preview);
        tap(preview->button());
        GiftReveal* reveal = nullptr;
        QTRY_VERIFY((reveal = ss.reveal()) != nullptr);
        QCOMPARE(reveal->title(), QStringLiteral("Подарок стал уникальным!"));
        QVERIFY(details->isUnique());
        // The sheet already counts as unique when the reveal is up, but the rarity text may follow
        // a little later, so it is waited for.
        QTRY_VERIFY(details->rarityText().startsWith(QStringLiteral("Уникальный · ")));
        QVERIFY(!details->upgradeButton());
        QCOMPARE(appState().coins(), ss.server->data().balance("u1"));
        // Non-digits are stripped because the amount may be shown with separators; "1 234" becomes
        // 1234. The result must exceed 15, the rose's 10 plus the upgrade's 5, and a text without
        // digits becomes 0 and fails.
        QVERIFY2(details->rowText("Ценность").remove(QRegularExpression("\\D")).toInt() > 10 + 5,
                 qPrintable(details->rowText("Ценность")));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// full class definition it refers to.
QUORVANE_TEST(GiftDetailsSheetTest)
#include "gift_details_sheet_test.moc"
