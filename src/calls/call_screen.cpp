/*
 * Shows a call in a full-window view and turns pointer, key and timer input into engine calls. The
 * engine holds the truth: its changed signal leads to rebuild(), which reads the phase, media
 * flags and renderers, pushes them into the child widgets and then runs applyControls() and
 * layoutChildren(). The screen itself keeps view state such as open panels, swapped videos, the
 * preview's place and the visibility of the controls. Ticks of the talk time take a shorter way
 * through updateNameBlocks(). Code that flips view state has to call rebuild() or applyControls()
 * itself, because nothing watches those flags.
 */
#include "calls/call_screen.h"
#include "calls/call_palette.h"

#include "calls/call_controls.h"
#include "calls/call_decorations.h"
#include "calls/call_manager.h"
#include "calls/key_card.h"
#include "core/app_state.h"
#include "core/async.h"
#include "ui/fonts.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/painting.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <chrono>
#include <cmath>

namespace {

// Stretches or shortens the timeouts that go through callViewMs(): at 0.1 a wait of 3000 ms
// becomes 300 ms. The fades from makeFade() keep their own durations.
double g_timeScale = 1.0;

using callpalette::black;
using callpalette::white;

// Status colour of a call that ended for any reason other than the plain "ended".
constexpr QRgb kLightRed = 0xFFFFB4B4;
using callpalette::kRed;
// Also the side of the round glass buttons, so they fill the bar's height and sit at y = 0 in it.
constexpr int kTopBarH = 42;
// Pixels a pointer may travel before its press stops being a tap: 8 is still a tap, 9 is a drag.
// The preview measures |dx| + |dy|, the screen only the vertical distance.
constexpr int kTapSlop = 8;
// A click this soon after its own approach brought the controls back is not a second tap on the background.
constexpr qint64 kRevealTapNs = 400'000'000;

// A 42 px glass circle with a white icon.
class GlassIcon : public QWidget {
public:
    GlassIcon(Glyph icon, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_icon(icon)
        , m_onTap(std::move(onTap)) {
        setFixedSize(kTopBarH, kTopBarH);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_picture.paint(painter, *this, QString(), [this](QPainter& p) {
            QPainterPath circle;
            circle.addEllipse(QRectF(rect()));
            paintGlass(p, circle, white(0.14));
            paintGlyph(p, QRectF(rect()), m_icon, Qt::white, 24);
        });
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so this test lets the user cancel by moving away.
        if (rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    Glyph m_icon;
    std::function<void()> m_onTap;
    KeptPicture m_picture;
};

// The encryption label, or once the key is known the check emoji as a pill that opens the key card.
class KeyLabel : public QWidget {
public:
    explicit KeyLabel(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap)) {}

    // Runs on each rebuild(), hence the early return for an unchanged list. The label changes its
    // size here, from the 42 px high text to the 32 px pill; layoutChildren(), which ends the same
    // rebuild(), reads sizeHint() again and applies it.
    void setEmoji(const QStringList& emoji) {
        if (emoji == m_emoji) return;
        m_emoji = emoji;
        setCursor(emoji.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        updateGeometry();
        update();
    }
    QString text() const {
        return m_emoji.isEmpty() ? QStringLiteral("Сквозное шифрование") : m_emoji.join(QLatin1Char(' '));
    }
    QSize sizeHint() const override {
        if (m_emoji.isEmpty()) return QSize(int(textWidth(text(), labelFont())) + 20, kTopBarH);
        // Beside the text the pill takes 53 px: the 14 px margin, the 17 px lock and a 6 px gap
        // put the text at 37, which leaves 16 px on its right.
        return QSize(int(textWidth(text(), emojiFont(17))) + 17 + 8 + 28, 32);
    }

protected:
    static QFont labelFont() { return uiFont(12.5, 600); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_picture.paint(painter, *this, text(), [this](QPainter& p) { paintLabel(p); });
    }
    void paintLabel(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        const Glyph lock = bold(icons::lock);
        if (m_emoji.isEmpty()) {
            // Lock, gap and text together are what sizeHint() reserves. The hint cuts the text
            // width to whole pixels, so at that size left lies between -0.5 and 0.
            const double w = 14 + 6 + textWidth(text(), labelFont());
            const double left = (width() - w) / 2;
            paintGlyph(painter, QRectF(left, (height() - 14) / 2.0, 14, 14), lock, white(0.6), 14);
            painter.setFont(labelFont());
            painter.setPen(white(0.6));
            painter.drawText(QRectF(left + 20, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                             text());
            return;
        }
        paintGlass(painter, roundedPath(QRectF(rect()), Corners::all(16)), black(0.28));
        paintGlyph(painter, QRectF(14, (height() - 17) / 2.0, 17, 17), lock, Qt::white, 17);
        painter.setFont(emojiFont(17));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(14 + 17 + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    // Without a key there is nothing to open: press and release are both ignored, travel up to the
    // screen and count there as a background tap. Once the emoji are known the press is kept here,
    // so the screen does not start a gesture from it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_emoji.isEmpty()) {
            event->ignore();
            return;
        }
        if (m_onTap) m_onTap();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (m_emoji.isEmpty()) event->ignore();
    }

private:
    QStringList m_emoji;
    std::function<void()> m_onTap;
    KeptPicture m_picture;
};

// "Вы показываете экран" with a red stop button.
class ScreenBanner : public QWidget {
public:
    ScreenBanner(std::function<void()> onStop, QWidget* parent)
        : QWidget(parent)
        , m_onStop(std::move(onStop)) {
        // Sized once, as both texts are constant.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        // From left to right: 16 px margin, 20 px icon and 8 px gap put the text at 44; then come
        // the text, 12 px, the button and the 8 px margin that buttonRect() also uses.
        return QSize(int(16 + 20 + 8 + textWidth(kText(), uiFont(14, 700)) + 12 + buttonWidth() + 8), 48);
    }

protected:
    static QString kText() { return QStringLiteral("Вы показываете экран"); }
    static QString kStop() { return QStringLiteral("Остановить"); }
    static double buttonWidth() { return textWidth(kStop(), uiFont(13, 700)) + 28; }
    QRectF buttonRect() const { return QRectF(width() - 8 - buttonWidth(), 8, buttonWidth(), height() - 16); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_picture.paint(painter, *this, QString(), [this](QPainter& p) { paintBanner(p); });
    }
    void paintBanner(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        paintGlass(painter, roundedPath(QRectF(rect()), Corners::all(20)), white(0.14));
        paintGlyph(painter, QRectF(16, (height() - 20) / 2.0, 20, 20), bold(icons::screencast), Qt::white,
                   20);
        painter.setFont(uiFont(14, 700));
        painter.setPen(Qt::white);
        painter.drawText(QRectF(44, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, kText());
        const QRectF button = buttonRect();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kRed));
        painter.drawRoundedRect(button, button.height() / 2, button.height() / 2);
        painter.setFont(uiFont(13, 700));
        painter.setPen(Qt::white);
        painter.drawText(button, Qt::AlignCenter, kStop());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only the button stops the share; a release on the rest of the banner does nothing.
        if (buttonRect().contains(event->position()) && m_onStop) m_onStop();
    }

private:
    std::function<void()> m_onStop;
    KeptPicture m_picture;
};

// A monotonic clock, so a change of the system time cannot distort tap or swipe timing. Its
// starting point is arbitrary: only differences between two readings mean something.
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A 0 → 1 fade that repaints its widget; it rests at 1.
QVariantAnimation* makeFade(QWidget* widget, int ms) {
    auto* fade = new QVariantAnimation(widget);
    fade->setDuration(ms);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QVariantAnimation::valueChanged, widget, qOverload<>(&QWidget::update));
    // Leaves the animation stopped with its current value at 1, so paint code that reads it before
    // the first real fade draws at full strength.
    fade->start();
    fade->setCurrentTime(ms);
    fade->stop();
    return fade;
}

// Stopping comes first because start() does nothing on a running animation, while from the stopped
// state it begins again at 0. When no fade is wanted, motion is switched off or the widget is
// hidden, the value jumps to 1, so a widget shown later is not caught half faded.
void restartFade(QVariantAnimation* fade, QWidget* widget, bool run) {
    fade->stop();
    if (run && motionEnabled() && widget->isVisible()) {
        fade->start();
        return;
    }
    fade->setCurrentTime(fade->duration());
}

} // namespace

// ------------------------------------------------------------------ texts

QString fmtCallTime(qint64 ms) {
    // Whole seconds, cut rather than rounded, and a negative time counts as 0. For example 65000
    // ms gives 01:05, and 3725900 ms is 3725 s and gives 1:02:05; the hour appears only from 3600
    // s on and is not padded.
    const qint64 total = std::max<qint64>(0, ms / 1000);
    const qint64 h = total / 3600;
    const qint64 m = total / 60 % 60;
    const qint64 s = total % 60;
    const QString ms2 =
        QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return h >= 1 ? QString::number(h) + QLatin1Char(':') + ms2 : ms2;
}

// The peer's flags alone are not enough: the video must also be ready and have a renderer. Until
// then the avatar stays, and code that got true here can pass remoteRenderer() on without a null
// check.
bool remoteVideoShows(const CallManager& engine) {
    return (engine.peerCam() || engine.peerScreen()) && engine.remoteReady() && engine.remoteRenderer();
}

bool ownVideoShows(const CallManager& engine) {
    return engine.camOn() && engine.localRenderer();
}

double callViewTimeScale() {
    return g_timeScale;
}
void setCallViewTimeScaleForTests(double scale) {
    g_timeScale = scale;
}
// Rounds to the nearest millisecond and raises a negative result to 0. A scale of 0 gives 0 ms,
// with which a QTimer fires on the next pass of the event loop.
int callViewMs(int ms) {
    return std::max(0, int(std::lround(ms * g_timeScale)));
}

// Reasons are compared as text. A missing reason, or one not listed here, falls through to the
// plain end text at the bottom, just as "ended" does.
QString CallScreen::endText(const CallManager& engine) {
    const QString reason = engine.endReason().value_or(QString());
    if (reason == QLatin1String("busy")) return QStringLiteral("Линия занята");
    if (reason == QLatin1String("declined")) return QStringLiteral("Собеседник отклонил звонок");
    if (reason == QLatin1String("declined_me")) return QStringLiteral("Звонок отклонён");
    // One reason reads differently at the two ends: the caller got no answer, the called side
    // missed the call.
    if (reason == QLatin1String("missed"))
        return engine.isCaller() ? QStringLiteral("Не отвечает") : QStringLiteral("Пропущенный звонок");
    if (reason == QLatin1String("cancelled")) return QStringLiteral("Звонок отменён");
    if (reason == QLatin1String("failed"))
        return engine.endMessage().value_or(QStringLiteral("Не удалось соединиться"));
    if (reason == QLatin1String("taken")) return QStringLiteral("Отвечено на другом устройстве");
    if (reason == QLatin1String("privacy") || reason == QLatin1String("error")) {
        // value_or() covers a missing message and the isEmpty() test an empty one, so these two
        // reasons end up with some text either way.
        const QString message = engine.endMessage().value_or(QString());
        return message.isEmpty() ? QStringLiteral("Звонок не удался") : message;
    }
    QString text = QStringLiteral("Звонок завершён");
    // The talk time is added from one full second on: 999 ms adds nothing, 61000 ms adds 01:01.
    if (engine.endedAfterMs() >= 1000) text += QStringLiteral(" · ") + fmtCallTime(engine.endedAfterMs());
    return text;
}

QString CallScreen::statusText(const CallManager& engine) {
    switch (engine.phase()) {
    case CallPhase::idle:
        return {};
    case CallPhase::outgoing:
        // Ringing outranks offline: once peerRinging() holds, peerOffline() is not looked at.
        if (engine.peerRinging()) return QStringLiteral("Звонок…");
        if (engine.peerOffline()) return QStringLiteral("Ожидание ответа…");
        return engine.video() ? QStringLiteral("Видеовызов…") : QStringLiteral("Вызов…");
    case CallPhase::incoming:
        return engine.video() ? QStringLiteral("Входящий видеозвонок") : QStringLiteral("Входящий звонок");
    case CallPhase::connecting:
        return QStringLiteral("Соединение…");
    case CallPhase::active:
        // NameBlock::setStatus() recognises a running clock by its leading digit. The time has to
        // keep starting with one and the other status texts must not, or ticks would cross-fade
        // and real changes would not.
        return engine.reconnecting() ? QStringLiteral("Переподключение…") : fmtCallTime(engine.elapsedMs());
    case CallPhase::ended:
        return endText(engine);
    }
    return {};
}

QColor CallScreen::statusColour(const CallManager& engine) {
    // endReason() is optional, and a missing value compares unequal to the text, so an ended call
    // without a reason is drawn in the light red too.
    if (engine.phase() == CallPhase::ended && engine.endReason() != QStringLiteral("ended"))
        return QColor::fromRgba(kLightRed);
    return white(0.85);
}

QString CallScreen::micOffText(const QString& peerName) {
    // Only the first word of the name is used, to keep the chip short. split() returns at least
    // one item, so an empty name just leaves the bare phrase.
    return peerName.split(QLatin1Char(' ')).value(0) + QStringLiteral(" выключил(а) микрофон");
}

// ------------------------------------------------------------------ video view

VideoView::VideoView(QWidget* parent)
    : QWidget(parent)
    , m_swap(makeFade(this, 300)) {
    // The full-window video lets clicks and swipes through to the screen; setCard(true) lifts this
    // for the preview.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Called on each rebuild(), mostly with the renderer already in use; then only fit and mirroring
// change and no fade starts.
void VideoView::setSource(VideoRenderer* renderer, VideoFit fit, bool mirror) {
    m_fit = fit;
    m_mirror = mirror;
    if (renderer == m_renderer) {
        update();
        return;
    }
    // One frame connection is kept at a time, so the replaced renderer no longer causes repaints.
    disconnect(m_frames);
    m_previous = m_renderer;
    m_renderer = renderer;
    if (renderer)
        m_frames = connect(renderer, &VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    // Swapping the two videos cross-fades.
    if (!m_previous || m_card) m_previous = nullptr;
    // A card and a first source have no m_previous by now, so their fade jumps straight to 1.
    // Otherwise the old renderer is kept for paintEvent(), which draws it only while the value is
    // below 1.
    restartFade(m_swap, this, m_previous != nullptr);
    update();
}

// Makes the view the small draggable preview: it starts taking mouse events, and cardRect()
// shrinks by kCardMargin on each side.
void VideoView::setCard(bool card) {
    m_card = card;
    setAttribute(Qt::WA_TransparentForMouseEvents, !card);
    setCursor(card ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The margin around a card belongs to the widget but not to the picture. It leaves room for the
// shadow, which could not be painted outside the widget.
QRectF VideoView::cardRect() const {
    return m_card ? QRectF(rect()).adjusted(kCardMargin, kCardMargin, -kCardMargin, -kCardMargin)
                  : QRectF(rect());
}

// Empty until the renderer has delivered a frame, since the target depends on the frame's
// proportions.
QRectF VideoView::frameRect() const {
    if (!m_renderer || m_renderer->frame().isNull()) return {};
    return videoTargetRect(m_renderer->frame().size(), cardRect(), m_fit);
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = cardRect();
    if (m_card) {
        // The shadow is painted before the clip is set, as the clip would cut it off. The black
        // fill stands in until a frame arrives.
        paintShadow(painter, area, Corners::all(18), BoxShadow{black(0.4), {}, 18, 0});
        painter.setClipPath(roundedPath(area, Corners::all(18)));
        painter.fillRect(area, Qt::black);
    }
    // With this attribute Qt does not clear the area first, so each pixel has to be painted here,
    // even while there is no frame yet.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) painter.fillRect(rect(), Qt::black);
    const double swap = m_swap->currentValue().toDouble();
    const bool fading = m_previous && swap < 1;
    // The old video stays at full opacity beneath the new one, which rises from 0 to 1. Fading
    // both at once would let the background show through halfway.
    if (fading) paintVideoFrame(painter, m_previous->frame(), area, VideoFit::cover, false);
    if (m_renderer) {
        painter.setOpacity(fading ? swap : 1.0);
        paintVideoFrame(painter, m_renderer->frame(), area, m_fit, m_mirror);
        painter.setOpacity(1);
    }
    if (m_card) {
        // The clip goes before the border is drawn, so the line's outer edge stays smooth. The 1.2
        // px pen is centred on its path: an inset of 0.6 and a radius of 18 - 0.6 = 17.4 bring its
        // outer edge onto the card's edge.
        painter.setClipping(false);
        painter.setPen(QPen(white(0.24), 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(area.adjusted(0.6, 0.6, -0.6, -0.6), Corners::all(17.4)));
    } else if (m_shade) {
        // Darkens the ends so the white texts and buttons there can be read over a bright picture.
        // At a height of 1000 the band from 220 to 620 stays clear.
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor::fromRgba(0x88000000));
        shade.setColorAt(0.22, Qt::transparent);
        shade.setColorAt(0.62, Qt::transparent);
        shade.setColorAt(1, QColor::fromRgba(0xAA000000));
        painter.fillRect(rect(), shade);
    }
}

// A press in the shadow margin or with another button is ignored and goes on to the parent.
void VideoView::mousePressEvent(QMouseEvent* event) {
    if (!m_card || !cardRect().contains(event->position()) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    // Global coordinates are used because the card itself moves during the drag; positions
    // relative to it would shift with each move and make it jitter.
    m_pressAt = m_lastAt = event->globalPosition();
}

void VideoView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    const QPointF at = event->globalPosition();
    if (!m_dragging && (at - m_pressAt).manhattanLength() > kTapSlop) {
        m_dragging = true;
        Q_EMIT dragStarted();
    }
    // Sends just the step since the last event. With moves to 5 and then to 10 px only the second
    // passes the slop, so a step of 5 is sent and the card does not leap by the full 10.
    if (m_dragging) Q_EMIT dragMoved(at - m_lastAt);
    m_lastAt = at;
}

// A press ends either as a drag or as a tap, not both. Without a drag, a release outside the card
// counts as neither.
void VideoView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        Q_EMIT dragEnded();
    } else if (cardRect().contains(event->position())) {
        Q_EMIT tapped();
    }
}

// ------------------------------------------------------------------ quality bars

QualityBars::QualityBars(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void QualityBars::setState(int level, bool relayed) {
    if (level == m_level && relayed == m_relayed) return;
    m_level = level;
    m_relayed = relayed;
    // The relay icon widens the pill, so the fixed size follows the flag; layoutChildren() then
    // aligns the new width to the right edge of the bar.
    setFixedSize(sizeHint());
    update();
}

QColor QualityBars::colourFor(int level) {
    if (level >= 3) return QColor::fromRgba(0xFF4ADE80);
    if (level == 2) return QColor::fromRgba(0xFFF59E0B);
    return QColor::fromRgba(kRed);
}

// Lit bars share the colour of the level rather than having one each: level 2 gives two amber bars
// and a faint third, level 0 leaves the three of them faint.
QColor QualityBars::barColour(int i) const {
    return m_level >= i ? colourFor(m_level) : white(0.24);
}

QSize QualityBars::sizeHint() const {
    // Three bars of 4 px and two gaps of 2.5 make 17. With 12 px on both sides the pill is 41
    // wide, and 59 with the 4 px gap and 14 px icon of a relayed call.
    const double bars = 3 * 4 + 2 * 2.5;
    return QSize(int(std::ceil(12 + bars + (m_relayed ? 4 + 14 : 0) + 12)), 30);
}

void QualityBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_picture.paint(painter, *this, QStringLiteral("%1 %2").arg(m_level).arg(m_relayed), [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        paintGlass(p, roundedPath(QRectF(rect()), Corners::all(15)), black(0.28));
        p.setPen(Qt::NoPen);
        // The bars are 9, 13 and 17 px high on a common base line. Centring the tallest in the 30
        // px pill puts that line at 23.5.
        const double bottom = (height() + 17) / 2.0;
        double x = 12;
        for (int i = 1; i <= 3; ++i) {
            const double h = 4 * i + 5;
            p.setBrush(barColour(i));
            p.drawRoundedRect(QRectF(x, bottom - h, 4, h), 2, 2);
            x += 4 + 2.5;
        }
        // The loop leaves x one gap past the third bar, at 31.5. Taking back 2.5 and adding 4 puts
        // the icon at 33, and 33 + 14 + 12 is the 59 of sizeHint().
        if (m_relayed)
            paintGlyph(p, QRectF(x - 2.5 + 4, (height() - 14) / 2.0, 14, 14), bold(icons::database),
                       white(0.6), 14);
    });
}

// ------------------------------------------------------------------ name block

NameBlock::NameBlock(bool small, QWidget* parent)
    : QWidget(parent)
    , m_small(small)
    , m_colour(white(0.85))
    , m_fade(makeFade(this, 250)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NameBlock::setName(const QString& name) {
    if (name == m_name) return;
    m_name = name;
    update();
}

// The colour is taken over even when the text stays the same, and it changes at once: during a
// cross-fade the old text is already drawn in the new colour.
void NameBlock::setStatus(const QString& text, const QColor& colour) {
    m_colour = colour;
    if (text != m_status) {
        // The talk time changes in place; other texts cross-fade.
        const bool ticking =
            !m_status.isEmpty() && m_status.at(0).isDigit() && !text.isEmpty() && text.at(0).isDigit();
        m_oldStatus = m_status;
        m_status = text;
        // From 00:59 to 01:00 the text is swapped at once, while a change from a word to 00:00
        // fades. The first status has no predecessor and does not fade either.
        restartFade(m_fade, this, !ticking && !m_oldStatus.isEmpty());
    }
    update();
}

// Has to match paintBlock(): the same two fonts and the same 4 px between the lines, or the status
// would be cut off.
int NameBlock::heightForBlock() const {
    return int(std::ceil(lineHeightOf(uiFont(m_small ? 20 : 28, 800)) + 4 +
                         lineHeightOf(uiFont(m_small ? 14 : 16, 600))));
}

void NameBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double fade = m_fade->currentValue().toDouble();
    // Names what paintBlock() depends on besides the size. The null character keeps neighbouring
    // texts apart, so "ab" with "c" differs from "a" with "bc", and 17 digits give each step of
    // the fade its own key.
    const QString key = QStringList{m_name, m_status, m_oldStatus, QString::number(m_colour.rgba()),
                                    QString::number(fade, 'g', 17)}
                            .join(QChar(0));
    m_picture.paint(painter, *this, key, [this, fade](QPainter& p) { paintBlock(p, fade); });
}

void NameBlock::paintBlock(QPainter& painter, double fade) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = uiFont(m_small ? 20 : 28, 800);
    const double nameH = lineHeightOf(nameFont);
    const QString name = QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, width());
    painter.setFont(nameFont);
    // A soft shadow so the name reads over video.
    for (const QPointF& d : {QPointF(0, 1), QPointF(0, 2)}) {
        // The name is drawn twice at 19 % black, 1 and 2 px down; where the copies overlap the
        // shadow reaches about 34 % (1 - 0.81 * 0.81).
        painter.setPen(black(0.19));
        painter.drawText(QRectF(0, 0, width(), nameH).translated(d), Qt::AlignCenter, name);
    }
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, width(), nameH), Qt::AlignCenter, name);

