// The particles of the message effects: how each effect's particles start, how they move and fade, and the
// raster cache that lets emoji particles be drawn as images instead of laying text out every frame.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRandomGenerator>
#include <QSizeF>
#include <QString>

namespace media {

// One particle; every frame derives its place from these start values and the effect's clock.
struct Particle {
    double x = 0;
    double y = 0;
    double vx = 0; // fireworks rocket: the burst x
    double vy = 0; // fireworks rocket: the burst y
    double rot = 0;
    double vr = 0; // coins: spin rate; balloons: tilt bias
    double size = 10;
    double delay = 0;
    double phase = 0; // fireworks rocket -1, shooting star 1, lightning: the bolt's shape seed
    double life = 3;
    double depth = 1;
    QString emoji; // empty: a drawn shape
    QColor color = QColor(0xFFFFFFFF);
};

// A uniform draw between a and b (a may be the larger bound).
double uniform(QRandomGenerator& random, double a, double b);

// The particles of the effect for a window of the given size; an unknown effect has none.
QList<Particle> _make(const QString& effect, QSizeF size, QRandomGenerator& random);

// The place at local time t under linear drag k (1/s) and downward acceleration g (px/s²).
QPointF _drag(const Particle& p, double t, double k, double g);

// The opacity envelope of a particle living L seconds: eased in over fin, out over fout.
double _env(double t, double life, double fin = 0.18, double fout = 0.45);

// Standard cubic Bézier timing curves at x in 0..1.
double cubicBezier(double x1, double y1, double x2, double y2, double x);
double easeOut(double x);      // 0, 0, 0.58, 1
double easeIn(double x);       // 0.42, 0, 1, 1
double easeOutBack(double x);  // 0.175, 0.885, 0.32, 1.275
double easeOutCubic(double x); // 0.215, 0.61, 0.355, 1

// The device pixel size an emoji of the logical size is rasterised at: round(size × ratio), 8..256.
int emojiPixels(double size, double pixelRatio);
// The emoji rasterised at that many pixels, at most 400 × 400. Pure: it may run aside.
QImage renderEmoji(const QString& emoji, int px);

// The emoji rasterised at round(size × ratio) device pixels (8..256), at most 400 × 400, cached for the
// process; the cache is emptied wholesale once it holds more than 160 images.
QImage _emojiImage(const QString& emoji, double size, double pixelRatio);
int emojiCacheSize();
void clearEmojiCache();

} // namespace media
