/*
 * Derives colours, text styles and bubble decorations from the accent, style and font settings in
 * AppState. One Theme sits in a process-wide slot: Theme::current builds a dark one on first use,
 * and Theme::setCurrent replaces it and then signals ThemeNotifier. A Theme is a snapshot, so a
 * changed setting reaches it only through a new buildTheme and setCurrent, whereas accentColor and
 * the bubble functions read AppState at each call. The colour arithmetic goes through HSL, so
 * shades and turned hues are derived from one accent.
 */
#include "ui/theme.h"
#include "core/app_state.h"
#include "core/process_wide.h"
#include "ui/fonts.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <memory>

// ------------------------------------------------------------------ palettes

const Palette& paletteOf(const QString& styleId) {
    static const QHash<QString, Palette> table = {
        {"default", {0xFF0A0B0F, 0xFF15171E, 0xFFF5F6F9, 0xFFFFFFFF}},
        {"amoled", {0xFF000000, 0xFF0F0F12, 0xFFFFFFFF, 0xFFF1F2F5}},
        {"soft", {0xFF14120F, 0xFF1F1C18, 0xFFF7F3EE, 0xFFFFFCF8}},
        {"midnight", {0xFF070B1A, 0xFF111833, 0xFFEEF2FF, 0xFFFFFFFF}},
        {"ocean", {0xFF041417, 0xFF0B2328, 0xFFEAF7F8, 0xFFFFFFFF}},
        {"forest", {0xFF07120C, 0xFF102018, 0xFFEEF6F0, 0xFFFFFFFF}},
        {"sunset", {0xFF150A14, 0xFF241425, 0xFFFBEFF3, 0xFFFFFFFF}},
        {"sakura", {0xFF170C12, 0xFF261520, 0xFFFFF1F5, 0xFFFFFFFF}},
        {"cyber", {0xFF07040F, 0xFF140C24, 0xFFF3EEFF, 0xFFFFFFFF}},
        {"mocha", {0xFF120D0A, 0xFF211914, 0xFFF6EFE9, 0xFFFFFBF7}},
    };
    const auto it = table.constFind(styleId);
    // An unknown id gets the "default" palette, so that entry must stay in the table: its lookup
    // is dereferenced unchecked. The reference points into a static table and outlives the call.
    return it != table.constEnd() ? *it : *table.constFind(QStringLiteral("default"));
}

// ------------------------------------------------------------------ colour arithmetic

Hsl toHsl(const QColor& colour) {
    const QColor c = colour.toRgb();
    const double r = c.red() / 255.0, g = c.green() / 255.0, b = c.blue() / 255.0;
    const double maxC = std::max({r, g, b}), minC = std::min({r, g, b});
    const double delta = maxC - minC;
    Hsl out;
    out.a = c.alpha() / 255.0;
    out.l = (maxC + minC) / 2;
    // For a grey the hue has no meaning and the divisions below would be by zero, so hue and
    // saturation keep their initial values.
    if (delta == 0) return out;
    if (maxC == r)
        out.h = 60 * std::fmod((g - b) / delta, 6.0);
    else if (maxC == g)
        out.h = 60 * ((b - r) / delta + 2);
    else
        out.h = 60 * ((r - g) / delta + 4);
    // fmod keeps the sign, so a red with more blue than green comes out negative: r 1, g 0, b 0.5
    // gives -30, which becomes 330.
    if (out.h < 0) out.h += 360;
    out.s = out.l == 1.0 ? 0.0 : std::clamp(delta / (1 - std::abs(2 * out.l - 1)), 0.0, 1.0);
    return out;
}

