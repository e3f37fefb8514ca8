// Soft glows and shadows of rounded shapes, blurred once and kept: frames and rings repaint them on
// every tick of their animation, so the blur must not run again for the same shape.
#pragma once

#include "painting.h"

#include <QColor>
#include <QImage>
#include <QSizeF>

// A Gaussian-like blur of an 8-bit alpha picture (three box passes), in place.
void blurAlpha(QImage& alpha8, double sigma);

// How far a blurred shape reaches past the shape itself.
int blurReach(double sigma, double stroke = 0);

// A rounded shape of the given size blurred with `sigma` and tinted with `color`: filled when
// stroke is 0, else its outline of that width (centred on the edge). The picture starts
// blurReach(sigma, stroke) logical pixels above and left of the shape. Cached by every argument.
QImage blurredShape(const QSizeF& size, const Corners& corners, double stroke, double sigma,
                    const QColor& color, qreal devicePixelRatio);
