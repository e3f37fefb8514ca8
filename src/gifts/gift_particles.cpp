/*
 * Draws one frame of a gift's particle effect from its kind, seed, clock and size alone; only
 * laid-out symbols are kept between frames, in a store per thread. A full effect needs two paints,
 * one with `front` false and one with it true, and paint leaves at once when the kind has no share
 * in that layer. For most kinds giftRnd fixes a particle's place and phase by its index, t moves
 * it, and fade or tw sets its strength. Every rate that multiplies t is a whole number; a
 * fractional one would make particles jump when t wraps from 1 to 0.
 */
#include "gifts/gift_particles.h"
#include "core/process_wide.h"
#include "gifts/gift_art_painters.h"
#include "gifts/gift_style.h"
#include "ui/painting.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

// QColor's own QRgb constructor ignores the alpha; fromRgba reads it from the top byte, so the
// constants below must carry theirs.
QColor particleArgb(QRgb value) {
    return QColor::fromRgba(value);
}

// Half the particles run twice as fast.
int speedOf(int i) {
    return i % 2 == 0 ? 1 : 2;
}

// One store per thread: moving pictures are drawn on worker threads (see ui/aside_frames.h) and look
// symbols up without a lock; a symbol's font is made once, not on every frame.
struct ParticleGlyphStore {
    QHash<QString, GiftGlyph> glyphs;
};

// The pointer is thread_local, so two threads never meet in one store; the reference must stay on
// the thread that asked for it.
ParticleGlyphStore& particleGlyphs() {
    // Left to the end of the process: fonts must not go after the application. The pool keeps its
    // threads (see ui/aside_frames.cpp), so there are a few of these at most.
    thread_local ParticleGlyphStore* store = new ParticleGlyphStore;
    return *store;
}

} // namespace

// The one list of front effects: inBack is worked out from it, so a kind added here leaves the
// back layer unless inBack names it as well.
bool GiftParticles::inFront(const QString& kind) {
    return kind == QLatin1String("sparkles") || kind == QLatin1String("snow") ||
           kind == QLatin1String("confetti") || kind == QLatin1String("shine") ||
           kind == QLatin1String("orbit");
}

// An unknown kind counts as a back one, passes paint's first test and then matches no branch,
// which is how it ends up drawing nothing.
bool GiftParticles::inBack(const QString& kind) {
    return kind == QLatin1String("orbit") || !inFront(kind);
}

QColor GiftParticles::ink() const {
    return onBackdrop ? QColor(Qt::white) : giftLighten(c1, 0.1);
}

// The squared sine is 0 at both ends of the phase and 1 in its middle, so a particle is out just
// as giftFrac wraps. With speed 2 and a random phase of 0, t = 0.25 gives sin(π/2)² = 1 and t =
// 0.5 gives 0 again.
double GiftParticles::tw(int i, double speed) const {
    return std::pow(std::sin(M_PI * giftFrac(speed * t + giftRnd(seed, i, 9))), 2);
}

// The slope of 6 makes y = 0 give 6 × 0.05 = 0.3 and y = 0.12 give 1.02, cut to 1. Beyond the two
// limits the product is negative and cut to 0, so a particle can start over there unseen.
double GiftParticles::fade(double y) {
    return std::clamp(6.0 * std::min(y + 0.05, 1.05 - y), 0.0, 1.0);
}

// Returned by value: the caller sets a colour on its copy and the stored entry stays without one.
GiftGlyph GiftParticles::glyph(const QString& symbol, double size) {
    QHash<QString, GiftGlyph>& glyphs = particleGlyphs().glyphs;
    // Sizes that round alike share one entry: 19.6 and 20.4 both ask for 20 and get the font made
    // for whichever came first.
    const QString key = symbol + QLatin1Char('|') + QString::number(std::lround(size));
    // Cleared before the lookup, so the insert below may leave 65 entries and the next call starts
    // from an empty store.
    if (glyphs.size() > kGlyphLimit) glyphs.clear();
    auto found = glyphs.constFind(key);
    if (found != glyphs.constEnd()) return *found;
    const GiftGlyph made{symbol, QColor(), giftSymbolFont(size)};
    glyphs.insert(key, made);
    return made;
}

// Counts the calling thread's store only.
int GiftParticles::glyphCount() {
    return int(particleGlyphs().glyphs.size());
}

// Two mirrored curves: from the tip, 0.35·s below the centre, up the left side to the notch 0.3·s
// above it, then down the right side to the tip again.
void GiftParticles::heart(QPainter& painter, const QPointF& c, const QColor& color, double s) {
    const double x = c.x(), y = c.y();
    QPainterPath path(QPointF(x, y + 0.35 * s));
    path.cubicTo(QPointF(x - 0.9 * s, y - 0.2 * s), QPointF(x - 0.35 * s, y - 0.85 * s),
                 QPointF(x, y - 0.3 * s));
    path.cubicTo(QPointF(x + 0.35 * s, y - 0.85 * s), QPointF(x + 0.9 * s, y - 0.2 * s),
                 QPointF(x, y + 0.35 * s));
    path.closeSubpath();
    painter.fillPath(path, color);
}

