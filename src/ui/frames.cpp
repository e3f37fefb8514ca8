/*
 * Turns a style id into a look made of colours, widths and effects, and paints that look in
 * layers: shadow, glow and fill behind the child, stroke and shine on a transparent widget above
 * it. A change of settings or theme makes a box ask its source for the look again, and a changed
 * look renews its corners, halo and clip before the repaint. A box joins the shared clock only
 * while it is visible and its look moves, and each attach is paired with one detach. Each tick
 * then repaints just the bands that can have changed. The shadow and glow go to a separate halo
 * widget once that is placed, and otherwise the box draws them inside itself.
 */
#include "ui/frames.h"

#include "core/app_state.h"
#include "core/process_wide.h"
#include "ui/effects.h"
#include "ui/halo.h"
#include "ui/painting.h"
#include "ui/theme.h"

#include <QConicalGradient>
#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// With a turn of 4000 ms this gives about 250 ticks a turn, some 60 a second.
constexpr int kTickMs = 16;
constexpr double kShadowSigma = 7;
constexpr double kShadowDrop = 3;
const QList<QColor> kGoldColors = {QColor::fromRgba(0xFFFFE9A8), QColor::fromRgba(0xFFD4A017),
                                   QColor::fromRgba(0xFFFFD36B), QColor::fromRgba(0xFF9C7412)};
const QColor kGoldGlow = QColor::fromRgba(0xFFFFC53D);

// The colour with its hue turned, its lightness set and, when given, its saturation set.
QColor hue(const QColor& c, double shift, double lightness, std::optional<double> sat = std::nullopt) {
    Hsl hsl = toHsl(c);
    // The second fmod brings a negative sum back into 0 to 360: hue 30 turned by -70 gives -40,
    // then 320. A hue of 330 turned by 70 gives 40.
    hsl.h = std::fmod(std::fmod(hsl.h + shift, 360.0) + 360.0, 360.0);
    hsl.l = std::clamp(lightness, 0.0, 1.0);
    if (sat) hsl.s = std::clamp(*sat, 0.0, 1.0);
    return fromHsl(hsl);
}

// The base stands at both ends, so a straight gradient starts and ends in it. In a sweep the ring
// adds the first colour once more, which leaves a quarter of the ring in the plain base.
QList<QColor> aurora(const QColor& base) {
    return {base, QColor::fromRgba(0xFF22D3EE), QColor::fromRgba(0xFFF472B6), base};
}

QColor white(double opacity) {
    return withAlpha(Qt::white, opacity);
}

// The first colour laid over the second.
QColor over(const QColor& top, const QColor& bottom) {
    // The colours are weighted by their alpha and divided by the resulting alpha, since QColor
    // holds them unmultiplied. A top of alpha 0.05 on an opaque bottom gives alpha 1 and 5% top
    // plus 95% bottom.
    const double a = top.alphaF();
    const double outA = a + bottom.alphaF() * (1 - a);
    // Two fully transparent colours would make mix divide by zero.
    if (outA <= 0) return Qt::transparent;
    auto mix = [&](double t, double b) { return (t * a + b * bottom.alphaF() * (1 - a)) / outA; };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())), float(outA));
}

// Fill, shadow and radius keep their defaults here, because only the chat frame takes fill and
// radius from the record. The glow uses the first colour, even with two.
FrameLook customLook(const FrameCustom& custom) {
    FrameLook look;
    look.colors = custom.twoColors ? QList<QColor>{QColor::fromRgba(custom.c1), QColor::fromRgba(custom.c2)}
                                   : QList<QColor>{QColor::fromRgba(custom.c1)};
    look.width = custom.width;
    look.glow = custom.glow;
    look.glowColor = QColor::fromRgba(custom.c1);
    // Turning a ring of one colour would show no movement, so an animated record sweeps with two
    // colours and shines with one. The two are never on together here.
    look.sweep = custom.animated && custom.twoColors;
    look.shine = custom.animated && !custom.twoColors;
    return look;
}

double maxRadius(const Corners& c) {
    return std::max({c.topLeft, c.topRight, c.bottomRight, c.bottomLeft});
}

