// Box painting shared by the controls: rounded shapes with per-corner radii, fills, borders and
// blurred shadows.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

class QPainter;

struct Corners {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    static constexpr Corners all(double r) { return {r, r, r, r}; }
    bool operator==(const Corners&) const = default;
};

// The outline of a rectangle with the given corner radii (each clamped to half the shorter side).
// Qt's raster engine hands a run of more than about 95 rows to its thread pool; on a busy machine that
// hand-off costs more than the work. `paint` runs once per band of rows of `area`, clipped to it, so
// large scaled or composed pictures stay on this thread.
constexpr int kPaintBandRows = 64;
void paintInBands(QPainter& painter, const QRectF& area, const std::function<void()>& paint);

QPainterPath roundedPath(const QRectF& rect, const Corners& corners);

// The pixel ratio of what is really painted on, at least 1: a widget rendered into an image paints on the
// image, whose ratio may differ from the widget's.
qreal paintTargetRatio(const QPainter& painter);

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blur = 0;
    double spread = 0;

    bool operator==(const BoxShadow&) const = default;
};

struct BoxDecoration {
    // One colour fills solidly; more form a linear gradient from the top-left to the bottom-right corner.
    QList<QColor> fill;
    std::optional<QColor> borderColor;
    double borderWidth = 0;
    QList<BoxShadow> shadows;
    Corners corners;

    bool operator==(const BoxDecoration&) const = default;
};

// Shadows first, then the fill, then the border inside the shape.
void paintBox(QPainter& painter, const QRectF& rect, const BoxDecoration& decoration);

// One blurred shadow of a rounded shape; blur follows the usual convention (see blurSigma).
void paintShadow(QPainter& painter, const QRectF& rect, const Corners& corners, const BoxShadow& shadow);

// ---- blurred shapes (shadows, glows) ----
// The Gaussian sigma of a blur radius in the usual convention.
constexpr double blurSigma(double blur) {
    return blur * 0.57735 + 0.5;
}
// How far a blurred shape reaches past the shape itself (an outline reaches half its stroke further).
int blurReach(double sigma, double stroke = 0);
// A rounded shape of the given size blurred with `sigma` and tinted with `color`: filled when stroke is
// 0, else its outline of that width (centred on the edge). The picture starts blurReach(sigma, stroke)
// logical pixels above and left of the shape. Kept in the shared store below.
QImage blurredShape(const QSizeF& size, const Corners& corners, double stroke, double sigma,
                    const QColor& color, qreal devicePixelRatio);

// ---- the shared store of pre-blurred pictures (shadows, glows) ----
// The picture kept under the key; on a miss `make` draws it and it is kept (bounded, least used first).
QImage cachedBlurPicture(const QByteArray& key, const std::function<QImage()>& make);
// Blurs an alpha-only image in place, close to a Gaussian of the sigma (in the image's pixels).
void blurAlphaMask(QImage& alpha8, double sigmaPixels);
// The colour where the mask is opaque, premultiplied.
QImage tintAlphaMask(const QImage& alpha8, const QColor& color);
// How many pictures were blurred so far; repeated paints of one look reuse the first.
int blurPicturesMade();
// Drops the kept pictures (they are made again when next needed).
void clearBlurPictures();
