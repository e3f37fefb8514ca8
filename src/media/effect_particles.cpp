/*
 * Turns an effect's name, a window size and a random generator into the list of particles that
 * make up the effect, and supplies the motion, fade and easing formulas that give a particle's
 * state at a given time. _make picks one builder by name, and the builder fills in start position,
 * speed, size, delay and life once, so nothing here advances step by step. Builders take their
 * values from the generator in sequence, so adding or reordering a draw changes every later
 * particle for the same seed. Emoji are rendered separately into images, which a process-wide map
 * keeps by emoji and pixel size.
 */
#include "media/effect_particles.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace media {

namespace {

const QList<QColor>& confettiPalette() {
    static const QList<QColor> palette{QColor(0xFFFF3B6B), QColor(0xFFFFA43B), QColor(0xFFFFE53B),
                                       QColor(0xFF3BFF8A), QColor(0xFF3BC4FF), QColor(0xFF8A3BFF),
                                       QColor(0xFFFF6BD6), QColor(0xFFFFFFFF)};
    return palette;
}

// The list must not be empty, as there would be no valid index to read. Repeating an entry raises
// its odds.
template <typename T> T oneOf(QRandomGenerator& random, const QList<T>& items) {
    return items.at(qsizetype(random.bounded(quint32(items.size()))));
}

QColor anyConfettiColour(QRandomGenerator& random) {
    return oneOf(random, confettiPalette());
}

// Two waves: 120 pieces shot from just outside the left and right edges, then 40 that fall from
// above the window. y grows downwards, so the negative angles point up: at -1.4 and speed 1000 a
// left piece gets vx of about 170 and vy of about -985. The right-hand range has a negative
// cosine, which sends those pieces left. The later delays of the second wave make it arrive while
// the first is still in the air.
void confetti(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    for (int i = 0; i < 120; ++i) {
        Particle p;
        const bool left = i % 2 == 0;
        p.x = left ? -6 : w + 6;
        p.y = 0.9 * h;
        const double angle = left ? uniform(r, -1.4, -0.85) : uniform(r, -2.3, -1.75);
        const double speed = uniform(r, 900, 1500);
        p.vx = std::cos(angle) * speed;
        p.vy = std::sin(angle) * speed;
        p.rot = uniform(r, 0, 6);
        p.vr = uniform(r, -8, 8);
        p.size = uniform(r, 7, 13);
        p.delay = uniform(r, 0, 0.18);
        p.phase = uniform(r, 0, 6);
        p.life = uniform(r, 2.6, 3.2);
        p.color = anyConfettiColour(r);
        out.append(p);
    }
    for (int i = 0; i < 40; ++i) {
        Particle p;
        p.x = uniform(r, 0, w);
        p.y = uniform(r, -0.25 * h, -10);
        p.vx = uniform(r, -40, 40);
        p.vy = uniform(r, 40, 120);
        p.rot = uniform(r, 0, 6);
        p.vr = uniform(r, -6, 6);
        p.size = uniform(r, 6, 11);
        p.delay = uniform(r, 0.3, 1.1);
        p.phase = uniform(r, 0, 6);
        p.life = uniform(r, 2.0, 2.4);
        p.color = anyConfettiColour(r);
        out.append(p);
    }
}

void hearts(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    static const QList<QString> kinds{"❤️", "💖", "💕", "💗", "💘", "💓"};
    for (int i = 0; i < 38; ++i) {
        Particle p;
        p.x = w / 2 + uniform(r, -40, 40);
        p.y = 0.62 * h;
        // The range is centred on about -1.57, straight up, so the hearts fan out evenly to both
        // sides.
        const double angle = uniform(r, -2.2, -0.95);
        const double speed = uniform(r, 160, 380);
        p.vx = std::cos(angle) * speed;
        p.vy = std::sin(angle) * speed;
        p.vr = uniform(r, -0.6, 0.6);
        p.size = uniform(r, 22, 44);
        p.delay = uniform(r, 0.1, 1.2);
        p.phase = uniform(r, 0, 6);
        p.life = uniform(r, 1.8, 2.4);
        p.emoji = oneOf(r, kinds);
        out.append(p);
    }
}

// Flames carry an emoji and sparks only a colour. Both start below the bottom edge, so they rise
// into view instead of appearing in the open.
void fire(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    for (int i = 0; i < 30; ++i) {
        Particle p;
        p.x = uniform(r, -10, w + 10);
        p.y = h + 30;
        p.vx = uniform(r, -20, 20);
        p.vy = uniform(r, -560, -360);
        p.size = uniform(r, 26, 52);
        p.delay = uniform(r, 0, 0.9);
        p.phase = uniform(r, 0, 6);
        p.life = uniform(r, 1.3, 1.9);
        p.emoji = QStringLiteral("🔥");
        out.append(p);
    }
    static const QList<QColor> sparks{QColor(0xFFFFD166), QColor(0xFFFF8A3D), QColor(0xFFFFF1B8)};
    for (int i = 0; i < 70; ++i) {
        Particle p;
        p.x = uniform(r, 0, w);
        p.y = h + 10;
        p.vx = uniform(r, -40, 40);
        p.vy = uniform(r, -700, -380);
        p.size = uniform(r, 1.5, 3.5);
        p.delay = uniform(r, 0, 1.6);
        p.phase = uniform(r, 0, 6);
        p.life = uniform(r, 0.9, 1.6);
        p.color = oneOf(r, sparks);
        out.append(p);
    }
}

void snow(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    static const QList<QString> flakes{"❄️", "❅", "❆"};
    for (int i = 0; i < 90; ++i) {
        Particle p;
        // One depth value drives both size and fall speed, so near flakes are larger and faster
        // together. At d = 0.5 a plain dot gets size 12 and an emoji flake 18, and both fall at
        // 130.
        const double d = uniform(r, 0.35, 1.0);
        if (i % 3 == 0) {
            p.emoji = oneOf(r, flakes);
            p.size = 10 + 16 * d;
        } else {
            p.size = 4 + 16 * d;
        }
        p.x = uniform(r, 0, w);
        p.y = uniform(r, -0.7 * h, -20);
        p.vx = uniform(r, -15, 15);
        p.vy = 60 + 140 * d;
        p.vr = uniform(r, -1, 1);
        p.delay = uniform(r, 0, 0.6);
        p.phase = uniform(r, 0, 6);
        p.life = 4.2;
        p.depth = d;
        out.append(p);
    }
}

void balloons(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    // The balloon is listed three times to make it three times as likely as the popper.
    static const QList<QString> kinds{"🎈", "🎈", "🎈", "🎉"};
    for (int i = 0; i < 22; ++i) {
        Particle p;
        p.emoji = oneOf(r, kinds);
        p.x = uniform(r, 0, w);
        p.y = h + 60;
        p.vx = uniform(r, -12, 12);
        p.vy = uniform(r, -260, -170);
        p.vr = uniform(r, -0.3, 0.3);
        p.size = uniform(r, 34, 58);
        p.delay = uniform(r, 0, 1.4);
        p.phase = uniform(r, 0, 6);
        p.life = 4.4;
        out.append(p);
    }
}

// Six bursts start 0.45 s apart, each made of one rocket followed by 54 sparks that share its
// burst point. For k = 2 the rocket leaves at 0.9 s, lives 0.55 s, and its sparks begin at 1.45 s,
// just as it ends. Changing the rocket's life means changing the 0.55 in the sparks' delay too.
void fireworks(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    const QList<QColor>& palette = confettiPalette();
    // Leaves out the last palette entry, white, so a burst's main colour is never white, though
    // its second colour may be.
    const QList<QColor> mains = palette.mid(0, 7);
    for (int k = 0; k < 6; ++k) {
        const QColor c1 = oneOf(r, mains);
        const QColor c2 = oneOf(r, palette);
        const double bx = uniform(r, 0.15 * w, 0.85 * w);
        const double by = uniform(r, 0.14 * h, 0.45 * h);
        Particle rocket;
        rocket.x = bx + uniform(r, -30, 30);
        rocket.y = h + 10;
        // For a rocket, vx and vy hold the point where it bursts, not a speed, so _drag must not
        // be applied to it. The phase of -1 lies outside the 0 to 6 range of the sparks and so
        // tells the two apart.
        rocket.vx = bx;
        rocket.vy = by;
        rocket.size = 2.5;
        rocket.delay = 0.45 * k;
        rocket.phase = -1;
        rocket.life = 0.55;
        rocket.color = c1;
        out.append(rocket);
        for (int j = 0; j < 54; ++j) {
            Particle p;
            p.x = bx;
            p.y = by;
            // Sparks are spaced evenly round the circle, about 0.116 rad apart. The jitter of at
            // most 0.05 either way is too small for neighbours to swap places.
            const double angle = j / 54.0 * 2 * M_PI + uniform(r, -0.05, 0.05);
            const double speed = uniform(r, 160, 360);
            p.vx = std::cos(angle) * speed;
            p.vy = std::sin(angle) * speed;
            p.size = uniform(r, 1.8, 3.4);
            p.delay = 0.45 * k + 0.55;
            p.phase = uniform(r, 0, 6);
            p.life = uniform(r, 1.3, 1.8);
            // Every third spark takes the second colour, 18 of the 54.
            p.color = j % 3 == 0 ? c2 : c1;
            out.append(p);
        }
    }
}

void money(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    static const QList<QString> notes{"💸", "💵", "💰", "💶"};
    for (int i = 0; i < 30; ++i) {
        Particle p;
        p.x = uniform(r, 0, w);
        p.y = uniform(r, -0.5 * h, -30);
        p.vx = uniform(r, -30, 30);
        p.vy = uniform(r, 200, 380);
        p.rot = uniform(r, -0.6, 0.6);
        p.vr = uniform(r, -2.5, 2.5);
        p.size = uniform(r, 24, 42);
        p.delay = uniform(r, 0, 0.9);
        p.phase = uniform(r, 0, 6);
        p.life = 3.6;
        p.emoji = oneOf(r, notes);
        out.append(p);
    }
    // Coins have no emoji, only a colour, and their spin is always positive, unlike that of the
    // notes above.
    for (int i = 0; i < 26; ++i) {
        Particle p;
        p.x = uniform(r, 0, w);
        p.y = uniform(r, -0.4 * h, -20);
        p.vx = uniform(r, -20, 20);
        p.vy = uniform(r, 260, 460);
        p.vr = uniform(r, 5, 10);
        p.size = uniform(r, 9, 15);
        p.delay = uniform(r, 0, 1.1);
        p.phase = uniform(r, 0, 6);
        p.life = 3.6;
        p.color = QColor(0xFFFFC928);
        out.append(p);
    }
}

// Height is not used: a strike gets only a horizontal position, a start time, a phase and a life.
// The starts are 0.35, 0.77 and 1.19 s, so with a life of 0.5 s each strike overlaps the next by
// 0.08 s.
void lightning(QList<Particle>& out, double w, double, QRandomGenerator& r) {
    for (int k = 0; k < 3; ++k) {
        Particle p;
        p.x = uniform(r, 0.15 * w, 0.85 * w);
        p.delay = 0.35 + 0.42 * k;
        p.phase = uniform(r, 0, 100000);
        p.life = 0.5;
        out.append(p);
    }
}

void rainbow(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    for (int i = 0; i < 40; ++i) {
        Particle p;
        p.emoji = QStringLiteral("✨");
        p.x = uniform(r, 0, w);
        p.y = uniform(r, 0.1 * h, 0.8 * h);
        p.size = uniform(r, 12, 26);
        p.delay = uniform(r, 0.3, 2.2);
        p.phase = uniform(r, 0, 6);
        p.life = uniform(r, 0.8, 1.4);
        out.append(p);
    }
}

void stars(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    for (int i = 0; i < 60; ++i) {
        Particle p;
        p.x = uniform(r, 0, w);
        p.y = uniform(r, 0, 0.7 * h);
        p.size = uniform(r, 0.8, 2.2);
        p.delay = uniform(r, 0, 0.8);
        p.phase = uniform(r, 0, 6);
        p.life = 3.8;
        out.append(p);
    }
    // These move left and down, so their start range reaches past the right edge to 1.1 of the
    // width. The random gap is multiplied by k, which spreads later ones more: k = 1 starts at 0.5
    // to 0.65 s, k = 8 at 2.25 to 3.45 s.
    for (int k = 0; k < 9; ++k) {
        Particle p;
        p.x = uniform(r, 0.2 * w, 1.1 * w);
        p.y = uniform(r, -40, 0.3 * h);
        const double s = uniform(r, 700, 1000);
        p.vx = -0.8 * s;
        p.vy = 0.55 * s;
        p.size = uniform(r, 2.2, 3.4);
        p.delay = 0.25 + k * uniform(r, 0.25, 0.4);
        p.phase = 1;
        p.life = uniform(r, 0.7, 1.0);
        p.color = QColor(0xFFFFF4C2);
        out.append(p);
    }
}

void sakura(QList<Particle>& out, double w, double h, QRandomGenerator& r) {
    static const QList<QColor> colours{QColor(0xFFFFC1D6), QColor(0xFFFF9EBB), QColor(0xFFFFE0EA)};
    for (int i = 0; i < 70; ++i) {
        Particle p;
        const double d = uniform(r, 0.4, 1.0);
        if (i % 9 == 0) p.emoji = QStringLiteral("🌸");
        p.color = oneOf(r, colours);
        // Petals drift right, so some start left of the window to keep that side from emptying.
        p.x = uniform(r, -0.2 * w, w);
        p.y = uniform(r, -0.6 * h, -20);
        p.vx = uniform(r, 20, 80);
        p.vy = 70 + 110 * d;
        p.rot = uniform(r, 0, 6);
        p.vr = uniform(r, -3, 3);
        p.size = 6 + 9 * d;
        p.delay = uniform(r, 0, 1);
        p.phase = uniform(r, 0, 6);
        p.life = 4.4;
        p.depth = d;
        out.append(p);
    }
}

} // namespace

