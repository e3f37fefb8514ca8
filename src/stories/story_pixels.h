// Pixel work of the story viewer that must stay fast on a large window: the cube turn of a page snapshot
// and the blurred cover of a picture. Plain functions over QImage, no widgets.
#pragma once

#include <QColor>
#include <QImage>

// Draws `face` (a page snapshot of the frame's size) at page offset d (-1..1) into `frame`: turned about
// its right edge when leaving to the left (d > 0), about its left edge otherwise, seen with perspective
// 0.0012 and darkened by |d|·0.55. Each column of the frame maps to one column of the face with its own
// vertical scale, so the turn costs one pass over the pixels.
void paintCubeFace(QImage& frame, const QImage& face, double d);
// The face slid flat by d (motion off).
void paintFlatFace(QImage& frame, const QImage& face, double d);
// One whole frame of a page turn: black, then each face that is there (a null one is left out) at its
// offset, turned as a cube with motion, slid flat without. Pure work: the viewer makes it aside.
QImage turnFrame(const QSize& size, const QImage& from, double d, const QImage& to, double dTo, bool motion);

// The picture covering a box, blurred heavily: cut to the box's shape, shrunk by box averaging to about
// an eighth of the box, stack-blurred there and scaled up once.
QImage blurredCover(const QImage& picture, const QSize& box, double sigma = 30);
// Averages whole blocks of pixels; the fast first step of the cover.
QImage boxShrink(const QImage& source, const QRect& crop, const QSize& target);
// A stack blur of an ARGB32 picture in place.
void stackBlur(QImage& image, int radius);

// A video picture as the page draws it: scaled smoothly to `size`, in RGB32 when opaque and premultiplied
// ARGB otherwise, so drawing it is a plain copy or blend. Pure work: the player makes it aside.
QImage videoPagePicture(const QImage& frame, const QSize& size);
// True when the frame already is that picture and needs no work.
bool isVideoPagePicture(const QImage& frame, const QSize& size);

// A shade from one colour at the top to another at the bottom, as a picture of one size: drawn as one
// plain blend, where a gradient fill works each pixel out again on every frame (and large ones wait on
// Qt's thread pool). Made again only when the size or the pixel ratio changes.
class ShadePicture {
public:
    ShadePicture(QColor top, QColor bottom);
    // The picture for a widget of `size` at device pixel ratio `dpr`.
    const QImage& at(const QSize& size, double dpr);

private:
    QColor m_top;
    QColor m_bottom;
    QImage m_picture;
};
