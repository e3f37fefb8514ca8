/*
 * Builds and draws the animated backdrop of the gift reveal: particles gathering before the pop,
 * then rays, halo, rings, rising motes and a burst of sparks. RevealState rolls the random
 * properties of the particles once, from the gift's rarity or its unique data. StagePainter then
 * computes each frame purely from its clock values (t, since, loop, bloom, breath) and those
 * stored lists, so nothing is advanced between frames and a dropped frame does no harm. Distances
 * scale with the art size or the page size, except for the burst, which moves in plain pixels.
 */
#include "gifts/gift_reveal_stage.h"
#include "core/record_readers.h"
#include "gifts/gift_art_painters.h"
#include "gifts/gift_style.h"
#include "ui/coins.h"
#include "ui/theme.h"

#include <QEasingCurve>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace reveal {

namespace {

constexpr double kPi = std::numbers::pi;

// Control points as in a CSS cubic-bezier; the segment has to end at (1, 1) for the spline to be a
// complete easing curve.
QEasingCurve bezier(double x1, double y1, double x2, double y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// Floor rather than truncation keeps negative input in range too: -0.25 gives 0.75.
double frac(double v) {
    return v - std::floor(v);
}

} // namespace

LevelCounts levelCounts(int level) {
    static constexpr std::array<LevelCounts, 4> kLevels{{
        {34, 8, 0, 0, 0},
        {56, 16, 13, 0, 1},
        {72, 24, 17, 12, 2},
        {96, 34, 21, 16, 3},
    }};
    // A level outside 0 to 3 takes the nearest row instead of reading past the table.
    return kLevels[std::clamp(level, 0, 3)];
}

double easeIn(double t) {
    static const QEasingCurve curve = bezier(0.42, 0, 1, 1);
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double easeOut(double t) {
    static const QEasingCurve curve = bezier(0, 0, 0.58, 1);
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double easeOutCubic(double t) {
    static const QEasingCurve curve = bezier(0.215, 0.61, 0.355, 1);
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// The second control point lies above 1, so the result overshoots 1 before settling. Only the
// input is clamped; callers must accept values over 1.
double easeOutBack(double t) {
    static const QEasingCurve curve = bezier(0.175, 0.885, 0.32, 1.275);
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

// Progress of v through the span from a to b, held at 0 before it and 1 after it: seg(0.5, 0.3,
// 0.7) is 0.5. a and b must differ, as their difference is the divisor.
double seg(double v, double a, double b) {
    return std::clamp((v - a) / (b - a), 0.0, 1.0);
}

// The result has four colours on every path, and entry 0 is the main one, used for rays and halo.
// A unique gift with fewer than two backdrop colours falls through to its rarity.
QList<QColor> revealPalette(const QString& rarity, const std::optional<QJsonObject>& unique) {
    if (unique) {
        const QJsonArray colors =
            unique->value(QLatin1String("backdrop")).toObject().value(QLatin1String("colors")).toArray();
        if (colors.size() >= 2) {
            const QColor first = hexColor(records::textOf(colors.at(0), textbounds::kName));
            return {first, hexColor(records::textOf(colors.at(1), textbounds::kName)), QColor(Qt::white),
                    first};
        }
    }
    if (rarity == QLatin1String("legendary"))
        return {QColor(0xFFFFD166), QColor(0xFFFFB020), QColor(0xFFFFF4C8), QColor(0xFFFF9A3D)};
    if (rarity == QLatin1String("epic"))
        return {QColor(0xFFB57BFF), QColor(0xFF6A5BFF), QColor(0xFFFF7AB6), QColor(0xFF7DD3FC)};
    if (rarity == QLatin1String("rare"))
        return {QColor(0xFF5B9DFF), QColor(0xFF34D399), QColor(0xFFA5B4FC), QColor(0xFFFDE68A)};
    return {accentColor(), QColor(0xFFFF8FC0), QColor(0xFFFFD166), QColor(0xFF7DD3FC)};
}

// m_rarity is computed from m_gift, so m_gift must stay declared before it. The loops below draw
// from one generator in a fixed order; adding or moving a draw changes every later particle for
// the same seed.
RevealState::RevealState(const QJsonObject& record, GiftRandom& random)
    : m_record(record)
    , m_gift(giftTypeOf(record))
    , m_rarity(giftRarity(m_gift))
    , m_unique(giftUniqueOf(record)) {
    m_common = m_rarity == QLatin1String("common") && !m_unique;
    if (m_unique || m_rarity == QLatin1String("legendary"))
        m_level = 3;
    else if (m_rarity == QLatin1String("epic"))
        m_level = 2;
    else if (m_rarity == QLatin1String("rare"))
        m_level = 1;
    m_palette = revealPalette(m_rarity, m_unique);

    const LevelCounts counts = levelCounts(m_level);
    const auto pick = [&] { return m_palette.at(random.nextInt(int(m_palette.size()))); };
    const double starShare = m_level >= 2 ? 0.45 : 0.25;
    for (int i = 0; i < counts.sparks; ++i) {
        Spark s;
        const double angle = 2 * kPi * random.nextReal();
        // At level 3 this spans 220 to 840 px/s, at level 0 220 to 480.
        const double speed = 220 + random.nextReal() * (260 + 120 * m_level);
        s.vx = speed * std::cos(angle);
        // Screen y grows downwards, so the subtracted 120 tilts the whole burst upwards.
        s.vy = speed * std::sin(angle) - 120;
        s.color = pick();
        s.size = 2.5 + 5 * random.nextReal();
        s.spin = 10 * (random.nextReal() - 0.5);
        s.star = random.nextReal() < starShare;
        s.life = 1.1 + 0.7 * random.nextReal();
        m_burst.append(s);
    }
    for (int i = 0; i < counts.motes; ++i) {
        Mote m;
        m.x = 2 * random.nextReal() - 1;
        m.phase = random.nextReal();
        // A whole number of climbs per loop, so a mote is at the same height when the loop
        // restarts.
        m.speed = 1 + random.nextInt(2);
        m.size = 1.2 + 2.6 * random.nextReal();
        m.sway = 2 * kPi * random.nextReal();
        m.color = pick();
        m_motes.append(m);
    }
    // Charge particles reuse Mote with other meanings: x is the starting angle, sway the starting
    // distance factor and phase the delay before it sets off, under 0.35 of the charge.
    for (int i = 0; i < counts.charge; ++i) {
        Mote m;
        m.x = 2 * kPi * random.nextReal();
        m.phase = 0.35 * random.nextReal();
        m.size = 1.5 + 2.5 * random.nextReal();
        m.sway = 0.6 + 0.5 * random.nextReal();
        m.color = pick();
        m_charge.append(m);
    }
}

// Layers go from back to front. The motes and burst lists must be set once bloom or since is above
// 0, whereas charge may be null. Every layer relies on the NoPen set here.
void StagePainter::paint(QPainter& p, const QSizeF& size) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double longest = std::max(size.width(), size.height());
    if (charge && !charge->isEmpty() && t < popAt) paintCharge(p);
    if (level >= 2 && bloom > 0) paintRays(p, 0.7 * bloom * longest);
    if (bloom > 0) paintHalo(p);
    if (level >= 1) paintRings(p, longest);
    if (bloom > 0) paintMotes(p, size);
    if (since > 0) paintBurst(p);
    p.restore();
}

void StagePainter::paintCharge(QPainter& p) const {
    const double q = t / popAt;
    const double k = easeIn(q);
    for (const Mote& m : *charge) {
        const double e = seg(q, m.phase, 1);
        if (e <= 0) continue;
        // Each particle swings 1.2 radians as it falls in, which bends its path into a spiral.
        const double a = m.x + 1.2 * e;
        const double d = m.sway * 1.3 * artSize * (1 - easeIn(e));
        // The sine makes it fade in from nothing and vanish again on reaching the centre.
        p.setBrush(giftAt(m.color, 0.9 * std::sin(kPi * e)));
        p.drawEllipse(center + QPointF(d * std::cos(a), d * std::sin(a)), m.size, m.size);
    }
    // The core: a blurred white disc, drawn as the falloff of that blur rather than blurred each frame.
    const double radius = 0.12 * artSize * (k + 0.3);
    const double sigma = 10 + 20 * k;
    const double outer = radius + 2 * sigma;
    QRadialGradient glow(center, outer);
    const QColor white = giftAt(Qt::white, 0.9 * k);
    glow.setColorAt(0, white);
    // Early on sigma exceeds the radius and the stop would be negative, hence the floor at 0. With
    // artSize 200 and k = 1, radius is 31.2, sigma 30 and outer 91.2, so full white ends near 0.01
    // and half strength falls near 0.34.
    glow.setColorAt(std::max(0.0, (radius - sigma) / outer), white);
    glow.setColorAt(radius / outer, giftAt(Qt::white, 0.45 * k));
    glow.setColorAt(1, giftAt(Qt::white, 0));
    p.setBrush(glow);
    p.drawEllipse(center, outer, outer);
}

void StagePainter::paintRays(QPainter& p, double reach) const {
    if (reach <= 0) return;
    const int n = level >= 3 ? 16 : 12;
    const double strength = (level >= 3 ? 0.34 : 0.22) * bloom;
    const double width = level >= 3 ? 0.085 : 0.07;
    // One loop turns the fan by exactly two ray spacings, 60 degrees for 12 rays, so it looks
    // unchanged at the restart. The width ripple below also completes whole cycles.
    const double turn = 2 * (2 * kPi * loop) / n;
    QPainterPath fan;
    for (int i = 0; i < n; ++i) {
        const double mid = 2 * kPi * i / n + turn;
        const double delta = width * (1 + 0.15 * std::sin(i + 4 * kPi * loop));
        fan.moveTo(center);
        fan.lineTo(center + reach * QPointF(std::cos(mid - delta), std::sin(mid - delta)));
        fan.lineTo(center + reach * QPointF(std::cos(mid + delta), std::sin(mid + delta)));
        fan.closeSubpath();
    }
    QRadialGradient fill(center, reach);
    fill.setColorAt(0, giftAt(palette.value(0), strength));
    fill.setColorAt(1, giftAt(palette.value(0), 0));
    p.fillPath(fan, fill);
}

void StagePainter::paintHalo(QPainter& p) const {
    // Grows from about 0.57 of the art size to 0.95 as bloom goes from 0 to 1, with breath adding
    // up to 0.06 more.
    const double radius = artSize * (0.95 + 0.06 * breath) * (0.6 + 0.4 * bloom);
    if (radius <= 0) return;
    QRadialGradient fill(center, radius);
    fill.setColorAt(0, giftAt(palette.value(0), (0.35 + 0.12 * level) * bloom));
    fill.setColorAt(1, giftAt(palette.value(0), 0));
    p.setBrush(fill);
    p.drawEllipse(center, radius, radius);
}

void StagePainter::paintRings(QPainter& p, double longest) const {
    const QColor base = level >= 3 ? QColor(0xFFFFD166) : palette.value(0);
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < level; ++i) {
        // One ring per level, each starting 0.07 after the last and lasting 0.4; at level 3 the
        // final one is gone at popAt + 0.54.
        const double from = popAt + 0.07 * i;
        const double d = seg(t, from, from + 0.4);
        if (d <= 0 || d >= 1) continue;
        const double radius = 0.55 * easeOutCubic(d) * longest + 0.35 * artSize;
        p.setPen(QPen(giftAt(base, 0.65 * (1 - d)), 1 + 8 * (1 - d)));
        p.drawEllipse(center, radius, radius);
    }
    // Motes and sparks are drawn next and would otherwise get the last ring's outline.
    p.setPen(Qt::NoPen);
}

void StagePainter::paintMotes(QPainter& p, const QSizeF& size) const {
    for (const Mote& m : *motes) {
        const double rise = frac(m.speed * loop + m.phase);
        // Zero at both ends of the climb, which hides the jump from top back to bottom.
        const double s = std::sin(kPi * rise);
        const QPointF at(center.x() + m.x * 0.48 * size.width() + 12 * std::sin(2 * kPi * rise + m.sway),
                         center.y() + 0.9 * artSize - 0.55 * rise * size.height());
        const QColor color = giftAt(m.color, 0.75 * s * bloom);
        // Sizes run from 1.2 to 3.8, so a little under half of the motes become sparkles at the
        // upper levels.
        if (level >= 2 && m.size > 2.6) {
            paintGiftSparkle(p, at, 0.8 * m.size * s + 0.3, color);
        } else {
            const double r = m.size * (0.6 + 0.4 * s);
            p.setBrush(color);
            p.drawEllipse(at, r, r);
        }
    }
}

void StagePainter::paintBurst(QPainter& p) const {
    // Velocity damped at 2.4 per second, gravity 340 px/s².
    const double k = (1 - std::exp(-2.4 * since)) / 2.4;
    for (const Spark& s : *burst) {
        if (since >= s.life) continue;
        const QColor color = giftAt(s.color, 1 - easeIn(since / s.life));
        p.save();
        p.translate(center + QPointF(s.vx * k, s.vy * k + 170 * since * since));
        // Spin is in radians per second, while QPainter rotates in degrees.
        p.rotate(s.spin * since * 180 / kPi);
        if (s.star) {
            paintGiftSparkle(p, QPointF(), 0.8 * s.size, color);
        } else {
            p.setBrush(color);
            p.drawRoundedRect(QRectF(-0.8 * s.size, -0.5 * s.size, 1.6 * s.size, s.size), 1.5, 1.5);
        }
        p.restore();
    }
}

} // namespace reveal
