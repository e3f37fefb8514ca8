/*
 * Draws a row of navigation items in one of four looks, "glass", "solid", "floating" or "neon",
 * and reports taps by index. A tap only calls m_onTap; the highlight moves when setIndex() is
 * called. Each item has two animated values, one in m_icons for its icon and one in m_selection
 * for its highlight, which in glass also sets its width. layoutItems() works out the item
 * rectangles afresh for both painting and hit testing, so the two agree even in mid-animation.
 * Only glass uses a backdrop: a blurred snapshot of the source widget, taken on request through
 * refreshBackdrop() and not with every paint.
 */
#include "shell/glass_nav_bar.h"

#include "core/app_state.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace {

constexpr QRgb kBadgeRed = 0xFFF43F5E;
constexpr QRgb kNeonFill = 0xFF07070D;
constexpr double kPi = 3.14159265358979323846;

// t is clamped, so a progress value that runs past its end cannot push a channel out of the range
// fromRgbF() takes.
QColor blend(const QColor& a, const QColor& b, double t) {
    t = qBound(0.0, t, 1.0);
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t,
                            a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

int lookDurationMs(const QString& look) {
    if (look == QLatin1String("solid")) return 220;
    if (look == QLatin1String("floating")) return 320;
    if (look == QLatin1String("neon")) return 260;
    return 300;
}

QEasingCurve::Type lookCurve(const QString& look) {
    // OutBack runs past 1 before it settles, which is why paintItem() clamps the selection value.
    return look == QLatin1String("floating") ? QEasingCurve::OutBack : QEasingCurve::OutCubic;
}

QFont labelFont(const QString& look, bool selected) {
    if (look == QLatin1String("solid")) return uiFont(11.5, selected ? 800 : 600);
    if (look == QLatin1String("neon")) return uiFont(11, 800, 0.3);
    return uiFont(14, 800);
}

// A picture blurred per colour channel through the shared blur store (one pass per channel).
QImage blurColour(const QImage& source, double sigma) {
    // ARGB32 lets every scan line be read as QRgb, whatever format the grab came in.
    QImage src = source.convertToFormat(QImage::Format_ARGB32);
    QImage channels[3];
    // The blur works on single-channel masks, so each colour is carried in an Alpha8 image of its
    // own.
    for (QImage& c : channels)
        c = QImage(src.size(), QImage::Format_Alpha8);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        uchar* r = channels[0].scanLine(y);
        uchar* g = channels[1].scanLine(y);
        uchar* b = channels[2].scanLine(y);
        for (int x = 0; x < src.width(); ++x) {
            r[x] = uchar(qRed(line[x]));
            g[x] = uchar(qGreen(line[x]));
            b[x] = uchar(qBlue(line[x]));
        }
    }
    for (QImage& c : channels)
        blurAlphaMask(c, sigma);
    // The source's alpha is dropped and the result is opaque.
    QImage out(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* r = channels[0].constScanLine(y);
        const uchar* g = channels[1].constScanLine(y);
        const uchar* b = channels[2].constScanLine(y);
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(r[x], g[x], b[x]);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- icons

void paintNavIcon(QPainter& p, const QRectF& square, NavIconKind kind, double t, const QColor& color,
                  const QColor& surface) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(square.topLeft());
    // The shapes below are drawn on a 24 by 24 grid. The pen scales with them: its width of 2
    // becomes 4 px in a square of 48.
    p.scale(square.width() / 24.0, square.height() / 24.0);
    QPen stroke(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // t fades the fill in, from outline only at 0 to solid at 1. The colour's own alpha is kept as
    // a factor: a colour at 0.54 is filled at 0.27 when t is 0.5.
    const QColor fillColour = withAlpha(color, qBound(0.0, t, 1.0) * color.alphaF());
    const auto fillThenOutline = [&](const QPainterPath& path) {
        // The fill goes first, so that it does not cover the inner half of the outline.
        if (t > 0) p.fillPath(path, fillColour);
        p.strokePath(path, stroke);
    };
    switch (kind) {
    case NavIconKind::Chats: {
        QPainterPath b;
        b.moveTo(6.5, 4);
        b.lineTo(17.5, 4);
        b.quadTo(21, 4, 21, 7.5);
        b.lineTo(21, 14.5);
        b.quadTo(21, 18, 17.5, 18);
        b.lineTo(11, 18);
        b.lineTo(6.5, 21.2);
        b.quadTo(5.5, 21.8, 5.5, 20.5);
        b.lineTo(5.5, 18);
        b.lineTo(6.5, 18);
        b.quadTo(3, 18, 3, 14.5);
        b.lineTo(3, 7.5);
        b.quadTo(3, 4, 6.5, 4);
        b.closeSubpath();
        fillThenOutline(b);
        // The dots turn to the surface colour as the bubble fills with the icon colour; otherwise
        // they would vanish into it.
        const QColor dots = blend(color, surface, t);
        for (double x : {8.0, 12.0, 16.0}) {
            QPainterPath dot;
            dot.addEllipse(QPointF(x, 11), 1.35, 1.35);
            p.fillPath(dot, dots);
        }
        break;
    }
    case NavIconKind::Store: {
        QPainterPath bag;
        bag.moveTo(5.5, 8.5);
        bag.lineTo(18.5, 8.5);
        bag.quadTo(20.5, 8.5, 20.2, 11);
        bag.lineTo(19.2, 19.2);
        bag.quadTo(19, 21, 17, 21);
        bag.lineTo(7, 21);
        bag.quadTo(5, 21, 4.8, 19.2);
        bag.lineTo(3.8, 11);
        bag.quadTo(3.5, 8.5, 5.5, 8.5);
        bag.closeSubpath();
        fillThenOutline(bag);
        QPainterPath handle;
        handle.moveTo(8.5, 9.5);
        handle.lineTo(8.5, 6.5);
        handle.quadTo(8.5, 4, 12, 4);
        handle.quadTo(15.5, 4, 15.5, 6.5);
        handle.lineTo(15.5, 9.5);
        // The handle is an open path and is only stroked, since a fill would close it across the
        // bottom.
        p.strokePath(handle, stroke);
        QPainterPath diamond;
        diamond.moveTo(12, 12.5);
        diamond.lineTo(13.6, 14.5);
        diamond.lineTo(12, 16.5);
        diamond.lineTo(10.4, 14.5);
        diamond.closeSubpath();
        // Starts as a fainter icon colour and ends as the surface colour, so it reads as a hole
        // once the bag is full.
        p.fillPath(diamond, blend(withAlpha(color, 0.6 * color.alphaF()), surface, t));
        break;
    }
    case NavIconKind::Settings: {
        const double ys[3] = {6.8, 12.0, 17.2};
        const double from[3] = {8.5, 15.5, 10.0};
        const double to[3] = {15.5, 8.5, 14.5};
        for (int i = 0; i < 3; ++i) {
            QPainterPath line;
            line.moveTo(4, ys[i]);
            line.lineTo(20, ys[i]);
            p.strokePath(line, stroke);
        }
        // A second loop, so that every knob lies above all three lines.
        for (int i = 0; i < 3; ++i) {
            QPainterPath knob;
            // The knobs slide as the icon activates: the first goes from 8.5 to 15.5 and stands at
            // 12 when t is 0.5.
            knob.addEllipse(QPointF(from[i] + (to[i] - from[i]) * t, ys[i]), 3, 3);
            // Hides the line behind the knob, which would show through while the fill is still
            // transparent.
            p.fillPath(knob, surface);
            fillThenOutline(knob);
        }
        break;
    }
    case NavIconKind::Profile: {
        QPainterPath head;
        head.addEllipse(QRectF(12 - 4.2, 7.8 - 4.2, 8.4, 8.4));
        QPainterPath body;
        body.moveTo(4.6, 20.2);
        body.cubicTo(4.6, 15.8, 8, 13.8, 12, 13.8);
        body.cubicTo(16, 13.8, 19.4, 15.8, 19.4, 20.2);
        body.quadTo(19.4, 21, 18.2, 21);
        body.lineTo(5.8, 21);
        body.quadTo(4.6, 21, 4.6, 20.2);
        body.closeSubpath();
        if (t > 0) {
            p.fillPath(head, fillColour);
            p.fillPath(body, fillColour);
        }
        p.strokePath(head, stroke);
        p.strokePath(body, stroke);
        break;
    }
    }
    p.restore();
}

// ---------------------------------------------------------------- bar

GlassNavBar::GlassNavBar(QList<NavDestination> items, std::function<void(int)> onTap, QWidget* parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("navBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    for (int i = 0; i < m_items.size(); ++i)
        m_icons << new AnimatedValue(this, i == m_index ? 1 : 0, kIconMs, QEasingCurve::OutCubic);
    // Must run before the first layout or paint, because it creates the m_selection values that
    // both index by item.
    readLook();
    connect(&AppState::instance(), &AppState::changed, this, &GlassNavBar::readLook);
    followLook(this);
}

void GlassNavBar::readLook() {
    const QString look = AppState::instance().navStyleEff();
    const QStringList known{QStringLiteral("solid"), QStringLiteral("floating"), QStringLiteral("neon")};
    // Any name not in the list falls back to glass.
    const QString next = known.contains(look) ? look : QStringLiteral("glass");
    // AppState::changed also fires for other reasons, and rebuilding then would cut a running
    // animation short. The empty check lets the first call through even if the look already
    // matches.
    if (next == m_look && !m_selection.isEmpty()) return;
    m_look = next;
    // Duration and curve are given when a value is created, so a new look needs new values. They
    // start at their end positions, so changing the look does not animate the highlight.
    qDeleteAll(m_selection);
    m_selection.clear();
    for (int i = 0; i < m_items.size(); ++i)
        m_selection << new AnimatedValue(this, i == m_index ? 1 : 0, lookDurationMs(m_look),
                                         lookCurve(m_look));
    // Requests are dropped in the other looks, so any snapshot left from before may be out of
    // date.
    if (m_look == QLatin1String("glass")) refreshBackdrop();
    updateGeometry();
    update();
}

// Each sum is the margin below the bar plus its body. barRect() repeats the same numbers from the
// bottom edge, so the two must change together.
int GlassNavBar::barHeight() const {
    if (m_look == QLatin1String("solid")) return 64;
    if (m_look == QLatin1String("floating")) return 18 + 68;
    if (m_look == QLatin1String("neon")) return 16 + 66;
    return 16 + 68;
}

QRectF GlassNavBar::barRect() const {
    const double w = width(), h = height();
    if (m_look == QLatin1String("solid")) return QRectF(0, h - 64, w, 64);
    if (m_look == QLatin1String("floating")) {
        // Sixty per item, as in itemWidth(), plus the inset of 7 at both ends used by
        // layoutItems(): four items make 254.
        const double pill = m_items.size() * 60.0 + 14;
        return QRectF((w - pill) / 2, h - 18 - 68, pill, 68);
    }
    if (m_look == QLatin1String("neon")) return QRectF(20, h - 16 - 66, w - 40, 66);
    return QRectF(20, h - 16 - 68, w - 40, 68);
}

void GlassNavBar::setIndex(int index) {
    if (index == m_index) return;
    m_index = index;
    // Every item gets a target, so the old one runs back while the new one runs up. An index
    // outside the list is not rejected and simply leaves no item highlighted.
    for (int i = 0; i < m_items.size(); ++i) {
        m_icons[i]->setTarget(i == index ? 1 : 0);
        m_selection[i]->setTarget(i == index ? 1 : 0);
    }
    update();
}

void GlassNavBar::setBadge(int badge) {
    if (badge == m_badge) return;
    m_badge = badge;
    update();
}

QString GlassNavBar::badgeText(int badge) {
    if (badge < 1) return {};
    // 99 is shown as it is, 100 and above as "99+"; below 1 the text is empty.
    return badge >= 100 ? QStringLiteral("99+") : QString::number(badge);
}

double GlassNavBar::iconActivation(int index) const {
    return index >= 0 && index < m_icons.size() ? m_icons[index]->value() : 0;
}

QColor GlassNavBar::muted() const {
    return QColor::fromRgba(Theme::current().isDark() ? 0xFF7B8090 : 0xFF9AA0AC);
}

double GlassNavBar::itemWidth(int index) const {
    const double s = m_selection[index]->value();
    if (m_look == QLatin1String("solid")) return 76;
    if (m_look == QLatin1String("floating")) return 60;
    if (m_look == QLatin1String("neon")) return 72;
    // Glass: the label grows in beside the icon of the selected item.
    const double label = textWidth(m_items[index].label, labelFont(m_look, true));
    // At rest this is the icon with 11 on each side. Fully selected it adds 6 + 8 + the label, so
    // a label 50 wide makes the item 64 wider. paintItem() uses the same paddings, so change them
    // together.
    return 22 + kIconSize + 6 * s + s * (8 + label);
}

QList<QRectF> GlassNavBar::layoutItems() const {
    QList<QRectF> rects;
    const QRectF bar = barRect();
    if (m_items.isEmpty()) return rects;
    QList<double> widths;
    double total = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        widths << itemWidth(i);
        total += widths.last();
    }
    const bool centred = m_look == QLatin1String("floating");
    const double inset = centred ? 7 : 0;
    // Spare width is shared as one gap per item, with half a gap at each end. Four items of 76 in
    // a bar of 320 leave 16, so the gap is 4 and the first item starts at 2. The floor of zero
    // keeps items from overlapping when there is no room to spare.
    const double gap = centred ? 0 : qMax(0.0, (bar.width() - total) / m_items.size());
    double x = bar.left() + inset + gap / 2;
    for (int i = 0; i < m_items.size(); ++i) {
        rects << QRectF(x, bar.top() + inset, widths[i], bar.height() - 2 * inset);
        x += widths[i] + gap;
    }
    return rects;
}

QRectF GlassNavBar::itemRect(int index) const {
    // An index out of range gives an empty rectangle.
    return layoutItems().value(index);
}

void GlassNavBar::setBackdropSource(QWidget* source) {
    m_backdropSource = source;
    refreshBackdrop();
}

void GlassNavBar::refreshBackdrop() {
    // Several requests before the next event loop turn result in a single grab.
    if (m_backdropQueued || m_look != QLatin1String("glass")) return;
    m_backdropQueued = true;
    // The zero timer puts the grab off until the current event is done, so it does not run inside
    // a resize. With the bar as context, the call is dropped if the bar is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the grab, so a request made during it can queue another.
        m_backdropQueued = false;
        grabBackdrop();
    });
}