// Radii stop at 0, so a square corner stays square: by 0.9, a radius of 20 becomes 19.1 and one of
// 0.5 becomes 0.
Corners shrunk(const Corners& c, double by) {
    auto s = [by](double r) { return std::max(0.0, r - by); };
    return {s(c.topLeft), s(c.topRight), s(c.bottomRight), s(c.bottomLeft)};
}

// A glow of 0 to 1 gives a blur of 3 to 12; 0.8 gives 10.2. Bleed, painting and the repainted band
// all take it from here, so that the glow is neither cut off nor left stale.
double glowSigma(const FrameLook& look) {
    return look.glow * 9 + 3;
}

} // namespace

// ------------------------------------------------------------------ looks

bool FrameLook::animated() const {
    // The motion switch is read at each call, so the answer can change while the look stays equal.
    // That is why FramedBox::sync() has to run again even for an unchanged look.
    return (sweep || shine) && motionEnabled();
}

QColor FrameLook::haloColor() const {
    // Falls back to the first stroke colour, and to transparent when the list is empty.
    return glowColor.value_or(colors.value(0, Qt::transparent));
}

std::optional<FrameLook> chatFrameLook(std::optional<QString> id, std::optional<FrameCustom> custom) {
    const AppState& s = AppState::instance();
    const QString style = id.value_or(s.chatFrameEff());
    const Theme& theme = Theme::current();
    const bool dark = theme.isDark();
    const QColor accent = accentColor();
    const QColor card = cardColor(theme);

    FrameLook look;
    // The card colour is the starting fill; outline, neon and glass replace it below.
    look.fill = card;
    if (style == QLatin1String("card")) {
        look.colors = {withAlpha(theme.onSurface, dark ? 0.07 : 0.06)};
        look.width = 1;
        look.shadow = true;
        look.radius = 20;
    } else if (style == QLatin1String("outline")) {
        look.colors = {withAlpha(accent, 0.5)};
        look.width = 1.3;
        look.fill = withAlpha(accent, dark ? 0.035 : 0.025);
        look.radius = 18;
    } else if (style == QLatin1String("pill")) {
        look.colors = {withAlpha(accent, 0.18)};
        look.width = 1;
        look.shadow = true;
        look.radius = 32;
    } else if (style == QLatin1String("gradient")) {
        look.colors = {accent, hue(accent, 70, 0.62)};
        look.width = 1.8;
        look.radius = 20;
    } else if (style == QLatin1String("neon")) {
        look.colors = {hue(accent, 0, 0.66, 1.0)};
        look.width = 1.5;
        look.glow = 0.8;
        look.glowColor = accent;
        // Tint and card are merged into one colour, so the fill covers as much as the card does. A
        // bare 5% accent would let whatever lies behind the tile show through.
        look.fill = over(withAlpha(accent, 0.05), card);
        look.radius = 18;
    } else if (style == QLatin1String("aurora")) {
        look.colors = aurora(accent);
        look.width = 2;
        look.glow = 0.3;
        look.sweep = true;
        look.radius = 22;
    } else if (style == QLatin1String("glass")) {
        look.colors = dark ? QList<QColor>{white(0.35), white(0.05), white(0.22)}
                           : QList<QColor>{white(0.90), white(0.30), white(0.70)};
        look.width = 1.2;
        look.shine = true;
        look.fill = white(dark ? 0.06 : 0.72);
        look.shadow = !dark;
        look.radius = 22;
    } else if (style == QLatin1String("gold")) {
        look.colors = kGoldColors;
        look.width = 1.8;
        look.glow = 0.25;
        look.glowColor = kGoldGlow;
        look.shine = true;
        look.radius = 20;
    } else if (style == QLatin1String("custom")) {
        // A record passed in wins over the stored one, so a look can be built from values that are
        // not in the settings.
        const FrameCustom record = custom.value_or(s.chatFrameCustom());
        FrameLook c = customLook(record);
        // The record's fill is the opacity of the card colour. Returning here skips the shared
        // look above, so nothing set on it carries over.
        c.fill = withAlpha(card, record.fill);
        c.radius = record.radius;
        return c;
    } else {
        return std::nullopt;
    }
    return look;
}

