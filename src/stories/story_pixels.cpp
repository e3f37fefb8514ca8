/*
 * Makes the viewer's pictures on the CPU: the page turn between two authors, the blurred cover,
 * video frames fitted to the page, and the header's shade. turnFrame draws both pages into one
 * black frame, as cube faces or as a flat slide. blurredCover chains boxShrink, stackBlur and a
 * smooth enlargement, so the costly blur runs on a small picture. The pixel loops read and write
 * rows as 32-bit QRgb, so images must be in a 32-bit format before they reach them. ShadePicture
 * alone keeps state, its last picture.
 */
#include "stories/story_pixels.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace {

constexpr double kPerspective = 0.0012;
constexpr double kShade = 0.55;

} // namespace

// ------------------------------------------------------------------ the cube

void paintCubeFace(QImage& frame, const QImage& face, double d) {
    // d is the page's offset in widths: 0 fills the frame, positive slides left, negative lies to
    // the right. At 1 or -1 the column range is empty and nothing is drawn.
    d = std::clamp(d, -1.0, 1.0);
    const int w = frame.width();
    const int h = frame.height();
    // A face of another size is left out, since rows and columns are indexed with the frame's own
    // width and height.
    if (face.size() != frame.size() || w == 0 || h == 0) return;
    const QImage src =
        face.format() == QImage::Format_RGB32 ? face : face.convertToFormat(QImage::Format_RGB32);
    // Dividing by 2.2 rather than 2 stops the turn at about 82 degrees, so the cosine stays above
    // zero.
    const double angle = std::abs(d) * M_PI / 2.2;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // The page slides by d widths and turns about the edge that touches its neighbour.
    const bool leaving = d > 0;
    // For two pages one width apart both formulas give the same edge: d = 0.25 and d = -0.75 both
    // put it at 0.75·w.
    const double pivot = leaving ? w * (1 - d) : -d * w;
    // Columns: the distance u from the pivot on the page shows at U = c·u / (1 + k·s·u) on screen.
    const double reach = c * w / (1 + kPerspective * s * w);
    const int first = std::max(0, int(std::floor(leaving ? pivot - reach : pivot)));
    const int last = std::min(w, int(std::ceil(leaving ? pivot : pivot + reach)));
    if (last <= first) return;
    const int count = last - first;
    // -1 marks a column that shows nothing of the page.
    std::vector<int> column(size_t(count), -1);
    std::vector<double> inverse(size_t(count), 1.0);
    for (int i = 0; i < count; ++i) {
        // Distances are measured from the pixel's centre, hence the 0.5.
        const double screenU = std::abs(first + i + 0.5 - pivot);
        // This is the forward formula solved for u: u = U / (c - k·s·U). Near or below zero no
        // point of the page lands there, so the column stays unused.
        const double denominator = c - kPerspective * s * screenU;
        if (denominator <= 1e-6) continue;
        const double u = screenU / denominator;
        if (u > w) continue;
        // A leaving page touches the pivot with its right edge, so u counts back from w; an
        // arriving one touches it with its left edge.
        column[size_t(i)] = std::clamp(int(leaving ? w - u : u), 0, w - 1);
        inverse[size_t(i)] = 1 + kPerspective * s * u; // 1 / vertical scale
    }
    // Rows in 16.16 fixed point: the source row of frame row y in column i is (start[i] + y·step[i]) >> 16.
    // A column shows while y lies in top[i] .. h - top[i]; columns farther from the pivot are shorter, so
    // each frame row shows one run of columns next to the pivot.
    const double cy = h / 2.0;
    const size_t n = size_t(count);
    std::vector<qint32> start(n), step(n);
    std::vector<int> top(n);
    for (size_t i = 0; i < n; ++i) {
        const double inv = inverse[i];
        step[i] = qint32(inv * 65536);
        // Maps pixel centres about the middle row. With h = 100 and inv = 1.25, row 10 reads 50 -
        // 39.5·1.25 = 0.625, so source row 0, and top is 50 - 50/1.25 = 10.
        start[i] = qint32((cy + (0.5 - cy) * inv) * 65536);
        // An unused column gets h, more than any row's distance from the edge, so the loop below
        // never reads its -1 index.
        top[i] = column[i] < 0 ? h : std::max(0, int(std::ceil(cy - cy / inv)));
    }
    // One row pointer per source row, with a spare row each side for rounding at the edges.
    std::vector<const QRgb*> rowPointers(size_t(h) + 2);
    for (int r = -1; r <= h; ++r)
        rowPointers[size_t(r + 1)] =
            reinterpret_cast<const QRgb*>(src.constScanLine(std::clamp(r, 0, h - 1)));
    const auto rowStarts = std::span(rowPointers).subspan(1);
    // At most 256, which leaves the colour unchanged and keeps the masked multiplies within 32
    // bits. A half turn gives 186, so a channel of 200 becomes 145.
    const quint32 dim = quint32(std::lround(256 * (1 - std::abs(d) * kShade)));
    for (int y = 0; y < h; ++y) {
        const int fromEdge = std::min(y, h - 1 - y);
        // The run of columns tall enough for this row.
        int lo = 0, hi = count;
        // The binary search needs sorted heights: `top` falls towards the pivot on the right when
        // leaving, and rises away from the pivot on the left otherwise.
        if (leaving) {
            lo =
                int(std::partition_point(top.begin(), top.end(), [fromEdge](int t) { return t > fromEdge; }) -
                    top.begin());
        } else {
            hi = int(
                std::partition_point(top.begin(), top.end(), [fromEdge](int t) { return t <= fromEdge; }) -
                top.begin());
        }
        QRgb* __restrict out = reinterpret_cast<QRgb*>(frame.scanLine(y)) + first;
        const qint32* __restrict starts = start.data();
        const qint32* __restrict steps = step.data();
        const int* __restrict columns = column.data();
        const QRgb* const* __restrict rows = rowStarts.data();
        for (int i = lo; i < hi; ++i) {
            const int sy = (starts[i] + y * steps[i]) >> 16;
            const quint32 px = rows[sy][columns[i]];
            // Red and blue in one multiply, green in another.
            const quint32 rb = (((px & 0xFF00FF) * dim) >> 8) & 0xFF00FF;
            const quint32 g = (((px & 0x00FF00) * dim) >> 8) & 0x00FF00;
            out[i] = 0xFF000000 | rb | g;
        }
    }
}

