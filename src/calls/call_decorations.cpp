/*
 * Draws the moving and decorative parts of the call screen: drifting backdrop, voice glow, ringing
 * avatar, answer button, rising emoji and text chips. Endless motion comes from repeating(), whose
 * 0 to 1 value a LoopGate is told to want or not; the settings in callmotion are read again when a
 * widget is shown. Motion with an end runs on a QTimer that stops itself once the level has
 * settled or the last emoji is gone. Glow, avatar and chip paint through KeptPicture, so whatever
 * changes their look must reach its key, or the old picture stays on screen.
 */
#include "calls/call_decorations.h"

#include "calls/call_manager.h"
#include "core/platform.h"
#include "ui/anim_clock.h"
#include "ui/avatar.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/loop_gate.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QtMath>
#include <cmath>

namespace callmotion {

// Endless loops need both the motion setting and the absence of the diagnostic flag.
bool continuousOn() {
    return motionEnabled() && !diagFlag(QStringLiteral("NO_ANIM"));
}
// The answer button ignores NO_ANIM, so it still pulses when that flag has stopped the backdrop
// and the ringing rings.
bool buttonOn() {
    return motionEnabled();
}
// Level smoothing ignores the motion setting; with NO_ANIM set, a level jumps straight to its new
// value.
bool smoothingOn() {
    return !diagFlag(QStringLiteral("NO_ANIM"));
}

} // namespace callmotion

namespace {

// About 60 steps a second, for the level smoothing and the flying emoji.
constexpr int kFrameMs = 16;

// Returns the loop stopped; the caller hands it to a LoopGate. The owner is both parent and
// connection context, so a callback that captures the owner is not called after the owner is gone.
QVariantAnimation* repeating(QObject* owner, int periodMs, std::function<void(double)> onValue) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(periodMs);
    animation->setLoopCount(-1);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [onValue = std::move(onValue)](const QVariant& v) { onValue(v.toDouble()); });
    return animation;
}

// Runs from 0 at t = 0 to 1 at t = 1, but overshoots on the way: it peaks near 1.1 at about t =
// 0.58. Code using it must allow for values above 1.
double easeOutBack(double t) {
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1;
    return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}

// Fast at first, then slowing: half the time already gives 0.875 of the way.
double easeOutCubic(double t) {
    return 1 - std::pow(1 - t, 3);
}

} // namespace

// ------------------------------------------------------------------ kept pictures

namespace {

// How often the app's look (its font, its theme) changed: every kept picture is drawn again after that.
int lookChanges() {
    static int changes = 0;
    // A static, so the connection is made once, on the first call. Earlier changes need no
    // counting, as no picture has been kept before that.
    static const QMetaObject::Connection watch =
        QObject::connect(&LookNotifier::instance(), &LookNotifier::changed, [] { ++changes; });
    Q_UNUSED(watch);
    (void)LookNotifier::instance(); // it follows the application state in force
    return changes;
}

} // namespace

// Runs draw only when pixel size, pixel ratio, key or app look differ from the kept picture;
// otherwise it copies the picture. The key must therefore name everything else that draw depends
// on. The callback works in widget coordinates, since the image carries the pixel ratio.
void KeptPicture::paint(QPainter& painter, const QWidget& widget, const QString& key,
                        const std::function<void(QPainter&)>& draw) {
    const qreal ratio = widget.devicePixelRatioF();
    // Size in device pixels: a 100 by 40 widget at ratio 1.5 keeps a 150 by 60 image.
    const QSize pixels = (QSizeF(widget.size()) * ratio).toSize();
    if (pixels.isEmpty()) return;
    const int look = lookChanges();
    if (m_image.size() != pixels || m_image.devicePixelRatio() != ratio || key != m_key || look != m_look) {
        // The buffer is reused while the size holds. A new QImage starts with undefined pixels and
        // a reused one with the old drawing, so the fill below is needed in both cases.
        if (m_image.size() != pixels) m_image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(ratio);
        m_image.fill(Qt::transparent);
        QPainter p(&m_image);
        draw(p);
        m_key = key;
        m_look = look;
        ++m_drawings;
    }
    // Unscaled at a whole pixel: a plain blend on this thread.
    painter.drawImage(QPointF(0, 0), m_image);
}