// Interpolates from a towards b, and also works when a is the larger. In a window 20 high, the
// confetti range from -0.25 * h to -10 runs from -5 down to -10.
double uniform(QRandomGenerator& random, double a, double b) {
    return a + (b - a) * random.generateDouble();
}

// The name must match a key exactly. An unknown one yields a null builder, so the result is an
// empty list and the generator is left untouched.
QList<Particle> _make(const QString& effect, QSizeF size, QRandomGenerator& random) {
    using Maker = void (*)(QList<Particle>&, double, double, QRandomGenerator&);
    static const QHash<QString, Maker> makers{
        {"confetti", confetti}, {"hearts", hearts},       {"fire", fire},     {"snow", snow},
        {"balloons", balloons}, {"fireworks", fireworks}, {"money", money},   {"lightning", lightning},
        {"rainbow", rainbow},   {"stars", stars},         {"sakura", sakura},
    };
    QList<Particle> out;
    if (const Maker make = makers.value(effect)) make(out, size.width(), size.height(), random);
    return out;
}

// Position after t seconds under gravity g and air drag proportional to speed, solved in closed
// form so that no earlier frame is needed. k must not be zero. The sideways travel levels off at
// vx / k, and the fall settles at speed g / k: with k = 2 and vx = 900 a piece drifts at most 450,
// and with g = 400 it ends up falling at 200 per second.
QPointF _drag(const Particle& p, double t, double k, double g) {
    const double e = std::exp(-k * t);
    return {p.x + (p.vx / k) * (1 - e), p.y + ((p.vy - g / k) / k) * (1 - e) + (g / k) * t};
}