// Same direction as the cube: d = 0.25 in a 400 px frame puts the page at -100. Rounding to a
// whole pixel avoids resampling the picture.
void paintFlatFace(QImage& frame, const QImage& face, double d) {
    QPainter p(&frame);
    p.drawImage(QPointF(std::round(-d * frame.width()), 0), face);
}

QImage turnFrame(const QSize& size, const QImage& from, double d, const QImage& to, double dTo, bool motion) {
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(Qt::black);
    // A null page is skipped and its part stays black; `to` is drawn last and lies on top where
    // the two overlap.
    for (const auto& [face, offset] : {std::pair(&from, d), std::pair(&to, dTo)}) {
        if (face->isNull()) continue;
        if (motion)
            paintCubeFace(frame, *face, offset);
        else
            paintFlatFace(frame, *face, offset);
    }
    return frame;
}

// ------------------------------------------------------------------ cover

QImage boxShrink(const QImage& source, const QRect& crop, const QSize& target) {
    // These three formats can be read directly as QRgb; others are converted first. Alpha is
    // ignored in the averages.
    const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied ||
                               source.format() == QImage::Format_RGB32 ||
                               source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
    QImage out(target, QImage::Format_RGB32);
    const int bw = qMax(1, crop.width() / target.width());
    const int bh = qMax(1, crop.height() / target.height());
    // Only a few rows and columns of each block are read: plenty for a picture blurred afterwards.
    const int stepX = qMax(1, bw / 4);
    // A block 20 px high is read at every fifth row, 4 rows in all; blocks under 8 px are read in
    // full.
    const int stepY = qMax(1, bh / 4);
    for (int ty = 0; ty < target.height(); ++ty) {
        // The product is taken in 64 bits so that large pictures do not overflow it.
        const int y0 = crop.top() + int(qint64(ty) * crop.height() / target.height());
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(ty));
        for (int tx = 0; tx < target.width(); ++tx) {
            const int x0 = crop.left() + int(qint64(tx) * crop.width() / target.width());
            quint32 r = 0, g = 0, b = 0, n = 0;
            for (int y = y0; y < qMin(y0 + bh, src.height()); y += stepY) {
                const auto* row = reinterpret_cast<const QRgb*>(src.constScanLine(y));
                for (int x = x0; x < qMin(x0 + bw, src.width()); x += stepX) {
                    r += qRed(row[x]);
                    g += qGreen(row[x]);
                    b += qBlue(row[x]);
                    ++n;
                }
            }
            // A block that falls outside the source has no samples; this avoids dividing by zero
            // and gives black.
            n = qMax(1u, n);
            dst[tx] = qRgb(int(r / n), int(g / n), int(b / n));
        }
    }
    return out;
}

