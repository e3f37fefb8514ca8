/*
 * Draws a sealed time capsule that counts down to its opening moment, then plays an opening
 * animation and calls back. A timer refreshes the countdown and notices the deadline, while three
 * animations drive the idle motion, the opening and the slide of the countdown text. Animation
 * frames lead to a repaint, and paintEvent works out the picture from the stored values, the dates
 * and the clock. Time is read through now(), so a test clock moves the countdown, the progress and
 * the deadline together.
 */
#include "conversation/capsule_card.h"

#include "media/effect_particles.h"
#include "media/message_media.h"
#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// One clock shared by all cards, created on first use. While it is empty, now() falls back to the
// system time.
CapsuleSealed::Clock& clockOverride() {
    static CapsuleSealed::Clock clock;
    return clock;
}

// Read when a card is built, so a change affects only cards made later. It covers the opening and
// the timer, not the idle loop or the text slide.
double g_timeScale = 1.0;

int scaled(int ms) {
    // Never below 1 ms: a tiny scale would otherwise round to 0, and a QTimer with interval 0
    // fires on every pass of the event loop.
    return std::max(1, int(std::lround(ms * g_timeScale)));
}

QColor white(double opacity) {
    QColor c(Qt::white);
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

constexpr double kCapsuleRowHeight = 56;
constexpr double kBoxHeight = 44;
constexpr double kCaptionHeight = 16;

} // namespace

// ---------------------------------------------------------------- ring and sparks

void CapsuleRing::paint(QPainter& p, const QRectF& box, double progress, double t) {
    // The inset of 2.5 leaves room for half of the pen's width of 3. A box of 56 gives r = 25.5
    // and an outer edge at 27, one unit inside the box.
    const double r = box.width() / 2 - 2.5;
    const QPointF c = box.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(white(0.15), 3));
    p.drawEllipse(c, r, r);
    if (progress > 0) {
        // Qt's conical gradient runs counter-clockwise from 3 o'clock; negate to turn with t clockwise.
        QConicalGradient sweep(c, -qRadiansToDegrees(t * 2 * M_PI));
        sweep.setColorAt(0, QColor(0xFFFFD1E8));
        sweep.setColorAt(0.5, Qt::white);
        // The same colour at both ends keeps a seam from showing where the gradient closes.
        sweep.setColorAt(1, QColor(0xFFFFD1E8));
        QPen pen(QBrush(sweep), 3);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // drawArc counts in sixteenths of a degree, counter-clockwise from 3 o'clock. 90 * 16 is
        // the top, and the negative span runs clockwise: progress 0.25 gives -1440 and ends at 3
        // o'clock.
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90 * 16,
                  -int(std::lround(progress * 360 * 16)));
    }
    // Finds the arc's end in painter coordinates, where y points down: progress 0.25 gives angle
    // 0, right of the centre. At progress 0 the dot is still drawn, at the top.
    const double angle = progress * 2 * M_PI - M_PI / 2;
    const QPointF head(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
    // A dot of radius 3.2 blurred with sigma 2.
    QRadialGradient dot(head, 3.2 + 4);
    dot.setColorAt(0, Qt::white);
    // The stop is about 0.27 of the radius 7.2, so the dot is solid for 1.92 units and then fades
    // out.
    dot.setColorAt(3.2 / 7.2 * 0.6, Qt::white);
    dot.setColorAt(1, white(0));
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(head, 7.2, 7.2);
    p.restore();
}

void CapsuleSparks::paint(QPainter& p, QSizeF size, double t, double burst) {
    // The fixed seed repeats the same numbers on every paint, which keeps each spark in its place
    // between frames. The order of the draws below matters too: one more or fewer would shift the
    // sparks that follow.
    QRandomGenerator random(7);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        const double x = random.generateDouble();
        const double y = random.generateDouble();
        // The speed is a whole number so the twinkle joins up when t wraps from 1 to 0; a fraction
        // would make it jump.
        const double speed = random.bounded(2) == 0 ? 1 : 2;
        const double phase = random.generateDouble();
        const double s = std::sin(M_PI * std::fmod(speed * t + phase, 1.0));
        const double g = s * s;
        const double px = x * size.width();
        const double py = y * size.height();
        // The burst pushes sparks away from (28, 28), the centre of the ring of 56 in the
        // content's corner. At full burst a spark at x = 128 moves to 128 + 100 * 0.6 = 188.
        const QPointF centre(px + (px - 28) * burst * 0.6, py + (py - 28) * burst * 0.6);
        const double radius = 1.2 + 1.8 * g + 2 * burst;
        p.setBrush(white((0.2 + 0.6 * g) * (1 - 0.7 * burst)));
        p.drawEllipse(centre, radius, radius);
    }
    p.restore();
}

