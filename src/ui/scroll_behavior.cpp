/*
 * Gives a view's viewport drag scrolling with elastic ends through QScroller, and builds page
 * scroll areas that already have it. Callers of makePageScrollArea() need not apply the behaviour
 * again.
 */
#include "ui/scroll_behavior.h"

#include "ui/ui_common.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScroller>
#include <QScrollerProperties>

void applyAppScrollBehavior(QAbstractScrollArea* area) {
    if (!area) return;
    QWidget* viewport = area->viewport();
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(viewport);
    // This is a copy: the changes below count only once setScrollerProperties() hands it back.
    QScrollerProperties props = scroller->scrollerProperties();
    // A press reaches the item at once; only a real drag turns into scrolling.
    props.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    // The distance is in metres, so a press becomes a drag after 4 mm.
    props.setScrollMetric(QScrollerProperties::DragStartDistance, 0.004);
    // Bouncing ends, also for content that fits.
    props.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
    props.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                          QVariant::fromValue(QScrollerProperties::OvershootWhenScrollable));
    // Past an end the content moves at half the drag: 100 pixels of pull shift it by 50.
    props.setScrollMetric(QScrollerProperties::OvershootDragResistanceFactor, 0.5);
    props.setScrollMetric(QScrollerProperties::OvershootScrollDistanceFactor, 0.15);
    props.setScrollMetric(QScrollerProperties::DecelerationFactor, 0.125);
    scroller->setScrollerProperties(props);
}

QScrollArea* makePageScrollArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    // The content follows the viewport's width, which matters because the horizontal bar is off.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(area);
    applyAppScrollBehavior(area);
    return area;
}
