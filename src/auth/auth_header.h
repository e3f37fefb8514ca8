// The header of the sign-in pages: a floating accent tile with the logo or an icon, a large title and a
// subtitle, all centred.
#pragma once

#include "ui/glyph.h"
#include "ui/painting.h"

#include <QString>
#include <QWidget>
#include <optional>

class Halo;
class QVariantAnimation;
class TextLabel;

class AuthHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTileSize = 92;
    static constexpr double kTileRadius = 30;
    static constexpr double kFloatHeight = 6;
    static constexpr int kFloatMs = 2400;
    // How far the tile's shadow reaches past the tile's box at most (blur, offset and float together).
    static constexpr int kShadowBleed = 86;

    AuthHeader(const QString& title, const QString& subtitle, std::optional<Glyph> icon = std::nullopt,
               QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    std::optional<Glyph> icon() const { return m_icon; }
    // The tile's float, after the easing: 0 at rest, 1 at the top.
    double floatValue() const { return m_float; }
    bool isFloating() const { return m_animation != nullptr; }
    // The tile's shadow at a float value.
    static BoxShadow tileShadow(const QColor& accent, double t);
    QRectF tileRect() const;

private:
    class Tile;

    void setFloat(double progress);
    void paintTileShadow(QPainter& painter, const QRectF& box) const;

    std::optional<Glyph> m_icon;
    QString m_subtitleText;
    Tile* m_tile;
    TextLabel* m_title;
    TextLabel* m_subtitle;
    Halo* m_halo;
    QVariantAnimation* m_animation = nullptr;
    double m_float = 0;
    int m_paintedStep = 0;
};