// ---------------------------------------------------------------- card

void CapsuleSealed::setClockForTests(Clock clock) {
    clockOverride() = std::move(clock);
}

void CapsuleSealed::setTimeScaleForTests(double scale) {
    g_timeScale = scale > 0 ? scale : 1.0;
}

QDateTime CapsuleSealed::now() {
    return clockOverride() ? clockOverride()() : QDateTime::currentDateTime();
}

CapsuleSealed::CapsuleSealed(const QDateTime& openAt, const QDateTime& sentAt, std::function<void()> onOpen,
                             QWidget* parent)
    : QWidget(parent)
    , m_openAt(openAt)
    , m_sentAt(sentAt)
    , m_onOpen(std::move(onOpen))
    , m_loop(new QVariantAnimation(this))
    , m_open(new QVariantAnimation(this))
    , m_swap(new QVariantAnimation(this))
    , m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("capsuleSealed"));
    // Set before the timer starts, so the first tick slides the text only if it has really
    // changed.
    m_shownLeft = left();

    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(kLoopMs);
    m_loop->setLoopCount(-1);
    connect(m_loop, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_loopValue = v.toDouble();
        update();
    });
    // The idle motion is decided once, when the card starts.
    if (motionEnabled()) m_loop->start();

    m_open->setStartValue(0.0);
    m_open->setEndValue(1.0);
    m_open->setDuration(scaled(kOpenMs));
    connect(m_open, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_openValue = v.toDouble();
        update();
    });
    // With motion on, the owner's callback waits for the end of the opening animation.
    connect(m_open, &QVariantAnimation::finished, this, &CapsuleSealed::finishOpening);

    m_swap->setStartValue(0.0);
    m_swap->setEndValue(1.0);
    m_swap->setDuration(250);
    connect(m_swap, &QVariantAnimation::valueChanged, this, [this] { update(); });

    // The first check comes one interval after construction, so a card whose moment has already
    // passed also opens from a tick and not from the constructor.
    m_timer->setInterval(scaled(1000));
    connect(m_timer, &QTimer::timeout, this, &CapsuleSealed::tick);
    m_timer->start();
}

bool CapsuleSealed::idleMoving() const {
    return m_loop->state() == QAbstractAnimation::Running;
}

double CapsuleSealed::openValue() const {
    return m_openValue;
}

void CapsuleSealed::setFrameForTests(double loop, double open) {
    m_loopValue = loop;
    m_openValue = open;
    update();
}

QString CapsuleSealed::title() const {
    // The wording follows the opening animation, not the deadline. With motion off the value stays
    // at 0, so the sealed wording remains; status() works the same way.
    return m_openValue > 0 ? QStringLiteral("Открывается…") : QStringLiteral("Капсула времени");
}

QString CapsuleSealed::status() const {
    return m_openValue > 0 ? QStringLiteral("печать снята") : QStringLiteral("запечатана");
}

QString CapsuleSealed::left() const {
    return media::_capsuleLeft(now().msecsTo(m_openAt));
}

double CapsuleSealed::progress() const {
    const qint64 total = m_sentAt.secsTo(m_openAt);
    // Equal or reversed dates count as complete, which also avoids dividing by zero. Otherwise
    // whole seconds are compared: 25 elapsed out of 100 gives 0.25, and a clock before the sending
    // time is held at 0.
    if (total <= 0) return 1;
    const qint64 elapsed = m_sentAt.secsTo(now());
    return std::clamp(double(elapsed) / double(total), 0.0, 1.0);
}

