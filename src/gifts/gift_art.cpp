/*
 * Draws a gift as a rounded square with a picture on it, in one of four looks that rebuild picks.
 * While the clock runs, its ticks reach onFrame and paintEvent hands the painting to m_frame; at
 * rest it copies the cached m_still. Both end in paintAt, which draws the look for a phase t. The
 * custom look is left to a child view with its own clock. A halo casts the glow around the square,
 * from the same artGlow as the part drawn under it. A change to what is drawn must go through
 * dropStill, or the old picture stays.
 */
#include "gifts/gift_art.h"
#include "core/app_state.h"
#include "core/record_readers.h"
#include "gifts/gift_art_painters.h"
#include "gifts/gift_backdrop.h"
#include "gifts/gift_custom_art.h"
#include "gifts/gift_image.h"
#include "gifts/gift_record.h"
#include "gifts/gift_style.h"
#include "ui/anim_clock.h"
#include "ui/aside_frames.h"
#include "ui/halo.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"
#include "ui/ui_text.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kArtPi = std::numbers::pi;
constexpr int kArtCycleMs = 6000;
// Plain gifts smaller than this stand still: catalogue tiles show many of them at once.
constexpr double kArtPlainMotionSize = 90;

double artPulse(double t) {
    return (std::sin(4 * kArtPi * t) + 1) / 2;
}

QRectF artSquare(double size) {
    return QRectF(0, 0, size, size);
}

// The square filled with a fill that does not move: drawn once per fill and size, then copied.
void fillStillSquare(QPainter& p, const QPainterPath& square, const QGradient& fill, double size,
                     const char* kind) {
    // The key must name all that the picture depends on. The stops give the colours but not the
    // gradient's type or points, so kind stands for its geometry: a new fill shape needs a new
    // kind.
    QString key =
        QLatin1String("artSquare|") + QLatin1String(kind) + QLatin1Char('|') + QString::number(size);
    for (const QGradientStop& stop : fill.stops())
        key += QLatin1Char('|') + QString::number(stop.first) + QLatin1Char(':') +
               QString::number(stop.second.rgba(), 16);
    giftDrawStill(p, key, QSizeF(size, size), [&](QPainter& layer) { layer.fillPath(square, fill); });
}

// Spreads the colours evenly, so three land at 0, 0.5 and 1. A single colour sits at 0, which
// avoids dividing by n - 1 = 0.
QGradientStops artStops(const QList<QColor>& colours) {
    QGradientStops stops;
    const int n = int(colours.size());
    for (int i = 0; i < n; ++i)
        stops.append({n == 1 ? 0.0 : double(i) / (n - 1), colours[i]});
    return stops;
}

// The unique gift's number: a number or a text, nothing otherwise.
QString uniqueNumber(const QJsonObject& unique) {
    const QJsonValue no = unique.value(QLatin1String("no"));
    if (no.isDouble()) return serverValueText(no);
    return records::textOf(no, textbounds::kName).trimmed();
}

// The glow the square casts: a blurred copy of it, moved down, pulsing with the clock.
struct ArtGlow {
    QColor color; // the pulse is in its alpha
    double offset = 0;
    double blur = 0; // a blur radius, as for a box shadow
};

// The glow of a look at pulse d, for the colour and unique looks only.
std::optional<ArtGlow> artGlow(GiftArt::Look look, const QJsonObject& gift,
                               const std::optional<QJsonObject>& unique, double size, double d) {
    const qint64 seed = giftSeed(records::idOf(gift));
    if (look == GiftArt::Look::Unique) {
        const QList<QColor> colours = giftUniqueColours(unique.value_or(QJsonObject()), accentColor());
        return ArtGlow{giftAt(colours.value(0), giftGlowStep(0.45 + 0.15 * d, seed)), 0.04 * size,
                       0.28 * size};
    }
    if (look != GiftArt::Look::Colour) return std::nullopt;
    const QList<QColor> colours = giftArtColours(gift, accentColor());
    const QColor second = colours.size() > 1 ? colours.at(1) : colours.value(0);
    // The pulse d enters through the alpha alone; offset and blur follow from size and rarity, so
    // a halo measured at one d fits the others. A legendary gift of 100 has offset 5 and blur 32,
    // and the strength given to giftGlowStep runs from 0.45 to 0.70.
    if (giftRarity(gift) == QLatin1String("legendary"))
        return ArtGlow{giftAt(second, giftGlowStep(0.45 + 0.25 * d, seed)), 0.05 * size, 0.32 * size};
    return ArtGlow{giftAt(second, giftGlowStep(0.3 + 0.1 * d, seed)), 0.05 * size, 0.2 * size};
}

