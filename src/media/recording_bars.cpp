/*
 * Draws the controls shown while a voice or round note is recorded and keeps them in step with the
 * RecordingController. RecordingOverlay's sync creates and drops them: a held recording has the
 * bar, the lock pill and the blob, a locked one has the locked bar and the same blob. The widgets
 * take paused, drag, level and samples from the controller, and its signals mostly just ask for a
 * repaint or set an animation's target. Taps go back to the controller through finishRecording and
 * _togglePause. The widgets are children of the host, while the overlay decides how long they live
 * and where they stand.
 */
#include "media/recording_bars.h"

#include "core/async.h"
#include "media/recording_controller.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

using namespace recbars;

namespace recbars {

// Mixes each channel, alpha included, in a straight line: t = 0 gives from, t = 1 gives to, and
// values outside that range are clamped.
QColor blend(const QColor& from, const QColor& to, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

// Right-aligned, newest sample last, in 5 px steps of a 3 px bar and a 2 px gap. At width 203
// there are 40 slots; 10 samples start at x0 = 153, and the dots fill the free steps from 148 down
// to 3. When samples outnumber the slots, the oldest are left out.
void paintLiveWave(QPainter& p, const QRectF& rect, const QList<double>& samples, const QColor& colour) {
    const double width = rect.width();
    const double height = rect.height();
    const int slots = int(std::floor(width / 5));
    const qsizetype shown = std::min<qsizetype>(samples.size(), qMax(0, slots));
    const double x0 = width - 5.0 * double(shown);
    p.save();
    p.translate(rect.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qsizetype first = samples.size() - shown;
    for (qsizetype i = 0; i < shown; ++i) {
        // Silence still shows: at 3 px high and 3 px wide the rounded bar becomes a round dot.
        const double h = std::max(3.0, samples.at(first + i) * height);
        p.drawRoundedRect(QRectF(x0 + 5.0 * double(i), (height - h) / 2, 3, h), 1.5, 1.5);
    }
    p.setBrush(withAlpha(colour, 0.25));
    for (double x = x0 - 5; x > 0; x -= 5)
        p.drawEllipse(QPointF(x + 1.5, height / 2), 1.2, 1.2);
    p.restore();
}

} // namespace recbars

namespace {

QColor rose() {
    return QColor::fromRgba(kRose);
}

// Only a drag to the left counts, up to 150 px; a drag to the right reads as 0.
double clampDx(double dx) {
    return std::clamp(dx, -150.0, 0.0);
}

} // namespace

// ---------------------------------------------------------------- the dot

PulseDot::PulseDot(Glyph icon, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon) {
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    pulseWhileShown(this, 800, [this](double v) {
        m_v = v;
        // The phase is still stored while paused, so the dot resumes at the current point of the
        // pulse, but the still picture needs no repaint.
        if (!m_paused) update();
    });
}

void PulseDot::setPaused(bool paused) {
    if (m_paused == paused) return;
    m_paused = paused;
    update();
}

void PulseDot::setIcon(Glyph icon) {
    m_icon = icon;
    update();
}

void PulseDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (m_paused) {
        paintGlyph(p, box, m_icon, subtleText(), 22);
        return;
    }
    const double scale = 0.85 + 0.3 * m_v;
    // The origin moves to the centre before scaling so that the glyph grows around its middle; the
    // box is then shifted back by the same centre. As m_v goes from 0 to 1 the scale goes from
    // 0.85 to 1.15.
    p.translate(box.center());
    p.scale(scale, scale);
    paintGlyph(p, box.translated(-box.center()), m_icon, blend(rose(), QColor::fromRgba(kRoseLight), m_v),
               22);
}

// ---------------------------------------------------------------- the clock

RecClock::RecClock(RecordingController* controller, QWidget* parent)
    : QWidget(parent)
    , m_text(RecordingController::clockText(controller->state().elapsedMs)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(controller, &RecordingController::elapsedChanged, this, [this, controller] {
        const QString text = RecordingController::clockText(controller->state().elapsedMs);
        // Elapsed time may change more often than its text does; only a new text is worth a
        // repaint.
        if (text == m_text) return;
        m_text = text;
        update();
    });
    followLook(this);
}

namespace {

// Digits in cells of one width, so the clock does not jitter as it counts.
double digitCell(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char d = '0'; d <= '9'; ++d)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(d)));
    return widest;
}

