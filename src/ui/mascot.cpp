/*
 * Paints a picture that bobs over a soft shadow, and a logo drawn entirely from shapes. The
 * picture is decoded for the screen's pixel ratio and checked again at each show; the first show
 * also creates the looping animation and its gate if motion is on. Each animation value is stored,
 * but a repaint is asked for only when the rounded shift changes. Painting derives shift, scale
 * and shadow width from that one stored value, so they stay in step.
 */
#include "ui/mascot.h"
#include "core/app_state.h"
#include "ui/halo.h"
#include "ui/image_cache.h"
#include "ui/loop_gate.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>
#include <utility>

// ------------------------------------------------------------------ MascotArt

MascotArt::MascotArt(const QString& name, double size, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size) {
    // The extra band at the bottom belongs to the shadow: a size of 99.5 gives a widget 100 wide
    // and 110 high.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)) + kShadowBand);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    load();
}

MascotArt::~MascotArt() = default;

QString MascotArt::assetPath(const QString& name) {
    return QStringLiteral(":/assets/mascot/") + name + QStringLiteral(".webp");
}

int MascotArt::decodeWidth(double size, qreal devicePixelRatio) {
    return decodeWidthFor(size, devicePixelRatio, 64, 560);
}

double MascotArt::shiftAt(double t) {
    // Starts and ends a cycle at 0, so the endless loop has no jump. The picture is 5 pixels down
    // at t = 0.25 and 5 up at 0.75.
    return 5 * std::sin(2 * std::numbers::pi * t);
}

double MascotArt::scaleAt(double t) {
    return 1 + 0.012 * std::sin(2 * std::numbers::pi * t);
}

double MascotArt::shadowWidthAt(double size, double t) {
    // For a size of 100 the shadow is 55 wide at t = 0, narrowest at 0.25 with 50 and widest at
    // 0.75 with 60.
    return size * (0.55 - 0.05 * std::sin(2 * std::numbers::pi * t));
}

bool MascotArt::animating() const {
    return m_gate && m_gate->isOpen();
}

void MascotArt::load() {
    const qreal dpr = devicePixelRatioF();
    const int width = decodeWidth(m_size, dpr);
    // A show on a screen that needs the same width costs nothing. After a failed load the pixmap
    // is null, so the next show tries again.
    if (width == m_decodedWidth && !m_pixmap.isNull()) return;
    QPixmap pixmap = cachedPicture(assetPath(m_name), width);
    if (pixmap.isNull()) {
        m_pixmap = QPixmap();
        m_decodedWidth = 0;
        return; // an empty box of the size stays
    }
    pixmap.setDevicePixelRatio(dpr);
    m_pixmap = pixmap;
    m_decodedWidth = width;
    update();
}

QSize MascotArt::sizeHint() const {
    return size();
}

void MascotArt::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    load(); // the window's pixel ratio is known now
    // Motion is asked for once, at the first show.
    if (std::exchange(m_shownOnce, true) || !motionEnabled()) return;
    // With motion off, neither the animation nor the gate exists: animating() answers false and
    // the picture is painted at value 0, at rest.
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kPeriodMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setValue(v.toDouble()); });
    // Pixel steps a few times a second: a frame every 50 ms catches each of them.
    m_gate = runWhileSeen(this, m_animation, 50);
}

void MascotArt::setValue(double value) {
    // Stored even when no repaint follows, so a repaint asked for by something else still shows
    // the current position.
    m_value = value;
    // The picture moves a few pixels over seconds: it repaints only when it has moved by a device pixel,
    // a handful of times a second instead of at every animation frame.
    const int step = qRound(shiftAt(value) * devicePixelRatioF());
    // At a pixel ratio of 1, t = 0.01 shifts by 0.31 and rounds to step 0, so nothing happens; t =
    // 0.02 shifts by 0.63, becomes step 1 and repaints.
    if (step == m_paintedStep) return;
    m_paintedStep = step;
    update();
}