// How far past the square a glow reaches.
int glowBleed(const ArtGlow& glow) {
    return int(std::ceil(kGiftSquareGlowReach * blurSigma(glow.blur) + glow.offset + 2));
}

int glowLevel(const ArtGlow& glow) {
    return int(std::lround(glow.color.alphaF() * 255));
}

// The glow of a square of side `size` whose top left is at `origin`.
void paintArtGlow(QPainter& painter, const QPointF& origin, double size, const ArtGlow& glow) {
    // The sprite is blurred once per size, colour and blur; the pulse only changes its opacity.
    giftDrawBlurredRoundedSquare(painter, origin + QPointF(0, glow.offset), size, 0.28 * size,
                                 blurSigma(glow.blur), glow.color);
}

// The unique gift's number at the square's top right, on a soft shadow. Shadow and text are drawn once per
// label, size and ratio into one picture (its width kept with it), so a frame neither lays text out nor
// blurs anything.
void paintNumberLabel(QPainter& p, const QString& label, double size) {
    const QFont font = uiFont(0.085 * size, 900);
    const qreal ratio = paintTargetRatio(p);
    const double sigma = blurSigma(6);
    const int reach = blurReach(sigma);
    const QByteArray key = "giftnolabel:" + label.toUtf8() + ',' + QByteArray::number(font.pixelSize()) +
                           ',' + QByteArray::number(0.085 * size) + ',' + QByteArray::number(ratio);
    const QImage picture = cachedBlurPicture(key, [&]() -> QImage {
        const QFontMetricsF metrics(font);
        const QSizeF box(metrics.horizontalAdvance(label), metrics.height());
        const QSizeF area(box.width() + 2 * reach, box.height() + 2 * reach);
        const QSize pixels(int(std::ceil(area.width() * ratio)), int(std::ceil(area.height() * ratio)));
        QImage mask(pixels, QImage::Format_Alpha8);
        if (mask.isNull()) return {};
        mask.fill(0);
        {
            QPainter m(&mask);
            m.scale(ratio, ratio);
            m.setFont(font);
            m.setPen(Qt::black);
            m.drawText(QRectF(QPointF(reach, reach), box), Qt::AlignLeft | Qt::AlignTop, label);
        }
        blurAlphaMask(mask, sigma * ratio);
        QImage out = tintAlphaMask(mask, Qt::black);
        out.setDevicePixelRatio(ratio);
        {
            QPainter t(&out);
            t.setFont(font);
            t.setPen(giftAt(Qt::white, 0.92));
            t.drawText(QRectF(QPointF(reach, reach), box), Qt::AlignLeft | Qt::AlignTop, label);
        }
        // The picture's own width is rounded up and holds both margins, so the exact advance
        // travels with it; 17 digits bring a double back unchanged.
        out.setText(QStringLiteral("advance"), QString::number(box.width(), 'g', 17));
        return out;
    });
    if (picture.isNull()) return;
    const double width = picture.text(QStringLiteral("advance")).toDouble();
    // The picture starts reach before the text on both axes, so reach is taken off again. At size
    // 200 the label ends 14 short of the right edge and its box starts 12 below the top.
    p.drawImage(QPointF(size - 0.07 * size - width - reach, 0.06 * size - reach), picture);
}

} // namespace