double tabularWidth(const QString& text, const QFontMetricsF& metrics) {
    const double cell = digitCell(metrics);
    double width = 0;
    for (const QChar ch : text)
        width += ch.isDigit() ? cell : metrics.horizontalAdvance(ch);
    return width;
}

} // namespace

QSize RecClock::sizeHint() const {
    const QFontMetricsF metrics(uiFont(16, 800));
    // Measured on a sample text with the same digit cells and the same font as paintEvent, so the
    // layout beside the clock stays put while the digits change. Change the font in both places
    // together.
    return {int(std::ceil(tabularWidth(QStringLiteral("00:00,0"), metrics))) + 2, 24};
}

void RecClock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont font = uiFont(16, 800);
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    p.setFont(font);
    p.setPen(Theme::current().onSurface);
    double x = 0;
    // Each digit is centred in the common cell, while separators keep their own width.
    for (const QChar ch : m_text) {
        const double w = ch.isDigit() ? cell : metrics.horizontalAdvance(ch);
        p.drawText(QRectF(x, 0, w, height()), Qt::AlignCenter, QString(ch));
        x += w;
    }
}

// ---------------------------------------------------------------- the slide hint

SlideHint::SlideHint(RecordingController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_nudge(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_nudge->setStartValue(0.0);
    m_nudge->setEndValue(1.0);
    m_nudge->setDuration(1100);
    m_nudge->setLoopCount(-1);
    connect(m_nudge, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    runWhileShown(this, m_nudge);
    connect(controller, &RecordingController::dragChanged, this, qOverload<>(&QWidget::update));
    followLook(this);
}

// The hint trails the finger at half its speed: a drag of -100 moves it by -50, and it stops at
// -75.
double SlideHint::shift() const {
    return 0.5 * clampDx(m_controller->state().drag.x());
}

// Fades out over 120 px, before the drag reaches its limit of 150: a drag of -60 leaves 0.5.
double SlideHint::opacity() const {
    return 1 - std::clamp(-clampDx(m_controller->state().drag.x()) / 120, 0.0, 1.0);
}

void SlideHint::paintEvent(QPaintEvent*) {
    const double opacity = this->opacity();
    if (opacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const QFont font = uiFont(13.5, 600);
    const QString label = QStringLiteral("Влево — отмена");
    const double textW = textWidth(label, font);
    // Caret box 20, gap 4, then the label; the 24 added to left for the text below is the same
    // sum.
    const double rowW = 20 + 4 + textW;
    const double left = (width() - rowW) / 2 + shift();
    const double v = m_nudge->currentValue().toDouble();
    // The sine is 0 at both ends of the run, so the endless loop restarts without a jump; halfway
    // through, the caret is 6 px to the left. Only the caret nudges, the label stands still.
    const double nudge = -6 * std::sin(M_PI * v);
    paintGlyph(p, QRectF(left + nudge, 0, 20, height()), bold(icons::caretLeft), subtleText(), 20);
    p.setFont(font);
    p.setPen(subtleText());
    p.drawText(QRectF(left + 24, 0, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

// ---------------------------------------------------------------- the held bar

RecordingBar::RecordingBar(RecordingController* controller, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("recordingBar"));
    setFixedHeight(kHeight);
    // Mouse events pass through to what lies beneath, so the bar does not take the pointer during
    // a held recording.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    // The wide right margin leaves room for the blob, which the overlay centres 35 px from the
    // row's right edge.
    row->setContentsMargins(18, 0, 90, 0);
    row->setSpacing(0);
    // Read once while the bar is built; a later change of roundOn does not reach this icon.
    const bool round = controller->state().roundOn;
    row->addWidget(new PulseDot(round ? bold(icons::videoCamera) : bold(icons::microphone), this));
    row->addSpacing(10);
    m_clock = new RecClock(controller, this);
    row->addWidget(m_clock);
    row->addSpacing(12);
    m_hint = new SlideHint(controller, this);
    row->addWidget(m_hint, 1);
    followLook(this);
}

void RecordingBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::current().background);
}

// ---------------------------------------------------------------- the live wave

LiveWave::LiveWave(RecordingController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_opacity(new AnimatedValue(this, controller->state().paused ? 0.45 : 1, 200, QEasingCurve::Linear)) {
    setFixedHeight(30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(controller, &RecordingController::samplesChanged, this, qOverload<>(&QWidget::update));
    // Pausing dims the wave to 0.45 over 200 ms. The animation starts from the state at
    // construction, so a wave built while paused is dim from the start instead of fading.
    connect(controller, &RecordingController::changed, this,
            [this] { m_opacity->setTarget(m_controller->state().paused ? 0.45 : 1); });
}

double LiveWave::shownOpacity() const {
    return m_opacity->value();
}

void LiveWave::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity->value());
    paintLiveWave(p, QRectF(rect()), m_controller->samples(), accentColor());
}

// ---------------------------------------------------------------- the locked bar

LockedBar::LockedBar(RecordingController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller) {
    setObjectName(QStringLiteral("lockedBar"));
    setFixedHeight(kHeight);
    // The button callbacks hold a QPointer, which turns null when the controller is destroyed, so
    // a late click does nothing.
    QPointer<RecordingController> c(controller);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 96, 0);
    row->setSpacing(0);
    m_delete = new IconButton(
        bold(icons::trash),
        [c] {
            // True discards the recording; the blob's tap passes false to keep it.
            if (c) c->finishRecording(true);
        },
        22, this);
    m_delete->setObjectName(QStringLiteral("recordDelete"));
    m_delete->setColor(rose());
    m_delete->setToolTip(QStringLiteral("Удалить"));
    row->addWidget(m_delete);
    m_dot = new PulseDot(bold(icons::microphone), this);
    row->addWidget(m_dot);
    row->addSpacing(8);
    m_clock = new RecClock(controller, this);
    row->addWidget(m_clock);
    row->addSpacing(10);
    m_wave = new LiveWave(controller, this);
    row->addWidget(m_wave, 1);
    m_pause = new IconButton(
        fill(icons::pause),
        [c] {
            if (c) fireAndForget(c->_togglePause());
        },
        22, this);
    m_pause->setObjectName(QStringLiteral("recordPause"));
    row->addWidget(m_pause);
    connect(controller, &RecordingController::changed, this, &LockedBar::refresh);
    // The pause button stores its colour, so a new accent colour has to be set again and a repaint
    // alone would not do. The delete button's rose is a constant and is set once.
    connect(&LookNotifier::instance(), &LookNotifier::changed, this, &LockedBar::refresh);
    // Comes last because refresh uses m_dot and m_pause, and because the pause button gets its
    // colour only there.
    refresh();
}

void LockedBar::refresh() {
    const bool paused = m_controller->state().paused;
    m_dot->setPaused(paused);
    m_pause->setColor(accentColor());
    // The button shows what a tap will do: the microphone while paused, to go on recording, and
    // the pause sign otherwise.
    m_pause->setIcon(paused ? bold(icons::microphone) : fill(icons::pause));
    m_pause->setToolTip(paused ? QStringLiteral("Продолжить") : QStringLiteral("Пауза"));
    update();
}

void LockedBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::current().background);
}