    QFont statusFont = uiFont(m_small ? 14 : 16, 600);
    painter.setFont(statusFont);
    const QRectF line(0, nameH + 4, width(), lineHeightOf(statusFont));
    // Both texts share one line: at a fade of 0.25 the old one is drawn at 0.75 and the new one at
    // 0.25. At rest the fade is 1 and only the new text remains.
    if (fade < 1 && !m_oldStatus.isEmpty()) {
        painter.setOpacity(1 - fade);
        painter.setPen(m_colour);
        painter.drawText(line, Qt::AlignCenter, m_oldStatus);
    }
    painter.setOpacity(fade);
    painter.setPen(m_colour);
    painter.drawText(line, Qt::AlignCenter, m_status);
}

// ------------------------------------------------------------------ screen

CallScreen::CallScreen(CallManager& engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_hideTimer(new QTimer(this))
    , m_hintTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("callScreen"));
    setAttribute(Qt::WA_Hover); // moves over any child reach the screen too
    m_hideTimer->setSingleShot(true);
    m_hintTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &CallScreen::onHideTimer);
    connect(m_hintTimer, &QTimer::timeout, this, [this] { m_engine.clearHint(); });
    // The children must exist before the signals are connected and before rebuild() runs, because
    // the slots work on them without null checks.
    buildView();

    connect(&engine, &CallManager::changed, this, &CallScreen::onCall);
    connect(&engine, &CallManager::hintChanged, this, &CallScreen::onHint);
    connect(&engine, &CallManager::elapsedChanged, this, &CallScreen::onElapsed);
    armHide();
    // A notice set before this screen existed (say, just before minimising) still goes away on time.
    if (m_engine.hint()) m_hintTimer->start(callViewMs(kHintMs));
    rebuild();
}