GiftArt::GiftArt(const QJsonObject& gift, double size, bool animate, std::optional<QJsonObject> unique,
                 QWidget* parent)
    : QWidget(parent)
    , m_gift(gift)
    , m_unique(std::move(unique))
    , m_size(size)
    , m_animate(animate) {
    setObjectName(QStringLiteral("giftArt"));
    // Phase, glow and lent halos are fixed when the drawing is asked for, so that the layers of
    // one frame show the same moment. The order matters: lent halos and glow under the square,
    // then the square itself, then the second pass of the lent halos over it.
    m_frame = std::make_unique<AsideFrame>(this, [this](qreal) -> AsideFrame::Draw {
        const double t = phase();
        // The glow's part under the square comes with the frame (the halo paints only around it).
        std::optional<ArtGlow> glow;
        if (m_glow && m_glow->isPlaced() && m_glow->isCoveredByTarget())
            glow = artGlow(m_look, m_gift, m_unique, m_size, artPulse(t));
        const bool opaque = m_look == Look::Colour || m_look == Look::Unique;
        return [this, t, glow, opaque, lent = Halo::lentTo(this)](QPainter& painter) {
            giftPaintUnderSquare(painter, m_size, opaque, [&](QPainter& under) {
                Halo::paintLent(under, lent, false);
                if (glow) paintArtGlow(under, QPointF(0, 0), m_size, *glow);
            });
            paintAt(painter, t);
            Halo::paintLent(painter, lent, true);
        };
    });
    m_picture = new GiftPicture(this);
    connect(m_picture, &GiftPicture::changed, this, [this] {
        dropStill();
        update();
    });
    connect(&AppState::instance(), &AppState::lookChanged, this, [this] {
        dropStill();
        sync();
        update();
        if (m_glow) m_glow->update();
    });
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
        dropStill();
        update();
        if (m_glow) m_glow->update();
    });
    // Comes last: rebuild already uses m_picture, and m_frame through dropStill.
    rebuild();
}

GiftArt::~GiftArt() = default;

void GiftArt::setGift(const QJsonObject& gift, std::optional<QJsonObject> unique) {
    m_gift = gift;
    m_unique = std::move(unique);
    rebuild();
}

void GiftArt::setArtSize(double size) {
    m_size = size;
    rebuild();
}

void GiftArt::setAnimate(bool animate) {
    m_animate = animate;
    if (m_custom) m_custom->setAnimate(animate);
    sync();
}

// m_clock holds the phase once it exists, even when stopped; m_stillPhase serves until then and
// seeds the clock in sync.
double GiftArt::phase() const {
    if (m_custom) return m_custom->phase();
    return m_clock ? m_clock->value() : m_stillPhase;
}

void GiftArt::setPhase(double t) {
    if (m_custom) {
        m_custom->setPhase(t);
        return;
    }
    m_stillPhase = t;
    if (m_clock) m_clock->setValue(t);
    dropStill();
    update();
    if (m_glow) m_glow->update();
}

bool GiftArt::isMoving() const {
    if (m_custom) return m_custom->isMoving();
    return m_clock && m_clock->isRunning();
}

QSize GiftArt::sizeHint() const {
    const int edge = int(std::ceil(m_size));
    return {edge, edge};
}

// Redoes what is derived from the gift or the size, so setGift and setArtSize just store and call
// it. The look is picked in order: a unique record wins even over a custom style, then comes the
// custom style, then common gifts are plain; what is left, legendary included, gets the colour
// look.
void GiftArt::rebuild() {
    setFixedSize(sizeHint());
    if (m_unique)
        m_look = Look::Unique;
    else if (giftHasCustomStyle(m_gift))
        m_look = Look::Custom;
    else if (giftRarity(m_gift) == QLatin1String("common"))
        m_look = Look::Plain;
    else
        m_look = Look::Colour;

    if (m_look == Look::Custom) {
        if (!m_custom) {
            m_custom = new GiftCustomArt(m_gift, m_size, m_animate, this);
            // Its shadow goes past this square, so it is cast beside this view rather than inside it.
            m_custom->setShadowHost(this);
            // Qt does not show a child added to a parent that is already visible, so it is shown
            // by hand.
            m_custom->show();
        } else {
            m_custom->setGift(m_gift);
            m_custom->setArtSize(m_size);
            m_custom->setAnimate(m_animate);
        }
        m_custom->setGeometry(rect());
    } else if (m_custom) {
        delete m_custom;
        // phase, setPhase, isMoving and prepareStill hand over to m_custom whenever it is set, so
        // it must be null for the other looks.
        m_custom = nullptr;
    }

    // The custom picture loads its own; this one would only fetch it twice.
    const QJsonValue url = m_look == Look::Custom ? QJsonValue() : m_gift.value(QLatin1String("image_url"));
    m_picture->setSource(records::idOf(m_gift), records::textOf(m_gift, "emoji", textbounds::kName),
                         m_size * 0.8, records::linkOf(url), devicePixelRatioF());
    dropStill();
    updateGlow();
    sync();
    update();
}

