// Fonts built into the resources: the text families and the Phosphor icon font (Bold and Fill),
// whose glyphs are addressed by code point.
#pragma once

#include "ui/glyph.h"

#include <QCoroTask>
#include <QFont>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// Registers the icon fonts (and any other font at the top of :/assets/fonts) once; later calls do nothing.
void loadAppFonts();

// True when the family can be drawn (installed on the system or built in); a built-in family is
// registered on its first question.
bool fontFamilyAvailable(const QString& family);

// Makes the family ready when it can be; completes at once on this platform (fonts are local).
// Failures are swallowed: text then falls back to Manrope.
QCoro::Task<> requestFontFamily(QString family);

// The icon font of a weight at a size in logical pixels.
QFont iconFont(GlyphWeight weight, double pixelSize);
// The glyph's code point as text, for a QFont of iconFont().
QString glyphText(Glyph glyph);
// Draws the glyph centred in the rectangle.
void paintGlyph(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color, double size);
// The glyph in a square pixmap of size × size logical pixels.
QPixmap glyphPixmap(Glyph glyph, double size, const QColor& color, qreal devicePixelRatio = 1.0);

// The size of a font in logical pixels, whether it was set in points or pixels.
double fontPixels(const QFont& font);