std::optional<FrameLook> bubbleFrameLook(bool mine, std::optional<QString> id,
                                         std::optional<FrameCustom> custom) {
    const AppState& s = AppState::instance();
    const QString style = id.value_or(s.bubbleFrameEff());
    const Theme& theme = Theme::current();
    const bool dark = theme.isDark();
    const QColor accent = accentColor();

    FrameLook look;
    // Only a box that takes its corners from the look would use this radius; forBubble() passes
    // its own corners instead. No branch sets a fill, so paintFrameFill() draws nothing for
    // bubbles.
    look.radius = 20;
    if (style == QLatin1String("thin")) {
        look.colors = {mine ? white(0.38) : withAlpha(theme.onSurface, dark ? 0.16 : 0.12)};
        look.width = 1;
    } else if (style == QLatin1String("accent")) {
        look.colors = {mine ? hue(accent, 0, 0.8) : withAlpha(accent, 0.75)};
        look.width = 1.4;
    } else if (style == QLatin1String("gradient")) {
        // The user's own bubble gets lighter strokes than another's in this and the other
        // accent-based styles: the second colour has lightness 0.78 here against 0.62.
        look.colors = mine ? QList<QColor>{white(0.9), hue(accent, 70, 0.78)}
                           : QList<QColor>{accent, hue(accent, 70, 0.62)};
        look.width = 1.7;
    } else if (style == QLatin1String("neon")) {
        look.colors = {hue(accent, 0, mine ? 0.82 : 0.66, 1.0)};
        look.width = 1.3;
        look.glow = 0.85;
        look.glowColor = accent;
    } else if (style == QLatin1String("aurora")) {
        look.colors = aurora(mine ? hue(accent, 0, 0.8) : accent);
        look.width = 1.8;
        look.glow = 0.25;
        look.sweep = true;
    } else if (style == QLatin1String("gold")) {
        look.colors = kGoldColors;
        look.width = 1.6;
        look.glow = 0.2;
        look.glowColor = kGoldGlow;
        look.shine = true;
    } else if (style == QLatin1String("custom")) {
        // Bubbles keep their own shape and fill.
        return customLook(custom.value_or(s.bubbleFrameCustom()));
    } else {
        return std::nullopt;
    }
    return look;
}

// ------------------------------------------------------------------ painting

int frameBleed(const FrameLook& look) {
    // Shadow and glow surround the same box, so the larger reach is enough and they are not added
    // up. The shadow's drop counts on all sides, although it is needed only at the bottom.
    int bleed = 0;
    if (look.shadow) bleed = blurReach(kShadowSigma) + int(kShadowDrop);
    if (look.glow > 0) bleed = std::max(bleed, blurReach(glowSigma(look), look.width + 3));
    return bleed;
}

// While moving, the strength swings between 0.70 and 1.0: 0.85 at t = 0, 1.0 at 0.25 and 0.70 at
// 0.75. Full turns of the sine make the end of a turn meet the start of the next. A still glow
// stays at full strength.
double glowPulse(double t, bool animated) {
    return animated ? 0.85 + 0.15 * std::sin(2 * M_PI * t) : 1.0;
}

void paintFrameShadow(QPainter& painter, const QRectF& box, const Corners& corners, const FrameLook& look) {
    if (!look.shadow || box.isEmpty()) return;
    // The image is blurred at the device's pixel ratio to stay sharp on dense screens; a painter
    // without a device counts as 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage shadow =
        blurredShape(box.size(), corners, 0, kShadowSigma, QColor(0, 0, 0, qRound(255 * 0.10)), dpr);
    const int reach = blurReach(kShadowSigma);
    // The image has a margin of the blur's reach around the shape, so it starts that far up and
    // left of the box. The drop then moves it 3 down.
    painter.drawImage(box.topLeft() + QPointF(-reach, kShadowDrop - reach), shadow);
}

