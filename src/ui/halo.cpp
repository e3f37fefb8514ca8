#include "ui/halo.h"
#include "ui/motion.h"
#include "ui/ui_common.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

namespace {

// How far the shapes' shadows reach, in the shapes' coordinates.
QRectF shadowReach(const QList<ShadowShape>& shapes) {
    QRectF area;
    for (const ShadowShape& shape : shapes) {
        for (const BoxShadow& s : shape.shadows) {
            if (s.color.alpha() == 0) continue;
            const double extent = s.blur > 0 ? blurReach(blurSigma(s.blur)) : 0;
            const QRectF r = shape.rect.adjusted(-s.spread, -s.spread, s.spread, s.spread)
                                 .translated(s.offset)
                                 .adjusted(-extent, -extent, extent, extent);
            area = area.isNull() ? r : area.united(r);
        }
    }
    return area;
}

// The shape drawn at `scale` about `centre`; the shadows keep their blur and offset.
ShadowShape scaledAbout(ShadowShape shape, const QPointF& centre, double scale) {
    shape.rect = QRectF(centre + (shape.rect.topLeft() - centre) * scale, shape.rect.size() * scale);
    Corners& c = shape.corners;
    for (double* r : {&c.topLeft, &c.topRight, &c.bottomRight, &c.bottomLeft})
        *r *= scale;
    return shape;
}

} // namespace

Halo::Halo(QWidget* target, int bleed, PaintFn paint)
    : Halo(target, bleed, std::move(paint), {}) {}

Halo::Halo(QWidget* target, ShapesFn shapes)
    : Halo(target, 0, {}, std::move(shapes)) {}

Halo::Halo(QWidget* target, int bleed, PaintFn paint, ShapesFn shapes)
    : m_target(target)
    , m_bleed(std::max(0, bleed))
    , m_paint(std::move(paint))
    , m_shapesSource(std::move(shapes)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this] { delete this; });
    connect(&LookNotifier::instance(), &LookNotifier::changed, this, &Halo::refresh);
    if (auto* pressable = qobject_cast<Pressable*>(target))
        connect(pressable, &Pressable::visualScaleChanged, this, &Halo::refresh);
    follow();
}

void Halo::setBleed(int bleed) {
    bleed = std::max(0, bleed);
    if (bleed == m_bleed) return;
    m_bleed = bleed;
    refresh();
}

QRectF Halo::targetRect() const {
    if (!m_target) return {};
    return QRectF(QPointF(-m_area.topLeft()), QSizeF(m_target->size()));
}

void Halo::refresh() {
    follow();
    update();
}

void Halo::updateBand(int inside, int cornerRadius) {
    if (!m_target || !isPlaced()) return;
    const QRect target = targetRect().toRect();
    update(QRegion(rect()) - (QRegion(target) - edgeBand(target, inside, cornerRadius)));
}

void Halo::readShapes() {
    if (!m_shapesSource) return;
    m_shapes = m_shapesSource();
    // A pressed control is drawn shrunk about its centre; its shadow shrinks with it.
    const auto* pressable = qobject_cast<const Pressable*>(m_target.data());
    const double scale = pressable ? pressable->visualScale() : 1.0;
    if (scale == 1.0) return;
    const QPointF centre = QRectF(m_target->rect()).center();
    for (ShadowShape& shape : m_shapes)
        shape = scaledAbout(shape, centre, scale);
}

bool Halo::targetShows() const {
    // Shown, or about to show with its parent: neither hidden on purpose nor a new child of a shown
    // parent that was never shown itself.
    if (!m_target->isHidden()) return true;
    if (m_target->testAttribute(Qt::WA_WState_ExplicitShowHide)) return false;
    return !m_target->parentWidget()->isVisible();
}

void Halo::follow() {
    QWidget* target = m_target.data();
    if (!target) return;
    // A window has no siblings to paint among.
    QWidget* parent = target->isWindow() ? nullptr : target->parentWidget();
    // A reparented halo is hidden until shown again, like the target.
    if (parent != parentWidget()) setParent(parent);
    readShapes();
    m_area = m_shapesSource ? shadowReach(m_shapes).toAlignedRect()
                            : target->rect().adjusted(-m_bleed, -m_bleed, m_bleed, m_bleed);
    // Without a parent the halo would be a window of its own: it stays unshown.
    if (!parent) return;
    if (m_area.isEmpty() || !targetShows()) {
        hide();
        return;
    }
    setGeometry(m_area.translated(target->pos()));
    show();
    stackUnderTarget();
}

void Halo::stackUnderTarget() {
    if (!m_target || !isPlaced() || isHidden()) return;
    const QObjectList& siblings = parentWidget()->children();
    if (siblings.indexOf(this) != siblings.indexOf(m_target.data()) - 1) stackUnder(m_target);
}

bool Halo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
            if (isPlaced()) move(m_area.topLeft() + m_target->pos());
            break;
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ParentChange:
            follow();
            break;
        case QEvent::ZOrderChange:
            stackUnderTarget();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Halo::setCoveredByTarget(bool covered) {
    if (m_covered == covered) return;
    m_covered = covered;
    update();
}

void Halo::paintEvent(QPaintEvent* event) {
    if (!m_target) return;
    QPainter painter(this);
    if (m_shapesSource) {
        painter.translate(targetRect().topLeft());
        for (const ShadowShape& shape : std::as_const(m_shapes))
            for (const BoxShadow& s : shape.shadows)
                paintShadow(painter, shape.rect, shape.corners, s);
        return;
    }
    if (!m_paint) return;
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_covered) {
        m_paint(painter, targetRect());
        return;
    }
    // A few rectangles around the target, each a plain clip, so pictures are still copied directly.
    const QRegion around = event->region() - targetRect().toAlignedRect();
    for (const QRect& part : around) {
        painter.save();
        painter.setClipRect(part);
        m_paint(painter, targetRect());
        painter.restore();
    }
}

QRegion edgeBand(const QRect& rect, int inside, int cornerRadius) {
    const int corner = std::max(inside, cornerRadius + inside);
    QRegion inner;
    const QRect wide = rect.adjusted(inside, corner, -inside, -corner);
    const QRect tall = rect.adjusted(corner, inside, -corner, -inside);
    if (wide.isValid()) inner += wide;
    if (tall.isValid()) inner += tall;
    return QRegion(rect) - inner;
}
