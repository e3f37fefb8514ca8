/*
 * Draws message effects frame by frame, placing every particle from its launch values and the
 * elapsed time, and blends ready-made pictures for the costly parts such as blurs, emoji and
 * washes. FxPictures::make names the pictures an effect will need and builds them before playback;
 * FxPainter::paint then picks the effect's method, which finds them again through picture(). Both
 * sides compute the same 64-bit keys from the same sizes, sigmas and colours, so a number changed
 * in an effect method must change in make() too, or frames build the picture themselves. Such late
 * pictures go into one process-wide spare set without a lock, so painting stays on one thread,
 * while make() fills only the set it returns.
 */
#include "media/effect_painter.h"

#include "media/message_media.h"
#include "ui/painting.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace media {

namespace {

// Replaces the colour's alpha instead of multiplying it, so a colour that already carries an alpha
// loses it here. The clamp lets callers pass products of fades without checking their range.
QColor at(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Qt hands a blend of more than about a hundred spans (rows, for a plain picture) out to its thread pool and
// waits for it: on a busy machine that wait is most of a frame. A tall area is drawn in bands of rows
// instead, each blended at once on this thread. The area is in the painter's untransformed coordinates.
constexpr double kBandRows = 24;

// Runs draw once for each band, clipped to that band, so draw must paint the same thing each time
// and must not depend on how often it is called. Whatever it paints outside the area is cut once
// the area is taller than one band, so the area has to cover strokes and blurred edges as well.
template <typename Draw> void inBands(QPainter& p, const QRectF& area, Draw draw) {
    if (area.height() <= kBandRows) {
        draw();
        return;
    }
    const QTransform transform = p.transform();
    // Starting at a whole number and stepping by 24 makes the bands meet without overlapping, so
    // translucent content is not blended twice. An area from 10.4 to 60 gives bands starting at
    // 10, 34 and 58.
    for (double y = std::floor(area.top()); y < area.bottom(); y += kBandRows) {
        p.save();
        p.resetTransform();
        // The clip is set with the transform reset, because the bands are rows of the window and
        // not of a turned picture; the caller's transform is put back before drawing. Intersecting
        // keeps a clip the caller has set, which rainbow() relies on while its bow grows.
        p.setClipRect(QRectF(area.left() - 1, y, area.width() + 2, kBandRows), Qt::IntersectClip);
        p.setTransform(transform);
        draw();
        p.restore();
    }
}

// ---------------------------------------------------------------- pictures

// A picture's key: its kind in the top byte, what tells it apart within the kind below. The window size
// and pixel ratio are the same for every picture of one set.
enum class Pic : quint8 { Emoji = 1, Glow, Coin, Wash, Bow, Bolt };

// The mask keeps a large detail from spilling into the kind byte, so pictures of two kinds can
// never share a key.
quint64 keyOf(Pic kind, quint64 detail) {
    return (quint64(kind) << 56) | (detail & 0x00FFFFFFFFFFFFFFull);
}

// The pixel size sits above the 32-bit hash of the text, so one emoji at two sizes makes two
// pictures. The scale an effect draws it at is not part of the key.
quint64 emojiKey(const QString& emoji, int px) {
    return keyOf(Pic::Emoji, (quint64(px) << 32) | quint32(qHash(emoji)));
}

// A glow's radius is kept to a quarter pixel while small; larger ones step by 6 % and are drawn scaled to
// the exact radius, so a growing flash needs a few dozen sprites, not hundreds.
constexpr double kGlowExact = 8;
constexpr double kGlowStep = 1.06;

// Maps a radius to the number of its sprite: up to 8 the quarter pixels are counted, 0 to 32, and
// above that the 6 % steps. Radius 30 gives 32 + 23 = 55 and radius 120 gives 32 + 46 = 78. The
// minimum of 1 keeps a radius just over 8 from falling back to index 32, whose sprite is drawn
// unscaled.
int glowIndex(double radius) {
    if (radius <= kGlowExact) return int(std::lround(radius * 4));
    return int(kGlowExact * 4) +
           std::max(1, int(std::lround(std::log(radius / kGlowExact) / std::log(kGlowStep))));
}

// The inverse of glowIndex, up to its rounding: index 55 stands for a radius of about 30.6.
// Sprites have to be made at this radius and not at the one asked for, since every radius that
// rounds to the index shares the sprite.
double glowRadiusAt(int index) {
    if (index <= int(kGlowExact * 4)) return index / 4.0;
    return kGlowExact * std::pow(kGlowStep, index - int(kGlowExact * 4));
}

// Sizes that key pictures are kept to a quarter pixel, and pictures are made at the kept size, so one key
// always stands for one picture.
double quarter(double v) {
    return std::lround(v * 4) / 4.0;
}

// Bits 40 to 55 hold the index, 24 to 39 the sigma in quarter pixels and the low 24 the colour
// without its alpha. Opacity is left out because it is applied when the sprite is drawn.
quint64 glowKey(int index, double sigma, QRgb colour) {
    const quint64 s4 = quint64(std::lround(sigma * 4)) & 0xFFFF;
    return keyOf(Pic::Glow, (quint64(index & 0xFFFF) << 40) | (s4 << 24) | (colour & 0xFFFFFF));
}

// A disc of the colour blurred by sigma. A Gaussian-blurred disc's edge is well approximated by the error
// function across the rim. A wide blur has no fine detail: it is made at fewer pixels and drawn scaled.
QImage makeGlow(double radius, double sigma, QRgb colour, double pixelRatio) {
    // Sigma is rounded just as in the key, and the floor of 0.05 keeps the division below from
    // dividing by zero when a small sigma rounds to 0.
    const double s = std::max(0.05, quarter(sigma));
    // Beyond a sigma of 4 the resolution drops in proportion. At pixel ratio 1, a radius of 30.6
    // with sigma 22 reaches 96.6 to each side, yet the picture is 36 pixels wide instead of 194.
    const double ratio = pixelRatio * std::min(1.0, 4 / s);
    // Three sigmas past the rim the error function has fallen to about a thousandth, so the square
    // can end there without a visible edge.
    const double reach = radius + 3 * s;
    const int side = std::max(2, int(std::ceil(2 * reach * ratio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    const double centre = side / 2.0;
    const int red = qRed(colour), green = qGreen(colour), blue = qBlue(colour);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / ratio;
            const double a = std::clamp(0.5 * std::erfc((d - radius) / (s * M_SQRT2)), 0.0, 1.0);
            // The format is premultiplied, so each colour channel is scaled by the coverage along
            // with the alpha; a channel larger than its alpha would not be a valid pixel.
            row[x] = qRgba(int(std::lround(red * a)), int(std::lround(green * a)), int(std::lround(blue * a)),
                           int(std::lround(a * 255)));
        }
    }
    // The reduced ratio travels with the image, and glowDot divides by it to get back to window
    // units. Without it a wide glow would be drawn far too small.
    image.setDevicePixelRatio(ratio);
    return image;
}

// A coin's face at full width (the spin squeezes it when drawn), with one transparent pixel around it.
quint64 coinKey(double size, QRgb face) {
    // Uses the same quarter-pixel rounding as makeCoin, so coins of nearly equal size share one
    // picture and only the face colour separates the two sides.
    return keyOf(Pic::Coin, (quint64(std::lround(size * 4)) << 24) | (face & 0xFFFFFF));
}

QImage makeCoin(double exactSize, QRgb face, double pixelRatio) {
    const double size = quarter(exactSize);
    // Two extra pixels leave one clear on each side, so the rim can be smoothed when the coin is
    // squeezed. For size 9.1 at ratio 2 the kept size is 9.0 and the side 36 + 2 = 38. The image
    // carries no pixel ratio; money() works from its raw width.
    const int side = int(std::ceil(2 * size * pixelRatio)) + 2;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(side / 2.0, side / 2.0);
    p.scale(pixelRatio, pixelRatio);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(face));
    p.drawEllipse(QPointF(0, 0), size, size);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xFFFFE58A), 0.14 * size));
    p.drawEllipse(QPointF(0, 0), 0.72 * size, 0.72 * size);
    p.end();
    return image;
}