CallScreen::~CallScreen() = default;

// Creates the children once; rebuild() later only shows, hides and fills them. Siblings stack in
// the order of creation, so the backdrop has to come first and the main video second, with texts,
// preview, controls and key card above them.
void CallScreen::buildView() {
    m_backdrop = new Backdrop(QColor(), QColor(), this);
    m_mainVideo = new VideoView(this);
    m_mainVideo->setObjectName(QStringLiteral("mainVideo"));
    m_mainVideo->setShade(true);
    m_avatar = new PulseAvatar(136, this);
    m_nameLarge = new NameBlock(false, this);
    m_bannerMiddle = buildBanner();
    m_topBar = buildTopBar();
    m_nameSmall = new NameBlock(true, this);
    m_micChip = new CallChip(bold(icons::microphoneSlash), this);
    m_micChip->setObjectName(QStringLiteral("micOffChip"));
    m_preview = new VideoView(this);
    m_preview->setCard(true);
    m_preview->setObjectName(QStringLiteral("videoPreview"));
    connect(m_preview, &VideoView::tapped, this, [this] {
        Haptics::selection();
        // The flag has an effect only while both videos show. It is kept when one of them stops,
        // so the user's choice is back when both show again.
        m_swapped = !m_swapped;
        rebuild();
    });
    connect(m_preview, &VideoView::dragStarted, this, &CallScreen::onPreviewDragStarted);
    connect(m_preview, &VideoView::dragMoved, this, &CallScreen::onPreviewDragMoved);
    connect(m_preview, &VideoView::dragEnded, this, &CallScreen::onPreviewDragEnded);
    m_previewMove = new QVariantAnimation(this);
    m_previewMove->setDuration(260);
    m_previewMove->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_previewMove, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_previewPos = v.toPointF();
        // m_previewPos is the corner of the visible picture; the widget itself begins kCardMargin
        // further up and to the left.
        m_preview->move((m_previewPos - QPointF(VideoView::kCardMargin, VideoView::kCardMargin)).toPoint());
    });
    m_bannerBottom = buildBanner();
    m_reactions = new FlyingReactions(m_engine, this);
    m_hintChip = new CallChip(bold(icons::info), this);
    m_hintChip->setObjectName(QStringLiteral("noticeChip"));
    m_controls = new CallControls(m_engine, *this, this);
    m_bottom = m_controls;
    // The controls hang from the bottom edge, so a new height moves their top and needs a new
    // layout.
    connect(m_controls, &CallControls::heightChanged, this, &CallScreen::layoutChildren);
    m_keyCard = new KeyCard(
        [this] {
            m_keyCardOpen = false;
            rebuild();
        },
        this);
    m_keyCard->hide();

    // A 1 px child that holds the keyboard focus for the screen; showEvent() and a background tap
    // give the focus back to it. It is transparent to the mouse, so it does not swallow clicks in
    // the corner.
    m_keysFocus = new QWidget(this);
    m_keysFocus->setObjectName(QStringLiteral("call-keys"));
    m_keysFocus->setFocusPolicy(Qt::StrongFocus);
    m_keysFocus->setGeometry(0, 0, 1, 1);
    m_keysFocus->setAttribute(Qt::WA_TransparentForMouseEvents);

    for (QWidget* w : {static_cast<QWidget*>(m_topBar), static_cast<QWidget*>(m_nameSmall), m_bottom}) {
        auto* effect = new MotionEffect(w);
        effect->setEnabled(false);
        w->setGraphicsEffect(effect);
    }
    m_controlsFade = new AnimatedValue(this, 1, 220, QEasingCurve::Linear);
    m_controlsSlide = new AnimatedValue(this, 0, 260, QEasingCurve::OutCubic);
    auto paintControls = [this] {
        const double opacity = m_controlsFade->value();
        for (QWidget* w : {static_cast<QWidget*>(m_topBar), static_cast<QWidget*>(m_nameSmall), m_bottom}) {
            auto* effect = static_cast<MotionEffect*>(w->graphicsEffect());
            effect->setOpacity(opacity);
            // The top bar and the name only fade, while the bottom controls also slide down by 60
            // % of their height: 120 px when they are 200 high.
            effect->setShift(w == m_bottom ? m_controlsSlide->value() * 0.6 * w->height() : 0);
            // Fully opaque and unshifted, the effect is switched off and the widget paints
            // directly, without the detour through an effect at rest.
            effect->setEnabled(opacity < 1 || effect->shift() != 0);
        }
    };
    connect(m_controlsFade, &AnimatedValue::changed, this, paintControls);
    connect(m_controlsSlide, &AnimatedValue::changed, this, paintControls);
}

