// Gift tiles, cards and the wall: what each shows, how the wall breaks its rows, the legendary card's
// clock, and that a long wall builds only the rows near the view.
#include "gifts/gift_art.h"
#include "gifts/gift_style.h"
#include "gifts/gift_tiles.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/anim_clock.h"
#include "ui/coins.h"
#include "ui/icons.h"
#include "ui/lazy_list.h"
#include "ui/painting.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui_fixtures.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {

// JSON written with single quotes, so the tables stay readable.
QJsonObject json(QString text) {
    // The text is taken by value because replace() changes it in place. Every single quote is
    // turned, so a value cannot contain an apostrophe. Text that does not parse gives an empty
    // object without any error, which shows up only as missing fields in the test.
    return QJsonDocument::fromJson(text.replace('\'', '"').toUtf8()).object();
}

// An owned record of a rarity: 'c' common, 'r' rare, 'L' legendary, 'x' a record without its gift map.
QJsonObject owned(QChar kind, int n) {
    // The worth carries the record's number, so a tap can be traced to its card: record 3 is worth
    // 13.
    QJsonObject record{{"id", QStringLiteral("o%1").arg(n)}, {"value", 10 + n}};
    if (kind == 'x') return record;
    const QString rarity = kind == 'L' ? "legendary" : kind == 'r' ? "rare" : "common";
    record.insert(
        "gift", QJsonObject{{"id", "rose"}, {"title", QStringLiteral("Роза %1").arg(n)}, {"rarity", rarity}});
    return record;
}

// One letter makes one record, numbered by its position. In "ccLc" the legendary gift is number 2
// and the last common one number 3.
QJsonArray wallOf(const QString& kinds) {
    QJsonArray gifts;
    for (int i = 0; i < kinds.size(); ++i)
        gifts.append(owned(kinds.at(i), i));
    return gifts;
}

QString textOf(QWidget* root, const char* name) {
    if (auto* label = root->findChild<TextLabel*>(QLatin1String(name))) return label->text();
    if (auto* pill = root->findChild<GiftPill*>(QLatin1String(name))) return pill->text();
    return QStringLiteral("<none>");
}

// A window holding the widget at a width, shown and laid out.
std::unique_ptr<QWidget> shown(QWidget* content, int width, int height = 0) {
    // The layout makes the content a child of the host. The caller must keep the returned pointer
    // as long as it uses the content, because destroying the host deletes it.
    auto host = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content);
    // The stretch takes the spare height, so the content stays at the top with its own height and
    // is not pulled to fill the window.
    column->addStretch(1);
    // The width asked for is a lower limit: a content whose minimum is wider gets that minimum.
    // Without a given height the host takes what its layout needs at this width, but at least 200.
    width = std::max(width, host->minimumSizeHint().width());
    host->resize(width, height > 0 ? height : std::max(200, host->heightForWidth(width)));
    host->show();
    (void)testsupport::waitExposed(host.get());
    return host;
}

// A null point means the centre. QPoint(0, 0) counts as null too, so the very corner cannot be
// clicked through this helper.
void click(QWidget* widget, QPoint at = {}) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

} // namespace