// A firework spark is a disc whose edge is softened about as much as antialiasing would.
constexpr double kSparkEdge = 0.35;

constexpr QRgb kCoinLight = 0xFFFFC928;
constexpr QRgb kCoinDark = 0xFFE0A100;

// Washes that cover the window.
enum Wash : quint8 { SnowWash = 1, SakuraWash, SkyWash };

// A radial wash at full strength: painted at a sixteenth of its pixels (a smooth gradient loses nothing
// there) and scaled up once, so a frame only blends it, neither a gradient fill nor a scaled draw.
QImage makeRadialWash(QSizeF window, QPointF centre, double radius, const QList<QGradientStop>& stops) {
    constexpr double kScale = 0.25;
    QImage image(QSize(std::max(1, int(std::ceil(window.width() * kScale))),
                       std::max(1, int(std::ceil(window.height() * kScale)))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(kScale, kScale);
    QRadialGradient g(centre, radius);
    g.setStops(stops);
    p.fillRect(QRectF(QPointF(0, 0), window), g);
    p.end();
    // The result has the window's size in whole units, at least 1 by 1, so that scaling always has
    // a valid target.
    return image.scaled(window.toSize().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

QImage snowWash(QSizeF window) {
    return makeRadialWash(window, {window.width() / 2, window.height() / 2},
                          std::min(window.width(), window.height()),
                          {{0, Qt::transparent}, {0.6, Qt::transparent}, {1, QColor(0xFFDCEBFF)}});
}

// The night sky darkening the window from the top, at full strength.
QImage skyWash(QSizeF window) {
    QImage image(window.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    QLinearGradient sky(QPointF(0, 0), QPointF(0, window.height()));
    sky.setColorAt(0, at(QColor(0xFF0B1030), 0.55));
    sky.setColorAt(1, Qt::transparent);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(image.rect(), sky);
    p.end();
    return image;
}

// A straight stroke of the width from one point to another, as a quadrilateral: filling it is cheaper than
// stroking a line.
QPolygonF band(QPointF from, QPointF to, double width) {
    // Offsets both ends by half the width along the normal. From (0,0) to (10,0) with width 4 the
    // corners are (0,2), (10,2), (10,-2) and (0,-2).
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    // Two equal points have no direction to divide by; the empty polygon returned then draws
    // nothing.
    if (length <= 0) return {};
    const QPointF n(-d.y() / length * width / 2, d.x() / length * width / 2);
    return QPolygonF({from + n, to + n, to - n, from - n});
}

QImage sakuraWash(QSizeF window) {
    return makeRadialWash(window, {window.width() / 2, 0}, 1.2 * std::min(window.width(), window.height()),
                          {{0, QColor(0xFFFFC1D6)}, {1, QColor(0x00FFC1D6)}});
}

const QColor kBowColours[] = {QColor(0xFFFF3B3B), QColor(0xFFFF9F1C), QColor(0xFFFFE53B), QColor(0xFF2ECC71),
                              QColor(0xFF3BA9FF), QColor(0xFF5B5BFF), QColor(0xFFA23BFF)};

struct Bow {
    QPointF centre;
    double radius;
    double band;
};

// The one source of the bow's measures for its picture, its growing edge, its glint and its
// clouds, so they stay aligned. A width of 400 gives radius 256 and bands of 16, with the feet 56
// outside the window on either side; from a width of 450 on the bands stay at 18.
Bow bowIn(QSizeF window) {
    return {{window.width() / 2, 0.8 * window.height()},
            0.64 * window.width(),
            std::min(0.04 * window.width(), 18.0)};
}

// The seven arcs of the finished rainbow.
QImage makeBow(QSizeF window) {
    const Bow bow = bowIn(window);
    const QPointF c = bow.centre;
    QImage image(window.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 7; ++i) {
        const double r = bow.radius - i * bow.band;
        if (r <= 0) continue;
        // One unit wider than the spacing of the arcs, so neighbouring colours overlap and no gap
        // shows between them.
        QPen pen(kBowColours[i], bow.band + 1);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        QPainterPath arc;
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        arc.arcMoveTo(box, 180);
        // Qt counts angles counter-clockwise from 3 o'clock, so this runs from the left foot
        // clockwise over the top to the right foot.
        arc.arcTo(box, 180, -180);
        p.drawPath(arc);
    }
    p.end();
    return image;
}

// A horizontal gradient across the box spanned by two points, from one colour on the left to another.
QLinearGradient across(QPointF a, QPointF b, const QColor& left, const QColor& right) {
    QLinearGradient g(QPointF(std::min(a.x(), b.x()), 0), QPointF(std::max(a.x(), b.x()), 0));
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    return g;
}

// A bolt's path, seeded by its phase: it keeps one shape for its whole life.
QPainterPath boltPath(const Particle& q, double h, QPainterPath* branch) {
    // The glow and the core each call this for themselves and must get the same line, so the shape
    // may depend on nothing but the particle and the height. The order of the random draws is part
    // of the shape: adding or moving one changes every point after it. The fraction of the phase
    // is dropped, here and in boltKey alike.
    QRandomGenerator random(quint32(qint64(q.phase)));
    QPainterPath main(QPointF(q.x, 0));
    double cy = 0;
    double cx = q.x;
    // Each step goes down 26 to 62 and up to 32 sideways, so the bolt ends at or less than 62 past
    // two thirds of the height. A height of zero or less leaves just the starting point.
    while (cy < 0.66 * h) {
        const double r1 = random.generateDouble();
        const double r2 = random.generateDouble();
        cy += 26 + 36 * r1;
        cx += 64 * (r2 - 0.5);
        main.lineTo(cx, cy);
    }
    // About a quarter of the bolts get a side branch from their tip, with three to five pieces
    // leaning to one side. Otherwise the caller's path stays empty, which both callers allow for.
    if (random.generateDouble() < 0.28) {
        const double s = random.bounded(2) == 1 ? -1 : 1;
        branch->moveTo(cx, cy);
        double bx = cx;
        double by = cy;
        for (int n = 0; n < 3 + int(random.bounded(3)); ++n) {
            const double rDown = random.generateDouble();
            const double rSide = random.generateDouble();
            bx += s * (10 + 26 * rSide);
            by += 18 + 22 * rDown;
            branch->lineTo(bx, by);
        }
    }
    return main;
}

// The core flag serves as the hash seed, which tells the two pictures of one bolt apart. The
// window height also shapes a bolt but is not in the key, since one set of pictures serves a
// single window size.
quint64 boltKey(const Particle& q, bool core) {
    return keyOf(Pic::Bolt, qHashMulti(core ? 1 : 0, qint64(q.phase), qint64(std::lround(q.x * 100))));
}

// The blurred glow of a bolt, at half resolution, since a blur hides the lost detail, then brought to full
// size; its offset is where it stands in the window.
QImage makeBoltGlow(const Particle& q, double h) {
    QPainterPath branch;
    const QPainterPath main = boltPath(q, h, &branch);
    constexpr double kSigma = 10;
    constexpr double kScale = 0.5;
    // The margin of 40 holds half of the 12-wide stroke plus three sigmas of blur, 6 + 30, so the
    // glow fades out before the picture ends.
    const QRectF bounds = main.boundingRect().united(branch.boundingRect()).adjusted(-40, -40, 40, 40);
    QImage mask(QSize(int(std::ceil(bounds.width() * kScale)), int(std::ceil(bounds.height() * kScale))),
                QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The painter lives in its own block so that it has finished with the mask before the blur
        // works on the same pixels.
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.scale(kScale, kScale);
        m.translate(-bounds.topLeft());
        QPen pen(Qt::black, 12);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        m.setPen(pen);
        m.drawPath(main);
        pen.setWidthF(6);
        m.setPen(pen);
        m.drawPath(branch);
    }
    // The mask is at half size, so the blur is halved with it: 5 pixels here look like 10 in the
    // window.
    blurAlphaMask(mask, kSigma * kScale);
    // Scaled up once and placed at whole pixels: a frame then blends it without resampling.
    const QRect target(bounds.topLeft().toPoint(), bounds.size().toSize());
    QImage glow = tintAlphaMask(mask, QColor(0xFFB8C7FF))
                      .scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    glow.setOffset(target.topLeft());
    return glow;
}

void coreStroke(QPainter& p, const QPainterPath& path, double width) {
    QPen pen(Qt::white, width);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// The white core of a bolt at full brightness; its offset is where it stands in the window.
QImage makeBoltCore(const Particle& q, double h, double pixelRatio) {
    QPainterPath branch;
    const QPainterPath main = boltPath(q, h, &branch);
    // Aligned outwards to whole units, so the offset stored below is exact and the core lines up
    // with its glow. The margin of 3 covers half the stroke and its ends.
    const QRect bounds =
        main.boundingRect().united(branch.boundingRect()).adjusted(-3, -3, 3, 3).toAlignedRect();
    QImage image(bounds.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(pixelRatio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-bounds.topLeft());
    coreStroke(p, main, 3);
    if (!branch.isEmpty()) coreStroke(p, branch, 1.4);
    p.end();
    image.setOffset(bounds.topLeft());
    return image;
}

// Counts the pictures that neither the prepared set nor the spare one held when a frame asked for
// them. It stays still during an effect whose needs were all foreseen by FxPictures::make.
int madeInFrames = 0;

// Pictures frames made for themselves, for one window size and pixel ratio at a time.
FxPictures& spares() {
    // Shared by all painters and kept until the program ends. picture() empties it when a painter
    // asks for another window size or pixel ratio, so two differently sized effects that both
    // depend on it keep clearing each other's pictures.
    static FxPictures pictures;
    return pictures;
}

} // namespace

int picturesMadeInFrames() {
    return madeInFrames;
}

// ---------------------------------------------------------------- what each effect draws from

namespace {

// Collects pictures under the keys the frames will look up. It writes into the caller's hash and
// keeps only a reference, so the hash must outlive it.
class Needs {
public:
    Needs(QHash<quint64, QImage>& images, double ratio)
        : m_images(images)
        , m_ratio(ratio) {}

    // make runs at once and only when the key is new, so its lambda may capture locals by
    // reference and many particles of the same look cost one picture.
    template <typename Make> void add(quint64 key, Make make) {
        if (!m_images.contains(key)) m_images.insert(key, make());
    }
    void emoji(const QString& emoji, double size) {
        const int px = emojiPixels(size, m_ratio);
        add(emojiKey(emoji, px), [&] { return renderEmoji(emoji, px); });
    }
    // Every sprite a glow growing or shrinking between the two radii draws from.
    void glows(double from, double to, double sigma, const QColor& colour) {
        // The radii may come in either order. For 30 to 120 the loop covers indices 55 to 78,
        // which is 24 sprites for a whole flash.
        const int first = glowIndex(std::min(from, to));
        const int last = glowIndex(std::max(from, to));
        for (int i = first; i <= last; ++i)
            add(glowKey(i, sigma, colour.rgb()),
                [&] { return makeGlow(glowRadiusAt(i), sigma, colour.rgb(), m_ratio); });
    }
    void glow(double radius, double sigma, const QColor& colour) { glows(radius, radius, sigma, colour); }
    void emojiOf(const QList<Particle>& particles) {
        for (const Particle& q : particles)
            if (!q.emoji.isEmpty()) emoji(q.emoji, q.size);
    }

private:
    QHash<quint64, QImage>& m_images;
    double m_ratio;
};

} // namespace

// Each branch repeats the arguments its effect method passes to glowDot, emoji, wash or picture.
// Confetti and balloons have no branch, because beyond the particles' emoji they draw only plain
// shapes. A missing need does no harm to the look; it moves the work into the first frame that
// wants the picture.
FxPictures FxPictures::make(const QString& effect, const QList<Particle>& particles, QSizeF window,
                            double pixelRatio) {
    FxPictures out;
    out.m_window = window;
    out.m_ratio = pixelRatio;
    Needs needs(out.m_images, pixelRatio);
    const double w = window.width();
    const double h = window.height();
    needs.emojiOf(particles);
    if (effect == QLatin1String("hearts")) {
        needs.emoji(QStringLiteral("❤️"), 110);
    } else if (effect == QLatin1String("fire")) {
        // fire() shrinks a spark from its full size to 0.4 of it over its life, so every sprite on
        // the way is made.
        for (const Particle& q : particles)
            if (q.emoji.isEmpty()) needs.glows(0.4 * q.size, q.size, 1.5, q.color);
    } else if (effect == QLatin1String("snow")) {
        if (w > 0 && h > 0) needs.add(keyOf(Pic::Wash, SnowWash), [&] { return snowWash(window); });
        for (const Particle& q : particles)
            if (q.emoji.isEmpty()) needs.glow(0.28 * q.size, 0.3 + 2.5 * (1 - q.depth), Qt::white);
    } else if (effect == QLatin1String("fireworks")) {
        // A phase of -1 marks a rocket, which needs the sprites of its growing flash; a spark
        // keeps its size and needs a single one.
        for (const Particle& q : particles)
            if (q.phase == -1)
                needs.glows(30, 120, 22, q.color);
            else
                needs.glow(q.size, kSparkEdge, q.color);
    } else if (effect == QLatin1String("money")) {
        for (const Particle& q : particles)
            if (q.emoji.isEmpty())
                for (QRgb face : {kCoinLight, kCoinDark})
                    needs.add(coinKey(q.size, face), [&] { return makeCoin(q.size, face, pixelRatio); });
    } else if (effect == QLatin1String("lightning")) {
        for (const Particle& q : particles)
            for (bool core : {false, true})
                needs.add(boltKey(q, core),
                          [&] { return core ? makeBoltCore(q, h, pixelRatio) : makeBoltGlow(q, h); });
    } else if (effect == QLatin1String("rainbow")) {
        if (w > 0 && h > 0) needs.add(keyOf(Pic::Bow, 0), [&] { return makeBow(window); });
        needs.glow(4 * bowIn(window).band, 18, Qt::white);
        needs.emoji(QStringLiteral("☁️"), 54);
    } else if (effect == QLatin1String("stars")) {
        if (w > 0 && h > 0) needs.add(keyOf(Pic::Wash, SkyWash), [&] { return skyWash(window); });
        // A phase of 1 marks a shooting star, the one kind here with a glowing head; the others
        // are drawn as plain discs.
        for (const Particle& q : particles)
            if (q.phase == 1) needs.glow(2.2 * q.size, 4, Qt::white);
    } else if (effect == QLatin1String("sakura")) {
        if (w > 0 && h > 0) needs.add(keyOf(Pic::Wash, SakuraWash), [&] { return sakuraWash(window); });
    }
    return out;
}

// ---------------------------------------------------------------- frames

FxPainter::FxPainter(QString effect, const QList<Particle>& particles, double duration, double pixelRatio,
                     const FxPictures* pictures)
    : m_effect(std::move(effect))
    , m_particles(particles)
    , m_duration(duration)
    , m_pixelRatio(pixelRatio)
    , m_pictures(pictures) {}

// Stores the time, the fade and the size in members that the effect methods and helpers read, so
// those work only from within a call to paint, and one painter cannot paint two frames at once.
void FxPainter::paint(QPainter& painter, QSizeF size, double elapsed) const {
    m_t = elapsed;
    // The last half second fades out: with a duration of 4, the value is 1 up to 3.5, 0.5 at 3.75
    // and 0 at the end.
    m_fade = clamp01((m_duration - elapsed) / 0.5);
    m_w = size.width();
    m_h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    using Branch = void (FxPainter::*)(QPainter&) const;
    static const QHash<QString, Branch> branches{
        {"confetti", &FxPainter::confetti}, {"hearts", &FxPainter::hearts},
        {"fire", &FxPainter::fire},         {"snow", &FxPainter::snow},
        {"balloons", &FxPainter::balloons}, {"fireworks", &FxPainter::fireworks},
        {"money", &FxPainter::money},       {"lightning", &FxPainter::lightning},
        {"rainbow", &FxPainter::rainbow},   {"stars", &FxPainter::stars},
        {"sakura", &FxPainter::sakura},
    };
    // An unknown effect name yields a null member pointer and draws nothing.
    if (const Branch branch = branches.value(m_effect)) (this->*branch)(painter);
    painter.restore();
}

// Looks in the prepared set first, then in the spare one, and makes the picture only if both lack
// it. The prepared set counts only if it was made for this very size and ratio, since the keys
// hold neither. The reference returned points into the set that holds the picture.
const QImage& FxPainter::picture(quint64 key, const std::function<QImage()>& make) const {
    const QSizeF window(m_w, m_h);
    if (m_pictures && m_pictures->fits(window, m_pixelRatio)) {
        if (const auto found = m_pictures->m_images.constFind(key); found != m_pictures->m_images.cend())
            return *found;
    }
    FxPictures& spare = spares();
    // This check has to come before the lookup: a picture left from another window size would be
    // found under the same key. The limit of 600 keeps the set from growing without end while the
    // size stays the same.
    if (!spare.fits(window, m_pixelRatio) || spare.m_images.size() > 600) {
        spare.m_images.clear();
        spare.m_window = window;
        spare.m_ratio = m_pixelRatio;
    }
    if (const auto found = spare.m_images.constFind(key); found != spare.m_images.cend()) return *found;
    ++madeInFrames;
    return *spare.m_images.insert(key, make());
}

void FxPainter::emoji(QPainter& p, const Particle& particle, double x, double y, double alpha, double rot,
                      double scale) const {
    // Nearly invisible pictures are skipped before the lookup, so none is made for them either.
    if (alpha <= 0.01 || particle.emoji.isEmpty()) return;
    const int px = emojiPixels(particle.size, m_pixelRatio);
    const QImage& image =
        picture(emojiKey(particle.emoji, px), [&] { return renderEmoji(particle.emoji, px); });
    // The image is measured in device pixels, so dividing by the ratio gives window units. The
    // scale is applied only here, which lets an emoji grow or shrink from a single picture.
    const double w = image.width() / m_pixelRatio * scale;
    const double h = image.height() / m_pixelRatio * scale;
    p.save();
    p.translate(x, y);
    if (rot != 0) p.rotate(qRadiansToDegrees(rot));
    // Multiplied into the painter's opacity, so a fade set outside still holds; the restore below
    // brings the old value back.
    p.setOpacity(p.opacity() * std::clamp(alpha, 0.0, 1.0));
    // The raster's edge is transparent: smoothing the picture is enough, and an unsmoothed outline keeps
    // the fill to one span a row, which Qt blends at once instead of handing rows out to other threads.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRectF target(-w / 2, -h / 2, w, h);
    inBands(p, p.transform().mapRect(target), [&] { p.drawImage(target, image); });
    p.restore();
}

void FxPainter::glowDot(QPainter& p, QPointF centre, double radius, double sigma, const QColor& colour,
                        double opacity) const {
    // An opacity of 0.004 is about one step of an 8-bit alpha, so anything below it would not
    // show.
    if (opacity <= 0.004 || radius <= 0) return;
    const int index = glowIndex(radius);
    const QImage& sprite = picture(glowKey(index, sigma, colour.rgb()), [&] {
        return makeGlow(glowRadiusAt(index), sigma, colour.rgb(), m_pixelRatio);
    });
    double side = sprite.width() / sprite.devicePixelRatio();
    // A stepped sprite is brought to the exact reach.
    if (radius > kGlowExact) side *= (radius + 3 * sigma) / (glowRadiusAt(index) + 3 * sigma);
    const QRectF target(centre.x() - side / 2, centre.y() - side / 2, side, side);
    const double before = p.opacity();
    p.setOpacity(before * std::clamp(opacity, 0.0, 1.0));
    // The target is handed over unmapped, unlike in emoji(), so the painter must stand in window
    // coordinates here, without a translation or rotation of its own.
    inBands(p, target, [&] { p.drawImage(target, sprite); });
    p.setOpacity(before);
}

void FxPainter::wash(QPainter& p, quint64 key, const std::function<QImage()>& make, double opacity) const {
    // The size test matches the one in FxPictures::make, which prepares no wash for an empty
    // window. With zero opacity the picture is not even looked up.
    if (m_w <= 0 || m_h <= 0 || opacity <= 0) return;
    const QImage& image = picture(key, make);
    const double before = p.opacity();
    p.setOpacity(before * std::min(opacity, 1.0));
    inBands(p, QRectF(QPointF(0, 0), image.size()), [&] { p.drawImage(QPointF(0, 0), image); });
    p.setOpacity(before);
}

// ---------------------------------------------------------------- effects

void FxPainter::confetti(QPainter& p) const {
    p.setPen(Qt::NoPen);
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0 || lt >= q.life) continue;
        const QPointF pos = _drag(q, lt, 1.9, 520);
        const double sway = std::sin(5 * lt + q.phase);
        // The sway grows in over the first second, so a piece starts exactly at its launch point
        // and not up to 18 to the side.
        const double ramp = std::min(lt, 1.0);
        const double o = _env(lt, q.life, 0.05) * m_fade;
        if (o <= 0) continue;
        p.save();
        p.translate(pos.x() + 18 * sway * ramp, pos.y());
        p.rotate(qRadiansToDegrees(q.rot + q.vr * lt));
        // The changing height imitates a piece of paper turning over. For a size of 10 it runs
        // between 1.375 and 5.5 and never reaches zero.
        const double h = 0.55 * q.size * (0.25 + 0.75 * std::abs(std::cos(9 * lt + q.phase)));
        p.setBrush(at(q.color, o));
        p.drawRoundedRect(QRectF(-q.size / 2, -h / 2, q.size, h), 2, 2);
        p.restore();
    }
}

void FxPainter::hearts(QPainter& p) const {
    // The big heart lives for the first 1.1 seconds only, apart from the particles. Its size of
    // 110 is the one FxPictures::make prepares.
    if (m_t < 1.1) {
        const double m = m_t / 1.1;
        // The factor 2.2 finishes the pop after 0.5 seconds. From then on the sine, two full waves
        // in 1.1 seconds, swings the scale between about 1.1 and 1.3 while the heart fades.
        const double pop = easeOutBack(clamp01(2.2 * m));
        Particle big;
        big.emoji = QStringLiteral("❤️");
        big.size = 110;
        emoji(p, big, m_w / 2, m_h / 2, clamp01(1 - easeIn(m)), 0,
              0.4 + 0.8 * pop * (1 + 0.12 * std::sin(4 * M_PI * m)));
    }
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0 || lt >= q.life) continue;
        const QPointF pos = _drag(q, lt, 0.9, -40);
        emoji(p, q, pos.x() + 26 * std::sin(3 * lt + q.phase), pos.y(), _env(lt, q.life) * m_fade,
              0.25 * std::sin(2 * lt + q.phase), easeOutBack(clamp01(lt / 0.35)));
    }
}

void FxPainter::fire(QPainter& p) const {
    // The glow from below reaches full strength after 0.4 seconds. The product of two sines of
    // different speed keeps the flicker irregular, within 0.7 and 1.
    const double m = std::min(2.5 * m_t, 1.0);
    const double flicker = 0.85 + 0.15 * std::sin(23 * m_t) * std::sin(7 * m_t);
    QLinearGradient wash(QPointF(0, m_h), QPointF(0, 0.45 * m_h));
    wash.setColorAt(0, at(QColor(0xFFFF4D1F), 0.5 * m * m_fade * flicker));
    wash.setColorAt(0.5, at(QColor(0xFFFF9A3D), 0.18 * m * m_fade * flicker));
    wash.setColorAt(1, Qt::transparent);
    const QRectF washed(0, 0.45 * m_h, m_w, 0.55 * m_h);
    inBands(p, washed, [&] { p.fillRect(washed, wash); });
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0 || lt >= q.life) continue;
        const double f = std::sin(9 * lt + q.phase);
        const bool spark = q.emoji.isEmpty();
        const double x = q.x + q.vx * lt + (spark ? 6 : 10) * f;
        const double y = q.y + q.vy * lt;
        if (spark) {
            // The radius falls from the full size to 0.4 of it, the very range of sprites
            // FxPictures::make prepares.
            glowDot(p, {x, y}, q.size * (1 - 0.6 * lt / q.life), 1.5, q.color,
                    _env(lt, q.life, 0.05) * (0.6 + 0.4 * std::abs(f)) * m_fade);
        } else {
            // The flame swells from half size to 1.2 at mid-life and shrinks back to half.
            emoji(p, q, x, y, _env(lt, q.life) * m_fade, 0, 0.5 + 0.7 * std::sin(M_PI * lt / q.life));
        }
    }
}