void GiftParticles::star5(QPainter& painter, const QPointF& c, const QColor& color, double r) {
    QPainterPath path;
    // Ten corners 36 degrees apart, outer at even n and at 0.45 of the radius at odd n; the start
    // at −90 degrees points the first one straight up.
    for (int n = 0; n < 10; ++n) {
        const double d = n % 2 == 0 ? r : 0.45 * r;
        const double a = n * M_PI / 5.0 - M_PI / 2.0;
        const QPointF point(c.x() + d * std::cos(a), c.y() + d * std::sin(a));
        if (n == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    painter.fillPath(path, color);
}

void GiftParticles::paint(QPainter& p, double size) const {
    // Tested before save, so a layer with no share in this kind leaves the painter untouched.
    if (front ? !inFront(kind) : !inBack(kind)) return;
    const double w = size;
    const auto r = [this](int i, int k) { return giftRnd(seed, i, k); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (kind == QLatin1String("sparkles")) {
        for (int i = 0; i < 9; ++i) {
            const double s = tw(i, speedOf(i));
            if (s < 0.05) continue;
            paintGiftSparkle(p, QPointF(w * (0.1 + 0.8 * r(i, 1)), w * (0.1 + 0.8 * r(i, 2))),
                             w * (0.018 + 0.02 * r(i, 3)) * (s + 0.5), giftAt(ink(), s));
        }
    } else if (kind == QLatin1String("stars")) {
        for (int i = 0; i < 7; ++i) {
            const double s = tw(i, 1);
            // Evenly spaced stars go round once per loop; the 0.8 below flattens their circle.
            const double a = kGiftTau * (i / 7.0 + t);
            const double d = w * (0.34 + 0.06 * r(i, 1));
            star5(p, QPointF(w / 2 + d * std::cos(a), w / 2 + 0.8 * d * std::sin(a)),
                  giftAt(particleArgb(0xFFFFE27A), 0.4 + 0.6 * s), w * (0.03 + 0.015 * s));
        }
    } else if (kind == QLatin1String("bubbles")) {
        const double width = std::max(0.8, 0.008 * w);
        for (int i = 0; i < 9; ++i) {
            const double progress = giftFrac(speedOf(i) * t + r(i, 1));
            // Runs from 1.1 to −0.15, past both limits of fade, so the jump back to the bottom is
            // never seen.
            const double y = 1.1 - 1.25 * progress;
            const double x = 0.12 + 0.76 * r(i, 2) + 0.03 * std::sin(kGiftTau * (i + 2 * t));
            const double rho = w * (0.02 + 0.035 * r(i, 3));
            const double f = fade(y);
            if (f <= 0) continue;
            p.setPen(QPen(giftAt(ink(), 0.55 * f), width));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(w * x, w * y), rho, rho);
            // The ring's pen would outline the small glint too, so it goes first.
            p.setPen(Qt::NoPen);
            p.setBrush(giftAt(Qt::white, 0.7 * f));
            p.drawEllipse(QPointF(w * x - 0.35 * rho, w * y - 0.35 * rho), 0.18 * rho, 0.18 * rho);
        }
    } else if (kind == QLatin1String("snow")) {
        for (int i = 0; i < 16; ++i) {
            const double y = 1.1 * giftFrac(speedOf(i) * t + r(i, 1)) - 0.05;
            // giftFrac brings a flake that drifts past the right edge back in at the left: 0.99 +
            // 0.03 becomes 0.02.
            const double x = giftFrac(r(i, 2) + 0.04 * std::sin(kGiftTau * (r(i, 3) + 3 * t)));
            const double radius = w * (0.008 + 0.012 * r(i, 4));
            p.setBrush(giftAt(Qt::white, 0.9 * fade(y)));
            p.drawEllipse(QPointF(w * x, w * y), radius, radius);
        }
    } else if (kind == QLatin1String("embers")) {
        for (int i = 0; i < 12; ++i) {
            // Rates of 1, 2 and 3 by index.
            const double y = 1.05 - 1.15 * giftFrac((i % 3 + 1) * t + r(i, 1));
            const double x = 0.15 + 0.7 * r(i, 2) + 0.05 * std::sin(kGiftTau * (i + 2 * t));
            const QColor color =
                giftAt(giftMix(particleArgb(0xFFFFD166), particleArgb(0xFFFF5E3A), r(i, 3)), 0.9 * fade(y));
            if (color.alpha() == 0) continue;
            giftDrawBlurredDisc(p, QPointF(w * x, w * y), w * (0.01 + 0.012 * r(i, 4)), 0.008 * w, color,
                                false);
        }
    } else if (kind == QLatin1String("fireflies")) {
        const double o = kGiftTau * t;
        for (int i = 0; i < 9; ++i) {
            const double v = kGiftTau * r(i, 1);
            // Once across and twice up and down per loop, which makes a closed curve.
            const QPointF at(w * (0.5 + 0.38 * r(i, 2) * std::sin(o + v)),
                             w * (0.5 + 0.36 * r(i, 3) * std::cos(v + 2 * o)));
            giftDrawBlurredDisc(p, at, 0.018 * w, 0.012 * w,
                                giftAt(particleArgb(0xFFE8FF8A), 0.3 + 0.7 * tw(i, 2)), false);
        }
    } else if (kind == QLatin1String("hearts")) {
        for (int i = 0; i < 8; ++i) {
            const double y = 1.05 - 1.15 * giftFrac(speedOf(i) * t + r(i, 1));
            const double x = 0.12 + 0.76 * r(i, 2) + 0.04 * std::sin(kGiftTau * (i + 2 * t));
            const QColor color =
                giftAt(giftMix(particleArgb(0xFFFF5E8A), particleArgb(0xFFFFB3C7), r(i, 3)), 0.9 * fade(y));
            heart(p, QPointF(w * x, w * y), color, w * (0.035 + 0.025 * r(i, 4)));
        }
    } else if (kind == QLatin1String("confetti")) {
        const QRgb colors[] = {0xFFFF5E8A, 0xFFFFD166, 0xFF4ADE80, 0xFF60A5FA, 0xFFC084FC};
        for (int i = 0; i < 16; ++i) {
            const double y = 1.1 * giftFrac(speedOf(i) * t + r(i, 1)) - 0.05;
            p.save();
            p.translate(w * r(i, 2), w * y);
            // The piece is drawn around the origin, so it spins about its own middle, 2, 3 or 4
            // whole turns per loop.
            p.rotate(360.0 * ((i % 3 + 2) * t + r(i, 3)));
            p.fillRect(QRectF(-0.0175 * w, -0.009 * w, 0.035 * w, 0.018 * w),
                       giftAt(particleArgb(colors[i % 5]), 0.95 * fade(y)));
            p.restore();
        }
    } else if (kind == QLatin1String("orbit")) {
        const QPointF mid(w / 2, w / 2);
        p.translate(mid);
        // Tilts ring and beads together about the middle, by about 20 degrees; the restore at the
        // end undoes it.
        p.rotate(-0.35 * 180.0 / M_PI);
        p.translate(-mid);
        const QRectF ring(mid.x() - 0.43 * w, mid.y() - 0.15 * w, 0.86 * w, 0.3 * w);
        QPainterPath half;
        // Screen angles run the other way round: the near (lower) half is 0 → −180 degrees here.
        half.arcMoveTo(ring, front ? 0 : 180);
        // From 0 the sweep passes the bottom to the left end, from 180 it passes the top to the
        // right end; the two layers together close the ring.
        half.arcTo(ring, front ? 0 : 180, -180);
        p.strokePath(half, QPen(giftAt(ink(), 0.35), std::max(0.8, 0.01 * w)));
        for (int i = 0; i < 3; ++i) {
            const double d = kGiftTau * (speedOf(i) * t + i / 3.0);
            // y grows downward, so a positive sine is the near, lower half. Each bead is thus in
            // exactly one layer and changes over at the ring's ends.
            if ((std::sin(d) > 0) != front) continue;
            const QPointF at(mid.x() + 0.43 * w * std::cos(d), mid.y() + 0.15 * w * std::sin(d));
            // The radius goes from 0.012·w at the far point to 0.028·w at the near one, which
            // gives depth.
            giftDrawBlurredDisc(p, at, w * (0.02 + 0.008 * std::sin(d)), 0.012 * w, ink(), true);
        }
    } else if (kind == QLatin1String("shine")) {
        giftSweep(p, w, t, 0.5);
        const double s = tw(0, 2);
        paintGiftSparkle(p, QPointF(0.68 * w, 0.28 * w), 0.04 * w * (s + 0.4), giftAt(Qt::white, s));
    } else if (kind == QLatin1String("float")) {
        const QString text = symbol.isEmpty() ? QStringLiteral("✨") : symbol;
        for (int i = 0; i < 6; ++i) {
            const double y = 1.05 - 1.15 * giftFrac(speedOf(i) * t + r(i, 1));
            const double opacity = 0.85 * fade(y);
            GiftGlyph mark = glyph(text, w * (0.08 + 0.05 * r(i, 3)));
            mark.color = textColor;
            // Made while hidden too, so the frame that first shows it only copies it.
            if (opacity <= 0) {
                mark.picture(paintTargetRatio(p));
                continue;
            }
            const double x = 0.1 + 0.8 * r(i, 2) + 0.05 * std::sin(kGiftTau * (2 * t + i));
            p.save();
            p.translate(w * x, w * y);
            const double turn = 0.3 * std::sin(kGiftTau * (i / 6.0 + 2 * t));
            // Text turned by less than a thousandth of a radian is drawn upright: the turn cannot be seen,
            // and the upright drawing keeps the frames around zero alike.
            if (std::abs(turn) > 1e-3) p.rotate(turn * 180.0 / M_PI);
            // Multiplied rather than set, so an opacity already on the painter still counts.
            p.setOpacity(p.opacity() * opacity);
            mark.drawCentred(p, QPointF(0, 0));
            p.restore();
        }
    }
    p.restore();
}
