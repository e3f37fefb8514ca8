/*
 * Turns the description of an icon plate into colours, box and glow for the chosen icon style, and
 * paints the result. iconPlateLook() makes the choices and the paint functions follow the look it
 * returns. IconTile works out its look afresh on each paint, and its halo asks for the same look
 * when it refreshes, so the tile paints plate and icon while the halo paints the shadows.
 */
#include "ui/icon_tile.h"
#include "core/app_state.h"
#include "ui/fonts.h"
#include "ui/icon_tints.h"
#include "ui/theme.h"
#include "ui/halo.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <cmath>

IconPlateLook iconPlateLook(const IconPlate& plate, const Theme& theme) {
    const QString style = plate.styleId.value_or(AppState::instance().iconStyleEff());
    const bool dark = theme.isDark();
    const bool colourful =
        style == QLatin1String("color") || style == QLatin1String("pastel") || style == QLatin1String("glow");
    // A danger plate ignores its own colour, a given colour beats the icon's tint, and an icon
    // without a tint falls back to the accent.
    QColor base;
    if (plate.danger)
        base = QColor::fromRgba(kDangerRed);
    else if (plate.color)
        base = *plate.color;
    else if (colourful) {
        const auto tint = iconTint(plate.icon);
        base = tint ? QColor::fromRgba(*tint) : accentColor();
    } else
        base = accentColor();

    IconPlateLook look;
    // At the default size of 38 the icon is 20.14 and the corner radius 11.78.
    look.iconSize = 0.53 * plate.size;
    look.plate.corners = Corners::all(0.31 * plate.size);
    if (style == QLatin1String("color")) {
        // The first fill colour has 0.12 more lightness than the base, capped at 0.85: 0.5 gives
        // 0.62, 0.8 gives 0.85.
        look.plate.fill = {withLightness(base, std::clamp(toHsl(base).l + 0.12, 0.0, 0.85)), base};
        look.plate.shadows = {BoxShadow{withAlpha(base, dark ? 0.28 : 0.32), QPointF(0, 3), 8, 0}};
        look.iconColor = Qt::white;
    } else if (style == QLatin1String("glow")) {
        look.plate.fill = {withAlpha(base, dark ? 0.10 : 0.08)};
        look.plate.borderColor = withAlpha(base, 0.75);
        look.plate.borderWidth = 1.3;
        look.plate.shadows = {BoxShadow{withAlpha(base, 0.45), QPointF(0, 0), 12, 0}};
        look.iconColor = base;
        look.glow = withAlpha(base, 0.90);
        look.glowBlur = 10;
    } else if (style == QLatin1String("aurora")) {
        // One of seven fixed hue steps per icon, and a second colour 70° further on.
        const double step = 18.0 * double(plate.icon.code % 7);
        // A code with remainder 3 turns the first hue by 54° and the second by 124°.
        const QColor first = turnHue(base, step), second = turnHue(base, step + 70);
        look.plate.fill = {first, second};
        look.plate.shadows = {BoxShadow{withAlpha(second, 0.35), QPointF(0, 3), 10, 0}};
        look.iconColor = Qt::white;
    } else if (style == QLatin1String("mono")) {
        // Only danger changes the colour of this style; a colour given in the plate is not used.
        const QColor c = plate.danger ? QColor::fromRgba(kDangerRed) : theme.onSurface;
        look.plate.fill = {withAlpha(c, 0.07)};
        look.iconColor = withAlpha(c, 0.85);
    } else {
        // Every other style id lands here, pastel included; pastel differs in that its base may
        // come from the icon's tint.
        look.plate.fill = {withAlpha(base, dark ? 0.18 : 0.14)};
        look.iconColor = base;
    }
    return look;
}

void paintGlyphGlow(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color, double size,
                    double blur) {
    if (color.alpha() == 0) return;
    const double sigma = blurSigma(blur);
    const int margin = blurReach(sigma);
    const qreal dpr = std::max<qreal>(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    const double side = size + 2 * margin;
    // The key names everything the picture depends on. Size, blur and ratio are rounded to
    // quarters, so sizes 20.14 and 20.2 both become 81 and share one picture.
    QByteArray key("glyph-glow:");
    key += QByteArray::number(int(glyph.weight)) + ',' + QByteArray::number(uint(glyph.code)) + ',' +
           QByteArray::number(qRound(size * 4)) + ',' + QByteArray::number(qRound(blur * 4)) + ',' +
           QByteArray::number(qRound(dpr * 4)) + ',' + QByteArray::number(color.rgba());
    const QImage image = cachedBlurPicture(key, [&] {
        const int px = int(std::ceil(side * dpr));
        QImage mask(px, px, QImage::Format_Alpha8);
        mask.fill(0);
        {
            QPainter p(&mask);
            p.scale(dpr, dpr);
            paintGlyph(p, QRectF(margin, margin, size, size), glyph, Qt::black, size);
        }
        // The mask is in device pixels, so the blur is scaled by the ratio as well.
        blurAlphaMask(mask, sigma * dpr);
        QImage tinted = tintAlphaMask(mask, color);
        tinted.setDevicePixelRatio(dpr);
        return tinted;
    });
    const QPointF topLeft = rect.center() - QPointF(side / 2, side / 2);
    painter.drawImage(topLeft, image);
}

void paintIconPlate(QPainter& painter, const QRectF& rect, Glyph icon, const IconPlateLook& look) {
    BoxDecoration plate = look.plate;
    plate.shadows.clear();
    paintBox(painter, rect, plate);
    // The glow goes between plate and glyph, so the glyph stays sharp on top.
    if (look.glow) paintGlyphGlow(painter, rect, icon, *look.glow, look.iconSize, look.glowBlur);
    paintGlyph(painter, rect, icon, look.iconColor, look.iconSize);
}

// ------------------------------------------------------------------ IconTile

IconTile::IconTile(const IconPlate& plate, QWidget* parent)
    : QWidget(parent)
    , m_plate(plate) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followLook(this);
    // The Halo constructor already calls this function, so m_plate has to be set before it.
    m_halo = new Halo(this, [this] {
        const IconPlateLook l = look();
        return QList<ShadowShape>{{QRectF(rect()), l.plate.corners, l.plate.shadows}};
    });
}

void IconTile::setPlate(const IconPlate& plate) {
    m_plate = plate;
    // The size hint and the shadows both come from the plate, so layout and halo are told as well.
    updateGeometry();
    update();
    m_halo->refresh();
}

IconPlateLook IconTile::look() const {
    return iconPlateLook(m_plate, Theme::current());
}

QSize IconTile::sizeHint() const {
    const int side = int(std::ceil(m_plate.size));
    return QSize(side, side);
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = m_plate.size;
    const QRectF plate((width() - side) / 2, (height() - side) / 2, side, side);
    paintIconPlate(p, plate, m_plate.icon, look());
}