// ------------------------------------------------------------------ backdrop

BlobPainter::BlobPainter(QColor c1, QColor c2)
    : m_c1(c1)
    , m_c2(c2) {}

// Gives a centre as fractions of the area. Each angle is a whole multiple of t, so value 1 lands
// where value 0 began and the loop has no jump. At value 0 the first blob sits at (0.30, 0.40).
QPointF BlobPainter::blobCentre(int index, double value) {
    const double t = value * 2 * M_PI;
    switch (index) {
    case 0:
        return {0.30 + 0.18 * std::sin(t), 0.28 + 0.12 * std::cos(t)};
    case 1:
        return {0.72 + 0.16 * std::cos(2 * t), 0.62 + 0.14 * std::sin(t)};
    default:
        return {0.50 + 0.22 * std::sin(3 * t + 1), 0.95 + 0.06 * std::cos(2 * t)};
    }
}

// Prepares what depends on size and colours alone, so a drift step just moves ready gradients. For
// 400 by 800 the longer side gives radii of 372, 396.8 and 347.2.
void BlobPainter::rebuild(const QSizeF& size) {
    m_size = size;
    ++m_builds;
    const double longer = std::max(size.width(), size.height());
    constexpr std::array<double, 3> k{0.75, 0.8, 0.7};
    const QColor mid((m_c1.red() + m_c2.red()) / 2, (m_c1.green() + m_c2.green()) / 2,
                     (m_c1.blue() + m_c2.blue()) / 2);
    const std::array<QColor, 3> colours{m_c1, m_c2, mid};
    for (size_t i = 0; i < 3; ++i) {
        m_radii[i] = longer * k[i] * 0.62;
        // Centred on the origin, because paint() moves the painter to the blob instead of building
        // a new gradient.
        QRadialGradient gradient(QPointF(0, 0), m_radii[i]);
        gradient.setColorAt(0, withAlpha(colours[i], 0.55));
        gradient.setColorAt(1, withAlpha(colours[i], 0));
        m_blobs[i] = gradient;
    }
    // Darkens the top and bottom edges and leaves the band from 25% to 60% of the height clear.
    m_shade = QLinearGradient(0, 0, 0, size.height());
    m_shade.setColorAt(0, QColor::fromRgba(0x66000000));
    m_shade.setColorAt(0.25, Qt::transparent);
    m_shade.setColorAt(0.6, Qt::transparent);
    m_shade.setColorAt(1, QColor::fromRgba(0x88000000));
}

void BlobPainter::paint(QPainter& painter, const QSizeF& size, double value) {
    if (size != m_size) rebuild(size);
    // This opaque base comes first: the blobs are translucent, and the target may still hold the
    // previous frame.
    painter.fillRect(QRectF(QPointF(), size), QColor::fromRgb(0xFF090B12));
    for (int i = 0; i < 3; ++i) {
        const QPointF c = blobCentre(i, value);
        const double r = m_radii[size_t(i)];
        painter.save();
        painter.translate(c.x() * size.width(), c.y() * size.height());
        painter.fillRect(QRectF(-r, -r, 2 * r, 2 * r), m_blobs[size_t(i)]);
        painter.restore();
    }
    painter.fillRect(QRectF(QPointF(), size), m_shade);
}

Backdrop::Backdrop(QColor c1, QColor c2, QWidget* parent)
    : QWidget(parent)
    , m_painter(c1, c2)
    , m_animation(repeating(this, kPeriodMs, [this](double v) { setValue(v); }))
    , m_gate(new LoopGate(this, m_animation)) {
    // Qt does not clear the background for this widget, so paintEvent has to cover the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_gate->setWanted(callmotion::continuousOn());
    // Stepped once per drift frame: the window above repaints only then, and nothing wakes in between.
    m_gate->setPace(kDriftFrameMs);
}

void Backdrop::setColours(QColor c1, QColor c2) {
    if (c1 == m_painter.c1() && c2 == m_painter.c2()) return;
    m_painter = BlobPainter(c1, c2);
    // The drift value stays within 0 to 1, so -1 matches none and the next paint draws the small
    // picture again.
    m_frameValue = -1;
    update();
}

