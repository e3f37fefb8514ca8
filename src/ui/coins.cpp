/*
 * Reads colours from text, paints the crystal from polygon facets, and shows it alone or in front
 * of an amount. paintCrystal first tries a kept picture and falls back to drawing the shapes
 * straight onto the caller's painter when the transform, blending or size rules the picture out.
 * Positions inside the crystal are fractions of its box, so one set of points serves every size.
 * CoinAmount keeps its own drawing of crystal and text on top of that.
 */
#include "ui/coins.h"
#include "ui/effects.h"
#include "ui/painting.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

QColor hexColor(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char('#'));
    // Six digits carry no alpha, so an opaque one is put in front: "#38BDF8" becomes FF38BDF8.
    // Eight digits are read with alpha first.
    if (digits.size() == 6) digits.prepend(QLatin1String("FF"));
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty()) return QColor::fromRgba(0xFF6366F1);
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

// ------------------------------------------------------------------ the crystal

namespace {

QPolygonF crystalFacet(const QRectF& box, std::initializer_list<QPointF> fractions) {
    QPolygonF facet;
    for (const QPointF& f : fractions)
        facet << QPointF(box.left() + f.x() * box.width(), box.top() + f.y() * box.height());
    return facet;
}

void fillCrystalFacet(QPainter& p, const QPolygonF& facet, QRgb from, QRgb to) {
    const QRectF bounds = facet.boundingRect();
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(from));
    gradient.setColorAt(1, QColor::fromRgba(to));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawPolygon(facet);
}

// The glow is a blurred disc; made once per size and kept with the other blurred pictures.
void paintCrystalGlow(QPainter& p, const QRectF& box) {
    const qreal w = box.width();
    const qreal radius = 0.38 * w;
    const double sigma = 0.22 * w;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // A square whose corner radius is half its side is a disc; at width 100 it is 76 across with a
    // blur sigma of 22.
    const QImage glow = blurredShape(QSizeF(2 * radius, 2 * radius), Corners::all(radius), 0, sigma,
                                     withAlpha(QColor::fromRgba(0xFF38BDF8), 0.35), dpr);
    const int reach = blurReach(sigma);
    const QPointF centre(box.left() + 0.5 * w, box.top() + 0.48 * box.height());
    p.drawImage(QPointF(centre.x() - radius - reach, centre.y() - radius - reach), glow);
}

void paintCrystalSparkle(QPainter& p, const QRectF& box) {
    const qreal w = box.width();
    const QPointF c(box.left() + 0.72 * w, box.top() + 0.22 * box.height());
    const qreal arm = 0.12 * w;
    QPainterPath star(QPointF(c.x(), c.y() - arm));
    // Each side takes the centre as its control point, which pulls the curve inward and leaves
    // four thin points.
    star.quadTo(c, QPointF(c.x() + arm, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() + arm));
    star.quadTo(c, QPointF(c.x() - arm, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() - arm));
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::white, 0.95));
    p.drawPath(star);
}

void paintCrystalShapes(QPainter& p, const QRectF& box) {
    const qreal w = box.width();
    // The shapes may go straight onto the caller's painter, whose pen, brush and hints must come
    // back unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (w >= 24) paintCrystalGlow(p, box);

    // Neighbouring facets share these points, so moving one keeps the facets joined; the outline
    // and inner edges follow as well.
    const QPointF topLeft(0.25, 0.14), topRight(0.75, 0.14), left(0.08, 0.42), right(0.92, 0.42),
        tip(0.5, 0.92), crownLeft(0.35, 0.14), crownRight(0.65, 0.14), girdleLeft(0.36, 0.42),
        girdleRight(0.64, 0.42);
    fillCrystalFacet(p, crystalFacet(box, {left, girdleLeft, tip}), 0xFF0284C7, 0xFF0369A1);
    fillCrystalFacet(p, crystalFacet(box, {girdleLeft, girdleRight, tip}), 0xFF38BDF8, 0xFF0284C7);
    fillCrystalFacet(p, crystalFacet(box, {girdleRight, right, tip}), 0xFF0284C7, 0xFF4338CA);
    fillCrystalFacet(p, crystalFacet(box, {topLeft, crownLeft, girdleLeft, left}), 0xFFBAE6FD, 0xFF38BDF8);
    fillCrystalFacet(p, crystalFacet(box, {crownLeft, crownRight, girdleRight, girdleLeft}), 0xFFE0F2FE,
                     0xFF7DD3FC);
    fillCrystalFacet(p, crystalFacet(box, {crownRight, topRight, right, girdleRight}), 0xFF7DD3FC,
                     0xFF6366F1);

    // The stroke grows with the crystal within limits: width 16 gives 0.8 instead of 0.56, 40
    // gives 1.4, and 100 gives 2 instead of 3.5.
    QPen outline(withAlpha(Qt::white, 0.65), std::clamp(0.035 * w, 0.8, 2.0), Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(crystalFacet(box, {topLeft, topRight, right, tip, left}));

    QPen edge(withAlpha(Qt::white, 0.4), std::clamp(0.025 * w, 0.6, 1.4), Qt::SolidLine, Qt::FlatCap);
    p.setPen(edge);
    const auto line = [&](QPointF a, QPointF b) {
        const QPolygonF ends = crystalFacet(box, {a, b});
        p.drawLine(ends.at(0), ends.at(1));
    };
    line(girdleLeft, tip);
    line(girdleRight, tip);
    line(girdleLeft, girdleRight);
    line(crownLeft, girdleLeft);
    line(crownRight, girdleRight);

    if (w >= 14) paintCrystalSparkle(p, box);
    p.restore();
}

// With its margins a picture is three times the box's side, so the largest kept one spans about
// 384 logical pixels.
constexpr qreal kCachedCrystalSide = 128;

// A crystal is a dozen gradient facets and strokes: lists of prices would draw them on every scroll step,
// so a crystal is drawn once per size and device pixel grid offset and copied from then on.
bool paintCachedCrystal(QPainter& p, const QRectF& box) {
    // A scaled or rotated painter would resample the picture and soften it, so only plain moves
    // are accepted.
    if (p.worldTransform().type() > QTransform::TxTranslate) return false;
    // Overlapping shapes drawn one by one at partial opacity show through each other, while a
    // picture fades as a whole; such painters get the shapes directly.
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || p.opacity() != 1.0) return false;
    if (box.width() > kCachedCrystalSide || box.height() > kCachedCrystalSide) return false;
    const qreal dpr = paintTargetRatio(p);
    const QPointF device = p.worldTransform().map(box.topLeft()) * dpr;
    const QPointF fraction(device.x() - std::floor(device.x()), device.y() - std::floor(device.y()));
    // Rounding to quarter pixels leaves at most five offsets per axis to keep pictures for. A box
    // at device x 10.3 uses the picture for 0.25, a shift of 0.05; the shift is never more than an
    // eighth.
    const QPointF kept(std::lround(fraction.x() * 4) / 4.0, std::lround(fraction.y() * 4) / 4.0);
    // The glow reaches past the box; a margin of the box's width holds it.
    const qreal margin = std::ceil(box.width());
    QByteArray key("crystal:");
    // Everything that changes the pixels must be in the key. Sizes count in quarters too, so 20
    // and 20.1 share one picture.
    for (qreal v : {box.width(), box.height(), dpr, kept.x(), kept.y()})
        key.append(QByteArray::number(qint64(std::lround(v * 4)))).append(',');
    const QImage picture = cachedBlurPicture(key, [&]() -> QImage {
        // The offset can round up to a whole pixel, so it is part of the size; otherwise the far
        // edge could be cut.
        const QSize pixels(int(std::ceil((box.width() + 2 * margin) * dpr + kept.x())) + 1,
                           int(std::ceil((box.height() + 2 * margin) * dpr + kept.y())) + 1);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return {};
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        ip.translate(kept / dpr);
        paintCrystalShapes(ip, QRectF(margin, margin, box.width(), box.height()));
        return image;
    });
    if (picture.isNull()) return false;
    // The picture's origin lands on a whole device pixel, so it is copied without resampling.
    p.drawImage(box.topLeft() - QPointF(margin, margin) - fraction / dpr, picture);
    return true;
}

} // namespace

