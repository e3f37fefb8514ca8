// The full-screen message effect: a click-through layer over the page stack that holds the caller, living
// for one playback and removing itself at its end.
#pragma once

#include "media/effect_painter.h"
#include "media/effect_particles.h"

#include <QCoroTask>

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRandomGenerator>
#include <QSize>
#include <QWidget>
#include <optional>

class QVariantAnimation;
class Navigator;

namespace media {

// Plays the effect over the navigator holding the page. Nothing for an unknown id, with animations off,
// with energy saving on or without a navigator above the page.
void playEffect(QWidget* page, const std::optional<QString>& id);

class EffectLayer : public QWidget {
    Q_OBJECT
public:
    EffectLayer(const QString& effect, Navigator* over);

    QString effect() const { return m_effect; }
    const QList<Particle>& particles() const { return m_particles; }
    // How many particle lists were put in play (one more after every window resize, once its pictures
    // are made).
    int builds() const { return m_builds; }
    // The pictures of the particles in play are made: the effect draws.
    bool ready() const { return m_ready; }
    const FxPictures& pictures() const { return m_pictures; }
    int durationMs() const;
    // Stops the clock at the given second, for review pictures.
    void holdAt(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();
    // Makes the pictures of the particles aside; they come into play with them once made.
    QCoro::Task<> prepare(int made, QSize size, QList<Particle> particles);

    QString m_effect;
    QPointer<QWidget> m_window;
    QVariantAnimation* m_clock;
    QRandomGenerator m_random;
    QList<Particle> m_particles;
    FxPictures m_pictures;
    QSize m_madeFor;  // the size of the latest particles
    int m_made = 0;   // particle lists made
    int m_inPlay = 0; // the one drawn
    int m_builds = 0;
    bool m_ready = false;
    bool m_held = false;
};

} // namespace media