// Blurs in place with triangular weights, rows first and then columns over that result. Radius 1
// weighs neighbours 1, 2, 1, which add up to sumDiv = 4. The image must be 32-bit, and the result
// is opaque.
void stackBlur(QImage& image, int radius) {
    if (radius < 1 || image.isNull()) return;
    const int w = image.width();
    const int h = image.height();
    const int div = 2 * radius + 1;
    const int sumDiv = (radius + 1) * (radius + 1);
    // A ring of the window's original pixels, needed because the image is overwritten as the
    // window moves.
    std::vector<int> stack(size_t(div) * 3);
    auto pass = [&](int lines, int length, auto at) {
        for (int line = 0; line < lines; ++line) {
            // `sum` is the weighted total, `out` the plain sum of pixels up to and including the
            // centre, `in` that of the pixels after it. Moving one step subtracts `out` and adds
            // `in`, so the cost per pixel does not grow with the radius.
            int sum[3] = {0, 0, 0}, in[3] = {0, 0, 0}, out[3] = {0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                // Positions past the ends repeat the edge pixel.
                const QRgb c = *at(line, std::clamp(i, 0, length - 1));
                const int weight = radius + 1 - std::abs(i);
                int* s = &stack[size_t(i + radius) * 3];
                s[0] = qRed(c);
                s[1] = qGreen(c);
                s[2] = qBlue(c);
                for (int k = 0; k < 3; ++k) {
                    sum[k] += s[k] * weight;
                    (i > 0 ? in : out)[k] += s[k];
                }
            }
            int pointer = radius;
            for (int pos = 0; pos < length; ++pos) {
                *at(line, pos) = qRgb(sum[0] / sumDiv, sum[1] / sumDiv, sum[2] / sumDiv);
                for (int k = 0; k < 3; ++k)
                    sum[k] -= out[k];
                // The oldest slot of the ring; adding div keeps the index from going negative. For
                // 10, 20, 30 and radius 1, sum starts at 50, drops by 20, then gains 20 + 30 to
                // reach 80, so the middle pixel is 20.
                int start = pointer - radius + div;
                int* s = &stack[size_t(start % div) * 3];
                for (int k = 0; k < 3; ++k)
                    out[k] -= s[k];
                const QRgb c = *at(line, std::min(pos + radius + 1, length - 1));
                s[0] = qRed(c);
                s[1] = qGreen(c);
                s[2] = qBlue(c);
                for (int k = 0; k < 3; ++k) {
                    in[k] += s[k];
                    sum[k] += in[k];
                }
                pointer = (pointer + 1) % div;
                // The new centre pixel changes sides, from `in` to `out`.
                s = &stack[size_t(pointer) * 3];
                for (int k = 0; k < 3; ++k) {
                    out[k] += s[k];
                    in[k] -= s[k];
                }
            }
        }
    };
    auto* bits = reinterpret_cast<QRgb*>(image.bits());
    const qsizetype stride = image.bytesPerLine() / 4;
    pass(h, w, [&](int line, int pos) { return bits + line * stride + pos; });
    pass(w, h, [&](int line, int pos) { return bits + pos * stride + line; });
}