void FxPainter::snow(QPainter& p) const {
    const double k = std::min(1.5 * m_t, 1.0);
    wash(
        p, keyOf(Pic::Wash, SnowWash),
        [this] {
            return snowWash({m_w, m_h});
        },
        0.22 * k * m_fade);
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0) continue;
        const double y = q.y + q.vy * lt;
        // A flake is dropped once it is 40 below the window, far enough for its whole picture to
        // be out of sight.
        if (y > m_h + 40) continue;
        const double x = q.x + q.vx * lt + 22 * q.depth * std::sin((q.depth + 1.2) * lt + q.phase);
        // Flakes have no life of their own here: the envelope spans what is left of the effect
        // after their delay, so they all end with it and m_fade is not applied. Depth stands for
        // nearness: at 1 a flake is fully opaque and sways by 22, at 0.2 it has an opacity factor
        // of 0.56 and sways by 4.4.
        const double o = _env(lt, m_duration - q.delay, 0.4, 0.8) * (0.45 + 0.55 * q.depth);
        if (q.emoji.isEmpty())
            glowDot(p, {x, y}, 0.28 * q.size, 0.3 + 2.5 * (1 - q.depth), Qt::white, 0.9 * o);
        else
            emoji(p, q, x, y, o, q.vr * lt);
    }
}

