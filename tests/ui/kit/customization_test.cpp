#include "ui/customization.h"
#include "core/errors.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QTest>

class CustomizationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unknownIdFallsBackToFirstOption_data() {
        QTest::addColumn<const OptList*>("list");
        QTest::addColumn<QString>("first");
        QTest::newRow("theme") << &themeStyleOptions << "default";
        QTest::newRow("bubble") << &bubbleStyleOptions << "classic";
        QTest::newRow("font") << &fontOptions << "Manrope";
        QTest::newRow("chat frame") << &chatFrameOptions << "none";
        QTest::newRow("bubble frame") << &bubbleFrameOptions << "none";
        QTest::newRow("ring") << &avatarRingOptions << "none";
        QTest::newRow("icons") << &iconStyleOptions << "color";
        QTest::newRow("nav") << &navStyleOptions << "glass";
        QTest::newRow("transition") << &transitionOptions << "slide";
    }
    void unknownIdFallsBackToFirstOption() {
        QFETCH(const OptList*, list);
        QFETCH(QString, first);
        QCOMPARE(optOf(*list, QStringLiteral("no-such-option")).id, first);
        QCOMPARE(optOf(*list, first.toUpper() + QStringLiteral("x")).id, first);
        // Every listed id finds itself, and the fall-back is never premium-only.
        for (const Opt& o : *list)
            QCOMPARE(optOf(*list, o.id).id, o.id);
        QVERIFY(!list->first().premium);
    }

    void optOfIsCaseSensitive() { QCOMPARE(optOf(fontOptions, QStringLiteral("rubik")).id, QStringLiteral("Manrope")); }

    void frameFromJsonDefaultsAndClamps() {
        QCOMPARE(FrameCustom::fromJson(QJsonObject{}), FrameCustom::chatDefault());
        const FrameCustom f = FrameCustom::fromJson(QJsonObject{{"w", 9}, {"r", 1}, {"g", -1}, {"f", "half"}});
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
        QVERIFY_THROWS_EXCEPTION(FormatError, FrameCustom::fromJson(QJsonObject{{"c1", "red"}}));
        // Out-of-range numbers keep their low 32 bits instead of overflowing the conversion.
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"c1", -1}}).c1, QRgb(0xFFFFFFFF));
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"c1", 4294967296.0 + 0xFF112233}}).c1, QRgb(0xFF112233));
        QCOMPARE(FrameCustom::fromJson(QJsonObject{{"c1", 1e30}}).c1, QRgb(0)); // a multiple of 2^32
    }

    void frameRoundTrip() {
        const FrameCustom f = FrameCustom::bubbleDefault().copyWith(
            {.c1 = 0xFF112233, .twoColors = false, .radius = 31.5, .fill = 0.25, .animated = false});
        QCOMPARE(FrameCustom::fromJson(f.toJson()), f);
        QCOMPARE(f.width, 1.6);
        QCOMPARE(f.c2, QRgb(0xFF22D3EE));
        const QJsonObject json = f.toJson();
        QCOMPARE(json.keys(), (QStringList{"a", "c1", "c2", "f", "g", "r", "two", "w"}));
    }

    void colourLists() {
        QCOMPARE(accentColors.size(), 6);
        QCOMPARE(accentColors.first(), kDefaultAccent);
        QCOMPARE(premiumAccentColors.size(), 4);
        QCOMPARE(nameColors.size(), 9);
    }
};

QUORVANE_TEST(CustomizationTest)
#include "customization_test.moc"