void paintCrystal(QPainter& p, const QRectF& box) {
    if (box.width() <= 0) return;
    if (!paintCachedCrystal(p, box)) paintCrystalShapes(p, box);
}

CrystalIcon::CrystalIcon(qreal size, QWidget* parent)
    : QWidget(parent)
    , m_size(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A size of 17.25 takes an 18 px widget; paintEvent still draws the crystal at 17.25.
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
}

QSize CrystalIcon::sizeHint() const {
    const int edge = int(std::ceil(m_size));
    return {edge, edge};
}

void CrystalIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCrystal(p, QRectF(0, 0, m_size, m_size));
}

// ------------------------------------------------------------------ the amount row

namespace {

QFont coinAmountFont(qreal size) {
    return uiFont(size, 800);
}

} // namespace

CoinAmount::CoinAmount(qint64 amount, qreal size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent)
    , m_amount(amount)
    , m_size(size)
    , m_color(std::move(color)) {
    setObjectName(QStringLiteral("coinAmount"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void CoinAmount::setAmount(qint64 amount) {
    if (amount == m_amount) return;
    m_amount = amount;
    setAccessibleName(text());
    // More digits need more width, and a layout asks for the new sizeHint only after being told
    // that it changed.
    updateGeometry();
    update();
}

QSize CoinAmount::sizeHint() const {
    const QFontMetricsF metrics(coinAmountFont(m_size));
    // paintEvent uses the same proportions, so both must change together or the text is cut or
    // misplaced. At size 20 the crystal takes 23 and the gap 6.
    const qreal icon = 1.15 * m_size;
    const qreal width = icon + 0.3 * m_size + metrics.horizontalAdvance(text());
    const qreal height = std::max(icon, metrics.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void CoinAmount::paintEvent(QPaintEvent*) {
    // Kept as a picture: amounts sit on moving cards, painted again on every frame, and laying the text
    // out and filling the crystal's facets cost far more than a copy.
    const QFont font = coinAmountFont(m_size);
    const QColor colour = m_color.value_or(roleColor(TextRole::Main));
    // The key names each input of the drawing below except the widget's size and pixel ratio,
    // which are passed separately; an input left out would show a stale picture.
    const QString key = QLatin1String("coinAmount|") + text() + QLatin1Char('|') + QString::number(m_size) +
                        QLatin1Char('|') + QString::number(colour.rgba(), 16) + QLatin1Char('|') +
                        font.toString();
    const QSizeF box = size();
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), cachedDrawing(key, size(), devicePixelRatioF(), [&](QPainter& amount) {
                     amount.setRenderHint(QPainter::TextAntialiasing);
                     const qreal icon = 1.15 * m_size;
                     paintCrystal(amount, QRectF(0, (box.height() - icon) / 2, icon, icon));
                     amount.setFont(font);
                     amount.setPen(colour);
                     const QRectF textBox(icon + 0.3 * m_size, 0, box.width() - icon - 0.3 * m_size,
                                          box.height());
                     amount.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, text());
                 }));
}

void CoinAmount::changeEvent(QEvent* event) {
    // The colour is looked up on each paint and is part of the key, so a repaint is enough and no
    // kept picture has to be cleared.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
    QWidget::changeEvent(event);
}