// Opacity envelope: rises over fin seconds, holds at 1, then falls over fout seconds, and is 0
// outside the life. Taking the smaller ramp lets a life shorter than fin + fout peak below 1
// without a jump. With life 2, fin 0.2 and fout 0.5, both t = 0.1 and t = 1.75 give a ramp of 0.5,
// which easeOut lifts to about 0.68.
double _env(double t, double life, double fin, double fout) {
    if (t <= 0 || t >= life) return 0;
    const double in = std::clamp(t / fin, 0.0, 1.0);
    const double out = std::clamp((life - t) / fout, 0.0, 1.0);
    return easeOut(std::min(in, out));
}

// Timing curve from (0, 0) to (1, 1) with two control points. The input is the curve's x, not its
// parameter, so the parameter is searched for first and y is then read from it. x1 and x2 must lie
// within 0 to 1, or x may not rise steadily and the search could settle on the wrong point.
double cubicBezier(double x1, double y1, double x2, double y2, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const auto at = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    // Bisection on the curve's x, which rises monotonically for timing curves.
    double lo = 0, hi = 1, s = x;
    // Forty halvings narrow the parameter to about 1e-12, at a fixed cost for every input.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (at(x1, x2, s) < x)
            lo = s;
        else
            hi = s;
    }
    return at(y1, y2, (lo + hi) / 2);
}

