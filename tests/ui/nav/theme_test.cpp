/*
 * Pins down the look of the app: palettes, fonts, derived colours, bubble decorations and icon
 * glyphs. Many of the functions take no style, font or accent as an argument but read it from the
 * shared AppState, so a test first sets up the state and then builds the theme or asks for the
 * value. The stores are reset before each test, and freshState() adds a new state with or without
 * premium. Expected colours are written out as numbers so that a changed shade shows up.
 */
#include "core/app_state.h"
#include "ui/customization.h"
#include "ui/fonts.h"
#include "ui/icon_tints.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <limits>

namespace {

// The reset comes first so that premium is applied to the new state. Settings made before this
// call do not count for the test, which is why callers make theirs on the returned reference.
AppState& freshState(bool premium) {
    AppState& s = AppState::resetForTests();
    testsupport::applyPremium(premium);
    return s;
}

// Counts pixels that are more than half opaque. The faint pixels of smoothed edges are left out,
// so the count follows the solid shape of a glyph.
int paintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Also runs before each data row, so a style or font chosen by one row does not carry over to
    // the next.
    void init() { testsupport::resetStores(); }

    void palettes_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("premium");
        QTest::addColumn<QRgb>("darkBackground");
        QTest::addColumn<QRgb>("darkSurface");
        QTest::addColumn<QRgb>("lightBackground");
        QTest::addColumn<QRgb>("lightSurface");
        // The colours stand in the order of the columns: dark background, dark surface, light
        // background, light surface. This row's values come back in the two fallback rows at the
        // end, so a change to the default palette has to be made in all three.
        QTest::newRow("default") << "default" << false << 0xFF0A0B0Fu << 0xFF15171Eu << 0xFFF5F6F9u
                                 << 0xFFFFFFFFu;
        QTest::newRow("amoled") << "amoled" << false << 0xFF000000u << 0xFF0F0F12u << 0xFFFFFFFFu
                                << 0xFFF1F2F5u;
        QTest::newRow("soft") << "soft" << false << 0xFF14120Fu << 0xFF1F1C18u << 0xFFF7F3EEu << 0xFFFFFCF8u;
        QTest::newRow("midnight") << "midnight" << true << 0xFF070B1Au << 0xFF111833u << 0xFFEEF2FFu
                                  << 0xFFFFFFFFu;
        QTest::newRow("ocean") << "ocean" << true << 0xFF041417u << 0xFF0B2328u << 0xFFEAF7F8u << 0xFFFFFFFFu;
        QTest::newRow("forest") << "forest" << true << 0xFF07120Cu << 0xFF102018u << 0xFFEEF6F0u
                                << 0xFFFFFFFFu;
        QTest::newRow("sunset") << "sunset" << true << 0xFF150A14u << 0xFF241425u << 0xFFFBEFF3u
                                << 0xFFFFFFFFu;
        QTest::newRow("sakura") << "sakura" << true << 0xFF170C12u << 0xFF261520u << 0xFFFFF1F5u
                                << 0xFFFFFFFFu;
        QTest::newRow("cyber") << "cyber" << true << 0xFF07040Fu << 0xFF140C24u << 0xFFF3EEFFu << 0xFFFFFFFFu;
        QTest::newRow("mocha") << "mocha" << true << 0xFF120D0Au << 0xFF211914u << 0xFFF6EFE9u << 0xFFFFFBF7u;
        // A premium-only style without premium, and an unknown id, both give the default palette.
        QTest::newRow("ocean without premium")
            << "ocean" << false << 0xFF0A0B0Fu << 0xFF15171Eu << 0xFFF5F6F9u << 0xFFFFFFFFu;
        QTest::newRow("unknown") << "lava" << true << 0xFF0A0B0Fu << 0xFF15171Eu << 0xFFF5F6F9u
                                 << 0xFFFFFFFFu;
    }
    void palettes() {
        QFETCH(QString, style);
        QFETCH(bool, premium);
        QFETCH(QRgb, darkBackground);
        QFETCH(QRgb, darkSurface);
        QFETCH(QRgb, lightBackground);
        QFETCH(QRgb, lightSurface);
        // buildTheme() is given just an accent and a brightness, so the style has to be in the
        // state before the themes are built.
        freshState(premium).setCustom({.theme = style});
        const Theme dark = buildTheme(0xFF3B82F6, Brightness::Dark);
        const Theme light = buildTheme(0xFF3B82F6, Brightness::Light);
        QCOMPARE(dark.background.rgba(), darkBackground);
        QCOMPARE(dark.surface.rgba(), darkSurface);
        // Cards have no colour of their own here: in the dark theme they take the surface colour.
        QCOMPARE(cardColor(dark).rgba(), darkSurface);
        QCOMPARE(light.background.rgba(), lightBackground);
        QCOMPARE(light.surface.rgba(), lightSurface);
    }

    void fixedColoursPerBrightness() {
        freshState(false);
        const Theme dark = buildTheme(0xFF10B981, Brightness::Dark);
        const Theme light = buildTheme(0xFF10B981, Brightness::Light);
        QCOMPARE(dark.accent.rgba(), 0xFF10B981u);
        QCOMPARE(dark.onSurface.rgba(), 0xFFF5F6F8u);
        QCOMPARE(light.onSurface.rgba(), 0xFF14161Bu);
        QCOMPARE(subtleText(dark).rgba(), 0xFF8A8F9Cu);
        QCOMPARE(subtleText(light).rgba(), 0xFF6B7280u);
        QCOMPARE(dark.snackBarBackground.rgba(), 0xFF23262Fu);
        QCOMPARE(light.snackBarBackground.rgba(), 0xFF1F2330u);
        // Both hairlines have an alpha of 15 out of 255, about 6 %; white is laid over dark and
        // black over light.
        QCOMPARE(hairline(dark), QColor(255, 255, 255, 15));
        QCOMPARE(hairline(light), QColor(0, 0, 0, 15));
        // The selection is the accent itself at alpha 77 of 255, about 30 %, so it follows
        // whatever accent is passed in.
        QCOMPARE(dark.selection, QColor(0x10, 0xB9, 0x81, 77));
        QCOMPARE(light.appBarTitle.color, light.onSurface);
        QCOMPARE(light.dialogContent.color, light.onSurfaceVariant);
        QCOMPARE(light.dialogContent.height, 1.4);
        QCOMPARE(light.appBarTitle.font.weight(), QFont::Bold);
        // The letter spacing is -0.3, so adding 0.3 must bring it close to 0.
        QVERIFY(qAbs(light.appBarTitle.font.letterSpacing() + 0.3) < 0.01);
    }

    void everyFontChoiceDrawsRussianInItsOwnFamily_data() {
        QTest::addColumn<QString>("family");
        // The rows come from the table of options, so a font added there is tested without a
        // change here. This relies on the option's id being the family name.
        for (const Opt& o : fontOptions)
            QTest::newRow(qPrintable(o.id)) << o.id;
    }
    void everyFontChoiceDrawsRussianInItsOwnFamily() {
        QFETCH(QString, family);
        // Premium is on because the options include premium-only fonts, which would otherwise be
        // replaced by the fallback.
        freshState(true).setCustom({.font = family});
        const TextStyle style = appFont({.fontSize = 15, .fontWeight = 700});
        QCOMPARE(style.font.families().first(), family);
        // The text mixes Cyrillic, including the letter ё, with Latin, so a family lacking either
        // would need glyphs from elsewhere.
        QTextLayout layout(QString::fromUtf8("Жёлтый Quorvane"), style.font);
        layout.beginLayout();
        layout.createLine();
        // Glyph runs can be asked for only after the layout has been closed.
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        QVERIFY(!runs.isEmpty());
        // When a family lacks a glyph, Qt takes it from another font and puts it in a run of its
        // own. Checking each run therefore finds substitutions that the font's family list would
        // not show.
        for (const QGlyphRun& run : runs)
            QCOMPARE(run.rawFont().familyName(), family);
    }

    void appFontFallsBackToManrope() {
        AppState& s = freshState(false);
        s.setCustom({.font = QStringLiteral("Caveat")}); // premium-only, and the account has none
        const TextStyle style = appFont({.fontSize = 15, .fontWeight = 800});
        QCOMPARE(style.font.families().first(), QStringLiteral("Manrope"));
        QCOMPARE(style.font.weight(), QFont::ExtraBold);
        // The size is given in pixels and stored in points: 15 * 0.75 = 11.25.
        QCOMPARE(style.font.pointSizeF(), 15 * 0.75);
        // The chosen family stands first in the list and the emoji family is also in it, so that
        // symbols missing from the first can still be drawn.
        QVERIFY(style.font.families().contains("Noto Color Emoji"));
        QVERIFY(!fontFamilyAvailable(QStringLiteral("No Such Family")));
    }

    void accentGradientRaisesLightness() {
        const QList<QColor> colours = accentGradientColors(QColor(0xFF7C6CFF));
        QCOMPARE(colours.size(), 2);
        QCOMPARE(colours[0].rgba(), 0xFF7C6CFFu);
        // Lightness runs from 0 to 1 and is compared loosely, because rounding to 8-bit channels
        // shifts it a little.
        QVERIFY(qAbs(toHsl(colours[1]).l - (toHsl(colours[0]).l + 0.13)) < 0.01);
        QCOMPARE(accentGradientColors(QColor(Qt::white))[1], QColor(Qt::white)); // clamped at 1
        // Replacing the alpha keeps the colour and does not multiply.
        QCOMPARE(withAlpha(QColor(10, 20, 30, 100), 0.5), QColor(10, 20, 30, 128));
        // Scaling multiplies the colour's own alpha, within 0..1 of it.
        QCOMPARE(withAlphaScaled(QColor(10, 20, 30, 100), 0.5), QColor(10, 20, 30, 50));
        // Factors outside 0..1 are held at the limits: 1.5 leaves the alpha at 100 instead of
        // raising it to 150, and -1 gives 0.
        QCOMPARE(withAlphaScaled(QColor(10, 20, 30, 100), 1.5), QColor(10, 20, 30, 100));
        QCOMPARE(withAlphaScaled(QColor(10, 20, 30, 100), -1), QColor(10, 20, 30, 0));
    }

    void avatarColourIsStable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("question mark") << "?" << 0xFFBBC059u; // hash 63: hue 63
        // The hue is the hash modulo 360: 3105 - 8 * 360 = 225. Changing the hash would give
        // people other colours, which is why exact values are fixed here.
        QTest::newRow("two letters") << "ab" << 0xFF5972C0u;  // 97*31+98 = 3105: hue 225
    }
    void avatarColourIsStable() {
        QFETCH(QString, name);
        QFETCH(QRgb, expected);
        QCOMPARE(avatarColor(name).rgba(), expected);
    }

    void avatarHueCoversTheWholeRange() {
        QCOMPARE(avatarHue(0), 0);
        // The sign is dropped before the remainder is taken: 361 % 360 = 1. A plain % in C++ would
        // give -1, which is no hue.
        QCOMPARE(avatarHue(-361), 1);
        QCOMPARE(avatarHue(std::numeric_limits<qint64>::max()), 7); // 2^63 - 1
        // The size of the smallest qint64 does not fit into a qint64, so it cannot be had by a
        // signed negation, which would overflow. As 2^63 it leaves 8 when divided by 360, one more
        // than the largest value does.
        QCOMPARE(avatarHue(std::numeric_limits<qint64>::min()), 8); // |-2^63| = 2^63
        // Long names wrap without harm and keep their colour; one letter changes the hue.
        const QString longName = QStringLiteral("Константин Константинопольский-Переславский");
        QCOMPARE(avatarColor(longName), avatarColor(QString(longName)));
        // The last letters are 27 code points apart, and the last letter is added unmultiplied, so
        // the hues differ by 27 too.
        QVERIFY(avatarColor(QStringLiteral("Анна")) != avatarColor(QStringLiteral("Анны")));
    }

    void bubbleRadius() {
        AppState& s = freshState(false);
        s.setChatSettings({.bubbleRadius = 11});
        QCOMPARE(bubbleRadiusEff(), 11.0);
        // The chat setting of 11 is still in place, so this shows that the round bubble style wins
        // over it.
        s.setCustom({.bubble = QStringLiteral("round")});
        QCOMPARE(bubbleRadiusEff(), 24.0);
    }

    void bubbleDecorations() {
        AppState& s = freshState(true);
        // The functions for one's own bubbles take no accent, so it has to be in the state before
        // they are called; the theme below is built from the same value.
        s.setAccent(0xFF3B82F6);
        const QColor accent(0xFF3B82F6);
        const Corners c = Corners::all(18);
        const Theme dark = buildTheme(s.accent(), Brightness::Dark);

        const BoxDecoration classic = myBubbleDecoration(c, false, "classic");
        QCOMPARE(classic.fill, accentGradientColors(accent));
        QCOMPARE(classic.shadows.size(), 1);
        QCOMPARE(classic.shadows[0].color, withAlpha(Qt::black, 0.06));
        // Round differs from classic in the corners, which the caller passes in, not in the
        // decoration. An unknown style id, as in the next check, falls back to classic as well.
        QCOMPARE(myBubbleDecoration(c, false, "round"), classic);
        QCOMPARE(myBubbleDecoration(c, false, "sparkly"), classic);
        // The second argument turns on the highlight. The list holds a single shadow, so the
        // accent glow takes the place of the black one and is not added to it.
        QCOMPARE(myBubbleDecoration(c, true, "classic").shadows,
                 (QList<BoxShadow>{{withAlpha(accent, 0.55), {0, 0}, 16, 1}}));

        QCOMPARE(myBubbleDecoration(c, false, "flat").fill, QList<QColor>{accent});
        QVERIFY(myBubbleDecoration(c, false, "flat").shadows.isEmpty());

        const BoxDecoration glass = myBubbleDecoration(c, false, "glass");
        QCOMPARE(glass.fill, QList<QColor>{withAlpha(accent, 0.72)});
        // The border is optional, and the check reads it directly, so glass has to set one.
        QCOMPARE(*glass.borderColor, withAlpha(Qt::white, 0.28));
        QCOMPARE(glass.shadows, (QList<BoxShadow>{{withAlpha(accent, 0.25), {0, 4}, 14, 0}}));
        QCOMPARE(myBubbleDecoration(c, true, "glass").shadows.size(), 1); // only the highlight

        QCOMPARE(myBubbleDecoration(c, false, "neon").shadows[0].blur, 12.0);
        QCOMPARE(myBubbleDecoration(c, true, "neon").shadows[0].color, withAlpha(accent, 0.80));

        const BoxDecoration aurora = myBubbleDecoration(c, false, "aurora");
        QCOMPARE(aurora.fill.size(), 3);
        // The middle colour is the accent with its hue turned by 40 degrees, here from about 217
        // to 257. Rounding to 8-bit channels moves the hue slightly, hence the margin of 1.5.
        QVERIFY(qAbs(toHsl(aurora.fill[1]).h - (toHsl(accent).h + 40)) < 1.5);
        QVERIFY(aurora.shadows.isEmpty());

        // The other person's bubble: aurora and round look like classic.
        const BoxDecoration other = otherBubbleDecoration(dark, c, false, "classic");
        // The other person's bubble is filled from the theme it is given, not with the accent
        // gradient.
        QCOMPARE(other.fill, QList<QColor>{dark.surface});
        QCOMPARE(otherBubbleDecoration(dark, c, false, "aurora"), other);
        QCOMPARE(*otherBubbleDecoration(dark, c, false, "glass").borderColor, withAlpha(Qt::white, 0.20));
        // Neon still brings the accent in for the other person, but only through the border.
        QCOMPARE(*otherBubbleDecoration(dark, c, false, "neon").borderColor, withAlpha(accent, 0.35));
        QVERIFY(otherBubbleDecoration(dark, c, false, "flat").shadows.isEmpty());
    }

    void iconTints_data() {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QRgb>("tint");
        QTest::newRow("delete") << uint(icons::trash) << 0xFFEF4444u;
        QTest::newRow("listed twice in red") << uint(icons::userMinus) << 0xFFEF4444u;
        // An icon wanted in two colours gets one of them: amber takes precedence, so the order of
        // the entries matters.
        QTest::newRow("sparkles amber before sky") << uint(icons::sparkle) << 0xFFF5A60Bu;
        QTest::newRow("check, bold shares fill") << uint(icons::checkCircle) << 0xFF22C55Eu;
        QTest::newRow("verified") << uint(icons::sealCheck) << 0xFF0EA5E9u;
        QTest::newRow("search") << uint(icons::magnifyingGlass) << 0xFF3B82F6u;
        QTest::newRow("account") << uint(icons::lock) << 0xFF6366F1u;
        QTest::newRow("wallpapers twice in purple") << uint(icons::imageSquare) << 0xFFA855F7u;
        QTest::newRow("stories") << uint(icons::circleDashed) << 0xFFEC4899u;
        QTest::newRow("select") << uint(icons::listChecks) << 0xFF64748Bu;
        QTest::newRow("orange") << uint(icons::pushPin) << 0xFFF97316u;
        QTest::newRow("teal") << uint(icons::deviceMobile) << 0xFF14B8A6u;
    }
    void iconTints() {
        QFETCH(uint, code);
        QFETCH(QRgb, tint);
        // The tint belongs to the icon's code and not to its weight, so the bold and the filled
        // form have to give the same colour.
        QCOMPARE(iconTint(bold(code)), std::optional<QRgb>(tint));
        QCOMPARE(iconTint(fill(code)), std::optional<QRgb>(tint));
    }

    void iconTintTableShape() {
        // The count changes whenever an icon is added to or removed from the table, and this
        // number has to change with it.
        QCOMPARE(iconTintCount(), 105);
        // A code that is not in the table gives no tint at all instead of a default colour.
        QCOMPARE(iconTint(0xE000), std::nullopt);
        QVERIFY(*iconTint(icons::crown) != 0xFFF59E0Bu); // the table's own amber
    }

    void phosphorGlyphsRenderByCodePoint() {
        const QFont fillFont = iconFont(GlyphWeight::Fill, 32);
        const QFont boldFont = iconFont(GlyphWeight::Bold, 32);
        QVERIFY(QFontMetrics(fillFont).inFontUcs4(icons::checkCircle));
        QVERIFY(QFontMetrics(boldFont).inFontUcs4(icons::checkCircle));
        // The two weights are separate font families and not one family with a weight set, so
        // asking for the wrong one would draw the other shape.
        QVERIFY(fillFont.family() != boldFont.family());

        const QImage filled = glyphPixmap(fill(icons::checkCircle), 48, Qt::black).toImage();
        const QImage outlined = glyphPixmap(bold(icons::checkCircle), 48, Qt::black).toImage();
        // A filled check circle covers far more of its square than the outlined one, and both draw.
        QVERIFY(paintedPixels(outlined) > 100);
        // The product is taken before the division, so the factor really is 1.5: for 400 outlined
        // pixels the filled icon needs more than 600. Written as 3 / 2 alone, integer division
        // would make it 1.
        QVERIFY(paintedPixels(filled) > paintedPixels(outlined) * 3 / 2);
        // In a picture 48 wide, x = 24 is the middle and y = 8 lies near the top. The mask drops
        // the alpha byte, so just the colour is compared with black.
        QCOMPARE(QColor(filled.pixel(24, 8)).rgb() & 0xFFFFFF, 0u); // inside the disc, above the check
    }
};

QUORVANE_TEST(ThemeTest)
#include "theme_test.moc"