void FxPainter::balloons(QPainter& p) const {
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0) continue;
        // The squared term makes balloons rise faster and faster: after 2 seconds they are 72
        // higher than their speed alone would take them.
        const double y = q.y + q.vy * lt - 18 * lt * lt;
        if (y < -120) continue;
        const double o = _env(lt, m_duration - q.delay, 0.3, 0.6);
        if (o <= 0) continue;
        const double x = q.x + q.vx * lt + 24 * std::sin(q.phase + 1.4 * lt);
        const double tilt = 0.18 * std::sin(1.4 * lt + q.phase) + 0.2 * q.vr;
        // A positive turn is clockwise on screen and moves the foot of the balloon to the left,
        // hence the minus sign. At size 60 and a tilt of 0.2 the string starts 5.4 left of the
        // centre.
        const QPointF s(x - std::sin(tilt) * 0.45 * q.size, y + 0.5 * q.size);
        QPainterPath string(s);
        string.quadTo(QPointF(s.x() + 10 * std::sin(3 * lt + q.phase), s.y() + 26),
                      QPointF(s.x(), s.y() + 50));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(at(Qt::white, 0.5 * o), 1.1));
        // The string is drawn before the balloon, which then covers its upper end.
        inBands(p, string.boundingRect().adjusted(-1, -1, 1, 1), [&] { p.drawPath(string); });
        emoji(p, q, x, y, o, tilt);
    }
}

