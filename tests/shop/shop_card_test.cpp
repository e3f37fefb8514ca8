/*
 * Builds item cards from JSON records and checks what they paint, how prices and thumbs are made
 * up, that a click reaches the callback, when the cached look is drawn again, and how remaining
 * time is worded. Most tests just read back what a card or a helper reports; the two look tests
 * grab the card, compare pixels and count its builds. A fresh user and dark theme are set before
 * each test, so a theme changed by one does not reach the next. Tests that need a real picture
 * create the media server before the card, because its constructor clears the media cache and sets
 * the address pictures are loaded from.
 */
#include "shop/shop_card.h"
#include "shop_blocks_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/fonts.h"
#include "ui/framed_avatar.h"
#include "ui/icons.h"
#include "ui/shop_media.h"
#include "ui/ui_common.h"

#include <QJsonDocument>
#include <QTest>
#include <ctime>

using namespace shop;
using namespace shoptest;

// The item card: its marks, price or ownership, and the time left on its badge.
class ItemCardTest : public QObject {
    Q_OBJECT
    QByteArray m_tz;

private Q_SLOTS:
    // Moscow is three hours ahead of UTC, so a UTC time wrongly read as local gives a different
    // result even on a machine that runs in UTC. tzset() makes the C library take up the new
    // variable.
    void initTestCase() {
        m_tz = qgetenv("TZ");
        qputenv("TZ", "Europe/Moscow");
        tzset();
    }
    void cleanupTestCase() {
        // qgetenv() gives an empty array for a variable that is not set, so an empty saved value
        // is restored by removing TZ.
        if (m_tz.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_tz);
        tzset();
    }
    void init() { freshUser(); }

    void shows_data() {
        QTest::addColumn<QString>("item");
        // Everything the card paints, in order: the badge if there is one, the title, then the
        // price or the kind. The lists are compared whole, so a text left out here must not be
        // painted.
        QTest::addColumn<QStringList>("texts");
        // Price 100 with a final price of 80 gives "80" and then the old "100"; the discount takes
        // the badge although is_new is set.
        QTest::newRow("discount hides NEW")
            << R"({"title":"Неон","price":100,"final_price":80,"discount":20,"is_new":true})"
            << QStringList{"−20%", "Неон", "80", "100"};
        QTest::newRow("NEW without discount")
            << R"({"title":"Неон","price":50,"is_new":true})" << QStringList{"NEW", "Неон", "50"};
        // A final price of 0 makes the item free for everyone, so the premium wording is not used
        // even with premium_free set and my_price 0.
        QTest::newRow("free whatever premium says")
            << R"({"title":"Дар","price":100,"final_price":0,"premium_free":true,"my_price":0})"
            << QStringList{"FREE", "Дар", "Бесплатно"};
        QTest::newRow("free with premium")
            << R"({"title":"Луна","price":70,"premium_free":true,"my_price":0})"
            << QStringList{"Луна", "Бесплатно с Premium"};
        // The premium_free flag alone changes nothing: with my_price 70 the user still sees "70",
        // whereas the row above pays 0.
        QTest::newRow("premium_free for a plain user")
            << R"({"title":"Луна","price":70,"premium_free":true,"my_price":70})"
            << QStringList{"Луна", "70"};
        // The old price appears because 70 is below 100; no discount field is needed, and without
        // one there is no badge.
        QTest::newRow("struck full price")
            << R"({"title":"Ночь","price":100,"final_price":70})" << QStringList{"Ночь", "70", "100"};
        // Three left and a sale end would both call for a badge, but ownership comes first, and
        // the kind's label stands in place of the price.
        QTest::newRow("owned: kind label, no badge")
            << R"({"title":"Кольцо","kind":"frame","price":10,"owned":true,"left":3,"sale_until":"2030-01-01T00:00:00Z"})"
            << QStringList{"Есть", "Кольцо", "Рамки"};
        QTest::newRow("equipped")
            << R"({"title":"Поле","kind":"wallpaper","price":30,"owned":true,"equipped":true})"
            << QStringList{"Надето", "Поле", "Обои"};
        // A kind without a label still paints its line, as an empty text.
        QTest::newRow("owned unknown kind")
            << R"({"title":"?","kind":"hat","owned":true,"price":5})" << QStringList{"Есть", "?", ""};
        // Zero is a real count here, unlike a missing field, so the badge is shown.
        QTest::newRow("none left") << R"({"title":"Редкость","price":10,"left":0})"
                                   << QStringList{"осталось 0", "Редкость", "10"};
        // 99.9 is cut to 99, not rounded. A title that is a number gives "", and the flags and
        // discount of the wrong JSON type count as absent: no NEW, no ownership, no badge.
        QTest::newRow("numbers cut, odd values ignored")
            << R"({"title":7,"price":99.9,"is_new":"true","owned":1,"discount":"20"})"
            << QStringList{"", "99"};
    }
    void shows() {
        QFETCH(QString, item);
        QFETCH(QStringList, texts);
        ItemCard card(record(item), {});
        QCOMPARE(card.paintedTexts(), texts);
    }