QWidget* CallScreen::buildTopBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("callTopBar"));
    m_minimize = new GlassIcon(
        bold(icons::caretDown), [this] { m_engine.minimize(); }, bar);
    m_minimize->setObjectName(QStringLiteral("minimizeButton"));
    m_leftSpace = new QWidget(bar);
    m_leftSpace->setFixedSize(kTopBarH, kTopBarH);
    m_keyLabel = new KeyLabel([this] { toggleKeyCard(); }, bar);
    m_keyLabel->setObjectName(QStringLiteral("keyLabel"));
    m_quality = new QualityBars(bar);
    m_quality->setObjectName(QStringLiteral("qualityBars"));
    m_switchCamera = new GlassIcon(
        bold(icons::cameraRotate),
        [this] {
            _touch();
            // The task gets the engine's address rather than this, so it does not depend on the
            // screen outliving it.
            fireAndForget([engine = &m_engine] { return engine->switchCamera(); });
        },
        bar);
    m_switchCamera->setObjectName(QStringLiteral("switchCameraButton"));
    return bar;
}

// Called twice, for the banner in the avatar column and for the one above the bottom controls.
// rebuild() shows the first only without a main video and the second only with one, so they do not
// appear together.
QWidget* CallScreen::buildBanner() {
    auto* banner = new ScreenBanner(
        [this] {
            // Only a running share is stopped: a late tap must not start one.
            if (!m_engine.screenOn()) return;
            fireAndForget([engine = &m_engine] { return engine->toggleScreenShare(); });
        },
        this);
    banner->setObjectName(QStringLiteral("screenShareBanner"));
    return banner;
}

