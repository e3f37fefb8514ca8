// Draws one frame of a message effect. Every position, opacity and shape is a function of the elapsed time,
// so any frame can be drawn on its own, at any rate.
#pragma once

#include "media/effect_particles.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace media {

// The pictures one playback draws from (emoji, glows, washes, the bow, coins, bolts), made before its first
// frame so that a frame only blends them. Making them is pure work on images, so it may run aside.
class FxPictures {
public:
    FxPictures() = default;
    // Every picture the effect's frames draw for these particles over a window of the given logical size.
    static FxPictures make(const QString& effect, const QList<Particle>& particles, QSizeF window,
                           double pixelRatio);

    bool fits(QSizeF window, double pixelRatio) const { return m_window == window && m_ratio == pixelRatio; }
    QSizeF window() const { return m_window; }
    double pixelRatio() const { return m_ratio; }
    int count() const { return int(m_images.size()); }

private:
    friend class FxPainter;
    QSizeF m_window;
    double m_ratio = 0;
    QHash<quint64, QImage> m_images;
};

class FxPainter {
public:
    // Pictures made for another window size or pixel ratio are not used.
    FxPainter(QString effect, const QList<Particle>& particles, double duration, double pixelRatio,
              const FxPictures* pictures = nullptr);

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

    // The picture under the key: from the prepared pictures, else made now and kept for the process.
    const QImage& picture(quint64 key, const std::function<QImage()>& make) const;

    void emoji(QPainter& p, const Particle& particle, double x, double y, double alpha, double rot = 0,
               double scale = 1) const;
    // A disc of the radius softened by a normal blur of sigma, from a pre-blurred sprite.
    void glowDot(QPainter& p, QPointF centre, double radius, double sigma, const QColor& colour,
                 double opacity) const;
    // A picture the size of the window, blended at the opacity.
    void wash(QPainter& p, quint64 key, const std::function<QImage()>& make, double opacity) const;

    QString m_effect;
    const QList<Particle>& m_particles;
    double m_duration;
    double m_pixelRatio;
    const FxPictures* m_pictures;
    // Per frame.
    mutable double m_t = 0;
    mutable double m_fade = 1;
    mutable double m_w = 0;
    mutable double m_h = 0;
};

// How many pictures frames had to make themselves, for want of prepared ones (for tests and the benchmark).
int picturesMadeInFrames();

} // namespace media
