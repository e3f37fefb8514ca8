// The square icon plate of settings-style rows, in the icon style of the settings (or a given one).
#pragma once

#include "ui/glyph.h"
#include "ui/painting.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class Halo;
struct Theme;

// How one plate is drawn: its box (fill, border, shadows), the icon's colour and an optional glow.
struct IconPlateLook {
    BoxDecoration plate;
    QColor iconColor;
    std::optional<QColor> glow;
    double glowBlur = 0;
    double iconSize = 0;
};

struct IconPlate {
    Glyph icon;
    double size = 38;
    std::optional<QColor> color;
    bool danger = false;
    std::optional<QString> styleId; // none: the icon style of the settings
};

IconPlateLook iconPlateLook(const IconPlate& plate, const Theme& theme);
// The plate without its shadows (the halo beside it draws them) and the icon with its glow.
void paintIconPlate(QPainter& painter, const QRectF& rect, Glyph icon, const IconPlateLook& look);

// The glyph's glow: a blurred copy in the colour, centred in the rectangle like paintGlyph, kept in the
// shared store of blurred pictures.
void paintGlyphGlow(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color, double size,
                    double blur);

class IconTile : public QWidget {
    Q_OBJECT
public:
    explicit IconTile(const IconPlate& plate, QWidget* parent = nullptr);

    void setPlate(const IconPlate& plate);
    const IconPlate& plate() const { return m_plate; }
    IconPlateLook look() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconPlate m_plate;
    Halo* m_halo = nullptr;
};