void FxPainter::fireworks(QPainter& p) const {
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0) continue;
        if (q.phase == -1) {
            const QPointF start(q.x, q.y);
            // For a rocket vx and vy hold the point where it bursts, not a speed, and its life is
            // the time of the climb.
            const QPointF target(q.vx, q.vy);
            if (lt < q.life) {
                const double e = easeOutCubic(lt / q.life);
                // The tail follows the head's path 0.12 seconds later and waits at the start until
                // then, so the streak grows out of the launch point.
                const double e2 = easeOutCubic(std::max(lt - 0.12, 0.0) / q.life);
                const QPointF head = start + (target - start) * e;
                const QPointF tail = start + (target - start) * e2;
                QPen pen(QBrush(across(tail, head, at(q.color, 0), at(Qt::white, 0.9))), 2.6);
                pen.setCapStyle(Qt::RoundCap);
                p.setPen(pen);
                p.drawLine(tail, head);
            } else if (lt < q.life + 0.18) {
                // Runs from 0 to 1 in the 0.18 seconds after the climb, while the flash grows from
                // 30 to 120 and fades. A change to these radii belongs in FxPictures::make as
                // well.
                const double flash = (lt - q.life) / 0.18;
                glowDot(p, target, 30 + 90 * flash, 22, q.color, 0.35 * (1 - flash));
            }
            continue;
        }
        if (lt >= q.life) continue;
        const QPointF pos = _drag(q, lt, 1.7, 160);
        const double b = (1 - easeIn(lt / q.life)) * m_fade;
        if (b <= 0) continue;
        // The twinkle swings the strength between 0.2 and 1 of the fading brightness.
        glowDot(p, pos, q.size, kSparkEdge, q.color, (0.6 + 0.4 * std::sin(30 * lt + q.phase)) * b);
        p.setPen(Qt::NoPen);
        p.setBrush(at(q.color, 0.3 * b));
        // The trail starts where the spark was 0.08 seconds ago, so this _drag call has to use the
        // same numbers as the one above, otherwise the trail would leave the spark's path.
        p.drawPolygon(band(_drag(q, std::max(lt - 0.08, 0.0), 1.7, 160), pos, 0.9 * q.size));
    }
}

