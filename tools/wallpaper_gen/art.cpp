/*
 * Supplies the tools for generated pictures: repeatable random numbers, gradient noise, colour
 * arithmetic, and blur and glow steps on QImage. Noise shuffles its table with an Rng, so a seed
 * fixes the whole pattern. Colours stay in floating point until toPixel() dithers them to 8 bits
 * or qcolor() hands them to QPainter. addGlow() softens a layer through blurred(), which may
 * shrink it before boxBlur(), and puts it on the target with drawOver(). The box passes read
 * pixels as raw 32-bit words, so boxBlur() and boxBlurRows() need images in a 32-bit format.
 */
#include "art.h"

#include <QRadialGradient>

#include <algorithm>

namespace art {

// Unsigned arithmetic wraps by definition, so a seed gives the same series on every platform.
uint64_t Rng::next() {
    // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double Rng::normal() {
    // The lower limit keeps log() away from zero and so caps the result at about 7.4 either way.
    const double u = std::max(uniform(), 1e-12);
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2 * kPi * v);
}

Noise::Noise(uint64_t seed) {
    Rng rng(seed);
    std::array<int, 256> p{};
    for (int i = 0; i < 256; ++i)
        p[i] = i;
    for (int i = 255; i > 0; --i)
        std::swap(p[i], p[rng.below(i + 1)]);
    // The table is stored twice so that at() needs no wrapping: its largest index is 255 + 255 + 1
    // = 511.
    for (int i = 0; i < 512; ++i)
        perm_[i] = p[i & 255];
}

double Noise::grad(int hash, double x, double y) const {
    // Eight directions spread evenly around the circle.
    static const double gx[8] = {1, -1, 0, 0, 0.7071, -0.7071, 0.7071, -0.7071};
    static const double gy[8] = {0, 0, 1, -1, 0.7071, 0.7071, -0.7071, -0.7071};
    const int h = hash & 7;
    return gx[h] * x + gy[h] * y;
}

double Noise::at(double x, double y) const {
    // Flooring, unlike a cast, also works below zero: x = -0.25 gives cell 255 after masking and
    // dx = 0.75. The pattern repeats every 256 units.
    const double fx = std::floor(x), fy = std::floor(y);
    const int xi = int(fx) & 255, yi = int(fy) & 255;
    const double dx = x - fx, dy = y - fy;
    const auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    const double u = fade(dx), v = fade(dy);
    const int aa = perm_[perm_[xi] + yi], ab = perm_[perm_[xi] + yi + 1];
    const int ba = perm_[perm_[xi + 1] + yi], bb = perm_[perm_[xi + 1] + yi + 1];
    const double x1 = lerp(grad(aa, dx, dy), grad(ba, dx - 1, dy), u);
    const double x2 = lerp(grad(ab, dx, dy - 1), grad(bb, dx - 1, dy - 1), u);
    // The gradients have unit length, so the middle of a cell reaches at most about 0.707. The
    // factor stretches that to nearly 1. On lattice points the result is 0.
    return lerp(x1, x2, v) * 1.41;
}

double Noise::fbm(double x, double y, int octaves, double lacunarity, double gain) const {
    double sum = 0, amp = 1, norm = 0, f = 1;
    for (int i = 0; i < octaves; ++i) {
        // Each octave is shifted so lattice points do not line up.
        sum += amp * at(x * f + i * 17.31, y * f - i * 9.17);
        norm += amp;
        amp *= gain;
        f *= lacunarity;
    }
    // Dividing by the summed weights keeps the range of a single octave, however many are added.
    // At least one octave is needed, or this divides zero by zero.
    return sum / norm;
}

double Noise::ridged(double x, double y, int octaves) const {
    double sum = 0, amp = 1, norm = 0, f = 1;
    for (int i = 0; i < octaves; ++i) {
        // Ridges appear where the noise crosses zero, as n is 1 there. Squaring narrows them:
        // noise of 0.5 adds just 0.25.
        const double n = 1.0 - std::abs(at(x * f + i * 5.7, y * f + i * 3.3));
        sum += amp * n * n;
        norm += amp;
        amp *= 0.5;
        f *= 2.0;
    }
    return sum / norm;
}

Rgb rgb(const char* hex) {
    return rgb(QColor(QString::fromLatin1(hex)));
}
Rgb rgb(QColor c) {
    return {c.redF(), c.greenF(), c.blueF()};
}

QColor qcolor(const Rgb& c, double alpha) {
    return QColor::fromRgbF(float(clamp01(c.r)), float(clamp01(c.g)), float(clamp01(c.b)),
                            float(clamp01(alpha)));
}

QColor hexColor(const char* hex, double alpha) {
    QColor c(QString::fromLatin1(hex));
    c.setAlphaF(float(alpha));
    return c;
}

// Lightens without passing 1: two channels of 0.5 give 0.75.
Rgb screen(const Rgb& a, const Rgb& b) {
    return {1 - (1 - a.r) * (1 - b.r), 1 - (1 - a.g) * (1 - b.g), 1 - (1 - a.b) * (1 - b.b)};
}

Ramp::Ramp(std::initializer_list<std::pair<double, const char*>> stops) {
    for (const auto& s : stops)
        stops_.push_back({s.first, rgb(s.second)});
}