    void pricePieces() {
        // With 70 to pay instead of 100, the first piece is the price with the crystal and the
        // second the smaller, struck old price. Equal prices leave a single piece.
        const QList<PriceLine::Part> struck = PriceLine::parts(100, 70, 70, false, 14);
        QCOMPARE(struck.size(), 2);
        QVERIFY(struck[0].crystal && !struck[0].struck);
        QVERIFY(!struck[1].crystal && struck[1].struck);
        QVERIFY(fontPixels(struck[1].font) < fontPixels(struck[0].font));
        QCOMPARE(PriceLine::parts(70, 70, 70, false, 14).size(), 1);
        // Both cases cost the user nothing, but the colour tells an item that is free in itself
        // (final price 0) from one that is free through premium (final price 100).
        QCOMPARE(PriceLine::parts(100, 0, 0, true, 14).first().colour, QColor::fromRgb(0xFF10B981));
        QCOMPARE(PriceLine::parts(100, 100, 0, true, 14).first().colour, QColor::fromRgb(0xFFFFB020));
    }

    void kindsAndRarity() {
        // An item without a kind is drawn as a cover: its picture, and the cover's mark.
        ItemCard plain(record(R"({"title":"Без вида","media_url":"/media/cover.png"})"), {});
        QCOMPARE(plain.values().kind, QStringLiteral("cover"));
        QCOMPARE(plain.kindIcon(), bold(icons::images));
        QVERIFY(qobject_cast<ShopMedia*>(plain.thumb()->content()));
        // An unknown kind is not treated like a missing one: it keeps its own value and gets the
        // fallback icon instead of the cover's.
        ItemCard odd(record(R"({"kind":"hat"})"), {});
        QCOMPARE(odd.kindIcon(), fill(icons::sparkle));

        ItemCard legendary(record(R"({"rarity":"legendary"})"), {});
        QCOMPARE(legendary.borderWidth(), 1.4);
        // rgb() leaves the alpha out, so the colour and its opacity are checked apart; 0.55 of 255
        // is 140.25, rounded to 140.
        QCOMPARE(legendary.borderColour().rgb(), QColor::fromRgb(0xFFF5C451).rgb());
        QCOMPARE(legendary.borderColour().alpha(), qRound(0.55 * 255));
        ItemCard common(record(R"({"rarity":"rare"})"), {});
        QCOMPARE(common.borderWidth(), 1.0);
        QCOMPARE(shopRarityColour("rare"), QColor::fromRgb(0xFF60A5FA));
        QCOMPARE(shopRarityColour("mythic"), QColor::fromRgb(0xFF9CA3AF));
    }

    void thumbs() {
        // A frame is worn by the user's avatar, sized by the area; the preview goes first.
        ItemThumb frame(
            record(R"({"kind":"frame","media_url":"/media/a.png","preview_url":"/media/frame.png"})"));
        frame.resize(150, 160);
        auto* framed = frame.findChild<FramedAvatar*>();
        QVERIFY(framed);
        QVERIFY(framed->frameView()->url().endsWith("/media/frame.png"));
        QCOMPARE(ItemThumb::frameAvatarSize({150, 160}), 72);
        // In proportion to the size above, 40 would give about 19 and 400 about 190; 32 and 140
        // show the lower and upper limits.
        QCOMPARE(ItemThumb::frameAvatarSize({40, 40}), 32);
        QCOMPARE(ItemThumb::frameAvatarSize({400, 400}), 140);
        // An effect is a large still over the avatar.
        ItemThumb effect(record(R"({"kind":"effect","media_url":"/media/fx.png","media_kind":"video"})"));
        effect.resize(150, 160);
        auto* picture = effect.findChild<ShopMedia*>("effectPicture");
        QVERIFY(picture);
        // The content is a still image although media_kind says video.
        auto* image = qobject_cast<ShopImage*>(picture->content());
        QVERIFY(image);
        QCOMPARE(image->targetWidth(), shopDecodeWidth(qApp->devicePixelRatio(), false));
    }

    void tapping() {
        int taps = 0;
        ItemCard card(record(R"({"title":"Т"})"), [&taps] { ++taps; });
        // The card needs a size and has to be shown for the click at (75, 200) to land inside it.
        card.resize(150, 227);
        card.show();
        QTest::mouseClick(&card, Qt::LeftButton, Qt::NoModifier, QPoint(75, 200));
        QTRY_COMPARE(taps, 1);
    }

