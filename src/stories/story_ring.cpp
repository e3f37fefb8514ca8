#include "stories/story_ring.h"

#include "core/app_state.h"
#include "ui/theme.h"

#include <QConicalGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

StoryRing::StoryRing(QWidget* child, bool hasStories, bool unseen, double ringWidth, double gap,
                     QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_hasStories(hasStories)
    , m_unseen(unseen)
    , m_width(ringWidth)
    , m_gap(gap) {
    setObjectName(QStringLiteral("storyRing"));
    child->setParent(this);
    setFixedSize(sizeHint());
    layoutChild();
    syncSpin();
}

void StoryRing::setState(bool hasStories, bool unseen) {
    const bool resized = hasStories != m_hasStories;
    m_hasStories = hasStories;
    m_unseen = unseen;
    if (resized) {
        setFixedSize(sizeHint());
        layoutChild();
    }
    syncSpin();
    update();
}

double StoryRing::outerDiameter() const {
    const QSize inner = m_child->sizeHint().isValid() ? m_child->sizeHint() : m_child->size();
    const double side = std::max(inner.width(), inner.height());
    return m_hasStories ? side + 2 * (m_gap + m_width) : side;
}

QSize StoryRing::sizeHint() const {
    const int side = int(std::ceil(outerDiameter()));
    return {side, side};
}

bool StoryRing::spinning() const {
    return m_spin && m_spin->state() == QAbstractAnimation::Running;
}

// Turns exactly while there is news and motion is allowed; a stopped ring keeps its angle.
void StoryRing::syncSpin() {
    const AppState& state = AppState::instance();
    const bool turn = m_hasStories && m_unseen && state.animations() && !state.energySaving();
    if (turn == spinning()) return;
    if (!turn) {
        m_spin->stop();
        return;
    }
    if (!m_spin) {
        m_spin = new QVariantAnimation(this);
        m_spin->setDuration(kTurnMs);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_turn = std::fmod(value.toDouble(), 1.0);
            update();
        });
    }
    // Picks up where it stopped rather than jumping back to the start.
    m_spin->setStartValue(m_turn);
    m_spin->setEndValue(m_turn + 1.0);
    m_spin->start();
}

QList<QColor> StoryRing::ringColors() const {
    if (!m_unseen) {
        const QColor grey = withAlpha(subtleText(), 0.35);
        return {grey, grey};
    }
    const QColor accent = accentColor();
    const QColor second = withLightness(turnHue(accent, 40), 0.62);
    return {accent, second, QColor::fromRgba(0xFFFF7AB6), QColor::fromRgba(0xFFFFB347), accent};
}

void StoryRing::layoutChild() {
    const double inset = m_hasStories ? m_gap + m_width : 0;
    const double side = outerDiameter() - 2 * inset;
    m_child->setGeometry(QRectF(inset, inset, side, side).toAlignedRect());
}

void StoryRing::resizeEvent(QResizeEvent*) {
    layoutChild();
}

void StoryRing::paintEvent(QPaintEvent*) {
    if (!m_hasStories) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double outer = outerDiameter();
    const QRectF ring(0, 0, outer, outer);
    const QList<QColor> colors = ringColors();
    // Qt sweeps counter-clockwise; the turn goes clockwise like the hands of a clock.
    QConicalGradient sweep(ring.center(), -m_turn * 360.0);
    for (int i = 0; i < colors.size(); ++i)
        sweep.setColorAt(double(i) / (colors.size() - 1), colors[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(ring);
    p.setBrush(Theme::current().background);
    p.drawEllipse(ring.adjusted(m_width, m_width, -m_width, -m_width));
}
