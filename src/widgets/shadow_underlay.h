// Drop shadows drawn outside a control's own bounds. A widget can only paint inside itself, so the
// shadows of a control go to a see-through sibling stacked right under it that follows its geometry.
#pragma once

#include "painting.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

// One shape that casts shadows, in the coordinates of the control.
struct ShadowShape {
    QRectF rect;
    Corners corners;
    QList<BoxShadow> shadows;
};

class ShadowUnderlay : public QWidget {
    Q_OBJECT
public:
    using Source = std::function<QList<ShadowShape>()>;

    // Follows the target for as long as both live; deleted with the target.
    ShadowUnderlay(QWidget* target, Source source);

    // Reads the shapes again (after the control's look or motion changed).
    void refresh();

    // The shapes' shadows drawn in the target's coordinates.
    static void paintShapes(QPainter& painter, const QList<ShadowShape>& shapes);
    // How far the shadows reach past the target's rectangle.
    static QRectF reach(const QList<ShadowShape>& shapes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QWidget> m_target;
    Source m_source;
    QList<ShadowShape> m_shapes;
    bool m_restacking = false;
};