double easeOut(double x) {
    return cubicBezier(0, 0, 0.58, 1, x);
}
double easeIn(double x) {
    return cubicBezier(0.42, 0, 1, 1, x);
}
// The control value 1.275 carries the result above 1 before it settles, so callers must accept
// values past the end of the range.
double easeOutBack(double x) {
    return cubicBezier(0.175, 0.885, 0.32, 1.275, x);
}
double easeOutCubic(double x) {
    return cubicBezier(0.215, 0.61, 0.355, 1, x);
}

namespace {
// One map for the whole process, created on first use. It has no lock, so functions that touch it
// must not run at the same time on different threads.
QHash<QString, QImage>& emojiImages() {
    static QHash<QString, QImage> images;
    return images;
}
} // namespace

// Rounds to whole device pixels, so nearby sizes share one image: 30 at ratio 1.5 gives 45, and so
// does 30.2. The limits bound the size of each rendered image.
int emojiPixels(double size, double pixelRatio) {
    return std::clamp(int(std::lround(size * pixelRatio)), 8, 256);
}

// Draws the emoji afresh and leaves the cache alone.
QImage renderEmoji(const QString& emoji, int px) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(px);
    const QFontMetricsF metrics(font);
    // At least one pixel each way, because a QImage of zero width or height is null and cannot be
    // painted on.
    const int width = std::clamp(int(std::ceil(metrics.horizontalAdvance(emoji))), 1, 400);
    const int height = std::clamp(int(std::ceil(metrics.height())), 1, 400);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    // The pen colours plain glyphs, which may be the case for some snowflakes. Colour emoji keep
    // their own colours.
    painter.setPen(Qt::white);
    // The text position is the baseline, so it is moved down by the ascent to keep the glyph's top
    // inside the image.
    painter.drawText(QPointF(0, metrics.ascent()), emoji);
    painter.end();
    return image;
}

QImage _emojiImage(const QString& emoji, double size, double pixelRatio) {
    const int px = emojiPixels(size, pixelRatio);
    const QString key = emoji + QLatin1Char('|') + QString::number(px);
    QHash<QString, QImage>& cache = emojiImages();
    if (const auto found = cache.constFind(key); found != cache.cend()) return *found;
    const QImage image = renderEmoji(emoji, px);
    // Empties the whole map instead of tracking use, which holds it to 161 images at most. Images
    // already handed out stay valid, since each QImage shares ownership of its pixels.
    if (cache.size() > 160) cache.clear();
    cache.insert(key, image);
    return image;
}

int emojiCacheSize() {
    return int(emojiImages().size());
}

void clearEmojiCache() {
    emojiImages().clear();
}

} // namespace media
