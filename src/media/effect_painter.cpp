#include "media/effect_painter.h"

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

QColor at(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// Pre-blurred discs, white, keyed by radius and sigma rounded to a quarter pixel and the pixel ratio.
// A Gaussian-blurred disc's edge is well approximated by the error function across the rim.
QHash<quint64, QImage>& glowSprites() {
    static QHash<quint64, QImage> sprites;
    return sprites;
}

const QImage& glowSprite(double radius, double sigma, double pixelRatio) {
    const quint64 r4 = quint64(std::lround(radius * 4));
    const quint64 s4 = quint64(std::lround(sigma * 4));
    const quint64 dpr4 = quint64(std::lround(pixelRatio * 4));
    const quint64 key = (r4 << 40) | (s4 << 20) | dpr4;
    QHash<quint64, QImage>& sprites = glowSprites();
    if (const auto found = sprites.constFind(key); found != sprites.cend()) return *found;
    if (sprites.size() > 600) sprites.clear();

    const double r = r4 / 4.0;
    const double s = std::max(0.05, s4 / 4.0);
    const double reach = r + 3 * s;
    const int side = std::max(2, int(std::ceil(2 * reach * pixelRatio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    const double centre = side / 2.0;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / pixelRatio;
            const double a = 0.5 * std::erfc((d - r) / (s * M_SQRT2));
            const int v = std::clamp(int(std::lround(a * 255)), 0, 255);
            row[x] = qRgba(v, v, v, v);
        }
    }
    image.setDevicePixelRatio(pixelRatio);
    return *sprites.insert(key, image);
}

// A radial wash at full strength, made once per window size: painted at a sixteenth of its pixels (a smooth
// gradient loses nothing there) and scaled up once, so a frame only blends it, neither a gradient fill nor
// a scaled draw.
QImage radialWash(const QString& name, QSizeF window, QPointF centre, double radius,
                  const QList<QGradientStop>& stops) {
    static QHash<QString, QImage> washes;
    const QString key = QStringLiteral("%1|%2x%3").arg(name).arg(window.width()).arg(window.height());
    if (const auto found = washes.constFind(key); found != washes.cend()) return *found;
    if (washes.size() > 4) washes.clear(); // a window's worth of pixels each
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
    image = image.scaled(window.toSize().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
    washes.insert(key, image);
    return image;
}

// The seven arcs of the finished rainbow, stroked once per window size.
QImage fullBow(QSizeF window, QPointF c, double R, double band, const QColor* colours) {
    static QHash<QString, QImage> bows;
    const QString key = QStringLiteral("%1x%2").arg(window.width()).arg(window.height());
    if (const auto found = bows.constFind(key); found != bows.cend()) return *found;
    if (bows.size() > 8) bows.clear();
    QImage image(window.toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 7; ++i) {
        const double r = R - i * band;
        if (r <= 0) continue;
        QPen pen(colours[i], band + 1);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        QPainterPath arc;
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        arc.arcMoveTo(box, 180);
        arc.arcTo(box, 180, -180);
        p.drawPath(arc);
    }
    p.end();
    bows.insert(key, image);
    return image;
}

// A horizontal gradient across the box spanned by two points, from one colour on the left to another.
QLinearGradient across(QPointF a, QPointF b, const QColor& left, const QColor& right) {
    QLinearGradient g(QPointF(std::min(a.x(), b.x()), 0), QPointF(std::max(a.x(), b.x()), 0));
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    return g;
}

} // namespace

int glowSpriteCount() {
    return int(glowSprites().size());
}

FxPainter::FxPainter(QString effect, const QList<Particle>& particles, double duration, double pixelRatio)
    : m_effect(std::move(effect))
    , m_particles(particles)
    , m_duration(duration)
    , m_pixelRatio(pixelRatio) {}

void FxPainter::paint(QPainter& painter, QSizeF size, double elapsed) const {
    m_t = elapsed;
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
    if (const Branch branch = branches.value(m_effect)) (this->*branch)(painter);
    painter.restore();
}

void FxPainter::emoji(QPainter& p, const Particle& particle, double x, double y, double alpha, double rot,
                      double scale) const {
    if (alpha <= 0.01 || particle.emoji.isEmpty()) return;
    const QImage image = _emojiImage(particle.emoji, particle.size, m_pixelRatio);
    const double w = image.width() / m_pixelRatio * scale;
    const double h = image.height() / m_pixelRatio * scale;
    p.save();
    p.translate(x, y);
    if (rot != 0) p.rotate(qRadiansToDegrees(rot));
    p.setOpacity(p.opacity() * std::clamp(alpha, 0.0, 1.0));
    p.drawImage(QRectF(-w / 2, -h / 2, w, h), image);
    p.restore();
}

void FxPainter::glowDot(QPainter& p, QPointF centre, double radius, double sigma, const QColor& colour,
                        double opacity) const {
    if (opacity <= 0.004 || radius <= 0) return;
    const QImage& sprite = glowSprite(radius, sigma, m_pixelRatio);
    const double side = sprite.width() / m_pixelRatio;
    const QRectF target(centre.x() - side / 2, centre.y() - side / 2, side, side);
    p.save();
    p.setOpacity(p.opacity() * std::clamp(opacity, 0.0, 1.0));
    if (colour.rgb() == QColor(Qt::white).rgb()) {
        p.drawImage(target, sprite);
    } else {
        // The sprite is white: a coloured glow is the colour masked by it, made once per sprite and colour.
        static QHash<QPair<qint64, QRgb>, QImage> tinted;
        const auto key = qMakePair(qint64(sprite.cacheKey()), colour.rgb());
        auto found = tinted.constFind(key);
        if (found == tinted.cend()) {
            if (tinted.size() > 600) tinted.clear();
            QImage image = sprite;
            image.detach();
            QPainter tint(&image);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(image.rect(), colour.rgb() | 0xFF000000u);
            tint.end();
            found = tinted.insert(key, image);
        }
        p.drawImage(target, *found);
    }
    p.restore();
}

// ---------------------------------------------------------------- effects

void FxPainter::confetti(QPainter& p) const {
    p.setPen(Qt::NoPen);
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0 || lt >= q.life) continue;
        const QPointF pos = _drag(q, lt, 1.9, 520);
        const double sway = std::sin(5 * lt + q.phase);
        const double ramp = std::min(lt, 1.0);
        const double o = _env(lt, q.life, 0.05) * m_fade;
        if (o <= 0) continue;
        p.save();
        p.translate(pos.x() + 18 * sway * ramp, pos.y());
        p.rotate(qRadiansToDegrees(q.rot + q.vr * lt));
        const double h = 0.55 * q.size * (0.25 + 0.75 * std::abs(std::cos(9 * lt + q.phase)));
        p.setBrush(at(q.color, o));
        p.drawRoundedRect(QRectF(-q.size / 2, -h / 2, q.size, h), 2, 2);
        p.restore();
    }
}

