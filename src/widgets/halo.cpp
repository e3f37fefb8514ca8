/*
 * Paints a target widget's outer decoration in a sibling below it, kept in step through an event
 * filter. place() settles parent, geometry, visibility and stacking; follow() settles the geometry
 * alone, which is enough for a move, a resize or a new bleed. The halo's rectangle is the target's
 * grown by m_bleed on each side, so the target begins at (m_bleed, m_bleed) in halo coordinates.
 * Once the target is gone, these steps return early.
 */
#include "widgets/halo.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

Halo::Halo(QWidget* target, int bleed, PaintFn paint)
    : m_target(target)
    , m_bleed(std::max(0, bleed))
    , m_paint(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    place();
}

void Halo::setBleed(int bleed) {
    bleed = std::max(0, bleed);
    if (bleed == m_bleed) return;
    m_bleed = bleed;
    follow();
    update();
}

QRectF Halo::targetRect() const {
    if (!m_target) return {};
    return QRectF(m_bleed, m_bleed, m_target->width(), m_target->height());
}

void Halo::updateBand(int inside, int cornerRadius) {
    if (!m_target || !isPlaced()) return;
    const QRect target(m_bleed, m_bleed, m_target->width(), m_target->height());
    // The target minus its edge band is the untouched middle; everything else in the halo is
    // repainted.
    update(QRegion(rect()) - (QRegion(target) - edgeBand(target, inside, cornerRadius)));
}

void Halo::place() {
    if (!m_target) return;
    // A window has no siblings to paint among.
    QWidget* parent = m_target->isWindow() ? nullptr : m_target->parentWidget();
    if (parent != parentWidget()) {
        // A reparented widget is hidden until its new parent shows it, like the target.
        setParent(parent);
    }
    // Without a parent the halo would be a window of its own: it stays unshown (not explicitly hidden,
    // so that it shows with a parent later).
    if (!parent) return;
    follow();
    if (m_target->isVisible())
        show();
    else if (m_target->isHidden() && m_target->testAttribute(Qt::WA_WState_ExplicitShowHide))
        hide();
    stackUnder(m_target);
}

void Halo::follow() {
    if (!m_target || !isPlaced()) return;
    setGeometry(m_target->geometry().adjusted(-m_bleed, -m_bleed, m_bleed, m_bleed));
}

bool Halo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            follow();
            break;
        case QEvent::ShowToParent:
        case QEvent::Show:
            if (isPlaced() && !m_target->isHidden() && isHidden()) {
                follow();
                show();
                stackUnder(m_target);
            }
            break;
        case QEvent::HideToParent:
            hide();
            break;
        case QEvent::ParentChange:
            place();
            break;
        case QEvent::ZOrderChange:
            if (isPlaced()) stackUnder(m_target);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Halo::paintEvent(QPaintEvent*) {
    if (!m_target || !m_paint) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_paint(painter, targetRect());
}

QRegion edgeBand(const QRect& rect, int inside, int cornerRadius) {
    // Rounded corners need a deeper cut than straight edges. For a 100 by 60 rectangle with inside
    // 4 and radius 10, corner is 14: wide is 92 by 32, tall is 72 by 52, and their cross is the
    // inner part. The 14-pixel corner squares stay in the band. In a rectangle too small for
    // either, the whole of it is band.
    const int corner = std::max(inside, cornerRadius + inside);
    QRegion inner;
    const QRect wide = rect.adjusted(inside, corner, -inside, -corner);
    const QRect tall = rect.adjusted(corner, inside, -corner, -inside);
    if (wide.isValid()) inner += wide;
    if (tall.isValid()) inner += tall;
    return QRegion(rect) - inner;
}
