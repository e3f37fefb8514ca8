// What a widget paints past its own edges (glows, soft shadows). A widget cannot draw outside its
// rectangle, so the halo lives as a sibling stacked just below it, reaching `bleed` pixels further on
// every side, and follows its geometry, visibility, parent and stacking. A widget without a parent has
// no siblings: its halo stays unplaced and the widget paints what it can itself.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>
#include <functional>

class Halo : public QWidget {
    Q_OBJECT
public:
    // Paints with the target's rectangle given in the halo's coordinates.
    using PaintFn = std::function<void(QPainter& painter, const QRectF& target)>;

    Halo(QWidget* target, int bleed, PaintFn paint);

    void setBleed(int bleed);
    int bleed() const { return m_bleed; }
    // True while the halo sits beside its target (the target has a parent).
    bool isPlaced() const { return parentWidget() != nullptr; }
    // The target's rectangle in the halo's coordinates.
    QRectF targetRect() const;
    // Repaints the band that reaches `inside` pixels into the target and everything outside it.
    void updateBand(int inside, int cornerRadius);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void follow();

    QPointer<QWidget> m_target;
    int m_bleed = 0;
    PaintFn m_paint;
};

// The band of a rectangle that lies within `inside` pixels of its edge, rounded corners included.
QRegion edgeBand(const QRect& rect, int inside, int cornerRadius);