void FxPainter::hearts(QPainter& p) const {
    if (m_t < 1.1) {
        const double m = m_t / 1.1;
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
    const double m = std::min(2.5 * m_t, 1.0);
    const double flicker = 0.85 + 0.15 * std::sin(23 * m_t) * std::sin(7 * m_t);
    QLinearGradient wash(QPointF(0, m_h), QPointF(0, 0.45 * m_h));
    wash.setColorAt(0, at(QColor(0xFFFF4D1F), 0.5 * m * m_fade * flicker));
    wash.setColorAt(0.5, at(QColor(0xFFFF9A3D), 0.18 * m * m_fade * flicker));
    wash.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, 0.45 * m_h, m_w, 0.55 * m_h), wash);
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0 || lt >= q.life) continue;
        const double f = std::sin(9 * lt + q.phase);
        const bool spark = q.emoji.isEmpty();
        const double x = q.x + q.vx * lt + (spark ? 6 : 10) * f;
        const double y = q.y + q.vy * lt;
        if (spark) {
            glowDot(p, {x, y}, q.size * (1 - 0.6 * lt / q.life), 1.5, q.color,
                    _env(lt, q.life, 0.05) * (0.6 + 0.4 * std::abs(f)) * m_fade);
        } else {
            emoji(p, q, x, y, _env(lt, q.life) * m_fade, 0, 0.5 + 0.7 * std::sin(M_PI * lt / q.life));
        }
    }
}

