/*
 * Keeps a see-through sibling just under a target widget and paints there what the target cannot
 * paint past its own edges. Changes to the target lead to follow(), which reads the shapes, works
 * out m_area in the target's coordinates, then places, shows and stacks the halo. paintEvent()
 * draws from that stored state: the shapes' shadows, or the paint callback minus what the target
 * or a cover holds. Halos and covers meet through one shared list, and both sides decide by
 * holdsAt(), so what a halo skips is what its cover is given.
 */
#include "ui/halo.h"
#include "ui/motion.h"
#include "ui/ui_common.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <algorithm>

namespace {

// How far the shapes' shadows reach, in the shapes' coordinates.
QRectF shadowReach(const QList<ShadowShape>& shapes) {
    QRectF area;
    for (const ShadowShape& shape : shapes) {
        for (const BoxShadow& s : shape.shadows) {
            // Invisible shadows add no reach; with none left the area stays null and follow()
            // hides the halo.
            if (s.color.alpha() == 0) continue;
            // The spread grows the box, the offset moves it and the blur widens it again: a side
            // from 0 to 100 with spread 2, offset 3 and extent 10 reaches from -9 to 115.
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
    // With the centre at (50, 50) and scale 0.9, a corner at (0, 0) moves to (5, 5) and a side of
    // 100 becomes 90.
    shape.rect = QRectF(centre + (shape.rect.topLeft() - centre) * scale, shape.rect.size() * scale);
    Corners& c = shape.corners;
    for (double* r : {&c.topLeft, &c.topRight, &c.bottomRight, &c.bottomLeft})
        *r *= scale;
    return shape;
}

// Views holding the halos beside them in their pictures; touched on the UI thread only.
QList<QPointer<QWidget>>& coverList() {
    static QList<QPointer<QWidget>> covers;
    return covers;
}

bool isCover(const QWidget* view) {
    return std::any_of(coverList().cbegin(), coverList().cend(),
                       [view](const QPointer<QWidget>& cover) { return cover == view; });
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
    // The halo is a child of the target's parent, not of the target, so Qt would not delete it
    // along with the target.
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
    // m_area starts at the halo's origin: with a bleed of 10 it begins at (-10, -10), so the
    // target lies at (10, 10) in the halo.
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
    // The shapes come fresh from the source each time, so a scale is never applied on top of an
    // earlier one.
    m_shapes = m_shapesSource();
    // A pressed control is drawn shrunk about its centre; its shadow shrinks with it.
    const auto* pressable = qobject_cast<const Pressable*>(m_target.data());
    const double scale = pressable ? pressable->visualScale() : 1.0;
    if (scale == 1.0) return;
    const QPointF centre = QRectF(m_target->rect()).center();
    for (ShadowShape& shape : m_shapes)
        shape = scaledAbout(shape, centre, scale);
}

// Needs a live target that has a parent; follow() checks both before it asks.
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
    // Rounding outwards keeps a shadow's fractional edge inside the halo. readShapes() has to run
    // first, as the reach is taken from m_shapes.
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
    // Comes after show(), because stackUnderTarget() does nothing for a hidden halo.
    stackUnderTarget();
}

void Halo::stackUnderTarget() {
    if (!m_target || !isPlaced() || isHidden()) return;
    // The children list runs from the bottom of the stack to the top, so a target at index 5 wants
    // its halo at 4; a halo already there is not restacked.
    const QObjectList& siblings = parentWidget()->children();
    if (siblings.indexOf(this) != siblings.indexOf(m_target.data()) - 1) stackUnder(m_target);
}

bool Halo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
            // A move leaves size and shapes as they were, so shifting the halo is enough; the
            // events below may change the area or the visibility.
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

void Halo::setLend(LendFn lend) {
    m_lend = std::move(lend);
    update();
}

void Halo::setCover(QWidget* cover, bool holds) {
    if (isCover(cover) == holds) return;
    QList<QPointer<QWidget>>& covers = coverList();
    // Dead entries go too, and removing the cover first keeps it in the list at most once.
    covers.removeIf([cover](const QPointer<QWidget>& c) { return !c || c == cover; });
    if (holds) covers.append(cover);
    cover->update();
}

bool Halo::holdsAt(const QObjectList& siblings, qsizetype coverAt, qsizetype haloAt) {
    if (coverAt < 0 || haloAt < 0 || coverAt == haloAt) return false;
    const auto* halo = qobject_cast<const Halo*>(siblings.at(haloAt));
    const auto* cover = qobject_cast<const QWidget*>(siblings.at(coverAt));
    // A halo covered by its own target is held by that target's own drawing.
    if (!halo || !cover || !halo->m_lend || !halo->m_paint || halo->m_target == cover) return false;
    if (!halo->isVisible() || !cover->isVisible()) return false;
    const QRect meet = halo->geometry() & cover->geometry();
    if (meet.isEmpty()) return false;
    // Painted in the cover's picture, the halo moves past whatever is stacked between them: only other
    // lent halos (held in their order) may show there.
    for (qsizetype at = std::min(coverAt, haloAt) + 1; at < std::max(coverAt, haloAt); ++at) {
        const auto* between = qobject_cast<const QWidget*>(siblings.at(at));
        // A hidden sibling, or one that misses the meeting area, does not matter: in the order
        // halo, label, cover, a visible label across that area makes the answer false, one
        // elsewhere leaves it true.
        if (!between || !between->isVisible() || !between->geometry().intersects(meet)) continue;
        const auto* lent = qobject_cast<const Halo*>(between);
        if (!lent || !lent->m_lend) return false;
    }
    return true;
}

QRegion Halo::heldByCovers() const {
    QRegion held;
    if (!m_lend || !isPlaced()) return held;
    const QObjectList& siblings = parentWidget()->children();
    const qsizetype self = siblings.indexOf(this);
    // Geometry is in the parent's coordinates: a cover at (100, 100) over a halo at (90, 90) is
    // held from (10, 10) on.
    for (const QPointer<QWidget>& cover : std::as_const(coverList()))
        if (cover && cover->parentWidget() == parentWidget() &&
            holdsAt(siblings, siblings.indexOf(cover), self))
            held += cover->geometry().translated(-pos());
    return held;
}

QList<Halo::Lent> Halo::lentTo(const QWidget* cover) {
    QList<Lent> lent;
    if (!cover->parentWidget() || !isCover(cover)) return lent;
    const QObjectList& siblings = cover->parentWidget()->children();
    const qsizetype coverAt = siblings.indexOf(cover);
    for (qsizetype at = 0; at < siblings.size(); ++at) {
        if (!holdsAt(siblings, coverAt, at)) continue;
        const auto* halo = static_cast<const Halo*>(siblings.at(at));
        const QPointF offset = halo->pos() - cover->pos();
        // With the halo at (90, 90), its target at (10, 10) inside it and the cover at (100, 60),
        // the target lands at (0, 40) in the cover.
        lent.append({halo->m_lend(), halo->targetRect().translated(offset), at > coverAt});
    }
    return lent;
}

void Halo::paintLent(QPainter& painter, const QList<Lent>& lent, bool above) {
    for (const Lent& halo : lent) {
        if (halo.above != above || !halo.paint) continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        halo.paint(painter, halo.target);
        painter.restore();
    }
}

void Halo::paintEvent(QPaintEvent* event) {
    if (!m_target) return;
    QPainter painter(this);
    if (m_shapesSource) {
        // The shapes are in the target's coordinates, so the origin moves to its corner. Such a
        // halo leaves nothing out for covers, since holdsAt() accepts only halos with a paint
        // callback.
        painter.translate(targetRect().topLeft());
        for (const ShadowShape& shape : std::as_const(m_shapes))
            for (const BoxShadow& s : shape.shadows)
                paintShadow(painter, shape.rect, shape.corners, s);
        return;
    }
    if (!m_paint) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRegion held = heldByCovers();
    if (!m_covered && held.isEmpty()) {
        m_paint(painter, targetRect());
        return;
    }
    // A few rectangles around the target and the covers, each a plain clip, so pictures are still copied
    // directly.
    QRegion around = event->region() - held;
    if (m_covered) around -= targetRect().toAlignedRect();
    for (const QRect& part : around) {
        // Each piece gets the same target rectangle, so the pieces join into one drawing;
        // restoring drops the clip before the next.
        painter.save();
        painter.setClipRect(part);
        m_paint(painter, targetRect());
        painter.restore();
    }
}

// The inner part left out is a cross of two rectangles that keeps clear of the corners: for 100 by
// 40 with inside 4 and radius 8, corner is 12 and the cross is 92 by 16 plus 76 by 32.
QRegion edgeBand(const QRect& rect, int inside, int cornerRadius) {
    const int corner = std::max(inside, cornerRadius + inside);
    QRegion inner;
    const QRect wide = rect.adjusted(inside, corner, -inside, -corner);
    const QRect tall = rect.adjusted(corner, inside, -corner, -inside);
    // A rectangle too small for the insets drops out; with both gone the whole of rect is band.
    if (wide.isValid()) inner += wide;
    if (tall.isValid()) inner += tall;
    return QRegion(rect) - inner;
}