QString CapsuleSealed::percent() const {
    // Rounding can show "100%" shortly before the capsule opens: 0.996 already does.
    return QString::number(std::lround(progress() * 100)) + QLatin1Char('%');
}

QString CapsuleSealed::caption() const {
    return QStringLiteral("Откроется ") + media::_capsuleDate(m_openAt);
}

QSize CapsuleSealed::sizeHint() const {
    // The rows and gaps add up to 56 + 12 + 44 + 8 + 16 = 136. paintEvent uses the same gaps of 12
    // and 8, so a change there must be made here as well.
    const double inner = kCapsuleRowHeight + 12 + kBoxHeight + 8 + kCaptionHeight;
    return {kWidth + 2 * kGlowMargin, int(std::ceil(inner)) + 2 * kPadding + 2 * kGlowMargin};
}

void CapsuleSealed::tick() {
    // The flag is set before anything else happens, because the timer goes on ticking after the
    // deadline; without it every later tick would open the capsule again.
    if (!m_opened && now().msecsTo(m_openAt) <= 0) {
        m_opened = true;
        Haptics::medium();
        if (motionEnabled())
            m_open->start();
        else if (m_onOpen)
            m_onOpen();
    }
    const QString text = left();
    // The slide restarts only when the text differs, so a countdown that stays the same for
    // several ticks does not flicker. Stopping first makes a running slide begin again from 0.
    if (text != m_shownLeft) {
        m_shownLeft = text;
        m_swap->stop();
        m_swap->start();
    }
    update();
}

void CapsuleSealed::finishOpening() {
    Haptics::heavy();
    if (m_onOpen) m_onOpen();
}