void FxPainter::snow(QPainter& p) const {
    const double k = std::min(1.5 * m_t, 1.0);
    const double radius = std::min(m_w, m_h);
    if (radius > 0 && k * m_fade > 0) {
        const QImage wash =
            radialWash("snow", {m_w, m_h}, {m_w / 2, m_h / 2}, radius,
                       {{0, Qt::transparent}, {0.6, Qt::transparent}, {1, QColor(0xFFDCEBFF)}});
        p.save();
        p.setOpacity(p.opacity() * 0.22 * k * m_fade);
        p.drawImage(QPointF(0, 0), wash);
        p.restore();
    }
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0) continue;
        const double y = q.y + q.vy * lt;
        if (y > m_h + 40) continue;
        const double x = q.x + q.vx * lt + 22 * q.depth * std::sin((q.depth + 1.2) * lt + q.phase);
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
        const double y = q.y + q.vy * lt - 18 * lt * lt;
        if (y < -120) continue;
        const double o = _env(lt, m_duration - q.delay, 0.3, 0.6);
        if (o <= 0) continue;
        const double x = q.x + q.vx * lt + 24 * std::sin(q.phase + 1.4 * lt);
        const double tilt = 0.18 * std::sin(1.4 * lt + q.phase) + 0.2 * q.vr;
        const QPointF s(x - std::sin(tilt) * 0.45 * q.size, y + 0.5 * q.size);
        QPainterPath string(s);
        string.quadTo(QPointF(s.x() + 10 * std::sin(3 * lt + q.phase), s.y() + 26),
                      QPointF(s.x(), s.y() + 50));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(at(Qt::white, 0.5 * o), 1.1));
        p.drawPath(string);
        emoji(p, q, x, y, o, tilt);
    }
}

void FxPainter::fireworks(QPainter& p) const {
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0) continue;
        if (q.phase == -1) {
            const QPointF start(q.x, q.y);
            const QPointF target(q.vx, q.vy);
            if (lt < q.life) {
                const double e = easeOutCubic(lt / q.life);
                const double e2 = easeOutCubic(std::max(lt - 0.12, 0.0) / q.life);
                const QPointF head = start + (target - start) * e;
                const QPointF tail = start + (target - start) * e2;
                QPen pen(QBrush(across(tail, head, at(q.color, 0), at(Qt::white, 0.9))), 2.6);
                pen.setCapStyle(Qt::RoundCap);
                p.setPen(pen);
                p.drawLine(tail, head);
            } else if (lt < q.life + 0.18) {
                const double flash = (lt - q.life) / 0.18;
                glowDot(p, target, 30 + 90 * flash, 22, q.color, 0.35 * (1 - flash));
            }
            continue;
        }
        if (lt >= q.life) continue;
        const QPointF pos = _drag(q, lt, 1.7, 160);
        const double b = (1 - easeIn(lt / q.life)) * m_fade;
        if (b <= 0) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(at(q.color, (0.6 + 0.4 * std::sin(30 * lt + q.phase)) * b));
        p.drawEllipse(pos, q.size, q.size);
        p.setPen(QPen(at(q.color, 0.3 * b), 0.9 * q.size));
        p.drawLine(_drag(q, std::max(lt - 0.08, 0.0), 1.7, 160), pos);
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
            const double spin = std::cos(q.vr * lt + q.phase);
            p.save();
            p.translate(x, y);
            p.scale(0.1 + 0.9 * std::abs(spin), 1);
            p.setPen(Qt::NoPen);
            p.setBrush(at(spin > 0 ? QColor(0xFFFFC928) : QColor(0xFFE0A100), o));
            p.drawEllipse(QPointF(0, 0), q.size, q.size);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(at(QColor(0xFFFFE58A), o), 0.14 * q.size));
            p.drawEllipse(QPointF(0, 0), 0.72 * q.size, 0.72 * q.size);
            p.restore();
        } else {
            emoji(p, q, x, y, o, q.rot + 0.5 * sway);
        }
    }
}