// Whether motion is allowed, leaving aside whether the view is shown; prepareStill needs that
// answer for a view still hidden. A plain gift of 89 stands still and one of 90 moves.
bool GiftArt::willMove() const {
    if (!m_animate || !motionEnabled()) return false;
    if (m_look == Look::Custom) return false; // the custom picture runs its own clock
    return m_look != Look::Plain || m_size >= kArtPlainMotionSize;
}

bool GiftArt::shouldMove() const {
    return m_shown && willMove();
}

// Brings clock, cover and glow in line with shouldMove. Repeated calls do no harm, since a running
// clock is not restarted. The clock is made at the first need and then kept, so a view that has
// not moved yet has none.
void GiftArt::sync() {
    const bool move = shouldMove();
    if (move && !m_clock) {
        m_clock = new AnimController(kArtCycleMs, this);
        m_clock->setValue(m_stillPhase);
        // Connected after setValue, so setting the starting phase does not run onFrame.
        connect(m_clock, &AnimController::changed, this, &GiftArt::onFrame);
    }
    // A custom picture holds the halos beside this view itself.
    if (m_look != Look::Custom) Halo::setCover(this, move);
    if (!m_clock) return;
    if (m_glow) m_glow->setCoveredByTarget(move);
    if (move && !m_clock->isRunning()) {
        m_clock->repeat();
    } else if (!move && m_clock->isRunning()) {
        // It stays drawn at the phase where it stopped.
        m_clock->stop();
        m_stillPhase = m_clock->value();
        dropStill();
        m_frame->release();
        update();
    }
}

// Clears both caches without asking for a repaint: the callers follow with update(), and makeStill
// fills m_still again at the next still paint.
void GiftArt::dropStill() {
    m_still = QPixmap();
    m_frame->invalidate();
}

Halo* GiftArt::glow() const {
    return m_glow.data();
}

void GiftArt::onFrame() {
    m_frame->invalidate();
    update();
    // m_glowShown below 0 means the halo has not painted since updateGlow, which has already asked
    // it to repaint.
    if (!m_glow || !m_glow->isVisible() || m_glowShown < 0) return;
    // Inside the square the glow is repainted with the view; around it only when its pulse shows.
    const std::optional<ArtGlow> glow = artGlow(m_look, m_gift, m_unique, m_size, artPulse(phase()));
    if (glow && glowLevel(*glow) != m_glowShown) m_glow->updateBand(2, int(std::ceil(0.28 * m_size)));
}

void GiftArt::updateGlow() {
    m_glowShown = -1;
    // The reach does not pulse: it is the widest the glow gets.
    const std::optional<ArtGlow> widest = artGlow(m_look, m_gift, m_unique, m_size, 1);
    if (!widest) {
        delete m_glow.data();
        return;
    }
    if (!m_glow) {
        m_glow = new Halo(this, glowBleed(*widest), [this](QPainter& painter, const QRectF& target) {
            paintGlow(painter, target.topLeft());
        });
        // The lent painter carries copies of the glow and the size, so it paints the moment it was
        // lent at and does not read this view later.
        m_glow->setLend([this]() -> Halo::PaintFn {
            const std::optional<ArtGlow> glow = artGlow(m_look, m_gift, m_unique, m_size, artPulse(phase()));
            if (!glow) return {};
            return [glow = *glow, size = m_size](QPainter& painter, const QRectF& target) {
                paintArtGlow(painter, target.topLeft(), size, glow);
            };
        });
    } else {
        m_glow->setBleed(glowBleed(*widest));
    }
    m_glow->setCoveredByTarget(shouldMove());
    m_glow->update();
}

void GiftArt::paintGlow(QPainter& painter, const QPointF& origin) const {
    const std::optional<ArtGlow> glow = artGlow(m_look, m_gift, m_unique, m_size, artPulse(phase()));
    if (!glow) return;
    // Records the strength painted around the square, for onFrame to compare with the next pulse.
    m_glowShown = glowLevel(*glow);
    paintArtGlow(painter, origin, m_size, *glow);
}

