/*
 * Turns a gift record into a scene of plain values, paints any moment of it as one frame, and
 * shows it in a widget with a glow around it. A new gift, size, look or theme goes through
 * resolveScene, which drops the kept pictures and refreshes the glow, while sync decides whether
 * the clock runs. While it runs, paintEvent hands over to the aside frame; while it stands, one
 * pixmap is painted and then copied. The glow belongs to a separate halo on the host or the view,
 * and coverShadow settles who paints its part under the square.
 */
#include "gifts/gift_custom_art.h"
#include "core/app_state.h"
#include "core/record_readers.h"
#include "gifts/gift_backdrop.h"
#include "gifts/gift_image.h"
#include "gifts/gift_particles.h"
#include "ui/anim_clock.h"
#include "ui/aside_frames.h"
#include "ui/coins.h"
#include "ui/halo.h"
#include "ui/theme.h"

#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace {

// A shadow is given by its blur radius; the blur itself takes the matching Gaussian sigma.
double shadowSigma(double radius) {
    // A radius of 20 gives a sigma of about 12.05; the added half keeps the sigma above zero for a
    // tiny radius.
    return radius * 0.57735 + 0.5;
}

// The wave most motions breathe with: 0..1, twice per turn.
double customWave(double t) {
    // At t = 0 and t = 1 it is 0.5, so the loop joins; it peaks at t = 0.125, and the still phase
    // 0.15 gives about 0.98.
    return (std::sin(2.0 * kGiftTau * t) + 1.0) / 2.0;
}

// Rarities other than these three take the common row.
bool customCommonRow(const QString& rarity) {
    return rarity != QLatin1String("rare") && rarity != QLatin1String("epic") &&
           rarity != QLatin1String("legendary");
}

} // namespace

// ------------------------------------------------------------------ scene

GiftCustomScene GiftCustomScene::resolve(const QJsonObject& gift, const QColor& accent, bool dark,
                                         const QColor& text) {
    GiftCustomScene scene;
    scene.rarity = giftRarity(gift);
    scene.style = giftResolvedStyle(gift);
    scene.id = records::idOf(gift);
    scene.symbol = giftSymbol(gift);
    QList<QColor> colors;
    // Entries that are not strings are skipped, so the first colour is the first readable one,
    // whatever its place in the array.
    for (const QJsonValue& entry : gift.value(QLatin1String("colors")).toArray())
        if (entry.isString()) colors.append(hexColor(records::textOf(entry, textbounds::kName)));
    // The first colour falls back by rarity: a common gift borrows the accent, the three higher
    // ones take a lightened rarity colour. A single listed colour serves as the first, and the
    // second is then darkened from it.
    if (!colors.isEmpty())
        scene.a = colors.first();
    else if (customCommonRow(scene.rarity))
        scene.a = accent;
    else
        scene.a = giftLighten(rarityColor(scene.rarity), 0.12);
    scene.b = colors.size() >= 2 ? colors.at(1) : giftDarken(scene.a, 0.28);
    scene.seed = giftSeed(scene.id);
    scene.dark = dark;
    scene.framed = scene.style.bg != QLatin1String("none");
    // Only an explicit false hides the gift; a missing key is a different value and leaves it
    // drawn.
    scene.object = gift.value(QLatin1String("object")) != QJsonValue(false);
    scene.text = text;
    return scene;
}

// The clock is multiplied by whole numbers throughout, so each motion ends in the pose it began
// with. An unknown name keeps the default upright pose.
GiftMotion GiftMotion::at(const QString& anim, double t) {
    const double a = kGiftTau * t;
    const double w = customWave(t);
    GiftMotion m;
    if (anim == QLatin1String("float")) {
        m.lift = 0.035 * w;
    } else if (anim == QLatin1String("bounce")) {
        // k is 0 on the ground and 1 at the top, six hops per turn of the clock. The gift is
        // largest, 1.03, on the ground and back at 1 when lifted by 0.07.
        const double k = std::abs(std::sin(3 * a));
        m.scale = 1 + 0.03 * (1 - k);
        m.lift = 0.07 * k;
    } else if (anim == QLatin1String("pulse")) {
        m.scale = 1 + 0.06 * w;
    } else if (anim == QLatin1String("swing")) {
        m.turn = 0.12 * std::sin(2 * a);
        m.lift = 0.015 * w;
    } else if (anim == QLatin1String("wobble")) {
        m.turn = 0.08 * std::sin(3 * a);
        m.scale = 1 + 0.04 * std::abs(std::sin(6 * a));
        m.lift = 0.02 * w;
    } else if (anim == QLatin1String("spin")) {
        m.lift = 0.02 * w;
        // The floor keeps the width from reaching zero when the gift is edge on: at t = 0.25 the
        // cosine is 0 and the squeeze stays 0.08.
        m.squeeze = std::max(std::abs(std::cos(a)), 0.08);
    }
    return m;
}

