/*
 * Builds the shop's small widgets straight from JSON maps or constructor arguments and compares
 * what their accessors report with expected values. The colour, banner and tile tests only read
 * state back, while the search, chip and header tests also send key and mouse events and wait
 * where the result may arrive later. User state such as the balance is shared through the AppState
 * singleton, so init() renews the user before each data row and a test that needs another user
 * renews it again. Callbacks write into locals declared before the widget, which keeps them alive
 * longer than the widget that calls them.
 */
#include "shop/shop_controls.h"
#include "shop_blocks_fixture.h"
#include "test_registry.h"
#include "ui/buttons.h"
#include "ui/covers.h"
#include "ui/icons.h"
#include "ui/shop_media.h"
#include "ui/text_field.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>

using namespace shop;
using namespace shoptest;

namespace {

// Sends one key click per QChar, with the character carried as the event's text and no real key
// code, so Cyrillic letters reach the line edit too: "шар" becomes three clicks. A character
// outside the basic plane would be split into its two surrogate halves.
void typeText(QWidget* target, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

} // namespace

// Banners and their colours, kind tiles, the search field's clear button, chips and the balance.
class ShopControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { freshUser(); }

    void hex_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        // Must be the same colour that hex() passes as the fallback, or the "empty" and "not hex"
        // rows compare against the wrong value.
        const QColor fallback(1, 2, 3);
        QTest::newRow("six digits") << "#3B82F6" << QColor(0x3B, 0x82, 0xF6);
        QTest::newRow("without #") << "3B82F6" << QColor(0x3B, 0x82, 0xF6);
        // Eight digits are read as alpha first: the leading 80 is dropped and 3B82F6 remains,
        // fully opaque.
        QTest::newRow("alpha ignored") << "#803B82F6" << QColor(0x3B, 0x82, 0xF6);
        QTest::newRow("empty") << "" << fallback;
        QTest::newRow("not hex") << "#red" << fallback;
    }
    void hex() {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor colour = hexColour(text, QColor(1, 2, 3));
        QCOMPARE(colour, expected);
        // Holds for the fallback rows as well, since a QColor built from three numbers has alpha
        // 255.
        QCOMPARE(colour.alpha(), 255);
    }

    void bannerColours_data() {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QColor>("first");
        QTest::addColumn<QColor>("second");
        // Qt Test builds the rows before init() runs for them, so this accent has to equal the one
        // in force after freshUser().
        const QColor accent = accentColor();
        QTest::newRow("red only") << R"({"colors":["#FF0000"]})" << QColor(Qt::red) << QColor(Qt::black);
        QTest::newRow("no colors") << R"({"title":"x"})" << accent << QColor(Qt::black);
        QTest::newRow("empty list") << R"({"colors":[]})" << accent << QColor(Qt::black);
        // Defaults go by position: the unreadable first entry becomes the accent, and the green
        // stays second instead of moving up.
        QTest::newRow("bad first, green")
            << R"({"colors":["синий","#00FF00"]})" << accent << QColor(Qt::green);
        QTest::newRow("bad second") << R"({"colors":["#0000FF","?"]})" << QColor(Qt::blue)
                                    << QColor(Qt::black);
    }
    void bannerColours() {
        QFETCH(QString, banner);
        QFETCH(QColor, first);
        QFETCH(QColor, second);
        BannerCard card(record(banner));
        QCOMPARE(card.colours().first, first);
        QCOMPARE(card.colours().second, second);
    }

    void bannerTexts() {
        // A sale end in the past still gives a line, with the "ended" wording, and it comes before
        // the title. The count comes last.
        BannerCard full(record(
            R"({"title":"Зима","subtitle":"Снег и лёд","count":12,"sale_until":"2020-01-01T00:00:00Z"})"));
        QCOMPARE(full.texts(),
                 QStringList({"ещё закончилось", "Зима", "Снег и лёд", "12 шт. в коллекции  →"}));
        BannerCard bare(record(R"({"subtitle":""})"));
        // With no title and an empty subtitle the list holds one empty string; it is not an empty
        // list.
        QCOMPARE(bare.texts(), QStringList{""});
        QVERIFY(!bare.media());
        // A collection card never shows the subtitle.
        CollectionCard collection(record(R"({"title":"Зима","subtitle":"Снег","count":3})"), {});
        QCOMPARE(collection.banner()->texts(), QStringList({"Зима", "3 шт. в коллекции  →"}));
        QCOMPARE(collection.width(), 200);
        // A video banner plays as a large preview.
        BannerCard video(record(R"({"banner_url":"/media/b.mp4","banner_kind":"video"})"));
        // The cast gives null both for a missing media widget and for one of another type, so the
        // check after it covers both before content() is called.
        auto* media = qobject_cast<ShopMedia*>(video.media());
        QVERIFY(media);
        QVERIFY(qobject_cast<CoverView*>(media->content()));
    }

    void kindTiles_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("count"); // -1: none
        QTest::addColumn<QString>("countText");
        QTest::addColumn<bool>("arrow");
        QTest::addColumn<QString>("second");
        QTest::newRow("covers") << "Обложки" << 14 << "14" << false << "Профиль";
        // A count of zero is shown like no count at all, and outside the gifts tile that brings no
        // arrow.
        QTest::newRow("zero count") << "Рамки" << 0 << "" << false << "Аватар";
        QTest::newRow("gifts") << "Подарки" << -1 << "" << true << "Друзьям";
        QTest::newRow("gifts counted") << "Подарки" << 2 << "2" << false << "Друзьям";
        // The gifts tile shows its arrow whenever it has no number to show, so 0 behaves like -1
        // here while 2 replaces the arrow.
        QTest::newRow("gifts zero") << "Подарки" << 0 << "" << true << "Друзьям";
        QTest::newRow("mine") << "Мои" << 3 << "3" << false << "Инвентарь";
        QTest::newRow("other") << "Разное" << -1 << "" << false << "";
    }
    void kindTiles() {
        QFETCH(QString, label);
        QFETCH(int, count);
        QFETCH(QString, countText);
        QFETCH(bool, arrow);
        QFETCH(QString, second);
        // The table's -1 becomes an empty optional, while 0 is passed on as a real count so that
        // the tile itself has to hide it.
        KindTile tile(label, bold(icons::images), count < 0 ? std::nullopt : std::optional<qint64>(count),
                      {});
        QCOMPARE(tile.countText(), countText);
        QCOMPARE(tile.showsArrow(), arrow);
        QCOMPARE(tile.secondLine(), second);
        // Only these two labels are expected to use the accent; the colours of the other tiles are
        // not checked here.
        if (label == QLatin1String("Мои") || label == QLatin1String("Разное"))
            QCOMPARE(tile.colour(), accentColor());
    }

    void searchClear() {
        // Declared before the field, as is the list of changes, because the field holds a pointer
        // to the one and its callback a reference to the other.
        SearchController controller;
        QStringList changes;
        SearchField field(
            &controller, false, false, {}, [&changes](const QString& t) { changes << t; }, "Поиск");
        field.show();
        QVERIFY(field.clearButton());
        QVERIFY(!field.clearShown());
        typeText(field.field()->lineEdit(), "шар");
        QCOMPARE(controller.text(), QStringLiteral("шар"));
        QVERIFY(field.clearShown());
        QTest::mouseClick(field.clearButton(), Qt::LeftButton, Qt::NoModifier,
                          field.clearButton()->rect().center());
        // The click may take effect after the event loop has run, so this waits for the
        // controller; the checks below rely on the clearing being done.
        QTRY_COMPARE(controller.text(), QString());
        QCOMPARE(field.field()->text(), QString());
        QVERIFY(!field.clearShown());
        QCOMPARE(changes.last(), QString());
        // Without a controller there is no clear button, whatever is typed.
        SearchField loose(nullptr, false, false, {}, {}, "Поиск");
        loose.show();
        typeText(loose.field()->lineEdit(), "x");
        QVERIFY(!loose.clearButton());
        QVERIFY(!loose.clearShown());
    }

    // A read-only field acts as a button: a click on the inner line edit must reach the tap
    // callback exactly once.
    void readOnlySearchTaps() {
        int taps = 0;
        SearchField field(
            nullptr, true, false, [&taps] { ++taps; }, {}, "Поиск");
        field.show();
        QVERIFY(field.field()->lineEdit()->isReadOnly());
        QTest::mouseClick(field.field()->lineEdit(), Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void chipAndBalance() {
        freshUser(false);
        Chip chip("Редкий", false, {}, std::nullopt, QColor(0xFF60A5FA), true);
        QVERIFY(!chip.isSelected());
        chip.setSelected(true);
        QVERIFY(chip.isSelected());
        Chip big("Редкий", false, {});
        // Both chips carry the same label, so the lower height comes from the compact flag, the
        // last argument of the first chip.
        QVERIFY(chip.sizeHint().height() < big.sizeHint().height());

        BalanceChip balance({});
        QCOMPARE(balance.shownBalance(), 1250);
        // The chip is not touched directly: it has to pick up the 40 coins from AppState by
        // itself.
        AppState::instance().applyServerUser(
            QJsonObject{{"id", "u_test"}, {"username", "alice"}, {"coins", 40}});
        QTRY_COMPARE(balance.shownBalance(), 40);

        int all = 0;
        SectionHeader header("Новинки", "Только что в магазине", [&all] { ++all; });
        // No layout sizes this header, so it gets a size before the click is aimed at the centre
        // of its button.
        header.resize(320, 32);
        header.show();
        QVERIFY(header.allButton());
        QTest::mouseClick(header.allButton(), Qt::LeftButton, Qt::NoModifier,
                          header.allButton()->rect().center());
        QTRY_COMPARE(all, 1);
        // Without a callback there is nothing to open, so the header has no button.
        SectionHeader plain("Новинки", "");
        QVERIFY(!plain.allButton());
    }
};

QUORVANE_TEST(ShopControlsTest)

#include "shop_controls_test.moc"