void GiftArt::showEvent(QShowEvent*) {
    // This view's clock runs only between show and hide, so a hidden gift asks for no frames.
    m_shown = true;
    sync();
}

void GiftArt::hideEvent(QHideEvent*) {
    m_shown = false;
    sync();
}

void GiftArt::paintEvent(QPaintEvent*) {
    if (m_look == Look::Custom) return;
    QPainter p(this);
    if (isMoving()) {
        m_frame->paint(p);
        return;
    }
    makeStill(paintTargetRatio(p));
    p.drawPixmap(0, 0, m_still);
}

void GiftArt::makeStill(qreal ratio) {
    // The picture stays good until dropStill clears it or the view is painted at another pixel
    // ratio, as after a move to another screen.
    if (!m_still.isNull() && m_still.devicePixelRatio() == ratio) return;
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    QPixmap still(pixels);
    still.setDevicePixelRatio(ratio);
    still.fill(Qt::transparent);
    QPainter sp(&still);
    paintAt(sp, phase());
    // Ended before the pixmap is shared with m_still, so no painter is active on it by then.
    sp.end();
    m_still = still;
}

void GiftArt::prepareStill() {
    if (m_custom) {
        m_custom->prepareStill();
        return;
    }
    // A view that will move draws a first frame, so what its frames are drawn from is made now.
    if (willMove() || isMoving()) {
        m_frame->prepare();
        return;
    }
    makeStill(std::max<qreal>(1.0, devicePixelRatioF()));
}

void GiftArt::paintAt(QPainter& painter, double t) const {
    // The frame paints lent halos with the same painter afterwards, so hints and clips set for the
    // look must not outlast it.
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    switch (m_look) {
    case Look::Plain:
        paintPlain(painter, t);
        break;
    case Look::Colour:
        paintColour(painter, t);
        break;
    case Look::Unique:
        paintUnique(painter, t);
        break;
    case Look::Custom:
        break;
    }
    painter.restore();
}

// lift is a fraction of the size and angle is in radians. At size 100 a lift of 0 gives a shadow
// 49.6 wide at opacity 0.32; a lift of 0.035 narrows it to about 47.1 at 0.278. The shadow stays
// on the ground, since the shift upwards begins after it is drawn.
void GiftArt::paintObject(QPainter& p, double lift, double angle, double scale) const {
    const double size = m_size;
    // The shadow shrinks and fades as the gift rises.
    const double shadowW = (0.62 - 0.9 * lift) * 0.8 * size;
    const double shadowH = 0.07 * size;
    if (shadowW > 0)
        giftDrawGroundShade(p,
                            QRectF(size / 2 - shadowW / 2, size - 0.085 * size - shadowH, shadowW, shadowH),
                            std::clamp(0.32 - 1.2 * lift, 0.0, 1.0));
    const double edge = 0.8 * size;
    p.save();
    p.translate(size / 2, size / 2 - lift * size);
    if (angle != 0) p.rotate(angle * 180 / kArtPi);
    if (scale != 1) p.scale(scale, scale);
    m_picture->paint(p, QRectF(-edge / 2, -edge / 2, edge, edge));
    p.restore();
}

void GiftArt::paintPlain(QPainter& p, double t) const {
    const double size = m_size;
    const Theme& theme = Theme::current();
    const bool dark = theme.isDark();
    QRadialGradient fill(QPointF(0.5 * size, 0.325 * size), 0.9 * size);
    fill.setColorAt(0, giftAt(theme.onSurface, dark ? 0.12 : 0.04));
    fill.setColorAt(1, giftAt(theme.onSurface, dark ? 0.05 : 0.08));
    const QPainterPath square = roundedPath(artSquare(size), Corners::all(0.28 * size));
    p.fillPath(square, fill);
    p.save();
    p.setClipPath(square, Qt::IntersectClip);
    paintObject(p, 0.012 * artPulse(t));
    p.restore();
}

