/*
 * Mirrors the voice hub's current record in a bar that slides open and shut. A hub change queues
 * apply, which ignores notes of other chats, updates the progress and, when the signature differs,
 * copies the record into m_shown and animates the height. Painting and taps work from that copy.
 * While a note plays with animations on and energy saving off, FrameClock ticks move the progress
 * between hub changes.
 */
#include "conversation/now_playing_bar.h"
#include "conversation/voice_player.h"
#include "core/app_state.h"
#include "ui/fonts.h"
#include "ui/frames.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kBarRowHeight = 44;
} // namespace

NowPlayingBar::NowPlayingBar(const QString& chatId, std::function<void(const QString&)> onJump,
                             QWidget* parent)
    : QWidget(parent)
    , m_chatId(chatId)
    , m_onJump(std::move(onJump))
    , m_height(new QVariantAnimation(this)) {
    setFixedHeight(0);
    setCursor(Qt::PointingHandCursor);
    m_height->setDuration(240);
    m_height->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_height, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setFixedHeight(value.toInt()); });
    connect(&VoiceHub::instance(), &VoiceHub::changed, this, &NowPlayingBar::scheduleApply);
    // Picks up a note that was already current before the bar was built. The widget isn't visible
    // yet, so animateHeight sets the height at once.
    apply();
}

NowPlayingBar::~NowPlayingBar() {
    setTicking(false);
}

// Signals arrive synchronously: an ending note publishes none and at once the next note's record, and
// only the latter may reach the bar.
void NowPlayingBar::scheduleApply() {
    // Changes arriving before the queued call runs are folded into it, since apply reads the hub's
    // state at that later moment.
    if (m_applyQueued) return;
    m_applyQueued = true;
    QMetaObject::invokeMethod(this, &NowPlayingBar::apply, Qt::QueuedConnection);
}

void NowPlayingBar::apply() {
    m_applyQueued = false;
    std::optional<VoiceNow> now = VoiceHub::instance().now();
    if (now && now->item.chatId != m_chatId) now.reset();
    const AppState& app = AppState::instance();
    setTicking(now && now->playing && app.animations() && !app.energySaving());
    // Comes before the signature test because the position isn't part of the signature: a change
    // of place alone moves the line without a rebuild.
    setProgress(now ? now->fraction() : 0);
    // Holds what calls for a rebuild: note n7, playing, not loading, 5000 ms long at speed 1.5
    // gives n7|1|0|5000|1.5. The initial empty string matches neither form, so the first apply
    // gets through.
    const QString signature =
        now ? QStringList{now->item.id, now->playing ? "1" : "0", now->loading ? "1" : "0",
                          QString::number(now->durMs), QString::number(app.voiceSpeed())}
                  .join(QLatin1Char('|'))
            : QStringLiteral("none");
    if (signature == m_signature) return;
    m_signature = signature;
    ++m_rebuilds;
    m_shown = now;
    animateHeight(now ? kOpenHeight : 0);
    update();
}

// Starts from the height reached so far: a note ending while the bar is at 30 px on its way up
// turns back from 30. The old run is stopped before a direct height is set, or its next value
// would overwrite it.
void NowPlayingBar::animateHeight(int target) {
    const int from =
        m_height->state() == QAbstractAnimation::Running ? m_height->currentValue().toInt() : height();
    if (from == target && m_height->state() != QAbstractAnimation::Running) return;
    m_height->stop();
    if (!motionEnabled() || !isVisible()) {
        setFixedHeight(target);
        return;
    }
    m_height->setStartValue(from);
    m_height->setEndValue(target);
    m_height->start();
}

void NowPlayingBar::setProgress(double progress) {
    if (progress == m_progress) return;
    m_progress = progress;
    update(timeRect());
    update(QRect(0, height() - 3, width(), 3));
}

// m_ticking keeps attach and detach paired, so repeating a value changes nothing and the
// destructor can call this whether or not ticks are on.
void NowPlayingBar::setTicking(bool on) {
    if (on == m_ticking) return;
    m_ticking = on;
    FrameClock& clock = FrameClock::instance();
    if (on) {
        clock.attach();
        connect(&clock, &FrameClock::ticked, this, &NowPlayingBar::onFrame);
    } else {
        disconnect(&clock, &FrameClock::ticked, this, &NowPlayingBar::onFrame);
        clock.detach();
    }
}

