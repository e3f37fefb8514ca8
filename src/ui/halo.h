// What a widget paints past its own edges (glows, soft shadows). A widget cannot draw outside its
// rectangle, so the halo lives as a see-through sibling stacked just below it, covering the area the
// painting reaches, and follows the widget's geometry, visibility, parent and stacking. It goes with
// the widget. A widget without a parent (or a window) has no siblings: its halo stays unplaced and
// the widget paints what it can itself.
#pragma once

#include "ui/painting.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <functional>

// One shape that casts shadows, in the coordinates of the widget.
struct ShadowShape {
    QRectF rect;
    Corners corners;
    QList<BoxShadow> shadows;
};

class Halo : public QWidget {
    Q_OBJECT
public:
    // Paints with the target's rectangle given in the halo's coordinates.
    using PaintFn = std::function<void(QPainter& painter, const QRectF& target)>;
    using ShapesFn = std::function<QList<ShadowShape>()>;

    // Reaches `bleed` pixels past every edge of the target; `paint` draws it.
    Halo(QWidget* target, int bleed, PaintFn paint);
    // Draws the shadows of the shapes and covers just as far as they reach; hidden while they cast
    // none. A pressable target's shapes shrink with it while it is pressed.
    Halo(QWidget* target, ShapesFn shapes);

    void setBleed(int bleed);
    int bleed() const { return m_bleed; }
    // True while the halo sits beside its target (the target has a parent and is no window).
    bool isPlaced() const { return parentWidget() != nullptr; }
    // The target's rectangle in the halo's coordinates.
    QRectF targetRect() const;
    // Reads the shapes again and repaints (after the target's look, scale or opacity changed).
    void refresh();
    // Repaints the band that reaches `inside` pixels into the target and everything outside it.
    void updateBand(int inside, int cornerRadius);
    // While set, the target's own picture holds the part of the halo under it (a moving picture draws it
    // aside with itself), so the halo paints only around the target.
    void setCoveredByTarget(bool covered);
    bool isCoveredByTarget() const { return m_covered; }

    // A view whose picture is drawn afresh on every frame (a cover) may hold in that picture the halos
    // beside it that reach into it; those halos then skip its rectangle, where they were painted on the
    // UI thread on every frame only to lie under or over the picture. `lend` runs on the UI thread when
    // a cover's frame is due and answers what the halo paints then, as a drawing that may run on a worker
    // thread: it keeps what it needs and reads no view.
    using LendFn = std::function<PaintFn()>;
    void setLend(LendFn lend);

    // One halo held by a cover.
    struct Lent {
        PaintFn paint;
        QRectF target; // the halo's target rectangle, in the cover's coordinates
        bool above;    // stacked above the cover: painted over its picture
    };
    // While `holds`, `cover` paints in its own picture the lent halos that reach into it, its own halo
    // aside (that one is covered by its target). Its rectangle is repainted when this changes.
    static void setCover(QWidget* cover, bool holds);
    // The halos `cover` holds now, from the bottom of the stack up.
    static QList<Lent> lentTo(const QWidget* cover);
    // Paints the held halos stacked below the cover (`above` false), or those above it.
    static void paintLent(QPainter& painter, const QList<Lent>& lent, bool above);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Halo(QWidget* target, int bleed, PaintFn paint, ShapesFn shapes);
    void follow();
    void readShapes();
    bool targetShows() const;
    void stackUnderTarget();
    // Whether the cover at `coverAt` among `siblings` holds the halo at `haloAt`: it is lent, reaches into
    // the cover, and nothing else stacked between them shows where they meet.
    static bool holdsAt(const QObjectList& siblings, qsizetype coverAt, qsizetype haloAt);
    // The rectangles of the covers that hold this halo, in its coordinates.
    QRegion heldByCovers() const;

    QPointer<QWidget> m_target;
    int m_bleed = 0;
    PaintFn m_paint;
    ShapesFn m_shapesSource;
    QList<ShadowShape> m_shapes;
    bool m_covered = false;
    LendFn m_lend;
    // What the halo covers, in the target's coordinates.
    QRect m_area;
};

// The band of a rectangle that lies within `inside` pixels of its edge, rounded corners included.
QRegion edgeBand(const QRect& rect, int inside, int cornerRadius);