QImage blurredCover(const QImage& picture, const QSize& box, double sigma) {
    if (picture.isNull() || box.isEmpty()) return {};
    // The part of the picture that covers the box.
    const double scale =
        std::max(double(box.width()) / picture.width(), double(box.height()) / picture.height());
    // A 1000×500 picture for a 400×400 box has scale 0.8, so the middle 500×500 is used. The
    // minimum stops rounding up from passing the picture's edge.
    const QSize shown(qMin(picture.width(), int(std::ceil(box.width() / scale))),
                      qMin(picture.height(), int(std::ceil(box.height() / scale))));
    const QRect crop(QPoint((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2),
                     shown);
    constexpr int kShrink = 8;
    const QSize small(qMax(1, box.width() / kShrink), qMax(1, box.height() / kShrink));
    QImage tiny = boxShrink(picture, crop, small);
    // The radius is twice sigma, brought down to the small picture's scale: sigma 20 gives 5. It
    // is at least 1, as stackBlur does nothing below that.
    stackBlur(tiny, qMax(1, int(std::lround(sigma * 2 / kShrink))));
    return tiny.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// ------------------------------------------------------------------ video

namespace {

// Both are formats Qt's raster painter draws without converting first.
QImage::Format pageFormatOf(const QImage& frame) {
    return frame.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

} // namespace

bool isVideoPagePicture(const QImage& frame, const QSize& size) {
    return frame.size() == size && frame.format() == pageFormatOf(frame);
}

// Returns the frame itself when it already fits, is null, or the size is empty. Proportions are
// not kept, so the caller has to pass a size of the right shape.
QImage videoPagePicture(const QImage& frame, const QSize& size) {
    if (frame.isNull() || size.isEmpty() || isVideoPagePicture(frame, size)) return frame;
    const QImage::Format format = pageFormatOf(frame);
    // Converted first when that is the smaller picture, so the conversion touches fewer pixels.
    const bool shrinks = qint64(size.width()) * size.height() < qint64(frame.width()) * frame.height();
    // Going from 1920×1080 to 640×360 scales first and converts 230,400 pixels instead of
    // 2,073,600.
    QImage picture = shrinks ? frame : frame.convertToFormat(format);
    if (picture.size() != size)
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Scaling may hand back another format, so it is checked once more.
    return picture.format() == format ? picture : picture.convertToFormat(format);
}

// ------------------------------------------------------------------ shade

ShadePicture::ShadePicture(QColor top, QColor bottom)
    : m_top(top)
    , m_bottom(bottom) {}

// Rebuilds only when the pixel size or ratio changes, so repeated paints reuse the picture. The
// reference points at the member, and a later call with another size replaces what it shows.
const QImage& ShadePicture::at(const QSize& size, double dpr) {
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    if (m_picture.size() == pixels && m_picture.devicePixelRatio() == dpr) return m_picture;
    m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(dpr);
    const int rows = pixels.height();
    // One colour per row, taken at the row's middle as a vertical gradient would.
    for (int y = 0; y < rows; ++y) {
        const double t = (y + 0.5) / rows;
        // Channels are mixed before premultiplying. For alpha 153 to 0 over 78 rows, the first row
        // gets 152 and the last 1.
        const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
        const QRgb colour =
            qPremultiply(qRgba(mix(m_top.red(), m_bottom.red()), mix(m_top.green(), m_bottom.green()),
                               mix(m_top.blue(), m_bottom.blue()), mix(m_top.alpha(), m_bottom.alpha())));
        auto* row = reinterpret_cast<QRgb*>(m_picture.scanLine(y));
        std::fill_n(row, pixels.width(), colour);
    }
    return m_picture;
}