static QPainterPath boltPath(const Particle& q, double h, QPainterPath* branch) {
    // Seeded anew every frame: a bolt keeps one shape for its whole life.
    QRandomGenerator random(quint32(qint64(q.phase)));
    QPainterPath main(QPointF(q.x, 0));
    double cy = 0;
    double cx = q.x;
    while (cy < 0.66 * h) {
        const double r1 = random.generateDouble();
        const double r2 = random.generateDouble();
        cy += 26 + 36 * r1;
        cx += 64 * (r2 - 0.5);
        main.lineTo(cx, cy);
    }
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

namespace {
// The blurred glow of a bolt, made once per bolt (its shape never changes) at half resolution, since a
// blur hides the lost detail, then brought to full size; drawn each frame at the bolt's brightness.
struct BoltGlow {
    QImage image;
    QRectF target;
};

BoltGlow boltGlow(const Particle& q, double h, const QPainterPath& main, const QPainterPath& branch,
                  const QColor& colour) {
    static QHash<QString, BoltGlow> glows;
    const QString key = QStringLiteral("%1|%2|%3").arg(qint64(q.phase)).arg(q.x, 0, 'f', 2).arg(h, 0, 'f', 1);
    if (const auto found = glows.constFind(key); found != glows.cend()) return *found;
    if (glows.size() > 64) glows.clear();
    constexpr double kSigma = 10;
    constexpr double kScale = 0.5;
    const QRectF bounds = main.boundingRect().united(branch.boundingRect()).adjusted(-40, -40, 40, 40);
    QImage mask(QSize(int(std::ceil(bounds.width() * kScale)), int(std::ceil(bounds.height() * kScale))),
                QImage::Format_Alpha8);
    mask.fill(0);
    {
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
    blurAlphaMask(mask, kSigma * kScale);
    // Scaled up once and placed at whole pixels: a frame then blends it without resampling.
    const QRect target(bounds.topLeft().toPoint(), bounds.size().toSize());
    BoltGlow glow{
        tintAlphaMask(mask, colour).scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        QRectF(target)};
    glows.insert(key, glow);
    return glow;
}

void coreStroke(QPainter& p, const QPainterPath& path, double width, double opacity) {
    QPen pen(at(Qt::white, opacity), width);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}
} // namespace

void FxPainter::lightning(QPainter& p) const {
    p.fillRect(QRectF(0, 0, m_w, m_h), at(QColor(0xFF0B0F2A), 0.35 * std::min(m_t / 0.3, 1.0) * m_fade));
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0 || lt >= q.life) continue;
        const double b = clamp01(lt < 0.08   ? 1
                                 : lt < 0.14 ? 0.35
                                 : lt < 0.22 ? 0.9
                                             : 1 - (lt - 0.22) / (q.life - 0.22));
        if (lt < 0.1) p.fillRect(QRectF(0, 0, m_w, m_h), at(Qt::white, 0.4 * (1 - lt / 0.1)));
        QPainterPath branch;
        const QPainterPath main = boltPath(q, m_h, &branch);
        const BoltGlow glow = boltGlow(q, m_h, main, branch, QColor(0xFFB8C7FF));
        p.save();
        p.setOpacity(p.opacity() * 0.7 * b);
        p.drawImage(glow.target, glow.image);
        p.restore();
        coreStroke(p, main, 3, b);
        if (!branch.isEmpty()) coreStroke(p, branch, 1.4, b);
    }
}