void paintFrameGlow(QPainter& painter, const QRectF& box, const Corners& corners, const FrameLook& look,
                    double pulse) {
    if (look.glow <= 0 || box.isEmpty()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The blurred ring is 3 wider than the visible stroke. A width of 0 or less still leaves a
    // ring of 3, so a look can glow without a stroke.
    const double stroke = std::max(0.0, look.width) + 3;
    const double sigma = glowSigma(look);
    // Blurred once at full strength; the pulse only fades it.
    const QColor colour = withAlpha(look.haloColor(), std::clamp(0.6 * look.glow, 0.0, 1.0));
    const QImage glow = blurredShape(box.size(), corners, stroke, sigma, colour, dpr);
    const int reach = blurReach(sigma, stroke);
    painter.save();
    // Multiplied with the opacity already set, so a caller that draws the whole frame faded keeps
    // its fade.
    painter.setOpacity(painter.opacity() * std::clamp(pulse, 0.0, 1.0));
    painter.drawImage(box.topLeft() - QPointF(reach, reach), glow);
    painter.restore();
}

void paintFrameFill(QPainter& painter, const QRectF& box, const Corners& corners, const FrameLook& look) {
    if (!look.fill || box.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(box, corners), *look.fill);
    painter.restore();
}

void paintFrameFront(QPainter& painter, const QRectF& box, const Corners& corners, const FrameLook& look,
                     double t) {
    if (look.width <= 0 || look.colors.isEmpty() || box.isEmpty()) return;
    // A pen paints half its width to each side of the path. Moving the path in by that half puts
    // the stroke's outer edge on the box: a width of 2 runs 1 inside and covers 0 to 2. The radii
    // shrink by the same amount to keep the curves parallel.
    const double half = look.width / 2;
    const QPainterPath path = roundedPath(box.adjusted(half, half, -half, -half), shrunk(corners, half));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);

    QBrush stroke;
    const int n = int(look.colors.size());
    // A single colour must be handled before the straight gradient, whose stops divide by n - 1.
    if (n == 1) {
        stroke = look.colors.first();
    } else if (look.sweep) {
        // A closed ring of the colours, turned clockwise by the phase (Qt's angles run the other way).
        QConicalGradient g(box.center(), -360.0 * t);
        // Runs to n inclusive so that the first colour sits at both 1.0 and 0.0 and the ring has
        // no seam. Two colours give stops at 1.0, 0.5 and 0.0.
        for (int i = 0; i <= n; ++i)
            g.setColorAt(1.0 - double(i) / n, look.colors[i % n]);
        stroke = g;
    } else {
        // The stops spread evenly from the top left to the bottom right corner; three colours land
        // at 0, 0.5 and 1.
        QLinearGradient g(box.topLeft(), box.bottomRight());
        for (int i = 0; i < n; ++i)
            g.setColorAt(double(i) / (n - 1), look.colors[i]);
        stroke = g;
    }
    painter.setPen(QPen(stroke, look.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);

    if (look.shine) {
        // A band that crosses from left to right once per turn.
        const double c = 3.2 * t - 1.6;
        // c places the middle of the band in half widths from the centre: -1.6 at t = 0, 0 at t =
        // 0.5 and 1.6 at t = 1. The jump back at the end of a turn thus happens with that middle
        // outside the box. At the still phase of 0.12 it is -1.216, just left of the box.
        const QPointF centre = box.center();
        const double hw = box.width() / 2, hh = box.height() / 2;
        QLinearGradient band(centre + QPointF((c - 0.6) * hw, -hh), centre + QPointF((c + 0.6) * hw, hh));
        band.setColorAt(0.35, white(0));
        band.setColorAt(0.5, white(0.85));
        band.setColorAt(0.65, white(0));
        // Adding the white brightens the stroke's own colours instead of covering them. The
        // restore below brings back the former mode, which later painting with the same painter
        // relies on.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setPen(QPen(QBrush(band), look.width + 0.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.restore();
}

// ------------------------------------------------------------------ clock

FrameClock& FrameClock::instance() {
    static const auto clock = processwide::keep(new FrameClock);
    return *clock;
}

// Each call needs one later detach(). The first one makes the ticker; later ones join the turn
// under way, which keeps the frames in step.
void FrameClock::attach() {
    ++m_count;
    if (m_ticker) return;
    m_ticker = new TurnClock(kFrameTurnMs, kTickMs, Qt::PreciseTimer, this);
    // Frames listen to this object and not to the ticker, so their connections outlast a ticker
    // that is dropped and made anew.
    connect(m_ticker, &TurnClock::ticked, this, &FrameClock::ticked);
    m_ticker->setRunning(true);
}

void FrameClock::detach() {
    // A surplus detach() stops at 0 and cannot make a later attach() count wrongly.
    m_count = std::max(m_count - 1, 0);
    if (m_count > 0 || !m_ticker) return;
    // Let go from the event loop: the last frame may go away while the ticker is telling it to move.
    m_ticker->setRunning(false);
    // The old ticker lives on until the event loop deletes it, so it must no longer reach the
    // clock. Clearing the pointer right away lets an attach() before that deletion start a new
    // ticker.
    m_ticker->disconnect(this);
    m_ticker->deleteLater();
    m_ticker = nullptr;
}

bool FrameClock::isRunning() const {
    return m_ticker && m_ticker->isRunning();
}

double FrameClock::phase() const {
    return m_ticker ? m_ticker->value() : 0;
}

// ------------------------------------------------------------------ framed box

// The layer in front of the child: the stroke and the shine.
class FramedBox::Front : public QWidget {
public:
    explicit Front(FramedBox* box)
        : QWidget(box)
        , m_box(box) {
        // The layer covers the whole box, so without this it would take the clicks meant for the
        // child.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The layer exists even while the box has no look.
        if (!m_box->m_look) return;
        QPainter painter(this);
        paintFrameFront(painter, QRectF(rect()), m_box->m_corners, *m_box->m_look, m_box->phase());
    }

private:
    FramedBox* m_box;
};

FramedBox::FramedBox(std::optional<FrameLook> look, Corners corners, QWidget* child, bool clip,
                     QWidget* parent)
    : QWidget(parent)
    , m_look(std::move(look))
    , m_corners(corners)
    , m_child(child)
    , m_clip(clip) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    // Kept out of the layout, which would otherwise place it below the child instead of over it;
    // resizeEvent() sets its size.
    m_front = new Front(this);
    m_front->raise();
    // Both signals are connected even for a box without a source, whose movement still has to
    // follow the motion settings.
    connect(&AppState::instance(), &AppState::lookChanged, this, &FramedBox::reread);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &FramedBox::reread);
    updateHalo();
    // A widget under construction is not visible yet, so this does not join the clock; the Show
    // event does.
    sync();
}