QColor fromHsl(const Hsl& hsl) {
    // Worked example: hue 210, saturation 0.5, lightness 0.4 give chroma 0.4, sector 3.5 and x
    // 0.2. That sector sets g to 0.2 and b to 0.4; adding m, which is 0.2, yields 51, 102, 153.
    const double chroma = (1 - std::abs(2 * hsl.l - 1)) * hsl.s;
    // The double fmod brings negative hues into range too: -30 becomes 330, sector 5.5.
    const double h = std::fmod(std::fmod(hsl.h, 360.0) + 360.0, 360.0) / 60;
    const double x = chroma * (1 - std::abs(std::fmod(h, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (h < 1)
        r = chroma, g = x;
    else if (h < 2)
        r = x, g = chroma;
    else if (h < 3)
        g = chroma, b = x;
    else if (h < 4)
        g = x, b = chroma;
    else if (h < 5)
        r = x, b = chroma;
    else
        r = chroma, b = x;
    const double m = hsl.l - chroma / 2;
    auto channel = [](double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); };
    return QColor(channel(r + m), channel(g + m), channel(b + m), channel(hsl.a));
}

// Replaces the alpha and ignores the one the colour had; 0.5 becomes 128 of 255. Use
// withAlphaScaled to keep existing transparency in the result.
QColor withAlpha(QColor c, double opacity) {
    c.setAlpha(std::clamp(int(std::lround(opacity * 255)), 0, 255));
    return c;
}

// Multiplies the existing alpha, so a half transparent colour with factor 0.5 ends at about a
// quarter. The clamp means a factor above 1 cannot make it more opaque.
QColor withAlphaScaled(const QColor& c, double factor) {
    return withAlpha(c, c.alphaF() * std::clamp(factor, 0.0, 1.0));
}

QColor withLightness(const QColor& c, double lightness) {
    Hsl hsl = toHsl(c);
    hsl.l = std::clamp(lightness, 0.0, 1.0);
    return fromHsl(hsl);
}

QColor lighten(const QColor& c, double amount) {
    return withLightness(c, toHsl(c).l + amount);
}

// The hue wraps in both directions, so 350 turned by 40 is 30. A grey stays as it is because its
// chroma is zero.
QColor turnHue(const QColor& c, double degrees) {
    Hsl hsl = toHsl(c);
    hsl.h = std::fmod(std::fmod(hsl.h + degrees, 360.0) + 360.0, 360.0);
    return fromHsl(hsl);
}

// ------------------------------------------------------------------ fonts

void setFontPixels(QFont& font, double px) {
    // Converts at 96 pixels to 72 points per inch, so 14 px is 10.5 pt. Zero or less leaves the
    // size unchanged, since QFont rejects such point sizes.
    if (px > 0) font.setPointSizeF(px * 72.0 / 96.0);
}

// Resolves a spec against the chosen font, using Manrope when that family is not available.
// Without a colour in the spec it asks Theme::current, so code that runs during a theme build has
// to pass one.
TextStyle appFont(const FontSpec& spec) {
    const QString wanted = AppState::instance().fontEff();
    const QString family = fontFamilyAvailable(wanted) ? wanted : QStringLiteral("Manrope");
    QFont font;
    // Qt looks for a glyph in this order, so the emoji font comes last and serves characters the
    // text families lack.
    font.setFamilies({family, QStringLiteral("Manrope"), QStringLiteral("Noto Color Emoji")});
    setFontPixels(font, spec.fontSize.value_or(14));
    if (spec.fontWeight) font.setWeight(QFont::Weight(std::clamp(*spec.fontWeight, 100, 900)));
    if (spec.letterSpacing) font.setLetterSpacing(QFont::AbsoluteSpacing, *spec.letterSpacing);
    TextStyle style;
    style.font = font;
    style.color = spec.color ? *spec.color : Theme::current().onSurface;
    style.height = spec.height.value_or(0);
    return style;
}

// ------------------------------------------------------------------ themes

namespace {

constexpr QRgb kLightText = 0xFF14161B;
constexpr QRgb kDarkText = 0xFFF5F6F8;
constexpr QRgb kLightSubtle = 0xFF6B7280;
constexpr QRgb kDarkSubtle = 0xFF8A8F9C;
constexpr QRgb kLightSnack = 0xFF1F2330;
constexpr QRgb kDarkSnack = 0xFF23262F;

std::unique_ptr<Theme>& currentSlot() {
    static std::unique_ptr<Theme> slot;
    return slot;
}

} // namespace

// Accent and brightness come from the arguments, but palette and font are read from AppState, so
// those settings must be up to date before the call.
Theme buildTheme(QRgb accent, Brightness brightness) {
    const bool dark = brightness == Brightness::Dark;
    const Palette& palette = paletteOf(AppState::instance().themeStyleEff());
    Theme t;
    t.brightness = brightness;
    t.accent = QColor::fromRgba(accent);
    t.onAccent = Qt::white;
    t.background = QColor::fromRgba(dark ? palette.darkBackground : palette.lightBackground);
    t.surface = QColor::fromRgba(dark ? palette.darkSurface : palette.lightSurface);
    t.onSurface = QColor::fromRgba(dark ? kDarkText : kLightText);
    t.onSurfaceVariant = QColor::fromRgba(dark ? kDarkSubtle : kLightSubtle);
    t.error = QColor::fromRgba(dark ? 0xFFFFB4AB : 0xFFBA1A1A);
    // Outline, selection and the inactive slider derive from colours set above, so they have to
    // come after them.
    t.outline = withAlpha(t.onSurfaceVariant, 0.5);
    t.hairline = withAlpha(dark ? Qt::white : Qt::black, 0.06);
    t.selection = withAlpha(t.accent, 0.30);
    t.sliderInactive = withAlpha(t.accent, 0.20);
    t.snackBarBackground = QColor::fromRgba(dark ? kDarkSnack : kLightSnack);
    t.tooltipBackground = QColor::fromRgba(0xFF23262F);
    t.scrim = QColor(0, 0, 0, 138);

    // Captures the theme by reference, so the colours must be filled in before the first style is
    // made.
    auto style = [&](FontSpec spec) {
        if (!spec.color)
            spec.color = t.onSurface; // also keeps appFont from asking for a theme still being built
        return appFont(spec);
    };
    t.body = style({.fontSize = 14});
    t.display = style({.fontSize = 32, .fontWeight = 700});
    t.appBarTitle = style({.color = t.onSurface, .fontSize = 21, .fontWeight = 700, .letterSpacing = -0.3});
    t.snackBar = style({.color = QColor(Qt::white), .fontSize = 14, .fontWeight = 600});
    t.dialogTitle = style({.color = t.onSurface, .fontSize = 19, .fontWeight = 700});
    t.dialogContent = style({.color = t.onSurfaceVariant, .fontSize = 15, .height = 1.4});
    // No size is given here, so appFont's default of 14 applies.
    t.popupMenu = style({.color = t.onSurface, .fontWeight = 600});
    t.listTitle = style({.color = t.onSurface, .fontSize = 15.5, .fontWeight = 600});
    t.listSubtitle = style({.color = t.onSurfaceVariant, .fontSize = 13});
    t.textButton = style({.color = t.accent, .fontSize = 15, .fontWeight = 700});
    t.filledButton = style({.color = QColor(Qt::white), .fontSize = 15, .fontWeight = 700});
    t.tooltip = style({.color = QColor(Qt::white), .fontSize = 13});
    t.fieldHint = style({.color = t.onSurfaceVariant, .fontSize = 15});
    return t;
}

const Theme& Theme::current() {
    auto& slot = currentSlot();
    // The slot stays empty until buildTheme returns, so a call to current() from inside the build
    // would start another one and recurse without end.
    if (!slot) slot = std::make_unique<Theme>(buildTheme(AppState::instance().accent(), Brightness::Dark));
    return *slot;
}

void Theme::setCurrent(const Theme& theme) {
    // The copy is complete before the old theme is destroyed, so passing Theme::current() itself
    // works. References obtained from current() earlier dangle afterwards. The slot is filled
    // before the signal, so listeners already read the new theme.
    currentSlot() = std::make_unique<Theme>(theme);
    Q_EMIT ThemeNotifier::instance().changed();
}

ThemeNotifier& ThemeNotifier::instance() {
    static const auto notifier = processwide::keep(new ThemeNotifier);
    return *notifier;
}

// ------------------------------------------------------------------ helpers

QColor accentColor() {
    return QColor::fromRgba(AppState::instance().accent());
}

QColor subtleText(const Theme& theme) {
    // A default-constructed QColor is invalid, so a theme that leaves the subtle colour unset
    // falls back to the main text colour.
    return theme.onSurfaceVariant.isValid() ? theme.onSurfaceVariant : theme.onSurface;
}

QColor cardColor(const Theme& theme) {
    return theme.surface;
}

QColor hairline(const Theme& theme) {
    return theme.hairline;
}

QList<QColor> accentGradientColors(const QColor& color) {
    return {color, lighten(color, 0.13)};
}

QLinearGradient accentGradient(const QColor& color, const QRectF& rect) {
    // The gradient uses the coordinates of the rectangle, so pass the one that will be painted, in
    // the painter's coordinates.
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    const QList<QColor> colours = accentGradientColors(color);
    g.setColorAt(0, colours[0]);
    g.setColorAt(1, colours[1]);
    return g;
}

QList<QColor> premiumGradientColors() {
    return {QColor::fromRgba(0xFFFF8A00), QColor::fromRgba(0xFFFFC53D), QColor::fromRgba(0xFFB65CFF)};
}

QLinearGradient premiumGradient(const QRectF& rect) {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    const QList<QColor> colours = premiumGradientColors();
    // Spreads the stops evenly from 0 to 1: three colours land at 0, 0.5 and 1. The divisor needs
    // at least two colours.
    for (int i = 0; i < colours.size(); ++i)
        g.setColorAt(double(i) / (colours.size() - 1), colours[i]);
    return g;
}

int avatarHue(qint64 hash) {
    // |h| in unsigned arithmetic, so the most negative value has a magnitude too.
    const quint64 magnitude = hash < 0 ? quint64(0) - quint64(hash) : quint64(hash);
    // Opposite hashes share a hue: -30 and 30 both give 30.
    return int(magnitude % 360);
}

QColor avatarColor(const QString& name) {
    quint64 h = 0; // wraps like a signed 64-bit value without undefined behaviour
    for (const QChar c : name)
        h = h * 31u + c.unicode();
    // The hue depends only on the UTF-16 units of the name, so equal names match across runs. "Al"
    // hashes to 65 * 31 + 108 = 2123, hue 323; an empty name gets hue 0.
    return fromHsl({double(avatarHue(qint64(h))), 0.45, 0.55, 1.0});
}

// ------------------------------------------------------------------ bubbles

double bubbleRadiusEff() {
    const AppState& s = AppState::instance();
    // The "round" style fixes the radius at 24 and ignores the user's own setting.
    return s.bubbleStyleEff() == QLatin1String("round") ? 24.0 : s.bubbleRadius();
}

namespace {

QList<BoxShadow> highlightShadow(const QColor& accent, bool highlighted) {
    if (!highlighted) return {};
    return {BoxShadow{withAlpha(accent, 0.55), QPointF(0, 0), 16, 1}};
}

} // namespace

BoxDecoration myBubbleDecoration(const Corners& corners, bool highlighted, std::optional<QString> style) {
    // A given style overrides the stored one. An id that matches no branch below gets the accent
    // gradient.
    const QString id = style.value_or(AppState::instance().bubbleStyleEff());
    const QColor accent = accentColor();
    BoxDecoration d;
    d.corners = corners;
    d.shadows = highlightShadow(accent, highlighted);
    if (id == QLatin1String("flat")) {
        d.fill = {accent};
    } else if (id == QLatin1String("glass")) {
        d.fill = {withAlpha(accent, 0.72)};
        d.borderColor = withAlpha(Qt::white, 0.28);
        d.borderWidth = 1;
        // Resting shadows are set only when not highlighted, as the assignment would otherwise
        // replace the glow chosen above. Neon differs: it replaces the glow with a stronger one of
        // its own.
        if (!highlighted) d.shadows = {BoxShadow{withAlpha(accent, 0.25), QPointF(0, 4), 14, 0}};
    } else if (id == QLatin1String("neon")) {
        d.fill = {QColor::fromRgba(0xFF0B0B14)};
        d.borderColor = accent;
        d.borderWidth = 1.4;
        d.shadows = {highlighted ? BoxShadow{withAlpha(accent, 0.80), QPointF(0, 0), 20, 0}
                                 : BoxShadow{withAlpha(accent, 0.45), QPointF(0, 0), 12, 0}};
    } else if (id == QLatin1String("aurora")) {
        // The third colour is slightly lighter than the accent but capped at 0.85: lightness 0.5
        // becomes 0.58, while 0.9 drops to 0.85.
        const QColor third =
            withLightness(turnHue(accent, 90), std::clamp(toHsl(accent).l + 0.08, 0.0, 0.85));
        d.fill = {accent, turnHue(accent, 40), third};
    } else {
        d.fill = accentGradientColors(accent);
        if (!highlighted) d.shadows = {BoxShadow{withAlpha(Qt::black, 0.06), QPointF(0, 1), 3, 0}};
    }
    return d;
}

// Fills come from the theme passed in, but the accent for glow and neon border comes from
// AppState. "aurora" has no branch here and ends in the last one, like an unknown id.
BoxDecoration otherBubbleDecoration(const Theme& theme, const Corners& corners, bool highlighted,
                                    std::optional<QString> style) {
    const QString id = style.value_or(AppState::instance().bubbleStyleEff());
    const QColor accent = accentColor();
    BoxDecoration d;
    d.corners = corners;
    d.shadows = highlightShadow(accent, highlighted);
    if (id == QLatin1String("glass")) {
        // Sets the alpha outright, so any transparency of the card colour itself is lost.
        d.fill = {withAlpha(cardColor(theme), 0.62)};
        d.borderColor = withAlpha(theme.isDark() ? Qt::white : Qt::black, 0.20);
        d.borderWidth = 1;
    } else if (id == QLatin1String("neon")) {
        d.fill = {cardColor(theme)};
        d.borderColor = withAlpha(accent, 0.35);
        d.borderWidth = 1;
    } else if (id == QLatin1String("flat")) {
        d.fill = {cardColor(theme)};
    } else {
        d.fill = {cardColor(theme)};
        if (!highlighted) d.shadows = {BoxShadow{withAlpha(Qt::black, 0.05), QPointF(0, 1), 3, 0}};
    }
    return d;
}

bool motionEnabled() {
    const AppState& s = AppState::instance();
    // Energy saving wins over the animation setting: motion needs the first off and the second on.
    return s.animations() && !s.energySaving();
}