// ---------------------------------------------------------------- the blob

RecordBlob::RecordBlob(RecordingController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_halo(new AnimatedValue(this, 88, 110, QEasingCurve::OutCubic)) {
    setObjectName(QStringLiteral("recordBlob"));
    setFixedSize(kBox, kBox);
    // The halo only eases toward its target, so the explicit update is what repaints the core when
    // just the drag or the lock has changed.
    const auto follow = [this] {
        m_halo->setTarget(haloTarget());
        update();
    };
    connect(controller, &RecordingController::levelChanged, this, follow);
    connect(controller, &RecordingController::dragChanged, this, follow);
    connect(controller, &RecordingController::changed, this, follow);
    followLook(this);
}

bool RecordBlob::locked() const {
    return m_controller->state().locked;
}

// A locked blob ignores the drag left over from the hold. That brings it back to its resting place
// and, through roseShare, to the plain accent colour.
double RecordBlob::dx() const {
    return locked() ? 0 : clampDx(m_controller->state().drag.x());
}

// Goes from 0 at rest to 1 at 150 px to the left; a drag of -75 mixes accent and rose half and
// half.
double RecordBlob::roseShare() const {
    return std::clamp(-dx() / 150, 0.0, 1.0);
}

QColor RecordBlob::colour() const {
    return blend(accentColor(), rose(), roseShare());
}

// This is a diameter: 88 in silence, 111 at level 0.5, 134 at level 1. Once locked the target is
// 0, so the halo shrinks away.
double RecordBlob::haloTarget() const {
    return locked() ? 0 : 88 + 46 * m_controller->state().level;
}

Glyph RecordBlob::icon() const {
    // Locked is tested first, as the blob is then a send button. Otherwise the trash can replaces
    // the microphone or camera once the drag passes 105 px, 0.7 of the 150.
    if (locked()) return fill(icons::paperPlaneRight);
    if (roseShare() > 0.7) return bold(icons::trash);
    return m_controller->state().roundOn ? bold(icons::videoCamera) : bold(icons::microphone);
}

void RecordBlob::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = this->colour();
    const QPointF centre = QRectF(rect()).center();
    const double halo = m_halo->value();
    // Skips the last half pixel of the shrinking halo; the ellipse takes radii, hence the halving
    // below.
    if (halo > 0.5) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(colour, 0.22));
        p.drawEllipse(centre, halo / 2, halo / 2);
    }
    const QRectF core(centre.x() - kCore / 2, centre.y() - kCore / 2, kCore, kCore);
    paintShadow(p, core, Corners::all(kCore / 2), BoxShadow{withAlpha(colour, 0.45), {0, 0}, 20, 0});
    p.setPen(Qt::NoPen);
    p.setBrush(accentGradient(colour, core));
    p.drawEllipse(core);
    paintGlyph(p, core, icon(), Qt::white, 32);
}

