/*
 * Draws a ring round a child widget and turns its colours while there is unseen news. Changes of
 * state settle the size first and then whether to spin; the gate's callback adds the ring to one
 * shared ticker or takes it out, and a tick moves the ring one step and asks for a repaint.
 * Painting takes the picture from the application-wide pixmap cache. The ticker holds plain
 * pointers, so a ring has to leave it before it is gone.
 */
#include "stories/story_ring.h"

#include "core/app_state.h"
#include "ui/loop_gate.h"
#include "ui/theme.h"

#include <QApplication>
#include <QConicalGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <cmath>

namespace {

// The one timer of every turning ring in sight.
class RingTicker : public QObject {
public:
    static RingTicker& instance() {
        if (!s_ticker) s_ticker = new RingTicker(qApp);
        return *s_ticker;
    }
    // Safe while the application goes down.
    static void forget(StoryRing* ring) {
        // qApp owns the ticker, so the QPointer is null once the application has deleted it. Going
        // through instance() here would make a new ticker during shutdown.
        if (s_ticker) s_ticker->leave(ring);
    }
    void join(StoryRing* ring) {
        m_rings.insert(ring);
        if (!m_timer.isActive()) m_timer.start();
    }
    void leave(StoryRing* ring) {
        m_rings.remove(ring);
        if (m_rings.isEmpty()) m_timer.stop();
    }

private:
    explicit RingTicker(QObject* parent)
        : QObject(parent) {
        m_timer.setInterval(StoryRing::kTurnMs / StoryRing::kSteps);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The loop runs over a copy, so a join or leave during a step can't upset the
            // iteration.
            const QSet<StoryRing*> rings = m_rings;
            for (StoryRing* ring : rings)
                ring->advance();
        });
    }
    static inline QPointer<RingTicker> s_ticker;
    QSet<StoryRing*> m_rings;
    QTimer m_timer;
};

} // namespace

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
        // Laid out here as well, since Qt holds back the resize event of a hidden widget.
        layoutChild();
    }
    syncSpin();
    update();
}

// The longer side of the child counts, so the ring stays a circle. A 40 px child with gap 2 and
// ring 2.5 gives 40 + 2 · 4.5 = 49.
double StoryRing::outerDiameter() const {
    const QSize inner = m_child->sizeHint().isValid() ? m_child->sizeHint() : m_child->size();
    const double side = std::max(inner.width(), inner.height());
    return m_hasStories ? side + 2 * (m_gap + m_width) : side;
}

QSize StoryRing::sizeHint() const {
    const int side = int(std::ceil(outerDiameter()));
    return {side, side};
}

// Turns exactly while there is news and motion is allowed; a stopped ring keeps its angle.
void StoryRing::syncSpin() {
    const AppState& state = AppState::instance();
    m_spinWanted = m_hasStories && m_unseen && state.animations() && !state.energySaving();
    if (!m_gate) {
        // The gate is made at the first wish to spin, so a ring that stays grey needs none; later
        // calls just switch it.
        if (!m_spinWanted) return;
        m_gate = new LoopGate(this, [this](bool seen) {
            if (seen)
                RingTicker::instance().join(this);
            else
                RingTicker::instance().leave(this);
        });
    }
    m_gate->setWanted(m_spinWanted);
}

StoryRing::~StoryRing() {
    RingTicker::forget(this);
}

void StoryRing::advance() {
    m_step = (m_step + 1) % kSteps;
    update();
}

QList<QColor> StoryRing::ringColors() const {
    if (!m_unseen) {
        const QColor grey = withAlpha(subtleText(), 0.35);
        return {grey, grey};
    }
    const QColor accent = accentColor();
    const QColor second = withLightness(turnHue(accent, 40), 0.62);
    // The accent stands at both ends, so the sweep closes without a seam.
    return {accent, second, QColor::fromRgba(0xFFFF7AB6), QColor::fromRgba(0xFFFFB347), accent};
}

void StoryRing::layoutChild() {
    const double inset = m_hasStories ? m_gap + m_width : 0;
    const double side = outerDiameter() - 2 * inset;
    // Rounded outwards to whole pixels: an inset of 4.5 and side 40 become a rect at 4 with side
    // 41.
    m_child->setGeometry(QRectF(inset, inset, side, side).toAlignedRect());
}

void StoryRing::resizeEvent(QResizeEvent*) {
    layoutChild();
}

// The ring with its sweep at the current step, drawn once per look and shared by every ring alike.
QPixmap StoryRing::picture() const {
    const double outer = outerDiameter();
    const double ratio = devicePixelRatioF();
    const QList<QColor> colors = ringColors();
    // The key must name whatever the drawing below depends on, or rings with different looks would
    // get each other's picture. A seen ring uses step 0 whatever its angle, since two equal greys
    // look alike at any turn.
    QString key = QStringLiteral("storyRing:%1:%2:%3:%4:%5")
                      .arg(outer)
                      .arg(ratio)
                      .arg(m_width)
                      .arg(Theme::current().background.rgba())
                      .arg(m_unseen ? m_step : 0);
    for (const QColor& color : colors)
        key += QLatin1Char(':') + QString::number(color.rgba(), 16);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;

    const int side = int(std::ceil(outer * ratio));
    QPixmap ring(side, side);
    ring.setDevicePixelRatio(ratio);
    ring.fill(Qt::transparent);
    QPainter p(&ring);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, outer, outer);
    // Qt sweeps counter-clockwise; the turn goes clockwise like the hands of a clock.
    QConicalGradient sweep(box.center(), -turn() * 360.0);
    for (int i = 0; i < colors.size(); ++i)
        sweep.setColorAt(double(i) / (colors.size() - 1), colors[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(sweep);
    p.drawEllipse(box);
    // The inner disc in the background colour leaves just the ring's width visible; the child is
    // painted over it afterwards.
    p.setBrush(Theme::current().background);
    p.drawEllipse(box.adjusted(m_width, m_width, -m_width, -m_width));
    p.end();
    QPixmapCache::insert(key, ring);
    return ring;
}

void StoryRing::paintEvent(QPaintEvent*) {
    if (!m_hasStories) return;
    QPainter p(this);
    p.drawPixmap(0, 0, picture());
}
