/*
 * Registers the fonts embedded in the resources and draws icons as text in them. loadAppFonts()
 * records the family names of the two icon fonts, which iconFont() turns into a QFont for
 * paintGlyph() and, through it, glyphPixmap(). Text families are registered separately, when
 * fontFamilyAvailable() is first asked about them. What was loaded or tried is kept in
 * process-wide statics without a lock, so calls are expected from one thread.
 */
#include "ui/fonts.h"
#include "ui/theme.h"

#include "core/logging.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QPainter>
#include <QRectF>
#include <QSet>

namespace {

// Names as the font files themselves report them; they stay empty until loadAppFonts() has run.
struct IconFamilies {
    QString bold;
    QString fill;
};

IconFamilies& iconFamilies() {
    static IconFamilies families;
    return families;
}

QString firstFamily(int id) {
    const QStringList names = QFontDatabase::applicationFontFamilies(id);
    return names.isEmpty() ? QString() : names.first();
}

} // namespace

void loadAppFonts() {
    static bool loaded = false;
    if (loaded) return;
    // Set before the work, so a font that failed to load is not tried again.
    loaded = true;
    // The text families under families/ load when first asked for (loadBundledFamily).
    QDirIterator it(QStringLiteral(":/assets/fonts"), {"*.ttf", "*.otf", "*.woff", "*.woff2"}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qCWarning(lcUi, "font %s could not be loaded", qPrintable(path));
            continue;
        }
        if (path.endsWith(QLatin1String("Phosphor-Bold.ttf")))
            iconFamilies().bold = firstFamily(id);
        else if (path.endsWith(QLatin1String("Phosphor-Fill.ttf")))
            iconFamilies().fill = firstFamily(id);
    }
}

namespace {

// Registers the built-in files of a family once ("JetBrains Mono" is in JetBrainsMono_<weight>.ttf).
void loadBundledFamily(const QString& family) {
    static QSet<QString> tried;
    if (family.isEmpty() || tried.contains(family)) return;
    // Marked even if no file matches, so an unknown family costs one directory search and no more.
    tried.insert(family);
    // The underscore ends the name: "JetBrains" looks for JetBrains_*.ttf and does not pick up the
    // files of "JetBrains Mono".
    const QString prefix = QString(family).remove(QLatin1Char(' ')) + QLatin1Char('_');
    QDirIterator it(QStringLiteral(":/assets/fonts/families"), {prefix + QStringLiteral("*.ttf")},
                    QDir::Files);
    while (it.hasNext())
        QFontDatabase::addApplicationFont(it.next());
}

} // namespace

bool fontFamilyAvailable(const QString& family) {
    loadAppFonts();
    // Has to precede the query below, which sees a built-in family only once its files are
    // registered.
    loadBundledFamily(family);
    return !family.isEmpty() && QFontDatabase::hasFamily(family);
}

QCoro::Task<> requestFontFamily(QString family) {
    (void)fontFamilyAvailable(family);
    co_return;
}

QFont iconFont(GlyphWeight weight, double pixelSize) {
    loadAppFonts();
    const IconFamilies& f = iconFamilies();
    QFont font(weight == GlyphWeight::Fill ? f.fill : f.bold);
    setFontPixels(font, pixelSize);
    // Without merging, a code point the icon font lacks is not borrowed from some other font.
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QString glyphText(Glyph glyph) {
    const char32_t code = glyph.code;
    // Converting from UCS-4 yields a surrogate pair for a code above U+FFFF, which a single QChar
    // could not hold.
    return QString::fromUcs4(&code, 1);
}

void paintGlyph(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color, double size) {
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(glyph.weight, size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyphText(glyph));
    painter.restore();
}

QPixmap glyphPixmap(Glyph glyph, double size, const QColor& color, qreal devicePixelRatio) {
    // Rounded up so the glyph's square is not cut: size 15 at ratio 1.25 is 18.75, giving 19
    // device pixels.
    const int side = int(std::ceil(size * devicePixelRatio));
    QPixmap pixmap(side, side);
    // Set before the painter opens, so that painting below is in logical pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintGlyph(p, QRectF(0, 0, size, size), glyph, color, size);
    return pixmap;
}

double fontPixels(const QFont& font) {
    // Qt reports -1 here for a font set in points; those are converted at 96 dots per inch, so 12
    // points become 16 pixels.
    if (font.pixelSize() > 0) return font.pixelSize();
    return font.pointSizeF() * 96.0 / 72.0;
}
