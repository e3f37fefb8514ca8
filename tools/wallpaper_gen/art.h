// Small drawing toolkit for the wallpaper generator: a seeded random source that gives the same
// numbers on every platform, gradient noise, float colours, blurs and glow layers.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace art {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;
constexpr double kPi = 3.14159265358979323846;

inline double clamp01(double v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}
inline double smoothstep(double e0, double e1, double x) {
    const double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// std distributions differ between standard libraries; this one is fully specified.
class Rng {
public:
    explicit Rng(uint64_t seed)
        : state_(seed) {}
    uint64_t next();
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    int below(int n) { return int(uniform() * n); }
    bool chance(double p) { return uniform() < p; }
    double normal();

private:
    uint64_t state_;
};

// Gradient noise in about [-1, 1], with fractal sums.
class Noise {
public:
    explicit Noise(uint64_t seed);
    double at(double x, double y) const;
    double fbm(double x, double y, int octaves, double lacunarity = 2.0, double gain = 0.5) const;
    double ridged(double x, double y, int octaves) const; // sharp crests in [0, 1]

private:
    double grad(int hash, double x, double y) const;
    std::array<int, 512> perm_{};
};

// Linear-light is not needed here: plain sRGB float colour is enough for soft art.
struct Rgb {
    double r = 0, g = 0, b = 0;
    Rgb operator+(const Rgb& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Rgb operator-(const Rgb& o) const { return {r - o.r, g - o.g, b - o.b}; }
    Rgb operator*(double k) const { return {r * k, g * k, b * k}; }
};

Rgb rgb(const char* hex);
Rgb rgb(QColor c);
QColor qcolor(const Rgb& c, double alpha = 1.0);
QColor hexColor(const char* hex, double alpha = 1.0);
inline Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return a + (b - a) * t;
}
Rgb screen(const Rgb& a, const Rgb& b);

// A multi-stop ramp, positions ascending in [0, 1].
class Ramp {
public:
    Ramp(std::initializer_list<std::pair<double, const char*>> stops);
    Rgb at(double t) const;

private:
    std::vector<std::pair<double, Rgb>> stops_;
};

// Writes a pixel with a tiny ordered dither so long gradients do not band.
QRgb toPixel(const Rgb& c, int x, int y);

// Fills every pixel of an RGB32 image from f(x, y) -> Rgb.
template <class F> void shade(QImage& image, F f) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = toPixel(f(x, y), x, y);
    }
}

// Everything below the curve y = top(x), across the whole width, sampled every `step` pixels.
template <class Top> QPainterPath areaBelow(Top top, double step = 3) {
    QPainterPath path;
    path.moveTo(-10, kHeight + 10);
    for (double x = -10; x <= kWidth + 10; x += step)
        path.lineTo(x, top(x));
    path.lineTo(kWidth + 10, kHeight + 10);
    path.closeSubpath();
    return path;
}

QImage canvas(QSize size = {kWidth, kHeight});               // opaque RGB32
QImage layer(QSize size = {kWidth, kHeight});                // transparent, premultiplied
void boxBlur(QImage& image, int radius, int passes = 3);     // premultiplied ARGB or RGB32
void boxBlurRows(QImage& image, int radius, int passes = 3); // horizontal only
QImage blurred(const QImage& image, double radius);          // downsamples for wide radii
// Adds a blurred copy of a layer (and optionally the sharp layer) onto the target.
void addGlow(QImage& target, const QImage& glowLayer, double radius, double strength,
             QPainter::CompositionMode mode = QPainter::CompositionMode_Plus);
void drawOver(QImage& target, const QImage& top, double opacity = 1.0,
              QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

// A soft round glow drawn with a radial gradient.
void radialGlow(QPainter& p, QPointF centre, double radius, QColor inner, double falloff = 1.0);

} // namespace art
