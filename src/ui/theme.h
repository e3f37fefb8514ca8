// The application's look: palettes per theme style, the light and dark themes built from the accent,
// the current theme with its change signal, and the colour helpers every control uses.
#pragma once

#include "ui/painting.h"

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QMargins>
#include <QObject>
#include <QString>
#include <optional>

enum class Brightness { Light, Dark };

// The four colours of one theme style. Background: pages and app bars; surface: cards, dialogs,
// menus and text fields.
struct Palette {
    QRgb darkBackground;
    QRgb darkSurface;
    QRgb lightBackground;
    QRgb lightSurface;
};

// The palette of a theme style id; an unknown id gets the "default" row.
const Palette& paletteOf(const QString& styleId);

constexpr QRgb kDangerRed = 0xFFF43F5E;

// ---- colour arithmetic (HSL conversions keep the alpha) ----
struct Hsl {
    double h = 0; // degrees, 0..360
    double s = 0; // 0..1
    double l = 0; // 0..1
    double a = 1; // 0..1
};
Hsl toHsl(const QColor& c);
QColor fromHsl(const Hsl& hsl);
// The colour with its alpha replaced by the opacity (not multiplied).
QColor withAlpha(QColor c, double opacity);
// The colour with its own alpha multiplied by the factor (clamped to 0..1), as while fading in or out.
QColor withAlphaScaled(const QColor& c, double factor);
QColor withLightness(const QColor& c, double lightness); // clamped to 0..1
QColor lighten(const QColor& c, double amount);          // lightness raised, clamped to 0..1
QColor turnHue(const QColor& c, double degrees);         // wraps modulo 360

// A text style: font (family, size, weight, spacing), colour and line height factor (0: the font's).
struct TextStyle {
    QFont font;
    QColor color;
    double height = 0;
};

struct FontSpec {
    std::optional<QColor> color;
    std::optional<double> fontSize; // logical pixels
    std::optional<int> fontWeight;  // 100..900
    std::optional<double> height;
    std::optional<double> letterSpacing; // logical pixels
};

// A text style in the effective font family, or Manrope when that family is not available.
TextStyle appFont(const FontSpec& spec = {});
// Sets a font size in logical pixels, fractions kept.
void setFontPixels(QFont& font, double px);

struct Theme {
    Brightness brightness = Brightness::Dark;
    bool isDark() const { return brightness == Brightness::Dark; }

    QColor accent;           // primary
    QColor onAccent;         // text and icons on the accent
    QColor background;       // pages and app bars
    QColor surface;          // cards, dialogs, menus, text fields
    QColor onSurface;        // main text
    QColor onSurfaceVariant; // secondary text
    QColor error;
    QColor outline;
    QColor hairline;
    QColor selection;      // selected text
    QColor sliderInactive; // inactive slider track
    QColor snackBarBackground;
    QColor tooltipBackground;
    QColor scrim; // behind dialogs and sheets

    struct Radii {
        double dialog = 26;
        double snackBar = 16;
        double popupMenu = 16;
        double field = 18;
        double textButton = 12;
        double filledButton = 14;
        double checkbox = 6;
        double tooltip = 10;
    } radii;
    QMargins snackBarMargin{16, 0, 16, 96};
    QMargins fieldPadding{16, 14, 16, 14};
    double fieldFocusWidth = 1.6;

    TextStyle body;    // main text
    TextStyle display; // large headings
    TextStyle appBarTitle;
    TextStyle snackBar;
    TextStyle dialogTitle;
    TextStyle dialogContent;
    TextStyle popupMenu;
    TextStyle listTitle;
    TextStyle listSubtitle;
    TextStyle textButton;
    TextStyle filledButton;
    TextStyle tooltip;
    TextStyle fieldHint;

    // The theme in force for the whole window; before the root view sets one, the dark theme of the
    // current settings.
    static const Theme& current();
    static void setCurrent(const Theme& theme);
};

// Emits changed() whenever the current theme is replaced.
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier& instance();
Q_SIGNALS:
    void changed();
};

// Builds the light or dark theme from the accent and the effective theme style and font.
Theme buildTheme(QRgb accent, Brightness brightness);

// ---- helpers on the current theme ----
// The effective accent of the application state.
QColor accentColor();
QColor subtleText(const Theme& theme = Theme::current());
QColor cardColor(const Theme& theme = Theme::current());
QColor hairline(const Theme& theme = Theme::current());
// The colour, then the same colour 0.13 lighter in HSL.
QList<QColor> accentGradientColors(const QColor& color);
// Those two colours from the rectangle's top-left to its bottom-right corner.
QLinearGradient accentGradient(const QColor& color, const QRectF& rect);
// The fill of premium buttons, badges and banners: orange, gold, violet.
QList<QColor> premiumGradientColors();
// Those three colours from the rectangle's top-left to its bottom-right corner.
QLinearGradient premiumGradient(const QRectF& rect);

// A stable colour for a name (callers pass "?" for an empty one).
QColor avatarColor(const QString& name);
// The hue step of a 64-bit name hash: |h| mod 360, defined for every value.
int avatarHue(qint64 hash);

// ---- message bubbles ----
double bubbleRadiusEff();
BoxDecoration myBubbleDecoration(const Corners& corners, bool highlighted = false,
                                 std::optional<QString> style = std::nullopt);
BoxDecoration otherBubbleDecoration(const Theme& theme, const Corners& corners, bool highlighted = false,
                                    std::optional<QString> style = std::nullopt);

// False while animations are off or energy saving is on: then nothing moves and pages change at once.
bool motionEnabled();