// ---- follow the engine ----

bool CallScreen::videoInvolved() const {
    // Wider than hasMainVideo(): the own screen share counts although it is not drawn here, and
    // the peer's video counts from remoteReady() on, without a renderer.
    return m_engine.camOn() || m_engine.screenOn() ||
           ((m_engine.peerCam() || m_engine.peerScreen()) && m_engine.remoteReady());
}

// The own camera fills the window while it is the only video, as in a video call that is still
// ringing. Once the peer's video shows, it gives way and moves to the preview unless the user has
// swapped the two.
bool CallScreen::ownIsMain() const {
    const bool own = ownVideoShows(m_engine) && m_engine.phase() != CallPhase::ended;
    return own && (!remoteVideoShows(m_engine) || m_swapped);
}

bool CallScreen::peerIsMain() const {
    return !ownIsMain() && remoteVideoShows(m_engine);
}

bool CallScreen::hasMainVideo() const {
    return ownIsMain() || peerIsMain();
}

bool CallScreen::previewShown() const {
    return remoteVideoShows(m_engine) && ownVideoShows(m_engine) && m_engine.phase() != CallPhase::ended;
}

// An engaged m_sources means the picker is open even while its list is empty, which is the case
// until the first source arrives.
bool CallScreen::panelOpen() const {
    return m_reactionsOpen || m_keyCardOpen || m_repliesOpen || m_devicesOpen || m_sources.has_value();
}

// m_controlsVisible is only a wish. Without a main video or outside the active phase the controls
// show regardless, so an avatar call cannot lose its hang-up button.
bool CallScreen::controlsShown() const {
    return m_controlsVisible || !hasMainVideo() || m_engine.phase() != CallPhase::active;
}

bool CallScreen::noticeRunning() const {
    return m_hintTimer->isActive();
}

void CallScreen::onCall() {
    // When the last video stops, the wish goes back to visible. A video that starts later then
    // begins with the controls shown, not hidden by an earlier timeout.
    if (!videoInvolved()) m_controlsVisible = true;
    rebuild();
}

void CallScreen::onHint() {
    // A new notice gets the full time, not what was left from the one before; a cleared notice
    // leaves the timer stopped.
    m_hintTimer->stop();
    if (m_engine.hint()) m_hintTimer->start(callViewMs(kHintMs));
    rebuild();
}

// A tick changes only the status text, so it skips the full rebuild() and its layout.
void CallScreen::onElapsed() {
    updateNameBlocks();
}

void CallScreen::updateNameBlocks() {
    const QString status = statusText(m_engine);
    const QColor colour = statusColour(m_engine);
    // Both blocks are kept up to date although at most one is visible, so switching between avatar
    // and video does not bring up an old text.
    for (NameBlock* block : {m_nameLarge, m_nameSmall}) {
        block->setName(m_engine.peerName());
        block->setStatus(status, colour);
    }
}