void Backdrop::setValue(double value) {
    // Stored even when the step asks for no repaint, so a repaint with another cause uses the
    // newest position.
    m_value = value;
    // The blobs are soft and slow: a new frame every kDriftFrameMs looks the same as one per screen refresh
    // and the whole window above the backdrop repaints far less often.
    const int frame = int(value * (kPeriodMs / kDriftFrameMs));
    if (frame == m_shownFrame) return;
    m_shownFrame = frame;
    update();
}

bool Backdrop::running() const {
    return m_gate->isOpen();
}

// Takes up a motion setting changed while hidden. With motion off, the blobs rest at their
// starting places.
void Backdrop::showEvent(QShowEvent*) {
    const bool on = callmotion::continuousOn();
    m_gate->setWanted(on);
    if (!on) {
        m_animation->stop();
        m_value = 0;
    }
}

void Backdrop::paintEvent(QPaintEvent* event) {
    // The picture is kept at a quarter of the width and height, rounded up so that no edge is
    // lost: 1001 pixels become 251. Soft blobs survive the scaling, and the fills touch about a
    // sixteenth of the pixels.
    const QSize small((width() + 3) / 4, (height() + 3) / 4);
    if (small.isEmpty()) return;
    // Drawn again only when the blobs moved: a label changing above the backdrop repaints by scaling up.
    // Both pictures are drawn in bands of rows, so no fill is handed to the raster engine's thread pool:
    // waking it five times a second costs more than the fills themselves.
    if (m_frame.size() != small || m_frameValue != m_value) {
        if (m_frame.size() != small) m_frame = QImage(small, QImage::Format_RGB32);
        QPainter p(&m_frame);
        const QRectF area(0, 0, small.width(), small.height());
        paintInBands(p, area, [&] { m_painter.paint(p, area.size(), m_value); });
        m_frameValue = m_value;
        ++m_frameDrawings;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The bands cover the exposed part, but the picture is stretched over the whole widget, so a
    // partial repaint lines up with what is already there.
    paintInBands(painter, QRectF(event->rect()), [&] { painter.drawImage(QRectF(rect()), m_frame); });
}

// ------------------------------------------------------------------ glow

double GlowPainter::strength(double level) const {
    // Speech rarely needs the full range to show: level 0.5 gives 0.7, and from about 0.71 upwards
    // the strength stays at 1.
    return std::clamp(level * 1.4, 0.0, 1.0);
}

double GlowPainter::discRadius(double level) const {
    return size * (base + growth * strength(level)) / 2;
}

// Capped at the edge of the area. With size 100, base 1.06 and growth 0.42 in a 190 pixel square,
// silence gives 71 around a disc of 53; full strength would give 118 and is cut to 95. A halo
// barely wider than the disc counts as none.
double GlowPainter::haloRadius(const QSizeF& area, double level) const {
    if (!glow) return 0;
    const double r = discRadius(level);
    const double halo = std::min(std::min(area.width(), area.height()) / 2, 18 + r + 26 * strength(level));
    return halo > r + 1 ? halo : 0;
}

double GlowPainter::discOpacity(double level) const {
    return fillAlpha + strength(level) * fillAlphaK;
}

double GlowPainter::haloInnerOpacity(double level) const {
    return 0.22 + 0.38 * strength(level);
}

void GlowPainter::paint(QPainter& painter, const QRectF& area, double level) const {
    const QPointF centre = area.center();
    const double r = discRadius(level);
    painter.setPen(Qt::NoPen);
    // A halo above 0 implies that a glow colour is set, which makes reading *glow valid, and that
    // r / halo is below 1. The fade starts at the disc's edge, since the part inside is covered by
    // the disc.
    if (const double halo = haloRadius(area.size(), level); halo > 0) {
        QRadialGradient gradient(centre, halo);
        gradient.setColorAt(r / halo, withAlpha(*glow, haloInnerOpacity(level)));
        gradient.setColorAt(1, withAlpha(*glow, 0));
        painter.setBrush(gradient);
        painter.drawEllipse(centre, halo, halo);
    }
    painter.setBrush(withAlpha(fill, discOpacity(level)));
    painter.drawEllipse(centre, r, r);
}

Smoothed::Smoothed(LevelSource* source, Paint paint, QWidget* parent)
    : QWidget(parent)
    , m_paint(std::move(paint))
    , m_smooth(callmotion::smoothingOn())
    , m_ticker(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ticker->setInterval(kFrameMs);
    connect(m_ticker, &QTimer::timeout, this, &Smoothed::step);
    setSource(source);
}

// The same source is skipped only while its connection lives, so a new source at a destroyed one's
// address is still connected. A null source means level 0, and wake() lets the glow sink to it.
void Smoothed::setSource(LevelSource* source) {
    if (source == m_source && m_listener) return;
    disconnect(m_listener);
    m_source = source;
    if (source) m_listener = connect(source, &LevelSource::changed, this, &Smoothed::wake);
    wake();
}

bool Smoothed::ticking() const {
    return m_ticker->isActive();
}

void Smoothed::wake() {
    const double target = std::clamp(m_source ? m_source->value() : 0.0, 0.0, 1.0);
    if (!m_smooth) {
        m_value = target;
        update();
        return;
    }
    // A running ticker needs no help: step() reads the source's level afresh each time.
    if (m_ticker->isActive()) return;
    // Forgets the time of the last step, so the pause since then does not count as one long frame.
    m_lastFrame.invalidate();
    m_ticker->start();
}

// Moves a share of the remaining distance that depends on elapsed time, so the speed does not hang
// on the timer's accuracy. A 1/60 s step covers about 28% when rising and 9% when falling. Stalls
// count as at most 0.1 s.
void Smoothed::step() {
    const double dt =
        m_lastFrame.isValid() ? std::clamp(m_lastFrame.nsecsElapsed() / 1e9, 0.0, 0.1) : 1.0 / 60;
    m_lastFrame.restart();
    const double target = std::clamp(m_source ? m_source->value() : 0.0, 0.0, 1.0);
    const double rate = target > m_value ? 20 : 5.5;
    m_value += (target - m_value) * (1 - std::exp(-rate * dt));
    // The curve alone would approach the target without reaching it; snapping to it lets the
    // ticker stop.
    if (std::abs(target - m_value) < 0.002) {
        m_value = target;
        m_ticker->stop();
    }
    update();
}

// For changes inside the paint callback that the level does not show, such as a colour or size:
// the counter is part of the picture's key.
void Smoothed::redraw() {
    ++m_look;
    update();
}

void Smoothed::paintEvent(QPaintEvent*) {
    if (!m_paint) return;
    QPainter painter(this);
    // 17 significant digits tell any two different doubles apart, so no level is shown with
    // another level's picture.
    m_picture.paint(painter, *this, QStringLiteral("%1 %2").arg(m_look).arg(m_value, 0, 'g', 17),
                    [this](QPainter& p) {
                        p.setRenderHint(QPainter::Antialiasing);
                        m_paint(p, QRectF(rect()), m_value);
                    });
}

// ------------------------------------------------------------------ pulse avatar

PulseAvatar::PulseAvatar(double size, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_avatar(new Avatar(QString(), size, this))
    , m_glow(new Smoothed(
          nullptr,
          [this](QPainter& p, const QRectF& area, double level) { m_glowPainter.paint(p, area, level); },
          this))
    , m_animation(repeating(this, kPeriodMs,
                            [this](double v) {
                                m_value = v;
                                update();
                            }))
    , m_gate(new LoopGate(this, m_animation)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // At rest the disc reaches 6% beyond the avatar, so a thin rim shows even in silence, if its
    // fill is visible.
    m_glowPainter.base = 1.06;
    m_glowPainter.growth = 0.42;
    setAvatarSize(size);
    follow();
}

void PulseAvatar::setPeer(const QString& name, const std::optional<QString>& picture) {
    if (m_avatar->name() != name) m_avatar->setName(name);
    m_avatar->setPicture(picture);
}

void PulseAvatar::setRinging(bool ringing) {
    if (ringing == m_ringing) return;
    m_ringing = ringing;
    follow();
}

// The source is set before the early return, because a new call may bring another source with the
// same accent.
void PulseAvatar::setLevel(LevelSource* level, QColor accent) {
    m_glow->setSource(level);
    if (m_glowPainter.glow == accent) return;
    m_glowPainter.glow = accent;
    m_glow->redraw();
}

void PulseAvatar::setAvatarSize(double size) {
    m_size = size;
    m_glowPainter.size = size;
    m_glow->redraw();
    m_avatar->setSize(size);
    // Leaves room for the widest ring: for size 100 the side is 190, and the ring reaches 185 plus
    // its 2 pixel line.
    const int side = int(std::ceil(size * 1.9));
    setFixedSize(side, side);
}

bool PulseAvatar::running() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

// Three rings a third of a loop apart: a value of 0.8 gives phases 0.8, 0.13 and 0.47.
std::array<double, 3> PulseAvatar::ringPhases() const {
    std::array<double, 3> phases{};
    for (int i = 0; i < 3; ++i)
        phases[size_t(i)] = std::fmod(m_value + i / 3.0, 1.0);
    return phases;
}

// Rings and voice glow exclude each other. Called at construction, on a ringing change and on each
// show, so it must stay harmless when repeated.
void PulseAvatar::follow() {
    m_glow->setVisible(!m_ringing);
    const bool wanted = m_ringing && callmotion::continuousOn();
    m_gate->setWanted(wanted);
    if (!wanted) {
        m_animation->stop();
        m_value = 0;
    }
    update();
}

void PulseAvatar::showEvent(QShowEvent*) {
    follow();
}

void PulseAvatar::resizeEvent(QResizeEvent*) {
    m_glow->setGeometry(rect());
    const int s = int(std::round(m_size));
    m_avatar->setGeometry((width() - s) / 2, (height() - s) / 2, s, s);
}

void PulseAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The -1 keeps the still picture apart from a ringing frame at value 0. While not ringing the
    // key stays the same, so repaints reuse one picture.
    const QString key =
        QStringLiteral("%1 %2").arg(m_size, 0, 'g', 17).arg(m_ringing ? m_value : -1, 0, 'g', 17);
    m_picture.paint(painter, *this, key, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        if (m_ringing) {
            // A ring starts at the avatar's edge and grows to 1.85 times its size while fading to
            // nothing, so its jump back to the start is not seen.
            for (double m : ringPhases()) {
                const double r = m_size * (1 + 0.85 * m) / 2;
                p.setPen(QPen(withAlpha(Qt::white, 0.22 * (1 - m)), 2));
                p.setBrush(withAlpha(Qt::white, 0.05 * (1 - m)));
                p.drawEllipse(centre, r, r);
            }
        }
        const QRectF disc(centre - QPointF(m_size / 2, m_size / 2), QSizeF(m_size, m_size));
        paintShadow(p, disc, Corners::all(m_size / 2), BoxShadow{withAlpha(Qt::black, 0.35), {}, 24, 0});
    });
}