void FxPainter::money(QPainter& p) const {
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0) continue;
        const double y = q.y + q.vy * lt + 40 * lt * lt;
        if (y > m_h + 60) continue;
        const double o = _env(lt, m_duration - q.delay, 0.2, 0.5);
        if (o <= 0) continue;
        const double sway = std::sin(2.2 * lt + q.phase);
        const double x = q.x + q.vx * lt + 26 * sway;
        if (q.emoji.isEmpty()) {
            // One cosine drives the whole spin: its sign picks the light or the dark face and its
            // size squeezes the width. The face changes at zero, when the coin is narrowest, so
            // the switch of pictures hardly shows.
            const double spin = std::cos(q.vr * lt + q.phase);
            const QRgb face = spin > 0 ? kCoinLight : kCoinDark;
            const double ratio = m_pixelRatio;
            const QImage& coin =
                picture(coinKey(q.size, face), [&] { return makeCoin(q.size, face, ratio); });
            // The face fills all but the one-pixel border of its picture.
            const double side = 2 * q.size * coin.width() / (coin.width() - 2.0);
            p.save();
            p.translate(x, y);
            // A tenth of the width always remains, so a coin seen edge-on is still a thin line.
            p.scale(0.1 + 0.9 * std::abs(spin), 1);
            p.setOpacity(p.opacity() * std::clamp(o, 0.0, 1.0));
            p.drawImage(QRectF(-side / 2, -side / 2, side, side), coin);
            p.restore();
        } else {
            emoji(p, q, x, y, o, q.rot + 0.5 * sway);
        }
    }
}