void RecordBlob::mousePressEvent(QMouseEvent* event) {
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = event->position() - centre;
    // Only a press inside the round core of a locked blob counts. The widget is a larger square,
    // and a press in the halo or a corner is ignored so that Qt offers it to the parent.
    m_coreDown = locked() && std::hypot(d.x(), d.y()) <= kCore / 2;
    if (!m_coreDown) event->ignore();
}

void RecordBlob::mouseReleaseEvent(QMouseEvent*) {
    if (!m_coreDown) return;
    // Cleared before the call, since finishing may lead sync to drop this blob.
    m_coreDown = false;
    // Sends: the locked blob finishes without cancel.
    QPointer<RecordingController> c(m_controller);
    // The lock is tested again because the state may have changed since the press. The null check
    // has to come first, as locked() reads through the controller. Where the pointer is released
    // does not matter.
    if (c && locked()) c->finishRecording(false);
}

// ---------------------------------------------------------------- the lock pill

LockPill::LockPill(RecordingController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller) {
    setObjectName(QStringLiteral("lockPill"));
    setFixedSize(kWidth + 24, kHeight + 24 + 30); // room for the shadow and the rise
    setAttribute(Qt::WA_TransparentForMouseEvents);
    pulseWhileShown(this, 900, [this](double v) {
        m_bounce = v;
        update();
    });
    connect(controller, &RecordingController::dragChanged, this, qOverload<>(&QWidget::update));
    followLook(this);
}