    // The card draws its look once and copies it on a repaint; a picture that arrives, a new size or a
    // new theme draw it anew, so that nothing stale stays on screen.
    void lookFollowsChanges_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("drawnAgain");
        QTest::newRow("repaint only") << "repaint" << false;
        QTest::newRow("picture arrives") << "picture" << true;
        QTest::newRow("larger") << "resize" << true;
        QTest::newRow("light theme") << "theme" << true;
    }
    void lookFollowsChanges() {
        QFETCH(QString, change);
        QFETCH(bool, drawnAgain);
        // Declared before the card, so it outlives it. A new server for each row also empties the
        // media cache, so the picture has to be fetched again and can arrive late.
        MediaServer media;
        ItemCard card(record(R"({"title":"Синь","media_url":"/media/cover.png","price":10})"), {});
        card.resize(150, 227);
        auto* image = qobject_cast<ShopImage*>(qobject_cast<ShopMedia*>(card.thumb()->content())->content());
        QVERIFY(image);
        const QColor cover(0x3B82F6);
        // One point lies on the picture and the other on the plain ground of the card.
        const QPoint picture(75, 80), body(130, 200);
        // The "picture" row skips this wait: its first grab must happen before the picture is
        // there.
        if (change != QLatin1String("picture")) QTRY_VERIFY(image->hasPicture());
        QImage before = card.grab().toImage();
        const int builds = card.stillBuilds();
        // One build by now, even where the picture had already loaded before the first paint.
        QCOMPARE(builds, 1);
        // Compares two truth values: the cover's colour must show in every row but the one whose
        // picture is still to come.
        QCOMPARE(before.pixelColor(picture) == cover, change != QLatin1String("picture"));
        QCOMPARE(before.pixelColor(body), cardColor());

        // The "repaint" row matches no branch and goes straight to the second grab.
        if (change == QLatin1String("picture")) {
            QTRY_VERIFY(image->hasPicture());
        } else if (change == QLatin1String("resize")) {
            card.resize(180, 272);
        } else if (change == QLatin1String("theme")) {
            Theme::setCurrent(buildTheme(appState().accent(), Brightness::Light));
        }
        const QImage after = card.grab().toImage();
        // Exactly one more build for a change, and none for a plain repaint.
        QCOMPARE(card.stillBuilds(), drawnAgain ? builds + 1 : builds);
        QCOMPARE(after.size(), card.size() * card.devicePixelRatio());
        QCOMPARE(after.pixelColor(picture), cover);
        // cardColor() is read again here, so after the theme change an old copy would not match.
        // The point moves with the size: (130, 200) at first, (160, 245) once enlarged.
        QCOMPARE(after.pixelColor(card.width() - 20, card.height() - 27), cardColor());
        if (!drawnAgain) QCOMPARE(after, before);
        // The marks are part of the copy: the kind's round mark at the top right.
        QVERIFY(after.pixelColor(card.width() - 8 - 14, 8 + 14) != cover);
    }

    // A card ahead of the view draws its look while idle, and again once its picture arrives, so that the
    // scroll step bringing it into view only copies it.
    void lookDrawnAheadOfTheView() {
        MediaServer media;
        QWidget host;
        host.resize(100, 100);
        auto* card =
            new ItemCard(record(R"({"title":"Синь","media_url":"/media/cover.png","price":10})"), {}, &host);
        card->setGeometry(0, 400, 150, 227); // below the host's edge: never painted
        auto* image = qobject_cast<ShopImage*>(qobject_cast<ShopMedia*>(card->thumb()->content())->content());
        QVERIFY(image);
        host.show();
        QVERIFY(testsupport::waitExposed(&host));
        // Nothing has painted the card yet, so this build can only come from idle time.
        QTRY_COMPARE(card->stillBuilds(), 1);
        // The first look was drawn without the picture, which is why a second build has to follow.
        QVERIFY(!image->hasPicture());
        QTRY_VERIFY(image->hasPicture());
        QTRY_COMPARE(card->stillBuilds(), 2);
        const QImage shown = card->grab().toImage();
        // The grab paints the card for the first time, and the count stays at 2: the prepared look
        // was copied.
        QCOMPARE(card->stillBuilds(), 2);
        QCOMPARE(shown.pixelColor(75, 80), QColor(0x3B82F6));
    }

    void timeLeft_data() {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("expected");
        // Times are counted from 12:00 UTC on 1 March 2026. Less than a minute still reads as 1,
        // though otherwise the rest is cut: 59 min 59 s gives 59.
        QTest::newRow("30 s") << "2026-03-01T12:00:30Z"
                              << "1 мин";
        QTest::newRow("59 min 59 s") << "2026-03-01T12:59:59Z"
                                     << "59 мин";
        QTest::newRow("1 h 5 min") << "2026-03-01T13:05:00Z"
                                   << "1 ч 5 мин";
        // From a day upwards the minutes are left out; the offset +00:00 is read like Z.
        QTest::newRow("2 d 3 h") << "2026-03-03T15:00:00+00:00"
                                 << "2 д 3 ч";
        QTest::newRow("past") << "2026-03-01T11:59:59Z"
                              << "закончилось";
        QTest::newRow("unparsable") << "скоро"
                                    << "";
        // The server writes UTC without a zone: two hours ahead, not a past time in Moscow.
        QTest::newRow("zone-less UTC") << "2026-03-01T14:00:00"
                                       << "2 ч 0 мин";
    }
    void timeLeft() {
        QFETCH(QString, time);
        QFETCH(QString, expected);
        // The clock is handed over as local time, 15:00 in Moscow. The zone-less 14:00 read as
        // local would be an hour ago and count as ended; read as UTC it is two hours ahead.
        const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        QCOMPARE(leftText(time, now.toLocalTime()), expected);
    }
};

QUORVANE_TEST(ItemCardTest)

#include "shop_card_test.moc"