void NowPlayingBar::onFrame() {
    const std::optional<VoiceNow>& now = VoiceHub::instance().now();
    const double f = now && now->item.chatId == m_chatId ? now->fraction() : 0;
    // Steps up to 0.002 are skipped: in a 60 s note that is 120 ms, so about eight repaints a
    // second instead of one per tick. Zero passes regardless, so a return to the start shows.
    if (std::abs(f - m_progress) > 0.002 || f == 0) setProgress(f);
}

QString NowPlayingBar::senderText() const {
    return m_shown ? m_shown->item.sender : QString();
}

QString NowPlayingBar::timeText() const {
    if (!m_shown) return {};
    // The rebuilt record moves on by itself; only its reading changes with the progress.
    QString text = QStringLiteral("Голосовое · ") + _fmtDur(m_shown->livePos());
    if (m_shown->durMs >= 1) text += QStringLiteral(" / ") + _fmtDur(m_shown->durMs);
    return text;
}

QString NowPlayingBar::speedText() const {
    return VoiceHub::_speedLabel(AppState::instance().voiceSpeed());
}

bool NowPlayingBar::showsPause() const {
    return m_shown && m_shown->playing;
}

QRect NowPlayingBar::playRect() const {
    return QRect(6, 2 + (kBarRowHeight - 40) / 2, 40, 40);
}

QRect NowPlayingBar::closeRect() const {
    return QRect(width() - 4 - 36, 2 + (kBarRowHeight - 36) / 2, 36, 36);
}

QRect NowPlayingBar::chipRect() const {
    // The chip grows with its label and the texts give way: in a 400 px bar a label 20.3 px wide
    // makes a 35 px chip at x 321, leaving timeRect 259 px, which ends 8 px before it.
    const int w = int(std::ceil(textWidth(speedText(), uiFont(12, 800)))) + 14;
    return QRect(closeRect().left() - 4 - w, 2 + (kBarRowHeight - 20) / 2, w, 20);
}

QRect NowPlayingBar::timeRect() const {
    return QRect(54, 2 + kBarRowHeight / 2, std::max(0, chipRect().left() - 62), kBarRowHeight / 2);
}

void NowPlayingBar::paintEvent(QPaintEvent*) {
    if (!m_shown || height() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), cardColor());
    // Pinned to the bottom, so the row slides in with the size animation.
    p.translate(0, height() - kOpenHeight);
    const QColor accent = accentColor();
    paintGlyph(p, QRectF(playRect()), fill(m_shown->playing ? icons::pause : icons::play), accent, 24);

    const QRect texts(54, 2, std::max(0, chipRect().left() - 62), kBarRowHeight);
    const QFont nameFont = uiFont(13.5, 800);
    p.setFont(nameFont);
    p.setPen(Theme::current().onSurface);
    p.drawText(QRect(texts.left(), texts.top() + 4, texts.width(), kBarRowHeight / 2 - 4),
               Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(senderText(), Qt::ElideRight, texts.width()));
    p.setFont(uiFont(12));
    p.setPen(subtleText());
    p.drawText(timeRect(), Qt::AlignLeft | Qt::AlignVCenter, timeText());

    const QRect chip = chipRect();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(accent, 0.14));
    p.drawRoundedRect(QRectF(chip), 8, 8);
    p.setFont(uiFont(12, 800));
    p.setPen(accent);
    p.drawText(chip, Qt::AlignCenter, speedText());
    paintGlyph(p, QRectF(closeRect()), bold(icons::x), subtleText(), 20);

    p.fillRect(QRectF(0, kOpenHeight - kLineHeight, width() * m_progress, kLineHeight), accent);
}

void NowPlayingBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_shown || !rect().contains(event->position().toPoint()))
        return;
    // Undoes the shift made in paintEvent, as the rects are laid out for the full 50 px: at height
    // 20, a release at y 10 is y 40 of the row.
    const QPoint at = event->position().toPoint() - QPoint(0, height() - kOpenHeight);
    VoiceHub& hub = VoiceHub::instance();
    if (playRect().contains(at)) {
        hub.toggle(m_shown->item);
    } else if (chipRect().contains(at)) {
        hub.setSpeed(VoiceHub::nextSpeed(AppState::instance().voiceSpeed()));
        // An empty signature forces the rebuild, and the direct call shows the new speed without
        // waiting for the queue.
        m_signature.clear();
        apply();
    } else if (closeRect().contains(at)) {
        hub.stop();
    } else if (m_onJump) {
        m_onJump(m_shown->item.id);
    }
}