// ------------------------------------------------------------------ painting

double GiftCustomArt::legendaryBorderWidth(double size) {
    // At size 150 the line is 2.7 wide; below about 67 the floor of 1.2 takes over.
    return std::max(0.018 * size, 1.2);
}

namespace {

void paintObject(QPainter& p, const GiftCustomScene& scene, double s, double t, const GiftPicture* picture) {
    const GiftMotion m = GiftMotion::at(scene.style.anim, t);
    // The ground shadow shrinks and fades as the gift rises.
    const double shadowWidth = 0.8 * s * (0.6 - 0.9 * m.lift);
    const double shadowHeight = 0.07 * s;
    // At rest the shadow is 0.48 of the side wide at opacity 0.3; at the top of a bounce, lift
    // 0.07, it is about 0.43 wide at 0.216.
    const double shadowAlpha = std::clamp(0.3 - 1.2 * m.lift, 0.0, 1.0);
    if (shadowWidth > 0 && shadowAlpha > 0)
        giftDrawGroundShade(
            p, QRectF(s / 2.0 - shadowWidth / 2.0, s - 0.085 * s - shadowHeight, shadowWidth, shadowHeight),
            shadowAlpha);
    // Checked after the shadow, so a missing picture still leaves its ground shadow.
    if (!picture) return;
    p.save();
    p.translate(s / 2.0, s / 2.0 - m.lift * s);
    // A turn too small to see is no turn: the picture keeps its sharp upright drawing.
    if (std::abs(m.turn) > 1e-3) p.rotate(m.turn * 180.0 / M_PI);
    // Scaling is set last and so acts first: the gift is squeezed along its own axes, then turned,
    // then lifted. The picture is centred on the origin because all three work about that point.
    p.scale(m.scale * m.squeeze, m.scale);
    picture->paint(p, QRectF(-0.4 * s, -0.4 * s, 0.8 * s, 0.8 * s));
    p.restore();
}

} // namespace

// Paints from back to front: backdrop, rear particles, gift, front particles, border. The save and
// restore around it keep the clip and hints from reaching the caller's painter.
void GiftCustomArt::paintFrame(QPainter& p, const GiftCustomScene& scene, double s, double t,
                               const GiftPicture* picture) {
    p.save();
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double w = customWave(t);
    const bool legendary = scene.rarity == QLatin1String("legendary");
    const bool epic = scene.rarity == QLatin1String("epic");
    const double corner = 0.28 * s;
    if (scene.framed) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, s, s), corner, corner);
        // Intersecting narrows a clip the caller has already set instead of replacing it. Without
        // a frame there is no clip here, so particles and gift may pass the rounded shape.
        p.setClipPath(clip, Qt::IntersectClip);
        GiftBackdrop{scene.style.bg, t, scene.a, scene.b, scene.seed, scene.dark, scene.symbol}.paint(p, s);
    }
    GiftParticles particles{scene.style.fx, t,         scene.a, scene.seed, false, scene.symbol,
                            scene.framed,   scene.text};
    particles.paint(p, s);
    if (scene.object) paintObject(p, scene, s, t, picture);
    // The same particles are painted a second time with only the layer switched, so both layers
    // share one clock and seed.
    particles.front = true;
    particles.paint(p, s);
    if (scene.framed && (legendary || epic)) {
        const double width = legendary ? legendaryBorderWidth(s) : 1.0;
        const QColor color = legendary ? giftAt(QColor::fromRgba(0xFFFFE9A6), 0.75 + 0.25 * w)
                                       : giftAt(giftLighten(scene.a, 0.2), 0.55);
        giftDrawSquareBorder(p, s, corner, width, color);
    }
    p.restore();
}

namespace {

// The opacity breathes between 0.45 and 0.6 for a legendary gift and 0.3 and 0.45 for others,
// passed through giftGlowStep so that it changes in steps, not on every frame.
QColor shadowColor(const GiftCustomScene& scene, double t) {
    const double w = customWave(t);
    const bool legendary = scene.rarity == QLatin1String("legendary");
    return giftAt(scene.a, giftGlowStep(legendary ? 0.45 + 0.15 * w : 0.3 + 0.15 * w, scene.seed));
}

// Both the painted shadow and the halo's bleed are worked out from this blur, so a change here
// moves them together.
double shadowBlur(const GiftCustomScene& scene, double size) {
    return (scene.rarity == QLatin1String("legendary") ? 0.3 : 0.2) * size;
}

// A whole number that onFrame can compare with the last painted one without rounding noise.
int shadowLevel(const GiftCustomScene& scene, double t) {
    return int(std::lround(shadowColor(scene, t).alphaF() * 255));
}

} // namespace

