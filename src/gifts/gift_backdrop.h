// The painted background of a gift with a style of its own, the light band that sweeps over some looks,
// and the pre-blurred sprites every glowing shape of these pictures is drawn from. Painting is a pure
// function of the fields: the same fields give the same pixels.
#pragma once

#include <QColor>
#include <QPointF>
#include <QStaticText>
#include <QString>

class QPainter;

inline constexpr double kGiftTau = 6.283185307179586;
// x − floor(x).
double giftFrac(double x);
// A straight mix of two colours, channel by channel (alpha included); 0 gives `a`.
QColor giftMix(const QColor& a, const QColor& b, double t);

// The diagonal light band: it crosses the square twice per turn of the clock `t`.
void giftSweep(QPainter& painter, double size, double t, double alpha);

// Sprites: the shape is rasterised and blurred once per radius, blur and colour, then kept in one small
// process-wide cache (bounded by memory), so no frame blurs anything. Drawn at the colour's alpha.
// `solid`: the sharp shape stays inside its blurred halo.
void giftDrawBlurredDisc(QPainter& painter, const QPointF& centre, double radius, double sigma,
                         const QColor& color, bool solid);
void giftDrawBlurredRing(QPainter& painter, const QPointF& centre, double radius, double width, double sigma,
                         const QColor& color, bool solid);
// A rounded square of side `side` whose top-left corner is at `topLeft`.
void giftDrawBlurredRoundedSquare(QPainter& painter, const QPointF& topLeft, double side, double corner,
                                  double sigma, const QColor& color);
// How many sprites are kept now.
int giftSpriteCacheCount();
// How many sprites were blurred so far; frames that only move what is kept add none.
int giftSpritesMade();

// A text laid out once, with the colour it is drawn in (emoji keep their own).
struct GiftGlyph {
    QStaticText text;
    QColor color;
    QFont font;
    // Draws it centred at `centre`.
    void drawCentred(QPainter& painter, const QPointF& centre) const;
};
// The fonts of the gift pictures' symbols: the interface family, then colour emoji.
QFont giftSymbolFont(double pixelSize);

struct GiftBackdrop {
    QString kind;
    double t = 0;
    QColor c1;
    QColor c2;
    qint64 seed = 0;
    bool dark = false;
    QString symbol;

    // Paints `kind` over the square of side `size` at the painter's origin.
    void paint(QPainter& painter, double size) const;

    // The laid-out symbol of that colour and font size, kept per symbol, rounded size and colour. The
    // store is emptied when a lookup finds it past 64 entries, so symbols from the server cannot grow it.
    static GiftGlyph glyph(const QString& symbol, const QColor& color, double size);
    static int glyphCount();
    static constexpr int kGlyphLimit = 64;
};
