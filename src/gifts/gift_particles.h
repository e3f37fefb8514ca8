// The particle effect of a gift with a style of its own, in two layers around the gift: one behind it and
// one in front. Every particle's place and phase comes from the gift's seed and the clock, so the same
// gift shows the same particles at the same moment and the loop joins without a seam.
#pragma once

#include "gifts/gift_backdrop.h"

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

struct GiftParticles {
    QString kind;
    double t = 0;
    QColor c1;
    qint64 seed = 0;
    bool front = false;
    QString symbol;
    bool onBackdrop = true;
    // The colour of a symbol that is not a colour emoji.
    QColor textColor = Qt::white;

    // Which layers an effect draws in.
    static bool inFront(const QString& kind);
    static bool inBack(const QString& kind);

    // Draws this layer's share of `kind` over the square of side `size`; unknown kinds draw nothing.
    void paint(QPainter& painter, double size) const;

    // The colour of the effects that follow the gift's colours.
    QColor ink() const;
    // The twinkle of particle `i`, rising and falling `speed` times per turn.
    double tw(int i, double speed) const;
    // Full inside the picture, falling to 0 at y = -0.05 and y = 1.05.
    static double fade(double y);

    // The laid-out symbol at that font size, kept per symbol and rounded size (its colour is given when
    // drawn); emptied when a lookup finds it past 64 entries.
    static GiftGlyph glyph(const QString& symbol, double size);
    static int glyphCount();
    static constexpr int kGlyphLimit = 64;

    static void heart(QPainter& painter, const QPointF& centre, const QColor& color, double size);
    static void star5(QPainter& painter, const QPointF& centre, const QColor& color, double radius);
};