bool GiftCustomArt::castsShadow(const GiftCustomScene& scene, double size) {
    return scene.framed && !customCommonRow(scene.rarity) && size >= 44;
}

// The shadow sits 5 % of the size lower than the square, which is why the bleed in updateShadow
// has the same term.
void GiftCustomArt::paintShadow(QPainter& p, const GiftCustomScene& scene, double size, double t,
                                const QPointF& origin) {
    if (!castsShadow(scene, size)) return;
    // Blurred once per size, colour and blur; the pulse only changes the sprite's opacity.
    giftDrawBlurredRoundedSquare(p, origin + QPointF(0, 0.05 * size), size, 0.28 * size,
                                 shadowSigma(shadowBlur(scene, size)), shadowColor(scene, t));
}

// ------------------------------------------------------------------ the view

GiftCustomArt::GiftCustomArt(const QJsonObject& gift, double size, bool animate, QWidget* parent)
    : QWidget(parent)
    , m_gift(gift)
    , m_size(size)
    , m_animate(animate) {
    // The builder reads the view's members and returns a draw that holds its own copies of scene,
    // size and phase. Changing the view later does not alter a frame already asked for, so such
    // changes must call invalidate.
    m_frame = std::make_unique<AsideFrame>(this, [this](qreal) -> AsideFrame::Draw {
        ++m_paintedFrames;
        // The shadow's part under the square comes with the frame (the halo paints only around it), and
        // so do the parts of the halos beside it that reach into it.
        coverShadow();
        const bool shadow = m_shadow && m_shadow->isPlaced() && m_shadow->isCoveredByTarget();
        return [scene = m_scene, size = m_size, t = phase(), picture = m_picture, shadow,
                lent = Halo::lentTo(coverView())](QPainter& painter) {
            giftPaintUnderSquare(painter, size, scene.framed && giftBackdropOpaque(scene.style.bg),
                                 [&](QPainter& under) {
                                     Halo::paintLent(under, lent, false);
                                     if (shadow) paintShadow(under, scene, size, t, QPointF(0, 0));
                                 });
            paintFrame(painter, scene, size, t, picture);
            Halo::paintLent(painter, lent, true);
        };
    });
    m_picture = new GiftPicture(this);
    connect(m_picture, &GiftPicture::changed, this, [this] {
        dropStill();
        update();
    });
    connect(&AppState::instance(), &AppState::lookChanged, this, [this] {
        resolveScene();
        sync();
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        resolveScene();
        update();
    });
    // Comes last because it reaches dropStill and sync, which use the frame and picture made
    // above.
    setGift(gift);
}

GiftCustomArt::~GiftCustomArt() {
    // The halo is made on the target, not on this view, and its callbacks capture this view, so it
    // must go first.
    delete m_shadow.data();
}

Halo* GiftCustomArt::shadow() const {
    return m_shadow.data();
}

void GiftCustomArt::setShadowHost(QWidget* host) {
    m_shadowHost = host;
    updateShadow();
}

void GiftCustomArt::updateShadow() {
    // A level of −1 means the halo has not painted since this change, and onFrame then leaves it
    // alone.
    m_shadowShown = -1;
    QWidget* target = m_shadowHost ? m_shadowHost.data() : this;
    // A halo is kept only while its target stays the same and a shadow is still cast. Deleting it
    // clears the QPointer, so the test further down sees none and makes a new one.
    if (m_shadow && (m_shadowTarget != target || !castsShadow(m_scene, m_size))) delete m_shadow.data();
    if (!castsShadow(m_scene, m_size)) return;
    // For a rare gift of size 100 the sigma is 12.05, so 30.12 of glow, 5 of downward shift and 2
    // spare round up to 38.
    const int bleed =
        int(std::ceil(kGiftSquareGlowReach * shadowSigma(shadowBlur(m_scene, m_size)) + 0.05 * m_size + 2));
    if (m_shadow) {
        m_shadow->setBleed(bleed);
        coverShadow();
        m_shadow->update();
        return;
    }
    m_shadowTarget = target;
    m_shadow = new Halo(target, bleed, [this](QPainter& painter, const QRectF& square) {
        m_shadowShown = shadowLevel(m_scene, phase());
        paintShadow(painter, m_scene, m_size, phase(), square.topLeft() + placeInShadowTarget());
    });
    m_shadow->setLend([this]() -> Halo::PaintFn {
        return [scene = m_scene, size = m_size, t = phase(),
                offset = placeInShadowTarget()](QPainter& painter, const QRectF& square) {
            paintShadow(painter, scene, size, t, square.topLeft() + offset);
        };
    });
    coverShadow();
}

void GiftCustomArt::onFrame() {
    m_frame->invalidate();
    update();
    if (!m_shadow || !m_shadow->isVisible() || m_shadowShown < 0) return;
    // Inside the square the shadow is repainted with the view; around it only when its pulse shows.
    if (shadowLevel(m_scene, phase()) != m_shadowShown)
        m_shadow->updateBand(2, int(std::ceil(0.28 * m_size)));
}

