// The painters of the gift artwork, as plain values: what moves behind the gift, what moves in front
// of it, and the symbol rings of a unique gift. Each draws a pure function of its fields, so one phase
// always gives the same picture; the reveal and the particles reuse the sparkle star.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

// A four-pointed star with arms 2q long and inward-curved sides, filled.
void paintGiftSparkle(QPainter& painter, QPointF centre, double q, const QColor& color);

// Three sparkles going round an ellipse once per cycle: the half behind the gift (top) or in front of it.
void paintGiftOrbit(QPainter& painter, QSizeF size, double t, bool front);

// The colours of the colour look: the gift's own `colors` (two texts at least), else the gift's
// table entry, else gold for a legendary gift, else the accent and the accent darkened to 0.35.
QList<QColor> giftArtColours(const QJsonObject& gift, const QColor& accent);
// The backdrop colours of a unique look; the accent and a near-black without any.
QList<QColor> giftUniqueColours(const QJsonObject& unique, const QColor& accent);

// Behind the gift: halo, and by rarity the sheen ring, rays, rising particles or the back of the orbit.
struct GiftFx {
    double t = 0;
    QString rarity;
    qint64 seed = 0;
    void paint(QPainter& painter, QSizeF size) const;
    bool operator==(const GiftFx&) const = default;
};

// In front of the gift: the front of the orbit, the shine sweep, twinkles.
struct GiftFront {
    double t = 0;
    QString rarity;
    qint64 seed = 0;
    void paint(QPainter& painter, QSizeF size) const;
    bool operator==(const GiftFront&) const = default;
};

// Two rings of the pattern's symbol turning in opposite directions, each symbol pulsing.
struct PatternRings {
    double t = 0;
    QString symbol;
    double size = 0;
    void paint(QPainter& painter) const;
    bool operator==(const PatternRings&) const = default;

    // The laid-out symbols are shared by every unique gift; the store is emptied when it would hold more
    // than this, so a long session of many symbols cannot grow it without end.
    static constexpr int kCacheLimit = 64;
    static int cacheSize();
    static void clearCache();
};
