#include "media/effect_layer.h"

#include "core/app_state.h"
#include "core/async.h"
#include "media/effect_painter.h"
#include "media/message_media.h"
#include "ui/haptics.h"
#include "ui/navigator.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace media {

void playEffect(QWidget* page, const std::optional<QString>& id) {
    if (!id || !fxOf(*id)) return;
    const AppState& app = AppState::instance();
    if (!app.animations() || app.energySaving()) return;
    Navigator* navigator = page ? Navigator::of(page) : nullptr;
    if (!navigator) return;
    auto* layer = new EffectLayer(*id, navigator);
    layer->show();
    Haptics::medium();
}

EffectLayer::EffectLayer(const QString& effect, Navigator* over)
    : QWidget(over)
    , m_effect(effect)
    , m_window(over->window())
    , m_clock(new QVariantAnimation(this))
    , m_random(QRandomGenerator::global()->generate()) {
    setObjectName(QStringLiteral("effectLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The navigator brings pushed pages forward; the effect stays above them.
    connect(over, &Navigator::stackChanged, this, [this] { raise(); });
    if (m_window) m_window->installEventFilter(this);
    followWindow();
    raise();

    m_clock->setStartValue(0.0);
    m_clock->setEndValue(1.0);
    m_clock->setDuration(durationMs());
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_clock, &QVariantAnimation::finished, this, &QObject::deleteLater);
    // The clock starts once the first pictures are made, so the first frame only draws.
}

int EffectLayer::durationMs() const {
    return int(std::lround(_fxDuration(m_effect) * 1000));
}

void EffectLayer::holdAt(double seconds) {
    m_held = true;
    if (m_clock->state() == QAbstractAnimation::Stopped) m_clock->start();
    m_clock->pause();
    m_clock->setCurrentTime(int(std::lround(seconds * 1000)));
    update();
}

// Laid out at the whole window's size from the navigator's corner, so inside a pane it is cut to the pane;
// a new window size rolls new particles while the clock runs on. The first particles are in play at once
// (their pictures follow); later ones come into play with their pictures, the earlier drawing meanwhile.
void EffectLayer::followWindow() {
    const QSize size = m_window ? m_window->size() : parentWidget()->size();
    setGeometry(QRect(QPoint(0, 0), size));
    if (m_made > 0 && size == m_madeFor) return;
    m_madeFor = size;
    QList<Particle> particles = _make(m_effect, QSizeF(size), m_random);
    ++m_made;
    if (m_builds == 0) {
        m_particles = particles;
        m_builds = 1;
        m_inPlay = m_made;
    }
    fireAndForget(prepare(m_made, size, std::move(particles)));
}

QCoro::Task<> EffectLayer::prepare(int made, QSize size, QList<Particle> particles) {
    QPointer<EffectLayer> self(this);
    const QString effect = m_effect;
    const double ratio = devicePixelRatioF();
    const auto make = [effect, particles, size, ratio] {
        return FxPictures::make(effect, particles, QSizeF(size), ratio);
    };
    FxPictures pictures = co_await runAside(make);
    // Gone, or later particles are being prepared.
    if (!self || made != m_made) co_return;
    if (m_inPlay != made) {
        m_particles = std::move(particles);
        m_inPlay = made;
        ++m_builds;
    }
    m_pictures = std::move(pictures);
    m_ready = true;
    if (m_clock->state() == QAbstractAnimation::Stopped) m_clock->start();
    update();
}

bool EffectLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) followWindow();
    return QWidget::eventFilter(watched, event);
}

void EffectLayer::paintEvent(QPaintEvent*) {
    // Nothing before the pictures are made, unless a frame is asked for (it then makes what it lacks).
    if (!m_ready && !m_held) return;
    // While the pictures of a new window size are made, the particles in play keep their own size.
    const QSizeF window = m_ready ? m_pictures.window() : QSizeF(size());
    const double ratio = m_ready ? m_pictures.pixelRatio() : devicePixelRatioF();
    QPainter painter(this);
    const double duration = _fxDuration(m_effect);
    const FxPainter fx(m_effect, m_particles, duration, ratio, &m_pictures);
    fx.paint(painter, window, m_clock->currentValue().toDouble() * duration);
}

} // namespace media