void GlassNavBar::grabBackdrop() {
    QWidget* source = m_backdropSource;
    // Checked again here, because the look, the source or the visibility may have changed since
    // the request was queued.
    if (!source || !isVisible() || m_look != QLatin1String("glass")) return;
    // Goes from the bar to the window and from there to the source, since the two need not be
    // parent and child; both must be in the same window. The result is cut to the part the source
    // covers.
    const QRect under = QRect(source->mapFrom(window(), mapTo(window(), barRect().toAlignedRect().topLeft())),
                              barRect().toAlignedRect().size())
                            .intersected(source->rect());
    if (under.isEmpty()) return;
    // Blurred small: a quarter of the size blurs with a quarter of the sigma for far less work.
    constexpr int kScale = 4;
    // An area of 360 by 68 becomes 90 by 17; the lower bound of 1 keeps a thin area from scaling
    // to nothing.
    const QImage small = source->grab(under).toImage().scaled(
        qMax(1, under.width() / kScale), qMax(1, under.height() / kScale), Qt::IgnoreAspectRatio,
        Qt::SmoothTransformation);
    // Made from the pixels and the size, so an unchanged background finds its blurred picture in
    // the store and skips the blur.
    const QByteArray key =
        "navglass:" + QByteArray::number(qHashBits(small.constBits(), small.sizeInBytes())) + ':' +
        QByteArray::number(small.width()) + 'x' + QByteArray::number(small.height());
    m_backdrop = cachedBlurPicture(key, [&] {
        // The edges are padded with the picture itself, or the blur would pull black in from outside.
        const double sigma = 18.0 / kScale;
        // Three sigma is about as far as a Gaussian reaches: 3 * 4.5 = 13.5, rounded up to 14, so
        // 90 by 17 is padded to 118 by 45.
        const int pad = int(std::ceil(3 * sigma));
        QImage padded(small.width() + 2 * pad, small.height() + 2 * pad, QImage::Format_ARGB32);
        QPainter painter(&padded);
        // The new image starts uninitialised. This stretched copy covers it all and gives the
        // border roughly fitting colours; the next draw puts the picture at its true size in the
        // middle.
        painter.drawImage(padded.rect(), small);
        painter.drawImage(pad, pad, small);
        // The painter must let go of the image before it is read.
        painter.end();
        // Cuts the padding off again, so the result has the size of the small grab.
        return blurColour(padded, sigma).copy(pad, pad, small.width(), small.height());
    });
    update();
}

void GlassNavBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refreshBackdrop();
}

void GlassNavBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBar(p);
    const QList<QRectF> rects = layoutItems();
    for (int i = 0; i < rects.size(); ++i)
        paintItem(p, i, rects[i]);
}

void GlassNavBar::paintBar(QPainter& p) {
    const Theme& theme = Theme::current();
    const QRectF bar = barRect();
    const QColor accent = accentColor();
    if (m_look == QLatin1String("solid")) {
        p.fillRect(bar, cardColor(theme));
        p.fillRect(QRectF(bar.left(), bar.top(), bar.width(), 1), hairline(theme));
    } else if (m_look == QLatin1String("floating")) {
        paintBox(p, bar,
                 {.fill = {cardColor(theme)},
                  .shadows = {{.color = withAlpha(Qt::black, 0.25), .offset = {0, 10}, .blur = 24}},
                  .corners = Corners::all(40)});
    } else if (m_look == QLatin1String("neon")) {
        paintBox(p, bar,
                 {.fill = {withAlpha(QColor::fromRgba(kNeonFill), 0.92)},
                  .borderColor = withAlpha(accent, 0.7),
                  .borderWidth = 1.3,
                  .shadows = {{.color = withAlpha(accent, 0.35), .blur = 22}},
                  .corners = Corners::all(24)});
    } else {
        const QPainterPath shape = roundedPath(bar, Corners::all(30));
        p.save();
        p.setClipPath(shape);
        // Stretched back up over the whole bar. Until the first grab is done, only the translucent
        // card colour below is drawn.
        if (!m_backdrop.isNull()) p.drawImage(bar, m_backdrop);
        p.fillPath(shape, withAlpha(cardColor(theme), theme.isDark() ? 0.62 : 0.76));
        p.restore();
        // Drawn after the clip is lifted. The half pixel inset and the radius of 29.5 keep the 1
        // px line just inside the bar's edge.
        p.strokePath(roundedPath(bar.adjusted(0.5, 0.5, -0.5, -0.5), Corners::all(29.5)),
                     QPen(hairline(theme), 1));
    }
}