const QPixmap& MascotArt::shadowPicture() {
    // The soft shadow under the picture, drawn once at its widest and only stretched as it breathes.
    const qreal dpr = devicePixelRatioF();
    // The value 0.75 is where the shadow is widest, so painting never has to enlarge it. A size of
    // 100 at a pixel ratio of 2 gives 120 × 20 pixels.
    const QSize pixels = (QSizeF(shadowWidthAt(m_size, 0.75), kShadowBand) * dpr).toSize();
    // A window moved to a screen with another pixel ratio fails this test and the shadow is drawn
    // anew.
    if (m_shadow.size() == pixels && m_shadow.devicePixelRatio() == dpr) return m_shadow;
    m_shadow = QPixmap(pixels);
    m_shadow.fill(Qt::transparent);
    QPainter p(&m_shadow);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(0, 0), 1);
    glow.setColorAt(0, withAlpha(Qt::black, 0.16));
    glow.setColorAt(1, withAlpha(Qt::black, 0));
    // The gradient stretched to the band, so it fades towards every edge of the ellipse.
    p.translate(pixels.width() / 2.0, pixels.height() / 2.0);
    p.scale(pixels.width() / 2.0, pixels.height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(0, 0), 1, 1);
    p.end();
    // Set only after painting: the painter above works in device pixels, and a ratio set earlier
    // would scale its coordinates a second time.
    m_shadow.setDevicePixelRatio(dpr);
    return m_shadow;
}

void MascotArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = m_value;

    const double shadowW = shadowWidthAt(m_size, t);
    const QPixmap& shadow = shadowPicture();
    p.drawPixmap(QRectF((width() - shadowW) / 2, m_size, shadowW, kShadowBand), shadow,
                 QRectF(shadow.rect()));

    // The shadow is already painted by now, so a missing picture leaves the shadow alone.
    if (m_pixmap.isNull()) return;
    const QSizeF picture =
        m_pixmap.deviceIndependentSize().scaled(QSizeF(m_size, m_size), Qt::KeepAspectRatio);
    // Centred in the square above the shadow band: a picture twice as wide as high, in a size of
    // 100, becomes 100 × 50 with its top at 25.
    const QRectF box((width() - picture.width()) / 2, (m_size - picture.height()) / 2, picture.width(),
                     picture.height());
    const double scale = scaleAt(t);
    p.translate(0, shiftAt(t));
    // Moving the origin to the centre and back makes the picture grow around its middle. The shift
    // comes before the scaling, so it stays in unscaled pixels.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    p.drawPixmap(box, m_pixmap, QRectF(m_pixmap.rect()));
}

// ------------------------------------------------------------------ AppLogo

AppLogo::AppLogo(double size, std::optional<QColor> color, bool shadow, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(color)
    , m_shadow(shadow) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    followLook(this);
    if (shadow) {
        m_halo = new Halo(this, [this] {
            const QList<BoxShadow> shadows{
                BoxShadow{withAlpha(this->color(), 0.45), QPointF(0, 0.13 * m_size), 0.4 * m_size, 0}};
            return QList<ShadowShape>{{QRectF(0, 0, m_size, m_size), Corners::all(0.31 * m_size), shadows}};
        });
    }
}

QColor AppLogo::color() const {
    // The accent is looked up at each call, so a logo without a colour of its own follows a change
    // of it at the next paint.
    return m_color.value_or(accentColor());
}

QSize AppLogo::sizeHint() const {
    return size();
}

void AppLogo::paintMark(QPainter& painter, const QRectF& square) {
    // Everything is measured from the shorter side: in a square of 100 the ring has radius 20 and
    // a stroke of 10, so it reaches 25 from the centre.
    const double size = std::min(square.width(), square.height());
    const double radius = 0.2 * size;
    QPen pen(Qt::white, 0.1 * size);
    pen.setCapStyle(Qt::RoundCap);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = square.center();
    // From the lower right, 270° clockwise: the gap of the ring faces right.
    painter.drawArc(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), -45 * 16, -270 * 16);
    painter.restore();
}

void AppLogo::paintLogo(QPainter& painter, const QRectF& square, const QColor& color) {
    const double size = std::min(square.width(), square.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(square, Corners::all(0.31 * size)), accentGradient(color, square));
    painter.restore();
    paintMark(painter, square);
}

void AppLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintLogo(p, QRectF(0, 0, m_size, m_size), color());
}