FramedBox::~FramedBox() {
    // Gives back the count taken in sync(); without it the ticker would run on after the last
    // frame has gone.
    if (m_attached) FrameClock::instance().detach();
    // The halo's paint function holds a pointer to this box, so the halo must not outlive it. If
    // it is already gone, the QPointer is null and the delete does nothing.
    delete m_halo.data();
}

FramedBox* FramedBox::forChatTile(QWidget* child, QWidget* parent) {
    auto* box = new FramedBox(std::nullopt, {}, child, true, parent);
    // The box starts without a look, and this call fetches the first one at once. The function
    // runs again at each change, so it reads the settings in force then.
    box->setLookSource([] { return chatFrameLook(); }, true);
    return box;
}

FramedBox* FramedBox::forBubble(QWidget* child, bool mine, Corners corners, QWidget* parent) {
    auto* box = new FramedBox(std::nullopt, corners, child, false, parent);
    box->setLookSource([mine] { return bubbleFrameLook(mine); });
    return box;
}

void FramedBox::setLook(std::optional<FrameLook> look) {
    // Every change of the settings asks the source again; an unchanged look only follows the motion switch.
    if (look == m_look) {
        sync();
        return;
    }
    m_look = std::move(look);
    // Set before the clip and the repaint below, which use the corners. When the look goes away,
    // the last corners stay.
    if (m_cornersFromLook && m_look) m_corners = Corners::all(m_look->radius);
    updateHalo();
    applyClip();
    sync();
    update();
    m_front->update();
    if (m_halo) m_halo->update();
}

void FramedBox::setLookSource(std::function<std::optional<FrameLook>()> source, bool cornersFromLook) {
    m_source = std::move(source);
    m_cornersFromLook = cornersFromLook;
    reread();
}

// In a box that takes its corners from the look, the next different look replaces these.
void FramedBox::setCorners(Corners corners) {
    if (corners == m_corners) return;
    m_corners = corners;
    applyClip();
    update();
    m_front->update();
    if (m_halo) m_halo->update();
}

void FramedBox::setClip(bool clip) {
    m_clip = clip;
    applyClip();
}

double FramedBox::phase() const {
    return m_attached ? FrameClock::instance().phase() : kStillFramePhase;
}

void FramedBox::reread() {
    if (m_source) {
        setLook(m_source());
        return;
    }
    // The look stays; whether it moves follows the motion settings.
    sync();
}