// Needs at least one stop, in ascending order. Values outside the range take the nearest end
// colour, and two stops at one position make a hard edge.
Rgb Ramp::at(double t) const {
    if (t <= stops_.front().first) return stops_.front().second;
    for (size_t i = 1; i < stops_.size(); ++i) {
        if (t <= stops_[i].first) {
            const double span = stops_[i].first - stops_[i - 1].first;
            const double k = span > 0 ? (t - stops_[i - 1].first) / span : 0;
            // Mostly linear, eased a little so the stops do not show as creases.
            return mix(stops_[i - 1].second, stops_[i].second, smoothstep(0, 1, k) * 0.35 + k * 0.65);
        }
    }
    return stops_.back().second;
}

QRgb toPixel(const Rgb& c, int x, int y) {
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The threshold depends on the pixel's place in a 4 by 4 tile and replaces plain rounding,
    // which would show bands. A level of 100.25 becomes 101 in 4 of 16 pixels and 100 in the rest.
    const double d = (bayer[y & 3][x & 3] + 0.5) / 16.0;
    const auto channel = [d](double v) { return std::clamp(int(v * 255.0 + d), 0, 255); };
    return qRgb(channel(c.r), channel(c.g), channel(c.b));
}

QImage canvas(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

QImage layer(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

namespace {
// One horizontal box pass over 32-bit pixels, channel by channel, with clamped edges.
void boxPassRows(QImage& image, int radius) {
    const int w = image.width();
    std::vector<uint32_t> row(w);
    const int window = 2 * radius + 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        // The pass overwrites the line while later pixels still need the old values, so it reads
        // from this copy.
        std::copy(line, line + w, row.begin());
        int sum[4] = {0, 0, 0, 0};
        const auto add = [&](uint32_t px, int sign) {
            for (int c = 0; c < 4; ++c)
                sum[c] += sign * int((px >> (c * 8)) & 0xFF);
        };
        for (int i = -radius; i <= radius; ++i)
            add(row[std::clamp(i, 0, w - 1)], 1);
        // The sums slide along: each step adds the pixel entering on the right and drops the one
        // leaving on the left, so the cost per pixel does not grow with the radius.
        for (int x = 0; x < w; ++x) {
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c)
                out |= uint32_t((sum[c] + window / 2) / window) << (c * 8);
            line[x] = out;
            add(row[std::clamp(x + radius + 1, 0, w - 1)], 1);
            add(row[std::clamp(x - radius, 0, w - 1)], -1);
        }
    }
}

QImage transposed(const QImage& image) {
    QImage out(image.height(), image.width(), image.format());
    for (int y = 0; y < image.height(); ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            reinterpret_cast<uint32_t*>(out.scanLine(x))[y] = src[x];
    }
    return out;
}
} // namespace

void boxBlur(QImage& image, int radius, int passes) {
    if (radius < 1) return;
    for (int i = 0; i < passes; ++i)
        boxPassRows(image, radius);
    // Turning the picture lets the row pass blur the columns too. All passes of one direction run
    // together, so two turns are enough.
    QImage t = transposed(image);
    for (int i = 0; i < passes; ++i)
        boxPassRows(t, radius);
    image = transposed(t);
}

void boxBlurRows(QImage& image, int radius, int passes) {
    for (int i = 0; i < passes && radius > 0; ++i)
        boxPassRows(image, radius);
}

QImage blurred(const QImage& image, double radius) {
    // Three box passes of radius r approximate a gaussian of sigma ~ r; shrink first for wide blurs.
    const int factor = radius > 24 ? 4 : (radius > 10 ? 2 : 1);
    QImage work = factor == 1
                      ? image.copy()
                      : image.scaled(image.size() / factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    work = work.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    boxBlur(work, std::max(1, int(std::lround(radius / factor))));
    if (factor != 1) work = work.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return work;
}

void addGlow(QImage& target, const QImage& glowLayer, double radius, double strength,
             QPainter::CompositionMode mode) {
    const QImage glow = blurred(glowLayer, radius);
    drawOver(target, glow, strength, mode);
}

// Opens its own painter, so no other QPainter may be active on the target. The layer is placed at
// the top left corner without scaling.
void drawOver(QImage& target, const QImage& top, double opacity, QPainter::CompositionMode mode) {
    QPainter p(&target);
    p.setCompositionMode(mode);
    p.setOpacity(opacity);
    p.drawImage(0, 0, top);
}

void radialGlow(QPainter& p, QPointF centre, double radius, QColor inner, double falloff) {
    QRadialGradient g(centre, radius);
    QColor c = inner;
    const double a = inner.alphaF();
    for (int i = 0; i <= 16; ++i) {
        const double t = i / 16.0;
        // Opacity falls along a power curve, sampled at 17 stops because the gradient is linear
        // between them. With falloff 1 it is a quarter of its start halfway out, and it reaches
        // zero at the rim, so the circle shows no edge.
        c.setAlphaF(float(a * std::pow(1.0 - t, 1.0 + falloff)));
        g.setColorAt(t, c);
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius, radius);
    p.restore();
}

} // namespace art