double LockPill::progress() const {
    // Upward drag is negative y, hence the sign: -50 gives 0.5, and 100 px up is the full way.
    // Downward drag stays at 0.
    return std::clamp(-m_controller->state().drag.y() / 100, 0.0, 1.0);
}

double LockPill::rise() const {
    return 30 * progress();
}

// Closes the padlock picture past 90 px of upward drag. It only picks the glyph; whether the
// recording is locked is told by the state's own flag.
bool LockPill::lockClosed() const {
    return progress() > 0.9;
}

void LockPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = progress();
    // The widget itself does not move with the drag; the pill slides inside it, from y = 42 at
    // rest to y = 12 at full progress. The spare 12 px around it hold the shadow.
    const QRectF pill(12, 12 + 30 - rise(), kWidth, kHeight);
    paintBox(p, pill,
             BoxDecoration{.fill = {cardColor()},
                           .shadows = {BoxShadow{QColor(0, 0, 0, 46), {0, 0}, 12, 0}},
                           .corners = Corners::all(21)});
    const QColor lockColour = blend(subtleText(), accentColor(), u);
    paintGlyph(p, QRectF(pill.left(), pill.top() + 10, kWidth, 20),
               lockClosed() ? bold(icons::lock) : bold(icons::lockOpen), lockColour, 20);
    paintGlyph(p, QRectF(pill.left(), pill.top() + 34 - 4 * m_bounce, kWidth, 18), bold(icons::caretUp),
               subtleText(), 18);
}

// ---------------------------------------------------------------- placing them

RecordingOverlay::RecordingOverlay(RecordingController* controller, QWidget* host, QWidget* anchor)
    : QObject(host)
    , m_controller(controller)
    , m_host(host)
    , m_anchor(anchor) {
    // Only this signal creates or removes widgets. A drag comes far more often and merely moves
    // the blob and the pill.
    connect(controller, &RecordingController::changed, this, &RecordingOverlay::sync);
    connect(controller, &RecordingController::dragChanged, this, [this] {
        placeBlob();
        placePill();
    });
    // The anchor's place is worked out in host coordinates, so a move or resize of either one can
    // shift the overlay.
    host->installEventFilter(this);
    anchor->installEventFilter(this);
    // Picks up a recording that is already running when the overlay is made.
    sync();
}

RecordingOverlay::~RecordingOverlay() {
    // The widgets belong to the host, so an overlay that goes first must delete them itself. If
    // the host has already destroyed them, the guarded pointers are null and delete does nothing.
    for (QWidget* w : std::initializer_list<QWidget*>{m_barFade, m_lockedFade, m_pill, m_blob})
        delete w;
}

RecordingBar* RecordingOverlay::recordingBar() const {
    // The cast relies on sync wrapping a RecordingBar, and nothing else, in this fade; lockedBar
    // relies on the same for its own.
    return m_barFade ? static_cast<RecordingBar*>(m_barFade->child()) : nullptr;
}

LockedBar* RecordingOverlay::lockedBar() const {
    return m_lockedFade ? static_cast<LockedBar*>(m_lockedFade->child()) : nullptr;
}

QRect RecordingOverlay::rowRect() const {
    if (!m_anchor || !m_host) return {};
    // mapTo needs the host to be an ancestor of the anchor.
    return QRect(m_anchor->mapTo(m_host, QPoint(0, 0)), m_anchor->size());
}

bool RecordingOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) place();
    // The event is only observed; the base returns false, so host and anchor still handle it.
    return QObject::eventFilter(watched, event);
}

