/*
 * Draws the composer's round button and turns pointer events into the callbacks in Actions. A
 * press goes to _onDown, which arms one shared timer for either the special send or the start of a
 * recording, depending on whether there is text; _onMove, _onUp and _onCancel then act on what the
 * timer has done by that time, kept in m_longFired and m_holding. The owner reports text, mode and
 * recording through setters, which only change the look and what the next gesture means. Scale,
 * opacity and icon progress are animated separately and combined in paintEvent.
 */
#include "conversation/mic_button.h"

#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr double kCircle = 50;

} // namespace

MicButton::MicButton(QWidget* parent)
    : QWidget(parent)
    , m_pressTimer(new QTimer(this))
    , m_scale(new AnimatedValue(this, 1, 140, QEasingCurve::OutCubic))
    , m_opacity(new AnimatedValue(this, 1, 120, QEasingCurve::Linear))
    , m_iconIn(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("sendButton"));
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    m_pressTimer->setSingleShot(true);
    // Named so a test can fire the hold at once instead of waiting it out.
    m_pressTimer->setObjectName(QStringLiteral("micPressTimer"));
    m_iconIn->setDuration(260);
    // OutBack runs past 1 before settling, so m_iconValue can exceed 1; paintEvent clamps it for
    // that reason.
    m_iconIn->setEasingCurve(QEasingCurve::OutBack);
    m_iconIn->setStartValue(0.0);
    m_iconIn->setEndValue(1.0);
    connect(m_iconIn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_iconValue = v.toDouble();
        update();
    });
    // Set directly rather than through swapIcon, so the first icon appears without a turn.
    m_icon = icon();
    followLook(this);
}

void MicButton::setHasText(bool hasText) {
    if (m_hasText == hasText) return;
    m_hasText = hasText;
    swapIcon();
}

void MicButton::setRoundMode(bool roundMode) {
    if (m_roundMode == roundMode) return;
    m_roundMode = roundMode;
    // With text present the icon is the paper plane in either mode, so swapIcon finds no change
    // and nothing animates.
    swapIcon();
}

void MicButton::setRecording(bool recording) {
    if (m_recording == recording) return;
    m_recording = recording;
    // Still there for the pointer, only unseen: the blob stands in its place.
    m_opacity->setTarget(recording ? 0 : 1);
}

Glyph MicButton::icon() const {
    if (m_hasText) return fill(icons::paperPlaneRight);
    return m_roundMode ? bold(icons::videoCamera) : bold(icons::microphone);
}

double MicButton::shownOpacity() const {
    return m_opacity->value();
}

double MicButton::shownScale() const {
    return m_scale->value();
}

void MicButton::swapIcon() {
    const Glyph next = icon();
    if (next == m_icon) return;
    m_icon = next;
    // Stopped first, so that a turn still under way cannot overwrite the value set below. A hidden
    // button, or one with motion off, jumps straight to the final state.
    m_iconIn->stop();
    if (isVisible() && motionEnabled()) {
        m_iconValue = 0;
        m_iconIn->start();
    } else {
        m_iconValue = 1;
    }
    update();
}

void MicButton::setPressed(bool pressed) {
    m_pressed = pressed;
    // A press shrinks the button to 0.9 when it would send and enlarges it to 1.18 when it would
    // record.
    m_scale->setTarget(!pressed ? 1 : sendMode() ? 0.9 : 1.18);
}

// ---------------------------------------------------------------- the pointer

void MicButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _onDown(event->globalPosition());
}

void MicButton::mouseMoveEvent(QMouseEvent* event) {
    if (m_pressed) _onMove(event->globalPosition());
}

void MicButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) return;
    _onUp();
}

void MicButton::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A button hidden in mid-press may not see the release, so the gesture is ended here.
    if (m_pressed) _onCancel();
}

bool MicButton::event(QEvent* event) {
    // Several of these events can follow one another; _onCancel clears m_pressed, so only the
    // first has an effect.
    if ((event->type() == QEvent::WindowDeactivate || event->type() == QEvent::UngrabMouse) && m_pressed)
        _onCancel();
    return QWidget::event(event);
}