void FxPainter::lightning(QPainter& p) const {
    const QRectF window(0, 0, m_w, m_h);
    const QColor dusk = at(QColor(0xFF0B0F2A), 0.35 * std::min(m_t / 0.3, 1.0) * m_fade);
    inBands(p, window, [&] { p.fillRect(window, dusk); });
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0 || lt >= q.life) continue;
        // A bolt flares, dips to 0.35 after 0.08 seconds, flares again to 0.9 at 0.14 and fades
        // evenly to zero from 0.22 on. The last case is reached only by a life longer than 0.22,
        // as lt is below q.life here, so its divisor is never zero.
        const double b = clamp01(lt < 0.08   ? 1
                                 : lt < 0.14 ? 0.35
                                 : lt < 0.22 ? 0.9
                                             : 1 - (lt - 0.22) / (q.life - 0.22));
        // The whole window lights up with each strike, from 0.4 down to nothing in a tenth of a
        // second: 0.2 at 0.05.
        if (lt < 0.1) {
            const QColor flash = at(Qt::white, 0.4 * (1 - lt / 0.1));
            inBands(p, window, [&] { p.fillRect(window, flash); });
        }
        const QImage& glow = picture(boltKey(q, false), [&] { return makeBoltGlow(q, m_h); });
        const double ratio = m_pixelRatio;
        const QImage& core = picture(boltKey(q, true), [&] { return makeBoltCore(q, m_h, ratio); });
        const double before = p.opacity();
        p.setOpacity(before * 0.7 * b);
        // The glow is stored at window size without a pixel ratio, so its pixels are window units
        // and its offset places it directly.
        inBands(p, QRectF(glow.offset(), glow.size()), [&] { p.drawImage(glow.offset(), glow); });
        p.setOpacity(before * b);
        // The core is stored at device resolution, so its area is taken in device-independent
        // units; the raw size would draw it too large on a dense screen.
        const QRectF coreArea(core.offset(), core.deviceIndependentSize());
        inBands(p, coreArea, [&] { p.drawImage(coreArea, core); });
        p.setOpacity(before);
    }
}