void GlassNavBar::paintItem(QPainter& p, int index, const QRectF& rect) {
    const Theme& theme = Theme::current();
    const QColor accent = accentColor();
    // Clamped so that the overshoot of the floating curve reaches neither the opacities nor the
    // circle's size.
    const double s = qBound(0.0, m_selection[index]->value(), 1.0);
    // Switches at once while s is still on its way, so the icon's colour changes immediately and
    // the highlight follows.
    const bool selected = index == m_index;
    const NavDestination& item = m_items[index];
    QRectF icon;
    if (m_look == QLatin1String("glass")) {
        const QRectF box(rect.left(), rect.center().y() - (10 + kIconSize / 2), rect.width(), kIconSize + 20);
        if (s > 0) p.fillPath(roundedPath(box, Corners::all(20)), withAlpha(accent, 0.16 * s));
        // The left padding grows from 11 to 14, half of the 6 that itemWidth() adds.
        icon = QRectF(box.left() + 11 + 3 * s, box.top() + 10, kIconSize, kIconSize);
        paintIcon(p, index, icon, selected ? accent : muted(), cardColor(theme));
        if (s > 0.01) {
            const QFont f = labelFont(m_look, true);
            p.save();
            // The clip follows the item's growing width, so the label is uncovered from the left
            // instead of spilling over the next item.
            p.setClipRect(
                QRectF(icon.right(), box.top(), box.right() - icon.right() - 14 * s + 1, box.height()));
            p.setFont(f);
            p.setPen(withAlpha(accent, s));
            // The width of 400 only leaves the text room to be laid out in full; the clip decides
            // how much of it is seen.
            p.drawText(QRectF(icon.right() + 8, box.top(), 400, box.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, item.label);
            p.restore();
        }
    } else if (m_look == QLatin1String("solid")) {
        // Centres the icon, a gap of 3 and a text line of 15 as one column.
        const double top = rect.center().y() - (kIconSize + 3 + 15) / 2;
        icon = QRectF(rect.center().x() - kIconSize / 2, top, kIconSize, kIconSize);
        const QColor colour = blend(muted(), accent, s);
        paintIcon(p, index, icon, selected ? accent : muted(), cardColor(theme));
        p.setFont(labelFont(m_look, selected));
        p.setPen(colour);
        p.drawText(QRectF(rect.left(), icon.bottom() + 3, rect.width(), 16), Qt::AlignHCenter | Qt::AlignTop,
                   item.label);
    } else if (m_look == QLatin1String("floating")) {
        const QRectF circle(rect.left() + 3, rect.center().y() - 27, 54, 54);
        if (s > 0) {
            const double sc = qMax(0.0, s);
            // Grows from the centre: at 0.5 the circle is 27 across, at 1 the full 54.
            const QRectF c = QRectF(circle.center() - QPointF(27 * sc, 27 * sc), QSizeF(54 * sc, 54 * sc));
            paintShadow(p, c, Corners::all(27 * sc), {.color = withAlpha(accent, 0.45), .blur = 14});
            QPainterPath path;
            path.addEllipse(c);
            p.fillPath(path, accentGradient(accent, c));
        }
        icon = QRectF(circle.center() - QPointF(kIconSize / 2, kIconSize / 2), QSizeF(kIconSize, kIconSize));
        // The surface colour has to match what lies behind the icon, as its details are cut out in
        // it; on the accent circle that is the accent.
        paintIcon(p, index, icon, selected ? QColor(Qt::white) : muted(),
                  selected ? accent : cardColor(theme));
    } else { // neon
        const double top = rect.center().y() - (kIconSize + 4 + 14) / 2;
        icon = QRectF(rect.center().x() - kIconSize / 2, top, kIconSize, kIconSize);
        if (s > 0) {
            const QRectF glow = icon.adjusted(-4, -4, 4, 4);
            paintShadow(p, glow, Corners::all(glow.width() / 2),
                        {.color = withAlpha(accent, 0.8 * s), .blur = 16});
        }
        const QColor neonFill = QColor::fromRgba(kNeonFill);
        paintIcon(p, index, icon, selected ? accent : withAlpha(Qt::white, 0.54), neonFill);
        p.setFont(labelFont(m_look, true));
        QColor label = selected ? accent : withAlpha(Qt::white, 0.70);
        // The label brightens with the selection, its factor going from 0.55 to 1.
        label = withAlphaScaled(label, 0.55 + 0.45 * s);
        p.setPen(label);
        // Reaches 8 past the item on both sides, giving a label 88 px in an item of 72.
        p.drawText(QRectF(rect.left() - 8, icon.bottom() + 4, rect.width() + 16, 16),
                   Qt::AlignHCenter | Qt::AlignTop, item.label);
    }
    // Comes last so that it lies over the icon. It is placed by the resting square, so it stays
    // still while the icon swells.
    paintBadge(p, index, icon);
}

void GlassNavBar::paintIcon(QPainter& p, int index, const QRectF& square, const QColor& color,
                            const QColor& surface) {
    const double t = m_icons[index]->value();
    // An item losing the selection also runs t back through 0.5, but does so without swelling.
    const bool active = index == m_index;
    // The selected icon swells to 1.14 halfway and settles back.
    const double scale = active ? 1 + 0.14 * std::sin(kPi * qBound(0.0, t, 1.0)) : 1;
    QRectF scaled(square.center() - QPointF(square.width() * scale / 2, square.height() * scale / 2),
                  square.size() * scale);
    paintNavIcon(p, scaled, m_items[index].kind, t, color, surface);
}

void GlassNavBar::paintBadge(QPainter& p, int index, const QRectF& icon) {
    if (m_items[index].kind != NavIconKind::Chats || m_badge < 1) return;
    const QString text = badgeText(m_badge);
    const QFont f = uiFont(10.5, 800);
    // Short texts keep the width of 18, equal to the height, which makes the badge a circle with
    // its radius of 9.
    const double w = qMax(18.0, textWidth(text, f) + 10);
    // The right edge stays 8 past the icon, so a longer number grows to the left, over the icon.
    const QRectF pill(icon.right() + 8 - w, icon.top() - 6, w, 18);
    p.fillPath(roundedPath(pill, Corners::all(9)), QColor::fromRgba(kBadgeRed));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, text);
}

void GlassNavBar::mousePressEvent(QMouseEvent* event) {
    m_pressed = -1;
    const QList<QRectF> rects = layoutItems();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position())) m_pressed = i;
    }
    // A press in the margin around the bar is passed on to the parent. One on the bar between two
    // items is kept, though it selects nothing.
    if (m_pressed < 0 && !barRect().contains(event->position())) event->ignore();
}

void GlassNavBar::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the callback runs, so no old press is left over whatever the callback does.
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed < 0) return;
    // Only a release on the pressed item counts; sliding off it cancels the tap. The rectangle is
    // worked out again, as items may have moved since the press.
    if (layoutItems().value(pressed).contains(event->position()) && m_onTap) m_onTap(pressed);
}
