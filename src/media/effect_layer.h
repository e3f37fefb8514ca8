// The full-screen message effect: a click-through layer over the page stack that holds the caller, living
// for one playback and removing itself at its end.
#pragma once

#include "media/effect_particles.h"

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
    // How many particle lists were made (one more after every window resize).
    int builds() const { return m_builds; }
    int durationMs() const;
    // Stops the clock at the given second, for review pictures.
    void holdAt(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow();

    QString m_effect;
    QPointer<QWidget> m_window;
    QVariantAnimation* m_clock;
    QRandomGenerator m_random;
    QList<Particle> m_particles;
    QSize m_madeFor;
    int m_builds = 0;
};

} // namespace media
