/*
 * Paints a control's drop shadows in a sibling widget under it. follow() is the centre: it asks
 * the source for the shapes, sizes the underlay to the area their shadows cover, and shows, hides
 * or restacks it. Target events and refresh() both lead there; painting then uses the shapes
 * stored by the last follow(), so a changed look needs refresh() to be seen.
 */
#include "widgets/shadow_underlay.h"
#include "widgets/ui_common.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

ShadowUnderlay::ShadowUnderlay(QWidget* target, Source source)
    : QWidget(target->parentWidget())
    , m_target(target)
    , m_source(std::move(source)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(&LookNotifier::instance(), &LookNotifier::changed, this, &ShadowUnderlay::refresh);
    QPointer<ShadowUnderlay> self(this);
    // The underlay is a sibling, so the target's destruction would not delete it by itself. If the
    // shared parent has already destroyed the underlay, the QPointer is null and the delete does
    // nothing.
    connect(target, &QObject::destroyed, [self] { delete self.data(); });
    follow();
}

void ShadowUnderlay::refresh() {
    follow();
    update();
}

QRectF ShadowUnderlay::reach(const QList<ShadowShape>& shapes) {
    QRectF area;
    for (const ShadowShape& shape : shapes) {
        for (const BoxShadow& s : shape.shadows) {
            if (s.color.alpha() == 0) continue;
            // The margin grows with the blur and is rounded up to whole pixels: a blur of 10 gives
            // (5.7735 + 0.5) * 3 = 18.82, so 19 on each side. Without blur only spread and offset
            // count.
            const double extent = s.blur > 0 ? std::ceil((s.blur * 0.57735 + 0.5) * 3) : 0;
            const QRectF r = shape.rect.adjusted(-s.spread, -s.spread, s.spread, s.spread)
                                 .translated(s.offset)
                                 .adjusted(-extent, -extent, extent, extent);
            area = area.isNull() ? r : area.united(r);
        }
    }
    return area;
}

void ShadowUnderlay::paintShapes(QPainter& painter, const QList<ShadowShape>& shapes) {
    for (const ShadowShape& shape : shapes)
        for (const BoxShadow& s : shape.shadows)
            paintShadow(painter, shape.rect, shape.corners, s);
}

void ShadowUnderlay::follow() {
    QWidget* target = m_target.data();
    if (!target) return;
    // setParent() hides the widget, so the show() further down is needed after a move to a new
    // parent.
    if (parentWidget() != target->parentWidget()) {
        setParent(target->parentWidget());
        if (!parentWidget()) return;
    }
    m_shapes = m_source ? m_source() : QList<ShadowShape>{};
    const QRectF area = reach(m_shapes);
    // Hidden only when the target was hidden on purpose; a target whose page is not shown yet will show.
    const bool targetHidden = target->isHidden() && target->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (area.isEmpty() || targetHidden || !parentWidget()) {
        hide();
        return;
    }
    // toAlignedRect() rounds outwards, so fractional edges are not cut off; the target's position
    // turns the area into parent coordinates.
    setGeometry(area.toAlignedRect().translated(target->pos()));
    if (isHidden()) show();
    const QObjectList& siblings = parentWidget()->children();
    const qsizetype mine = siblings.indexOf(this), theirs = siblings.indexOf(target);
    // Among sibling widgets the child order is the stacking order, so the place just before the
    // target is the right one. Restacking only when it differs, with the flag raised, keeps
    // stacking events from leading back into follow().
    if (mine != theirs - 1) {
        m_restacking = true;
        stackUnder(target);
        m_restacking = false;
    }
}

bool ShadowUnderlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target && !m_restacking) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return false;
}

void ShadowUnderlay::paintEvent(QPaintEvent*) {
    if (!m_target) return;
    QPainter p(this);
    // Shapes are in target coordinates: if the area starts at (-19, -15), the painter moves by
    // (19, 15).
    p.translate(m_target->pos() - pos());
    paintShapes(p, m_shapes);
}