// Most tests build a card from a JSON record, put it in a window with shown() and read its state
// back through accessors. Tests of texts and colours skip the window, because those are settled
// when the card is made. A tap is observed through a counter or through the value of the record
// handed to the callback.
class GiftTilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshAppState(false, false); }
    // The clock is one for the whole process. Leaving manual mode here, and not at the end of
    // legendaryClock(), also covers a test that stops at a failed check.
    void cleanup() { AnimClock::instance().setManualForTests(false); }

    // Legendary gifts break the rows of three; every card waits by its place on the wall, at most 12 steps.
    void wallRows_data() {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("delays");
        // Each place on the wall adds 30 ms, and the count runs on over the row break: the fourth
        // card, first of the second row, waits 90.
        QTest::newRow("five ordinary") << "ccccc"
                                       << "3|2"
                                       << "0,30,60,90,120";
        // The legendary gift takes a row for itself and closes the one before it, so the first row
        // stays at two cards. The gift after it opens a new row and does not go back to fill the
        // gap.
        QTest::newRow("legendary between") << "ccLc"
                                           << "2|L|1"
                                           << "0,30,60,90";
        QTest::newRow("legendary first and last") << "LcL"
                                                  << "L|1|L"
                                                  << "0,30,60";
        // A record without its gift map has no rarity to read. It counts as ordinary and shares a
        // row with the rare one.
        QTest::newRow("no gift map is ordinary") << "xr"
                                                 << "2"
                                                 << "0,30";
        // The thirteenth card stands 12 steps in and waits 12 * 30 = 360. The fourteenth would
        // wait 390 but is held at the same 360.
        QTest::newRow("fourteen wait like the thirteenth")
            << "cccccccccccccc"
            << "3|3|3|3|2"
            << "0,30,60,90,120,150,180,210,240,270,300,330,360,360";
        // No gifts give no rows at all, not one empty row: both lists stay empty and join to empty
        // strings.
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void wallRows() {
        QFETCH(QString, kinds);
        QFETCH(QString, shape);
        QFETCH(QString, delays);
        QStringList shapes, waits;
        // rowsOf() and entranceDelay() are static and work on the records alone, so the division
        // into rows is checked without building a widget.
        for (const GiftWall::Row& row : GiftWall::rowsOf(wallOf(kinds))) {
            shapes << (row.legendary ? QStringLiteral("L") : QString::number(row.records.size()));
            // The place is counted over the whole wall: the first card's number of the row plus
            // the position within it.
            for (int i = 0; i < row.records.size(); ++i)
                waits << QString::number(GiftWall::entranceDelay(row.firstCard + i));
        }
        QCOMPARE(shapes.join('|'), shape);
        QCOMPARE(waits.join(','), delays);
    }

    // Built, a short row keeps the width of three cells and the cards come in through their entrance.
    void wallBuildsItsRows() {
        // Starts at a value that no record carries, so a callback that did not run cannot look
        // like a right one.
        int tapped = -1;
        auto* wall = new GiftWall(wallOf("ccLc"),
                                  [&](const QJsonObject& record) { tapped = record.value("value").toInt(); });
        auto host = shown(wall, 420);
        // Three cells share the width left after the two gaps between them. The result is cut to
        // whole pixels, which is why the comparisons below allow a difference of one.
        const int cell = int((wall->width() - 2 * GiftWall::kSpacing) / 3.0);
        QCOMPARE(wall->height(), wall->heightForWidth(wall->width()));
        QList<int> counts;
        for (int row = 0; row < wall->rows().size(); ++row) {
            QWidget* w = wall->rowWidget(row);
            QVERIFY(w);
            // Ordinary and legendary cards are different classes, so both are counted to get the
            // number of cards in a row.
            counts << int(w->findChildren<GiftCard*>().size() + w->findChildren<LegendaryGiftCard*>().size());
            for (GiftCard* card : w->findChildren<GiftCard*>()) {
                QVERIFY(qobject_cast<FadeSlideIn*>(card->parentWidget()));
                QVERIFY(std::abs(card->width() - cell) <= 1);
                QVERIFY(std::abs(card->height() - card->heightForWidth(card->width())) <= 1);
            }
        }
        // The rows of "ccLc": two common cards, the legendary one alone, the last common card.
        QCOMPARE(counts, (QList<int>{2, 1, 1}));
        // A row's height includes the gap below it, so the heights of the rows can be added up
        // without minding the spacing.
        QCOMPARE(wall->rowHeight(1), LegendaryGiftCard::kHeight + GiftWall::kSpacing);
        // The single card of the last row stands in the first cell; the other two stay empty.
        GiftCard* last = wall->rowWidget(2)->findChild<GiftCard*>();
        QCOMPARE(last->mapTo(wall, QPoint()).x(), 0);
        click(last);
        // The last card is record 3, worth 10 + 3. The legendary one tapped next is record 2,
        // worth 12.
        QCOMPARE(tapped, 13);
        click(wall->legendaryCards().value(0));
        QCOMPARE(tapped, 12);
    }

    // What the cards say: the title (with the unique number), the sender or who else it came from.
    void cardTexts_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sender");
        QTest::newRow("from a person") << "{'gift':{'title':'Роза'},'from':{'display_name':'Боб'}}"
                                       << "Роза"
                                       << "Боб";
        QTest::newRow("anonymous") << "{'gift':{'title':'Роза'},'anonymous':true}"
                                   << "Роза"
                                   << "Аноним";
        QTest::newRow("from the service") << "{'gift':{'title':'Роза'}}"
                                          << "Роза"
                                          << "Quorvane";
        // An empty sender map is still a sender, only without a name, so the line stays blank and
        // does not name the service. The number is added to the title because the unique map has
        // one.
        QTest::newRow("unique") << "{'gift':{'title':'Корона','rarity':'epic'},'unique':{'no':7},'from':{}}"
                                << "Корона #7"
                                << "";
        // Types are taken strictly. A text where the unique map belongs gives no number, and the
        // text 'true' is not the boolean true, so the gift is not anonymous and falls through to
        // the service.
        QTest::newRow("no gift map, unique not a map") << "{'unique':'yes','anonymous':'true'}"
                                                       << ""
                                                       << "Quorvane";
    }
    void cardTexts() {
        QFETCH(QString, record);
        QFETCH(QString, title);
        QFETCH(QString, sender);
        // Both texts are ready once the constructor is done, so the card needs no window. The
        // empty braces give it no tap action.
        GiftCard card(json(record), {});
        QCOMPARE(card.title(), title);
        QCOMPARE(card.sender(), sender);
    }

    // The marks over a card and its fading when hidden; with no action it takes no press.
    void cardMarks() {
        // The plain card gets an empty action and the marked one an action that does nothing. The
        // difference decides whether a press is taken at all, as the end of the test shows.
        auto* plain = new GiftCard(json("{'gift':{'title':'Роза','rarity':'common'}}"), {});
        auto* marked = new GiftCard(
            json("{'gift':{'title':'Кубок','rarity':'rare'},'pinned':true,'hidden':true,'serial':7}"), [] {});
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->addWidget(plain);
        row->addWidget(marked);
        auto host = shown(holder, 300);
        QVERIFY(!plain->showsPin() && !plain->serialPill());
        QCOMPARE(plain->faceOpacity(), 1.0);
        QVERIFY(marked->showsPin());
        QCOMPARE(marked->serialPill()->text(), QStringLiteral("№7"));
        // Hidden gifts are still drawn, only fainter; the plain card next to it keeps full
        // opacity.
        QCOMPARE(marked->faceOpacity(), GiftCard::kHiddenOpacity);
        // The serial in the top right corner, clear of the pin.
        QVERIFY(marked->serialPill()->geometry().right() <= marked->width());
        // Starting in the right half keeps the serial away from the pin on the other side, and the
        // check above keeps it from running over the right edge.
        QVERIFY(marked->serialPill()->x() > marked->width() / 2);
        QTest::mousePress(plain, Qt::LeftButton, {}, plain->rect().center());
        QVERIFY(!plain->isPressed());
        // Ends the simulated press, so no button is left held down after the test.
        QTest::mouseRelease(plain, Qt::LeftButton, {}, plain->rect().center());
    }

    // At every cell width of the wall the picture keeps clear of the corner marks and the captions, and
    // the captions keep off the card's rounded sides.
    void cardPartsDoNotOverlap_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("record");
        const QString plain = "{'gift':{'title':'Роза','rarity':'common'},'from':{'display_name':'Борис'}}";
        const QString marked = "{'gift':{'title':'Мишка с очень длинным названием','rarity':'rare'},"
                               "'pinned':true,'serial':1234,'from':{'display_name':'Очень длинное имя'}}";
        const QString unique = "{'gift':{'title':'Звезда','rarity':'epic'},'unique':{'no':3},'serial':42}";
        // Three widths with three records give nine rows. The long title and the four-digit serial
        // are there to press hardest on the narrow card, where the parts have the least room.
        for (const int width : {82, 120, 160}) {
            QTest::addRow("plain, %d", width) << width << plain;
            QTest::addRow("pin and serial, %d", width) << width << marked;
            QTest::addRow("unique with serial, %d", width) << width << unique;
        }
    }
    void cardPartsDoNotOverlap() {
        QFETCH(int, width);
        QFETCH(QString, record);
        auto* card = new GiftCard(json(record), [] {});
        // The card is fixed to the height it asks for at this width, as it would be on the wall.
        // The host may turn out wider than 82, but the fixed size keeps the card at the width
        // under test.
        card->setFixedSize(width, card->heightForWidth(width));
        auto host = shown(card, width);
        const QRect art = card->art()->geometry();
        QVERIFY(card->rect().contains(art));
        // The captions exist on all these cards, while the serial and the pin join the list only
        // where the record has them.
        QList<QWidget*> others{card->findChild<QWidget*>("giftCardTitle"),
                               card->findChild<QWidget*>("giftCardSender")};
        if (card->serialPill()) others << card->serialPill();
        if (card->showsPin()) others << card->findChild<QWidget*>("giftCardPin");
        for (QWidget* other : others) {
            // A child that was not found by its name is null in the list and must fail here,
            // before its geometry is read.
            QVERIFY(other);
            QVERIFY2(!art.intersects(other->geometry()), qPrintable(other->objectName()));
        }
        for (const char* name : {"giftCardTitle", "giftCardSender"}) {
            const QRect caption = card->findChild<QWidget*>(name)->geometry();
            // QRect::right() is the last pixel inside, hence the extra 1. In a card 120 wide, a
            // caption ending at pixel 111 leaves 120 - 1 - 111 = 8 pixels, which is just enough.
            QVERIFY2(caption.left() >= 8 && card->width() - 1 - caption.right() >= 8, name);
        }
    }

    // The legendary card's texts for ordinary and unique gifts, the serial line and the worth.
    void legendaryTexts_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<qint64>("worth");
        // The record wins over the gift it refers to: a supply of 100 is shown and not 50, and a
        // worth of 1200 and not the price of 900.
        QTest::newRow("ordinary, the record's supply")
            << "{'gift':{'title':'Дракон','rarity':'legendary','price':900,'supply':50},'serial':7,'supply':"
               "100,'value':1200}"
            << "ЛЕГЕНДАРНЫЙ"
            << "Дракон"
            << "№7 из 100"
            << "от Quorvane" << qint64(1200);
        // Here the record has neither supply nor value, so the gift's 50 and its price of 900 step
        // in. A serial written as text is accepted as well as a number.
        QTest::newRow("unique, the gift's supply")
            << "{'gift':{'title':'Корона','rarity':'legendary','price':900,'supply':50},'unique':{'no':12,'"
               "backdrop':{'colors':['#112233','#445566']}},'serial':'3','anonymous':true}"
            << "УНИКАЛЬНЫЙ · ЛЕГЕНДА"
            << "Корона #12"
            << "№3 из 50"
            << "от анонима" << qint64(900);
        // With no supply on either side a dash stands in its place, and with neither value nor
        // price the worth is 0. The sender's name is declined: Боб becomes "от Боба".
        QTest::newRow("no supply, no worth")
            << "{'gift':{'title':'Феникс','rarity':'legendary'},'serial':5,'from':{'display_name':'Боб'}}"
            << "ЛЕГЕНДАРНЫЙ"
            << "Феникс"
            << "№5 из —"
            << "от Боба" << qint64(0);
        // Unlike the serial, a value written as text is not taken, and as there is no price
        // either, the worth falls to 0.
        QTest::newRow("no serial") << "{'gift':{'title':'Феникс','rarity':'legendary'},'value':'12'}"
                                   << "ЛЕГЕНДАРНЫЙ"
                                   << "Феникс"
                                   << ""
                                   << "от Quorvane" << qint64(0);
    }
    void legendaryTexts() {
        QFETCH(QString, record);
        QFETCH(QString, badge);
        QFETCH(QString, title);
        QFETCH(QString, serial);
        QFETCH(QString, sender);
        QFETCH(qint64, worth);
        LegendaryGiftCard card(json(record), {});
        QCOMPARE(textOf(&card, "legendaryBadge"), badge);
        QCOMPARE(card.title(), title);
        // An empty column asks for more than an empty text: without a serial the label must not
        // exist at all.
        QCOMPARE(textOf(&card, "legendarySerial"), serial.isEmpty() ? QStringLiteral("<none>") : serial);
        QCOMPARE(textOf(&card, "legendarySender"), sender);
        QCOMPARE(card.findChild<CoinAmount*>("legendaryWorth")->amount(), worth);
    }

    // Unique colours come from the backdrop, else the gold pair; ordinary ones are always the gold pair.
    void legendaryColours_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QRgb>("c0");
        QTest::addColumn<QRgb>("c1");
        // Ordinary and unique gifts share the first gold colour but not the second, so the
        // fallback of a unique gift can be told from the ordinary pair.
        QTest::newRow("ordinary") << "{'gift':{'rarity':'legendary'}}" << QRgb(0xFFFFC928)
                                  << QRgb(0xFF6B3F00);
        QTest::newRow("unique")
            << "{'gift':{'rarity':'legendary'},'unique':{'backdrop':{'colors':['#112233','#445566']}}}"
            << QRgb(0xFF112233) << QRgb(0xFF445566);
        QTest::newRow("unique without colours")
            << "{'gift':{'rarity':'legendary'},'unique':{'no':1}}" << QRgb(0xFFFFC928) << QRgb(0xFF7A4A00);
        // Each colour falls back by itself. The one given is kept and just the missing second one
        // is taken from the gold pair.
        QTest::newRow("unique with one colour")
            << "{'gift':{'rarity':'legendary'},'unique':{'backdrop':{'colors':['#112233']}}}"
            << QRgb(0xFF112233) << QRgb(0xFF7A4A00);
    }
    void legendaryColours() {
        QFETCH(QString, record);
        QFETCH(QRgb, c0);
        QFETCH(QRgb, c1);
        LegendaryGiftCard card(json(record), {});
        // Compared with alpha included, so a colour that came out partly transparent would fail.
        QCOMPARE(card.color0().rgba(), c0);
        QCOMPARE(card.color1().rgba(), c1);
    }

    // The 4 s clock runs only while shown, and only when motion was on when the card was made; later
    // changes of the settings leave an existing card as it is.
    void legendaryClock_data() {
        QTest::addColumn<bool>("animations");
        QTest::addColumn<bool>("energySaving");
        QTest::addColumn<bool>("moves");
        // Motion needs both conditions: animations on and energy saving off. The last row shows
        // that energy saving wins over animations that are on.
        QTest::newRow("motion on") << true << false << true;
        QTest::newRow("animations off") << false << false << false;
        QTest::newRow("energy saving") << true << true << false;
    }
    void legendaryClock() {
        QFETCH(bool, animations);
        QFETCH(bool, energySaving);
        QFETCH(bool, moves);
        // Has to come before the card is made, because the constructor is where the card decides
        // whether it moves.
        setMotion(animations, energySaving);
        // From here on time moves just by advanceForTests(), so the phases below do not depend on
        // how fast the machine is.
        AnimClock::instance().setManualForTests(true);
        auto* card = new LegendaryGiftCard(json("{'gift':{'title':'Дракон','rarity':'legendary'}}"), [] {});
        QVERIFY(!card->clock()->isRunning()); // made, not yet shown
        // The setting is turned to the opposite of what the card was made with: a moving card now
        // sees animations off, a still one sees them on.
        setMotion(!moves, false);             // flipped afterwards: the card keeps its decision
        auto host = shown(card, 400);
        QCOMPARE(card->clock()->isRunning(), moves);
        AnimClock::instance().advanceForTests(1000);
        // 1000 ms of a 4000 ms cycle is a phase of 0.25, above the limit of 0.2. A still card
        // stays at 0 and compares as false.
        QCOMPARE(card->phase() > 0.2, moves);
        if (!moves) {
            QCOMPARE(card->phase(), 0.0);
            // At phase 0 the shine stands at its starting place, -120, so a still card keeps it
            // there.
            QCOMPARE(LegendaryGiftCard::shineLeft(card->phase()), -120.0);
        }
        host->hide();
        QVERIFY(!card->clock()->isRunning());
        // While hidden the clock is stopped, so a further second must leave the phase exactly
        // where it was.
        const double held = card->phase();
        AnimClock::instance().advanceForTests(1000);
        QCOMPARE(card->phase(), held);
        host->show();
        // Showing the card again starts a moving card's clock and leaves a still one alone: the
        // decision from the constructor outlives hiding.
        QCOMPARE(card->clock()->isRunning(), moves);
    }

    // The shine crosses twice per cycle; the glow breathes; the glow is blurred once, not every frame.
    void legendaryFrames() {
        // One crossing goes from -120 to 600 and takes half a cycle. A quarter of the cycle is the
        // middle of it, (-120 + 600) / 2 = 240. At 0.5 the shine is back at the start for the
        // second crossing, while just before that it is within a pixel of 600.
        QCOMPARE(LegendaryGiftCard::shineLeft(0), -120.0);
        QCOMPARE(LegendaryGiftCard::shineLeft(0.25), 240.0);
        QCOMPARE(LegendaryGiftCard::shineLeft(0.5), -120.0);
        QVERIFY(std::abs(LegendaryGiftCard::shineLeft(0.4999) - 600) < 1);
        QCOMPARE(LegendaryGiftCard::glowOpacity(0), 0.35);
        // The glow starts at 0.35 and has risen to 0.5 after a quarter of the cycle. The small
        // tolerance allows for floating-point arithmetic.
        QVERIFY(std::abs(LegendaryGiftCard::glowOpacity(0.25) - 0.5) < 1e-9);
        auto* card = new LegendaryGiftCard(json("{'gift':{'title':'Дракон','rarity':'legendary'}}"), [] {});
        auto host = shown(card, 400);
        (void)card->grab();
        // Counted after a first grab, which already had to draw the glow. Whatever is added from
        // here on would come from the later frames.
        const int made = blurPicturesMade();
        for (double t : {0.1, 0.3, 0.6, 0.9}) {
            // Sets the phase by hand, so four clearly different frames are painted without waiting
            // for the clock.
            card->clock()->setValue(t);
            (void)card->grab();
        }
        QCOMPARE(blurPicturesMade(), made);
    }

    // A hidden legendary card is at half opacity; below its box only the glow shows, which takes no press.
    void legendaryHiddenAndGlowStrip() {
        int taps = 0;
        auto* card = new LegendaryGiftCard(
            json("{'gift':{'title':'Дракон','rarity':'legendary'},'hidden':true,'pinned':true}"),
            [&] { ++taps; });
        auto host = shown(card, 400);
        QCOMPARE(card->faceOpacity(), LegendaryGiftCard::kHiddenOpacity);
        QVERIFY(card->showsPin());
        // The widget is taller than its visible box by the room for the glow. That strip belongs
        // to the card's geometry, so the card has to turn presses there away itself.
        QCOMPARE(card->height(), LegendaryGiftCard::kHeight + LegendaryGiftCard::kGlowRoom);
        // Five pixels below the box is in the glow strip. The second click, at a height of 80, is
        // inside the box and proves that the card does take presses.
        click(card, QPoint(200, LegendaryGiftCard::kHeight + 5));
        QCOMPARE(taps, 0);
        click(card, QPoint(200, 80));
        QCOMPARE(taps, 1);
    }

    // Catalogue tiles: the border by rarity, the badge over the corner, fading and taps.
    void tiles_data() {
        QTest::addColumn<QString>("rarity");
        QTest::addColumn<bool>("withBadge");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<bool>("withTap");
        QTest::addColumn<bool>("border");
        // A known common gift has no border, while an unknown rarity does get one, in the common
        // colour. The two cases must not be merged just because they share that colour.
        QTest::newRow("common, plain") << "common" << false << false << true << false;
        QTest::newRow("rare with badge") << "rare" << true << false << true << true;
        QTest::newRow("unknown rarity has the common border") << "mythic" << false << false << true << true;
        QTest::newRow("badge, unavailable, no action") << "epic" << true << true << false << true;
    }
    void tiles() {
        QFETCH(QString, rarity);
        QFETCH(bool, withBadge);
        QFETCH(bool, unavailable);
        QFETCH(bool, withTap);
        QFETCH(bool, border);
        int taps = 0;
        const QJsonObject gift{{"id", "rose"}, {"title", "Роза"}, {"rarity", rarity}};
        std::function<void()> onTap;
        // Without an action the function stays empty, and that emptiness is what hasTapAction()
        // reports at the end.
        if (withTap) onTap = [&] { ++taps; };
        auto* tile =
            new GiftTile(gift, new CoinAmount(150, 12.5),
                         withBadge ? std::optional<QString>("NEW") : std::nullopt, onTap, unavailable);
        tile->setFixedSize(120, 160);
        auto host = shown(tile, 200);
        QCOMPARE(tile->faceOpacity(), unavailable ? GiftTile::kUnavailableOpacity : 1.0);
        QCOMPARE(tile->borderColor().has_value(), border);
        // The colour is compared without alpha, because the border is drawn at an opacity of 0.45
        // that the next line checks by itself.
        if (rarity == "mythic") QCOMPARE(tile->borderColor()->rgb(), rarityColor("common").rgb());
        if (border) QVERIFY(std::abs(tile->borderColor()->alphaF() - 0.45) < 0.01);
        QCOMPARE(bool(tile->badge()), withBadge);
        if (withBadge) {
            // Above and right of the box, within the tile.
            const QRect badge = tile->badge()->geometry();
            // The badge sticks out over the top right corner of the box. Both differences are
            // positive when it lies higher and further right, and both right edges are inclusive,
            // so they compare exactly.
            QCOMPARE(tile->boxRect().top() - badge.top(), GiftTile::kBadgeRise);
            QCOMPARE(badge.right() - tile->boxRect().right(), GiftTile::kBadgeOut);
            QCOMPARE(tile->badge()->text(), QStringLiteral("NEW"));
        }
        QVERIFY(tile->art()->artSize() >= 24 && tile->art()->artSize() <= 76);
        // The tile is clicked in all rows, also where it has no action, to show that such a click
        // passes without effect.
        click(tile);
        QCOMPARE(taps, withTap ? 1 : 0);
        QCOMPARE(tile->hasTapAction(), withTap);
    }

    // The small button takes the accent colour unless given one.
    void smallButton() {
        int taps = 0;
        auto* accent =
            new SmallGiftButton(bold(icons::pushPin), QStringLiteral("Закрепить"), [&] { ++taps; });
        // Not shown and without an action: it is here just for its colour, which overrides the
        // accent.
        SmallGiftButton red(bold(icons::pushPin), QStringLiteral("Скрыть"), {}, QColor(Qt::red));
        QCOMPARE(accent->color(), accentColor());
        QCOMPARE(red.color(), QColor(Qt::red));
        QVERIFY(accent->sizeHint().height() >= 12 + 20 + 4 + 12);
        auto host = shown(accent, 200);
        click(accent);
        QCOMPARE(taps, 1);
    }

    // A thousand gifts in a scrolling page: only the rows near the view exist, wherever it is scrolled.
    void longWallBuildsRowsNearTheView() {
        QString kinds;
        // Every 25th gift is legendary, 40 of the 1000. The 24 common ones before it fill 8 full
        // rows of three, so each group makes 9 rows and the wall 360.
        for (int i = 0; i < 1000; ++i)
            kinds += i % 25 == 24 ? 'L' : 'c';
        auto* wall = new GiftWall(wallOf(kinds), {});
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        // The wall starts 300 pixels down the page, as it would under a header. Its rows must
        // therefore be matched with the view through its position on the page and not by the
        // scroll value alone.
        column->setContentsMargins(10, 300, 10, 0);
        column->addWidget(wall);
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setWidget(page);
        area.resize(440, 700);
        area.show();
        QVERIFY(testsupport::waitExposed(&area));
        QTRY_COMPARE(wall->height(), wall->heightForWidth(wall->width()));
        // The wall takes the height of all its rows although few of them are built, so the scroll
        // bar shows the true length from the start.
        QVERIFY(wall->height() > 50000);
        // The most cards that may exist: the view of 700 plus the reach ahead on both sides,
        // divided by 150 for a row, three cards to a row, and 12 more for rows cut at the edges.
        const int bound = (700 + 2 * LazyList::kAhead) / 150 * GiftWall::kColumns + 12;
        // Run once at the top and again after each jump. The cards must not be empty, or a wall
        // that built nothing would pass the upper limit.
        auto check = [&] {
            QVERIFY(!wall->cards().isEmpty());
            QVERIFY2(wall->cards().size() + wall->legendaryCards().size() <= bound,
                     qPrintable(QString::number(wall->cards().size())));
            // Every card that exists is within reach of the view.
            const QRect near =
                area.viewport()->rect().adjusted(0, -LazyList::kAhead - 200, 0, LazyList::kAhead + 200);
            for (GiftCard* card : wall->cards())
                QVERIFY(QRect(card->mapTo(area.viewport(), QPoint()), card->size()).intersects(near));
        };
        check();
        QVERIFY(wall->rowWidget(0));
        // Halfway down and at the very end the first row is far out of reach, so it must be gone
        // again. Rows are dropped as well as added, which keeps the number of widgets level over
        // the whole scroll.
        for (int target : {wall->height() / 2, area.verticalScrollBar()->maximum()}) {
            area.verticalScrollBar()->setValue(target);
            // Lets the wall handle the events that follow the jump before its rows are looked at.
            QCoreApplication::processEvents();
            check();
            QVERIFY(!wall->rowWidget(0));
        }
        // The loop ended at the bottom of the page, so the last row has to be there.
        QVERIFY(wall->rowWidget(wall->rows().size() - 1));
    }

    // Review pictures: the wall with legendary and unique cards and marked cards, and catalogue tiles.
    void pictures_data() {
        QTest::addColumn<bool>("light");
        QTest::newRow("dark") << false;
        QTest::newRow("light") << true;
    }
    void pictures() {
        QFETCH(bool, light);
        // Set before any widget is made, so cards, tiles and buttons are all built under the theme
        // of the picture.
        Theme::setCurrent(buildTheme(appState().accent(), light ? Brightness::Light : Brightness::Dark));
        // The records cover what changes a card's look: pin, serial, hidden, anonymous, unique
        // with and without a pattern, and names too long for their place.
        QJsonArray gifts{
            json("{'gift':{'id':'dragon','emoji':'🐉','title':'Дракон','rarity':'legendary','price':900,'"
                 "supply':100},'serial':7,'value':1250,'pinned':true}"),
            json("{'gift':{'id':'rose','emoji':'🌹','title':'Роза','rarity':'common'},'from':{'display_name':'"
                 "Борис'}}"),
            json("{'gift':{'id':'cup','emoji':'🏆','title':'Кубок','rarity':'rare'},'anonymous':true,'pinned':"
                 "true}"),
            json("{'gift':{'id':'gem','emoji':'💎','title':'Самоцвет','rarity':'epic','supply':500},'serial':"
                 "42,'hidden':true}"),
            json("{'gift':{'id':'crown','emoji':'👑','title':'Корона','rarity':'legendary','price':5000},'"
                 "unique':{'no':12,'backdrop':{'colors':['#5B21B6','#0EA5E9']},'pattern':{'symbol':'✦'}},'"
                 "from':{'display_name':'Очень длинное имя отправителя'}}"),
            json("{'gift':{'id':'star','emoji':'⭐','title':'Звезда','rarity':'epic'},'unique':{'no':3,'"
                 "backdrop':{'colors':['#F43F5E','#7C2D12']}}}"),
            json("{'gift':{'id':'bear','emoji':'🧸','title':'Мишка с очень длинным "
                 "названием','rarity':'rare'},'serial':1}"),
        };
        auto* page = new QWidget;
        // The page paints the theme's own background. Otherwise the picture would show the default
        // window colour behind the cards.
        page->setAutoFillBackground(true);
        QPalette palette = page->palette();
        palette.setColor(QPalette::Window, Theme::current().background);
        page->setPalette(palette);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(16);
        auto* wall = new GiftWall(gifts, [](const QJsonObject&) {});
        column->addWidget(wall);
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(10);
        const QList<std::tuple<QString, QString, std::optional<QString>, bool>> kinds{
            {"Роза", "common", std::nullopt, false},
            {"Кубок", "rare", QStringLiteral("NEW"), false},
            {"Самоцвет", "epic", QStringLiteral("−20%"), true},
            {"Дракон", "legendary", QStringLiteral("ХИТ"), false}};
        for (const auto& [title, rarity, badge, unavailable] : kinds) {
            auto* tile = new GiftTile(
                QJsonObject{{"id", title}, {"emoji", "🎁"}, {"title", title}, {"rarity", rarity}},
                new CoinAmount(250, 12.5), badge, [] {}, unavailable);
            tile->setFixedSize(110, 150);
            tiles->addWidget(tile);
        }
        tiles->addStretch(1);
        column->addLayout(tiles);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(new SmallGiftButton(bold(icons::pushPin), QStringLiteral("Закрепить"), [] {}));
        buttons->addWidget(new SmallGiftButton(
            bold(icons::eyeSlash), QStringLiteral("Скрыть"), [] {}, QColor(0xFFEF4444)));
        buttons->addStretch(1);
        column->addLayout(buttons);
        auto host = shown(page, 460);
        for (LegendaryGiftCard* card : wall->legendaryCards())
            card->clock()->setValue(0.12); // the shine on its way across
        // Of the seven records the dragon and the crown are legendary. The star is unique but
        // epic, so it stays among the five ordinary cards: being unique does not give a gift the
        // large card.
        QCOMPARE(wall->legendaryCards().size(), 2);
        QCOMPARE(wall->cards().size(), 5);
        const QString path =
            testsupport::saveScreen(host.get(), light ? "gift_wall_light" : "gift_wall_dark");
        // The file is read back, so the test fails if the picture was not written or cannot be
        // opened.
        QVERIFY(!QImage(path).isNull());
        // The current theme is shared by all tests, so the dark one is put back after the light
        // picture.
        Theme::setCurrent(buildTheme(appState().accent(), Brightness::Dark));
    }
};

QUORVANE_TEST(GiftTilesTest)

#include "gift_tiles_test.moc"