void MicButton::_onDown(QPointF globalPos) {
    setPressed(true);
    m_longFired = false;
    // Drops the handler of the previous press. Without this, connections would pile up and one
    // timeout would run several of them.
    m_pressTimer->disconnect(this);
    if (sendMode()) {
        connect(m_pressTimer, &QTimer::timeout, this, [this] {
            m_longFired = true;
            // The special send gives the medium pulse itself; one is enough.
            setPressed(false);
            if (m_actions.specialSend) m_actions.specialSend();
        });
        m_pressTimer->start(kLongPressMs);
        return;
    }
    // Kept in global coordinates, so the drag offset stays right even if the button itself moves.
    m_pressPoint = globalPos;
    m_holding = false;
    connect(m_pressTimer, &QTimer::timeout, this, [this] {
        // Set before start() is called, so holding() is already true inside the callback.
        m_holding = true;
        if (m_actions.start) m_actions.start();
    });
    m_pressTimer->start(kHoldMs);
}

void MicButton::_onMove(QPointF globalPos) {
    // Movement before the hold has fired is ignored. Afterwards the offset is measured from the
    // press: pressed at (500, 800) and now at (440, 790) gives (-60, -10).
    if (!m_holding) return;
    if (m_actions.drag) m_actions.drag(globalPos - m_pressPoint);
}

void MicButton::_onUp() {
    // Stopped first, so a timeout cannot start a recording once the button is released.
    m_pressTimer->stop();
    // m_longFired is needed besides sendMode(): if the special send has emptied the text,
    // sendMode() is false by now, and the release would otherwise go on to toggle the mode.
    const bool wasSendPress = sendMode() || m_longFired;
    setPressed(false);
    if (wasSendPress) {
        if (m_longFired) {
            m_longFired = false;
            return;
        }
        if (m_actions.send) m_actions.send();
        return;
    }
    // Without text, a release after 300 ms finds the recording started at 160 ms and ends it; one
    // after 100 ms finds no hold and toggles the mode.
    if (m_holding) {
        m_holding = false;
        if (m_actions.release) m_actions.release();
        return;
    }
    if (m_actions.toggleMode) m_actions.toggleMode();
}

void MicButton::_onCancel() {
    // A cancelled press neither sends nor toggles, but a started hold still gets its release().
    // The state is cleared before that call, so a hide caused by the callback does not cancel
    // again.
    m_pressTimer->stop();
    setPressed(false);
    m_longFired = false;
    if (!m_holding) return;
    m_holding = false;
    if (m_actions.release) m_actions.release();
}

// ---------------------------------------------------------------- drawing

void MicButton::paintEvent(QPaintEvent*) {
    const double opacity = m_opacity->value();
    if (opacity <= 0.001) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    const QColor accent = accentColor();
    const double scale = m_scale->value();
    const QPointF centre = QRectF(rect()).center();
    // Moves the origin to the centre, so the scale works around it and the shapes below are laid
    // out around (0, 0).
    p.translate(centre);
    p.scale(scale, scale);
    const QRectF circle(-kCircle / 2, -kCircle / 2, kCircle, kCircle);
    paintShadow(p, circle, Corners::all(kCircle / 2), BoxShadow{withAlpha(accent, 0.35), {0, 4}, 12, 0});
    p.setPen(Qt::NoPen);
    p.setBrush(accentGradient(accent, circle));
    p.drawEllipse(circle);

    const double v = std::clamp(m_iconValue, 0.0, 1.2);
    if (m_icon == fill(icons::paperPlaneRight)) {
        p.translate(2.5, 0);
        // The plane turns from 270 degrees at v = 0 through 315 at 0.5 to 360, which is upright.
        // The cap at 1 keeps the overshoot out of the rotation, while the scale below still
        // follows it.
        p.rotate((0.75 + 0.25 * std::min(v, 1.0)) * 360);
        p.scale(std::max(v, 0.0), std::max(v, 0.0));
        paintGlyph(p, QRectF(-14, -14, 28, 28), m_icon, Qt::white, 23);
        return;
    }
    const double t = std::clamp(v, 0.0, 1.0);
    QTransform turn;
    // The microphone and camera swing in around the vertical axis, from edge-on at t = 0 to facing
    // the reader at t = 1.
    turn.rotate((1 - t) * 90, Qt::YAxis);
    // The true argument multiplies the turn onto the current transform; replacing it would lose
    // the centring and the press scale.
    p.setTransform(turn, true);
    // The size grows from 0.55 to 1 and follows the overshoot: v = 1.1 gives 1.045.
    const double s = 0.55 + 0.45 * v;
    p.scale(s, s);
    // setOpacity replaces the earlier value, so the button's own opacity has to be multiplied in
    // again.
    p.setOpacity(opacity * t);
    paintGlyph(p, QRectF(-14, -14, 28, 28), m_icon, Qt::white, 24);
}