namespace {

// Gone at once from sight; deleted later, since the tap that ends a recording may come from inside it.
template <typename T> void drop(QPointer<T>& widget) {
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
    // Nulled at once, so a new recording gets a fresh widget even while the old one still waits
    // for its deletion.
    widget = nullptr;
}

} // namespace

void RecordingOverlay::sync() {
    if (!m_controller || !m_host) return;
    const RecordingState& s = m_controller->state();
    // At most one of the two is true, and neither is when nothing records. Each block below
    // creates its widget only if it is absent, so repeated change signals leave existing ones
    // alone. On locking, the bar and pill go and the locked bar comes.
    const bool held = s.recording && !s.locked;
    const bool locked = s.recording && s.locked;
    if (held && !m_barFade) {
        m_barFade = new FadeSlideIn(new RecordingBar(m_controller), 0, 0, m_host);
        m_barFade->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (!held) {
        drop(m_barFade);
    }
    if (locked && !m_lockedFade) {
        m_lockedFade = new FadeSlideIn(new LockedBar(m_controller), 0, 0, m_host);
    } else if (!locked) {
        drop(m_lockedFade);
    }
    if (held && !m_pill) {
        m_pill = new LockPill(m_controller, m_host);
    } else if (!held) {
        drop(m_pill);
    }
    // Depends on recording alone, so the same blob survives the change from held to locked and its
    // halo can shrink smoothly.
    if (s.recording && !m_blob) {
        m_blob = new RecordBlob(m_controller, m_host);
    } else if (!s.recording) {
        drop(m_blob);
    }
    // While held, the blob lets the mouse through; once locked it must receive the tap that sends.
    if (m_blob) m_blob->setAttribute(Qt::WA_TransparentForMouseEvents, !locked);
    // Placed before being shown, so a new widget does not flash up in the host's corner.
    place();
    // Stacking order: bar, pill, blob.
    for (QWidget* w : std::initializer_list<QWidget*>{m_barFade, m_lockedFade, m_pill, m_blob}) {
        if (!w) continue;
        w->show();
        // Each raise puts a widget above the earlier ones, so the blob, last in the list, ends on
        // top.
        w->raise();
    }
}

void RecordingOverlay::place() {
    const QRect row = rowRect();
    // Without an anchor, or before it has a size, the widgets stay where they are; a later resize
    // or move comes back here.
    if (row.isEmpty()) return;
    for (QWidget* bar : std::initializer_list<QWidget*>{m_barFade, m_lockedFade}) {
        if (bar)
            bar->setGeometry(row.left(), row.bottom() + 1 - RecordingBar::kHeight, row.width(),
                             RecordingBar::kHeight);
    }
    placeBlob();
    placePill();
}

void RecordingOverlay::placeBlob() {
    if (!m_blob) return;
    const QRect row = rowRect();
    // QRect's right() and bottom() name the last pixel, so 1 is added to reach the edge. For a row
    // from x = 0, 400 wide and ending at y = 560, a drag of -40 puts the centre at (325, 525).
    const QPointF centre(row.right() + 1 - 35 + m_blob->dx(), row.bottom() + 1 - 35);
    m_blob->move(int(std::lround(centre.x() - RecordBlob::kBox / 2.0)),
                 int(std::lround(centre.y() - RecordBlob::kBox / 2.0)));
}

void RecordingOverlay::placePill() {
    if (!m_pill) return;
    const QRect row = rowRect();
    // The pill itself: 14 px from the right, its bottom 93 px above the row's bottom; the widget is
    // 12 px larger on every side for the shadow and 30 px taller for the rise, drawn inside it.
    const int pillLeft = row.right() + 1 - 14 - LockPill::kWidth;
    const int pillTop = row.bottom() + 1 - 93 - LockPill::kHeight;
    // The offsets of 12 and 42 undo the inset that LockPill's paintEvent gives the pill at rest;
    // change both together. With the row ending at y = 560, the resting pill ends at 467.
    m_pill->move(pillLeft - 12, pillTop - 12 - 30);
}