void CapsuleSealed::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double theta = m_loopValue * 2 * M_PI;
    const double o = m_openValue;
    // The opening has two phases. Up to 0.7 the emoji shakes with a swing growing towards 6 units,
    // then the shake stops and burst runs from 0 to 1: an opening value of 0.85 gives a burst of
    // 0.5.
    const double shake = o < 0.7 ? std::sin(60 * o) * 6 * (o / 0.7) : 0;
    const double burst = o >= 0.7 ? std::clamp((o - 0.7) / 0.3, 0.0, 1.0) : 0;

    const QRectF card(kGlowMargin, kGlowMargin, kWidth, height() - 2 * kGlowMargin);
    const Corners corners = Corners::all(18);
    // One pre-blurred glow per blur step, faded by the painter: no new blur for every pulse of the glow.
    p.save();
    // The glow pulses twice per loop, between 0.20 and 0.50 at rest and up to 0.90 at full burst.
    p.setOpacity(std::clamp(0.15 * std::sin(2 * theta) + 0.35 + 0.4 * burst, 0.0, 1.0));
    // Rounded to even numbers from 18 to 38, so the opening needs only a few different blurs: a
    // burst of 0.33 gives 24.6, which becomes 24.
    const double blur = std::round((18 + 20 * burst) / 2) * 2;
    paintShadow(p, card, corners, BoxShadow{QColor(0xFFB0457A), QPointF(0, 0), blur, 0});
    p.restore();

    // The gradient turns once per loop: from (cos θ, sin θ) to the opposite alignment point.
    const QPointF mid = card.center();
    const QPointF reach(std::cos(theta) * card.width() / 2, std::sin(theta) * card.height() / 2);
    QLinearGradient fill(mid + reach, mid - reach);
    fill.setColorAt(0, QColor(0xFF2B1B54));
    fill.setColorAt(0.4, QColor(0xFF5B2A86));
    fill.setColorAt(0.75, QColor(0xFFB0457A));
    fill.setColorAt(1, QColor(0xFF2B1B54));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(roundedPath(card, corners));

    const QRectF content = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    p.save();
    // The sparks are placed from the origin, so the painter is moved to the content's corner
    // first.
    p.translate(content.topLeft());
    CapsuleSparks::paint(p, content.size(), m_loopValue, burst);
    p.restore();

    // The emoji in its ring.
    const QRectF square(content.left(), content.top(), kCapsuleRowHeight, kCapsuleRowHeight);
    CapsuleRing::paint(p, square, progress(), m_loopValue);
    p.save();
    // The origin moves to the ring's centre before the turn and the scaling, and the emoji is
    // drawn centred on it, so it turns and grows about its own middle.
    p.translate(square.center() + QPointF(shake, -3 * std::sin(2 * theta)));
    p.rotate(qRadiansToDegrees(0.08 * std::sin(theta) + 0.02 * shake));
    const double scale = 1 + 0.35 * media::easeOutBack(burst);
    p.scale(scale, scale);
    p.setOpacity(1 - 0.9 * burst);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double ratio = devicePixelRatioF();
    const QImage emoji = media::_emojiImage(QStringLiteral("📦"), 30, ratio);
    // The image is measured in device pixels and drawn in logical units: 60 pixels at a ratio of 2
    // take up 30.
    const QSizeF emojiSize(emoji.width() / ratio, emoji.height() / ratio);
    p.drawImage(QRectF(QPointF(-emojiSize.width() / 2, -emojiSize.height() / 2), emojiSize), emoji);
    p.restore();

    const double textLeft = square.right() + 10;
    p.setPen(Qt::white);
    p.setFont(uiFont(15.5, 800));
    const QRectF titleBox(textLeft, content.top() + 8, content.right() - textLeft, 21);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title());
    const QRectF statusRow(textLeft, titleBox.bottom() + 2, content.right() - textLeft, 18);
    const Glyph statusGlyph =
        o > 0 ? Glyph{GlyphWeight::Fill, icons::sparkle} : Glyph{GlyphWeight::Bold, icons::lock};
    paintGlyph(p, QRectF(statusRow.left(), statusRow.top() + 2.5, 13, 13), statusGlyph, white(0.7), 13);
    p.setPen(white(0.7));
    p.setFont(uiFont(12.5));
    p.drawText(statusRow.adjusted(17, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, status());

    // The countdown box.
    const QRectF box(content.left(), square.bottom() + 12, content.width(), kBoxHeight);
    paintBox(p, box,
             BoxDecoration{.fill = {white(0.14)},
                           .borderColor = white(0.12),
                           .borderWidth = 1,
                           .corners = Corners::all(12)});
    const QRectF inner = box.adjusted(12, 0, -12, 0);
    paintGlyph(p, QRectF(inner.left(), inner.center().y() - 9, 18, 18),
               Glyph{GlyphWeight::Bold, icons::timer}, Qt::white, 18);
    p.setFont(uiFont(12, 700));
    p.setPen(white(0.7));
    const QString pct = percent();
    // The percentage is measured first and kept at the right edge; the countdown gets the width
    // left over after the icon's 26 and a gap of 8.
    const double pctWidth = QFontMetricsF(p.font()).horizontalAdvance(pct);
    p.drawText(QRectF(inner.right() - pctWidth, inner.top(), pctWidth, inner.height()), Qt::AlignVCenter,
               pct);
    QFont clock = uiFont(17, 900);
    p.setFont(clock);
    // At rest this is 1, which means full opacity and no offset. During a slide the new text
    // starts 0.4 * 22 = 8.8 units lower and invisible; halfway it is 4.4 lower at half opacity.
    const double swap =
        m_swap->state() == QAbstractAnimation::Running ? m_swap->currentValue().toDouble() : 1;
    const QRectF clockBox(inner.left() + 26, inner.top(), inner.width() - 26 - pctWidth - 8, inner.height());
    p.save();
    p.setClipRect(box);
    p.setOpacity(swap);
    p.setPen(Qt::white);
    // Paints the text stored by tick() and not a fresh left(), so the words change only together
    // with the start of their slide.
    p.drawText(clockBox.translated(0, (1 - swap) * 0.4 * 22), Qt::AlignLeft | Qt::AlignVCenter, m_shownLeft);
    p.restore();

    p.setPen(white(0.7));
    p.setFont(uiFont(12));
    p.drawText(QRectF(content.left(), box.bottom() + 8, content.width(), kCaptionHeight),
               Qt::AlignLeft | Qt::AlignVCenter, caption());
}
