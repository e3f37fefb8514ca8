/*
 * Lays out story text and turns it into pictures for the overlay, one way per style. A text is
 * split into lines once, painted into a picture with a transparent margin and, where the look
 * asks, given blurred shadows made from its own alpha. Size means the text or box alone, and
 * margin the room round it for shadows and strokes, so placing a picture by its text means taking
 * the margin off. The still looks keep one finished picture; neon and gradient vary glow strength
 * or colours with the clock.
 */
#include "stories/story_text.h"

#include "ui/painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

// ---------------------------------------------------------------- blocks and pictures

TextBlock::TextBlock(const QString& text, const QFont& font, double wrapWidth, Qt::Alignment align,
                     double lineHeight)
    : m_font(font) {
    const QFontMetricsF metrics(font);
    // A line height of 1.2 at 26 px gives a step of 31.2. This needs a font sized in pixels, as
    // pixelSize() is −1 for one sized in points; zero or less takes the font's own spacing.
    const double step = lineHeight > 0 ? lineHeight * font.pixelSize() : metrics.lineSpacing();
    // Half the spare height goes above the letters; it is negative when the step is tighter than
    // the font.
    const double lead = (step - metrics.height()) / 2;
    QList<QPair<QString, double>> lines; // text and natural width
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrapWidth);
            lines.append(
                {paragraph.mid(line.textStart(), line.textLength()).trimmed(), line.naturalTextWidth()});
        }
        layout.endLayout();
        if (paragraph.isEmpty()) lines.append({QString(), 0});
    }
    double width = 0;
    for (const auto& line : lines)
        width = std::max(width, std::min(line.second, wrapWidth));
    double top = 0;
    for (const auto& line : lines) {
        const double lineWidth = std::min(line.second, wrapWidth);
        // Centred against the widest line, not the wrap width: beside a line of 100, one of 60
        // starts at 20.
        const double left = align & Qt::AlignHCenter ? (width - lineWidth) / 2 : 0;
        m_lines.append({line.first, QPointF(left, top + lead), metrics.ascent()});
        top += step;
    }
    m_size = QSizeF(std::ceil(width), std::ceil(top));
}

void TextBlock::draw(QPainter& p, const QPointF& topLeft, const QColor& color) const {
    p.setFont(m_font);
    p.setPen(color);
    // drawText takes the baseline at a point, so the ascent is added to the line's top.
    for (const Line& line : m_lines)
        p.drawText(topLeft + line.position + QPointF(0, line.ascent), line.text);
}

// Uses the same baselines as draw(), so a stroked path lines up with the drawn letters.
QPainterPath TextBlock::path(const QPointF& topLeft) const {
    QPainterPath path;
    for (const Line& line : m_lines)
        path.addText(topLeft + line.position + QPointF(0, line.ascent), m_font, line.text);
    return path;
}