// Reads the engine's state afresh instead of tracking differences, so it can be called after any
// change and repeatedly. The layout comes last because it depends on what the steps before it set:
// the banner's visibility, the key label's size and the height of the bottom controls.
void CallScreen::rebuild() {
    const CallPhase phase = m_engine.phase();
    const bool ended = phase == CallPhase::ended;
    const bool active = phase == CallPhase::active;
    const AppState& app = AppState::instance();

    const QString colourName = m_engine.peerName().isEmpty() ? QStringLiteral("?") : m_engine.peerName();
    m_backdrop->setColours(avatarColor(colourName), QColor::fromRgb(app.accent()));

    // peerIsMain() does not look at the phase, so the ended state is excluded here; the avatar and
    // the end text then replace a remote video that is still attached.
    const bool main = hasMainVideo() && !ended;
    const bool mirror = app.callPref(QStringLiteral("mirror"));
    m_mainVideo->setVisible(main);
    // Mirroring applies to the own picture alone. A camera picture is cropped to fill the window,
    // but the peer's shared screen is fitted whole so that none of it is cut off; the backdrop
    // then shows beside it.
    if (ownIsMain())
        m_mainVideo->setSource(m_engine.localRenderer(), VideoFit::cover, mirror);
    else if (peerIsMain())
        m_mainVideo->setSource(m_engine.remoteRenderer(),
                               m_engine.peerScreen() ? VideoFit::contain : VideoFit::cover, false);

    // A cropped video hides the whole backdrop: neither needs painting under it.
    const bool covered = main && m_mainVideo->fit() == VideoFit::cover;
    m_backdrop->setVisible(!covered);
    m_mainVideo->setAttribute(Qt::WA_OpaquePaintEvent, covered);
    m_avatar->setVisible(!main);
    m_avatar->setPeer(m_engine.peerName(), m_engine.peerAvatar());
    m_avatar->setRinging(phase == CallPhase::outgoing || phase == CallPhase::incoming ||
                         phase == CallPhase::connecting);
    m_avatar->setLevel(m_engine.remoteLevelSource(), QColor::fromRgb(app.accent()));
    m_nameLarge->setVisible(!main);
    m_bannerMiddle->setVisible(!main && active && m_engine.screenOn());
    updateNameBlocks();

    // The swipe down in mouseReleaseEvent() is barred in the same two phases; keep the conditions
    // in step.
    const bool leftButton = phase != CallPhase::incoming && !ended;
    m_minimize->setVisible(leftButton);
    m_leftSpace->setVisible(!leftButton);
    // Before the active phase the label gets an empty list and falls back to the encryption text,
    // even if the engine already has a key.
    static_cast<KeyLabel*>(m_keyLabel)->setEmoji(active ? m_engine.keyEmoji() : QStringList());
    m_quality->setVisible(active);
    m_quality->setState(m_engine.quality(), m_engine.relayUsed());
    // Shares the right end of the bar with the quality bars. One needs the active phase and the
    // other its opposite, so they do not overlap.
    m_switchCamera->setVisible(!active && m_engine.camOn() && !ended);

    m_nameSmall->setVisible(main);
    m_micChip->setVisible(active && !m_engine.peerMic());
    m_micChip->setText(micOffText(m_engine.peerName()));

    m_preview->setVisible(previewShown());
    // The preview takes whichever video is not the main one, so a swap exchanges both sources
    // within one rebuild().
    if (previewShown()) {
        if (ownIsMain())
            m_preview->setSource(m_engine.remoteRenderer(), VideoFit::cover, false);
        else
            m_preview->setSource(m_engine.localRenderer(), VideoFit::cover, mirror);
    }
    m_bannerBottom->setVisible(main && m_engine.screenOn());
    m_hintChip->setVisible(m_engine.hint().has_value());
    m_hintChip->setText(m_engine.hint().value_or(QString()));
    m_keyCard->setKey(m_engine.keyEmoji(), m_engine.peerName());
    m_keyCard->setVisible(m_keyCardOpen);
    if (m_keyCardOpen) m_keyCard->raise();

    m_controls->sync();
    applyControls();
    layoutChildren();
}

// Hidden controls are still there at opacity 0, so they are also made transparent to the mouse.
// Otherwise a click on an unseen button would act instead of bringing the controls back. The small
// name has no action and lets clicks through in either state.
void CallScreen::applyControls() {
    const bool shown = controlsShown();
    m_controlsFade->setTarget(shown ? 1 : 0);
    m_controlsSlide->setTarget(shown ? 0 : 1);
    for (QWidget* w : {static_cast<QWidget*>(m_topBar), static_cast<QWidget*>(m_nameSmall), m_bottom})
        w->setAttribute(Qt::WA_TransparentForMouseEvents, !shown || w == m_nameSmall);
}

// Places the children by hand, without a QLayout. Widths are held at 0 or more because the fixed
// margins can exceed a very narrow window.
void CallScreen::layoutChildren() {
    const int w = width(), h = height();
    m_backdrop->setGeometry(rect());
    m_mainVideo->setGeometry(rect());
    m_reactions->setGeometry(rect());
    const int cardW = std::max(0, w - 48);
    m_keyCard->setGeometry(24, 64, cardW, m_keyCard->heightForWidth(cardW));

    // The avatar column, its centre at -0.28 of the way from the middle to the top.
    const double s = std::min(0.34 * w, 136.0);
    // The avatar takes 34 % of the width up to 136 px: 102 px at a width of 300, and the full 136
    // from 400 on. The tolerance avoids setting an unchanged size on each layout.
    if (std::abs(m_avatar->avatarSize() - s) > 0.01) m_avatar->setAvatarSize(s);
    const int nameH = m_nameLarge->heightForBlock();
    // isVisibleTo() tells whether the banner would show with the screen. isVisible() would be
    // false while the screen itself is hidden, as it is when the constructor lays out.
    const bool banner = m_bannerMiddle->isVisibleTo(this);
    const int columnH = m_avatar->height() + 4 + nameH + (banner ? 18 + m_bannerMiddle->height() : 0);
    // With a height of 800 and a column of 300 the centre is 400 - 0.28 * 250 = 330, so the column
    // starts at 180.
    const double centreY = h / 2.0 - 0.28 * (h - columnH) / 2.0;
    int y = int(std::round(centreY - columnH / 2.0));
    m_avatar->move((w - m_avatar->width()) / 2, y);
    y += m_avatar->height() + 4;
    m_nameLarge->setGeometry(20, y, std::max(0, w - 40), nameH);
    y += nameH + 18;
    m_bannerMiddle->move((w - m_bannerMiddle->width()) / 2, y);

    m_topBar->setGeometry(12, 8, std::max(0, w - 24), kTopBarH);
    const int barW = m_topBar->width();
    m_minimize->move(0, 0);
    m_leftSpace->move(0, 0);
    const QSize keySize = m_keyLabel->sizeHint();
    m_keyLabel->setGeometry((barW - keySize.width()) / 2, (kTopBarH - keySize.height()) / 2, keySize.width(),
                            keySize.height());
    m_quality->move(barW - m_quality->width(), (kTopBarH - m_quality->height()) / 2);
    m_switchCamera->move(barW - kTopBarH, 0);

    m_nameSmall->setGeometry(20, 62, std::max(0, w - 40), m_nameSmall->heightForBlock());

    const QSize chip = m_micChip->sizeHint();
    const int chipW = std::min(chip.width(), std::max(0, w - 48));
    // With a main video the chip sits lower, leaving room for the small name that appears under
    // the top bar.
    m_micChip->setGeometry((w - chipW) / 2, hasMainVideo() ? 122 : 70, chipW, m_micChip->heightFor(chipW));

    m_bannerBottom->move((w - m_bannerBottom->width()) / 2, h - 250 - m_bannerBottom->height());

    const int hintW = std::min(m_hintChip->sizeHint().width(), std::max(0, w - 48));
    const int hintH = m_hintChip->heightFor(hintW);
    // Anchored by its lower edge, so a notice that needs more lines grows upwards, away from the
    // controls.
    m_hintChip->setGeometry((w - hintW) / 2, h - 240 - hintH, hintW, hintH);

    const int bottomW = std::min(640, std::max(0, w - 24));
    // The width is set before the height is read, so a height that follows from the width is
    // picked up in the same pass.
    if (m_bottom->width() != bottomW) m_bottom->resize(bottomW, m_bottom->height());
    const int bottomH = m_bottom->height();
    m_bottom->setGeometry((w - bottomW) / 2, h - 22 - bottomH, bottomW, bottomH);

    m_preview->resize(kPreviewW + 2 * VideoView::kCardMargin, kPreviewH + 2 * VideoView::kCardMargin);
    // Places the card without sliding; a slide still running is cut short and the card put at its
    // target.
    placePreview(false);
}