// ------------------------------------------------------------------ answer button

AcceptButton::AcceptButton(bool video, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_video(video)
    , m_onTap(std::move(onTap))
    , m_animation(repeating(this, kPeriodMs,
                            [this](double v) {
                                m_value = v;
                                update();
                            }))
    , m_gate(new LoopGate(this, m_animation))
    , m_scale(new AnimatedValue(this, 1, 120, QEasingCurve::OutCubic)) {
    m_gate->setWanted(callmotion::buttonOn());
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

bool AcceptButton::running() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

// The icon shakes during the first 40% of the loop: three full swings of up to 12.6 degrees. The
// sine is back at 0 when the shake ends, so the icon does not jerk.
double AcceptButton::iconTurn() const {
    if (m_value >= 0.4) return 0;
    return 0.07 * M_PI * std::sin(m_value / 0.4 * 6 * M_PI);
}

double AcceptButton::pressScale() const {
    return m_scale->value();
}

void AcceptButton::showEvent(QShowEvent*) {
    m_gate->setWanted(callmotion::buttonOn());
}

void AcceptButton::hideEvent(QHideEvent*) {
    // Shown again, the pulse starts from the beginning.
    m_animation->stop();
    m_value = 0;
}

void AcceptButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_scale->setTarget(0.9);
}

void AcceptButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_scale->setTarget(1.0);
    // Sliding off the button before letting go cancels the tap, while the scale returns to 1
    // either way.
    if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
}

void AcceptButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(44, 44);
    const QColor green = QColor::fromRgb(0xFF22C55E);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(green, rippleOpacity()));
    painter.drawEllipse(centre, rippleDiameter() / 2, rippleDiameter() / 2);

    // Moving the origin to the centre makes the press shrink the button around its middle. The
    // ripple above and the caption below stay outside this block and keep their size.
    painter.save();
    painter.translate(centre);
    painter.scale(pressScale(), pressScale());
    const QRectF button(-35, -35, 70, 70);
    paintShadow(painter, button, Corners::all(35), BoxShadow{withAlpha(green, 0.5), {}, 22, 0});
    painter.setBrush(green);
    painter.drawEllipse(button);
    // Turned after the circle and its shadow are drawn, so just the icon shakes.
    painter.rotate(qRadiansToDegrees(iconTurn()));
    paintGlyph(painter, QRectF(-16, -16, 32, 32), bold(m_video ? icons::videoCamera : icons::phone),
               Qt::white, 32);
    painter.restore();

    painter.setFont(uiFont(12, 600));
    painter.setPen(withAlpha(Qt::white, 0.7));
    painter.drawText(QRectF(0, 90, width(), 20), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Ответить"));
}

// ------------------------------------------------------------------ flying reactions

FlyingReactions::FlyingReactions(CallManager& engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_ticker(new QTimer(this))
    , m_random(QRandomGenerator::securelySeeded()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ticker->setInterval(kFrameMs);
    connect(m_ticker, &QTimer::timeout, this, &FlyingReactions::step);
}

bool FlyingReactions::ticking() const {
    return m_ticker->isActive();
}

// Time since the first reaction of the current run, or 0 when nothing is flying.
qint64 FlyingReactions::elapsedUs() const {
    return m_originMs < 0 ? 0 : (AnimClock::instance().nowMs() - m_originMs) * 1000;
}

void FlyingReactions::showEvent(QShowEvent*) {
    // A widget can get a show event without a hide in between; a second connection would add each
    // reaction twice.
    if (!m_subscription)
        m_subscription = connect(&m_engine, &CallManager::reaction, this, &FlyingReactions::add);
}

void FlyingReactions::hideEvent(QHideEvent*) {
    // Reactions that arrive while hidden are not kept for later.
    disconnect(m_subscription);
    // Lets the next show connect again. Emoji already in flight are kept, and the ticker runs on
    // until they expire.
    m_subscription = {};
}

void FlyingReactions::add(const CallReaction& reaction) {
    // A burst is taken whole or dropped whole, so the number in flight never passes kMaxInFlight.
    if (reaction.emoji.isEmpty() || m_entries.size() + kCopies > kMaxInFlight) return;
    if (m_originMs < 0) m_originMs = AnimClock::instance().nowMs();
    const qint64 now = elapsedUs();
    for (int i = 0; i < kCopies; ++i) {
        Flying entry;
        entry.emoji = reaction.emoji;
        // Later copies get a start in the future; painting skips them until then, and step() does
        // not count them as expired.
        entry.startUs = now + qint64(i) * kStaggerMs * 1000;
        // Own reactions rise on the right, between 0.57 and 0.87 of the width, others on the left,
        // between 0.13 and 0.43.
        entry.x =
            std::clamp((reaction.mine ? 0.72 : 0.28) + (m_random.generateDouble() - 0.5) * 0.3, 0.08, 0.92);
        entry.sway = (m_random.generateDouble() - 0.5) * 60;
        entry.scale = 0.8 + m_random.generateDouble() * 0.7;
        m_entries << entry;
    }
    if (!m_ticker->isActive()) m_ticker->start();
}

void FlyingReactions::step() {
    const qint64 now = elapsedUs();
    m_entries.removeIf([now](const Flying& f) { return now - f.startUs > kLifeUs; });
    if (m_entries.isEmpty()) {
        m_ticker->stop();
        // The next burst then counts from zero again. The update below also wipes the last emoji's
        // final frame.
        m_originMs = -1;
    }
    update();
}

// The reference points into the cache, so use it before asking for another emoji, whose insertion
// may move the entries.
const QPixmap& FlyingReactions::emojiPixmap(const QString& emoji) {
    auto found = m_pixmaps.find(emoji);
    if (found != m_pixmaps.end()) return *found;
    // Colour emoji are slow to rasterise: each one is drawn once, at the largest scale it reaches.
    const qreal ratio = devicePixelRatioF() * 1.5;
    QPixmap pixmap(QSize(56, 56) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(emojiFont(40));
    p.drawText(QRectF(0, 0, 56, 56), Qt::AlignCenter, emoji);
    p.end();
    return *m_pixmaps.insert(emoji, pixmap);
}

void FlyingReactions::paintEvent(QPaintEvent*) {
    if (m_entries.isEmpty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qint64 now = elapsedUs();
    const double w = width(), h = height();
    for (const Flying& f : std::as_const(m_entries)) {
        if (now < f.startUs) continue;
        const double p = std::clamp(double(now - f.startUs) / kLifeUs, 0.0, 1.0);
        // One full sine swing, so the emoji ends above where it started. The 22 taken off here and
        // in the next line is added back by translate(), which leaves the emoji's centre.
        const double left = w * f.x + std::sin(2 * M_PI * p) * f.sway - 22;
        // In a window 800 high the centre climbs from 656 to 96, quickly at first.
        const double top = h * (0.82 - easeOutCubic(p) * 0.7) - 22;
        // Grows from nothing past full size and settles back within the first 15% of its life.
        const double pop = p < 0.15 ? easeOutBack(p / 0.15) : 1.0;
        const double scale = f.scale * pop;
        // Opaque for 70% of the flight, then fading evenly: at 0.85 it is half transparent.
        painter.setOpacity(p < 0.7 ? 1.0 : std::clamp((1 - p) / 0.3, 0.0, 1.0));
        painter.save();
        painter.translate(left + 22, top + 22);
        painter.scale(scale, scale);
        // An empty source rectangle stands for the whole pixmap.
        painter.drawPixmap(QRectF(-28, -28, 56, 56), emojiPixmap(f.emoji), QRectF());
        painter.restore();
    }
}

// ------------------------------------------------------------------ glass and chips

void paintGlass(QPainter& painter, const QPainterPath& shape, const QColor& tint) {
    // A flat tint without any blur of what lies behind. Saving the painter keeps the caller's pen,
    // brush and hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawPath(shape);
    painter.restore();
}

QFont emojiFont(double px) {
    QFont font = uiFont(px);
    // The text font stays first; the emoji family serves characters it lacks.
    font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
    return font;
}

namespace {
constexpr int kChipPadH = 14;
constexpr int kChipPadV = 8;
QFont chipFont() {
    return uiFont(13, 600);
}
} // namespace

CallChip::CallChip(Glyph icon, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallChip::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    // The size hint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize CallChip::sizeHint() const {
    const double textW = textWidth(m_text, chipFont());
    // Room for the text on one line beside a 16 pixel icon and a 7 pixel gap. A text 80.4 wide
    // gives 131.4, rounded up to 132 plus 1 spare. The huge width passed for the height keeps the
    // text from wrapping.
    return QSize(int(std::ceil(kChipPadH * 2 + 16 + 7 + textW)) + 1, heightFor(100000));
}

int CallChip::heightFor(int width) const {
    const TextBox box(m_text, chipFont(), std::max(1, width - kChipPadH * 2 - 23), 2, 0, Qt::AlignHCenter);
    // The icon sets the least height: 16 plus both paddings makes 32.
    return int(std::ceil(std::max(16.0, box.height()))) + kChipPadV * 2;
}

void CallChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_picture.paint(painter, *this, m_text, [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        paintGlass(p, roundedPath(QRectF(rect()), Corners::all(16)), withAlpha(Qt::black, 0.35));
        const double textRoom = std::max(1.0, width() - kChipPadH * 2 - 23.0);
        // Measured first, then laid out again in a box just that wide, so icon and text can be
        // centred as one group. The extra 0.5 guards against a rounding wrap. In a chip 133 wide,
        // text 80 wide puts the icon at 15 and the text at 38.
        const double natural = TextBox(m_text, chipFont(), textRoom, 2).naturalWidth();
        const TextBox box(m_text, chipFont(), natural + 0.5, 2, 0, Qt::AlignHCenter);
        const double left = (width() - 23 - natural) / 2;
        paintGlyph(p, QRectF(left, (height() - 16) / 2.0, 16, 16), m_icon, Qt::white, 16);
        box.paint(p, QPointF(left + 23, (height() - box.height()) / 2), Qt::white);
    });
}