void GiftCustomArt::setGift(const QJsonObject& gift) {
    m_gift = gift;
    setFixedSize(sizeHint());
    m_picture->setSource(records::idOf(m_gift), records::textOf(m_gift, "emoji", textbounds::kName),
                         m_size * 0.8, records::linkOf(m_gift, "image_url"), devicePixelRatioF());
    // The scene is resolved before sync, so a clock started there already finds the new colours
    // and rarity.
    resolveScene();
    sync();
}

void GiftCustomArt::setArtSize(double size) {
    m_size = size;
    setGift(m_gift);
}

void GiftCustomArt::setAnimate(bool animate) {
    m_animate = animate;
    sync();
}

void GiftCustomArt::resolveScene() {
    const Theme& theme = Theme::current();
    m_scene = GiftCustomScene::resolve(m_gift, accentColor(), theme.isDark(), theme.onSurface);
    dropStill();
    update();
    updateShadow();
}

void GiftCustomArt::dropStill() {
    m_still = QPixmap();
    m_stillPhase = -1;
    m_frame->invalidate();
}

AnimController* GiftCustomArt::clock() {
    if (!m_clock) {
        m_clock = new AnimController(kPeriodMs, this);
        connect(m_clock, &AnimController::changed, this, &GiftCustomArt::onFrame);
    }
    return m_clock;
}

double GiftCustomArt::phase() const {
    return m_clock ? m_clock->value() : kStillPhase;
}

// The halo is asked to repaint outright here, not only when its level changes as in onFrame.
void GiftCustomArt::setPhase(double t) {
    clock()->setValue(t);
    if (m_shadow) m_shadow->update();
}

bool GiftCustomArt::isMoving() const {
    return m_clock && m_clock->isRunning();
}

QSize GiftCustomArt::sizeHint() const {
    const int edge = int(std::ceil(m_size));
    return {edge, edge};
}

// A hidden view stops but keeps its phase and goes on from there when shown; one that may not
// animate is put back to the still phase. coverShadow runs last because it depends on whether the
// clock now runs.
void GiftCustomArt::sync() {
    AnimController* c = clock();
    const bool animates = m_animate && motionEnabled();
    // A picture off screen keeps its place and ticks nothing; one that does not animate stands at the
    // still phase.
    if (animates && m_shown) {
        if (!c->isRunning()) c->repeat();
    } else {
        c->stop();
        m_frame->release();
        if (!animates) c->setValue(kStillPhase);
    }
    coverShadow();
}

// mapTo needs an ancestor, so other targets get no offset.
QPointF GiftCustomArt::placeInShadowTarget() const {
    if (m_shadowTarget == this || !m_shadowTarget->isAncestorOf(this)) return {};
    return mapTo(m_shadowTarget, QPointF());
}

// The host counts only as the direct parent with this view filling it exactly; otherwise the view
// covers just itself.
QWidget* GiftCustomArt::coverView() {
    QWidget* host = m_shadowHost.data();
    return host && parentWidget() == host && geometry() == host->rect() ? host : this;
}

void GiftCustomArt::coverShadow() {
    QWidget* cover = coverView();
    Halo::setCover(cover, isMoving());
    // Only a picture that fills the whole target can hold the shadow's part under it.
    if (m_shadow) m_shadow->setCoveredByTarget(isMoving() && m_shadowTarget == cover);
}

void GiftCustomArt::showEvent(QShowEvent*) {
    m_shown = true;
    sync();
}

void GiftCustomArt::hideEvent(QHideEvent*) {
    m_shown = false;
    sync();
}

void GiftCustomArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double t = phase();
    if (isMoving()) {
        m_frame->paint(p);
        return;
    }
    makeStill(t);
    p.drawPixmap(0, 0, m_still);
}

void GiftCustomArt::makeStill(double t) {
    const double ratio = devicePixelRatioF();
    // Scene and size are not compared, so whatever changes them must call dropStill, as
    // resolveScene does.
    if (!m_still.isNull() && m_stillPhase == t && m_still.devicePixelRatio() == ratio) return;
    const QSize edge = sizeHint() * ratio;
    m_still = QPixmap(edge);
    m_still.setDevicePixelRatio(ratio);
    m_still.fill(Qt::transparent);
    QPainter still(&m_still);
    ++m_paintedFrames;
    paintFrame(still, m_scene, m_size, t, m_picture);
    m_stillPhase = t;
}

void GiftCustomArt::prepareStill() {
    // A picture that moves once shown draws a first frame, so what its frames are drawn from is made now.
    if ((m_animate && motionEnabled()) || isMoving()) {
        m_frame->prepare();
        return;
    }
    makeStill(phase());
}
