// A thin ring filled with a turning conical fill, as the legendary card's golden frame: the raster engine
// works out an arc tangent for every pixel of such a fill on every frame; here each pixel's angle is worked
// out once per size, and a frame only looks its colour up.
#pragma once

#include <QConicalGradient>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

// Fills `ring` (a shape within `box` that depends only on the box's size; `key` names it) with `sweep`,
// whose stops are opaque and whose centre is the box's. A painter that is turned, scaled, off the pixel
// grid or translucent fills the path itself.
void giftFillSweptRing(QPainter& painter, const QString& key, const QRectF& box, const QPainterPath& ring,
                       const QConicalGradient& sweep);