// ---- preview ----

QPointF CallScreen::previewDefault() const {
    return QPointF(width() - kPreviewW - 14, 64);
}

QPointF CallScreen::previewTarget() const {
    // Until the first drag the default applies, which follows the right edge of the window as it
    // is resized. From then on the stored point wins.
    return m_previewOffset.value_or(previewDefault());
}

QRectF CallScreen::previewRect() const {
    return QRectF(m_previewPos, QSizeF(kPreviewW, kPreviewH));
}

void CallScreen::placePreview(bool animate) {
    const QPointF target = previewTarget();
    m_previewMove->stop();
    if (animate && !m_previewDragging && motionEnabled() && isVisible()) {
        m_previewMove->setStartValue(m_previewPos);
        m_previewMove->setEndValue(target);
        m_previewMove->start();
        return;
    }
    m_previewPos = target;
    m_preview->move((target - QPointF(VideoView::kCardMargin, VideoView::kCardMargin)).toPoint());
}

void CallScreen::onPreviewDragStarted() {
    m_previewDragging = true;
    // Starts from the position shown, not from the target, so a card caught in the middle of its
    // slide stays under the pointer.
    m_previewOffset = m_previewPos;
}

void CallScreen::onPreviewDragMoved(QPointF delta) {
    const QPointF at = previewTarget() + delta;
    const double w = width(), h = height();
    // std::clamp() requires the upper bound not to be below the lower one. In a window 100 px wide
    // w - 118 is -18, and the inner max() raises it to 6.
    m_previewOffset = QPointF(std::clamp(at.x(), 6.0, std::max(6.0, w - 118)),
                              std::clamp(at.y(), 6.0, std::max(6.0, h - 174)));
    placePreview(false);
}

// Snaps the card to the nearest of four corners, judged by its centre, and slides it there. At a
// window height of 400 the lower place, h - 398 = 2, is raised to 64 and coincides with the upper
// one.
void CallScreen::onPreviewDragEnded() {
    m_previewDragging = false;
    const QPointF at = previewTarget();
    const double w = width(), h = height();
    const double left = at.x() + kPreviewW / 2.0 < w / 2 ? 14 : w - 126;
    const double top = at.y() + kPreviewH / 2.0 < h / 2 ? 64 : std::max(64.0, h - 398);
    m_previewOffset = QPointF(left, top);
    placePreview(true);
}

// ---- auto-hide and gestures ----

void CallScreen::armHide() {
    m_hideTimer->stop();
    m_hideTimer->start(callViewMs(kHideMs));
}

// The conditions are checked when the wait ends, not when it starts. If one of them holds the
// controls back, the timer is not restarted here; the next touch arms it again.
void CallScreen::onHideTimer() {
    if (m_engine.phase() != CallPhase::active || !videoInvolved() || panelOpen()) return;
    m_controlsVisible = false;
    applyControls();
}

// A mouse has no tap to spare: moving it brings hidden controls back (and keeps them while it moves), so
// the hang-up button is already there when it is clicked.
void CallScreen::onPointerMoved() {
    // Has to come before _touch(), which sets the flag tested here. The time is taken only when
    // the move really reveals something.
    if (!m_controlsVisible) m_pointerRevealedNs = steadyNs();
    _touch();
}

// Counts as use of the screen: the controls come back and the wait begins anew. Only visibility
// changes, so applyControls() is enough.
void CallScreen::_touch() {
    if (!m_controlsVisible) {
        m_controlsVisible = true;
        applyControls();
    }
    armHide();
}

void CallScreen::_closePanels() {
    m_reactionsOpen = m_keyCardOpen = m_repliesOpen = m_devicesOpen = false;
    // Resetting the picker also ends a listing in progress: its stillOpen() check fails from now
    // on and later results are dropped.
    m_sources.reset();
    rebuild();
}

void CallScreen::onBackgroundTap() {
    m_keysFocus->setFocus(Qt::OtherFocusReason);
    // With a panel open the tap only closes it and leaves the controls as they are.
    if (panelOpen()) {
        _closePanels();
        return;
    }
    if (m_engine.phase() != CallPhase::active || !hasMainVideo()) return;
    // The pointer's approach has just brought the controls back, and a plain toggle would hide
    // them at once. A tap 150 ms after the reveal therefore keeps them, while one 600 ms after it
    // hides them.
    const bool justRevealed = m_pointerRevealedNs && steadyNs() - *m_pointerRevealedNs < kRevealTapNs;
    m_controlsVisible = justRevealed || !m_controlsVisible;
    if (m_controlsVisible) armHide();
    applyControls();
}

// ---- panels ----

void CallScreen::toggleReactions() {
    m_reactionsOpen = !m_reactionsOpen;
    // Reactions and the key card close each other; toggleKeyCard() does the reverse.
    m_keyCardOpen = false;
    rebuild();
}

void CallScreen::toggleReplies() {
    m_repliesOpen = !m_repliesOpen;
    rebuild();
}

void CallScreen::toggleKeyCard() {
    m_keyCardOpen = !m_keyCardOpen;
    m_reactionsOpen = false;
    rebuild();
}

// The panel stays open for further reactions; only the wait before hiding starts anew.
void CallScreen::reactionSent() {
    armHide();
}

