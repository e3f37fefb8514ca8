// Draws one frame of a message effect. Every position, opacity and shape is a function of the elapsed time,
// so any frame can be drawn on its own, at any rate.
#pragma once

#include "media/effect_particles.h"

#include <QList>
#include <QSizeF>
#include <QString>

class QPainter;

namespace media {

class FxPainter {
public:
    FxPainter(QString effect, const QList<Particle>& particles, double duration, double pixelRatio);

    // The frame at `elapsed` seconds over a window of the given logical size.
    void paint(QPainter& painter, QSizeF size, double elapsed) const;

private:
    void confetti(QPainter& p) const;
    void hearts(QPainter& p) const;
    void fire(QPainter& p) const;
    void snow(QPainter& p) const;
    void balloons(QPainter& p) const;
    void fireworks(QPainter& p) const;
    void money(QPainter& p) const;
    void lightning(QPainter& p) const;
    void rainbow(QPainter& p) const;
    void stars(QPainter& p) const;
    void sakura(QPainter& p) const;

    void emoji(QPainter& p, const Particle& particle, double x, double y, double alpha, double rot = 0,
               double scale = 1) const;
    // A disc of the radius softened by a normal blur of sigma, from a cached pre-blurred sprite.
    void glowDot(QPainter& p, QPointF centre, double radius, double sigma, const QColor& colour,
                 double opacity) const;

    QString m_effect;
    const QList<Particle>& m_particles;
    double m_duration;
    double m_pixelRatio;
    // Per frame.
    mutable double m_t = 0;
    mutable double m_fade = 1;
    mutable double m_w = 0;
    mutable double m_h = 0;
};

// How many pre-blurred sprites are cached (for tests and the benchmark).
int glowSpriteCount();

} // namespace media