void GiftArt::paintColour(QPainter& p, double t) const {
    const double size = m_size;
    const QString rarity = giftRarity(m_gift);
    const QList<QColor> colours = giftArtColours(m_gift, accentColor());
    const double d = artPulse(t);
    const double s = std::sin(4 * kArtPi * t);
    const double a = 2 * kArtPi * t;
    const bool legendary = rarity == QLatin1String("legendary");
    const bool epic = rarity == QLatin1String("epic");

    QGradient fill;
    // The two ends are opposite points on a circle: at t = 0 the fill runs from right to left, at
    // 0.25 from bottom to top. One full turn per cycle makes the end meet the start.
    if (epic) {
        // Turns once per cycle.
        fill = QLinearGradient(QPointF((0.5 + 0.5 * std::cos(a)) * size, (0.5 + 0.5 * std::sin(a)) * size),
                               QPointF((0.5 - 0.5 * std::cos(a)) * size, (0.5 - 0.5 * std::sin(a)) * size));
    } else if (legendary) {
        fill = QRadialGradient(
            QPointF((0.5 + 0.125 * std::cos(a)) * size, (0.35 + 0.05 * std::sin(a)) * size), size);
    } else {
        fill = QLinearGradient(QPointF(0, 0), QPointF(size, size));
    }
    fill.setStops(artStops(colours));
    const QPainterPath square = roundedPath(artSquare(size), Corners::all(0.28 * size));
    // These two fills move with t, so a cached square would soon be stale; the diagonal one is the
    // same at each phase.
    if (epic || legendary)
        p.fillPath(square, fill);
    else
        fillStillSquare(p, square, fill, size, "diagonal");

    const qint64 seed = giftSeed(records::idOf(m_gift));
    p.save();
    p.setClipPath(square, Qt::IntersectClip);
    GiftFx{t, rarity, seed}.paint(p, artSquare(size).size());
    const double lift = (epic ? 0.035 : 0.03) * d;
    // Legendary gifts scale between 0.97 and 1.03 on the same sine as the lift, so they are
    // largest when highest; epic ones sway by 0.06 radians, about 3.4 degrees, each way.
    paintObject(p, lift, epic ? 0.06 * std::sin(a) : 0, legendary ? 1 + 0.03 * s : 1);
    GiftFront{t, rarity, seed}.paint(p, artSquare(size).size());
    p.restore();

    if (legendary) {
        // Drawn after restore, so the clip to the square cannot trim the border. Its width is 2 at
        // size 100, but at 40 it is held at 1.2 instead of 0.8.
        giftDrawSquareBorder(p, size, 0.28 * size, std::max(0.02 * size, 1.2), QColor::fromRgba(0xFFFFE9A6));
    }
}

void GiftArt::paintUnique(QPainter& p, double t) const {
    const double size = m_size;
    const QJsonObject unique = m_unique.value_or(QJsonObject());
    const QList<QColor> colours = giftUniqueColours(unique, accentColor());
    const QColor c0 = colours.value(0);
    const QColor c1 = colours.size() > 1 ? colours.value(1) : c0;
    const double d = artPulse(t);

    QRadialGradient fill(QPointF(0.5 * size, 0.45 * size), 0.95 * size);
    const QColor light =
        QColor::fromRgbF(c0.redF() + (1 - c0.redF()) * 0.22, c0.greenF() + (1 - c0.greenF()) * 0.22,
                         c0.blueF() + (1 - c0.blueF()) * 0.22, c0.alphaF());
    fill.setColorAt(0, light);
    fill.setColorAt(0.45, c0);
    fill.setColorAt(1, c1);
    const QPainterPath square = roundedPath(artSquare(size), Corners::all(0.28 * size));
    fillStillSquare(p, square, fill, size, "unique");

    QString symbol =
        records::textOf(records::mapOf(unique.value(QLatin1String("pattern"))), "symbol", textbounds::kName)
            .trimmed();
    // The fallback also feeds the seed of GiftFront below, so it is settled before either use.
    if (symbol.isEmpty()) symbol = QStringLiteral("✦");
    p.save();
    p.setClipPath(square, Qt::IntersectClip);
    PatternRings{t, symbol, size}.paint(p);
    paintObject(p, 0.015 + 0.015 * d);
    // The rarity passed is fixed, whatever the gift's own; the seed comes from the symbol, so
    // gifts with the same symbol share it.
    GiftFront{t, QStringLiteral("legendary"), giftSeed(symbol)}.paint(p, artSquare(size).size());
    const QString number = uniqueNumber(unique);
    if (!number.isEmpty() && size >= 90) paintNumberLabel(p, QStringLiteral("#") + number, size);
    p.restore();
}
