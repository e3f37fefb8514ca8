/*
 * Checks the rules that turn stored look settings into values the app can use: which choice is in
 * effect with or without premium, which wallpaper numbers need premium, and how a frame record is
 * read from JSON and written back. The tests call free functions and value types and share no
 * state, so their order doesn't matter. A slot ending in _data fills a table, and QTest runs the
 * slot of the same name once for each row.
 */
#include "core/errors.h"
#include "core/look_options.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QSet>
#include <QTest>

class LookOptionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Converting each list to LookChoices lets one body check them all; a list without a row here
    // goes unchecked.
    void everyListStartsWithAFreeFallBack_data() {
        QTest::addColumn<LookChoices>("choices");
        QTest::newRow("theme") << LookChoices(themeStyleChoices);
        QTest::newRow("bubble") << LookChoices(bubbleStyleChoices);
        QTest::newRow("font") << LookChoices(fontChoices);
        QTest::newRow("chat frame") << LookChoices(chatFrameChoices);
        QTest::newRow("bubble frame") << LookChoices(bubbleFrameChoices);
        QTest::newRow("ring") << LookChoices(avatarRingChoices);
        QTest::newRow("icons") << LookChoices(iconStyleChoices);
        QTest::newRow("nav") << LookChoices(navStyleChoices);
        QTest::newRow("transition") << LookChoices(transitionChoices);
    }
    void everyListStartsWithAFreeFallBack() {
        QFETCH(LookChoices, choices);
        // The first entry is what a refused choice turns into, so it must be free itself, or there
        // would be nothing to fall back on without premium.
        QVERIFY(!choices.front().premium);
        const QString first = QString::fromLatin1(choices.front().id);
        QSet<QString> ids;
        for (const LookChoice& c : choices) {
            const QString id = QString::fromLatin1(c.id);
            QVERIFY2(!ids.contains(id), c.id);
            ids.insert(id);
            // A free choice is always in effect; a premium one only with premium.
            QCOMPARE(effectiveChoice(choices, id, true), id);
            QCOMPARE(effectiveChoice(choices, id, false), c.premium ? first : id);
        }
        QCOMPARE(effectiveChoice(choices, QStringLiteral("no-such-option"), true), first);
        // An id that resembles a real one but differs from it counts as unknown, and the answer is
        // the list's own id, not the text passed in.
        QCOMPARE(effectiveChoice(choices, first.toUpper() + QStringLiteral("x"), true), first);
    }

    void wallpapersThatNeedPremium_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("premium");
        // Rows sit at the edges of the ranges: gradients 8 to 11 need premium, 7 and 12 do not.
        // Pictures count from kFirstImageWallpaper, where offsets 6 to 13 need it and 14, past the
        // last picture, does not.
        QTest::newRow("none") << -1 << false;
        QTest::newRow("free gradient") << 7 << false;
        QTest::newRow("first premium gradient") << 8 << true;
        QTest::newRow("last premium gradient") << 11 << true;
        QTest::newRow("after the gradients") << 12 << false;
        QTest::newRow("first picture") << kFirstImageWallpaper << false;
        QTest::newRow("last free picture") << kFirstImageWallpaper + 5 << false;
        QTest::newRow("first premium picture") << kFirstImageWallpaper + 6 << true;
        QTest::newRow("last picture") << kFirstImageWallpaper + 13 << true;
        QTest::newRow("after the pictures") << kFirstImageWallpaper + 14 << false;
    }
    void wallpapersThatNeedPremium() {
        QFETCH(int, number);
        QFETCH(bool, premium);
        QCOMPARE(wallpaperNeedsPremium(number), premium);
    }

    void frameFromJsonDefaultsAndClamps() {
        QCOMPARE(FrameCustom::fromJson(QJsonObject{}), FrameCustom::chatDefault());
        const FrameCustom f =
            FrameCustom::fromJson(QJsonObject{{"w", 9}, {"r", 1}, {"g", -1}, {"f", "half"}});
        // Each number is pulled to the nearest end of its range: width 9 to 4, radius 1 to 6, glow
        // -1 to 0. The fill is text instead of a number and reads as 1.
        QCOMPARE(f.width, 4.0);
        QCOMPARE(f.radius, 6.0);
        QCOMPARE(f.glow, 0.0);
        QCOMPARE(f.fill, 1.0);
        // A bubble record without a width reads the shared default, not the bubble one.
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"g", 0.3}}).width, 2.0);
    }

    void frameFlagsOnlyOffForBooleanFalse_data() {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("false") << QJsonValue(false) << false;
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("zero") << QJsonValue(0) << true;
        QTest::newRow("text false") << QJsonValue("false") << true;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << true;
    }
    void frameFlagsOnlyOffForBooleanFalse() {
        QFETCH(QJsonValue, value);
        QFETCH(bool, expected);
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"two", value}}).twoColors, expected);
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"a", value}}).animated, expected);
    }

    void frameColours() {
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"c1", 4286344447.0}}).c1, QRgb(0xFF7C6CFF));
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"c2", QJsonValue::Null}}).c2, QRgb(0xFF22D3EE));
        // Text in a colour field is an error, while null takes the default; a caller reading a
        // stored record must be ready for the exception.
        QVERIFY_THROWS_EXCEPTION(FormatError, FrameCustom::fromJson(QJsonObject{{"c1", "red"}}));
        // Out-of-range numbers keep their low 32 bits instead of overflowing the conversion.
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"c1", -1}}).c1, QRgb(0xFFFFFFFF));
        // 4294967296 is 2^32, so adding it leaves the low 32 bits, 0xFF112233, unchanged.
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"c1", 4294967296.0 + 0xFF112233}}).c1, QRgb(0xFF112233));
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"c1", 1e30}}).c1, QRgb(0)); // a multiple of 2^32
    }

    void frameRoundTrip() {
        // The changed values must lie inside the ranges fromJson clamps to, or the record would
        // come back altered and the comparison would fail.
        const FrameCustom f = FrameCustom::bubbleDefault().copyWith(
            {.c1 = 0xFF112233, .twoColors = false, .radius = 31.5, .fill = 0.25, .animated = false});
        QCOMPARE(FrameCustom::fromJson(f.toJson()), f);
        // Fields not named in copyWith keep the bubble values. This width also shows that w is
        // written out, since a record without it would read back as 2.0.
        QCOMPARE(f.width, 1.6);
        QCOMPARE(f.c2, QRgb(0xFF22D3EE));
        const QJsonObject json = f.toJson();
        // QJsonObject keeps its keys sorted, hence the alphabetical list. A new field in the
        // record has to be added here.
        QCOMPARE(json.keys(), (QStringList{"a", "c1", "c2", "f", "g", "r", "two", "w"}));
    }

    void colourLists() {
        QCOMPARE(accentColors.size(), 6);
        QCOMPARE(accentColors.first(), kDefaultAccent);
        QCOMPARE(premiumAccentColors.size(), 4);
        QCOMPARE(nameColors.size(), 9);
    }
};

// The moc include after this line is needed because a class with Q_OBJECT is declared in a source
// file.
QUORVANE_TEST(LookOptionsTest)
#include "look_options_test.moc"