void FxPainter::rainbow(QPainter& p) const {
    const Bow shape = bowIn({m_w, m_h});
    const double R = shape.radius;
    const double band = shape.band;
    const QPointF c = shape.centre;
    const double e = easeOutCubic(clamp01(m_t / 1.2));
    if (e > 0) {
        // The whole bow is stroked once; a growing bow shows the part of it swept so far, closed by the
        // round caps of its arcs.
        const QRectF window(0, 0, m_w, m_h);
        const QImage& bow = picture(keyOf(Pic::Bow, 0), [this] { return makeBow({m_w, m_h}); });
        p.save();
        p.setOpacity(p.opacity() * 0.72 * m_fade);
        if (e < 1) {
            const double reach = R + band;
            QPainterPath swept(c);
            // A pie slice from the left foot over the top, one band wider than the outermost arc
            // so that its stroke is not cut. At e = 0.5 it covers the left half of the bow.
            swept.arcTo(QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach), 180, -180 * e);
            swept.closeSubpath();
            swept.addRect(QRectF(c.x() - reach, c.y(), reach, band)); // the left feet's caps
            p.setClipPath(swept);
        }
        inBands(p, window, [&] { p.drawImage(window, bow); });
        // The round ends lie just ahead of the slice, so the clip would hide them. The restore
        // below brings back any clip set before.
        p.setClipping(false);
        if (e < 1) {
            p.setPen(Qt::NoPen);
            const double end = 180 - 180 * e; // degrees, counter-clockwise from 3 o'clock
            const double half = (band + 1) / 2;
            for (int i = 0; i < 7; ++i) {
                const double r = R - i * band;
                if (r <= 0) continue;
                const QPointF tip(c.x() + r * std::cos(qDegreesToRadians(end)),
                                  c.y() - r * std::sin(qDegreesToRadians(end)));
                QPainterPath cap(tip);
                // Adds the half disc on the leading side only. A full disc would overlap the bow
                // already drawn and show darker there, since everything is painted at less than
                // full opacity. At the top, where end is 90, it is the right half.
                cap.arcTo(QRectF(tip.x() - half, tip.y() - half, 2 * half, 2 * half), end, -180);
                cap.closeSubpath();
                p.setBrush(kBowColours[i]);
                p.drawPath(cap);
            }
        }
        p.restore();
    }
    if (m_t >= 1.2) {
        // The glint travels from the left foot to the right one between 1.2 and 2.6 seconds, along
        // the middle of the seven bands. Its opacity follows the sine of the same angle, so it
        // appears and vanishes at the feet, and after the run glowDot skips it as invisible.
        const double v = M_PI * clamp01((m_t - 1.2) / 1.4);
        const double r = R - 3 * band;
        glowDot(p, c + QPointF(r * std::cos(M_PI + v), r * std::sin(M_PI + v)), 4 * band, 18, Qt::white,
                0.35 * m_fade * std::sin(v));
    }
    Particle cloud;
    cloud.emoji = QStringLiteral("☁️");
    cloud.size = 54;
    emoji(p, cloud, m_w / 2 - R + 3 * band, 0.8 * m_h - 4, e * m_fade);
    // The right cloud waits until the bow has all but arrived at its foot, while the left one
    // fades in with the growth.
    if (e >= 0.98) emoji(p, cloud, m_w / 2 + R - 3 * band, 0.8 * m_h - 4, m_fade);
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0 || lt >= q.life) continue;
        const double o = _env(lt, q.life, 0.3, 0.4);
        emoji(p, q, q.x, q.y, o * m_fade, 0, 0.6 + 0.6 * o);
    }
}

void FxPainter::stars(QPainter& p) const {
    const double s = std::min(m_t / 0.4, 1.0);
    wash(
        p, keyOf(Pic::Wash, SkyWash),
        [this] {
            return skyWash({m_w, m_h});
        },
        s * m_fade);
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0) continue;
        // Ordinary stars stay in place and ignore their life; they twinkle between 0.4 and 1 of
        // the sky's strength until the effect ends.
        if (q.phase != 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(at(Qt::white, s * m_fade * (0.4 + 0.6 * (0.5 + 0.5 * std::sin(4 * lt + q.phase)))));
            p.drawEllipse(QPointF(q.x, q.y), q.size, q.size);
            continue;
        }
        if (lt >= q.life) continue;
        const QPointF head(q.x + q.vx * lt, q.y + q.vy * lt);
        // The trail reaches 0.22 seconds back and is cut at the star's start, so it grows at
        // first: at a speed of 400 it is 40 long after 0.1 seconds and 88 from 0.22 on.
        const double u = std::max(lt - 0.22, 0.0);
        const QPointF tail(q.x + q.vx * u, q.y + q.vy * u);
        const double o = _env(lt, q.life, 0.08, 0.3);
        const QPolygonF trail = band(tail, head, q.size);
        p.setPen(Qt::NoPen);
        p.setBrush(across(tail, head, at(q.color, 0), at(q.color, o)));
        inBands(p, trail.boundingRect(), [&] { p.drawPolygon(trail); });
        glowDot(p, head, 2.2 * q.size, 4, Qt::white, 0.8 * o);
    }
}

void FxPainter::sakura(QPainter& p) const {
    const double s = std::min(m_t / 0.6, 1.0);
    wash(
        p, keyOf(Pic::Wash, SakuraWash),
        [this] {
            return sakuraWash({m_w, m_h});
        },
        0.16 * s * m_fade);
    p.setPen(Qt::NoPen);
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0) continue;
        const double y = q.y + q.vy * lt;
        if (y > m_h + 40) continue;
        const double o = _env(lt, m_duration - q.delay, 0.35, 0.7) * (0.55 + 0.45 * q.depth);
        if (o <= 0) continue;
        const double x = q.x + q.vx * lt + 30 * q.depth * std::sin(1.8 * lt + q.phase);
        if (!q.emoji.isEmpty()) {
            // Drawn 1.4 times as large from the picture made for the plain size, so no separate
            // need arises.
            emoji(p, q, x, y, o, q.rot + 0.3 * q.vr * lt, 1.4);
            continue;
        }
        p.save();
        p.translate(x, y);
        p.rotate(qRadiansToDegrees(q.rot + q.vr * lt));
        // Applied after the turn, so the petal flattens along its own length whichever way it
        // points, down to 0.35 and never to nothing.
        p.scale(1, 0.35 + 0.65 * std::abs(std::cos(3 * lt + q.phase)));
        // Two curves join the tips, 2 sizes apart. A quadratic curve goes only halfway to its
        // control point, so the petal is 0.9 sizes wide, not 1.8.
        QPainterPath petal(QPointF(0, -q.size));
        petal.quadTo(QPointF(0.9 * q.size, -0.2 * q.size), QPointF(0, q.size));
        petal.quadTo(QPointF(-0.9 * q.size, -0.2 * q.size), QPointF(0, -q.size));
        p.setPen(Qt::NoPen);
        p.setBrush(at(q.color, o));
        p.drawPath(petal);
        p.restore();
    }
}

} // namespace media