void FxPainter::rainbow(QPainter& p) const {
    const double R = 0.64 * m_w;
    const double band = std::min(0.04 * m_w, 18.0);
    const QPointF c(m_w / 2, 0.8 * m_h);
    const double e = easeOutCubic(clamp01(m_t / 1.2));
    static const QColor colours[] = {QColor(0xFFFF3B3B), QColor(0xFFFF9F1C), QColor(0xFFFFE53B),
                                     QColor(0xFF2ECC71), QColor(0xFF3BA9FF), QColor(0xFF5B5BFF),
                                     QColor(0xFFA23BFF)};
    if (e > 0) {
        // The whole bow is stroked once per window size; a growing bow shows the part of it swept so far,
        // closed by the round caps of its arcs.
        const QRectF window(0, 0, m_w, m_h);
        const QImage bow = fullBow(window.size(), c, R, band, colours);
        p.save();
        p.setOpacity(p.opacity() * 0.72 * m_fade);
        if (e < 1) {
            const double reach = R + band;
            QPainterPath swept(c);
            swept.arcTo(QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach), 180, -180 * e);
            swept.closeSubpath();
            swept.addRect(QRectF(c.x() - reach, c.y(), reach, band)); // the left feet's caps
            p.setClipPath(swept);
        }
        p.drawImage(window, bow);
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
                cap.arcTo(QRectF(tip.x() - half, tip.y() - half, 2 * half, 2 * half), end, -180);
                cap.closeSubpath();
                p.setBrush(colours[i]);
                p.drawPath(cap);
            }
        }
        p.restore();
    }
    if (m_t >= 1.2) {
        const double v = M_PI * clamp01((m_t - 1.2) / 1.4);
        const double r = R - 3 * band;
        glowDot(p, c + QPointF(r * std::cos(M_PI + v), r * std::sin(M_PI + v)), 4 * band, 18, Qt::white,
                0.35 * m_fade * std::sin(v));
    }
    Particle cloud;
    cloud.emoji = QStringLiteral("☁️");
    cloud.size = 54;
    emoji(p, cloud, m_w / 2 - R + 3 * band, 0.8 * m_h - 4, e * m_fade);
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
    QLinearGradient sky(QPointF(0, 0), QPointF(0, m_h));
    sky.setColorAt(0, at(QColor(0xFF0B1030), 0.55 * s * m_fade));
    sky.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, 0, m_w, m_h), sky);
    for (const Particle& q : m_particles) {
        const double lt = m_t - q.delay;
        if (lt <= 0) continue;
        if (q.phase != 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(at(Qt::white, s * m_fade * (0.4 + 0.6 * (0.5 + 0.5 * std::sin(4 * lt + q.phase)))));
            p.drawEllipse(QPointF(q.x, q.y), q.size, q.size);
            continue;
        }
        if (lt >= q.life) continue;
        const QPointF head(q.x + q.vx * lt, q.y + q.vy * lt);
        const double u = std::max(lt - 0.22, 0.0);
        const QPointF tail(q.x + q.vx * u, q.y + q.vy * u);
        const double o = _env(lt, q.life, 0.08, 0.3);
        QPen pen(QBrush(across(tail, head, at(q.color, 0), at(q.color, o))), q.size);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(tail, head);
        glowDot(p, head, 2.2 * q.size, 4, Qt::white, 0.8 * o);
    }
}

void FxPainter::sakura(QPainter& p) const {
    const double s = std::min(m_t / 0.6, 1.0);
    const double radius = 1.2 * std::min(m_w, m_h);
    if (radius > 0 && s * m_fade > 0) {
        const QImage wash = radialWash("sakura", {m_w, m_h}, {m_w / 2, 0}, radius,
                                       {{0, QColor(0xFFFFC1D6)}, {1, QColor(0x00FFC1D6)}});
        p.save();
        p.setOpacity(p.opacity() * 0.16 * s * m_fade);
        p.drawImage(QPointF(0, 0), wash);
        p.restore();
    }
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
            emoji(p, q, x, y, o, q.rot + 0.3 * q.vr * lt, 1.4);
            continue;
        }
        p.save();
        p.translate(x, y);
        p.rotate(qRadiansToDegrees(q.rot + q.vr * lt));
        p.scale(1, 0.35 + 0.65 * std::abs(std::cos(3 * lt + q.phase)));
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