// Size and margin are in logical units, and draw() paints with the content's top left as origin. A
// size of 100 × 40 with margin 4 at resolution 2 gives 216 × 96 pixels.
QImage paintedPicture(const QSizeF& size, double margin, double resolution,
                      const std::function<void(QPainter&)>& draw) {
    const QSizeF whole = size + QSizeF(2 * margin, 2 * margin);
    // At least one pixel, as QPainter can't paint on a null image.
    QImage picture((whole * resolution).toSize().expandedTo(QSize(1, 1)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(resolution);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(margin, margin);
    draw(p);
    return picture;
}

QImage shadowOf(const QImage& picture, double blur, const QColor& color) {
    QImage alpha = picture.convertToFormat(QImage::Format_Alpha8);
    // The mask is in device pixels while the blur is in logical units, so the sigma grows with the
    // ratio.
    blurAlphaMask(alpha, blurSigma(blur) * picture.devicePixelRatio());
    QImage tinted = tintAlphaMask(alpha, color);
    tinted.setDevicePixelRatio(picture.devicePixelRatio());
    return tinted;
}

// The WCAG measure: channels made linear, then weighted, from 0 for black to 1 for white. Pure red
// gives 0.21, pure yellow 0.93. Alpha plays no part.
double relativeLuminance(const QColor& color) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double reachOf(const QList<TextShadow>& shadows) {
    // An empty list still gives 2; otherwise the widest shadow decides, since they lie over each
    // other and their reaches don't add up.
    double reach = 2;
    for (const TextShadow& s : shadows)
        reach = std::max(reach, double(blurReach(blurSigma(s.blur))));
    return reach;
}

// The result has the shape's size, so the shape has to bring a margin wide enough for the blur, or
// the shadow is cut off at the edge. The first shadow in the list lies lowest and the shape on
// top.
QImage withShadows(const QImage& shape, const QList<TextShadow>& shadows) {
    QImage result(shape.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(shape.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter p(&result);
    for (const TextShadow& s : shadows)
        p.drawImage(QPointF(0, 0), shadowOf(shape, s.blur, s.color));
    p.drawImage(QPointF(0, 0), shape);
    return result;
}

ShadowedText::ShadowedText(TextBlock block, QList<TextShadow> shadows, double resolution, QColor color)
    : m_block(std::move(block))
    , m_margin(reachOf(shadows)) {
    const QImage shape = paintedPicture(m_block.size(), m_margin, resolution,
                                        [&](QPainter& p) { m_block.draw(p, QPointF(0, 0), color); });
    m_picture = withShadows(shape, shadows);
}

void ShadowedText::paintCentred(QPainter& p) const {
    drawCentred(p, m_picture);
}

void ShadowedText::paintAt(QPainter& p, const QPointF& topLeft) const {
    // Takes the margin off so that the text itself, not the picture's edge, lands on topLeft.
    p.drawImage(topLeft - QPointF(m_margin, m_margin), m_picture);
}

// ---------------------------------------------------------------- the seven looks

namespace {

// Looks that never change: one picture made at the start.
class StillTextArt : public OverlayArt {
public:
    StillTextArt(QImage picture, QSizeF size, double margin)
        : m_picture(std::move(picture))
        , m_size(size)
        , m_margin(margin) {}
    QSizeF size() const override { return m_size; }
    double margin() const override { return m_margin; }
    QList<ArtPiece> pieces(double, bool) override { return {centredPiece(m_picture)}; }

private:
    QImage m_picture;
    QSizeF m_size;
    double m_margin;
};

std::unique_ptr<OverlayArt> plainArt(const QString& text, const StoryTextStyle& base, double maxWidth,
                                     double resolution) {
    ShadowedText shaded(TextBlock(text, base.font, maxWidth, Qt::AlignHCenter, base.lineHeight),
                        {{QColor::fromRgba(0x99000000), 10}, {QColor::fromRgba(0x66000000), 2}}, resolution,
                        base.color);
    const QSizeF size = shaded.size();
    const double margin = shaded.margin();
    // Same size and margin as the shaded text: paintAt starts at minus the margin, and the
    // painter's shift brings that back to 0.
    QImage picture = paintedPicture(size, margin, resolution, [&](QPainter& p) {
        shaded.paintAt(p, {0, 0});
    });
    return std::make_unique<StillTextArt>(std::move(picture), size, margin);
}

std::unique_ptr<OverlayArt> boxArt(const QString& text, const StoryTextStyle& base, double maxWidth,
                                   double resolution) {
    QFont font = base.font;
    // Set before the block is laid out, since both wrapping and line height follow the font's
    // size; the base font's own size doesn't count here.
    font.setPixelSize(26);
    // Dark ink on light boxes, white on the others: pure yellow at 0.93 gets dark ink, pure red at
    // 0.21 white.
    const QColor ink =
        relativeLuminance(base.color) > 0.55 ? QColor::fromRgba(0xFF111111) : QColor(Qt::white);
    // The padding of 14 on either side comes off the wrap width: a maximum of 300 wraps at 272,
    // and the box stays within 300.
    const TextBlock block(text, font, maxWidth - 28, Qt::AlignHCenter, base.lineHeight);
    const QSizeF size = block.size() + QSizeF(28, 16);
    QImage picture = paintedPicture(size, 1, resolution, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(base.color);
        p.drawRoundedRect(QRectF(QPointF(0, 0), size), 14, 14);
        block.draw(p, QPointF(14, 8), ink);
    });
    return std::make_unique<StillTextArt>(std::move(picture), size, 1);
}

std::unique_ptr<OverlayArt> outlineArt(const QString& text, const StoryTextStyle& base, double maxWidth,
                                       double resolution) {
    const TextBlock block(text, base.font, maxWidth, Qt::AlignHCenter, base.lineHeight);
    const QColor stroke = relativeLuminance(base.color) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    QImage picture = paintedPicture(block.size(), 4, resolution, [&](QPainter& p) {
        const QPainterPath path = block.path(QPointF(0, 0));
        // Stroked before the fill, which covers the inner half of the 5 wide line; 2.5 stay
        // visible outside and fit the margin of 4.
        p.strokePath(path, QPen(stroke, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        block.draw(p, QPointF(0, 0), base.color);
    });
    return std::make_unique<StillTextArt>(std::move(picture), block.size(), 4);
}

// White text whose glow of the colour pulses three times a cycle.
class NeonArt : public OverlayArt {
public:
    NeonArt(const QString& text, const StoryTextStyle& base, double maxWidth, double resolution)
        : m_block(text, base.font, maxWidth, Qt::AlignHCenter, base.lineHeight) {
        // Sized for the widest glow, 32, made below; a larger blur there needs a larger value
        // here.
        m_margin = blurReach(blurSigma(32));
        m_text = paintedPicture(m_block.size(), m_margin, resolution,
                                [&](QPainter& p) { m_block.draw(p, QPointF(0, 0), Qt::white); });
        QColor glow = base.color;
        // The glow pictures are opaque whatever alpha the colour has; pieces() sets their
        // strength.
        glow.setAlphaF(1);
        for (double blur : {6.0, 16.0, 32.0})
            m_glows.append(shadowOf(m_text, blur, glow));
    }
    QSizeF size() const override { return m_block.size(); }
    double margin() const override { return m_margin; }
    QList<ArtPiece> pieces(double v, bool) override {
        // The sine's absolute value rises and falls three times while v goes from 0 to 1, so g is
        // 0.6 at v = 0 and 1 at v = 1/6.
        const double g = 0.6 + 0.4 * std::abs(std::sin(3 * M_PI * v));
        // One strength for each glow made in the constructor; a further blur there needs a further
        // entry here.
        const double strengths[] = {g, g, 0.8 * g};
        QList<ArtPiece> result;
        for (int i = 0; i < m_glows.size(); ++i)
            result.append(centredPiece(m_glows[i], strengths[i]));
        result.append(centredPiece(m_text));
        return result;
    }

private:
    TextBlock m_block;
    double m_margin;
    QImage m_text;
    QList<QImage> m_glows;
};

// The text's shape painted through a rainbow band that slides across once a cycle.
class GradientArt : public OverlayArt {
public:
    GradientArt(const QString& text, const StoryTextStyle& base, double maxWidth, double resolution)
        : m_block(text, base.font, maxWidth, Qt::AlignHCenter, base.lineHeight) {
        const QList<TextShadow> shadow{{Qt::black, 1}};
        m_margin = reachOf(shadow);
        const QImage shape = paintedPicture(m_block.size(), m_margin, resolution,
                                            [&](QPainter& p) { m_block.draw(p, QPointF(0, 0), Qt::white); });
        m_mask = withShadows(shape, shadow);
    }
    QSizeF size() const override { return m_block.size(); }
    double margin() const override { return m_margin; }
    QList<ArtPiece> pieces(double v, bool) override {
        const double width = m_block.size().width();
        ArtPiece piece = centredPiece(m_mask);
        // Alignment 2v − 2 .. 2v of the text box (−1 its left edge, 1 its right), mirrored beyond.
        const QPointF start = piece.topLeft + QPointF(m_margin + (v - 0.5) * width, 0);
        // For a width of 200 the band covers −100 to 100 of the text at v = 0 and 100 to 300 at v
        // = 1.
        QLinearGradient band(start, start + QPointF(width, 0));
        static const QRgb colors[] = {0xFFFF4D6D, 0xFFFFB347, 0xFFFFE14D, 0xFF2EE59D,
                                      0xFF3ABEFF, 0xFF7B61FF, 0xFFFF4D6D};
        for (int i = 0; i < 7; ++i)
            band.setColorAt(i / 6.0, QColor::fromRgba(colors[i]));
        // Half the text lies outside the band at either end of the cycle. Mirroring fills it,
        // where the default spread would leave it in one flat colour.
        band.setSpread(QGradient::ReflectSpread);
        piece.tint = band;
        return {piece};
    }

private:
    TextBlock m_block;
    double m_margin;
    QImage m_mask;
};

} // namespace

std::unique_ptr<OverlayArt> makeTextArt(const StoryOverlayRecord& record, double maxWidth,
                                        double resolution) {
    const QString text = record.text();
    // Empty text has no picture, so callers have to expect null.
    if (text.isEmpty()) return nullptr;
    const StoryTextStyle base = storyFont(record.font(), record.color());
    const QString style = record.style();
    if (style == QLatin1String("box")) return boxArt(text, base, maxWidth, resolution);
    if (style == QLatin1String("neon")) return std::make_unique<NeonArt>(text, base, maxWidth, resolution);
    if (style == QLatin1String("outline")) return outlineArt(text, base, maxWidth, resolution);
    if (style == QLatin1String("gradient"))
        return std::make_unique<GradientArt>(text, base, maxWidth, resolution);
    if (style == QLatin1String("wave")) return std::make_unique<WaveArt>(text, base, maxWidth, resolution);
    if (style == QLatin1String("typewriter"))
        return std::make_unique<TypewriterArt>(text, base, maxWidth, resolution);
    // A style name that matches none of these gets the plain look.
    return plainArt(text, base, maxWidth, resolution);
}