void FramedBox::sync() {
    // When one of these conditions fails, the box leaves the clock, so hidden frames cost no
    // repaints.
    const bool wanted = m_look && m_look->animated() && isVisible();
    if (wanted && !m_attached) {
        FrameClock::instance().attach();
        connect(&FrameClock::instance(), &FrameClock::ticked, this, &FramedBox::tick);
        m_attached = true;
    } else if (!wanted && m_attached) {
        // m_attached guards both branches, so repeated calls neither connect twice nor detach
        // twice.
        disconnect(&FrameClock::instance(), &FrameClock::ticked, this, &FramedBox::tick);
        FrameClock::instance().detach();
        m_attached = false;
        // Back to the still phase.
        m_front->update();
        if (m_halo) m_halo->update();
    }
}

void FramedBox::applyClip() {
    if (!m_child) return;
    if (m_clip && m_look && !rect().isEmpty()) {
        // A mask is given in the child's own coordinates, so the box's outline is shifted back by
        // the child's position.
        const QPainterPath box = roundedPath(QRectF(rect()), m_corners).translated(-m_child->pos());
        // The polygon has whole-number points and a region has no soft edges, so the cut is
        // stepped. An empty box gets no mask until resizeEvent() calls again.
        m_child->setMask(QRegion(box.toFillPolygon().toPolygon()));
    } else
        m_child->clearMask();
}

void FramedBox::updateHalo() {
    const bool needed = m_look && (m_look->shadow || m_look->glow > 0);
    if (!needed) {
        // Deleting the halo also clears the QPointer, so later checks of m_halo see null.
        delete m_halo.data();
        return;
    }
    const int bleed = frameBleed(*m_look);
    // An existing halo needs only its new margin: its paint function reads look, corners and phase
    // at each paint.
    if (m_halo) {
        m_halo->setBleed(bleed);
        return;
    }
    m_halo = new Halo(this, bleed, [this](QPainter& painter, const QRectF& box) {
        if (!m_look) return;
        paintFrameShadow(painter, box, m_corners, *m_look);
        paintFrameGlow(painter, box, m_corners, *m_look, glowPulse(phase(), m_attached));
    });
}

void FramedBox::tick() {
    if (!m_look) return;
    // Rounded up so the repainted band takes in the whole curve of the largest corner.
    const int corner = int(std::ceil(maxRadius(m_corners)));
    // The 2 extra pixels take in the soft edge and the shine's slightly wider pen: a width of 1.8
    // gives a band of 4.
    if (m_look->sweep || m_look->shine)
        m_front->update(edgeBand(m_front->rect(), int(std::ceil(m_look->width + 2)), corner));
    // The glow pulses whenever the box follows the clock, even if only the stroke is meant to
    // move, so its area needs repainting too. It lies in the halo if that is placed, else in the
    // box.
    if (m_look->glow > 0) {
        const int reach = blurReach(glowSigma(*m_look), m_look->width + 3);
        if (m_halo && m_halo->isPlaced())
            m_halo->updateBand(reach, corner);
        else
            update(edgeBand(rect(), reach, corner));
    }
}

void FramedBox::paintBehind(QPainter& painter, const QRectF& box, bool withHalo) {
    if (!m_look) return;
    if (withHalo) {
        paintFrameShadow(painter, box, m_corners, *m_look);
        paintFrameGlow(painter, box, m_corners, *m_look, glowPulse(phase(), m_attached));
    }
    // Painted last of the three, so the fill covers the parts of the shadow and glow that fall
    // inside the box.
    paintFrameFill(painter, box, m_corners, *m_look);
}

bool FramedBox::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        sync();
        break;
    case QEvent::ParentChange:
        // A new parent can change whether the halo is placed, and with it whether paintEvent()
        // draws the shadow and glow here.
        update();
        break;
    default:
        break;
    }
    return handled;
}

void FramedBox::paintEvent(QPaintEvent*) {
    if (!m_look) return;
    QPainter painter(this);
    // Without a halo beside it (no parent), the shadow and the glow stay inside the box.
    paintBehind(painter, QRectF(rect()), !(m_halo && m_halo->isPlaced()));
}

void FramedBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The front layer is in no layout, so it is sized by hand, and the mask is rebuilt because it
    // follows the box's size.
    m_front->setGeometry(rect());
    m_front->raise();
    applyClip();
}