QCoro::Task<> CallScreen::_openDevices() {
    _touch();
    if (m_devicesOpen) {
        m_devicesOpen = false;
        rebuild();
        co_return;
    }
    // The panel opens at once; the three lists are read aside, once per opening.
    QPointer<CallScreen> self(this);
    // Tells this opening from a later one. If the user closes and reopens the panel during the
    // listing, m_devicesOpen is true again but the number has moved on, so only the latest listing
    // fills the panel.
    const int opening = ++m_devicesOpenings;
    m_devicesOpen = m_devicesListing = true;
    m_mics.clear();
    m_speakers.clear();
    m_cameras.clear();
    m_sources.reset();
    m_reactionsOpen = false;
    rebuild();
    const QList<MediaDevice> all = co_await m_engine.listDevices();
    // The screen may have been destroyed during the wait, so self is tested before any member is
    // read.
    if (!self || !m_devicesOpen || m_devicesOpenings != opening) co_return;
    m_mics = MediaDevices::ofKind(all, QStringLiteral("audioinput"));
    m_speakers = MediaDevices::ofKind(all, QStringLiteral("audiooutput"));
    m_cameras = MediaDevices::ofKind(all, QStringLiteral("videoinput"));
    m_devicesListing = false;
    rebuild();
}

// One button with three meanings: it stops a running share, closes an open picker, or else opens
// the picker and lists the sources.
QCoro::Task<> CallScreen::_openSources() {
    _touch();
    if (m_engine.screenOn()) {
        co_await m_engine.toggleScreenShare();
        co_return;
    }
    if (m_sources) {
        m_sources.reset();
        rebuild();
        co_return;
    }
    // The picker opens at once and fills in as the windows and their thumbnails come.
    QPointer<CallScreen> self(this);
    const int opening = ++m_sourcesOpenings;
    // Holds its own copies of the guarded pointer and the number, so the progress callback can
    // still ask it after the screen is gone.
    const auto stillOpen = [self, opening] {
        return self && self->m_sources && self->m_sourcesOpenings == opening;
    };
    m_sources = QList<ScreenSource>();
    m_sourcesListing = true;
    m_devicesOpen = false;
    m_reactionsOpen = false;
    rebuild();
    // Shows the partial list as it grows, and returns false once this opening is over.
    ScreenSources::Progress progress = [self, stillOpen](const QList<ScreenSource>& sofar) {
        if (!stillOpen()) return false;
        self->m_sources = sofar;
        self->rebuild();
        return true;
    };
    const QList<ScreenSource> sources = co_await m_engine.screenSources(progress);
    if (!stillOpen()) co_return;
    m_sourcesListing = false;
    // An empty picker would leave nothing to choose, so it is closed and a notice explains why.
    if (sources.isEmpty()) {
        m_sources.reset();
        rebuild();
        m_engine.showHint(QStringLiteral("Не удалось получить список экранов"));
        co_return;
    }
    m_sources = sources;
    rebuild();
}

void CallScreen::pickSource(const ScreenSource& source) {
    m_sources.reset();
    rebuild();
    fireAndForget([engine = &m_engine, source] { return engine->toggleScreenShare(source); });
}

// ---- keys ----

bool CallScreen::usesX11KeyCodes() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// On X11 the hardware code is compared, which names the key's place whatever layout is active.
// event.key() follows the layout: under a Cyrillic one the key marked M need not report Key_M. The
// X11 branch returns in each case, so the two ways are not mixed.
CallScreen::CallKey CallScreen::callKeyOf(const QKeyEvent& event, bool x11KeyCodes) {
    if (x11KeyCodes) {
        switch (event.nativeScanCode()) {
        case 58:
            return CallKey::mic;
        case 55:
            return CallKey::camera;
        case 9:
            return CallKey::escape;
        default:
            return CallKey::none;
        }
    }
    switch (event.key()) {
    case Qt::Key_M:
        return CallKey::mic;
    case Qt::Key_V:
        return CallKey::camera;
    case Qt::Key_Escape:
        return CallKey::escape;
    default:
        return CallKey::none;
    }
}

// Returns true when the key was used up. Auto-repeat is refused, otherwise holding the microphone
// key would switch it on and off in quick turns. Incoming, ended and idle calls take no keys.
bool CallScreen::_onKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
    const CallPhase phase = m_engine.phase();
    if (phase != CallPhase::outgoing && phase != CallPhase::connecting && phase != CallPhase::active)
        return false;
    switch (callKeyOf(*event, usesX11KeyCodes())) {
    case CallKey::mic:
        m_engine.toggleMic();
        return true;
    case CallKey::camera:
        if (!m_engine.canVideo()) return false;
        fireAndForget([engine = &m_engine] { return engine->toggleCamera(); });
        return true;
    case CallKey::escape:
        // Escape goes back one step at a time: first it closes the panels, and only a further
        // press minimises the call.
        if (panelOpen())
            _closePanels();
        else
            m_engine.minimize();
        return true;
    case CallKey::none:
        break;
    }
    return false;
}

bool CallScreen::event(QEvent* event) {
    // Only watches the move and still passes the event on, so the normal handling by QWidget is
    // unchanged.
    if (event->type() == QEvent::HoverMove) onPointerMoved();
    return QWidget::event(event);
}

void CallScreen::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_pressed = true;
    m_verticalDrag = false;
    m_velocityY = 0;
    m_pressAt = m_lastAt = event->position();
    m_lastMoveNs = steadyNs();
}

void CallScreen::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) return;
    const QPointF at = event->position();
    // Once set, the flag stays until the next press, so returning to the starting point does not
    // turn a drag back into a tap. A purely horizontal move does not set it and still ends as a
    // tap.
    if (!m_verticalDrag && std::abs(at.y() - m_pressAt.y()) > kTapSlop) m_verticalDrag = true;
    const qint64 now = steadyNs();
    // At least 1 ms is assumed, as two events can carry almost the same time and the division
    // would blow up. A step of 10 px in 20 ms gives 500 px/s; positive values point down.
    const double dt = std::max(1e-3, (now - m_lastMoveNs) / 1e9);
    m_velocityY = (at.y() - m_lastAt.y()) / dt;
    m_lastAt = at;
    m_lastMoveNs = now;
}

void CallScreen::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed || event->button() != Qt::LeftButton) return;
    m_pressed = false;
    if (!m_verticalDrag) {
        onBackgroundTap();
        return;
    }
    // The speed is that of the last step, not the average. A slow or upward drag therefore ends
    // without any action, and it does not count as a tap either.
    const CallPhase phase = m_engine.phase();
    if (m_velocityY > kSwipeVelocity && phase != CallPhase::incoming && phase != CallPhase::ended)
        m_engine.minimize();
}

void CallScreen::showEvent(QShowEvent*) {
    QPointer<CallScreen> self(this);
    // The focus is set on the next pass of the event loop, once showing is done. The screen may
    // have been hidden again by then, hence the second check.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->m_keysFocus->setFocus(Qt::OtherFocusReason);
    });
}

void CallScreen::resizeEvent(QResizeEvent*) {
    layoutChildren();
}
