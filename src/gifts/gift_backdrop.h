// The painted background of a gift with a style of its own, the light band that sweeps over some looks,
// and the pre-blurred sprites every glowing shape of these pictures is drawn from. Painting is a pure
// function of the fields: the same fields give the same pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>
#include <functional>

class QPainter;

inline constexpr double kGiftTau = 6.283185307179586;
// x − floor(x).
double giftFrac(double x);
// A straight mix of two colours, channel by channel (alpha included); 0 gives `a`.
QColor giftMix(const QColor& a, const QColor& b, double t);

// The diagonal light band: it crosses the square twice per turn of the clock `t`.
void giftSweep(QPainter& painter, double size, double t, double alpha);

// A pulsing glow's opacity in steps of 4/255, each gift's steps offset by its seed: the glow past a square
// is repainted only when its step changes, and gifts that pulse together do not all step on one frame.
double giftGlowStep(double alpha, qint64 seed);

// A layer made once per key, reach and pixel ratio at the device's pixels (drawn by `draw` around the
// origin, within `reach` of it), then copied turned by `degrees` about `centre` at `opacity`: a fill that
// only turns or moves costs a copy per frame, not the fill. `key` must name everything `draw` reads.
void giftDrawLayer(QPainter& painter, const QString& key, double reach, const QPointF& centre, double degrees,
                   double opacity, const std::function<void(QPainter&)>& draw);
// Whether the painter draws `at` on a device pixel corner, unturned and unscaled, and blends over what is
// there: a picture made at the device's pixels is then copied unresampled.
bool giftOnPixelGrid(const QPainter& painter, double ratio, const QPointF& at = QPointF(0, 0));
// A picture that does not move, drawn by `draw` over `size` at the painter's origin: made once per key, size
// and pixel ratio, then copied whole. A painter that is turned, scaled or off the pixel grid draws it
// afresh instead. `key` must name everything `draw` reads.
void giftDrawStill(QPainter& painter, const QString& key, const QSizeF& size,
                   const std::function<void(QPainter&)>& draw);
// `degrees` reduced to [0, period): a picture with that symmetry looks the same turned by a period. A turn
// within a millionth of a degree of a period is none, so a loop that ends on a period joins exactly.
double giftTurnWithin(double degrees, double period);

// Sprites: the shape is rasterised and blurred once per radius, blur and colour, then kept in one small
// process-wide cache (bounded by memory), so no frame blurs anything. Drawn at the colour's alpha.
// `solid`: the sharp shape stays inside its blurred halo.
void giftDrawBlurredDisc(QPainter& painter, const QPointF& centre, double radius, double sigma,
                         const QColor& color, bool solid);
void giftDrawBlurredRing(QPainter& painter, const QPointF& centre, double radius, double width, double sigma,
                         const QColor& color, bool solid);
// How many sigmas past its square a square's glow is painted: beyond, a blurred edge keeps under 0.7 % of
// its colour, less than one step of a channel at the glows' strength, and painting it cost a fifth more.
inline constexpr double kGiftSquareGlowReach = 2.5;
// A rounded square of side `side` whose top-left corner is at `topLeft`.
void giftDrawBlurredRoundedSquare(QPainter& painter, const QPointF& topLeft, double side, double corner,
                                  double sigma, const QColor& color);
// Paints what lies under a square of side `size` at the painter's origin (glows, halos), before the square
// is drawn over it. A square that is `opaque` (its rounded shape filled) shows it only in its four corners,
// where it is painted through a plain clip each, so pictures are still copied directly.
void giftPaintUnderSquare(QPainter& painter, double size, bool opaque,
                          const std::function<void(QPainter&)>& paint);
// Whether a backdrop of this kind fills its square opaquely (the soft one is a wash over what lies under).
bool giftBackdropOpaque(const QString& kind);
// The soft shadow a gift casts on the ground: an ellipse filling `box`, darkest (at `alpha`) in its middle
// and fading to nothing at its edge. One small picture is stretched over it.
void giftDrawGroundShade(QPainter& painter, const QRectF& box, double alpha);
// The line of width `width` just inside the rounded square of side `side` at the painter's origin. Drawn
// once per size and colour, then only its bands are copied at the colour's alpha.
void giftDrawSquareBorder(QPainter& painter, double side, double corner, double width, const QColor& color);
// A pixel ratio as part of a cache key: a whole number, which is written much faster than a double.
QString giftRatioKey(double ratio);
// How many sprites are kept now.
int giftSpriteCacheCount();
// How many sprites were blurred so far; frames that only move what is kept add none.
int giftSpritesMade();

// A symbol in the colour it is drawn in (emoji keep their own).
struct GiftGlyph {
    QString symbol;
    QColor color;
    QFont font;
    // Draws it centred at `centre`.
    void drawCentred(QPainter& painter, const QPointF& centre) const;
    // The symbol drawn once at `ratio`, centred in the picture and kept for every thread, so a thread
    // that never laid this text out (and loaded its fonts) only copies it.
    QImage picture(qreal ratio) const;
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

    // The symbol in that colour and font size, kept per symbol, rounded size and colour. The
    // store is emptied when a lookup finds it past 64 entries, so symbols from the server cannot grow it.
    static GiftGlyph glyph(const QString& symbol, const QColor& color, double size);
    static int glyphCount();
    static constexpr int kGlyphLimit = 64;
};
